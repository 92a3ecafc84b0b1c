// The content loader over loopback against curl doing the same exchanges
// with the same in-process server: a 200 MB FILE entry of a download
// answer (curl posts the same request), 200 listed URLs of 1 MB fetched on
// 10 workers (curl --parallel --parallel-max 10) and a 200 MB upload
// (curl -F). Rows are peers; each iteration runs both sides, alternating
// which goes first, timed by the wall clock (the work is in the kernel and
// in other threads). Without curl the rows are skipped.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "basictk/baselib/ziz_path.h"
#include "loopback.h"
#include "pair.h"
#include "kqzcc/kqzccsrc/kqzl_cachedir.h"
#include "kqzcc/kqzccsrc/kqzl_loader.h"
#include "servertypes/jzvc/jzvc.h"
#include "servertypes/ozvupload/ozvupload.h"
#include "zaz/cipsoap/zazsoapcodec.h"

extern char** environ;

namespace {

// 209715200 bytes, which still fits the int in which the shift is done. The 200 URLs of 1 MB add
// up to the same amount, so both download rows move equal content.
constexpr int64_t kBigBytes = 200 << 20;
constexpr int64_t kUrlBytes = 1 << 20;
constexpr int kUrls = 200;
const char kBoundary[] = "benchboundary";

std::string xmlOf(xobject* value) {
  zazSoapSerializer s;
  return s.serializeText(xanyFromObject(value));
}

// Answers the transfer routes; bodies are generated, never held whole.
class Server {
 public:
  Server() : m_block(1 << 20), m_listener(64, [this](int c) { serve(c); }) {
    // The bytes step by 31 and repeat every 256, and the block is a multiple of 256 long, so the
    // pattern runs on unbroken from block to block. After 13 comes 44, never 10: the content holds
    // no CR LF and so can't imitate a boundary line.
    for (size_t i = 0; i < m_block.size(); ++i) m_block[i] = static_cast<char>(i * 31);
  }
  std::string base() const { return m_listener.base(); }

 private:
  // send may take only part of the bytes, so the rest is offered again. MSG_NOSIGNAL makes a
  // connection closed by the client an error return here, where SIGPIPE would end the whole
  // benchmark process.
  bool sendAll(int c, const char* p, size_t n) {
    while (n > 0) {
      ssize_t w = send(c, p, n, MSG_NOSIGNAL);
      if (w <= 0) return false;
      p += w;
      n -= static_cast<size_t>(w);
    }
    return true;
  }
  bool sendBlocks(int c, int64_t bytes) {
    for (int64_t sent = 0; sent < bytes;) {
      // The last block is cut to what remains, so exactly the announced Content-Length goes out.
      size_t n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(m_block.size()), bytes - sent));
      if (!sendAll(c, m_block.data(), n)) return false;
      sent += static_cast<int64_t>(n);
    }
    return true;
  }
  // Handles one request per connection: reads the head up to the blank line, takes in the body,
  // answers by path and closes the socket.
  void serve(int c) {
    std::string head;
    char buffer[65536];
    size_t end;
    // The blank line may arrive split over two reads, so the search covers all of the head
    // received so far and not just the newest piece.
    while ((end = head.find("\r\n\r\n")) == std::string::npos) {
      ssize_t n = recv(c, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      head.append(buffer, static_cast<size_t>(n));
    }
    // The last read may have brought part of the body along. With 300 bytes received and the blank
    // line found at 250, 300 - 250 - 4 = 46 body bytes are already here.
    int64_t length = 0, have = end == std::string::npos ? 0 : static_cast<int64_t>(head.size() - end - 4);
    size_t at = head.find("Content-Length: ");
    // find is case-sensitive, so both spellings are tried. Each is 16 characters long, which is
    // the offset to the number below. With neither present the length stays 0 and no more is read.
    if (at == std::string::npos) at = head.find("content-length: ");
    if (at != std::string::npos) length = std::atoll(head.c_str() + at + 16);
    // Only the downloads need to see the body; the rest is read and dropped.
    std::string body = end == std::string::npos ? std::string() : head.substr(end + 4);
    while (have < length) {
      ssize_t n = recv(c, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      have += n;
      // The test comes before the append, so body stops growing soon after 64 KB while a 200 MB
      // upload is still counted to its end.
      if (body.size() < (1 << 16)) body.append(buffer, static_cast<size_t>(n));
    }
    // Cuts the target out of the request line: "GET /f HTTP/1.1" gives "/f".
    std::string path = head.substr(head.find(' ') + 1);
    path = path.substr(0, path.find(' '));
    if (path == "/DownloadND") {
      bool urls = body.find("/urls") != std::string::npos;
      std::string mp = "multipart/form-data; boundary=" + std::string(kBoundary);
      // Starts with the line break that ends the part before it, and leaves the quote of the name
      // open: the code below appends the entry's name, the closing quote and the blank line.
      std::string entryHead = "\r\n--" + std::string(kBoundary) + "\r\ncontent-disposition: form-data; name=\"";
      std::string tail = "\r\n--" + std::string(kBoundary) + "--\r\n";
      if (urls) {
        std::string out;
        // All 200 entries list the same address, so the fetches differ only in the file each is
        // stored to.
        for (int i = 0; i < kUrls; ++i)
          out += entryHead + "/UGS/urls//f" + std::to_string(i) + "/URLS\"\r\n\r\n" + base() + "/f\n";
        out += tail;
        reply(c, mp, out);
      } else {
        std::string first = entryHead + "/UGS/big//f0/FILE\"\r\n\r\n";
        // The length is sent before the content is generated, so it must count the part's head and
        // the closing boundary as well as the 200 MB.
        int64_t total = static_cast<int64_t>(first.size()) + kBigBytes + static_cast<int64_t>(tail.size());
        std::string h = "HTTP/1.0 200 OK\r\nContent-Type: " + mp + "\r\nContent-Length: " + std::to_string(total) +
                        "\r\n\r\n" + first;
        if (sendAll(c, h.data(), h.size()) && sendBlocks(c, kBigBytes)) sendAll(c, tail.data(), tail.size());
      }
    } else if (path == "/f") {
      std::string h = "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(kUrlBytes) + "\r\n\r\n";
      if (sendAll(c, h.data(), h.size())) sendBlocks(c, kUrlBytes);
    } else if (path.compare(0, 11, "/UploadInit") == 0) {
      // Matched by its first 11 characters because the loader is given this address with a "?" at
      // its end, so a query may follow.
      reply(c, "text/xml", m_descriptor);
    } else if (path == "/Upload2") {
      reply(c, "text/plain", "answer\n");
    } else if (path == "/UploadNDTransact") {
      reply(c, "text/xml", m_result);
    } else {
      reply(c, "text/plain", "ok");
    }
    close(c);
  }
  void reply(int c, const std::string& type, const std::string& body) {
    std::string h = "HTTP/1.0 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " +
                    std::to_string(body.size()) + "\r\n\r\n";
    if (sendAll(c, h.data(), h.size())) sendAll(c, body.data(), body.size());
  }

 public:
  // The canned answers of the upload routes. Setup fills them after the server is up, since the
  // descriptor contains the server's own address, and they must be in place before the first
  // upload.
  std::string m_descriptor, m_result;

 private:
  std::vector<char> m_block;
  // Declared last, so it's constructed after the members its handler uses and destroyed before
  // them.
  benchnet::LoopbackListener m_listener;
};

struct Setup {
  Setup() {
    zom_life_start(jzvcTypesLayer);
    zom_life_start(ozvuploadTypesLayer);
    char d[] = "/tmp/kqzcctransferXXXXXX";
    dir = mkdtemp(d) ? d : "/tmp";
    xptr<stringseq> ids(stringseq::create()), names(stringseq::create());
    ids->append(xstring("S0"));
    names->append(xstring("F0"));
    // Tells the loader where to send the file: the same /Upload2 route that the curl side posts to
    // directly.
    xptr<ozvupload::XMLCacheDescriptor> desc(
        new ozvupload::XMLCacheDescriptor_i((server.base() + "/Upload2").c_str(), "m", "v", "f", ids, names));
    server.m_descriptor = xmlOf(desc.get());
    xptr<jzvc::Result> r(new jzvc::Result_i(1, xptr<jzvc::SeqDXRDocInfo>(), xptr<jzvc::SeqConflict>()));
    server.m_result = xmlOf(r.get());
    source.reset(kqzl_cachedir_new("bench", "pw", nullptr));
    loader.reset(jzvcld_create_loader(source.get(), (server.base() + "/UploadInit?").c_str(),
                                      (server.base() + "/UploadNDTransact").c_str(),
                                      (server.base() + "/DownloadND").c_str(), "WS", 1, 10, 100000, nullptr));
    loader->setTempDirectory((dir + "/LD").c_str());
    // The upload's file, written once.
    upload = dir + "/upload.bin";
    FILE* f = std::fopen(upload.c_str(), "wb");
    std::vector<char> block(1 << 20, 'u');
    // 200 rounds of a 1 MB block, so the file is never held whole in memory.
    for (int64_t i = 0; f && i < kBigBytes / static_cast<int64_t>(block.size()); ++i)
      std::fwrite(block.data(), 1, block.size(), f);
    if (f) std::fclose(f);
  }
  ~Setup() { zizRemoveTree(dir.c_str()); }
  // The loader is given the source and the server's addresses; declared in this order, it's
  // destroyed before both.
  Server server;
  std::string dir, upload;
  std::unique_ptr<KQZLConnectionSource> source;
  std::unique_ptr<jzvcldLoader> loader;
};

Setup& setup() {
  static Setup* s = new Setup;
  return *s;
}

// Runs curl and waits for it; true only if it exited normally with status 0. argv points into the
// caller's strings, which outlive the call.
bool curl(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>("curl"));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // Its own output (the version, the progress meter) is not the benchmark's.
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int spawned = posix_spawnp(&pid, "curl", &quiet, nullptr, argv.data(), environ);
  // Released before the spawn's result is tested, so that both ways out free it.
  posix_spawn_file_actions_destroy(&quiet);
  if (spawned != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool haveCurl() {
  // The static keeps the answer, so curl is started for this test once, not once per row.
  static const bool have = curl({"--version"});
  return have;
}

// Both sides per iteration, alternating the order; the row carries both
// times and ours / curl.
template <class Ours, class Peer>
void pair(benchmark::State& state, Ours&& ours, Peer&& peer) {
  if (!haveCurl()) {
    state.SkipWithError("curl is not installed");
    return;
  }
  double o = 0, p = 0;
  if (!benchpair::alternateWall(state, ours, peer, o, p, "a transfer failed")) return;
  benchpair::reportWall(state, o, p);
  state.SetLabel("peer: curl");
}

// Queues count fetches under one item, runs them and stores file i at prefix + i. The item must be
// ended before the run, and the downloader goes back to the loader whether the run worked or not.
bool fetchItems(const char* name, int count, const std::string& prefix) {
  Setup& s = setup();
  jzvcldDownloader* d = s.loader->newDownloader(true, xptr<stringseq>());
  d->beginItem(name, nullptr);
  for (int i = 0; i < count; ++i)
    d->queueFetch(("f" + std::to_string(i)).c_str(), 1, (prefix + std::to_string(i)).c_str());
  d->endItem();
  xptr<jzvc::Result> r = d->runFetch();
  // No result at all is a failure; a result whose failure list is absent or empty is a success.
  bool ok = r && (!r->Failures() || r->Failures()->getarraysize() == 0);
  s.loader->releaseDownloader(d);
  return ok;
}

void BM_DownloadFileEntry(benchmark::State& state) {
  Setup& s = setup();
  std::string request = s.dir + "/request.xml";
  FILE* f = std::fopen(request.c_str(), "wb");
  if (f) {
    // This text doesn't contain "/urls", so the server answers it with the single 200 MB entry.
    std::fputs("<items>/UGS/big//f0</items>", f);
    std::fclose(f);
  }
  pair(
      state, [&] { return fetchItems("big", 1, s.dir + "/ours"); },
      [&] {
        return curl({"-s", "-o", s.dir + "/peer", "--data-binary", "@" + request, "-H",
                     "Content-Type: text/xml", s.server.base() + "/DownloadND"});
      });
}

void BM_DownloadListedUrls(benchmark::State& state) {
  Setup& s = setup();
  std::vector<std::string> args = {"-s", "--parallel", "--parallel-max", "10"};
  for (int i = 0; i < kUrls; ++i) {
    // curl pairs each -o with one address, so it's repeated for each of the 200 transfers.
    args.push_back("-o");
    args.push_back(s.dir + "/p" + std::to_string(i));
    args.push_back(s.server.base() + "/f");
  }
  // The peer asks for the same answer first, as the loader does.
  const std::vector<std::string> answer = {"-s", "-o", s.dir + "/answer", "--data-binary", "/urls",
                                           s.server.base() + "/DownloadND"};
  // The peer's two curl runs are timed together, and the second starts only if the first
  // succeeded.
  pair(
      state, [&] { return fetchItems("urls", kUrls, s.dir + "/o"); }, [&] { return curl(answer) && curl(args); });
}

void BM_Upload(benchmark::State& state) {
  Setup& s = setup();
  pair(
      state,
      [&] {
        jzvcldUploader* u = s.loader->newUploader(xptr<jzvc::DictDocNamingInstruction>(), xptr<jzvc::SeqResolution>());
        u->beginItem("big", nullptr);
        u->addFile("f", 1, s.upload.c_str());
        xptr<jzvc::Result> r = u->run();
        // 1 is the count Setup put into the server's canned result, so this shows that the answer
        // came back and was read.
        bool ok = r && r->TransactionCount() == 1;
        s.loader->releaseUploader(u);
        return ok;
      },
      [&] {
        // The empty "Expect:" stops curl from asking for a 100 Continue before a large body. This
        // server never sends one, so curl would sit out its timeout and the wait would be counted
        // in its time.
        return curl({"-s", "-o", "/dev/null", "-H", "Expect:", "-F", "/UGS/big//f=@" + s.upload,
                     s.server.base() + "/Upload2"});
      });
}

}  // namespace

// Few iterations, as each moves 200 MB on both sides; an even number lets each side go first
// equally often.
BENCHMARK(BM_DownloadFileEntry)->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();
BENCHMARK(BM_DownloadListedUrls)->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();
BENCHMARK(BM_Upload)->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();
