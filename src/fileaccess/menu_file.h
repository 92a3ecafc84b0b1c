// Menu files: a directory's title, item order, labels and descriptions for
// the file dialogs.
//
// A menu file is text read line by line (at most 260 bytes a line; the rest
// of a longer line is dropped) in the active code set:
//   % comment lines, any number before an entry
//   name line         one or two tokens; '#' inside a token stands for a blank
//   description line  up to its first newline, cut to 79 characters
//   translation line  a second-language description, or '#...' / blanks for none
// The first entry is the title entry. The file is "index.mnu" in the
// directory, else "<directory's base name>.mnu".
//
// The translated-menus and translated-help switches live in the OS services
// above this layer and are reached by name ("lang_menus_switch_get",
// "lang_help_switch_get"); unbound, both read as 0 (off).
//
// The entry record and the pointer stack are process-wide (host thread).
#pragma once

#include <cstdint>

#include "basictk/baselib/wchar16.h"
#include "fileaccess/hfz.h"

enum {
  MENU_KEY_MAX = 40,
  MENU_LABEL_MAX = 40,
  MENU_DESCRIPTION_MAX = 80,
  MENU_TITLE_MAX = 32,
  MENU_LINE_MAX = 260,
  MENU_ENTRY_EXTERNAL = 1,  // mode: the texts are held elsewhere
};

struct menu_file_entry {
  wchar16 key[MENU_KEY_MAX];          // first token, upper case
  wchar16 label[MENU_LABEL_MAX];
  wchar16 description[MENU_DESCRIPTION_MAX];
  int16_t mode;
  // Mode 1: where the three texts are (not owned).
  const wchar16* external_key;
  const wchar16* external_label;
  const wchar16* external_description;
};

// menu: an allocated object the caller owns (it becomes the menu file);
// title: 32 units or null. Answers the last open's status (0 = open, the
// title entry read). A file without a title entry is closed again and
// answers HFZ_E_QUIT.
int dir_menu_file_open(VykFile* menu, const VykFile* dir, wchar16* title);
int dir_has_menu_file(const wchar16* dir, wchar16* title);  // 1 or 0
// 0 under the common space (slot "PDM_COMMONSPACE"), else dir_has_menu_file.
int dir_offers_menu_file(const wchar16* dir);

// The next entry of an open menu file, in the module's record (overwritten
// by the next read); null at the end or for an incomplete entry.
menu_file_entry* menu_file_read_entry(VykFile* file);
void menu_entry_reset(menu_file_entry* entry, int mode);
const wchar16* menu_entry_key(const menu_file_entry* entry);
const wchar16* menu_entry_label(const menu_file_entry* entry);  // the key when empty
const wchar16* menu_entry_label_or_key(const menu_file_entry* entry);
const wchar16* menu_entry_description(const menu_file_entry* entry);

// ---- A fixed stack of pointers with hold counts (set once per process) ----
void menu_stack_set(void* const* pointers, int length);
int menu_stack_index(const void* pointer);  // highest position, or -1
int menu_stack_compare(const void* a, const void* b);
int menu_stack_is_top(const void* pointer);
int menu_stack_contains(const void* pointer);
int menu_stack_free_count(const void* pointer);
void menu_stack_hold(const void* pointer);
int menu_stack_release(const void* pointer);
