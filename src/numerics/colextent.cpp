// Column extent linear program: a fixed 6 x 9 simplex tableau on the stack.
#include "numerics/colextent.h"

#include <cmath>

#include "coretools/ct_status.h"
#include "basictk/report/dbg_err.h"

namespace {

// Maximises a linear function over a clipped triangle by pivoting a small tableau. Five rows hold
// the constraints with their slacks and the last holds the negated objective. Each round of
// tq_simplex picks a column and a row for pivot, first to remove negative right-hand sides, then
// to raise the objective.
constexpr double kZero = 1e-9;
constexpr double kNone = 999999999.9999999;
constexpr int kRows = 6;
constexpr int kCols = 9;
constexpr int kRhs = 8;
constexpr int kObj = 5;
constexpr int kMaxPivots = 20;

double snap_zero(double v) { return std::fabs(v) <= kZero ? 0.0 : v; }

// The pivot entry must be nonzero; the row choice ensures a magnitude of at least 1e-9. Writing
// exact 1 and 0 into the pivot column removes rounding residue.
void pivot(double t[kRows][kCols], int prow, int pcol) {
  const double p = t[prow][pcol];
  for (int c = 0; c < kCols; ++c) t[prow][c] /= p;
  t[prow][pcol] = 1.0;
  for (int r = 0; r < kRows; ++r) {
    if (r == prow) continue;
    const double f = t[r][pcol];
    for (int c = 0; c < kCols; ++c) {
      t[r][c] -= f * t[prow][c];
      if (std::fabs(t[r][c]) < kZero) t[r][c] = 0.0;
    }
    t[r][pcol] = 0.0;
  }
}

}  // namespace

int tq_simplex(double a, double b, double c, double d, double e, double f, double u_lo,
               double u_hi, double v_lo, double v_hi, double *out) {
  a = snap_zero(a);
  b = snap_zero(b);
  c = snap_zero(c);
  d = snap_zero(d);
  e = snap_zero(e);
  f = snap_zero(f);
  u_lo = snap_zero(u_lo);
  u_hi = snap_zero(u_hi);
  v_lo = snap_zero(v_lo);
  v_hi = snap_zero(v_hi);

  // Columns: s, t, five slacks, z, right-hand side.
  double t[kRows][kCols] = {
      {1, 1, 1, 0, 0, 0, 0, 0, 1},
      {a, b, 0, 1, 0, 0, 0, 0, u_hi},
      {-a, -b, 0, 0, 1, 0, 0, 0, -u_lo},
      {c, d, 0, 0, 0, 1, 0, 0, v_hi},
      {-c, -d, 0, 0, 0, 0, 1, 0, -v_lo},
      {-e, -f, 0, 0, 0, 0, 0, 1, 0},
  };

  for (int iter = 0; iter < kMaxPivots; ++iter) {
    int enter = -1;
    int infeasible = -1;
    for (int r = 0; r < kObj; ++r) {
      if (t[r][kRhs] < 0.0) {
        infeasible = r;
        break;
      }
    }
    if (infeasible >= 0) {
      for (int col = 0; col < 8; ++col) {
        if (t[infeasible][col] < 0.0) {
          enter = col;
          break;
        }
      }
      // Without a negative coefficient, nonnegative variables cannot add up to a negative
      // right-hand side, so the region is empty.
      if (enter < 0) return E_NOT_FOUND;
    } else {
      double most = -kZero;
      for (int col = 0; col < 7; ++col) {
        if (t[kObj][col] <= most && (enter < 0 || t[kObj][col] < most)) {
          most = t[kObj][col];
          enter = col;
        }
      }
      if (enter < 0) {
        *out = t[kObj][kRhs];
        return E_NO_ERROR;
      }
    }

    int prow = -1;
    double best = kNone;
    for (int r = 0; r < kObj; ++r) {
      const double v = t[r][enter];
      const double rhs = t[r][kRhs];
      // Infeasible rows also compete, through negative entries. Maximising s for 0.25 <= s <= 0.5
      // first pivots on the lower bound (ratio 0.25), then on the upper, giving 0.5.
      const bool takes_part = (v >= kZero && rhs >= 0.0) || (v <= -kZero && rhs < 0.0);
      if (!takes_part) continue;
      const double ratio = rhs / v;
      if (ratio >= 0.0 && ratio < best) {
        best = ratio;
        prow = r;
      }
    }
    if (prow < 0) return E_NOT_FOUND;
    pivot(t, prow, enter);
  }
  dbg_err_crash("tq_simplex", "inf. loop");
  return E_NOT_FOUND;
}
