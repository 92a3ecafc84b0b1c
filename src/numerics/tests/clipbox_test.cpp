// Point-in-box tests and clipping of lines against boxes.
#include "numerics/clipbox.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

TEST(ClipBox, PointTests) {
  const double box[6] = {0, 0, 0, 1, 2, 3};
  // in lies on the face z = 3, so the boundary counts as inside. out breaks the y limit of 2
  // alone, and near is 0.05 beyond x = 1, between the two tolerances tried below.
  const double in[3] = {0.5, 1, 3}, out[3] = {0.5, 2.1, 1}, near[3] = {1.05, 1, 1};
  EXPECT_EQ(point_outside_box(in, box), 0);
  EXPECT_EQ(point_outside_box(out, box), 1);
  EXPECT_EQ(point_in_box_tol(box, near, 0.1), 1);
  EXPECT_EQ(point_in_box_tol(box, near, 0.01), 0);
  EXPECT_EQ(point_near_box_2d(box, out, 0.2), 1);
  EXPECT_EQ(point_near_box_2d(box, out, 0.1), 0);  // strict: 2.1 - 0.1 is not below 2

  const double cube[6] = {0, 0, 0, 1, 1, 1};
  double c[24];
  box_corners(cube, c);
  // x changes fastest, then y, then z, so corner i takes the maximum in x for bit 1, in y for bit
  // 2 and in z for bit 4.
  const double want[24] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 0, 0, 1, 1, 0, 1, 0, 1, 1, 1, 1, 1};
  for (int i = 0; i < 24; i++) EXPECT_EQ(c[i], want[i]);
}

TEST(ClipBox, LinesAgainstRectangles) {
  struct Case {
    const char *name;
    double line[6];
    double a[3], b[3];
    int rc;
    double t_in, t_out;
  } cases[] = {
      {"x axis through the square", {0, 0, 7, 1, 0, 9}, {0, -1, 3}, {1, 1, 4}, 0, 0, 1},
      {"parallel to y outside", {2, 0, 0, 0, 1, 0}, {0, -1, 0}, {1, 1, 0}, 41, 0, 0},
      {"reversed direction, swapped corners",
       {0.5, 3, 0, 0, -2, 0},
       {1, 1, 0},
       {0, -1, 0},
       0,
       1,
       2},
      {"diagonal clipped by the minor axis", {0, 0, 0, 1, 0.5, 0}, {0, 0, 0}, {4, 1, 0}, 0, 0, 2},
      {"grazing a corner within tolerance",
       {1 + 1e-10, 1 + 1e-10, 0, 1, -1, 0},
       {0, 0, 0},
       {1, 1, 0},
       0,
       -1e-10,
       -1e-10},
      {"missing a corner", {1.01, 1.01, 0, 1, -1, 0}, {0, 0, 0}, {1, 1, 0}, 41, 0, 0},
      {"zero direction", {0, 0, 0, 0, 0, 0}, {-1, -1, 0}, {1, 1, 0}, 41, 0, 0},
  };
  // Each case is copied because the call writes to the line and to the corners; a reference would
  // alter the table. In the reversed case y = 3 - 2t, so y = 1 is met at t = 1 and y = -1 at t =
  // 2. In the diagonal case y = 0.5t reaches 1 at t = 2, before x reaches 4.
  for (auto c : cases) {
    SCOPED_TRACE(c.name);
    double t_in = -99, t_out = -99;
    EXPECT_EQ(clip_line_box_2d(c.line, c.a, c.b, &t_in, &t_out), c.rc);
    EXPECT_EQ(c.line[2], 0.0);  // z components cleared in the caller's records
    EXPECT_EQ(c.a[2], 0.0);
    if (c.rc == 0) {
      EXPECT_NEAR(t_in, c.t_in, 1e-9);
      EXPECT_NEAR(t_out, c.t_out, 1e-9);
    }
  }
}

TEST(ClipBox, LinesAgainstBoxes) {
  // Random lines against the box [-1, 2] x [0, 1] x [-3, 3], checked by
  // sampling: the parameters bound exactly the points inside the box.
  const double mn[3] = {-1, 0, -3}, mx[3] = {2, 1, 3}, box[6] = {-1, 0, -3, 2, 1, 3};
  std::mt19937 rng(8);
  std::uniform_real_distribution<double> u(-4, 4);
  int hits = 0;
  for (int round = 0; round < 300; round++) {
    SCOPED_TRACE("round " + std::to_string(round));
    double line[6];
    for (double &v : line) v = u(rng);
    double len = std::sqrt(line[3] * line[3] + line[4] * line[4] + line[5] * line[5]);
    for (int k = 3; k < 6; k++) line[k] /= len;  // every crossing lies within |t| < 11
    double t_in, t_out;
    int rc = clip_line_box(line, mn, mx, &t_in, &t_out);
    // The bounds start crossed over, so lo > hi after the sampling means that no sample fell
    // inside the box.
    double lo = 1e300, hi = -1e300;
    // The samples cover t from -20 to 20 in steps of 0.001. The first and last inside samples can
    // each be up to one step short of the true crossing, which the tolerance of 2e-3 below allows
    // for.
    for (int i = -20000; i <= 20000; i++) {
      double t = i * 0.001, p[3];
      bool inside = true;
      for (int k = 0; k < 3; k++) {
        p[k] = line[k] + t * line[k + 3];
        if (p[k] < mn[k] || p[k] > mx[k]) inside = false;
      }
      if (inside) {
        lo = std::min(lo, t);
        hi = std::max(hi, t);
      }
    }
    if (lo > hi) {
      EXPECT_EQ(rc, 41);
      continue;
    }
    hits++;
    ASSERT_EQ(rc, 0);
    EXPECT_NEAR(t_in, lo, 2e-3);
    EXPECT_NEAR(t_out, hi, 2e-3);
    double a, b;
    // Where line_box_params reports a crossing, it must give the same parameters in the same order
    // as clip_line_box.
    if (line_box_params(line, box, &a, &b)) {
      EXPECT_NEAR(a, t_in, 1e-9);
      EXPECT_NEAR(b, t_out, 1e-9);
    }
  }
  // Without a minimum number of hits, the loop could pass by comparing misses alone.
  EXPECT_GT(hits, 30);
  double t_in = -1;
  // The point lies inside the box, but a zero direction still yields 41.
  const double flat[6] = {0, 0.5, 0, 0, 0, 0};
  EXPECT_EQ(clip_line_box(flat, mn, mx, &t_in, nullptr), 41);
  const double miss[6] = {5, 5, 5, 0, 0, 1};
  EXPECT_EQ(line_box_params(miss, box, &t_in, nullptr), 0);
}

TEST(ClipBox, QuadAndSegments) {
  // The z entries 3 and 4 are there to be cleared. From x = -1 with unit speed the line enters at
  // x = 0, t = 1, and leaves at x = 2, t = 3.
  double line[6] = {-1, 0.5, 3, 1, 0, 4};  // along x at y = 0.5
  const double quad[12] = {0, 0, 0, 2, 0, 0, 2, 1, 0, 0, 1, 0};
  double t_in, t_out;
  ASSERT_EQ(clip_line_quad_2d(line, quad, &t_in, &t_out), 0);
  EXPECT_EQ(line[5], 0.0);
  EXPECT_NEAR(t_in, 1.0, 1e-12);
  EXPECT_NEAR(t_out, 3.0, 1e-12);
  double above[6] = {-1, 5, 0, 1, 0, 0};
  EXPECT_EQ(clip_line_quad_2d(above, quad, &t_in, &t_out), 41);

  const double mn[3] = {0, 0, 0}, mx[3] = {1, 1, 1};
  struct Case {
    const char *name;
    double a[3], b[3];
    int n;
    double t0, t1;
  } cases[] = {
      {"through two faces", {-1, 0.5, 0.5}, {2, 0.5, 0.5}, 2, 1.0 / 3, 2.0 / 3},
      {"one end inside", {0.5, 0.5, 0.5}, {0.5, 0.5, 3}, 1, 0.2, 0},
      {"ending on an edge: one distinct value", {-1, -1, 0.5}, {0, 0, 0.5}, 1, 1, 0},
      {"through two opposite edges", {-1, -1, 0.2}, {1, 1, 0.6}, 2, 0.5, 1},
      {"missing", {2, 2, 2}, {3, 3, 3}, 0, 0, 0},
  };
  // The result counts distinct parameters, not faces. Through opposite edges, the x and y faces
  // are both met at t = 0.5 and again at t = 1, giving 2. With one end inside, z runs from 0.5 to
  // 3 and leaves at 1, so t = 0.5 / 2.5 = 0.2.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    double out[2] = {-9, -9};
    ASSERT_EQ(segment_box_params(c.a, c.b, mn, mx, out), c.n);
    if (c.n > 0) {
      EXPECT_NEAR(out[0], c.t0, 1e-12);
    }
    if (c.n > 1) {
      EXPECT_NEAR(out[1], c.t1, 1e-12);
    }
  }

  // p lies on the line x = y itself, far from the line's base point, so distance along the line
  // must not matter.
  const double l[6] = {0, 0, 0, 1, 1, 0}, p[3] = {100, 100, 0};
  EXPECT_EQ(square_straddles_line(l, p, 1.0), 1);
  const double lx[6] = {0, 0, 0, 0, 0, 0};
  EXPECT_EQ(square_straddles_line(lx, p, 1.0), 0);  // every value 0 counts as positive
}
