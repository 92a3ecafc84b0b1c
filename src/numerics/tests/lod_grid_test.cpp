/*
 * Tests the cell grid from the choice of its dimensions to the data stored in its cells. Grid owns
 * the cells of one lod_grid over a box; a test marks triangles or cells in it and reads the flags
 * back, as a set of occupied cells or as a fill state. The rasteriser is held against a
 * separating-axis test, its quick column path against the linear programs, and the outside fill
 * against known counts and a recursive flood. Progress, hook and stop counters are global, so a
 * test sets them up before it runs the fill.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <tuple>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"
#include "lod_test_util.h"
#include "numerics/lod.h"
#include "numerics/lod_int.h"

using namespace lodtest;

namespace {

using Cell = std::tuple<int, int, int>;

// A grid record with cells over a box.
struct Grid {
  lod_grid g = {};
  Grid(const double *box, int nx, int ny, int nz) {
    lod_grid_alloc_cells(&g, nx, ny, nz);
    lod_grid_set_box(&g, box);
    // Keeps progress reports and message lines out of the tests; the fill tests that need them set
    // it back to 0.
    g.quiet = 1;
  }
  ~Grid() { lod_grid_free_cells(&g); }
  std::set<Cell> occupied() const {
    std::set<Cell> s;
    for (int i = 0; i < g.nx; ++i)
      for (int j = 0; j < g.ny; ++j)
        for (int k = 0; k < g.nz; ++k)
          if (g.flags[i][j][k] & LOD_OCCUPIED) s.insert({i, j, k});
    return s;
  }
  // Keeps just the fill bits, so the result can be compared with 0 for a cell not reached and with
  // LOD_TOSSED for one outside.
  int state(int i, int j, int k) const { return g.flags[i][j][k] & LOD_FILL_MASK; }
};

// Separating-axis test of a triangle against a box (reference).
bool triangle_overlaps_box(const Vec &p, const Vec &q, const Vec &r, const Vec &lo, const Vec &hi) {
  // With the box centre moved to the origin, the box's reach along an axis is one symmetric
  // number, rad. The two shapes are apart exactly when a box axis, the triangle normal or a cross
  // product of a box axis with an edge separates them: 3 + 1 + 9 = 13 candidates.
  const Vec c = {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
  const Vec h = {(hi[0] - lo[0]) / 2, (hi[1] - lo[1]) / 2, (hi[2] - lo[2]) / 2};
  const Vec v[3] = {sub(p, c), sub(q, c), sub(r, c)};
  const Vec e[3] = {sub(v[1], v[0]), sub(v[2], v[1]), sub(v[0], v[2])};
  auto separated = [&](const Vec &axis) {
    double mn = 1e300, mx = -1e300;
    for (const Vec &x : v) {
      mn = std::fmin(mn, dot(x, axis));
      mx = std::fmax(mx, dot(x, axis));
    }
    const double rad = h[0] * std::fabs(axis[0]) + h[1] * std::fabs(axis[1]) + h[2] * std::fabs(axis[2]);
    // Strict comparisons: a triangle that just touches the box counts as overlapping.
    return mn > rad || mx < -rad;
  };
  const Vec axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (const Vec &a : axes)
    if (separated(a)) return false;
  if (separated(cross(e[0], e[1]))) return false;
  for (const Vec &a : axes)
    for (const Vec &ed : e) {
      const Vec ax = cross(a, ed);
      // An edge parallel to a box axis gives a near-zero cross product, which is no direction to
      // test along and is skipped.
      if (dot(ax, ax) > 1e-20 && separated(ax)) return false;
    }
  return true;
}

TEST(LodGridDims, ForTarget) {
  struct Case {
    const char *name;
    double ext[3];
    int target;
    int dims[3];
  } const kCases[] = {
      {"grown unit cube", {1.022, 1.022, 1.022}, 48, {2, 2, 2}},
      {"elongated", {100, 50, 20}, 1000, {18, 9, 4}},
      // A small part gets the same grid as its large copy.
      {"elongated, small units", {0.1, 0.05, 0.02}, 1000, {18, 9, 4}},
      {"flat", {10.202, 10.202, 0.002}, 400, {10, 10, 1}},
      {"target below 4", {5, 5, 5}, 3, {1, 1, 1}},
      {"thin in x", {0.001, 10, 10}, 400, {1, 10, 10}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    const double box[6] = {1, 2, 3, 1 + c.ext[0], 2 + c.ext[1], 3 + c.ext[2]};
    int dims[3];
    lod_grid_dims_for_target(c.target, box, dims);
    EXPECT_EQ(dims[0], c.dims[0]);
    EXPECT_EQ(dims[1], c.dims[1]);
    EXPECT_EQ(dims[2], c.dims[2]);
  }
}

TEST(LodGridDims, GrowthAndLevelRules) {
  const double cube[6] = {0, 0, 0, 1, 1, 1};
  int d[3];
  lod_grid_dims_by_growth(100, 3, cube, d);
  EXPECT_EQ(std::make_tuple(d[0], d[1], d[2]), std::make_tuple(2, 3, 3));
  lod_grid_dims_by_growth(100, 1, cube, d);
  EXPECT_EQ(std::make_tuple(d[0], d[1], d[2]), std::make_tuple(1, 1, 1));
  // Cell limit 4166 stops a large budget: 16 x 16 x 16 = 4096.
  lod_grid_dims_by_growth(100000, 2, cube, d);
  EXPECT_LE(d[0] * d[1] * d[2], 4166);
  // One more layer along x would come within 300 of the limit or pass it, so the growth did not
  // stop early. For 16 cells a side that is 17 * 256 = 4352 against 3866.
  EXPECT_GT((d[0] + 1) * d[1] * d[2], 4166 - 300);
  const double flat[6] = {0, 0, 0, 10, 5, 2};
  lod_grid_dims_for_level(1, flat, d);
  EXPECT_EQ(std::make_tuple(d[0], d[1], d[2]), std::make_tuple(6, 3, 2));
  lod_grid_dims_for_level(3, flat, d);
  EXPECT_EQ(std::make_tuple(d[0], d[1], d[2]), std::make_tuple(11, 6, 3));
}

TEST(LodGridBox, GrowAndModelBox) {
  double box[6] = {0, 0, 0, 100, 10, 0};
  // Each side grows by 1 percent of its extent plus 0.001: 1.001 for 100, 0.101 for 10, and 0.001
  // for the flat z axis, which therefore gets a thickness.
  EXPECT_EQ(lod_grow_box(box), 0);
  EXPECT_NEAR(box[0], -1.001, 1e-12);
  EXPECT_NEAR(box[4], 10.101, 1e-12);
  EXPECT_NEAR(box[5], 0.001, 1e-12);
  double bad[6] = {1, 0, 0, 0, 1, 1};
  EXPECT_EQ(lod_grow_box(bad), 100);

  lod_part *part = nullptr;
  lod_part_create(&part);
  Soup tri;
  add_tri(tri, {0, 0, 0}, {1, 0, 0}, {0, 2, 0});
  lod_part_add_triangles(part, 1, tri.data());
  double m[6];
  lod_model_box(m, part, nullptr, 1);  // unplaced: the identity
  EXPECT_EQ(m[4], 2.0);
  const double up[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 5};
  // A null transform adds an identity placement; up shifts the second copy by 5 along z, so the
  // model box has to cover both, from 0 to 5.
  lod_part_add_transform(part, nullptr);
  lod_part_add_transform(part, up);
  lod_model_box(m, nullptr, &part, 1);
  EXPECT_EQ(m[2], 0.0);
  EXPECT_EQ(m[5], 5.0);
  lod_part_free(&part);
}

// Under one identity placement the model box skips the product for finite
// points: it must give the box the product gives, bit for bit (signed
// zeros, points that are not finite, large and tiny values).
TEST(LodGridBox, IdentityPlacementGivesTheBoxOfTheProduct) {
  const double inf = HUGE_VAL, nan = std::nan("");
  struct Case {
    const char *name;
    std::vector<Vec> points;
  } const kCases[] = {
      {"negative zeros", {{-0.0, -0.0, -0.0}, {-0.0, 1, -0.0}, {1, -0.0, 2}}},
      {"all negative zero", {{-0.0, -0.0, -0.0}, {-0.0, -0.0, -0.0}, {-0.0, -0.0, -0.0}}},
      {"mixed zeros", {{0.0, -0.0, 0.0}, {-0.0, 0.0, -0.0}, {-1, -0.0, 0.0}}},
      {"large and tiny", {{1e300, -1e300, 4e-320}, {-4e-320, 1e-300, -1e308}, {1.5, -2.5, 3.5}}},
      {"an infinite coordinate", {{inf, 0, 1}, {0, 1, 2}, {-1, -inf, 0}}},
      {"a NaN coordinate", {{0, nan, 1}, {0, 1, 2}, {-1, 3, 0}}},
      {"a NaN first", {{nan, nan, nan}, {0, 1, 2}, {-1, 3, 0}}},
      {"a sum that overflows", {{1e308, 1e308, 1e308}, {0, 1, 2}, {-1, 3, -0.0}}},
  };
  const double identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    Soup tri;
    add_tri(tri, c.points[0], c.points[1], c.points[2]);
    lod_part *part = nullptr;
    lod_part_create(&part);
    lod_part_add_triangles(part, 1, tri.data());
    lod_part_add_transform(part, nullptr);
    double got[6], want[6];
    lod_model_box(got, part, nullptr, 1);
    for (int a = 0; a < 3; ++a) {
      want[a] = kLodNone;
      want[a + 3] = -kLodNone;
    }
    for (const Vec &p : c.points) {
      double t[3];
      point_x_matrix4x3(identity, p.data(), t);
      outline_add_point(want, t, 0);
    }
    for (int a = 0; a < 6; ++a) {
      // Compares bit patterns, because == calls 0.0 and -0.0 equal and a NaN unequal to itself.
      uint64_t g, w;
      std::memcpy(&g, &got[a], 8);
      std::memcpy(&w, &want[a], 8);
      EXPECT_EQ(g, w) << a << ": " << got[a] << " vs " << want[a];
    }
    lod_part_free(&part);
  }
}

TEST(LodRasterise, ExactMarksTheCellsTheTriangleTouches) {
  // Ten by eight by six cells over this box are unit cubes, so cell (i, j, k) spans i to i + 1 and
  // so on, which the reference boxes below rely on.
  const double box[6] = {0, 0, 0, 10, 8, 6};
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> ux(0.01, 9.99), uy(0.01, 7.99), uz(0.01, 5.99);
  for (int n = 0; n < 60; ++n) {
    SCOPED_TRACE(n);
    Grid grid(box, 10, 8, 6);
    const Vec p = {ux(rng), uy(rng), uz(rng)}, q = {ux(rng), uy(rng), uz(rng)},
              r = {ux(rng), uy(rng), uz(rng)};
    lod_mark_triangle_cells(&grid.g, -1, 0, p.data(), q.data(), r.data());
    const std::set<Cell> marked = grid.occupied();
    for (int i = 0; i < 10; ++i)
      for (int j = 0; j < 8; ++j)
        for (int k = 0; k < 6; ++k) {
          // The reference and the rasteriser may round differently at a cell face. A cell shrunk
          // by eps and still hit must be marked, one enlarged by eps and still missed must not be,
          // and a cell grazed within eps may go either way.
          const double eps = 1e-6;
          const bool loose = triangle_overlaps_box(p, q, r, {i - eps, j - eps, k - eps},
                                                   {i + 1 + eps, j + 1 + eps, k + 1 + eps});
          const bool tight = triangle_overlaps_box(p, q, r, {i + eps, j + eps, k + eps},
                                                   {i + 1 - eps, j + 1 - eps, k + 1 - eps});
          const bool got = marked.count({i, j, k}) > 0;
          if (tight) {
            EXPECT_TRUE(got) << "missed cell " << i << " " << j << " " << k;
          }
          if (!loose) {
            EXPECT_FALSE(got) << "extra cell " << i << " " << j << " " << k;
          }
        }
  }
}

// Every column of every triangle of `soup` over a grid: the clipped polygon
// (where it answers) and the linear programs alone must give the same
// cells. Returns the columns the triangles reach.
int expect_quick_columns_match(const double *box, int nx, int ny, int nz, const Soup &soup) {
  Grid grid(box, nx, ny, nz);
  const lod_grid *g = &grid.g;
  const double size[3] = {g->dx, g->dy, g->dz};
  int reached = 0;
  for (size_t at = 0; at + 9 <= soup.size(); at += 9) {
    const double *p = &soup[at], *q = &soup[at + 3], *r = &soup[at + 6];
    int lo[3], hi[3];
    if (lod_triangle_cell_range(p, q, r, g, lo, hi) < 2) continue;
    // w becomes the axis on which the triangle spans the most cells, the lower axis on a tie; u
    // and v follow cyclically, so w = 1 gives u = 2 and v = 0. Each column runs along w.
    int w = 0;
    for (int axis = 1; axis < 3; ++axis)
      if (hi[axis] - lo[axis] > hi[w] - lo[w]) w = axis;
    const int u = (w + 1) % 3, v = (w + 2) % 3;
    double e1[3], e2[3];
    for (int a = 0; a < 3; ++a) {
      e1[a] = q[a] - p[a];
      e2[a] = r[a] - p[a];
    }
    const lod_column_triangle t = lod_column_setup(e1, e2, p, g, u, v, w, lo[w], hi[w]);
    for (int iu = lo[u]; iu <= hi[u]; ++iu)
      for (int iv = lo[v]; iv <= hi[v]; ++iv) {
        // The column bounds the rasteriser passes: the first from the grid,
        // each next one a cell further.
        double u_lo = g->box[u] + lo[u] * size[u] - p[u], v_lo = g->box[v] + lo[v] * size[v] - p[v];
        // Adds the step repeatedly instead of multiplying, because the sum can differ in the last
        // bits and both paths must see the rasteriser's own bounds.
        for (int s = lo[u]; s < iu; ++s) u_lo += size[u];
        for (int s = lo[v]; s < iv; ++s) v_lo += size[v];
        int f1 = -1, t1 = -1, f2 = -1, t2 = -1;
        // The flag set to true switches the clipped polygon off, so f1 and t1 come from the linear
        // programs alone.
        const bool plain = lod_column_cells(t, u_lo, u_lo + size[u], v_lo, v_lo + size[v], true, &f1, &t1);
        const bool quick = lod_column_cells(t, u_lo, u_lo + size[u], v_lo, v_lo + size[v], false, &f2, &t2);
        EXPECT_EQ(plain, quick) << "triangle " << at / 9 << " column " << iu << " " << iv;
        if (plain && quick) {
          EXPECT_EQ(f1, f2) << "triangle " << at / 9 << " column " << iu << " " << iv;
          EXPECT_EQ(t1, t2) << "triangle " << at / 9 << " column " << iu << " " << iv;
        }
        reached += plain;
      }
  }
  return reached;
}

Soup random_soup(int n, const double *box, unsigned seed, double shrink) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> unit(0, 1);
  Soup s;
  for (int t = 0; t < n; ++t) {
    Vec v[3];
    for (int c = 0; c < 3; ++c)
      for (int a = 0; a < 3; ++a) {
        const double x = box[a] + (box[a + 3] - box[a]) * unit(rng);
        // Pulls the second and third vertex toward the first: 1.0 leaves them anywhere in the box,
        // 0.08 keeps them within 8 percent of its extent. The first vertex must be set before the
        // others, which the loop order ensures.
        v[c][a] = c == 0 ? x : v[0][a] + (x - v[0][a]) * shrink;
      }
    add_tri(s, v[0], v[1], v[2]);
  }
  return s;
}

// Vertices moved onto the grid planes (the column bounds), on one axis or
// all, and faces lying in a plane of cell boundaries along the column axis.
Soup on_grid_planes(const double *box, int nx, int ny, int nz, unsigned seed) {
  const int dims[3] = {nx, ny, nz};
  Soup s = random_soup(200, box, seed, 1.0);
  for (size_t i = 0; i < s.size(); ++i) {
    const int a = static_cast<int>(i % 3);
    // i / 3 is the vertex number: every fourth vertex stays where it is, and the others are
    // rounded to the nearest plane on each axis.
    if ((i / 3) % 4 == 3) continue;
    const double d = (box[a + 3] - box[a]) / dims[a];
    s[i] = box[a] + std::round((s[i] - box[a]) / d) * d;
  }
  // The added face lies on the plane between cell layers 1 and 2: for z from -1.5 to 1.7 in 6
  // cells, at about -0.433.
  const double z = box[2] + 2 * ((box[5] - box[2]) / nz);
  add_tri(s, {box[0] + 0.3, box[1] + 0.2, z}, {box[3] - 0.4, box[1] + 0.5, z}, {box[0] + 1.1, box[4] - 0.3, z});
  return s;
}

TEST(LodRasterise, ClippedColumnsGiveTheCellsOfTheLinearPrograms) {
  const double box[6] = {-2.5, -2.0, -1.5, 2.5, 2.0, 1.7};
  const double far_box[6] = {1e5 - 2.5, 1e5 - 2.0, 1e5 - 1.5, 1e5 + 2.5, 1e5 + 2.0, 1e5 + 1.7};
  const double tiny_box[6] = {0, 0, 0, 4e-8, 3e-8, 2e-8};
  const double huge_box[6] = {-4e4, -3e4, -2e4, 4e4, 3e4, 2e4};
  Soup flat = random_soup(300, box, 5, 1.0);
  // Index 2 and every third after it are z coordinates, so the whole soup lies in z = 0.25.
  for (size_t i = 2; i < flat.size(); i += 3) flat[i] = 0.25;
  Soup slivers = random_soup(300, box, 6, 1.0);
  // Places the third vertex on the line from the first through the second, 1e-7 of the edge beyond
  // the second, which leaves practically no area.
  for (size_t t = 0; t + 9 <= slivers.size(); t += 9)
    for (int a = 0; a < 3; ++a) slivers[t + 6 + a] = slivers[t + 3 + a] + 1e-7 * (slivers[t + 3 + a] - slivers[t + a]);
  struct Case {
    const char *name;
    const double *box;
    int nx, ny, nz;
    Soup soup;
    // A floor on the columns reached, so that a case cannot pass merely because its triangles were
    // skipped or missed.
    int min_reached;
  } const kCases[] = {
      {"large triangles", box, 9, 7, 6, random_soup(300, box, 1, 1.0), 2000},
      {"small triangles", box, 17, 13, 11, random_soup(2000, box, 2, 0.08), 1700},
      {"sphere", box, 12, 10, 8, sphere_mesh(1.4, 3, {0.1, -0.2, 0.05}), 500},
      {"flat part", box, 9, 7, 6, flat, 800},
      {"slivers", box, 9, 7, 6, slivers, 900},
      {"vertices and faces on the grid planes", box, 10, 8, 6, on_grid_planes(box, 10, 8, 6, 3), 1500},
      {"far from the origin", far_box, 9, 7, 6, random_soup(300, far_box, 4, 1.0), 2000},
      {"cells below the quick size", tiny_box, 6, 5, 4, random_soup(200, tiny_box, 7, 1.0), 800},
      {"large model", huge_box, 9, 7, 6, random_soup(300, huge_box, 8, 1.0), 2000},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_GE(expect_quick_columns_match(c.box, c.nx, c.ny, c.nz, c.soup), c.min_reached);
  }
}

TEST(LodRasterise, SmallAndThinTriangles) {
  const double box[6] = {0, 0, 0, 10, 10, 10};
  {
    Grid grid(box, 10, 10, 10);
    const double p[3] = {3.1, 4.1, 5.1}, q[3] = {3.5, 4.2, 5.3}, r[3] = {3.2, 4.8, 5.9};
    lod_mark_triangle_cells(&grid.g, -1, 0, p, q, r);
    EXPECT_EQ(grid.occupied(), (std::set<Cell>{{3, 4, 5}}));
  }
  {
    Grid grid(box, 10, 10, 10);
    // Runs from x = 0.5 to 7.5 inside the row y = 2, z = 2; no cell between may be left out,
    // however thin the triangle is there.
    const double p[3] = {0.5, 2.5, 2.5}, q[3] = {7.5, 2.6, 2.5}, r[3] = {0.5, 2.55, 2.6};
    lod_mark_triangle_cells(&grid.g, -1, 0, p, q, r);
    std::set<Cell> run;
    for (int i = 0; i <= 7; ++i) run.insert({i, 2, 2});
    EXPECT_EQ(grid.occupied(), run);
  }
}

TEST(LodRasterise, SamplingStaysOnTheTriangleAndCounts) {
  const double box[6] = {0, 0, 0, 10, 8, 6};
  Grid grid(box, 10, 8, 6);
  const Vec p = {0.5, 0.5, 0.5}, q = {9.5, 1.5, 2.5}, r = {2.5, 7.5, 5.5};
  // The counter runs on across calls, so the difference is what counts. N steps per edge give (N +
  // 1) * (N + 2) / 2 lattice points, here 11 * 12 / 2 = 66.
  const int before = lod_sample_counter();
  lod_sample_triangle_cells(&grid.g, p.data(), q.data(), r.data());
  // Longest edge about 9.3 at cell size 1: N = 10, 66 lattice points.
  EXPECT_EQ(lod_sample_counter() - before, 66);
  Grid exact(box, 10, 8, 6);
  lod_mark_triangle_cells(&exact.g, -1, 0, p.data(), q.data(), r.data());
  const std::set<Cell> sampled = grid.occupied(), all = exact.occupied();
  // Sampled points lie on the triangle, so a cell that the exact form does not mark is an error;
  // cells crossed between samples may be absent, hence the looser bound of half below.
  for (const Cell &c : sampled) EXPECT_TRUE(all.count(c));
  EXPECT_GT(sampled.size(), all.size() / 2);
}

TEST(LodRasterise, SamplingOfAThinGridFollowsTheCellsSpanned) {
  // A slab: the thin axis's one cell sets the lattice step, yet the triangle
  // spans only two cells a side; a lattice at that step would take half a
  // million points to find three cells.
  const double box[6] = {0, 0, 0, 4000, 4000, 3};
  Grid grid(box, 2, 2, 1);
  const Vec p = {0, 0, 0}, q = {4000, 0, 0}, r = {0, 4000, 3};
  const int before = lod_sample_counter();
  lod_sample_triangle_cells(&grid.g, p.data(), q.data(), r.data());
  EXPECT_LT(lod_sample_counter() - before, 100);
  // The slanted edge x + y = 4000 meets cell (1, 1, 0) just at its corner (2000, 2000), and that
  // cell is not expected.
  EXPECT_EQ(grid.occupied(), (std::set<Cell>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
}

TEST(LodRasterise, PointCellClampsAndThinAxes) {
  // z has no extent, so the cell index cannot come from a division; the last of the three layers,
  // k = 2, is expected whatever z is.
  const double box[6] = {0, 0, 0, 10, 10, 0};
  Grid grid(box, 5, 5, 3);
  struct Case {
    Vec p;
    int i, j, k;
  } const kCases[] = {
      {{0, 0, 0}, 0, 0, 2}, {{9.99, 2.1, 7}, 4, 1, 2}, {{-3, 12, 0}, 0, 4, 2}, {{10, 10, 0}, 4, 4, 2},
  };
  // Points outside go to the nearest border cell: x = -3 gives 0 and y = 12 gives 4, as does 10,
  // which lies on the upper face.
  for (const Case &c : kCases) {
    int i, j, k;
    lod_point_cell(c.p.data(), &grid.g, &i, &j, &k);
    EXPECT_EQ(std::make_tuple(i, j, k), std::make_tuple(c.i, c.j, c.k));
  }
}

TEST(LodRasterise, MarkCellRecordsSourcesOnce) {
  const double box[6] = {0, 0, 0, 2, 2, 2};
  Grid grid(box, 2, 2, 2);
  const double pt[2] = {0.5, 0.25};
  lod_mark_cell(&grid.g, 7, 3, pt, 1, 0, 1);
  lod_mark_cell(&grid.g, 7, 3, pt, 1, 0, 1);  // same source again: not recorded
  lod_mark_cell(&grid.g, 8, 3, nullptr, 1, 0, 1);
  // Source -1 marks the cell without recording a source, so the lists of this cell stay empty.
  lod_mark_cell(&grid.g, -1, 0, nullptr, 0, 0, 0);
  EXPECT_TRUE(grid.g.flags[1][0][1] & LOD_OCCUPIED);
  EXPECT_TRUE(grid.g.flags[0][0][0] & LOD_OCCUPIED);
  const lod_cell_lists &l = grid.g.lists[1][0][1];
  ASSERT_EQ(XAR_COUNT(&l.b), 2);
  EXPECT_EQ(l.a[0], 7);
  EXPECT_EQ(l.a[1], 8);
  // The repeated call adds nothing and the call for source 8 has no point, which leaves one.
  EXPECT_EQ(XAR_COUNT(&l.points), 1);
  EXPECT_EQ(l.points[0][1], 0.25);
  EXPECT_EQ(XAR_COUNT(&grid.g.lists[0][0][0].b), 0);
}

TEST(LodFill, OutsideInsideAndBoundary) {
  const double box[6] = {0, 0, 0, 6, 6, 6};
  {
    // A closed shell of occupied cells around an empty 2x2x2 inside.
    Grid grid(box, 6, 6, 6);
    // The cube from 1 to 4 has 64 cells, of which the inner 8 stay empty and 56 are marked. It
    // sits one cell away from the grid border, so the fill can go round it.
    for (int i = 1; i <= 4; ++i)
      for (int j = 1; j <= 4; ++j)
        for (int k = 1; k <= 4; ++k)
          if (i == 1 || i == 4 || j == 1 || j == 4 || k == 1 || k == 4)
            lod_mark_cell(&grid.g, -1, 0, nullptr, i, j, k);
    ASSERT_EQ(lod_fill_outside(&grid.g, nullptr), 0);
    EXPECT_EQ(grid.state(2, 2, 2), 0) << "enclosed cell stays unreached";
    EXPECT_EQ(grid.state(3, 3, 2), 0);
    EXPECT_EQ(grid.state(0, 3, 3), LOD_TOSSED);
    EXPECT_TRUE(grid.g.flags[1][2][2] & LOD_BOUNDARY);
    EXPECT_FALSE(grid.g.flags[2][2][2] & LOD_BOUNDARY);
    int tossed = 0;
    for (int i = 0; i < 6; ++i)
      for (int j = 0; j < 6; ++j)
        for (int k = 0; k < 6; ++k) tossed += grid.state(i, j, k) == LOD_TOSSED;
    EXPECT_EQ(tossed, 216 - 64);
  }
  {
    Grid grid(box, 6, 6, 6);
    for (int i = 0; i < 6; ++i)
      for (int j = 0; j < 6; ++j)
        for (int k = 0; k < 6; ++k) lod_mark_cell(&grid.g, -1, 0, nullptr, i, j, k);
    // With every cell occupied there is no outside cell; the border of the grid itself then makes
    // a cell a boundary cell.
    ASSERT_EQ(lod_fill_outside(&grid.g, nullptr), 0);
    for (int i = 0; i < 6; ++i)
      for (int j = 0; j < 6; ++j)
        for (int k = 0; k < 6; ++k) {
          const bool border = i == 0 || j == 0 || k == 0 || i == 5 || j == 5 || k == 5;
          EXPECT_EQ((grid.g.flags[i][j][k] & LOD_BOUNDARY) != 0, border);
          EXPECT_NE(grid.state(i, j, k), LOD_TOSSED);
        }
  }
}

TEST(LodFill, RecursiveFloodMatchesTheSweeps) {
  const double box[6] = {0, 0, 0, 8, 8, 8};
  Grid a(box, 8, 8, 8), b(box, 8, 8, 8);
  // A 4 by 4 plate one cell thick, open on both sides, so the flood must turn round its edges.
  for (Grid *g : {&a, &b})
    for (int i = 2; i <= 5; ++i)
      for (int j = 2; j <= 5; ++j) lod_mark_cell(&g->g, -1, 0, nullptr, i, j, 4);
  lod_fill_outside(&a.g, nullptr);
  // The start cell gets its mark here, before the call, and the flood spreads from it.
  b.g.flags[0][0][0] |= LOD_TOSSED;
  lod_fill_outside_recursive(&b.g, 0, 0, 0);
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 8; ++j)
      for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(a.state(i, j, k) == LOD_TOSSED, b.state(i, j, k) == LOD_TOSSED);
        EXPECT_EQ(a.g.flags[i][j][k] & LOD_BOUNDARY, b.g.flags[i][j][k] & LOD_BOUNDARY);
      }
}

int g_progress_calls = 0, g_progress_sum = 0;
void progress(int increase) {
  ++g_progress_calls;
  g_progress_sum += increase;
}

TEST(LodFill, ProgressOnlyWhenNotQuiet) {
  const double box[6] = {0, 0, 0, 12, 12, 12};
  for (const int quiet : {1, 0}) {
    SCOPED_TRACE(quiet);
    Grid grid(box, 12, 12, 12);
    grid.g.quiet = quiet;
    g_progress_calls = g_progress_sum = 0;
    msg_display_reset();
    msg_set_hook(count_hook);
    // Output is switched off first, so that the later check for 0 shows the fill restoring the
    // caller's state rather than leaving its own.
    msg_output_off();
    g_hook_calls = g_hook_output_off = 0;
    ASSERT_EQ(lod_fill_outside(&grid.g, progress), 0);
    // The message line comes at the same sweep and once more at the end.
    EXPECT_EQ(g_hook_calls, quiet ? 0 : 2);
    EXPECT_EQ(g_hook_output_off, 0);
    EXPECT_EQ(msg_output_on(), 0) << "the former output state comes back";
    msg_display_reset();
    if (quiet) {
      EXPECT_EQ(g_progress_calls, 0);
    } else {
      // Six sweeps reach the centre: one report, at the start of sweep 2,
      // when the border (728 cells) and the first layer inside (488) are reached.
      EXPECT_EQ(g_progress_calls, 1);
      // 12 cubed minus 10 cubed is 728 and 10 cubed minus 8 cubed is 488, so integer division of
      // 121600 by 1728 gives 70 percent.
      EXPECT_EQ(g_progress_sum, (728 + 488) * 100 / 1728);
    }
  }
}

TEST(LodFill, StopIsPolledOncePerSweep) {
  const double box[6] = {0, 0, 0, 6, 6, 6};
  Grid grid(box, 6, 6, 6);
  grid.g.stoppable = 1;
  grid.g.quiet = 0;
  msg_display_reset();
  msg_output_off();
  // Lets one poll pass, so two calls in total mean one poll in each sweep.
  arm_stop(1);  // the second sweep stops
  EXPECT_EQ(lod_fill_outside(&grid.g, nullptr), 26);
  EXPECT_EQ(g_stop_calls, 2);
  EXPECT_EQ(msg_output_on(), 0) << "a stop also sets the output back";
  msg_display_reset();
  arm_stop(-1);
}

TEST(LodSampleGrid, KeepsTheNearestSamplePerCorner) {
  const double box[6] = {0, 0, 0, 2, 2, 2};
  void *points = lod_pool_create(sizeof(double[3]), 10);
  // The first three samples fall into cell (0, 0, 0) and compete for its eight corners; the fourth
  // is alone in cell (1, 1, 1).
  const double pts[][3] = {{0.5, 0.5, 0.5}, {0.1, 0.1, 0.1}, {0.9, 0.9, 0.9}, {1.5, 1.5, 1.5}};
  for (const auto &p : pts) {
    double *d = static_cast<double *>(lod_pool_extend_one(&points));
    d[0] = p[0];
    d[1] = p[1];
    d[2] = p[2];
  }
  lod_sample_grid grid = nullptr;
  lod_build_sample_grid(box, 2, 2, 2, &points, &grid);
  ASSERT_NE(grid, nullptr);
  const lod_cell_samples *c = grid[0][0][0];
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->s[0][0][0].p[0], 0.1);
  EXPECT_NEAR(c->s[0][0][0].d2, 0.03, 1e-12);
  EXPECT_EQ(c->s[1][1][1].p[0], 0.9);
  // Squared distances to corner (1, 0, 0) are 0.75 for the 0.5 sample, 0.83 for 0.1 and 1.63 for
  // 0.9.
  EXPECT_EQ(c->s[1][0][0].p[0], 0.5) << "nearer than the later samples";
  // A cell without samples has no record, so a reader of the grid must test for null.
  EXPECT_EQ(grid[0][1][0], nullptr);
  ASSERT_NE(grid[1][1][1], nullptr);
  EXPECT_EQ(grid[1][1][1]->s[0][1][0].p[2], 1.5);
  // Takes the dimensions again because the grid pointer does not carry them, and clears the
  // pointer. The pool of points is freed separately.
  lod_cell_sample_grid_free(&grid, 2, 2, 2);
  EXPECT_EQ(grid, nullptr);
  lod_pool_free(&points);
}

}  // namespace
