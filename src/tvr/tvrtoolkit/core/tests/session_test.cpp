// The session record: status gate, status messages, debug level and
// options, flags, CQ mask scheme, unit factors, memory report.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "basictk/report/dbg_err.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "tvr/tvrtoolkit/core/tests/tvr_test_util.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "tvr/tvrtoolkit/core/tvr_callback.h"
#include "tvr/tvrtoolkit/core/tvr_object.h"

namespace {

// The status is one value for the whole session, and it decides what calls may still do: changes
// pass up to 2000, reads up to 3000. The cases sit on both sides of each limit, so moving a limit
// by one breaks a row.
TEST(SessionStatus, GateAtTheLimits) {
  TempCwd cwd;
  ASSERT_EQ(itvrLibraryStart("zomtest", 0), TVR_OK);
  void* obj = nullptr;
  ASSERT_EQ(TvrObjectCreate(&obj, TVR_T_CALLBACK), TVR_OK);
  struct Case {
    int32_t status;
    TvrStatus change;
    TvrStatus read;
  };
  // Status 2001, for example, refuses a change but still lets a read through, while 3001 refuses
  // both.
  const Case kCases[] = {
      {0, TVR_OK, TVR_OK},        {2000, TVR_OK, TVR_OK},     {2001, TVR_FAILED, TVR_OK},
      {3000, TVR_FAILED, TVR_OK}, {3001, TVR_FAILED, TVR_FAILED},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.status);
    tvrSetStatus(c.status, nullptr);
    EXPECT_EQ(itvrObjectCheckWritable(obj, TVR_T_CALLBACK), c.change);
    EXPECT_EQ(itvrObjectCheckReadable(obj, TVR_T_CALLBACK), c.read);
    EXPECT_EQ(tvrGateChange(), c.change);
    EXPECT_EQ(tvrGateRead(), c.read);
    // A public getter has to follow the read gate too, so it still answers at 3000 and fails at
    // 3001.
    int32_t id = 0;
    EXPECT_EQ(TvrObjectGetId(obj, &id), c.read);
  }
  // A closed gate refuses shutdown as well.
  tvrSetStatus(2500, nullptr);
  // 2500 lies between the two limits, where reads still pass, so shutdown counts as a change.
  EXPECT_EQ(TvrLibraryTerminate(), TVR_FAILED);
  // The gate must be open again before the clean-up; at 2500 the library would stay started and
  // disturb the tests that follow.
  tvrSetStatus(TVR_OK, nullptr);
  EXPECT_EQ(TvrObjectFree(&obj), TVR_OK);
  EXPECT_EQ(TvrLibraryTerminate(), TVR_OK);
  EXPECT_EQ(tvrGetStatus(), TVR_NOT_INITIALIZED);
}

TEST(SessionStatus, MessageCutAndEmpty) {
  std::string long_text(300, 'x');
  tvrSetStatus(1000, "%s", long_text.c_str());
  // Ten characters more than the message size, so that a short caller's buffer cannot be what cuts
  // the 300 characters to 255.
  char buffer[TVR_STATUS_MESSAGE_SIZE + 10];
  EXPECT_EQ(tvrGetStatusMessage(buffer, sizeof buffer), 1000);
  EXPECT_EQ(strlen(buffer), 255u);
  // The formatter takes a char16_t string for %ws and stores it as narrow text.
  tvrSetStatus(1000, "short %ws", u"wide");
  tvrGetStatusMessage(buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "short wide");
  // A null format clears the old text but still sets the status.
  tvrSetStatus(1000, nullptr);
  EXPECT_EQ(tvrGetStatusMessage(buffer, sizeof buffer), 1000);
  EXPECT_STREQ(buffer, "");
  // Leaves the status that LibraryTest::SetUp insists on. The getter still answers here: its
  // return value tells whether the call worked, and the status itself comes through the pointer.
  tvrSetStatus(TVR_NOT_INITIALIZED, nullptr);
  int32_t out = 0;
  EXPECT_EQ(TvrGetStatus(nullptr), TVR_NULL_OUTPUT);
  EXPECT_EQ(TvrGetStatus(&out), TVR_OK);
  EXPECT_EQ(out, TVR_NOT_INITIALIZED);
}

int g_crash_reports = 0;
int count_crash(const char*, const char*) {
  ++g_crash_reports;
  return 0;
}

// A status is reported as a crash when it reaches the level: at level 3000, status 3000 reports
// and status 0 does not, while level 0 reports both. Unset, negative and too large values all give
// 10000, which neither status reaches.
TEST(SessionStatus, DebugLevelCases) {
  struct Case {
    const char* name;
    const char* value;  // null: unset
    int32_t level;
    bool reports_3000;
    bool reports_0;
  };
  const Case kCases[] = {
      {"unset", nullptr, 10000, false, false}, {"zero", "0", 0, true, true},
      {"3000", "3000", 3000, true, false},     {"20000", "20000", 10000, false, false},
      {"negative", "-5", 10000, false, false},
  };
  TempCwd cwd;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Initialising changes debug settings that belong to the process, so the old ones are kept
    // here and put back at the end of each round.
    int old_code = dbg_code_get();
    int old_reports = dbg_err_reports_enabled();
    if (c.value)
      setenv("TVR_DEBUG_LEVEL", c.value, 1);
    else
      unsetenv("TVR_DEBUG_LEVEL");
    DbgErrCrashCallback old_cb = dbg_err_set_crash_callback(count_crash);
    int16_t first = 0;
    EXPECT_EQ(tvrSessionInitialize(&first), c.level == 0 ? 0 : 0);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(tvrGetSession()->crash_level, c.level);
    if (c.level != 10000) {
      // A level other than 10000 turns a debug code of 0 into -1 and leaves one that is already
      // set alone, so 7 would stay 7.
      EXPECT_EQ(dbg_code_get(), old_code ? old_code : -1);
    }
    g_crash_reports = 0;
    tvrSetStatus(3000, "three thousand");
    EXPECT_EQ(g_crash_reports > 0, c.reports_3000);
    g_crash_reports = 0;
    tvrSetStatus(0, "zero");
    EXPECT_EQ(g_crash_reports > 0, c.reports_0);
    EXPECT_EQ(tvrSessionTerminate(), TVR_OK);
    // The session ended with the first call, so there is nothing left to terminate.
    EXPECT_EQ(tvrSessionTerminate(), TVR_FAILED);
    dbg_err_set_crash_callback(old_cb);
    dbg_code_set(old_code);
    dbg_err_set_reports(old_reports);
    set_crash_by_signal(0);
    report_set_log(0);
  }
  unsetenv("TVR_DEBUG_LEVEL");
}

TEST(SessionOptions, DebugFileFromCurrentDirectory) {
  TempCwd cwd;
  // The file has to be there before initialise, which reads it. It covers a comment line, a name
  // in lower case with spaces around it, an unknown name that is passed over, and a value that is
  // no number and counts as 0.
  cwd.write("debug.tvr",
            "! graphics debug options\n"
            "TVR_DBG_INIT 1\n"
            "  tvr_dbg_verify_all   3\n"
            "TVR_DBG_NO_SUCH 5\n"
            "TVR_DBG_LODGEN notanumber\n");
  int16_t first = 0;
  EXPECT_EQ(tvrSessionInitialize(&first), 0);
  EXPECT_EQ(tvrGetDebugOption(TVR_DBG_INIT), 1);
  EXPECT_EQ(tvrGetDebugOption(TVR_DBG_VERIFY_ALL), 3);
  EXPECT_EQ(tvrGetDebugOption(TVR_DBG_LODGEN), 0);
  // A second initialise changes nothing and says it was not first.
  EXPECT_EQ(tvrSessionInitialize(&first), 0);
  EXPECT_EQ(first, 0);
  // Initialises are not counted: one terminate ends the session although initialise ran twice.
  EXPECT_EQ(tvrSessionTerminate(), TVR_OK);
  EXPECT_EQ(tvrReadDebugOptions(u"debug.tvr"), TVR_FAILED);  // refused at 3001
  // Cleared by hand for the tests that follow; the next one expects TVR_DBG_INIT to be 0.
  tvrSetDebugOption(TVR_DBG_INIT, 0);
  tvrSetDebugOption(TVR_DBG_VERIFY_ALL, 0);
}

TEST(SessionOptions, CurrentDirectoryOnlyWhenAskedFor) {
  TempCwd cwd;
  cwd.write("debug.tvr", "TVR_DBG_INIT 1\n");
  // TempCwd has just set this variable, so it must be removed after cwd is made. The destructor of
  // cwd restores the caller's value.
  unsetenv("ZOM_CONFIG_FROM_CWD");
  int16_t first = 0;
  EXPECT_EQ(tvrSessionInitialize(&first), 0);
  EXPECT_EQ(tvrGetDebugOption(TVR_DBG_INIT), 0);
  EXPECT_EQ(tvrSessionTerminate(), TVR_OK);
}

// The setters return the previous value, and an index out of range reads as 0 and is not an error.
TEST(SessionOptions, FlagsAndIndexesOutOfRange) {
  EXPECT_EQ(tvrGetSessionFlag(5), 0);
  EXPECT_EQ(tvrGetDebugOption(18), 0);
  EXPECT_EQ(tvrSetDebugOption(-1, 4), 0);
  EXPECT_EQ(tvrGetEmbeddedFlag(1), 0);
  EXPECT_EQ(tvrGetSessionFlag(0), 1);
  // Before initialise a flag can be set; after it, not.
  EXPECT_EQ(tvrSetSessionFlag(4, 1), 0);
  EXPECT_EQ(tvrGetSessionFlag(4), 1);
  EXPECT_EQ(tvrSetSessionFlag(4, 0), 1);
  TempCwd cwd;
  tvrSessionInitialize(nullptr);
  EXPECT_EQ(tvrSetSessionFlag(4, 1), 0);
  // The return value above would be 0 in either case, so only this read shows that the flag was
  // not set.
  EXPECT_EQ(tvrGetSessionFlag(4), 0);
  // Debug options, unlike flags, can change during a session. The second call returns the 7 and
  // clears it again.
  EXPECT_EQ(tvrSetDebugOption(3, 7), 0);
  EXPECT_EQ(tvrSetDebugOption(3, 0), 7);
  tvrSessionTerminate();
}

// The circle table holds three floats an entry and 2048 entries a turn, so entry 512 is a quarter
// turn and its second float, the sine, is 1. The step is 2 pi / 2048, about 0.003068.
TEST(SessionTables, CircleAndSagitta) {
  TempCwd cwd;
  tvrSessionInitialize(nullptr);
  TvrSession* s = tvrGetSession();
  ASSERT_NE(s->circle_table, nullptr);
  EXPECT_EQ(s->circle_table[0], 1.0f);
  EXPECT_EQ(s->circle_table[1], 0.0f);
  EXPECT_NEAR(s->circle_table[3 * 512 + 1], 1.0, 1e-6);  // a quarter turn
  // The table runs on past the full turn: entry 2049 repeats entry 1.
  EXPECT_EQ(s->circle_table[3 * 2049], s->circle_table[3 * 1]);
  EXPECT_FLOAT_EQ(s->circle_step, 0.0030679615757712823f);
  EXPECT_EQ(s->fine_sagitta[1], 0.0);
  // Index 10 stands for an arc of 10 * 6 = 60 degrees, whose sagitta on a unit circle is 1 - cos
  // 30, about 0.134.
  EXPECT_NEAR(s->coarse_sagitta[10], 1 - cos(10 * (M_PI / 30) / 2), 1e-15);
  tvrSessionTerminate();
  // The session record outlives terminate, so s can still be read; its table pointer is null by
  // then.
  EXPECT_EQ(s->circle_table, nullptr);
}

TEST(SessionTables, CQMaskScheme) {
  TempCwd cwd;
  tvrSessionInitialize(nullptr);
  const int32_t widths[] = {4, 8, 2};
  int32_t* out = nullptr;
  int32_t count = -1;
  // Widths with a count of 0 are refused, whereas null with 0, further down, clears the scheme.
  EXPECT_EQ(TvrCQMaskSetScheme(widths, 0), TVR_INVALID);
  EXPECT_EQ(itvrCQMaskGetScheme(&out, nullptr), TVR_INVALID);
  EXPECT_EQ(itvrCQMaskGetScheme(&out, &count), TVR_OK);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(TvrCQMaskSetScheme(widths, 3), TVR_OK);
  // The copy belongs to the caller, who frees it with rlsmem; the pointer from itvrCQMaskGetScheme
  // is not freed.
  EXPECT_EQ(itvrCQMaskCopyScheme(&out, &count), TVR_OK);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(out[2], 2);
  rlsmem(out);
  EXPECT_EQ(TvrCQMaskSetScheme(nullptr, 0), TVR_OK);
  EXPECT_EQ(itvrCQMaskGetScheme(&out, &count), TVR_OK);
  EXPECT_EQ(count, 0);
  tvrSessionTerminate();
}

TEST(SessionTables, UnitFactors) {
  EXPECT_EQ(itvrKeyedDoubleLookup(3), 0.0);
  // Compared exactly, which works because the expected value is written as the same division and
  // rounds alike.
  EXPECT_EQ(itvrKeyedDoubleLookup(11), 1 / 25.4);
  EXPECT_EQ(itvrKeyedDoubleLookup(2), 12.0);
  EXPECT_EQ(itvrKeyedDoubleLookup(14), 1 / 25400.0);
}

TEST_F(LibraryTest, EmptyMemoryReport) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(TvrReportObjectMemory(), TVR_OK);
  std::string out = testing::internal::GetCapturedStdout();
  // With position 0, rfind can match only at the very start, so this tests for a prefix.
  EXPECT_EQ(out.rfind("\n\n\n", 0), 0u);
  // The symbol library's handle memory exists from start-up on.
  std::string handles = "Total memory in use by memory handles: " +
                        std::to_string(itvrHandleMemoryTotal()) + " bytes\n";
  EXPECT_NE(out.find(handles), std::string::npos);
  // The library's own objects (the callback manager) may be counted; with a
  // callback more, its row is listed.
  TvrCallback* cb = nullptr;
  ASSERT_EQ(TvrCallbackCreate(&cb, TVR_CB_TIME), TVR_OK);
  testing::internal::CaptureStdout();
  itvrReportObjectMemory();
  out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("TVR_T_CALLBACK: 1 objects take"), std::string::npos);
  EXPECT_EQ(TvrCallbackDelete(cb), TVR_OK);
}

// Only the session is initialised, not the library. The internal report works like that and prints
// zeros, while the public call needs a context.
TEST(SessionReport, NothingCountedGivesZeroTotals) {
  TempCwd cwd;
  tvrSessionInitialize(nullptr);
  testing::internal::CaptureStdout();
  itvrReportObjectMemory();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("\n\n\nTotal memory in use by memory handles: 0 bytes\n"
                      "0 total objects take 0.00k memory with 0.00k overhead\n", 0),
            0u);
  EXPECT_EQ(TvrReportObjectMemory(), TVR_NOT_STARTED);  // no context
  tvrSessionTerminate();
}

}  // namespace
