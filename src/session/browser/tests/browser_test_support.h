// The browser streams' tests: the loopback server, curl as the reference
// client, and a helper that drives one stream to its end.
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
#include "basictk/baselib/tests/zomserver_process.h"
#include "basictk/baselib/ziz_path.h"
#include "basictk/baselib/ziz_text.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "session/browser/browser_int.h"
#include "session/browser/browser_stream.h"

extern char** environ;

namespace btest {

using httptest::ZomServer;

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
    o.head = wchar16_to_utf8(head);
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
