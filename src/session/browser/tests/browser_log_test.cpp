// The stream log, in a child process each (the switch is read once).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "basictk/report/dbg_err.h"
#include "session/browser/tests/browser_test_support.h"
#include "testsupport/scratch_dir.h"

namespace {

std::string readAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// In a child: logs at level, one stream read and closed, one never closed.
void logTwoStreams(const std::string& dir, const char* level, const std::string& url) {
  if (chdir(dir.c_str()) != 0) std::exit(9);
  setenv("QOR_DBG_STREAM_LOG", level, 1);
  BrowserStreamHandle s = nullptr;
  if (browser_stream_open(btest::w(url).c_str(), nullptr, &s) != 0) std::exit(10);
  btest::drain(s);
  BrowserStreamHandle open = nullptr;
  if (browser_stream_head(btest::w(url).c_str(), nullptr, &open) != 0) std::exit(11);
  // The transport's end (its start-up row's stop) writes the log; the
  // unclosed stream stays behind.
  browser_end_transport();
  _exit(0);
}

// The child re-runs the test from its start: it takes the parent's peer and
// folder from the environment.
struct LogRun {
  std::unique_ptr<httptest::HttpPeer> peer;
  std::unique_ptr<testsupport::ScratchDir> scratch;  // the parent's only
  std::string url, dir;
  bool child = false;
  LogRun(const char* routes, const char* path) {
    const char* u = std::getenv("BROWSER_LOG_TEST_URL");
    const char* d = std::getenv("BROWSER_LOG_TEST_DIR");
    if (u && d) {
      child = true;
      url = u;
      dir = d;
      return;
    }
    peer = std::make_unique<httptest::HttpPeer>(routes);
    url = peer->url(path);
    scratch = std::make_unique<testsupport::ScratchDir>("browserlog");
    dir = scratch->path();
    setenv("BROWSER_LOG_TEST_URL", url.c_str(), 1);
    setenv("BROWSER_LOG_TEST_DIR", dir.c_str(), 1);
  }
  ~LogRun() {
    if (child) return;
    unsetenv("BROWSER_LOG_TEST_URL");
    unsetenv("BROWSER_LOG_TEST_DIR");
  }
  std::string file(const char* name) const { return readAll(dir + "/" + name); }
};

void checkLevel(const char* level) {
  // A fresh process: the switch is read once.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  LogRun run(R"("*": {"raw": "HTTP/1.0 200 OK\r\nSet-Cookie: sid=secret\r\nContent-Length: 5\r\n\r\nhello"})", "/x");
  ASSERT_FALSE(run.dir.empty());
  if (!run.child) {
    // A name in use is left alone and not written.
    std::ofstream taken(run.dir + "/browser_stream_0002.log");
    taken << "mine";
  }
  EXPECT_EXIT(logTwoStreams(run.dir, level, run.url), ::testing::ExitedWithCode(0), "");
  std::string first = run.file("browser_stream_0001.log");
  EXPECT_EQ(first.compare(0, 20, "browser_stream_open\n"), 0) << first;
  EXPECT_NE(first.find("Stream opened at "), std::string::npos);
  EXPECT_NE(first.find("Stream closed at "), std::string::npos);
  EXPECT_NE(first.find(run.url + "\nResponse:\nHTTP/1.0 200 OK\r\n"), std::string::npos) << first;
  EXPECT_NE(first.find("Set-Cookie:\r\n"), std::string::npos) << first;
  EXPECT_EQ(first.find("secret"), std::string::npos);
  struct stat st;
  ASSERT_EQ(stat((run.dir + "/browser_stream_0001.log").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(run.file("browser_stream_0002.log"), "mine");
  if (level[0] == '2') {
    EXPECT_NE(first.find("\nData:\nhello"), std::string::npos) << first;
    EXPECT_EQ(run.file("browser_stream_0001_0001.log"), "hello");
  } else {
    EXPECT_EQ(first.find("Data:"), std::string::npos);
    EXPECT_FALSE(exists(run.dir + "/browser_stream_0001_0001.log"));
  }
}

}  // namespace

TEST(BrowserStreamLog, HeadsAtOne) { checkLevel("1"); }
TEST(BrowserStreamLog, DataAtTwo) { checkLevel("2"); }

TEST(BrowserStreamLog, AStreamNeverClosed) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  LogRun run(R"("*": {"raw": "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n"})", "/y");
  ASSERT_FALSE(run.dir.empty());
  EXPECT_EXIT(logTwoStreams(run.dir, "1", run.url), ::testing::ExitedWithCode(0), "");
  std::string second = run.file("browser_stream_0002.log");
  EXPECT_EQ(second.compare(0, 20, "browser_stream_head\n"), 0) << second;
  EXPECT_NE(second.find("Stream was not closed\n"), std::string::npos) << second;
}
