// Wrappers of the dialogs' location methods.
#include "fileaccess/hfz_dlgwrap.h"

#include "basictk/ctmemmgr/xar.h"
#include "fileaccess/hfz_int.h"
#include "fileaccess/hfz_loc.h"
#include "fileaccess/hfz_scan.h"

// Carries the dialogs' questions to the methods of the file locations. A question about one object
// first checks that the object is valid and then goes to its location; a question about no
// particular object goes round the registered location types, from the highest number down to 1.
// For folders, display information and parent names an hfz_ui_ hook runs after the locations, so
// it works on what they produced. Lists handed out here belong to the caller.
int hfz_top_level_folders(VykFile*** list, void* box) {
  if (list == nullptr) return HFZ_E_INVALID_INPUT;
  *list = nullptr;
  for (int type = HFZ_LOC_TYPE_COUNT - 1; type >= 1; --type)
    if (hfz_loc_type_is_registered(type)) hfzloc_call_PP(type, HfzTopLevelFolders, list, box);
  hfz_ui_folders(list);
  if (*list == nullptr || XAR_COUNT(list) == 0) {
    hfz_free_object_list(list);
    return HFZ_E_NOT_FOUND;
  }
  return 0;
}

// The objects go first, because their pointers are stored in the array that XAR_FREE then gives
// back. A null list is accepted, which lets hfz_top_level_folders call this when nobody added a
// folder.
void hfz_free_object_list(VykFile*** list) {
  if (list == nullptr || *list == nullptr) return;
  for (int i = 0, n = XAR_COUNT(list); i < n; ++i) hfz_free_vyk_file(&(*list)[i]);
  XAR_FREE(list);
}

int hfz_get_ui_info(VykFile* file, VykFile* folder, char* name, void* out1, void* out2) {
  if (!hfz_valid(file)) return HFZ_E_NOT_VALID;
  char scratch_name[HFZ_PATH_MAX];
  intptr_t scratch1 = 0, scratch2 = 0;
  if (name == nullptr) name = scratch_name;
  if (out1 == nullptr) out1 = &scratch1;
  if (out2 == nullptr) out2 = &scratch2;
  int rc = hfzloc_call_FFPPPP(file, HfzGetUIInfo, folder, name, out1, out2, nullptr);
  // The hook runs only when both arguments are the same object, and after the location, so it gets
  // the buffers the location has already filled. Its own result is not used: rc stays the
  // location's answer.
  if (file == folder) hfz_ui_info(file, folder, name, out1, out2);
  return rc;
}

int hfz_top_parent_name(VykFile* file, char* name) {
  if (!hfz_valid(file)) return HFZ_E_NOT_VALID;
  int rc = hfzloc_call_FP(file, HfzTopParentName, name);
  // The hook gets the name even when the location failed, and the location's answer is still the
  // one returned.
  hfz_ui_name(file, name);
  return rc;
}

int hfz_get_browser_config_vals(void* a, void* b) {
  // Stays -1 when no type is registered. Each answer replaces the one before, so the caller gets
  // that of the lowest registered type.
  int rc = -1;
  for (int type = HFZ_LOC_TYPE_COUNT - 1; type >= 1; --type)
    if (hfz_loc_type_is_registered(type)) rc = hfzloc_call_PPP(type, HfzGetBrowserConfigVals, a, b, nullptr);
  return rc;
}

int hfz_get_browser_shortcuts(void* box, void** list1, void** list2, void** list3) {
  // All three pointers are checked before the first list is made, so a refused call allocates
  // nothing.
  if (list1 == nullptr || list2 == nullptr || list3 == nullptr) return HFZ_E_INVALID_INPUT;
  *list1 = xar_alloc(0, sizeof(void*), 5);
  *list2 = xar_alloc(0, sizeof(void*), 5);
  *list3 = xar_alloc(0, sizeof(void*), 5);
  void* lists[3] = {list1, list2, list3};
  for (int type = HFZ_LOC_TYPE_COUNT - 1; type >= 1; --type)
    if (hfz_loc_type_is_registered(type))
      hfzloc_call_PPPP(type, HfzGetBrowserShortcuts, box, lists[0], lists[1], lists[2]);
  return 0;
}

int hfz_dir_allowed_disp_modes(VykFile* dir, void* out1, void* out2) {
  if (!hfz_valid(dir)) return 1;
  return hfzloc_call_FPP(dir, HfzDirAllowedDispModes, out1, out2);
}

int hfz_dir_num_detail_columns(VykFile* dir, int* count) {
  if (!hfz_valid(dir)) return HFZ_E_NOT_VALID;
  return hfzloc_call_FP(dir, HfzDirNumDetailColumns, count);
}

int hfz_dir_get_column_info(VykFile* dir, void* a, int b, void* c, void* d, void* e, void* f) {
  if (!hfz_valid(dir)) return HFZ_E_NOT_VALID;
  return hfzloc_call_FPIPPPP(dir, HfzDirGetColumnInfo, a, b, c, d, e, f);
}

int hfz_dir_get_entry_info(VykFile* dir, VykFile* entry, int a, int b, int c, void* d, void* e,
                           void* f, void* g) {
  if (!hfz_valid(dir)) return HFZ_E_NOT_VALID;
  return hfzloc_call_FLFIIIPP(dir, HfzDirGetEntryInfo, entry, a, b, c, d, e, f, g);
}

int hfz_dir_rls_entry_info(VykFile* dir, void* information) {
  if (!hfz_valid(dir)) return HFZ_E_NOT_VALID;
  return hfzloc_call_FP(dir, HfzDirRlsEntryInfo, information);
}

int hfz_dir_has_detail_configs(VykFile* dir, void* a, void* b) {
  if (!hfz_valid(dir)) return 0;
  // A location without the method answers -1, which a plain truth test would take for yes; only an
  // exact 1 counts.
  return hfzloc_call_FPP(dir, HfzDirHasDetailConfigs, a, b) == 1 ? 1 : 0;
}

int hfz_dir_get_detail_configs(VykFile* dir, void** names, void** wide_names, void* a, void* b) {
  if (!hfz_valid(dir)) return HFZ_E_NOT_VALID;
  // Both lists are made before the method is asked, so the caller has them to free even when the
  // method fails.
  if (names == nullptr || wide_names == nullptr) return HFZ_E_INVALID_INPUT;
  *names = xar_alloc(0, sizeof(void*), 5);
  *wide_names = xar_alloc(0, sizeof(void*), 5);
  return hfzloc_call_FPPPP(dir, HfzDirGetDetailConfigs, names, wide_names, a, b);
}

int hfz_dir_set_detail_config(VykFile* dir, void* a, void* b) {
  if (!hfz_valid(dir)) return HFZ_E_NOT_VALID;
  return hfzloc_call_FPP(dir, HfzDirSetDetailConfig, a, b);
}

int hfz_dir_free_detail_config_data(void* const* values) {
  // values is indexed by type and needs HFZ_LOC_TYPE_COUNT elements. This loop starts at 0, unlike
  // the others here, so an entry for type 0 is passed on too.
  if (values == nullptr) return HFZ_E_INVALID_INPUT;
  for (int type = 0; type < HFZ_LOC_TYPE_COUNT; ++type)
    if (values[type] != nullptr) hfzloc_call_P(type, HfzDirFreeDetailConfigData, values[type]);
  return 0;
}

int hfz_get_properties_url(VykFile* file, char* url) {
  if (!hfz_valid(file)) return HFZ_E_NOT_VALID;
  return hfzloc_call_FP(file, HfzGetPropertiesURL, url);
}

// Takes the same narrow buffer and gives the same text as hfz_get_properties_url.
int hfz_get_properties_url_w(VykFile* file, char* url) { return hfz_get_properties_url(file, url); }

int hfz_loc_uses_inst_index(VykFile* file) {
  if (!hfz_valid(file)) return HFZ_E_NOT_VALID;
  return hfzloc_call_F(file, HfzLocUsesInstIndex);
}
