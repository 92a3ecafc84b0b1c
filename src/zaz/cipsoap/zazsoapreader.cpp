// SOAP value reader.
#include "zaz/cipsoap/zazsoapreader.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "basictk/baselib/ziz_strbuf.h"
#include "zaz/cipsoap/zazsoaptypehandler.h"
#include "zaz/cipsoap/zazsoapwriter.h"
#include "zaz/cipsoap/zazxmlexception.h"

namespace {

// The result is never null, so callers can pass it straight to strcmp, strtol or fail. A string
// without narrow text reads as "".
const char* textOf(const xstring& s) {
  const char* t = s.narrowText();
  return t ? t : "";
}
const char* nameOf(const xrtti* t) { return t ? textOf(t->nameRef()) : ""; }

// A string held in multibyte form (its buffer's own kind).
bool isMultibyte(const xstring& s) { return s.rep() != nullptr && s.rep()->kind() == zizStrBuf::kNarrow; }

// Builds the message from its parts, a null part counting as empty, and throws. Methods that must
// return a holder can therefore end with a call to it and need no return after it.
[[noreturn]] void fail(std::initializer_list<const char*> parts) {
  std::string m;
  for (const char* p : parts) m += p ? p : "";
  zazThrowSerialization(xstring(m.c_str()));
}

// The spare lists of the holders' kinds.
enum SpareKind { kSpareSimple, kSpareNull, kSpareStruct, kSpareSequence, kSpareDictionary, kSpareKindCount };

// Object types are told apart by cast. Basic types and a null type give false.
bool isObjectType(xrtti* t) { return t != nullptr && xrttiobject::_cast(t) != nullptr; }

// The type an element may take in a slot declared as `declared`: an object
// type named by the element must be the declared type or derive from it.
// Basic values pass; the slot's setter converts them or raises a mismatch.
xrtti* allowedType(xrtti* given, xrtti* declared, const char* element, const xrtti* owner) {
  // An element that names no type takes the declared one, which may itself be null.
  if (given == nullptr) return declared;
  if (declared == nullptr || !isObjectType(given)) return given;
  // A slot declared as the any type takes every object type. Otherwise the given type must be the
  // declared one or derive from it, so a base type in a slot for a derived type ends in the error
  // below.
  if (declared->equals(xrttibasic::anyType()) || given->isKindOf(declared)) return given;
  fail({"Type \"", nameOf(given), "\" does not match element \"", element, "\" of type \"", nameOf(owner),
        "\""});
}

// %d: blanks skipped, digits read, the rest ignored; false when nothing
// was read or the number does not fit.
bool scanInt(const char* text, xint* out) {
  // strtol sets errno on overflow but does not clear it on success, so a value left from an
  // earlier call would make a good number fail.
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  // Where long has 64 bits, "2147483648" parses without ERANGE and only the range test rejects it;
  // where long has 32 bits, errno does. Trailing characters are allowed: "3]" gives 3, which
  // arrayTypeCount relies on.
  if (end == text || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
  *out = static_cast<xint>(v);
  return true;
}

// %lg in the C locale: blanks and a plus sign skipped, the rest ignored.
bool scanReal(const char* text, double* out) {
  // from_chars takes neither leading blanks nor a plus sign, so both are stepped over by hand. It
  // ignores the process locale, which strtod would not: " +1.5e3x" gives 1500 whatever the decimal
  // sign of the locale.
  const char* p = text;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
  if (*p == '+') ++p;
  auto r = std::from_chars(p, p + std::strlen(p), *out);
  return r.ec == std::errc() && r.ptr != p;
}

// Stands for an element marked null. Its value is fixed, so a spare needs no state restored but
// its parent, and it refuses text and children.
class NullHolder : public zazXMLObjectHolder {
 public:
  using zazXMLObjectHolder::zazXMLObjectHolder;
  xany getObject() override { return xanyNull(); }
  int kind() const override { return kNullKind; }
  int spareKind() const override { return kSpareNull; }
  void recycle() override { m_parent = nullptr; }
  void text(xstring& t) override {
    if (!t.isNull() && !t.isEmpty()) fail({"Null object cannot have a text content"});
  }
  zazXMLObjectHolder* startChild(const char*, xrtti*, bool, const zazXMLAttributes&) override {
    fail({"Null object cannot have child objects"});
  }
};

// Holds one basic value, converted from the element's text as soon as text() gets it. m_read tells
// an element that had text from one that had none, which the value alone cannot do because the
// text of an int may itself give unset.
class SimpleHolder : public zazXMLObjectHolder {
 public:
  // The first four values are indexes into kTypes in basicOf, so both lists must keep the same
  // order.
  enum Basic { kBool, kInt, kReal, kString, kOther };

  SimpleHolder(zazXMLSoapReader* r, xrtti* type) : zazXMLObjectHolder(r, true), m_type(type), m_basic(basicOf(type)) {}
  // As new, for another element of the type.
  void reuse(xrtti* type) {
    // Each field is set again, since recycle() clears just the value and leaves the type and
    // m_read of the last element.
    m_parent = nullptr;
    m_type = type;
    m_basic = basicOf(type);
    m_value.setUnset();
    m_read = false;
  }
  xany getObject() override {
    // A string element without text is the empty string.
    if (m_basic == kString && !m_read) {
      xany empty;
      empty.assignString(xstring(""));
      return empty;
    }
    // An unset value read from the int unset mark is a value; no text is not.
    if (m_value.isUnset() && !m_read) fail({"Empty value of type \"", nameOf(m_type), "\""});
    return m_value;
  }
  // Lets endElement pass the value itself to the parent, which may take it out instead of copying.
  // Before any text was read it gives null, so that getObject can decide between an empty string
  // and an error.
  xany* heldValue() override { return m_read ? &m_value : nullptr; }
  int kind() const override { return kSimpleKind; }
  int spareKind() const override { return kSpareSimple; }
  // The value goes now, so that its text is shared by nobody while the
  // holder waits; its string goes back to the reader.
  void recycle() override {
    m_reader->keepText(m_value);
    m_value.setUnset();
  }
  void text(xstring& t) override {
    // Strings take a path of their own because they can move the reader's text buffer into the
    // value; t is left moved from. The other types merely read the text.
    if (m_basic == kString) {
      // The reader hands over the element's whole text at once.
      if (m_read)
        m_value.assignString(m_value.toString() + t);
      else
        xany::assignStringByValue(m_value, std::move(t));
      m_read = true;
      return;
    }
    const char* s = textOf(t);
    switch (m_basic) {
      case kBool:
        // The comparison is exact: "1", "True" or " true" is an error, unlike xsi:null, where
        // startElement takes "1" as well.
        if (std::strcmp(s, "true") == 0)
          m_value.assignBool(1);
        else if (std::strcmp(s, "false") == 0)
          m_value.assignBool(0);
        else
          fail({"Invalid value of boolean type: \"", s, "\""});
        break;
      case kInt: {
        xint v = 0;
        if (!scanInt(s, &v)) fail({"Invalid value of integer type: \"", s, "\""});
        m_value.assignInt(v);  // the marks give unset and null
        break;
      }
      case kReal: {
        double v = 0;
        if (!scanReal(s, &v)) fail({"Invalid value of real type: \"", s, "\""});
        m_value.assignReal(v);
        break;
      }
      default: fail({"Unknown simple type"});
    }
    // Set after the conversion worked, so a failed element never counts as read.
    m_read = true;
  }
  zazXMLObjectHolder* startChild(const char*, xrtti*, bool, const zazXMLAttributes&) override {
    fail({"Simple object cannot have child objects"});
  }

 private:
  static Basic basicOf(xrtti* t) {
    static xrtti* const kTypes[] = {xrttibasic::boolType(), xrttibasic::intType(), xrttibasic::realType(),
                                    xrttibasic::stringType()};
    // Pointer identity is tried against all four types before the first call of equals, so the
    // usual descriptors are settled by cheap comparisons. The order of the loops changes speed,
    // not the result.
    for (int i = 0; i < 4; ++i)
      if (t == kTypes[i]) return static_cast<Basic>(i);
    for (int i = 0; i < 4; ++i)
      if (t->equals(kTypes[i])) return static_cast<Basic>(i);
    return kOther;
  }
  xrtti* m_type;
  Basic m_basic;
  xany m_value;
  bool m_read = false;
};

// Compound holders: text that is not empty is an error.
class ComplexHolder : public zazXMLObjectHolder {
 public:
  ComplexHolder(zazXMLSoapReader* r, xrtti* type) : zazXMLObjectHolder(r, true), m_type(type) {}
  int kind() const override { return kCompoundKind; }
  void text(xstring& t) override {
    if (!t.isNull() && !t.isEmpty()) fail({"Compound object \"", nameOf(m_type), "\" cannot have a text content"});
  }
  // Hands out the object made at the start of the element. Children have been written into it one
  // by one through m_raw, so nothing is left to assemble here.
  xany getObject() override { return xanyFromObject(m_held.get()); }
  // The object's hold goes as it would with the holder.
  void recycle() override {
    m_held = xrcptr();
    m_raw = nullptr;
    m_handler = nullptr;
    // The memo must not outlive the message: reset() destroys all memos while spare holders stay
    // for the next one. make() looks it up afresh on reuse.
    m_memo = nullptr;
    m_parent = nullptr;
  }

 protected:
  // Makes the object through the handler; it is held from the start, so an
  // error later frees it with the holder.
  void make(const char* missingText) {
    // missingText ends with an opening quote, which the type's name and the closing quote
    // complete. Both a type without a handler and a handler that creates nothing give this error.
    m_memo = m_reader->memoOf(m_type);
    m_handler = m_memo->handler;
    if (m_handler == nullptr) fail({missingText, nameOf(m_type), "\""});
    m_raw = m_handler->create();
    if (m_raw == nullptr) fail({missingText, nameOf(m_type), "\""});
    // m_raw stays the plain pointer that the setters work on, while m_held keeps the object alive.
    // Nothing that can fail should come between create() and this line.
    m_held = m_handler->wrap(m_raw);
  }
  xrtti* m_type;
  zazXMLSoapReader::ClassMemo* m_memo = nullptr;
  zazSoapTypeHandler* m_handler = nullptr;
  void* m_raw = nullptr;
  xrcptr m_held;
  std::string m_child;
};

// Fills a structure member by member. startChild finds the slot for the child's name and endChild
// stores the value through that slot, so the two must alternate, with one child open at a time.
class StructHolder : public ComplexHolder {
 public:
  StructHolder(zazXMLSoapReader* r, xrttistruct* type) : ComplexHolder(r, type), m_struct(type) {
    make("Missing serialization RTTI for structure type \"");
  }
  int spareKind() const override { return kSpareStruct; }
  // m_type has to be set before make(), which looks up the memo and the handler by it.
  void reuse(xrttistruct* type) {
    m_type = type;
    m_struct = type;
    make("Missing serialization RTTI for structure type \"");
  }
  zazXMLObjectHolder* startChild(const char* name, xrtti* type, bool isNull, const zazXMLAttributes& attrs) override {
    // The attribute and the setter of a name are looked up once per type.
    m_slot = m_reader->childSlot(m_memo, m_struct, name);
    // An element without xsi:type must name a declared attribute to get its type. One with its own
    // type passes here even if the attribute is unknown, and then endChild fails unless the
    // handler has an entry for the name.
    xrttiattr* a = m_memo->children[m_slot].attr;
    if (type == nullptr && !isNull) {
      if (a == nullptr) fail({"Invalid attribute name \"", name, "\" for structure type \"", nameOf(m_type), "\""});
      type = a->type();
    } else if (a != nullptr) {
      type = allowedType(type, a->type(), name, m_type);
    }
    return m_reader->makeHolder(type, isNull, attrs, this);
  }
  void endChild(xany& value) override {
    // The slot is kept as an index and looked up again here. A nested structure of the same type
    // shares this memo and may add slots while the child is open, which can move the vector's
    // storage and leave a pointer dangling.
    zazXMLSoapReader::ChildSlot& c = m_memo->children[m_slot];
    if (c.entry == nullptr)
      fail({"Missing serialization RTTI for attribute \"", c.name.c_str(), "\" of structure type \"",
            nameOf(m_type), "\""});
    // Must come before set(), so that the member receives the shared text and not a second copy of
    // it.
    m_reader->shareRepeated(c, value);
    c.entry->set(m_raw, value);
  }

 private:
  xrttistruct* m_struct;
  size_t m_slot = 0;
};

// Fills a sequence by position. The element names do not select a place; they appear only in error
// messages.
class SequenceHolder : public ComplexHolder {
 public:
  SequenceHolder(zazXMLSoapReader* r, xrttisequence* type, xint count)
      : ComplexHolder(r, type), m_seq(type), m_count(count) {
    make("Missing serialization RTTI for sequence type \"");
  }
  int spareKind() const override { return kSpareSequence; }
  void reuse(xrttisequence* type, xint count) {
    m_type = type;
    m_seq = type;
    m_count = count;
    m_index = -1;
    make("Missing serialization RTTI for sequence type \"");
  }
  zazXMLObjectHolder* startChild(const char* name, xrtti* type, bool isNull, const zazXMLAttributes& attrs) override {
    // m_index starts at -1, so it is the current element's index after this step. With a count of
    // 2, indexes 0 and 1 pass and the third element fails; a count of zero or less refuses the
    // first.
    if (++m_index >= m_count) fail({"Too many elements in sequence \"", nameOf(m_type), "\""});
    // An allowed type answers itself: the last one needs no second check.
    if (!isNull && (type == nullptr || type != m_memo->allowedElement)) {
      xrtti* given = type;
      type = allowedType(type, m_seq->elementType(), name, m_type);
      // Stored after the check succeeded, so a type that does not match is never remembered. The
      // memo belongs to the sequence type, and other sequences of that type in the message profit
      // too.
      if (given != nullptr) m_memo->allowedElement = given;
    }
    return m_reader->makeHolder(type, isNull, attrs, this);
  }
  void endChild(xany& value) override { m_handler->setAt(m_raw, m_index, value); }

 private:
  xrttisequence* m_seq;
  xint m_count;
  xint m_index = -1;
};

class DictionaryHolder;

// One key and value pair of a dictionary. It lives inside its DictionaryHolder and is used again
// for each entry; it is made as not owned, so freeHolder leaves it alone.
class DictEntryHolder : public zazXMLObjectHolder {
 public:
  DictEntryHolder(zazXMLSoapReader* r, xrttidictionary* type) : zazXMLObjectHolder(r, false), m_dict(type) {}
  void retarget(xrttidictionary* type) {
    m_dict = type;
    start();
  }
  void start() {
    // m_key keeps its old characters and its buffer; m_hasKey alone says whether they count.
    m_hasKey = false;
    m_value.setUnset();
    m_child = kNone;
  }
  // The value is of no use to the parent: DictionaryHolder::endChild ignores its argument and
  // reads the key and the value from its m_entry.
  xany getObject() override { return xanyUnset(); }
  int kind() const override { return kCompoundKind; }
  void text(xstring&) override {}
  zazXMLObjectHolder* startChild(const char* name, xrtti* type, bool isNull, const zazXMLAttributes& attrs) override {
    if (std::strcmp(name, "key") == 0) {
      m_child = kKey;
      // A key is read as a string whatever type the element names.
      return m_reader->makeHolder(xrttibasic::stringType(), isNull, attrs, this);
    }
    if (std::strcmp(name, "value") == 0) {
      m_child = kValue;
      if (!isNull) type = allowedType(type, m_dict->valueType(), name, m_dict);
      return m_reader->makeHolder(type, isNull, attrs, this);
    }
    fail({"Invalid dictionary entry subelement \"", name, "\" in dictionary \"", nameOf(m_dict), "\""});
  }
  void endChild(xany& value) override {
    if (m_child == kKey) {
      // Unset and null are let through and leave the entry without a key, so key() gives null. The
      // other kinds that are not strings are errors.
      if (value.kind() != xany::kUnset && value.kind() != xany::kNull && value.kind() != xany::kString)
        fail({"Invalid dictionary entry key in dictionary \"", nameOf(m_dict), "\""});
      // The key's text is kept, not its string: the reader can then write
      // the next text into the buffer the key used.
      const xstring* key = value.heldString();
      const char* text = key == nullptr ? nullptr : key->narrowText();
      m_hasKey = text != nullptr;
      if (m_hasKey) m_key.assign(text);
    } else {
      // Takes the value over from the child's holder, which is about to be recycled and has no
      // more use for it.
      m_value.takeFrom(value);
    }
  }
  // The key's multibyte text, null when there is none.
  const char* key() const { return m_hasKey ? m_key.c_str() : nullptr; }
  xany& value() { return m_value; }

 private:
  enum Child { kNone, kKey, kValue };
  xrttidictionary* m_dict;
  Child m_child = kNone;
  std::string m_key;
  bool m_hasKey = false;
  xany m_value;
};

// Reads a dictionary entry by entry. Every child, whatever its name, is read by the one embedded
// entry holder, and a finished entry goes to the handler at once.
class DictionaryHolder : public ComplexHolder {
 public:
  DictionaryHolder(zazXMLSoapReader* r, xrttidictionary* type, xint count)
      : ComplexHolder(r, type), m_count(count), m_entry(r, type) {
    make("Missing serialization RTTI for dictionary type \"");
  }
  int spareKind() const override { return kSpareDictionary; }
  void reuse(xrttidictionary* type, xint count) {
    m_type = type;
    m_count = count;
    m_index = -1;
    m_entry.retarget(type);
    make("Missing serialization RTTI for dictionary type \"");
  }
  void recycle() override {
    // The base drops the dictionary object; the entry must be cleared too, or a spare kept after a
    // broken message would hold on to the value read last.
    ComplexHolder::recycle();
    m_entry.start();
  }
  zazXMLObjectHolder* startChild(const char*, xrtti*, bool, const zazXMLAttributes&) override {
    if (++m_index >= m_count) fail({"Too many elements in dictionary \"", nameOf(m_type), "\""});
    // Clears key and value before the entry is read, so an entry without a key or value cannot
    // show those of the one before.
    m_entry.start();
    return &m_entry;
  }
  void endChild(xany&) override {
    // Sharing comes before setKey, so the dictionary is given the shared text. Once setKey has
    // run, a change to m_entry's value would come too late for it.
    m_reader->shareRepeated(m_memo, m_entry.key(), m_entry.value());
    m_handler->setKey(m_raw, m_entry.key(), m_entry.value());
    m_entry.start();  // the value's share goes now
  }

 private:
  xint m_count;
  xint m_index = -1;
  DictEntryHolder m_entry;
};

// Reads a union in two steps: the "discr" element first, then the element of the case it selects.
// It has no reuse(), and makeHolder makes a new one each time.
class UnionHolder : public ComplexHolder {
 public:
  UnionHolder(zazXMLSoapReader* r, xrttiunion* type) : ComplexHolder(r, type), m_union(type) {
    make("Missing serialization RTTI for type \"");
  }
  zazXMLObjectHolder* startChild(const char* name, xrtti* type, bool isNull, const zazXMLAttributes& attrs) override {
    // endChild is not told the element's name, so it is kept here to tell the discriminator from
    // the case and to find the setter.
    m_child = name;
    if (m_child == "discr") {
      xrttiattr* d = m_union->discriminator();
      xrtti* dtype = d ? d->type() : nullptr;
      // A type named by the element must equal the declared one; a derived or convertible type is
      // not enough. Without a type the declared one is used, provided it is int.
      if (type != nullptr && (dtype == nullptr || !type->equals(dtype)))
        fail({"Invalid type \"", nameOf(type), "\" for discriminator of union type \"", nameOf(m_type), "\""});
      if (dtype == nullptr || !dtype->equals(xrttibasic::intType()))
        fail({"Invalid type \"", nameOf(dtype), "\" for discriminator of union type \"", nameOf(m_type),
              "\": non-integer union discriminators are not supported"});
      return m_reader->makeHolder(dtype, isNull, attrs, this);
    }
    // The case depends on the discriminator's value, so the order of the elements matters and a
    // case that comes first is an error.
    if (!m_haveDiscr) fail({"Discriminator element must be specified for union \"", nameOf(m_type), "\""});
    xrttiattr* c = m_union->caseForValue(m_discr, true);
    // With a type of its own or a null mark the element can be read without a known case. Its name
    // is then not compared with the case here; endChild still needs an entry for it.
    if (type != nullptr || isNull) {
      if (c != nullptr && !isNull) type = allowedType(type, c->type(), name, m_type);
      return m_reader->makeHolder(type, isNull, attrs, this);
    }
    if (c == nullptr) fail({"Invalid discriminator value for union type \"", nameOf(m_type), "\""});
    // Without a type the case supplies it, so the name must agree. Otherwise the text would be
    // read as the type of one case and stored under the name of another.
    if (!c->nameRef().equalsNarrow(name))
      fail({"Discriminator value and attribute name mismatch for union type \"", nameOf(m_type), "\""});
    return m_reader->makeHolder(c->type(), isNull, attrs, this);
  }
  void endChild(xany& value) override {
    if (m_child == "discr") {
      m_discr = value;
      m_haveDiscr = true;
      zazSoapNamedEntry* e = m_handler->discriminator();
      if (e == nullptr) fail({"Missing serialization RTTI for attribute \"discr\" of union type \"", nameOf(m_type), "\""});
      e->set(m_raw, value);
      return;
    }
    // The setter is found by the element's name, not by the discriminator's value.
    zazSoapNamedEntry* e = m_handler->findEntry(m_child.c_str());
    if (e == nullptr)
      fail({"Missing serialization RTTI for attribute \"", m_child.c_str(), "\" of union type \"", nameOf(m_type),
            "\""});
    e->set(m_raw, value);
  }

 private:
  xrttiunion* m_union;
  xany m_discr;
  bool m_haveDiscr = false;
};

// Stands for an object reached by reference. The proxy is made in the constructor from the
// server's URL and the reference in the "proxy" attribute, so the element has to have neither text
// nor children.
class ProxyHolder : public zazXMLObjectHolder {
 public:
  ProxyHolder(zazXMLSoapReader* r, xrtti* type, const char* reference) : zazXMLObjectHolder(r, true) {
    zazSoapTypeHandler* h = zazSoapTypeHandler::of(type);
    if (h == nullptr || !h->isSoapProxy()) fail({"Invalid serialization RTTI for type: \"", nameOf(type), "\""});
    const char* url = r->serverUrl().narrowText();
    if (url == nullptr || *url == '\0') fail({"Failed to create client-side SOAP proxy: unknown server URL"});
    m_proxy = h->createProxy(url, reference);
  }
  xany getObject() override { return xanyFromObject(m_proxy.get()); }
  int kind() const override { return kCompoundKind; }
  void text(xstring& t) override {
    if (!t.isNull() && !t.isEmpty()) fail({"SOAP proxy object cannot have a value"});
  }
  zazXMLObjectHolder* startChild(const char*, xrtti*, bool, const zazXMLAttributes&) override {
    fail({"SOAP proxy object cannot have child objects"});
  }

 private:
  xptr<xobject> m_proxy;
};

// Passes the "return" element's value on to the caller's response object, which it does not own
// and which must stay alive until the element has ended.
class ResponseHolder : public zazXMLObjectHolder {
 public:
  ResponseHolder(zazXMLSoapReader* r, zazSoapResponse* response) : zazXMLObjectHolder(r, true), m_response(response) {}
  xany getObject() override { return xanyNull(); }
  int kind() const override { return kCompoundKind; }
  void text(xstring&) override {}
  zazXMLObjectHolder* startChild(const char* name, xrtti* type, bool isNull, const zazXMLAttributes& attrs) override {
    if (std::strcmp(name, "return") != 0) fail({"Invalid SOAP response: \"return\" element expected"});
    if (type == nullptr && !isNull) fail({"Invalid SOAP response: \"return\" element has no type"});
    return m_reader->makeHolder(type, isNull, attrs, this);
  }
  void endChild(xany& value) override {
    // This tests finished children, so a second "return" element is read in full before it is
    // refused.
    if (m_returned) fail({"Only one object can be returned in SOAP response"});
    m_returned = true;
    // beginResponse sets kind to 2 for a fault, and that must survive a returned value. Otherwise
    // 0 turns into 1 here, so a response that stays at 0 has returned nothing.
    if (m_response->kind != 2) m_response->kind = 1;
    m_response->result.takeFrom(value);
  }

 private:
  zazSoapResponse* m_response;
  bool m_returned = false;
};

// The parameters of a request, in order.
class CallHolder : public zazXMLObjectHolder {
 public:
  CallHolder(zazXMLSoapReader* r, zazSoapTypeEntry* call) : zazXMLObjectHolder(r, true), m_call(call) {}
  xany getObject() override { return xanyNull(); }
  int kind() const override { return kCompoundKind; }
  void text(xstring& t) override {
    if (!t.isNull() && !t.isEmpty()) fail({"Invalid SOAP call: text in the call element"});
  }
  zazXMLObjectHolder* startChild(const char* name, xrtti* type, bool isNull, const zazXMLAttributes& attrs) override {
    if (type == nullptr && !isNull) fail({"Invalid SOAP call: parameter \"", name, "\" has no type"});
    m_child = name;
    return m_reader->makeHolder(type, isNull, attrs, this);
  }
  void endChild(xany& value) override { m_call->add(m_child.c_str(), value); }

 private:
  zazSoapTypeEntry* m_call;
  std::string m_child;
};

// A spare holder (null: none) made ready for the element, else a new one.
// A spare that fails to take the element is deleted, as a new holder whose
// construction fails would be.
template <class H, class... A>
H* spareOrNew(zazXMLObjectHolder* spare, zazXMLSoapReader* reader, A... args) {
  // Owning the spare here is what deletes it when reuse() throws; takeSpare has already removed it
  // from its list. H must be the class that the spare's list is for, since the cast is not
  // checked.
  std::unique_ptr<H> h(static_cast<H*>(spare));
  if (h)
    h->reuse(args...);
  else
    h.reset(new H(reader, args...));
  return h.release();
}

}  // namespace

const char* zazXMLAttributes::find(const char* name) const {
  // Only the first m_used pairs count, whatever else m_pairs holds. Null means that the name is
  // absent, while an attribute with an empty value gives "".
  for (size_t i = 0; i < m_used; ++i)
    if (std::strcmp(m_pairs[i].first.c_str(), name) == 0) return m_pairs[i].second.c_str();
  return nullptr;
}

// SpareKind values index m_spare, so a new kind needs the base class's count raised with it.
static_assert(kSpareKindCount == zazXMLObjectHolder::kSpareKinds);

zazXMLSoapReader::zazXMLSoapReader() = default;
zazXMLSoapReader::~zazXMLSoapReader() {
  // reset() comes first because it puts open holders on the spare lists, which are then deleted.
  reset();
  for (std::vector<zazXMLObjectHolder*>& spares : m_spare)
    for (zazXMLObjectHolder* h : spares) delete h;
}

// Ends a holder's use: it becomes a spare or is deleted, and the caller must not touch it
// afterwards. Null and holders that are part of another one are ignored.
void zazXMLSoapReader::freeHolder(zazXMLObjectHolder* h) {
  if (h == nullptr || !h->owned()) return;
  // A few spares of each kind are enough: an element of a kind mostly ends
  // before the next of its kind begins.
  const int kind = h->spareKind();
  if (kind != zazXMLObjectHolder::kNoSpare && m_spare[kind].size() < 8) {
    // Recycled on the way in, not on reuse, so that a waiting spare does not keep objects or texts
    // alive.
    h->recycle();
    m_spare[kind].push_back(h);
    return;
  }
  delete h;
}

// The holder leaves the list and belongs to the caller. Null means that there is none to reuse.
zazXMLObjectHolder* zazXMLSoapReader::takeSpare(int kind) {
  std::vector<zazXMLObjectHolder*>& spares = m_spare[kind];
  if (spares.empty()) return nullptr;
  zazXMLObjectHolder* h = spares.back();
  spares.pop_back();
  return h;
}

zazXMLSoapReader::ClassMemo* zazXMLSoapReader::memoOf(xrtti* type) {
  // A structure and the type of its members alternate: the two last memos
  // answer most look-ups.
  if (m_lastMemo != nullptr && m_lastMemo->type == type) return m_lastMemo;
  // For a structure A with members of type B, the look-ups A, B, A, B are answered by these two
  // pointers in turn, without a search.
  if (m_otherMemo != nullptr && m_otherMemo->type == type) {
    std::swap(m_lastMemo, m_otherMemo);
    return m_lastMemo;
  }
  // The last memo moves to second place before the search, since both ways out below replace
  // m_lastMemo.
  m_otherMemo = m_lastMemo;
  for (const std::unique_ptr<ClassMemo>& m : m_memos) {
    if (m->type == type) return m_lastMemo = m.get();
  }
  auto memo = std::make_unique<ClassMemo>();
  memo->type = type;
  memo->handler = zazSoapTypeHandler::of(type);
  // The first cast that succeeds fixes the form, and the typed pointer is stored on the way. If
  // none does, the form keeps its initial value.
  if (xrttibasic::_cast(type) != nullptr)
    memo->form = ClassMemo::kBasic;
  else if ((memo->asStruct = xrttistruct::_cast(type)) != nullptr)
    memo->form = ClassMemo::kStruct;
  else if ((memo->asSequence = xrttisequence::_cast(type)) != nullptr)
    memo->form = ClassMemo::kSequence;
  else if ((memo->asDictionary = xrttidictionary::_cast(type)) != nullptr)
    memo->form = ClassMemo::kDictionary;
  else if ((memo->asUnion = xrttiunion::_cast(type)) != nullptr)
    memo->form = ClassMemo::kUnion;
  // Memos are allocated one by one, so their addresses stay good when the vector grows. Open
  // holders and the two last pointers depend on that.
  m_memos.push_back(std::move(memo));
  return m_lastMemo = m_memos.back().get();
}

size_t zazXMLSoapReader::childSlot(ClassMemo* memo, xrttistruct* type, const char* name) {
  std::vector<ChildSlot>& slots = memo->children;
  // The search gets the slot after the last hit as its hint. Members that come in the same order
  // in each structure are then expected right there; the hint may equal the number of slots.
  const size_t i = zazFindAround(slots, memo->next,
                                 [name](const ChildSlot& c) { return std::strcmp(c.name.c_str(), name) == 0; });
  if (i != kZazNotFound) {
    memo->next = i + 1;
    return i;
  }
  // A name the type does not know ends the message at the latest when its
  // element ends, so the slots stay as many as the type's entries and the
  // elements open at once.
  slots.push_back({name, type->findAttr(name, true), memo->handler ? memo->handler->findEntry(name) : nullptr, xstring()});
  memo->next = slots.size();
  return slots.size() - 1;
}

// Lets equal texts that follow each other share one string. For "red", "red", "blue" the first
// becomes the last text, the second is replaced by a share of it, and the third differs and
// becomes the new last. The value must hold multibyte text, which both callers check.
void zazXMLSoapReader::shareIfSame(xstring& last, xany& value) {
  const xstring* text = value.heldString();
  if (last.isNull() || std::strcmp(last.narrowText(), text->narrowText()) != 0) {
    last = *text;
    return;
  }
  xstring shared(last);
  // The value's own string goes back to the reader before the shared one replaces it; the other
  // way round its buffer would be lost for reuse.
  keepText(value);
  xany::assignStringByValue(value, std::move(shared));
}

// The form for dictionaries, where the last text is kept per key and per dictionary type. A null
// key, a value that is no string and wide text are left as they are.
void zazXMLSoapReader::shareRepeated(ClassMemo* memo, const char* key, xany& value) {
  const xstring* text = value.heldString();
  // Only multibyte texts (what plain text is read into) are compared.
  if (key == nullptr || text == nullptr || !isMultibyte(*text)) return;
  std::vector<std::pair<std::string, xstring>>& last = memo->lastValues;
  const size_t i = zazFindAround(last, memo->nextValue, [key](const std::pair<std::string, xstring>& e) {
    return std::strcmp(e.first.c_str(), key) == 0;
  });
  if (i != kZazNotFound) {
    memo->nextValue = i + 1;
    shareIfSame(last[i].second, value);
    return;
  }
  // Keys come from the message and could be any number, so the list is bounded. Once it is full,
  // values under further keys are simply not shared.
  if (last.size() < kMaxSharedKeys) {
    last.emplace_back(key, *text);
    memo->nextValue = last.size();
  }
}

void zazXMLSoapReader::shareRepeated(ChildSlot& slot, xany& value) {
  const xstring* text = value.heldString();
  if (text != nullptr && isMultibyte(*text)) shareIfSame(slot.last, value);
}

// Caches the descriptor per XML name for the length of a message. A name that is not found is not
// stored, and the null goes to the caller to report.
xrtti* zazXMLSoapReader::typeNamed(const char* xmlName) {
  const size_t i = zazFindAround(m_typeNames, m_lastTypeName, [xmlName](const std::pair<std::string, xrtti*>& t) {
    return std::strcmp(t.first.c_str(), xmlName) == 0;
  });
  if (i != kZazNotFound) {
    m_lastTypeName = i;
    return m_typeNames[i].second;
  }
  xrtti* type = xrtti::findType(zazXMLFromXmlTypeName(xmlName).c_str());
  if (type != nullptr) {
    m_typeNames.emplace_back(xmlName, type);
    m_lastTypeName = m_typeNames.size() - 1;
  }
  return type;
}

void zazXMLSoapReader::reset() {
  // Every open holder up to the top: a message may open elements above its
  // root (before its body), which must go too. The root is freed once, on
  // the way or, when it has ended, on its own.
  bool rootFreed = false;
  zazXMLObjectHolder* h = m_current;
  while (h != nullptr) {
    // The parent is read first, because freeHolder clears it in a recycled holder or deletes the
    // holder altogether.
    zazXMLObjectHolder* up = h->parent();
    if (h == m_root) rootFreed = true;
    freeHolder(h);
    h = up;
  }
  // A root that has ended is no longer on the chain from m_current, as endElement moved past it
  // without freeing it. With no root this does nothing.
  if (!rootFreed) freeHolder(m_root);
  m_root = nullptr;
  m_current = nullptr;
  m_depth = 0;
  // Done after the holders are gone, since open compound holders point into the memos.
  m_memos.clear();
  m_lastMemo = nullptr;
  m_otherMemo = nullptr;
  m_typeNames.clear();
  m_lastTypeName = 0;
  m_text.reset();  // a large last text is not kept past its message
  m_narrow.clear();
  m_wide.clear();
  m_hasText = false;
  m_isWide = false;
}

// Reads the number in the brackets of the attribute: in "a[3]" the digits after the first '[' give
// 3. The text must end with ']', and empty brackets fail because there is no digit to read.
xint zazXMLSoapReader::arrayTypeCount(const xrtti* type, const zazXMLAttributes& attrs) {
  const char* v = attrs.get("SOAP-ENC:arrayType");
  if (v == nullptr)
    fail({"Attribute \"SOAP-ENC:arrayType\" must be specified for sequence/dictionary \"", nameOf(type), "\""});
  const char* open = std::strchr(v, '[');
  size_t n = std::strlen(v);
  xint count = 0;
  if (open == nullptr || n == 0 || v[n - 1] != ']' || !scanInt(open + 1, &count))
    fail({"Invalid value for attribute \"SOAP-ENC:arrayType\": \"", v, "\" for sequence/dictionary \"",
          nameOf(type), "\""});
  return count;
}

zazXMLObjectHolder* zazXMLSoapReader::makeHolder(xrtti* type, bool isNull, const zazXMLAttributes& attrs,
                                                 zazXMLObjectHolder* parent) {
  zazXMLObjectHolder* h = nullptr;
  // The null mark wins over everything else, so a null element needs no known type. A "proxy"
  // attribute comes next, ahead of the form of the type.
  if (isNull) {
    h = takeSpare(kSpareNull);
    if (h == nullptr) h = new NullHolder(this, true);
  } else if (const char* ref = attrs.get("proxy")) {
    h = new ProxyHolder(this, type, ref);
  } else if (type == nullptr) {
    fail({"Unknown type: "});
  } else {
    // The descriptor's form is worked out once per type and message.
    const ClassMemo* memo = memoOf(type);
    switch (memo->form) {
      case ClassMemo::kBasic:
        h = spareOrNew<SimpleHolder>(takeSpare(kSpareSimple), this, type);
        break;
      case ClassMemo::kStruct:
        h = spareOrNew<StructHolder>(takeSpare(kSpareStruct), this, memo->asStruct);
        break;
      case ClassMemo::kSequence: {
        // The count is read before a spare is taken. If the attribute is bad, the error leaves the
        // spare on its list; taken first, it would be lost.
        const xint count = arrayTypeCount(type, attrs);
        h = spareOrNew<SequenceHolder>(takeSpare(kSpareSequence), this, memo->asSequence, count);
        break;
      }
      case ClassMemo::kDictionary: {
        const xint count = arrayTypeCount(type, attrs);
        h = spareOrNew<DictionaryHolder>(takeSpare(kSpareDictionary), this, memo->asDictionary, count);
        break;
      }
      case ClassMemo::kUnion:
        h = new UnionHolder(this, memo->asUnion);
        break;
      default:
        fail({"Unknown type: ", nameOf(type)});
    }
  }
  h->setParent(parent);
  return h;
}

void zazXMLSoapReader::beginObject(const char* name, const zazXMLAttributes& attrs) {
  startElement(name, attrs);
  // Marked as the root so that endElement keeps the holder and result() can still read it after
  // the element has ended.
  m_root = m_current;
}

// Opens the response element with a holder of its own, without looking for a type. Elements
// already open above it stay its parents.
void zazXMLSoapReader::beginResponse(const char* name, const zazXMLAttributes&, zazSoapResponse* response) {
  m_narrow.clear();
  m_wide.clear();
  m_hasText = false;
  m_isWide = false;
  response->name = name;
  // Compares 14 characters, the length of the fault name, so a longer name that begins with it
  // counts as a fault too.
  response->kind = std::strncmp(name, "SOAP-ENV:Fault", 14) == 0 ? 2 : 0;
  response->result.setNull();
  auto* h = new ResponseHolder(this, response);
  h->setParent(m_current);
  m_current = h;
  m_root = h;
  ++m_depth;
}

// Opens the call element; its name becomes the method name and its children become the parameters.
void zazXMLSoapReader::beginCall(const char* name, const zazXMLAttributes&, zazSoapTypeEntry* call) {
  m_narrow.clear();
  m_wide.clear();
  m_hasText = false;
  m_isWide = false;
  call->setMethodName(name);
  auto* h = new CallHolder(this, call);
  h->setParent(m_current);
  m_current = h;
  m_root = h;
  ++m_depth;
}

void zazXMLSoapReader::startElement(const char* name, const zazXMLAttributes& attrs) {
  // Text gathered before a child begins is dropped here, so a holder's text() gets only what
  // follows its last child.
  m_narrow.clear();
  m_wide.clear();
  m_hasText = false;
  m_isWide = false;
  // Checked before anything is made, so a refused element leaves the open holders as they were.
  if (m_depth >= kZazSoapMaxDepth) fail({"Nesting too deep"});
  const char* typeName = attrs.get("xsi:type");
  // An outermost element without xsi:type is taken to be named after its type. Inside another
  // element the type stays null and the parent's holder supplies or refuses it.
  if (typeName == nullptr && m_current == nullptr) typeName = name;
  xrtti* type = nullptr;
  if (typeName != nullptr) {
    type = typeNamed(typeName);
    if (type == nullptr) fail({"No type descriptor found for XML type \"", typeName, "\""});
  }
  const char* nullAttr = attrs.get("xsi:null");
  bool isNull = nullAttr != nullptr && (std::strcmp(nullAttr, "true") == 0 || std::strcmp(nullAttr, "1") == 0);
  zazXMLObjectHolder* h = m_current ? m_current->startChild(name, type, isNull, attrs)
                                    : makeHolder(type, isNull, attrs, nullptr);
  // Needed although makeHolder sets a parent as well: a dictionary hands out its embedded entry
  // holder, which does not pass through makeHolder.
  h->setParent(m_current);
  m_current = h;
  ++m_depth;
}

void zazXMLSoapReader::flushText() {
  // An element without text never gets a text() call. SimpleHolder depends on this to tell an
  // empty element from one that was read.
  if (!m_hasText) return;
  if (m_isWide) {
    m_text.reset();
    m_text = reinterpret_cast<const wchar16*>(m_wide.c_str());
  } else {
    // Most values are copied by their setters, which leaves the text's
    // buffer to this string alone for the next element.
    m_text.assignNarrowInPlace(m_narrow.data(), m_narrow.size());
  }
  m_narrow.clear();
  m_wide.clear();
  m_hasText = false;
  m_isWide = false;
  // Passed by reference, so that a string element can move the text out instead of copying it.
  m_current->text(m_text);
}

// Finishes the innermost element: its text is delivered, then its value goes to the parent, and
// then it is freed. Until that is done m_current still points to it, so if a step throws, reset()
// finds and frees it with the others.
void zazXMLSoapReader::endElement() {
  if (m_current == nullptr) return;
  flushText();
  zazXMLObjectHolder* done = m_current;
  zazXMLObjectHolder* up = done->parent();
  if (up != nullptr) {
    if (xany* held = done->heldValue()) {
      up->endChild(*held);
    } else {
      xany made = done->getObject();
      up->endChild(made);
    }
  }
  m_current = up;
  --m_depth;
  // The root stays for result() and is freed by reset().
  if (done != m_root) freeHolder(done);
}

// Appends the leading run of ASCII characters to the buffer in use and returns its length. It
// stops at a zero unit or at the first unit from 0x80 on.
size_t zazXMLSoapReader::takePlain(const char16_t* units, size_t length) {
  size_t i = 0;
  if (m_isWide) {
    while (i < length && units[i] != 0 && units[i] < 0x80) ++i;
    m_wide.append(units, i);
    return i;
  }
  // Scanned and copied in one pass.
  const size_t had = m_narrow.size();
  // Grown for the whole input, then cut to what was copied. With "x" in the buffer and three units
  // of which two are plain, it goes to 4, two are written, and it is cut to 3.
  m_narrow.resize(had + length);
  char* to = m_narrow.data() + had;
  for (; i < length && units[i] != 0 && units[i] < 0x80; ++i) to[i] = static_cast<char>(units[i]);
  m_narrow.resize(had + i);
  return i;
}

// Takes only the plain start of the input and returns its length, leaving the rest to the caller.
// If nothing is taken, the element does not count as having text.
size_t zazXMLSoapReader::plainCharacters(const char16_t* units, size_t length) {
  if (length == 0) return 0;
  if (m_current == nullptr) fail({"Cannot process text: no current object"});
  const size_t taken = takePlain(units, length);
  if (taken > 0) m_hasText = true;
  return taken;
}

void zazXMLSoapReader::characters(const char16_t* units, size_t length) {
  if (length == 0) return;
  if (m_current == nullptr) fail({"Cannot process text: no current object"});
  m_hasText = true;
  const size_t i = takePlain(units, length);
  if (i == length) return;
  // The first unit that is not plain turns all text gathered so far into wide form, including the
  // run just taken. For "caf" followed by U+00E9, "caf" is widened and the unit appended. The text
  // then stays wide until it is flushed or dropped.
  if (!m_isWide) {
    m_isWide = true;
    for (char c : m_narrow) m_wide += static_cast<char16_t>(static_cast<unsigned char>(c));
    m_narrow.clear();
  }
  m_wide.append(units + i, length - i);
}

void zazXMLSoapReader::characters(const xstring& text) {
  if (text.isNull() || text.isEmpty()) return;
  const wchar16* w = text.wideText();
  if (w == nullptr) return;
  characters(w, static_cast<size_t>(text.wideLength()));
}

// To be called before reset(), which frees the root. Without a root the result is null; a response
// or call root also gives null, since its values went to the caller's object.
xany zazXMLSoapReader::result() { return m_root ? m_root->getObject() : xanyNull(); }

int zazXMLSoapReader::currentKind() const { return m_current ? m_current->kind() : 0; }
