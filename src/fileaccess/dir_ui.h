// Directory search results cache of the file dialogs.
//
// A request (directory, name pattern, scan flags, version mode) answers a
// numbered result holding the scanned items as file-access objects. Results
// are cached by request and handed out with counted references: an equal
// request while a result is valid gets the same number and one more
// reference. A result is valid while its number is linked to the directory
// object it was asked for (attached data of this module): when that object
// is freed or its attached data dropped, its results leave the cache, and
// a result nobody holds is freed. A request without a directory lists the
// top-level folders of every location.
//
// Result numbers stay stable for the process; records are reused through a
// free chain. The caller does not free the arrays it is given: they belong
// to the result and stay valid until its last reference is given back.
// Process-wide and unlocked (host thread).
#pragma once

#include <cstdint>

#include "basictk/baselib/wchar16.h"
#include "fileaccess/dlg_list.h"
#include "fileaccess/hfz.h"

enum {
  DIR_UI_VERSIONS = 3,           // version mode: items carry their version numbers
  DIR_UI_INSTANCE_NAMES = 0x20,  // scan flag: ask for instance names
  DIR_UI_TRACE_CODE = 58467,
  DIR_UI_ALLOW_EVENT = 4,        // notification kind of "coreutils_fileutils"
};

// The kind-name hook: writes a display name for an object type (room 260).
typedef void (*DirUiTypeNameHook)(int object_type, char* out);
// Kind-4 notifications of "coreutils_fileutils": answer 0 to refuse a directory.
typedef int (*DirUiAllowFunc)(int id, intptr_t data, VykFile* dir);

// The result's number (>= 0), or -1 when no record could be made. count and
// files (may be null) receive the item count and the files array.
int vyk_dir_ui_entries(VykFile* dir, int flags, const wchar16* pattern, int version_mode,
                       int* count, VykFile*** files);
// As vyk_dir_ui_entries, then the requested texts (outputs may be null),
// made once per result: full narrow paths, 16-bit names, narrow kind names.
int vyk_dir_ui_entries_ex(VykFile* dir, int flags, const wchar16* pattern, int version_mode,
                          int* count, VykFile*** files, char*** paths, wchar16*** names,
                          char*** type_names);
// Gives back one reference; releasing more than held is reported and ignored.
void vyk_dir_ui_release_results(int number);
int vdui_perform_search(int number, int* count, VykFile*** files);

void dir_ui_set_type_name_hook(DirUiTypeNameHook hook);
int dir_ui_result_is_valid(int number);
int dir_ui_result_compare(int a, int b);
int dir_ui_dump_results();
int dir_ui_dump_result(int number);
int dir_ui_slot_is_free(int number);
int dir_ui_result_references(int number);  // -1 free or out of range
// 1 unless a kind-4 notification of "coreutils_fileutils" refuses the
// directory (a file's: its parent).
int dir_ui_dir_allowed(VykFile* file);
// name: 260 units; path and kind: 260 bytes. A directory's location may
// answer for itself (HfzGetUIInfo: narrow path, 16-bit name, narrow kind).
int dir_ui_describe_file(VykFile* file, int with_versions, char* path, wchar16* name, char* kind);
int fileutils_notify_app();  // the notification key of "coreutils_fileutils"
