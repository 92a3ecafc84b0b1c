#include "kqzcc/kqzccsrc/kqzl_cachefolder.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>

#include "kqzcc/kqzccsrc/kqzl_cachedfile.h"
#include "kqzcc/kqzccsrc/kqzl_cacheindex.h"
#include "kqzcc/kqzccsrc/tests/kqzl_store_fixture.h"

namespace {

using kqzcctest::text;
using kqzltest::exists;
using kqzltest::readFile;
using kqzltest::TestDoc;
using kqzltest::TestStore;
using kqzltest::writeFile;
using Strings = std::vector<std::string>;

class KqzlCacheStore : public kqzltest::StoreTest {
 protected:
  // An entry of the store with a file of that size in CACHE.
  KQZLCacheEntry* cachedEntry(TestStore& s, const char* id, int64_t size) {
    KQZLCacheEntry* e = s.acquireEntry(xstring(id), false);
    e->fileNumber = s.takeContentNumber();
    e->size = size;
    writeFile(s.cacheFilePath(e->fileNumber), std::string(static_cast<size_t>(size), 'c'));
    s.addCached(size);
    return e;
  }
  // A finished save of the bytes for the record.
  bool save(TestStore& s, KQZLCachedFile& record, const std::string& bytes) {
    KQZLSavingFile saving(&s);
    writeFile(saving.path(), bytes);
    return record.commitSaving(saving);
  }
  Strings ids(TestStore& s) {
    Strings out;
    for (KQZLCacheEntry* e = s.firstEntry(); e != nullptr; e = e->next) out.push_back(text(e->identifier));
    return out;
  }
};

// SAVING starts empty; SAVED, CACHE and what else the root holds stay. With
// recreate only the cache's own entries go.
TEST_F(KqzlCacheStore, LocateFoldersKeepsWhatIsNotOurs) {
  const std::string root = rootFor();
  for (const char* f : {"/SAVING", "/SAVED/box.prt", "/CACHE", "/DB", "/LD"})
    std::filesystem::create_directories(root + f);
  writeFile(root + "/SAVING/7", "half");
  writeFile(root + "/SAVED/box.prt/box.UGC", "saved");
  writeFile(root + "/CACHE/1", "cached");
  writeFile(root + "/DB/table", "db");
  writeFile(root + "/.cachinfo.tmp", "torn");
  {
    TestStore s;
    ASSERT_TRUE(locate(s));
    EXPECT_TRUE(s.isInitialised());
    EXPECT_EQ(s.root(), root);
    EXPECT_TRUE(std::filesystem::is_empty(root + "/SAVING"));
    EXPECT_EQ(readFile(root + "/SAVED/box.prt/box.UGC"), "saved");
    EXPECT_EQ(readFile(root + "/CACHE/1"), "cached");
    EXPECT_FALSE(exists(root + "/.cachinfo.tmp"));
    EXPECT_FALSE(locate(s));
    EXPECT_EQ(s.core.codes(), Strings{"KQZL_DUP_INIT"});
  }
  writeFile(root + "/.cachinfo", "index");
  {
    TestStore s;
    ASSERT_TRUE(locate(s, true));
    EXPECT_FALSE(exists(root + "/.cachinfo"));
    EXPECT_FALSE(exists(root + "/SAVED/box.prt"));
    EXPECT_FALSE(exists(root + "/CACHE/1"));
    EXPECT_FALSE(exists(root + "/LD"));
    EXPECT_EQ(readFile(root + "/DB/table"), "db");
    for (const char* f : {"/SAVING", "/SAVED", "/CACHE"}) EXPECT_TRUE(std::filesystem::is_directory(root + f)) << f;
  }
  // Removal never follows a symbolic link out of the cache.
  std::filesystem::create_directories(tmp + "/outside");
  writeFile(tmp + "/outside/precious", "mine");
  std::filesystem::create_directory_symlink(tmp + "/outside", root + "/LD");
  std::filesystem::create_directory_symlink(tmp + "/outside", root + "/SAVING/link");
  {
    TestStore s;
    ASSERT_TRUE(locate(s, true));
    EXPECT_FALSE(exists(root + "/LD"));
    EXPECT_EQ(readFile(tmp + "/outside/precious"), "mine");
  }
}

TEST_F(KqzlCacheStore, PlainFileInTheWayFails) {
  const std::string root = rootFor();
  writeFile(root + "/CACHE", "not a folder");
  TestStore s;
  EXPECT_FALSE(locate(s));
  EXPECT_FALSE(s.isInitialised());
  EXPECT_EQ(s.core.codes(), Strings{"KQZL_DIR_CREATE"});
  // A symbolic link is not taken for the folder either.
  std::filesystem::remove(root + "/CACHE");
  std::filesystem::create_directories(tmp + "/elsewhere");
  std::filesystem::create_directory_symlink(tmp + "/elsewhere", root + "/CACHE");
  TestStore t;
  EXPECT_FALSE(locate(t));
  EXPECT_TRUE(exists(tmp + "/elsewhere"));

  TestStore noRoot;
  kqzl_cachedir_create_root(nullptr);
  EXPECT_FALSE(locate(noRoot));
  EXPECT_EQ(noRoot.core.codes(), Strings{"KQZL_DIR_LOCATE"});
}

// One owner per cache: a second store, here or in another process, is
// refused and changes nothing.
TEST_F(KqzlCacheStore, SecondOwnerIsRefused) {
  TestStore owner;
  ASSERT_TRUE(locate(owner));
  const std::string root = owner.root();
  writeFile(root + "/SAVING/3", "in progress");
  writeFile(root + "/CACHE/9", "stray");
  const auto before = kqzltest::tree(root);

  TestStore second;
  EXPECT_FALSE(locate(second, true));
  EXPECT_EQ(second.core.codes(), Strings{"KQZL_DIR_LOCATE"});
  EXPECT_EQ(kqzltest::tree(root), before);

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TestStore other;
    const bool located = other.locateFolders(xstring("WS1"), xstring("http://server"), true);
    _exit(located ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(kqzltest::tree(root), before);
}

TEST_F(KqzlCacheStore, ResetFoldersKeepsEveryBackup) {
  const std::string root = rootFor();
  zizCSBuf backupBuf;
  ASSERT_TRUE(kqzl_cache_folder_for("http://server", "WS1.CORRUPTED", backupBuf));
  const std::string backup = backupBuf.c_str();
  std::filesystem::create_directories(root + "/DB");
  writeFile(root + "/DB/table", "db");
  writeFile(backup + "/.cachinfo", "earlier backup");

  TestStore s;
  ASSERT_TRUE(locate(s));
  writeFile(s.pathOf(kqzlIndexFileName), "damaged");
  writeFile(s.pathOf("SAVED", "kept"), "saved");
  cachedEntry(s, "v1", 10);
  ASSERT_TRUE(s.resetFolders(xstring("WS1.CORRUPTED"), xstring("http://server")));
  EXPECT_EQ(s.core.seen, Strings{"KQZL_OLDCACHE:2:" + backup + "-0"});
  EXPECT_EQ(readFile(backup + "/.cachinfo"), "earlier backup");
  EXPECT_EQ(readFile(backup + "-0/.cachinfo"), "damaged");
  EXPECT_EQ(readFile(backup + "-0/SAVED/kept"), "saved");
  EXPECT_TRUE(exists(backup + "-0/CACHE/1"));
  EXPECT_EQ(readFile(root + "/DB/table"), "db");
  EXPECT_FALSE(exists(root + "/.cachinfo"));
  EXPECT_FALSE(s.isInitialised());
  EXPECT_EQ(s.entryCount(), 0u);
  EXPECT_EQ(s.cachedTotal(), 0);
  EXPECT_EQ(s.nextContentNumber(), 1);
  // The lock stays with this store: it starts again on the same folder.
  ASSERT_TRUE(locate(s));
  TestStore intruder;
  EXPECT_FALSE(locate(intruder));

  // Nil texts: the cache's own entries go, nothing is moved.
  writeFile(s.pathOf(kqzlIndexFileName), "again");
  ASSERT_TRUE(s.resetFolders(xstring(), xstring()));
  EXPECT_FALSE(exists(root + "/.cachinfo"));
  EXPECT_FALSE(exists(root + "/SAVED"));
  EXPECT_EQ(readFile(root + "/DB/table"), "db");
  EXPECT_FALSE(exists(backup + "-1"));

  // A store that was never set up has no folder to touch.
  TestStore unset;
  EXPECT_TRUE(unset.resetFolders(xstring(), xstring()));
  EXPECT_FALSE(unset.openIndexReader());
  EXPECT_TRUE(unset.core.seen.empty());
}

// A backup folder on another file system cannot take the cache by renames:
// the store keeps its entries and stays set up.
TEST_F(KqzlCacheStore, BackupThatCannotBeMadeKeepsTheCache) {
  struct stat here, shm;
  if (::stat(tmp.c_str(), &here) != 0 || ::stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev)
    GTEST_SKIP() << "no second file system at /dev/shm";
  TestStore s;
  ASSERT_TRUE(locate(s));
  writeFile(s.pathOf(kqzlIndexFileName), "damaged");
  cachedEntry(s, "v1", 10);
  const testsupport::ScratchDir backup("/dev/shm", "kqzl_backup");
  setenv("QOR_KQZ_CACHE", backup.path().c_str(), 1);
  const bool reset = s.resetFolders(xstring("WS1.CORRUPTED"), xstring("http://server"));
  unsetenv("QOR_KQZ_CACHE");
  EXPECT_FALSE(reset);
  ASSERT_EQ(s.core.codes(), Strings{"KQZL_ERROR_OLDCACHE"});
  EXPECT_EQ(s.entryCount(), 1u);
  EXPECT_TRUE(s.isInitialised());
  EXPECT_EQ(readFile(s.pathOf(kqzlIndexFileName)), "damaged");
}

// File numbers in the index, files missing from CACHE, files nobody names.
TEST_F(KqzlCacheStore, ReadingTheCachedSection) {
  struct Case {
    const char* name;
    std::vector<int> numbers;   // FD per entry
    std::vector<int> files;     // present in CACHE
    int64_t next;
    bool incomplete;
    int64_t total;
  };
  const Case cases[] = {
      {"numbers 1, 5 and 0", {1, 5, 0}, {1, 5}, 6, false, 20},
      {"number 3 only", {3}, {3}, 4, false, 10},
      {"file missing", {1, 2}, {2}, 3, true, 10},
      {"stray files go", {2}, {2, 4, 7}, 3, false, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestStore s;
    ASSERT_TRUE(locate(s, true));
    std::string body = std::to_string(c.numbers.size()) + " Cached\n{\n";
    for (size_t i = 0; i < c.numbers.size(); ++i)
      body += " +\n  ID:v" + std::to_string(i) + "\n  FD:" + std::to_string(c.numbers[i]) + "\n  SZ:10\n  TM:?nil?\n";
    body += "}\n";
    writeFile(s.pathOf(kqzlIndexFileName), "h\nh\nh\n" + body);
    for (int f : c.files) writeFile(s.cacheFilePath(f), "0123456789");
    writeFile(s.pathOf("CACHE", "12.part"), "partial");
    {
      std::unique_ptr<KQZLIndexReader> r = s.openIndexReader();
      ASSERT_TRUE(r);
      EXPECT_EQ(s.indexReader(), r.get());
      ASSERT_TRUE(s.readCachedSection(*r));
    }
    EXPECT_EQ(s.indexReader(), nullptr);
    EXPECT_EQ(s.nextContentNumber(), c.next);
    EXPECT_EQ(s.core.codes(), c.incomplete ? Strings{"KQZL_CACHE_INCOMPL"} : Strings{});
    EXPECT_EQ(s.entryCount(), c.numbers.size());
    EXPECT_EQ(s.cachedTotal(), c.total);
    Strings left;
    for (const auto& e : std::filesystem::directory_iterator(s.pathOf("CACHE")))
      left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    Strings held;
    for (KQZLCacheEntry* e = s.firstEntry(); e; e = e->next)
      if (e->fileNumber > 0) held.push_back(std::to_string(e->fileNumber));
    std::sort(held.begin(), held.end());
    EXPECT_EQ(left, held);
  }
}

// Without an index the cache is new: nothing in CACHE is anybody's.
TEST_F(KqzlCacheStore, NoIndexMeansNewCache) {
  TestStore s;
  ASSERT_TRUE(locate(s));
  writeFile(s.cacheFilePath(4), "left over");
  EXPECT_FALSE(s.openIndexReader());
  EXPECT_FALSE(exists(s.cacheFilePath(4)));
}

TEST_F(KqzlCacheStore, MakeRoom) {
  // Limit 1000, 900 cached (the oldest 600 unused), a download of 200.
  {
    TestStore s(1000);
    ASSERT_TRUE(locate(s));
    KQZLCacheEntry* oldest = cachedEntry(s, "old", 600);
    s.releaseEntry(oldest, false, false);
    cachedEntry(s, "held", 300);
    TestDoc doc(&s, "m.prt");
    KQZLCachedFile record(&doc, xstring("it"), kqzcc::kqzccKindUGC);
    record.updateFromServer(xstring("new"), 200, xstring("1"), nullptr);
    KQZLDownloadBatch batch(&s);
    const std::string target = batch.targetFor(&record);
    ASSERT_FALSE(target.empty());
    writeFile(target, std::string(200, 'n'));
    EXPECT_TRUE(batch.finish(true));
    EXPECT_EQ(ids(s), (Strings{"held", "new"}));
    EXPECT_EQ(s.cachedTotal(), 500);
    EXPECT_TRUE(record.contentInCache());
    EXPECT_FALSE(record.needsDownload());
  }
  // Readers are never touched, even over the limit; references keep the entry.
  {
    TestStore s(100);
    ASSERT_TRUE(locate(s));
    KQZLCacheEntry* read = cachedEntry(s, "read", 300);
    s.acquireEntry(xstring("read"), true);
    s.releaseEntry(read, false, false);
    KQZLCacheEntry* referenced = cachedEntry(s, "ref", 300);
    s.makeRoom(50);
    EXPECT_EQ(ids(s), (Strings{"read", "ref"}));
    EXPECT_EQ(read->fileNumber, 1);
    EXPECT_EQ(referenced->fileNumber, 0);  // its file went, the entry stays
    EXPECT_EQ(s.cachedTotal(), 300);
  }
  // No limit: nothing goes.
  {
    TestStore s(-1);
    ASSERT_TRUE(locate(s));
    KQZLCacheEntry* e = cachedEntry(s, "a", 5000);
    s.releaseEntry(e, false, false);
    s.makeRoom(1 << 30);
    EXPECT_EQ(s.entryCount(), 1u);
  }
}

// Places of removed entries are taken again by new ones, across blocks of
// every size: the other entries keep their addresses and fields, and the
// "Cached" section written after it is the one written by a store that
// only ever made the entries that remain.
TEST_F(KqzlCacheStore, RemovedEntriesRoomIsTakenAgain) {
  struct Made {
    std::string id;
    KQZLCacheEntry* entry;
  };
  auto fill = [](KQZLCacheEntry* e, int i) {
    e->fileNumber = i;
    e->size = 10 * i;
    if (i % 2 != 0) e->timeStamp = xstring(std::to_string(i).c_str());
  };
  auto section = [](TestStore& s) {
    std::unique_ptr<KQZLIndexWriter> w = s.openIndexWriter();
    EXPECT_TRUE(s.writeCachedSection(*w));
    EXPECT_TRUE(w->commit());
    return readFile(s.pathOf(kqzlIndexFileName));
  };
  const int count = 40000;  // past the blocks that grow
  TestStore s;
  ASSERT_TRUE(locate(s, true));
  std::vector<Made> made;
  for (int i = 1; i <= count; ++i) {
    const std::string id = "c" + std::to_string(i);
    made.push_back({id, s.acquireEntry(xstring(id.c_str()), false)});
    fill(made.back().entry, i);
  }
  // Every third goes, and the first and the last.
  std::vector<Made> kept;
  for (size_t i = 0; i < made.size(); ++i) {
    if (i % 3 == 1 || i == 0 || i + 1 == made.size())
      EXPECT_TRUE(s.releaseEntry(made[i].entry, true, false));
    else
      kept.push_back(made[i]);
  }
  for (int i = count + 1; i <= count + count / 2; ++i) {
    const std::string id = "c" + std::to_string(i);
    kept.push_back({id, s.acquireEntry(xstring(id.c_str()), false)});
    fill(kept.back().entry, i);
  }
  ASSERT_EQ(s.entryCount(), kept.size());
  KQZLCacheEntry* e = s.firstEntry();
  for (const Made& k : kept) {
    ASSERT_EQ(e, k.entry) << k.id;
    ASSERT_EQ(s.findEntry(xstring(k.id.c_str())), k.entry);
    const int i = std::stoi(k.id.substr(1));
    ASSERT_EQ(text(e->identifier), k.id);
    ASSERT_EQ(e->fileNumber, i);
    ASSERT_EQ(e->size, 10 * i);
    ASSERT_EQ(e->timeStamp.isNull(), i % 2 == 0);
    ASSERT_EQ(e->references, 1);
    e = e->next;
  }
  EXPECT_EQ(e, nullptr);
  EXPECT_EQ(s.findEntry(xstring("c1")), nullptr);
  EXPECT_EQ(s.findEntry(xstring("c2")), nullptr);
  const std::string churned = section(s);

  s.closeFolders();
  ASSERT_TRUE(locate(s, true));
  for (const Made& k : kept) fill(s.acquireEntry(xstring(k.id.c_str()), false), std::stoi(k.id.substr(1)));
  EXPECT_EQ(section(s), churned);
}

// An entry of a nil identifier is filed over the one filed under the empty
// text before it; removing the older one frees its own place, never the
// newer one's.
TEST_F(KqzlCacheStore, EntryFiledOverIsRemovedByItsOwnPlace) {
  TestStore s;
  ASSERT_TRUE(locate(s));
  KQZLCacheEntry* older = s.acquireEntry(xstring(""), false);
  KQZLCacheEntry* newer = s.acquireEntry(xstring(), false);
  newer->size = 7;
  EXPECT_TRUE(s.releaseEntry(older, true, false));
  KQZLCacheEntry* next = s.acquireEntry(xstring("n"), false);
  EXPECT_EQ(next, older);  // the place freed is taken again
  EXPECT_EQ(newer->size, 7);
  EXPECT_TRUE(newer->identifier.isNull());
  EXPECT_EQ(ids(s), (Strings{"<null>", "n"}));
}

TEST_F(KqzlCacheStore, DownloadBatches) {
  TestStore s;
  ASSERT_TRUE(locate(s));
  TestDoc doc(&s, "m.prt");
  KQZLCachedFile a(&doc, xstring("a"), kqzcc::kqzccKindUGC);
  KQZLCachedFile b(&doc, xstring("b"), kqzcc::kqzccKindNeutralData);
  KQZLCachedFile none(&doc, xstring("c"), kqzcc::kqzccKindUGC);
  a.updateFromServer(xstring("va"), 0, xstring("1"), nullptr);
  b.updateFromServer(xstring("vb"), 0, xstring("1"), nullptr);
  {
    KQZLDownloadBatch batch(&s);
    const std::string ta = batch.targetFor(&a);
    EXPECT_EQ(ta, s.cacheFilePath(1));
    EXPECT_TRUE(batch.targetFor(&a).empty());
    EXPECT_TRUE(batch.targetFor(&none).empty());
    EXPECT_TRUE(a.downloadPending());
    const std::string tb = batch.targetFor(&b);
    writeFile(ta, "abc");
    writeFile(tb, "de");
    // Destroyed unfinished: the files go, the entries are released.
  }
  EXPECT_FALSE(exists(s.cacheFilePath(1)));
  EXPECT_FALSE(exists(s.cacheFilePath(2)));
  EXPECT_FALSE(a.downloadPending());
  EXPECT_EQ(a.entry()->references, 1);
  EXPECT_TRUE(s.core.seen.empty());

  KQZLDownloadBatch batch(&s);
  const std::string ta = batch.targetFor(&a);
  const std::string tb = batch.targetFor(&b);
  EXPECT_EQ(ta, s.cacheFilePath(3));  // numbers are never given twice
  writeFile(ta, "abcd");
  EXPECT_TRUE(batch.finish(true));
  EXPECT_TRUE(a.contentInCache());
  EXPECT_EQ(a.size(), 4);
  EXPECT_EQ(s.cachedTotal(), 4);
  EXPECT_TRUE(b.needsDownload());
  EXPECT_EQ(s.core.seen, Strings{"KQZL_FILE_EXISTS:2:" + tb});
  EXPECT_EQ(a.currentContentFile(), ta);
  EXPECT_EQ(text(a.contentFileTime()).substr(text(a.contentFileTime()).size() - 3), "000");
}

TEST_F(KqzlCacheStore, ContentHandles) {
  TestStore s;
  ASSERT_TRUE(locate(s));
  TestDoc doc(&s, "m.prt");
  KQZLCachedFile cached(&doc, xstring("c"), kqzcc::kqzccKindUGC);
  KQZLCachedFile saved(&doc, xstring("s"), kqzcc::kqzccKindUGC);
  KQZLCachedFile empty(&doc, xstring("e"), kqzcc::kqzccKindUGC);
  KQZLCacheEntry* e = cachedEntry(s, "vc", 3);
  cached.updateFromServer(xstring("vc"), 3, xstring("1"), nullptr);
  s.releaseEntry(e, false, false);
  ASSERT_TRUE(save(s, saved, "saved"));

  KQZLContentHandleList list(nullptr);
  auto* hc = new KQZLContentHandle(&cached);
  auto* hs = new KQZLContentHandle(&saved);
  auto* he = new KQZLContentHandle(&empty);
  list.add(hc);
  list.add(hs);
  list.add(he);
  EXPECT_EQ(hc->contentPath(), s.cacheFilePath(e->fileNumber));
  EXPECT_EQ(hs->contentPath(), saved.savedPath());
  EXPECT_TRUE(he->contentPath().empty());
  EXPECT_EQ(e->readers, 1);
  EXPECT_EQ(doc.references, 1);
  EXPECT_TRUE(saved.savedInUse());
  EXPECT_TRUE(list.noneShared());
  KQZLContentHandle second(&saved);
  EXPECT_FALSE(list.noneShared());
  // Being read, the saved content can be neither dropped nor replaced.
  EXPECT_FALSE(saved.dropSaved());
  EXPECT_EQ(s.core.codes(), Strings{"KQZL_DROP_FILE"});
  {
    KQZLSavingFile saving(&s);
    writeFile(saving.path(), "newer");
    EXPECT_FALSE(saved.commitSaving(saving));
    EXPECT_TRUE(exists(saving.path()));
  }
  EXPECT_EQ(readFile(saved.savedPath()), "saved");
  // makeRoom leaves an entry that is read.
  s.makeRoom(1 << 20);
  EXPECT_EQ(readFile(s.cacheFilePath(e->fileNumber)), "ccc");
  second.release();
  EXPECT_EQ(list.take(&saved), hs);
  EXPECT_EQ(list.take(&saved), nullptr);
  delete hs;
  EXPECT_FALSE(saved.savedInUse());
  EXPECT_EQ(doc.references, 0);
}

TEST_F(KqzlCacheStore, CommitSaving) {
  TestStore s;
  ASSERT_TRUE(locate(s));
  TestDoc doc(&s, "dir/../model.prt");
  KQZLCachedFile record(&doc, xstring("item"), kqzcc::kqzccKindUGCSection);
  record.updateFromServer(xstring("v1"), 0, xstring("1111"), nullptr);
  {
    KQZLSavingFile saving(&s);
    writeFile(saving.path(), "first!");
    ASSERT_TRUE(record.commitSaving(saving));
    EXPECT_TRUE(saving.path().empty());
    EXPECT_EQ(saving.size(), 0);
    EXPECT_TRUE(saving.fileTime().isNull());
  }
  // One safe component per name: the model's slash is no folder step.
  const std::string path = record.savedPath();
  EXPECT_EQ(path.rfind(s.pathOf("SAVED") + "/", 0), 0u);
  EXPECT_EQ(std::count(path.begin() + static_cast<long>(s.pathOf("SAVED").size()), path.end(), '/'), 2);
  EXPECT_EQ(path.substr(path.size() - 9), "/item.SEC");
  EXPECT_EQ(readFile(path), "first!");
  EXPECT_EQ(s.savedTotal(), 6);
  EXPECT_EQ(text(record.savedContent()->origin), "1111");
  EXPECT_EQ(record.size(), 6);
  EXPECT_EQ(record.currentContentFile(), path);

  ASSERT_TRUE(save(s, record, "second, longer"));
  EXPECT_EQ(readFile(path), "second, longer");
  EXPECT_EQ(s.savedTotal(), 14);

  // A file being saved that is missing changes nothing.
  {
    KQZLSavingFile saving(&s);
    EXPECT_FALSE(record.commitSaving(saving));
  }
  EXPECT_EQ(s.core.codes(), Strings{"KQZL_FILE_EXISTS"});
  // An abandoned save leaves nothing behind.
  std::string abandoned;
  {
    KQZLSavingFile saving(&s);
    abandoned = saving.path();
    writeFile(abandoned, "x");
  }
  EXPECT_FALSE(exists(abandoned));
  EXPECT_EQ(readFile(path), "second, longer");

  // A record without an entry gets a nil origin, set by the next update.
  KQZLCachedFile fresh(&doc, xstring("other"), kqzcc::kqzccKindUGC);
  ASSERT_TRUE(save(s, fresh, "abc"));
  EXPECT_TRUE(fresh.savedContent()->origin.isNull());
  EXPECT_TRUE(fresh.updateFromServer(xstring("v9"), 3, xstring("9"), nullptr));
  EXPECT_EQ(text(fresh.savedContent()->origin), "v9");

  EXPECT_TRUE(record.dropSaved());
  EXPECT_FALSE(exists(path));
  EXPECT_EQ(s.savedTotal(), 3);
  EXPECT_TRUE(record.dropSaved());
}

TEST_F(KqzlCacheStore, UpdateFromServer) {
  TestStore s;
  ASSERT_TRUE(locate(s));
  TestDoc doc(&s, "m.prt");
  KQZLCachedFile record(&doc, xstring("item"), kqzcc::kqzccKindUGC);
  EXPECT_FALSE(record.updateFromServer(xstring(), 1, xstring("1"), nullptr));
  EXPECT_TRUE(record.updateFromServer(xstring("v1"), 10, xstring("1"), nullptr));
  EXPECT_FALSE(record.updateFromServer(xstring("v1"), 10, xstring("1"), nullptr));
  EXPECT_FALSE(record.updateFromServer(xstring("v1"), 99, xstring("1"), nullptr));  // a known size stays
  EXPECT_EQ(record.entry()->size, 10);
  EXPECT_TRUE(record.updateFromServer(xstring("v1"), 10, xstring("2"), nullptr));
  EXPECT_TRUE(record.updateFromServer(xstring("v2"), 20, xstring("3"), nullptr));
  EXPECT_EQ(ids(s), (Strings{"v1", "v2"}));  // the old entry stays, unused
  EXPECT_EQ(s.findEntry(xstring("v1"))->references, 0);
  EXPECT_TRUE(record.forgetEntry());
  EXPECT_EQ(ids(s), (Strings{"v1"}));
  EXPECT_FALSE(record.forgetEntry());
}

// An upload the server accepted turns the saved content into the cached
// version, the saved file going once an index without it is kept; one it
// did not take, or one whose move fails, keeps it.
TEST_F(KqzlCacheStore, AcceptedUploads) {
  struct Case {
    const char* name;
    const char* reported;  // the identifier the server reports
    bool blockMove;
    bool accepted;
  };
  const Case cases[] = {
      {"new version: accepted", "v2", false, true},
      {"version held before: not taken", "v1", false, false},
      {"move fails: kept for the next update", "v2", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestStore s;
    ASSERT_TRUE(locate(s, true));
    TestDoc doc(&s, "m.prt");
    KQZLCachedFile record(&doc, xstring("item"), kqzcc::kqzccKindUGC);
    record.updateFromServer(xstring("v1"), 10, xstring("1"), nullptr);
    ASSERT_TRUE(save(s, record, "uploaded"));
    const std::string saved = record.savedPath();
    KQZLContentHandleList handles(nullptr);
    handles.add(new KQZLContentHandle(&record));
    if (c.blockMove) std::filesystem::create_directories(s.cacheFilePath(s.nextContentNumber()) + "/x");
    EXPECT_TRUE(record.updateFromServer(xstring(c.reported), 8, xstring("5"), &handles));
    EXPECT_EQ(record.hasSaved(), !c.accepted);
    // The index on disk still names the saved file until a new one is kept.
    EXPECT_TRUE(exists(saved));
    s.indexKept();
    EXPECT_EQ(exists(saved), !c.accepted);
    EXPECT_EQ(handles.size(), c.accepted ? 0u : 1u);
    EXPECT_EQ(doc.references, c.accepted ? 0 : 1);
    if (c.accepted) {
      EXPECT_TRUE(record.contentInCache());
      EXPECT_FALSE(record.needsDownload());
      EXPECT_EQ(readFile(record.currentContentFile()), "uploaded");
      EXPECT_EQ(record.entry()->size, 8);
      EXPECT_EQ(s.cachedTotal(), 8);
      EXPECT_EQ(s.savedTotal(), 0);
    } else {
      EXPECT_EQ(readFile(saved), "uploaded");
      EXPECT_EQ(s.savedTotal(), 8);
      EXPECT_EQ(s.core.codes(), c.blockMove ? Strings{"KQZL_FILE_MOVE"} : Strings{});
    }
  }
}

// A cached file's item in the index; a saved file that is gone drops that
// one saved content and the reading goes on.
TEST_F(KqzlCacheStore, CachedFileIndexItem) {
  TestStore s;
  ASSERT_TRUE(locate(s));
  TestDoc doc(&s, "m.prt");
  KQZLCachedFile withSaved(&doc, xstring("a"), kqzcc::kqzccKindUGC);
  KQZLCachedFile gone(&doc, xstring("b"), kqzcc::kqzccKindSecondaryData);
  withSaved.updateFromServer(xstring("va"), 3, xstring("7"), nullptr);
  ASSERT_TRUE(save(s, withSaved, "12345"));
  ASSERT_TRUE(save(s, gone, "xy"));
  const std::string path = s.pathOf("items");
  {
    KQZLIndexWriter w(path);
    w.beginSection("ITEMS", 2);
    w.beginItem(xstring("-"));
    withSaved.writeIndex(w);
    w.beginItem(xstring("-"));
    gone.writeIndex(w);
    w.endSection();
    ASSERT_TRUE(w.commit());
  }
  const std::string file = readFile(path);
  EXPECT_NE(file.find(" -\r\n  NAME:a\r\n  KIND:0\r\n  SAVED:t\r\n  ORIG_ID:7\r\n  ID:va\r\n"), std::string::npos);
  EXPECT_NE(file.find(" -\r\n  NAME:b\r\n  KIND:3\r\n  SAVED:t\r\n  ORIG_ID:?nil?\r\n  ID:?nil?\r\n"), std::string::npos);
  std::filesystem::remove(gone.savedPath());

  TestStore back;
  ASSERT_TRUE(back.locateFolders(xstring("WS2"), xstring("http://server"), false));
  std::filesystem::create_directories(back.pathOf("SAVED"));
  std::filesystem::copy(s.pathOf("SAVED"), back.pathOf("SAVED"), std::filesystem::copy_options::recursive);
  TestDoc backDoc(&back, "m.prt");
  KQZLIndexReader r(nullptr, path);
  ASSERT_EQ(r.beginSection("ITEMS"), 2);
  KQZLCachedFile ra(&backDoc), rb(&backDoc);
  EXPECT_FALSE(ra.seen());
  ASSERT_TRUE(r.beginItem(xstring("-")));
  ASSERT_TRUE(ra.readIndex(r));
  ASSERT_TRUE(r.beginItem(xstring("-")));
  ASSERT_TRUE(rb.readIndex(r));
  EXPECT_TRUE(r.endSection());
  EXPECT_TRUE(ra.hasSaved());
  EXPECT_EQ(ra.size(), 5);
  EXPECT_EQ(text(ra.entry()->identifier), "va");
  EXPECT_FALSE(rb.hasSaved());
  EXPECT_TRUE(rb.isEmpty());
  EXPECT_EQ(back.savedTotal(), 5);
  ASSERT_EQ(back.core.codes(), Strings{"KQZL_FILE_EXISTS"});
}

}  // namespace
