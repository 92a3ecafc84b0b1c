// Preview records, graphics set-up and clean-up, opening files and the
// history of a viewer.
#include "display/preview.h"

#include <atomic>
#include <cstring>

#include "basictk/life/zom_life.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"
#include "coretools/vyk_fmt.h"
#include "coretools/wstr.h"
#include "display/display_hooks.h"
#include "display/load.h"
#include "display/mdd.h"
#include "display/picture.h"
#include "display/preview_int.h"
#include "fileaccess/fname.h"
#include "fileaccess/ftype.h"
#include "basictk/report/dbg_err.h"
#include "tvr/tvrtoolkit/core/tvr_appdata.h"
#include "tvr/tvrtoolkit/scene/tvr_bgq.h"
#include "tvr/tvrtoolkit/scene/tvr_camera.h"
#include "tvr/tvrtoolkit/scene/tvr_model.h"
#include "tvr/tvrtoolkit/core/tvr_session.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "tvr/tvrtoolkit/scene/tvr_studio.h"
#include "tvr/tvrtoolkit/scene/tvr_view.h"
#include "tvr/tvrtoolkit/scene/tvr_viewcalls.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"
#include "tvr/tvrtoolkit/activity/tvr_winsettings.h"

namespace {

// Each kind listed here is one that PreviewSetSplitFilename accepts: five through kind_is_model,
// seven through kind_is_drawing, and 129 through its own picture branch. A kind added here needs a
// place there too, or opening it returns TVR_FAILED.
const int32_t kSupportedKinds[PREVIEW_SUPPORTED_KINDS] = {2,   1,   10017, 10016, 4,  129, 19,
                                                          33,  105, 121,   122,   11, 37};

// Atomic, so two threads asking at once still get different numbers. The serial becomes the suffix
// of documentName, which keeps two viewers of one file apart.
std::atomic<int32_t> g_serial{0};

bool debugging() { return dbg_code_get() == PREVIEW_DEBUG_CODE; }

}  // namespace

const wchar16 kPreviewLoadedKey[] = u"TVR_LOADED_BY_PREVIEW";

// A nonzero status from the lookup counts as not loaded, and the flag must be exactly 1. Objects
// that fail this test are left alone by the clean-up.
bool preview_loaded(void* object) {
  int16_t flag = 0;
  return TvrObjectGetAppdataBool(object, kPreviewLoadedKey, &flag) == 0 && flag == 1;
}

int32_t PreviewNextSerial() { return ++g_serial; }

int PreviewDataCreate(PreviewData** out) {
  PreviewData* record = static_cast<PreviewData*>(getmem(sizeof(PreviewData)));
  PreviewDataInit(record);
  if (out) *out = record;
  return 0;
}

// Frees nothing: pointers already in the record are overwritten, so use it only on a record that
// owns nothing yet. currentSheet needs -1 after the clearing because 0 is the first sheet.
int PreviewDataInit(PreviewData* record) {
  if (!record) return 0;
  std::memset(record, 0, sizeof *record);
  record->currentSheet = -1;
  return 0;
}

void PreviewDataFree(PreviewData* record) {
  if (record) rlsmem(record);
}

// Links record and state in both directions. A state that already has its own record keeps it, so
// repeated calls are harmless. PreviewWindowDelete later frees the record.
int PreviewStateAttachData(PreviewState* state) {
  ZOM_CHECK_THREAD(ZOM_THREAD_HOST);
  if (!state || state->ownData) return 0;
  PreviewData* record = nullptr;
  PreviewDataCreate(&record);
  record->state = state;
  state->ownData = record;
  return 0;
}

// Hands out the static table itself, not a copy, so the caller must not free it. Either pointer
// may be null.
int PreviewGetSupportedKinds(const int32_t** table, int32_t* count) {
  if (table) *table = kSupportedKinds;
  if (count) *count = PREVIEW_SUPPORTED_KINDS;
  return 0;
}

// Expects a record without a state, and gives it one with an empty history. The state is attached
// to the record before the worker is started, so it is still reachable through the record when
// that start fails.
int PreviewGraphicsSetup(int32_t owner, PreviewData* record) {
  if (!record) return TVR_FAILED;
  if (record->state) {
    if (debugging()) dbg_err_info("     PreviewGraphicsSetup", "Already initialized");
    return TVR_FAILED;
  }
  PreviewState* state = static_cast<PreviewState*>(getmem(sizeof(PreviewState)));
  state->owner = owner;
  std::strcpy(state->projection, "Orthographic");
  std::strcpy(state->renderStyle, "Shading");
  state->historyCount = 0;
  state->historyCurrent = -1;
  state->history = nullptr;
  record->state = state;
  (void)display_host_hooks();  // the host's functions, before the worker needs them
  TvrSetModelLoadedCallback(PreviewModelLoaded, nullptr);
  // The resolver is registered with the state's address, so the state must not be freed before
  // itvrRevokeNameResolver has run; PreviewGraphicsCleanup keeps that order.
  TvrSetNameResolver(PreviewNameRes, state);
  // The same session flag decides in PreviewGraphicsCleanup whether the queue is shut down or just
  // flushed, so both places must test the same one.
  if (tvrGetSessionFlag(4) && itvrBGQStart(itvrGetContext()) != TVR_OK) return TVR_FAILED;
  return 0;
}

// Deletes the state's own record and its window, but not the state. Without an own record there is
// nothing to do. The spin data is released first because StSpinRelease still needs the window.
int PreviewWindowDelete(PreviewState* state) {
  if (!state || !state->ownData) return 0;
  PreviewData* record = state->ownData;
  if (record->spinData) {
    int rc = StSpinRelease(record->window, nullptr);
    if (debugging()) {
      if (rc != 0)
        dbg_err_info("     PreviewWindowDelete", "VykSpin CB delete failed (status %d)", rc);
      else
        dbg_err_info("     PreviewWindowDelete", "VykSpin CB deleted");
    }
  } else if (debugging()) {
    dbg_err_info("     PreviewWindowDelete", "No VykSpin CB info to delete");
  }
  // Taken out of the record now, because the record is freed before the window is deleted.
  TvrWindow* window = record->window;
  rlsmem(record);
  state->ownData = nullptr;
  if (window) TvrWindowDelete(window);
  return 0;
}

int PreviewReleaseDocuments() {
  int32_t count = 0;
  TvrArray docs = nullptr;
  if (TvrGetDocuments(&count, &docs) != 0) return 0;
  for (int32_t i = 0; i < count; ++i) {
    TvrDocument* doc = static_cast<TvrDocument*>(docs[i]);
    if (!preview_loaded(doc)) continue;
    // With the mark gone, a later call passes over this document.
    TvrObjectDeleteAppdata(doc, kPreviewLoadedKey);
    PreviewDeleteDocumentScenes(doc);
  }
  TvrArrayFree(&docs);
  return 0;
}

// Works in two passes over one array: the first sorts out the marked models and strips their
// schemes, the second deletes them. Failed deletions are only reported under the debug code; the
// loops go on and the result is still 0.
int preview_delete_models() {
  static const char kName[] = "     preview_delete_models";
  int32_t count = 0;
  TvrArray models = nullptr;
  if (TvrModelMgrGetModels(&count, &models) != 0) return 0;
  // Pass 1: keep the preview's models and drop their schemes first, so no
  // model is deleted while another one's scheme still references it.
  int32_t kept = 0;
  for (int32_t i = 0; i < count; ++i) {
    TvrModel* model = static_cast<TvrModel*>(models[i]);
    if (debugging()) dbg_err_info(kName, "PASS 1 - Delete Model (model index %d)", i);
    int16_t flag = 0;
    int rc = TvrObjectGetAppdataBool(model, kPreviewLoadedKey, &flag);
    if (rc != 0 || flag != 1) {
      if (debugging()) dbg_err_info(kName, "Skip model deleted (status %d  flag %d)", rc, flag);
      continue;
    }
    // Packs the marked models to the front of the same array. kept never exceeds i, so no unread
    // entry is overwritten. With four models of which 0 and 2 are marked, entry 2 moves to slot 1
    // and kept ends at 2, which is what pass 2 runs over.
    models[kept++] = model;
    int32_t n = 0;
    TvrArray schemes = nullptr;
    if (TvrModelGetMdlschemes(model, &n, &schemes) == 0) {
      for (int32_t s = n - 1; s >= 0; --s) {
        if (debugging()) dbg_err_info(kName, "Modelscheme delete (index %d)", s);
        int drc = TvrMdlschemeDelete(static_cast<TvrMdlscheme*>(schemes[s]));
        if (drc != 0 && debugging()) dbg_err_info(kName, "Modelscheme delete failed (status %d)", drc);
      }
    }
    TvrArrayFree(&schemes);
  }
  for (int32_t i = 0; i < kept; ++i) {
    TvrModel* model = static_cast<TvrModel*>(models[i]);
    if (debugging()) dbg_err_info(kName, "PASS 2 - Delete Model (model index %d)", i);
    TvrObjectDeleteAppdata(model, kPreviewLoadedKey);
    int rc = TvrModelDelete(model);
    if (rc != 0 && debugging()) dbg_err_info(kName, "Model delete failed (status %d)", rc);
  }
  TvrArrayFree(&models);
  return 0;
}

// Documents and models are released even when the holder is null or empty, since they are found by
// their mark and not through the state. Only the window, history and resolver part needs a state.
int PreviewGraphicsCleanup(int32_t owner, PreviewState** holder, void* /*ignored*/) {
  PreviewState* state = holder ? *holder : nullptr;
  if (state) state->owner = owner;
  // The worker may be converting a model right now: wait for it and keep it
  // paused while the models go.
  // The flush or the shutdown waits for a running task whether or not the
  // pause held, so the teardown goes on either way.
  {
    TvrBgqPause pause;
    if (pause.status() != TVR_OK && debugging())
      dbg_err_info("     PreviewGraphicsCleanup", "worker not paused (status %d)", pause.status());
    const bool shutdown = tvrGetSessionFlag(4) != 0;
    const TvrStatus stopped = shutdown ? itvrBGQShutdown(itvrGetContext()) : itvrBGQFlush();
    if (stopped != TVR_OK && debugging())
      dbg_err_info("     PreviewGraphicsCleanup", "queue not flushed (status %d)", stopped);
    // Cleared only after the queue has been stopped or flushed, and before the models it could
    // report are deleted.
    TvrSetModelLoadedCallback(nullptr, nullptr);
    PreviewReleaseDocuments();
    preview_delete_models();
  }
  if (debugging()) {
    int32_t left = 0;
    // Counts every model still registered, including ones the preview never marked, so a number
    // above zero does not by itself mean that a deletion failed.
    TvrModelMgrGetModels(&left, nullptr);
    if (left)
      dbg_err_info("     PreviewGraphicsCleanup", "%d Models were NOT DELETED", left);
    else
      dbg_err_info("     PreviewGraphicsCleanup", "All models were DELETED");
  }
  if (state) {
    PreviewWindowDelete(state);
    state->historyCount = 0;
    state->historyCurrent = -1;
    if (state->history) XAR_FREE(&state->history);
    // Must come before the state is freed, because the resolver was registered with this pointer.
    itvrRevokeNameResolver(state);
    rlsmem(state);
    *holder = nullptr;
  }
  return 0;
}

// ---- Names ----

// preview_kind_of of a name's split name part.
static int kind_of_name_part(const wchar16* name, wchar16* name_part, wchar16* base) {
  const wchar16* location = nullptr;
  const wchar16* stem = nullptr;
  const wchar16* ext = nullptr;
  const wchar16* ver = nullptr;
  if (name_part) wstr_copy(name_part, name);
  // The parser's views live in its own per-thread buffers.
  if (parse_filename(name, &location, &stem, &ext, &ver) != 0) return -2;
  if (base) {
    base[0] = 0;
    // Copied out because the parsed stem lives in the parser's own buffers. The caller's base must
    // hold LOAD_PATH_SIZE units.
    if (stem) wstr_ncopy(base, stem, LOAD_PATH_SIZE - 1);
  }
  // -1 stands for a name without an extension and -2 for one that does not parse. Neither is a
  // model or drawing kind, so PreviewSetSplitFilename refuses both.
  if (!ext || !*ext) return -1;
  return obj_type_from_extension_w(ext);
}

// Cuts the file down to its name part and classifies that by extension. name_part and base are
// optional outputs. A path that is too long or does not parse gives -2 with both outputs
// untouched.
int preview_kind_of(const wchar16* file, wchar16* name_part, wchar16* base) {
  wchar16 name[LOAD_PATH_SIZE] = {};
  if (wstr_len(file) >= LOAD_PATH_SIZE) return -2;
  if (tvri_parse_file_name(file, nullptr, name, nullptr, nullptr, nullptr) != 0) return -2;
  return kind_of_name_part(name, name_part, base);
}

static bool kind_is_model(int kind) { return kind == 2 || kind == 1 || kind == 10017 || kind == 10016 || kind == 37; }
// 129 is missing from this test and from kind_is_model on purpose of the flow: whether a picture
// counts as a model is known only after it has been opened and asked for 3-D data.
static bool kind_is_drawing(int kind) {
  return kind == 4 || kind == 19 || kind == 11 || kind == 33 || kind == 105 || kind == 121 || kind == 122 ||
         kind == 128;
}

static int history_push(PreviewData* record, const wchar16* name, int kind);

// Checks the index against the array's length, which can be larger than historyCount once forward
// entries were cut off. The pointer leads into an expandable array, so do not keep it across a
// push that may resize the array.
static PreviewHistoryEntry* current_entry(PreviewData* record) {
  PreviewState* s = record ? record->state : nullptr;
  if (!s || !s->history || s->historyCurrent < 0 || s->historyCurrent >= XAR_COUNT(&s->history)) return nullptr;
  return &s->history[s->historyCurrent];
}

int PreviewSetFilename(PreviewData* record, const wchar16* name, int addToHistory) {
  if (!record || !name || !name[0]) return TVR_FAILED;
  TvrNameSplit split;
  // A name that is too long becomes an empty path, which then counts as one that does not split.
  // The null split passed on gives kind -2, and the name is refused.
  const HfzPath os = wstr_len(name) < LOAD_PATH_SIZE ? HfzPath::from_wide(name) : HfzPath{};
  const bool fits = !os.empty() && tvri_split_name(os, 1, &split) == 0;
  return PreviewSetSplitFilename(record, name, fits ? &split : nullptr, addToHistory);
}

// Checks the lengths, classifies the name, then fills the record and, if asked, the history.
// documentName is written last, so it changes only when everything before it succeeded.
int PreviewSetSplitFilename(PreviewData* record, const wchar16* name, const TvrNameSplit* split,
                            int addToHistory) {
  if (!record || !name || !name[0]) return TVR_FAILED;
  // Refuse what does not fit before anything changes.
  if (wstr_len(name) >= PREVIEW_NAME_SIZE) return TVR_FAILED;
  wchar16 name_part[LOAD_PATH_SIZE] = {};
  wchar16 base[LOAD_PATH_SIZE] = {};
  const int kind = split ? kind_of_name_part(split->name, name_part, base) : -2;
  wchar16 doc_name[PREVIEW_NAME_SIZE + 16] = {};
  // The name part keeps its extension: "gear.prt" in a viewer with serial 3 gives "gear.prt_3".
  // The suffix counts towards the limit, so name and serial together may take 79 units.
  vyk_wsprintf(doc_name, "%ws_%d", name_part, record->serial);
  if (wstr_len(doc_name) >= PREVIEW_DOCNAME_SIZE) return TVR_FAILED;

  // PreviewShowCurrentFile loads a model file only while model is null, so clearing it here makes
  // the new file load. The picture branch below fills it again, and then no load takes place.
  record->model = nullptr;
  if (wstr_chr(name, u'<') && wstr_chr(name, u'>')) return TVR_FAILED;
  wstr_copy(record->fileName, name);
  record->fileSplitValid = split ? 1 : 0;
  if (split) record->fileSplit = *split;
  if (kind == 129) {
    // Reading a picture while the worker reads display data of another file
    // fails now and then: the worker waits until the picture is classified.
    TvrBgqPause pause;
    if (pause.status() != TVR_OK) return TVR_FAILED;
    TvrPicObject* picture = nullptr;
    if (tvri_picture_open_3d(name, &picture) != 0 || !picture) {
      tvri_picture_delete(picture);
      return TVR_FILE_ERROR;
    }
    record->pictureHandle = picture;
    int16_t has3d = 0;
    tvri_picture_has_3d(picture, &has3d);
    if (has3d) {
      record->isModel = 1;
      TvrModel* model = nullptr;
      // If a model of this base name exists already, or none was made, the existing one is looked
      // up and used instead.
      if (TvrModelCreate(base, &model) == TVR_EXISTS || !model) TvrModelFind(base, &model);
      record->model = model;
      if (model) {
        // The mark makes preview_delete_models delete this model at clean-up. It is also set on a
        // model that was found rather than created.
        TvrObjectSetAppdataBool(model, kPreviewLoadedKey, 1);
        tvri_picture_attach_3d_gpus(picture, model);
      }
    } else {
      record->isModel = 0;
    }
    tvri_picture_delete(picture);
    // The handle is valid only while the picture is being classified; it is reset so that the
    // record does not point to a deleted picture.
    record->pictureHandle = nullptr;
  } else if (kind_is_model(kind)) {
    record->isModel = 1;
  } else if (kind_is_drawing(kind)) {
    record->isModel = 0;
  } else {
    return TVR_FAILED;
  }
  if (addToHistory && record->state) {
    // Has to precede the push: it stores the view in the current entry, and the push makes the new
    // file's entry the current one.
    PreviewHistorySaveView(record);
    int rc = history_push(record, name, kind);
    if (rc != 0) return rc;
    PreviewHistoryEntry* e = current_entry(record);
    if (e) {
      // Done here as well as in history_push, because a push of the name already shown returns
      // early without touching its entry. The path is then resolved afresh.
      e->resolvedPath[0] = 0;
      if (kind == 37) {
        wchar16 path[LOAD_PATH_SIZE] = {};
        if (itvrResolveManufacturingPath(name, path) == 0) wstr_copy(e->resolvedPath, path);
      }
    }
  }
  // Runs without addToHistory too: history_step moves historyCurrent first and relies on this line
  // to bring back the resolved path of the entry it moved to.
  if (PreviewHistoryEntry* e = current_entry(record)) wstr_copy(record->resolvedPath, e->resolvedPath);
  wstr_copy(record->documentName, doc_name);
  return 0;
}

// ---- History ----

int PreviewHistoryPush(PreviewData* record, const wchar16* name) {
  return history_push(record, name, name ? preview_kind_of(name, nullptr, nullptr) : -2);
}

// PreviewHistoryPush of a name whose kind the caller found.
static int history_push(PreviewData* record, const wchar16* name, int kind) {
  // Puts the name behind the current entry and makes it current. The name is copied to the
  // record's fileName as well.
  PreviewState* s = record ? record->state : nullptr;
  if (!s || !name) return TVR_FAILED;
  if (wstr_len(name) >= PREVIEW_NAME_SIZE) return TVR_FAILED;
  if (!s->history) {
    s->history = static_cast<PreviewHistoryEntry*>(xar_alloc(1, sizeof(PreviewHistoryEntry), 1));
    s->historyCount = 0;
    s->historyCurrent = -1;
  }
  PreviewHistoryEntry* cur = current_entry(record);
  // Showing the current file again adds no entry, and any forward entries survive.
  if (s->historyCount > 0 && cur && wstr_cmp(cur->fileName, name) == 0) {
    wstr_copy(record->fileName, cur->fileName);
    return 0;
  }
  // A push after going back overwrites the forward entries. With A, B, C and current 0, pushing D
  // gives next 1: D replaces B, historyCount becomes 2 and C can no longer be reached.
  const int next = s->historyCurrent + 1;
  if (next >= xar_max_elems(sizeof(PreviewHistoryEntry))) return TVR_FAILED;
  // The array only grows; slots left over from a cut history are used again. The resize may move
  // the array, so the entry's address is taken after it.
  if (XAR_COUNT(&s->history) < next + 1) XAR_RESIZE(&s->history, next + 1);
  PreviewHistoryEntry* e = &s->history[next];
  // Clears what an earlier entry left in the slot. The zero viewport scale also tells
  // PreviewHistoryRestoreView that no view has been saved yet.
  std::memset(e, 0, sizeof *e);
  wstr_copy(e->fileName, name);
  s->historyCurrent = next;
  s->historyCount = next + 1;
  wstr_copy(record->fileName, e->fileName);
  if (kind == 37) {
    wchar16 path[LOAD_PATH_SIZE] = {};
    if (itvrResolveManufacturingPath(name, path) == 0) wstr_copy(e->resolvedPath, path);
  }
  return 0;
}

// Stores the placement, camera and viewport in the current entry. Without an entry or a view it
// does nothing and returns 0, so callers need not check first.
int PreviewHistorySaveView(PreviewData* record) {
  PreviewHistoryEntry* e = current_entry(record);
  if (!e || !record->view) return 0;
  TvrStudio* studio = nullptr;
  TvrCamera* camera = nullptr;
  if (TvrViewGetStudio(record->view, &studio) == 0 && studio) e->studio = studio->placement;
  if (TvrViewGetCamera(record->view, &camera) == 0 && camera) {
    double app[12];
    if (TvrCameraGetTransform(camera, app) == 0) tvrAppM4x3ToM4x3(app, &e->camera);
    TvrCameraGetProjectionParams(camera, &e->projectionKind, &e->projection[0], &e->projection[1],
                                 &e->projection[2]);
  }
  TvrViewMap map{};
  if (record->window && TvrWindowGetViewport(record->window, &map) == 0) {
    // The scale doubles as the sign of a saved view. If the viewport was never read, it stays 0
    // and the studio and camera stored above are not restored either.
    e->viewport[0] = map.scale;
    e->viewport[1] = map.orientation;
    e->viewport[2] = map.x_offset;
    e->viewport[3] = map.y_offset;
  }
  return 0;
}

int PreviewHistoryRestoreView(PreviewData* record) {
  PreviewHistoryEntry* e = current_entry(record);
  if (!e || !record->view) return 0;
  // An entry that was never saved holds no view to restore.
  if (e->viewport[0] <= 0) return 0;
  TvrStudio* studio = nullptr;
  TvrCamera* camera = nullptr;
  if (TvrViewGetStudio(record->view, &studio) == 0 && studio) {
    double app[12];
    std::memcpy(app, e->studio.matrix, sizeof app);
    TvrStudioSetTransform(studio, app);
  }
  if (TvrViewGetCamera(record->view, &camera) == 0 && camera) {
    double app[12];
    std::memcpy(app, e->camera.matrix, sizeof app);
    TvrCameraSetTransform(camera, app);
    TvrCameraSetProjectionParams(camera, e->projectionKind, e->projection[0], e->projection[1],
                                 e->projection[2]);
  }
  if (record->window) {
    // The entry keeps all four values as doubles, so the orientation is cast back to the integer
    // it was.
    TvrViewMap map{e->viewport[0], static_cast<int32_t>(e->viewport[1]), e->viewport[2], e->viewport[3]};
    TvrWindowSetViewport(record->window, &map);
  }
  return 0;
}

// Saves the view being left, moves the index, then sets and shows that entry's file. At either end
// of the history the index stays put and the same file is shown again. The result is the status of
// the show.
static int history_step(PreviewData* record, int direction) {
  if (!record || !record->state) return TVR_FAILED;
  PreviewHistorySaveView(record);
  PreviewState* s = record->state;
  if (!s->history || s->historyCurrent < 0) return TVR_FAILED;
  if (direction < 0 && s->historyCurrent > 0) --s->historyCurrent;
  if (direction > 0 && s->historyCurrent < s->historyCount - 1) ++s->historyCurrent;
  wchar16 name[PREVIEW_NAME_SIZE];
  // A local copy, so the name does not depend on the expandable array while the file is being set
  // and shown.
  wstr_copy(name, s->history[s->historyCurrent].fileName);
  // The 0 matters: a push from here would cut off the forward entries that the step is meant to
  // move among.
  int rc = PreviewSetFilename(record, name, 0);
  if (rc != 0) return rc;
  int result = PreviewShowCurrentFile(record);
  // Comes after the show, so the saved view is applied to what was just shown.
  PreviewHistoryRestoreView(record);
  return result;
}

int PreviewHistoryBack(PreviewData* record) { return history_step(record, -1); }
int PreviewHistoryForward(PreviewData* record) { return history_step(record, 1); }

// Prints historyCount entries and not the array's full length, so entries cut off by a push do not
// appear. A null or empty holder prints a count of 0.
int PreviewHistoryPrint(PreviewState** holder) {
  PreviewState* s = holder ? *holder : nullptr;
  vyk_printf("----------------------------------------\n");
  vyk_printf("PREVIEW HISTORY: [%d]\n", s ? s->historyCount : 0);
  if (s && s->history)
    for (int32_t i = 0; i < s->historyCount; ++i) vyk_printf("[%ws]\n", s->history[i].fileName);
  vyk_printf("----------------------------------------\n");
  return 0;
}

// ---- Loading and showing ----

int StDrovikModelLoadData(TvrWindow* window, const wchar16* path, TvrModel** model, int background,
                          TvrNameResData* nameRes) {
  // A background load may still be running after this call returns, so the refit flag is set
  // before the load starts.
  if (background) StWindowSetRefit(window, 1);
  return TvrLoadDrovikModelBackground(path, model, background, nameRes);
}

// Loads the file named in the record and reports the outcome through loadCallback, for failures as
// well as successes.
int PreviewLoadModelFile(PreviewData* record, int background, TvrNameResData* nameRes) {
  if (!record) return TVR_FAILED;
  const wchar16* path = record->fileName;
  const TvrNameSplit* split = record->fileSplitValid ? &record->fileSplit : nullptr;
  const int kind = split ? kind_of_name_part(split->name, nullptr, nullptr)
                         : preview_kind_of(record->fileName, nullptr, nullptr);
  // For this kind the model comes from resolvedPath, not from the name shown. nameRes has to carry
  // the same path, and the stored split belongs to the other name, so it is dropped.
  if (kind == 37) {
    // Another file: its name is split by its own load.
    path = record->resolvedPath;
    split = nullptr;
    if (nameRes) wstr_ncopy(nameRes->fileName, record->resolvedPath, TVR_NAMERES_COPY);
  }
  TvrModel* model = nullptr;
  int status = TVR_FAILED;
  if (split) {
    // This branch goes past StDrovikModelLoadData, so it has to set the refit flag itself.
    if (background) StWindowSetRefit(record->window, 1);
    status = itvrLoadDrovikModelSplit(path, *split, &model, background, nameRes);
  } else {
    status = StDrovikModelLoadData(record->window, path, &model, background, nameRes);
  }
  // Stored before the callback runs, so the callback already finds the new model in the record. On
  // failure the record's model stays as it was.
  if (status == 0) record->model = model;
  if (record->loadCallback) record->loadCallback(status, 0, record->loadUserData);
  return status;
}

// Empties the background queue first and gives up if that fails, so the window is not set up for a
// new file while older work is pending. After that, isModel alone chooses between the model and
// the drawing path.
int PreviewShowCurrentFile(PreviewData* record) {
  if (!record) return TVR_FAILED;
  const TvrStatus flushed = itvrBGQFlush();
  if (flushed != TVR_OK) return flushed;
  PreviewSetupWindowForModel(record);
  if (record->isModel) {
    // A picture with 3-D data got its model when the name was set, so it is shown directly. Other
    // model files are loaded now.
    if (!record->model) {
      TvrNameResData res;
      itvrNameResDataClear(&res);
      wstr_ncopy(res.fileName, record->fileName, TVR_NAMERES_COPY);
      int rc = PreviewLoadModelFile(record, 1, &res);
      if (rc != 0) return rc;
    }
    return PreviewShowModelInWindow(record);
  }
  int rc = PreviewCreatePictureDocument(record);
  if (rc != 0) return rc;
  return PreviewShowPictureDocument(record);
}
