// A large download over loopback: the HTTP client's socket transport
// against curl fetching the same URL from the same in-process server.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "basictk/baselib/ziz_httpsock.h"
#include "loopback.h"

// Times 64 MiB downloads over loopback, through HttpSocketConnection in one benchmark and a
// spawned curl process in the other, both served by one server object in this process. Each takes
// the URL before starting its clock, so building the server on first use stays untimed, and leaves
// its mean seconds per download in a file-level variable. The ratio benchmark only divides those
// two values, so it has to be registered after both.
extern char** environ;

namespace {

constexpr int64_t kBodyBytes = 64 << 20;

// Serves one fixed body to every connection until the process ends.
class LoopbackServer {
 public:
  // m_body is declared before m_listener, so it is constructed first and destroyed last; the
  // listener's callback reads it through this.
  LoopbackServer() : m_body(1 << 20), m_listener(16, [this](int c) { serve(c); }) {
    for (size_t i = 0; i < m_body.size(); ++i) m_body[i] = static_cast<char>(i * 31);
  }
  std::string url() const { return m_listener.base() + "/big"; }

 private:
  void serve(int c) {
    std::string head;
    char buffer[4096];
    // The request is read only to find its end. Searching the collected text also finds a blank
    // line split between two reads.
    while (head.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = recv(c, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      head.append(buffer, static_cast<size_t>(n));
    }
    std::string reply = "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(kBodyBytes) + "\r\n\r\n";
    bool ok = send(c, reply.data(), reply.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(reply.size());
    for (int64_t sent = 0; ok && sent < kBodyBytes;) {
      size_t n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(m_body.size()), kBodyBytes - sent));
      // MSG_NOSIGNAL makes a send to a client that hung up fail, where SIGPIPE would end the whole
      // benchmark. After a partial send the next one starts again at the front of the 1 MiB block,
      // as the clients count bytes and do not compare them.
      ssize_t w = send(c, m_body.data(), n, MSG_NOSIGNAL);
      ok = w > 0;
      sent += w;
    }
    close(c);
  }
  std::vector<char> m_body;
  benchnet::LoopbackListener m_listener;
};

LoopbackServer& server() {
  static LoopbackServer s;
  return s;
}

double g_oursSeconds = 0, g_curlSeconds = 0;

void BM_HttpClientDownload(benchmark::State& state) {
  std::string url = server().url();
  std::vector<char> buffer(65536);
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    HttpSocketConnection c;
    if (!c.setUrl(url.c_str()) || !c.checkOk()) {
      state.SkipWithError("download failed");
      return;
    }
    int64_t total = 0;
    for (;;) {
      int64_t n = c.inputStream()->read(buffer.data(), static_cast<int64_t>(buffer.size()));
      if (n == 0) break;
      total += n;
    }
    c.closeStream();
    if (total != kBodyBytes) state.SkipWithError("short body");
  }
  // The library may run this function several times with growing iteration counts; the last run's
  // mean stands. 20 downloads in 1 s leave 0.05.
  g_oursSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                  static_cast<double>(state.iterations());
  state.SetBytesProcessed(state.iterations() * kBodyBytes);
}

void BM_CurlDownload(benchmark::State& state) {
  std::string url = server().url();
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    const char* argv[] = {"curl", "-s", "-o", "/dev/null", url.c_str(), nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
      state.SkipWithError("curl is not installed");
      return;
    }
    int status = 0;
    // Waiting here puts the whole transfer, and curl's process start, inside the timed span.
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("curl failed");
  }
  g_curlSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                  static_cast<double>(state.iterations());
  state.SetBytesProcessed(state.iterations() * kBodyBytes);
}

// Runs last: ours / curl time per download (below 1: ours is faster).
void BM_Ratio_OursOverCurl(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(g_oursSeconds);
  char label[64];
  std::snprintf(label, sizeof label, "ours/curl = %.2f",
                g_curlSeconds > 0 ? g_oursSeconds / g_curlSeconds : 0.0);
  state.SetLabel(label);
}

}  // namespace

BENCHMARK(BM_HttpClientDownload)->Unit(benchmark::kMillisecond)->UseRealTime();
// Real time, because curl works in a child process and would hardly show in this process's CPU
// time.
BENCHMARK(BM_CurlDownload)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Ratio_OursOverCurl)->Iterations(1);
