// Directory search results cache.
#include "fileaccess/dir_ui.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "basictk/life/zom_life.h"
#include "coretools/codeset.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"
#include "coretools/notify.h"
#include "coretools/udata.h"
#include "coretools/vyk_fmt.h"
#include "coretools/wstr.h"
#include "fileaccess/hfz_dir.h"
#include "fileaccess/hfz_dlgwrap.h"
#include "fileaccess/hfz_file.h"
#include "fileaccess/hfz_path.h"
#include "basictk/baselib/wchar16.h"
#include "basictk/report/dbg_err.h"

namespace {

struct Result {
  VykFile* directory = nullptr;  // owned copy of the request's; null: top level
  wchar16* pattern = nullptr;    // owned
  int flags = 0;
  int version_mode = 0;          // also the free chain's link
  int references = -1;           // -1 while free
  menu_list list{};
  bool paths_made = false, names_made = false, type_names_made = false;
  VykFile* linked = nullptr;     // the caller's object carrying the link (not owned)
};

// What the request's directory object carries: the numbers linked to it.
struct Links {
  std::vector<int> numbers;  // sorted
};

struct IndexOrder {
  bool operator()(int a, int b) const { return dir_ui_result_compare(a, b) < 0; }
};

struct State {
  std::vector<Result> records;
  int free_head = -1;
  int free_count = 0;
  std::set<int, IndexOrder> index;
  DirUiTypeNameHook type_name_hook = nullptr;
};

State& state() {
  static State s;
  return s;
}

bool in_range(int n) { return n >= 0 && n < static_cast<int>(state().records.size()); }

void links_released(void* value);

int links_kind() {
  static const int kind = udata_register_kind(links_released, nullptr, nullptr);
  return kind;
}

Links* file_links(VykFile* file, bool create) {
  if (file == nullptr) return nullptr;
  void** slot = hfz_get_attachment(file, links_kind(), create ? 1 : 0);
  if (slot == nullptr) return nullptr;
  if (*slot == nullptr && create) *slot = new Links;
  return static_cast<Links*>(*slot);
}

void link_add(VykFile* file, int number) {
  Links* links = file_links(file, true);
  if (links == nullptr) return;
  auto at = std::lower_bound(links->numbers.begin(), links->numbers.end(), number);
  if (at == links->numbers.end() || *at != number) links->numbers.insert(at, number);
}

void link_remove(VykFile* file, int number) {
  Links* links = file_links(file, false);
  if (links == nullptr) return;
  auto at = std::lower_bound(links->numbers.begin(), links->numbers.end(), number);
  if (at != links->numbers.end() && *at == number) links->numbers.erase(at);
}

void trace(const char* message, int number) {
  if (!dbg_code_is(DIR_UI_TRACE_CODE)) return;
  vyk_printf("%s", message);
  dir_ui_dump_result(number);
  vyk_printf("\n");
}

void index_remove(int number) { state().index.erase(number); }

// Frees a record onto the free chain: its list, directory and pattern go.
void slot_free(int number) {
  State& s = state();
  Result& r = s.records[number];
  if (r.linked != nullptr) link_remove(r.linked, number);
  r.linked = nullptr;
  r.references = -1;
  menu_list_free(&r.list);
  std::memset(static_cast<void*>(&r.list), 0, sizeof r.list);
  hfz_close_and_free(&r.directory);
  if (r.pattern) rlsmem(r.pattern);
  r.pattern = nullptr;
  r.paths_made = r.names_made = r.type_names_made = false;
  r.version_mode = s.free_head;
  s.free_head = number;
  ++s.free_count;
}

int slot_alloc() {
  State& s = state();
  if (s.free_head >= 0) {
    int n = s.free_head;
    s.free_head = s.records[n].version_mode;
    --s.free_count;
    s.records[n].references = 0;
    return n;
  }
  s.records.emplace_back();
  s.records.back().references = 0;
  return static_cast<int>(s.records.size()) - 1;
}

void slot_fill(int number, VykFile* dir, int flags, const wchar16* pattern, int version_mode) {
  Result& r = state().records[number];
  hfz_close_and_free(&r.directory);
  if (dir != nullptr) r.directory = hfz_dup(dir);  // not open; carries no links
  r.flags = flags;
  r.version_mode = version_mode;
  const wchar16* p = pattern ? pattern : u"";
  int n = wstr_len(p);
  r.pattern = static_cast<wchar16*>(getmem((n + 1) * static_cast<int>(sizeof(wchar16))));
  std::memcpy(r.pattern, p, (n + 1) * sizeof(wchar16));
}

// The first equal request in the index, or -1.
int index_find(int number) {
  State& s = state();
  auto it = s.index.find(number);
  return it == s.index.end() ? -1 : *it;
}

void links_released(void* value) {
  Links* links = static_cast<Links*>(value);
  if (links == nullptr) return;
  State& s = state();
  // The object is going: its results are no longer valid.
  for (int number : links->numbers) {
    if (!in_range(number)) continue;
    Result& r = s.records[number];
    r.linked = nullptr;
    index_remove(number);
    if (r.references == 0) slot_free(number);
  }
  delete links;
}

bool is_directory(const VykFile* f) { return f != nullptr && f->type == HFZ_TYPE_DIRECTORY; }

}  // namespace

int fileutils_notify_app() {
  static const int key = vyk_notification_add_application("coreutils_fileutils");
  return key;
}

void dir_ui_set_type_name_hook(DirUiTypeNameHook hook) { state().type_name_hook = hook; }

int dir_ui_slot_is_free(int number) {
  return in_range(number) && state().records[number].references == -1 ? 1 : 0;
}

int dir_ui_result_references(int number) {
  return in_range(number) ? state().records[number].references : -1;
}

int dir_ui_result_is_valid(int number) {
  if (!in_range(number)) return 0;
  const Result& r = state().records[number];
  if (r.references < 0) return 0;
  if (r.directory == nullptr) return 1;  // the top-level folders belong to no object
  if (r.linked == nullptr) return 0;
  Links* links = file_links(r.linked, false);
  return links != nullptr &&
                 std::binary_search(links->numbers.begin(), links->numbers.end(), number)
             ? 1
             : 0;
}

int dir_ui_result_compare(int a, int b) {
  if (!in_range(a) || !in_range(b)) return a - b;
  const Result& x = state().records[a];
  const Result& y = state().records[b];
  int order = (x.pattern && y.pattern) ? wstr_cmp(x.pattern, y.pattern)
                                       : check_pointers(x.pattern, y.pattern);
  if (order != 0) return order;
  if (x.flags != y.flags) return x.flags < y.flags ? -1 : 1;
  if (x.version_mode != y.version_mode) return x.version_mode < y.version_mode ? -1 : 1;
  if (x.directory == nullptr || y.directory == nullptr)
    return check_pointers(x.directory, y.directory);
  return hfz_compare(x.directory, y.directory);
}

int dir_ui_dump_result(int number) {
  if (!in_range(number)) return 0;
  const Result& r = state().records[number];
  char path[HFZ_PATH_MAX] = "(null)";
  if (r.directory) hfz_get_path(r.directory, path);
  vyk_printf("%02d: %d refs to %s %s", number, r.references,
             dir_ui_result_is_valid(number) ? "[ valid ]" : "[invalid]", path);
  return 0;
}

int dir_ui_dump_results() {
  State& s = state();
  vyk_printf("%d scan results:\n", static_cast<int>(s.records.size()));
  for (int i = 0; i < static_cast<int>(s.records.size()); ++i) {
    dir_ui_dump_result(i);
    vyk_printf("\n");
  }
  vyk_printf("index:\n");
  for (int n : s.index) {
    dir_ui_dump_result(n);
    vyk_printf("\n");
  }
  return 0;
}

int dir_ui_dir_allowed(VykFile* file) {
  if (file == nullptr) return 1;
  VykFile* dir = is_directory(file) ? file : hfz_new_dir_of(file);
  if (dir == nullptr) return 1;
  int key = fileutils_notify_app();
  int allowed = 1;
  Vyk_notify_pos pos;
  vyk_notifications_init_loop(key, DIR_UI_ALLOW_EVENT, &pos);
  VykNotifyFunc fn = nullptr;
  int id = 0;
  intptr_t data = 0;
  while (allowed && vyk_notifications_get_next(key, DIR_UI_ALLOW_EVENT, &pos, &fn, &id, &data)) {
    // Registered as VykNotifyFunc; functions of this kind take the directory too.
    auto allow = reinterpret_cast<DirUiAllowFunc>(reinterpret_cast<void (*)()>(fn));
    if (allow(id, data, dir) == 0) allowed = 0;
  }
  if (dir != file) hfz_free_vyk_file(&dir);
  return allowed;
}

int vdui_perform_search(int number, int* count, VykFile*** files) {
  if (!in_range(number)) return -1;
  State& s = state();
  Result& r = s.records[number];
  menu_list& l = r.list;
  int n = 0;
  if (r.directory == nullptr) {
    menu_list_free(&l);
    std::memset(static_cast<void*>(&l), 0, sizeof l);
    if (hfz_top_level_folders(&l.files, nullptr) == 0 && l.files) n = XAR_COUNT(&l.files);
  } else if (is_directory(r.directory)) {
    int previous = instance_search_enable((r.flags & DIR_UI_INSTANCE_NAMES) ? 1 : 0);
    int mode = r.version_mode == DIR_UI_VERSIONS ? -1 : 0;
    n = menu_list_from_directory(r.directory, nullptr, 0, 0, nullptr, 0, &l, nullptr, 0,
                                 r.pattern, &mode, nullptr, r.flags);
    instance_search_enable(previous);
  } else {
    menu_list_free(&l);
    std::memset(static_cast<void*>(&l), 0, sizeof l);
  }
  if (l.files == nullptr) l.files = static_cast<VykFile**>(xar_alloc(0, sizeof(VykFile*), 10));
  // Refused directories leave; the other arrays are rebuilt from the files.
  int kept = 0;
  for (int i = 0; i < n; ++i) {
    VykFile* f = l.files[i];
    if (is_directory(f) && !dir_ui_dir_allowed(f)) {
      hfz_close_and_free(&f);
      continue;
    }
    l.files[kept++] = f;
  }
  for (int i = kept; i < XAR_COUNT(&l.files); ++i) hfz_close_and_free(&l.files[i]);
  XAR_RESIZE(&l.files, kept);
  l.count = kept;
  r.references = 1;
  r.paths_made = r.names_made = r.type_names_made = false;
  if (count) *count = kept;
  if (files) *files = l.files;
  s.index.insert(number);
  r.linked = nullptr;
  trace("vdui_perform_search() added: ", number);
  return number;
}

int vyk_dir_ui_entries(VykFile* dir, int flags, const wchar16* pattern, int version_mode,
                       int* count, VykFile*** files) {
  if (count) *count = 0;
  if (files) *files = nullptr;
  int fresh = slot_alloc();
  slot_fill(fresh, dir, flags, pattern, version_mode);
  State& s = state();
  int found = index_find(fresh);
  if (found >= 0 && !dir_ui_result_is_valid(found)) {
    index_remove(found);
    if (s.records[found].references == 0) slot_free(found);
    found = -1;
  }
  if (found >= 0) {
    slot_free(fresh);
    Result& r = s.records[found];
    ++r.references;
    if (count) *count = r.list.count;
    if (files) *files = r.list.files;
    trace("vyk_dir_ui_entries() bumped ", found);
    return found;
  }
  int number = vdui_perform_search(fresh, count, files);
  if (dir != nullptr) {
    s.records[number].linked = dir;
    link_add(dir, number);
  }
  return number;
}

int dir_ui_describe_file(VykFile* file, int with_versions, char* path, wchar16* name,
                         char* kind) {
  if (path) path[0] = '\0';
  if (name) name[0] = 0;
  if (kind) kind[0] = '\0';
  if (file == nullptr) return 0;
  if (is_directory(file)) {
    // The method's name is 16-bit text, its path and kind narrow.
    char ui_path[HFZ_PATH_MAX] = "", ui_kind[HFZ_PATH_MAX] = "";
    wchar16 ui_name[HFZ_PATH_MAX] = {};
    if (hfz_get_ui_info(file, nullptr, ui_path, ui_name, ui_kind) == 0) {
      ui_path[HFZ_PATH_MAX - 1] = '\0';
      ui_name[HFZ_PATH_MAX - 1] = 0;
      ui_kind[HFZ_PATH_MAX - 1] = '\0';
      if (path) std::memcpy(path, ui_path, sizeof ui_path);
      if (name) wstr_copy(name, ui_name);
      if (kind) std::memcpy(kind, ui_kind, sizeof ui_kind);
      return 1;
    }
  }
  char text[HFZ_PATH_MAX] = "";
  if (is_directory(file)) {
    std::string base = vyk_dir_base_name(file);
    std::snprintf(text, sizeof text, "%s", base.c_str());
  } else {
    int mask = HFZ_MASK_NAME | HFZ_MASK_EXT | (with_versions ? HFZ_MASK_VERSION : 0);
    hfz_get_path_parts(file, mask, text);
  }
  if (name) strtows(name, text);
  if (path && hfz_get_path(file, path) == 0 && hfz_loc_case_sensitive(file) != 1) {
    for (char* p = path; *p; ++p)
      if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
  }
  if (kind && state().type_name_hook) state().type_name_hook(file->type, kind);
  return 1;
}

int vyk_dir_ui_entries_ex(VykFile* dir, int flags, const wchar16* pattern, int version_mode,
                          int* count, VykFile*** files, char*** paths, wchar16*** names,
                          char*** type_names) {
  ZOM_CHECK_THREAD(ZOM_THREAD_HOST);
  int number = vyk_dir_ui_entries(dir, flags, pattern, version_mode, count, files);
  if (number < 0) return number;
  Result& r = state().records[number];
  menu_list& l = r.list;
  int n = l.count;
  bool want_paths = paths && !r.paths_made;
  bool want_names = names && !r.names_made;
  bool want_types = type_names && !r.type_names_made;
  auto size_texts = [n](auto** holder) {
    using T = std::remove_pointer_t<std::remove_reference_t<decltype(*holder)>>;
    if (*holder == nullptr) {
      *holder = static_cast<T*>(xar_alloc(n, sizeof(T), 10));
    } else {
      for (int i = n; i < XAR_COUNT(holder); ++i)
        if ((*holder)[i]) rlsmem((*holder)[i]);
      int old = XAR_COUNT(holder);
      XAR_RESIZE(holder, n);
      for (int i = old; i < n; ++i) (*holder)[i] = nullptr;
    }
  };
  if (want_paths) size_texts(&l.paths), r.paths_made = true;
  if (want_names) size_texts(&l.names), r.names_made = true;
  if (want_types) size_texts(&l.type_names), r.type_names_made = true;
  if (want_paths || want_names || want_types) {
    for (int i = 0; i < n; ++i) {
      char path[HFZ_PATH_MAX], kind[HFZ_PATH_MAX];
      wchar16 name[HFZ_PATH_MAX];
      dir_ui_describe_file(l.files[i], r.version_mode == DIR_UI_VERSIONS, path, name, kind);
      auto put = [](auto*& slot, const auto* text, size_t units) {
        using C = std::remove_const_t<std::remove_pointer_t<decltype(text)>>;
        if (slot) rlsmem(slot);
        slot = static_cast<C*>(getmem(static_cast<int>((units + 1) * sizeof(C))));
        std::memcpy(slot, text, (units + 1) * sizeof(C));
      };
      if (want_paths) put(l.paths[i], path, std::strlen(path));
      if (want_names) put(l.names[i], name, static_cast<size_t>(wstr_len(name)));
      if (want_types) put(l.type_names[i], kind, std::strlen(kind));
    }
  }
  if (paths) *paths = l.paths;
  if (names) *names = l.names;
  if (type_names) *type_names = l.type_names;
  return number;
}

void vyk_dir_ui_release_results(int number) {
  if (!in_range(number)) return;
  trace("vyk_dir_ui_release_results(): ", number);
  Result& r = state().records[number];
  if (r.references <= 0) {
    dbg_err_crash("vyk_dir_ui_release_results", "attempt to reduce references below 0");
    return;
  }
  --r.references;
  if (r.references == 0 && !dir_ui_result_is_valid(number)) {
    index_remove(number);
    slot_free(number);
  }
}
