// The navigation record of a window ("SPIN_DATA"): creation and refresh,
// the reset of its motion state, the begin and end of a navigation, the
// style queries and setters, and the timing of each step on the monotonic
// clock for trail recording and replay.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "basictk/baselib/ziz_clock.h"
#include "coretools/ct_startup.h"
#include "fileaccess/hfz_ospath.h"
#include "basictk/report/dbg_err.h"
#include "tvr/tvrtoolkit/core/tvr_appdata.h"
#include "tvr/tvrtoolkit/core/tvr_callback.h"
#include "tvr/tvrtoolkit/scene/tvr_camera.h"
#include "tvr/tvrtoolkit/scene/tvr_document.h"
#include "tvr/tvrtoolkit/frames/tvr_nav.h"
#include "tvr/tvrtoolkit/frames/tvr_navmarker.h"
#include "tvr/tvrtoolkit/frames/tvr_navrec.h"
#include "tvr/tvrtoolkit/frames/tvr_routing.h"
#include "tvr/tvrtoolkit/scene/tvr_node.h"
#include "tvr/tvrtoolkit/scene/tvr_scene.h"
#include "tvr/tvrtoolkit/activity/tvr_space.h"
#include "tvr/tvrtoolkit/scene/tvr_studio.h"
#include "tvr/tvrtoolkit/activity/tvr_trail.h"
#include "tvr/tvrtoolkit/scene/tvr_viewcalls.h"
#include "tvr/tvrtoolkit/scene/tvr_view.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"

namespace {

// The record hangs on the window as application data under this key; itvrSpInitSpinData stores it
// and itvrSpGetSpinData finds it.
const wchar16 kSpinKey[] = u"SPIN_DATA";

// Process-wide navigation settings.
struct Settings {
  // The three defaults are copied into a record when it is created. Changing them does not alter
  // records that already exist.
  int32_t default_record = 0;
  int32_t default_replay = 0;
  double default_factor = 1.0;
  bool environment_read = false;
  bool timing_report = false;
  bool smart_time = false;
  double smart_time_factor = 1.0;
  bool hot_middle = true;
  bool spring = false;
  bool hot_drill = false;
  bool hot_drill_modified = false;
  int32_t button_mode = 0;
  int32_t fixed_centre = 0;
};
Settings g_settings;

// Runs once per process. The four switches below SMART_TIME depend only on whether the variable
// exists, so even "0" counts as set; NOT_HOT_MIDDLE works the other way round and turns its switch
// off.
void read_environment() {
  if (g_settings.environment_read) return;
  g_settings.environment_read = true;
  if (const char* v = std::getenv("SMART_TIME")) {
    g_settings.timing_report = true;
    g_settings.smart_time = true;
    double f = 1.0;
    // "2.5" gives a factor of 2.5; a value that does not start with a number converts no item and
    // falls back to 1.0.
    const int items = std::sscanf(v, "%lf", &f);
    if (items != 1) f = 1.0;
    g_settings.smart_time_factor = f;
    out_printf("SMART_TIME items = %d factor = %15.10lf \n", items, f);
  }
  g_settings.hot_middle = std::getenv("NOT_HOT_MIDDLE") == nullptr;
  g_settings.spring = std::getenv("SMART_SPRING") != nullptr;
  g_settings.hot_drill = std::getenv("SMART_HOT_DRILL") != nullptr;
  g_settings.hot_drill_modified = std::getenv("SMART_HOT_DRILL_MOD") != nullptr;
}

// The environment is applied last, so SMART_TIME overrides the program's defaults, including its
// factor. Defaults other than 1 leave the record as it is.
void apply_settings(TvrSpinData* spin) {
  TvrSpinMotion* m = spin->motion;
  if (g_settings.default_record == 1) m->record_step_times = 1;
  if (g_settings.default_replay == 1) {
    m->replay_step_times = 1;
    m->step_time_factor = g_settings.default_factor;
  }
  read_environment();
  if (g_settings.smart_time) {
    m->record_step_times = 1;
    m->replay_step_times = 1;
    m->step_time_factor = g_settings.smart_time_factor;
  }
}

// Clears the view before asking for it, so a null reference leaves no view of an earlier binding
// behind. The client pointer is dropped too and has to be set again after each binding.
void bind_view(TvrSpinData* spin, TvrWindow* window, TvrViewref* ref) {
  spin->window = window;
  spin->view_ref = ref;
  spin->view = nullptr;
  if (ref) TvrViewrefGetView(ref, &spin->view);
  spin->reserved = nullptr;
}

// The record owns only its motion state and its copy of the client operations; window, document
// and view are just referred to.
void free_record(TvrSpinData* spin) {
  delete spin->motion;
  delete spin->ops;
  delete spin;
}

TvrSpinData* record_of(TvrWindow* window) {
  TvrSpinData* spin = nullptr;
  itvrSpGetSpinData(window, &spin);
  return spin;
}

// Client operations are optional, so an empty slot is skipped.
void notice(TvrSpinData* spin, int (*slot)(TvrWindow*, TvrView*, TvrSpinClientState*)) {
  if (slot) slot(spin->window, spin->view, &spin->client);
}

}  // namespace

// The environment is read when the first record is created; before that, this returns the built-in
// defaults.
TvrSpinSettings itvrSpGetSettings() {
  return TvrSpinSettings{g_settings.hot_middle ? 1 : 0, g_settings.spring ? 1 : 0,
                         g_settings.hot_drill ? 1 : 0, g_settings.hot_drill_modified ? 1 : 0};
}

// Answers 1 only in run mode 1 with a trail version below 1251; outside that mode the version is
// not checked.
int32_t TvrSpTrailTooOld() { return get_app_run_mode() == 1 && trl_vers_is_less(1251) ? 1 : 0; }

TvrStatus TvrSpShowMarker(TvrWindow* window) {
  const TvrStatus rc = itvrObjectCheckReadable(window, TVR_T_WINDOW);
  if (rc != TVR_OK) return rc;
  TvrSpinData* spin = nullptr;
  // A window without a navigation record has no marker to show.
  if (itvrSpGetSpinData(window, &spin) != TVR_OK || !spin || !spin->motion) return TVR_OK;
  TvrGPU* marker = spin->motion->marker_gpu;
  if (!marker) return TVR_OK;
  return TvrWindowDisplayGPU(window, spin->view_ref, marker, nullptr, nullptr);
}

TvrStatus itvrSpAttach(TvrSpinData* spin, TvrCallback* cb) {
  return TvrWindowAddCallback(spin->window, cb);
}
TvrStatus itvrSpDetach(TvrSpinData* spin, TvrCallback* cb) {
  return TvrWindowRemoveCallback(spin->window, cb);
}

void itvrSpSetButtonMask(TvrSpinData* spin, int32_t mask) {
  if (spin->button_cb) TvrCallbackSetEventMask(spin->button_cb, mask);
}

// Puts the motion state back to its starting values. The sub-motion, the motion id, the callbacks,
// the marker and the step timing switches are not touched, so a reset does not by itself end a
// navigation.
TvrStatus itvrSpResetState(TvrSpinData* spin) {
  TvrSpinClientState* cs = &spin->client;
  TvrSpinMotion* m = spin->motion;
  cs->state_bits = 0;
  cs->motion_running = 0;
  cs->press_x = cs->press_y = -999999.0;
  spin->real_time = 1;
  m->style = TVR_SP_STYLE_DIRECT;
  m->active = m->spring_latch = m->hot_drill = 0;
  m->zoom_by_ctrl = m->held = m->pan_by_shift = m->hot = m->end_at_release = m->swallow_release = 0;
  m->right_button_value = 0;
  m->recorded_step_time = 0.0;
  m->skip_redraw = m->restart_step_timer = m->fly_armed = 0;
  // Camera working values.
  m->centre_kind = m->roll_follow = m->target_picked = m->target_locked = 0;
  m->centre_pending = m->centre_saved = 0;
  m->pan_follow = m->zoom_follow = m->spin_follow = 0;
  m->step_flag = 1;
  m->step_roll = 0;
  m->saved_ref_viewport = TvrViewMap{1.0, 0, 0.0, 0.0};
  m->saved_window_viewport = TvrViewMap{1.0, 0, 0.0, 0.0};
  m->fly_speed_change = 0;
  m->fly_faster = 1;
  m->fly_reset_side = m->fly_turn_left = m->fly_turn_right = 0;
  m->pick_stale = 1;
  m->pending_scale = 1.0;
  m->fly_speed = 1.0;
  m->near_distance = m->far_distance = 0.0;
  m->step_magnitude = 0.0;
  const double zero[3] = {0, 0, 0}, x[3] = {1, 0, 0}, z[3] = {0, 0, 1};
  std::memcpy(m->step_direction, z, sizeof z);
  std::memcpy(m->motion_direction, zero, sizeof zero);
  std::memcpy(m->moving_point, zero, sizeof zero);
  std::memcpy(m->pick_cache, zero, sizeof zero);
  // The cache holds two vectors: the first three values are a point, the last three a direction,
  // which starts as the x axis.
  std::memcpy(m->pick_cache + 3, x, sizeof x);
  std::memcpy(m->centre_window, zero, sizeof zero);
  std::memcpy(m->saved_centre_window, zero, sizeof zero);
  std::memcpy(m->snap_pointer, zero, sizeof zero);
  std::memcpy(m->model_centre_window, zero, sizeof zero);
  // Converts through the record's view, so the view has to be bound before a reset;
  // itvrSpInitSpinData and itvrSpRefreshView both do it in that order.
  itvrSpWindowToWorld(spin, zero, m->centre_world);
  std::memcpy(m->saved_centre_world, zero, sizeof zero);
  std::memcpy(m->model_centre_world, zero, sizeof zero);
  // The window point one unit along x from the centre. It matches centre_direction, set to the x
  // axis just below.
  itvrSpWindowToWorld(spin, x, m->centre_plus_dir_world);
  std::memcpy(m->centre_direction, x, sizeof x);
  std::memcpy(m->studio_anchor, zero, sizeof zero);
  std::memcpy(m->spin_axis, x, sizeof x);
  std::memcpy(m->centre_dir_world, x, sizeof x);
  return TVR_OK;
}

// Returns the window's record, creating it on first use. An existing record is bound to the given
// view and reset, but keeps its client operations, so ops matters only on the first call.
TvrStatus itvrSpInitSpinData(TvrWindow* window, TvrViewref* view_ref, int16_t allow_3d,
                             const TvrSpinClientOps* ops, TvrSpinData** out) {
  // Cleared first, so that when this function fails no earlier record remains the current one.
  itvrSpSetCurrent(nullptr);
  if (!out) return TVR_NULL_OUTPUT;
  *out = nullptr;
  TvrDocument* document = nullptr;
  TvrStatus rc = TvrWindowGetDocument(window, &document);
  if (rc != TVR_OK) return rc;
  TvrSpinData* spin = nullptr;
  void* found = nullptr;
  if (TvrObjectGetAppdataPointer(window, kSpinKey, &found) != TVR_OK || !found) {
    spin = new TvrSpinData{};
    spin->ops = new TvrSpinClientOps{};
    spin->motion = new TvrSpinMotion{};
    // -1 stands for no saved mode; a zero-filled record would look as if mode 0 had to be
    // restored.
    spin->saved_real_time = -1;
    rc = TvrObjectSetAppdataPointer(window, kSpinKey, spin);
    // With the destroy function registered, the record is released together with the window's
    // application data.
    if (rc == TVR_OK) rc = TvrObjectSetAppdataDestroyFunc(window, kSpinKey, itvrSpDestroySpinData);
    if (rc != TVR_OK) {
      // The window's entry is removed before the record is freed, so the key does not keep
      // pointing at freed memory.
      TvrObjectDeleteAppdata(window, kSpinKey);
      free_record(spin);
      return rc;
    }
    bind_view(spin, window, view_ref);
    spin->requested_style = 0;
    spin->client.allow_3d = allow_3d;
    TvrSpinMotion* m = spin->motion;
    m->motion_id = -1;
    m->first_step_pending = 1;
    m->record_step_times = m->replay_step_times = 0;
    m->step_time_factor = 1.0;
    itvrSpCopyClientOps(spin, ops);
    itvrSpResetState(spin);
    apply_settings(spin);
  } else {
    spin = static_cast<TvrSpinData*>(found);
    bind_view(spin, window, view_ref);
    spin->client.allow_3d = allow_3d;
    itvrSpResetState(spin);
  }
  spin->document = document;
  *out = spin;
  // The reset has just cleared motion_running, so this creates the marker GPU if needed and
  // removes an old marker, but records no new one.
  itvrSpRecordMarker(window, spin);
  itvrSpSetCurrent(spin);
  return TVR_OK;
}

// *out is null on every failure, so callers may test either the status or the pointer.
TvrStatus itvrSpGetSpinData(TvrWindow* window, TvrSpinData** out) {
  if (!out) return TVR_NULL_OUTPUT;
  *out = nullptr;
  void* found = nullptr;
  const TvrStatus rc = TvrObjectGetAppdataPointer(window, kSpinKey, &found);
  if (rc != TVR_OK) return rc;
  if (!found) return TVR_FAILED;
  *out = static_cast<TvrSpinData*>(found);
  return TVR_OK;
}

TvrStatus itvrSpSetRealTime(TvrSpinData* spin, int16_t flag) {
  if (!spin) return TVR_FAILED;
  spin->real_time = flag;
  return TVR_OK;
}

// Starts a navigation once the client agrees. A refusal is returned as the client's own code
// before any state has changed. The client may also alter the motion kind and the 3-D permission
// through the pointers, so callers should read allow_3d only after this returns.
TvrStatus itvrSpBeginMotion(TvrSpinData* spin) {
  TvrSpinMotion* m = spin->motion;
  int32_t kind = 0, allow = spin->client.allow_3d;
  if (spin->ops->begin_motion) {
    const int refused = spin->ops->begin_motion(spin->window, spin->view, &spin->client, &kind,
                                                &allow, 1);
    if (refused != 0) return refused;
  }
  if (!m->hot) {
    // While waiting for a drag the motion callback is already attached, so only the sub-motion
    // changes; attaching again would register it twice.
    if (m->sub_motion == TVR_SP_SUB_WAIT_DRAG)
      m->sub_motion = TVR_SP_SUB_NONE;
    else
      itvrSpAttach(spin, spin->motion_cb);
  }
  m->client_motion_kind = kind;
  m->active = 1;
  spin->client.allow_3d = allow;
  // The mode is saved only when none is held, so the value restored at the end is the one from
  // before the navigation and not the mode set here.
  if (spin->saved_real_time == -1) {
    int16_t mode = 0;
    if (TvrWindowGetRealTimeMode(spin->window, &mode) == TVR_OK) {
      // The mask keeps a 16-bit mode apart from the -1 marker: a mode of -1 is stored as 65535,
      // and the cast back to int16_t on restore gives -1 again.
      spin->saved_real_time = mode & 0xffff;
      TvrWindowSetRealTimeMode(spin->window, spin->real_time);
    }
  }
  spin->client.motion_running = 1;
  // A scale given to TvrSpSetPendingScale between navigations is applied here, ahead of the
  // snapshot.
  itvrSpApplyPendingScale(spin);
  return itvrSpTakeSnapshot(spin);
}

// Undoes itvrSpBeginMotion: detaches the callback of the current sub-motion, tells the client,
// clears the flags and restores the real-time mode. Without an active navigation it returns at
// once, so a second call sends no second notice.
TvrStatus itvrSpEndMotion(TvrSpinData* spin) {
  TvrSpinMotion* m = spin->motion;
  if (!m->active) return TVR_OK;
  const TvrSpinClientOps* ops = spin->ops;
  switch (m->sub_motion) {
    case TVR_SP_SUB_NONE:
      if (!m->hot) itvrSpDetach(spin, spin->motion_cb);
      break;
    case TVR_SP_SUB_WAIT_DRAG: itvrSpDetach(spin, spin->motion_cb); break;
    case TVR_SP_SUB_ZOOM:
      itvrSpDetach(spin, spin->zoom_cb);
      // A zoom with spin_follow set is reported to the client as the end of a spin.
      notice(spin, m->spin_follow ? ops->spin_ends : ops->zoom_ends);
      break;
    case TVR_SP_SUB_SPIN:
      if (spin->client.allow_3d) {
        itvrSpDetach(spin, spin->spin_cb);
        notice(spin, ops->spin_ends);
      }
      break;
    case TVR_SP_SUB_PAN:
      itvrSpDetach(spin, spin->pan_cb);
      notice(spin, ops->pan_ends);
      break;
    case TVR_SP_SUB_FLY_SPIN:
      if (spin->client.allow_3d) itvrSpDetach(spin, spin->spin_cb);
      m->fly_running = 0;
      m->fly_speed_change = 0;
      notice(spin, ops->spin_ends);
      break;
    default: break;
  }
  // Has to be tested before the style is reset two lines below, or the timer would keep running.
  if (m->style == TVR_SP_STYLE_RATE || m->style == TVR_SP_STYLE_FLY) itvrSpStopClientTimer(spin);
  // The same mask with which "TvrBut" was created, put back in case it was changed through
  // itvrSpSetButtonMask.
  itvrSpSetButtonMask(spin, 0x373F);
  m->style = TVR_SP_STYLE_DIRECT;
  m->sub_motion = TVR_SP_SUB_NONE;
  m->spring_latch = m->active = 0;
  m->zoom_by_ctrl = m->held = m->pan_by_shift = m->hot = m->end_at_release = m->swallow_release = 0;
  m->fly_armed = 0;
  spin->client.motion_running = 0;
  if (spin->saved_real_time != -1) {
    TvrWindowSetRealTimeMode(spin->window, static_cast<int16_t>(spin->saved_real_time));
    spin->saved_real_time = -1;
  }
  itvrSpClearGesture(spin->window, spin);
  itvrSpReportEnd(spin);
  // With active and motion_running cleared, the step no longer counts as moving, so the client's
  // redraw is not skipped even during a replay, and the marker is removed.
  return itvrSpFinishStep(spin);
}

// Also reports the motion id of a program-driven navigation. The id is cleared after the call, so
// each id is reported once, and it is reported even if the navigation had already ended.
TvrStatus itvrSpEndMotionNotify(TvrSpinData* spin) {
  itvrSpEndMotion(spin);
  TvrSpinMotion* m = spin->motion;
  if (m->motion_id >= 0) {
    if (spin->ops->motion_ended) spin->ops->motion_ended(spin->window, m->motion_id);
    m->motion_id = -1;
  }
  return TVR_OK;
}

// ---- Client timer of the rate and fly styles ----

namespace {
// One timer for the whole process, with 0 meaning none. The stop function is kept beside it, so
// the timer is stopped with the function that belongs to the one that started it.
uintptr_t g_timer_id = 0;
decltype(TvrSpinClientOps::stop_timer) g_stop_timer = nullptr;
}  // namespace

TvrStatus itvrSpStartClientTimer(TvrSpinData* spin, int32_t interval, TvrSpinTimerFn fn) {
  // A running timer is left as it is: a second start changes neither its interval nor its
  // function.
  if (!spin->ops->start_timer || g_timer_id != 0) return TVR_OK;
  g_stop_timer = spin->ops->stop_timer;
  g_timer_id = spin->ops->start_timer(spin->window, spin->view, &spin->client, interval, fn,
                                      spin->window, spin);
  return TVR_OK;
}

TvrStatus itvrSpStopClientTimer(TvrSpinData* spin) {
  if (g_timer_id == 0) return TVR_OK;
  if (g_stop_timer) g_stop_timer(spin->window, spin->view, &spin->client, g_timer_id);
  // Cleared even if the client supplied no stop function; otherwise no timer could be started
  // again.
  g_timer_id = 0;
  return TVR_OK;
}

// ---- End of a navigation and end of a step ----

TvrStatus itvrSpReportEnd(TvrSpinData* spin) {
  TvrSpinMotion* m = spin->motion;
  // The camera report is made only for clients that also have end_motion, and before that call.
  if (spin->ops->end_motion) {
    if (spin->client.allow_3d && spin->ops->camera_report) {
      // Done before the report, because centre_world and centre_dir_world are passed to the client
      // below.
      itvrSpCentreOnStudioOrigin(spin);
      const double origin[3] = {0, 0, 0};
      // The transform starts as identity, which is what the client receives when the view has no
      // studio.
      double shown[3], s[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
      itvrSpStudioToWindow(spin, origin, shown);
      TvrStudio* studio = nullptr;
      if (spin->view && TvrViewGetStudio(spin->view, &studio) == TVR_OK && studio)
        TvrStudioGetTransform(studio, s);
      spin->ops->camera_report(spin->window, spin->view, &spin->client, m->centre_kind,
                               m->centre_world, m->centre_dir_world, shown, s);
    }
    // The client gets the address of a local copy, so a change it makes does not reach the record.
    int32_t kind = m->client_motion_kind;
    spin->ops->end_motion(spin->window, spin->view, &spin->client, &kind);
  }
  m->sub_motion = TVR_SP_SUB_NONE;
  return TVR_OK;
}

// Closes a step with a new marker and a redraw. Both are left out only if all three hold: run mode
// 1, a moving navigation, and a step marked as late by itvrSpTimeStep.
TvrStatus itvrSpFinishStep(TvrSpinData* spin) {
  TvrSpinMotion* m = spin->motion;
  int32_t moving = 0;
  TvrSpIsMovingRecord(spin, &moving);
  if (!(get_app_run_mode() == 1 && moving && m->skip_redraw)) {
    itvrSpRecordMarker(spin->window, spin);
    if (spin->ops->redraw) spin->ops->redraw(spin->window);
  }
  // The mark is valid for one step only.
  m->skip_redraw = 0;
  return TVR_OK;
}

// ---- Step timing ----

TvrStatus itvrSpTimeStep(TvrSpinData* spin) {
  // Measures the step in seconds and, during a replay, decides whether the redraw can be dropped
  // to catch up. itvrSpFinishStep acts on the result, so this has to run before it.
  TvrSpinMotion* m = spin->motion;
  m->skip_redraw = 0;
  if (m->record_step_times || m->replay_step_times) {
    const int64_t now = zizClockNowUs();
    // A requested restart moves the base to now, so that step measures 0. Without a request the
    // base is not moved here.
    if (m->restart_step_timer) m->step_timer_us = now;
    // The clock counts microseconds: a difference of 250000 becomes 0.25.
    double step = static_cast<double>(now - m->step_timer_us) / 1e6;
    // Written before the replay factor is applied, so the trail holds the unscaled time. It is
    // written for "TvrTime", whose handler time_event stores the value for the following step on
    // replay.
    if (m->record_step_times) itvrTrailWriteGeneric(spin->window, spin->time_cb, u" ", 0, step);
    if (m->replay_step_times && get_app_run_mode() == 1 && m->recorded_step_time > 0.0) {
      step *= m->step_time_factor;
      // The step is late when its scaled time exceeds the recorded one. With 0.10 recorded and
      // 0.06 measured, a factor of 1 draws the step, while a factor of 2 gives 0.12 and skips it.
      if (!(m->recorded_step_time >= step)) m->skip_redraw = 1;
      if (g_settings.timing_report) {
        const double diff = m->recorded_step_time - step;
        out_printf("times trail = %15.10lf run = %15.10lf diff = %15.10lf\n", m->recorded_step_time,
                   step, diff);
        if (diff < 0) out_printf("SKIP \n");
      }
    }
    // During a replay with a recorded time this is the scaled value, otherwise the measured one.
    m->last_step_time = step;
  }
  m->restart_step_timer = 0;
  return TVR_OK;
}

TvrStatus TvrSpSetRecordTimes(TvrWindow* window, int32_t flag) {
  // Without a window the flag becomes the default for records created later.
  if (!window) {
    g_settings.default_record = flag;
    return TVR_OK;
  }
  TvrSpinData* spin = record_of(window);
  if (!spin) return TVR_FAILED;
  spin->motion->record_step_times = flag;
  return TVR_OK;
}

TvrStatus TvrSpSetReplayTimes(TvrWindow* window, int32_t flag, double factor) {
  // A factor of 0 switches replay timing off and stores 1.0 in its place; the sign is dropped, so
  // -2 acts as 2.
  const bool keep = std::fabs(factor) != 0.0;
  const int32_t f = keep ? flag : 0;
  const double v = keep ? std::fabs(factor) : 1.0;
  if (!window) {
    g_settings.default_replay = f;
    g_settings.default_factor = v;
    return TVR_OK;
  }
  TvrSpinData* spin = record_of(window);
  if (!spin) return TVR_FAILED;
  spin->motion->replay_step_times = f;
  spin->motion->step_time_factor = v;
  return TVR_OK;
}

// ---- Queries and settings ----

int32_t tvri_set_spin_button_mode(int32_t value) { return g_settings.button_mode = value; }
int32_t tvri_get_spin_button_mode() { return g_settings.button_mode; }
int32_t tvri_set_spin_fixed_centre(int32_t value) { return g_settings.fixed_centre = value; }
int32_t tvri_get_spin_fixed_centre() { return g_settings.fixed_centre; }

TvrStatus TvrSpIsActive(TvrWindow* window) {
  TvrSpinData* spin = record_of(window);
  return spin && spin->motion->active ? TVR_OK : TVR_FAILED;
}

namespace {
// A window without a record answers TVR_FAILED for every style.
TvrStatus is_style(TvrWindow* window, int32_t style) {
  TvrSpinData* spin = record_of(window);
  return spin && spin->motion->style == style ? TVR_OK : TVR_FAILED;
}
}  // namespace

TvrStatus TvrSpIsStyle0(TvrWindow* window) { return is_style(window, TVR_SP_STYLE_DIRECT); }
TvrStatus TvrSpIsStyle1(TvrWindow* window) { return is_style(window, TVR_SP_STYLE_DEFERRED); }
TvrStatus TvrSpIsStyle2(TvrWindow* window) { return is_style(window, TVR_SP_STYLE_RATE); }
TvrStatus TvrSpIsStyle3(TvrWindow* window) { return is_style(window, TVR_SP_STYLE_FLY); }

TvrStatus TvrSpIsMovingRecord(TvrSpinData* spin, int32_t* flag) {
  if (!flag) return TVR_NULL_OUTPUT;
  *flag = 0;
  if (spin) {
    const TvrSpinMotion* m = spin->motion;
    // Waiting for a drag aside, an active navigation may also have no sub-motion yet, so active
    // alone does not count as moving. The deferred style is never reported as moving.
    if (m->active && m->sub_motion >= 1 && m->sub_motion <= 5 && m->style != TVR_SP_STYLE_DEFERRED)
      *flag = 1;
  }
  return TVR_OK;
}

TvrStatus TvrSpIsMoving(TvrWindow* window, int32_t* flag) {
  return TvrSpIsMovingRecord(record_of(window), flag);
}

// The request is used by the next TvrSpBegin and lasts only until then: both TvrSpBegin and
// TvrSpEnd set it back to 0.
TvrStatus TvrSpSetRequestedStyle(TvrWindow* window, int32_t style) {
  TvrSpinData* spin = record_of(window);
  if (!spin) return TVR_FAILED;
  spin->requested_style = style;
  return TVR_OK;
}

TvrStatus TvrSpSetPendingScale(void*, TvrSpinData** spin, double scale) {
  if (!spin || !*spin) return TVR_NULL_OUTPUT;
  // During a navigation the new scale is ignored, though the status is still TVR_OK.
  if (!(*spin)->motion->active) (*spin)->motion->pending_scale = scale;
  return TVR_OK;
}

TvrStatus TvrSpEndMotion(TvrWindow* window) {
  if (TvrSpinData* spin = record_of(window)) itvrSpEndMotion(spin);
  return TVR_OK;
}

// Without a record the status is still TVR_OK but out is not written, so the caller should
// initialise it.
TvrStatus TvrSpWindowToWorld(TvrWindow* window, const double* point, double* out) {
  if (TvrSpinData* spin = record_of(window)) itvrSpWindowToWorld(spin, point, out);
  return TVR_OK;
}

// A negative how ends the navigation without the client's motion_ended call; 0 or more reports the
// motion id as well.
TvrStatus TvrSpEnd(TvrWindow* window, int32_t how) {
  TvrSpinData* spin = record_of(window);
  if (!spin) return TVR_FAILED;
  TvrStatus rc = TVR_FAILED;
  if (spin->motion->active) {
    if (spin->client.allow_3d) notice(spin, spin->ops->spin_ends);
    if (how < 0)
      itvrSpEndMotion(spin);
    else
      itvrSpEndMotionNotify(spin);
    itvrSpFinishStep(spin);
    rc = TVR_OK;
  }
  // Cleared even when nothing was active, so an old request cannot influence the next navigation.
  spin->requested_style = 0;
  return rc;
}

TvrStatus TvrSpIsFlyable(TvrWindow* window) {
  TvrSpinData* spin = record_of(window);
  if (!spin || !spin->motion->active || !spin->client.allow_3d) return TVR_FAILED;
  return itvrSpProjectionKind(spin) != 0 ? TVR_OK : TVR_FAILED;
}

// ---- Program-driven navigation and the remaining record operations ----

namespace {

// Flying starts at the neutral speed 1.0 and without a locked target.
void arm_fly(TvrSpinData* spin) {
  spin->motion->fly_speed = 1.0;
  spin->motion->fly_armed = 1;
  spin->motion->target_locked = 0;
}

TvrStatus set_style(TvrWindow* window, int32_t style) {
  TvrSpinData* spin = record_of(window);
  if (!spin) return TVR_FAILED;
  TvrSpinMotion* m = spin->motion;
  if (style == TVR_SP_STYLE_FLY) {
    itvrSpCentreOnTarget(spin);
    arm_fly(spin);
  } else if (m->style == TVR_SP_STYLE_FLY) {
    itvrSpLeaveFly(spin);
  }
  m->style = style;
  itvrSpClearGesture(window, spin);
  return itvrSpFinishStep(spin);
}

}  // namespace

TvrStatus TvrSpSetStyle0(TvrWindow* window) { return set_style(window, TVR_SP_STYLE_DIRECT); }
TvrStatus TvrSpSetStyle1(TvrWindow* window) { return set_style(window, TVR_SP_STYLE_DEFERRED); }
TvrStatus TvrSpSetStyle2(TvrWindow* window) { return set_style(window, TVR_SP_STYLE_RATE); }
TvrStatus TvrSpSetStyle3(TvrWindow* window) { return set_style(window, TVR_SP_STYLE_FLY); }

// Starts a navigation from the program, in the style requested beforehand. It returns TVR_FAILED
// if one is already active and passes on the client's code if the start is refused.
TvrStatus TvrSpBegin(TvrWindow* window, int32_t motion_id) {
  TvrSpinData* spin = record_of(window);
  if (!spin) return TVR_FAILED;
  TvrSpinMotion* m = spin->motion;
  TvrStatus rc = TVR_FAILED;
  if (m->active) {
    // The running navigation goes on but loses its id, so its end is no longer reported through
    // motion_ended.
    m->motion_id = -1;
  } else {
    if (motion_id >= 0) m->motion_id = motion_id;
    rc = itvrSpBeginMotion(spin);
    if (rc == TVR_OK) {
      itvrSpReplaceCentre(spin);
      const int32_t asked = spin->requested_style;
      // Read after itvrSpBeginMotion, since the client may have changed the permission there.
      const bool allow = spin->client.allow_3d != 0;
      // Styles 1 and 2 are taken as asked. Style 3 needs 3-D, so a request for 3 without it gives
      // 0, as does any other value.
      m->style = (asked == 1 || asked == 2) ? asked : (asked == 3 && allow) ? 3 : 0;
      if (m->style == TVR_SP_STYLE_FLY) arm_fly(spin);
      if (allow && m->style != TVR_SP_STYLE_FLY && itvrSpRecentreOnModel(spin, 0) == TVR_OK) {
        // The recentred position is kept as the saved centre, in world and window coordinates;
        // centre_saved also makes the marker draw its cross.
        m->centre_saved = 1;
        std::memcpy(m->saved_centre_world, m->centre_world, sizeof m->saved_centre_world);
        std::memcpy(m->saved_centre_window, m->centre_window, sizeof m->saved_centre_window);
      }
      if (allow) notice(spin, spin->ops->spin_ends);
      itvrSpFinishStep(spin);
    }
  }
  spin->requested_style = 0;
  return rc;
}

TvrStatus itvrSpAttachView(TvrSpinData* spin, TvrDocument* document, TvrViewref* view_ref) {
  if (!spin) return TVR_FAILED;
  // The extents are not used; the query only shows that the document is usable before the record
  // is changed.
  double w = 0.0;
  const TvrStatus rc = TvrDocumentGetExtents(document, &w, nullptr);
  if (rc != TVR_OK) return rc;
  spin->document = document;
  spin->view_ref = view_ref;
  spin->view = nullptr;
  if (view_ref) TvrViewrefGetView(view_ref, &spin->view);
  return TVR_OK;
}

TvrStatus TvrSpSetClientPointer(TvrViewref* view_ref, void* pointer, TvrSpinData** spin) {
  if (!spin || !*spin) return TVR_NULL_OUTPUT;
  // A pointer for a view that is no longer bound is ignored without an error.
  if ((*spin)->view_ref == view_ref) (*spin)->reserved = pointer;
  return TVR_OK;
}

// Works on the current record, so it does nothing after an itvrSpInitSpinData that failed.
TvrStatus itvrSpFinishSpin() {
  TvrSpinData* spin = itvrSpCurrent();
  if (!spin) return TVR_OK;
  itvrSpReplaceCentre(spin);
  itvrSpHoldCentre(spin, 0, 0);
  const double x[3] = {1, 0, 0};
  // A rotation by 0.0, made between the two itvrSpHoldCentre calls; the axis has no influence on
  // the angle.
  itvrSpRotate(spin, x, 0.0);
  itvrSpHoldCentre(spin, 1, 0);
  return itvrSpRecordMarker(spin->window, spin);
}

TvrStatus itvrSpRefreshCentre(TvrSpinData* spin) {
  itvrSpReplaceCentre(spin);
  return itvrSpRecordMarker(spin->window, spin);
}

TvrStatus itvrSpCreateMarker(TvrWindow* window, TvrSpinData** spin) {
  if (spin && *spin) itvrSpRecordMarker(window, *spin);
  return TVR_OK;
}

TvrStatus itvrSpFitClipping(void*, TvrSpinData* spin) {
  // Projection kind 0 gets no refit, but the step is still finished and redrawn.
  if (itvrSpProjectionKind(spin) != 0) itvrSpRefit(spin, 1);
  return itvrSpFinishStep(spin);
}

namespace {

// A point of the root node's space in the space of a view object.
TvrStatus root_point_to(TvrViewref* view_ref, TvrView* view, void* object, const double* in,
                        double* out) {
  // The input is copied first, so each early return, and a transform that cannot be found, gives
  // the point back unchanged with TVR_OK.
  out[0] = in[0];
  out[1] = in[1];
  out[2] = in[2];
  TvrScene* scene = nullptr;
  TvrNode* root = nullptr;
  if (!view || TvrViewGetScene(view, &scene) != TVR_OK || !scene ||
      TvrSceneGetRootNode(scene, &root) != TVR_OK || !root || !object)
    return TVR_OK;
  double n[12];
  // A root node whose transform cannot be read is given an identity one before the space transform
  // is requested, so this query can modify the scene.
  if (TvrNodeGetTransform(root, n) != TVR_OK) {
    const double id[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    TvrNodeSetTransform(root, id);
  }
  double m[16];
  if (TvrObjectGetSpaceTransform(root, object, view_ref, m) == TVR_OK)
    itvrSpApplyTransform(m, in, out);
  return TVR_OK;
}

}  // namespace

TvrStatus TvrSpPointToStudio(TvrViewref* view_ref, TvrView* view, const double* in, double* out) {
  TvrStudio* studio = nullptr;
  // Without a view the studio stays null, and root_point_to then returns the point unchanged.
  if (view) TvrViewGetStudio(view, &studio);
  return root_point_to(view_ref, view, studio, in, out);
}

TvrStatus TvrSpPointToCamera(TvrViewref* view_ref, TvrView* view, const double* in, double* out) {
  TvrCamera* camera = nullptr;
  if (view) TvrViewGetCamera(view, &camera);
  return root_point_to(view_ref, view, camera, in, out);
}

TvrStatus TvrSpDumpViewports(TvrWindow* window, TvrViewref* view_ref) {
  return itvrSpDumpViewports(window, view_ref);
}

TvrStatus TvrSpDumpTransforms(TvrView* view) { return itvrSpDumpTransforms(view); }

// Binds the record to the first view reference of the window's document, or to none if there is no
// document or no view.
TvrStatus itvrSpRefreshView(TvrWindow* window) {
  TvrSpinData* spin = record_of(window);
  if (!spin) return TVR_FAILED;
  TvrDocument* document = nullptr;
  TvrWindowGetDocument(window, &document);
  TvrArray refs = nullptr;
  int32_t count = 0;
  if (!document || TvrDocumentGetViewrefs(document, &count, &refs) != TVR_OK || count <= 0) {
    spin->view_ref = nullptr;
    spin->view = nullptr;
  } else {
    auto* first = static_cast<TvrViewref*>(refs[0]);
    // Compared before bind_view overwrites the old reference.
    const bool changed = first != spin->view_ref;
    bind_view(spin, window, first);
    // Without a rebind operation this stays 0, and 3-D is switched off for the record.
    int32_t allow = 0;
    if (spin->ops->rebind) spin->ops->rebind(spin->window, spin->view, &spin->client, &allow);
    spin->client.allow_3d = allow;
    // An active navigation on the same view keeps its state; a different view, or no active
    // navigation, starts from a reset.
    if (changed || !spin->motion->active) itvrSpResetState(spin);
  }
  // Freed last, because the first reference is read from this array.
  if (refs) TvrArrayFree(&refs);
  return TVR_OK;
}
