// Minimal forms of the directory and version calls the object core relies
// on (see hfz_seam.h).
#include "fileaccess/hfz_seam.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "fileaccess/hfz_int.h"
#include "fileaccess/hfz_loc.h"
#include "fileaccess/hfz_path.h"

namespace {

// Builds one object each for the current and the home directory on first request and keeps both in
// the globals below, so a later change of working directory or of HOME goes unnoticed.
// hfz_home_dir hands out a copy, while hfz_current_dir returns the shared object itself, which
// callers must not free. hfz_make_absolute resolves against that object, and version queries go to
// the file's location first.
VykFile* g_current_dir = nullptr;
VykFile* g_home_dir = nullptr;

}  // namespace

// ---- Directories ----

VykFile* hfz_current_dir() {
  if (g_current_dir != nullptr) return g_current_dir;
  char path[HFZ_PATH_MAX];
  // The size passed is one byte short of the buffer, which leaves room for the '/' that strcat may
  // append below.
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

VykFile* hfz_current_dir_if_made() { return g_current_dir; }

int hfz_home_dir(VykFile* destination) {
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

int hfz_make_absolute(VykFile* file) {
  if (!hfz_valid(file)) return HFZ_E_NOT_VALID;
  // Drives keep no current directories here.
  if (hfzfs_is_drive_relative(file)) return 1;
  if (hfz_is_absolute(file)) return 0;
  VykFile* current = hfz_current_dir();
  if (current == nullptr) return 1;
  return hfz_resolve_rel(current, file);
}

// ---- Versions ----

int hfz_get_file_version(VykFile* file, int mode, int* out) {
  if (!hfz_valid(file)) return HFZ_E_NOT_VALID;
  if (out == nullptr || mode < 0 || mode > 2) return HFZ_E_INVALID_INPUT;
  if (mode != 0) {
    // An answer of -1 is not passed on: control falls through to the object's own number, the same
    // result mode 0 gives without asking the location.
    int rc = hfzloc_call_FIP(file, HfzGetFileVersion, mode, out);
    if (rc != -1) return rc;
  }
  *out = file->version;
  return 0;
}
