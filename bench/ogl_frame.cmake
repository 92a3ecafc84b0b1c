# The frame is drawn by a started library, which the driver does not link.
target_link_libraries(bench_ogl_frame PRIVATE tvrtoolkit_startup)
