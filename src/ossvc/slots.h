// Directory slots: named, case-blind places that hold one directory, a list
// of directories, the current directory, a nested search order, a library
// or the workspace. Searches name the slots to look in (search.h).
//
// Slot names are 16-bit text of at most 31 characters, compared in upper
// case. Slots are never removed and keep their address for the process, so
// texts handed out point into them. Debug code 1958 switches the traces on.
#pragma once

#include "basictk/baselib/wchar16.h"

struct VykFile;

enum {
  SLOT_NAME_MAX = 31,
  SLOT_PATH = 260,
  SLOT_LIST_MAX = 2047984 / (SLOT_PATH * 2),  // 3938
  SLOT_TRACE_CODE = 1958,
};
enum {
  SLOT_KIND_DIR = 0,
  SLOT_KIND_ORDER = 2,
  SLOT_KIND_CURRENT = 4,
  SLOT_KIND_LIST = 5,
  SLOT_KIND_DATABASE = 6,
  SLOT_KIND_LIBRARY = 7,
  SLOT_KIND_WORKSPACE = 8,
};

typedef wchar16 SlotPath[SLOT_PATH];

struct search_path_list {
  SlotPath* paths;   // count entries (null until the first addition)
  VykFile** files;   // parallel; null entry: stored without a valid object
  int count;         // -1 until the arrays exist
  int capacity;
};

struct search_component {
  int kind;
  wchar16 value[SLOT_PATH];
  void* link;  // kind 5: search_path_list*; kind 2: 16-bit order text
};

// ---- Store and single slots ----
void vyk_search_components_init();
// The library unloads: the store and its lock go (slots keep their
// addresses while it is loaded, so no stop frees them).
void vyk_search_components_unload();
search_component* vyk_search_component_find(const wchar16* name, int create);
int vyk_search_component_set(const wchar16* name, const wchar16* dir, int kind, void* link);
int vyk_search_component_set_simple(const wchar16* name, const wchar16* dir);
const wchar16* vyk_search_component_get(const wchar16* name);  // null: missing or empty
// Refreshes a kind-4 slot's value from the current directory.
void vyk_search_component_refresh(search_component* slot);

// ---- List slots ----
// dirs: narrow texts SLOT_PATH bytes apart, ended by an empty text; may be null.
int vyk_search_list_create(const wchar16* name, const char* dirs);
int vyk_search_component_add(const wchar16* name, const wchar16* text, int split);
int vyk_search_component_set_str(const char* name, const wchar16* text, int split);
int add_path_to_array(const wchar16* text, search_path_list* list, int split);
int add_path_to_array_low(const wchar16* text, search_path_list* list, int split, int keep_invalid);
int vyk_search_list_get(const wchar16* name, SlotPath** paths);
int vyk_search_list_get_str(const char* name, SlotPath** paths);
int vyk_search_list_contains(const wchar16* name, const wchar16* dir);
int vyk_search_list_contains_str(const char* name, const wchar16* dir);
int vyk_search_list_replace_str(const char* name, search_path_list* list);
int vyk_search_list_free_str(const char* name);
const wchar16* vyk_def_search_text();
wchar16** vyk_def_search_valid_dirs(int* count);

// ---- Named slots ----
const wchar16* vyk_plot_config_dir_get();
int vyk_font_dir_set(const wchar16* dir);
int vyk_symbol_dir_set(const wchar16* dir);
int vyk_dtl_setup_dir_set(const wchar16* dir);
int vyk_spool_dir_set(const wchar16* dir);
int vyk_cbltrm_dir_set(const wchar16* dir);
// -1 when the slot is missing, else the library switch's previous value.
int vyk_library_dir_enable();
int pdm_workspace_is_set();
int pdm_workspace_is_active();
int pdm_commonspace_is_set();
int temp_override_dir_set(const wchar16* dir);
int usr_object_dir_reset();

// ---- Standard and language directories ----
// 0; 100 when no system directory is set (nothing below it is made then).
int std_dirs_init();
void vyk_menu_dirs_init(const wchar16* app_dir, const char* language, int flag);
void vyk_text_dirs_init(const void* ignored, const char* language, int flag);
void vyk_help_dirs_init(const void* ignored, const char* language, int flag);
void vyk_obj_dir_init();

// ---- Search-path file ----
int search_path_file_read(const wchar16* path);
int search_path_file_option(const void* ignored, const wchar16* path);
wchar16** search_path_files_list(int* count);
int search_path_option(const void* ignored, const wchar16* dirs);

// ---- Programs along PATH ----
// Only absolute names and absolute PATH entries are looked at: never the
// current directory. 0; 4 not found; 100 no PATH or no name.
int path_find_program(const char* name, char* out);
int path_find_program_parent(const char* name, char* out);
const char* vyk_text_lang_dir(char* out);
