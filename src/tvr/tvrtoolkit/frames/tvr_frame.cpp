// One frame of a window, and the window visit.
#include "tvr/tvrtoolkit/frames/tvr_frame.h"

#include <atomic>

#include "tvr/tvrtoolkit/scene/tvr_bgq.h"
#include "tvr/tvrtoolkit/activity/tvr_rate.h"
#include "tvr/tvrtoolkit/core/tvr_session.h"
#include "tvr/tvrtoolkit/frames/tvr_traverse.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"

namespace {

// Set while a visit runs anywhere in the process.
std::atomic<bool> g_visiting{false};

// What a visit saves and restores, so that one made inside a frame leaves
// the frame's statistics, thresholds and rate-control state alone.
struct TraversalState {
  uint32_t flags;
  int16_t visit_switch;
  TvrVisitCallbacks* callbacks;
  TvrFrameControl frame;
  double reject_scale, reject_scale_copy, lod_scale, lod_acc, reject_acc;
  int32_t last_direction;
  int16_t fine_step;
};

TraversalState save(const TvrWindow* w) {
  return {w->visit_event_mask, w->client_output, w->visit_callbacks, w->frame,
          w->reject_scale,     w->reject_scale_copy, w->lod_scale, w->lod_accumulator,
          w->reject_accumulator, w->last_direction, w->fine_step};
}

void restore(TvrWindow* w, const TraversalState& s) {
  w->visit_event_mask = s.flags;
  w->client_output = s.visit_switch;
  w->visit_callbacks = s.callbacks;
  w->frame = s.frame;
  w->reject_scale = s.reject_scale;
  w->reject_scale_copy = s.reject_scale_copy;
  w->lod_scale = s.lod_scale;
  w->lod_accumulator = s.lod_acc;
  w->reject_accumulator = s.reject_acc;
  w->last_direction = s.last_direction;
  w->fine_step = s.fine_step;
}

TvrStatus draw(TvrWindow* w, void* view) {
  if (w->texture_refresh) itvrWindowReloadTextures(w);
  itvrWindowPrepareFrame(w);
  // The queue's order only steers what loads first: a frame is drawn
  // whatever it answers, and its refusal is the frame's status.
  TvrStatus queue_rc = itvrBGQMarkRunnable();
  itvrWindowRateControl(w);
  TvrStatus rc = itvrWindowDrawDocument(w, view);
  itvrWindowEndDrawState(w);
  TvrStatus sorted = itvrBGQSortTasks();
  if (queue_rc == TVR_OK) queue_rc = sorted;
  return rc != TVR_OK ? rc : queue_rc;
}

}  // namespace

TvrStatus TvrWindowDraw(TvrWindow* w) {
  TvrStatus rc = itvrObjectBeginChange(w, TVR_T_WINDOW);
  if (rc != TVR_OK) return rc;
  return draw(w, nullptr);
}

TvrStatus TvrWindowDrawView(TvrWindow* w, void* view) {
  TvrStatus rc = itvrObjectBeginChange(w, TVR_T_WINDOW);
  if (rc == TVR_OK) rc = itvrObjectBeginChange(view, TVR_T_VIEW);
  if (rc != TVR_OK) return rc;
  w->visit_event_mask = 0;
  w->client_output = 0;
  w->visit_callbacks = nullptr;
  return draw(w, view);
}

TvrStatus TvrWindowDrawVisit(TvrWindow* w, const TvrVisitWord* callbacks) {
  TvrStatus rc = itvrObjectBeginChange(w, TVR_T_WINDOW);
  if (rc != TVR_OK) return rc;
  if (TvrWindowStartVisitBlock(w, callbacks) != TVR_OK) return TVR_FAILED;
  rc = TvrWindowDraw(w);
  if (TvrWindowEndVisitBlock(w) != TVR_OK) return TVR_FAILED;
  return rc;
}

TvrStatus itvrWindowVisit(TvrWindow* w, const TvrVisitCallbacks* callbacks) {
  bool expected = false;
  if (!g_visiting.compare_exchange_strong(expected, true)) {
    // Refused, not broken: the library stays usable.
    tvrSetStatus(TVR_FAILED_WITH_MESSAGE, "itvrWindowVisit: Recursive invocation not allowed.");
    return TVR_FAILED;
  }
  const TraversalState saved = save(w);
  bool started = TvrWindowStartVisit(w, callbacks) == TVR_OK;
  TvrStatus rc = started ? TVR_OK : TVR_FAILED;
  itvrWindowPrepareFrame(w);
  if (started) rc = itvrWindowDrawDocument(w, nullptr);
  itvrWindowEndDrawState(w);
  if (started && TvrWindowEndVisit(w) != TVR_OK) rc = TVR_FAILED;
  restore(w, saved);
  g_visiting.store(false);
  return rc;
}
