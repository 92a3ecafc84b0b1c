/*
 * Checks tq_simplex, which maximises e*s + f*t over the triangle s >= 0, t >= 0, s + t <= 1 while
 * a*s + b*t stays within ulo..uhi and c*s + d*t within vlo..vhi. A fixed table covers the special
 * cases. Random columns are then compared with reference_max, which cuts the triangle by the four
 * bounds through clip and tries the vertices that remain.
 */
#include "numerics/colextent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

struct Pt {
  double s, t;
};

// Clips polygon by a*s + b*t <= c.
std::vector<Pt> clip(const std::vector<Pt> &poly, double a, double b, double c) {
  std::vector<Pt> out;
  for (size_t i = 0; i < poly.size(); ++i) {
    const Pt &p = poly[i], &q = poly[(i + 1) % poly.size()];
    // fp and fq are negative on the kept side of the line, zero on it and positive beyond it.
    const double fp = a * p.s + b * p.t - c, fq = a * q.s + b * q.t - c;
    if (fp <= 0) out.push_back(p);
    // Both signs must be strict: a vertex exactly on the line is already kept by the test above
    // and would otherwise be added twice. With fp = -1 and fq = 3, r = -1 / -4 = 0.25, a quarter
    // of the way from p to q.
    if ((fp < 0 && fq > 0) || (fp > 0 && fq < 0)) {
      const double r = fp / (fp - fq);
      out.push_back({p.s + r * (q.s - p.s), p.t + r * (q.t - p.t)});
    }
  }
  return out;
}

// Reference: the maximum over the vertices of the clipped triangle domain.
bool reference_max(double a, double b, double c, double d, double e, double f, double ulo,
                   double uhi, double vlo, double vhi, double *out) {
  std::vector<Pt> poly = {{0, 0}, {1, 0}, {0, 1}};
  poly = clip(poly, a, b, uhi);
  // A lower bound becomes an upper one by negating both sides, since clip handles <= alone.
  poly = clip(poly, -a, -b, -ulo);
  poly = clip(poly, c, d, vhi);
  poly = clip(poly, -c, -d, -vlo);
  if (poly.empty()) return false;
  double best = -1e300;
  // A linear function on a convex polygon reaches its maximum at a vertex, so no interior points
  // need checking.
  for (const Pt &p : poly) best = std::fmax(best, e * p.s + f * p.t);
  *out = best;
  return true;
}

TEST(ColumnExtent, DocumentedCases) {
  struct Case {
    const char *name;
    double a, b, c, d, e, f, ulo, uhi, vlo, vhi;
    int rc;
    double value;
  } const kCases[] = {
      {"whole triangle, vertex s=1", 1, 0, 0, 1, 2, 1, -1, 2, -1, 2, 0, 2.0},
      {"zero objective", 1, 0, 0, 1, 0, 0, -1, 2, -1, 2, 0, 0.0},
      {"column misses the triangle", 1, 1, 0, 1, 2, 1, 2, 3, -1, 2, 4, 0.0},
      {"tiny coefficients act as zero", 1, 1e-10, 1e-10, 1, 2, 1e-10, -1, 2, -1, 2, 0, 2.0},
      {"walls cut the top", 1, 0, 0, 1, 1, 0, -1, 0.25, -1, 2, 0, 0.25},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    double out = -7.0;
    EXPECT_EQ(tq_simplex(c.a, c.b, c.c, c.d, c.e, c.f, c.ulo, c.uhi, c.vlo, c.vhi, &out), c.rc);
    if (c.rc == 0)
      EXPECT_NEAR(out, c.value, 1e-12);
    else
      EXPECT_EQ(out, -7.0) << "out untouched on failure";
  }
}

TEST(ColumnExtent, AgreesWithClippedPolygonOnRandomColumns) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> coef(-3, 3), wall(-2, 2), width(0.05, 1.5);
  int solved = 0;
  for (int n = 0; n < 2000; ++n) {
    const double a = coef(rng), b = coef(rng), c = coef(rng), d = coef(rng), e = coef(rng),
                 f = coef(rng);
    const double ulo = wall(rng), vlo = wall(rng);
    const double uhi = ulo + width(rng), vhi = vlo + width(rng);
    double ref = 0.0, got = 0.0;
    const bool feasible = reference_max(a, b, c, d, e, f, ulo, uhi, vlo, vhi, &ref);
    const int rc = tq_simplex(a, b, c, d, e, f, ulo, uhi, vlo, vhi, &got);
    if (rc == 0) {
      ASSERT_TRUE(feasible) << "case " << n;
      EXPECT_NEAR(got, ref, 1e-7) << "case " << n;
      ++solved;
    } else if (feasible) {
      // Only regions of no area (a point or a segment) may be missed.
      std::vector<Pt> poly = {{0, 0}, {1, 0}, {0, 1}};
      poly = clip(clip(clip(clip(poly, a, b, uhi), -a, -b, -ulo), c, d, vhi), -c, -d, -vlo);
      // The cross products add up to twice the signed area; the uncut triangle would give 1.
      double area = 0.0;
      for (size_t i = 0; i < poly.size(); ++i) {
        const Pt &p = poly[i], &q = poly[(i + 1) % poly.size()];
        area += p.s * q.t - q.s * p.t;
      }
      EXPECT_LT(std::fabs(area), 1e-9) << "case " << n << " missed a region";
    }
  }
  // Guards against a run in which nearly all random columns are infeasible and little is compared.
  EXPECT_GT(solved, 200);
}

}  // namespace
