# The module is kqzccsrc; the benchmark saves into the imitation database.
get_target_property(_libs bench_kqzcc_readsave LINK_LIBRARIES)
list(REMOVE_ITEM _libs kqzcc)
list(APPEND _libs kqzccsrc kqzctstsrc)
set_target_properties(bench_kqzcc_readsave PROPERTIES LINK_LIBRARIES "${_libs}")
