// Roots of polynomials.
#include "numerics/polyroot.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "basictk/ctmemmgr/ct_sort.h"
#include "coretools/ct_status.h"
#include "numerics/numhelp.h"
#include "numerics/tol.h"
#include "numerics/workbuf_int.h"
#include "basictk/report/dbg_err.h"

namespace {

constexpr double kSqrt3 = 1.7320508075688772;
constexpr int kCubicIterations = 100;
// Sizes the fixed coefficient copy in poly_root_cmplx_tol, so the degree check there must come
// before that copy is filled.
constexpr int kMaxDegree = 36;
constexpr int kNewtonIterations = 500;
constexpr int kStarts = 5;
// Values of dbg_code_get that switch slove_n_test_poly_4_real to the closed form alone (this one)
// or to a comparison of both methods (the next). Any other value runs only Newton's method.
constexpr int kCodeAnalytic = 26254;
constexpr int kCodeCompare = 83784;

std::atomic<int> g_selftest_calls{0};
// The calls are counted from 1, so -1 matches none of them.
std::atomic<int> g_selftest_stop_count{-1};  // changed only from a debugger

// Horner's form of x^3 + b*x^2 + c*x + d, with the leading coefficient already divided out.
double cubic_value(double x, double b, double c, double d) { return ((x + b) * x + c) * x + d; }
double cubic_slope(double x, double b, double c) { return (2 * b + 3 * x) * x + c; }

}  // namespace

int poly_eval(int d, const double *c, double x, double *value) {
  // d is the degree, not the count: c holds d + 1 coefficients, highest power first. A constant
  // (degree 0) is refused. For 2x^2 + 3x + 4 at x = 2 the sum runs 2, 7, 18.
  if (d < 1) return QOR_E_ABORT;
  double s = c[0];
  for (int k = 1; k <= d; ++k) s = s * x + c[k];
  *value = s;
  return 0;
}

void sin_cos(double x, double *s, double *c) {
  *s = std::sin(x);
  *c = std::cos(x);
}

void sinh_cosh(double x, double *s, double *c) {
  const double e = std::exp(x);
  *s = (e - 1.0 / e) / 2;
  *c = (e + 1.0 / e) / 2;
}

double asinh_real(double x) { return std::log(x + std::sqrt(x * x + 1)); }

double acosh_real(double x) {
  // An argument rounded to just below 1 would make the root a NaN; it is taken as 1 instead.
  const double q = x * x - 1;
  return std::log(x + (q <= 0 ? 0.0 : std::sqrt(q)));
}

int complex_sqrt(const double *z, double *out) {
  const double re = z[0], im = z[1];
  const double a = std::fabs(re), b = std::fabs(im);
  if (a < 1e-9 && b < 1e-9) {
    out[0] = out[1] = 0.0;
    return 0;
  }
  double w;
  // Dividing by the larger part keeps r at most 1, so no large square is formed. w becomes
  // sqrt((|z| + |re|) / 2): for 3 + 4i, r = 0.75 and w = 2, and the result is 2 + i.
  if (a >= b) {
    const double r = b / a;
    w = std::sqrt(a) * std::sqrt((1 + std::sqrt(1 + r * r)) / 2);
  } else {
    const double r = a / b;
    w = std::sqrt(b) * std::sqrt((r + std::sqrt(1 + r * r)) / 2);
  }
  if (re > 0) {
    out[0] = w;
    out[1] = im / (2 * w);
  } else {
    // For re <= 0, w is the size of the imaginary part. Giving it the sign of im keeps the real
    // part from going negative: -4 yields 0 + 2i.
    w = std::copysign(w, im);
    out[0] = im / (2 * w);
    out[1] = w;
  }
  return 0;
}

// Closed form. Substituting x = t - b/3 leaves t^3 + p*t + q, solved with hyperbolic functions
// when one root is real and with cosines when three are. Returns 0 with three real roots in r, 1
// with the real root in r[0] and the pair r[1] +- i*r[2], and 2 when the leading coefficient is
// below 1e-9.
int solve_poly_3_analytic(const double *c, double *r) {
  if (std::fabs(c[0]) < 1e-9) return 2;
  const double b = c[1] / c[0], cc = c[2] / c[0], d = c[3] / c[0];
  const double p = cc - b * b / 3;
  const double q = 2 * b * b * b / 27 - b * cc / 3 + d;
  double u, t, v;
  int result;
  if (std::fabs(p) >= 1e-8) {
    // The constant is 1/27, so this is the discriminant q^2/4 + p^3/27 divided by p^3. The
    // negation for p < 0 restores its sign: positive means a single real root.
    double m = q * q / (4 * p * p * p) + 0.037037037037037035;
    if (p < 0) m = -m;
    double B = std::sqrt(std::fabs(p) / 3);
    // B takes the sign of q, which makes C = q / (2 * B^3) non-negative in every branch.
    if (q < 0) B = -B;
    double C = q / (2 * B * B * B);
    double sh, ch;
    if (p > 0) {
      sinh_cosh(asinh_real(C) / 3, &sh, &ch);
      t = B * sh;
      v = B * kSqrt3 * ch;
      u = -2 * t;
      result = 1;
    } else if (m >= 1e-10) {
      // In exact arithmetic C is at least 1 here; rounding can leave it just below, where acosh
      // does not exist.
      if (C < 1) C = 1;
      sinh_cosh(acosh_real(C) / 3, &sh, &ch);
      t = B * ch;
      v = B * kSqrt3 * sh;
      u = -2 * t;
      result = 1;
    } else {
      // Three real roots. For x^3 - 7x + 6, B is about 1.5275 and C about 0.8417, and u, t and v
      // come out as -3, 1 and 2.
      C = std::fmin(1.0, std::fmax(-1.0, C));
      double sn, cs;
      sin_cos(safe_acos(C) / 3, &sn, &cs);
      u = -2 * B * cs;
      t = B * (cs - kSqrt3 * sn);
      v = B * (cs + kSqrt3 * sn);
      result = 0;
    }
  } else if (std::fabs(q) <= 1e-8) {
    // p and q both vanish: a triple root at -b/3 once the shift is undone.
    u = t = v = 0;
    result = 0;
  } else {
    // Without p the equation is t^3 = -q, and 0.866 is half the square root of 3. For q = -8 the
    // real root is 2 and the pair is -1 +- 1.732i.
    u = -std::cbrt(q);
    t = -u / 2;
    v = u * 0.8660254037844386;
    result = 1;
  }
  r[0] = u - b / 3;
  r[1] = t - b / 3;
  // An imaginary part is not moved by the shift, and is returned without its sign; a real root is
  // shifted like the others.
  r[2] = result == 1 ? std::fabs(v) : v - b / 3;
  return result;
}

// Iterative counterpart of solve_poly_3_analytic, with the same status and layout of r. It
// brackets one real root, closes in on it with Newton steps and bisection, then divides it out and
// solves the remaining quadratic.
int solve_poly_3(const double *c, double *r) {
  if (std::fabs(c[0]) < 1e-9) return 2;
  const double b = c[1] / c[0], cc = c[2] / c[0], d = c[3] / c[0];
  const double x0 = -b / 3;
  // (x - x0)^3 has the coefficients -3*x0, 3*x0^2 and -x0^3. The first match holds by the choice
  // of x0, so two comparisons identify a triple root.
  if (std::fabs(cc - 3 * x0 * x0) < 1e-9 && std::fabs(d + x0 * x0 * x0) < 1e-9) {
    r[0] = r[1] = r[2] = x0;
    return 0;
  }
  // A bound on the size of every root, so the range from -R to R holds them all. The minimum of
  // 1e-4 keeps that range from shrinking to a point when all coefficients vanish.
  double R = 2 * std::fmax(std::fabs(b), std::fmax(std::sqrt(std::fabs(cc)), std::cbrt(std::fabs(d))));
  if (R < 1e-4) R = 1e-4;
  double lo = -R, hi = R;
  // Placeholders: rounds 1 and 2 store the real values at both ends before round 3 reads them.
  double flo = -101.01, fhi = -101.01, dlo = -101.01, dhi = -101.01;
  int s_lo = 0, s_hi = 0;
  enum { kRunning, kConverged, kNoBracket, kLimit } outcome = kLimit;
  double x = 0.0;
  for (int k = 1; k <= kCubicIterations; ++k) {
    if (k == 1) {
      x = lo;
    } else if (k == 2) {
      x = hi;
    } else {
      if (k == 3) {
        // Signs with a dead band of about 1e-9 around zero. The product is -1 only when the ends
        // clearly differ in sign, which later rounds need to keep the root enclosed.
        s_lo = flo > 1e-9 ? 1 : (flo >= -1e-9 ? 0 : -1);
        s_hi = fhi >= 1e-9 ? 1 : (fhi > -1e-9 ? 0 : -1);
        if (s_lo * s_hi != -1) {
          outcome = kNoBracket;
          break;
        }
      }
      // Newton's step starts from the end whose own step |f / slope| is shorter, compared by
      // cross-multiplication so that a zero slope is not divided by. When both slopes vanish, the
      // middle is used.
      if (std::fabs(dlo) < 1e-9 && std::fabs(dhi) < 1e-9)
        x = (lo + hi) / 2;
      else if (std::fabs(dlo * fhi) <= std::fabs(dhi * flo))
        x = hi - fhi / dhi;
      else
        x = lo - flo / dlo;
      // A step that leaves the bracket, or is NaN, is replaced by the middle. Rounds 15, 20, 25
      // and so on bisect in any case, so the bracket keeps shrinking where Newton's steps creep.
      if (!(x > lo && x < hi) || (k >= 11 && k % 5 == 0)) x = (lo + hi) / 2;
    }
    const double fx = cubic_value(x, b, cc, d), dx = cubic_slope(x, b, cc);
    double step = 0.0;
    // The trial point replaces the end whose function value has the same sign, so the root stays
    // enclosed. When fx is exactly 0 neither end moves and step stays 0, which counts as converged
    // from round 4 on.
    if (k == 1 || (k > 2 && s_hi * fx < 0)) {
      step = std::fabs(x - lo);
      lo = x;
      flo = fx;
      dlo = dx;
    } else if (k == 2 || s_hi * fx > 0) {
      step = std::fabs(x - hi);
      hi = x;
      fhi = fx;
      dhi = dx;
    }
    if (k >= 4 && step < 1e-20) {
      outcome = kConverged;
      break;
    }
  }
  switch (outcome) {
    case kConverged:
      r[0] = x;
      break;
    case kNoBracket:
      // Equal signs at both ends enclose nothing and are reported. Otherwise one end is itself a
      // root within the dead band and is taken as it stands.
      if (s_lo * s_hi == 1) {
        dbg_err_crash("solve_poly_3", "can not find bounds for root");
        // Deflate by the end nearer to a root rather than by an unset value.
        r[0] = std::fabs(flo) <= std::fabs(fhi) ? lo : hi;
      } else {
        r[0] = s_lo == 0 ? lo : hi;
      }
      break;
    default:
      dbg_err_crash("solve_poly_3", "can not converge to root");
      r[0] = x;  // the last trial point, the best estimate there is
      break;
  }
  // Dividing the cubic by x - r[0] leaves x^2 + e*x + (e*r[0] + cc). For x^3 - 6x^2 + 11x - 6 and
  // the root 3, e = -3 and the remainder is x^2 - 3x + 2, with roots 1 and 2.
  const double e = b + r[0];
  double roots[2] = {0, 0};
  int kind = 0;
  solve_quadratic_tol(1.0, e, e * r[0] + cc, 1e-8, roots, &kind);
  // A double root is read from roots[0] alone and stored twice. With kind 0 the two values are the
  // real and imaginary part, as the return value 1 announces.
  if (kind == 1) {
    r[1] = r[2] = roots[0];
  } else {
    r[1] = roots[0];
    r[2] = roots[1];
  }
  return kind == 0 ? 1 : 0;
}

// Removes the cubic term with x = y - a/4, then builds the roots of y^4 + p*y^2 + q*y + rr from
// the square roots of the roots of a resolvent cubic. Coefficients run from the highest power
// down. Returns the number of real roots stored in r, or -1 when the leading coefficient is below
// 1e-10.
int solve_poly_4_real(const double *c, double *r) {
  if (std::fabs(c[0]) < 1e-10) return -1;
  const double a = c[1] / c[0], b = c[2] / c[0], cc = c[3] / c[0], d = c[4] / c[0];
  const double a2 = a * a;
  const double p = b - 3 * a2 / 8;
  const double q = a2 * a / 8 - a * b / 2 + cc;
  const double rr = b * a2 / 16 - 3 * a2 * a2 / 256 - a * cc / 4 + d;
  const double a4 = a / 4;
  const double resolvent[4] = {1.0, 2 * p, p * p - 4 * rr, -q * q};
  double z[3];
  const int kind = solve_poly_3_analytic(resolvent, z);
  auto root = [](double v) { return v <= 0 ? 0.0 : std::sqrt(v); };
  if (kind == 0) {
    // Three exchanges sort z in ascending order, so z[0] alone tells whether all three have real
    // square roots.
    auto order = [&](int i, int j) {
      if (z[i] > z[j]) std::swap(z[i], z[j]);
    };
    order(0, 1);
    order(1, 2);
    order(0, 1);
    if (z[0] >= -1e-8) {
      double u0 = root(z[0]);
      const double u1 = root(z[1]), u2 = root(z[2]);
      // The product of the three square roots must equal -q, so one of them changes sign when the
      // signs agree. For y^4 - 5y^2 + 4 the resolvent roots are 0, 1 and 9, the square roots 0, 1
      // and 3, and the results 2, -2, -1 and 1.
      if (sign_of(u0 * u1 * u2) == sign_of(q)) u0 = -u0;
      r[0] = (u0 + u1 + u2) / 2 - a4;
      r[1] = (u0 - u1 - u2) / 2 - a4;
      r[2] = (-u0 + u1 - u2) / 2 - a4;
      r[3] = (-u0 - u1 + u2) / 2 - a4;
      return 4;
    }
    if (z[2] >= -1e-8) {
      const double u = root(z[2]);
      if (std::fabs(u) < 1e-9) {
        r[0] = r[1] = -a4;
        return 2;
      }
      // u splits the quartic into two real quadratics with these discriminants. For x^4 + 1, z is
      // -2, 0, 2 and both discriminants are -2, so no root is stored.
      const double D1 = 2 * q / u - 2 * p - u * u, D2 = -2 * q / u - 2 * p - u * u;
      // A pair is real only when its discriminant is (within rounding) not
      // negative; taking the vertex of a negative one would report roots of
      // a quartic that has none (x^4 + 1).
      int n = 0;
      if (D1 >= -1e-9) {
        const double s = root(D1);
        r[n++] = -u / 2 - s / 2 - a4;
        r[n++] = -u / 2 + s / 2 - a4;
      }
      if (D2 >= -1e-9) {
        const double s = root(D2);
        r[n++] = u / 2 - s / 2 - a4;
        r[n++] = u / 2 + s / 2 - a4;
      }
      return n;
    }
    return 0;
  }
  if (kind != 1) {
    dbg_err_crash("solve_poly_4_real", "resolvent is not a cubic");
    return 0;
  }
  // One real resolvent root and a complex pair give two real roots. The square roots of the pair
  // are w and its conjugate, whose sum is 2 * w[0] and whose product is |w|^2; the sign rule is
  // the same as for three real ones.
  double u0 = root(z[0]);
  double w[2];
  const double zc[2] = {z[1], z[2]};
  complex_sqrt(zc, w);
  if (sign_of((w[0] * w[0] + w[1] * w[1]) * u0) == sign_of(q)) u0 = -u0;
  r[0] = (2 * w[0] + u0) / 2 - a4;
  r[1] = (u0 - 2 * w[0]) / 2 - a4;
  return 2;
}

// Tries degree 4, then 3, then at most 2. Returns the number of real roots at the front of r, or
// -1 when every x is a solution. With one real root of a cubic, r[1] and r[2] hold the complex
// pair and must not be read as roots.
int solve_poly_upto_4(double *c, double *r) {
  r[0] = r[1] = r[2] = r[3] = 0.0;
  const int n = solve_poly_4_real(c, r);
  if (n >= 0) return n;
  // Drops the vanishing leading coefficient so that the cubic starts at c[0]. This changes the
  // caller's array.
  for (int i = 0; i < 4; ++i) c[i] = c[i + 1];
  c[4] = 0.0;
  switch (solve_poly_3_analytic(c, r)) {
    case 1:
      return 1;
    case 0:
      return 3;
    default:
      break;
  }
  // The cubic's leading coefficient c[0] is negligible as well, so the quadratic begins at c[1].
  int kind = 0;
  solve_quadratic_tol(c[1], c[2], c[3], 1e-9, r, &kind);
  switch (kind) {
    case 1:
    case 3:
      return 1;
    case 2:
      return 2;
    case 5:
      return -1;
    default:
      return 0;
  }
}

void poly_eval_complex(double x, double y, int n, const double *work, double *u, double *v,
                       double *ux, double *uy) {
  double pr = 1.0, pi = 0.0;  // (x + iy)^(k-1)
  double vr = work[n], vi = 0.0, dr = 0.0, di = 0.0;
  for (int k = 1; k <= n; ++k) {
    const double a = work[n - k];
    // The derivative term k * a * z^(k-1) has to be added before pr and pi advance to z^k, which
    // the value needs.
    dr += k * a * pr;
    di += k * a * pi;
    const double nr = pr * x - pi * y, ni = pr * y + pi * x;
    pr = nr;
    pi = ni;
    vr += a * pr;
    vi += a * pi;
  }
  *u = vr;
  *v = vi;
  *ux = dr;
  *uy = -di;
}

namespace {

// Newton's method in the complex plane on the polynomial of degree n with
// descending coefficients w. 1 converged, 0 zero derivative, -1 ran out.
int complex_newton(int n, const double *w, double tol, double *x, double *y) {
  for (int it = 0; it < kNewtonIterations; ++it) {
    double u, v, ux, uy;
    poly_eval_complex(*x, *y, n, w, &u, &v, &ux, &uy);
    // P' = ux - i uy; dz = P / P'.
    const double den = ux * ux + uy * uy;
    // Only an exact zero stops the iteration here, since the step could not be formed.
    if (den == 0.0) return 0;
    const double dx = (u * ux - v * uy) / den, dy = (u * uy + v * ux) / den;
    *x -= dx;
    *y -= dy;
    if (std::fabs(dx) + std::fabs(dy) < tol) return 1;
  }
  return -1;
}

}  // namespace

// Finds the roots of a real polynomial, given from the lowest power up, one at a time or as
// conjugate pairs, dividing each out of work. Returns 0, or 1 for a degree below 1, 2 for one
// above kMaxDegree, 3 when no start converges and 4 for a zero leading coefficient. After a 3,
// roots found earlier are already in re and im.
int poly_root_cmplx_tol(const double *c, double *work, int d, double *re, double *im,
                        double tol) {
  // The degree is checked first so that c[d] is read only within the supported range.
  if (d >= 1 && d <= kMaxDegree && c[d] == 0.0) return 4;
  if (d < 1) return 1;
  if (d > kMaxDegree) return 2;
  double full[kMaxDegree + 1];
  // Both copies run from the highest power down. work needs d + 1 elements and is used up by the
  // divisions, while full keeps the original for polishing.
  for (int k = 0; k <= d; ++k) work[k] = full[k] = c[d - k];
  int n = d;
  int found = 0;
  while (n > 0) {
    double x = 0.0, y = 0.0;
    // A zero constant term means that 0 is a root, which is divided out without any iteration.
    if (work[n] != 0.0) {
      // The start lies off the real axis on purpose: with real coefficients, Newton's method
      // started on the axis stays there and cannot reach a complex root.
      double x0 = 0.00500101, y0 = 0.01000101;
      bool converged = false;
      for (int s = 0; s < kStarts && !converged; ++s) {
        if (s > 0) {
          // Each new start swaps the parts and scales them by -10, so it lies ten times further
          // out in another direction. The second is (-0.1000101, -0.0500101).
          const double nx = -10 * y0, ny = -10 * x0;
          x0 = nx;
          y0 = ny;
        }
        x = x0;
        y = y0;
        if (complex_newton(n, work, tol, &x, &y) != 1) continue;
        converged = true;
        // Polish on the undeflated polynomial; a zero derivative there keeps
        // the unpolished point.
        double px = x, py = y;
        if (complex_newton(d, full, tol, &px, &py) != 0) {
          x = px;
          y = py;
        }
      }
      if (!converged) return 3;
    }
    // An imaginary part above 1e-4 of the real part counts as genuine and brings its conjugate
    // along; a smaller one is dropped as rounding.
    if (n >= 2 && std::fabs(y) > 1e-4 * std::fabs(x)) {
      const double alpha = 2 * x, sigma = x * x + y * y;
      // Divides by z^2 - alpha*z + sigma, which keeps the coefficients real. For z^3 - 3z^2 + 7z -
      // 5 and the root 1 + 2i, alpha is 2 and sigma 5, and work becomes 1, -1, the factor z - 1.
      work[1] += alpha * work[0];
      for (int k = 2; k <= n - 2; ++k) work[k] += alpha * work[k - 1] - sigma * work[k - 2];
      re[found] = x;
      im[found++] = y;
      re[found] = x;
      im[found++] = -y;
      n -= 2;
    } else {
      // Synthetic division by z - x; each coefficient needs the already updated one before it, so
      // the order must stay ascending.
      for (int k = 1; k <= n - 1; ++k) work[k] += x * work[k - 1];
      re[found] = x;
      im[found++] = 0.0;
      n -= 1;
    }
  }
  return 0;
}

int poly_root_cmplx(const double *c, double *work, int d, double *re, double *im) {
  return poly_root_cmplx_tol(c, work, d, re, im, 1e-5);
}

// Real roots of a quartic given from the lowest power up. In comparison mode the caller still
// receives the Newton roots in the order found, and the closed form serves only for the report.
int slove_n_test_poly_4_real(const double *c, double tol, double *roots) {
  const int code = dbg_code_get();
  const int calls = ++g_selftest_calls;
  const bool self_test = code == kCodeAnalytic || code == kCodeCompare;
  if (self_test && calls == g_selftest_stop_count.load()) out_printf("Stop-count encountered\n");
  int n = 0;
  double newton[4] = {0, 0, 0, 0};
  if (code != kCodeAnalytic) {
    double work[5], re[4], im[4];
    if (poly_root_cmplx(c, work, 4, re, im) != 0) {
      dbg_err_warn("slove_n_test_poly_4_real", "poly_root_cmplx failed.");
    } else {
      for (int k = 0; k < 4; ++k)
        if (std::fabs(im[k]) < tol) newton[n++] = re[k];
    }
    for (int k = 0; k < n; ++k) roots[k] = newton[k];
  }
  if (!self_test) return n;

  // solve_poly_4_real and poly_eval expect the highest power first, the reverse of c.
  const double desc[5] = {c[4], c[3], c[2], c[1], c[0]};
  double analytic[4] = {0, 0, 0, 0};
  const int a = solve_poly_4_real(desc, code == kCodeAnalytic ? roots : analytic);
  // Results such as -1 for a vanishing leading coefficient count as no roots.
  const int na = (a == 4 || a == 2) ? a : 0;
  if (code == kCodeAnalytic) return na;

  // The two methods find the roots in different orders, so both lists are sorted before they are
  // compared by position.
  sort_pair_array(na, analytic);
  sort_pair_array(n, newton);
  bool differ = na != n;
  for (int k = 0; k < std::min(na, n); ++k)
    if (std::fabs(analytic[k] - newton[k]) > 1e-9) differ = true;
  if (differ) {
    dbg_err_warn("slove_n_test_poly_4_real", na != n ? "different number of roots" : "different roots");
    out_printf("...................ANAL.................NEWTON\n");
    for (int k = 0; k < std::max(na, n); ++k) {
      out_printf("root # %d : ", k);
      if (k < na)
        out_printf("%16.9g", analytic[k]);
      else
        out_printf("................");
      out_printf("   ");
      if (k < n)
        out_printf("%16.9g", newton[k]);
      else
        out_printf("................");
      out_printf("\n");
    }
  } else {
    for (int k = 0; k < n; ++k) {
      double ra = 0, rn = 0;
      poly_eval(4, desc, analytic[k], &ra);
      poly_eval(4, desc, newton[k], &rn);
      ra = std::fabs(ra);
      rn = std::fabs(rn);
      out_printf("For root %d %s root is more accurate: anal resid - %16.9g, newt resid %16.9g\n", k,
                 rn <= ra ? "newt" : "anal", ra, rn);
    }
  }
  return n;
}

// Gives the n coefficients of p(x + s), lowest power first, by expanding each (x + s)^k. For x^2
// and s = 3, the input 0, 0, 1 becomes 9, 6, 1.
void poly_shift(const double *src, int n, double s, double *dst) {
  if (n <= 0) return;
  if (std::fabs(s) < 1e-9) {
    if (dst != src) std::memmove(dst, src, sizeof(double) * static_cast<size_t>(n));
    return;
  }
  // The sums go to a separate buffer, because dst may be src and later sums still read the upper
  // coefficients.
  WorkBuf<double, 16> out(n), power(n);
  power[0] = 1.0;
  for (int k = 1; k < n; ++k) power[k] = power[k - 1] * s;
  for (int j = 0; j < n; ++j) {
    double sum = 0.0;
    for (int k = j; k < n; ++k) sum += src[k] * binomial_coefficient(k, j) * power[k - j];
    out[j] = sum;
  }
  std::memcpy(dst, out.get(), sizeof(double) * static_cast<size_t>(n));
}

void poly_shift_2d(const double *src, int a, int b, double s, double t, double *dst) {
  if (a <= 0 || b <= 0) return;
  const long count = static_cast<long>(a) * b;
  if (std::fabs(s) < 1e-9 && std::fabs(t) < 1e-9) {
    if (dst != src) std::memmove(dst, src, sizeof(double) * static_cast<size_t>(count));
    return;
  }
  // Rows (powers of x) by s, then columns (powers of y) by t.
  WorkBuf<double, 64> out(count);
  WorkBuf<double, 16> column(a), shifted(a);
  for (int j = 0; j < b; ++j) {
    // Element i * b + j belongs to x^i * y^j, so the powers of x for one j lie b apart and are
    // gathered before poly_shift can take them.
    for (int i = 0; i < a; ++i) column[i] = src[static_cast<long>(i) * b + j];
    poly_shift(column, a, s, shifted);
    for (int i = 0; i < a; ++i) out[static_cast<long>(i) * b + j] = shifted[i];
  }
  // Source and destination are the same row, which works because poly_shift finishes its sums
  // before it writes.
  for (int i = 0; i < a; ++i) poly_shift(out + static_cast<long>(i) * b, b, t, out + static_cast<long>(i) * b);
  std::memcpy(dst, out.get(), sizeof(double) * static_cast<size_t>(count));
}

namespace {

// One round of a console loop: 1 when the user asked for another round and
// the coefficients were read, 0 when the loop ends.
int console_read(const char *prompt, int count, double *c) {
  out_printf("Continue? : ");
  int go_on = 0;
  // A zero, unreadable input or the end of input all end the loop.
  if (std::scanf("%d", &go_on) != 1 || go_on == 0) return 0;
  out_printf("%s", prompt);
  float f[5] = {0, 0, 0, 0, 0};
  const int got = count == 4 ? std::scanf("%f%f%f%f", &f[0], &f[1], &f[2], &f[3])
                             : std::scanf("%f%f%f%f%f", &f[0], &f[1], &f[2], &f[3], &f[4]);
  if (got != count) return 0;
  for (int k = 0; k < count; ++k) c[k] = f[k];
  return 1;
}

}  // namespace

int cubic_console_test() {
  double c[4], r[3];
  while (console_read("Input coefficients (4 numbers) : ", 4, c)) {
    switch (solve_poly_3_analytic(c, r)) {
      case 2:
        out_printf("This is not a qubic euation\n\n");
        break;
      case 1:
        // r[2] is the non-negative imaginary part, printed once with each sign for the two
        // conjugate roots.
        out_printf("x1 = %16.9g\nx2 = %16.9g + i * %16.9g\nx3 = %16.9g + i * %16.9g\n\n", r[0],
                   r[1], r[2], r[1], -r[2]);
        break;
      default:
        out_printf("x1 = %16.9g\nx2 = %16.9g\nx3 = %16.9g\n\n", r[0], r[1], r[2]);
        break;
    }
  }
  return 0;
}

int quartic_console_test() {
  double c[5], r[4];
  while (console_read("Input coefficients (5 numbers) : ", 5, c)) {
    const int n = solve_poly_4_real(c, r);
    switch (n) {
      case -1:
        out_printf("This is not a 4th-order euation\n\n");
        break;
      case 4:
        out_printf("x1 = %16.9g\nx2 = %16.9g\nx3 = %16.9g\nx4 = %16.9g\n\n", r[0], r[1], r[2], r[3]);
        break;
      case 2:
        out_printf("x1 = %16.9g\nx2 = %16.9g\n\n", r[0], r[1]);
        break;
      default:
        out_printf("No real roots\n\n");
        break;
    }
    if (n == 4 || n == 2) {
      for (int i = 0; i < n; ++i) {
        double value = 0;
        // solve_poly_4_real leaves c unchanged, so the residual is taken on the coefficients as
        // entered.
        poly_eval(4, c, r[i], &value);
        out_printf("Residual for root %d is: %16.9g\n\n", i, value);
      }
    }
  }
  return 0;
}
