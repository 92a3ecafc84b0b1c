// Internals shared by the whole-file, directory, scan and by-path
// operations.
#pragma once

#include <string>

#include "basictk/baselib/wchar16.h"

#include "fileaccess/hfz.h"
#include "fileaccess/hfz_int.h"

// A file-access object that lives for one call: made empty (standard file
// system, type -4) and released on every return. An open scratch object is
// closed first.
struct HfzScratch {
  VykFile f;
  HfzScratch();
  ~HfzScratch();
  HfzScratch(const HfzScratch&) = delete;
  HfzScratch& operator=(const HfzScratch&) = delete;
  VykFile* get() { return &f; }
};

// Debug code 9998 traces the layer's operations.
bool hfz_ops_trace();
// The object's path as this system names it (no host, names as given);
// false when it cannot be formed.
bool hfz_os_path_of(const VykFile* file, std::string* out);
// A symbolic link on the standard file system (never followed by removal).
bool hfz_is_symlink(const VykFile* file);
// Existence and write access through the location (HfzAccess).
bool hfz_exists(VykFile* file);
bool hfz_writable(VykFile* file);
// Drops the directory-cache listing of the object's directory when the
// object is not of the standard file system (whose wrappers do it).
void hfz_invalidate_unless_std(const VykFile* file);

// Owns an object made for one call: closed and freed on every return.
struct HfzOwned {
  VykFile* f;
  explicit HfzOwned(VykFile* file) : f(file) {}
  ~HfzOwned();
  HfzOwned(const HfzOwned&) = delete;
  HfzOwned& operator=(const HfzOwned&) = delete;
};

// Whole texts between 16-bit and narrow form (the active code set). The
// narrow form must be shorter than a path (260).
bool hfz_narrow_text(const std::u16string& text, std::string* out);
std::u16string hfz_wide_text(const char* text);
