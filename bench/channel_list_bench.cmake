# Channel list: storing a generated 5,000-channel document and reloading it from its cache.
find_package(benchmark REQUIRED)
add_executable(bench_channel_list ${CMAKE_CURRENT_LIST_DIR}/channel_list_bench.cpp)
target_link_libraries(bench_channel_list PRIVATE channel_data benchmark::benchmark)
