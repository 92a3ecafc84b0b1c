// Name and version filters of the file dialogs, listings of files of given
// types, operations on the versions of a file (name.ext.N), path helpers
// for opening, and the data file reader's preset block.
//
// Results said to be in a process-wide buffer or array are overwritten by
// the next call of the same operation; callers copy what they keep. All of
// it is used from the host's thread (unlocked).
#pragma once

#include <cstdint>

#include "basictk/baselib/wchar16.h"
#include "fileaccess/hfz.h"
#include "fileaccess/vyk_dirent.h"

// What list_files_of_types and its filters take: the version choice (-1
// every version, 0 only the highest of each name, N > 0 only version N),
// then where the listing's result goes.
struct ListingVersionFilter {
  int32_t version;
  void* result;  // list_files_of_types: the chunked array of 260-unit names
};

// ---- Filters (the directory name listing's filter form) ----
// patterns: a 16-bit comma-separated list; choice: int* version choice.
// 0 for "." and "..", over-long paths and invalid names; directories pass.
int listing_name_filter(const wchar16* dir, const wchar16* name, void* patterns, void* choice);
int listing_name_matches(const wchar16* ignored, const wchar16* name, const wchar16* pattern,
                         const int* choice);
// 1 for a sub-directory of dir whose name matches the pattern (case-blind).
int subdir_name_matches(const wchar16* dir, const wchar16* name, const wchar16* pattern);
// '*' as the only wildcard, case-sensitive; the last piece of a pattern
// that does not end in '*' must end the name.
int star_pattern_match(const wchar16* name, const wchar16* pattern);
// Object type of the three characters after the record's first 32-bit word.
int ext_record_obj_type(const void* record);
void cut_at_first_dot(wchar16* text);

// ---- Listings ----
// Files (never directories) of the given object types in dir, sorted;
// their names in a process-wide chunked array given through filter->result.
// 0 when the directory cannot be listed, nothing fits or more than 128000.
int list_files_of_types(const wchar16* dir, const int* types, int type_count,
                        ListingVersionFilter* filter);
// Keeps the entries the record's version choice asks for (entries sorted
// by comp_d_name); the number kept, closed up at the front.
int listing_version_filter(const void* ignored, vyk_dirent** entries,
                           const ListingVersionFilter* filter, int count);
// Indexes (from first on) of entries that are directories under device and
// dir; a process-wide array, its length in *out_count.
const int* listing_directory_indexes(vyk_dirent** entries, int count, int first,
                                     const wchar16* device, const wchar16* dir, int* out_count);
int listing_drop_directories(vyk_dirent** entries, int count, int first, const wchar16* device,
                             const wchar16* dir);
// Copies into the process-wide files and directories arrays; outputs may be null.
void listing_split_files_dirs(vyk_dirent** entries, int count, int first,
                              const wchar16* device, const wchar16* dir, vyk_dirent*** files,
                              int* file_count, vyk_dirent*** dirs, int* dir_count);
// Nulls the indexed entries and closes up the rest in order; the new count.
int listing_remove_indexes(vyk_dirent** entries, int count, const int* indexes, int index_count);

// ---- Versions (extension, when given, replaces the path's) ----
int delete_all_versions(const wchar16* path, const wchar16* extension);  // 1 on success
// Deletes every version but the highest, which then takes the base name
// (name.ext). 1 on success or when there is nothing to purge.
int purge_old_versions(const wchar16* path, const wchar16* extension);
// Process-wide buffers: the highest existing version's path (version 1
// when none exists; "" on failure) / the next free version's (null on
// failure; a path with a host part is answered as given).
const wchar16* highest_version_path(const wchar16* path, const wchar16* extension);
const wchar16* next_version_path(const wchar16* path, const wchar16* extension);
// Rewrites or appends name's version suffix as the highest existing + 1.
// name holds HFZ_PATH_MAX units. 1, or 0 when the result would not fit.
int name_set_next_version(wchar16* name);
int version_suffix_position(const wchar16* name);
// "%ws.%d" (version 1 for 0 or less) into out (HFZ_PATH_MAX units); 1, 0 when too long.
int name_with_version(const wchar16* name, int version, wchar16* out);

// ---- Paths ----
// A descriptor's content hints go to the file opened for it.
struct DbmsOp_Info;
// Full 16-bit path (out: HFZ_PATH_MAX) of the file to open: the named
// version, or the highest when none is named. 0; 4 not found; 89 it exists
// but is not writable and writing was asked; 0 with out untouched for a
// path no object can be made from.
int resolve_open_path(const wchar16* path, int object_type, int writing, wchar16* out,
                      const DbmsOp_Info* descriptor);
enum { RESOLVE_NOT_FOUND = 4, RESOLVE_NOT_WRITABLE = 89 };
int path_lower_name_ext(const wchar16* path, wchar16* out);  // 0
void path_keep_directory(wchar16* path);
// One line of any length (cut at VYK_WIDE_LINE_MAX units) into *holder (an
// expandable array of wchar16, made when null), newline dropped and
// terminated. 0, also at the end of a file after some text; else the read's code.
enum { VYK_WIDE_LINE_MAX = 262144 };
int read_line_wide_array(VykFile* file, wchar16** holder);

// ---- The data file reader's preset block ----
// While enabled, the reader's top-level structure read fills the structure
// the block's third word points to. Nothing in this system enables it.
enum { READER_PRESET_WORDS = 8 };
int reader_preset_get(intptr_t** block);  // the flag; *block set while enabled
void reader_preset_enable(int flag);
void reader_preset_fill(const intptr_t words[READER_PRESET_WORDS]);
void* reader_extra_get();
void reader_extra_set(void* value);
