// The content loader against servers that misbehave on purpose: they drip,
// stall, cut, lie about lengths and boundaries, loop redirects and 401s,
// answer hugely or with a flood of bogus entries. Each mode ends within its
// deadline with its conflicts, the old target kept and nothing left on
// disk. The time limits are set short here, so that no mode costs more than
// a fraction of a second of waiting.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "basictk/baselib/tests/http_peer.h"
#include "basictk/baselib/ziz_http.h"
#include "basictk/baselib/ziz_httphook.h"
#include "basictk/baselib/ziz_reason.h"
#include "basictk/life/testmain/zom_test_main.h"
#include "kqzcc/kqzccsrc/tests/kqzl_test_loader.h"
#include "platform/urlmon/tests/urlmon_tls_peers.h"
#include "session/browser/browser_stream.h"
#include "testsupport/scratch_dir.h"
#include "zaz/cipsoap/zazsoapcodec.h"

namespace {

using namespace kqzltest;
using httptest::HttpPeer;
using httptest::json;

constexpr int64_t kReplyLimit = 64 * 1024;

// Short limits for every connection the test makes, the process's own
// restored afterwards.
class ShortLimits {
 public:
  ShortLimits() : m_saved(http_default_limits()) {
    HttpLimits l;
    l.connectTimeout = zizTimeStamp::make(1, 0);
    l.readTimeout = zizTimeStamp::make(0, 300000);
    l.leastRate = 1000;
    l.rateWindow = zizTimeStamp::make(0, 200000);
    http_set_default_limits(l);
    zazSetSoapReplyLimit(kReplyLimit);
  }
  ~ShortLimits() {
    http_set_default_limits(m_saved);
    zazSetSoapReplyLimit(0);
  }

 private:
  HttpLimits m_saved;
};

// Every file under the folder, as paths below it.
void listFiles(const std::string& dir, const std::string& below, std::vector<std::string>& out) {
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string path = dir + "/" + name;
    if (e->d_type == DT_DIR) listFiles(path, below + name + "/", out);
    else out.push_back(below + name);
  }
  closedir(d);
}

// A route of the peer: raw bytes, then each of chunks after its wait.
std::string dripRoute(const std::string& raw, const std::string& chunk, int count, double wait) {
  std::string chunks;
  for (int i = 0; i < count; ++i) chunks += std::string(i ? ", " : "") + "[" + json(chunk) + ", " + std::to_string(wait) + "]";
  return "{\"raw\": " + json(raw) + ", \"chunks\": [" + chunks + "]}";
}
std::string rawRoute(const std::string& raw) { return "{\"raw\": " + json(raw) + "}"; }

const std::string kOk = "HTTP/1.0 200 OK\r\nContent-Type: multipart/form-data; boundary=BB\r\n\r\n";
const std::string kEntryHead = "--BB\r\ncontent-id: /UG/doc//a/FILE\r\n\r\n";
std::string entry(const std::string& name, const std::string& contents) {
  return "--BB\r\ncontent-id: " + name + "\r\n\r\n" + contents + "\r\n";
}
std::string fileAnswer(const std::string& contents) { return kOk + entry("/UG/doc//a/FILE", contents) + "--BB--\r\n"; }

TEST(KqzlHostileServer, EachModeEndsInTimeWithItsConflict) {
  ShortLimits limits;
  const std::string conflictsXml = "<?xml version=\"1.0\"?><x>" + std::string(4 * kReplyLimit, 'c') + "</x>";
  std::string bogus = kOk;
  const int kBogus = 20000;
  for (int i = 0; i < kBogus; ++i) bogus += entry("/UG/doc//z" + std::to_string(i) + "/FILE", "x");
  bogus += "--BB--\r\n";
  const std::string answer = fileAnswer("new contents");

  struct Case {
    const char* name;
    std::string server;   // the route of the download answer ("" : a URLS entry to the replica)
    std::string replica;  // the route of the replica's file
    std::string conflicts;  // @URL@: the download URL, @FILE@: the replica's file; a prefix when more follows
    std::string last = "";  // how the conflicts end, when they are compared by prefix
    int replicaRequests = -1;
    std::string target = "old";
  };
  const Case kCases[] = {
      // The download answer.
      {"dripped head", dripRoute("HTTP/1.0 200 OK\r\n", "x", 100, 0.05), "",
       "tc=-1 JZVCLD_CONNECTION_FAILURE[@URL@: timed out] JZVCLD_DOWN_FAILED[/UG/doc//a]"},
      {"dripped body", dripRoute(kOk + kEntryHead + std::string(100, 'b'), "x", 100, 0.05), "",
       "tc=-1 JZVCLD_WRONG_STREAM[/UG/doc//a/FILE] JZVCLD_DOWN1_FAILED[/UG/doc//a/FILE]"},
      {"stalled", "{\"silent\": true}", "",
       "tc=-1 JZVCLD_CONNECTION_FAILURE[@URL@: timed out] JZVCLD_DOWN_FAILED[/UG/doc//a]"},
      {"stalled mid-body", dripRoute(kOk + kEntryHead + "half", "late", 1, 3), "",
       "tc=-1 JZVCLD_WRONG_STREAM[/UG/doc//a/FILE] JZVCLD_DOWN1_FAILED[/UG/doc//a/FILE]"},
      {"cut", rawRoute(kOk + kEntryHead + "half"), "",
       "tc=-1 JZVCLD_WRONG_STREAM[/UG/doc//a/FILE] JZVCLD_DOWN1_FAILED[/UG/doc//a/FILE]"},
      {"length short of the body",
       rawRoute("HTTP/1.0 200 OK\r\nContent-Type: multipart/form-data; boundary=BB\r\nContent-Length: 50\r\n\r\n" +
                answer.substr(kOk.size())),
       "", "tc=-1 JZVCLD_WRONG_STREAM[/UG/doc//a/FILE] JZVCLD_DOWN1_FAILED[/UG/doc//a/FILE]"},
      {"length beyond the body",
       rawRoute("HTTP/1.0 200 OK\r\nContent-Type: multipart/form-data; boundary=BB\r\nContent-Length: 5000\r\n\r\n" +
                kEntryHead + "half"),
       "", "tc=-1 JZVCLD_WRONG_STREAM[/UG/doc//a/FILE] JZVCLD_DOWN1_FAILED[/UG/doc//a/FILE]"},
      {"wrong boundary", rawRoute("HTTP/1.0 200 OK\r\nContent-Type: multipart/form-data; boundary=CC\r\n\r\n" +
                                  answer.substr(kOk.size())),
       "", "tc=-1 JZVCLD_DOWN_FAILED[/UG/doc//a]"},
      {"redirect loop", rawRoute("HTTP/1.0 302 Found\r\nLocation: /again\r\n\r\n"), "",
       "tc=-1 JZVCLD_CONNECTION_FAILURE[@URL@: Found] JZVCLD_DOWN_FAILED[/UG/doc//a]"},
      {"401 loop", rawRoute("HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"r\"\r\n\r\n"), "",
       "tc=-1 JZVCLD_CONNECTION_FAILURE[@URL@: Unauthorized] JZVCLD_DOWN_FAILED[/UG/doc//a]"},
      {"huge conflicts", rawRoute(kOk + entry("CONFLICTS", conflictsXml) + "--BB--\r\n"), "",
       "tc=-1 JZVCLD_WRONG_DATA[] JZVCLD_WRONG_DATA_DOWN[CONFLICTS] JZVCLD_DOWN_FAILED[/UG/doc//a]"},
      {"many bogus entries", rawRoute(bogus), "", "tc=-1 JZVCLD_WRONG_DATA_DOWN[/UG/doc//z0/FILE,/UG/doc//z1/FILE,",
       "/UG/doc//z" + std::to_string(kBogus - 1) + "/FILE] JZVCLD_DOWN_FAILED[/UG/doc//a]"},
      {"huge reason phrase", rawRoute("HTTP/1.0 500 " + std::string(5000, 'r') + "\r\n\r\n"), "",
       "tc=-1 JZVCLD_CONNECTION_FAILURE[@URL@: " + std::string(5000, 'r') + "] JZVCLD_DOWN_FAILED[/UG/doc//a]"},
      {"reason phrase beyond a head line", rawRoute("HTTP/1.0 500 " + std::string(9000, 'r') + "\r\n\r\n"), "",
       "tc=-1 JZVCLD_CONNECTION_FAILURE[@URL@: no response] JZVCLD_DOWN_FAILED[/UG/doc//a]"},
      // A file the answer names by URL.
      {"fetch dripped", "", dripRoute("HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n", "x", 100, 0.05),
       "tc=-1 JZVCLD_WRONG_STREAM[/UG/doc//a/URLS] JZVCLD_DOWN1_FAILED[/UG/doc//a/URLS]", "", 1},
      {"fetch stalled", "", "{\"silent\": true}",
       "tc=-1 JZVCLD_BAD_CONNECTION[@FILE@] JZVCLD_DOWN1_FAILED[/UG/doc//a/URLS]", "", 1},
      {"fetch cut short of its length, retried", "", rawRoute("HTTP/1.0 200 OK\r\nContent-Length: 50\r\n\r\nonly ten.."),
       "tc=-1 JZVCLD_WRONG_STREAM[/UG/doc//a/URLS] JZVCLD_DOWN1_FAILED[/UG/doc//a/URLS]", "", 3},
      {"fetch longer than its length", "", rawRoute("HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello and more"),
       "tc=-1", "", 1, "hello"},
      {"fetch redirect loop", "", rawRoute("HTTP/1.0 302 Found\r\nLocation: f\r\n\r\n"),
       "tc=-1 JZVCLD_BAD_CONNECTION[@FILE@] JZVCLD_DOWN1_FAILED[/UG/doc//a/URLS]", "", kHttpMaxRedirects + 1},
      {"fetch 401 loop", "", rawRoute("HTTP/1.0 401 No\r\nWWW-Authenticate: Basic realm=\"r\"\r\n\r\n"),
       "tc=-1 JZVCLD_BAD_CONNECTION[@FILE@] JZVCLD_DOWN1_FAILED[/UG/doc//a/URLS]", "", 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<HttpPeer> replica;
    std::string file;
    std::string server = c.server;
    if (server.empty()) {
      replica = std::make_unique<HttpPeer>("\"*\": " + c.replica);
      ASSERT_TRUE(replica->ok());
      file = replica->url("/f");
      server = rawRoute(kOk + entry("/UG/doc//a/URLS", file) + "--BB--\r\n");
    }
    HttpPeer peer("\"*\": " + server);
    ASSERT_TRUE(peer.ok());
    const std::string base = "http://127.0.0.1:" + std::to_string(peer.port());
    LoaderSetup setup(base, 3, 2, 100000);
    const std::string target = setup.dir() / "a";
    writeFile(target, "old");

    const auto start = std::chrono::steady_clock::now();
    std::string got = describe(fetch(setup, {{"a", target}}, jzvcldKindUG));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("hostile server, %s: %.2f s\n", c.name, seconds);
    EXPECT_LT(seconds, 3.0) << "the limits end it, not the server";

    std::string want = c.conflicts;
    for (const char* key : {"@URL@", "@FILE@"}) {
      size_t at = want.find(key);
      if (at != std::string::npos)
        want.replace(at, std::strlen(key), key[1] == 'U' ? base + "/servlet/DownloadND" : file);
    }
    if (c.last.empty()) {
      EXPECT_EQ(got, want);
    } else {
      EXPECT_EQ(got.compare(0, want.size(), want), 0) << got.substr(0, 300);
      ASSERT_GE(got.size(), c.last.size());
      EXPECT_EQ(got.substr(got.size() - c.last.size()), c.last);
    }
    EXPECT_EQ(readFile(target), c.target);
    std::vector<std::string> left;
    listFiles(setup.dir().path(), "", left);
    EXPECT_EQ(left, std::vector<std::string>{"a"}) << "no .part, no temporary file";
    if (c.replicaRequests >= 0) {
      if (c.replicaRequests > 0) {
        EXPECT_FALSE(replica->request(c.replicaRequests - 1, 2000).empty());
      }
      EXPECT_TRUE(replica->request(c.replicaRequests, 300).empty()) << "tried again";
    }
  }
}

// An upload whose server stalls costs one pass, not one per attempt.
TEST(KqzlHostileServer, AStalledServerCostsAnUploadOnePass) {
  ShortLimits limits;
  HttpPeer peer("\"*\": {\"silent\": true}");
  ASSERT_TRUE(peer.ok());
  const std::string base = "http://127.0.0.1:" + std::to_string(peer.port());
  LoaderSetup setup(base, 5, 1, 100000);
  jzvcldUploader* u = setup->newUploader(xptr<jzvc::DictDocNamingInstruction>(), xptr<jzvc::SeqResolution>());
  ASSERT_NE(u, nullptr);
  ASSERT_TRUE(u->beginItem("doc", nullptr));
  zizFileDevice* item = u->addItem("a", jzvcldKindUG, nullptr);
  ASSERT_NE(item, nullptr);
  item->write("contents", 8);
  item->close();
  delete item;
  EXPECT_TRUE(u->endItem());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(describe(u->run()), "tc=-1 JZVCLD_BAD_CONNECTION[" + base + "/servlet/UploadInit?1]");
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  setup->releaseUploader(u);
  EXPECT_LT(seconds, 1.5) << "five passes would wait five times";
  EXPECT_FALSE(peer.request(0, 2000).empty());
  EXPECT_TRUE(peer.request(1, 300).empty()) << "a pass after the time-out";
}


// The two roads under the loader: its own sockets, and the browser streams
// (the hooks over the urlmon layer's engine) as the server session uses
// them. https goes through the browser's TLS on both: the sockets speak
// only http, and a source without a transport of its own hands https on.
class BothRoads {
 public:
  BothRoads() {
    browser_install_transport();
    http_set_use_hooks(0);  // only a source that asks for the hooks takes them
  }
  ~BothRoads() {
    browser_end_transport();
    http_set_open_hook(nullptr);
    http_set_post_data_hook(nullptr);
    http_set_post_file_hook(nullptr);
    http_set_pull_hook(nullptr);
    http_set_status_hook(nullptr);
    http_set_close_hook(nullptr);
    http_set_head_hook(nullptr);
    http_set_free_hook(nullptr);
    http_set_use_hooks(0);
  }
  struct Road {
    const char* name;
    HttpHookTransport* host;
  };
  std::vector<Road> roads() const { return {{"sockets", nullptr}, {"browser streams", http_shared_hook_transport()}}; }
};

std::string chunk(const std::string& bytes) {
  char size[32];
  std::snprintf(size, sizeof size, "%zx\r\n", bytes.size());
  return size + bytes + "\r\n";
}

double secondsOf(const zizTimeStamp& t) { return static_cast<double>(t.seconds) + t.micro / 1e6; }

// The faults of the transport underneath, each through both roads with the
// same expectation: framing is decoded or refused and never stored, every
// wait ends at the setting that governs it (once), and under an https
// server nothing goes out in the clear.
TEST(KqzlHostileServer, TransportFaultsHoldOnBothRoads) {
  ShortLimits limits;
  const HttpLimits set = http_default_limits();
  BothRoads both;
  const testsupport::ScratchDir pkiDir("kqzlpki");
  tlstest::Pki pki(pkiDir.path());
  ASSERT_TRUE(pki.ok());
  ZomScopedSettingEnv trust("ZOM_CA_FILE", pki.ca.certFile.c_str());
  ZomScopedSettingEnv p1("http_proxy", nullptr), p2("https_proxy", nullptr), p3("HTTPS_PROXY", nullptr);

  const std::string answer = fileAnswer("new contents");
  const std::string body = answer.substr(kOk.size());
  const std::string chunkedHead =
      "HTTP/1.1 200 OK\r\nContent-Type: multipart/form-data; boundary=BB\r\nTransfer-Encoding: chunked\r\n\r\n";
  std::string goodChunks = chunkedHead;
  for (size_t at = 0; at < body.size(); at += 7) goodChunks += chunk(body.substr(at, 7));
  goodChunks += "0\r\n\r\n";
  const std::string badChunks = chunkedHead + chunk(body.substr(0, 20)) + "zz\r\n" + body.substr(20);
  // The recording server: whatever reaches its plain port is counted.
  HttpPeer plain("\"*\": " + rawRoute(answer));
  ASSERT_TRUE(plain.ok());
  HttpPeer redirecting("\"*\": " + rawRoute("HTTP/1.0 302 Found\r\nLocation: http://127.0.0.1:" +
                                            std::to_string(plain.port()) + "/servlet/DownloadND\r\n\r\n"));
  ASSERT_TRUE(redirecting.ok());
  const testsupport::ScratchDir front("kqzlpki");
  tlstest::TlsFront tls(front.path(), pki.good, redirecting.port());
  ASSERT_TRUE(tls.ok());
  // One silent plain server per road: the browser's TLS remembers an
  // origin that left its handshake unanswered, and the second road would
  // meet that memory instead of the server.
  HttpPeer silentPlain("\"*\": {\"silent\": true}"), silentPlain2("\"*\": {\"silent\": true}");
  ASSERT_TRUE(silentPlain.ok() && silentPlain2.ok());
  tlstest::PlainAnswerer answering;
  ASSERT_TRUE(answering.ok());
  tlstest::HangingPort hanging;
  const bool hangs = hanging.hangs(300);

  struct Case {
    const char* name;
    std::string server;  // a route of a plain peer made for the row; "" with base given
    std::string base;
    std::string conflicts;  // @URL@: the download URL
    // What the browser streams give instead, where they differ: they
    // connect only once a POST's body is handed over, so a connect that
    // fails shows in the answer rather than in the sending.
    std::string streamConflicts;
    std::string target;
    double limit;  // seconds: the setting that ends the row (0: the answer ends it at once)
    std::string replica = "";  // the route of a file the answer names by URL
  };
  const std::string hung = "http://127.0.0.1:" + std::to_string(hanging.port());
  for (const BothRoads::Road& road : both.roads()) {
    const HttpPeer& silent = road.host ? silentPlain2 : silentPlain;
    const Case kCases[] = {
        {"chunked", rawRoute(goodChunks), "", "tc=-1", "", "new contents", 0},
        // A length beside the chunked coding is not the file's.
        {"a file fetched chunked with a wrong length", "", "", "tc=-1", "", "chunked contents", 0,
         rawRoute("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\n" +
                  chunk("chunked ") + chunk("contents") + "0\r\n\r\n")},
        {"chunked with a bad size", rawRoute(badChunks), "", "tc=-1 JZVCLD_DOWN_FAILED[/UG/doc//a]", "", "old", 0},
        {"chunked in another coding",
         rawRoute("HTTP/1.1 200 OK\r\nContent-Type: multipart/form-data; boundary=BB\r\nTransfer-Encoding: gzip, "
                  "chunked\r\n\r\n" +
                  body),
         "", "tc=-1 JZVCLD_DOWN_FAILED[/UG/doc//a]", "", "old", 0},
        // The least rate's window is the shorter limit here: it ends the stall.
        {"mid-body silence", dripRoute(kOk + kEntryHead + "half", "late", 1, 3), "",
         "tc=-1 JZVCLD_WRONG_STREAM[/UG/doc//a/FILE] JZVCLD_DOWN1_FAILED[/UG/doc//a/FILE]", "", "old",
         std::min(secondsOf(set.readTimeout), secondsOf(set.rateWindow))},
        {"a connect that hangs", "", hung, "tc=-1 JZVCLD_BAD_CONNECTION[@URL@] JZVCLD_DOWN_FAILED[/UG/doc//a]",
         "tc=-1 JZVCLD_CONNECTION_FAILURE[@URL@: no response] JZVCLD_DOWN_FAILED[/UG/doc//a]", "old",
         secondsOf(set.connectTimeout)},
        {"https redirecting to http", "", "https://localhost:" + std::to_string(tls.port()),
         "tc=-1 JZVCLD_CONNECTION_FAILURE[@URL@: Found] JZVCLD_DOWN_FAILED[/UG/doc//a]", "", "old", 0},
        {"https to a silent plain server", "", "https://127.0.0.1:" + std::to_string(silent.port()),
         "tc=-1 JZVCLD_CONNECTION_FAILURE[@URL@: no response] JZVCLD_DOWN_FAILED[/UG/doc//a]", "", "old",
         secondsOf(set.readTimeout)},
        {"https to a plain server that answers", "", "https://127.0.0.1:" + std::to_string(answering.port()),
         "tc=-1 JZVCLD_CONNECTION_FAILURE[@URL@: no response] JZVCLD_DOWN_FAILED[/UG/doc//a]", "", "old", 0},
    };
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(road.name) + ": " + c.name);
      if (c.base == hung && !hangs) {
        std::printf("this system answers connects to a full queue; the hanging connect is not tried\n");
        continue;
      }
      std::unique_ptr<HttpPeer> peer, replica;
      std::string base = c.base, server = c.server;
      if (!c.replica.empty()) {
        replica = std::make_unique<HttpPeer>("\"*\": " + c.replica);
        ASSERT_TRUE(replica->ok());
        server = rawRoute(kOk + entry("/UG/doc//a/URLS", replica->url("/f")) + "--BB--\r\n");
      }
      if (!server.empty()) {
        peer = std::make_unique<HttpPeer>("\"*\": " + server);
        ASSERT_TRUE(peer->ok());
        base = "http://127.0.0.1:" + std::to_string(peer->port());
      }
      LoaderSetup setup(base, 3, 2, 100000, "bob", "secret", road.host);
      const std::string target = setup.dir() / "a";
      writeFile(target, "old");
      const int plainBefore = plain.requestCount();
      const auto start = std::chrono::steady_clock::now();
      std::string got = describe(fetch(setup, {{"a", target}}, jzvcldKindUG));
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      std::printf("hostile server over %s, %s: %.2f s\n", road.name, c.name, seconds);
      std::string want = road.host && !c.streamConflicts.empty() ? c.streamConflicts : c.conflicts;
      const size_t at = want.find("@URL@");
      if (at != std::string::npos) want.replace(at, 5, base + "/servlet/DownloadND");
      EXPECT_EQ(got, want);
      EXPECT_EQ(readFile(target), c.target) << "framing is never stored as content";
      EXPECT_EQ(plain.requestCount(), plainBefore) << "nothing reaches the plain port";
      // One wait of the governing setting (and never the next attempt's),
      // or none where the answer tells at once (the bound then only allows
      // for a slow machine: the shortest setting here is 0.2 s).
      if (c.limit > 0) {
        EXPECT_LT(seconds, c.limit * 1.9 + 0.4);
        EXPECT_GE(seconds, c.limit * 0.9);
      } else {
        EXPECT_LT(seconds, 1.0);
      }
      std::vector<std::string> left;
      listFiles(setup.dir().path(), "", left);
      EXPECT_EQ(left, std::vector<std::string>{"a"}) << "no .part, no temporary file";
    }
  }
}

// An https server (nginx in front of the loopback server) that announces
// its upload replica by its plain http address: the upload is refused
// with its reason, not sent in the clear and not tried again.
TEST(KqzlHostileServer, AnHttpsServerAnnouncingAnHttpUploadGetsNothingInTheClear) {
  // The process's own limits: nothing here waits for one, and a short read
  // limit would retry the reservation through a slow TLS front.
  BothRoads both;
  const testsupport::ScratchDir pkiDir("kqzlpki");
  tlstest::Pki pki(pkiDir.path());
  ASSERT_TRUE(pki.ok());
  ZomScopedSettingEnv trust("ZOM_CA_FILE", pki.ca.certFile.c_str());
  ZomScopedSettingEnv p1("http_proxy", nullptr), p2("https_proxy", nullptr), p3("HTTPS_PROXY", nullptr);
  for (const BothRoads::Road& road : both.roads()) {
    SCOPED_TRACE(road.name);
    sttest::ZomServer server;
    ASSERT_TRUE(server.ok());
    HttpPeer recording("\"*\": " + rawRoute("HTTP/1.0 200 OK\r\n\r\nanswer\n"));
    ASSERT_TRUE(recording.ok());
    server.put("replica.txt", "http://127.0.0.1:" + std::to_string(recording.port()) + "/servlet/Upload2");
    const testsupport::ScratchDir front("kqzlpki");
    tlstest::TlsFront tls(front.path(), pki.good, server.port());
    ASSERT_TRUE(tls.ok());
    const std::string base = "https://localhost:" + std::to_string(tls.port());
    LoaderSetup setup(base, 10, 1, 100000, "bob", "secret", road.host);
    jzvcldUploader* u = setup->newUploader(xptr<jzvc::DictDocNamingInstruction>(), xptr<jzvc::SeqResolution>());
    ASSERT_NE(u, nullptr);
    ASSERT_TRUE(u->beginItem("doc", nullptr));
    zizFileDevice* item = u->addItem("a", jzvcldKindUG, nullptr);
    ASSERT_NE(item, nullptr);
    const std::string contents(7700, 'p');
    item->write(contents.data(), static_cast<int64_t>(contents.size()));
    item->close();
    delete item;
    EXPECT_TRUE(u->endItem());
    zizReasonClear();
    const std::string got = describe(u->run());
    setup->releaseUploader(u);
    EXPECT_EQ(got, "tc=-1 JZVCLD_BAD_CONNECTION[http://127.0.0.1:" + std::to_string(recording.port()) +
                       "/servlet/Upload2]");
    EXPECT_NE(std::string(zizReason()).find("is reached over https only"), std::string::npos) << zizReason();
    EXPECT_EQ(recording.requestCount(), 0) << "nothing reached the plain port";
    // The reservation went once, over TLS: a refused address is not asked for again.
    int reservations = 0;
    for (int n = 0;; ++n) {
      std::string r = server.request(n, n == 0 ? 2000 : 300);
      if (r.empty()) break;
      EXPECT_NE(r.find("\r\nX-Came-By: tls\r\n"), std::string::npos) << requestLine(r);
      if (requestLine(r).find("UploadInit") != std::string::npos) ++reservations;
    }
    EXPECT_EQ(reservations, 1);
  }
}

}  // namespace
