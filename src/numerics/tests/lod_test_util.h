// Meshes and checks shared by the level-of-detail tests.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <vector>

#include "coretools/msg_fmt.h"
#include "basictk/ctmemmgr/xar.h"
#include "numerics/lod.h"
#include "numerics/lod_int.h"
#include "basictk/bind/vyk_bind.h"

namespace lodtest {

// Message hook that counts its calls and notes whether output was on.
inline int g_hook_calls = 0, g_hook_output_off = 0;
// msg_output_off() both switches output off and yields the earlier state, so the hook reads the
// state by changing it and must switch output back on if it was on. Without that step the first
// call would silence later messages, and every later call would count as output off.
inline int count_hook() {
  ++g_hook_calls;
  const int was_on = msg_output_off();
  if (was_on)
    msg_output_on();
  else
    ++g_hook_output_off;
  return 0;
}

using Vec = std::array<double, 3>;
// Triangle soup: 9 doubles per triangle.
using Soup = std::vector<double>;

inline Vec sub(const Vec &a, const Vec &b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline double dot(const Vec &a, const Vec &b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline Vec cross(const Vec &a, const Vec &b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// Appends by value in the order a, b, c. That order fixes the orientation: the normal is cross(b -
// a, c - a), so swapping two corners turns the triangle inside out.
inline void add_tri(Soup &s, const Vec &a, const Vec &b, const Vec &c) {
  s.insert(s.end(), {a[0], a[1], a[2], b[0], b[1], b[2], c[0], c[1], c[2]});
}

// Axis-aligned box surface, outward oriented, two triangles per face.
inline Soup box_mesh(const Vec &lo, const Vec &hi) {
  Soup s;
  // Each 0 or 1 in the table picks the lo or hi coordinate of that axis. The faces point outward
  // only while lo is below hi on each axis; swapping one pair mirrors the box and turns it inside
  // out.
  auto p = [&](int x, int y, int z) -> Vec {
    return {x ? hi[0] : lo[0], y ? hi[1] : lo[1], z ? hi[2] : lo[2]};
  };
  const int quads[6][4][3] = {
      {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}}, {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}},
      {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}},
      {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},
  };
  for (const auto &q : quads) {
    const Vec a = p(q[0][0], q[0][1], q[0][2]), b = p(q[1][0], q[1][1], q[1][2]),
              c = p(q[2][0], q[2][1], q[2][2]), d = p(q[3][0], q[3][1], q[3][2]);
    // Both halves share the diagonal a-c and run through it in opposite directions, as a closed
    // oriented surface needs. The box comes to 12 triangles, or 108 doubles.
    add_tri(s, a, b, c);
    add_tri(s, a, c, d);
  }
  return s;
}

// Sphere from a subdivided octahedron, outward oriented: 8 * 4^level triangles.
inline Soup sphere_mesh(double radius, int level, const Vec &centre = {0, 0, 0}) {
  std::vector<std::array<Vec, 3>> tris;
  const Vec X = {1, 0, 0}, Y = {0, 1, 0}, Z = {0, 0, 1}, x = {-1, 0, 0}, y = {0, -1, 0},
            z = {0, 0, -1};
  tris = {{X, Y, Z}, {Y, x, Z}, {x, y, Z}, {y, X, Z}, {Y, X, z}, {x, Y, z}, {y, x, z}, {X, y, z}};
  auto unit = [](const Vec &a) {
    const double l = std::sqrt(dot(a, a));
    return Vec{a[0] / l, a[1] / l, a[2] / l};
  };
  // Pushes the midpoint back onto the unit sphere. The sum doesn't depend on the order of a and b,
  // so the two triangles at an edge get identical coordinates for its midpoint and no crack opens.
  // Edge ends are never opposite points, so the length isn't zero.
  auto mid = [&](const Vec &a, const Vec &b) {
    return unit({(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2});
  };
  for (int l = 0; l < level; ++l) {
    std::vector<std::array<Vec, 3>> next;
    for (const auto &t : tris) {
      const Vec ab = mid(t[0], t[1]), bc = mid(t[1], t[2]), ca = mid(t[2], t[0]);
      // Three corner triangles and the middle one replace t, all with the winding of t. Level 2
      // thus goes from 8 to 32 to 128 triangles.
      next.push_back({t[0], ab, ca});
      next.push_back({ab, t[1], bc});
      next.push_back({ca, bc, t[2]});
      next.push_back({ab, bc, ca});
    }
    tris.swap(next);
  }
  Soup s;
  for (const auto &t : tris) {
    Vec v[3];
    // Radius and centre come in only here, because the subdivision normalizes about the origin and
    // needs unit vectors.
    for (int c = 0; c < 3; ++c)
      for (int a = 0; a < 3; ++a) v[c][a] = centre[a] + radius * t[c][a];
    add_tri(s, v[0], v[1], v[2]);
  }
  return s;
}

// Distance from a point to a triangle (reference, by regions).
inline double point_triangle_distance(const Vec &p, const Vec &a, const Vec &b, const Vec &c) {
  // d1 to d6 are the products of the edges ab and ac with the vectors from a, b and c to p. Their
  // signs tell which corner, edge or the interior holds the closest point. The tests run in
  // sequence, and later ones rely on earlier regions being ruled out.
  const Vec ab = sub(b, a), ac = sub(c, a), ap = sub(p, a);
  const double d1 = dot(ab, ap), d2 = dot(ac, ap);
  Vec closest;
  auto lerp = [](const Vec &u, const Vec &v, double t) {
    return Vec{u[0] + t * v[0], u[1] + t * v[1], u[2] + t * v[2]};
  };
  if (d1 <= 0 && d2 <= 0) {
    closest = a;
  } else {
    const Vec bp = sub(p, b);
    const double d3 = dot(ab, bp), d4 = dot(ac, bp);
    const Vec cp = sub(p, c);
    const double d5 = dot(ab, cp), d6 = dot(ac, cp);
    // va, vb and vc are unscaled barycentric weights of a, b and c for the projection of p. A
    // weight that isn't positive puts the projection on or beyond the opposite edge.
    const double vc = d1 * d4 - d3 * d2, vb = d5 * d2 - d1 * d6, va = d3 * d6 - d5 * d4;
    if (d3 >= 0 && d4 <= d3) {
      closest = b;
    } else if (vc <= 0 && d1 >= 0 && d3 <= 0) {
      closest = lerp(a, ab, d1 / (d1 - d3));
    } else if (d6 >= 0 && d5 <= d6) {
      closest = c;
    } else if (vb <= 0 && d2 >= 0 && d6 <= 0) {
      closest = lerp(a, ac, d2 / (d2 - d6));
    } else if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) {
      closest = lerp(b, sub(c, b), (d4 - d3) / ((d4 - d3) + (d5 - d6)));
    } else {
      // All three weights are positive here, so the division is defined for a triangle with area.
      // The closest point is the projection of p onto the plane.
      const double denom = 1 / (va + vb + vc);
      const double v = vb * denom, w = vc * denom;
      closest = {a[0] + ab[0] * v + ac[0] * w, a[1] + ab[1] * v + ac[1] * w,
                 a[2] + ab[2] * v + ac[2] * w};
    }
  }
  const Vec d = sub(p, closest);
  return std::sqrt(dot(d, d));
}

// Brute force over all triangles. An empty soup gives 1e300, which fails any sensible upper bound
// instead of passing as zero distance.
inline double distance_to_soup(const Vec &p, const Soup &s) {
  double best = 1e300;
  for (size_t t = 0; t < s.size(); t += 9)
    best = std::min(best, point_triangle_distance(p, {s[t], s[t + 1], s[t + 2]},
                                                  {s[t + 3], s[t + 4], s[t + 5]},
                                                  {s[t + 6], s[t + 7], s[t + 8]}));
  return best;
}

// A list holding one enabled part with the soup, placed by the identity.
struct Input {
  lod_part_list *list = nullptr;
  lod_part *part = nullptr;
  // With place false the part goes into the list without any transform, for tests of that state.
  // The soup length should be a multiple of 9, as the division drops a remainder.
  explicit Input(const Soup &s, bool place = true) {
    lod_part_list_create(&list);
    lod_part_create(&part);
    lod_part_add_triangles(part, static_cast<int>(s.size() / 9), s.data());
    if (place) lod_part_add_transform(part, nullptr);
    lod_part_list_add(list, part);
  }
  // Only the list is freed here, with no separate call for the part. Copying is deleted because
  // two copies would free the same list.
  ~Input() { lod_part_list_free(&list); }
  Input(const Input &) = delete;
  Input &operator=(const Input &) = delete;
};

struct Output {
  lod_output *out = nullptr;
  Output() { lod_output_create(&out); }
  ~Output() { lod_output_free(&out); }
  Output(const Output &) = delete;
  Output &operator=(const Output &) = delete;
  int triangles() const {
    int n = 0;
    for (int g = 0; g < XAR_COUNT(&out->groups); ++g) n += XAR_COUNT(&out->groups[g].triangles);
    return n;
  }
  const lod_vertex *vertex(int i) const { return lod_vertex_at(&out->vertices, i); }
  // Calls f with three vertex pointers per triangle, group by group. The indices of all groups
  // refer to the one vertex array of the output, so they need no offset per group.
  template <class F>
  void each_triangle(F f) const {
    for (int g = 0; g < XAR_COUNT(&out->groups); ++g) {
      const lod_group &grp = out->groups[g];
      for (int t = 0; t < XAR_COUNT(&grp.triangles); ++t)
        f(vertex(grp.triangles[t].v[0]), vertex(grp.triangles[t].v[1]),
          vertex(grp.triangles[t].v[2]));
    }
  }
  // Signed volume enclosed by the output triangles.
  double volume() const {
    double v = 0;
    each_triangle([&](const lod_vertex *a, const lod_vertex *b, const lod_vertex *c) {
      const Vec pa = {a->x, a->y, a->z}, pb = {b->x, b->y, b->z}, pc = {c->x, c->y, c->z};
      // Signed volume of the tetrahedron from the origin to the triangle. For a closed surface the
      // parts outside cancel, so the origin may lie anywhere; outward orientation gives a positive
      // sum, for example 1 for a unit cube.
      v += dot(pa, cross(pb, pc)) / 6;
    });
    return v;
  }
};

// In a manifold output: every directed edge between corners occurs once and
// its reverse once.
inline bool closed_and_oriented(const Output &o, int *bad_edges = nullptr) {
  // Edges are keyed by corner address and not by vertex, so vertices that differ but share a
  // corner still join their triangles.
  std::map<std::pair<const void *, const void *>, int> edges;
  bool ok = true;
  o.each_triangle([&](const lod_vertex *a, const lod_vertex *b, const lod_vertex *c) {
    const lod_vertex *v[3] = {a, b, c};
    for (int k = 0; k < 3; ++k) {
      if (!v[k]->corner) ok = false;
      ++edges[{v[k]->corner, v[(k + 1) % 3]->corner}];
    }
  });
  int bad = 0;
  for (const auto &[e, n] : edges) {
    if (e.first == e.second) continue;  // collapsed edge of a kept degenerate triangle
    const auto rev = edges.find({e.second, e.first});
    // Counts directed edges: a border edge without a reverse adds 1, while an edge used twice in
    // one direction and once in the other adds 2, one for each direction. A missing corner fails
    // the check through ok, even if this count stays 0.
    if (n != 1 || rev == edges.end() || rev->second != 1) ++bad;
  }
  if (bad_edges) *bad_edges = bad;
  return ok && bad == 0;
}

// Stop function shared by every test of the process: the builder looks
// the name up once, at the first poll.
inline int g_stop_calls = 0;
inline int g_stop_after = 0;  // calls answered 0 before answering 1; -1 never stops
inline int stop_hook(int value) {
  // Other values are answered 0 and not counted, so g_stop_calls holds the polls with 12 alone.
  // With g_stop_after = 2 the first two of these get 0, and the third and later ones get 1.
  if (value != 12) return 0;
  const int call = g_stop_calls++;
  return g_stop_after >= 0 && call >= g_stop_after;
}
// Call it before the build it should affect. The same function is bound each time and only the
// counters change, so a name looked up once still obeys the newest setting.
inline void arm_stop(int after) {
  vyk_bind_as("stop_sign_picked_trail", &stop_hook);
  g_stop_calls = 0;
  g_stop_after = after;
}

}  // namespace lodtest
