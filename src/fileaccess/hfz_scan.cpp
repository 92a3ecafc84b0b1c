// Directory scans, file versions and attributes.
#include "fileaccess/hfz_scan.h"

#include <strings.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "basictk/baselib/ziz_fileops.h"
#include "basictk/baselib/ziz_trap.h"
#include "coretools/codeset.h"
#include "coretools/ct_string.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "coretools/vyk_fmt.h"
#include "coretools/wildcard.h"
#include "coretools/wstr.h"
#include "fileaccess/callback_list.h"
#include "fileaccess/ftype.h"
#include "fileaccess/hfz_dir.h"
#include "fileaccess/hfz_file.h"
#include "fileaccess/hfz_dircache.h"
#include "fileaccess/hfz_io.h"
#include "fileaccess/hfz_loc.h"
#include "fileaccess/hfz_ops_int.h"
#include "fileaccess/hfz_ospath.h"
#include "fileaccess/hfz_path.h"
#include "fileaccess/hfz_std.h"
#include "basictk/report/dbg_err.h"

// ---- Version texts ----

int hfz_version_of_suffix(const char* text) {
  // Text that is no version number gives -1, and so does a number outside the range of a short:
  // "32767" is kept, "40000" is refused. strtol stops at the limits of long on overflow, so very
  // long digit runs are refused by the same range test.
  if (text == nullptr || !str_is_version_number(text)) return -1;
  long v = std::strtol(text, nullptr, 10);
  return v > SHRT_MAX || v < SHRT_MIN ? -1 : static_cast<int>(v);
}

namespace {

// Version number of a listed name against the prefix name.ext: 0 for the
// name itself, N for name.ext.N, -1 otherwise.
int version_against(const std::string& entry, const std::string& prefix, bool blind) {
  // With the prefix "part.prt", "part.prt" gives 0 and "part.prt.12" gives 12. "part.prtx" fails
  // because the character after the prefix is not a dot. The length test comes first so that a
  // mere beginning of the prefix is not taken for a match.
  if (entry.size() < prefix.size()) return -1;
  int same = blind ? strncasecmp(entry.c_str(), prefix.c_str(), prefix.size())
                   : std::strncmp(entry.c_str(), prefix.c_str(), prefix.size());
  if (same != 0) return -1;
  if (entry.size() == prefix.size()) return 0;
  if (entry[prefix.size()] != '.') return -1;
  int v = hfz_version_of_suffix(entry.c_str() + prefix.size() + 1);
  return v < 0 ? -1 : v;
}

// Exchange formats whose names come in either case from other systems.
bool case_blind_type(int type) {
  return type == HFZ_TYPE_NONE || (type >= 134 && type <= 137);
}

std::string name_ext_of(const VykFile* f) {
  std::string text(hfz_slice(f, HFZ_PART_NAME), hfz_slice_len(f, HFZ_PART_NAME));
  if (hfz_slice_len(f, HFZ_PART_EXT) > 0)
    text += "." + std::string(hfz_slice(f, HFZ_PART_EXT), hfz_slice_len(f, HFZ_PART_EXT));
  return text;
}

// Other spellings count when either the file's type or its location ignores case; one of the two
// is enough.
bool use_blind(VykFile* file) {
  return case_blind_type(file->type) || hfz_loc_case_sensitive(file) == 0;
}

// What one pass over the directory found. A high of -1 means no such entry. blind_high also takes
// in the exact matches, so it is never below exact_high, while blind_only holds just the names
// that differ in case.
struct VersionScan {
  std::vector<int> exact;  // directory order
  std::vector<int> blind_only;
  int exact_high = -1;
  int blind_high = -1;
};

// Lists the directory of the file for name.ext. 0, or 7 when the
// directory cannot be read.
int scan_versions(VykFile* file, VersionScan* scan) {
  std::string prefix = name_ext_of(file);
  if (prefix.empty()) return HFZ_E_NO_ACCESS;
  // The directory object belongs to this function; every path from here on runs down to the one
  // release at the end, so failures set rc instead of returning.
  VykFile* dir = hfz_new_dir_of(file);
  if (dir == nullptr) return HFZ_E_NO_ACCESS;
  auto note = [&](const std::string& name) {
    // The exact comparison goes first and returns, so one name is never noted in both lists.
    int v = version_against(name, prefix, false);
    if (v >= 0) {
      scan->exact.push_back(v);
      scan->exact_high = std::max(scan->exact_high, v);
      scan->blind_high = std::max(scan->blind_high, v);
      return;
    }
    v = version_against(name, prefix, true);
    if (v >= 0) {
      scan->blind_only.push_back(v);
      scan->blind_high = std::max(scan->blind_high, v);
    }
  };
  int rc = 0;
  if (hfz_make_absolute(dir) != 0) {
    rc = HFZ_E_NO_ACCESS;
  } else if (dir->location == HfzStdFilesystem) {
    // The names as listed: the object parser would normalise them.
    std::string path;
    if (!hfz_os_path_of(dir, &path)) {
      rc = HFZ_E_NO_ACCESS;
    } else {
      // Only names beginning with name.ext are listed, unless other cases
      // count too or the name would read as a pattern.
      bool narrow = !use_blind(file) && prefix.find_first_of("*?[]\\") == std::string::npos;
      HfzDirListing* listing =
          hfzfs_dir_listing_create(path.c_str(), narrow ? prefix.c_str() : nullptr, 0);
      int is_dir = 0;
      bool any = false;
      while (const char* name = hfzfs_dir_listing_next(listing, &is_dir)) {
        any = true;
        if (!is_dir) note(name);
      }
      hfzfs_dir_listing_free(listing);
      // An empty listing can mean no matching names or no directory at all; only the second is an
      // error. Subdirectories count as a sign of life although they are not noted as versions.
      if (!any && !hfz_exists(dir)) rc = HFZ_E_NO_ACCESS;
    }
  } else if (hfz_dir_open_ex(dir, prefix.c_str(), nullptr, 0) != 0) {
    rc = HFZ_E_NO_ACCESS;
  } else {
    HfzScratch entry;
    // One scratch object serves all entries and is recycled after each read. Its parts are joined
    // back into a text, so that note sees the same name.ext.N form as in the branch above.
    while (hfzloc_call_FLPPPI(dir, HfzDirReadNext, entry.get(), nullptr, nullptr, 0) == 0) {
      char text[HFZ_PATH_MAX];
      if (hfz_get_path_parts(entry.get(), HFZ_MASK_NAME | HFZ_MASK_EXT | HFZ_MASK_VERSION, text) == 0)
        note(text);
      VykFile* e = entry.get();
      hfz_recycle_vyk_file(&e);
    }
    hfz_close(dir);
  }
  hfz_free_vyk_file(&dir);
  return rc;
}

}  // namespace

int hfz_get_file_version(VykFile* file, int mode, int* out) {
  // Mode 0 gives the number stored in the object without touching the directory, mode 1 the
  // highest version present, mode 2 the number for the next one. *out is written only on success.
  if (!hfz_valid(file)) return HFZ_E_NOT_VALID;
  if (out == nullptr || mode < 0 || mode > 2) return HFZ_E_INVALID_INPUT;
  if (mode == 0) {
    *out = file->version;
    return 0;
  }
  int n = 0;
  // The location is asked first. An answer of 0 settles the matter, a negative number then meaning
  // no version; any other answer falls through to a scan of the directory.
  if (hfzloc_call_FIP(file, HfzGetFileVersion, mode, &n) == 0) {
    if (n < 0) return HFZ_E_NOT_FOUND;
    *out = n;
    return 0;
  }
  VersionScan scan;
  int rc = scan_versions(file, &scan);
  if (rc != 0) return rc;
  int result = scan.exact_high;
  if (scan.blind_high > result && use_blind(file)) result = scan.blind_high;
  // Mode 1 fails when nothing was found, whereas mode 2 always has an answer: 1 when there is no
  // file, 2 when only the plain name exists (it counts as the first version), and 8 when the
  // highest is 7.
  if (mode == 1) {
    if (result < 0) return HFZ_E_NOT_FOUND;
    *out = result;
  } else {
    *out = result < 0 ? 1 : (result == 0 ? 2 : result + 1);
  }
  return 0;
}

int hfz_get_versions(VykFile* file, int** out) {
  if (hfz_ops_trace()) dbg_err_info("hfz_get_versions", "Find all versions of this file.");
  if (out != nullptr) *out = nullptr;
  // Failure is -1 and no versions is 0, both with a null array. Otherwise the count comes back and
  // the array, taken from getmem, passes to the caller. The numbers stay in directory order, exact
  // names before those that differ in case.
  if (!hfz_valid(file) || out == nullptr) return -1;
  VersionScan scan;
  if (scan_versions(file, &scan) != 0) return -1;
  std::vector<int> list = scan.exact;
  // Where the location ignores case the other spellings are always added; for a file without a
  // type they only stand in when no exact name was found.
  if ((file->type == HFZ_TYPE_NONE && list.empty()) || hfz_loc_case_sensitive(file) == 0)
    list.insert(list.end(), scan.blind_only.begin(), scan.blind_only.end());
  if (list.empty()) return 0;
  int* array = static_cast<int*>(getmem(static_cast<int>(list.size() * sizeof(int))));
  if (array == nullptr) return -1;
  std::copy(list.begin(), list.end(), array);
  *out = array;
  return static_cast<int>(list.size());
}

// ---- Filters ----

int hfz_filter_build(const wchar16* patterns, int versions, int wanted_version, HfzFilter* filter) {
  // The filter is set to its empty form before anything can fail, so hfz_filter_free can be called
  // on it after any outcome. A count of 0 puts no condition on the name; the version condition
  // still holds.
  if (filter == nullptr) return HFZ_E_INVALID_INPUT;
  *filter = HfzFilter{nullptr, nullptr, 0, versions, wanted_version};
  if (patterns == nullptr || patterns[0] == 0) return 0;
  char narrow[1024];
  // Room is kept for three bytes per 16-bit unit: at most 340 units pass, which makes 1020 bytes
  // and a NUL in the 1024 of narrow.
  if (wstr_len(patterns) >= static_cast<int>(sizeof narrow) / 3) return HFZ_E_INVALID_INPUT;
  wstostr(narrow, patterns);
  if (std::strcmp(narrow, "*") == 0 || std::strcmp(narrow, "Select Dir") == 0) return 0;
  std::vector<std::string> items;
  std::string text = narrow;
  size_t start = 0;
  // The last item takes the end of the text as its comma, which moves start one past the size and
  // ends the loop. "*.prt,,*.asm" gives two items, since the empty one is dropped. The length
  // limit on items is what lets the strcpy below fit its slot.
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    std::string item = text.substr(start, comma - start);
    if (!item.empty() && item.size() < HFZ_FILTER_PATTERN_MAX) items.push_back(item);
    start = comma + 1;
  }
  if (items.empty()) return 0;
  filter->patterns = static_cast<char(*)[HFZ_FILTER_PATTERN_MAX]>(
      getmem(static_cast<int>(items.size() * HFZ_FILTER_PATTERN_MAX)));
  filter->typed = static_cast<int*>(getmem(static_cast<int>(items.size() * sizeof(int))));
  if (filter->patterns == nullptr || filter->typed == nullptr) {
    hfz_filter_free(filter);
    return HFZ_E_OUT_OF_MEMORY;
  }
  for (const std::string& item : items) {
    // The count grows with each slot filled, so it never covers a slot without a pattern.
    int i = filter->count++;
    std::strcpy(filter->patterns[i], item.c_str());
    filter->typed[i] = 0;
    // A pattern is typed when the text after its first dot, less one closing star, is a known
    // extension. For "*.prt*" the text looked up is "prt"; for "*.*" nothing remains and the
    // pattern stays untyped. name_test withholds typed patterns from names that do not count as
    // having a type.
    size_t dot = item.find('.');
    if (dot != std::string::npos) {
      std::string ext = item.substr(dot + 1);
      if (!ext.empty() && ext.back() == '*') ext.pop_back();
      int type = ext.empty() ? HFZ_TYPE_UNKNOWN_EXT : obj_type_from_extension_cached(ext.c_str());
      filter->typed[i] = type != HFZ_TYPE_ANY && type != HFZ_TYPE_UNKNOWN_EXT ? 1 : 0;
    }
  }
  return 0;
}

void hfz_filter_free(HfzFilter* filter) {
  // Also takes a filter of which only one array was obtained, as hfz_filter_build leaves it when
  // memory runs out. The pointers are cleared, so a second call finds nothing to release.
  if (filter == nullptr) return;
  if (filter->patterns) rlsmem(filter->patterns);
  if (filter->typed) rlsmem(filter->typed);
  filter->patterns = nullptr;
  filter->typed = nullptr;
  filter->count = 0;
}

// ---- Name order ----

namespace {

// Case is folded only for types that have an extension, and only for the letters A to Z.
// hfz_scandir uses the same key for merging, so names that sort as equal also merge as equal.
std::string order_key(const VykFile* f) {
  std::string key = name_ext_of(f);
  if (hfz_type_has_extension(f))
    for (char& c : key)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return key;
}

// Files come before directories, whatever their names; within each group the keys are compared
// byte by byte.
int name_order(const VykFile* a, const VykFile* b) {
  bool da = a->type == HFZ_TYPE_DIRECTORY, db = b->type == HFZ_TYPE_DIRECTORY;
  if (da != db) return da ? 1 : -1;
  int c = std::strcmp(order_key(a).c_str(), order_key(b).c_str());
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

// Orders by name first and by rising version second, so a.prt.2 stands before a.prt.10. A result
// of 0 is reported as a duplicate, and hfz_scandir uses it to drop the second of two equal
// entries.
int hfzutl_comp_all_versions(const VykFile* file, const VykFile* other) {
  int c = name_order(file, other);
  if (c != 0) return c;
  if (file->version != other->version) return file->version < other->version ? -1 : 1;
  dbg_err_info("hfzutl_comp_all_versions", "duplicates in file list!");
  return 0;
}

void hfz_sort_versions(VykFile** list, int count) {
  if (list == nullptr || count < 2) return;
  std::stable_sort(list, list + count, [](const VykFile* a, const VykFile* b) {
    return hfzutl_comp_all_versions(a, b) < 0;
  });
}

// ---- Scans ----

namespace {

// The mutex is made on first use, so a scan started during static initialisation finds it ready.
std::mutex& scan_lock() {
  static std::mutex m;
  return m;
}
// hfz_scandir hands out this vector's own storage. The array and its objects therefore last until
// the next scan has opened its directory, and callers must not free them.
std::vector<VykFile*> g_scan_result;  // guarded by scan_lock; owned

void release_result() {
  for (VykFile* f : g_scan_result) {
    if (hfz_ops_trace()) vyk_printf("Freeing hfz at: %p\n", static_cast<void*>(f));
    hfz_free_vyk_file(&f);
  }
  g_scan_result.clear();
}

// Travels through the directory reader as the untyped user pointer. name_test leaves the kind of
// the entry it was last asked about in last_is_dir, and the scan loop reads it once the reader
// returns.
struct ScanContext {
  int flags;
  const HfzFilter* filter;
  int last_is_dir;
};

// The pattern is tried as given and then in upper case; the name itself is not changed. The
// pattern must be shorter than HFZ_FILTER_PATTERN_MAX to fit the copy, which hfz_filter_build
// ensures.
bool pattern_matches(const char* pattern, const char* base) {
  if (vyk_glob_match(pattern, base, 0)) return true;
  char upper[HFZ_FILTER_PATTERN_MAX];
  str_upper_copy(pattern, upper);
  return vyk_glob_match(upper, base, 0) != 0;
}

// The name test; answers 0 to take the entry.
int name_test(VykFile*, const char* name, int is_dir, void* user) {
  auto* ctx = static_cast<ScanContext*>(user);
  // Recorded before any test returns, because the loop in hfz_scandir needs it for the accepted
  // entry. Directories are decided by the flags alone, without patterns or versions.
  ctx->last_is_dir = is_dir;
  if (is_dir) return (ctx->flags & HFZ_SCAN_DIRS) ? 0 : 1;
  if (!(ctx->flags & HFZ_SCAN_FILES)) return 1;
  const HfzFilter* filter = ctx->filter;
  if (filter == nullptr) return 0;
  std::string whole = name, base = name;
  int version = 0;
  // Only a last part that is a version number is cut off: "part.prt.12" is matched as "part.prt"
  // with version 12, while "part.prt" stays whole with version 0.
  size_t last = whole.rfind('.');
  if (last != std::string::npos) {
    int v = hfz_version_of_suffix(whole.c_str() + last + 1);
    if (v >= 0) {
      base = whole.substr(0, last);
      version = v;
    }
  }
  if (filter->count > 0) {
    size_t dot = base.rfind('.');
    bool untyped = dot == std::string::npos;
    // A name with an extension still counts as untyped when the extension is unknown, when an
    // earlier dot makes it something like "a.b.prt" and the type does not allow any name, or when
    // the whole name has 40 or more characters and reaches the type's limit. Instance scans lift
    // the length rule for types 1 and 2.
    if (!untyped) {
      int type = obj_type_from_extension_cached(base.c_str() + dot + 1);
      bool earlier_dot = base.find('.') < dot;
      bool instances_ok = (ctx->flags & HFZ_SCAN_INSTANCES) && (type == 1 || type == 2);
      untyped = type == HFZ_TYPE_UNKNOWN_EXT || (earlier_dot && !obj_type_allows_any_name(type)) ||
                (whole.size() >= 40 &&
                 static_cast<int>(whole.size()) >= obj_type_get_max_name_len(type) && !instances_ok);
    }
    bool matched = false;
    for (int i = 0; i < filter->count && !matched; ++i) {
      // An untyped name can be taken only by an untyped pattern: "a.b.prt" may fit the shape of
      // "*.prt" and still be passed over.
      if (untyped && filter->typed[i]) continue;
      matched = pattern_matches(filter->patterns[i], base.c_str());
    }
    if (!matched) return 1;
  }
  // With versions at 0 only the wanted version passes; for 0 that is a name without a version
  // suffix, or with the suffix 0.
  return filter->versions != 0 || version == filter->wanted_version ? 0 : 1;
}

// generic<instance>.prt / .asm
bool is_instance_entry(const VykFile* e) {
  std::string name(hfz_slice(e, HFZ_PART_NAME), hfz_slice_len(e, HFZ_PART_NAME));
  std::string ext(hfz_slice(e, HFZ_PART_EXT), hfz_slice_len(e, HFZ_PART_EXT));
  if (ext.size() != 3 || (strcasecmp(ext.c_str(), "prt") != 0 && strcasecmp(ext.c_str(), "asm") != 0))
    return false;
  // For "bolt<m6>.prt" the name part is "bolt<m6>": open is 4, close is 7 and the instance is
  // "m6". The generic name must have 1 to 31 characters and the instance 1 to 32.
  size_t open = name.find('<');
  if (open == std::string::npos || name.empty() || name.back() != '>') return false;
  size_t close = name.size() - 1;
  if (open == 0 || open > 31 || close - open - 1 == 0 || close - open - 1 > 32) return false;
  std::string generic = name.substr(0, open), instance = name.substr(open + 1, close - open - 1);
  // The first '<' and the final '>' are the only brackets allowed, so "a<b<c>>" is refused for
  // what lies between them.
  if (instance.find_first_of("<>") != std::string::npos) return false;
  wchar16 w[HFZ_PATH_MAX];
  strtows(w, generic.c_str());
  if (name_has_invalid_char(w)) return false;
  strtows(w, instance.c_str());
  return !name_has_invalid_char(w);
}

void complete_entry(VykFile* dir, VykFile* e, bool instances, int is_dir) {
  if (instances && !is_dir && is_instance_entry(e)) {
    e->flags |= HFZ_FLAG_INSTANCE_NAME;
    hfz_type_from_extension(e, hfz_slice_len(e, HFZ_PART_NAME), 0);
  }
  // A relative entry takes over the directory's location before its type is looked for, and the
  // old type is cleared so that it is worked out afresh.
  if (!hfz_is_absolute(e)) {
    hfz_copy_location(dir, e);
    e->type = HFZ_TYPE_UNDETERMINED;
    hfz_find_type_ex(e, is_dir ? 1 : 0);
  } else if (is_dir) {
    e->type = HFZ_TYPE_DIRECTORY;
  }
  // hfz_access_ex reads this mark and then leaves the extension flag out, whatever its caller
  // passed.
  e->flags |= HFZ_FLAG_LISTED_NAME;
}

}  // namespace

int hfz_scandir(VykFile* dir, int flags, const HfzFilter* filter, void* open_argument, int* count,
                VykFile*** list) {
  if (count == nullptr || list == nullptr) return HFZ_E_INVALID_INPUT;
  // Held to the end of the function, across the directory reader and the name tests. The mutex is
  // not recursive, so nothing called from here may start another scan.
  std::lock_guard<std::mutex> hold(scan_lock());
  bool instances = (flags & HFZ_SCAN_INSTANCES) != 0;
  // A listing of a directory that is not there would be empty, not an error.
  if (hfz_access_ex(dir, 0, 0) == 0) return HFZ_E_CANT_OPEN;
  if (hfz_dir_open_ex(dir, nullptr, open_argument, instances ? 1 : 0) != 0) return HFZ_E_CANT_OPEN;
  if (instances && hfzloc_call_F(dir, HfzLocUsesInstIndex) > 0) instances = false;
  // The former result goes only after the directory is open: a call that failed above leaves the
  // caller's earlier list intact.
  release_result();
  ScanContext ctx{flags, filter, 0};
  bool merge = filter != nullptr && filter->versions == 1;
  std::vector<VykFile*> entries;
  std::map<std::string, size_t> merged;  // name key -> position, for merging
  for (;;) {
    VykFile* e = nullptr;
    // Each entry is allocated before the read, since the reader fills it in place. The one left
    // over when the reader stops is freed at once.
    if (hfz_alloc_vyk_file(&e) != 0) break;
    int rc = hfzloc_call_FLPPPI(dir, HfzDirReadNext, e, reinterpret_cast<void*>(name_test), &ctx, 1);
    if (rc != 0) {
      hfz_free_vyk_file(&e);
      break;
    }
    complete_entry(dir, e, instances, ctx.last_is_dir);
    if (merge) {
      // The leading digit keeps a directory and a file of the same name apart. Listing a.prt.1 and
      // then a.prt.3 leaves one entry, the first, with its version raised to 3. Directories are
      // never merged.
      std::string key = (e->type == HFZ_TYPE_DIRECTORY ? "1" : "0") + order_key(e);
      auto found = merged.find(key);
      if (found != merged.end() && e->type != HFZ_TYPE_DIRECTORY) {
        VykFile* kept = entries[found->second];
        if (e->version > kept->version) kept->version = e->version;
        hfz_free_vyk_file(&e);
        continue;
      }
      merged.emplace(key, entries.size());
    }
    if (hfz_ops_trace()) vyk_printf("Created new hfz at: %p\n", static_cast<void*>(e));
    entries.push_back(e);
  }
  // Closed by default; with HFZ_SCAN_KEEP_OPEN the directory stays open and closing it falls to
  // the caller.
  if (!(flags & HFZ_SCAN_KEEP_OPEN)) hfz_close(dir);
  if (flags & HFZ_SCAN_SORT) {
    std::stable_sort(entries.begin(), entries.end(), [](const VykFile* a, const VykFile* b) {
      return hfzutl_comp_all_versions(a, b) < 0;
    });
    // Equal entries count as one.
    std::vector<VykFile*> unique;
    // Sorting has put equal entries side by side, so comparing with the last one kept is enough.
    // The sort is stable, so the entry listed first survives.
    for (VykFile* e : entries) {
      if (!unique.empty() && hfzutl_comp_all_versions(unique.back(), e) == 0) {
        hfz_free_vyk_file(&e);
        continue;
      }
      unique.push_back(e);
    }
    entries.swap(unique);
  }
  // Ownership of the entries moves to g_scan_result here. The caller gets a view of it, or a null
  // list with a count of 0 when nothing was taken.
  g_scan_result = entries;
  if (flags & HFZ_SCAN_PRINT) {
    vyk_printf("\nA list of %d entries from hfz_scandir():\n", static_cast<int>(entries.size()));
    vyk_printf("----------------------------------------\n");
    for (VykFile* e : g_scan_result) hfz_dbg_show(e, nullptr);
  }
  *count = static_cast<int>(g_scan_result.size());
  *list = g_scan_result.empty() ? nullptr : g_scan_result.data();
  return 0;
}

int hfz_scandir_filtered(VykFile* dir, int flags, const HfzFilter* filter, int* count,
                         VykFile*** list) {
  return hfz_scandir(dir, flags, filter, nullptr, count, list);
}

int hfz_scandir_patterns(VykFile* dir, int flags, const wchar16* patterns, int* count,
                         VykFile*** list, int versions) {
  HfzFilter filter;
  // The wanted version is fixed at 0, so with versions at 0 only names without a version, or with
  // version 0, are listed. After a failure the filter holds no memory, hence the plain return.
  int rc = hfz_filter_build(patterns, versions, 0, &filter);
  if (rc != 0) return rc;
  rc = hfz_scandir(dir, flags, &filter, nullptr, count, list);
  hfz_filter_free(&filter);
  return rc;
}

// ---- Attributes ----

int hfz_library_search(VykFile* file, VykFile* result, const char* text) {
  if (!hfz_valid(file)) return HFZ_E_NOT_VALID;
  return hfzloc_call_FPP(file, HfzLibrarySearch, result, const_cast<char*>(text));
}

int hfz_setbuf(VykFile* file, char* buffer) {
  if (!hfz_valid(file)) return HFZ_E_NOT_VALID;
  return hfzloc_call_FLP(file, HfzSetbuf, buffer);
}

int hfz_setvbuf(VykFile* file, char* buffer, int mode, int size) {
  if (!hfz_valid(file)) return HFZ_E_NOT_VALID;
  return hfzloc_call_FLPII(file, HfzSetvbuf, buffer, mode, size);
}

int hfz_access_ex(VykFile* file, int mode, int extension_flag) {
  // An invalid object answers 0, the same as no access, and not an error code as in the calls
  // around it.
  if (!hfz_valid(file)) return 0;
  if (file->flags & HFZ_FLAG_LISTED_NAME) extension_flag = 0;
  return hfzloc_call_FII(file, HfzAccess, mode, extension_flag);
}

int hfz_access(VykFile* file, int mode) {
  if (!hfz_valid(file)) return 0;
  // Only an answer of exactly 1 counts as access, so an error code from the location does not read
  // as a yes.
  return hfz_access_ex(file, mode, hfz_type_has_extension(file)) == 1 ? 1 : 0;
}

// No critical-error dialogs exist here to be suppressed.
int hfz_access_quiet(VykFile* file, int mode) { return hfz_access(file, mode); }

int hfz_get_file_time(VykFile* file, void* access, void* modify, void* change) {
  if (!hfz_valid(file)) return HFZ_E_NOT_VALID;
  return hfzloc_call_FPPP(file, HfzGetFileTime, access, modify, change);
}

int hfz_get_mode(VykFile* file, int* mode) {
  if (!hfz_valid(file) || mode == nullptr) return HFZ_E_NOT_VALID;
  return hfzloc_call_FP(file, HfzGetMode, mode);
}

int hfz_get_file_size(VykFile* file, int64_t* size) {
  if (!hfz_valid(file) || size == nullptr) return HFZ_E_NOT_VALID;
  return hfzloc_call_FP(file, HfzGetFileSize, size);
}

int hfz_get_file_owners(VykFile* file, char* owner, char* group, char* owner2) {
  if (!hfz_valid(file)) return HFZ_E_NOT_VALID;
  return hfzloc_call_FPPP(file, HfzGetOwners, owner, group, owner2);
}

int hfz_chmod(VykFile* file, int mode) {
  if (!hfz_valid(file)) return HFZ_E_NOT_VALID;
  return hfzloc_call_FI(file, HfzChmod, mode);
}

int hfz_change_owner(VykFile* file, const char* owner, const char* group) {
  if (!hfz_valid(file)) return HFZ_E_NOT_VALID;
  return hfzloc_call_FPP(file, HfzChown, const_cast<char*>(owner), const_cast<char*>(group));
}

int hfz_get_avail_blocks(VykFile* file, int64_t* free_blocks, int64_t* block_size) {
  if (!hfz_valid(file)) {
    dbg_err_crash("hfz_get_avail_blocks", "Fake Hfz used for input.\n");
    return HFZ_E_NOT_VALID;
  }
  return hfzloc_call_FPP(file, HfzGetAvailBlocks, free_blocks, block_size);
}

int hfz_get_free_space(VykFile* file, double* bytes) {
  // -1.0 is set before anything is asked and stays there on failure, so it can be told from a full
  // disk's 0.0. The product is formed in double, where large block counts cannot overflow an
  // integer: 1000000 blocks of 4096 bytes give 4096000000.0.
  if (bytes != nullptr) *bytes = -1.0;
  int64_t blocks = 0, size = 0;
  int rc = hfz_get_avail_blocks(file, &blocks, &size);
  if (rc == 0 && bytes != nullptr) *bytes = static_cast<double>(blocks) * static_cast<double>(size);
  return rc;
}

int hfz_make_file_hidden(VykFile* file) {
  if (!hfz_valid(file)) {
    dbg_err_crash("hfz_make_file_hidden", "Fake Hfz used for input.");
    return HFZ_E_NOT_VALID;
  }
  char name[HFZ_PATH_MAX];
  if (hfz_get_base_name(file, name) != 0) return HFZ_E_INVALID_INPUT;
  // A name without a leading dot is answered with 1 and the location is not asked; the file is not
  // renamed.
  if (name[0] != '.') return 1;
  return hfzloc_call_F(file, HfzMakeHidden);
}

int hfz_make_file_read_only(VykFile* file, int writable) {
  if (!hfz_valid(file)) {
    dbg_err_crash("hfz_make_file_read_only", "Fake Hfz used for input.");
    return HFZ_E_NOT_VALID;
  }
  int mode = 0;
  int rc = hfz_get_mode(file, &mode);
  if (rc != 0) return rc;
  // The write bits of owner, group and others change together: 0644 becomes 0444, and 0444 made
  // writable becomes 0666. The mask below drops whatever the mode holds above the permission bits.
  mode = writable ? (mode | 0222) : (mode & ~0222);
  return hfz_chmod(file, mode & 07777);
}

// ---- The user-interface manager ----

namespace {

struct UiManager {
  HfzUiFoldersHook folders = nullptr;
  HfzUiNameHook name = nullptr;
  HfzUiInfoHook info = nullptr;
  HfzUiParentHook parent = nullptr;
  bool registered = false;
};
std::mutex& ui_lock() {
  static std::mutex m;
  return m;
}
UiManager g_ui;  // guarded by ui_lock

}  // namespace

void hfz_register_ui_mgr(HfzUiFoldersHook folders, HfzUiNameHook name, HfzUiInfoHook info,
                         HfzUiParentHook parent) {
  bool any = folders || name || info || parent;
  {
    std::lock_guard<std::mutex> hold(ui_lock());
    // Refused only when hooks are already in place and new ones are given. Four null hooks always
    // get through and clear the registration, which must happen before another manager can
    // register. The report is made after the lock is released.
    if (!(g_ui.registered && any)) {
      g_ui = UiManager{folders, name, info, parent, any};
      return;
    }
  }
  dbg_err_crash("hfz_register_ui_mgr", "tried to register multiple ui mgrs");
}

namespace {
// Gives out a copy, so the hook runs without the lock and may itself register or clear hooks. With
// nothing registered every hook is null, and the calls below answer HFZ_E_NOT_FOUND.
UiManager ui_hooks() {
  std::lock_guard<std::mutex> hold(ui_lock());
  return g_ui.registered ? g_ui : UiManager{};
}
}  // namespace

int hfz_ui_parent(VykFile* file, VykFile* parent) {
  HfzUiParentHook hook = ui_hooks().parent;
  return hook != nullptr ? hook(file, parent) : HFZ_E_NOT_FOUND;
}

int hfz_ui_folders(void* list) {
  HfzUiFoldersHook hook = ui_hooks().folders;
  return hook != nullptr ? hook(list) : HFZ_E_NOT_FOUND;
}

int hfz_ui_name(VykFile* file, char* name) {
  HfzUiNameHook hook = ui_hooks().name;
  return hook != nullptr ? hook(file, name) : HFZ_E_NOT_FOUND;
}

int hfz_ui_info(VykFile* file, VykFile* other, void* a, void* b, void* c) {
  HfzUiInfoHook hook = ui_hooks().info;
  return hook != nullptr ? hook(file, other, a, b, c, nullptr) : HFZ_E_NOT_FOUND;
}

// ---- Streams ----

int hfz_fprintf_or_raise(VykFile* file, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  char* text = format != nullptr ? vyk_vsprintf(nullptr, format, ap) : nullptr;
  va_end(ap);
  // A null format or a failed formatting counts as 1 and raises the trap just as a failed write
  // does. The text stays with the thread and is not freed here.
  int rc = text != nullptr ? hfz_fputs(file, text) : 1;  // the thread's result text
  if (rc != 0) zizTrapRaise(8);
  return rc;
}

int hfz_close_temp_copy(VykFile* file, const wchar16* file_name, const char* mode,
                        const wchar16* copy_name) {
  // The file is closed before its copy is deleted. The copy goes only if it was opened with
  // exactly "r" and bears another name than the file; equal names mean the file itself was open. A
  // failed close does not stop the deletion.
  int rc = hfz_close(file);
  if (mode != nullptr && std::strcmp(mode, "r") == 0 && file_name != nullptr &&
      copy_name != nullptr && wstr_cmp(file_name, copy_name) != 0)
    delete_file_w_exact(copy_name);
  return rc == 0 ? 0 : -1;
}

namespace {

// Opens for the mode, trying the name and extension in lower case next.
int open_either_case(VykFile* f, int kind, const char* mode) {
  // The version is carried across the change of case, so the second try asks for the same one.
  // After that try the object keeps the lower-case name, and a caller that takes its path
  // afterwards gets the name last tried.
  int rc = hfz_open(f, kind, mode);
  if (rc == 0) return 0;
  int16_t version = f->version;
  hfz_lower_name_ext(f);
  f->version = version;
  return hfz_open(f, kind, mode);
}

}  // namespace

void hfz_convert_code_set(const wchar16* path, int version, int direction) {
  // Nothing is returned: on each failure the function just ends.
  if (path == nullptr) return;
  HfzOwned in(hfz_new_from_cpath(path));
  HfzOwned out(nullptr);
  if (in.f == nullptr || hfz_alloc_vyk_file(&out.f) != 0) return;
  if (version > 0) hfz_set_version(in.f, version);
  if (open_either_case(in.f, version == 0 ? 1 : 0, "r") != 0) return;
  // A local file is replaced through a temporary beside it (a rename across
  // file systems fails, and the new text is synced before it takes the name).
  std::string target;
  const bool local = in.f->location == HfzStdFilesystem && hfz_os_path_of(in.f, &target);
  bool named;
  if (local) {
    char temporary[HFZ_PATH_MAX];
    // The name is made in the target's own folder, which keeps the later rename within one file
    // system.
    named = make_temp_file_name(zizFolderOf(target).c_str(), nullptr, temporary) != 0 && hfz_set_path(out.f, temporary) == 0 &&
            hfz_set_type(out.f, HFZ_TYPE_NONE) == 0;
  } else {
    named = hfz_set_temp_name(out.f, HFZ_TYPE_NONE) == 0;
  }
  if (!named || hfz_open(out.f, 0, "w") != 0) return;
  // Set after both opens and before the first line is read. Direction 1 reads with 0 and writes
  // with 3; any other value does the reverse.
  hfz_set_encode(in.f, direction == 1 ? 0 : 3);
  hfz_set_encode(out.f, direction == 1 ? 3 : 0);
  char line[1025];
  int rc = 0;
  for (;;) {
    int n = 0;
    rc = hfz_fgets(in.f, sizeof line, &n, line);
    // Both errors and the end of the text leave through rc. HFZ_E_QUIT is the reader's end mark,
    // and only that value counts as a complete copy below.
    if (rc != 0) break;
    if ((rc = hfz_fputs(out.f, line)) != 0) break;
  }
  hfz_close(in.f);
  // The close stands first in the test so that it always runs, and its failure matters as much as
  // a failed write: the new text is then discarded and the file keeps its old content.
  if (hfz_close(out.f) != 0 || rc != HFZ_E_QUIT) {
    hfz_delete_file(out.f, 0);
    return;
  }
  // The converted text takes the file's place.
  std::string temporary;
  if (local ? !hfz_os_path_of(out.f, &temporary) || !zizReplaceWithFile(temporary, target)
            : hfz_rename_file(out.f, in.f) != 0)
    hfz_delete_file(out.f, 0);
  // The folder's cached listing is dropped whether or not the replacement succeeded, since a
  // temporary has come and gone there in either case.
  if (local) hfz_dir_cache_invalidate_path(target.c_str());
}
