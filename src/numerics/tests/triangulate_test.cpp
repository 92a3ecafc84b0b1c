// Contour sets and the trapezoid triangulator, checked against the triangle
// count every triangulation of a polygon with holes must have, against the
// exact area, and against the GLU tessellator as an independent oracle.
#include "numerics/triangulate.h"

#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "basictk/ctmemmgr/clump.h"
#include "basictk/ctmemmgr/xar.h"
#include "basictk/report/dbg_err.h"

namespace {

using Contour = std::vector<double>;  // x, y, z per point

double signed_area(const Contour &c) {
  double a = 0.0;
  size_t n = c.size() / 3;
  for (size_t i = 0; i < n; i++) {
    size_t j = (i + 1) % n;
    a += c[3 * i] * c[3 * j + 1] - c[3 * j] * c[3 * i + 1];
  }
  return a / 2.0;
}

Contour reversed(const Contour &c) {
  Contour r;
  for (size_t i = c.size() / 3; i-- > 0;)
    r.insert(r.end(), c.begin() + 3 * i, c.begin() + 3 * i + 3);
  return r;
}

// Outer boundaries clockwise, holes counter-clockwise.
Contour oriented(const Contour &c, bool hole) {
  double a = signed_area(c);
  return (hole ? a < 0 : a > 0) ? reversed(c) : c;
}

Contour rect(double x0, double y0, double x1, double y1) {
  return {x0, y0, 0, x0, y1, 0, x1, y1, 0, x1, y0, 0};  // clockwise
}

// n points at jittered, evenly spread angles about (cx, cy) (no gap wider
// than 1.9 of the mean spacing) at random radii: a simple polygon, and
// star-shaped about its centre.
Contour star(double cx, double cy, double rmin, double rmax, int n, std::mt19937 &rng) {
  std::uniform_real_distribution<double> jitter(0.0, 0.9), rad(rmin, rmax);
  Contour c;
  for (int i = 0; i < n; i++) {
    double a = 2 * M_PI * (i + jitter(rng)) / n;
    double r = rad(rng);
    c.insert(c.end(), {cx + r * std::cos(a), cy + r * std::sin(a), 0.0});
  }
  return c;
}

Contour circle(double cx, double cy, double rx, double ry, int n, double phase = 0.0) {
  Contour c;
  for (int i = 0; i < n; i++) {
    double a = phase + 2 * M_PI * i / n;
    c.insert(c.end(), {cx + rx * std::cos(a), cy + ry * std::sin(a), 0.0});
  }
  return c;
}

struct Shape {
  std::vector<Contour> outer;
  std::vector<Contour> holes;
  // Vertices that differ from the next one of their contour (a repeated
  // point adds no triangle).
  int vertices() const {
    int n = 0;
    for (const auto *list : {&outer, &holes})
      for (auto &c : *list) {
        size_t m = c.size() / 3;
        for (size_t i = 0; i < m; i++) {
          size_t j = (i + 1) % m;
          if (c[3 * i] != c[3 * j] || c[3 * i + 1] != c[3 * j + 1]) n++;
        }
      }
    return n;
  }
  double area() const {
    double a = 0;
    for (auto &c : outer) a += std::fabs(signed_area(c));
    for (auto &c : holes) a -= std::fabs(signed_area(c));
    return a;
  }
};

struct Result {
  int rc = 0;
  int count = 0;
  double area = 0.0;          // sum of |area|
  double signed_sum = 0.0;    // sum of signed areas (clockwise negative)
  double max_positive = 0.0;  // largest counter-clockwise triangle
  std::vector<contour_triangle> tris;
};

Result triangulate(const Shape &s, double z = 0.0) {
  contour_set *set = nullptr;
  EXPECT_EQ(contour_set_create(&set), 0);
  contour_set_set_z(set, z);
  for (auto &c : s.outer) {
    Contour o = oriented(c, false);
    contour_set_add_contour(set, 0, static_cast<int>(o.size() / 3), o.data());
  }
  for (auto &c : s.holes) {
    Contour o = oriented(c, true);
    contour_set_add_contour(set, 0, static_cast<int>(o.size() / 3), o.data());
  }
  Result r;
  contour_triangle *tris = nullptr;
  r.rc = contour_set_triangles(set, &r.count, &tris);
  EXPECT_EQ(XAR_COUNT(&tris), r.count);
  for (int i = 0; i < r.count; i++) {
    const auto &t = tris[i];
    double a = ((t.p[1][0] - t.p[0][0]) * (t.p[2][1] - t.p[0][1]) -
                (t.p[2][0] - t.p[0][0]) * (t.p[1][1] - t.p[0][1])) /
               2.0;
    r.area += std::fabs(a);
    r.signed_sum += a;
    r.max_positive = std::max(r.max_positive, a);
    r.tris.push_back(t);
  }
  XAR_FREE(&tris);
  contour_set_free(set);
  return r;
}

// ---- the GLU tessellator as oracle ----

struct GluSink {
  std::vector<const double *> verts;
  double area = 0.0;
  int triangles = 0;
};

void glu_vertex(void *data, void *user) {
  auto *sink = static_cast<GluSink *>(user);
  sink->verts.push_back(static_cast<const double *>(data));
  if (sink->verts.size() == 3) {
    const double *a = sink->verts[0], *b = sink->verts[1], *c = sink->verts[2];
    sink->area += std::fabs((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1])) / 2.0;
    sink->triangles++;
    sink->verts.clear();
  }
}
void glu_begin(GLenum, void *user) { static_cast<GluSink *>(user)->verts.clear(); }
void glu_edge(GLboolean) {}  // its presence makes GLU emit plain triangles

double glu_area(const Shape &s) {
  GLUtesselator *tess = gluNewTess();
  GluSink sink;
  gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<_GLUfuncptr>(glu_begin));
  gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(glu_vertex));
  gluTessCallback(tess, GLU_TESS_EDGE_FLAG, reinterpret_cast<_GLUfuncptr>(glu_edge));
  gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
  gluTessNormal(tess, 0, 0, 1);
  std::vector<Contour> all = s.outer;
  all.insert(all.end(), s.holes.begin(), s.holes.end());
  gluTessBeginPolygon(tess, &sink);
  for (auto &c : all) {
    gluTessBeginContour(tess);
    for (size_t i = 0; i < c.size() / 3; i++)
      gluTessVertex(tess, const_cast<double *>(&c[3 * i]), const_cast<double *>(&c[3 * i]));
    gluTessEndContour(tess);
  }
  gluTessEndPolygon(tess);
  gluDeleteTess(tess);
  return sink.area;
}

void expect_sound(const Shape &s, const Result &r, double scale) {
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.count, s.vertices() + 2 * static_cast<int>(s.holes.size()) -
                         2 * static_cast<int>(s.outer.size()));
  // Rows of nearly equal y are snapped to a grid of 1e-6 of the extent's
  // order of magnitude, which moves vertices and so the area a little.
  double tol = 1e-6 * scale * scale;
  EXPECT_NEAR(r.area, s.area(), tol);
  EXPECT_NEAR(-r.signed_sum, s.area(), tol);  // every triangle clockwise
  EXPECT_LE(r.max_positive, 1e-12 * scale * scale);
  EXPECT_NEAR(r.area, glu_area(s), tol);
}

// A histogram polygon over the x axis: cols columns two wide, column i
// height(i) high (asked in order, left to right).
template <class Height>
Contour columns(int cols, Height &&height) {
  Contour c = {0, 0, 0};
  for (int i = 0; i < cols; i++) {
    const double h = height(i);
    c.insert(c.end(), {2.0 * i, h, 0.0, 2.0 * i + 2, h, 0.0});
  }
  c.insert(c.end(), {2.0 * cols, 0.0, 0.0});
  return c;
}

Shape square_with_hole() { return Shape{{rect(0, 0, 10, 10)}, {rect(3, 3, 7, 7)}}; }

// A glyph-like set: an "8" (outer peanut with two round holes) and an "O"
// beside it, sampled as densely as an outline font's curves are flattened.
Shape glyphs(int per_curve) {
  Shape s;
  Contour eight;  // lobes above and below a waist at y = 0
  for (int i = 0; i < 4 * per_curve; i++) {
    double a = 2 * M_PI * i / (4 * per_curve);
    double r = 1.0 - 0.35 * std::cos(2 * a);
    eight.insert(eight.end(), {r * std::cos(a), r * std::sin(a), 0.0});
  }
  s.outer.push_back(eight);
  s.holes.push_back(circle(0.0, 0.7, 0.3, 0.25, 2 * per_curve));
  s.holes.push_back(circle(0.0, -0.7, 0.3, 0.25, 2 * per_curve, 0.1));
  s.outer.push_back(circle(2.5, 0.0, 0.8, 1.0, 4 * per_curve));
  s.holes.push_back(circle(2.5, 0.0, 0.5, 0.7, 4 * per_curve, 0.05));
  return s;
}

}  // namespace

TEST(ContourSet, FixedShapes) {
  std::mt19937 rng(7);
  // An 'E' made of level and vertical edges only: many vertices share a row.
  Contour e = {0, 0, 0, 0, 5, 0, 3, 5, 0, 3, 4, 0, 1, 4, 0, 1, 3, 0,
               2, 3, 0, 2, 2, 0, 1, 2, 0, 1, 1, 0, 3, 1, 0, 3, 0, 0};
  struct Case {
    const char *name;
    Shape shape;
    double scale;
  } cases[] = {
      {"square", Shape{{rect(0, 0, 1, 1)}, {}}, 1},
      {"square with hole", square_with_hole(), 10},
      {"E", Shape{{e}, {}}, 5},
      {"two squares side by side", Shape{{rect(0, 0, 1, 1), rect(2, 0, 3, 1)}, {}}, 3},
      {"grid of square holes",
       Shape{{rect(0, 0, 7, 7)},
             {rect(1, 1, 2, 2), rect(3, 1, 4, 2), rect(5, 1, 6, 2), rect(1, 3, 2, 4),
              rect(3, 3, 4, 4), rect(5, 3, 6, 4), rect(1, 5, 2, 6), rect(3, 5, 4, 6),
              rect(5, 5, 6, 6)}},
       7},
      {"collinear midpoints",
       Shape{{{0, 0, 0, 0, 1, 0, 0, 2, 0, 1, 2, 0, 2, 2, 0, 2, 1, 0, 2, 0, 0, 1, 0, 0}}, {}}, 2},
      {"glyphs", glyphs(12), 3},
      {"large coordinates",
       Shape{{circle(5e5, -3e5, 2e3, 1e3, 40)}, {circle(5e5, -3e5, 1e3, 5e2, 30, 0.3)}}, 2e3},
      {"small coordinates",
       Shape{{circle(1e-3, 2e-3, 2e-4, 1e-4, 40)}, {circle(1e-3, 2e-3, 1e-4, 5e-5, 30, 0.3)}},
       2e-4},
      {"star", Shape{{star(0, 0, 0.5, 1.0, 60, rng)}, {}}, 1},
      // Most vertices in the lowest few hundredths of the height, where an
      // even split of the height by y puts them together.
      {"columns growing geometrically",
       Shape{{columns(40, [](int i) { return std::pow(1.3, i); })}, {}},
       1e5},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    expect_sound(c.shape, triangulate(c.shape), c.scale);
  }
}

TEST(ContourSet, RandomPolygonsWithHoles) {
  std::mt19937 rng(12345);
  for (int round = 0; round < 200; round++) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::uniform_int_distribution<int> nv(3, 40), nh(0, 4);
    Shape s;
    s.outer.push_back(star(0, 0, 5.0, 10.0, nv(rng), rng));
    // The disk of radius 5 lies inside the outer polygon only when it is
    // star-shaped with every vertex beyond radius 5 and edges spanning less
    // than a half turn; holes go into a smaller inscribed grid.
    // With at least 8 outer vertices no edge comes closer to the centre than
    // 5 cos(86 degrees / 2) > 3.6; the holes stay within 2.7 of it.
    int n = static_cast<int>(s.outer[0].size() / 3);
    int holes = n >= 8 ? nh(rng) : 0;
    for (int h = 0; h < holes; h++) {
      double cx = -1.2 + (h % 2) * 2.4, cy = -1.2 + (h / 2) * 2.4;
      s.holes.push_back(star(cx, cy, 0.3, 1.0, nv(rng), rng));
    }
    Result r = triangulate(s);
    expect_sound(s, r, 10);
  }
}

TEST(ContourSet, RandomGridPolygons) {
  // Histogram polygons on an integer grid: many level edges, collinear runs
  // and vertices of different contours on one row; square holes below the
  // lowest column share rows with each other and with the outline.
  std::mt19937 rng(99);
  for (int round = 0; round < 150; round++) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::uniform_int_distribution<int> ncol(1, 12), height(4, 9), nh(0, 5);
    int cols = ncol(rng);
    Shape s{{columns(cols, [&](int) { return static_cast<double>(height(rng)); })}, {}};
    int holes = std::min(nh(rng), cols);
    for (int h = 0; h < holes; h++) {
      double y0 = 1 + (h % 2);  // two rows of holes
      s.holes.push_back(rect(2.0 * h + 0.5, y0 + 0.25 * (h % 3 == 2), 2.0 * h + 1.5, y0 + 0.5));
    }
    expect_sound(s, triangulate(s), 2.0 * cols);
  }
}

TEST(ContourSet, RepeatedPoints) {
  // A repeated point ties with its twin in the sweep order; whichever way
  // the tie falls, the result must be that of the polygon without it.
  struct Case {
    const char *name;
    Contour c;
  } cases[] = {
      {"closing point repeated", {0, 0, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 0, 0, 0}},
      {"on a left chain", {0, 0, 0, 0, 2, 0, 0, 2, 0, 0, 4, 0, 4, 4, 0, 4, 0, 0}},
      {"on a right chain", {0, 0, 0, 0, 4, 0, 4, 4, 0, 4, 2, 0, 4, 2, 0, 4, 0, 0}},
      {"on a level edge", {0, 0, 0, 0, 4, 0, 2, 4, 0, 2, 4, 0, 4, 4, 0, 4, 0, 0}},
      {"at a split vertex",
       {0, 0, 0, 0, 4, 0, 4, 4, 0, 4, 0, 0, 3, 0, 0, 2, 2, 0, 2, 2, 0, 1, 0, 0}},
      {"at a merge vertex",
       {0, 0, 0, 0, 4, 0, 1, 4, 0, 2, 2, 0, 2, 2, 0, 3, 4, 0, 4, 4, 0, 4, 0, 0}},
      {"three times at a start", {0, 0, 0, 2, 4, 0, 2, 4, 0, 2, 4, 0, 4, 0, 0}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Shape s{{c.c}, {}};
    expect_sound(s, triangulate(s), 4);
    // The same polygon entered from another starting point.
    Contour rotated(c.c.begin() + 3, c.c.end());
    rotated.insert(rotated.end(), c.c.begin(), c.c.begin() + 3);
    Shape t{{rotated}, {}};
    expect_sound(t, triangulate(t), 4);
  }
}

TEST(ContourSet, OrientationAndReverseFlag) {
  Contour ccw = reversed(rect(0, 0, 1, 1));
  contour_set *set = nullptr;
  contour_set_create(&set);
  contour_set_add_contour(set, 0, 4, ccw.data());
  int count = -1;
  EXPECT_EQ(contour_set_triangles(set, &count, nullptr), 100);
  contour_set_clear(set);
  contour_set_add_contour(set, 1, 4, ccw.data());  // reversed into clockwise
  EXPECT_EQ(contour_set_triangles(set, &count, nullptr), 0);
  EXPECT_EQ(count, 2);  // no array asked for: freed, count still given
  contour_set_free(set);
}

TEST(ContourSet, RowsSnapToOneRelativeY) {
  // Two vertices 4e-7 apart in y (extent 1): both end on one multiple of 1e-6.
  Contour c = {0, 0, 0, 0, 1, 0, 1, 1.0000004, 0, 1, 0, 0};
  Shape s{{c}, {}};
  Result r = triangulate(s);
  ASSERT_EQ(r.rc, 0);
  ASSERT_EQ(r.count, 2);
  std::vector<double> top;
  for (auto &t : r.tris)
    for (auto &p : t.p)
      if (p[1] > 0.5) top.push_back(p[1]);
  ASSERT_FALSE(top.empty());
  for (double y : top) EXPECT_EQ(y, top[0]);
  EXPECT_EQ(top[0], std::floor(top[0] / 1e-6 + 0.5) * 1e-6);
  EXPECT_NEAR(top[0], 1.0000002, 6e-7);
}

TEST(ContourSet, RowsDoNotChain) {
  // A top edge of 40 vertices whose y falls by 0.9e-6 from one to the next:
  // each is within 1e-6 of its neighbour but the run spans 3.5e-5. No vertex
  // may move by more than the row tolerance.
  Contour c = {0, 0, 0};
  for (int i = 0; i < 40; i++) c.insert(c.end(), {i / 39.0, 1.0 - 0.9e-6 * i, 0.0});
  c.insert(c.end(), {1, 0, 0});
  Shape s{{c}, {}};
  Result r = triangulate(s);
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.count, 40);
  for (auto &t : r.tris)
    for (auto &p : t.p) {
      if (p[1] < 0.5) continue;
      int i = static_cast<int>(std::lround(p[0] * 39.0));
      EXPECT_NEAR(p[1], 1.0 - 0.9e-6 * i, 1.5e-6) << "vertex " << i;
    }
}

TEST(ContourSet, DegenerateInput) {
  struct Case {
    const char *name;
    std::vector<Contour> contours;
    int rc;
    int count;
    const char *message;  // under a debug code
  } cases[] = {
      {"empty set", {}, 0, 0, nullptr},
      {"single point", {{0.5, 0.5, 0}}, 0, 0, nullptr},
      {"square and a single point", {rect(0, 0, 1, 1), {5, 5, 0}}, 0, 2, nullptr},
      {"points on one level", {{0, 1, 0, 1, 1, 0, 3, 1, 0, 2, 1, 0}}, 0, 2, nullptr},
      {"a height beyond the largest number",
       {{0, -1e308, 0, 0, 1e308, 0, 1, 1e308, 0, 1, -1e308, 0}},
       100,
       0,
       nullptr},
      {"a coordinate that is not a number",
       {{0, 0, 0, 0, NAN, 0, 1, 1, 0, 1, 0, 0}},
       100,
       0,
       nullptr},
      {"two-point contour",
       {{0, 0, 0, 1, 1, 0}},
       100,
       0,
       "tri_unim_pol: degenerate loop. surface id 17.\n"},
  };
  tri_set_surface_id(17);
  int old = dbg_code_set(1);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    contour_set *set = nullptr;
    contour_set_create(&set);
    for (auto &k : c.contours)
      contour_set_add_contour(set, 0, static_cast<int>(k.size() / 3), k.data());
    int count = -1;
    contour_triangle *tris = nullptr;
    testing::internal::CaptureStdout();
    int rc = contour_set_triangles(set, &count, &tris);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(rc, c.rc);
    EXPECT_EQ(count, c.count);
    if (c.message) { EXPECT_NE(out.find(c.message), std::string::npos) << out; }
    XAR_FREE(&tris);
    contour_set_free(set);
  }
  dbg_code_set(old);
  tri_set_surface_id(0);
  EXPECT_EQ(tri_get_surface_id(), 0);
}

TEST(ContourSet, NullAndRepeatedCalls) {
  EXPECT_EQ(contour_set_triangulate(nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(contour_set_add_contour(nullptr, 0, 3, nullptr), 0);
  contour_set_free(nullptr);

  contour_set *set = nullptr;
  contour_set_create(&set);
  Contour sq = rect(0, 0, 2, 2);
  contour_set_add_contour(set, 0, 4, sq.data());
  double area = 0;
  EXPECT_EQ(contour_set_area(set, &area), 0);
  EXPECT_DOUBLE_EQ(area, 4.0);
  // The loops are consumed: a second run is refused instead of walking them.
  int count = -1;
  EXPECT_EQ(contour_set_triangles(set, &count, nullptr), 100);
  EXPECT_EQ(count, 0);
  // Cleared, the set takes new contours; z goes into the triangles.
  contour_set_clear(set);
  contour_set_set_z(set, 2.5);
  double z = 0;
  contour_set_get_z(set, &z);
  EXPECT_EQ(z, 2.5);
  contour_set_add_contour(set, 0, 4, sq.data());
  contour_triangle *tris = nullptr;
  EXPECT_EQ(contour_set_triangles(set, &count, &tris), 0);
  ASSERT_EQ(count, 2);
  for (int i = 0; i < count; i++)
    for (auto &p : tris[i].p) EXPECT_EQ(p[2], 2.5);
  XAR_FREE(&tris);
  contour_set_free(set);
}

namespace {
int count_corners(tri_link *link, void *argument, void *context) {
  auto *n = static_cast<int *>(context);
  ++*n;
  EXPECT_EQ(argument, reinterpret_cast<void *>(0x55));
  EXPECT_NE(link->prev, link);
  return 0;
}
}  // namespace

TEST(ContourSet, TemporaryWorkPoolLeavesCallersPoolAlone) {
  thread_pool_create();
  auto *mine = static_cast<unsigned char *>(thread_pool_getmem(64));
  for (int i = 0; i < 64; i++) mine[i] = static_cast<unsigned char>(i + 1);

  Shape s = square_with_hole();
  contour_set *set = nullptr;
  contour_set_create(&set);
  for (auto &c : s.outer) contour_set_add_contour(set, 0, 4, oriented(c, false).data());
  for (auto &c : s.holes) contour_set_add_contour(set, 0, 4, oriented(c, true).data());
  int n = 0;
  EXPECT_EQ(triangulate_contours_temp(set, count_corners, &n, reinterpret_cast<void *>(0x55)), 0);
  EXPECT_EQ(n, 8);
  contour_set_free(set);

  for (int i = 0; i < 64; i++) ASSERT_EQ(mine[i], i + 1);
  thread_pool_free();
}

TEST(ContourSet, DamagedContoursNeverBreakTheSweep) {
  // Self-crossing, overlapping and wrongly turning contours, some on a coarse
  // grid so that vertices coincide: the triangulation may fail (100) but
  // must end, stay inside its memory and report only real corners.
  std::mt19937 rng(2024);
  for (int round = 0; round < 400; round++) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::uniform_int_distribution<int> ncont(1, 4), npts(1, 15), grid(0, 4);
    std::uniform_real_distribution<double> u(0, 4);
    contour_set *set = nullptr;
    contour_set_create(&set);
    std::vector<Contour> all;
    int contours = ncont(rng);
    for (int c = 0; c < contours; c++) {
      Contour k;
      int n = npts(rng);
      for (int i = 0; i < n; i++) {
        double x = round % 2 ? grid(rng) : u(rng), y = round % 2 ? grid(rng) : u(rng);
        k.insert(k.end(), {x, y, 0.0});
      }
      contour_set_add_contour(set, round % 3 == 0, n, k.data());
      all.push_back(k);
    }
    int count = -1;
    contour_triangle *tris = nullptr;
    int rc = contour_set_triangles(set, &count, &tris);
    EXPECT_TRUE(rc == 0 || rc == 100);
    for (int i = 0; i < count; i++)
      for (auto &p : tris[i].p) {
        bool found = false;  // every corner is an input point
        for (auto &k : all)
          for (size_t j = 0; j < k.size() && !found; j += 3)
            found = std::fabs(k[j] - p[0]) < 1e-5 && std::fabs(k[j + 1] - p[1]) < 1e-5;
        EXPECT_TRUE(found);
      }
    XAR_FREE(&tris);
    contour_set_free(set);
  }
}
