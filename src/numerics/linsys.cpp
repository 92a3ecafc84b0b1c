// Dense linear systems, null spaces and small fits.
#include "numerics/linsys.h"

#include <cmath>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "numerics/numhelp.h"
#include "numerics/vec.h"

namespace {

// Solves small dense linear systems by elimination and builds closest line parameters, null
// spaces, least-norm solutions, cyclic tridiagonal systems and three-point interpolation around
// them. The dense solver variants pass through solve_lin_sys_det_sign, differing in tolerance and
// number of right-hand sides. Matrices are stored by rows, and the elimination destroys the matrix
// it is given and leaves the answer in the right-hand side. Callers that must keep their matrix
// build a copy in memory from getmem, which is released before they return.
const int kLocalRows = 25;      // row pointers kept on the stack up to this size
const int kLocalNullRows = 20;  // the same for the null-space reduction
const int kCantSolve = 30;

// Row pointers of an r-row matrix: local storage when it fits, else getmem.
class RowPointers {
 public:
  RowPointers(double *a, int rows, int cols, int local_limit) {
    // The local array is as large as the greater of the two limits, so either may be passed as
    // local_limit.
    rows_ = rows <= local_limit ? local_ : static_cast<double **>(getmem(rows * sizeof(double *)));
    for (int i = 0; i < rows; i++) rows_[i] = a + i * cols;
  }
  ~RowPointers() {
    // Comparing with local_ tells whether the pointers came from getmem. A copied object would
    // point into another's local array or free its block twice, hence the deleted copies.
    if (rows_ != local_) rlsmem(rows_);
  }
  RowPointers(const RowPointers &) = delete;
  RowPointers &operator=(const RowPointers &) = delete;
  double *&operator[](int i) { return rows_[i]; }

 private:
  double *local_[kLocalRows > kLocalNullRows ? kLocalRows : kLocalNullRows];
  double **rows_;
};

}  // namespace

// Gaussian elimination with row pivoting, then back substitution. B holds k right-hand sides one
// after another, n values each, and becomes the solutions. On a return of 1 both A and B may
// already be partly reduced, so neither can be used for another try. The sign is that of the
// determinant, or 0 when singular.
int solve_lin_sys_det_sign(int n, int k, double *A, double *B, double tol, int *sign) {
  if (n <= 0) {
    if (sign) *sign = 1;
    return 0;
  }
  RowPointers row(A, n, n, kLocalRows);
  int sg = 1;
  for (int s = 0; s < n; s++) {
    int r = s;
    double best = std::fabs(row[s][s]);
    for (int i = s + 1; i < n; i++) {
      double m = std::fabs(row[i][s]);
      if (m > best) {
        best = m;
        r = i;
      }
    }
    // The tolerance is absolute, so scaling the whole system can change the verdict.
    if (best <= tol) {
      if (sign) *sign = 0;
      return 1;
    }
    // Rows change places by pointer and the numbers in A stay put. The right-hand sides have no
    // such pointers, so their entries are swapped in place further down.
    if (r != s) {
      double *tmp = row[s];
      row[s] = row[r];
      row[r] = tmp;
      if (sign) sg = -sg;
    }
    double *ps = row[s];
    double pivot = ps[s];
    // The determinant is the product of the pivots, turned round by each row swap. For rows (0,1)
    // and (1,0) there is one swap and two pivots of 1, so the sign is -1.
    if (sign && pivot < 0) sg = -sg;
    double inv = 1.0 / pivot;
    for (int j = s; j < n; j++)
      if (ps[j] != 0.0) ps[j] *= inv;
    for (int q = 0; q < k; q++) {
      double *b = B + q * n;
      if (r != s) {
        double tmp = b[r];
        b[r] = b[s];
        b[s] = tmp;
      }
      b[s] *= inv;
    }
    for (int i = s + 1; i < n; i++) {
      double *pi = row[i];
      double f = pi[s];
      if (f == 0.0) continue;
      // Starts past column s: the entry under the pivot is left uncleared, as no later step reads
      // it.
      for (int j = s + 1; j < n; j++)
        if (ps[j] != 0.0) pi[j] -= ps[j] * f;
      for (int q = 0; q < k; q++) {
        double *b = B + q * n;
        if (b[s] != 0.0) b[i] -= f * b[s];
      }
    }
  }
  // The diagonal is now 1, so no division is needed. Going upwards means that b[j] is final before
  // any row above uses it.
  for (int i = n - 2; i >= 0; i--) {
    double *pi = row[i];
    for (int j = i + 1; j < n; j++) {
      double a = pi[j];
      if (a == 0.0) continue;
      for (int q = 0; q < k; q++) {
        double *b = B + q * n;
        if (b[j] != 0.0) b[i] -= a * b[j];
      }
    }
  }
  if (sign) *sign = sg;
  return 0;
}

int solve_lin_sys(int n, int k, double *A, double *B, double tol) {
  return solve_lin_sys_det_sign(n, k, A, B, tol, nullptr);
}

int solve_lin_sys_1rhs(int n, double *A, double *b, double tol) {
  return solve_lin_sys_det_sign(n, 1, A, b, tol, nullptr);
}

int solve_lin_sys_1rhs_default(int n, double *A, double *b) {
  return solve_lin_sys_det_sign(n, 1, A, b, 1e-4, nullptr);
}

int solve_lin_sys_1rhs_det_sign(int n, double *A, double *b, double tol, int *sign) {
  return solve_lin_sys_det_sign(n, 1, A, b, tol, sign);
}

// Requires unit directions. Setting the joining vector perpendicular to both lines gives t1 - k*t2
// = u.w and k*t1 - t2 = v.w, with k the cosine between them. After the first pivot of 1 the second
// is k*k - 1, minus the squared sine, so tol limits the squared sine: 1e-4 treats lines within
// about 0.57 degrees as parallel. The outputs stay untouched then.
int line_closest_params_tol(const double *line1, const double *line2, double *t1, double *t2,
                            double tol) {
  const double *a = line1, *u = line1 + 3;
  const double *b = line2, *v = line2 + 3;
  double w[3];
  subtract_vectors(b, a, w);
  double k = dot_product(u, v);
  double m[4] = {1.0, -k, k, -1.0};
  double rhs[2] = {dot_product(u, w), dot_product(v, w)};
  int rc = solve_lin_sys_1rhs(2, m, rhs, tol);
  if (rc != 0) return rc;
  *t1 = rhs[0];
  *t2 = rhs[1];
  return 0;
}

int line_closest_params(const double *line1, const double *line2, double *t1, double *t2) {
  return line_closest_params_tol(line1, line2, t1, t2, 1e-4);
}

int line_closest_params_fine(const double *line1, const double *line2, double *t1, double *t2) {
  // By the same reasoning, 1.96e-6 is a sine of 0.0014, so lines down to about 0.08 degrees apart
  // are still solved.
  return line_closest_params_tol(line1, line2, t1, t2, 1.96e-6);
}

// Reduces A in place to rows with leading 1s, then writes one vector of n values for each column
// without a pivot and returns their number. The vectors are independent but neither unit nor
// perpendicular. Room for n*n values covers the worst case, which arises when m is 0 or A is all
// zero.
int null_space_basis(int m, int n, double *A, double *out) {
  if (n <= 0) return 0;
  RowPointers row(A, m > 0 ? m : 0, n, kLocalNullRows);
  // pivot_row_of[c] = the row whose pivot lies in column c, or -1.
  int local_piv[64];
  int *pivot_row_of = n <= 64 ? local_piv : static_cast<int *>(getmem(n * sizeof(int)));
  int local_cols[64];
  int *pivot_col = n <= 64 ? local_cols : static_cast<int *>(getmem(n * sizeof(int)));
  for (int c = 0; c < n; c++) pivot_row_of[c] = -1;
  int r = 0;
  for (int c = 0; c < n && r < m; c++) {
    int best_row = r;
    double best = std::fabs(row[r][c]);
    for (int i = r + 1; i < m; i++) {
      double v = std::fabs(row[i][c]);
      if (v > best) {
        best = v;
        best_row = i;
      }
    }
    // A column without a usable pivot becomes free, and r stays, so the same row is tried on the
    // next column.
    if (best < 1e-9) continue;
    double *tmp = row[r];
    row[r] = row[best_row];
    row[best_row] = tmp;
    scale_vector_n(n, 1.0 / row[r][c], row[r], row[r]);
    for (int i = r + 1; i < m; i++)
      if (row[i][c] != 0.0) linear_combination_n(n, 1.0, row[i], -row[i][c], row[r], row[i]);
    pivot_row_of[c] = r;
    pivot_col[r] = c;
    r++;
  }
  int rank = r;
  int count = 0;
  for (int j = 0; j < n; j++) {
    if (pivot_row_of[j] >= 0) continue;
    double *x = out + count * n;
    for (int l = 0; l < n; l++) x[l] = 0.0;
    // One free unknown is set to 1 and the others to 0, then the pivot unknowns follow from the
    // last row upwards. For the single row (1,2), column 1 is free and the vector is (-2,1).
    x[j] = 1.0;
    for (int i = rank - 1; i >= 0; i--) {
      int p = pivot_col[i];
      double sum = 0.0;
      for (int l = p + 1; l < n; l++) sum += row[i][l] * x[l];
      x[p] = -sum;
    }
    count++;
  }
  if (pivot_row_of != local_piv) rlsmem(pivot_row_of);
  if (pivot_col != local_cols) rlsmem(pivot_col);
  return count;
}

// Finds the shortest y with A^T y = c by solving (A^T A) x = c and setting y = A x. For A =
// (1,1)^T and c = 2 the matrix is 2, x = 1 and y = (1,1).
int min_norm_solve(int m, int n, const double *A, const double *c, double *y, double *norm) {
  double *M = static_cast<double *>(getmem((n * n + n) * sizeof(double)));
  double *x = M + n * n;
  for (int i = 0; i < n; i++) {
    for (int j = i; j < n; j++) {
      double s = 0.0;
      for (int r = 0; r < m; r++) s += A[r * n + i] * A[r * n + j];
      M[i * n + j] = s;
      M[j * n + i] = s;
    }
    x[i] = c[i];
  }
  // The products square the scale of A, so the 1e-4 pivot limit is soon met: a single column of
  // length 0.005 gives 2.5e-5 and is refused.
  int rc = solve_lin_sys_1rhs_default(n, M, x);
  if (rc == 0) {
    for (int r = 0; r < m; r++) y[r] = dot_product_n(n, A + r * n, x);
    if (norm) *norm = vector_length_n(m, y);
  }
  rlsmem(M);
  return rc;
}

int min_norm_solve_constrained(int m, int n, const double *A, const double *c, double *v,
                               double *y, double *norm) {
  // v is normalised in the caller's array, unless its squared length is 1e-9 or less.
  if (dot_product_n(m, v, v) > 1e-9) {
    double len = vector_length_n(m, v);
    scale_vector_n(m, 1.0 / len, v, v);
  }
  int d = m + n;
  double *M = static_cast<double *>(getmem((d * d + d) * sizeof(double)));
  double *x = M + d * d;
  // Rows 0..n-1: [A^T | 0] x = c. Rows n..n+m-1: [I - 1 v^T | A] x = 0.
  for (int i = 0; i < n; i++) {
    for (int r = 0; r < m; r++) M[i * d + r] = A[r * n + i];
    x[i] = c[i];
  }
  for (int r = 0; r < m; r++) {
    double *row = M + (n + r) * d;
    for (int l = 0; l < m; l++) row[l] = (l == r ? 1.0 : 0.0) - v[l];
    for (int j = 0; j < n; j++) row[m + j] = A[r * n + j];
  }
  int rc = solve_lin_sys_1rhs_default(d, M, x);
  if (rc == 0) {
    for (int r = 0; r < m; r++) y[r] = x[r];
    if (norm) {
      // The norm leaves out the part of y along v: for y = (3,4) and v = (1,0) it is sqrt(25 - 9)
      // = 4.
      double yv = dot_product_n(m, y, v);
      *norm = std::sqrt(dot_product_n(m, y, y) - yv * yv);
    }
  }
  rlsmem(M);
  return rc;
}

// Unknowns 0 and N-1 close the ring, so they are set aside, the inner chain is solved in terms of
// them, and a 2x2 system then fixes both. rhs is written after the last check that can fail, so an
// error leaves it unchanged.
int solve_cyclic_tridiagonal(int d1, int d2, int width, const double *lower, const double *diag,
                             const double *upper, double corner_first, double corner_last,
                             int layout, double *rhs) {
  int N = layout ? d1 : d2;
  int other = layout ? d2 : d1;
  if (N < 3 || other < 0 || width < 0) return kCantSolve;
  int systems = other * width;
  int inner = N - 2;
  int cols = systems + 2;
  // Unknown k of system s (s = o * width + w) in the caller's layout.
  auto at = [&](int k, int s) -> double & {
    int o = s / width, w = s % width;
    int idx = layout ? (o * d1 + k) * width + w : (k * d1 + o) * width + w;
    return rhs[idx];
  };
  // The inner system (unknowns 1 .. N-2) with every right-hand side and two
  // more for the couplings of unknowns 0 and N-1.
  double *work = static_cast<double *>(getmem((inner * cols + 3 * inner) * sizeof(double)));
  double *lo = work + inner * cols;
  double *di = lo + inner;
  double *up = di + inner;
  for (int k = 0; k < inner; k++) {
    lo[k] = lower[k + 1];
    di[k] = diag[k + 1];
    up[k] = upper[k + 1];
    for (int s = 0; s < systems; s++) work[k * cols + s] = at(k + 1, s);
  }
  // The couplings to the two outer unknowns move to the right-hand side, hence the minus signs.
  // They have separate columns, so N = 3, with a single inner unknown, works too.
  work[0 * cols + systems] = -lower[1];
  work[(inner - 1) * cols + systems + 1] = -upper[N - 2];
  int rc = solve_tridiagonal(inner, 1, cols, lo, di, up, 1, 1, work);
  if (rc == 0) {
    const double *z0 = work + systems;      // response to unknown 0, stride cols
    const double *z1 = work + systems + 1;  // response to unknown N-1
    // Rows 0 and N-1 with their inner neighbours replaced by the inner solution plus x0 times z0
    // plus xn times z1.
    double a00 = diag[0] + upper[0] * z0[0];
    double a01 = corner_first + upper[0] * z1[0];
    double a10 = corner_last + lower[N - 1] * z0[(inner - 1) * cols];
    double a11 = diag[N - 1] + lower[N - 1] * z1[(inner - 1) * cols];
    double det = a00 * a11 - a01 * a10;
    if (det == 0.0) {
      rc = kCantSolve;
    } else {
      for (int s = 0; s < systems; s++) {
        double r0 = at(0, s) - upper[0] * work[s];
        double r1 = at(N - 1, s) - lower[N - 1] * work[(inner - 1) * cols + s];
        double x0 = (r0 * a11 - a01 * r1) / det;
        double xn = (a00 * r1 - a10 * r0) / det;
        at(0, s) = x0;
        at(N - 1, s) = xn;
        for (int k = 0; k < inner; k++)
          at(k + 1, s) = work[k * cols + s] + x0 * z0[k * cols] + xn * z1[k * cols];
      }
    }
  } else {
    rc = kCantSolve;
  }
  rlsmem(work);
  return rc;
}

// Weights the three samples by Lagrange polynomials; t0, t1 and t2 must differ or a divisor is 0.
// For times 0, 1, 2 and t = 1.5 the value weights are -0.125, 0.75 and 0.375, and the derivative
// weights 0, -1 and 1.
void quadratic_interp3(double t0, double t1, double t2, int n, const double *y0,
                       const double *y1, const double *y2, double t, double *value,
                       double *derivative) {
  double d0 = (t0 - t1) * (t0 - t2);
  double d1 = (t1 - t0) * (t1 - t2);
  double d2 = (t2 - t0) * (t2 - t1);
  double L0 = (t - t1) * (t - t2) / d0;
  double L1 = (t - t0) * (t - t2) / d1;
  double L2 = (t - t0) * (t - t1) / d2;
  double D0 = (2.0 * t - t1 - t2) / d0;
  double D1 = (2.0 * t - t0 - t2) / d1;
  double D2 = (2.0 * t - t0 - t1) / d2;
  for (int i = 0; i < n; i++) {
    if (value) value[i] = L0 * y0[i] + L1 * y1[i] + L2 * y2[i];
    if (derivative) derivative[i] = D0 * y0[i] + D1 * y1[i] + D2 * y2[i];
  }
}

double safe_sqrt(double x) {
  // Forgives rounding just below zero; values of -1e-13 and less still give NaN, so real errors
  // stay visible.
  if (x < 0.0 && x > -1e-13) return 0.0;
  return std::sqrt(x);
}
