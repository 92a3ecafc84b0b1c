// The workspace module's types: casts along the hierarchy, the exception's
// casts, the full constructors' orders, the in-band marks through accessors
// and serialization setters, a hand-written reply envelope, and a folder
// listing whose elements are of several types.
#include "servertypes/jzvc/jzvc.h"

#include <gtest/gtest.h>

#include "servertypes/tests/st_test_support.h"
#include "basictk/life/zom_life.h"
#include "zaz/cipstd/xkeep.h"

namespace {

using Jzvc = sttest::LiveBalanced;

// Builds a new dictionary for the caller, who ends up with its one reference. Tests rely on that
// when they count references afterwards.
xptr<stringdict> props(std::initializer_list<std::pair<const char*, const char*>> kv) {
  xptr<stringdict> d(stringdict::create());
  for (auto& p : kv) d->set(p.first, p.second);
  return d;
}

// A document info with a null generic name, null properties and null content items. The time stamp
// is 1700000000 seconds followed by "000".
xptr<jzvc::DXRJZVDocInfo> jzvDoc() {
  return xptr<jzvc::DXRJZVDocInfo>(new jzvc::DXRJZVDocInfo_i("a.prt", xstring(), "OID1", "ozv.dxr.DXRDocument",
                                                             "1700000000000", nullptr, nullptr, "/Parts"));
}

// Asks one object for a view of itself as many types. The expected addresses come from static_cast
// to exactly the type asked for, because with several bases a part of the object may lie at
// another address than the object, and the comparison is made on void pointers.
TEST_F(Jzvc, CastsAlongTheHierarchy) {
  xptr<jzvc::DXRJZVDocInfo> doc = jzvDoc();
  xobject* o = doc.get();
  // A second descriptor object with an ancestor's name stands for that ancestor.
  static xrttistruct* twin = [] {
    // Made once and kept for the life of the process. It shares only the name with the real
    // jzvc::Obj descriptor, so the row that uses it passes only if the cast compares names and not
    // just descriptor addresses.
    auto* d = new xrttistruct;
    d->init("jzvc::Obj", true, 0, nullptr, 0, nullptr);
    return d;
  }();
  struct Case {
    const char* name;
    const xrtti* type;
    void* expected;
  };
  const Case kCases[] = {
      {"own type", jzvc::DXRJZVDocInfo::_rtti(), static_cast<jzvc::DXRJZVDocInfo*>(doc.get())},
      {"parent", jzvc::DXRDocInfo::_rtti(), static_cast<jzvc::DXRDocInfo*>(doc.get())},
      {"grandparent", jzvc::Obj::_rtti(), static_cast<jzvc::Obj*>(doc.get())},
      {"root", jzvc::Root::_rtti(), static_cast<jzvc::Root*>(doc.get())},
      {"a sibling", jzvc::DXRWSDocInfo::_rtti(), nullptr},
      {"unrelated", jzvc::XJZVC::_rtti(), nullptr},
      {"a basic type", xrttibasic::intType(), nullptr},
      {"object", xrttibasic::objectType(), o},
      {"twin of an ancestor", twin, static_cast<jzvc::Obj*>(doc.get())},
      {"none", nullptr, nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(o->_castTo(c.type), c.expected);
  }
  EXPECT_EQ(jzvc::Obj::_narrow(o), static_cast<jzvc::Obj*>(doc.get()));
  EXPECT_EQ(jzvc::Root::_cast(o), static_cast<jzvc::Root*>(doc.get()));
  EXPECT_EQ(jzvc::DXRWSDocInfo::_cast(o), nullptr);
  // The same mismatch has two outcomes: _cast answers null, while _narrow raises an exception that
  // names the type asked for.
  EXPECT_EQ(sttest::raised([&] { jzvc::DXRWSDocInfo::_narrow(o); }), "ciplib::XTypeMismatch jzvc::DXRWSDocInfo");
  // Null is no mismatch: it narrows to null without raising. The unset mark also passes through
  // and is still recognizable as the mark afterwards.
  EXPECT_EQ(jzvc::Obj::_narrow(nullptr), nullptr);
  EXPECT_EQ(xobjectOf(jzvc::Obj::_narrow(XOBJ_UNSET)), XOBJ_UNSET);

  xptr<jzvc::XJZVC> e(jzvc::XJZVC::_create());
  // The exception stands outside the Root hierarchy, so it casts to the general object type but
  // not to Root.
  EXPECT_EQ(e->_castTo(jzvc::Root::_rtti()), nullptr);
  EXPECT_EQ(e->_castTo(xrttibasic::objectType()), static_cast<xobject*>(e.get()));
  EXPECT_EQ(jzvc::XJZVC::_rtti()->baseCount(), 0);
}

// The arguments are positional and many share a type, so a swapped pair would still compile. The
// five texts all differ and the two flags are 1 and 0, which makes a swap show up in the getters.
TEST_F(Jzvc, FullConstructorsStoreEveryArgument) {
  xptr<stringdict> p = props({{"JZVNumber", "0001"}});
  xptr<jzvc::SeqItem> items(jzvc::SeqItem::_create());
  xptr<jzvc::DXRWSDocInfo> d(new jzvc::DXRWSDocInfo_i("m.prt", "gen.prt", "OID", "cls", "1000", p, items, 1, 0));
  EXPECT_STREQ(d->ModelName().narrowText(), "m.prt");
  EXPECT_STREQ(d->GenericName().narrowText(), "gen.prt");
  EXPECT_STREQ(d->ObjID().narrowText(), "OID");
  EXPECT_STREQ(d->ClassType().narrowText(), "cls");
  EXPECT_STREQ(d->TimeStamp().narrowText(), "1000");
  EXPECT_EQ(jzvc::Obj::_narrow(d.get())->Properties().get(), p.get()) << "held by the Obj_i part";
  EXPECT_EQ(d->ContentItems().get(), items.get());
  EXPECT_EQ(d->IsNew(), 1);
  EXPECT_EQ(d->IsModifiedInWS(), 0);
  // One reference is p's own and the other is the document's; the temporaries made for the
  // constructor call and the getter are gone by now.
  EXPECT_EQ(p->refCount(), 2);

  xptr<jzvc::WS> named(new jzvc::WS_i("WS1"));
  // A null name has to stay null and not turn into an empty text.
  xptr<jzvc::WS> unnamed(new jzvc::WS_i(static_cast<const char*>(nullptr)));
  EXPECT_STREQ(named->Name().narrowText(), "WS1");
  EXPECT_TRUE(unnamed->Name().isNull());

  xptr<jzvc::Conflict> c(new jzvc::Conflict_i(3, "CODE", "text", nullptr, nullptr));
  EXPECT_EQ(c->Severity(), 3);
  EXPECT_TRUE(c->AppliesTo().isNull());
}

// Follows the null and unset marks along three paths to the same attribute: the accessors of the
// class, the serialization entry that a reply is stored through, and the descriptor's attribute. A
// mark written through one must read the same through the others.
TEST_F(Jzvc, MarksThroughAccessorsAndSetters) {
  xptr<jzvc::DocItem_i> item(jzvc::DocItem::_create());
  EXPECT_EQ(item->Kind(), XINT_UNSET) << "a member a reply leaves out reads as unset";
  EXPECT_TRUE(item->Name().isNull());
  xrttistruct* type = jzvc::DocItem::_rtti();
  zazSoapTypeHandler* h = zazSoapTypeHandler::of(type);
  zazSoapNamedEntry* kind = h->findEntry("Kind");
  zazSoapNamedEntry* name = h->findEntry("Name");
  ASSERT_TRUE(kind && name);
  xobject* raw = item.get();
  // Reads Kind through the descriptor, where the marks appear as kinds of xany rather than as
  // special integers.
  auto kindValue = [&] { return type->findAttr("Kind", false)->value(raw); };

  EXPECT_EQ(kindValue().kind(), xany::kUnset);
  xany v;
  v.setNull();
  // Null and unset are two different marks: the first reads as XINT_NULL, the second as
  // XINT_UNSET.
  kind->set(raw, v);
  EXPECT_EQ(item->Kind(), XINT_NULL);
  EXPECT_EQ(kindValue().kind(), xany::kNull);
  v.setUnset();
  kind->set(raw, v);
  EXPECT_EQ(item->Kind(), XINT_UNSET);
  static const char* const kNames[] = {"zero", "one", "two"};
  static xrttienum* kinds = new xrttienum("test::Kinds", 3, kNames);
  // An enum value is accepted by an integer attribute as its number, so the third name, "two", is
  // stored as 2.
  v.assignEnum(2, kinds);
  kind->set(raw, v);
  EXPECT_EQ(item->Kind(), 2);
  v.assignText("3");
  // Text is refused even when it looks like a number. The check that follows shows that the failed
  // set left the earlier 2 in place.
  EXPECT_EQ(sttest::raised([&] { kind->set(raw, v); }), "ciplib::XTypeMismatch int") << "never the fatal handler";
  EXPECT_EQ(item->Kind(), 2);

  // For texts, empty and null have to stay apart, first through the serialization setter and then
  // through the accessor.
  v.assignText("");
  name->set(raw, v);
  EXPECT_TRUE(item->Name().isEmpty());
  v.setNull();
  name->set(raw, v);
  EXPECT_TRUE(item->Name().isNull());
  item->Name("");
  EXPECT_FALSE(item->Name().isNull());
  item->Name(nullptr);
  EXPECT_TRUE(item->Name().isNull());

  xptr<jzvc::DXRWSDocInfo_i> ws(new jzvc::DXRWSDocInfo_i);
  EXPECT_EQ(ws->IsNew(), XBOOL_UNSET);
  EXPECT_EQ(jzvc::DXRWSDocInfo::_rtti()->findAttr("IsNew", false)->value(ws.get()).kind(), xany::kUnset);

  // An object attribute keeps its value when a reply gives the unset mark.
  xptr<stringdict> p = props({{"k", "v"}});
  // From here p is referenced twice, by the local variable and by the attribute. The counts below
  // show whether the setters attach and release in balance.
  ws->Properties(p);
  zazSoapNamedEntry* properties = zazSoapTypeHandler::of(jzvc::DXRWSDocInfo::_rtti())->findEntry("Properties");
  v.setUnset();
  properties->set(static_cast<xobject*>(ws.get()), v);
  EXPECT_EQ(ws->Properties().get(), p.get());
  ws->Properties(ws->Properties());  // assigning what it holds
  // Still the variable and the attribute: assigning the held value again neither leaks a reference
  // nor destroys the dictionary.
  EXPECT_EQ(p->refCount(), 2);
  xptr<jzvc::SeqItem> notDict(jzvc::SeqItem::_create());
  // A sequence is an object too, so the setter has to check for the dictionary type and not merely
  // for an object.
  EXPECT_EQ(sttest::raised([&] { properties->set(static_cast<xobject*>(ws.get()), xanyFromObject(notDict.get())); }),
            "ciplib::XTypeMismatch stringdict");
  v.setNull();
  properties->set(static_cast<xobject*>(ws.get()), v);
  EXPECT_TRUE(ws->Properties().isNull());
  // Unlike the unset mark, null clears the attribute and gives back its reference, taking the
  // count from 2 to 1.
  EXPECT_EQ(p->refCount(), 1);
}

// One serialization setter of a base's attribute serves every class
// derived from it: taking turns between two of them, each value lands in
// its own object, and an object of another type is refused, never written.
TEST_F(Jzvc, ABaseSetterTakesTurnsBetweenDerivedClasses) {
  // The entry is looked up through one derived class but used on objects of both.
  zazSoapNamedEntry* name = zazSoapTypeHandler::of(jzvc::DXRJZVDocInfo::_rtti())->findEntry("ModelName");
  ASSERT_NE(name, nullptr);
  xptr<jzvc::DXRJZVDocInfo_i> jzv(new jzvc::DXRJZVDocInfo_i);
  xptr<jzvc::DXRWSDocInfo_i> ws(new jzvc::DXRWSDocInfo_i);
  xptr<jzvc::DocItem_i> item(jzvc::DocItem::_create());
  xany v;
  // Alternating the classes makes the setter meet a different one at every call, so a position
  // remembered from the last object would put the text in the wrong place. The texts change with
  // the turn ("jzv0", "ws0", then "jzv1", "ws1"), so a value left from an earlier turn is noticed.
  for (int turn = 0; turn < 3; ++turn) {
    SCOPED_TRACE(turn);
    const std::string a = "jzv" + std::to_string(turn), b = "ws" + std::to_string(turn);
    v.assignText(a.c_str());
    name->set(static_cast<xobject*>(jzv.get()), v);
    v.assignText(b.c_str());
    name->set(static_cast<xobject*>(ws.get()), v);
    EXPECT_TRUE(jzv->ModelName().equalsNarrow(a.c_str()));
    EXPECT_TRUE(ws->ModelName().equalsNarrow(b.c_str()));
    // The message names DXRDocInfo, the base whose attribute this is, and not DXRJZVDocInfo,
    // through which the entry was found.
    EXPECT_EQ(sttest::raised([&] { name->set(static_cast<xobject*>(item.get()), v); }),
              "ciplib::XTypeMismatch jzvc::DXRDocInfo");
    EXPECT_TRUE(item->Name().isNull());
  }
}

// A reply's value with a removal notice, as the server writes it.
const std::string kResultEnvelope = sttest::envelope(
    "<jzvc-Result xsi:type=\"jzvc-Result\">\n"
    "<TransactionCount>12</TransactionCount>\n"
    "<UpdatedDocs xsi:null=\"true\"/>\n"
    "<Failures SOAP-ENC:arrayType=\"xsd:anyType[1]\">\n"
    "<entry xsi:type=\"jzvc-Conflict\">\n"
    "<Severity>1</Severity>\n"
    "<Code>DXR_DOCS_REMOVED</Code>\n"
    "<LocalizedMsg>2 documents were removed &amp; dropped</LocalizedMsg>\n"
    "<AppliesTo SOAP-ENC:arrayType=\"xsd:string[2]\">\n"
    "<entry>OID7</entry>\n"
    "<entry>OID8</entry>\n"
    "</AppliesTo>\n"
    "<ResolOptions xsi:null=\"true\"/>\n"
    "</entry>\n"
    "</Failures>\n"
    "</jzvc-Result>\n");

// Checks both directions against one fixed text: the objects must be written exactly as the
// envelope, and the envelope must read back as equal objects. Writing and reading with the same
// mistake would pass a plain round trip but not this.
TEST_F(Jzvc, ResultWithARemovalNoticeMatchesTheGoldenEnvelope) {
  xptr<stringseq> applies(stringseq::create());
  applies->append("OID7");
  applies->append("OID8");
  xptr<jzvc::SeqConflict> failures(jzvc::SeqConflict::_create());
  // The plain "&" in the message is written as "&amp;" and has to come back as one character. The
  // null last argument becomes the ResolOptions element marked xsi:null.
  failures->append(xptr<jzvc::Conflict>(
      new jzvc::Conflict_i(1, "DXR_DOCS_REMOVED", "2 documents were removed & dropped", applies, nullptr)));
  xptr<jzvc::Result> result(new jzvc::Result_i(12, nullptr, failures));
  xany value = xanyFromObject(result.get());
  EXPECT_EQ(sttest::write(value), kResultEnvelope);

  xany back = sttest::read(kResultEnvelope);
  // This is a raw pointer into the object that was read, so back has to stay in scope as long as r
  // is used.
  jzvc::Result* r = jzvc::Result::_narrow(back.toObject());
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->TransactionCount(), 12);
  EXPECT_TRUE(r->UpdatedDocs().isNull());
  xptr<jzvc::SeqConflict> f = r->Failures();
  ASSERT_EQ(f->getarraysize(), 1);
  xptr<jzvc::Conflict> c = f->get(0);
  EXPECT_EQ(c->Severity(), 1);
  EXPECT_STREQ(c->Code().narrowText(), "DXR_DOCS_REMOVED");
  EXPECT_EQ(c->AppliesTo()->count(), 2);
  EXPECT_STREQ(c->AppliesTo()->get(1).narrowText(), "OID8");
  sttest::expectSame(value, back, "Result");
}

// The sequence is declared for Obj, but its elements are of three derived types. Each element must
// carry its own type through the envelope, or the reader could not make the right class again.
TEST_F(Jzvc, FolderListingOfSeveralElementTypes) {
  xptr<jzvc::SeqObj> listing(jzvc::SeqObj::_create());
  listing->append(xptr<jzvc::Obj>(new jzvc::FolderInfo_i(props({{"Owner", "me"}}), "Sub")));
  listing->append(xptr<jzvc::Obj>(new jzvc::DXRWSDocInfo_i("a.prt", xstring(), "OID", "cls", "1000", nullptr,
                                                           nullptr, 1, 0)));
  listing->append(xptr<jzvc::Obj>(jzvDoc()));
  xany back = sttest::read(sttest::roundTrip(xanyFromObject(listing.get()), "listing"));
  jzvc::SeqObj* s = jzvc::SeqObj::_narrow(back.toObject());
  ASSERT_EQ(s->getarraysize(), 3);
  // _cast gives null on a mismatch, so a pointer here proves the type of the element that was
  // read.
  EXPECT_NE(jzvc::FolderInfo::_cast(s->get(0).get()), nullptr);
  EXPECT_NE(jzvc::DXRWSDocInfo::_cast(s->get(1).get()), nullptr);
  EXPECT_NE(jzvc::DXRJZVDocInfo::_cast(s->get(2).get()), nullptr);
  // Being the right type is not enough: an attribute inherited from DXRDocInfo must have survived
  // as well.
  EXPECT_STREQ(jzvc::DXRDocInfo::_narrow(s->get(2).get())->ModelName().narrowText(), "a.prt");
}

// A factory returns an object that nobody holds yet. The caller has to attach it or put it into an
// xptr, which is why the other tests wrap the result of _create at once.
TEST_F(Jzvc, FactoriesGiveCountZero) {
  int64_t before = stLiveObjects();
  jzvc::Conflict_i* c = jzvc::Conflict::_create();
  EXPECT_EQ(c->refCount(), 0);
  EXPECT_EQ(stLiveObjects(), before + 1);
  xattach(c);
  EXPECT_EQ(c->refCount(), 1);
  // The temporary xptr is gone after this line, which leaves the conflict as the only holder of
  // the sequence. If releasing the conflict did not release its members, the live count would end
  // one too high.
  c->AppliesTo(xptr<stringseq>(stringseq::create()));
  xrelease(c);  // one attach and one release destroy it with its members
  EXPECT_EQ(stLiveObjects(), before);
}

// The row starts again after the table stopped (a host's second start, the
// next test's table) and makes nothing new: the same handlers stay on the
// descriptors, and every name is still registered.
TEST_F(Jzvc, TheTypesRowStartsAgainWithoutMakingAnything) {
  // The handler's address and the number of kept objects are noted before the stop, so that a
  // second handler or descriptor made by the restart would show.
  zazSoapTypeHandler* const proxy = zazSoapTypeHandler::of(jzvc::JZV::_rtti());
  const std::size_t kept = xkeepCount();
  zom_life_stop();
  ASSERT_TRUE(zom_life_start(jzvcTypesLayer)) << zom_life_failure();
  // An unchanged count shows that the restart kept nothing further; the next check shows that the
  // interface still has the same handler object.
  EXPECT_EQ(xkeepCount(), kept);
  EXPECT_EQ(zazSoapTypeHandler::of(jzvc::JZV::_rtti()), proxy);
  const char* const kSome[] = {"jzvc::Root", "jzvc::XJZVC", "jzvc::SeqObj", "jzvc::DictDocNamingInstruction",
                               "jzvc::SeqWS", "jzvc::JZV"};
  for (const char* n : kSome) {
    SCOPED_TRACE(n);
    ASSERT_NE(xrtti::findType(n), nullptr);
  }
  ASSERT_NE(zazSoapTypeHandler::of(jzvc::JZV::_rtti()), nullptr) << "the interface carries its proxy handler";
  EXPECT_TRUE(zazSoapTypeHandler::of(jzvc::JZV::_rtti())->isSoapProxy());
  // The exception type needs this particular kind of handler, and dynamic_cast gives null for any
  // other.
  EXPECT_NE(dynamic_cast<zazSoapTypeHandler::zazSoapTypeHandler2*>(zazSoapTypeHandler::of(jzvc::XJZVC::_rtti())),
            nullptr);
  // Root brings no entries of its own into the lists of the types derived from it.
  EXPECT_EQ(zazSoapTypeHandler::of(jzvc::Root::_rtti())->entries().count(), 0);
}

}  // namespace
