// Tolerant comparisons, rounding and small numeric helpers.
#include "numerics/tol.h"

#include <cmath>
#include <cstdint>
#include <numeric>

#include "basictk/ctmemmgr/xar.h"
#include "numerics/numhelp.h"
#include "numerics/vec.h"

namespace {
// C(n, k) for n = 4..30, k = 2..n-2, row after row; built on first use and
// kept for the process.
constexpr int kTableTop = 30;
constexpr int kTableSize = 378;

inline int table_index(int n, int k) { return (n - 4) * (n - 3) / 2 + k - 2; }

const double *build_binomial_table() {
  double *t = static_cast<double *>(xar_alloc(kTableSize, sizeof(double), 1));
  for (int n = 4; n <= kTableTop; n++) {
    for (int k = 2; k <= n - 2; k++) {
      // Entries of row n-1 outside the table are C(n-1, 1) = C(n-1, n-2) = n-1.
      const double left = (k - 1 == 1) ? n - 1 : t[table_index(n - 1, k - 1)];
      const double right = (k == n - 2) ? n - 1 : t[table_index(n - 1, k)];
      t[table_index(n, k)] = left + right;
    }
  }
  return t;
}
}  // namespace

int real_equal_rel_tol(double a, double b, double tol) {
  const bool sa = std::fabs(a) <= 1e-30, sb = std::fabs(b) <= 1e-30;
  if (sa && sb) return 1;
  if (sa || sb) return 0;
  return std::fabs(a - b) <= tol * std::fabs(a) ? 1 : 0;
}

int real_equal_rel(double a, double b) { return real_equal_rel_tol(a, b, 1e-12); }

int real_equal_abs_rel(double a, double b, double rel, double scale, double abs_tol) {
  const bool sa = std::fabs(a) <= abs_tol, sb = std::fabs(b) <= abs_tol;
  if (sa && sb) return 1;
  if (sa || sb) return 0;
  const double d = std::fabs(a - b);
  return (d <= abs_tol || d <= rel * scale) ? 1 : 0;
}

int real_in_range_rel(double x, double lo, double hi) {
  if (lo < x && x < hi) return 1;
  return (real_equal_rel(x, lo) || real_equal_rel(x, hi)) ? 1 : 0;
}

int is_integer_rel(double x) {
  const int k = round_to_int(x);
  const double d = std::fabs(x - k);
  if (k != 0) return std::fabs(d / k) < 1e-12 ? 1 : 0;
  return d < 1e-12 ? 1 : 0;
}

int round_to_int(double x) { return static_cast<int>(std::floor(x + 0.5)); }

double ceil_int_as_double(double x) { return static_cast<double>(ceil_to_int(x)); }

double ceil_tolerant(double x) {
  if (x >= 1e-13 && x < 2147483647.0) {
    const double k = std::trunc(x);
    return (x - k >= 1e-13) ? k + 1 : k;
  }
  return std::ceil(x);
}

int clamp_to_int(double x) {
  if (x > 1234567890.0) return 1234567890;
  if (x >= -1234567890.0) return static_cast<int>(x);
  return -1234567890;
}

int keep_larger_magnitude(double *v, double x) {
  if (std::fabs(*v) < std::fabs(x)) {
    *v = x;
    return 1;
  }
  return 0;
}

double integer_power(double x, int n) {
  long long e = n;
  if (e < 0) {
    x = 1.0 / x;
    e = -e;
  }
  double r = 1.0;
  while (e > 0) {
    if (e & 1) {
      r *= x;
      e--;
    } else {
      x *= x;
      e /= 2;
    }
  }
  return r;
}

double binomial_coefficient(int n, int k) {
  if (k < 0 || k > n) return 0.0;
  if (k == 0 || k == n) return 1.0;
  if (k == 1 || n == k + 1) return n;
  if (n > kTableTop) {
    // The recursion C(n-1, k) + C(n-1, k-1) costs exponential time; the
    // product form gives the same whole numbers. Each partial product is
    // C(n-k+i, i); dividing out the common factor first keeps it exact in 64
    // bits, and beyond that range a long double carries on.
    if (k > n - k) k = n - k;
    uint64_t r = 1;
    int i = 1;
    for (; i <= k; i++) {
      const uint64_t g = std::gcd(r, uint64_t(i));
      const uint64_t rr = r / g, num = uint64_t(n - k + i) / (uint64_t(i) / g);
      if (rr > UINT64_MAX / num) break;
      r = rr * num;
    }
    if (i > k) return double(r);
    long double x = (long double)r;  // r = C(n-k+i-1, i-1)
    for (; i <= k && std::isfinite(x); i++) x = x * (n - k + i) / i;
    return std::round(double(x));
  }
  // A function-local static: the first use from two threads builds it once.
  static const double *const table = build_binomial_table();
  return table[table_index(n, k)];
}

double max_abs_value(int count, const double *values) {
  double m = 0.0;
  for (int i = 0; i < count; i++)
    if (std::fabs(values[i]) > m) m = std::fabs(values[i]);
  return m;
}

double vector_length_or_one(const double *v) { return v ? vector_length(v) : 1.0; }
