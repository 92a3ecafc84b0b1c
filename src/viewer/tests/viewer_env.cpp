#include "viewer_test_util.h"

// One started core for the whole binary.
static ::testing::Environment* const g_core = ::testing::AddGlobalTestEnvironment(new vtest::CoreEnvironment);
