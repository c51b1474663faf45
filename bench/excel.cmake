# Spreadsheet import of 10,000 rows against openpyxl's read-only mode.
pkg_check_modules(LIBZIP_BENCH REQUIRED IMPORTED_TARGET libzip)
add_executable(bench_excel ${CMAKE_CURRENT_LIST_DIR}/ExcelImport.cpp)
target_link_libraries(bench_excel PRIVATE bench_support orm PkgConfig::LIBZIP_BENCH)
