/*
 * Checks the matrix routines against Eigen and against exact bits in each record's summary. Points
 * are row vectors, so a * b applies a first and the translation sits in row 3. Several tests take
 * their operands from Zoo, turn records into Eigen matrices with E, compare the results, and then
 * check summary and scale. In a summary, bit 4 * r + c within 0x7777 says that element [r][c] may
 * differ from the identity, 0x10000 is the scale bit, 0x20000 marks a reflection, 0x40000 a
 * projection and 0x80000000 an unusable record. Refused calls must leave a report and an untouched
 * output.
 */
#include "numerics/tvrmatrix.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "matrix_reports.h"
#include "numerics/tvrmatrix_int.h"

namespace {
using M4 = Eigen::Matrix<double, 4, 4, Eigen::RowMajor>;
using M3 = Eigen::Matrix<double, 3, 3, Eigen::RowMajor>;
using Eigen::Vector3d;

// A 4x3 record stores no fourth column; starting from the identity supplies the implied (0, 0, 0,
// 1), so the result can be multiplied as a full 4x4.
M4 E(const TvrM4x3 &m) {
  M4 e = M4::Identity();
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 3; c++) e(r, c) = m.matrix[r][c];
  return e;
}
// The map reads the sixteen doubles in storage order, which works because M4 is row-major like the
// record's array. Returning M4 by value copies them, so the result outlives m.
M4 E(const TvrM4x4 &m) { return Eigen::Map<const M4>(&m.matrix[0][0]); }

// Recomputes from the elements alone which summary bits must be set. The comparison is exact: a
// translation of 0.5 in y sets bit 4 * 3 + 1, which is 0x2000. A NaN compares unequal to
// everything and so sets its bit as well.
uint32_t element_bits(const TvrM4x3 &m) {
  uint32_t s = 0;
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 3; c++)
      if (m.matrix[r][c] != (r == c ? 1.0 : 0.0)) s |= 1u << (4 * r + c);
  return s;
}

// Builds a record from a linear part and a translation, then lets tvrM4x3ComputeData derive
// summary and scale. A negative determinant needs old_summary = 0x20000, because the reflection
// bit is handed in through the old summary.
TvrM4x3 FromLinear(const M3 &L, const Vector3d &t, uint32_t old_summary = 0) {
  TvrM4x3 m;
  tvrM4x3Identity(&m);
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) m.matrix[r][c] = L(r, c);
  for (int c = 0; c < 3; c++) m.matrix[3][c] = t(c);
  m.summary = old_summary;
  // With the second argument 1 the scale is worked out from the elements; with 0 the third
  // argument would be stored as the scale.
  tvrM4x3ComputeData(&m, 1, 0.0);
  return m;
}

// Eigen builds this matrix for column vectors. Used here with row vectors it turns the opposite
// way, which does not matter to tests that compare matrix with matrix.
M3 Rotation(double angle, Vector3d axis) {
  return Eigen::AngleAxisd(angle, axis.normalized()).toRotationMatrix();
}

// The kinds of record the fast paths tell apart.
std::vector<TvrM4x3> Zoo() {
  std::vector<TvrM4x3> z;
  const Vector3d t(1, -2, 3), tx(0.5, 0, 0), zero = Vector3d::Zero();
  const M3 R = Rotation(0.7, Vector3d(1, 2, 3)), Q = Rotation(-1.1, Vector3d(0, 0, 1));
  z.push_back(FromLinear(M3::Identity(), zero));      // identity
  z.push_back(FromLinear(M3::Identity(), tx));        // translation on one axis
  z.push_back(FromLinear(2.0 * M3::Identity(), t));   // uniform scale and translation
  z.push_back(FromLinear(0.5 * M3::Identity(), zero));
  z.push_back(FromLinear(Eigen::Vector3d(2, 3, 4).asDiagonal().toDenseMatrix(), t));  // diagonal
  z.push_back(FromLinear(R, zero));                   // rotation
  z.push_back(FromLinear(3.0 * Q, t));                // scaled rotation and translation
  TvrM4x3 mirror;
  const double plane[4] = {0, 0.6, 0.8, -1};
  tvrM4x3MirrorPlane(plane, &mirror);
  z.push_back(mirror);
  TvrM4x3 proj;
  const double dir[3] = {0.1, 0.2, 1};
  tvrM4x3ProjectOntoPlane(dir, plane, &proj);
  z.push_back(proj);
  return z;
}

// Field by field: the records have padding.
bool Same(const TvrM4x3 &a, const TvrM4x3 &b) {
  return std::memcmp(a.matrix, b.matrix, sizeof a.matrix) == 0 && a.scale == b.scale &&
         a.summary == b.summary;
}

// Covers 0x20000 and 0x40000 together. The product refuses two operands that both carry one of
// these bits, so the pairwise tests skip such pairs.
bool reflects_or_projects(const TvrM4x3 &m) { return m.summary & 0x60000; }

// Multiplies each permitted pair three times: into a separate record, over a, and over b. The
// in-place calls work on copies, so a and b stay intact for computing and checking the other
// placements.
TEST(M4x3Product, AllFastPathsMatchEigenSeparateAndInPlace) {
  const std::vector<TvrM4x3> zoo = Zoo();
  for (size_t i = 0; i < zoo.size(); i++)
    for (size_t j = 0; j < zoo.size(); j++) {
      if (reflects_or_projects(zoo[i]) && reflects_or_projects(zoo[j])) continue;
      SCOPED_TRACE(testing::Message() << "a=" << i << " b=" << j);
      const TvrM4x3 &a = zoo[i], &b = zoo[j];
      const M4 want = E(a) * E(b);
      TvrM4x3 out, on_a = a, on_b = b;
      tvrM4x3MultM4x3(&a, &b, &out);
      tvrM4x3MultM4x3(&on_a, &b, &on_a);
      tvrM4x3MultM4x3(&a, &on_b, &on_b);
      for (const TvrM4x3 *r : {&out, &on_a, &on_b}) {
        EXPECT_LT((E(*r) - want).norm(), 1e-12);
        // The summary may claim more than differs, never less.
        EXPECT_EQ(element_bits(*r) & ~r->summary, 0u);
        // A product inherits the reflection or projection mark of whichever operand has one.
        EXPECT_EQ(r->summary & 0x60000, (a.summary | b.summary) & 0x60000);
        // No bits may appear outside the twelve element bits and the three flags; in particular
        // the unusable mark 0x80000000 must stay clear.
        EXPECT_EQ(r->summary & ~0x77777u, 0u);
      }
      // In place on a takes the same path as a separate output.
      EXPECT_EQ(on_a.summary, out.summary);
      EXPECT_EQ(on_a.scale, out.scale);
    }
}

TEST(M4x3Product, SummaryAndScaleRules) {
  const std::vector<TvrM4x3> zoo = Zoo();
  const TvrM4x3 &id = zoo[0], &shift = zoo[1], &s2 = zoo[2], &half = zoo[3], &rot = zoo[5],
                &srot = zoo[6], &mirror = zoo[7];
  TvrM4x3 out;
  // Multiplying by the identity on either side must return the other operand exactly, bytes, scale
  // and summary, not merely a rounded equal.
  tvrM4x3MultM4x3(&srot, &id, &out);
  EXPECT_TRUE(Same(out, srot));
  tvrM4x3MultM4x3(&id, &srot, &out);
  EXPECT_TRUE(Same(out, srot));

  // The shift has only its x bit, 0x1000, but rotating (0.5, 0, 0) spreads it over the three axes.
  // The linear bits are those of the rotation, as the shift's linear part is the identity.
  tvrM4x3MultM4x3(&shift, &rot, &out);  // all three translation bits
  EXPECT_EQ(out.summary, 0x7000u | (rot.summary & 0x777));

  TvrM4x3 half_noshift = half;
  // The scales multiply to exactly 1, so the scale bit has to be dropped and not just copied from
  // the operands.
  tvrM4x3MultM4x3(&s2, &half_noshift, &out);  // 2 * 0.5: no scale bit
  EXPECT_EQ(out.summary & 0x10000, 0u);
  EXPECT_EQ(out.scale, 1.0);

  // The mirror has scale 1, so the product keeps the scale of 3 from srot and carries both the
  // reflection and the scale bit.
  tvrM4x3MultM4x3(&mirror, &srot, &out);
  EXPECT_EQ(out.summary & 0x30000, 0x30000u);
  EXPECT_EQ(out.scale, srot.scale);

  ReportCapture cap;
  TvrM4x3 keep = rot;
  // Two reflections are refused too, although the message speaks of projection. Since keep starts
  // as the rotation, any write to it would show.
  tvrM4x3MultM4x3(&mirror, &mirror, &keep);
  EXPECT_TRUE(Same(keep, rot));
  EXPECT_TRUE(cap.Has("tvrM4x3MultM4x3:  illegal to combine reflection with projection"));
}

// C++ leaves open the order in which constructor arguments draw from u, so the fixed seed can
// still give different matrices on different compilers. The checks therefore rely on properties
// that hold for any draw.
TEST(M4x3Product, RandomChainsAgreeWithEigen) {
  std::mt19937 rng(47);
  std::uniform_real_distribution<double> u(-1, 1);
  for (int i = 0; i < 100; i++) {
    // The factor 1 + i % 3 cycles through the scales 1, 2 and 3.
    const TvrM4x3 a = FromLinear((1 + i % 3) * Rotation(3 * u(rng), Vector3d(u(rng), u(rng), 1)),
                                 Vector3d(u(rng), u(rng), u(rng)));
    const TvrM4x3 b = FromLinear(Rotation(3 * u(rng), Vector3d(1, u(rng), u(rng))),
                                 Vector3d(u(rng), 0, 0));
    TvrM4x3 ab, inv, back;
    tvrM4x3MultM4x3(&a, &b, &ab);
    EXPECT_LT((E(ab) - E(a) * E(b)).norm(), 1e-12);
    tvrM4x3Inverse(&ab, &inv);
    tvrM4x3MultM4x3(&ab, &inv, &back);
    EXPECT_LT((E(back) - M4::Identity()).norm(), 1e-12);
    EXPECT_NEAR(inv.scale * ab.scale, 1.0, 1e-12);
  }
}

// The bench's general record: every element bit claimed, so no fast path
// applies whatever the elements hold.
TvrM4x3 ClaimingAll(TvrM4x3 m) {
  m.summary |= 0x7777;
  return m;
}

// A quarter turn about z written with exact elements: its square has an
// exactly diagonal linear part, found only by comparing afresh.
TvrM4x3 QuarterTurn(const Vector3d &t) {
  M3 L = M3::Zero();
  L(0, 1) = 1;
  L(1, 0) = -1;
  L(2, 2) = 1;
  return FromLinear(L, t);
}

// Runs the public entry, the plain build and the wide build on fresh copies of the same operands
// and demands identical records. A tolerance would hide differences in operation order or in the
// choice of path.
TEST(M4x3Product, EntryPlainAndWideBuildsAgreeBitForBitInEveryPlacement) {
  std::vector<TvrM4x3> cases = Zoo();
  const Vector3d t(1, -2, 3), zero = Vector3d::Zero();
  cases.push_back(ClaimingAll(FromLinear(Rotation(0.7, Vector3d(0, 0, 1)), Vector3d(4, 0, 0))));
  cases.push_back(ClaimingAll(FromLinear(M3::Identity(), zero)));  // claims all, is the identity
  cases.push_back(QuarterTurn(zero));
  cases.push_back(QuarterTurn(t));
  TvrM4x3 nan_diag = FromLinear(Rotation(0.3, Vector3d(1, 1, 0)), t);
  // The NaN is written after FromLinear, so scale and summary still describe the rotation and the
  // scale stays comparable in Same.
  nan_diag.matrix[1][1] = std::nan("");
  cases.push_back(nan_diag);
  for (size_t i = 0; i < cases.size(); i++)
    for (size_t j = 0; j < cases.size(); j++) {
      if (reflects_or_projects(cases[i]) && reflects_or_projects(cases[j])) continue;
      for (int place = 0; place < 3; place++) {  // a separate output, out = a, out = b
        SCOPED_TRACE(testing::Message() << "a=" << i << " b=" << j << " place=" << place);
        TvrM4x3 got[3][3];  // [build][a, b, out]
        // The wide build may return false; its records are then left out of the comparison.
        bool wide = true;
        for (int build = 0; build < 3; build++) {
          TvrM4x3 *r = got[build];
          r[0] = cases[i];
          r[1] = cases[j];
          // The fill pattern makes unwritten parts of the output visible and equal across builds.
          // As a double it is finite, so comparing the scale by value also works when this record
          // is not the output.
          std::memset(&r[2], 0x5a, sizeof r[2]);
          // Place 0 writes to the third record, 1 overwrites a and 2 overwrites b.
          TvrM4x3 *out = place == 0 ? &r[2] : place == 1 ? &r[0] : &r[1];
          if (build == 0) tvrM4x3MultM4x3(&r[0], &r[1], out);
          if (build == 1) tvri_m4x3_mult_plain(&r[0], &r[1], out);
          if (build == 2) wide = tvri_m4x3_mult_wide(&r[0], &r[1], out);
        }
        for (int k = 0; k < 3; k++) {
          EXPECT_TRUE(Same(got[0][k], got[1][k])) << "record " << k << ", plain build";
          EXPECT_TRUE(!wide || Same(got[0][k], got[2][k])) << "record " << k << ", wide build";
        }
        // Selects the record that was written: index 2 for a separate output, 0 for a, 1 for b.
        const TvrM4x3 &r = got[0][place == 0 ? 2 : place - 1];
        EXPECT_TRUE(place == 1 || Same(got[0][0], cases[i])) << "a changed";
        EXPECT_TRUE(place == 2 || Same(got[0][1], cases[j])) << "b changed";
        // The summary may claim more than differs, never less.
        EXPECT_EQ(element_bits(r) & ~r.summary, 0u);
      }
    }
}

// Pins the exact summary of the general path. It claims the six off-diagonal linear bits, 0x356,
// whatever the elements hold, and adds a diagonal bit only where the computed element differs from
// 1. For the squared quarter turn, 0x356 plus 0x001 and 0x020 gives 0x377, with 0x400 left out
// because [2][2] is 1.
TEST(M4x3Product, GeneralPathComparesTheDiagonalAfresh) {
  const Vector3d t(1, -2, 3), zero = Vector3d::Zero();
  TvrM4x3 nan_diag = FromLinear(Rotation(0.3, Vector3d(1, 1, 0)), t);
  nan_diag.matrix[1][1] = std::nan("");
  nan_diag.summary &= ~0x10000u;  // a rounded rotation's determinant is not exactly 1
  nan_diag.scale = 1.0;
  const struct {
    const char *what;
    TvrM4x3 a, b;
    uint32_t summary;
  } kCases[] = {
      // Diagonal (-1, -1, 1): the bits of the two -1s only.
      {"quarter turn squared", QuarterTurn(zero), QuarterTurn(zero), 0x377},
      {"shifted quarter turn squared", QuarterTurn(t), QuarterTurn(zero), 0x7377},
      // The claimed translation carries over; the diagonal is b's (0, 0, 1).
      {"claiming identity times quarter turn", ClaimingAll(FromLinear(M3::Identity(), zero)),
       QuarterTurn(zero), 0x7377},
      // A NaN spreads over its row and differs from 1.
      {"NaN on the diagonal", nan_diag, QuarterTurn(zero), 0x7777},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.what);
    for (int build = 0; build < 3; build++) {
      TvrM4x3 out, on_a = c.a;
      if (build == 0) {
        tvrM4x3MultM4x3(&c.a, &c.b, &out);
        tvrM4x3MultM4x3(&on_a, &c.b, &on_a);
      } else if (build == 1) {
        tvri_m4x3_mult_plain(&c.a, &c.b, &out);
        tvri_m4x3_mult_plain(&on_a, &c.b, &on_a);
      } else if (!tvri_m4x3_mult_wide(&c.a, &c.b, &out) || !tvri_m4x3_mult_wide(&on_a, &c.b, &on_a)) {
        continue;
      }
      EXPECT_EQ(out.summary, c.summary) << "build " << build;
      EXPECT_EQ(on_a.summary, c.summary) << "build " << build << ", in place";
      EXPECT_EQ(out.scale, 1.0);
    }
  }
}

TEST(M4x3Inverse, RotationScaleMirrorAndProjection) {
  const std::vector<TvrM4x3> zoo = Zoo();
  // The upper bound leaves out the projection at the end, which has no inverse and is checked
  // separately below.
  for (size_t i = 0; i < zoo.size() - 1; i++) {
    if (i == 4) continue;  // non-uniform diagonal: no similarity
    SCOPED_TRACE(i);
    TvrM4x3 inv, in_place = zoo[i];
    tvrM4x3Inverse(&zoo[i], &inv);
    tvrM4x3Inverse(&in_place, &in_place);
    EXPECT_LT((E(zoo[i]) * E(inv) - M4::Identity()).norm(), 1e-12);
    EXPECT_TRUE(Same(inv, in_place));
    EXPECT_EQ(element_bits(inv) & ~inv.summary, 0u);
    // The inverse of a mirror is again a mirror, so the reflection bit has to survive.
    EXPECT_EQ(inv.summary & 0x20000, zoo[i].summary & 0x20000);
  }
  const TvrM4x3 two = FromLinear(2.0 * M3::Identity(), Vector3d::Zero());
  TvrM4x3 inv;
  tvrM4x3Inverse(&two, &inv);
  EXPECT_EQ(inv.matrix[1][1], 0.5);
  EXPECT_EQ(inv.scale, 0.5);
  // Three diagonal bits, 0x001, 0x020 and 0x400, plus the scale bit 0x10000.
  EXPECT_EQ(inv.summary, 0x10421u);

  const TvrM4x3 &proj = zoo.back();
  tvrM4x3Inverse(&proj, &inv);
  // Inverting a projection yields a record marked unusable. The products below must then reject it
  // as either operand and print the offending summary in hex.
  EXPECT_EQ(inv.summary, 0x80000000u);
  ReportCapture cap;
  TvrM4x3 out;
  tvrM4x3MultM4x3(&inv, &two, &out);
  tvrM4x3MultM4x3(&two, &inv, &out);
  EXPECT_TRUE(cap.Has("tvrM4x3MultM4x3:  bad m1 summary"));
  EXPECT_TRUE(cap.Has("tvrM4x3MultM4x3:  bad m2 summary"));
  EXPECT_TRUE(cap.Has("80000000\n"));
}

TEST(M4x3ComputeData, SummaryRule) {
  const M3 R = Rotation(0.4, Vector3d(1, 1, 0));
  TvrM4x3 m = FromLinear(R, Vector3d::Zero());
  EXPECT_EQ(m.summary & 0x10000, 0u);
  m = FromLinear(2 * R, Vector3d::Zero());
  EXPECT_EQ(m.summary & 0x10000, 0x10000u);
  EXPECT_NEAR(m.scale, 2.0, 1e-15);
  m.summary = 0;
  // With 0 as second argument the given 7.0 is stored unchecked, although the elements have scale
  // 2.
  tvrM4x3ComputeData(&m, 0, 7.0);
  EXPECT_EQ(m.scale, 7.0);

  TvrM4x3 tiny;
  tvrM4x3Identity(&tiny);
  tiny.matrix[3][1] = 1e-30;
  tvrM4x3ComputeData(&tiny, 1, 0);
  // Even 1e-30 counts as differing from zero here, while the conversion from application data
  // below snaps it to exactly 0 and so clears the bit.
  EXPECT_EQ(tiny.summary, 0x2000u);
  double app[12];
  std::memcpy(app, tiny.matrix, sizeof app);
  TvrM4x3 snapped;
  ASSERT_EQ(tvrAppM4x3ToM4x3(app, &snapped), 0);
  EXPECT_EQ(snapped.summary, 0u);
  EXPECT_EQ(snapped.matrix[3][1], 0.0);

  M3 flip = M3::Identity();
  flip(0, 0) = -1;
  // With determinant -1 the scale is 1, so only the bit of [0][0] joins the reflection mark.
  // Doubling the matrix makes all three diagonal elements differ and adds the scale bit, giving
  // 0x30421.
  EXPECT_EQ(FromLinear(flip, Vector3d::Zero(), 0x20000).summary, 0x20001u);
  EXPECT_EQ(FromLinear(2 * flip, Vector3d::Zero(), 0x20000).summary, 0x30421u);

  ReportCapture cap;
  TvrM4x3 unset;
  tvrM4x3Identity(&unset);
  unset.matrix[0][0] = 5;
  tvrM4x3Invalidate(&unset);
  // An unusable record stays unusable: recomputing must not turn its elements into a valid
  // summary.
  tvrM4x3ComputeData(&unset, 1, 0);
  EXPECT_EQ(unset.summary, 0x80000000u);
  TvrM4x3 both;
  tvrM4x3Identity(&both);
  both.summary = 0x60000;
  tvrM4x3ComputeData(&both, 1, 0);
  EXPECT_EQ(both.summary, 0x60000u);
  TvrM4x3 conflict;
  tvrM4x3Identity(&conflict);
  conflict.summary = 0x40000;
  // An identity cannot be a projection, so the stale mark is reported and then cleared, and the
  // record ends as a proper identity.
  tvrM4x3ComputeData(&conflict, 1, 0);
  EXPECT_EQ(conflict.summary, 0u);
  EXPECT_EQ(conflict.scale, 1.0);
  EXPECT_TRUE(cap.Has("tvrM4x3ComputeData:  bad summary"));
  EXPECT_TRUE(cap.Has("cannot both reflect and project"));
  EXPECT_TRUE(cap.Has("conflict between original summary and new Identity summary"));
}

// Each case runs once with a null output, which only validates, and once with a real one. The
// status must be the same both times, and a rejected matrix must leave the 42 in place.
TEST(AppM4x3ToM4x3, AcceptsOnlyRigidMotionsWithUniformScale) {
  struct Case {
    const char *name;
    double app[12];
    int want;
    const char *message;
  } const kCases[] = {
      {"rotation and translation", {0, 1, 0, -1, 0, 0, 0, 0, 1, 4, 5, 6}, 0, nullptr},
      {"uniform scale", {3, 0, 0, 0, 3, 0, 0, 0, 3, 0, 0, 0}, 0, nullptr},
      {"mirror", {-1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, 1021, "Negative determinant! Transform rejected"},
      {"zero row", {0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, 1021, nullptr},
      {"non-uniform", {1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0}, 1021, "Diagonal elements differ! Transform rejected"},
      {"shear", {1, 0, 0, 0.6, 0.8, 0, 0, 0, 1, 0, 0, 0}, 1021,
       "off-diagonal element too large! Transform rejected"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    TvrM4x3 m;
    tvrM4x3Identity(&m);
    m.matrix[0][0] = 42;
    ReportCapture cap;
    EXPECT_EQ(tvrAppM4x3ToM4x3(c.app, nullptr), c.want);
    EXPECT_EQ(tvrAppM4x3ToM4x3(c.app, &m), c.want);
    if (c.want == 0) {
      EXPECT_LT((E(m).topRows<4>().leftCols<3>() -
                 Eigen::Map<const Eigen::Matrix<double, 4, 3, Eigen::RowMajor>>(c.app))
                    .norm(),
                1e-15);
    } else {
      EXPECT_EQ(m.matrix[0][0], 42.0);
    }
    if (c.message)
      EXPECT_TRUE(cap.Has(c.message));
    else
      EXPECT_FALSE(cap.Has("rejected"));
  }
  const double scaled[12] = {3, 0, 0, 0, 3, 0, 0, 0, 3, 0, 0, 0};
  TvrM4x3 *created = nullptr;
  ASSERT_EQ(tvrM4x3CreateFromApp(scaled, &created), 0);
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(created->summary, 0x10421u);
  EXPECT_EQ(created->scale, 3.0);
  // The caller owns the created record and releases it with rlsmem.
  rlsmem(created);
  const double bad[12] = {1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0};
  // A rejected matrix gives 1009 here instead of the 1021 of tvrAppM4x3ToM4x3, and the pointer,
  // which still holds the released address, must be set to null.
  EXPECT_EQ(tvrM4x3CreateFromApp(bad, &created), 1009);
  EXPECT_EQ(created, nullptr);
}

TEST(M4x3Conversions, FourByFourAndFloatAndApp) {
  const std::vector<TvrM4x3> zoo = Zoo();
  const TvrM4x3 &srot = zoo[6], &mirror = zoo[7];
  TvrM4x4 m44;
  tvrM4x3ToM4x4(&mirror, &m44);
  // The 4x4 form keeps the element bits of a mirror but not its reflection mark.
  EXPECT_EQ(m44.summary, mirror.summary & 0x7777);
  TvrM4x4F f;
  tvrM4x3ToM4x4F(&srot, &f);
  EXPECT_EQ(f.summary, srot.summary);
  EXPECT_EQ(f.matrix[3][3], 1.0f);
  EXPECT_EQ(f.matrix[1][2], float(srot.matrix[1][2]));
  tvrM4x3ToM4x4(&srot, &m44);
  TvrM4x3 back;
  tvrM4x4ToM4x3(&m44, &back);
  EXPECT_LT((E(back) - E(srot)).norm(), 1e-15);
  EXPECT_EQ(back.summary, srot.summary);
  double app[12];
  tvrM4x3ToAppM4x3(&srot, app);
  // Application data is twelve doubles row by row, so the translation starts at index 3 * 3.
  EXPECT_EQ(app[9], srot.matrix[3][0]);
  TvrM4x3 copy;
  tvrM4x3ToM4x3(&srot, &copy);
  EXPECT_EQ(tvrM4x3EqualsM4x3(&copy, &srot), 1);
  TvrM4x3 from;
  tvrM4x3FromDoubles(app, &from);
  EXPECT_EQ(from.summary, srot.summary);

  ReportCapture cap;
  double untouched[12] = {7};
  // Application matrices cannot express a mirror; the request is reported and nothing is written.
  tvrM4x3ToAppM4x3(&mirror, untouched);
  EXPECT_EQ(untouched[0], 7.0);
  m44.matrix[1][1] = 5;  // no longer a similarity
  TvrM4x3 keep = srot;
  tvrM4x4ToM4x3(&m44, &keep);
  EXPECT_TRUE(Same(keep, srot));
  EXPECT_TRUE(cap.Has("Must not request matrix that reflects or projects"));
  EXPECT_TRUE(cap.Has("tvrM4x4ToM4x3:  4x4 does not conform to requirements"));
}

// Equality looks at scale and summary as well as at the elements, and an unusable record equals
// nothing.
TEST(M4x3Equals, ScalesAndSummaries) {
  TvrM4x3 a, b;
  tvrM4x3Identity(&a);
  tvrM4x3Identity(&b);
  EXPECT_EQ(tvrM4x3EqualsM4x3(&a, &b), 1);
  {
    ReportCapture cap;
    b.scale = 2.0;
    EXPECT_EQ(tvrM4x3EqualsM4x3(&a, &b), 0);
    EXPECT_TRUE(cap.Has("m1 scale = 1.000000\nm2 scale = 2.000000\n"));
    EXPECT_TRUE(cap.Has("scales do not match"));
  }
  const std::vector<TvrM4x3> zoo = Zoo();
  TvrM4x3 c = zoo[6], d = zoo[6];
  d.scale = 2.5;
  ReportCapture cap;
  // Both records have the scale bit set, and their differing scales yield 0 without the message
  // seen above for the two identity summaries.
  EXPECT_EQ(tvrM4x3EqualsM4x3(&c, &d), 0);
  d = c;
  d.matrix[3][2] += 1e-12;
  EXPECT_EQ(tvrM4x3EqualsM4x3(&c, &d), 0);
  tvrM4x3Invalidate(&d);
  EXPECT_EQ(tvrM4x3EqualsM4x3(&c, &d), 0);
  d.summary = 0x100000;
  EXPECT_EQ(tvrM4x3EqualsM4x3(&c, &d), 0);
  // Two of the calls pass a summary that is not valid, the invalidated one and 0x100000, yet just
  // one report is expected.
  EXPECT_EQ(cap.Count("bad m2 summary"), 1);
  EXPECT_FALSE(cap.Has("scales do not match"));

  TvrM4x4 e, g;
  tvrM4x4Identity(&e);
  tvrM4x4Identity(&g);
  EXPECT_EQ(tvrM4x4EqualsM4x4(&e, &g), 1);
  g.matrix[0][3] = 0.5;
  tvrM4x4ComputeData(&g);
  EXPECT_EQ(g.summary, 0x8u);
  EXPECT_EQ(tvrM4x4EqualsM4x4(&e, &g), 0);
  // tvrM4x4Invalidate returns its argument, so this compares an unusable record with itself and
  // still expects 0.
  EXPECT_EQ(tvrM4x4EqualsM4x4(tvrM4x4Invalidate(&e), &e), 0);
}

TEST(M4x4Products, MatchEigen) {
  std::mt19937 rng(53);
  std::uniform_real_distribution<double> u(-2, 2);
  const std::vector<TvrM4x3> zoo = Zoo();
  for (int i = 0; i < 30; i++) {
    double src[16];
    for (double &v : src) v = u(rng);
    TvrM4x4 g, out;
    // Unlike the 4x3 conversions, this one takes the destination first.
    tvrAppM4x4ToM4x4(&g, src);
    const TvrM4x3 &a = zoo[i % zoo.size()];
    tvrM4x3MultM4x4(&a, &g, &out);
    EXPECT_LT((E(out) - E(a) * E(g)).norm(), 1e-12);
    tvrM4x4MultM4x3(&g, &a, &out);
    EXPECT_LT((E(out) - E(g) * E(a)).norm(), 1e-12);
    TvrM4x4 sq = g;
    // Both inputs and the output are the same record, so the product must not read elements it has
    // already overwritten.
    tvrM4x4MultM4x4(&sq, &sq, &sq);
    EXPECT_LT((E(sq) - E(g) * E(g)).norm(), 1e-12);
    const double p[3] = {u(rng), u(rng), u(rng)};
    TvrM4x4 pre = g;
    tvrM4x4PreTranslate(p, &pre, &pre);
    M4 T = M4::Identity(), want = E(g);
    T.row(3).head<3>() = Eigen::RowVector3d(p[0], p[1], p[2]);
    want.row(3).head<3>() = (T * E(g)).row(3).head<3>();  // [3][3] stays g's
    EXPECT_LT((E(pre) - want).norm(), 1e-12);
    double h[4];
    tvrV1x3MultM4x4ToV1x4(p, &g, h);
    const Eigen::RowVector4d hv = Eigen::RowVector4d(p[0], p[1], p[2], 1) * E(g);
    EXPECT_LT((Eigen::RowVector4d(h[0], h[1], h[2], h[3]) - hv).norm(), 1e-12);
    double q[3];
    tvrV1x3MultM4x4(p, &g, q);
    // Dividing by a small w magnifies rounding errors, so such draws are skipped and the others
    // get a looser limit of 1e-9.
    if (std::fabs(hv(3)) > 0.1) {
      EXPECT_LT((Vector3d(q[0], q[1], q[2]) - hv.head<3>().transpose() / hv(3)).norm(), 1e-9);
    }
    double back[16];
    tvrM4x4ToAppM4x4(&g, back);
    EXPECT_EQ(std::memcmp(back, src, sizeof back), 0);
  }
}

TEST(PointTransforms, RecordsAndPerspectiveClamp) {
  const std::vector<TvrM4x3> zoo = Zoo();
  const TvrM4x3 &srot = zoo[6];
  double p[3] = {1, 2, 3}, out[3];
  tvrV1x3MultM4x3(p, &srot, out);
  const Eigen::RowVector4d want = Eigen::RowVector4d(1, 2, 3, 1) * E(srot);
  EXPECT_LT((Vector3d(out[0], out[1], out[2]) - want.head<3>().transpose()).norm(), 1e-12);
  // From here on p holds the transformed point; the original (1, 2, 3) is gone.
  tvrV1x3MultM4x3(p, &srot, p);
  EXPECT_EQ(p[2], out[2]);
  double d[3] = {1, 0, 0};
  tvrDir1x3MultM4x3(d, &srot, d);
  // A direction ignores the translation, so the x axis maps to the first row alone.
  EXPECT_EQ(d[0], srot.matrix[0][0]);
  float fp[3] = {1, 2, 3};
  tvrPointfMultM4x3(fp, &srot, fp);
  EXPECT_NEAR(fp[0], out[0], 1e-5);
  double v[4] = {1, 2, 3, 4}, cv[4];
  tvrM4x3MultV4x1(&srot, v, cv);
  const Eigen::Vector4d col = E(srot) * Eigen::Vector4d(1, 2, 3, 4);
  for (int i = 0; i < 4; i++) EXPECT_NEAR(cv[i], col(i), 1e-12);

  // These edits bypass tvrM4x4ComputeData, so the summary still says identity; the expected values
  // can only come from reading the elements.
  TvrM4x4 w;
  tvrM4x4Identity(&w);
  w.matrix[0][3] = 1;  // w = x
  w.matrix[3][3] = 0;
  const double at0[3] = {0, 1, 1}, atm[3] = {-1e-12, 1, 1};
  tvrV1x3MultM4x4(at0, &w, out);
  // A w of 0 is replaced by 1e-9, so y = 1 becomes 1e9. A w of -1e-12 is likewise enlarged but
  // keeps its sign, giving -1e9.
  EXPECT_DOUBLE_EQ(out[1], 1e9);
  tvrV1x3MultM4x4(atm, &w, out);
  EXPECT_DOUBLE_EQ(out[1], -1e9);
  double xy[2];
  const double p2[2] = {2, 6};
  tvrV1x2MultM4x4(p2, &w, xy);
  // Here w = x = 2, well away from the clamp, so y = 6 / 2.
  EXPECT_EQ(xy[1], 3.0);
  w.matrix[3][3] = 5;  // affine: no division whatever [3][3] holds
  w.matrix[0][3] = 0;
  tvrV1x3MultM4x4(at0, &w, out);
  EXPECT_EQ(out[1], 1.0);
}

TEST(RectangleTransforms, QuarterTurnSwapsAxesAndOrders) {
  const TvrM4x3 quarter = FromLinear(
      (M3() << 0, 1, 0, -1, 0, 0, 0, 0, 1).finished(), Vector3d(10, 20, 0));
  const double r[4] = {1, 2, 3, 5};  // x in [1, 2], y in [3, 5]
  double out[4];
  tvrRectangleMultM4x3(r, &quarter, out);
  // (x, y) -> (-y + 10, x + 20)
  EXPECT_EQ(out[0], 5.0);
  EXPECT_EQ(out[1], 7.0);
  EXPECT_EQ(out[2], 21.0);
  EXPECT_EQ(out[3], 22.0);
  TvrM4x4 q4;
  tvrM4x3ToM4x4(&quarter, &q4);
  double out4[4];
  tvrRectangleMultM4x4(r, &q4, out4);
  for (int i = 0; i < 4; i++) EXPECT_EQ(out4[i], out[i]);
  const TvrM4x3 flip = FromLinear((M3() << -2, 0, 0, 0, 2, 0, 0, 0, 2).finished() * 1.0,
                                  Vector3d(0, 0, 0), 0x20000);
  tvrRectangleMultM4x3(r, &flip, out);
  EXPECT_EQ(out[0], -4.0);
  EXPECT_EQ(out[1], -2.0);
}

TEST(Builders, MirrorAndProjection) {
  const double plane[4] = {0, 0.6, 0.8, -2};
  TvrM4x3 mirror, proj;
  tvrM4x3MirrorPlane(plane, &mirror);
  EXPECT_EQ(mirror.summary & 0x70000, 0x20000u);
  EXPECT_EQ(mirror.summary & 0x7777, element_bits(mirror));
  EXPECT_EQ(mirror.scale, 1.0);
  const Vector3d n(0, 0.6, 0.8);
  const double p[3] = {1, 2, 3};
  double q[3];
  tvrV1x3MultM4x3(p, &mirror, q);
  // The plane is n . p = 2. For p = (1, 2, 3), n . p is 3.6, so p lies 1.6 beyond it and moves by
  // 3.2 against n to (1, 0.08, 0.44).
  const Vector3d want = Vector3d(1, 2, 3) - 2 * (n.dot(Vector3d(1, 2, 3)) - 2) * n;
  EXPECT_LT((Vector3d(q[0], q[1], q[2]) - want).norm(), 1e-12);

  const double dir[3] = {1, 0, 1};
  tvrM4x3ProjectOntoPlane(dir, plane, &proj);
  // A projection sets the scale bit even though its scale is stored as 1.
  EXPECT_EQ(proj.summary & 0x70000, 0x50000u);
  EXPECT_EQ(proj.scale, 1.0);
  tvrV1x3MultM4x3(p, &proj, q);
  const Vector3d pq(q[0], q[1], q[2]);
  EXPECT_NEAR(n.dot(pq) - 2, 0.0, 1e-12);
  // A zero cross product shows that the point moved only along dir. Here n . dir is 0.8, so p
  // moves by -2 * dir to (-1, 2, 1), which lies on the plane.
  EXPECT_LT((pq - Vector3d(1, 2, 3)).cross(Vector3d(1, 0, 1)).norm(), 1e-12);

  ReportCapture cap;
  const double along[3] = {1, 0, 0};
  TvrM4x3 keep = mirror;
  // This direction is parallel to the plane, so points would never reach it; the call is reported
  // and keep stays the mirror.
  tvrM4x3ProjectOntoPlane(along, plane, &keep);
  EXPECT_TRUE(Same(keep, mirror));
  EXPECT_TRUE(cap.Has("tvrM4x3ProjectOntoPlane"));
}

TEST(PlainKernels, MatchEigenOnAllAffineCombinations) {
  std::mt19937 rng(59);
  std::uniform_real_distribution<double> u(-2, 2);
  // Bit 0 of mask makes the first operand affine and bit 1 the second, so the four rounds cover
  // each pairing of affine and general operands.
  for (int mask = 0; mask < 4; mask++) {
    float fa[16], fb[16];
    double da[16], db[16];
    for (int i = 0; i < 16; i++) {
      fa[i] = float(u(rng));
      fb[i] = float(u(rng));
      // The doubles are copied from the rounded floats, so the float and double kernels multiply
      // exactly the same numbers and can share one expected product.
      da[i] = fa[i];
      db[i] = fb[i];
    }
    // Affine operands have column 3 = (0, 0, 0, 1).
    for (int k : {3, 7, 11}) {
      if (mask & 1) fa[k] = float(da[k] = 0);
      if (mask & 2) fb[k] = float(db[k] = 0);
    }
    if (mask & 1) fa[15] = float(da[15] = 1);
    if (mask & 2) fb[15] = float(db[15] = 1);
    const M4 want = Eigen::Map<const M4>(da) * Eigen::Map<const M4>(db);
    double d1[16], d2[16];
    float f1[16], f2[16];
    EXPECT_EQ(tvri_fmatrix4_x_dmatrix4(fa, db, d1), 0);
    EXPECT_EQ(tvri_dmatrix4_x_fmatrix4(da, fb, d2), 0);
    EXPECT_EQ(fmatrix4_x_fmatrix4(fa, fb, f1), 0);
    EXPECT_EQ(tvri_fmatrix4_x_dmatrix4_f(fa, db, f2), 0);
    for (int i = 0; i < 16; i++) {
      SCOPED_TRACE(testing::Message() << "mask " << mask << " element " << i);
      EXPECT_NEAR(d1[i], want(i / 4, i % 4), 1e-12);
      EXPECT_NEAR(d2[i], want(i / 4, i % 4), 1e-12);
      EXPECT_NEAR(f1[i], want(i / 4, i % 4), 1e-5);
      EXPECT_NEAR(f2[i], want(i / 4, i % 4), 1e-5);
    }
  }
  ReportCapture cap;
  float fa[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
  float fb[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
  fmatrix4_x_fmatrix4(fa, fb, fb);  // aliasing: reported, still the product
  // Row 3 of fa, (1, 2, 3, 1), times the scale by 2 starts with 2, which shows that fb was still
  // read correctly while being overwritten.
  EXPECT_EQ(fb[12], 2.0f);
  EXPECT_EQ(fb[0], 2.0f);
  EXPECT_TRUE(cap.Has("fmatrix4_x_fmatrix4:  illegal input"));
}
}  // namespace
