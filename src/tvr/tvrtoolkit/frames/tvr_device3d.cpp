// 3-D device navigation: rotations turn about the screen axes, the depth
// axis zooms and the two others pan, each scaled by the sensitivity.
#include "tvr/tvrtoolkit/frames/tvr_device3d.h"

#include <cmath>

#include "tvr/tvrtoolkit/frames/tvr_navrec.h"
#include "tvr/tvrtoolkit/activity/tvr_trail.h"

namespace {

// Turns one event of the motion device into a spin, a zoom and a pan of the window's view, in that
// order, while the device buttons change how later events act. Sensitivity and mode are shared by
// the whole process, so a button pressed in one window affects the others too.
constexpr double kMinScale = 0.015625, kMaxScale = 64.0;
constexpr double kStill = 2e-6;  // device noise below this is no motion

double g_scale = 1.0;
int32_t g_mode = 3;

// Applied before the sensitivity, so the dead zone does not grow or shrink with it: 1e-6 is rest
// even at scale 64.
double counted(double v) { return std::fabs(v) > kStill ? v : 0.0; }

TvrSpinData* record_of(TvrWindow* window) {
  TvrSpinData* spin = nullptr;
  itvrSpGetSpinData(window, &spin);
  return spin;
}

}  // namespace

double tvri_get_3d_device_scale() { return g_scale; }

double tvri_set_3d_device_scale(double scale) {
  const double previous = g_scale;
  g_scale = scale;
  if (g_scale > kMaxScale) g_scale = kMaxScale;
  if (g_scale < kMinScale) g_scale = kMinScale;
  return previous;
}

int32_t tvri_get_3d_device_mode() { return g_mode; }

int32_t tvri_set_3d_device_mode(int32_t mode) {
  const int32_t previous = g_mode;
  g_mode = mode;
  return previous;
}

int itvrSp3dMoveCb(TvrWindow* window, int32_t flags, const double* v, int32_t button,
                   int32_t modifiers, TvrCallback* cb) {
  // Copied before the hook below runs: a setter called from it acts on the next event, not this
  // one.
  const double s = g_scale;
  const int32_t mode = g_mode;
  TvrSpinData* spin = record_of(window);
  if (!spin || !spin->view_ref || !spin->view) return 1;
  TvrSpinMotion* m = spin->motion;
  if (m->sub_motion != TVR_SP_SUB_NONE || m->style == TVR_SP_STYLE_FLY) return 0;
  int32_t result = 0;
  // A nonzero answer drops the event before the centre or view is touched, and the hook's allow
  // value is then discarded.
  if (!m->active && spin->ops->before_step) {
    int32_t allow = spin->client.allow_3d;
    if (spin->ops->before_step(spin->window, spin->view, &spin->client, &result, &allow) != 0)
      return 0;
    spin->client.allow_3d = allow;
  }
  int32_t force = 0;
  // A picked target is used up here, so it forces the recentring for one event only.
  if (m->target_picked) {
    m->target_picked = 0;
    m->target_locked = 0;
    force = 1;
  }
  if (itvrSpRecentreOnModel(spin, force) != TVR_OK) itvrSpReplaceCentre(spin);
  bool moved = false;
  const double a = counted(v[5]) * s, b = counted(v[4]) * s, c = counted(v[3]) * s;
  if ((a != 0.0 || b != 0.0 || c != 0.0) && (mode & 0x2) && spin->client.allow_3d) {
    _itvrSpDoSpin(spin, a, b, c);
    moved = true;
  }
  if (std::fabs(v[2]) > kStill && (mode & 0x1)) {
    const double o = s * v[2] * 4.5;
    // Opposite pushes give reciprocal factors, never zero or negative: at scale 1, 0.2 gives 1.9
    // and -0.2 gives 1 / 1.9, about 0.53.
    itvrSpZoomBy(spin, o >= 0 ? o + 1 : 1 / (1 - o));
    moved = true;
  }
  const double px = counted(v[0]) * 4.5 * s, py = counted(v[1]) * 4.5 * s;
  if ((px != 0.0 || py != 0.0) && (mode & 0x1)) {
    itvrSpPanBy(spin, px, py);
    moved = true;
  }
  if (moved) {
    if (spin->ops->clear_refit) spin->ops->clear_refit(spin->window, 0);
    itvrTrailWrite3D(window, cb, static_cast<uint32_t>(flags), v, static_cast<uint32_t>(button),
                     static_cast<uint32_t>(modifiers));
    // The view has changed, so the centre's window position is derived again from its world
    // position.
    itvrSpWorldToWindow(spin, m->centre_world, m->centre_window);
    itvrSpFinishStep(spin);
  }
  // Reached even when nothing moved.
  if (!m->active && spin->ops->after_step)
    spin->ops->after_step(spin->window, spin->view, &spin->client, result);
  return 0;
}

int itvrSp3dButtonCb(TvrWindow* window, int32_t, const double*, int32_t button, int32_t,
                     TvrCallback*) {
  TvrSpinData* spin = record_of(window);
  if (!spin || !spin->view_ref || !spin->view) return 1;
  int32_t mode = g_mode;
  switch (button) {
    // Clearing one motion bit sets the other, so a press cannot leave both off: 3 becomes 2, 2
    // becomes 3, 1 becomes 2.
    case 64: mode = (mode & 0x1) ? ((mode & ~0x1) | 0x2) : (mode | 0x1); break;
    case 128: mode = (mode & 0x2) ? ((mode & ~0x2) | 0x1) : (mode | 0x2); break;
    case 256: mode ^= 0x4; break;
    case 512: tvri_set_3d_device_scale(g_scale / 2); break;
    case 1024: tvri_set_3d_device_scale(g_scale * 2); break;
    case 4096:
      tvri_set_3d_device_scale(1.0);
      mode = 3;
      break;
    default: return 1;
  }
  if (spin->ops->clear_refit) spin->ops->clear_refit(spin->window, 0);
  g_mode = mode;
  return 0;
}
