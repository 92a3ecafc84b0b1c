/*
 * Checks two kinds of box: the TvrBBox record, with float bounds, a bounding radius and flag bits,
 * and plain arrays of six doubles, minima first. Exact cases pin down the rules for flags, radii
 * and empty boxes, which are answered with 1011. Random cases transform or merge boxes and then
 * require every corner of the content to lie in both the resulting box and its sphere. The
 * generators have fixed seeds, so a failure can be repeated.
 */
#include "numerics/bbox.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <random>

namespace {
using Eigen::Vector3d;

// Points are row vectors multiplied from the left, so the image of the x axis, (c, s, 0), is row 0
// and the translation is row 3. tvrM4x3ComputeData comes after the last entry is written so that
// it works on the finished matrix.
TvrM4x3 RotationZ(double angle, Vector3d t = Vector3d::Zero(), double scale = 1.0) {
  TvrM4x3 m;
  tvrM4x3Identity(&m);
  const double c = std::cos(angle) * scale, s = std::sin(angle) * scale;
  m.matrix[0][0] = c;
  m.matrix[0][1] = s;
  m.matrix[1][0] = -s;
  m.matrix[1][1] = c;
  m.matrix[2][2] = scale;
  for (int i = 0; i < 3; i++) m.matrix[3][i] = t(i);
  tvrM4x3ComputeData(&m, 1, 0);
  return m;
}

// A radius of 0 asks for half the diagonal. An empty box is recorded as a failure here, but the
// calling test goes on.
TvrBBox Box(const double *d, double radius = 0) {
  TvrBBox b{};
  EXPECT_EQ(itvrBoxSetFromDoubles(&b, d, radius), 0);
  return b;
}

// A random box with extents of at least 0.1.
template <typename Rng, typename Dist>
void RandomBox(Rng &rng, Dist &u, double *box) {
  for (int k = 0; k < 3; k++) {
    box[k] = u(rng);
    box[3 + k] = box[k] + std::fabs(u(rng)) + 0.1;
  }
}

// ExpectHolds measures the bounding radius from this point, the middle of the box.
Vector3d Centre(const TvrBBox &b) {
  return Vector3d(b.xyz_min_max[0] + b.xyz_min_max[3], b.xyz_min_max[1] + b.xyz_min_max[4],
                  b.xyz_min_max[2] + b.xyz_min_max[5]) /
         2;
}

// Everything a record claims to hold must lie in its box and its sphere.
void ExpectHolds(const TvrBBox &b, const Vector3d &p, double tol = 1e-5) {
  // The bounds are floats, so a double lying exactly on a face may fall just outside after
  // rounding; tol allows for that.
  for (int i = 0; i < 3; i++) {
    EXPECT_GE(p(i), b.xyz_min_max[i] - tol);
    EXPECT_LE(p(i), b.xyz_min_max[3 + i] + tol);
  }
  EXPECT_LE((p - Centre(b)).norm(), b.bounding_radius + tol);
}

TEST(BBox, SetFromDoublesRules) {
  // Half the diagonal of a 2 x 2 x 1 box is sqrt(9) / 2 = 1.5. An x range inverted by 0.5 is still
  // accepted, while one inverted by 1 counts as empty.
  struct Case {
    const char *name;
    double d[6];
    double radius;
    int rc;
    float want_radius;
  } const kCases[] = {
      {"half diagonal", {0, 0, 0, 2, 2, 1}, 0, 0, 1.5f},
      {"negative kept", {0, 0, 0, 2, 2, 1}, -1, 0, -1.0f},
      {"slightly inverted x", {0.5, 0, 0, 0, 1, 1}, 3, 0, 3.0f},
      {"empty", {1, 0, 0, 0, 1, 1}, 0, 1011, 0.0f},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    TvrBBox b{};
    // A bit set beforehand shows that success adds bit 1 to the flags (4 becomes 5) and that a
    // refused box leaves them at 4.
    b.outline_aspects = 4;
    EXPECT_EQ(itvrBoxSetFromDoubles(&b, c.d, c.radius), c.rc);
    EXPECT_EQ(b.bounding_radius, c.want_radius);
    EXPECT_EQ(b.outline_aspects, c.rc ? 4u : 5u);
  }
  TvrBBox b{};
  itvrBoxMarkChanged(&b);
  EXPECT_EQ(itvrBoxIsChanged(&b), 2u);
  itvrBoxInvalidate(&b);
  EXPECT_EQ(itvrBoxIsChanged(&b), 0u);
}

TEST(DBox, UnionCentreSphereAndReach) {
  double d[6] = {1, 0, 0, 0, 0, 0};  // empty
  const double src[6] = {0, 0, 0, 1, 2, 3}, more[6] = {-1, 1, 1, 0.5, 4, 2};
  // A union into an empty box takes over the source, so a running total can start from an inverted
  // box. An empty source, as further down, is refused with 1011.
  EXPECT_EQ(itvrDBoxUnion(d, src), 0);
  EXPECT_EQ(d[5], 3.0);
  EXPECT_EQ(itvrDBoxUnion(d, more), 0);
  EXPECT_EQ(d[0], -1.0);
  EXPECT_EQ(d[4], 4.0);
  EXPECT_EQ(d[3], 1.0);
  const double empty[6] = {2, 0, 0, 1, 0, 0};
  EXPECT_EQ(itvrDBoxUnion(d, empty), 1011);
  float c[3], r;
  EXPECT_EQ(itvrDBoxCenterRadius(src, c, &r), 0);
  EXPECT_EQ(c[2], 1.5f);
  EXPECT_FLOAT_EQ(r, float(std::sqrt(14.0) / 2));
  EXPECT_EQ(itvrDBoxCenterRadius(empty, c, &r), 1011);
  double s[6];
  // c is still (0.5, 1, 1.5) from the call on src, so radius 2 gives 0.5 - 2 = -1.5 as the lowest
  // x and 1.5 + 2 = 3.5 as the highest z.
  itvrDBoxFromSphere(c, 2.0, s);
  EXPECT_EQ(s[0], -1.5);
  EXPECT_EQ(s[5], 3.5);
  const double p[3] = {10, 0, 0};
  double far = -1;
  EXPECT_EQ(itvrDBoxFarthestCornerDistSq(src, p, &far), 0);
  EXPECT_EQ(far, 100 + 4 + 9);  // corner (0, 2, 3)
  EXPECT_EQ(itvrDBoxFarthestCornerDistSq(empty, p, &far), 1011);
  const double cc[3] = {0, 0, 0};
  // The centre is 10 away and the far side of the sphere 1 more: 11 squared is 121.
  itvrSphereFarthestDistSq(cc, 1.0, p, &far);
  EXPECT_EQ(far, 121.0);
}

TEST(DBoxTransform, IdentityDiagonalAndRotation) {
  const double cube[6] = {0, 0, 0, 1, 1, 1};
  double out[6], r = 0;
  EXPECT_EQ(itvrDBoxTransform(cube, 0, nullptr, out, &r), 0);
  EXPECT_EQ(out[3], 1.0);
  EXPECT_DOUBLE_EQ(r, std::sqrt(3.0) / 2);

  TvrM4x3 mirror_x;
  tvrM4x3Identity(&mirror_x);
  mirror_x.matrix[0][0] = -1;
  mirror_x.matrix[3][0] = 5;
  mirror_x.summary = 0x20000;
  tvrM4x3ComputeData(&mirror_x, 1, 0);
  // x becomes 5 - x, so the old maximum supplies the new minimum: 0 ... 1 turns into 4 ... 5 and
  // the ends must be swapped.
  EXPECT_EQ(itvrDBoxTransform(cube, 0, &mirror_x, out, nullptr), 0);
  EXPECT_EQ(out[0], 4.0);
  EXPECT_EQ(out[3], 5.0);

  const TvrM4x3 rot = RotationZ(M_PI / 4);
  EXPECT_EQ(itvrDBoxTransform(cube, 0, &rot, out, &r), 0);
  // Turned by 45 degrees, corner (1, 0) goes to (h, h), (0, 1) to (-h, h) and (1, 1) to (0, 2h),
  // which gives the bounds below.
  const double h = std::sqrt(0.5);
  EXPECT_NEAR(out[0], -h, 1e-15);
  EXPECT_NEAR(out[3], h, 1e-15);
  EXPECT_NEAR(out[4], 2 * h, 1e-15);
  // A radius of 0.5 is tighter than the corner box in x and y.
  EXPECT_EQ(itvrDBoxTransform(cube, 0.5, &rot, out, &r), 0);
  // The cube's centre moves to (0, h, 0.5). Half a unit either side gives x from -0.5 rather than
  // -0.707, and y from h - 0.5.
  EXPECT_NEAR(out[0], -0.5, 1e-15);
  EXPECT_NEAR(out[3], 0.5, 1e-15);
  EXPECT_NEAR(out[1], h - 0.5, 1e-15);
  EXPECT_NEAR(out[5], 1.0, 1e-15);  // z extent 1 is not above 2 * 0.5
  const TvrM4x3 scaled = RotationZ(0.3, Vector3d(1, 2, 3), 2.0);
  EXPECT_EQ(itvrDBoxTransform(cube, 0.5, &scaled, out, &r), 0);
  // The given radius of 0.5 grows with the matrix's scale of 2.
  EXPECT_NEAR(r, 1.0, 1e-12);
  double inplace[6] = {0, 0, 0, 1, 1, 1};
  // Input and output may be the same array.
  itvrDBoxTransform(inplace, 0, &rot, inplace, nullptr);
  EXPECT_NEAR(inplace[0], -h, 1e-15);
  const double empty[6] = {3, 0, 0, 1, 1, 1};
  EXPECT_EQ(itvrDBoxTransform(empty, 0, &rot, out, &r), 1011);
}

TEST(BoxTransform, HoldsTheTransformedContent) {
  std::mt19937 rng(79);
  std::uniform_real_distribution<double> u(-2, 2);
  for (int i = 0; i < 50; i++) {
    double box[6];
    RandomBox(rng, u, box);
    const TvrBBox b = Box(box);
    const TvrM4x3 m = RotationZ(u(rng), Vector3d(u(rng), u(rng), u(rng)), 1 + std::fabs(u(rng)));
    TvrBBox t;
    itvrBoxTransform(&b, &m, &t);
    EXPECT_EQ(t.outline_aspects, b.outline_aspects);
    // The bits of c pick minimum or maximum for x, y and z: c = 5 is maximum x, minimum y, maximum
    // z. Counting to 8 visits each corner once.
    for (int c = 0; c < 8; c++) {
      const double p[3] = {box[(c & 4) ? 3 : 0], box[(c & 2) ? 4 : 1], box[(c & 1) ? 5 : 2]};
      double q[3];
      tvrV1x3MultM4x3(p, &m, q);
      ExpectHolds(t, Vector3d(q[0], q[1], q[2]));
    }
  }
  // Without bit 1 in its flags a box holds no valid bounds. Only the flags are carried over, so
  // out keeps its own radius of 3 and does not take the 7.
  TvrBBox invalid{}, out{};
  invalid.outline_aspects = 2;
  invalid.bounding_radius = 7;
  out.bounding_radius = 3;
  const TvrM4x3 m = RotationZ(1.0);
  itvrBoxTransform(&invalid, &m, &out);
  EXPECT_EQ(out.outline_aspects, 2u);
  EXPECT_EQ(out.bounding_radius, 3.0f);
}

TEST(BoxUnion, FlagsAndRadii) {
  const double big[6] = {0, 0, 0, 10, 10, 10}, small[6] = {4, 4, 4, 5, 5, 5};
  TvrBBox dst{}, src = Box(big);
  dst.outline_aspects = 2;
  src.outline_aspects |= 8;
  itvrBoxUnion(&dst, &src);  // into an invalid box: a copy keeping old bits
  // 2 from the target, 1 for a valid box and 8 from the source make 11. The invalid box below adds
  // its 16 to give 27 but leaves the bounds alone.
  EXPECT_EQ(dst.outline_aspects, 11u);
  EXPECT_EQ(dst.xyz_min_max[3], 10.0f);
  TvrBBox invalid{};
  invalid.outline_aspects = 16;
  itvrBoxUnion(&dst, &invalid);
  EXPECT_EQ(dst.outline_aspects, 27u);
  EXPECT_EQ(dst.xyz_min_max[3], 10.0f);

  // A small box inside leaves the large box and its radius alone.
  const float r0 = dst.bounding_radius;
  const TvrBBox inner = Box(small);
  itvrBoxUnion(&dst, &inner);
  EXPECT_EQ(dst.bounding_radius, r0);
  EXPECT_EQ(dst.xyz_min_max[0], 0.0f);
  // A box inside whose sphere reaches past the current one grows only the radius.
  TvrBBox tight = Box(big, 1.0);
  const double corner[6] = {9, 9, 9, 10, 10, 10};
  const TvrBBox far = Box(corner, 50.0);
  itvrBoxUnion(&tight, &far);
  EXPECT_EQ(tight.xyz_min_max[3], 10.0f);
  // From the centre (5, 5, 5) the other sphere reaches 4.5 sqrt(3) + 50, about 57.8, but the
  // farthest corner is only 8.66 away. The smaller bound still holds the content, so it is the one
  // taken.
  EXPECT_NEAR(tight.bounding_radius, std::sqrt(3.0) * 5, 1e-5);  // corner reach is nearer

  // Unions hold every member's content.
  std::mt19937 rng(83);
  std::uniform_real_distribution<double> u(-5, 5);
  for (int i = 0; i < 50; i++) {
    double a[6], b[6];
    RandomBox(rng, u, a);
    RandomBox(rng, u, b);
    TvrBBox x = Box(a), y = Box(b);
    itvrBoxUnion(&x, &y);
    for (const double *box : {a, b})
      for (int c = 0; c < 8; c++)
        ExpectHolds(x, Vector3d(box[(c & 4) ? 3 : 0], box[(c & 2) ? 4 : 1], box[(c & 1) ? 5 : 2]));
  }
}

TEST(BoxAdd, TransformedBoxesAndSpheres) {
  std::mt19937 rng(89);
  std::uniform_real_distribution<double> u(-3, 3);
  for (int i = 0; i < 50; i++) {
    double a[6], d[6];
    RandomBox(rng, u, a);
    RandomBox(rng, u, d);
    // Odd rounds use a rigid motion and even rounds a scale of 1.5, so radii are tested both
    // unscaled and scaled.
    const TvrM4x3 m = RotationZ(u(rng), Vector3d(u(rng), 0, u(rng)), i % 2 ? 1.0 : 1.5);
    TvrBBox box = Box(a);
    EXPECT_EQ(itvrBoxAddTransformedDBox(&box, &m, d), 0);
    // The same content added by a second route, as a record instead of six doubles. The two
    // results need not be equal; both must hold the transformed corners.
    TvrBBox via = Box(a), dbox = Box(d);
    itvrBoxUnionTransformed(&via, &m, &dbox);
    for (int c = 0; c < 8; c++) {
      const double p[3] = {d[(c & 4) ? 3 : 0], d[(c & 2) ? 4 : 1], d[(c & 1) ? 5 : 2]};
      double q[3];
      tvrV1x3MultM4x3(p, &m, q);
      ExpectHolds(box, Vector3d(q[0], q[1], q[2]));
      ExpectHolds(via, Vector3d(q[0], q[1], q[2]));
      ExpectHolds(box, Vector3d(a[(c & 4) ? 3 : 0], a[(c & 2) ? 4 : 1], a[(c & 1) ? 5 : 2]));
    }
    const float centre[3] = {float(u(rng)), float(u(rng)), float(u(rng))};
    const double radius = std::fabs(u(rng));
    itvrBoxAddTransformedSphere(&box, &m, centre, radius);
    const double c3[3] = {centre[0], centre[1], centre[2]};
    double cm[3];
    tvrV1x3MultM4x3(c3, &m, cm);
    // The sphere's radius grows with the matrix. The six points centre plus or minus rr along each
    // axis are where the sphere reaches farthest, so they test every face of the box.
    const double rr = radius * m.scale;
    for (int axis = 0; axis < 3; axis++)
      for (double sgn : {-1.0, 1.0}) {
        Vector3d p(cm[0], cm[1], cm[2]);
        p(axis) += sgn * rr;
        ExpectHolds(box, p);
      }
  }
  TvrBBox fresh{};
  const double empty[6] = {5, 0, 0, 1, 1, 1}, unit[6] = {0, 0, 0, 1, 1, 1};
  // A null matrix stands for no transformation. The empty box is refused first, and the unit box
  // then makes the zeroed record valid, with flag 1 and half the diagonal as radius.
  EXPECT_EQ(itvrBoxAddTransformedDBox(&fresh, nullptr, empty), 1011);
  EXPECT_EQ(itvrBoxAddTransformedDBox(&fresh, nullptr, unit), 0);
  EXPECT_EQ(fresh.outline_aspects, 1u);
  EXPECT_FLOAT_EQ(fresh.bounding_radius, float(std::sqrt(3.0) / 2));
  TvrBBox sphere{};
  const float c[3] = {1, 2, 3};
  // Added to an invalid record, the sphere sets the bounds to 1 - 2 = -1 and so on, and the radius
  // stays the sphere's own 2, not the larger half diagonal of its box.
  itvrBoxAddTransformedSphere(&sphere, nullptr, c, 2.0);
  EXPECT_EQ(sphere.xyz_min_max[0], -1.0f);
  EXPECT_EQ(sphere.bounding_radius, 2.0f);
}
}  // namespace
