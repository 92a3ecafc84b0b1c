# LAPACK and GSL are the references the decomposition and root finder are timed against.
target_link_libraries(bench_numerics_solvers PRIVATE zom::lapacke GSL::gsl)
