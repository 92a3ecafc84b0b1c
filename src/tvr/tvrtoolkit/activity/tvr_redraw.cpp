/*
 * Keeps a window's redraw region, clears the window, and turns page rectangles and bitmap
 * placements into clipped pixel ranges. The region lives in the window's redraw_set and
 * redraw_rect; the setters write it and itvrActivityRectToPixels intersects it with what is asked
 * for. Two orders of coordinates meet here: redraw_rect and the callers' region rectangles are x,
 * y, x, y, while the clear operation and the intersections use x, x, y, y. Code passing from one
 * to the other must swap the middle two values.
 */
#include "tvr/tvrtoolkit/activity/tvr_redraw.h"

#include <algorithm>
#include <cmath>

#include "basictk/report/dbg_err.h"
#include "tvr/tvrtoolkit/appearance/tvr_appearance.h"
#include "tvr/tvrtoolkit/appearance/tvr_image.h"
#include "tvr/tvrtoolkit/activity/tvr_space.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"

namespace {

constexpr double kCover = 99999.99999999999;  // the largest double below 100000

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3. The cast alone would truncate.
int32_t round_away(double v) { return static_cast<int32_t>(v >= 0.0 ? v + 0.5 : v - 0.5); }

}  // namespace

// Setting needs both the flag and a rectangle; otherwise the region is dropped and the rectangle
// opened to cover everything. Mode 1 stores the corners as given, other modes snap them to whole
// pixels first.
void itvrWindowSetRedrawRegion(TvrWindow* w, int16_t mode, int16_t set, const double* rect) {
  if (rect && set) {
    w->redraw_set = 1;
    double c[4] = {rect[0], rect[1], rect[2], rect[3]};
    if (mode != 1) {
      itvrWindowSnapPoint(w, &c[0], &c[1]);
      itvrWindowSnapPoint(w, &c[2], &c[3]);
    }
    std::copy(c, c + 4, w->redraw_rect);
    return;
  }
  w->redraw_set = 0;
  const double cleared[4] = {-kCover, -kCover, kCover, kCover};
  std::copy(cleared, cleared + 4, w->redraw_rect);
}

TvrStatus itvrWindowSnapPoint(const TvrWindow* w, double* x, double* y) {
  const double p[3] = {*x, *y, 0.0};
  double d[4];
  // Rounds in device space and maps back. At 10 pixels per unit, 1.23 becomes 12.3, then 12, then
  // 1.2.
  tvrV1x3MultM4x4ToV1x4(p, &w->matrices.to_device, d);
  const double snapped[3] = {static_cast<double>(round_away(d[0])),
                             static_cast<double>(round_away(d[1])), 0.0};
  double back[4];
  tvrV1x3MultM4x4ToV1x4(snapped, &w->matrices.from_device, back);
  *x = back[0];
  *y = back[1];
  return TVR_OK;
}

TvrStatus TvrWindowSetRedrawRegion(TvrWindow* w, int16_t set, const double* rect) {
  TvrStatus rc = itvrObjectBeginChange(w, TVR_T_WINDOW);
  if (rc != TVR_OK) return rc;
  TvrPad* pad = w->current;
  if (!pad || !pad->caps.foreground) return TVR_NOT_SUPPORTED;
  TvrStatus r = pad->ops.make_current ? pad->ops.make_current(pad) : TVR_OK;
  itvrWindowSetRedrawRegion(w, 0, set, rect);
  // Limits and buffers are set up again after the region is stored, and the render context is
  // reset last. The returned status is that of make_current.
  if (pad->ops.init_limits) pad->ops.init_limits(pad);
  if (pad->ops.init_buffers) pad->ops.init_buffers(pad);
  itvrRenderContextReset(pad);
  return r;
}

TvrStatus TvrWindowGetRedrawRegion(TvrWindow* w, int16_t* set, double* rect) {
  TvrStatus rc = itvrObjectBeginChange(w, TVR_T_WINDOW);
  if (rc != TVR_OK) return rc;
  if (set) *set = w->redraw_set;
  // Without a region the caller's rectangle is left untouched, so the set flag has to be looked at
  // first.
  if (rect && w->redraw_set) std::copy(w->redraw_rect, w->redraw_rect + 4, rect);
  return TVR_OK;
}

TvrStatus itvrWindowClear(TvrWindow* w, int16_t use_rect, const double* rect) {
  TvrStatus rc = itvrObjectBeginChange(w, TVR_T_WINDOW);
  if (rc != TVR_OK) return rc;
  if (use_rect && !rect) return TVR_FAILED;
  TvrPad* pad = w->current;
  if (!pad) return TVR_FAILED;
  itvrWindowBeginDrawState(w);
  TvrStatus status = TVR_OK;
  if (pad->ops.clear) {
    if (use_rect) {
      // Reorders corners into ranges: 1, 2, 5, 6 becomes 1, 5, 2, 6.
      const double range[4] = {rect[0], rect[2], rect[1], rect[3]};
      status = pad->ops.clear(pad, range, 1, 0.0);
    } else {
      status = pad->ops.clear(pad, nullptr, 1, 0.0);
    }
  }
  pad->current_block = nullptr;  // ends without a flush
  return status;
}

TvrStatus itvrActivityRectToPixels(TvrPad* pad, const double* rect, int32_t* out,
                                   double* rect_out) {
  TvrWindow* w = pad ? pad->window : nullptr;
  if (!w || !out) return TVR_FAILED;
  double ex = w->matrices.extent[0], ey = w->matrices.extent[1];
  // Starts from the whole page centred on the origin: extents of 34 by 22 give -17 to 17 and -11
  // to 11. An empty intersection below ends with TVR_PAGE_RANGE and leaves out unwritten.
  double r[4] = {-ex / 2, ex / 2, -ey / 2, ey / 2};
  bool whole = true;
  if (rect) {
    if (!tvri_rect_intersect2(rect, r, r)) return TVR_PAGE_RANGE;
    whole = false;
  }
  if (w->redraw_set) {
    const double region[4] = {w->redraw_rect[0], w->redraw_rect[2], w->redraw_rect[1],
                              w->redraw_rect[3]};
    if (!tvri_rect_intersect2(region, r, r)) return TVR_PAGE_RANGE;
    whole = false;
  }
  int32_t b[4] = {0, 0, 0, 0};
  if (whole) {
    // With nothing to intersect, the stored pixel bounds are used directly, without a transform.
    std::copy(w->matrices.bounds, w->matrices.bounds + 4, b);
  } else {
    double d[4];
    tvrRectangleMultM4x4(r, &pad->matrices.to_device, d);
    b[0] = round_away(d[0]);
    // Upper edges become the last pixel inside, as the sizes below add 1: device 10 to 20 gives
    // pixels 10 to 19, width 10.
    b[1] = round_away(d[1] - 1.0);
    b[2] = round_away(d[2]);
    b[3] = round_away(d[3] - 1.0);
  }
  out[0] = b[0];
  out[1] = b[2];
  out[2] = b[1] - b[0] + 1;
  out[3] = b[3] - b[2] + 1;
  if (rect_out) std::copy(r, r + 4, rect_out);
  return TVR_OK;
}

int itvrWindowTrimBitmapOutline(TvrPad* pad, const TvrImage* image, int32_t x, int32_t y,
                                const int32_t* sub, int32_t* dst, int32_t* src) {
  TvrWindow* w = pad ? pad->window : nullptr;
  if (!w || !image || !dst || !src) return 0;
  int32_t W = w->matrices.width, H = w->matrices.height;
  if (x >= W || y >= H) return 0;
  const int32_t* o = image->outline;
  if (sub) {
    // The caller's part is cut to the image: lower ends to 0, upper ends to the outline. All ends
    // here are inclusive.
    src[0] = std::max(sub[0], 0);
    src[1] = std::max(sub[1], 0);
    src[2] = std::min(sub[2], o[2]);
    src[3] = std::min(sub[3], o[3]);
  } else {
    std::copy(o, o + 4, src);
  }
  if (src[2] < 0 || src[3] < 0) return 0;
  dst[0] = x;
  dst[1] = y;
  dst[2] = x + src[2] - src[0];
  dst[3] = y + src[3] - src[1];
  if (dst[2] >= W) {
    // The source shrinks by the overhang before dst is clamped. With W 100, x 90 and source 0 to
    // 19, dst ends at 109, the source at 9 and then dst at 99: ten columns on both sides.
    src[2] += W - dst[2] - 1;
    dst[2] = W - 1;
  }
  if (dst[3] >= H) {
    src[3] += H - dst[3] - 1;
    dst[3] = H - 1;
  }
  if (dst[0] < 0) {
    dst[0] = 0;
    // x is negative here, so this moves the source start forward: x = -5 skips five columns.
    src[0] -= x;
  }
  if (dst[1] < 0) {
    dst[1] = 0;
    src[1] -= y;
  }
  // A bitmap wholly left of or below the window leaves an empty source.
  if (src[0] > src[2] || src[1] > src[3] || dst[0] > dst[2] || dst[1] > dst[3]) return 0;
  if (src[2] <= o[2] && src[3] <= o[3] && src[0] >= 0 && src[1] >= 0) return 1;
  // Drawing on would read outside the image.
  dbg_err_warn("itvrWindowTrimBitmapOutline", "Bad clipping results");
  return 0;
}
