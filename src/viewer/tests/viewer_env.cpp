#include "viewer_test_util.h"

// One started core for the whole binary.
static ::testing::Environment* const g_core = ::testing::AddGlobalTestEnvironment(new vtest::CoreEnvironment);

// Mesa keeps driver state for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libOSMesa.so\nleak:libLLVM\n"; }
// Mesa's own threads are not instrumented: what they share with the host
// thread inside the library is Mesa's business.
extern "C" const char* __tsan_default_suppressions() { return "race:libOSMesa.so\ndeadlock:libLLVM\n"; }
