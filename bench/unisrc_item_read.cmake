# The item is stored in the imitation database, which the connector reads.
target_link_libraries(bench_unisrc_item_read PRIVATE kqzctstsrc jzvcxml)
