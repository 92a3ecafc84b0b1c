target_link_libraries(bench_numerics_triangulate PRIVATE zom::glu)
