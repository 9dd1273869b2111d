# Decoding a 1080p H.264 file into YUV frames with the movie decoder, against the ffmpeg CLI.
add_executable(bench_decoder "${CMAKE_CURRENT_LIST_DIR}/decoder_bench.cpp")
target_link_libraries(bench_decoder PRIVATE vqplay Qt6::Core)
target_compile_definitions(bench_decoder PRIVATE LIVETV_BENCH_DIR="${CMAKE_CURRENT_BINARY_DIR}")
