# The part comes from the mesh-to-part writer.
target_link_libraries(bench_viewer_first_frame PRIVATE meshpart_lib)
target_include_directories(bench_viewer_first_frame PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
# The process row runs viewer_render as a whole.
add_dependencies(bench_viewer_first_frame viewer_render)
target_compile_definitions(bench_viewer_first_frame PRIVATE ZOM_VIEWER_RENDER="$<TARGET_FILE:viewer_render>")
