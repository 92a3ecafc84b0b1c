/*
 * Compares box predicates, box intersection and interval joining with values worked out by hand. A
 * box is six doubles, minimum corner and then maximum corner, and kUnit is the one the box tests
 * share. The 2d functions take the same six-value boxes, though a segment end or point may carry
 * just x and y.
 */
#include "numerics/boxtest.h"

#include <gtest/gtest.h>

namespace {
const double kUnit[6] = {0, 0, 0, 1, 1, 1};

TEST(SegmentCrossesBox2d, Table) {
  struct Case {
    const char *name;
    double a[2], b[2];
    int want;
  } const kCases[] = {
      {"inside", {0.2, 0.2}, {0.8, 0.7}, 1},
      {"vertical through", {0.5, -1}, {0.5, 2}, 1},
      {"horizontal through", {-1, 0.5}, {2, 0.5}, 1},
      {"diagonal through", {-1, -1}, {2, 2}, 1},
      {"misses in x", {2, 0}, {3, 1}, 0},
      {"passes the corner", {0.5, 1.6}, {1.6, 0.5}, 0},
      {"touches a side", {1, -1}, {1, 2}, 1},
  };
  // The corner case runs along x + y = 2.1 while corner (1, 1) sums to 2, so it misses although
  // its bounding rectangle overlaps the box.
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(segment_crosses_box_2d(c.a, c.b, kUnit), c.want);
    EXPECT_EQ(segment_crosses_box_2d(c.b, c.a, kUnit), c.want);
  }
}

TEST(Boxes2d, OverlapBoundsIntersection) {
  // edge shares just the plane x = 1 with kUnit, which counts as overlap here but as no
  // intersection at the end of the test.
  const double edge[6] = {1, 0, 0, 2, 1, 1}, apart[6] = {1.5, 0, 0, 2, 1, 1};
  EXPECT_EQ(boxes_overlap_2d(kUnit, edge), 1);
  EXPECT_EQ(boxes_overlap_2d(kUnit, apart), 0);
  const double pts[9] = {1, 5, 9, -2, 3, 9, 0, 7, 9};
  double bb[6];
  EXPECT_EQ(bounding_box_2d(3, pts, bb), 1);
  const double want[6] = {-2, 3, 0, 1, 7, 0};
  for (int i = 0; i < 6; i++) EXPECT_EQ(bb[i], want[i]);

  const double other[6] = {0.5, 0.5, 2, 3, 3, 3};  // disjoint in z only
  double out[6];
  // In z the larger minimum is 2 and the smaller maximum is 1, yet this gap does not make the call
  // fail.
  EXPECT_EQ(intersect_boxes(kUnit, other, out), 1);
  EXPECT_EQ(out[0], 0.5);
  EXPECT_EQ(out[3], 1.0);
  EXPECT_EQ(out[2], 1.0);  // z bounds stored exchanged
  EXPECT_EQ(out[5], 2.0);
  EXPECT_EQ(intersect_boxes(kUnit, edge, out), 0);  // zero width in x
}

TEST(PointInBox, RelativeBoundary) {
  const double on[2] = {1 + 1e-13, 0.5}, off[2] = {1.001, 0.5};
  EXPECT_EQ(point_in_box_2d_rel(on, kUnit), 1);
  EXPECT_EQ(point_in_box_2d_rel(off, kUnit), 0);
  // The maximum corner comes first here, so the 3d test has to accept corners in either order.
  const double flipped[6] = {1, 1, 1, 0, 0, 0};
  const double mid[3] = {0.5, 0.5, 0.5}, below[3] = {0.5, 0.5, -0.1};
  EXPECT_EQ(point_in_box_3d_rel(mid, flipped), 1);
  EXPECT_EQ(point_in_box_3d_rel(below, flipped), 0);
}

TEST(JoinIntervals, Table) {
  struct Case {
    const char *name;
    double A[2], B[2];
    int rc;
    double want[2];
  } const kCases[] = {
      {"abutting", {0, 1}, {1, 2}, 0, {0, 2}},
      {"reversed order", {1, 2}, {0, 1}, 0, {0, 2}},
      {"within tolerance", {0, 1}, {1 + 1e-10, 2}, 0, {0, 2}},
      {"gap", {0, 1}, {1.5, 2}, 41, {0, 0}},
      {"overlap", {0, 10}, {2, 3}, 41, {0, 0}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    double out[2] = {0, 0};
    EXPECT_EQ(join_intervals(c.A, c.B, out), c.rc);
    EXPECT_EQ(out[0], c.want[0]);
    EXPECT_EQ(out[1], c.want[1]);
  }
  const double A[2] = {0, 1}, B[2] = {1, 2};
  EXPECT_EQ(join_intervals_tol(A, B, nullptr, 0.0), 0);
}
}  // namespace
