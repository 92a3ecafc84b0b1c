// Scene nodes, scheme expansion, outline refresh and the node visit.
#include "tvr/tvrtoolkit/scene/tvr_node.h"
#include "tvr/tvrtoolkit/scene/tvr_bgq.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "coretools/vyk_fmt.h"
#include "basictk/ctmemmgr/xar.h"
#include "basictk/report/dbg_err.h"
#include "tvr/tvrtoolkit/core/tvr_appdata.h"
#include "tvr/tvrtoolkit/scene/tvr_gpu.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "tvr/tvrtoolkit/appearance/tvr_surfprop.h"

// Shared with the GPUs (tvr_gpu.cpp).
TvrStatus itvrPlacementFromApp(const double* placement, TvrM4x3** made);

namespace {

bool is_node(const void* p) { return p && itvrObjectIsA(p, TVR_T_NODE); }
TvrNode* parent_node(const TvrNode* n) {
  return is_node(n->hh.p_host_object) ? static_cast<TvrNode*>(n->hh.p_host_object) : nullptr;
}
TvrNode* child(const TvrNode* n, int i) { return static_cast<TvrNode*>(n->children.array[i]); }

void placeholder_changed(TvrNode* n) { itvrNodeUpdateBackupSurfprop(n); }

void release_scheme(TvrNode* n) {
  if (!n->scheme) return;
  itvrMdlschemeRemoveNode(n->scheme, n);
  itvrObjectDropUse(n->scheme);
  n->scheme = nullptr;
}

// The scheme's node list forgets a node when the scheme goes.
void detach_from_scheme(void* node) {
  auto* n = static_cast<TvrNode*>(node);
  if (!n->scheme) return;
  itvrObjectDropUse(n->scheme);
  n->scheme = nullptr;
  itvrNodeComputeBox(n);
  itvrNodeMarkChanged(n);
}

// A reference goes: the nodes standing for it go first.
void reference_going(TvrMdlref* ref) {
  auto* scheme = static_cast<TvrMdlscheme*>(ref->hh.p_host_object);
  if (!scheme) return;
  std::vector<TvrNode*> doomed;
  for (int i = 0; i < scheme->num_nodes; ++i) {
    auto* host = static_cast<TvrNode*>(scheme->nodes[i]);
    for (int c = 0; c < host->children.count; ++c)
      if (child(host, c)->ref == ref) doomed.push_back(child(host, c));
  }
  for (TvrNode* n : doomed) {
    TvrNode* parent = parent_node(n);
    if (itvrNodeDeleteSubtree(n) == TVR_OK && itvrNodeFree(n) == TVR_OK && parent)
      itvrNodeMarkChanged(parent);
  }
}

void gpu_changed(void* node) {
  auto* n = static_cast<TvrNode*>(node);
  itvrNodeComputeBox(n);
  itvrNodeMarkChanged(n);
}

void compose(const TvrM4x3* first, const TvrM4x3* then, TvrM4x3* out) {
  TvrM4x3 a = *first;
  tvrM4x3MultM4x3(&a, then, out);
}

}  // namespace

// ---- Placeholder translucency ----

namespace {

constexpr const wchar16* kBackupKey = u"TVR_BACKUP_SURFPROP";
std::atomic<int32_t> g_replace_counter{0};

// The scheme's own front surface property with its use and push values, as
// it was before the placeholders made it translucent (surfprop null: none).
struct SurfpropBackup {
  void* surfprop;
  int32_t use;
  int32_t push;
};

void free_backup(void* value) { rlsmem(value); }

// The replacement goes with its own appearance; the textures its copied
// references name belong to the backed-up appearance.
void delete_replacement(TvrMdlscheme* scheme) {
  void* current = nullptr;
  if (!itvrSurfpropMgr()) return;  // stopped first; it freed the replacement
  if (TvrPCGetSurfprop(scheme, 0, &current, nullptr, nullptr) != TVR_OK || !current) return;
  auto* sp = static_cast<TvrSurfprop*>(current);
  if (sp->p_appearance) TvrAppearanceDelete(sp->p_appearance);
  TvrSurfpropDelete(sp);
}

}  // namespace

void itvrNodeUpdateBackupSurfprop(TvrNode* node) {
  if (!node) return;
  int16_t flag = node->placeholder_children > 0 && node->children.count > 0 ? 1 : 0;
  node->translucent = flag;
  TvrMdlscheme* scheme = node->scheme;
  if (!scheme) return;
  // Shutdown stops the materials before the scenes: what the scheme shows
  // then is gone already, and nothing is made any more.
  if (!itvrSurfpropMgr() || !itvrAppearanceMgr()) return;
  void* stored = nullptr;
  bool has_backup = TvrObjectGetAppdataPointer(scheme, kBackupKey, &stored) == TVR_OK;
  auto* backup = static_cast<SurfpropBackup*>(stored);
  if (!flag) {
    if (!has_backup) return;
    delete_replacement(scheme);
    if (backup && backup->surfprop)
      TvrPCSetSurfprop(scheme, 0, backup->surfprop, backup->use, backup->push);
    else
      TvrPCClearSurfprop(scheme, 0);
    TvrObjectDeleteAppdata(scheme, kBackupKey);
    return;
  }
  TvrSurfprop* replacement = nullptr;
  if (!has_backup) {
    backup = static_cast<SurfpropBackup*>(getmem(sizeof(SurfpropBackup)));
    void* current = nullptr;
    int32_t use = 0, push = 0;
    if (TvrPCGetSurfprop(scheme, 0, &current, &use, &push) == TVR_OK && current) {
      *backup = {current, use, push};
    } else {
      *backup = {nullptr, 0, 3};
    }
    if (TvrObjectSetAppdataPointer(scheme, kBackupKey, backup) != TVR_OK) {
      rlsmem(backup);
      return;
    }
    TvrObjectSetAppdataDestroyFunc(scheme, kBackupKey, free_backup);
  } else {
    void* current = nullptr;
    if (TvrPCGetSurfprop(scheme, 0, &current, nullptr, nullptr) == TVR_OK)
      replacement = static_cast<TvrSurfprop*>(current);
  }
  if (!backup) return;
  if (!replacement) {
    wchar16 name[TVR_NAME_SIZE];
    vyk_wsprintf(name, "tmp_replace_app%d", static_cast<int>(g_replace_counter.fetch_add(1)));
    TvrAppearance* app = nullptr;
    TvrStatus rc = TvrAppearanceCreate(name, &app);
    if (rc == TVR_OK) {
      TvrSurfprop* from = static_cast<TvrSurfprop*>(backup->surfprop);
      if (!from) itvrGetStandardSurfprop(&from);
      TvrAppearance* source = from ? from->p_appearance : nullptr;
      if (source) itvrAppearanceCopyProperties(source, app);
      TvrAppearanceSetFlags(app, 0xFFFFFFFFu);
    } else if (rc != TVR_EXISTS) {
      return;
    }
    if (TvrSurfpropCreate(&replacement) != TVR_OK) return;
    TvrSurfpropSetAppearance(replacement, app);
  }
  double fraction = static_cast<double>(node->placeholder_children) / node->children.count;
  if (fraction < 0.2) fraction = 0.2;
  if (replacement->p_appearance) TvrAppearanceSetTransparency(replacement->p_appearance, 1.0 - fraction);
  TvrPCSetSurfprop(scheme, 0, replacement, backup->use, backup->push);
}

int itvrNodeCanParent(const void* object) {
  return is_node(object) || (object && itvrObjectIsA(object, TVR_T_SCENE));
}

void itvrNodeComputeBox(TvrNode* n) {
  itvrBoxInvalidate(&n->box);
  if (n->scheme) itvrBoxUnion(&n->box, &n->scheme->outline);
  for (int i = 0; i < n->gpus.count; ++i)
    itvrBoxUnion(&n->box, &static_cast<TvrGPU*>(n->gpus.array[i])->outline);
}

void itvrNodeMarkChanged(TvrNode* n) {
  TvrRevision* r = itvrRevisionGet(2);
  int32_t value = itvrGetRevision(r);
  itvrRevisionMarkChanged(r);
  for (TvrNode* p = n; p && p->stamp != value; p = parent_node(p)) p->stamp = value;
}

namespace {
std::atomic<int64_t> g_live_nodes{0};  // nodes made and not yet freed, in every scene
}  // namespace

TvrStatus itvrNodeCreate(void* parent, TvrMdlref* ref, const double* placement,
                         TvrMdlscheme* scheme, TvrNode** out) {
  if ((parent && !itvrNodeCanParent(parent)) || !out) return TVR_INVALID;
  *out = nullptr;
  void* made = nullptr;
  if (itvrObjectInit(itvrGetContext(), &made, TVR_T_NODE) != TVR_OK) return TVR_FAILED;
  g_live_nodes.fetch_add(1, std::memory_order_relaxed);
  auto* n = static_cast<TvrNode*>(made);
  if (itvrPlacementFromApp(placement, &n->placement) != TVR_OK) n->placement = nullptr;
  // An identity given at creation is kept.
  if (placement && !n->placement) tvrM4x3CreateFromApp(placement, &n->placement);
  n->hh.p_host_object = parent;
  n->ref = ref;
  if (ref) itvrObjectAddUse(ref);
  itvrChildListInit(&n->gpus, n, TVR_T_GPU);
  itvrChildListInit(&n->children, n, TVR_T_NODE);
  itvrPairClear(&n->pc);
  itvrBoxInvalidate(&n->outline);
  n->scheme = scheme;
  if (scheme) {
    itvrObjectAddUse(scheme);
    itvrMdlschemeAddNode(scheme, n);
  }
  itvrNodeComputeBox(n);
  *out = n;
  return TVR_OK;
}

TvrStatus itvrNodeFree(TvrNode* n) {
  if (!n) return TVR_FAILED;
  rlsmem_and_null(&n->placement);
  itvrChildListFree(&n->children);
  while (n->gpus.count > 0) {
    void* gpu = n->gpus.array[n->gpus.count - 1];
    itvrRefarrayRemove(&n->gpus.array, &n->gpus.count, gpu);
    if (itvrObjectDelete(&gpu) != TVR_OK) return TVR_FAILED;
  }
  itvrChildListFree(&n->gpus);
  if (TvrNode* p = parent_node(n)) {
    if (itvrRefarrayRemove(&p->children.array, &p->children.count, n) != TVR_OK) return TVR_FAILED;
    if (n->scheme && n->scheme->placeholder) {
      p->placeholder_children--;
      placeholder_changed(p);
    }
  }
  release_scheme(n);
  if (n->ref) itvrObjectDropUse(n->ref);
  n->ref = nullptr;
  itvrPairFree(&n->pc);
  g_live_nodes.fetch_sub(1, std::memory_order_relaxed);
  void* handle = n;
  return itvrObjectFree(&handle);
}

TvrStatus itvrNodeDeleteSubtree(TvrNode* n) {
  // Post-order with a heap stack: any depth.
  std::vector<TvrNode*> stack{n};
  while (!stack.empty()) {
    TvrNode* top = stack.back();
    if (top->children.count > 0) {
      stack.push_back(child(top, top->children.count - 1));
      continue;
    }
    stack.pop_back();
    if (top != n && itvrNodeFree(top) != TVR_OK) return TVR_FAILED;
  }
  return TVR_OK;
}

TvrStatus TvrNodeCreateChild(TvrNode* parent, TvrMdlref* ref, const double* placement,
                             TvrMdlscheme* scheme, TvrNode** out) {
  if (out) *out = nullptr;
  TvrStatus rc = itvrObjectBeginChange(parent, TVR_T_NODE);
  if (rc != TVR_OK) return rc;
  if ((ref && !itvrObjectIsA(ref, TVR_T_MDLREF)) || !scheme ||
      !itvrObjectIsA(scheme, TVR_T_MDLSCHEME))
    return TVR_WRONG_TYPE;
  if (!out) return TVR_NULL_OUTPUT;
  if (ref) {
    if (!parent_node(parent)) return TVR_FAILED;
    if (tvrGetDebugOption(TVR_DBG_VERIFY_ALL) &&
        !itvrMdlschemeCheckMdlref(parent->scheme, ref, scheme))
      return TVR_FAILED;
  }
  if (g_live_nodes.load(std::memory_order_relaxed) >= kTvrMaxSceneNodes) return TVR_STRUCTURE_LIMIT;
  TvrNode* n = nullptr;
  if (itvrNodeCreate(parent, ref, placement, scheme, &n) != TVR_OK) return TVR_FAILED;
  itvrRefarrayAdd(&parent->children.array, &parent->children.count, n);
  if (scheme->placeholder) {
    parent->placeholder_children++;
    placeholder_changed(parent);
  }
  if (scheme->outline.outline_aspects & 1u) itvrNodeMarkChanged(n);
  *out = n;
  return TVR_OK;
}

TvrStatus TvrNodeDelete(TvrNode* n) {
  TvrStatus rc = itvrObjectBeginChange(n, TVR_T_NODE);
  if (rc != TVR_OK) return rc;
  TvrNode* parent = parent_node(n);
  if (!parent) return TVR_FAILED;
  if (itvrNodeDeleteSubtree(n) != TVR_OK || itvrNodeFree(n) != TVR_OK) return TVR_FAILED;
  itvrNodeMarkChanged(parent);
  return TVR_OK;
}

TvrStatus TvrNodeGetTarget(TvrNode* n, TvrMdlscheme** out) {
  TvrStatus rc = itvrObjectCheckReadable(n, TVR_T_NODE);
  if (rc != TVR_OK) return rc;
  if (!out) return TVR_NULL_OUTPUT;
  *out = n->scheme;
  return n->scheme ? TVR_OK : TVR_NOT_FOUND;
}

TvrStatus TvrNodeGetOwner(TvrNode* n, TvrMdlref** out) {
  TvrStatus rc = itvrObjectCheckReadable(n, TVR_T_NODE);
  if (rc != TVR_OK) return rc;
  if (!out) return TVR_NULL_OUTPUT;
  *out = n->ref;
  return n->ref ? TVR_OK : TVR_NOT_FOUND;
}

TvrStatus TvrNodeGetChildren(TvrNode* n, int32_t* count, TvrArray* array) {
  TvrStatus rc = itvrObjectCheckReadable(n, TVR_T_NODE);
  if (rc != TVR_OK) return rc;
  if (!count || !array) return TVR_NULL_OUTPUT;
  return tvri_ptr_array_set(array, count, n->children.array, n->children.count);
}

TvrStatus TvrNodeGetOutline(TvrNode* n, double* out) {
  TvrStatus rc = itvrObjectCheckReadable(n, TVR_T_NODE);
  if (rc != TVR_OK) return rc;
  if (!out) return TVR_NULL_OUTPUT;
  if (itvrUpdateOutlines() != TVR_OK) return TVR_FAILED;
  itvrBoxToDoubles(&n->outline, out);
  return TVR_OK;
}

TvrStatus TvrNodeGetTransform(TvrNode* n, double* out) {
  TvrStatus rc = itvrObjectCheckReadable(n, TVR_T_NODE);
  if (rc != TVR_OK) return rc;
  if (!out) return TVR_NULL_OUTPUT;
  if (!n->placement) return TVR_NOT_FOUND;
  tvrM4x3ToAppM4x3(n->placement, out);
  return TVR_OK;
}

TvrStatus TvrNodeSetTransform(TvrNode* n, const double* placement) {
  TvrStatus rc = itvrObjectBeginChange(n, TVR_T_NODE);
  if (rc != TVR_OK) return rc;
  TvrM4x3* made = nullptr;
  if ((rc = itvrPlacementFromApp(placement, &made)) != TVR_OK) return rc;
  rlsmem_and_null(&n->placement);
  n->placement = made;
  if (TvrNode* p = parent_node(n)) itvrNodeMarkChanged(p);
  return TVR_OK;
}

TvrStatus TvrNodeFindByIdPath(TvrNode* n, int32_t count, const int32_t* ids, TvrNode** out) {
  TvrStatus rc = itvrObjectCheckReadable(n, TVR_T_NODE);
  if (rc != TVR_OK) return rc;
  if (!out) return TVR_NULL_OUTPUT;
  if (count > 0 && !ids) return TVR_INVALID;
  TvrNode* at = n;
  for (int i = 0; i < count; ++i) {
    TvrNode* next = nullptr;
    for (int c = 0; c < at->children.count && !next; ++c)
      if (child(at, c)->hh.hdr.id == ids[i]) next = child(at, c);
    if (!next) return TVR_NOT_FOUND;
    at = next;
  }
  *out = at;
  return TVR_OK;
}

TvrStatus TvrNodeGetRootNode(TvrNode* n, TvrNode** out) {
  TvrStatus rc = itvrObjectBeginChange(n, TVR_T_NODE);
  if (rc != TVR_OK) return rc;
  if (!out) return TVR_WRONG_TYPE;
  TvrNode* at = n;
  while (TvrNode* p = parent_node(at)) at = p;
  *out = at;
  return TVR_OK;
}

TvrStatus itvrNodeChangeMdlscheme(TvrNode* n, TvrMdlscheme* scheme) {
  if (!n) return TVR_NOT_FOUND;
  if (n->scheme && n->scheme->placeholder) {
    if (TvrNode* p = parent_node(n)) {
      p->placeholder_children--;
      placeholder_changed(p);
    } else {
      // Reported, not fatal: one odd tree must not stop the library.
      tvrSetStatus(TVR_FAILED_WITH_MESSAGE, "itvrNodeChangeMdlscheme has placeholder with top node");
    }
  }
  release_scheme(n);
  n->scheme = scheme;
  if (scheme) {
    itvrObjectAddUse(scheme);
    itvrMdlschemeAddNode(scheme, n);
  }
  itvrNodeComputeBox(n);
  itvrNodeMarkChanged(n);
  return TVR_OK;
}

// ---- Walks ----

TvrStatus itvrNodeTraverse(TvrNode* n, int16_t visit_root, TvrNodeFn fn, void* data) {
  if (!n || !fn) return TVR_FAILED;
  std::vector<TvrNode*> stack{n};
  while (!stack.empty()) {
    TvrNode* top = stack.back();
    stack.pop_back();
    if (top != n || visit_root) {
      int rc = fn(top, data);
      if (rc != 0) return rc;
    }
    for (int c = top->children.count - 1; c >= 0; --c) stack.push_back(child(top, c));
  }
  return TVR_OK;
}

TvrStatus itvrNodeStampSubtree(TvrNode* root) {
  int32_t value = itvrGetRevision(itvrRevisionGet(1));
  return itvrNodeTraverse(root, 1, [](TvrNode* n, void* v) {
    if (n->scheme) {
      if (n->scheme->outline_stamp == *static_cast<int32_t*>(v)) {
        itvrNodeComputeBox(n);
        itvrNodeMarkChanged(n);
      } else {
        n->scheme->outline_stamp = 0;
      }
    }
    return 0;
  }, &value);
}

TvrStatus itvrNodeComputeOutline(TvrNode* root) {
  int32_t value = itvrGetRevision(itvrRevisionGet(2));
  if (root->stamp != value) return TVR_OK;
  struct Frame {
    TvrNode* node;
    int index;
    TvrM4x3 matrix;
  };
  std::vector<Frame> stack;
  stack.reserve(20);
  Frame first{root, 0, {}};
  tvrM4x3Identity(&first.matrix);
  root->outline = root->box;
  stack.push_back(first);
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.index < f.node->children.count) {
      TvrNode* c = child(f.node, f.index++);
      if (c->stamp != value) {
        c->stamp = 0;
        // Its old outline stands; it still counts in the parent.
        if (c->outline.outline_aspects & 1u) {
          TvrM4x3 m;
          tvrM4x3Identity(&m);
          if (c->placement) m = *c->placement;
          if (c->ref) compose(&m, &c->ref->placement, &m);
          itvrBoxUnionTransformed(&f.node->outline, &m, &c->outline);
        }
        continue;
      }
      Frame next{c, 0, {}};
      tvrM4x3Identity(&next.matrix);
      if (c->placement) next.matrix = *c->placement;
      if (c->ref) compose(&next.matrix, &c->ref->placement, &next.matrix);
      c->outline = c->box;
      stack.push_back(next);
      continue;
    }
    Frame done = f;
    stack.pop_back();
    if (!stack.empty() && (done.node->outline.outline_aspects & 1u))
      itvrBoxUnionTransformed(&stack.back().node->outline, &done.matrix, &done.node->outline);
  }
  return TVR_OK;
}

// ---- Node visit ----

TvrStatus TvrNodeVisit(TvrNode* n, void* client, const double* transforms, TvrNodeVisitPre pre,
                       TvrNodeVisitFn visit, TvrNodeVisitFn post) {
  TvrStatus rc = itvrObjectCheckReadable(n, TVR_T_NODE);
  if (rc != TVR_OK) return rc;
  // Visits with transforms need a space object and a view reference: they
  // are TvrNodeVisitTransformed's (tvr_nodevisit.h).
  if (transforms) return TVR_INVALID;
  struct Frame {
    TvrNode* node;
    int index;
  };
  std::vector<Frame> stack{{n, 0}};
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.index >= f.node->children.count) {
      TvrNode* done = f.node;
      stack.pop_back();
      if (!stack.empty() && post) {
        int r = post(done, client, static_cast<int32_t>(stack.size()));
        if (r != 0) return r;
      }
      continue;
    }
    TvrNode* c = child(f.node, f.index++);
    int32_t depth = static_cast<int32_t>(stack.size());
    int16_t keep = 1;
    if (pre) {
      int r = pre(c, client, depth, &keep);
      if (r != 0) return r;
      if (!keep) continue;
    }
    if (visit) {
      int r = visit(c, client, depth);
      if (r != 0) return r;
    }
    stack.push_back({c, 0});
  }
  return TVR_OK;
}

// ---- Expansion ----

namespace {

struct Expansion {
  TvrNode* node;
  TvrMdlref* ref;
  const double* placement;
  TvrMdlscheme* scheme;
  const wchar16* name;
  int16_t pass_stack;
  TvrExpandLevelFn model_fn;
  TvrExpandEnterFn enter_fn;
  TvrExpandAddedFn added_fn;
  TvrExpandLevelFn scheme_fn;
  std::vector<TvrModelFrame> frames;
  std::vector<TvrModel*> path;
  // One entry per expanded scheme level: its reference, scheme and node. A
  // level whose enter callback did not keep it has no node yet; it gets one
  // when a level below it is kept.
  struct Level {
    TvrNode* node;
    TvrMdlref* ref;
    TvrMdlscheme* scheme;
  };
  std::vector<Level> levels;
  int64_t instances = 0;  // model levels walked: shared sub-assemblies multiply them
};

enum { kStop = -1 };

TvrModelFrame* stack_of(Expansion& e) {
  if (!e.pass_stack) return nullptr;
  e.frames[0].depth = static_cast<int32_t>(e.frames.size());
  return e.frames.data();
}

void* at(void** array, int32_t count, int32_t i) {
  return i >= 0 && i < count ? array[i] : nullptr;
}

// A child of parent that stands for ref and shows scheme, made when absent.
TvrStatus node_for(TvrNode* parent, TvrMdlref* ref, TvrMdlscheme* scheme, TvrNode** out,
                   bool* made) {
  *made = false;
  for (int c = 0; c < parent->children.count; ++c) {
    TvrNode* k = child(parent, c);
    if (k->ref == ref && k->scheme == scheme) {
      *out = k;
      return TVR_OK;
    }
  }
  *made = true;
  return TvrNodeCreateChild(parent, ref, nullptr, scheme, out);
}

TvrStatus scheme_level(Expansion& e, TvrMdlscheme* s, int32_t previous);

// Gives every level without a node one, top down, each under the node of
// the level above; counts the nodes made.
TvrStatus materialise_levels(Expansion& e, int32_t* made_count) {
  for (size_t k = 1; k < e.levels.size(); ++k) {
    Expansion::Level& l = e.levels[k];
    if (l.node) continue;
    bool made = false;
    TvrStatus rc = node_for(e.levels[k - 1].node, l.ref, l.scheme, &l.node, &made);
    if (rc != TVR_OK) return rc;
    if (made) ++*made_count;
  }
  return TVR_OK;
}

// A referenced model's level, below the scheme level on top of e.levels.
TvrStatus model_level(Expansion& e, TvrMdlref* ref, TvrModel* m) {
  int32_t j = 0;
  int32_t previous = TVR_WALK_DOWN;
  for (;;) {
    void** schemes = m->schemes;
    int32_t n = m->num_schemes;
    int32_t decision = 0;
    int32_t depth = static_cast<int32_t>(e.frames.size());
    int rc = e.model_fn(e.node, e.ref, e.placement, e.scheme, e.name, m, depth, stack_of(e),
                        previous, at(schemes, n, j - 1), at(schemes, n, j), at(schemes, n, j + 1),
                        &decision);
    if (rc != 0) return rc;
    switch (decision) {
      case TVR_WALK_UP: return TVR_OK;
      case TVR_WALK_STOP: return kStop;
      case TVR_WALK_PREV:
        if (j - 1 < 0) return TVR_WALK_STEP;
        --j;
        previous = decision;
        continue;
      case TVR_WALK_NEXT:
        if (j + 1 >= n) return TVR_WALK_STEP;
        ++j;
        previous = decision;
        continue;
      case TVR_WALK_DOWN: break;
      default: return TVR_WALK_STEP;
    }
    auto* s = static_cast<TvrMdlscheme*>(at(schemes, n, j));
    if (!s) return TVR_WALK_STEP;
    TvrModelFrame f{s, j, e.frames.back().placement, 0};
    e.frames.push_back(f);
    int16_t keep = 0;
    rc = e.enter_fn(e.node, e.ref, e.placement, e.scheme, e.name, s,
                    static_cast<int32_t>(e.frames.size()), stack_of(e), decision, &keep);
    if (rc != 0) return rc;
    e.levels.push_back({nullptr, ref, s});
    if (keep) {
      int32_t made = 0;
      TvrStatus made_rc = materialise_levels(e, &made);
      if (made_rc != TVR_OK) return made_rc;
      if (made > 0) {
        rc = e.added_fn(e.node, e.ref, e.placement, e.scheme, e.name, s,
                        static_cast<int32_t>(e.frames.size()), stack_of(e), decision, made,
                        e.levels.back().node);
        if (rc != 0) return rc;
      }
    }
    TvrStatus below = scheme_level(e, s, decision);
    e.levels.pop_back();
    e.frames.pop_back();
    if (below != TVR_OK) return below;
    previous = TVR_WALK_UP;
  }
}

// A scheme's level: its references, one after another.
TvrStatus scheme_level(Expansion& e, TvrMdlscheme* s, int32_t previous) {
  int32_t i = 0;
  for (;;) {
    void** refs = s->mdlrefs.array;
    int32_t n = s->mdlrefs.count;
    int32_t decision = 0;
    int rc = e.scheme_fn(e.node, e.ref, e.placement, e.scheme, e.name, s,
                         static_cast<int32_t>(e.frames.size()), stack_of(e), previous,
                         at(refs, n, i - 1), at(refs, n, i), at(refs, n, i + 1), &decision);
    if (rc != 0) return rc;
    switch (decision) {
      case TVR_WALK_UP: return TVR_OK;
      case TVR_WALK_STOP: return kStop;
      case TVR_WALK_PREV:
        if (i - 1 < 0) return TVR_WALK_STEP;
        --i;
        previous = decision;
        continue;
      case TVR_WALK_NEXT:
        if (i + 1 >= n) return TVR_WALK_STEP;
        ++i;
        previous = decision;
        continue;
      case TVR_WALK_DOWN: break;
      default: return TVR_WALK_STEP;
    }
    auto* ref = static_cast<TvrMdlref*>(at(refs, n, i));
    if (!ref) return TVR_WALK_STEP;
    TvrModel* m = ref->model;
    // No model, or one already on the path: as if walked.
    if (m && std::find(e.path.begin(), e.path.end(), m) == e.path.end()) {
      if (static_cast<int32_t>(e.path.size()) > kTvrMaxModelNesting ||
          ++e.instances > kTvrMaxModelInstances)
        return TVR_STRUCTURE_LIMIT;
      TvrModelFrame rf{ref, i, {}, 0};
      compose(&ref->placement, &e.frames.back().placement, &rf.placement);
      e.frames.push_back(rf);
      e.frames.push_back({m, 0, rf.placement, 0});
      e.path.push_back(m);
      TvrStatus below = model_level(e, ref, m);
      e.path.pop_back();
      e.frames.pop_back();
      e.frames.pop_back();
      if (below != TVR_OK) return below;
    }
    previous = TVR_WALK_UP;
  }
}

}  // namespace

TvrStatus TvrNodeExpandMdlscheme(TvrNode* node, TvrMdlref* ref, const double* placement,
                                 TvrMdlscheme* scheme, const wchar16* name, int16_t pass_stack,
                                 TvrExpandLevelFn model_fn, TvrExpandEnterFn enter_fn,
                                 TvrExpandAddedFn added_fn, TvrExpandLevelFn scheme_fn) {
  TvrStatus rc = itvrObjectBeginChange(node, TVR_T_NODE);
  if (rc != TVR_OK) return rc;
  if (!scheme || !itvrObjectIsA(scheme, TVR_T_MDLSCHEME)) return TVR_WRONG_TYPE;
  if (!model_fn || !enter_fn || !added_fn || !scheme_fn) return TVR_NULL_OUTPUT;
  auto* model = static_cast<TvrModel*>(scheme->hh.p_host_object);
  if (!model) {
    dbg_err_crash("TvrNodeExpandMdlscheme", "Error getting object host");
    return TVR_FAILED;
  }
  Expansion e{node, ref, placement, scheme, name, pass_stack, model_fn, enter_fn, added_fn,
              scheme_fn, {}, {}, {}};
  TvrModelFrame mf{model, 0, {}, 0};
  tvrM4x3Identity(&mf.placement);
  e.frames.push_back(mf);
  e.frames.push_back({scheme, 0, mf.placement, 0});
  e.path.push_back(model);
  TvrNode* first = nullptr;
  if ((rc = TvrNodeCreateChild(node, ref, placement, scheme, &first)) != TVR_OK) {
    dbg_err_crash("TvrNodeExpandMdlscheme", "Error creating Node for Mdlscheme");
    return rc;
  }
  int r = added_fn(node, ref, placement, scheme, name, scheme, 2, stack_of(e), -1, 1, first);
  if (r != 0) return r;
  e.levels.push_back({first, ref, scheme});
  rc = scheme_level(e, scheme, -1);
  return rc == kStop ? TVR_OK : rc;
}

// ---- Type row ----

namespace {
int node_delete_handler(void** handle) {
  auto* n = static_cast<TvrNode*>(*handle);
  if (itvrNodeDeleteSubtree(n) != TVR_OK || itvrNodeFree(n) != TVR_OK) return TVR_FAILED;
  *handle = nullptr;
  return 0;
}
}  // namespace

void itvrNodeRegisterType(TvrSession* session) {
  itvrTypeRowSet(session, TVR_T_NODE, "TVR_T_NODE", sizeof(TvrNode), 1);
  tvrTypeRow(TVR_T_NODE)->delete_handler = node_delete_handler;
  itvrChildListRegister(TVR_T_NODE, TVR_T_GPU, offsetof(TvrNode, gpus));
  itvrChildListRegister(TVR_T_NODE, TVR_T_NODE, offsetof(TvrNode, children));
  itvrPCRegisterType(TVR_T_NODE, offsetof(TvrNode, pc));
  itvrMdlschemeSetNodeDetachHook(detach_from_scheme);
  itvrMdlrefSetGoingHooks(reference_going, itvrBGQReferenceGoing);
  itvrGCSetNodeHook(gpu_changed);
}
