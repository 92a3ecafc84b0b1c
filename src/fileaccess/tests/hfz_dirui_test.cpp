// Dialog methods of the standard location: the drive list as the only
// top-level folder, its display information and the top parent name.
#include <cstring>
#include <gtest/gtest.h>

#include <string>

#include "basictk/baselib/ziz_text.h"
#include "basictk/ctmemmgr/xar.h"
#include "fileaccess/dir_ui.h"
#include "fileaccess/hfz_dirui.h"
#include "fileaccess/hfz_dlgwrap.h"
#include "fileaccess/hfz_path.h"
#include "basictk/baselib/wchar16.h"

TEST(DialogMethods, DriveListAsTheTopLevelFolder) {
  // The position in the array is the kind: DIRUI_LABEL_OTHER_DRIVE picks the last label, "Disk".
  // Index 8 is one past the eight labels and gives an empty string.
  const char* const labels[DIRUI_LABEL_COUNT] = {"Computer", "Network", "Removable", "Floppy",
                                                 "Drive",    "Net drive", "CD", "Disk"};
  dirui_register_ui_methods(labels, nullptr);
  // The result of the first call is left unchecked; what matters is that a repeated registration
  // is turned down with 0.
  EXPECT_EQ(dirui_register_ui_methods(labels, nullptr), 0) << "registered once";
  EXPECT_STREQ(dirui_kind_label(DIRUI_LABEL_OTHER_DRIVE), "Disk");
  EXPECT_STREQ(dirui_kind_label(8), "");

  VykFile** list = nullptr;
  ASSERT_EQ(hfz_top_level_folders(&list, nullptr), 0);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(XAR_COUNT(&list), 1) << "the drives; no network root on this platform";
  VykFile* drives = list[0];
  char path[HFZ_PATH_MAX] = "", kind[DIRUI_LABEL_MAX] = "";
  wchar16 name[HFZ_PATH_MAX] = {};
  EXPECT_EQ(hfz_get_ui_info(drives, nullptr, path, name, kind), 0);
  EXPECT_STREQ(path, "hfzfs:drives");
  EXPECT_STREQ(kind, "Computer");
  std::string computer = wchar16_to_narrow(name);
  EXPECT_FALSE(computer.empty());
  // The computer's name has to arrive in lower case, so one ASCII capital fails the test.
  for (char c : computer) EXPECT_FALSE(c >= 'A' && c <= 'Z');
  char parent[HFZ_PATH_MAX] = "";
  // The drive list has nothing above it, so it is its own top parent.
  EXPECT_EQ(hfz_top_parent_name(drives, parent), 0);
  EXPECT_STREQ(parent, "hfzfs:drives");
  // Frees the objects together with the list, so drives may not be used after this.
  hfz_free_object_list(&list);

  VykFile* plain = hfz_new_dir_from_path("/tmp/");
  EXPECT_EQ(hfz_get_ui_info(plain, nullptr, path, name, kind), 1) << "only the drive list";
  hfz_free_vyk_file(&plain);

  // A search request without a directory lists the top-level folders.
  int count = 0;
  VykFile** files = nullptr;
  // The returned number stands for the stored results. The same request made again below yields
  // the same number, and each of the two requests is matched by one release at the end.
  int n = vyk_dir_ui_entries(nullptr, 2 | 4, u"*", 0, &count, &files);
  EXPECT_EQ(count, 1);
  char** paths = nullptr;
  EXPECT_EQ(vyk_dir_ui_entries_ex(nullptr, 2 | 4, u"*", 0, &count, &files, &paths, nullptr,
                                  nullptr),
            n);
  EXPECT_STREQ(paths[0], "hfzfs:drives");
  vyk_dir_ui_release_results(n);
  vyk_dir_ui_release_results(n);
}
