// Menu files: comments, tokens with '#', the language switches, the
// translation line, where the file is found, and the pointer stack.
#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "basictk/baselib/ziz_text.h"
#include "fileaccess/hfz_io.h"
#include "fileaccess/menu_file.h"
#include "fileaccess/tests/hfz_std_test_util.h"
#include "basictk/baselib/wchar16.h"
#include "basictk/bind/vyk_bind.h"

namespace {

int g_menus = 0;
int g_help = 0;
int menus_get() { return g_menus; }
int help_get() { return g_help; }

struct Switches {
  Switches(int menus, int help) {
    g_menus = menus;
    g_help = help;
    vyk_bind_as("lang_menus_switch_get", &menus_get);
    vyk_bind_as("lang_help_switch_get", &help_get);
  }
  ~Switches() {
    g_menus = 0;
    g_help = 0;
  }
};

struct Read {
  std::string key, label, description;
};

// Every entry of the file, title entry first.
std::vector<Read> read_all(const std::string& path) {
  std::vector<Read> out;
  VykFile* f = hfz_open_path(path.c_str(), "r", 4);
  if (f == nullptr) return out;
  while (menu_file_entry* e = menu_file_read_entry(f)) {
    out.push_back({wchar16_to_narrow(menu_entry_key(e)), wchar16_to_narrow(menu_entry_label(e)),
                   wchar16_to_narrow(menu_entry_description(e))});
  }
  hfz_close_and_free(&f);
  return out;
}

}  // namespace

TEST(MenuFile, EntriesWithCommentsHashesAndSwitches) {
  TempDir dir;
  const std::string text =
      "% leading comment\n"
      "% another\n"
      "parts\nThe parts menu\n#\n"
      "A#B\nFirst item\n   \n"
      "% between entries\n"
      "FOO BAR\nSecond item\nZweiter Eintrag\n"
      "cut\n" + std::string(100, 'd') + "\n#none\n";
  write_file(dir / "m.mnu", text);
  struct Case {
    const char* name;
    int menus, help;
    const char* foo_label;
    const char* foo_description;
  };
  const Case kCases[] = {
      {"switches off", 0, 0, "FOO", "Second item"},
      {"translated menus", 1, 0, "BAR", "Second item"},
      {"both names", 2, 1, "FOO (BAR)", "Zweiter Eintrag"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Switches s(c.menus, c.help);
    std::vector<Read> all = read_all(dir / "m.mnu");
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].key, "PARTS");
    EXPECT_EQ(all[1].key, "A B");
    EXPECT_EQ(all[1].label, "A B");
    EXPECT_EQ(all[1].description, "First item");  // a blank third line: no translation
    EXPECT_EQ(all[2].key, "FOO");
    EXPECT_EQ(all[2].label, c.foo_label);
    EXPECT_EQ(all[2].description, c.foo_description);
    EXPECT_EQ(all[3].description, std::string(79, 'd'));  // '#' third line keeps it
  }
}

TEST(MenuFile, OnlyCommentsBlankNameAndCutEntries) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string text;
    size_t entries;
  };
  const Case kCases[] = {
      {"only comments", "% one\n% two\n", 0},
      {"blank name line ends the reading", "T\nd\n#\n   \nx\n#\nLATER\nd\n#\n", 1},
      {"file ends inside an entry", "T\nd\n#\nHALF\n", 1},
      {"no translation line at the end", "T\nd\n", 1},
      {"long name line", std::string(400, 'n') + "\nd\n#\nNEXT\ne\n#\n", 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    write_file(dir / "c.mnu", c.text);
    EXPECT_EQ(read_all(dir / "c.mnu").size(), c.entries);
  }
  write_file(dir / "c.mnu", std::string(400, 'n') + "\nd\n#\n");
  std::vector<Read> all = read_all(dir / "c.mnu");
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].key, std::string(39, 'N'));
}

TEST(MenuFile, IndexFileBeforeTheDirectoryNamedOne) {
  TempDir top;
  std::string dir = top / "tools";
  mkdir(dir.c_str(), 0700);
  std::u16string wdir = wchar16_from_narrow(dir.c_str());
  wchar16 title[MENU_TITLE_MAX] = {};
  EXPECT_EQ(dir_has_menu_file(wdir.c_str(), title), 0);

  write_file(dir + "/tools.mnu", "named\nx\n#\n");
  EXPECT_EQ(dir_has_menu_file(wdir.c_str(), title), 1);
  EXPECT_EQ(wchar16_to_narrow(title), "NAMED");

  write_file(dir + "/index.mnu", "index\nx\n#\n");
  EXPECT_EQ(dir_has_menu_file(wdir.c_str(), title), 1);
  EXPECT_EQ(wchar16_to_narrow(title), "INDEX");
  EXPECT_EQ(dir_offers_menu_file(wdir.c_str()), 1);

  write_file(dir + "/index.mnu", "% nothing but a comment\n");
  write_file(dir + "/tools.mnu", "% nothing\n");
  EXPECT_EQ(dir_has_menu_file(wdir.c_str(), nullptr), 0) << "no title entry";
}

TEST(MenuStack, HoldsAndReleases) {
  int a = 0, b = 0, c = 0, other = 0;
  void* items[] = {&a, &b, &c};
  menu_stack_set(items, 3);
  void* again[] = {&other};
  menu_stack_set(again, 1);  // set once per process
  EXPECT_EQ(menu_stack_index(&b), 1);
  EXPECT_EQ(menu_stack_index(&other), -1);
  EXPECT_EQ(menu_stack_compare(&c, &a), 2);
  EXPECT_EQ(menu_stack_is_top(&c), 1);
  EXPECT_EQ(menu_stack_contains(&other), 0);
  menu_stack_hold(&b);
  EXPECT_EQ(menu_stack_free_count(&a), 0);
  EXPECT_EQ(menu_stack_free_count(&b), 0);
  EXPECT_EQ(menu_stack_free_count(&c), 1);
  EXPECT_EQ(menu_stack_release(&c), 2);  // c was never held
  EXPECT_EQ(menu_stack_free_count(&a), 1);
}
