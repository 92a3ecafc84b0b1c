// Operating-system path, drive and registry services.
//
// Small services between the core's 16-bit paths and this system's files:
// deleting, testing and composing files by path through temporary
// file-access objects (each released before the call returns), path texts
// of Windows form for server locations, unique temporary names, drive
// information and the run mode.
//
// This system has one root and no drives: drive queries answer "no such
// drive", the drive list is empty and removable media are never found.
// Temporary names are made with mkstemp/mkdtemp: the file or directory is
// created with the name, so no other process can take it, and the
// environment is never changed. The registry reads and writes are in
// fileaccess/hfz_reg.h.
#pragma once

#include <cstdint>

#include "basictk/baselib/wchar16.h"
#include "fileaccess/hfz.h"
#include "fileaccess/hfz_reg.h"

// ---- By path ----
// The code of hfz_delete_file. lower_case: name and extension lower-cased;
// otherwise taken as given (type -6). Without a version in the path and
// without keep_version, the highest version goes.
int delete_file_by_wide_path(const wchar16* path, int lower_case, int keep_version);
int delete_file_w(const wchar16* path);          // lower-cased, as named; the code
int delete_file_w_exact(const wchar16* path);    // exactly as given; the code
int delete_file_w_highest(const wchar16* path);  // lower-cased; the code
char* get_cwd_narrow(char* buffer);              // 260; the buffer ("" on failure)
int get_current_dir_w(wchar16* buffer);          // 260; 1, or 0 when there is none
// Copies the file at source into dir (null: the current directory) under
// the given file name, replacing a file of that name; out (260) receives
// the new path. 0; HFZ_E_INVALID_INPUT for a missing argument or a name
// that is not one plain component ("", ".", "..", or holding "/" or "\\");
// HFZ_E_CANT_OPEN when the copy fails.
int hfz_copy_file_to_dir(const wchar16* source, const wchar16* name, const wchar16* dir, wchar16* out);
int set_current_dir_w(const wchar16* path);      // 1 changed, else 0
int file_exists_w(const wchar16* path);
int full_path_if_exists_w(const wchar16* path, wchar16* out);
int is_absolute_path_w(const wchar16* path);
int dir_writable_w(const wchar16* path);
int access_path(const char* path, int mode);
int path_is_directory(char* path);  // removes one trailing delimiter in place
int wpath_is_directory(const wchar16* path);
int wpath_kind(const wchar16* path);  // -1 unparsable or missing, 1 directory, 2 other
int dir_entry_is_directory_w(const wchar16* dir, const wchar16* name);
// A new object (the caller frees it), version 0; null on failure.
VykFile* new_object_with_extension_w(const wchar16* path, const wchar16* extension);
// Static buffer (overwritten by the next call); "" on failure.
const wchar16* get_full_path_of_name(const wchar16* path, const wchar16* extension);
// name and subdir may be null; out of 260 ("" on failure). 1 or 0.
int compose_path_w(const wchar16* name, const wchar16* dir, const wchar16* subdir, wchar16* out);

// ---- Path texts ----
// A Windows path for a host or drive (server locations); without either,
// this system's path. 0; 3 without output.
int make_os_path(const char* host, const char* drive, const char* dir, const char* name,
                 const char* extension, int version, char* out);
// Static buffers (overwritten by the next call); null for empty parts. 0;
// 11 for a path longer than 260 characters.
int split_path_static(const char* path, const char** dir, const char** name,
                      const char** extension, const char** version);
// Outputs may be null; texts of 260.
void split_os_path_w(const wchar16* path, wchar16* host, wchar16* device, wchar16* dir,
                     wchar16* name, wchar16* extension, int* version);
void split_version_w(const wchar16* name, int* version, wchar16* base);
int format_instance_name_narrow(const char* generic, const char* instance, char* out);
int file_matches_pattern(const char* pattern);

// ---- Temporary names ----
// The name of a new empty file (mode 0600) in dir (null: the system's
// directory for temporary files) beginning with prefix. 1 made, 0 not.
int make_temp_file_name(const char* dir, const char* prefix, char* out);
int make_temp_dir_name(const char* dir, const char* prefix, char* out);  // a new directory
// 16-bit: extension appended (".tmp" when null), so the file made is
// renamed to carry it. 0 also when the name lies outside dir.
int make_temp_file_name_w(const wchar16* dir, const wchar16* prefix, const wchar16* extension,
                          wchar16* out);
int temp_file_path_w(wchar16* out, const wchar16* dir, const wchar16* extension);
const char* hfz_system_temp_dir();  // $TMPDIR, else /tmp; no final '/'
int vyk_temp_path(char* out);       // 1 with the directory and a final '/'; 0 for null

// ---- Drives, run mode, registry ----
struct HfzDriveInfo {
  char volume[260];
  char server[260];
  char share[260];
  char file_system[32];
  char letter;
  int32_t drive_type;  // 1 no root, 2 removable, 3 fixed, 4 remote, 5 CD-ROM, 6 RAM disk
  int32_t media_type;
  int32_t size_class;  // 3, 5, 8 or -1
};
int get_drive_info(char letter, HfzDriveInfo* info, int query);  // 4: no such drive
int get_removable_media_type(char letter);                       // 0
int media_size_class(int media_type);
int list_drives(HfzDriveInfo** list);  // xar; appends none; its count
// Use 0..3: *list a static array, *count its length. 0; 100 another use.
int picture_type_list(int use, const int** list, int* count);
int picture_type_in_list(int use, int type);
void set_app_run_mode(int mode);
int get_app_run_mode();
// 1 made, 0 not made, -1 made but its owner could not be set.
int make_dir_like_parent_w(const wchar16* path, int keep_writable);
int ver_assoc_register_up_to(int version);
