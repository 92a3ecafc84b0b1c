// The "http" drive against a scripted peer on 127.0.0.1.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "../../baselib/tests/http_peer.h"
#include "basictk/unifiles/unihttp.h"

using httptest::HttpPeer;
using httptest::json;

namespace {

// Builds one member of the peer's script, with the path as the key and the complete reply, status
// line and headers included, as "raw". Callers join members with commas.
std::string route(const std::string& path, const std::string& raw) {
  return json(path) + ": {\"raw\": " + json(raw) + "}";
}

// The drive is registered once for the whole suite, which is why its number is static: the set-up
// stores it and the tear-down needs it to remove the same drive. The two helpers drain a stream or
// a listing and leave deleting it to the caller.
class UniHttp : public ::testing::Test {
 protected:
  // Registered only while these tests run: other tests use drives of
  // their own named "http".
  static void SetUpTestSuite() { s_number = uni_register_http_drive(); }
  static void TearDownTestSuite() { uni_remove_drive(s_number); }
  static int32_t s_number;
  // Reads from the current position until a read fails or delivers nothing. The two are not told
  // apart, so callers compare the whole text.
  static std::string readAll(uniStream* s) {
    std::string out;
    char buffer[5000];
    for (;;) {
      int64_t n = 0;
      if (!s->read(buffer, sizeof buffer, n) || n == 0) break;
      out.append(buffer, static_cast<size_t>(n));
    }
    return out;
  }
  static std::vector<std::string> entries(uniListingBase* l) {
    std::vector<std::string> out;
    for (;;) {
      zizCSBuf name;
      uint8_t folder = 0;
      l->next(name, folder);
      // The end of a listing is an empty name, not the result of next(), which is ignored here.
      // Folders are marked with a trailing slash so that one comparison covers both name and kind.
      if (name.isEmptyBuf()) break;
      out.push_back(std::string(name.c_str()) + (folder ? "/" : ""));
    }
    return out;
  }
};

int32_t UniHttp::s_number = 0;

TEST_F(UniHttp, Names) {
  struct Case {
    const char* local;
    const char* host;
    int32_t port;
    const char* path;
    const char* encoded;
  };
  // Parsing turns backslashes into slashes, drops credentials and a trailing slash, and defaults
  // to port 80. It keeps doubled slashes inside the path; encoding merges those, so "/a//b"
  // becomes "/a/b". Encoding also leaves what follows the '?' untouched, spaces included.
  const Case kCases[] = {
      {"//host", "host", 80, "/", "/"},
      {"//host:8080/a//b/", "host", 8080, "/a//b", "/a/b"},
      {"\\\\u:p@host\\x\\y", "host", 80, "/x/y", "/x/y"},
      {"//h/a b/%&<>/c?q=a b", "h", 80, "/a b/%&<>/c?q=a b", "/a%20b/%25%26%3C%3E/c?q=a b"},
      {"//", "", 80, "/", "/"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.local);
    zizCSBuf host, path;
    int32_t port = 0;
    ASSERT_TRUE(uni_http_parse_location(c.local, host, port, path));
    EXPECT_STREQ(c.host, host.c_str());
    EXPECT_EQ(c.port, port);
    EXPECT_STREQ(c.path, path.c_str());
    EXPECT_STREQ(c.encoded, uni_http_encode_path(path.c_str()).c_str());
  }
  // Encoding on its own keeps a leading double slash and a trailing one; the trailing slash
  // missing in the table above was removed by the parser.
  EXPECT_STREQ("//a/b/", uni_http_encode_path("//a//b/").c_str());
  struct Size {
    int64_t bytes;
    const char* text;
  };
  // Sizes are cut, not rounded: 1048575 is one byte short of 1 MB and still shows as 1023 KB. A
  // negative size stands for a length that is not known.
  const Size kSizes[] = {{-1, "undefined"}, {0, "0"},         {1023, "1023"},
                         {1024, "1 KB"},    {1048575, "1023 KB"}, {1048576, "1 MB"}};
  for (const Size& s : kSizes) EXPECT_STREQ(s.text, uni_http_size_text(s.bytes).c_str());
}

TEST_F(UniHttp, ReadsAFileWhileItArrives) {
  // "/slow" sends four bytes at once and the rest in delayed chunks, and "/stall" holds its last
  // chunk back for far longer than the test may take. Neither reply carries a Content-Length.
  HttpPeer peer(route("/f.prt", "HTTP/1.0 200 OK\r\nContent-Length: 12\r\n\r\nhello world!") + "," +
                json("/slow") + ": {\"raw\": " + json("HTTP/1.0 200 OK\r\n\r\n0123") + ", \"chunks\": [[" +
                json("456789") + ", 0.3], [" + json("abc") + ", 0.1]]}," +
                json("/stall") + ": {\"raw\": " + json("HTTP/1.0 200 OK\r\n\r\nxy") + ", \"chunks\": [[" +
                json("late") + ", 30]]}," +
                route("/secret", "HTTP/1.0 200 OK\r\n\r\nok"));
  ASSERT_TRUE(peer.ok());
  const std::string base = "http://127.0.0.1:" + std::to_string(peer.port());

  uniStream* f = uni_open_stream((base + "/f.prt").c_str(), kUniRead);
  ASSERT_NE(nullptr, f);
  EXPECT_EQ("hello world!", readAll(f));
  // Bytes that were already read can be read again, so the stream has to keep the body instead of
  // passing it through.
  EXPECT_TRUE(f->seek(6));
  char word[5] = {};
  int64_t n = 0;
  ASSERT_TRUE(f->read(word, 5, n));
  EXPECT_EQ("world", std::string(word, static_cast<size_t>(n)));
  // An origin of 2 counts from the end, so an offset of 0 lands on 12, the length of the body.
  EXPECT_TRUE(f->seekFrom(2, 0));
  int64_t at = 0;
  EXPECT_TRUE(f->tell(at));
  EXPECT_EQ(12, at);
  delete f;

  // A read of 10 bytes while only 4 have come waits for the 10.
  uniStream* slow = uni_open_stream((base + "/slow").c_str(), kUniRead);
  ASSERT_NE(nullptr, slow);
  char ten[10];
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(slow->read(ten, 10, n));
  EXPECT_EQ(10, n);
  EXPECT_EQ("0123456789", std::string(ten, 10));
  // The second chunk is held back for 0.3 seconds. The limit of 200 ms leaves room for the time
  // that passed between the request and the start of the clock.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
  ASSERT_TRUE(slow->read(ten, 10, n));  // the rest, then the end
  EXPECT_EQ("abc", std::string(ten, static_cast<size_t>(n)));
  delete slow;

  // Closing while the server stalls returns at once.
  start = std::chrono::steady_clock::now();
  // The clock covers the open, the read and the delete. The stalled chunk is due after 30 seconds,
  // so staying under 5 shows that the delete did not wait for it.
  uniStream* stalled = uni_open_stream((base + "/stall").c_str(), kUniRead);
  ASSERT_NE(nullptr, stalled);
  ASSERT_TRUE(stalled->read(ten, 2, n));
  delete stalled;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

  // Credentials in the name go nowhere.
  uniStream* s = uni_open_stream(("http://u:p@127.0.0.1:" + std::to_string(peer.port()) + "/secret").c_str(),
                                 kUniRead);
  ASSERT_NE(nullptr, s);
  delete s;
  // Requests are numbered from 0 in the order they were made: "/f.prt", "/slow", "/stall" and then
  // "/secret" as 3. A further request added above would shift this index.
  std::string request = peer.request(3);
  EXPECT_EQ(0u, request.find("GET /secret HTTP/1.0\r\n"));
  EXPECT_EQ(std::string::npos, request.find("Authorization"));
  EXPECT_NE(std::string::npos, request.find("Host: 127.0.0.1:" + std::to_string(peer.port()) + "\r\n"));
}

TEST_F(UniHttp, FailuresWritesAndRedirects) {
  // "*" answers for whatever path is asked. The text "there" comes from this peer alone, so
  // reading it later proves that the redirect arrived here.
  HttpPeer target(route("*", "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nthere"));
  ASSERT_TRUE(target.ok());
  HttpPeer peer(route("/missing", "HTTP/1.0 404 No\r\n\r\n") + "," +
                route("/auth", "HTTP/1.0 401 No\r\nWWW-Authenticate: Basic realm=\"r\"\r\n\r\n") + "," +
                route("/rel", "HTTP/1.0 302 Found\r\nLocation: /target\r\n\r\n") + "," +
                route("/target", "HTTP/1.0 200 OK\r\n\r\nrelative") + "," +
                route("/loop", "HTTP/1.0 302 Found\r\nLocation: /loop\r\n\r\n") + "," +
                route("/ftp", "HTTP/1.0 302 Found\r\nLocation: ftp://h/x\r\n\r\n") + "," +
                route("/w", "HTTP/1.0 302 Found\r\nLocation: mem://x\r\n\r\n"));
  ASSERT_TRUE(peer.ok());
  const std::string base = "http://127.0.0.1:" + std::to_string(peer.port());
  struct Case {
    const char* path;
    int32_t mode;
    const char* body;  // null: the open fails
  };
  // Opening for writing fails even where reading works, as "/target" shows. "/rel" is followed on
  // the same peer, a redirect to itself must end in failure instead of going round forever, and
  // one to ftp is refused.
  const Case kCases[] = {
      {"/missing", kUniRead, nullptr}, {"/auth", kUniRead, nullptr},  {"/rel", kUniRead, "relative"},
      {"/loop", kUniRead, nullptr},    {"/ftp", kUniRead, nullptr},   {"/target", kUniWrite, nullptr},
      {"/w", kUniWrite, nullptr},      {"/target", kUniRead | kUniWrite, nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.path) + " mode " + std::to_string(c.mode));
    uniStream* s = uni_open_stream((base + c.path).c_str(), c.mode);
    EXPECT_EQ(c.body != nullptr, s != nullptr);
    // Both conditions are needed: a stream that opened against expectation has no body to compare
    // with.
    if (s && c.body) {
      EXPECT_EQ(c.body, readAll(s));
    }
    // Runs for the failed opens as well, where deleting null does nothing.
    delete s;
  }
  // The ending .invalid is reserved and never resolves, so this fails in the name lookup without
  // reaching a server.
  EXPECT_EQ(nullptr, uni_open_stream("http://no-such-host.invalid/x", kUniRead));
  // An absolute redirect is followed by the client itself.
  HttpPeer abs(route("*", "HTTP/1.0 301 Moved\r\nLocation: http://localhost:" + std::to_string(target.port()) +
                              "/t\r\n\r\n"));
  uniStream* s = uni_open_stream(abs.url("/a").c_str(), kUniRead);
  ASSERT_NE(nullptr, s);
  EXPECT_EQ("there", readAll(s));
  delete s;
}

TEST_F(UniHttp, StoreBySize) {
  const std::string head = "HTTP/1.0 200 OK\r\nContent-Length: ";
  // "raw" holds just the headers here; "body_size" has the peer produce the body, which keeps the
  // script small.
  HttpPeer peer(json("/big") + ": {\"raw\": " + json(head + std::to_string(kUniHttpFileStoreSize) + "\r\n\r\n") +
                ", \"body_size\": " + std::to_string(kUniHttpFileStoreSize) + "}," + json("/less") +
                ": {\"raw\": " + json(head + std::to_string(kUniHttpFileStoreSize - 1) + "\r\n\r\n") +
                ", \"body_size\": " + std::to_string(kUniHttpFileStoreSize - 1) + "}");
  ASSERT_TRUE(peer.ok());
  struct Case {
    const char* path;
    bool inFile;
    int64_t size;
  };
  // The limit itself belongs to the file side: a body of exactly kUniHttpFileStoreSize bytes goes
  // into a file, and one byte less does not.
  const Case kCases[] = {{"/big", true, kUniHttpFileStoreSize}, {"/less", false, kUniHttpFileStoreSize - 1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    uniStream* s = uni_open_stream(peer.url(c.path).c_str(), kUniRead);
    ASSERT_NE(nullptr, s);
    // uni_open_stream returns the base type, and storedInFile() belongs to uniHttpFile.
    auto* f = dynamic_cast<uniHttpFile*>(s);
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(c.inFile, f->storedInFile());
    std::string body = readAll(s);
    ASSERT_EQ(static_cast<size_t>(c.size), body.size());
    // The peer's body counts from 0 to 250 and starts over, so bytes 250 and 251 sit on either
    // side of the first wrap. The casts are needed because char may be signed.
    EXPECT_EQ(static_cast<char>(250), body[250]);
    EXPECT_EQ(static_cast<char>(0), body[251]);
    delete s;
  }
}

TEST_F(UniHttp, ListingsAndQueries) {
  // Of these links, the parent, the root, the other host, the query and the broken escape "%zz"
  // must be left out. The upper-case tag, the line break inside a tag and the "%20" must be
  // understood.
  const std::string page =
      "<html><body>\n<a href=\"sub/\">sub</a> <A HREF=\"f.prt\">f</a>\n<a href=\"../\">up</a>"
      " <a href=\"http://x/\">x</a> <a href=\"a?b=1\">q</a> <a href=\"/\">root</a>"
      " <a href=\"a%20b.prt\">sp</a> <a href=\"bad%zz\">bad</a> <a\nhref=\"x.prt\">x</a></body></html>";
  HttpPeer peer(route("/dir/", "HTTP/1.0 200 OK\r\n\r\n" + page) + "," +
                route("/a/dir/", "HTTP/1.0 200 OK\r\n\r\n<a href=\"/a/\">Parent</a> <a href=\"x\">x</a>") + "," +
                route("/empty/", "HTTP/1.0 200 OK\r\n\r\n<html>nothing here</html>") + "," +
                json("/dir/f.prt") + ": {\"by_method\": {\"HEAD\": {\"raw\": " +
                json("HTTP/1.0 200 OK\r\nContent-Length: 2048\r\nLast-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\n\r\n") +
                "}}}," + route("/dir/nolen", "HTTP/1.0 200 OK\r\n\r\n") + "," +
                route("/moved", "HTTP/1.0 302 Found\r\nLocation: /dir/f.prt\r\n\r\n"));
  ASSERT_TRUE(peer.ok());
  const std::string base = "http://127.0.0.1:" + std::to_string(peer.port());

  // The name has no trailing slash, yet the page is scripted as "/dir/", so the listing has to add
  // the slash before asking.
  uniListingBase* l = uni_open_folder((base + "/dir").c_str(), nullptr, 0);
  ASSERT_NE(nullptr, l);
  EXPECT_EQ((std::vector<std::string>{"sub/", "f.prt", "a b.prt", "x.prt"}), entries(l));
  zizWSBuf text;
  // The arguments are the entry's name, its index in the listing and the column, where 0 is the
  // size and 1 the time. The size comes from the HEAD reply: 2048 bytes show as "2 KB".
  ASSERT_TRUE(l->entryInfo("f.prt", 1, 0, text));
  zizCSBuf narrow;
  narrow.assignWideBuf(text);
  EXPECT_STREQ("2 KB", narrow.c_str());
  ASSERT_TRUE(l->entryInfo("sub/", 0, 0, text));
  narrow.assignWideBuf(text);
  EXPECT_STREQ("<DIR>", narrow.c_str());
  ASSERT_TRUE(l->entryInfo("f.prt", 1, 1, text));
  narrow.assignWideBuf(text);
  // The expected text goes through the same formatter, so locale and time zone do not matter.
  // 784111777 is the Last-Modified time of the reply in seconds since 1970.
  EXPECT_STREQ(zizTime::format(zizTime(784111777), "%x %X", false).c_str(), narrow.c_str());
  delete l;

  uniListingBase* nested = uni_open_folder((base + "/a/dir").c_str(), nullptr, 0);
  ASSERT_NE(nullptr, nested);
  EXPECT_EQ((std::vector<std::string>{"x"}), entries(nested));  // the parent's link is not an entry
  delete nested;

  uniListingBase* pattern = uni_open_folder((base + "/dir").c_str(), "*.prt", 0);
  ASSERT_NE(nullptr, pattern);
  // The pattern is matched against the decoded name, and the folder "sub/" is filtered out along
  // with the rest.
  EXPECT_EQ((std::vector<std::string>{"f.prt", "a b.prt", "x.prt"}), entries(pattern));
  delete pattern;

  uniListingBase* empty = uni_open_folder((base + "/empty").c_str(), nullptr, 0);
  // A page without links is an empty folder, while a page that cannot be fetched, as below, gives
  // no listing at all.
  ASSERT_NE(nullptr, empty);
  EXPECT_TRUE(entries(empty).empty());
  delete empty;
  EXPECT_EQ(nullptr, uni_open_folder((base + "/none").c_str(), nullptr, 0));

  uniDrive* drive = uni_drive_of(base.c_str());
  ASSERT_EQ(uni_http_drive(), drive);
  // Drive methods take the name without its prefix, so the five characters of "http:" are cut off.
  const std::string local = base.substr(5);
  int64_t size = 0;
  EXPECT_TRUE(drive->fileSize((local + "/dir/f.prt").c_str(), size));
  EXPECT_EQ(2048, size);
  EXPECT_TRUE(drive->fileSize((local + "/dir/nolen").c_str(), size));
  // A reply without a Content-Length still counts as an answer: the call succeeds and the size is
  // -1.
  EXPECT_EQ(-1, size);
  EXPECT_TRUE(drive->fileSize((local + "/moved").c_str(), size));  // through the redirect
  EXPECT_EQ(2048, size);
  EXPECT_FALSE(drive->fileSize((local + "/none").c_str(), size));
  int64_t times[3] = {};
  EXPECT_TRUE(drive->fileTimes((local + "/dir/f.prt").c_str(), times));
  EXPECT_EQ(784111777, times[0]);
  EXPECT_EQ(784111777, times[2]);
  EXPECT_TRUE(drive->access((local + "/dir/f.prt").c_str(), 0));
  // The same file is there for mode 0 but refused for mode 2.
  EXPECT_FALSE(drive->access((local + "/dir/f.prt").c_str(), 2));
  EXPECT_FALSE(drive->access((local + "/none").c_str(), 0));
}

// A folder page as plain servers write it (tags before the link in one
// word) lists its files, and the versions of a name in it are found; the
// page is fetched once for all the questions asked of it in a short while,
// and a failed folder GET is not repeated either.
TEST_F(UniHttp, FolderPagesAnswerFromMemory) {
  // Remembered pages outlive a single test, so they are dropped first to make the request count
  // below exact.
  uni_http_forget_pages();
  HttpPeer peer(route("/v/", "HTTP/1.0 200 OK\r\n\r\n<ul>\n<li><a href=\"p.prt.1\">p.prt.1</a></li>\n"
                             "<li><a href=\"p.prt.3\">p.prt.3</a></li>\n<li><a href=\"q.asm.2\">q</a></li>\n</ul>"));
  ASSERT_TRUE(peer.ok());
  const std::string base = "http://127.0.0.1:" + std::to_string(peer.port());
  uniListingBase* l = uni_open_folder((base + "/v").c_str(), nullptr, 0);
  ASSERT_NE(nullptr, l);
  EXPECT_EQ((std::vector<std::string>{"p.prt.1", "p.prt.3", "q.asm.2"}), entries(l));
  delete l;
  uniDrive* drive = uni_drive_of(base.c_str());
  const std::string local = base.substr(5);
  int32_t version = 0;
  // Mode 1 asks for the highest version present, 3 here. Mode 2 asks for the next free one: q.asm
  // stands at 2, so the answer is 3.
  ASSERT_TRUE(drive->fileVersion((local + "/v/p.prt").c_str(), 1, version));
  EXPECT_EQ(3, version);
  ASSERT_TRUE(drive->fileVersion((local + "/v/q.asm").c_str(), 2, version));
  EXPECT_EQ(3, version);
  // A file name is tried as a folder page, which fails. Asking three times shows that the failure
  // is remembered too.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(drive->isFolder((local + "/v/p.prt").c_str()));
  EXPECT_EQ(2, peer.requestCount()) << "the folder's page once, the name taken for a folder once";
  uni_http_forget_pages();
  EXPECT_FALSE(drive->isFolder((local + "/v/p.prt").c_str()));
  EXPECT_EQ(3, peer.requestCount()) << "asked again once forgotten";
}

TEST_F(UniHttp, DriveDescription) {
  uniHttpDrive* d = uni_http_drive();
  struct Case {
    const char* name;
    bool ok;
    const char* icon;
    const char* label;
  };
  // A name counts as a drive entry while it stops at the host. The user part is left out of the
  // label but stays in the returned name, and a user without a host is refused.
  const Case kCases[] = {{"//", true, "http_root", "HTTP"}, {"//host", true, "folder", "host"},
                         {"//u@host", true, "folder", "host"}, {"//host/a", false, "", ""},
                         {"//u@", false, "", ""}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    zizCSBuf out, icon;
    zizWSBuf label;
    ASSERT_EQ(c.ok, d->uiInfo(c.name, out, icon, label));
    // The outputs are compared for accepted names alone.
    if (!c.ok) continue;
    zizCSBuf narrow;
    narrow.assignWideBuf(label);
    EXPECT_STREQ(c.icon, icon.c_str());
    EXPECT_STREQ(c.label, narrow.c_str());
    EXPECT_STREQ(c.name, out.c_str());
  }
  EXPECT_TRUE(d->isVirtualFolder("//h"));
  EXPECT_TRUE(d->allowsDetailView());
  EXPECT_EQ(0, d->currentDetailConfig());
  ASSERT_EQ(1, d->detailConfigCount());
  uniDetailConfig* config = d->detailConfigs()[0];
  ASSERT_EQ(2, config->columnCount());
  // The order matters: these positions are the column numbers that entryInfo takes.
  uniDetailColumn* size = config->columns()[0];
  uniDetailColumn* time = config->columns()[1];
  EXPECT_STREQ("size", size->name().c_str());
  EXPECT_STREQ("modtime", time->name().c_str());
  EXPECT_EQ(991, size->firstValue());
  EXPECT_EQ(8, size->secondValue());
  EXPECT_EQ(12, time->secondValue());
  uniListingBase* root = uni_open_folder("http://", nullptr, 0);  // no host: lists nothing
  ASSERT_NE(nullptr, root);
  zizCSBuf name;
  uint8_t folder = 0;
  // next() succeeds even with nothing to list; the empty name is what marks the end.
  EXPECT_TRUE(root->next(name, folder));
  EXPECT_TRUE(name.isEmptyBuf());
  delete root;
}

}  // namespace
