// Stereo drawing offsets.
#include "tvr/tvrtoolkit/activity/tvr_stereo_offsets.h"

#include <cmath>

#include "numerics/dmat.h"
#include "basictk/report/dbg_err.h"
#include "tvr/tvrtoolkit/scene/tvr_camera.h"
#include "tvr/tvrtoolkit/scene/tvr_document.h"
#include "tvr/tvrtoolkit/scene/tvr_node.h"
#include "tvr/tvrtoolkit/scene/tvr_scene.h"
#include "tvr/tvrtoolkit/scene/tvr_studio.h"
#include "tvr/tvrtoolkit/core/tvr_util.h"
#include "tvr/tvrtoolkit/scene/tvr_view.h"
#include "tvr/tvrtoolkit/scene/tvr_viewcalls.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"
#include "tvr/tvrtoolkit/activity/tvr_winsettings.h"

namespace {

const double kEyeBase = 0.027;        // of the picture width
const double kObjectMargin = 1.1;
// Fly stereo takes a fixed shift-to-eye ratio and halves the eye offset; neither depends on the
// scene.
const double kFlyRatio = 1.6, kFlyEyeScale = 0.5;
const double kZero = 1e-9;

// The window document's view references; the caller frees the array.
TvrStatus viewrefs(TvrWindow* w, int32_t* count, TvrArray* array) {
  TvrDocument* doc = nullptr;
  TvrStatus rc = TvrWindowGetDocument(w, &doc);
  if (rc != TVR_OK) return rc;
  return TvrDocumentGetViewrefs(doc, count, array);
}

// p through a 12-double placement, as a projective 4x4.
void through(const double* m12, double* p) {
  // The result goes to a separate array and is copied back, so p is both input and output and
  // calls can be chained from one space to the next.
  double m[16], out[3];
  itvrM4x3ToM4x4(m12, m);
  point_x_matrix4_projective(m, p, out);
  p[0] = out[0], p[1] = out[1], p[2] = out[2];
}

}  // namespace

TvrStatus itvrM4x3ToM4x4(const double* m12, double* out) {
  if (!out) return TVR_NULL_OUTPUT;
  for (int r = 0; r < 4; ++r) {
    // A null m12 yields the identity. Otherwise the four rows of three are widened with a last
    // column of 0, 0, 0, 1, so the translation in m12[9..11] lands in out[12..14].
    for (int c = 0; c < 3; ++c) out[r * 4 + c] = m12 ? m12[r * 3 + c] : (r == c ? 1.0 : 0.0);
    out[r * 4 + 3] = r == 3 ? 1.0 : 0.0;
  }
  return TVR_OK;
}

TvrStatus TvrWindowGetStereoOffsets(TvrWindow* w, double* eye, double* shift) {
  const bool trace = dbg_code_get() != 0;
  int32_t count = 0;
  TvrArray refs = nullptr;
  TvrStatus rc = viewrefs(w, &count, &refs);
  TvrView* view = nullptr;
  TvrScene* scene = nullptr;
  TvrNode* root = nullptr;
  // The first view reference, its scene and root are needed; without them
  // there is nothing to look at.
  if (rc == TVR_OK && count < 1) rc = TVR_NOT_FOUND;
  if (rc == TVR_OK) rc = TvrViewrefGetView(static_cast<TvrViewref*>(refs[0]), &view);
  if (rc == TVR_OK) rc = TvrViewGetScene(view, &scene);
  if (rc == TVR_OK) rc = TvrSceneGetRootNode(scene, &root);
  if (rc == TVR_OK && !root) rc = TVR_NOT_FOUND;
  if (rc != TVR_OK) {
    // On failure both offsets read as zero and the array is released here, if one was handed over.
    if (eye) *eye = 0.0;
    if (shift) *shift = 0.0;
    if (refs) TvrArrayFree(&refs);
    return rc;
  }
  double box[6] = {0, 0, 0, 0, 0, 0}, width = 0, height = 0, focal = 0;
  TvrPicture* picture = nullptr;
  TvrCamera* camera = nullptr;
  rc = TvrNodeGetOutline(root, box);
  // Picture and camera are optional. Without a picture the width stays 0 and so do both offsets;
  // without a camera the focal length stays 0.
  if (TvrViewGetPicture(view, &picture) == TVR_OK) rc = TvrPictureGetRect(picture, &width, &height);
  if (TvrViewGetCamera(view, &camera) == TVR_OK)
    rc = TvrCameraGetProjectionParams(camera, nullptr, &focal, nullptr, nullptr);

  double ratio, eye_scale;
  if (w->stereo_mode == 0) {
    // Centre of the root's outline, carried through the root, studio and camera placements in that
    // order. Its z is then the depth of the scene's middle as the camera sees it.
    double c[3] = {(box[0] + box[3]) / 2, (box[1] + box[4]) / 2, (box[2] + box[5]) / 2};
    double m[12];
    TvrStudio* studio = nullptr;
    if (TvrNodeGetTransform(root, m) == TVR_OK) through(m, c);
    if (TvrViewGetStudio(view, &studio) == TVR_OK && TvrStudioGetTransform(studio, m) == TVR_OK)
      through(m, c);
    if (camera && TvrCameraGetTransform(camera, m) == TVR_OK) through(m, c);
    const double z = c[2];
    // A centre almost level with the camera would make the quotient blow up, so 1 is used instead.
    // With focal 5 and z -20 the ratio is 0.25, and 0.275 after the margin.
    ratio = std::fabs(z) > kZero ? std::fabs(focal / z) : 1.0;
    ratio *= kObjectMargin;
    eye_scale = 1.0;
    if (trace)
      out_printf("Doing OBJECT stereo.  eye_to_center = %f, focal_plane = %f, ratio = %f\n", z,
                 focal, ratio);
  } else {
    if (trace) out_printf("Doing FLY stereo.\n");
    ratio = kFlyRatio;
    eye_scale = kFlyEyeScale;
  }
  // The shift is worked out from *eye, so it is written only when eye is given as well. Width 100
  // with both factors 1 gives an eye offset of 2.7 in object mode; fly mode gives 1.35 and a shift
  // of 2.16.
  if (eye) {
    *eye = width * kEyeBase * eye_scale * w->stereo_eye_factor;
    if (shift) *shift = ratio * *eye * w->stereo_focal_factor;
  }
  TvrArrayFree(&refs);
  return rc;
}

// Both values are added to what is stored, so repeated calls build up and a call with the negated
// values takes the shift back.
TvrStatus TvrWindowShiftViews(TvrWindow* w, double a, double b) {
  int32_t count = 0;
  TvrArray refs = nullptr;
  TvrStatus rc = viewrefs(w, &count, &refs);
  if (rc != TVR_OK) return rc;
  for (int32_t i = 0; i < count; ++i) {
    TvrView* view = nullptr;
    TvrCamera* camera = nullptr;
    TvrPicture* picture = nullptr;
    double m[12], x = 0, y = 0;
    // A view reference without a view is passed over and does not affect the returned status.
    if (TvrViewrefGetView(static_cast<TvrViewref*>(refs[i]), &view) != TVR_OK) continue;
    if (TvrViewGetCamera(view, &camera) == TVR_OK && TvrCameraGetTransform(camera, m) == TVR_OK) {
      // Element 9 is the x translation of the 12-double placement.
      m[9] += a;
      rc = TvrCameraSetTransform(camera, m);
    }
    if (TvrViewGetPicture(view, &picture) == TVR_OK &&
        TvrPictureGetDepth(picture, &x, &y) == TVR_OK)
      rc = TvrPictureSetDepth(picture, x + b, y);
  }
  TvrArrayFree(&refs);
  return rc;
}
