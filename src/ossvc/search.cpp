// Searches along slot orders, path-match lists and library catalogues.
#include "ossvc/search.h"

#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "coretools/codeset.h"
#include "coretools/ct_string.h"
#include "coretools/vyk_fmt.h"
#include "coretools/wstr.h"
#include "fileaccess/hfz.h"
#include "fileaccess/hfz_dircache.h"
#include "fileaccess/hfz_io.h"
#include "fileaccess/hfz_path.h"
#include "fileaccess/hfz_seam.h"
#include "ossvc/report/dbg_err.h"

namespace {

std::recursive_mutex& lock() {
  static std::recursive_mutex* m = new std::recursive_mutex;
  return *m;
}

bool tracing() { return dbg_code_is(SLOT_TRACE_CODE) != 0; }

std::u16string widen(const char* s) {
  std::u16string w(std::strlen(s ? s : "") + 1, u'\0');
  strtows(w.data(), s ? s : "");
  w.resize(static_cast<size_t>(wstr_len(w.c_str())));
  return w;
}

std::string narrow(const std::u16string& w) {
  std::string s(w.size() * 3 + 1, '\0');
  wstostr(s.data(), w.c_str());
  s.resize(std::strlen(s.c_str()));
  return s;
}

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
  for (const std::u16string& element : split_order(widen(order))) {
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
    vyk_printf("vyk_perform_search_no_ver:  searching for %s\n", narrow(file).c_str());
    out_printf("    in %s\n\n", order);
  }
  std::lock_guard<std::recursive_mutex> guard(lock());
  PathMatchList* list = nullptr;
  init_or_clear_path_match_info(&list, 1);
  int found = 0;
  for (const std::u16string& element : split_order(widen(order))) {
    search_component* slot = nullptr;
    if (vyk_search_component_check(element.c_str(), 0, &list, 1, &slot) != 0) continue;
    if (!slot->value[0]) continue;
    std::u16string dir = slot->value;
    if (dir.back() != '/') dir.push_back('/');
    std::u16string candidate = dir + file;
    if (candidate.size() < SLOT_PATH && exists(narrow(candidate))) {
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
  const wchar16* const* dirs = vyk_search_order_expand(narrow(order ? order : u"").c_str());
  if (!dirs) return 1;
  std::vector<std::u16string> copy;
  for (; *dirs; ++dirs) copy.emplace_back(*dirs);
  for (std::u16string dir : copy) {
    if (dir.empty()) continue;
    if (dir.back() != '/') dir.push_back('/');
    std::string candidate = narrow(dir) + path;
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
  return hfz_fscanf(catalogue, "%d%259s%259s", type, name, sub) >= 2;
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
  if (hfz_fscanf(catalogue, "%259s%d%d", word, &records, &length) < 3 || records <= 0) return 0;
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
  return hfz_claim_path(name, path.c_str(), location_type) == 0;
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
  VykFile* object = hfz_new_from_path(narrow(lower(name)).c_str());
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
