# Wi-Fi transfer load: concurrent uploads and downloads against the embedded server and nginx.
add_executable(bench_wifi_transfer "${CMAKE_CURRENT_LIST_DIR}/wifi_transfer_load.cpp")
target_link_libraries(bench_wifi_transfer PRIVATE platform_webserver Qt6::Core Qt6::Network)
# The loopback sources its floods come from are the server tests' own.
target_include_directories(bench_wifi_transfer PRIVATE "${CMAKE_CURRENT_LIST_DIR}/../tests/support")
