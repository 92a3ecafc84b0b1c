// Searches along slot orders, path-match lists and library catalogues.
#include "ossvc/search.h"

#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "basictk/baselib/ziz_text.h"
#include "coretools/codeset.h"
#include "coretools/ct_string.h"
#include "coretools/vyk_fmt.h"
#include "coretools/wstr.h"
#include "coretools/wildcard.h"
#include "fileaccess/fname.h"
#include "fileaccess/fversion.h"
#include "fileaccess/ftype.h"
#include "fileaccess/hfz.h"
#include "basictk/baselib/wchar16.h"
#include "basictk/ctmemmgr/xar.h"
#include "fileaccess/hfz_dir.h"
#include "fileaccess/hfz_scan.h"
#include "fileaccess/wksp.h"
#include "fileaccess/hfz_dircache.h"
#include "fileaccess/hfz_io.h"
#include "fileaccess/hfz_path.h"
#include "fileaccess/hfz_seam.h"
#include "basictk/report/dbg_err.h"

namespace {

std::recursive_mutex& lock() {
  static std::recursive_mutex* m = new std::recursive_mutex;
  return *m;
}

bool tracing() { return dbg_code_is(SLOT_TRACE_CODE) != 0; }



void put(wchar16* dst, const std::u16string& s) {
  size_t n = s.size() < SLOT_PATH - 1 ? s.size() : SLOT_PATH - 1;
  std::memcpy(dst, s.data(), n * sizeof(wchar16));
  dst[n] = 0;
}

std::vector<std::u16string> split_order(const std::u16string& order) {
  std::vector<std::u16string> parts;
  size_t from = 0;
  while (from <= order.size()) {
    size_t comma = order.find(',', from);
    if (comma == std::u16string::npos) comma = order.size();
    if (comma > from) parts.push_back(order.substr(from, comma - from));
    from = comma + 1;
  }
  return parts;
}

// The stack of path-match lists; a list keeps its address while pushed.
struct MatchStack {
  std::vector<std::unique_ptr<PathMatchList>> lists;
  int used = 0;
};
MatchStack& stack() {
  static MatchStack* s = new MatchStack;
  return *s;
}

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::u16string lower(std::u16string s) {
  for (wchar16& c : s) c = wchar_lower(c);
  return s;
}

// The parts of an object name: location (up to the last '/'), name,
// extension and version ("name.ext.N").
struct NameParts {
  std::u16string location, name, extension, version;
};
NameParts split_name(const std::u16string& text) {
  NameParts p;
  size_t slash = text.find_last_of('/');
  std::u16string base = text;
  if (slash != std::u16string::npos) {
    p.location = text.substr(0, slash + 1);
    base = text.substr(slash + 1);
  }
  size_t last = base.rfind('.');
  if (last != std::u16string::npos && last + 1 < base.size()) {
    std::u16string tail = base.substr(last + 1);
    bool digits = tail.find_first_not_of(u"0123456789-") == std::u16string::npos;
    size_t prior = last > 0 ? base.rfind('.', last - 1) : std::u16string::npos;
    if (digits && prior != std::u16string::npos) {
      p.version = tail;
      base = base.substr(0, last);
    }
  }
  size_t dot = base.rfind('.');
  if (dot != std::u16string::npos) {
    p.name = base.substr(0, dot);
    p.extension = base.substr(dot + 1);
  } else {
    p.name = base;
  }
  return p;
}

}  // namespace

// ---- Path-match lists ----

void init_or_clear_path_match_info(PathMatchList** holder, int flag) {
  if (!holder) {
    dbg_err_crash("init_or_clear_path_match_info", "NULL ptr");
    return;
  }
  std::lock_guard<std::recursive_mutex> guard(lock());
  MatchStack& s = stack();
  int allocated = static_cast<int>(s.lists.size());
  if (s.used < 0 || s.used > allocated) {
    dbg_err_crash("init_or_clear_path_match_info", "bad %d and %d", s.used, allocated);
    return;
  }
  if (flag) {
    if (s.lists.empty()) {
      s.lists.push_back(std::make_unique<PathMatchList>());
      s.lists.push_back(std::make_unique<PathMatchList>());
    } else if (s.used == allocated) {
      dbg_err_info("init_or_clear_path_match_info", "more than 2 arrays");
      s.lists.push_back(std::make_unique<PathMatchList>());
    }
    *holder = s.lists[static_cast<size_t>(s.used++)].get();
    return;
  }
  if (s.used == 0) {
    dbg_err_crash("init_or_clear_path_match_info", "nothing to clear");
    return;
  }
  if (*holder != s.lists[static_cast<size_t>(s.used - 1)].get()) {
    dbg_err_crash("init_or_clear_path_match_info", "index mismatch");
    return;
  }
  (*holder)->clear();
  --s.used;
  *holder = nullptr;
}

int add_check_path_match(const wchar16* dir, int kind, int add, PathMatchList** holder) {
  if (!dir || !*dir || !holder) return 0;
  if (!*holder) {
    dbg_err_crash("add_check_path_match", "passed ptr to NULL");
    return 0;
  }
  if (kind == SLOT_KIND_CURRENT) kind = SLOT_KIND_DIR;
  for (const PathMatch& m : **holder) {
    if (m.kind == kind && wstr_cmp(m.path, dir) == 0) {
      if (tracing()) dbg_err_info("add_check_path_match", "duplicate: %ws %d", dir, kind);
      return 1;
    }
    int n = wstr_len(m.path);
    if (m.kind == SLOT_KIND_DATABASE && wstr_ncmp(m.path, dir, n) == 0) {
      if (tracing()) dbg_err_info("add_check_path_match", "subdir of searched db: %ws %d", dir, kind);
      return 1;
    }
  }
  if (add) {
    PathMatch m{};
    put(m.path, dir);
    m.kind = kind;
    (*holder)->push_back(m);
    if (tracing()) dbg_err_info("add_check_path_match", "adding: %ws %d", dir, kind);
  }
  return 0;
}

int vyk_search_component_check(const wchar16* slot_name, int create, PathMatchList** holder,
                               int add, search_component** out) {
  search_component* slot = vyk_search_component_find(slot_name, create);
  if (out) *out = slot;
  if (!slot) return 1;
  vyk_search_component_refresh(slot);
  return holder ? add_check_path_match(slot->value, slot->kind, add, holder) : 0;
}

// ---- Orders ----

const wchar16* const* vyk_search_order_expand(const char* order) {
  static std::vector<const wchar16*>* dirs = new std::vector<const wchar16*>;
  std::lock_guard<std::recursive_mutex> guard(lock());
  dirs->clear();
  for (const std::u16string& element : split_order(wchar16_from_narrow(order))) {
    search_component* slot = vyk_search_component_find(element.c_str(), 0);
    if (!slot) continue;
    vyk_search_component_refresh(slot);
    if (slot->kind == SLOT_KIND_LIST) {
      auto* list = static_cast<search_path_list*>(slot->link);
      for (int i = 0; list && i < list->count; ++i) dirs->push_back(list->paths[i]);
    } else {
      dirs->push_back(slot->value);
    }
  }
  if (dirs->empty()) return nullptr;
  dirs->push_back(nullptr);
  return dirs->data();
}

void search_path_list_visit(const char* order, SearchDirVisitor visit, void* user) {
  std::lock_guard<std::recursive_mutex> guard(lock());
  const wchar16* const* dirs = vyk_search_order_expand(order);
  if (!dirs || !visit) return;
  std::vector<const wchar16*> copy;
  for (; *dirs; ++dirs) copy.push_back(*dirs);
  PathMatchList* list = nullptr;
  init_or_clear_path_match_info(&list, 1);
  for (const wchar16* dir : copy)
    if (add_check_path_match(dir, 0, 1, &list) == 0) visit(dir, user);
  init_or_clear_path_match_info(&list, 0);
}

int vyk_perform_search_no_ver(const wchar16* name, const wchar16* extension, const char* order,
                              int lower_case, wchar16* out) {
  if (!name || !*name || (extension && extension[0] != '.') || !order || !*order || !out) {
    dbg_err_info("VYK_PERFORM_SEARCH_NO_VER", "invalid input arguments\n");
    return 0;
  }
  NameParts parts = split_name(name);
  std::u16string ext = extension ? std::u16string(extension + 1) : u"";
  if (!parts.location.empty()) {
    std::u16string given = name;
    if (parts.extension.empty() && extension) given += extension;
    put(out, given);
    return 1;
  }
  if (!parts.extension.empty()) {
    if (extension && wstr_icmp(parts.extension.c_str(), ext.c_str()) != 0) {
      dbg_err_info("VYK_PERFORM_SEARCH_NO_VER", "extension mismatch.\n");
      if (!dbg_code_is_off()) return 0;
    }
    ext = parts.extension;
  }
  std::u16string object = parts.name;
  if (lower_case) {
    std::u16string lowered = lower(object);
    if (tracing() && lowered != object)
      dbg_err_info("vyk_perform_search_no_ver", "if %d lowercasing %ws", lower_case, object.c_str());
    object = lowered;
    ext = lower(ext);
  }
  std::u16string file = object;
  if (!ext.empty()) file += u"." + ext;
  if (!parts.version.empty()) file += u"." + parts.version;
  if (tracing()) {
    vyk_printf("vyk_perform_search_no_ver:  searching for %s\n", wchar16_to_narrow(file).c_str());
    out_printf("    in %s\n\n", order);
  }
  std::lock_guard<std::recursive_mutex> guard(lock());
  PathMatchList* list = nullptr;
  init_or_clear_path_match_info(&list, 1);
  int found = 0;
  for (const std::u16string& element : split_order(wchar16_from_narrow(order))) {
    search_component* slot = nullptr;
    if (vyk_search_component_check(element.c_str(), 0, &list, 1, &slot) != 0) continue;
    if (!slot->value[0]) continue;
    std::u16string dir = slot->value;
    if (dir.back() != '/') dir.push_back('/');
    std::u16string candidate = dir + file;
    if (candidate.size() < SLOT_PATH && exists(wchar16_to_narrow(candidate))) {
      put(out, candidate);
      found = 1;
      break;
    }
  }
  init_or_clear_path_match_info(&list, 0);
  return found;
}

int hfz_search_fopen(VykFile* file, const wchar16* order, const char* mode, int version) {
  if (!hfz_is_valid(file) || !mode) return 1;
  char path[HFZ_PATH_MAX] = {0};
  hfz_get_path(file, path);
  if (version > 0) hfz_set_version(file, version);
  int kind = mode[0] == 'w' || version == 0 ? 1 : 0;
  if (std::strchr(path, '/')) {
    if (hfz_open(file, kind, mode) == 0) return 0;
    return 1;
  }
  std::lock_guard<std::recursive_mutex> guard(lock());
  const wchar16* const* dirs = vyk_search_order_expand(wchar16_to_narrow(order ? order : u"").c_str());
  if (!dirs) return 1;
  std::vector<std::u16string> copy;
  for (; *dirs; ++dirs) copy.emplace_back(*dirs);
  for (std::u16string dir : copy) {
    if (dir.empty()) continue;
    if (dir.back() != '/') dir.push_back('/');
    std::string candidate = wchar16_to_narrow(dir) + path;
    if (candidate.size() >= HFZ_PATH_MAX) continue;
    if (hfz_set_path(file, candidate.c_str()) != 0) continue;
    if (version > 0) hfz_set_version(file, version);
    if (hfz_open(file, kind, mode) == 0) {
      if (tracing()) {
        wchar16 full[SLOT_PATH] = {0};
        hfz_get_full_path_w(file, full);
        vyk_printf(mode[0] == 'w' ? "hfz_search_fopen 1 : opening %ws\n"
                                  : "hfz_search_fopen 2 : opening %ws\n", full);
      }
      return 0;
    }
  }
  hfz_set_path(file, path);
  return 1;
}

// ---- Library catalogues ----

namespace {
enum { kHeaderBytes = 65 };
bool read_record(VykFile* catalogue, int k, int length, int* type, char* name, char* sub) {
  int64_t at = kHeaderBytes + int64_t{k - 2} * (length + 1);
  if (hfz_set_file_position(catalogue, at) != 0) return false;
  name[0] = sub[0] = 0;
  // One line of at most 260 bytes is scanned: the texts fit their buffers.
  return hfz_fscanf(catalogue, "%d%s%s", type, name, sub) == 0;
}
}  // namespace

int library_catalogue_name(char* out, const VykFile* dir) {
  if (!out) return 1;
  out[0] = 0;
  char location[HFZ_PATH_MAX] = {0};
  int type = 0;
  if (hfz_get_location_string(dir, location, &type) != 0) return 1;
  std::string text(location);
  if (text.empty() || text.back() != '/') return 1;
  text.pop_back();
  size_t slash = text.find_last_of('/');
  std::string last = slash == std::string::npos ? text : text.substr(slash + 1);
  if (last.empty()) return 1;
  for (char& c : last)
    if (c == '.') c = '_';
  std::strcpy(out, last.c_str());
  return 0;
}

int library_catalogue_bsearch(int first, int last, int type, const char* name, VykFile* catalogue,
                              int record_length) {
  // Halving: at most 32 reads, whatever the header says.
  while (first <= last) {
    int middle = first + (last - first) / 2;
    int t = 0;
    char n[SLOT_PATH], sub[SLOT_PATH];
    if (!read_record(catalogue, middle, record_length, &t, n, sub)) return -1;
    int order = type != t ? (type < t ? -1 : 1) : std::strcmp(name, n);
    if (order == 0) return middle;
    if (order < 0)
      last = middle - 1;
    else
      first = middle + 1;
  }
  return -1;
}

int library_catalogue_find(VykFile* catalogue, VykFile* name) {
  if (hfz_rewind(catalogue) != 0) return 0;
  char word[SLOT_PATH] = {0};
  int records = 0, length = 0;
  if (hfz_fscanf(catalogue, "%s%d%d", word, &records, &length) != 0 || records <= 0) return 0;
  if (length < 200 || length > 260) length = 256;
  char base[SLOT_PATH] = {0};
  hfz_get_base_name(name, base);
  int k = library_catalogue_bsearch(2, records + 1, hfz_get_obj_type(name), base, catalogue, length);
  if (k < 0) return 0;
  int type = 0;
  char found[SLOT_PATH], sub[SLOT_PATH];
  if (!read_record(catalogue, k, length, &type, found, sub)) return 0;
  char location[HFZ_PATH_MAX] = {0};
  int location_type = 0;
  hfz_get_location_string(catalogue, location, &location_type);
  std::string dir(location);
  if (dir.empty() || dir.back() != '/') dir.push_back('/');
  dir += sub;
  if (dir.back() != '/') dir.push_back('/');
  char ext[SLOT_PATH] = {0};
  hfz_get_extension(name, ext);
  std::string path = dir + base + (ext[0] ? std::string(".") + ext : "");
  if (path.size() >= HFZ_PATH_MAX) return 0;
  return hfz_set_path(name, path.c_str()) == 0;
}

int library_catalogue_lookup(VykFile* dir, VykFile* name, const wchar16*, int* count) {
  if (count) *count = 0;
  // The location's own library search is not there: the catalogue answers.
  if (hfz_dir_open(dir) != 0) return 1;
  char catalogue_name[SLOT_PATH];
  if (library_catalogue_name(catalogue_name, dir) != 0) return 1;
  char location[HFZ_PATH_MAX] = {0};
  int type = 0;
  hfz_get_location_string(dir, location, &type);
  VykFile* catalogue = nullptr;
  for (const char* suffix : {".ctg.1", ".ctg"}) {
    std::string path = std::string(location) + catalogue_name + suffix;
    if ((catalogue = hfz_open_path(path.c_str(), "rb", 0))) break;
  }
  if (!catalogue) return 1;
  int found = library_catalogue_find(catalogue, name);
  hfz_close_and_free(&catalogue);
  if (!found) return 1;
  if (count) *count = 1;
  return 0;
}

SlotPath* library_search(const wchar16* dir, const wchar16* name, const wchar16* generic, int* count) {
  if (count) *count = 0;
  if (!dir || !*dir || !name) return nullptr;
  std::u16string d(dir);
  if (d.back() != '/') d.push_back('/');
  VykFile* directory = hfz_new_dir_from_path_w(d.c_str());
  VykFile* object = hfz_new_from_path(wchar16_to_narrow(lower(name)).c_str());
  SlotPath* result = nullptr;
  int n = 0;
  if (directory && object && library_catalogue_lookup(directory, object, generic, &n) == 0) {
    result = new SlotPath[1];
    result[0][0] = 0;
    hfz_get_full_path_w(object, result[0]);
    if (count) *count = 1;
  }
  hfz_free_vyk_file(&directory);
  hfz_free_vyk_file(&object);
  return result;
}

// ---- Searches with versions ----

namespace {

typedef std::vector<std::u16string> Found;

SlotPath* to_result(const Found& found, int* count) {
  if (count) *count = static_cast<int>(found.size());
  if (found.empty()) return nullptr;
  SlotPath* result = new SlotPath[found.size()];
  for (size_t i = 0; i < found.size(); ++i) put(result[i], found[i]);
  return result;
}

void append(Found& found, SlotPath* result, int n) {
  for (int i = 0; i < n; ++i) found.emplace_back(result[i]);
  vyk_search_result_free(result);
}

int g_retry_bad_dirs = 0;

}  // namespace

void vyk_search_result_free(SlotPath* result) { delete[] result; }

int search_retry_bad_dirs_enable() { return g_retry_bad_dirs = 1; }

int name_ext_obj_type(const wchar16* name) {
  if (!name) return -2;
  std::u16string n(name);
  size_t dot = n.find('.');
  if (dot == std::u16string::npos || n.find('.', dot + 1) != std::u16string::npos) return -2;
  for (size_t i = 0; i < dot; ++i)
    if (n[i] < 32 || std::u16string(u"/\\:*?\"<>|").find(n[i]) != std::u16string::npos) return -2;
  return obj_type_from_extension_w(n.c_str() + dot + 1);
}

int vyk_resolve_version(const wchar16* path, wchar16* out, int take_highest, VykFile* dir,
                        const wchar16* type_name) {
  if (!path || !*path || !out) return -1;
  std::u16string copy(path);
  size_t dot = copy.rfind('.'), slash = copy.find_last_of('/');
  int version = 0;
  bool present = dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash) &&
                 dot + 1 < copy.size() &&
                 ((copy[dot + 1] >= '0' && copy[dot + 1] <= '9') || copy[dot + 1] == '-');
  if (present) {
    version = static_cast<int>(wstr_strtol(copy.c_str() + dot + 1, nullptr, 10));
    copy.resize(dot);
  }
  auto with_version = [&](int v) {
    std::u16string text = copy + u"." + wchar16_from_narrow(std::to_string(v).c_str());
    if (text.size() >= SLOT_PATH) return -1;
    put(out, text);
    return v;
  };
  put(out, copy);
  if (take_highest || version == 0) {
    int type = name_ext_obj_type(type_name ? type_name : copy.c_str());
    int highest;
    if (type == -1 || type == -2) {
      highest = get_highest_version_of(copy.c_str());
    } else {
      std::u16string by = type_name ? std::u16string(type_name) : copy;
      if (type_name && !obj_type_is_foreign(type)) by = lower(by);
      highest = vyk_get_highest_version(type_name && dir ? by.c_str() : copy.c_str(), dir, type);
    }
    return highest > 0 ? with_version(highest) : -1;
  }
  if (version < 0) {
    int16_t* versions = nullptr;
    int n = vyk_get_all_versions(copy.c_str(), &versions);
    int answer = -1;
    if (versions && n > -version) answer = versions[n - 1 + version];
    if (versions) XAR_FREE(&versions);
    return answer > 0 ? with_version(answer) : -1;
  }
  if (access_by_path(path, 0) == 0 || (version == 1 && access_by_path(copy.c_str(), 0) == 0))
    return with_version(version);
  return -1;
}

int vyk_resolve_version_simple(const wchar16* path, wchar16* out, int take_highest) {
  return vyk_resolve_version(path, out, take_highest, nullptr, nullptr);
}

int vyk_path_version(const wchar16* path) {
  wchar16 out[SLOT_PATH];
  return vyk_resolve_version_simple(path, out, 0);
}

int vyk_highest_version_path(const wchar16* path, wchar16* out) {
  wchar16 found[SLOT_PATH];
  if (vyk_resolve_version_simple(path, found, 1) < 0) return 0;
  return exists_with_full_path(found, out);
}

SlotPath* search_dir_matches(const wchar16* dir, VykFile* dir_object, const wchar16* name,
                             int* count, int first_only) {
  if (count) *count = 0;
  if (!dir || !name) return nullptr;
  std::u16string d(dir);
  if (d.empty() || d.back() != '/') d.push_back('/');
  Found found;
  if (!glob_has_wildcards(name)) {
    std::u16string joined = d + name;
    if (joined.size() >= SLOT_PATH) return nullptr;
    wchar16 out[SLOT_PATH];
    int v = vyk_resolve_version(joined.c_str(), out, 0, dir_object, name);
    if (v == -1) return nullptr;
    wchar16 full[SLOT_PATH];
    if (v == 1 && exists_with_full_path(out, full)) wstr_copy(out, full);
    found.emplace_back(out);
    return to_result(found, count);
  }
  if (!dir_object || hfz_dir_open(dir_object) != 0) return nullptr;
  std::string pattern = wchar16_to_narrow(lower(name));
  VykFile* entry = nullptr;
  if (hfz_alloc_vyk_file(&entry) == 0) {
    while (hfz_dir_read_next(dir_object, entry) == 0) {
      char parts[HFZ_PATH_MAX] = {0};
      hfz_get_path_parts(entry, HFZ_MASK_NAME | HFZ_MASK_EXT | HFZ_MASK_VERSION, parts);
      std::string text(parts);
      std::string lowered = text;
      for (char& c : lowered)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (!vyk_glob_match(pattern.c_str(), lowered.c_str(), 0)) continue;
      std::u16string path = d + wchar16_from_narrow(text.c_str());
      if (path.size() < SLOT_PATH) found.push_back(path);
      if (first_only) break;
    }
  }
  hfz_free_vyk_file(&entry);
  hfz_close(dir_object);
  return to_result(found, count);
}

SlotPath* search_dir_for_file(const wchar16* dir, const wchar16* name, int* count, int first_only) {
  if (count) *count = 0;
  if (!dir || !*dir) return nullptr;
  std::u16string d(dir);
  if (d.back() != '/') d.push_back('/');
  VykFile* object = hfz_new_dir_from_path_w(d.c_str());
  if (!object) return nullptr;
  SlotPath* result = search_dir_matches(d.c_str(), object, name, count, first_only);
  hfz_free_vyk_file(&object);
  return result;
}

SlotPath* workspace_search(const wchar16*, int* count) {
  // The listing and lookup of a workspace are its host's; none registers
  // one here.
  if (count) *count = 0;
  return nullptr;
}

SlotPath* vyk_search_array_list_search(search_component* slot, const wchar16* name, int* count,
                                       int first_only, PathMatchList** holder) {
  if (count) *count = 0;
  auto* list = slot ? static_cast<search_path_list*>(slot->link) : nullptr;
  if (!list || !list->paths || list->count <= 0) return nullptr;
  Found found;
  for (int i = 0; i < list->count; ++i) {
    if (!list->files[i]) {
      if (tracing()) dbg_err_info("vyk_search_array_list_search", "NULL hfz");
      if (!g_retry_bad_dirs || !list->paths[i][0]) continue;
      if (tracing()) dbg_err_info("vyk_search_array_list_search", "path is %ws", list->paths[i]);
      VykFile* again = hfz_new_dir_from_path_w(list->paths[i]);
      if (again && hfz_is_directory(again) && hfz_access(again, 0) == 1) {
        list->files[i] = again;
        if (tracing()) dbg_err_info("vyk_search_array_list_search", "OK now");
      } else {
        hfz_free_vyk_file(&again);
        list->paths[i][0] = 0;
        if (tracing()) dbg_err_info("vyk_search_array_list_search", "still bad, erasing");
        continue;
      }
    }
    if (holder && add_check_path_match(list->paths[i], 0, 0, holder) == 1) continue;
    int n = 0;
    SlotPath* result = search_dir_matches(list->paths[i], list->files[i], name, &n, first_only);
    append(found, result, n);
    if (first_only && !found.empty()) break;
  }
  return to_result(found, count);
}

SlotPath* vyk_search_component_matches(const wchar16* slot_name, search_component* slot,
                                       const wchar16* name, const wchar16* generic, int* count,
                                       int first_only, PathMatchList** holder) {
  if (count) *count = 0;
  if (!slot || (!slot->value[0] && !slot->link && slot->kind != SLOT_KIND_WORKSPACE)) return nullptr;
  SlotPath* result = nullptr;
  int n = 0;
  switch (slot->kind) {
    case SLOT_KIND_DIR:
      if (wksp_is_qualified_name(slot->value)) {
        result = workspace_search(name, &n);
        break;
      }
      [[fallthrough]];
    case SLOT_KIND_CURRENT:
      result = search_dir_for_file(slot->value, name, &n, first_only);
      break;
    case SLOT_KIND_ORDER:
      result = vyk_search_order_matches(static_cast<const wchar16*>(slot->link), name, generic, &n,
                                        first_only, holder);
      break;
    case SLOT_KIND_LIST:
      result = vyk_search_array_list_search(slot, name, &n, first_only, holder);
      break;
    case SLOT_KIND_DATABASE:
    case SLOT_KIND_LIBRARY:
      result = library_search(slot->value, name, generic, &n);
      break;
    case SLOT_KIND_WORKSPACE:
      result = workspace_search(name, &n);
      break;
    default:
      dbg_err_info("vyk_search_component_matches", "bad component flag.");
      return nullptr;
  }
  if (result && n > 0 && tracing()) {
    out_printf("vyk_search_component_matches:\n");
    vyk_printf("  FOUND %ws\n  IN %ws\n", result[0], slot_name ? slot_name : u"");
  }
  if (count) *count = n;
  return result;
}

SlotPath* vyk_search_order_matches(const wchar16* order, const wchar16* name,
                                   const wchar16* generic, int* count, int first_only,
                                   PathMatchList** holder) {
  if (count) *count = 0;
  if (!order || !name) return nullptr;
  // No family-name hook is bound in this system: the family retry of a
  // generic's instance is the host's.
  Found found;
  for (const std::u16string& element : split_order(order)) {
    search_component* slot = nullptr;
    if (vyk_search_component_check(element.c_str(), 0, holder, 1, &slot) != 0) continue;
    int n = 0;
    SlotPath* result = vyk_search_component_matches(element.c_str(), slot, name, generic, &n,
                                                    first_only, holder);
    append(found, result, n);
    if (first_only && !found.empty()) break;
  }
  return to_result(found, count);
}

SlotPath* vyk_search_order_find(const wchar16* order, const wchar16* name, int* count,
                                int first_only) {
  std::lock_guard<std::recursive_mutex> guard(lock());
  PathMatchList* list = nullptr;
  init_or_clear_path_match_info(&list, 1);
  SlotPath* result = vyk_search_order_matches(order, name, nullptr, count, first_only, &list);
  init_or_clear_path_match_info(&list, 0);
  return result;
}

SlotPath* vyk_perform_search_first(const wchar16* order, const wchar16* name,
                                   const wchar16* generic) {
  std::lock_guard<std::recursive_mutex> guard(lock());
  PathMatchList* list = nullptr;
  init_or_clear_path_match_info(&list, 1);
  int n = 0;
  SlotPath* result = vyk_search_order_matches(order, name, generic, &n, 1, &list);
  init_or_clear_path_match_info(&list, 0);
  return result;  // its first path is the answer
}

int vyk_perform_search(const wchar16* name, const wchar16* extension, const char* order,
                       wchar16* out) {
  if (!name || !*name || (extension && extension[0] != '.') || !order || !*order || !out) {
    dbg_err_warn("vyk_perform_search", "invalid input arguments");
    return 0;
  }
  const wchar16 *location = nullptr, *generic = nullptr, *object = nullptr, *ext = nullptr,
                *version = nullptr;
  split_path_components(name, &location, &generic, &object, &ext, &version);
  std::u16string loc = location ? location : u"", gen = generic ? generic : u"",
                 obj = object ? object : u"", own_ext = ext ? ext : u"", ver = version ? version : u"";
  if (!loc.empty()) {
    std::u16string path = name;
    if (!gen.empty()) {
      wchar16 joined[SLOT_PATH];
      if (vyk_cat_full_path_name_ext(nullptr, nullptr, loc.c_str(), obj.c_str(), own_ext.c_str(),
                                     static_cast<int>(wstr_to_long(ver.c_str())), joined))
        path = joined;
    }
    if (ver.empty()) {
      if (own_ext.empty() && extension) path += extension;
      return vyk_resolve_version_simple(path.c_str(), out, 0) >= 0;
    }
    put(out, path);
    return 1;
  }
  std::u16string wanted = extension ? std::u16string(extension + 1) : u"";
  if (!own_ext.empty()) {
    if (extension && wstr_icmp(own_ext.c_str(), wanted.c_str()) != 0 && !dbg_code_is_off()) {
      out_printf("VYK_PERFORM_SEARCH: extension mismatch.\n");
      return 0;
    }
    wanted = own_ext;
  }
  std::u16string file = obj;
  if (!wanted.empty()) file += u"." + wanted;
  if (!ver.empty()) file += u"." + ver;
  if (tracing()) {
    vyk_printf("vyk_perform_search:  searching for %ws\n", file.c_str());
    out_printf("    in %s\n\n", order);
  }
  SlotPath* result = vyk_perform_search_first(wchar16_from_narrow(order).c_str(), file.c_str(),
                                              gen.empty() ? nullptr : gen.c_str());
  if (!result) return 0;
  wstr_copy(out, result[0]);
  vyk_search_result_free(result);
  return 1;
}
