# The module is kqzccsrc; the benchmark also takes the test folder's store host.
get_target_property(_libs bench_kqzcc_cacheindex LINK_LIBRARIES)
list(REMOVE_ITEM _libs kqzcc)
list(APPEND _libs kqzccsrc)
set_target_properties(bench_kqzcc_cacheindex PROPERTIES LINK_LIBRARIES "${_libs}")
target_include_directories(bench_kqzcc_cacheindex PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
