// Versioned files and file lookup by path.
#include "fileaccess/fversion.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "coretools/codeset.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "coretools/msg_cat.h"
#include "coretools/vyk_fmt.h"
#include "coretools/wstr.h"
#include "basictk/ctmemmgr/xar.h"
#include "fileaccess/callback_list.h"
#include "fileaccess/fname.h"
#include "fileaccess/hfz_dir.h"
#include "fileaccess/hfz_file.h"
#include "fileaccess/hfz_loc.h"
#include "fileaccess/hfz_ops_int.h"
#include "fileaccess/hfz_ospath.h"
#include "fileaccess/hfz_path.h"
#include "fileaccess/hfz_reg.h"
#include "fileaccess/hfz_scan.h"
#include "fileaccess/hfz_wrap.h"
#include "basictk/report/dbg_err.h"

namespace {

typedef std::u16string W;

typedef HfzOwned Owned;

bool narrow(const W& w, std::string* out) { return hfz_narrow_text(w, out); }
W wide(const char* s) { return hfz_wide_text(s); }

W lower(W s, size_t from = 0) {
  for (size_t i = from; i < s.size(); ++i)
    if (s[i] >= u'A' && s[i] <= u'Z') s[i] = static_cast<wchar16>(s[i] - u'A' + u'a');
  return s;
}

size_t last_component_at(const W& s) {
  size_t sep = s.find_last_of(u"/\\");
  return sep == W::npos ? 0 : sep + 1;
}

FILE* open_narrow(const W& path, const char* mode) {
  std::string n;
  if (!narrow(path, &n)) return nullptr;
  return fopen_tracked(n.c_str(), mode);
}

// The path cut after its extension: the unversioned name.
W unversioned(const W& path) {
  wchar16 out[HFZ_PATH_MAX * 2];
  if (path.size() >= HFZ_PATH_MAX) return path;
  strip_version_suffix_w(path.c_str(), out);
  return out;
}

W with_version(const W& path, int v) { return path + wide(("." + std::to_string(v)).c_str()); }

}  // namespace

// ---- Versions ----

int vyk_get_highest_version(const wchar16* path, VykFile* dir, int type) {
  if (path == nullptr) return 0;
  if (dbg_code_is(9998)) vyk_printf("vyk_get_highest_version(%ws)\n", path);
  Owned f(nullptr);
  if (dir == nullptr) {
    f.f = hfz_new_from_cpath(path);
  } else {
    std::string n;
    if (!narrow(path, &n)) return 0;
    f.f = hfz_new_from_rel_path(dir, n.c_str());
    if (f.f != nullptr && type != HFZ_TYPE_UNKNOWN_EXT) f.f->type = static_cast<int16_t>(type);
  }
  int v = 0;
  if (f.f == nullptr || hfz_get_file_version(f.f, 1, &v) != 0) return 0;
  return v == 0 ? 1 : v;
}

int get_highest_version_of(const wchar16* path) {
  return vyk_get_highest_version(path, nullptr, HFZ_TYPE_UNKNOWN_EXT);
}

int get_highest_version_c(const char* path) {
  if (path == nullptr || std::strlen(path) >= HFZ_PATH_MAX) return 0;
  return get_highest_version_of(wide(path).c_str());
}

int vyk_get_all_versions(const wchar16* path, int16_t** out) {
  if (out != nullptr) *out = nullptr;
  if (path == nullptr) return 0;
  if (dbg_code_is(9998)) vyk_printf("vyk_get_all_versions(%ws)\n", path);
  Owned f(hfz_new_from_cpath(path));
  if (f.f == nullptr) return 0;
  int* list = nullptr;
  int n = hfz_get_versions(f.f, &list);
  if (n <= 0) return n < 0 ? 0 : n;
  std::vector<int> sorted(list, list + n);
  rlsmem(list);
  std::sort(sorted.begin(), sorted.end());
  if (out != nullptr) {
    for (int v : sorted) {
      int16_t value = static_cast<int16_t>(v == 0 ? 1 : v);
      xar_alloc_or_append(out, 1, sizeof(int16_t), 2, &value);
    }
  }
  return n;
}

int name_has_version(const wchar16* path) {
  wchar16 version[HFZ_PATH_MAX];
  parse_name_ext_version(path, nullptr, nullptr, nullptr, version);
  return version[0] != 0 ? 1 : 0;
}

int strip_version_suffix_w(const wchar16* path, wchar16* out) {
  if (path == nullptr || out == nullptr) return 0;
  W text(path);
  size_t start = last_component_at(text);
  size_t first = text.find(u'.', start);
  if (first == start) first = text.find(u'.', start + 1);
  size_t second = first == W::npos ? W::npos : text.find(u'.', first + 1);
  if (second != W::npos) text.resize(second);
  wstr_copy(out, text.c_str());
  return 1;
}

int strip_version_number(char* path) {
  if (path == nullptr) return 0;
  size_t n = std::strlen(path);
  if (n > 0 && (path[n - 1] == '\\' || path[n - 1] == '/')) {
    path[n - 1] = '\0';
    return 0;
  }
  char* dot = std::strrchr(path, '.');
  char* sep = std::strrchr(path, '/');
  char* bsep = std::strrchr(path, '\\');
  if (bsep > sep) sep = bsep;
  if (dot == nullptr || (sep != nullptr && dot < sep) || dot[1] == '\0') return 0;
  for (char* p = dot + 1; *p; ++p)
    if (*p < '0' || *p > '9') return 0;
  long v = std::strtol(dot + 1, nullptr, 10);
  *dot = '\0';
  return static_cast<int>(v);
}

int lower_last_component_w(const wchar16* path, wchar16* out) {
  if (path == nullptr || out == nullptr) return 0;
  W text(path);
  wstr_copy(out, lower(text, last_component_at(text)).c_str());
  return 1;
}

// ---- Opening ----

FILE* vyk_spg_fopen(const wchar16* path, int version, const char* mode) {
  if (path == nullptr || mode == nullptr || wstr_len(path) >= HFZ_PATH_MAX) return nullptr;
  if (version >= 0 && name_has_version(path)) {
    dbg_err_info("vyk_spg_fopen", "wrong in_version, file not open\n");
    return nullptr;
  }
  W given(path);
  W lowered = lower(given, last_component_at(given));
  int v = version;
  if (version == 0) {
    v = get_highest_version_of(given.c_str());
    if (v <= 0 && lowered != given) v = get_highest_version_of(lowered.c_str());
    if (mode[0] == 'w')
      v = v <= 0 ? 1 : v + 1;
    else if (mode[0] == 'r' && v <= 0)
      return nullptr;
    else if (v <= 0)
      v = 1;
  }
  // The name as given first, then its lower-case form.
  for (const W* base : {&given, &lowered}) {
    if (base == &lowered && lowered == given) break;
    W work = version >= 0 ? with_version(*base, v) : *base;
    FILE* fp = open_narrow(work, mode);
    if (fp == nullptr && version < 0) v = get_highest_version_of(base->c_str());
    if (fp == nullptr && v == 1) fp = open_narrow(unversioned(work), mode);
    if (fp != nullptr) return fp;
  }
  W whole = lower(version >= 0 ? with_version(given, v) : given);
  FILE* fp = open_narrow(whole, mode);
  if (fp == nullptr && v == 1) fp = open_narrow(unversioned(whole), mode);
  return fp;
}

FILE* vyk_spg_fopen_c(const char* path, int version, const char* mode) {
  if (path == nullptr || std::strlen(path) >= HFZ_PATH_MAX) return nullptr;
  return vyk_spg_fopen(wide(path).c_str(), version, mode);
}

FILE* spg_open_read(const wchar16* path, wchar16* opened) {
  if (path == nullptr) return nullptr;
  FILE* fp = open_narrow(path, "r");
  if (fp != nullptr && opened != nullptr) wstr_copy(opened, path);
  return fp;
}

FILE* vyk_spg_try_rol_fopen(const wchar16* path, wchar16* opened, int* version) {
  if (path == nullptr || wstr_len(path) >= HFZ_PATH_MAX) return nullptr;
  if (name_has_version(path)) {
    dbg_err_info("vyk_spg_try_rol_fopen", "file has version, file not open\n");
    return nullptr;
  }
  W given(path);
  W lowered = lower(given, last_component_at(given));
  int v = get_highest_version_of(given.c_str());
  if (v <= 0 && lowered != given) v = get_highest_version_of(lowered.c_str());
  if (v <= 0) return nullptr;
  FILE* fp = nullptr;
  for (const W* base : {&given, &lowered}) {
    W work = with_version(*base, v);
    fp = spg_open_read(work.c_str(), opened);
    if (fp == nullptr && v == 1) fp = spg_open_read(unversioned(work).c_str(), opened);
    if (fp != nullptr) break;
  }
  if (fp == nullptr) {
    W whole = lower(with_version(given, v));
    fp = spg_open_read(whole.c_str(), opened);
    if (fp == nullptr && v == 1) fp = spg_open_read(unversioned(whole).c_str(), opened);
  }
  if (version != nullptr) *version = v;
  return fp;
}

FILE* fopen_lower_case(const wchar16* path, const char* mode) {
  if (path == nullptr || mode == nullptr || wstr_len(path) >= HFZ_PATH_MAX) return nullptr;
  if (std::strcmp(mode, "r") == 0) {
    wchar16 found[HFZ_PATH_MAX];
    if (!exists_with_full_path(path, found)) return nullptr;
    return open_narrow(found, mode);
  }
  // Created as given: this system's names keep their case.
  return open_narrow(path, mode);
}

int open_lower_case(const wchar16* path, int flags, int permission) {
  if (path == nullptr || wstr_len(path) >= HFZ_PATH_MAX) return -1;
  W target(path);
  if ((flags & HFZ_O_ACCMODE) == HFZ_O_RDONLY && !(flags & HFZ_O_CREAT)) {
    wchar16 found[HFZ_PATH_MAX];
    if (!exists_with_full_path(path, found)) return -1;
    target = found;
  }
  std::string n;
  if (!narrow(target, &n)) return -1;
  return open_tracked(n.c_str(), flags | HFZ_O_BINARY, permission);
}

FILE* open_for_reading_or_report(const wchar16* path, int key, int report) {
  FILE* fp = fopen_lower_case(path, "r");
  if (fp != nullptr) return fp;
  wchar16 found[HFZ_PATH_MAX];
  if (path != nullptr && search_list_find_file(path, key, found)) fp = fopen_lower_case(found, "r");
  if (fp != nullptr || !report || path == nullptr) return fp;
  vyk_printf("Could not find file %ws\n", path);
  W text = u"\nFile Not Found:\nCould not find file " + W(path) + u"\n";
  msg_append_error(text.c_str());
  msg_error_file_close();
  return nullptr;
}

// ---- Existence, access and times ----

int exists_or_unversioned(VykFile* file) {
  if (!hfz_valid(file)) return 0;
  if (hfz_access_ex(file, 0, 0) == 1) return 1;
  if (file->version != 1) return 0;
  file->version = 0;
  if (hfz_access_ex(file, 0, 0) == 1) return 1;
  file->version = 1;
  return 0;
}

int exists_in_any_case(VykFile* file) {
  if (exists_or_unversioned(file)) return 1;
  if (hfzloc_call_F(file, HfzCaseSensitiveLoc) == 0) return 0;
  char name[HFZ_PATH_MAX], ext[HFZ_PATH_MAX];
  if (hfz_get_base_name(file, name) != 0 || hfz_get_extension(file, ext) != 0) return 0;
  auto cased = [](const char* s, bool up) {
    std::string t = s;
    for (char& c : t) {
      if (up && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (!up && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return t;
  };
  const bool kVariants[][2] = {{false, false}, {true, true}, {false, true}, {true, false}};
  for (const auto& v : kVariants) {
    std::string n = cased(name, v[0]), e = cased(ext, v[1]);
    if (n == name && e == ext) continue;
    if (hfz_set_part(file, HFZ_PART_NAME, n.c_str(), -1, 0) != 0 ||
        hfz_set_part(file, HFZ_PART_EXT, e.c_str(), -1, 0) != 0)
      break;
    if (exists_or_unversioned(file)) return 1;
  }
  hfz_set_part(file, HFZ_PART_NAME, name, -1, 0);
  hfz_set_part(file, HFZ_PART_EXT, ext, -1, 0);
  return 0;
}

int exists_with_full_path(const wchar16* path, wchar16* out) {
  if (path == nullptr || out == nullptr) return 0;
  out[0] = 0;
  Owned f(hfz_new_from_cpath(path));
  if (f.f == nullptr) return 0;
  int found = exists_in_any_case(f.f);
  char text[HFZ_PATH_MAX];
  if (hfz_compose_path(f.f, text, 0) != 0) return 0;
  strtows(out, text);
  return found;
}

int access_by_path(const wchar16* path, int mode) {
  if (path == nullptr) return -1;
  std::string n;
  struct stat st;
  if (mode == 0 && narrow(path, &n) && ::stat(n.c_str(), &st) == 0) return 0;
  Owned f(hfz_new_from_cpath(path));
  if (f.f == nullptr) return -1;
  if (!exists_in_any_case(f.f)) return -1;
  if (mode == 0) return 0;
  return hfz_access(f.f, mode) ? 0 : -1;
}

int set_read_only_by_path(const wchar16* path, int writable) {
  Owned f(path != nullptr ? hfz_new_from_cpath(path) : nullptr);
  if (f.f == nullptr) return 1;
  f.f->type = HFZ_TYPE_NONE;
  return hfz_make_file_read_only(f.f, writable);
}

namespace {
int stat_time(const wchar16* path, int64_t* time, bool modification) {
  std::string n;
  struct stat st;
  if (path == nullptr || !narrow(path, &n) || ::stat(n.c_str(), &st) != 0) return 0;
  if (time) *time = static_cast<int64_t>(modification ? st.st_mtime : st.st_ctime);
  return 1;
}
}  // namespace

int file_mtime_by_path(const wchar16* path, int64_t* time) { return stat_time(path, time, true); }
int file_ctime_by_path(const wchar16* path, int64_t* time) { return stat_time(path, time, false); }

// ---- By-path wrappers ----

int rename_by_path(const char* from, const char* to) {
  Owned a(from ? hfz_new_from_path(from) : nullptr), b(to ? hfz_new_from_path(to) : nullptr);
  if (a.f == nullptr || b.f == nullptr) return HFZ_E_INVALID_INPUT;
  return hfz_rename_file(a.f, b.f);
}

int move_dir_by_path(const char* from, const char* to) {
  Owned a(from ? hfz_new_dir_from_path(from) : nullptr), b(to ? hfz_new_dir_from_path(to) : nullptr);
  if (a.f == nullptr && b.f == nullptr) return HFZ_E_INVALID_INPUT;
  if (a.f == nullptr || b.f == nullptr) return HFZ_E_NOT_VALID;
  hfz_make_absolute(a.f);
  hfz_make_absolute(b.f);
  // An existing destination is set aside, and only removed once the source
  // has taken its place.
  std::string target, aside;
  bool moved_aside = false;
  if (hfz_exists(b.f) && b.f->location == HfzStdFilesystem && hfz_os_path_of(b.f, &target)) {
    while (target.size() > 1 && target.back() == '/') target.pop_back();
    size_t slash = target.rfind('/');
    std::string parent = slash == std::string::npos ? "." : target.substr(0, slash);
    char made[HFZ_PATH_MAX];
    if (!make_temp_dir_name(parent.c_str(), ".moving-", made)) return HFZ_E_NO_ACCESS;
    aside = made;
    if (rename_tracked(target.c_str(), aside.c_str()) != 0) {
      remove_directory_tracked(aside.c_str());
      return HFZ_E_NO_ACCESS;
    }
    moved_aside = true;
  }
  int rc = hfz_move_dir(a.f, b.f);
  if (moved_aside) {
    if (rc == 0) {
      Owned old(hfz_new_dir_from_path(aside.c_str()));
      if (old.f != nullptr) hfz_delete_dir(old.f, 1, 1, 0);
    } else {
      rename_tracked(aside.c_str(), target.c_str());
    }
  }
  return rc;
}

int remove_dir_by_path(const char* dir, int force, int recursive) {
  Owned d(dir ? hfz_new_dir_from_path(dir) : nullptr);
  return d.f != nullptr && hfz_delete_dir_tree(d.f, recursive, force) == 0 ? 1 : 0;
}

int remove_dir_tree_by_path(const char* dir, int force) { return remove_dir_by_path(dir, force, 1); }

int remove_dir_tree_by_path_w(const wchar16* dir, int force) {
  std::string n;
  if (dir == nullptr || !narrow(dir, &n)) return 0;
  return remove_dir_tree_by_path(n.c_str(), force);
}

int remove_dir_tree_by_path_w2(const wchar16* dir, int force) {
  return remove_dir_tree_by_path_w(dir, force);
}

int empty_dir_by_path(const char* dir, int force) {
  Owned d(dir ? hfz_new_dir_from_path(dir) : nullptr);
  return d.f != nullptr && hfz_empty_dir(d.f, force) == 0 ? 1 : 0;
}

// ---- Search lists ----

namespace {
constexpr int kSearchKeys = 7;
std::mutex& search_lock() {
  static std::mutex m;
  return m;
}
std::vector<W> g_search[kSearchKeys];  // guarded by search_lock
}  // namespace

int search_list_add_dir(int key, const wchar16* dir) {
  if (key < 1 || key > kSearchKeys || dir == nullptr) return 0;
  W text(dir);
  if (text.size() >= HFZ_PATH_MAX) text.resize(HFZ_PATH_MAX - 1);
  std::lock_guard<std::mutex> hold(search_lock());
  g_search[key - 1].push_back(text);
  return 1;
}

int search_list_find_file(const wchar16* name, int key, wchar16* out) {
  if (key < 1 || key > kSearchKeys || name == nullptr) return 0;
  std::vector<W> dirs;
  {
    std::lock_guard<std::mutex> hold(search_lock());
    dirs = g_search[key - 1];
  }
  for (const W& dir : dirs) {
    wchar16 path[HFZ_PATH_MAX];
    if (compose_path_w(name, dir.c_str(), nullptr, path) && access_by_path(path, 0) == 0) {
      if (out != nullptr) wstr_copy(out, path);
      return 1;
    }
  }
  return 0;
}

// ---- Registry values of regression tests ----

const char* vyk_reg_regtest_key() {
  static std::once_flag once;
  static std::string key;
  std::call_once(once, [] {
    char path[HFZ_PATH_MAX] = "";
    VykFile* current = hfz_current_dir();
    if (current != nullptr) hfz_get_path(current, path);
    std::string p = path;
    for (char& c : p)
      if (c == '\\' || c == '/') c = ' ';
    if (p.size() >= 32) p = p.substr(p.size() - 32);
    key = "regtest\\" + p;
  });
  return key.c_str();
}

namespace {
// Regression runs keep their values under the key of their own directory.
const char* regtest_key_or(const char* key) {
  return dbg_code_is_9029_family() ? vyk_reg_regtest_key() : key;
}
}  // namespace

int vyk_reg_set_string(const char* key, const char* value_name, const char* text) {
  return reg_qor_set_string(regtest_key_or(key), value_name, text);
}

int vyk_reg_get_string(const char* key, const char* value_name, char* buffer, int size) {
  char value[REG_QOR_BUFFER];
  if (buffer == nullptr || size <= 0) return 0;
  if (!reg_qor_get_string(regtest_key_or(key), value_name, value) ||
      strlen(value) >= static_cast<size_t>(size))
    return 0;
  memcpy(buffer, value, strlen(value) + 1);
  return 1;
}

int vyk_reg_delete(const char* key, const char* value_name) {
  return reg_qor_delete(regtest_key_or(key), value_name);
}
