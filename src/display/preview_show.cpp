// Showing a model or a drawing's sheets in a window: documents, views,
// scenes, default lights, fitting, sheet changes and document deletion.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"
#include "coretools/vyk_fmt.h"
#include "coretools/wstr.h"
#include "display/cadcolor.h"
#include "display/convert.h"
#include "display/dl_read.h"
#include "display/picture.h"
#include "display/preview_int.h"
#include "numerics/outline.h"
#include "basictk/report/dbg_err.h"
#include "tvr/tvrtoolkit/core/tvr_appdata.h"
#include "tvr/tvrtoolkit/activity/tvr_background.h"
#include "tvr/tvrtoolkit/scene/tvr_bgq.h"
#include "tvr/tvrtoolkit/scene/tvr_camera.h"
#include "tvr/tvrtoolkit/appearance/tvr_colorpack.h"
#include "tvr/tvrtoolkit/scene/tvr_document.h"
#include "tvr/tvrtoolkit/scene/tvr_gpu.h"
#include "tvr/tvrtoolkit/appearance/tvr_light.h"
#include "tvr/tvrtoolkit/scene/tvr_model.h"
#include "tvr/tvrtoolkit/scene/tvr_node.h"
#include "tvr/tvrtoolkit/scene/tvr_scene.h"
#include "tvr/tvrtoolkit/core/tvr_session.h"
#include "tvr/tvrtoolkit/scene/tvr_studio.h"
#include "tvr/tvrtoolkit/scene/tvr_view.h"
#include "tvr/tvrtoolkit/scene/tvr_viewcalls.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"
#include "tvr/tvrtoolkit/activity/tvr_winsettings.h"
#include "ugc/ugc_file.h"
#include "ugc/ugc_open.h"
#include "ugc/ugc_settings.h"
#include "ugc/ugc_tag.h"

namespace {

// Numbers the scenes made by PreviewShowModelInWindow, so that a replacement scene never takes the
// name of an earlier one from this counter.
std::atomic<int32_t> g_scene_counter{0};
// Counts calls of StCreateDefaultLights, not lights: both lights of a call share one number.
std::atomic<int32_t> g_light_counter{0};

// Sheet data is stored, found and given its destroy function under this one key, so all three uses
// must agree.
const wchar16 kPicDocKey[] = u"TvrPicDocData";
const wchar16 kDefaultView[] = u"QJDEFVIEW";

bool debugging() { return dbg_code_get() == PREVIEW_DEBUG_CODE; }

// The sizes array goes first, because its only pointer here is inside the block released after it.
// Null is accepted.
void free_picdoc(PicDocData* data) {
  if (!data) return;
  if (data->sizes) XAR_FREE(&data->sizes);
  rlsmem(data);
}

// Gives free_picdoc the signature of an appdata destroy function. Once it is registered, the
// document owns the data and other holders only borrow it.
void destroy_picdoc(void* data) { free_picdoc(static_cast<PicDocData*>(data)); }

// The pointer is borrowed from the document. A null document and one without sheet data both give
// null.
PicDocData* document_picdoc(TvrDocument* doc) {
  void* p = nullptr;
  if (!doc || TvrObjectGetAppdataPointer(doc, kPicDocKey, &p) != 0) return nullptr;
  return static_cast<PicDocData*>(p);
}

// Both outputs are optional and cleared first, so a caller that ignores the code can test for
// null. A document without views gives TVR_NOT_FOUND. Only the array is freed, not the view
// reference it lists.
int first_view_of(TvrDocument* doc, TvrView** view, TvrViewref** ref = nullptr) {
  if (view) *view = nullptr;
  if (ref) *ref = nullptr;
  int32_t count = 0;
  TvrArray refs = nullptr;
  int rc = TvrDocumentGetViewrefs(doc, &count, &refs);
  if (rc == 0 && count == 0) rc = TVR_NOT_FOUND;
  if (rc == 0) {
    TvrViewref* r = static_cast<TvrViewref*>(refs[0]);
    if (ref) *ref = r;
    if (view) rc = TvrViewrefGetView(r, view);
  }
  TvrArrayFree(&refs);
  return rc;
}

// The document of sheet s of the record's drawing: "<documentName>_<s>".
void sheet_doc_name(const PreviewData* record, int32_t sheet, wchar16* out) {
  // Sheets count from 0 here, so sheet 2 of "plan" becomes "plan_2". The callers' 16 extra
  // elements hold the underscore, the longest 32-bit number and the terminator.
  vyk_wsprintf(out, "%ws_%d", record->documentName, sheet);
}

// Also refuses NaN and infinity, so that a passing value can serve as a divisor or an extent.
bool finite_positive(double v) { return std::isfinite(v) && v > 0; }

}  // namespace

// For a document that already exists, *view stays null and *created false, and the call still
// returns 0. Callers then fetch the view with first_view_of.
int preview_find_or_make_document(const wchar16* name, TvrDocument** doc, TvrView** view,
                                  bool* created) {
  *doc = nullptr;
  if (view) *view = nullptr;
  if (created) *created = false;
  if (TvrDocumentFind(name, doc) == 0 && *doc) return 0;
  int rc = TvrDocumentCreate(name, doc);
  if (rc != 0) return rc;
  TvrObjectSetAppdataBool(*doc, kPreviewLoadedKey, 1);
  TvrView* v = nullptr;
  rc = TvrViewCreate(kDefaultView, &v);
  if (rc != 0) return rc;
  if (!get_use_pre_kqz_color_scheme()) itvrSetDefaultColors(v, 0, 1, nullptr);
  rc = TvrDocumentAddView(*doc, v, nullptr);
  if (rc != 0) {
    // The document did not take the view, so it has to be deleted here.
    TvrViewDelete(v);
    return rc;
  }
  if (view) *view = v;
  if (created) *created = true;
  return 0;
}

// ---- Window helpers ----

int StWindowGetView(TvrWindow* window, TvrView** out) {
  if (!out) return TVR_NULL_OUTPUT;
  *out = nullptr;
  TvrDocument* doc = nullptr;
  int rc = TvrWindowGetDocument(window, &doc);
  if (rc != 0) return rc;
  return first_view_of(doc, out);
}

// Turns every failure into TVR_NOT_FOUND, unlike StWindowGetView, which passes on the code it
// received.
int StWindowGetFirstViewref(TvrWindow* window, TvrViewref** out) {
  if (!out) return TVR_NULL_OUTPUT;
  *out = nullptr;
  TvrDocument* doc = nullptr;
  if (TvrWindowGetDocument(window, &doc) != 0 || !doc) return TVR_NOT_FOUND;
  return first_view_of(doc, nullptr, out) == 0 ? 0 : TVR_NOT_FOUND;
}

// Sets the window to scale 1 without offset, then makes the document and its first view's picture
// as large as the window. A window without a document is finished after the viewport and returns
// 0.
int StWindowResetExtents(TvrWindow* window) {
  TvrViewMap map{};
  int rc = TvrWindowGetViewport(window, &map);
  if (rc != 0) return rc;
  // Only the scale and offsets change; the map was read first so that its remaining contents are
  // written back as they were.
  map.scale = 1.0;
  map.x_offset = map.y_offset = 0;
  rc = TvrWindowSetViewport(window, &map);
  if (rc != 0) return rc;
  double w = 0, h = 0;
  rc = TvrWindowGetExtent(window, &w, &h);
  if (rc != 0) return rc;
  TvrDocument* doc = nullptr;
  if (TvrWindowGetDocument(window, &doc) != 0 || !doc) return 0;
  rc = TvrDocumentSetExtents(doc, w, h);
  TvrView* view = nullptr;
  if (rc == 0 && first_view_of(doc, &view) == 0 && view) {
    TvrPicture* picture = nullptr;
    if (TvrViewGetPicture(view, &picture) == 0) rc = TvrPictureSetRect(picture, w, h);
  }
  return rc;
}

// Sizes the document so that it still covers the window at the current zoom and offset. With width
// 100, offset 10 and scale 2 the result is 100 + 20 / 2 = 110. With scale 0.5 it is (100 + 20 /
// 0.5) / 0.5 = 280.
int StWindowSetDocumentExtents(TvrWindow* window, TvrDocument* document, TvrView* view) {
  TvrViewMap map{};
  int rc = TvrWindowGetViewport(window, &map);
  if (rc != 0) return rc;
  double w = 0, h = 0;
  rc = TvrWindowGetExtent(window, &w, &h);
  if (rc != 0) return rc;
  const double s = map.scale;
  // The scale is a divisor below, so zero, negative and non-finite values end here.
  if (!finite_positive(s)) return TVR_FAILED;
  double W = w + 2 * std::fabs(map.x_offset) / s;
  double H = h + 2 * std::fabs(map.y_offset) / s;
  if (s < 1) {
    W /= s;
    H /= s;
  }
  rc = TvrDocumentSetExtents(document, W, H);
  if (rc == 0 && view) {
    TvrPicture* picture = nullptr;
    rc = TvrViewGetPicture(view, &picture);
    if (rc == 0) rc = TvrPictureSetRect(picture, W, H);
  }
  return rc;
}

int StWindowFitView(TvrWindow* window) {
  TvrDocument* doc = nullptr;
  int rc = TvrWindowGetDocument(window, &doc);
  if (rc != 0) return rc;
  TvrView* view = nullptr;
  // The result may be ignored because view is null after a failed lookup; the document is then
  // sized without a picture.
  first_view_of(doc, &view);
  return StWindowSetDocumentExtents(window, doc, view);
}

// A node without children gives TVR_NULL_OUTPUT, not 0, so a return of 0 means *child is set. The
// child remains part of the tree; only the array is freed.
int StNodeFirstChild(TvrNode* node, TvrNode** child) {
  if (!child) return TVR_NULL_OUTPUT;
  *child = nullptr;
  int32_t count = 0;
  TvrArray kids = nullptr;
  int rc = TvrNodeGetChildren(node, &count, &kids);
  if (rc == 0 && count > 0) *child = static_cast<TvrNode*>(kids[0]);
  TvrArrayFree(&kids);
  if (rc != 0) return rc;
  return *child ? 0 : TVR_NULL_OUTPUT;
}

// Replaces the node's transform with a pure shift that brings the middle of its outline to the
// origin. An outline from 2 to 6 along x gives a shift of -4. An empty outline has no middle, so
// the node is left alone and 0 returned.
int StNodeCenter(TvrNode* node) {
  double box[6];
  int rc = TvrNodeGetOutline(node, box);
  if (rc != 0) return rc;
  if (outline_is_empty(box)) return 0;
  // Twelve numbers: the three axes in entries 0 to 8, the origin in 9 to 11.
  double m[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  for (int k = 0; k < 3; ++k) m[9 + k] = -0.5 * (box[k] + box[k + 3]);
  return TvrNodeSetTransform(node, m);
}

// Gives a studio a weak grey ambient light and a directional one along -z. Each call adds a new
// pair, so callers have to make sure that a studio gets it once.
int StCreateDefaultLights(TvrStudio* studio) {
  const int32_t n = g_light_counter++;
  wchar16 name[80];
  vyk_wsprintf(name, "%ws%d", u"defaultambient", n);
  TvrLight* ambient = nullptr;
  int rc = TvrAmbientLightCreate(studio, name, &ambient);
  if (rc != 0) return rc;
  rc = TvrLightSetColor(ambient, 0.2, 0.2, 0.2);
  if (rc != 0) return rc;
  vyk_wsprintf(name, "%ws%d", u"defaultdirectional", n);
  const double position[3] = {0, 0, 0}, direction[3] = {0, 0, -1};
  TvrLight* sun = nullptr;
  rc = TvrDirectionalLightCreate(studio, name, position, direction, &sun);
  if (rc != 0) return rc;
  return TvrLightSetMode(sun, 30);
}

// ---- Models ----

int PreviewSetupWindowForModel(PreviewData* record) {
  // Without a window there is nothing to set up, which counts as success.
  if (!record || !record->window) return 0;
  TvrWindowSetRealTimeMode(record->window, 0);
  TvrViewMap map{};
  if (TvrWindowGetViewport(record->window, &map) == 0) {
    map.scale = 1.0;
    map.x_offset = map.y_offset = 0;
    TvrWindowSetViewport(record->window, &map);
  }
  TvrWindowSetBackgroundType(record->window, record->isModel ? 1 : 0);
  return 0;
}

// TVR_EXISTS is a success code here: it says that the document was found rather than made, and the
// record is filled in either way. Callers must let it pass.
int PreviewAttachModelDocument(PreviewData* record, const wchar16* name) {
  if (!record || !name) return TVR_FAILED;
  TvrDocument* doc = nullptr;
  bool created = false;
  int rc = preview_find_or_make_document(name, &doc, nullptr, &created);
  if (rc != 0) return rc;
  if (record->window) {
    rc = TvrWindowSetDocument(record->window, doc);
    if (rc != 0) return rc;
    if (record->isModel) StWindowFitView(record->window);
  }
  TvrView* view = nullptr;
  if (first_view_of(doc, &view) != 0 || !view) return TVR_FAILED;
  // Set only when both are known, so a failure above leaves the record's earlier document and view
  // together.
  record->document = doc;
  record->view = view;
  return created ? 0 : TVR_EXISTS;
}

// Swaps the scene in the record's view for a fresh one synced with the model. The document and
// view are kept when they already exist, so showing a model again replaces only the scene.
int PreviewShowModelInWindow(PreviewData* record) {
  if (!record) return TVR_FAILED;
  int rc = PreviewAttachModelDocument(record, record->documentName);
  if (rc != 0 && rc != TVR_EXISTS) return rc;
  // Kept because rc is overwritten below, while the lights depend on whether the document is new.
  const bool existed = rc == TVR_EXISTS;
  TvrScene* old = nullptr;
  if (TvrViewGetScene(record->view, &old) == 0 && old) {
    // The view has to let go of the scene before it is deleted, or it would refer to a deleted
    // one.
    TvrViewSetScene(record->view, nullptr);
    if (TvrSceneDelete(old) != 0 && debugging())
      dbg_err_warn("     PreviewShowModelInWindow", "Failed to delete previous scene");
    // Several steps below can return early, and the record must not keep pointing to the deleted
    // scene then.
    if (record->scene == old) record->scene = nullptr;
  }
  wchar16 name[80];
  vyk_wsprintf(name, "%ws_%d", u"QJDEFSCENE", g_scene_counter++);
  TvrScene* scene = nullptr;
  rc = TvrSceneCreate(name, &scene);
  if (rc != 0) return rc;
  // A scene the view does not take goes again: its nodes name the model's
  // references, which may go before it.
  rc = TvrSceneSyncWithModel(scene, record->model, nullptr);
  if (rc == 0) rc = TvrViewSetScene(record->view, scene);
  if (rc != 0) {
    TvrSceneDelete(scene);
    return rc;
  }
  TvrNode* root = nullptr;
  TvrNode* child = nullptr;
  // The model is centred before the camera is reset and fitted, so the fit sees its final place.
  // Failure is ignored, and a model without nodes is still shown.
  if (TvrSceneGetRootNode(scene, &root) == 0 && StNodeFirstChild(root, &child) == 0) StNodeCenter(child);
  // The lights belong to the view's studio, not to the scene, so they outlast the swap. Adding
  // them again for an existing document would brighten the view with each showing.
  if (!existed) {
    TvrStudio* studio = nullptr;
    if (TvrViewGetStudio(record->view, &studio) == 0) StCreateDefaultLights(studio);
  }
  record->scene = scene;
  StCamReset(record->view);
  StCamFit(record->view);
  if (record->perspective == 1) StCamRefit(record->view);
  return 0;
}

// Both kinds start from a reset window; a drawing then goes to PreviewFitSheet, a model to its
// studio and camera. Without a window there is nothing to do and 0 is returned.
int PreviewRefitView(PreviewData* record) {
  if (!record || !record->window) return 0;
  int rc = StWindowResetExtents(record->window);
  if (!record->isModel) return PreviewFitSheet(record);
  if (!record->view) return rc;
  TvrStudio* studio = nullptr;
  rc = TvrViewGetStudio(record->view, &studio);
  if (rc != 0) return rc;
  double m[12];
  TvrStudioGetTransform(studio, m);
  // Clears the studio's shift but keeps its axes, so the model returns to the middle with its
  // current orientation.
  m[9] = m[10] = m[11] = 0;
  rc = TvrStudioSetTransform(studio, m);
  if (rc != 0) return rc;
  if (record->perspective == 0) return StCamFit(record->view);
  rc = StCamFit(record->view);
  TvrCamera* camera = nullptr;
  if (TvrViewGetCamera(record->view, &camera) == 0) {
    const double id[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    // In perspective the camera's own transform is reset as well, and this has to happen before
    // StCamRefit works on the camera.
    TvrCameraSetTransform(camera, id);
  }
  int rc2 = StCamRefit(record->view);
  // The refit runs even after a failed fit, and the earlier of the two errors is reported.
  return rc != 0 ? rc : rc2;
}

// Geometry of its own is enough to answer 1. A model with references only counts as filled unless
// its file is of kind 2. A missing record, model or scheme gives 0.
int16_t PreviewModelHasContent(PreviewData* record) {
  if (!record || !record->model) return 0;
  TvrMdlscheme* scheme = nullptr;
  if (TvrModelFindMdlscheme(record->model, nullptr, &scheme) != 0 || !scheme) return 0;
  int32_t shaded = 0, wire = 0, refs = 0;
  // A null array asks for the number alone. The codes are not needed, because the counters start
  // at 0 and a failed query then reads as none.
  TvrGCGetGPUs(scheme, 1, &shaded, nullptr);
  TvrGCGetGPUs(scheme, 0, &wire, nullptr);
  if (shaded || wire) return 1;
  TvrArray a = nullptr;
  if (TvrMdlschemeGetMdlrefs(scheme, &refs, &a) == 0) refs = tvri_array_count(a);
  TvrArrayFree(&a);
  wchar16 base[260] = {};
  const int kind = preview_kind_of(record->fileName, nullptr, base);
  if (kind == 2 || refs == 0) return 0;
  return 1;
}

// ---- Drawings ----

int itvrReadPictureSheets(const wchar16* path, int32_t* type, int32_t* count, PicSheetSize** sizes) {
  // Picture reads and the worker's display-data reads do not run at once
  // (the worker waits for the host's read).
  TvrBgqPause pause;
  // When the pause fails, no file has been opened and the outputs are untouched. Otherwise pause
  // lives until the function returns, so the reads below stay within it on every path.
  if (pause.status() != TVR_OK) return pause.status();
  TvrPicObject* picture = nullptr;
  int rc = tvri_picture_open_sheet(path, -1, &picture, nullptr);
  if (rc != 0) {
    tvri_picture_delete(picture);
    return rc;
  }
  if (type) *type = picture->drovik_type;
  // A picture with sheets is measured through them, one without through its item records.
  const int32_t n = picture->n_sheets ? picture->n_sheets : picture->num_items;
  PicSheetSize* out = nullptr;
  for (int32_t i = 0; i < n; ++i) {
    const PicItemData* item = nullptr;
    if (picture->n_sheets) {
      TvrPicSheet* sheet = picture->pp_sheet_array ? picture->pp_sheet_array[i] : nullptr;
      if (!sheet) continue;
      item = &sheet->item;
      // Only the size is wanted, so the sheet's GPU can go at once. item still points into the
      // sheet, which remains until the picture is deleted.
      tvri_picture_release_sheet_gpu(picture, i);
    } else if (picture->ItemData) {
      item = &picture->ItemData[i];
    }
    if (!item) continue;
    // Sizes are stored already multiplied by the factor for their unit: 10 by 8 with a factor of
    // 25.4 becomes 254 by 203.2.
    const double f = itvrKeyedDoubleLookup(item->units);
    PicSheetSize s{f * item->size_x, f * item->size_y, static_cast<double>(item->user_id)};
    xar_alloc_or_append(&out, 1, sizeof(PicSheetSize), 1, &s);
  }
  if (count) *count = out ? XAR_COUNT(&out) : 0;
  // A caller that asked for the sizes now owns the array and must free it; otherwise it is freed
  // here. It is null when no sheet was measured.
  if (sizes)
    *sizes = out;
  else if (out)
    XAR_FREE(&out);
  tvri_picture_delete(picture);
  return 0;
}

// Reads the sheet's display list from the open file, records it as wire primitives into a new GPU
// and hands that to the document. Without a file nothing is built and TVR_FAILED is returned.
int itvrConvertOldPictureSheet(const wchar16* path, int32_t sheet, TvrDocument* document,
                               TvrPicObject* picture, ugc_file* file) {
  (void)path;
  // Older sheets take their placement from the picture's item records; a
  // picture without them cannot be converted.
  if (!picture || !picture->ItemData || sheet < 0 || sheet >= picture->num_items) return TVR_FILE_ERROR;
  const PicItemData& item = picture->ItemData[sheet];
  const double dx = item.target_outline[1][0] - item.target_outline[0][0];
  const double dy = item.target_outline[1][1] - item.target_outline[0][1];
  // Both lengths are divisors below, so an empty or inverted outline is refused first.
  if (!finite_positive(dx) || !finite_positive(dy)) return TVR_FAILED;
  // The larger ratio applies to both directions, so proportions are kept. A 20 by 10 sheet over a
  // 10 by 10 outline gives max(2, 1) = 2, times the unit factor.
  const double scale = std::max(item.size_x / dx, item.size_y / dy) * itvrKeyedDoubleLookup(item.units);
  if (!std::isfinite(scale)) return TVR_FAILED;
  // The sheet's display list, stored under "PictureData#<sheet>".
  wchar16 tag[40];
  vyk_wsprintf(tag, "%ws#%d", u"PictureData", static_cast<int>(sheet));
  disp_list_head list{};
  int rc = TVR_FAILED;
  if (file) {
    // The lock covers the start, the read and the damage check together, so the damage answer
    // belongs to this read and not to another thread's.
    std::lock_guard<std::mutex> hold(tvri_dl_read_lock());
    tvri_dl_read_begin();
    ugc_set_error(0);
    rc = ugc_read_tagstruct(file, tvri_dl_head_dd(), tag, &list) == 0 && !tvri_dl_read_damaged() ? 0
                                                                                                : TVR_FAILED;
  }
  // Translated by half the target outline's upper corner, then scaled to
  // the sheet (rows: x, y, z axes, origin).
  itvrConvState state{};
  state.list = &list;
  state.transform[0][0] = state.transform[1][1] = scale;
  state.transform[2][2] = 1;
  state.transform[3][0] = -0.5 * item.target_outline[1][0] * scale;
  state.transform[3][1] = -0.5 * item.target_outline[1][1] * scale;
  state.scale = scale;
  state.strict = 0;
  TvrGPU* gpu = nullptr;
  TvrSegment* seg = nullptr;
  if (rc == 0) rc = TvrGPUCreate(CONV_GPU_WIRE, 1, 0, &gpu);
  if (rc == 0) rc = TvrGPUCreateSegment(gpu, 0, &seg);
  if (rc == 0) rc = TvrSegmentRecordPrimdata(seg, kConvWireKey, itvrConvertListPrims, &state);
  if (rc == 0) rc = TvrGCAddGPU(document, gpu);
  // If any step failed, the document has not taken the GPU and it is deleted here. After success
  // it belongs to the document.
  if (rc != 0 && gpu) TvrGPUDelete(gpu);
  // Runs after success and failure alike. It must follow the recording, because state points to
  // this list, and the children go before the head that leads to them.
  tvri_dl_free_children(&list);
  tvri_dl_clear(&list);
  return rc;
}

// Fills the document with one sheet and sets its extents. Files above release 1256 bring a
// finished GPU for the sheet; older ones are converted from their display list.
int itvrLoadPictureSheet(const wchar16* path, int32_t sheet, TvrDocument* document) {
  TvrBgqPause pause;  // as for the sheets' sizes
  if (pause.status() != TVR_OK) return pause.status();
  TvrPicObject* picture = nullptr;
  ugc_file* file = nullptr;
  int rc = tvri_picture_open_sheet(path, sheet, &picture, &file);
  if (rc != 0) {
    tvri_picture_delete(picture);
    return rc;
  }
  double factor = 0, sx = 0, sy = 0;
  // Without a file the release counts as 0, which leads to the older path.
  const int release = file ? file->release : 0;
  if (release > 1256) {
    if (sheet < 0 || sheet >= picture->n_sheets || !picture->pp_sheet_array) {
      rc = TVR_FAILED;
    } else {
      for (int32_t i = 0; i < picture->n_sheets; ++i) {
        TvrPicSheet* s = picture->pp_sheet_array[i];
        // Clearing s->gpu after a successful hand-over keeps the picture's deletion from touching
        // a GPU that the document now holds. If the document refuses it, the other branch releases
        // it. rc is set only for the wanted sheet, so later sheets cannot overwrite its result.
        if (!s || !s->gpu) continue;
        // The shown sheet's GPU goes to the document; the others' shares
        // are released (a GPU the document took stays).
        if (i == sheet && (rc = TvrGCAddGPU(document, s->gpu)) == 0)
          s->gpu = nullptr;
        else
          tvri_picture_release_sheet_gpu(picture, i);
      }
      TvrPicSheet* s = picture->pp_sheet_array[sheet];
      if (s) {
        factor = itvrKeyedDoubleLookup(s->item.units);
        sx = s->item.size_x;
        sy = s->item.size_y;
      }
    }
  } else {
    rc = itvrConvertOldPictureSheet(path, sheet, document, picture, file);
    if (rc == 0) {
      factor = itvrKeyedDoubleLookup(picture->ItemData[sheet].units);
      sx = picture->ItemData[sheet].size_x;
      sy = picture->ItemData[sheet].size_y;
    }
  }
  // The small addition keeps the extents above zero even for a sheet of size 0.
  if (rc == 0) TvrDocumentSetExtents(document, factor * sx + 0.0001, factor * sy + 0.0001);
  // Closed only now, because the conversion of older sheets reads from it.
  if (file) ugc_close(file);
  tvri_picture_delete(picture);
  return rc;
}

// Makes the document of sheet 0 and reads the sizes of all sheets, or takes over the data of a
// document that already exists without reading the file again. Further sheets are loaded by
// PreviewSetCurrentSheet when they are first chosen.
int PreviewCreatePictureDocument(PreviewData* record) {
  if (!record) return TVR_FAILED;
  PicDocData* data = static_cast<PicDocData*>(getmem(sizeof(PicDocData)));
  record->currentSheet = 0;
  wchar16 name[PREVIEW_DOCNAME_SIZE + 16];
  sheet_doc_name(record, 0, name);
  int rc = 0;
  TvrDocument* doc = nullptr;
  if (TvrDocumentFind(name, &doc) != 0 || !doc) {
    TvrView* view = nullptr;
    rc = preview_find_or_make_document(name, &doc, &view, nullptr);
    if (rc == 0) {
      record->document = doc;
      record->view = view;
      int32_t type = 0;
      rc = itvrReadPictureSheets(record->fileName, &type, &data->count, &data->sizes);
      if (rc == 0) rc = itvrLoadPictureSheet(record->fileName, 0, doc);
      // Attached even if reading failed, so that the data is freed together with the document.
      TvrObjectSetAppdataPointer(doc, kPicDocKey, data);
      TvrObjectSetAppdataDestroyFunc(doc, kPicDocKey, destroy_picdoc);
    } else {
      free_picdoc(data);
    }
  } else {
    free_picdoc(data);
    data = document_picdoc(doc);
  }
  record->picDocData = data;
  const int32_t sheets = data ? data->count : -1;
  // Called for new and existing documents alike. The sheet count is -1 when an existing document
  // carries no sheet data.
  if (record->loadCallback) record->loadCallback(rc, sheets, record->loadUserData);
  return rc;
}

namespace {

// The drawing's sheet data: the record's, else the one sheet 0's document
// keeps (a viewer's record shows sheets of a drawing another record loaded,
// and only sheet 0's document holds the data).
PicDocData* drawing_data(PreviewData* record) {
  // The nearest source wins: the record, then its current document, then the document of sheet 0.
  // The result is borrowed and is not stored in the record.
  if (record->picDocData) return record->picDocData;
  if (PicDocData* data = document_picdoc(record->document)) return data;
  wchar16 first[PREVIEW_DOCNAME_SIZE + 16];
  sheet_doc_name(record, 0, first);
  TvrDocument* doc0 = nullptr;
  return TvrDocumentFind(first, &doc0) == 0 ? document_picdoc(doc0) : nullptr;
}

}  // namespace

// Only shows what is already loaded: a missing document gives TVR_NOT_FOUND and no file is read.
// The result of the fit is not returned, so a sheet that cannot be fitted is still shown.
int PreviewShowPictureDocument(PreviewData* record) {
  if (!record) return TVR_FAILED;
  wchar16 name[PREVIEW_DOCNAME_SIZE + 16];
  sheet_doc_name(record, record->currentSheet, name);
  TvrDocument* doc = nullptr;
  if (TvrDocumentFind(name, &doc) != 0 || !doc) return TVR_NOT_FOUND;
  record->document = doc;
  if (record->window) TvrWindowSetDocument(record->window, doc);
  TvrView* view = nullptr;
  if (first_view_of(doc, &view) != 0 || !view) return TVR_FAILED;
  record->view = view;
  if (!drawing_data(record)) return TVR_FAILED;
  PreviewFitSheet(record);
  return 0;
}

int PreviewFitSheet(PreviewData* record) {
  if (!record || record->currentSheet < 0) return TVR_FAILED;
  PicDocData* data = drawing_data(record);
  // The sheet number indexes the sizes array, so it is checked against that array's own length and
  // not against data->count.
  if (!data || !data->sizes || record->currentSheet >= XAR_COUNT(&data->sizes)) return TVR_FAILED;
  const PicSheetSize& size = data->sizes[record->currentSheet];
  if (!finite_positive(size.width) || !finite_positive(size.height)) return TVR_FAILED;
  double w = 0, h = 0;
  int rc = TvrWindowGetExtent(record->window, &w, &h);
  if (rc != 0) return rc;
  // The smaller ratio lets the whole sheet fit. A 400 by 100 sheet in a 200 by 100 window gives
  // min(0.5, 1) = 0.5.
  const double scale = std::fmin(w / size.width, h / size.height);
  if (!finite_positive(scale)) return TVR_FAILED;
  TvrViewMap map{scale, 0, 0, 0};
  rc = TvrWindowSetViewport(record->window, &map);
  if (rc != 0) return rc;
  // Has to follow the viewport, because it reads the scale back from the window. In the example
  // above the document becomes 400 by 200 and fills the window around the sheet.
  return StWindowSetDocumentExtents(record->window, record->document, record->view);
}

int PreviewSetCurrentSheet(PreviewData* record, int32_t n) {
  if (!record) return TVR_FAILED;
  // Callers count sheets from 1, the record and the document names from 0: n = 3 shows the
  // document ending in "_2".
  const int32_t sheet = n - 1;
  if (sheet < 0) return TVR_FAILED;
  wchar16 name[PREVIEW_DOCNAME_SIZE + 16];
  sheet_doc_name(record, 0, name);
  TvrDocument* doc0 = nullptr;
  // The document of sheet 0 carries the sheet data, so without it no other sheet can be chosen.
  if (TvrDocumentFind(name, &doc0) != 0 || !doc0) return TVR_FAILED;
  const PicDocData* data = drawing_data(record);
  // When the count is not known, the number is let through and loading decides whether the sheet
  // exists.
  if (data && data->count >= 0 && sheet >= data->count) return TVR_FAILED;
  sheet_doc_name(record, sheet, name);
  TvrDocument* doc = nullptr;
  TvrView* view = nullptr;
  // A sheet is read from the file the first time it is chosen; later its document is found by
  // name.
  if (TvrDocumentFind(name, &doc) != 0 || !doc) {
    int rc = preview_find_or_make_document(name, &doc, &view, nullptr);
    if (rc != 0) return rc;
    rc = itvrLoadPictureSheet(record->fileName, sheet, doc);
    if (rc != 0) return rc;
  } else if (first_view_of(doc, &view) != 0 || !view) {
    return TVR_FAILED;
  }
  // The record changes only after the new sheet is ready, so a failed load leaves the previous one
  // current.
  record->document = doc;
  record->view = view;
  record->currentSheet = sheet;
  if (record->spinData) StSpinAttachDocument(record->spinData, doc, view);
  if (record->window) TvrWindowSetDocument(record->window, doc);
  // Uses currentSheet, document and view, so it has to come after the three assignments.
  PreviewFitSheet(record);
  if (record->window) StWindowRedraw(record->window);
  return 0;
}

// ---- Deletion ----

int PreviewDeleteDocumentScenes(TvrDocument* document) {
  // Takes the document apart from the inside: each view's scene and lights, then the view, then
  // the links from windows, and the document last.
  int32_t count = 0;
  TvrArray refs = nullptr;
  int rc = TvrDocumentGetViewrefs(document, &count, &refs);
  for (int32_t i = 0; rc == 0 && i < count; ++i) {
    TvrView* view = nullptr;
    rc = TvrViewrefGetView(static_cast<TvrViewref*>(refs[i]), &view);
    if (rc != 0 || !view) {
      // A reference without a view is passed over; clearing the code lets the loop go on.
      rc = 0;
      continue;
    }
    TvrScene* scene = nullptr;
    int src = TvrViewGetScene(view, &scene);
    if (src == 0 && scene) {
      // Detached first, so the view never refers to a scene whose nodes are going.
      TvrViewSetScene(view, nullptr);
      TvrNode* root = nullptr;
      if (TvrSceneGetRootNode(scene, &root) == 0) {
        int32_t n = 0;
        TvrArray kids = nullptr;
        if (TvrNodeGetChildren(root, &n, &kids) == 0)
          for (int32_t k = n - 1; k >= 0; --k) TvrNodeDelete(static_cast<TvrNode*>(kids[k]));
        TvrArrayFree(&kids);
      }
      TvrSceneDelete(scene);
    }
    TvrStudio* studio = nullptr;
    // The lights are reached through the view's studio, so they have to be deleted before the
    // view.
    if (TvrViewGetStudio(view, &studio) == 0) {
      int32_t n = 0;
      TvrArray lights = nullptr;
      if (TvrLightMgrGetLights(studio, &n, &lights) == 0)
        for (int32_t k = 0; k < n; ++k) TvrLightDelete(static_cast<TvrLight*>(lights[k]));
      TvrArrayFree(&lights);
    }
    // A failure here ends the loop, yet the windows and the document are still dealt with. The
    // function returns the result of deleting the document.
    rc = TvrViewDelete(view);
  }
  TvrArrayFree(&refs);
  // Windows still showing the document let it go first.
  int32_t nw = 0;
  TvrArray windows = nullptr;
  if (TvrGetWindows(&nw, &windows) == 0)
    for (int32_t k = 0; k < nw; ++k) {
      TvrWindow* w = static_cast<TvrWindow*>(windows[k]);
      if (w && w->document == document) TvrWindowSetDocument(w, nullptr);
    }
  TvrArrayFree(&windows);
  return TvrDocumentDelete(document);
}

// Deletes the document itself, not just this window's link to it, so it disappears from any other
// window showing it as well. A window without a document is left as it is.
int PreviewWindowReleaseDocument(TvrWindow* window) {
  TvrDocument* doc = nullptr;
  int rc = TvrWindowGetDocument(window, &doc);
  if (rc != 0 || !doc) return rc;
  // Must come before the deletion, which would otherwise leave the window holding the document
  // while its views are taken apart.
  TvrWindowSetDocument(window, nullptr);
  return PreviewDeleteDocumentScenes(doc);
}
