// Trap stack.
#include "basictk/baselib/ziz_trap.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "basictk/baselib/thr.h"

namespace {

// Shared by the tests that defer calls; each of them clears it first.
std::string g_log;

void logCall(uintptr_t a, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t,
             uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t last) {
  // Logs the first and the last of the sixteen arguments, which shows that both ends of the array
  // arrive: defer(10, 11) logs "10:11;".
  g_log += std::to_string(a) + ":" + std::to_string(last) + ";";
}

void defer(uintptr_t first, uintptr_t last) {
  uintptr_t args[16] = {first};
  args[15] = last;
  zizTrapDefer(&logCall, args);
}

TEST(TrapStack, RaiseWithoutFramesReturnsAndKeepsLocks) {
  thrEnableThreading();
  thrMutex m(false);
  m.lock();
  // With no frame to jump to, the raise comes back with 0.
  EXPECT_EQ(zizTrapRaise(1), 0);
  // Nothing was unwound, so the caller still holds its lock.
  EXPECT_EQ(m.owner(), thrCurrentThreadId());
  m.unlock();

  std::thread t([] { EXPECT_EQ(zizTrapRaise(4), 0); });
  t.join();
}

TEST(TrapStack, JumpsToTheCoveringFrameAfterDeferredCalls) {
  thrEnableThreading();
  g_log.clear();
  zizTrapStack* s = zizCurrentTrapStack();
  // Counts are compared with this starting depth, so the test does not depend on an empty stack.
  int base = s->frames.count();
  volatile int caught = 0;
  thrMutex held(true);
  zizTrapFrame* lower = zizTrapPush(1);
  // setjmp returns 0 on the direct call and non-zero when a raise jumps back. It has to be called
  // in this function, because a jump into a function that has returned is undefined.
  if (setjmp(lower->context) == 0) {
    defer(10, 11);
    zizTrapFrame* upper = zizTrapPush(2);
    if (setjmp(upper->context) == 0) {
      defer(20, 21);
      defer(30, 31);
      held.lock();
      held.lock();
      // Condition 1 is outside upper's mask of 2, so the jump passes over upper and lands in
      // lower. Landing in upper would set caught to 2.
      zizTrapRaise(1);
      ADD_FAILURE() << "raise returned";
    } else {
      caught = 2;
    }
  } else {
    caught = 1;
  }
  EXPECT_EQ(caught, 1);
  EXPECT_EQ(g_log, "20:21;30:31;10:11;");  // the top frame's calls first, in list order
  EXPECT_EQ(s->frames.count(), base);       // both frames are gone
  EXPECT_FALSE(s->busy);
  // The unwind released the thread's locks once.
  EXPECT_EQ(held.owner(), thrCurrentThreadId());
  // Two locks made the count 1 and the unwind gave back one entry, so the unlock below frees the
  // mutex.
  EXPECT_EQ(held.recursionCount(), 0);
  held.unlock();
}

TEST(TrapStack, UncoveredConditionReportsExhaustion) {
  g_log.clear();
  zizTrapStack* s = zizCurrentTrapStack();
  int base = s->frames.count();
  zizTrapPush(2);
  defer(1, 2);
  testing::internal::CaptureStdout();
  // Mask 2 does not cover condition 4. The deferred call still runs, but the frame stays and the
  // raise returns 0.
  EXPECT_EQ(zizTrapRaise(4), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), " ALL TRAPS EXAUSTED\n");
  EXPECT_EQ(g_log, "1:2;");
  EXPECT_EQ(s->frames.count(), base + 1);  // nothing unwound: the pusher still pops
  EXPECT_FALSE(s->busy);
  zizTrapPop();
  EXPECT_EQ(s->frames.count(), base);
}

TEST(TrapStack, SuspendedBusyAndUnarmedStacks) {
  zizTrapStack* s = zizCurrentTrapStack();
  // setjmp is not called on this frame although its mask covers the conditions raised below. Each
  // raise therefore has to stop before the jump, which would use an unfilled context.
  zizTrapPush(0xFF);
  s->suspended = true;
  EXPECT_EQ(zizTrapRaise(1), 0);
  EXPECT_FALSE(s->busy);  // a raise on a suspended stack leaves it usable
  s->suspended = false;

  s->busy = true;  // a raise during a raise
  EXPECT_EQ(zizTrapRaise(1), 0);
  s->busy = false;

  s->armed = false;
  // An unarmed stack does not jump: it hands the condition back and records it as pending.
  EXPECT_EQ(zizTrapRaise(8), 8);
  EXPECT_TRUE(s->pending);
  EXPECT_EQ(s->pendingCondition, 8u);
  // Put back by hand, since later tests on this thread may get the same stack.
  s->armed = true;
  s->pending = false;
  zizTrapPop();
}

TEST(TrapStack, PerThreadStacksOnceTheSlotExists) {
  zizInitThreadSlot();
  zizTrapStack* mine = zizCurrentTrapStack();
  EXPECT_EQ(zizCurrentTrapStack(), mine);
  zizTrapStack* theirs = nullptr;
  std::thread t([&] { theirs = zizCurrentTrapStack(); });
  t.join();
  // The other thread has ended, so its pointer is compared and not followed.
  EXPECT_NE(theirs, nullptr);
  EXPECT_NE(theirs, mine);
}

}  // namespace
