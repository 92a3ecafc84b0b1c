// Trap stack: a non-local exit for the procedural core.
//
// Code that survives a class of conditions pushes a frame (a condition mask
// and a saved jump context); zizTrapRaise jumps back to the innermost frame
// whose mask covers the condition. Each thread has its own stack. A raise
// that unwinds first releases every base-library mutex the thread holds; a
// raise that finds no covering frame simply returns.
//
//   zizTrapFrame* f = zizTrapPush(mask);
//   if (setjmp(f->context) == 0) { ...work...; zizTrapPop(); }
//   else { ...a covered condition was raised; the frame is already gone... }
#pragma once

#include <csetjmp>
#include <cstdint>

#include "basictk/baselib/ds.h"

typedef void (*zizDeferredRoutine)(uintptr_t, uintptr_t, uintptr_t, uintptr_t,
                                   uintptr_t, uintptr_t, uintptr_t, uintptr_t,
                                   uintptr_t, uintptr_t, uintptr_t, uintptr_t,
                                   uintptr_t, uintptr_t, uintptr_t, uintptr_t);

struct zizDeferredCall {
  zizDeferredRoutine routine;
  uintptr_t args[16];
  zizDeferredCall* next;
};

struct zizTrapFrame {
  uint32_t mask;              // conditions this frame catches (bit test)
  jmp_buf context;            // filled by the pusher's setjmp
  zizDeferredCall* deferred;  // made, in list order, before the frame is examined
};

struct zizTrapStack {
  dsDataCollection<zizTrapFrame> frames;
  bool armed = true;
  bool pending = false;
  uint32_t pendingCondition = 0;
  bool suspended = false;
  bool busy = false;
};

void zizInitThreadSlot();               // makes the per-thread key (null for this thread)
zizTrapStack* zizCurrentTrapStack();    // the process-wide stack before the key exists

// Raises a condition. Returns when no frame covers it (after " ALL TRAPS
// EXAUSTED" when frames were passed over), when a raise is already running in
// this thread, or when the stack is suspended; an unarmed stack records the
// condition as pending and answers it. Otherwise it does not return: frames
// above the covering one are dropped, the covering frame is popped, the
// thread's locks are released once, and the frame's setjmp returns 1.
int zizTrapRaise(uint32_t condition);

// Pushing side. The returned frame stays valid until the next push.
zizTrapFrame* zizTrapPush(uint32_t mask);
void zizTrapPop();  // on normal exit of the covered code; runs nothing
// Adds a call made before the top frame is examined by a raise.
void zizTrapDefer(zizDeferredRoutine routine, const uintptr_t args[16]);
