// Versioned files and file lookup by path.
//
// name.ext is followed by ".N" for each saved version. vyk_get_highest_version
// answers 1 for a file that exists only without a suffix and 0 when none
// exists, so a caller that gets 1 also tries the unversioned name.
//
// Names are opened as given first; a lower-case variant is tried after. The
// error log "msgerror.txt" of these helpers is the message catalogue's
// (coretools/msg_cat.h: msg_append_error, msg_error_file_close,
// msg_error_logged).
#pragma once

#include <cstdint>
#include <cstdio>

#include "basictk/baselib/wchar16.h"
#include "fileaccess/hfz.h"

// ---- Versions ----
int vyk_get_highest_version(const wchar16* path, VykFile* dir, int type);
int get_highest_version_of(const wchar16* path);
int get_highest_version_c(const char* path);
// OUT *out: a new xar of int16 versions, ascending, version 0 given as 1
// (the caller releases it with XAR_FREE); null when the count is 0 or less.
int vyk_get_all_versions(const wchar16* path, int16_t** out);
int name_has_version(const wchar16* path);
int strip_version_suffix_w(const wchar16* path, wchar16* out);  // 1
int strip_version_number(char* path);  // the version cut off, else 0
int lower_last_component_w(const wchar16* path, wchar16* out);  // 1

// ---- Opening (C streams through the tracked wrappers) ----
// version 0 chooses (highest for reading, next for writing), > 0 that
// version, < 0 the path as it stands. Null after the last fallback.
FILE* vyk_spg_fopen(const wchar16* path, int version, const char* mode);
FILE* vyk_spg_fopen_c(const char* path, int version, const char* mode);
FILE* vyk_spg_try_rol_fopen(const wchar16* path, wchar16* opened, int* version);
FILE* spg_open_read(const wchar16* path, wchar16* opened);
FILE* fopen_lower_case(const wchar16* path, const char* mode);
int open_lower_case(const wchar16* path, int flags, int permission);  // descriptor or -1
FILE* open_for_reading_or_report(const wchar16* path, int key, int report);

// ---- Existence, access and times ----
int exists_with_full_path(const wchar16* path, wchar16* out);
// Tries the object as named, then case variants of name and extension on
// a case-sensitive location; the object is left naming what was found.
int exists_in_any_case(VykFile* file);
int exists_or_unversioned(VykFile* file);
int access_by_path(const wchar16* path, int mode);  // 0 allowed, -1 not
int set_read_only_by_path(const wchar16* path, int writable);
int file_mtime_by_path(const wchar16* path, int64_t* time);  // 1 read, 0 not
int file_ctime_by_path(const wchar16* path, int64_t* time);

// ---- By-path wrappers: the operation's code, 9 when no object was made ----
int rename_by_path(const char* from, const char* to);
// The destination tree is moved aside, not deleted, until the move has
// succeeded; a failed move puts it back.
int move_dir_by_path(const char* from, const char* to);
int remove_dir_by_path(const char* dir, int force, int recursive);  // 1 removed, else 0
int remove_dir_tree_by_path(const char* dir, int force);
int remove_dir_tree_by_path_w(const wchar16* dir, int force);
int remove_dir_tree_by_path_w2(const wchar16* dir, int force);
int empty_dir_by_path(const char* dir, int force);  // 1 emptied, else 0

// ---- Search lists (keys 1 to 7) ----
int search_list_add_dir(int key, const wchar16* dir);  // 1, 0 for a key without slot
int search_list_find_file(const wchar16* name, int key, wchar16* out);

// ---- Registry values of regression tests ----
// String values under the maker's key in the current user's hive; while the
// debug code is of the 9029 family the key is the regression-test key.
// vyk_reg_get_string answers 0 when the value does not fit buffer[size].
const char* vyk_reg_regtest_key();
int vyk_reg_set_string(const char* key, const char* value_name, const char* text);
int vyk_reg_get_string(const char* key, const char* value_name, char* buffer, int size);
int vyk_reg_delete(const char* key, const char* value_name);
