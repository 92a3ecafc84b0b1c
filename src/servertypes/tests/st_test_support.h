// Test support for the generated server types: writing and reading values
// through the SOAP serializer, a namespace-aware Xerces-C check of the
// written text, attribute-by-attribute comparison through the descriptors,
// and the text of what a call raised. Used by the machinery's tests and by
// each interface module's tests.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/HandlerBase.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include "basictk/baselib/ziz_stream.h"
#include "servertypes/stcontainers.h"
#include "zaz/cipsoap/zazsoapcodec.h"
#include "zaz/cipsoap/zazxmlexception.h"

namespace sttest {

// The envelope our writer puts around a standalone value, before and after
// the value's element.
inline constexpr const char kEnvelopeHead[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SOAP-ENV:Envelope xmlns:xsd=\"http://www.w3.org/2000/08/XMLSchema\""
    " xmlns:xsi=\"http://www.w3.org/1999/XMLSchema-instance\""
    " xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope\""
    " xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding\">\n"
    "<SOAP-ENV:Body>\n";
inline constexpr const char kEnvelopeTail[] = "</SOAP-ENV:Body>\n</SOAP-ENV:Envelope>\n";
inline std::string envelope(const std::string& body) { return kEnvelopeHead + body + kEnvelopeTail; }

// A fixture that checks that every generated object its test made is gone
// at the end. The binary's table registered the types.
class LiveBalanced : public ::testing::Test {
 protected:
  void SetUp() override { m_live = stLiveObjects(); }
  void TearDown() override { EXPECT_EQ(stLiveObjects(), m_live) << "generated objects leaked"; }
  int64_t m_live = 0;
};

// The whole envelope the serializer writes for the value.
inline std::string write(const xany& value) {
  std::stringbuf buf;
  zizOStream out;
  zizStreamAttach(out, &buf, zizTextFormat());
  zazSoapSerializer serializer;
  serializer.serialize(out, value);
  return buf.str();
}

inline xany read(const std::string& text) {
  std::stringbuf buf(text);
  zizIStream in;
  zizStreamAttach(in, &buf, zizTextFormat());
  zazSoapSerializer serializer;
  return serializer.deserialize(in);
}

// What f raised: "" when nothing; a serializer error's text; a typed
// exception's type name, with the expected type of a type mismatch.
template <class F>
std::string raised(F&& f) {
  try {
    f();
  } catch (zazXMLSerializationException* e) {
    std::string m = e->text();
    delete e;
    return m;
  } catch (xobject* e) {
    xrcptr held = xrcptr::adopting(e);
    xstring name;
    xobject::typeName(e, name);
    std::string m = name.narrowText();
    if (auto* t = ciplib::XTypeMismatch::_cast(e)) m += std::string(" ") + t->TypeName().narrowText();
    return m;
  }
  return "";
}

// Errors a namespace-aware, validating-off Xerces-C DOM parse reports.
inline int xercesErrors(const std::string& text) {
  XERCES_CPP_NAMESPACE_USE
  XMLPlatformUtils::Initialize();
  int errors = 0;
  {
    struct Counter : HandlerBase {
      int* n;
      explicit Counter(int* p) : n(p) {}
      void error(const SAXParseException&) override { ++*n; }
      void fatalError(const SAXParseException&) override { ++*n; }
    } handler(&errors);
    XercesDOMParser parser;
    parser.setDoNamespaces(true);
    parser.setValidationScheme(XercesDOMParser::Val_Never);
    parser.setErrorHandler(&handler);
    MemBufInputSource source(reinterpret_cast<const XMLByte*>(text.data()), text.size(), "st", false);
    try {
      parser.parse(source);
    } catch (...) {
      ++errors;
    }
  }
  XMLPlatformUtils::Terminate();
  return errors;
}

inline std::string nameOf(const xrtti* t) { return t ? t->nameRef().narrowText() : "(none)"; }

// The nine computed flags of a dependency (either release) as "0"/"1" in
// attribute order, read through the getters; the descriptor's accessors
// must read the same.
inline const char* const kDependencyFlagNames[] = {
    "IsRequiredDependency", "IsDummyDependency", "IsInstDummyDependency", "IsMemberDependency", "IsBOMMemberDependency",
    "IsSuppressed",         "IsUnplaced",        "IsGeneric",             "IsInterchange"};
template <class Dependency>
std::string dependencyFlags(Dependency* d) {
  const xbool got[] = {d->IsRequiredDependency(), d->IsDummyDependency(), d->IsInstDummyDependency(),
                       d->IsMemberDependency(),   d->IsBOMMemberDependency(), d->IsSuppressed(),
                       d->IsUnplaced(),           d->IsGeneric(),          d->IsInterchange()};
  std::string out;
  for (int i = 0; i < 9; ++i) {
    out += got[i] ? '1' : '0';
    xrttiattr* a = Dependency::_rtti()->findAttr(kDependencyFlagNames[i], false);
    EXPECT_NE(a, nullptr) << kDependencyFlagNames[i];
    if (a != nullptr) {
      EXPECT_EQ(a->value(d).toBool(), got[i]) << kDependencyFlagNames[i];
    }
  }
  return out;
}

// Compares two values as the descriptors see them: kinds, basic values,
// type names, every attribute of a structure (bases first), the
// discriminator and selected case of a union, every element of a sequence,
// every key of a dictionary.
inline void expectSame(const xany& a, const xany& b, const std::string& path) {
  ASSERT_EQ(a.kind(), b.kind()) << path;
  switch (a.kind()) {
    case xany::kInt:
    case xany::kEnum:
      EXPECT_EQ(a.intValue(), b.intValue()) << path;
      return;
    case xany::kBool:
      EXPECT_EQ(a.toBool(), b.toBool()) << path;
      return;
    case xany::kReal:
      EXPECT_EQ(a.toReal(), b.toReal()) << path;
      return;
    case xany::kString:
      EXPECT_STREQ(a.toString().narrowText(), b.toString().narrowText()) << path;
      return;
    case xany::kObject:
      break;
    default:
      return;
  }
  xobject* oa = a.toObject();
  xobject* ob = b.toObject();
  xrtti* ta = oa->_type();
  ASSERT_EQ(nameOf(ta), nameOf(ob->_type())) << path;
  if (auto* s = xrttistruct::_cast(ta)) {
    struct Walk {
      static void run(xrttistruct* s, xobject* oa, xobject* ob, const std::string& path) {
        for (xint i = 0; i < s->baseCount(); ++i) run(xrttistruct::_narrow(s->baseAt(i)), oa, ob, path);
        for (xint i = 0; i < s->attrCount(); ++i) {
          xrttiattr* r = s->attrAt(i);
          expectSame(r->value(oa), r->value(ob), path + "." + r->nameRef().narrowText());
        }
      }
    };
    Walk::run(s, oa, ob, path);
  } else if (auto* u = xrttiunion::_cast(ta)) {
    xany da = u->discriminator()->value(oa);
    expectSame(da, u->discriminator()->value(ob), path + ".discr");
    if (xrttiattr* c = u->caseForValue(da, false))
      expectSame(c->value(oa), c->value(ob), path + "." + c->nameRef().narrowText());
  } else if (auto* q = xrttisequence::_cast(ta)) {
    ASSERT_EQ(q->length(oa), q->length(ob)) << path;
    for (xint i = 0; i < q->length(oa); ++i)
      expectSame(q->element(oa, i), q->element(ob, i), path + "[" + std::to_string(i) + "]");
  } else if (auto* d = xrttidictionary::_cast(ta)) {
    int keys = 0, keysB = 0;
    for (xint i = 0; i < d->count(oa); ++i) {
      xstring k;
      if (!d->keyAt(oa, i, k)) continue;
      ++keys;
      xany va, vb;
      d->valueAt(oa, i, va);
      ASSERT_TRUE(d->find(ob, k.narrowText(), vb)) << path << "{" << k.narrowText() << "}";
      expectSame(va, vb, path + "{" + k.narrowText() + "}");
    }
    for (xint i = 0; i < d->count(ob); ++i) {
      xstring k;
      if (d->keyAt(ob, i, k)) ++keysB;
    }
    EXPECT_EQ(keys, keysB) << path;
  }
}

// Writes the value, checks the text with Xerces-C, reads it back and
// compares; the text written.
inline std::string roundTrip(const xany& value, const std::string& what) {
  std::string text = write(value);
  EXPECT_EQ(xercesErrors(text), 0) << what << "\n" << text;
  xany back;
  std::string error = raised([&] { back = read(text); });
  EXPECT_EQ(error, "") << what << "\n" << text;
  if (error.empty()) expectSame(value, back, what);
  return text;
}

}  // namespace sttest
