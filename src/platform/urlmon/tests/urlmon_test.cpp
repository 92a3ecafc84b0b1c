// The urlmon layer: libraries and entries by name, the head reader, the
// cookie jar, and the engine's bounded redirects and log-in tries.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>

#include "basictk/baselib/tests/http_peer.h"
#include "platform/urlmon/urlmon.h"
#include "platform/urlmon/urlmon_int.h"

// Checks the urlmon layer from the bottom up: finding libraries and entries, reading response
// heads, storing and matching cookies, then whole downloads from a local HTTP peer. The cookie jar
// outlives a single test, so each test that uses it empties it first and last. The final test gets
// its entry by name, starts an asynchronous bind with a Recorder as the callback, and sleeps in
// wait() until OnStopBinding has come; only then does it compare what was recorded.
TEST(Urlmon, LibrariesAndEntriesByName) {
  UrlmonLibrary u = urlmon_load_library("URLMON.DLL");
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(urlmon_load_library("shdoclc.dll"), nullptr);
  EXPECT_NE(urlmon_get_proc_address(u, "URLOpenStreamW"), nullptr);
  EXPECT_EQ(urlmon_get_proc_address(u, "InternetSetCookieW"), nullptr);  // wininet's
  EXPECT_NE(urlmon_get_proc_address(urlmon_load_library("wininet.dll"), "InternetSetCookieW"), nullptr);
  // The library was loaded before this, so a withdrawal has to take effect at lookup, not at load.
  // The entry is put back at once because the switch is set by name, not through this test's
  // handle.
  urlmon_set_entry_withdrawn("urlmon.dll", "URLDownloadToFileW", true);
  EXPECT_EQ(urlmon_get_proc_address(u, "URLDownloadToFileW"), nullptr);
  urlmon_set_entry_withdrawn("urlmon.dll", "URLDownloadToFileW", false);
  auto agent = reinterpret_cast<UrlmonUserAgentFn>(urlmon_get_proc_address(u, "ObtainUserAgentString"));
  // size goes in as the room there is, 4, and comes back as the room needed, so a caller can
  // allocate that much and ask again.
  char small[4];
  uint32_t size = sizeof small;
  EXPECT_EQ(agent(0, small, &size), E_OUTOFMEMORY);
  EXPECT_EQ(size, sizeof kUrlmonUserAgent);
}

TEST(Urlmon, ResponseHeads) {
  struct Case {
    const char* name;
    std::string head;
    bool ok;
    int status;
    // -1 means the head gave no Content-Length, as in the 404 row. Refused heads have their status
    // and length left uncompared.
    int64_t length;
  };
  const Case kCases[] = {
      {"plain", "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\n", true, 200, 5},
      {"no reason, bare LF", "HTTP/1.1 404\nContent-Type: x\n\n", true, 404, -1},
      {"two lengths", "HTTP/1.0 200 OK\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n", false, 0, -1},
      {"signed length", "HTTP/1.0 200 OK\r\nContent-Length: -5\r\n\r\n", false, 0, -1},
      {"not http", "ICY 200 OK\r\n\r\n", false, 0, -1},
      {"field without colon", "HTTP/1.0 200 OK\r\nbroken\r\n\r\n", false, 0, -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    UrlmonResponseHead h;
    // Finding the end looks for the blank line only, so even the heads that parsing refuses have
    // one, and a bare LF pair counts too.
    EXPECT_GT(urlmon_head_end(c.head.data(), c.head.size()), 0);
    EXPECT_EQ(urlmon_parse_head(c.head.data(), c.head.size(), h), c.ok);
    if (c.ok) {
      EXPECT_EQ(h.status, c.status);
      EXPECT_EQ(h.contentLength, c.length);
    }
  }
  // Three answers: above 0 the head is complete, 0 asks for more bytes, -1 gives up. Without the
  // -1 a peer that never sends a blank line would be read for ever.
  std::string endless(kUrlmonMaxHead + 10, 'a');
  EXPECT_EQ(urlmon_head_end(endless.data(), endless.size()), -1);
  // These 17 bytes are one finished line without the blank line after it, so the head is still
  // open.
  EXPECT_EQ(urlmon_head_end("HTTP/1.0 200 OK\r\n", 17), 0);
}

TEST(Urlmon, CookieJar) {
  urlmon_clear_cookies();
  EXPECT_TRUE(urlmon_cookie_store("h.test", "/a/b", "one=1"));          // path /a
  EXPECT_TRUE(urlmon_cookie_store("h.test", "/", "two=2; Path=/x; HttpOnly"));
  EXPECT_FALSE(urlmon_cookie_store("h.test", "/", "=nameless"));
  EXPECT_FALSE(urlmon_cookie_store("h.test", "/", "bad=a\rb"));
  EXPECT_EQ(urlmon_cookie_header("h.test", "/a/c"), "one=1");
  // Hosts compare without regard to case, and HttpOnly does not keep a cookie out of the request
  // header.
  EXPECT_EQ(urlmon_cookie_header("H.TEST", "/x/y"), "two=2");
  // Paths match by whole segments: /a covers /a and /a/c, but in /ab the character after /a is no
  // slash.
  EXPECT_EQ(urlmon_cookie_header("h.test", "/ab"), "");
  EXPECT_EQ(urlmon_cookie_header("other.test", "/a/c"), "");
  // A removal answers true like any accepted cookie. It must come from the same default path, /a,
  // to hit the cookie stored above.
  EXPECT_TRUE(urlmon_cookie_store("h.test", "/a/b", "one=gone; Max-Age=0"));
  EXPECT_EQ(urlmon_cookie_header("h.test", "/a/c"), "");
  // c9 is the tenth stored, so dropping the oldest up to it leaves 50 of the 60 at most. The
  // search for "c9=" cannot hit c19, where a 1 follows the c.
  for (int i = 0; i < 60; ++i) urlmon_cookie_store("many.test", "/", "c" + std::to_string(i) + "=v");
  std::string all = urlmon_cookie_header("many.test", "/");
  EXPECT_EQ(all.find("c9="), std::string::npos);  // the oldest went
  EXPECT_NE(all.find("c59="), std::string::npos);
  urlmon_clear_cookies();
}

TEST(Urlmon, CookieDomainsAndExpiry) {
  urlmon_clear_cookies();
  struct Store {
    const char* host;
    const char* setCookie;
    // What the store call answers, not whether the cookie lasts: a well-formed cookie that has
    // already expired is true here and missing from the header below.
    bool stored;
  };
  const Store kStores[] = {
      {"www.a.test", "dom=1; Domain=a.test", true},           // for a.test and below
      {"www.a.test", "dot=1; Domain=.A.TEST", true},          // a leading dot, any case
      {"www.a.test", "own=1; Domain=www.a.test", true},
      {"www.a.test", "other=1; Domain=b.test", false},        // another host's domain: refused
      {"www.a.test", "below=1; Domain=x.www.a.test", false},  // a host below is another host
      {"www.a.test", "suffix=1; Domain=test", false},          // a top-level domain
      {"xa.test", "sly=1; Domain=a.test", false},              // a.test is no suffix of xa.test by labels
      {"10.0.0.1", "ip=1; Domain=0.0.1", false},               // addresses match only themselves
      {"www.a.test", "past=1; Expires=Sun, 06 Nov 1994 08:49:37 GMT", true},
      {"www.a.test", "future=1; Expires=Wed, 09 Jun 2100 10:18:14 GMT", true},
      {"www.a.test", "odd=1; expires=Thursday, 01-Jan-2099 00:00:00 GMT", true},
      {"www.a.test", "bad=1; Expires=someday", true},          // no date: ends with the process
      {"www.a.test", "wins=1; Max-Age=100; Expires=Sun, 06 Nov 1994 08:49:37 GMT", true},
      {"www.a.test", "gone=1; Expires=Wed, 09 Jun 2100 10:18:14 GMT; Max-Age=0", true},
  };
  for (const Store& k : kStores) {
    SCOPED_TRACE(k.setCookie);
    EXPECT_EQ(k.stored, urlmon_cookie_store(k.host, "/", k.setCookie));
  }
  EXPECT_EQ(urlmon_cookie_header("www.a.test", "/"), "own=1; future=1; odd=1; bad=1; wins=1; dom=1; dot=1");
  EXPECT_EQ(urlmon_cookie_header("a.test", "/"), "dom=1; dot=1");
  EXPECT_EQ(urlmon_cookie_header("deep.www.a.test", "/"), "own=1; dom=1; dot=1");
  EXPECT_EQ(urlmon_cookie_header("b.test", "/"), "");
  EXPECT_EQ(urlmon_cookie_header("xa.test", "/"), "");
  // A cookie that expires now is removed, whichever way it says so.
  EXPECT_TRUE(urlmon_cookie_store("www.a.test", "/", "future=x; Expires=Thu, 01 Jan 1970 00:00:00 GMT"));
  EXPECT_TRUE(urlmon_cookie_store("a.test", "/", "dom=x; Domain=a.test; Max-Age=-1"));
  EXPECT_EQ(urlmon_cookie_header("www.a.test", "/"), "own=1; odd=1; bad=1; wins=1; dot=1");
  // A Secure cookie (a session's, say) comes only over https and goes
  // back over https only.
  EXPECT_TRUE(urlmon_cookie_store("s.test", "/", "plain=1"));
  EXPECT_TRUE(urlmon_cookie_store("s.test", "/", "sid=2; Secure; HttpOnly", true));
  // The last argument says whether the response came over https. The refusal must also leave the
  // earlier sid alone, which the https header below shows as still 2.
  EXPECT_FALSE(urlmon_cookie_store("s.test", "/", "sid=evil; Secure", false));
  EXPECT_FALSE(urlmon_cookie_store("s.test", "/", "fake=1; secure; Path=/", false));
  EXPECT_EQ(urlmon_cookie_header("s.test", "/", false), "plain=1");
  EXPECT_EQ(urlmon_cookie_header("s.test", "/", true), "plain=1; sid=2");
  urlmon_clear_cookies();
}

TEST(Urlmon, CookieAttributesAsRfc6265Reads) {
  // Each cookie is set for a request of /a/b on p.test; then we ask for
  // the path given.
  struct Case {
    const char* setCookie;
    const char* askPath;
    bool sent;
  };
  // In the row with 1x, that value is no number, so 1000 stands and outranks the past Expires.
  // Numbers too large for an integer must keep their sign's meaning and not wrap: the huge one
  // keeps the cookie, the huge negative one removes it.
  const Case kCases[] = {
      {"a=1; Path=/x; Path=y", "/a/b", true},        // the last Path counts; "y" is the default path /a
      {"a=1; Path=/x; Path=y", "/x/z", false},
      {"a=1; Path=y; Path=/x", "/x/z", true},
      {"a=1; Path=", "/a", true},                    // empty: the default path
      {"a=1; Max-Age=1000; Max-Age=1x; Expires=Sun, 06 Nov 1994 08:49:37 GMT", "/a", true},
      {"a=1; Max-Age=1000; Max-Age=0", "/a", false},  // the last usable Max-Age wins
      {"a=1; Max-Age=0; Max-Age=1000", "/a", true},
      {"a=1; Max-Age=-; Expires=Sun, 06 Nov 1994 08:49:37 GMT", "/a", false},  // no number: Expires counts
      {"a=1; Max-Age=99999999999999999999999", "/a", true},
      {"a=1; Max-Age=-99999999999999999999999", "/a", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.setCookie) + " for " + c.askPath);
    // Every case stores the same name on the same host, so a cookie left from one row could be
    // sent in the next.
    urlmon_clear_cookies();
    EXPECT_TRUE(urlmon_cookie_store("p.test", "/a/b", c.setCookie));
    EXPECT_EQ(urlmon_cookie_header("p.test", c.askPath), c.sent ? "a=1" : "");
  }
  urlmon_clear_cookies();
}

namespace {

// A callback that records what the engine tells it.
class Recorder final : public ComObject<IBindStatusCallback, IHttpNegotiate, IAuthenticate> {
 public:
  HRESULT OnStartBinding(uint32_t, IBinding*) override { return S_OK; }
  HRESULT GetPriority(int32_t*) override { return E_NOTIMPL; }
  HRESULT OnLowResource(uint32_t) override { return E_NOTIMPL; }
  HRESULT OnProgress(uint64_t, uint64_t, uint32_t status, const wchar16*) override {
    std::lock_guard<std::mutex> hold(lock_);
    if (status == BINDSTATUS_REDIRECTING) ++redirects;
    return S_OK;
  }
  // done is set under the lock that wait() tests it with, so a stop that comes before the test
  // starts waiting is not lost.
  HRESULT OnStopBinding(HRESULT r, const wchar16*) override {
    std::lock_guard<std::mutex> hold(lock_);
    result = r;
    done = true;
    ended_.notify_all();
    return S_OK;
  }
  // The asynchronous flag lets the open call return before the transfer ends, which is why the
  // test needs wait().
  HRESULT GetBindInfo(uint32_t* bindf, BINDINFO* info) override {
    *bindf = BINDF_ASYNCHRONOUS;
    info->dwBindVerb = BINDVERB_GET;
    return S_OK;
  }
  HRESULT OnDataAvailable(uint32_t, uint64_t, FORMATETC*, STGMEDIUM*) override { return S_OK; }
  HRESULT OnObjectAvailable(REFIID, IUnknown*) override { return E_NOTIMPL; }
  HRESULT BeginningTransaction(const wchar16*, const wchar16*, uint32_t, wchar16** more) override {
    *more = nullptr;
    return S_OK;
  }
  HRESULT OnResponse(uint32_t code, const wchar16*, const wchar16*, wchar16** more) override {
    *more = nullptr;
    std::lock_guard<std::mutex> hold(lock_);
    // Overwritten by each response reported, so the last code is what remains.
    status = code;
    return S_OK;
  }
  HRESULT Authenticate(HWND*, wchar16** user, wchar16** password) override {
    // Counted before the password is built, so fresh ones run wrong1, wrong2 and on; the single
    // digit is good for nine tries.
    ++asked;
    *user = com_task_text(u"u", 1);
    // A user who types another password each time, or the same one.
    const std::u16string text = freshPasswords ? u"wrong" + std::u16string(1, char16_t(u'0' + asked)) : u"wrong";
    *password = com_task_text(text.data(), text.size());
    return S_OK;
  }
  bool freshPasswords = false;
  void wait() {
    std::unique_lock<std::mutex> hold(lock_);
    ended_.wait(hold, [&] { return done; });
  }

  int redirects = 0, asked = 0;
  uint32_t status = 0;
  HRESULT result = S_OK;
  bool done = false;

 private:
  std::mutex lock_;
  std::condition_variable ended_;
};

}  // namespace

// /loop redirects to itself and /auth refuses every log-in, so nothing but the engine's own limits
// ends these binds.
TEST(Urlmon, RedirectsAndLogInTriesAreBounded) {
  httptest::HttpPeer peer(
      R"("/loop": {"raw": "HTTP/1.0 302 Found\r\nLocation: /loop\r\nContent-Length: 0\r\n\r\n"},)"
      R"("/auth": {"raw": "HTTP/1.0 401 No\r\nWWW-Authenticate: Basic realm=\"r\"\r\nContent-Length: 0\r\n\r\n"})");
  ASSERT_TRUE(peer.ok());
  auto open = reinterpret_cast<UrlmonOpenStreamFn>(
      urlmon_get_proc_address(urlmon_load_library("urlmon.dll"), "URLOpenStreamW"));
  struct Case {
    const char* path;
    uint32_t status;
    // requests is the first request plus each repeat. With the same password: the first 401 asks
    // and sends "wrong", the second 401 asks again, gets "wrong" back and stops, so 2 asked and 2
    // requests.
    int redirects, asked, requests;
    bool freshPasswords;
  };
  // A refused log-in goes again only when new credentials come back.
  const Case kCases[] = {{"/loop", 302, kUrlmonMaxRedirects, 0, kUrlmonMaxRedirects + 1, false},
                         {"/auth", 401, 0, kUrlmonMaxAuthTries, kUrlmonMaxAuthTries + 1, true},
                         {"/auth", 401, 0, 2, 2, false}};
  // The peer counts requests across all cases, so each case measures from here; its last request
  // has the zero-based index before + requests - 1.
  int before = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    auto* r = new Recorder();
    r->freshPasswords = c.freshPasswords;
    std::u16string url;
    for (char ch : peer.url(c.path)) url += static_cast<char16_t>(ch);
    ASSERT_EQ(open(nullptr, url.c_str(), 0, r), S_OK);
    r->wait();
    // Reaching a limit is no failure of the bind: it ends with S_OK and the last 302 or 401 as its
    // status.
    EXPECT_EQ(r->result, S_OK);
    EXPECT_EQ(r->status, c.status);
    EXPECT_EQ(r->redirects, c.redirects);
    EXPECT_EQ(r->asked, c.asked);
    peer.request(before + c.requests - 1);
    EXPECT_EQ(peer.requestCount() - before, c.requests);
    before += c.requests;
    // The test's own reference is kept until here, since the fields are read after the bind has
    // ended.
    r->Release();
  }
  auto* unused = new Recorder();
  // An unknown scheme fails in the open call itself, so the test takes the error from the return
  // value and does not wait().
  EXPECT_EQ(open(nullptr, u"ftp://x/", 0, unused), INET_E_UNKNOWN_PROTOCOL);
  unused->Release();
}
