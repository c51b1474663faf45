add_executable(test_orm_mapping ${CMAKE_CURRENT_LIST_DIR}/OrmMappingTest.cpp)
target_link_libraries(test_orm_mapping PRIVATE test_entities update GTest::gtest_main)
gtest_discover_tests(test_orm_mapping PROPERTIES LABELS unit DISCOVERY_TIMEOUT 60)
