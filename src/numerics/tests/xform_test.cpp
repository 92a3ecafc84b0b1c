/*
 * Checks affine 4x3 and homogeneous 4x4 transforms: inverses, products, frames, alignments,
 * rotations and box outlines. Most results are verified by applying them, such as multiplying an
 * inverse back or mapping a direction to its target, and the rest by hand-worked matrices or
 * finite differences. The two layouts differ: a 4x3 matrix holds nine row-ordered coefficients,
 * then the translation, and acts on columns, whereas a 4x4 matrix acts on row vectors and keeps
 * its translation in elements 12 to 14.
 */
#include "numerics/xform.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "numerics/dmat.h"

namespace {

using M4x3 = std::array<double, 12>;

// Entries lie between -2 and 2; adding 3 puts the diagonal between 1 and 5. This makes a nearly
// singular matrix less likely but does not rule it out, so callers assert the inversion status.
M4x3 random_affine(std::mt19937 &rng) {
  std::uniform_real_distribution<double> d(-2, 2);
  M4x3 m;
  for (double &x : m) x = d(rng);
  m[0] += 3;
  m[4] += 3;
  m[8] += 3;
  return m;
}

void expect_4x3(const double *a, const double *b, double tol) {
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(a[i], b[i], tol) << i;
}

TEST(Inverse4x3, GeneralInverseAndRelativeTransforms) {
  std::mt19937 rng(41);
  for (int trial = 0; trial < 20; ++trial) {
    const M4x3 A = random_affine(rng), B = random_affine(rng);
    M4x3 inv, prod, rel, back;
    ASSERT_EQ(0, invert_matrix4x3(A.data(), inv.data()));
    matrix4x3_x_matrix4x3(A.data(), inv.data(), prod.data());
    M4x3 I = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    expect_4x3(I.data(), prod.data(), 1e-12);
    ASSERT_EQ(0, relative_matrix4x3(A.data(), B.data(), rel.data()));
    // The relative transform stands on the left: rel times A restores B, so rel is B times the
    // inverse of A.
    matrix4x3_x_matrix4x3(rel.data(), A.data(), back.data());
    expect_4x3(B.data(), back.data(), 1e-12);
  }
  const double shear[12] = {1, 5, 0, 0, 1, 0, 0, 0, 1, 1, 2, 3};
  double inv[12];
  ASSERT_EQ(0, invert_matrix4x3(shear, inv));
  // The new translation is minus the inverse matrix times the old one: x is -(1 - 5*2) = 9. Merely
  // negating (1, 2, 3) would miss the shear.
  const double expected[12] = {1, -5, 0, 0, 1, 0, 0, 0, 1, 9, -2, -3};
  expect_4x3(expected, inv, 1e-15);
  // The zero middle row makes the determinant zero, so the inversion must report failure.
  const double zero_row[12] = {1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
  EXPECT_NE(0, invert_matrix4x3(zero_row, inv));
}

TEST(Inverse4x3, MovingMatricesMatchDifferences) {
  // A(s) = A + s A' + s^2/2 A''.
  std::mt19937 rng(43);
  const M4x3 A = random_affine(rng), A1 = random_affine(rng), A2 = random_affine(rng);
  const M4x3 B = random_affine(rng), B1 = random_affine(rng), B2 = random_affine(rng);
  // Evaluates the motion at parameter s, so that the first and second derivatives at 0 are exactly
  // m1 and m2.
  auto at = [](const M4x3 &m, const M4x3 &m1, const M4x3 &m2, double s) {
    M4x3 out;
    for (int i = 0; i < 12; ++i) out[i] = m[i] + s * m1[i] + s * s / 2 * m2[i];
    return out;
  };
  // The step balances two errors. Central differences are off by the order of h*h = 1e-8, but the
  // second difference also divides rounding of about 1e-16 by that same 1e-8, so a much smaller
  // step would drown it in noise.
  const double h = 1e-4;
  M4x3 inv, inv1, inv2, P, P1, P2;
  ASSERT_EQ(0, invert_moving_matrix4x3(A.data(), A1.data(), A2.data(), inv.data(), inv1.data(),
                                       inv2.data()));
  moving_matrix4x3_product(A.data(), A1.data(), A2.data(), B.data(), B1.data(), B2.data(),
                           P.data(), P1.data(), P2.data());
  M4x3 ip, im, pp, pm;
  invert_matrix4x3(at(A, A1, A2, h).data(), ip.data());
  invert_matrix4x3(at(A, A1, A2, -h).data(), im.data());
  matrix4x3_x_matrix4x3(at(A, A1, A2, h).data(), at(B, B1, B2, h).data(), pp.data());
  matrix4x3_x_matrix4x3(at(A, A1, A2, -h).data(), at(B, B1, B2, -h).data(), pm.data());
  M4x3 prod;
  matrix4x3_x_matrix4x3(A.data(), B.data(), prod.data());
  expect_4x3(prod.data(), P.data(), 1e-14);
  for (int i = 0; i < 12; ++i) {
    EXPECT_NEAR((ip[i] - im[i]) / (2 * h), inv1[i], 1e-5) << i;
    // The second derivative comes from the values at h, 0 and -h; its tolerance is ten times that
    // of the first derivative.
    EXPECT_NEAR((ip[i] - 2 * inv[i] + im[i]) / (h * h), inv2[i], 1e-4) << i;
    EXPECT_NEAR((pp[i] - pm[i]) / (2 * h), P1[i], 1e-5) << i;
    EXPECT_NEAR((pp[i] - 2 * P[i] + pm[i]) / (h * h), P2[i], 1e-4) << i;
  }
}

TEST(Frames, FromDirectionsAndAlignments) {
  const double x[3] = {1, 0, 0}, w[3] = {1, 1, 0}, O[3] = {1, 2, 3};
  double f[12];
  // Only the part of w perpendicular to x counts: (1, 1, 0) loses its x component and becomes the
  // y axis. The origin fills the last three elements.
  ASSERT_EQ(0, frame_from_directions(x, w, O, f));
  const double expected[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 2, 3};
  expect_4x3(expected, f, 1e-15);
  // Two equal directions span no plane, so no frame exists.
  EXPECT_EQ(3, frame_from_directions(x, x, O, f));

  // Pairs at 30 and 60 degrees cannot be aligned.
  const double P[3] = {1, 0, 0}, Q[3] = {0, 5, 0};
  const double a[3] = {1, 0, 0}, c30[3] = {std::cos(M_PI / 6), std::sin(M_PI / 6), 0};
  const double c60[3] = {std::cos(M_PI / 3), std::sin(M_PI / 3), 0};
  double rot[9], t[3];
  EXPECT_EQ(25, align_frames_matrix4x3(P, Q, a, a, c30, c60, rot, t));
  // On a mismatch the outputs are still usable: the rotation is the identity and the translation
  // is Q - P = (-1, 5, 0).
  for (int i = 0; i < 9; ++i) EXPECT_EQ(i % 4 == 0 ? 1.0 : 0.0, rot[i]);
  EXPECT_EQ(-1.0, t[0]);
  EXPECT_EQ(5.0, t[1]);
  // Equal angles: P goes to Q and the directions follow.
  const double b[3] = {0, 0, 2}, d[3] = {0, std::sqrt(3.0), 1};
  ASSERT_EQ(0, align_frames_matrix4x3(P, Q, a, b, c60, d, rot, t));
  // Eigen stores by columns unless told otherwise; without RowMajor the map would read the
  // transpose.
  Eigen::Map<const Eigen::Matrix<double, 3, 3, Eigen::RowMajor>> R(rot);
  EXPECT_NEAR(0.0, (R * Eigen::Vector3d(P) + Eigen::Vector3d(t) - Eigen::Vector3d(Q)).norm(), 1e-12);
  EXPECT_NEAR(0.0, (R * Eigen::Vector3d(a) - Eigen::Vector3d(b).normalized()).norm(), 1e-12);
  EXPECT_NEAR(0.0, (R * Eigen::Vector3d(c60) - Eigen::Vector3d(d).normalized()).norm(), 1e-12);
}

TEST(Frames, SegmentSimilarity) {
  const double p[3] = {0, 0, 0}, r[3] = {1, 0, 0}, q[3] = {5, 5, 0}, s[3] = {5, 7, 0};
  double m[12];
  // The segment p-r of length 1 along x must land on q-s of length 2 along y. That takes a scale
  // of 2 and a quarter turn about z, so (1, 0, 0) becomes (0, 2, 0), and then a shift to q.
  ASSERT_EQ(0, segment_similarity_matrix4x3(p, q, r, s, m));
  const double expected[12] = {0, -2, 0, 2, 0, 0, 0, 0, 2, 5, 5, 0};
  expect_4x3(expected, m, 1e-12);
  // A source segment of zero length has neither direction nor scale.
  EXPECT_EQ(1, segment_similarity_matrix4x3(p, q, p, s, m));
}

TEST(Frames, LoopResidualAndMirror) {
  // Translated frames: the rotation part of the residual vanishes and the
  // translation part is O3 - R3 O0 + R12 O0 - R1 O2 = O3 - O2.
  const double O[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {1, 2, 0}};
  const double X[3] = {1, 0, 0}, Y[3] = {0, 1, 0}, Z[3] = {0, 0, 1};
  double out[12], values[12];
  // The arguments go by kind, not by frame: four origins, then four x axes, four y axes and four z
  // axes.
  ASSERT_EQ(0, frame_loop_residual(O[0], O[1], O[2], O[3], X, X, X, X, Y, Y, Y, Y, Z, Z, Z, Z, out,
                                   values));
  EXPECT_EQ(1.0, out[9]);
  const double expected[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0};
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(expected[i], values[i], 1e-15) << i;
  // Mirror in a frame whose xy plane is z = 2: (1, 1, 5) -> (1, 1, -1).
  const double F[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 2};
  double M[12], image[3];
  mirror_in_frame_matrix4x3(F, M);
  const double pnt[3] = {1, 1, 5};
  point_x_matrix4x3(M, pnt, image);
  // The height above the mirror plane changes sign: 2 - (5 - 2) = -1.
  EXPECT_NEAR(-1.0, image[2], 1e-15);
  EXPECT_NEAR(1.0, image[0], 1e-15);
}

TEST(Rotations, BetweenVectorsAndAxisAngle) {
  struct Case {
    const char *name;
    double p[3], q[3];
  };
  const double h = std::sqrt(0.5);
  const Case kCases[] = {{"same", {1, 0, 0}, {1, 0, 0}},
                         {"opposite", {0, 0, 1}, {0, 0, -1}},
                         {"quarter", {1, 0, 0}, {0, 1, 0}},
                         {"general", {h, h, 0}, {0, h, -h}}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    double R[16], image[3];
    // The axis output is optional. For opposite vectors any perpendicular axis serves, so only the
    // image of p is checked, not the matrix itself.
    ASSERT_EQ(0, rotation_between_vectors_matrix4(c.p, c.q, nullptr, R));
    direction_x_matrix4(R, c.p, image);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(c.q[i], image[i], 1e-12);
  }
  // Starting from zeros exposes a routine that leaves the axis unset. The absolute components of a
  // unit vector add up to at least 1, well over the 0.5 required.
  double axis[3] = {0, 0, 0}, R[16];
  const double z[3] = {0, 0, 1};
  rotation_between_vectors_matrix4(z, z, axis, R);
  EXPECT_GT(std::fabs(axis[0]) + std::fabs(axis[1]) + std::fabs(axis[2]), 0.5)
      << "a vanishing axis is replaced";

  double m[12];
  // A line is six numbers, a point followed by a direction.
  const double line[6] = {0, 0, 0, 0, 0, 1};
  rotation_about_line_matrix4x3(line, 1.0, m);
  double ax[3], angle = 0;
  ASSERT_EQ(0, matrix4x3_axis_angle(m, ax, &angle));
  EXPECT_NEAR(1.0, std::fabs(ax[2]), 1e-12);
  // A turn of 1 radian about +z is the same as 2*pi - 1 about -z, so either sign of the axis is
  // accepted with its matching angle.
  EXPECT_NEAR(ax[2] > 0 ? 1.0 : 2 * M_PI - 1.0, angle, 1e-9);
  const double I[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  // The identity turns about no particular axis, so this gets a status of its own.
  EXPECT_EQ(10, matrix4x3_axis_angle(I, ax, &angle));
  // This matrix has determinant -1, so it is no rotation and no axis and angle can describe it.
  const double reflection[12] = {1, 0, 0, 0, 1, 0, 0, 0, -1, 0, 0, 0};
  EXPECT_EQ(145, matrix4x3_axis_angle(reflection, ax, &angle));
}

TEST(Rotations, AlignDirectionPairs) {
  const double P0[3] = {1, 2, 3}, P1[3] = {-1, 0, 4};
  const double a[3] = {1, 0, 0}, c[3] = {0, 1, 0};
  const double b[3] = {0, 0, 3}, d[3] = {1, 0, 0};
  double out[16], t[3];
  ASSERT_EQ(0, align_direction_pairs_matrix4(P0, P1, a, b, c, d, out, t));
  double image[3];
  direction_x_matrix4(out, a, image);
  EXPECT_NEAR(1.0, image[2], 1e-12);
  direction_x_matrix4(out, c, image);
  EXPECT_NEAR(1.0, image[0], 1e-12);
  direction_x_matrix4(out, P0, image);
  // The translation comes back separately, so it is added after the rotation to bring P0 onto P1.
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(P1[i], image[i] + t[i], 1e-12);
  // This direction makes 45 degrees with b, while a and c are perpendicular; no rotation can match
  // both pairs. The matrix is then left as the identity, which the null argument below stands for.
  const double d_far[3] = {1, 0, 1};
  EXPECT_EQ(25, align_direction_pairs_matrix4(P0, P1, a, b, c, d_far, out, t));
  EXPECT_EQ(0, matrix4_differs(out, nullptr, 0));
}

void expect_4x4(const double *a, const double *b, double tol) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(a[i], b[i], tol) << i;
}

TEST(Relations, BetweenFourByFourMatrices) {
  double D[16], k = 0;
  double A[16];
  make_axis_rotation_matrix4(0.3, (const double[]){0, 0, 1}, A);
  A[12] = 1;
  A[13] = 2;
  EXPECT_EQ(1, matrix4_relation(A, A, D));
  EXPECT_EQ(0, matrix4_differs(D, nullptr, 0));
  double B[16];
  copy_matrix4(A, B);
  // Only the 3x3 part doubles; the translation stays equal to that of B, so the two matrices
  // differ by a pure scale.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) A[4 * i + j] *= 2;
  EXPECT_EQ(1, matrix4_uniform_scale_of(A, B, &k));
  EXPECT_NEAR(2.0, k, 1e-15);
  ASSERT_EQ(1, matrix4_relation(A, B, D));
  EXPECT_NEAR(2.0, D[0], 1e-15);
  EXPECT_NEAR(2.0, D[10], 1e-15);
  double BD[16];
  matrix4_x_matrix4(B, D, BD);
  expect_4x4(A, BD, 1e-12);
  // A rotation relative to B: D = B^-1 A, and B D = A.
  double C[16];
  make_axis_rotation_matrix4(1.1, (const double[]){1, 0, 0}, C);
  // A result of 0 means the matrices are not related by a scale and translation, yet D is still
  // filled with the relative transform.
  EXPECT_EQ(0, matrix4_relation(C, B, D));
  matrix4_x_matrix4(B, D, BD);
  expect_4x4(C, BD, 1e-12);
  // Projective: A = B D for D a scale and translation.
  double Pb[16];
  // Copying from null gives the identity. Elements 3 and 7, set next, make the homogeneous weight
  // depend on x and y, so this matrix is no longer affine.
  copy_matrix4(nullptr, Pb);
  Pb[3] = 0.1;
  Pb[7] = 0.2;
  double Ds[16];
  copy_matrix4(nullptr, Ds);
  Ds[0] = Ds[5] = Ds[10] = 3;
  Ds[12] = 1;
  Ds[13] = -1;
  Ds[14] = 0.5;
  double Pa[16];
  matrix4_x_matrix4(Pb, Ds, Pa);
  // The scale and translation must be recovered exactly as built, although both operands carry
  // perspective terms.
  ASSERT_EQ(1, matrix4_relation(Pa, Pb, D));
  expect_4x4(Ds, D, 1e-12);
}

TEST(Images, DirectionsAndBoxSilhouettes) {
  double m[16];
  make_axis_rotation_matrix4(0.5, (const double[]){0, 1, 0}, m);
  // A translation must not influence the image of a direction; the reference value is computed
  // without it.
  m[12] = 4;
  const double d[3] = {0, 0, 2}, q[3] = {1, 1, 1};
  double out[3], ref[3];
  ASSERT_EQ(0, image_direction_matrix4(d, q, m, out));
  direction_x_matrix4(m, d, ref);
  const double len = std::sqrt(ref[0] * ref[0] + ref[1] * ref[1] + ref[2] * ref[2]);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(ref[i] / len, out[i], 1e-15);
  double proj[16];
  copy_matrix4(nullptr, proj);
  proj[11] = 1;   // w = z
  proj[15] = 0;
  const double at_origin[3] = {0, 0, 0};
  // The weight at the origin is 0, so that point has no finite image and the direction through it
  // cannot be mapped.
  EXPECT_EQ(26, image_direction_matrix4(d, at_origin, proj, out));

}

// Area of the convex hull of 2-D points (monotone chain).
double hull_area(std::vector<Eigen::Vector2d> p) {
  // The chain needs the points ordered by x, with y breaking ties.
  std::sort(p.begin(), p.end(), [](const Eigen::Vector2d &a, const Eigen::Vector2d &b) {
    return a.x() < b.x() || (a.x() == b.x() && a.y() < b.y());
  });
  // Positive when o, a, b turn left, which is the turn the hull keeps.
  auto cross = [](const Eigen::Vector2d &o, const Eigen::Vector2d &a, const Eigen::Vector2d &b) {
    return (a - o).x() * (b - o).y() - (a - o).y() * (b - o).x();
  };
  std::vector<Eigen::Vector2d> h(2 * p.size());
  size_t k = 0;
  // Builds the lower chain. Points that turn by no more than 1e-12 are popped, which also drops
  // repeated points, such as box corners that project onto each other along z.
  for (size_t i = 0; i < p.size(); ++i) {
    while (k >= 2 && cross(h[k - 2], h[k - 1], p[i]) <= 1e-12) --k;
    h[k++] = p[i];
  }
  // Builds the upper chain from right to left. The bound t keeps it from popping the finished
  // lower chain, and it ends by adding the first point again.
  for (size_t i = p.size() - 1, t = k + 1; i-- > 0;) {
    while (k >= t && cross(h[k - 2], h[k - 1], p[i]) <= 1e-12) --k;
    h[k++] = p[i];
  }
  double area = 0;
  // The shoelace sum needs no wrap-around term because the first point is repeated at the end.
  for (size_t i = 0; i + 1 < k; ++i) area += h[i].x() * h[i + 1].y() - h[i + 1].x() * h[i].y();
  return std::fabs(area) / 2;
}

TEST(Images, BoxSilhouetteIsTheOutlineOfTheProjectedCorners) {
  struct Case {
    const char *name;
    double angle;
    double axis[3];
    int count;
  };
  // A rotation about x or y alone leaves one box edge direction parallel to the screen, so the
  // outline is a rectangle with 4 corners. A general view shows three faces and has 6.
  const Case kCases[] = {{"along z", 0, {0, 0, 1}, 4},
                         {"edge x parallel to the screen", 0.5, {1, 0, 0}, 4},
                         {"edge y parallel to the screen", -0.8, {0, 1, 0}, 4},
                         {"general", 0.6, {1, 1, 0}, 6},
                         {"general from below", 2.5, {1, -2, 0.5}, 6}};
  const double box[6] = {0, 0, 0, 2, 1, 3};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    double view[16];
    make_axis_rotation_matrix4(c.angle, c.axis, view);
    view[12] = 0.5;
    // Room for the largest outline: 6 points of 3 coordinates.
    double pts[18];
    int count = 0;
    box_silhouette_matrix4(view, box, pts, &count);
    ASSERT_EQ(c.count, count);
    std::vector<Eigen::Vector2d> corners, outline;
    for (int i = 0; i < 8; ++i) {
      // The three bits of i pick the low or high bound of x, y and z: i = 5 gives box[3], box[1],
      // box[5] = (2, 0, 3).
      const double p[3] = {box[3 * (i & 1)], box[1 + 3 * ((i >> 1) & 1)], box[2 + 3 * (i >> 2)]};
      double q[3];
      direction_x_matrix4(view, p, q);
      // The direction product leaves out the translation, so it is added here to match the
      // outline's points.
      corners.emplace_back(q[0] + view[12], q[1] + view[13]);
    }
    for (int k = 0; k < count; ++k) outline.emplace_back(pts[3 * k], pts[3 * k + 1]);
    // The outline's points are corners and span the whole projected box.
    for (const Eigen::Vector2d &o : outline) {
      double nearest = 1e9;
      for (const Eigen::Vector2d &q : corners) nearest = std::min(nearest, (o - q).norm());
      EXPECT_LT(nearest, 1e-12);
    }
    // Being near a corner would not catch one returned twice or one left out, but either would
    // shrink the area. The hull sorts its points, so their order around the outline is not tested.
    EXPECT_NEAR(hull_area(corners), hull_area(outline), 1e-12);
  }
}

}  // namespace
