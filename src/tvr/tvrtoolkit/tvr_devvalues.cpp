/*
 * Forwards the release of an attribute array, and reduces a vector in place to its dominant axis
 * in one pass.
 */
#include "tvr/tvrtoolkit/tvr_devvalues.h"

#include <cmath>

TvrStatus TvrPrimAttrArrayFree(TvrPrimAttrArray* array, int32_t items) {
  itvrPrimAttrArrayFree(array, items);
  return TVR_OK;
}

void tvri_keep_dominant_axis(float* a, int32_t n) {
  if (!a || n <= 0) return;
  float m = std::fabs(a[0]);
  int32_t k = 0;
  for (int32_t i = 1; i < n; ++i) {
    if (std::fabs(a[i]) > m) {
      // The old leader is zeroed only when beaten.
      a[k] = 0.0f;
      k = i;
      m = std::fabs(a[i]);
    } else {
      a[i] = 0.0f;
    }
  }
}
