# The promotions step of the monitor: import into promocaoscanntech, exchange log, schedule, file log.
add_executable(test_promocoes ${CMAKE_CURRENT_LIST_DIR}/PromocoesTest.cpp)
target_link_libraries(test_promocoes PRIVATE test_support monitor_core scanntech_sim platform_ui GTest::gtest_main)
gtest_discover_tests(test_promocoes PROPERTIES LABELS db DISCOVERY_TIMEOUT 60)
