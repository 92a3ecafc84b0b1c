// The navigation button state machine: for every pointer event that reaches
// a window's navigation, whether it starts, steers or ends a navigation and
// which camera motion it drives. Rules rewrite the buttons into virtual
// ones (zoom, pan, spin) for the start/stop step.
#include <cmath>
#include <cstring>

#include "fileaccess/hfz_ospath.h"
#include "basictk/report/dbg_err.h"
#include "tvr/tvrtoolkit/scene/tvr_camera.h"
#include "tvr/tvrtoolkit/window/tvr_nav.h"
#include "tvr/tvrtoolkit/window/tvr_navbutton.h"
#include "tvr/tvrtoolkit/window/tvr_navrec.h"
#include "tvr/tvrtoolkit/activity/tvr_trail.h"
#include "tvr/tvrtoolkit/scene/tvr_view.h"

namespace {

// The process-wide press position of the last middle press; (0, 0) when none.
double g_press[2] = {0.0, 0.0};

constexpr int32_t kShift = 0x10000, kCtrl = 0x20000, kAlt = 0x80000;
// Presses are 0x1, 0x2 and 0x4, their releases 0x8, 0x10 and 0x20 in the same order. kMove and
// kWheel each cover two bits, so a test with them matches either one.
constexpr int32_t kPressBits = 0x7, kMove = 0xC0, kWheel = 0x3000;

bool shift_ctrl(int32_t k) { return (k & kShift) && (k & kCtrl); }
bool any_modifier(int32_t k) { return (k & (kShift | kCtrl | kAlt)) != 0; }

bool near_press(TvrSpinData* spin, const double* position) {
  const double ref[3] = {g_press[0], g_press[1], 0};
  return itvrSpNearPoint(spin, position, ref) == TVR_OK;
}

// Keeps the centre in both world and window form. centre_saved marks the copies as valid, and a
// new middle press clears it.
void save_centre(TvrSpinData* spin) {
  TvrSpinMotion* m = spin->motion;
  m->centre_saved = 1;
  std::memcpy(m->saved_centre_world, m->centre_world, sizeof m->saved_centre_world);
  std::memcpy(m->saved_centre_window, m->centre_window, sizeof m->saved_centre_window);
}

// Saves only after a successful recentre, so a failed one leaves the copies saved earlier
// untouched.
void recentre_and_save(TvrSpinData* spin) {
  if (itvrSpRecentreOnModel(spin, 0) == TVR_OK) save_centre(spin);
}

// Client hooks are optional, so a null slot is skipped. The client state goes in by address, which
// lets a hook change it for the steps that follow.
void notice(TvrSpinData* spin, int (*slot)(TvrWindow*, TvrView*, TvrSpinClientState*)) {
  if (slot) slot(spin->window, spin->view, &spin->client);
}

// 0x37FF is 0x373F plus the two move bits 0xC0, so a spring-latched navigation keeps moves in its
// mask after a button release.
int32_t release_mask(const TvrSpinMotion* m) { return m->spring_latch ? 0x37FF : 0x373F; }

// Tests for the rate style, so a fly timer is not stopped from here.
void stop_timer(TvrSpinData* spin) {
  if (spin->motion->style == TVR_SP_STYLE_RATE) itvrSpStopClientTimer(spin);
}

// Does nothing unless the current style is the one named, which lets the press handlers call it
// without testing the style themselves. The event's position, flags and modifiers are copied into
// the client state because run_timer replays them on each repeat. The callback record is kept by
// pointer and must stay valid for as long as the timer runs.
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

// Feeds the stored event back into a motion callback as if it had just arrived. The position is a
// fresh local copy each time, so a step that alters it does not move the stored start point. The
// modifiers are read anew on each repeat, so a change to them acts on a running timer.
int run_timer(TvrWindow* window, TvrSpinData* spin,
              int (*motion)(TvrWindow*, double*, int32_t, int32_t, TvrCallback*)) {
  double pos[3] = {spin->client.fly_start_x, spin->client.fly_start_y, 0};
  motion(window, pos, spin->client.fly_start_flags, spin->client.fly_start_modifiers,
         spin->repeated);
  return 1;
}

int pan_timer(TvrWindow* w, TvrSpinData* s) { return run_timer(w, s, _itvrSpPanCb); }
int zoom_timer(TvrWindow* w, TvrSpinData* s) { return run_timer(w, s, _itvrSpZoomCb); }
int spin_timer(TvrWindow* w, TvrSpinData* s) { return run_timer(w, s, _itvrSpSpinCb); }

// The event as a trail line; dropped unless a trail is being recorded.
void write_mouse(TvrWindow* window, TvrCallback* cb, const double* position, int32_t flags,
                 int32_t modifiers) {
  itvrTrailWriteMouse(window, cb, position, static_cast<uint32_t>(flags),
                      static_cast<uint32_t>(modifiers));
}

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
  // A trail that is too old is a hard error here, whereas itvrSpButtonCb quietly answers 1 for it.
  if (TvrSpTrailTooOld())
    dbg_err_crash(name, "Smart Spin callback not valid in trail version < 1251");
  TvrSpinData* spin = record_of(window);
  // 1 means there was no navigation or view to move. Past this point the answer is 0, even when
  // the step itself had nothing to do.
  if (!spin || !spin->view) return 1;
  itvrSpTimeStep(spin);
  write_mouse(window, cb, position, flags, modifiers);
  if (step(spin, window, position, flags, modifiers, cb)) {
    // In fly style the pointer step is followed by the flight's own step, but not before a target
    // is picked. Pan and zoom pass spin_step as false and so never advance the flight.
    if (spin_step && spin->motion->style == TVR_SP_STYLE_FLY && spin->motion->target_picked)
      itvrSpFlyStep(spin);
    itvrSpFinishStep(spin);
  }
  return 0;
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
  return motion_step(window, position, flags, modifiers, cb, itvrSpSpinStep, true, "_itvrSpSpinCb");
}

// A client hook, when set, takes over the whole start. Otherwise the motion begins here, its
// centre is replaced and, in 3D outside fly style, moved onto the model and saved. OK is answered
// in each case, so the status does not tell whether a motion began.
TvrStatus itvrSpBeginFromPress(TvrSpinData* spin) {
  if (spin->ops->start_from_press) {
    spin->ops->start_from_press(spin->window, spin->motion->motion_id);
    return TVR_OK;
  }
  if (itvrSpBeginMotion(spin) == TVR_OK) {
    itvrSpReplaceCentre(spin);
    if (spin->client.allow_3d && spin->motion->style != TVR_SP_STYLE_FLY) recentre_and_save(spin);
  }
  return TVR_OK;
}

// Zooms about the pointer by one wheel step, with or without an active navigation. The window must
// already have a navigation record. The order matters: the centre moves to the pointer, the zoom
// works about it, and outside a navigation the centre is then put back.
int itvrSpWheelStep(TvrWindow* window, double* position, int32_t flags, int32_t modifiers,
                    TvrCallback*, int32_t* redraw) {
  TvrSpinData* spin = record_of(window);
  TvrSpinMotion* m = spin->motion;
  int32_t result = 0;
  // Outside a navigation the client may stop the step with a nonzero answer or change allow_3d for
  // it. The result it fills in is handed to after_step at the end.
  if (spin->ops->before_step && !m->active) {
    int32_t allow = spin->client.allow_3d;
    if (spin->ops->before_step(spin->window, spin->view, &spin->client, &result, &allow) != 0)
      return 0;
    spin->client.allow_3d = allow;
  }
  // The flag is cleared whatever the projection kind, so the refit is considered once and not on
  // each wheel step.
  if (m->first_step_pending) {
    m->first_step_pending = 0;
    if (itvrSpProjectionKind(spin) != 0) itvrSpRefit(spin, 1);
  }
  m->centre_kind = 0;
  double depth[3];
  itvrSpWorldToWindow(spin, m->centre_world, depth);
  // x and y come from the pointer and the depth from the old centre, so the zoom pivots on the
  // spot under the pointer without moving the pivot nearer or farther.
  const double p[3] = {position[0], position[1], depth[2]}, x[3] = {1, 0, 0};
  itvrSpSetCentre(spin, p, x);
  m->snap_pointer[0] = m->snap_pointer[1] = m->snap_pointer[2] = -999.0;
  // The factor is 1.25, or 1.5 with Ctrl and 1.125 with Shift; Ctrl wins when both are down. Flag
  // 0x2000 inverts it, so 1.25 becomes 0.8.
  double f = 1.25;
  if (modifiers & kCtrl)
    f = 1.5;
  else if (modifiers & kShift)
    f = 1.125;
  itvrSpHoldCentre(spin, 0, 0);
  itvrSpZoomBy(spin, (flags & 0x2000) ? 1.0 / f : f);
  itvrSpHoldCentre(spin, 1, 0);
  // A wheel step outside a navigation must not leave the centre under the pointer. It returns to
  // the studio origin in x and y, at the depth the world centre has after the zoom, which is why
  // the depth is worked out again.
  if (!m->active) {
    const double origin[3] = {0, 0, 0};
    double o[3];
    itvrSpStudioToWindow(spin, origin, o);
    itvrSpWorldToWindow(spin, m->centre_world, depth);
    const double back[3] = {o[0], o[1], depth[2]};
    itvrSpSetCentre(spin, back, x);
  }
  if (spin->ops->redraw) spin->ops->redraw(spin->window);
  if (!m->active && spin->ops->after_step)
    spin->ops->after_step(spin->window, spin->view, &spin->client, result);
  if (redraw) *redraw = 0;
  return 0;
}

// The first call tries to start the flight and needs a picked target; without one nothing starts
// and redraw stays 0. A call while already flying starts no second timer and just asks for more
// speed.
TvrStatus itvrSpFlyStart(TvrWindow*, double* position, int32_t flags, int32_t modifiers,
                         TvrCallback* cb, int32_t* redraw, TvrSpinData* spin) {
  TvrSpinMotion* m = spin->motion;
  *redraw = 0;
  if (!m->fly_running) {
    itvrSpSpinBegin(spin->window, position, spin);
    if (m->target_picked) {
      m->sub_motion = TVR_SP_SUB_FLY_SPIN;
      m->fly_running = m->fly_reset_side = m->fly_speed_change = m->fly_faster = 1;
      m->fly_speed = 1.1;
      notice(spin, spin->ops->fly_begins);
      itvrSpAttach(spin, spin->spin_cb);
      // The timer replays this event through _itvrSpSpinCb, so the flight goes on while no pointer
      // events arrive.
      start_timer(spin, TVR_SP_STYLE_FLY, 12, spin_timer, position, flags, modifiers, cb);
      *redraw = 1;
    }
  } else {
    m->fly_speed_change = 1;
    m->fly_faster = 1;
    if (m->fly_speed == 1.0) m->fly_reset_side = 0;
  }
  return TVR_OK;
}

// Ends the change of speed, not the flight itself. With end_at_release set the whole navigation
// ends and no redraw is asked for; otherwise a redraw is wanted just when no flight is running.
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

// Takes the place of itvrSpStartStop while the style is fly. The left and right buttons steer and
// the middle one starts the flight or speeds it up. Events it does not use answer 1, among them
// middle presses and releases in a view without 3D.
int itvrSpFlyButtonCb(TvrWindow* window, double* position, int32_t flags, int32_t modifiers,
                      TvrCallback* cb, int32_t* redraw, TvrSpinData* spin) {
  TvrSpinMotion* m = spin->motion;
  const auto turn = [&](int32_t& same, int32_t& other) {
    // Tested before this press sets its own flag, so the first press only turns, while a further
    // press during a turn also slows the flight.
    if (m->fly_running && (m->fly_turn_left || m->fly_turn_right)) {
      m->fly_speed_change = 1;
      m->fly_faster = 0;
      if (m->fly_speed == 1.0) m->fly_reset_side = 1;
    }
    // When this side's flag is still set from an earlier press, a repeat in flight raises the
    // other side's flag too, leaving both set.
    if (m->fly_running && same) other = 1;
    same = 1;
    // run_timer reads these on each repeat, so the new modifiers act on the flight already under
    // way.
    spin->client.fly_start_modifiers = modifiers;
    return 0;
  };
  if (flags & 0x1) return turn(m->fly_turn_left, m->fly_turn_right);
  if (flags & 0x2) return turn(m->fly_turn_right, m->fly_turn_left);
  // Either release clears both turn flags, so letting go of one of two held buttons ends the turn
  // altogether.
  if (flags & (0x8 | 0x10)) {
    m->fly_speed_change = m->fly_turn_left = m->fly_turn_right = 0;
    return 0;
  }
  if ((flags & 0x4) && spin->client.allow_3d)
    return itvrSpFlyStart(window, position, flags, modifiers, cb, redraw, spin);
  if ((flags & 0x20) && spin->client.allow_3d) return itvrSpFlyEnd(spin, redraw);
  return 1;
}

// Runs the begin or end step for one virtual event. The bits are tested in the order 0x1, 0x8,
// 0x2, 0x10, 0x4, 0x20 and the first match wins, so the caller must clear the bits it has
// rewritten: 0x5 would zoom, not spin. Zoom and pan presses attach their motion callback before
// the gesture begins; their releases detach it before anything else. The answer is 0 for a handled
// event and 1 for one with none of these bits.
int itvrSpStartStop(TvrWindow* window, double* position, int32_t flags, int32_t modifiers,
                    TvrCallback* cb, int32_t* redraw, TvrSpinData* spin) {
  TvrSpinMotion* m = spin->motion;
  const TvrSpinClientOps* ops = spin->ops;
  // In a navigation driven by the held middle button a gesture ends with that button's release, so
  // the masks below name 0x20 instead of the zoom or pan release.
  const bool grabbed = m->hot || m->held;
  if (flags & 0x1) {  // zoom press
    m->sub_motion = TVR_SP_SUB_ZOOM;
    itvrSpAttach(spin, spin->zoom_cb);
    itvrSpSetButtonMask(spin, grabbed ? 0x20 : 0x08);
    itvrSpZoomBegin(window, position, spin);
    notice(spin, ops->zoom_begins);
    start_timer(spin, TVR_SP_STYLE_RATE, 3, zoom_timer, position, flags, modifiers, cb);
    *redraw = 1;
    return 0;
  }
  if (flags & 0x8) {  // zoom release
    bool spin_end = false;
    itvrSpDetach(spin, spin->zoom_cb);
    itvrSpSetButtonMask(spin, release_mask(m));
    // The deferred style applies its motion at release: it becomes direct for a single callback at
    // the release position and is then set back. This has to happen before the gesture is ended
    // below. The pan and spin releases do the same.
    if (m->style == TVR_SP_STYLE_DEFERRED) {
      if (m->zoom_follow == 1) {
        m->style = TVR_SP_STYLE_DIRECT;
        _itvrSpZoomCb(window, position, flags, modifiers, cb);
        m->style = TVR_SP_STYLE_DEFERRED;
      } else if (m->spin_follow == 1) {
        spin_end = true;
        m->style = TVR_SP_STYLE_DIRECT;
        _itvrSpSpinCb(window, position, flags, modifiers, cb);
        m->style = TVR_SP_STYLE_DEFERRED;
      }
    }
    m->sub_motion = TVR_SP_SUB_NONE;
    // A zoom gesture that is following a spin reports spin_ends instead of zoom_ends, whatever the
    // style.
    if (m->spin_follow == 1) spin_end = true;
    stop_timer(spin);
    if (itvrSpProjectionKind(spin) != 0 && m->target_picked && m->target_locked)
      itvrSpTargetSettle(spin);
    itvrSpZoomEnd(window, position, spin);
    *redraw = 1;
    notice(spin, spin_end ? ops->spin_ends : ops->zoom_ends);
    return 0;
  }
  if (flags & 0x2) {  // pan press
    m->sub_motion = TVR_SP_SUB_PAN;
    itvrSpAttach(spin, spin->pan_cb);
    // Without 3D the two press bits 0x3 join the mask: 0x20 becomes 0x23 and 0x10 becomes 0x13.
    const int32_t flat = spin->client.allow_3d ? 0 : 0x3;
    itvrSpSetButtonMask(spin, (grabbed ? 0x20 : 0x10) | flat);
    itvrSpPanBegin(window, position, spin);
    notice(spin, ops->pan_begins);
    start_timer(spin, TVR_SP_STYLE_RATE, 12, pan_timer, position, flags, modifiers, cb);
    *redraw = 1;
    return 0;
  }
  if (flags & 0x10) {  // pan release
    itvrSpDetach(spin, spin->pan_cb);
    itvrSpSetButtonMask(spin, release_mask(m));
    if (m->style == TVR_SP_STYLE_DEFERRED && m->pan_follow == 1) {
      m->style = TVR_SP_STYLE_DIRECT;
      _itvrSpPanCb(window, position, flags, modifiers, cb);
      m->style = TVR_SP_STYLE_DEFERRED;
    }
    m->sub_motion = TVR_SP_SUB_NONE;
    if (!m->target_picked) {
      m->centre_kind = 0;
      if (spin->client.allow_3d) {
        itvrSpWorldToWindow(spin, m->centre_world, m->centre_window);
      } else {
        // Moves the centre on by its own distance from the target: centre 5 and target 3 give 5 +
        // (5 - 3) = 7. In 3D the window position is projected from the world centre instead.
        for (int i = 0; i < 3; ++i)
          m->centre_window[i] += m->centre_window[i] - m->target_window[i];
      }
    }
    stop_timer(spin);
    itvrSpPanEnd(window, position, spin);
    *redraw = 1;
    notice(spin, ops->pan_ends);
    // The pan is fully ended and reported before the navigation itself ends. Redraw goes back to 0
    // so that the caller does not finish a step on a navigation that is over.
    if (m->end_at_release) {
      itvrSpEndMotionNotify(spin);
      *redraw = 0;
    }
    return 0;
  }
  if (flags & 0x4) {  // spin press
    // A view without 3D cannot spin, so the press takes a snapshot and clears the gesture, and no
    // motion callback is attached.
    if (!spin->client.allow_3d) {
      itvrSpTakeSnapshot(spin);
      itvrSpClearGesture(window, spin);
    } else {
      m->sub_motion = TVR_SP_SUB_SPIN;
      itvrSpAttach(spin, spin->spin_cb);
      itvrSpSpinBegin(window, position, spin);
      notice(spin, ops->spin_begins);
      start_timer(spin, TVR_SP_STYLE_RATE, 12, spin_timer, position, flags, modifiers, cb);
    }
    *redraw = 1;
    return 0;
  }
  if (flags & 0x20) {  // spin release
    if (spin->client.allow_3d) {
      itvrSpDetach(spin, spin->spin_cb);
      itvrSpSetButtonMask(spin, release_mask(m));
      if (m->style == TVR_SP_STYLE_DEFERRED && m->spin_follow == 1) {
        m->style = TVR_SP_STYLE_DIRECT;
        _itvrSpSpinCb(window, position, flags, modifiers, cb);
        m->style = TVR_SP_STYLE_DEFERRED;
      }
      m->sub_motion = TVR_SP_SUB_NONE;
      stop_timer(spin);
      itvrSpSpinEnd(window, position, spin);
      *redraw = 1;
      notice(spin, ops->spin_ends);
    }
    if (m->end_at_release) {
      itvrSpEndMotionNotify(spin);
      *redraw = 0;
    } else if (m->style == TVR_SP_STYLE_FLY) {
      m->active = 1;
      m->end_at_release = 0;
      itvrSpFlyStart(window, position, flags, modifiers, cb, redraw, spin);
      // itvrSpFlyStart has just asked for more speed, but here the middle button is already up, so
      // the request is withdrawn.
      m->fly_speed_change = 0;
      *redraw = 1;
    }
    return 0;
  }
  return 1;
}

namespace {

// Rule 10c: a middle press; rewrites the flags. Returns true when the event
// ends here with 0.
bool middle_press(TvrSpinData* spin, const double* position, int32_t& f, int32_t k,
                  const TvrSpinSettings& st, int32_t bn) {
  TvrSpinMotion* m = spin->motion;
  m->centre_pending = 0;
  m->centre_saved = 0;
  const bool sc = shift_ctrl(k) && !(k & kAlt);
  // Shift+Ctrl with the middle button switches navigation on. In spring mode the latch ties it to
  // the keys, and itvrSpButtonCb ends it once they are let go. Outside spring mode the same press
  // toggles: it starts a navigation, or ends the active one and finishes the event.
  if (st.spring && bn && !m->active && sc) {
    m->spring_latch = 1;
    itvrSpBeginFromPress(spin);
  } else if (st.spring && bn && m->active && sc) {
    m->spring_latch = 1;
  } else if (!m->active && sc) {
    itvrSpBeginFromPress(spin);
  } else if (m->active && sc) {
    itvrSpEndMotionNotify(spin);
    return true;
  } else if (m->style != TVR_SP_STYLE_FLY && !m->active) {
    if (spin->client.allow_3d) itvrSpApplyPendingScale(spin);
    // Only marks the recentring as due; itvrSpButtonCb carries it out when the drag has left the
    // press point, so a mere click does not move the centre.
    m->centre_pending = 1;
  }
  if (!m->active && !m->spring_latch) {
    const bool drill =
        st.hot_drill || (!st.spring && st.hot_drill_modified && !(k & kAlt) && (k & (kShift | kCtrl)));
    // Compares with the previous press, so it must run before g_press is overwritten below.
    if (drill && near_press(spin, position)) m->hot_drill = 1;
    // No navigation starts yet: the press point is stored and the motion callback attached, to see
    // whether a drag follows.
    m->sub_motion = TVR_SP_SUB_WAIT_DRAG;
    itvrSpAttach(spin, spin->motion_cb);
    g_press[0] = position[0];
    g_press[1] = position[1];
  }
  m->held = 1;
  m->pan_by_shift = 0;
  m->zoom_by_ctrl = 0;
  // From here the flags are rewritten into one virtual press. Shift alone gives pan, Ctrl alone
  // zoom, and the rest spin, or pan without 3D. For example, 0x4 with Shift becomes (0x4 & ~0x3C)
  // | 0x2 = 0x2; were 0x4 left in, the event would carry two presses. pan_by_shift and
  // zoom_by_ctrl remember the choice for the release.
  if (!m->active) {
    f = (f & ~0x38) | 0x4;
  } else if ((k & kShift) && !(k & kCtrl)) {
    f = (f & ~0x3C) | 0x2;
    m->pan_by_shift = 1;
  } else if ((k & kCtrl) && !(k & kShift)) {
    f = (f & ~0x3C) | 0x1;
    m->zoom_by_ctrl = 1;
  } else if (!spin->client.allow_3d) {
    f = (f & ~0x3C) | 0x2;
    m->pan_by_shift = 1;
  } else {
    // A press without modifiers recentres on the model first; with any modifier down the current
    // centre stays.
    if (m->style != TVR_SP_STYLE_FLY && !any_modifier(k)) recentre_and_save(spin);
    f = (f & ~0x38) | 0x4;
  }
  return false;
}

}  // namespace

// Handles a button, move or wheel event in stages. Events that must do nothing are dropped, double
// presses become presses, the physical buttons are rewritten into virtual ones from the modifiers
// and the current state, and an active navigation then gets the result through the fly or
// start/stop step. Several branches return early, so their order is part of the rules. 0 means the
// event was taken, 1 that it was not used here.
int itvrSpButtonCb(TvrWindow* window, double* position, int32_t flags, int32_t k,
                   TvrCallback* cb) {
  if (TvrSpTrailTooOld()) return 1;
  TvrSpinData* spin = record_of(window);
  if (!spin || !spin->view_ref || !spin->view) return 1;
  itvrSpSetCurrent(spin);
  TvrSpinMotion* m = spin->motion;
  const TvrSpinSettings st = itvrSpGetSettings();
  const int32_t bn = tvri_get_spin_button_mode();
  const bool sp = st.spring && bn;
  int32_t f = flags;
  int result = 1;
  // Worked out from the state at entry, before anything is rewritten. If the event reaches the
  // end, it is answered 0 even when the handlers did not want it.
  const bool left_swallow = m->active && !m->hot && bn == 0 && (f & (0x1 | 0x8 | 0x100));
  // Small drags of a held middle button do nothing.
  if (!m->active && !m->hot && m->held && (f & kMove) && near_press(spin, position)) {
    // A release this close to the press was a click, not a drag. The press is undone in full,
    // since a leftover held flag would let a later move start a navigation with the button up.
    if (f & 0x20) {
      if (m->sub_motion == TVR_SP_SUB_WAIT_DRAG) {
        itvrSpDetach(spin, spin->motion_cb);
        m->sub_motion = TVR_SP_SUB_NONE;
      }
      itvrSpSetButtonMask(spin, 0x373F);
      m->hot_drill = 0;
      m->held = 0;
    }
    return 0;
  }
  write_mouse(window, cb, position, f, k);
  // Double presses count as presses.
  if (f & 0x400) f = (f & ~0x400) | 0x4;
  if (f & 0x100) f = (f & ~0x100) | 0x1;
  if (f & 0x200) f = (f & ~0x200) | 0x2;
  // Alt events are not used here, except Shift+Ctrl+Alt during a navigation, which the style keys
  // below need.
  if ((k & kAlt) && !(shift_ctrl(k) && m->active)) return 1;
  if ((f & 0x20) && m->sub_motion == TVR_SP_SUB_WAIT_DRAG) {
    itvrSpDetach(spin, spin->motion_cb);
    m->sub_motion = TVR_SP_SUB_NONE;
  }
  // A latched navigation ends with the first event that arrives without both Shift and Ctrl down,
  // unless the middle button is still held.
  if (sp && m->active && m->spring_latch && !m->held && !shift_ctrl(k)) {
    itvrSpEndMotionNotify(spin);
    return 0;
  }
  bool handlers = true;
  // A hot navigation lasts as long as the middle button is down: its release ends everything and
  // the other buttons are swallowed. Move events fall through to the handlers.
  if (m->hot) {
    if (f & 0x20) {
      itvrSpEndMotionNotify(spin);
      return 0;
    }
    if (f & (0x1 | 0x2 | 0x8 | 0x10)) return 0;
  } else if (m->active && (k & kShift) && (k & kCtrl) && (k & kAlt) && (f & kPressBits)) {
    // Style keys.
    if (f & 0x4) {
      // fly_armed is raised just for the two calls below. If the new style is fly, the flight is
      // started from this same press.
      m->fly_armed = 1;
      itvrSpSpinBegin(window, position, spin);
      itvrSpCycleStyle(window, position, f, k, spin, 0);
      m->fly_armed = 0;
      if (m->style == TVR_SP_STYLE_FLY) {
        int32_t redraw = 0;
        itvrSpFlyStart(window, position, f, k, cb, &redraw, spin);
      }
      itvrSpClearGesture(window, spin);
      itvrSpFinishStep(spin);
    }
    return 0;
  } else {
    bool armed_done = false;
    // In armed fly style this press tries to pick the target. With one, the flight starts and the
    // event is done; without one, the press goes on as an ordinary middle press.
    if (m->active && (f & 0x4) && m->style == TVR_SP_STYLE_FLY && m->fly_armed) {
      m->fly_armed = 0;
      itvrSpSpinBegin(window, position, spin);
      if (m->target_picked) {
        int32_t redraw = 0;
        itvrSpFlyStart(window, position, f, k, cb, &redraw, spin);
        itvrSpClearGesture(window, spin);
        itvrSpFinishStep(spin);
        return 0;
      }
      armed_done = true;
    }
    (void)armed_done;
    if (f & 0x4) {
      // f goes in by reference and comes back rewritten; the modifiers stay as they were. True
      // means the press has just ended the navigation.
      if (middle_press(spin, position, f, k, st, bn)) return 0;
    } else if (f & (0x1 | 0x2)) {
      // In button mode 0 the right button belongs to the client, except in fly style or while the
      // middle button is held. The answer is 1 with or without a navigation; during one the
      // client's hook is called first.
      if ((f & 0x2) && bn == 0 && !m->held && m->style != TVR_SP_STYLE_FLY) {
        if (!m->active) return 1;
        if (spin->ops->right_press)
          spin->ops->right_press(spin->window, spin->view, &spin->client, &m->right_button_value);
        m->right_button_value = 1;
        return 1;
      }
      // Left or right pressed while the middle button is held acts as a switch. With no navigation
      // it starts one. In an active one where no pan, zoom, spin or roll is following, or in fly
      // style, it marks the navigation to end at the next release and has this button's own
      // release swallowed.
      if (((m->pan_by_shift && !spin->client.allow_3d) || m->held) && !m->spring_latch &&
          !any_modifier(k)) {
        if (m->active) {
          if (!(m->pan_follow || m->zoom_follow || m->spin_follow || m->roll_follow) ||
              m->style == TVR_SP_STYLE_FLY) {
            m->pan_by_shift = 0;
            m->held = 1;
            m->end_at_release = 1;
            m->swallow_release = 1;
          }
          return 0;
        }
        m->centre_pending = 0;
        m->centre_saved = 0;
        itvrSpBeginFromPress(spin);
        return 0;
      }
      // Outside fly style, mode 0 does not let the left and right buttons zoom or pan; the middle
      // button with Ctrl or Shift does that.
      if (bn == 0 && m->active && m->style != TVR_SP_STYLE_FLY) return 0;
      if (sp && m->active && m->spring_latch && m->held) return 0;
      const bool sc = shift_ctrl(k) && !(k & kAlt);
      if (sp && !m->active && sc) {
        m->spring_latch = 1;
        m->centre_pending = 0;
        m->centre_saved = 0;
        itvrSpBeginFromPress(spin);
      } else if (sp && m->active && sc) {
        m->spring_latch = 1;
      }
    } else if (f & 0x20) {
      m->centre_pending = 0;
      m->hot_drill = 0;
      if (sp && m->active && m->spring_latch && !shift_ctrl(k)) {
        itvrSpEndMotionNotify(spin);
        return 0;
      }
      itvrSpSetButtonMask(spin, 0x373F);
      m->held = 0;
      if (!m->active) {
        if (any_modifier(k)) return 0;
      } else if (m->zoom_by_ctrl) {
        f = (f & ~0x20) | 0x8;
        m->zoom_by_ctrl = 0;
      } else if (m->pan_by_shift) {
        f = (f & ~0x20) | 0x10;
        m->pan_by_shift = 0;
      } else if (!spin->client.allow_3d) {
        f = (f & ~0x20) | 0x10;
      }
    } else if (f & (0x8 | 0x10)) {
      if ((f & 0x10) && bn == 0 && !m->held && m->style != TVR_SP_STYLE_FLY) {
        if (!m->active) return 1;
        if (spin->ops->right_release)
          spin->ops->right_release(spin->window, spin->view, &spin->client, &m->right_button_value);
        return 1;
      }
      if (bn == 0 && m->active && m->style != TVR_SP_STYLE_FLY) return 0;
      m->pan_by_shift = 0;
      m->zoom_by_ctrl = 0;
      // The press that set this flag began no gesture, so its release has none to end.
      if (m->swallow_release) {
        m->swallow_release = 0;
        return 0;
      }
      if (m->active && m->held) return 0;
    } else {
      // Wheel events go straight to their own step, so they zoom without an active navigation too.
      // They are kept out while a button gesture or the fly style is in charge.
      if ((f & kWheel) && !m->held && !m->pan_by_shift && !m->zoom_by_ctrl &&
          m->style != TVR_SP_STYLE_FLY)
        return itvrSpWheelStep(window, position, f, k, cb, nullptr);
      if (st.hot_middle && m->held && !m->pan_by_shift && !m->zoom_by_ctrl && !m->active &&
          !m->hot && (f & kMove) && !near_press(spin, position)) {
        // Raised before the motion begins and taken back below if that fails. The held middle
        // button has moved off its press point, so the navigation lasts for the length of this
        // drag.
        m->hot = 1;
        if (itvrSpBeginMotion(spin) == TVR_OK) {
          m->motion_id = -1;
          if (m->centre_pending) {
            m->centre_pending = 0;
            if (!(k & kAlt) && !shift_ctrl(k)) recentre_and_save(spin);
          }
          // The motion starts from the press point.
          position[0] = g_press[0];
          position[1] = g_press[1];
          g_press[0] = g_press[1] = 0.0;
          if (m->sub_motion == TVR_SP_SUB_WAIT_DRAG) itvrSpDetach(spin, spin->motion_cb);
          m->sub_motion = TVR_SP_SUB_NONE;
          // The move event is turned into a press so that the handlers below begin the gesture in
          // this same call. The release bits are cleared first; a move with Ctrl becomes a 0x1
          // zoom press.
          f &= ~0x38;
          if ((k & kShift) && !(k & kCtrl))
            f |= 0x2;
          else if ((k & kCtrl) && !(k & kShift))
            f |= 0x1;
          else if (spin->client.allow_3d)
            f |= 0x4;
          else
            f |= 0x2;
        } else {
          m->hot = 0;
          m->centre_pending = 0;
          itvrSpDetach(spin, spin->motion_cb);
          m->sub_motion = TVR_SP_SUB_NONE;
        }
      }
    }
  }
  // Handlers run only while a navigation is active.
  if (handlers && m->active) {
    // A press made up from a drag arrives here as well; its position has been moved back to the
    // press point, so the stored values are those of the real press.
    if (f & kPressBits) {
      spin->client.state_bits |= 1;
      spin->client.press_x = position[0];
      spin->client.press_y = position[1];
      if (spin->ops->clear_refit) spin->ops->clear_refit(spin->window, 0);
    }
    int32_t redraw = 0;
    if (m->style == TVR_SP_STYLE_FLY) {
      result = itvrSpFlyButtonCb(window, position, f, k, cb, &redraw, spin);
      m->hot = 0;
    } else {
      result = itvrSpStartStop(window, position, f, k, cb, &redraw, spin);
      // A hot navigation marked to end gets a made-up middle release. The pan and zoom releases
      // are cleared first, because they are tested before 0x20 and would hide it.
      if (m->hot && m->end_at_release) {
        m->hot = 0;
        result = itvrSpStartStop(window, position, (f & ~(0x8 | 0x10)) | 0x20, k, cb, &redraw, spin);
      }
    }
    // Runs after both possible start/stop calls, so the second one's wish for a redraw replaces
    // the first's.
    if (redraw) itvrSpFinishStep(spin);
  }
  if (left_swallow) result = 0;
  return result;
}

// Until a navigation is active, moves go through the button logic, which decides whether a drag
// starts one. During a navigation, 1 is answered while a gesture is running and 0 otherwise.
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
  return itvrSpSetMotionDir(spin, x);
}

namespace {
// Takes the centre's own direction when its kind is 2, scaled to length 1: (3, 4) becomes (0.6,
// 0.8). A zero direction stays zero, which avoids a division by 0. For other kinds spin uses the x
// axis and pan a zero vector.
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

// Aiming comes first, so the direction is taken from the centre as it stands after the aim.
// itvrSpSpinBegin keeps the same order.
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
// Zoom, pan and spin end alike by clearing the gesture; the release position is not used, since
// itvrSpStartStop has already applied any deferred motion.
TvrStatus itvrSpZoomEnd(TvrWindow* window, double*, TvrSpinData* spin) {
  return itvrSpClearGesture(window, spin);
}
TvrStatus itvrSpPanEnd(TvrWindow* window, double*, TvrSpinData* spin) {
  return itvrSpClearGesture(window, spin);
}
TvrStatus itvrSpSpinEnd(TvrWindow* window, double*, TvrSpinData* spin) {
  return itvrSpClearGesture(window, spin);
}
