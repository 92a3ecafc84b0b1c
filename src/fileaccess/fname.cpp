// File names and paths.
#include "fileaccess/fname.h"

#include <sys/utsname.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "coretools/codeset.h"
#include "coretools/wstr.h"
#include "fileaccess/callback_list.h"
#include "fileaccess/ftype.h"
#include "fileaccess/hfz.h"
#include "fileaccess/hfz_ops_int.h"
#include "fileaccess/hfz_path.h"
#include "fileaccess/hfz_scan.h"
#include "basictk/report/dbg_err.h"
#include "basictk/baselib/ziz_thread_kept.h"

namespace {

typedef std::u16string W;

constexpr size_t kMax = HFZ_PATH_MAX;  // 260
constexpr size_t kBaseMax = 67;
constexpr size_t kVersionRoom = 32;
constexpr size_t kQualifierRoom = 34;

bool is_sep(wchar16 c) { return c == u'/' || c == u'\\'; }
bool is_sep_n(char c) { return c == '/' || c == '\\'; }

size_t last_sep(const W& s) {
  size_t at = s.find_last_of(u"/\\");
  return at;
}

const wchar16* answer(const W& s) { return s.empty() ? nullptr : s.c_str(); }

void set_out(const wchar16** out, const W& s) {
  if (out) *out = answer(s);
}

W narrow_to_wide(const char* s) { return hfz_wide_text(s); }
bool wide_to_narrow(const W& w, std::string* out) { return hfz_narrow_text(w, out); }

void copy_cut(const wchar16* part, wchar16* buffer, size_t room) {
  if (buffer == nullptr) return;
  size_t n = part ? static_cast<size_t>(wstr_len(part)) : 0;
  if (n >= room) n = room - 1;
  for (size_t i = 0; i < n; ++i) buffer[i] = part[i];
  buffer[n] = 0;
}

struct OsSplit {
  W dir, name, ext, ver;
};
thread_local ZizThreadKept<OsSplit> t_os;

struct ObjSplit {
  W location, name, ext, ver, qualifier;
};
thread_local ZizThreadKept<ObjSplit> t_obj;

// The shared object of the parser, one per thread.
VykFile* parser_object() {
  thread_local VykFile* f = nullptr;
  hfz_recycle_vyk_file(&f);
  return f;
}

}  // namespace

// ---- Splitting ----

int parse_os_filename(const wchar16* path, const wchar16** dir, const wchar16** name,
                      const wchar16** extension, const wchar16** version) {
  for (const wchar16** p : {dir, name, extension, version})
    if (p) *p = nullptr;
  if (path == nullptr) return FNAME_E_CANT_PARSE;
  if (static_cast<size_t>(wstr_len(path)) > kMax) {
    dbg_err_info("parse_os_filename", "Filename too long");
    return FNAME_E_CANT_PARSE;
  }
  OsSplit& s = *t_os;
  s = OsSplit{};
  W text(path);
  size_t sep = last_sep(text);
  W file = text;
  if (sep != W::npos) {
    s.dir = text.substr(0, sep + 1);
    file = text.substr(sep + 1);
  }
  size_t dot = file.find(u'.');
  if (dot == 0) dot = file.find(u'.', 1);
  if (dot == W::npos) {
    s.name = file;
  } else {
    s.name = file.substr(0, dot);
    W after = file.substr(dot + 1);
    size_t end = after.find(u'.');
    if (end == W::npos) end = after.find(u';');
    if (end != W::npos) {
      s.ext = after.substr(0, end);
      s.ver = after.substr(end + 1);
    } else {
      s.ext = after;
    }
    if (!wstr_is_integer_text(s.ver.c_str()) || s.ver.size() >= kVersionRoom) {
      s.name = file;
      s.ext.clear();
      s.ver.clear();
    }
  }
  set_out(dir, s.dir);
  set_out(name, s.name);
  set_out(extension, s.ext);
  set_out(version, s.ver);
  return 0;
}

int parse_filename(const wchar16* path, const wchar16** location, const wchar16** name,
                   const wchar16** extension, const wchar16** version) {
  for (const wchar16** p : {location, name, extension, version})
    if (p) *p = nullptr;
  if (path == nullptr) return FNAME_E_CANT_PARSE;
  if (static_cast<size_t>(wstr_len(path)) > kMax) {
    dbg_err_info("parse_filename", "Filename too long");
    return FNAME_E_CANT_PARSE;
  }
  ObjSplit& s = *t_obj;
  s = ObjSplit{};
  VykFile* f = parser_object();
  if (f == nullptr) return FNAME_E_CANT_PARSE;
  W text(path);
  size_t bars = text.find(u"||");
  if (bars != W::npos) {
    s.qualifier = text.substr(0, bars + 2);
    if (s.qualifier.size() >= kQualifierRoom) return FNAME_E_CANT_PARSE;
    text = text.substr(bars + 2);
  }
  std::string narrow;
  if (!wide_to_narrow(text, &narrow) || hfz_parse_path(f, -1, narrow.c_str()) != 0)
    return FNAME_E_CANT_PARSE;
  // Kept for other hosts too: a qualified name must not name a local file.
  char buffer[HFZ_PATH_MAX];
  if (hfz_get_location_string(f, buffer, nullptr) == 0) s.location = narrow_to_wide(buffer);
  if (hfz_get_base_name(f, buffer) != 0 || std::strlen(buffer) >= kBaseMax) {
    dbg_err_info("parse_filename", "filename length > K_FAMILY_NAME_SIZE");
    return FNAME_E_CANT_PARSE;
  }
  s.name = narrow_to_wide(buffer);
  if (f->type != HFZ_TYPE_DIRECTORY && hfz_get_extension(f, buffer) == 0)
    s.ext = narrow_to_wide(buffer);
  int v = 0;
  if (hfz_get_file_version(f, 0, &v) == 0 && v != 0)
    s.ver = narrow_to_wide(std::to_string(v).c_str());
  if (f->type == HFZ_TYPE_NONE && s.ext.empty()) {
    const wchar16 *n = nullptr, *e = nullptr, *vv = nullptr;
    W whole = s.name;
    if (parse_os_filename(whole.c_str(), nullptr, &n, &e, &vv) == 0) {
      if (n) s.name = n;
      if (e) s.ext = e;
      if (vv) s.ver = vv;
    }
  }
  if (!s.qualifier.empty()) {
    if (!s.location.empty()) {
      dbg_err_crash("parse_filename", " bad filename.");
      return FNAME_E_CANT_PARSE;
    }
    s.location = s.qualifier;
  }
  set_out(location, s.location);
  set_out(name, s.name);
  set_out(extension, s.ext);
  set_out(version, s.ver);
  return 0;
}

int parse_name_ext_version(const wchar16* path, wchar16* location, wchar16* name,
                           wchar16* extension, wchar16* version) {
  const wchar16 *l = nullptr, *n = nullptr, *e = nullptr, *v = nullptr;
  parse_filename(path, &l, &n, &e, &v);
  copy_cut(l, location, kMax);
  copy_cut(n, name, kMax);
  copy_cut(e, extension, kMax);
  copy_cut(v, version, kMax);
  return 1;
}

int parse_filename_copy(const wchar16* path, wchar16* location, wchar16* name,
                        wchar16* extension, wchar16* version) {
  const wchar16 *l = nullptr, *n = nullptr, *e = nullptr, *v = nullptr;
  int rc = parse_filename(path, &l, &n, &e, &v);
  if (rc != 0) l = n = e = v = nullptr;
  copy_cut(l, location, 260);
  copy_cut(n, name, 66);
  copy_cut(e, extension, 260);
  copy_cut(v, version, 4);
  return rc;
}

int is_special_name_char(wchar16 c) {
  static const char kSpecial[] = ".@;/[]\\$<>-~|!():";
  return c > 0 && c < 127 && std::strchr(kSpecial, static_cast<char>(c)) != nullptr ? 1 : 0;
}

int has_special_name_chars(const wchar16* text) {
  if (text == nullptr) return 0;
  for (; *text; ++text)
    if (is_special_name_char(*text)) return 1;
  return 0;
}

int has_instance_brackets(const wchar16* path) {
  if (path == nullptr) return 0;
  W text(path);
  size_t sep = last_sep(text);
  size_t open = text.find(u'<', sep == W::npos ? 0 : sep + 1);
  return open != W::npos && text.find(u'>', open + 1) != W::npos ? 1 : 0;
}

int split_instance_name(const wchar16* path, wchar16* name, wchar16* instance) {
  wchar16 local_name[kMax + 1], local_instance[kMax + 1];
  if (name == nullptr) name = local_name;
  if (instance == nullptr) instance = local_instance;
  name[0] = instance[0] = 0;
  if (path == nullptr || static_cast<size_t>(wstr_len(path)) > kMax) return FNAME_E_CANT_PARSE;
  W text(path);
  size_t sep = last_sep(text);
  size_t open = text.find(u'<', sep == W::npos ? 0 : sep + 1);
  if (open == W::npos) {
    wstr_copy(name, path);
    return 0;
  }
  size_t close = text.find(u'>', open + 1);
  if (close == W::npos) return FNAME_E_CANT_PARSE;
  W inst = text.substr(open + 1, close - open - 1);
  W rest = text.substr(0, open) + text.substr(close + 1);
  if (rest.find(u'>') != W::npos) return FNAME_E_CANT_PARSE;
  wstr_copy(name, rest.c_str());
  wstr_copy(instance, inst.c_str());
  return 0;
}

namespace {

struct RestSplit {
  W rest, instance;
};
thread_local ZizThreadKept<RestSplit> t_split;

// The common tail of the two instance-aware splits.
int split_rest(const W& rest, const W& instance, const wchar16** location, const wchar16** generic,
               const wchar16** object, const wchar16** extension, const wchar16** version) {
  t_split->rest = rest;
  t_split->instance = instance;
  const wchar16* name = t_split->rest.c_str();
  if (has_special_name_chars(t_split->rest.c_str())) {
    int rc = parse_filename(t_split->rest.c_str(), location, &name, extension, version);
    if (rc != 0) return rc;
    if (name == nullptr) return 0;
  }
  if (t_split->instance.empty()) {
    if (object) *object = name;
  } else {
    if (object) *object = t_split->instance.c_str();
    if (generic) *generic = name;
  }
  return 0;
}

}  // namespace

int split_path_components(const wchar16* path, const wchar16** location, const wchar16** generic,
                          const wchar16** object, const wchar16** extension,
                          const wchar16** version) {
  for (const wchar16** p : {location, generic, object, extension, version})
    if (p) *p = nullptr;
  if (path == nullptr) return FNAME_E_CANT_PARSE;
  if (!has_special_name_chars(path)) {
    t_split->rest = path;
    if (object) *object = t_split->rest.c_str();
    return 0;
  }
  wchar16 rest[kMax + 1], instance[kMax + 1];
  if (split_instance_name(path, rest, instance) != 0) return FNAME_E_CANT_PARSE;
  return split_rest(rest, instance, location, generic, object, extension, version);
}

int split_instance_components(const wchar16* path, const wchar16** location,
                              const wchar16** generic, const wchar16** object,
                              const wchar16** extension, const wchar16** version) {
  for (const wchar16** p : {location, generic, object, extension, version})
    if (p) *p = nullptr;
  if (path == nullptr || static_cast<size_t>(wstr_len(path)) > kMax) return FNAME_E_CANT_PARSE;
  if (!has_special_name_chars(path)) {
    t_split->rest = path;
    if (object) *object = t_split->rest.c_str();
    return 0;
  }
  W text(path), instance;
  size_t open = text.find(u'<');
  if (open != W::npos) {
    size_t close = text.find(u'>');
    if (close == W::npos || close < open || text.find(u'<', open + 1) < close)
      return FNAME_E_CANT_PARSE;
    instance = text.substr(open + 1, close - open - 1);
    text = text.substr(0, open) + text.substr(close + 1);
  } else if (text.find(u'>') != W::npos) {
    return FNAME_E_CANT_PARSE;
  }
  return split_rest(text, instance, location, generic, object, extension, version);
}

int split_path_components_copy(const wchar16* path, wchar16* location, wchar16* generic,
                               wchar16* object, wchar16* extension, wchar16* version) {
  const wchar16 *l = nullptr, *g = nullptr, *o = nullptr, *e = nullptr, *v = nullptr;
  int rc = split_path_components(path, &l, &g, &o, &e, &v);
  if (rc != 0) l = g = o = e = v = nullptr;
  copy_cut(l, location, 260);
  copy_cut(g, generic, 32);
  copy_cut(o, object, 64);
  copy_cut(e, extension, 4);
  copy_cut(v, version, 4);
  return rc;
}

int instance_file_path(const wchar16* path, wchar16* out) {
  const wchar16 *l = nullptr, *o = nullptr, *e = nullptr, *v = nullptr;
  if (split_path_components(path, &l, nullptr, &o, &e, &v) != 0) return FNAME_E_CANT_PARSE;
  if (o == nullptr) return FNAME_E_NOT_FOUND;
  W loc = l ? l : u"", obj = o, ext = e ? e : u"";
  int version = v ? wstr_to_int(v) : 0;
  if (!vyk_cat_full_path_name_ext(nullptr, nullptr, loc.c_str(), obj.c_str(), ext.c_str(), version,
                                  out))
    return FNAME_E_CANT_PARSE;
  return 0;
}

int split_dir_name_dotext_w(const wchar16* path, wchar16* dir, wchar16* name, wchar16* dotext) {
  W text = path ? path : u"";
  size_t sep = last_sep(text);
  W d = sep == W::npos ? W() : text.substr(0, sep + 1);
  W file = sep == W::npos ? text : text.substr(sep + 1);
  size_t dot = file.size() > 1 ? file.find(u'.', 1) : W::npos;
  W n = dot == W::npos ? file : file.substr(0, dot);
  W e = dot == W::npos ? W() : file.substr(dot);
  if (dir) wstr_copy(dir, d.c_str());
  if (name) wstr_copy(name, n.c_str());
  if (dotext) wstr_copy(dotext, e.c_str());
  return 0;
}

// ---- Building ----

int format_object_name(const wchar16* generic, const wchar16* instance, int type, wchar16* out) {
  if (out == nullptr) return 0;
  W g = generic ? generic : u"", text;
  if (!g.empty()) {
    if (instance == nullptr || g != instance) {
      text = g;
      if (instance != nullptr && instance[0] != 0) text += u"<" + W(instance) + u">";
    } else {
      text = instance;
    }
  } else if (instance != nullptr) {
    text = instance;
  }
  if (type != HFZ_TYPE_ANY) {
    text += u'.';
    if (const wchar16* ext = obj_type_get_extension_w(type))
      for (const wchar16* p = ext; *p; ++p)
        text += *p >= u'a' && *p <= u'z' ? static_cast<wchar16>(*p - u'a' + u'A') : *p;
  }
  wstr_copy(out, text.c_str());
  return 0;
}

int format_object_name_no_type(const wchar16* generic, const wchar16* instance, wchar16* out) {
  return format_object_name(generic, instance, HFZ_TYPE_ANY, out);
}

int cat_dir_name_ext(const wchar16* dir, int, const wchar16* name, const wchar16* extension,
                     int version, wchar16* out) {
  if (out == nullptr) return 0;
  W d = dir ? dir : u"", n = name ? name : u"", e = extension ? extension : u"";
  if (d.size() + n.size() + (e.empty() ? 0 : e.size() + 1) >= kMax) return 0;
  // A directory named without its delimiter gets this system's one; a
  // workspace qualifier ends in "||" and takes none.
  bool qualifier = d.size() >= 2 && d.compare(d.size() - 2, 2, u"||") == 0;
  if (!d.empty() && !is_sep(d.back()) && !qualifier) {
    if (d.size() + 1 + n.size() + (e.empty() ? 0 : e.size() + 1) >= kMax) return 0;
    d += u'/';
  }
  W text = d + n;
  if (!e.empty()) text += u"." + e;
  if (version != 0) {
    W v = narrow_to_wide(("." + std::to_string(version)).c_str());
    if (text.size() + v.size() < kMax) text += v;
  }
  wstr_copy(out, text.c_str());
  return 1;
}

int cat_dir_name(const wchar16* dir, int location_type, const wchar16* name, int version,
                 wchar16* out) {
  return cat_dir_name_ext(dir, location_type, name, nullptr, version, out);
}

int vyk_cat_full_path_name(const wchar16* host, const wchar16* device, const wchar16* dir,
                           const wchar16* name, int version, wchar16* out) {
  W h = host ? host : u"", dv = device ? device : u"";
  if (h.empty() && dv.empty()) return cat_dir_name(dir, -1, name, version, out);
  if (out == nullptr) return 0;
  dbg_err_warn("vyk_cat_full_path_name", "called with non-NULL device or host");
  W d = dir ? dir : u"", n = name ? name : u"";
  if (h.size() + dv.size() + d.size() + n.size() >= kMax) return 0;
  W text;
  if (d.size() >= 2 && d.compare(d.size() - 2, 2, u"||") == 0) {
    text = d + n;
  } else {
    // A Windows server's name: the drive's administrative share.
    if (dv.empty()) dv = u"c";
    if (d.empty()) d = u"\\";
    bool ends = d.back() == u'\\';
    text = h.empty() ? dv + u":" + d + (ends ? u"" : u"\\") + n
                     : u"\\\\" + h + u"\\" + dv + u"$" + d + (ends ? u"" : u"\\") + n;
  }
  if (text.size() >= kMax) return 0;
  if (version != 0) {
    W v = narrow_to_wide(("." + std::to_string(version)).c_str());
    if (text.size() + v.size() < kMax) text += v;
  }
  wstr_copy(out, text.c_str());
  return 1;
}

int vyk_cat_full_path_name_ext(const wchar16* host, const wchar16* device, const wchar16* dir,
                               const wchar16* name, const wchar16* extension, int version,
                               wchar16* out) {
  bool no_host = host == nullptr || host[0] == 0, no_device = device == nullptr || device[0] == 0;
  if (no_host && no_device) return cat_dir_name_ext(dir, -1, name, extension, version, out);
  W n = name ? name : u"";
  if (extension && extension[0]) n += u"." + W(extension);
  if (n.size() >= kMax) return 0;
  return vyk_cat_full_path_name(host, device, dir, n.c_str(), version, out);
}

int format_system_id(wchar16* out) {
  if (out == nullptr) return FNAME_E_INVALID_INPUT;
  // The operating system's name, "major.minor" and build, as the host
  // description gives them; read from uname here (this layer sits below it).
  utsname u;
  const char* platform = "Unknown";
  int major = 0, minor = 0, build = 0;
  if (uname(&u) == 0) {
    platform = u.sysname;
    std::sscanf(u.release, "%d.%d.%d", &major, &minor, &build);
  }
  char text[4 * 16 + 4];
  std::snprintf(text, sizeof text, "_%.15s_%1d.%1d_%1d", platform, major, minor, build & 0xFFFF);
  strtows(out, text);
  return wstr_len(out) + 1;
}

// ---- Narrow path utilities ----

namespace {

template <class C>
size_t tlen(const C* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

template <class C>
bool tsep(C c) {
  return c == C('/') || c == C('\\');
}

template <class C>
int add_delim(C* path, int capacity, C delimiter, int allow_empty) {
  if (path == nullptr) return 0;
  size_t n = tlen(path);
  if (n == 0 && !allow_empty) return 0;
  if (n > 0 && tsep(path[n - 1])) return 0;
  if (capacity != -1 && static_cast<int>(n) >= capacity - 1) {
    dbg_err_info("add_dir_delim", "max len of %d exceeded", capacity);
    return 0;
  }
  path[n] = delimiter;
  path[n + 1] = 0;
  return 1;
}

template <class C>
int remove_delim(C* path, int keep_root) {
  if (path == nullptr) return 0;
  size_t n = tlen(path);
  if (n == 0 || (n == 1 && keep_root) || !tsep(path[n - 1])) return 0;
  if (keep_root && n >= 2 && (tsep(path[n - 2]) || path[n - 2] == C(':'))) return 0;
  path[n - 1] = 0;
  return 1;
}

template <class C>
int last_separator(const C* path, const C** out, int colon_counts, int after) {
  if (path == nullptr || out == nullptr) return 0;
  const C* found = nullptr;
  for (const C* p = path; *p; ++p)
    if (tsep(*p) || (colon_counts && *p == C(':'))) found = p;
  if (found == nullptr) {
    *out = path;
    return 0;
  }
  *out = after ? found + 1 : found;
  return 1;
}

template <class C>
int strip_ext(const C* path, C* out) {
  if (path == nullptr || out == nullptr) return 0;
  size_t n = tlen(path), start = 0;
  for (size_t i = 0; i < n; ++i)
    if (tsep(path[i])) start = i + 1;
  size_t cut = n;
  for (size_t i = start; i < n; ++i)
    if (path[i] == C('.')) {
      cut = i;
      break;
    }
  for (size_t i = 0; i < cut; ++i) out[i] = path[i];
  out[cut] = 0;
  return 1;
}

}  // namespace

int path_parent_dir(const char* path, char* out) {
  if (path == nullptr || out == nullptr) return 0;
  std::string text = path;
  if (!text.empty() && is_sep_n(text.back())) text.pop_back();
  size_t sep = text.find_last_of("/\\");
  std::string result = sep == std::string::npos ? "" : (sep == 0 ? text.substr(0, 1) : text.substr(0, sep));
  std::strcpy(out, result.c_str());
  return 1;
}

int path_last_component(char* path, char* out) {
  if (path == nullptr) return 0;
  size_t n = std::strlen(path);
  if (n > 0 && is_sep_n(path[n - 1])) path[--n] = '\0';
  const char* p = path;
  for (size_t i = 0; i < n; ++i)
    if (is_sep_n(path[i])) p = path + i + 1;
  if (out != nullptr) std::memmove(out, p, std::strlen(p) + 1);
  return 1;
}

int path_relative_to(const char* base, const char* path, char* out) {
  if (base == nullptr || path == nullptr || path[0] == '\0') return 0;
  if (const char* c = std::strchr(base, ':')) base = c + 1;
  if (const char* c = std::strchr(path, ':')) path = c + 1;
  size_t n = std::strlen(base);
  const char* rest;
  if (n == 0) {
    rest = path;
  } else {
    if (std::strncmp(path, base, n) != 0 || !(path[n] == '\0' || is_sep_n(path[n]))) return 0;
    rest = path + n;
    while (is_sep_n(*rest)) ++rest;
  }
  if (out != nullptr) std::memmove(out, rest, std::strlen(rest) + 1);
  return 1;
}

int path_join(const char* first, const char* second, char* out) {
  if (first == nullptr || second == nullptr || out == nullptr) return 0;
  std::string text = first;
  if (text.empty() || !is_sep_n(text.back())) text += '/';
  text += second;
  std::strcpy(out, text.c_str());
  return 1;
}

// Leading blanks are skipped and inner blanks kept.
int path_join_trimmed(const char* first, const char* second, char* out) {
  if (out == nullptr) return 0;
  if (first == nullptr) {
    out[0] = '\0';
    return 0;
  }
  while (*first == ' ') ++first;
  std::string a = first;
  if (second == nullptr) {
    std::strcpy(out, a.c_str());
    return 1;
  }
  while (*second == ' ') ++second;
  std::string b = second;
  std::string text;
  if (!a.empty() && !b.empty()) {
    if (is_sep_n(a.back())) a.pop_back();
    if (is_sep_n(b.front())) b.erase(0, 1);
    text = a + "/" + b;
  } else {
    text = a.empty() ? b : a;
  }
  std::strcpy(out, text.c_str());
  return 1;
}

int add_dir_delim(char* path, int capacity, char delimiter, int allow_empty) {
  return add_delim(path, capacity, delimiter, allow_empty);
}
int add_dir_delim_w(wchar16* path, int capacity, wchar16 delimiter, int allow_empty) {
  return add_delim(path, capacity, delimiter, allow_empty);
}
int remove_dir_delim(char* path, int keep_root) { return remove_delim(path, keep_root); }
int remove_dir_delim_w(wchar16* path, int keep_root) { return remove_delim(path, keep_root); }
int path_last_separator(const char* path, const char** out, int colon_counts, int after) {
  return last_separator(path, out, colon_counts, after);
}
int path_last_separator_w(const wchar16* path, const wchar16** out, int colon_counts, int after) {
  return last_separator(path, out, colon_counts, after);
}

int has_invalid_file_chars(const char* path) {
  return path != nullptr && std::strpbrk(path, "\\/:*?\"<>|") != nullptr ? 1 : 0;
}

int path_is_local_w(const wchar16* path) {
  if (path == nullptr) return 0;
  std::string narrow;
  if (!wide_to_narrow(path, &narrow)) return 0;
  VykFile* f = parser_object();
  if (f == nullptr || hfz_parse_path(f, -1, narrow.c_str()) != 0) return 0;
  return hfz_is_local_host(f) == 1 ? 1 : 0;
}

int strip_extension(const char* path, char* out) { return strip_ext(path, out); }
int strip_extension_w(const wchar16* path, wchar16* out) { return strip_ext(path, out); }

int lower_file_name_w(const wchar16* path, wchar16* out) {
  if (path == nullptr || out == nullptr) return 0;
  W text(path);
  size_t sep = last_sep(text);
  for (size_t i = sep == W::npos ? 0 : sep + 1; i < text.size(); ++i)
    if (text[i] >= u'A' && text[i] <= u'Z') text[i] = static_cast<wchar16>(text[i] - u'A' + u'a');
  wstr_copy(out, text.c_str());
  return 1;
}

int default_limit_64() { return 64; }
