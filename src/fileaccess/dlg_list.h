// Dialog entry lists: the records behind a host's file dialogs.
//
// dir_entry holds one chosen file or directory as two file-access objects
// (the directory it was found under, and the item), with an unpacked form
// that carries the item's name, location text and version as 16-bit text.
// menu_list is the list of items a dialog shows, filled from a directory
// scan, from the directory's menu file or from another list, and merged
// with instance names a data-management host reports ("search_for_instance_names"
// in the named-function registry; nothing in this system binds it).
//
// Both records own what they hold (objects, strings, arrays); results said
// to be in a process-wide buffer are overwritten by the next call of the
// same operation. Used from the host's thread (unlocked).
#pragma once

#include <cstdint>

#include "basictk/baselib/wchar16.h"
#include "fileaccess/hfz.h"
#include "fileaccess/vyk_dirent.h"

enum {
  DIR_ENTRY_NAME_MAX = 128,
  DIR_ENTRY_NO_ITEM = -2,       // version of an entry without an item
  MENU_LIST_TITLE_MAX = 32,
  MENU_LIST_DESCRIPTION = 80,
  MENU_INSTANCE_NAME = 74,       // units of one instance-name record
  MENU_LIST_EXTRA = 3,           // navigation items and terminator
};

// Catalogue messages of the dialogs.
enum : uint32_t {
  MSG_MENU_TOO_MANY = 14962731,
  MSG_MENU_HERE_LABEL = 14991407,
  MSG_MENU_UP_LABEL = 15007792,
  MSG_MENU_INSTANCE_FAILED = 15007788,
  MSG_MENU_EMPTY = 14979117,
  MSG_MENU_EMPTY_SESSION = 14979118,
};

struct dir_entry {
  int32_t version;   // while unpacked; -2 without an item
  wchar16* name;     // DIR_ENTRY_NAME_MAX units while unpacked, else null
  wchar16* location; // HFZ_PATH_MAX units while unpacked, else null
  VykFile* context;  // the directory the item was found under
  VykFile* item;
};

// ---- dir_entry (a null entry answers 0 or null unless said otherwise) ----
dir_entry* dir_entry_new();
int dir_entry_reset(dir_entry** holder);  // makes or re-initialises; 1
int dir_entry_free(dir_entry** holder);   // 1 when every release succeeded; holder cleared
int dir_entry_array_free(dir_entry*** holder);  // expandable array of entries; 1 when all freed
int dir_entry_copy_files(const dir_entry* source, dir_entry** target);  // 1
dir_entry* dir_entry_make(const VykFile* context, const wchar16* path, dir_entry* target);
dir_entry* dir_entry_make_from_parts(const wchar16* context_path, const wchar16* dir,
                                     const wchar16* name, const wchar16* extension);
int dir_entry_unpack(dir_entry* entry);  // 1 without item, else 0 or the location read's code
int dir_entry_pack(dir_entry* entry);    // 1 when the item's path was set from location + name
int dir_entry_release_strings(dir_entry* entry);  // 0
// out: HFZ_PATH_MAX units. 0; 11 null argument; else the file layer's code.
int dir_entry_context_location(const dir_entry* entry, wchar16* out);
int dir_entry_item_location(const dir_entry* entry, wchar16* out);
int dir_entry_has_context_location(const dir_entry* entry);
int dir_entry_has_item_location(const dir_entry* entry);
int dir_entry_full_path(const dir_entry* entry, wchar16* out);  // 1, 0
int dir_entry_equal(const dir_entry* a, const dir_entry* b);
int dir_entry_set_path(dir_entry** holder, const wchar16* path);        // 1 on success
int dir_entry_set_path_lower(dir_entry** holder, const wchar16* path);  // version -1
int dir_entry_set_context_path(const wchar16* path, dir_entry* entry);  // 0, 11, code
int dir_entry_version(const dir_entry* entry);  // -2 without entry or item
int dir_entry_set_version(dir_entry* entry, int version);  // 1
// Process-wide buffers of 260 units, one per operation; "" on failure.
const wchar16* dir_entry_name_ext(const dir_entry* entry);
const wchar16* dir_entry_base_name(const dir_entry* entry);
const wchar16* dir_entry_extension(const dir_entry* entry);
int dir_entry_set_name_ext(dir_entry* entry, const wchar16* name, const wchar16* extension);
int dir_entry_set_file_name(dir_entry* entry, const wchar16* file_name);
// item set: the name of the item resolved against the context; clear: of
// the context's own path. out: HFZ_PATH_MAX units. 1 on success.
int dir_entry_file_name(const dir_entry* entry, wchar16* out, int item);
// The item's full narrow path (HFZ_PATH_MAX) against base (or the context);
// with highest, a version of 0 or less becomes the highest existing one.
int dir_entry_resolve_path(const dir_entry* entry, const wchar16* base, int highest, char* out);
// Re-roots the entries under location_path: an entry whose item lies below
// it (same location type, its location string followed by the end or '/')
// gets that directory as context and the rest as its relative item path.
// 1; 0 for a negative count.
int dir_entry_array_reroot(dir_entry** entries, const char* location_path, int count);
// 1 when the directory (or, for a file, its parent directory) exists.
int dir_entry_check_exists(const wchar16* dir, const wchar16* file, dir_entry* entry);

// ---- menu_list ----
struct menu_list {
  int32_t count;                              // items, the terminator not counted
  wchar16 title[MENU_LIST_TITLE_MAX];
  wchar16** names;                            // owned strings, then the terminator's
  char** paths;                               // owned (search results only)
  const wchar16** labels;                     // not owned; null after the last item
  wchar16 (*descriptions)[MENU_LIST_DESCRIPTION];
  const wchar16** description_ptrs;           // into descriptions; null after the last
  char** type_names;                          // owned (search results only)
  int32_t extra_word;
  int32_t* object_types;                      // -5 directory, -1 unknown; may be absent
  int32_t* data_types;                        // data-file type, -2 unknown; may be absent
  VykFile** files;                            // owned (null allowed)
};

// One row of a filter table: data-file types accepted (100) or refused
// (101) for files of an object type.
struct ugc_type_filter {
  int32_t object_type;
  int32_t mode;
  int32_t count;
  const int32_t* types;
};
enum { UGC_FILTER_ACCEPT = 100, UGC_FILTER_REFUSE = 101 };

// Sees each file name the directory listing appends; may be null.
typedef void (*MenuNameCallback)(const wchar16* name, VykFile* file);
// After the menu-file listing: (path, names, count, argument) -> new count.
typedef int (*MenuPostFilter)(const wchar16* path, vyk_dirent** names, int count, void* argument);
// search_for_instance_names(location, pattern, list names, OUT records,
// OUT count): 0 success, 1 failure shown to the user.
typedef int (*MenuInstanceSearch)(const wchar16* location, const wchar16* pattern,
                                  wchar16* const* names,
                                  const wchar16 (**records)[MENU_INSTANCE_NAME], int* count);

struct file_dialog_state {
  VykFile* top;
  VykFile* current;
  int32_t always_up;
  VykDirentFilter name_filter;
  MenuPostFilter post_filter;
};

// 1, or 0 when the count had to be cut (reported; *wanted receives the cut count).
int init_menu_list(menu_list* list, const char* title, const wchar16* wide_title, int* wanted,
                   int extra, int with_types);
int menu_list_init(menu_list* list, const char* title, const wchar16* wide_title, int* wanted,
                   int extra, int with_types);
int menu_list_free(menu_list* list);  // 0
void menu_list_append(menu_list* list, const wchar16* name, const wchar16* label, VykFile* file,
                      int take_ownership);
void menu_list_insert_name(menu_list* list, int index, const wchar16* name);
int menu_list_from_directory(VykFile* dir, const VykFile* top, int here, int up,
                             const ugc_type_filter* filters, int filter_count, menu_list* list,
                             MenuNameCallback callback, int report_empty, const wchar16* pattern,
                             const int* version_mode, void* open_argument, int scan_flags);
// Merges found instance names into the list in name order; *count grows by found_count.
void merge_name_list(const char* location, int location_type, int* count,
                     const wchar16 (*found)[MENU_INSTANCE_NAME], int found_count, menu_list* list);
int menu_list_from_menu_file(const file_dialog_state* state, menu_list* list, int report_empty,
                             VykDirentOrder order, const wchar16* pattern, void* argument);
int menu_list_from_list(const wchar16* title, const menu_list* source, menu_list* list,
                        int report_empty);  // -1 for a null source
int file_dialog_list(const file_dialog_state* state, const ugc_type_filter* filters,
                     int filter_count, menu_list* list, MenuNameCallback callback,
                     int report_empty, const wchar16* pattern, const int* version_mode,
                     void* open_argument);
int file_dialog_list_files(const file_dialog_state* state, const ugc_type_filter* filters,
                           int filter_count, menu_list* list, MenuNameCallback callback,
                           int report_empty, const wchar16* pattern, const int* version_mode,
                           void* open_argument);
int menu_list_debug_dump(const menu_list* list);  // 0

int ugc_type_filter_accepts(VykFile* file, const ugc_type_filter* filters, int rows,
                            int* data_type);
int instance_search_enabled();
int instance_search_enable(int on);  // the previous value

int check_pointers(const void* a, const void* b);
int name_pointer_compare(const void* a, const void* b);  // two wchar16* const*
int menu_name_matches_listing(wchar16* menu_name, vyk_dirent* const* listing, int count);
int name_matches_pattern_list(const wchar16* name, const wchar16* patterns);

// The fixed navigation names.
const wchar16* menu_here_name();  // "HERE"
const wchar16* menu_up_name();    // "UP.."
