// Popup menus: items with command ids and texts, submenus, and tracking.
//
// No menu is drawn and no user picks: tracking asks the chooser a test
// installed, which answers the command id to choose (0: nothing chosen).
// Without a chooser nothing is chosen. Menus live in one locked table.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win32/win32.h"

constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_POPUP = 0x0010;  // id_or_submenu is a menu
constexpr UINT MF_SEPARATOR = 0x0800;
constexpr UINT TPM_RIGHTBUTTON = 0x0002;
constexpr UINT TPM_RETURNCMD = 0x0100;

HMENU w32_create_popup_menu();
// Destroys the menu and its submenus.
BOOL w32_destroy_menu(HMENU menu);
// Appends an item: a command (MF_STRING), a submenu (MF_POPUP, which the
// menu then owns) or a separator.
BOOL w32_append_menu(HMENU menu, UINT flags, UINT_PTR id_or_submenu, const char16_t* text);
int w32_get_menu_item_count(HMENU menu);  // -1 for a bad menu
// The submenu of the item at a position, 0 when it has none.
HMENU w32_get_sub_menu(HMENU menu, int position);
// Gives the item with the command id (searched through the submenus) the
// submenu, which the menu then owns; the one it had is destroyed.
BOOL w32_set_menu_item_submenu(HMENU menu, UINT id, HMENU submenu);
// The text of the item with the command id (searched through submenus),
// cut to max - 1 characters and terminated; its length, 0 when not found.
int w32_get_menu_string(HMENU menu, UINT id, char16_t* buffer, int max, UINT flags);
// With TPM_RETURNCMD the chosen command id (0 for none); otherwise the
// chosen command goes to owner as WM_COMMAND and the answer is 1 when one
// was chosen.
int w32_track_popup_menu(HMENU menu, UINT flags, int x, int y, HWND owner);

// Tests: the chooser that tracking asks (null: nothing is chosen).
using W32MenuChooser = UINT (*)(HMENU menu, int x, int y, HWND owner, void* user);
void w32_set_menu_chooser(W32MenuChooser chooser, void* user);
