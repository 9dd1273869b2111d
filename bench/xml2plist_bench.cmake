# XML reader: building the tree of a 5,000-channel list against a bare libxml2 SAX pass.
find_package(benchmark REQUIRED)
add_executable(bench_xml2plist ${CMAKE_CURRENT_LIST_DIR}/xml2plist_bench.cpp)
target_link_libraries(bench_xml2plist PRIVATE xml2plist benchmark::benchmark)
