# Eigen is the reference the matrix-record products are timed against.
target_link_libraries(bench_numerics_matrix PRIVATE Eigen3::Eigen)
