// Trap stacks, one per thread.
#include "basictk/baselib/ziz_trap.h"

#include <cstdio>
#include <cstdlib>

#include "basictk/baselib/thr.h"
#include "basictk/baselib/ziz_tls.h"
#include "basictk/baselib/ziz_unload_int.h"

namespace {
// Null until zizInitThreadSlot makes the key; until then every thread gets the process-wide stack.
std::atomic<thrTlsKey*> g_slot{nullptr};
// The stack used before the key exists.
zizTrapStack* processStack() {
  static zizTrapStack* s = new zizTrapStack;
  return s;
}

// Makes a frame's deferred calls in the order they were added. Each is unlinked before it is made,
// so none is made twice, and a call that the routine itself adds to this frame is picked up by the
// same loop.
void runDeferred(zizTrapFrame* f) {
  while (zizDeferredCall* d = f->deferred) {
    f->deferred = d->next;
    const uintptr_t* a = d->args;
    d->routine(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7],
               a[8], a[9], a[10], a[11], a[12], a[13], a[14], a[15]);
    std::free(d);
  }
}
}  // namespace

void zizInitThreadSlot() {
  thrTlsKey* key = g_slot.load();
  if (!key) {
    key = thrCreateTlsKey();
    g_slot.store(key);
  }
  thrTlsSet(key, nullptr);
}

void zizTrapRelease() {
  // Other threads' stacks went with their threads or are lost with them.
  if (thrTlsKey* key = g_slot.exchange(nullptr)) {
    // The stack is fetched and deleted first, because reaching it needs the key.
    delete static_cast<zizTrapStack*>(thrTlsGet(key));
    delete key;
  }
}

zizTrapStack* zizCurrentTrapStack() {
  thrTlsKey* key = g_slot.load();
  if (!key) return processStack();
  auto* s = static_cast<zizTrapStack*>(thrTlsGet(key));
  if (!s) {
    s = new zizTrapStack;
    thrTlsSet(key, s);
  }
  return s;
}

int zizTrapRaise(uint32_t condition) {
  zizTrapStack* s = zizCurrentTrapStack();
  // busy is set while deferred calls run, so a raise from inside one of them returns 0 at once.
  if (s->busy) return 0;
  int top = s->frames.count() - 1;
  if (top < 0) return 0;
  s->busy = true;
  if (s->suspended) {
    s->busy = false;
    return 0;
  }
  if (!s->armed) {
    s->pending = true;
    s->pendingCondition = condition;
    s->busy = false;
    return static_cast<int>(condition);
  }
  // Searches from the innermost frame outwards. With masks 1, 2 and 4 from bottom to top,
  // condition 2 runs the deferred calls of the top two frames and jumps to the middle one. If no
  // frame matches, all stay pushed, but their deferred calls have been made.
  for (int i = top; i >= 0; --i) {
    zizTrapFrame* f = s->frames.elementAt(i);
    runDeferred(f);
    if (f->mask & condition) {
      // Unwinding: drop the covering frame and every frame above it, and
      // release the locks the jump would otherwise leave behind.
      while (s->frames.count() > i) s->frames.pop();
      // longjmp does not come back, so busy is cleared first. Nothing may push a frame before the
      // jump, which still reads f.
      s->busy = false;
      thrReleaseMyLocks();
      std::longjmp(f->context, 1);
    }
  }
  std::fputs(" ALL TRAPS EXAUSTED\n", stdout);
  std::fflush(stdout);
  s->busy = false;
  return 0;
}

// The context is left unset: the caller must run setjmp on it before anything can raise a
// condition in the mask.
zizTrapFrame* zizTrapPush(uint32_t mask) {
  zizTrapFrame* f = zizCurrentTrapStack()->frames.push();
  f->mask = mask;
  f->deferred = nullptr;
  return f;
}

void zizTrapPop() {
  zizTrapStack* s = zizCurrentTrapStack();
  zizTrapFrame* f = s->frames.top();
  if (!f) return;
  // Deferred calls of a frame left normally are dropped unmade.
  while (zizDeferredCall* d = f->deferred) {
    f->deferred = d->next;
    std::free(d);
  }
  s->frames.pop();
}

// Without a frame the call is dropped. A null args passes sixteen zeros.
void zizTrapDefer(zizDeferredRoutine routine, const uintptr_t args[16]) {
  zizTrapFrame* f = zizCurrentTrapStack()->frames.top();
  if (!f) return;
  auto* d = static_cast<zizDeferredCall*>(std::malloc(sizeof(zizDeferredCall)));
  d->routine = routine;
  for (int i = 0; i < 16; ++i) d->args[i] = args ? args[i] : 0;
  d->next = nullptr;
  // Follows the links to the final null one, so calls stay in the order added and an empty list
  // needs no special case.
  zizDeferredCall** tail = &f->deferred;
  while (*tail) tail = &(*tail)->next;
  *tail = d;
}
