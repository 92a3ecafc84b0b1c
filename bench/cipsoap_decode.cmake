# The bare Xerces-C parse is the peer the decoding is timed against.
target_link_libraries(bench_cipsoap_decode PRIVATE XercesC::XercesC)
