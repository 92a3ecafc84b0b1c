// Graphic selection paths, selected items and the hit-array order.
#include "tvr/tvrtoolkit/scene/tvr_select.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"
#include "tvr/tvrtoolkit/scene/tvr_gpu.h"
#include "tvr/tvrtoolkit/scene/tvr_model.h"
#include "tvr/tvrtoolkit/scene/tvr_node.h"
#include "tvr/tvrtoolkit/scene/tvr_segment.h"

namespace {

// Text picking; the viewer switches it off around its own picks.
std::atomic<int32_t> g_selection_option{1};

// Gives -1 for null and for a type without a row, which matches no real base type, so callers can
// compare the result without a null test of their own.
int32_t base_of(const void* object) {
  if (!object) return -1;
  TvrTypeInfo* row = tvrTypeRow(tvrHeader(const_cast<void*>(object))->obj_type);
  return row ? row->base_type : -1;
}

// Reads the object as a TvrHostedHeader, so the caller must already know that its type has a host.
void* host_of(const void* object) {
  return object ? static_cast<const TvrHostedHeader*>(object)->p_host_object : nullptr;
}

void raw_box(const TvrBBox& box, double* out) {
  for (int i = 0; i < 6; ++i) out[i] = box.xyz_min_max[i];
}

// A null source writes zeros, so an item created without a direction vector later reads back 0, 0,
// 0.
void copy3(double* dst, const double* src) {
  for (int i = 0; i < 3; ++i) dst[i] = src ? src[i] : 0.0;
}

}  // namespace

// ---- Selection paths ----

TvrStatus itvrGSCheckArgs(int32_t gstype, void* object, int32_t prim_id, TvrNode* node) {
  if (gstype < 0 || gstype > 5) return TVR_FAILED;
  // For a subtree or a node's GPUs the node is itself the target, so an object or an id beside it
  // is refused: (0, null, -1, node) passes, while (1, gpu, -1, node) fails.
  if (gstype <= 1) {
    if (!node) return TVR_FAILED;
    if (!itvrObjectIsA(node, TVR_T_NODE)) return TVR_WRONG_TYPE;
    if (object || prim_id != -1) return TVR_FAILED;
    return TVR_OK;
  }
  // The other kinds are traced up to their graphics container, in one step from a GPU and in two
  // from a segment. The container's base type then decides whether a path node is required or
  // forbidden.
  void* container = nullptr;
  if (gstype == 2) {
    if (!object || tvrGetStatus() > TVR_GATE_READ) return TVR_FAILED;
    container = object;
  } else if (gstype == 3) {
    if (!itvrObjectIsA(object, TVR_T_GPU)) return TVR_WRONG_TYPE;
    container = host_of(object);
  } else {
    if (!itvrObjectIsA(object, TVR_T_SEGMENT)) return TVR_WRONG_TYPE;
    // A symbol library's segment has no GPU, so no container.
    void* gpu = host_of(object);
    // The GPU test comes before the second host step because a segment's host may be a symbol
    // library. The null container that results is refused below with TVR_FAILED.
    container = itvrObjectIsA(gpu, TVR_T_GPU) ? host_of(gpu) : nullptr;
  }
  int32_t cbase = base_of(container);
  // A container below a node or model scheme is reached through a node, so one must be given. For
  // other containers that can hold GPUs the node must be null.
  if (cbase == TVR_T_NODE || cbase == TVR_T_MDLSCHEME) {
    if (!node) return TVR_FAILED;
    if (!itvrObjectIsA(node, TVR_T_NODE)) return TVR_WRONG_TYPE;
  } else if (!container || !itvrGCCanHoldGPUs(container) || node) {
    return TVR_FAILED;
  }
  // The id and the kind must agree in both directions: kind 5 with id -1 fails, and so does kind 4
  // with id 7.
  if ((gstype == 5) != (prim_id != -1)) return TVR_FAILED;
  return TVR_OK;
}

TvrStatus itvrGSCreate(int32_t gstype, void* object, int32_t prim_id, TvrNode* path, TvrGS** out) {
  TvrStatus rc = itvrGSCheckArgs(gstype, object, prim_id, path);
  if (rc != TVR_OK) return rc;
  auto* gs = static_cast<TvrGS*>(getmem_or_null(sizeof(TvrGS)));
  if (!gs) return TVR_FAILED;
  if ((rc = itvrObjectInitHeader(gs, TVR_T_GS)) != TVR_OK) {
    // Without a valid header the block is not yet a toolkit object, so it goes back through rlsmem
    // and not through itvrObjectFree.
    rlsmem(gs);
    return rc;
  }
  gs->gstype = gstype;
  gs->path = path;
  gs->object = object;
  gs->prim_id = prim_id;
  // The level starts at its upper limit, so a new path is covered in full until TvrGSSetLevel
  // lowers it.
  gs->level = gstype;
  *out = gs;
  return TVR_OK;
}

TvrStatus TvrGSCreate(int32_t gstype, void* object, int32_t prim_id, TvrNode* path, TvrGS** out) {
  // The gate is tested before the output is touched, so a call refused here leaves *out as it was.
  if (tvrGateChange() != TVR_OK) return TVR_FAILED;
  if (!out) return TVR_NULL_OUTPUT;
  *out = nullptr;
  return itvrGSCreate(gstype, object, prim_id, path, out);
}

TvrStatus itvrGSFree(TvrGS* gs) {
  if (!gs) return TVR_OK;
  // A holder has to clear this link before it calls, as itvrSelectedItemDelete does; otherwise its
  // own path is refused as in use. Null counts as already freed.
  if (gs->hh.p_host_object) return TVR_IN_USE;
  void* h = gs;
  return itvrObjectFree(&h);
}

TvrStatus TvrGSDelete(TvrGS* gs) {
  TvrStatus rc = itvrObjectBeginChange(gs, TVR_T_GS);
  if (rc != TVR_OK) return rc;
  return itvrGSFree(gs);
}

TvrStatus TvrGSGetHolder(TvrGS* gs, void** out) {
  TvrStatus rc = itvrObjectCheckReadable(gs, TVR_T_GS);
  if (rc != TVR_OK) return rc;
  if (!out) return TVR_NULL_OUTPUT;
  *out = gs->hh.p_host_object;
  return *out ? TVR_OK : TVR_NOT_FOUND;
}

TvrStatus TvrGSGetData(TvrGS* gs, int32_t* gstype, void** object, int32_t* prim_id,
                       TvrNode** node) {
  TvrStatus rc = itvrObjectCheckReadable(gs, TVR_T_GS);
  if (rc != TVR_OK) return rc;
  if (!gstype && !object && !prim_id && !node) return TVR_NULL_OUTPUT;
  if (gstype) *gstype = gs->gstype;
  if (object) *object = gs->object;
  if (prim_id) *prim_id = gs->prim_id;
  if (node) *node = gs->path;
  return TVR_OK;
}

TvrStatus TvrGSSetData(TvrGS* gs, int32_t gstype, void* object, int32_t prim_id, TvrNode* node) {
  TvrStatus rc = itvrObjectBeginChange(gs, TVR_T_GS);
  if (rc != TVR_OK) return rc;
  // The new target is checked in full before a field is stored, so a refused call leaves the old
  // path intact.
  if ((rc = itvrGSCheckArgs(gstype, object, prim_id, node)) != TVR_OK) return rc;
  gs->gstype = gstype;
  gs->path = node;
  gs->object = object;
  gs->prim_id = prim_id;
  // The level is reset with the kind. If a path of kind 4 became kind 1 and kept level 4, it would
  // break the rule that the level never exceeds gstype.
  gs->level = gstype;
  return TVR_OK;
}

TvrStatus TvrGSGetLevel(TvrGS* gs, int32_t* out) {
  TvrStatus rc = itvrObjectCheckReadable(gs, TVR_T_GS);
  if (rc != TVR_OK) return rc;
  if (!out) return TVR_NULL_OUTPUT;
  *out = gs->level;
  return TVR_OK;
}

TvrStatus TvrGSSetLevel(TvrGS* gs, int32_t level) {
  TvrStatus rc = itvrObjectBeginChange(gs, TVR_T_GS);
  if (rc != TVR_OK) return rc;
  // A negative level would cover less than nothing.
  if (level > gs->gstype || level < 0) return TVR_FAILED;
  gs->level = level;
  return TVR_OK;
}

TvrStatus TvrGSGetViewref(TvrGS* gs, void** out) {
  TvrStatus rc = itvrObjectCheckReadable(gs, TVR_T_GS);
  if (rc != TVR_OK) return rc;
  if (out) *out = gs->viewref;
  return TVR_OK;
}

TvrStatus TvrGSSetViewref(TvrGS* gs, void* viewref) {
  TvrStatus rc = itvrObjectBeginChange(gs, TVR_T_GS);
  if (rc != TVR_OK) return rc;
  if ((rc = itvrObjectCheckReadable(viewref, TVR_T_VIEW_REF)) != TVR_OK) return rc;
  // Only the pointer is stored and no use is counted here, unlike the link between a path and its
  // selected item. TvrGSSetWindow treats the window the same way.
  gs->viewref = viewref;
  return TVR_OK;
}

TvrStatus TvrGSGetWindow(TvrGS* gs, void** out) {
  TvrStatus rc = itvrObjectCheckReadable(gs, TVR_T_GS);
  if (rc != TVR_OK) return rc;
  if (out) *out = gs->window;
  return TVR_OK;
}

TvrStatus TvrGSSetWindow(TvrGS* gs, void* window) {
  TvrStatus rc = itvrObjectBeginChange(gs, TVR_T_GS);
  if (rc != TVR_OK) return rc;
  if ((rc = itvrObjectCheckReadable(window, TVR_T_WINDOW)) != TVR_OK) return rc;
  gs->window = window;
  return TVR_OK;
}

TvrStatus TvrGSCopy(TvrGS* gs, TvrGS** out) {
  TvrStatus rc = itvrObjectBeginChange(gs, TVR_T_GS);
  if (rc != TVR_OK) return rc;
  if (!out) return TVR_NULL_OUTPUT;
  *out = nullptr;
  TvrGS* copy = nullptr;
  // The copy goes through the same argument check as a new path, so it fails if the target no
  // longer fits its container or node. It starts without a holder and at full level: a source of
  // kind 4 at level 2 gives a copy at level 4.
  if ((rc = itvrGSCreate(gs->gstype, gs->object, gs->prim_id, gs->path, &copy)) != TVR_OK)
    return rc;
  copy->window = gs->window;
  copy->viewref = gs->viewref;
  *out = copy;
  return TVR_OK;
}

TvrStatus TvrGSGetBox(TvrGS* gs, double* out) {
  TvrStatus rc = itvrObjectCheckReadable(gs, TVR_T_GS);
  if (rc != TVR_OK) return rc;
  if (!out) return TVR_NULL_OUTPUT;
  switch (gs->gstype) {
    case 0:
      if (gs->path) raw_box(gs->path->outline, out);
      break;
    case 1:
      // This is the node's own box, while kind 0 above takes the outline.
      if (gs->path) raw_box(gs->path->box, out);
      break;
    case 2:
      // The base type is tested before the cast because a container of kind 2 need not be a model
      // scheme, and only a model scheme's outline is read here.
      if (base_of(gs->object) == TVR_T_MDLSCHEME)
        raw_box(static_cast<TvrMdlscheme*>(gs->object)->outline, out);
      break;
    case 3:
      raw_box(static_cast<TvrGPU*>(gs->object)->outline, out);
      break;
    case 4:
      raw_box(static_cast<TvrSegment*>(gs->object)->outline, out);
      break;
    // A primitive has no box of its own here. Since the result is still TVR_OK, a caller that must
    // tell the cases apart has to preset the output.
    default:
      break;
  }
  return TVR_OK;
}

// ---- Selected items ----

TvrStatus itvrSelectedItemCreate(TvrGS* gs, int32_t criterion, const double* point,
                                 const double* wpoint, const double* wvector, double depth_key,
                                 TvrSelectedItem** out) {
  TvrStatus rc = itvrObjectBeginChange(gs, TVR_T_GS);
  if (rc != TVR_OK) return rc;
  if (!out) return TVR_INVALID;
  *out = nullptr;
  // A path has one host link and so one holder. A second item on the same target needs its own
  // path, for instance from TvrGSCopy.
  if (gs->hh.p_host_object) return TVR_FAILED;
  auto* item = static_cast<TvrSelectedItem*>(getmem_or_null(sizeof(TvrSelectedItem)));
  if (!item) return TVR_FAILED;
  if (itvrObjectInitHeader(item, TVR_T_SELECTEDITEM) != TVR_OK) {
    rlsmem(item);
    return TVR_FAILED;
  }
  // Both directions are linked and each is counted. itvrSelectedItemDelete undoes these same four
  // steps, so a change here must be mirrored there.
  item->hh.p_host_object = gs;
  itvrObjectAddUse(gs);
  gs->hh.p_host_object = item;
  itvrObjectAddUse(item);
  item->criterion = criterion;
  copy3(item->point, point);
  copy3(item->wpoint, wpoint);
  copy3(item->wvector, wvector);
  item->depth_key = depth_key;
  *out = item;
  return TVR_OK;
}

TvrStatus itvrSelectedItemDelete(TvrSelectedItem* item) {
  if (!item) return TVR_FAILED;
  auto* gs = static_cast<TvrGS*>(item->hh.p_host_object);
  if (gs) {
    // The link is taken apart on both sides first, because itvrGSFree refuses a path that still
    // has a holder. The item gives up its path before either block is freed.
    gs->hh.p_host_object = nullptr;
    itvrObjectDropUse(gs);
    itvrObjectDropUse(item);
    item->hh.p_host_object = nullptr;
    if (itvrGSFree(gs) != TVR_OK) return TVR_FAILED;
  }
  void* h = item;
  return itvrObjectFree(&h);
}

TvrStatus TvrSelectedItemDelete(TvrSelectedItem* item) {
  TvrStatus rc = itvrObjectBeginChange(item, TVR_T_SELECTEDITEM);
  if (rc != TVR_OK) return rc;
  // Codes from the inner delete are folded into TVR_FAILED; only the change check above passes its
  // own code on.
  return itvrSelectedItemDelete(item) == TVR_OK ? TVR_OK : TVR_FAILED;
}

TvrStatus TvrSelectedItemGetGS(TvrSelectedItem* item, TvrGS** out) {
  TvrStatus rc = itvrObjectCheckReadable(item, TVR_T_SELECTEDITEM);
  if (rc != TVR_OK) return rc;
  if (!out) return TVR_NULL_OUTPUT;
  *out = static_cast<TvrGS*>(item->hh.p_host_object);
  return *out ? TVR_OK : TVR_NOT_FOUND;
}

TvrStatus TvrSelectedItemGetCriterion(TvrSelectedItem* item, int32_t* out) {
  TvrStatus rc = itvrObjectCheckReadable(item, TVR_T_SELECTEDITEM);
  if (rc != TVR_OK) return rc;
  if (!out) return TVR_NULL_OUTPUT;
  *out = item->criterion;
  return TVR_OK;
}

namespace {
TvrStatus get3(TvrSelectedItem* item, const double* field, double* out) {
  TvrStatus rc = itvrObjectCheckReadable(item, TVR_T_SELECTEDITEM);
  if (rc != TVR_OK) return rc;
  if (!out) return TVR_NULL_OUTPUT;
  copy3(out, field);
  return TVR_OK;
}
}  // namespace

TvrStatus TvrSelectedItemGetPoint(TvrSelectedItem* item, double* out) {
  // The null test keeps a field address from being formed on a null item before get3 has run its
  // check.
  return get3(item, item ? item->point : nullptr, out);
}
TvrStatus TvrSelectedItemGetWorldPoint(TvrSelectedItem* item, double* out) {
  return get3(item, item ? item->wpoint : nullptr, out);
}
TvrStatus TvrSelectedItemGetWorldVector(TvrSelectedItem* item, double* out) {
  return get3(item, item ? item->wvector : nullptr, out);
}

// ---- The hit-array order ----

int itvrSelectedItemCompare(const void* a, const void* b) {
  if (a == b) return 0;
  auto* x = static_cast<const TvrSelectedItem*>(a);
  auto* y = static_cast<const TvrSelectedItem*>(b);
  // The larger criterion sorts first, so a point hit (15) precedes a line hit (10) however near
  // the line is.
  if (x->criterion != y->criterion) return x->criterion > y->criterion ? -1 : 1;
  // Depth keys within 1e-9 count as equal: 0.3 and 0.3000000005 are left to the address to decide.
  if (std::fabs(x->depth_key - y->depth_key) > 1e-9) return x->depth_key < y->depth_key ? -1 : 1;
  // Identity breaks the remaining ties, so two items never compare equal.
  return reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b) ? -1 : 1;
}

TvrStatus itvrSelectedItemInsert(TvrArray* array, int32_t* count, TvrSelectedItem* item) {
  if (!array || !count || !item) return TVR_FAILED;
  if (!*array && tvri_ptr_array_new(array) != TVR_OK) return TVR_FAILED;
  int32_t lo = 0, hi = *count;
  // Finds the first position whose item does not come before the new one; the array must already
  // be in order. With criteria 25, 15, 10 and a new 14, mid 1 moves lo to 2, mid 2 moves hi to 2,
  // and the item goes in between 15 and 10.
  while (lo < hi) {
    int32_t mid = lo + (hi - lo) / 2;
    if (itvrSelectedItemCompare((*array)[mid], item) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  // The array's elements are pointers, so the insert is given the address of a pointer and not the
  // item itself.
  void* element = item;
  xar_insert(array, lo, 1, &element);
  ++*count;
  return TVR_OK;
}

void itvrSelectedItemSort(TvrArray array, int32_t count) {
  // Insertion sort: hit arrays are short and almost sorted when re-sorted.
  for (int32_t i = 1; i < count; ++i) {
    void* v = array[i];
    int32_t j = i - 1;
    // Items that belong after v move one place right until its slot is found. With equal criteria
    // and depth keys 1, 3, 2, the last pass shifts 3 and puts 2 at index 1.
    while (j >= 0 && itvrSelectedItemCompare(array[j], v) > 0) {
      array[j + 1] = array[j];
      --j;
    }
    array[j + 1] = v;
  }
}

// The value is stored as given, not reduced to 0 or 1. The variable is atomic, so threads may set
// and read it without a lock.
void itvrSetSelectionOption(int32_t value) { g_selection_option = value; }
int32_t itvrGetSelectionOption() { return g_selection_option; }

void itvrSelectedItemRegisterType(TvrSession* session) {
  itvrTypeRowSet(session, TVR_T_SELECTEDITEM, "TVR_T_SELECTEDITEM", sizeof(TvrSelectedItem), 1);
}
