// The system name and directory, the standard directory slots set at
// start-up, directory resolution and the two path-text conversions.
//
// The directory slots live in the OS services above this layer; they reach
// it through the slot hooks that their start-up installs
// (hfz_set_slot_hooks). Until then the slot operations here answer
// HFZ_SLOTS_NOT_AVAILABLE (get_system_directory: null).
#pragma once

#include "basictk/baselib/wchar16.h"

struct VykFile;

enum { HFZ_SLOTS_NOT_AVAILABLE = -9 };

struct HfzSlotHooks {
  void (*init)();                                                  // the store exists
  int (*set)(const wchar16* slot, const wchar16* dir, int kind);   // 0
  const wchar16* (*get)(const wchar16* slot);                      // null: unset
  int (*workspace_is_set)();                                       // PDM_WORKSPACE usable
};
void hfz_set_slot_hooks(const HfzSlotHooks* hooks);  // copied; null clears
// The library unloads: the hooks are cleared and the state's lock goes.
void hfz_sysdirs_unload();
int hfz_slot_hooks_installed();
int hfz_slot_workspace_is_set();  // 0 without hooks
const wchar16* hfz_slot_get(const wchar16* slot);  // null: unset or no hooks

// ---- System name and directory ----
int init_system_directory(const char* system_name);  // 1
const char* system_dir_env_name();                   // "%s_DIRECTORY", per-thread buffer
// The value of "SYSTEM_DIRECTORY": as set, else $<SYSTEM>_DIRECTORY
// (VYK_DIRECTORY), else set to the folder above the running program's
// folder. Null, after the message "system directory not found, (check
// configuration)\n" on standard error, when there is none.
const wchar16* get_system_directory();
const char* system_name_get();
const wchar16* system_name_get_w();  // rotating buffer
// System directory + relative path ("/text/usascii"), made a full path that
// ends with '/'. 0; 1 no system directory; 9 too long.
int system_dir_subpath(const char* relative, wchar16* out);

// Once per process: SYSTEM_DIRECTORY (when given), VYK_STARTUP_DIR,
// USR_HOME_DIR and CURRENT_DIR (kind 4). Later calls answer 0.
int init_standard_dirs(const char* system_directory);
const wchar16* get_user_home_dir();  // empty when none

// 1 when the name names an existing directory (or is blank: the current
// directory); the full path goes to out (260) when given. The current
// directory is never changed.
int resolve_dir_path(const wchar16* name, wchar16* out);

// The current directory as 16-bit text (260); 0, 1 when it cannot be read.
int sysdirs_current_dir_w(wchar16* out);

int dir_make_absolute_or_workspace(VykFile* file);

// Results live in a per-direction buffer that the next call overwrites.
const wchar16* path_slash_to_windows(const wchar16* path);
const wchar16* path_windows_to_slash(const wchar16* path);
