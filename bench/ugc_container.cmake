# Its own main prints the ratios after the runs.
get_target_property(_libs bench_ugc_container LINK_LIBRARIES)
list(REMOVE_ITEM _libs benchmark::benchmark_main)
set_target_properties(bench_ugc_container PROPERTIES LINK_LIBRARIES "${_libs}")
