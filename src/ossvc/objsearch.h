// The object search order: fourteen switches, each adding one group of slot
// names to one order text, rebuilt when a switch changed; the object
// searches along it.
#pragma once

#include "basictk/baselib/wchar16.h"

enum { OBJ_SEARCH_SWITCHES = 14, OBJ_ORDER_MAX = 273 };

struct ObjSearchSwitches {
  int changed;
  int on[OBJ_SEARCH_SWITCHES];  // in the order of the order text
};

int obj_search_usr_object_set(int on);
int obj_search_workspace_set(int on);
int obj_search_workspace_get();
int obj_search_commonspace_set(int on);
int obj_search_commonspace_get();
int obj_search_temp_override_set(int on);  // previous
int obj_search_current_set(int on);
int obj_search_format_set(int on);
int obj_search_trail_set(int on);    // previous
int obj_search_project_set(int on);  // previous
int obj_search_def_search_set(int on);
int obj_search_library_set(int on);  // previous
int obj_search_library_get();
int obj_search_texture_set(int on);   // previous
int obj_search_pip_set(int on);       // previous
int obj_search_template_set(int on);  // previous
int obj_search_view_sym_set(int on);  // previous

void obj_search_push();
void obj_search_pop();
int obj_search_is_pushed();
ObjSearchSwitches* obj_search_switches_move(ObjSearchSwitches* source, ObjSearchSwitches* target);
void obj_search_order_build();
int obj_search_order_changed();
// The order text, rebuilt first when a switch changed.
const char* obj_search_order_text();

// ---- Object searches ----
// 1 and the path (260) when the object was found along the object order.
int obj_search_along_order(int type, const wchar16* name, wchar16* out);
// The object search of the model display: user object directory,
// workspace, common space, the remote hook ("search_remote_obj_n_pom_list",
// bound by a host), current directory, then the object order. flag may be
// null. 1 when found.
int search_remote_obj_n_pom_list(int type, const wchar16* name, wchar16* out, int* flag);

// ---- Listings: each name once, from the directory of its highest version ----
// New[] arrays of count paths (260 units), released with delete[]; null when none.
wchar16 (*vyk_search_order_list_types(const int* types, int n, const char* order, int* count))[260];
wchar16 (*vyk_search_dirs_list(const char* pattern, const wchar16* const* dirs, int* count))[260];

// ---- Wildcard directory paths ----
// path (260) rewritten in place. 1 resolved (ends with '/'); 0 a component
// did not resolve; n when a pattern matched n directories.
int wildcard_dir_resolve(wchar16* path);
