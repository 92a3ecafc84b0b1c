// Points, lines, segments and planes.
#include "numerics/geom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

namespace {
void expect_vec(const double *v, double x, double y, double z, double tol = 1e-12) {
  EXPECT_NEAR(v[0], x, tol);
  EXPECT_NEAR(v[1], y, tol);
  EXPECT_NEAR(v[2], z, tol);
}
double d2(const double *a, const double *b) {
  return (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
         (a[2] - b[2]) * (a[2] - b[2]);
}
}  // namespace

TEST(Geom, DirectionTests) {
  const double x[3] = {1, 0, 0}, y[3] = {0, 2, 0}, mx[3] = {-3, 0, 0}, zero[3] = {0, 0, 0};
  // About 1e-8 rad away from x, close enough that directions_same must still answer 1.
  const double tilt[3] = {1, 1e-8, 0};
  EXPECT_EQ(directions_perpendicular(x, y), 1);
  EXPECT_EQ(directions_perpendicular(x, zero), 1);  // zero counts as perpendicular
  EXPECT_EQ(directions_perpendicular_checked(x, zero), 0);
  EXPECT_EQ(directions_perpendicular_checked(x, y), 1);
  EXPECT_EQ(directions_parallel_either(x, mx), 1);
  EXPECT_EQ(directions_parallel_either(x, zero), 0);
  EXPECT_EQ(directions_same(x, mx), 0);
  EXPECT_EQ(directions_same(x, tilt), 1);

  // Points q and r lie 0.00005 and 0.001 off the x axis, one on each side of the distance that
  // lines_coincide tolerates. The direction mx is opposite to x and three times as long, so
  // neither sense nor length may matter.
  const double p[3] = {0, 0, 0}, q[3] = {5, 0.00005, 0}, r[3] = {5, 0.001, 0};
  EXPECT_EQ(lines_coincide(p, x, q, mx), 1);
  EXPECT_EQ(lines_coincide(p, x, r, mx), 0);
  EXPECT_EQ(lines_coincide(p, x, q, y), 0);
  const double z1[3] = {0, 0, 1};
  // The line through z1 along y passes one unit above the x axis, and the directions differ, so no
  // plane holds both.
  EXPECT_EQ(lines_coplanar(p, x, z1, y, 1e-9), 0);  // skew
  EXPECT_EQ(lines_coplanar(p, x, r, y, 1e-9), 1);
  EXPECT_EQ(lines_coplanar(p, x, z1, mx, 1e-9), 1);  // parallel
}

TEST(Geom, NearestPointsAndDistances) {
  const double a[3] = {0, 0, 0}, b[3] = {1, 0, 0};
  // Result codes are 1 when the foot is clamped to a, 2 when it is clamped to b and 3 when it is
  // not clamped. For q = (2, 1, 0) the unclamped parameter is 2; the segment form cuts it to 1 and
  // answers 2, while the infinite form keeps 2 and answers 3.
  struct Case {
    const char *name;
    double q[3];
    int infinite;
    int result;
    double t;
    double out[3];
  } cases[] = {
      {"beyond b", {2, 1, 0}, 0, 2, 1, {1, 0, 0}},
      {"beyond b, infinite", {2, 1, 0}, 1, 3, 2, {2, 0, 0}},
      {"before a", {-1, 1, 0}, 0, 1, 0, {0, 0, 0}},
      {"before a, infinite", {-1, 1, 0}, 1, 3, -1, {-1, 0, 0}},
      {"inside", {0.25, 3, 1}, 0, 3, 0.25, {0.25, 0, 0}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // No case expects -9, so a parameter that was not written shows up.
    double out[3], t = -9;
    EXPECT_EQ(closest_point_on_segment(c.q, a, b, c.infinite, out, &t), c.result);
    EXPECT_DOUBLE_EQ(t, c.t);
    expect_vec(out, c.out[0], c.out[1], c.out[2]);
  }
  double out[3], t;
  EXPECT_DOUBLE_EQ(squared_distance_point_segment(cases[0].q, a, b, out, &t), 2.0);
  EXPECT_DOUBLE_EQ(distance_point_segment(cases[4].q, a, b, out), std::sqrt(10.0));
  EXPECT_DOUBLE_EQ(squared_distance_point_segment_no_t(cases[2].q, a, b, out), 2.0);
  const double q2[2] = {0.5, 2}, a2[2] = {0, 0}, b2[2] = {2, 0};
  double o2[2];
  EXPECT_DOUBLE_EQ(closest_point_on_segment_2d(q2, a2, b2, o2), 4.0);
  EXPECT_DOUBLE_EQ(o2[0], 0.5);
  EXPECT_DOUBLE_EQ(distance_point_segment_2d(q2, a2, b2, o2), 2.0);

  double d = 0;
  const double u[3] = {0, 0, 2}, p[3] = {1, 1, 0}, q[3] = {4, 5, 7}, tiny[3] = {1e-10, 0, 0};
  EXPECT_EQ(distance_point_line(u, p, q, &d), 0);
  // q - p is (3, 4, 7); removing the part along z leaves (3, 4), of length 5.
  EXPECT_DOUBLE_EQ(d, 5.0);
  // A direction of length 1e-10 is too short to define a line: the code is 3 and d falls back to
  // the distance from q to p.
  EXPECT_EQ(distance_point_line(tiny, p, q, &d), 3);
  EXPECT_DOUBLE_EQ(d, std::sqrt(9.0 + 16 + 49));
  double u2[2] = {0, 3};
  const double p2[2] = {1, 1}, qq[2] = {4, 9};
  EXPECT_EQ(distance_point_line_2d(qq, p2, u2, &d), 0);
  EXPECT_DOUBLE_EQ(d, 3.0);
  EXPECT_DOUBLE_EQ(u2[1], 1.0);  // normalised in place
  double short2[2] = {0, 1e-10};
  EXPECT_EQ(distance_point_line_2d(qq, p2, short2, &d), 3);

  const double poly[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 2, 1, 0};
  EXPECT_DOUBLE_EQ(polyline_length(poly, 4), 3.0);
  EXPECT_DOUBLE_EQ(polyline_length(poly, 1), 0.0);
  const double near[3] = {1.1, 0.9, 0};
  EXPECT_EQ(nearest_point_index(near, poly, 4), 2);
  EXPECT_EQ(nearest_point_index(near, poly, 0), -1);
}

TEST(Geom, DistanceToPolyline) {
  const double poly[9] = {0, 0, 0, 2, 0, 0, 2, 2, 0};
  // With extend set, t may leave [0, 1] on the end segments. Segment 1 starts at y = 0 and is 2
  // long, so (2.5, 5, 0) gets t = 5 / 2 = 2.5 and the squared distance 0.5 * 0.5 = 0.25.
  struct Case {
    const char *name;
    double q[3];
    int extend;
    double d2;
    int segment;
    double t;
  } cases[] = {
      {"near the first segment", {1, -1, 0}, 0, 1, 0, 0.5},
      {"near the corner, outside", {3, -1, 0}, 0, 2, 1, 0},  // the shared vertex, as the start of
                                                             // segment 1
      {"beyond the last vertex", {2, 5, 0}, 0, 9, 1, 1},
      {"beyond the last vertex, extended", {2.5, 5, 0}, 1, 0.25, 1, 2.5},
      {"before the first vertex, extended", {-3, 1, 0}, 1, 1, 0, -1.5},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    int seg = -9;
    double t = -9;
    EXPECT_NEAR(squared_distance_point_polyline(c.q, poly, 3, c.extend, &seg, &t), c.d2, 1e-12);
    EXPECT_EQ(seg, c.segment);
    EXPECT_NEAR(t, c.t, 1e-12);
  }
  // One vertex makes no segment, so the expected value is 0 and not the squared distance 2 from
  // (1, -1, 0) to that vertex. Null outputs are accepted here.
  EXPECT_EQ(squared_distance_point_polyline(cases[0].q, poly, 1, 0, nullptr, nullptr), 0.0);
}

TEST(Geom, SegmentPairs) {
  {  // overlapping collinear segments [0, 2] and [1, 3]
    const double a0[3] = {0, 0, 0}, a1[3] = {2, 0, 0}, b0[3] = {1, 0, 0}, b1[3] = {3, 0, 0};
    double ta, tb, pa[3], pb[3];
    int par = 0;
    // Every point of the overlap [1, 2] has distance 0, so the test pins which one is chosen: the
    // midpoint 1.5, at ta = 1.5 / 2 and tb = (1.5 - 1) / 2.
    EXPECT_EQ(squared_distance_segments(a0, a1, b0, b1, &ta, &tb, pa, pb, &par), 0.0);
    EXPECT_NE(par, 0);
    EXPECT_DOUBLE_EQ(pa[0], 1.5);
    EXPECT_DOUBLE_EQ(pb[0], 1.5);
    EXPECT_DOUBLE_EQ(ta, 0.75);
    EXPECT_DOUBLE_EQ(tb, 0.25);
  }
  // Random pairs against a dense sampling of both segments.
  std::mt19937 rng(21);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int round = 0; round < 60; round++) {
    SCOPED_TRACE("round " + std::to_string(round));
    double s[4][3];
    for (auto &p : s)
      for (double &c : p) c = u(rng);
    // Every fifth round makes the second segment 0.7 times the first one's vector, since random
    // directions would practically never reach the parallel case.
    if (round % 5 == 0)  // parallel pairs
      for (int k = 0; k < 3; k++) s[3][k] = s[2][k] + 0.7 * (s[1][k] - s[0][k]);
    double ta, tb, pa[3], pb[3];
    double got = squared_distance_segments(s[0], s[1], s[2], s[3], &ta, &tb, pa, pb, nullptr);
    double best = 1e300;
    for (int i = 0; i <= 200; i++)
      for (int j = 0; j <= 200; j++) {
        double x[3], y[3];
        for (int k = 0; k < 3; k++) {
          x[k] = s[0][k] + (s[1][k] - s[0][k]) * i / 200.0;
          y[k] = s[2][k] + (s[3][k] - s[2][k]) * j / 200.0;
        }
        best = std::min(best, d2(x, y));
      }
    // Samples are points of the segments, so apart from rounding their minimum cannot lie below
    // the true one.
    EXPECT_LE(got, best + 1e-12);
    // The sampling step can leave best too high, so got may be lower by a margin that grows with
    // the distance: for best = 1 it must be at least 0.9799.
    EXPECT_GE(got, best - 0.02 * std::sqrt(best) - 1e-4);
    EXPECT_NEAR(got, d2(pa, pb), 1e-12);
    EXPECT_GE(ta, 0.0);
    EXPECT_LE(ta, 1.0);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(pa[k], s[0][k] + ta * (s[1][k] - s[0][k]), 1e-9);
    EXPECT_NEAR(
        std::sqrt(got),
        distance_segments(s[0], s[1], s[2], s[3], nullptr, nullptr, nullptr, nullptr, nullptr),
        1e-12);
  }
}

TEST(Geom, Lines) {
  const double o[3] = {0, 0, 0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
  const double p1[3] = {0, 1, 0}, z1[3] = {0, 0, 1}, far[3] = {3, 4, 1};
  EXPECT_DOUBLE_EQ(distance_lines(o, x, p1, x), 1.0);  // parallel, one apart
  EXPECT_DOUBLE_EQ(distance_lines(o, x, z1, y), 1.0);  // skew, perpendicular
  double sd = 0;
  // Here the direction comes before the point, unlike in distance_lines. The sign follows the
  // cross product of the directions: x cross y is +z and the offset to z1 is +z, giving 1;
  // swapping the directions gives -1.
  signed_distance_lines(x, o, y, z1, &sd);
  EXPECT_DOUBLE_EQ(sd, 1.0);
  signed_distance_lines(y, o, x, z1, &sd);
  EXPECT_DOUBLE_EQ(sd, -1.0);
  // Parallel directions have a zero cross product and so no sign: the plain distance from far to
  // the x axis is expected, sqrt(4 * 4 + 1 * 1).
  signed_distance_lines(x, o, x, far, &sd);
  EXPECT_DOUBLE_EQ(sd, std::sqrt(17.0));

  double out[3];
  ASSERT_EQ(closest_point_line_to_line(o, x, far, y, out), 0);
  expect_vec(out, 3, 0, 0);
  EXPECT_EQ(closest_point_line_to_line(o, x, far, x, out), 18);

  const double a0[3] = {0, 0, 0}, a1[3] = {1, 0, 0}, n0[3] = {1e-4, 0, 0}, n1[3] = {1, 1e-4, 0};
  const double *a[2] = {a0, a1}, *rev[2] = {a1, a0}, *near[2] = {n0, n1}, *other[2] = {a0, y};
  // 1 means the ends match in order, -1 in reverse order, 0 no match. Each end of near is 1e-4
  // away from its partner, which passes at 1e-3 and fails at 1e-5.
  EXPECT_EQ(segments_coincide(a, a, 1e-3), 1);
  EXPECT_EQ(segments_coincide(a, rev, 1e-3), -1);
  EXPECT_EQ(segments_coincide(a, near, 1e-3), 1);
  EXPECT_EQ(segments_coincide(a, near, 1e-5), 0);
  EXPECT_EQ(segments_coincide(a, other, 1e-3), 0);
  // Both ends of a short segment near one end of b: 0.
  const double s0[3] = {0, 0, 0}, s1[3] = {1e-4, 0, 0};
  const double *shrt[2] = {s0, s1};
  // Two ends near a0 are not enough; each end of one segment needs its own end of the other.
  EXPECT_EQ(segments_coincide(shrt, a, 1e-3), 0);
}

TEST(Geom, PlanesAndOffsets) {
  const double q[3] = {1, 2, 3}, n[3] = {0, 0, 1}, o[3] = {0, 0, 1};
  double out[3];
  EXPECT_EQ(project_point_to_plane(q, n, o, out), out);
  expect_vec(out, 1, 2, 1);
  double qq[3] = {1, 2, 3};
  project_point_to_plane_inplace(o, n, qq);
  expect_vec(qq, 1, 2, 1);

  // A frame rotated 90 degrees about z, scaled by 2, with origin (0, 0, 5):
  // x axis (0, 2, 0), y axis (-2, 0, 0), z axis (0, 0, 2) as columns.
  const double frame[12] = {0, -2, 0, 2, 0, 0, 0, 0, 2, 0, 0, 5};
  double world[3], local[3];
  const double p[3] = {4, 6, 9};
  // p minus the origin is (4, 6, 4). Dotted with an axis and divided by its squared length 4, it
  // gives local x = 12 / 4 = 3 and local y = -8 / 4 = -2.
  project_point_to_frame_xy(p, frame, world, local);
  // The frame's plane is z = 5 however long its axes are.
  expect_vec(world, 4, 6, 5);
  expect_vec(local, 3, -2, 0);
  // A null frame stands for the world xy plane, and the local output may be null.
  project_point_to_frame_xy(p, nullptr, world, nullptr);
  expect_vec(world, 4, 6, 0);

  const double nx[3] = {1, 0, 0}, ny[3] = {0, 1, 0}, nz[3] = {0, 0, 1};
  const double px[3] = {2, 0, 0}, py[3] = {0, 3, 0}, pz[3] = {0, 0, 4};
  ASSERT_EQ(three_planes_point(nx, px, ny, py, nz, pz, out), 0);
  expect_vec(out, 2, 3, 4);
  EXPECT_EQ(three_planes_point(nx, px, nx, py, nz, pz, out), 1);
  const double from[3] = {7, 7, 9};
  // The two planes share the line x = 2, y = 3; the point on it nearest to from keeps its z of 9.
  ASSERT_EQ(plane_pair_point_nearest(from, nx, px, ny, py, out), 0);
  expect_vec(out, 2, 3, 9);

  // Row-major 2x3 maps: m doubles and then shifts by (1, 1), so its inverse halves and shifts by
  // -0.5. The second row of sing is twice the first, so the determinant 1 * 4 - 2 * 2 is 0 and the
  // code is 100.
  const double m[6] = {2, 0, 1, 0, 2, 1}, sing[6] = {1, 2, 0, 2, 4, 0};
  double inv[6];
  ASSERT_EQ(invert_affine_2d(m, inv), 0);
  const double want[6] = {0.5, 0, -0.5, 0, 0.5, -0.5};
  for (int i = 0; i < 6; i++) EXPECT_DOUBLE_EQ(inv[i], want[i]);
  EXPECT_EQ(invert_affine_2d(sing, inv), 100);
  // A null matrix is taken as the identity.
  ASSERT_EQ(invert_affine_2d(nullptr, inv), 0);
  EXPECT_EQ(inv[0], 1);
  EXPECT_EQ(inv[4], 1);
  // m followed by its inverse is the identity on a general matrix.
  const double g[6] = {1, 2, 3, -1, 0.5, 2};
  ASSERT_EQ(invert_affine_2d(g, inv), 0);
  double pt[2] = {0.3, -4}, img[2];
  img[0] = g[0] * pt[0] + g[1] * pt[1] + g[2];
  img[1] = g[3] * pt[0] + g[4] * pt[1] + g[5];
  EXPECT_NEAR(inv[0] * img[0] + inv[1] * img[1] + inv[2], pt[0], 1e-12);
  EXPECT_NEAR(inv[3] * img[0] + inv[4] * img[1] + inv[5], pt[1], 1e-12);

  const double src[3] = {1, 1, 1}, dir[3] = {0, 0, 2};
  // dir is not normalised: 2 * (0, 0, 2) moves the point by 4.
  offset_point(src, 2, dir, out);
  expect_vec(out, 1, 1, 5);
  // A zero first argument ignores dir and steps along the named axis; the value 1 further down
  // uses dir.
  offset_point_or_y(0.0, dir, 2, src, out);
  expect_vec(out, 1, 3, 1);
  offset_point_or_x(0.0, dir, 2, src, out);
  expect_vec(out, 3, 1, 1);
  offset_point_or_x(1.0, dir, 2, src, out);
  expect_vec(out, 1, 1, 5);

  const double u[3] = {1, 0, 0}, v[3] = {0, 1, 1}, st[3] = {2, 3, 7};
  // A non-zero flag combines the axes, 2 * u + 3 * v = (2, 3, 3); zero copies st unchanged, z
  // included.
  plane_point_from_2d(st, 1.0, u, v, out);
  expect_vec(out, 2, 3, 3);
  plane_point_from_2d(st, 0.0, u, v, out);
  expect_vec(out, 2, 3, 7);
  plane_point_to_2d(q, 1.0, u, v, out);
  EXPECT_EQ(out[0], 1);
  // A full 3-D product with v would give 2 + 3 = 5 here.
  EXPECT_EQ(out[1], 2);  // 2-D dot products: z is not used
  plane_point_to_2d(q, 0.0, u, v, out);
  expect_vec(out, 1, 2, 3);
}
