# The monitor's start-up, cycle and reconnection against the real PostgreSQL.
add_executable(test_monitor_db ${CMAKE_CURRENT_LIST_DIR}/MonitorDbTest.cpp)
target_link_libraries(test_monitor_db PRIVATE monitor_core test_support GTest::gtest_main)
gtest_discover_tests(test_monitor_db PROPERTIES LABELS db DISCOVERY_TIMEOUT 60)

# The program itself, started from a folder of its own with its own arquivo.ini.
add_executable(test_monitor_startup ${CMAKE_CURRENT_LIST_DIR}/MonitorStartupTest.cpp)
target_link_libraries(test_monitor_startup PRIVATE test_support GTest::gtest_main)
target_compile_definitions(test_monitor_startup PRIVATE QUELVO_MONITOR_EXE="$<TARGET_FILE:QuelvoMonitorScanntech>")
add_dependencies(test_monitor_startup QuelvoMonitorScanntech)
if(TARGET QuelvoMonitorBandeja)
  target_compile_definitions(test_monitor_startup PRIVATE QUELVO_MONITOR_MODULO="$<TARGET_FILE:QuelvoMonitorBandeja>")
endif()
gtest_discover_tests(test_monitor_startup PROPERTIES LABELS db DISCOVERY_TIMEOUT 60)
