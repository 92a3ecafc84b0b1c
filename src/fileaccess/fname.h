// File names and paths.
//
// The core's name grammar: an optional location (directory, or a
// workspace qualifier ending in "||"), a name, an optional instance name
// in angle brackets after a generic name ("bolt<m10>"), an optional
// extension after a dot and an optional version after a second dot.
//
// Parsers answer pointers into buffers of their own, one set per thread,
// overwritten by that thread's next call of the same parser; an absent part
// is a null pointer. Status codes: 0, 4 not found, 11 cannot parse, 92
// invalid input. Either '/' or '\\' separates directories in texts.
#pragma once

#include "basictk/baselib/wchar16.h"

enum { FNAME_E_NO_ERROR = 0, FNAME_E_NOT_FOUND = 4, FNAME_E_CANT_PARSE = 11,
       FNAME_E_INVALID_INPUT = 92 };

// ---- Splitting (outputs may be null) ----
int parse_os_filename(const wchar16* path, const wchar16** dir, const wchar16** name,
                      const wchar16** extension, const wchar16** version);
// A host-qualified name keeps its location (never taken for a local file).
int parse_filename(const wchar16* path, const wchar16** location, const wchar16** name,
                   const wchar16** extension, const wchar16** version);
int parse_name_ext_version(const wchar16* path, wchar16* location, wchar16* name,
                           wchar16* extension, wchar16* version);  // 1
int parse_filename_copy(const wchar16* path, wchar16* location, wchar16* name,
                        wchar16* extension, wchar16* version);  // 260, 66, 260, 4
int split_path_components(const wchar16* path, const wchar16** location, const wchar16** generic,
                          const wchar16** object, const wchar16** extension,
                          const wchar16** version);
int split_path_components_copy(const wchar16* path, wchar16* location, wchar16* generic,
                               wchar16* object, wchar16* extension, wchar16* version);
int split_instance_components(const wchar16* path, const wchar16** location,
                              const wchar16** generic, const wchar16** object,
                              const wchar16** extension, const wchar16** version);
int split_instance_name(const wchar16* path, wchar16* name, wchar16* instance);  // 260 each
int instance_file_path(const wchar16* path, wchar16* out);
int is_special_name_char(wchar16 c);
int has_special_name_chars(const wchar16* text);
int has_instance_brackets(const wchar16* path);
int split_dir_name_dotext_w(const wchar16* path, wchar16* dir, wchar16* name, wchar16* dotext);

// ---- Building ----
int format_object_name(const wchar16* generic, const wchar16* instance, int type, wchar16* out);
int format_object_name_no_type(const wchar16* generic, const wchar16* instance, wchar16* out);
// 1; 0 when the result would not fit (260).
int cat_dir_name_ext(const wchar16* dir, int location_type, const wchar16* name,
                     const wchar16* extension, int version, wchar16* out);
int cat_dir_name(const wchar16* dir, int location_type, const wchar16* name, int version,
                 wchar16* out);
int vyk_cat_full_path_name(const wchar16* host, const wchar16* device, const wchar16* dir,
                           const wchar16* name, int version, wchar16* out);
int vyk_cat_full_path_name_ext(const wchar16* host, const wchar16* device, const wchar16* dir,
                               const wchar16* name, const wchar16* extension, int version,
                               wchar16* out);
int format_system_id(wchar16* out);  // length + 1; 92 for null

// ---- Narrow path utilities (wide twins the same) ----
int path_parent_dir(const char* path, char* out);
int path_last_component(char* path, char* out);
int path_relative_to(const char* base, const char* path, char* out);
int path_join(const char* first, const char* second, char* out);
int path_join_trimmed(const char* first, const char* second, char* out);
int add_dir_delim(char* path, int capacity, char delimiter, int allow_empty);
int add_dir_delim_w(wchar16* path, int capacity, wchar16 delimiter, int allow_empty);
int remove_dir_delim(char* path, int keep_root);
int remove_dir_delim_w(wchar16* path, int keep_root);
int path_last_separator(const char* path, const char** out, int colon_counts, int after);
int path_last_separator_w(const wchar16* path, const wchar16** out, int colon_counts, int after);
int has_invalid_file_chars(const char* path);
int path_is_local_w(const wchar16* path);
int strip_extension(const char* path, char* out);
int strip_extension_w(const wchar16* path, wchar16* out);
int lower_file_name_w(const wchar16* path, wchar16* out);
int default_limit_64();
