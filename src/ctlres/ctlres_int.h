// The bitmap table that tools/ctlbitmaps writes (ctl_bitmaps.cpp in the
// build tree). The tables are constant data owned by the library.
#pragma once

#include <cstddef>
#include <cstdint>

// One picture: runs of equal pixels, (count, 0x00RRGGBB) pairs, row after
// row from the top; a run never crosses a row end.
struct CtlBitmapRes {
  const char* name;  // upper case
  int width;
  int height;
  const uint32_t* runs;
  size_t run_count;
};

extern const CtlBitmapRes kCtlBitmaps[];
extern const int kCtlBitmapCount;
