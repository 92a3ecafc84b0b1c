/*
 * The tests write small option files into a scratch directory, read them through a table of
 * declared options and compare what came out. The reader answers on three channels: setters called
 * with a keyword and value, a record hook called per line on request, and reports on standard
 * output. Setters and hook are plain functions, so they append to function-local static lists that
 * the fixture must empty before each test. Further tests drive the line splitter, the dumps, the
 * path lookup and the loading stage directly.
 */
#include "ossvc/conffile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "config_test_util.h"
#include "coretools/config_stage.h"
#include "coretools/wstr.h"
#include "fileaccess/hfz.h"
#include "fileaccess/hfz_io.h"
#include "basictk/bind/vyk_bind.h"
#include "ossvc/slots.h"

namespace {

// Holds one call of the record hook. A null value is stored as empty text, so the two can't be
// told apart here.
struct Told {
  std::u16string keyword, value;
  int index, kind;
};
// The hook has no parameter for a test object, so its calls collect in this static list, which
// outlives each test.
std::vector<Told>& told() {
  static std::vector<Told> v;
  return v;
}
int record_hook(const wchar16* keyword, wchar16* value, const wchar16*, int index, int kind,
                const wchar16*, const config_option_row*, int) {
  // Building a std::u16string from a null pointer is undefined, hence the test for null. The
  // strings are copies and don't depend on the reader's buffers after the call.
  told().push_back({keyword, value ? value : u"", index, kind});
  return 0;
}

// Keyword and value pairs in the order the setters ran; its size tells how many options were
// really set.
std::vector<std::pair<std::u16string, std::u16string>>& applied() {
  static std::vector<std::pair<std::u16string, std::u16string>> v;
  return v;
}
// The third argument arrives untyped and is read here as the wide keyword. The id is dropped, so
// the list doesn't show which table row was used.
int apply(intptr_t, const wchar16* value, const void* name, int) {
  applied().emplace_back(static_cast<const wchar16*>(name), value);
  return 0;
}
// Leaves the third argument alone and stores a fixed marker in the keyword's place, so tests on
// NOTE can check only the value and its position.
int apply_multiline(intptr_t, const wchar16* value, const void*, int) {
  applied().emplace_back(u"#MULTILINE", value);
  return 0;
}
intptr_t int_value(const wchar16*) { return 7; }
// The list ends with a null pointer, as no count goes with it.
const char* const* shade_values(const config_option_row*) {
  static const char* const kValues[] = {"HIDDEN", "NO_HIDDEN", nullptr};
  return kValues;
}

// Owns one option table for the length of a test. Setup must run the base class first, because
// that installs the configuration services the table calls rely on.
class ConfigFiles : public ConfigDirTest {
 protected:
  void SetUp() override {
    ConfigDirTest::SetUp();
    // Bound after the base setup has installed the services, so this is the latest binding of the
    // name when a test starts.
    vyk_bind_as("add_to_current_config", &record_hook);
    told().clear();
    applied().clear();
    table_ = config_free_table_number();
    // No free number gives -1, and table 0 belongs to the whole process. Either one fails here,
    // and googletest then skips the test body.
    ASSERT_GT(table_, 0);
    Declare("COUNT", "#INT", apply);
    Declare("NOTE", "#MULTILINE", apply_multiline);
    Declare("MAPKEY", "#STRING", apply);
    // SHADE gets two rows: one for the exact value WIRE and one that takes every other value. Both
    // use the same setter.
    Declare("SHADE", "WIRE", apply, 1);
    Declare("SHADE", "#EXCEPT", apply, 2);
  }
  void TearDown() override {
    // Gives the number back. Only nine can be in use at once, so tables left behind would in time
    // make setup fail.
    config_table_free(table_);
    ConfigDirTest::TearDown();
  }
  void Declare(const char* name, const char* type, ConfSetFn set, int id = 0) {
    set_config_table_entry_short(table_, name, type, id, set, nullptr, nullptr, 0, 0, 0);
  }
  // Reporting is always on here; a test that needs a silent read calls config_read_table_file
  // itself.
  int ReadFile(const std::string& name, int record = 0) {
    std::u16string path = WPath(name);
    return config_read_table_file(table_, path.c_str(), 1, record);
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  int table_ = -1;
};

TEST_F(ConfigFiles, CommentsBlanksAndOneValue) {
  // The keyword is written in lower case while the expected one is COUNT, so matching ignores case
  // and the setter sees the declared form.
  Write("a.tvr", "! comment line\n\ncount 12\n");
  EXPECT_EQ(ReadFile("a.tvr", 1), 0);
  ASSERT_EQ(applied().size(), 1u);
  EXPECT_EQ(applied()[0].first, u"COUNT");
  EXPECT_EQ(applied()[0].second, u"12");
  // One record for each line of the file: the comment, the blank line and the option.
  ASSERT_EQ(told().size(), 3u);
  EXPECT_EQ(told()[0].keyword, u"COMMENT");
  EXPECT_EQ(told()[0].value, u"! comment line");
  EXPECT_EQ(told()[0].kind, 4176);
  EXPECT_EQ(told()[1].keyword, u"");
  EXPECT_EQ(told()[1].index, 2);  // the line number
  EXPECT_EQ(told()[2].keyword, u"COUNT");
  EXPECT_EQ(told()[2].kind, 80);
  // Without recording nothing is told.
  told().clear();
  EXPECT_EQ(ReadFile("a.tvr", 0), 0);
  EXPECT_TRUE(told().empty());
}

TEST_F(ConfigFiles, FaultyLinesReportedAndSkipped) {
  std::string name = Path("bad.tvr");
  Write("bad.tvr", "colour red\ncount\nshade\ncount" + std::string(40, '9') + "\n" +
                       std::string(300, 'x') + "\ncount 3\n");
  testing::internal::CaptureStdout();
  EXPECT_EQ(ReadFile("bad.tvr", 1), 0);
  std::string out = testing::internal::GetCapturedStdout();
  // The text is compared exactly. The first three reports say "linenum" and the last two "line",
  // and the keyword is printed in upper case whatever the file has.
  EXPECT_EQ(out, "ERROR - " + name + ", linenum 1 :  Keyword 'COLOUR' is not valid.\n" +
                     "ERROR - " + name + ", linenum 2 : No value for keyword 'COUNT'.\n" +
                     "ERROR - " + name + ", linenum 3 : No value for keyword 'SHADE'.\n" +
                     "ERROR - " + name + ", line 4 :  No space between values.\n" +
                     "ERROR - " + name + ", line 5 :  Line is too long.\n");
  ASSERT_EQ(applied().size(), 1u);  // the line after the faulty ones is read
  EXPECT_EQ(applied()[0].second, u"3");
  int faulty = 0;
  // Counts records with an empty keyword and kind 4176, the mark of a faulty line. The good line
  // is recorded under its keyword and adds nothing.
  for (const Told& t : told()) faulty += t.keyword.empty() && t.kind == 4176;
  EXPECT_EQ(faulty, 5);
  // Reports only with the report flag.
  testing::internal::CaptureStdout();
  config_read_table_file(table_, WPath("bad.tvr").c_str(), 0, 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(ConfigFiles, AllowedValuesAndTheRest) {
  // "wire" meets its own row, while "hidden" has none and falls to #EXCEPT. Both reach the setter
  // in the case the file uses.
  Write("s.tvr", "shade wire\nshade hidden\n");
  EXPECT_EQ(ReadFile("s.tvr"), 0);
  ASSERT_EQ(applied().size(), 2u);
  EXPECT_EQ(applied()[0].second, u"wire");
  EXPECT_EQ(applied()[1].second, u"hidden");
}

TEST_F(ConfigFiles, Continuations) {
  Write("m.tvr",
        "note first \\\n"
        "second\\\n"
        "third   \n"
        "note kept \\ \n"
        "mapkey a abc\\\n"
        "  mapkey(continued) def\\\n"
        "!mapkey(continued)   ghi\n"
        "mapkey b x\\\n"
        "mapkey(continued) " + std::string(81, 'y') + "\n"
        "count 5\n");
  testing::internal::CaptureStdout();
  EXPECT_EQ(ReadFile("m.tvr"), 0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("line 9 :  Line is too long."), std::string::npos) << out;
  ASSERT_EQ(applied().size(), 4u);
  // The blank before the first backslash is kept, nothing is put between the pieces, and the
  // blanks after "third" are dropped.
  EXPECT_EQ(applied()[0].second, u"first secondthird");
  // A blank after the backslash: not continued.
  EXPECT_EQ(applied()[1].second, u"kept \\");
  // The repeated "mapkey(continued)" is removed with the blanks around it, with or without a
  // leading "!", so "a abc", "def" and "ghi" join directly.
  EXPECT_EQ(applied()[2].second, u"a abcdefghi");
  // The overlong continuation drops the whole "mapkey b" option, not just its last piece, and the
  // next option is read normally.
  EXPECT_EQ(applied()[3].second, u"5");
}

TEST_F(ConfigFiles, EndInsideAContinuationEndsTheFile) {
  // The file ends where the note still expects another line. The note is not applied, the earlier
  // count is, and the result is still 0.
  Write("e.tvr", "count 1\nnote open\\\n");
  EXPECT_EQ(ReadFile("e.tvr"), 0);
  ASSERT_EQ(applied().size(), 1u);
}

TEST_F(ConfigFiles, LockedOptionsKeepTheirFirstValue) {
  Write("locked.sup", "count 1\n");
  Write("user.vyk", "\ncount 2\n");
  // The switch is on only while the first file is read. What is set in that time stays locked
  // after it goes off, so the second file's value is refused with a warning and the read still
  // gives 0.
  config_locked_switch_set(1);
  EXPECT_EQ(ReadFile("locked.sup"), 0);
  config_locked_switch_set(0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(ReadFile("user.vyk"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "WARNING - " + Path("user.vyk") +
                ", linenum 2 : Configuration file parameter 'COUNT' can not be reset.\n");
  ASSERT_EQ(applied().size(), 1u);
  EXPECT_EQ(applied()[0].second, u"1");
}

TEST_F(ConfigFiles, MissingFilesAndEmptyTables) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(ReadFile("none.tvr"), 4);
  int empty = config_free_table_number();
  // An empty name creates the table without adding a row. Since x.tvr exists, the 4 below comes
  // from the empty table, and like the missing file it prints nothing.
  set_config_table_entry_short(empty, "", "#INT", 0, nullptr, nullptr, nullptr, 0, 0, 0);
  Write("x.tvr", "count 1\n");
  EXPECT_EQ(config_read_table_file(empty, WPath("x.tvr").c_str(), 1, 0), 4);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  config_table_free(empty);
}

TEST_F(ConfigFiles, LineSplittingAndChecking) {
  struct Case {
    const wchar16* line;
    int quoted;
    int result;
    const wchar16* keyword;
    const wchar16* values;
  };
  // Results are 1 for keyword and value, 2 for a keyword alone and 3 for a blank line. In the
  // quoted row the tab separates the parts and the closing quotes stay in the text.
  const Case kCases[] = {
      {u"  key  some value  ", 0, 1, u"key", u"some value"},
      {u"key", 0, 2, u"key", u""},
      {u"   ", 0, 3, u"", u""},
      // Quoted: blanks belong to the keyword, one opening quote is skipped.
      {u"\"two words\"\t\"v\"", 1, 1, u"two words\"", u"v\""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(N(c.line));
    wchar16 keyword[CONF_LINE], values[CONF_LINE];
    EXPECT_EQ(conf_split_line(c.line, keyword, values, c.quoted), c.result);
    EXPECT_EQ(std::u16string(keyword), c.keyword);
    EXPECT_EQ(std::u16string(values), c.values);
  }
  const char* const kKeywords[] = {"alpha", "beta", nullptr};
  EXPECT_EQ(keyword_list_index(u"BETA", kKeywords), 1);
  EXPECT_EQ(keyword_list_index(u"gamma", kKeywords), -1);
  wchar16 keyword[CONF_LINE], values[CONF_LINE];
  int index = -1;
  // The check gives 0 with the keyword's zero-based index, 4 for a comment and 100 for a faulty
  // line. Here "beta" is entry 1.
  EXPECT_EQ(config_line_check(nullptr, u"beta 1", 1, u"f", values, keyword, kKeywords, &index, 0), 0);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(config_line_check(nullptr, u"! note", 2, u"f", values, keyword, kKeywords, &index, 0), 4);
  testing::internal::CaptureStdout();
  EXPECT_EQ(config_line_check(nullptr, u"gamma 1", 3, u"f", values, keyword, kKeywords, &index, 0), 100);
  EXPECT_EQ(config_line_check(nullptr, u"alpha", 4, u"f", values, keyword, kKeywords, &index, 0), 100);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "ERROR - f, line 3 :\nKeyword  'gamma' is not valid.\n"
            "ERROR - f, line 4 :\nNo space between values.\n");
}

TEST_F(ConfigFiles, DeclarationAndValueDumps) {
  int t = config_free_table_number();
  // The fourth record stays all zero. The call below gets no count and answers 3, the number of
  // records filled in.
  config_decl_record records[4] = {};
  auto fill = [](config_decl_record& r, const char* name, const char* type, int id, ConfGetFn get,
                 const wchar16* help) {
    std::snprintf(r.name, sizeof r.name, "%s", name);
    std::snprintf(r.type, sizeof r.type, "%s", type);
    r.value_id = id;
    r.get = get;
    r.visibility = 1;
    r.help = help;
  };
  fill(records[0], "zeta", "#INT", 0, int_value, u"a number");
  fill(records[1], "alpha", "on", 1, nullptr, u"switch on");
  fill(records[2], "alpha", "off", 7, nullptr, nullptr);
  EXPECT_EQ(set_config_table_records(t, records), 3);
  set_config_table_entry_short(t, "mid", "#EXCEPT", 0, nullptr, nullptr, shade_values, 1, 0, 0);
  // Declared with 0 where "mid" passes 1. It has a getter, yet it appears in neither dump.
  set_config_table_entry_short(t, "hidden", "#INT", 0, nullptr, int_value, nullptr, 0, 0, 0);
  ASSERT_EQ(config_declaration_dump(t, WPath("decl.cdb").c_str(), "cad", "w"), 0);
  // Keywords come out sorted, not in order of declaration, and the two "alpha" rows share one
  // block. MID lists the values supplied by shade_values.
  EXPECT_EQ(Read("decl.cdb.1"),
            "# ASCII\n"
            "# DECLARATION_FILE 0 cad\n#\n"
            "ALPHA  ( -Aw )\n{\n   ON -h switch on\n   OFF\n}\n"
            "MID  ( -Aw )\n{\n   HIDDEN\n   NO_HIDDEN\n}\n"
            "ZETA  ( -Aw ) -h a number\n{\n        ( -Fs )\n}\n");
  ASSERT_EQ(config_values_dump(t, WPath("values.vyk").c_str(), nullptr), 0);
  // ZETA is the only visible option with a getter, so the dump has a single line.
  EXPECT_EQ(Read("values.vyk.1"), "ZETA                                7\n");
  // Each dump is a new version; the earlier one stays.
  Write("values.vyk.1", "kept\n");
  ASSERT_EQ(config_values_dump(t, WPath("values.vyk").c_str(), nullptr), 0);
  EXPECT_EQ(Read("values.vyk.1"), "kept\n");
  EXPECT_EQ(Read("values.vyk.2"), "ZETA                                7\n");
  EXPECT_EQ(config_values_dump(9, WPath("none.vyk").c_str(), nullptr), -1);
  config_table_free(t);
}

TEST_F(ConfigFiles, DebugFileFromTheSystemDirectoryOrOnRequestTheCurrentOne) {
  MakeDir("system");
  MakeDir("work");
  Write("system/debug.tvr", "count 1\n");
  Write("work/debug.tvr", "count 2\n");
  // The current directory holds a debug.tvr of its own, so the first read proves that the system
  // directory is preferred. The base teardown moves back.
  ASSERT_EQ(chdir(Path("work").c_str()), 0);
  vyk_search_component_set_simple(u"SYSTEM_DIRECTORY", WPath("system").c_str());
  unsetenv("ZOM_CONFIG_FROM_CWD");
  EXPECT_EQ(config_read_configured_file(table_, u"debug.tvr", 1, 0), 0);
  setenv("ZOM_CONFIG_FROM_CWD", "1", 1);
  EXPECT_EQ(config_read_configured_file(table_, u"debug.tvr", 1, 0), 0);
  unsetenv("ZOM_CONFIG_FROM_CWD");
  EXPECT_EQ(config_read_configured_file(table_, u"none.tvr", 1, 0), 4);
  ASSERT_EQ(applied().size(), 2u);
  EXPECT_EQ(applied()[0].second, u"1");
  EXPECT_EQ(applied()[1].second, u"2");
}

TEST_F(ConfigFiles, StandardFilePathsOfADirectory) {
  MakeDir("text");
  Write("text/config.win.4", "");
  wchar16 locked[CONF_LINE], config[CONF_LINE], window[CONF_LINE], menu[CONF_LINE],
      development[CONF_LINE], toolkit[CONF_LINE];
  // Joining an empty name leaves a trailing separator on the directory, which the path call
  // accepts.
  std::u16string dir = WPath("");
  // "%text" resolves to the plain "text" directory. Only config.win.4 exists there: it is found
  // with its version suffix, while the other paths are built without their files being present.
  EXPECT_EQ(config_file_paths(dir.c_str(), u"%text", locked, config, window, menu, development,
                              toolkit),
            1);
  wchar16 locked_name[33], config_name[33], declaration[33];
  config_file_names_get(locked_name, config_name, declaration);
  EXPECT_EQ(N(locked), Path("text/") + N(locked_name));
  EXPECT_EQ(N(config), Path("text/") + N(config_name));
  EXPECT_EQ(N(window), Path("text/config.win.4"));
  EXPECT_EQ(N(menu), Path("text/menu_def.vyk"));
  EXPECT_EQ(N(development), Path("text/vykdev.dat"));
  EXPECT_EQ(N(toolkit), Path("text/vyktk.dat"));
}

TEST_F(ConfigFiles, LoadingRaisesTheConfigurationStage) {
  // The stage outlives the test, so the old value is kept and put back at the end.
  int before = config_stage_set(1);
  config_load_all(0);
  EXPECT_EQ(config_stage_get(), 2);
  EXPECT_EQ(config_pending_get(), 0);
  config_stage_set(5);
  config_load_all(0);
  EXPECT_EQ(config_stage_get(), 5) << "never lowered";
  config_stage_set(before);
}

}  // namespace
