// The cache's start on a folder, its recovery from a damaged index, keeping
// the index and the mapping of the server's top folder.
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <string>

#include "kqzcc/kqzccsrc/kqzl_cache.h"
#include "kqzcc/kqzccsrc/kqzl_cacheindex.h"
#include "kqzcc/kqzccsrc/kqzl_doclist.h"
#include "kqzcc/kqzccsrc/kqzl_document.h"
#include "kqzcc/kqzccsrc/tests/kqzl_store_fixture.h"

namespace {

using namespace kqzltest;
using kqzcctest::text;
namespace fs = std::filesystem;

// A core whose critical listener gives a set answer (nil: no listener).
class AnsweringCore : public RecordingCore {
 public:
  using RecordingCore::RecordingCore;
  // Counts the questions, so a test can tell one question from none or several. A null answer
  // stands for the absent listener.
  xstring askCriticalListener() override {
    ++asked;
    return answer;
  }
  xstring answer;
  int asked = 0;
};

// The order of the members matters. The core takes the owner's address when it is built, and the
// cache is given the core's address in init, so the cache comes last and is destroyed first.
struct Cache {
  Cache() : core(&owner) {}
  // Pass a workspace as an explicit xstring when it is the only argument. A bare literal or
  // char16_t array converts to bool more readily than to xstring, so init("WS1") would land here
  // with recreate set to true.
  bool init(bool recreate = false) { return init("WS1", recreate); }
  bool init(const xstring& workspace, bool recreate = false) {
    return cache.init(&core, workspace, "http://server", recreate);
  }
  kqzcctest::Owner owner;
  AnsweringCore core;
  KQZLCache cache{-1, false};
};

class CacheTest : public StoreTest {
 protected:
  // A kept cache holding two records, one of them with a saved content,
  // and a file of the imitation database beside it.
  void makeKeptCache() {
    // The cache is local, so it has let go of the folder by the time the test opens its own.
    Cache c;
    ASSERT_TRUE(c.init());
    auto* a = new KQZLDocument(&c.cache, "a", xstring());
    auto* b = new KQZLDocument(&c.cache, "b", xstring());
    c.cache.documents()->addDocument(a);
    c.cache.documents()->addDocument(b);
    // The content is first written to the saving file's path; commitSaving then makes it the
    // item's saved file, which the tests find as SAVED/a/a.UGC.
    KQZLSavingFile saving(&c.cache);
    writeFile(saving.path(), "saved bytes");
    // The last argument true makes the item if the record has none yet, as here; the rename test
    // passes false to look without making one.
    ASSERT_TRUE(a->findItem("a", 0, true)->commitSaving(saving));
    a->recomputeState();
    ASSERT_TRUE(c.cache.keep());
    // Written after the keep and not by the cache, so the tests can show that recovery leaves
    // foreign files alone.
    writeFile(rootFor() + "/DB", "database");
  }
  void damageIndex() {
    const std::string index = rootFor() + "/" + kqzlIndexFileName;
    std::string bytes = readFile(index);
    // Needs an index with at least one item, which makeKeptCache provides. If the marker stands at
    // 100, the file is cut to 108 bytes, a few characters into the item.
    bytes.resize(bytes.find("  -") + 8);  // "DOCS" cut short inside its first item
    writeFile(index, bytes);
  }
};

TEST_F(CacheTest, StartsEmptyWithoutIndexAndReadsBackWhatItKept) {
  makeKeptCache();
  // Only the index goes; the saved content and the database file stay, so the start meets a folder
  // that is in use but has no index.
  fs::remove(rootFor() + "/" + kqzlIndexFileName);
  {
    Cache c;
    ASSERT_TRUE(c.init());
    EXPECT_EQ(c.core.codes(), std::vector<std::string>{"KQZL_EMPTY_CACHE"});
    EXPECT_EQ(c.cache.documents()->size(), 0u);
    EXPECT_FALSE(c.init()) << "a second init is refused";
    c.cache.documents()->addDocument(new KQZLDocument(&c.cache, "kept", "G"));
    // Set to false so that the second start has a kept state to bring back besides the record.
    c.cache.documents()->setConnected(false);
    ASSERT_TRUE(c.cache.keep());
  }
  // Opened after the block above has destroyed the first cache, since a second owner of the folder
  // is refused.
  Cache c;
  ASSERT_TRUE(c.init());
  EXPECT_TRUE(c.core.codes().empty());
  ASSERT_EQ(c.cache.documents()->size(), 1u);
  EXPECT_EQ(text(c.cache.documents()->at(0)->fullName()), "G/kept");
  EXPECT_FALSE(c.cache.documents()->connected());
}

TEST_F(CacheTest, AWorkspaceNamedBeyondAsciiFindsItsFolderInEveryLocale) {
  // A name from the server (wide text) that no "C" code set holds, kept in
  // one locale and started in the other; a new string each time, as each
  // start gets it (a string converts once and keeps the result).
  const char16_t kName[] = u"Entw\u00fcrfe \u03a9";
  const char* const kLocales[][2] = {{"C.UTF-8", "C"}, {"C", "C.UTF-8"}, {"C", "C"}};
  int round = 0;
  for (const auto& locales : kLocales) {
    SCOPED_TRACE(std::string(locales[0]) + " then " + locales[1]);
    // The rounds share one workspace folder, so the records of earlier rounds are still there. A
    // name per round, kept0, kept1 and kept2, makes sure that the record found is the one just
    // kept.
    const std::string kept = "kept" + std::to_string(round++);
    // Copied into a string, because a later setlocale call may overwrite the text that this one
    // returns.
    const std::string old = std::setlocale(LC_ALL, nullptr);
    {
      ASSERT_NE(std::setlocale(LC_ALL, locales[0]), nullptr);
      Cache c;
      ASSERT_TRUE(c.init(xstring(kName)));
      c.cache.documents()->addDocument(new KQZLDocument(&c.cache, kept.c_str(), "G"));
      ASSERT_TRUE(c.cache.keep());
    }
    ASSERT_NE(std::setlocale(LC_ALL, locales[1]), nullptr);
    Cache c;
    // The result is stored and the locale put back before the assertion, which leaves the function
    // when it fails.
    const bool started = c.init(xstring(kName));
    std::setlocale(LC_ALL, old.c_str());
    ASSERT_TRUE(started);
    EXPECT_TRUE(c.core.codes().empty()) << "its own folder, not a new empty one";
    bool found = false;
    for (size_t i = 0; i < c.cache.documents()->size(); ++i)
      found = found || text(c.cache.documents()->at(i)->fullName()) == "G/" + kept;
    EXPECT_TRUE(found) << "the document kept before";
    EXPECT_EQ(text(c.cache.documents()->workspace()->Name()), "Entw\xc3\xbcrfe \xce\xa9");
  }
}

TEST_F(CacheTest, DamagedIndexFollowsTheListenersAnswer) {
  struct Case {
    const char* answer;
    bool ok;
    std::vector<std::string> codes;
  };
  // "EXIT" refuses the start. The other three give the same codes and an empty cache, and differ
  // only in whether the backup holds a CACHE folder, checked at the end.
  const Case cases[] = {
      {"EXIT", false, {"KQZL_EXIT"}},
      {"IGNORE", true, {"KQZL_OLDCACHE", "KQZL_RECREATE_CACHE"}},
      {nullptr, true, {"KQZL_OLDCACHE", "KQZL_RECREATE_CACHE"}},
      {"other", true, {"KQZL_OLDCACHE", "KQZL_RECREATE_CACHE"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.answer ? k.answer : "no listener");
    makeKeptCache();
    damageIndex();
    const std::string backup = rootFor("WS1.CORRUPTED");
    // A backup left by the case before would satisfy the checks below, so it goes first.
    fs::remove_all(backup);
    Cache c;
    c.core.answer = k.answer ? xstring(k.answer) : xstring();
    EXPECT_EQ(c.init(), k.ok);
    EXPECT_EQ(c.core.asked, 1);
    EXPECT_EQ(c.core.codes(), k.codes);
    EXPECT_EQ(readFile(rootFor() + "/DB"), "database") << "the database is not the cache's";
    if (!k.ok) {
      // A refused start leaves the object uninitialised, so init may be called on it again, unlike
      // after a start that worked.
      EXPECT_FALSE(c.cache.isInitialised());
      c.core.answer = "IGNORE";
      EXPECT_TRUE(c.init()) << "the next start tries again";
      continue;
    }
    EXPECT_EQ(c.cache.documents()->size(), 0u);
    // The user's saved content survives every answer.
    EXPECT_EQ(readFile(backup + "/SAVED/a/a.UGC"), "saved bytes");
    // The saved content was moved, not copied: it is in the backup and no longer in the live
    // folder.
    EXPECT_FALSE(fs::exists(rootFor() + "/SAVED/a"));
    EXPECT_FALSE(fs::exists(backup + "/DB"));
    const bool ignored = k.answer && std::string(k.answer) == "IGNORE";
    // With "IGNORE" the backup has no CACHE folder; with no listener or an unknown answer it has
    // one.
    EXPECT_EQ(fs::exists(backup + "/CACHE"), !ignored);
  }
}

TEST_F(CacheTest, SecondOwnerIsRefusedAndChangesNothing) {
  makeKeptCache();
  Cache first;
  ASSERT_TRUE(first.init());
  // Taken after the first owner has started, so its own changes to the folder do not count against
  // the second.
  const auto before = tree(rootFor());
  Cache second;
  EXPECT_FALSE(second.init());
  EXPECT_EQ(second.core.codes().back(), "KQZL_INIT");
  EXPECT_EQ(tree(rootFor()), before);
}

TEST_F(CacheTest, KeepIfChangedWritesOnceAndRetriesAFailure) {
  Cache c;
  ASSERT_TRUE(c.init());
  const std::string index = rootFor() + "/" + kqzlIndexFileName;
  c.cache.markChanged();
  c.cache.keepIfChanged();
  ASSERT_TRUE(fs::exists(index));
  // With the index removed, its return or absence shows whether the next call wrote anything.
  fs::remove(index);
  c.cache.keepIfChanged();
  EXPECT_FALSE(fs::exists(index)) << "nothing changed since the last keep";

  // A directory in the way of the file being written fails the keep.
  fs::create_directories(index + kqzlIndexTempSuffix + "/x");
  c.cache.markChanged();
  c.cache.keepIfChanged();
  EXPECT_EQ(c.core.codes().back(), "KQZL_FAIL_TO_KEEP");
  EXPECT_FALSE(fs::exists(index));
  fs::remove_all(index + kqzlIndexTempSuffix);
  // Called without a new markChanged: the mark must have outlived the failed keep for the index to
  // come back.
  c.cache.keepIfChanged();
  EXPECT_TRUE(fs::exists(index)) << "the failed keep is due again";

  // A save keeps the index itself; the end of its operation writes nothing more.
  c.cache.markChanged();
  ASSERT_TRUE(c.cache.keep());
  fs::remove(index);
  c.cache.keepIfChanged();
  EXPECT_FALSE(fs::exists(index)) << "an explicit keep holds every change";
}

// A saved folder moved by a rename before the index caught up.
TEST_F(CacheTest, ARenameTheIndexNeverSawIsPutBack) {
  // Builds the server's answer for one document. The object ID stays "O1" whatever the model name,
  // so a second answer with another name reads as a rename of the same record.
  auto answer = [](const char* model) {
    xptr<jzvc::SeqItem> items(new jzvc::SeqItem());
    return xptr<jzvc::DXRDocInfo>(new jzvc::DXRWSDocInfo_i(model, xstring(), "O1", "part", "1", xptr<stringdict>(),
                                                           items, false, false));
  };
  auto merge = [&](Cache& c, const char* model) {
    xptr<jzvc::SeqDXRDocInfo> seq(new jzvc::SeqDXRDocInfo());
    seq->set(0, answer(model));
    std::vector<xstring> modified;
    c.cache.documents()->mergeServerList(seq.get(), nullptr, 0, nullptr, true, modified);
  };
  const std::string moves = rootFor() + "/" + kqzlMovesFileName;
  enum After { kNotKept, kKeptNoteLeft, kOldNameSavedAgain, kNewFolderInUse };
  // Indexed by the enumeration above, so both lists have to keep the same order.
  const char* const told[] = {"not kept", "kept, the note left behind", "the old name saved again, not kept",
                              "the new name's folder in use, not kept"};
  for (const After after : {kNotKept, kKeptNoteLeft, kOldNameSavedAgain, kNewFolderInUse}) {
    const bool keptAfterRename = after == kKeptNoteLeft;
    SCOPED_TRACE(told[after]);
    fs::remove_all(rootFor());
    {
      Cache c;
      ASSERT_TRUE(c.init());
      merge(c, "old");
      KQZLDocument* d = c.cache.documents()->findDocument("old");
      KQZLSavingFile saving(&c.cache);
      writeFile(saving.path(), "the user's");
      ASSERT_TRUE(d->findItem("old", 0, true)->commitSaving(saving));
      // This index knows the record as "old"; unless a later keep follows, the next start reads
      // this one.
      ASSERT_TRUE(c.cache.keep());
      if (after == kNewFolderInUse) {
        // The rename fails, and the start must not take it for one made.
        fs::create_directories(rootFor() + "/SAVED/new");
        writeFile(rootFor() + "/SAVED/new/left", "stray");
      }
      // The merge renames the record and moves SAVED/old to SAVED/new, while the file in it stays
      // old.UGC. If the move succeeds, a note of it remains in the moves file until a keep.
      merge(c, "new");
      ASSERT_EQ(fs::exists(rootFor() + "/SAVED/new/old.UGC"), after != kNewFolderInUse);
      ASSERT_EQ(fs::exists(moves), after != kNewFolderInUse);
      if (keptAfterRename) {
        // A kill between the keep and the removal of the note.
        const std::string note = readFile(moves);
        ASSERT_TRUE(c.cache.keep());
        EXPECT_FALSE(fs::exists(moves)) << "a keep holds every move";
        writeFile(moves, note);
      }
      if (after == kOldNameSavedAgain) {
        // A record that takes the old name makes its saved folder anew.
        auto* other = new KQZLDocument(&c.cache, "old", xstring());
        c.cache.documents()->addDocument(other);
        KQZLSavingFile again(&c.cache);
        writeFile(again.path(), "not kept");
        // SAVED/old now exists again with other bytes, so the start has to put the moved folder
        // back in its place; the check at the end wants the first content.
        ASSERT_TRUE(other->findItem("old", 0, true)->commitSaving(again));
      }
    }  // killed: no keep at the end
    Cache c;
    ASSERT_TRUE(c.init());
    EXPECT_TRUE(c.core.codes().empty());
    // The index decides the name. Kept after the rename it says "new" and the folder stays where
    // it is; otherwise it says "old" and the folder has to return.
    const char* model = keptAfterRename ? "new" : "old";
    KQZLDocument* d = c.cache.documents()->findDocument(model);
    ASSERT_NE(d, nullptr);
    ASSERT_NE(d->findItem("old", 0, false), nullptr);
    ASSERT_TRUE(d->findItem("old", 0, false)->hasSaved());
    EXPECT_EQ(readFile(d->findItem("old", 0, false)->savedPath()), "the user's");
    // The note has served its purpose once the start has settled the move, so it must not be there
    // for the next one.
    EXPECT_FALSE(fs::exists(moves));
  }
}

TEST(CachePathMapping, MapsThePlainRootText) {
  KQZLCache cache(-1, false);
  EXPECT_EQ(text(cache.rootPath()), "/");
  EXPECT_EQ(text(cache.mapServerPath("/a")), "/a");
  cache.setRootPath("/");
  EXPECT_EQ(text(cache.rootPath()), "/");
  // The brackets, star and question mark would act as a pattern if the root were matched as one.
  // They have to count as plain characters.
  cache.setRootPath("/top[1]*?");
  struct Row {
    const char* path;
    const char* server;
    const char* displayed;
  };
  // To the server, a leading "/" gives way to the root: "/a/b" becomes "/top[1]*?" plus "a/b". For
  // display, a leading root gives way to "/": "/top[1]*?/x" becomes "/" plus "/x", hence "//x". A
  // relative path stays as it is, and "/top1x" would fit the root only as a pattern.
  const Row rows[] = {
      {"/", "/top[1]*?", "/"},
      {"/a/b", "/top[1]*?a/b", "/a/b"},
      {"rel", "rel", "rel"},
      {"/top[1]*?/x", "/top[1]*?top[1]*?/x", "//x"},
      {"/top1x", "/top[1]*?top1x", "/top1x"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(text(cache.mapServerPath(r.path)), r.server) << r.path;
    EXPECT_EQ(text(cache.displayedPath(r.path)), r.displayed) << r.path;
  }
  // Null stays null and does not turn into the root.
  EXPECT_TRUE(cache.mapServerPath(xstring()).isNull());
  EXPECT_TRUE(cache.displayedPath(xstring()).isNull());
  // A null root sets the mapping back to "/", after which the old root is ordinary text in a path.
  cache.setRootPath(xstring());
  EXPECT_EQ(text(cache.rootPath()), "/");
  EXPECT_EQ(text(cache.displayedPath("/top[1]*?/x")), "/top[1]*?/x");
}

}  // namespace
