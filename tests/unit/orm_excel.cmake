# Spreadsheet import and the entity list envelope.
add_executable(test_orm_excel
  ${CMAKE_CURRENT_LIST_DIR}/ExcelReaderTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AtualizacaoAppTest.cpp
)
pkg_check_modules(LIBZIP_TEST REQUIRED IMPORTED_TARGET libzip)
target_link_libraries(test_orm_excel PRIVATE orm PkgConfig::LIBZIP_TEST GTest::gtest_main)
target_include_directories(test_orm_excel PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
target_compile_definitions(test_orm_excel PRIVATE QUELVO_XLSX_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures/xlsx")
gtest_discover_tests(test_orm_excel PROPERTIES LABELS unit DISCOVERY_TIMEOUT 60)
