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
