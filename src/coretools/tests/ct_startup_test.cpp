/*
 * Checks the process-wide state behind the core's start-up: switches, hooks, string holders, build
 * codes, debug flags, worker count and the directory set-up. Because that state outlives a single
 * test, many tests put a value back before they end, and the checks of initial values need to run
 * before anything else in the process changes them. The start-up tests also depend on order, since
 * primary_tool_init and Initialize_Toolkit_File_Man do their main work once per process. The final
 * test therefore runs its checks in a child process, where nothing has been started yet.
 */
#include "coretools/ct_startup.h"
#include "basictk/bind/vyk_pending.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "basictk/baselib/thr.h"
#include "basictk/ctmemmgr/clump.h"
#include "coretools/ct_hooks.h"
#include "coretools/ct_status.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "core_misc_reports.h"
#include "ossvc/config_services.h"
#include "ossvc/slots.h"

namespace {

// The setters return the value they replace, so each pair of calls here checks one change and also
// restores the initial 0. config_first_time_clear is different: the test leaves that flag at 0 for
// the rest of the process.
TEST(StartupValues, InitialValuesAndSetters) {
  EXPECT_EQ(core_switch(), 1);
  EXPECT_EQ(config_switch(), 0);
  EXPECT_EQ(config_first_time(), 1);
  EXPECT_EQ(core_switch_c(), 0);
  EXPECT_EQ(config_switch_set(5), 0);
  EXPECT_EQ(config_switch_set(0), 5);
  EXPECT_EQ(core_switch_b_set(3), 0);
  EXPECT_EQ(core_switch_b_set(0), 3);
  config_first_time_clear();
  EXPECT_EQ(config_first_time(), 0);
  EXPECT_EQ(core_hook2_call(nullptr), 1);  // no hook installed
  // A lambda without captures converts to a plain function pointer, which is what the hook setter
  // takes here. The object pointer is handed on unchanged, so 21 comes back as 42.
  core_hook2_set([](void* o) { return *static_cast<int*>(o) * 2; });
  int v = 21;
  EXPECT_EQ(core_hook2_call(&v), 42);
  // Removes the hook again; it would otherwise stay installed for later tests in the same process.
  core_hook2_set(nullptr);

  // The limit is 32 units, not counting the terminator. The 33-unit name must be refused as a
  // whole: the old name is still there afterwards, neither cut nor cleared.
  const std::u16string ok(32, u'n'), too_long(33, u'n');
  EXPECT_EQ(core_name1_set(reinterpret_cast<const wchar16*>(ok.c_str())), E_NO_ERROR);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(core_name1())), ok);
  EXPECT_EQ(core_name1_set(reinterpret_cast<const wchar16*>(too_long.c_str())), E_ERROR);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(core_name1())), ok);
  EXPECT_EQ(core_name2()[0], 0);
}

TEST(StartupValues, TrailVersionQueries) {
  struct Case {
    int version;
    int less5, ge3lt5, known;
  };
  // Version 0 means that no version is known, so every query answers 0 for it, although 0 is
  // numerically less than 5. The range query includes its lower bound and excludes its upper one:
  // 3 and 4 are inside 3 to 5, 5 is not.
  const Case kCases[] = {{0, 0, 0, 0}, {3, 1, 1, 1}, {4, 1, 1, 1}, {5, 0, 0, 1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.version);
    trl_input_version_set(c.version);
    EXPECT_EQ(trl_vers_is_less(5), c.less5);
    EXPECT_EQ(trl_vers_ge_lt(3, 5), c.ge3lt5);
    EXPECT_EQ(trl_input_version_known(), c.known);
    // Starts at -1 so that the row for version 0 shows the value was really written.
    int out = -1;
    EXPECT_EQ(trl_input_version_get(&out), 0);
    EXPECT_EQ(out, c.version);
  }
  // Returns the previous setting, hence 0 here and 1 when it is switched off below. While it is
  // on, a query still gives its normal answer (5, left by the last row of the loop) but also
  // reports that the caller should not ask.
  EXPECT_EQ(trl_vers_check_report(1), 0);
  ReportCapture cap;
  EXPECT_EQ(trl_input_version(), 5);
  trl_vers_is_less(2);
  std::string out = cap.Take();
  EXPECT_NE(out.find("trl_input_version:  caller should not be checking trail version"),
            std::string::npos);
  EXPECT_NE(out.find("trl_vers_is_less:"), std::string::npos);
  EXPECT_EQ(trl_vers_check_report(0), 1);
  // Back to the unknown version, so that later tests don't see the 5.
  trl_input_version_set(0);
}

// A holder is a pointer that must start as null or hold a block from an earlier assignment,
// because each call may reuse or replace that block. Any other copy of the pointer can become
// stale when the text grows.
TEST(StringHolders, ReuseGrowAndRelease) {
  char* h = nullptr;
  str_assign(&h, "a longer text");
  ASSERT_NE(h, nullptr);
  char* first = h;
  str_assign(&h, "short");
  EXPECT_EQ(h, first);  // a large enough block is reused
  EXPECT_STREQ(h, "short");
  str_assign(&h, "a text that needs a larger block than before");
  EXPECT_STREQ(h, "a text that needs a larger block than before");
  str_assign_n(&h, "abcdef", 3);
  EXPECT_STREQ(h, "abc");
  // The count is an upper limit: with 5 given and only two characters present, copying stops at
  // the terminator.
  str_assign_n(&h, "ab", 5);
  EXPECT_STREQ(h, "ab");
  // Assigning null empties the holder and sets it to null, which is also how the test cleans up.
  str_assign(&h, nullptr);
  EXPECT_EQ(h, nullptr);

  wchar16* w = nullptr;
  wstr_assign(&w, u"wide text");
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(w)), u"wide text");
  wstr_assign_n(&w, u"wide text", 4);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(w)), u"wide");
  wstr_assign(&w, nullptr);
  EXPECT_EQ(w, nullptr);
}

TEST(BuildIdentification, ConstantsAndDateCodes) {
  EXPECT_EQ(machine_type_get(), 29);
  EXPECT_STREQ(machine_type_name(29), "i486_nt");
  EXPECT_STREQ(machine_type_name(21), "nec_risc");
  EXPECT_STREQ(machine_type_name(35), "ia64_nt");
  EXPECT_STREQ(machine_type_name(2), "");
  EXPECT_STREQ(machine_type_name(6), "");
  EXPECT_STREQ(release_code(), "M-72-34");
  EXPECT_STREQ(release_version_text(), "Version M-72-34");
  EXPECT_STREQ(release_code_copy(), "M-72-34");
  EXPECT_STREQ(build_date_code(), "2002380");
  EXPECT_STREQ(build_date_code(), "2002380");  // rewriting in place is stable
  // The expected text is the date code 2002380 behind the digits 240.
  EXPECT_STREQ(build_version_code(), "2402002380");

  struct Case {
    const char* text;
    const char* expected;
  };
  // A full code has a four-digit year, two digits and one last digit, which becomes 0 if absent:
  // 200238 gives 2002380. Two-digit years from 85 up belong to 19xx and lower ones to 20xx, so
  // 8501 gives 1985010 but 8401 gives 2084010. Written out, 1984 is refused. The two digits after
  // the year may be 53 but not 54, and wrong lengths or letters give INVALID.
  const Case kCases[] = {
      {"2002380", "2002380"}, {"0238", "2002380"},   {"9950", "1999500"},
      {"02385", "2002385"},   {"200238", "2002380"}, {"20023801", "INVALID"},
      {"0254", "INVALID"},    {"123", "INVALID"},    {"20a238", "INVALID"},
      {"198401", "INVALID"},  {"8401", "2084010"},   {"8501", "1985010"},
      {"208453", "2084530"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    char out[16];
    EXPECT_STREQ(build_date_code_of(c.text, out, sizeof out), c.expected);
  }
}

TEST(DebugFlags, ReadOnceFromTheEnvironment) {
  // This 0 must not be remembered as the value of flag 7, because the same number has to read 3
  // from the environment below.
  EXPECT_EQ(get_debug_flag(7, "MY_FLAG"), 0);  // debug codes off
  ReportCapture cap;
  setenv("DEBUG_FLAG_7", "3", 1);
  setenv("NAMED_FLAG", "12", 1);
  EXPECT_EQ(get_debug_flag(7, "SEVEN"), 3);
  // Flag 7 keeps the name it was first read with: the reports below show SEVEN, not OTHER.
  EXPECT_EQ(get_debug_flag(7, "OTHER"), 3);
  // No variable is set for the number 9, so the value is found through the flag's name.
  EXPECT_EQ(get_debug_flag(9, "NAMED_FLAG"), 12);
  EXPECT_EQ(get_debug_flag(2, nullptr), 0);
  EXPECT_EQ(set_debug_flag(7, 8), 3);
  debug_flag_toggle(2);
  EXPECT_EQ(get_debug_flag(2, nullptr), 1);
  debug_flags_print();
  std::string out = cap.Take();
  unsetenv("DEBUG_FLAG_7");
  unsetenv("NAMED_FLAG");
  // The second search starts one character after the first hit and must find nothing: flag 7 is
  // queried twice but its reading is reported once.
  size_t first = out.find("get_debug_flag: DEBUG_FLAG_7: 3  (SEVEN)\n");
  EXPECT_NE(first, std::string::npos);
  EXPECT_EQ(out.find("get_debug_flag: DEBUG_FLAG_7", first + 1), std::string::npos);
  EXPECT_NE(out.find("get_debug_flag: NAMED_FLAG: 12  (NAMED_FLAG)\n"), std::string::npos);
  EXPECT_NE(out.find("set_debug_flag: flag_number:7, (SEVEN), prev_val:3, val:8\n"),
            std::string::npos);
  // The heading and both flag lines are matched as one piece, so flag 7 must directly follow the
  // heading and flag 9 must follow flag 7.
  EXPECT_NE(out.find("*** Used debug_flags: ***\n#  7, (SEVEN), val:8\n#  9, (NAMED_FLAG), val:12\n"),
            std::string::npos);
  debug_flags_free();
}

TEST(SmallHelpers, MemoryTextAndLists) {
  std::string a(2500, 'a'), b(2500, 'b');
  swap_memory(a.data(), b.data(), 2500);
  EXPECT_EQ(a, std::string(2500, 'b'));
  EXPECT_EQ(b, std::string(2500, 'a'));
  std::string big(200000, 0);
  // Fills all but the last byte. The first byte that isn't x must be at 199999, which proves both
  // that nothing was left out and that the end was not overrun.
  memset_big(big.data(), 'x', 199999);
  EXPECT_EQ(big.find_first_not_of('x'), 199999u);

  const struct {
    const char16_t* text;
    // Empty text and a lone minus sign count as integers here, so a result of 1 doesn't promise a
    // digit. A leading plus sign is refused.
    int expected;
  } kInts[] = {{u"123", 1}, {u"-42", 1}, {u"", 1}, {u"-", 1}, {u"1a", 0}, {u"+1", 0}};
  for (const auto& c : kInts)
    EXPECT_EQ(wstr_is_int_text(reinterpret_cast<const wchar16*>(c.text)), c.expected);

  char path[] = "a\\b|c/d";
  // The last argument picks the delimiter: 3 turns backslashes and bars into slashes, 4 turns
  // slashes into backslashes, and 1 leaves this path as it is.
  path_convert_delims(path, 3);
  EXPECT_STREQ(path, "a/b/c/d");
  path_convert_delims(path, 4);
  EXPECT_STREQ(path, "a\\b\\c\\d");
  path_convert_delims(path, 1);
  EXPECT_STREQ(path, "a\\b\\c\\d");

  char buf[4];
  // The size includes the terminator, so three characters need 4. Text that doesn't fit leaves an
  // empty string, not a shortened one.
  EXPECT_EQ(str_copy_checked("abc", 4, buf), 0);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(str_copy_checked("abcd", 4, buf), 1);
  EXPECT_STREQ(buf, "");

  // Offsets 4 -> 12 -> 8 -> end.
  char list[16] = {};
  // Each node begins with the 32-bit offset of the next one, and 0 ends the list. Offset 0 can
  // therefore never be a node, and a list that starts at 0 is empty.
  int32_t next;
  next = 12; memcpy(list + 4, &next, 4);
  next = 8;  memcpy(list + 12, &next, 4);
  next = 0;  memcpy(list + 8, &next, 4);
  EXPECT_EQ(offset_list_count(list, 4, nullptr), 3);
  // The filter sees each node's offset; 12 and 8 pass, 4 does not, which makes 2.
  EXPECT_EQ(offset_list_count(list, 4, [](const char*, int o) { return o > 4 ? 1 : 0; }), 2);
  EXPECT_EQ(offset_list_last(list, 4), 8);
  EXPECT_EQ(offset_list_has(list, 4, 12), 1);
  EXPECT_EQ(offset_list_has(list, 4, 6), 0);
  EXPECT_EQ(offset_list_count(list, 0, nullptr), 0);

  int x = 1, y = 2;
  void* arr[] = {&x, &y};
  EXPECT_EQ(ptr_array_index(arr, 2, &y), 1);
  EXPECT_EQ(ptr_array_index(arr, 2, nullptr), -1);
  // The microseconds start at 1 so that an unwritten value would fail the check below, which
  // expects whole milliseconds.
  int32_t s = 0, us = 1;
  get_time_of_day(&s, &us);
  EXPECT_GT(s, 1000000000);
  EXPECT_EQ(us % 1000, 0);
}

TEST(Startup, PrimaryInitEnablesThreadingAndRegistersStandardRows) {
  EXPECT_EQ(primary_tool_init(0), 0);
  EXPECT_TRUE(thrIsThreadingEnabled());
  const int kSizes[] = {8, 16, 24, 64, 152};
  for (int size : kSizes) {
    SCOPED_TRACE(size);
    EXPECT_GE(clump_row_for_size(size), 0);
  }
  int rows = clump_row_count();
  EXPECT_EQ(primary_tool_init(1), 0);  // a second call adds no rows
  EXPECT_EQ(clump_row_count(), rows);

  // The worker count follows the text once threading is on.
  struct Case {
    const char16_t* text;
    int result, count;
  };
  // The rows build on each other. 9 is capped at 4, and the three refused texts must leave that 4
  // in place.
  const Case kCases[] = {{u"2", 0, 2}, {u"9", 0, 4}, {u"0", -1, 4}, {u"x", -1, 4}, {u"-3", -1, 4}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.text[0]));
    EXPECT_EQ(worker_count_set(reinterpret_cast<const wchar16*>(c.text)), c.result);
    EXPECT_EQ(worker_count(), c.count);
  }
  // Strict mode makes the count read 1 whatever was set before, so it is switched off again for
  // later tests.
  mem_set_strict_mode(1);
  EXPECT_EQ(worker_count(), 1);
  mem_set_strict_mode(0);
}

// -1 means that the exit function has not been called.
int g_exit_status = -1;
// Stands in for the real exit function so that the test survives a fatal start-up error and can
// look at the status.
int RecordExit(int status) {
  g_exit_status = status;
  return status;
}

TEST(Startup, FileManagerNeedsASystemDirectory) {
  unsetenv("ZOMTEST_DIRECTORY");
  set_qor_exit_func(RecordExit);
  testing::internal::CaptureStderr();
  EXPECT_EQ(Initialize_Toolkit_File_Man("ZOMTEST", nullptr), 4);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "system directory not found, (check configuration)\n");
  EXPECT_EQ(g_exit_status, 4);
  // Reset so that the checks below would notice a further call of the exit function.
  g_exit_status = -1;
  setenv("ZOMTEST_DIRECTORY", "/tmp", 1);
  // Without the directory services above: "not available", no exit.
  if (!vyk_is_bound(VYK_PENDING_STD_DIRS)) {
    EXPECT_EQ(Initialize_Toolkit_File_Man("ZOMTEST", "/given"), VYK_NOT_AVAILABLE);
  }
  EXPECT_EQ(g_exit_status, -1);
  // With them, the system directory comes from ZOMTEST_DIRECTORY and the
  // standard slots are made once.
  ossvc_config_install();
  EXPECT_EQ(Initialize_Toolkit_File_Man("ZOMTEST", nullptr), 0);
  EXPECT_EQ(std::u16string(vyk_search_component_get(u"SYSTEM_DIRECTORY")), u"/tmp");
  EXPECT_NE(vyk_search_component_find(u"CURRENT_DIR", 0), nullptr);
  // Even with another directory given, a call after a successful one answers 0 and changes
  // nothing: SYSTEM_DIRECTORY stays /tmp. The failed attempts above did not use up this one-time
  // set-up.
  EXPECT_EQ(Initialize_Toolkit_File_Man("ZOMTEST", "/given"), 0);  // once per process
  EXPECT_EQ(std::u16string(vyk_search_component_get(u"SYSTEM_DIRECTORY")), u"/tmp");
  EXPECT_EQ(g_exit_status, -1);
  unsetenv("ZOMTEST_DIRECTORY");
  set_qor_exit_func(nullptr);
}

TEST(Startup, RegressionLogAppends) {
  std::string path = "regtest_log.txt";
  // The log is opened for appending, so a file left by an earlier run would spoil the comparison.
  remove(path.c_str());
  setenv("VYK_TUTORIAL_INHOUSE_REGTEST", path.c_str(), 1);
  EXPECT_EQ(regtest_log("one\n"), 1);
  EXPECT_EQ(regtest_log("two\n"), 1);
  unsetenv("VYK_TUTORIAL_INHOUSE_REGTEST");
  EXPECT_EQ(regtest_log("three\n"), 1);  // the name was read once
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_EQ(ss.str(), "one\ntwo\nthree\n");
}

}  // namespace

namespace {

int g_std_dirs_calls = 0;
int CountStdDirs() {
  ++g_std_dirs_calls;
  return 0;
}

// Run in a fresh process; the exit code names the first check that failed.
int BoundBeforeStartIsCalledAndMissingIsNotAvailable() {
  // The binding has to come before primary_tool_init, which fills the hook table and calls the
  // bound function once.
  vyk_bind_as(VYK_PENDING_STD_DIRS, &CountStdDirs);
  if (primary_tool_init(1) != 0 || g_std_dirs_calls != 1) return 3;
  // The table must hold the very function that was bound, while the entry nobody bound stays null.
  if (core_hooks().std_dirs_init != &CountStdDirs || core_hooks().init_standard_dirs) return 4;
  return Initialize_Toolkit_File_Man(nullptr, "/given") == VYK_NOT_AVAILABLE ? 0 : 5;
}

}  // namespace

// The core's table is filled by its start-up: in a fresh process a function
// bound beforehand is the one called, and a name nobody bound answers "not
// available".
TEST(CoreHooksTest, ABindingMadeBeforeStartIsCalledAndAMissingOneIsNotAvailable) {
  // The threadsafe style starts the test program anew for the child. A plain fork would inherit
  // whatever start-up the earlier tests had already done.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(BoundBeforeStartIsCalledAndMissingIsNotAvailable()),
              testing::ExitedWithCode(0), "");
}
