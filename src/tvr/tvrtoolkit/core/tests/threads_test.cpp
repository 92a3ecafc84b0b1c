// Graphics objects shared between threads: uses and app data changed from
// eight threads at once (run under ThreadSanitizer in CI as well).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "basictk/ctmemmgr/xar.h"
#include "tvr/tvrtoolkit/core/tests/tvr_test_util.h"
#include "tvr/tvrtoolkit/core/tvr_appdata.h"
#include "tvr/tvrtoolkit/core/tvr_callback.h"

namespace {

std::atomic<int> g_destroyed{0};
void count_destroy(void*) { g_destroyed++; }

class ThreadSharedObjects : public LibraryTest {};

// Each thread attaches a use and its own app data to every shared object,
// reads its own value and the one entry all share, and lets both go again;
// a destroy function runs once for every value that goes.
TEST_F(ThreadSharedObjects, EightThreadsAttachAndReleaseUsesAndAppData) {
  constexpr int kThreads = 8, kObjects = 4, kRounds = 200;
  std::vector<void*> objects;
  int marker = 0;
  for (int i = 0; i < kObjects; ++i) {
    TvrCallback* cb = nullptr;
    ASSERT_EQ(TvrCallbackCreate(&cb, TVR_CB_TIME), TVR_OK);
    ASSERT_EQ(TvrObjectSetAppdataPointer(cb, u"shared", &marker), TVR_OK);
    objects.push_back(cb);
  }
  std::vector<int32_t> uses_before;
  for (void* o : objects) uses_before.push_back(itvrObjectUseCount(o));
  g_destroyed = 0;
  std::atomic<int> failures{0};
  auto work = [&](int t) {
    const std::u16string own = u"thread" + std::u16string(1, char16_t(u'0' + t));
    const std::u16string kept = own + u"_kept";
    for (int r = 0; r < kRounds; ++r) {
      for (void* o : objects) {
        itvrObjectAddUse(o);
        if (TvrObjectSetAppdataDword(o, own.c_str(), r) != TVR_OK) failures++;
        int32_t back = -1;
        if (TvrObjectGetAppdataDword(o, own.c_str(), &back) != TVR_OK || back != r) failures++;
        void* shared = nullptr;
        if (TvrObjectGetAppdataPointer(o, u"shared", &shared) != TVR_OK || shared != &marker)
          failures++;
        if (TvrObjectSetAppdataPointer(o, kept.c_str(), &marker) != TVR_OK ||
            TvrObjectSetAppdataDestroyFunc(o, kept.c_str(), count_destroy) != TVR_OK)
          failures++;
        if (TvrObjectDeleteAppdata(o, own.c_str()) != TVR_OK) failures++;
        if (TvrObjectDeleteAppdata(o, kept.c_str()) != TVR_OK) failures++;
        itvrObjectDropUse(o);
      }
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(work, t);
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(g_destroyed.load(), kThreads * kObjects * kRounds);
  for (int i = 0; i < kObjects; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(itvrObjectUseCount(objects[i]), uses_before[i]);
    // Only the entry every thread shared is left.
    TvrObjectHeader* h = tvrHeader(objects[i]);
    ASSERT_NE(h->appdata, nullptr);
    EXPECT_EQ(XAR_COUNT(&h->appdata), 1);
    void* shared = nullptr;
    EXPECT_EQ(TvrObjectGetAppdataPointer(objects[i], u"shared", &shared), TVR_OK);
    EXPECT_EQ(shared, &marker);
  }
  for (void* o : objects) EXPECT_EQ(TvrCallbackDelete(static_cast<TvrCallback*>(o)), TVR_OK);
}

}  // namespace
