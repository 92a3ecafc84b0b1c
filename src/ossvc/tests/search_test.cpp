#include "ossvc/search.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "config_test_util.h"
#include "fileaccess/hfz.h"
#include "fileaccess/hfz_path.h"
#include "ossvc/slots.h"

namespace {

class Search : public ConfigDirTest {
 protected:
  // count is read after the search has filled it.
  std::vector<std::string> Paths(SlotPath* result, const int* count) {
    std::vector<std::string> out;
    for (int i = 0; i < *count; ++i) out.push_back(N(result[i]));
    vyk_search_result_free(result);
    return out;
  }
  void Slot(const char16_t* name, const std::string& dir, int kind = SLOT_KIND_DIR) {
    std::u16string d = W(dir);
    vyk_search_component_set(name, d.c_str(), kind, nullptr);
  }
};

std::vector<std::string> g_visited;
void visit(const wchar16* dir, void*) {
  std::string s;
  for (; *dir; ++dir) s.push_back(static_cast<char>(*dir));
  g_visited.push_back(s);
}

TEST_F(Search, DirectoriesVisitedOnce) {
  MakeDir("x");
  MakeDir("y");
  Slot(u"SRCH_A", Path("x"));
  Slot(u"SRCH_B", Path("x"));
  Slot(u"SRCH_C", Path("y"));
  vyk_search_list_create(u"SRCH_LIST", nullptr);
  vyk_search_component_add(u"SRCH_LIST", (WPath("y") + u";" + WPath("x")).c_str(), 1);
  g_visited.clear();
  search_path_list_visit("SRCH_A,SRCH_B,,NO_SUCH,SRCH_C,", visit, nullptr);
  EXPECT_EQ(g_visited, (std::vector<std::string>{Path("x"), Path("y")}));
  const wchar16* const* dirs = vyk_search_order_expand("SRCH_A,SRCH_LIST");
  ASSERT_NE(dirs, nullptr);
  EXPECT_EQ(N(dirs[0]), Path("x"));
  EXPECT_EQ(N(dirs[1]), Path("y") + "/");
  EXPECT_EQ(N(dirs[2]), Path("x") + "/");
  EXPECT_EQ(dirs[3], nullptr);
  EXPECT_EQ(vyk_search_order_expand("NO_SUCH,"), nullptr);

  Write("x/part.prt", "1");
  int count = 0;
  auto found = Paths(vyk_search_order_find(u"SRCH_A,SRCH_B,", u"part.prt", &count, 0), &count);
  EXPECT_EQ(found.size(), 1u);  // the same directory searched once
}

TEST_F(Search, PathMatchListsSkipDuplicatesAndDatabaseSubdirectories) {
  PathMatchList* list = nullptr;
  init_or_clear_path_match_info(&list, 1);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(add_check_path_match(u"/db", SLOT_KIND_DATABASE, 1, &list), 0);
  EXPECT_EQ(add_check_path_match(u"/db/sub", 0, 1, &list), 1);
  EXPECT_EQ(add_check_path_match(u"/other", SLOT_KIND_CURRENT, 1, &list), 0);
  EXPECT_EQ(add_check_path_match(u"/other", 0, 1, &list), 1);  // kind 4 kept as 0
  EXPECT_EQ(add_check_path_match(u"/other", SLOT_KIND_LIBRARY, 0, &list), 0);
  // A nested push gets its own list; pops come back in order.
  PathMatchList* inner = nullptr;
  init_or_clear_path_match_info(&inner, 1);
  PathMatchList* third = nullptr;
  init_or_clear_path_match_info(&third, 1);  // more than the first two
  EXPECT_NE(inner, list);
  EXPECT_EQ(add_check_path_match(u"/db/sub", 0, 1, &inner), 0);
  init_or_clear_path_match_info(&third, 0);
  init_or_clear_path_match_info(&inner, 0);
  init_or_clear_path_match_info(&list, 0);
}

TEST_F(Search, NewestVersionAlongTheOrder) {
  MakeDir("empty");
  Write("v/bolt.prt.1", "1");
  Write("v/bolt.prt.3", "3");
  Slot(u"SRCH_V0", Path("empty"));
  Slot(u"SRCH_V1", Path("v"));
  wchar16 out[SLOT_PATH];
  ASSERT_EQ(vyk_perform_search(u"bolt", u".prt", "SRCH_V0,SRCH_V1,", out), 1);
  EXPECT_EQ(N(out), Path("v/bolt.prt.3"));
  ASSERT_EQ(vyk_perform_search(u"bolt.prt.1", u".prt", "SRCH_V1,", out), 1);
  EXPECT_EQ(N(out), Path("v/bolt.prt.1"));
  EXPECT_EQ(vyk_perform_search(u"bolt.prt.2", u".prt", "SRCH_V1,", out), 0);
  EXPECT_EQ(vyk_perform_search(u"nut", u".prt", "SRCH_V0,SRCH_V1,", out), 0);
  EXPECT_EQ(vyk_perform_search(u"bolt", u"prt", "SRCH_V1,", out), 0);  // no dot
  // A different extension: used as named without a debug code, refused with one.
  Write("v/bolt.asm.2", "a");
  ASSERT_EQ(vyk_perform_search(u"bolt.asm", u".prt", "SRCH_V1,", out), 1);
  EXPECT_EQ(N(out), Path("v/bolt.asm.2"));
  dbg_code_set(7);
  testing::internal::CaptureStdout();
  EXPECT_EQ(vyk_perform_search(u"bolt.asm", u".prt", "SRCH_V1,", out), 0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("VYK_PERFORM_SEARCH: extension mismatch."),
            std::string::npos);
  dbg_code_set(0);
  // Negative versions count down from the highest.
  wchar16 path[SLOT_PATH];
  EXPECT_EQ(vyk_resolve_version_simple(W(Path("v/bolt.prt.-1")).c_str(), path, 0), 1);
  EXPECT_EQ(vyk_resolve_version_simple(W(Path("v/bolt.prt.-2")).c_str(), path, 0), -1);
}

TEST_F(Search, PatternsInADirectory) {
  Write("pat/a.prt.2", "a");
  Write("pat/b.prt.1", "b");
  Write("pat/c.asm.1", "c");
  int count = 0;
  auto all = Paths(search_dir_for_file(WPath("pat").c_str(), u"*.prt*", &count, 0), &count);
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, (std::vector<std::string>{Path("pat/a.prt.2"), Path("pat/b.prt.1")}));
  auto one = Paths(search_dir_for_file(WPath("pat").c_str(), u"*.PRT*", &count, 1), &count);
  EXPECT_EQ(one.size(), 1u);
}

TEST_F(Search, NoVersionSearchLooksAtSlotValuesOnly) {
  Write("nv/Msg.TXT", "x");
  Write("nv/low.txt", "x");
  Slot(u"SRCH_NV", Path("nv"));
  wchar16 out[SLOT_PATH];
  EXPECT_EQ(vyk_perform_search_no_ver(u"Msg", u".TXT", "NO_SUCH,SRCH_NV", 0, out), 1);
  EXPECT_EQ(N(out), Path("nv/Msg.TXT"));
  EXPECT_EQ(vyk_perform_search_no_ver(u"LOW", u".TXT", "SRCH_NV", 1, out), 1);
  EXPECT_EQ(N(out), Path("nv/low.txt"));
  EXPECT_EQ(vyk_perform_search_no_ver(u"/abs/x", u".txt", "SRCH_NV", 0, out), 1);
  EXPECT_EQ(N(out), "/abs/x.txt");
  EXPECT_EQ(vyk_perform_search_no_ver(u"", u".txt", "SRCH_NV", 0, out), 0);
}

TEST_F(Search, OpeningAlongAnOrder) {
  Write("op/sheet.txt", "hello");
  Slot(u"SRCH_OP", Path("op"));
  VykFile* file = hfz_new_from_path("sheet.txt");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(hfz_search_fopen(file, u"NO_SUCH,", "r", 0), 1);
  EXPECT_EQ(hfz_search_fopen(file, u"NO_SUCH,SRCH_OP,", "r", 0), 0);
  hfz_close_and_free(&file);
  // A name with a directory is tried only as it stands.
  file = hfz_new_from_path(Path("elsewhere/sheet.txt").c_str());
  EXPECT_EQ(hfz_search_fopen(file, u"SRCH_OP,", "r", 0), 1);
  hfz_free_vyk_file(&file);
}

// Writes a library catalogue: a 65-byte header and records of length + 1
// bytes, sorted by type id, then name.
void WriteCatalogue(const std::string& path, int header_length, int length,
                    std::vector<std::tuple<int, std::string, std::string>> records) {
  std::sort(records.begin(), records.end());
  FILE* f = std::fopen(path.c_str(), "wb");
  std::string header = "catalogue " + std::to_string(records.size()) + " " + std::to_string(header_length);
  header.resize(64, ' ');
  std::fputs((header + "\n").c_str(), f);
  for (const auto& [type, name, sub] : records) {
    std::string line = std::to_string(type) + " " + name + " " + sub;
    line.resize(static_cast<size_t>(length), ' ');
    std::fputs((line + "\n").c_str(), f);
  }
  std::fclose(f);
}

int TypeOf(const char* name) {
  VykFile* f = hfz_new_from_path(name);
  int type = hfz_get_obj_type(f);
  hfz_free_vyk_file(&f);
  return type;
}

TEST_F(Search, LibraryCataloguesBinarySearch) {
  MakeDir("std.lib/fasteners");
  int prt = TypeOf("x.prt"), asm_type = TypeOf("x.asm");
  std::vector<std::tuple<int, std::string, std::string>> records;
  for (int i = 0; i < 40; ++i) records.emplace_back(prt, "p" + std::to_string(100 + i), "fasteners");
  records.emplace_back(asm_type, "bolt", "fasteners");
  records.emplace_back(prt, "bolt", "fasteners");
  struct Case {
    const char* name;
    int header_length;  // outside 200..260: read as 256
    int length;
  };
  const Case kCases[] = {{"as declared", 230, 230}, {"150 read as 256", 150, 256}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    WriteCatalogue(Path("std.lib/std_lib.ctg"), c.header_length, c.length, records);
    Slot(u"SRCH_LIB", Path("std.lib"), SLOT_KIND_LIBRARY);
    int count = 0;
    for (const char* name : {"bolt.prt", "BOLT.asm", "p117.prt", "p100.prt", "p139.prt"}) {
      SCOPED_TRACE(name);
      std::u16string w = W(name);
      auto found = Paths(vyk_search_order_find(u"SRCH_LIB,", w.c_str(), &count, 1), &count);
      ASSERT_EQ(found.size(), 1u);
      std::string lower = name;
      for (char& ch : lower) ch = static_cast<char>(std::tolower(ch));
      EXPECT_EQ(found[0], Path("std.lib/fasteners/" + lower));
    }
    EXPECT_EQ(vyk_search_order_find(u"SRCH_LIB,", u"nut.prt", &count, 1), nullptr);
    EXPECT_EQ(vyk_search_order_find(u"SRCH_LIB,", u"p140.prt", &count, 1), nullptr);
  }
  char name[SLOT_PATH];
  VykFile* dir = hfz_new_dir_from_path((Path("std.lib") + "/").c_str());
  EXPECT_EQ(library_catalogue_name(name, dir), 0);
  EXPECT_STREQ(name, "std_lib");
  hfz_free_vyk_file(&dir);
}

}  // namespace
