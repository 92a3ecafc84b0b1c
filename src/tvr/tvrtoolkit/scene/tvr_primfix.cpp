// Outlines and fix-ups of primitive records: the local boxes of the kinds,
// arc boxes and spheres, the outline handlers that grow a block's outline,
// and the relocation handlers that repoint inner pointers after a move and
// take private copies of owned arrays after a copy.
#include <atomic>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/parts/zom_parts.h"
#include "basictk/report/dbg_err.h"
#include "tvr/tvrtoolkit/scene/tvr_prim_int.h"
#include "tvr/tvrtoolkit/scene/tvr_segment.h"
#include "tvr/tvrtoolkit/core/tvr_session.h"

namespace {

// Text extent callback, null until itvrPrimSetTextExtentHook stores one; itvrPrimTextOutline then
// adds nothing for text. It is atomic so that storing and loading from different threads is no
// data race.
std::atomic<TvrTextExtentFn> g_text_extent{nullptr};

// Ends of an empty box: lows at plus this value, highs at minus it. Such a box is inside out, so
// the first point grown into it sets both ends, provided its coordinates are smaller than this in
// size.
constexpr double kEmptyMin = 999999999.9999999;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kPi = 3.141592653589793;

// A box is six doubles, lows in 0 to 2 and highs in 3 to 5. The two tests are independent, not an
// else-if, because the first point put into an empty box must replace both ends.
void grow(double* box, const float* p) {
  for (int i = 0; i < 3; ++i) {
    if (p[i] < box[i]) box[i] = p[i];
    if (p[i] > box[i + 3]) box[i + 3] = p[i];
  }
}
void start_at(double* box, const float* p) {
  for (int i = 0; i < 3; ++i) box[i] = box[i + 3] = p[i];
}
// Runs of this many points or more are taken in parts at once: the arrays
// are far larger than the caches.
constexpr int64_t kBoxPartsMin = 1 << 18;
constexpr int kBoxParts = 8;

// The stride counts floats, not bytes: 3 for bare points, 6 for interleaved vertices. The box must
// already hold start values, since it is only widened; with n of 0 it is left as it is.
void grow_points(double* box, const float* pts, int64_t n, int stride) {
#if defined(__SSE2__)
  // The three coordinates of a point at once, in the order of the points,
  // as grow does it: a smaller (larger) coordinate replaces the one held, a
  // NaN none. The last point is left to grow: a four-float load there
  // would read past the array.
  // A long run is taken in parts at once, each from nothing, and the parts'
  // ends joined in their order by the same rule (the one held wins a tie),
  // which gives the ends of the one run to the bit.
  if (n > 1) {
    __m128 lo = _mm_set1_ps(INFINITY), hi = _mm_set1_ps(-INFINITY);
    auto run = [pts, stride](int64_t from, int64_t to, __m128* lo_out, __m128* hi_out) {
      __m128 l = _mm_set1_ps(INFINITY), h = _mm_set1_ps(-INFINITY);
      for (int64_t i = from; i < to; ++i) {
        const __m128 p = _mm_loadu_ps(pts + i * stride);
        // Operand order matters: these instructions give back the second operand when either is a
        // NaN or both are equal. With the held value second, a NaN coordinate is dropped; swapped,
        // it would replace the end held so far.
        l = _mm_min_ps(p, l);
        h = _mm_max_ps(p, h);
      }
      *lo_out = l;
      *hi_out = h;
    };
    if (n - 1 < kBoxPartsMin) {
      run(0, n - 1, &lo, &hi);
    } else {
      __m128 los[kBoxParts], his[kBoxParts];
      zom_run_parts(kBoxParts, [&](int k) {
        // Neighbouring parts share a bound, so no point is missed or taken twice, and the last
        // part ends exactly at n - 1. For n - 1 = 262147, part 0 takes 0 to 32768 and part 1 takes
        // 32768 to 65536, the upper bound excluded. The product is 64-bit because n is.
        run((n - 1) * k / kBoxParts, (n - 1) * (k + 1) / kBoxParts, &los[k], &his[k]);
      });
      for (int k = 0; k < kBoxParts; ++k) {
        lo = _mm_min_ps(los[k], lo);
        hi = _mm_max_ps(his[k], hi);
      }
    }
    alignas(16) float l[4], h[4];
    _mm_store_ps(l, lo);
    _mm_store_ps(h, hi);
    // Only three lanes count. The fourth holds whatever float followed each point, such as the
    // next point's x at stride 3.
    for (int c = 0; c < 3; ++c) {
      if (l[c] < box[c]) box[c] = l[c];
      if (h[c] > box[c + 3]) box[c + 3] = h[c];
    }
    // Leaves exactly the last point for the scalar loop below.
    pts += (n - 1) * stride;
    n = 1;
  }
#endif
  for (int64_t i = 0; i < n; ++i) grow(box, pts + i * stride);
}

// p x L + t of a 4x3 matrix record, in doubles.
void transform(const TvrM4x3* m, const double* p, double* out) {
  // Points are row vectors: rows 0 to 2 of the matrix are the images of the axes and row 3 is the
  // translation.
  for (int c = 0; c < 3; ++c)
    out[c] = p[0] * m->matrix[0][c] + p[1] * m->matrix[1][c] + p[2] * m->matrix[2][c] +
             m->matrix[3][c];
}
// A null orientation keeps the identity rotation, so the matrix only moves by the centre.
// tvrM4x3ComputeData comes last because it must see the finished entries.
void orientation_matrix(const double* orientation, const float* center, TvrM4x3* m) {
  tvrM4x3Identity(m);
  if (orientation)
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) m->matrix[r][c] = orientation[3 * r + c];
  for (int c = 0; c < 3; ++c) m->matrix[3][c] = center[c];
  tvrM4x3ComputeData(m, 0, 1.0);
}

// Adds a double box to the outline (radius 0: its corners).
void add_box(TvrOutlineContext* acc, const double* box, double radius, int mark) {
  // Under an unbounded placement no matrix gives the extent, so the outline is only marked and the
  // box is not added.
  if (acc->placementUnbounded) {
    itvrBoxMarkChanged(acc->box);
    return;
  }
  const TvrM4x3* t = acc->hasPlacement ? &acc->placement : nullptr;
  if (radius != 0) {
    TvrBBox b;
    itvrBoxInvalidate(&b);
    // A box that cannot be set from the doubles is left out of the union, but the width mark below
    // is still made.
    if (itvrBoxSetFromDoubles(&b, box, radius) == 0) itvrBoxUnionTransformed(acc->box, t, &b);
  } else {
    itvrBoxAddTransformedDBox(acc->box, t, box);
  }
  // Line-like kinds and text pass mark = 1, so that a width met earlier in the walk marks the
  // outline; points and tri-strips pass 0.
  if (mark && acc->hasWidth) itvrBoxMarkChanged(acc->box);
}

// Refreshes a record's bounding sphere from its box, then adds the box.
void add_with_sphere(TvrOutlineContext* acc, const double* box, float* center, float* radius,
                     int mark) {
  // The sphere goes into the record itself before add_box looks at the placement, so it is
  // refreshed even when the box is not added. Outline handlers that come through here therefore
  // write to the record they visit.
  itvrDBoxCenterRadius(box, center, radius);
  add_box(acc, box, *radius, mark);
}

// True when a size or space given in space s cannot be bounded for this outline; the attribute
// handlers turn that into TVR_FAILED. A space equal to acc->space still counts as bounded.
bool space_unbounded(const TvrOutlineContext* acc, int32_t s) {
  return acc->noGpu ? s < kTvrSpaceDocument : s < acc->space;
}

template <typename Arc>
int arc_outline(Arc* r, float radius, TvrOutlineContext* acc) {
  if (acc->placementUnbounded) {
    itvrBoxMarkChanged(acc->box);
    return 0;
  }
  double box[6];
  // Stays 0 if _itvrPrimArcPost rejects the angles, since that path does not write the radius.
  double bounding = 0;
  _itvrPrimArcPost(r->plane_orientation, r->center, radius, r->angle1, r->angle2, box, &bounding);
  add_box(acc, box, bounding, 1);
  return 0;
}

template <typename Arc>
int arc_relocate(Arc* r, int16_t mode) {
  // The old pointer serves only as a flag that an orientation exists; the nine doubles follow the
  // record, so the address is rebuilt from the record's new place.
  if (r->plane_orientation) r->plane_orientation = reinterpret_cast<double*>(r + 1);
  // Mode 1 is a copy: the cache pointer still names the original's points, and each record must
  // own its block or both would free the same one. A cache with n = 4 holds 5 points of 12 bytes,
  // so 60 bytes are copied. In other modes the block stays with the moved record.
  if (mode == 1 && r->cache.points) {
    int64_t bytes = (static_cast<int64_t>(r->cache.n) + 1) * 12;
    auto* copy = static_cast<float*>(getmem(static_cast<int>(bytes)));
    memcpy(copy, r->cache.points, static_cast<size_t>(bytes));
    r->cache.points = copy;
  }
  return 0;
}

// From half a turn upwards the sphere is that of the whole circle. Below that it is centred on the
// middle of the chord, with half the chord as radius, which also covers the bulge of the arc.
// Radius 2 from 0 to pi/2 gives h = pi/4, a centre offset of (1, 1, 0) and a radius of about
// 1.414.
template <typename Arc>
void arc_sphere(const Arc* r, float radius, float* center, float* out_radius) {
  const double a1 = r->angle1, a2 = r->angle2, delta = a2 - a1;
  if (delta >= kPi) {
    memcpy(center, r->center, 12);
    *out_radius = radius;
    return;
  }
  const double mid = (a1 + a2) / 2, h = delta / 2, d = radius * std::cos(h);
  const double p[3] = {d * std::cos(mid), d * std::sin(mid), 0.0};
  *out_radius = static_cast<float>(radius * std::sin(h));
  if (!r->plane_orientation) {
    for (int i = 0; i < 3; ++i) center[i] = static_cast<float>(r->center[i] + p[i]);
    return;
  }
  TvrM4x3 m;
  orientation_matrix(r->plane_orientation, r->center, &m);
  double q[3];
  transform(&m, p, q);
  for (int i = 0; i < 3; ++i) center[i] = static_cast<float>(q[i]);
}

}  // namespace

// ---- Local boxes ----

void itvrPrimEmptyDBox(double* box) {
  for (int i = 0; i < 3; ++i) {
    box[i] = kEmptyMin;
    box[i + 3] = -kEmptyMin;
  }
}

void itvrPrimLineBox(const TvrPrimLine* r, double* box) {
  start_at(box, r->p1);
  grow(box, r->p2);
}

void itvrPrimMultiLineBox(const TvrPrimMultiLine* r, double* box) {
  // Without this test start_at would read a first point that does not exist.
  if (r->count == 0) return itvrPrimEmptyDBox(box);
  start_at(box, r->pts);
  // Each segment has two points. The cast comes before the doubling so that a large 32-bit count
  // cannot wrap.
  grow_points(box, r->pts, 2 * static_cast<int64_t>(r->count), 3);
}

void itvrPrimMultiPolylineBox(const TvrPrimMultiPolyline* r, double* box) {
  // Starts from the empty box, not from a first point, because the spans may add up to no points;
  // the box then stays empty.
  itvrPrimEmptyDBox(box);
  int64_t n = 0;
  for (uint32_t i = 0; i < r->n_spans; ++i) n += r->span[i];
  grow_points(box, r->pts, n, 3);
}

void itvrPrimMultiPolylineWithAttBox(TvrPrimMultiPolylineWithAtt* r, double* box) {
  itvrPrimEmptyDBox(box);
  if (r->num_offsets < 1) return;
  int64_t n = 0;
  for (int32_t i = 0; i < r->n_polylines; ++i) n += r->counts[i];
  // Entry 0 of the offset table is the point array, counted in bytes from the start of the record,
  // so it holds wherever the record lies.
  const auto* pts =
      reinterpret_cast<const float*>(reinterpret_cast<char*>(r) + tvrMplAttOffsets(r)[0]);
  grow_points(box, pts, n, 3);
}

void itvrPrimMultiPointBox(const TvrPrimMultiPoint* r, double* box) {
  if (r->count == 0) return itvrPrimEmptyDBox(box);
  start_at(box, r->pts);
  grow_points(box, r->pts, r->count, 3);
}

void itvrPrimTriStripSetBox(TvrTriStripSet* r, double* box) {
  itvrPrimEmptyDBox(box);
  if (r->n_strips < 1 || r->num_offsets < 1) return;
  // Goes through tvrTriStripArray because the vertices may lie in the record's heap block, where
  // table entry 0 is no usable offset.
  const auto* pts = reinterpret_cast<const float*>(tvrTriStripArray(r, 0));
  // The counts are cumulative, so the last one is the number of vertices in all strips: strips of
  // 4 and 5 vertices are stored as 4, 9. Without the positions bit the array is interleaved, six
  // floats a vertex with the position first.
  grow_points(box, pts, r->p_accum_set_size[r->n_strips - 1],
              (r->oa_bit_mask & TVR_ATT_POSITIONS) ? 3 : 6);
}

// ---- Arcs ----

void _itvrPrimArcPost(const double* orientation, const float* center, double r, double a1,
                      double a2, double* out_box, double* bounding_radius) {
  const double S[2] = {r * std::cos(a1), r * std::sin(a1)};
  const double E[2] = {r * std::cos(a2), r * std::sin(a2)};
  double b[6] = {std::fmin(S[0], E[0]), std::fmin(S[1], E[1]), 0.0,
                 std::fmax(S[0], E[0]), std::fmax(S[1], E[1]), 0.0};
  // Quadrants count from angle 0 upwards: a negative angle lies in none.
  const double q1 = std::floor(a1 / kHalfPi), q2 = std::floor(a2 / kHalfPi);
  // The first angle must lie in the first turn and the second within two turns. The test is
  // written as a negated range so that a NaN angle fails it too. On this path the box comes back
  // empty and the radius is not written, so the caller has to preset it.
  if (!(q1 >= 0 && q1 <= 3 && q2 >= 0 && q2 <= 7)) {
    itvrPrimEmptyDBox(out_box);
    dbg_err_crash("_itvrPrimArcPost", "Invalid quadrant");
    return;
  }
  const int k_first = static_cast<int>(q1) + 1;
  // Four crossings already make a full turn, so more are not visited. Angles 0.5 and 2.0 lie in
  // quadrants 0 and 1, which leaves k = 1 alone: the arc passes the top and b[4] becomes r.
  const int k_last = static_cast<int>(std::fmin(q1 + 4, q2));
  for (int k = k_first; k <= k_last; ++k) {
    switch (k % 4) {
      case 1: b[4] = r; break;
      case 2: b[0] = -r; break;
      case 3: b[1] = -r; break;
      default: b[3] = r; break;
    }
  }
  // The box is flat, z being 0 in the arc's plane, so four corners are enough.
  const double corners[4][3] = {
      {b[0], b[1], b[2]}, {b[3], b[1], b[2]}, {b[3], b[4], b[5]}, {b[0], b[4], b[5]}};
  TvrM4x3 m;
  orientation_matrix(orientation, center, &m);
  itvrPrimEmptyDBox(out_box);
  for (const auto& c : corners) {
    double q[3];
    transform(&m, c, q);
    for (int i = 0; i < 3; ++i) {
      out_box[i] = std::fmin(out_box[i], q[i]);
      out_box[i + 3] = std::fmax(out_box[i + 3], q[i]);
    }
  }
  // The middle of the plane box, relative to the arc's centre. The radius sought is the distance
  // from here to the farthest point of the arc; when both centres coincide that is simply r.
  const double mx = (b[0] + b[3]) / 2, my = (b[1] + b[4]) / 2;
  const double mlen = std::sqrt(mx * mx + my * my);
  if (std::fabs(mx) < 1e-8 && std::fabs(my) < 1e-8) {
    *bounding_radius = r;
  } else if (a2 - a1 > 6.220353454107791) {
    *bounding_radius = mlen + r;
  } else {
    double phi;
    // The point of the circle farthest from the box middle lies on the opposite side of the arc's
    // centre, at distance mlen + r; phi is its angle. For mx = my = 1 it is pi/4 + pi. The first
    // test keeps a zero or very small mx out of the division.
    if (std::fabs(my) * 0.001 <= std::fabs(mx))
      phi = std::atan(my / mx) + (mx >= 0 ? kPi : (my >= 0 ? 2 * kPi : 0.0));
    else
      phi = my < 0 ? kHalfPi : 3 * kHalfPi;
    const float f = static_cast<float>(phi);
    if (f > a1 && f < a2) {
      *bounding_radius = mlen + r;
    } else {
      // When the arc does not reach that farthest point, the distance is greatest at one of its
      // two ends.
      const double ds = std::hypot(S[0] - mx, S[1] - my), de = std::hypot(E[0] - mx, E[1] - my);
      *bounding_radius = std::fmax(ds, de);
    }
  }
}

void itvrPrimArcSphere(const TvrPrimArc* r, float* center, float* radius) {
  arc_sphere(r, r->radius, center, radius);
}
void itvrPrimEllipticArcSphere(const TvrPrimEllipticArc* r, float* center, float* radius) {
  arc_sphere(r, r->r_major, center, radius);
}

// ---- Outline handlers ----

int itvrPrimLineOutline(void* record, TvrOutlineContext* acc) {
  double box[6];
  itvrPrimLineBox(static_cast<TvrPrimLine*>(record), box);
  // A line record keeps no sphere, so radius 0 sends the bare corners.
  add_box(acc, box, 0, 1);
  return 0;
}

int itvrPrimMultiLineOutline(void* record, TvrOutlineContext* acc) {
  auto* r = static_cast<TvrPrimMultiLine*>(record);
  double box[6];
  itvrPrimMultiLineBox(r, box);
  add_with_sphere(acc, box, r->bounding_center, &r->bounding_radius, 1);
  return 0;
}

int itvrPrimMultiPolylineOutline(void* record, TvrOutlineContext* acc) {
  auto* r = static_cast<TvrPrimMultiPolyline*>(record);
  double box[6];
  itvrPrimMultiPolylineBox(r, box);
  add_with_sphere(acc, box, r->bounding_center, &r->bounding_radius, 1);
  return 0;
}

int itvrPrimMultiPolylineWithAttOutline(void* record, TvrOutlineContext* acc) {
  auto* r = static_cast<TvrPrimMultiPolylineWithAtt*>(record);
  double box[6];
  itvrPrimMultiPolylineWithAttBox(r, box);
  add_with_sphere(acc, box, r->bounding_center, &r->bounding_radius, 1);
  return 0;
}

int itvrPrimMultiPointOutline(void* record, TvrOutlineContext* acc) {
  auto* r = static_cast<TvrPrimMultiPoint*>(record);
  double box[6];
  itvrPrimMultiPointBox(r, box);
  add_with_sphere(acc, box, r->bounding_center, &r->bounding_radius, 0);
  // A point size in force marks the outline, as a width does for lines.
  if (acc->hasPointSize) itvrBoxMarkChanged(acc->box);
  return 0;
}

int itvrPrimTriStripSetOutline(void* record, TvrOutlineContext* acc) {
  auto* r = static_cast<TvrTriStripSet*>(record);
  double box[6];
  itvrPrimTriStripSetBox(r, box);
  add_with_sphere(acc, box, r->bounding_center, &r->bounding_radius, 0);
  return 0;
}

int itvrPrimImagerefOutline(void* record, TvrOutlineContext* acc) {
  auto* r = static_cast<TvrPrimImageref*>(record);
  // The message is left in the status while the return value stays 0, so the handler's result does
  // not show the failure.
  if (!r->tristrip) {
    tvrSetStatus(TVR_FAILED_WITH_MESSAGE, "Image Primitive does not contain a Tristrip");
    return 0;
  }
  return itvrPrimTriStripSetOutline(r->tristrip, acc);
}

int itvrPrimArcOutline(void* record, TvrOutlineContext* acc) {
  auto* r = static_cast<TvrPrimArc*>(record);
  return arc_outline(r, r->radius, acc);
}
int itvrPrimEllipticArcOutline(void* record, TvrOutlineContext* acc) {
  auto* r = static_cast<TvrPrimEllipticArc*>(record);
  return arc_outline(r, r->r_major, acc);
}

// Attribute handlers add no box; they change the walk's state for the records after them. On
// TVR_FAILED the earlier hasWidth is kept. A value below 1e-9 in size counts as no width.
int itvrPrimLineWidthOutline(void* record, TvrOutlineContext* acc) {
  auto* r = static_cast<TvrPrimSize*>(record);
  if (space_unbounded(acc, r->space)) return TVR_FAILED;
  acc->hasWidth = std::fabs(r->value) >= 1e-9;
  return 0;
}

int itvrPrimPointSizeOutline(void* record, TvrOutlineContext* acc) {
  auto* r = static_cast<TvrPrimSize*>(record);
  if (space_unbounded(acc, r->space)) return TVR_FAILED;
  acc->hasPointSize = std::fabs(r->value) >= 1e-9;
  return 0;
}

int itvrPrimLinestyleOutline(void* record, TvrOutlineContext* acc) {
  return space_unbounded(acc, static_cast<TvrPrimLinestyle*>(record)->space) ? TVR_FAILED : 0;
}

int itvrPrimTextThicknessOutline(void* record, TvrOutlineContext* acc) {
  auto* r = static_cast<TvrPrimThickness*>(record);
  // Thickness and space are stored before the space test, so they are set even when the handler
  // returns TVR_FAILED.
  acc->thickness = r->thickness;
  acc->thicknessSpace = r->space;
  if (space_unbounded(acc, r->space)) return TVR_FAILED;
  acc->hasWidth = std::fabs(static_cast<float>(r->thickness)) >= 1e-9;
  return 0;
}

void itvrPrimSetTextExtentHook(TvrTextExtentFn fn) { g_text_extent.store(fn); }

// The text's box in the font and attributes the walk has met so far.
int itvrPrimTextOutline(void* record, TvrOutlineContext* acc) {
  auto* r = static_cast<TvrPrimText*>(record);
  double box[6];
  // Loaded once, so the null test and the call use the same function even if another is stored in
  // between.
  const TvrTextExtentFn extent = g_text_extent.load();
  if (!r->text_string || !extent || !extent(acc, r->text_string, r->start_point, box)) return 0;
  add_with_sphere(acc, box, r->bounding_center, &r->bounding_radius, 1);
  return 0;
}

int itvrPrimTextAttributeOutline(void* record, TvrOutlineContext* acc) {
  // The kind is the first word of each record, so it can be read before the record's type is
  // known. Kinds not listed change nothing.
  switch (*static_cast<int32_t*>(record)) {
    case TVR_T_PRIM_TEXT_FONT: acc->font = static_cast<TvrPrimObjectRef*>(record)->object; break;
    case TVR_T_PRIM_TEXT_HEIGHT: acc->height = static_cast<TvrPrimDouble*>(record)->value; break;
    case TVR_T_PRIM_TEXT_ROTANGLE: acc->rotAngle = static_cast<TvrPrimDouble*>(record)->value; break;
    case TVR_T_PRIM_TEXT_SLANTANGLE:
      acc->slantAngle = static_cast<TvrPrimDouble*>(record)->value;
      break;
    case TVR_T_PRIM_TEXT_WIDTHFACTOR:
      acc->widthFactor = static_cast<TvrPrimDouble*>(record)->value;
      break;
    case TVR_T_PRIM_TEXT_MIRRORED:
      acc->mirrored = static_cast<uint16_t>(static_cast<TvrPrimSwitch*>(record)->value);
      break;
    case TVR_T_PRIM_TEXT_UNDERLINED:
      acc->underlined = static_cast<uint16_t>(static_cast<TvrPrimSwitch*>(record)->value);
      break;
    default: break;
  }
  return 0;
}

// Each spec replaces the placement in force and is not combined with the one before. A target
// space above the current one makes the placement unbounded; one at or below it cannot be handled
// here and fails.
int itvrPrimMsspecOutline(void* record, TvrOutlineContext* acc) {
  const TvrPlacementDesc& ms = static_cast<TvrPrimMsspec*>(record)->msspec;
  const int32_t s = static_cast<int32_t>(ms.target_space);
  if (acc->noGpu) return TVR_FAILED;
  if (s != TVR_SPACE_NULL) {
    if (s <= acc->space) return TVR_FAILED;
    acc->placementUnbounded = 1;
    // The matrix itself is not set here. That is harmless as long as users test placementUnbounded
    // before they read the placement, as add_box, arc_outline and the symbol handler do.
    acc->hasPlacement = 1;
  } else if (ms.alignment.summary != 0) {
    acc->hasPlacement = 1;
    acc->placementUnbounded = 0;
    acc->placement = ms.alignment;
  } else {
    acc->hasPlacement = 0;
    acc->placementUnbounded = 0;
  }
  return 0;
}

// A symbol is added as a sphere built from its segment's stored outline; its contents are not
// walked. A reference into a higher space only marks the outline, because its extent here is not
// known.
int itvrPrimSymbolRefOutline(void* record, TvrOutlineContext* acc) {
  auto* r = static_cast<TvrPrimSymbolRef*>(record);
  const int32_t s = static_cast<int32_t>(r->propc.target_space);
  if (s != TVR_SPACE_NULL) {
    if (acc->noGpu || s <= acc->space || acc->placementUnbounded) return TVR_FAILED;
    itvrBoxMarkChanged(acc->box);
    return 0;
  }
  if (acc->placementUnbounded) {
    itvrBoxMarkChanged(acc->box);
    return 0;
  }
  auto* symbol = static_cast<TvrSegment*>(r->symbol);
  // A symbol with no valid outline adds nothing and is no failure.
  if (!symbol || !(symbol->outline.outline_aspects & TVR_BOX_VALID)) return 0;
  const float* b = symbol->outline.xyz_min_max;
  const double middle[3] = {(b[0] + b[3]) / 2.0, (b[1] + b[4]) / 2.0, (b[2] + b[5]) / 2.0};
  double c[3];
  transform(&r->propc.alignment, middle, c);
  // The reference's own alignment is applied first, the walk's placement after it in the call
  // below. The radius takes only the alignment's scale: 5 at scale 2 becomes 10.
  const float centre[3] = {static_cast<float>(c[0]), static_cast<float>(c[1]),
                           static_cast<float>(c[2])};
  itvrBoxAddTransformedSphere(acc->box, acc->hasPlacement ? &acc->placement : nullptr, centre,
                              symbol->outline.bounding_radius * r->propc.alignment.scale);
  // The mark is inherited: a symbol whose own outline is marked passes that on to the one that
  // refers to it.
  if (acc->hasPointSize || acc->hasWidth || itvrBoxIsChanged(&symbol->outline))
    itvrBoxMarkChanged(acc->box);
  return 0;
}

// ---- Relocation handlers ----

int itvrPrimMultiLineRelocate(void* record, int16_t) {
  auto* r = static_cast<TvrPrimMultiLine*>(record);
  // The record is already at its new address, so the points are found right behind the fixed
  // fields. Nothing here is on the heap, so the mode does not matter.
  r->pts = reinterpret_cast<float*>(r + 1);
  return 0;
}

int itvrPrimMultiPolylineRelocate(void* record, int16_t) {
  auto* r = static_cast<TvrPrimMultiPolyline*>(record);
  r->span = reinterpret_cast<uint32_t*>(r + 1);
  // The counts are padded to a multiple of 8 bytes: 3 spans take 12 bytes and the points start 16
  // behind them. The span pointer must be repointed first, as this line builds on it.
  r->pts = reinterpret_cast<float*>(reinterpret_cast<char*>(r->span) + (4 * r->n_spans + 7) / 8 * 8);
  return 0;
}

int itvrPrimMultiPolylineWithAttRelocate(void* record, int16_t) {
  auto* r = static_cast<TvrPrimMultiPolylineWithAtt*>(record);
  // The counts follow the offset table directly. The offsets are relative to the record and need
  // no change.
  r->counts = tvrMplAttOffsets(r) + r->num_offsets;
  return 0;
}

int itvrPrimMultiPointRelocate(void* record, int16_t) {
  auto* r = static_cast<TvrPrimMultiPoint*>(record);
  r->pts = reinterpret_cast<float*>(r + 1);
  return 0;
}

int itvrPrimTextRelocate(void* record, int16_t) {
  auto* r = static_cast<TvrPrimText*>(record);
  r->text_string = reinterpret_cast<wchar16*>(r + 1);
  return 0;
}

int itvrPrimArcRelocate(void* record, int16_t mode) {
  return arc_relocate(static_cast<TvrPrimArc*>(record), mode);
}
int itvrPrimEllipticArcRelocate(void* record, int16_t mode) {
  return arc_relocate(static_cast<TvrPrimEllipticArc*>(record), mode);
}

int itvrPrimTriStripSetRelocate(void* record, int16_t mode) {
  auto* r = static_cast<TvrTriStripSet*>(record);
  // The extra 1 steps over the spare word: with 2 offsets the counts begin at word 3. This is done
  // before the strip test, so the pointer is repointed even for a set with no strips.
  r->p_accum_set_size = tvrTriStripOffsets(r) + r->num_offsets + 1;
  if (r->n_strips < 1) {
    tvrSetStatus(TVR_FAILED_WITH_MESSAGE, "TriStripSetWithAtt with no strip");
    return 0;
  }
  // A plain move keeps the heap pointers, since ownership goes along with the record. After a copy
  // both records name the same blocks, so each one kept must be duplicated.
  if (mode == 1) {
    // The value -1 says that the set has texture coordinates and must survive the copy; other
    // values go back to 0 along with the dropped cache.
    if (r->calc_uv_revision != -1) r->calc_uv_revision = 0;
    r->uv_cache = nullptr;  // the original's; the copy computes its own
    if (r->strip_measures) {
      auto* copy = static_cast<double*>(getmem(8 * r->n_strips));
      memcpy(copy, r->strip_measures, 8 * static_cast<size_t>(r->n_strips));
      r->strip_measures = copy;
    }
    if (r->vertex_block) {
      // Unfilled memory will do, because the copy on the next line writes every byte.
      auto* copy = static_cast<float*>(getmem_unfilled(r->vertex_block_bytes));
      memcpy(copy, r->vertex_block, static_cast<size_t>(r->vertex_block_bytes));
      r->vertex_block = copy;
    }
  }
  return 0;
}

int itvrPrimImagerefRelocate(void* record, int16_t mode) {
  auto* r = static_cast<TvrPrimImageref*>(record);
  if (!r->p_image) {
    tvrSetStatus(TVR_FAILED_WITH_MESSAGE, "Imageref with no image");
    return 0;
  }
  // The record holds no pointer into itself, so a plain move needs no repair.
  if (mode != 1) return 0;
  // The original keeps its tri-strip and surface property; the copy makes
  // its own.
  r->tristrip = nullptr;
  // Both pointers are cleared before anything is made, so that no failure below can leave the copy
  // holding the original's objects.
  r->surfprop = nullptr;
  if (itvrPrimImagerefMakeTristrip(r) != TVR_OK) {
    tvrSetStatus(TVR_FAILED_WITH_MESSAGE, "Could not create Tristrip for Imageref");
  } else if (itvrPrimImagerefMakeTexture(r) != TVR_OK) {
    tvrSetStatus(TVR_FAILED_WITH_MESSAGE, "Could not create Surfprop for Imageref");
    // Without a surface property the new tri-strip is released as well, so the two are kept or
    // given up together.
    itvrPrimTriStripSetFreeRecord(&r->tristrip);
  }
  return 0;
}
