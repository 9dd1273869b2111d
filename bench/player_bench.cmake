# Time to the first picture and CPU use of the player against ffplay and mpv, each in a process
# of its own, on a local 1080p file and a loopback HLS stream. Run under a display:
# scripts/with-xvfb build/bench/bench_player [rounds]
add_executable(bench_player "${CMAKE_CURRENT_LIST_DIR}/player_bench.cpp"
  "${CMAKE_SOURCE_DIR}/tests/vqplay/LoopbackMediaServer.cpp")
target_include_directories(bench_player PRIVATE "${CMAKE_SOURCE_DIR}/tests/vqplay")
target_link_libraries(bench_player PRIVATE Qt6::Core Qt6::Network)
target_compile_definitions(bench_player PRIVATE LIVETV_BENCH_DIR="${CMAKE_CURRENT_BINARY_DIR}")
add_dependencies(bench_player bench_player_run)

# The player's side: one playback in a window of a process of its own.
add_executable(bench_player_run "${CMAKE_CURRENT_LIST_DIR}/player_run.cpp")
target_link_libraries(bench_player_run PRIVATE vqplay Qt6::Widgets Qt6::OpenGLWidgets)

# Resident memory over many restarts of one stream in one process (a live channel reloaded by
# the stall watchdog). Run under a display:
# scripts/with-xvfb build/bench/bench_player_restarts [cycles] [seconds] [limit-MiB]
add_executable(bench_player_restarts "${CMAKE_CURRENT_LIST_DIR}/player_restarts.cpp"
  "${CMAKE_SOURCE_DIR}/tests/vqplay/LoopbackMediaServer.cpp")
target_include_directories(bench_player_restarts PRIVATE "${CMAKE_SOURCE_DIR}/tests/vqplay")
target_link_libraries(bench_player_restarts PRIVATE vqplay Qt6::Widgets Qt6::Network)
target_compile_definitions(bench_player_restarts PRIVATE LIVETV_BENCH_DIR="${CMAKE_CURRENT_BINARY_DIR}")
