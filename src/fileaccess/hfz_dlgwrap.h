// Wrappers through which the file dialogs ask the locations for top-level
// folders, detail columns and browser settings. Each answers 11 for an
// invalid object unless said otherwise, else the method's answer (-1 when
// the location lacks it).
#pragma once

#include "fileaccess/hfz.h"

// Lists are expandable arrays (coretools/xar.h) of VykFile*; the caller
// frees one with hfz_free_object_list.
// OUT *list: the folders every registered location and the dialogs' manager
// named. 0; 2 (list freed, null) when none did.
int hfz_top_level_folders(VykFile*** list, void* box);
void hfz_free_object_list(VykFile*** list);
int hfz_get_ui_info(VykFile* file, VykFile* folder, char* name, void* out1, void* out2);
int hfz_top_parent_name(VykFile* file, char* name);
int hfz_get_browser_config_vals(void* a, void* b);
// OUT: three new lists (xar of pointers) that every location adds to.
int hfz_get_browser_shortcuts(void* box, void** list1, void** list2, void** list3);
int hfz_dir_allowed_disp_modes(VykFile* dir, void* out1, void* out2);  // 1 for invalid
int hfz_dir_num_detail_columns(VykFile* dir, int* count);
int hfz_dir_get_column_info(VykFile* dir, void* a, int b, void* c, void* d, void* e, void* f);
int hfz_dir_get_entry_info(VykFile* dir, VykFile* entry, int a, int b, int c, void* d, void* e,
                           void* f, void* g);
int hfz_dir_rls_entry_info(VykFile* dir, void* information);
int hfz_dir_has_detail_configs(VykFile* dir, void* a, void* b);  // 1 only for the method's 1
// OUT *names, *wide_names: new lists (xar of pointers) filled by the method.
int hfz_dir_get_detail_configs(VykFile* dir, void** names, void** wide_names, void* a, void* b);
int hfz_dir_set_detail_config(VykFile* dir, void* a, void* b);
// One value per location type (12); each non-null one goes to its type.
int hfz_dir_free_detail_config_data(void* const* values);
int hfz_get_properties_url(VykFile* file, char* url);
int hfz_get_properties_url_w(VykFile* file, char* url);
int hfz_loc_uses_inst_index(VykFile* file);
