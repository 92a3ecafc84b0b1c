// Cameras.
#include "tvr/tvrtoolkit/scene/tvr_camera.h"

#include <cmath>

#include "tvr/tvrtoolkit/appearance/tvr_light.h"
#include "tvr/tvrtoolkit/scene/tvr_view_int.h"

namespace {

// Creates, reads, changes and deletes cameras. Each public setter calls begin, and each getter
// calls read, before it looks at its other arguments, so a handle that fails that check is turned
// away before a camera field is touched. Setters test the whole group of values before storing the
// first, so a refused call leaves the old group intact. itvrCameraCreate and itvrCameraDelete do
// not go through begin or read.
TvrStatus begin(TvrCamera* camera) { return itvrObjectBeginChange(camera, TVR_T_CAMERA); }
TvrStatus read(TvrCamera* camera) { return itvrObjectCheckReadable(camera, TVR_T_CAMERA); }

}  // namespace

TvrStatus itvrCameraCreate(TvrView* view, TvrCamera** out) {
  if (!out) return TVR_FAILED;
  *out = nullptr;
  void* made = nullptr;
  if (itvrViewObjectAlloc(sizeof(TvrCamera), TVR_T_CAMERA, &made) != TVR_OK) return TVR_FAILED;
  auto* c = static_cast<TvrCamera*>(made);
  // The camera records its host here but is not entered in the view; the caller receives it
  // through out.
  c->hh.p_host_object = view;
  tvrM4x3Identity(&c->placement);
  c->kind = 0;
  c->focal = 0.0;
  // These defaults already meet the setter's distance rule: 1 - (-1) = 2, which is more than 1e-8.
  c->near_distance = 1.0;
  c->far_distance = -1.0;
  itvrContainerPartsInit(c, &c->pc, &c->gpus, &c->hilites);
  c->option = 0;
  c->mode_kind = 1;
  c->mode_values[0] = 0.0;
  c->mode_values[1] = 1.0;
  *out = c;
  return TVR_OK;
}

TvrStatus itvrCameraDelete(TvrCamera* camera) {
  if (!camera) return TVR_FAILED;
  // Comes first because it can fail: the camera is then still allocated and its lights have not
  // been detached.
  if (itvrContainerPartsRelease(&camera->pc, &camera->gpus, &camera->hilites) != TVR_OK)
    return TVR_FAILED;
  itvrLightMgrForgetParent(camera);
  // itvrObjectFree takes the address of a pointer, so it gets a local copy; the caller's own
  // pointer must not be used after success.
  void* h = camera;
  return itvrObjectFree(&h) == TVR_OK ? TVR_OK : TVR_FAILED;
}

TvrStatus TvrCameraGetTransform(TvrCamera* camera, double* out) {
  TvrStatus rc = read(camera);
  if (rc != TVR_OK) return rc;
  if (!out) return TVR_NULL_OUTPUT;
  tvrM4x3ToAppM4x3(&camera->placement, out);
  return TVR_OK;
}

TvrStatus TvrCameraSetTransform(TvrCamera* camera, const double* placement) {
  TvrStatus rc = begin(camera);
  if (rc != TVR_OK) return rc;
  if (!placement) return TVR_NULL_OUTPUT;
  TvrM4x3 m;
  if (tvrAppM4x3ToM4x3(placement, &m) != TVR_OK) return TVR_INVALID;
  // The matrix was unpacked into m, so a refusal here leaves the old placement. A scale of
  // 1.00000002 is off by 2e-8 and is refused.
  if (std::fabs(m.scale - 1.0) >= 1e-8) return TVR_INVALID;
  camera->placement = m;
  return TVR_OK;
}

TvrStatus TvrCameraGetProjectionParams(TvrCamera* camera, int16_t* kind, double* focal,
                                       double* near_distance, double* far_distance) {
  TvrStatus rc = read(camera);
  if (rc != TVR_OK) return rc;
  if (kind) *kind = camera->kind;
  if (focal) *focal = camera->focal;
  if (near_distance) *near_distance = camera->near_distance;
  if (far_distance) *far_distance = camera->far_distance;
  return TVR_OK;
}

TvrStatus TvrCameraSetProjectionParams(TvrCamera* camera, int16_t kind, double focal,
                                       double near_distance, double far_distance) {
  TvrStatus rc = begin(camera);
  if (rc != TVR_OK) return rc;
  // Written so that NaN distances fail every test.
  if (!(near_distance - far_distance >= 1e-8)) return TVR_INVALID;
  // Distances are signed and near is the larger number: focal -0.05, near -1, far -100 pass with
  // -1 - (-100) = 99, while near 1, far 10 give -9 and already fail above. Other kinds skip the
  // sign rule.
  if (kind == TVR_PROJECTION_PERSPECTIVE &&
      !(focal <= -1e-8 && near_distance <= -1e-8 && far_distance <= -1e-8))
    return TVR_INVALID;
  camera->kind = kind;
  camera->focal = focal;
  camera->near_distance = near_distance;
  camera->far_distance = far_distance;
  return TVR_OK;
}

TvrStatus TvrCameraSetModeParams(TvrCamera* camera, int32_t kind, double first, double second) {
  TvrStatus rc = begin(camera);
  if (rc != TVR_OK) return rc;
  if (kind != 1 && kind != 2 && kind != 4) return TVR_INVALID;
  // Negated so that NaN is refused too. The first value set at creation, 0.0, lies below this
  // minimum, so this setter cannot bring it back.
  if (!(first >= 0.0001) || !(second >= 0.0001)) return TVR_INVALID;
  camera->mode_kind = kind;
  camera->mode_values[0] = first;
  camera->mode_values[1] = second;
  return TVR_OK;
}

TvrStatus TvrCameraGetModeParams(TvrCamera* camera, int32_t* kind, double* first,
                                 double* second) {
  TvrStatus rc = read(camera);
  if (rc != TVR_OK) return rc;
  if (kind) *kind = camera->mode_kind;
  if (first) *first = camera->mode_values[0];
  if (second) *second = camera->mode_values[1];
  return TVR_OK;
}

TvrStatus TvrCameraSetOption(TvrCamera* camera, int32_t value) {
  TvrStatus rc = begin(camera);
  if (rc != TVR_OK) return rc;
  camera->option = value;
  return TVR_OK;
}

// Only the low 16 bits of the stored value come back: 70000 is read as 70000 - 65536 = 4464.
TvrStatus TvrCameraGetOption(TvrCamera* camera, int16_t* out) {
  TvrStatus rc = read(camera);
  if (rc != TVR_OK) return rc;
  if (!out) return TVR_NULL_OUTPUT;
  *out = static_cast<int16_t>(camera->option);
  return TVR_OK;
}
