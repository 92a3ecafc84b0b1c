# The browser streams against curl over the loopback server.
target_link_libraries(bench_session_browser_stream PRIVATE session_browser)
target_compile_definitions(bench_session_browser_stream PRIVATE ZOM_TOOLS_BINARY_DIR="${PROJECT_BINARY_DIR}/tools")
add_dependencies(bench_session_browser_stream zomserver)
