// Data-pointer views of expandable arrays for the array helpers of this
// folder (xar.h works on holders).
#pragma once

#include "basictk/ctmemmgr/xar.h"

// Count of the array whose data pointer is given; 0 for null.
inline int xar_count_of(const void* array) { return array ? XAR_COUNT(&array) : 0; }

inline int xar_elem_size(const void* array) {
  int elsize = 0;
  if (array) XAR_PARAMS(&array, &elsize, nullptr, nullptr, nullptr);
  return elsize;
}
