// Objects, handle checks, the type table, child lists and sorted lists.
#include "tvr/tvrtoolkit/core/tvr_object.h"

#include <cstdio>
#include <cstring>

#include "basictk/ctmemmgr/ct_sort.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"
#include "tvr/tvrtoolkit/core/tvr_appdata.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"

namespace {

// Guards each index into the type table and the instance counters, so the functions below rely on
// it before they touch either.
bool type_in_range(int32_t type) { return type >= 0 && type < TVR_TYPE_COUNT; }

// Registration slots of the table build; filled once at start-up
// registration, read at every session initialise.
TvrTypeRegisterFn g_registrations[TVR_REG_COUNT];

// Indexed by registration slot, so the order must follow the slot enum; a slot inserted in the
// middle without its name here shifts the names after it in the log.
const char* const kRegistrationNames[TVR_REG_COUNT] = {
    "primitive kinds", "windows", "appearance", "surface property", "texture reference",
    "shaders", "colour reference", "texture", "line style", "activity data", "GPU",
    "segment", "primitive visitor", "app data", "selected item", "model",
    "model reference", "model scheme", "lights", "scene node", "scene", "view",
    "view reference", "document", "callback", "persistence manager", "persistence reference",
};

// Which list of which parent holds which children (child 0: any type).
struct ChildListPair {
  // Compared with the parent's base type, not its own type, so the variants of a parent type share
  // the rows of their base.
  int32_t parent_base;
  int32_t child_type;
};
// The first matching row wins, so a parent must not have a 0 row ahead of a specific one: the 0
// row would take the specific children too. A row's position is also its index in g_child_offsets.
constexpr ChildListPair kChildPairs[] = {
    {TVR_T_MODEL_MGR, 0},  {TVR_T_MDLSCHEME, TVR_T_GPU},     {TVR_T_MDLSCHEME, TVR_T_MDLREF},
    {TVR_T_GPU, 0},        {TVR_T_WINDOW, 0},                {TVR_T_DOCUMENT, TVR_T_VIEW_REF},
    {TVR_T_DOCUMENT, TVR_T_GPU}, {TVR_T_NODE, TVR_T_NODE},   {TVR_T_NODE, TVR_T_GPU},
    {TVR_T_DOCUMENT_MGR, TVR_T_DOCUMENT}, {TVR_T_DOCUMENT_MGR, TVR_T_WINDOW},
    {TVR_T_SCENE_MGR, 0},  {TVR_T_LIGHT_MGR, 0},  {TVR_T_LINESTYLE_MGR, 0},
    {TVR_T_PRINTER_MGR, 0}, {TVR_T_CALLBACK_MGR, 0}, {TVR_T_PICTURE, 0}, {TVR_T_CAMERA, 0},
    {TVR_T_STUDIO, 0},     {TVR_T_RENDER_ROOM, 0}, {TVR_T_3DIMAGE, 0}, {TVR_T_SYMBOL_LIB, 0},
    {TVR_T_FONT_MGR, 0},
};
constexpr int kChildPairCount = sizeof kChildPairs / sizeof kChildPairs[0];
// Offsets of the TvrChildList in the parent's record; 0 = not registered
// (no list sits over the header).
size_t g_child_offsets[kChildPairCount];

// Without a row (no table yet, or a type out of range) a type counts as its own base.
int32_t base_of(int32_t type) {
  TvrTypeInfo* row = tvrTypeRow(type);
  return row ? row->base_type : type;
}

// Does a child of type child match the pair's child type?
bool child_matches(int32_t pair_child, int32_t child) {
  if (pair_child == 0) return true;
  TvrTypeInfo* want = tvrTypeRow(pair_child);
  TvrTypeInfo* have = tvrTypeRow(child);
  // With a row missing there is no base to compare, so only the identical type number matches.
  if (!want || !have) return pair_child == child;
  if (want->base_type != have->base_type) return false;
  // A pair that names a type of subtype 0 takes all variants of that base; one that names a
  // variant takes only that subtype.
  return want->subtype == 0 || want->subtype == have->subtype;
}

// Finds the list embedded in the parent's record. The result points into the parent, so it lives
// no longer than the parent does.
TvrChildList* find_child_list(void* parent, int32_t child_type) {
  if (!parent) return nullptr;
  int32_t ptype = tvrHeader(parent)->obj_type;
  if (!type_in_range(ptype)) return nullptr;
  int32_t pbase = base_of(ptype);
  for (int i = 0; i < kChildPairCount; ++i) {
    if (kChildPairs[i].parent_base != pbase || !child_matches(kChildPairs[i].child_type, child_type))
      continue;
    // A matching pair without an offset ends the search; later rows are not tried.
    if (g_child_offsets[i] == 0) return nullptr;
    return reinterpret_cast<TvrChildList*>(static_cast<char*>(parent) + g_child_offsets[i]);
  }
  return nullptr;
}

// The common handle check. The gate is the highest session status still accepted, so the same
// object can pass the read check and fail the change check. A null object fails even for
// TVR_T_ANY, while any other object passes for TVR_T_ANY without its header being read.
TvrStatus check_object(const void* object, int32_t type, int32_t gate) {
  if (!object || tvrGetStatus() > gate) return TVR_FAILED;
  if (type == TVR_T_ANY) return TVR_OK;
  int32_t have = static_cast<const TvrObjectHeader*>(object)->obj_type;
  if (!type_in_range(have) || !type_in_range(type)) return TVR_WRONG_TYPE;
  TvrTypeInfo* a = tvrTypeRow(have);
  TvrTypeInfo* e = tvrTypeRow(type);
  if (!a || !e) return TVR_WRONG_TYPE;
  if (a->base_type != e->base_type) return TVR_WRONG_TYPE;
  // The test is one-sided: a variant of subtype 2 passes as its base type of subtype 0, but the
  // base object fails when the variant of subtype 2 is asked for.
  if (e->subtype != 0 && a->subtype != e->subtype) return TVR_WRONG_TYPE;
  return TVR_OK;
}

int32_t* counter_of(int32_t type) {
  TvrSession* s = tvrGetSession();
  if (!s->instance_counters || !type_in_range(type)) return nullptr;
  return reinterpret_cast<int32_t*>(&s->instance_counters[type]);
}

// Does nothing without counters or for a type out of range. The count stays right only if each +1
// at creation meets one -1 at disposal.
void count_by(int32_t type, int32_t delta) {
  TvrSession* s = tvrGetSession();
  if (s->instance_counters && type_in_range(type)) s->instance_counters[type].fetch_add(delta);
}

// Allocates and stamps a record of the size in its type row. With header set the common header
// fields are filled; without it only the first 32-bit word is written, with the type. On failure
// *out stays null and nothing is counted.
TvrStatus init_object(void** out, int32_t type, bool header, const char* what) {
  if (!out) return TVR_FAILED;
  *out = nullptr;
  TvrTypeInfo* row = tvrTypeRow(type);
  if (!row) return TVR_WRONG_TYPE;
  // Size 0 is what the table build leaves in a row that no registration filled, and it also marks
  // types without one fixed size. Neither can be created here; the caller's text goes into the
  // session status.
  if (row->instance_size <= 0) {
    tvrSetStatus(TVR_INTERNAL, "%s", what);
    return TVR_INVALID;
  }
  void* object = getmem(row->instance_size);
  if (header) {
    TvrObjectHeader* h = tvrHeader(object);
    h->obj_type = type;
    h->ref_count = 0;
    h->id = -1;
    h->appdata = nullptr;
  } else {
    *static_cast<int32_t*>(object) = type;
  }
  count_by(type, 1);
  *out = object;
  return TVR_OK;
}

}  // namespace

// Points into the session's own table, so the row must not be kept beyond that table. Null means
// either no table or a type out of range.
TvrTypeInfo* tvrTypeRow(int32_t type) {
  TvrSession* s = tvrGetSession();
  if (!s->type_table || !type_in_range(type)) return nullptr;
  return &s->type_table[type];
}

// ---- Building the table ----

void itvrTypeTableSetRegistration(TvrTypeRegistration slot, TvrTypeRegisterFn fn) {
  // A later call for the same slot replaces the function, and null empties the slot. Rows already
  // built change only at the next itvrTypeTableBuild.
  if (slot >= 0 && slot < TVR_REG_COUNT) g_registrations[slot] = fn;
}

TvrTypeRegisterFn itvrTypeTableGetRegistration(TvrTypeRegistration slot) {
  return slot >= 0 && slot < TVR_REG_COUNT ? g_registrations[slot] : nullptr;
}

// An unknown slot gives an empty string, not null, so the result can go straight to a %s.
const char* itvrTypeRegistrationName(TvrTypeRegistration slot) {
  return slot >= 0 && slot < TVR_REG_COUNT ? kRegistrationNames[slot] : "";
}

// Resets the rows before the registrations fill them, so names, sizes and bases set at run time
// through the TvrTypeSet calls do not survive a rebuild.
void itvrTypeTableBuild(TvrSession* session) {
  if (!session || !session->type_table) return;
  for (int t = 0; t < TVR_TYPE_COUNT; ++t) {
    TvrTypeInfo& row = session->type_table[t];
    memset(&row, 0, sizeof row);
    // Each type starts as its own base with subtype 0, so a type that no registration touches
    // still matches itself in the type checks.
    row.base_type = t;
    row.release_appdata = 1;
  }
  snprintf(session->type_table[0].name, TVR_TYPE_NAME_SIZE, "%s", "TVR_T_ANY");
  bool log = tvrGetDebugOption(TVR_DBG_INIT) != 0;
  // Registrations run in slot order; where two of them set the same row, the later one wins.
  for (int i = 0; i < TVR_REG_COUNT; ++i) {
    if (g_registrations[i])
      g_registrations[i](session);
    else if (log)
      itvrLogf("type rows of the %s: not available\n", kRegistrationNames[i]);
  }
}

// Leaves base_type and subtype alone, so it can be called before or after itvrTypeRowSetVariant. A
// name that is too long is cut here, whereas TvrTypeSetName refuses it.
void itvrTypeRowSet(TvrSession* session, int32_t type, const char* name, int32_t size,
                    int16_t release_appdata) {
  if (!session || !session->type_table || !type_in_range(type)) return;
  TvrTypeInfo& row = session->type_table[type];
  snprintf(row.name, TVR_TYPE_NAME_SIZE, "%s", name ? name : "");
  row.instance_size = size;
  row.release_appdata = release_appdata;
}

// The type checks compare base_type once and do not follow a chain, so base must be the root type.
// If B has base A and C is given base B, C holds B while B holds A, and the two no longer match.
void itvrTypeRowSetVariant(TvrSession* session, int32_t type, int32_t base, int16_t subtype) {
  if (!session || !session->type_table || !type_in_range(type)) return;
  session->type_table[type].base_type = base;
  session->type_table[type].subtype = subtype;
}

namespace {
// Shared entry test of the public row calls. After TVR_OK they use the result of tvrTypeRow
// directly, so they depend on the type table being there whenever the context is.
TvrStatus row_call_gate(int32_t type) {
  if (tvrGetStatus() > TVR_GATE_READ || !itvrGetContext()) return TVR_NOT_STARTED;
  if (!type_in_range(type)) return TVR_INVALID;
  return TVR_OK;
}
}  // namespace

TvrStatus TvrTypeSetName(int32_t type, const char* name) {
  TvrStatus rc = row_call_gate(type);
  if (rc != TVR_OK) return rc;
  // A name of exactly TVR_TYPE_NAME_SIZE characters is refused as well, since the terminating zero
  // needs the last byte.
  if (!name || strlen(name) >= TVR_TYPE_NAME_SIZE) return TVR_INVALID;
  snprintf(tvrTypeRow(type)->name, TVR_TYPE_NAME_SIZE, "%s", name);
  return TVR_OK;
}

TvrStatus TvrTypeGetName(int32_t type, char* buffer) {
  TvrStatus rc = row_call_gate(type);
  if (rc != TVR_OK) return rc;
  if (!buffer) return TVR_NULL_OUTPUT;
  // Copies the whole fixed-size field, so the buffer must hold TVR_TYPE_NAME_SIZE bytes however
  // short the name is.
  memcpy(buffer, tvrTypeRow(type)->name, TVR_TYPE_NAME_SIZE);
  return TVR_OK;
}

TvrStatus TvrTypeSetInstanceSize(int32_t type, int32_t size) {
  TvrStatus rc = row_call_gate(type);
  if (rc != TVR_OK) return rc;
  // Zero is allowed and makes init_object refuse the type from then on; records that already exist
  // keep their size.
  if (size < 0) return TVR_INVALID;
  tvrTypeRow(type)->instance_size = size;
  return TVR_OK;
}

TvrStatus TvrTypeSetBase(int32_t type, int32_t base, int16_t subtype) {
  TvrStatus rc = row_call_gate(type);
  if (rc != TVR_OK) return rc;
  if (!type_in_range(base)) return TVR_INVALID;
  tvrTypeRow(type)->base_type = base;
  tvrTypeRow(type)->subtype = subtype;
  return TVR_OK;
}

// ---- Object life ----

TvrStatus itvrObjectInit(TvrLibraryContext*, void** out, int32_t type) {
  return init_object(out, type, true, "itvrObjectInit called w/ variable size object");
}

TvrStatus itvrBaseInit(TvrLibraryContext*, void** out, int32_t type) {
  return init_object(out, type, false, "itvrBaseInit called ");
}

// For a record the caller has allocated, such as one of variable size. It checks only the range of
// the type, so it needs no row. If itvrObjectDelete or itvrObjectFree is to dispose of the record,
// its memory must be a getmem block, because both end in rlsmem.
TvrStatus itvrObjectInitHeader(void* object, int32_t type) {
  if (!object) return TVR_FAILED;
  if (!type_in_range(type)) return TVR_WRONG_TYPE;
  count_by(type, 1);
  TvrObjectHeader* h = tvrHeader(object);
  h->obj_type = type;
  h->ref_count = 0;
  h->id = -1;
  h->appdata = nullptr;
  return TVR_OK;
}

// Runs the type's delete handler first, then releases app data, uncounts and frees. A null handle
// or null object is already done and returns TVR_OK.
TvrStatus itvrObjectDelete(void** handle) {
  if (!handle || !*handle) return TVR_OK;
  int32_t type = tvrHeader(*handle)->obj_type;
  TvrTypeInfo* row = tvrTypeRow(type);
  if (!row) return TVR_WRONG_TYPE;
  if (row->delete_handler) {
    // The handler has three outcomes: nonzero stops here with the object still in place; zero with
    // *handle cleared means it did everything, the instance count included; zero with *handle kept
    // leaves the remaining steps to the code below.
    int rc = row->delete_handler(handle);
    if (rc != 0) return rc;
    if (!*handle) return TVR_OK;  // the handler disposed of the record itself
  }
  TvrStatus result = TVR_OK;
  // A failure here is reported but does not stop the delete: the object is gone and the handle
  // null even when the result is not TVR_OK.
  if (row->release_appdata) result = itvrObjectReleaseAppdata(*handle);
  count_by(type, -1);
  rlsmem(*handle);
  *handle = nullptr;
  return result;
}

// Frees without the delete handler and without asking the row's release_appdata flag.
TvrStatus itvrObjectFree(void** handle) {
  if (!handle || !*handle) return TVR_OK;
  int32_t type = tvrHeader(*handle)->obj_type;
  if (!type_in_range(type)) return TVR_WRONG_TYPE;
  // Unlike in itvrObjectDelete, a failed release stops here, with the object, its count and the
  // handle unchanged.
  if (itvrObjectReleaseAppdata(*handle) != TVR_OK) return TVR_FAILED;
  count_by(type, -1);
  rlsmem(*handle);
  *handle = nullptr;
  return TVR_OK;
}

void itvrObjectCountInstance(void* object) {
  // Only the first 32-bit word is read, so this also works for the headerless records of
  // itvrBaseInit.
  if (object) count_by(*static_cast<int32_t*>(object), 1);
}

void itvrObjectUncountInstance(void* object) {
  if (object) count_by(*static_cast<int32_t*>(object), -1);
}

TvrStatus itvrObjectRegisterInstance(void* object) {
  if (!object || tvrGetStatus() > TVR_GATE_CHANGE) return TVR_FAILED;
  itvrObjectCountInstance(object);
  return TVR_OK;
}

int32_t itvrInstanceCount(int32_t type) {
  int32_t* c = counter_of(type);
  // The pointer only tells whether a counter exists; the value itself is read through the atomic.
  return c ? tvrGetSession()->instance_counters[type].load() : 0;
}

TvrStatus itvrTypeCountInstance(int32_t* out_type, int32_t type) {
  if (!out_type) return TVR_FAILED;
  if (!type_in_range(type)) return TVR_WRONG_TYPE;
  count_by(type, 1);
  *out_type = type;
  return TVR_OK;
}

// ---- Type tests and handle checks ----

int itvrObjectIsA(const void* object, int32_t type) {
  // Applies the same base and subtype rule as check_object but ignores the session status. Without
  // a type table the answer is 0 for anything but TVR_T_ANY.
  if (!object) return 0;
  if (type == TVR_T_ANY) return 1;
  int32_t have = static_cast<const TvrObjectHeader*>(object)->obj_type;
  TvrTypeInfo* a = tvrTypeRow(have);
  TvrTypeInfo* e = tvrTypeRow(type);
  if (!a || !e || a->base_type != e->base_type) return 0;
  return e->subtype == 0 || a->subtype == e->subtype;
}

// A null object is not an error here: it gives TVR_OK with a result of 0. When the gate is closed
// *result is left untouched.
TvrStatus itvrObjectIsAChecked(const void* object, int32_t type, int16_t* result) {
  if (tvrGetStatus() > TVR_GATE_READ || !itvrGetContext()) return TVR_NOT_STARTED;
  if (!result) return TVR_NULL_OUTPUT;
  *result = static_cast<int16_t>(itvrObjectIsA(object, type));
  return TVR_OK;
}

TvrStatus TvrObjectIsA(const void* object, int32_t type, int16_t* result) {
  return itvrObjectIsAChecked(object, type, result);
}

TvrStatus itvrObjectCheckWritable(const void* object, int32_t type) {
  return check_object(object, type, TVR_GATE_CHANGE);
}

TvrStatus itvrObjectCheckReadable(const void* object, int32_t type) {
  return check_object(object, type, TVR_GATE_READ);
}

TvrStatus itvrObjectBeginChange(void* object, int32_t type) {
  TvrStatus rc = itvrObjectCheckWritable(object, type);
  // Only a change that passed the check is counted, so a refused call leaves the object's change
  // count alone.
  if (rc == TVR_OK) tvrHeader(object)->change_count++;
  return rc;
}

// ---- Child lists ----

TvrStatus itvrChildListInit(TvrChildList* list, void* owner, int32_t child_type) {
  // Overwrites the array pointer without freeing it, so a list in use must go through
  // itvrChildListFree first.
  if (!list) return TVR_FAILED;
  list->owner = owner;
  list->child_type = child_type;
  list->count = 0;
  list->array = static_cast<void**>(xar_alloc(0, sizeof(void*), 8));
  return list->array ? TVR_OK : TVR_FAILED;
}

// Frees only the array. The uses that itvrRefarrayAdd took on the children stay counted, so
// children that should lose theirs must be removed one by one beforehand.
void itvrChildListFree(TvrChildList* list) {
  if (!list) return;
  if (list->array) XAR_FREE(&list->array);
  list->count = 0;
}

TvrStatus itvrChildListRegister(int32_t parent_base, int32_t child_type, size_t offset) {
  if (offset == 0) return TVR_INVALID;
  for (int i = 0; i < kChildPairCount; ++i) {
    // The pair must equal a table row exactly; variants and the 0 wildcard are not resolved as
    // they are in a lookup. Registering the same pair again replaces its offset.
    if (kChildPairs[i].parent_base == parent_base && kChildPairs[i].child_type == child_type) {
      g_child_offsets[i] = offset;
      return TVR_OK;
    }
  }
  return TVR_INVALID;
}

TvrStatus tvrObjectGetChildRefarray(void* parent, int32_t child_type, void*** out_array_addr,
                                    int32_t** out_count_addr) {
  TvrChildList* list = find_child_list(parent, child_type);
  // Hands out the address of the list's array pointer, not its value, because adding a child may
  // move the array. The cast only fits the parameter type; callers cast back to void*** before
  // use.
  if (out_array_addr) *out_array_addr = list ? reinterpret_cast<void**>(&list->array) : nullptr;
  if (out_count_addr) *out_count_addr = list ? &list->count : nullptr;
  if (!list) {
    // Recorded below 2000: a caller's wrong pairing must not close the gate.
    tvrSetStatus(TVR_WRONG_TYPE, "tvrObjectGetChildRefarray: Cannot find the child array");
    return TVR_NOT_FOUND;
  }
  return TVR_OK;
}

// Does not look for duplicates: an object added twice stands in the list twice and holds two uses.
// A null entry is stored and counted but takes no use.
TvrStatus itvrRefarrayAdd(void*** array, int32_t* count, void* object) {
  if (!array || !count) return TVR_FAILED;
  xar_alloc_or_append(array, 1, sizeof(void*), 8, &object);
  ++*count;
  if (object) itvrObjectAddUse(object);
  return TVR_OK;
}

TvrStatus itvrRefarrayRemove(void*** array, int32_t* count, void* object) {
  if (!array || !count || !*array) return TVR_NOT_FOUND;
  for (int32_t i = 0; i < *count; ++i) {
    if ((*array)[i] != object) continue;
    // Only the first occurrence goes, together with one use, so an object that was added twice is
    // still listed afterwards.
    xar_remove(array, i, 1);
    --*count;
    if (object) itvrObjectDropUse(object);
    return TVR_OK;
  }
  return TVR_NOT_FOUND;
}

TvrStatus itvrObjectAddChild(void* parent, void* child) {
  if (!child) return TVR_FAILED;
  void** array_addr = nullptr;
  int32_t* count = nullptr;
  // The child's own type selects the list: under a TVR_T_NODE parent, a node and a GPU land in two
  // different arrays.
  if (tvrObjectGetChildRefarray(parent, tvrHeader(child)->obj_type, &array_addr, &count) != TVR_OK)
    return TVR_FAILED;
  return itvrRefarrayAdd(reinterpret_cast<void***>(array_addr), count, child);
}

TvrStatus itvrObjectRemoveChild(void* parent, void* child) {
  if (!child) return TVR_NOT_FOUND;
  void** array_addr = nullptr;
  int32_t* count = nullptr;
  if (tvrObjectGetChildRefarray(parent, tvrHeader(child)->obj_type, &array_addr, &count) != TVR_OK)
    return TVR_NOT_FOUND;
  return itvrRefarrayRemove(reinterpret_cast<void***>(array_addr), count, child);
}

TvrStatus itvrObjectFindChild(void* parent, void* child, int32_t* out_index) {
  if (out_index) *out_index = -1;
  if (!child) return TVR_NOT_FOUND;
  void** array_addr = nullptr;
  int32_t* count = nullptr;
  if (tvrObjectGetChildRefarray(parent, tvrHeader(child)->obj_type, &array_addr, &count) != TVR_OK)
    return TVR_NOT_FOUND;
  void** array = *reinterpret_cast<void***>(array_addr);
  // The array is tested as well because a registered list may not have one yet.
  for (int32_t i = 0; array && i < *count; ++i) {
    if (array[i] == child) {
      if (out_index) *out_index = i;
      return TVR_OK;
    }
  }
  return TVR_NOT_FOUND;
}

// ---- Sorted reference lists ----

namespace {
// Carries the caller's comparison to compare_entries, which has no parameter for it. It is set
// right before each search, so a comparison function must not itself call a sorted-list function:
// that would replace it for the rest of the outer search.
thread_local TvrCompareFn t_compare;
int compare_entries(const void* key, const void* element) { return t_compare(key, element); }
}  // namespace

// The array must already be sorted by the same cmp. Equality means an equal key, not the same
// pointer, so a different object with an equal key gets TVR_EXISTS; the list is unchanged and no
// use is taken.
TvrStatus itvrSortedListInsert(void*** array, int32_t* count, void* object, TvrCompareFn cmp) {
  if (!array || !count || !object || !cmp) return TVR_FAILED;
  int insertion = 0;
  t_compare = cmp;
  int found = *array ? bsearch_ptr_array(*count, compare_entries, object, *array, &insertion) : 0;
  if (found) return TVR_EXISTS;
  if (!*array) *array = static_cast<void**>(xar_alloc(0, sizeof(void*), 8));
  // With keys 10, 20, 30 and a new 25 the insertion index is 2, which gives 10, 20, 25, 30. For a
  // missing array the index is still 0.
  xar_insert(array, insertion, 1, &object);
  ++*count;
  itvrObjectAddUse(object);
  return TVR_OK;
}

// Moves an entry whose key has changed. The object stays in the list on success too, so neither
// *count nor its use count changes. TVR_NOT_FOUND stands both for an absent object and for a key
// that another entry already has.
TvrStatus itvrSortedListRemove(void*** array, int32_t* count, void* object, TvrCompareFn cmp) {
  if (!array || !count || !*array || !object || !cmp) return TVR_NOT_FOUND;
  int32_t at = -1;
  // Searched by pointer from end to end, since with a changed key the entry may no longer be where
  // a binary search would look.
  for (int32_t i = 0; i < *count; ++i)
    if ((*array)[i] == object) at = i;
  if (at < 0) return TVR_NOT_FOUND;
  // Take it out, find the place its key now calls for; an equal key
  // elsewhere puts it back where it was.
  xar_remove(array, at, 1);
  int insertion = 0;
  t_compare = cmp;
  // The array is one entry shorter at this point while *count still includes the object, hence the
  // - 1. If the 10 in 10, 20, 30 has become 25, the search over 20, 30 gives index 1 and the list
  // ends as 20, 25, 30.
  int found = bsearch_ptr_array(*count - 1, compare_entries, object, *array, &insertion);
  if (found) {
    xar_insert(array, at, 1, &object);
    return TVR_NOT_FOUND;
  }
  xar_insert(array, insertion, 1, &object);
  return TVR_OK;
}

// ---- Identity and owners ----

TvrStatus TvrObjectCreate(void** out, int32_t type) {
  if (tvrGetStatus() > TVR_GATE_READ || !itvrGetContext()) return TVR_NOT_STARTED;
  return itvrObjectInit(itvrGetContext(), out, type);
}

TvrStatus TvrObjectFree(void** handle) {
  if (!handle || !*handle || tvrGetStatus() > TVR_GATE_CHANGE) return TVR_FAILED;
  // Counted before the free is tried, so the change count has gone up even if itvrObjectFree then
  // refuses and the object lives on.
  tvrHeader(*handle)->change_count++;
  return itvrObjectFree(handle) == TVR_OK ? TVR_OK : TVR_FAILED;
}

TvrStatus TvrObjectGetType(const void* object, int32_t* out) {
  if (!object || tvrGetStatus() > TVR_GATE_READ) return TVR_FAILED;
  // out may be null; the call then only tests the handle and the gate.
  if (out) *out = static_cast<const TvrObjectHeader*>(object)->obj_type;
  return TVR_OK;
}

TvrStatus TvrObjectGetTypeIndex(const void* object, int32_t* out) {
  return TvrObjectGetType(object, out);
}

TvrStatus TvrObjectGetId(const void* object, int32_t* out) {
  if (!object || tvrGetStatus() > TVR_GATE_READ) return TVR_FAILED;
  if (out) *out = static_cast<const TvrObjectHeader*>(object)->id;
  return TVR_OK;
}

TvrStatus itvrObjectSetId(void* object, int32_t id) {
  if (!object || tvrGetStatus() > TVR_GATE_READ) return TVR_FAILED;
  tvrHeader(object)->id = id;
  return TVR_OK;
}

// itvrObjectGetParent casts to TvrHostedHeader on the strength of this answer, so a type may be
// listed only if its records start with that header. Variants follow their base type.
int itvrTypeHasHost(int32_t type) {
  switch (base_of(type)) {
    case TVR_T_MDLREF: case TVR_T_MDLSCHEME: case TVR_T_GPU: case TVR_T_SEGMENT:
    case TVR_T_NODE: case TVR_T_PICTURE: case TVR_T_CAMERA: case TVR_T_STUDIO:
    case TVR_T_LIGHT: case TVR_T_HILITE_ITEM: case TVR_T_3DIMAGE: case TVR_T_VIEW_REF:
      return 1;
    default:
      return 0;
  }
}

// TVR_OK does not promise a parent: an object that has none stored gives TVR_OK with *out null.
TvrStatus itvrObjectGetParent(const void* object, void** out) {
  if (out) *out = nullptr;
  if (!object || !out) return TVR_FAILED;
  if (!itvrTypeHasHost(static_cast<const TvrObjectHeader*>(object)->obj_type)) return TVR_FAILED;
  *out = static_cast<const TvrHostedHeader*>(object)->p_host_object;
  return TVR_OK;
}

TvrStatus TvrObjectGetParent(const void* object, void** out) {
  if (!object || tvrGetStatus() > TVR_GATE_READ) return TVR_FAILED;
  if (!out) return TVR_NULL_OUTPUT;
  *out = nullptr;
  return itvrObjectGetParent(object, out);
}

// ---- Visitors ----

TvrStatus itvrObjectAcceptVisitors(void* object, int32_t count, TvrVisitor** visitors) {
  if (!object) return TVR_FAILED;
  TvrTypeInfo* row = tvrTypeRow(tvrHeader(object)->obj_type);
  if (row && row->visit_handler) return row->visit_handler(object, count, visitors);
  int16_t keep = 1;
  int rc = 0;
  // Any value of keep other than 1, or a nonzero result, ends the walk at once. If the second of
  // three visitors clears keep, the third gets no pre, none gets visit or post, and the return
  // value is 0, the same as for a completed walk.
  for (int32_t i = 0; i < count && keep == 1 && rc == 0; ++i)
    if (visitors[i] && visitors[i]->pre) rc = visitors[i]->pre(visitors[i], object, &keep);
  if (rc != 0 || keep != 1) return rc;
  for (int32_t i = 0; i < count && rc == 0; ++i)
    if (visitors[i] && visitors[i]->visit) rc = visitors[i]->visit(visitors[i], object);
  // Reached with rc 0 only: after a failed visit no visitor gets its post call, not even those
  // whose visit succeeded.
  for (int32_t i = 0; i < count && rc == 0; ++i)
    if (visitors[i] && visitors[i]->post) rc = visitors[i]->post(visitors[i], object);
  return rc;
}
