// Plane classification and clipping of point sets, boxes, spheres,
// segments and polygons; polygon intersection predicates.
#include "tvr/tvrtoolkit/draw/tvr_clip.h"

#include <cmath>
#include <cstring>

namespace {

// Tests and cuts geometry against the planes a mask selects, and answers intersection questions on
// top of that. The classifiers and cutters go plane by plane on one signed distance, where zero
// counts as inside; they stop at the first plane that has everything outside, and the cutters hand
// each later plane only what remains. The box and polygon predicates build planes of their own,
// run the polygon clipper and read back its result, and the polygon pair also uses the plane
// indices left on cut vertices.
constexpr double kSnap = 0.001;  // distance differences up to this snap onto the inside end

// Two mask bits per plane leave room for 16 planes. Testing i first keeps the shift within the
// 32-bit word.
inline bool selected(uint32_t mask, int32_t i) { return i < 16 && ((mask >> (2 * i)) & 1u); }

// Scaled by the length of the plane's normal, so comparing it with a radius or kSnap needs a unit
// normal to mean true distance.
inline double distance(const TvrClipPlane& p, const double* x) {
  return p.plane[0] * x[0] + p.plane[1] * x[1] + p.plane[2] * x[2] + p.plane[3];
}

// Row vector times matrix, with the translation in row 3. With a matrix, out must not be p, since
// each component reads all of p.
inline void place(const TvrM4x3* m, const double* p, double* out) {
  if (!m) {
    out[0] = p[0], out[1] = p[1], out[2] = p[2];
    return;
  }
  for (int k = 0; k < 3; ++k)
    out[k] = p[0] * m->matrix[0][k] + p[1] * m->matrix[1][k] + p[2] * m->matrix[2][k] +
             m->matrix[3][k];
}

inline double scale_of(const TvrM4x3* m) { return m ? m->scale : 1.0; }

void sub(const double* a, const double* b, double* out) {
  for (int k = 0; k < 3; ++k) out[k] = a[k] - b[k];
}
double dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
void cross(const double* a, const double* b, double* out) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

// The first non-degenerate normal of a convex polygon.
bool polygon_normal(int32_t count, const double* v, double* n) {
  if (count < 3) return false;
  // Collinear corners are passed over: (0,0), (1,0), (2,0), (2,1) gives nothing at the first
  // corner and (0,0,1) at the second. The normal is not brought to unit length.
  for (int32_t d = 0; d < count; ++d) {
    const double* a = v + 3 * d;
    const double* b = v + 3 * ((d + 1) % count);
    const double* c = v + 3 * ((d + 2) % count);
    double e1[3], e2[3];
    sub(b, a, e1);
    sub(c, b, e2);
    cross(e1, e2, n);
    if (dot(n, n) > 1e-12) return true;
  }
  return false;
}

// A point on the polygon's side of every edge.
bool inside_edges(int32_t count, const double* v, const double* n, const double* f) {
  for (int32_t i = 0; i < count; ++i) {
    const double* a = v + 3 * i;
    const double* b = v + 3 * ((i + 1) % count);
    double e[3], w[3], c[3];
    sub(b, a, e);
    sub(f, a, w);
    cross(e, w, c);
    // The sign is taken against the polygon's own normal, so either winding works, and the small
    // negative limit lets a point on an edge count as inside.
    if (dot(c, n) < -1e-12) return false;
  }
  return true;
}

// value = o * (si / D) - i * (so / D), component by component.
void blend(const double* o, const double* in, double fo, double fi, int n, double* out) {
  for (int k = 0; k < n; ++k) out[k] = o[k] * fo - in[k] * fi;
}

// The vertex between inside I (si >= 0) and outside O (so < 0).
void cut_vertex(const TvrClipperVertex& in, double si, const TvrClipperVertex& o, double so,
                uint32_t options, TvrClipperVertex* out) {
  double d = si - so;
  // Both ends lie so close to the plane that dividing by d would magnify rounding, so the inside
  // vertex stands in.
  if (d <= kSnap) {
    *out = in;
    return;
  }
  // fi is negative, so the subtraction in blend adds: si = 3 and so = -1 give 0.75 of o plus 0.25
  // of in.
  double fo = si / d, fi = so / d;
  // Attributes that were not selected keep the inside vertex's values, as do edge_tag and
  // plane_index until the caller sets them.
  TvrClipperVertex r = in;
  blend(o.position, in.position, fo, fi, 3, r.position);
  if (options & TVR_CLIP_NORMAL) {
    blend(o.normal, in.normal, fo, fi, 3, r.normal);
    double len2 = dot(r.normal, r.normal);
    // Opposed normals can cancel to almost nothing, which has no direction to normalise.
    if (len2 <= 1e-6) {
      // Nearer endpoint's normal (I's on a tie).
      const TvrClipperVertex& nearer = (-so < si) ? o : in;
      std::memcpy(r.normal, nearer.normal, sizeof r.normal);
    } else {
      double len = std::sqrt(len2);
      for (double& x : r.normal) x /= len;
    }
  }
  if (options & TVR_CLIP_FRONT_UV) blend(o.front_uv, in.front_uv, fo, fi, 2, r.front_uv);
  if (options & TVR_CLIP_BACK_UV) blend(o.back_uv, in.back_uv, fo, fi, 2, r.back_uv);
  if (options & TVR_CLIP_FRONT_COLOR)
    blend(o.front_color, in.front_color, fo, fi, 3, r.front_color);
  if (options & TVR_CLIP_BACK_COLOR) blend(o.back_color, in.back_color, fo, fi, 3, r.back_color);
  *out = r;
}

}  // namespace

TvrStatus itvrClipClassifyPointSet(int32_t plane_count, const TvrClipPlane* planes, uint32_t mask,
                                   int32_t point_count, const double* points, int32_t* result,
                                   uint32_t* new_mask) {
  *result = TVR_CLIP_INSIDE;
  *new_mask = mask;
  for (int32_t i = 0; i < plane_count; ++i) {
    if (!selected(mask, i)) continue;
    unsigned seen = 0;
    // Value 2 marks a point inside and 1 a point outside; once both are seen this plane is
    // settled, though a later one can still make the answer outside. With no points seen stays 0
    // and the plane counts as wholly inside.
    for (int32_t k = 0; k < point_count && seen != 3; ++k)
      seen |= distance(planes[i], points + 3 * k) >= 0.0 ? 2u : 1u;
    if (seen == 1) {
      *result = TVR_CLIP_OUTSIDE;
      return TVR_OK;
    }
    if (seen == 3)
      *result = TVR_CLIP_CROSSING;
    else
      *new_mask &= ~(1u << (2 * i));
  }
  return TVR_OK;
}

TvrStatus itvrClipClassifyOutline(int32_t plane_count, const TvrClipPlane* planes, uint32_t mask,
                                  const TvrM4x3* m, const TvrBBox* outline, int32_t* result,
                                  uint32_t* new_mask) {
  const float* b = outline->xyz_min_max;
  double corners[24];
  for (int k = 0; k < 8; ++k) {
    const double p[3] = {(k & 4) ? b[3] : b[0], (k & 2) ? b[4] : b[1], (k & 1) ? b[5] : b[2]};
    place(m, p, corners + 3 * k);
  }
  return itvrClipClassifyPointSet(plane_count, planes, mask, 8, corners, result, new_mask);
}

TvrStatus itvrClipClassifySphere(int32_t plane_count, const TvrClipPlane* planes, uint32_t mask,
                                 const TvrM4x3* m, const float* centre, double radius,
                                 int32_t* result, uint32_t* new_mask) {
  const double c0[3] = {centre[0], centre[1], centre[2]};
  double c[3];
  place(m, c0, c);
  double r = radius * scale_of(m);
  *result = TVR_CLIP_INSIDE;
  *new_mask = mask;
  for (int32_t i = 0; i < plane_count; ++i) {
    if (!selected(mask, i)) continue;
    double s = distance(planes[i], c);
    // Touching from outside is still a crossing, touching from inside is not: with r = 2, s = -2
    // crosses and s = 2 clears the plane's bit.
    if (-s > r) {
      *result = TVR_CLIP_OUTSIDE;
      return TVR_OK;
    }
    if (s >= r)
      *new_mask &= ~(1u << (2 * i));
    else
      *result = TVR_CLIP_CROSSING;
  }
  return TVR_OK;
}

TvrStatus itvrClipClassifyBox(int32_t plane_count, const TvrClipPlane* planes, uint32_t mask,
                              const TvrClipperVertex* in, uint32_t options, int32_t* result,
                              TvrClipperVertex* out) {
  out[0] = in[0];
  out[1] = in[1];
  out[0].plane_index = out[1].plane_index = -1;
  *result = TVR_CLIP_INSIDE;
  for (int32_t i = 0; i < plane_count; ++i) {
    if (!selected(mask, i)) continue;
    // Measured anew for each plane because an earlier one may have moved an end. When the answer
    // is outside, out can hold a partly cut segment.
    double s0 = distance(planes[i], out[0].position), s1 = distance(planes[i], out[1].position);
    if (s0 < 0 && s1 < 0) {
      *result = TVR_CLIP_OUTSIDE;
      return TVR_OK;
    }
    if ((s0 < 0) == (s1 < 0)) continue;
    *result = TVR_CLIP_CROSSING;
    // e: the end outside, k: the end kept.
    int e = s0 < 0 ? 0 : 1, k = 1 - e;
    double se = e == 0 ? s0 : s1, sk = e == 0 ? s1 : s0;
    double d = sk - se;
    if (d <= kSnap) {
      out[e] = out[k];
    } else {
      for (int c = 0; c < 3; ++c)
        out[e].position[c] = (sk * out[e].position[c] - se * out[k].position[c]) / d;
      if (options & TVR_CLIP_FRONT_COLOR)
        for (int c = 0; c < 3; ++c)
          out[e].front_color[c] = (sk * out[e].front_color[c] - se * out[k].front_color[c]) / d;
    }
    // Set after the snap copy above, which would otherwise leave the kept end's index here. The
    // last plane to move an end wins.
    out[e].plane_index = i;
  }
  return TVR_OK;
}

TvrStatus itvrClipClassifyPoints(int32_t plane_count, const TvrClipPlane* planes, uint32_t mask,
                                 float* p0, float* p1, int32_t* result) {
  *result = TVR_CLIP_INSIDE;
  float* ends[2] = {p0, p1};
  for (int32_t i = 0; i < plane_count; ++i) {
    if (!selected(mask, i)) continue;
    // Read back from the floats each time, so a later plane sees the shortened segment. The points
    // stay shortened even if the answer becomes outside.
    double a[3] = {p0[0], p0[1], p0[2]}, b[3] = {p1[0], p1[1], p1[2]};
    double s0 = distance(planes[i], a), s1 = distance(planes[i], b);
    if (s0 < 0 && s1 < 0) {
      *result = TVR_CLIP_OUTSIDE;
      return TVR_OK;
    }
    if ((s0 < 0) == (s1 < 0)) continue;
    *result = TVR_CLIP_CROSSING;
    int e = s0 < 0 ? 0 : 1;
    const double* pe = e == 0 ? a : b;
    const double* pk = e == 0 ? b : a;
    double se = e == 0 ? s0 : s1, sk = e == 0 ? s1 : s0;
    double d = sk - se;
    for (int c = 0; c < 3; ++c)
      ends[e][c] = static_cast<float>(d <= kSnap ? pk[c] : (sk * pe[c] - se * pk[c]) / d);
  }
  return TVR_OK;
}

TvrStatus itvrClipGeometry(int32_t plane_count, const TvrClipPlane* planes, uint32_t mask,
                           int32_t count, TvrClipperVertex* in, uint32_t options, int32_t* result,
                           int32_t* out_count, TvrClipperVertex* out) {
  *result = TVR_CLIP_INSIDE;
  // No outside answer writes out_count, so callers must look at the result first.
  if (count < 0 || count > TVR_CLIP_MAX_VERTICES) {
    *result = TVR_CLIP_OUTSIDE;
    return TVR_OK;
  }
  for (int32_t k = 0; k < count; ++k) in[k].plane_index = -1;
  TvrClipperVertex work[TVR_CLIP_MAX_VERTICES];
  const TvrClipperVertex* cur = in;
  int32_t n = count;
  double dist[TVR_CLIP_MAX_VERTICES];
  for (int32_t j = 0; j < plane_count; ++j) {
    if (!selected(mask, j)) continue;
    int32_t inside = 0, first = -1;
    for (int32_t k = 0; k < n; ++k) {
      dist[k] = distance(planes[j], cur[k].position);
      if (dist[k] >= 0) {
        if (first < 0) first = k;
        ++inside;
      }
    }
    if (inside == 0) {
      *result = TVR_CLIP_OUTSIDE;
      return TVR_OK;
    }
    if (inside == n) continue;
    *result = TVR_CLIP_CROSSING;
    // Writing alternates between out and work so that a plane never overwrites vertices it still
    // has to read.
    TvrClipperVertex* dst = (cur == out) ? work : out;
    int32_t m = 0;
    bool overflow = false;
    auto emit = [&](const TvrClipperVertex& v) {
      // Cutting one corner adds a vertex, so a polygon of 32 could need 33; the excess is noted,
      // not written.
      if (m >= TVR_CLIP_MAX_VERTICES) {
        overflow = true;
        return;
      }
      dst[m++] = v;
    };
    uint32_t tag = (planes[j].id & 2) ? TVR_CLIP_TAG_CUT_FLAGGED : TVR_CLIP_TAG_CUT;
    // Starting at an inside vertex means the first change of side on the walk is an exit.
    emit(cur[first]);
    bool prev_out = false;
    int32_t prev = first;
    for (int32_t step = 1; step < n; ++step) {
      int32_t k = (first + step) % n;
      bool is_out = dist[k] < 0;
      if (!is_out) {
        if (prev_out) {
          TvrClipperVertex v;  // entry: continues the edge that started at the outside vertex
          cut_vertex(cur[k], dist[k], cur[prev], dist[prev], options, &v);
          v.plane_index = cur[prev].plane_index;
          if (options & TVR_CLIP_EDGE_TAG) v.edge_tag = cur[prev].edge_tag;
          emit(v);
        }
        emit(cur[k]);
      } else if (!prev_out) {
        TvrClipperVertex v;  // exit: the edge from here runs along plane j
        cut_vertex(cur[prev], dist[prev], cur[k], dist[k], options, &v);
        v.plane_index = j;
        if (options & TVR_CLIP_EDGE_TAG) v.edge_tag = tag;
        emit(v);
      }
      prev_out = is_out;
      prev = k;
    }
    // The walk ended outside, so the edge back to the first vertex still has to enter. A square
    // with only vertices 0 and 1 inside gives 0, 1, the exit on edge 1-2 and this entry on edge
    // 3-0.
    if (prev_out) {
      TvrClipperVertex v;
      cut_vertex(cur[first], dist[first], cur[prev], dist[prev], options, &v);
      v.plane_index = cur[prev].plane_index;
      if (options & TVR_CLIP_EDGE_TAG) v.edge_tag = cur[prev].edge_tag;
      emit(v);
    }
    if (overflow) {  // past the fixed buffer: not drawn
      *result = TVR_CLIP_OUTSIDE;
      return TVR_OK;
    }
    cur = dst;
    n = m;
  }
  // The vertices are still in the input after no cut and in work after an even number of cuts.
  if (cur != out)
    for (int32_t k = 0; k < n; ++k) out[k] = cur[k];
  *out_count = n;
  return TVR_OK;
}

// ---- Predicates ----

int tvri_polygon_outline_intersect(int32_t count, const double* points, const TvrM4x3* m,
                                   const float* box) {
  if (count < 1 || count > TVR_CLIP_MAX_POINTS) return 0;
  TvrClipPlane planes[6] = {};
  if (!m) {
    const double rows[6][4] = {{1, 0, 0, -box[0]}, {-1, 0, 0, box[3]}, {0, 1, 0, -box[1]},
                               {0, -1, 0, box[4]}, {0, 0, 1, -box[2]}, {0, 0, -1, box[5]}};
    for (int i = 0; i < 6; ++i) std::memcpy(planes[i].plane, rows[i], sizeof rows[i]);
  } else {
    TvrM4x3 n;
    // The inverse takes polygon points back into the box's own space, where each pair of planes
    // bounds one coordinate. The box itself is never transformed.
    tvrM4x3Inverse(m, &n);
    for (int a = 0; a < 3; ++a) {
      double* lo = planes[2 * a].plane;
      double* hi = planes[2 * a + 1].plane;
      lo[0] = n.matrix[0][a], lo[1] = n.matrix[1][a], lo[2] = n.matrix[2][a];
      lo[3] = n.matrix[3][a] - box[a];
      hi[0] = -lo[0], hi[1] = -lo[1], hi[2] = -lo[2];
      hi[3] = box[3 + a] - n.matrix[3][a];
    }
  }
  for (TvrClipPlane& p : planes) p.id = 1;
  TvrClipperVertex v[TVR_CLIP_MAX_VERTICES] = {}, out[TVR_CLIP_MAX_VERTICES];
  for (int32_t k = 0; k < count; ++k) std::memcpy(v[k].position, points + 3 * k, 3 * sizeof(double));
  int32_t result = 0, n_out = 0;
  // 0x555 sets bits 0, 2 up to 10 and so selects all six planes. 20 vertices plus one per plane
  // make 26 at most, which fits the buffer.
  itvrClipGeometry(6, planes, 0x555, count, v, 0, &result, &n_out, out);
  return result != TVR_CLIP_OUTSIDE ? 1 : 0;
}

int tvri_sphere_polygon_intersect(int32_t count, const double* v, const TvrM4x3* m,
                                  const float* centre, double radius) {
  if (count < 1) return 0;
  const double c0[3] = {centre[0], centre[1], centre[2]};
  double c[3];
  place(m, c0, c);
  double r = radius * scale_of(m);
  for (int a = 0; a < 3; ++a) {
    double lo = v[a], hi = v[a];
    for (int32_t k = 1; k < count; ++k) lo = std::fmin(lo, v[3 * k + a]), hi = std::fmax(hi, v[3 * k + a]);
    if (c[a] + r < lo || c[a] - r > hi) return 0;
  }
  double n[3];
  bool has_normal = polygon_normal(count, v, n);
  double w0[3];
  sub(c, v, w0);
  double n2 = has_normal ? dot(n, n) : 1.0;
  double b = has_normal ? dot(w0, n) : 0.0;  // (C - V0) . n
  // The left side is the squared radius of the circle the sphere cuts from the plane: r = 5 at
  // distance 4 leaves 9. A sphere that merely touches the plane does not meet it.
  if (has_normal && r * r - b * b / n2 < 1e-6) return 0;
  double r2 = r * r;
  if (dot(w0, w0) < r2) return 1;
  for (int32_t i = 0; i < count; ++i) {
    const double* a = v + 3 * i;
    const double* e1 = v + 3 * ((i + 1) % count);
    double e[3], w[3];
    sub(e1, a, e);
    sub(e1, c, w);
    if (dot(w, w) < r2) return 1;
    double t = dot(w, w) - r2, e2 = dot(e, e);
    if (e2 >= 1e-6) {
      double l = dot(w, e);
      // Both ends may lie outside while the middle dips in. The line must reach the sphere and its
      // nearest point, l / e2 back from the edge's end, must lie within the edge. For an edge from
      // (-3,1) to (3,1) and r = 2 at the origin, 324 exceeds 216 and l / e2 is 0.5, a hit.
      if (l * l - e2 * t >= 0 && l / e2 > 0 && l / e2 < 1) return 1;
    }
  }
  if (!has_normal) return 0;
  double f[3];
  // The centre's foot on the plane finds a sphere that pierces the polygon's middle without
  // reaching an edge.
  for (int k = 0; k < 3; ++k) f[k] = c[k] - (b / n2) * n[k];
  double s = std::fabs(n[0]) + std::fabs(n[1]) + std::fabs(n[2]);
  double ns[3] = {n[0] * s, n[1] * s, n[2] * s};
  return inside_edges(count, v, ns, f) ? 1 : 0;
}

int tvri_segment_polygon_intersect(int32_t count, const double* v, const double* p,
                                   const double* q, double* crossing) {
  double n[3];
  if (!polygon_normal(count, v, n)) return 0;
  double h = -dot(n, v);
  double sp = dot(n, p) + h, sq = dot(n, q) + h;
  // A point on the plane belongs to the positive side, so a segment lying in the plane, or rising
  // from it to that side, does not meet.
  if ((sp >= 0) == (sq >= 0)) return 0;
  double x[3];
  if (sp >= 0) {
    double d = sp - sq;
    for (int k = 0; k < 3; ++k) x[k] = d <= kSnap ? p[k] : p[k] * (-sq / d) + q[k] * (sp / d);
  } else {
    double d = sq - sp;
    // sp is negative here, so the subtraction adds: sq = 3 and sp = -1 give 0.75 of p plus 0.25 of
    // q.
    for (int k = 0; k < 3; ++k) x[k] = d <= kSnap ? q[k] : p[k] * (sq / d) - q[k] * (sp / d);
  }
  if (!inside_edges(count, v, n, x)) return 0;
  if (crossing) std::memcpy(crossing, x, sizeof x);
  return 1;
}

namespace {
// The chord of polygon b on the plane of a (normal n through a0): 1 found,
// 0 the clip did not cross.
int chord_on_plane(const double* n, const double* a0, int32_t count, const double* b, double* s,
                   double* e) {
  TvrClipPlane plane = {{n[0], n[1], n[2], -dot(n, a0)}, 1};
  TvrClipperVertex v[TVR_CLIP_MAX_VERTICES] = {}, out[TVR_CLIP_MAX_VERTICES];
  for (int32_t k = 0; k < count; ++k) std::memcpy(v[k].position, b + 3 * k, 3 * sizeof(double));
  int32_t result = 0, n_out = 0;
  itvrClipGeometry(1, &plane, 1, count, v, 0, &result, &n_out, out);
  // A polygon wholly on the positive side, even touching the plane or lying in it, has no chord.
  if (result != TVR_CLIP_CROSSING) return 0;
  for (int32_t k = 0; k < n_out; ++k)
    if (out[k].plane_index != -1) {
      // With a single plane just the exit vertex carries an index, and the edge starting there
      // runs along the plane to the entry vertex, which makes these two the chord's ends.
      std::memcpy(s, out[k].position, 3 * sizeof(double));
      std::memcpy(e, out[(k + 1) % n_out].position, 3 * sizeof(double));
      return 1;
    }
  return 0;
}
}  // namespace

int tvri_polygon_polygon_intersect(int32_t count_a, const double* a, int32_t count_b,
                                   const double* b, double* out_first, double* out_second) {
  if (count_a < 1 || count_b < 1 || count_a > TVR_CLIP_MAX_POINTS || count_b > TVR_CLIP_MAX_POINTS)
    return 0;
  double na[3], nb[3], c1s[3], c1e[3], c2s[3], c2e[3];
  bool ha = polygon_normal(count_a, a, na);
  if (ha && !chord_on_plane(na, a, count_b, b, c1s, c1e)) return 0;
  bool hb = polygon_normal(count_b, b, nb);
  if (hb && !chord_on_plane(nb, b, count_a, a, c2s, c2e)) return 0;
  if (ha && hb) {
    double u[3];
    sub(c1e, c1s, u);
    // A chord shrunk to a point gives no direction, so the line is taken towards the other chord's
    // ends.
    if (dot(u, u) < 1e-6) sub(c2s, c1s, u);
    if (dot(u, u) < 1e-6) sub(c2e, c1s, u);
    if (dot(u, u) < 1e-6) return 0;
    double t[3];
    sub(c1e, c1s, t);
    // Places along the common line, with c1s at 0: c is c1e, p and q are the ends of the second
    // chord.
    double c = dot(t, u);
    sub(c2s, c1s, t);
    double p = dot(t, u);
    sub(c2e, c1s, t);
    double q = dot(t, u);
    if (c < 0) c = -c, p = -p, q = -q;
    auto zone = [c](double x) { return x < 0 ? 0 : (x < c ? 1 : 2); };
    // First and second point by the zones of p and q (-1 none).
    static const int kPick[3][3][2] = {
        {{-1, -1}, {0, 3}, {0, 1}},
        {{0, 2}, {2, 3}, {1, 2}},
        {{0, 1}, {1, 3}, {-1, -1}},
    };
    // With c = 4, p = 1 and q = 6 the zones are 1 and 2, which picks c1e and c2s, the stretch from
    // 1 to 4.
    const int* pick = kPick[zone(p)][zone(q)];
    if (pick[0] < 0) return 0;
    const double* pts[4] = {c1s, c1e, c2s, c2e};
    if (out_first) std::memcpy(out_first, pts[pick[0]], 3 * sizeof(double));
    if (out_second) std::memcpy(out_second, pts[pick[1]], 3 * sizeof(double));
    return 1;
  }
  if (ha) {
    // b has no usable normal, so the middle of its chord on a's plane is tested against a's edges,
    // and the output points stay unwritten.
    double mid[3] = {(c1s[0] + c1e[0]) / 2, (c1s[1] + c1e[1]) / 2, (c1s[2] + c1e[2]) / 2};
    return inside_edges(count_a, a, na, mid) ? 1 : 0;
  }
  if (hb) {
    double mid[3] = {(c2s[0] + c2e[0]) / 2, (c2s[1] + c2e[1]) / 2, (c2s[2] + c2e[2]) / 2};
    return inside_edges(count_b, b, nb, mid) ? 1 : 0;
  }
  return 0;
}
