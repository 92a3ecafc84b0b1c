/*
 * Checks the 4x4, 4x3, 3x3 and 2x3 matrix helpers against Eigen, hand-worked points and each
 * other. A 4x4 matrix acts on row vectors, with its translation in entries 12 to 14, so the left
 * factor of a product applies first. A 4x3 matrix acts on column vectors, with axes in the columns
 * of its 3x3 part and translation in entries 9 to 11, so the right factor applies first. Null
 * matrix inputs stand for the identity in many calls. Random inputs use fixed seeds, so a failure
 * repeats on the next run.
 */
#include "numerics/dmat.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <cstring>
#include <random>

#include "numerics/vec.h"

namespace {
using M4 = Eigen::Matrix<double, 4, 4, Eigen::RowMajor>;
using M3 = Eigen::Matrix<double, 3, 3, Eigen::RowMajor>;
using Eigen::Vector3d;

// Reads sixteen doubles as a row-major matrix and returns a copy, so an expected value built from
// it survives later writes to the array.
M4 E4(const double *m) { return Eigen::Map<const M4>(m); }
Vector3d V(const double *v) { return Vector3d(v[0], v[1], v[2]); }

// A random affine matrix4: rotation times scale s with a translation.
void random_similarity(std::mt19937 &rng, double s, double *m) {
  std::uniform_real_distribution<double> u(-1, 1);
  // Braced initialisers are evaluated left to right, so the three draws land in a fixed order for
  // a given seed.
  const double axis[3] = {u(rng), u(rng), u(rng) + 0.1};
  make_axis_rotation_matrix4(u(rng) * 3, axis, m);
  // Only the 3x3 part is scaled. The translation is set afterwards, so it stays within 5 units per
  // coordinate whatever s is.
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) m[4 * i + j] *= s;
  m[12] = 5 * u(rng);
  m[13] = 5 * u(rng);
  m[14] = 5 * u(rng);
}

// Fills the last column too, so the matrix is projective and a product with it cannot take the
// affine route.
void random_general(std::mt19937 &rng, double *m) {
  std::uniform_real_distribution<double> u(-2, 2);
  for (int i = 0; i < 16; i++) m[i] = u(rng);
}

TEST(Matrix4Product, MatchesEigenAffineAndProjectiveAndInPlace) {
  std::mt19937 rng(11);
  for (int i = 0; i < 100; i++) {
    double A[16], B[16], out[16];
    random_similarity(rng, 1.5, A);
    if (i % 2)
      random_general(rng, B);
    else
      random_similarity(rng, 0.5, B);
    const M4 want = E4(A) * E4(B);
    matrix4_x_matrix4(A, B, out);
    EXPECT_LT((E4(out) - want).norm(), 1e-12);
    double a2[16], b2[16];
    std::memcpy(a2, A, sizeof A);
    std::memcpy(b2, B, sizeof B);
    // The output overlaps the left operand here and the right operand in the next call. Both must
    // equal the separate-output result bit for bit, so entries of an operand may not be
    // overwritten while they are still needed.
    matrix4_x_matrix4(a2, B, a2);
    matrix4_x_matrix4(A, b2, b2);
    EXPECT_EQ(std::memcmp(a2, out, sizeof out), 0);
    EXPECT_EQ(std::memcmp(b2, out, sizeof out), 0);
  }
}

TEST(Matrix4Product, AffineFastPathIgnoresHomogeneousCorner) {
  double A[16], B[16], out[16];
  copy_matrix4(nullptr, A);
  copy_matrix4(nullptr, B);
  A[15] = 2.0;  // not read on the affine path
  matrix4_x_matrix4(A, B, out);
  EXPECT_EQ(out[15], 1.0);
  // Entry 11 lies in the last column. Row 2 of A picks it up unchanged as 0.5, and A's corner 2
  // times B's corner 1 now gives 2.
  B[11] = 0.5;  // B projective: the full product
  matrix4_x_matrix4(A, B, out);
  EXPECT_EQ(out[15], 2.0);
  EXPECT_EQ(out[11], 0.5);
  matrix4_x_matrix4(nullptr, nullptr, out);
  EXPECT_EQ(E4(out), M4::Identity());
  // A null B keeps A's corner of 2, although the same identity passed as an explicit matrix gave 1
  // above.
  matrix4_x_matrix4(A, nullptr, out);
  EXPECT_EQ(out[15], 2.0);
}

TEST(AxisRotationMatrix4, RowVectorsTurnCounterclockwise) {
  const double axis[3] = {0, 0, 2};
  double m[16], p[3];
  const double x[3] = {1, 0, 0};
  // The sine comes before the cosine, so (1, 0) is a quarter turn. The axis has length 2 and must
  // be normalised for the result to stay a pure rotation.
  axis_rotation_matrix4(axis, 1.0, 0.0, m);
  direction_x_matrix4(m, x, p);
  EXPECT_LT((V(p) - Vector3d(0, 1, 0)).norm(), 1e-15);
  // Against Eigen's rotation for column vectors: M is its transpose.
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(-1, 1);
  for (int i = 0; i < 50; i++) {
    const double a[3] = {u(rng), u(rng), u(rng)};
    const double angle = 3 * u(rng);
    make_axis_rotation_matrix4(angle, a, m);
    const M3 R = Eigen::AngleAxisd(angle, V(a).normalized()).toRotationMatrix();
    EXPECT_LT((E4(m).topLeftCorner<3, 3>() - R.transpose()).norm(), 1e-12);
  }
  const double zero[3] = {0, 0, 0};
  // A zero axis is not an error. The terms built from the axis vanish and cosine times the
  // identity remains, here 0.8 on the diagonal.
  axis_rotation_matrix4(zero, 0.6, 0.8, m);
  EXPECT_LT((E4(m).topLeftCorner<3, 3>() - 0.8 * M3::Identity()).norm(), 1e-15);
}

TEST(RotationAboutLine, KeepsThePointFixedBothForms) {
  const double line[6] = {1, 2, 3, 0.3, -0.2, 0.9};
  double m[16], n[16], p[3], q[3];
  rotation_about_line_matrix4(line, 0.7, m);
  // This form takes the output first and then the direction before the point, whereas the packed
  // line holds the point first and the direction last.
  make_rotation_about_line_matrix4(n, 0.7, line + 3, line);
  point_x_matrix4_projective(m, line, p);
  EXPECT_LT((V(p) - V(line)).norm(), 1e-12);
  EXPECT_LT((E4(m) - E4(n)).norm(), 1e-12);
  // A point off the line keeps its distance to the line's point.
  const double off[3] = {4, -1, 0};
  point_x_matrix4_projective(m, off, q);
  EXPECT_NEAR((V(q) - V(line)).norm(), (V(off) - V(line)).norm(), 1e-12);
  // Null direction and null point fall back to the z axis through the origin, so x turns into y.
  make_rotation_about_line_matrix4(n, M_PI / 2, nullptr, nullptr);
  const double x[3] = {1, 0, 0};
  point_x_matrix4_projective(n, x, q);
  EXPECT_LT((V(q) - Vector3d(0, 1, 0)).norm(), 1e-15);
}

TEST(InvertSimilarityMatrix4, InvertsScaledRotations) {
  std::mt19937 rng(5);
  for (int i = 0; i < 50; i++) {
    double m[16], inv[16];
    // The scale runs from 0.5 to 5.4, so an inverse that merely transposed the rotation would
    // fail.
    random_similarity(rng, 0.5 + i * 0.1, m);
    ASSERT_EQ(invert_similarity_matrix4(m, inv), 0);
    EXPECT_LT((E4(m) * E4(inv) - M4::Identity()).norm(), 1e-12);
    ASSERT_EQ(invert_similarity_matrix4(m, m), 0);
    EXPECT_EQ(std::memcmp(m, inv, sizeof m), 0);
    fmatrix4 f;
    for (int k = 0; k < 16; k++) f[k] = float(inv[k]);
    double back[16];
    ASSERT_EQ(invert_similarity_fmatrix4(f, back), 0);
  }
  double z[16], out[16] = {42};
  copy_matrix4(nullptr, z);
  // Clears the x components of the three axis rows, which leaves the first row zero and the matrix
  // without an inverse. The 42 placed in out shows that a refused call writes nothing there.
  z[0] = z[4] = z[8] = 0.0;
  EXPECT_EQ(invert_similarity_matrix4(z, out), 3);
  EXPECT_EQ(out[0], 42.0);
  EXPECT_EQ(invert_similarity_matrix4(nullptr, out), 0);
  EXPECT_EQ(E4(out), M4::Identity());
}

TEST(PointTransforms, ProjectiveDivisionAndDiagonalForm) {
  double m[16];
  copy_matrix4(nullptr, m);
  // These two entries make w equal to x, so the test picks the divisor through the point: 0 for p0
  // and 2 for p2.
  m[3] = 1.0;  // w = x
  m[15] = 0.0;
  const double p0[3] = {0, 3, 4};
  double out[3];
  point_x_matrix4_projective(m, p0, out);  // w = 0 exactly becomes -1e-9
  EXPECT_DOUBLE_EQ(out[1], 3 / -1e-9);
  EXPECT_EQ(out[2], 4.0);
  const double p2[3] = {2, 3, 4};
  point_x_matrix4_projective(m, p2, out);
  EXPECT_EQ(out[0], 1.0);
  EXPECT_EQ(out[1], 1.5);
  EXPECT_EQ(out[2], 4.0);  // z is not divided

  double r[16];
  make_z_rotation_matrix4(r, M_PI / 2);
  // The cosine of M_PI / 2 is about 6e-17 in doubles, which would spoil the exact comparison
  // below.
  r[0] = r[5] = 0.0;  // exact zeros on the diagonal
  const double q[3] = {1, 2, 3};
  // A full row-vector product would give (-2, 1, 3). The expected (0, 0, 3) shows that the
  // off-diagonal entries take no part in this call, unlike in the projective one.
  point_x_matrix4(r, q, out);
  EXPECT_EQ(V(out), Vector3d(0, 0, 3));
  point_x_matrix4(nullptr, q, out);
  EXPECT_EQ(V(out), V(q));

  double pts[6] = {2, 3, 4, 4, 1, 1};
  // Transforms two packed points in place. The second has w = 4, so (4, 1, 1) becomes (1, 0.25,
  // 1).
  points_x_matrix4_projective(m, pts, 2);
  EXPECT_EQ(pts[3], 1.0);
  EXPECT_EQ(pts[4], 0.25);
}

TEST(Matrix4Differs, ToleranceScaledByRowsOfTheFirst) {
  double a[16], b[16];
  copy_matrix4(nullptr, a);
  copy_matrix4(nullptr, b);
  b[12] = 1e-12;  // a's translation row has length 0: any difference counts
  EXPECT_EQ(matrix4_differs(a, b, 1e-6), 1);
  EXPECT_EQ(matrix4_differs(b, a, 1e-6), 1);
  a[12] = 1.0;
  // The first matrix's translation row now has length 1, so the allowance is 1e-6 and a difference
  // of 1e-7 passes.
  b[12] = 1.0 + 1e-7;
  EXPECT_EQ(matrix4_differs(a, b, 1e-6), 0);
  EXPECT_EQ(matrix4_differs(a, a, 0.0), 0);
  EXPECT_EQ(matrix4_differs(nullptr, nullptr, 0.0), 0);
  // Puts the translation back to the identity's, so that the change in entry 0 alone decides the
  // result.
  b[12] = 0.0;
  b[0] = 1.0 + 1e-5;
  EXPECT_EQ(matrix4_differs(nullptr, b, 1e-6), 1);
}

TEST(Matrix4Helpers, ScaleNormaliseRowsAndColumns) {
  std::mt19937 rng(9);
  double m[16], out[16];
  random_similarity(rng, 3.0, m);
  EXPECT_NEAR(matrix4_scale_factor(m), 3.0, 1e-12);
  EXPECT_EQ(matrix4_scale_factor(nullptr), 1.0);
  scale_matrix4(m, 2.0, out);
  EXPECT_NEAR(matrix4_scale_factor(out), 6.0, 1e-12);
  EXPECT_EQ(out[12], 2 * m[12]);
  // Unlike scale_matrix4, which doubled the translation above, this call drops the translation and
  // sets the corner to 1.
  scaled_rotation_matrix4(m, 2.0, out);
  EXPECT_EQ(out[12], 0.0);
  EXPECT_EQ(out[15], 1.0);
  scale_matrix4(m, 2.0, m);
  EXPECT_EQ(normalize_matrix4_axes(m), 0);
  EXPECT_NEAR(matrix4_scale_factor(m), 1.0, 1e-12);
  double bad[16];
  copy_matrix4(nullptr, bad);
  // The second row becomes zero while the first has length 2. Since entry 0 must still be 2
  // afterwards, the lengths have to be checked before any row is written.
  bad[5] = 0.0;
  bad[0] = 2.0;
  EXPECT_EQ(normalize_matrix4_axes(bad), 3);
  EXPECT_EQ(bad[0], 2.0);  // unchanged on failure

  double x[3], y[3], z[3], t[3], c0[3];
  get_matrix4_rows(nullptr, x, y, z, t);
  EXPECT_EQ(V(z), Vector3d(0, 0, 1));
  EXPECT_EQ(V(t), Vector3d::Zero());
  const double nt[3] = {7, 8, 9};
  // Null rows are left as they were; only the translation changes.
  set_matrix4_rows(bad, nullptr, nullptr, nullptr, nt);
  get_matrix4_columns(bad, c0, nullptr, nullptr);
  EXPECT_EQ(V(c0), Vector3d(2, 0, 0));
  EXPECT_EQ(bad[14], 9.0);
  clear_matrix4_translation(bad);
  EXPECT_EQ(bad[14], 0.0);
  EXPECT_EQ(matrix4_is_projective(bad), 0);
  // The projective test is exact: even 1e-300 in the last column counts, with no tolerance.
  bad[7] = 1e-300;
  EXPECT_EQ(matrix4_is_projective(bad), 1);
}

TEST(ScaleAndPlace, MapsPToQ) {
  std::mt19937 rng(2);
  double m[16], out[16], r[3];
  random_similarity(rng, 1.0, m);
  // q has just two elements, so a third must not be read; the placed point is expected at z = 0.
  const double p[3] = {1, 2, 3}, q[2] = {-4, 5};
  scale_and_place_matrix4(m, p, q, 2.5, out);
  point_x_matrix4_projective(out, p, r);
  EXPECT_LT((V(r) - Vector3d(-4, 5, 0)).norm(), 1e-12);
}

TEST(Matrix4x3, ProductConversionsAndAgreementWithMatrix4) {
  std::mt19937 rng(13);
  std::uniform_real_distribution<double> u(-1, 1);
  for (int i = 0; i < 50; i++) {
    double a4[16], b4[16], a[12], b[12], ab[12], ab4[16], back[16];
    random_similarity(rng, 1.0 + i * 0.01, a4);
    random_similarity(rng, 0.7, b4);
    matrix4_to_matrix4x3(a4, a);
    matrix4_to_matrix4x3(b4, b);
    matrix4x3_to_matrix4(a, back);
    EXPECT_LT((E4(back) - E4(a4)).norm(), 1e-15);
    // a o b applies b first: the row-vector product b4 * a4.
    matrix4x3_x_matrix4x3(a, b, ab);
    // The operands are swapped because the 4x4 form applies its left factor first.
    matrix4_x_matrix4(b4, a4, ab4);
    matrix4x3_to_matrix4(ab, back);
    EXPECT_LT((E4(back) - E4(ab4)).norm(), 1e-12);
    matrix4x3_x_matrix4x3(a, b, a);
    EXPECT_EQ(std::memcmp(a, ab, sizeof ab), 0);
    // Points agree between the two forms.
    const double p[3] = {u(rng), u(rng), u(rng)};
    double p1[3], p2[3];
    point_x_matrix4x3(ab, p, p1);
    point_x_matrix4_projective(ab4, p, p2);
    EXPECT_LT((V(p1) - V(p2)).norm(), 1e-12);
    // A projective B stays projective through matrix4x3_x_matrix4.
    double g[16], r[16], want[16];
    random_general(rng, g);
    matrix4x3_x_matrix4(b, g, r);
    // Builds the expected value by widening b to 4x4 and then using the full product, with want
    // serving as both operand and output.
    matrix4x3_to_matrix4(b, want);
    matrix4_x_matrix4(want, g, want);
    EXPECT_LT((E4(r) - E4(want)).norm(), 1e-12);
  }
  // Twelve different values make any swapped or dropped entry visible in the round trip.
  double m[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, m4[16], back[12];
  matrix4x3_to_matrix4(m, m4);
  matrix4_to_matrix4x3(m4, back);
  EXPECT_EQ(std::memcmp(m, back, sizeof m), 0);
  // A null destination must be accepted; the call passes by returning.
  matrix4x3_to_matrix4_guarded(m, nullptr);
}

TEST(Matrix4x3, IdentityTolerance) {
  struct Case {
    const char *name;
    int index;
    double err;
    int want;
  } const kCases[] = {
      {"exact", 0, 0.0, 1}, {"1e-9 diagonal", 4, 1e-9, 1}, {"1e-9 translation", 10, 1e-9, 1},
      {"1e-7", 2, 1e-7, 0}, {"1e-7 translation", 11, 1e-7, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    double m[12];
    copy_matrix4x3(nullptr, m);
    // Disturbs one entry of the identity. The table places the tolerance between 1e-9 and 1e-7 for
    // both the axes and the translation.
    m[c.index] += c.err;
    EXPECT_EQ(matrix4x3_is_identity(m), c.want);
  }
}

TEST(Matrix4x3, AxesAndFrameTests) {
  double m[12], x[3], y[3], z[3], t[3];
  copy_matrix4x3(nullptr, m);
  // The axes form a quarter turn about z scaled by 2, so the frame is right-handed before it is
  // orthonormal.
  const double nx[3] = {0, 2, 0}, ny[3] = {-2, 0, 0}, nz[3] = {0, 0, 2}, nt[3] = {1, 2, 3};
  set_matrix4x3_axes(m, nx, ny, nz, nt);
  get_matrix4x3_axes(m, x, y, z, t);
  EXPECT_EQ(V(x), V(nx));
  EXPECT_EQ(V(t), V(nt));
  EXPECT_EQ(matrix4x3_is_orthonormal(m), 0);  // lengths 2
  EXPECT_EQ(matrix4x3_is_right_handed(m), 1);
  EXPECT_EQ(normalize_matrix4x3_axes(m), 0);
  EXPECT_EQ(matrix4x3_is_orthonormal(m), 1);
  set_matrix4x3_axes(m, nullptr, nullptr, ny, nullptr);  // z = -x axis direction twice
  // After the normalisation y is (-1, 0, 0) and z is now (-2, 0, 0). Parallel axes make the triple
  // product 0, which does not count as right-handed.
  EXPECT_EQ(matrix4x3_is_right_handed(m), 0);
  get_matrix4x3_axes(nullptr, x, nullptr, nullptr, t);
  EXPECT_EQ(V(x), Vector3d(1, 0, 0));
  EXPECT_EQ(V(t), Vector3d::Zero());
  double d[3];
  // A null direction is accepted and gives the zero vector with status 0.
  EXPECT_EQ(direction_x_matrix4x3(m, nullptr, d), 0);
  EXPECT_EQ(V(d), Vector3d::Zero());
  double short_axis[12];
  copy_matrix4x3(nullptr, short_axis);
  short_axis[4] = 0.0;
  short_axis[0] = 3.0;
  EXPECT_EQ(normalize_matrix4x3_axes(short_axis), 3);
  EXPECT_EQ(short_axis[0], 3.0);
}

TEST(Matrix4x3, DiffersComparesTranslationScaleAndAxes) {
  double a[12], b[12];
  copy_matrix4x3(nullptr, a);
  copy_matrix4x3(nullptr, b);
  EXPECT_EQ(matrix4x3_differs(a, b, 1e-6), 0);
  b[9] = 1e-5;
  EXPECT_EQ(matrix4x3_differs(a, b, 1e-6), 1);
  b[9] = 0;
  // Entry 1 is the x component of the y axis, so this tilts the axis by about 1e-5, beyond a
  // tolerance of 1e-6 but within 1e-4.
  b[1] = 1e-5;  // y axis tilted
  EXPECT_EQ(matrix4x3_differs(a, b, 1e-6), 1);
  EXPECT_EQ(matrix4x3_differs(a, b, 1e-4), 0);
}

TEST(Matrix4x3, RotationAboutLineAndMatrix3Products) {
  const double line[6] = {1, 0, 0, 0, 0, 1};
  double m[12], p[3];
  rotation_about_line_matrix4x3(line, M_PI / 2, m);
  const double q[3] = {2, 0, 0};
  // The point lies one unit from the axis at x = 1, so a quarter turn carries the offset (1, 0, 0)
  // to (0, 1, 0) and the point to (1, 1, 0).
  point_x_matrix4x3(m, q, p);
  EXPECT_LT((V(p) - Vector3d(1, 1, 0)).norm(), 1e-15);

  const double A[9] = {1, 2, 3, 4, 5, 6, 7, 8, 10}, B[9] = {0, 1, 0, -1, 0, 0, 0, 0, 2};
  double out[9], rev[9];
  matrix3_x_matrix3(A, B, out);
  // The reversed form multiplies its second argument by its first, so the swapped operands must
  // reproduce A * B exactly.
  matrix3_x_matrix3_rev(B, A, rev);
  EXPECT_EQ(std::memcmp(out, rev, sizeof out), 0);
  EXPECT_LT((Eigen::Map<const M3>(out) - Eigen::Map<const M3>(A) * Eigen::Map<const M3>(B)).norm(),
            1e-14);
  matrix3_x_matrix3_rev(A, nullptr, out);
  EXPECT_EQ(std::memcmp(out, A, sizeof out), 0);
  matrix3_x_matrix3_rev(nullptr, B, out);
  EXPECT_EQ(std::memcmp(out, B, sizeof out), 0);
  double a2[9];
  std::memcpy(a2, A, sizeof a2);
  matrix3_x_matrix3(a2, B, a2);
  matrix3_x_matrix3(A, B, out);
  EXPECT_EQ(std::memcmp(out, a2, sizeof out), 0);
  const double v[3] = {1, -1, 2};
  double mv[3], vm[3];
  // A is not symmetric, so the two products differ: A v is (5, 11, 19) and v A is (11, 13, 17).
  matrix3_x_vector(A, v, mv);
  vector_x_matrix3(A, v, vm);
  EXPECT_LT((V(mv) - Eigen::Map<const M3>(A) * V(v)).norm(), 1e-14);
  EXPECT_LT((V(vm) - Eigen::Map<const M3>(A).transpose() * V(v)).norm(), 1e-14);

  double r4[12];
  matrix3_x_matrix4x3(B, nullptr, r4);
  EXPECT_EQ(r4[1], 1.0);
  EXPECT_EQ(r4[9], 0.0);
}

TEST(Matrix2x3, AffineComposition) {
  const double A[6] = {0, -1, 2, 1, 0, 3}, B[6] = {2, 0, 1, 0, 2, -1};
  double AB[6], p[2] = {1, 1}, q[2], r[2];
  matrix2x3_x_matrix2x3(A, B, AB);
  point_x_matrix2x3(B, p, q);
  // Input and output are the same array, so both coordinates must be read before either is
  // written. B takes (1, 1) to (3, 1), and A takes that to (1, 6).
  point_x_matrix2x3(A, q, q);
  point_x_matrix2x3(AB, p, r);
  EXPECT_EQ(q[0], r[0]);
  EXPECT_EQ(q[1], r[1]);
  EXPECT_EQ(matrix2x3_determinant(A), 1.0);
  EXPECT_EQ(matrix2x3_determinant(nullptr), 1.0);
  double id[6];
  copy_matrix2x3(nullptr, id);
  EXPECT_EQ(id[4], 1.0);
  double m43[12];
  // The 2D map is embedded with z passed through, so 5 stays 5 while x and y go to 3 and 1.
  matrix2x3_to_matrix4x3(B, m43);
  const double p3[3] = {1, 1, 5};
  double q3[3];
  point_x_matrix4x3(m43, p3, q3);
  EXPECT_EQ(V(q3), Vector3d(3, 1, 5));
  const double m32[6] = {1, 2, 3, 4, 5, 6};
  double s[2] = {1, 1};
  // The six values are three rows of two, and the last row is the translation: (1+3+5, 2+4+6) =
  // (9, 12).
  point_x_matrix3x2(m32, s);
  EXPECT_EQ(s[0], 9.0);
  EXPECT_EQ(s[1], 12.0);
  double w[2] = {1, 1};
  // Uses the first four values as a 2x2 matrix without translation, so w[0] is 1 + 3 = 4.
  vector_x_matrix2(m32, w);
  EXPECT_EQ(w[0], 4.0);
  EXPECT_EQ(matrix2_equal(m32, m32), 1);
  EXPECT_EQ(matrix2_equal(m32, A), 0);
}
}  // namespace
