# Import of 1,000 promotions against its raw libpq floor.
add_executable(bench_promocoes ${CMAKE_CURRENT_LIST_DIR}/Promocoes.cpp)
target_link_libraries(bench_promocoes PRIVATE bench_support scanntech scanntech_sim)
