# The answer is of the configuration module's types; the bare Xerces-C parse
# is the peer of the decoding.
target_link_libraries(bench_servertypes_graph PRIVATE jzvcconfig XercesC::XercesC)
