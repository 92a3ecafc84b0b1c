// The content loader's download against the loopback server: the request
// it posts, "FILE" entries into their targets, "URLS" entries fetched from
// another server without the session's credentials, the server's
// conflicts, and each scripted fault ending in its conflict with the old
// target left as it was. Damage the server cannot script comes from the
// HTTP peer byte by byte.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "basictk/baselib/tests/http_peer.h"
#include "kqzcc/kqzccsrc/tests/kqzl_test_loader.h"

namespace {

using namespace kqzltest;

std::string base(const sttest::ZomServer& s) { return "http://127.0.0.1:" + std::to_string(s.port()); }

// A Result of the server's with one conflict, as a CONFLICTS entry holds it.
std::string serverConflicts() {
  xptr<jzvc::SeqConflict> seq(jzvc::SeqConflict::_create());
  xptr<stringseq> applies(stringseq::create());
  applies->append(xstring("doc"));
  seq->append(xptr<jzvc::Conflict>(
      new jzvc::Conflict_i(2, xstring("SRV_LOCKED"), xstring("locked"), applies, xptr<jzvc::SeqResolOption>())));
  xptr<jzvc::Result> r(new jzvc::Result_i(0, xptr<jzvc::SeqDXRDocInfo>(), seq));
  return sttest::write(xanyFromObject(r.get()));
}

TEST(KqzlDownload, FileEntriesServerConflictsAndTheRequest) {
  sttest::ZomServer server({"--auth", "bob:secret"});
  ASSERT_TRUE(server.ok());
  std::string a = bytesOf(70000, 1);
  server.put("a.bin", a);
  server.put("conflicts.xml", serverConflicts());
  server.put("DownloadND.txt",
             "TEXT COLLECTED nothing\n"
             "FILE CONFLICTS conflicts.xml\n"
             "FILE /UGS/doc//a.prt/FILE a.bin\n"
             "TEXT /UGS/doc//b.prt untyped\n");
  LoaderSetup setup(base(server), 2, 4, 100000);
  std::string ta = setup.dir() / "a", tb = setup.dir() / "b";
  writeFile(tb, "old b");
  xptr<jzvc::Result> r = fetch(setup, {{"a.prt", ta}, {"b.prt", tb}});
  EXPECT_EQ(describe(r), "tc=-1 SRV_LOCKED[doc] JZVCLD_DOWN1_FAILED[/UGS/doc//b.prt]");
  EXPECT_EQ(readFile(ta), a);
  EXPECT_EQ(readFile(tb), "old b");
  EXPECT_FALSE(exists(ta + ".part"));

  std::string request = server.request(0);
  EXPECT_EQ(requestLine(request), "POST /servlet/DownloadND HTTP/1.0");
  EXPECT_FALSE(header(request, "Authorization").empty());
  EXPECT_NE(request.find("<WSName>WS</WSName>"), std::string::npos) << request;
  EXPECT_NE(request.find(">/UGS/doc//a.prt<"), std::string::npos);
  EXPECT_NE(request.find(">/UGS/doc//b.prt<"), std::string::npos);
  EXPECT_NE(request.find("<CollectionMaxSize>100000</CollectionMaxSize>"), std::string::npos);
}

TEST(KqzlDownload, EntriesServeOnlyTheirOwnItem) {
  sttest::ZomServer server;
  ASSERT_TRUE(server.ok());
  server.put("DownloadND.txt",
             "TEXT /UGS/doc//bc/FILE not for b\n"
             "TEXT /UGS/doc//b/FILE/x nested\n"
             "TEXT /UGS/doc//b/SOMETHING other type\n");
  LoaderSetup setup(base(server), 2, 4, 100000);
  std::string tb = setup.dir() / "b";
  writeFile(tb, "old");
  xptr<jzvc::Result> r = fetch(setup, {{"b", tb}});
  EXPECT_EQ(describe(r),
            "tc=-1 JZVCLD_WRONG_DATA_DOWN[/UGS/doc//bc/FILE,/UGS/doc//b/FILE/x] "
            "JZVCLD_DOWN1_FAILED[/UGS/doc//b/SOMETHING]");
  EXPECT_EQ(readFile(tb), "old");

  // Names that would move the item's path are refused.
  jzvcldDownloader* d = setup->newDownloader(true, xptr<stringseq>());
  EXPECT_FALSE(d->beginItem("a/b", nullptr));
  EXPECT_TRUE(d->beginItem("a", nullptr));
  EXPECT_FALSE(d->queueFetch("x/../y", jzvcldKindUG, tb.c_str()));
  EXPECT_FALSE(d->queueFetch("ok", 7, tb.c_str())) << "no such kind";
  EXPECT_EQ(describe(d->runFetch()), "tc=-1 JZVCLD_WRONG_DATA[]");
  setup->releaseDownloader(d);
}

TEST(KqzlDownload, UrlsFetchedFromAReplicaWithoutCredentials) {
  sttest::ZomServer server, replica;
  ASSERT_TRUE(server.ok() && replica.ok());
  std::string a = bytesOf(300000, 2), b = bytesOf(5, 3);
  replica.put("a.bin", a);
  replica.put("b.bin", b);
  std::string r = base(replica);
  server.put("DownloadND.txt", "URLS /UGS/doc//a/URLS " + r + "/files/a.bin\n" +
                                   "URLS /UGS/doc//b/URLS http://bob:secret@127.0.0.1:" +
                                   std::to_string(replica.port()) + "/files/b.bin\n" +
                                   "URLS /UGS/doc//c/URLS file:///etc/passwd\n");
  LoaderSetup setup(base(server), 2, 4, 100000);
  std::string ta = setup.dir() / "a", tb = setup.dir() / "b", tc = setup.dir() / "c";
  EXPECT_EQ(describe(fetch(setup, {{"a", ta}, {"b", tb}, {"c", tc}})), "tc=-1 JZVCLD_DOWN1_FAILED[/UGS/doc//c/URLS]");
  EXPECT_EQ(readFile(ta), a);
  EXPECT_EQ(readFile(tb), b);
  EXPECT_FALSE(exists(tc));
  EXPECT_FALSE(header(server.request(0), "Authorization").empty());
  for (int i = 0; i < 2; ++i) {
    std::string got = replica.request(i);
    SCOPED_TRACE(requestLine(got));
    EXPECT_EQ(got.compare(0, 4, "GET "), 0);
    // Credentials written into an answer's URL are that URL's own.
    if (got.find("b.bin") == std::string::npos) {
      EXPECT_EQ(header(got, "Authorization"), "");
    }
  }
}

TEST(KqzlDownload, FaultsOfTheDownloadAnswer) {
  struct Case {
    const char* name;
    std::vector<std::string> modes;
    std::string conflicts;  // @URL@: the download URL
  };
  const Case kCases[] = {
      {"201", {"--status", "201"}, "tc=-1 JZVCLD_CONNECTION_FAILURE[@URL@: Created] JZVCLD_DOWN_FAILED[/UGS/doc//a]"},
      {"500", {"--status", "500"},
       "tc=-1 JZVCLD_CONNECTION_FAILURE[@URL@: Internal Server Error] JZVCLD_DOWN_FAILED[/UGS/doc//a]"},
      {"401", {"--always-401"}, "tc=-1 JZVCLD_CONNECTION_FAILURE[@URL@: Unauthorized] JZVCLD_DOWN_FAILED[/UGS/doc//a]"},
      {"body cut mid-entry", {"--short-body"},
       "tc=-1 JZVCLD_WRONG_STREAM[/UGS/doc//a/FILE] JZVCLD_DOWN1_FAILED[/UGS/doc//a/FILE]"},
      {"reset", {"--reset"}, "tc=-1 JZVCLD_CONNECTION_FAILURE[@URL@: no response] JZVCLD_DOWN_FAILED[/UGS/doc//a]"},
      {"slow body still arrives", {"--slow-body", "300"}, "tc=-1"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    sttest::ZomServer server(c.modes);
    ASSERT_TRUE(server.ok());
    server.put("a.bin", bytesOf(200000, 4));
    server.put("DownloadND.txt", "FILE /UGS/doc//a/FILE a.bin\n");
    LoaderSetup setup(base(server), 3, 4, 100000);
    std::string ta = setup.dir() / "a";
    writeFile(ta, "old bytes");
    std::string got = describe(fetch(setup, {{"a", ta}}));
    std::string want = c.conflicts;
    size_t at = want.find("@URL@");
    if (at != std::string::npos) want.replace(at, 5, base(server) + "/servlet/DownloadND");
    EXPECT_EQ(got, want);
    std::printf("download fault %s: %s\n", c.name, got.c_str());
    EXPECT_EQ(readFile(ta), want == "tc=-1" ? bytesOf(200000, 4) : "old bytes");
    EXPECT_FALSE(exists(ta + ".part"));
  }
}

TEST(KqzlDownload, FaultsOfTheListedUrls) {
  struct Case {
    const char* name;
    std::vector<std::string> modes;
    int attempts;
    int requests;  // that reach the replica
  };
  const Case kCases[] = {
      {"cut body, retried", {"--short-body"}, 3, 3},
      {"500, not retried", {"--status", "500"}, 3, 1},
      {"reset, not retried", {"--reset"}, 2, 1},
      {"no attempts", {}, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    sttest::ZomServer server, replica(c.modes);
    ASSERT_TRUE(server.ok() && replica.ok());
    replica.put("a.bin", bytesOf(100000, 5));
    std::string r = base(replica);
    server.put("DownloadND.txt", "URLS /UGS/doc//a/URLS " + r + "/files/a.bin\nURLS /UGS/doc//b/URLS " + r +
                                     "/files/a.bin\n");
    LoaderSetup setup(base(server), c.attempts, 4, 100000);
    std::string ta = setup.dir() / "a", tb = setup.dir() / "b";
    writeFile(ta, "old a");
    std::string got = describe(fetch(setup, {{"a", ta}, {"b", tb}}));
    std::printf("fetch fault %s: %s\n", c.name, got.c_str());
    // One conflict for both entries, in the order the workers ended.
    size_t at = got.find("JZVCLD_DOWN1_FAILED[");
    ASSERT_NE(at, std::string::npos) << got;
    std::string items = got.substr(at, got.find(']', at) - at);
    EXPECT_NE(items.find("/UGS/doc//a/URLS"), std::string::npos) << got;
    EXPECT_NE(items.find("/UGS/doc//b/URLS"), std::string::npos) << got;
    EXPECT_EQ(got.find("JZVCLD_DOWN1_FAILED", at + 1), std::string::npos) << got;
    EXPECT_EQ(readFile(ta), "old a");
    EXPECT_FALSE(exists(tb));
    if (c.requests > 0) {
      EXPECT_FALSE(replica.request(2 * c.requests - 1, 3000).empty());
    }
    EXPECT_TRUE(replica.request(2 * c.requests, 300).empty()) << "tries beyond the limit";
  }
}

TEST(KqzlDownload, DamagedAnswersFromThePeer) {
  const std::string ok = "HTTP/1.0 200 OK\r\nContent-Type: multipart/form-data; boundary=BB\r\n\r\n";
  struct Case {
    const char* name;
    std::string reply;
    std::string conflicts;
  };
  const Case kCases[] = {
      {"no boundary", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n--BB\r\ncontent-id: /UG/doc//a/FILE\r\n\r\nx",
       "tc=-1 JZVCLD_DOWN_FAILED[/UG/doc//a]"},
      {"cut before the delimiter", ok + "\r\n--BB\r\ncontent-id: /UG/doc//a/FILE\r\n\r\nhalf",
       "tc=-1 JZVCLD_WRONG_STREAM[/UG/doc//a/FILE] JZVCLD_DOWN1_FAILED[/UG/doc//a/FILE]"},
      {"conflicts that are no Result", ok + "--BB\r\ncontent-id: CONFLICTS\r\n\r\n<junk\r\n--BB--\r\n",
       "tc=-1 JZVCLD_ZAZ_EXCEPTION[zazXMLSerializationException"},
      {"an endless URL line", ok + "--BB\r\ncontent-id: /UG/doc//a/URLS\r\n\r\nhttp://x/" + std::string(10000, 'u') +
                                  "\r\n--BB--\r\n",
       "tc=-1 JZVCLD_DOWN1_FAILED[/UG/doc//a/URLS]"},
      {"headers beyond the limit", ok + "--BB\r\ncontent-id: " + std::string(9000, 'h') + "\r\n\r\nx\r\n--BB--\r\n",
       "tc=-1 JZVCLD_DOWN_FAILED[/UG/doc//a]"},
      {"base64 entry", ok + "--BB\r\ncontent-id: /UG/doc//a/FILE\r\ncontent-transfer-encoding: BASE64\r\n\r\naGk=\r\n--BB--",
       "tc=-1"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    httptest::HttpPeer peer("\"*\": {\"raw\": " + httptest::json(c.reply) + "}");
    ASSERT_TRUE(peer.ok());
    LoaderSetup setup("http://127.0.0.1:" + std::to_string(peer.port()), 2, 2, 100000);
    std::string ta = setup.dir() / "a";
    writeFile(ta, "old");
    std::string got = describe(fetch(setup, {{"a", ta}}, jzvcldKindUG));
    EXPECT_EQ(got.compare(0, c.conflicts.size(), c.conflicts), 0) << got;
    EXPECT_EQ(readFile(ta), std::string(c.conflicts == "tc=-1" ? "hi" : "old"));
  }
}

TEST(KqzlDownload, OpenedItemsAndTheirOrder) {
  sttest::ZomServer server;
  ASSERT_TRUE(server.ok());
  server.put("DownloadND.txt", "TEXT /ND/doc//ND_MODEL_R09/FILE neutral data\n");
  LoaderSetup setup(base(server), 2, 2, 100000);
  struct Listener : jzvcldCloseListener {
    int told = 0;
    void closed(zizDevice*) override { ++told; }
  } listener;
  jzvcldDownloader* d = setup->newDownloader(true, xptr<stringseq>());
  ASSERT_TRUE(d->beginItem("doc", nullptr));
  EXPECT_TRUE(d->queueOpen("ND_MODEL_R09", jzvcldKindND));
  EXPECT_TRUE(d->hasQueuedOpen());
  EXPECT_STREQ(d->nextQueuedThirdName().narrowText(), "ND_MODEL_R09");
  EXPECT_EQ(d->nextQueuedKind(), jzvcldKindND);
  EXPECT_EQ(d->openItem("other", jzvcldKindND, &listener), nullptr);
  zizFileDevice* s = d->openItem("ND_MODEL_R09", jzvcldKindND, &listener);
  ASSERT_NE(s, nullptr);
  char buf[64] = {};
  EXPECT_EQ(s->read(buf, sizeof buf), 12);
  EXPECT_STREQ(buf, "neutral data");
  EXPECT_EQ(listener.told, 0);
  s->close();
  EXPECT_EQ(listener.told, 1);
  delete s;
  EXPECT_EQ(listener.told, 1) << "told once";
  EXPECT_EQ(describe(d->runFetch()), "tc=-1 JZVCLD_WRONG_ORDER[/ND/doc//other]");
  EXPECT_FALSE(d->queueOpen("x", 0)) << "after the fetch";
  EXPECT_TRUE(d->currentName().isNull());
  setup->releaseDownloader(d);
}

TEST(KqzlDownload, IdentifierTableAndTemporaryNames) {
  LoaderSetup setup("http://127.0.0.1:1", 1, 1, 0);
  jzvcldDownloader* d = setup->newDownloader(false, xptr<stringseq>());
  EXPECT_FALSE(d->beginItem("gen", "inst"));
  EXPECT_TRUE(d->registerName("OID1", "gen", "inst"));
  EXPECT_TRUE(d->registerName("OID1", "gen", "inst"));
  EXPECT_FALSE(d->registerName("OID2", "gen", "inst"));
  EXPECT_STREQ(d->lookupId("gen", "inst").narrowText(), "OID1");
  EXPECT_TRUE(d->beginItem("gen", "inst"));
  EXPECT_FALSE(d->beginItem("gen", "inst")) << "one current item";
  EXPECT_STREQ(d->currentSubName().narrowText(), "inst");
  EXPECT_EQ(describe(d->runFetch()), "tc=-1 JZVCLD_NO_REG_ID[gen/inst]");
  setup->releaseDownloader(d);

  std::unique_ptr<KQZLConnectionSource> source(kqzl_cachedir_new("", "", nullptr));
  std::unique_ptr<jzvcldLoader> bare(jzvcld_create_loader(source.get(), nullptr, nullptr, nullptr, nullptr, 1, 1, 1, nullptr));
  EXPECT_EQ(bare->newDownloader(true, xptr<stringseq>()), nullptr) << "no temporary folder yet";
  EXPECT_EQ(bare->newUploader(xptr<jzvc::DictDocNamingInstruction>(), xptr<jzvc::SeqResolution>()), nullptr);
  TempDir dir;
  bare->setTempDirectory((dir / "LD").c_str());
  bare->setTempDirectory((dir / "other").c_str());
  EXPECT_STREQ(bare->tempDirectory().narrowText(), (dir / "LD").c_str()) << "set once";
  auto* http = static_cast<jzvcldHttpLoader*>(bare.get());
  EXPECT_EQ(http->nextTempName(), dir / "LD/jzvcld0000");
  writeFile(dir / "LD/jzvcld0002", "taken");
  EXPECT_EQ(http->nextTempName(), dir / "LD/jzvcld0001");
  EXPECT_EQ(http->nextTempName(), dir / "LD/jzvcld0003") << "existing files are skipped";
  for (int i = 4; i < 10000; ++i) http->nextTempName();
  EXPECT_EQ(http->nextTempName(), "") << "used up";
  // Releasing the last transfer empties the folder and starts again at 0.
  jzvcldDownloader* again = bare->newDownloader(true, xptr<stringseq>());
  bare->releaseDownloader(again);
  EXPECT_FALSE(exists(dir / "LD/jzvcld0002"));
  EXPECT_EQ(http->nextTempName(), dir / "LD/jzvcld0000");
}

TEST(KqzlDownload, NothingQueuedSendsNothing) {
  httptest::HttpPeer peer("\"*\": {\"raw\": \"HTTP/1.0 500 No\\r\\n\\r\\n\"}");
  LoaderSetup setup("http://127.0.0.1:" + std::to_string(peer.port()), 1, 1, 1);
  EXPECT_EQ(describe(fetch(setup, {})), "tc=-1");
  EXPECT_EQ(peer.requestCount(), 0);
}

TEST(KqzlDownload, MessagesAndUrlsShown) {
  EXPECT_STREQ(jzvcld_table_message("JZVCLD_WRONG_STREAM"),
               "Error copying streams on upload or download (check disk space)");
  EXPECT_EQ(jzvcld_table_message("JZVCLD_WRONG"), nullptr);
  EXPECT_EQ(jzvcld_display_url("http://bob:secret@host:8/p?q=a@b"), "http://host:8/p?q=a@b");
  EXPECT_EQ(jzvcld_display_url("http://host/p"), "http://host/p");
  EXPECT_EQ(jzvcld_item_path(1, "a", "", "b"), "/UGS/a//b");
  EXPECT_STREQ(jzvcld_int_text(-12).narrowText(), "-12");
}

}  // namespace

namespace {

using namespace kqzltest;

// Many fetch jobs on many workers, half of them failing: every target
// right, every failure in the one shared conflict (also run under
// ThreadSanitizer).
TEST(KqzlFetchThreads, ManyUrlsOnManyWorkers) {
  sttest::ZomServer server, replica;
  ASSERT_TRUE(server.ok() && replica.ok());
  std::string script;
  std::vector<std::pair<std::string, std::string>> items;
  LoaderSetup setup("http://127.0.0.1:" + std::to_string(server.port()), 2, 10, 100000);
  for (int i = 0; i < 40; ++i) {
    std::string name = "f" + std::to_string(i);
    if (i % 2 == 0) replica.put(name, bytesOf(20000 + i, i));
    script += "URLS /UGS/doc//" + name + "/URLS http://127.0.0.1:" + std::to_string(replica.port()) + "/files/" +
              name + "\n";
    items.emplace_back(name, setup.dir() / name);
  }
  server.put("DownloadND.txt", script);
  xptr<jzvc::Result> r = fetch(setup, items);
  for (int i = 0; i < 40; i += 2) EXPECT_EQ(readFile(items[static_cast<size_t>(i)].second), bytesOf(20000 + i, i));
  xptr<jzvc::SeqConflict> f = r->Failures();
  ASSERT_EQ(f->getarraysize(), 2) << describe(r);
  // The refused URLs (BAD_CONNECTION) and their entries (DOWN1_FAILED), 20
  // of each, each once.
  for (xint k = 0; k < 2; ++k) {
    xptr<jzvc::Conflict> c = f->get(k);
    SCOPED_TRACE(c->Code().narrowText());
    EXPECT_EQ(c->AppliesTo()->count(), 20);
  }
}

// The large-block writer behind downloaded files: every byte lands in
// order across many blocks, and a disk that refuses the bytes fails it.
TEST(KqzlBlockWriter, ContentsAcrossBlocksAndAFailingDisk) {
  TempDir dir;
  const std::string path = dir / "out";
  std::string expected;
  {
    int fd = open(path.c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
    ASSERT_GE(fd, 0);
    jzvcldFileStream file(nullptr);
    ASSERT_TRUE(file.openDescriptor(fd, path.c_str(), kZizOut | kZizBinary, zizTextFormatBinary()));
    jzvcldBlockWriter writer(&file);
    const int64_t sizes[] = {1, 1000, 300000, 1, 262143, 262144, 1, 524289, 7};
    int64_t at = 0;
    for (int64_t n : sizes) {
      std::string piece;
      for (int64_t i = 0; i < n; ++i) piece.push_back(static_cast<char>((at + i) * 7 % 251));
      at += n;
      writer.stream().write(piece.data(), n);
      expected += piece;
    }
    EXPECT_TRUE(writer.finish());
  }
  EXPECT_EQ(readFile(path), expected);

  int full = open("/dev/full", O_WRONLY);
  if (full < 0) GTEST_SKIP() << "no /dev/full";
  jzvcldFileStream file(nullptr);
  ASSERT_TRUE(file.openDescriptor(full, "/dev/full", kZizOut | kZizBinary, zizTextFormatBinary()));
  jzvcldBlockWriter writer(&file);
  EXPECT_EQ(writer.error(), 0);
  writer.stream().write(expected.data(), 1000);
  EXPECT_FALSE(writer.finish());
  EXPECT_EQ(writer.error(), ENOSPC) << "the disk's own reason is kept";
}

}  // namespace
