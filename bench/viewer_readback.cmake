# The shown part comes from the mesh-to-part writer.
target_link_libraries(bench_viewer_readback PRIVATE meshpart_lib)
