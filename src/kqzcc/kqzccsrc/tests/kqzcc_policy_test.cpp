// The connector's cache policy: name comparison, the content form and what
// it hides and downloads, ghosts, and the items the policy adds or drops.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kqzcc/kqzccsrc/kqzcc_policy.h"
#include "kqzcc/kqzccsrc/kqzl_cache.h"
#include "kqzcc/kqzccsrc/kqzl_document.h"
#include "kqzcc/kqzccsrc/tests/kqzl_store_fixture.h"

namespace {

using namespace kqzltest;
using kqzcctest::text;
using namespace kqzcc;

// A cache driven by the real policy, with conflicts sent to a recording core. The owner is
// declared ahead of the core, so it is built before and destroyed after the core that holds its
// address.
class PolicyCache : public KQZLCache {
 public:
  // The listener is set in the body, not passed to the base, because the policy member doesn't
  // exist yet while the base constructor runs.
  PolicyCache() : KQZLCache(-1, false), core(&owner) { setListener(&policy); }
  kqzccConnectorCore* conflicts() override { return &core; }
  kqzcctest::Owner owner;
  RecordingCore core;
  kqzccCachePolicy policy;
};

struct Item {
  int32_t kind;
  const char* name;
};

// Builds a server answer for a document named "m". Null for objID or generic becomes a null
// string, not an empty one, which matters because the policy treats the two as different.
xptr<jzvc::DXRDocInfo> answer(const char* objID, const char* generic, std::vector<Item> list) {
  xptr<jzvc::SeqItem> items(new jzvc::SeqItem());
  for (size_t i = 0; i < list.size(); ++i)
    items->set(static_cast<xint>(i), xptr<jzvc::DocItem>(new jzvc::DocItem_i(list[i].kind, list[i].name,
                                                                             xstring(list[i].name, "1"), 1, "1")));
  return xptr<jzvc::DXRDocInfo>(new jzvc::DXRJZVDocInfo_i("m", generic ? xstring(generic) : xstring(),
                                                          objID ? xstring(objID) : xstring(), "part", "1",
                                                          xptr<stringdict>(), items, "/lib"));
}

class PolicyTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // A fatal failure here keeps the test body from running, so no test works on a cache without
    // its folders.
    ASSERT_TRUE(cache.locateFolders(xstring("WS1"), xstring("http://server"), false));
  }
  // The documents were made with the cache's address, so they are released while the cache and the
  // base fixture are still in place.
  void TearDown() override {
    for (KQZLDocument* d : made) release(d);
    StoreTest::TearDown();
  }
  // Takes one reference for the test and notes the document in made, so the plain pointer stays
  // good until TearDown.
  KQZLDocument* record(const char* objID, const char* generic, std::vector<Item> items) {
    auto* d = new KQZLDocument(&cache, answer(objID, generic, items).get(), 0);
    addRef(d);
    made.push_back(d);
    return d;
  }
  // Gives the item real saved content: the bytes must be at the saving path before the commit.
  // Tests use it where the policy treats saved and merely listed items differently.
  bool save(KQZLCachedFile* item) {
    KQZLSavingFile saving(&cache);
    writeFile(saving.path(), "saved");
    return item->commitSaving(saving);
  }
  PolicyCache cache;
  // Refers into cache, so it must stay declared after it.
  kqzccCachePolicy& policy = cache.policy;
  std::vector<KQZLDocument*> made;
};

TEST_F(PolicyTest, NamesCompareWithoutCase) {
  EXPECT_TRUE(policy.sameItem(xstring("Part.UGC"), kqzccKindUGC, xstring("part.ugc"), kqzccKindUGC));
  // Equal names are not enough: the kind is part of an item's identity.
  EXPECT_FALSE(policy.sameItem(xstring("a"), kqzccKindUGC, xstring("a"), kqzccKindUGCSection));
  EXPECT_FALSE(policy.sameItem(xstring("a"), kqzccKindUGC, xstring("b"), kqzccKindUGC));

  xstring name("STEP");
  int32_t kind = kqzccKindNeutralData;
  // Works on its arguments in place. The name of a neutral data item keeps its case, while the
  // same name as a UGC item is lowered to "step".
  policy.normaliseItemName(name, kind);
  EXPECT_EQ(text(name), "STEP");
  EXPECT_EQ(kind, kqzccKindNeutralData);
  kind = kqzccKindUGC;
  policy.normaliseItemName(name, kind);
  EXPECT_EQ(text(name), "step");

  // Two null names match, but null and empty do not, so a document without a generic differs from
  // one whose generic is "".
  EXPECT_TRUE(policy.sameDocument(xstring(), xstring()));
  EXPECT_FALSE(policy.sameDocument(xstring(), xstring("")));
  EXPECT_FALSE(policy.sameDocument(xstring("a"), xstring()));
  EXPECT_TRUE(policy.sameDocument(xstring("Gear"), xstring("gEAR")));
  EXPECT_FALSE(policy.sameDocument(xstring("gear"), xstring("gears")));

  xstring a("Model"), b("GENERIC");
  policy.normaliseNames(a, b);
  EXPECT_EQ(text(a), "model");
  EXPECT_EQ(text(b), "generic");
}

TEST_F(PolicyTest, FormDecidesHiddenAndDownloadedItems) {
  KQZLDocument* d = record("O1", nullptr, {{kqzccKindUGC, "m.ugc"}, {kqzccKindUGCSection, "s1"}});
  KQZLCachedFile* ugc = d->findItem(xstring("m.ugc"), kqzccKindUGC, false);
  KQZLCachedFile* sec = d->findItem(xstring("s1"), kqzccKindUGCSection, false);
  // Passing true makes findItem add the item when it is missing; with false a missing item answers
  // null.
  KQZLCachedFile* nd = d->findItem(xstring("step"), kqzccKindNeutralData, true);
  KQZLCachedFile* other = d->findItem(xstring("x"), kqzccKindSecondaryData, true);
  ASSERT_TRUE(ugc && sec && nd && other);
  // form: hide ugc, sec, nd, other; download ugc, sec, nd, other
  struct Row {
    // Just a label that picks the setup in the loop; the policy's own form is seen through its
    // answers. Row 0 hides the section and downloads the UGC item, row 1 does the reverse, and row
    // 2 hides nothing. Neutral data is downloaded in all three rows, secondary data in none.
    int32_t form;
    bool hide[4];
    bool download[4];
  } rows[] = {
      {0, {false, true, false, false}, {true, false, true, false}},
      {1, {true, false, false, false}, {false, true, true, false}},
      {2, {false, false, false, false}, {true, true, true, false}},
  };
  KQZLCachedFile* items[] = {ugc, sec, nd, other};
  for (const Row& r : rows) {
    // A saved UGC item decides the form over plain section items.
    std::vector<KQZLCachedFile*> given;
    if (r.form == 0) given = {ugc};
    if (r.form == 1) given = {sec};
    if (r.form == 2) {
      // Counting down keeps the positions still to visit unchanged when an item is removed, and
      // the test before the decrement copes with a count of zero.
      for (size_t i = d->itemCount(); i-- > 0;)
        if (d->item(i)->kind() == kqzccKindUGC || d->item(i)->kind() == kqzccKindUGCSection) d->removeItem(i);
      policy.afterServerUpdate(d, nullptr);
      // The two items are added again only after the update, since items present during it would
      // take part in deciding the form. The old pointers went with the removed items, so the table
      // is refilled too.
      ugc = d->findItem(xstring("m.ugc"), kqzccKindUGC, true);
      sec = d->findItem(xstring("s1"), kqzccKindUGCSection, true);
      items[0] = ugc;
      items[1] = sec;
    } else {
      // Both items are asked about after this call, so the rows rely on settling to leave these
      // unsaved items in the document.
      policy.settleItemForm(d, given);
    }
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(policy.hideItem(d, items[i]), r.hide[i]) << "form " << r.form << " item " << i;
      EXPECT_EQ(policy.itemNeedsDownload(d, items[i]), r.download[i]) << "form " << r.form << " item " << i;
    }
  }
}

TEST_F(PolicyTest, AfterServerUpdateDerivesTheFormAndAddsDownloadTypes) {
  // Plain sections alone make it sectioned; a saved UGC item wins over them.
  KQZLDocument* d = record("O1", nullptr, {{kqzccKindUGCSection, "s1"}, {kqzccKindUGCSection, "s2"}});
  EXPECT_EQ(policy.hideItem(d, d->findItem(xstring("s1"), kqzccKindUGCSection, false)), false);
  KQZLCachedFile* ugc = d->findItem(xstring("m.ugc"), kqzccKindUGC, true);
  ASSERT_TRUE(save(ugc));
  policy.afterServerUpdate(d, nullptr);
  EXPECT_FALSE(policy.hideItem(d, ugc));
  // The result tells whether the update changed something, so repeating it on a settled document
  // must give false.
  EXPECT_FALSE(policy.afterServerUpdate(d, nullptr)) << "nothing changes a second time";

  xptr<stringseq> types(stringseq::create());
  types->append(xstring("STEP"));
  types->append(xstring("IGES"));
  policy.setNDTypesOnDownload(types.get());
  types->append(xstring("later"));
  EXPECT_EQ(policy.ndTypesOnDownload()->count(), 2) << "the policy keeps a copy";
  // True because STEP and IGES are added now; the next update finds both and adds no duplicates.
  EXPECT_TRUE(policy.afterServerUpdate(d, nullptr));
  KQZLCachedFile* step = d->findItem(xstring("STEP"), kqzccKindNeutralData, false);
  ASSERT_NE(step, nullptr);
  EXPECT_NE(d->findItem(xstring("IGES"), kqzccKindNeutralData, false), nullptr);
  EXPECT_FALSE(policy.afterServerUpdate(d, nullptr));

  // No object identifier: no types are added.
  KQZLDocument* local = new KQZLDocument(&cache, xstring("local"), xstring());
  // Made without record, so the reference and the entry in made that TearDown needs are set up by
  // hand.
  addRef(local);
  made.push_back(local);
  local->findItem(xstring("m.ugc"), kqzccKindUGC, true);
  policy.afterServerUpdate(local, nullptr);
  EXPECT_EQ(local->findItem(xstring("STEP"), kqzccKindNeutralData, false), nullptr);

  // Null takes the list away, and the getter then answers null, not an empty sequence.
  policy.setNDTypesOnDownload(nullptr);
  EXPECT_EQ(policy.ndTypesOnDownload(), nullptr);
}

TEST_F(PolicyTest, SettleItemFormDropsTheOtherFormUnlessRead) {
  KQZLDocument* d = record("O1", nullptr, {});
  KQZLCachedFile* s1 = d->findItem(xstring("s1"), kqzccKindUGCSection, true);
  KQZLCachedFile* s2 = d->findItem(xstring("s2"), kqzccKindUGCSection, true);
  KQZLCachedFile* ugc = d->findItem(xstring("m.ugc"), kqzccKindUGC, true);
  ASSERT_TRUE(save(s1) && save(s2) && save(ugc));
  // Stands in for an open reader, which must keep the saved content from being dropped.
  s2->savedContent()->readers = 1;
  // Copied now, because the item is gone from the document after the settling below.
  std::string s1Path = s1->savedPath();

  EXPECT_TRUE(policy.settleItemForm(d, {ugc}));
  EXPECT_EQ(d->findItem(xstring("s1"), kqzccKindUGCSection, false), nullptr);
  EXPECT_FALSE(exists(s1Path));
  EXPECT_EQ(d->findItem(xstring("s2"), kqzccKindUGCSection, false), s2) << "a read saved item stays";
  EXPECT_TRUE(policy.hideItem(d, s2));
  s2->savedContent()->readers = 0;

  // Neutral data alone decides nothing.
  KQZLCachedFile* nd = d->findItem(xstring("STEP"), kqzccKindNeutralData, true);
  // The false result goes with an unchanged form: s2 is still hidden by the earlier choice of the
  // UGC item.
  EXPECT_FALSE(policy.settleItemForm(d, {nd}));
  EXPECT_TRUE(policy.hideItem(d, s2));
  // Sections in hand: the saved UGC item goes.
  EXPECT_TRUE(policy.settleItemForm(d, {s2}));
  EXPECT_EQ(d->findItem(xstring("m.ugc"), kqzccKindUGC, false), nullptr);
  EXPECT_FALSE(policy.hideItem(d, s2));
}

TEST_F(PolicyTest, GhostsAndUnlistedItems) {
  // Neutral data alone, with an object identifier and no generic, makes a ghost. The checks below
  // each change one thing: a UGC item, a generic name or the KQZL_DOC_MODLOC bit is enough to end
  // it.
  KQZLDocument* ndOnly = record("O1", nullptr, {{kqzccKindNeutralData, "STEP"}});
  EXPECT_TRUE(policy.isGhost(ndOnly));
  KQZLDocument* withUgc = record("O2", nullptr, {{kqzccKindNeutralData, "STEP"}, {kqzccKindUGC, "m.ugc"}});
  EXPECT_FALSE(policy.isGhost(withUgc));
  KQZLDocument* instance = record("O3", "gen", {{kqzccKindNeutralData, "STEP"}});
  EXPECT_FALSE(policy.isGhost(instance));
  ndOnly->setStateBits(KQZL_DOC_MODLOC);
  EXPECT_FALSE(policy.isGhost(ndOnly));

  KQZLDocument* local = new KQZLDocument(&cache, xstring("local"), xstring());
  addRef(local);
  made.push_back(local);
  // Without an object identifier a document is no ghost until it is marked as one.
  EXPECT_FALSE(policy.isGhost(local));
  local->markGhost();
  EXPECT_TRUE(policy.isGhost(local));

  // Starts false and is checked after the two refusals, so refusing to keep an item must not
  // report a change. Only the neutral data of the document with an object identifier is kept.
  bool changed = false;
  KQZLCachedFile* localNd = local->findItem(xstring("STEP"), kqzccKindNeutralData, true);
  EXPECT_FALSE(policy.keepUnlistedItem(local, localNd, nullptr, changed));
  KQZLCachedFile* ugc = withUgc->findItem(xstring("m.ugc"), kqzccKindUGC, false);
  EXPECT_FALSE(policy.keepUnlistedItem(withUgc, ugc, nullptr, changed));
  EXPECT_FALSE(changed);
  KQZLCachedFile* nd = withUgc->findItem(xstring("STEP"), kqzccKindNeutralData, false);
  EXPECT_TRUE(policy.keepUnlistedItem(withUgc, nd, nullptr, changed));

  // Being listed is not enough, the UGC item must be saved; neutral data answers false even when
  // saved.
  EXPECT_FALSE(policy.savedItemKeepsInstances(ugc));
  ASSERT_TRUE(save(ugc));
  EXPECT_TRUE(policy.savedItemKeepsInstances(ugc));
  ASSERT_TRUE(save(nd));
  EXPECT_FALSE(policy.savedItemKeepsInstances(nd));
}

TEST_F(PolicyTest, CreateMissingItemOnlyForNewNeutralData) {
  KQZLDocument* d = record("O1", nullptr, {{kqzccKindNeutralData, "STEP"}, {kqzccKindUGC, "m.ugc"}});
  // An item that already exists gives null, not the existing item, so null here does not mean that
  // the item is absent.
  EXPECT_EQ(policy.createMissingItem(d, xstring("STEP"), kqzccKindNeutralData), nullptr);
  EXPECT_EQ(policy.createMissingItem(d, xstring("other.ugc"), kqzccKindUGC), nullptr);
  EXPECT_EQ(d->findItem(xstring("other.ugc"), kqzccKindUGC, false), nullptr);
  // The new item is already part of the document when it is returned, with size 0 as nothing has
  // been fetched for it.
  KQZLCachedFile* made = policy.createMissingItem(d, xstring("IGES"), kqzccKindNeutralData);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(d->findItem(xstring("IGES"), kqzccKindNeutralData, false), made);
  EXPECT_EQ(made->size(), 0);
}

}  // namespace
