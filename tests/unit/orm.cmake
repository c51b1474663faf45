# Persistence framework.
add_executable(test_orm
  ${CMAKE_CURRENT_LIST_DIR}/NullableTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BlobTest.cpp
)
target_link_libraries(test_orm PRIVATE orm GTest::gtest_main)
gtest_discover_tests(test_orm PROPERTIES LABELS unit DISCOVERY_TIMEOUT 60)
