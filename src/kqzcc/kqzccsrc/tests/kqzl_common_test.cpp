// The common-space document table: least-recently-used eviction of
// unreferenced records, growth while all are held, lookups.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kqzcc/kqzccsrc/kqzcc_policy.h"
#include "kqzcc/kqzccsrc/kqzl_cache.h"
#include "kqzcc/kqzccsrc/kqzl_common.h"
#include "kqzcc/kqzccsrc/tests/kqzl_store_fixture.h"

namespace {

using namespace kqzltest;
using kqzcctest::text;

xptr<jzvc::DXRDocInfo> answer(const xstring& objID, const char* time = "1", bool properties = false) {
  xptr<stringdict> props;
  if (properties) props = xptr<stringdict>(stringdict::create());
  return xptr<jzvc::DXRDocInfo>(new jzvc::DXRJZVDocInfo_i("m", xstring(), objID, "part", time, props,
                                                          xptr<jzvc::SeqItem>(new jzvc::SeqItem()), "/lib"));
}

xstring id(int i) { return xstring("O", std::to_string(i).c_str()); }

class CommonTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    cache.setListener(&policy);
  }
  // Files O1 .. On, oldest first.
  void fill(KQZLCommonDocuments& table, int n) {
    for (int i = 1; i <= n; ++i) ASSERT_NE(table.recordCommonDocument(answer(id(i)).get()), nullptr);
  }
  KQZLCache cache{-1, false};
  kqzccCachePolicy policy;
};

TEST_F(CommonTest, TheNewRecordEvictsTheLeastRecentlyUsedUnreferenced) {
  KQZLCommonDocuments table(&cache);
  fill(table, 1001);
  ASSERT_EQ(table.size(), 1001u);
  // O1 used just now; O2 held by a listing.
  ASSERT_NE(table.findCommonDocument(id(1), false), nullptr);
  addRef(table.findCommonDocument(id(2), false));
  KQZLCommonDocument* o2 = table.findCommonDocument(id(2), false);

  ASSERT_NE(table.recordCommonDocument(answer(id(1002)).get()), nullptr);
  EXPECT_EQ(table.size(), 1001u);
  EXPECT_EQ(table.findCommonDocument(id(3), false), nullptr) << "the oldest unreferenced goes";
  EXPECT_NE(table.findCommonDocument(id(1), false), nullptr);
  EXPECT_EQ(table.findCommonDocument(id(2), false), o2);
  // Releasing the last reference does not delete a common-space record.
  release(o2);
  EXPECT_EQ(table.findCommonDocument(id(2), false), o2);
  EXPECT_EQ(table.newest(), o2);
}

TEST_F(CommonTest, AllReferencedGrows) {
  KQZLCommonDocuments table(&cache);
  fill(table, 1001);
  std::vector<KQZLCommonDocument*> held;
  for (int i = 1; i <= 1001; ++i) {
    held.push_back(table.findCommonDocument(id(i), false));
    addRef(held.back());
  }
  for (int i = 1002; i <= 1003; ++i) {
    held.push_back(table.recordCommonDocument(answer(id(i)).get()));
    ASSERT_NE(held.back(), nullptr);
    addRef(held.back());
  }
  EXPECT_EQ(table.size(), 1003u);
  // Once released they go again, oldest first, down to the limit.
  for (KQZLCommonDocument* d : held) release(d);
  ASSERT_NE(table.recordCommonDocument(answer(id(1004)).get()), nullptr);
  EXPECT_EQ(table.size(), 1001u);
  EXPECT_EQ(table.findCommonDocument(id(1), false), nullptr);
  EXPECT_EQ(table.findCommonDocument(id(3), false), nullptr);
  EXPECT_NE(table.findCommonDocument(id(4), false), nullptr);
}

TEST_F(CommonTest, LookupsAndFiledAnswers) {
  KQZLCommonDocuments table(&cache);
  KQZLCommonDocument* a = table.recordCommonDocument(answer(xstring("A"), "1").get());
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(table.recordCommonDocument(answer(xstring("A"), "2").get()), a);
  EXPECT_EQ(text(a->timeStamp()), "1") << "a filed record is not updated";
  EXPECT_EQ(table.recordCommonDocument(answer(xstring()).get()), nullptr);
  EXPECT_EQ(table.size(), 1u);

  EXPECT_EQ(table.findCommonDocument(xstring(), false), nullptr);
  EXPECT_EQ(table.findCommonDocument(xstring("B"), false), nullptr);
  EXPECT_EQ(table.findCommonDocument(xstring("A"), true), nullptr) << "no properties held";
  KQZLCommonDocument* b = table.recordCommonDocument(answer(xstring("B"), "1", true).get());
  EXPECT_EQ(table.oldest(), a);
  EXPECT_EQ(table.findCommonDocument(xstring("B"), true), b);
  EXPECT_EQ(table.findCommonDocument(xstring("A"), false), a);
  EXPECT_EQ(table.newest(), a);
  EXPECT_EQ(table.oldest(), b);
  table.reapplyPolicy();
}

TEST_F(CommonTest, InitMakesTheTable) {
  kqzcctest::Owner owner;
  RecordingCore core(&owner);
  KQZLCache started(-1, false);
  EXPECT_EQ(started.commonDocuments(), nullptr);
  ASSERT_TRUE(started.init(&core, xstring("WS1"), xstring("http://server"), false));
  ASSERT_NE(started.commonDocuments(), nullptr);
  KQZLCommonDocument* a = started.commonDocuments()->recordCommonDocument(answer(xstring("A")).get());
  ASSERT_NE(a, nullptr);
  addRef(a);
  started.setListener(&policy);  // asks every record again
  release(a);
}

}  // namespace

namespace {

xptr<jzvc::SeqObj> folderAnswer(bool properties, int documents) {
  xptr<jzvc::SeqObj> s(jzvc::SeqObj::_create());
  xptr<stringdict> props;
  if (properties) props = xptr<stringdict>(stringdict::create());
  s->append(xptr<jzvc::Obj>(new jzvc::FolderInfo_i(props, xstring("sub"))));
  for (int i = 1; i <= documents; ++i) s->append(xptr<jzvc::Obj>(answer(id(i), "1", properties).get()));
  s->append(xptr<jzvc::Obj>(new jzvc::Obj_i(xptr<stringdict>())));  // neither: skipped
  return s;
}

TEST_F(CommonTest, ListingsAreReplacedDroppedAndAskedAgainForProperties) {
  KQZLCommonDocuments table(&cache);
  EXPECT_EQ(table.getListing(xstring(), false), nullptr) << "no root yet";
  KQZLFolderListing* l = table.putListing(xstring("/lib"), folderAnswer(false, 2).get());
  ASSERT_EQ(l->objects()->getarraysize(), 3);
  EXPECT_NE(kqzcc::JZVFolderInfo::_narrow(l->objects()->get(0).get()), nullptr);
  EXPECT_NE(kqzcc::Document::_narrow(l->objects()->get(1).get()), nullptr);
  EXPECT_EQ(l->size(), 1u) << "the listing files its records by model name, and both are m";
  EXPECT_EQ(table.size(), 2u) << "and one in the table";
  EXPECT_EQ(table.getListing(xstring("/lib"), false), l);
  EXPECT_EQ(table.getListing(xstring("/lib"), true), nullptr) << "no properties: dropped";
  EXPECT_EQ(table.getListing(xstring("/lib"), false), nullptr);
  l = table.putListing(xstring("/lib"), folderAnswer(true, 1).get());
  EXPECT_EQ(table.getListing(xstring("/lib"), true), l);
  KQZLFolderListing* replaced = table.putListing(xstring("/lib"), folderAnswer(true, 2).get());
  EXPECT_EQ(table.getListing(xstring("/lib"), false), replaced);
  KQZLFolderListing* empty = table.putListing(xstring("/empty"), xptr<jzvc::SeqObj>(jzvc::SeqObj::_create()).get());
  EXPECT_EQ(table.getListing(xstring("/empty"), true), empty) << "an empty listing has all it needs";
  KQZLFolderListing* root = table.resetRoot(nullptr);
  ASSERT_EQ(root->objects()->getarraysize(), 1);
  EXPECT_EQ(text(kqzcc::JZVFolderInfo::_narrow(root->objects()->get(0).get())->Name()), "");
  EXPECT_EQ(table.getListing(xstring(), true), root);
  EXPECT_TRUE(table.dropListings());
  EXPECT_FALSE(table.dropListings());
  EXPECT_EQ(table.getListing(xstring("/lib"), false), nullptr);
  EXPECT_EQ(table.getListing(xstring(), false), root) << "the root stays";
}

}  // namespace
