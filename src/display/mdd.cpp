/*
 * Keeps a process-wide table of display-data entries, found by binary search on model type and
 * upper-case name. A new entry gets its place in that order when it is created or added, and a
 * renamed one is moved, because a key changed in place would break the search. The table owns its
 * entries; component records only point at them, so removing an entry first drops the records that
 * name it. One recursive lock guards the table, since locked functions here call one another.
 * Separately, each thread keeps a stack of stored objects, whose top gives an entry its name,
 * generic name and type.
 */
#include "display/mdd.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <vector>

#include "basictk/baselib/ziz_text.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"
#include "coretools/ct_status.h"
#include "coretools/wstr.h"
#include "display/color.h"
#include "display/dl_read.h"
#include "fileaccess/ftype.h"
#include "basictk/bind/vyk_bind.h"
#include "basictk/report/dbg_err.h"
#include "ugc/ugc_dd.h"
#include "ugc/ugc_settings.h"
#include "basictk/baselib/ziz_thread_kept.h"

#define COUNT_OF(a) static_cast<int32_t>(sizeof(a) / sizeof((a)[0]))

namespace {

// The table: sorted by type, then upper-case name. Locked, because the host
// and the background worker both load models.
std::recursive_mutex g_lock;
// The vector is allocated on first use and not deleted, so it has no destructor that could run at
// exit while another thread still uses it. Callers hold g_lock while they use the reference.
std::vector<disp_data*>& table() {
  static auto* t = new std::vector<disp_data*>();
  return *t;
}

// Both strings are copies owned by the stack; tvri_mdd_pop_stored_object releases them.
struct StoredObject {
  wchar16* name;
  wchar16* generic;
  int type;
};
// One stack per thread, which is why the stored-object functions take no lock.
thread_local ZizThreadKept<std::vector<StoredObject>> t_stored;

// Folds only a to z, so 'a' (97) becomes 'A' (65) and an accented letter stays as it is. The
// caller owns the copy and releases it with rlsmem, unless it hands it to an entry as its
// model_name.
wchar16* upper_dup(const wchar16* s) {
  if (!s) return nullptr;
  wchar16* u = wstr_dup(s);
  for (wchar16* p = u; *p; ++p)
    if (*p >= u'a' && *p <= u'z') *p = static_cast<wchar16>(*p - 32);
  return u;
}

// The order of the table: type decides first, names only between equal types. A null name is
// replaced before the comparison, so wstr_cmp gets no null.
int key_cmp(int type_a, const wchar16* a, int type_b, const wchar16* b) {
  if (type_a != type_b) return type_a < type_b ? -1 : 1;
  return wstr_cmp(a ? a : u"", b ? b : u"");
}

// Index of the first entry not before the key; found when equal.
size_t lower(int type, const wchar16* upper_name, bool* found) {
  // With (1, B), (2, A), (2, C) in the table and (2, B) sought, mid 1 is before the key, so lo
  // becomes 2; mid 2 is not, so hi becomes 2. The result is 2 with found false, which is where the
  // new entry has to be inserted. The index holds only while the caller keeps the lock.
  auto& t = table();
  size_t lo = 0, hi = t.size();
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    if (key_cmp(t[mid]->model_type, t[mid]->model_name, type, upper_name) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  *found = lo < t.size() && key_cmp(t[lo]->model_type, t[lo]->model_name, type, upper_name) == 0;
  return lo;
}

// Compares pointers, not keys: an unlisted record with the same type and name as a listed one is
// not in the table. tvri_mdd_free_components decides ownership by this.
bool in_table(const disp_data* e) {
  return std::find(table().begin(), table().end(), e) != table().end();
}

void free_lists(disp_data* e) {
  for (disp_list_head* h : {&e->wire, &e->wire_facet, &e->wire_symbol, &e->wire_lwc}) {
    tvri_dl_free_children(h);
    tvri_dl_clear(h);
  }
}

void drop_component_refs(disp_data* gone) {
  for (disp_data* e : table()) {
    if (!e->components) continue;
    // Runs from the end, so that removing slot i does not shift slots still to be visited. The
    // test below lets null slots through to removal as well. Only the comp record is released
    // here, not the model it points to.
    for (int i = XAR_COUNT(&e->components) - 1; i >= 0; --i) {
      if (e->components[i] && e->components[i]->solid_dd != gone) continue;
      if (dbg_code_is(1717)) out_printf("tvri_mdd_remove_entry: deleting entry which is still a component\n");
      rlsmem(e->components[i]);
      xar_remove(&e->components, i, 1);
    }
  }
}

// With generic BOLT, name BOLT_M10 and extension prt the label is BOLT#BOLT_M10.prt; without a
// generic it is BOLT_M10.prt. A label already set is kept.
void make_label(disp_data* e) {
  if (e->label || !e->model_name) return;
  const wchar16* ext = obj_type_get_extension_w(e->model_type);
  std::u16string l;
  if (e->generic_name) l = std::u16string(e->generic_name) + u"#";
  l += e->model_name;
  l += u".";
  if (ext) l += ext;
  e->label = wstr_dup(l.c_str());
}

}  // namespace

// ---- Lookup and creation ----

disp_data* tvri_mdd_get_disp_data(const wchar16* name, int type) {
  if (!name) return nullptr;
  if (dbg_code_is(1717)) out_printf("tvri_mdd_get_disp_data: Name:%s, type:%d\n", "", type);
  wchar16* u = upper_dup(name);
  std::lock_guard<std::recursive_mutex> hold(g_lock);
  bool found = false;
  size_t at = lower(type, u, &found);
  rlsmem(u);
  return found ? table()[at] : nullptr;
}

disp_data* tvri_mdd_find_by_label(const wchar16* label) {
  if (!label) return nullptr;
  std::lock_guard<std::recursive_mutex> hold(g_lock);
  for (disp_data* e : table())
    if (e->label && wstr_icmp(e->label, label) == 0) return e;
  return nullptr;
}

// Overwrites the whole record without releasing anything, so it is for fresh memory only. The two
// -1 values mark a file version and a converted revision that have not been set, as 0 could be a
// real one.
void tvri_mdd_entry_init(disp_data* e) {
  if (!e) return;
  std::memset(e, 0, sizeof *e);
  for (disp_list_head* h : {&e->wire, &e->wire_facet, &e->wire_symbol, &e->wire_lwc}) {
    tvri_dl_init(h, DL_BLOCK_SIZE);
    tvri_dl_set_empty_outline(h->outline);
  }
  e->lod_state[0] = -1;
  e->lod_state[1] = 0;
  e->lod_state[2] = 1;
  tvri_shd_reps_init(&e->shd_part);
  e->shd_part.quality = 3;
  e->file_version = -1;
  e->converted_revision = -1;
}

disp_data* tvri_tvr_obj_create(const wchar16* name, int type) {
  if (!name) {
    dbg_err_crash("tvri_tvr_obj_create", "no model name");
    return nullptr;
  }
  // The upper-case copy serves as the search key first and then becomes the entry's model_name, so
  // it is released here only when the entry already exists.
  wchar16* u = upper_dup(name);
  std::lock_guard<std::recursive_mutex> hold(g_lock);
  bool found = false;
  size_t at = lower(type, u, &found);
  if (found) {
    rlsmem(u);
    dbg_err_crash("tvri_tvr_obj_create", "entry already in mdd table");
    return nullptr;
  }
  auto* e = static_cast<disp_data*>(getmem(sizeof(disp_data)));
  tvri_mdd_entry_init(e);
  e->flags = MDD_PLACEHOLDER;
  e->model_type = type;
  e->model_name = u;
  // The index from lower is still right because the lock has been held since the search.
  table().insert(table().begin() + static_cast<std::ptrdiff_t>(at), e);
  return e;
}

int tvri_mdd_create_labelled(const wchar16* name, const wchar16* generic, int type) {
  std::lock_guard<std::recursive_mutex> hold(g_lock);
  disp_data* e = tvri_tvr_obj_create(name, type);
  if (!e) return 0;
  if (generic) e->generic_name = wstr_dup(generic);
  make_label(e);
  return 1;
}

// ---- Merging and removal ----

void tvri_mdd_entry_free_data(disp_data* e) {
  if (!e) return;
  free_lists(e);
  tvri_shd_reps_free(&e->shd_part);
  if (e->color_prop_ptr) {
    tvri_color_table_free(e->color_prop_ptr);
    rlsmem_and_null(&e->color_prop_ptr);
  }
  tvri_tvr_stream_free(&e->source_stream);
  tvri_mdd_free_components(e);
  rlsmem_and_null(&e->model_name);
  rlsmem_and_null(&e->generic_name);
  rlsmem_and_null(&e->label);
  if (e->pref_refarray) XAR_FREE(&e->pref_refarray);
}

void tvri_mdd_entry_free(disp_data* e) {
  if (!e) return;
  tvri_mdd_entry_free_data(e);
  rlsmem(e);
}

// Takes over *ptr: the record is inserted (1), or dropped or merged into the listed entry of the
// same key (0). After a 0 for a duplicate, *ptr is the listed entry and the record passed in has
// been freed, so callers must go on with *ptr and keep no other copy of the old pointer.
int tvri_mdd_add(disp_data** ptr, int force) {
  if (!ptr || !*ptr) return 0;
  disp_data* n = *ptr;
  std::lock_guard<std::recursive_mutex> hold(g_lock);
  bool found = false;
  size_t at = lower(n->model_type, n->model_name, &found);
  if (!found) {
    table().insert(table().begin() + static_cast<std::ptrdiff_t>(at), n);
    return 1;
  }
  disp_data* old = table()[at];
  if (old == n) {
    dbg_err_crash("tvri_mdd_add", "adding an existing disp_data");
    return 0;
  }
  // A placeholder does not replace anything, and a full entry gives way to another full one only
  // with force. So placeholder over full is dropped, full over placeholder is merged, and full
  // over full is merged only if force is set. Records naming the dropped entry go first, or they
  // would point at freed memory.
  if ((n->flags & MDD_PLACEHOLDER) || (!(old->flags & MDD_PLACEHOLDER) && !force)) {
    drop_component_refs(n);
    tvri_mdd_entry_free(n);
    *ptr = old;
    return 0;
  }
  // Merge into the old record, which keeps its identity.
  disp_list_head* lo[4] = {&old->wire, &old->wire_facet, &old->wire_symbol, &old->wire_lwc};
  disp_list_head* ln[4] = {&n->wire, &n->wire_facet, &n->wire_symbol, &n->wire_lwc};
  // Swapping gives the old lists to n, so that freeing n at the end releases them exactly once.
  // The shaded part is handled the same way.
  for (int i = 0; i < 4; ++i) std::swap(*lo[i], *ln[i]);
  std::swap(old->shd_part, n->shd_part);
  // Copied without clearing it in n, as freeing an entry does not release its part_color.
  old->part_color = n->part_color;
  old->flags = n->flags;
  // Components and colour properties replace the old ones only when n has some; otherwise the old
  // entry keeps its own. Each pointer moved is cleared in n, or freeing n would release what the
  // old entry now owns.
  if (n->components) {
    tvri_mdd_free_components(old);
    old->components = n->components;
    n->components = nullptr;
  }
  if (n->color_prop_ptr) {
    if (old->color_prop_ptr) {
      tvri_color_table_free(old->color_prop_ptr);
      rlsmem(old->color_prop_ptr);
    }
    old->color_prop_ptr = n->color_prop_ptr;
    n->color_prop_ptr = nullptr;
  }
  rlsmem(old->label);
  old->label = n->label;
  n->label = nullptr;
  old->converted_revision = n->converted_revision;
  old->converted_mask = n->converted_mask;
  // The old GPUs would be deleted here; nothing builds them yet.
  if (old->pref_refarray) XAR_FREE(&old->pref_refarray);
  old->pref_refarray = n->pref_refarray;
  n->pref_refarray = nullptr;
  tvri_mdd_entry_free(n);
  *ptr = old;
  return 0;
}

void tvri_mdd_remove_entry(disp_data** ptr) {
  if (!ptr || !*ptr) return;
  disp_data* e = *ptr;
  if (dbg_code_is(1717)) out_printf("mdd_removing entry\n");
  std::lock_guard<std::recursive_mutex> hold(g_lock);
  auto it = std::find(table().begin(), table().end(), e);
  // An entry that is not in the table is left alone: it is not freed and *ptr keeps its value.
  if (it == table().end()) return;
  drop_component_refs(e);
  table().erase(it);
  tvri_mdd_entry_free(e);
  *ptr = nullptr;
}

// The 1 says that an entry was passed, not that it was found in the table.
int tvri_mdd_remove_entry_checked(disp_data** ptr) {
  if (!ptr || !*ptr) return 0;
  tvri_mdd_remove_entry(ptr);
  return 1;
}

void tvri_mdd_clear() {
  std::lock_guard<std::recursive_mutex> hold(g_lock);
  // Components point into the table: their records go first, then every
  // entry once.
  for (disp_data* e : table()) {
    if (!e->components) continue;
    for (int i = 0, n = XAR_COUNT(&e->components); i < n; ++i) rlsmem(e->components[i]);
    XAR_FREE(&e->components);
  }
  std::vector<disp_data*> all;
  // Once the table is empty, tvri_mdd_free_components would take every component's model for an
  // unlisted one and free it. With B a component of A, B would then be freed through A and again
  // by the loop below; that is why the component records have to be gone by now.
  all.swap(table());
  for (disp_data* e : all) tvri_mdd_entry_free(e);
}

int tvri_mdd_count() {
  std::lock_guard<std::recursive_mutex> hold(g_lock);
  return static_cast<int>(table().size());
}

// Moves the list into the wire list of the model's entry, creating the entry if needed. On success
// *list points at the entry's own list, which the caller must not free.
int tvri_mdd_append_retrieved_wire(disp_list_head** list, const wchar16* name, int type) {
  if (!list || !*list) {
    dbg_err_warn("tvri_mdd_append_retrieved_wire", "wire not valid");
    return 0;
  }
  std::lock_guard<std::recursive_mutex> hold(g_lock);
  disp_data* e = tvri_mdd_get_disp_data(name, type);
  if (!e) {
    tvri_mdd_create_labelled(name, nullptr, type);
    e = tvri_mdd_get_disp_data(name, type);
  }
  if (!e) {
    dbg_err_crash("tvri_mdd_append_retrieved_wire", "cannot insert entry");
    return 1;
  }
  // The list is already the entry's own; going on would free its contents and then copy the
  // emptied head onto itself.
  if (*list == &e->wire) return 1;
  tvri_dl_free_children(&e->wire);
  tvri_dl_clear(&e->wire);
  // A plain copy of the head: the contents now belong to the entry, so only the old head's memory
  // is released, without clearing the list.
  e->wire = **list;
  rlsmem(*list);
  *list = &e->wire;
  return 1;
}

// ---- Fields ----

int tvri_mdd_get_type(const disp_data* e) { return e ? e->model_type : 0; }
const wchar16* tvri_mdd_get_name(const disp_data* e) { return e ? e->model_name : nullptr; }
const wchar16* tvri_mdd_get_generic(const disp_data* e) { return e ? e->generic_name : nullptr; }
tvr_stream* tvri_mdd_get_stream(const disp_data* e) { return e ? e->source_stream : nullptr; }
int tvri_mdd_get_flags(const disp_data* e) { return e ? e->flags : 0; }
int tvri_mdd_set_flags(disp_data* e, int flags) {
  if (!e) return 0;
  int old = e->flags;
  e->flags = flags;
  return old;
}
int tvri_mdd_flag4(const disp_data* e) { return e ? (e->flags & MDD_FLAG4) : 0; }
int tvri_mdd_get_file_version(const disp_data* e) { return e ? e->file_version : -1; }
// The -1 for a null entry is also the old value of an entry whose version was never set.
int tvri_mdd_set_file_version(disp_data* e, int version) {
  if (!e) return -1;
  int old = e->file_version;
  e->file_version = version;
  return old;
}
void tvri_mdd_set_stream(disp_data* e, tvr_stream* stream) {
  if (!e) return;
  // Setting the stream the entry already holds must not free it. A different one is freed first,
  // because the entry owns its stream.
  if (e->source_stream != stream) tvri_tvr_stream_free(&e->source_stream);
  e->source_stream = stream;
}
int tvri_mdd_set_generic(disp_data* e, const wchar16* generic) {
  if (!e) return 2;
  rlsmem_and_null(&e->generic_name);
  if (generic) e->generic_name = wstr_dup(generic);
  return 0;
}
// A new name keeps the table sorted: the entry moves to its new place. 0;
// 1 when another entry of the kind has that name; 2 for a null entry.
int tvri_mdd_set_name(disp_data* e, const wchar16* name) {
  if (!e || !name || !name[0]) return 2;
  wchar16* u = upper_dup(name);
  std::lock_guard<std::recursive_mutex> hold(g_lock);
  bool found = false;
  lower(e->model_type, u, &found);
  // The key is taken, possibly by this very entry: renaming BOLT to bolt gives the same upper-case
  // name and counts as done (0).
  if (found) {
    rlsmem(u);
    return wstr_cmp(e->model_name, u) == 0 ? 0 : 1;
  }
  std::vector<disp_data*>& t = table();
  auto it = std::find(t.begin(), t.end(), e);
  bool listed = it != t.end();
  if (listed) t.erase(it);
  rlsmem(e->model_name);
  e->model_name = u;
  // The place is searched again after the erase, since removing the entry shifts those behind it.
  // An entry that was not listed just gets the new name and stays unlisted.
  if (listed) t.insert(t.begin() + static_cast<std::ptrdiff_t>(lower(e->model_type, u, &found)), e);
  return 0;
}
int tvri_mdd_set_label(const wchar16* name, int type, const wchar16* label) {
  std::lock_guard<std::recursive_mutex> hold(g_lock);
  disp_data* e = tvri_mdd_get_disp_data(name, type);
  if (!e) return 0;
  wchar16* copy = label ? wstr_dup(label) : nullptr;  // label may be the entry's own
  rlsmem(e->label);
  e->label = copy;
  return 1;
}
// Works through the table by the entry's key: for an unlisted entry the label goes to the listed
// one with the same key, or the result is 0 if there is none.
int tvri_mdd_set_entry_label(disp_data* e, const wchar16* label) {
  return e ? tvri_mdd_set_label(e->model_name, e->model_type, label) : 0;
}
uint32_t tvri_mdd_get_converted_mask(const disp_data* e) { return e ? e->converted_mask : 0; }
int tvri_mdd_set_converted_mask(disp_data* e, uint32_t mask) {
  if (!e) return E_NOT_FOUND;
  e->converted_mask = mask;
  return 0;
}
int tvri_mdd_set_converted_bits(disp_data* e, uint32_t bits) {
  if (!e) return E_NOT_FOUND;
  e->converted_mask |= bits;
  return 0;
}
int tvri_mdd_clear_converted_bits(disp_data* e, uint32_t bits) {
  if (!e) return E_NOT_FOUND;
  e->converted_mask &= ~bits;
  return 0;
}
int tvri_mdd_test_converted_bits(const disp_data* e, uint32_t bits) {
  // All the bits asked for must be set: with mask 0x6, bits 0x2 give 1 and bits 0xA give 0.
  return e && (e->converted_mask & bits) == bits ? 1 : 0;
}
int tvri_mdd_level_bit(int level) {
  switch (level) {
    case 1: return 64;
    case 3: return 32;
    case 5: return 16;
    case 8: return 8;
    case 10: return 4;
    default: return -1;
  }
}
int tvri_mdd_test_level_bit(const disp_data* e, int level) {
  int bit = tvri_mdd_level_bit(level);
  // The check for a positive bit matters: an unknown level gives -1, which as an unsigned mask has
  // every bit set and would match any mask but 0.
  return bit > 0 && e && (e->converted_mask & static_cast<uint32_t>(bit)) ? 1 : 0;
}
int tvri_mdd_get_converted_revision(const disp_data* e) { return e ? e->converted_revision : -1; }
int tvri_mdd_set_converted_revision(disp_data* e, int revision) {
  if (!e) return -1;
  int old = e->converted_revision;
  e->converted_revision = revision;
  return old;
}
disp_list_head* tvri_mdd_get_display_list(disp_data* e, int index) {
  if (!e) return nullptr;
  switch (index) {
    case 0: return &e->wire;
    case 1: return &e->wire_facet;
    case 2: return &e->wire_symbol;
    case 3: return &e->wire_lwc;
    default: return nullptr;
  }
}
shd_parts* tvri_mdd_get_shaded_part(disp_data* e) { return e ? &e->shd_part : nullptr; }

void tvri_mdd_list_state(const disp_data* e, int* any_valid, int* has_shading) {
  int v = 0, s = 0;
  if (e) {
    for (const disp_list_head* h : {&e->wire, &e->wire_facet, &e->wire_symbol, &e->wire_lwc})
      if (h->status_mask & DL_VALID) v = 1;
    // Bit 0x1 of the mask decides who answers: when set, the mask's own bit 0x2 does, otherwise
    // the shaded part is asked. With mask 0x3 the result is 2, so test it for non-zero, not for 1.
    s = (e->converted_mask & 0x1) ? static_cast<int>(e->converted_mask & 0x2) : tvri_shd_has_levels(&e->shd_part);
  }
  if (any_valid) *any_valid = v;
  if (has_shading) *has_shading = s;
}

void tvri_mdd_wire_available(const disp_data* e, int* any_valid, int* has_shading) {
  int v = 0;
  tvri_mdd_list_state(e, &v, has_shading);
  if (e && v) {
    const disp_list_head& w = e->wire;
    // The wire list counts as empty when its outline has no extent in the first coordinate, or
    // when it has neither tokens nor gpu data. It then clears any_valid only if none of the other
    // three lists has gpu data.
    bool empty = !(w.outline[0][0] < w.outline[1][0]) || (!w.last_token && !w.gpu);
    bool others = e->wire_facet.gpu || e->wire_symbol.gpu || e->wire_lwc.gpu;
    if (empty && !others) v = 0;
  }
  if (any_valid) *any_valid = v;
}

int tvri_mdd_transparent(const disp_data* e, int* result) {
  if (!e) return 2;
  if (result)
    *result = (e->converted_mask & 0x1) ? static_cast<int>(e->converted_mask & 0x80) : tvri_shd_transparent(&e->shd_part);
  return 0;
}

// ---- Components ----

comp* tvri_mdd_add_component(disp_data* e, int id, disp_data* component) {
  if (!e) return nullptr;
  auto* c = static_cast<comp*>(getmem(sizeof(comp)));
  c->id = id;
  c->type = -1;
  c->solid_dd = component;
  if (!e->components) e->components = static_cast<comp**>(xar_alloc(0, sizeof(comp*), 5));
  XAR_APPEND(&e->components, 1, &c);
  return c;
}

int tvri_mdd_for_each_component(disp_data* e, int (*fn)(comp* c, void* user), void* user) {
  if (!e || !e->components || !fn) return 0;
  // The count is taken once, so fn must not add or remove components of this entry. The first
  // non-zero result ends the walk and is returned.
  for (int i = 0, n = XAR_COUNT(&e->components); i < n; ++i) {
    if (!e->components[i]) continue;
    int r = fn(e->components[i], user);
    if (r) return r;
  }
  return 0;
}

// Hands out the entry's own array, not a copy; it may hold null slots, which the count includes.
int tvri_mdd_get_components(disp_data* e, comp*** array) {
  if (array) *array = e ? e->components : nullptr;
  return e && e->components ? XAR_COUNT(&e->components) : 0;
}

void tvri_mdd_free_components(disp_data* e) {
  if (!e || !e->components) return;
  std::lock_guard<std::recursive_mutex> hold(g_lock);
  for (int i = 0, n = XAR_COUNT(&e->components); i < n; ++i) {
    comp* c = e->components[i];
    // A read that stopped part-way leaves slots it never filled.
    if (!c) continue;
    // A component whose model never reached the table (a read that stopped
    // part-way) owns it.
    if (c->solid_dd && !in_table(c->solid_dd)) tvri_mdd_entry_free(c->solid_dd);
    rlsmem(c);
  }
  XAR_FREE(&e->components);
}

int tvri_comp_get_id(const comp* c, int* id) {
  if (!c) return 2;
  if (id) *id = c->id;
  return 0;
}
int tvri_comp_get_entry(const comp* c, disp_data** entry) {
  if (!c) return 2;
  if (entry) *entry = c->solid_dd;
  return 0;
}
int tvri_comp_get_placement(const comp* c, double out[4][3]) {
  if (!c) return 2;
  // The size is taken from the member because out, as a parameter, is only a pointer. All 4 x 3
  // doubles are copied.
  std::memcpy(out, c->memb2model, sizeof c->memb2model);
  return 0;
}

// ---- Walking and listing ----

int tvri_mdd_for_each(int (*fn)(disp_data* e, void* user), void* user) {
  if (!fn) return 6;
  std::lock_guard<std::recursive_mutex> hold(g_lock);
  // Walking a copy lets fn add entries or remove the one it was given without upsetting the loop.
  // It must not remove an entry still to come, as the copy would hand it a freed pointer.
  std::vector<disp_data*> snapshot = table();
  for (disp_data* e : snapshot) {
    int r = fn(e, user);
    if (r) return r;
  }
  return 0;
}

void tvri_mdd_dump() {
  std::lock_guard<std::recursive_mutex> hold(g_lock);
  out_printf(" ----------- Disp_data Table: %d entries ------------ \n", static_cast<int>(table().size()));
  for (disp_data* e : table()) {
    if (!e) {
      out_printf("NULL entry\n");
      continue;
    }
    int nc = e->components ? XAR_COUNT(&e->components) : 0;
    out_printf("Solid: %s, Generic: %s, type: %d, components %d, flags %d\n", wchar16_to_narrow(e->model_name).c_str(),
               wchar16_to_narrow(e->generic_name).c_str(), e->model_type, nc, e->flags);
    for (int i = 0; i < nc; ++i) {
      disp_data* s = e->components[i] ? e->components[i]->solid_dd : nullptr;
      out_printf("\t%s\n", s ? wchar16_to_narrow(s->model_name).c_str() : "NULL entry");
    }
  }
}

// ---- Stored objects ----

void tvri_mdd_push_stored_object(const wchar16* name, const wchar16* generic, int type) {
  if (!name) {
    dbg_err_crash("tvri_mdd_push_stored_object", "invalid object (no model_name)");
    return;
  }
  if (dbg_code_is(2000)) out_printf("processing disp data for %s of type %d\n", wchar16_to_narrow(name).c_str(), type);
  t_stored->push_back({wstr_dup(name), generic ? wstr_dup(generic) : nullptr, type});
}

void tvri_mdd_pop_stored_object() {
  if (t_stored->empty()) return;
  rlsmem(t_stored->back().name);
  rlsmem(t_stored->back().generic);
  t_stored->pop_back();
}

int tvri_mdd_top_is(const disp_data* e) {
  if (!e || t_stored->empty() || !e->model_name) return 0;
  const StoredObject& s = t_stored->back();
  // The stack keeps the name as it was pushed while the table's names are upper case, so the
  // comparison ignores case.
  return s.type == e->model_type && wstr_icmp(s.name, e->model_name) == 0 ? 1 : 0;
}

int tvri_fill_with_stored_object(disp_data* e) {
  if (t_stored->empty()) {
    dbg_err_crash("tvri_fill_with_stored_object", "no model info");
    return 1;
  }
  const StoredObject& s = t_stored->back();
  // Changes the entry's key in place, so it is for entries not yet in the table. The generic name
  // is replaced only if the stored object has one.
  rlsmem(e->model_name);
  e->model_name = upper_dup(s.name);
  if (s.generic) {
    rlsmem(e->generic_name);
    e->generic_name = wstr_dup(s.generic);
  }
  e->model_type = s.type;
  return 1;
}

// ---- Inherited colours ----

int tvr_obj_color_prop(const disp_data* e, ref_color_table** props) {
  if (props) *props = nullptr;
  if (!e) return 2;
  std::lock_guard<std::recursive_mutex> hold(g_lock);
  // Starts from the listed entry with this key, which need not be e itself.
  const disp_data* at = tvri_mdd_get_disp_data(e->model_name, e->model_type);
  int moves = 0;
  while (at && at->generic_name && at->model_name && wstr_cmp(at->generic_name, at->model_name) != 0) {
    const disp_data* next = tvri_mdd_get_disp_data(at->generic_name, at->model_type);
    // Stops generics that refer to each other, such as A to B and back to A, which would otherwise
    // loop forever.
    if (++moves == 101) {
      if (next)
        dbg_err_crash("tvr_obj_color_prop", "Breaking infinite loop - name '%s' generic '%s'",
                      wchar16_to_narrow(next->model_name).c_str(), wchar16_to_narrow(next->generic_name).c_str());
      at = next;
      break;
    }
    at = next;
  }
  // The properties are those of the entry where the walk ended: for BOLT_M10 with generic BOLT,
  // those of BOLT. If a generic is not in the table, at is null and *props stays null, still with
  // result 0.
  if (props && at) *props = at->color_prop_ptr;
  return 0;
}

int tvri_obj_color(const disp_data* e, ref_color** color) {
  if (!e) return 2;
  // The object colour of inherited colour properties comes with the
  // graphics library's colour properties; until then the part colour.
  if (color) *color = e->part_color;
  return 0;
}
