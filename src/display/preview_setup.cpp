// Scene set-up utilities for programs that drive the graphics library
// directly: a window showing a model, a test cube, removing a model from
// scenes and references, models by kind, recording into a free segment,
// trail replay.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "coretools/vyk_fmt.h"
#include "coretools/wstr.h"
#include "display/preview_int.h"
#include "fileaccess/ftype.h"
#include "numerics/outline.h"
#include "basictk/report/dbg_err.h"
#include "tvr/tvrtoolkit/scene/tvr_document.h"
#include "tvr/tvrtoolkit/activity/tvr_events.h"
#include "tvr/tvrtoolkit/scene/tvr_gpu.h"
#include "tvr/tvrtoolkit/scene/tvr_model.h"
#include "tvr/tvrtoolkit/scene/tvr_node.h"
#include "tvr/tvrtoolkit/scene/tvr_prim.h"
#include "tvr/tvrtoolkit/scene/tvr_scene.h"
#include "tvr/tvrtoolkit/scene/tvr_segment.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "tvr/tvrtoolkit/activity/tvr_trail.h"
#include "tvr/tvrtoolkit/scene/tvr_view.h"
#include "tvr/tvrtoolkit/scene/tvr_viewcalls.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"
#include "tvr/tvrtoolkit/activity/tvr_winsettings.h"

namespace {

// Post-increment gives each StWindowSetupScene call its own number, so names run "default0",
// "default1" and so on. Being atomic, it never hands two threads the same number.
std::atomic<int32_t> g_setup_counter{0};

// The new extent is stored before the fit, because StWindowFitView asks the window for its extent
// to size the document and picture. The redraw comes last so that it draws the fitted result.
int on_reshape(TvrWindow* window, double, double, int32_t, double width, double height, void*) {
  TvrWindowSetExtent(window, width, height);
  StWindowFitView(window);
  StWindowRedraw(window);
  return 0;
}

int on_expose(TvrWindow* window, const double*, void*) {
  StWindowRedraw(window);
  return 0;
}

// A stand-alone program ends with its last window (the viewer API never
// installs this).
int on_notify(TvrWindow* window, void*) {
  int32_t count = 0;
  // A failed window query counts as the last window too. std::exit does not return, so
  // TvrWindowDelete below is reached only while another window remains.
  if (TvrGetWindows(&count, nullptr) != 0 || count < 2) {
    TvrLibraryTerminate();
    std::exit(1);
  }
  TvrWindowDelete(window);
  return 0;
}

// The cube spans -1 to 1 on each axis. Corners are repeated per face, 24 vertices rather than 8,
// because each face needs its own normal. The first three vertices of each strip run
// counterclockwise seen from outside, in agreement with that normal; keep this order when editing
// the table.
int record_shaded_cube(TvrPrimdataGroup* group, int32_t, uint32_t, uint32_t, void*) {
  // Each face: a strip of four vertices (position, normal).
  static const double kFaces[6][4][6] = {
      {{-1, -1, 1, 0, 0, 1}, {1, -1, 1, 0, 0, 1}, {-1, 1, 1, 0, 0, 1}, {1, 1, 1, 0, 0, 1}},
      {{1, -1, -1, 0, 0, -1}, {-1, -1, -1, 0, 0, -1}, {1, 1, -1, 0, 0, -1}, {-1, 1, -1, 0, 0, -1}},
      {{1, -1, 1, 1, 0, 0}, {1, -1, -1, 1, 0, 0}, {1, 1, 1, 1, 0, 0}, {1, 1, -1, 1, 0, 0}},
      {{-1, -1, -1, -1, 0, 0}, {-1, -1, 1, -1, 0, 0}, {-1, 1, -1, -1, 0, 0}, {-1, 1, 1, -1, 0, 0}},
      {{-1, 1, 1, 0, 1, 0}, {1, 1, 1, 0, 1, 0}, {-1, 1, -1, 0, 1, 0}, {1, 1, -1, 0, 1, 0}},
      {{-1, -1, -1, 0, -1, 0}, {1, -1, -1, 0, -1, 0}, {-1, -1, 1, 0, -1, 0}, {1, -1, 1, 0, -1, 0}},
  };
  const double* vertices[6];
  int32_t counts[6];
  for (int f = 0; f < 6; ++f) {
    vertices[f] = &kFaces[f][0][0];
    counts[f] = 4;
  }
  return TvrRDStripTriangles(group, 1, 6, counts, vertices, nullptr, nullptr, nullptr) == 0 ? 0 : 1;
}

// Draws the 12 edges as two closed squares, at y = -1 and y = 1, plus four lines parallel to y.
// The fifth point of each square repeats the first to close it. The first failed call ends the
// recording with 1.
int record_wire_cube(TvrPrimdataGroup* group, int32_t, uint32_t, uint32_t, void*) {
  for (double y : {-1.0, 1.0}) {
    const double square[15] = {-1, y, -1, 1, y, -1, 1, y, 1, -1, y, 1, -1, y, -1};
    if (TvrRDCreatePolyline(group, 5, square) != 0) return 1;
  }
  for (double x : {-1.0, 1.0})
    for (double z : {-1.0, 1.0}) {
      const double a[3] = {x, -1, z}, b[3] = {x, 1, z};
      if (TvrRDCreateLine(group, a, b) != 0) return 1;
    }
  return 0;
}

// Travels through TvrNodeVisit as the untyped client pointer. The nodes stay in the order visited,
// without duplicates.
struct FindNodes {
  TvrModel* model;
  std::vector<TvrNode*> nodes;
};

// A node matches when the scheme it targets has the wanted model as its parent, compared by
// address. Every path returns 0, also for nodes without a target or with an unexpected parent.
int find_node_visit(TvrNode* node, void* client, int32_t) {
  FindNodes* f = static_cast<FindNodes*>(client);
  TvrMdlscheme* target = nullptr;
  if (TvrNodeGetTarget(node, &target) != 0 || !target) return 0;
  void* parent = nullptr;
  int16_t is_model = 0;
  if (TvrObjectGetParent(target, &parent) != 0 || !parent || TvrObjectIsA(parent, TVR_T_MODEL, &is_model) != 0 ||
      !is_model) {
    dbg_err_warn("_contains_model_at_node", "Mdlscheme not parented by model");
    return 0;
  }
  if (parent == f->model) {
    for (TvrNode* n : f->nodes)
      if (n == node) return 0;
    f->nodes.push_back(node);
  }
  return 0;
}

// Gathers the distinct models that the given model's schemes refer to directly. If the schemes
// cannot be read the result is empty, so callers cannot tell that from a model without references.
std::vector<TvrModel*> referenced_by(TvrModel* model) {
  std::vector<TvrModel*> out;
  int32_t n = 0;
  TvrArray schemes = nullptr;
  if (TvrModelGetMdlschemes(model, &n, &schemes) != 0) return out;
  for (int32_t s = 0; s < n; ++s) {
    int32_t c = 0;
    TvrArray refs = nullptr;
    if (TvrMdlschemeGetMdlrefs(static_cast<TvrMdlscheme*>(schemes[s]), &c, &refs) == 0)
      for (int32_t r = 0; r < tvri_array_count(refs); ++r) {
        TvrModel* m = static_cast<TvrMdlref*>(refs[r])->model;
        bool seen = false;
        for (TvrModel* o : out) seen |= o == m;
        // References without a model are dropped here, so callers may use each entry without a
        // null check.
        if (m && !seen) out.push_back(m);
      }
    TvrArrayFree(&refs);
  }
  TvrArrayFree(&schemes);
  return out;
}

bool is_model(TvrModel* model) {
  int16_t yes = 0;
  return model && TvrObjectIsA(model, TVR_T_MODEL, &yes) == 0 && yes;
}

}  // namespace

// With a null model the window still gets a document, a view and the callbacks, but no scene. If
// making or syncing the scene fails, the function returns before writing either output; after
// later failures the outputs are still written.
int StWindowSetupScene(TvrWindow* window, TvrModel* model, TvrScene** scene_out, TvrViewref** viewref_out) {
  wchar16 name[80];
  vyk_wsprintf(name, "%ws%d", u"default", g_setup_counter++);
  TvrScene* scene = nullptr;
  int rc = 0;
  if (model) {
    rc = TvrSceneCreate(name, &scene);
    if (rc == 0) rc = TvrSceneSyncWithModel(scene, model, nullptr);
    TvrNode* root = nullptr;
    TvrNode* child = nullptr;
    // Centring is a best effort: its result does not reach rc, so a model whose root has no
    // children is still shown.
    if (rc == 0 && TvrSceneGetRootNode(scene, &root) == 0 && StNodeFirstChild(root, &child) == 0) StNodeCenter(child);
    if (rc != 0) {
      if (scene) TvrSceneDelete(scene);
      return rc;
    }
  }
  TvrDocument* doc = nullptr;
  TvrView* view = nullptr;
  TvrViewref* ref = nullptr;
  // Each step runs only while rc is 0. The view has to be in the document, and the document in the
  // window, before StWindowFitView, which finds the view through them to size its picture.
  rc = TvrDocumentCreate(name, &doc);
  if (rc == 0) rc = TvrViewCreate(name, &view);
  if (rc == 0) rc = TvrDocumentAddView(doc, view, &ref);
  if (rc == 0) rc = TvrWindowSetDocument(window, doc);
  if (rc == 0) rc = StWindowFitView(window);
  if (rc == 0 && model) {
    rc = TvrViewSetScene(view, scene);
    if (rc == 0) rc = StCamReset(view);
    if (rc == 0) rc = StViewSetShading(view, 1);
    TvrStudio* studio = nullptr;
    if (rc == 0) rc = TvrViewGetStudio(view, &studio);
    if (rc == 0) rc = StCreateDefaultLights(studio);
  }
  // The callbacks go on last and only after success, so on_reshape and on_expose work on a
  // finished set-up.
  if (rc == 0) rc = TvrWindowAddReshapeCallback(window, on_reshape, nullptr);
  if (rc == 0) rc = TvrWindowAddExposeCallback(window, on_expose, nullptr);
  if (rc == 0) rc = TvrWindowAddNotifyCallback(window, on_notify, nullptr);
  if (scene_out) *scene_out = scene;
  if (viewref_out) *viewref_out = ref;
  return rc;
}

// Same set-up for callers that want the view itself. *view is null when the set-up ended before a
// view reference existed; the returned code is that of the set-up alone.
int StWindowSetupSceneView(TvrWindow* window, TvrModel* model, TvrScene** scene, TvrView** view) {
  TvrViewref* ref = nullptr;
  int rc = StWindowSetupScene(window, model, scene, &ref);
  if (view) {
    *view = nullptr;
    if (ref) TvrViewrefGetView(ref, view);
  }
  return rc;
}

// Builds one model whose default lookup scheme holds two GPUs, the first recorded with triangles
// and the second with lines. gpu and segment are reused for the second pass. *out is written only
// when both recordings succeeded.
int StCreateCube(const wchar16* name, TvrModel** out) {
  TvrModel* model = nullptr;
  TvrMdlscheme* scheme = nullptr;
  if (TvrModelCreate(name, &model) != 0 || TvrModelFindMdlscheme(model, nullptr, &scheme) != 0) return TVR_FAILED;
  TvrGPU* gpu = nullptr;
  TvrSegment* segment = nullptr;
  if (TvrGCCreateGPU(scheme, 1, 0, 0, &gpu) != 0) {
    dbg_err_warn("StCreateCube", "cannot create shade gpu");
    return TVR_FAILED;
  }
  if (TvrGPUCreateSegment(gpu, 0, &segment) != 0) {
    dbg_err_warn("StCreateCube", "cannot create segment");
    return TVR_FAILED;
  }
  if (TvrSegmentRecordPrimdata(segment, 16.0, record_shaded_cube, nullptr) != 0) {
    dbg_err_warn("StCreateCube", "cannot create Primdata");
    return TVR_FAILED;
  }
  if (TvrGCCreateGPU(scheme, 0, 1, 0, &gpu) != 0) {
    dbg_err_warn("StCreateCube", "cannot create wire gpu");
    return TVR_FAILED;
  }
  if (TvrGPUCreateSegment(gpu, 0, &segment) != 0) {
    dbg_err_warn("StCreateCube", "cannot create segment");
    return TVR_FAILED;
  }
  if (TvrSegmentRecordPrimdata(segment, 16.0, record_wire_cube, nullptr) != 0) {
    dbg_err_warn("StCreateCube", "cannot create Primdata");
    return TVR_FAILED;
  }
  if (out) *out = model;
  return 0;
}

// Collects first and copies afterwards, so the tree walk and the caller's array stay independent.
// count and nodes may each be null; the caller frees the array. Without a match the array is
// created but empty.
int StSceneFindModelNodes(TvrScene* scene, TvrModel* model, int32_t* count, TvrArray* nodes) {
  if (!scene || !model) return TVR_WRONG_TYPE;
  TvrNode* root = nullptr;
  int rc = TvrSceneGetRootNode(scene, &root);
  if (rc != 0) return rc;
  FindNodes f{model, {}};
  rc = TvrNodeVisit(root, &f, nullptr, nullptr, find_node_visit, nullptr);
  if (count) *count = static_cast<int32_t>(f.nodes.size());
  if (nodes) {
    *nodes = nullptr;
    if (TvrArrayCreate(nodes) != 0) return TVR_FAILED;
    for (TvrNode* n : f.nodes) TvrArrayAppendUnique(nodes, n);
  }
  return rc;
}

// Goes through every scene the manager lists and stops at the first failure; nodes deleted up to
// then stay deleted.
int StSceneRemoveModel(TvrModel* model) {
  if (!is_model(model)) return TVR_WRONG_TYPE;
  int32_t n = 0;
  TvrArray scenes = nullptr;
  int rc = TvrSceneMgrGetScenes(&n, &scenes);
  for (int32_t s = 0; rc == 0 && s < n; ++s) {
    int32_t c = 0;
    TvrArray nodes = nullptr;
    rc = StSceneFindModelNodes(static_cast<TvrScene*>(scenes[s]), model, &c, &nodes);
    // The nodes were all gathered before the first deletion, so no tree is changed while it is
    // being visited.
    for (int32_t k = c - 1; rc == 0 && k >= 0; --k) rc = TvrNodeDelete(static_cast<TvrNode*>(nodes[k]));
    TvrArrayFree(&nodes);
  }
  TvrArrayFree(&scenes);
  return rc;
}

// Deletes the references that point to this model from any listed model. Its references to other
// models stay. Only a failure to list the models is returned; a model whose schemes cannot be read
// is passed over.
int StModelRemoveRefs(TvrModel* model) {
  if (!is_model(model)) return TVR_WRONG_TYPE;
  int32_t n = 0;
  TvrArray models = nullptr;
  int rc = TvrModelMgrGetModels(&n, &models);
  for (int32_t m = 0; rc == 0 && m < n; ++m) {
    int32_t ns = 0;
    TvrArray schemes = nullptr;
    if (TvrModelGetMdlschemes(static_cast<TvrModel*>(models[m]), &ns, &schemes) == 0)
      for (int32_t s = 0; s < ns; ++s) {
        int32_t c = 0;
        TvrArray refs = nullptr;
        if (TvrMdlschemeGetMdlrefs(static_cast<TvrMdlscheme*>(schemes[s]), &c, &refs) == 0)
          for (int32_t r = 0; r < tvri_array_count(refs); ++r) {
            TvrMdlref* ref = static_cast<TvrMdlref*>(refs[r]);
            if (ref->model == model) TvrMdlrefDelete(ref);
          }
        TvrArrayFree(&refs);
      }
    TvrArrayFree(&schemes);
  }
  TvrArrayFree(&models);
  return rc;
}

// The order matters: scene nodes and references go first, since they would otherwise point to a
// deleted model. A failure in either step leaves the model itself in place.
int StModelDelete(TvrModel* model) {
  if (!is_model(model)) return TVR_WRONG_TYPE;
  int rc = StSceneRemoveModel(model);
  if (rc != 0) return rc;
  rc = StModelRemoveRefs(model);
  if (rc != 0) return rc;
  return TvrModelDelete(model);
}

int StModelGetReferencedModels(TvrModel* model, int recursive, int32_t* count, TvrArray* array) {
  if (!is_model(model)) return TVR_WRONG_TYPE;
  std::vector<TvrModel*> found = referenced_by(model);
  // The found list is also the work queue, and its size is read again on each pass. If A refers to
  // B and C, B to D and D back to A, it grows from B, C to B, C, D. Treating the starting model as
  // seen keeps such a cycle from adding A. The inner loop walks a separate vector, so appending to
  // found is allowed.
  for (size_t i = 0; recursive && i < found.size(); ++i)
    for (TvrModel* m : referenced_by(found[i])) {
      bool seen = m == model;
      for (TvrModel* o : found) seen |= o == m;
      if (!seen) found.push_back(m);
    }
  if (count) *count = static_cast<int32_t>(found.size());
  if (array) {
    *array = nullptr;
    if (TvrArrayCreate(array) != 0) return TVR_FAILED;
    for (TvrModel* m : found) TvrArrayAppendUnique(array, m);
  }
  return 0;
}

// Adds direct references only. An array passed in is extended, so one array can gather the
// references of several models without duplicates; a null *array is created here.
int StModelCollectRefs(TvrModel* model, TvrArray* array) {
  if (!array) return TVR_NULL_OUTPUT;
  if (!*array && TvrArrayCreate(array) != 0) return TVR_FAILED;
  for (TvrModel* m : referenced_by(model)) TvrArrayAppendUnique(array, m);
  return 0;
}

int StModelDeleteTree(TvrModel* model, int withParts) {
  if (!is_model(model)) return TVR_WRONG_TYPE;
  // Only the value 1 takes the parts along; any other value deletes just the model.
  if (withParts == 1) {
    int32_t n = 0;
    TvrArray all = nullptr;
    int rc = StModelGetReferencedModels(model, 1, &n, &all);
    // Runs from the end of the list, so models found deeper go first: B, C, D are deleted as D, C,
    // B, then the model itself. StModelDelete also strips a part from models outside this tree
    // that share it.
    for (int32_t i = n - 1; rc == 0 && i >= 0; --i) rc = StModelDelete(static_cast<TvrModel*>(all[i]));
    TvrArrayFree(&all);
    if (rc != 0) return rc;
  }
  return StModelDelete(model);
}

// Records into the first GPU of the kind, creating one if there is none, and always into a new
// segment, so earlier segments are left as they are.
int StGCRecordPrims(void* container, int32_t kind, StRecordFn fn, void* data, void** segment_out) {
  int32_t n = 0;
  TvrArray gpus = nullptr;
  int rc = TvrGCGetGPUs(container, kind, &n, &gpus);
  // Clears the code and the count together, which sends this case on to the creation below.
  if (rc == TVR_NOT_FOUND) rc = n = 0;  // none of the class yet
  if (rc != 0) return rc;
  TvrGPU* gpu = n > 0 ? static_cast<TvrGPU*>(gpus[0]) : nullptr;
  TvrArrayFree(&gpus);
  if (!gpu) {
    int32_t id = 0;
    // Finds the lowest unused number: with 0 and 1 taken it stops at 2. A failed lookup counts as
    // unused.
    for (;; ++id) {
      TvrGPU* existing = nullptr;
      if (TvrGCFindGPU(container, id, &existing) != 0 || !existing) break;
    }
    rc = TvrGCCreateGPU(container, kind, (kind == 0 || kind == 1) ? 0 : 1, id, &gpu);
    if (rc != 0) return rc;
  }
  int32_t seg_id = 0;
  for (; seg_id < 100; ++seg_id) {
    TvrSegment* s = nullptr;
    if (TvrGPUFindSegment(gpu, seg_id, &s) != 0 || !s) break;
  }
  // Segment numbers run from 0 to 99; with all of them in use the call fails instead of recording
  // over one.
  if (seg_id == 100) return TVR_FAILED;
  TvrSegment* segment = nullptr;
  rc = TvrGPUCreateSegment(gpu, seg_id, &segment);
  if (rc == 0) rc = TvrSegmentRecordPrimdata(segment, 16.0, fn, data);
  // Written even when the recording failed, so the caller must check the code before relying on
  // the segment.
  if (segment_out) *segment_out = segment;
  return rc;
}

static int model_name_by_kind(const wchar16* name, int32_t kind, wchar16* out) {
  // At most 69 characters pass, which leaves room in the callers' 80-element buffers for the dot,
  // nine characters of extension and the terminator.
  if (!name || wstr_len(name) >= 70) return TVR_INVALID;
  const wchar16* ext = obj_type_get_extension_w(kind);
  if (ext && *ext)
    vyk_wsprintf(out, "%ws.%ws", name, ext);
  else
    wstr_copy(out, name);
  return 0;
}

// A kind without an extension is looked up under the bare name, whereas StModelCreateByKind
// refuses such a kind.
int StModelFindByKind(const wchar16* name, int32_t kind, TvrModel** out) {
  wchar16 full[80];
  int rc = model_name_by_kind(name, kind, full);
  return rc != 0 ? rc : TvrModelFind(full, out);
}

int StModelCreateByKind(const wchar16* name, int32_t kind, TvrModel** out) {
  const wchar16* ext = obj_type_get_extension_w(kind);
  if (!ext || !*ext) return TVR_NOT_FOUND;
  wchar16 full[80];
  int rc = model_name_by_kind(name, kind, full);
  return rc != 0 ? rc : TvrModelCreate(full, out);
}

// Looks at direct children only and takes the first match. *out is cleared first, so it is null
// after any failure, and the loop uses it as its stop sign.
int StNodeChildOfModel(TvrNode* node, TvrModel* model, TvrNode** out) {
  if (!node || !out) return TVR_NULL_OUTPUT;
  *out = nullptr;
  int32_t n = 0;
  TvrArray kids = nullptr;
  int rc = TvrNodeGetChildren(node, &n, &kids);
  for (int32_t i = 0; rc == 0 && i < n && !*out; ++i) {
    TvrNode* child = static_cast<TvrNode*>(kids[i]);
    TvrMdlscheme* target = nullptr;
    void* parent = nullptr;
    if (TvrNodeGetTarget(child, &target) == 0 && target && TvrObjectGetParent(target, &parent) == 0 && parent == model)
      *out = child;
  }
  TvrArrayFree(&kids);
  if (rc != 0) return rc;
  return *out ? 0 : TVR_NOT_FOUND;
}

int StNodeRadius(TvrNode* node, double* radius) {
  if (!node || !radius) return TVR_NULL_OUTPUT;
  double box[6];
  int rc = TvrNodeGetOutline(node, box);
  if (rc != 0) return rc;
  return StBoxRadius(box, radius);
}

// The result is not an error code: 1 means a line was replayed. A missing reader, a failed read, a
// line that does not start with '>' and a failed replay all give 0.
int StTrailReplayLine(StTrailReader reader) {
  if (!reader) return 0;
  wchar16 line[261] = {};
  if (reader(line) != 0) return 0;
  // Ends the text even if the reader filled all 261 elements.
  line[260] = 0;
  if (line[0] != u'>') return 0;
  return StTrailProcessLine(line) == 0 ? 1 : 0;
}

// Grows box in place; entries 0 to 2 are the lower corner and 3 to 5 the upper. On one axis, box 0
// to 1 with source -2 to 0.5 becomes -2 to 1. box must hold usable limits beforehand. A NaN in
// source fails both comparisons and changes nothing.
int StBoxUnion(const double* source, double* box) {
  for (int k = 0; k < 3; ++k) {
    if (source[k] < box[k]) box[k] = source[k];
    if (source[k + 3] > box[k + 3]) box[k + 3] = source[k + 3];
  }
  return 0;
}

int StSpinSpareHook(void*, void*, void*, int32_t* out) {
  if (out) *out = 0;
  return 0;
}
