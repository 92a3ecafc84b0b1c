// Typed classes for the SOAP tests, built the way generated code builds
// them: a structure with members of every basic kind, a nested object and a
// sequence; a derived structure; a union with an int discriminator; a union
// with a text discriminator; and a remote interface with client proxies.
#pragma once

#include <string>

#include "zaz/cipstd/xexception.h"
#include "zaz/cipstd/xobject.h"
#include "zaz/cipstd/xrtti.h"
#include "zaz/cipsoap/zazsoaptypehandler.h"
#include "zaz/cipstd/xdict.h"
#include "zaz/cipstd/xseq.h"

namespace soaptest {

class Point : public virtual xobject {
 public:
  static xrttistruct* _rtti();
  xrtti* _type() const override { return _rtti(); }
  void* _castTo(const xrtti* t) override { return xcastChain<Point, xobject>(this, t); }
  static Point* _narrow(xobject* o) { return xnarrowTo<Point>(o); }

  xint count = 0;
  xreal size = 0;
  xbool flag = 0;
  xstring label = "";
  xptr<Point> next;
  xptr<intseq> numbers;
  xint hidden = 0;  // an attribute without a serialization entry
};

// Derives from Point and adds "extra".
class Tagged : public Point {
 public:
  static xrttistruct* _rtti();
  xrtti* _type() const override { return _rtti(); }
  void* _castTo(const xrtti* t) override { return xcastChain<Tagged, Point>(this, t); }
  xstring extra = "";
};

// Discriminator "discr": 1 -> "number" (int), 2 -> "text" (string),
// 3 -> "point" (Point).
class Choice : public virtual xobject {
 public:
  static xrttiunion* _rtti();
  xrtti* _type() const override { return _rtti(); }
  void* _castTo(const xrtti* t) override { return xcastChain<Choice, xobject>(this, t); }
  xint discr = 1;
  xint number = 0;
  xstring text = "";
  xptr<Point> point;
};

// A union whose discriminator is a string (not supported on the wire).
class TextChoice : public virtual xobject {
 public:
  static xrttiunion* _rtti();
  xrtti* _type() const override { return _rtti(); }
  void* _castTo(const xrtti* t) override { return xcastChain<TextChoice, xobject>(this, t); }
  xstring discr = "a";
  xint number = 0;
};

// A client proxy of the remote interface "soaptest::Remote".
class Remote : public virtual xobject {
 public:
  Remote(const char* url, const char* reference) : facet(url, reference) {}
  static xrttiobject* _rtti();
  xrtti* _type() const override { return _rtti(); }
  void* _castTo(const xrtti* t) override { return xcastChain<Remote, xobject>(this, t); }
  void* _castToImpl(const xrtti* t) override {
    return t == zazSoapProxyType() ? static_cast<void*>(&facet) : nullptr;
  }
  zazSoapProxyFacet facet;
};

// Registers the types above with the type registry and their handlers.
void registerTypes();

// An intseq holding the values.
inline xptr<intseq> makeInts(std::initializer_list<xint> values) {
  xptr<intseq> s(intseq::create());
  for (xint v : values) s->append(v);
  return s;
}

}  // namespace soaptest
