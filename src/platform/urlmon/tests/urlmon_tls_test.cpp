// https and proxies of the binding engine, against openssl s_server with
// certificates made here and a forward proxy of the test's own: what
// verifies loads, what does not fails with the reason; the proxies of the
// environment are used, and no_proxy is honoured.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>

#include "basictk/baselib/tests/http_peer.h"
#include "basictk/baselib/ziz_http.h"
#include "basictk/baselib/ziz_path.h"
#include "basictk/baselib/ziz_text.h"
#include "basictk/life/testmain/zom_test_main.h"
#include "platform/urlmon/tests/urlmon_tls_peers.h"
#include "platform/urlmon/urlmon.h"
#include "platform/urlmon/urlmon_int.h"
#include "testsupport/scratch_dir.h"

namespace {


// A callback that keeps the result, its reason and the body.
class Fetch final : public ComObject<IBindStatusCallback> {
 public:
  // A failure returned here would abort the binding, so S_OK is what lets the transfer go on.
  HRESULT OnStartBinding(uint32_t, IBinding*) override { return S_OK; }
  HRESULT GetPriority(int32_t*) override { return E_NOTIMPL; }
  HRESULT OnLowResource(uint32_t) override { return E_NOTIMPL; }
  HRESULT OnProgress(uint64_t, uint64_t, uint32_t, const wchar16*) override { return S_OK; }
  // Called on the binding's thread while run() waits on the caller's. Result and reason are
  // written before done, all under the lock, so a waiter that sees done also sees both of them.
  HRESULT OnStopBinding(HRESULT r, const wchar16* error) override {
    std::lock_guard<std::mutex> hold(lock_);
    result = r;
    reason = wchar16_to_utf8(error);
    done = true;
    ended_.notify_all();
    return S_OK;
  }
  // Asks for a plain GET: the request-body and custom-verb fields of info are left as they came,
  // since this verb needs neither.
  HRESULT GetBindInfo(uint32_t* bindf, BINDINFO* info) override {
    *bindf = BINDF_ASYNCHRONOUS;
    info->dwBindVerb = BINDVERB_GET;
    return S_OK;
  }
  // Appends whatever the stream holds now, so a body announced in several notifications adds up in
  // order. It takes no lock: run() reads body only after it has seen done under the lock, and
  // OnStopBinding sets that once the data calls are over.
  HRESULT OnDataAvailable(uint32_t, uint64_t, FORMATETC*, STGMEDIUM* m) override {
    char buffer[4096];
    uint32_t got = 0;
    while (m->pstm->Read(buffer, sizeof buffer, &got) == S_OK && got > 0) body.append(buffer, got);
    return S_OK;
  }
  HRESULT OnObjectAvailable(REFIID, IUnknown*) override { return E_NOTIMPL; }

  // Runs the binding to its end.
  static void run(const std::string& url, HRESULT& result, std::string& reason, std::string& body) {
    // Looks the entry point up by library and name, as a client would. The lookup gives an untyped
    // pointer, so the cast must name the exact type that the header declares for URLOpenStreamW.
    auto open = reinterpret_cast<UrlmonOpenStreamFn>(
        urlmon_get_proc_address(urlmon_load_library("urlmon.dll"), "URLOpenStreamW"));
    // Widens char by char, which is right only for ASCII URLs such as the ones these tests build.
    std::u16string wurl(url.begin(), url.end());
    // This reference belongs to run() and is given back by the Release at the end.
    auto* f = new Fetch();
    result = open(nullptr, wurl.c_str(), 0, f);
    // When the start fails, the callback hears nothing, so waiting would block for good. The
    // caller then gets the start's own failure, with reason and body untouched.
    if (SUCCEEDED(result)) {
      std::unique_lock<std::mutex> hold(f->lock_);
      // The predicate covers a binding that ended before the wait began. There is no timeout here:
      // a binding that never calls OnStopBinding hangs the test.
      f->ended_.wait(hold, [&] { return f->done; });
      result = f->result;
      reason = f->reason;
      body = f->body;
    }
    // Stands outside the block above so that the lock is let go first; releasing the last
    // reference destroys the mutex with the object.
    f->Release();
  }

  HRESULT result = S_OK;
  std::string reason, body;
  // Goes from false to true once and is not reset, so one Fetch serves one binding.
  bool done = false;

 private:
  std::mutex lock_;
  std::condition_variable ended_;
};

struct Folder {
  // Must stay declared before path, which is initialised from it.
  testsupport::ScratchDir scratch{"urlmontls"};
  std::string path = scratch.path();
};

// The proxy settings of the machine are none of the tests' business.
class ProxyFree : public ::testing::Test {
 protected:
  // Null stands for "not set". As fixture members these outlive the test body, so a setting made
  // inside a test gives way to the unset state again when its scope ends.
  ZomScopedSettingEnv e1{"http_proxy", nullptr}, e2{"https_proxy", nullptr}, e3{"HTTPS_PROXY", nullptr},
      e4{"no_proxy", nullptr}, e5{"NO_PROXY", nullptr};
};

}  // namespace

// Calls the matching and routing functions directly and starts no server or proxy. It needs no
// fixture because the routing rows set the variables they depend on themselves.
TEST(UrlmonProxy, NoProxyListsAndSettings) {
  struct Match {
    const char* list;
    const char* host;
    bool matches;
  };
  const Match kMatches[] = {
      {"example.org", "example.org", true},   {"example.org", "www.Example.org", true},
      {".example.org", "example.org", true},  {"example.org", "badexample.org", false},
      {" a.test , localhost ", "localhost", true}, {"*", "anything", true},
      {"127.0.0.1", "127.0.0.1", true},        {"127.0.0.1", "127.0.0.10", false},
      {"", "localhost", false},                {",,", "localhost", false},
      // An address matches only itself: no entry is a "domain" of one.
      {"0.0.1", "127.0.0.1", false},           {".0.0.1", "10.0.0.1", false},
      {"168.0.1", "192.168.0.1", false},       {"1", "127.0.0.1", false},
      {"::1", "::1", true},                    {"0:1", "::1", false},
  };
  for (const Match& m : kMatches) {
    SCOPED_TRACE(std::string(m.list) + " / " + m.host);
    EXPECT_EQ(urlmon_no_proxy_matches(m.list, m.host), m.matches);
  }
  struct Setting {
    const char* scheme;
    const char* https;  // https_proxy
    const char* http;   // http_proxy
    // ok tells whether a route comes out at all, via whether it leads through the proxy.
    bool ok, via;
    // Host and port are where the connection goes: the proxy's when via is set, else the target's
    // own.
    const char* host;
    int32_t port;
  };
  const Setting kSettings[] = {
      {"https", "http://Proxy.test:3128/", "http://other:1", true, true, "proxy.test", 3128},
      {"https", "proxy.test", nullptr, true, true, "proxy.test", 1080},
      {"http", "http://proxy.test:3128", nullptr, true, false, "target.test", 8080},
      {"http", nullptr, "other.test:81", true, true, "other.test", 81},
      {"https", "socks5://proxy.test:1080", nullptr, false, false, "", 0},
      {"https", "http://:3128", nullptr, false, false, "", 0},
  };
  for (const Setting& c : kSettings) {
    SCOPED_TRACE(std::string(c.scheme) + " " + (c.https ? c.https : "-") + " " + (c.http ? c.http : "-"));
    ZomScopedSettingEnv a("https_proxy", c.https), b("http_proxy", c.http), n("no_proxy", nullptr), u("HTTPS_PROXY", nullptr);
    UrlmonRoute r;
    std::string reason;
    ASSERT_EQ(urlmon_route_for(c.scheme, "target.test", 8080, r, reason), c.ok) << reason;
    // A refused setting must say so in its reason. The row's host and port are not compared then,
    // so their "" and 0 are mere fillers.
    if (!c.ok) {
      EXPECT_NE(reason.find("proxy setting"), std::string::npos) << reason;
      continue;
    }
    EXPECT_EQ(r.viaProxy, c.via);
    EXPECT_EQ(r.host, c.host);
    EXPECT_EQ(r.port, c.port);
  }
}

using UrlmonTls = ProxyFree;

// Each server offers the same document under a different certificate, so a difference in outcome
// comes from the certificate, the name asked for or the route. The table runs with the test's CA
// trusted; the two blocks after it change that setting alone.
TEST_F(UrlmonTls, CertificatesAreVerifiedDirectAndThroughTheProxy) {
  Folder folder;
  ASSERT_FALSE(folder.path.empty());
  tlstest::Pki pki(folder.path);
  ASSERT_TRUE(pki.ok());
  // The unnamed stream closes at the end of this statement, so the document is complete on disk
  // before a server starts.
  std::ofstream(folder.path + "/doc.txt") << "a document\n";
  tlstest::SServer good(folder.path, pki.good), otherName(folder.path, pki.otherName),
      stranger(folder.path, pki.stranger), expired(folder.path, pki.expired), cnOnly(folder.path, pki.cnOnly);
  ASSERT_TRUE(good.ok() && otherName.ok() && stranger.ok() && expired.ok() && cnOnly.ok());
  tlstest::ConnectProxy proxy;
  ASSERT_TRUE(proxy.ok());
  // Holds for the whole table; the blocks further down override it for their own scope.
  ZomScopedSettingEnv trust("ZOM_CA_FILE", pki.ca.certFile.c_str());

  struct Case {
    const char* name;
    // A reference, so the servers must outlive the table.
    const tlstest::SServer& server;
    const char* host;
    bool proxied;          // https_proxy names the proxy
    const char* noProxy;   // no_proxy, or null
    HRESULT result;
    // Empty for the rows that succeed: searching for "" finds it at position 0, so the check then
    // passes with whatever text came.
    const char* reason;    // a part of the reason
    // A rejected certificate still counts 1 through the proxy, because the tunnel has to stand
    // before the TLS handshake can run in it. A refused CONNECT counts 0.
    int tunnels;           // CONNECTs the proxy carried
  };
  const Case kCases[] = {
      {"good certificate, by address", good, "127.0.0.1", false, nullptr, S_OK, "", 0},
      {"good certificate, by name", good, "localhost", false, nullptr, S_OK, "", 0},
      {"another host's name", otherName, "localhost", false, nullptr, INET_E_INVALID_CERTIFICATE, "hostname mismatch", 0},
      {"an address it does not name", otherName, "127.0.0.1", false, nullptr, INET_E_INVALID_CERTIFICATE,
       "IP address mismatch", 0},
      {"unknown CA", stranger, "localhost", false, nullptr, INET_E_INVALID_CERTIFICATE,
       "unable to get local issuer certificate", 0},
      {"expired", expired, "localhost", false, nullptr, INET_E_INVALID_CERTIFICATE, "certificate has expired", 0},
      // The subject's CN is no name: only subjectAltName counts.
      {"a name only in the CN", cnOnly, "localhost", false, nullptr, INET_E_INVALID_CERTIFICATE, "hostname mismatch",
       0},
      {"proxy: good certificate", good, "localhost", true, nullptr, S_OK, "", 1},
      {"proxy: another host's name", otherName, "localhost", true, nullptr, INET_E_INVALID_CERTIFICATE,
       "hostname mismatch", 1},
      {"proxy: unknown CA", stranger, "localhost", true, nullptr, INET_E_INVALID_CERTIFICATE,
       "unable to get local issuer certificate", 1},
      {"proxy: expired", expired, "localhost", true, nullptr, INET_E_INVALID_CERTIFICATE, "certificate has expired", 1},
      {"proxy refuses the tunnel", good, "elsewhere.test", true, nullptr, INET_E_CANNOT_CONNECT,
       "the proxy refused CONNECT elsewhere.test:", 0},
      {"no_proxy names the host", good, "localhost", true, "example.org, .localhost", S_OK, "", 0},
      {"no_proxy names others", good, "localhost", true, "example.org,127.0.0.1", S_OK, "", 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ZomScopedSettingEnv via("https_proxy", c.proxied ? proxy.url().c_str() : nullptr), skip("no_proxy", c.noProxy);
    // The proxy is shared by all rows and its count keeps growing, so each row checks the
    // difference.
    const int before = proxy.tunnels();
    HRESULT result = E_FAIL;
    std::string reason, body;
    Fetch::run("https://" + std::string(c.host) + ":" + std::to_string(c.server.port()) + "/doc.txt", result, reason,
               body);
    EXPECT_EQ(result, c.result) << reason;
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    // A failed row must leave the body empty: nothing of the document may reach the callback
    // before the certificate has verified.
    if (c.result == S_OK) EXPECT_EQ(body, "a document\n");
    else EXPECT_EQ(body, "");
    EXPECT_EQ(proxy.tunnels() - before, c.tunnels);
  }

  // Without the extra CA the test's root is unknown; a CA file that cannot
  // be read fails every https binding and says which file.
  {
    // The same server and name succeeded in the table, so the missing CA setting is what makes
    // this load fail.
    ZomScopedSettingEnv none("ZOM_CA_FILE", nullptr);
    HRESULT result = S_OK;
    std::string reason, body;
    Fetch::run("https://localhost:" + std::to_string(good.port()) + "/doc.txt", result, reason, body);
    EXPECT_EQ(result, INET_E_INVALID_CERTIFICATE) << reason;
  }
  {
    // A name inside the scratch folder that is never created, so opening it fails.
    const std::string missing = folder.path + "/missing.pem";
    ZomScopedSettingEnv bad("ZOM_CA_FILE", missing.c_str());
    HRESULT result = S_OK;
    std::string reason, body;
    Fetch::run("https://localhost:" + std::to_string(good.port()) + "/doc.txt", result, reason, body);
    // A different code from the one for a rejected certificate: here the trust setting itself is
    // unusable, and no verdict on the server was reached.
    EXPECT_EQ(result, INET_E_SECURITY_PROBLEM);
    EXPECT_NE(reason.find(missing), std::string::npos) << reason;
  }
}

TEST_F(UrlmonTls, PlainRequestsGoThroughTheHttpProxyWithTheirWholeUrl) {
  // In the raw string the \r\n stay as escapes for the peer's JSON reader to turn into line ends.
  // The body "plain" has the 5 bytes that Content-Length announces.
  httptest::HttpPeer peer(R"("/p": {"raw": "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nplain"})");
  ASSERT_TRUE(peer.ok());
  tlstest::ConnectProxy proxy;
  ASSERT_TRUE(proxy.ok());
  struct Case {
    const char* name;
    const char* noProxy;
    int forwarded;
  };
  const Case kCases[] = {{"through the proxy", nullptr, 1}, {"no_proxy names the address", "127.0.0.1", 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ZomScopedSettingEnv via("http_proxy", proxy.url().c_str()), skip("no_proxy", c.noProxy);
    const int before = proxy.forwarded();
    HRESULT result = E_FAIL;
    std::string reason, body;
    Fetch::run(peer.url("/p"), result, reason, body);
    EXPECT_EQ(result, S_OK) << reason;
    EXPECT_EQ(body, "plain");
    // The body is the same by either route, so this count is what tells them apart.
    EXPECT_EQ(proxy.forwarded() - before, c.forwarded);
  }
  // A proxy that cannot be reached fails the binding; it never goes direct.
  tlstest::RefusingPort nobody;
  ASSERT_GT(nobody.port(), 0);
  ZomScopedSettingEnv gone("http_proxy", ("http://127.0.0.1:" + std::to_string(nobody.port())).c_str());
  HRESULT result = S_OK;
  std::string reason, body;
  // The peer is still up and would answer a direct request, so a failure here shows that there was
  // no fallback.
  Fetch::run(peer.url("/p"), result, reason, body);
  EXPECT_EQ(result, INET_E_CANNOT_CONNECT);
  EXPECT_NE(reason.find("the proxy"), std::string::npos) << reason;
}

namespace {

// The process's HTTP limits for one test, the old ones put back after it.
class Limits {
 public:
  // Starts from the saved limits so that fields not named here keep their values. Milliseconds are
  // split into seconds and microseconds: 2500 becomes make(2, 500000).
  Limits(int connectMs, int silenceMs) : m_saved(http_default_limits()) {
    HttpLimits l = m_saved;
    l.connectTimeout = zizTimeStamp::make(connectMs / 1000, (connectMs % 1000) * 1000);
    l.readTimeout = zizTimeStamp::make(silenceMs / 1000, (silenceMs % 1000) * 1000);
    l.leastRate = 0;
    http_set_default_limits(l);
  }
  // The limits are process-wide, so leaving them changed would affect later tests. Objects of this
  // class must nest, not overlap, or an outer one's values would be lost.
  ~Limits() { http_set_default_limits(m_saved); }

 private:
  HttpLimits m_saved;
};

// Uses the steady clock, so a change of the system time cannot distort a measured wait.
double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

// What the binding engine does against servers that misbehave: each ends
// within the limit of the process's HTTP setting that governs it, with the
// reason, and no framing is ever handed on as content.
TEST_F(UrlmonTls, MisbehavingServersEndAtTheSettingsLimits) {
  // Long enough that one wait and two differ by more than a loaded
  // machine's (sanitizers, parallel tests) own delays.
  constexpr int kConnectMs = 2000, kSilenceMs = 2000;
  // Set before the first binding and kept until the test ends, so each row runs under the short
  // limits.
  Limits limits(kConnectMs, kSilenceMs);
  Folder folder;
  tlstest::HangingPort hanging;
  tlstest::PlainAnswerer answering;
  ASSERT_TRUE(answering.ok());
  // Carries both framings on purpose: the "chunked" row expects 11 bytes, so Content-Length: 2
  // must give way to the chunks.
  const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 2\r\n\r\n";
  // In /chunked the extension ";x=y" and the trailer "T: 1" must vanish, leaving "hello world". In
  // /badchunk "q" is no hex size. /cutchunk announces 0x50, that is 80 bytes, and sends 5. /stall
  // sends 4 of 10 bytes and holds the other 6 back beyond the silence limit.
  httptest::HttpPeer peer(
      "\"/chunked\": {\"raw\": " + httptest::json(chunked + "5\r\nhello\r\n6;x=y\r\n world\r\n0\r\nT: 1\r\n\r\n") +
      "}, \"/badchunk\": {\"raw\": " + httptest::json(chunked + "5\r\nhello\r\nq\r\nworld\r\n0\r\n\r\n") +
      "}, \"/cutchunk\": {\"raw\": " + httptest::json(chunked + "50\r\nhello") +
      "}, \"/gzip\": {\"raw\": " + httptest::json("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\nzzz") +
      "}, \"/stall\": {\"raw\": " + httptest::json("HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nhalf") +
      ", \"chunks\": [[\"late..\", 5]]}, \"/silent\": {\"silent\": true}");
  ASSERT_TRUE(peer.ok());
  // Asked once, before the table: some systems do not leave such a connect hanging, and the row
  // that needs it is then skipped.
  const bool hangs = hanging.hangs(300);
  struct Case {
    const char* name;
    std::string url;
    HRESULT result;
    std::string body;
    const char* reason;  // a part of it
    int limitMs;         // the setting that ends it (0: no wait)
  };
  // Order matters: "the same again" relies on the row before it having used up the wait for the
  // same host and port, and so expects none. Where a body breaks off, the bytes that came before
  // stay delivered and the result alone marks it incomplete.
  const Case kCases[] = {
      {"chunked", peer.url("/chunked"), S_OK, "hello world", "", 0},
      {"bad chunk size", peer.url("/badchunk"), INET_E_DOWNLOAD_FAILURE, "hello", "chunked answer", 0},
      {"chunked cut", peer.url("/cutchunk"), INET_E_DOWNLOAD_FAILURE, "hello", "", 0},
      {"another coding", peer.url("/gzip"), INET_E_DOWNLOAD_FAILURE, "", "transfer coding \"gzip\"", 0},
      {"mid-body silence", peer.url("/stall"), INET_E_DOWNLOAD_FAILURE, "half", "went silent", kSilenceMs},
      {"no answer", peer.url("/silent"), INET_E_DOWNLOAD_FAILURE, "", "no answer from", kSilenceMs},
      {"https to a silent plain server", "https://127.0.0.1:" + std::to_string(peer.port()) + "/x",
       INET_E_SECURITY_PROBLEM, "", "gave no answer to the TLS handshake", kSilenceMs},
      // The origin is remembered: the layers above ask again for one action.
      {"the same again", "https://127.0.0.1:" + std::to_string(peer.port()) + "/y", INET_E_SECURITY_PROBLEM, "",
       "gave no answer to the TLS handshake", 0},
      {"https to a plain server that answers", "https://127.0.0.1:" + std::to_string(answering.port()) + "/x",
       INET_E_SECURITY_PROBLEM, "", "does not speak TLS", 0},
      {"a connect that hangs", "http://127.0.0.1:" + std::to_string(hanging.port()) + "/x", INET_E_CANNOT_CONNECT, "",
       "cannot connect", kConnectMs},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The row is found by its name, so renaming it in the table means changing it here too.
    if (std::string(c.name) == "a connect that hangs" && !hangs) {
      std::printf("this system answers connects to a full queue; the hanging connect is not tried\n");
      continue;
    }
    HRESULT result = E_FAIL;
    std::string reason, body;
    const auto start = std::chrono::steady_clock::now();
    Fetch::run(c.url, result, reason, body);
    const double seconds = secondsSince(start);
    EXPECT_EQ(result, c.result) << reason;
    EXPECT_EQ(body, c.body);
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    // One wait of the setting that governs it, never several, and no wait
    // at all where the server's answer tells.
    const double bound = c.limitMs ? c.limitMs * 1.5 / 1000.0 + 0.5 : 1.0;
    // For a 2000 ms limit the bound is 2.0 * 1.5 + 0.5 = 3.5 s, below the 4 s that two waits would
    // take. Rows without a wait get 1 s, half of a single one.
    EXPECT_LT(seconds, bound) << "took " << seconds << " s";
    // The lower edge, 1.8 s for a 2000 ms limit, catches a binding that fails early for some other
    // cause; the tenth is tolerance.
    if (c.limitMs) {
      EXPECT_GE(seconds, c.limitMs / 1000.0 * 0.9);
    }
  }
}
