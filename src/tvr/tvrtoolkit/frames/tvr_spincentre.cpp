// The spin centre: its window, world, studio and camera forms, the studio
// re-expressed as a rotation about it, and the hot-spot tolerance tests.
#include <cmath>
#include <cstring>

#include "numerics/tvrdmat.h"
#include "tvr/tvrtoolkit/scene/tvr_camera.h"
#include "tvr/tvrtoolkit/frames/tvr_nav.h"
#include "tvr/tvrtoolkit/frames/tvr_navrec.h"
#include "tvr/tvrtoolkit/scene/tvr_node.h"
#include "tvr/tvrtoolkit/scene/tvr_propc.h"
#include "tvr/tvrtoolkit/scene/tvr_scene.h"
#include "tvr/tvrtoolkit/scene/tvr_studio.h"
#include "tvr/tvrtoolkit/scene/tvr_view.h"
#include "tvr/tvrtoolkit/scene/tvr_viewcalls.h"

namespace {

// Keeps the window, world, studio and camera forms of the spin centre in step and chooses the
// centre at a press. Everything ends in itvrSpSetCentre, which converts a window point and
// direction, re-anchors the studio when 3D is allowed and stores the results in the motion record.
// The recentring calls reach it through a helper that also marks the cached pick stale, while a
// press first runs the tolerance tests and the picking. Two file-level variables carry the outcome
// of one press to the next and are shared by all spin records.
const double kIdentity43[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
// The direction given to a centre that has none of its own.
const double kXAxis[3] = {1, 0, 0};

// Points that coincide give a zero vector instead of a division by zero.
void normalised_difference(const double* from, const double* to, double* out) {
  double d[3] = {to[0] - from[0], to[1] - from[1], to[2] - from[2]};
  const double l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  for (int i = 0; i < 3; ++i) out[i] = l > 0.0 ? d[i] / l : d[i];
}

TvrStudio* studio_of(TvrSpinData* spin) {
  TvrStudio* studio = nullptr;
  if (spin->view) TvrViewGetStudio(spin->view, &studio);
  return studio;
}

TvrCamera* camera_of(TvrSpinData* spin) {
  TvrCamera* camera = nullptr;
  if (spin->view) TvrViewGetCamera(spin->view, &camera);
  return camera;
}

// M1 = translate(-world) x N, N the root node matrix (identity without one).
void centre_frame(TvrSpinData* spin, const double* world, double* m1) {
  double n[12];
  // Identity stays in place when there is no view, scene or root node.
  std::memcpy(n, kIdentity43, sizeof n);
  TvrScene* scene = nullptr;
  TvrNode* root = nullptr;
  if (spin->view && TvrViewGetScene(spin->view, &scene) == TVR_OK && scene &&
      TvrSceneGetRootNode(scene, &root) == TVR_OK && root)
    TvrNodeGetTransform(root, n);
  double t[12];
  std::memcpy(t, kIdentity43, sizeof t);
  // Elements 9 to 11 are the translation. With an identity root and world (2, 0, 0), the point (3,
  // 0, 0) goes to (1, 0, 0) and the centre itself to the origin.
  t[9] = -world[0];
  t[10] = -world[1];
  t[11] = -world[2];
  tvrDMatrix43MultDMatrix43(t, n, m1);
}

// Rebinds every form of the centre from its window point.
void place_from_window(TvrSpinData* spin, const double* p, const double* direction) {
  TvrSpinMotion* m = spin->motion;
  // Both forms are taken before itvrSpSetCentre, which may change the studio and camera that the
  // conversions go through.
  itvrSpWindowToWorld(spin, p, m->press_centre_world);
  itvrSpWindowToCamera(spin, p, m->centre_camera);
  // The cached pick belongs to the old centre; marked stale, it is not reused by a later press
  // near the new one.
  m->pick_stale = 1;
  itvrSpSetCentre(spin, p, direction);
}

}  // namespace

TvrStatus itvrSpAnchorOffset(TvrSpinData* spin, const double* world, double* offset) {
  double m1[12], s[12], r[12];
  centre_frame(spin, world, m1);
  std::memcpy(s, kIdentity43, sizeof s);
  if (TvrStudio* studio = studio_of(spin)) TvrStudioGetTransform(studio, s);
  // With the studio's own translation removed, what is left in r + 9 is the centre frame's
  // translation turned by the studio's rotation. Identity root and studio with world (2, 0, 0)
  // give (-2, 0, 0).
  s[9] = s[10] = s[11] = 0.0;
  tvrDMatrix43MultDMatrix43(m1, s, r);
  std::memcpy(offset, r + 9, 3 * sizeof(double));
  return TVR_OK;
}

TvrStatus itvrSpAnchorStudio(TvrSpinData* spin, const double* world, const double* studio_point) {
  double m1[12], s[12], r[12];
  centre_frame(spin, world, m1);
  std::memcpy(s, kIdentity43, sizeof s);
  if (TvrStudio* studio = studio_of(spin)) TvrStudioGetTransform(studio, s);
  // The rotation is kept and only the translation replaced, so the centre lands on studio_point.
  // With identity matrices, world (2, 0, 0) and studio_point (5, 1, 0) give the translation (3, 1,
  // 0), which takes (2, 0, 0) to (5, 1, 0).
  std::memcpy(s + 9, studio_point, 3 * sizeof(double));
  tvrDMatrix43MultDMatrix43(m1, s, r);
  return itvrSpSetStudio(spin, r);
}

TvrStatus itvrSpSetCentre(TvrSpinData* spin, const double* p, const double* d) {
  TvrSpinMotion* m = spin->motion;
  double a[3] = {0, 0, 0};
  // The direction is carried over as a second point, since only points can be converted. The
  // difference of the converted pair, scaled to length 1, is the direction in the other space.
  const double q[3] = {p[0] + d[0], p[1] + d[1], p[2] + d[2]};
  double pw[3], qw[3], ps[3], qs[3], dw[3], ds[3];
  itvrSpWindowToWorld(spin, p, pw);
  itvrSpWindowToWorld(spin, q, qw);
  itvrSpWindowToStudio(spin, p, ps);
  itvrSpWindowToStudio(spin, q, qs);
  normalised_difference(pw, qw, dw);
  normalised_difference(ps, qs, ds);
  // All conversions above are done by now, because the anchoring below changes the studio. When 3D
  // is not allowed the studio is left alone and the stored anchor is zero.
  if (spin->client.allow_3d) {
    itvrSpAnchorOffset(spin, pw, a);
    // A client hook replaces the built-in anchoring completely; the target is put on the axis in
    // either case.
    if (spin->ops->place_centre)
      spin->ops->place_centre(spin->window, spin->view, &spin->client, m->centre_kind, pw, dw, ps);
    else
      itvrSpAnchorStudio(spin, pw, ps);
    itvrSpTargetOnAxis(spin);
    if (itvrSpProjectionKind(spin) != 0 && m->target_picked && m->target_locked &&
        m->sub_motion == TVR_SP_SUB_ZOOM)
      itvrSpTargetToFar(spin);
  }
  // p and d must not point at centre_window, moving_point or centre_direction, because memcpy does
  // not allow overlapping buffers.
  std::memcpy(m->studio_anchor, a, sizeof a);
  std::memcpy(m->centre_window, p, sizeof m->centre_window);
  std::memcpy(m->moving_point, p, sizeof m->moving_point);
  std::memcpy(m->centre_direction, d, sizeof m->centre_direction);
  std::memcpy(m->centre_world, pw, sizeof pw);
  // This is the converted second point as it is, not the centre plus the unit direction.
  std::memcpy(m->centre_plus_dir_world, qw, sizeof qw);
  std::memcpy(m->centre_dir_world, dw, sizeof dw);
  std::memcpy(m->spin_axis, ds, sizeof ds);
  return TVR_OK;
}

// Moves the camera sideways onto its axis and shifts the studio by the same distance, so that the
// two changes balance. Without a camera there is nothing to do and the call still succeeds.
TvrStatus itvrSpTargetOnAxis(TvrSpinData* spin) {
  TvrCamera* camera = camera_of(spin);
  double c[12];
  if (!camera || TvrCameraGetTransform(camera, c) != TVR_OK) return TVR_OK;
  double p1[3], p2[3];
  // Both points are converted before itvrSpSetCamera, while the old camera still applies. A camera
  // translation of (3, 1, 10) is compared with (0, 0, 10); if the two spaces have parallel axes
  // and equal scale, d is (3, 1, 0).
  itvrSpCameraToStudio(spin, c + 9, p1);
  const double on_axis[3] = {0.0, 0.0, c[11]};
  itvrSpCameraToStudio(spin, on_axis, p2);
  c[9] = 0.0;
  c[10] = 0.0;
  itvrSpSetCamera(spin, c);
  const double d[3] = {p1[0] - p2[0], p1[1] - p2[1], p1[2] - p2[2]};
  TvrStudio* studio = studio_of(spin);
  double s[12];
  if (studio && TvrStudioGetTransform(studio, s) == TVR_OK) {
    for (int i = 0; i < 3; ++i) s[9 + i] += d[i];
    itvrSpSetStudio(spin, s);
  }
  // The derived studio gets the same shift, or it would no longer agree with the one just set.
  return itvrSpShiftDerivedStudio(spin->view, d);
}

TvrStatus itvrSpCentreOnTarget(TvrSpinData* spin) {
  itvrSpClearStep(spin);
  itvrSpClearMotionDir(spin);
  // Projection kind 0 has no target to centre on; the step and motion direction are cleared all
  // the same.
  if (itvrSpProjectionKind(spin) == 0) return TVR_OK;
  TvrCamera* camera = camera_of(spin);
  double c[12];
  // Without a camera the identity's zero translation makes the camera-space origin the target.
  std::memcpy(c, kIdentity43, sizeof c);
  if (camera) TvrCameraGetTransform(camera, c);
  itvrSpCameraToWindow(spin, c + 9, spin->motion->target_window);
  place_from_window(spin, spin->motion->target_window, kXAxis);
  return TVR_OK;
}

TvrStatus itvrSpCentreOnStudioOrigin(TvrSpinData* spin) {
  itvrSpClearStep(spin);
  itvrSpClearMotionDir(spin);
  const double origin[3] = {0, 0, 0};
  double p[3];
  itvrSpStudioToWindow(spin, origin, p);
  place_from_window(spin, p, kXAxis);
  return TVR_OK;
}

TvrStatus itvrSpRecentreOnModel(TvrSpinData* spin, int32_t force) {
  TvrSpinMotion* m = spin->motion;
  itvrSpClearStep(spin);
  itvrSpClearMotionDir(spin);
  if (!spin->client.allow_3d) return TVR_OK;
  if (!spin->ops->model_centre) return TVR_NOT_FOUND;
  // A client that fails without writing the point leaves the current centre.
  double world[3];
  std::memcpy(world, m->centre_world, sizeof world);
  TvrStatus r = spin->ops->model_centre(spin->window, spin->view, &spin->client, world);
  // With no rebind hook, an active motion that is not hot counts as a failure even if the client
  // supplied a point, so the centre moves only when forced.
  if (!spin->ops->rebind && m->active && !m->hot) r = TVR_FAILED;
  if (r == TVR_OK || force) {
    double p[3];
    itvrSpWorldToWindow(spin, world, p);
    place_from_window(spin, p, kXAxis);
  }
  // The status is that of the client or the check above, so a forced move can still answer a
  // failure.
  return r;
}

TvrStatus itvrSpReplaceCentre(TvrSpinData* spin) {
  TvrSpinMotion* m = spin->motion;
  itvrSpClearStep(spin);
  itvrSpClearMotionDir(spin);
  // The world form is the one that holds; the window point is derived from it anew before the
  // refit.
  itvrSpWorldToWindow(spin, m->centre_world, m->centre_window);
  itvrSpRefit(spin, itvrSpProjectionKind(spin));
  // Local copies, because itvrSpSetCentre writes centre_window and centre_direction from its
  // arguments with memcpy.
  double p[3], d[3];
  std::memcpy(p, m->centre_window, sizeof p);
  std::memcpy(d, m->centre_direction, sizeof d);
  place_from_window(spin, p, d);
  return TVR_OK;
}

TvrStatus itvrSpNearPoint(TvrSpinData* spin, const double* position, const double* reference) {
  double w = 0.0;
  itvrSpWindowSize(spin, &w);
  // The test is a square box, not a circle. In a window 900 wide tol is 6: an offset of 5 on both
  // axes is near, an offset of 6 on either is not. A width of 0 lets nothing match.
  const double tol = w / 150.0;
  return std::fabs(position[0] - reference[0]) < tol && std::fabs(position[1] - reference[1]) < tol
             ? TVR_OK
             : TVR_NOT_FOUND;
}

TvrStatus itvrSpNearCentre(TvrSpinData* spin, const double* position) {
  TvrSpinMotion* m = spin->motion;
  // While spinning about a saved centre, the user's spot is the point picked at the press, which
  // itvrSpPickCentre keeps in snap_pointer; centre_window then holds the saved centre instead.
  const bool snapped = m->centre_saved && m->sub_motion == TVR_SP_SUB_SPIN;
  return itvrSpNearPoint(spin, position, snapped ? m->snap_pointer : m->centre_window);
}

TvrStatus itvrSpNearTarget(TvrSpinData* spin, const double* position) {
  TvrSpinMotion* m = spin->motion;
  // target_window is left as it was on this early return.
  if (m->centre_saved || itvrSpProjectionKind(spin) == 0) return TVR_NOT_FOUND;
  TvrCamera* camera = camera_of(spin);
  double c[12];
  std::memcpy(c, kIdentity43, sizeof c);
  if (camera) TvrCameraGetTransform(camera, c);
  // The target's window point is refreshed as a side effect, and itvrSpAimAtPointer uses it right
  // after a successful test.
  itvrSpCameraToWindow(spin, c + 9, m->target_window);
  double w = 0.0;
  itvrSpWindowSize(spin, &w);
  const double tol = w / 150.0;
  // The box is half as wide again horizontally: 9 by 6 in a window 900 wide.
  return std::fabs(position[0] - m->target_window[0]) < 1.5 * tol &&
                 std::fabs(position[1] - m->target_window[1]) < tol
             ? TVR_OK
             : TVR_NOT_FOUND;
}

TvrStatus itvrSpClearGesture(TvrWindow*, TvrSpinData* spin) {
  spin->motion->centre_pending = 0;
  // With the saved flag gone, the near-centre test goes back to centre_window and the near-target
  // test can succeed again.
  spin->motion->centre_saved = 0;
  itvrSpClearStep(spin);
  return itvrSpClearMotionDir(spin);
}

// ---- Choosing the centre at a press ----

namespace {

// The last press fell on the target spot; the target-spot test stored for
// the style cycling.
int32_t g_last_on_target = 0;
// Starts as not found, so the cycling passes over the fly style until a press on the target has
// been stored.
TvrStatus g_stored_target_test = TVR_NOT_FOUND;

bool is_zero3(const double* v) { return v[0] == 0.0 && v[1] == 0.0 && v[2] == 0.0; }

}  // namespace

TvrStatus itvrSpNearModelCentre(TvrSpinData* spin, const double* position) {
  // While hot, the model centre never attracts the press.
  if (spin->motion->hot) return TVR_NOT_FOUND;
  return itvrSpNearPoint(spin, position, spin->motion->model_centre_window);
}

TvrStatus itvrSpPickOptions(TvrSpinData* spin, int32_t* p1, int32_t* p2, int32_t* p3,
                            int32_t* p4) {
  *p2 = 0;
  *p4 = 0;
  *p1 = 1;
  // The hook decides p1 and p2, starting from 0; without a hook p1 stays 1.
  if (spin->ops->pick_options) {
    *p1 = 0;
    spin->ops->pick_options(spin->window, spin->view, &spin->client, p1, p2);
  }
  int16_t v = 0;
  int32_t use = 0, push = 0, style = 0;
  if (TvrPCGetIndexedValue(spin->view, 1, &v, &use, &push) != TVR_OK) v = 0;
  const bool have_style = TvrPCGetRenderStyle(spin->view, &style, &use, &push) == TVR_OK;
  *p3 = v;
  // A nonzero p1 lets the view's render style override p2, even one set by the hook. With no hook,
  // no style and an indexed value of 5, the result is p1 = 1, p2 = 2, p3 = 5, p4 = 0.
  if (*p1 != 0) {
    if (have_style)
      *p2 = style;
    else if (*p3 != 0)
      *p2 = 2;
  }
  if (*p1 == 0 && *p3 == 0 && (*p2 == 2 || *p2 == 3)) *p4 = 1;
  return TVR_OK;
}

// Fills pick with a window point and a direction, three doubles each. The sources are tried in
// order: the fallback while hot with a saved centre, the model centre, the cached pick near the
// current centre, and last a new pick. Afterwards the saved centre may replace the point, and the
// centre kind is chosen.
TvrStatus itvrSpPickCentre(TvrWindow* window, const double* position, int32_t flags, int32_t,
                           TvrSpinData* spin, int32_t near, const double* fallback, double* pick) {
  TvrSpinMotion* m = spin->motion;
  int32_t found = 0;
  const TvrStatus drill = itvrSpNearModelCentre(spin, position);
  double* point = pick;
  double* dir = pick + 3;
  const auto from_fallback = [&]() {
    // Only the depth of the fallback point is used; x and y are those of the pointer.
    itvrSpWorldToWindow(spin, fallback, point);
    point[0] = position[0];
    point[1] = position[1];
    dir[0] = dir[1] = dir[2] = 0.0;
  };
  if (tvri_get_spin_fixed_centre() == 0 && m->hot && m->centre_saved) {
    found = 1;
    from_fallback();
  } else if (drill == TVR_OK) {
    found = 1;
    std::memcpy(point, m->model_centre_window, 3 * sizeof(double));
    dir[0] = dir[1] = dir[2] = 0.0;
  } else if (near == TVR_OK && m->pick_stale == 0) {
    found = 1;
    std::memcpy(pick, m->pick_cache, sizeof m->pick_cache);
  } else {
    int32_t p1, p2, p3, p4, r1 = 0, r2 = 0;
    itvrSpPickOptions(spin, &p1, &p2, &p3, &p4);
    double record[6] = {0, 0, 0, 0, 0, 0};
    double w = 0.0;
    itvrSpWindowSize(spin, &w);
    if (spin->ops->pick) {
      double pos[3] = {position[0], position[1], 0};
      spin->ops->pick(window, spin->view, pos, 0, flags, 0, spin, &found, &r1, &r2, record,
                      w / 150.0, p1, p2, p3, 0);
      // The first call's hit moves the position used by the second call, and found ends up with
      // the second call's answer.
      if (found) {
        pos[0] = record[0];
        pos[1] = record[1];
      }
      spin->ops->pick(window, spin->view, pos, 1, flags, 0, spin, &found, &r1, &r2, record,
                      w / 150.0, p1, p2, p3, p4);
    }
    if (found)
      std::memcpy(pick, record, sizeof record);
    else
      from_fallback();
    // Stored before the saved centre or the default axis can change pick. A fallback result is
    // stored too; its zero direction gives kind 1 when it is reused, as reuse counts as found.
    std::memcpy(m->pick_cache, pick, sizeof m->pick_cache);
    m->pick_stale = 0;
  }
  if (m->centre_saved && m->sub_motion == TVR_SP_SUB_SPIN) {
    // The picked point is kept for the near-centre test, while the centre itself goes back to the
    // saved one below.
    std::memcpy(m->snap_pointer, point, sizeof m->snap_pointer);
    itvrSpWorldToWindow(spin, m->saved_centre_world, m->saved_centre_window);
    if (!is_zero3(dir)) {
      // The direction is moved to the saved centre through world space: a unit step along it is
      // added to the saved world point, and the step's window image gives the new direction.
      const double q[3] = {point[0] + dir[0], point[1] + dir[1], point[2] + dir[2]};
      double qw[3], pw[3], u[3];
      itvrSpWindowToWorld(spin, q, qw);
      itvrSpWindowToWorld(spin, point, pw);
      normalised_difference(pw, qw, u);
      const double moved[3] = {m->saved_centre_world[0] + u[0], m->saved_centre_world[1] + u[1],
                               m->saved_centre_world[2] + u[2]};
      double mw[3];
      itvrSpWorldToWindow(spin, moved, mw);
      normalised_difference(m->saved_centre_window, mw, dir);
    }
    std::memcpy(point, m->saved_centre_window, 3 * sizeof(double));
  } else {
    // itvrSpNearCentre does not read snap_pointer outside the saved spin state.
    m->snap_pointer[0] = m->snap_pointer[1] = m->snap_pointer[2] = -999.0;
  }
  // Kind 0 means nothing was found, 1 a point alone, 2 a point with its picked direction. The
  // first two take the X axis, so the direction returned is never zero.
  if (!found) {
    m->centre_kind = 0;
    std::memcpy(dir, kXAxis, 3 * sizeof(double));
  } else if (is_zero3(dir)) {
    m->centre_kind = 1;
    std::memcpy(dir, kXAxis, 3 * sizeof(double));
  } else if ((near == TVR_OK && !m->hot) || m->hot_drill) {
    // A picked direction counts only for a press near the current centre when not hot, or when
    // hot_drill is set. The same hit with near not found and hot_drill 0 gives kind 1.
    m->centre_kind = 2;
  } else {
    m->centre_kind = 1;
    std::memcpy(dir, kXAxis, 3 * sizeof(double));
  }
  // hot_drill serves one pick only.
  m->hot_drill = 0;
  return TVR_OK;
}

TvrStatus itvrSpCycleStyle(TvrWindow* window, const double* position, int32_t, int32_t modifiers,
                           TvrSpinData* spin, int32_t store) {
  TvrSpinMotion* m = spin->motion;
  // A storing call only remembers the target test for a later cycling call, and leaves the style
  // alone.
  if (store) {
    g_stored_target_test = itvrSpNearTarget(spin, position);
    return TVR_OK;
  }
  // Cycling needs both modifier bits together, fly_armed at exactly 1 and no follow mode running.
  if (!((modifiers & 0x10000) && (modifiers & 0x20000)) || m->fly_armed != 1 || m->pan_follow ||
      m->zoom_follow || m->spin_follow || m->roll_follow)
    return TVR_OK;
  // Has to come before the style changes, since itvrSpLeaveFly stops the client timer only while
  // the style is still fly.
  if (m->style == TVR_SP_STYLE_FLY) itvrSpLeaveFly(spin);
  m->style += 1;
  const bool perspective = itvrSpProjectionKind(spin) != 0;
  // Fly needs a perspective projection and a stored press on the target. Otherwise it is stepped
  // over, and the next line wraps the style round to direct.
  if (m->style == TVR_SP_STYLE_FLY && (!perspective || g_stored_target_test != TVR_OK))
    m->style += 1;
  if (m->style > TVR_SP_STYLE_FLY) m->style = TVR_SP_STYLE_DIRECT;
  if (m->style == TVR_SP_STYLE_FLY) m->fly_speed = 1.0;
  m->target_locked = 0;
  (void)window;
  return TVR_OK;
}

TvrStatus itvrSpLeaveFly(TvrSpinData* spin) {
  TvrSpinMotion* m = spin->motion;
  // Without an active motion even the button mask is left as it is.
  if (!m->active) return TVR_OK;
  if (m->sub_motion == TVR_SP_SUB_FLY_SPIN) {
    if (spin->client.allow_3d) itvrSpDetach(spin, spin->spin_cb);
    m->fly_speed_change = 0;
    m->fly_running = 0;
    if (spin->ops->spin_ends) spin->ops->spin_ends(spin->window, spin->view, &spin->client);
  }
  if (m->style == TVR_SP_STYLE_FLY) itvrSpStopClientTimer(spin);
  itvrSpSetButtonMask(spin, 0x373F);
  m->sub_motion = TVR_SP_SUB_NONE;
  return TVR_OK;
}

TvrStatus itvrSpAimAtPointer(TvrWindow* window, const double* position, int32_t flags,
                             int32_t modifiers, TvrSpinData* spin) {
  TvrSpinMotion* m = spin->motion;
  itvrSpClearStep(spin);
  itvrSpClearMotionDir(spin);
  // A target picked by the last press is given up first: the forced call recentres even when the
  // client gives no new model centre.
  if (m->target_picked) itvrSpRecentreOnModel(spin, 1);
  m->target_locked = 0;
  m->target_picked = 0;
  double pick[6];
  double p[3], d[3];
  if (itvrSpNearTarget(spin, position) == TVR_OK) {
    // The fallback lies on the camera axis at the centre's present depth, so a press that hits
    // nothing keeps that depth.
    const double on_axis[3] = {0, 0, m->centre_camera[2]};
    double p0[3];
    itvrSpCameraToWorld(spin, on_axis, p0);
    // Passing not found for near keeps the cached pick out of use.
    itvrSpPickCentre(window, position, flags, modifiers, spin, TVR_NOT_FOUND, p0, pick);
    // The camera and press forms come from the picked point, while the centre set below is the
    // target's window point at depth 0.
    itvrSpWindowToCamera(spin, pick, m->centre_camera);
    itvrSpWindowToWorld(spin, pick, m->press_centre_world);
    m->target_picked = 1;
    m->centre_kind = 1;
    p[0] = m->target_window[0];
    p[1] = m->target_window[1];
    p[2] = 0.0;
    std::memcpy(d, kXAxis, sizeof d);
    // g_last_on_target still describes the previous press here, so the lock takes two presses on
    // the target in a row, outside fly style and with no follow mode.
    if (m->style != TVR_SP_STYLE_FLY && g_last_on_target == 1 && !m->pan_follow &&
        !m->zoom_follow && !m->spin_follow && !m->roll_follow)
      m->target_locked = 1;
    itvrSpCycleStyle(window, position, flags, modifiers, spin, 1);
    g_last_on_target = 1;
  } else {
    if (m->style == TVR_SP_STYLE_FLY) return TVR_FAILED;
    // The first press away from the target rebuilds the centre from its world form before the near
    // test compares against it.
    if (g_last_on_target == 1) itvrSpReplaceCentre(spin);
    g_last_on_target = 0;
    // Tested before the pick, which overwrites the snap_pointer this test may read.
    const TvrStatus near = itvrSpNearCentre(spin, position);
    itvrSpCycleStyle(window, position, flags, modifiers, spin, 1);
    double fallback[3];
    std::memcpy(fallback, m->centre_world, sizeof fallback);
    itvrSpPickCentre(window, position, flags, modifiers, spin, near, fallback, pick);
    std::memcpy(p, pick, sizeof p);
    std::memcpy(d, pick + 3, sizeof d);
  }
  // Both branches meet here, and the snapshot follows so that it is taken with the new centre in
  // place.
  itvrSpSetCentre(spin, p, d);
  itvrSpTakeSnapshot(spin);
  return TVR_OK;
}
