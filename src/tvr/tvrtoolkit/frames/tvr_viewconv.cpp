// View-space conversions of navigation, the snapshot restored before every
// direct-style step, the setters through which every camera change reaches
// the view (each of which the client may take over), the window size that
// scales the tolerances, the step record, and the record's client table copy
// and destroy function.
#include <cmath>
#include <cstring>

#include "numerics/tvrdmat.h"
#include "tvr/tvrtoolkit/core/tvr_callback.h"
#include "tvr/tvrtoolkit/scene/tvr_camera.h"
#include "tvr/tvrtoolkit/scene/tvr_document.h"
#include "tvr/tvrtoolkit/activity/tvr_events.h"
#include "tvr/tvrtoolkit/frames/tvr_nav.h"
#include "tvr/tvrtoolkit/scene/tvr_node.h"
#include "tvr/tvrtoolkit/scene/tvr_scene.h"
#include "tvr/tvrtoolkit/activity/tvr_space.h"
#include "tvr/tvrtoolkit/scene/tvr_studio.h"
#include "tvr/tvrtoolkit/scene/tvr_view.h"
#include "tvr/tvrtoolkit/scene/tvr_viewcalls.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"

namespace {

TvrSpinData* g_current = nullptr;

// Four rows of three: the axes come first and the translation is in elements 9 to 11, the layout
// used for every 12-element matrix here.
const double kIdentity43[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

// Compares bytes and not values, so a matrix holding -0.0 in place of 0.0 does not count as the
// identity.
bool is_identity43(const double* m) { return std::memcmp(m, kIdentity43, sizeof kIdentity43) == 0; }

// Null for a null view, as with the two helpers below, so callers need only test the result.
TvrCamera* view_camera(TvrView* view) {
  TvrCamera* camera = nullptr;
  if (view) TvrViewGetCamera(view, &camera);
  return camera;
}

TvrStudio* view_studio(TvrView* view) {
  TvrStudio* studio = nullptr;
  if (view) TvrViewGetStudio(view, &studio);
  return studio;
}

// Null when the view, its scene or the scene's root is absent; callers take that as "no world
// space".
TvrNode* view_root(TvrView* view) {
  TvrScene* scene = nullptr;
  TvrNode* root = nullptr;
  if (view && TvrViewGetScene(view, &scene) == TVR_OK && scene) TvrSceneGetRootNode(scene, &root);
  return root;
}

// The root node matrix, the identity when the node has none.
void root_matrix(TvrNode* root, double* m) {
  std::memcpy(m, kIdentity43, sizeof kIdentity43);
  if (root) TvrNodeGetTransform(root, m);
}

enum Space { kWindow, kCamera, kStudio, kWorld };

// Maps a space to the toolkit object that stands for it. The result may be null when the view
// lacks that object.
void* space_object(TvrSpinData* spin, Space s) {
  switch (s) {
    case kWindow: return spin->window;
    case kCamera: return view_camera(spin->view);
    case kStudio: return view_studio(spin->view);
    case kWorld: return view_root(spin->view);
  }
  return nullptr;
}

// Forms the matrix between the two spaces and applies it to the point. It reports TVR_OK in every
// case: with no record, no root node for a world conversion, or a transform that cannot be formed,
// the point comes out unchanged.
TvrStatus convert(TvrSpinData* spin, Space from, Space to, const double* in, double* out) {
  double m[16];
  tvrDMatrix44Identity(m);
  // The input is copied first, so in and out may be the same array.
  const double p[3] = {in[0], in[1], in[2]};
  if (spin) {
    bool skip = false;
    if (from == kWorld || to == kWorld) {
      TvrNode* root = view_root(spin->view);
      if (!root) {
        skip = true;
      } else {
        double n[12];
        if (TvrNodeGetTransform(root, n) != TVR_OK) itvrSpSetRootNode(spin, kIdentity43);
      }
    }
    if (!skip) {
      // A transform that cannot be formed leaves the identity.
      if (TvrObjectGetSpaceTransform(space_object(spin, from), space_object(spin, to),
                                     spin->view_ref, m) != TVR_OK)
        tvrDMatrix44Identity(m);
    }
  }
  itvrSpApplyTransform(m, p, out);
  return TVR_OK;
}

}  // namespace

TvrSpinData* itvrSpCurrent() { return g_current; }
// Stores the pointer only; ownership stays with whoever created the record.
void itvrSpSetCurrent(TvrSpinData* spin) { g_current = spin; }

void itvrSpApplyTransform(const double* m, const double* in, double* out) {
  const double x = in[0], y = in[1], z = in[2];
  double r[3];
  // Row vector times a 4x4 matrix stored by rows, so the translation is in elements 12 to 14.
  for (int j = 0; j < 3; ++j) r[j] = x * m[j] + y * m[4 + j] + z * m[8 + j] + m[12 + j];
  // An affine matrix skips the division. With only m[11] = 0.5 and m[15] = 1 set in the last
  // column, a point with z = 2 gives w = 2 and the result is halved.
  if (m[3] != 0.0 || m[7] != 0.0 || m[11] != 0.0) {
    double w = x * m[3] + y * m[7] + z * m[11] + m[15];
    // Keeps w away from zero but preserves its sign, so a point near the eye plane lands very far
    // away on its own side and not at infinity or NaN.
    if (std::fabs(w) < 1e-9) w = std::signbit(w) ? -1e-9 : 1e-9;
    for (double& v : r) v /= w;
  }
  out[0] = r[0];
  out[1] = r[1];
  out[2] = r[2];
}

TvrStatus itvrSpWindowToStudio(TvrSpinData* s, const double* in, double* out) {
  return convert(s, kWindow, kStudio, in, out);
}
TvrStatus itvrSpStudioToWindow(TvrSpinData* s, const double* in, double* out) {
  return convert(s, kStudio, kWindow, in, out);
}
TvrStatus itvrSpWindowToWorld(TvrSpinData* s, const double* in, double* out) {
  return convert(s, kWindow, kWorld, in, out);
}
TvrStatus itvrSpWorldToWindow(TvrSpinData* s, const double* in, double* out) {
  return convert(s, kWorld, kWindow, in, out);
}
TvrStatus itvrSpCameraToWorld(TvrSpinData* s, const double* in, double* out) {
  return convert(s, kCamera, kWorld, in, out);
}
TvrStatus itvrSpCameraToWindow(TvrSpinData* s, const double* in, double* out) {
  return convert(s, kCamera, kWindow, in, out);
}
TvrStatus itvrSpWindowToCamera(TvrSpinData* s, const double* in, double* out) {
  return convert(s, kWindow, kCamera, in, out);
}
TvrStatus itvrSpCameraToStudio(TvrSpinData* s, const double* in, double* out) {
  return convert(s, kCamera, kStudio, in, out);
}
TvrStatus itvrSpWorldToCamera(TvrSpinData* s, const double* in, double* out) {
  return convert(s, kWorld, kCamera, in, out);
}

// ---- Snapshot ----

TvrStatus itvrSpSaveViewports(TvrSpinData* spin) {
  // The reference viewport is saved only if there is a reference; itvrSpRestoreViewports makes the
  // same test, so an unsaved value is not written back.
  TvrSpinMotion* m = spin->motion;
  TvrWindowGetViewport(spin->window, &m->saved_window_viewport);
  if (spin->view_ref) TvrViewrefGetViewport(spin->view_ref, &m->saved_ref_viewport);
  return TVR_OK;
}

TvrStatus itvrSpSaveTransforms(TvrSpinData* spin) {
  TvrSpinMotion* m = spin->motion;
  TvrScene* scene = nullptr;
  // A view without a scene saves nothing. The restore uses the same condition, so the two stay
  // matched.
  if (!spin->view || TvrViewGetScene(spin->view, &scene) != TVR_OK || !scene) return TVR_OK;
  root_matrix(view_root(spin->view), m->saved_root);
  if (TvrStudio* studio = view_studio(spin->view)) {
    TvrStudioGetTransform(studio, m->saved_studio);
    TvrStudioGetDerivedTransform(studio, m->saved_derived);
  }
  if (TvrCamera* camera = view_camera(spin->view)) {
    TvrCameraGetTransform(camera, m->saved_camera);
    TvrCameraGetProjectionParams(camera, &m->saved_kind, &m->saved_focal, &m->saved_near,
                                 &m->saved_far);
  }
  return TVR_OK;
}

// Marks the start of a gesture: the step timer restarts, the follow values drop to zero, and the
// view as it now stands becomes the base that itvrSpRestoreSnapshot returns to. The client is told
// last, when the saved state is complete.
TvrStatus itvrSpTakeSnapshot(TvrSpinData* spin) {
  TvrSpinMotion* m = spin->motion;
  m->restart_step_timer = 1;
  m->pan_follow = m->zoom_follow = m->spin_follow = 0;
  m->roll_follow = 0;
  itvrSpSaveViewports(spin);
  itvrSpSaveTransforms(spin);
  if (spin->ops->snapshot_taken) spin->ops->snapshot_taken(spin->window, spin->view, &spin->client);
  return TVR_OK;
}

TvrStatus itvrSpRestoreViewports(TvrSpinData* spin) {
  TvrSpinMotion* m = spin->motion;
  TvrViewMap map{};
  // The read serves only as a check that the window has a viewport; its result is overwritten at
  // once by the saved one. The setter gets a local copy, so the saved value stays intact for the
  // next restore.
  if (TvrWindowGetViewport(spin->window, &map) == TVR_OK) {
    map = m->saved_window_viewport;
    TvrWindowSetViewport(spin->window, &map);
  }
  if (spin->view_ref && TvrViewrefGetViewport(spin->view_ref, &map) == TVR_OK) {
    map = m->saved_ref_viewport;
    TvrViewrefSetViewport(spin->view_ref, &map);
  }
  // Called even when neither viewport could be written.
  if (spin->ops->view_changed) spin->ops->view_changed(spin->window, spin->document, spin->view);
  return TVR_OK;
}

TvrStatus itvrSpRestoreTransforms(TvrSpinData* spin) {
  TvrSpinMotion* m = spin->motion;
  TvrScene* scene = nullptr;
  if (!spin->view || TvrViewGetScene(spin->view, &scene) != TVR_OK || !scene) return TVR_OK;
  // Written straight to the objects and not through the setters below, so set_camera and the other
  // client setters are not called for a restore.
  if (TvrNode* root = view_root(spin->view)) TvrNodeSetTransform(root, m->saved_root);
  if (TvrStudio* studio = view_studio(spin->view)) {
    TvrStudioSetTransform(studio, m->saved_studio);
    TvrStudioSetDerivedTransform(studio, m->saved_derived);
  }
  if (TvrCamera* camera = view_camera(spin->view)) {
    TvrCameraSetTransform(camera, m->saved_camera);
    TvrCameraSetProjectionParams(camera, m->saved_kind, m->saved_focal, m->saved_near,
                                 m->saved_far);
  }
  return TVR_OK;
}

TvrStatus itvrSpRestoreSnapshot(TvrSpinData* spin) {
  // Only the direct style works out each step from the starting view. In other styles the steps
  // add up, and going back would undo the motion so far.
  if (spin->motion->style != TVR_SP_STYLE_DIRECT) return TVR_OK;
  itvrSpRestoreViewports(spin);
  itvrSpRestoreTransforms(spin);
  if (spin->ops->snapshot_restored)
    spin->ops->snapshot_restored(spin->window, spin->view, &spin->client);
  return TVR_OK;
}

// ---- Setters ----

TvrStatus itvrSpSetCamera(TvrSpinData* spin, const double* camera) {
  // A client that supplies this entry takes over completely: the view's camera is not changed here
  // as well.
  if (spin->ops->set_camera) {
    spin->ops->set_camera(spin->window, spin->view, &spin->client, camera);
  } else if (TvrCamera* c = view_camera(spin->view)) {
    TvrCameraSetTransform(c, camera);
  }
  return TVR_OK;
}

TvrStatus itvrSpSetStudio(TvrSpinData* spin, const double* studio) {
  if (spin->ops->set_studio) {
    // The client gets the studio position and the same position relative to the anchor, not the
    // whole matrix. A position of (5, 0, 2) with an anchor of (1, 0, 2) gives (4, 0, 0).
    const double* t = studio + 9;
    const double anchored[3] = {t[0] - spin->motion->studio_anchor[0],
                                t[1] - spin->motion->studio_anchor[1],
                                t[2] - spin->motion->studio_anchor[2]};
    spin->ops->set_studio(spin->window, spin->view, &spin->client, t, anchored);
  } else if (TvrStudio* s = view_studio(spin->view)) {
    TvrStudioSetTransform(s, studio);
  }
  return TVR_OK;
}

TvrStatus itvrSpSetRootNode(TvrSpinData* spin, const double* m) {
  if (spin->ops->set_root_node) return TVR_OK;  // the embedding layer owns the root node
  if (TvrNode* root = view_root(spin->view)) {
    // The node keeps no placement for the identity.
    if (is_identity43(m)) {
      double current[12];
      if (TvrNodeGetTransform(root, current) != TVR_OK) return TVR_OK;
    }
    TvrNodeSetTransform(root, m);
  }
  return TVR_OK;
}

// Passes the addresses of the stored near and far distances, so the client can update them in
// place. Without the entry both keep their values.
TvrStatus itvrSpRefit(TvrSpinData* spin, int32_t kind) {
  if (spin->ops->fit_clipping)
    spin->ops->fit_clipping(spin->view, kind, &spin->motion->near_distance,
                            &spin->motion->far_distance);
  return TVR_OK;
}

// Unlike the camera and studio setters it has no fallback of its own: without the client entry
// only the refit is attempted.
TvrStatus itvrSpSetStudioParallel(TvrSpinData* spin, const double* studio) {
  if (spin->ops->set_studio_parallel) spin->ops->set_studio_parallel(spin->view, studio);
  return itvrSpRefit(spin, 0);
}

TvrStatus itvrSpShiftDerivedStudio(TvrView* view, const double* shift) {
  TvrRenderRoom* room = nullptr;
  int16_t follow = 0;
  if (!view || TvrViewGetRenderRoom(view, &room) != TVR_OK || !room) return TVR_OK;
  // A flag of 1 leaves the derived studio alone. A view without a room has already returned above,
  // so nothing shifts there either.
  if (TvrRenderRoomGetFlag(room, &follow) != TVR_OK || (follow & 0xffff) == 1) return TVR_OK;
  TvrStudio* studio = view_studio(view);
  double d[12];
  if (!studio || TvrStudioGetDerivedTransform(studio, d) != TVR_OK) return TVR_OK;
  // Only the translation row moves; the orientation is kept.
  for (int i = 0; i < 3; ++i) d[9 + i] += shift[i];
  TvrStudioSetDerivedTransform(studio, d);
  return TVR_OK;
}

TvrStatus itvrSpWindowSize(TvrSpinData* spin, double* size) {
  // The client's own measure replaces the one computed from the window extent.
  if (spin->ops->window_size) {
    spin->ops->window_size(spin->window, size);
    return TVR_OK;
  }
  double w = 0.0, h = 0.0;
  TvrWindowGetExtent(spin->window, &w, &h);
  *size = (w + h) / 1.4;
  return TVR_OK;
}

// ---- Step record ----

TvrStatus itvrSpSetStep(TvrSpinData* spin, const double* direction, double magnitude, int32_t roll,
                        int32_t flag) {
  TvrSpinMotion* m = spin->motion;
  // The length comes from the field, so the caller must supply at least as many doubles as the
  // field holds.
  std::memcpy(m->step_direction, direction, sizeof m->step_direction);
  m->step_magnitude = magnitude;
  m->step_roll = roll;
  m->step_flag = flag;
  return TVR_OK;
}

TvrStatus itvrSpClearStep(TvrSpinData* spin) {
  // A step of magnitude 0 still carries a unit direction, so code that uses the direction does not
  // meet a zero vector.
  const double z[3] = {0, 0, 1};
  return itvrSpSetStep(spin, z, 0.0, 0, 1);
}

TvrStatus itvrSpSetMotionDir(TvrSpinData* spin, const double* direction) {
  std::memcpy(spin->motion->motion_direction, direction, sizeof spin->motion->motion_direction);
  return TVR_OK;
}

TvrStatus itvrSpClearMotionDir(TvrSpinData* spin) {
  const double z[3] = {0, 0, 0};
  return itvrSpSetMotionDir(spin, z);
}

// ---- Record pieces ----

TvrStatus itvrSpCopyClientOps(TvrSpinData* spin, const TvrSpinClientOps* ops) {
  // Replaces the whole table: entries that are null in the new one also clear the old ones. A null
  // argument changes nothing and still answers TVR_OK.
  if (spin && spin->ops && ops) *spin->ops = *ops;
  return TVR_OK;
}

// Takes a void pointer so that it can serve as a generic destroy function. The record owns its
// callbacks, motion data and client table, and they are freed with it.
void itvrSpDestroySpinData(void* value) {
  auto* spin = static_cast<TvrSpinData*>(value);
  if (spin) {
    TvrCallback* const order[] = {spin->time_cb,        spin->button_cb,  spin->motion_cb,
                                  spin->spin_cb,        spin->pan_cb,     spin->zoom_cb,
                                  spin->device_motion_cb, spin->device_button_cb};
    for (TvrCallback* cb : order) {
      if (!cb) continue;
      // A window that outlives its record must not keep the object listed.
      TvrWindowRemoveCallback(spin->window, cb);
      TvrCallbackDelete(cb);
    }
    delete spin->motion;
    delete spin->ops;
    delete spin;
  }
  // Cleared in every case, even for a null record, so itvrSpCurrent cannot return the freed one.
  g_current = nullptr;
}
