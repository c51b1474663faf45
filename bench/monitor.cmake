# The monitor program's start-up time and idle memory against their limits.
if(TARGET QuelvoMonitorBandeja)
  add_executable(bench_monitor ${CMAKE_CURRENT_LIST_DIR}/MonitorBench.cpp)
  target_link_libraries(bench_monitor PRIVATE bench_support)
  target_compile_definitions(bench_monitor PRIVATE
    QUELVO_MONITOR_EXE="$<TARGET_FILE:QuelvoMonitorScanntech>"
    QUELVO_MONITOR_MODULO="$<TARGET_FILE:QuelvoMonitorBandeja>")
  add_dependencies(bench_monitor QuelvoMonitorScanntech QuelvoMonitorBandeja)
endif()
