// Lines, planes, projections and skew lines.
#include "numerics/skew.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "basictk/report/dbg_err.h"

namespace {
void expect_vec(const double *v, double x, double y, double z, double tol = 1e-12) {
  EXPECT_NEAR(v[0], x, tol);
  EXPECT_NEAR(v[1], y, tol);
  EXPECT_NEAR(v[2], z, tol);
}
double dot(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double cos_between(const double *a, const double *b) {
  return dot(a, b) / std::sqrt(dot(a, a) * dot(b, b));
}
}  // namespace

TEST(Skew, Decompositions) {
  const double v[3] = {3, 4, 5}, z[3] = {0, 0, 1}, d[3] = {0, 0, -2};
  double out[3], dout[3];
  remove_component(v, z, out);
  expect_vec(out, 3, 4, 0);
  vector_projection(v, d, out);
  expect_vec(out, 0, 0, 5);
  vector_along_direction(v, d, out);  // v.d < 0: the opposite of d, scaled to |v|
  expect_vec(out, 0, 0, std::sqrt(50.0));

  // d(p/|p|) for p = (t, 1, 0) at t = 0 along dp = (1, 0, 0): (1, 0, 0).
  const double p[3] = {0, 2, 0}, dp[3] = {1, 0, 0}, tiny[3] = {1e-10, 0, 0};
  ASSERT_EQ(normalize_with_derivative(p, dp, out, dout), 0);
  expect_vec(out, 0, 1, 0);
  expect_vec(dout, 0.5, 0, 0);
  EXPECT_EQ(normalize_with_derivative(tiny, dp, out, dout), 3);
  expect_vec(dout, 0, 0, 0);
  EXPECT_EQ(normalize_with_derivative(p, dp, nullptr, nullptr), 0);

  struct Case {
    const char *name;
    double v[3];
    int rc;
    double out[3];
  } cases[] = {
      {"already in the plane", {1, 1, 0}, 0, {1, 1, 0}},
      {"tilted", {1, 0, 1}, 0, {std::sqrt(2.0), 0, 0}},
      {"along the normal", {0, 0, 2}, 3, {7, 7, 7}},
      {"zero", {0, 0, 0}, 0, {0, 0, 0}},
  };
  int old = dbg_code_set(1);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    double o[3] = {7, 7, 7};
    testing::internal::CaptureStdout();
    EXPECT_EQ(rotate_onto_plane(c.v, z, o), c.rc);
    std::string text = testing::internal::GetCapturedStdout();
    expect_vec(o, c.out[0], c.out[1], c.out[2]);
    EXPECT_EQ(text, c.rc ? "rotate_onto_plane: failed\n" : "");
  }
  dbg_code_set(old);
}

TEST(Skew, LinesAndPlanes) {
  const double o[3] = {0, 0, 0}, z[3] = {0, 0, 1};
  const double a[3] = {1, 2, 5}, d[3] = {1, 0, -2}, flat[3] = {1000, 0, 0.001};
  double out[3];
  ASSERT_EQ(line_plane_intersection(o, z, a, d, out), 0);
  expect_vec(out, 3.5, 2, 0);
  EXPECT_EQ(line_plane_intersection(o, z, a, flat, out), 18);  // the raw dot product

  // A frame with axes y, z, x and origin (1, 1, 1): its XY plane is x = 1.
  const double frame[12] = {0, 0, 1, 1, 0, 0, 0, 1, 0, 1, 1, 1};
  const double line[6] = {5, 3, 4, -2, 0, 0};
  double pt[3], uv[2], t;
  ASSERT_EQ(line_placement_plane_intersection(frame, line, pt, uv, &t), 1);
  expect_vec(pt, 1, 3, 4);
  EXPECT_DOUBLE_EQ(uv[0], 2);
  EXPECT_DOUBLE_EQ(uv[1], 3);
  EXPECT_DOUBLE_EQ(t, 2);
  const double along[6] = {5, 3, 4, 0, 1, 0};
  EXPECT_EQ(line_placement_plane_intersection(frame, along, pt, uv, &t), 0);
  EXPECT_DOUBLE_EQ(placement_plane_distance(a, frame), 0.0);
  const double q[3] = {4, 0, 0};
  EXPECT_DOUBLE_EQ(placement_plane_distance(q, frame), 3.0);

  const double pa[3] = {2, 0, 0}, na[3] = {1, 0, 0}, pb[3] = {0, 3, 0}, nb[3] = {0, 2, 0};
  double point[3], dir[3];
  ASSERT_EQ(plane_plane_intersection(pa, na, pb, nb, point, dir), 0);
  expect_vec(point, 2, 3, 0);
  expect_vec(dir, 0, 0, 1);
  EXPECT_EQ(plane_plane_intersection(pa, na, pb, na, point, dir), 18);

  // An orthographic view along -z: screen (x, y) marks the line through
  // (x, y, .) along z; it meets the frame plane x = 1 only when x = 1.
  const double M[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const double xy[2] = {1, 3}, off[2] = {2, 3};
  const double zframe[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};  // the xy plane
  double suv[2];
  ASSERT_EQ(screen_point_on_placement_plane(xy, M, zframe, suv), 0);
  EXPECT_DOUBLE_EQ(suv[0], 1);
  EXPECT_DOUBLE_EQ(suv[1], 3);
  EXPECT_EQ(screen_point_on_placement_plane(off, M, frame, suv), 4);

  const double basis[6] = {1, 0, 0, 1, 1, 0}, bad[6] = {0, 0, 0, 1, 1, 0};
  const double p[3] = {2 + 3, 3, 7};  // 2u + 3v, plus a part off the plane
  double ab[2];
  ASSERT_EQ(coords_in_skew_basis(basis, p, ab), 0);
  EXPECT_NEAR(ab[0], 2, 1e-12);
  EXPECT_NEAR(ab[1], 3, 1e-12);
  EXPECT_EQ(coords_in_skew_basis(bad, p, ab), 1);
  EXPECT_EQ(ab[0], 0);

  const double a2[2] = {0, 0}, u2[2] = {1, 1}, b2[2] = {2, 0}, v2[2] = {-1, 1};
  double ts[2];
  ASSERT_EQ(line_intersection_params_2d(a2, u2, b2, v2, ts), 0);
  EXPECT_DOUBLE_EQ(ts[0], 1);
  EXPECT_DOUBLE_EQ(ts[1], 1);
  EXPECT_EQ(line_intersection_params_2d(a2, u2, b2, u2, ts), 1);

  const double x[3] = {2, 0, 0}, zero[3] = {0, 0, 0}, b3[3] = {3, 1, 1}, y[3] = {0, 5, 0};
  ASSERT_EQ(line_intersection_point(o, x, b3, y, out), 0);
  expect_vec(out, 3, 0, 0);
  EXPECT_EQ(line_intersection_point(o, zero, b3, y, out), 3);
  EXPECT_EQ(line_intersection_point(o, x, b3, x, out), 1);
}

TEST(Skew, CommonPerpendicular) {
  const double o[3] = {0, 0, 0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z1[3] = {0, 0, 1};
  double fa[3], fb[3], params[2], dist, normal[3];
  ASSERT_EQ(common_perpendicular(o, x, z1, y, fa, fb, params, &dist, normal), 0);
  EXPECT_DOUBLE_EQ(dist, 1);
  expect_vec(normal, 0, 0, 1);
  EXPECT_DOUBLE_EQ(params[0], 0);
  EXPECT_DOUBLE_EQ(params[1], 0);
  // The normal points from the first line to the second.
  ASSERT_EQ(common_perpendicular(z1, y, o, x, fa, fb, params, &dist, normal), 0);
  expect_vec(normal, 0, 0, -1);
  const double b[3] = {5, 1, 2}, v[3] = {0.6, 0.8, 0}, w[3] = {0, 0.6, 0.8};
  ASSERT_EQ(common_perpendicular(o, x, b, w, fa, fb, params, &dist, normal), 0);
  double c[3] = {fb[0] - fa[0], fb[1] - fa[1], fb[2] - fa[2]};
  EXPECT_NEAR(dot(c, x), 0, 1e-12);
  EXPECT_NEAR(dot(c, w), 0, 1e-12);
  EXPECT_NEAR(std::sqrt(dot(c, c)), dist, 1e-12);
  fa[0] = 99;
  EXPECT_EQ(common_perpendicular(o, v, b, v, fa, fb, params, &dist, normal), 18);
  EXPECT_EQ(fa[0], 99);  // feet untouched
  EXPECT_NEAR(dist, std::sqrt(dot(b, b) - dot(b, v) * dot(b, v)), 1e-12);
}

TEST(Skew, SkewLineParams) {
  // Points P = a + t u and Q = b + s v on lines with unit directions are
  // placed first; the angles they see each other under (alpha between u and
  // P - Q, beta between v and Q - P) are then given back, and any answer
  // must show the same angles.
  std::mt19937 rng(31);
  std::uniform_real_distribution<double> r(-2, 2);
  int solved = 0;
  for (int round = 0; round < 200; round++) {
    SCOPED_TRACE("round " + std::to_string(round));
    double a[3], u[3], b[3], v[3];
    for (int k = 0; k < 3; k++) {
      a[k] = r(rng);
      u[k] = r(rng);
      b[k] = r(rng);
      v[k] = r(rng);
    }
    double lu = std::sqrt(dot(u, u)), lv = std::sqrt(dot(v, v));
    for (int k = 0; k < 3; k++) {
      u[k] /= lu;
      v[k] /= lv;
    }
    double t0 = r(rng), s0 = r(rng);
    if (round % 4 == 0) {  // P - Q perpendicular to the first line
      double Q[3] = {b[0] + s0 * v[0], b[1] + s0 * v[1], b[2] + s0 * v[2]};
      double w[3] = {Q[0] - a[0], Q[1] - a[1], Q[2] - a[2]};
      t0 = dot(w, u) / dot(u, u);
    } else if (round % 4 == 1) {  // ... or to the second
      double P[3] = {a[0] + t0 * u[0], a[1] + t0 * u[1], a[2] + t0 * u[2]};
      double w[3] = {P[0] - b[0], P[1] - b[1], P[2] - b[2]};
      s0 = dot(w, v) / dot(v, v);
    }
    double D[3], mD[3];
    for (int k = 0; k < 3; k++) {
      D[k] = (b[k] + s0 * v[k]) - (a[k] + t0 * u[k]);
      mD[k] = -D[k];
    }
    double alpha = std::acos(std::clamp(cos_between(u, mD), -1.0, 1.0));
    double beta = std::acos(std::clamp(cos_between(v, D), -1.0, 1.0));
    double ts[2] = {0, 0};
    int rc = skew_line_params(a, u, alpha, b, v, beta, 1e-12, ts);
    if (rc != 0) {
      EXPECT_EQ(rc, 30);
      continue;
    }
    solved++;
    double E[3], mE[3];
    for (int k = 0; k < 3; k++) {
      E[k] = (b[k] + ts[1] * v[k]) - (a[k] + ts[0] * u[k]);
      mE[k] = -E[k];
    }
    // A sine of at least 0.99999902 counts as a right angle, alpha's first.
    bool right_a = std::sin(alpha) >= 0.99999902;
    double ca = right_a ? 0.0 : std::cos(alpha);
    double cb = !right_a && std::sin(beta) >= 0.99999902 ? 0.0 : std::cos(beta);
    EXPECT_NEAR(cos_between(u, mE), ca, 1e-6);
    EXPECT_NEAR(cos_between(v, E), cb, 1e-6);
  }
  EXPECT_GT(solved, 150);
  // Parallel lines with both angles 90 degrees: degenerate.
  const double a[3] = {0, 0, 0}, x[3] = {1, 0, 0}, b[3] = {0, 1, 0};
  double ts[2];
  EXPECT_EQ(skew_line_params(a, x, 2.0, b, x, M_PI - 2.0, 1e-12, ts), 30);
}

TEST(Skew, SinCosEquation) {
  struct Case {
    const char *name;
    double x, y, c;
    int n;
    double r0, r1;
  } cases[] = {
      {"one touching solution", 1, 0, 1, 1, M_PI / 2, 0},
      {"two solutions", 1, 0, 0.5, 2, M_PI / 6, 5 * M_PI / 6},
      {"everything vanishes", 0, 0, 0, 3, 0, 0},
      {"no coefficients", 0, 0, 1, 0, 0, 0},
      {"out of reach", 1, 0, 2, 0, 0, 0},
      {"negative touch", 0, 2, -2, 1, M_PI, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    double out[2] = {-1, -1};
    ASSERT_EQ(solve_sin_cos_eq(c.x, c.y, c.c, out), c.n);
    if (c.n == 1 || c.n == 2) { EXPECT_NEAR(out[0], c.r0, 1e-12); }
    if (c.n == 2) { EXPECT_NEAR(out[1], c.r1, 1e-12); }
  }
  std::mt19937 rng(2);
  std::uniform_real_distribution<double> r(-3, 3);
  for (int i = 0; i < 100; i++) {
    double x = r(rng), y = r(rng), c = r(rng), out[2];
    int n = solve_sin_cos_eq(x, y, c, out);
    for (int k = 0; k < n && n < 3; k++) {
      EXPECT_NEAR(x * std::sin(out[k]) + y * std::cos(out[k]), c, 1e-9);
      EXPECT_GE(out[k], 0);
      EXPECT_LT(out[k], 2 * M_PI);
    }
    if (c * c < x * x + y * y - 1e-6) { EXPECT_EQ(n, 2); }
  }
}

TEST(Skew, FramesAndDerivatives) {
  const double I[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  // Frame B: rotated 90 degrees about x (Z axis = -y), origin (0, 0, 3).
  const double B[12] = {1, 0, 0, 0, 0, 1, 0, -1, 0, 0, 0, 3};
  EXPECT_EQ(placement_z_axes_parallel(I, I), 1);
  EXPECT_EQ(placement_z_axes_parallel(I, B), 0);
  const double *frames[2] = {I, B};
  const int signs[2] = {1, 1};
  double angle, dist;
  placements_dihedral_angle(frames, signs, nullptr, &angle);
  EXPECT_NEAR(angle, M_PI / 2, 1e-12);
  placements_normal_distance(frames, signs, nullptr, &dist);
  EXPECT_NEAR(dist, 3, 1e-12);
  const int flip[2] = {-1, 1};
  placements_normal_distance(frames, flip, nullptr, &dist);
  EXPECT_NEAR(dist, -3, 1e-12);
  // A transform that moves the second frame up by 2.
  const double T[24] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 2};
  placements_normal_distance(frames, signs, T, &dist);
  EXPECT_NEAR(dist, 5, 1e-12);

  // S(u, v) = (u, v, u^2 v) under u = s + t, v = s t, at s = 1, t = 2:
  // u = 3, v = 2. Compare with the derivatives of S(s + t, s t) directly.
  double u = 3, v = 2, s = 1, t = 2;
  const double J[4] = {1, 1, t, s};
  const double H[6] = {0, 0, 0, 0, 1, 0};
  const double S1[6] = {1, 0, 2 * u * v, 0, 1, u * u};
  const double S2[9] = {0, 0, 2 * v, 0, 0, 2 * u, 0, 0, 0};
  double o1[6], o2[9];
  reparam_surface_derivs(J, H, S1, S2, o1, o2);
  // F(s, t) = (s + t, s t, (s + t)^2 s t).
  auto F3 = [](double s, double t) { return (s + t) * (s + t) * s * t; };
  double h = 1e-4;
  double Fs = (F3(s + h, t) - F3(s - h, t)) / (2 * h);
  double Ft = (F3(s, t + h) - F3(s, t - h)) / (2 * h);
  double Fss = (F3(s + h, t) - 2 * F3(s, t) + F3(s - h, t)) / (h * h);
  double Ftt = (F3(s, t + h) - 2 * F3(s, t) + F3(s, t - h)) / (h * h);
  double Fst =
      (F3(s + h, t + h) - F3(s + h, t - h) - F3(s - h, t + h) + F3(s - h, t - h)) / (4 * h * h);
  expect_vec(o1, 1, t, Fs, 1e-6);
  expect_vec(o1 + 3, 1, s, Ft, 1e-6);
  expect_vec(o2, 0, 0, Fss, 1e-4);
  expect_vec(o2 + 3, 0, 1, Fst, 1e-4);
  expect_vec(o2 + 6, 0, 0, Ftt, 1e-4);
  reparam_surface_derivs(J, H, S1, S2, nullptr, nullptr);
}
