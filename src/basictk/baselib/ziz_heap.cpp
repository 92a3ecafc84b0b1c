#include "basictk/baselib/ziz_heap.h"

#include <malloc.h>

void zizKeepFreedHeap() {
  static const bool kept = [] {
    mallopt(M_MMAP_THRESHOLD, 8 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
    return true;
  }();
  (void)kept;
}
