#include "zaz/cipsoap/zazsoapruntimehandlers.h"

#include <gtest/gtest.h>

#include "zaz/cipstd/tests/xtest_types.h"
#include "zaz/cipstd/xexception.h"
#include "zaz/cipstd/xdict.h"
#include "zaz/cipstd/xseq.h"

using namespace ciplib;

namespace {

// The binary's table ran the "soap handlers" row.
class ZazSoapRuntimeHandlers : public ::testing::Test {};

TEST_F(ZazSoapRuntimeHandlers, StoredUnderTheDescriptors) {
  struct Case {
    xrtti* type;
    zazSoapTypeHandler* (*registration)();
  };
  const Case kCases[] = {
      {boolseq::_rtti(), &zazSoapRegisterBoolSeq},         {intseq::_rtti(), &zazSoapRegisterIntSeq},
      {realseq::_rtti(), &zazSoapRegisterRealSeq},         {stringseq::_rtti(), &zazSoapRegisterStringSeq},
      {booldict::_rtti(), &zazSoapRegisterBoolDict},       {intdict::_rtti(), &zazSoapRegisterIntDict},
      {realdict::_rtti(), &zazSoapRegisterRealDict},       {stringdict::_rtti(), &zazSoapRegisterStringDict},
      {XException::_rtti(), &zazSoapRegisterXException},   {XArgs::_rtti(), &zazSoapRegisterXArgs},
      {XFunc::_rtti(), &zazSoapRegisterXFunc},             {XExternFunc::_rtti(), &zazSoapRegisterXExternFunc},
      {XTypeMismatch::_rtti(), &zazSoapRegisterXTypeMismatch},
      {XInvalidArrayIndex::_rtti(), &zazSoapRegisterXInvalidArrayIndex},
      {XInvalidSeqIndex::_rtti(), &zazSoapRegisterXInvalidSeqIndex},
      {XInvalidDictIndex::_rtti(), &zazSoapRegisterXInvalidDictIndex},
      {XNegativeIndex::_rtti(), &zazSoapRegisterXNegativeIndex},
      {XNotInitialized::_rtti(), &zazSoapRegisterXNotInitialized},
      {XRefCountable::_rtti(), &zazSoapRegisterXRefCountable},
      {XNativeException::_rtti(), &zazSoapRegisterXNativeException},
      {XConnectionClosed::_rtti(), &zazSoapRegisterXConnectionClosed},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.type->nameRef().narrowText());
    zazSoapTypeHandler* h = zazSoapTypeHandler::of(c.type);
    ASSERT_NE(h, nullptr);
    EXPECT_FALSE(h->isSoapProxy());
    EXPECT_EQ(c.registration(), h);  // a second registration changes nothing
    EXPECT_EQ(zazSoapTypeHandler::of(c.type), h);
    // Whatever the factory makes ends up owned once by the wrapper.
    void* raw = h->create();
    ASSERT_NE(raw, nullptr);
    xrcptr held = h->wrap(raw);
    EXPECT_EQ(held.get()->refCount(), 1);
    EXPECT_TRUE(held.get()->_type()->equals(c.type));
  }
  EXPECT_EQ(zazSoapTypeHandler::of(XNull::_rtti()), nullptr);
  EXPECT_EQ(zazSoapTypeHandler::of(XInvalidDictKey::_rtti()), nullptr);
}

TEST_F(ZazSoapRuntimeHandlers, EntryTablesOfTheExceptions) {
  struct Case {
    xrtti* type;
    std::vector<std::string> names;
  };
  const Case kCases[] = {
      {XArgs::_rtti(), {}},
      {XFunc::_rtti(), {"Name", "Args"}},
      {XTypeMismatch::_rtti(), {"Description", "TypeName", "Object"}},
      {XInvalidArrayIndex::_rtti(), {"Description", "Object", "Dimension", "Index"}},
      {XNativeException::_rtti(), {"Description", "StringRep"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.type->nameRef().narrowText());
    const zazSoapEntryTable& t = zazSoapTypeHandler::of(c.type)->entries();
    ASSERT_EQ(t.count(), static_cast<xint>(c.names.size()));
    for (size_t i = 0; i < c.names.size(); ++i) EXPECT_STREQ(t.at(static_cast<xint>(i))->name().narrowText(), c.names[i].c_str());
  }
}

TEST_F(ZazSoapRuntimeHandlers, ElementSetters) {
  zazSoapTypeHandler* h = zazSoapTypeHandler::of(intdict::_rtti());
  void* raw = h->create();
  xrcptr held = h->wrap(raw);
  h->setKey(raw, "n", xanyNull());
  xint v = 0;
  ASSERT_TRUE(static_cast<intdict*>(raw)->get("n", v));
  EXPECT_EQ(v, XINT_NULL);

  static const char* const kNames[] = {"zero", "one", "two"};
  static xrttienum kind("test::Kind", 3, kNames);
  zazSoapTypeHandler* s = zazSoapTypeHandler::of(intseq::_rtti());
  void* seq = s->create();
  xrcptr seqHeld = s->wrap(seq);
  xany e;
  e.assignEnum(2, &kind);
  s->setAt(seq, 0, e);
  s->setAt(seq, 1, xanyUnset());
  ASSERT_EQ(static_cast<intseq*>(seq)->count(), 2);
  EXPECT_EQ(static_cast<intseq*>(seq)->get(0), 2);
  EXPECT_EQ(static_cast<intseq*>(seq)->get(1), XINT_UNSET);

  // A value of the wrong kind is a typed error, not the end of the process.
  zazSoapTypeHandler* b = zazSoapTypeHandler::of(boolseq::_rtti());
  void* bools = b->create();
  xrcptr boolsHeld = b->wrap(bools);
  xany text;
  text.assignString("true");
  xrcptr error = xtest::catchTyped([&] { b->setAt(bools, 0, text); });
  EXPECT_NE(xtest::as<XTypeMismatch>(error), nullptr);
}

TEST_F(ZazSoapRuntimeHandlers, ObjectAttributesAreChecked) {
  zazSoapTypeHandler* h = zazSoapTypeHandler::of(XFunc::_rtti());
  void* raw = h->create();
  xrcptr held = h->wrap(raw);
  xptr<XArgs> args(XArgs::_create());
  xany v;
  v.assignObject(args.get());
  h->findEntry("Args")->set(raw, v);
  EXPECT_EQ(static_cast<XFunc*>(raw)->Args().get(), args.get());
  xptr<intseq> notArgs(intseq::create());
  v.assignObject(notArgs.get());
  xrcptr error = xtest::catchTyped([&] { h->findEntry("Args")->set(raw, v); });
  EXPECT_NE(xtest::as<XTypeMismatch>(error), nullptr);
}

}  // namespace
