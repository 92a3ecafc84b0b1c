// Workspace object names: "workspace||name.ext.version", the list of known
// workspaces (the first is the current one) and the process-wide workspace
// words. Nothing in this system sets the mode or registers a workspace, so
// qualified names are recognised only after wksp_set_mode(0).
#pragma once

#include "basictk/baselib/wchar16.h"

enum { WKSP_DATA_WORDS = 10 };

struct WkspEntry {
  wchar16* name;  // owned, at most 63 characters
  int data[WKSP_DATA_WORDS];  // word 0 is 1, word 1 the ordering key
};

// ---- Process-wide words ----
int wksp_set_mode(int value);  // stores only while unset (-1); the old value
int wksp_mode_is_one();
int wksp_entries_changed();
int wksp_set_changed(int value);  // stored as 0 or 1, answered
int wksp_swap_option(int value);  // the old value
int wksp_get_option();            // 0 unless PDM_WORKSPACE is usable

int wksp_is_active();
int wksp_is_qualified_name(const wchar16* name);
int wksp_strip_qualifier(wchar16* text);

// ---- Entry list ----
int wksp_find_index(const wchar16* name);
int* wksp_find_entry(const wchar16* name);  // the data words or null
int wksp_add_entry(const wchar16* name, const int* data);  // 0; -2; -5
int wksp_remove_entry(const wchar16* name);                // 0; -4
int wksp_change_entry(WkspEntry* entry, int action);       // 1 insert, 0 remove
void wksp_clear_entries();
int wksp_entry_count();
// The listing and lookup functions a workspace's host keeps in its entry's
// data words 2 and 3 are the host's; this layer only stores them.

const wchar16* get_workspace_name();
wchar16* wksp_get_label(wchar16* buffer);
const wchar16* wksp_make_label(const wchar16* workspace);

// ---- Names ----
int wksp_parse_obj_name(const wchar16* name, wchar16** qualifier, wchar16** base,
                        wchar16** extension, wchar16** version);  // 0; 11
int wksp_split_obj_name(const wchar16* name, wchar16** workspace, wchar16** name_ext);
int wksp_make_obj_name(const wchar16* workspace, const wchar16* name, const wchar16* extension,
                       int version, wchar16* out);  // 0; 11
int wksp_is_product_name(const wchar16* name);
const wchar16* wksp_product_name();
