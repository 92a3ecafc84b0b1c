# The part comes from the mesh-to-part writer.
target_link_libraries(bench_viewer_first_frame PRIVATE meshpart_lib)
target_include_directories(bench_viewer_first_frame PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
