#include "basictk/baselib/ziz_process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "ziz_os_tempdir.h"

namespace {

zizTimeStamp ms(int n) { return zizTimeStamp::make(n / 1000, (n % 1000) * 1000); }

TEST(ZizProcess, PipeRoundTripThroughTheChild) {
  zizProcess p;
  ASSERT_TRUE(p.start("cat", nullptr, kZizProcPipeIn | kZizProcPipeOut));
  EXPECT_TRUE(p.running());
  EXPECT_GT(p.processId(), 0);
  EXPECT_GE(p.standardInput().writeHandle(), 0);
  p.standardInput().writeText("first line\nsecond line\n");
  p.standardInput().writeText(std::string(10000, 'x').c_str());  // more than one buffer
  p.standardInput().apply(zizEndLine);
  p.standardInput().close();  // the child sees the end of its input
  zizCSBuf line;
  p.standardOutput().readLine(line, '\n');
  EXPECT_STREQ(line.c_str(), "first line");
  p.standardOutput().readLine(line, '\n');
  EXPECT_STREQ(line.c_str(), "second line");
  p.standardOutput().readLine(line, '\n');
  EXPECT_EQ(line.bytes(), 10000);
  p.standardOutput().readLine(line, '\n');
  EXPECT_EQ(p.standardOutput().state(), kZizStateEnd);
  EXPECT_TRUE(p.waitFor(zizTimeStamp::infinite()));
  EXPECT_EQ(p.exitCode(), 0);
  p.release();
  EXPECT_FALSE(p.running());
}

TEST(ZizProcess, StandardErrorAndDirectory) {
  ZizTempDir dir;
  zizProcess p;
  ASSERT_TRUE(p.start("echo oops >&2; pwd", dir.path().c_str(), kZizProcShell | kZizProcPipeOut | kZizProcPipeErr));
  zizCSBuf out, err;
  p.standardError().readLine(err, '\n');
  p.standardOutput().readLine(out, '\n');
  EXPECT_STREQ(err.c_str(), "oops");
  EXPECT_STREQ(out.c_str(), dir.path().c_str());
  EXPECT_TRUE(p.waitFor(zizTimeStamp::infinite()));
}

TEST(ZizProcess, WaitTimesOutThenSeesTheEnd) {
  zizProcess p;
  ASSERT_TRUE(p.start("exec sleep 30", nullptr, kZizProcShell | kZizProcNewGroup));
  EXPECT_FALSE(p.waitFor(ms(100)));
  EXPECT_EQ(p.exitCode(), -1);
  kill(p.processId(), SIGKILL);
  EXPECT_TRUE(p.waitFor(ms(5000)));
  EXPECT_EQ(p.exitCode(), 128 + SIGKILL);

  zizProcess quick;
  ASSERT_TRUE(quick.start("exit 5", nullptr, kZizProcShell));
  ASSERT_TRUE(quick.waitFor(zizTimeStamp::infinite()));
  // Already ended: the first, zero-time pass sees it.
  EXPECT_TRUE(quick.waitFor(zizTimeStamp()));
  EXPECT_EQ(quick.exitCode(), 5);
}

TEST(ZizProcess, FailedStartLeavesNothingOpen) {
  int before = dup(0);
  close(before);
  zizProcess p;
  EXPECT_FALSE(p.start("/no/such/program", nullptr, kZizProcPipeIn | kZizProcPipeOut | kZizProcPipeErr));
  EXPECT_EQ(p.error(), kZizProcStartFailed);
  EXPECT_FALSE(p.running());
  EXPECT_FALSE(p.waitFor(zizTimeStamp()));
  int after = dup(0);
  close(after);
  EXPECT_EQ(after, before);  // no descriptor leaked
}

TEST(ZizProcess, ReleaseLeavesARunningChild) {
  pid_t pid;
  {
    zizProcess p;
    ASSERT_TRUE(p.start("exec sleep 30", nullptr, kZizProcShell));
    pid = p.processId();
  }  // released without waiting
  EXPECT_EQ(kill(pid, 0), 0);
  kill(pid, SIGKILL);
}

TEST(ZizProcessRun, ReportsTheExitCode) {
  ZizTempDir dir;
  struct Case {
    std::string command;
    bool ok;
    int code;
  };
  const Case kCases[] = {
      {"true", true, 0},
      {"exit 3", false, 3},
      {"cd " + dir.path() + "\necho a > f\necho b >> f", true, 0},
      {"read line; test -z \"$line\"", true, 0},  // standard input is at its end
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.command);
    int code = -2;
    EXPECT_EQ(zizProcess::run(c.command.c_str(), true, &code), c.ok);
    EXPECT_EQ(code, c.code);
  }
  EXPECT_EQ(ZizTempDir::read(dir.at("f")), "a\nb\n");
  int code = -2;
  EXPECT_TRUE(zizProcess::run("exit 0", false, &code));
  EXPECT_EQ(code, -1);
}

class CountingNever : public zizCustomEvent {
 public:
  bool test(const zizTimeStamp&) override {
    ++tests;
    return false;
  }
  int tests = 0;
};

TEST(ZizWaitEvents, ZeroLimitPollsEachSourceOnce) {
  CountingNever never;
  zizImmediateEvent now;
  int w, r;
  ASSERT_TRUE(zizCreatePipe(&w, &r, false));
  zizPipeEvent pipe(r);
  zizWaitable a(&never), b(&now), c(&pipe);
  zizWaitable* list[] = {&a, &b, &c};
  EXPECT_EQ(zizWaitEvents(list, 3, zizTimeStamp(), ms(10)), 1);
  EXPECT_EQ(never.tests, 1);
  EXPECT_FALSE(a.fired);
  EXPECT_TRUE(b.fired);
  EXPECT_FALSE(c.fired);  // an empty pipe is not ready

  zizWaitable* onlyPipe[] = {&c};
  EXPECT_EQ(zizWaitEvents(onlyPipe, 1, ms(30), ms(10)), 0);
  zizWriteHandle(w, "x", 1);
  EXPECT_EQ(zizWaitEvents(onlyPipe, 1, zizTimeStamp::infinite(), ms(10)), 1);
  EXPECT_TRUE(pipe.fired);

  zizWaitable* onlyNever[] = {&a};
  never.tests = 0;
  EXPECT_EQ(zizWaitEvents(onlyNever, 1, ms(50), ms(10)), 0);
  EXPECT_GE(never.tests, 3);  // tested once per slice, sleeping between
  EXPECT_LE(never.tests, 10);

  EXPECT_EQ(zizWaitEvents(nullptr, 0, ms(10), ms(10)), 0);
  zizPipeEvent closed(-1);
  zizWaitable bad(&closed);
  EXPECT_FALSE(zizWaitEvent(bad, ms(10)));
  zizPipeEvent notOpen(1000);  // a wait on it fails at once, even without limit
  zizWaitable bad2(&notOpen);
  EXPECT_FALSE(zizWaitEvent(bad2, zizTimeStamp::infinite()));
  zizCloseHandle(w);
  zizCloseHandle(r);
}

// A confirmation that refuses takes the mark back.
class Refusing : public zizWaitable {
 public:
  using zizWaitable::zizWaitable;
  bool confirm() override { return false; }
};

TEST(ZizWaitEvents, ManySocketsAndConfirmation) {
  // More sockets in one direction than a select set of 64 could hold.
  const int kPairs = 70;
  std::vector<int> fds;
  std::vector<zizSocketEvent*> events;
  std::vector<zizWaitable*> list;
  for (int i = 0; i < kPairs; ++i) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    fds.push_back(sv[0]);
    fds.push_back(sv[1]);
    events.push_back(new zizSocketEvent(sv[0], 0));
    list.push_back(new zizWaitable(events.back(), true));
  }
  EXPECT_EQ(zizWaitEvents(list.data(), kPairs, ms(20), ms(10)), 0);
  int64_t sent;
  zizSocketSend(fds[2 * (kPairs - 1) + 1], "x", 1, &sent, false);
  EXPECT_EQ(zizWaitEvents(list.data(), kPairs, zizTimeStamp::infinite(), ms(10)), 1);
  EXPECT_TRUE(list.back()->fired);
  EXPECT_FALSE(list.front()->fired);

  zizSocketEvent writable(fds[0], 1);
  Refusing refusing(&writable);
  EXPECT_FALSE(zizWaitEvent(refusing, zizTimeStamp()));

  for (zizWaitable* w : list) delete w;
  for (int fd : fds) close(fd);
}

TEST(ZizPipeReader, TimeOutAndBufferedInput) {
  int w, r;
  ASSERT_TRUE(zizCreatePipe(&w, &r, false));
  zizPipeReader reader;
  reader.attach(r, zizTextFormat());
  EXPECT_EQ(reader.readHandle(), r);
  reader.setTimeout(ms(100));
  EXPECT_FALSE(reader.zizTimedWait(ms(20)));
  zizCSBuf line;
  reader.readLine(line, '\n');  // a silent pipe: times out, reads nothing
  EXPECT_EQ(reader.state(), kZizStateEnd);
  EXPECT_TRUE(reader.owner()->timedOut());
  zizCloseHandle(w);

  ASSERT_TRUE(zizCreatePipe(&w, &r, false));
  reader.attach(r, zizTextFormat());
  zizWriteHandle(w, "one\ntwo\n", 8);
  EXPECT_TRUE(reader.zizTimedWait(ms(1000)));
  reader.readLine(line, '\n');
  EXPECT_STREQ(line.c_str(), "one");
  // "two" now waits in the buffer, not in the pipe: still ready.
  EXPECT_FALSE(zizPipeReadableNow(r));
  EXPECT_TRUE(reader.zizTimedWait(zizTimeStamp()));
  reader.readLine(line, '\n');
  EXPECT_STREQ(line.c_str(), "two");
  zizCloseHandle(w);
  EXPECT_TRUE(reader.zizTimedWait(ms(1000)));  // the writer went
  EXPECT_EQ(reader.readAt(line, '\n'), kZizFmtEnd);
  EXPECT_TRUE(reader.owner()->closed());
  reader.close();
  EXPECT_EQ(reader.readHandle(), kZizNoHandle);
}

TEST(ZizEvent, KindsAreNew) {
  int a = zizEvent::newKind();
  int b = zizEvent::newKind();
  EXPECT_EQ(b, a + 1);
  EXPECT_GE(a, 2);  // the event module took one at load
  EXPECT_EQ(zizProcess::StdStream.readHandle(), kZizNoHandle);
  EXPECT_EQ(zizProcess::StdStream.writeHandle(), kZizNoHandle);
}

}  // namespace
