// Scenes, the scene manager, the tree dump and scene-to-model synchronisation.
#include "tvr/tvrtoolkit/scene/tvr_scene.h"

#include <cstring>
#include <string>

#include "basictk/baselib/ziz_text.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "coretools/wstr.h"
#include "basictk/ctmemmgr/xar.h"
#include "basictk/report/dbg_err.h"
#include "tvr/tvrtoolkit/appearance/tvr_light.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"

namespace {

// Null before the manager is installed and after it is terminated, so callers that may run then
// must test the result.
TvrSceneMgr* scene_mgr() {
  TvrLibraryContext* c = itvrGetContext();
  return c ? static_cast<TvrSceneMgr*>(c->managers[TVR_MGR_SCENE]) : nullptr;
}

TvrStatus started() {
  return tvrGetStatus() > TVR_GATE_READ || !scene_mgr() ? TVR_NOT_STARTED : TVR_OK;
}

// Compares exactly, so the argument must have gone through itvrNameCopy, as the stored names did
// in TvrSceneCreate.
TvrScene* find_lower(const wchar16* lower) {
  TvrSceneMgr* mgr = scene_mgr();
  for (int i = 0; mgr && i < mgr->num_scenes; ++i) {
    auto* s = static_cast<TvrScene*>(mgr->scenes[i]);
    if (wstr_cmp(s->name, lower) == 0) return s;
  }
  return nullptr;
}

// The scene walks of the outline refresh.
TvrStatus stamp_trees() {
  // Stops at the first scene that fails, which makes itvrStampSharedObjects keep its changed flag.
  // Without a manager there is nothing to stamp, and that counts as success.
  TvrSceneMgr* mgr = scene_mgr();
  for (int i = 0; mgr && i < mgr->num_scenes; ++i)
    if (itvrNodeStampSubtree(static_cast<TvrScene*>(mgr->scenes[i])->root) != TVR_OK)
      return TVR_FAILED;
  return TVR_OK;
}
TvrStatus update_outlines() {
  TvrSceneMgr* mgr = scene_mgr();
  for (int i = 0; mgr && i < mgr->num_scenes; ++i)
    if (itvrNodeComputeOutline(static_cast<TvrScene*>(mgr->scenes[i])->root) != TVR_OK)
      return TVR_FAILED;
  return TVR_OK;
}

// A name in a dump line: its first 80 units.
std::string dump_name(const wchar16* w) {
  return w ? wchar16_to_narrow(std::u16string_view(w).substr(0, 80)) : std::string();
}

int dump_node(TvrNode* n, void*, int32_t depth) {
  // One tab more than the depth, so a node at depth 0 is still set off from the heading.
  std::string tabs(static_cast<size_t>(depth) + 1, '\t');
  const char* t = tabs.c_str();
  out_printf("%sNODE:\n", t);
  out_printf("%sdepth of this node: %d\n", t, depth);
  out_printf("%sreferenced mdlref: %p\n", t, static_cast<void*>(n->ref));
  if (n->ref)
    out_printf("%smodel through mdlref: \"%s\"\n", t,
               n->ref->model ? dump_name(n->ref->model->name).c_str() : "");
  out_printf("%sreferenced mdlscheme: %p\n", t, static_cast<void*>(n->scheme));
  if (n->scheme) {
    // The scheme's host object is taken to be its model; without one an empty name is printed.
    auto* m = static_cast<TvrModel*>(n->scheme->hh.p_host_object);
    out_printf("%smodel through mdlscheme: \"%s\"\n", t, m ? dump_name(m->name).c_str() : "");
  }
  out_printf("\n");
  return 0;
}

}  // namespace

// ---- Manager ----

TvrStatus itvrSceneMgrInit(TvrLibraryContext* context) {
  if (!context) return TVR_FAILED;
  auto* mgr = static_cast<TvrSceneMgr*>(getmem(sizeof(TvrSceneMgr)));
  if (itvrObjectInitHeader(mgr, TVR_T_SCENE_MGR) != TVR_OK) {
    rlsmem(mgr);
    return TVR_FAILED;
  }
  // Published only once the header is set up, so a failed start leaves no half-made manager in the
  // context.
  context->managers[TVR_MGR_SCENE] = mgr;
  itvrRevisionSetSceneWalks(stamp_trees, update_outlines);
  return TVR_OK;
}

TvrStatus itvrSceneMgrTerminate(TvrLibraryContext* context) {
  auto* mgr = context ? static_cast<TvrSceneMgr*>(context->managers[TVR_MGR_SCENE]) : nullptr;
  if (!mgr) return TVR_OK;
  // Takes element 0 each time because itvrSceneDelete removes the scene from this list. The
  // manager must stay in the context until the loop ends, since the deletion looks it up there.
  while (mgr->num_scenes > 0)
    if (itvrSceneDelete(static_cast<TvrScene*>(mgr->scenes[0])) != TVR_OK) return TVR_FAILED;
  if (mgr->scenes) XAR_FREE(&mgr->scenes);
  context->managers[TVR_MGR_SCENE] = nullptr;
  itvrObjectUncountInstance(mgr);
  rlsmem(mgr);
  return TVR_OK;
}

// Hands out the manager's own array, not a copy. Fetch it again after a scene is created or
// deleted.
TvrStatus itvrSceneMgrGetList(int32_t* count, void*** array) {
  TvrSceneMgr* mgr = scene_mgr();
  if (!mgr || !count || !array) return TVR_FAILED;
  *count = mgr->num_scenes;
  *array = mgr->scenes;
  return TVR_OK;
}

// ---- Scenes ----

TvrStatus TvrSceneCreate(const wchar16* name, TvrScene** out) {
  if (started() != TVR_OK) return TVR_NOT_STARTED;
  wchar16 lower[80];
  // Bad names are reported before a null output, and a duplicate is refused before anything is
  // allocated.
  if (itvrNameCopy(name, lower) != TVR_OK) return TVR_INVALID;
  if (!out) return TVR_NULL_OUTPUT;
  if (find_lower(lower)) return TVR_EXISTS;
  TvrNode* root = nullptr;
  if (itvrNodeCreate(nullptr, nullptr, nullptr, nullptr, &root) != TVR_OK) return TVR_FAILED;
  auto* s = static_cast<TvrScene*>(getmem_or_null(sizeof(TvrScene)));
  if (!s || itvrObjectInitHeader(s, TVR_T_SCENE) != TVR_OK) {
    if (s) rlsmem(s);
    // At this point nothing else refers to the new root, so it can be freed directly without
    // dropping a use.
    itvrNodeFree(root);
    return TVR_FAILED;
  }
  // Sized to the name plus its terminator: a name of four units takes five.
  s->name = static_cast<wchar16*>(getmem(static_cast<int>(sizeof(wchar16)) * (wstr_len(lower) + 1)));
  wstr_copy(s->name, lower);
  s->root = root;
  // This use stands for the scene's root pointer; itvrSceneDelete gives it back before freeing the
  // node.
  itvrObjectAddUse(root);
  root->hh.p_host_object = s;
  TvrSceneMgr* mgr = scene_mgr();
  itvrRefarrayAdd(&mgr->scenes, &mgr->num_scenes, s);
  // Comes last, when the root already has its scene and the scene is in the manager's list.
  itvrNodeMarkChanged(root);
  *out = s;
  return TVR_OK;
}

TvrStatus TvrSceneFind(const wchar16* name, TvrScene** out) {
  if (started() != TVR_OK) return TVR_NOT_STARTED;
  wchar16 lower[80];
  if (itvrNameCopy(name, lower) != TVR_OK) return TVR_INVALID;
  if (!out) return TVR_NULL_OUTPUT;
  *out = find_lower(lower);
  return *out ? TVR_OK : TVR_NOT_FOUND;
}

TvrStatus TvrSceneMgrGetScenes(int32_t* count, TvrArray* array) {
  if (started() != TVR_OK) return TVR_NOT_STARTED;
  if (!count || !array) return TVR_NULL_OUTPUT;
  TvrSceneMgr* mgr = scene_mgr();
  return tvri_ptr_array_set(array, count, mgr->scenes, mgr->num_scenes);
}

// Deletes without asking whether views still show the scene; TvrSceneDelete makes that check
// first. The order matters: the children go before the root, and the scene leaves the manager's
// list before its memory is freed, so the list keeps no dead pointer.
TvrStatus itvrSceneDelete(TvrScene* s) {
  if (!s || !itvrObjectIsA(s->root, TVR_T_NODE)) return TVR_FAILED;
  if (itvrNodeDeleteSubtree(s->root) != TVR_OK) return TVR_FAILED;
  itvrObjectDropUse(s->root);
  if (itvrNodeFree(s->root) != TVR_OK) return TVR_FAILED;
  s->root = nullptr;
  rlsmem_and_null(&s->name);
  TvrSceneMgr* mgr = scene_mgr();
  if (!mgr || itvrRefarrayRemove(&mgr->scenes, &mgr->num_scenes, s) != TVR_OK) return TVR_FAILED;
  itvrLightMgrForgetParent(s);
  // itvrObjectFree takes the address of a handle, so a local copy stands in for the parameter.
  void* handle = s;
  return itvrObjectFree(&handle);
}

TvrStatus TvrSceneDelete(TvrScene* s) {
  TvrStatus rc = itvrObjectBeginChange(s, TVR_T_SCENE);
  if (rc != TVR_OK) return rc;
  // The manager's list holds one use; any other is a view showing it.
  if (itvrObjectUseCount(s) > 1) return TVR_IN_USE;
  return itvrSceneDelete(s);
}

// The buffer needs room for the stored name and its terminator; 80 units suffice, as the name was
// built in an array of that size.
TvrStatus TvrSceneGetName(TvrScene* s, wchar16* buffer) {
  TvrStatus rc = itvrObjectCheckReadable(s, TVR_T_SCENE);
  if (rc != TVR_OK) return rc;
  if (!buffer) return TVR_NULL_OUTPUT;
  wstr_copy(buffer, s->name);
  return TVR_OK;
}

// The root stays owned by the scene; no use is added for the caller.
TvrStatus TvrSceneGetRootNode(TvrScene* s, TvrNode** out) {
  TvrStatus rc = itvrObjectCheckReadable(s, TVR_T_SCENE);
  if (rc != TVR_OK) return rc;
  if (!out) return TVR_NULL_OUTPUT;
  *out = s->root;
  return TVR_OK;
}

TvrStatus TvrSceneSetPlanes(TvrScene* s, int32_t count, const double* planes) {
  TvrStatus rc = itvrObjectBeginChange(s, TVR_T_SCENE);
  if (rc != TVR_OK) return rc;
  if (count < 0 || count > 6) return TVR_FAILED;
  if (!planes) return TVR_NULL_OUTPUT;
  // Reached only after all checks, so a refused call leaves the old planes in place. A plane is
  // four doubles: a count of 3 copies 12. A count of 0 removes the planes but still needs a
  // non-null pointer.
  s->num_planes = count;
  memcpy(s->planes, planes, sizeof(double) * 4 * static_cast<size_t>(count));
  return TVR_OK;
}

TvrStatus TvrSceneGetPlanes(TvrScene* s, int32_t* count, double* planes) {
  TvrStatus rc = itvrObjectCheckReadable(s, TVR_T_SCENE);
  if (rc != TVR_OK) return rc;
  if (!count || !planes) return TVR_NULL_OUTPUT;
  *count = s->num_planes;
  // Copies as many planes as are set, so the caller needs room for up to 24 doubles to cover six
  // planes.
  memcpy(planes, s->planes, sizeof(double) * 4 * static_cast<size_t>(s->num_planes));
  return TVR_OK;
}

TvrStatus TvrDumpFirstSceneTree() {
  TvrSceneMgr* mgr = scene_mgr();
  if (!mgr || mgr->num_scenes == 0) return TVR_OK;
  out_printf("******Dump of Tree of 1st Scene******\n");
  return TvrNodeVisit(static_cast<TvrScene*>(mgr->scenes[0])->root, nullptr, nullptr, nullptr,
                      dump_node, nullptr);
}

// ---- Synchronisation ----

namespace {

// Picks the one scheme to expand. With schemes A and B and the name B, A gives TVR_WALK_NEXT and B
// gives TVR_WALK_DOWN; coming back up ends the level, so no second scheme is entered. An empty
// name accepts the first scheme, and a name that matches none ends in TVR_WALK_STOP.
int sync_model(TvrNode*, TvrMdlref*, const double*, TvrMdlscheme*, const wchar16* name, void*,
               int32_t, TvrModelFrame*, int32_t previous, void*, void* current, void* next,
               int32_t* decision) {
  if (previous == TVR_WALK_UP || !current) {
    *decision = TVR_WALK_UP;
    return 0;
  }
  *decision = TVR_WALK_DOWN;
  if (name && name[0] && wstr_cmp(static_cast<TvrMdlscheme*>(current)->name, name) != 0)
    *decision = next ? TVR_WALK_NEXT : TVR_WALK_STOP;
  return 0;
}

int sync_enter(TvrNode*, TvrMdlref*, const double*, TvrMdlscheme*, const wchar16*, void*, int32_t,
               TvrModelFrame*, int32_t, int16_t* keep) {
  *keep = 1;
  return 0;
}

int sync_added(TvrNode*, TvrMdlref*, const double*, TvrMdlscheme*, const wchar16*, void*, int32_t,
               TvrModelFrame*, int32_t, int32_t, TvrNode*) {
  return 0;
}

int sync_scheme(TvrNode*, TvrMdlref*, const double*, TvrMdlscheme*, const wchar16*, void*,
                int32_t, TvrModelFrame*, int32_t previous, void*, void* current, void* next,
                int32_t* decision) {
  // Having come up, the current entry is done and only a following one counts. After the other
  // answers the current entry is entered if there is one, so two entries give down, next, down,
  // up.
  if (previous == TVR_WALK_UP)
    *decision = next ? TVR_WALK_NEXT : TVR_WALK_UP;
  else if (previous == TVR_WALK_DOWN || previous == TVR_WALK_NEXT || previous == TVR_WALK_STOP)
    *decision = current ? TVR_WALK_DOWN : next ? TVR_WALK_NEXT : TVR_WALK_UP;
  return 0;
}

}  // namespace

TvrStatus TvrSceneSyncWithModel(TvrScene* scene, TvrModel* model, const wchar16* scheme_name) {
  wchar16 name[80] = {0};
  // A name too long for a scheme matches none: the expansion stops at once.
  if (scheme_name) {
    if (wstr_len(scheme_name) >= 80) name[0] = u'\x1';
    else wstr_copy(name, scheme_name);
  }
  // The type test also guards the log line, which reads the model's name.
  if (tvrGetDebugOption(TVR_DBG_LIFECYCLE) && itvrObjectIsA(model, TVR_T_MODEL))
    itvrLogf("TVR: synching scene with model %ws\n", model->name);
  TvrNode* root = nullptr;
  // The status is not looked at: root simply stays null if the scene is refused, and the clearing
  // below is skipped.
  TvrSceneGetRootNode(scene, &root);
  if (root) {
    TvrArray kids = nullptr;
    int32_t count = 0;
    // The children are gathered before the first deletion, so the loop doesn't depend on a list
    // that shrinks as nodes go.
    TvrNodeGetChildren(root, &count, &kids);
    for (int i = 0; i < count; ++i) TvrNodeDelete(static_cast<TvrNode*>(kids[i]));
    if (kids) TvrArrayFree(&kids);
  }
  // Stays null if the model is of the wrong type or has no scheme to offer. The old children are
  // gone by then, so a failed expansion doesn't bring the former tree back.
  TvrMdlscheme* scheme = nullptr;
  if (itvrObjectIsA(model, TVR_T_MODEL)) TvrModelFindMdlscheme(model, nullptr, &scheme);
  return TvrNodeExpandMdlscheme(root, nullptr, nullptr, scheme, name, 0, sync_model, sync_enter,
                                sync_added, sync_scheme);
}

void itvrSceneRegisterType(TvrSession* session) {
  itvrTypeRowSet(session, TVR_T_SCENE, "TVR_T_SCENE", sizeof(TvrScene), 1);
}
