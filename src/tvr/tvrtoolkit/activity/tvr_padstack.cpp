// A window's activity stack and its brackets.
#include <atomic>
#include <cstring>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "tvr/tvrtoolkit/activity/tvr_background.h"
#include "tvr/tvrtoolkit/activity/tvr_pad.h"
#include "tvr/tvrtoolkit/core/tvr_session.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"

namespace {

// Shared by the whole process: itvrWindowSetFrameEndHook stores it and TvrWindowEndFrame loads it
// once into a local, so a store from another thread cannot turn it null between the test and the
// call. Null means no hook runs.
std::atomic<TvrFrameEndFn> g_frame_end{nullptr};

// Entries a device may leave empty (selection activities leave all): an
// empty entry has nothing to do here.
TvrStatus call0(TvrPad* pad, TvrStatus (*op)(TvrPad*)) { return op ? op(pad) : TVR_OK; }

// The null rectangle asks for the whole area. An entry without a clear operation answers TVR_OK.
TvrStatus clear_whole(TvrPad* pad) {
  return pad->ops.clear ? pad->ops.clear(pad, nullptr, 1, 0.0) : TVR_OK;
}

// The bits are ORed in, so changes already pending in a block are kept.
void raise_all_changed(TvrPad* pad) {
  for (TvrRenderState& b : pad->blocks) b.device_change_bits |= TVR_RS_ALL_CHANGED;
}

// Searches the whole stack, covered entries included, where current_kind looks at the top alone.
// Null entries are skipped, and an empty stack (stack_top -1) answers 0.
int16_t has_kind(const TvrWindow* w, int32_t activity) {
  for (int32_t i = w->stack_top; i >= 0; --i)
    if (w->stack[i] && w->stack[i]->activity == activity) return 1;
  return 0;
}

int32_t current_kind(const TvrWindow* w) {
  return w->current ? w->current->activity : TVR_ACTIVITY_NONE;
}

// The text goes through "%s", so a percent sign in a message is not read as a format. Callers get
// TVR_FAILED, while the recorded status is TVR_FAILED_WITH_MESSAGE.
TvrStatus refuse(const char* message) {
  tvrSetStatus(TVR_FAILED_WITH_MESSAGE, "%s", message);
  return TVR_FAILED;
}

// The entry below the top comes back in force after the top left.
TvrStatus reinstate_top(TvrWindow* w) {
  // The operation begin is not repeated here, since this entry went through it when it was pushed.
  // An empty stack is a normal outcome, not an error.
  TvrPad* b = w->current;
  if (!b) return TVR_OK;
  call0(b, b->ops.make_current);
  TvrStatus rc = call0(b, b->ops.init_buffers);
  if (rc != TVR_OK) return rc;
  rc = call0(b, b->ops.reset_state);
  // Raised even when reset_state failed, so the blocks do not count as matching the device after
  // another entry has used it.
  raise_all_changed(b);
  return rc;
}

// A push that failed in a device operation leaves nothing behind: the entry
// goes and the one below is in force again.
void take_off_failed(TvrWindow* w) {
  // The pad itself is not destroyed: whoever created it still owns it, as start_visit and
  // TvrWindowStartExport rely on. The result of reinstate_top is dropped so that the caller
  // reports the error that made the push fail.
  w->stack[w->stack_top] = nullptr;
  w->stack_top -= 1;
  w->current = w->stack_top >= 0 ? w->stack[w->stack_top] : nullptr;
  reinstate_top(w);
}

void debug_listing(const TvrWindow* w, const char* what) {
  if (!tvrGetDebugOption(TVR_DBG_ACTIVITY)) return;
  itvrLogf("%s", what);
  itvrWindowListStack(w);
}

bool force_front() { return tvrGetDebugOption(TVR_DBG_FORCE_FRONTBUFFER) != 0; }

// Creates a pad for one visit and pushes it. Ownership passes to the stack with a successful push;
// until then it lies here.
TvrStatus start_visit(TvrWindow* w, const TvrVisitCallbacks* block) {
  TvrPad* pad = nullptr;
  TvrStatus rc =
      itvrCreatePlatformActivityData(&pad, w, TVR_ACTIVITY_VISIT, TVR_DRAWPLATFORM_NODEVICE,
                                     const_cast<TvrVisitCallbacks*>(block));
  if (rc != TVR_OK) return rc;
  // Makes itvrWindowPopPAD destroy the pad when the visit ends.
  pad->owned = 1;
  rc = itvrWindowPushPAD(w, pad);
  if (rc != TVR_OK) {
    // A failed push has already taken the entry off, or on overflow never stored it, so the stack
    // holds no pointer to the pad and this is its one destruction.
    itvrDestroyPlatformActivityData(&pad);
    return rc;
  }
  itvrRenderContextReset(w->current);
  return TVR_OK;
}

}  // namespace

int16_t itvrPADStackHasActivity(const TvrWindow* window, int32_t activity) {
  return window ? has_kind(window, activity) : 0;
}

TvrStatus itvrWindowPushPAD(TvrWindow* w, TvrPad* a) {
  if (!w || !a) return TVR_FAILED;
  // stack_top is the index of the top entry and -1 when the stack is empty, so the last usable
  // index is TVR_PAD_STACK_SIZE - 1. The refusal comes before anything in the window changes.
  if (w->stack_top + 1 > TVR_PAD_STACK_SIZE - 1) {
    tvrSetStatus(TVR_FAILED_WITH_MESSAGE, "itvrWindowPushPAD: stack overflow.");
    return TVR_STATE;
  }
  // The entry is on the stack and current before its operations run, which is why the failure
  // paths below must go through take_off_failed.
  w->stack_top += 1;
  w->stack[w->stack_top] = a;
  w->current = a;

  call0(a, a->ops.make_current);
  TvrStatus rc = call0(a, a->ops.init_limits);
  if (rc == TVR_OK) rc = call0(a, a->ops.init_buffers);
  if (rc != TVR_OK) {
    take_off_failed(w);
    return rc;
  }
  // Both blocks and the drawing fields start afresh at each push, so a pad that the window keeps
  // and pushes again carries nothing over from its last bracket. This comes before begin, which
  // therefore finds the reset state.
  itvrRenderStateReset(a, &a->blocks[TVR_PAD_DRAW_BLOCK]);
  itvrRenderStateReset(a, &a->blocks[TVR_PAD_FRAME_BLOCK]);
  a->applied_state = 0;
  a->immediate_mode = 1;
  a->current_block = &a->blocks[TVR_PAD_DRAW_BLOCK];
  a->clip_plane_count = 0;
  // Either the twelve low bits are set or none are; the plane count stays 0 in both cases.
  a->clip_plane_mask = a->caps.words[TVR_CAP_CLIP_LEVEL] == 3 ? 0xFFFu : 0u;
  itvrRenderContextReset(a);

  rc = call0(a, a->ops.begin);
  if (rc == TVR_OK) rc = call0(a, a->ops.reset_state);
  if (rc != TVR_OK) {
    take_off_failed(w);
    return rc;
  }
  if (w->stack_top == 0) itvrWindowUpdateBackground(w, 1, 1);  // the first push paints the background
  w->dirty = 1;
  // The new entry is already on the stack and counts here. A dynamic or export activity is
  // therefore not cleared on its own push, nor is anything pushed above one, so what is already
  // drawn stays.
  if (!has_kind(w, TVR_ACTIVITY_DRAW_DYNAMIC) && !has_kind(w, TVR_ACTIVITY_EXPORT))
    clear_whole(a);
  debug_listing(w, "Push PAD\n");
  return TVR_OK;
}

// Ends the top entry, takes it off and puts the one below back in force. The entry leaves the
// stack even when its end operation fails.
TvrStatus itvrWindowPopPAD(TvrWindow* w) {
  if (!w) return TVR_FAILED;
  if (w->stack_top < 0) {
    tvrSetStatus(TVR_FAILED_WITH_MESSAGE, "itvrWindowPopPAD: stack underflow.");
    return TVR_STATE;
  }
  TvrPad* a = w->current;
  TvrStatus r = TVR_OK;
  if (a) {
    call0(a, a->ops.make_current);
    r = call0(a, a->ops.end);
  }
  w->stack[w->stack_top] = nullptr;
  w->stack_top -= 1;
  w->current = w->stack_top >= 0 ? w->stack[w->stack_top] : nullptr;
  // Runs after w->current has moved on, so the window no longer points at the pad. Pads without
  // the owned flag outlive the pop and can be pushed again.
  if (a && a->owned) itvrDestroyPlatformActivityData(&a);
  if (w->current) {
    TvrStatus rb = reinstate_top(w);
    // The first error wins: a failure in end is not overwritten by one from reinstating the entry
    // below.
    if (r == TVR_OK) r = rb;
  }
  debug_listing(w, "Pop PAD\n");
  return r;
}

TvrStatus itvrWindowListStack(const TvrWindow* w) {
  if (!w) return TVR_OK;
  itvrLogf("Window %ws: %d entries on the stack and no-graphics is %s\n", w->name,
           w->stack_top + 1, w->no_graphics == 1 ? "active" : "inactive");
  // Lists from the top down; a null entry prints with empty names.
  for (int32_t i = w->stack_top; i >= 0; --i) {
    const TvrPad* p = w->stack[i];
    itvrLogf("entry %d: %s, %s\n", i, p ? itvrDeviceKindName(p->device_kind) : "",
             p ? itvrActivityName(p->activity) : "");
  }
  return TVR_OK;
}

// ---- Brackets ----

TvrStatus TvrWindowStartFrame(TvrWindow* w) {
  TvrStatus rc = itvrObjectBeginChange(w, TVR_T_WINDOW);
  if (rc != TVR_OK) return rc;
  int32_t k = current_kind(w);
  // A frame may open directly over the foreground or over a dynamic bracket.
  if (k != TVR_ACTIVITY_DRAW_FOREGROUND && k != TVR_ACTIVITY_DRAW_DYNAMIC)
    return refuse("TvrWindowStartFrame: Not in TVR_ACTIVITY_DRAW_FOREGROUND.");
  // Slot 1 is the normal frame activity. In nographics mode its null counterpart takes its place,
  // and the debug option set to 1 sends the frame to device slot 0.
  TvrPad* pad = w->no_graphics ? w->null_activities[1]
                : tvrGetDebugOption(TVR_DBG_FORCE_FRONTBUFFER) == 1 ? w->device_activities[0]
                                                                     : w->device_activities[1];
  return itvrWindowPushPAD(w, pad);
}

void itvrWindowSetFrameEndHook(TvrFrameEndFn fn) { g_frame_end.store(fn); }

TvrStatus TvrWindowEndFrame(TvrWindow* w) {
  TvrStatus rc = itvrObjectBeginChange(w, TVR_T_WINDOW);
  if (rc != TVR_OK) return rc;
  // With the force option on, TvrWindowStartFrame may have pushed device slot 0 instead of slot 1,
  // so the kind of the top entry is not checked.
  if (current_kind(w) != TVR_ACTIVITY_DRAW_BACKGROUND && !force_front())
    return refuse("TvrWindowEndFrame: Not in TVR_ACTIVITY_DRAW_BACKGROUND.");
  // Glyph caches and text tables live for one frame.
  if (TvrFrameEndFn frame_end = g_frame_end.load()) frame_end(itvrGetContext());
  // The hook has to run before this, while the frame's entry is still current.
  return itvrWindowPopPAD(w);
}

TvrStatus TvrWindowStartDynamic(TvrWindow* w) {
  TvrStatus rc = itvrObjectBeginChange(w, TVR_T_WINDOW);
  if (rc != TVR_OK) return rc;
  if (current_kind(w) != TVR_ACTIVITY_DRAW_FOREGROUND)
    return refuse("TvrWindowStartDynamic: Not in TVR_ACTIVITY_DRAW_FOREGROUND.");
  return itvrWindowPushPAD(w, w->no_graphics ? w->null_activities[2] : w->device_activities[2]);
}

// The dynamic entry must be on top, so a frame opened over it has to be ended first.
TvrStatus TvrWindowEndDynamic(TvrWindow* w) {
  TvrStatus rc = itvrObjectBeginChange(w, TVR_T_WINDOW);
  if (rc != TVR_OK) return rc;
  if (current_kind(w) != TVR_ACTIVITY_DRAW_DYNAMIC)
    return refuse("TvrWindowEndDynamic: Not in TVR_ACTIVITY_DRAW_DYNAMIC.");
  return itvrWindowPopPAD(w);
}

// The bracket may lie anywhere in the stack, but restore_static runs on the current entry, which
// can be a frame above it. Outside a dynamic bracket the answer is TVR_STATE.
TvrStatus TvrWindowFlushDynamic(TvrWindow* w) {
  if (!w) return TVR_FAILED;
  if (!has_kind(w, TVR_ACTIVITY_DRAW_DYNAMIC) || !w->current) return TVR_STATE;
  return call0(w->current, w->current->ops.restore_static);
}

TvrStatus TvrWindowStartNoGraphics(TvrWindow* w) {
  TvrStatus rc = itvrObjectBeginChange(w, TVR_T_WINDOW);
  if (rc != TVR_OK) return rc;
  if (w->no_graphics != 0)
    return refuse("TvrWindowStartNoGraphics: Already in nographics mode.");
  // Picks the null activity matching what is open anywhere on the stack. Background is tested
  // first, so a frame inside a dynamic bracket gets slot 1, not slot 2.
  TvrPad* pad = has_kind(w, TVR_ACTIVITY_DRAW_BACKGROUND) ? w->null_activities[1]
                : has_kind(w, TVR_ACTIVITY_DRAW_DYNAMIC)  ? w->null_activities[2]
                                                          : w->null_activities[0];
  itvrWindowPushPAD(w, pad);
  w->no_graphics = 1;
  // The type in force is what comes back: a memory window's device kind
  // (the null device) would leave the whole library without graphics.
  int32_t type = tvri_get_graphics_type();
  // Must be saved before the call below replaces the type; TvrWindowEndNoGraphics reads it back
  // from the same place.
  if (w->draw_data) *static_cast<int32_t*>(w->draw_data) = type;
  tvri_set_graphics_type(TVR_GTYPE_NO_GRAPHICS);
  return TVR_OK;
}

TvrStatus TvrWindowEndNoGraphics(TvrWindow* w) {
  TvrStatus rc = itvrObjectBeginChange(w, TVR_T_WINDOW);
  if (rc != TVR_OK) return rc;
  if (w->no_graphics != 1) return refuse("TvrWindowEndNoGraphics: Not in nographics mode.");
  rc = itvrWindowPopPAD(w);
  // The flag and the graphics type are put back whatever the pop answered, and the pop's status is
  // returned at the end.
  w->no_graphics = 0;
  int32_t type = w->draw_data ? *static_cast<int32_t*>(w->draw_data) : TVR_GTYPE_NO_GRAPHICS;
  tvri_set_graphics_type(type);
  if (w->current) itvrRenderContextReset(w->current);
  return rc;
}

TvrStatus TvrWindowStartExport(TvrWindow* w, void* printer) {
  TvrStatus rc = itvrObjectBeginChange(w, TVR_T_WINDOW);
  if (rc != TVR_OK) return rc;
  // The printer is checked before a pad exists, so the early returns have nothing to release.
  rc = itvrObjectCheckReadable(printer, TVR_T_PRINTER);
  if (rc != TVR_OK) return rc;
  if (current_kind(w) != TVR_ACTIVITY_DRAW_FOREGROUND)
    return refuse("TvrWindowStartExport: Not in TVR_ACTIVITY_DRAW_FOREGROUND.");
  TvrPad* pad = nullptr;
  rc = itvrCreatePlatformActivityData(&pad, w, TVR_ACTIVITY_EXPORT, TVR_DRAWPLATFORM_NODEVICE,
                                      printer);
  if (rc != TVR_OK) return rc;
  // As in start_visit, the pop in TvrWindowEndExport destroys the pad, and a failed push leaves
  // that to the branch below.
  pad->owned = 1;
  rc = itvrWindowPushPAD(w, pad);
  if (rc != TVR_OK) {
    itvrDestroyPlatformActivityData(&pad);
    return rc;
  }
  itvrRenderContextReset(w->current);
  return TVR_OK;
}

TvrStatus TvrWindowEndExport(TvrWindow* w) {
  TvrStatus rc = itvrObjectBeginChange(w, TVR_T_WINDOW);
  if (rc != TVR_OK) return rc;
  if (current_kind(w) != TVR_ACTIVITY_EXPORT)
    return refuse("TvrWindowEndExport: Not in TVR_ACTIVITY_EXPORT.");
  rc = itvrWindowPopPAD(w);
  if (w->current) itvrRenderContextReset(w->current);
  return rc;
}

// Unlike the other brackets, a visit asks for no particular activity below it and can start on any
// entry or on an empty stack.
TvrStatus TvrWindowStartVisit(TvrWindow* w, const TvrVisitCallbacks* callbacks) {
  if (!w) return TVR_FAILED;
  if (!callbacks) return refuse("TvrWindowStartVisit: visit callbacks not specified.");
  return start_visit(w, callbacks);
}

TvrStatus TvrWindowEndVisit(TvrWindow* w) {
  if (!w) return TVR_FAILED;
  if (current_kind(w) != TVR_ACTIVITY_VISIT)
    return refuse("TvrWindowEndVisit: Not in TVR_ACTIVITY_VISIT.");
  // Destroys the visit's pad too, as start_visit marked it owned; w->current is then the entry
  // below, or null.
  TvrStatus rc = itvrWindowPopPAD(w);
  if (w->current) itvrRenderContextReset(w->current);
  return rc;
}

// Takes the short form of the callback block. The caller's array must hold at least
// TVR_VISIT_SHORT_WORDS words, since that many are copied.
TvrStatus TvrWindowStartVisitBlock(TvrWindow* w, const TvrVisitWord* callbacks) {
  TvrStatus rc = itvrObjectBeginChange(w, TVR_T_WINDOW);
  if (rc != TVR_OK) return rc;
  if (!callbacks) return refuse("TvrWindowStartVisit: visit callbacks not specified.");
  TvrVisitCallbacks block;
  // Has to precede the copy, which fills the leading words and leaves the rest as cleared.
  itvrVisitBlockClear(&block);
  memcpy(block.words, callbacks, TVR_VISIT_SHORT_WORDS * sizeof(TvrVisitWord));
  return TvrWindowStartVisit(w, &block);
}

TvrStatus TvrWindowEndVisitBlock(TvrWindow* w) {
  TvrStatus rc = itvrObjectBeginChange(w, TVR_T_WINDOW);
  if (rc != TVR_OK) return rc;
  return TvrWindowEndVisit(w);
}

TvrStatus TvrWindowClearDirect(TvrWindow* w) {
  TvrStatus rc = itvrObjectCheckReadable(w, TVR_T_WINDOW);
  if (rc != TVR_OK) return rc;
  TvrPad* pad = w->current;
  if (!pad) return TVR_STATE;
  // Selects the draw block and immediate mode for the clear, whatever the entry was doing;
  // current_block is null again on return, on success and failure alike.
  pad->current_block = &pad->blocks[TVR_PAD_DRAW_BLOCK];
  pad->immediate_mode = 1;
  call0(pad, pad->ops.make_current);
  rc = clear_whole(pad);
  if (rc != TVR_OK) call0(pad, pad->ops.flush);
  pad->current_block = nullptr;
  return rc;
}
