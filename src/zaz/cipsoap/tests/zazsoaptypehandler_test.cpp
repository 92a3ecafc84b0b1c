#include "zaz/cipsoap/zazsoaptypehandler.h"

#include <gtest/gtest.h>

#include <string>

#include "zaz/cipstd/tests/xtest_types.h"
#include "zaz/cipstd/xdict.h"
#include "zaz/cipstd/xseq.h"

using namespace xtest;

namespace {

// A record type as generated code makes it: factory, wrap and named setters.
struct Record : public Counted {
  xint number = 0;
  xstring label;
};
void* makeRecord() { return new Record; }
void wrapRecord(xrcptr& out, void* raw) { out.assign(static_cast<Record*>(raw)); }
void setNumber(void* o, const xany& v) { static_cast<Record*>(o)->number = v.toInt(); }
void setLabel(void* o, const xany& v) { static_cast<Record*>(o)->label = v.toString(); }

zazSoapNamedEntry g_number("Number", &setNumber);
zazSoapNamedEntry g_label("Label", &setLabel);
zazSoapNamedEntry* g_entries[] = {&g_number, &g_label};

TEST(ZazSoapTypeHandler, StructureKindMakesAndFillsObjects) {
  g_live = 0;
  zazSoapTypeHandler h(&makeRecord, &wrapRecord, zazSoapEntryTable(2, g_entries));
  EXPECT_FALSE(h.isSoapProxy());
  {
    void* raw = h.create();
    xrcptr held = h.wrap(raw);
    EXPECT_TRUE(held.isCounted());
    EXPECT_EQ(held.get()->refCount(), 1);
    xany v;
    v.assignInt(12);
    h.findEntry("Number")->set(raw, v);
    v.assignString(xstring("text"));
    h.findEntry("Label")->set(raw, v);
    Record* r = static_cast<Record*>(raw);
    EXPECT_EQ(r->number, 12);
    EXPECT_TRUE(r->label.equalsNarrow("text"));
    // A value of the wrong kind raises through the tagged value's conversion.
    xrcptr caught = catchTyped([&] { h.findEntry("Number")->set(raw, v); });
    EXPECT_NE(as<ciplib::XTypeMismatch>(caught), nullptr);
  }
  EXPECT_EQ(g_live, 0);

  EXPECT_EQ(h.findEntry("number"), nullptr);  // names are case-sensitive
  EXPECT_EQ(h.findEntry("Missing"), nullptr);
  EXPECT_EQ(h.findEntry(nullptr), nullptr);
  EXPECT_EQ(h.discriminator(), nullptr);
  EXPECT_EQ(h.createProxy("u", "r").get(), nullptr);
}

TEST(ZazSoapTypeHandler, EntryTableFindsTheFirstEqualName) {
  zazSoapNamedEntry dup("Number", nullptr);
  zazSoapNamedEntry unnamed(nullptr, nullptr);
  zazSoapNamedEntry* list[] = {&g_number, &dup, &unnamed};
  zazSoapEntryTable t(3, list);
  EXPECT_EQ(t.find("Number"), &g_number);
  EXPECT_EQ(t.find(nullptr), &unnamed);
  EXPECT_EQ(zazSoapEntryTable().find("Number"), nullptr);
}

xint g_discr = 0;
void setDiscr(void*, const xany& v) { g_discr = v.toInt(); }

TEST(ZazSoapTypeHandler, KindsAndTheirSetters) {
  zazSoapTypeHandler::zazSoapTypeHandlerUnion u(nullptr, nullptr, zazSoapEntryTable(2, g_entries), &setDiscr);
  ASSERT_NE(u.discriminator(), nullptr);
  EXPECT_TRUE(u.discriminator()->name().equalsNarrow("discr"));
  xany two;
  two.assignInt(2);
  u.discriminator()->set(nullptr, two);
  EXPECT_EQ(g_discr, 2);
  EXPECT_EQ(u.findEntry("Label"), &g_label);

  zazSoapTypeHandler::zazSoapTypeHandler2 ex(nullptr, nullptr, zazSoapEntryTable(1, g_entries));
  EXPECT_EQ(ex.findEntry("Number"), &g_number);

  zazSoapTypeHandler::zazSoapTypeHandler3 seq(
      [] { return static_cast<void*>(intseq::create()); },
      [](xrcptr& out, void* raw) { out.assign(static_cast<intseq*>(raw)); },
      [](void* o, xint i, const xany& v) { static_cast<intseq*>(o)->set(i, v.toInt()); });
  void* rawSeq = seq.create();
  xrcptr heldSeq = seq.wrap(rawSeq);
  xany e;
  static const char* const kNames[] = {"a", "b"};
  static xrttienum* kind = new xrttienum("xtest::Kind", 2, kNames);
  e.assignEnum(1, kind);
  seq.setAt(rawSeq, 0, e);  // an enumeration value stores its number
  e.setNull();
  seq.setAt(rawSeq, 1, e);
  intseq* s = static_cast<intseq*>(rawSeq);
  EXPECT_EQ(s->get(0), 1);
  EXPECT_EQ(s->get(1), XINT_NULL);

  zazSoapTypeHandler::zazSoapTypeHandler4 dict(
      [] { return static_cast<void*>(stringdict::create()); },
      [](xrcptr& out, void* raw) { out.assign(static_cast<stringdict*>(raw)); },
      [](void* o, const char* k, const xany& v) { static_cast<stringdict*>(o)->set(k, v.toString()); });
  void* rawDict = dict.create();
  xrcptr heldDict = dict.wrap(rawDict);
  xany text;
  text.assignString(xstring("v"));
  dict.setKey(rawDict, "k", text);
  xstring out;
  EXPECT_TRUE(static_cast<stringdict*>(rawDict)->get("k", out));
  EXPECT_TRUE(out.equalsNarrow("v"));

  const zazSoapTypeHandler* kinds[] = {&u, &ex, &seq, &dict};
  for (const zazSoapTypeHandler* k : kinds) EXPECT_FALSE(k->isSoapProxy());
}

// A client proxy: answers the facet type through its implementation-side cast.
class Proxy : public Counted {
 public:
  Proxy(const char* url, const char* ref) : m_facet(url, ref) {}
  void* _castToImpl(const xrtti* type) override {
    return type != nullptr && type->equals(zazSoapProxyType()) ? &m_facet : nullptr;
  }
  zazSoapProxyFacet m_facet;
};

TEST(ZazSoapTypeHandler, ProxyKind) {
  g_live = 0;
  zazSoapTypeHandler::zazSoapTypeHandlerFactory f(
      [](const char* url, const char* ref) { return xptr<xobject>(new Proxy(url, ref)); });
  EXPECT_TRUE(f.isSoapProxy());
  EXPECT_EQ(f.create(), nullptr);
  {
    xptr<xobject> p = f.createProxy("http://server/soap", "jzv");
    ASSERT_NE(p.get(), nullptr);
    EXPECT_EQ(p->refCount(), 1);
    auto* facet = static_cast<zazSoapProxyFacet*>(p->_castToImpl(zazSoapProxyType()));
    ASSERT_NE(facet, nullptr);
    EXPECT_TRUE(facet->reference().equalsNarrow("jzv"));
    EXPECT_TRUE(facet->serverUrl().equalsNarrow("http://server/soap"));
  }
  EXPECT_EQ(g_live, 0);

  xrttiobject* t = zazSoapProxyType();
  EXPECT_EQ(zazSoapProxyType(), t);
  EXPECT_TRUE(t->nameRef().equalsNarrow("_s11n_soapproxy"));
  EXPECT_FALSE(t->isRefCounted());
  EXPECT_EQ(t->baseCount(), 0);
  EXPECT_EQ(xrtti::findType("_s11n_soapproxy"), nullptr);
}

TEST(ZazSoapTypeHandler, StoredUnderTheDescriptor) {
  static zazSoapTypeHandler* h = new zazSoapTypeHandler(&makeRecord, &wrapRecord, zazSoapEntryTable(2, g_entries));
  xrttistruct* d = Counted::_rtti();
  EXPECT_EQ(zazSoapTypeHandler::of(d), nullptr);
  zazSoapTypeHandler::install(d, h);
  EXPECT_EQ(zazSoapTypeHandler::of(d), h);
  EXPECT_EQ(d->getProperty("s11n"), h);
}

}  // namespace
