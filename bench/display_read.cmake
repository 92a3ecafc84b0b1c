# The part files come from the mesh-to-part writer.
target_link_libraries(bench_display_read PRIVATE meshpart_lib)
target_include_directories(bench_display_read PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
