// Dialog methods of the standard file-system and UNC locations.
//
// A host that shows file dialogs calls dirui_register_ui_methods with its
// eight kind labels; the two locations then answer the top-level folders
// (the list of drives, the network root), the display information of a
// folder and the top parent name. Nothing in this system registers them.
//
// This platform has one drive, the root "/", shown as this computer; drive
// letters do not exist. The UNC location claims no names here, so it adds
// no network root.
#pragma once

#include "fileaccess/hfz.h"

enum {
  DIRUI_LABEL_COUNT = 8,
  DIRUI_LABEL_COMPUTER = 0,
  DIRUI_LABEL_NETWORK = 1,
  DIRUI_LABEL_OTHER_DRIVE = 7,
  DIRUI_LABEL_MAX = 64,  // bytes kept of each label
  MSG_DIRUI_NETWORK = 14991401,
};

// Answers whether the network root is shown (called with the folders
// method's argument).
typedef int (*DiruiNetworkFilter)(int argument);

// labels: DIRUI_LABEL_COUNT texts (null: keep empty). Stores the labels and
// the filter on every call; the first call registers the methods of both
// locations and answers the UNC registration's result, later calls 0.
int dirui_register_ui_methods(const char* const* labels, DiruiNetworkFilter filter);
int dirui_register_std_fs_ui_methods();  // 1, 0 when type 1 is missing
int dirui_register_unc_ui_methods();     // 1, 0 when type 4 is missing
const char* dirui_kind_label(int index);  // "" outside 0..7

// The methods (also callable directly). list: VykFile*** (an expandable array).
int stdfs_top_level_folders(void* list, void* argument);
// path: narrow (260), name: 16-bit (260), kind: narrow (64). 0 answered, 1 not.
int stdfs_get_ui_info(VykFile* file, VykFile* folder, void* path, void* name, void* kind,
                      void* extra);
int stdfs_top_parent_name(VykFile* file, void* out);
int unc_top_level_folders(void* list, void* argument);
int unc_get_ui_info(VykFile* file, VykFile* folder, void* path, void* name, void* kind,
                    void* extra);
int unc_top_parent_name(VykFile* file, void* out);
