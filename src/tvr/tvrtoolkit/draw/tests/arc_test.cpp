// Arc, circle and ellipse tessellation and the table sine and cosine.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "tvr/tvrtoolkit/core/tests/tvr_test_util.h"
#include "tvr/tvrtoolkit/draw/tvr_arc.h"

namespace {

constexpr double kPi = 3.141592653589793;

TEST(ArcSteps, PointCounts) {
  const float centre[3] = {0, 0, 0};
  struct Case {
    const char* name;
    double span, radius;
    int32_t max, points;
  };
  // Both ends of an arc are counted, so 101 points mean 100 steps of about 0.0628, even where the
  // arc closes on itself.
  const Case kCases[] = {
      {"span 0", 0, 1000, 200, 0},
      {"full circle of radius 1000", 2 * kPi, 1000, 200, 101},
      {"more than a turn counts as one", 7 * kPi, 1000, 200, 101},
      {"length 1: one chord", 1, 1, 200, 2},
      {"length just below 5: one chord", 4.99, 1, 200, 2},
      {"length just below 1: nothing", 0.99, 1, 200, 0},
      {"tiny radius: pi/3 steps", 2 * kPi, 1, 200, 8},
      {"huge radius: the 2 pi / 500 floor, cut by the maximum", 2 * kPi, 1e9, 200, 200},
      {"no number", std::numeric_limits<double>::quiet_NaN(), 1000, 200, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    float step = -1;
    int32_t preferred = 0;
    const int32_t n = tvri_dl_det_arc3_tess_steps(c.span, centre, c.radius, 1.0, nullptr, nullptr,
                                                  &step, c.max, &preferred);
    EXPECT_EQ(n, c.points);
    EXPECT_LE(n, c.max);
    // With the maximum of 200 the step must be stretched to 2 pi / 199, or the cut arc would stop
    // short of its end. Results of 0 and 2 points are not checked for their step.
    if (n > 2) {
      EXPECT_NEAR(step * (n - 1), std::min(std::fabs(c.span), 2 * kPi), 1e-5);
    }
  }
}

TEST(ArcSteps, PerspectiveTolerance) {
  // Rows x, y, z, w; a perspective term in column 4.
  double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, -1, 0, 0, -10, 0};
  const float centre[3] = {0, 0, 0}, normal[3] = {0, 0, 1};
  EXPECT_DOUBLE_EQ(tvri_dl_det_arc3_tolerance(nullptr, centre, normal, 5), 0.5);
  EXPECT_DOUBLE_EQ(tvri_dl_det_arc3_tolerance(m, centre, nullptr, 5), 0.5);
  // The centre is the origin, so its depth is the translation entry m[14] alone; at distance 10
  // the tolerance is ten times the 0.5 given without a matrix.
  EXPECT_DOUBLE_EQ(tvri_dl_det_arc3_tolerance(m, centre, normal, 5), 5.0);  // depth -10
  m[14] = 10;  // behind the eye
  // Behind the eye no finite detail is wanted, so the tolerance becomes huge rather than negative.
  EXPECT_GT(tvri_dl_det_arc3_tolerance(m, centre, normal, 5), 1e8);
}

TEST(ArcTessellate, PointsLieOnTheCircle) {
  const float centre[3] = {1, 2, 3};
  float pts[3 * 11];
  ASSERT_EQ(tvri_arc_tessellate(2.0, centre, 0.0, kPi, 1.0, pts, 11, kPi / 10), 11);
  for (int i = 0; i < 11; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(std::hypot(pts[3 * i] - 1, pts[3 * i + 1] - 2), 2.0, 1e-5);
    EXPECT_EQ(pts[3 * i + 2], 3.0f);
  }
  // Index 30 is the x of point 10, the last of eleven: 1 + 2 * cos(pi) = -1.
  EXPECT_NEAR(pts[30], -1.0f, 1e-5);  // the last point exactly at pi
  // Room for no points gives a count of 0.
  EXPECT_EQ(tvri_arc_tessellate(2.0, centre, 0.0, kPi, 1.0, pts, 0, 0.1), 0);
}

TEST(CircleTessellate, CountsAndOpenEnd) {
  const float centre[3] = {0, 0, 0};
  struct Case {
    const char* name;
    double radius;
    int32_t points;
  };
  // The circle is left open, unlike the arcs above: steps of pi/3 give 6 points, with no repeat of
  // the first at the end.
  const Case kCases[] = {{"below 0.00001 units", 1e-6, 6},
                         {"pi/3 ceiling", 0.2, 6},
                         {"at most 100", 1e6, 100}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The function is not told the buffer's size, so the array must hold its largest count, 100
    // points of three floats.
    float pts[3 * 100];
    const int32_t n = tvri_circle_tessellate(centre, c.radius, 1.0, pts);
    EXPECT_EQ(n, c.points);
    EXPECT_FLOAT_EQ(pts[0], static_cast<float>(c.radius));
    EXPECT_GT(std::fabs(pts[3 * (n - 1) + 1]), 0.0f);  // one step before the first
  }
}

TEST(TableTrig, ReducedAngles) {
  struct Case {
    const char* name;
    double angle, sine, cosine;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // At 1e300 taking away 2 pi changes nothing in a double, so reducing by repeated subtraction
  // would never finish. Angles that are not finite give 0 for the cosine as well as the sine.
  const Case kCases[] = {
      {"-pi/2 reads 270 degrees", -kPi / 2, -1, 0},
      {"5 pi/2 reads 90 degrees", 5 * kPi / 2, 1, 0},
      {"a huge angle ends", 1e300, std::sin(std::fmod(1e300, 2 * kPi)),
       std::cos(std::fmod(1e300, 2 * kPi))},
      {"infinite: 0", inf, 0, 0},
      {"no number: 0", std::numeric_limits<double>::quiet_NaN(), 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The tolerance leaves room for the error of a table lookup.
    EXPECT_NEAR(tvri_table_sin(c.angle), c.sine, 0.004);
    EXPECT_NEAR(tvri_table_cos(c.angle), c.cosine, 0.004);
  }
}

class EllipseTest : public LibraryTest {};

TEST_F(EllipseTest, ClosedCounterClockwise) {
  struct Case {
    const char* name;
    double size;
    int32_t points;
  };
  // The quarters share their end points and the start is repeated, so m points to a quarter give 4
  // * (m - 1) + 1 in total: 29 for 8 and 193 for 49.
  const Case kCases[] = {{"small: m = 8", 0.0, 29}, {"huge: m = 49", 1e12, 193}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    float* pts = nullptr;
    int32_t n = 0;
    // Stops the test on failure, since the lines below read through pts.
    ASSERT_EQ(tvri_ellipse_tessellate(3.0, 1.0, c.size, nullptr, &pts, &n), TVR_OK);
    ASSERT_EQ(n, c.points);
    EXPECT_FLOAT_EQ(pts[0], 3.0f);
    EXPECT_FLOAT_EQ(pts[3 * (n - 1)], 3.0f);  // back to the start
    // Point 7 of 29, or 48 of 193, ends the first quarter; its y of +1 rather than -1 shows the
    // counter-clockwise order.
    EXPECT_NEAR(pts[3 * ((n - 1) / 4) + 1], 1.0f, 1e-6);  // a quarter on: (0, 1)
    // The tessellator hands over a new array on each pass, and the caller releases it.
    rlsmem(pts);
  }
}

}  // namespace
