# Sound against picture for the player, ffplay and mpv on clips that flash and beep together,
# on SDL's disk audio driver at its own pace and 3 % slower and faster. Run under a display:
# scripts/with-xvfb build/bench/bench_av_sync [seconds]
find_package(X11 REQUIRED)
add_executable(bench_av_sync "${CMAKE_CURRENT_LIST_DIR}/av_sync_bench.cpp")
target_link_libraries(bench_av_sync PRIVATE Qt6::Core X11::X11)
target_compile_definitions(bench_av_sync PRIVATE LIVETV_BENCH_DIR="${CMAKE_CURRENT_BINARY_DIR}")
add_dependencies(bench_av_sync bench_player_run)
