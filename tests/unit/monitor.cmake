# The monitor's start-up, settings file, cycle and service loop, without a database server.
add_executable(test_monitor ${CMAKE_CURRENT_LIST_DIR}/MonitorTest.cpp)
target_link_libraries(test_monitor PRIVATE monitor_core test_support GTest::gtest_main)
gtest_discover_tests(test_monitor PROPERTIES LABELS unit DISCOVERY_TIMEOUT 60)
