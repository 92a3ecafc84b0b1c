/*
 * Tests axis-aligned boxes stored as minimum corner followed by maximum corner, six doubles in
 * space and four in the plane. Covered are emptiness, growing, scaling, containment and
 * transformation by 4x4 and 4x3 matrices. The transform results are checked against hand-worked
 * cases and against the eight corners mapped one by one. One test also follows the repair of
 * inverted boxes and its report-once messages, which depend on process-wide state and thus on the
 * order of calls.
 */
#include "numerics/outline.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <cstdio>
#include <random>

#include "matrix_reports.h"
#include "numerics/dmat.h"

namespace {
using Eigen::Vector3d;

// A box is empty when a minimum exceeds its maximum on at least one axis by more than a tolerance,
// which the 2e-9 and 0.5e-9 cases bracket. A single point is not empty.
TEST(Outline, EmptinessRule) {
  struct Case {
    const char *name;
    double o[6];
    int want;
  } const kCases[] = {
      {"point", {1, 1, 1, 1, 1, 1}, 0},
      {"inverted by 2e-9", {1 + 2e-9, 0, 0, 1, 0, 0}, 1},
      {"inverted by 0.5e-9", {1 + 0.5e-9, 0, 0, 1, 0, 0}, 0},
      {"inverted in z only", {0, 0, 3, 1, 1, 2}, 1},
      {"zeros", {0, 0, 0, 0, 0, 0}, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outline_is_empty(c.o), c.want);
  }
  double o[6];
  EXPECT_EQ(reset_outline(o), 0);
  EXPECT_EQ(outline_is_empty(o), 1);
  // Reset puts huge minima over hugely negative maxima, so the first point or box merged in
  // replaces them without a special case.
  EXPECT_EQ(o[0], 999999999.9999999);
  EXPECT_EQ(o[5], -999999999.9999999);
  copy_outline(nullptr, o);
  // A null source gives all zeros, which is the point at the origin and not an empty box.
  EXPECT_EQ(outline_is_empty(o), 0);
}

TEST(Outline, MergeAndAddPoint) {
  double o[6];
  reset_outline(o);
  const double box[6] = {-1, 2, 3, 4, 5, 6};
  merge_outline(o, box, 0);
  for (int i = 0; i < 6; i++) EXPECT_EQ(o[i], box[i]);
  const double p[3] = {10, -10, 4};
  outline_add_point(o, p, 0);
  EXPECT_EQ(o[3], 10.0);
  EXPECT_EQ(o[1], -10.0);
  EXPECT_EQ(o[2], 3.0);
  // With the last argument 1 the old extent is dropped and the box shrinks to the point, so the
  // minimum x becomes 10 too. With 0, as above, the box grows.
  outline_add_point(o, p, 1);
  EXPECT_EQ(o[0], 10.0);
  EXPECT_EQ(o[3], 10.0);
  merge_outline(o, box, 1);
  EXPECT_EQ(o[0], -1.0);
}

TEST(Outline, ExpandAboutTheCentre) {
  const double box[6] = {0, 0, 0, 2, 4, 6};
  struct Case {
    const char *name;
    double f;
    double want[6];
  } const kCases[] = {
      {"one copies", 1.0, {0, 0, 0, 2, 4, 6}},
      {"two doubles", 2.0, {-1, -2, -3, 3, 6, 9}},
      {"zero collapses", 0.0, {1, 2, 3, 1, 2, 3}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    double out[6];
    expand_outline(c.f, box, out);
    for (int i = 0; i < 6; i++) EXPECT_EQ(out[i], c.want[i]);
  }
  double inplace[6] = {0, 0, 0, 2, 4, 6};
  // Input and output are the same array, so the maximum must not be worked out from a minimum that
  // has already been replaced.
  expand_outline(2.0, inplace, inplace);
  EXPECT_EQ(inplace[5], 9.0);
  double b2[4] = {0, 0, 2, 4};
  expand_box_2d(b2, 2.0);
  EXPECT_EQ(b2[0], -1.0);
  EXPECT_EQ(b2[3], 6.0);
}

TEST(Outline, ContainmentAndOverlap) {
  const double a[6] = {0, 0, 0, 1, 1, 1}, b[6] = {1, 0, 0, 2, 1, 1},
               c[6] = {0.2, 0.2, 5, 0.8, 0.8, 6}, far[6] = {1.1, 0, 0, 2, 1, 1};
  EXPECT_EQ(outlines_overlap(a, b), 1);  // shared face
  EXPECT_EQ(outlines_overlap(a, far), 0);
  EXPECT_EQ(outlines_overlap_tol(a, far, 0.2), 1);
  // c lies over a in x and y but at z from 5 to 6, so the 2D tests accept it and the 3D ones do
  // not.
  EXPECT_EQ(outlines_overlap_2d_tol(a, c, 0.0), 1);
  EXPECT_EQ(outlines_overlap(a, c), 0);
  EXPECT_EQ(outline_inside_2d(c, a), 1);
  EXPECT_EQ(outline_inside_tol(c, a, 0.0), 0);
  // c reaches z = 6 and a ends at 1, so a tolerance of 5 is just enough.
  EXPECT_EQ(outline_inside_tol(c, a, 5.0), 1);
  EXPECT_EQ(outlines_equal_tol(a, a, 0.0), 1);
  // Null behaves like the all-zero box: the maximum corner of a differs from it by 1, which 0.5
  // rejects and 1.0 accepts.
  EXPECT_EQ(outlines_equal_tol(nullptr, a, 0.5), 0);
  EXPECT_EQ(outlines_equal_tol(nullptr, a, 1.0), 1);
}

TEST(OutlineTransform, RotationAboutZ) {
  double m[16], out[6];
  const double z[3] = {0, 0, 1};
  make_axis_rotation_matrix4(M_PI / 4, z, m);
  double cube[6] = {0, 0, 0, 1, 1, 1};
  outline_x_matrix4(m, cube, out);
  const double h = std::sqrt(0.5);
  // Turning by 45 degrees sends (0, 1) to (-h, h), (1, 0) to (h, h) and (1, 1) to (0, 2h); these
  // corners set the new limits.
  EXPECT_NEAR(out[0], -h, 1e-15);
  EXPECT_NEAR(out[3], h, 1e-15);
  EXPECT_NEAR(out[1], 0.0, 1e-15);
  EXPECT_NEAR(out[4], 2 * h, 1e-15);
  EXPECT_NEAR(out[2], 0.0, 1e-15);
  EXPECT_NEAR(out[5], 1.0, 1e-15);
  // The same rotation in column form.
  double m43[12], out43[6];
  matrix4_to_matrix4x3(m, m43);
  transform_outline(m43, cube, out43);
  for (int i = 0; i < 6; i++) EXPECT_NEAR(out43[i], out[i], 1e-15);
  fmatrix4 f;
  for (int i = 0; i < 16; i++) f[i] = float(m[i]);
  outline_x_fmatrix4(f, cube, out);
  // The matrix entries were rounded to float, hence the wider tolerance.
  EXPECT_NEAR(out[3], h, 1e-7);
}

TEST(OutlineTransform, ContainsTransformedCornersAndIsTight) {
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> u(-3, 3);
  for (int i = 0; i < 100; i++) {
    double m[16];
    const double axis[3] = {u(rng), u(rng), u(rng)};
    make_axis_rotation_matrix4(u(rng), axis, m);
    // Scales the 3x3 part and leaves column 3 alone, since those entries feed w.
    for (int k = 0; k < 12; k++) m[k] *= (k % 4 == 3) ? 1 : 1.7;
    m[12] = u(rng);
    m[13] = u(rng);
    m[14] = u(rng);
    if (i % 3 == 0) {
      // Box x stays within -3 to 7, so this term adds at most 0.15 * 7 = 1.05 to w. With 20 as the
      // constant, w stays well above zero and the mapped corners still bound the mapped box.
      m[3] = 0.05 * u(rng);  // projective
      m[15] = 20.0;
    }
    double box[6] = {u(rng), u(rng), u(rng), 0, 0, 0};
    for (int k = 0; k < 3; k++) box[3 + k] = box[k] + 1 + std::fabs(u(rng));
    double out[6];
    outline_x_matrix4(m, box, out);
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
    for (int c = 0; c < 8; c++) {
      // The bits of c pick minimum or maximum per axis: c = 5 takes the maximum x, the minimum y
      // and the maximum z.
      const double p[3] = {box[(c & 4) ? 3 : 0], box[(c & 2) ? 4 : 1], box[(c & 1) ? 5 : 2]};
      double q[3];
      point_x_matrix4_projective(m, p, q);
      for (int k = 0; k < 3; k++) {
        EXPECT_GE(q[k], out[k] - 1e-12);
        EXPECT_LE(q[k], out[3 + k] + 1e-12);
        lo[k] = std::fmin(lo[k], q[k]);
        hi[k] = std::fmax(hi[k], q[k]);
      }
    }
    for (int k = 0; k < 3; k++) {
      // Containment alone would accept a box that is too large, so the corner extremes must also
      // reach its limits.
      EXPECT_NEAR(lo[k], out[k], 1e-12);
      EXPECT_NEAR(hi[k], out[3 + k], 1e-12);
    }
  }
}

TEST(OutlineTransform, ProjectiveZIsNotDivided) {
  double m[16];
  copy_matrix4(nullptr, m);
  m[11] = 1.0;  // w = z
  m[15] = 0.0;
  double box[6] = {1, 1, 2, 2, 2, 4}, out[6];
  outline_x_matrix4(m, box, out);
  EXPECT_EQ(out[2], 2.0);
  EXPECT_EQ(out[5], 4.0);
  // w equals z, which runs from 2 to 4: the smallest x is 1 / 4 and the largest 2 / 2. z itself
  // stays 2 to 4 instead of collapsing to 1.
  EXPECT_EQ(out[0], 0.25);
  EXPECT_EQ(out[3], 1.0);
}

// The report-once flags are process-wide, so one test walks through their life.
TEST(OutlineTransform, PartlyInvertedInputIsRepairedAndReportedOnce) {
  double m[16];
  copy_matrix4(nullptr, m);
  m[12] = 10;
  double empty[6], out[6];
  reset_outline(empty);
  outline_x_matrix4(m, empty, out);
  // A fully empty box passes through without the shift of 10. It must not use up the report flag
  // either, because the next block still expects the message.
  for (int i = 0; i < 6; i++) EXPECT_EQ(out[i], empty[i]);

  {
    ReportCapture cap;
    double in[6] = {3, 0, 0, 1, 1, 1};  // inverted in x only
    outline_x_matrix4(nullptr, in, out);
    // The repair swaps x in the caller's own array. The null matrix acts as the identity.
    EXPECT_EQ(in[0], 1.0);
    EXPECT_EQ(in[3], 3.0);
    EXPECT_EQ(out[0], 1.0);
    EXPECT_TRUE(cap.Has("outline_x_matrix4:  incoming outline has an inversion"));
    char want[128];
    // The message shows the values from before the repair, so the expected text uses 3 first
    // although in[0] is 1 by now.
    snprintf(want, sizeof want, "outline[0]: %14.7g %14.7g %14.7g", 3.0, 0.0, 0.0);
    EXPECT_TRUE(cap.Has(want));
    snprintf(want, sizeof want, "outline[1]: %14.7g %14.7g %14.7g", 1.0, 1.0, 1.0);
    EXPECT_TRUE(cap.Has(want));
  }
  {
    ReportCapture cap;
    double in[6] = {3, 0, 0, 1, 1, 1};
    outline_x_matrix4(m, in, out);
    // Still repaired, 1 + 10 and 3 + 10, but silently: outline_x_matrix4 reported in the block
    // above. A call with such a box earlier in the process would have used up that message.
    EXPECT_EQ(out[0], 11.0);
    EXPECT_EQ(out[3], 13.0);
    double m43[12];
    copy_matrix4x3(nullptr, m43);
    double in2[6] = {0, 5, 0, 1, 1, 1};
    transform_outline(m43, in2, out);  // its own flag: reported once here
    EXPECT_EQ(out[1], 1.0);
    EXPECT_EQ(cap.Count("transform_outline:  incoming outline has an inversion"), 1);
    EXPECT_EQ(cap.Count("inversion"), 1);
  }
  double q[6] = {2, 0, 5, 1, 1, 1};
  // Swaps each inverted axis on its own, here x and z.
  repair_outline_quiet(q);
  EXPECT_EQ(q[0], 1.0);
  EXPECT_EQ(q[5], 5.0);
}

TEST(Box2d, AddMergeCopy) {
  double b[4];
  const double p[2] = {1, 2}, r[2] = {-1, 5};
  // b is uninitialised, so the first point must come with 1; the second then extends the box.
  box_2d_add_point(b, p, 1);
  box_2d_add_point(b, r, 0);
  EXPECT_EQ(b[0], -1.0);
  EXPECT_EQ(b[1], 2.0);
  EXPECT_EQ(b[2], 1.0);
  EXPECT_EQ(b[3], 5.0);
  double c[4] = {0, 0, 3, 3};
  merge_box_2d(c, b, 0);
  EXPECT_EQ(c[0], -1.0);
  EXPECT_EQ(c[3], 5.0);
  copy_box_2d(nullptr, c);
  EXPECT_EQ(c[3], 0.0);
}
}  // namespace
