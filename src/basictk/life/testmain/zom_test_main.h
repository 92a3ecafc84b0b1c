// The main of a module's test binary: it runs the start-up table of its
// layer through the row named through (every row when nullptr), the tests,
// and the stops. A binary without a main of its own gets one that runs the
// base layer (testmain/zom_test_default_main.cpp).
#pragma once

#include "basictk/life/zom_life.h"

int zom_test_main(int argc, char** argv, const ZomLayer& table, const char* through);

// Set to "1" in the environment, the binary's table starts with the
// settings' threading off: a test pins the process without threads in a
// child (a death test) that it starts with this variable.
inline constexpr char kZomTestUnthreaded[] = "ZOM_TEST_UNTHREADED";
