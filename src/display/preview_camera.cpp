// Render styles, view modes, navigation set-up (the spin host table) and
// the camera operations that reset, fit and refit a view; drawing pan and
// zoom; the camera-navigation record; matrix wrappers.
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "display/cadcolor.h"
#include "display/color.h"
#include "coretools/vyk_fmt.h"
#include "display/preview_int.h"
#include "numerics/dmat.h"
#include "numerics/outline.h"
#include "numerics/vieworient.h"
#include "basictk/report/dbg_err.h"
#include "tvr/tvrtoolkit/core/tvr_appdata.h"
#include "tvr/tvrtoolkit/core/tvr_callback.h"
#include "tvr/tvrtoolkit/scene/tvr_camera.h"
#include "tvr/tvrtoolkit/appearance/tvr_colorref.h"
#include "tvr/tvrtoolkit/scene/tvr_document.h"
#include "tvr/tvrtoolkit/activity/tvr_events.h"
#include "tvr/tvrtoolkit/scene/tvr_gpu.h"
#include "tvr/tvrtoolkit/frames/tvr_nav.h"
#include "tvr/tvrtoolkit/frames/tvr_navrec.h"
#include "tvr/tvrtoolkit/scene/tvr_node.h"
#include "tvr/tvrtoolkit/scene/tvr_propc.h"
#include "tvr/tvrtoolkit/scene/tvr_scene.h"
#include "tvr/tvrtoolkit/scene/tvr_studio.h"
#include "tvr/tvrtoolkit/scene/tvr_view.h"
#include "tvr/tvrtoolkit/scene/tvr_viewcalls.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"
#include "tvr/tvrtoolkit/activity/tvr_winsettings.h"

namespace {

// set_faces walks this whole list, so a value given to it lands on each of these classes. Adding
// an entry widens what each render style touches.
const int32_t kFaceClasses[3] = {0x1000000, 0x2000000, 0x6000000};

bool debugging() { return dbg_code_get() == PREVIEW_DEBUG_CODE; }

// Matching is exact and case-sensitive, but characters beyond PREVIEW_STYLE_SIZE are ignored, so
// two longer names that agree up to there count as equal.
bool names_equal(const char* a, const char* b) { return std::strncmp(a, b, PREVIEW_STYLE_SIZE) == 0; }

void copy_name(char* to, const char* from) {
  std::strncpy(to, from, PREVIEW_STYLE_SIZE - 1);
  // strncpy writes no terminator when the source fills the space, so the last byte is set by hand.
  // Longer names are cut to PREVIEW_STYLE_SIZE - 1 characters.
  to[PREVIEW_STYLE_SIZE - 1] = 0;
}

// Sets two values per face class: first goes through TvrPCSetFaceValue and second through
// TvrPCSetFaceValue2. Return codes are dropped, so a failure here never changes the result of
// PreviewSetRenderstyle.
void set_faces(TvrView* view, int32_t first, int32_t second, int32_t use, int32_t push) {
  for (int32_t face : kFaceClasses) {
    TvrPCSetFaceValue(view, first, face, use, push);
    TvrPCSetFaceValue2(view, second, face, use, push);
  }
}

// A zero return guarantees a non-null camera: a call that succeeds but yields no camera is turned
// into TVR_FAILED. Callers therefore use the pointer after testing only the code. studio_of keeps
// the same promise.
int camera_of(TvrView* view, TvrCamera** camera) {
  *camera = nullptr;
  int rc = TvrViewGetCamera(view, camera);
  return rc != 0 ? rc : (*camera ? 0 : TVR_FAILED);
}

int studio_of(TvrView* view, TvrStudio** studio) {
  *studio = nullptr;
  int rc = TvrViewGetStudio(view, studio);
  return rc != 0 ? rc : (*studio ? 0 : TVR_FAILED);
}

// Boxes hold the three minima first and the three maxima after them, so z runs from box[2] to
// box[5].
double mid_z(const double* box) { return 0.5 * (box[2] + box[5]); }

// The root's outline in the studio frame.
int root_box_in_studio(TvrView* view, double* box, TvrNode** root_out = nullptr) {
  TvrScene* scene = nullptr;
  int rc = TvrViewGetScene(view, &scene);
  if (rc != 0) return rc;
  TvrNode* root = nullptr;
  rc = TvrSceneGetRootNode(scene, &root);
  if (rc != 0) return rc;
  rc = TvrNodeGetOutline(root, box);
  if (rc != 0) return rc;
  double m[12], m4[16];
  // A root whose transform can't be read is treated as having none, and its box is used as it
  // stands. The root's transform must be applied before the studio's, because the box starts in
  // the root's own frame.
  if (TvrNodeGetTransform(root, m) == 0) {
    preview_app_to_m4(m, m4);
    outline_x_matrix4(m4, box, box);
  }
  TvrStudio* studio = nullptr;
  rc = studio_of(view, &studio);
  if (rc != 0) return rc;
  TvrStudioGetTransform(studio, m);
  preview_app_to_m4(m, m4);
  outline_x_matrix4(m4, box, box);
  if (root_out) *root_out = root;
  return 0;
}

// Slot wrappers of the spin host table.
void spin_redraw(TvrWindow* window) { StWindowRedraw(window); }
void spin_clear_refit(TvrWindow* window, int32_t on) { StWindowSetRefit(window, on); }
// Shared by the begin and end slots of pan, spin and zoom and by fly_begins. It does nothing and
// returns 0.
int spin_hook(TvrWindow*, TvrView*, TvrSpinClientState*) { return 0; }
int spin_begin_motion(TvrWindow*, TvrView*, TvrSpinClientState*, int32_t*, int32_t*, int32_t) { return 0; }
void spin_end_motion(TvrWindow*, TvrView*, TvrSpinClientState*, int32_t*) {}
int spin_centre(TvrWindow* window, TvrView* view, TvrSpinClientState* state, double* world) {
  return StSpinRotationCenter(window, view, state, world);
}

}  // namespace

// The 12-number form is four rows of three: three axis rows, then the translation at app[9] to
// app[11]. The added fourth column is 0, 0, 0, 1. The z translation that the camera code edits as
// m[11] ends up in m4[14].
void preview_app_to_m4(const double* app, double* m4) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 3; ++c) m4[4 * r + c] = app[3 * r + c];
    m4[4 * r + 3] = r == 3 ? 1.0 : 0.0;
  }
}

// Drops the fourth column, so a round trip through the 12-number form keeps a matrix only if that
// column was 0, 0, 0, 1.
void preview_m4_to_app(const double* m4, double* app) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) app[3 * r + c] = m4[4 * r + c];
}

// ---- Render style and projection ----

int StSetGPUClassVisibility(void* object, int32_t kind, int16_t visible, int32_t mode) {
  if (!object) return TVR_WRONG_TYPE;
  return TvrPCSetIndexedValue(object, kind, visible, 0, mode == 1 ? 1 : 3);
}

int StViewSetShading(void* object, int on) {
  // Indexed values 1 and 0 are kept opposite: shading on gives 1 and 0, shading off gives 0 and 1.
  // If the first call fails the second is not made, so the pair can be left half changed.
  int rc = TvrPCSetIndexedValue(object, 1, on ? 1 : 0, 0, 3);
  if (rc == 0) rc = TvrPCSetIndexedValue(object, 0, on ? 0 : 1, 0, 3);
  return rc;
}

// Applies one of four named styles to the window's view and records the name in the state only
// when the style call succeeded. An unknown name returns TVR_FAILED and leaves the recorded style
// alone. If the default colour can't be resolved, index and highlight stay 0 and the style is
// still applied.
int PreviewSetRenderstyle(PreviewData* record, const char* style) {
  if (!record || !style) return TVR_FAILED;
  TvrColorref* ref = nullptr;
  uint32_t index = 0;
  uint32_t highlight = 0;
  if (itvrColorrefFromColorProp(itvrDefaultRefColor(), &ref) == 0 && ref) {
    TvrColorrefGetIndex(ref, &index);
    double rgb[3] = {0, 0, 0};
    TvrColorrefGetRGB(ref, &rgb[0], &rgb[1], &rgb[2]);
    highlight = itvrHighlightColorWord(rgb);
  }
  TvrView* view = nullptr;
  if (StWindowGetView(record->window, &view) != 0 || !view) return TVR_FAILED;
  int rc = TVR_FAILED;
  if (names_equal(style, "Wireframe")) {
    rc = StViewSetShading(view, 0);
    set_faces(view, static_cast<int32_t>(index), static_cast<int32_t>(highlight), 0, 0);
  } else if (names_equal(style, "Shading")) {
    rc = TvrPCClearRenderStyle(view);
    // TVR_NOT_FOUND is accepted because a view that has no render style to clear is already in the
    // wanted condition.
    if (rc == 0 || rc == TVR_NOT_FOUND) rc = StViewSetShading(view, 1);
    // Shading passes -1 for both face values with push set to 1, where the other styles pass the
    // index and highlight worked out above with push 0.
    set_faces(view, -1, -1, 0, 1);
  } else if (names_equal(style, "Hidden Line") || names_equal(style, "No Hidden")) {
    rc = StViewSetShading(view, 1);
    // The two names share everything but this value: 3 for Hidden Line and 2 for No Hidden.
    // Shading has to be on for both.
    if (rc == 0) rc = TvrPCSetRenderStyle(view, names_equal(style, "Hidden Line") ? 3 : 2, 0, 3);
    set_faces(view, static_cast<int32_t>(index), static_cast<int32_t>(highlight), 0, 0);
  } else if (debugging()) {
    vyk_printf("PreviewSetRenderstyle: invalid selection %s\n", style);
  }
  if (rc == 0 && record->state) copy_name(record->state->renderStyle, style);
  return rc;
}

int PreviewSetProjection(PreviewData* record, const char* projection) {
  if (!record || !projection) return TVR_FAILED;
  TvrView* view = nullptr;
  if (StWindowGetView(record->window, &view) != 0 || !view) return TVR_FAILED;
  // StCamReset and StCamFit both finish by setting projection kind 0. That matters for the
  // perspective case below, since StCamRefit switches to kind 1 only when it finds kind 0. Without
  // the reset, asking for Perspective twice would switch back to kind 0 the second time.
  int rc = StCamReset(view);
  if (rc == 0) rc = StCamFit(view);
  record->perspective = 0;
  if (rc == 0 && names_equal(projection, "Perspective")) {
    record->perspective = 1;
    rc = StCamRefit(view);
  }
  if (rc != 0) return TVR_FAILED;
  if (record->state) copy_name(record->state->projection, projection);
  return 0;
}

// ---- Navigation ----

int StSpinCreate(TvrWindow* window, TvrView* view, int16_t isModel, TvrSpinData** out) {
  (void)view;
  // Builds the host table, hands it to the spin data and then creates the callbacks, using the
  // first viewref of the window's document. The view argument plays no part.
  if (!out) return TVR_NULL_OUTPUT;
  TvrDocument* doc = nullptr;
  int rc = TvrWindowGetDocument(window, &doc);
  if (rc != 0) return rc;
  int32_t count = 0;
  TvrArray refs = nullptr;
  rc = TvrDocumentGetViewrefs(doc, &count, &refs);
  if (rc != 0 || count == 0) {
    TvrArrayFree(&refs);
    return rc;
  }
  // The entry is read before the array is freed; swapping these two lines would read released
  // memory.
  TvrViewref* first = static_cast<TvrViewref*>(refs[0]);
  TvrArrayFree(&refs);
  TvrSpinClientOps* table = static_cast<TvrSpinClientOps*>(getmem(sizeof(TvrSpinClientOps)));
  table->redraw = spin_redraw;
  table->set_studio_parallel = StSpinSetStudio;
  table->fit_clipping = StCamSetClippingRange;
  table->pick = StPickForSpin;
  table->clear_refit = spin_clear_refit;
  table->window_size = StSpinZoomRange;
  table->view_changed = StWindowSetDocumentExtents;
  table->begin_motion = spin_begin_motion;
  table->end_motion = spin_end_motion;
  table->pan_begins = spin_hook;
  table->pan_ends = spin_hook;
  table->spin_begins = spin_hook;
  table->spin_ends = spin_hook;
  table->zoom_begins = spin_hook;
  table->zoom_ends = spin_hook;
  table->fly_begins = spin_hook;
  table->model_centre = spin_centre;
  rc = itvrSpInitSpinData(window, first, isModel, table, out);
  if (rc == 0) rc = itvrSpCreateCallbacks(window, first, nullptr, out);
  // The table is released whether or not set-up succeeded, so the spin data must not go on using
  // this pointer after the call.
  rlsmem(table);
  return rc;
}

// Finds the spin data through the window, not through a pointer from the caller. A caller that
// holds its own copy must clear it, as PreviewSetSpinMode does.
int StSpinRelease(TvrWindow* window, void* /*ignored*/) {
  TvrSpinData* spin = nullptr;
  int rc = itvrSpGetSpinData(window, &spin);
  if (rc != 0 || !spin) return rc != 0 ? rc : TVR_FAILED;
  rc = itvrSpReleaseSpinData(window, &spin);
  TvrObjectDeleteAppdata(window, u"SPIN_DATA");
  return rc;
}

int StSpinSetRealTime(TvrSpinData* spin, int16_t flag) {
  itvrSpSetRealTime(spin, flag);
  return 0;
}

int StSpinAttachDocument(TvrSpinData* spin, TvrDocument* document, TvrView* /*view*/) {
  if (!spin || !document) return TVR_FAILED;
  int32_t count = 0;
  TvrArray refs = nullptr;
  int rc = TvrDocumentGetViewrefs(document, &count, &refs);
  if (rc == 0 && count == 0) rc = TVR_FAILED;
  // refs[0] is read only after the count has been checked, since an empty document has no first
  // entry. The array is freed on success and failure alike.
  if (rc == 0) rc = itvrSpAttachView(spin, document, static_cast<TvrViewref*>(refs[0]));
  TvrArrayFree(&refs);
  return rc;
}

static int set_studio(TvrView* view, const double* studio) {
  TvrStudio* s = nullptr;
  int rc = studio_of(view, &s);
  return rc != 0 ? rc : TvrStudioSetTransform(s, studio);
}

// The set_studio_parallel slot of the spin table. After storing the studio it moves the camera to
// z = -2r, where r is the radius of the scene box, and recomputes clipping for kind 0. The box
// must be measured after the studio is set, because it is expressed in the studio frame.
int StSpinSetStudio(TvrView* view, const double* studio) {
  int rc = set_studio(view, studio);
  if (rc != 0) return rc;
  double box[6];
  double r = 0;
  if (StViewSceneBox(view, box) == 0) StBoxRadius(box, &r);
  TvrCamera* camera = nullptr;
  rc = camera_of(view, &camera);
  if (rc != 0) return rc;
  double m[12];
  TvrCameraGetTransform(camera, m);
  m[11] = -2 * r;
  TvrCameraSetTransform(camera, m);
  double n = 0, f = 0;
  return StCamSetClippingRange(view, 0, &n, &f);
}

int StSpinZoomRange(TvrWindow* window, double* out) {
  if (!out) return TVR_NULL_OUTPUT;
  // In window units, as navigation receives pointer positions: a size in
  // pixels would make the drag tolerance and the spin radius the whole
  // window, and no drag would ever start.
  double w = 0, h = 0;
  if (TvrWindowGetExtent(window, &w, &h) != 0) return TVR_FAILED;
  *out = (w + h) / 1.4;
  return 0;
}

int StSpinRotationCenter(TvrWindow* /*window*/, TvrView* view, void* /*ignored*/, double* point) {
  if (!point) return TVR_NULL_OUTPUT;
  TvrScene* scene = nullptr;
  int rc = TvrViewGetScene(view, &scene);
  if (rc != 0) return rc;
  TvrNode* root = nullptr;
  rc = TvrSceneGetRootNode(scene, &root);
  if (rc != 0) return rc;
  double box[6];
  rc = TvrNodeGetOutline(root, box);
  if (rc != 0) return rc;
  // The midpoint of the root's outline, with no studio transform applied, so it does not move as
  // the studio turns.
  for (int k = 0; k < 3; ++k) point[k] = 0.5 * (box[k] + box[k + 3]);
  return 0;
}

// Switches between fly and spin navigation. Both kinds of data are released before either is
// created, so the window does not end up with both at once. Calling it again with the same mode
// rebuilds the navigation from scratch.
int PreviewSetSpinMode(PreviewData* record, int fly) {
  if (!record || !record->window) return TVR_FAILED;
  int rc = 0;
  if (fly) {
    if (record->spinData) {
      StSpinRelease(record->window, nullptr);
      record->spinData = nullptr;
    }
    if (record->flyData) StAltNavRelease(record->window, &record->flyData);
    rc = StAltNavCreate(record->window, record->view, &record->flyData);
    if (rc == 0) StNavSetRealTime(record->flyData, record->realTime);
  } else {
    if (record->flyData) StAltNavRelease(record->window, &record->flyData);
    if (record->spinData) {
      StSpinRelease(record->window, nullptr);
      record->spinData = nullptr;
    }
    rc = StSpinCreate(record->window, record->view, static_cast<int16_t>(record->isModel), &record->spinData);
    if (rc == 0) StSpinSetRealTime(record->spinData, record->realTime);
  }
  int32_t fps = 0;
  int16_t wait = 0;
  // The frame rate is written back as it was read; only the second setting changes, to 1 for fly
  // and 0 for spin.
  if (TvrWindowGetRealTimeFps(record->window, &fps, &wait) == 0)
    TvrWindowSetRealTimeFps(record->window, fps, fly ? 1 : 0);
  return rc;
}

// ---- Camera ----

int16_t StCamGetProjection(TvrView* view) {
  // A view without a usable camera reports 0, the same answer as a camera of kind 0, so callers
  // can't tell the two apart.
  TvrCamera* camera = nullptr;
  int16_t kind = 0;
  if (camera_of(view, &camera) == 0) TvrCameraGetProjectionParams(camera, &kind, nullptr, nullptr, nullptr);
  return kind;
}

int StBoxRadius(const double* box, double* radius) {
  if (!box || !radius) return TVR_NULL_OUTPUT;
  double e = 0;
  // Takes the longest side and multiplies it by half the square root of 3, the half diagonal of a
  // cube with that side. The sphere therefore holds the whole box. A box of 4 x 2 x 1 gives 3.46,
  // while its own half diagonal is 2.29. An inverted box gives 0.
  for (int k = 0; k < 3; ++k) e = std::fmax(e, box[k + 3] - box[k]);
  *radius = e * 0.8660254;
  return 0;
}

// Measures the scene in the studio frame, and also changes the studio: the derived transform keeps
// its axes but has its translation moved to the centre of the box. Calling this is not a pure
// query.
int StViewSceneBox(TvrView* view, double* box) {
  if (!box) return TVR_NULL_OUTPUT;
  int rc = root_box_in_studio(view, box);
  if (rc != 0) return rc;
  TvrStudio* studio = nullptr;
  rc = studio_of(view, &studio);
  if (rc != 0) return rc;
  double derived[12];
  TvrStudioGetDerivedTransform(studio, derived);
  for (int k = 0; k < 3; ++k) derived[9 + k] = 0.5 * (box[k] + box[k + 3]);
  TvrStudioSetDerivedTransform(studio, derived);
  TvrRenderRoom* room = nullptr;
  double extent[6];
  // A render room is optional. When it has an extent, that extent is carried through the new
  // derived transform and merged in; otherwise the box stays the root's alone.
  if (TvrViewGetRenderRoom(view, &room) == 0 && room && TvrRenderRoomGetColors(room, extent) == 0) {
    double m4[16];
    preview_app_to_m4(derived, m4);
    outline_x_matrix4(m4, extent, extent);
    merge_outline(box, extent, 0);
  }
  return 0;
}

int StGCMergeGPUOutlines(void* container, double* box) {
  if (!container || !box) return TVR_FAILED;
  int32_t count = 0;
  TvrArray gpus = nullptr;
  if (TvrGCGetGPUList(container, &count, &gpus) != 0) return TVR_FAILED;
  for (int32_t i = 0; i < count; ++i) {
    double o[6];
    // Empty or unreadable outlines are passed over, so they can't disturb the box built up so far.
    if (TvrGPUGetOutline(static_cast<TvrGPU*>(gpus[i]), o) == 0 && !outline_is_empty(o)) merge_outline(box, o, 0);
  }
  TvrArrayFree(&gpus);
  return 0;
}

// Derives near and far from a sphere around the scene in camera space, where visible depths are
// negative. A cube of side 2 centred on the origin has r = 1.732. With an unrotated camera at z =
// -3.464 and nothing else merged, the centre is -3.464, near is -1.732 and far is -5.196. Either
// output pointer may be null.
int StCamSetClippingRange(TvrView* view, int32_t kind, double* near_out, double* far_out) {
  double box[6];
  int rc = StViewSceneBox(view, box);
  if (rc != 0) return rc;
  double r = 0;
  StBoxRadius(box, &r);
  double eye = -2 * r;
  TvrCamera* camera = nullptr;
  rc = camera_of(view, &camera);
  if (rc != 0) return rc;
  double m[12], m4[16];
  TvrCameraGetTransform(camera, m);
  preview_app_to_m4(m, m4);
  outline_x_matrix4(m4, box, box);
  // The camera's own GPU outlines are merged only after the box has been moved by the camera
  // transform, so that both are in the same frame. A camera without such a list just leaves the
  // box as it is.
  StGCMergeGPUOutlines(camera, box);
  const double c = mid_z(box);
  double r2 = 0;
  StBoxRadius(box, &r2);
  double n = c + r2, f = c - r2;
  if (kind == 1) {
    // A scene with no size at the origin would give three zeros and no depth at all, so a small
    // fixed range replaces them.
    if (std::fabs(n) < 1e-9 && std::fabs(f) < 1e-9 && std::fabs(eye) < 1e-9) {
      n = -0.001;
      f = -1.001;
      eye = -0.501;
    }
    // For kind 1 both planes have to lie in front of the eye, on the negative side. With centre -1
    // and radius 3, near comes out as 2 and is pulled to -0.001, while far stays at -4.
    n = std::fmin(n, -0.001);
    f = std::fmin(f, -0.001);
  }
  if (near_out) *near_out = n;
  if (far_out) *far_out = f;
  return TvrCameraSetProjectionParams(camera, static_cast<int16_t>(kind), eye, n, f);
}

int StCamSetClipping(TvrView* view, int32_t kind) { return StCamSetClippingRange(view, kind, nullptr, nullptr); }

int StCamSetStudio(TvrView* view, const double* studio) {
  int rc = set_studio(view, studio);
  if (rc != 0) return rc;
  double box[6];
  if (StViewSceneBox(view, box) == 0) {
    TvrCamera* camera = nullptr;
    if (camera_of(view, &camera) == 0) {
      double m[12];
      TvrCameraGetTransform(camera, m);
      // Kind 0 needs no distance from the scene, so the z offset left by StCamRefit or a spin is
      // taken out before clipping is worked out again.
      m[11] = 0;
      TvrCameraSetTransform(camera, m);
    }
  }
  return StCamSetClipping(view, 0);
}

// The camera goes back to identity and the orientation is put in the studio instead, so the view
// direction lives in the studio transform. The camera is reset first because StCamSetStudio
// derives clipping from its current transform.
static int reset_with(TvrView* view, void (*orientation)(double*)) {
  TvrCamera* camera = nullptr;
  int rc = camera_of(view, &camera);
  if (rc != 0) return rc;
  const double id[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  rc = TvrCameraSetTransform(camera, id);
  if (rc != 0) return rc;
  double m4[16], app[12];
  orientation(m4);
  preview_m4_to_app(m4, app);
  return StCamSetStudio(view, app);
}

int StCamReset(TvrView* view) { return reset_with(view, make_trimetric_matrix); }
int StCamResetIsometric(TvrView* view) { return reset_with(view, make_isometric_matrix); }

int StCamZoomFactor(const double* box, const double* picture, double* factor) {
  if (!box || !picture || !factor) return TVR_NULL_OUTPUT;
  double bw = box[3] - box[0], bh = box[4] - box[1];
  // Sides below 1e-9 count as flat, and writing the test this way round sends NaN there too. A
  // flat side is left out of the choice instead of being divided by.
  if (!(bw >= 1e-9)) bw = 0;
  if (!(bh >= 1e-9)) bh = 0;
  const double pw = picture[3] - picture[0], ph = picture[4] - picture[1];
  if (bw == 0 && bh == 0) {
    *factor = 0;
    return TVR_FAILED;
  }
  if (bw == 0)
    *factor = ph / bh;
  else if (bh == 0)
    *factor = pw / bw;
  else
    *factor = std::fmin(pw / bw, ph / bh);
  return 0;
}

int StCamFit(TvrView* view) {
  TvrPicture* picture = nullptr;
  int rc = TvrViewGetPicture(view, &picture);
  if (rc != 0) return rc;
  double W = 0, H = 0;
  rc = TvrPictureGetRect(picture, &W, &H);
  if (rc != 0) return rc;
  double box[6];
  rc = root_box_in_studio(view, box);
  if (rc != 0) return rc;
  box[2] = box[5] = 0;
  const double pic[6] = {0, 0, 0, W, H, 0};
  double f = 0;
  StCamZoomFactor(box, pic, &f);
  TvrStudio* studio = nullptr;
  rc = studio_of(view, &studio);
  if (rc != 0) return rc;
  double m[12];
  TvrStudioGetTransform(studio, m);
  // The box already includes the current studio scale, so the factor multiplies the existing
  // transform. The 0.85 leaves a margin: a 4 x 2 box in a 200 x 150 picture is scaled by 42.5 and
  // becomes 170 x 85. A scene with no width or height gives factor 0 and keeps its scale.
  if (f != 0 && std::isfinite(f)) {
    double m4[16];
    preview_app_to_m4(m, m4);
    scale_matrix4(m4, 0.85 * f, m4);
    preview_m4_to_app(m4, m);
  }
  return StCamSetStudio(view, m);
}

// Toggles the projection instead of merely refreshing it: a view of kind 0 becomes kind 1, and any
// other kind goes back to 0.
int StCamRefit(TvrView* view) {
  int rc = 0;
  if (StCamGetProjection(view) == 0) {
    double box[6];
    rc = StViewSceneBox(view, box);
    if (rc == 0) {
      const double c = mid_z(box);
      TvrStudio* studio = nullptr;
      rc = studio_of(view, &studio);
      if (rc == 0) {
        double m[12];
        TvrStudioGetTransform(studio, m);
        // Brings the middle of the scene to z = 0 in the studio frame. The box is then measured
        // again, because the one read above belongs to the old studio position, and the camera is
        // backed off by twice its radius.
        m[11] -= c;
        rc = TvrStudioSetTransform(studio, m);
      }
    }
    double r = 0;
    if (rc == 0) rc = StViewSceneBox(view, box);
    if (rc == 0) StBoxRadius(box, &r);
    TvrCamera* camera = nullptr;
    if (rc == 0) rc = camera_of(view, &camera);
    if (rc == 0) {
      double m[12];
      TvrCameraGetTransform(camera, m);
      m[11] = -2 * r;
      rc = TvrCameraSetTransform(camera, m);
    }
    if (rc == 0) rc = StCamSetClipping(view, 1);
  } else {
    rc = StCamSetClipping(view, 0);
  }
  itvrSpFinishSpin();
  return rc;
}

int StPackRGB(double r, double g, double b, uint32_t* out) {
  if (!out) return TVR_NULL_OUTPUT;
  const double c[3] = {r, g, b};
  uint32_t word = 0;
  for (double v : c) {
    // Written so that NaN is refused along with values outside 0 to 1. The output is untouched on
    // failure.
    if (!(v >= 0 && v <= 1)) return TVR_INVALID;
    // Red ends up highest and blue lowest, each rounded to the nearest step. The colour 1, 0.5, 0
    // becomes 255, 128, 0, which is 0xFF8000.
    word = word << 8 | static_cast<uint32_t>(std::floor(255 * v + 0.5));
  }
  *out = word;
  return 0;
}

int StUnpackRGB(uint32_t word, double* r, double* g, double* b) {
  if (!r || !g || !b) return TVR_NULL_OUTPUT;
  *r = ((word >> 16) & 0xFF) / 255.0;
  *g = ((word >> 8) & 0xFF) / 255.0;
  *b = (word & 0xFF) / 255.0;
  return 0;
}

// ---- Drawing navigation ----

namespace {

enum : int32_t { kCtrl = 0x20000 };

StDrawNavData* drawnav_of(TvrCallback* cb) {
  void* data = nullptr;
  TvrCallbackGetData(cb, &data);
  return static_cast<StDrawNavData*>(data);
}

int drawnav_pan(TvrWindow* window, const double* position, uint32_t, int32_t, TvrCallback* cb) {
  StDrawNavData* d = drawnav_of(cb);
  if (!d) return 1;
  TvrViewMap map{};
  TvrWindowGetViewport(window, &map);
  map.x_offset += position[0] - d->start[0];
  map.y_offset += position[1] - d->start[1];
  TvrWindowSetViewport(window, &map);
  // The start point moves along with the pointer, so each event adds only the distance since the
  // one before.
  d->start[0] = position[0];
  d->start[1] = position[1];
  StWindowRedraw(window);
  return 0;
}

int drawnav_zoom(TvrWindow* window, const double* position, uint32_t, int32_t, TvrCallback* cb) {
  StDrawNavData* d = drawnav_of(cb);
  if (!d) return 1;
  // Dragging towards smaller coordinates enlarges. A move of -1 in both directions gives t = 1 and
  // factor 2; +1 in both gives t = -1 and factor 0.5, so opposite drags undo each other. The two
  // formulas meet at 1 when t is 0.
  const double t = -0.5 * ((position[0] - d->start[0]) + (position[1] - d->start[1]));
  const double f = t > 0 ? t + 1 : 1 / (1 - t);
  // Each event starts from the viewport saved at the press, and the start point stays put, so
  // factors don't pile up during a drag.
  TvrViewMap map = d->startViewport;
  map.scale = f * d->startViewport.scale;
  map.x_offset = f * d->startViewport.x_offset;
  map.y_offset = f * d->startViewport.y_offset;
  TvrWindowSetViewport(window, &map);
  StWindowRedraw(window);
  return 0;
}

int drawnav_button(TvrWindow* window, const double* position, uint32_t bits, int32_t modifiers,
                   TvrCallback* cb) {
  StDrawNavData* d = drawnav_of(cb);
  if (!d) return 1;
  // Bit 4 starts a pan and 0x10 ends it; bit 1 starts a zoom and 0x8 ends it. The pan and zoom
  // callbacks are on the window only while their drag lasts.
  if (bits & 4) {
    d->start[0] = position[0];
    d->start[1] = position[1];
    TvrWindowAddCallback(window, d->pan);
  } else if (bits & 1) {
    d->start[0] = position[0];
    d->start[1] = position[1];
    TvrWindowGetViewport(window, &d->startViewport);
    TvrWindowAddCallback(window, d->zoom);
  } else if (bits & (0x10 | 0x8)) {
    if (!(modifiers & kCtrl)) {
      TvrWindowRemoveCallback(window, d->button);
      TvrWindowRemoveCallback(window, d->mode);
    }
    TvrWindowRemoveCallback(window, (bits & 0x10) ? d->pan : d->zoom);
  }
  return 0;
}

// Arms the button callback while Ctrl is held, and takes all three drag callbacks off once neither
// Ctrl nor the 0x6 modifiers are set. It returns 1 so that the event is passed on.
int drawnav_mode(TvrWindow* window, const double*, uint32_t, int32_t modifiers, TvrCallback* cb) {
  StDrawNavData* d = drawnav_of(cb);
  if (!d) return 1;
  if (modifiers & kCtrl) {
    TvrWindowAddCallback(window, d->button);
  } else if (!(modifiers & 0x6)) {
    TvrWindowRemoveCallback(window, d->button);
    TvrWindowRemoveCallback(window, d->pan);
    TvrWindowRemoveCallback(window, d->zoom);
  }
  StWindowRedraw(window);
  return 1;
}

int make_callback(TvrCallback** out, TvrInputCallbackFn fn, void* data, int32_t mask, const wchar16* name) {
  int rc = TvrCallbackCreate(out, TVR_CB_WINDOW_EVENT);
  if (rc != 0) return rc;
  TvrCallbackSetEventFunction(*out, preview_event_fn(fn), data);
  TvrCallbackSetEventMask(*out, mask);
  if (name) TvrCallbackSetName(*out, name);
  return 0;
}

void drop_callback(TvrWindow* window, TvrCallback*& cb) {
  if (!cb) return;
  TvrWindowRemoveCallback(window, cb);
  TvrCallbackDelete(cb);
  cb = nullptr;
}

}  // namespace

// Creates four callbacks sharing one record but adds only mode to the window; the others are added
// as modifiers and buttons call for them. The record is the callbacks' data, so it must outlive
// them.
int StDrawNavCreate(TvrWindow* window, StDrawNavData** out) {
  if (!out) return TVR_NULL_OUTPUT;
  StDrawNavData* d = static_cast<StDrawNavData*>(getmem(sizeof(StDrawNavData)));
  d->window = window;
  d->startViewport = TvrViewMap{1.0, 0, 0, 0};
  int rc = make_callback(&d->pan, drawnav_pan, d, 192, nullptr);
  if (rc == 0) rc = make_callback(&d->zoom, drawnav_zoom, d, 192, nullptr);
  if (rc == 0) rc = make_callback(&d->button, drawnav_button, d, 63, nullptr);
  if (rc == 0) rc = make_callback(&d->mode, drawnav_mode, d, 192, nullptr);
  if (rc == 0) rc = TvrWindowAddCallback(window, d->mode);
  if (rc != 0) {
    // Release skips null callbacks, which lets it undo a partly built record, provided that fields
    // not yet reached read as null.
    StDrawNavRelease(window, &d);
    return rc;
  }
  *out = d;
  return 0;
}

int StDrawNavRelease(TvrWindow* window, StDrawNavData** record) {
  if (!record || !*record) return TVR_FAILED;
  StDrawNavData* d = *record;
  drop_callback(window, d->pan);
  drop_callback(window, d->zoom);
  drop_callback(window, d->button);
  drop_callback(window, d->mode);
  // The callbacks point at this record, so it is freed only after all four have been removed and
  // deleted.
  rlsmem(d);
  *record = nullptr;
  return 0;
}

// ---- Camera-navigation record ----

namespace {

struct CamNavEntry {
  TvrWindow* window;
  StCamNavData* record;
};
std::mutex g_camnav_lock;
// Maps each window to its latest record so that StCamNavSetRealTime can find the window from the
// record alone. It does not own the records, and access goes through g_camnav_lock.
std::vector<CamNavEntry> g_camnav;

// The record's gestures are the host's: these pass every event on.
int camnav_pass(TvrWindow*, const double*, uint32_t, int32_t, TvrCallback*) { return 1; }

}  // namespace

int StCamNavCreate(TvrWindow* window, int32_t value, StCamNavData** out) {
  if (!out || !window) return TVR_NULL_OUTPUT;
  StCamNavData* d = static_cast<StCamNavData*>(getmem(sizeof(StCamNavData)));
  d->windowWord = window->native_window;
  d->value = value;
  TvrWindowGetDocument(window, &d->document);
  d->last[0] = d->last[1] = -999999.0;
  d->active = 1;
  // The mode is saved here so that StCamNavStop can put it back.
  TvrWindowGetRealTimeMode(window, &d->savedRealTime);
  int rc = make_callback(&d->rot, camnav_pass, d, 192, u"StCamRot");
  if (rc == 0) rc = make_callback(&d->pan, camnav_pass, d, 192, u"StCamPan");
  if (rc == 0) rc = make_callback(&d->z, camnav_pass, d, 192, u"StCamZ");
  if (rc != 0) {
    if (d->rot) TvrCallbackDelete(d->rot);
    if (d->pan) TvrCallbackDelete(d->pan);
    if (d->z) TvrCallbackDelete(d->z);
    rlsmem(d);
    return rc;
  }
  {
    std::lock_guard<std::mutex> lock(g_camnav_lock);
    for (size_t i = 0; i < g_camnav.size(); ++i)
      if (g_camnav[i].window == window) {
        g_camnav.erase(g_camnav.begin() + static_cast<long>(i));
        break;
      }
    g_camnav.push_back({window, d});
  }
  *out = d;
  return 0;
}

int StCamNavStop(TvrWindow* window, StCamNavData* record) {
  if (!record) return TVR_FAILED;
  record->flags &= ~4;
  TvrWindowRemoveCallback(window, record->rot);
  TvrWindowRemoveCallback(window, record->pan);
  TvrWindowRemoveCallback(window, record->z);
  return TvrWindowSetRealTimeMode(window, record->savedRealTime);
}

int StCamNavSetRealTime(StCamNavData* record, int16_t flag) {
  if (!record) return 0;
  if (record->realTime != flag) {
    record->realTime = flag;
    std::lock_guard<std::mutex> lock(g_camnav_lock);
    for (const CamNavEntry& e : g_camnav)
      if (e.record == record) TvrWindowSetRealTimeMode(e.window, flag);
  }
  return 0;
}

int StCamNavRelease(TvrWindow* window, StCamNavData** record) {
  if (!record || !*record) return TVR_FAILED;
  StCamNavData* d = *record;
  // Stopping comes first because it uses the callbacks and the saved mode, which are gone after
  // the lines below.
  StCamNavStop(window, d);
  TvrCallbackDelete(d->rot);
  TvrCallbackDelete(d->pan);
  TvrCallbackDelete(d->z);
  {
    std::lock_guard<std::mutex> lock(g_camnav_lock);
    for (size_t i = 0; i < g_camnav.size(); ++i)
      if (g_camnav[i].record == d) {
        g_camnav.erase(g_camnav.begin() + static_cast<long>(i));
        break;
      }
  }
  rlsmem(d);
  *record = nullptr;
  return 0;
}

// ---- Matrix wrappers ----

int StMatrixProduct(const double* a, const double* b, double* out) {
  // Working in local copies means out may be the same array as a or b.
  double A[16], B[16], C[16];
  preview_app_to_m4(a, A);
  preview_app_to_m4(b, B);
  matrix4_x_matrix4(A, B, C);
  preview_m4_to_app(C, out);
  return 0;
}
int StMatrixRotate(double* m, const double* axis, double angle) {
  matrix4_rotate_about_axis(m, angle, axis, m);
  return 0;
}
int StMatrix43Identity(double* m) { return tvrDMatrix43Identity(m); }
int StMatrix44Identity(double* m) { return tvrDMatrix44Identity(m); }
int StMatrix43Copy(const double* from, double* to) { return tvrDMatrix43Copy(from, to); }
int StMatrix43GetAxes(const double* m, double* x, double* y, double* z, double* origin) {
  return tvrDMatrix43GetAxes(m, x, y, z, origin);
}
int StMatrix43SetAxes(double* m, const double* x, const double* y, const double* z, const double* origin) {
  return tvrDMatrix43SetAxes(m, x, y, z, origin);
}
int StMatrix43TransposeRotation(const double* from, double* to) { return tvrDMatrix43TransposeRotation(from, to); }
int StMatrix44To43(const double* m44, double* m43) {
  preview_m4_to_app(m44, m43);
  return 0;
}
int StMatrix43To44(const double* m43, double* m44) {
  preview_app_to_m4(m43, m44);
  return 0;
}
int StMatrixTransformPoint(const double* m43, const double* in, double* out) {
  double p[3];
  // Points are row vectors: the coordinates weight the three axis rows and the fourth row adds the
  // translation. The result is gathered in p first so that in and out may be the same array.
  for (int c = 0; c < 3; ++c) p[c] = in[0] * m43[c] + in[1] * m43[3 + c] + in[2] * m43[6 + c] + m43[9 + c];
  std::memcpy(out, p, sizeof p);
  return 0;
}
int StMatrix43Inverse(const double* m, double* out) {
  TvrM4x3 a, b;
  if (tvrAppM4x3ToM4x3(m, &a) != 0) return TVR_FAILED;
  tvrM4x3Inverse(&a, &b);
  tvrM4x3ToAppM4x3(&b, out);
  return 0;
}
int StVectorNormalize(double* v) {
  const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  // Rejects a zero-length or NaN vector before anything is written, so v is unchanged on failure.
  // The vector 3, 0, 4 has length 5 and becomes 0.6, 0, 0.8.
  if (!(len > 0)) return TVR_FAILED;
  for (int k = 0; k < 3; ++k) v[k] /= len;
  return 0;
}
