// Calls the object core relies on, declared in one place for it.
//
// The open, close and read calls are defined by hfz_io.cpp, the standard
// file system's registration by hfz_std.cpp (declared in hfz_std.h), the
// directory calls by hfz_dir.cpp (fileaccess/hfz_dir.h) and the version
// call by hfz_scan.cpp (fileaccess/hfz_scan.h).
#pragma once

#include "fileaccess/hfz.h"
#include "fileaccess/hfz_std.h"  // hfzfs_register_std_filesystem, hfzfs_register_unc, hfzfs_is_drive_relative

int hfz_open(VykFile* file, int kind, const char* mode);
int hfz_open_ex(VykFile* file, int kind, int flags, int permission);
int hfz_close(VykFile* file);
int hfz_read_file(VykFile* file, int size, int* count, void* buffer);

VykFile* hfz_current_dir();             // null when it cannot be made
VykFile* hfz_current_dir_if_made();     // null before the first hfz_current_dir
int hfz_home_dir(VykFile* destination);  // 0; 1 none; 11 invalid
int hfz_make_absolute(VykFile* file);

// mode 0 own, 1 highest, 2 next free. 0; 9 bad mode or no out; 11.
int hfz_get_file_version(VykFile* file, int mode, int* out);
