/*
 * Exercises the signal layer against the real process: mask arithmetic, handler records,
 * installing and restoring, a per-signal stack of records, and sending a signal to a child.
 * Handlers only bump global counters, which the tests reset before raising a signal and read
 * afterwards. A record is first initialised, then installed while the previous handling is saved,
 * and finally restored from that saved copy. Signal handling belongs to the whole process, so
 * tests that change it put the earlier state back. Messages are checked by capturing stderr, or
 * stdout for the core's own reports.
 */
#include "coretools/ct_signal.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "core_misc_reports.h"

namespace {

// Written inside handlers, hence volatile sig_atomic_t, a type that a handler may write without
// leaving a half-stored value.
volatile sig_atomic_t g_hits = 0;
volatile sig_atomic_t g_info_hits = 0;
void CountHit(int) { g_hits = g_hits + 1; }
// The three-argument form is called only when SA_SIGINFO is set. Its separate counter tells which
// handler ran.
void InfoHandler(int, siginfo_t*, void*) { g_info_hits = g_info_hits + 1; }

// A null new action makes sigaction only report, so the current handling is not disturbed.
struct sigaction Query(int sig) {
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sigaction(sig, nullptr, &sa);
  return sa;
}

// The bit number is the signal number modulo 32: signal 33 sets bit 1, giving the value 2, and
// therefore also counts as signal 1. Signal 31 sets the top bit.
TEST(SignalMasks, BitsWrapAtThirtyTwo) {
  // Starts non-zero so that emptying the mask has something to clear.
  SigMask m = 0xdead;
  EXPECT_EQ(sig_emptyset(&m), 1);
  EXPECT_EQ(sig_mask_is_empty(&m), 1);
  sig_addset(&m, 33);
  EXPECT_EQ(m, 2u);
  EXPECT_EQ(sig_ismember(&m, 1), 1);
  sig_addset(&m, 31);
  sig_delset(&m, 33);
  EXPECT_EQ(m, 0x80000000u);
  sig_fillset(&m);
  EXPECT_EQ(m, 0xFFFFFFFFu);
  SigMask c = 0;
  EXPECT_EQ(sig_mask_copy(&c, &m), 1);
  EXPECT_EQ(c, m);
  EXPECT_EQ(sig_emptyset(nullptr), 0);
  EXPECT_EQ(sig_addset(nullptr, 3), 0);
  // For a null mask the answer 0 is the same as for a signal that is not a member.
  EXPECT_EQ(sig_ismember(nullptr, 3), 0);
  EXPECT_EQ(sig_procmask(nullptr, nullptr), 0);
  EXPECT_EQ(sig_procmask(&m, &c), 1);  // not supported here: success
  // The old-mask output held all ones before the call, so the zero shows that it was written.
  EXPECT_EQ(c, 0u);
  EXPECT_EQ(sig_mask_read(&c), 1);
}

TEST(SignalRecords, CommentsAndUnsupportedMark) {
  struct Case {
    const char* comment;
    int signal;
    const char* expected;
  };
  // An unsupported signal has a mark of 11 characters added to its comment. At most 27 characters
  // of the comment are kept before it: the 30-character comment loses three, the 26-character one
  // none.
  const Case kCases[] = {
      {"reader", SIGUSR1, "reader"},
      {nullptr, SIGUSR1, ""},
      {"short", -1, "shortUNSUPPORTED"},
      {"123456789012345678901234567890", -1, "123456789012345678901234567UNSUPPORTED"},
      {"12345678901234567890123456", -1, "12345678901234567890123456UNSUPPORTED"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.expected);
    SigAction r;
    SigMask block = 6;
    ASSERT_EQ(sig_action_init(&r, c.signal, CountHit, &block, nullptr, 3, c.comment), 1);
    EXPECT_STREQ(r.comment, c.expected);
    // The block mask was given and is copied by value; the other mask pointer was null and leaves
    // 0.
    EXPECT_EQ(r.block_mask, 6u);
    EXPECT_EQ(r.proc_mask, 0u);
    EXPECT_EQ(r.flags, 3);
  }
  EXPECT_EQ(sig_action_init(nullptr, 1, nullptr, nullptr, nullptr, 0, nullptr), 0);
}

TEST(SignalInstall, InstallRaiseAndRestoreThePrevious) {
  // The earlier handler is deliberately of the three-argument kind, so a restore must bring back
  // its flag as well as its address.
  struct sigaction before;
  memset(&before, 0, sizeof before);
  before.sa_sigaction = InfoHandler;
  before.sa_flags = SA_SIGINFO;
  sigemptyset(&before.sa_mask);
  struct sigaction original;
  // The handling found at the start goes into original and is put back once the checks on SIGUSR1
  // are done.
  ASSERT_EQ(sigaction(SIGUSR1, &before, &original), 0);

  SigAction record, saved;
  sig_action_init(&record, SIGUSR1, CountHit, nullptr, nullptr, 0, "test");
  ASSERT_EQ(sig_install(&record, &saved), 1);
  g_hits = 0;
  testing::internal::CaptureStderr();
  EXPECT_EQ(raise_signal_logged(SIGUSR1), 1);
  EXPECT_EQ(raise_signal_logged(SIGUSR1), 1);  // still installed after it ran
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(g_hits, 2);
  // SIGUSR1 is 10 on Linux for the common processor types; the expected text depends on that.
  EXPECT_NE(err.find("RAISING SIGNAL : Signal number : 10\n"), std::string::npos);
  EXPECT_NE(err.find("Raised Signal number : 10\n"), std::string::npos);

  ASSERT_EQ(sig_restore(&saved), 1);
  struct sigaction now = Query(SIGUSR1);
  // The flag is checked first because sa_sigaction is meaningful only when SA_SIGINFO is set.
  EXPECT_TRUE(now.sa_flags & SA_SIGINFO);
  EXPECT_EQ(now.sa_sigaction, InfoHandler);
  g_info_hits = 0;
  raise(SIGUSR1);
  // raise returns after the handler has run in this thread, so no wait is needed before reading
  // the counter.
  EXPECT_EQ(g_info_hits, 1);
  sigaction(SIGUSR1, &original, nullptr);

  // Signal -1 is never installed.
  SigAction none, none_saved;
  sig_action_init(&none, -1, CountHit, nullptr, nullptr, 0, nullptr);
  // Installing signal -1 counts as success and the saved record carries the -1 along, so the
  // restore succeeds too. Raising it returns 0 and prints nothing.
  EXPECT_EQ(sig_install(&none, &none_saved), 1);
  EXPECT_EQ(none_saved.signal, -1);
  EXPECT_EQ(sig_restore(&none_saved), 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(raise_signal_logged(-1), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(SignalInstall, BadSignalFailsInstall) {
  SigAction record, saved;
  // This number is beyond the system's signal range, so sigaction rejects it and the install has
  // to pass the failure on.
  sig_action_init(&record, 9999, CountHit, nullptr, nullptr, 0, nullptr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(sig_install(&record, &saved), 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("INSTALL_SIGNAL_HANDLER : Failed in Install"), std::string::npos);
}

TEST(SignalHandlerSet, SetTwiceAndRestoreTwiceAreRefused) {
  const int sigs[] = {SIGUSR1, SIGUSR2};
  // Read before anything is installed; the restore below is compared with these.
  struct sigaction orig1 = Query(SIGUSR1), orig2 = Query(SIGUSR2);
  SigHandlerSet set{};
  ASSERT_EQ(ctsu_init_signal_handlers(&set, sigs, 2, CountHit, nullptr), 1);
  EXPECT_STREQ(set.records[0].comment, "ctsu_set_signal_handlers");
  EXPECT_EQ(set.in_use, 0);
  ASSERT_EQ(ctsu_set_signal_handlers(&set), 1);
  EXPECT_EQ(Query(SIGUSR2).sa_handler, CountHit);
  // A non-null entry in installed points at the saved handling for the same index, and the restore
  // clears it.
  EXPECT_EQ(set.installed[0], &set.saved[0]);
  {
    ReportCapture cap;
    // A second set would save CountHit as the previous handler and lose the real ones, so it has
    // to be refused. Take ends the capture, which must be over before the next one starts, as
    // GoogleTest allows one capture of stdout at a time.
    EXPECT_EQ(ctsu_set_signal_handlers(&set), 0);
    EXPECT_NE(cap.Take().find("Handlers already in use."), std::string::npos);
  }
  EXPECT_EQ(set.installed[1], &set.saved[1]);
  ASSERT_EQ(ctsu_restore_signal_handlers(&set), 1);
  EXPECT_EQ(Query(SIGUSR1).sa_handler, orig1.sa_handler);
  EXPECT_EQ(Query(SIGUSR2).sa_handler, orig2.sa_handler);
  EXPECT_EQ(set.installed[0], nullptr);
  {
    ReportCapture cap;
    EXPECT_EQ(ctsu_restore_signal_handlers(&set), 0);
    EXPECT_NE(cap.Take().find("Can't restore handlers twice."), std::string::npos);
  }
  ctsu_free_signal_handlers(&set);
  EXPECT_EQ(ctsu_init_signal_handlers(&set, sigs, 0, CountHit, nullptr), 0);
  EXPECT_EQ(ctsu_set_signal_handlers(nullptr), 0);
  EXPECT_EQ(ctsu_restore_signal_handlers(&set), 0);
}

// These calls return 0 for success, unlike the install calls: 1 stands for a null record and 3 for
// a full or empty stack. As many records are popped as were pushed, so the stack is left empty.
TEST(SignalStack, HoldsTwentyPerSignal) {
  SigAction r, out;
  sig_action_init(&r, SIGUSR2, CountHit, nullptr, nullptr, 0, "x");
  testing::internal::CaptureStderr();
  for (int i = 0; i < MAX_SIGSTACK_SIZE; ++i) ASSERT_EQ(sig_stack_push(&r), 0);
  EXPECT_EQ(sig_stack_push(&r), 3);
  for (int i = 0; i < MAX_SIGSTACK_SIZE; ++i) ASSERT_EQ(sig_stack_pop(SIGUSR2, &out), 0);
  EXPECT_EQ(sig_stack_pop(SIGUSR2, &out), 3);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("EXCEEDED DEBUG SIGNAL HANDLER STACK\n"), std::string::npos);
  EXPECT_NE(err.find("EXHAUSTED DEBUG SIGNAL HANDLER STACK\n"), std::string::npos);
  // The failed last pop left the output as the previous pop had filled it.
  EXPECT_EQ(out.handler, CountHit);
  EXPECT_EQ(sig_stack_push(nullptr), 1);
  EXPECT_EQ(sig_stack_pop(SIGUSR2, nullptr), 1);
}

TEST(SignalSend, EndsAChildOnlyWithTheTermSignal) {
  struct Case {
    int64_t child;
    int signal;
    int result;
    const char* line;
  };
  // Process 0 is refused with 0. The other rows return 1 although the signal is not one that ends
  // a child; their process number is larger than Linux hands out.
  const Case kCases[] = {
      {0, 15, 0, "BAD ARGS\n"},
      {999999999, 2, 1, "OPERATION NOT SUPPORTED\n"},
      {999999999, -1, 1, "SENDING SIGNAL : Signal number : -1\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    testing::internal::CaptureStderr();
    EXPECT_EQ(sig_send(c.child, c.signal), c.result);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(c.line), std::string::npos);
  }
  // The child waits with the default handling of SIGTERM, so the signal ends it whether it arrives
  // before or during pause. If pause ever returned, _exit would leave without running the rest of
  // the tests or flushing copied output buffers.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    pause();
    _exit(0);
  }
  testing::internal::CaptureStderr();
  EXPECT_EQ(sig_send(pid, 15), 1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("SENT SIGNAL\n"), std::string::npos);
  int status = 0;
  // Waits for the child to end and reaps it; status may be read only after this has returned the
  // child's number.
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

TEST(SignalLayer, FixedModes) {
  EXPECT_EQ(sig_layer_init(), 1);
  EXPECT_EQ(sig_layer_init(), 1);
  EXPECT_EQ(sig_action_mode(), 1);
  EXPECT_EQ(sig_zero_mode(), 0);
  EXPECT_EQ(sig_is_supported(4), 1);
  EXPECT_EQ(sig_is_supported(2), 0);
  // Signal -1 fails here, while sig_install accepts it and does nothing.
  EXPECT_EQ(signal_install_simple(-1, CountHit), 0);
}

}  // namespace
