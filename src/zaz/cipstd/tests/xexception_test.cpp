/*
 * Pins down the exception types of the runtime: their descriptors, their casts, and the functions
 * that raise them. A table of expected shapes is compared with what each descriptor reports. The
 * raiser tests call a function through catchTyped, which hands back the thrown object in an
 * xrcptr, and then cast it to read its attributes. Reference counts are checked along the way,
 * since an exception that carries an object also holds it, and that hold must end with the
 * exception.
 */
#include "zaz/cipstd/xexception.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zaz/cipstd/tests/xtest_types.h"
#include "zaz/cipstd/xseq.h"

using namespace xtest;
using namespace ciplib;

namespace {

// name, counted flag, base name (null for none), own attributes "name:type".
struct Shape {
  const char* name;
  xrttistruct* (*rtti)();
  bool counted;
  const char* base;
  // Listed in descriptor order, because the test compares them by index. Inherited attributes are
  // left out: Description appears only under ciplib::XException.
  std::vector<std::string> attrs;
};

const Shape kShapes[] = {
    {"ciplib::XException", &XException::_rtti, true, nullptr, {"Description:string"}},
    {"ciplib::XArgs", &XArgs::_rtti, true, nullptr, {}},
    {"ciplib::XFunc", &XFunc::_rtti, true, nullptr, {"Name:string", "Args:ciplib::XArgs"}},
    {"ciplib::XExternFunc", &XExternFunc::_rtti, true, "ciplib::XException", {"Func:ciplib::XFunc"}},
    {"ciplib::XNull", &XNull::_rtti, true, "ciplib::XException", {}},
    {"ciplib::XTypeMismatch", &XTypeMismatch::_rtti, true, "ciplib::XException", {"TypeName:string", "Object:any"}},
    {"ciplib::XInvalidArrayIndex", &XInvalidArrayIndex::_rtti, true, "ciplib::XException",
     {"Object:any", "Dimension:int", "Index:int"}},
    {"ciplib::XInvalidSeqIndex", &XInvalidSeqIndex::_rtti, true, "ciplib::XException", {"Object:any", "Index:int"}},
    {"ciplib::XInvalidDictIndex", &XInvalidDictIndex::_rtti, true, "ciplib::XException", {"Object:any", "Index:int"}},
    {"ciplib::XInvalidDictKey", &XInvalidDictKey::_rtti, true, "ciplib::XException", {"Object:any", "Key:string"}},
    {"ciplib::XNegativeIndex", &XNegativeIndex::_rtti, true, "ciplib::XException", {"Index:int"}},
    {"ciplib::XNotInitialized", &XNotInitialized::_rtti, true, "ciplib::XException", {}},
    {"ciplib::XRefCountable", &XRefCountable::_rtti, true, "ciplib::XException", {"Object:any"}},
    {"ciplib::XNativeException", &XNativeException::_rtti, true, "ciplib::XException", {"StringRep:string"}},
    {"ciplib::XConnectionClosed", &XConnectionClosed::_rtti, true, "ciplib::XException", {}},
    {"cipjava::XCannotConnect", &cipjava::XCannotConnect::_rtti, false, "ciplib::XException",
     {"Host:string", "Port:int"}},
    {"cipjava::XMsgStringTooLong", &cipjava::XMsgStringTooLong::_rtti, false, "ciplib::XException", {"Msg:string"}},
    {"cipjava::XFlushFailed", &cipjava::XFlushFailed::_rtti, false, "ciplib::XException", {}},
    {"cipjava::XNullInNonOptArg", &cipjava::XNullInNonOptArg::_rtti, false, "ciplib::XException",
     {"ParamName:string"}},
    {"cipjava::XTimeout", &cipjava::XTimeout::_rtti, false, "ciplib::XException", {"OpName:string"}},
};

TEST(XExceptionDescriptors, ShapesAndRegistration) {
  for (const Shape& s : kShapes) {
    SCOPED_TRACE(s.name);
    xrttistruct* d = s.rtti();
    EXPECT_TRUE(d->nameRef().equalsNarrow(s.name));
    EXPECT_EQ(d->isRefCounted(), s.counted);
    // The lookup by name must give the very descriptor that _rtti returns, not an equal copy,
    // since the pointers are compared.
    EXPECT_EQ(xrtti::findType(s.name), d);
    if (s.base == nullptr) {
      EXPECT_EQ(d->baseCount(), 0);
    } else {
      ASSERT_EQ(d->baseCount(), 1);
      EXPECT_TRUE(d->baseAt(0)->nameRef().equalsNarrow(s.base));
    }
    // Counts a type's own attributes only. XNull has none, yet the search further down, with true
    // as its second argument, still reaches Description through the base.
    ASSERT_EQ(d->attrCount(), static_cast<xint>(s.attrs.size()));
    for (size_t i = 0; i < s.attrs.size(); ++i) {
      xrttiattr* a = d->attrAt(static_cast<xint>(i));
      std::string shape = std::string(a->nameRef().narrowText()) + ":" + a->type()->nameRef().narrowText();
      EXPECT_EQ(shape, s.attrs[i]);
      EXPECT_FALSE(a->isOptional());
    }
    if (s.base != nullptr) {
      EXPECT_NE(d->findAttr("Description", true), nullptr);
    }
  }
}

TEST(XExceptionDescriptors, CastsFollowTheBases) {
  xptr<XNull> n(XNull::_create());
  // _castTo returns a void pointer, so the expected address is converted to the base first and to
  // void only then. Converting straight from XNull would be wrong if the base part lay at another
  // address.
  EXPECT_EQ(n->_castTo(XException::_rtti()), static_cast<void*>(static_cast<XException*>(n.get())));
  EXPECT_EQ(n->_castTo(XTypeMismatch::_rtti()), nullptr);
  EXPECT_EQ(n->_castTo(xrttibasic::objectType()), static_cast<void*>(static_cast<xobject*>(n.get())));
  // The unset marker is not a real object, so a cast must pass its value through without reading a
  // type from it.
  EXPECT_EQ(XNull::_cast(XOBJ_UNSET), reinterpret_cast<XNull*>(XOBJ_UNSET_VALUE));

  xptr<XException> e(XException::_create());
  // _narrow raises on a mismatch, where _castTo above gives null. A null argument is no mismatch
  // and comes back as null.
  xrcptr caught = catchTyped([&] { XFunc::_narrow(e.get()); });
  XTypeMismatch* tm = as<XTypeMismatch>(caught);
  ASSERT_NE(tm, nullptr);
  EXPECT_TRUE(tm->TypeName().equalsNarrow("ciplib::XFunc"));
  EXPECT_EQ(tm->Object().toObject(), static_cast<xobject*>(e.get()));
  EXPECT_EQ(XFunc::_narrow(nullptr), nullptr);
}

TEST(XExceptionDescriptors, ReadFunctions) {
  // The Java bridge's types are not counted: they end through xdelete.
  cipjava::XCannotConnect* cc = cipjava::XCannotConnect::_create();
  cc->setHost("server");
  cc->setPort(XINT_NULL);
  xrttistruct* d = cipjava::XCannotConnect::_rtti();
  // The int attribute has two reserved values, and reading through the descriptor turns them into
  // the kinds null and unset instead of plain numbers. The second argument false limits the search
  // to the type's own attributes.
  EXPECT_EQ(d->findAttr("Port", false)->get(cc).kind(), xany::kNull);
  cc->setPort(XINT_UNSET);
  EXPECT_EQ(d->findAttr("Port", false)->get(cc).kind(), xany::kUnset);
  cc->setPort(8080);
  EXPECT_EQ(d->findAttr("Port", false)->get(cc).toInt(), 8080);
  EXPECT_STREQ(d->findAttr("Host", false)->get(cc).toText(), "server");
  // Inherited through the base: the description of a default instance is empty.
  EXPECT_STREQ(d->findAttr("Description", true)->get(cc).toText(), "");
  // Attaching to an uncounted object leaves its count at -1, so no release would ever end it; the
  // xdelete below has to.
  xattach(cc);
  EXPECT_EQ(cc->refCount(), -1);
  cc->xdelete();

  XArgs* a = XArgs::_create();
  // The test keeps no hold of its own on the XArgs object. It lives through the function's member,
  // and the raw pointer stays good only as long as something else holds it.
  xptr<XFunc> f(new (pDefMemMgr) XFunc("f", a));
  xany args = XFunc::_rtti()->findAttr("Args", false)->get(f.get());
  EXPECT_EQ(args.toObject(), static_cast<xobject*>(a));
  EXPECT_EQ(a->refCount(), 2);  // the member and the tagged value

  // A read function narrows first: a wrong object raises.
  xrcptr caught = catchTyped([&] { d->findAttr("Host", false)->get(f.get()); });
  EXPECT_NE(as<XTypeMismatch>(caught), nullptr);
}

TEST(XExceptionRaisers, DescriptionsAndAttributes) {
  g_live = 0;
  xptr<Counted> seq(new Counted);
  // The tagged value takes a second hold on the object, next to the one in seq. This is why the
  // count after the loop is 2 and not 1.
  xany obj = xanyFromObject(seq.get());
  struct Case {
    const char* name;
    // One signature for all raisers lets the loop call them alike. The lambdas capture nothing, so
    // they convert to function pointers, and those that need no object ignore the argument.
    void (*raise)(const xany&);
    const char* type;
    const char* description;
  };
  const Case kCases[] = {
      {"type mismatch", [](const xany& o) { xraiseTypeMismatch("xtest::T", o); }, "ciplib::XTypeMismatch",
       "Object type mismatch."},
      {"null", [](const xany&) { xraiseNullAssignment(); }, "ciplib::XNull",
       "Attempt to assign null to non-optional object"},
      {"seq index", [](const xany& o) { xraiseSeqIndex(o, 7); }, "ciplib::XInvalidSeqIndex",
       "Sequence index is out of range"},
      {"dict index", [](const xany& o) { xraiseDictIndex(o, 9); }, "ciplib::XInvalidDictIndex",
       "Dictionary index is out of range"},
      {"dict key", [](const xany& o) { xraiseDictKey(o, "k"); }, "ciplib::XInvalidDictKey",
       "Dictionary key is not found"},
      {"negative", [](const xany&) { xraiseNegIndex(-3); }, "ciplib::XNegativeIndex", "Negative index"},
      {"not initialized", [](const xany&) { xraiseNotInitialized(); }, "ciplib::XNotInitialized",
       "Object is not initialized or has been destroyed"},
      {"ref countable", [](const xany& o) { xraiseRefCountable(o); }, "ciplib::XRefCountable",
       "Object is reference countable"},
      {"native", [](const xany&) { xraiseNative("boom"); }, "ciplib::XNativeException",
       "Native exception on remote client"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    xrcptr caught = catchTyped([&] { c.raise(obj); });
    ASSERT_NE(caught.get(), nullptr);
    // The catcher's hold must be the only one. A higher count would mean that the raiser kept its
    // own, and the exception would never be destroyed.
    EXPECT_EQ(caught.get()->refCount(), 1);
    xstring typeName;
    xobject::typeName(caught.get(), typeName);
    EXPECT_TRUE(typeName.equalsNarrow(c.type));
    XException* e = as<XException>(caught);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->Description().equalsNarrow(c.description));
  }
  EXPECT_EQ(seq->refCount(), 2);  // the raised copies gave their holds back

  xrcptr caught = catchTyped([&] { xraiseSeqIndex(obj, 7); });
  // The cast gives a plain pointer into the exception held by caught. It must not be used after
  // caught is assigned again, so its attributes are checked first.
  XInvalidSeqIndex* si = as<XInvalidSeqIndex>(caught);
  ASSERT_NE(si, nullptr);
  EXPECT_EQ(si->Index(), 7);
  EXPECT_EQ(si->Object().toObject(), static_cast<xobject*>(seq.get()));
  caught = catchTyped([] { xraiseNegIndex(XINT_NULL); });
  // The reserved null value travels through the raiser unchanged; it is not turned into some
  // ordinary index.
  EXPECT_EQ(as<XNegativeIndex>(caught)->Index(), XINT_NULL);
  caught = catchTyped([&] { xraiseDictKey(obj, "missing"); });
  EXPECT_TRUE(as<XInvalidDictKey>(caught)->Key().equalsNarrow("missing"));
  caught = catchTyped([] { xraiseNative("remote failure"); });
  EXPECT_TRUE(as<XNativeException>(caught)->StringRep().equalsNarrow("remote failure"));

  // The runtime's raisers wrap the object in a tagged value.
  intseq* s = intseq::create();
  // Holds the sequence before the first raise. Otherwise the exception could have the only hold,
  // and releasing it would destroy the sequence while the raw pointer is still in use.
  xptr<intseq> hold(s);
  caught = catchTyped([&] { xraiseInvalidDictIndex(s, 33); });
  XInvalidDictIndex* di = as<XInvalidDictIndex>(caught);
  ASSERT_NE(di, nullptr);
  EXPECT_EQ(di->Object().toObject(), static_cast<xobject*>(s));
  EXPECT_EQ(di->Index(), 33);
  caught = catchTyped([&] { xraiseInvalidDictKey(s, "nokey"); });
  EXPECT_TRUE(as<XInvalidDictKey>(caught)->Key().equalsNarrow("nokey"));
  // The last exception carries an object too, so it has to go before the count is read; only the
  // test's own hold may be left.
  caught.release();
  EXPECT_EQ(s->refCount(), 1);
}

TEST(XExceptionRaisers, NativeCreate) {
  xptr<XNativeException> n = XNativeException::create("java.lang.Error: x");
  // A count of 1 shows that the factory leaves no hold behind besides the one in the returned
  // pointer.
  EXPECT_EQ(n->refCount(), 1);
  EXPECT_TRUE(n->Description().equalsNarrow("Native exception on remote client"));
  EXPECT_TRUE(n->StringRep().equalsNarrow("java.lang.Error: x"));
}

TEST(XExceptionRaisers, DefaultInstancesFillThroughSetters) {
  // What a reader does with a default instance: set attribute by attribute.
  xptr<XInvalidDictKey> k(XInvalidDictKey::_create());
  EXPECT_EQ(k->Object().kind(), xany::kUnset);
  EXPECT_TRUE(k->Key().equalsNarrow(""));
  xany v;
  v.assignInt(5);
  k->setObject(v);
  k->setKey("key");
  // Written with a setter and read through the descriptor, so both must reach the same member. An
  // int will do because the attribute's type is any.
  EXPECT_EQ(XInvalidDictKey::_rtti()->findAttr("Object", false)->get(k.get()).toInt(), 5);
  EXPECT_STREQ(XInvalidDictKey::_rtti()->findAttr("Key", false)->get(k.get()).toText(), "key");
}

}  // namespace
