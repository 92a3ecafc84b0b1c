// The browser-hook transport with hooks of the test's own: a fake browser
// that records what it is handed and answers from a script.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "basictk/baselib/ziz_httphook.h"
#include "basictk/baselib/ziz_httpsock.h"

namespace {

std::string narrow(const wchar16* w) {
  zizCSBuf b;
  b.assignWide(w);
  return b.c_str();
}

// One browser stream at a time.
struct FakeBrowser {
  // Script.
  int status = 200;
  std::string head = "HTTP/1.0 200 OK\r\nContent-Length: 10\r\n";
  std::string body = "0123456789";
  int statusZeros = 0;  // status polls answering "not yet"
  int pullZeros = 0;    // pulls answering "none yet" before each delivery
  size_t drip = 0;      // the most bytes a delivery holds (0: no limit)
  bool refuse = false;  // start no stream
  // Record.
  std::string kind, url, headers, postedFile, postedBody;
  bool fileExistedAtPost = false;
  int opened = 0, closed = 0, freed = 0;
  size_t pos = 0;
  int zerosLeft = 0;
  int handleWord = 0;
};
FakeBrowser* g_fake = nullptr;

HttpHookHandle startStream(const char* kind, const wchar16* url, const wchar16* headers, HttpHookHandle* h) {
  g_fake->kind = kind;
  g_fake->url = narrow(url);
  g_fake->headers = narrow(headers);
  g_fake->pos = 0;
  g_fake->zerosLeft = g_fake->pullZeros;
  *h = g_fake->refuse ? nullptr : &g_fake->handleWord;
  if (*h) ++g_fake->opened;
  return *h;
}

int hookOpen(const wchar16* url, const wchar16* headers, HttpHookHandle* h) {
  startStream("GET", url, headers, h);
  return 0;
}
int hookHead(const wchar16* url, const wchar16* headers, HttpHookHandle* h) {
  startStream("HEAD", url, headers, h);
  return 0;
}
int hookPostData(const wchar16*, const wchar16*, const void*, int64_t, HttpHookHandle* h) {
  *h = nullptr;
  return 0;
}
int hookPostFile(const wchar16* url, const wchar16* headers, const wchar16* path, HttpHookHandle* h) {
  startStream("POST", url, headers, h);
  g_fake->postedFile = narrow(path);
  std::ifstream f(g_fake->postedFile, std::ios::binary);
  g_fake->fileExistedAtPost = static_cast<bool>(f);
  std::ostringstream s;
  s << f.rdbuf();
  g_fake->postedBody = s.str();
  return 0;
}
int hookPull(HttpHookHandle h, char* buffer, int room) {
  if (h != &g_fake->handleWord) return -1;
  if (g_fake->pos >= g_fake->body.size()) return -1;
  if (g_fake->zerosLeft > 0) {
    --g_fake->zerosLeft;
    return 0;
  }
  g_fake->zerosLeft = g_fake->pullZeros;
  size_t n = std::min(static_cast<size_t>(room), g_fake->body.size() - g_fake->pos);
  if (g_fake->drip) n = std::min(n, g_fake->drip);
  std::memcpy(buffer, g_fake->body.data() + g_fake->pos, n);
  g_fake->pos += n;
  return static_cast<int>(n);
}
int hookStatus(HttpHookHandle h, wchar16** text) {
  *text = nullptr;
  if (h != &g_fake->handleWord) return 0;
  if (g_fake->statusZeros > 0) {
    --g_fake->statusZeros;
    return 0;
  }
  zizWSBuf w;
  w.assignNarrow(g_fake->head.c_str());
  size_t n = static_cast<size_t>(w.length()) + 1;
  *text = new wchar16[n];
  std::memcpy(*text, w.c_str(), n * sizeof(wchar16));
  return g_fake->status;
}
int hookClose(HttpHookHandle) {
  ++g_fake->closed;
  return 0;
}
void hookFree(wchar16** text) {
  delete[] *text;
  *text = nullptr;
  ++g_fake->freed;
}

class HttpHookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_fake = &fake;
    http_set_open_hook(hookOpen);
    http_set_post_data_hook(hookPostData);
    http_set_post_file_hook(hookPostFile);
    http_set_pull_hook(hookPull);
    http_set_status_hook(hookStatus);
    http_set_close_hook(hookClose);
    http_set_head_hook(hookHead);
    http_set_free_hook(hookFree);
  }
  void TearDown() override {
    conn.closeStream();
    http_set_use_hooks(0);
    g_fake = nullptr;
  }
  static std::string readAll(HttpConnection& c) {
    std::string out;
    char buffer[64];
    zizIStream* in = c.inputStream();
    while (in) {
      int64_t n = in->read(buffer, sizeof buffer);
      if (n == 0) break;
      out.append(buffer, static_cast<size_t>(n));
    }
    return out;
  }
  FakeBrowser fake;
  HttpHookConnection conn{http_shared_hook_transport()};
};

TEST_F(HttpHookTest, FactoryChoosesTheTransport) {
  struct Case {
    const char* name;
    bool useHooks;
    bool dropOne;
    bool hook;
  };
  const Case kCases[] = {{"switch off", false, false, false},
                         {"switch on", true, false, true},
                         {"one hook missing", true, true, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SetUp();
    http_set_use_hooks(c.useHooks);
    if (c.dropOne) http_set_pull_hook(nullptr);
    HttpConnection* made = http_create_connection();
    EXPECT_EQ(c.hook, dynamic_cast<HttpHookConnection*>(made) != nullptr);
    EXPECT_EQ(!c.hook, dynamic_cast<HttpSocketConnection*>(made) != nullptr);
    delete made;
  }
}

TEST_F(HttpHookTest, GetHandsOverUrlAndHeaders) {
  fake.statusZeros = 3;
  ASSERT_TRUE(conn.setUrl("http://u:p@h/a"));
  ASSERT_TRUE(conn.checkOk());
  EXPECT_EQ("GET", fake.kind);
  EXPECT_EQ("http://h:80/a", fake.url);  // the port always, credentials never
  EXPECT_EQ("", fake.headers);
  EXPECT_EQ(10, conn.response().entity.contentLength.value());
  EXPECT_EQ("0123456789", readAll(conn));
  EXPECT_TRUE(conn.closeStream());
  EXPECT_EQ(kHttpIdle, conn.state());
  EXPECT_EQ(1, fake.closed);
  EXPECT_EQ(1, fake.freed);

  conn.request().entity.contentType.set("text/xml");
  conn.request().extensions.append("SOAPAction", "\"\"");
  ASSERT_TRUE(conn.checkHeadAt("h", 8080, "/b"));
  EXPECT_EQ("HEAD", fake.kind);
  EXPECT_EQ("http://h:8080/b", fake.url);
  EXPECT_EQ("Content-Type: text/xml\r\nSOAPAction: \"\"\r\n", fake.headers);
}

// The browser carries https; the sockets speak only http.
TEST_F(HttpHookTest, HttpsGoesToTheBrowserOnly) {
  struct Case {
    const char* url;
    bool hookTakes;
    const char* handedOver;
  };
  const Case kCases[] = {{"https://h/a", true, "https://h:443/a"},
                         {"HTTPS://u:p@h:8443/b", true, "https://h:8443/b"},
                         {"http://h/c", true, "http://h:80/c"},
                         {"ftp://h/d", false, ""}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.url);
    HttpSocketConnection sockets;
    EXPECT_EQ(sockets.setUrl(c.url), std::string(c.url).rfind("http:", 0) == 0);
    ASSERT_EQ(conn.setUrl(c.url), c.hookTakes);
    if (!c.hookTakes) continue;
    ASSERT_TRUE(conn.checkOk());
    EXPECT_EQ(c.handedOver, fake.url);
    EXPECT_TRUE(conn.closeStream());
  }
}

TEST_F(HttpHookTest, AnHttpsTargetIsNeverRedirectedToHttp) {
  struct Case {
    const char* location;
    bool followed;
    const char* lastUrl;
  };
  const Case kCases[] = {
      {"http://h/x", false, "https://h:443/a"},
      {"HTTP://other:8080/x", false, "https://h:443/a"},
      {"//other/p/../x", true, "https://other:443/x"},  // a network path keeps https
      {"https://other/y", true, "https://other:443/y"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.location);
    fake.status = 302;
    fake.head = std::string("HTTP/1.0 302 Found\r\nLocation: ") + c.location + "\r\n";
    fake.opened = 0;
    ASSERT_TRUE(conn.setUrl("https://h/a"));
    EXPECT_FALSE(conn.checkOk());
    EXPECT_EQ(302, conn.resultCode());
    EXPECT_EQ(c.lastUrl, fake.url);
    EXPECT_EQ(c.followed ? kHttpMaxRedirects + 1 : 1, fake.opened);
    EXPECT_EQ(!c.followed || fake.opened > kHttpMaxRedirects, conn.isUnfollowedRedirect());
    if (!c.followed) {
      EXPECT_EQ(std::string(c.location), conn.unfollowedLocation().c_str());
    }
    conn.closeStream();
  }
}

TEST_F(HttpHookTest, PostBodyGoesThroughAPrivateTemporaryFile) {
  fake.head = "HTTP/1.0 201 Created\r\n";  // the head as the browser gives it: lines separated
  fake.status = 201;
  fake.body = "reply";
  ASSERT_TRUE(conn.open("http://h/post", -1));
  std::string path = conn.bodyFilePath().text();
  struct stat st;
  ASSERT_EQ(0, stat(path.c_str(), &st));
  EXPECT_EQ(0600, st.st_mode & 0777);
  conn.outputStream()->write("a\r\nbody\x01", 8);
  ASSERT_TRUE(conn.checkPosted(true));
  EXPECT_EQ("POST", fake.kind);
  EXPECT_EQ(path, fake.postedFile);
  EXPECT_TRUE(fake.fileExistedAtPost);
  EXPECT_EQ(std::string("a\r\nbody\x01"), fake.postedBody);
  EXPECT_NE(0, stat(path.c_str(), &st));  // gone once handed over
  EXPECT_EQ(201, conn.resultCode());
  EXPECT_EQ("reply", readAll(conn));
}

TEST_F(HttpHookTest, PullsThatDeliverNothingYetAreRetried) {
  fake.pullZeros = 5;
  ASSERT_TRUE(conn.checkOkAt("h", 80, "/a"));
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ("0123456789", readAll(conn));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(5));
}

TEST_F(HttpHookTest, Failures) {
  // A browser that starts nothing.
  fake.refuse = true;
  EXPECT_FALSE(conn.checkOkAt("h", 80, "/a"));
  EXPECT_EQ(kHttpFailed, conn.resultCode());
  fake.refuse = false;
  // A head that does not parse.
  fake.head = "nonsense";
  EXPECT_FALSE(conn.checkOkAt("h", 80, "/a"));
  EXPECT_EQ(kHttpFailed, conn.resultCode());
  EXPECT_EQ(kHttpIdle, conn.state());
  // A response that never comes: a limited wait gives up.
  fake.head = "HTTP/1.0 200 OK\r\n";
  fake.statusZeros = 1000000;
  conn.setGet();
  ASSERT_TRUE(conn.sendTo("h", 80, "/a"));
  EXPECT_FALSE(conn.receive(zizTimeStamp::make(0, 100000)));
  EXPECT_TRUE(conn.closeStream());
  // A body that stops arriving ends after the read time-out.
  fake.statusZeros = 0;
  fake.pullZeros = 1000000;
  conn.setReadTimeout(zizTimeStamp::make(0, 100000));
  ASSERT_TRUE(conn.checkOkAt("h", 80, "/a"));
  EXPECT_EQ("", readAll(conn));
  EXPECT_TRUE(conn.bodyFailed());
  EXPECT_TRUE(conn.timedOut());
  conn.closeStream();
  // A body that drips (a byte every few pulls, never silent for long) ends
  // below the least rate.
  fake.pullZeros = 5;
  fake.drip = 1;
  fake.body = std::string(100000, 'd');
  fake.head = "HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n";
  conn.setReadTimeout(zizTimeStamp::make(5, 0));
  conn.setLeastRate(10000, zizTimeStamp::make(0, 100000));
  ASSERT_TRUE(conn.checkOkAt("h", 80, "/a"));
  EXPECT_LT(readAll(conn).size(), 5000u);
  EXPECT_TRUE(conn.bodyFailed());
  EXPECT_TRUE(conn.timedOut());
  conn.closeStream();
  fake.drip = 0;
  fake.body = "0123456789";
  fake.pullZeros = 1000000;
  // Without a time-out, abort from another thread ends the body.
  conn.setReadTimeout(zizTimeStamp::infinite());
  ASSERT_TRUE(conn.checkOkAt("h", 80, "/a"));
  std::thread stopper([this] {
    usleep(100000);
    conn.abort();
  });
  EXPECT_EQ("", readAll(conn));
  stopper.join();
}

}  // namespace
