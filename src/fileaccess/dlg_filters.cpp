// Dialog name filters, listings of files of given types, file versions,
// path helpers and the reader preset block.
#include "fileaccess/dlg_filters.h"

#include <cstring>
#include <string>
#include <vector>

#include "basictk/baselib/ziz_text.h"
#include "coretools/chunk_array.h"
#include "coretools/codeset.h"
#include "coretools/ct_string.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"
#include "coretools/wildcard.h"
#include "coretools/wstr.h"
#include "fileaccess/dbmsop.h"
#include "fileaccess/fname.h"
#include "fileaccess/ftype.h"
#include "fileaccess/fversion.h"
#include "fileaccess/hfz_file.h"
#include "fileaccess/hfz_io.h"
#include "fileaccess/hfz_ospath.h"
#include "fileaccess/hfz_path.h"
#include "fileaccess/hfz_scan.h"
#include "basictk/baselib/wchar16.h"
#include "basictk/bind/vyk_pending.h"

namespace {

using W = std::u16string;

constexpr int kMaxListed = 128000;
constexpr int kNameUnits = HFZ_PATH_MAX;

W lower(const W& s) {
  W out(s.size() + 1, u'\0');
  wstr_lower_copy(s.c_str(), out.data());
  out.resize(s.size());
  return out;
}

bool is_dot_name(const wchar16* name) {
  return name != nullptr && name[0] == u'.' &&
         (name[1] == 0 || (name[1] == u'.' && name[2] == 0));
}

// dir + '/' + name fits in a path.
bool joined_fits(const wchar16* dir, const wchar16* name) {
  return wstr_len(dir ? dir : u"") + wstr_len(name) + 1 < HFZ_PATH_MAX;
}

W join(const wchar16* dir, const wchar16* name) {
  W d = dir ? dir : u"";
  if (!d.empty() && d.back() != u'/' && d.back() != u'\\') d += u'/';
  return d + name;
}

bool is_digit(wchar16 c) { return c >= u'0' && c <= u'9'; }

// The listing's process-wide results.
struct ListingState {
  void* names = nullptr;             // chunked array of kNameUnits-unit names
  vyk_dirent** files = nullptr;      // expandable arrays of entry pointers
  vyk_dirent** dirs = nullptr;
  int* dir_indexes = nullptr;
  wchar16 highest[HFZ_PATH_MAX] = {};
  wchar16 next[HFZ_PATH_MAX] = {};
};

ListingState& state() {
  static ListingState s;
  return s;
}

struct ReaderPreset {
  int enabled = 0;
  intptr_t words[READER_PRESET_WORDS] = {};
  void* extra = nullptr;
};

ReaderPreset& preset() {
  static ReaderPreset p;
  return p;
}

struct Owned {
  VykFile* f;
  explicit Owned(VykFile* file) : f(file) {}
  ~Owned() { hfz_close_and_free(&f); }
};

std::string entry_name(const vyk_dirent* e) { return e ? std::string(e->name, e->length) : ""; }

}  // namespace

// ---- Filters ----

int listing_name_matches(const wchar16*, const wchar16* name, const wchar16* pattern,
                         const int* choice) {
  if (name == nullptr || pattern == nullptr || is_dot_name(name)) return 0;
  if (pattern[0] == u'*' && pattern[1] == 0) return 1;
  int v = choice ? *choice : -1;
  W n = name;
  W base = n;
  size_t dot = n.rfind(u'.');
  if (dot != W::npos) {
    long long version = 0;
    if (dot + 1 < n.size() && is_digit(n[dot + 1])) {
      for (size_t i = dot + 1; i < n.size() && is_digit(n[i]); ++i)
        if (version < 100000000) version = version * 10 + (n[i] - u'0');
      if (version == 0) version = v;
    }
    if (v != -1 && v != 0 && version != v) return 0;
    if (version != 0 && dot + 1 < n.size() && is_digit(n[dot + 1])) base = n.substr(0, dot);
  }
  W stem = base;
  size_t ext_dot = stem.rfind(u'.');
  if (ext_dot != W::npos) stem.resize(ext_dot);
  if (name_has_invalid_char(stem.c_str())) return 0;
  W low = lower(base);
  if (vyk_glob_match_w(pattern, low.c_str(), 1)) return 1;
  return vyk_glob_match_w(lower(pattern).c_str(), low.c_str(), 1) ? 1 : 0;
}

int listing_name_filter(const wchar16* dir, const wchar16* name, void* patterns, void* choice) {
  if (name == nullptr || is_dot_name(name) || !joined_fits(dir, name)) return 0;
  if (wpath_is_directory(join(dir, name).c_str())) return 1;
  const wchar16* list = static_cast<const wchar16*>(patterns);
  const int* v = static_cast<const int*>(choice);
  if (list == nullptr) return 0;
  W all = list;
  if (all.find(u',') == W::npos) return listing_name_matches(dir, name, list, v);
  size_t start = 0;
  while (start <= all.size()) {
    size_t comma = all.find(u',', start);
    W one = all.substr(start, comma == W::npos ? W::npos : comma - start);
    if (listing_name_matches(dir, name, one.c_str(), v)) return 1;
    if (comma == W::npos) break;
    start = comma + 1;
  }
  return 0;
}

int subdir_name_matches(const wchar16* dir, const wchar16* name, const wchar16* pattern) {
  if (name == nullptr || pattern == nullptr || is_dot_name(name) || !joined_fits(dir, name))
    return 0;
  if (!dir_entry_is_directory_w(dir, name)) return 0;
  if (vyk_glob_match_w(pattern, name, 1)) return 1;
  return vyk_glob_match_w(lower(pattern).c_str(), lower(name).c_str(), 1) ? 1 : 0;
}

int star_pattern_match(const wchar16* name, const wchar16* pattern) {
  if (name == nullptr || pattern == nullptr) return 0;
  W p = pattern, n = name;
  if (p == u"*") return 1;
  std::vector<W> pieces;
  size_t start = 0;
  for (;;) {
    size_t star = p.find(u'*', start);
    pieces.push_back(p.substr(start, star == W::npos ? W::npos : star - start));
    if (star == W::npos) break;
    start = star + 1;
  }
  bool anchored_start = p.front() != u'*';
  bool anchored_end = p.back() != u'*';
  size_t at = 0;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const W& piece = pieces[i];
    if (piece.empty()) continue;
    bool last = i + 1 == pieces.size();
    if (i == 0 && anchored_start) {
      if (n.compare(0, piece.size(), piece) != 0) return 0;
      at = piece.size();
      if (last && anchored_end) return at == n.size() ? 1 : 0;
      continue;
    }
    if (last && anchored_end) {
      // The last piece must end the name, after what came before.
      if (n.size() < piece.size() || n.size() - piece.size() < at) return 0;
      return n.compare(n.size() - piece.size(), piece.size(), piece) == 0 ? 1 : 0;
    }
    size_t found = n.find(piece, at);
    if (found == W::npos) return 0;
    at = found + piece.size();
  }
  return 1;
}

int ext_record_obj_type(const void* record) {
  if (record == nullptr) return -1;
  const wchar16* text = reinterpret_cast<const wchar16*>(static_cast<const char*>(record) + 4);
  char ext[4] = {};
  for (int i = 0; i < 3 && text[i] != 0; ++i) ext[i] = static_cast<char>(text[i] & 0x7F);
  return obj_type_from_extension_cached(ext);
}

void cut_at_first_dot(wchar16* text) {
  if (text == nullptr) return;
  for (; *text; ++text)
    if (*text == u'.') {
      *text = 0;
      return;
    }
}

// ---- Listings ----

int listing_remove_indexes(vyk_dirent** entries, int count, const int* indexes, int index_count) {
  if (entries == nullptr || count <= 0) return 0;
  for (int i = 0; i < index_count; ++i)
    if (indexes[i] >= 0 && indexes[i] < count) entries[indexes[i]] = nullptr;
  int kept = 0;
  for (int i = 0; i < count; ++i)
    if (entries[i] != nullptr) entries[kept++] = entries[i];
  for (int i = kept; i < count; ++i) entries[i] = nullptr;
  return kept;
}

int listing_version_filter(const void*, vyk_dirent** entries, const ListingVersionFilter* filter,
                           int count) {
  int v = filter ? filter->version : -1;
  if (v < 0 || entries == nullptr || count <= 0) return count < 0 ? 0 : count;
  std::vector<int> dropped;
  W group;
  int kept_index = -1, kept_version = 0;
  for (int i = 0; i < count; ++i) {
    W name = wchar16_from_narrow(entry_name(entries[i]).c_str());
    W base(name.size() + 1, u'\0');
    int version = 0;
    split_version_w(name.c_str(), &version, base.data());
    base.resize(static_cast<size_t>(wstr_len(base.c_str())));
    if (v > 0) {
      if (version != v) dropped.push_back(i);
      continue;
    }
    if (kept_index < 0 || base != group) {
      group = base;
      kept_index = i;
      kept_version = version;
    } else if (version < kept_version) {
      dropped.push_back(i);
    } else {
      dropped.push_back(kept_index);
      kept_index = i;
      kept_version = version;
    }
  }
  return listing_remove_indexes(entries, count, dropped.data(), static_cast<int>(dropped.size()));
}

int list_files_of_types(const wchar16* dir, const int* types, int type_count,
                        ListingVersionFilter* filter) {
  if (filter == nullptr || dir == nullptr) return 0;
  filter->result = nullptr;
  W patterns;
  for (int i = 0; i < type_count && types != nullptr; ++i) {
    const wchar16* ext = obj_type_get_extension_w(types[i]);
    patterns += u"*.";
    patterns += ext ? ext : u"";
    patterns += u"*,";
  }
  if (!patterns.empty()) patterns.pop_back();
  patterns = lower(patterns);
  int choice = filter->version;
  vyk_dirent** entries = nullptr;
  int n = vyk_dirent_list(dir, &entries, listing_name_filter, comp_d_name,
                          const_cast<wchar16*>(patterns.c_str()), &choice);
  if (n <= 0) return 0;
  n = listing_version_filter(nullptr, entries, filter, n);
  if (n <= 0 || n > kMaxListed) return 0;
  ListingState& s = state();
  if (s.names == nullptr) s.names = har_alloc(kNameUnits * sizeof(wchar16), 3);
  har_resize(&s.names, n);
  int kept = 0;
  for (int i = 0; i < n; ++i) {
    W name = wchar16_from_narrow(entry_name(entries[i]).c_str());
    if (!joined_fits(dir, name.c_str()) || wpath_is_directory(join(dir, name.c_str()).c_str()))
      continue;
    wchar16* slot = static_cast<wchar16*>(har_locate(&s.names, kept, nullptr, nullptr));
    wstr_copy_fit(name.c_str(), kNameUnits, slot);
    ++kept;
  }
  har_resize(&s.names, kept);
  filter->result = s.names;
  return kept;
}

const int* listing_directory_indexes(vyk_dirent** entries, int count, int first,
                                     const wchar16* device, const wchar16* dir, int* out_count) {
  ListingState& s = state();
  if (s.dir_indexes == nullptr)
    s.dir_indexes = static_cast<int*>(xar_alloc(0, sizeof(int), 40));
  else
    XAR_RESIZE(&s.dir_indexes, 0);
  W dv = device ? device : u"", d = dir ? dir : u"";
  for (int i = first < 0 ? 0 : first; entries != nullptr && i < count; ++i) {
    W name = wchar16_from_narrow(entry_name(entries[i]).c_str());
    if (dv.size() + d.size() + name.size() > HFZ_PATH_MAX) continue;
    wchar16 path[HFZ_PATH_MAX + 1];
    if (!vyk_cat_full_path_name(nullptr, dv.c_str(), d.c_str(), name.c_str(), 0, path)) continue;
    if (wpath_is_directory(path)) XAR_APPEND(&s.dir_indexes, 1, &i);
  }
  if (out_count) *out_count = XAR_COUNT(&s.dir_indexes);
  return s.dir_indexes;
}

int listing_drop_directories(vyk_dirent** entries, int count, int first, const wchar16* device,
                             const wchar16* dir) {
  int n = 0;
  const int* indexes = listing_directory_indexes(entries, count, first, device, dir, &n);
  return listing_remove_indexes(entries, count, indexes, n);
}

void listing_split_files_dirs(vyk_dirent** entries, int count, int first,
                              const wchar16* device, const wchar16* dir, vyk_dirent*** files,
                              int* file_count, vyk_dirent*** dirs, int* dir_count) {
  ListingState& s = state();
  for (vyk_dirent*** a : {&s.files, &s.dirs}) {
    if (*a == nullptr)
      *a = static_cast<vyk_dirent**>(xar_alloc(0, sizeof(vyk_dirent*), 40));
    else
      XAR_RESIZE(a, 0);
  }
  int n = 0;
  const int* indexes = listing_directory_indexes(entries, count, first, device, dir, &n);
  std::vector<char> is_dir(count > 0 ? count : 0, 0);
  for (int i = 0; i < n; ++i) is_dir[indexes[i]] = 1;
  for (int i = first < 0 ? 0 : first; entries != nullptr && i < count; ++i)
    XAR_APPEND(is_dir[i] ? &s.dirs : &s.files, 1, &entries[i]);
  if (files) *files = s.files;
  if (file_count) *file_count = XAR_COUNT(&s.files);
  if (dirs) *dirs = s.dirs;
  if (dir_count) *dir_count = XAR_COUNT(&s.dirs);
}

// ---- Versions ----

int delete_all_versions(const wchar16* path, const wchar16* extension) {
  Owned f(new_object_with_extension_w(path, extension));
  if (f.f == nullptr) return 0;
  return hfz_delete_file(f.f, 3) == 0 ? 1 : 0;
}

int purge_old_versions(const wchar16* path, const wchar16* extension) {
  Owned f(new_object_with_extension_w(path, extension));
  if (f.f == nullptr) return 0;
  int* list = nullptr;
  int n = hfz_get_versions(f.f, &list);
  if (n <= 1) {
    if (list) rlsmem(list);
    return 1;
  }
  int highest = list[0];
  for (int i = 1; i < n; ++i)
    if (list[i] > highest) highest = list[i];
  // The others go first, so the highest can take the base name directly:
  // no temporary name that could replace or strand a file.
  bool all_deleted = true;
  for (int i = 0; i < n; ++i) {
    if (list[i] == highest) continue;
    Owned other(hfz_dup(f.f));
    if (other.f == nullptr || hfz_set_version(other.f, list[i]) != 0 ||
        hfz_delete_file(other.f, 0) != 0)
      all_deleted = false;
  }
  rlsmem(list);
  if (!all_deleted) return 0;  // the highest keeps its own name
  if (highest == 0) return 1;
  Owned top(hfz_dup(f.f));
  Owned base(hfz_dup(f.f));
  if (top.f == nullptr || base.f == nullptr || hfz_set_version(top.f, highest) != 0 ||
      hfz_set_version(base.f, 0) != 0)
    return 0;
  return hfz_rename_file(top.f, base.f) == 0 ? 1 : 0;
}

const wchar16* highest_version_path(const wchar16* path, const wchar16* extension) {
  wchar16* out = state().highest;
  out[0] = 0;
  Owned f(new_object_with_extension_w(path, extension));
  if (f.f == nullptr) return out;
  int v = 0;
  if (hfz_get_file_version(f.f, 1, &v) != 0 || v <= 0) v = 1;
  if (hfz_set_version(f.f, v) != 0 || hfz_get_full_path_w(f.f, out) != 0) out[0] = 0;
  return out;
}

const wchar16* next_version_path(const wchar16* path, const wchar16* extension) {
  wchar16 host[HFZ_PATH_MAX] = {};
  split_os_path_w(path, host, nullptr, nullptr, nullptr, nullptr, nullptr);
  if (host[0] != 0) return path;
  wchar16* out = state().next;
  out[0] = 0;
  Owned f(new_object_with_extension_w(path, extension));
  if (f.f == nullptr) return nullptr;
  int v = 0;
  if (hfz_get_file_version(f.f, 2, &v) != 0 || hfz_set_version(f.f, v) != 0 ||
      hfz_get_full_path_w(f.f, out) != 0)
    out[0] = 0;
  return out[0] != 0 ? out : nullptr;
}

int version_suffix_position(const wchar16* name) {
  if (name == nullptr) return 0;
  int n = wstr_len(name);
  if (n == 0 || !is_digit(name[n - 1])) return n;
  int i = n - 1;
  while (i >= 0 && is_digit(name[i])) --i;
  return (i >= 0 && name[i] == u'.') ? i : n;
}

int name_with_version(const wchar16* name, int version, wchar16* out) {
  if (out == nullptr) return 0;
  W text = (name ? W(name) : W()) + u'.' + wchar16_from_narrow(std::to_string(version > 0 ? version : 1).c_str());
  if (text.size() >= HFZ_PATH_MAX) return 0;
  wstr_copy(out, text.c_str());
  return 1;
}

int name_set_next_version(wchar16* name) {
  if (name == nullptr) return 0;
  W base(name, static_cast<size_t>(version_suffix_position(name)));
  int highest = get_highest_version_of(base.c_str());
  return name_with_version(base.c_str(), highest > 0 ? highest + 1 : 1, name);
}

// ---- Paths ----

int resolve_open_path(const wchar16* path, int object_type, int writing, wchar16* out,
                      const DbmsOp_Info* descriptor) {
  Owned f(path ? hfz_new_from_cpath(path) : nullptr);
  if (f.f == nullptr || out == nullptr) return 0;
  int version = hfz_get_version(f.f);
  bool resolve_versions = true;
  // Server documents ("ozvws", "ozvpub") carry no version numbers.
  if (f.f->location == 2 && wstr_ncmp(path, u"ozv", 3) == 0) {
    resolve_versions = false;
    hfz_set_version(f.f, 1);
  }
  char ext[HFZ_PATH_MAX] = "";
  hfz_get_extension(f.f, ext);
  if (version == 0 && f.f->type != object_type && ext[0] == '\0') {
    const wchar16* type_ext = obj_type_get_extension_w(object_type);
    if (type_ext != nullptr && type_ext[0] != 0) hfz_set_type(f.f, object_type);
  }
  if (descriptor != nullptr) {
    int value = 0;
    const wchar16* name = nullptr;
    if (dbmsop_info_get_hints(descriptor, &value, &name) &&
        name != nullptr && name[0] != 0)
      hfz_set_content_hints(f.f, name, value, 2);
  }
  bool found = false;
  if (version != 0 || !resolve_versions) {
    found = hfz_access(f.f, 0) == 1;
    if (!found && hfz_get_version(f.f) == 1) {
      hfz_set_version(f.f, 0);
      found = hfz_access(f.f, 0) == 1;
    }
  } else {
    int highest = 0;
    found = hfz_get_file_version(f.f, 1, &highest) == 0;
    if (found) hfz_set_version(f.f, highest);
    found = found && hfz_access(f.f, 0) == 1;
  }
  if (!found) return RESOLVE_NOT_FOUND;
  if (writing && hfz_access(f.f, 2) != 1) return RESOLVE_NOT_WRITABLE;
  // The path names the file that exists: an unversioned file stays unversioned.
  wchar16 full[HFZ_PATH_MAX];
  if (hfz_get_full_path_w(f.f, full) != 0) return RESOLVE_NOT_FOUND;
  wstr_copy(out, full);
  return 0;
}

int path_lower_name_ext(const wchar16* path, wchar16* out) {
  if (out == nullptr) return 0;
  wchar16 dir[HFZ_PATH_MAX] = {}, name[HFZ_PATH_MAX] = {}, dotext[HFZ_PATH_MAX] = {};
  split_dir_name_dotext_w(path, dir, name, dotext);
  W text = W(dir) + lower(name) + lower(dotext);
  wstr_copy_fit(text.c_str(), HFZ_PATH_MAX, out);
  return 0;
}

void path_keep_directory(wchar16* path) {
  if (path == nullptr) return;
  wchar16 dir[HFZ_PATH_MAX] = {};
  split_os_path_w(path, nullptr, nullptr, dir, nullptr, nullptr, nullptr);
  wstr_copy(path, dir);
}

int read_line_wide_array(VykFile* file, wchar16** holder) {
  if (holder == nullptr) return HFZ_E_INVALID_INPUT;
  if (*holder == nullptr)
    *holder = static_cast<wchar16*>(xar_alloc(0, sizeof(wchar16), 80));
  else
    XAR_RESIZE(holder, 0);
  int rc = 0;
  bool got_text = false;
  for (;;) {
    char piece[81];
    int n = 0;
    rc = hfz_fgets(file, sizeof piece, &n, piece);
    if (rc != 0 || n == 0) break;
    got_text = true;
    bool line_end = piece[n - 1] == '\n';
    if (line_end) piece[--n] = '\0';
    if (XAR_COUNT(holder) < VYK_WIDE_LINE_MAX) {  // longer lines are cut
      wchar16 wide[81];
      strtows(wide, piece);
      XAR_APPEND(holder, wstr_len(wide), wide);
    }
    if (line_end) break;
  }
  wchar16 nul = 0;
  XAR_APPEND(holder, 1, &nul);
  if (rc == HFZ_E_QUIT && got_text) rc = 0;
  return rc;
}

// ---- Reader preset block ----

int reader_preset_get(intptr_t** block) {
  ReaderPreset& p = preset();
  if (block != nullptr && p.enabled) *block = p.words;
  return p.enabled;
}

void reader_preset_enable(int flag) { preset().enabled = flag; }

void reader_preset_fill(const intptr_t words[READER_PRESET_WORDS]) {
  if (words != nullptr) std::memcpy(preset().words, words, sizeof preset().words);
}

void* reader_extra_get() { return preset().extra; }
void reader_extra_set(void* value) { preset().extra = value; }
