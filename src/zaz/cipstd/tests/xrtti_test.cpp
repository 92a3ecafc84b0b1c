#include "zaz/cipstd/xrtti.h"

#include <gtest/gtest.h>

#include "zaz/cipstd/tests/xtest_types.h"
#include "zaz/cipstd/xdict.h"
#include "zaz/cipstd/xseq.h"

using namespace xtest;

namespace {

// A small structure hierarchy: Derived (attribute "own") on Base ("inherited").
void getNothing(xany& out, xobject*) { out.assignInt(42); }

xrttistruct* baseStruct() {
  static xrttistruct* d = [] {
    static xrttiattr* attrs[] = {new xrttiattr("inherited", xrttibasic::intType(), false, &getNothing)};
    auto* s = new xrttistruct;
    s->init("xtest::Base", true, 0, nullptr, 1, attrs);
    return s;
  }();
  return d;
}

xrttistruct* derivedStruct() {
  static xrttistruct* d = [] {
    static xrttiobject* bases[] = {baseStruct()};
    static xrttiattr* attrs[] = {new xrttiattr("own", xrttibasic::stringType(), true, nullptr),
                                 new xrttiattr("second", xrttibasic::realType(), false, nullptr)};
    auto* s = new xrttistruct;
    s->init("xtest::Derived", true, 1, bases, 2, attrs);
    return s;
  }();
  return d;
}

TEST(XRtti, KindOfAnyAndObject) {
  xrtti* basics[] = {xrttibasic::boolType(), xrttibasic::intType(), xrttibasic::realType(),
                     xrttibasic::stringType(), xrttibasic::anyType()};
  for (xrtti* b : basics) {
    SCOPED_TRACE(b->nameRef().narrowText());
    EXPECT_TRUE(b->isKindOf(xrttibasic::anyType()));
    EXPECT_FALSE(b->isKindOf(xrttibasic::objectType()));
    EXPECT_FALSE(b->isRefCounted());
  }
  xrtti* objects[] = {xrttibasic::objectType(), derivedStruct(), intseq::_rtti(), stringdict::_rtti()};
  for (xrtti* o : objects) {
    SCOPED_TRACE(o->nameRef().narrowText());
    EXPECT_TRUE(o->isKindOf(xrttibasic::anyType()));
    EXPECT_TRUE(o->isKindOf(xrttibasic::objectType()));
  }
  EXPECT_TRUE(derivedStruct()->isKindOf(baseStruct()));
  EXPECT_FALSE(baseStruct()->isKindOf(derivedStruct()));
  EXPECT_FALSE(xrttibasic::intType()->isKindOf(xrttibasic::realType()));
}

TEST(XRtti, NamesDecideIdentity) {
  xrttiobject twin;
  twin.init("xtest::Base", false, 0, nullptr);
  EXPECT_TRUE(twin.equals(baseStruct()));
  EXPECT_TRUE(derivedStruct()->isKindOf(&twin));
  // Compared as wide text once the receiver holds its wide form.
  xrttiobject wide;
  wide.init("xtest::Base", false, 0, nullptr);
  EXPECT_NE(wide.nameRef().wideText(), nullptr);
  EXPECT_TRUE(wide.equals(baseStruct()));
  xrttiobject other;
  other.init("xtest::Other", false, 0, nullptr);
  EXPECT_FALSE(other.equals(baseStruct()));
}

TEST(XRtti, StructureAttributes) {
  xrttistruct* d = derivedStruct();
  EXPECT_EQ(d->attrCount(), 2);
  EXPECT_EQ(d->attrAt(2), nullptr);
  EXPECT_EQ(d->attrAt(-1), nullptr);
  EXPECT_TRUE(d->attrAt(0)->isOptional());
  EXPECT_EQ(d->findAttr("inherited", false), nullptr);
  xrttiattr* hit = d->findAttr("inherited", true);
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->get(nullptr).toInt(), 42);
  EXPECT_EQ(d->findAttr("second", false), d->attrAt(1));
  EXPECT_EQ(d->findAttr("missing", true), nullptr);

  xrttiattrseq* all = xrttistruct::allAttributes(d, true);
  ASSERT_EQ(all->count(), 3);
  EXPECT_TRUE(all->get(0)->nameRef().equalsNarrow("inherited"));
  EXPECT_TRUE(all->get(1)->nameRef().equalsNarrow("own"));
  EXPECT_TRUE(all->get(2)->nameRef().equalsNarrow("second"));
  EXPECT_EQ(all->_type(), xrttiattrseq::_rtti());
  all->xdelete();  // not counted
  xrttiattrseq* own = xrttistruct::allAttributes(d, false);
  EXPECT_EQ(own->count(), 2);
  own->xdelete();
}

TEST(XRtti, BaseOfTheWrongKindRaises) {
  static xrttiobject* bases[] = {xrttibasic::objectType()};
  xrttistruct s;
  s.init("xtest::OnObject", true, 1, bases, 0, nullptr);
  xrcptr caught = catchTyped([&] { s.findAttr("x", true); });
  ciplib::XTypeMismatch* e = as<ciplib::XTypeMismatch>(caught);
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(e->TypeName().equalsNarrow("xrttistruct"));
  EXPECT_EQ(s.findAttr("x", false), nullptr);
}

TEST(XRtti, Enumerations) {
  static const char* const kNames[] = {"alpha", "beta", "gamma"};
  xrttienum e("xtest::Greek", 3, kNames);
  EXPECT_EQ(e.count(), 3);
  EXPECT_TRUE(e.nameAt(1).equalsNarrow("beta"));
  EXPECT_TRUE(e.nameAt(3).isNull());
  EXPECT_TRUE(e.nameAt(-1).isNull());
  EXPECT_EQ(e.indexOf("gamma"), 2);
  EXPECT_EQ(e.indexOf("delta"), XINT_NULL);
  EXPECT_EQ(xrttienum::_cast(&e), &e);
  EXPECT_EQ(xrttistruct::_cast(&e), nullptr);
}

TEST(XRtti, Unions) {
  static xrttiattr* cases[] = {new xrttiattr("one", xrttibasic::intType(), false, nullptr),
                               new xrttiattr("two", xrttibasic::stringType(), false, nullptr)};
  static const xint labels[] = {1, 2};
  static xrttiattr* discr = new xrttiattr("discr", xrttibasic::intType(), false, nullptr);
  static xrttiattr* fallback = new xrttiattr("other", xrttibasic::realType(), false, nullptr);

  xrttiunion plain;
  plain.init("xtest::Plain", true, 0, nullptr, discr, 2, labels, cases, nullptr);
  EXPECT_EQ(plain.labelAt(-1), XINT_NULL);
  EXPECT_EQ(plain.labelAt(1), 2);
  EXPECT_EQ(plain.caseAt(plain.caseCount()), nullptr);
  EXPECT_EQ(plain.caseFor(2, false), cases[1]);
  EXPECT_EQ(plain.caseFor(7, true), nullptr);
  EXPECT_EQ(plain.discriminator(), discr);

  xrttiunion withDefault;
  withDefault.init("xtest::WithDefault", true, 0, nullptr, discr, 2, labels, cases, fallback);
  EXPECT_EQ(withDefault.caseFor(7, false), fallback);

  static xrttiobject* unionBases[] = {&plain};
  xrttiunion derived;
  derived.init("xtest::Derived", true, 1, unionBases, discr, 0, nullptr, nullptr, nullptr);
  EXPECT_EQ(derived.caseFor(1, false), nullptr);
  EXPECT_EQ(derived.caseFor(1, true), cases[0]);

  struct Case {
    const char* name;
    xany value;
    xrttiattr* expected;
  };
  xany one, str, unset;
  one.assignInt(1);
  str.assignString(xstring("1"));
  const Case kCases[] = {{"int", one, cases[0]}, {"string", str, nullptr}, {"unset", unset, nullptr}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(plain.caseForValue(c.value, true), c.expected);
  }
  // A string value has no case at once, even with a default.
  EXPECT_EQ(withDefault.caseForValue(str, false), nullptr);
}

TEST(XRtti, PropertiesReplaceInPlace) {
  xrttiobject d;
  d.init("xtest::Props", false, 0, nullptr);
  int a = 1, b = 2;
  EXPECT_EQ(d.getProperty("s11n"), nullptr);
  d.setProperty("s11n", &a);
  d.setProperty("other", &b);
  EXPECT_EQ(d.getProperty("s11n"), &a);
  d.setProperty("s11n", &b);
  EXPECT_EQ(d.getProperty("s11n"), &b);
  EXPECT_EQ(d.getProperty("other"), &b);
}

TEST(XRtti, RegistryHoldsRuntimeTypesAndReplacesByName) {
  const char* kRuntime[] = {"bool", "int", "real", "string", "any", "object",
                            "xrtti", "xrttibasic", "xrttienum", "xrttiobject", "xrttiattr",
                            "xrttiattrseq", "xrttistruct", "xrttiarray", "xrttisequence",
                            "xrttidictionary", "xrttiunion", "boolseq", "intseq", "realseq",
                            "stringseq", "booldict", "intdict", "realdict", "stringdict",
                            "ciplib::XInvalidDictKey", "cipjava::XTimeout"};
  for (const char* name : kRuntime) {
    SCOPED_TRACE(name);
    xrtti* t = xrtti::findType(name);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->nameRef().equalsNarrow(name));
  }
  EXPECT_EQ(xrtti::findType("int"), xrttibasic::intType());
  EXPECT_EQ(xrtti::findType("xtest::Nowhere"), nullptr);

  static xrttiobject* first = new xrttiobject;
  static xrttiobject* second = new xrttiobject;
  first->init("xtest::Twice", true, 0, nullptr);
  second->init("xtest::Twice", true, 0, nullptr);
  xrtti::registerType(first);
  xrtti::registerType(second);
  EXPECT_EQ(xrtti::findType("xtest::Twice"), second);
}

TEST(XRtti, MetaDescriptorsTellTheKind) {
  struct Case {
    const char* name;
    xrtti* type;
    bool structure, sequence, dictionary, unionKind, object, enumeration;
  };
  static const char* const kNames[] = {"x"};
  static xrttienum* e = new xrttienum("xtest::E", 1, kNames);
  static xrttiunion* u = [] {
    auto* d = new xrttiunion;
    d->init("xtest::U", true, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    return d;
  }();
  const Case kCases[] = {
      {"struct", derivedStruct(), true, false, false, false, true, false},
      {"sequence", intseq::_rtti(), false, true, false, false, true, false},
      {"dictionary", realdict::_rtti(), false, false, true, false, true, false},
      {"union", u, false, false, false, true, true, false},
      {"object", xrttibasic::objectType(), false, false, false, false, true, false},
      {"enum", e, false, false, false, false, false, true},
      {"basic", xrttibasic::intType(), false, false, false, false, false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(xrttistruct::_cast(c.type) != nullptr, c.structure);
    EXPECT_EQ(xrttisequence::_cast(c.type) != nullptr, c.sequence);
    EXPECT_EQ(xrttidictionary::_cast(c.type) != nullptr, c.dictionary);
    EXPECT_EQ(xrttiunion::_cast(c.type) != nullptr, c.unionKind);
    EXPECT_EQ(xrttiobject::_cast(c.type) != nullptr, c.object);
    EXPECT_EQ(xrttienum::_cast(c.type) != nullptr, c.enumeration);
    EXPECT_EQ(xrttiarray::_cast(c.type), nullptr);  // no type is an array
    // Descriptors are never counted.
    xattach(c.type);
    EXPECT_EQ(c.type->refCount(), -1);
  }
  xrcptr caught = catchTyped([&] { xrttistruct::_narrow(intseq::_rtti()); });
  ciplib::XTypeMismatch* tm = as<ciplib::XTypeMismatch>(caught);
  ASSERT_NE(tm, nullptr);
  EXPECT_TRUE(tm->TypeName().equalsNarrow("xrttistruct"));
  EXPECT_TRUE(xrttiattr::_rtti()->nameRef().equalsNarrow("xrttiattr"));
  EXPECT_EQ(xrttiattrseq::_rtti()->elementType(), xrttiattr::_rtti());
}

}  // namespace
