# The decoded reply is of the workspace module's types; the bare Xerces-C
# parse is the peer of the decoding.
target_link_libraries(bench_servertypes_decode PRIVATE jzvc XercesC::XercesC)
