#include <gtest/gtest.h>

#include <string>

#include "platform/win32/win32_menu.h"

namespace {

UINT g_choice = 0;
HMENU g_seen = 0;
UINT choose(HMENU menu, int, int, HWND, void*) {
  g_seen = menu;
  return g_choice;
}

TEST(Win32Menu, ItemsSubmenusAndTracking) {
  HMENU top = w32_create_popup_menu();
  HMENU sub = w32_create_popup_menu();
  ASSERT_TRUE(w32_append_menu(sub, MF_STRING, 7, u"Seven"));
  ASSERT_TRUE(w32_append_menu(top, MF_STRING, 1, u"One"));
  ASSERT_TRUE(w32_append_menu(top, MF_SEPARATOR, 0, nullptr));
  ASSERT_TRUE(w32_append_menu(top, MF_POPUP, sub, u"More"));
  EXPECT_FALSE(w32_append_menu(top, MF_POPUP, top, u"Self"));
  EXPECT_EQ(w32_get_menu_item_count(top), 3);
  EXPECT_EQ(w32_get_sub_menu(top, 2), sub);
  EXPECT_EQ(w32_get_sub_menu(top, 0), 0u);

  char16_t text[4];
  EXPECT_EQ(w32_get_menu_string(top, 7, text, 4, MF_BYCOMMAND), 3);  // found in the submenu, cut
  EXPECT_EQ(std::u16string(text), u"Sev");
  EXPECT_EQ(w32_get_menu_string(top, 99, text, 4, MF_BYCOMMAND), 0);

  // An item's submenu is replaced; the old one goes.
  HMENU other = w32_create_popup_menu();
  ASSERT_TRUE(w32_append_menu(other, MF_STRING, 8, u"Eight"));
  EXPECT_TRUE(w32_set_menu_item_submenu(top, 1, other));
  HMENU third = w32_create_popup_menu();
  EXPECT_TRUE(w32_set_menu_item_submenu(top, 1, third));
  EXPECT_EQ(w32_get_menu_item_count(other), -1);

  // Nothing is chosen without a chooser; the chooser's answer otherwise.
  EXPECT_EQ(w32_track_popup_menu(top, TPM_RETURNCMD | TPM_RIGHTBUTTON, 5, 6, 0), 0);
  w32_set_menu_chooser(choose, nullptr);
  g_choice = 7;
  EXPECT_EQ(w32_track_popup_menu(top, TPM_RETURNCMD, 5, 6, 0), 7);
  EXPECT_EQ(g_seen, top);
  w32_set_menu_chooser(nullptr, nullptr);

  EXPECT_TRUE(w32_destroy_menu(top));
  EXPECT_EQ(w32_get_menu_item_count(sub), -1);
  EXPECT_FALSE(w32_destroy_menu(top));
}

}  // namespace
