// The content loader's upload against the loopback server: the
// reservation, batches bounded by the collection size, the replica on
// another port without the session's credentials, the transaction body
// with the replica's answers and the neutral-data files, and each scripted
// fault ending in its conflict.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "kqzcc/kqzccsrc/tests/kqzl_test_loader.h"

namespace {

using namespace kqzltest;

// Runs uploads from a LoaderSetup against loopback servers and checks two things: the Result,
// flattened to text by describe, and the requests the server recorded. The server has to be up
// before the loader is made, because its port is part of every URL the loader gets. A test names a
// document with beginItem, adds streams or files, calls run and then releases the uploader.
// Scripted files and command line modes make the server answer wrongly, so that the expected text
// shows which conflict a fault ends in.
std::string base(const sttest::ZomServer& s) { return "http://127.0.0.1:" + std::to_string(s.port()); }

// Holds thirdName as a borrowed pointer, so the string behind it has to live until upload returns.
struct ItemSpec {
  const char* thirdName;
  int32_t kind;
  int size;
};

// Items of document "doc" written through addItem, then the upload.
xptr<jzvc::Result> upload(LoaderSetup& setup, const std::vector<ItemSpec>& items) {
  // The null naming dictionary and null resolution list mean that no renaming or conflict answers
  // accompany the upload.
  jzvcldUploader* u = setup->newUploader(xptr<jzvc::DictDocNamingInstruction>(), xptr<jzvc::SeqResolution>());
  EXPECT_NE(u, nullptr);
  EXPECT_TRUE(u->beginItem("doc", nullptr));
  int seed = 0;
  for (const ItemSpec& i : items) {
    zizFileDevice* s = u->addItem(i.thirdName, i.kind, nullptr);
    EXPECT_NE(s, nullptr);
    // The seed differs per item, so two items of equal size still have different bytes: the first
    // starts 1, 132, 7 and the second 2, 133, 8.
    std::string bytes = bytesOf(i.size, ++seed);
    s->write(bytes.data(), static_cast<int64_t>(bytes.size()));
    s->close();
    // The stream from addItem belongs to the caller, who closes it and then deletes it, here
    // before endItem and run.
    delete s;
  }
  EXPECT_TRUE(u->endItem());
  // The Result is held by its own reference, so it can still be read after the uploader is
  // released.
  xptr<jzvc::Result> r = u->run();
  setup->releaseUploader(u);
  return r;
}

// The requests the server recorded, as "METHOD path [entries]" lines.
std::string requests(const sttest::ZomServer& s, int wait = 300) {
  // Reads by index until the server has no further request within the wait, so a surplus request
  // shows up in the text as well as a lacking one. The index restarts at 0 on each call, so a
  // second call on the same server lists the earlier requests again.
  std::string out;
  for (int n = 0;; ++n) {
    std::string r = s.request(n, wait);
    if (r.empty()) break;
    std::string line = requestLine(r);
    // Cuts at the last space to drop the protocol: "GET /servlet/UploadInit?2 HTTP/1.0" becomes
    // "GET /servlet/UploadInit?2".
    out += line.substr(0, line.rfind(' '));
    if (line.compare(0, 4, "POST") == 0) {
      out += " [";
      auto entries = requestEntries(r);
      for (size_t i = 0; i < entries.size(); ++i) out += (i ? " " : "") + entries[i].first;
      out += "]";
    }
    out += "\n";
  }
  return out;
}

// The limit of 1000 is a target and not a hard cap. Sizes 400, 400 and 300 share a batch although
// they sum to 1100, and 300 is joined by 5000, while 600 is not. A plain rule of "sum at most
// 1000" would fail the first and third cases.
TEST(KqzlUpload, BatchesBoundedByTheCollectionSize) {
  struct Case {
    std::vector<int> sizes;
    std::vector<int> batches;  // items per Upload2
  };
  const Case kCases[] = {
      {{400, 400, 300, 5000}, {3, 1}},
      {{600, 5000}, {1, 1}},
      {{300, 5000}, {2}},
      {{1000, 1}, {1, 1}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.sizes.size());
    // A new server for each case starts with an empty request list, which the exact comparison at
    // the end relies on.
    sttest::ZomServer server;
    ASSERT_TRUE(server.ok());
    LoaderSetup setup(base(server), 1, 1, 1000);
    std::vector<ItemSpec> items;
    std::vector<std::string> names;
    for (size_t i = 0; i < c.sizes.size(); ++i) names.push_back("i" + std::to_string(i));
    // The pointers are taken in a second loop, once names has its final size. Growing the vector
    // moves its strings, which could leave earlier c_str results dangling.
    for (size_t i = 0; i < c.sizes.size(); ++i) items.push_back({names[i].c_str(), jzvcldKindUGS, c.sizes[i]});
    EXPECT_EQ(describe(upload(setup, items)), "tc=" + std::to_string(c.sizes.size()));
    std::string want = "GET /servlet/UploadInit?" + std::to_string(c.sizes.size()) + "\n";
    // Runs on across the batches, so the first case expects i0 to i2 in one request and i3 in the
    // next.
    size_t next = 0;
    for (int n : c.batches) {
      want += "POST /servlet/Upload2 [REQUEST";
      for (int k = 0; k < n; ++k) want += " /UGS/doc//i" + std::to_string(next++);
      want += "]\n";
    }
    // The closing transaction names every item again with /DESCR, whichever batch carried it. The
    // double slash in the paths is the empty instance name, as beginItem was given null for it.
    want += "POST /servlet/UploadNDTransact [REQUEST";
    for (size_t i = 0; i < c.sizes.size(); ++i) want += " /UGS/doc//i" + std::to_string(i) + "/DESCR";
    want += "]\n";
    EXPECT_EQ(requests(server), want);
  }
}

// The main server demands credentials and the replica is started without that demand, so a leak of
// them would show only in the recorded header, not as a failure.
TEST(KqzlUpload, BothStagesWithAReplicaOnAnotherPort) {
  sttest::ZomServer server({"--auth", "bob:secret"}), replica;
  ASSERT_TRUE(server.ok() && replica.ok());
  // Makes the reservation's answer point at the replica, which is why the batch is later read from
  // replica and not from server.
  server.put("replica.txt", base(replica) + "/rep/Upload2");
  LoaderSetup setup(base(server), 2, 1, 100000);
  jzvcldUploader* u = setup->newUploader(xptr<jzvc::DictDocNamingInstruction>(), xptr<jzvc::SeqResolution>());
  ASSERT_TRUE(u->beginItem("gen", "inst"));
  struct Listener : jzvcldCloseListener {
    int told = 0;
    void closed(zizDevice*) override { ++told; }
  } listener;
  zizFileDevice* s = u->addItem("model.prt", jzvcldKindUGS, &listener);
  ASSERT_NE(s, nullptr);
  s->writeText("model bytes");
  s->close();
  delete s;
  EXPECT_EQ(listener.told, 1) << "the caller's listener hears the close";
  std::string nd = setup.dir() / "nd.bin";
  writeFile(nd, bytesOf(3000, 9));
  EXPECT_TRUE(u->addFile("ND_MODEL_R09", jzvcldKindND, nd.c_str()));
  // A file that does not exist is refused at once, and the refusal does not spoil the rest: the
  // upload below still ends with tc=2.
  EXPECT_FALSE(u->addFile("missing", jzvcldKindND, (setup.dir() / "none").c_str()));
  ASSERT_TRUE(u->endItem());
  xptr<jzvc::Result> r = u->run();
  setup->releaseUploader(u);
  // Both the model and the neutral-data file count here, while the reservation below asks for 1,
  // because only the model needs a place in a batch.
  EXPECT_EQ(describe(r), "tc=2");

  std::string init = server.request(0), transact = server.request(1);
  EXPECT_EQ(requestLine(init), "GET /servlet/UploadInit?1 HTTP/1.0");
  EXPECT_FALSE(header(init, "Authorization").empty());
  EXPECT_FALSE(header(transact, "Authorization").empty());
  std::string batch = replica.request(0);
  EXPECT_EQ(header(batch, "Authorization"), "") << "the replica gets no credentials";
  // 29 is the length of the expected prefix; the boundary after it is free to vary.
  EXPECT_EQ(header(batch, "Content-Type").compare(0, 29, "multipart/form-data;boundary="), 0);
  auto sent = requestEntries(batch);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_NE(sent[0].second.find("<StreamIds"), std::string::npos);
  EXPECT_EQ(sent[1], std::make_pair(std::string("/UGS/gen/inst/model.prt"), std::string("model bytes")));
  // The body begins 4 bytes after the start of the blank-line separator, so the declared length
  // must match exactly what follows it.
  EXPECT_EQ(header(batch, "Content-Length"), std::to_string(batch.size() - batch.find("\r\n\r\n") - 4));

  auto entries = requestEntries(transact);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].first, "REQUEST");
  EXPECT_NE(entries[0].second.find("<WSName>WS</WSName>"), std::string::npos);
  // The entry carries the line the replica answered for the item: its path and 11, the length of
  // "model bytes".
  EXPECT_EQ(entries[1], std::make_pair(std::string("/UGS/gen/inst/model.prt/DESCR"),
                                       std::string("/UGS/gen/inst/model.prt 11\n")));
  EXPECT_EQ(entries[2], std::make_pair(std::string("/ND/gen/inst/ND_MODEL_R09/FILE"), bytesOf(3000, 9)));
}

// An upload without items sends nothing and gives tc=-1. One with only neutral data skips the
// reservation and the batches and goes straight to the transaction.
TEST(KqzlUpload, NothingToReserve) {
  sttest::ZomServer server;
  ASSERT_TRUE(server.ok());
  LoaderSetup setup(base(server), 1, 1, 1000);
  EXPECT_EQ(describe(upload(setup, {})), "tc=-1");
  EXPECT_EQ(requests(server), "");
  EXPECT_EQ(describe(upload(setup, {{"ND_MODEL_R09", jzvcldKindND, 10}})), "tc=1");
  EXPECT_EQ(requests(server), "POST /servlet/UploadNDTransact [REQUEST /ND/doc//ND_MODEL_R09/FILE]\n");
}

TEST(KqzlUpload, ScriptedFaults) {
  struct Case {
    const char* name;
    std::vector<std::string> modes;
    const char* file;  // fixture file and its contents
    const char* contents;
    // Counts all passes, not repeats: with 1 a single 401 is final, with 2 the second pass can
    // still succeed.
    int attempts;
    std::string conflicts;  // @I@: the init URL
  };
  // Well-formed XML of another type, so the reply parses but cannot be taken for a Result.
  const std::string notResult = sttest::write(xanyFromObject(xptr<jzvc::WS>(new jzvc::WS_i("w")).get()));
  const Case kCases[] = {
      {"short descriptors", {}, "UploadInit.slots", "1", 1, "tc=-1 JZVCLD_WRONG_DATA[]"},
      {"fewer Upload2 lines", {}, "Upload2.lines", "1", 1, "tc=-1 JZVCLD_WRONG_DATA_UP2[/UG/doc//b/Upload2]"},
      {"more Upload2 lines", {}, "Upload2.lines", "3", 1,
       "tc=-1 JZVCLD_WRONG_DATA_UP2[/UG/doc//a/Upload2,/UG/doc//b/Upload2]"},
      {"a reply that is no Result", {}, "UploadNDTransact.xml", nullptr, 1, "tc=-1 JZVCLD_WRONG_DATA[]"},
      {"500 everywhere", {"--status", "500"}, nullptr, nullptr, 2, "tc=-1 JZVCLD_BAD_CONNECTION[@I@?2]"},
      {"401 then success", {"--401-first", "1"}, nullptr, nullptr, 2, "tc=2"},
      {"401 on the last pass", {"--401-first", "1"}, nullptr, nullptr, 1, "tc=-1 JZVCLD_BAD_CONNECTION[@I@?2]"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    sttest::ZomServer server(c.modes);
    ASSERT_TRUE(server.ok());
    // Null contents select notResult, which is built at run time and so cannot stand in the table
    // as a literal.
    if (c.file) server.put(c.file, c.contents ? c.contents : notResult);
    LoaderSetup setup(base(server), c.attempts, 1, 100000);
    std::string got = describe(upload(setup, {{"a", jzvcldKindUG, 100}, {"b", jzvcldKindUG, 200}}));
    std::string want = c.conflicts;
    size_t at = want.find("@I@");
    // The port is known only now. The "?2" behind the mark stays, as it is the item count the
    // loader appended.
    if (at != std::string::npos) want.replace(at, 3, base(server) + "/servlet/UploadInit");
    EXPECT_EQ(got, want);
    std::printf("upload fault %s: %s\n", c.name, got.c_str());
  }
}

// The server answers one line per batch. The first pass sends a and b and gets an answer for a
// only; the second reserves 1 place, sends b and is complete. The transaction then carries the
// answers of both passes.
TEST(KqzlUpload, ANewPassSendsOnlyItemsWithoutAnswer) {
  sttest::ZomServer server;
  ASSERT_TRUE(server.ok());
  server.put("Upload2.lines", "1");
  LoaderSetup setup(base(server), 2, 1, 100000);
  EXPECT_EQ(describe(upload(setup, {{"a", jzvcldKindUG, 100}, {"b", jzvcldKindUG, 200}})), "tc=2")
      << "the first pass's conflicts are not reported";
  EXPECT_EQ(requests(server),
            "GET /servlet/UploadInit?2\n"
            "POST /servlet/Upload2 [REQUEST /UG/doc//a /UG/doc//b]\n"
            "GET /servlet/UploadInit?1\n"
            "POST /servlet/Upload2 [REQUEST /UG/doc//b]\n"
            "POST /servlet/UploadNDTransact [REQUEST /UG/doc//a/DESCR /UG/doc//b/DESCR]\n");
}

TEST(KqzlUpload, AliasInitUrlGetsTheCountAsQuery) {
  sttest::ZomServer server;
  ASSERT_TRUE(server.ok());
  static std::string target;
  // Static, so the lambda can use it without a capture, and assigned apart from its declaration,
  // since a static initialiser would keep the first port if the test ran again in one process.
  target = base(server) + "/servlet/";
  kqzl_set_alias_resolver([](const char* url) {
    // "alias:srv,UploadInit?2" -> ".../servlet/UploadInit?2"
    std::string u = url;
    return zizCSBuf((target + u.substr(u.find(',') + 1)).c_str());
  });
  std::unique_ptr<KQZLConnectionSource> source(kqzl_cachedir_new("bob", "pw", nullptr));
  // This address has no trailing question mark, unlike the one LoaderSetup passes, so the loader
  // has to add "?2" itself before the alias is resolved.
  std::unique_ptr<jzvcldLoader> loader(jzvcld_create_loader(source.get(), "alias:srv,UploadInit",
                                                            "alias:srv,UploadNDTransact", "alias:srv,DownloadND",
                                                            "WS", 1, 1, 100000, nullptr));
  TempDir dir;
  loader->setTempDirectory((dir / "LD").c_str());
  jzvcldUploader* u = loader->newUploader(xptr<jzvc::DictDocNamingInstruction>(), xptr<jzvc::SeqResolution>());
  u->beginItem("doc", nullptr);
  std::string f = dir / "f";
  writeFile(f, "x");
  u->addFile("a", jzvcldKindUG, f.c_str());
  u->addFile("b", jzvcldKindUG, f.c_str());
  EXPECT_EQ(describe(u->run()), "tc=2");
  loader->releaseUploader(u);
  // The resolver was set by a free function and not on the loader, so it is cleared here to keep
  // it from reaching later tests.
  kqzl_set_alias_resolver(nullptr);
  EXPECT_EQ(requestLine(server.request(0)), "GET /servlet/UploadInit?2 HTTP/1.0");
}

TEST(KqzlUpload, FilesMustKeepTheirMeasuredSize) {
  sttest::ZomServer server;
  ASSERT_TRUE(server.ok());
  LoaderSetup setup(base(server), 1, 1, 100000);
  // Larger than a 32-bit item size can say: refused before anything goes.
  std::string big = setup.dir() / "big";
  writeFile(big, "");
  // 2^31 is one more than the largest signed 32-bit value, 2147483647. Setting the length avoids
  // writing the bytes, but truncate needs the file to exist, hence the empty write before.
  ASSERT_EQ(truncate(big.c_str(), int64_t{1} << 31), 0);
  jzvcldUploader* u = setup->newUploader(xptr<jzvc::DictDocNamingInstruction>(), xptr<jzvc::SeqResolution>());
  u->beginItem("doc", nullptr);
  EXPECT_TRUE(u->addFile("big", jzvcldKindUG, big.c_str()));
  // addFile accepts the file and run refuses it; the empty request list below shows that not even
  // a reservation was made.
  EXPECT_EQ(describe(u->run()), "tc=-1 JZVCLD_WRONG_STREAM[/UG/doc//big]");
  setup->releaseUploader(u);
  EXPECT_EQ(requests(server), "");
  // A file removed after it was named.
  std::string gone = setup.dir() / "gone";
  writeFile(gone, "abc");
  u = setup->newUploader(xptr<jzvc::DictDocNamingInstruction>(), xptr<jzvc::SeqResolution>());
  u->beginItem("doc", nullptr);
  EXPECT_TRUE(u->addFile("gone", jzvcldKindND, gone.c_str()));
  // Removed between addFile and run, so the check made by addFile has passed and run itself must
  // notice.
  unlink(gone.c_str());
  EXPECT_EQ(describe(u->run()), "tc=-1 JZVCLD_WRONG_STREAM[/ND/doc//gone]");
  setup->releaseUploader(u);
}

}  // namespace
