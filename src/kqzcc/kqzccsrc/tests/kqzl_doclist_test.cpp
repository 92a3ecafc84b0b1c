// The workspace document list: merging the server's answers.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "kqzcc/kqzccsrc/kqzl_cache.h"
#include "kqzcc/kqzccsrc/kqzl_doclist.h"
#include "kqzcc/kqzccsrc/kqzl_document.h"
#include "kqzcc/kqzccsrc/kqzl_policy.h"
#include "kqzcc/kqzccsrc/tests/kqzl_store_fixture.h"

namespace {

using namespace kqzltest;
using kqzcctest::text;
namespace fs = std::filesystem;

// Keeps the renames the list hands over.
class RenameCore : public RecordingCore {
 public:
  using RecordingCore::RecordingCore;
  void notifyCritical(xobject* renamed) override {
    auto* dict = dynamic_cast<stringdict*>(renamed);
    ASSERT_NE(dict, nullptr);
    xstring key, value;
    for (xint i = 0; i < dict->count(); ++i)
      if (dict->keyAt(i, key) && dict->get(key.narrowText(), value)) renames[text(key)] = text(value);
  }
  std::map<std::string, std::string> renames;
};

class DocListTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    core = std::make_unique<RenameCore>(&owner);
    cache = std::make_unique<KQZLCache>(-1, false);
    ASSERT_TRUE(cache->init(core.get(), "WS1", "http://server", false));
    core->seen.clear();
  }
  KQZLWorkspaceDocuments& list() { return *cache->documents(); }
  static xptr<jzvc::DXRDocInfo> answer(const char* model, const char* objID, const char* generic = nullptr,
                                       const char* time = "1") {
    xptr<jzvc::SeqItem> items(new jzvc::SeqItem());
    items->set(0, xptr<jzvc::DocItem>(new jzvc::DocItem_i(0, model, xstring(objID ? objID : "x", ":c"), 3, time)));
    return xptr<jzvc::DXRDocInfo>(new jzvc::DXRWSDocInfo_i(model, generic ? xstring(generic) : xstring(),
                                                           objID ? xstring(objID) : xstring(), "part", time,
                                                           xptr<stringdict>(), items, false, false));
  }
  bool merge(std::vector<xptr<jzvc::DXRDocInfo>> answers, bool full = false,
             const std::vector<xstring>* names = nullptr) {
    xptr<jzvc::SeqDXRDocInfo> seq(new jzvc::SeqDXRDocInfo());
    for (size_t i = 0; i < answers.size(); ++i) seq->set(static_cast<xint>(i), answers[i]);
    modified.clear();
    return list().mergeServerList(seq.get(), names, 0, nullptr, full, modified);
  }
  // A record known only here.
  KQZLDocument* local(const char* model, const char* generic = nullptr) {
    auto* d = new KQZLDocument(cache.get(), model, generic ? xstring(generic) : xstring());
    list().addDocument(d);
    return d;
  }
  void save(KQZLDocument* d, const std::string& bytes) {
    KQZLSavingFile saving(cache.get());
    writeFile(saving.path(), bytes);
    ASSERT_TRUE(d->findItem(d->identifier(), 0, true)->commitSaving(saving));
    d->recomputeState();
  }
  std::vector<std::string> identifiers() {
    std::vector<std::string> out;
    for (size_t i = 0; i < list().size(); ++i) out.push_back(text(list().at(i)->identifier()));
    return out;
  }

  kqzcctest::Owner owner;
  std::unique_ptr<RenameCore> core;
  std::unique_ptr<KQZLCache> cache;
  std::vector<xstring> modified;
};

TEST_F(DocListTest, MergeCases) {
  enum Setup { Neither, Same, AOnly, BOnly, BothALocal, BothASaved, BothSaved };
  struct Case {
    const char* name;
    Setup setup;
    std::vector<std::string> ids;      // the list after the merge
    const char* objIDOfNew;            // the ObjID filed under "new"
    std::map<std::string, std::string> renames;
    std::vector<std::string> codes;
  };
  const Case cases[] = {
      {"neither", Neither, {"new"}, "O1", {}, {}},
      {"same", Same, {"new"}, "O1", {}, {}},
      {"A only", AOnly, {"new"}, "O1", {}, {}},
      {"B only: renamed", BOnly, {"new"}, "O1", {{"old", "new"}}, {}},
      {"A local and B", BothALocal, {"new"}, "O1", {{"old", "new"}}, {}},
      {"A saved, B not", BothASaved, {"new"}, "O1", {{"old", "new"}}, {}},
      {"both saved", BothSaved, {"new", "old"}, nullptr, {}, {"KQZL_DUPL_NAMES"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    if (k.setup == Same) {
      ASSERT_TRUE(merge({answer("new", "O1", nullptr, "0")}));
    }
    if (k.setup == AOnly) local("new");
    if (k.setup >= BOnly) {
      ASSERT_TRUE(merge({answer("old", "O1")}));
      KQZLDocument* b = list().findDocument("old");
      if (k.setup != BothASaved) save(b, "b's");
    }
    if (k.setup >= BothALocal) {
      KQZLDocument* a = local("new");
      if (k.setup >= BothASaved) save(a, "a's");
    }
    core->seen.clear();
    EXPECT_TRUE(merge({answer("new", "O1")}));
    EXPECT_EQ(identifiers(), k.ids);
    KQZLDocument* n = list().findDocument("new");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(text(n->objID()), k.objIDOfNew ? k.objIDOfNew : "<null>");
    if (k.objIDOfNew) {
      EXPECT_EQ(list().findDocumentByKey(k.objIDOfNew), n);
      EXPECT_EQ(text(n->timeStamp()), "1");
    }
    EXPECT_EQ(core->renames, k.renames);
    EXPECT_EQ(core->codes(), k.codes);
    if (k.setup == BOnly || k.setup == BothALocal) {
      // The item keeps its name; its folder follows the record.
      EXPECT_EQ(readFile(cache->savedFolderPath("new") + "/old.UGC"), "b's");
    }
    if (k.setup == BothASaved) {
      EXPECT_EQ(readFile(cache->savedFolderPath("new") + "/new.UGC"), "a's");
    }
    // A fresh folder for the next case.
    cache.reset();
    folder.reset();
    SetUp();
  }
}

TEST_F(DocListTest, UnlistedRecordsAreDetachedOnlyWhenConsidered) {
  ASSERT_TRUE(merge({answer("a", "O1"), answer("b", "O2"), answer("c", "O3")}));
  save(list().findDocument("b"), "b's");
  save(list().findDocument("c"), "c's");
  // Partial: only the named record is considered.
  std::vector<xstring> names = {"b"};
  merge({}, false, &names);
  EXPECT_TRUE(list().findDocument("a")->hasStateBits(KQZL_DOC_IS_REMOTE));
  EXPECT_FALSE(list().findDocument("b")->hasStateBits(KQZL_DOC_IS_REMOTE));
  EXPECT_TRUE(list().findDocument("b")->objID().isNull());
  EXPECT_EQ(list().findDocumentByKey("O2"), nullptr) << "the ObjID index follows a detach";
  // Full: a, with nothing of its own, goes; c keeps its saved content.
  merge({}, true);
  EXPECT_EQ(identifiers(), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(readFile(cache->savedFolderPath("c") + "/c.UGC"), "c's");
}

TEST_F(DocListTest, InstancesFollowTheirGenericButKeepSavedContents) {
  ASSERT_TRUE(merge({answer("g", "O1"), answer("i", "O2", "g"), answer("j", "O3", "g")}));
  save(list().findDocument("i"), "instance");
  // The generic disappears from a full listing.
  merge({answer("i", "O2", "g"), answer("j", "O3", "g")}, true);
  KQZLDocument* i = list().findDocument("i");
  ASSERT_NE(i, nullptr);
  EXPECT_TRUE(i->hasStateBits(KQZL_DOC_MODLOC));
  EXPECT_FALSE(i->hasStateBits(KQZL_DOC_IS_REMOTE));
  EXPECT_EQ(readFile(cache->savedFolderPath("i") + "/i.UGC"), "instance");
  EXPECT_EQ(core->codes(), std::vector<std::string>{"KQZL_DOC_MODLOC"});
  EXPECT_EQ(list().findDocument("j"), nullptr) << "detached, cleared and then disposable";
}

// Counts the records asked after an update.
class CountingPolicy : public KQZLCachePolicy {
 public:
  bool sameItem(const xstring&, int32_t, const xstring&, int32_t) override { return false; }
  void normaliseItemName(xstring&, int32_t&) override {}
  bool sameDocument(const xstring&, const xstring&) override { return false; }
  void normaliseNames(xstring&, xstring&) override {}
  bool hideItem(KQZLDocument*, KQZLCachedFile*) override { return false; }
  bool itemNeedsDownload(KQZLDocument*, KQZLCachedFile*) override { return false; }
  bool isGhost(KQZLDocument*) override { return false; }
  bool savedItemKeepsInstances(KQZLCachedFile*) override { return false; }
  bool afterServerUpdate(KQZLDocument*, KQZLContentHandleList*) override {
    ++asked;
    return false;
  }
  KQZLCachedFile* createMissingItem(KQZLDocument*, const xstring&, int32_t) override { return nullptr; }
  bool settleItemForm(KQZLDocument*, const std::vector<KQZLCachedFile*>&) override { return false; }
  int asked = 0;
};

TEST_F(DocListTest, ANewPolicyIsAskedForEveryRecord) {
  ASSERT_TRUE(merge({answer("a", "O1"), answer("b", "O2")}));
  CountingPolicy policy;
  cache->setListener(&policy);
  EXPECT_EQ(policy.asked, 2);
  cache->setListener(nullptr);
}

}  // namespace
