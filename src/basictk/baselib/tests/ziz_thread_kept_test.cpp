// What a thread keeps: ended on its thread when the thread ends, newest
// first, or at once by zizThreadKeptEnd; the holder itself has nothing to
// destroy.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "basictk/baselib/ziz_thread_kept.h"

namespace {

std::mutex g_lock;
std::vector<std::string> g_ended;

std::vector<std::string> ended() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_ended;
}

void clearEnded() {
  std::lock_guard<std::mutex> hold(g_lock);
  g_ended.clear();
}

struct Named {
  std::string name;
  std::thread::id made = std::this_thread::get_id();
  ~Named() {
    std::lock_guard<std::mutex> hold(g_lock);
    g_ended.push_back(name + (made == std::this_thread::get_id() ? "" : " (on another thread)"));
  }
};

// A C++ runtime destructor of a thread_local would pin a loaded library.
static_assert(std::is_trivially_destructible_v<ZizThreadKept<Named>>);

thread_local ZizThreadKept<Named> t_first;
thread_local ZizThreadKept<Named> t_second;

// Its end keeps another object, which is ended too.
struct KeepsAtItsEnd {
  ~KeepsAtItsEnd() { t_first->name = "kept by an end"; }
};
thread_local ZizThreadKept<KeepsAtItsEnd> t_keeps;

TEST(ThreadKept, ObjectsEndWithTheirThreadOnItNewestFirst) {
  clearEnded();
  const int before = zizThreadKeptCount();
  std::thread([] {
    t_first->name = "first";
    t_second->name = "second";
    EXPECT_EQ(&t_first.get(), t_first.peek()) << "made once";
  }).join();
  EXPECT_EQ(ended(), (std::vector<std::string>{"second", "first"}));
  EXPECT_EQ(zizThreadKeptCount(), before);
  EXPECT_EQ(t_first.peek(), nullptr) << "the other thread's object is not this one's";
}

TEST(ThreadKept, AnEndThatKeepsAnotherObjectEndsThatToo) {
  clearEnded();
  const int before = zizThreadKeptCount();
  std::thread([] { t_keeps.get(); }).join();
  EXPECT_EQ(ended(), (std::vector<std::string>{"kept by an end"}));
  EXPECT_EQ(zizThreadKeptCount(), before);
}

TEST(ThreadKept, AnEndNowFreesTheThreadsObjectsAndLaterUsesMakeNew) {
  clearEnded();
  const int before = zizThreadKeptCount();
  t_first->name = "early";
  EXPECT_EQ(zizThreadKeptCount(), before + 1);
  zizThreadKeptEnd();
  EXPECT_EQ(ended(), (std::vector<std::string>{"early"}));
  EXPECT_EQ(t_first.peek(), nullptr);
  EXPECT_EQ(zizThreadKeptCount(), before);
  EXPECT_EQ(t_first->name, "");
  zizThreadKeptEnd();
  EXPECT_EQ(zizThreadKeptCount(), before);
}

// The unload ends the objects of every thread still alive from the
// unloading thread; their own ends then run nothing.
TEST(ThreadKept, AnUnloadEndsEveryThreadsObjectsOnce) {
  clearEnded();
  std::mutex m;
  std::condition_variable cv;
  bool kept = false, go = false;
  std::thread other([&] {
    t_first->name = "alive";
    std::unique_lock<std::mutex> hold(m);
    kept = true;
    cv.notify_all();
    cv.wait(hold, [&] { return go; });
  });
  {
    std::unique_lock<std::mutex> hold(m);
    cv.wait(hold, [&] { return kept; });
  }
  t_second->name = "here";
  zizThreadKeptUnload();
  EXPECT_EQ(zizThreadKeptCount(), 0);
  EXPECT_EQ(t_second.peek(), nullptr);
  {
    std::lock_guard<std::mutex> hold(m);
    go = true;
  }
  cv.notify_all();
  other.join();
  EXPECT_EQ(ended(), (std::vector<std::string>{"here", "alive (on another thread)"}));
}

}  // namespace
