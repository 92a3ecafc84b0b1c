// The browser streams' tests: the loopback server (build/tools/zomserver)
// on a fixture folder with recorded requests, curl as the reference client,
// and a helper that drives one stream to its end.
#pragma once

#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "basictk/baselib/tests/http_peer.h"
#include "basictk/baselib/ziz_path.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "session/browser/browser_int.h"
#include "session/browser/browser_stream.h"

extern char** environ;

namespace btest {

class ZomServer {
 public:
  explicit ZomServer(const std::vector<std::string>& modes = {}) {
    char dir[] = "/tmp/zomserverXXXXXX";
    if (!mkdtemp(dir)) return;
    m_dir = dir;
    mkdir((m_dir + "/fixture").c_str(), 0700);
    mkdir((m_dir + "/record").c_str(), 0700);
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    std::string program = std::string(ZOM_TOOLS_BINARY_DIR) + "/zomserver";
    std::vector<std::string> args = {program, "--fixture", m_dir + "/fixture", "--record", m_dir + "/record"};
    args.insert(args.end(), modes.begin(), modes.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    m_stdin = in[1];
    std::string line;
    pollfd p = {out[0], POLLIN, 0};
    while (m_pid > 0 && line.find('\n') == std::string::npos && poll(&p, 1, 20000) == 1) {
      char c[64];
      ssize_t n = ::read(out[0], c, sizeof c);
      if (n <= 0) break;
      line.append(c, static_cast<size_t>(n));
    }
    close(out[0]);
    m_port = std::atoi(line.c_str());
  }
  ~ZomServer() {
    if (m_stdin >= 0) close(m_stdin);
    if (m_pid > 0) waitpid(m_pid, nullptr, 0);
    if (!m_dir.empty()) zizRemoveTree(m_dir.c_str());
  }
  ZomServer(const ZomServer&) = delete;
  ZomServer& operator=(const ZomServer&) = delete;

  bool ok() const { return m_port > 0; }
  int port() const { return m_port; }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }
  void put(const std::string& name, const std::string& bytes) const {
    std::ofstream f(m_dir + "/fixture/" + name, std::ios::binary);
    f << bytes;
  }
  std::string request(int n, int waitMs = 5000) const {
    return httptest::recordedFile(m_dir + "/record/req-" + std::to_string(n) + ".bin", waitMs);
  }
  const std::string& dir() const { return m_dir; }

 private:
  std::string m_dir;
  pid_t m_pid = -1;
  int m_stdin = -1;
  int m_port = 0;
};

inline std::u16string w(const std::string& s) { return browser_wide(s); }

// What one stream gave: its status, head and body, and the last read.
struct Outcome {
  int status = 0;
  std::string head;
  std::string body;
  int end = 0;  // -1 whole, kBrowserReadFailed, 0 timed out
};

// Polls the stream until its body ends (at most limitMs), then closes it.
inline Outcome drain(BrowserStreamHandle s, int limitMs = 20000) {
  Outcome o;
  char buffer[65536];
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (std::chrono::steady_clock::now() < until) {
    int n = browser_stream_read(s, buffer, sizeof buffer);
    if (n > 0) {
      o.body.append(buffer, static_cast<size_t>(n));
      continue;
    }
    if (n < 0) {
      o.end = n;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  wchar16* head = nullptr;
  o.status = browser_stream_status(s, &head);
  if (head) {
    o.head = browser_narrow(head);
    rlsmem(head);
  }
  browser_stream_close(s);
  return o;
}

// The bytes curl sends for the arguments, recorded by the server as request n.
inline int runCurl(const std::vector<std::string>& args) {
  std::vector<std::string> all = {"curl", "-s", "-o", "/dev/null", "--http1.0", "-H", "Accept:"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace btest
