// Searching along slot orders: "SLOT_A,SLOT_B," names the slots to look in,
// in turn; a directory already searched within one search is skipped, and
// so is every directory below a searched database (kind 6).
#pragma once

#include <vector>

#include "basictk/baselib/wchar16.h"
#include "ossvc/slots.h"

struct VykFile;

struct PathMatch {
  wchar16 path[SLOT_PATH];
  int kind;  // kind 4 is kept as 0
};
typedef std::vector<PathMatch> PathMatchList;

// Push (flag 1) gives the holder a list from the process-wide stack; pop
// (flag 0) empties it. Pops must come in the reverse order of pushes.
void init_or_clear_path_match_info(PathMatchList** holder, int flag);
// 1 when the directory is to be skipped; with add, a new one is recorded.
int add_check_path_match(const wchar16* dir, int kind, int add, PathMatchList** holder);
int vyk_search_component_check(const wchar16* slot, int create, PathMatchList** holder, int add,
                               search_component** out);

// A null-terminated array of the order's directory texts (pointing into the
// slots), or null when it has none. The array is the process-wide one.
const wchar16* const* vyk_search_order_expand(const char* order);
typedef void (*SearchDirVisitor)(const wchar16* dir, void* user);
void search_path_list_visit(const char* order, SearchDirVisitor visit, void* user);

// Only each slot's own value is looked at: no lists, libraries, workspaces
// or versions. 1 and the path (260) when found, else 0.
int vyk_perform_search_no_ver(const wchar16* name, const wchar16* extension, const char* order,
                              int lower_case, wchar16* out);
// 0 when the object was opened in one of the order's directories, else 1.
int hfz_search_fopen(VykFile* file, const wchar16* order, const char* mode, int version);

// ---- Library catalogues ----
// The catalogue of a library directory: its last component with '.' made
// '_', extension "ctg", version 1. 0 and the name; 1 when there is none.
int library_catalogue_name(char* out, const VykFile* dir);
// 1 when the catalogue holds the name object's type and base name (the
// name object then names the file in the record's sub-directory).
int library_catalogue_find(VykFile* catalogue, VykFile* name);
int library_catalogue_bsearch(int first, int last, int type, const char* name, VykFile* catalogue,
                              int record_length);
int library_catalogue_lookup(VykFile* dir, VykFile* name, const wchar16* generic, int* count);
// A one-path result (new[], SLOT_PATH units, released with delete[]) or null.
SlotPath* library_search(const wchar16* dir, const wchar16* name, const wchar16* generic, int* count);

// ---- Searches with versions ----
// Result arrays: new[] arrays of count paths, released with
// vyk_search_result_free; null when nothing was found.
void vyk_search_result_free(SlotPath* result);
int vyk_resolve_version(const wchar16* path, wchar16* out, int take_highest, VykFile* dir,
                        const wchar16* type_name);  // the version, or -1
int vyk_resolve_version_simple(const wchar16* path, wchar16* out, int take_highest);
int vyk_path_version(const wchar16* path);
int vyk_highest_version_path(const wchar16* path, wchar16* out);
int name_ext_obj_type(const wchar16* name);
SlotPath* search_dir_matches(const wchar16* dir, VykFile* dir_object, const wchar16* name,
                             int* count, int first_only);
SlotPath* search_dir_for_file(const wchar16* dir, const wchar16* name, int* count, int first_only);
SlotPath* vyk_search_array_list_search(search_component* slot, const wchar16* name, int* count,
                                       int first_only, PathMatchList** holder);
SlotPath* vyk_search_component_matches(const wchar16* slot_name, search_component* slot,
                                       const wchar16* name, const wchar16* generic, int* count,
                                       int first_only, PathMatchList** holder);
SlotPath* vyk_search_order_matches(const wchar16* order, const wchar16* name,
                                   const wchar16* generic, int* count, int first_only,
                                   PathMatchList** holder);
SlotPath* vyk_search_order_find(const wchar16* order, const wchar16* name, int* count,
                                int first_only);
SlotPath* vyk_perform_search_first(const wchar16* order, const wchar16* name,
                                   const wchar16* generic);
// 1 and the full path (260) of the first match along the order, else 0.
int vyk_perform_search(const wchar16* name, const wchar16* extension, const char* order,
                       wchar16* out);
// The workspace search: nothing while no workspace is registered.
SlotPath* workspace_search(const wchar16* name, int* count);
int search_retry_bad_dirs_enable();
