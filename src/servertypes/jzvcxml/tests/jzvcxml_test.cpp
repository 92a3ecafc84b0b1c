// The local storage index: read-write attributes through the interface
// (narrow text), an index written and read back equal, and the index's
// sequence replaced by itself.
#include "servertypes/jzvcxml/jzvcxml.h"

#include <gtest/gtest.h>

#include "servertypes/tests/st_test_support.h"

namespace {

using namespace jzvcxml;

using Jzvcxml = sttest::LiveBalanced;

xptr<LocalStorageInfo> entry(xint type, const char* name, const char* url, const char* dir) {
  xptr<LocalStorageInfo> e(LocalStorageInfo::_create());
  e->Type(type);
  e->Name(name);
  e->ServerUrl(url);
  e->LocalDir(dir);
  return e;
}

TEST_F(Jzvcxml, IndexReadsBackMemberForMember) {
  xptr<LocalStorageIndex> index(LocalStorageIndex::_create());
  xptr<LocalStorageInfoSeq> storages(LocalStorageInfoSeq::_create());
  storages->append(entry(1, "WS1", "http://server:8080/jzv", "/cache/ws1"));
  storages->append(entry(2, "Common", "http://server:8080/jzv", "/cache/pub"));
  storages->append(entry(1, nullptr, "", "/cache/unnamed"));
  index->LocalStorages(storages);
  std::string text = sttest::roundTrip(xanyFromObject(index.get()), "index");
  EXPECT_NE(text.find("<Name xsi:null=\"true\"/>"), std::string::npos) << "a null name stays null";

  xany back = sttest::read(text);
  LocalStorageIndex* read = LocalStorageIndex::_narrow(back.toObject());
  ASSERT_NE(read, nullptr);
  xptr<LocalStorageInfoSeq> s = read->LocalStorages();
  ASSERT_EQ(s->getarraysize(), 3);
  for (xint i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    xptr<LocalStorageInfo> a = storages->get(i), b = s->get(i);
    EXPECT_EQ(a->Type(), b->Type());
    EXPECT_EQ(a->Name().isNull(), b->Name().isNull());
    if (!a->Name().isNull()) {
      EXPECT_STREQ(a->Name().narrowText(), b->Name().narrowText());
    }
    EXPECT_STREQ(a->ServerUrl().narrowText(), b->ServerUrl().narrowText());
    EXPECT_STREQ(a->LocalDir().narrowText(), b->LocalDir().narrowText());
  }
}

TEST_F(Jzvcxml, InterfaceSetters) {
  xptr<LocalStorageInfo> e = entry(3, "n", "u", "d");
  e->Name(nullptr);
  EXPECT_TRUE(e->Name().isNull());
  e->Name("");
  EXPECT_TRUE(e->Name().isEmpty());
  EXPECT_EQ(e->Type(), 3);

  xptr<LocalStorageIndex> index(LocalStorageIndex::_create());
  xptr<LocalStorageInfoSeq> s(LocalStorageInfoSeq::_create());
  index->LocalStorages(s);
  EXPECT_EQ(s->refCount(), 2);
  index->LocalStorages(index->LocalStorages());
  EXPECT_EQ(s->refCount(), 2) << "attached once by the index";
  index->LocalStorages(nullptr);
  EXPECT_EQ(s->refCount(), 1);
}

}  // namespace
