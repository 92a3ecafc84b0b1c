// Thread-local keys, the statics registry and the statics lock.
#include "basictk/baselib/ziz_tls.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

namespace {

TEST(TlsKey, ValuesArePerThread) {
  thrTlsKey* k = thrCreateTlsKey();
  int mine = 1, theirs = 2;
  thrTlsSet(k, &mine);
  // Starts non-null, so the null expected later can only come from the read inside the thread.
  void* seenBefore = &theirs;
  void* seenAfter = nullptr;
  std::thread t([&] {
    seenBefore = thrTlsGet(k);  // never set here
    thrTlsSet(k, &theirs);
    seenAfter = thrTlsGet(k);
  });
  t.join();
  EXPECT_EQ(seenBefore, nullptr);
  EXPECT_EQ(seenAfter, &theirs);
  // The other thread's write went to its own slot, and this thread still sees the address of mine.
  EXPECT_EQ(thrTlsGet(k), &mine);
  thrDeleteObject(k);
}

TEST(TlsKey, FirstKeysGetZeroAndOneAndIndexesAreReused) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Indexes start from 0 only in a new process, hence the child. Traced: a and b get 0 and 1,
  // deleting a hands 0 to c, and deleting b hands 1 to d. Codes 2, 3 and 4 name the step that
  // failed.
  EXPECT_EXIT(
      {
        // A fresh process: the first keys of the directory.
        thrTlsKey* a = thrCreateTlsKey();
        thrTlsKey* b = thrCreateTlsKey();
        if (a->index() != 0 || b->index() != 1) std::exit(2);
        thrDeleteObject(a);
        thrTlsKey* c = thrCreateTlsKey();
        if (c->index() != 0) std::exit(3);
        thrDeleteObject(b);  // the highest index: the next new key takes it again
        thrTlsKey* d = thrCreateTlsKey();
        int code = d->index() == 1 ? 0 : 4;
        thrDeleteObject(c);
        thrDeleteObject(d);
        std::exit(code);
      },
      testing::ExitedWithCode(0), "");
}

TEST(TlsKey, ReusedIndexesStartNullEverywhere) {
  thrTlsKey* k0 = thrCreateTlsKey();
  thrTlsKey* k1 = thrCreateTlsKey();
  int x = 0, y = 0;
  thrTlsSet(k0, &x);
  std::thread t([&] { thrTlsSet(k0, &y); });
  t.join();
  // Read before the key is deleted. Other tests in the process may have made keys, so the index is
  // remembered and not assumed to be 0.
  int reused = k0->index();
  thrDeleteObject(k0);
  thrTlsKey* again = thrCreateTlsKey();
  EXPECT_EQ(again->index(), reused);
  // The old values are gone in this thread and in the one that ended.
  EXPECT_EQ(thrTlsGet(again), nullptr);
  // Preset to a non-null address, so that a read that does nothing cannot pass as null.
  void* inNewThread = &x;
  std::thread u([&] { inNewThread = thrTlsGet(again); });
  u.join();
  EXPECT_EQ(inNewThread, nullptr);
  thrDeleteObject(again);
  thrDeleteObject(k1);
}

TEST(TlsKey, ArrayGrowsWithNulls) {
  thrTlsKey* keys[6];
  for (auto& k : keys) k = thrCreateTlsKey();
  int v = 0;
  std::thread t([&] {
    // This is the thread's first set, and it goes straight to the last key. The array has to grow
    // to index + 1 slots in one step, for example 6 for index 5, with null in the slots it
    // skipped.
    thrTlsSet(keys[5], &v);
    EXPECT_EQ(thrTlsThreadSlots(), keys[5]->index() + 1);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(thrTlsGet(keys[i]), nullptr);
    EXPECT_EQ(thrTlsGet(keys[5]), &v);
  });
  t.join();
  for (int i = 5; i >= 0; --i) thrDeleteObject(keys[i]);
}

TEST(MTSafeStatics, AddTwiceNeedsTwoRemovals) {
  std::string name = "s_cacheTable";  // a different address with the same text
  EXPECT_FALSE(thrMTSafeStaticsFind("s_cacheTable"));
  EXPECT_TRUE(thrMTSafeStaticsAdd("s_cacheTable"));
  // Entries are matched by text and not by address, so this raises the count of the first entry to
  // 2.
  EXPECT_TRUE(thrMTSafeStaticsAdd(name.c_str()));
  EXPECT_TRUE(thrMTSafeStaticsAdd("a_first"));
  EXPECT_TRUE(thrMTSafeStaticsFind(name.c_str()));
  // Takes the count from 2 to 1, so the name is still found; the next removal drops it.
  EXPECT_TRUE(thrMTSafeStaticsRemove("s_cacheTable"));
  EXPECT_TRUE(thrMTSafeStaticsFind("s_cacheTable"));
  EXPECT_TRUE(thrMTSafeStaticsRemove("s_cacheTable"));
  EXPECT_FALSE(thrMTSafeStaticsFind("s_cacheTable"));
  EXPECT_TRUE(thrMTSafeStaticsRemove("a_first"));

  testing::internal::CaptureStdout();
  // Removing an unknown name is not fatal: it returns false and prints a warning to standard
  // output.
  EXPECT_FALSE(thrMTSafeStaticsRemove("never_added"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "thrMTSafeStaticsSet::RemoveFromMTSafeSet: WARNING: never_added is not in Lock Set!\n");
}

TEST(MTSafeStatics, RemainingEntriesAreReportedWhenTheSetGoes) {
  testing::internal::CaptureStdout();
  {
    // A separate set, destroyed at the closing brace while output is still captured. Two additions
    // of one name come out as one line with count=2.
    thrMTSafeStaticsSet set;
    set.AddToMTSafeSet("s_left");
    set.AddToMTSafeSet("s_left");
    EXPECT_EQ(set.useCount("s_left"), 2);
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "thrMTSafeStaticsSet::~thrMTSafeStaticsSet: WARNING:\n\tstatic variable s_left is still in "
            "the lock set, count=2\n");
}

TEST(StaticsLock, IsNonRecursive) {
  // Ownership is checked below, and locks are no-ops until threading is enabled.
  thrEnableThreading();
  zizLockStatics();
  EXPECT_EQ(zizStaticsLock()->owner(), thrCurrentThreadId());
  EXPECT_FALSE(zizStaticsLock()->isRecursive());
  zizUnlockStatics();
  EXPECT_EQ(zizStaticsLock()->owner(), 0u);
}

}  // namespace
