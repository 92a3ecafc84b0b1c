// Reporting decisions, error-log reports, debug codes and the exit path.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csetjmp>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "basictk/baselib/ziz_trap.h"
#include "basictk/ctmemmgr/xar.h"
#include "coretools/vyk_fmt.h"
#include "fileaccess/hfz.h"
#include "basictk/report/dbg_err.h"

namespace {

// Every test starts from the default switches.
class Reports : public testing::Test {
 protected:
  // The switches belong to the process, so they are put back both before and after a test; one
  // that fails halfway leaves nothing set for the next. The crash callback, the exit function and
  // the text hooks are not part of reset(), so a test that sets one has to put it back itself.
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  static void reset() {
    dbg_err_set_reports(0);
    // -1 means undecided: the next crash report then picks stop or continue by itself. 0 and 1
    // would fix the answer beforehand.
    dbg_err_set_stop_mode(-1);
    dbg_code_set(0);
    // Codes added with dbg_code_add are held apart from the single current code, so both have to
    // be cleared.
    dbg_code_clear_list();
    report_set_log(0);
    report_set_log_file(nullptr);
    report_set_stop_on_fatal(0);
    report_set_fatal_filter(nullptr);
    dbg_err_set_message_hook(nullptr);
    set_crash_by_signal(0);
  }
  // Takes a plain function pointer, so a lambda passed here cannot capture; tests that need to
  // carry a value out of one use static variables.
  static std::string out_of(void (*f)()) {
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
  }
};

// A file that cannot be opened reads as "", the same as an empty file.
std::string read_file(const char* path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Both streams are captured because the reporters trace to standard output while the error-log
// reports go to standard error.
TEST_F(Reports, DefaultsReportNothing) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(dbg_err_crash("f", "text %d", 1), 0);
  EXPECT_EQ(dbg_err_warn("f", "text"), 0);
  EXPECT_EQ(dbg_err_info("f", "text"), 0);
  report_fatal_error("f", "fatal %d", 2);
  report_level_error("f", 'A', "x");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(Reports, CrashWithoutDebugCodeContinues) {
  dbg_err_set_reports(1);
  // Without a debug code the report's own text, "lost 1", is left out and only the closing line
  // appears. The result is still 1, handled.
  std::string out = out_of([] { EXPECT_EQ(dbg_err_crash("f", "lost %d", 1), 1); });
  EXPECT_EQ(out, "dbg_err_crash() -- continuing from serious error (ORDER_DEBUG).\n");
}

TEST_F(Reports, WarnAndInfoLines) {
  dbg_err_set_reports(1);
  dbg_code_set(5);
  // With a debug code set and the mode undecided, a crash report would end the process. Mode 0
  // lets the crash rows below return.
  dbg_err_set_stop_mode(0);
  // Before the core hands over its formatter: C conversions are formatted,
  // a format with the core's own conversions is shown as it stands.
  dbg_err_set_text_hooks(nullptr, nullptr);
  EXPECT_EQ(out_of([] { dbg_err_info("i", "%d-%s", 7, "x"); }), "i:  7-x (INFO MESSAGE)\n");
  EXPECT_EQ(out_of([] { dbg_err_info("i", "%ws!", u"wide"); }), "i:  %ws! (INFO MESSAGE)\n");
  // Has to come after the two checks above, which need the hooks empty; the 16-bit row below needs
  // them set to turn %ws into "wide".
  vyk_fmt_install_report_hooks();
  struct Case {
    const char* name;
    void (*op)();
    const char* expect;
  };
  // A null format gives an empty text, so the blanks around it remain: two after the colon and one
  // before the bracket. A null name drops the prefix and the closing "(INFO MESSAGE)" as well.
  const Case kCases[] = {
      {"warn", [] { dbg_err_warn("w", "n=%d", 3); }, "w:  n=3 (ORDER_DEBUG)\n"},
      {"warn no format", [] { dbg_err_warn("w", nullptr); }, "w:   (ORDER_DEBUG)\n"},
      {"info", [] { dbg_err_info("i", "%s", "hello"); }, "i:  hello (INFO MESSAGE)\n"},
      {"info no name", [] { dbg_err_info(nullptr, "plain"); }, "plain\n"},
      {"16-bit text", [] { dbg_err_info("i", "%ws!", u"wide"); }, "i:  wide! (INFO MESSAGE)\n"},
      {"crash continuing",
       [] { dbg_err_crash("c", "v%d", 2); },
       "c:  v2\ndbg_err_crash() -- continuing from serious error (ORDER_DEBUG).\n"},
      {"unimplemented",
       [] { EXPECT_EQ(dbg_err_unimplemented("u"), 13); },
       "u:  unimplemented case\ndbg_err_crash() -- continuing from serious error "
       "(ORDER_DEBUG).\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(out_of(c.op), c.expect);
  }
  // Info needs only a debug code, warnings also the reporters.
  dbg_err_set_reports(0);
  EXPECT_EQ(out_of([] { dbg_err_warn("w", "x"); }), "");
  EXPECT_EQ(out_of([] { dbg_err_info("i", "x"); }), "i:  x (INFO MESSAGE)\n");
}

// The exit callbacks write to standard error, where a death test looks for its pattern; the letter
// shows the order and the number shows the status they were given.
void exit_callback_a(int status) { fprintf(stderr, "[a %d]", status); }
void exit_callback_b(int status) { fprintf(stderr, "[b %d]", status); }

TEST_F(Reports, CrashWithDebugCodeStopsAfterCallbacksNewestFirst) {
  // A death test runs its statement in a child process and matches only standard error, so the
  // child first sends standard output there too. If the report came back, the child would end with
  // 0 instead of 2. The callbacks are added a, then b, and have to run b, then a.
  EXPECT_EXIT(
      {
        dup2(2, 1);
        dbg_err_set_reports(1);
        dbg_code_set(1);
        add_exit_callback(exit_callback_a);
        add_exit_callback(exit_callback_b);
        dbg_err_crash("broken", "value %d", 42);
        fprintf(stderr, "came back");
        exit(0);
      },
      testing::ExitedWithCode(2),
      "broken:  value 42\ndbg_err_crash\\(\\) -- crashing out in ORDER_DEBUG ONLY.\n"
      "Serious internal error; cannot continue.\n\\[b 2\\]\\[a 2\\]");
}

TEST_F(Reports, DecidedStopModeOutlivesTheDebugCode) {
  // The stop decided by the first report, under debug code 1, still holds for the second, under
  // code 0. The second prints no "second:  y" line, because a report's text needs a debug code;
  // the pattern therefore goes straight from "[exit 2]" to the crashing-out line.
  EXPECT_EXIT(
      {
        dup2(2, 1);
        dbg_err_set_reports(1);
        dbg_code_set(1);
        dbg_err_set_crash_callback([](const char*, const char*) { return 1; });
        // The first report decides "stop"; a callback that says stop keeps it.
        set_qor_exit_func([](int status) -> int { throw status; });
        try {
          // Comes back only because the exit function throws its status; one that merely returned
          // would be followed by the end of the process.
          dbg_err_crash("first", "x");
        } catch (int status) {
          fprintf(stderr, "[exit %d]", status);
        }
        dbg_code_set(0);
        set_qor_exit_func(nullptr);
        dbg_err_crash("second", "y");
        exit(0);
      },
      testing::ExitedWithCode(2), "first:  x\n.*\\[exit 2\\]dbg_err_crash\\(\\) -- crashing out");
}

TEST_F(Reports, CrashCallbackMayLetTheProgramGoOn) {
  dbg_err_set_reports(1);
  dbg_code_set(1);
  // Answering 0 overrides the stop that a debug code with an undecided mode would otherwise bring.
  dbg_err_set_crash_callback([](const char*, const char*) { return 0; });
  // Static, because the hook is a plain function pointer and its lambda cannot capture.
  static std::string hooked;
  dbg_err_set_message_hook([](const char* key, uintptr_t a1, uintptr_t, uintptr_t, uintptr_t,
                              uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t,
                              unsigned char) {
    // The first word argument carries the address of the message text. It is copied during the
    // call, so nothing depends on how long that buffer lives.
    hooked = std::string(key) + "|" + reinterpret_cast<const char*>(a1);
    return 0;
  });
  std::string out = out_of([] { EXPECT_EQ(dbg_err_crash("f", "t"), 1); });
  // Removed before the checks, as reset() leaves the crash callback in place.
  dbg_err_set_crash_callback(nullptr);
  EXPECT_EQ(out, "f:  t\ndbg_err_crash() -- continuing from serious error (ORDER_DEBUG).\n");
  EXPECT_EQ(hooked, "dummy message|dbg_err_crash() - continuing from serious error (ORDER_DEBUG).");
}

// Stop mode 1 and a callback answering 1 both ask for a stop. The continuing form tells the
// callback but ignores its answer as well as the mode.
TEST_F(Reports, AContinuingCrashReportNeverStops) {
  dbg_err_set_reports(1);
  dbg_code_set(1);
  dbg_err_set_stop_mode(1);
  static std::string told;
  dbg_err_set_crash_callback([](const char* name, const char* text) {
    told = std::string(name) + "|" + text;
    return 1;  // "stop"
  });
  std::string out = out_of([] { EXPECT_EQ(dbg_err_crash_continue("f", "bad %s", "call"), 1); });
  dbg_err_set_crash_callback(nullptr);
  EXPECT_EQ(told, "f|bad call");
  EXPECT_EQ(out, "f:  bad call\ndbg_err_crash() -- continuing from serious error (ORDER_DEBUG).\n");
  // Off, it reports nothing, as dbg_err_crash.
  dbg_err_set_reports(0);
  EXPECT_EQ(out_of([] { EXPECT_EQ(dbg_err_crash_continue("f", "x"), 0); }), "");
}

TEST_F(Reports, SeriousExitVariants) {
  // Three ways out, each in its own child, so the environment variable, signal handler and
  // switches set there do not reach the test process. The first ends by SIGABRT because
  // ALLOW_CRASH is set.
  EXPECT_EXIT(
      {
        dup2(2, 1);
        setenv("ALLOW_CRASH", "1", 1);
        serious_error_exit();
        exit(0);
      },
      testing::KilledBySignal(SIGABRT), "Allowing crash: crash\\(\\)");
  // The handler is installed for SIGSEGV only, so exit code 7 proves which signal was raised. It
  // uses _exit, which may be called from a signal handler, where exit may not.
  EXPECT_EXIT(
      {
        struct sigaction sa = {};
        sa.sa_handler = [](int) { _exit(7); };
        sigaction(SIGSEGV, &sa, nullptr);
        set_crash_by_signal(1);
        serious_error_exit();
        exit(0);
      },
      testing::ExitedWithCode(7), "");
  // An exit function that comes back does not let the program go on.
  EXPECT_EXIT(
      {
        set_qor_exit_func([](int status) {
          // The pattern is anchored at both ends, so neither the serious-error text nor "[went
          // on]" may appear next to this output.
          fprintf(stderr, "[exit func %d]", status);
          return 0;
        });
        serious_error_exit();
        fprintf(stderr, "[went on]");
        exit(0);
      },
      testing::ExitedWithCode(2), "^\\[exit func 2\\]$");
}

TEST_F(Reports, ExitFunctionAndCallbackList) {
  // With an exit function set, qor_exit hands back its result, 3 * 10 = 30, and the process goes
  // on. The function has to be cleared again, or later exits in this process would go through it.
  set_qor_exit_func([](int status) { return status * 10; });
  EXPECT_EQ(qor_exit(3), 30);
  set_qor_exit_func(nullptr);
  EXPECT_EQ(add_exit_callback(exit_callback_a), 1);
  EXPECT_EQ(remove_exit_callback(exit_callback_a), 1);
  // The second removal finds nothing left and answers 0.
  EXPECT_EQ(remove_exit_callback(exit_callback_a), 0);
}

TEST_F(Reports, ErrorLogReports) {
  // With the log on and no log file named, the reports go to standard error.
  report_set_log(1);
  testing::internal::CaptureStderr();
  report_level_error("x", 'A', "%d", 5);
  report_info_message("y", "note");
  report_fatal_error("z", "bad");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err,
            "\n*** A-LEVEL ERROR in x : ***\n\t5\n"
            "\n*** INFO MESSAGE from y : ***\n\tnote\n"
            "\n*** FATAL ERROR in z : ***\n\tbad\n");

  // Reports are appended, so a file left from an earlier run would spoil the exact comparison.
  remove("errlog.txt");
  report_set_log_file("errlog.txt");
  report_info_message("one", "first");
  // Read between two reports: the text has to be in the file as soon as the report returns, and
  // the next report has to keep it.
  EXPECT_EQ(read_file("errlog.txt"), "\n*** INFO MESSAGE from one : ***\n\tfirst\n");
  report_info_message("two", "second");
  EXPECT_EQ(read_file("errlog.txt"),
            "\n*** INFO MESSAGE from one : ***\n\tfirst\n"
            "\n*** INFO MESSAGE from two : ***\n\tsecond\n");
  remove("errlog.txt");

  // A log that cannot be opened sends the report to standard error.
  report_set_log_file("no-such-dir/errlog.txt");
  testing::internal::CaptureStderr();
  report_info_message("lost", "here");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "\n*** INFO MESSAGE from lost : ***\n\there\n");
}

TEST_F(Reports, IntListsToFileObjects) {
  int* numbers = static_cast<int*>(xar_alloc(0, sizeof(int), 4));
  const int kValues[] = {7, -1};
  XAR_APPEND(&numbers, 2, kValues);
  // Elements of 8 bytes: the int printer has to notice the wrong element size and write <INVALID>
  // instead of reading halves of the values.
  int64_t* wide = static_cast<int64_t*>(xar_alloc(0, sizeof(int64_t), 4));

  remove("ints.txt");
  VykFile* file = hfz_open_path("ints.txt", "w", 0);
  ASSERT_NE(file, nullptr);
  // The temporary vector lives until the end of the whole statement, so its data pointer stays
  // valid throughout the call.
  report_print_int_list(file, "v ", std::vector<int>{1, 2, 3}.data(), 3);
  // A count of 0 allows a null pointer and still prints the brackets.
  report_print_int_list(file, "e", nullptr, 0);
  report_print_int_xarray(file, "x ", numbers);
  report_print_int_xarray(file, "n", nullptr);
  report_print_int_xarray(file, "w", reinterpret_cast<const int*>(wide));
  // The result counts the characters written, newline included: "k=4\n" is 4.
  EXPECT_EQ(report_printf(file, "%s=%d\n", "k", 4), 4);
  // Closed before the file is read back, so that buffered text is on disk. Closing also ends use
  // of the object through this pointer.
  EXPECT_EQ(hfz_close_and_free(&file), 0);
  EXPECT_EQ(read_file("ints.txt"),
            "v [1, 2, 3]\ne[]\nx [7, -1]\nn<NULL>\nw<INVALID>\nk=4\n");
  remove("ints.txt");
  XAR_FREE(&numbers);
  XAR_FREE(&wide);

  // No target: the shared standard-error object.
  testing::internal::CaptureStderr();
  report_print_int_list(nullptr, "v ", std::vector<int>{1, 2, 3}.data(), 3);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "v [1, 2, 3]\n");
}

TEST_F(Reports, FatalReportStopsOnlyWhenAskedAndFiltered) {
  report_set_stop_on_fatal(1);
  // Only names starting with 's' may stop. The first report runs in the test process itself, so a
  // filter that was ignored would end the whole run there.
  report_set_fatal_filter([](const char* name) { return name[0] == 's' ? 1 : 0; });
  report_fatal_error("keep going", "no stop");  // the filter says no
  EXPECT_EXIT(
      {
        dup2(2, 1);
        report_fatal_error("stop", "now");
        exit(0);
      },
      testing::ExitedWithCode(2), "Serious internal error");
}

TEST_F(Reports, DebugCodes) {
  EXPECT_EQ(dbg_code_is_off(), 1);
  dbg_code_add(7);
  dbg_code_add(7);
  EXPECT_EQ(dbg_code_is(7), 1);
  // One removal is enough although the code was added twice.
  dbg_code_remove(7);
  EXPECT_EQ(dbg_code_is(7), 0);
  dbg_code_set(7);
  EXPECT_EQ(dbg_code_is(7), 1);
  // Setting returns the previous code, 7.
  EXPECT_EQ(dbg_code_set(9129), 7);
  EXPECT_EQ(dbg_code_is_9029_family(), 1);
  dbg_code_set(0);
  // The variable is removed so that the answer depends on code 1112 alone. The 0 has to be checked
  // before that code is added, because the answer does not fall back afterwards.
  unsetenv("VYK_SHOW_PICKS_MODE");
  EXPECT_EQ(show_picks_mode(), 0);
  dbg_code_add(1112);
  EXPECT_EQ(show_picks_mode(), 1);
  dbg_code_remove(1112);
  EXPECT_EQ(show_picks_mode(), 1);  // stays on once seen
  struct Case {
    int code;
    const char* name;
  };
  // Numbers inside the range without a name, here -40, -58 and -92, give "" rather than a
  // neighbour's name. The rows on both sides of a gap catch a table that has slipped by one.
  const Case kCases[] = {{0, "VYK_TK_NO_ERROR"},     {-39, "VYK_TK_E_IN_USE"},
                         {-40, ""},                  {-41, "VYK_TK_BSPL_UNSUITABLE_DEGREE"},
                         {-57, "VYK_TK_DWGCREATE_ERRORS"}, {-58, ""},
                         {-92, ""},                  {-98, "VYK_TK_APP_NEW_VERSION"}};
  for (const Case& c : kCases) EXPECT_STREQ(vyk_tk_status_name(c.code), c.name) << c.code;
  // Whatever the switch prints is captured and dropped; only the codes count. Switching on returns
  // the old code 0 and sets -1, and switching off returns that -1.
  testing::internal::CaptureStdout();
  EXPECT_EQ(dbg_debug_mode_set(1), 0);
  EXPECT_EQ(dbg_code_get(), -1);
  EXPECT_EQ(dbg_debug_mode_set(0), -1);
  testing::internal::GetCapturedStdout();
}

TEST_F(Reports, ErrorBreakUnwindsToTrapOrReturns) {
  static std::string key;
  dbg_err_set_message_hook([](const char* k, uintptr_t, uintptr_t, uintptr_t, uintptr_t,
                              uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t,
                              unsigned char) {
    key = k;
    return 0;
  });
  // Volatile, since a plain local changed between setjmp and the jump back has no dependable value
  // afterwards.
  volatile bool caught = false;
  // The frame is pushed for condition 2, the one error_break raises; a frame for another condition
  // would not test this path.
  zizTrapFrame* frame = zizTrapPush(2);
  // setjmp gives 0 on the first pass and non-zero when the trap jumps back. Only the first branch
  // pops the frame, for the case that error_break returns; after a jump no frame is left, which
  // the second error_break below relies on.
  if (setjmp(frame->context) == 0) {
    error_break("Memory error.");
    zizTrapPop();
  } else {
    caught = true;
  }
  EXPECT_TRUE(caught);
  EXPECT_EQ(key, "Memory error.");
  // No frame: it comes back.
  error_break("100% sure");  // never taken as a format
  EXPECT_EQ(key, "100% sure");
}

TEST_F(Reports, TraceRedirect) {
  remove("std.out");
  out_set_redirect(1);
  // "n=4\n" is 4 characters. The redirect is off again before the file is read, so later trace
  // output goes to standard output.
  EXPECT_EQ(out_printf("n=%d\n", 4), 4);
  out_set_redirect(0);
  EXPECT_EQ(read_file("std.out"), "n=4\n");
  remove("std.out");
}

}  // namespace
