# Common services: text helpers, compressed text, file log; and the platform pieces they rest on
# (user interface port, pictures, starting programs).
add_executable(test_common
  ${CMAKE_CURRENT_LIST_DIR}/FuncoesUteisTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileLogTest.cpp
)
target_link_libraries(test_common PRIVATE common platform_ui GTest::gtest_main)
target_include_directories(test_common PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
gtest_discover_tests(test_common PROPERTIES LABELS unit DISCOVERY_TIMEOUT 60)

add_executable(test_platform_ui ${CMAKE_CURRENT_LIST_DIR}/UserInterfaceTest.cpp)
target_link_libraries(test_platform_ui PRIVATE platform_ui GTest::gtest_main)
gtest_discover_tests(test_platform_ui PROPERTIES LABELS unit DISCOVERY_TIMEOUT 60)

add_executable(test_platform_image ${CMAKE_CURRENT_LIST_DIR}/ImageTest.cpp)
target_link_libraries(test_platform_image PRIVATE platform_sys GTest::gtest_main)
gtest_discover_tests(test_platform_image PROPERTIES LABELS unit DISCOVERY_TIMEOUT 60)

add_executable(test_platform_process ${CMAKE_CURRENT_LIST_DIR}/ProcessTest.cpp)
target_link_libraries(test_platform_process PRIVATE platform_sys GTest::gtest_main)
gtest_discover_tests(test_platform_process PROPERTIES LABELS unit DISCOVERY_TIMEOUT 60)
