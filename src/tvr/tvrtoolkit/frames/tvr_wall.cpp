// Render-room wall tests.
#include "tvr/tvrtoolkit/frames/tvr_wall.h"

#include <cmath>

#include "basictk/life/zom_life.h"
#include "numerics/tvrmatrix.h"
#include "tvr/tvrtoolkit/appearance/tvr_appearance.h"
#include "tvr/tvrtoolkit/scene/tvr_camera.h"
#include "tvr/tvrtoolkit/scene/tvr_gpu.h"
#include "tvr/tvrtoolkit/appearance/tvr_light.h"
#include "tvr/tvrtoolkit/scene/tvr_segment.h"
#include "tvr/tvrtoolkit/scene/tvr_studio.h"
#include "tvr/tvrtoolkit/appearance/tvr_surfprop.h"
#include "tvr/tvrtoolkit/scene/tvr_view.h"

namespace {

// The plane taken into the space of r: times inverse(r), divided by scale.
void plane_through(const TvrM4x3& r, double scale, double* plane) {
  TvrM4x3 inverse;
  // With points as row vectors, a plane is carried over by the inverse of the matrix that carries
  // the points, so the four coefficients go through inverse(r) as a column.
  tvrM4x3Inverse(&r, &inverse);
  double out[4];
  tvrM4x3MultV4x1(&inverse, plane, out);
  // A zero scale would make every coefficient infinite or NaN; 1 leaves the result undivided.
  if (scale == 0.0) scale = 1.0;
  for (int k = 0; k < 4; ++k) plane[k] = out[k] / scale;
}

}  // namespace

// Answers whether the wall faces the camera: its plane is taken into camera space, and only the
// plane's four numbers there are judged. A room without a gpus array fails before the plane is
// asked for.
TvrStatus itvrLightTransformForView(TvrRenderRoom* room, TvrStudio* studio, int32_t wall,
                                    TvrCamera* camera) {
  ZOM_CHECK_THREAD(ZOM_THREAD_HOST);
  if (!room || !studio || !camera || !room->gpus.array) return TVR_FAILED;
  double p[4];
  if (itvrRenderRoomWallPlane(room, wall, p) != TVR_OK) return TVR_FAILED;
  TvrM4x3 m, inverse;
  tvrM4x3MultM4x3(&studio->derived, &camera->placement, &m);
  tvrM4x3Inverse(&m, &inverse);
  double out[4];
  tvrM4x3MultV4x1(&inverse, p, out);
  double s = inverse.scale != 0.0 ? inverse.scale : 1.0;
  double a = out[0] / s, b = out[1] / s, c = out[2] / s, d = out[3] / s;
  // With a nonzero kind the camera's position counts. d is the plane's value at the camera's
  // origin, so a negative d means the eye is behind the wall. A normal with positive c passes at
  // once; any other must tilt far enough sideways for the focal length. With focal -2, the normal
  // (0.6, 0, -0.8) gives 1.6 <= 0.6 and fails.
  if (camera->kind != 0) {
    if (d < 0) return TVR_FAILED;
    if (c > 0) return TVR_OK;
    return -camera->focal * std::fabs(c) <= std::sqrt(a * a + b * b) ? TVR_OK : TVR_FAILED;
  }
  // For kind 0 the position plays no part: only the normal's z decides, and a wall seen edge-on (c
  // up to 0.0001) counts as turned away.
  return c > 0.0001 ? TVR_OK : TVR_FAILED;
}

TvrStatus itvrLightSetupGPU(TvrRenderRoom* room, TvrStudio* studio, TvrGPU* gpu, int32_t wall,
                            TvrCamera* camera) {
  ZOM_CHECK_THREAD(ZOM_THREAD_HOST);
  // The facing test goes first because it also rejects a null room, studio or camera.
  if (itvrLightTransformForView(room, studio, wall, camera) != TVR_OK || !gpu) return TVR_FAILED;
  TvrSegment* seg = nullptr;
  if (TvrGPUFindSegment(gpu, wall, &seg) != TVR_OK || !seg) return TVR_FAILED;
  auto* sp = static_cast<TvrSurfprop*>(seg->p_surfprops[0]);
  if (!sp || !sp->p_appearance) return TVR_FAILED;
  return sp->p_appearance->reflection != 0.0 ? TVR_OK : TVR_FAILED;
}

TvrStatus itvrLightSetupSpot(TvrRenderRoom* room, TvrView* view, int32_t wall, TvrLight* light) {
  if (!room || !view || !light) return TVR_FAILED;
  int32_t type = light->hh.hdr.obj_type;
  // A colour counts as black unless a component exceeds 1e-8, so negative components light
  // nothing.
  bool lit = light->color[0] > 1e-8 || light->color[1] > 1e-8 || light->color[2] > 1e-8;
  if (!light->on || !light->option || type == TVR_T_AMBIENT_LIGHT || !lit) return TVR_FAILED;
  double p[4];
  if (itvrRenderRoomWallPlane(room, wall, p) != TVR_OK) return TVR_FAILED;
  void* parent = light->hh.p_host_object;
  if (!parent) return TVR_FAILED;
  int32_t pt = tvrHeader(parent)->obj_type;
  // The host must be this view's own object, not just one of the right type; a light hosted by the
  // render room is refused here, unlike in itvrWindowSetupLights.
  bool ours = (pt == TVR_T_SCENE && parent == view->scene) ||
              (pt == TVR_T_CAMERA && parent == view->cameras[0]) ||
              (pt == TVR_T_STUDIO && parent == view->studio);
  if (!ours || !view->studio) return TVR_FAILED;
  TvrM4x3 t;
  bool transform = true;
  switch (light->space) {
    case TVR_LIGHT_SPACE_SCENE:
      if (!view->scene) return TVR_FAILED;
      tvrM4x3Inverse(&view->studio->placement, &t);
      break;
    case TVR_LIGHT_SPACE_CAMERA:
      if (!view->cameras[0]) return TVR_FAILED;
      t = view->cameras[0]->placement;
      break;
    case TVR_LIGHT_SPACE_ROOM:
      transform = false;
      break;
    default:
      tvrM4x3Identity(&t);
      break;
  }
  if (transform) {
    TvrM4x3 r;
    tvrM4x3MultM4x3(&view->studio->derived, &t, &r);
    plane_through(r, r.scale, p);
  }
  // f + p[3] is the plane's value at the light's position; below zero the light stands behind the
  // wall.
  double f = p[0] * light->position[0] + p[1] * light->position[1] + p[2] * light->position[2];
  if (f + p[3] < 0) return TVR_FAILED;
  double g = type == TVR_T_POINT_LIGHT ? -f
                                       : p[0] * light->direction[0] + p[1] * light->direction[1] +
                                             p[2] * light->direction[2];
  // The light must run against the normal by at least 0.1, which drops grazing light. For the
  // plane (0, 0, 1, 0) and a spot light at (0, 0, 3) pointing along (0, 0, -1), f is 3 and g is
  // -1, so the wall is lit.
  return g <= -0.1 ? TVR_OK : TVR_FAILED;
}
