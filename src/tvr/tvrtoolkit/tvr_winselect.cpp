// Picking in a window.
#include "tvr/tvrtoolkit/tvr_winselect.h"

#include "coretools/ctmemmgr/xar.h"
#include "tvr/tvrtoolkit/tvr_pad.h"
#include "tvr/tvrtoolkit/tvr_redraw.h"
#include "tvr/tvrtoolkit/tvr_session.h"
#include "tvr/tvrtoolkit/tvr_window.h"

namespace {

// The collecting visit's callbacks test primitives against the region;
// they are not built yet, so no pick can be collected.
TvrStatus collect_visit(TvrWindow*, TvrSelectionContext*) { return TVR_NOT_SUPPORTED; }

}  // namespace

// The window is checked first, then the point and criterion, then the outputs, so the first fault
// in that order decides the status. Once the redraw region has been replaced, no path returns
// before it is restored.
TvrStatus TvrWindowSelect(TvrWindow* w, const double* p, double a, int32_t criterion,
                          int32_t* count, TvrArray* holder) {
  const bool timing = tvrGetDebugOption(TVR_DBG_SELECTION) != 0;
  TvrStatus rc = itvrObjectCheckReadable(w, TVR_T_WINDOW);
  if (rc != TVR_OK) return rc;
  TvrTimer timer{};
  if (timing) tvri_timer_start(&timer);
  if (!p || criterion == 0) return TVR_INVALID;
  if (!count || !holder) return TVR_NULL_OUTPUT;
  *count = 0;
  if (!*holder) {
    if (TvrArrayCreate(holder) != TVR_OK || !*holder) return TVR_FAILED;
  } else {
    XAR_RESIZE(holder, 0);
  }
  // A square of half-width a: the point (0.5, 0.4) with a = 0.1 gives 0.4, 0.3, 0.6, 0.5.
  const double region[4] = {p[0] - a, p[1] - a, p[0] + a, p[1] + a};
  // Flag and rectangle are copied out first, because setting the new region replaces them in the
  // window.
  const int16_t saved_set = w->redraw_set;
  double saved_rect[4];
  for (int k = 0; k < 4; ++k) saved_rect[k] = w->redraw_rect[k];
  itvrWindowSetRedrawRegion(w, 1, 1, region);

  TvrSelectionContext ctx{};
  ctx.count = count;
  ctx.result = holder;
  ctx.criterion = criterion;
  ctx.points[0] = {p[0], p[1], 0, 0};
  ctx.points[1] = {p[0], p[1], 0, 0};
  for (TvrM4x4& m : ctx.m44) tvrM4x4Identity(&m);
  for (TvrM4x3& m : ctx.m43) tvrM4x3Identity(&m);
  ctx.scale = 1.0;
  ctx.window = w;
  ctx.aperture = a;
  // The status is kept rather than returned at once, so the region and the activity are reset even
  // when the visit fails.
  rc = collect_visit(w, &ctx);

  // If no region was set before, a null rectangle goes with the 0 flag.
  itvrWindowSetRedrawRegion(w, 1, saved_set, saved_set ? saved_rect : nullptr);
  if (TvrPad* pad = w->current) {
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
