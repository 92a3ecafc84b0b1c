# The answer is of the configuration module's types; the bare Xerces-C parse
# is the peer of the query.
target_link_libraries(bench_query_convert PRIVATE jzvcconfig XercesC::XercesC)
