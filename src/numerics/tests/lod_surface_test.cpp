/*
 * Tests the stages that turn solid grid cells into a triangle surface, from single functions up to
 * a whole extraction. Solid flags decide which grid points become corners; creating the corners
 * goes with filling the corner-index grid, the boundary faces are built from that grid, and corner
 * positions reach the output vertices last. The snapping tests use hand-made corner pools instead
 * and require the indexed path to equal the plain scan exactly. Expected counts follow from
 * geometry: two triangles for a cell face that borders a non-solid cell or the outside.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"
#include "lod_test_util.h"
#include "numerics/det.h"
#include "numerics/lod.h"
#include "numerics/lod_int.h"

using namespace lodtest;

namespace {

// Solid flags [nx][ny][nz] and corner indices [nx+1][ny+1][nz+1].
struct WorkGrids {
  int nx, ny, nz;
  int ***solid = nullptr, ***ci = nullptr;
  WorkGrids(int x, int y, int z) : nx(x), ny(y), nz(z) {
    EXPECT_EQ(lod_alloc_work_grids(x, y, z, &solid, &ci), 0);
    // The tests set just the cells they want solid, so the grids have to be cleared first.
    lod_clear_work_grids(solid, ci, x, y, z);
  }
  // The struct owns both grids and releases each with one call. Pass it by reference, since a copy
  // would hold the same pointers and release them again.
  ~WorkGrids() {
    rlsmem(solid);
    rlsmem(ci);
  }
};

// The 2x2x2 block around grid point (1, 1, 1) from a bit mask in cell order.
int classify(int mask, int sheets[8]) {
  // Cell c sits at [c >> 2][(c >> 1) & 1][c & 1], so c = 6 is cell (1, 1, 0). The dimensions 2, 2,
  // 2 make (1, 1, 1) the one interior grid point, with eight real cells around it.
  WorkGrids w(2, 2, 2);
  for (int c = 0; c < 8; ++c) w.solid[c >> 2][(c >> 1) & 1][c & 1] = (mask >> c) & 1;
  return lod_classify_corner(1, 1, 1, 2, 2, 2, w.solid, sheets);
}

// Two cells belong to one sheet when a chain of shared faces links them, that is, when their
// numbers differ in one bit from step to step. Mask 0x4B has cells 0, 1, 3 and 6: 0-1 and 1-3
// share faces, while 6 would need 2, 4 or 7, so there are two sheets. The table also fixes the
// numbering: a single cell cut off from a connected rest gets sheet 0 and the rest gets 1.
TEST(LodClassifyCorner, SheetsTable) {
  constexpr int N = -1;
  struct Case {
    const char *name;
    int mask;  // bit c = cell c solid, c = 4s + 2t + u
    int expected;
    bool check;     // sheets are assigned (2 to 5 solid cells)
    int sheets[8];  // -1 for non-solid cells
  } const kCases[] = {
      {"empty", 0x00, 0, false, {}},
      {"full", 0xFF, 0, false, {}},
      {"one cell", 0x01, 1, false, {}},
      {"six cells", 0x7E, 1, false, {}},
      {"face pair", 0x03, 1, true, {0, 0, N, N, N, N, N, N}},
      {"edge pair", 0x09, 2, true, {0, N, N, 1, N, N, N, N}},
      {"opposite corners", 0x81, 2, true, {0, N, N, N, N, N, N, 1}},
      {"L of three", 0x07, 1, true, {0, 0, 0, N, N, N, N, N}},
      {"pair and a separate cell", 0x83, 2, true, {1, 1, N, N, N, N, N, 0}},
      {"three separate cells", 0x29, 3, true, {0, N, N, 1, N, 2, N, N}},
      {"flat face of four", 0x0F, 1, true, {0, 0, 0, 0, N, N, N, N}},
      {"four separate cells", 0x69, 4, true, {0, N, N, 1, N, 2, 3, N}},
      {"chain of three and a separate cell", 0x4B, 2, true, {1, 1, N, 1, N, N, 0, N}},
      {"two separate face pairs", 0xC3, 2, true, {0, 0, N, N, N, N, 1, 1}},
      {"five, one cell apart", 0x97, 2, true, {1, 1, 1, N, 1, N, N, 0}},
      {"five connected", 0xC7, 1, true, {0, 0, 0, N, N, N, 0, 0}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    int sheets[8];
    EXPECT_EQ(classify(c.mask, sheets), c.expected);
    if (c.check) {
      for (int k = 0; k < 8; ++k) EXPECT_EQ(sheets[k], c.sheets[k]) << "cell " << k;
    }
    // With no sheets array the result just tells whether the point lies on the surface. Mask 0x81
    // gives 2 with the array and 1 without; empty and full blocks give 0 both ways.
    EXPECT_EQ(classify(c.mask, nullptr), c.expected ? 1 : 0) << "without sheet analysis";
  }
}

TEST(LodCorners, EdgeContactSplitsOnlyInManifoldMode) {
  // Cells (0,0,0) and (1,1,0) of a 2x2x1 grid touch along the edge x=y=1.
  const double box[6] = {0, 0, 0, 2, 2, 1};
  for (const int manifold : {0, 1}) {
    SCOPED_TRACE(manifold);
    WorkGrids w(2, 2, 1);
    // The two solid cells are diagonal neighbours, so their twelve faces are all boundary faces:
    // 12 * 2 = 24 triangles in both modes. The modes differ in the two grid points on the common
    // edge, which gives 16 corners when split and 14 when shared.
    w.solid[0][0][0] = w.solid[1][1][0] = 1;
    lod_grid g = {};
    g.manifold = manifold;
    lod_output *out = nullptr;
    lod_output_create(&out);
    out->corners = lod_pool_create(sizeof(lod_corner), 100);
    // The split list belongs to an extraction; run one over these cells.
    lod_grid_alloc_cells(&g, 2, 2, 1);
    lod_grid_set_box(&g, box);
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j) g.flags[i][j][0] = (i == j) ? LOD_OCCUPIED : LOD_TOSSED;
    // With no parts and no points there is nothing to snap to. The corners keep their grid
    // positions and the volume is exactly that of two unit cells.
    ASSERT_EQ(lod_extract_surface(&g, nullptr, 0, nullptr, box, 2, 2, 1, 9, out, w.solid, w.ci, 0,
                                  LOD_SOLID_NOT_TOSSED),
              0);
    Output o;
    // The swap hands the extracted record to o, whose helpers measure it, and leaves the record o
    // started with in out for release.
    std::swap(o.out, out);
    lod_output_free(&out);
    EXPECT_EQ(o.triangles(), 24);
    EXPECT_NEAR(o.volume(), 2.0, 1e-12);
    if (manifold) {
      ASSERT_NE(o.out->corners, nullptr);
      EXPECT_EQ(lod_pool_count(&o.out->corners), 16);
      EXPECT_TRUE(closed_and_oriented(o));
      EXPECT_LT(w.ci[1][1][0], -99) << "split point marked in the corner-index grid";
    } else {
      EXPECT_EQ(o.out->corners, nullptr);
      EXPECT_EQ(lod_pool_count(&o.out->vertices), 24 * 3) << "14 corners, each used, plus copies";
      lod_grid_free_cells(&g);
    }
    if (manifold) lod_grid_free_cells(&g);
  }
}

TEST(LodFaces, OneCellGivesAnOutwardClosedBox) {
  WorkGrids w(1, 1, 1);
  w.solid[0][0][0] = 1;
  // Three different side lengths give a volume of 1 * 2 * 3 = 6 and a cell centre of (0.5, 1,
  // 1.5), which the normal check below relies on.
  const double box[6] = {0, 0, 0, 1, 2, 3};
  void *corners = lod_pool_create(sizeof(lod_corner), 100);
  lod_grid g = {};
  lod_create_corners(1, 1, 1, w.solid, w.ci, box, &corners, &g);
  ASSERT_EQ(lod_pool_count(&corners), 8);
  Output o;
  lod_group_append(&o.out->groups);
  lod_add_boundary_faces(1, 1, 1, w.solid, w.ci, o.out, &g);
  // Triangles hold vertex indices, so the volume and the normals can be measured only after the
  // corner positions have been written to the vertex pool.
  lod_output_corner_vertices(&corners, &o.out->vertices, &g);
  EXPECT_EQ(o.triangles(), 12);
  EXPECT_NEAR(o.volume(), 6.0, 1e-12);
  // Every face normal points away from the cell centre.
  o.each_triangle([](const lod_vertex *a, const lod_vertex *b, const lod_vertex *c) {
    // The cross product of two edges points outward when a, b, c run counter-clockwise seen from
    // outside. Comparing it with the direction from the cell centre to the triangle's centroid is
    // enough because a box is convex.
    const Vec n = cross(sub({b->x, b->y, b->z}, {a->x, a->y, a->z}), sub({c->x, c->y, c->z}, {a->x, a->y, a->z}));
    const Vec out = sub({(a->x + b->x + c->x) / 3, (a->y + b->y + c->y) / 3, (a->z + b->z + c->z) / 3}, {0.5, 1, 1.5});
    EXPECT_GT(dot(n, out), 0);
  });
  lod_pool_free(&corners);
}

TEST(LodFaces, GroupsSwitchBeforeTheArrayLimit) {
  // A checkerboard of isolated solid cells: 12 triangles each.
  const int n = 25;
  WorkGrids w(n, n, n);
  int cells = 0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      for (int k = 0; k < n; ++k)
        if ((i + j + k) % 2 == 0) {
          w.solid[i][j][k] = 1;
          ++cells;
        }
  const double box[6] = {0, 0, 0, 1, 1, 1};
  void *corners = lod_pool_create(sizeof(lod_corner), 100);
  lod_grid g = {};
  lod_create_corners(n, n, n, w.solid, w.ci, box, &corners, &g);
  Output o;
  lod_group_append(&o.out->groups);
  lod_add_boundary_faces(n, n, n, w.solid, w.ci, o.out, &g);
  EXPECT_EQ(o.triangles(), cells * 12);
  ASSERT_EQ(XAR_COUNT(&o.out->groups), 2);
  const int first = XAR_COUNT(&o.out->groups[0].triangles);
  // The slack of 12 is the triangle count of one isolated cell: the first group may stop short
  // when the next cell would not fit, but by no more than that.
  EXPECT_GT(first, kLodMaxGroupTriangles - 12);
  EXPECT_LE(first, kLodMaxGroupTriangles);
  lod_pool_free(&corners);
}

// A pool of corners at the given points.
void *corner_pool(const std::vector<Vec> &pts) {
  // Corner c of the pool is pts[c], and the caller releases the pool. Starting best at kLodNone
  // lets the first triangle within reach win. The grid indices i, j and k are not set here.
  void *pool = lod_pool_create(sizeof(lod_corner), 100);
  for (const Vec &p : pts) {
    lod_corner *c = static_cast<lod_corner *>(lod_pool_extend_one(&pool));
    c->x = p[0];
    c->y = p[1];
    c->z = p[2];
    c->best = kLodNone;
  }
  return pool;
}

TEST(LodSnap, NearestPointRegions) {
  // A right triangle in the plane z = 0 with legs of length 2. The corner (1.5, 1.5, 0) projects
  // onto edge qr at ((-0.5)(-2) + 1.5 * 2) / 8 = 0.5, hence the expected point (1, 1, 0).
  const double p[3] = {0, 0, 0}, q[3] = {2, 0, 0}, r[3] = {0, 2, 0};
  struct Case {
    const char *name;
    Vec corner;
    Vec expected;
  } const kCases[] = {
      {"above the middle: foot point", {0.5, 0.5, 0.7}, {0.5, 0.5, 0}},
      {"beyond vertex q", {2.5, -0.5, 0.2}, {2, 0, 0}},
      {"beyond edge pq", {1, -0.5, 0.1}, {1, 0, 0}},
      {"beyond the long edge", {1.5, 1.5, 0}, {1, 1, 0}},
      {"below the middle of edge pq", {1, -3, 0}, {1, 0, 0}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    void *pool = corner_pool({c.corner});
    lod_snap_corners_to_triangle(p, q, r, &pool, 1, 10.0, nullptr, 4, nullptr);
    const lod_corner *k = lod_corner_at(&pool, 0);
    EXPECT_NEAR(k->bx, c.expected[0], 1e-12);
    EXPECT_NEAR(k->by, c.expected[1], 1e-12);
    EXPECT_NEAR(k->bz, c.expected[2], 1e-12);
    EXPECT_EQ(k->attribute, 4);
    // The order p, q, r turns from +x to +y, so the unit normal is +z.
    EXPECT_EQ(k->nz, 1.0);
    lod_pool_free(&pool);
  }
  // Outside the reach the corner is not offered.
  void *pool = corner_pool({{0.5, 0.5, 3}});
  lod_snap_corners_to_triangle(p, q, r, &pool, 1, 1.0, nullptr, 4, nullptr);
  EXPECT_EQ(lod_corner_at(&pool, 0)->best, kLodNone);
  // A degenerate triangle never supplies a point.
  const double line[3] = {1, 0, 0};
  // The corner is 3 away and the reach is 10, so distance cannot be the reason for the refusal
  // here. The pool can be used again because the previous call left best at kLodNone.
  lod_snap_corners_to_triangle(p, q, line, &pool, 1, 10.0, nullptr, 4, nullptr);
  EXPECT_EQ(lod_corner_at(&pool, 0)->best, kLodNone);
  lod_pool_free(&pool);
}

// Offers the triangles of `soup` to the corners at the grid points of `box`
// picked by `keep`, once through the index (its box bound, the grid search
// or the indexed scan) and once by the plain scan of the pool: every best
// distance, nearest point, normal and attribute must agree.
void expect_index_matches_scan(const double box[6], int nx, int ny, int nz, const Soup &soup,
                               bool (*keep)(int, int, int), int min_snapped) {
  std::vector<Vec> pts;
  std::vector<std::array<int, 3>> at;
  const double sx = (box[3] - box[0]) / nx, sy = (box[4] - box[1]) / ny, sz = (box[5] - box[2]) / nz;
  for (int i = 0; i <= nx; ++i)
    for (int j = 0; j <= ny; ++j)
      for (int k = 0; k <= nz; ++k)
        if (keep(i, j, k)) {
          pts.push_back({box[0] + i * sx, box[1] + j * sy, box[2] + k * sz});
          at.push_back({i, j, k});
        }
  void *a = corner_pool(pts), *b = corner_pool(pts);
  const int count = static_cast<int>(pts.size());
  // The loop copies the pool handles, but the corners reached through them are the shared ones.
  // The grid indices go in before the index is built, and into both pools so that they differ in
  // nothing but the search path.
  for (void *pool : {a, b})
    for (int c = 0; c < count; ++c) {
      lod_corner *k = lod_corner_at(&pool, c);
      k->i = at[c][0];
      k->j = at[c][1];
      k->k = at[c][2];
    }
  lod_corner_index index = {};
  lod_corner_index_build(&index, &a, box, nx, ny, nz);
  const double reach = 1.5 * std::fmax(sx, std::fmax(sy, sz));
  // Nine doubles make a triangle; an empty soup runs no pass. The triangle number goes in as the
  // attribute, so a tie settled differently by the two paths shows up as a mismatch.
  for (size_t t = 0; t + 9 <= soup.size(); t += 9) {
    const double *p = &soup[t], *q = &soup[t + 3], *r = &soup[t + 6];
    const int id = static_cast<int>(t / 9);
    lod_snap_corners_to_triangle(p, q, r, &a, count, reach, nullptr, id, &index);
    lod_snap_corners_to_triangle(p, q, r, &b, count, reach, nullptr, id, nullptr);
  }
  int snapped = 0;
  for (int c = 0; c < count; ++c) {
    const lod_corner *x = lod_corner_at(&a, c), *y = lod_corner_at(&b, c);
    // Exact equality is intended: the index may skip triangles or corners that cannot win, but
    // must not change the arithmetic or the winner.
    ASSERT_EQ(x->best, y->best) << c;
    EXPECT_EQ(x->bx, y->bx);
    EXPECT_EQ(x->by, y->by);
    EXPECT_EQ(x->bz, y->bz);
    EXPECT_EQ(x->nx, y->nx);
    EXPECT_EQ(x->nz, y->nz);
    EXPECT_EQ(x->attribute, y->attribute) << c;
    snapped += x->best < kLodNone;
  }
  // Two pools in which nothing was snapped would also agree, so a minimum number of snapped
  // corners keeps the comparison meaningful.
  EXPECT_GE(snapped, min_snapped);
  lod_corner_index_free(&index);
  lod_pool_free(&a);
  lod_pool_free(&b);
}

// On the 12 x 9 x 7 grid this drops two of the eight k values for each i, j and keeps 780 of 1040
// points, leaving gaps in the grid. few_points keeps 17 of them.
bool most_points(int i, int j, int k) { return (i * 7 + j * 3 + k) % 4 != 1; }
bool every_point(int, int, int) { return true; }
bool few_points(int i, int j, int k) { return (i * 5 + j * 3 + k) % 61 == 0; }

Soup random_triangles(int n, double lo, double hi, double shrink, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(lo, hi);
  Soup s;
  for (int t = 0; t < n; ++t) {
    Vec v[3];
    for (Vec &x : v)
      for (double &c : x) c = u(rng) * (t % 3 == 0 ? 1.0 : shrink);
    add_tri(s, v[0], v[1], v[2]);
  }
  return s;
}

// Slivers around the smallest angle the box bound takes (sine 1e-3) and
// far below it, short edges and long ones, crossing the grid.
Soup slivers() {
  Soup s;
  int n = 0;
  for (double thin : {2e-3, 1.01e-3, 0.99e-3, 1e-6, 1e-9})
    for (double len : {0.01, 0.3, 2.0}) {
      const double x = -0.9 + 0.11 * (n % 17), y = -0.8 + 0.07 * (n % 23);
      // The last two vertices differ by len * thin in y and thin in z: 0.004 and 0.002 for len = 2
      // and thin = 2e-3. The counter n shifts the start point so that the slivers meet different
      // cells.
      add_tri(s, {x, y, 0.1 * (n % 5)}, {x + len, y + len * 0.5, 0.2}, {x + len, y + len * (0.5 + thin), 0.2 + thin});
      ++n;
    }
  return s;
}

// Grid point (0.5, 0.5, 0.5) first meets a plane just above it, then one
// just below whose foot point lies past an edge by less than the side
// tolerance: the foot point is nearer, though outside the triangle's box.
Soup foot_past_an_edge() {
  // The first plane is 1.005e-8 away and the second 1e-8, so the second foot point wins. The
  // second triangle's box starts 1.5e-9 to the side, at a distance of about 1.011e-8, which is
  // more than the best so far; a box bound without slack would wrongly skip it.
  const double h = 1e-8, past = 1.5e-9;
  Soup s;
  add_tri(s, {0.3, 0.3, 0.5 + 1.005 * h}, {0.7, 0.3, 0.5 + 1.005 * h}, {0.5, 0.7, 0.5 + 1.005 * h});
  add_tri(s, {0.5 + past, 0.25, 0.5 - h}, {0.9, 0.5, 0.5 - h}, {0.5 + past, 0.75, 0.5 - h});
  return s;
}

// The same shapes far from the origin, where rounding is coarser.
Soup moved(Soup s, double by) {
  // Near 1e5 neighbouring doubles are about 1.5e-11 apart. The grid box has to be moved by the
  // same amount, as far_box is.
  for (double &c : s) c += by;
  return s;
}

TEST(LodSnap, IndexedSnappingGivesTheSameResultAsThePlainScan) {
  // The sides 3, 2.25 and 1.75 over 12, 9 and 7 cells give cells of 0.25, so the reach is 0.375.
  // The random triangles run past this box on all sides.
  const double box[6] = {-1, -1, -1, 2, 1.25, 0.75};
  const double far_box[6] = {1e5 - 1, 1e5 - 1, 1e5 - 1, 1e5 + 2, 1e5 + 1.25, 1e5 + 0.75};
  const double cube_box[6] = {-0.5, -0.5, -0.5, 1.5, 1.5, 1.5};
  const double unit_box[6] = {0, 0, 0, 1, 1, 1};
  struct Case {
    const char *name;
    const double *box;
    int nx, ny, nz;
    Soup soup;
    bool (*keep)(int, int, int);
    int min_snapped;
  } const kCases[] = {
      {"random triangles, most grid points", box, 12, 9, 7, random_triangles(300, -1.2, 2.2, 0.3, 2),
       most_points, 200},
      {"random triangles, few corners (indexed scan)", box, 12, 9, 7,
       random_triangles(300, -1.2, 2.2, 0.3, 5), few_points, 3},
      // Axis-aligned faces on grid planes: box and true distance coincide,
      // and neighbouring faces tie.
      {"cube on the grid planes", cube_box, 8, 8, 8, box_mesh({0, 0, 0}, {1, 1, 1}), every_point, 300},
      {"cube between grid planes", cube_box, 8, 8, 8, box_mesh({0.1, 0.05, 0.2}, {0.9, 1.1, 1.3}),
       every_point, 300},
      {"curved surface", box, 12, 9, 7, sphere_mesh(0.7, 3, {0.4, 0.1, -0.1}), every_point, 100},
      {"foot point past an edge", unit_box, 4, 4, 4, foot_past_an_edge(), every_point, 50},
      {"slivers", box, 12, 9, 7, slivers(), every_point, 50},
      {"slivers far from the origin", far_box, 12, 9, 7, moved(slivers(), 1e5), every_point, 50},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    expect_index_matches_scan(c.box, c.nx, c.ny, c.nz, c.soup, c.keep, c.min_snapped);
  }
}

}  // namespace

namespace {

TEST(LodExtract, SolidRuleTakesAllOrOnlyInnerCells) {
  const double box[6] = {0, 0, 0, 3, 3, 3};
  struct Case {
    const char *name;
    int rule;
    int triangles;
    double volume;
  } const kCases[] = {
      {"not tossed", LOD_SOLID_NOT_TOSSED, 108, 27.0},
      {"inner cells only", LOD_SOLID_INNER, 12, 1.0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    lod_grid g = {};
    g.quiet = 1;
    lod_grid_alloc_cells(&g, 3, 3, 3);
    lod_grid_set_box(&g, box);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k) lod_mark_cell(&g, -1, 0, nullptr, i, j, k);
    // The cells are marked before the fill from outside. With the whole grid occupied the fill
    // finds no cell to toss, which is why the first rule keeps the full volume of 27.
    ASSERT_EQ(lod_fill_outside(&g, nullptr), 0);
    WorkGrids w(3, 3, 3);
    Input in({}, false);
    Output o;
    ASSERT_EQ(lod_extract_records(&g, in.part, 0, box, 3, 3, 3, 7, o.out, w.solid, w.ci, 1, c.rule), 0);
    EXPECT_EQ(o.out->identifier, 7);
    EXPECT_EQ(o.triangles(), c.triangles);
    EXPECT_NEAR(o.volume(), c.volume, 1e-12);
    EXPECT_EQ(g.flags, nullptr) << "cells released outside manifold mode";
    lod_grid_free_cells(&g);
  }
}

}  // namespace
