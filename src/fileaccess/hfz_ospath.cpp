// Operating-system path, drive and registry services.
#include "fileaccess/hfz_ospath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "basictk/baselib/ziz_fileops.h"
#include "coretools/codeset.h"
#include "coretools/wildcard.h"
#include "coretools/wstr.h"
#include "basictk/ctmemmgr/xar.h"
#include "fileaccess/fname.h"
#include "fileaccess/ftype.h"
#include "fileaccess/fversion.h"
#include "fileaccess/hfz_dir.h"
#include "fileaccess/hfz_dircache.h"
#include "fileaccess/hfz_file.h"
#include "fileaccess/hfz_loc.h"
#include "fileaccess/hfz_ops_int.h"
#include "fileaccess/hfz_path.h"
#include "fileaccess/hfz_scan.h"
#include "fileaccess/hfz_std.h"
#include "fileaccess/hfz_wrap.h"
#include "basictk/report/dbg_err.h"
#include "basictk/baselib/ziz_thread_kept.h"

namespace {

typedef HfzOwned Owned;

bool narrow_of(const wchar16* w, char* out) {
  if (w == nullptr || wstr_len(w) >= HFZ_PATH_MAX) return false;
  wstostr(out, w);
  return std::strlen(out) < HFZ_PATH_MAX;
}

void wide_of(const char* s, wchar16* out) { strtows(out, s); }

}  // namespace

// ---- By path ----

int delete_file_by_wide_path(const wchar16* path, int lower_case, int keep_version) {
  Owned o(path != nullptr ? hfz_new_from_cpath(path) : nullptr);
  if (o.f == nullptr) return HFZ_E_NOT_VALID;
  int rc = hfz_make_absolute(o.f);
  if (rc != 0) return rc;
  if (lower_case)
    hfz_lower_name_ext(o.f);
  else
    o.f->type = HFZ_TYPE_NONE;
  return hfz_delete_file(o.f, o.f->version != 0 || keep_version ? 0 : 1);
}

int delete_file_w(const wchar16* path) { return delete_file_by_wide_path(path, 1, 1); }
int delete_file_w_exact(const wchar16* path) { return delete_file_by_wide_path(path, 0, 1); }
int delete_file_w_highest(const wchar16* path) { return delete_file_by_wide_path(path, 1, 0); }

char* get_cwd_narrow(char* buffer) {
  if (buffer == nullptr) return nullptr;
  if (::getcwd(buffer, HFZ_PATH_MAX) == nullptr) buffer[0] = '\0';
  return buffer;
}

int get_current_dir_w(wchar16* buffer) {
  if (buffer == nullptr) return 0;
  buffer[0] = 0;
  VykFile* current = hfz_current_dir();
  char path[HFZ_PATH_MAX];
  if (current == nullptr || hfz_get_path(current, path) != 0) return 0;
  wide_of(path, buffer);
  return 1;
}

int hfz_copy_file_to_dir(const wchar16* source, const wchar16* name, const wchar16* dir, wchar16* out) {
  if (out != nullptr) out[0] = 0;
  char from[HFZ_PATH_MAX], file[HFZ_PATH_MAX], folder[HFZ_PATH_MAX];
  if (out == nullptr || !narrow_of(source, from) || !narrow_of(name, file)) return HFZ_E_INVALID_INPUT;
  // The name may come from a page or a server: it never leaves the folder.
  if (file[0] == 0 || std::strcmp(file, ".") == 0 || std::strcmp(file, "..") == 0 ||
      std::strpbrk(file, "/\\") != nullptr)
    return HFZ_E_INVALID_INPUT;
  if (dir != nullptr) {
    if (!narrow_of(dir, folder)) return HFZ_E_INVALID_INPUT;
  } else if (get_cwd_narrow(folder)[0] == 0) {
    return HFZ_E_CANT_OPEN;
  }
  std::string target = folder;
  if (!target.empty() && target.back() != '/') target += '/';
  target += file;
  if (target.size() >= HFZ_PATH_MAX) return HFZ_E_INVALID_INPUT;
  if (!copy_file_tracked(from, target.c_str(), 0)) return HFZ_E_CANT_OPEN;
  wide_of(target.c_str(), out);
  return HFZ_E_NO_ERROR;
}

int set_current_dir_w(const wchar16* path) {
  Owned o(path != nullptr ? hfz_new_dir_from_path_w(path) : nullptr);
  return o.f != nullptr && hfz_chdir(o.f) == 0 ? 1 : 0;
}

int file_exists_w(const wchar16* path) { return access_by_path(path, 0) == 0 ? 1 : 0; }

int full_path_if_exists_w(const wchar16* path, wchar16* out) {
  if (path == nullptr || out == nullptr) return 0;
  wstr_copy(out, path);
  if (path[0] == 0 || file_exists_w(path)) return 1;
  Owned o(hfz_new_from_cpath(path));
  if (o.f == nullptr || hfz_make_absolute(o.f) != 0 || hfz_get_full_path_w(o.f, out) != 0) return 0;
  return hfz_exists(o.f) ? 1 : 0;
}

// Either separator begins a rooted path (this system names roots with '/').
int is_absolute_path_w(const wchar16* path) {
  if (path == nullptr) return 0;
  const wchar16* colon = wstr_chr(path, u':');
  if (colon != nullptr) return colon[1] == u'\\' || colon[1] == u'/';
  while (*path == u' ' || *path == u'\t') ++path;
  return *path == u'\\' || *path == u'/';
}

int dir_writable_w(const wchar16* path) {
  if (path == nullptr || path[0] == 0) return hfz_writable(hfz_current_dir()) ? 1 : 0;
  Owned o(hfz_new_from_cpath(path));
  return o.f != nullptr && hfz_writable(o.f) ? 1 : 0;
}

int access_path(const char* path, int mode) {
  Owned o(path != nullptr ? hfz_new_from_path(path) : nullptr);
  return o.f != nullptr ? hfz_access_ex(o.f, mode, 0) : 0;
}

int path_is_directory(char* path) {
  if (path == nullptr) return 0;
  remove_dir_delim(path, 1);
  struct stat st;
  return ntlangwrap_stat(path, &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
}

int wpath_is_directory(const wchar16* path) {
  Owned o(path != nullptr ? hfz_new_from_cpath(path) : nullptr);
  if (o.f == nullptr) return 0;
  if (o.f->type == HFZ_TYPE_UNDETERMINED) hfz_find_type(o.f);
  return o.f->type == HFZ_TYPE_DIRECTORY ? 1 : 0;
}

int wpath_kind(const wchar16* path) {
  Owned o(path != nullptr ? hfz_new_from_cpath(path) : nullptr);
  if (o.f == nullptr || !hfz_exists(o.f)) return -1;
  if (o.f->type != HFZ_TYPE_DIRECTORY && hfzloc_call_F(o.f, HfzIsFolder) == HFZ_E_EXIST)
    o.f->type = HFZ_TYPE_DIRECTORY;
  return o.f->type == HFZ_TYPE_DIRECTORY ? 1 : 2;
}

int dir_entry_is_directory_w(const wchar16* dir, const wchar16* name) {
  wchar16 joined[HFZ_PATH_MAX];
  if (!vyk_cat_full_path_name(nullptr, nullptr, dir, name, 0, joined)) return 0;
  return wpath_kind(joined) == 1 ? 1 : 0;
}

VykFile* new_object_with_extension_w(const wchar16* path, const wchar16* extension) {
  VykFile* f = path != nullptr ? hfz_new_from_cpath(path) : nullptr;
  if (f == nullptr) return nullptr;
  char ext[HFZ_PATH_MAX] = "";
  if (extension != nullptr && (!narrow_of(extension, ext) || hfz_set_extension(f, ext) != 0)) {
    hfz_free_vyk_file(&f);
    return nullptr;
  }
  f->version = 0;
  return f;
}

const wchar16* get_full_path_of_name(const wchar16* path, const wchar16* extension) {
  thread_local wchar16 buffer[HFZ_PATH_MAX];
  buffer[0] = 0;
  Owned o(new_object_with_extension_w(path, extension));
  char text[HFZ_PATH_MAX];
  if (o.f != nullptr && hfz_make_absolute(o.f) == 0 && hfz_compose_path(o.f, text, 1) == 0)
    wide_of(text, buffer);
  return buffer;
}

int compose_path_w(const wchar16* name, const wchar16* dir, const wchar16* subdir, wchar16* out) {
  if (out == nullptr) return 0;
  out[0] = 0;
  char d[HFZ_PATH_MAX + 1];
  if (dir == nullptr || !narrow_of(dir, d)) return 0;
  HfzScratch first, second, third;
  if (hfz_set_path(first.get(), d) != 0) {
    std::strcat(d, "/");
    if (hfz_set_path(first.get(), d) != 0) return 0;
  }
  first.get()->type = HFZ_TYPE_DIRECTORY;
  if (d[0] != '\0' && d[std::strlen(d) - 1] != '/') {
    // A directory named without its delimiter.
    std::strcat(d, "/");
    if (hfz_set_path(first.get(), d) != 0) return 0;
  }
  char s[HFZ_PATH_MAX + 1];
  if (subdir != nullptr && subdir[0] != 0) {
    if (!narrow_of(subdir, s)) return 0;
    for (char* p = s; *p; ++p)
      if (*p == '%') *p = '/';
    std::string rel = s[0] == '/' ? s + 1 : s;
    if (rel.empty() || rel.back() != '/') rel += '/';
    if (hfz_set_path(second.get(), rel.c_str()) != 0) return 0;
    second.get()->type = HFZ_TYPE_DIRECTORY;
    if (hfz_resolve_rel_dir(first.get(), second.get(), third.get()) != 0) return 0;
  } else if (hfz_copy(first.get(), third.get()) != 0) {
    return 0;
  }
  if (name != nullptr && name[0] != 0) {
    char n[HFZ_PATH_MAX];
    if (!narrow_of(name, n) || hfz_copy(third.get(), second.get()) != 0 ||
        hfz_set_rel_path(third.get(), second.get(), n) != 0)
      return 0;
  }
  return hfz_get_full_path_w(third.get(), out) == 0 ? 1 : (out[0] = 0, 0);
}

// ---- Path texts ----

int make_os_path(const char* host, const char* drive, const char* dir, const char* name,
                 const char* extension, int version, char* out) {
  if (out == nullptr) return HFZ_E_CANT_OPEN;
  std::string h = host ? host : "", dv = drive ? drive : "", d = dir ? dir : "", n = name ? name : "";
  std::string text;
  if (h.empty() && dv.empty() && d.empty()) {
    text = n;
  } else if (h.empty() && dv.empty()) {
    // This system's own form: no drive.
    if (d[0] != '/') {
      char cwd[HFZ_PATH_MAX];
      std::string base = get_cwd_narrow(cwd);
      d = base + (base.empty() || base.back() != '/' ? "/" : "") + d;
    }
    text = d + (d.back() == '/' ? "" : "/") + n;
  } else {
    // A name for a Windows server: one root per drive.
    if (dv.empty()) dv = "c";
    if (d.empty()) d = "\\";
    bool ends = d.back() == '\\';
    text = h.empty() ? dv + ":" + d + (ends ? "" : "\\") + n
                     : "\\\\" + h + "\\" + dv + d + (ends ? "" : "\\") + n;
  }
  if (extension && extension[0]) text += std::string(".") + extension;
  if (version > 0) text += "." + std::to_string(version);
  std::snprintf(out, HFZ_PATH_MAX, "%s", text.c_str());
  return 0;
}

int split_path_static(const char* path, const char** dir, const char** name,
                      const char** extension, const char** version) {
  thread_local char b_dir[HFZ_PATH_MAX + 1], b_name[HFZ_PATH_MAX + 1], b_ext[HFZ_PATH_MAX + 1],
      b_ver[HFZ_PATH_MAX + 1];
  for (const char** p : {dir, name, extension, version})
    if (p) *p = nullptr;
  if (path == nullptr) return HFZ_E_NOT_VALID;
  if (std::strlen(path) > HFZ_PATH_MAX) return HFZ_E_NOT_VALID;
  std::string text = path;
  size_t slash = text.find_last_of("\\/");
  std::string d = slash == std::string::npos ? "" : text.substr(0, slash + 1);
  std::string rest = slash == std::string::npos ? text : text.substr(slash + 1);
  std::string n = rest, e, v;
  size_t dot = rest.size() > 1 ? rest.find('.', 1) : std::string::npos;
  if (dot != std::string::npos) {
    n = rest.substr(0, dot);
    std::string after = rest.substr(dot + 1);
    size_t end = after.find('.');
    if (end == std::string::npos) end = after.find(';');
    e = end == std::string::npos ? after : after.substr(0, end);
    if (end != std::string::npos) v = after.substr(end + 1);
  }
  auto put = [](const std::string& s, char* b, const char** out) {
    std::strcpy(b, s.c_str());
    if (out && !s.empty()) *out = b;
  };
  put(d, b_dir, dir);
  put(n, b_name, name);
  put(e, b_ext, extension);
  put(v, b_ver, version);
  return 0;
}

void split_version_w(const wchar16* name, int* version, wchar16* base) {
  if (version) *version = 0;
  if (name == nullptr) {
    if (base) base[0] = 0;
    return;
  }
  int n = wstr_len(name);
  int at = -1;
  for (int i = n - 1; i > 0; --i)
    if (name[i] == u';') {
      at = i;
      break;
    }
  if (at < 0)
    for (int i = n - 1; i > 0; --i)
      if (name[i] == u'.') {
        at = i;
        break;
      }
  int value = 0;
  bool has = at > 0 && ((name[at + 1] >= u'0' && name[at + 1] <= u'9') || name[at + 1] == u'-');
  if (has) value = wstr_to_int(name + at + 1);
  if (base) {
    if (has && value != 0) {
      wstr_ncopy(base, name, at);
      base[at] = 0;
    } else {
      wstr_copy(base, name);
    }
  }
  if (version) *version = has ? value : 0;
}

void split_os_path_w(const wchar16* path, wchar16* host, wchar16* device, wchar16* dir,
                     wchar16* name, wchar16* extension, int* version) {
  for (wchar16* p : {host, device, dir, name, extension})
    if (p) p[0] = 0;
  if (version) *version = 0;
  if (path == nullptr || wstr_len(path) >= HFZ_PATH_MAX) return;
  std::u16string rest(path);
  bool share = false;
  if (host && rest.size() >= 2 && rest[0] == u'\\' && rest[1] == u'\\') {
    size_t end = rest.find(u'\\', 2);
    std::u16string h = rest.substr(2, end == std::u16string::npos ? std::u16string::npos : end - 2);
    wstr_copy(host, h.c_str());
    if (end == std::u16string::npos) {
      rest.clear();
    } else {
      size_t next = rest.find(u'\\', end + 1);
      std::u16string s = rest.substr(end + 1, next == std::u16string::npos ? std::u16string::npos
                                                                          : next - end - 1);
      if (device) wstr_copy(device, s.c_str());
      share = true;
      rest = next == std::u16string::npos ? std::u16string() : rest.substr(next);
    }
  }
  if (device && !share) {
    size_t colon = rest.find(u':');
    if (colon != std::u16string::npos) {
      wstr_copy(device, rest.substr(0, colon).c_str());
      rest = rest.substr(colon + 1);
    } else if (!rest.empty() && rest[0] == u'$' && rest.find(u'\\') != std::u16string::npos) {
      size_t bs = rest.find(u'\\');
      wstr_copy(device, rest.substr(1, bs - 1).c_str());
      rest = rest.substr(bs);
    }
  }
  size_t last = rest.find_last_of(u"\\/");
  std::u16string file = rest;
  if (dir) {
    if (last != std::u16string::npos) wstr_copy(dir, rest.substr(0, last + 1).c_str());
  }
  if (last != std::u16string::npos) file = rest.substr(last + 1);
  if (!name) return;
  wchar16 base[HFZ_PATH_MAX];
  int v = 0;
  split_version_w(file.c_str(), &v, base);
  std::u16string b(base);
  size_t dot = b.rfind(u'.');
  if (dot != std::u16string::npos && dot > 0) {
    wstr_copy(name, b.substr(0, dot).c_str());
    if (extension) wstr_copy(extension, b.substr(dot + 1).c_str());
    if (version) *version = v;
  } else {
    wstr_copy(name, b.c_str());
  }
}

int format_instance_name_narrow(const char* generic, const char* instance, char* out) {
  wchar16 g[HFZ_PATH_MAX] = {0}, i[HFZ_PATH_MAX] = {0}, o[2 * HFZ_PATH_MAX + 3] = {0};
  if (generic && std::strlen(generic) < HFZ_PATH_MAX) strtows(g, generic);
  if (instance && std::strlen(instance) < HFZ_PATH_MAX) strtows(i, instance);
  format_object_name_no_type(generic ? g : nullptr, instance ? i : nullptr, o);
  if (out) {
    char narrow[3 * (2 * HFZ_PATH_MAX + 3)];
    wstostr(narrow, o);
    size_t n = std::strlen(narrow);
    if (n >= HFZ_PATH_MAX) n = HFZ_PATH_MAX - 1;
    std::memcpy(out, narrow, n);
    out[n] = '\0';
  }
  return 0;
}

int file_matches_pattern(const char* pattern) {
  if (pattern == nullptr || std::strlen(pattern) > 79) return 0;
  std::string text = pattern;
  if (text.find('.') == std::string::npos) text += ".*";
  size_t slash = text.rfind('/');
  std::string dir = slash == std::string::npos ? "." : text.substr(0, slash);
  std::string glob = slash == std::string::npos ? text : text.substr(slash + 1);
  HfzDirListing* listing = hfzfs_dir_listing_create(dir.c_str(), nullptr, 0);
  int is_dir = 0, answer = 0;
  while (const char* name = hfzfs_dir_listing_next(listing, &is_dir)) {
    if (vyk_glob_match(glob.c_str(), name, 1)) {
      answer = is_dir ? 0 : 1;
      break;
    }
  }
  hfzfs_dir_listing_free(listing);
  return answer;
}

// ---- Temporary names ----

const char* hfz_system_temp_dir() {
  thread_local ZizThreadKept<std::string> t_dir;
  std::string& dir = *t_dir;
  dir = zizTempFolder();
  // Room for the generated names below it.
  if (dir.size() >= HFZ_PATH_MAX - 40) dir = "/tmp";
  return dir.c_str();
}

namespace {

// Lower case, and every character that is not a name character as '_'.
bool tidy_generated(std::string* name, size_t from) {
  bool changed = false;
  for (size_t i = from; i < name->size(); ++i) {
    char& c = (*name)[i];
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
      changed = true;
    } else if (!char_is_name_char(static_cast<unsigned char>(c))) {
      c = '_';
      changed = true;
    }
  }
  return changed;
}

// Made with the generated name, then renamed to its tidy form unless that
// is taken (RENAME_NOREPLACE keeps an existing entry).
int make_unique(const char* dir, const char* prefix, char* out, bool directory) {
  if (out == nullptr) return 0;
  std::string d = dir != nullptr && dir[0] ? dir : hfz_system_temp_dir();
  while (d.size() > 1 && d.back() == '/') d.pop_back();
  std::string p = prefix ? prefix : "";
  if (d.size() + p.size() + 8 >= HFZ_PATH_MAX) return 0;
  for (int attempt = 0; attempt < 1024; ++attempt) {
    std::string tmpl = d + "/" + p + "XXXXXX";
    std::string made = tmpl;
    if (directory) {
      if (::mkdtemp(made.data()) == nullptr) return 0;
    } else {
      int fd = ::mkstemp(made.data());
      if (fd < 0) return 0;
      ::close(fd);
    }
    std::string tidy = made;
    if (!tidy_generated(&tidy, d.size() + 1 + p.size())) {
      std::strcpy(out, made.c_str());
      return 1;
    }
    if (::renameat2(AT_FDCWD, made.c_str(), AT_FDCWD, tidy.c_str(), RENAME_NOREPLACE) == 0) {
      hfz_dir_cache_invalidate_path(tidy.c_str());
      std::strcpy(out, tidy.c_str());
      return 1;
    }
    if (directory)
      ::rmdir(made.c_str());
    else
      ::unlink(made.c_str());
  }
  return 0;
}

}  // namespace

int make_temp_file_name(const char* dir, const char* prefix, char* out) {
  return make_unique(dir, prefix, out, false);
}

int make_temp_dir_name(const char* dir, const char* prefix, char* out) {
  return make_unique(dir, prefix, out, true);
}

int make_temp_file_name_w(const wchar16* dir, const wchar16* prefix, const wchar16* extension,
                          wchar16* out) {
  if (out == nullptr) return 0;
  char d[HFZ_PATH_MAX] = "", p[HFZ_PATH_MAX] = "", e[HFZ_PATH_MAX] = "tmp", made[HFZ_PATH_MAX];
  if ((dir && !narrow_of(dir, d)) || (prefix && !narrow_of(prefix, p)) ||
      (extension && !narrow_of(extension, e)))
    return 0;
  if (!make_temp_file_name(dir ? d : nullptr, p, made)) return 0;
  std::string named = std::string(made) + (e[0] == '.' ? "" : ".") + e;
  // The made file takes the extension so that the name stays reserved.
  if (named.size() >= HFZ_PATH_MAX ||
      ::renameat2(AT_FDCWD, made, AT_FDCWD, named.c_str(), RENAME_NOREPLACE) != 0) {
    ::unlink(made);
    return 0;
  }
  hfz_dir_cache_invalidate_path(named.c_str());
  if (dir && d[0] && std::strncmp(named.c_str(), d, std::strlen(d)) != 0) {
    ::unlink(named.c_str());
    return 0;
  }
  wide_of(named.c_str(), out);
  return 1;
}

int temp_file_path_w(wchar16* out, const wchar16* dir, const wchar16* extension) {
  return make_temp_file_name_w(dir, nullptr, extension, out);
}

int vyk_temp_path(char* out) {
  if (out == nullptr) {
    dbg_err_warn("vyk_temp_path", "NULL string pointer");
    return 0;
  }
  std::snprintf(out, HFZ_PATH_MAX, "%s/", hfz_system_temp_dir());
  if (std::strcmp(out, "//") == 0) std::strcpy(out, "/");
  return 1;
}

// ---- Drives ----

int get_drive_info(char letter, HfzDriveInfo* info, int) {
  if (info != nullptr) {
    std::memset(info, 0, sizeof *info);
    info->letter = letter;
    info->drive_type = 1;
    info->size_class = -1;
  }
  return 4;  // no drive letters on this system
}

int get_removable_media_type(char) { return 0; }

int media_size_class(int media_type) {
  switch (media_type) {
    case 1: case 6: case 7: case 8: case 9: case 10: case 15: case 16: case 19:
      return 5;
    case 22:
      return 8;
    case 11: case 12:
      return -1;
    default:
      return media_type >= 1 && media_type <= 22 ? 3 : -1;
  }
}

int list_drives(HfzDriveInfo** list) {
  return list != nullptr && *list != nullptr ? XAR_COUNT(list) : 0;
}

namespace {
const int kPictureTypes[] = {587, 588, 589, 590, 563, 591, 592, 593, 566, 594, 567, 583, 564, 580};
const int kPictureTypesNoPs[] = {587, 589, 590, 563, 591, 592, 593, 566, 594, 567, 583, 564};
}  // namespace

int picture_type_list(int use, const int** list, int* count) {
  const int* l = nullptr;
  int n = 0;
  switch (use) {
    case 0: l = kPictureTypes; n = 14; break;
    case 1: l = kPictureTypes; n = 13; break;
    case 2:
    case 3: l = kPictureTypesNoPs; n = 12; break;
    default: break;
  }
  if (list) *list = l;
  if (count) *count = n;
  return l != nullptr ? 0 : 100;
}

int picture_type_in_list(int use, int type) {
  const int* l = nullptr;
  int n = 0;
  if (picture_type_list(use, &l, &n) != 0) return 0;
  for (int i = 0; i < n; ++i)
    if (l[i] == type) return 1;
  return 0;
}

namespace {
std::atomic<int> g_run_mode{0};
}

void set_app_run_mode(int mode) { g_run_mode.store(mode); }
int get_app_run_mode() { return g_run_mode.load(); }

// The registry layer does not exist yet: nothing is read or written.
int make_dir_like_parent_w(const wchar16* path, int keep_writable) {
  Owned dir(path != nullptr ? hfz_new_dir_from_path_w(path) : nullptr);
  if (dir.f == nullptr) return 0;
  dir.f->type = HFZ_TYPE_DIRECTORY;
  HfzScratch parent;
  bool has_parent = hfz_make_parent(dir.f, parent.get()) == 0;
  int mode = 0;
  bool changed = false;
  char owner[HFZ_NAME_FIELD] = "", group[HFZ_NAME_FIELD] = "";
  bool owners = false;
  if (has_parent) {
    if (hfz_get_mode(parent.get(), &mode) != 0) mode = 0;
    mode &= 0777;
    owners = hfz_get_file_owners(parent.get(), owner, group, nullptr) == 0;
    if (keep_writable && !(mode & 0200) && hfz_chmod(parent.get(), mode | 0200) == 0) changed = true;
  }
  int made = hfz_make_dir(dir.f) == 0 ? 1 : 0;
  int answer = made;
  if (made && has_parent) {
    if (!owners || hfz_change_owner(dir.f, owner, group) != 0) answer = -1;
    hfz_chmod(dir.f, mode);
  }
  if (changed) hfz_chmod(parent.get(), mode);
  return answer;
}

int ver_assoc_register_up_to(int version) {
  static std::mutex lock;
  static int cached = -1;
  std::lock_guard<std::mutex> hold(lock);
  if (cached < 0) cached = ver_assoc_get_registered();
  char command[HFZ_PATH_MAX] = "", icon[HFZ_PATH_MAX] = "";
  if (cached >= version || !ver_assoc_read_settings(command, icon)) return 0;
  int last = 0;
  bool class_made = false;
  char class_name[HFZ_PATH_MAX] = "";
  int length = 0;
  for (int n = cached + 1; n <= version; ++n) {
    if (n == 123 || n == 323 || n == 386) continue;
    if (!class_made || n % 30 == 1) {
      length = static_cast<int>(sizeof class_name);
      if (!ver_assoc_register_class(n / 30 + 1, command, icon, class_name, &length)) break;
      class_made = true;
    }
    if (!ver_assoc_register_extension(n, class_name, length)) break;
    last = n;
  }
  if (last > cached) {
    ver_assoc_set_registered(last);
    cached = last;
  }
  return last;
}
