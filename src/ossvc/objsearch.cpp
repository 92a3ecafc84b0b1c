// Object search order switches and the order text.
#include "ossvc/objsearch.h"

#include <sys/stat.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "basictk/baselib/ziz_text.h"
#include "coretools/codeset.h"
#include "coretools/ct_string.h"
#include "coretools/wildcard.h"
#include "coretools/wstr.h"
#include "fileaccess/fname.h"
#include "fileaccess/fversion.h"
#include "fileaccess/ftype.h"
#include "fileaccess/hfz.h"
#include "basictk/baselib/wchar16.h"
#include "fileaccess/hfz_dir.h"
#include "fileaccess/hfz_dircache.h"
#include "fileaccess/hfz_ospath.h"
#include "fileaccess/hfz_path.h"
#include "fileaccess/hfz_seam.h"
#include "basictk/bind/vyk_bind.h"
#include "ossvc/search.h"
#include "ossvc/slots.h"

namespace {

enum {
  kUser, kWorkspace, kCommon, kTempOverride, kCurrent, kFormat, kTrail, kProject,
  kDefSearch, kLibrary, kTexture, kPip, kTemplate, kViewSym,
};

const char* const kGroups[OBJ_SEARCH_SWITCHES] = {
    "USR_OBJECT_DIR,",  "PDM_WORKSPACE,",  "PDM_COMMONSPACE,",
    "TEMP_OVERRIDE_DIR,", "CURRENT_DIR,",  "VYK_FORMAT_DIR,SYS_FORMAT_DIR,",
    "TRAIL_EXECUTION_DIR,TRAIN_FILE_PATH,SYS_TRAIN_DIR,", "VYK_PROJECT_DIR,",
    "VYK_DEF_SEARCH,",  "VYK_LIBRARY_DIR,", "VYK_TEXTURE_LIBRARY,",
    "VYK_PIP_FITT_DIR,", "SYS_TEMPLATE_DIR,", "SYS_VIEW_SYM_DIR,",
};

std::recursive_mutex& lock() {
  static std::recursive_mutex* m = new std::recursive_mutex;
  return *m;
}
ObjSearchSwitches g_switches = {1, {1, 1, 1, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0}};
ObjSearchSwitches g_saved = {1, {0}};
int g_pushed = 0;
char g_order[OBJ_ORDER_MAX + 1];

int set(int which, int on) {
  std::lock_guard<std::recursive_mutex> guard(lock());
  int old = g_switches.on[which];
  if (old != on) {
    g_switches.on[which] = on;
    g_switches.changed = 1;
  }
  return old;
}
int get(int which) {
  std::lock_guard<std::recursive_mutex> guard(lock());
  return g_switches.on[which];
}

}  // namespace

int obj_search_usr_object_set(int on) { return set(kUser, on); }
int obj_search_workspace_set(int on) { return set(kWorkspace, on); }
int obj_search_workspace_get() { return get(kWorkspace); }
int obj_search_commonspace_set(int on) { return set(kCommon, on); }
int obj_search_commonspace_get() { return get(kCommon); }
int obj_search_temp_override_set(int on) { return set(kTempOverride, on); }
int obj_search_current_set(int on) { return set(kCurrent, on); }
int obj_search_format_set(int on) { return set(kFormat, on); }
int obj_search_trail_set(int on) { return set(kTrail, on); }
int obj_search_project_set(int on) { return set(kProject, on); }
int obj_search_def_search_set(int on) { return set(kDefSearch, on); }
int obj_search_library_set(int on) { return set(kLibrary, on); }
int obj_search_library_get() { return get(kLibrary); }
int obj_search_texture_set(int on) { return set(kTexture, on); }
int obj_search_pip_set(int on) { return set(kPip, on); }
int obj_search_template_set(int on) { return set(kTemplate, on); }
int obj_search_view_sym_set(int on) { return set(kViewSym, on); }

ObjSearchSwitches* obj_search_switches_move(ObjSearchSwitches* source, ObjSearchSwitches* target) {
  if (!source || !target) return source;
  std::lock_guard<std::recursive_mutex> guard(lock());
  for (int i = 0; i < OBJ_SEARCH_SWITCHES; ++i) {
    target->on[i] = source->on[i];
    source->on[i] = 0;
  }
  source->on[kUser] = 1;
  source->changed = target->changed = 1;
  return source;
}

void obj_search_push() {
  std::lock_guard<std::recursive_mutex> guard(lock());
  if (g_pushed) return;
  obj_search_switches_move(&g_switches, &g_saved);
  g_pushed = 1;
}

void obj_search_pop() {
  std::lock_guard<std::recursive_mutex> guard(lock());
  if (!g_pushed) return;
  obj_search_switches_move(&g_saved, &g_switches);
  g_pushed = 0;
}

int obj_search_is_pushed() { return g_pushed; }

void obj_search_order_build() {
  std::lock_guard<std::recursive_mutex> guard(lock());
  g_order[0] = 0;
  for (int i = 0; i < OBJ_SEARCH_SWITCHES; ++i)
    if (g_switches.on[i]) std::strcat(g_order, kGroups[i]);  // all fourteen fit
  g_switches.changed = 0;
}

int obj_search_order_changed() { return g_switches.changed; }

const char* obj_search_order_text() {
  std::lock_guard<std::recursive_mutex> guard(lock());
  if (g_switches.changed) obj_search_order_build();
  return g_order;
}

// ---- Object searches ----

namespace {

enum { kPath = 260, kFormatType = 33, kSketchType = 11 };

std::u16string lowered(std::u16string s) {
  for (wchar16& c : s) c = wchar_lower(c);
  return s;
}

std::u16string type_extension(int type) {
  const wchar16* ext = obj_type_get_extension_w(type);
  return ext ? lowered(ext) : u"";
}

typedef int (*RemoteSearch)(int type, const wchar16* name, int pass, wchar16* out, int* value,
                            int* flag);

RemoteSearch remote_hook() {
  static RemoteSearch hook = nullptr;
  static bool looked = false;
  if (!looked) {
    looked = vyk_is_bound("search_remote_obj_n_pom_list") != 0;
    hook = looked ? vyk_call_as<RemoteSearch>("search_remote_obj_n_pom_list") : nullptr;
  }
  return hook;
}

int search_one(const wchar16* name, const std::u16string& ext, const char* order, wchar16* out) {
  return vyk_perform_search(name, ext.empty() ? nullptr : ext.c_str(), order, out);
}

}  // namespace

int obj_search_along_order(int type, const wchar16* name, wchar16* out) {
  if (!name || !out) return 0;
  std::u16string ext;
  if (type == HFZ_TYPE_NONE) {
    const wchar16* own = nullptr;
    parse_filename(name, nullptr, nullptr, &own, nullptr);
    ext = own ? lowered(own) : u"";
  } else {
    ext = type_extension(type);
    if (ext.empty()) return 0;
  }
  std::string order = obj_search_order_text();
  std::u16string search = ext.empty() ? u"" : u"." + ext;
  if (search_one(name, search, order.c_str(), out)) return 1;
  if (type == kFormatType) {
    std::u16string sketch = type_extension(kSketchType);
    if (!sketch.empty() && search_one(name, u"." + sketch, order.c_str(), out)) return 1;
  }
  return 0;
}

int search_remote_obj_n_pom_list(int type, const wchar16* name, wchar16* out, int* flag) {
  if (flag) *flag = 0;
  int user = get(kUser), current = get(kCurrent), common = get(kCommon), workspace = get(kWorkspace);
  if (!out || !name) return 0;
  out[0] = 0;
  int old_format = type == kFormatType ? set(kFormat, 1) : 0;
  std::u16string object = name;
  bool instance = false;
  if (type == 1 || type == 2) {
    wchar16 own[kPath] = {0};
    if (instance_file_path(name, own) != 0 || !own[0]) {
      if (type == kFormatType) set(kFormat, old_format);
      return 0;
    }
    instance = std::u16string(own) != name;
    object = own;
  }
  int ws_set = pdm_workspace_is_set(), cs_set = pdm_commonspace_is_set();
  bool user_part = user != 0;
  if (user_part && cs_set) {
    const wchar16* usr = vyk_search_component_get(u"USR_OBJECT_DIR");
    const wchar16* cs = vyk_search_component_get(u"PDM_COMMONSPACE");
    if (!usr || (cs && wstr_ncmp(usr, cs, wstr_len(cs)) == 0)) user_part = false;
  }
  std::u16string ext;
  if (user || current || common || workspace) ext = lowered(u"." + type_extension(type));
  RemoteSearch hook = ws_set ? nullptr : remote_hook();
  int found = 0, value = 0, hook_flag = 0;
  if (user_part) found = search_one(object.c_str(), ext, "USR_OBJECT_DIR", out);
  if (!found && ws_set && workspace) found = search_one(object.c_str(), ext, "PDM_WORKSPACE", out);
  if (!found && cs_set && common) found = search_one(object.c_str(), ext, "PDM_COMMONSPACE", out);
  if (!found && hook) found = hook(type, object.c_str(), 0, out, &value, &hook_flag) != 0;
  if (!found && current) found = search_one(object.c_str(), ext, "CURRENT_DIR", out);
  if (!found && hook) found = hook(type, object.c_str(), 1, out, &value, &hook_flag) != 0;
  if (!found) {
    set(kCurrent, 0);
    set(kWorkspace, 0);
    set(kCommon, 0);
    set(kUser, 0);
    found = obj_search_along_order(type, object.c_str(), out);
    set(kCurrent, current);
    set(kWorkspace, workspace);
    set(kCommon, common);
    set(kUser, user);
  }
  if (!found && type == kFormatType) found = obj_search_along_order(kSketchType, object.c_str(), out);
  if (type == kFormatType) set(kFormat, 0);
  if (flag) *flag = hook_flag;
  if (found && instance) {
    wchar16 generic[kPath] = {0}, inst[kPath] = {0}, both[kPath] = {0};
    const wchar16 *location = nullptr, *ext_part = nullptr, *version = nullptr;
    split_instance_name(name, generic, inst);
    if (parse_filename(out, &location, nullptr, &ext_part, &version) != 0) return 0;
    format_object_name_no_type(generic, inst, both);
    std::u16string loc = location ? location : u"";
    std::u16string e = ext_part ? ext_part : u"";
    int v = version ? static_cast<int>(wstr_to_long(version)) : 0;
    wchar16 rebuilt[kPath] = {0};
    if (!vyk_cat_full_path_name_ext(nullptr, nullptr, loc.c_str(), both, e.c_str(), v, rebuilt))
      return 0;
    wstr_copy(out, rebuilt);
  }
  return found;
}

// ---- Listings ----

namespace {

struct Listed {
  std::u16string name;  // as found
  std::u16string dir;
  int version = 0;
};
struct CaseBlind {
  bool operator()(const std::u16string& a, const std::u16string& b) const {
    return wstr_icmp(a.c_str(), b.c_str()) < 0;
  }
};
typedef std::map<std::u16string, Listed, CaseBlind> ListingStore;



bool collect(const std::u16string& dir, const char* pattern, ListingStore& store) {
  std::u16string d = dir;
  if (d.empty() || d.back() != '/') d.push_back('/');
  VykFile* object = hfz_new_dir_from_path_w(d.c_str());
  if (!object) return false;
  if (hfz_dir_open(object) != 0) {
    hfz_free_vyk_file(&object);
    return false;
  }
  std::string upper = pattern, lower = pattern;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  VykFile* entry = nullptr;
  bool added = false;
  if (hfz_alloc_vyk_file(&entry) == 0) {
    while (hfz_dir_read_next(object, entry) == 0) {
      char parts[HFZ_PATH_MAX] = {0};
      hfz_get_path_parts(entry, HFZ_MASK_NAME | HFZ_MASK_EXT | HFZ_MASK_VERSION, parts);
      if (!vyk_glob_match(upper.c_str(), parts, 0) && !vyk_glob_match(lower.c_str(), parts, 0))
        continue;
      int version = strip_version_number(parts);
      std::u16string name = wchar16_from_narrow(parts);
      if (name.size() > 76) continue;
      auto it = store.find(name);
      if (it == store.end()) it = store.emplace(name, Listed{name, d, 0}).first;
      if (version > it->second.version) {
        it->second.dir = d;
        it->second.version = version;
      }
      added = true;
    }
  }
  hfz_free_vyk_file(&entry);
  hfz_close(object);
  hfz_free_vyk_file(&object);
  return added;
}

}  // namespace

wchar16 (*vyk_search_dirs_list(const char* pattern, const wchar16* const* dirs, int* count))[260] {
  if (count) *count = 0;
  if (!pattern || !dirs) return nullptr;
  ListingStore store;
  for (; *dirs; ++dirs) collect(*dirs, pattern, store);
  if (store.empty()) return nullptr;
  auto* result = new wchar16[store.size()][260];
  int n = 0;
  for (const auto& [key, listed] : store) {
    std::u16string path = listed.dir + listed.name;
    if (listed.version > 0) path += u"." + wchar16_from_narrow(std::to_string(listed.version).c_str());
    if (path.size() >= 260) continue;
    wstr_copy(result[n++], path.c_str());
  }
  if (count) *count = n;
  return result;
}

wchar16 (*vyk_search_order_list_types(const int* types, int n, const char* order, int* count))[260] {
  if (count) *count = 0;
  const char* filter = obj_type_make_filter(types, n);
  if (!filter) return nullptr;
  std::string pattern = filter;
  const wchar16* const* dirs = vyk_search_order_expand(order);
  if (!dirs) return nullptr;
  std::vector<std::u16string> copies;
  for (const wchar16* const* d = dirs; *d; ++d) copies.emplace_back(*d);
  std::vector<const wchar16*> view;
  for (const std::u16string& c : copies) view.push_back(c.c_str());
  view.push_back(nullptr);
  return vyk_search_dirs_list(pattern.c_str(), view.data(), count);
}

// ---- Wildcard directory paths ----

namespace {

bool names_directory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The sub-directories of dir that match component (at most two are kept:
// the caller needs one, or the number).
int wildcard_dir_matches(const std::u16string& dir, const std::u16string& component,
                         std::vector<std::u16string>& names) {
  names.clear();
  std::u16string d = dir;
  if (d.back() != '/') d.push_back('/');
  if (component.find_first_of(u"*?") != std::u16string::npos) {
    VykFile* object = hfz_new_dir_from_path_w(d.c_str());
    if (!object || hfz_dir_open(object) != 0) {
      hfz_free_vyk_file(&object);
      return 0;
    }
    std::string pattern = wchar16_to_narrow(component);
    VykFile* entry = nullptr;
    if (hfz_alloc_vyk_file(&entry) == 0) {
      while (hfz_dir_read_next(object, entry) == 0) {
        char parts[HFZ_PATH_MAX] = {0};
        hfz_get_path_parts(entry, HFZ_MASK_NAME | HFZ_MASK_EXT | HFZ_MASK_VERSION, parts);
        if (names_directory(wchar16_to_narrow(d) + parts) && vyk_glob_match(pattern.c_str(), parts, 0)) names.push_back(wchar16_from_narrow(parts));
      }
    }
    hfz_free_vyk_file(&entry);
    hfz_close(object);
    hfz_free_vyk_file(&object);
    return static_cast<int>(names.size());
  }
  if (!names_directory(wchar16_to_narrow(d + component))) return 0;
  names.push_back(component);
  return 1;
}

}  // namespace

int wildcard_dir_resolve(wchar16* path) {
  if (!path) return 0;
  std::u16string rest(path), dir;
  if (!rest.empty() && rest[0] == '/') {
    dir = u"/";
  } else {
    wchar16 current[kPath] = {0};
    if (!get_current_dir_w(current)) return 0;
    dir = current;
  }
  std::vector<std::u16string> names;
  while (!rest.empty()) {
    size_t slash = rest.find('/');
    std::u16string component = rest.substr(0, slash);
    rest = slash == std::u16string::npos ? u"" : rest.substr(slash + 1);
    if (component.empty() || component == u".") continue;
    if (component == u"..") {
      if (dir == u"/") return 0;
      size_t cut = dir.find_last_of('/', dir.size() > 1 && dir.back() == '/' ? dir.size() - 2 : std::u16string::npos);
      if (cut == std::u16string::npos) return 0;
      dir = cut == 0 ? u"/" : dir.substr(0, cut);
      continue;
    }
    int n = wildcard_dir_matches(dir, component, names);
    if (n != 1) return n;
    if (dir.back() != '/') dir.push_back('/');
    dir += names[0];
  }
  if (dir.back() != '/') dir.push_back('/');
  if (dir.size() >= kPath) return 0;
  wstr_copy(path, dir.c_str());
  return 1;
}
