// Screen-window stereo settings.
#include "tvr/tvrtoolkit/activity/tvr_stereo.h"

#include "basictk/life/zom_life.h"
#include "tvr/tvrtoolkit/activity/tvr_graph.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"

namespace {

template <typename T>
TvrStatus get(TvrWindow* w, T TvrWindow::*field, T* out) {
  // The window is checked before the output pointer, so a bad window is reported even when out is
  // null as well. The field is read only after both tests pass.
  TvrStatus rc = itvrObjectCheckReadable(w, TVR_T_SCREEN_WINDOW);
  if (rc != TVR_OK) return rc;
  if (!out) return TVR_NULL_OUTPUT;
  *out = w->*field;
  return TVR_OK;
}

// Writing gate, one change, then 1024 while stereo is off.
TvrStatus begin_set(TvrWindow* w) {
  // A failed window check is reported ahead of stereo being off, and set_factor tests its value
  // only after both.
  TvrStatus rc = itvrObjectBeginChange(w, TVR_T_SCREEN_WINDOW);
  if (rc != TVR_OK) return rc;
  return w->stereo ? TVR_OK : TVR_NOT_SUPPORTED;
}

TvrStatus set_factor(TvrWindow* w, double TvrWindow::*field, double value) {
  TvrStatus rc = begin_set(w);
  if (rc != TVR_OK) return rc;
  // Written as a negated range so that NaN, which fails every comparison, is refused too. Both end
  // points are refused, and the old factor stays in place.
  if (!(value > 1e-9 && value < 999999999.9999999)) return TVR_INVALID;
  w->*field = value;
  return TVR_OK;
}

}  // namespace

TvrStatus TvrScreenWindowStereoAvailable(TvrWindow* w, int16_t* out) {
  TvrStatus rc = itvrObjectCheckReadable(w, TVR_T_SCREEN_WINDOW);
  if (rc != TVR_OK) return rc;
  // A window without a driver window answers 0 and the driver is not asked.
  if (!out) return TVR_NULL_OUTPUT;
  *out = w->driver_window && tvri_window_stereo_available(tvriRef(w->driver_window)) ? 1 : 0;
  return TVR_OK;
}

TvrStatus TvrScreenWindowGetStereo(TvrWindow* w, int16_t* out) {
  ZOM_CHECK_THREAD(ZOM_THREAD_HOST);
  return get(w, &TvrWindow::stereo, out);
}
TvrStatus TvrScreenWindowGetStereoMode(TvrWindow* w, int32_t* out) {
  return get(w, &TvrWindow::stereo_mode, out);
}
TvrStatus TvrScreenWindowSetStereoMode(TvrWindow* w, int32_t mode) {
  ZOM_CHECK_THREAD(ZOM_THREAD_HOST);
  TvrStatus rc = begin_set(w);
  if (rc != TVR_OK) return rc;
  // The mode is stored without a range check; TvrWindowGetStereoOffsets only tells 0 from the
  // rest.
  w->stereo_mode = mode;
  return TVR_OK;
}
TvrStatus TvrScreenWindowGetEyeSeparation(TvrWindow* w, double* out) {
  return get(w, &TvrWindow::stereo_eye_factor, out);
}
TvrStatus TvrScreenWindowSetEyeSeparation(TvrWindow* w, double factor) {
  return set_factor(w, &TvrWindow::stereo_eye_factor, factor);
}
TvrStatus TvrScreenWindowGetFocalFactor(TvrWindow* w, double* out) {
  return get(w, &TvrWindow::stereo_focal_factor, out);
}
TvrStatus TvrScreenWindowSetFocalFactor(TvrWindow* w, double factor) {
  return set_factor(w, &TvrWindow::stereo_focal_factor, factor);
}
