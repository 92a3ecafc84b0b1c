// Highlight items and the owners' item lists.
#include "tvr/tvrtoolkit/scene/tvr_hilite.h"

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"
#include "tvr/tvrtoolkit/scene/tvr_select.h"

namespace {

// Owner base types and where their list lives (0: not registered yet).
constexpr int32_t kOwnerTypes[] = {TVR_T_WINDOW, TVR_T_DOCUMENT, TVR_T_VIEW,
                                   TVR_T_PICTURE, TVR_T_CAMERA, TVR_T_STUDIO};
constexpr int kOwnerCount = sizeof kOwnerTypes / sizeof kOwnerTypes[0];
// Each entry is a byte offset from the start of an owner object, filled by itvrHiliteRegisterList
// and parallel to kOwnerTypes.
size_t g_list_offsets[kOwnerCount];

int32_t base_of(const void* object) {
  TvrTypeInfo* row = tvrTypeRow(tvrHeader(const_cast<void*>(object))->obj_type);
  // -1 equals none of the owner types, so an object whose type has no row is treated as an owner
  // without a list.
  return row ? row->base_type : -1;
}

// Frees an item that is no longer in a list, and its path.
TvrStatus free_item(TvrHiliteItem* item) {
  // A host still set means the item is still listed, so it is refused. remove_and_free clears the
  // host before calling here.
  if (item->hh.p_host_object) return TVR_FAILED;
  TvrGS* gs = item->gs;
  if (gs) {
    // The path gives up its holder and the item's use before itvrGSFree is tried, undoing what
    // TvrHiliteItemCreate set up.
    gs->hh.p_host_object = nullptr;
    itvrObjectDropUse(gs);
    item->gs = nullptr;
    if (itvrGSFree(gs) != TVR_OK) return TVR_FAILED;
  }
  itvrPairFree(&item->pc);
  rlsmem_and_null(&item->placement);
  void* h = item;
  return itvrObjectFree(&h);
}

// Takes the item off the list (one use less) and frees it.
TvrStatus remove_and_free(TvrChildList* list, TvrHiliteItem* item) {
  // The removal doubles as the membership test: an item of another owner's list ends here with its
  // host, path and placement untouched.
  if (itvrRefarrayRemove(&list->array, &list->count, item) != TVR_OK) return TVR_NOT_FOUND;
  item->hh.p_host_object = nullptr;
  return free_item(item);
}

}  // namespace

TvrStatus itvrHiliteRegisterList(int32_t base_type, size_t offset) {
  // 0 marks an unregistered type in g_list_offsets, so it cannot be stored as a real offset.
  if (offset == 0) return TVR_INVALID;
  for (int i = 0; i < kOwnerCount; ++i)
    if (kOwnerTypes[i] == base_type) {
      g_list_offsets[i] = offset;
      return TVR_OK;
    }
  return TVR_INVALID;
}

TvrChildList* itvrHiliteListOf(void* owner) {
  if (!owner) return nullptr;
  int32_t base = base_of(owner);
  // The list is embedded in the owner, so the result points into the owner's own memory and must
  // not be freed or kept longer than the owner.
  for (int i = 0; i < kOwnerCount; ++i)
    if (kOwnerTypes[i] == base && g_list_offsets[i] != 0)
      return reinterpret_cast<TvrChildList*>(static_cast<char*>(owner) + g_list_offsets[i]);
  return nullptr;
}

TvrStatus itvrHiliteListInit(TvrChildList* list, void* owner) {
  return itvrChildListInit(list, owner, TVR_T_HILITE_ITEM);
}

TvrStatus itvrHiliteListClear(TvrChildList* list, int16_t free_array) {
  if (!list) return TVR_FAILED;
  while (list->count > 0) {
    // Removal changes both the array and the count, so the first element is read afresh each round
    // and no index is carried over.
    auto* item = static_cast<TvrHiliteItem*>(list->array[0]);
    if (remove_and_free(list, item) != TVR_OK) return TVR_FAILED;
  }
  if (free_array) itvrChildListFree(list);
  return TVR_OK;
}

TvrStatus TvrHiliteItemCreate(void* owner, TvrGS* gs, TvrHiliteItem** out) {
  // This check comes first because gs is dereferenced below without a null test of its own.
  TvrStatus rc = itvrObjectBeginChange(gs, TVR_T_GS);
  if (rc != TVR_OK) return rc;
  TvrChildList* list = itvrHiliteListOf(owner);
  if (!list) return TVR_WRONG_TYPE;
  if (!out) return TVR_NULL_OUTPUT;
  *out = nullptr;
  bool wants_node = base_of(owner) == TVR_T_VIEW;
  // Both sides are booleans: a view needs a path node and the other owners need none. A window
  // given a gs with a node compares true with false and is refused.
  if ((gs->path != nullptr) != wants_node) return TVR_WRONG_TYPE;
  // A path has one holder at a time, so a second item for the same path fails until the first is
  // deleted.
  if (gs->hh.p_host_object) return TVR_FAILED;
  auto* item = static_cast<TvrHiliteItem*>(getmem_or_null(sizeof(TvrHiliteItem)));
  if (!item) return TVR_FAILED;
  if ((rc = itvrObjectInitHeader(item, TVR_T_HILITE_ITEM)) != TVR_OK) {
    // Nothing is attached to the item yet, so releasing the raw memory undoes everything.
    rlsmem(item);
    return rc;
  }
  item->gs = gs;
  itvrObjectAddUse(gs);
  // The use and the holder are set as a pair, and free_item takes both back.
  gs->hh.p_host_object = item;
  item->placement = static_cast<TvrM4x3*>(getmem(sizeof(TvrM4x3)));
  tvrM4x3Identity(item->placement);
  itvrPairClear(&item->pc);
  // From here on free_item refuses the item until remove_and_free has cleared the host again.
  item->hh.p_host_object = list->owner;
  itvrRefarrayAdd(&list->array, &list->count, item);
  *out = item;
  return TVR_OK;
}

TvrStatus TvrHiliteItemDelete(void* owner, TvrHiliteItem* item) {
  TvrStatus rc = itvrObjectBeginChange(item, TVR_T_HILITE_ITEM);
  if (rc != TVR_OK) return rc;
  TvrChildList* list = itvrHiliteListOf(owner);
  if (!list) return TVR_WRONG_TYPE;
  rc = remove_and_free(list, item);
  // Failures other than TVR_NOT_FOUND are folded into TVR_FAILED, so a code from freeing the path
  // does not reach the caller as such.
  return rc == TVR_NOT_FOUND ? TVR_NOT_FOUND : (rc == TVR_OK ? TVR_OK : TVR_FAILED);
}

TvrStatus TvrHiliteClear(void* owner) {
  if (!owner || tvrGateChange() != TVR_OK) return TVR_FAILED;
  TvrChildList* list = itvrHiliteListOf(owner);
  if (!list) return TVR_WRONG_TYPE;
  // The emptied array is kept, so the owner can take new items without setting its list up again.
  return itvrHiliteListClear(list, 0);
}

TvrStatus TvrHiliteGetItems(void* owner, int32_t* count, TvrArray* array) {
  if (!owner || tvrGateRead() != TVR_OK) return TVR_FAILED;
  TvrChildList* list = itvrHiliteListOf(owner);
  if (!list) return TVR_WRONG_TYPE;
  // The count is written before the array is looked at, so a caller can ask for the count alone.
  if (count) *count = list->count;
  if (!array) return TVR_OK;
  int32_t n = 0;
  return tvri_ptr_array_set(array, &n, list->array, list->count);
}

TvrStatus TvrHiliteItemGetGS(TvrHiliteItem* item, TvrGS** out) {
  TvrStatus rc = itvrObjectCheckReadable(item, TVR_T_HILITE_ITEM);
  if (rc != TVR_OK) return rc;
  // The path is handed out without adding a use. The item keeps its hold, and deleting the item
  // also frees the path.
  if (!out) return TVR_NULL_OUTPUT;
  *out = item->gs;
  return TVR_OK;
}

TvrStatus TvrHiliteItemSetPlacement(TvrHiliteItem* item, const double* placement) {
  TvrStatus rc = itvrObjectBeginChange(item, TVR_T_HILITE_ITEM);
  if (rc != TVR_OK) return rc;
  if (!placement) {
    tvrM4x3Identity(item->placement);
    // The flag, not the matrix, decides what TvrHiliteItemGetPlacement reports: after a reset it
    // returns TVR_NOT_FOUND although an identity is stored.
    item->placement_flag = 0;
    return TVR_OK;
  }
  // Converted into a copy, so a refused matrix leaves the record as it was.
  TvrM4x3 m;
  rc = tvrAppM4x3ToM4x3(placement, &m);
  if (rc == TVR_OK) {
    *item->placement = m;
    item->placement_flag = 1;
  }
  return rc;
}

TvrStatus TvrHiliteItemGetPlacement(TvrHiliteItem* item, double* out) {
  TvrStatus rc = itvrObjectCheckReadable(item, TVR_T_HILITE_ITEM);
  if (rc != TVR_OK) return rc;
  if (!out) return TVR_NULL_OUTPUT;
  if (!item->placement_flag) return TVR_NOT_FOUND;
  tvrM4x3ToAppM4x3(item->placement, out);
  return TVR_OK;
}

TvrStatus TvrHiliteItemSetWord(TvrHiliteItem* item, int16_t word) {
  TvrStatus rc = itvrObjectBeginChange(item, TVR_T_HILITE_ITEM);
  if (rc != TVR_OK) return rc;
  item->word = word;
  return TVR_OK;
}

TvrStatus TvrHiliteItemGetWord(TvrHiliteItem* item, int16_t* out) {
  TvrStatus rc = itvrObjectCheckReadable(item, TVR_T_HILITE_ITEM);
  if (rc != TVR_OK) return rc;
  if (!out) return TVR_NULL_OUTPUT;
  *out = item->word;
  return TVR_OK;
}
