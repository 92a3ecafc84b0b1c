// Graphics utilities: keyword lines, number lists, timers, dynamic arrays,
// search paths, file names, swapping, unique names, image factor.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tvr/tvrtoolkit/core/tests/tvr_test_util.h"
#include "tvr/tvrtoolkit/core/tvr_util.h"

namespace {

TEST(UtilParse, KeywordLines) {
  struct Case {
    const char* line;
    TvrStatus rc;
    const char* keyword;
    const char* value;
  };
  const Case kCases[] = {
      {"   colour \"light grey\"  ", TVR_OK, "colour", "light grey"},
      {"colour red", TVR_OK, "colour", "red"},
      {"colour \" red", TVR_FAILED, "colour", ""},
      {"colour", TVR_FAILED, "colour", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    char line[64], keyword[16], value[16] = "";
    snprintf(line, sizeof line, "%s", c.line);
    EXPECT_EQ(tvri_parse_keyword_line(line, keyword, sizeof keyword, value, sizeof value), c.rc);
    EXPECT_STREQ(keyword, c.keyword);
    if (c.rc == TVR_OK) { EXPECT_STREQ(value, c.value); }
  }
  char small[4];
  EXPECT_EQ(tvri_parse_string_value("\"too long\"", small, sizeof small), TVR_FAILED);
}

TEST(UtilParse, NumberLists) {
  double d[4];
  int32_t i[4];
  EXPECT_EQ(tvri_parse_utils_get_doubles("1.5 2", d, 3), TVR_FAILED);
  EXPECT_EQ(tvri_parse_utils_get_doubles("1.5 2", d, 2), TVR_OK);
  EXPECT_EQ(d[1], 2.0);
  EXPECT_EQ(tvri_parse_utils_get_doubles("1 2 3 4 5", d, 5), TVR_FAILED);
  EXPECT_EQ(tvri_parse_utils_get_ints("4 5 6 7", i, 4), TVR_OK);
  EXPECT_EQ(i[3], 7);
  EXPECT_EQ(tvri_parse_utils_get_ints("4 x", i, 2), TVR_FAILED);
}

TEST(UtilDiagnostics, TimerBorrowAndBits) {
  TvrTimer start{10, 900000}, now{12, 100000}, out{};
  tvri_timer_elapsed(&start, &now, &out);
  EXPECT_EQ(out.seconds, 1);
  EXPECT_EQ(out.microseconds, 200000);
  EXPECT_EQ(tvri_count_set_bits(0xFFFFFFFFu), 32);
  EXPECT_EQ(tvri_count_set_bits(0x80000001u), 2);
  testing::internal::CaptureStdout();
  const double m[4] = {1, 2, 3, 4};
  tvri_print_double_matrix(m, 2, 2);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "        1           2\n        3           4\n");
}

TEST_F(LibraryTest, DynamicArrays) {
  TvrArray a = nullptr;
  ASSERT_EQ(TvrArrayCreate(&a), TVR_OK);
  int x = 0, y = 0;
  EXPECT_EQ(TvrArrayAppendUnique(&a, &x), TVR_OK);
  EXPECT_EQ(TvrArrayAppendUnique(&a, &y), TVR_OK);
  EXPECT_EQ(TvrArrayAppendUnique(&a, &x), TVR_OK);
  int32_t n = 0, index = 5;
  EXPECT_EQ(TvrArrayGetCount(a, &n), TVR_OK);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(TvrArrayAppendUnique(&a, nullptr), TVR_INVALID);
  EXPECT_EQ(TvrArrayFind(a, &y, &index), TVR_OK);
  EXPECT_EQ(index, 1);
  TvrArray copy = nullptr;
  EXPECT_EQ(TvrArrayReplicate(a, &copy), TVR_OK);
  EXPECT_EQ(TvrArrayRemove(&a, &x), TVR_OK);
  EXPECT_EQ(TvrArrayFind(a, &x, &index), TVR_NOT_FOUND);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(TvrArrayRemove(&a, &x), TVR_NOT_FOUND);
  EXPECT_EQ(TvrArrayGetCount(copy, &n), TVR_OK);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(copy[0], &x);  // pointer-sized elements keep whole addresses
  EXPECT_EQ(TvrArrayFree(&a), TVR_OK);
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(TvrArrayFree(&copy), TVR_OK);
  EXPECT_EQ(TvrArrayFree(nullptr), TVR_NULL_OUTPUT);
  EXPECT_EQ(TvrArrayCreate(nullptr), TVR_NULL_OUTPUT);
  tvrSetStatus(2001, nullptr);
  EXPECT_EQ(TvrArrayCreate(&a), TVR_FAILED);
  tvrSetStatus(TVR_OK, nullptr);
}

TEST_F(LibraryTest, SearchPathsLookInTheCurrentDirectoryFirst) {
  cwd_.write("here.tex", "x");
  std::filesystem::create_directory(cwd_.dir() / "lib");
  cwd_.write("lib/there.tex", "y");
  char out[512];
  EXPECT_EQ(tvri_find_file_in_path(1, "here.tex", out, sizeof out), TVR_OK);
  EXPECT_STREQ(out, "here.tex");
  EXPECT_EQ(tvri_find_file_in_path(1, "there.tex", out, sizeof out), TVR_FAILED);
  std::string path = "/nonexistent;" + (cwd_.dir() / "lib").string();
  EXPECT_EQ(TvrSetSearchPath(1, path.c_str()), TVR_OK);
  EXPECT_EQ(tvri_find_file_in_path(1, "there.tex", out, sizeof out), TVR_OK);
  EXPECT_EQ(std::string(out), (cwd_.dir() / "lib" / "there.tex").string());
  EXPECT_EQ(TvrSetSearchPath(5, "x"), TVR_FAILED);
  EXPECT_EQ(tvri_find_file_in_path(-1, "here.tex", out, sizeof out), TVR_FAILED);
  EXPECT_STREQ(tvri_search_path_name(4), "TVR_FONT_SEARCHPATH");
  EXPECT_EQ(tvri_search_path_name(5), nullptr);
}

TEST(UtilFiles, FileNameSplitting) {
  struct Case {
    const char16_t* file;
    const char16_t* directory;
    const char16_t* name;
    int32_t version;
  };
  const Case kCases[] = {
      {u"C:\\models\\part.prt.3?x=1", u"C:\\models", u"part.prt", 3},
      {u"C:/models/part.prt.3?x=1", u"C:/models", u"part.prt", 3},
      {u"part.prt", u"", u"part.prt", -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.file, c.file + std::char_traits<char16_t>::length(c.file)));
    wchar16 dir[260], name[260];
    int32_t version = 0, type = 0;
    TvrFileTime time;
    memset(&time, 0x55, sizeof time);
    EXPECT_EQ(tvri_parse_file_name(c.file, dir, name, &version, &type, &time), TVR_OK);
    EXPECT_EQ(std::u16string(dir), c.directory);
    EXPECT_EQ(std::u16string(name), c.name);
    EXPECT_EQ(version, c.version);
    EXPECT_EQ(time.valid, 0);  // no such file: all zero
    EXPECT_EQ(time.size, 0);
  }
  // Too long for a path: refused, and no output keeps an older name.
  const std::u16string too_long(300, u'a');
  wchar16 dir[260] = {u'x', 0}, name[260] = {u'x', 0};
  int32_t type = 7;
  EXPECT_EQ(tvri_parse_file_name(too_long.c_str(), dir, name, nullptr, &type, nullptr), TVR_INVALID);
  EXPECT_EQ(dir[0], 0);
  EXPECT_EQ(name[0], 0);
  EXPECT_EQ(type, -1);
}

// The time a split reads is the one of the file an open of the name reads:
// the name as given, else its highest version; only when asked for.
TEST_F(LibraryTest, ASplitReadsTheTimeOfTheFileTheOpenReads) {
  cwd_.write("plain.prt", "12");
  cwd_.write("numbered.prt.1", "1");
  cwd_.write("numbered.prt.2", "1234");
  cwd_.write("both.prt", "123");
  cwd_.write("both.prt.4", "123456");
  struct Case {
    const char* name;
    int with_time;
    int valid;
    int64_t size;
  };
  const Case kCases[] = {
      {"plain.prt", 1, 1, 2},
      {"numbered.prt", 1, 1, 4},    // the highest version
      {"numbered.prt.1", 1, 1, 1},  // the version named
      {"both.prt", 1, 1, 3},        // the name as given first
      {"missing.prt", 1, 0, 0},
      {"missing.prt.2", 1, 0, 0},
      {"plain.prt", 0, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string path = (cwd_.dir() / c.name).string();
    TvrNameSplit split;
    ASSERT_EQ(tvri_split_name(HfzPath::from_os(path), c.with_time, &split), TVR_OK);
    EXPECT_STREQ(split.path.c_str(), path.c_str());
    EXPECT_EQ(split.time.valid, c.valid);
    EXPECT_EQ(split.time.size, c.size);
  }
}

TEST(UtilMisc, SwapUniqueNamesAndImageFactor) {
  const unsigned char in[5] = {1, 2, 3, 4, 5};
  unsigned char out[5] = {0, 0, 0, 0, 9};
  tvri_swab(in, out, 5);
  EXPECT_EQ(out[0], 2);
  EXPECT_EQ(out[3], 3);
  EXPECT_EQ(out[4], 9);
  EXPECT_EQ(tvri_byte_order_tag(), 29);
  wchar16 name[80];
  // The counter is process-wide: 'Seg_00000000' in a fresh process, then
  // one more each call.
  ASSERT_EQ(tvri_unique_name(u"Seg", name), TVR_OK);
  std::u16string first(name);
  ASSERT_EQ(first.size(), 12u);
  EXPECT_EQ(first.substr(0, 4), u"Seg_");
  int n = std::stoi(std::string(first.begin() + 4, first.end()));
  ASSERT_EQ(tvri_unique_name(u"Seg", name), TVR_OK);
  char want[16];
  snprintf(want, sizeof want, "Seg_%08d", n + 1);
  EXPECT_EQ(std::u16string(name), std::u16string(want, want + 12));
  EXPECT_EQ(tvri_unique_name(nullptr, name), TVR_FAILED);
  EXPECT_EQ(tvri_get_image_factor(), 1.0);
  EXPECT_EQ(tvri_set_image_factor(nullptr, "x"), TVR_FAILED);
  EXPECT_EQ(tvri_set_image_factor(nullptr, "2.5"), TVR_OK);
  EXPECT_EQ(tvri_get_image_factor(), 2.5);
}

}  // namespace
