// Functions the core runtime reaches in the layers above it and in hosts.
//
// They are bound in the named-function registry (basictk/bind/vyk_pending.h
// names the layers' own); this table stands in front of it so that no
// message, search or start-up call looks a name up while it runs.
// ct_hooks_install fills it: the core start-up does, and so does every layer
// start-up that binds names of this table, after its bindings. A binding
// made later is seen only after the next install; the product installs
// before the background worker starts, and the table is read-only after.
//
// Every slot is the bound function, or null meaning "not available"; callers
// answer their own "not available" result without it.
#pragma once

#include "basictk/baselib/wchar16.h"

struct CoreHooks {
  int (*init_system_directory)(const char* name);  // "init_system_directory"
  const char* (*system_dir_env_name)();            // "system_dir_env_name"
  int (*init_standard_dirs)(const char* directory);  // "init_standard_dirs"
  int (*std_dirs_init)();                            // "std_dirs_init"
  // "vyk_perform_search_no_ver": (name, extension or null, slot order, flag,
  // out path); non-zero when found.
  int (*search_no_ver)(const wchar16* name, const wchar16* ext, const char* order, int flag,
                       wchar16* found);
  int (*lang_text_switch_get)();           // "lang_text_switch_get"
  int (*lang_text_switch_set)(int on);     // "lang_text_switch_set"
  int (*defer_locations)(int on);          // "hfz_defer_locations"
  int (*is_product_name)(const wchar16* reference);  // "wksp_is_product_name"
  int (*trail_comment)(const wchar16* text);         // "trl_comment_ws"
  int (*stop_action)();                              // "stop_action"
  int (*put_in_trail)(const wchar16* text, int cls);  // "msg_put_in_trl"
  int (*ui_beep)();                                   // "ui_beep"
};

const CoreHooks& core_hooks();

// Fills the table from the registry, replacing what it held.
void ct_hooks_install();
