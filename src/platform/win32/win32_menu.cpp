// Popup menus in a locked table of handles.
#include "platform/win32/win32_menu.h"

#include <map>
#include <mutex>
#include <vector>

namespace {

// Keeps popup menus as item lists in one process-wide table keyed by handle, where items point to
// submenus by handle. Searching and destroying therefore walk from menu to menu through the table.
// Each public call holds the table's lock for its whole run, except tracking, which copies the
// chooser out and calls it unlocked.
struct Item {
  UINT id = 0;
  std::u16string text;
  HMENU submenu = 0;
  bool separator = false;
};
struct Menu {
  std::vector<Item> items;
};

struct Menus {
  std::mutex lock;
  std::map<HMENU, Menu> menus;
  HMENU next = 0x5000;
  W32MenuChooser chooser = nullptr;
  void* user = nullptr;
};
// Made on first use and never deleted, so the table outlives static destructors at exit.
Menus& menus() {
  static Menus* m = new Menus();
  return *m;
}

Menu* find(Menus& m, HMENU h) {
  auto it = m.menus.find(h);
  return it == m.menus.end() ? nullptr : &it->second;
}

// The submenu handles are copied first because the erase frees the items. Erasing before
// descending also means a menu reached twice is no longer found the second time.
void destroy_locked(Menus& m, HMENU h, int depth) {
  Menu* menu = find(m, h);
  if (!menu || depth > 64) return;
  std::vector<HMENU> subs;
  for (const Item& i : menu->items)
    if (i.submenu) subs.push_back(i.submenu);
  m.menus.erase(h);
  for (HMENU s : subs) destroy_locked(m, s, depth + 1);
}

// The item with the command id, depth first; submenus nest at most 64 deep.
Item* find_item(Menus& m, HMENU h, UINT id, int depth) {
  Menu* menu = find(m, h);
  if (!menu || depth > 64) return nullptr;
  // This level is tried before its submenus, so a match here wins over one in an earlier item's
  // submenu. Popup items keep id 0, so a search for 0 can meet them.
  for (Item& i : menu->items)
    if (!i.separator && i.id == id) return &i;
  for (Item& i : menu->items)
    if (i.submenu)
      if (Item* found = find_item(m, i.submenu, id, depth + 1)) return found;
  return nullptr;
}

}  // namespace

HMENU w32_create_popup_menu() {
  Menus& m = menus();
  std::lock_guard<std::mutex> hold(m.lock);
  // Handles count up and a destroyed one is not handed out again.
  HMENU h = m.next++;
  m.menus[h];
  return h;
}

BOOL w32_destroy_menu(HMENU menu) {
  Menus& m = menus();
  std::lock_guard<std::mutex> hold(m.lock);
  if (!find(m, menu)) return FALSE;
  destroy_locked(m, menu, 0);
  return TRUE;
}

BOOL w32_append_menu(HMENU menu, UINT flags, UINT_PTR id_or_submenu, const char16_t* text) {
  Menus& m = menus();
  std::lock_guard<std::mutex> hold(m.lock);
  Menu* target = find(m, menu);
  if (!target) return FALSE;
  Item item;
  // Tested first, so MF_SEPARATOR wins over MF_POPUP and id_or_submenu is ignored.
  if (flags & MF_SEPARATOR) {
    item.separator = true;
  } else if (flags & MF_POPUP) {
    if (!find(m, static_cast<HMENU>(id_or_submenu)) || id_or_submenu == menu) return FALSE;
    item.submenu = static_cast<HMENU>(id_or_submenu);
  } else {
    item.id = static_cast<UINT>(id_or_submenu);
  }
  if (text) item.text = text;
  target->items.push_back(std::move(item));
  return TRUE;
}

int w32_get_menu_item_count(HMENU menu) {
  Menus& m = menus();
  std::lock_guard<std::mutex> hold(m.lock);
  Menu* target = find(m, menu);
  return target ? static_cast<int>(target->items.size()) : -1;
}

HMENU w32_get_sub_menu(HMENU menu, int position) {
  Menus& m = menus();
  std::lock_guard<std::mutex> hold(m.lock);
  Menu* target = find(m, menu);
  if (!target || position < 0 || static_cast<size_t>(position) >= target->items.size()) return 0;
  return target->items[static_cast<size_t>(position)].submenu;
}

BOOL w32_set_menu_item_submenu(HMENU menu, UINT id, HMENU submenu) {
  Menus& m = menus();
  std::lock_guard<std::mutex> hold(m.lock);
  // Submenu 0 passes and detaches the present one.
  if (submenu && (!find(m, submenu) || submenu == menu)) return FALSE;
  Item* item = find_item(m, menu, id, 0);
  if (!item) return FALSE;
  HMENU old = item->submenu;
  item->submenu = submenu;
  // Setting the same submenu again must not destroy it, hence the comparison.
  if (old && old != submenu) destroy_locked(m, old, 0);
  return TRUE;
}

int w32_get_menu_string(HMENU menu, UINT id, char16_t* buffer, int max, UINT) {
  Menus& m = menus();
  std::lock_guard<std::mutex> hold(m.lock);
  Item* item = find_item(m, menu, id, 0);
  if (!item) {
    if (buffer && max > 0) buffer[0] = 0;
    return 0;
  }
  const int n = static_cast<int>(item->text.size());
  // Without room to write, the answer is the full length, uncut.
  if (!buffer || max <= 0) return n;
  // A text of 5 with max 4 copies 3 characters, ends at index 3 and answers 3.
  const int copy = n < max - 1 ? n : max - 1;
  for (int i = 0; i < copy; ++i) buffer[i] = item->text[static_cast<size_t>(i)];
  buffer[copy] = 0;
  return copy;
}

int w32_track_popup_menu(HMENU menu, UINT flags, int x, int y, HWND owner) {
  W32MenuChooser chooser;
  void* user;
  {
    Menus& m = menus();
    std::lock_guard<std::mutex> hold(m.lock);
    if (!find(m, menu)) return 0;
    chooser = m.chooser;
    user = m.user;
  }
  // Outside the lock: the chooser reads the menu.
  const UINT chosen = chooser ? chooser(menu, x, y, owner, user) : 0;
  if (flags & TPM_RETURNCMD) return static_cast<int>(chosen);
  // Posted, not sent, so the owner sees the command when it next takes messages.
  if (chosen && owner) w32_post_message(owner, WM_COMMAND, chosen, 0);
  return chosen ? 1 : 0;
}

void w32_set_menu_chooser(W32MenuChooser chooser, void* user) {
  Menus& m = menus();
  std::lock_guard<std::mutex> hold(m.lock);
  m.chooser = chooser;
  m.user = user;
}
