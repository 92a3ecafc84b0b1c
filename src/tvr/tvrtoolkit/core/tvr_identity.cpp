/*
 * Tests 4x4 matrices against the identity by exact comparison, without tolerance, through one
 * template behind both the double and float entry points; the first element that differs ends the
 * scan.
 */
#include "tvr/tvrtoolkit/core/tvr_identity.h"

namespace {

template <class T>
int is_identity(const T* m) {
  if (!m) return 1;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      T v = m[r * 4 + c];
      if (r != c) {
        if (v != T(0)) return 0;
      } else if (r < 3) {
        if (v != T(1)) return 0;
      } else if (v != T(1) && v != T(0)) {
        return 0;
      }
    }
  }
  return 1;
}

}  // namespace

int itvrTransformIsIdentity(const double* m) { return is_identity(m); }
int itvrTransformIsIdentityF(const float* m) { return is_identity(m); }
