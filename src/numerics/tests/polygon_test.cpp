// Polygons, polylines and loops in the plane.
#include "numerics/polygon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "basictk/ctmemmgr/xar.h"

namespace {

// Three doubles in a row, so &p.x serves where a routine takes a double[3].
struct Pt {
  double x, y, z;
};

// Copies the points into a new expandable array, which the caller releases with XAR_FREE.
Pt *make_xar(const std::vector<Pt> &pts) {
  Pt *a = nullptr;
  xar_alloc_or_append(&a, static_cast<int>(pts.size()), sizeof(Pt), 4, pts.data());
  return a;
}

// Each loop is an array of its own, so the inner ones go first, while the outer one still holds
// their pointers.
void free_loops(Pt ***loops) {
  for (int i = 0; i < XAR_COUNT(loops); i++) XAR_FREE(&(*loops)[i]);
  XAR_FREE(loops);
}

// Signed area, positive for counterclockwise points. The sum covers neighbouring pairs only, hence
// the repeated first point: (0,0), (1,0), (0,1), (0,0) gives (0 + 1 + 0) / 2 = 0.5.
double shoelace(const Pt *p, int n) {  // n points, the last equal to the first
  double a = 0;
  for (int i = 0; i + 1 < n; i++) a += p[i].x * p[i + 1].y - p[i + 1].x * p[i].y;
  return a / 2;
}

}  // namespace

// s and t are the fractions along p0-p1 and q0-q1 where the segments meet. Collinear overlaps have
// many common points, and the table fixes the choice: q1 if it lies on p (s = 0.75 is x = 3), else
// q0, else p1, as in the last case.
TEST(Polygon, SegmentIntersection) {
  struct Case {
    const char *name;
    double p0[3], p1[3], q0[3], q1[3];
    int hit;
    double s, t;
  } cases[] = {
      {"cross at midpoints", {0, 0, 0}, {2, 2, 0}, {0, 2, 0}, {2, 0, 0}, 1, 0.5, 0.5},
      {"shared end p1 = q0", {0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 1, 0}, 1, 1, 0},
      {"apart", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 2, 0}, 0, 0, 0},
      {"lines cross beyond the ends", {0, 0, 0}, {1, 0, 0}, {2, -1, 0}, {2, 1, 0}, 0, 0, 0},
      {"collinear overlap: q1 first", {0, 0, 0}, {4, 0, 0}, {1, 0, 0}, {3, 0, 0}, 1, 0.75, 1},
      {"collinear overlap: q0 when q1 is off",
       {0, 0, 0},
       {4, 0, 0},
       {3, 0, 0},
       {6, 0, 0},
       1,
       0.75,
       0},
      {"collinear apart", {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, 0, 0, 0},
      {"parallel apart", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, 0, 0, 0},
      {"p inside q", {1, 0, 0}, {2, 0, 0}, {0, 0, 0}, {4, 0, 0}, 1, 1, 0.5},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // -9 cannot be a fraction of a segment, so an unwanted write shows.
    double s = -9, t = -9;
    EXPECT_EQ(segment_intersection_2d(c.p0, c.p1, c.q0, c.q1, &s, &t), c.hit);
    EXPECT_EQ(segments_intersect_2d(c.p0, c.p1, c.q0, c.q1), c.hit);
    if (c.hit) {
      EXPECT_NEAR(s, c.s, 1e-12);
      EXPECT_NEAR(t, c.t, 1e-12);
    } else {
      EXPECT_EQ(s, -9);  // written only on a hit
    }
  }
}

// The diagonals cross at (0.5, 0.5), halfway along the first edge, so z is (1 + 2) / 2 = 1.5 and
// not the 3.5 of the other edge. Each loop is a triangle of base 1 and height 0.5 with its first
// point repeated: 4 points, area 0.25. The two turn opposite ways, hence the fabs.
TEST(Polygon, FigureEightSplitsIntoTwoLoops) {
  Pt *pts = make_xar({{0, 0, 1}, {1, 1, 2}, {1, 0, 3}, {0, 1, 4}});
  Pt **loops = nullptr;
  ASSERT_EQ(extract_polyline_loops(&pts, &loops), 2);
  EXPECT_EQ(XAR_COUNT(&pts), 5);  // closed in place
  EXPECT_EQ(pts[4].x, 0);
  ASSERT_EQ(XAR_COUNT(&loops), 2);
  for (int k = 0; k < 2; k++) {
    SCOPED_TRACE("loop " + std::to_string(k));
    Pt *l = loops[k];
    int n = XAR_COUNT(&loops[k]);
    ASSERT_EQ(n, 4);
    EXPECT_EQ(l[0].x, l[n - 1].x);
    EXPECT_EQ(l[0].y, l[n - 1].y);
    bool has_crossing = false;
    for (int i = 0; i < n; i++)
      if (std::fabs(l[i].x - 0.5) < 1e-12 && std::fabs(l[i].y - 0.5) < 1e-12) {
        has_crossing = true;
        EXPECT_NEAR(l[i].z, 1.5, 1e-12);  // z interpolated along the first edge
      }
    EXPECT_TRUE(has_crossing);
    EXPECT_NEAR(std::fabs(shoelace(l, n)), 0.25, 1e-12);
  }
  free_loops(&loops);
  XAR_FREE(&pts);
}

// In the second case the vertex (1,1) lies on the edge from (0,0) to (2,2), so a mere touch also
// splits the polyline.
TEST(Polygon, LoopExtraction) {
  struct Case {
    const char *name;
    std::vector<Pt> pts;
    int loops;
  } cases[] = {
      {"simple square stays one loop", {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {0, 0, 0}}, 1},
      {"crossing at a vertex", {{0, 0, 0}, {2, 2, 0}, {2, 0, 0}, {1, 1, 0}, {0, 2, 0}}, 2},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Pt *pts = make_xar(c.pts);
    Pt **loops = nullptr;
    EXPECT_EQ(extract_polyline_loops(&pts, &loops), c.loops);
    free_loops(&loops);
    XAR_FREE(&pts);
  }
  EXPECT_EQ(extract_polyline_loops(nullptr, nullptr), 0);  // reported, no crash
}

namespace {

// The splitting rule written plainly, searching every loop again from its
// first edge after each cut.
std::vector<std::vector<Pt>> reference_loops(std::vector<Pt> p) {
  // Closes an open polyline; z is not compared.
  if (std::fabs(p[0].x - p.back().x) > 1e-9 || std::fabs(p[0].y - p.back().y) > 1e-9)
    p.push_back(p[0]);
  std::vector<std::vector<Pt>> loops{p};
  // The list grows during the walk: loops cut off are appended and searched in turn, which also
  // fixes the order of the result.
  for (size_t k = 0; k < loops.size(); k++) {
    for (;;) {
      std::vector<Pt> &L = loops[k];
      int m = static_cast<int>(L.size()), fi = -1, fj = -1;
      double s = 0, t = 0;
      // Takes the first hit by i, then by j. Neighbouring edges share a vertex and would count as
      // a hit, so j starts at i + 2; ending at m - 3 keeps out the closing edge, which meets edge
      // 0 at the start point.
      for (int i = 0; i <= m - 2 && fi < 0; i++)
        for (int j = i + 2; j <= m - 3; j++)
          if (segment_intersection_2d(&L[i].x, &L[i + 1].x, &L[j].x, &L[j + 1].x, &s, &t)) {
            fi = i;
            fj = j;
            break;
          }
      if (fi < 0) break;
      int i = fi, j = fj;
      // 0 means the crossing is at the start of the edge, 1 at its end, -1 in between.
      int es = std::fabs(s) < 1e-9 ? 0 : std::fabs(1 - s) < 1e-9 ? 1 : -1;
      int et = std::fabs(t) < 1e-9 ? 0 : std::fabs(1 - t) < 1e-9 ? 1 : -1;
      // Computed from edge i, z included, and before L is changed below.
      Pt X = {(1 - s) * L[i].x + s * L[i + 1].x, (1 - s) * L[i].y + s * L[i + 1].y,
              (1 - s) * L[i].z + s * L[i + 1].z};
      std::vector<Pt> loop;
      // The loop runs X, L[i+1] to L[j], X. X is left out where it coincides with L[i+1] (s = 1)
      // or L[j] (t = 0), so that no point is doubled.
      if (es != 1) loop.push_back(X);
      loop.insert(loop.end(), L.begin() + i + 1, L.begin() + j + 1);
      if (et != 0) loop.push_back(X);
      // What stays is L[0] to L[i], X, then L[j+1] onwards, without X if L[i] or L[j+1] already is
      // that point. With five points, i = 0 and j = 2, the inner case leaves L0, X, L3, L4. As j
      // >= i + 2, each cut removes at least one point from L, so the search ends.
      if (es == 0 || et == 1) {
        L.erase(L.begin() + i + 1, L.begin() + j + 1);
      } else {
        L[i + 1] = X;
        L.erase(L.begin() + i + 2, L.begin() + j + 1);
      }
      loops.push_back(loop);  // may move L
    }
  }
  return loops;
}

}  // namespace

// Compares the number and order of loops, the order of points and the exact coordinates, so a
// change in the crossing arithmetic or search order must be made in reference_loops as well.
TEST(Polygon, LoopExtractionMatchesThePlainSearch) {
  // Random closed and open polylines that cross themselves many times, among
  // them points on a coarse grid (shared vertices, touching edges).
  std::mt19937 rng(17);
  for (int round = 0; round < 120; round++) {
    SCOPED_TRACE("round " + std::to_string(round));
    int n = 4 + round % 25;
    std::vector<Pt> pts;
    std::uniform_real_distribution<double> u(0, 1);
    std::uniform_int_distribution<int> g(0, 4);
    // Every third round uses the 5 x 5 grid. z is the point's index, so a mismatch shows which
    // point went astray.
    for (int i = 0; i < n; i++)
      pts.push_back(round % 3 == 0 ? Pt{double(g(rng)), double(g(rng)), double(i)}
                                   : Pt{u(rng), u(rng), double(i)});
    auto want = reference_loops(pts);
    Pt *arr = make_xar(pts);
    Pt **loops = nullptr;
    int count = extract_polyline_loops(&arr, &loops);
    ASSERT_EQ(count, static_cast<int>(want.size()));
    for (int k = 0; k < count; k++) {
      ASSERT_EQ(XAR_COUNT(&loops[k]), static_cast<int>(want[k].size())) << "loop " << k;
      for (size_t i = 0; i < want[k].size(); i++) {
        EXPECT_EQ(loops[k][i].x, want[k][i].x);
        EXPECT_EQ(loops[k][i].y, want[k][i].y);
        EXPECT_EQ(loops[k][i].z, want[k][i].z);
      }
    }
    free_loops(&loops);
    XAR_FREE(&arr);
  }
}

TEST(Polygon, Orientation) {
  const double cw[12] = {0, 0, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0};
  const double ccw[12] = {1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 0};
  const double level[9] = {0, 0, 0, 1, 0, 0, 2, 0, 0};
  EXPECT_EQ(polygon_is_clockwise(4, cw), 1);
  EXPECT_EQ(polygon_is_clockwise(4, ccw), 0);
  EXPECT_EQ(polygon_is_clockwise(3, level), -1);
  // The closed form is given the number of corners, 4, although five points are stored.
  const double cw_closed[15] = {0, 0, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 0, 0, 0};
  EXPECT_EQ(polygon_is_clockwise_closed(4, cw_closed), 1);
  // Random star polygons against the sign of the shoelace area.
  std::mt19937 rng(4);
  std::uniform_real_distribution<double> r(0.3, 1.0), jit(0, 0.8);
  for (int round = 0; round < 100; round++) {
    int m = 3 + round % 20;
    std::vector<double> p;
    // The jitter stays below one slot, so the angles rise with i and the edges do not cross. With
    // m = 3 a gap can approach 1.8 * 120 = 216 degrees and turn the triangle round, so the
    // expected value must come from the area and not from flip.
    for (int i = 0; i < m; i++) {
      double a = 2 * M_PI * (i + jit(rng)) / m, rr = r(rng);
      p.insert(p.end(), {rr * std::cos(a), rr * std::sin(a), 0});
    }
    bool flip = round % 2;
    if (flip)
      for (int i = 0; i < m / 2; i++)
        for (int k = 0; k < 3; k++) std::swap(p[3 * i + k], p[3 * (m - 1 - i) + k]);
    double area = 0;
    for (int i = 0; i < m; i++) {
      int j = (i + 1) % m;
      area += p[3 * i] * p[3 * j + 1] - p[3 * j] * p[3 * i + 1];
    }
    EXPECT_EQ(polygon_is_clockwise(m, p.data()), area < 0 ? 1 : 0) << "round " << round;
  }
}

TEST(Polygon, PointTests) {
  // Here the count passed is 5, closing point included, unlike the orientation calls.
  const double sq[15] = {0, 0, 0, 0, 2, 0, 2, 2, 0, 2, 0, 0, 0, 0, 0};
  struct Case {
    const char *name;
    double q[3];
    int plain, strict;
  } cases[] = {
      {"inside", {1, 1, 0}, 1, 1},
      {"outside", {3, 1, 0}, 0, 0},
      {"on an edge", {0, 1, 0}, 1, -1},
      {"near a corner", {2 + 1e-12, 2, 0}, 0, -1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(point_in_polygon(c.q, 5, sq), c.plain);
    EXPECT_EQ(point_in_polygon_strict(c.q, 5, sq), c.strict);
  }
  // The centre is 1 away from each side, within the tolerance of 1.5, so it counts as on the
  // boundary.
  EXPECT_EQ(point_in_polygon_tol(cases[0].q, 5, sq, 1.5), -1);

  const double a[2] = {0, 0}, b[2] = {1, 0}, c[2] = {0, 1};
  const double in[2] = {0.25, 0.25}, out[2] = {1, 1}, edge[2] = {0.5, 0.5}, d1[2] = {2, 0},
               d2[2] = {1, 0};
  EXPECT_EQ(point_in_triangle_2d(in, a, b, c), 1);
  EXPECT_EQ(point_in_triangle_2d(out, a, b, c), 0);
  EXPECT_EQ(point_in_triangle_2d(edge, a, b, c), 2);
  EXPECT_EQ(point_in_triangle_2d(b, a, b, c), 2);    // a vertex
  EXPECT_EQ(point_in_triangle_2d(d2, a, b, d1), 3);  // collinear corners

  // The interval is given with its larger end first, and a value equal to an end is inside.
  const double v[2] = {0.5, 1.0}, e[2] = {1.0, 0.0};
  EXPECT_EQ(interval_contains_both_2d(v, e), 1);
  const double v2[2] = {0.5, 1.1};
  EXPECT_EQ(interval_contains_both_2d(v2, e), 0);
}

TEST(Polygon, MarkOrientations) {
  // Three nested squares turning alternately, the outer one clockwise, and a
  // counterclockwise square apart. The bit marks a polygon that is not
  // counterclockwise at an even depth or not clockwise at an odd one.
  std::vector<double> outer = {0, 0, 0, 0, 10, 0, 10, 10, 0, 10, 0, 0, 0, 0, 0};
  std::vector<double> hole = {2, 2, 0, 8, 2, 0, 8, 8, 0, 2, 8, 0, 2, 2, 0};
  std::vector<double> island = {4, 4, 0, 4, 6, 0, 6, 6, 0, 6, 4, 0, 4, 4, 0};
  std::vector<double> wrong = {20, 0, 0, 30, 0, 0, 30, 10, 0, 20, 10, 0, 20, 0, 0};
  // Bit 0x10 stands for flags of other use and must survive. The hole starts with 0x1 set, so the
  // second call has to clear the bit, not merely leave it unset.
  int flags[4] = {0x10, 0x11, 0x10, 0x10};
  polygon_record recs[4] = {{4, &flags[0], outer.data()},
                            {4, &flags[1], hole.data()},
                            {4, &flags[2], island.data()},
                            {4, &flags[3], wrong.data()}};
  // Orientation as seen by polygon_is_clockwise_closed: 1 for the outer.
  ASSERT_EQ(polygon_is_clockwise_closed(4, outer.data()), 1);
  mark_polygon_orientations(recs, 4, 1, 0x1);
  EXPECT_EQ(flags[0], 0x11);
  EXPECT_EQ(flags[1], 0x11);
  EXPECT_EQ(flags[2], 0x11);
  EXPECT_EQ(flags[3], 0x10);
  mark_polygon_orientations(recs, 4, 0, 0x1);  // without nesting: not counterclockwise
  EXPECT_EQ(flags[0], 0x11);
  EXPECT_EQ(flags[1], 0x10);
  EXPECT_EQ(flags[2], 0x11);
  EXPECT_EQ(flags[3], 0x10);
}
