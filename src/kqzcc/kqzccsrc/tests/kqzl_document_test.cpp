// Cached document records: state bits, names, items, the index form.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "kqzcc/kqzccsrc/kqzl_cache.h"
#include "kqzcc/kqzccsrc/kqzl_cacheindex.h"
#include "kqzcc/kqzccsrc/kqzl_document.h"
#include "kqzcc/kqzccsrc/kqzl_policy.h"
#include "kqzcc/kqzccsrc/tests/kqzl_store_fixture.h"

namespace {

using namespace kqzltest;
using kqzcctest::text;
using namespace kqzcc;

// Names compare without case within a kind; UGC items without content need
// a download; secondary data is hidden, unlisted items go and no record is
// a ghost.
class TestPolicy : public KQZLCachePolicy {
 public:
  bool sameItem(const xstring& a, int32_t ka, const xstring& b, int32_t kb) override {
    return ka == kb && text(a.toLower()) == text(b.toLower());
  }
  void normaliseItemName(xstring& name, int32_t&) override { name = name.toLower(); }
  bool sameDocument(const xstring& a, const xstring& b) override { return text(a) == text(b); }
  void normaliseNames(xstring&, xstring&) override {}
  bool hideItem(KQZLDocument*, KQZLCachedFile* item) override { return item->kind() == kqzccKindSecondaryData; }
  bool itemNeedsDownload(KQZLDocument*, KQZLCachedFile* item) override { return item->kind() == kqzccKindUGC; }
  bool isGhost(KQZLDocument*) override { return false; }
  bool savedItemKeepsInstances(KQZLCachedFile* item) override { return item->hasSaved(); }
  bool afterServerUpdate(KQZLDocument*, KQZLContentHandleList*) override { return false; }
  bool keepUnlistedItem(KQZLDocument*, KQZLCachedFile*, KQZLContentHandleList*, bool&) override { return false; }
  KQZLCachedFile* createMissingItem(KQZLDocument*, const xstring&, int32_t) override { return nullptr; }
  bool settleItemForm(KQZLDocument*, const std::vector<KQZLCachedFile*>&) override { return false; }
};

class TestCache : public KQZLCache {
 public:
  TestCache() : KQZLCache(-1, false), core(&owner) { setListener(&policy); }
  kqzccConnectorCore* conflicts() override { return &core; }
  kqzcctest::Owner owner;
  RecordingCore core;
  TestPolicy policy;
};

class DocumentTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    ASSERT_TRUE(cache.locateFolders(xstring("WS1"), xstring("http://server"), false));
  }
  bool save(KQZLCachedFile* item, const std::string& bytes) {
    KQZLSavingFile saving(&cache);
    writeFile(saving.path(), bytes);
    return item->commitSaving(saving);
  }
  // The record written as the one item of "DOCS" and read into back.
  bool roundTrip(KQZLDocument& d, KQZLDocument& back) {
    const std::string path = tmp + "/index";
    KQZLIndexWriter w(path);
    if (!w.beginSection("DOCS", 1) || !w.beginItem("+") || !d.writeIndex(w) || !w.endSection() || !w.commit())
      return false;
    KQZLIndexReader r(nullptr, path + "");
    return r.beginSection("DOCS") == 1 && r.beginItem("+") && back.readIndex(r);
  }
  TestCache cache;
};

TEST_F(DocumentTest, FullNameFollowsTheNamesAcrossARename) {
  auto* d = new KQZLDocument(&cache, "m", "G");
  addRef(d);
  EXPECT_EQ(text(d->fullName()), "G/m");
  ASSERT_TRUE(d->rename("n", xstring()));
  EXPECT_EQ(text(d->fullName()), "n");
  EXPECT_EQ(text(d->key()), "n");
  release(d);
}

TEST_F(DocumentTest, RenameMovesTheSavedFolderAndKeepsItInsideSaved) {
  auto* d = new KQZLDocument(&cache, "m", xstring());
  addRef(d);
  ASSERT_TRUE(save(d->findItem("m", kqzccKindUGC, true), "body"));
  ASSERT_TRUE(d->hasSavedFolder());
  ASSERT_TRUE(d->rename("../../escape", xstring()));
  EXPECT_FALSE(std::filesystem::exists(cache.savedFolderPath("m")));
  const std::string moved = cache.savedFolderPath("../../escape");
  EXPECT_EQ(std::filesystem::path(moved).parent_path().string(), cache.pathOf(kqzlSavedFolder));
  EXPECT_TRUE(std::filesystem::is_directory(moved));
  EXPECT_EQ(readFile(d->item(0)->savedPath()), "body");
  release(d);
}

TEST_F(DocumentTest, StateBitsFollowTheItems) {
  auto* d = new KQZLDocument(&cache, "m", xstring());
  addRef(d);
  EXPECT_EQ(d->stateBits(), 0u);
  EXPECT_TRUE(d->isDisposable());

  KQZLCachedFile* ugc = d->findItem("m", kqzccKindUGC, true);
  EXPECT_TRUE(d->recomputeState());
  EXPECT_EQ(d->stateBits(), uint32_t(KQZL_DOC_NEEDSDOWNL));
  EXPECT_TRUE(cache.changed());

  ASSERT_TRUE(save(ugc, "x"));
  d->setStateBits(KQZL_DOC_READONLY | KQZL_DOC_TOUCHED);
  d->setFolder("/target");
  EXPECT_EQ(d->stateBits(), uint32_t(KQZL_DOC_MODLOC | KQZL_DOC_READONLY | KQZL_DOC_IS_PRIVATE | KQZL_DOC_HAS_FOLDER));
  EXPECT_FALSE(d->isDisposable());
  EXPECT_FALSE(d->recomputeState());

  ASSERT_TRUE(d->clearLocal());
  EXPECT_EQ(d->itemCount(), 0u);
  EXPECT_FALSE(d->hasStateBits(KQZL_DOC_MODLOC));
  release(d);
}

TEST_F(DocumentTest, ClearLocalKeepsASavedCopyBeingRead) {
  auto* d = new KQZLDocument(&cache, "m", xstring());
  addRef(d);
  KQZLCachedFile* item = d->findItem("m", kqzccKindUGC, true);
  ASSERT_TRUE(save(item, "x"));
  d->recomputeState();
  {
    KQZLContentHandle reading(item);
    d->clearLocal();
    EXPECT_EQ(d->itemCount(), 1u);
    EXPECT_TRUE(d->hasStateBits(KQZL_DOC_MODLOC));
    EXPECT_EQ(cache.core.codes().back(), "KQZL_DROP_FILE");
  }
  EXPECT_EQ(d->refCount(), 1);
  release(d);
}

TEST_F(DocumentTest, FindItemPrefersTheExactMatch) {
  auto* d = new KQZLDocument(&cache, "m", xstring());
  addRef(d);
  KQZLCachedFile* lower = d->findItem("part", kqzccKindNeutralData, true);
  KQZLCachedFile* upper = d->findItem("Part", kqzccKindNeutralData, false);
  EXPECT_EQ(upper, lower);  // the policy's match
  EXPECT_EQ(d->findItem("Other", kqzccKindNeutralData, false), nullptr);
  EXPECT_EQ(d->itemCount(), 1u);
  KQZLCachedFile* made = d->findItem("Other", kqzccKindNeutralData, true);
  EXPECT_EQ(text(made->name()), "other");  // normalised before it is made
  d->findItem("hidden", kqzccKindSecondaryData, true);
  d->findItem("m", kqzccKindUGC, true);
  EXPECT_EQ(d->itemNamesOfKind(kqzccKindNeutralData).size(), 2u);
  EXPECT_TRUE(d->itemNamesOfKind(kqzccKindSecondaryData).empty());
  d->removeItem(0);
  EXPECT_EQ(d->findItem("part", kqzccKindNeutralData, false), nullptr);
  release(d);
}

TEST_F(DocumentTest, IndexFormComesBack) {
  KQZLDocument back(&cache, xstring(), xstring());
  {
    KQZLDocument d(&cache, "m", "G");
    d.setFolder("/f");
    d.findItem("m", kqzccKindUGC, true);
    d.findItem("n", kqzccKindNeutralData, true);
    d.recomputeState();
    ASSERT_TRUE(roundTrip(d, back));
  }
  EXPECT_EQ(text(back.key()), "m");
  EXPECT_EQ(text(back.fullName()), "G/m");
  EXPECT_EQ(text(back.folder()), "/f");
  EXPECT_EQ(back.itemCount(), 2u);
  EXPECT_EQ(back.stateBits(), uint32_t(KQZL_DOC_HAS_FOLDER | KQZL_DOC_NEEDSDOWNL));
  EXPECT_EQ(back.hasInstances(), kqzlInstancesUndetermined);
}

TEST_F(DocumentTest, UnknownInstancesValueIsUndetermined) {
  const std::string path = tmp + "/index";
  // Without saved items a known value is not kept either, so only the
  // reading of values other than 1 and 2 shows here.
  for (int inst : {0, 7}) {
    {
      KQZLIndexWriter w(path);
      w.beginSection("DOCS", 1);
      w.beginItem("+");
      for (const char* key : {"MDL", "GEN", "OID", "TIME", "CLASS", "CLTIME", "FOLDER", "LOC"})
        w.writeString(key, key);
      w.writeInt("FLG", 0);
      w.writeInt("INST", inst);
      w.beginSection("ITEMS", 0);
      w.endSection();
      w.writeBool("PROP", false);
      w.endSection();
      ASSERT_TRUE(w.commit());
    }
    KQZLIndexReader r(nullptr, path);
    ASSERT_EQ(r.beginSection("DOCS"), 1);
    ASSERT_TRUE(r.beginItem("+"));
    KQZLDocument back(&cache, xstring(), xstring());
    ASSERT_TRUE(back.readIndex(r)) << inst;
    EXPECT_EQ(back.hasInstances(), kqzlInstancesUndetermined) << inst;
  }
}

}  // namespace

namespace {

xptr<jzvc::SeqItem> itemsOf(std::vector<const char*> names, const char* time = "1") {
  xptr<jzvc::SeqItem> items(new jzvc::SeqItem());
  for (size_t i = 0; i < names.size(); ++i)
    items->set(static_cast<xint>(i),
               xptr<jzvc::DocItem>(new jzvc::DocItem_i(kqzcc::kqzccKindNeutralData, names[i],
                                                       xstring(names[i], time), 1, time)));
  return items;
}

xptr<jzvc::DXRDocInfo> wsAnswer(const char* time, bool isNew, xptr<jzvc::SeqItem> items) {
  return xptr<jzvc::DXRDocInfo>(new jzvc::DXRWSDocInfo_i("m", xstring(), "O1", "part", time, xptr<stringdict>(),
                                                         items, isNew, false));
}

xptr<jzvc::DXRDocInfo> commonAnswer(const char* time) {
  return xptr<jzvc::DXRDocInfo>(new jzvc::DXRJZVDocInfo_i("m", xstring(), "O1", "part", time, xptr<stringdict>(),
                                                          itemsOf({}), "/lib"));
}

TEST_F(DocumentTest, ServerAnswersSetTheServerBits) {
  auto* d = new KQZLDocument(&cache, commonAnswer("1").get(), 0);
  addRef(d);
  EXPECT_EQ(d->stateBits() & 0x7c, uint32_t(KQZL_DOC_NOT_NEW | KQZL_DOC_READONLY | KQZL_DOC_IS_REMOTE));
  EXPECT_EQ(text(d->location()), "/lib");

  d->updateFromServer(wsAnswer("2", true, itemsOf({"a"})).get(), 0, nullptr, false);
  EXPECT_EQ(d->stateBits() & 0x7c, uint32_t(KQZL_DOC_IS_REMOTE));
  EXPECT_TRUE(d->location().isNull());

  // A private modification holds the known version.
  d->markPrivate();
  d->setStateBits(KQZL_DOC_READONLY);
  d->updateFromServer(commonAnswer("3").get(), 0, nullptr, false);
  EXPECT_EQ(text(d->timeStamp()), "2");
  EXPECT_TRUE(d->hasStateBits(KQZL_DOC_NOT_NEW | KQZL_DOC_IS_PRIVATE));
  d->updateFromServer(wsAnswer("3", false, itemsOf({"a"})).get(), 0, nullptr, false);
  EXPECT_FALSE(d->hasStateBits(KQZL_DOC_IS_PRIVATE)) << "writable again";
  EXPECT_EQ(text(d->timeStamp()), "3");

  d->detachFromServer();
  EXPECT_EQ(d->stateBits() & 0x7c, 0u);
  EXPECT_TRUE(d->objID().isNull());
  release(d);
}

TEST_F(DocumentTest, UnlistedItemsGoUnlessSaved) {
  auto* d = new KQZLDocument(&cache, wsAnswer("1", false, itemsOf({"a", "b", "c"})).get(), 0);
  addRef(d);
  ASSERT_EQ(d->itemCount(), 3u);
  ASSERT_TRUE(save(d->findItem("b", kqzccKindNeutralData, false), "saved"));
  EXPECT_TRUE(d->updateFromServer(wsAnswer("2", false, itemsOf({"c"})).get(), 0, nullptr, false));
  ASSERT_EQ(d->itemCount(), 2u);
  EXPECT_EQ(text(d->item(0)->name()), "b");
  EXPECT_EQ(text(d->item(1)->name()), "c");
  EXPECT_TRUE(d->hasStateBits(KQZL_DOC_MODLOC));
  release(d);
}

}  // namespace

namespace {

// The interface objects are snapshots: kept while the record stays as it
// is, built anew after a change; the properties travel through the index.
TEST_F(DocumentTest, InterfaceObjectsAreKeptUntilTheRecordChanges) {
  xptr<stringdict> props(stringdict::create());
  props->set("JZVNumber", xstring("N 1"));
  auto* d = new KQZLDocument(&cache,
                             xptr<jzvc::DXRDocInfo>(new jzvc::DXRWSDocInfo_i("m", xstring(), "O1", "part", "1", props,
                                                                             itemsOf({"m", "n"}), false, false))
                                 .get(),
                             0);
  addRef(d);
  ASSERT_TRUE(d->hasProperties());
  xptr<kqzcc::WSDocument> ws = d->makeWSDocument();
  ASSERT_TRUE(ws);
  EXPECT_EQ(d->makeWSDocument().get(), ws.get());
  EXPECT_EQ(d->makeDocument().get(), static_cast<kqzcc::Document*>(ws.get())) << "the WS object serves both";
  EXPECT_EQ(text(ws->getPropertyValue(xstring("JZVNumber"))), "N 1");
  EXPECT_TRUE(ws->IsModifiable());
  EXPECT_FALSE(ws->IsNew());
  xptr<kqzcc::SeqDocItemInfo> infos = d->makeItemInfos();
  EXPECT_EQ(d->makeItemInfos().get(), infos.get());
  EXPECT_EQ(infos->getarraysize(), 2);
  d->setFolder(xstring("/f"));
  xptr<kqzcc::WSDocument> after = d->makeWSDocument();
  EXPECT_NE(after.get(), ws.get());
  EXPECT_EQ(text(after->TargetFolder()), "/f");
  EXPECT_TRUE(ws->TargetFolder().isNull()) << "the old snapshot stays as it was";
  xptr<jzvc::DocDatabaseState> state(new jzvc::DocDatabaseState_i("O1", true, "someone", xstring()));
  d->setDbState(state.get());
  EXPECT_TRUE(d->makeWSDocument()->IsUpToDate());

  KQZLDocument back(&cache, xstring(), xstring());
  ASSERT_TRUE(roundTrip(*d, back));
  ASSERT_TRUE(back.hasProperties());
  xstring v;
  EXPECT_TRUE(back.properties()->get("JZVNumber", v));
  EXPECT_EQ(text(v), "N 1");
  d->detachFromServer();
  EXPECT_FALSE(d->hasProperties());
  release(d);
}

}  // namespace
