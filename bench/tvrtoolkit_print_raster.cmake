# The peer: libtiff's own uncompressed one-strip write of the same pixels.
find_package(TIFF QUIET)
if(TIFF_FOUND)
  target_link_libraries(bench_tvrtoolkit_print_raster PRIVATE TIFF::TIFF)
  target_compile_definitions(bench_tvrtoolkit_print_raster PRIVATE ZOM_HAVE_LIBTIFF=1)
endif()
