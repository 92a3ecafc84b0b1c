// The navigation button state machine: for every pointer event that reaches
// a window's navigation, whether it starts, steers or ends a navigation and
// which camera motion it drives. Rules rewrite the buttons into virtual
// ones (zoom, pan, spin) for the start/stop step.
#include <cmath>
#include <cstring>

#include "fileaccess/hfz_ospath.h"
#include "basictk/report/dbg_err.h"
#include "tvr/tvrtoolkit/scene/tvr_camera.h"
#include "tvr/tvrtoolkit/frames/tvr_nav.h"
#include "tvr/tvrtoolkit/frames/tvr_navbutton.h"
#include "tvr/tvrtoolkit/frames/tvr_navrec.h"
#include "tvr/tvrtoolkit/activity/tvr_events.h"
#include "tvr/tvrtoolkit/activity/tvr_trail.h"
#include "tvr/tvrtoolkit/scene/tvr_view.h"

namespace {

// The process-wide press position of the last middle press; (0, 0) when none.
double g_press[2] = {0.0, 0.0};

// Modifier word bits.
constexpr int32_t kShift = 0x10000, kCtrl = 0x20000, kAlt = 0x80000;

// Event bits as the window hands them over.
constexpr int32_t kLeftPress = TVR_EV_LEFT_PRESS, kRightPress = TVR_EV_RIGHT_PRESS,
                  kMiddlePress = TVR_EV_MIDDLE_PRESS, kLeftRelease = TVR_EV_LEFT_RELEASE,
                  kRightRelease = TVR_EV_RIGHT_RELEASE, kMiddleRelease = TVR_EV_MIDDLE_RELEASE,
                  kLeftDouble = TVR_EV_LEFT_DOUBLE, kRightDouble = TVR_EV_RIGHT_DOUBLE,
                  kMiddleDouble = TVR_EV_MIDDLE_DOUBLE, kWheelOut = TVR_EV_WHEEL_OTHER;
// Physical presses; run_handlers tests them on the rewritten word, after doubles have already been
// turned into presses.
constexpr int32_t kPressBits = kLeftPress | kRightPress | kMiddlePress;
constexpr int32_t kSidePresses = kLeftPress | kRightPress;
constexpr int32_t kSideReleases = kLeftRelease | kRightRelease;
constexpr int32_t kMove = TVR_EV_MOVE_X | TVR_EV_MOVE_Y;
// Either wheel direction. The wheel step tells them apart by testing kWheelOut alone.
constexpr int32_t kWheel = TVR_EV_WHEEL_ONE | TVR_EV_WHEEL_OTHER;

// Virtual buttons of the start/stop step: the rules rewrite the event's
// button bits into motions.
constexpr int32_t kZoomPress = 0x1, kPanPress = 0x2, kSpinPress = 0x4, kZoomRelease = 0x8,
                  kPanRelease = 0x10, kSpinRelease = 0x20;
// Cleared whenever a press is rewritten. kGestures tries the zoom and pan releases before the spin
// press, so a leftover release bit would run in place of the press.
constexpr int32_t kReleases = kZoomRelease | kPanRelease | kSpinRelease;
// A rewrite that leaves no middle bit behind.
constexpr int32_t kMiddleAndReleases = kSpinPress | kReleases;

// "TvrBut" masks: every input bit but the middle double press while idle,
// all of them while the spring latch holds; during a motion only its release.
constexpr int32_t kIdleMask = 0x373F, kSpringMask = TVR_EV_INPUT_BITS;
// Without 3-D the pan also takes the left and right presses.
constexpr int32_t kFlatPanMask = kLeftPress | kRightPress;

// Alt is not looked at here: callers that must tell Shift+Ctrl from Alt+Shift+Ctrl test kAlt
// themselves.
bool shift_ctrl(int32_t k) { return (k & kShift) && (k & kCtrl); }
// Alt does not spoil the match: Shift+Alt, 0x90000, still counts as Shift only.
bool shift_only(int32_t k) { return (k & kShift) && !(k & kCtrl); }
bool ctrl_only(int32_t k) { return (k & kCtrl) && !(k & kShift); }
bool any_modifier(int32_t k) { return (k & (kShift | kCtrl | kAlt)) != 0; }
// Clears first and sets afterwards, so a bit named in both masks ends up set.
int32_t rewrite(int32_t f, int32_t clear, int32_t set) { return (f & ~clear) | set; }

// Compares with g_press, which wait_for_drag fills and start_hot zeroes, so the answer means
// something only for a press still waiting for its drag. TVR_OK counts as near.
bool near_press(TvrSpinData* spin, const double* position) {
  const double ref[3] = {g_press[0], g_press[1], 0};
  return itvrSpNearPoint(spin, position, ref) == TVR_OK;
}

// Keeps the centre in both world and window coordinates as one pair. clear_centre drops the pair
// by resetting centre_saved and leaves the stale numbers in place.
void save_centre(TvrSpinData* spin) {
  TvrSpinMotion* m = spin->motion;
  m->centre_saved = 1;
  std::memcpy(m->saved_centre_world, m->centre_world, sizeof m->saved_centre_world);
  std::memcpy(m->saved_centre_window, m->centre_window, sizeof m->saved_centre_window);
}

// A failed recentring saves nothing, so an earlier saved centre and its flag stay as they were.
void recentre_and_save(TvrSpinData* spin) {
  if (itvrSpRecentreOnModel(spin, 0) == TVR_OK) save_centre(spin);
}

// Client slots are optional; an empty one is skipped, so handlers can announce begin and end
// without testing the slot first.
void notice(TvrSpinData* spin, int (*slot)(TvrWindow*, TvrView*, TvrSpinClientState*)) {
  if (slot) slot(spin->window, spin->view, &spin->client);
}

// The mask to restore when a gesture's own release mask is no longer needed. The latch must widen
// it, because while latched any input event may be the one that shows Shift+Ctrl were let go.
int32_t release_mask(const TvrSpinMotion* m) { return m->spring_latch ? kSpringMask : kIdleMask; }

// Tests the style at the time of the call, so a deferred release must have its style restored by
// direct_step before coming here. The timer of a fly is left running.
void stop_timer(TvrSpinData* spin) {
  if (spin->motion->style == TVR_SP_STYLE_RATE) itvrSpStopClientTimer(spin);
}

// Does nothing unless the motion has the style asked for, so press handlers call it
// unconditionally. The press is stored in the client state before the timer starts, because
// run_timer replays it from there.
void start_timer(TvrSpinData* spin, int32_t style, int32_t interval, TvrSpinTimerFn fn,
                 const double* position, int32_t flags, int32_t modifiers, TvrCallback* cb) {
  if (spin->motion->style != style || !spin->ops->start_timer) return;
  TvrSpinClientState* cs = &spin->client;
  cs->press_x = cs->fly_start_x = position[0];
  cs->press_y = cs->fly_start_y = position[1];
  cs->fly_start_flags = flags;
  cs->fly_start_modifiers = modifiers;
  spin->repeated = cb;
  itvrSpStartClientTimer(spin, interval, fn);
}

// Each tick repeats the motion with the stored press instead of a new pointer position. The
// position is copied, so a motion that changes its argument cannot disturb the stored one. The
// motion's result is dropped and 1 is returned.
int run_timer(TvrWindow* window, TvrSpinData* spin,
              int (*motion)(TvrWindow*, double*, int32_t, int32_t, TvrCallback*)) {
  double pos[3] = {spin->client.fly_start_x, spin->client.fly_start_y, 0};
  motion(window, pos, spin->client.fly_start_flags, spin->client.fly_start_modifiers,
         spin->repeated);
  return 1;
}

// These three adapt the pointer callbacks to the timer's signature, so a tick and a drag go
// through the same motion_step.
int pan_timer(TvrWindow* w, TvrSpinData* s) { return run_timer(w, s, _itvrSpPanCb); }
int zoom_timer(TvrWindow* w, TvrSpinData* s) { return run_timer(w, s, _itvrSpZoomCb); }
int spin_timer(TvrWindow* w, TvrSpinData* s) { return run_timer(w, s, _itvrSpSpinCb); }

// The event as a trail line; dropped unless a trail is being recorded.
void write_mouse(TvrWindow* window, TvrCallback* cb, const double* position, int32_t flags,
                 int32_t modifiers) {
  itvrTrailWriteMouse(window, cb, position, static_cast<uint32_t>(flags),
                      static_cast<uint32_t>(modifiers));
}

// Starts from null, so a lookup that sets nothing gives null, which the callbacks test for.
TvrSpinData* record_of(TvrWindow* window) {
  TvrSpinData* spin = nullptr;
  itvrSpGetSpinData(window, &spin);
  return spin;
}

// One motion step driven by a pointer event or a timer repeat.
int motion_step(TvrWindow* window, double* position, int32_t flags, int32_t modifiers,
                TvrCallback* cb,
                int (*step)(TvrSpinData*, TvrWindow*, double*, int32_t, int32_t, TvrCallback*),
                bool spin_step, const char* name) {
  if (TvrSpTrailTooOld())
    dbg_err_crash(name, "Smart Spin callback not valid in trail version < 1251");
  TvrSpinData* spin = record_of(window);
  if (!spin || !spin->view) return 1;
  itvrSpTimeStep(spin);
  // Recorded before the step runs, so the trail also holds events for which the step reports no
  // change, and holds the position as it came in.
  write_mouse(window, cb, position, flags, modifiers);
  // A nonzero result means the view needs finishing. Zero skips both the fly step and the finish,
  // yet the event still counts as handled.
  if (step(spin, window, position, flags, modifiers, cb)) {
    if (spin_step && spin->motion->style == TVR_SP_STYLE_FLY && spin->motion->target_picked)
      itvrSpFlyStep(spin);
    itvrSpFinishStep(spin);
  }
  return 0;
}

// A deferred-style release runs the motion once more directly when its
// follow-up flag says the gesture left the dead zone.
void direct_step(TvrSpinData* spin, int (*motion)(TvrWindow*, double*, int32_t, int32_t, TvrCallback*),
                 TvrWindow* window, double* position, int32_t flags, int32_t modifiers,
                 TvrCallback* cb) {
  // The style is changed just for the length of the call, so that the callback takes the direct
  // path. It is put back to deferred without looking at what it was, so callers must have checked
  // for the deferred style first.
  TvrSpinMotion* m = spin->motion;
  m->style = TVR_SP_STYLE_DIRECT;
  motion(window, position, flags, modifiers, cb);
  m->style = TVR_SP_STYLE_DEFERRED;
}

}  // namespace

int _itvrSpPanCb(TvrWindow* window, double* position, int32_t flags, int32_t modifiers,
                 TvrCallback* cb) {
  return motion_step(window, position, flags, modifiers, cb, itvrSpPanStep, false, "_itvrSpPanCb");
}
int _itvrSpZoomCb(TvrWindow* window, double* position, int32_t flags, int32_t modifiers,
                  TvrCallback* cb) {
  return motion_step(window, position, flags, modifiers, cb, itvrSpZoomStep, false, "_itvrSpZoomCb");
}
int _itvrSpSpinCb(TvrWindow* window, double* position, int32_t flags, int32_t modifiers,
                  TvrCallback* cb) {
  // Spin is the one motion that passes true, so a fly advances from the spin callback and from
  // spin_timer, not from pan or zoom.
  return motion_step(window, position, flags, modifiers, cb, itvrSpSpinStep, true, "_itvrSpSpinCb");
}

// Answers TVR_OK even when no motion began. Code that needs to know looks at active afterwards, as
// middle_press does through idle.
TvrStatus itvrSpBeginFromPress(TvrSpinData* spin) {
  // A start_from_press slot takes over the whole start, including any recentring.
  if (spin->ops->start_from_press) {
    spin->ops->start_from_press(spin->window, spin->motion->motion_id);
    return TVR_OK;
  }
  if (itvrSpBeginMotion(spin) == TVR_OK) {
    itvrSpReplaceCentre(spin);
    // A fly keeps its centre, and in 2-D there is no model centre to turn about, so both skip the
    // recentring.
    if (spin->client.allow_3d && spin->motion->style != TVR_SP_STYLE_FLY) recentre_and_save(spin);
  }
  return TVR_OK;
}

// One wheel notch, usable with or without a running navigation. When idle it is bracketed by
// before_step and after_step, and the centre is put back at the end. The window must have a spin
// record, which itvrSpButtonCb has checked before it gets here.
int itvrSpWheelStep(TvrWindow* window, double* position, int32_t flags, int32_t modifiers,
                    TvrCallback*, int32_t* redraw) {
  TvrSpinData* spin = record_of(window);
  TvrSpinMotion* m = spin->motion;
  int32_t result = 0;
  if (spin->ops->before_step && !m->active) {
    int32_t allow = spin->client.allow_3d;
    // A nonzero answer from the slot cancels the zoom. The event still counts as handled, and the
    // slot's wish for allow_3d is dropped.
    if (spin->ops->before_step(spin->window, spin->view, &spin->client, &result, &allow) != 0)
      return 0;
    spin->client.allow_3d = allow;
  }
  if (m->first_step_pending) {
    // Cleared before the refit, so the refit is done at most once for each time the flag is
    // raised.
    m->first_step_pending = 0;
    if (itvrSpProjectionKind(spin) != 0) itvrSpRefit(spin, 1);
  }
  m->centre_kind = 0;
  double depth[3];
  itvrSpWorldToWindow(spin, m->centre_world, depth);
  // The pointer has no depth of its own, so it borrows that of the present centre. The zoom then
  // works about the point under the pointer at that depth.
  const double p[3] = {position[0], position[1], depth[2]}, x[3] = {1, 0, 0};
  itvrSpSetCentre(spin, p, x);
  m->snap_pointer[0] = m->snap_pointer[1] = m->snap_pointer[2] = -999.0;
  // Ctrl gives the coarse step and Shift the fine one; with both held Ctrl wins. The other
  // direction uses the reciprocal, so a notch each way cancels: 1.25 times 0.8 is 1.
  double f = 1.25;
  if (modifiers & kCtrl)
    f = 1.5;
  else if (modifiers & kShift)
    f = 1.125;
  itvrSpHoldCentre(spin, 0, 0);
  itvrSpZoomBy(spin, (flags & kWheelOut) ? 1.0 / f : f);
  itvrSpHoldCentre(spin, 1, 0);
  // Outside a navigation the centre must not stay under the pointer, so it returns to the studio
  // origin's place in the window. Its depth is measured again because the zoom may have changed
  // it. A running navigation keeps the new centre.
  if (!m->active) {
    const double origin[3] = {0, 0, 0};
    double o[3];
    itvrSpStudioToWindow(spin, origin, o);
    itvrSpWorldToWindow(spin, m->centre_world, depth);
    const double back[3] = {o[0], o[1], depth[2]};
    itvrSpSetCentre(spin, back, x);
  }
  if (spin->ops->redraw) spin->ops->redraw(spin->window);
  // Gets the value before_step left in result, or 0 when there is no such slot.
  if (!m->active && spin->ops->after_step)
    spin->ops->after_step(spin->window, spin->view, &spin->client, result);
  // The window was already redrawn through its slot, so the caller is told that nothing is left to
  // do. A null redraw is allowed, and moves_and_wheel passes one.
  if (redraw) *redraw = 0;
  return 0;
}

// The first middle press aims and takes off if a target was hit; a miss leaves everything stopped
// with *redraw at 0. Pressing again in flight speeds the fly up.
TvrStatus itvrSpFlyStart(TvrWindow*, double* position, int32_t flags, int32_t modifiers,
                         TvrCallback* cb, int32_t* redraw, TvrSpinData* spin) {
  TvrSpinMotion* m = spin->motion;
  *redraw = 0;
  if (!m->fly_running) {
    // Must come before the test below, which reads whether this aim picked a target.
    itvrSpSpinBegin(spin->window, position, spin);
    if (m->target_picked) {
      m->sub_motion = TVR_SP_SUB_FLY_SPIN;
      m->fly_running = m->fly_reset_side = m->fly_speed_change = m->fly_faster = 1;
      m->fly_speed = 1.1;
      notice(spin, spin->ops->fly_begins);
      itvrSpAttach(spin, spin->spin_cb);
      // The flight moves by this timer, which replays the press through the spin callback even
      // when the pointer rests.
      start_timer(spin, TVR_SP_STYLE_FLY, 12, spin_timer, position, flags, modifiers, cb);
      *redraw = 1;
    }
  } else {
    m->fly_speed_change = 1;
    m->fly_faster = 1;
    // The comparison is with exactly 1.0. There a speed-up clears fly_reset_side, while a
    // slow-down in itvrSpFlyButtonCb sets it.
    if (m->fly_speed == 1.0) m->fly_reset_side = 0;
  }
  return TVR_OK;
}

// Letting go of the middle button holds the present speed and does not land the fly, unless
// end_at_release asks for the navigation to end. A running fly wants no redraw from here, since
// its timer steps finish themselves in motion_step.
TvrStatus itvrSpFlyEnd(TvrSpinData* spin, int32_t* redraw) {
  TvrSpinMotion* m = spin->motion;
  m->fly_speed_change = 0;
  if (m->end_at_release) {
    itvrSpEndMotionNotify(spin);
    *redraw = 0;
  } else {
    *redraw = m->fly_running ? 0 : 1;
  }
  return TVR_OK;
}

// The buttons as a fly reads them: sides turn, middle speeds up. Returns 1 when no branch takes
// the event, which in 2-D includes the middle button.
int itvrSpFlyButtonCb(TvrWindow* window, double* position, int32_t flags, int32_t modifiers,
                      TvrCallback* cb, int32_t* redraw, TvrSpinData* spin) {
  TvrSpinMotion* m = spin->motion;
  // A side press while a turn is already on slows the fly. With left down, a right press sets
  // fly_speed_change to 1 and fly_faster to 0, then both turn flags are on. Pressing the same side
  // again in flight sets the opposite flag as well.
  const auto turn = [&](int32_t& same, int32_t& other) {
    if (m->fly_running && (m->fly_turn_left || m->fly_turn_right)) {
      m->fly_speed_change = 1;
      m->fly_faster = 0;
      if (m->fly_speed == 1.0) m->fly_reset_side = 1;
    }
    if (m->fly_running && same) other = 1;
    same = 1;
    // run_timer reads the modifiers back from here, so the next tick already flies with the new
    // ones.
    spin->client.fly_start_modifiers = modifiers;
    return 0;
  };
  if (flags & kLeftPress) return turn(m->fly_turn_left, m->fly_turn_right);
  if (flags & kRightPress) return turn(m->fly_turn_right, m->fly_turn_left);
  if (flags & kSideReleases) {
    // Releasing either side button clears both turns, even if the other is still down.
    m->fly_speed_change = m->fly_turn_left = m->fly_turn_right = 0;
    return 0;
  }
  if ((flags & kMiddlePress) && spin->client.allow_3d)
    return itvrSpFlyStart(window, position, flags, modifiers, cb, redraw, spin);
  if ((flags & kMiddleRelease) && spin->client.allow_3d) return itvrSpFlyEnd(spin, redraw);
  return 1;
}

namespace {

// What the start/stop step's handlers share.
struct Gesture {
  TvrWindow* window;
  double* position;
  int32_t flags, modifiers;
  TvrCallback* cb;
  int32_t* redraw;
  TvrSpinData* spin;
  TvrSpinMotion* m;
  bool grabbed;  // hot or held: the motion's own release ends it
};

void zoom_press(Gesture& g) {
  TvrSpinData* spin = g.spin;
  g.m->sub_motion = TVR_SP_SUB_ZOOM;
  itvrSpAttach(spin, spin->zoom_cb);
  // The mask names the release that will end this zoom: the middle one when the middle button
  // drives the motion, otherwise the left.
  itvrSpSetButtonMask(spin, g.grabbed ? kMiddleRelease : kLeftRelease);
  // Aiming comes before the notice, so a client slot sees the gesture already set up.
  itvrSpZoomBegin(g.window, g.position, spin);
  notice(spin, spin->ops->zoom_begins);
  start_timer(spin, TVR_SP_STYLE_RATE, 3, zoom_timer, g.position, g.flags, g.modifiers, g.cb);
  *g.redraw = 1;
}

void zoom_release(Gesture& g) {
  TvrSpinData* spin = g.spin;
  TvrSpinMotion* m = g.m;
  bool spin_end = false;
  // Detached first, so that no further drag event can step the zoom while it is being closed.
  itvrSpDetach(spin, spin->zoom_cb);
  itvrSpSetButtonMask(spin, release_mask(m));
  if (m->style == TVR_SP_STYLE_DEFERRED) {
    // A zoom drag can have turned into a spin. The follow flags tell which motion the pointer
    // made, and that one gets the final direct step.
    if (m->zoom_follow == 1) {
      direct_step(spin, _itvrSpZoomCb, g.window, g.position, g.flags, g.modifiers, g.cb);
    } else if (m->spin_follow == 1) {
      spin_end = true;
      direct_step(spin, _itvrSpSpinCb, g.window, g.position, g.flags, g.modifiers, g.cb);
    }
  }
  // Reset after direct_step, so that final step still finds the zoom as the current sub-motion.
  m->sub_motion = TVR_SP_SUB_NONE;
  // Repeats the test outside the deferred branch, so that in other styles a drag that became a
  // spin is also announced as a spin's end.
  if (m->spin_follow == 1) spin_end = true;
  stop_timer(spin);
  if (itvrSpProjectionKind(spin) != 0 && m->target_picked && m->target_locked)
    itvrSpTargetSettle(spin);
  itvrSpZoomEnd(g.window, g.position, spin);
  *g.redraw = 1;
  notice(spin, spin_end ? spin->ops->spin_ends : spin->ops->zoom_ends);
}

void pan_press(Gesture& g) {
  TvrSpinData* spin = g.spin;
  g.m->sub_motion = TVR_SP_SUB_PAN;
  itvrSpAttach(spin, spin->pan_cb);
  const int32_t flat = spin->client.allow_3d ? 0 : kFlatPanMask;
  // In 2-D the left and right presses join the mask, so they are still delivered during a pan.
  itvrSpSetButtonMask(spin, (g.grabbed ? kMiddleRelease : kRightRelease) | flat);
  itvrSpPanBegin(g.window, g.position, spin);
  notice(spin, spin->ops->pan_begins);
  start_timer(spin, TVR_SP_STYLE_RATE, 12, pan_timer, g.position, g.flags, g.modifiers, g.cb);
  *g.redraw = 1;
}

// Unless the target was picked, the spin centre stays where the pan left it.
void settle_centre_after_pan(TvrSpinData* spin) {
  TvrSpinMotion* m = spin->motion;
  if (m->target_picked) return;
  m->centre_kind = 0;
  if (spin->client.allow_3d) {
    itvrSpWorldToWindow(spin, m->centre_world, m->centre_window);
  } else {
    // Moves each window coordinate on by its distance from the target: with the centre at 5 and
    // the target at 3 it becomes 7.
    for (int i = 0; i < 3; ++i) m->centre_window[i] += m->centre_window[i] - m->target_window[i];
  }
}

// Ends the navigation if a side press asked for that. It must be a handler's last step, since it
// puts *redraw back to 0 after the handler has set it to 1.
void end_at_release(Gesture& g) {
  if (!g.m->end_at_release) return;
  itvrSpEndMotionNotify(g.spin);
  *g.redraw = 0;
}

void pan_release(Gesture& g) {
  TvrSpinData* spin = g.spin;
  TvrSpinMotion* m = g.m;
  itvrSpDetach(spin, spin->pan_cb);
  itvrSpSetButtonMask(spin, release_mask(m));
  if (m->style == TVR_SP_STYLE_DEFERRED && m->pan_follow == 1)
    direct_step(spin, _itvrSpPanCb, g.window, g.position, g.flags, g.modifiers, g.cb);
  m->sub_motion = TVR_SP_SUB_NONE;
  settle_centre_after_pan(spin);
  stop_timer(spin);
  itvrSpPanEnd(g.window, g.position, spin);
  *g.redraw = 1;
  notice(spin, spin->ops->pan_ends);
  end_at_release(g);
}

void spin_press(Gesture& g) {
  TvrSpinData* spin = g.spin;
  // There is nothing to spin in 2-D. The press takes a snapshot and clears the gesture, and no
  // sub-motion or callback is set up.
  if (!spin->client.allow_3d) {
    itvrSpTakeSnapshot(spin);
    itvrSpClearGesture(g.window, spin);
  } else {
    g.m->sub_motion = TVR_SP_SUB_SPIN;
    itvrSpAttach(spin, spin->spin_cb);
    itvrSpSpinBegin(g.window, g.position, spin);
    notice(spin, spin->ops->spin_begins);
    start_timer(spin, TVR_SP_STYLE_RATE, 12, spin_timer, g.position, g.flags, g.modifiers, g.cb);
  }
  *g.redraw = 1;
}

void spin_release(Gesture& g) {
  TvrSpinData* spin = g.spin;
  TvrSpinMotion* m = g.m;
  // Without 3-D no spin was attached, so just the end of the navigation below applies.
  if (spin->client.allow_3d) {
    itvrSpDetach(spin, spin->spin_cb);
    itvrSpSetButtonMask(spin, release_mask(m));
    if (m->style == TVR_SP_STYLE_DEFERRED && m->spin_follow == 1)
      direct_step(spin, _itvrSpSpinCb, g.window, g.position, g.flags, g.modifiers, g.cb);
    m->sub_motion = TVR_SP_SUB_NONE;
    stop_timer(spin);
    itvrSpSpinEnd(g.window, g.position, spin);
    *g.redraw = 1;
    notice(spin, spin->ops->spin_ends);
  }
  if (m->end_at_release) {
    end_at_release(g);
  } else if (m->style == TVR_SP_STYLE_FLY) {
    // Releasing the spin of a fly keeps the navigation and flies on.
    m->active = 1;
    m->end_at_release = 0;
    itvrSpFlyStart(g.window, g.position, g.flags, g.modifiers, g.cb, g.redraw, spin);
    // itvrSpFlyStart has just asked for a speed change; undone here, so that a release does not
    // accelerate the flight.
    m->fly_speed_change = 0;
    *g.redraw = 1;
  }
}

// The virtual buttons in the order they are tried; the first bit present acts.
const struct {
  int32_t bit;
  void (*run)(Gesture&);
} kGestures[] = {
    {kZoomPress, zoom_press}, {kZoomRelease, zoom_release}, {kPanPress, pan_press},
    {kPanRelease, pan_release}, {kSpinPress, spin_press}, {kSpinRelease, spin_release},
};

}  // namespace

// Runs at most one handler per call. With zoom release and spin press both set, 0xC, the zoom
// release runs and the spin press is ignored. Returns 1 when the word holds no virtual button.
int itvrSpStartStop(TvrWindow* window, double* position, int32_t flags, int32_t modifiers,
                    TvrCallback* cb, int32_t* redraw, TvrSpinData* spin) {
  // Whether the middle button drives the motion is fixed here, before a handler can change hot or
  // held.
  Gesture g{window, position, flags, modifiers, cb, redraw, spin, spin->motion,
            spin->motion->hot || spin->motion->held};
  for (const auto& row : kGestures) {
    if (flags & row.bit) {
      row.run(g);
      return 0;
    }
  }
  return 1;
}

namespace {

// The button state machine's view of one event: the rules read and rewrite
// the flag word f; a rule either ends the event with a result or lets it go
// on to the handlers.
struct Press {
  TvrWindow* window;
  // The caller's own array, not a copy: start_hot writes the press point into it, and the handlers
  // then begin there.
  double* position;
  int32_t f, k;
  TvrCallback* cb;
  TvrSpinData* spin;
  TvrSpinMotion* m;
  TvrSpinSettings st;
  int32_t bn;  // button navigation
  bool sp;     // spring mode with button navigation
  // Set when this move started a hot navigation at the press point: where
  // the pointer really is, for the first step.
  bool started_hot = false;
  double reached[2] = {0, 0};
  int32_t reached_flags = 0;
};

// handlers passes the rewritten event on, done ends it with a result, and next_case offers it to
// the rules further down. The result counts for done alone.
enum class Next { handlers, done, next_case };
struct Outcome {
  Next next;
  int result;
};
constexpr Outcome kHandlers{Next::handlers, 0};
constexpr Outcome kTryNext{Next::next_case, 0};
constexpr Outcome done(int result) { return {Next::done, result}; }

bool idle(const Press& e) { return !e.m->active; }
// Alt is excluded because Alt+Shift+Ctrl belongs to the style keys.
bool begins_spring(const Press& e) { return shift_ctrl(e.k) && !(e.k & kAlt); }

void clear_centre(TvrSpinMotion* m) {
  m->centre_pending = 0;
  m->centre_saved = 0;
}

// A middle release while waiting for a drag: the drag will not come.
void stop_waiting_for_drag(TvrSpinData* spin) {
  if (spin->motion->sub_motion != TVR_SP_SUB_WAIT_DRAG) return;
  itvrSpDetach(spin, spin->motion_cb);
  spin->motion->sub_motion = TVR_SP_SUB_NONE;
}

// Moves of a held middle button inside the drag tolerance do nothing; the
// release there resets the press.
bool small_drag(Press& e) {
  TvrSpinMotion* m = e.m;
  // Applies while a held press is still waiting to become a drag. Once the navigation is active or
  // hot, even tiny moves must get through.
  if (m->active || m->hot || !m->held || !(e.f & kMove) || !near_press(e.spin, e.position))
    return false;
  if (e.f & kMiddleRelease) {
    stop_waiting_for_drag(e.spin);
    itvrSpSetButtonMask(e.spin, kIdleMask);
    m->hot_drill = 0;
    m->held = 0;
  }
  return true;
}

// The rules test press bits alone, so without this a double press would pass them unnoticed. It
// runs after write_mouse, which therefore records the double as it came.
int32_t doubles_as_presses(int32_t f) {
  if (f & kMiddleDouble) f = rewrite(f, kMiddleDouble, kMiddlePress);
  if (f & kLeftDouble) f = rewrite(f, kLeftDouble, kLeftPress);
  if (f & kRightDouble) f = rewrite(f, kRightDouble, kRightPress);
  return f;
}

// A hot navigation: the middle release ends it, side buttons do nothing.
bool is_hot(const Press& e) { return e.m->hot; }
Outcome hot(Press& e) {
  if (e.f & kMiddleRelease) {
    itvrSpEndMotionNotify(e.spin);
    return done(0);
  }
  if (e.f & (kSidePresses | kSideReleases)) return done(0);
  // Moves go straight to the handlers; the rules below are not tried, so a wheel turn does not
  // reach the wheel step while hot.
  return kHandlers;
}

// Alt+Shift+Ctrl presses during a navigation: the middle one cycles the style.
bool is_style_keys(const Press& e) {
  return e.m->active && shift_ctrl(e.k) && (e.k & kAlt) && (e.f & kPressBits);
}
Outcome style_keys(Press& e) {
  if (!(e.f & kMiddlePress)) return done(0);
  TvrSpinMotion* m = e.m;
  // fly_armed is up only for the aim and the style change and is dropped straight after, so
  // armed_fly does not see it on the next press.
  m->fly_armed = 1;
  itvrSpSpinBegin(e.window, e.position, e.spin);
  itvrSpCycleStyle(e.window, e.position, e.f, e.k, e.spin, 0);
  m->fly_armed = 0;
  if (m->style == TVR_SP_STYLE_FLY) {
    int32_t redraw = 0;
    // The redraw answer is not needed, because the step is finished below in any case.
    itvrSpFlyStart(e.window, e.position, e.f, e.k, e.cb, &redraw, e.spin);
  }
  itvrSpClearGesture(e.window, e.spin);
  itvrSpFinishStep(e.spin);
  return done(0);
}

// The first middle press of an armed fly starts flying when it hits the target.
bool is_armed_fly(const Press& e) {
  return e.m->active && (e.f & kMiddlePress) && e.m->style == TVR_SP_STYLE_FLY && e.m->fly_armed;
}
Outcome armed_fly(Press& e) {
  // Disarmed before aiming, so a miss is not tried again on the next press.
  e.m->fly_armed = 0;
  itvrSpSpinBegin(e.window, e.position, e.spin);
  // A miss hands the same press on to middle_press, which treats it as an ordinary one.
  if (!e.m->target_picked) return kTryNext;
  int32_t redraw = 0;
  itvrSpFlyStart(e.window, e.position, e.f, e.k, e.cb, &redraw, e.spin);
  itvrSpClearGesture(e.window, e.spin);
  itvrSpFinishStep(e.spin);
  return done(0);
}

// Which navigation a middle press starts or ends; true when it ended one.
bool middle_press_starts(Press& e) {
  TvrSpinMotion* m = e.m;
  const bool sc = begins_spring(e);
  // Shift+Ctrl with the middle button. In spring mode it latches, and begins a navigation if none
  // runs. Without spring mode it toggles: idle begins one, running ends it. The spring cases must
  // be tested first, or the toggle would end a running navigation instead of latching it.
  if (e.st.spring && e.bn && idle(e) && sc) {
    m->spring_latch = 1;
    itvrSpBeginFromPress(e.spin);
  } else if (e.st.spring && e.bn && !idle(e) && sc) {
    m->spring_latch = 1;
  } else if (idle(e) && sc) {
    itvrSpBeginFromPress(e.spin);
  } else if (!idle(e) && sc) {
    itvrSpEndMotionNotify(e.spin);
    return true;
  } else if (m->style != TVR_SP_STYLE_FLY && idle(e)) {
    if (e.spin->client.allow_3d) itvrSpApplyPendingScale(e.spin);
    // Asks start_hot to recentre on the model once the drag really begins.
    m->centre_pending = 1;
  }
  return false;
}

// An idle press waits for the drag that starts a hot navigation.
void wait_for_drag(Press& e) {
  TvrSpinMotion* m = e.m;
  const int32_t k = e.k;
  // The modified drill setting counts when spring mode is off and Shift or Ctrl is held without
  // Alt. The plain setting needs no modifier.
  const bool drill = e.st.hot_drill || (!e.st.spring && e.st.hot_drill_modified && !(k & kAlt) &&
                                        (k & (kShift | kCtrl)));
  // g_press still holds an earlier press here, so this recognises a second press near it. It has
  // to run before g_press is overwritten below.
  if (drill && near_press(e.spin, e.position)) m->hot_drill = 1;
  m->sub_motion = TVR_SP_SUB_WAIT_DRAG;
  itvrSpAttach(e.spin, e.spin->motion_cb);
  g_press[0] = e.position[0];
  g_press[1] = e.position[1];
}

// The middle press as a virtual one: spin, or pan with Shift (and in 2-D),
// zoom with Ctrl.
void middle_as_virtual(Press& e) {
  TvrSpinMotion* m = e.m;
  const int32_t k = e.k;
  // Asked again on purpose: middle_press_starts may have begun a navigation, and then the
  // modifiers choose the motion.
  if (idle(e)) {
    e.f = rewrite(e.f, kReleases, kSpinPress);
  } else if (shift_only(k)) {
    e.f = rewrite(e.f, kMiddleAndReleases, kPanPress);
    // Remembered so that the release ends a pan even if Shift has been let go by then. The 2-D
    // case borrows the same flag without Shift.
    m->pan_by_shift = 1;
  } else if (ctrl_only(k)) {
    e.f = rewrite(e.f, kMiddleAndReleases, kZoomPress);
    m->zoom_by_ctrl = 1;
  } else if (!e.spin->client.allow_3d) {
    e.f = rewrite(e.f, kMiddleAndReleases, kPanPress);
    m->pan_by_shift = 1;
  } else {
    // A plain press in 3-D turns about the model, so the centre is moved there and saved before
    // the spin begins.
    if (m->style != TVR_SP_STYLE_FLY && !any_modifier(k)) recentre_and_save(e.spin);
    e.f = rewrite(e.f, kReleases, kSpinPress);
  }
}

bool is_middle_press(const Press& e) { return e.f & kMiddlePress; }
Outcome middle_press(Press& e) {
  TvrSpinMotion* m = e.m;
  // Before middle_press_starts, which may set centre_pending again for this very press.
  clear_centre(m);
  if (middle_press_starts(e)) return done(0);
  // A press that has just begun a navigation, or that holds the latch, has no drag to wait for.
  if (idle(e) && !m->spring_latch) wait_for_drag(e);
  m->held = 1;
  m->pan_by_shift = 0;
  m->zoom_by_ctrl = 0;
  middle_as_virtual(e);
  return kHandlers;
}

// A right press or release outside navigation goes to the client's slot and
// on to other handlers.
bool right_passes(const Press& e, int32_t bit) {
  return (e.f & bit) && e.bn == 0 && !e.m->held && e.m->style != TVR_SP_STYLE_FLY;
}

bool is_side_press(const Press& e) { return e.f & kSidePresses; }
Outcome side_press(Press& e) {
  TvrSpinMotion* m = e.m;
  TvrSpinData* spin = e.spin;
  if (right_passes(e, kRightPress)) {
    // 1 lets the press go on to other handlers, and the slot is not called when idle.
    if (idle(e)) return done(1);
    if (spin->ops->right_press)
      spin->ops->right_press(spin->window, spin->view, &spin->client, &m->right_button_value);
    // Set after the slot has run, so the slot sees the value left by the press before.
    m->right_button_value = 1;
    return done(1);
  }
  // A side press with the middle held begins a lasting navigation, or ends
  // the running one at its next release.
  if (((m->pan_by_shift && !spin->client.allow_3d) || m->held) && !m->spring_latch &&
      !any_modifier(e.k)) {
    if (idle(e)) {
      clear_centre(m);
      itvrSpBeginFromPress(spin);
      return done(0);
    }
    // A gesture that has already left its dead zone is not marked for ending; a fly is marked in
    // any case.
    if (!(m->pan_follow || m->zoom_follow || m->spin_follow || m->roll_follow) ||
        m->style == TVR_SP_STYLE_FLY) {
      m->pan_by_shift = 0;
      m->held = 1;
      // Example: middle held, left pressed, left released, middle released. The left release is
      // eaten through swallow_release, and the middle release then meets end_at_release and closes
      // the navigation.
      m->end_at_release = 1;
      m->swallow_release = 1;
    }
    return done(0);
  }
  if (e.bn == 0 && !idle(e) && m->style != TVR_SP_STYLE_FLY) return done(0);
  if (e.sp && !idle(e) && m->spring_latch && m->held) return done(0);
  // In spring mode a side press with Shift+Ctrl latches just as the middle one does, then goes on
  // to the handlers.
  if (e.sp && begins_spring(e)) {
    m->spring_latch = 1;
    if (idle(e)) {
      clear_centre(m);
      itvrSpBeginFromPress(spin);
    }
  }
  return kHandlers;
}

bool is_middle_release(const Press& e) { return e.f & kMiddleRelease; }
Outcome middle_release(Press& e) {
  TvrSpinMotion* m = e.m;
  m->centre_pending = 0;
  m->hot_drill = 0;
  // The latch lasts as long as Shift+Ctrl. If they are already up at this release, the navigation
  // ends here; with the middle button not held, itvrSpButtonCb makes the same test.
  if (e.sp && !idle(e) && m->spring_latch && !shift_ctrl(e.k)) {
    itvrSpEndMotionNotify(e.spin);
    return done(0);
  }
  // Mask and held are reset before the idle test, so a press that never became a drag leaves
  // neither behind.
  itvrSpSetButtonMask(e.spin, kIdleMask);
  m->held = 0;
  if (idle(e)) return any_modifier(e.k) ? done(0) : kHandlers;
  // The release that matches the virtual press.
  if (m->zoom_by_ctrl) {
    // Chosen by the flag set at the press, not by the keys held now, so each virtual press gets
    // its own release even if Ctrl went up first.
    e.f = rewrite(e.f, kSpinRelease, kZoomRelease);
    m->zoom_by_ctrl = 0;
  } else if (m->pan_by_shift) {
    e.f = rewrite(e.f, kSpinRelease, kPanRelease);
    m->pan_by_shift = 0;
  } else if (!e.spin->client.allow_3d) {
    // A middle press in 2-D became a pan, so its release must too, even when the flag has been
    // cleared meanwhile.
    e.f = rewrite(e.f, kSpinRelease, kPanRelease);
  }
  return kHandlers;
}

bool is_side_release(const Press& e) { return e.f & kSideReleases; }
Outcome side_release(Press& e) {
  TvrSpinMotion* m = e.m;
  TvrSpinData* spin = e.spin;
  if (right_passes(e, kRightRelease)) {
    if (idle(e)) return done(1);
    if (spin->ops->right_release)
      spin->ops->right_release(spin->window, spin->view, &spin->client, &m->right_button_value);
    return done(1);
  }
  if (e.bn == 0 && !idle(e) && m->style != TVR_SP_STYLE_FLY) return done(0);
  m->pan_by_shift = 0;
  m->zoom_by_ctrl = 0;
  // This is the release of the side press that asked for the navigation to end; acting on it would
  // close the gesture too early.
  if (m->swallow_release) {
    m->swallow_release = 0;
    return done(0);
  }
  // While the middle button is held, it owns the motion and side releases do not end it.
  if (!idle(e) && m->held) return done(0);
  return kHandlers;
}

// A drag of the held middle beyond the tolerance starts a hot navigation
// from the press point.
void start_hot(Press& e) {
  TvrSpinMotion* m = e.m;
  // Raised before itvrSpBeginMotion and taken back if that fails, together with the wait for a
  // drag.
  m->hot = 1;
  if (itvrSpBeginMotion(e.spin) != TVR_OK) {
    m->hot = 0;
    m->centre_pending = 0;
    itvrSpDetach(e.spin, e.spin->motion_cb);
    m->sub_motion = TVR_SP_SUB_NONE;
    return;
  }
  m->motion_id = -1;
  if (m->centre_pending) {
    m->centre_pending = 0;
    if (!(e.k & kAlt) && !shift_ctrl(e.k)) recentre_and_save(e.spin);
  }
  e.started_hot = true;
  e.reached[0] = e.position[0];
  e.reached[1] = e.position[1];
  // The flags are kept from before the rewrite below, so that step_to_pointer passes on a move and
  // not a virtual press.
  e.reached_flags = e.f;
  // The gesture has to begin where the button went down. With the press at 100 and the first move
  // arriving at 130, it begins at 100 and step_to_pointer covers the other 30.
  e.position[0] = g_press[0];
  e.position[1] = g_press[1];
  g_press[0] = g_press[1] = 0.0;
  stop_waiting_for_drag(e.spin);
  m->sub_motion = TVR_SP_SUB_NONE;
  // Pan is the fallback, which serves both Shift and 2-D. Ctrl zooms in either case.
  int32_t motion = kPanPress;
  if (ctrl_only(e.k))
    motion = kZoomPress;
  else if (!shift_only(e.k) && e.spin->client.allow_3d)
    motion = kSpinPress;
  e.f = rewrite(e.f, kReleases, motion);
}

Outcome moves_and_wheel(Press& e) {
  TvrSpinMotion* m = e.m;
  // A wheel turn during a middle gesture would shift the centre under it, so the wheel needs the
  // button up and no motion pending from Shift or Ctrl.
  const bool free_hand = !m->held && !m->pan_by_shift && !m->zoom_by_ctrl;
  if ((e.f & kWheel) && free_hand && m->style != TVR_SP_STYLE_FLY)
    return done(itvrSpWheelStep(e.window, e.position, e.f, e.k, e.cb, nullptr));
  if (e.st.hot_middle && m->held && !m->pan_by_shift && !m->zoom_by_ctrl && idle(e) && !m->hot &&
      (e.f & kMove) && !near_press(e.spin, e.position))
    start_hot(e);
  return kHandlers;
}

// Matches every event, so its rule has to stay last in the table.
bool always(const Press&) { return true; }

// The rules for an event that passed the common checks, first match wins.
const struct {
  // The order carries meaning: a hot navigation shadows everything, the armed fly must see a
  // middle press before the ordinary rule, and a press wins over a release in the same event.
  bool (*matches)(const Press&);
  Outcome (*run)(Press&);
} kRules[] = {
    {is_hot, hot},
    {is_style_keys, style_keys},
    {is_armed_fly, armed_fly},
    {is_middle_press, middle_press},
    {is_side_press, side_press},
    {is_middle_release, middle_release},
    {is_side_release, side_release},
    {always, moves_and_wheel},
};

Outcome apply_rules(Press& e) {
  for (const auto& rule : kRules) {
    if (!rule.matches(e)) continue;
    const Outcome o = rule.run(e);
    // Only armed_fly asks to go on to later rules; all other outcomes end the search.
    if (o.next != Next::next_case) return o;
  }
  return kHandlers;
}

// The handlers of a running navigation take the rewritten event.
int run_handlers(Press& e) {
  TvrSpinData* spin = e.spin;
  TvrSpinMotion* m = e.m;
  if (e.f & kPressBits) {
    spin->client.state_bits |= 1;
    spin->client.press_x = e.position[0];
    spin->client.press_y = e.position[1];
    if (spin->ops->clear_refit) spin->ops->clear_refit(spin->window, 0);
  }
  int32_t redraw = 0;
  int result;
  if (m->style == TVR_SP_STYLE_FLY) {
    result = itvrSpFlyButtonCb(e.window, e.position, e.f, e.k, e.cb, &redraw, spin);
    // A fly is ended by its own buttons, so the hot rule must not claim its next events.
    m->hot = 0;
  } else {
    result = itvrSpStartStop(e.window, e.position, e.f, e.k, e.cb, &redraw, spin);
    if (m->hot && m->end_at_release) {
      m->hot = 0;
      // zoom_release does not look at end_at_release, so the release is run again as a spin
      // release, whose handler does end the navigation.
      result = itvrSpStartStop(e.window, e.position, rewrite(e.f, kZoomRelease | kPanRelease, kSpinRelease),
                               e.k, e.cb, &redraw, spin);
    }
  }
  if (redraw) itvrSpFinishStep(spin);
  return result;
}

// The move that started a hot navigation at the press point also steps it
// to where the pointer is, so that a drag moves by the whole distance from
// the press even when it arrives as one move.
void step_to_pointer(Press& e) {
  // Picks the callback by the sub-motion that the press handler has just set, so it must follow
  // run_handlers. With no sub-motion, as after a 2-D spin press, nothing is stepped.
  TvrSpinData* spin = e.spin;
  double at[3] = {e.reached[0], e.reached[1], e.position[2]};
  if (at[0] == e.position[0] && at[1] == e.position[1]) return;
  const int32_t move = e.reached_flags;
  switch (spin->motion->sub_motion) {
    case TVR_SP_SUB_SPIN: _itvrSpSpinCb(e.window, at, move, e.k, spin->spin_cb); break;
    case TVR_SP_SUB_PAN: _itvrSpPanCb(e.window, at, move, e.k, spin->pan_cb); break;
    case TVR_SP_SUB_ZOOM: _itvrSpZoomCb(e.window, at, move, e.k, spin->zoom_cb); break;
    default: break;
  }
}

}  // namespace

// Returns 0 when the event is used up and 1 when other handlers may have it. The order matters:
// small drags are dropped before the trail is written, doubles become presses after it, and the
// rules may begin or end the navigation before the handlers are chosen.
int itvrSpButtonCb(TvrWindow* window, double* position, int32_t flags, int32_t k,
                   TvrCallback* cb) {
  if (TvrSpTrailTooOld()) return 1;
  TvrSpinData* spin = record_of(window);
  if (!spin || !spin->view_ref || !spin->view) return 1;
  itvrSpSetCurrent(spin);
  TvrSpinMotion* m = spin->motion;
  Press e{window, position, flags, k, cb, spin, m, itvrSpGetSettings(), tvri_get_spin_button_mode(), false};
  e.sp = e.st.spring && e.bn;
  // Left presses and releases during a lasting navigation end here.
  const bool left_swallow =
      m->active && !m->hot && e.bn == 0 && (e.f & (kLeftPress | kLeftRelease | kLeftDouble));
  if (small_drag(e)) return 0;
  write_mouse(window, cb, position, e.f, k);
  e.f = doubles_as_presses(e.f);
  // Alt events are left to others, except Alt+Shift+Ctrl during a navigation, which the style keys
  // need. Alt+Shift alone returns 1 even then.
  if ((k & kAlt) && !(shift_ctrl(k) && m->active)) return 1;
  if (e.f & kMiddleRelease) stop_waiting_for_drag(spin);
  // Any event without Shift+Ctrl ends a latched navigation once the middle button is up.
  if (e.sp && m->active && m->spring_latch && !m->held && !shift_ctrl(k)) {
    itvrSpEndMotionNotify(spin);
    return 0;
  }
  const Outcome o = apply_rules(e);
  if (o.next == Next::done) return o.result;
  // Read after the rules, which may have begun a navigation with this same event. Still idle means
  // that nobody here took it.
  int result = m->active ? run_handlers(e) : 1;
  if (e.started_hot && m->active) step_to_pointer(e);
  // Decided from the state before the rules ran, but applied last, so the handlers still see the
  // left button.
  if (left_swallow) result = 0;
  return result;
}

// While idle, a move goes through the button machine, which may turn it into a hot navigation.
// During one, 1 passes the move on to the running gesture's callback, and 0 uses it up when no
// gesture is under way.
int itvrSpMotionCb(TvrWindow* window, double* position, int32_t flags, int32_t modifiers,
                   TvrCallback* cb) {
  TvrSpinData* spin = record_of(window);
  if (!spin) return 1;
  if (!spin->motion->active) return itvrSpButtonCb(window, position, flags, modifiers, cb);
  return spin->motion->sub_motion != TVR_SP_SUB_NONE ? 1 : 0;
}

// Gesture begin and end around the start/stop step.
TvrStatus itvrSpZoomBegin(TvrWindow* window, double* position, TvrSpinData* spin) {
  itvrSpAimAtPointer(window, position, 0, 0, spin);
  const double x[3] = {1, 0, 0};
  // A zoom fixes its direction to the x axis, whatever the centre kind; pan and spin take theirs
  // from gesture_direction.
  return itvrSpSetMotionDir(spin, x);
}

namespace {
// With centre kind 2 the direction is the centre's own, scaled to length 1: (3, 4) becomes (0.6,
// 0.8). A zero-length one stays zero and is not divided. Otherwise a spin gets the x axis and a
// pan gets no direction.
void gesture_direction(TvrSpinData* spin, bool spin_gesture) {
  TvrSpinMotion* m = spin->motion;
  double d[3] = {spin_gesture ? 1.0 : 0.0, 0, 0};
  if (m->centre_kind == 2) {
    d[0] = m->centre_direction[0];
    d[1] = m->centre_direction[1];
    const double l = std::hypot(d[0], d[1]);
    if (l > 0) {
      d[0] /= l;
      d[1] /= l;
    }
  }
  itvrSpSetMotionDir(spin, d);
}
}  // namespace

TvrStatus itvrSpPanBegin(TvrWindow* window, double* position, TvrSpinData* spin) {
  itvrSpAimAtPointer(window, position, 0, 0, spin);
  gesture_direction(spin, false);
  return TVR_OK;
}
TvrStatus itvrSpSpinBegin(TvrWindow* window, double* position, TvrSpinData* spin) {
  itvrSpAimAtPointer(window, position, 0, 0, spin);
  gesture_direction(spin, true);
  return TVR_OK;
}
// All three ends just clear the gesture; the handlers have already detached the callback, restored
// the mask and reset the sub-motion.
TvrStatus itvrSpZoomEnd(TvrWindow* window, double*, TvrSpinData* spin) {
  return itvrSpClearGesture(window, spin);
}
TvrStatus itvrSpPanEnd(TvrWindow* window, double*, TvrSpinData* spin) {
  return itvrSpClearGesture(window, spin);
}
TvrStatus itvrSpSpinEnd(TvrWindow* window, double*, TvrSpinData* spin) {
  return itvrSpClearGesture(window, spin);
}
