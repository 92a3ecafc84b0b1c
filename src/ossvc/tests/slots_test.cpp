/*
 * Checks the search slots against real directories that the fixture's helpers create, going
 * through the public functions that set, read, extend and free slots. A slot is written under a
 * name and read back by that name, while list slots gather directories that are resolved and
 * compared before they are stored. Later tests cover what is built on the slots: the search path
 * file, the workspace queries and the order text. Slots, environment variables and the current
 * directory outlive a single call, so several tests first put the state they depend on into a
 * known form or put it back at the end.
 */
#include "ossvc/slots.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "config_test_util.h"
#include "fileaccess/hfz_sysdirs.h"
#include "ossvc/objsearch.h"

namespace {

class Slots : public ConfigDirTest {};

TEST_F(Slots, NamesAreCaseBlindAndDirectoriesResolved) {
  MakeDir("texts");
  std::u16string dir = WPath("texts");
  ASSERT_EQ(vyk_search_component_set_simple(u"sys_text_dir_t1", dir.c_str()), 0);
  // Compares the entries themselves, so both spellings must lead to one slot. Two null results
  // would also be equal; the value check that follows rules that out.
  EXPECT_EQ(vyk_search_component_find(u"SYS_TEXT_DIR_T1", 0),
            vyk_search_component_find(u"Sys_Text_Dir_T1", 0));
  EXPECT_EQ(N(vyk_search_component_get(u"SYS_TEXT_DIR_T1")), Path("texts"));
  EXPECT_EQ(vyk_search_component_find(u"NO_SUCH_SLOT_T1", 0), nullptr);
  EXPECT_EQ(vyk_search_component_get(u"NO_SUCH_SLOT_T1"), nullptr);

  struct Case {
    const char* name;
    std::string given;
    std::string stored;
  };
  const Case kCases[] = {
      {"trailing slash kept as given", Path("texts") + "/", Path("texts") + "/"},
      {"relative step resolved", Path("texts") + "/../texts", Path("texts")},
      {"missing directory kept as given", Path("nothing"), Path("nothing")},
      {"empty", "", ""},
  };
  // The cases reuse one slot, so each set also has to replace the value before it. The empty case
  // must stay last because the check after the loop reads what it left.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::u16string given = W(c.given);
    vyk_search_component_set_simple(u"SLOT_T1_CASES", given.c_str());
    // Reads the stored field directly, since the getter answers null for an empty value and the
    // last case could not be compared through it.
    EXPECT_EQ(N(vyk_search_component_find(u"SLOT_T1_CASES", 0)->value), c.stored);
  }
  // An empty value reads as missing.
  EXPECT_EQ(vyk_search_component_get(u"SLOT_T1_CASES"), nullptr);
}

TEST_F(Slots, ConfigurationValuesExpandVariables) {
  MakeDir("home_here");
  setenv("SLOTS_TEST_BASE", dir_.c_str(), 1);
  vyk_search_component_set_simple(u"SLOT_T2_VAR", u"$SLOTS_TEST_BASE/home_here");
  // The variable is still set at this point, so the test does not settle whether the expansion
  // happens on setting or on reading.
  EXPECT_EQ(N(vyk_search_component_get(u"SLOT_T2_VAR")), Path("home_here"));
  unsetenv("SLOTS_TEST_BASE");
}

TEST_F(Slots, CurrentDirectorySlotFollowsTheProcess) {
  MakeDir("one");
  MakeDir("two");
  vyk_search_component_set(u"SLOT_T3_CWD", u"", SLOT_KIND_CURRENT, nullptr);
  ASSERT_EQ(chdir(Path("one").c_str()), 0);
  EXPECT_EQ(N(vyk_search_component_get(u"SLOT_T3_CWD")), Path("one"));
  // The slot is not touched between the two moves, so the second answer shows that the directory
  // is looked up on reading and not kept from the first read.
  ASSERT_EQ(chdir(Path("two").c_str()), 0);
  EXPECT_EQ(N(vyk_search_component_get(u"SLOT_T3_CWD")), Path("two"));
}

TEST_F(Slots, ListsSplitQuoteAndSkipDuplicates) {
  for (const char* d : {"a", "b", "c", "with space"}) MakeDir(d);
  ASSERT_EQ(vyk_search_list_create(u"LIST_T4", nullptr), 0);
  SlotPath* paths = nullptr;
  EXPECT_EQ(vyk_search_list_get(u"LIST_T4", &paths), -1);  // no arrays before the first addition
  // One text mixes the separators semicolon, blank and comma; the quotes keep the blank inside the
  // last name from splitting it.
  std::u16string text = WPath("a") + u";" + WPath("b") + u" " + WPath("c") + u",\"" +
                        WPath("with space") + u"\"";
  EXPECT_EQ(vyk_search_component_add(u"LIST_T4", text.c_str(), 1), 0);
  // The same directory again, once through a relative step: stored once.
  std::u16string again = WPath("a") + u";" + WPath("b") + u"/../b";
  EXPECT_EQ(vyk_search_component_add(u"LIST_T4", again.c_str(), 1), 0);
  // Six pieces were handed in by the two calls, and the two repeated ones leave four entries in
  // the order of their first addition.
  ASSERT_EQ(vyk_search_list_get(u"LIST_T4", &paths), 4);
  EXPECT_EQ(N(paths[0]), Path("a") + "/");
  EXPECT_EQ(N(paths[1]), Path("b") + "/");
  EXPECT_EQ(N(paths[2]), Path("c") + "/");
  EXPECT_EQ(N(paths[3]), Path("with space") + "/");
  // The question is resolved like an entry: "c/." names the stored directory "c/".
  EXPECT_EQ(vyk_search_list_contains(u"LIST_T4", (WPath("c") + u"/.").c_str()), 1);
  EXPECT_EQ(vyk_search_list_contains(u"LIST_T4", WPath("nothing").c_str()), 0);

  // Without splitting the whole text is one directory, here an invalid one.
  EXPECT_EQ(vyk_search_component_add(u"LIST_T4", text.c_str(), 0), 0);
  EXPECT_EQ(vyk_search_list_get(u"LIST_T4", &paths), 4);

  // An unclosed quote ends the splitting: what follows is not added.
  std::u16string open = WPath("a") + u" 'never closed";
  // Directory a is already stored, so the unchanged count speaks only for the piece behind the
  // open quote.
  EXPECT_EQ(vyk_search_component_add(u"LIST_T4", open.c_str(), 1), 0);
  EXPECT_EQ(vyk_search_list_get(u"LIST_T4", &paths), 4);

  EXPECT_EQ(vyk_search_component_add(u"NO_SLOT_T4", text.c_str(), 1), 4);
  vyk_search_component_set_simple(u"PLAIN_T4", WPath("a").c_str());
  EXPECT_EQ(vyk_search_component_add(u"PLAIN_T4", text.c_str(), 1), 92);
  // The negative answers tell the cases apart: -1 is a list without arrays, -3 a slot that is no
  // list, -4 an unknown name and -5 a null name.
  EXPECT_EQ(vyk_search_list_get(u"PLAIN_T4", &paths), -3);
  EXPECT_EQ(vyk_search_list_get(u"NO_SLOT_T4", &paths), -4);
  EXPECT_EQ(vyk_search_list_get_str(nullptr, &paths), -5);

  EXPECT_EQ(vyk_search_list_free_str("LIST_T4"), 1);
  // Freeing drops the arrays but leaves the slot itself: the answer is -1 again and not the -4 of
  // an unknown name.
  EXPECT_EQ(vyk_search_list_get(u"LIST_T4", &paths), -1);
}

TEST_F(Slots, InvalidDirectoriesKeptOnlyWhenAsked) {
  // A count of -1 stands for arrays not made yet. The first call turns it into 0 even though it
  // refuses both directories.
  search_path_list list{nullptr, nullptr, -1, 0};
  std::u16string bad = WPath("missing1") + u";" + WPath("missing2");
  EXPECT_EQ(add_path_to_array_low(bad.c_str(), &list, 1, 0), 0);
  EXPECT_EQ(list.count, 0);
  // The last argument keeps invalid directories as text. The answer is then 100, and the entry's
  // object pointer stays null.
  EXPECT_EQ(add_path_to_array_low(bad.c_str(), &list, 1, 1), 100);
  ASSERT_EQ(list.count, 2);
  EXPECT_EQ(list.files[0], nullptr);
  MakeDir("missing1");
  // Now valid: the stored entry gets its object.
  EXPECT_EQ(add_path_to_array_low(WPath("missing1").c_str(), &list, 0, 1), 0);
  EXPECT_EQ(list.count, 2);
  EXPECT_NE(list.files[0], nullptr);
  EXPECT_EQ(add_path_to_array_low(u"x", nullptr, 0, 0), 92);
}

TEST_F(Slots, FullListRefusesMore) {
  search_path_list list{nullptr, nullptr, -1, 0};
  MakeDir("d");
  EXPECT_EQ(add_path_to_array_low(u"", &list, 0, 0), 0);  // makes the arrays
  // Filled with distinct invalid names kept as text.
  for (int i = 0; i < SLOT_LIST_MAX - 1; ++i)
    ASSERT_EQ(add_path_to_array_low(W("/no/such/" + std::to_string(i)).c_str(), &list, 0, 1), 100);
  // The loop left one free place, and d takes it. The answer is already 78 on the call that fills
  // the list, so 78 does not mean that the directory was turned away.
  EXPECT_EQ(add_path_to_array_low(WPath("d").c_str(), &list, 0, 0), 78);  // the last one fits
  EXPECT_EQ(list.count, SLOT_LIST_MAX);
  EXPECT_EQ(add_path_to_array_low(WPath("d").c_str(), &list, 0, 0), 78);
  EXPECT_EQ(list.count, SLOT_LIST_MAX);
}

TEST_F(Slots, SearchPathFileFillsTheDefaultSearch) {
  // Creating and then freeing gives an existing list without arrays, whatever was in this shared
  // slot before.
  vyk_search_list_create(u"VYK_DEF_SEARCH", nullptr);
  vyk_search_list_free_str("VYK_DEF_SEARCH");
  for (const char* d : {"p", "q", "r"}) MakeDir(d);
  Write("conf/search.vyk", "! a comment\n\nsearch_path " + Path("p") + ";" + Path("q") + "\n" +
                               "search_path" + Path("r") + "\n");
  EXPECT_EQ(search_path_file_read(WPath("conf").c_str()), 0);
  SlotPath* paths = nullptr;
  // "search_path" directly followed by a name is taken as one whole-line name.
  ASSERT_EQ(vyk_search_list_get(u"VYK_DEF_SEARCH", &paths), 2);
  EXPECT_EQ(N(paths[0]), Path("p") + "/");
  EXPECT_EQ(N(paths[1]), Path("q") + "/");
  EXPECT_EQ(N(vyk_def_search_text()), Path("p") + "/ " + Path("q") + "/ ");
  int count = 0;
  wchar16** valid = vyk_def_search_valid_dirs(&count);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(N(valid[1]), Path("q") + "/");
  EXPECT_EQ(search_path_file_read(WPath("none.vyk").c_str()), 100);

  // Switched off first, so that finding the name in the order text below can only come from the
  // option call.
  obj_search_def_search_set(0);
  testing::internal::CaptureStdout();
  // The option answers 0 for a missing file: it prints the warning and still switches the default
  // search on.
  EXPECT_EQ(search_path_file_option(nullptr, WPath("none.vyk").c_str()), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "WARNING: Invalid search path file.\n");
  EXPECT_NE(std::string(obj_search_order_text()).find("VYK_DEF_SEARCH,"), std::string::npos);
  obj_search_def_search_set(0);
  search_path_files_list(&count);
  EXPECT_GE(count, 1);
}

TEST_F(Slots, ProgramsOnlyAlongAbsolutePathEntries) {
  Write("bin/tool", "#!/bin/sh\n");
  Write("tool", "#!/bin/sh\n");  // in the current directory: never found
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  const char* old = std::getenv("PATH");
  // Copied at once, because a later setenv may invalidate the pointer that getenv returned.
  std::string saved = old ? old : "";
  char out[SLOT_PATH];
  // The two empty entries and the dot come before bin. Following any of them would find the tool
  // in the current directory first.
  setenv("PATH", ("::.:" + Path("bin")).c_str(), 1);
  EXPECT_EQ(path_find_program("tool", out), 0);
  EXPECT_EQ(std::string(out), Path("bin/tool"));
  // The parent is the folder above the one holding the program: bin/tool gives the directory that
  // contains bin.
  EXPECT_EQ(path_find_program_parent("tool", out), 0);
  EXPECT_EQ(std::string(out), dir_.string());
  setenv("PATH", ".", 1);
  EXPECT_EQ(path_find_program("tool", out), 4);
  EXPECT_EQ(path_find_program("./tool", out), 4);
  // An absolute name is taken as it stands.
  EXPECT_EQ(path_find_program(Path("tool").c_str(), out), 0);
  EXPECT_EQ(path_find_program(nullptr, out), 100);
  unsetenv("PATH");
  EXPECT_EQ(path_find_program("tool", out), 100);
  setenv("PATH", saved.c_str(), 1);
}

TEST_F(Slots, WorkspaceAndCommonSpace) {
  vyk_search_component_set(u"PDM_WORKSPACE", u"", SLOT_KIND_WORKSPACE, nullptr);
  EXPECT_EQ(pdm_workspace_is_set(), 0);  // no workspace registered here
  EXPECT_EQ(pdm_workspace_is_active(), 0);
  MakeDir("ws");
  vyk_search_component_set_simple(u"PDM_WORKSPACE", WPath("ws").c_str());
  EXPECT_EQ(pdm_workspace_is_set(), 1);
  EXPECT_EQ(hfz_slot_workspace_is_set(), 1);  // as the file access layer sees it
  // Goes back to the workspace kind so that the plain value does not stay in this shared slot.
  vyk_search_component_set(u"PDM_WORKSPACE", u"", SLOT_KIND_WORKSPACE, nullptr);
  vyk_search_component_set_simple(u"PDM_COMMONSPACE", u"");
  EXPECT_EQ(pdm_commonspace_is_set(), 0);

  obj_search_temp_override_set(0);
  temp_override_dir_set(WPath("ws").c_str());
  EXPECT_NE(std::string(obj_search_order_text()).find("TEMP_OVERRIDE_DIR,"), std::string::npos);
  temp_override_dir_set(u"");
  EXPECT_EQ(std::string(obj_search_order_text()).find("TEMP_OVERRIDE_DIR,"), std::string::npos);
}

}  // namespace

namespace {

// Nothing configured: the folder above the program's folder, without a word.
TEST_F(Slots, SystemDirectoryFallsBackBesideTheProgram) {
  unsetenv("VYK_DIRECTORY");
  testing::internal::CaptureStderr();
  const char16_t* dir = get_system_directory();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_NE(dir, nullptr);
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
  EXPECT_EQ(N(dir), self.parent_path().parent_path().string());
  // Set only after the first answer, so it must no longer have any effect. For the same reason the
  // fallback shows only if nothing earlier in this process has obtained the directory.
  setenv("VYK_DIRECTORY", "/given/system", 1);
  EXPECT_EQ(N(get_system_directory()), N(dir)) << "a directory found stays for the process";
  unsetenv("VYK_DIRECTORY");
}

}  // namespace
