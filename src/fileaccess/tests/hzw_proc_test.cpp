#include "fileaccess/hzw_proc.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string read_all(HzwHandle* h, int* last) {
  std::string out;
  char buf[64];
  for (;;) {
    int n = 0;
    *last = hzw_fread(h, sizeof buf, &n, buf);
    out.append(buf, static_cast<size_t>(n));
    if (*last != HZW_SUCCESS) return out;
  }
}

TEST(HzwProc, SpawnCapturesOutputUntilTheEnd) {
  struct Case {
    const char* command;
    std::string output;
    int code;
  } const kCases[] = {
      {"  printf 'hello'  \n echo never", "hello", 0},  // cut at the first line end
      {"printf 'a\\r\\nb\\n' ; exit 3", "a\nb\n", 3},    // CRs dropped by the text pipe
      {"printf 'err' 1>&2", "err", 0},                   // error joins the output
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.command);
    HzwHandle* from = nullptr;
    HzwChild* child = nullptr;
    ASSERT_EQ(hzw_spawn(c.command, 0, 0, 512, nullptr, &from, &child), HZW_SUCCESS);
    int last = 0;
    EXPECT_EQ(read_all(from, &last), c.output);
    EXPECT_EQ(last, HZW_EOF);
    int code = -2;
    EXPECT_EQ(vyk_wait_for_subproc(1, &child, &code), 0);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(hzw_child_running(child), 0);
    hzw_fclose(&from);
    hzw_free_child(&child);
  }
}

// Without a child record nobody could reap the command, so it must not be
// this process's child (it would stay a zombie).
TEST(HzwProc, StartWithoutAChildRecordIsNotOurChild) {
  HzwHandle* from = nullptr;
  ASSERT_EQ(hzw_spawn("echo $PPID", 0, 0, 64, nullptr, &from, nullptr), HZW_SUCCESS);
  int last = 0;
  std::string parent = read_all(from, &last);
  hzw_fclose(&from);
  ASSERT_FALSE(parent.empty());
  EXPECT_NE(std::stol(parent), static_cast<long>(getpid()));
}

TEST(HzwProc, ChildReadingInputEndsWhenTheParentCloses) {
  HzwHandle *to = nullptr, *from = nullptr;
  HzwChild* child = nullptr;
  ASSERT_EQ(hzw_spawn("tr a-z A-Z", 0, 64, 64, &to, &from, &child), HZW_SUCCESS);
  ASSERT_EQ(hzw_puts(to, "abc\n"), HZW_SUCCESS);
  EXPECT_EQ(hzw_child_running(child), 1);
  ASSERT_EQ(hzw_fclose(&to), HZW_SUCCESS);
  int last = 0;
  EXPECT_EQ(read_all(from, &last), "ABC\n") << "written as CR LF, read back without CR";
  int code = -2;
  EXPECT_EQ(vyk_wait_for_subproc(1, &child, &code), 0);
  EXPECT_EQ(code, 0);
  hzw_fclose(&from);
  hzw_free_child(&child);
}

TEST(HzwProc, WaitingKillingAndLimits) {
  HzwChild* slow = nullptr;
  HzwChild* quick = nullptr;
  ASSERT_EQ(hzw_start_command("sleep 30", &slow), HZW_SUCCESS);
  ASSERT_EQ(hzw_start_command("exit 7", &quick), HZW_SUCCESS);
  HzwChild* both[] = {slow, quick};
  int code = 0;
  EXPECT_EQ(vyk_wait_for_subproc(2, both, &code), 1);
  EXPECT_EQ(code, 7);
  EXPECT_EQ(hzw_child_running(slow), 1);
  EXPECT_NE(hzw_kill_child(slow), 0);
  EXPECT_EQ(vyk_wait_for_subproc(1, &slow, &code), 0);
  EXPECT_EQ(code, -1) << "a killed child ends with all bits set";
  EXPECT_EQ(hzw_child_running(slow), 0);
  EXPECT_EQ(hzw_kill_child(slow), 0) << "nothing left to end";

  std::vector<HzwChild*> many(1001, quick);
  EXPECT_EQ(vyk_wait_for_subproc(1001, many.data(), &code), -1);
  EXPECT_EQ(vyk_wait_for_subproc(1000, many.data(), &code), 0) << "1000 are accepted";

  EXPECT_EQ(hzw_child_pid(nullptr), hzw_getpid());
  EXPECT_EQ(hzw_process_exists(hzw_getpid()), 1);
  hzw_free_child(&slow);
  hzw_free_child(&quick);
  EXPECT_EQ(slow, nullptr);
  int n = 0;
  EXPECT_EQ(hzw_default_number(&n), HZW_SUCCESS);
  EXPECT_EQ(n, 14500);
}

int answer_seven(void* data) {
  *static_cast<int*>(data) = 1;
  return 7;
}

void leave_with(int code) { hzw_thread_exit(code); }

int leave_early(void* data) {
  auto* gate = static_cast<std::atomic<int>*>(data);
  while (gate->load() == 0) gate->wait(0);
  leave_with(-9);
  return 0;  // never reached
}

TEST(HzwProc, ThreadsAreWaitedForLikeProcesses) {
  int touched = 0;
  std::atomic<int> gate{0};
  HzwChild* quick = hzw_thread_create(HZW_CHILD_THREAD, answer_seven, &touched);
  HzwChild* held = hzw_thread_create(HZW_CHILD_THREAD, leave_early, &gate);
  ASSERT_NE(quick, nullptr);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(quick->kind, HZW_CHILD_THREAD);
  EXPECT_GT(held->id, 0);
  int code = 0;
  EXPECT_EQ(vyk_wait_for_subproc(1, &quick, &code), 0);
  EXPECT_EQ(code, 7);
  EXPECT_EQ(touched, 1);
  EXPECT_EQ(hzw_child_running(held), 1) << "still at its gate";
  EXPECT_EQ(hzw_kill_child(held), 0) << "threads are not killed";
  gate.store(1);
  gate.notify_all();
  EXPECT_EQ(vyk_wait_for_subproc(1, &held, &code), 0);
  EXPECT_EQ(code, -9) << "the code given to hzw_thread_exit";
  EXPECT_EQ(hzw_child_running(held), 0);
  EXPECT_EQ(hzw_thread_create(HZW_CHILD_THREAD, nullptr, nullptr), nullptr);
  hzw_free_child(&quick);
  hzw_free_child(&held);
}

TEST(HzwProc, PipeCarriesBytesBetweenHandles) {
  HzwHandle *w = nullptr, *r = nullptr;
  ASSERT_EQ(hzw_pipe(HZW_BINARY, HZW_BINARY, 16, 16, &w, &r), HZW_SUCCESS);
  ASSERT_EQ(hzw_puts(w, "pipe\r\n"), HZW_SUCCESS);
  ASSERT_EQ(hzw_fclose(&w), HZW_SUCCESS);
  int last = 0;
  EXPECT_EQ(read_all(r, &last), "pipe\r\n");
  EXPECT_EQ(hzw_fseek(r, 0, 0), HZW_TRAP);
  hzw_fclose(&r);
}

TEST(HzwProc, LoopbackListenConnectAccept) {
  int port = 0;
  HzwListener* l = nullptr;
  ASSERT_EQ(hzw_listen(4, &port, &l), HZW_SUCCESS);
  EXPECT_GT(port, 0);
  HzwHandle* client = nullptr;
  ASSERT_EQ(hzw_connect("127.0.0.1", port, 3, HZW_TEXT, 64, &client), HZW_SUCCESS);
  HzwHandle* server = nullptr;
  ASSERT_EQ(hzw_accept(l, 3, HZW_TEXT, 64, &server), HZW_SUCCESS);
  ASSERT_EQ(hzw_puts(client, "line\n"), HZW_SUCCESS);
  ASSERT_EQ(hzw_fflush(client), HZW_SUCCESS);
  char buf[16];
  ASSERT_EQ(hzw_gets(server, buf, sizeof buf), HZW_SUCCESS);
  EXPECT_STREQ(buf, "line\n");
  ASSERT_EQ(hzw_fclose(&client), HZW_SUCCESS);
  int n = 0;
  EXPECT_EQ(hzw_fread(server, 4, &n, buf), HZW_EOF) << "the peer closed";
  hzw_fclose(&server);
  EXPECT_EQ(hzw_close_listener(&l), HZW_SUCCESS);
  EXPECT_EQ(l, nullptr);
  EXPECT_EQ(hzw_connect("no-such-host.invalid", port, 3, HZW_TEXT, 64, &client), HZW_NO_ENTRY);
}

}  // namespace
