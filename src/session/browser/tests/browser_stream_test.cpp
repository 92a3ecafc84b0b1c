// Browser streams against the loopback server and the scripted peer.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "basictk/baselib/thr.h"
#include "basictk/baselib/ziz_httphook.h"
#include "basictk/baselib/ziz_text.h"
#include "platform/urlmon/urlmon.h"
#include "session/browser/browser_auth.h"
#include "session/browser/browser_embedding.h"
#include "session/browser/tests/browser_test_support.h"
#include "testsupport/scratch_dir.h"

using btest::drain;
using btest::w;

namespace {

// Asks for the text anew on each call, so a test that changes the agent tag sees the change at
// once.
std::string agent() { return browser_user_agent_narrow(); }

// The pattern repeats after 251 bytes (3, 10, 17, ...), a length that no power-of-two buffer size
// is a multiple of, so a lost or doubled block shifts the bytes and the comparison fails. Zero
// bytes occur too, so a body handled as a C string would come out cut.
std::string bytesOf(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + 3) % 251);
  return s;
}

// Returns the new file's path, or an empty string on failure. mkstemp writes the chosen letters
// over the X's, so the name has to be a writable string of our own.
std::string tempFile(const testsupport::ScratchDir& dir, const std::string& bytes) {
  std::string name = dir.at("browserpostXXXXXX");
  int fd = mkstemp(name.data());
  if (fd < 0) return std::string();
  if (!bytes.empty() && ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) return "";
  ::close(fd);
  return name;
}

// Our request and curl's for the same exchange, as the server recorded them.
struct CurlCase {
  const char* name;
  // A plain function pointer: the lambdas below capture nothing, so the file's path has to come in
  // as an argument even though three of them ignore it.
  int (*open)(const std::u16string& url, BrowserStreamHandle* s, const std::string& file);
  // A header given as a name with a bare colon makes curl leave out its own, so both posts are
  // compared without a Content-Type.
  std::vector<std::string> curl;  // after the URL's own arguments
};

}  // namespace

// Makes each exchange twice against one server, first through our stream and then through curl,
// and compares the recorded requests byte for byte. The URL, agent and extra header have to match
// on both sides, or the comparison fails for reasons that have nothing to do with the stream.
TEST(BrowserStream, RequestBytesAreCurls) {
  btest::ZomServer server;
  ASSERT_TRUE(server.ok());
  const std::string body = "name=value&x=1";
  const testsupport::ScratchDir scratch("browserpost");
  const std::string file = tempFile(scratch, body);
  const std::string url = server.url("/files/a.bin?q=1");
  const std::vector<std::string> common = {"-H", "User-Agent: " + agent(), "-H", "X-Extra: 1"};
  const CurlCase kCases[] = {
      {"get",
       [](const std::u16string& u, BrowserStreamHandle* s, const std::string&) {
         return browser_stream_open(u.c_str(), u"X-Extra: 1\r\n", s);
       },
       {}},
      {"head",
       [](const std::u16string& u, BrowserStreamHandle* s, const std::string&) {
         return browser_stream_head(u.c_str(), u"X-Extra: 1\r\n", s);
       },
       {"-I"}},
      {"post data",
       [](const std::u16string& u, BrowserStreamHandle* s, const std::string&) {
         // With 0 in the fourth place the whole text is still expected to go out, as the
         // comparison with curl's body checks.
         return browser_stream_post_data(u.c_str(), u"X-Extra: 1\r\n", "name=value&x=1", 0, s);
       },
       {"-H", "Content-Type:", "--data-binary", "name=value&x=1"}},
      {"post file",
       [](const std::u16string& u, BrowserStreamHandle* s, const std::string& f) {
         return browser_stream_post_file(u.c_str(), u"X-Extra: 1\r\n", w(f).c_str(), s);
       },
       {"-H", "Content-Type:", "--data-binary", "@" + file}},
  };
  int n = 0;
  for (const CurlCase& c : kCases) {
    SCOPED_TRACE(c.name);
    BrowserStreamHandle s = nullptr;
    EXPECT_EQ(c.open(w(url), &s, file), 0);
    // Running our stream to its end before curl starts keeps the server's numbering in step: ours
    // is recorded first.
    drain(s);
    std::vector<std::string> args = common;
    args.insert(args.end(), c.curl.begin(), c.curl.end());
    args.push_back(url);
    ASSERT_EQ(btest::runCurl(args), 0);
    // Case k (from 0) owns requests 2k and 2k + 1, so "post data", the third, compares requests 4
    // and 5. A case that sent one request more or less would shift the later ones.
    std::string ours = server.request(n), theirs = server.request(n + 1);
    n += 2;
    // Two missing records would compare equal, so ours must be shown to exist first.
    EXPECT_FALSE(ours.empty());
    EXPECT_EQ(ours, theirs);
  }
}

// One open makes two requests: number 0 goes out bare and is challenged, number 1 repeats it with
// the log-in. curl's -u sends the log-in at once, so its single request is number 2 and must equal
// our second.
TEST(BrowserStream, AnsweredChallengeIsCurlsLogIn) {
  btest::ZomServer server({"--auth", "bob:secret"});
  ASSERT_TRUE(server.ok());
  const std::string url = server.url("/files/p.txt");
  // The credentials are used just for origins named this way, so both calls must come before the
  // open.
  browser_allow_login_origin(w(url).c_str());
  browser_set_credentials(u"bob", u"secret");
  BrowserStreamHandle s = nullptr;
  ASSERT_EQ(browser_stream_open(w(url).c_str(), nullptr, &s), 0);
  drain(s);
  // The credentials belong to the process, not to the stream: left set, they would reach the tests
  // that run after this one.
  browser_set_credentials(nullptr, nullptr);
  ASSERT_EQ(btest::runCurl({"-H", "User-Agent: " + agent(), "-u", "bob:secret", url}), 0);
  EXPECT_EQ(server.request(0).find("Authorization"), std::string::npos);
  EXPECT_FALSE(server.request(1).empty());
  EXPECT_EQ(server.request(1), server.request(2));
}

TEST(BrowserStream, GetDeliversTheBodyAndHead) {
  btest::ZomServer server;
  ASSERT_TRUE(server.ok());
  // More than four of drain's 65536-byte buffers, so the body has to be put together from at least
  // five reads.
  const std::string body = bytesOf(300000);
  server.put("big.bin", body);
  BrowserStreamHandle s = nullptr;
  ASSERT_EQ(browser_stream_open(w(server.url("/files/big.bin")).c_str(), nullptr, &s), 0);
  btest::Outcome o = drain(s);
  EXPECT_EQ(o.status, 200);
  EXPECT_EQ(o.end, -1);
  // EXPECT_TRUE on the comparison keeps 300000 binary bytes out of a failure message.
  EXPECT_TRUE(o.body == body);
  EXPECT_NE(o.head.find("Content-Length: 300000"), std::string::npos) << o.head;
  EXPECT_EQ(o.head.compare(0, 15, "HTTP/1.0 200 OK"), 0) << o.head;
}

TEST(BrowserStream, StatusAndReadBeforeAndAfterTheResponse) {
  // The head comes after 0.4 s: until then status 0 and no text, reads 0.
  httptest::HttpPeer peer(R"("/slow": {"raw": "", "chunks": [["HTTP/1.0 404 Not Found\r\nContent-Length: 4\r\n\r\nnope", 0.4]]})");
  ASSERT_TRUE(peer.ok());
  BrowserStreamHandle s = nullptr;
  ASSERT_EQ(browser_stream_open(w(peer.url("/slow")).c_str(), nullptr, &s), 0);
  // Starts as a non-null junk value, so the null seen below must have been written by the status
  // call itself.
  wchar16* head = reinterpret_cast<wchar16*>(1);
  EXPECT_EQ(browser_stream_status(s, &head), 0);
  EXPECT_EQ(head, nullptr);
  char buffer[16];
  EXPECT_EQ(browser_stream_read(s, buffer, sizeof buffer), 0);
  std::string got;
  int n = 0;
  // A read of 0 means nothing has come yet, so it sleeps and tries again, and a negative one ends
  // the loop. The count bounds the wait: 20000 sleeps of a millisecond are about 20 seconds.
  for (int i = 0; i < 20000 && (n = browser_stream_read(s, buffer, sizeof buffer)) >= 0; ++i) {
    if (n > 0) got.append(buffer, static_cast<size_t>(n));
    else usleep(1000);
  }
  EXPECT_EQ(n, -1);
  EXPECT_EQ(got, "nope");
  EXPECT_EQ(browser_stream_read(s, buffer, sizeof buffer), -1);  // again at the end
  // A 404 is a normal response to the stream: the open succeeded, the body was delivered and the
  // last read gave -1, the same end as for a 200.
  EXPECT_EQ(browser_stream_status(s, &head), 404);
  ASSERT_NE(head, nullptr);
  // The text keeps the line end of the last header but not the blank line that closes the head.
  EXPECT_EQ(wchar16_to_utf8(head), "HTTP/1.0 404 Not Found\r\nContent-Length: 4\r\n");
  // The head text is the caller's to free.
  rlsmem(head);
  EXPECT_EQ(browser_stream_size(s), 4);
  browser_stream_close(s);
}

// The check takes in the space after the method, so the whole method name is compared. With no
// body to send, the post is made as a plain GET.
TEST(BrowserStream, EmptyPostGoesOutAsGet) {
  btest::ZomServer server;
  ASSERT_TRUE(server.ok());
  BrowserStreamHandle s = nullptr;
  ASSERT_EQ(browser_stream_post_data(w(server.url("/files/x")).c_str(), nullptr, "", 0, &s), 0);
  drain(s);
  EXPECT_EQ(server.request(0).compare(0, 4, "GET "), 0) << server.request(0);
}

TEST(BrowserStream, OpenFailuresAreFinishedWithStatus500) {
  const char* const kUrls[] = {"ftp://127.0.0.1/x", "http://", "not a url"};
  for (const char* url : kUrls) {
    SCOPED_TRACE(url);
    BrowserStreamHandle s = nullptr;
    // The handle is set even though the open reports -1. It answers status and read calls like a
    // finished stream, and the caller still has to close it.
    EXPECT_EQ(browser_stream_open(w(url).c_str(), nullptr, &s), -1);
    ASSERT_NE(s, nullptr);
    char b[4];
    EXPECT_EQ(browser_stream_status(s, nullptr), 500);
    EXPECT_LT(browser_stream_read(s, b, sizeof b), 0);
    browser_stream_close(s);
  }
  // A posted file that cannot be read fails the open the same way.
  BrowserStreamHandle s = nullptr;
  // The -1 comes from the file and not from the dead port: an open to that same port returns 0 in
  // the init callback test, since a refused connection is not an open failure.
  EXPECT_EQ(browser_stream_post_file(u"http://127.0.0.1:1/x", nullptr, u"/nonexistent/file", &s), -1);
  EXPECT_EQ(browser_stream_status(s, nullptr), 500);
  browser_stream_close(s);
}

TEST(BrowserStream, ResetAndShortBodyFail) {
  struct Case {
    const char* mode;
    int status;
  };
  // A reset comes before there is a head, so the status is the stream's own 500. With a short body
  // the server's 200 has already arrived and stays, and just the last read tells that the transfer
  // failed. A caller that checks the status alone would take the cut body for a whole one.
  const Case kCases[] = {{"--reset", 500}, {"--short-body", 200}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.mode);
    btest::ZomServer server({c.mode});
    ASSERT_TRUE(server.ok());
    server.put("b.bin", bytesOf(10000));
    BrowserStreamHandle s = nullptr;
    // The open still gives 0: these failures happen during the transfer and show up later, through
    // read and status.
    ASSERT_EQ(browser_stream_open(w(server.url("/files/b.bin")).c_str(), nullptr, &s), 0);
    btest::Outcome o = drain(s);
    EXPECT_EQ(o.end, kBrowserReadFailed);
    EXPECT_EQ(o.status, c.status);
    EXPECT_LT(o.body.size(), 10000u);
  }
}

TEST(BrowserStream, HttpClientSeesAFailedBodyOverTheHooks) {
  // From here on the HTTP client's connections go through the browser's transport, until the hooks
  // are switched off at the end of the test.
  browser_install_transport();
  struct Case {
    std::vector<std::string> modes;
    bool broken;
  };
  const Case kCases[] = {{{}, false}, {{"--short-body"}, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.broken ? "short" : "whole");
    btest::ZomServer server(c.modes);
    ASSERT_TRUE(server.ok());
    const std::string body = bytesOf(50000);
    server.put("c.bin", body);
    HttpConnection* conn = http_create_connection();
    ASSERT_TRUE(conn->setUrl(server.url("/files/c.bin").c_str()));
    ASSERT_TRUE(conn->checkOk());
    zizIStream* in = conn->inputStream();
    ASSERT_NE(in, nullptr);
    std::string got;
    char piece[4096];
    int64_t k;
    while ((k = in->read(piece, sizeof piece)) > 0) got.append(piece, static_cast<size_t>(k));
    // The read loop ends in both cases, so the broken flag is what tells a cut body from a
    // complete one.
    EXPECT_EQ((in->state() & kZizStateBroken) != 0, c.broken);
    if (!c.broken) {
      EXPECT_TRUE(got == body);
    }
    conn->closeStream();
    delete conn;
  }
  // Switches the hooks off again, so later tests in this process do not get the client routed
  // through the browser.
  http_set_use_hooks(0);
}

// The cases share one server and run in order. "origin not named" has to stay first, because a
// named origin is not withdrawn here and would let that case log in. The wrong password comes
// after the right one and must still end in 401, though the same origin accepted a log-in just
// before.
TEST(BrowserStream, LogInGoesOnlyToNamedOriginsAndAWrongPasswordEndsIn401) {
  btest::ZomServer server({"--auth", "bob:secret"});
  ASSERT_TRUE(server.ok());
  server.put("p.txt", "private");
  const std::u16string url = w(server.url("/files/p.txt"));
  struct Case {
    const char* name;
    const char16_t* user;
    const char16_t* password;
    bool allow;
    int status;
  };
  const Case kCases[] = {
      {"origin not named", u"bob", u"secret", false, 401},
      {"user without password", u"bob", nullptr, true, 401},
      {"right", u"bob", u"secret", true, 200},
      {"wrong password", u"bob", u"wrong", true, 401},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.allow) {
      ASSERT_EQ(browser_allow_login_origin(url.c_str()), 0);
    }
    browser_set_credentials(c.user, c.password);
    BrowserStreamHandle s = nullptr;
    // A refused log-in is no open failure: the 401 arrives as the stream's status.
    ASSERT_EQ(browser_stream_open(url.c_str(), nullptr, &s), 0);
    btest::Outcome o = drain(s);
    EXPECT_EQ(o.status, c.status);
    if (c.status == 200) {
      EXPECT_EQ(o.body, "private");
    }
  }
  browser_set_credentials(nullptr, nullptr);
}

TEST(BrowserStream, LogInIsDroppedAfterARedirectToAnotherOrigin) {
  btest::ZomServer target({"--auth", "bob:secret"});
  ASSERT_TRUE(target.ok());
  // The front server sends the request on to the target's port. A different port alone makes it
  // another origin.
  btest::ZomServer front({"--redirect", std::to_string(target.port())});
  ASSERT_TRUE(front.ok());
  // Both origins are named and the caller adds an Authorization header of its own, so a bare
  // request at the target can be put down to the redirect and not to a missing permission.
  browser_allow_login_origin(w(front.url("/")).c_str());
  browser_allow_login_origin(w(target.url("/")).c_str());
  browser_set_credentials(u"bob", u"secret");
  BrowserStreamHandle s = nullptr;
  ASSERT_EQ(browser_stream_open(w(front.url("/files/p.txt")).c_str(), u"Authorization: Basic Ym9iOnNlY3JldA==\r\n", &s),
            0);
  btest::Outcome o = drain(s);
  EXPECT_EQ(o.status, 401);
  std::string second = target.request(0);
  // A request that was not recorded would also contain no Authorization, so its presence is
  // checked first.
  EXPECT_FALSE(second.empty());
  EXPECT_EQ(second.find("Authorization"), std::string::npos) << second;
  browser_set_credentials(nullptr, nullptr);
}

TEST(BrowserStream, CookiesGoBackToTheirHost) {
  httptest::HttpPeer peer(
      R"("/set": {"raw": "HTTP/1.0 200 OK\r\nSet-Cookie: sid=abc; Path=/\r\nContent-Length: 0\r\n\r\n"},)"
      R"("*": {"raw": "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n"})");
  ASSERT_TRUE(peer.ok());
  // The cookies outlive a stream, so they are cleared before and after the test, and the exact
  // Cookie line below holds just what is set here.
  urlmon_clear_cookies();
  EXPECT_EQ(browser_set_cookie(w(peer.url("/")).c_str(), u"lang", u"en"), 0);
  EXPECT_EQ(browser_set_cookie_text(w(peer.url("/")).c_str(), u"=nameless"), -1);
  BrowserStreamHandle s = nullptr;
  EXPECT_EQ(browser_stream_open(w(peer.url("/set")).c_str(), nullptr, &s), 0);
  drain(s);
  EXPECT_EQ(browser_stream_open(w(peer.url("/next")).c_str(), nullptr, &s), 0);
  drain(s);
  // Both sources end up in one line: the cookie set by call, then the one from the server's
  // response, in the order they were stored.
  EXPECT_NE(peer.request(1).find("\r\nCookie: lang=en; sid=abc\r\n"), std::string::npos) << peer.request(1);
  // Another host name of the same machine gets none.
  EXPECT_EQ(browser_stream_open(w("http://localhost:" + std::to_string(peer.port()) + "/other").c_str(), nullptr, &s),
            0);
  drain(s);
  EXPECT_EQ(peer.request(2).find("Cookie"), std::string::npos) << peer.request(2);
  urlmon_clear_cookies();
}

TEST(BrowserStream, AgentTextCarriesTheTag) {
  // sizeof counts the terminating zero, so taking off 2 also drops the text's last character. The
  // tag and a new closing parenthesis go in its place.
  EXPECT_EQ(agent(), std::string(kUrlmonUserAgent).substr(0, sizeof kUrlmonUserAgent - 2) + "; Glimmerfall)");
  browser_set_agent_tag(u"Other");
  EXPECT_EQ(agent(), std::string(kUrlmonUserAgent).substr(0, sizeof kUrlmonUserAgent - 2) + "; Other)");
  // Null brings the default tag back rather than leaving the text without one.
  browser_set_agent_tag(nullptr);
  EXPECT_NE(agent().find("; Glimmerfall)"), std::string::npos);
}

TEST(BrowserStream, AgentWithoutObtainUserAgentString) {
  // A fresh process: the settings in question are read once.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The entry is withdrawn before the child first asks for the agent text. With nothing from the
  // platform, just the tag part is left, and the exit code carries the result to the parent.
  EXPECT_EXIT(
      {
        urlmon_set_entry_withdrawn("urlmon.dll", "ObtainUserAgentString", true);
        std::exit(std::string(browser_user_agent_narrow()) == "; Glimmerfall)" ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

namespace {
// Counted in the death test's child, which is a new process, so the count starts from 0 whatever
// ran before.
std::atomic<int> g_initCalls{0};
std::atomic<int> g_initReason{0};
int initCb(int reason) {
  g_initCalls++;
  g_initReason = reason;
  return 0;
}
// Differs from initCb by its address, which is how the test tells whose callback was kept.
int otherInitCb(int) { return 0; }

// Stands in for a window behind a cast pointer. This works as long as the pointer is just stored,
// compared and handed back to the two callbacks below, which know its real type.
struct FakeWindow {
  int given = 0;
  std::u16string location;
};
// The callback receives a reference of its own to the authenticator and has to release it.
void giveAuthenticator(BrowserWindow* window, BrowserAuthenticator* a) {
  reinterpret_cast<FakeWindow*>(window)->given++;
  a->Release();
}
// The text still belongs to the window, so the pointer is good until the location changes or the
// window goes.
const wchar16* windowLocation(BrowserWindow* window) { return reinterpret_cast<FakeWindow*>(window)->location.c_str(); }
}  // namespace

// The exit code names the step that went wrong: 1 the first setting was refused, 2 a second one
// was accepted, 3 the first was not kept, 5 an open failed, 4 the callback ran other than once or
// with another reason.
TEST(BrowserEmbedding, InitCallbackOnceAndNoOverride) {
  // A fresh process: the settings in question are read once.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        BrowserEmbeddingAPI api{};
        api.init_cb = &initCb;
        if (browser_setEmbeddingAPI(&api) != 0) std::exit(1);
        BrowserEmbeddingAPI other = api;
        other.init_cb = &otherInitCb;
        if (browser_setEmbeddingAPI(&other) != -1) std::exit(2);
        BrowserEmbeddingAPI out{};
        if (browser_getEmbeddingAPI(&out) != 0 || out.init_cb != &initCb) std::exit(3);
        for (int i = 0; i < 2; ++i) {
          // Two opens, so that a callback run per stream would be counted twice.
          BrowserStreamHandle s = nullptr;
          if (browser_stream_open(u"http://127.0.0.1:1/", nullptr, &s) != 0) std::exit(5);
          browser_stream_close(s);
        }
        std::exit(g_initCalls == 1 && g_initReason == 1 ? 0 : 4);
      },
      ::testing::ExitedWithCode(0), "");
}

// Authenticators are handed out on the step from incomplete to complete credentials: a name alone
// gives none, adding the password gives one to each window, and changing the password later gives
// no more.
TEST(BrowserEmbedding, CompletedLogInGivesEveryWindowAnAuthenticator) {
  FakeWindow a, b;
  a.location = u"http://127.0.0.1:9/page";
  auto* wa = reinterpret_cast<BrowserWindow*>(&a);
  auto* wb = reinterpret_cast<BrowserWindow*>(&b);
  ASSERT_EQ(browser_windows_add(wa, &giveAuthenticator, &windowLocation), 0);
  ASSERT_EQ(browser_windows_add(wb, &giveAuthenticator, &windowLocation), 0);
  EXPECT_EQ(browser_windows_add(wa, &giveAuthenticator, &windowLocation), -1);
  browser_set_credentials(u"bob", nullptr);  // not complete: nothing given
  EXPECT_EQ(a.given + b.given, 0);
  browser_set_credentials(u"bob", u"secret");
  EXPECT_EQ(a.given, 1);
  EXPECT_EQ(b.given, 1);
  browser_set_credentials(u"bob", u"other");  // complete before: nothing new
  EXPECT_EQ(a.given, 1);
  // A window's authenticator answers for its location's origin only.
  auto* auth = new BrowserAuthenticator(wa, &windowLocation);
  wchar16 *user = nullptr, *password = nullptr;
  // Starts non-zero, so the 0 below shows that the call wrote it.
  HWND hwnd = 1;
  // The credentials are complete by now, but the window's origin has not been named, so no name
  // comes out.
  auth->Authenticate(&hwnd, &user, &password);
  EXPECT_EQ(hwnd, 0u);
  EXPECT_EQ(user, nullptr);
  browser_allow_login_origin(u"http://127.0.0.1:9");
  // The same object now answers: origin and credentials are looked up at the time of the call,
  // which is why it gives the newer password "other".
  auth->Authenticate(&hwnd, &user, &password);
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(wchar16_to_utf8(user), "bob");
  EXPECT_EQ(wchar16_to_utf8(password), "other");
  // Both strings come from COM task memory and are the caller's to free.
  com_task_mem_free(user);
  com_task_mem_free(password);
  auth->Release();
  // The windows live on this test's stack, so they must be taken off the list before the test
  // returns.
  EXPECT_EQ(browser_windows_remove(wa), 0);
  EXPECT_EQ(browser_windows_remove(wb), 0);
  EXPECT_EQ(browser_windows_remove(wb), -1);
  browser_set_credentials(nullptr, nullptr);
}

// Eight threads open, read and close streams at once while the settings
// change beside them.
TEST(BrowserThreads, EightThreadsShareTheStreams) {
  btest::ZomServer server;
  ASSERT_TRUE(server.ok());
  const std::string body = bytesOf(70000);
  server.put("t.bin", body);
  const std::u16string url = w(server.url("/files/t.bin"));
  std::atomic<int> good{0};
  std::atomic<bool> stop{false};
  // Switches tag and password between set and null about once a millisecond, so opens meet both
  // states and the changes between them.
  std::thread settings([&] {
    for (int i = 0; !stop; ++i) {
      browser_set_agent_tag(i % 2 ? u"A" : nullptr);
      browser_set_credentials(u"u", i % 2 ? u"p" : nullptr);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      // Eight threads with four full reads each make the 32 good streams expected at the end. The
      // four early closes per thread are not counted.
      for (int i = 0; i < 4; ++i) {
        BrowserStreamHandle s = nullptr;
        EXPECT_EQ(browser_stream_open(url.c_str(), nullptr, &s), 0);
        btest::Outcome o = drain(s);
        if (o.status == 200 && o.end == -1 && o.body == body) good++;
        // One closed early, while the transfer runs.
        EXPECT_EQ(browser_stream_open(url.c_str(), nullptr, &s), 0);
        browser_stream_close(s);
      }
    });
  // The workers are joined before the stop flag is set, so the settings go on changing for as long
  // as streams are running.
  for (std::thread& t : threads) t.join();
  stop = true;
  settings.join();
  EXPECT_EQ(good.load(), 32);
  // Called while the server is still alive; it must report 0 even after 32 streams were closed in
  // mid-transfer.
  EXPECT_EQ(urlmon_stop_all(10000), 0);
  // The settings thread may have stopped on either state, so tag and credentials are put back by
  // hand.
  browser_set_agent_tag(nullptr);
  browser_set_credentials(nullptr, nullptr);
}
