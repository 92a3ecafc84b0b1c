#include "basictk/baselib/ziz_os.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <set>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "ziz_os_tempdir.h"

namespace {

zizTimeStamp ts(int64_t s, int64_t us) { return zizTimeStamp::make(s, us); }

TEST(ZizTimeStamp, SumAndDifferenceNormalise) {
  struct Case {
    const char* name;
    zizTimeStamp a, b;
    bool sum;
    int64_t s, us;
  };
  const int64_t inf = zizTimeStamp::kInfinite;
  const Case kCases[] = {
      {"carry", ts(1, 600000), ts(0, 600000), true, 2, 200000},
      {"sign fix", ts(-1, 0), ts(0, 500000), true, 0, -500000},
      {"large micro carried whole", ts(0, 2500000), ts(0, 2500000), true, 5, 0},
      {"negative micro borrows", ts(3, 0), ts(0, 200000), false, 2, 800000},
      {"both negative", ts(-1, -600000), ts(0, 600000), true, -1, 0},
      {"infinite a wins", ts(inf, 0), ts(5, 0), true, inf, 0},
      {"infinite b wins", ts(5, 0), ts(inf, 0), false, inf, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    zizTimeStamp r = c.sum ? zizTimeStamp::sum(c.a, c.b) : zizTimeStamp::difference(c.a, c.b);
    EXPECT_EQ(r.seconds, c.s);
    EXPECT_EQ(r.micro, c.us);
  }
}

TEST(ZizTimeStamp, RatioDivideAndComparisons) {
  const zizTimeStamp inf = zizTimeStamp::infinite();
  EXPECT_EQ(zizTimeStamp::ratio(ts(1, 0), ts(0, 250000)), 4);
  EXPECT_EQ(zizTimeStamp::ratio(inf, ts(1, 0)), zizTimeStamp::kInfinite);
  EXPECT_EQ(zizTimeStamp::ratio(ts(1, 0), inf), 0);
  // Wider than 32-bit microseconds.
  EXPECT_EQ(zizTimeStamp::ratio(ts(10000, 0), ts(1, 0)), 10000);

  zizTimeStamp d = zizTimeStamp::divide(ts(3, 0), 2);
  EXPECT_EQ(d.seconds, 1);
  EXPECT_EQ(d.micro, 500000);
  EXPECT_TRUE(zizTimeStamp::divide(inf, 3).isInfinite());
  EXPECT_EQ(zizTimeStamp::divide(ts(3, 0), zizTimeStamp::kInfinite).seconds, 0);

  EXPECT_TRUE(zizTimeStamp::compare(ts(2, 0), ts(1, 999999)));
  EXPECT_FALSE(zizTimeStamp::compare(ts(1, 5), ts(1, 5)));
  EXPECT_TRUE(zizTimeStamp::laterThanSeconds(ts(3, 1), 3));
  EXPECT_FALSE(zizTimeStamp::laterThanSeconds(ts(3, 0), 3));
  EXPECT_TRUE(zizTimeStamp::equalsSeconds(ts(3, 0), 3));
  EXPECT_FALSE(zizTimeStamp::equalsSeconds(ts(3, 1), 3));

  zizTimeStamp f = zizTimeStamp::fromSeconds(1.25);
  EXPECT_EQ(f.seconds, 1);
  EXPECT_EQ(f.micro, 250000);
  EXPECT_EQ(ts(2, 345000).toMilliseconds(), 2345);
}

TEST(ZizTimeStamp, PollMillisecondsClampAndRoundUp) {
  struct Case {
    zizTimeStamp t;
    int ms;
  };
  const Case kCases[] = {
      {zizTimeStamp::infinite(), -1}, {ts(0, 0), 0},         {ts(-1, 0), 0},
      {ts(0, -5), 0},                 {ts(0, 1), 1},         {ts(1, 500000), 1500},
      {ts(0, 2500000), 2500},         {ts(2, -500000), 1500},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.t.seconds) + "s " + std::to_string(c.t.micro) + "us");
    EXPECT_EQ(zizPollMilliseconds(c.t), c.ms);
  }
}

TEST(ZizCommandLine, Normalise) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case kCases[] = {
      {"  a   \"b   c\"   d  ", "a \"b   c\" d"},
      {"x\t\ty", "x y"},
      {"'one  two'  three", "'one  two' three"},
      {"   ", ""},
      {"", ""},
      {"unterminated \"a  b", "unterminated \"a  b"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.in);
    std::string buf = c.in;
    zizNormaliseCommandLine(buf.data());
    EXPECT_STREQ(buf.c_str(), c.out);
  }
}

int runAndWait(const char* command, int flags) {
  pid_t pid = -1, id = -1;
  if (!zizStartProcess(&pid, &id, command, nullptr, -1, -1, -1, flags)) return -1000;
  EXPECT_EQ(pid, id);
  int code = -1;
  EXPECT_TRUE(zizWaitProcess(pid, &code, true, true));
  return code;
}

TEST(ZizStartProcess, ExitCodesThroughShellAndArgumentSplitting) {
  EXPECT_EQ(runAndWait("exit 3", kZizStartShell), 3);
  // Without the shell flag the quoted part is one argument.
  EXPECT_EQ(runAndWait("/bin/sh -c 'exit 4'", 0), 4);
  EXPECT_EQ(runAndWait("sh -c \"kill -9 $$\"", 0), 128 + 9);
  pid_t pid;
  EXPECT_FALSE(zizStartProcess(&pid, &pid, nullptr, nullptr, -1, -1, -1, 0));
  EXPECT_FALSE(zizStartProcess(&pid, &pid, "   ", nullptr, -1, -1, -1, 0));
  EXPECT_FALSE(zizStartProcess(&pid, &pid, "/no/such/program", nullptr, -1, -1, -1, 0));
}

TEST(ZizStartProcess, RedirectsAndDirectory) {
  ZizTempDir dir;
  int w, r;
  ASSERT_TRUE(zizCreatePipe(&w, &r, false));
  pid_t pid;
  ASSERT_TRUE(zizStartProcess(&pid, &pid, "pwd", dir.path().c_str(), -1, w, -1, 0));
  zizCloseHandle(w);
  char buf[512] = {};
  int64_t n = 0, got;
  while ((got = zizReadHandle(r, buf + n, sizeof buf - 1 - n)) > 0) n += got;
  zizCloseHandle(r);
  int code = -1;
  ASSERT_TRUE(zizWaitProcess(pid, &code, true, true));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(std::string(buf), dir.path() + "\n");
}

TEST(ZizWaitProcess, TestWithoutReapingThenReap) {
  pid_t pid;
  ASSERT_TRUE(zizStartProcess(&pid, &pid, "exec sleep 5", nullptr, -1, -1, -1, kZizStartShell | kZizStartNewGroup));
  int code = -1;
  EXPECT_FALSE(zizWaitProcess(pid, &code, false, false));
  EXPECT_EQ(getpgid(pid), pid);  // leads its own group
  kill(pid, SIGTERM);
  EXPECT_TRUE(zizWaitProcess(pid, &code, true, false));  // ended, still waitable
  EXPECT_EQ(code, 128 + SIGTERM);
  EXPECT_TRUE(zizWaitProcess(pid, &code, false, true));  // now reaped
  EXPECT_FALSE(zizWaitProcess(pid, &code, false, true));
}

TEST(ZizPipes, ReadableDataEndAndBrokenWrite) {
  int w, r;
  ASSERT_TRUE(zizCreatePipe(&w, &r, false));
  EXPECT_FALSE(zizPipeReadableNow(r));
  EXPECT_FALSE(zizPipeReadable(r, ts(0, 20000)));
  EXPECT_EQ(zizWriteHandle(w, "abc", 3), 3);
  EXPECT_TRUE(zizPipeReadable(r, zizTimeStamp::infinite()));
  char buf[8];
  EXPECT_EQ(zizReadHandle(r, buf, sizeof buf), 3);
  zizCloseHandle(w);
  EXPECT_TRUE(zizPipeReadableNow(r));  // the writer went: a read gives the end
  EXPECT_EQ(zizReadHandle(r, buf, sizeof buf), 0);

  ASSERT_TRUE(zizCreatePipe(&w, &r, false));
  zizCloseHandle(r);
  errno = 0;
  EXPECT_EQ(zizWriteHandle(w, "x", 1), -1);  // no SIGPIPE ends the test
  EXPECT_EQ(errno, EPIPE);
  sigset_t pending;
  sigpending(&pending);
  EXPECT_FALSE(sigismember(&pending, SIGPIPE));
  zizCloseHandle(w);
  EXPECT_EQ(zizReadHandle(-1, buf, 1), -1);
}

TEST(ZizSockets, ReadinessTransferAndPeerGone) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  EXPECT_FALSE(zizSocketReadable(sv[0]));
  EXPECT_TRUE(zizSocketWritable(sv[0]));
  EXPECT_FALSE(zizSocketWaitReadable(sv[0], ts(0, 20000)));
  int64_t n = 0;
  EXPECT_TRUE(zizSocketSend(sv[1], "hello", 5, &n, false));
  EXPECT_EQ(n, 5);
  EXPECT_TRUE(zizSocketWaitReadable(sv[0], zizTimeStamp::infinite()));
  char buf[16];
  EXPECT_TRUE(zizSocketReceive(sv[0], buf, sizeof buf, &n, false));
  EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), "hello");
  close(sv[1]);
  EXPECT_TRUE(zizSocketReadable(sv[0]));  // the end shows at the next receive
  EXPECT_TRUE(zizSocketReceive(sv[0], buf, sizeof buf, &n, false));
  EXPECT_EQ(n, 0);
  EXPECT_FALSE(zizSocketSend(sv[0], "x", 1, &n, false));
  close(sv[0]);
  // A wait that fails is reported as not ready.
  EXPECT_FALSE(zizSocketWaitReadable(sv[0], ts(0, 1000)));
  EXPECT_FALSE(zizSocketWaitReadable(-1, zizTimeStamp::infinite()));
  int s = zizSocketCreate(AF_INET, SOCK_STREAM, 0, __FILE__, __LINE__);
  EXPECT_GE(s, 0);
  close(s);
}

TEST(ZizDirectory, EnumeratesEntriesAndMissingDirectory) {
  ZizTempDir dir;
  dir.write("a", "1");
  dir.write("b", "2");
  zizDirListing l;
  ASSERT_TRUE(zizDirOpen(&l, dir.path().c_str()));
  std::set<std::string> names;
  while (zizDirNext(&l) == 0) names.insert(zizDirEntryName(&l));
  zizDirClose(&l);
  EXPECT_EQ(names, (std::set<std::string>{".", "..", "a", "b"}));

  EXPECT_FALSE(zizDirOpen(&l, dir.at("missing").c_str()));
  EXPECT_EQ(zizDirNext(&l), 2);
  zizDirClose(&l);

  struct stat st;
  EXPECT_TRUE(zizStat(&st, dir.at("a").c_str()));
  EXPECT_FALSE(zizStat(&st, dir.at("missing").c_str()));
}

TEST(ZizEnvironment, RawLookup) {
  setenv("ZIZ_OS_TEST_EMPTY", "", 1);
  const char* v = nullptr;
  EXPECT_TRUE(zizGetEnvRaw("ZIZ_OS_TEST_EMPTY", &v));
  EXPECT_STREQ(v, "");
  unsetenv("ZIZ_OS_TEST_EMPTY");
  EXPECT_FALSE(zizGetEnvRaw("ZIZ_OS_TEST_EMPTY", &v));
}

}  // namespace
