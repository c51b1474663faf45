# One Scanntech exchange with its log row against its raw floor; connections of sequential exchanges.
find_package(CURL REQUIRED)
add_executable(bench_scanntech ${CMAKE_CURRENT_LIST_DIR}/ScanntechExchange.cpp)
target_link_libraries(bench_scanntech PRIVATE bench_support scanntech scanntech_sim CURL::libcurl)
