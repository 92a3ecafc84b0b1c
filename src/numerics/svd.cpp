// Singular value decomposition.
#include "numerics/svd.h"

#include <atomic>
#include <cmath>

#include "coretools/ct_status.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "numerics/numhelp.h"
#include "numerics/svd_int.h"
#include "basictk/report/dbg_err.h"
#include "basictk/bind/vyk_bind.h"

namespace {

using SignHook = int (*)();

// Fetched once; null until then. The registry's "not bound" stand-in answers
// 0, so it is kept like any bound function.
std::atomic<SignHook> g_sign_hook{nullptr};

constexpr int kMaxIterations = 30;
constexpr double kCleanRatio = 1e-12;
// Starting value of big, so an all-zero matrix never divides by zero. A matrix whose largest entry
// is below 1e-13 is measured against 1e-13 instead, so only entries under 1e-25 are cleared.
constexpr double kCleanFloor = 1e-13;
constexpr double kSignTolerance = 1e-12;

// Work array tied to the scope, so the error returns in the middle of the iteration release it
// too. Copying is deleted because two owners would release the same block twice.
struct Scratch {
  double *p;
  explicit Scratch(int n) : p(static_cast<double *>(getmem(static_cast<int>(sizeof(double)) * n))) {}
  ~Scratch() { rlsmem(p); }
  Scratch(const Scratch &) = delete;
  Scratch &operator=(const Scratch &) = delete;
};

}  // namespace

void svd_forget_sign_hook() { g_sign_hook.store(nullptr); }

// Threads that meet on the first call may each do the lookup; the last store is kept. A null
// lookup result is not remembered as an answer, so the next call looks it up again.
int svd_should_stabilize_sign() {
  SignHook hook = g_sign_hook.load();
  if (hook == nullptr) {
    hook = vyk_call_as<SignHook>("should_stabilize_sign");
    g_sign_hook.store(hook);
  }
  if (hook == nullptr) return 1;
  return hook() != 0 ? 1 : 0;
}

int singular_value_decomposition(double *a, int m, int n, double *w, double *v) {
  // This test comes before the one on n, so m = 2, n = 3 is refused, while m = n = 0 succeeds with
  // nothing written.
  if (m < n) return E_DATA_INSUFFIC;
  if (n <= 0) return E_NO_ERROR;
  const double t = svd_should_stabilize_sign() ? kSignTolerance : 0.0;
  Scratch scratch(n);
  double *e = scratch.p;
#define A(i, j) a[(i) * n + (j)]
#define V(i, j) v[(i) * n + (j)]

  // Entries negligible against the largest one become exact zeros.
  double big = kCleanFloor;
  for (int k = 0; k < m * n; ++k) big = std::fmax(big, std::fabs(a[k]));
  for (int k = 0; k < m * n; ++k)
    if (std::fabs(a[k]) / big < kCleanRatio) a[k] = 0.0;

  // Householder reduction to upper bidiagonal form.
  double g = 0.0, scale = 0.0, anorm = 0.0;
  // Pass i reflects column i to clear it below the diagonal, then row i to clear it right of the
  // superdiagonal. The superdiagonal value found by the row step is stored only at the start of
  // the next pass, so e[0] is 0.
  for (int i = 0; i < n; ++i) {
    const int l = i + 1;
    e[i] = scale * g;
    g = 0.0;
    double s = 0.0;
    scale = 0.0;
    if (i < m) {
      for (int k = i; k < m; ++k) scale += std::fabs(A(k, i));
      if (scale > 0.0) {
        for (int k = i; k < m; ++k) {
          A(k, i) /= scale;
          s += A(k, i) * A(k, i);
        }
        const double f = A(i, i);
        // g gets the sign opposite to f, so f - g adds sizes instead of cancelling: f = 3, s = 25
        // gives g = -5, h = -40 and a new pivot of 8. With t at 1e-12, a pivot of -1e-13 is
        // handled like a positive one, so rounding noise cannot flip the sign.
        g = f < -t ? std::sqrt(s) : -std::sqrt(s);
        const double h = f * g - s;
        A(i, i) = f - g;
        for (int j = l; j < n; ++j) {
          double sigma = 0.0;
          for (int k = i; k < m; ++k) sigma += A(k, i) * A(k, j);
          const double fr = sigma / h;
          for (int k = i; k < m; ++k) A(k, j) += fr * A(k, i);
        }
        for (int k = i; k < m; ++k) A(k, i) *= scale;
      }
    }
    w[i] = scale * g;
    g = 0.0;
    s = 0.0;
    scale = 0.0;
    if (i < m && i != n - 1) {
      for (int k = l; k < n; ++k) scale += std::fabs(A(i, k));
      if (scale != 0.0) {
        for (int k = l; k < n; ++k) {
          A(i, k) /= scale;
          s += A(i, k) * A(i, k);
        }
        const double f = A(i, l);
        g = f < -t ? std::sqrt(s) : -std::sqrt(s);
        const double h = f * g - s;
        A(i, l) = f - g;
        // The tail of e is free at this point: the loop start sets each e[i] for good only when
        // its pass begins. It serves here as the row reflector divided by h.
        for (int k = l; k < n; ++k) e[k] = A(i, k) / h;
        for (int j = l; j < m; ++j) {
          double sigma = 0.0;
          for (int k = l; k < n; ++k) sigma += A(j, k) * A(i, k);
          for (int k = l; k < n; ++k) A(j, k) += sigma * e[k];
        }
        for (int k = l; k < n; ++k) A(i, k) *= scale;
      }
    }
    // The largest |w| + |e| is the yardstick for every negligibility test in the iteration below.
    anorm = std::fmax(anorm, std::fabs(w[i]) + std::fabs(e[i]));
  }

  // Right-hand transformations into v.
  {
    int l = n;
    for (int i = n - 1; i >= 0; --i) {
      if (i < n - 1) {
        // g still holds e[i + 1] from the previous turn of this backward loop. Zero means row i
        // had no reflection, so only the identity row and column are written.
        if (g != 0.0) {
          for (int j = l; j < n; ++j) V(j, i) = (A(i, j) / A(i, l)) / g;
          for (int j = l; j < n; ++j) {
            double sigma = 0.0;
            for (int k = l; k < n; ++k) sigma += A(i, k) * V(k, j);
            for (int k = l; k < n; ++k) V(k, j) += sigma * V(k, i);
          }
        }
        for (int j = l; j < n; ++j) V(i, j) = V(j, i) = 0.0;
      }
      V(i, i) = 1.0;
      g = e[i];
      l = i;
    }
  }

  // Left-hand transformations into a.
  for (int i = n - 1; i >= 0; --i) {
    const int l = i + 1;
    g = w[i];
    for (int j = l; j < n; ++j) A(i, j) = 0.0;
    if (g != 0.0) {
      g = 1.0 / g;
      for (int j = l; j < n; ++j) {
        double sigma = 0.0;
        // The sum may start at l because row i right of the diagonal has just been zeroed, while
        // the update below must start at i to fill that row.
        for (int k = l; k < m; ++k) sigma += A(k, i) * A(k, j);
        const double f = (sigma / A(i, i)) * g;
        for (int k = i; k < m; ++k) A(k, j) += f * A(k, i);
      }
      for (int j = i; j < m; ++j) A(j, i) *= g;
    } else {
      for (int j = i; j < m; ++j) A(j, i) = 0.0;
    }
    A(i, i) += 1.0;
  }

  // Diagonalisation of the bidiagonal form.
  for (int k = n - 1; k >= 0; --k) {
    for (int its = 1; its <= kMaxIterations; ++its) {
      int l = k;
      bool cancel = true;
      bool found = false;
      // Looks upwards from k for the start of the block that still needs work. A value is
      // negligible when adding it to anorm changes nothing: with anorm = 1, 1e-17 is and 1e-15 is
      // not. For finite data e[0] = 0 ends the search at l = 0 at the latest, so l - 1 is a valid
      // index whenever cancel stays true.
      for (; l >= 0; --l) {
        if (std::fabs(e[l]) + anorm == anorm) {
          cancel = false;
          found = true;
          break;
        }
        if (l >= 1 && std::fabs(w[l - 1]) + anorm == anorm) {
          found = true;
          break;
        }
      }
      if (!found) return QOR_E_ABORT;
      if (cancel) {
        const int nm = l - 1;
        // With c = 0 and s = 1 the first turn moves all of e[l] into f and leaves e[l] at 0; the
        // rotations then push f down the block, mixing column nm of U with column i.
        double c = 0.0, s = 1.0;
        for (int i = l; i <= k; ++i) {
          const double f = s * e[i];
          e[i] = c * e[i];
          if (std::fabs(f) + anorm == anorm) continue;
          const double gi = w[i];
          const double h = hypot_safe(f, gi);
          w[i] = h;
          c = gi * (1.0 / h);
          s = -f * (1.0 / h);
          for (int j = 0; j < m; ++j) {
            const double y = A(j, nm), z = A(j, i);
            A(j, nm) = y * c + z * s;
            A(j, i) = z * c - y * s;
          }
        }
      }
      double z = w[k];
      if (l == k) {
        // A converged value is made non-negative by negating its column of V, which leaves the
        // product U diag(w) V^T unchanged.
        if (z < 0.0) {
          w[k] = -z;
          for (int j = 0; j < n; ++j) V(j, k) = -V(j, k);
        }
        break;
      }
      // Tested after the convergence check, so a value may still be accepted on pass 30, but at
      // most 29 sweeps are run for it.
      if (its == kMaxIterations) return E_CONVERGENCE;
      double x = w[l];
      double y = w[k - 1];
      g = e[k - 1];
      double h = e[k];
      if (h * y == 0.0) return QOR_E_ABORT;
      double f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * (h * y));
      g = hypot_safe(f, 1.0);
      // G takes the sign of f and is at least 1 in size, so f + G below cannot cancel to zero.
      const double G = f >= 0.0 ? std::fabs(g) : -std::fabs(g);
      f = ((x - z) * (x + z) + h * (y / (f + G) - h)) / x;
      double c = 1.0, s = 1.0;
      // One implicit-shift sweep: each turn rotates columns j and j + 1 of V, then the same
      // columns of U, pushing the unwanted element one place further down until it leaves the
      // block at k.
      for (int j = l; j < k; ++j) {
        const int i = j + 1;
        g = e[i];
        y = w[i];
        h = s * g;
        g = c * g;
        z = hypot_safe(f, h);
        e[j] = z;
        if (z != 0.0) {
          c = f / z;
          s = h / z;
        } else {
          c = 1.0;
          s = 0.0;
          if (dbg_code_get() != 0) out_printf("singular_value_decomposition: z is 0.\n");
        }
        f = x * c + g * s;
        g = g * c - x * s;
        h = y * s;
        y = y * c;
        for (int r = 0; r < n; ++r) {
          const double p = V(r, j), q = V(r, i);
          V(r, j) = p * c + q * s;
          V(r, i) = q * c - p * s;
        }
        z = hypot_safe(f, h);
        w[j] = z;
        // With z = 0 both f and h are 0 and any rotation will do, so c and s keep their values
        // from the V rotation.
        if (z != 0.0) {
          c = f / z;
          s = h / z;
        }
        f = c * g + s * y;
        x = c * y - s * g;
        for (int r = 0; r < m; ++r) {
          const double p = A(r, j), q = A(r, i);
          A(r, j) = p * c + q * s;
          A(r, i) = q * c - p * s;
        }
      }
      // The first turn wrote z into e[l], which lies outside the block. Clearing it also keeps
      // e[0] at 0, which the split search relies on.
      e[l] = 0.0;
      e[k] = f;
      w[k] = x;
    }
  }
#undef A
#undef V
  return E_NO_ERROR;
}
