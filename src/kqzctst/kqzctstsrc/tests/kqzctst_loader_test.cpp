// The imitation content loader: names and object ids, announcing and
// opening items, neutral data without an item, content file names, the
// removal of superseded files, and a part and an assembly of the mesh
// writer stored, checked in and read back by another process.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/wait.h>

#include "kqzctst/kqzctstsrc/kqzctst_loader.h"
#include "kqzctst_test_support.h"

using namespace kqzctsttest;

namespace {

// Everything the stream gives, then closes and deletes it.
std::string drain(zizFileDevice* in) {
  // The stream must not be null and is gone afterwards, so a caller may not touch it again.
  // Reading stops at zero and at a negative count alike; a failed read therefore shows up as
  // missing bytes in the caller's comparison.
  std::string out;
  char buf[4096];
  for (int64_t n; (n = in->read(buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  in->close();
  delete in;
  return out;
}

// Only names that begin with "kqzctst" count, which leaves out the database's other files in the
// same folder, such as .inside, .outside and empty. The order of readdir is not fixed, so the
// names are sorted to let a test compare whole lists before and after a reopening. A folder that
// cannot be opened gives an empty list.
std::vector<std::string> contentFiles(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  while (dirent* e = d ? ::readdir(d) : nullptr) {
    if (std::strncmp(e->d_name, "kqzctst", 7) == 0) names.push_back(e->d_name);
  }
  if (d) ::closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

// Counts the notifications, so that a test can tell one close from none or from two.
class Listener : public jzvcldCloseListener {
 public:
  void closed(zizDevice*) override { ++count; }
  int count = 0;
};

// Gives each test an empty folder, an open database and a loader made without a workspace name.
// Tests that need another workspace replace the loader and keep the database.
class KqzctstLoader : public ::testing::Test {
 protected:
  void SetUp() override {
    // With true, a saving may create a document that was not named before, which upload() depends
    // on. A database made with false refuses the same saving with JZVCTST_NO_MDL_NAME.
    db = xptr<jzvcTestDB>(new jzvcTestDB(true));
    db->open(xstring(folder.path.c_str()));
    loader = std::make_unique<jzvcTestLoader>(db.get());
  }

  // One saving: each item "kind:name=bytes" of the document.
  xptr<jzvc::Result> upload(const char* first, const char* second, std::vector<std::string> items) {
    jzvcldUploader* up = loader->newUploader(nullptr, nullptr);
    EXPECT_TRUE(up->beginItem(first, second));
    for (const std::string& spec : items) {
      // For "1:w=of B" the colon is at 1 and the equals sign at 3: kind 1, name "w" and bytes "of
      // B". The first equals sign ends the name, so the bytes may hold more of them but the name
      // may not.
      size_t colon = spec.find(':'), eq = spec.find('=');
      int kind = std::atoi(spec.substr(0, colon).c_str());
      std::string name = spec.substr(colon + 1, eq - colon - 1), bytes = spec.substr(eq + 1);
      zizFileDevice* out = up->addItem(name.c_str(), kind, nullptr);
      // An ASSERT cannot be used in a function that returns a value, hence the EXPECT and the skip
      // by hand. The other items are still written and the uploader is still released.
      EXPECT_TRUE(out);
      if (!out) continue;
      out->write(bytes.data(), static_cast<int64_t>(bytes.size()));
      // Closed and deleted before endItem(), so the document is ended only when the bytes of its
      // items are written out.
      out->close();
      delete out;
    }
    EXPECT_TRUE(up->endItem());
    // run() hands over the saving's result, which is kept across the release of the uploader so
    // that the caller can read its failures.
    xptr<jzvc::Result> r = up->run();
    loader->releaseUploader(up);
    return r;
  }

  // The bytes of one item read through a downloader by workspace.
  std::string download(const char* first, const char* name, int kind) {
    jzvcldDownloader* down = loader->newDownloader(true, nullptr);
    // This text stands for "nothing opened" and differs from "", which is what an item with no
    // bytes reads as. endItem() is called only when beginItem() succeeded.
    std::string out = "(none)";
    if (down->beginItem(first, nullptr)) {
      if (zizFileDevice* in = down->openItem(name, kind, nullptr)) out = drain(in);
      down->endItem();
    }
    loader->releaseDownloader(down);
    return out;
  }

  // Members are destroyed in reverse order: first the loader, then the fixture's hold on the
  // database, and the folder last, when nothing here works in it any more.
  TempFolder folder;
  xptr<jzvcTestDB> db;
  std::unique_ptr<jzvcTestLoader> loader;
};

// A loader stores into and reads from its own workspace; the content files
// a workspace's list names stay when the database opens again.
TEST_F(KqzctstLoader, ALoaderWorksInItsWorkspace) {
  // A null conflict means success, hence the ASSERT_FALSE. The workspace must exist before a
  // loader names it, as the NoSuchWS part below shows.
  ASSERT_FALSE(db->createWS(xptr<jzvc::WS>(new jzvc::WS_i("B"))));
  EXPECT_EQ(failures(upload("p", nullptr, {"1:w=of Default_WS"}).get()), "");
  loader = std::make_unique<jzvcTestLoader>(db.get(), "B");
  EXPECT_EQ(failures(upload("p", nullptr, {"1:w=of B"}).get()), "");
  EXPECT_EQ(failures(upload("q", nullptr, {"1:w=of B only"}).get()), "");
  EXPECT_EQ(download("p", "w", 1), "of B");
  EXPECT_EQ(download("q", "w", 1), "of B only");
  loader = std::make_unique<jzvcTestLoader>(db.get());
  EXPECT_EQ(download("p", "w", 1), "of Default_WS");
  EXPECT_EQ(download("q", "w", 1), "(none)");
  const std::vector<std::string> files = contentFiles(folder.db());
  // One file for p in the first workspace, one for p in B and one for q in B. The two documents
  // named p do not share or replace each other's file.
  EXPECT_EQ(files.size(), 3u);
  // A workspace the database lacks stores nothing and holds nothing.
  loader = std::make_unique<jzvcTestLoader>(db.get(), "NoSuchWS");
  EXPECT_NE(failures(upload("r", nullptr, {"1:w=lost"}).get()), "");
  EXPECT_EQ(download("p", "w", 1), "(none)");
  // The loader goes first and the old database after it, so the new one starts from what the
  // folder holds and not from lists in memory. The file that only B's list names must survive this
  // opening, or q could not be read below.
  loader.reset();
  db = nullptr;
  db = xptr<jzvcTestDB>(new jzvcTestDB(true));
  db->open(xstring(folder.path.c_str()));
  EXPECT_EQ(contentFiles(folder.db()), files);
  loader = std::make_unique<jzvcTestLoader>(db.get(), "B");
  EXPECT_EQ(download("q", "w", 1), "of B only");
}

TEST_F(KqzctstLoader, NamesAndObjectIds) {
  jzvcldDownloader* byId = loader->newDownloader(false, nullptr);
  struct Case {
    const char* id;
    const char* first;
    const char* second;
    bool expect;
  } cases[] = {
      {"7", "asm", nullptr, true},  {"7", "asm", nullptr, true}, {"8", "asm", nullptr, false},
      {"9", "asm", "inst", true},   {"8", "asm", "inst", false},
  };
  for (const Case& c : cases) EXPECT_EQ(byId->registerName(c.id, c.first, c.second), c.expect) << c.id;
  EXPECT_EQ(text(byId->lookupId("asm", nullptr)), "7");
  EXPECT_EQ(text(byId->lookupId("asm", "inst")), "9");
  EXPECT_TRUE(byId->lookupId("other", nullptr).isNull());
  // A registered name whose id names no document is not found.
  EXPECT_FALSE(byId->beginItem("asm", nullptr));
  EXPECT_FALSE(byId->beginItem("other", nullptr));

  jzvcldDownloader* byWorkspace = loader->newDownloader(true, nullptr);
  // A downloader by workspace finds documents by name in the workspace, so it refuses a
  // registration and keeps nothing of it: the lookup that follows is null.
  EXPECT_FALSE(byWorkspace->registerName("7", "asm", nullptr));
  EXPECT_TRUE(byWorkspace->lookupId("asm", nullptr).isNull());
  loader->releaseDownloader(byId);
  loader->releaseDownloader(byWorkspace);
}

TEST_F(KqzctstLoader, UploadedContentsReadBack) {
  xptr<jzvc::Result> r = upload("p", nullptr, {"0:whole=solid bytes", "2:ND_MODEL_R09=nd"});
  EXPECT_EQ(failures(r.get()), "");
  EXPECT_EQ(itemsOf(wsDoc(db.get(), "p").get()), "0:whole 2:ND_MODEL_R09");
  EXPECT_EQ(download("p", "whole", 0), "solid bytes");
  EXPECT_EQ(download("p", "ND_MODEL_R09", 2), "nd");
  EXPECT_EQ(download("p", "missing", 0), "(none)");
  EXPECT_EQ(download("nobody", "whole", 0), "(none)");

  // By object id, with the current names of a family member.
  r = upload("gen", "inst", {"0:m=member"});
  EXPECT_EQ(failures(r.get()), "");
  jzvcldDownloader* down = loader->newDownloader(false, nullptr);
  Runner run(db.get());
  // The member is stored under its second name, which is why its id is looked up as ws:inst, while
  // the downloader knows it by the pair of both names. The registration has to come before
  // beginItem(), which finds the id through it.
  EXPECT_TRUE(down->registerName(run.objIDOf("ws:inst").c_str(), "gen", "inst"));
  ASSERT_TRUE(down->beginItem("gen", "inst"));
  EXPECT_EQ(text(down->currentName()), "gen");
  EXPECT_EQ(text(down->currentSubName()), "inst");
  EXPECT_FALSE(down->beginItem("gen", "inst"));  // one document at a time
  Listener told;
  zizFileDevice* in = down->openItem("m", 0, &told);
  ASSERT_TRUE(in);
  EXPECT_EQ(drain(in), "member");
  // The close inside drain() reached the listener, and just once although the stream was deleted
  // after it.
  EXPECT_EQ(told.count, 1);
  std::string target = folder.path + "/copy";
  EXPECT_TRUE(down->queueFetch("m", 0, target.c_str()));
  // The copy is complete when queueFetch() returns: the target is read here before endItem() and
  // before runFetch().
  EXPECT_EQ(readFile(target), "member");
  EXPECT_FALSE(down->queueFetch("nothing", 0, target.c_str()));
  EXPECT_TRUE(down->endItem());
  // Ending twice fails, because the first call cleared the current document and with it both
  // current names.
  EXPECT_FALSE(down->endItem());
  EXPECT_TRUE(down->currentName().isNull());
  // The first run succeeds and the second has nothing to do, which it reports as false.
  EXPECT_TRUE(down->runFetch());
  EXPECT_FALSE(down->runFetch());
  loader->releaseDownloader(down);
}

TEST_F(KqzctstLoader, AnnouncedItemsOpenInOrder) {
  upload("p", nullptr, {"1:x=X", "1:y=Y"});
  jzvcldDownloader* down = loader->newDownloader(true, nullptr);
  ASSERT_TRUE(down->beginItem("p", nullptr));
  EXPECT_FALSE(down->hasQueuedOpen());
  EXPECT_EQ(down->nextQueuedKind(), -1);
  // Announcing appends to a queue, here x and then y. The refused z is not appended, or the
  // reopening at the end would find the queue still occupied.
  EXPECT_TRUE(down->queueOpen("x", 1));
  EXPECT_TRUE(down->queueOpen("y", 1));
  EXPECT_FALSE(down->queueOpen("z", 1));  // not an item of the document
  EXPECT_EQ(text(down->nextQueuedThirdName()), "x");
  // Another item than the oldest announced one opens nothing and leaves it.
  EXPECT_EQ(down->openItem("y", 1, nullptr), nullptr);
  EXPECT_EQ(text(down->nextQueuedThirdName()), "x");
  // Opening the announced item takes it off the queue, which makes y the oldest one and lets the
  // next open succeed.
  EXPECT_EQ(drain(down->openItem("x", 1, nullptr)), "X");
  // Once a stream was opened, nothing more is announced until the queue is empty.
  EXPECT_FALSE(down->queueOpen("x", 1));
  EXPECT_EQ(drain(down->openItem("y", 1, nullptr)), "Y");
  EXPECT_FALSE(down->hasQueuedOpen());
  // The queue ran empty with y, so announcing is allowed again, even for an item that was opened
  // before.
  EXPECT_TRUE(down->queueOpen("x", 1));
  loader->releaseDownloader(down);
}

TEST_F(KqzctstLoader, SupportedNeutralDataWithoutAnItemReadsEmpty) {
  upload("p", nullptr, {"0:whole=W"});
  jzvcldDownloader* down = loader->newDownloader(true, nullptr);
  ASSERT_TRUE(down->beginItem("p", nullptr));
  // False says that the document has no such item, yet the request is queued, as the next line
  // shows. ND_MODEL_R09 is a type the database supports; OTHER_ND is not, and its open further
  // down gives null.
  EXPECT_FALSE(down->queueOpen("ND_MODEL_R09", 2));
  EXPECT_TRUE(down->hasQueuedOpen());
  EXPECT_FALSE(down->queueOpen("OTHER_ND", 2));
  zizFileDevice* in = down->openItem("ND_MODEL_R09", 2, nullptr);
  ASSERT_TRUE(in);
  EXPECT_EQ(drain(in), "");
  // The empty stream is backed by a real file in the database folder. Its name does not start with
  // "kqzctst", so contentFiles() does not count it.
  EXPECT_TRUE(fileExists(folder.db() + "/empty"));
  EXPECT_EQ(down->openItem("OTHER_ND", 2, nullptr), nullptr);
  std::string target = folder.path + "/nd";
  // False again, but the target file exists all the same. A caller cannot conclude from the false
  // that nothing was created.
  EXPECT_FALSE(down->queueFetch("ND_MODEL_R09", 2, target.c_str()));
  EXPECT_TRUE(fileExists(target));
  loader->releaseDownloader(down);
}

TEST_F(KqzctstLoader, ContentIdsThatAreNotPlainNamesOpenNothing) {
  // This file exists, so when "../outside" opens nothing the reason is the form of the id and not
  // a missing file.
  std::ofstream(folder.path + "/outside") << "secret";
  for (const char* id : {"../outside", "/etc/passwd", "..", ""}) {
    SCOPED_TRACE(id);
    xptr<jzvc::SeqItem> items(jzvc::SeqItem::_create());
    items->append(xptr<jzvc::DocItem>(new jzvc::DocItem_i(0, xstring("w"), xstring(id), 0, xstring("0"))));
    xptr<jzvc::SeqDXRDocInfo> up(jzvc::SeqDXRDocInfo::_create());
    up->append(xptr<jzvc::DXRDocInfo>(new jzvc::DXRWSDocInfo_i(xstring("evil"), xstring(), xstring(), xstring(),
                                                               xstring(), nullptr, items, 0, 0)));
    // An uploader makes up its own file names, so these ids can only be planted by recording the
    // document directly in the database.
    db->recordContents(up.get(), nullptr);
    EXPECT_EQ(download("evil", "w", 0), "(none)");
    jzvcldDownloader* down = loader->newDownloader(true, nullptr);
    // The document itself is found; it is the item that neither opens nor copies. Without this
    // check a failed beginItem() would also give "(none)" above and prove nothing about the id.
    ASSERT_TRUE(down->beginItem("evil", nullptr));
    std::string target = folder.path + "/copied";
    EXPECT_FALSE(down->queueFetch("w", 0, target.c_str()));
    loader->releaseDownloader(down);
  }
  EXPECT_FALSE(kqzctstPlainFileName(xstring()));
  EXPECT_TRUE(kqzctstPlainFileName(xstring("kqzctst0001")));
}

TEST_F(KqzctstLoader, UploaderRules) {
  // Two uploaders in a row: two files, never one name twice.
  upload("a", nullptr, {"0:w=1"});
  upload("b", nullptr, {"0:w=2"});
  std::vector<std::string> files = contentFiles(folder.db());
  ASSERT_EQ(files.size(), 2u);
  EXPECT_NE(files[0], files[1]);
  for (const std::string& f : files) {
    // "kqzctst0000-" is 12 characters and 16 more follow, 28 in all. Both files carry the same 12,
    // so what tells them apart lies in the last 16.
    EXPECT_EQ(f.substr(0, 12), "kqzctst0000-") << f;
    EXPECT_EQ(f.size(), 28u) << f;
  }

  jzvcldUploader* up = loader->newUploader(nullptr, nullptr);
  EXPECT_EQ(up->addItem("w", 0, nullptr), nullptr);  // no current document
  EXPECT_FALSE(up->endItem());
  EXPECT_TRUE(up->beginItem("c", nullptr));
  EXPECT_FALSE(up->beginItem("d", nullptr));
  EXPECT_EQ(text(up->currentName()), "c");
  EXPECT_TRUE(up->currentSubName().isNull());
  // A document left without items is not recorded.
  EXPECT_TRUE(up->endItem());
  EXPECT_TRUE(up->beginItem("e", nullptr));
  std::string source = folder.path + "/source";
  std::ofstream(source) << "from a file";
  EXPECT_TRUE(up->addFile("f", 0, source.c_str()));
  EXPECT_FALSE(up->addFile("g", 0, (folder.path + "/missing").c_str()));
  EXPECT_TRUE(up->endItem());
  xptr<jzvc::Result> r = up->run();
  loader->releaseUploader(up);
  EXPECT_EQ(failures(r.get()), "");
  // The document c was begun and ended without an item and is missing here. The others are new
  // documents at iteration 0, written as "*0".
  EXPECT_EQ(summary(db->docList(true).get()), "a*0 b*0 e*0");
  EXPECT_EQ(itemsOf(wsDoc(db.get(), "e").get()), "0:f");
  EXPECT_EQ(download("e", "f", 0), "from a file");
  // The failed copy left no file behind.
  EXPECT_EQ(contentFiles(folder.db()).size(), 3u);
}

TEST_F(KqzctstLoader, ADocumentWithoutANameIsRefused) {
  jzvcldUploader* up = loader->newUploader(nullptr, nullptr);
  // A missing name is accepted at this point and while the item is written. Only run() refuses it,
  // so a caller has to read the result and cannot rely on beginItem().
  ASSERT_TRUE(up->beginItem(nullptr, nullptr));
  zizFileDevice* out = up->addItem("w", 0, nullptr);
  ASSERT_TRUE(out);
  out->close();
  delete out;
  EXPECT_TRUE(up->endItem());
  xptr<jzvc::Result> r = up->run();
  loader->releaseUploader(up);
  EXPECT_EQ(failures(r.get()), "JZVCTST_ILLEGAL_INSTR");
  EXPECT_EQ(summary(db->docList(true).get()), "");
}

TEST_F(KqzctstLoader, SupersededFilesGoAway) {
  upload("p", nullptr, {"1:s1=a", "1:s2=b"});
  upload("p", nullptr, {"0:whole=c"});
  // A whole item of kind 0 takes the place of both parts of kind 1, so their two files go and one
  // remains.
  EXPECT_EQ(contentFiles(folder.db()).size(), 1u);
  EXPECT_EQ(download("p", "whole", 0), "c");
  // A failed saving removes nothing that is named.
  xptr<jzvc::Result> r = upload("p", nullptr, {"0:whole2=d", "1:s=e"});
  EXPECT_EQ(failures(r.get()), "JZVCTST_MIXED_KINDS:p");
  upload("q", nullptr, {"0:w=f"});
  EXPECT_EQ(download("p", "whole", 0), "c");
  EXPECT_EQ(contentFiles(folder.db()).size(), 2u);
}

// Far more savings than there are file names: superseded files are
// removed, so the names never run out. On tmpfs, where a sync costs little.
TEST(KqzctstLoaderMany, TenThousandSupersessions) {
  const testsupport::ScratchDir shm("/dev/shm", "kqzctst");
  const std::string& dir = shm.path();
  {
    xptr<jzvcTestDB> db(new jzvcTestDB(true));
    db->open(xstring(dir.c_str()));
    jzvcTestLoader loader(db.get());
    // The names seen in UploaderRules carry four digits, which can count 10000 values; 10050
    // savings go 50 beyond that. Every round replaces the same item, so a file left behind in each
    // would add up.
    for (int i = 0; i < 10050; ++i) {
      jzvcldUploader* up = loader.newUploader(nullptr, nullptr);
      ASSERT_TRUE(up->beginItem("p", nullptr));
      zizFileDevice* out = up->addItem("whole", 0, nullptr);
      ASSERT_TRUE(out) << "saving " << i;
      std::string bytes = std::to_string(i);
      out->write(bytes.data(), static_cast<int64_t>(bytes.size()));
      out->close();
      delete out;
      up->endItem();
      xptr<jzvc::Result> r = up->run();
      loader.releaseUploader(up);
      // Checked in each round, so a failure stops the loop and names the saving at which it began.
      ASSERT_EQ(failures(r.get()), "") << "saving " << i;
    }
    EXPECT_EQ(contentFiles(dir + "/DB").size(), 1u);
  }
}

// The files of the sample part and assembly that the mesh writer makes.
std::vector<std::string> sampleFiles(const std::string& dir) {
  std::string cmd = std::string(ZOM_TOOLS_BINARY_DIR) + "/mesh2part --sample " + dir + " > /dev/null";
  // A failed command gives an empty list, which the caller's check for two files reports. The
  // tool's normal output is thrown away, while its error output stays visible.
  if (std::system(cmd.c_str()) != 0) return {};
  std::vector<std::string> files;
  DIR* d = ::opendir(dir.c_str());
  while (dirent* e = d ? ::readdir(d) : nullptr) {
    std::string n = e->d_name;
    // With position 0, rfind() can match only at the start of the name, so this is a test for the
    // beginning. Names that go on after .prt or .asm are taken too.
    if (n.rfind("sample.prt", 0) == 0 || n.rfind("sample.asm", 0) == 0) files.push_back(n);
  }
  if (d) ::closedir(d);
  std::sort(files.begin(), files.end());
  return files;
}

TEST(KqzctstLoaderEndToEnd, MeshWriterDocumentsSurviveCheckInAndReopen) {
  TempFolder folder;
  std::string samples = folder.path + "/samples";
  ASSERT_EQ(::mkdir(samples.c_str(), 0700), 0);
  std::vector<std::string> files = sampleFiles(samples);
  ASSERT_EQ(files.size(), 2u) << "mesh2part wrote no part and assembly";
  {
    // The block ends before the fork, so the child does not inherit an open database and has to
    // take everything from the files.
    xptr<jzvcTestDB> db(new jzvcTestDB(true));
    db->open(xstring(folder.path.c_str()));
    jzvcTestLoader loader(db.get());
    jzvcldUploader* up = loader.newUploader(nullptr, nullptr);
    for (const std::string& f : files) {
      ASSERT_TRUE(up->beginItem(f.c_str(), nullptr));
      ASSERT_TRUE(up->addFile("whole", 0, (samples + "/" + f).c_str()));
      ASSERT_TRUE(up->endItem());
    }
    xptr<jzvc::Result> r = up->run();
    loader.releaseUploader(up);
    ASSERT_EQ(failures(r.get()), "");
    // Both documents are checked in by one command, and the check-in must not lose the contents
    // stored just before it.
    xptr<jzvc::Result> in = Runner(db.get()).run("checkin " + files[0] + " " + files[1]);
    ASSERT_EQ(failures(in.get()), "");
  }
  // A new process opens the folder and writes what it reads back.
  pid_t child = ::fork();
  if (child == 0) {
    xptr<jzvcTestDB> db(new jzvcTestDB(true));
    db->open(xstring(folder.path.c_str()));
    jzvcTestLoader loader(db.get());
    // A failed expectation in the child would not reach the parent's test result, so the child
    // counts its faults and returns them as its exit code. Each file adds at most 2, so the sum of
    // 4 fits the 8 bits of an exit code. _exit() also keeps the child from running the destructors
    // of objects it inherited, the folder among them.
    int bad = 0;
    for (const std::string& f : files) {
      jzvcldDownloader* down = loader.newDownloader(true, nullptr);
      xptr<jzvc::DXRDocInfo> d = wsDoc(db.get(), f.c_str());
      if (!d || jzvc::DXRJZVDocInfo::_cast(d.get()) == nullptr) ++bad;  // checked in
      if (!down->beginItem(f.c_str(), nullptr) || !down->queueOpen("whole", 0)) {
        ++bad;
      } else if (zizFileDevice* s = down->openItem("whole", 0, nullptr)) {
        std::ofstream(folder.path + "/back-" + f, std::ios::binary) << drain(s);
      } else {
        ++bad;
      }
      loader.releaseDownloader(down);
    }
    ::_exit(bad);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // The exit code means something only when the child ended by itself. A child killed by a signal
  // fails here instead of being taken for one with no faults.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  for (const std::string& f : files) {
    std::string original = readFile(samples + "/" + f);
    // Keeps the comparison below from passing on two empty strings.
    EXPECT_GT(original.size(), 100u) << f;
    EXPECT_EQ(readFile(folder.path + "/back-" + f), original) << f;
  }
}

}  // namespace
