# The utility data module and picture columns against the real PostgreSQL.
add_executable(test_common_db
  ${CMAKE_CURRENT_LIST_DIR}/DMUteisTest.cpp
)
target_link_libraries(test_common_db PRIVATE common test_support GTest::gtest_main)
gtest_discover_tests(test_common_db PROPERTIES LABELS db DISCOVERY_TIMEOUT 60)
