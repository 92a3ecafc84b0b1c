# Its own main prints the ratios; Xerces-C is the peer parser.
get_target_property(_libs bench_ugc_bodies LINK_LIBRARIES)
list(REMOVE_ITEM _libs benchmark::benchmark_main)
set_target_properties(bench_ugc_bodies PROPERTIES LINK_LIBRARIES "${_libs}")
target_link_libraries(bench_ugc_bodies PRIVATE XercesC::XercesC)
