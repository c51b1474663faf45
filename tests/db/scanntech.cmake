# The Scanntech data module: requests against the simulator, exchange log on PostgreSQL.
add_executable(test_scanntech_request ScanntechRequestTest.cpp)
target_link_libraries(test_scanntech_request PRIVATE test_support scanntech scanntech_sim GTest::gtest_main)
gtest_discover_tests(test_scanntech_request PROPERTIES LABELS db DISCOVERY_TIMEOUT 60)
