// The content transfer's request types: full constructors with narrow text,
// a decoded download request's plain members, the swapped setter table of
// the items collection, the table's cast, and a request carrying workspace
// module types.
#include "servertypes/ozvupload/ozvupload.h"

#include <gtest/gtest.h>

#include "servertypes/tests/st_test_support.h"

namespace {

using namespace ozvupload;

using Ozvupload = sttest::LiveBalanced;

using sttest::envelope;

// Plain members have no handle that could be null, so two marker values tell an element that was
// left out (unset) from one sent as xsi:null (null). Code that reads these members has to expect
// both besides real values.
TEST_F(Ozvupload, DecodedDownloadRequestPlainMembers) {
  struct Case {
    const char* name;
    const char* elements;
    xbool force;
    xint maxSize;
  };
  const Case kCases[] = {
      {"left out", "", XBOOL_UNSET, XINT_UNSET},
      {"null", "<ForceAfterConflicts xsi:null=\"true\"/>\n<CollectionMaxSize xsi:null=\"true\"/>\n", XBOOL_NULL,
       XINT_NULL},
      {"given", "<ForceAfterConflicts>true</ForceAfterConflicts>\n<CollectionMaxSize>4096</CollectionMaxSize>\n", 1,
       4096},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    xany v = sttest::read(envelope(std::string("<ozvupload-DownloadRequest xsi:type=\"ozvupload-DownloadRequest\">\n") +
                                   "<WSName>WS1</WSName>\n" + c.elements + "</ozvupload-DownloadRequest>\n"));
    DownloadRequest* r = DownloadRequest::_narrow(v.toObject());
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->WSName().narrowText(), "WS1");
    EXPECT_EQ(r->ForceAfterConflicts(), c.force);
    EXPECT_EQ(r->CollectionMaxSize(), c.maxSize);
    // No row sends a table, and for a member held by handle this shows as a null handle.
    EXPECT_TRUE(r->IDTable().isNull());
  }
}

TEST_F(Ozvupload, FullConstructorsTakeNarrowText) {
  xptr<NameToIDTable> table(NameToIDTable::_create());
  table->append(xptr<NameToIDCorrespondence>(new NameToIDCorrespondence_i("a.prt", "OID1")));
  // A null pointer and an empty text stay different: the first gives a null string, the second an
  // empty one. The checks on the second entry below depend on it.
  table->append(xptr<NameToIDCorrespondence>(new NameToIDCorrespondence_i(nullptr, "")));
  xptr<jzvc::SeqResolution> resolutions(jzvc::SeqResolution::_create());
  resolutions->append(xptr<jzvc::Resolution>(new jzvc::Resolution_i("C", "OVERWRITE", nullptr)));
  xptr<jzvc::DictDocNamingInstruction> naming(jzvc::DictDocNamingInstruction::_create());
  naming->set("a.prt", xptr<stringdict>(stringdict::create()));
  xptr<UploadRequest> up(new UploadRequest_i("WS1", nullptr, naming, resolutions, table));
  EXPECT_STREQ(up->WSName().narrowText(), "WS1");
  EXPECT_TRUE(up->Docs().isNull());
  xptr<NameToIDCorrespondence> second = up->IDTable()->get(1);
  EXPECT_TRUE(second->Name().isNull());
  EXPECT_TRUE(second->ObjID().isEmpty());
  sttest::roundTrip(xanyFromObject(up.get()), "upload request");

  // The table and the resolutions already belong to the upload request and are handed over again,
  // so both requests refer to the same objects.
  xptr<DownloadRequest> down(new DownloadRequest_i(nullptr, table, nullptr, nullptr, 0, 100, resolutions));
  EXPECT_TRUE(down->WSName().isNull());
  EXPECT_EQ(down->ForceAfterConflicts(), 0);
  EXPECT_EQ(down->CollectionMaxSize(), 100);
  // Comparing addresses shows that the constructor keeps the very sequence it was given and does
  // not copy its contents. A later change to that sequence would be seen through the request.
  EXPECT_EQ(down->Resolutions().get(), resolutions.get());

  xptr<stringseq> ids(stringseq::create());
  ids->append("S1");
  xptr<XMLCacheDescriptor> cache(new XMLCacheDescriptor_i("http://replica", "http://master", "V", "F", ids, nullptr));
  EXPECT_STREQ(cache->MasterUrl().narrowText(), "http://master");
  EXPECT_EQ(cache->StreamIds().get(), ids.get());
  // The text returned by the round trip is decoded once more to look at a single member. "F" was
  // the fourth constructor argument, so the check also covers the order in which the constructor
  // assigns its texts.
  xany back = sttest::read(sttest::roundTrip(xanyFromObject(cache.get()), "cache descriptor"));
  EXPECT_STREQ(XMLCacheDescriptor::_narrow(back.toObject())->FolderId().narrowText(), "F");
}

TEST_F(Ozvupload, ItemsCollectionSetsByName) {
  // The two members have different types, a sequence and a text, and the checks below look at each
  // one separately. Both can hold only if every element reaches the setter of its own name.
  xany v = sttest::read(envelope(
                        "<ozvupload-DownloadItemsCollection xsi:type=\"ozvupload-DownloadItemsCollection\">\n"
                        "<Items SOAP-ENC:arrayType=\"xsd:string[2]\">\n<entry>I1</entry>\n<entry>I2</entry>\n</Items>\n"
                        "<URL>http://server/collection/7</URL>\n"
                        "</ozvupload-DownloadItemsCollection>\n"));
  DownloadItemsCollection* c = DownloadItemsCollection::_narrow(v.toObject());
  ASSERT_NE(c, nullptr);
  EXPECT_STREQ(c->URL().narrowText(), "http://server/collection/7");
  EXPECT_EQ(c->Items()->count(), 2);
}

TEST_F(Ozvupload, TableCastComparesNames) {
  xptr<NameToIDCorrespondence> one(new NameToIDCorrespondence_i("a", "b"));
  // A single correspondence is not a table of them, and narrowing it must raise the mismatch
  // instead of returning a pointer of the wrong type.
  EXPECT_EQ(sttest::raised([&] { NameToIDTable::_narrow(one.get()); }),
            "ciplib::XTypeMismatch ozvupload::NameToIDTable");
  // Casting to the general object type succeeds and gives the address of the xobject part, hence
  // the static_cast on the expected side. For an unrelated type the same call answers null and
  // raises nothing.
  EXPECT_EQ(one->_castTo(xrttibasic::objectType()), static_cast<xobject*>(one.get()));
  EXPECT_EQ(one->_castTo(UploadRequest::_rtti()), nullptr);
}

}  // namespace
