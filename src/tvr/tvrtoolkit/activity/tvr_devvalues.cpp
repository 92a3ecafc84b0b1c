#include "tvr/tvrtoolkit/activity/tvr_devvalues.h"

#include <cmath>
#include <cstring>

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
      a[k] = 0.0f;
      k = i;
      m = std::fabs(a[i]);
    } else {
      a[i] = 0.0f;
    }
  }
}

TvrStatus tvri_fill_valuator_event(int32_t index, float value, TvrEventRecord* event) {
  if (!event) return 1;
  event->kind = 2;  // a kind the window's dispatch does not route
  // The index word sits where a pointer event has x, the value where it has y.
  const int32_t word = index + 1;
  std::memcpy(&event->pointer.x, &word, sizeof word);
  event->pointer.y = static_cast<double>(value) * 0.008;
  return 1;
}
