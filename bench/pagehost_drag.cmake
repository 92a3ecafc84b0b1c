# The page host runs as a whole, in a window on an Xvfb of the benchmark's
# own, driven through XTest; the part comes from the mesh-to-part writer.
target_link_libraries(bench_pagehost_drag PRIVATE meshpart_lib pagewriter registry X11::X11 X11::Xtst)
add_dependencies(bench_pagehost_drag zompagehost npqorzeq)
target_compile_definitions(bench_pagehost_drag PRIVATE ZOM_PAGEHOST_PROGRAM="$<TARGET_FILE:zompagehost>")
