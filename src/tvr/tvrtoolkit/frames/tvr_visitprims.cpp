// The primitive kinds' visit handlers.
#include "tvr/tvrtoolkit/frames/tvr_visitprims.h"

#include <cmath>
#include <vector>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "tvr/tvrtoolkit/core/tvr_object.h"
#include "tvr/tvrtoolkit/activity/tvr_pad.h"
#include "tvr/tvrtoolkit/scene/tvr_primattr.h"
#include "tvr/tvrtoolkit/scene/tvr_primkinds.h"
#include "tvr/tvrtoolkit/scene/tvr_primvisit.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"

namespace {

// Hands primitives to a client's visit callbacks instead of drawing them. The install function at
// the end enters one handler per primitive kind into the type table; each handler casts its
// record, asks a shared lookup for the callback of its word and, if there is one, passes on the
// geometry, the current primitive id and the client's data. The id is kept in the window, set by
// the id primitive and read by the handlers that follow it. A separate pair of functions unpacks a
// triangle strip record into vertex counts and positions and releases them again.
constexpr double kTwoPi = 6.283185307179586;
// Points of an elliptic arc handed over as a polyline, for a whole turn.
constexpr int32_t kEllipseSteps = 96;

// An empty fn means nothing is to be handed over; window may be used only when fn is set.
struct Slot {
  TvrWindow* window = nullptr;
  TvrVisitFn fn = nullptr;
  void* client = nullptr;
};

// The word's function when the primitive is to be handed over.
Slot slot(void* activity, int word) {
  auto* pad = static_cast<TvrPad*>(activity);
  Slot s;
  if (!pad || pad->output_suppressed) return s;
  TvrWindow* w = pad->window;
  if (!w || !w->client_output || !w->visit_callbacks) return s;
  // A window without a current frame passes; only a frame with no visible classes holds the
  // primitive back.
  if (w->current_frame && !w->current_frame->classes_visible) return s;
  s.fn = w->visit_callbacks->words[word].fn;
  if (!s.fn) return s;
  s.window = w;
  // The client data is taken from word 0 whichever word is called, so data stored with another
  // word is not used here.
  s.client = w->visit_callbacks->words[0].data;
  return s;
}

// Does not go through the lookup, so the id stays current even while output is suppressed or no
// callback is set.
int visit_id(void* record, void* activity) {
  auto* pad = static_cast<TvrPad*>(activity);
  if (pad && pad->window)
    pad->window->current_prim_id = static_cast<int32_t>(static_cast<TvrPrimWord*>(record)->value);
  return 0;
}

int visit_line(void* record, void* activity) {
  Slot s = slot(activity, TVR_VISIT_LINE);
  if (!s.fn) return 0;
  auto* r = static_cast<TvrPrimLine*>(record);
  // Callbacks are stored under one general function type and cast back to the type of their word.
  // A client function has to have exactly that signature, as a call through another type is
  // undefined.
  reinterpret_cast<TvrVisitLineFn>(s.fn)(r->p1, r->p2, s.window->current_prim_id, s.client);
  return 0;
}

int visit_multi_line(void* record, void* activity) {
  Slot s = slot(activity, TVR_VISIT_MULTI_LINE);
  if (!s.fn) return 0;
  auto* r = static_cast<TvrPrimMultiLine*>(record);
  reinterpret_cast<TvrVisitMultiLineFn>(s.fn)(static_cast<int32_t>(r->count), r->pts,
                                              r->bounding_center, r->bounding_radius,
                                              s.window->current_prim_id, s.client);
  return 0;
}

int visit_multi_polyline(void* record, void* activity) {
  Slot s = slot(activity, TVR_VISIT_MULTI_POLYLINE);
  if (!s.fn) return 0;
  auto* r = static_cast<TvrPrimMultiPolyline*>(record);
  reinterpret_cast<TvrVisitMultiPolylineFn>(s.fn)(static_cast<int32_t>(r->n_spans), r->span,
                                                  r->pts, r->bounding_center, r->bounding_radius,
                                                  s.window->current_prim_id, s.client);
  return 0;
}

// For kinds whose callback takes the whole record; word picks the callback, which has to know the
// record type that belongs to it.
int visit_record(void* record, void* activity, int word) {
  Slot s = slot(activity, word);
  if (!s.fn) return 0;
  reinterpret_cast<TvrVisitRecordFn>(s.fn)(record, s.window->current_prim_id, s.client);
  return 0;
}
int visit_polyline_att(void* record, void* activity) {
  return visit_record(record, activity, TVR_VISIT_MULTI_POLYLINE_ATT);
}
int visit_tri_strips(void* record, void* activity) {
  return visit_record(record, activity, TVR_VISIT_TRI_STRIPS);
}

int visit_arc(void* record, void* activity) {
  Slot s = slot(activity, TVR_VISIT_ARC);
  if (!s.fn) return 0;
  double radius = 0, a1 = 0, a2 = 0, placement[16];
  // An arc whose geometry cannot be worked out is left out, and the handler still returns 0 like
  // the others.
  if (itvrPrimGetArcGeometry(record, &radius, &a1, &a2, placement) != TVR_OK) return 0;
  reinterpret_cast<TvrVisitArcFn>(s.fn)(radius, a1, a2, placement, s.window->current_prim_id,
                                        s.client);
  return 0;
}

// The arc as one polyline: the same curve the drawing shows, at a density
// that does not depend on the view.
int visit_elliptic_arc(void* record, void* activity) {
  Slot s = slot(activity, TVR_VISIT_MULTI_POLYLINE);
  if (!s.fn) return 0;
  auto* r = static_cast<TvrPrimEllipticArc*>(record);
  const double a1 = r->angle1;
  // An end angle below the start gives a span of 0, more than a turn is cut to one turn. fmax
  // drops a NaN and fmin an infinity, so a bad angle2 ends up as 0 or a full turn.
  const double span = std::fmin(std::fmax(static_cast<double>(r->angle2) - a1, 0.0), kTwoPi);
  if (!std::isfinite(a1) || !std::isfinite(span) || !std::isfinite(r->r_major) ||
      !std::isfinite(r->r_minor))
    return 0;
  // A span of 1 radian gives 96 / 6.283 = 15.3, rounded up to 16 steps and 17 points. At least one
  // step is kept, so the polyline has two points even for a zero span.
  int32_t n = static_cast<int32_t>(std::ceil(kEllipseSteps * span / kTwoPi));
  if (n < 1) n = 1;
  std::vector<float> pts(3 * static_cast<size_t>(n + 1));
  const double* o = r->plane_orientation;
  for (int32_t i = 0; i <= n; ++i) {
    const double a = a1 + span * i / n;
    const double x = r->r_major * std::cos(a), y = r->r_minor * std::sin(a);
    // The first three values of the orientation are the direction of the major axis, the next
    // three that of the minor axis. Without an orientation the arc lies in the xy plane.
    const double q[3] = {o ? x * o[0] + y * o[3] : x, o ? x * o[1] + y * o[4] : y,
                         o ? x * o[2] + y * o[5] : 0.0};
    for (int k = 0; k < 3; ++k) pts[3 * i + k] = static_cast<float>(q[k] + r->center[k]);
  }
  const uint32_t counts[1] = {static_cast<uint32_t>(n + 1)};
  // counts and pts are local, so the callback must copy whatever it wants to keep after it
  // returns.
  reinterpret_cast<TvrVisitMultiPolylineFn>(s.fn)(1, counts, pts.data(), r->bounding_center,
                                                  r->bounding_radius, s.window->current_prim_id,
                                                  s.client);
  return 0;
}

int visit_multi_point(void* record, void* activity) {
  Slot s = slot(activity, TVR_VISIT_MULTI_POINT);
  if (!s.fn) return 0;
  auto* r = static_cast<TvrPrimMultiPoint*>(record);
  reinterpret_cast<TvrVisitMultiPointFn>(s.fn)(static_cast<int32_t>(r->count), r->pts,
                                               s.window->current_prim_id, s.client);
  return 0;
}

int visit_text(void* record, void* activity) {
  Slot s = slot(activity, TVR_VISIT_TEXT);
  if (!s.fn) return 0;
  auto* r = static_cast<TvrPrimText*>(record);
  reinterpret_cast<TvrVisitTextFn>(s.fn)(r->text_string, record, s.window->current_prim_id,
                                         s.client);
  return 0;
}

// Image references hand nothing over.
int visit_ignore(void*, void*) { return 0; }

}  // namespace

// On success the caller owns the result and releases it with itvrTriStripVerticesFree; on false it
// is left empty.
bool itvrTriStripVertices(TvrTriStripSet* r, TvrTriStripVertices* out) {
  *out = TvrTriStripVertices{};
  if (!r || r->n_strips <= 0 || !r->p_accum_set_size) return false;
  const int32_t n = r->n_strips;
  out->counts = static_cast<int32_t*>(getmem(static_cast<int>(sizeof(int32_t) * n)));
  if (!out->counts) return false;
  out->strips = n;
  // A record holds at least three floats per vertex.
  const int64_t size = tvrTriStripFullSize(r);
  // The record's size limits how many vertices it can hold: 120 bytes allow at most 10. This caps
  // the totals read from the record below.
  const uint64_t bound = size > 0 ? static_cast<uint64_t>(size) / (3 * sizeof(float)) : 0;
  uint32_t prev = 0;
  for (int32_t i = 0; i < n; ++i) {
    // The record stores running totals, and the differences are the strip lengths: totals 4 and 9
    // give counts 4 and 5. A falling total would make a negative count, one above the bound would
    // lead past the record's data.
    const uint32_t end = r->p_accum_set_size[i];
    if (end < prev || end > bound) {
      itvrTriStripVerticesFree(out);
      return false;
    }
    out->counts[i] = static_cast<int32_t>(end - prev);
    prev = end;
  }
  if (itvrStripAttributesOfSet(r, n, out->counts, true, &out->attributes) != TVR_OK) {
    itvrTriStripVerticesFree(out);
    return false;
  }
  const bool plain = out->attributes.flags & TVR_ATT_POSITIONS;
  // Borrowed from attributes, not a separate allocation. Without plain positions the interleaved
  // array is used, where each vertex starts six floats after the last.
  out->positions = plain ? out->attributes.positions : out->attributes.interleaved;
  out->stride = plain ? 3 : 6;
  if (!out->positions) {
    itvrTriStripVerticesFree(out);
    return false;
  }
  return true;
}

// Also clears up a half-filled result after a failure, and empties the struct so that no stale
// pointer stays behind.
void itvrTriStripVerticesFree(TvrTriStripVertices* v) {
  itvrStripAttributesFree(&v->attributes);
  rlsmem(v->counts);
  *v = TvrTriStripVertices{};
}

// Has to run before a visit traversal relies on these handlers. Multi-space lines share the line
// handler, so their record must keep both points where TvrPrimLine has them.
void itvrPrimVisitInstall() {
  struct Row {
    int32_t kind;
    TvrPrimActivityHandler fn;
  };
  const Row rows[] = {
      {TVR_T_PRIM_ID, visit_id},
      {TVR_T_PRIM_LINE, visit_line},
      {TVR_T_PRIM_MULTISPACELINE, visit_line},
      {TVR_T_PRIM_MULTI_LINE, visit_multi_line},
      {TVR_T_PRIM_MULTI_POLYLINE, visit_multi_polyline},
      {TVR_T_PRIM_MULTI_POLYLINE_WITH_ATT, visit_polyline_att},
      {TVR_T_PRIM_ARC, visit_arc},
      {TVR_T_PRIM_ELLIPTIC_ARC, visit_elliptic_arc},
      {TVR_T_PRIM_TRI_STRIP_SET_WITH_ATT, visit_tri_strips},
      {TVR_T_PRIM_MULTI_POINT, visit_multi_point},
      {TVR_T_PRIM_TEXT, visit_text},
      {TVR_T_PRIM_IMAGEREF, visit_ignore},
  };
  // A kind without a row in the type table is passed over; kinds not listed above keep the handler
  // they have.
  for (const Row& r : rows)
    if (TvrTypeInfo* row = tvrTypeRow(r.kind)) row->activity_visit_handler = r.fn;
}
