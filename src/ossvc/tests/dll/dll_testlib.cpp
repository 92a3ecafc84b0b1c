// Loaded by the library-loading tests; its one entry answers a known value.
extern "C" __attribute__((visibility("default"))) int zom_testlib_answer() { return 4217; }
