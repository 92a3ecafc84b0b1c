// Freshness of cached listings by modification time.
#include "fileaccess/hfz_fresh.h"

#include <gtest/gtest.h>

#include "hfz_std_test_util.h"

namespace {

// The window lies between one and three seconds: a directory changed 1 s ago may still change
// again under the same stamp, one changed 3 s ago counts as settled. A stamp in the future is not
// accepted either.
TEST(NtCache, SettleWindowOfModificationTimes) {
  TempDir dir;
  struct Case {
    const char* name;
    int offset;  // seconds from now
    int cacheable;
  } const kCases[] = {
      {"written 1 s ago", -1, 0},
      {"written 3 s ago", -3, 1},
      {"an hour old", -3600, 1},
      {"stamped in the future", 3600, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    set_mtime(dir.path(), c.offset);
    // Starts at -1 so that the answer 1 can only come from the call. Permission is granted in all
    // four cases, also where the directory itself is not cacheable.
    int permission = -1;
    int64_t stamp = 0;
    EXPECT_EQ(nt_cache_start(dir.path().c_str(), &permission, &stamp), c.cacheable);
    EXPECT_EQ(permission, 1);
  }
}

TEST(NtCache, StaleAsSoonAsTheStampDiffers) {
  TempDir dir;
  set_mtime_at(dir.path(), 1700000000);
  int64_t stamp = 0;
  ASSERT_EQ(nt_cache_start(dir.path().c_str(), nullptr, &stamp), 1);
  EXPECT_EQ(nt_cache_check(dir.path().c_str(), stamp), 1);
  set_mtime_at(dir.path(), 1700000001);
  EXPECT_EQ(nt_cache_check(dir.path().c_str(), stamp), 0);
  // One second earlier is just as stale as one second later: the stamps must be equal, and a newer
  // one is not required.
  set_mtime_at(dir.path(), 1699999999);
  EXPECT_EQ(nt_cache_check(dir.path().c_str(), stamp), 0);
  EXPECT_EQ(nt_cache_check((dir / "missing").c_str(), stamp), 0);
  int64_t t = 0;
  EXPECT_EQ(nt_cache_file_time((dir / "missing").c_str(), &t), 0);
}

TEST(NtCache, ModeZeroCachesNothing) {
  TempDir dir;
  set_mtime_at(dir.path(), 1700000000);
  int old = nt_cache_set_mode(0);
  EXPECT_EQ(old, 2);
  int64_t stamp = 0;
  EXPECT_EQ(nt_cache_drive_allows(dir.path().c_str()), 0);
  EXPECT_EQ(nt_cache_start(dir.path().c_str(), nullptr, &stamp), 0);
  EXPECT_EQ(nt_cache_check(dir.path().c_str(), stamp), 0);
  // The mode is put back before the last checks, so the missing path is refused for its own sake
  // and not because of mode 0.
  nt_cache_set_mode(old);
  EXPECT_EQ(nt_cache_drive_allows((dir / "missing").c_str()), 0);
  EXPECT_EQ(nt_cache_is_network_path(dir.path().c_str()), 0);
}

}  // namespace
