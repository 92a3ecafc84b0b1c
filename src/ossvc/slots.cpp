// Directory slots, list slots, the standard slots, the search-path file and
// program lookup along PATH.
#include "ossvc/slots.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "basictk/baselib/ziz_text.h"
#include "coretools/codeset.h"
#include "coretools/ct_startup.h"
#include "coretools/ct_string.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "coretools/lang.h"
#include "coretools/vyk_fmt.h"
#include "coretools/wstr.h"
#include "fileaccess/hfz.h"
#include "basictk/baselib/wchar16.h"
#include "fileaccess/hfz_dircache.h"
#include "fileaccess/hfz_io.h"
#include "fileaccess/hfz_path.h"
#include "fileaccess/hfz_seam.h"
#include "fileaccess/hfz_sysdirs.h"
#include "fileaccess/wksp.h"
#include "ossvc/codetab.h"
#include "ossvc/objsearch.h"
#include "basictk/report/dbg_err.h"

namespace {

// Handed out by reference so that unload can delete the mutex and null the pointer itself. It has
// to be recursive: vyk_def_search_text and others hold it while they call
// vyk_search_component_find, which locks it again.
std::recursive_mutex*& store_lock_slot() {
  static std::recursive_mutex* m = new std::recursive_mutex;
  return m;
}
std::recursive_mutex& store_lock() { return *store_lock_slot(); }
// Node-based: a slot keeps its address for the process.
std::map<std::u16string, std::unique_ptr<search_component>>* g_store = nullptr;

bool tracing() { return dbg_code_is(SLOT_TRACE_CODE) != 0; }

// Names are matched in upper case and only over their first SLOT_NAME_MAX units, so "vyk_font_dir"
// and "VYK_FONT_DIR" are one slot, and longer names that differ only after that limit share one
// too.
std::u16string key_of(const wchar16* name) {
  std::u16string key;
  for (int i = 0; name[i] && i < SLOT_NAME_MAX; ++i) key.push_back(wchar_upper(name[i]));
  return key;
}



// Longer text is cut to SLOT_PATH - 1 units, which leaves room for the terminator.
void put_path(wchar16* dst, const std::u16string& text) {
  size_t n = text.size() < SLOT_PATH - 1 ? text.size() : SLOT_PATH - 1;
  for (size_t i = 0; i < n; ++i) dst[i] = text[i];
  dst[n] = 0;
}

// $VAR and ~ belong to configuration values: slot values are such.
std::u16string expanded(const wchar16* text) {
  wchar16 out[SLOT_PATH] = {0};
  hfz_expand_path_w(text, out, SLOT_PATH);
  return out;
}

// stat follows symbolic links, so a link to a directory counts as one.
bool names_directory(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// The object's own answer is not enough: its full path must also be a directory on disk at this
// moment.
bool accessible_dir(VykFile* file) {
  if (!hfz_is_directory(file)) return false;
  wchar16 full[SLOT_PATH] = {0};
  if (hfz_get_full_path_w(file, full) != 0) return false;
  return names_directory(wchar16_to_narrow(full).c_str());
}

// A count of -1 marks a list whose arrays have not been made. The first add turns it into an empty
// list with room for 20; later calls return at once.
void list_arrays(search_path_list* list) {
  if (list->count >= 0) return;
  list->count = 0;
  list->capacity = 20;
  list->paths = static_cast<SlotPath*>(getmem(static_cast<int>(sizeof(SlotPath)) * 20));
  list->files = static_cast<VykFile**>(getmem(static_cast<int>(sizeof(VykFile*)) * 20));
}

// Needs arrays made by list_arrays. The list takes over the file object; a null one marks a
// directory that was stored without being accessible. Growing moves the arrays, for instance from
// 20 to 40 entries when the 21st is added, so a paths pointer got earlier from vyk_search_list_get
// is no longer valid.
void list_append(search_path_list* list, const wchar16* path, VykFile* file) {
  if (list->count == list->capacity) {
    int grown = list->capacity + 20;
    auto* paths = static_cast<SlotPath*>(getmem(static_cast<int>(sizeof(SlotPath)) * grown));
    auto* files = static_cast<VykFile**>(getmem(static_cast<int>(sizeof(VykFile*)) * grown));
    std::memcpy(paths, list->paths, sizeof(SlotPath) * static_cast<size_t>(list->count));
    std::memcpy(files, list->files, sizeof(VykFile*) * static_cast<size_t>(list->count));
    rlsmem(list->paths);
    rlsmem(list->files);
    list->paths = paths;
    list->files = files;
    list->capacity = grown;
  }
  wstr_copy(list->paths[list->count], path);
  list->files[list->count] = file;
  ++list->count;
}

// Directory texts compared as the same directory whether or not one of
// them ends with '/'.
bool same_dir(const wchar16* a, const wchar16* b) {
  int na = wstr_len(a), nb = wstr_len(b);
  // The length test keeps "/" whole. "/a/b/" is shortened from 5 to 4 units and so equals "/a/b".
  if (na > 1 && a[na - 1] == '/') --na;
  if (nb > 1 && b[nb - 1] == '/') --nb;
  return na == nb && wstr_ncmp(a, b, na) == 0;
}

// Null for a missing slot, for a slot of another kind, and for a list slot that has no list
// attached.
search_path_list* list_of(search_component* slot) {
  return slot && slot->kind == SLOT_KIND_LIST ? static_cast<search_path_list*>(slot->link) : nullptr;
}

int set_simple_str(const char* name, const std::u16string& dir) {
  return vyk_search_component_set_simple(wchar16_from_narrow(name).c_str(), dir.c_str());
}

// Fits the setter to the three-argument hook; slots set this way carry no link.
int install_hooks_set(const wchar16* name, const wchar16* dir, int kind) {
  return vyk_search_component_set(name, dir, kind, nullptr);
}

}  // namespace

// ---- Store and single slots ----

void vyk_search_components_init() {
  // May be called any number of times: the store and the hooks are set up by the first call, and
  // find calls this before each lookup.
  std::lock_guard<std::recursive_mutex> guard(store_lock());
  if (g_store) return;
  g_store = new std::map<std::u16string, std::unique_ptr<search_component>>;
  // Static because its address is handed over and must outlive this call.
  static const HfzSlotHooks kHooks = {vyk_search_components_init, install_hooks_set,
                                      vyk_search_component_get, pdm_workspace_is_set};
  hfz_set_slot_hooks(&kHooks);
}

// Has to be the last use of the slots: it ends every slot pointer given out, and the lock is
// created only once per process.
void vyk_search_components_unload() {
  {
    // The inner block makes the guard release the mutex before the mutex is deleted below.
    std::lock_guard<std::recursive_mutex> guard(store_lock());
    // A list slot's list is its setter's.
    delete g_store;
    g_store = nullptr;
  }
  delete store_lock_slot();
  store_lock_slot() = nullptr;
}

// Null comes back only for a null name, or for an unknown one when create is 0. A new slot starts
// with all its fields zeroed. The pointer stays good while other slots are added, until unload.
search_component* vyk_search_component_find(const wchar16* name, int create) {
  if (!name) return nullptr;
  vyk_search_components_init();
  std::lock_guard<std::recursive_mutex> guard(store_lock());
  std::u16string key = key_of(name);
  auto it = g_store->find(key);
  if (it != g_store->end()) return it->second.get();
  if (!create) return nullptr;
  auto slot = std::make_unique<search_component>();
  *slot = search_component{};
  // Taken before the move, which leaves the unique_ptr empty.
  search_component* raw = slot.get();
  g_store->emplace(key, std::move(slot));
  return raw;
}

// Slots of this kind follow the process: the directory is read again at each get. If that fails,
// the last known value stays.
void vyk_search_component_refresh(search_component* slot) {
  if (slot && slot->kind == SLOT_KIND_CURRENT) {
    wchar16 current[SLOT_PATH] = {0};
    if (sysdirs_current_dir_w(current) == 0) wstr_copy(slot->value, current);
  }
}

// Replaces kind, link and value together; a list linked before is not released here. Returns 4
// when there is no name, and a null dir counts as empty text.
int vyk_search_component_set(const wchar16* name, const wchar16* dir, int kind, void* link) {
  search_component* slot = vyk_search_component_find(name, 1);
  const wchar16* given = dir ? dir : u"";
  if (tracing()) {
    out_printf("vyk_search_component_set:\n");
    vyk_printf(slot ? "  %ws set to %ws\n" : "  %ws NOT set to %ws\n", name ? name : u"", given);
  }
  if (!slot) return 4;
  slot->kind = kind;
  slot->link = link;
  std::u16string value = expanded(given);
  wchar16 full[SLOT_PATH] = {0};
  // Empty text must stay empty, since that is how a slot is cleared and get then returns null.
  // Text ending in a separator is also kept as expanded. Anything else becomes a full path, or
  // stays as expanded when it cannot be resolved.
  if (value.empty() || value.back() == '/' || value.back() == '\\' ||
      !resolve_dir_path(value.c_str(), full))
    put_path(slot->value, value);
  else
    wstr_copy(slot->value, full);
  return 0;
}

int vyk_search_component_set_simple(const wchar16* name, const wchar16* dir) {
  return vyk_search_component_set(name, dir, SLOT_KIND_DIR, nullptr);
}

// The result points into the slot, so a later set changes the text under the caller. An unknown
// slot and an empty one both give null; list slots are set with an empty value and are read
// through vyk_search_list_get instead.
const wchar16* vyk_search_component_get(const wchar16* name) {
  search_component* slot = vyk_search_component_find(name, 0);
  if (!slot) return nullptr;
  vyk_search_component_refresh(slot);
  return slot->value[0] ? slot->value : nullptr;
}

// ---- List slots ----

int vyk_search_list_create(const wchar16* name, const char* dirs) {
  auto* list = static_cast<search_path_list*>(getmem(sizeof(search_path_list)));
  // Must be set before the first add, because list_arrays allocates only for a negative count.
  list->count = -1;
  int status = vyk_search_component_set(name, u"", SLOT_KIND_LIST, list);
  // dirs is a block of fixed records of SLOT_PATH bytes each, ended by a record whose first byte
  // is 0. The returned status is that of setting the slot; directories that could not be added do
  // not change it.
  for (const char* d = dirs; d && *d; d += SLOT_PATH)
    add_path_to_array(wchar16_from_narrow(d).c_str(), list, 1);
  return status;
}

// 4 means no such slot, 92 a slot that is not a list; otherwise the status comes from the add
// itself.
int vyk_search_component_add(const wchar16* name, const wchar16* text, int split) {
  search_component* slot = vyk_search_component_find(name, 0);
  if (!slot) return 4;
  if (slot->kind != SLOT_KIND_LIST) return 92;
  // A list slot without a list, as std_dirs_init leaves VYK_PROJECT_DIR, ignores the text and
  // still reports success.
  if (!slot->link) return 0;
  return add_path_to_array(text, static_cast<search_path_list*>(slot->link), split);
}

int vyk_search_component_set_str(const char* name, const wchar16* text, int split) {
  if (!name) return 92;
  return vyk_search_component_add(wchar16_from_narrow(name).c_str(), text, split);
}

int add_path_to_array(const wchar16* text, search_path_list* list, int split) {
  return add_path_to_array_low(text, list, split, 0);
}

// Returns 92 without a list and 78 when the list is full, which includes the call whose own entry
// fills the last place. 100 is possible only with keep_invalid: some token became an absolute path
// but none was an accessible directory. In other cases it returns 0, even if tokens were dropped.
int add_path_to_array_low(const wchar16* text, search_path_list* list, int split, int keep_invalid) {
  if (!list) return 92;
  // Done before the text is checked, so even empty text turns an unused list (-1) into an empty
  // one (0).
  list_arrays(list);
  if (!text || !*text) return 0;
  if (list->count >= SLOT_LIST_MAX) return 78;
  std::vector<std::u16string> tokens;
  if (!split) {
    tokens.emplace_back(text);
  } else {
    const wchar16* cursor = text;
    while (cursor) {
      wchar16 token[SLOT_PATH] = {0};
      // A cut token or an open quote ends the splitting there.
      if (wstr_tok_ext(&cursor, u"; ,", SLOT_PATH, token) != 0) break;
      tokens.emplace_back(token);
    }
  }
  // With keep_invalid and "/x;/y", neither of them existing, reached is true and any_valid false,
  // which gives 100. If only /y exists the result is 0, and both are stored.
  bool reached = false, any_valid = false;
  for (const std::u16string& raw : tokens) {
    if (raw.empty()) continue;
    std::u16string token = expanded(raw.c_str());
    VykFile* file = hfz_new_dir_from_path_w(token.c_str());
    if (!file) continue;
    // Entries are kept as absolute paths, so a later change of the current directory does not
    // alter what they mean.
    if (hfz_make_absolute(file) != 0) {
      hfz_free_vyk_file(&file);
      continue;
    }
    reached = true;
    wchar16 path[SLOT_PATH] = {0};
    if (accessible_dir(file)) {
      any_valid = true;
      hfz_get_full_path_w(file, path);
    } else {
      // An invalid directory is stored as its expanded text with no file object.
      // vyk_def_search_valid_dirs tells the entries apart by exactly that.
      hfz_free_vyk_file(&file);
      if (!keep_invalid) continue;
      if (tracing()) dbg_err_info("add_path_to_array_low", "storing invalid directory %ws", token.c_str());
      put_path(path, token);
    }
    // The scan is linear over the whole list, so a directory keeps the position of its first add
    // and the search order does not shift.
    int found = -1;
    for (int i = 0; i < list->count && found < 0; ++i)
      if (same_dir(list->paths[i], path)) found = i;
    if (found >= 0) {
      // A directory stored earlier as invalid becomes valid here by taking the new object.
      // Otherwise the entry already has one, or there is none to give, and the spare object is
      // freed.
      if (!list->files[found] && file)
        list->files[found] = file;
      else
        hfz_free_vyk_file(&file);
      continue;
    }
    list_append(list, path, file);
    if (list->count >= SLOT_LIST_MAX) return 78;
  }
  return keep_invalid && reached && !any_valid ? 100 : 0;
}

// Errors are negative so that they differ from a count: -4 no slot, -3 not a list, -2 no list
// attached. -1 is a list that nothing was added to yet. Read the paths only for a result above 0;
// they are the list's own array, valid until it grows or is freed.
int vyk_search_list_get(const wchar16* name, SlotPath** paths) {
  search_component* slot = vyk_search_component_find(name, 0);
  if (!slot) return -4;
  if (slot->kind != SLOT_KIND_LIST) return -3;
  auto* list = static_cast<search_path_list*>(slot->link);
  if (!list) return -2;
  if (paths) *paths = list->paths;
  return list->count;
}

int vyk_search_list_get_str(const char* name, SlotPath** paths) {
  if (!name || !paths) return -5;
  return vyk_search_list_get(wchar16_from_narrow(name).c_str(), paths);
}

int vyk_search_list_contains(const wchar16* name, const wchar16* dir) {
  if (!dir || !*dir) return 0;
  // The stored entries are full paths, so the directory asked for is resolved in the same way
  // before comparing. One that cannot be resolved counts as not contained.
  wchar16 full[SLOT_PATH] = {0};
  if (!resolve_dir_path(dir, full)) return 0;
  search_path_list* list = list_of(vyk_search_component_find(name, 0));
  if (!list) return 0;
  for (int i = 0; i < list->count; ++i)
    if (same_dir(list->paths[i], full)) return 1;
  return 0;
}

int vyk_search_list_contains_str(const char* name, const wchar16* dir) {
  return name ? vyk_search_list_contains(wchar16_from_narrow(name).c_str(), dir) : 0;
}

// Only switches the link: the former list is not released and stays with whoever made it. This is
// also how a slot set up without a list gets one.
int vyk_search_list_replace_str(const char* name, search_path_list* list) {
  if (!name) return 0;
  search_component* slot = vyk_search_component_find(wchar16_from_narrow(name).c_str(), 0);
  if (!slot || slot->kind != SLOT_KIND_LIST) return 0;
  slot->link = list;
  return 1;
}

// Releases the file objects and both arrays, but the list itself stays attached to the slot. The
// count of -1 lets the next add allocate again.
int vyk_search_list_free_str(const char* name) {
  if (!name) return 0;
  search_path_list* list = list_of(vyk_search_component_find(wchar16_from_narrow(name).c_str(), 0));
  if (!list) return 0;
  for (int i = 0; i < list->count; ++i) hfz_free_vyk_file(&list->files[i]);
  rlsmem_and_null(reinterpret_cast<void**>(&list->paths));
  rlsmem_and_null(reinterpret_cast<void**>(&list->files));
  list->count = -1;
  list->capacity = 0;
  return 1;
}

// Each path is followed by a space, so "/a" and "/b" give "/a /b ". The text belongs to this
// function and is released at the next call, even when that call returns null.
const wchar16* vyk_def_search_text() {
  static wchar16* text = nullptr;
  std::lock_guard<std::recursive_mutex> guard(store_lock());
  if (text) rlsmem_and_null(reinterpret_cast<void**>(&text));
  SlotPath* paths = nullptr;
  int n = vyk_search_list_get(u"VYK_DEF_SEARCH", &paths);
  if (n <= 0) return nullptr;
  std::u16string all;
  for (int i = 0; i < n; ++i) all += std::u16string(paths[i]) + u" ";
  text = static_cast<wchar16*>(getmem(static_cast<int>((all.size() + 1) * sizeof(wchar16))));
  std::memcpy(text, all.c_str(), (all.size() + 1) * sizeof(wchar16));
  return text;
}

namespace {
void free_text_array(wchar16*** holder, int* count) {
  for (int i = 0; i < *count; ++i) rlsmem((*holder)[i]);
  rlsmem_and_null(reinterpret_cast<void**>(holder));
  *count = 0;
}
// Each text is its own allocation; release the result with free_text_array and the same count.
wchar16** copy_texts(const std::vector<std::u16string>& texts, int* count) {
  auto** out = static_cast<wchar16**>(getmem(static_cast<int>(sizeof(wchar16*) * texts.size())));
  for (size_t i = 0; i < texts.size(); ++i) {
    out[i] = static_cast<wchar16*>(getmem(static_cast<int>((texts[i].size() + 1) * sizeof(wchar16))));
    std::memcpy(out[i], texts[i].c_str(), (texts[i].size() + 1) * sizeof(wchar16));
  }
  *count = static_cast<int>(texts.size());
  return out;
}
}  // namespace

// Leaves out entries without a file object, which are the invalid ones that search_path_option
// keeps. The array is replaced at the next call, so callers must not free or hold it.
wchar16** vyk_def_search_valid_dirs(int* count) {
  static wchar16** dirs = nullptr;
  static int dir_count = 0;
  std::lock_guard<std::recursive_mutex> guard(store_lock());
  if (dirs) free_text_array(&dirs, &dir_count);
  if (count) *count = 0;
  search_path_list* list = list_of(vyk_search_component_find(u"VYK_DEF_SEARCH", 0));
  if (!list) return nullptr;
  std::vector<std::u16string> valid;
  for (int i = 0; i < list->count; ++i)
    if (list->files[i]) valid.emplace_back(list->paths[i]);
  if (valid.empty()) return nullptr;
  dirs = copy_texts(valid, &dir_count);
  if (count) *count = dir_count;
  return dirs;
}

// ---- Named slots ----

const wchar16* vyk_plot_config_dir_get() { return vyk_search_component_get(u"VYK_PLOT_CONFIG_DIR"); }
int vyk_font_dir_set(const wchar16* d) { return vyk_search_component_set_simple(u"VYK_FONT_DIR", d); }
int vyk_symbol_dir_set(const wchar16* d) { return vyk_search_component_set_simple(u"VYK_SYMBOL_DIR", d); }
int vyk_dtl_setup_dir_set(const wchar16* d) {
  return vyk_search_component_set_simple(u"VYK_DTL_SETUP_DIR", d);
}
int vyk_spool_dir_set(const wchar16* d) { return vyk_search_component_set_simple(u"VYK_SPOOL_DIR", d); }
int vyk_cbltrm_dir_set(const wchar16* d) { return vyk_search_component_set_simple(u"VYK_CBLTRM_DIR", d); }

// Changes only the kind and keeps the directory, so the slot must have been set before; otherwise
// the result is -1 and the library search is not switched on.
int vyk_library_dir_enable() {
  search_component* slot = vyk_search_component_find(u"VYK_LIBRARY_DIR", 0);
  if (!slot) return -1;
  slot->kind = SLOT_KIND_LIBRARY;
  return obj_search_library_set(1);
}

// A plain directory counts once it has a value, while a workspace slot counts only when entries
// are registered; its own value is not looked at.
int pdm_workspace_is_set() {
  search_component* slot = vyk_search_component_find(u"PDM_WORKSPACE", 0);
  if (!slot) return 0;
  if (slot->kind == SLOT_KIND_DIR) return slot->value[0] != 0;
  if (slot->kind == SLOT_KIND_WORKSPACE) return wksp_entry_count() > 0;
  return 0;
}

// Stricter than pdm_workspace_is_set: a PDM_WORKSPACE slot holding a plain directory does not
// count.
int pdm_workspace_is_active() {
  search_component* slot = vyk_search_component_find(u"PDM_WORKSPACE", 0);
  return slot && slot->kind == SLOT_KIND_WORKSPACE && wksp_entry_count() > 0;
}

int pdm_commonspace_is_set() {
  search_component* slot = vyk_search_component_find(u"PDM_COMMONSPACE", 0);
  return slot && slot->value[0] != 0;
}

int temp_override_dir_set(const wchar16* dir) {
  int status = vyk_search_component_set_simple(u"TEMP_OVERRIDE_DIR", dir);
  // The switch follows the slot: null or empty text clears the slot and turns the override off in
  // the same call.
  obj_search_temp_override_set(dir && *dir ? 1 : 0);
  return status;
}

int usr_object_dir_reset() { return vyk_search_component_set_simple(u"USR_OBJECT_DIR", u""); }

// ---- Standard and language directories ----

namespace {

// The system directory joined with a relative path; empty when none is set.
std::u16string below_system(const std::string& relative) {
  wchar16 out[SLOT_PATH] = {0};
  if (system_dir_subpath(relative.c_str(), out) != 0) return u"";
  return out;
}

// Without a system directory the slot is still set, to empty text, so that a get reports null.
// Only a real path is registered with the directory cache.
void set_below(const char* slot, const std::string& relative, bool cached) {
  std::u16string dir = below_system(relative);
  set_simple_str(slot, dir);
  if (cached && !dir.empty()) dir_cache_register(wchar16_to_narrow(dir.c_str()).c_str());
}

// Lower-cased for the text and obj directories; VYK_GPLUG_DIR uses the machine name with its case
// unchanged.
std::string machine_dir() {
  std::string m = machine_type_name(machine_type_get());
  for (char& c : m)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return m;
}

// Needs both variables. P_PROJECT_PATH=/proj and P_CURR_PROJ=wing give "/proj/wing/text"; with
// either unset the result is empty and the callers leave the project slots alone.
std::string project_text_dir() {
  const char* path = std::getenv("P_PROJECT_PATH");
  const char* project = std::getenv("P_CURR_PROJ");
  if (!path || !project) return "";
  return std::string(path) + "/" + project + "/text";
}

}  // namespace

// Without a system directory it stops with 100 before setting any slot, so the list slots are not
// created either and search_path_option then returns 4.
int std_dirs_init() {
  vyk_search_components_init();
  init_standard_dirs(nullptr);
  const wchar16* system = get_system_directory();
  if (!system) return 100;
  set_simple_str("VYK_DIRECTORY", system);
  // Each row joins its relative path to the system directory: with "/opt/sys", SYS_MAT_DIR becomes
  // "/opt/sys/material". The last field asks for registration with the directory cache.
  static const struct {
    const char* slot;
    const char* relative;
    bool cached;
  } kBelow[] = {
      {"SYS_TRAIN_DIR", "/train", false},
      {"SYS_FORMAT_DIR", "/formats", false},
      {"SYS_MAT_DIR", "/material", false},
      {"SYS_MFG_CMDSYN_DIR", "/mfg_cmdsyn", false},
      {"SYS_TEXT_DIR", "/text", false},
      {"VYK_FONT_DIR", "/text", true},
      {"SYS_MENU_DIR", "/text/usascii", true},
      {"VYK_SURFACE_FINISH_DIR", "/symbols/surffins", false},
      {"VYK_TARGET_DIR", "/symbols/targets", false},
      {"VYK_PALETTE_DIR", "/symbols/palette", false},
      {"VYK_REPORT_DIR", "/symbols/report", false},
      {"VYK_COORD_DIM_SYM_DIR", "/symbols/coord_dim", false},
      {"VYK_CADAM_SYM_DIR", "/symbols/cadam_symb", false},
      {"SYS_CROSSHATCH_DIR", "/text/crosshatch", false},
      {"SYS_TEMPLATE_DIR", "/templates", false},
      {"SYS_VIEW_SYM_DIR", "/symbols/view_sym", false},
      {"SYS_PLOT_CONFIG_DIR", "/text/plot_config", false},
      {"VYK_HOLEPARAM_SYM_DIR", "/text/hole", false},
      {"VYK_VRML_HND_DIR", "/text/ivhnd", false},
  };
  for (const auto& row : kBelow) set_below(row.slot, row.relative, row.cached);
  set_below("VYK_GPLUG_DIR", "/" + std::string(machine_type_name(machine_type_get())) + "/gplugs",
            false);
  wchar16 current[SLOT_PATH] = {0};
  // Read once and stored as plain directories, so these three slots keep the startup directory
  // even if the process changes it later.
  sysdirs_current_dir_w(current);
  for (const char* slot : {"VYK_SYMBOL_DIR", "VYK_SPOOL_DIR", "VYK_NOTE_DIR"})
    set_simple_str(slot, current);
  // Kind list but no list yet: vyk_search_list_get returns -2 until vyk_search_list_replace_str
  // attaches one.
  vyk_search_component_set(u"VYK_PROJECT_DIR", u"", SLOT_KIND_LIST, nullptr);
  vyk_search_component_set(u"PDM_WORKSPACE", u"", SLOT_KIND_WORKSPACE, nullptr);
  for (const char16_t* slot : {u"VYK_DEF_SEARCH", u"VYK_TEXTURE_LIBRARY", u"VYK_COLORMAP_PATHS"})
    vyk_search_list_create(slot, nullptr);
  return 0;
}

// The language slots come in addition to the usascii ones, which are set in any case. When a
// condition fails, a language slot keeps its earlier value rather than being cleared. App "/app"
// with language "german" gives "/app/text/german/menus".
void vyk_menu_dirs_init(const wchar16* app_dir, const char* language, int flag) {
  std::string app = app_dir ? wchar16_to_narrow(app_dir) : "";
  if (language && *language && lang_menus_switch_get() && flag) {
    if (app_dir) set_simple_str("APP_LANG_MENU_DIR", wchar16_from_narrow((app + "/text/" + language + "/menus").c_str()));
    set_below("VYK_LANG_MENU_DIR", std::string("/text/") + language + "/menus", true);
  }
  if (app_dir) set_simple_str("APP_MENU_DIR", wchar16_from_narrow((app + "/text/usascii/menus").c_str()));
  set_below("VYK_MENU_DIR", "/text/usascii/menus", true);
}

void vyk_text_dirs_init(const void*, const char* language, int flag) {
  std::string machine = machine_dir(), project = project_text_dir();
  if (language && *language && flag) {
    if (!machine.empty()) set_below("MACHINE_LANG_TEXT_DIR", "/" + machine + "/text/" + language, false);
    // The switch governs the system and project language texts only; the machine's language
    // directory above is set without it.
    if (lang_text_switch_get()) {
      set_below("VYK_LANG_TEXT_DIR", std::string("/text/") + language, true);
      if (!project.empty())
        set_simple_str("PROJ_LANG_TEXT_DIR", wchar16_from_narrow((project + "/" + language).c_str()));
    }
  }
  set_below("VYK_TEXT_DIR", "/text/usascii", true);
  if (!project.empty()) set_simple_str("PROJ_TEXT_DIR", wchar16_from_narrow((project + "/usascii").c_str()));
  if (!machine.empty()) set_below("MACHINE_TEXT_DIR", "/" + machine + "/text/usascii", false);
}

void vyk_help_dirs_init(const void*, const char* language, int flag) {
  if (lang_help_switch_get() && language && *language && flag)
    set_below("VYK_LANG_HELP_DIR", std::string("/fullhelp/") + language, false);
  set_below("VYK_HELP_DIR", "/fullhelp/usascii", false);
}

void vyk_obj_dir_init() {
  std::string machine = machine_dir();
  if (!machine.empty()) set_below("VYK_OBJ_DIR", "/" + machine + "/obj", false);
}

// ---- Search-path file ----

int search_path_file_read(const wchar16* path) {
  if (!path) return 100;
  std::string name = wchar16_to_narrow(path);
  // A directory stands for the file search.vyk inside it: "/cfg" and "/cfg/" both lead to
  // "/cfg/search.vyk".
  if (names_directory(name.c_str())) name += (name.empty() || name.back() == '/' ? "" : "/") + std::string("search.vyk");
  VykFile* file = hfz_open_path(name.c_str(), "r", 0);
  if (!file) return 100;
  int result = 100;
  char line[SLOT_PATH + 1];
  int length = 0;
  // The length test keeps text that arrives together with a nonzero status, such as a last line
  // without a newline.
  while (hfz_fgets(file, sizeof line, &length, line) == 0 || length > 0) {
    if (length > 0 && line[length - 1] == '\n') line[--length] = 0;
    if (length == 0 || line[0] == '!') continue;
    const char* dirs = line;
    // The keyword is optional and its case is ignored. "search_path /a;/b" has a blank at index
    // 11, so the directories start at index 12; a line without the keyword is taken whole as
    // directories.
    if (length > 11 && strncasecmp(line, "search_path", 11) == 0 &&
        (line[11] == ' ' || line[11] == '\t'))
      dirs = line + 12;
    // The function returns the status of the last line added, so a file with no usable line gives
    // 100. A full list (78) ends the reading.
    result = vyk_search_component_set_str("VYK_DEF_SEARCH", wchar16_from_narrow(dirs).c_str(), 1);
    if (result == 78) break;
    length = 0;
  }
  hfz_close_and_free(&file);
  return result;
}

namespace {
// Never destroyed, so the names can still be read while the process is exiting.
std::vector<std::u16string>& files_read() {
  static auto* v = new std::vector<std::u16string>;
  return *v;
}
}  // namespace

// Returns 0 in every case: a bad file gives a warning and does not stop the caller. The name is
// recorded before reading, so search_path_files_list also names files that failed.
int search_path_file_option(const void*, const wchar16* path) {
  {
    std::lock_guard<std::recursive_mutex> guard(store_lock());
    files_read().emplace_back(path ? path : u"");
  }
  obj_search_def_search_set(1);
  int status = search_path_file_read(path);
  if (status == 78)
    vyk_printf("WARNING: Too many search paths.\n         Some paths from %ws were ignored.\n",
               path ? path : u"");
  else if (status != 0)
    vyk_printf("WARNING: Invalid search path file.\n");
  return 0;
}

wchar16** search_path_files_list(int* count) {
  static wchar16** list = nullptr;
  static int list_count = 0;
  std::lock_guard<std::recursive_mutex> guard(store_lock());
  if (list) free_text_array(&list, &list_count);
  if (count) *count = 0;
  if (files_read().empty()) return nullptr;
  list = copy_texts(files_read(), &list_count);
  if (count) *count = list_count;
  return list;
}

int search_path_option(const void*, const wchar16* dirs) {
  search_component* slot = vyk_search_component_find(u"VYK_DEF_SEARCH", 0);
  if (!slot) return 4;
  if (slot->kind != SLOT_KIND_LIST) return 92;
  if (!slot->link) return 0;
  // Unlike the search-path file, the option keeps directories that are not accessible now. They
  // take a place in the list and become valid if they are added again once they exist.
  int status = add_path_to_array_low(dirs, static_cast<search_path_list*>(slot->link), 1, 1);
  obj_search_def_search_set(1);
  if (status == 78)
    vyk_printf("WARNING: Too many search paths.\n         Option search_path %ws ignored.\n",
               dirs ? dirs : u"");
  return 0;
}

// ---- Programs along PATH ----

namespace {
// Anything stat finds that is not a directory counts; execute permission is not part of the test.
bool is_program(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}
}  // namespace

// 100 means there was nothing to search with (no PATH, name or buffer), 4 that the program was not
// found or its path does not fit. PATH must be set even for an absolute name, which is then tested
// directly. A relative name containing '/' is not looked up.
int path_find_program(const char* name, char* out) {
  if (out) out[0] = 0;
  const char* env = std::getenv("PATH");
  if (!env) return 100;
  std::string path(env);
  if (path.size() > 1400) path.resize(1400);
  if (!name || !*name || !out) return 100;
  std::string found;
  if (name[0] == '/') {
    if (is_program(name)) found = name;
  } else if (!std::strchr(name, '/')) {
    size_t from = 0;
    // For "/bin:/usr/bin" (13 characters) from goes 0, 5, 14 and the loop ends once it passes the
    // size. The first match wins, as in a shell.
    while (found.empty() && from <= path.size()) {
      size_t end = path.find(':', from);
      if (end == std::string::npos) end = path.size();
      std::string entry = path.substr(from, end - from);
      from = end + 1;
      // Only absolute entries: an empty or relative one would mean the
      // current directory.
      if (entry.empty() || entry[0] != '/') continue;
      std::string candidate = entry + (entry.back() == '/' ? "" : "/") + name;
      if (is_program(candidate)) found = candidate;
    }
  }
  if (found.empty() || found.size() >= SLOT_PATH) return 4;
  std::memcpy(out, found.c_str(), found.size() + 1);
  return 0;
}

// Drops the last two components: "/opt/sys/bin/tool" gives "/opt/sys". The result never goes above
// "/", so "/tool" gives "/". Any failure becomes 100 and leaves out untouched; out needs SLOT_PATH
// bytes.
int path_find_program_parent(const char* name, char* out) {
  char found[SLOT_PATH];
  if (!out || path_find_program(name, found) != 0) return 100;
  std::string dir(found);
  for (int step = 0; step < 2; ++step) {
    size_t slash = dir.find_last_of('/');
    dir = slash == 0 || slash == std::string::npos ? "/" : dir.substr(0, slash);
  }
  std::memcpy(out, dir.c_str(), dir.size() + 1);
  return 0;
}

// The result is a per-thread buffer that the thread's next call overwrites; pass out, with
// SLOT_PATH bytes, to keep a copy. Without a system directory the path starts at "/text".
const char* vyk_text_lang_dir(char* out) {
  thread_local char buffer[SLOT_PATH];
  const wchar16* system = get_system_directory();
  lang_locale_row row = lang_locale_find(lang_get_mode());
  std::snprintf(buffer, sizeof buffer, "%s%ctext%c%s", system ? wchar16_to_narrow(system).c_str() : "", '/',
                '/', row.name);
  if (out) std::strcpy(out, buffer);
  return buffer;
}
