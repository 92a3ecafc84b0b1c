// View-volume classification of bounding boxes.
#include "tvr/tvrtoolkit/frames/tvr_viewvol.h"

#include <cmath>

#include "basictk/life/zom_life.h"
#include "tvr/tvrtoolkit/draw/tvr_clip.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"

// Decides whether a bounding box can be skipped, judged by a view volume, user clip planes and two
// size limits, with the results gathered in one cull state. The first two functions copy that
// state out of a space frame and back. The classification fills one working object with box and
// volume, then runs the volume test, the clip planes, the sphere size and the projected size in
// that order and stops at the first rejection. The volume test goes from cheap to costly: ranges
// per axis, corner codes, box edges against faces, and last the volume's corners taken into the
// box's coordinates.
void itvrCullStateFromFrame(const TvrSpaceFrame* f, TvrCullState* out) {
  out->draw_mask = static_cast<uint32_t>(f->class_mask);
  out->test_flags = f->culling;
  out->saved_zone_codes = f->clip_state;
  out->zone_codes = f->clip_state_in_use;
  out->sphere_size = f->lod_threshold;
  out->projected_size = f->threshold2;
}

// Mirror of the copy above. A field added to one of the two has to be added to the other, or its
// value is lost on the way back to the frame.
void itvrCullStateToFrame(const TvrCullState* s, TvrSpaceFrame* f) {
  f->class_mask = static_cast<int32_t>(s->draw_mask);
  f->culling = s->test_flags;
  f->clip_state = s->saved_zone_codes;
  f->clip_state_in_use = s->zone_codes;
  f->lod_threshold = s->sphere_size;
  f->threshold2 = s->projected_size;
}

namespace {

// The largest double below 1e9 and its negative: the starting extremes.
constexpr double kFar = 999999999.9999999;

// Corner pairs that differ in one axis bit: four edges along x, four along y, four along z. The
// volume's corners use the same numbering, so the table serves both directions of the test.
constexpr int kEdges[12][2] = {{0, 4}, {1, 5}, {2, 6}, {3, 7}, {0, 2}, {4, 6},
                               {1, 3}, {5, 7}, {0, 1}, {2, 3}, {4, 5}, {6, 7}};
// The three corners that share an edge with corner k, each one axis bit away: 5 (binary 101) has
// 1, 4 and 7.
constexpr int kNeighbours[8][3] = {{1, 2, 4}, {0, 3, 5}, {0, 3, 6}, {1, 2, 7},
                                   {0, 5, 6}, {1, 4, 7}, {2, 4, 7}, {3, 5, 6}};

// Axis bit of corner k: x bit 2, y bit 1, z bit 0.
inline double sign(int k, int axis) { return (k >> (2 - axis)) & 1 ? 1.0 : -1.0; }
inline uint32_t field(uint32_t codes, int axis) { return (codes >> (4 * axis)) & 7u; }
// v has to fit in three bits, or it would spill into the next axis.
inline uint32_t put(uint32_t codes, int axis, uint32_t v) {
  return (codes & ~(7u << (4 * axis))) | (v << (4 * axis));
}

// A plane of the edge tests: an axis and its side (1 max, 4 min).
struct Face {
  int axis;
  // The value doubles as the code bit of that side, so side << (4 * axis) selects it in a corner
  // code.
  uint32_t side;
};
// The order only decides how early a crossing is found, not the answer.
constexpr Face kPerspectiveFaces[6] = {{2, 1}, {2, 4}, {0, 1}, {0, 4}, {1, 1}, {1, 4}};
constexpr Face kOrthoFaces[6] = {{0, 1}, {0, 4}, {1, 1}, {1, 4}, {2, 1}, {2, 4}};

// Bounds of a box or volume: lo[axis], hi[axis].
struct Bounds {
  double lo[3], hi[3];
};

// Inside function of a face at a point.
double inside(const Face& f, const Bounds& b, bool persp, const double* p) {
  // Positive inside, zero on the plane, negative beyond it.
  if (!persp || f.axis == 2)
    return f.side == 1 ? b.hi[f.axis] - p[f.axis] : p[f.axis] - b.lo[f.axis];
  // Perspective side bounds are given on the near plane z = n and grow with depth. Both sides are
  // multiplied out to avoid dividing by z. With n = -1 and a max of 1, the point x = 3, z = -4
  // gives -3 + 4 = 1, which is inside, as the limit there is x = 4.
  double n = b.hi[2];
  double bound = f.side == 1 ? b.hi[f.axis] : b.lo[f.axis];
  return f.side == 1 ? n * p[f.axis] - bound * p[2] : bound * p[2] - n * p[f.axis];
}

// The crossing point of an edge with a face lies strictly inside the other
// two axes (an axis on which both ends are within counts as inside).
bool crossing_inside(const Face& f, const Bounds& b, bool persp, const double* pa,
                     const double* pb, uint32_t ca, uint32_t cb) {
  double fa = inside(f, b, persp, pa), fb = inside(f, b, persp, pb);
  // Both ends strictly on one side: the edge does not reach the plane.
  // (Behind a perspective eye the corner codes can disagree for such an
  // edge; a clamped crossing point would then lie off the plane.)
  if ((fa < 0 && fb < 0) || (fa > 0 && fb > 0)) return false;
  // The fraction of the way from pa to pb where the inside function is zero: fa = 3 and fb = -1
  // give 3 / 4. A nearly zero denominator means the edge lies almost in the plane, and pa itself
  // is then used.
  double num = fa, den = fa - fb;
  if (den < 0) num = -num, den = -den;
  double t;
  if (den < 1e-8 || num < 0)
    t = 0.0;
  else if (num > den)
    t = 1.0;
  else
    t = num / den;
  double x[3];
  for (int k = 0; k < 3; ++k) x[k] = pa[k] + t * (pb[k] - pa[k]);
  for (int a = 0; a < 3; ++a) {
    if (a == f.axis) continue;
    if (field(ca, a) == 2 && field(cb, a) == 2) continue;
    double v = x[a];
    if (persp && a != 2) {
      double n = b.hi[2];
      if (f.axis == 2)
        v = f.side == 4 ? v * n / b.lo[2] : v;  // the far plane in near-plane units
      else
        v = x[2] != 0.0 ? v * n / x[2] : v;
    }
    // Strict on both sides, so an edge that only touches the rim of a face does not count. Written
    // negated so that a NaN also fails.
    if (!(v > b.lo[a] && v < b.hi[a])) return false;
  }
  return true;
}

// Some edge of a corner set crosses a face (the shared edge rule).
bool edge_crosses(const double pts[8][3], const uint32_t* codes, const Bounds& b, bool persp,
                  const Face* faces) {
  for (const auto& e : kEdges) {
    uint32_t ca = codes[e[0]], cb = codes[e[1]];
    // 0x555 holds the beyond bits of all three axes. Two ends beyond the same side cannot have the
    // volume between them, and equal codes mean no face separates the ends.
    if (ca == cb || (ca & cb & 0x555u)) continue;
    for (int i = 0; i < 6; ++i) {
      const Face& f = faces[i];
      uint32_t bit = f.side << (4 * f.axis);
      if ((ca & bit) == (cb & bit)) continue;
      bool others_within = true;
      for (int a = 0; a < 3; ++a)
        if (a != f.axis && !(field(ca, a) == 2 && field(cb, a) == 2)) others_within = false;
      // With both ends within on the other two axes the crossing must be within too, so it need
      // not be computed.
      if (others_within) return true;
      if (crossing_inside(f, b, persp, pts[e[0]], pts[e[1]], ca, cb)) return true;
    }
  }
  return false;
}

// A point above max in x, within in y and below min in z gives 0x421. A point exactly on a bound
// counts as within.
uint32_t code_against(const Bounds& b, const double* p) {
  uint32_t c = 0;
  for (int a = 0; a < 3; ++a) {
    uint32_t v = p[a] > b.hi[a] ? 1u : (p[a] < b.lo[a] ? 4u : 2u);
    c |= v << (4 * a);
  }
  return c;
}

// Working data of one classification: c and h are the box's centre and half sizes in its own
// coordinates, cp is the centre after the matrix. A row of corner is valid only once its have flag
// is set.
struct Classifier {
  const TvrM4x3* m;
  double c[3], h[3], cp[3];
  double corner[3][8];
  bool have[3] = {false, false, false};
  bool persp;
  Bounds vol;

  void axis(int a) {
    if (have[a]) return;
    for (int k = 0; k < 8; ++k) {
      double v = cp[a];
      for (int r = 0; r < 3; ++r) v += sign(k, r) * h[r] * m->matrix[r][a];
      corner[a][k] = v;
    }
    have[a] = true;
  }
  // Half the width of the transformed box along one axis, found without computing corners. The
  // absolute values add up the worst case of all sign choices.
  double extent(int a) const {
    return h[0] * std::fabs(m->matrix[0][a]) + h[1] * std::fabs(m->matrix[1][a]) +
           h[2] * std::fabs(m->matrix[2][a]);
  }
  void point(int k, double* out) {
    for (int a = 0; a < 3; ++a) {
      axis(a);
      out[a] = corner[a][k];
    }
  }
};

// Corner code of one axis (only the sides the field allows).
uint32_t corner_code(Classifier& q, int a, int k, uint32_t f) {
  // Reads the corner table directly: the caller must have run axis(a) first, and in perspective
  // axis(2) as well.
  const Bounds& b = q.vol;
  bool max_side = f & 1u, min_side = f & 4u;
  if (!q.persp || a == 2) {
    double v = q.corner[a][k];
    if (max_side && v > b.hi[a]) return 1;
    if (min_side && v < b.lo[a]) return 4;
    return 2;
  }
  double z = q.corner[2][k], x = q.corner[a][k], n = b.hi[2];
  if (max_side && b.hi[a] * z > n * x) return 1;
  if (min_side && n * x > b.lo[a] * z) return 4;
  return 2;
}

// The reverse test: the volume's corners in the box's coordinates.
bool reverse_visible(Classifier& q, TvrSpaceFrame* frame) {
  // The inverse stays in the frame for later boxes, so inverse_valid must be cleared whenever the
  // modelling matrix changes.
  if (!frame->inverse_valid) {
    tvrM4x3Inverse(&frame->modelling, &frame->inverse);
    frame->inverse_valid = 1;
  }
  const TvrM4x3& n = frame->inverse;
  const Bounds& v = q.vol;
  double pts[8][3];
  for (int k = 0; k < 8; ++k) {
    double p[3];
    if (q.persp) {
      bool near_plane = k & 1;
      // The side bounds hold on the near plane, so far corners are scaled by the depth ratio: near
      // -1 and far -10 give a factor of 10.
      double s = near_plane ? 1.0 : v.lo[2] / v.hi[2];
      p[0] = ((k & 4) ? v.hi[0] : v.lo[0]) * s;
      p[1] = ((k & 2) ? v.hi[1] : v.lo[1]) * s;
      p[2] = near_plane ? v.hi[2] : v.lo[2];
    } else {
      for (int a = 0; a < 3; ++a) p[a] = sign(k, a) > 0 ? v.hi[a] : v.lo[a];
    }
    for (int a = 0; a < 3; ++a)
      pts[k][a] = p[0] * n.matrix[0][a] + p[1] * n.matrix[1][a] + p[2] * n.matrix[2][a] +
                  n.matrix[3][a];
  }
  Bounds box;
  for (int a = 0; a < 3; ++a) box.lo[a] = q.c[a] - q.h[a], box.hi[a] = q.c[a] + q.h[a];
  uint32_t codes[8], all = 0;
  for (int k = 0; k < 8; ++k) all |= codes[k] = code_against(box, pts[k]);
  int within = 0;
  for (int a = 0; a < 3; ++a) {
    uint32_t u = field(all, a);
    // Corners on both sides with none between still span the box on this axis. If no within bit is
    // left, all corners lie beyond one side and the two cannot meet.
    if ((u & 5u) == 5u) u |= 2u;
    if (!(u & 2u)) return false;
    if (u == 2u) ++within;
  }
  // Within on two axes and overlapping on the third is already an intersection.
  if (within >= 2) return true;
  for (uint32_t c : codes)
    if (c == 0x222u) return true;
  return edge_crosses(pts, codes, box, false, q.persp ? kPerspectiveFaces : kOrthoFaces);
}

// Test 1; false: rejected.
bool view_test(Classifier& q, TvrSpaceFrame* frame, TvrCullState* st) {
  uint32_t zone = st->zone_codes;
  uint32_t incoming[3];
  int within = 0;
  for (int a = 0; a < 3; ++a) {
    incoming[a] = field(zone, a);
    if (incoming[a] == 2u)
      ++within;
    else
      zone = put(zone, a, 0);
  }
  // Once two axes are wholly within, overlap on the third settles visibility, so the union of the
  // corner codes is enough and codes per corner are no longer kept.
  bool union_mode = within >= 2;
  uint32_t codes[8];
  for (uint32_t& c : codes) c = 0;
  for (int a = 0; a < 3; ++a)
    if (incoming[a] == 2u)
      for (uint32_t& c : codes) c |= 2u << (4 * a);
  const Bounds& b = q.vol;

  if (q.persp) {
    // Depth goes first because the x and y limits depend on each corner's z.
    static const int kOrder[3] = {2, 0, 1};
    for (int a : kOrder) {
      uint32_t f = incoming[a];
      if (f == 2u) continue;
      bool max_side = f & 1u, min_side = f & 4u;
      uint32_t u = 0;
      if (a == 2 && union_mode) {
        double e = q.extent(2), lo = q.cp[2] - e, hi = q.cp[2] + e;
        if ((max_side && b.hi[2] < lo) || (min_side && hi < b.lo[2])) return false;
        u = 2;
        if (max_side && b.hi[2] < hi) u |= 1;
        if (min_side && lo < b.lo[2]) u |= 4;
      } else {
        q.axis(2);
        q.axis(a);
        for (int k = 0; k < 8; ++k) {
          uint32_t cc = corner_code(q, a, k, f);
          u |= cc;
          if (!union_mode) {
            codes[k] |= cc << (4 * a);
            continue;
          }
          // Only one side is under test here, so once a corner beyond it and a corner within have
          // been seen, further corners cannot change the union.
          if (f == 3u && (u & 3u) == 3u) break;
          if (f == 6u && (u & 6u) == 6u) break;
          if ((u & 5u) == 5u) break;
        }
      }
      if ((u & 5u) == 5u) u |= 2u;
      if (!(u & 2u)) return false;
      zone = put(zone, a, u);
      if (u == 2u && ++within >= 2) union_mode = true;
    }
  } else {
    for (int a = 0; a < 3; ++a) {
      uint32_t f = incoming[a];
      if (f == 2u) continue;
      bool max_side = f & 1u, min_side = f & 4u;
      // Without perspective the range along an axis is exact, so rejection needs no corners.
      // Centre 4 and half width 2 against a max of 5 give the range 2 to 6 and code 3: within and
      // beyond max.
      double e = q.extent(a), lo = q.cp[a] - e, hi = q.cp[a] + e;
      if ((max_side && lo > b.hi[a]) || (min_side && hi < b.lo[a])) return false;
      uint32_t u = 2;
      if (max_side && hi > b.hi[a]) u |= 1;
      if (min_side && lo < b.lo[a]) u |= 4;
      zone = put(zone, a, u);
      if (u == 2u) ++within;
    }
    // Overlap on each axis alone does not prove that a tilted box meets the volume, so the corner
    // codes are needed after all.
    if (!union_mode && within < 2) {
      for (int a = 0; a < 3; ++a) {
        uint32_t f = incoming[a];
        if (f == 2u) continue;
        if (field(zone, a) == 2u) {
          for (uint32_t& c : codes) c |= 2u << (4 * a);
          continue;
        }
        q.axis(a);
        for (int k = 0; k < 8; ++k) codes[k] |= corner_code(q, a, k, f) << (4 * a);
      }
    } else {
      union_mode = true;
    }
  }
  st->zone_codes = zone;
  if (!union_mode) {
    bool visible = false;
    for (uint32_t c : codes)
      if (c == 0x222u) visible = true;
    if (!visible) {
      double pts[8][3];
      for (int k = 0; k < 8; ++k) q.point(k, pts[k]);
      visible = edge_crosses(pts, codes, b, q.persp, q.persp ? kPerspectiveFaces : kOrthoFaces);
    }
    if (!visible) {
      // The box may enclose the volume, with no corner inside and no edge through a face; only the
      // reverse test tells that from a miss. A matrix with the projection flag is not inverted and
      // its box is kept.
      if (!(frame->modelling.summary & TVR_SUMMARY_PROJECT) && !reverse_visible(q, frame))
        return false;
    }
  }
  // No beyond bit left means wholly inside: 0x222 turns the test off for the children, 0x232 keeps
  // it on.
  if ((st->zone_codes & 0x555u) == 0) st->test_flags &= static_cast<uint8_t>(~TVR_CULL_VIEW);
  return true;
}

}  // namespace

TvrStatus itvrOutlineClassifyView(TvrPad* pad, const TvrBBox* outline, TvrSpaceFrame* frame,
                                  TvrCullState* st) {
  ZOM_CHECK_THREAD(ZOM_THREAD_HOST);
  const TvrSpaceRecord* r = frame->record;
  if (!r) return TVR_OK;
  // A copy of the incoming flags: tests switched off in the state during this call are switched
  // off for the children, while the later steps here still see what was asked.
  uint8_t flags = st->test_flags;
  if ((flags & TVR_CULL_CLIP) && r->user_plane_count <= 0) {
    st->test_flags &= static_cast<uint8_t>(~TVR_CULL_CLIP);
    flags &= static_cast<uint8_t>(~TVR_CULL_CLIP);
  }
  Classifier q;
  q.m = &frame->modelling;
  q.persp = r->perspective != 0;
  for (int a = 0; a < 3; ++a) {
    q.vol.lo[a] = r->box[2 * a];
    q.vol.hi[a] = r->box[2 * a + 1];
  }
  const float* b = outline->xyz_min_max;
  for (int a = 0; a < 3; ++a) {
    // Widened to double before the sum, so that large floats neither overflow nor lose digits.
    q.c[a] = (static_cast<double>(b[a]) + b[3 + a]) / 2.0;
    q.h[a] = (static_cast<double>(b[3 + a]) - b[a]) / 2.0;
  }
  for (int a = 0; a < 3; ++a)
    q.cp[a] = q.c[0] * q.m->matrix[0][a] + q.c[1] * q.m->matrix[1][a] +
              q.c[2] * q.m->matrix[2][a] + q.m->matrix[3][a];
  // Rejection is reported through bit 0 of the draw mask; the status stays TVR_OK.
  auto reject = [st]() {
    st->draw_mask &= ~1u;
    return TVR_OK;
  };
  if ((flags & TVR_CULL_VIEW) && !view_test(q, frame, st)) return reject();

  if (flags & TVR_CULL_CLIP) {
    int32_t result = 0;
    uint32_t mask = 0;
    int32_t n = r->user_plane_count > TVR_SPACE_USER_PLANES ? TVR_SPACE_USER_PLANES
                                                            : r->user_plane_count;
    itvrClipClassifyOutline(n, r->planes + 6, st->zone_codes >> 12, q.m, outline, &result, &mask);
    // The old plane bits go before the result is looked at; only planes reported in the mask come
    // back. Plane 2 alone sets bit 16, and with no bit set the clip test is off below this box.
    st->zone_codes &= ~0xFFF000u;
    if (result == TVR_CLIP_OUTSIDE) return reject();
    st->zone_codes |= (mask << 12) & 0xFFF000u;
    if ((st->zone_codes & 0x555000u) == 0) st->test_flags &= static_cast<uint8_t>(~TVR_CULL_CLIP);
  }

  const TvrWindow* w = pad ? pad->window : nullptr;
  double min_sphere = w ? w->reject_size_threshold : 0.0;
  double min_projected = w ? w->reject_pixel_threshold : 0.0;
  double near_z = q.vol.hi[2];

  if (flags & TVR_CULL_SPHERE) {
    double s = outline->bounding_radius * q.m->scale;
    double size = 4.0 * s * s;
    if (q.persp) {
      // The depth of the sphere's nearest point, held at the near plane when it lies in front of
      // it. With near -1, centre depth -5 and s = 1 it is -4, so the squared diameter 4 shrinks to
      // 4 / 16 = 0.25. The last factor enlarges spheres away from the view axis.
      double n = q.cp[2] + s, d2;
      if (n >= near_z) {
        d2 = near_z * near_z;
      } else {
        d2 = n * n;
        size = size * near_z * near_z / d2;
      }
      size = size * (q.cp[0] * q.cp[0] + q.cp[1] * q.cp[1] + d2) / d2;
    }
    st->sphere_size = size;
    if (size < min_sphere) return reject();
  }

  if (flags & TVR_CULL_PROJECTED) {
    double width, height;
    if (!q.persp) {
      width = 2.0 * q.extent(0);
      height = 2.0 * q.extent(1);
    } else {
      q.axis(0), q.axis(1), q.axis(2);
      double xmin = kFar, xmax = -kFar, ymin = kFar, ymax = -kFar;
      bool marked[8];
      int n_marked = 0;
      for (int k = 0; k < 8; ++k) {
        double z = q.corner[2][k];
        // Corners in front of the near plane must not be divided by z, which may be zero or have
        // the wrong sign there.
        marked[k] = z > near_z;
        if (marked[k]) {
          ++n_marked;
          continue;
        }
        double x = q.corner[0][k] / z, y = q.corner[1][k] / z;
        xmin = std::fmin(xmin, x), xmax = std::fmax(xmax, x);
        ymin = std::fmin(ymin, y), ymax = std::fmax(ymax, y);
      }
      // near_z is negative, so the multiplication swaps the extremes: the largest x / z gives the
      // left end x0.
      double x0 = xmax * near_z, x1 = xmin * near_z, y0 = ymax * near_z, y1 = ymin * near_z;
      for (int k = 0; k < 8; ++k) {
        if (!marked[k]) continue;
        for (int nb : kNeighbours[k]) {
          if (marked[nb]) continue;
          double zk = q.corner[2][k], zn = q.corner[2][nb];
          if (zk - zn < 1e-8) continue;
          // Where the edge to an unmarked neighbour cuts the near plane; depths 0 and -4 with near
          // -1 give t = 0.25. The point lies on that plane, so it needs no division.
          double t = (zk - near_z) / (zk - zn);
          double x = q.corner[0][k] + t * (q.corner[0][nb] - q.corner[0][k]);
          double y = q.corner[1][k] + t * (q.corner[1][nb] - q.corner[1][k]);
          x0 = std::fmin(x0, x), x1 = std::fmax(x1, x);
          y0 = std::fmin(y0, y), y1 = std::fmax(y1, y);
        }
      }
      if ((flags & TVR_CULL_VIEW) && n_marked > 0 &&
          (x0 > q.vol.hi[0] || x1 < q.vol.lo[0] || y0 > q.vol.hi[1] || y1 < q.vol.lo[1]))
        return reject();
      width = x1 - x0;
      height = y1 - y0;
    }
    double larger = std::fmax(width, height), smaller = std::fmin(width, height);
    // The smaller of width plus height and 1.414 times the larger side: 10 by 8 gives 14.14, 10 by
    // 2 gives 12. The two formulas meet at the switch, so the size does not jump.
    double size = smaller >= 0.414 * larger ? 1.414 * larger : width + height;
    st->projected_size = size;
    if (size < min_projected) return reject();
  }
  return TVR_OK;
}
