// The frame update (pre-frame callbacks, the merge of background results,
// re-centre and refit, drawing, post-frame callbacks) and fly-through.
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "display/preview_int.h"
#include "numerics/dmat.h"
#include "numerics/outline.h"
#include "basictk/report/dbg_err.h"
#include "tvr/tvrtoolkit/core/tvr_appdata.h"
#include "tvr/tvrtoolkit/scene/tvr_bgq.h"
#include "tvr/tvrtoolkit/core/tvr_callback.h"
#include "tvr/tvrtoolkit/scene/tvr_camera.h"
#include "tvr/tvrtoolkit/scene/tvr_document.h"
#include "tvr/tvrtoolkit/activity/tvr_events.h"
#include "tvr/tvrtoolkit/frames/tvr_frame.h"
#include "tvr/tvrtoolkit/scene/tvr_node.h"
#include "tvr/tvrtoolkit/activity/tvr_pad.h"
#include "tvr/tvrtoolkit/activity/tvr_redraw.h"
#include "tvr/tvrtoolkit/scene/tvr_scene.h"
#include "tvr/tvrtoolkit/scene/tvr_view.h"
#include "tvr/tvrtoolkit/scene/tvr_viewcalls.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"
#include "tvr/tvrtoolkit/activity/tvr_winsettings.h"

namespace {

// Name under which a window's app data holds the refit switch, so the switch lives with each
// window and not in this file.
const wchar16 kRefitKey[] = u"ST_WINDOW_REFIT";

// One registered callback. The before value must be exactly 1 or 0, because the run compares it
// for equality: 1 runs ahead of the merge and drawing, 0 after them.
struct FrameCallback {
  StFrameFn fn;
  void* data;
  void* argument;
  int16_t before;
};

std::mutex g_frame_lock;
std::vector<FrameCallback> g_frame_callbacks;

// A callback may add or remove callbacks: the list is run from a copy.
void run_frame_callbacks(int16_t before) {
  std::vector<FrameCallback> snapshot;
  {
    // The lock covers the copy and is released before the calls. A callback that adds or removes
    // callbacks takes the same non-recursive mutex, so holding it here would hang. One removed
    // during a pass still runs in that pass, so its data must stay valid until then.
    std::lock_guard<std::mutex> lock(g_frame_lock);
    snapshot = g_frame_callbacks;
  }
  for (const FrameCallback& c : snapshot)
    if (c.before == before) c.fn(c.data, c.argument);
}

}  // namespace

// Callbacks run in the order they were added. Duplicates are kept: adding the same function twice
// makes it run twice per frame.
int StAddFrameCallback(StFrameFn fn, void* data, void* argument, int16_t before) {
  if (!fn) return TVR_NULL_OUTPUT;
  std::lock_guard<std::mutex> lock(g_frame_lock);
  g_frame_callbacks.push_back({fn, data, argument, before});
  return 0;
}

int StAddPreFrameCallback(StFrameFn fn, void* data, void* argument) {
  return StAddFrameCallback(fn, data, argument, 1);
}

int StAddPostFrameCallback(StFrameFn fn, void* data, void* argument) {
  return StAddFrameCallback(fn, data, argument, 0);
}

// Matches on the function alone and drops the first entry found, whatever its data or phase. A
// function added for both phases needs two calls.
int StRemoveFrameCallback(StFrameFn fn) {
  std::lock_guard<std::mutex> lock(g_frame_lock);
  for (size_t i = 0; i < g_frame_callbacks.size(); ++i)
    if (g_frame_callbacks[i].fn == fn) {
      g_frame_callbacks.erase(g_frame_callbacks.begin() + static_cast<long>(i));
      return 0;
    }
  return TVR_NOT_FOUND;
}

int StWindowSetRefit(TvrWindow* window, int32_t on) {
  const int16_t value = on ? 1 : 0;
  // Changes the stored value first and creates the entry when that fails. A failure of both is
  // only reported, as the result is 0 either way.
  if (TvrObjectSetAppdataBoolValue(window, kRefitKey, value) != 0 &&
      TvrObjectSetAppdataBool(window, kRefitKey, value) != 0)
    dbg_err_warn("StDrovikModelLoadData", "Failed to create app data for window");
  return 0;
}

// A window whose switch was never set reports failure with 0 in out, which lets StWindowRedraw
// ignore the status and treat it as no refit.
int StWindowGetRefit(TvrWindow* window, int32_t* out) {
  int16_t value = 0;
  if (TvrObjectGetAppdataBool(window, kRefitKey, &value) != 0) {
    if (out) *out = 0;
    return TVR_FAILED;
  }
  if (out) *out = value;
  return 0;
}

int StWindowRedraw(TvrWindow* window) {
  run_frame_callbacks(1);
  int32_t merged = 0;
  int status = TvrBackgroundSynchronize(&merged);
  // View, scene and camera are touched only when background results really came in. The first
  // failing call skips the later ones, and its status is what the caller gets.
  if (status == 0 && merged > 0) {
    TvrView* view = nullptr;
    status = StWindowGetView(window, &view);
    TvrScene* scene = nullptr;
    if (status == 0) status = TvrViewGetScene(view, &scene);
    TvrNode* root = nullptr;
    if (status == 0) status = TvrSceneGetRootNode(scene, &root);
    TvrNode* child = nullptr;
    // A root without children is no error: the centring is skipped and status stays 0.
    if (status == 0 && StNodeFirstChild(root, &child) == 0) status = StNodeCenter(child);
    if (status == 0) {
      int32_t refit = 0;
      StWindowGetRefit(window, &refit);
      const int16_t kind = StCamGetProjection(view);
      // Without refit the camera stays where the user left it and only the clipping follows the
      // new contents. With refit the extents must be reset before the fit, or the fit would use
      // the old ones.
      if (!refit) {
        status = StCamSetClipping(view, kind);
      } else {
        status = StWindowResetExtents(window);
        if (status == 0) status = StCamFit(view);
        if (status == 0) status = kind == 0 ? StCamSetClipping(view, 0) : StCamRefit(view);
      }
    }
  }
  int16_t region = 0;
  double rect[4] = {0, 0, 0, 0};
  // A direct redraw of the region happens even after a failed merge, and keeps the earlier error.
  // The full frame below is drawn only while status is 0.
  if (TvrWindowGetRedrawRegion(window, &region, rect) == 0 && region == 1) {
    TvrWindowClearDirect(window);
    int rc = TvrWindowDraw(window);
    if (status == 0) status = rc;
  } else if (status == 0) {
    status = TvrWindowStartFrame(window);
    if (status == 0) status = TvrWindowDraw(window);
    if (status == 0) status = TvrWindowEndFrame(window);
  }
  // Runs on failure too, so work begun in a pre-frame callback can be ended here.
  run_frame_callbacks(0);
  return status;
}

// ---- Fly-through ----

namespace {

enum : int32_t { kShift = 0x10000, kCtrl = 0x20000 };

StAltNavData* flydata_of(TvrCallback* cb) {
  void* data = nullptr;
  TvrCallbackGetData(cb, &data);
  return static_cast<StAltNavData*>(data);
}

int fly_button(TvrWindow* window, const double* position, uint32_t bits, int32_t modifiers, TvrCallback* cb) {
  return StAltNavButton(window, position, bits, modifiers, cb);
}

int fly_motion(TvrWindow* window, const double* position, uint32_t bits, int32_t modifiers, TvrCallback* cb) {
  return StAltNavMotion(window, position, bits, modifiers, cb);
}

// The flag makes repeated calls harmless, as the callback is taken off the window only while it is
// on it.
void detach_motion(StAltNavData* d) {
  if (d->motionAttached) TvrWindowRemoveCallback(d->window, d->motionCallback);
  d->motionAttached = 0;
}

}  // namespace

// The record is handed out even when a later step fails, so the caller must pass it to
// StAltNavRelease in both cases. The motion callback is made here but joins the window only once
// there is speed or turning.
int StAltNavCreate(TvrWindow* window, TvrView* view, StAltNavData** out) {
  if (!out) return TVR_NULL_OUTPUT;
  StAltNavData* d = static_cast<StAltNavData*>(getmem(sizeof(StAltNavData)));
  d->window = window;
  d->view = view;
  // -1 means that no real-time mode is saved, so there is nothing to restore.
  d->savedRealTime = -1;
  d->realTime = 1;
  d->stepScale = 0.002;
  int rc = TvrCallbackCreate(&d->buttonCallback, TVR_CB_WINDOW_EVENT);
  if (rc == 0) rc = TvrCallbackCreate(&d->motionCallback, TVR_CB_WINDOW_EVENT);
  if (rc == 0) {
    TvrCallbackSetEventFunction(d->buttonCallback, preview_event_fn(fly_button), d);
    // 63 covers the bits 0x1 to 0x20 that StAltNavButton tests; the motion mask 192 is 0x40 and
    // 0x80, so the two masks don't overlap.
    TvrCallbackSetEventMask(d->buttonCallback, 63);
    TvrCallbackSetEventFunction(d->motionCallback, preview_event_fn(fly_motion), d);
    TvrCallbackSetEventMask(d->motionCallback, 192);
    rc = TvrWindowAddCallback(window, d->buttonCallback);
  }
  *out = d;
  return rc;
}

// A null or already released record is accepted. Callbacks leave the window before they are
// deleted, so it is not left holding a dead one.
int StAltNavRelease(TvrWindow* window, StAltNavData** record) {
  if (!record || !*record) return 0;
  StAltNavData* d = *record;
  if (d->buttonCallback) {
    TvrWindowRemoveCallback(window, d->buttonCallback);
    TvrCallbackDelete(d->buttonCallback);
  }
  if (d->motionCallback) {
    if (d->motionAttached) TvrWindowRemoveCallback(window, d->motionCallback);
    TvrCallbackDelete(d->motionCallback);
  }
  d->motionAttached = 0;
  // Needed when the release comes in the middle of a flight: the window would otherwise keep the
  // flight's mode.
  if (d->savedRealTime != -1) TvrWindowSetRealTimeMode(window, d->savedRealTime);
  rlsmem(d);
  *record = nullptr;
  return 0;
}

// Takes effect at the next start of a flight, since the mode is applied only there.
int StNavSetRealTime(StAltNavData* record, int16_t flag) {
  if (record) record->realTime = flag;
  return 0;
}

// Starts a flight on Ctrl without Shift, and only in projection 1; ends it when Ctrl is no longer
// held. Shift pressed during a flight does not end it. The result is 1 only when the state
// changed.
int StAltNavCheckActive(TvrWindow* window, StAltNavData* d, int32_t modifiers) {
  if (!d) return 0;
  int result = 0;
  const bool ctrl = (modifiers & kCtrl) != 0;
  if (!d->active && ctrl && !(modifiers & kShift)) {
    if (StCamGetProjection(d->view) == 1) {
      d->turning = 0;
      d->speed = d->turnX = d->turnY = 0;
      d->stepScale = 0.01;
      d->motionAttached = 0;
      // Saves the mode only once, so the flight's own mode can't overwrite the one to restore.
      if (d->savedRealTime == -1) {
        int16_t mode = 0;
        TvrWindowGetRealTimeMode(window, &mode);
        d->savedRealTime = mode;
        TvrWindowSetRealTimeMode(window, d->realTime);
      }
      d->active = 1;
      result = 1;
    }
  } else if (d->active && !ctrl) {
    detach_motion(d);
    if (d->savedRealTime != -1) TvrWindowSetRealTimeMode(window, d->savedRealTime);
    d->savedRealTime = -1;
    StWindowRedraw(window);
    d->active = 0;
    result = 1;
  }
  // Stops the motion once Ctrl is up, unless a turn is still held; that turn lasts until bit 0x20
  // arrives in StAltNavButton.
  if (!d->active && !d->turning) d->speed = d->turnX = d->turnY = 0;
  return result;
}

// Returns 0 for an event it used and 1 for one it left alone. The flight state is updated first,
// so the press that comes with Ctrl already counts.
int StAltNavButton(TvrWindow* window, const double* /*position*/, uint32_t bits, int32_t modifiers,
                   TvrCallback* callback) {
  StAltNavData* d = flydata_of(callback);
  if (!d) return 1;
  StAltNavCheckActive(window, d, modifiers);
  int result = 1;
  if (d->active) {
    if ((bits & 1) && !d->turning) {
      d->speed -= 1;
      result = 0;
    } else if ((bits & 2) && !d->turning) {
      d->speed += 1;
      result = 0;
    } else if (bits & 4) {
      // The first press stops a moving flight, and only a press at speed 0 starts a turn. From
      // speed -3, one press gives 0 and the next sets turning.
      if (d->speed == 0)
        d->turning = 1;
      else
        d->speed = 0;
      result = 0;
    }
  }
  if (bits & 0x20) {
    if (d->turning) result = 0;
    d->turning = 0;
    d->turnX = d->turnY = 0;
  }
  // The limit also bounds the squared growth in fly_step: speed 35 gives 35 + 31 * 31 = 996 steps.
  if (d->speed > 35) d->speed = 35;
  if (d->speed < -35) d->speed = -35;
  if (d->speed == 0 && !d->turning) {
    d->turnX = d->turnY = 0;
    if (!d->active) detach_motion(d);
  } else if (!d->motionAttached) {
    // With refit off, background results merged during the flight adjust only the clipping and do
    // not pull the camera away.
    StWindowSetRefit(window, 0);
    TvrWindowAddCallback(window, d->motionCallback);
    d->motionAttached = 1;
  }
  return result;
}

int StAltNavMotion(TvrWindow* window, const double* position, uint32_t /*bits*/, int32_t modifiers,
                   TvrCallback* callback) {
  StAltNavData* d = flydata_of(callback);
  if (!d) return 1;
  StAltNavCheckActive(window, d, modifiers);
  if (d->speed != 0 || d->turning) {
    TvrPicture* picture = nullptr;
    double W = 0, H = 0;
    // Scales the position by half the picture size: in a picture 200 wide, 50 gives 0.5. Without a
    // positive size the last turn values stay, which also avoids a division by zero.
    if (TvrViewGetPicture(d->view, &picture) == 0 && TvrPictureGetRect(picture, &W, &H) == 0 && W > 0 && H > 0) {
      d->turnX = position[0] / (W / 2);
      d->turnY = position[1] / (H / 2);
    }
  }
  return 1;
}

// The step of a speed: linear up to 4, then growing with the square.
static int32_t fly_step(double speed) {
  // Speed 3 gives 3, 6 gives 6 + 4 = 10 and -6 gives -10. The formulas agree at 4, so there is no
  // jump, and fractions are cut toward zero.
  if (std::fabs(speed) <= 4) return static_cast<int32_t>(speed);
  if (speed > 4) return static_cast<int32_t>(speed + (speed - 4) * (speed - 4));
  return static_cast<int32_t>(speed - (speed + 4) * (speed + 4));
}

// Moves the camera by one step and redraws, so the pace of the flight follows how often it is
// called. The result is 1 in every case.
int StWindowRedrawAltNav(TvrWindow* window, StAltNavData* d) {
  if (!d) return 1;
  TvrCamera* camera = nullptr;
  if (TvrViewGetCamera(d->view, &camera) != 0 || !camera) return 1;
  double app[12], M[16];
  TvrCameraGetTransform(camera, app);
  preview_app_to_m4(app, M);
  double box[6];
  // Without a scene box there is no scale for the step, so the camera stays put, but the window is
  // still redrawn.
  if (StViewSceneBox(d->view, box) == 0) {
    outline_x_matrix4(M, box, box);
    const double zmin = box[2], zmax = box[5];
    const double depth = std::fabs(zmax - zmin);
    double r;
    // The factor r is larger the closer the scene is for its depth. A box across z = 0 gives 1.2;
    // z from -30 to -20 gives 10 / 20 = 0.5; z from -110 to -100 gives 0.1, raised to 0.2.
    if (zmax >= 0 && zmin < 0) {
      r = 1.2;
    } else {
      const double divisor = zmax > 0 ? std::fabs(zmin) : std::fabs(zmax);
      r = divisor <= 1e-9 ? 1.0 : depth / divisor;
      r = std::fmin(1.0, std::fmax(0.2, r));
    }
    const double kTurn = 3.5 * M_PI / 180;
    // Offsets up to 0.05 count as centred, so small pointer movements don't turn the camera. With
    // turnX 0.5 and r 1.2 the turn is 0.5 * 3.5 * 1.2 = 2.1 degrees per call.
    if (std::fabs(d->turnX) > 0.05) {
      const double axis[3] = {0, 1, 0};
      matrix4_rotate_about_axis(M, d->turnX * kTurn * r, axis, M);
    }
    if (std::fabs(d->turnY) > 0.05) {
      const double axis[3] = {1, 0, 0};
      matrix4_rotate_about_axis(M, -d->turnY * kTurn * r, axis, M);
    }
    const double damping = 1 - (std::fabs(d->turnY) + std::fabs(d->turnX)) / 3;
    // Sharp turns slow the advance: with both turns at 1 the damping is 1/3. Speed 6, scale 0.01,
    // no turn and r 0.5 move by 10 * 0.01 / 0.5 = 0.2, so distant scenes are approached in larger
    // steps.
    M[14] -= fly_step(d->speed) * d->stepScale * damping / r;
    preview_m4_to_app(M, app);
    TvrCameraSetTransform(camera, app);
    // The camera has moved, so the clipping must be set again before the redraw. The 1 is the
    // projection a flight requires to start.
    StCamSetClipping(d->view, 1);
  }
  StWindowRedraw(window);
  return 1;
}
