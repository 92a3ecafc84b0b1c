// The loopback server (build/tools/zomserver) as tests and benchmarks start
// it: a process on a fixture folder of scripted answers, with a folder of
// recorded requests; it ends when its standard input closes (the
// destructor closes it and waits).
#pragma once

#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "basictk/baselib/tests/http_peer.h"
#include "testsupport/scratch_dir.h"

extern char** environ;

namespace httptest {

class ZomServer {
 public:
  explicit ZomServer(const std::vector<std::string>& modes = {}) {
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
  }
  ZomServer(const ZomServer&) = delete;
  ZomServer& operator=(const ZomServer&) = delete;

  bool ok() const { return m_port > 0; }
  int port() const { return m_port; }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }
  // A fixture file.
  void put(const std::string& name, const std::string& bytes) const {
    std::ofstream f(m_dir + "/fixture/" + name, std::ios::binary);
    f << bytes;
  }
  // The file of request n (from 0), there once the request came in.
  std::string requestFile(int n) const { return m_dir + "/record/req-" + std::to_string(n) + ".bin"; }
  // How many requests came in so far.
  int requestCount() const {
    int n = 0;
    struct stat st;
    while (::stat(requestFile(n).c_str(), &st) == 0) ++n;
    return n;
  }
  // The bytes of request n (from 0); empty when it did not come in time.
  std::string request(int n, int waitMs = 5000) const {
    return recordedFile(m_dir + "/record/req-" + std::to_string(n) + ".bin", waitMs);
  }

 private:
  testsupport::ScratchDir m_scratch{"zomserver"};
  std::string m_dir = m_scratch.path();
  pid_t m_pid = -1;
  int m_stdin = -1;
  int m_port = 0;
};

}  // namespace httptest
