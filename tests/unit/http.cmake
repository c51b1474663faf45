# The REST client, against the Scanntech simulator on loopback.
add_executable(test_platform_http RestClientTest.cpp)
target_link_libraries(test_platform_http PRIVATE platform_http scanntech_sim GTest::gtest_main)
gtest_discover_tests(test_platform_http PROPERTIES LABELS unit DISCOVERY_TIMEOUT 60)

# The Scanntech simulator itself, in-process and as the command.
add_executable(test_scanntech_sim ScanntechSimulatorTest.cpp)
target_link_libraries(test_scanntech_sim PRIVATE platform_http scanntech_sim GTest::gtest_main)
target_compile_definitions(test_scanntech_sim PRIVATE QUELVO_SCANNTECH_SIM="$<TARGET_FILE:scanntech-sim>")
add_dependencies(test_scanntech_sim scanntech-sim)
gtest_discover_tests(test_scanntech_sim PROPERTIES LABELS unit DISCOVERY_TIMEOUT 60)
