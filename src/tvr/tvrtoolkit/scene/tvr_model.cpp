// Models, the model manager, schemes, references and the model walk.
#include "tvr/tvrtoolkit/scene/tvr_model.h"

#include <atomic>
#include <cstring>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "basictk/baselib/thr.h"
#include "coretools/codeset.h"
#include "basictk/ctmemmgr/ct_sort.h"
#include "coretools/ct_string.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "coretools/wstr.h"
#include "basictk/ctmemmgr/xar.h"
#include "basictk/report/dbg_err.h"
#include "tvr/tvrtoolkit/scene/tvr_gpu.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"

namespace {

// The three hooks are empty until their setters run, and each caller tests for null, so schemes
// and references can be deleted with no node or task code attached.
TvrNodeDetachFn g_node_detach;
TvrMdlrefGoingFn g_ref_nodes_going;
TvrMdlrefGoingFn g_ref_tasks_going;

// Holds the manager's mutex for a scope, so each early return in the calls below releases it. The
// constructor reads m_->lock, so a null manager has to be ruled out before one of these is made.
class MgrLock {
 public:
  explicit MgrLock(TvrModelMgr* m) : m_(m) { thrLockMutex(m_->lock); }
  ~MgrLock() { thrUnlockMutex(m_->lock); }
  MgrLock(const MgrLock&) = delete;
  MgrLock& operator=(const MgrLock&) = delete;

 private:
  TvrModelMgr* m_;
};

// Orders the manager's model list by kept name. find_locked does a binary search on that list, so
// a model's name must not change while the model is listed, or later searches would miss it.
int compare_names(const void* a, const void* b) {
  if (a == b) return 0;
  return wstr_cmp(static_cast<const TvrModel*>(a)->name, static_cast<const TvrModel*>(b)->name);
}

// A key record for searching by name.
struct NameKey {
  TvrObjectHeader hdr;
  uintptr_t hash;
  const wchar16* name;
};
// compare_names reads the key through a TvrModel pointer, so name has to sit at the same offset in
// both types. The hash stays zero in the key, as the comparison doesn't look at it.
static_assert(offsetof(NameKey, name) == offsetof(TvrModel, name));

// Under the manager lock: the model of a lower-case name, or null.
TvrModel* find_locked(TvrModelMgr* mgr, const wchar16* lower) {
  NameKey key{};
  key.name = lower;
  int at = bsearch_index(mgr->num_models, compare_names, &key, mgr->models);
  return at >= 0 ? static_cast<TvrModel*>(mgr->models[at]) : nullptr;
}

// The placeholder's count moves on both threads (references made by the
// worker's loads, merges and deletions on the host), so uses count atomically.
void release_model_use(TvrModel* m) {
  if (m) itvrObjectDropUse(m);
}

// Every reference that points at the model lets go of it.
void clear_incoming(TvrModel* model) {
  TvrLibraryContext* c = itvrGetContext();
  TvrModelMgr* mgr = itvrModelMgr();
  std::vector<TvrModel*> all;
  if (mgr) {
    MgrLock hold(mgr);
    // The pointers are copied out so that the lock is held for the copying alone. The walk over
    // schemes and references below runs without it.
    for (int i = 0; i < mgr->num_models; ++i) all.push_back(static_cast<TvrModel*>(mgr->models[i]));
  }
  if (c && c->placeholder_model) all.push_back(static_cast<TvrModel*>(c->placeholder_model));
  for (TvrModel* m : all) {
    for (int s = 0; s < m->num_schemes; ++s) {
      auto* scheme = static_cast<TvrMdlscheme*>(m->schemes[s]);
      for (int r = 0; r < scheme->mdlrefs.count; ++r) {
        auto* ref = static_cast<TvrMdlref*>(scheme->mdlrefs.array[r]);
        if (ref->model != model) continue;
        // The use is dropped before the pointer is cleared, since the pointer is what says which
        // model to release. model_rev moves with it, so a holder of the old revision can tell that
        // the reference changed.
        release_model_use(ref->model);
        ref->model = nullptr;
        ref->model_rev++;
      }
    }
  }
}

TvrStatus lower_name(const wchar16* name, wchar16* out) {
  return itvrNameCopy(name, out) == TVR_OK ? TVR_OK : TVR_INVALID;
}

// The count that tvri_ptr_array_set reports is dropped, as the callers have set their own. Any
// failure in there comes back as TVR_FAILED.
TvrStatus fill_array(TvrArray* array, void* const* items, int32_t n) {
  int32_t count = 0;
  return tvri_ptr_array_set(array, &count, items, n) == TVR_OK ? TVR_OK : TVR_FAILED;
}

// The reading calls that copy an object's kept name.
template <class T>
TvrStatus copy_name(T* obj, int32_t type, wchar16* buffer) {
  TvrStatus rc = itvrObjectCheckReadable(obj, type);
  if (rc != TVR_OK) return rc;
  if (!buffer) return TVR_NULL_OUTPUT;
  wstr_copy(buffer, obj->name);
  return TVR_OK;
}

// The reading calls that hand out a copy of a child list: list(obj) gives
// (items, count) once the handle passed its check.
template <class T, class List>
TvrStatus copy_list(T* obj, int32_t type, int32_t* count, TvrArray* array, List list) {
  TvrStatus rc = itvrObjectCheckReadable(obj, type);
  if (rc != TVR_OK) return rc;
  if (!count || !array) return TVR_NULL_OUTPUT;
  auto [items, n] = list(obj);
  *count = n;
  return fill_array(array, items, n);
}

}  // namespace

TvrModelMgr* itvrModelMgr() {
  TvrLibraryContext* c = itvrGetContext();
  return c ? static_cast<TvrModelMgr*>(c->managers[TVR_MGR_MODEL]) : nullptr;
}

// ---- Models ----

TvrStatus itvrModelCreate(TvrLibraryContext* context, const wchar16* name, TvrModel** out) {
  // Builds a model with its default scheme but doesn't enter it in the manager. TvrModelCreate
  // does that itself, and the placeholder relies on staying out of the list. TvrModelCreate calls
  // this with the manager lock held, so nothing here may take that lock.
  if (!out) return TVR_NULL_OUTPUT;
  *out = nullptr;
  if (tvrGetDebugOption(TVR_DBG_LIFECYCLE)) itvrLogf("TVR: creating model %ws\n", name ? name : u"");
  wchar16 lower[80];
  if (lower_name(name, lower) != TVR_OK) return TVR_INVALID;
  void* made = nullptr;
  if (itvrObjectInit(context, &made, TVR_T_MODEL) != TVR_OK) return TVR_FAILED;
  auto* m = static_cast<TvrModel*>(made);
  m->name = wstr_dup(lower);
  m->name_hash = itvrNameHash(lower);
  TvrMdlscheme* def = nullptr;
  // Each model starts with a scheme whose name is empty. If that scheme can't be made, the name
  // and the object are given back and *out stays null, so no model without a default scheme gets
  // out.
  if (itvrMdlschemeCreate(context, u"", m, &def) != TVR_OK) {
    rlsmem(m->name);
    itvrObjectFree(&made);
    return TVR_FAILED;
  }
  // itvrMdlschemeCreate sets the link from scheme to model but not the entry in the model's list.
  // The append and the added use complete it, and they put the default scheme at index 0, where an
  // unnamed visit starts.
  tvri_array_append(reinterpret_cast<TvrArray*>(&m->schemes), &m->num_schemes, def);
  itvrObjectAddUse(def);
  *out = m;
  return TVR_OK;
}

TvrStatus TvrModelCreate(const wchar16* name, TvrModel** out) {
  TvrModelMgr* mgr = itvrModelMgr();
  if (out) *out = nullptr;
  if (!mgr || tvrGetStatus() > TVR_GATE_READ) return TVR_NOT_STARTED;
  if (tvrGateChange() != TVR_OK) return TVR_FAILED;
  wchar16 lower[80];
  if (lower_name(name, lower) != TVR_OK) return TVR_INVALID;
  // One lock across find, construct and insert: a racing creator of the
  // same name finds this model instead of failing to insert its own.
  MgrLock hold(mgr);
  // An existing model is handed back along with TVR_EXISTS, so a caller can treat that status as a
  // successful lookup. The name was lowered first, so names that differ in case alone meet the
  // same entry.
  if (TvrModel* found = find_locked(mgr, lower)) {
    if (out) *out = found;
    return TVR_EXISTS;
  }
  TvrModel* m = nullptr;
  TvrStatus rc = itvrModelCreate(itvrGetContext(), lower, &m);
  if (rc != TVR_OK) return rc;
  // The insert keeps the list in compare_names order, which the search in find_locked depends on.
  // Appending at the end would break lookups.
  rc = itvrSortedListInsert(&mgr->models, &mgr->num_models, m, compare_names);
  if (rc != TVR_OK) {
    tvrSetStatus(TVR_INTERNAL, "TvrModelCreate: unable to add model to model manager");
    return rc;
  }
  if (out) *out = m;
  return TVR_OK;
}

// Adds no use for the caller, so the pointer stays good only as long as something else keeps the
// model. Unlike TvrModelMgrGetModels, this call doesn't go through the read gate.
TvrStatus TvrModelFind(const wchar16* name, TvrModel** out) {
  TvrModelMgr* mgr = itvrModelMgr();
  if (out) *out = nullptr;
  if (!mgr) return TVR_NOT_STARTED;
  wchar16 lower[80];
  if (lower_name(name, lower) != TVR_OK) return TVR_INVALID;
  MgrLock hold(mgr);
  TvrModel* m = find_locked(mgr, lower);
  if (!m) return TVR_NOT_FOUND;
  if (out) *out = m;
  return TVR_OK;
}

TvrStatus TvrModelMgrGetModels(int32_t* count, TvrArray* array) {
  if (tvrGateRead() != TVR_OK) return TVR_FAILED;
  if (!count) return TVR_NULL_OUTPUT;
  TvrModelMgr* mgr = itvrModelMgr();
  if (!mgr) return TVR_NOT_STARTED;
  MgrLock hold(mgr);
  *count = mgr->num_models;
  // A null array asks for the count alone. Otherwise the count and the pointers are taken under
  // one lock and so describe the same moment.
  if (!array) return TVR_OK;
  return fill_array(array, mgr->models, mgr->num_models);
}

// The order matters: the schemes go first, with their references to other models, then the
// references pointing here are cleared, and the memory is freed last. A failing scheme stops the
// deletion with the model still listed and its remaining schemes in place.
TvrStatus itvrModelDelete(TvrModel* model) {
  if (!model) return TVR_FAILED;
  if (tvrGetDebugOption(TVR_DBG_LIFECYCLE)) itvrLogf("TVR: deleting model %ws\n", model->name);
  int deleted = 0;
  // itvrMdlschemeDelete takes the scheme out of model->schemes, which is what makes this loop end.
  // TVR_INCONSISTENT is reported only when an earlier scheme has gone already, as the model is
  // then partly emptied.
  while (model->num_schemes > 0) {
    if (itvrMdlschemeDelete(static_cast<TvrMdlscheme*>(model->schemes[0])) != TVR_OK) {
      if (deleted)
        tvrSetStatus(TVR_INCONSISTENT, "TvrModelDelete fails but some Mdlschemes are already deleted");
      return TVR_FAILED;
    }
    ++deleted;
  }
  clear_incoming(model);
  rlsmem_and_null(&model->name);
  rlsmem_and_null(&model->alt_name);
  if (model->schemes) XAR_FREE(&model->schemes);
  TvrModelMgr* mgr = itvrModelMgr();
  if (mgr) {
    MgrLock hold(mgr);
    itvrRefarrayRemove(&mgr->models, &mgr->num_models, model);  // absent: the placeholder
  }
  void* handle = model;
  return itvrObjectFree(&handle);
}

TvrStatus TvrModelDelete(TvrModel* model) {
  TvrStatus rc = itvrObjectBeginChange(model, TVR_T_MODEL);
  if (rc != TVR_OK) return rc;
  return itvrModelDelete(model);
}

TvrStatus TvrModelGetName(TvrModel* model, wchar16* buffer) {
  return copy_name(model, TVR_T_MODEL, buffer);
}

TvrStatus TvrModelGetMdlschemes(TvrModel* model, int32_t* count, TvrArray* array) {
  return copy_list(model, TVR_T_MODEL, count, array,
                   [](TvrModel* m) { return std::pair(m->schemes, m->num_schemes); });
}

TvrStatus TvrModelFindMdlscheme(TvrModel* model, const wchar16* name, TvrMdlscheme** out) {
  TvrStatus rc = itvrObjectCheckReadable(model, TVR_T_MODEL);
  if (rc != TVR_OK) return rc;
  if (!out) return TVR_NULL_OUTPUT;
  *out = nullptr;
  // A null name leaves the buffer empty and so finds the default scheme. itvrPlaceholderCreate
  // uses this to reach the placeholder's scheme.
  wchar16 lower[80] = u"";
  if (name && lower_name(name, lower) != TVR_OK) return TVR_INVALID;
  for (int i = 0; i < model->num_schemes; ++i) {
    auto* s = static_cast<TvrMdlscheme*>(model->schemes[i]);
    if (wstr_cmp(s->name, lower) == 0) {
      *out = s;
      return TVR_OK;
    }
  }
  return TVR_NOT_FOUND;
}

TvrStatus TvrModelCreateMdlscheme(TvrModel* model, const wchar16* name, TvrMdlscheme** out) {
  if (out) *out = nullptr;
  TvrStatus rc = itvrObjectBeginChange(model, TVR_T_MODEL);
  if (rc != TVR_OK) return rc;
  wchar16 lower[80];
  if (lower_name(name, lower) != TVR_OK) return TVR_INVALID;
  // The check for an equal name costs a pass over the schemes and runs only with this debug
  // option. Without it callers have to keep names distinct, because TvrModelFindMdlscheme returns
  // the first match.
  if (tvrGetDebugOption(TVR_DBG_VERIFY_ALL)) {
    for (int i = 0; i < model->num_schemes; ++i)
      if (wstr_cmp(static_cast<TvrMdlscheme*>(model->schemes[i])->name, lower) == 0)
        return TVR_DUPLICATE_SCHEME;
  }
  TvrMdlscheme* s = nullptr;
  if (itvrMdlschemeCreate(itvrGetContext(), lower, model, &s) != TVR_OK) return TVR_FAILED;
  tvri_array_append(reinterpret_cast<TvrArray*>(&model->schemes), &model->num_schemes, s);
  itvrObjectAddUse(s);
  model->schemes_rev++;
  if (out) *out = s;
  return TVR_OK;
}

TvrStatus TvrModelSetAltName(TvrModel* model, const wchar16* name) {
  TvrStatus rc = itvrObjectBeginChange(model, TVR_T_MODEL);
  if (rc != TVR_OK) return rc;
  // The alternative name can be set once: a second call fails and leaves the first name in place,
  // and a null name can't be used to clear it.
  if (model->alt_name || !name) return TVR_FAILED;
  model->alt_name = wstr_dup(name);
  return TVR_OK;
}

TvrStatus TvrModelGetAltName(TvrModel* model, wchar16* buffer) {
  TvrStatus rc = itvrObjectCheckReadable(model, TVR_T_MODEL);
  if (rc != TVR_OK) return rc;
  if (!buffer) return TVR_NULL_OUTPUT;
  // An unset name reads as an empty string with TVR_OK. The name was kept in full as given,
  // without the lowering or the 80-element limit of the main name, so the buffer must fit whatever
  // was set.
  wstr_copy(buffer, model->alt_name ? model->alt_name : u"");
  return TVR_OK;
}

// ---- Traversal ----

namespace {

// The path from the top model to the current place. Frames run model, scheme, reference, model,
// scheme and so on, so depth 5 means the walk is in a scheme of a model referenced once from the
// top.
struct Walk {
  std::vector<TvrModelFrame> frames;  // grows as the stack grows
  void push(void* object, int32_t index, const TvrM4x3& placement) {
    TvrModelFrame f{};
    f.object = object;
    f.index = index;
    f.placement = placement;
    frames.push_back(f);
  }
  // Compares with the frames on the current path, not with everything visited. A model used twice
  // side by side is walked twice, while one that contains itself is caught.
  bool model_on_path(const TvrModel* m) const {
    for (const TvrModelFrame& f : frames)
      if (f.object == m) return true;
    return false;
  }
};

// An index outside the list gives null, so the walk can ask for the neighbours at index - 1 and
// index + 1 without testing for the ends.
void* child_at(void* object, bool model_level, int32_t i) {
  if (model_level) {
    auto* m = static_cast<TvrModel*>(object);
    return i >= 0 && i < m->num_schemes ? m->schemes[i] : nullptr;
  }
  auto* s = static_cast<TvrMdlscheme*>(object);
  return i >= 0 && i < s->mdlrefs.count ? s->mdlrefs.array[i] : nullptr;
}

}  // namespace

// Runs a loop steered by the callbacks instead of recursing. Model and scheme levels take turns,
// and at each step the matching callback sees the previous, current and next child and sets the
// next move. A nonzero callback result ends the walk and is returned unchanged; a move to a child
// that isn't there gives TVR_WALK_STEP.
TvrStatus TvrModelTraverse(TvrModel* model, void* client, int16_t pass_stack,
                           TvrModelWalkFn model_fn, TvrModelWalkFn scheme_fn) {
  TvrStatus rc = itvrObjectCheckReadable(model, TVR_T_MODEL);
  if (rc != TVR_OK) return rc;
  if (!model_fn || !scheme_fn) return TVR_NULL_OUTPUT;
  Walk w;
  w.frames.reserve(60);
  TvrM4x3 identity;
  tvrM4x3Identity(&identity);
  w.push(model, 0, identity);
  bool model_level = true;
  // No move has been made yet, so the first callback sees -1, which is meant to differ from the
  // moves it tests for.
  int32_t previous = -1;
  for (;;) {
    TvrModelFrame& top = w.frames.back();
    int32_t depth = static_cast<int32_t>(w.frames.size());
    void* prev = child_at(top.object, model_level, top.index - 1);
    void* cur = child_at(top.object, model_level, top.index);
    void* next = child_at(top.object, model_level, top.index + 1);
    TvrModelFrame* stack = nullptr;
    if (pass_stack) {
      // The first frame carries the stack's current size, which is how the TvrModelStackGet calls
      // check an index. The pointer goes into the vector's own storage, so it holds for this
      // callback only: a later push may move the frames.
      w.frames[0].depth = depth;
      stack = w.frames.data();
    }
    int32_t decision = 0;
    int r = (model_level ? model_fn : scheme_fn)(model, client, top.object, depth, stack, previous,
                                                 prev, cur, next, &decision);
    if (r != 0) return r;
    previous = decision;
    switch (decision) {
      case TVR_WALK_UP:
        if (model_level && depth == 1) return TVR_OK;
        if (model_level) {
          // Two frames go here because entering a referenced model pushed two, the reference and
          // its model. The walk lands in the scheme that holds the reference, with its index still
          // on it.
          w.frames.pop_back();
          w.frames.pop_back();
          model_level = false;
        } else {
          w.frames.pop_back();
          model_level = true;
        }
        break;
      case TVR_WALK_DOWN: {
        if (!cur) return TVR_WALK_STEP;
        // Copied because a push can move the frames and leave top dangling.
        TvrM4x3 inherited = top.placement;
        if (model_level) {
          w.push(cur, 0, inherited);
          model_level = false;
          break;
        }
        auto* ref = static_cast<TvrMdlref*>(cur);
        // The frame and its index stay as they are, so the scheme callback is called again for the
        // same reference, as if its model had been walked. If A refers to B and B back to A, the
        // second A is refused here.
        if (!ref->model || w.model_on_path(ref->model)) {
          // A missing model, or a cycle: counted as walked.
          previous = TVR_WALK_UP;
          break;
        }
        TvrM4x3 placed;
        // The reference's own placement is combined with the one inherited from the frames above,
        // so nested placements accumulate. Both new frames get the result, and the schemes below
        // the model copy it.
        tvrM4x3MultM4x3(&ref->placement, &inherited, &placed);
        w.push(ref, 0, placed);
        w.push(ref->model, 0, placed);
        model_level = true;
        break;
      }
      case TVR_WALK_PREV:
      case TVR_WALK_NEXT: {
        int32_t step = decision == TVR_WALK_PREV ? -1 : 1;
        if (!child_at(top.object, model_level, top.index + step)) return TVR_WALK_STEP;
        top.index += step;
        break;
      }
      case TVR_WALK_STOP:
        return TVR_OK;
      default:
        return TVR_WALK_STEP;
    }
  }
}

TvrStatus TvrModelStackGetTransform(const TvrModelFrame* stack, int32_t index, double* out) {
  // With five frames on the stack, indexes 0 to 4 are accepted. The depth is written only when the
  // walk was asked to pass its stack; otherwise the callback gets a null stack, which is refused
  // here too.
  if (!stack || index < 0 || index >= stack[0].depth) return TVR_WRONG_TYPE;
  if (!out) return TVR_NULL_OUTPUT;
  tvrM4x3ToAppM4x3(&stack[index].placement, out);
  return TVR_OK;
}

TvrStatus TvrModelStackGetObject(const TvrModelFrame* stack, int32_t index, void** out) {
  if (!stack || index < 0 || index >= stack[0].depth) return TVR_WRONG_TYPE;
  if (!out) return TVR_NULL_OUTPUT;
  *out = stack[index].object;
  return TVR_OK;
}

// ---- The model visit ----

namespace {

// The visit's state, passed as the traversal's client pointer. It lives on the stack of
// TvrModelVisitByName, and the user's own client sits inside it. An empty scheme_name means no
// filter.
struct VisitBlock {
  TvrModelVisitPre pre;
  TvrModelVisitFn descend;
  TvrModelVisitFn post;
  void* client;
  wchar16 scheme_name[80];
};

// Picks one scheme in each model. Coming back up from a scheme leads straight out of the model, so
// the remaining schemes are not visited. With no filter that is the scheme at index 0; with one,
// the walk steps along until the names match.
int visit_model_level(TvrModel*, void* client, void* object, int32_t, TvrModelFrame*,
                      int32_t previous, void*, void* current, void* next, int32_t* decision) {
  auto* b = static_cast<VisitBlock*>(client);
  (void)object;
  if (previous == TVR_WALK_UP || !current) {
    *decision = TVR_WALK_UP;
    return 0;
  }
  *decision = TVR_WALK_DOWN;
  if (b->scheme_name[0] && wstr_cmp(static_cast<TvrMdlscheme*>(current)->name, b->scheme_name) != 0)
    *decision = next ? TVR_WALK_NEXT : TVR_WALK_STOP;
  return 0;
}

// Turns the moves into pre, descend and post calls. Arriving at a reference by DOWN or NEXT runs
// pre and descend, then enters its model; returning by UP runs post and goes on. A reference cut
// off as a cycle also returns by UP, so its descend call still gets its post call.
int visit_scheme_level(TvrModel* top, void* client, void*, int32_t depth, TvrModelFrame* stack,
                       int32_t previous, void*, void* current, void* next, int32_t* decision) {
  auto* b = static_cast<VisitBlock*>(client);
  auto* ref = static_cast<TvrMdlref*>(current);
  // Goes to the next reference if there is one, else leaves the scheme. At depth 2 the scheme
  // belongs to the top model, so the walk stops; at 5, 8 and deeper it goes up to the reference
  // that led there.
  auto onward = [&] { *decision = next ? TVR_WALK_NEXT : depth > 2 ? TVR_WALK_UP : TVR_WALK_STOP; };
  if (previous == TVR_WALK_DOWN || previous == TVR_WALK_NEXT) {
    // A reference whose model is gone (or never came) is skipped.
    int16_t keep = ref && ref->model ? 1 : 0;
    // pre may clear keep to pass over the reference and its whole subtree. Neither descend nor
    // post is then called for it.
    if (keep && b->pre) {
      int r = b->pre(top, ref, b->client, depth, stack, &keep);
      if (r) return r;
    }
    if (!keep) {
      onward();
      return 0;
    }
    if (b->descend) {
      int r = b->descend(top, ref, b->client, depth, stack);
      if (r) return r;
    }
    *decision = TVR_WALK_DOWN;
    return 0;
  }
  if (previous == TVR_WALK_UP) {
    if (ref && b->post) {
      int r = b->post(top, ref, b->client, depth, stack);
      if (r) return r;
    }
    onward();
    return 0;
  }
  *decision = previous;
  return 0;
}

}  // namespace

TvrStatus TvrModelVisitByName(TvrModel* model, void* client, const wchar16* scheme_name,
                              int16_t pass_stack, TvrModelVisitPre pre, TvrModelVisitFn descend,
                              TvrModelVisitFn post) {
  VisitBlock b{};
  b.pre = pre;
  b.descend = descend;
  b.post = post;
  b.client = client;
  if (scheme_name) {
    // A name longer than the block holds can match no scheme.
    if (wstr_len(scheme_name) >= 80) return TVR_OK;
    // Lowered because schemes made through TvrModelCreateMdlscheme keep lower-case names and the
    // comparison is exact.
    wstr_lower_copy(scheme_name, b.scheme_name);
  }
  return TvrModelTraverse(model, &b, pass_stack, visit_model_level, visit_scheme_level);
}

namespace {

// State for visiting each model's contents once. The set starts with the top model, so a reference
// back to it is reported but not entered.
struct OnceBlock {
  TvrModelVisitFn fn;
  void* client;
  std::unordered_set<TvrModel*> entered;
};

// A reference's frames: the reference, its model, the model's scheme.
constexpr int32_t kFramesPerLevel = 3;

int once_pre(TvrModel* top, TvrMdlref* ref, void* client, int32_t depth, TvrModelFrame* stack,
             int16_t* keep) {
  auto* b = static_cast<OnceBlock*>(client);
  // Scheme frames lie at depths 2, 5, 8 and so on, which this turns into nesting 0, 1, 2. The
  // limit is tested before fn runs, so a reference at that nesting is not reported.
  if ((depth - 2) / kFramesPerLevel >= kTvrMaxModelNesting) return TVR_STRUCTURE_LIMIT;
  int r = b->fn(top, ref, b->client, depth, stack);
  if (r) return r;
  *keep = b->entered.insert(ref->model).second ? 1 : 0;
  return 0;
}

}  // namespace

TvrStatus itvrModelVisitReferencesOnce(TvrModel* model, void* client, TvrModelVisitFn fn) {
  if (!fn) return TVR_NULL_OUTPUT;
  OnceBlock b{fn, client, {model}};
  // No scheme name is given, so the first scheme of each model is followed, and fn gets a null
  // stack.
  return TvrModelVisitByName(model, &b, nullptr, 0, once_pre, nullptr, nullptr);
}

// ---- Schemes ----

TvrStatus itvrMdlschemeCreate(TvrLibraryContext* context, const wchar16* name, TvrModel* model,
                              TvrMdlscheme** out) {
  // The name is kept as given, so callers lower it first. The limit leaves room for the
  // terminator: 79 characters pass, 80 do not. An empty name is valid and marks the default
  // scheme.
  if (!name || wstr_len(name) >= 80 || !model) return TVR_INVALID;
  if (!out) return TVR_NULL_OUTPUT;
  *out = nullptr;
  void* made = nullptr;
  if (itvrObjectInit(context, &made, TVR_T_MDLSCHEME) != TVR_OK) return TVR_FAILED;
  auto* s = static_cast<TvrMdlscheme*>(made);
  s->name = wstr_dup(name);
  s->name_hash = itvrNameHash(name);
  s->hh.p_host_object = model;
  itvrChildListInit(&s->gpus, s, TVR_T_GPU);
  itvrChildListInit(&s->mdlrefs, s, TVR_T_MDLREF);
  itvrPairClear(&s->pc);
  itvrBoxInvalidate(&s->outline);
  s->outline.outline_aspects = 0;
  *out = s;
  return TVR_OK;
}

TvrStatus itvrMdlschemeDelete(TvrMdlscheme* s) {
  // Empties the scheme from the outside in: nodes are detached, then GPUs and references are
  // deleted, and last the scheme leaves its model. A failure part way keeps the scheme in its
  // model with whatever is left.
  if (!s) return TVR_FAILED;
  for (int i = s->num_nodes - 1; i >= 0; --i) {
    void* node = s->nodes[i];
    // The node is off the list before the hook hears of it, so the hook finds no entry for it
    // here.
    xar_remove(&s->nodes, i, 1);
    s->num_nodes--;
    if (g_node_detach) g_node_detach(node);
  }
  if (s->nodes) XAR_FREE(&s->nodes);
  int deleted = 0;
  while (s->gpus.count > 0) {
    void* gpu = s->gpus.array[s->gpus.count - 1];
    itvrRefarrayRemove(&s->gpus.array, &s->gpus.count, gpu);
    if (itvrObjectDelete(&gpu) != TVR_OK) {
      // The GPU left the list before its deletion was tried, so a failure puts it back. The scheme
      // then still lists a GPU that still exists.
      itvrRefarrayAdd(&s->gpus.array, &s->gpus.count, gpu);
      if (deleted)
        tvrSetStatus(TVR_INCONSISTENT, "TvrMdlschemeDelete fails but some GPUs are already deleted");
      return TVR_FAILED;
    }
    ++deleted;
  }
  itvrChildListFree(&s->gpus);
  deleted = 0;
  while (s->mdlrefs.count > 0) {
    auto* ref = static_cast<TvrMdlref*>(s->mdlrefs.array[s->mdlrefs.count - 1]);
    // TvrMdlrefDelete removes the reference from this list itself, so the count falls with each
    // success and the loop needs no removal of its own.
    if (TvrMdlrefDelete(ref) != TVR_OK) {
      if (deleted)
        tvrSetStatus(TVR_INCONSISTENT, "TvrMdlschemeDelete fails but some Mdlrefs are already deleted");
      return TVR_FAILED;
    }
    ++deleted;
  }
  itvrChildListFree(&s->mdlrefs);
  rlsmem_and_null(&s->name);
  itvrPairFree(&s->pc);
  auto* model = static_cast<TvrModel*>(s->hh.p_host_object);
  if (model) {
    if (itvrRefarrayRemove(&model->schemes, &model->num_schemes, s) != TVR_OK) return TVR_FAILED;
    model->schemes_rev++;
  }
  void* handle = s;
  return itvrObjectFree(&handle);
}

TvrStatus TvrMdlschemeDelete(TvrMdlscheme* scheme) {
  TvrStatus rc = itvrObjectBeginChange(scheme, TVR_T_MDLSCHEME);
  if (rc != TVR_OK) return rc;
  return itvrMdlschemeDelete(scheme);
}

TvrStatus TvrMdlschemeGetName(TvrMdlscheme* scheme, wchar16* buffer) {
  return copy_name(scheme, TVR_T_MDLSCHEME, buffer);
}

TvrStatus TvrMdlschemeGetMdlrefs(TvrMdlscheme* scheme, int32_t* count, TvrArray* array) {
  return copy_list(scheme, TVR_T_MDLSCHEME, count, array, [](TvrMdlscheme* s) {
    return std::pair(s->mdlrefs.array, s->mdlrefs.count);
  });
}

TvrStatus TvrMdlschemeCreateMdlref(TvrMdlscheme* scheme, int32_t id, const double* placement,
                                   TvrModel* model, TvrMdlref** out) {
  if (out) *out = nullptr;
  TvrStatus rc = itvrObjectBeginChange(scheme, TVR_T_MDLSCHEME);
  if (rc != TVR_OK) return rc;
  // The id -1 is refused. A reference that makes a cycle of models is not refused here;
  // TvrModelTraverse and teardown deal with those.
  if (!itvrObjectIsA(model, TVR_T_MODEL) || id == -1) return TVR_INVALID;
  if (tvrGetDebugOption(TVR_DBG_VERIFY_ALL)) {
    for (int i = 0; i < scheme->mdlrefs.count; ++i)
      if (tvrHeader(scheme->mdlrefs.array[i])->id == id) return TVR_INVALID;
  }
  // The placement is converted before the object is made, so a bad matrix returns with nothing to
  // undo. A null placement means identity.
  TvrM4x3 m;
  if (!placement)
    tvrM4x3Identity(&m);
  else if (tvrAppM4x3ToM4x3(placement, &m) != 0)
    return TVR_INVALID;
  void* made = nullptr;
  if (itvrObjectInit(itvrGetContext(), &made, TVR_T_MDLREF) != TVR_OK) return TVR_FAILED;
  auto* ref = static_cast<TvrMdlref*>(made);
  ref->hh.hdr.id = id;
  ref->hh.p_host_object = scheme;
  ref->model = model;
  // The reference holds a use on the model until TvrMdlrefDelete or clear_incoming drops it.
  // tvrMMgrTerminate reads these counts to choose its order.
  itvrObjectAddUse(model);
  ref->placement = m;
  itvrRefarrayAdd(&scheme->mdlrefs.array, &scheme->mdlrefs.count, ref);
  scheme->mdlrefs_rev++;
  if (out) *out = ref;
  return TVR_OK;
}

void itvrMdlschemeSetNodeDetachHook(TvrNodeDetachFn fn) { g_node_detach = fn; }

namespace {
// Orders nodes by address. itvrMdlschemeAddNode and itvrMdlschemeRemoveNode must share this order,
// as both search the same array with it.
int compare_pointers(const void* key, const void* element) {
  if (key == element) return 0;
  return element < key ? 1 : -1;
}
}  // namespace

TvrStatus itvrMdlschemeAddNode(TvrMdlscheme* s, void* node) {
  // The placeholder's scheme keeps no node list. Adding and removing both return TVR_OK for it, so
  // callers needn't tell it apart from other schemes.
  if (!s || s->placeholder) return TVR_OK;
  int at = 0;
  // The search also gives the place to insert at. With nodes at 0x10 and 0x30, adding 0x20 goes in
  // at index 1 and keeps the order. Finding the node already there is an error, since a node is
  // listed once.
  if (s->nodes && bsearch_ptr_array(s->num_nodes, compare_pointers, node, s->nodes, &at)) {
    tvrSetStatus(TVR_INCONSISTENT, "Model scheme has invalid node reference");
    return TVR_FAILED;
  }
  if (!s->nodes) s->nodes = static_cast<void**>(xar_alloc(0, sizeof(void*), 8));
  xar_insert(&s->nodes, at, 1, &node);
  s->num_nodes++;
  return TVR_OK;
}

TvrStatus itvrMdlschemeRemoveNode(TvrMdlscheme* s, void* node) {
  if (!s || s->placeholder) return TVR_OK;
  int at = 0;
  if (!s->nodes || !bsearch_ptr_array(s->num_nodes, compare_pointers, node, s->nodes, &at)) {
    tvrSetStatus(TVR_INCONSISTENT, "Model scheme missing node reference");
    return TVR_FAILED;
  }
  xar_remove(&s->nodes, at, 1);
  s->num_nodes--;
  return TVR_OK;
}

// Gives 1 when the reference is listed in s and the other scheme belongs to the model it points
// at. The list is compared by pointer, so ref itself must still be valid.
int itvrMdlschemeCheckMdlref(TvrMdlscheme* s, TvrMdlref* ref, TvrMdlscheme* referenced) {
  if (!s || !ref || !ref->model) return 0;
  bool listed = false;
  for (int i = 0; i < s->mdlrefs.count; ++i) listed |= s->mdlrefs.array[i] == ref;
  if (!listed) return 0;
  for (int i = 0; i < ref->model->num_schemes; ++i)
    if (ref->model->schemes[i] == referenced) return 1;
  return 0;
}

TvrStatus itvrMdlschemeComputeOutline(TvrMdlscheme* s) {
  if (!s) return TVR_FAILED;
  // Starting from an invalid box lets the first GPU set the bounds. Only the scheme's own GPUs
  // count, not the models it refers to, and a scheme without GPUs ends with the invalid box.
  itvrBoxInvalidate(&s->outline);
  for (int i = 0; i < s->gpus.count; ++i)
    itvrBoxUnion(&s->outline, &static_cast<const TvrGPU*>(s->gpus.array[i])->outline);
  // Nodes showing the scheme pick the change up at the next refresh.
  itvrObjectStampRevision(s, &s->outline_stamp);
  return TVR_OK;
}

// ---- References ----

void itvrMdlrefSetGoingHooks(TvrMdlrefGoingFn nodes, TvrMdlrefGoingFn tasks) {
  g_ref_nodes_going = nodes;
  g_ref_tasks_going = tasks;
}

TvrStatus TvrMdlrefDelete(TvrMdlref* ref) {
  TvrStatus rc = itvrObjectBeginChange(ref, TVR_T_MDLREF);
  if (rc != TVR_OK) return rc;
  // Both hooks run while the reference is still listed and still has its model, so they can read
  // either one. Tasks are told before nodes.
  if (g_ref_tasks_going) g_ref_tasks_going(ref);
  // Nodes that show the reference go first: none may name a freed one.
  if (g_ref_nodes_going) g_ref_nodes_going(ref);
  auto* scheme = static_cast<TvrMdlscheme*>(ref->hh.p_host_object);
  if (scheme && itvrRefarrayRemove(&scheme->mdlrefs.array, &scheme->mdlrefs.count, ref) != TVR_OK)
    return TVR_FAILED;
  if (scheme) scheme->mdlrefs_rev++;
  release_model_use(ref->model);
  ref->model = nullptr;
  void* handle = ref;
  return itvrObjectFree(&handle);
}

TvrStatus TvrMdlrefGetTransform(TvrMdlref* ref, double* out) {
  TvrStatus rc = itvrObjectCheckReadable(ref, TVR_T_MDLREF);
  if (rc != TVR_OK) return rc;
  if (!out) return TVR_NULL_OUTPUT;
  tvrM4x3ToAppM4x3(&ref->placement, out);
  return TVR_OK;
}

TvrStatus TvrMdlrefSetTransform(TvrMdlref* ref, const double* placement) {
  TvrStatus rc = itvrObjectBeginChange(ref, TVR_T_MDLREF);
  if (rc != TVR_OK) return rc;
  if (!placement) return TVR_INVALID;
  TvrM4x3 m;
  if (tvrAppM4x3ToM4x3(placement, &m) != 0) return TVR_INVALID;
  ref->placement = m;
  // Moving a reference doesn't alter these boxes, which come from the schemes' own GPUs. The
  // recomputation also renews their outline stamps, and that is what nodes showing the schemes
  // notice.
  if (ref->model)
    for (int i = 0; i < ref->model->num_schemes; ++i)
      itvrMdlschemeComputeOutline(static_cast<TvrMdlscheme*>(ref->model->schemes[i]));
  return TVR_OK;
}

TvrStatus TvrMdlrefGetModel(TvrMdlref* ref, TvrModel** out) {
  TvrStatus rc = itvrObjectCheckReadable(ref, TVR_T_MDLREF);
  if (rc != TVR_OK) return rc;
  if (!out) return TVR_NULL_OUTPUT;
  *out = ref->model;
  return TVR_OK;
}

// ---- Manager, placeholder, rows ----

TvrStatus itvrModelMgrInit(TvrLibraryContext* context) {
  if (!context) return TVR_FAILED;
  auto* mgr = static_cast<TvrModelMgr*>(getmem(sizeof(TvrModelMgr)));
  if (itvrObjectInitHeader(mgr, TVR_T_MODEL_MGR) != TVR_OK) {
    rlsmem(mgr);
    return TVR_FAILED;
  }
  // The lock exists before the manager is put in the context, because itvrModelMgr hands the
  // manager out from there and MgrLock uses the lock at once.
  mgr->lock = thrCreateMutex();
  context->managers[TVR_MGR_MODEL] = mgr;
  return TVR_OK;
}

// Call it while the node and GPU code can still handle deletions, as each model goes through the
// full itvrModelDelete. A failure returns with the manager and its lock still in the context.
TvrStatus tvrMMgrTerminate(TvrLibraryContext* context) {
  auto* mgr = context ? static_cast<TvrModelMgr*>(context->managers[TVR_MGR_MODEL]) : nullptr;
  if (!mgr) return TVR_OK;
  while (mgr->num_models > 0) {
    // Models no reference holds go first; what is left then is held only
    // by cycles, and goes anyway (its references let go as it goes).
    TvrModel* doomed = nullptr;
    for (int i = 0; i < mgr->num_models && !doomed; ++i)
      if (itvrObjectUseCount(mgr->models[i]) == 1)
        doomed = static_cast<TvrModel*>(mgr->models[i]);
    if (!doomed) doomed = static_cast<TvrModel*>(mgr->models[0]);
    if (itvrModelDelete(doomed) != TVR_OK) return TVR_FAILED;
  }
  if (mgr->models) XAR_FREE(&mgr->models);
  thrDeleteObject(mgr->lock);
  context->managers[TVR_MGR_MODEL] = nullptr;
  itvrObjectUncountInstance(mgr);
  rlsmem(mgr);
  return TVR_OK;
}

TvrStatus itvrPlaceholderCreate(TvrLibraryContext* context) {
  TvrModel* m = nullptr;
  // Made with itvrModelCreate, so it never enters the manager's list and TvrModelFind can't return
  // it.
  if (itvrModelCreate(context, u"BGLOAD_PLACEHOLDER", &m) != TVR_OK) return TVR_FAILED;
  m->hdr.ref_count = 1;  // held by the context
  TvrMdlscheme* s = nullptr;
  if (TvrModelFindMdlscheme(m, nullptr, &s) != TVR_OK) {
    itvrModelDelete(m);
    return TVR_FAILED;
  }
  s->placeholder = 1;
  context->placeholder_model = m;
  return TVR_OK;
}

TvrStatus itvrPlaceholderDelete(TvrLibraryContext* context) {
  auto* m = static_cast<TvrModel*>(context->placeholder_model);
  if (!m) return TVR_OK;
  // Cleared first so that nothing can pick the placeholder up from the context while it is being
  // taken apart. The references waiting on it are then emptied before its scheme goes.
  context->placeholder_model = nullptr;
  clear_incoming(m);
  return itvrModelDelete(m);
}

void itvrModelRegisterType(TvrSession* s) {
  itvrTypeRowSet(s, TVR_T_MODEL, "TVR_T_MODEL", sizeof(TvrModel), 1);
}

void itvrMdlrefRegisterType(TvrSession* s) {
  itvrTypeRowSet(s, TVR_T_MDLREF, "TVR_T_MDLREF", sizeof(TvrMdlref), 1);
}

void itvrMdlschemeRegisterType(TvrSession* s) {
  itvrTypeRowSet(s, TVR_T_MDLSCHEME, "TVR_T_MDLSCHEME", sizeof(TvrMdlscheme), 1);
  // The offsets tell shared code where a scheme keeps its two child lists. They name the same
  // fields that itvrMdlschemeCreate sets up with itvrChildListInit.
  itvrChildListRegister(TVR_T_MDLSCHEME, TVR_T_GPU, offsetof(TvrMdlscheme, gpus));
  itvrChildListRegister(TVR_T_MDLSCHEME, TVR_T_MDLREF, offsetof(TvrMdlscheme, mdlrefs));
  itvrPCRegisterType(TVR_T_MDLSCHEME, offsetof(TvrMdlscheme, pc));
}

// ---- Dumps ----

namespace {
TvrGpuDumpFn g_gpu_dump;

std::string nested(const char* prefix) { return std::string(prefix ? prefix : "") + "   "; }
}  // namespace

void itvrMdlschemeSetGpuDumpHook(TvrGpuDumpFn fn) { g_gpu_dump = fn; }

void itvrModelMgrDump(const char* prefix, int32_t depth) {
  TvrModelMgr* mgr = itvrModelMgr();
  if (!mgr) return;
  const char* p = prefix ? prefix : "";
  std::vector<TvrModel*> models;
  {
    MgrLock hold(mgr);
    // The list is copied under the lock and printed after it is released, so slow output doesn't
    // block other users of the manager.
    for (int i = 0; i < mgr->num_models; ++i) models.push_back(static_cast<TvrModel*>(mgr->models[i]));
  }
  out_printf("%s *********** Tvr Object *********** \n", p);
  out_printf("%s num_models: %d\n", p, static_cast<int>(models.size()));
  if (depth > 0) {
    out_printf("%s ---------- Models (Start) --------- \n", p);
    std::string inner = nested(p);
    for (TvrModel* m : models) itvrModelDump(m, inner.c_str(), depth - 1);
    out_printf("%s ---------- Models (End) ----------- \n", p);
  }
  out_printf("\n\n");
}

void itvrModelDump(const TvrModel* m, const char* prefix, int32_t depth) {
  if (!m) return;
  const char* p = prefix ? prefix : "";
  // Sized for three bytes for each of 80 characters, plus the terminator.
  char name[3 * 80 + 1];
  wstostr(name, m->name);
  out_printf("%s *********** TvrModel Object *********** \n", p);
  out_printf("%s name:        %s\n", p, name);
  out_printf("%s mdlschemes_rev:   %d\n", p, m->schemes_rev);
  out_printf("%s num_mdlschemes:   %d\n", p, m->num_schemes);
  if (depth > 0) {
    out_printf("%s ---------- Mdlschemes (Start) --------- \n", p);
    std::string inner = nested(p);
    for (int i = 0; i < m->num_schemes; ++i)
      itvrMdlschemeDump(static_cast<TvrMdlscheme*>(m->schemes[i]), inner.c_str(), depth - 1);
    out_printf("%s ---------- Mdlschemes (End) ----------- \n", p);
  }
}

void itvrMdlschemeDump(const TvrMdlscheme* s, const char* prefix, int32_t depth) {
  if (!s) return;
  const char* p = prefix ? prefix : "";
  std::string inner = nested(p);
  char name[3 * 80 + 1];
  wstostr(name, s->name);
  out_printf("%s *********** TvrMdlscheme Object *********** \n", p);
  out_printf("%s name:    %s\n", p, name);
  out_printf("%s num_gpus: %d\n", p, s->gpus.count);
  if (depth > 0) {
    out_printf("%s ---------- GPUs (Start) --------- \n", p);
    // With no GPU dump hook set, the loop ends at once and the two marker lines are printed with
    // nothing between them.
    for (int i = 0; g_gpu_dump && i < s->gpus.count; ++i)
      g_gpu_dump(s->gpus.array[i], inner.c_str(), depth - 1);
    out_printf("%s ---------- GPUs (End) ----------- \n", p);
  }
  out_printf("%s num_mdlrefs: %d\n", p, s->mdlrefs.count);
  if (depth > 0) {
    out_printf("%s ---------- Mdlrefs (Start) --------- \n", p);
    for (int i = 0; i < s->mdlrefs.count; ++i)
      itvrMdlrefDump(static_cast<TvrMdlref*>(s->mdlrefs.array[i]), inner.c_str(), depth - 1);
    out_printf("%s ---------- Mdlrefs (End) ----------- \n", p);
  }
  out_printf("%s mdlrefs_rev: %d\n", p, s->mdlrefs_rev);
  const float* b = s->outline.xyz_min_max;
  out_printf("%s outline:  (%5.2f, %5.2f, %5.2f) - (%5.2f, %5.2f, %5.2f)\n", p, double(b[0]),
             double(b[1]), double(b[2]), double(b[3]), double(b[4]), double(b[5]));
  out_printf("\n\n");
}

void itvrMdlrefDump(const TvrMdlref* r, const char* prefix, int32_t depth) {
  if (!r) return;
  const char* p = prefix ? prefix : "";
  out_printf("%s *********** TvrMdlref Object *********** \n", p);
  out_printf("%s id:   %d\n", p, r->hh.hdr.id);
  if (depth > 0) {
    out_printf("%s ---------- Model (Start) --------- \n", p);
    std::string inner = nested(p);
    // The depth is fixed at 0 so that the model prints its own fields and no schemes. Models can
    // refer to each other in a cycle, and following their schemes from here could repeat the same
    // ones at each level.
    itvrModelDump(r->model, inner.c_str(), 0);
    out_printf("%s ---------- Model (End) ----------- \n", p);
  }
  out_printf("%s model_rev: %d\n", p, r->model_rev);
}
