// 100 MB from the loopback server (tools/zomserver) through the HTTP client
// on browser streams, against curl fetching the same file from the same
// server. One peer row; each iteration runs both sides, alternating which
// goes first, timed by the wall clock (the work is in the kernel, in the
// server and in the engine's thread). Without curl or the server the row is
// skipped.
#include <benchmark/benchmark.h>

#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "basictk/baselib/tests/zomserver_process.h"
#include "basictk/baselib/ziz_httphook.h"
#include "session/browser/browser_stream.h"

#include "pair.h"

extern char** environ;

namespace {

constexpr int64_t kBytes = 100 << 20;

// The loopback server with the file as its fixture.
struct Server {
  httptest::ZomServer process;
  Server() {
    std::string block(1 << 20, '\0');
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 31);
    std::string all;
    all.reserve(kBytes);
    for (int64_t i = 0; i < kBytes / static_cast<int64_t>(block.size()); ++i) all += block;
    process.put("big.bin", all);
  }
  bool ok() const { return process.ok(); }
  std::string url() const { return process.url("/files/big.bin"); }
};

int64_t ours(const std::string& url) {
  HttpConnection* c = http_create_connection();
  int64_t total = 0;
  if (c->setUrl(url.c_str()) && c->checkOk()) {
    zizIStream* in = c->inputStream();
    std::vector<char> piece(1 << 16);
    int64_t n;
    while (in && (n = in->read(piece.data(), static_cast<int64_t>(piece.size()))) > 0) total += n;
  }
  c->closeStream();
  delete c;
  return total;
}

bool curl(const std::string& url) {
  std::vector<std::string> all = {"curl", "-s", "-o", "/dev/null", "--http1.0", url};
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_HundredMegabytesAgainstCurl(benchmark::State& state) {
  Server server;
  if (!server.ok() || !curl(server.url())) {
    state.SkipWithError("no loopback server or no curl");
    return;
  }
  browser_install_transport();
  double o = 0, p = 0;
  auto mine = [&] { return ours(server.url()) == kBytes; };
  auto theirs = [&] {
    curl(server.url());
    return true;
  };
  if (!benchpair::alternateWall(state, mine, theirs, o, p, "the body did not arrive whole")) return;
  benchpair::reportWall(state, o, p);
  state.SetLabel("peer: curl");
}

}  // namespace

BENCHMARK(BM_HundredMegabytesAgainstCurl)->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();
