# The bare Xerces-C parse is the peer the opening is timed against.
target_link_libraries(bench_kqzctst_db PRIVATE XercesC::XercesC)
