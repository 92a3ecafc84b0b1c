// Picking in a window.
#include "tvr/tvrtoolkit/frames/tvr_winselect.h"

#include "basictk/ctmemmgr/xar.h"
#include "tvr/tvrtoolkit/activity/tvr_pad.h"
#include "tvr/tvrtoolkit/activity/tvr_redraw.h"
#include "tvr/tvrtoolkit/core/tvr_session.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"

TvrStatus TvrWindowSelect(TvrWindow* w, const double* p, double a, int32_t criterion,
                          int32_t* count, TvrArray* holder) {
  const bool timing = tvrGetDebugOption(TVR_DBG_SELECTION) != 0;
  TvrStatus rc = itvrObjectCheckReadable(w, TVR_T_WINDOW);
  if (rc != TVR_OK) return rc;
  TvrTimer timer{};
  if (timing) tvri_timer_start(&timer);
  if (!p || criterion == 0) return TVR_INVALID;
  // Both outputs are checked before either is written, so a refused call leaves the caller's count
  // and array untouched.
  if (!count || !holder) return TVR_NULL_OUTPUT;
  *count = 0;
  if (!*holder) {
    if (TvrArrayCreate(holder) != TVR_OK || !*holder) return TVR_FAILED;
  } else {
    XAR_RESIZE(holder, 0);
  }
  // Lowest x and y, then highest x and y: the point (10, 20) with aperture 2 gives 8, 18, 12, 22.
  const double region[4] = {p[0] - a, p[1] - a, p[0] + a, p[1] + a};
  // The visit borrows the window's redraw region, so the flag and rectangle are kept here and put
  // back afterwards whatever the visit's status.
  const int16_t saved_set = w->redraw_set;
  double saved_rect[4];
  for (int k = 0; k < 4; ++k) saved_rect[k] = w->redraw_rect[k];
  itvrWindowSetRedrawRegion(w, 1, 1, region);

  TvrSelectionContext ctx{};
  ctx.count = count;
  ctx.result = holder;
  ctx.level = criterion;
  // Only x and y are known here; each z is filled from the space record while visiting.
  ctx.near_point[0] = ctx.far_point[0] = p[0];
  ctx.near_point[1] = ctx.far_point[1] = p[1];
  tvrM4x4Identity(&ctx.to_device);
  tvrM4x4Identity(&ctx.from_device);
  tvrM4x3Identity(&ctx.modelling);
  tvrM4x3Identity(&ctx.inverse);
  ctx.scale = 1.0;
  ctx.window = w;
  ctx.aperture = a;
  rc = itvrWindowCollectVisit(w, &ctx);

  // If no region was set before, the flag goes back to 0 with a null rectangle.
  itvrWindowSetRedrawRegion(w, 1, saved_set, saved_set ? saved_rect : nullptr);
  if (TvrPad* pad = w->current) {
    // Both driver hooks are optional, but the render context is reset whenever there is a pad.
    if (pad->ops.init_limits) pad->ops.init_limits(pad);
    if (pad->ops.init_buffers) pad->ops.init_buffers(pad);
    itvrRenderContextReset(pad);
  }
  if (timing) {
    tvri_timer_stop(&timer);
    tvri_timer_report(&timer, "selection");
  }
  return rc;
}

TvrStatus TvrWindowSelectItems(TvrWindow* w, void*, const double* p, double a, int32_t criterion,
                               int32_t* count, TvrArray* holder) {
  return TvrWindowSelect(w, p, a, criterion, count, holder);
}
