// The retained-data calls: every call checks its target and arguments,
// builds one source record and hands it to the dispatcher, which records it
// into a group through the kind's record handler or draws it on a window
// through the kind's display handler.
#include <cmath>
#include <cstring>
#include <string>

#include "basictk/ctmemmgr/clump.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"
#include "numerics/triangulate.h"
#include "basictk/report/dbg_err.h"
#include "tvr/tvrtoolkit/appearance/tvr_colorref.h"
#include "tvr/tvrtoolkit/appearance/tvr_image.h"
#include "tvr/tvrtoolkit/scene/tvr_prim_int.h"
#include "tvr/tvrtoolkit/scene/tvr_primattr.h"
#include "tvr/tvrtoolkit/draw/tvr_pipe_int.h"
#include "tvr/tvrtoolkit/core/tvr_session.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"
#include "basictk/baselib/ziz_thread_kept.h"

namespace {

// Used by create_arc to bring arc angles into one turn. The span limit there, 6.284185307179587,
// is this value plus the 0.001 tolerance.
constexpr double kTwoPi = 6.283185307179586;

// What a call may draw into. kNoTarget stands for null as well as for an object of another type,
// so one test against it covers both.
enum Target { kNoTarget, kGroup, kWindow };

// Null is answered before the type queries. The entry points call this first and return
// TVR_WRONG_TYPE on kNoTarget, and dispatch calls it again to choose between recording and
// drawing.
Target target_of(const void* t) {
  if (!t) return kNoTarget;
  if (itvrObjectIsA(t, TVR_T_PRIMDATA_GROUP)) return kGroup;
  if (itvrObjectIsA(t, TVR_T_WINDOW)) return kWindow;
  return kNoTarget;
}

// Draws the source at once on the window's current activity, between the
// draw-state brackets; a kind without a display handler draws nothing.
TvrStatus draw_at_once(TvrWindow* w, const TvrTypeInfo* row, void* source) {
  // The begin and end calls stay paired on every path: a failing draw handler only sets rc, and
  // there is no return between them. A window without a current activity answers TVR_OK.
  itvrWindowBeginDrawState(w);
  TvrStatus rc = TVR_OK;
  if (row->draw_handler && w->current) rc = row->draw_handler(source, w->current);
  itvrWindowEndDrawState(w);
  return rc;
}

// Records the source into a group, or draws it on a window and frees what
// the display left in it (an arc's tessellation cache).
TvrStatus dispatch(void* target, void* source) {
  // The first int32 of a source record is its kind, so the type row can be found without knowing
  // the record's layout. Each caller must therefore fill obj_type before it dispatches.
  TvrTypeInfo* row = tvrTypeRow(*static_cast<int32_t*>(source));
  if (!row) return TVR_UNKNOWN_KIND;
  switch (target_of(target)) {
    case kGroup:
      // A kind without a record handler is dropped quietly with TVR_OK, as a kind without a
      // display handler is on a window.
      return row->record_handler ? row->record_handler(source, target) : TVR_OK;
    case kWindow: {
      TvrStatus rc = draw_at_once(static_cast<TvrWindow*>(target), row, source);
      // Runs whatever the draw returned, because a display that failed may already have filled the
      // cache. It is handed the source record itself, which the callers here keep on their stack.
      if (row->free_handler) row->free_handler(source);
      return rc;
    }
    default:
      return TVR_WRONG_TYPE;
  }
}

// Tests one x, y, z triple; NaN and both infinities fail.
bool finite3(const double* p) {
  return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}
// n counts points, not coordinates, and is 64-bit so that callers can pass 2 * count without
// overflow. With n of 0 the answer is true and p is never read.
bool finite_points(const double* p, int64_t n) {
  for (int64_t i = 0; i < n; ++i)
    if (!finite3(p + 3 * i)) return false;
  return true;
}
// n counts points, so 3 * n floats are written; callers size their fixed arrays by the matching
// TVR_PENDING limit times the floats per item.
void to_float(const double* p, float* out, int64_t n) {
  for (int64_t i = 0; i < 3 * n; ++i) out[i] = static_cast<float>(p[i]);
}

// A placement as a matrix record (identity without one).
TvrStatus placement_of(const double* app, TvrM4x3* m) {
  // A null placement is a valid argument and means no transform. A given one is read as 12
  // doubles, and a single NaN or infinity among them refuses the call before the matrix is built.
  if (!app) {
    tvrM4x3Identity(m);
    return TVR_OK;
  }
  for (int i = 0; i < 12; ++i)
    if (!std::isfinite(app[i])) return TVR_INVALID;
  return tvrAppM4x3ToM4x3(app, m);
}

// Points are row vectors: rows 0 to 2 of the matrix carry the axes and row 3 the translation. With
// identity axes and row 3 of (5, 0, 0), the point (1, 2, 3) becomes (6, 2, 3).
void transform(const TvrM4x3* m, const double* p, double* out) {
  // The result is built aside and copied at the end, because callers transform in place with p and
  // out the same. Writing out[0] directly would spoil the y and z sums, which still need the old
  // p[0].
  double q[3];
  for (int c = 0; c < 3; ++c)
    q[c] = p[0] * m->matrix[0][c] + p[1] * m->matrix[1][c] + p[2] * m->matrix[2][c] +
           m->matrix[3][c];
  memcpy(out, q, sizeof q);
}

void sphere_of(const double* box, float* center, float* radius) {
  *radius = 0;
  // Twelve bytes are the three floats of the center. Center and radius are cleared first, so they
  // start from zero before the box is turned into a sphere.
  memset(center, 0, 12);
  itvrDBoxCenterRadius(box, center, radius);
}

// The space rule of widths, sizes, styles and thickness.
TvrStatus space_rule(Target t, int32_t space) {
  // A window accepts window space and nothing else; a group accepts picture, document and window
  // space. The same space value can thus be valid for one target and TVR_INVALID for the other.
  if (t == kWindow) return space == kTvrSpaceWindow ? TVR_OK : TVR_INVALID;
  return space == kTvrSpacePicture || space == kTvrSpaceDocument || space == kTvrSpaceWindow
             ? TVR_OK
             : TVR_INVALID;
}
// The same three spaces as for a group, but without regard to the target. Symbol references and
// multispace specifications ask this only when one of their switches is on.
bool placement_space(int32_t s) {
  return s == kTvrSpacePicture || s == kTvrSpaceDocument || s == kTvrSpaceWindow;
}

// The opening of the text and colour-word setters.
TvrStatus text_target(void* target) {
  // The session status is tested before the target, so a session past the change gate answers
  // TVR_FAILED even for a null or wrong target.
  if (tvrGetStatus() > TVR_GATE_CHANGE) return TVR_FAILED;
  if (!target || target_of(target) == kNoTarget) return TVR_WRONG_TYPE;
  return TVR_OK;
}

// The fields an arc and an elliptic arc share, then the dispatch.
template <typename Arc>
TvrStatus dispatch_arc(void* target, Arc* a, int32_t kind, double start, double end,
                       const float* center, double* orientation,
                       void (*sphere)(const Arc*, float*, float*)) {
  // The two arc records share these field names but not a type, hence the template. Center and
  // orientation must be in place before the sphere callback runs, since it computes the bounds
  // from the arc it is given.
  a->obj_type = kind;
  a->size = sizeof *a;
  a->angle1 = static_cast<float>(start);
  a->angle2 = static_cast<float>(end);
  memcpy(a->center, center, sizeof a->center);
  // The record keeps a pointer to the caller's nine doubles, or null for an arc without a rotated
  // plane. That array lives in create_arc's frame, so the pointer is valid only until dispatch
  // returns.
  a->plane_orientation = orientation;
  sphere(a, a->bounding_center, &a->bounding_radius);
  return dispatch(target, a);
}

// Shared by circular and elliptic arcs. The angles are checked and reduced to a start within one
// turn plus a span, the placement is split into a center and an optional 3 x 3 orientation, and
// the record for the kind is then filled. A circular arc passes 0.0 as minor, which satisfies the
// shared finiteness check.
TvrStatus create_arc(void* target, const double* placement, int32_t kind, double major,
                     double minor, double start, double end) {
  if (target_of(target) == kNoTarget) return TVR_WRONG_TYPE;
  if (!std::isfinite(major) || !std::isfinite(minor) || !std::isfinite(start) ||
      !std::isfinite(end))
    return TVR_INVALID;
  double span = end - start;
  // The span may miss the range from 0 to one full turn by 0.001 on either side, to absorb
  // rounding in the caller's angles; the clamp below brings it back inside. A span of -0.0005 is
  // accepted and becomes 0, while -0.01 is refused.
  if (span < -0.001 || span > 6.284185307179587 || major < 1e-8) return TVR_INVALID;
  if (kind == TVR_T_PRIM_ELLIPTIC_ARC && major < minor) return TVR_INVALID;
  TvrM4x3 m;
  TvrStatus rc = placement_of(placement, &m);
  if (rc != TVR_OK) return rc;
  // An arc record holds its radius apart from its orientation, so a scaling placement cannot be
  // expressed. A scale within 0.0001 of 1 counts as rounding and is divided out of the three axis
  // rows; anything further off is refused.
  if (m.summary & TVR_SUMMARY_SCALE) {
    if (std::fabs(m.scale - 1.0) > 0.0001) return TVR_INVALID;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) m.matrix[r][c] /= m.scale;
    tvrM4x3ComputeData(&m, 0, 1.0);
  }
  double orientation[9];
  // Read after the scale has been removed, so that a placement whose linear part was only rounding
  // in the scale is judged by its cleaned matrix.
  const bool oriented = (m.summary & TVR_SUMMARY_LINEAR) != 0;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) orientation[3 * r + c] = m.matrix[r][c];
  // The span is taken from the angles before the start is reduced, and the end is rebuilt from it
  // afterwards. Reducing start and end separately would turn a full circle into an empty arc.
  span = std::fmin(std::fmax(span, 0.0), kTwoPi);
  // fmod, not repeated steps of 2 pi: a huge start angle returns at once.
  start = std::fmod(start, kTwoPi);
  // fmod keeps the sign of its first argument, so a negative start is moved up one turn. For start
  // -1.5708 and end 1.5708 the span is 3.1416, start becomes 4.7124 and end 7.8540; the end may
  // exceed one turn.
  if (start < 0) start += kTwoPi;
  // Adding a full turn to a tiny negative start, such as -1e-17, rounds to exactly kTwoPi. This
  // keeps start strictly below one turn.
  if (start >= kTwoPi) start = 0;
  end = start + span;
  float center[3] = {static_cast<float>(m.matrix[3][0]), static_cast<float>(m.matrix[3][1]),
                     static_cast<float>(m.matrix[3][2])};
  if (kind == TVR_T_PRIM_ARC) {
    TvrPrimArc a{};
    a.radius = static_cast<float>(major);
    return dispatch_arc(target, &a, kind, start, end, center, oriented ? orientation : nullptr,
                        itvrPrimArcSphere);
  }
  TvrPrimEllipticArc a{};
  a.r_major = static_cast<float>(major);
  a.r_minor = static_cast<float>(minor);
  return dispatch_arc(target, &a, kind, start, end, center, oriented ? orientation : nullptr,
                      itvrPrimEllipticArcSphere);
}

// Both line kinds use the same record layout, so only obj_type tells them apart. The end points
// are checked as doubles before they are narrowed to floats.
TvrStatus line(void* target, int32_t kind, const double* p1, const double* p2) {
  if (target_of(target) == kNoTarget) return TVR_WRONG_TYPE;
  if (!p1 || !p2 || !finite3(p1) || !finite3(p2)) return TVR_INVALID;
  TvrPrimLine r{};
  r.obj_type = kind;
  to_float(p1, r.p1, 1);
  to_float(p2, r.p2, 1);
  return dispatch(target, &r);
}

TvrStatus multiline_chunk(void* target, int32_t n, const double* points) {
  // Guards the fixed array below. TvrRDCreateMultiline already cuts its input to this size, so the
  // limit is reached only if another caller passes a longer run.
  if (n > TVR_PENDING_PAIRS) {
    dbg_err_crash("itvrRDCreateMultiline", "Invalid number of points");
    return TVR_INVALID;
  }
  // Six floats a pair: two points of three coordinates. The record points into this stack array,
  // so whatever receives it must not hold on to r.pts after dispatch returns.
  float pts[TVR_PENDING_PAIRS * 6];
  to_float(points, pts, 2 * static_cast<int64_t>(n));
  TvrPrimMultiLine r{};
  r.obj_type = TVR_T_PRIM_MULTI_LINE;
  r.count = static_cast<uint32_t>(n);
  r.pts = pts;
  // The bounding sphere is derived from the float points already in the record, so it bounds what
  // will be drawn and not the caller's doubles. It has to follow the assignment of pts and count.
  double box[6];
  itvrPrimMultiLineBox(&r, box);
  sphere_of(box, r.bounding_center, &r.bounding_radius);
  return dispatch(target, &r);
}

// Writes one open run of points as a multi-polyline record with a single span. Both the points and
// the span count live on this stack frame and are valid only during dispatch.
TvrStatus finite_polyline(void* target, int32_t n, const double* points) {
  if (n > TVR_PENDING_VERTICES) {
    tvrSetStatus(TVR_FAILED_WITH_MESSAGE, "_itvrRDCreateFinitePolyline: Invalid number of points");
    return TVR_INVALID;
  }
  float pts[TVR_PENDING_VERTICES * 3];
  to_float(points, pts, n);
  uint32_t count = static_cast<uint32_t>(n);
  TvrPrimMultiPolyline r{};
  r.obj_type = TVR_T_PRIM_MULTI_POLYLINE;
  r.n_spans = 1;
  r.span = &count;
  r.pts = pts;
  double box[6];
  itvrPrimMultiPolylineBox(&r, box);
  sphere_of(box, r.bounding_center, &r.bounding_radius);
  return dispatch(target, &r);
}

// Pieces of at most 200 points sharing their joints.
TvrStatus polyline(void* target, int32_t n, const double* points) {
  // Consecutive pieces overlap by one point so that the line has no gap. With the limit of 200, a
  // run of 250 points gives points 0 to 199, then 199 to 249: n goes 250, 51, and then below zero,
  // which ends the loop. A run of exactly 200 leaves n at 1, so no stray single point is sent.
  while (n > 1) {
    int32_t piece = n < TVR_PENDING_VERTICES ? n : TVR_PENDING_VERTICES;
    TvrStatus rc = finite_polyline(target, piece, points);
    // The first failure stops the run. Pieces already dispatched are not taken back, so a group
    // can be left with the beginning of the line.
    if (rc != TVR_OK) return rc;
    points += 3 * (TVR_PENDING_VERTICES - 1);
    n -= TVR_PENDING_VERTICES - 1;
  }
  return TVR_OK;
}

// Common to the outline and surface forms: a and b are opposite corners in the placement's own x,
// y plane. Their z values may differ by at most 1e-8, and the callers use a's z for all corners.
TvrStatus rectangle_checks(void* target, const double* placement, const double* a,
                           const double* b, TvrM4x3* m) {
  if (target_of(target) == kNoTarget) return TVR_WRONG_TYPE;
  if (!a || !b || !finite3(a) || !finite3(b)) return TVR_INVALID;
  if (std::fabs(a[2] - b[2]) > 1e-8) return TVR_INVALID;
  return placement_of(placement, m);
}

TvrStatus rectangle_surface(void* target, const double* placement, const double* a,
                            const double* b, uint32_t directives) {
  TvrM4x3 m;
  TvrStatus rc = rectangle_checks(target, placement, a, b, &m);
  if (rc != TVR_OK) return rc;
  // Corners in strip order, zigzagging between the two x sides. For a = (0, 0, 0) and b = (2, 1,
  // 0) they are (0,1), (0,0), (2,1), (2,0), which gives the triangles 0-1-2 and 1-2-3 that
  // together cover the rectangle.
  double v[12] = {a[0], b[1], a[2], a[0], a[1], a[2], b[0], b[1], a[2], b[0], a[1], a[2]};
  // The corners are built in the placement's plane and only then transformed, each in place.
  for (int i = 0; i < 4; ++i) transform(&m, v + 3 * i, v + 3 * i);
  double* items[1] = {v};
  TvrPrimAttrArray desc{};
  desc.directives = directives;
  desc.flags = TVR_ATT_POSITIONS;
  desc.positions = items;
  const int32_t four = 4;
  return TvrRDCreateTriStripSetWithAtt(target, 0, -1, 1, &four, &desc);
}

// Tessellates in the polygon's own plane, transforms the resulting triangles by the placement, and
// hands them on as strips of three vertices each. The tessellator works in x and y at one z, so
// the placement must not be applied before it.
TvrStatus polygon_surface(void* target, const double* placement, int32_t n, const double* points,
                          uint32_t directives) {
  if (target_of(target) == kNoTarget) return TVR_WRONG_TYPE;
  TvrM4x3 m;
  TvrStatus rc = placement_of(placement, &m);
  if (rc != TVR_OK) return rc;
  if (n < 3 || !points || !finite_points(points, n)) return TVR_INVALID;
  double* tris = nullptr;
  int32_t count = 0;
  if ((rc = itvrPolygonTessellate(points, n, &tris, &count)) != TVR_OK) return rc;
  // The tessellator reports a degenerate polygon as TVR_OK with no triangles; here that becomes an
  // error. It allocates only when it has triangles, so there is nothing to release on this path.
  if (count == 0) return TVR_INVALID;
  for (int64_t i = 0; i < 3 * static_cast<int64_t>(count); ++i)
    transform(&m, tris + 3 * i, tris + 3 * i);
  int32_t threes_fixed[100];
  // Up to 100 triangles use the stack array of strip lengths and larger sets a heap block. The
  // comparison with threes_fixed at the end decides whether there is a block to release.
  int32_t* threes = count <= 100 ? threes_fixed
                                 : static_cast<int32_t*>(getmem(static_cast<int>(4 * count)));
  auto** items = static_cast<double**>(getmem(static_cast<int>(sizeof(double*) * count)));
  // Every triangle is nine doubles in one contiguous block, so item i starts at tris + 9 * i. The
  // items own nothing: releasing tris releases all vertices.
  for (int32_t i = 0; i < count; ++i) {
    threes[i] = 3;
    items[i] = tris + 9 * i;
  }
  TvrPrimAttrArray desc{};
  desc.directives = directives;
  desc.flags = TVR_ATT_POSITIONS;
  desc.positions = items;
  rc = TvrRDCreateTriStripSetWithAtt(target, 0, -1, count, threes, &desc);
  // TVR_NOT_SUPPORTED passes through to the caller as it is. Any other failure is reported and
  // turned into TVR_FAILED, and the release calls below still run for it.
  if (rc != TVR_OK && rc != TVR_NOT_SUPPORTED) {
    dbg_err_crash("_itvrRDCreatePolygonSurface", "TvrRDCreateTriStripSetWithAtt failed");
    rc = TVR_FAILED;
  }
  rlsmem(items);
  if (threes != threes_fixed) rlsmem(threes);
  rlsmem(tris);
  return rc;
}

// Number of set bits; validate_strips uses it to demand at most one flag out of a group.
int bits(uint32_t v) { return __builtin_popcount(v); }

// The nine rules of a tri-strip set's descriptor; 0 or 1001.
// Both forms of the attributes name the same fields: per strip in doubles
// (TvrPrimAttrArray) or over all strips in floats (TvrStripAttributes).
template <class Attributes>
TvrStatus validate_strips(const TvrStripOptions* o, const Attributes* d) {
  // Flags say which arrays the descriptor carries and directives how they are to be read.
  // Everything is judged from these two words and from null tests on the pointers; no array is
  // read here.
  const uint32_t f = d->flags, dir = d->directives;
  // A surface of a solid needs real_faces equal to 3, and its solid_id is not looked at. Anything
  // else needs solid_id -1.
  if (o->surface_of_solid ? o->real_faces != 3 : o->solid_id != -1) return TVR_FAILED;
  // Bits outside 0x7FB are refused, which includes bit 0x4. Positions and normals are two forms of
  // the vertex data, and exactly one must be given: both or neither fails.
  if ((f & ~0x7FBu) || ((f & TVR_ATT_POSITIONS) != 0) == ((f & TVR_ATT_NORMALS) != 0))
    return TVR_FAILED;
  // Texture coordinates on either side, and directive bits 0x4 and 0x8, are accepted only with the
  // interleaved form that carries normals.
  if (((f & (TVR_ATT_FRONT_UV | TVR_ATT_BACK_UV)) || (dir & 0xC)) && !(f & TVR_ATT_NORMALS))
    return TVR_FAILED;
  if (((f & TVR_ATT_POSITIONS) && !d->positions) || ((f & TVR_ATT_NORMALS) && !d->interleaved))
    return TVR_FAILED;
  // For the front, at most one of the flags 0x8, 0x20 and 0x200 may be set. Directive 0x10 stands
  // in for all of them and also excludes directive 0x4. The test on 0x450 below repeats this for
  // the back with directives 0x20 and 0x8.
  if (bits(f & 0x228) > 1 || ((dir & 0x10) && ((f & 0x228) || (dir & 0x4)))) return TVR_FAILED;
  if (((f & TVR_ATT_FRONT_UV) && !d->front_uv) || ((f & TVR_ATT_FRONT_COLORS) && !d->front_colors))
    return TVR_FAILED;
  if (bits(f & 0x450) > 1 || ((dir & 0x20) && ((f & 0x450) || (dir & 0x8)))) return TVR_FAILED;
  // With separate sides, the back arrays that are flagged must be present. When the back follows
  // the front, their pointers are not demanded, but every front flag or directive must come with
  // its back twin: flag 0x20 without 0x40 fails, and so does directive 0x10 without 0x20. A back
  // bit alone is allowed.
  if (!(dir & TVR_DIR_BACK_AS_FRONT)) {
    if (((f & TVR_ATT_BACK_UV) && !d->back_uv) || ((f & TVR_ATT_BACK_COLORS) && !d->back_colors))
      return TVR_FAILED;
  } else {
    const uint32_t flag_twins[3][2] = {{0x8, 0x10}, {0x20, 0x40}, {0x200, 0x400}};
    const uint32_t dir_twins[3][2] = {{0x1, 0x2}, {0x10, 0x20}, {0x4, 0x8}};
    for (const auto& t : flag_twins)
      if ((f & t[0]) && !(f & t[1])) return TVR_FAILED;
    for (const auto& t : dir_twins)
      if ((dir & t[0]) && !(dir & t[1])) return TVR_FAILED;
  }
  return TVR_OK;
}

// Every strip has two vertices or more, and every given position is finite.
// total: the vertices of all strips.
TvrStatus check_strip_counts(int32_t n, const int32_t* counts, int64_t* total) {
  if (n < 0) return TVR_INVALID;
  // One pass without branches (millions of strips in a large set): whether
  // a count is short, and the sum, which with every count positive grows
  // with each strip, so that it passes the limit at the end if anywhere.
  int32_t short_one = 0;
  // Cannot overflow: fewer than 2^31 counts, each below 2^31, stay under 2^62.
  int64_t sum = 0;
  for (int32_t i = 0; i < n; ++i) {
    short_one |= counts[i] < 2;
    sum += counts[i];
  }
  *total = sum;
  // Counts of 0, 1 and below zero all set short_one. The sum is bounded so that 24 bytes for each
  // vertex still fit into the largest block the memory manager gives.
  if (short_one || sum > TVR_MEM_LARGEST_BLOCK / 24) return TVR_INVALID;
  return TVR_OK;
}
TvrStatus check_strip_geometry(int32_t n, const int32_t* counts, const TvrPrimAttrArray* d) {
  int64_t vertices = 0;
  TvrStatus rc = check_strip_counts(n, counts, &vertices);
  if (rc != TVR_OK) return rc;
  // validate_strips has already run and ensured that exactly one form is flagged and its array
  // pointer is not null, so items can be indexed here without a further test.
  const bool packed = d->flags & TVR_ATT_POSITIONS;
  double* const* items = packed ? d->positions : d->interleaved;
  // Doubles from one vertex to the next: 3 when positions stand alone, 6 when they are interleaved
  // with normals.
  const int stride = packed ? 3 : 6;
  for (int32_t i = 0; i < n; ++i) {
    const double* v = items[i];
    // A strip whose own pointer is null is skipped, not refused.
    for (int32_t k = 0; v && k < counts[i]; ++k)
      if (!finite3(v + stride * k)) return TVR_INVALID;
  }
  return TVR_OK;
}
// Float sets are checked as they are recorded: their counts by the pass
// that counts them, their positions by the pass that measures them.
TvrStatus check_strip_geometry(int32_t n, const int32_t*, const TvrStripAttributes*) {
  // Chosen by overload for float attributes. It looks only at the number of strips; the strict
  // flag passed to record_strips makes the recording do the rest.
  return n < 0 ? TVR_INVALID : TVR_OK;
}

// Records the strips into a group, or draws them at once on a window.
// strict: a float set's strips of fewer than two vertices and positions
// that are not finite are refused (1009) as it is recorded.
TvrStatus record_strips(void* target, const TvrStripOptions* o, int32_t strips,
                        const int32_t* counts, const TvrStripAttributes* sa, bool strict) {
  // Recording into a group returns directly, with no record handed back through the last argument.
  // The sphere below is computed only for the free-standing record of a window.
  if (target_of(target) == kGroup)
    return itvrPrimdataRecTriStripSetChecked(static_cast<TvrPrimdataGroup*>(target), o, strips,
                                             counts, sa, strict, nullptr);
  // A window: a free-standing record, drawn and freed again.
  TvrTriStripSet* r = nullptr;
  TvrStatus rc = itvrPrimdataRecTriStripSetChecked(nullptr, o, strips, counts, sa, strict, &r);
  if (rc == TVR_OK) {
    double box[6];
    itvrPrimTriStripSetBox(r, box);
    sphere_of(box, r->bounding_center, &r->bounding_radius);
    rc = draw_at_once(static_cast<TvrWindow*>(target), tvrTypeRow(TVR_T_PRIM_TRI_STRIP_SET_WITH_ATT),
                      r);
  }
  // Reached after a failed recording as well as after a draw, so a record made for a window never
  // outlives this call.
  itvrPrimTriStripSetFreeRecord(&r);
  return rc;
}

template <class Attributes>
TvrStatus check_strips(void* target, const TvrStripOptions* o, int32_t strips,
                       const int32_t* counts, const Attributes* d) {
  // Order matters: pointers first, then the flag rules, then the geometry, which relies on the
  // arrays the rules have shown to be present. The attribute type selects the matching
  // check_strip_geometry.
  if (target_of(target) == kNoTarget) return TVR_WRONG_TYPE;
  if (!o || !counts || !d) return TVR_WRONG_TYPE;
  TvrStatus rc = validate_strips(o, d);
  return rc == TVR_OK ? check_strip_geometry(strips, counts, d) : rc;
}

// The scratch pool of TvrRDStripTriangles: one per thread, since the worker
// records while the host draws.
struct ScratchPool {
  MemPool* pool = nullptr;
  ~ScratchPool() {
    if (pool) pool_free(pool);
  }
  MemPool* get() {
    if (!pool) pool = pool_create(0x4000);
    return pool;
  }
};
thread_local ZizThreadKept<ScratchPool> t_scratch;

// Maps an edge number of the public call to the word stored in the strip set. Values other than
// -3, -2 and -1, including 0 and positive ones, fall to the same word as -2.
int32_t edge_kind(int32_t v) {
  switch (v) {
    case -3: return 0x2000000;
    case -2: return 0x1000000;
    case -1: return 0x3000000;
    default: return 0x1000000;
  }
}

}  // namespace

uint32_t itvrPrimColorByte(double value) {
  // The comparison is negated so that NaN, for which every ordering test is false, ends here and
  // does not reach the conversion to an integer.
  if (!(value > 0.0)) return 0;  // NaN too
  if (value > 1.0) value = 1.0;
  // Rounds to the nearest of 256 levels: 0.5 gives 127.5 + 0.5 = 128, and 1.0 gives 255.5,
  // truncated to 255. Clamping above keeps the result within one byte.
  return static_cast<uint32_t>(std::trunc(value * 255.0 + 0.5));
}

// ---- Geometry ----

TvrStatus TvrRDCreateLine(void* target, const double* p1, const double* p2) {
  return line(target, TVR_T_PRIM_LINE, p1, p2);
}

TvrStatus TvrRDCreateMultispaceLine(void* target, const double* p1, const double* p2) {
  return line(target, TVR_T_PRIM_MULTISPACELINE, p1, p2);
}

TvrStatus TvrRDCreateMultiline(void* target, int32_t count, const double* points) {
  if (target_of(target) == kNoTarget) return TVR_WRONG_TYPE;
  // No segments is a success that records nothing, even with a null points argument. A count is in
  // segments, so two points are read for each.
  if (count <= 0) return TVR_OK;
  if (!points || !finite_points(points, 2 * static_cast<int64_t>(count))) return TVR_INVALID;
  // All points are checked before the first chunk is sent, so bad input records nothing. A failure
  // in dispatch can still leave earlier chunks in a group.
  for (int32_t done = 0; done < count; done += TVR_PENDING_PAIRS) {
    int32_t n = count - done < TVR_PENDING_PAIRS ? count - done : TVR_PENDING_PAIRS;
    TvrStatus rc = multiline_chunk(target, n, points + 6 * static_cast<int64_t>(done));
    if (rc != TVR_OK) return rc;
  }
  return TVR_OK;
}

TvrStatus TvrRDCreatePolyline(void* target, int32_t count, const double* points) {
  if (target_of(target) == kNoTarget) return TVR_WRONG_TYPE;
  // Zero or one point makes no line; it is accepted and nothing is recorded.
  if (count < 2) return TVR_OK;
  if (!points || !finite_points(points, count)) return TVR_INVALID;
  return polyline(target, count, points);
}

TvrStatus TvrRDCreateMultiPolyline(void* target, int32_t count, const int32_t* counts,
                                   const double* points) {
  if (target_of(target) == kNoTarget) return TVR_WRONG_TYPE;
  if (count <= 0) return TVR_OK;
  if (!counts || !points) return TVR_INVALID;
  int64_t total = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (counts[i] < 0) return TVR_INVALID;
    total += counts[i];
  }
  // The total is summed in 64 bits first, so large counts cannot wrap past this limit. It must
  // come before finite_points, which reads that many points.
  if (total > INT32_MAX / 3 || !finite_points(points, total)) return TVR_INVALID;
  // Small sets stay together in one record that uses the caller's counts as its span table. With
  // the limit of 200, counts of 150 and 50 become one record with two spans, while 150 and 100 are
  // sent span by span.
  if (total <= TVR_PENDING_VERTICES) {
    float pts[TVR_PENDING_VERTICES * 3];
    to_float(points, pts, total);
    TvrPrimMultiPolyline r{};
    r.obj_type = TVR_T_PRIM_MULTI_POLYLINE;
    r.n_spans = static_cast<uint32_t>(count);
    r.span = reinterpret_cast<uint32_t*>(const_cast<int32_t*>(counts));
    r.pts = pts;
    double box[6];
    itvrPrimMultiPolylineBox(&r, box);
    sphere_of(box, r.bounding_center, &r.bounding_radius);
    return dispatch(target, &r);
  }
  // Each span goes out on its own and is cut further if it is too long. Spans of fewer than two
  // points send nothing, but points still advances past them so that the next span starts in the
  // right place.
  for (int32_t i = 0; i < count; ++i) {
    TvrStatus rc = polyline(target, counts[i], points);
    if (rc != TVR_OK) return rc;
    points += 3 * static_cast<int64_t>(counts[i]);
  }
  return TVR_OK;
}

TvrStatus TvrRDCreateMultiPoint(void* target, int32_t count, const double* points) {
  if (target_of(target) == kNoTarget) return TVR_WRONG_TYPE;
  // Unlike the line calls, an empty set of points is an error here.
  if (count <= 0 || !points || !finite_points(points, count)) return TVR_INVALID;
  for (int32_t done = 0; done < count; done += TVR_PENDING_POINTS) {
    int32_t n = count - done < TVR_PENDING_POINTS ? count - done : TVR_PENDING_POINTS;
    float pts[TVR_PENDING_POINTS * 3];
    to_float(points + 3 * static_cast<int64_t>(done), pts, n);
    TvrPrimMultiPoint r{};
    r.obj_type = TVR_T_PRIM_MULTI_POINT;
    r.count = static_cast<uint32_t>(n);
    r.pts = pts;
    double box[6];
    itvrPrimMultiPointBox(&r, box);
    sphere_of(box, r.bounding_center, &r.bounding_radius);
    TvrStatus rc = dispatch(target, &r);
    if (rc != TVR_OK) return rc;
  }
  return TVR_OK;
}

TvrStatus TvrRDCreateArc(void* target, const double* placement, double radius, double start,
                         double end) {
  return create_arc(target, placement, TVR_T_PRIM_ARC, radius, 0.0, start, end);
}

TvrStatus TvrRDCreateEllipticArc(void* target, const double* placement, double major,
                                 double minor, double start, double end) {
  return create_arc(target, placement, TVR_T_PRIM_ELLIPTIC_ARC, major, minor, start, end);
}

TvrStatus TvrRDCreateRectangle(void* target, const double* placement, const double* a,
                               const double* b) {
  // The outline is a closed polyline of five points: the four corners and the first again. The
  // points are transformed here, so the polyline call receives final coordinates.
  TvrM4x3 m;
  TvrStatus rc = rectangle_checks(target, placement, a, b, &m);
  if (rc != TVR_OK) return rc;
  double v[15] = {a[0], b[1], a[2], a[0], a[1], a[2], b[0], a[1], a[2],
                  b[0], b[1], a[2], a[0], b[1], a[2]};
  for (int i = 0; i < 5; ++i) transform(&m, v + 3 * i, v + 3 * i);
  return TvrRDCreatePolyline(target, 5, v);
}

TvrStatus TvrRDCreateRectangleSurface(void* target, const double* placement, const double* a,
                                      const double* b) {
  return rectangle_surface(target, placement, a, b, 0x10000);
}

TvrStatus TvrRDCreateRectangleBackground(void* target, const double* placement, const double* a,
                                         const double* b) {
  // Differs from the plain surface by directives 0x10 and 0x20. They are set as a pair because
  // validate_strips wants the back twin of a front directive when the back follows the front.
  return rectangle_surface(target, placement, a, b, 0x10030);
}

TvrStatus TvrRDCreatePolygon(void* target, const double* placement, int32_t count,
                             const double* points) {
  return polygon_surface(target, placement, count, points, 0x10000);
}

TvrStatus TvrRDCreatePolygonBackground(void* target, const double* placement, int32_t count,
                                       const double* points) {
  return polygon_surface(target, placement, count, points, 0x10030);
}

TvrStatus TvrRDCreateSymbolRef(void* target, int16_t displace, int16_t rotate, int16_t scale,
                               int32_t space, const double* placement, void* symbol) {
  if (target_of(target) == kNoTarget) return TVR_WRONG_TYPE;
  if (!itvrObjectIsA(symbol, TVR_T_SEGMENT)) return TVR_WRONG_TYPE;
  // The space matters only when at least one switch is on. Otherwise any value is accepted and
  // TVR_SPACE_NULL is stored in its place.
  const bool any = displace || rotate || scale;
  if (any && !placement_space(space)) return TVR_FAILED;
  TvrPrimSymbolRef r{};
  r.obj_type = TVR_T_PRIM_SYMBOLREF;
  r.symbol = symbol;
  TvrStatus rc = placement_of(placement, &r.propc.alignment);
  if (rc != TVR_OK) return rc;
  r.propc.displace_in_target = displace;
  r.propc.rotate_in_target = rotate;
  r.propc.scale_in_target = scale;
  r.propc.target_space = any ? static_cast<uint32_t>(space) : static_cast<uint32_t>(TVR_SPACE_NULL);
  return dispatch(target, &r);
}

TvrStatus TvrRDCreateTriStripSetWithAtt(void* target, int16_t solid, int32_t solid_id,
                                        int32_t strips, const int32_t* counts,
                                        TvrPrimAttrArray* descriptor) {
  if (target_of(target) == kNoTarget) return TVR_WRONG_TYPE;
  if (!counts || !descriptor) return TVR_WRONG_TYPE;
  // Fills the options in the way validate_strips expects: real_faces is 3 for a solid, and
  // solid_id is forced to -1 when the strips are not part of one, whatever the caller passed.
  TvrStripOptions o{};
  o.surface_of_solid = solid;
  o.solid_id = solid ? solid_id : -1;
  o.real_faces = 3;
  o.second_switch = 1;
  o.size_factor = 10;
  return itvrRDCreateTriStripSetWithAtt(target, &o, strips, counts, descriptor);
}

TvrStatus itvrRDCreateTriStripSetWithAtt(void* target, const TvrStripOptions* o, int32_t strips,
                                         const int32_t* counts, const TvrPrimAttrArray* d) {
  TvrStatus rc = check_strips(target, o, strips, counts, d);
  if (rc != TVR_OK) return rc;
  TvrStripAttributes sa{};
  // The caller's per-strip doubles are converted into one float set owned by this call. It is
  // freed on every path after this point, also when the conversion fails, which is why sa starts
  // zeroed.
  rc = itvrStripAttributesFromAttrArray(d, strips, counts, &sa);
  // Not strict, because check_strips has already gone through the counts and coordinates in their
  // double form.
  if (rc == TVR_OK) rc = record_strips(target, o, strips, counts, &sa, false);
  itvrStripAttributesFree(&sa);
  return rc;
}

TvrStatus itvrRDCreateTriStripSetFromAttributes(void* target, const TvrStripOptions* o,
                                                int32_t strips, const int32_t* counts,
                                                const TvrStripAttributes* sa) {
  TvrStatus rc = check_strips(target, o, strips, counts, sa);
  // Strict, because for float attributes check_strips tests only the number of strips. The
  // attributes stay the caller's and are not freed here.
  return rc == TVR_OK ? record_strips(target, o, strips, counts, sa, true) : rc;
}

TvrStatus TvrRDCreateMultiPolylineWithAtt(void* target, int32_t count, const int32_t* counts,
                                          TvrPrimAttrArray* d) {
  // Groups only: a window is refused with TVR_WRONG_TYPE like any other wrong target.
  if (target_of(target) != kGroup || !d) return TVR_WRONG_TYPE;
  // Written into the caller's descriptor, so directives set there have no effect and are gone
  // after the call.
  d->directives = 0;
  if (count < 0 || (count > 0 && !counts)) return TVR_WRONG_TYPE;
  // The flags must match one of two exact combinations: positions alone, or positions with front
  // colors.
  if ((d->flags != TVR_ATT_POSITIONS && d->flags != (TVR_ATT_POSITIONS | TVR_ATT_FRONT_COLORS)) ||
      !d->positions || ((d->flags & TVR_ATT_FRONT_COLORS) && !d->front_colors))
    return TVR_FAILED;
  int64_t total = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (counts[i] < 0) return TVR_INVALID;
    total += counts[i];
    // Tested inside the loop, before the coordinates of the strip are read. The set is not split
    // into pieces, so one that exceeds the limit is refused whole.
    if (total > TVR_PENDING_VERTICES) return TVR_FAILED;
    if (d->positions[i] && !finite_points(d->positions[i], counts[i])) return TVR_INVALID;
  }
  TvrStripAttributes sa{};
  TvrStatus rc = itvrStripAttributesFromAttrArray(d, count, counts, &sa);
  if (rc == TVR_OK)
    rc = itvrPrimdataRecMultiPolylineWithAtt(static_cast<TvrPrimdataGroup*>(target), count,
                                             counts, &sa);
  itvrStripAttributesFree(&sa);
  return rc;
}

// Convenience form that wraps the caller's arrays in a descriptor for
// TvrRDCreateTriStripSetWithAtt. Vertices are interleaved with normals, edge numbers are converted
// to edge words, and texture coordinates are passed on as they are.
TvrStatus TvrRDStripTriangles(void* target, int16_t solid, int32_t strips, const int32_t* counts,
                              const double* const* vertices, const int32_t* const* edges,
                              const double* const* front_uv, const double* const* back_uv) {
  if (target_of(target) == kNoTarget) return TVR_WRONG_TYPE;
  if (strips < 0 || (strips > 0 && (!counts || !vertices))) return TVR_WRONG_TYPE;
  for (int32_t i = 0; i < strips; ++i)
    if (counts[i] < 2) return TVR_INVALID;
  // Taken only after the argument checks, so no early return can skip the clear at the end. The
  // converted edge arrays live in the pool until then.
  MemPool* pool = t_scratch->get();
  TvrPrimAttrArray d{};
  d.directives = 0x1000C;
  d.flags = TVR_ATT_NORMALS;
  d.interleaved = const_cast<double**>(vertices);
  if (edges) {
    d.flags |= TVR_ATT_EDGE_TYPES;
    auto** converted =
        static_cast<int32_t**>(pool_getmem(pool, static_cast<int>(sizeof(int32_t*) * strips)));
    for (int32_t i = 0; i < strips; ++i) {
      int64_t n = itvrStripEdgeCount(counts[i]);
      converted[i] = static_cast<int32_t*>(pool_getmem(pool, static_cast<int>(4 * n)));
      // A strip without its own edge array gets the default word for each of its edges, the same
      // as edge_kind gives for an unlisted number.
      for (int64_t k = 0; k < n; ++k) converted[i][k] = edges[i] ? edge_kind(edges[i][k]) : 0x1000000;
    }
    d.edge_types = converted;
  }
  if (front_uv) {
    d.flags |= TVR_ATT_FRONT_UV;
    d.front_uv = const_cast<double**>(front_uv);
  }
  if (back_uv) {
    d.flags |= TVR_ATT_BACK_UV;
    d.back_uv = const_cast<double**>(back_uv);
    // With its own coordinates the back no longer follows the front, so the directive goes;
    // validate_strips then checks the back_uv pointer.
    d.directives &= ~TVR_DIR_BACK_AS_FRONT;
  } else if (front_uv) {
    // Only the flag is set and back_uv stays null. The flag is needed because validate_strips
    // wants the back twin of every front flag while the back follows the front.
    d.flags |= TVR_ATT_BACK_UV;  // the back side reads the front's
  }
  TvrStatus rc = TvrRDCreateTriStripSetWithAtt(target, solid, -1, strips, counts, &d);
  pool_clear(pool);
  return rc;
}

TvrStatus TvrRDCreateImageRef(void* target, void* image, const int32_t* sub_rect,
                              const double* origin) {
  Target t = target_of(target);
  if (t == kNoTarget) return TVR_WRONG_TYPE;
  if (!image) return TVR_INVALID;
  if (!itvrObjectIsA(image, TVR_T_IMAGE)) return TVR_WRONG_TYPE;
  if (origin && !finite3(origin)) return TVR_INVALID;
  if (t == kWindow) {
    // Straight to the device's image operation, after the pending
    // attribute changes.
    auto* w = static_cast<TvrWindow*>(target);
    itvrWindowBeginDrawState(w);
    TvrStatus rc = TVR_OK;
    // A window without a current activity draws nothing and answers TVR_OK. This branch bypasses
    // dispatch, so no image record is built; a null origin is replaced by zero and a null sub_rect
    // is handed on as null.
    if (TvrPad* pad = w->current) {
      tvri_pipe::apply_attributes(pad, 0x1673);
      const double zero[3] = {0, 0, 0};
      if (pad->ops.draw_image) rc = pad->ops.draw_image(pad, image, origin ? origin : zero, sub_rect);
    }
    itvrWindowEndDrawState(w);
    return rc;
  }
  TvrPrimImageref r{};
  r.obj_type = TVR_T_PRIM_IMAGEREF;
  r.p_image = image;
  if (sub_rect) {
    memcpy(r.sub_rectangle, sub_rect, sizeof r.sub_rectangle);
  } else {
    int32_t w = 0, h = 0;
    TvrImageGetSize(static_cast<TvrImage*>(image), &w, &h);
    // Corners are inclusive, so the whole of a 640 by 480 image is 0, 0, 639, 479. An image of
    // width 0 gives -1 as its right edge, for a width of -1 - 0 + 1 = 0, and is refused by the
    // test below, which works in 64 bits so that extreme corners cannot overflow.
    const int32_t whole[4] = {0, 0, w - 1, h - 1};
    memcpy(r.sub_rectangle, whole, sizeof whole);
  }
  // An empty or inverted rectangle shows nothing.
  if (static_cast<int64_t>(r.sub_rectangle[2]) - r.sub_rectangle[0] + 1 <= 0 ||
      static_cast<int64_t>(r.sub_rectangle[3]) - r.sub_rectangle[1] + 1 <= 0)
    return TVR_INVALID;
  // Without an origin the record keeps the zeros of its initialization.
  if (origin) to_float(origin, r.origin, 1);
  return dispatch(target, &r);
}

// ---- Polygon tessellation ----

TvrStatus itvrPolygonTessellate(const double* points, int32_t n, double** out, int32_t* out_count) {
  *out = nullptr;
  *out_count = 0;
  // A closing point that repeats the first within 1e-8 in each coordinate is dropped, since the
  // edge back to the start is implied. A triangle given as four points is thus handled as three.
  if (n >= 2 && std::fabs(points[0] - points[3 * (n - 1)]) <= 1e-8 &&
      std::fabs(points[1] - points[3 * (n - 1) + 1]) <= 1e-8 &&
      std::fabs(points[2] - points[3 * (n - 1) + 2]) <= 1e-8)
    --n;
  if (n <= 2) {
    dbg_err_warn("itvrPolygonTessellate", "invalid polygon: less than 2 non coincident vertices");
    return TVR_OK;
  }
  // The triangulator wants outer boundaries clockwise in x, y.
  double area2 = 0;
  // Shoelace sum over the edges, the modulo closing the last one: twice the signed area, negative
  // when the points run clockwise in x, y.
  for (int32_t i = 0; i < n; ++i) {
    const double* a = points + 3 * i;
    const double* b = points + 3 * ((i + 1) % n);
    area2 += a[0] * b[1] - b[0] * a[1];
  }
  const bool clockwise = area2 < 0;
  // The first point's z is used for all output. The polygon is treated as flat in that plane, and
  // z values of the other points do not reach the triangles.
  const double z = points[2];
  if (n == 3) {
    double* t = static_cast<double*>(getmem(9 * sizeof(double)));
    // A single triangle skips the triangulator and is written counterclockwise. (0,0), (0,1),
    // (1,0) has area2 -1, so the order is 0, 2, 1: (0,0), (1,0), (0,1).
    const int order[3] = {0, clockwise ? 2 : 1, clockwise ? 1 : 2};
    for (int k = 0; k < 3; ++k) {
      t[3 * k] = points[3 * order[k]];
      t[3 * k + 1] = points[3 * order[k] + 1];
      t[3 * k + 2] = z;
    }
    *out = t;
    *out_count = 1;
    return TVR_OK;
  }
  contour_set* set = nullptr;
  contour_set_create(&set);
  contour_set_set_z(set, z);
  contour_set_add_contour(set, clockwise ? 0 : 1, n, points);
  int count = 0;
  contour_triangle* tris = nullptr;
  contour_set_triangles(set, &count, &tris);
  if (count > 0) {
    // One block of nine doubles a triangle, owned by the caller, who releases it with rlsmem. It
    // is a copy, so the triangulator's own list and set can be freed below.
    auto* t = static_cast<double*>(getmem(static_cast<int>(9 * sizeof(double) * count)));
    for (int i = 0; i < count; ++i) {
      for (int k = 0; k < 3; ++k) {
        t[9 * i + 3 * k] = tris[i].p[k][0];
        t[9 * i + 3 * k + 1] = tris[i].p[k][1];
        t[9 * i + 3 * k + 2] = z;
      }
    }
    *out = t;
    *out_count = count;
  }
  XAR_FREE(&tris);
  contour_set_free(set);
  return TVR_OK;
}

// ---- Attributes ----

TvrStatus TvrRDSetColor(void* target, double red, double green, double blue) {
  if (target_of(target) == kNoTarget) return TVR_WRONG_TYPE;
  // Packs the color into one word under a top byte of 0x7f, red highest. Red 1.0, green 0.5 and
  // blue 0.0 give 0x7fff8000. Out of range components are clamped and never refused.
  TvrPrimWord r{TVR_T_PRIM_ECOLOR, 0x7f000000u | itvrPrimColorByte(red) << 16 |
                                       itvrPrimColorByte(green) << 8 | itvrPrimColorByte(blue)};
  return dispatch(target, &r);
}

TvrStatus TvrRDSetColorIndex(void* target, uint32_t color) {
  TvrStatus rc = text_target(target);
  if (rc != TVR_OK) return rc;
  TvrPrimWord r{TVR_T_PRIM_ECOLOR, color};
  return dispatch(target, &r);
}

TvrStatus TvrRDSetColorref(void* target, void* colorref) {
  TvrStatus rc = text_target(target);
  if (rc != TVR_OK) return rc;
  // Reading the color reference needs the stricter read gate in addition to the change gate in
  // text_target.
  if (!colorref || tvrGetStatus() > TVR_GATE_READ) return TVR_FAILED;
  if (!itvrObjectIsA(colorref, TVR_T_COLORREF)) return TVR_WRONG_TYPE;
  TvrPrimWord r{TVR_T_PRIM_ECOLOR, 0};
  itvrColorrefEncodeIndex(static_cast<TvrColorref*>(colorref), &r.value);
  return dispatch(target, &r);
}

TvrStatus TvrRDSetSurfprop(void* target, void* surfprop, int32_t side) {
  if (target_of(target) == kNoTarget) return TVR_WRONG_TYPE;
  if (!surfprop || tvrGetStatus() > TVR_GATE_READ) return TVR_FAILED;
  if (!itvrObjectIsA(surfprop, TVR_T_SURFPROP)) return TVR_WRONG_TYPE;
  // The side indexes the group's two sides.
  if (side != 0 && side != 1) return TVR_INVALID;
  TvrPrimSurfprop r{};
  r.obj_type = TVR_T_PRIM_SURFPROP;
  r.side = side;
  r.surfprop = surfprop;
  return dispatch(target, &r);
}

TvrStatus TvrRDSetLinestyle(void* target, void* style, int32_t space) {
  Target t = target_of(target);
  if (t == kNoTarget) return TVR_WRONG_TYPE;
  if (!style || tvrGetStatus() > TVR_GATE_READ) return TVR_FAILED;
  // The type is checked before the space, so a wrong object answers TVR_WRONG_TYPE whatever the
  // space is.
  if (!itvrObjectIsA(style, TVR_T_LINESTYLE)) return TVR_WRONG_TYPE;
  TvrStatus rc = space_rule(t, space);
  if (rc != TVR_OK) return rc;
  TvrPrimLinestyle r{};
  r.obj_type = TVR_T_PRIM_LINESTYLE;
  r.style = style;
  r.space = space;
  return dispatch(target, &r);
}

TvrStatus TvrRDSetLineWidth(void* target, double width, int32_t space) {
  Target t = target_of(target);
  if (t == kNoTarget) return TVR_WRONG_TYPE;
  TvrStatus rc = space_rule(t, space);
  if (rc != TVR_OK) return rc;
  TvrPrimSize r{TVR_T_PRIM_LINEWIDTH, static_cast<float>(width), space};
  return dispatch(target, &r);
}

TvrStatus TvrRDSetPointSize(void* target, double diameter, int32_t space) {
  Target t = target_of(target);
  if (t == kNoTarget) return TVR_WRONG_TYPE;
  // Negated so that NaN is refused along with negative sizes; zero is allowed.
  if (!(diameter >= 0)) return TVR_INVALID;
  TvrStatus rc = space_rule(t, space);
  if (rc != TVR_OK) return rc;
  TvrPrimSize r{TVR_T_PRIM_POINT_SIZE, static_cast<float>(diameter), space};
  return dispatch(target, &r);
}

TvrStatus TvrRDSetMSSpec(void* target, int16_t displace, int16_t rotate, int16_t scale,
                         int32_t space, const double* placement) {
  if (target_of(target) == kNoTarget) return TVR_WRONG_TYPE;
  const bool any = displace || rotate || scale;
  if (any && !placement_space(space)) return TVR_FAILED;
  // The switches and space follow the same rule as in a symbol reference, but are recorded as an
  // attribute of their own and not tied to a symbol.
  TvrPrimMsspec r{};
  r.obj_type = TVR_T_PRIM_MSSPEC;
  TvrStatus rc = placement_of(placement, &r.msspec.alignment);
  if (rc != TVR_OK) return rc;
  r.msspec.displace_in_target = displace;
  r.msspec.rotate_in_target = rotate;
  r.msspec.scale_in_target = scale;
  r.msspec.target_space = any ? static_cast<uint32_t>(space) : static_cast<uint32_t>(TVR_SPACE_NULL);
  return dispatch(target, &r);
}

TvrStatus TvrRDSetClassMask(void* target, uint32_t mask) {
  if (target_of(target) == kNoTarget) return TVR_WRONG_TYPE;
  TvrPrimWord r{TVR_T_PRIM_CLASS_MASK, mask};
  return dispatch(target, &r);
}

TvrStatus TvrRDSetPrimId(void* target, uint32_t id) {
  if (target_of(target) == kNoTarget) return TVR_WRONG_TYPE;
  TvrPrimWord r{TVR_T_PRIM_ID, id};
  return dispatch(target, &r);
}

TvrStatus TvrRDSetTextFont(void* target, void* font) {
  TvrStatus rc = text_target(target);
  if (rc != TVR_OK) return rc;
  // A null font is accepted and passed on in the record; only an object of another type is
  // refused.
  if (font && !itvrObjectIsA(font, TVR_T_FONT)) return TVR_WRONG_TYPE;
  TvrPrimObjectRef r{TVR_T_PRIM_TEXT_FONT, font};
  return dispatch(target, &r);
}

namespace {
// Shared body of the text attributes that hold one number. The value is passed on unchecked, so
// range rules belong to the individual setter.
TvrStatus text_double(void* target, int32_t kind, double value) {
  TvrStatus rc = text_target(target);
  if (rc != TVR_OK) return rc;
  TvrPrimDouble r{kind, value};
  return dispatch(target, &r);
}
TvrStatus text_switch(void* target, int32_t kind, int16_t value) {
  TvrStatus rc = text_target(target);
  if (rc != TVR_OK) return rc;
  TvrPrimSwitch r{kind, value};
  return dispatch(target, &r);
}
}  // namespace

TvrStatus TvrRDSetTextHeight(void* target, double height) {
  return text_double(target, TVR_T_PRIM_TEXT_HEIGHT, height);
}
TvrStatus TvrRDSetTextRotAngle(void* target, double angle) {
  return text_double(target, TVR_T_PRIM_TEXT_ROTANGLE, angle);
}
TvrStatus TvrRDSetTextSlantAngle(void* target, double angle) {
  return text_double(target, TVR_T_PRIM_TEXT_SLANTANGLE, angle);
}
TvrStatus TvrRDSetTextWidthFactor(void* target, double factor) {
  return text_double(target, TVR_T_PRIM_TEXT_WIDTHFACTOR, factor);
}
TvrStatus TvrRDSetTextMirrored(void* target, int16_t on) {
  return text_switch(target, TVR_T_PRIM_TEXT_MIRRORED, on);
}
TvrStatus TvrRDSetTextUnderlined(void* target, int16_t on) {
  return text_switch(target, TVR_T_PRIM_TEXT_UNDERLINED, on);
}

TvrStatus TvrRDSetTextThickness(void* target, double thickness, int32_t space) {
  TvrStatus rc = text_target(target);
  if (rc != TVR_OK) return rc;
  // Refuses NaN as well as negative values. The target is already known to be valid, so target_of
  // below can only give a group or a window.
  if (!(thickness >= 0)) return TVR_INVALID;
  if ((rc = space_rule(target_of(target), space)) != TVR_OK) return rc;
  TvrPrimThickness r{TVR_T_PRIM_TEXT_THICKNESS, space, thickness};
  return dispatch(target, &r);
}

TvrStatus TvrRDSetTextColor(void* target, uint32_t color) {
  TvrStatus rc = text_target(target);
  if (rc != TVR_OK) return rc;
  TvrPrimWord r{TVR_T_PRIM_TEXT_COLOR, color};
  return dispatch(target, &r);
}

TvrStatus TvrRDCreateText(void* target, const wchar16* text, const double* position) {
  // A null text counts as length 0 here, so the size becomes 2 and the call below refuses it.
  // Otherwise the size is two bytes a character plus the terminator: three characters give 8.
  int64_t len = text ? static_cast<int64_t>(std::char_traits<wchar16>::length(text)) : 0;
  if (2 * len + 2 > INT32_MAX) return TVR_INVALID;
  return itvrRDCreateText(target, text, static_cast<int32_t>(2 * len + 2), position);
}

TvrStatus itvrRDCreateText(void* target, const wchar16* text, int32_t buffer_bytes,
                           const double* position) {
  TvrStatus rc = text_target(target);
  if (rc != TVR_OK) return rc;
  if (!text || !position || !finite3(position)) return TVR_INVALID;
  const int64_t len = static_cast<int64_t>(std::char_traits<wchar16>::length(text));
  // The stated buffer may be larger than the string needs but not smaller than the string with its
  // terminator. The length is found by scanning, so the text must be terminated.
  if (buffer_bytes < 2 * len + 2) return TVR_INVALID;
  TvrPrimText r{};
  r.obj_type = TVR_T_PRIM_TEXT;
  r.text_buf_size = buffer_bytes;
  r.text_string = const_cast<wchar16*>(text);
  memcpy(r.start_point, position, sizeof r.start_point);
  return dispatch(target, &r);
}

TvrStatus TvrRDSetDrawMode(void* target, int32_t mode) {
  // The draw mode is a state of the driver window and has no record kind, so a group, and null
  // too, answers TVR_NOT_SUPPORTED.
  if (target_of(target) != kWindow) return TVR_NOT_SUPPORTED;
  auto* w = static_cast<TvrWindow*>(target);
  itvrWindowBeginDrawState(w);
  // Mode 2 draws exclusive-or; every other mode normally.
  if (tvri_window* d = w->driver_window; d && d->graph_fns.set_draw_mode)
    d->graph_fns.set_draw_mode(d, mode == 2 ? 0 : 1);
  itvrWindowEndDrawState(w);
  return TVR_OK;
}

// ---- Getters ----
// A group answers its current values (those not yet written included); a
// window the attributes of its current space frame, in its draw state.

namespace {
// Where a getter reads its value: after current_of succeeds, exactly one of the two pointers is
// set. The getters test group and otherwise use frame without a further check.
struct Current {
  const TvrPrimdataGroup* group = nullptr;
  const TvrFrameAttributes* frame = nullptr;
};
TvrStatus current_of(void* target, bool text, Current* out) {
  // Only the text getters pass text as true and so depend on the session status; point size, line
  // width and linestyle can be read whatever it is.
  if (text && tvrGetStatus() > TVR_GATE_READ) return TVR_FAILED;
  Target t = target_of(target);
  if (t == kNoTarget) return TVR_WRONG_TYPE;
  if (t == kGroup) {
    out->group = static_cast<TvrPrimdataGroup*>(target);
    return TVR_OK;
  }
  auto* w = static_cast<TvrWindow*>(target);
  itvrWindowBeginDrawState(w);
  if (!w->current_frame) return TVR_FAILED;
  out->frame = &w->current_frame->attributes;
  return TVR_OK;
}
}  // namespace

TvrStatus TvrRDGetPointSize(void* target, double* size, int32_t* space) {
  // Outputs are checked before the target is looked at, and they are written only after current_of
  // succeeds, so a failing call leaves them untouched.
  if (!size || !space) return TVR_NULL_OUTPUT;
  Current c;
  TvrStatus rc = current_of(target, false, &c);
  if (rc != TVR_OK) return rc;
  *size = c.group ? c.group->current.point_size : c.frame->point_size;
  *space = c.group ? c.group->current.point_size_space : c.frame->point_size_space;
  return TVR_OK;
}

TvrStatus TvrRDGetLineWidth(void* target, double* width, int32_t* space) {
  if (!width || !space) return TVR_NULL_OUTPUT;
  Current c;
  TvrStatus rc = current_of(target, false, &c);
  if (rc != TVR_OK) return rc;
  *width = c.group ? c.group->current.line_width : c.frame->line_width;
  *space = c.group ? c.group->current.line_width_space : c.frame->line_width_space;
  return TVR_OK;
}

TvrStatus TvrRDGetLinestyle(void* target, void** style, int32_t* space) {
  if (!style || !space) return TVR_NULL_OUTPUT;
  Current c;
  TvrStatus rc = current_of(target, false, &c);
  if (rc != TVR_OK) return rc;
  *style = c.group ? c.group->current.linestyle : c.frame->line_style;
  *space = c.group ? c.group->current.linestyle_space : c.frame->line_style_space;
  return TVR_OK;
}

// Builds one getter with a single output. The field is named twice because a group and a frame
// call the same attribute differently, such as rot_angle and text_rotation; the frame's value is
// cast to the output type so that both branches agree.
#define TVR_RD_TEXT_GETTER(fn, type, field, frame_field)          \
  TvrStatus fn(void* target, type* out) {                         \
    if (!out) return TVR_NULL_OUTPUT;                             \
    Current c;                                                    \
    TvrStatus rc = current_of(target, true, &c);                  \
    if (rc != TVR_OK) return rc;                                  \
    *out = c.group ? c.group->current.field                       \
                   : static_cast<type>(c.frame->frame_field);     \
    return TVR_OK;                                                \
  }
TVR_RD_TEXT_GETTER(TvrRDGetTextFont, void*, font, font)
TVR_RD_TEXT_GETTER(TvrRDGetTextHeight, double, text_height, text_height)
TVR_RD_TEXT_GETTER(TvrRDGetTextRotAngle, double, rot_angle, text_rotation)
TVR_RD_TEXT_GETTER(TvrRDGetTextSlantAngle, double, slant_angle, text_slant)
TVR_RD_TEXT_GETTER(TvrRDGetTextWidthFactor, double, width_factor, text_width_factor)
TVR_RD_TEXT_GETTER(TvrRDGetTextMirrored, int16_t, mirrored, text_mirrored)
TVR_RD_TEXT_GETTER(TvrRDGetTextUnderlined, int16_t, underlined, text_underlined)
TVR_RD_TEXT_GETTER(TvrRDGetTextColor, uint32_t, text_color, text_color)
#undef TVR_RD_TEXT_GETTER

TvrStatus TvrRDGetTextThickness(void* target, double* thickness, int32_t* space) {
  if (!thickness || !space) return TVR_NULL_OUTPUT;
  Current c;
  // Written out by hand because it has two outputs, but gated by the session status like the
  // generated text getters.
  TvrStatus rc = current_of(target, true, &c);
  if (rc != TVR_OK) return rc;
  *thickness = c.group ? c.group->current.thickness : c.frame->text_thickness;
  *space = c.group ? c.group->current.thickness_space : c.frame->text_thickness_space;
  return TVR_OK;
}
