// Directory scans, file versions and attributes.
//
// A scan lists a directory into file-access objects that the layer owns:
// the result of one scan stays valid until the next scan (any thread), and
// the caller frees nothing. Scans are serialised by one lock.
//
// Versions: name.ext is version 0, name.ext.N version N for a valid N
// (decimal digits not starting with '0', or '-' and digits, fitting in 16
// bits). hfz_get_file_version: mode 0 the object's own number, 1 the
// highest existing, 2 the next free.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "basictk/baselib/wchar16.h"
#include "fileaccess/hfz.h"
#include "fileaccess/hfz_seam.h"  // hfz_get_file_version

// ---- Filters and scans ----
enum { HFZ_FILTER_PATTERN_MAX = 32 };
struct HfzFilter {
  char (*patterns)[HFZ_FILTER_PATTERN_MAX];  // owned; getmem
  int* typed;                                // 1: the pattern names a known type
  int count;
  int versions;        // 0 only the wanted version, 1 highest per name, else all
  int wanted_version;
};
// Scan flags.
enum {
  HFZ_SCAN_PRINT = 0x1,
  HFZ_SCAN_FILES = 0x2,
  HFZ_SCAN_DIRS = 0x4,
  HFZ_SCAN_SORT = 0x8,
  HFZ_SCAN_KEEP_OPEN = 0x10,
  HFZ_SCAN_INSTANCES = 0x20,
};
int hfz_filter_build(const wchar16* patterns, int versions, int wanted_version, HfzFilter* filter);
void hfz_filter_free(HfzFilter* filter);
// 0; 9 without outputs; 3 the directory cannot be opened (the previous
// result is then kept); 1 the sorted walk failed.
int hfz_scandir(VykFile* dir, int flags, const HfzFilter* filter, void* open_argument,
                int* count, VykFile*** list);
int hfz_scandir_filtered(VykFile* dir, int flags, const HfzFilter* filter, int* count,
                         VykFile*** list);
int hfz_scandir_patterns(VykFile* dir, int flags, const wchar16* patterns, int* count,
                         VykFile*** list, int versions);
void hfz_sort_versions(VykFile** list, int count);
// Name order (a directory after a file), then version order; 0 equal.
int hfzutl_comp_all_versions(const VykFile* file, const VykFile* other);

// ---- Versions ----
//   int hfz_get_file_version(VykFile* file, int mode, int* out);  (hfz_seam.h)
//     0; 2 mode 1 and no file; 7 the directory cannot be opened; 9 bad mode
//     or no output; 11.
// Every existing version number, in directory order, into *out (getmem;
// the caller releases it with rlsmem). The count, or -1 on failure.
int hfz_get_versions(VykFile* file, int** out);
// The valid version text of a name's last '.' part: its number, else -1.
int hfz_version_of_suffix(const char* text);

// ---- Attributes (the object's location methods) ----
int hfz_library_search(VykFile* file, VykFile* result, const char* text);
int hfz_setbuf(VykFile* file, char* buffer);
int hfz_setvbuf(VykFile* file, char* buffer, int mode, int size);
int hfz_access(VykFile* file, int mode);  // mode 0 exists, 2 writable, 4 readable; 1 allowed
int hfz_access_quiet(VykFile* file, int mode);
int hfz_access_ex(VykFile* file, int mode, int extension_flag);  // 0 for an invalid object
int hfz_get_file_time(VykFile* file, void* access, void* modify, void* change);
int hfz_get_mode(VykFile* file, int* mode);
int hfz_get_file_size(VykFile* file, int64_t* size);
int hfz_get_file_owners(VykFile* file, char* owner, char* group, char* owner2);
int hfz_chmod(VykFile* file, int mode);
int hfz_change_owner(VykFile* file, const char* owner, const char* group);
int hfz_get_avail_blocks(VykFile* file, int64_t* free_blocks, int64_t* block_size);
int hfz_get_free_space(VykFile* file, double* bytes);  // -1.0 on failure
int hfz_make_file_hidden(VykFile* file);  // 1 for a name not beginning with '.'
int hfz_make_file_read_only(VykFile* file, int writable);

// ---- The user-interface manager of the file dialogs ----
typedef int (*HfzUiFoldersHook)(void* list);
typedef int (*HfzUiNameHook)(VykFile* file, char* name);
typedef int (*HfzUiInfoHook)(VykFile* file, VykFile* other, void* a, void* b, void* c, void* d);
typedef int (*HfzUiParentHook)(VykFile* file, VykFile* parent);
void hfz_register_ui_mgr(HfzUiFoldersHook folders, HfzUiNameHook name, HfzUiInfoHook info,
                         HfzUiParentHook parent);
// The hooks' answers; 2 when no manager (or no such hook) is registered.
int hfz_ui_parent(VykFile* file, VykFile* parent);
int hfz_ui_folders(void* list);
int hfz_ui_name(VykFile* file, char* name);
int hfz_ui_info(VykFile* file, VykFile* other, void* a, void* b, void* c);

// ---- A forwarding location ----
// Registers for the type the stream methods of a location whose open
// handle slot holds another, open file-access object: each does the same
// on that inner object (closing frees it). A missing inner object answers
// 9 (-1 for the character operations). 1 registered, 0 refused.
int hfz_register_forwarding_location(int type);

// ---- Streams ----
//   int hfz_vfprintf(VykFile* file, const char* format, va_list args);  (hfz_io.h)
// hfz_fprintf that raises the toolkit's trap condition 8 when formatting
// or writing fails.
int hfz_fprintf_or_raise(VykFile* file, const char* format, ...);
// Rewrites a text file from one code set into the other, line by line
// through a temporary file: direction 1 from the core's (EUC) form into
// Shift-JIS, any other from Shift-JIS into the core's. version 0: the
// highest.
void hfz_convert_code_set(const wchar16* path, int version, int direction);
// Closes the object; after a read ("r") of a temporary copy whose name
// differs from the file's, deletes the copy. 0 closed, else -1.
int hfz_close_temp_copy(VykFile* file, const wchar16* file_name, const char* mode,
                        const wchar16* copy_name);
