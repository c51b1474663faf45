# ABNT rounding and document validation.
add_executable(test_common_calc
  ${CMAKE_CURRENT_LIST_DIR}/ArredondaABNTTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ValidaCpfCnpjTest.cpp
)
target_link_libraries(test_common_calc PRIVATE common_calc GTest::gtest_main)
gtest_discover_tests(test_common_calc PROPERTIES LABELS unit DISCOVERY_TIMEOUT 60)
