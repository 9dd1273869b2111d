# The readers side by side with xmllint: each round runs both on the same file, in turn.
add_executable(bench_xml_vs_xmllint ${CMAKE_CURRENT_LIST_DIR}/xml_vs_xmllint.cpp)
target_link_libraries(bench_xml_vs_xmllint PRIVATE xml2plist platform_foundation)
