/*
 * The tests exercise reading, writing and seeking on raw handles, printing through a spooler kept
 * in a scratch directory, and a timer that calls a handler on its own thread. Reads and writes
 * take an item size and a count and answer in items, with byte counts as a separate output. The
 * alarm handler and its pending timer are shared by the whole process, so each alarm test sets its
 * own handler and removes it at the end.
 */
#include "ossvc/hio.h"
#include "platform/spooler/tests/spooler_fixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/spooler/spooler.h"

namespace {

TEST(HandleIo, PipeReadWriteAndArgumentChecks) {
  OsPipePair p;
  ASSERT_EQ(os_pipe_create(&p), 0);
  EXPECT_EQ(os_pipe_has_data(p.read), 0);
  EXPECT_EQ(os_handle_wait(p.read, 0), 0);
  // Three items of two bytes go in, so the answer is 3 although six bytes were written.
  EXPECT_EQ(os_handle_write("abcdef", 2, 3, p.write), 3);
  EXPECT_EQ(os_pipe_has_data(p.read), 1);
  EXPECT_EQ(os_handle_wait(p.read, 1000), 1);
  char buf[16] = {};
  // One item of four bytes takes "abcd" and leaves "ef" in the pipe for the next read.
  EXPECT_EQ(os_handle_read(buf, 4, 1, p.read), 1);
  EXPECT_EQ(std::string(buf, 4), "abcd");
  int64_t bytes = -1;
  // Asks for eight bytes and gets the two that are there, without waiting for more.
  EXPECT_EQ(nt_pipe_read_1(buf, 1, 8, p.read, &bytes), 2);
  EXPECT_EQ(bytes, 2);
  // Besides checking the byte count, this leaves "xyz" in the pipe, so a read in the table below
  // would find data instead of blocking.
  EXPECT_EQ(os_handle_write_bytes("xyz", 1, 3, p.write, &bytes), 3);
  EXPECT_EQ(bytes, 3);

  struct Case {
    const char* name;
    int64_t got, want;
  };
  // The calls run while the table is being built; the loop only compares. A zero count is not
  // treated alike: 0 for the reads and os_handle_write_bytes, -1 for os_handle_write.
  const Case kCases[] = {
      {"read zero count", os_handle_read(buf, 1, 0, p.read), 0},
      {"read invalid handle", os_handle_read(buf, 1, 1, OS_INVALID_HANDLE), -1},
      {"read null buffer", os_handle_read(nullptr, 1, 1, p.read), -1},
      {"nt read zero size", nt_pipe_read_1(buf, 0, 1, p.read, nullptr), 0},
      {"nt read invalid", nt_pipe_read_1(buf, 1, 1, OS_INVALID_HANDLE, nullptr), -1},
      {"write zero count", os_handle_write("a", 1, 0, p.write), -1},
      {"write invalid", os_handle_write("a", 1, 1, OS_INVALID_HANDLE), -1},
      {"write null", os_handle_write(nullptr, 1, 1, p.write), -1},
      {"bytes zero count", os_handle_write_bytes("a", 1, 0, p.write, nullptr), 0},
      {"bytes invalid", os_handle_write_bytes("a", 1, 1, OS_INVALID_HANDLE, nullptr), -1},
      {"seek invalid", os_handle_seek(OS_INVALID_HANDLE, 0, 0), -1},
      {"tell invalid", os_handle_tell(OS_INVALID_HANDLE), -1},
      {"flush invalid", os_handle_flush(OS_INVALID_HANDLE), 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got, c.want);
  }
  close(int(p.read));
  close(int(p.write));
}

TEST(HandleIo, SeekAndTellOnAFile) {
  FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  os_handle h = fileno(f);
  ASSERT_EQ(os_handle_write("0123456789", 1, 10, h), 10);
  EXPECT_EQ(os_handle_tell(h), 10);
  // Origins are 0 for the start, 1 for the current position and 2 for the end: first 2, then 2 + 3
  // = 5, then 10 - 1 = 9.
  EXPECT_EQ(os_handle_seek(h, 2, 0), 0);
  EXPECT_EQ(os_handle_tell(h), 2);
  EXPECT_EQ(os_handle_seek(h, 3, 1), 0);
  EXPECT_EQ(os_handle_tell(h), 5);
  EXPECT_EQ(os_handle_seek(h, -1, 2), 0);
  EXPECT_EQ(os_handle_tell(h), 9);
  EXPECT_EQ(os_handle_seek(h, 0, 7), 0) << "an unknown origin moves nothing";
  EXPECT_EQ(os_handle_tell(h), 9);
  std::fclose(f);
}

using RawPrinting = SpoolerDirTest;

TEST_F(RawPrinting, DefaultPrinterFromTheProfile) {
  struct Case {
    const char* device;  // null: no entry
    int ok;
    const char* name;
  };
  const std::string full(253, 'p');
  const std::string too_long(300, 'p');
  // The name ends at the first comma, or is the whole entry if there is none. 253 characters are
  // accepted, 300 are refused.
  const Case kCases[] = {
      {nullptr, 0, ""},
      {"none_found", 0, ""},
      {"lp1,winspool,Ne00:", 1, "lp1"},
      {"plain", 1, "plain"},
      {full.c_str(), 1, full.c_str()},
      {too_long.c_str(), 0, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.device ? c.device : "(none)");
    spl_write_profile_string("windows", "device", c.device);
    // Filled beforehand, so the empty name expected on failure shows that the call clears the
    // buffer.
    char out[256] = "junk";
    EXPECT_EQ(os_get_default_printer(out), c.ok);
    EXPECT_STREQ(out, c.name);
  }
}

TEST_F(RawPrinting, OpenWriteCloseLeavesTheRawJob) {
  ASSERT_EQ(spl_add_printer("lp1"), 1);
  os_printer printer = nullptr;
  // Closing with nothing open counts as success, while writing then gives -1.
  EXPECT_EQ(WIN32_close_printer(&printer), 1) << "nothing open";
  EXPECT_EQ(WIN32_write_printer(&printer, "x", 1), -1);
  EXPECT_EQ(WIN32_open_printer("absent", "doc", &printer), 0);
  EXPECT_EQ(printer, nullptr);

  ASSERT_NE(WIN32_open_printer("lp1", "first", &printer), 0);
  ASSERT_NE(printer, nullptr);
  // The 14 counts the escape character and the newline; the bytes must reach the job file
  // unchanged.
  EXPECT_EQ(WIN32_write_printer(&printer, "\x1b%-12345X@PJL\n", 14), 14);
  EXPECT_EQ(os_printer_last_written(), 14);
  // Opening again closes the open document first.
  ASSERT_NE(WIN32_open_printer("lp1", "second", &printer), 0);
  EXPECT_EQ(WIN32_write_printer(&printer, "two", 3), 3);
  EXPECT_EQ(WIN32_close_printer(&printer), 1);
  EXPECT_EQ(printer, nullptr);
  // Two job files prove that the second open ended the first document; "two" would otherwise have
  // been added to job 1.
  EXPECT_EQ(slurp(dir_ + "/printers/lp1/job-1.prn"), "\x1b%-12345X@PJL\n");
  EXPECT_EQ(slurp(dir_ + "/printers/lp1/job-2.prn"), "two");
  EXPECT_EQ(slurp(dir_ + "/printers/lp1/job-1.doc"), "first\nRAW\n");
}

// Atomic because the handler runs on the timer's thread while the test reads from its own.
std::atomic<int> g_alarm_calls{0};
std::atomic<int> g_alarm_arg{0};
void on_alarm(int arg) {
  // The argument is stored before the counter rises, so a test that sees the new count also sees
  // the argument.
  g_alarm_arg = arg;
  ++g_alarm_calls;
}

TEST(Alarm, SignalFourteenOnlySetsTheHandler) {
  // The call returns the handler just set, unlike std::signal, which returns the previous one.
  EXPECT_EQ(os_signal(OS_SIGALRM, on_alarm), on_alarm);
  // No operating-system handler was installed for the alarm signal.
  EXPECT_EQ(std::signal(SIGALRM, SIG_DFL), SIG_DFL);
  os_signal(OS_SIGALRM, nullptr);
}

TEST(Alarm, FiresOnItsOwnThreadOnce) {
  g_alarm_calls = 0;
  os_signal(OS_SIGALRM, on_alarm);
  EXPECT_EQ(os_timer_start(1), 0);
  EXPECT_EQ(os_timer_pending(), 1);
  // Polls for at most 400 × 10 ms = 4 s and stops as soon as the handler has run, so a slow
  // machine gets time without delaying the usual case.
  for (int i = 0; i < 400 && g_alarm_calls == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(g_alarm_calls, 1);
  EXPECT_EQ(g_alarm_arg, 10);
  EXPECT_EQ(os_timer_pending(), 0);
  os_timer_stop();  // nothing pending any more: only a trace
  os_signal(OS_SIGALRM, nullptr);
}

TEST(Alarm, StoppedAlarmNeverCallsItsHandler) {
  g_alarm_calls = 0;
  os_signal(OS_SIGALRM, on_alarm);
  os_timer_start(1);
  os_timer_stop();
  EXPECT_EQ(os_timer_pending(), 0);
  // A restart replaces the pending alarm; stopping it leaves none either.
  os_timer_start(1);
  os_timer_start(1);
  os_timer_stop();
  // Sleeps past the moment the alarm was due, so one that survived the stop would have been
  // counted.
  std::this_thread::sleep_for(std::chrono::milliseconds(1300));
  EXPECT_EQ(g_alarm_calls, 0);
  os_signal(OS_SIGALRM, nullptr);
}

TEST(Alarm, WithoutAHandlerNothingIsPending) {
  os_signal(OS_SIGALRM, nullptr);
  // With no handler set, starting leaves nothing pending, and the stop that follows must cope with
  // that.
  os_timer_start(1);
  EXPECT_EQ(os_timer_pending(), 0);
  os_timer_stop();
}

}  // namespace
