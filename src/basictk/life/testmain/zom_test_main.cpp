// A test binary's start: the table's prefix the binary names, its tests,
// then the stops. A binary that lists its tests starts nothing.
#include "basictk/life/testmain/zom_test_main.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

int zom_test_main(int argc, char** argv, const ZomLayer& table, const char* through) {
  testing::InitGoogleTest(&argc, argv);
  const bool listing = GTEST_FLAG_GET(list_tests);
  // A test that pins the process without threads (a host's settings with
  // threading off) runs its body in a child started so.
  const char* unthreaded = std::getenv(kZomTestUnthreaded);
  if (unthreaded != nullptr && unthreaded[0] == '1') {
    ZomProcessSettings settings = zom_settings_from_environment();
    settings.threaded = false;
    zom_settings_set(settings);
  }
  if (!listing && !zom_life_start(table, through)) {
    std::fprintf(stderr, "the start-up table did not start through \"%s\": %s\n", through ? through : "its end",
                 zom_life_failure());
    return 1;
  }
  const int rc = RUN_ALL_TESTS();
  zom_life_stop();
  return rc;
}
