// Camera motion: what one navigation step does to the navigated view. The
// pointer's offset from the spin centre becomes a pan amount, a zoom factor
// or a spin angle, applied to the window viewport, the studio or the camera;
// the holds keep the spin centre (and the marker's length) where the user
// sees it while a refit of the clipping planes changes the projection.
#include <cmath>
#include <cstring>

#include "numerics/dmat.h"
#include "numerics/tvrdmat.h"
#include "basictk/report/dbg_err.h"
#include "tvr/tvrtoolkit/scene/tvr_camera.h"
#include "tvr/tvrtoolkit/scene/tvr_document.h"
#include "tvr/tvrtoolkit/frames/tvr_nav.h"
#include "tvr/tvrtoolkit/scene/tvr_node.h"
#include "tvr/tvrtoolkit/scene/tvr_scene.h"
#include "tvr/tvrtoolkit/scene/tvr_studio.h"
#include "tvr/tvrtoolkit/scene/tvr_view.h"
#include "tvr/tvrtoolkit/scene/tvr_viewcalls.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Values of the holds, from a phase 0 to the next phase 1.
struct HoldValues {
  TvrViewMap viewport{};
  double centre[3] = {};
  double marker_a[3] = {};
  double marker_b[3] = {};
  double marker_length = 0.0;
  double target_depth = 0.0;  // from a target-to-far to the next settle
};
// One instance for the whole file, not one per spin. A phase 0 overwrites what the same hold saved
// before, so its phase 1 must run before that hold starts again. The centre hold and the marker
// hold use separate fields.
HoldValues g_hold;

double length3(const double* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// A zero vector stays zero instead of turning into NaN; itvrSpPanAmount relies on this when the
// centre direction points straight along z.
void normalise3(double* v) {
  const double l = length3(v);
  if (l > 0.0)
    for (int i = 0; i < 3; ++i) v[i] /= l;
}

TvrCamera* camera_of(TvrSpinData* spin) {
  TvrCamera* camera = nullptr;
  if (spin->view) TvrViewGetCamera(spin->view, &camera);
  return camera;
}

TvrStudio* studio_of(TvrSpinData* spin) {
  TvrStudio* studio = nullptr;
  if (spin->view) TvrViewGetStudio(spin->view, &studio);
  return studio;
}

// Twelve doubles: three rows of rotation, then the translation in c[9] to c[11], where c[11]
// serves as the target's depth. Starts from the identity, so a spin without a view or camera still
// gives a usable matrix.
void read_camera(TvrSpinData* spin, double* c) {
  const double id[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  std::memcpy(c, id, sizeof id);
  if (TvrCamera* camera = camera_of(spin)) TvrCameraGetTransform(camera, c);
}

// Starts from the distance kept in the motion, which stands when there is no camera to ask.
double far_of(TvrSpinData* spin) {
  double far_distance = spin->motion->far_distance;
  if (TvrCamera* camera = camera_of(spin))
    TvrCameraGetProjectionParams(camera, nullptr, nullptr, nullptr, &far_distance);
  return far_distance;
}

// The dead zone around the centre, in window units: a window size of 1.5 gives 0.01.
double tolerance(TvrSpinData* spin) {
  double w = 0.0;
  itvrSpWindowSize(spin, &w);
  return w / 150.0;
}

// Shifts S and the derived studio matrix by d.
void shift_studio(TvrSpinData* spin, const double* d) {
  // Both matrices must take the same shift to stay in step. A shift by d is undone by one by -d,
  // which itvrSpPanStudio uses for its trial. The derived matrix is shifted even when there is no
  // studio transform to change.
  TvrStudio* studio = studio_of(spin);
  double s[12];
  if (studio && TvrStudioGetTransform(studio, s) == TVR_OK) {
    for (int i = 0; i < 3; ++i) s[9 + i] += d[i];
    itvrSpSetStudio(spin, s);
  }
  itvrSpShiftDerivedStudio(spin->view, d);
}

// The inverse of C's rotation (C with its translation zeroed); false when C
// cannot be inverted.
bool inverse_rotation(TvrSpinData* spin, double* ci) {
  double c[12];
  read_camera(spin, c);
  // With the translation gone the inverse only turns, so it can be applied to directions such as a
  // spin axis.
  c[9] = c[10] = c[11] = 0.0;
  return tvrDMatrix43Inverse(c, ci) == 0;
}

// In these styles the motion runs on while the pointer rests, and a step in which the pointer
// moved does nothing. Flying counts only for spins.
bool style_tracks_only_unmoved(int32_t style, bool spin) {
  return style == TVR_SP_STYLE_RATE || (spin && style == TVR_SP_STYLE_FLY);
}

}  // namespace

// 0 is parallel and anything else is treated as perspective; without a camera the answer is 0.
int16_t itvrSpProjectionKind(TvrSpinData* spin) {
  int16_t kind = 0;
  if (TvrCamera* camera = camera_of(spin)) TvrCameraGetProjectionParams(camera, &kind, nullptr, nullptr, nullptr);
  return kind;
}

// The status is an answer, not an error: TVR_OK means the pointer moved since the last stored
// position, TVR_FAILED that it stayed within 1e-6 on both axes. Smaller moves are not stored, so
// they add up until they count.
TvrStatus itvrSpTrackPointer(TvrSpinData* spin, double* position, double* dx, double* dy) {
  TvrSpinClientState* cs = &spin->client;
  TvrSpinMotion* m = spin->motion;
  *dx = position[0] - cs->press_x;
  *dy = position[1] - cs->press_y;
  TvrStatus rc = TVR_FAILED;
  if (std::fabs(*dx) > 1e-6 || std::fabs(*dy) > 1e-6) {
    cs->press_x = position[0];
    cs->press_y = position[1];
    rc = TVR_OK;
  }
  // Shifts the caller's position so that the place where the pointer was snapped counts as the
  // centre: snapped at (0.3, 0.1) with the centre at (0, 0), a pointer at (0.4, 0.1) becomes (0.1,
  // 0). This must follow the saving of press_x and press_y, or the next difference would be taken
  // from a shifted position.
  if (m->centre_saved && m->sub_motion == TVR_SP_SUB_SPIN) {
    position[0] += m->centre_window[0] - m->snap_pointer[0];
    position[1] += m->centre_window[1] - m->snap_pointer[1];
  }
  return rc;
}

// ---- Pan ----

TvrStatus itvrSpPanAmount(TvrSpinData* spin, const double* position, double* dx, double* dy) {
  TvrSpinMotion* m = spin->motion;
  const double* c = m->centre_window;
  double d[3] = {position[0] - c[0], position[1] - c[1], 0.0};
  const double l = length3(d);
  const double tol = tolerance(spin);
  // A zero offset has no direction, and dividing by l would give NaN.
  if (!(l > 0.0)) {
    itvrSpClearStep(spin);
  } else {
    const double u[3] = {d[0] / l, d[1] / l, 0.0};
    int32_t flag = 0;
    // Kind 2 ties the pan to the centre direction as seen on the screen. Only the part of the
    // offset along it counts: an offset of (0.3, 0.4) with dir (1, 0, 0) gives mag = 0.3, so dx =
    // 0.3 and dy = 0.
    if (m->centre_kind == 2) {
      double dir[3] = {m->centre_direction[0], m->centre_direction[1], 0.0};
      normalise3(dir);
      double mag = l * (u[0] * dir[0] + u[1] * dir[1]);
      if (std::fabs(mag) > tol) {
        m->pan_follow = 1;
      } else {
        mag = 0.0;
        flag = 1;
      }
      // k is how much of the centre direction shows on the screen, so s is the length along the
      // real direction that covers mag there. For (0.6, 0, 0.8), dir is (1, 0, 0) and k = 0.6; a
      // mag of 0.3 gives s = 0.5, and the moving point lies (0.3, 0, 0.4) back from the centre.
      const double k = dir[0] * m->centre_direction[0] + dir[1] * m->centre_direction[1] +
                       dir[2] * m->centre_direction[2];
      const double s = std::fabs(k) > 1e-9 ? mag / k : mag;
      for (int i = 0; i < 3; ++i) m->moving_point[i] = c[i] - s * m->centre_direction[i];
      *dx = dir[0] * mag;
      *dy = dir[1] * mag;
      itvrSpSetMotionDir(spin, dir);
      itvrSpSetStep(spin, dir, mag, 0, flag);
    } else {
      // A free pan uses the whole offset. Inside the tolerance it snaps to zero, and flag tells
      // itvrSpSetStep that it did.
      double mag = l;
      if (l > tol) {
        m->pan_follow = 1;
      } else {
        mag = 0.0;
        d[0] = d[1] = d[2] = 0.0;
        flag = 1;
      }
      m->moving_point[0] = c[0] - d[0];
      m->moving_point[1] = c[1] - d[1];
      m->moving_point[2] = c[2];
      *dx = d[0];
      *dy = d[1];
      itvrSpClearMotionDir(spin);
      itvrSpSetStep(spin, u, mag, 0, flag);
    }
  }
  // This style repeats the pan on each step while the pointer rests, so a step applies a tenth.
  // The step and moving point set above keep the full amount.
  if (m->style == TVR_SP_STYLE_RATE) {
    *dx /= 10.0;
    *dy /= 10.0;
  }
  return TVR_OK;
}

int itvrSpPanBy(TvrSpinData* spin, double dx, double dy) {
  // A client's pan_by replaces the viewport change altogether; view_changed is called in either
  // case.
  if (spin->ops->pan_by) {
    spin->ops->pan_by(spin->window, spin->view, &spin->client, dx, dy);
  } else {
    TvrViewMap map{};
    if (TvrWindowGetViewport(spin->window, &map) == TVR_OK) {
      map.x_offset += dx;
      map.y_offset += dy;
      TvrWindowSetViewport(spin->window, &map);
    }
  }
  return spin->ops->view_changed
             ? spin->ops->view_changed(spin->window, spin->document, spin->view)
             : TVR_OK;
}

TvrStatus itvrSpPanStudio(TvrSpinData* spin, double dx, double dy) {
  TvrSpinMotion* m = spin->motion;
  // Even without a shift the clipping planes are refitted.
  if (dx == 0.0 && dy == 0.0) return itvrSpRefit(spin, itvrSpProjectionKind(spin));
  const double v[3] = {dx, dy, 0.0};
  const double l = length3(v);
  double w0[3], w1[3], p1[3], p2[3];
  // The screen position of the press centre has to be taken before the trial shift, as the shift
  // is judged by how far this point travels.
  itvrSpWorldToWindow(spin, m->press_centre_world, w0);
  itvrSpWindowToStudio(spin, m->target_window, p1);
  const double moved[3] = {m->target_window[0] + dx, m->target_window[1] + dy,
                           m->target_window[2]};
  itvrSpWindowToStudio(spin, moved, p2);
  double d[3] = {p2[0] - p1[0], p2[1] - p1[1], p2[2] - p1[2]};
  // A trial: under perspective the press centre may lie at another depth than the target and so
  // cover another distance on the screen. If a pan of 0.2 moves it by only 0.1, k becomes 2, the
  // trial is taken back and twice the shift is applied.
  shift_studio(spin, d);
  itvrSpWorldToWindow(spin, m->press_centre_world, w1);
  const double shown[3] = {w1[0] - w0[0], w1[1] - w0[1], w1[2] - w0[2]};
  const double on_screen = length3(shown);
  // A shift that cannot move the press centre on the screen keeps the
  // unscaled shift.
  const double k = on_screen > 0.0 ? l / on_screen : 1.0;
  const double back[3] = {-d[0], -d[1], -d[2]};
  shift_studio(spin, back);
  for (double& x : d) x *= k;
  shift_studio(spin, d);
  return itvrSpRefit(spin, itvrSpProjectionKind(spin));
}

TvrStatus itvrSpPanCamera(TvrSpinData* spin, double dx, double dy) {
  TvrSpinMotion* m = spin->motion;
  if (dx == 0.0 && dy == 0.0) return itvrSpRefit(spin, itvrSpProjectionKind(spin));
  const double moved[3] = {m->target_window[0] + dx, m->target_window[1] + dy,
                           m->target_window[2]};
  double q1[3], q2[3], c[12];
  // Both points are mapped before the camera changes, so their difference is the pan expressed in
  // the old camera's space.
  itvrSpWindowToCamera(spin, m->target_window, q1);
  itvrSpWindowToCamera(spin, moved, q2);
  read_camera(spin, c);
  for (int i = 0; i < 3; ++i) c[9 + i] += q2[i] - q1[i];
  itvrSpSetCamera(spin, c);
  itvrSpPanBy(spin, dx, dy);
  itvrSpTargetOnAxis(spin);
  double p1[3], p2[3];
  // Mapped afresh, because the camera, the viewport and the target's place on the axis have all
  // changed since q1 and q2 were taken.
  itvrSpWindowToStudio(spin, m->target_window, p1);
  itvrSpWindowToStudio(spin, moved, p2);
  const double d[3] = {-2 * (p2[0] - p1[0]), -2 * (p2[1] - p1[1]), -2 * (p2[2] - p1[2])};
  shift_studio(spin, d);
  return itvrSpRefit(spin, itvrSpProjectionKind(spin));
}

// Returns 0 when the step was skipped and 1 when it was carried out. What moves depends on the
// target: the viewport when none is picked, the camera when it is picked and locked, the studio
// when it is picked but not locked.
int itvrSpPanStep(TvrSpinData* spin, TvrWindow*, double* position, int32_t, int32_t, TvrCallback*) {
  TvrSpinMotion* m = spin->motion;
  double dx = 0.0, dy = 0.0;
  const bool moved = itvrSpTrackPointer(spin, position, &dx, &dy) == TVR_OK;
  if (m->style == TVR_SP_STYLE_RATE && moved) return 0;
  // The amount computed next is the whole offset from the centre, not the increment since the last
  // step, so the restore has to come first or the offsets would pile up.
  itvrSpRestoreSnapshot(spin);
  itvrSpPanAmount(spin, position, &dx, &dy);
  m->pick_stale = 1;
  // The deferred style gets its step and marker direction from itvrSpPanAmount, but the view is
  // left alone.
  if (m->style != TVR_SP_STYLE_DEFERRED) {
    if (m->target_picked && m->target_locked)
      itvrSpPanCamera(spin, dx, dy);
    else if (!m->target_picked)
      itvrSpPanBy(spin, dx, dy);
    else
      itvrSpPanStudio(spin, dx, dy);
  }
  return 1;
}

// ---- Zoom ----

TvrStatus itvrSpZoomFactor(TvrSpinData* spin, const double* position, double* factor) {
  TvrSpinMotion* m = spin->motion;
  const double* c = m->centre_window;
  double f = 1.0, b = 0.0;
  const double d[3] = {position[0] - c[0], position[1] - c[1], 0.0};
  const double l = length3(d);
  if (l > 0.0) {
    double w = 0.0;
    itvrSpWindowSize(spin, &w);
    const double tol = w / 150.0, h = w / 2.0;
    const double ux = d[0] / l, uy = d[1] / l;
    const double a = l * ux;
    b = l * uy;
    // The fourth power keeps the zoom gentle near the centre and steep further out. With w = 2, h
    // is 1 and b = -0.5 gives 1.3 to the fourth, about 2.86, so f is about 3.86; b = 0.5 gives the
    // reciprocal, about 0.26. The rate style uses a hundredth of g, as it applies the factor again
    // and again.
    const double g0 = std::pow(2.6 * std::fabs(b / h), 4);
    const double g = m->style == TVR_SP_STYLE_RATE ? g0 / 100.0 : g0;
    if (b < -tol) {
      m->zoom_follow = 1;
      f = 1.0 + g;
    } else if (b > tol) {
      m->zoom_follow = 1;
      f = 1.0 / (1.0 + g);
    } else if ((a < -tol || a > tol) && spin->client.allow_3d && !m->zoom_follow &&
               m->roll_follow != 1 && -0.5 < uy && uy < 0.5) {
      itvrSpTakeSnapshot(spin);
      if (spin->ops->zoom_ends) spin->ops->zoom_ends(spin->window, spin->view, &spin->client);
      if (spin->ops->spin_begins) spin->ops->spin_begins(spin->window, spin->view, &spin->client);
      m->roll_follow = 1;
      m->centre_kind = 1;
    }
  }
  if (f == 1.0) {
    itvrSpClearStep(spin);
  } else {
    const double y[3] = {0, 1, 0}, x[3] = {1, 0, 0};
    itvrSpSetStep(spin, y, b, 0, 0);
    itvrSpSetMotionDir(spin, x);
  }
  *factor = f;
  return TVR_OK;
}

int itvrSpZoomBy(TvrSpinData* spin, double factor) {
  if (spin->ops->zoom_by) {
    spin->ops->zoom_by(spin->window, spin->view, &spin->client, factor);
  } else {
    TvrViewMap map{};
    if (TvrWindowGetViewport(spin->window, &map) == TVR_OK) {
      // Scaling the offsets together with the scale zooms about the window's origin. A centre at
      // (0.4, 0.2) lands at (0.8, 0.4) for a factor of 2, which is why itvrSpZoomStep wraps this
      // call in itvrSpHoldCentre.
      map.scale *= factor;
      map.x_offset *= factor;
      map.y_offset *= factor;
      TvrWindowSetViewport(spin->window, &map);
    }
  }
  return spin->ops->view_changed
             ? spin->ops->view_changed(spin->window, spin->document, spin->view)
             : TVR_OK;
}

// Divides the camera's translation, so a factor of 2 brings a target at depth -10 to -5 along the
// same line. A factor near zero is ignored and still reported as TVR_OK.
TvrStatus itvrSpDolly(TvrSpinData* spin, const double* factor) {
  if (!(std::fabs(*factor) > 1e-9)) return TVR_OK;
  double c[12];
  read_camera(spin, c);
  for (int i = 0; i < 3; ++i) c[9 + i] /= *factor;
  return itvrSpSetCamera(spin, c);
}

int itvrSpZoomStep(TvrSpinData* spin, TvrWindow* window, double* position, int32_t flags,
                   int32_t modifiers, TvrCallback* cb) {
  TvrSpinMotion* m = spin->motion;
  // Must come before the pointer is tracked: itvrSpSpinStep tracks it itself, and a second call
  // would find that it had not moved.
  if (m->roll_follow == 1) return itvrSpSpinStep(spin, window, position, flags, modifiers, cb);
  double dx = 0.0, dy = 0.0;
  const bool moved = itvrSpTrackPointer(spin, position, &dx, &dy) == TVR_OK;
  if (m->style == TVR_SP_STYLE_RATE && moved) return 0;
  itvrSpRestoreSnapshot(spin);
  double f = 1.0;
  itvrSpZoomFactor(spin, position, &f);
  m->pick_stale = 1;
  // zoom_follow is set once the pointer has left the tolerance vertically. Until then, and when
  // the gesture has just become a roll, the view stays as it is.
  if (m->style != TVR_SP_STYLE_DEFERRED && m->zoom_follow) {
    if (!m->target_picked || !m->target_locked) {
      itvrSpHoldCentre(spin, 0, 0);
      itvrSpZoomBy(spin, f);
      itvrSpHoldCentre(spin, 1, 0);
    } else {
      itvrSpDolly(spin, &f);
    }
    if (m->target_picked) {
      // The refit may change the projection and with it the place and size of the marker, so both
      // are saved before it and restored after it.
      itvrSpHoldMarker(spin, 0, 1);
      itvrSpRefit(spin, 1);
      itvrSpHoldMarker(spin, 1, 1);
    }
  }
  return 1;
}

// ---- Spin ----

TvrStatus itvrSpSpinAngle(TvrSpinData* spin, const double* position, double* angle) {
  TvrSpinMotion* m = spin->motion;
  const double* c = m->centre_window;
  const double d[3] = {position[0] - c[0], position[1] - c[1], 0.0};
  const double l = length3(d);
  double a = 0.0;
  if (l > 0.0) {
    const double u[3] = {d[0] / l, d[1] / l, 0.0};
    double e[3], marker[3], s = 1.0;
    int32_t roll = 0, flag = 0;
    if (m->centre_kind == 2) {
      double v[3] = {m->centre_direction[0], m->centre_direction[1], 0.0};
      normalise3(v);
      e[0] = -v[1];
      e[1] = v[0];
      e[2] = 0.0;
      normalise3(e);
      s = u[0] * e[0] + u[1] * e[1];
      std::memcpy(marker, v, sizeof marker);
    } else {
      double axis[3];
      if (m->roll_follow != 1) {
        // The offset turned by 90 degrees in the screen plane: dragging along (1, 0) spins about
        // (0, -1, 0).
        axis[0] = u[1];
        axis[1] = -u[0];
        axis[2] = 0.0;
        normalise3(axis);
        std::memcpy(e, u, sizeof e);
        std::memcpy(marker, axis, sizeof marker);
      } else {
        axis[0] = 0.0;
        axis[1] = 0.0;
        axis[2] = 1.0;
        e[0] = 1.0;
        e[1] = e[2] = 0.0;
        s = u[0];
        roll = 1;
        marker[0] = 0.0;
        marker[1] = 1.0;
        marker[2] = 0.0;
      }
      // An unlocked spin turns the studio, so the screen axis is carried over by the inverse
      // camera rotation. A locked one turns the camera, and the axis stays as it is.
      if (!m->target_locked) {
        double ci[12];
        if (inverse_rotation(spin, &ci[0])) tvrDMatrix43MultPoint(ci, axis, axis);
        normalise3(axis);
      }
      std::memcpy(m->spin_axis, axis, sizeof axis);
    }
    double w = 0.0;
    itvrSpWindowSize(spin, &w);
    const double r_spin = w / 3.0;
    // A third of the window size stands for 185 degrees, and 5 are then taken off as a dead zone,
    // leaving a half turn. With w = 1.5, r_spin is 0.5; an offset of 0.25 gives -92.5, then -87.5,
    // which the loop below snaps to -90.
    a = -185.0 * (l * s) / r_spin;
    if (a > 0.0) {
      a -= 5.0;
      if (a < 0.0) {
        a = 0.0;
        flag = 1;
      }
    } else if (a < 0.0) {
      a += 5.0;
      if (a > 0.0) {
        a = 0.0;
        flag = 1;
      }
    }
    if (a == 0.0) {
      if (m->roll_follow == 1)
        itvrSpSetStep(spin, e, 0.0, roll, 1);
      else
        itvrSpClearStep(spin);
    } else {
      m->spin_follow = 1;
      // Snaps to a multiple of 90 degrees when less than 4 away, up to 16 quarter turns.
      for (int k = 1; k <= 16; ++k) {
        if (std::fabs(std::fabs(a) - 90.0 * k) < 4.0) {
          a = std::copysign(90.0 * k, a);
          flag = 1;
        }
      }
      if (m->style == TVR_SP_STYLE_RATE || m->style == TVR_SP_STYLE_FLY) flag = 0;
      // Turned back from the final angle, so the shown step matches the snapped value: -90 degrees
      // gives about 0.243 and not the dragged 0.25.
      itvrSpSetStep(spin, e, (-a / 185.0) * r_spin, roll, flag);
      itvrSpSetMotionDir(spin, marker);
    }
  }
  a = a * kPi / 180.0;
  if (m->style == TVR_SP_STYLE_RATE) a /= 30.0;
  if (m->style == TVR_SP_STYLE_FLY) a /= 60.0;
  *angle = a;
  return TVR_OK;
}

// Takes one of three ways: the camera is turned under perspective when the target is locked or a
// fly motion rolls about z; otherwise the client's spin_about does the work if there is one;
// otherwise the studio is turned.
TvrStatus itvrSpRotate(TvrSpinData* spin, const double* axis, double angle) {
  TvrSpinMotion* m = spin->motion;
  const bool perspective = itvrSpProjectionKind(spin) != 0;
  const bool axial = axis[2] == 1.0 || axis[2] == -1.0;
  if (perspective && ((axial && m->style == TVR_SP_STYLE_FLY) || m->target_locked)) {
    double c[12], c44[16], r44[16];
    read_camera(spin, c);
    tvrDMatrix43ToDMatrix44(c, c44);
    matrix4_rotate_about_axis(c44, angle, axis, r44);
    tvrDMatrix44ToDMatrix43(r44, c);
    // Keeps the target's depth off zero. A dolly only scales the depth and could never leave zero
    // again, and move_target_depth refuses a ratio of zero.
    if (std::fabs(c[11]) < 1e-9) c[11] = 1e-6;
    return itvrSpSetCamera(spin, c);
  }
  if (spin->ops->spin_about) {
    spin->ops->spin_about(spin->window, spin->view, &spin->client, m->centre_kind, m->centre_world,
                          m->centre_dir_world, axis, angle);
    if (!perspective) itvrSpRefit(spin, 0);
    return TVR_OK;
  }
  TvrStudio* studio = studio_of(spin);
  double s[12];
  if (!studio || TvrStudioGetTransform(studio, s) != TVR_OK) return TVR_OK;
  const double t[3] = {s[9], s[10], s[11]};
  double s44[16], r44[16];
  // The rotation is applied without the translation, which would otherwise swing around the
  // origin. It is put back unchanged, and the anchoring below deals with the centre.
  s[9] = s[10] = s[11] = 0.0;
  tvrDMatrix43ToDMatrix44(s, s44);
  matrix4_rotate_about_axis(s44, angle, axis, r44);
  tvrDMatrix44ToDMatrix43(r44, s);
  s[9] = t[0];
  s[10] = t[1];
  s[11] = t[2];
  if (!perspective)
    itvrSpSetStudioParallel(spin, s);
  else
    TvrStudioSetTransform(studio, s);
  if (!spin->ops->place_centre) {
    const double a[3] = {t[0] - m->studio_anchor[0], t[1] - m->studio_anchor[1],
                         t[2] - m->studio_anchor[2]};
    itvrSpAnchorStudio(spin, m->centre_world, a);
  }
  return TVR_OK;
}

int itvrSpSpinStep(TvrSpinData* spin, TvrWindow*, double* position, int32_t, int32_t, TvrCallback*) {
  TvrSpinMotion* m = spin->motion;
  double dx = 0.0, dy = 0.0;
  const bool moved = itvrSpTrackPointer(spin, position, &dx, &dy) == TVR_OK;
  if (style_tracks_only_unmoved(m->style, true) && moved) return 0;
  itvrSpRestoreSnapshot(spin);
  double a = 0.0;
  itvrSpSpinAngle(spin, position, &a);
  m->pick_stale = 1;
  if (m->style != TVR_SP_STYLE_DEFERRED) {
    double axis[3];
    // Copied only now, since itvrSpSpinAngle may have just written a new axis.
    std::memcpy(axis, m->spin_axis, sizeof axis);
    const bool perspective = itvrSpProjectionKind(spin) != 0;
    const bool axial = axis[2] == 1.0 || axis[2] == -1.0;
    const bool hold = perspective && (axial || m->target_locked);
    // With a locked target both hold calls return at once, so they take effect only for an
    // unlocked spin about z.
    if (hold) itvrSpHoldCentre(spin, 0, 0);
    itvrSpRotate(spin, axis, a);
    if (hold) itvrSpHoldCentre(spin, 1, 0);
    if (perspective && !axial) {
      if (!m->target_locked) itvrSpHoldMarker(spin, 0, 1);
      itvrSpRefit(spin, 1);
      if (!m->target_locked) itvrSpHoldMarker(spin, 1, 1);
      if (m->target_locked) itvrSpTargetOnAxis(spin);
      if (m->style == TVR_SP_STYLE_FLY) itvrSpTargetToFar(spin);
    }
  }
  return 1;
}

// ---- Fly and target depth ----

TvrStatus itvrSpFlyStep(TvrSpinData* spin) {
  // fly_speed is a dolly factor applied once per step: above 1 approaches the target, below 1
  // backs away.
  TvrSpinMotion* m = spin->motion;
  if (m->fly_speed_change) {
    m->fly_speed *= m->fly_faster ? 1.0001 : 0.9999;
    // A speed change stops at 1, the standstill, instead of crossing it. While fly_reset_side is
    // set, 0.99995 times 1.0001 would give 1.00005 and is set to 1; without it, a falling speed is
    // stopped there in the same way.
    if (m->fly_reset_side) {
      if (m->fly_speed > 1.0 && m->fly_faster) m->fly_speed = 1.0;
    } else if (m->fly_speed < 1.0 && !m->fly_faster) {
      m->fly_speed = 1.0;
    }
  }
  itvrSpDolly(spin, &m->fly_speed);
  itvrSpHoldMarker(spin, 0, 1);
  itvrSpRefit(spin, 1);
  itvrSpHoldMarker(spin, 1, 1);
  double c[12];
  read_camera(spin, c);
  const double z[3] = {0, 0, 1};
  // Pressing both turns cancels out; a single one rolls by 0.025 radians per step.
  if (m->fly_turn_left && !m->fly_turn_right) itvrSpRotate(spin, z, -0.025);
  if (m->fly_turn_right && !m->fly_turn_left) itvrSpRotate(spin, z, 0.025);
  double p[3];
  itvrSpCameraToWindow(spin, c + 9, p);
  m->pick_stale = 1;
  const double x[3] = {1, 0, 0};
  return itvrSpSetCentre(spin, p, x);
}

namespace {

// Moves the target to depth, then keeps the image: r is the ratio of the old
// depth to the new one.
void move_target_depth(TvrSpinData* spin, double r, double depth) {
  TvrSpinMotion* m = spin->motion;
  if (!(std::fabs(r) > 1e-9)) return;
  double c[12];
  read_camera(spin, c);
  c[11] = depth;
  // The camera must have its new depth before itvrSpCompensateDepth runs, because that call reads
  // the depth back from it.
  itvrSpSetCamera(spin, c);
  itvrSpCompensateDepth(spin, 1.0 / r);
  if (!m->target_locked) itvrSpHoldMarker(spin, 0, 1);
  itvrSpRefit(spin, 1);
  if (!m->target_locked) itvrSpHoldMarker(spin, 1, 1);
}

}  // namespace

TvrStatus itvrSpTargetToFar(TvrSpinData* spin) {
  double c[12];
  read_camera(spin, c);
  const double far_distance = far_of(spin);
  double r = 1.0;
  if (std::fabs(far_distance) > 1e-9) {
    r = c[11] / far_distance;
    // Saved under the same test that move_target_depth applies, so a depth is remembered only when
    // the move really takes place and itvrSpTargetSettle can bring it back.
    if (std::fabs(r) > 1e-9) g_hold.target_depth = c[11];
    move_target_depth(spin, r, far_distance);
  }
  return TVR_OK;
}

TvrStatus itvrSpTargetSettle(TvrSpinData* spin) {
  double c[12];
  read_camera(spin, c);
  // Zero until a first itvrSpTargetToFar, and then nothing is moved. The value is not cleared: a
  // second settle at the same depth has a ratio of 1, shifts nothing and only refits.
  if (std::fabs(g_hold.target_depth) > 1e-9)
    move_target_depth(spin, c[11] / g_hold.target_depth, g_hold.target_depth);
  return TVR_OK;
}

TvrStatus itvrSpCompensateDepth(TvrSpinData* spin, double g) {
  double c[12], p1[3], p0[3];
  read_camera(spin, c);
  itvrSpCameraToStudio(spin, c + 9, p1);
  const double flat[3] = {c[9], c[10], 0.0};
  itvrSpCameraToStudio(spin, flat, p0);
  // g is the new depth over the old. Going from -5 to -10 gives g = 2 and k = 0.5; the line from
  // the target to depth 0 is 10 long, so the studio shifts by 5 towards depth 0 and cancels the
  // camera's move of -5.
  const double k = 1.0 - 1.0 / g;
  const double d[3] = {k * (p0[0] - p1[0]), k * (p0[1] - p1[1]), k * (p0[2] - p1[2])};
  shift_studio(spin, d);
  return TVR_OK;
}

// ---- Device primitives ----

TvrStatus _itvrSpDoSpin(TvrSpinData* spin, double a, double b, double c) {
  TvrViewMap map{};
  // Preset so that a viewport that cannot be read does not leave a zero to divide by.
  map.scale = 1.0;
  TvrWindowGetViewport(spin->window, &map);
  const double mag = map.scale;
  double ci[12];
  // A camera that cannot be inverted is reported, and the spin goes on with the screen axes
  // unturned.
  if (!inverse_rotation(spin, ci)) {
    const double id[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    std::memcpy(ci, id, sizeof id);
    dbg_err_crash("_itvrSpDoSpin", "Failed to invert camera matrix");
  }
  // Screen axes turned into studio space; left unnormalised.
  const double screen[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  double axis[3];
  if (b != 0.0) {
    tvrDMatrix43MultPoint(ci, screen[0], axis);
    itvrSpRotate(spin, axis, -2 * kPi * b / mag);
  }
  if (a != 0.0) {
    tvrDMatrix43MultPoint(ci, screen[1], axis);
    itvrSpRotate(spin, axis, 2 * kPi * a / mag);
  }
  if (c != 0.0) {
    tvrDMatrix43MultPoint(ci, screen[2], axis);
    itvrSpRotate(spin, axis, 2 * kPi * c / mag);
  }
  return TVR_OK;
}

TvrStatus itvrSpApplyPendingScale(TvrSpinData* spin) {
  TvrSpinMotion* m = spin->motion;
  // Under perspective the refit comes first and the viewport is then divided by the pending scale:
  // 4 becomes 2 for a pending 2. A parallel view only drops the value. Resetting it to 1 keeps it
  // from being applied twice.
  if (m->pending_scale != 1.0) {
    if (itvrSpProjectionKind(spin) != 0) {
      itvrSpRefit(spin, 1);
      TvrViewMap map{};
      if (TvrWindowGetViewport(spin->window, &map) == TVR_OK) {
        map.scale *= 1.0 / m->pending_scale;
        TvrWindowSetViewport(spin->window, &map);
      }
    }
    m->pending_scale = 1.0;
  }
  return TVR_OK;
}

// ---- Holds ----

TvrStatus itvrSpHoldCentre(TvrSpinData* spin, int32_t phase, int32_t) {
  TvrSpinMotion* m = spin->motion;
  if (m->target_locked) return TVR_OK;
  const bool flat = !spin->client.allow_3d;
  if (phase == 0) {
    if (flat) {
      TvrWindowGetViewport(spin->window, &g_hold.viewport);
      std::memcpy(g_hold.centre, m->centre_window, sizeof g_hold.centre);
    } else {
      itvrSpWorldToWindow(spin, m->centre_world, g_hold.centre);
    }
    return TVR_OK;
  }
  double e[3];
  if (flat) {
    TvrViewMap now{};
    now.scale = g_hold.viewport.scale;
    TvrWindowGetViewport(spin->window, &now);
    // Without 3D the centre is known only in window coordinates, so its new place follows from the
    // scale alone: going from 1 to 2 takes a centre at 0.3 to 0.6, and the pan is -0.3.
    const double k = g_hold.viewport.scale != 0.0 ? now.scale / g_hold.viewport.scale : 1.0;
    for (int i = 0; i < 3; ++i) e[i] = k * g_hold.centre[i];
  } else {
    itvrSpWorldToWindow(spin, m->centre_world, e);
  }
  itvrSpPanBy(spin, g_hold.centre[0] - e[0], g_hold.centre[1] - e[1]);
  return TVR_OK;
}

namespace {

void marker_ends(TvrSpinData* spin, double* a, double* b) {
  itvrSpWorldToWindow(spin, spin->motion->centre_world, a);
  itvrSpWorldToWindow(spin, spin->motion->centre_plus_dir_world, b);
  // Depth is dropped so that the distance between the ends is the length seen on the screen.
  a[2] = 0.0;
  b[2] = 0.0;
}

double distance3(const double* a, const double* b) {
  const double d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  return length3(d);
}

}  // namespace

TvrStatus itvrSpHoldMarker(TvrSpinData* spin, int32_t phase, int32_t keep_size) {
  TvrSpinMotion* m = spin->motion;
  if (phase == 0) {
    itvrSpWorldToWindow(spin, m->centre_world, g_hold.marker_a);
    itvrSpWorldToWindow(spin, m->centre_plus_dir_world, g_hold.marker_b);
    if (keep_size) {
      g_hold.marker_a[2] = g_hold.marker_b[2] = 0.0;
      g_hold.marker_length = distance3(g_hold.marker_a, g_hold.marker_b);
    }
    return TVR_OK;
  }
  double a[3], b[3];
  itvrSpWorldToWindow(spin, m->centre_world, a);
  // Pans first, then corrects the size. If the marker grew from 0.2 to 0.25, k is 0.8 and the view
  // is zoomed by that.
  itvrSpPanBy(spin, g_hold.marker_a[0] - a[0], g_hold.marker_a[1] - a[1]);
  if (keep_size) {
    marker_ends(spin, a, b);
    const double l = distance3(a, b);
    // A marker seen end on has no length on the screen and gives no scale, so the size is left
    // alone.
    if (l != 0.0 && g_hold.marker_length != 0.0) {
      const double k = g_hold.marker_length / l;
      if (std::fabs(k) > 1e-9) {
        itvrSpZoomBy(spin, k);
        double c[12];
        read_camera(spin, c);
        c[9] *= k;
        c[10] *= k;
        itvrSpSetCamera(spin, c);
      }
    }
  }
  // The zoom and the camera change have moved the centre again, so it is measured and panned back
  // a second time.
  itvrSpWorldToWindow(spin, m->centre_world, a);
  itvrSpPanBy(spin, g_hold.marker_a[0] - a[0], g_hold.marker_a[1] - a[1]);
  return TVR_OK;
}

// ---- Camera dumps ----

namespace {

// The caller's format labels row 0 with the matrix name; the last row printed is the translation.
void dump_matrix(const char* first, const double* m) {
  static const char* const kRows[3] = {"            1 = %12.8lf %12.8lf %12.8lf \n",
                                       "            2 = %12.8lf %12.8lf %12.8lf \n",
                                       "            3 = %12.8lf %12.8lf %12.8lf \n"};
  out_printf(first, m[0], m[1], m[2]);
  for (int r = 0; r < 3; ++r) out_printf(kRows[r], m[3 * (r + 1)], m[3 * (r + 1) + 1], m[3 * (r + 1) + 2]);
}

const char kDashes[] = "--------------------------------------------------------------------------\n";

}  // namespace

TvrStatus itvrSpDumpViewports(TvrWindow* window, TvrViewref* view_ref) {
  TvrViewMap w{}, v{};
  TvrWindowGetViewport(window, &w);
  // Without a view reference the second line prints the zeros of the empty map.
  if (view_ref) TvrViewrefGetViewport(view_ref, &v);
  out_printf("%s", kDashes);
  out_printf("   wx = %12.8lf wy = %12.8lf wm = %12.8lf wo = %d \n", w.x_offset, w.y_offset, w.scale,
             static_cast<int>(w.orientation));
  out_printf("   vx = %12.8lf vy = %12.8lf vm = %12.8lf vo = %d \n", v.x_offset, v.y_offset, v.scale,
             static_cast<int>(v.orientation));
  return TVR_OK;
}

TvrStatus itvrSpDumpTransforms(TvrView* view) {
  TvrScene* scene = nullptr;
  // Without a view or scene nothing is printed and the result is still TVR_OK. A missing root
  // node, studio or camera shows as the identity.
  if (!view || TvrViewGetScene(view, &scene) != TVR_OK || !scene) return TVR_OK;
  const double id[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  double n[12], s[12], d[12], c[12];
  std::memcpy(n, id, sizeof id);
  std::memcpy(s, id, sizeof id);
  std::memcpy(d, id, sizeof id);
  std::memcpy(c, id, sizeof id);
  TvrNode* root = nullptr;
  if (TvrSceneGetRootNode(scene, &root) == TVR_OK && root) TvrNodeGetTransform(root, n);
  TvrStudio* studio = nullptr;
  if (TvrViewGetStudio(view, &studio) == TVR_OK && studio) {
    TvrStudioGetTransform(studio, s);
    TvrStudioGetDerivedTransform(studio, d);
  }
  TvrCamera* camera = nullptr;
  int16_t kind = 0;
  double focal = 0, near_distance = 0, far_distance = 0;
  if (TvrViewGetCamera(view, &camera) == TVR_OK && camera) {
    TvrCameraGetTransform(camera, c);
    TvrCameraGetProjectionParams(camera, &kind, &focal, &near_distance, &far_distance);
  }
  dump_matrix("   tran3_tn 0 = %12.8lf %12.8lf %12.8lf \n", n);
  dump_matrix("   tran3_st 0 = %12.8lf %12.8lf %12.8lf \n", s);
  dump_matrix("   tran3_rr 0 = %12.8lf %12.8lf %12.8lf \n", d);
  dump_matrix("   tran3_c  0 = %12.8lf %12.8lf %12.8lf \n", c);
  out_printf("   per = %d foc = %12.8lf near = %12.8lf far = %12.8lf \n", static_cast<int>(kind), focal,
             near_distance, far_distance);
  out_printf("%s", kDashes);
  return TVR_OK;
}
