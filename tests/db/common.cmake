# The utility data module and picture columns against the real PostgreSQL.
add_executable(test_common_db
  ${CMAKE_CURRENT_LIST_DIR}/DMUteisTest.cpp
)
target_link_libraries(test_common_db PRIVATE common test_support GTest::gtest_main)
gtest_discover_tests(test_common_db PROPERTIES LABELS db DISCOVERY_TIMEOUT 60)

# The file log's entry for a failed statement, against each server.
foreach(dialect IN ITEMS pg mysql)
  add_executable(test_common_filelog_${dialect} ${CMAKE_CURRENT_LIST_DIR}/FileLogDbTest.cpp)
  target_link_libraries(test_common_filelog_${dialect} PRIVATE common platform_ui test_support GTest::gtest_main)
  if(dialect STREQUAL "mysql")
    target_compile_definitions(test_common_filelog_${dialect} PRIVATE QUELVO_TEST_MYSQL=1)
    gtest_discover_tests(test_common_filelog_${dialect} PROPERTIES LABELS mysql DISCOVERY_TIMEOUT 60)
  else()
    gtest_discover_tests(test_common_filelog_${dialect} PROPERTIES LABELS db DISCOVERY_TIMEOUT 60)
  endif()
endforeach()
