// Minimal forms of the standard file system, stream, directory and version
// calls the object core relies on (see hfz_seam.h).
#include "fileaccess/hfz_seam.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "fileaccess/hfz_int.h"
#include "fileaccess/hfz_loc.h"
#include "fileaccess/hfz_path.h"

// Weak: a full form linked into the program takes each one's place.
#define HFZ_SEAM __attribute__((weak))

namespace {

int std_device_idx(VykFile*) { return 1; }
int std_host_idx(VykFile*) { return 0; }
int std_path_idx(VykFile*) { return 2; }

// The rest of a text: directory up to its last '/', then the name. Without
// a consumed-count out the whole text is the directory.
int claim_directory(VykFile* f, const char* rest, const char* work, int* consumed) {
  if (consumed == nullptr) return hfz_set_dir(f, rest) == 0 ? 0 : HFZ_E_INVALID_INPUT;
  std::string text(rest);
  size_t slash = text.rfind('/');
  size_t name_at = slash == std::string::npos ? 0 : slash + 1;
  std::string dir = text.substr(0, name_at);
  std::string name = text.substr(name_at);
  int taken = static_cast<int>((rest - work) + name_at);
  if (name == ".") {
    taken += 1;
  } else if (name == "..") {
    taken += 2;
    dir += "../";
  }
  if (hfz_set_dir(f, dir.c_str()) != 0) return HFZ_E_INVALID_INPUT;
  *consumed = taken;
  return 0;
}

// A token of the neutral form up to '|' or '/'; false when empty or too long.
bool neutral_token(const char*& cursor, std::string& token) {
  size_t n = std::strcspn(cursor, "|/");
  if (n == 0 || n >= HFZ_NAME_FIELD) return false;
  token.assign(cursor, n);
  cursor += n;
  if (*cursor == '|') ++cursor;  // '|': no directory follows
  return true;
}

// Plain '/'-separated texts, and the neutral form "/////host///device/dir/".
int std_claim(VykFile* f, const char* text, const char*, int* consumed) {
  if (text == nullptr || std::strlen(text) >= HFZ_PATH_MAX) return HFZ_E_INVALID_INPUT;
  char work[HFZ_PATH_MAX];
  std::strcpy(work, text);
  const char* cursor = work;
  if (std::strncmp(cursor, "///", 3) == 0) {
    bool device = false;
    std::string token;
    if (std::strncmp(cursor, "/////", 5) == 0 && cursor[5] != '/') {
      cursor += 5;
      if (!neutral_token(cursor, token)) return HFZ_E_INVALID_INPUT;
      if (hfz_set_part_str(f, 0, token.c_str()) != 0) return HFZ_E_INVALID_INPUT;
      device = std::strncmp(cursor, "///", 3) == 0;
    } else if (std::strlen(cursor) > 3) {
      if (cursor[3] == '/') {
        while (cursor[1] == '/') ++cursor;  // rooted directory, no device
      } else {
        device = true;
      }
    }
    if (device) {
      cursor += 3;
      if (!neutral_token(cursor, token)) return HFZ_E_INVALID_INPUT;
      if (hfz_set_part_str(f, 1, token.c_str()) != 0) return HFZ_E_INVALID_INPUT;
    }
  }
  return claim_directory(f, cursor, work, consumed);
}

// Host and device in neutral form (there are none in native names here),
// then the directory with parent steps resolved.
int std_location(VykFile* f, void* buffer, void* position, int16_t capacity) {
  char* out = static_cast<char*>(buffer);
  int* pos = static_cast<int*>(position);
  if (out == nullptr || pos == nullptr) return HFZ_E_INVALID_INPUT;
  std::string text;
  int host = hfz_slice_len(f, 0), device = hfz_slice_len(f, 1);
  if (host > 0) text += "/////" + std::string(hfz_slice(f, 0), host);
  if (device > 0) text += "///" + std::string(hfz_slice(f, 1), device);
  char dir[HFZ_PATH_MAX];
  if (hfz_get_os_dir(f, dir) != 0) return 1;
  if (dir[0] == '\0' && (host > 0 || device > 0)) std::strcpy(dir, "|");
  text += dir;
  int len = -1;
  if (!hfz_str_splice(text.c_str(), 0, -1, -1, out, *pos, 0, &len, capacity)) return 1;
  *pos += static_cast<int>(text.size());
  return 0;
}

int std_is_folder(VykFile* f) {
  char path[HFZ_PATH_MAX];
  if (hfz_get_path_parts_ex(f, 0x3E, path, 0) != 0) return 0;
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode) ? HFZ_E_EXIST : 0;
}

int std_case_sensitive(VykFile*) { return 1; }

// No UNC names on this platform: '//x' is a plain rooted path.
int unc_claim(VykFile*, const char*, const char*, int*) { return HFZ_E_INVALID_INPUT; }

VykFile* g_current_dir = nullptr;
VykFile* g_home_dir = nullptr;

}  // namespace

HFZ_SEAM int hfzfs_register_std_filesystem() {
  if (!hfz_loc_register_setup(HfzStdFilesystem)) return 0;
  hfz_loc_method_register(HfzStdFilesystem, HfzDeviceIdx, PLM_CALL_F, HFZ_LOC_FUNC(std_device_idx));
  hfz_loc_method_register(HfzStdFilesystem, HfzHostIdx, PLM_CALL_F, HFZ_LOC_FUNC(std_host_idx));
  hfz_loc_method_register(HfzStdFilesystem, HfzPathIdx, PLM_CALL_F, HFZ_LOC_FUNC(std_path_idx));
  hfz_loc_method_register(HfzStdFilesystem, HfzClaimLocation, PLM_CALL_FPPP, HFZ_LOC_FUNC(std_claim));
  hfz_loc_method_register(HfzStdFilesystem, HfzGetLocationString, PLM_CALL_FPPS,
                          HFZ_LOC_FUNC(std_location));
  hfz_loc_method_register(HfzStdFilesystem, HfzGetNeutralLocation, PLM_CALL_FPPS,
                          HFZ_LOC_FUNC(std_location));
  hfz_loc_method_register(HfzStdFilesystem, HfzIsFolder, PLM_CALL_F, HFZ_LOC_FUNC(std_is_folder));
  hfz_loc_method_register(HfzStdFilesystem, HfzCaseSensitiveLoc, PLM_CALL_F,
                          HFZ_LOC_FUNC(std_case_sensitive));
  hfz_loc_register_setup(0);
  return 1;
}

HFZ_SEAM int hfzfs_register_unc() {
  if (!hfz_loc_register_setup(HfzUNC)) return 0;
  hfz_loc_type_inherit_all(HfzUNC, HfzStdFilesystem);
  hfz_loc_method_register(HfzUNC, HfzClaimLocation, PLM_CALL_FPPP, HFZ_LOC_FUNC(unc_claim));
  hfz_loc_register_setup(0);
  return 1;
}

HFZ_SEAM int hfzfs_is_drive_relative(const VykFile* file) {
  if (!hfz_valid(file) || file->location != HfzStdFilesystem) return 0;
  if (hfz_slice_len(file, 1) == 0 || hfz_slice(file, 1)[0] == '/') return 0;
  return hfz_slice_len(file, 2) == 0 || hfz_slice(file, 2)[0] != '/';
}

// ---- Streams ----

HFZ_SEAM int hfz_open(VykFile* file, int kind, const char* mode) {
  if (!hfz_valid(file) || file->type == HFZ_TYPE_DIRECTORY) return HFZ_E_NOT_VALID;
  if (mode == nullptr) return HFZ_E_INVALID_INPUT;
  if (hfz_is_local_host(file) != 1 || (file->flags & HFZ_FLAG_OPEN)) return HFZ_E_CANT_OPEN;
  if (file->location == NoLocation) file->location = HfzStdFilesystem;
  const HfzContentHints* hints = nullptr;
  int dependency = 0, flags = 0;
  hfz_get_content_hints(file, &hints, &dependency, &flags);
  if (kind == 2 && std::strchr(mode, 'w') == nullptr) return HFZ_E_CANT_OPEN;
  int version = 1;
  if (hfz_loc_versioning(file) && !(dependency & 0x8)) {
    int rc = hfz_get_file_version(file, kind, &version);
    if (rc != 0) return rc;
  }
  file->version = static_cast<int16_t>(version);
  char path[HFZ_PATH_MAX] = "";
  int rc = hfzloc_call_FLPPIPII(file, HfzFopen, path, const_cast<char*>(mode), version,
                                hints ? const_cast<wchar16*>(hints->model) : nullptr, dependency,
                                flags);
  if (rc != 0) return rc;
  file->flags |= HFZ_FLAG_OPEN;
  return 0;
}

HFZ_SEAM int hfz_open_ex(VykFile* file, int kind, int flags, int permission) {
  if (!hfz_valid(file) || file->type == HFZ_TYPE_DIRECTORY) return HFZ_E_NOT_VALID;
  if (hfz_is_local_host(file) != 1 || (file->flags & HFZ_FLAG_OPEN)) return HFZ_E_CANT_OPEN;
  if (file->location == NoLocation) file->location = HfzStdFilesystem;
  if (kind == 2 && !(flags & 0x100)) return HFZ_E_CANT_OPEN;
  int version = 0;
  int rc = hfz_get_file_version(file, kind, &version);
  if (rc != 0) return rc;
  file->version = static_cast<int16_t>(version);
  char path[HFZ_PATH_MAX] = "";
  rc = hfzloc_call_FLPIII(file, HfzOpen, path, flags, permission, version);
  if (rc != 0) return rc;
  file->flags |= HFZ_FLAG_OPEN;
  return 0;
}

HFZ_SEAM int hfz_close(VykFile* file) {
  if (!hfz_valid(file)) return HFZ_E_NOT_VALID;
  if (!(file->flags & HFZ_FLAG_OPEN)) return HFZ_E_INACTIVE;
  int rc = 0;
  if (file->type == HFZ_TYPE_DIRECTORY)
    hfzloc_call_FL(file, HfzDirClose);
  else
    rc = hfzloc_call_FL(file, HfzCloseFile);
  // Closed even when the location reported a failure.
  file->flags &= ~HFZ_FLAG_OPEN;
  file->handle = nullptr;
  return rc;
}

HFZ_SEAM int hfz_read_file(VykFile* file, int size, int* count, void* buffer) {
  if (size == 0) {
    if (count) *count = 0;
    return 0;
  }
  if (!hfz_valid(file) || file->type == HFZ_TYPE_DIRECTORY) return HFZ_E_NOT_VALID;
  if (!(file->flags & HFZ_FLAG_OPEN)) return HFZ_E_INACTIVE;
  return hfzloc_call_FLPPI(file, HfzReadFile, buffer, count, size);
}

// ---- Directories ----

HFZ_SEAM VykFile* hfz_current_dir() {
  if (g_current_dir != nullptr) return g_current_dir;
  char path[HFZ_PATH_MAX];
  if (getcwd(path, sizeof path - 1) == nullptr) return nullptr;
  size_t n = std::strlen(path);
  if (n == 0 || path[n - 1] != '/') std::strcat(path, "/");
  VykFile* f = nullptr;
  if (hfz_alloc_vyk_file(&f) != 0) return nullptr;
  if (hfz_parse_path(f, -1, path) != 0) {
    hfz_free_vyk_file(&f);
    return nullptr;
  }
  f->version = 0;
  g_current_dir = f;
  return g_current_dir;
}

HFZ_SEAM VykFile* hfz_current_dir_if_made() { return g_current_dir; }

HFZ_SEAM int hfz_home_dir(VykFile* destination) {
  if (!hfz_valid(destination)) return HFZ_E_NOT_VALID;
  if (g_home_dir == nullptr) {
    std::string home;
    if (const char* h = std::getenv("HOME")) {
      home = h;
    } else {
      const char* first = std::getenv("HOMESHARE");
      if (first == nullptr) first = std::getenv("HOMEDRIVE");
      const char* rest = std::getenv("HOMEPATH");
      if (first == nullptr || rest == nullptr) return 1;
      home = std::string(first) + rest;
    }
    if (home.empty() || home.size() >= HFZ_PATH_MAX) return 1;
    g_home_dir = hfz_new_dir_from_path(home.c_str());
    if (g_home_dir == nullptr) return 1;
    g_home_dir->type = HFZ_TYPE_DIRECTORY;
  }
  return hfz_copy(g_home_dir, destination);
}

HFZ_SEAM int hfz_make_absolute(VykFile* file) {
  if (!hfz_valid(file)) return HFZ_E_NOT_VALID;
  // Drives keep no current directories here.
  if (hfzfs_is_drive_relative(file)) return 1;
  if (hfz_is_absolute(file)) return 0;
  VykFile* current = hfz_current_dir();
  if (current == nullptr) return 1;
  return hfz_resolve_rel(current, file);
}

// ---- Versions ----

HFZ_SEAM int hfz_get_file_version(VykFile* file, int mode, int* out) {
  if (!hfz_valid(file)) return HFZ_E_NOT_VALID;
  if (out == nullptr || mode < 0 || mode > 2) return HFZ_E_INVALID_INPUT;
  if (mode != 0) {
    int rc = hfzloc_call_FIP(file, HfzGetFileVersion, mode, out);
    if (rc != -1) return rc;
  }
  *out = file->version;
  return 0;
}
