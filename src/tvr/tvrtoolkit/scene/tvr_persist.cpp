// The persistence manager, persist tables and persistence references.
// Dictionary entries name only the fields they use; the rest stay zero.

#include "tvr/tvrtoolkit/scene/tvr_persist.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <map>
#include <mutex>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"
#include "coretools/udata.h"
#include "basictk/report/dbg_err.h"
#include "tvr/tvrtoolkit/core/tvr_appdata.h"
#include "tvr/tvrtoolkit/appearance/tvr_appearance.h"
#include "tvr/tvrtoolkit/scene/tvr_gpu.h"
#include "tvr/tvrtoolkit/appearance/tvr_image.h"
#include "tvr/tvrtoolkit/appearance/tvr_lwshader.h"
#include "tvr/tvrtoolkit/scene/tvr_segment.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "tvr/tvrtoolkit/appearance/tvr_texture.h"
#include "ugc/ugc_dd.h"
#include "ugc/ugc_file.h"
#include "ugc/ugc_settings.h"
#include "ugc/ugc_tag.h"
#include "ugc/ugc_text.h"
#include "ugc/ugc_walk.h"

// Saves tables of live objects to a data file and turns them back into objects on reading. To
// write, a table is started, objects are added to its typed lists and the table dictionary is
// walked, its hooks swapping objects for stored records and back. Reading walks the same
// dictionary; each list becomes objects as soon as it is read, so later lists can refer to it. An
// object's table index and list position are its lasting address, so entries are nulled, never
// shifted. A list's state tells what its pointers are: 0 objects, 1 stored records.
struct TvrStoredAppdata {
  int32_t obj_type;           // 80-83
  double value;               // 80-82; 83 is never stored
  int32_t num_associations;   // recounted on reading
  int16_t flag;
  int16_t key_index;          // the writing library's key number
  int32_t copy_fn;            // function fields: always written 0, never read
  int32_t destroy_fn;
};

// App data carries the key number of the library that wrote it, which means nothing in another
// process. This map translates it: if the file's key 3 became key 7 here, a stored value with
// key_index 3 is attached under 7. One map serves the whole manager.
struct TvrPersistKeyMap {
  std::map<int32_t, int16_t> file_to_library;
};

namespace {

// The position in this array is the list index used throughout, also as plain numbers: 4 images, 5
// textures, 6 shaders, 7 appearances, 10 segments, 11 GPUs. Reordering it means changing
// kListNames and those numbers too.
const int32_t kListTypes[TVR_PERSIST_LIST_COUNT] = {
    TVR_T_APPDATA_KEY, TVR_T_FONT,        TVR_T_LINESTYLE, TVR_T_COLORREF,
    TVR_T_IMAGE,       TVR_T_TEXTURE,     TVR_T_LW_SHADER, TVR_T_APPEARANCE,
    TVR_T_SURFPROP,    TVR_T_SYMBOL_LIB,  TVR_T_SEGMENT,   TVR_T_GPU};
// These become the member names of the table dictionary, so they must stay parallel to kListTypes.
const char* const kListNames[TVR_PERSIST_LIST_COUNT] = {
    "appdatakeys", "fonts",       "linestyles", "colorrefs", "images",   "textures",
    "lwshaders",   "appearances", "surfprops",  "symbols",   "segments", "gpus"};

// ---- Dictionaries ----

// A stand-in record for lists whose type has no stored form yet: elements
// of such a list in a file are read as empty records and dropped.
DD_TABLE g_none_record = {.name = "tvr_unknown", .flags = DD_RECORD | DD_POINTER, .size = 8};

// Zero until a type registers its form. A list without one is written empty, and its records are
// dropped on reading.
TvrPersistForm g_forms[TVR_PERSIST_LIST_COUNT];
// Each list needs its own three entries because the record type behind pp_objrefs differs from
// list to list and is filled in by itvrPersistRegisterForm.
DD_TABLE g_list_members[TVR_PERSIST_LIST_COUNT][3];
// Entry 0 is the table id and entry 1 + i is list i, so the segments (list 10) sit in entry 11.
DD_TABLE g_table_members[1 + TVR_PERSIST_LIST_COUNT];
DD_TABLE g_table_dd;
DD_TABLE g_ref_members[5];
DD_TABLE g_ref_dd;
DD_TABLE g_ref_table_dd;
DD_TABLE g_appdata_members[7];
DD_TABLE g_appdata_dd;
// Valid only after build_dictionaries has run; hence the ensure_dictionaries call before the
// attachment is looked up.
int g_attachment_kind = -1;
std::once_flag g_dict_once;

// Recognises a list by the address of its entry, not by its name. A hook called with a copy of the
// entry would get -1 and leave the list unconverted.
int list_index_of_entry(const DD_TABLE* entry) {
  for (int i = 0; i < TVR_PERSIST_LIST_COUNT; ++i)
    if (entry == &g_table_members[1 + i]) return i;
  return -1;
}

int list_before_write(void* record, DD_TABLE* entry, ugc_file* file, int level);
int list_after_write(void* record, DD_TABLE* entry, ugc_file* file, int level);
int list_after_read(void* record, DD_TABLE* entry, ugc_file* file, int level);
int list_before_read(void* record, DD_TABLE* entry, ugc_file* file, int level);

void release_attachment(void* value) {
  // The file lets go of its manager (closed or detached): forget the file.
  if (auto* m = static_cast<TvrPersistMgr*>(value)) m->file = nullptr;
}

// Runs once per process through ensure_dictionaries. The tables point at one another and at static
// arrays, so they are filled in place and never moved.
void build_dictionaries() {
  g_attachment_kind = udata_register_kind(release_attachment, nullptr, nullptr);
  for (int i = 0; i < TVR_PERSIST_LIST_COUNT; ++i) {
    g_list_members[i][0] = {.name = "ref_objtype", .flags = DD_INT, .default_text = "0",
                            .offset = offsetof(TvrObjrefList, ref_objtype)};
    g_list_members[i][1] = {.name = "num_objrefs", .flags = DD_INT, .default_text = "0",
                            .offset = offsetof(TvrObjrefList, num_objrefs)};
    g_list_members[i][2] = {.name = "pp_objrefs",
                            .flags = DD_RECORD | DD_POINTER | DD_COUNTED_PTR | DD_ALIAS,
                            .default_text = "NULL", .length_field = "num_objrefs",
                            .members = &g_none_record,
                            .offset = offsetof(TvrObjrefList, pp_objrefs)};
    // All lists share the same four hooks; each hook finds out which list it serves from the
    // entry's address. The offset steps through the lists array, so list 2 starts 2 *
    // sizeof(TvrObjrefList) past its beginning.
    g_table_members[1 + i] = {.name = kListNames[i], .flags = DD_RECORD,
                              .after_alloc = list_before_read, .after_read = list_after_read,
                              .before_write = list_before_write,
                              .after_write = list_after_write, .size = sizeof(TvrObjrefList),
                              .members = g_list_members[i], .member_count = 3,
                              .offset = static_cast<int32_t>(offsetof(TvrPersistTable, lists) +
                                                             i * sizeof(TvrObjrefList))};
  }
  g_table_members[0] = {.name = "table_id", .flags = DD_UINT, .default_text = "0",
                        .offset = offsetof(TvrPersistTable, table_id)};
  g_table_dd = {.name = "tvr_persist_table", .flags = DD_RECORD, .size = sizeof(TvrPersistTable),
                .members = g_table_members, .member_count = 1 + TVR_PERSIST_LIST_COUNT};

  g_ref_members[0] = {.name = "obj_type", .flags = DD_INT, .default_text = "112",
                      .offset = offsetof(TvrPersistRef, obj_type)};
  g_ref_members[1] = {.name = "type_of_reference", .flags = DD_UINT, .default_text = "0",
                      .offset = offsetof(TvrPersistRef, type_of_reference)};
  g_ref_members[2] = {.name = "table_id", .flags = DD_UINT, .default_text = "0",
                      .offset = offsetof(TvrPersistRef, table_id)};
  g_ref_members[3] = {.name = "ref_id", .flags = DD_UINT, .default_text = "0",
                      .offset = offsetof(TvrPersistRef, ref_id)};
  g_ref_members[4] = {.name = "data", .flags = DD_INT, .default_text = "0",
                      .offset = offsetof(TvrPersistRef, data)};
  g_ref_dd = {.name = "tvr_persist_ref", .flags = DD_RECORD | DD_POINTER,
              .size = sizeof(TvrPersistRef), .members = g_ref_members, .member_count = 5};
  // The array variant is a copy with another name and the DD_XAR flag added, so it has to be made
  // after g_ref_dd is complete. Both share g_ref_members.
  g_ref_table_dd = g_ref_dd;
  g_ref_table_dd.name = "tvr_persist_ref_arr";
  g_ref_table_dd.flags = DD_RECORD | DD_POINTER | DD_XAR;

  g_appdata_members[0] = {.name = "obj_type", .flags = DD_INT, .default_text = "0",
                          .offset = offsetof(TvrStoredAppdata, obj_type)};
  g_appdata_members[1] = {.name = "value", .flags = DD_DOUBLE, .default_text = "0.0",
                          .offset = offsetof(TvrStoredAppdata, value)};
  g_appdata_members[2] = {.name = "num_associations", .flags = DD_INT, .default_text = "0",
                          .offset = offsetof(TvrStoredAppdata, num_associations)};
  g_appdata_members[3] = {.name = "flag", .flags = DD_SHORT, .default_text = "0",
                          .offset = offsetof(TvrStoredAppdata, flag)};
  g_appdata_members[4] = {.name = "key_index", .flags = DD_SHORT, .default_text = "0",
                          .offset = offsetof(TvrStoredAppdata, key_index)};
  g_appdata_members[5] = {.name = "CopyTvrAppdataFunc", .flags = DD_INT, .default_text = "0",
                          .offset = offsetof(TvrStoredAppdata, copy_fn)};
  g_appdata_members[6] = {.name = "DestroyTvrAppdataFunc", .flags = DD_INT, .default_text = "0",
                          .offset = offsetof(TvrStoredAppdata, destroy_fn)};
  g_appdata_dd = {.name = "tvr_appdata", .flags = DD_RECORD | DD_POINTER,
                  .size = sizeof(TvrStoredAppdata), .members = g_appdata_members,
                  .member_count = 7};
}

void ensure_dictionaries() { std::call_once(g_dict_once, build_dictionaries); }

// Null is answered here with TVR_FAILED, before the object checks see the pointer.
TvrStatus check_mgr(const TvrPersistMgr* m, bool change) {
  if (!m) return TVR_FAILED;
  return change ? itvrObjectCheckWritable(m, TVR_T_PERSISTENCE_MGR)
                : itvrObjectCheckReadable(m, TVR_T_PERSISTENCE_MGR);
}

// Appends without looking for duplicates; itvrPersistmgrAddObject does that first. The position an
// object gets here is what references to it will store.
TvrStatus list_append(TvrObjrefList* list, void* object) {
  if (list->num_objrefs >= list->capacity) {
    // Capacity runs 8, 16, 32 and so on up to 2^26 entries. With 8-byte pointers that is 2^29
    // bytes, which still fits the int size passed to the allocator; the next doubling is refused
    // and the list stays as it was.
    int32_t cap = list->capacity ? list->capacity * 2 : 8;
    if (cap > (1 << 26)) return TVR_FAILED;
    void* grown = list->pp_objrefs ? relocmem(list->pp_objrefs, cap * static_cast<int>(sizeof(void*)))
                                   : getmem(cap * static_cast<int>(sizeof(void*)));
    list->pp_objrefs = static_cast<void**>(grown);
    list->capacity = cap;
  }
  list->pp_objrefs[list->num_objrefs++] = object;
  return TVR_OK;
}

// Sets only the list types and relies on getmem for zeroed memory: empty lists, state 0 and no GPU
// marks.
TvrPersistTable* new_table() {
  auto* t = static_cast<TvrPersistTable*>(getmem(sizeof(TvrPersistTable)));
  for (int i = 0; i < TVR_PERSIST_LIST_COUNT; ++i) t->lists[i].ref_objtype = kListTypes[i];
  return t;
}

// The table's id is its index in the manager's array, which is how references find it. The manager
// owns the table only on TVR_OK; after a failure the caller must free it.
TvrStatus append_table(TvrPersistMgr* m, TvrPersistTable* t) {
  if (m->table_count >= (1 << 20)) return TVR_FAILED;
  auto* grown = static_cast<TvrPersistTable**>(
      m->tables ? relocmem(m->tables, (m->table_count + 1) * static_cast<int>(sizeof(void*)))
                : getmem(static_cast<int>(sizeof(void*))));
  m->tables = grown;
  t->table_id = static_cast<uint32_t>(m->table_count);
  m->tables[m->table_count++] = t;
  return TVR_OK;
}

// Stored records of a list that was not turned back into objects.
void free_stored_list(TvrObjrefList* list, int index) {
  DD_TABLE* rec = const_cast<DD_TABLE*>(dd_target(&g_list_members[index][2]));
  for (int32_t k = 0; list->pp_objrefs && k < list->num_objrefs; ++k)
    if (list->pp_objrefs[k]) ugc_free_struct(rec, list->pp_objrefs[k], 1);
  rlsmem_and_null(&list->pp_objrefs);
  list->num_objrefs = 0;
  list->capacity = 0;
}

// Frees what the lists hold according to their state: stored records belong to the table and go
// with it, while live objects are left alone and only the pointer array is released. Null is
// accepted.
void free_table(TvrPersistTable* t) {
  if (!t) return;
  for (int i = 0; i < TVR_PERSIST_LIST_COUNT; ++i) {
    if (t->lists[i].state == 1) free_stored_list(&t->lists[i], i);
    else rlsmem_and_null(&t->lists[i].pp_objrefs);
  }
  rlsmem(t->gpu_marks);
  rlsmem(t);
}

// ---- List hooks ----

// Writing: the list's live objects are swapped for stored records for the
// length of the walk.
int list_before_write(void* record, DD_TABLE* entry, ugc_file* file, int) {
  auto* list = static_cast<TvrObjrefList*>(record);
  int i = list_index_of_entry(entry);
  TvrPersistMgr* m = itvrPersistmgrFromStream(file);
  // The live array is parked in the saved fields and the list emptied at once, so on the early
  // return below the walk writes an empty list and list_after_write has no records to free.
  list->saved_live = list->pp_objrefs;
  list->saved_count = list->num_objrefs;
  list->saved_capacity = list->capacity;
  list->pp_objrefs = nullptr;
  list->num_objrefs = 0;
  list->ref_objtype = i >= 0 ? kListTypes[i] : 0;
  if (i < 0 || !m || !g_forms[i].to_stored || list->saved_count <= 0) return 0;
  // While this list is being converted it counts as empty, so itvrPersistmgrFindObject can't find
  // objects of this same list in this table. A form's to_stored can refer to objects in the other
  // lists, which are live outside their own walk.
  void** stored = static_cast<void**>(getmem(list->saved_count * static_cast<int>(sizeof(void*))));
  for (int32_t k = 0; k < list->saved_count; ++k) {
    void* s = nullptr;
    // A skipped object stays a null entry: positions keep their meaning.
    if (list->saved_live[k] && g_forms[i].to_stored(m, list->saved_live[k], &s) == TVR_OK)
      stored[k] = s;
  }
  list->pp_objrefs = stored;
  list->num_objrefs = list->saved_count;
  return 0;
}

int list_after_write(void* record, DD_TABLE* entry, ugc_file*, int) {
  auto* list = static_cast<TvrObjrefList*>(record);
  int i = list_index_of_entry(entry);
  if (i >= 0) {
    DD_TABLE* rec = const_cast<DD_TABLE*>(dd_target(&g_list_members[i][2]));
    // Frees only the records made by list_before_write. It must come before the live array is put
    // back, or the objects themselves would be freed as records.
    for (int32_t k = 0; k < list->num_objrefs; ++k)
      if (list->pp_objrefs[k]) ugc_free_struct(rec, list->pp_objrefs[k], 1);
  }
  rlsmem(list->pp_objrefs);
  list->pp_objrefs = list->saved_live;
  list->num_objrefs = list->saved_count;
  list->capacity = list->saved_capacity;
  list->saved_live = nullptr;
  return 0;
}

// Reading: a list being read holds stored records until its after-read
// hook makes them objects. A list the table names twice is damage: the
// second reading would otherwise leave stored records marked as objects.
int list_before_read(void* record, DD_TABLE*, ugc_file* file, int) {
  auto* list = static_cast<TvrObjrefList*>(record);
  TvrPersistMgr* m = itvrPersistmgrFromStream(file);
  if (list->state == 0 && m) m->read_verdict = TVR_FILE_ERROR;
  // Set before the list's contents arrive, so a read that breaks off midway leaves a list that
  // free_table treats as stored records.
  list->state = 1;
  return 0;
}

// Reading: once a list is read its stored records become objects, so the
// lists read later can resolve references to them.
int list_after_read(void* record, DD_TABLE* entry, ugc_file* file, int) {
  auto* list = static_cast<TvrObjrefList*>(record);
  int i = list_index_of_entry(entry);
  TvrPersistMgr* m = itvrPersistmgrFromStream(file);
  // The state stays 1 on this and the later early returns, which is what makes
  // TvrPersistmgrBeginRead count the read as failed and free the records as records.
  if (i < 0 || !m) return 0;
  // The data-file read leaves num_objrefs no larger than the references it
  // allocated (it fails damaged otherwise, and releases any past it;
  // ugc_readstruct, ugc_walk.h): the block holds at least that many.
  list->capacity = list->num_objrefs;
  // A negative count, or a count with no array behind it, is damage. The count is zeroed so that
  // the clean-up doesn't walk the missing entries.
  if (list->num_objrefs < 0 || (list->num_objrefs > 0 && !list->pp_objrefs)) {
    list->num_objrefs = 0;
    m->read_verdict = TVR_FILE_ERROR;
    return 0;
  }
  if (list->ref_objtype != kListTypes[i]) {
    m->read_verdict = TVR_FILE_ERROR;
    return 0;
  }
  const TvrPersistForm& form = g_forms[i];
  DD_TABLE* rec = const_cast<DD_TABLE*>(dd_target(&g_list_members[i][2]));
  // All records are checked before the first is converted. Stopping halfway through the conversion
  // would leave objects and stored records mixed in one list, and a single state can't describe
  // that.
  for (int32_t k = 0; k < list->num_objrefs; ++k) {
    void* s = list->pp_objrefs[k];
    if (!s) continue;
    // Lists hold a base type; shaders are stored with their kind's type.
    const TvrTypeInfo* row = tvrTypeRow(static_cast<TvrStoredHeader*>(s)->obj_type);
    // Without a form the record is dropped whatever its type, so the type matters only when it
    // will be converted.
    if (form.from_stored && (!row || row->base_type != kListTypes[i])) {
      m->read_verdict = TVR_FILE_ERROR;  // a record of another type in this list
      return 0;
    }
  }
  // A record that can't be converted doesn't fail the read: its entry becomes null, and the
  // entries after it keep their positions. If entry 1 of 3 fails, a reference with ref_id 2 still
  // finds the third object.
  for (int32_t k = 0; k < list->num_objrefs; ++k) {
    void* s = list->pp_objrefs[k];
    void* live = nullptr;
    if (s && form.from_stored && form.from_stored(m, s, &live) != TVR_OK) live = nullptr;
    if (s) ugc_free_struct(rec, s, 1);
    list->pp_objrefs[k] = live;
  }
  // From here on the entries are objects, and itvrPersistmgrResolveStored accepts references into
  // this list.
  list->state = 0;
  return 0;
}

// Whether a texture reference of an appearance the read made or found
// names the object (those appearances are listed, so they stay).
bool kept_by_appearance(const TvrPersistTable* t, const void* object) {
  const TvrObjrefList& apps = t->lists[7];
  // In any other state the entries are stored records and must not be read as TvrAppearance.
  if (apps.state != 0) return false;
  for (int32_t k = 0; k < apps.num_objrefs; ++k) {
    auto* a = static_cast<const TvrAppearance*>(apps.pp_objrefs[k]);
    for (int32_t i = 0; a && i < a->num_texrefs; ++i)
      if (a->pp_texrefs[i] && a->pp_texrefs[i]->p_target == object) return true;
  }
  return false;
}

// Undoes a failed table read: stored records are freed; GPUs, segments and
// images made from it are deleted, and so are its textures and shaders that
// no listed appearance took or names (colour references, line styles, keys,
// appearances and surface properties belong to their managers already).
void discard_read_table(TvrPersistTable* t) {
  // Unowned segments first: deleting a GPU deletes the segments it took.
  TvrObjrefList& segs = t->lists[10];
  TvrObjrefList& gpus = t->lists[11];
  // The state is tested before every cast in this function, because a list still in state 1 holds
  // records, not objects. Those are left to free_table at the end.
  if (segs.state == 0)
    for (int32_t k = 0; k < segs.num_objrefs; ++k) {
      auto* s = static_cast<TvrSegment*>(segs.pp_objrefs[k]);
      if (s && !s->hh.p_host_object) itvrSegmentDelete(s, 0, 0);
    }
  if (gpus.state == 0)
    for (int32_t k = 0; k < gpus.num_objrefs; ++k)
      if (gpus.pp_objrefs[k]) TvrGPUDelete(static_cast<TvrGPU*>(gpus.pp_objrefs[k]));
  TvrObjrefList& images = t->lists[4];
  if (images.state == 0)
    for (int32_t k = 0; k < images.num_objrefs; ++k)
      if (images.pp_objrefs[k]) TvrImageDelete(static_cast<TvrImage*>(images.pp_objrefs[k]));
  if (images.state == 0) images.num_objrefs = 0;
  // Shaders an appearance took are no longer in their list.
  TvrObjrefList& shaders = t->lists[6];
  // Shaders and textures are deleted while the appearance list is still intact, since
  // kept_by_appearance reads it to decide which ones are still named by a texture reference.
  if (shaders.state == 0) {
    for (int32_t k = 0; k < shaders.num_objrefs; ++k)
      if (shaders.pp_objrefs[k] && !kept_by_appearance(t, shaders.pp_objrefs[k]))
        TvrLwShaderDelete(static_cast<TvrLwShader*>(shaders.pp_objrefs[k]));
    shaders.num_objrefs = 0;
  }
  TvrObjrefList& textures = t->lists[5];
  if (textures.state == 0) {
    for (int32_t k = 0; k < textures.num_objrefs; ++k)
      if (textures.pp_objrefs[k] && !kept_by_appearance(t, textures.pp_objrefs[k]))
        TvrTextureDelete(static_cast<TvrTexture*>(textures.pp_objrefs[k]));
    textures.num_objrefs = 0;
  }
  if (segs.state == 0) segs.num_objrefs = 0;
  if (gpus.state == 0) gpus.num_objrefs = 0;
  // Releases the remaining stored records, the pointer arrays and the table itself, so the caller
  // must already have taken the table out of the manager.
  free_table(t);
}

}  // namespace

// ---- Lists and forms ----

int32_t itvrPersistTableListIndex(int32_t type) {
  // Matches the exact list type only. A derived type, such as a particular kind of shader, gives
  // -1, so callers translate an object's type to its base type first.
  for (int i = 0; i < TVR_PERSIST_LIST_COUNT; ++i)
    if (kListTypes[i] == type) return i;
  return -1;
}

int32_t itvrPersistTableListType(int32_t index) {
  return index >= 0 && index < TVR_PERSIST_LIST_COUNT ? kListTypes[index] : -1;
}

// A null table gives null rather than a fault; callers pass m->writing directly, which is null
// when no table is being written.
TvrObjrefList* itvrPersistTableGetList(TvrPersistTable* t, int32_t type) {
  int32_t i = itvrPersistTableListIndex(type);
  return t && i >= 0 ? &t->lists[i] : nullptr;
}

// Installs how one list type is written and read, replacing an earlier form of the same type. All
// three of record, to_stored and from_stored are required, and a type that has no list is refused
// with TVR_INVALID.
TvrStatus itvrPersistRegisterForm(const TvrPersistForm& form) {
  ensure_dictionaries();
  int32_t i = itvrPersistTableListIndex(form.type);
  if (i < 0 || !form.record || !form.to_stored || !form.from_stored) return TVR_INVALID;
  g_forms[i] = form;
  g_list_members[i][2].members = form.record;
  return TVR_OK;
}

const TvrPersistForm* itvrPersistGetForm(int32_t type) {
  int32_t i = itvrPersistTableListIndex(type);
  return i >= 0 && g_forms[i].record ? &g_forms[i] : nullptr;
}

// Fills the five entries that describe TvrStoredHeader, so out must have room for five. Their
// offsets count from the start of the header.
void itvrPersistHeaderEntries(DD_TABLE* out) {
  ensure_dictionaries();
  out[0] = {.name = "obj_type", .flags = DD_INT, .default_text = "0",
            .offset = offsetof(TvrStoredHeader, obj_type)};
  out[1] = {.name = "ref_count", .flags = DD_INT, .default_text = "0",
            .offset = offsetof(TvrStoredHeader, ref_count)};
  out[2] = {.name = "id", .flags = DD_INT, .default_text = "-1",
            .offset = offsetof(TvrStoredHeader, id)};
  out[3] = {.name = "change_count", .flags = DD_INT, .default_text = "0",
            .offset = offsetof(TvrStoredHeader, change_count)};
  out[4] = {.name = "tvr_appdata_table", .flags = DD_RECORD | DD_POINTER | DD_XAR | DD_ALIAS,
            .default_text = "NULL", .members = &g_appdata_dd,
            .offset = offsetof(TvrStoredHeader, appdata)};
}

DD_TABLE itvrPersistRefEntry(const char* name, int32_t offset) {
  ensure_dictionaries();
  return {.name = name, .flags = DD_RECORD | DD_POINTER | DD_ALIAS, .default_text = "NULL",
          .members = &g_ref_dd, .offset = offset};
}

// Turns the single-reference entry into a counted array; length_field names the member of the same
// record that holds the count, as num_objrefs does for pp_objrefs.
DD_TABLE itvrPersistRefArrayEntry(const char* name, int32_t offset, const char* length_field) {
  DD_TABLE e = itvrPersistRefEntry(name, offset);
  e.flags |= DD_COUNTED_PTR;
  e.length_field = length_field;
  return e;
}

// Copies the header fields and makes a new stored record for each app data value; they hang on out
// and are freed with the stored record. Bool, dword and double all travel in the one double field,
// which holds every 32-bit integer exactly.
TvrStatus itvrPersistHeaderToStored(TvrPersistMgr*, const void* object, TvrStoredHeader* out) {
  const TvrObjectHeader* h = static_cast<const TvrObjectHeader*>(object);
  out->obj_type = h->obj_type;
  out->ref_count = h->ref_count;
  out->id = h->id;
  out->change_count = h->change_count;
  out->appdata = nullptr;
  int n = h->appdata ? XAR_COUNT(&h->appdata) : 0;
  for (int k = 0; k < n; ++k) {
    const TvrAppdata* v = h->appdata[k];
    if (!v) continue;
    auto* s = static_cast<TvrStoredAppdata*>(getmem(sizeof(TvrStoredAppdata)));
    s->obj_type = v->obj_type;
    switch (v->obj_type) {
      case TVR_T_APPDATA_BOOL: s->value = v->value.bool_val; break;
      case TVR_T_APPDATA_DWORD: s->value = v->value.dword_val; break;
      case TVR_T_APPDATA_DOUBLE: s->value = v->value.double_val; break;
      default: s->value = 0; break;  // a pointer means nothing in another process
    }
    s->num_associations = 1;
    s->flag = v->flag;
    s->key_index = v->key_index;
    // Allocated with the first value, so an object without app data is written with a null table.
    if (!out->appdata) out->appdata = static_cast<TvrStoredAppdata**>(xar_alloc(0, sizeof(void*), 4));
    XAR_APPEND(&out->appdata, 1, &s);
  }
  return TVR_OK;
}

// Restores only the id and the app data; the stored reference and change counts are not taken
// over. A value is dropped without failing the object when its key isn't mapped, its type is out
// of range or the object already has that key. The keys must therefore be mapped before objects
// that use them are converted.
TvrStatus itvrPersistHeaderFromStored(TvrPersistMgr* m, const TvrStoredHeader* in, void* object) {
  auto* h = static_cast<TvrObjectHeader*>(object);
  h->id = in->id;
  int n = in->appdata ? XAR_COUNT(&in->appdata) : 0;
  for (int k = 0; k < n; ++k) {
    const TvrStoredAppdata* s = in->appdata[k];
    if (!s || !m || !m->keys) continue;
    auto it = m->keys->file_to_library.find(s->key_index);
    if (it == m->keys->file_to_library.end()) continue;  // key not in the file: dropped
    int32_t type = s->obj_type;
    if (type < TVR_T_APPDATA_BOOL || type > TVR_T_APPDATA_UNKNOWN) continue;
    if (itvrObjectHasAppdataKey(object, it->second) != TVR_OK) continue;  // one per key
    TvrAppdata* v = nullptr;
    if (itvrAppdataNewAttached(object, it->second, type, &v) != TVR_OK || !v) continue;
    double d = s->value;
    switch (type) {
      case TVR_T_APPDATA_BOOL:
        // The range is tested before the cast, because converting an out-of-range double to an
        // integer is undefined. 32767 is kept, while 70000 becomes 0, and so does a NaN, which
        // fails both comparisons. The dword case works the same way.
        v->value.bool_val = d >= -32768 && d <= 32767 ? static_cast<int16_t>(d) : 0;
        break;
      case TVR_T_APPDATA_DWORD:
        v->value.dword_val = d >= -2147483648.0 && d <= 2147483647.0 ? static_cast<int32_t>(d) : 0;
        break;
      case TVR_T_APPDATA_DOUBLE: v->value.double_val = d; break;
      default: v->value.unknown_val = nullptr; break;
    }
    v->flag = s->flag;
  }
  return TVR_OK;
}

// The manager has one map for all its tables, so mapping a file key again replaces its earlier
// library key.
void itvrPersistmgrMapKey(TvrPersistMgr* m, int32_t file_key, int16_t library_key) {
  if (m && m->keys) m->keys->file_to_library[file_key] = library_key;
}

// ---- The manager ----

void itvrPersistmgrRegisterType(TvrSession* session) {
  itvrTypeRowSet(session, TVR_T_PERSISTENCE_MGR, "TVR_T_PERSISTENCE_MGR", sizeof(TvrPersistMgr), 1);
}

void itvrPersistrefRegisterType(TvrSession* session) {
  itvrTypeRowSet(session, TVR_T_PERSISTENCEREF, "TVR_T_PERSISTENCEREF", sizeof(TvrPersistRef), 0);
}

// Asks for the attachment without creating one, so a file that has no manager gives null. The list
// hooks use this to get from the stream they are handed to the manager.
TvrPersistMgr* itvrPersistmgrFromStream(ugc_file* file) {
  ensure_dictionaries();
  void** slot = ugc_get_attachment(file, g_attachment_kind, 0);
  return slot ? static_cast<TvrPersistMgr*>(*slot) : nullptr;
}

// With a null out this only tests whether the file has a manager.
TvrStatus TvrPersistmgrFromStream(ugc_file* file, TvrPersistMgr** out) {
  if (tvrGetStatus() > TVR_GATE_READ || !itvrGetContext()) return TVR_NOT_STARTED;
  TvrPersistMgr* m = itvrPersistmgrFromStream(file);
  if (!m) return TVR_NOT_FOUND;
  if (out) *out = m;
  return TVR_OK;
}

namespace {
// Links both ways: the manager remembers the file, and the file's attachment slot names the
// manager so that the hooks can find it. With a null file only the manager's side is cleared.
void attach(TvrPersistMgr* m, ugc_file* file) {
  m->file = file;
  if (!file) return;
  void** slot = ugc_get_attachment(file, g_attachment_kind, 1);
  if (slot) *slot = m;
}
void detach(TvrPersistMgr* m) {
  if (!m->file) return;
  // Kept in a local because removing the attachment clears m->file. The slot is removed only if it
  // still names this manager; another one may have been attached to the same file since.
  ugc_file* f = m->file;
  void** slot = ugc_get_attachment(f, g_attachment_kind, 0);
  if (slot && *slot == m) ugc_remove_attachment(f, g_attachment_kind);  // clears m->file
  m->file = nullptr;
}
}  // namespace

// The file may be null and be attached later, but reading and writing answer TVR_STATE until then.
// The key map is owned by the manager and deleted with it.
TvrStatus TvrPersistmgrCreate(ugc_file* file, TvrPersistMgr** out) {
  ensure_dictionaries();
  if (tvrGateChange() != TVR_OK || !itvrGetContext()) return TVR_FAILED;
  void* h = nullptr;
  if (itvrObjectInit(itvrGetContext(), &h, TVR_T_PERSISTENCE_MGR) != TVR_OK || !h) return TVR_FAILED;
  auto* m = static_cast<TvrPersistMgr*>(h);
  m->font_quota = TVR_PERSIST_FONT_QUOTA_DEFAULT;
  m->keys = new TvrPersistKeyMap();
  attach(m, file);
  if (out) *out = m;
  return TVR_OK;
}

TvrStatus TvrPersistmgrDelete(TvrPersistMgr* m) {
  TvrStatus rc = itvrObjectBeginChange(m, TVR_T_PERSISTENCE_MGR);
  if (rc != TVR_OK) return rc;
  // Detaching comes first, so that the file no longer points at a manager about to be freed. The
  // tables then go with their arrays and any stored records, but the live objects they list are
  // not deleted.
  detach(m);
  for (int32_t t = 0; t < m->table_count; ++t) free_table(m->tables[t]);
  rlsmem(m->tables);
  delete m->keys;
  itvrPersistmgrFreeGroups(m);
  void* h = m;
  return itvrObjectDelete(&h);
}

TvrStatus TvrPersistmgrAttachFile(TvrPersistMgr* m, ugc_file* file) {
  if (!m) return TVR_FAILED;
  if (!file) return TVR_INVALID;
  TvrStatus rc = itvrObjectBeginChange(m, TVR_T_PERSISTENCE_MGR);
  if (rc != TVR_OK) return rc;
  detach(m);
  attach(m, file);
  return TVR_OK;
}

TvrStatus TvrPersistmgrGetStream(TvrPersistMgr* m, ugc_file** out) {
  TvrStatus rc = check_mgr(m, false);
  if (rc != TVR_OK) return rc;
  if (out) *out = m->file;
  return TVR_OK;
}

TvrStatus TvrPersistmgrStartTable(TvrPersistMgr* m) {
  TvrStatus rc = itvrObjectBeginChange(m, TVR_T_PERSISTENCE_MGR);
  if (rc != TVR_OK) return rc;
  // Only one table can be open for writing at a time. It stays open until the table is written.
  if (m->writing) return TVR_STATE;
  TvrPersistTable* t = new_table();
  if (append_table(m, t) != TVR_OK) {
    free_table(t);
    return TVR_FAILED;
  }
  m->writing = t;
  return TVR_OK;
}

TvrStatus TvrPersistmgrWriteTableEx(TvrPersistMgr* m, const wchar16* portion, uint32_t options) {
  TvrStatus rc = check_mgr(m, false);
  if (rc != TVR_OK) return rc;
  if (!m->file || !m->writing) return TVR_STATE;
  TvrPersistTable* t = m->writing;
  // With a portion the table goes into a tagged part of the file and options apply; without one it
  // is written as a plain structure and options are not used.
  int wrc = portion ? ugc_write_tagstruct(m->file, portion, &g_table_dd, t, options)
                    : ugc_writestruct(m->file, 0, &g_table_dd, t, 0);
  // The table is closed even if writing failed, so a new one must be started to try again. It
  // stays in m->tables with its live objects, so references to them can still be made.
  m->writing = nullptr;
  return wrc == 0 ? TVR_OK : TVR_FILE_ERROR;
}

TvrStatus TvrPersistmgrWriteTable(TvrPersistMgr* m, const wchar16* portion) {
  return TvrPersistmgrWriteTableEx(m, portion, 0);
}

// Searches table by table and returns the first match, in time proportional to the objects listed.
// Lists in state 1 are skipped, since their entries are records. The two numbers returned are the
// ones a reference stores.
TvrStatus itvrPersistmgrFindObject(TvrPersistMgr* m, void* object, uint32_t* table_id,
                                   uint32_t* position) {
  if (!m || !object) return TVR_FAILED;
  int32_t type = static_cast<TvrObjectHeader*>(object)->obj_type;
  const TvrTypeInfo* row = tvrTypeRow(type);
  int32_t base = row ? row->base_type : type;
  for (int32_t t = 0; t < m->table_count; ++t) {
    TvrObjrefList* list = itvrPersistTableGetList(m->tables[t], base);
    if (!list || list->state != 0) continue;
    for (int32_t k = 0; k < list->num_objrefs; ++k) {
      if (list->pp_objrefs[k] != object) continue;
      if (table_id) *table_id = static_cast<uint32_t>(t);
      if (position) *position = static_cast<uint32_t>(k);
      return TVR_OK;
    }
  }
  return TVR_NOT_FOUND;
}

// Lists the object in the open table, then brings in what it depends on through its type's save
// hook and its app data keys. An object already listed in any of the manager's tables is left
// there, which also ends the recursion when listed objects refer to each other.
TvrStatus itvrPersistmgrAddObject(TvrPersistMgr* m, void* object) {
  if (!object) return TVR_OK;
  if (itvrPersistmgrFindObject(m, object, nullptr, nullptr) == TVR_OK) return TVR_OK;
  int32_t type = static_cast<TvrObjectHeader*>(object)->obj_type;
  const TvrTypeInfo* row = tvrTypeRow(type);
  int32_t base = row ? row->base_type : type;
  TvrObjrefList* list = itvrPersistTableGetList(m->writing, base);
  // Refused before listing, since a list without a form would be written empty and references to
  // the object would lead nowhere.
  if (list && !itvrPersistGetForm(base)) return TVR_NOT_SUPPORTED;
  // Listed before its save hook runs: an object that refers back to it
  // (a segment's host GPU) finds it already there.
  if (list && list_append(list, object) != TVR_OK) return TVR_FAILED;
  TvrStatus rc = TVR_OK;
  if (row && row->save_handler) rc = row->save_handler(object, m);
  // The keys of its app data go with it.
  TvrAppdata** values = static_cast<TvrObjectHeader*>(object)->appdata;
  int n = values ? XAR_COUNT(&values) : 0;
  for (int k = 0; k < n; ++k) {
    TvrAppdataKey* key = nullptr;
    if (values[k] && itvrAppdataKeyLookup(values[k]->key_index, &key) == TVR_OK && key)
      itvrPersistmgrAddObject(m, key);
  }
  return rc;
}

TvrStatus TvrPersistmgrAddObject(TvrPersistMgr* m, void* object) {
  if (!object || tvrGetStatus() > TVR_GATE_READ) return TVR_FAILED;
  TvrStatus rc = itvrObjectBeginChange(m, TVR_T_PERSISTENCE_MGR);
  if (rc != TVR_OK) return rc;
  return itvrPersistmgrAddObject(m, object);
}

// Reports on the table now being written; with none open, or with a type that has no list, the
// count is 0 and the array null. The array is a fresh copy that the caller must release; the
// objects in it are still shared.
TvrStatus TvrPersistmgrGetObjects(TvrPersistMgr* m, int32_t type, int32_t* count, void*** array) {
  TvrStatus rc = check_mgr(m, false);
  if (rc != TVR_OK) return rc;
  if (!count && !array) return TVR_NULL_OUTPUT;
  TvrObjrefList* list = itvrPersistTableGetList(m->writing, type);
  int32_t n = list ? list->num_objrefs : 0;
  if (count) *count = n;
  if (array) {
    *array = n ? static_cast<void**>(getmem(n * static_cast<int>(sizeof(void*)))) : nullptr;
    for (int32_t k = 0; k < n; ++k) (*array)[k] = list->pp_objrefs[k];
  }
  return TVR_OK;
}

TvrStatus TvrPersistmgrBeginRead(TvrPersistMgr* m, const wchar16* portion) {
  TvrStatus rc = itvrObjectBeginChange(m, TVR_T_PERSISTENCE_MGR);
  if (rc != TVR_OK) return rc;
  if (!m->file) return TVR_STATE;
  TvrPersistTable* t = new_table();
  // Every list starts as unread. list_after_read sets 0 when it succeeds, so after the read a 1
  // marks a list that was missing or damaged, and a 0 met by list_before_read marks one named
  // twice.
  for (int i = 0; i < TVR_PERSIST_LIST_COUNT; ++i) t->lists[i].state = 1;
  // The table joins the manager before it is read, because converting its later lists resolves
  // references through m->tables into its earlier ones.
  if (append_table(m, t) != TVR_OK) {
    free_table(t);
    return TVR_FAILED;
  }
  // Remembered because the read overwrites table_id with the number from the file.
  uint32_t position = t->table_id;
  m->read_verdict = TVR_OK;
  int rrc;
  if (portion) {
    rrc = ugc_read_tagstruct(m->file, &g_table_dd, portion, t);
  } else {
    const char* first = nullptr;
    rrc = ugc_read_level_line(m->file, 0, &first);
    if (rrc == 0) rrc = ugc_readstruct(m->file, 1, &g_table_dd, t);
  }
  TvrStatus verdict = m->read_verdict;
  bool failed = rrc != 0 || verdict != TVR_OK;
  // A file that names fewer than all the lists therefore fails as a whole, even if every list it
  // has was read well.
  for (int i = 0; i < TVR_PERSIST_LIST_COUNT && !failed; ++i) failed = t->lists[i].state != 0;
  if (failed) {
    ugc_set_error(0);  // one damaged file leaves the data-file layer usable
    // Taken out of the array before it is discarded, so that the manager never points at a freed
    // table and the next table gets this index again.
    m->tables[--m->table_count] = nullptr;
    discard_read_table(t);
    return TVR_FILE_ERROR;
  }
  if (t->table_id != position) {
    // Kept below the gate: a file's table order must not stop the library.
    tvrSetStatus(TVR_FILE_ERROR, "post_read_persist_table: tables not loaded in the order they were saved");
    t->table_id = position;
  }
  // One mark per GPU, 0 until a reference to it is resolved through
  // TvrPersistmgrResolvePersistRef. A table without GPUs has no marks.
  int32_t gpus = t->lists[11].num_objrefs;
  t->gpu_marks = gpus ? static_cast<int16_t*>(getmem(gpus * static_cast<int>(sizeof(int16_t)))) : nullptr;
  return TVR_OK;
}

// ---- References ----

TvrPersistRef* itvrPersistmgrNewRef(TvrPersistMgr* m, void* object) {
  uint32_t t = 0, pos = 0;
  if (itvrPersistmgrFindObject(m, object, &t, &pos) != TVR_OK) return nullptr;
  void* h = nullptr;
  if (itvrBaseInit(itvrGetContext(), &h, TVR_T_PERSISTENCEREF) != TVR_OK || !h) return nullptr;
  auto* r = static_cast<TvrPersistRef*>(h);
  const TvrTypeInfo* row = tvrTypeRow(static_cast<TvrObjectHeader*>(object)->obj_type);
  r->type_of_reference = static_cast<uint32_t>(row ? row->base_type : 0);
  r->table_id = t;
  r->ref_id = pos;
  return r;
}

// Every number in r may come from a file, so the type, table and position are each checked before
// use. A type of 0 accepts any list. Null also results when the list is not converted yet or the
// entry itself is null, as after a dropped record.
void* itvrPersistmgrResolveStored(TvrPersistMgr* m, const TvrPersistRef* r, int32_t type) {
  if (!m || !r) return nullptr;
  if (type != 0 && r->type_of_reference != static_cast<uint32_t>(type)) return nullptr;
  if (r->table_id >= static_cast<uint32_t>(m->table_count)) return nullptr;
  TvrObjrefList* list = itvrPersistTableGetList(m->tables[r->table_id],
                                                static_cast<int32_t>(r->type_of_reference));
  if (!list || list->state != 0 || r->ref_id >= static_cast<uint32_t>(list->num_objrefs))
    return nullptr;
  return list->pp_objrefs[r->ref_id];
}

// Looks the object up itself before making the reference, so an unlisted object is told apart
// (TVR_NOT_FOUND) from a failed allocation (TVR_FAILED). With a null out the reference is released
// again and only the address is returned.
TvrStatus itvrPersistmgrCreatePersistRef(TvrPersistMgr* m, TvrPersistRef** out, void* object,
                                         uint32_t* table_id, uint32_t* position, int32_t data) {
  if (!object) return TVR_FAILED;
  uint32_t t = 0, pos = 0;
  if (itvrPersistmgrFindObject(m, object, &t, &pos) != TVR_OK) return TVR_NOT_FOUND;
  TvrPersistRef* r = itvrPersistmgrNewRef(m, object);
  if (!r) return TVR_FAILED;
  r->data = data;
  if (table_id) *table_id = t;
  if (position) *position = pos;
  if (out) *out = r;
  else rlsmem(r);
  return TVR_OK;
}

TvrStatus TvrPersistmgrCreatePersistRef(TvrPersistMgr* m, void* object, TvrPersistRef** out) {
  if (!out) return TVR_INVALID;
  if (!object || !m || tvrGetStatus() > TVR_GATE_READ) return TVR_FAILED;
  if (!itvrObjectIsA(m, TVR_T_PERSISTENCE_MGR)) return TVR_WRONG_TYPE;
  TvrStatus rc = itvrPersistmgrCreatePersistRef(m, out, object, nullptr, nullptr, 0);
  if (rc != TVR_OK) tvrSetStatus(TVR_FAILED_WITH_MESSAGE, "TvrPersistmgrCreatePersistRef failed");
  return rc;
}

// Only a table number past the end is reported as TVR_NOT_FOUND. Any other reference that leads
// nowhere gives TVR_OK with *out null, so callers must test *out as well. With a null r, *out is
// left as it was.
TvrStatus itvrPersistmgrResolvePersistRef(TvrPersistMgr* m, const TvrPersistRef* r, void** out) {
  if (!out || !r) return TVR_OK;
  if (!m) return TVR_FAILED;
  if (r->table_id >= static_cast<uint32_t>(m->table_count)) return TVR_NOT_FOUND;
  *out = itvrPersistmgrResolveStored(m, r, 0);
  return TVR_OK;
}

TvrStatus TvrPersistmgrResolvePersistRef(TvrPersistMgr* m, TvrPersistRef* r, void** out) {
  if (!out) return TVR_OK;
  TvrStatus rc = check_mgr(m, false);
  if (rc != TVR_OK) return rc;
  if (!r) return TVR_FAILED;
  if (r->obj_type != TVR_T_PERSISTENCEREF) return TVR_WRONG_TYPE;
  if ((rc = itvrPersistmgrResolvePersistRef(m, r, out)) != TVR_OK) return rc;
  // A non-null result means that table_id and ref_id passed the range checks, and gpu_marks has an
  // entry for each GPU of the list, so the indexing below is in range. The mark keeps the GPU when
  // TvrPersistmgrClear runs.
  if (*out && r->type_of_reference == TVR_T_GPU) {
    TvrPersistTable* t = m->tables[r->table_id];
    if (!t->gpu_marks)
      tvrSetStatus(TVR_FAILED_WITH_MESSAGE, "TvrPersistmgrResolvePersistRef: problem with GPU marking");
    else
      t->gpu_marks[r->ref_id] = 1;
  }
  return TVR_OK;
}

TvrStatus TvrPersistrefDelete(TvrPersistRef* r) {
  if (!r || tvrGetStatus() > TVR_GATE_READ) return TVR_FAILED;
  if (r->obj_type != TVR_T_PERSISTENCEREF) return TVR_WRONG_TYPE;
  void* h = r;
  return itvrObjectFree(&h);
}

// Deletes the GPUs that were read but never asked for through TvrPersistmgrResolvePersistRef, so
// call it after resolving every GPU that is wanted. Of 3 GPUs with marks 1, 0, 1, only the second
// goes.
TvrStatus TvrPersistmgrClear(TvrPersistMgr* m) {
  TvrStatus rc = itvrObjectBeginChange(m, TVR_T_PERSISTENCE_MGR);
  if (rc != TVR_OK) return rc;
  for (int32_t t = 0; t < m->table_count; ++t) {
    TvrPersistTable* table = m->tables[t];
    // Tables made for writing have no marks, so the application's own GPUs listed there are not
    // touched.
    if (!table->gpu_marks) continue;
    TvrObjrefList& gpus = table->lists[11];
    for (int32_t k = 0; k < gpus.num_objrefs; ++k) {
      if (table->gpu_marks[k] || !gpus.pp_objrefs[k]) continue;
      // Only GPUs: the list holds nothing else by construction (checked on reading).
      if (itvrObjectIsA(gpus.pp_objrefs[k], TVR_T_GPU))
        TvrGPUDelete(static_cast<TvrGPU*>(gpus.pp_objrefs[k]));
      // Nulled in place so that the other positions still hold; a second call skips the entry, and
      // a later reference to it resolves to null.
      gpus.pp_objrefs[k] = nullptr;
    }
  }
  return TVR_OK;
}

// Hands out the static dictionary itself, not a copy, so a change made by a caller would affect
// every user in the process. TvrPersistmgrGetTableOps does the same for the array variant.
TvrStatus TvrPersistmgrGetRefOps(DD_TABLE** out) {
  if (tvrGetStatus() > TVR_GATE_READ || !itvrGetContext()) return TVR_NOT_STARTED;
  ensure_dictionaries();
  if (out) *out = &g_ref_dd;
  return TVR_OK;
}

TvrStatus TvrPersistmgrGetTableOps(DD_TABLE** out) {
  if (tvrGetStatus() > TVR_GATE_READ || !itvrGetContext()) return TVR_NOT_STARTED;
  ensure_dictionaries();
  if (out) *out = &g_ref_table_dd;
  return TVR_OK;
}

// Only stores the number. Zero is accepted, a negative quota is refused and the old one kept.
TvrStatus TvrPersistmgrSetFontQuota(TvrPersistMgr* m, int32_t quota) {
  TvrStatus rc = check_mgr(m, false);
  if (rc != TVR_OK) return rc;
  if (quota < 0) return TVR_INVALID;
  m->font_quota = quota;
  return TVR_OK;
}

// Saved fonts live with the fonts (tvr_font_persist.cpp), primitive-data
// groups with the primitive records (tvr_primdata_forms.cpp).
