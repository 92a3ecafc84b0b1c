// SOAP value writer.
#include "zaz/cipsoap/zazsoapwriter.h"

#include <charconv>
#include <cstring>

#include "basictk/baselib/ziz_stream.h"
#include "zaz/cipsoap/zazsoaptypehandler.h"
#include "zaz/cipsoap/zazxmlexception.h"
#include "zaz/cipsoap/zazxmltextwriter.h"
#include "zaz/cipstd/xseq.h"

namespace {

const char* textOf(const xstring& s) {
  const char* t = s.narrowText();
  return t ? t : "";
}

xstring typeNameOf(const xrtti* type) { return type ? type->name() : xstring("any"); }

// The XML name of an element type inside SOAP-ENC:arrayType.
std::string arrayElementName(const xrtti* type) {
  // StructWriter writes xsi:type on a struct whatever the caller asks, so the array can announce
  // xsd:anyType and leave the exact type to its entries. A null descriptor fails this test and
  // comes out as "any".
  if (type != nullptr && xrttistruct::_cast(const_cast<xrtti*>(type)) != nullptr) return "xsd:anyType";
  return zazXMLToXmlTypeName(type);
}

// One pair, then nothing.
class PairAttr : public zazXMLAttrSource {
 public:
  PairAttr(const char* name, const xstring& value) : m_name(name), m_value(value) {}
  bool nextAttribute(xstring& name, xstring& value) override {
    if (m_done) return false;
    m_done = true;
    name = m_name;
    value = m_value;
    return true;
  }

 private:
  xstring m_name, m_value;
  bool m_done = false;
};

// The writers of compound values: attribute source and child source at once.
class CompoundWriter : public zazXMLAttrSource, public zazXMLChildSource {
 protected:
  explicit CompoundWriter(xobject* object) : m_object(object) {}
  // The position of the next attribute pair: 0 the xsi:type pair (skipped
  // when it is not wanted), then the writer's own pairs from 1 on.
  int nextPair(bool typeAttribute) {
    // m_attr starts at -1, so the first call yields 0, or jumps to 1 when the type pair is not
    // wanted. With true the calls give 0, 1, 2; with false they give 1, 2, 3. Later calls are
    // above 0 and ignore the flag.
    if (++m_attr == 0 && !typeAttribute) ++m_attr;
    return m_attr;
  }
  static bool typePair(const xrtti* type, xstring& name, xstring& value) {
    name = "xsi:type";
    value = zazXMLToXmlTypeName(type).c_str();
    return true;
  }
  xrcptr m_object;
  int m_attr = -1;
  int m_child = -1;
};

class StructWriter : public CompoundWriter {
 public:
  StructWriter(xobject* object, xrttistruct* type, zazSoapTypeHandler* handler)
      : CompoundWriter(object), m_type(type), m_handler(handler) {
    // The sequence is a temporary list, given back with xdelete once its pointers are copied. The
    // attributes are used until the last nextChild, so they have to outlive it.
    xrttiattrseq* all = xrttistruct::allAttributes(type, true);
    if (all != nullptr) {
      for (xint i = 0; i < all->count(); ++i) m_attrs.push_back(all->get(i));
      all->xdelete();
    }
  }
  bool nextAttribute(xstring& name, xstring& value) override {
    return nextPair(true) == 0 && typePair(m_type, name, value);
  }
  bool nextChild(zazXMLElementEvent& event) override {
    // Checked before the first child, thus after the start tag and its attributes went to the text
    // writer. A struct needs a handler because the handler decides which members are written.
    if (m_child < 0 && m_handler == nullptr)
      zazThrowSerialization("Missing serialization RTTI for structure type \"", textOf(m_type->nameRef()), "\"");
    // m_child counts the skipped attributes too and so resumes behind the last one written. With
    // attributes a, b, c and handler entries for a and c, the calls stop at 0, then at 2, then
    // return false at 3.
    while (++m_child < static_cast<int>(m_attrs.size())) {
      xrttiattr* a = m_attrs[m_child];
      const char* name = textOf(a->nameRef());
      if (m_handler->findEntry(name) == nullptr) continue;
      // A member declared "any" says nothing of its value's type: the
      // value names it, so that the reader can build it.
      bool typed = a->type() == nullptr || a->type()->equals(xrttibasic::anyType());
      // A member declared int gives typed false, and its value goes out without xsi:type; null and
      // unset values still carry a pair of their own.
      zazXMLWriteValue(event, a->get(m_object.get()), name, typed);
      return true;
    }
    return false;
  }

 private:
  xrttistruct* m_type;
  zazSoapTypeHandler* m_handler;
  std::vector<xrttiattr*> m_attrs;
};

class SequenceWriter : public CompoundWriter {
 public:
  // The count is taken once and serves both the announced array size and the end of nextChild, so
  // the two agree: an int sequence of three elements gives "xsd:int[3]" and three entries.
  SequenceWriter(xobject* object, xrttisequence* type, bool typeAttribute)
      : CompoundWriter(object), m_type(type), m_typeAttr(typeAttribute), m_count(type->count(object)) {}
  bool nextAttribute(xstring& name, xstring& value) override {
    int at = nextPair(m_typeAttr);
    if (at == 0) return typePair(m_type, name, value);
    if (at == 1) {
      name = "SOAP-ENC:arrayType";
      std::string v = arrayElementName(m_type->elementType()) + "[" + std::to_string(m_count) + "]";
      value = v.c_str();
      return true;
    }
    return false;
  }
  bool nextChild(zazXMLElementEvent& event) override {
    if (++m_child >= m_count) return false;
    zazXMLWriteValue(event, m_type->elementAt(m_object.get(), m_child), "entry", false);
    return true;
  }

 private:
  xrttisequence* m_type;
  bool m_typeAttr;
  xint m_count;
};

// The two children of one dictionary entry.
class DictEntryWriter : public zazXMLChildSource {
 public:
  // One writer serves all entries of a dictionary, so each start has to set m_child back;
  // otherwise the second entry would come out without key and value.
  void start(const xstring& key, const xany& value) {
    m_key = key;
    m_value = value;
    m_child = -1;
  }
  bool nextChild(zazXMLElementEvent& event) override {
    ++m_child;
    if (m_child == 0) {
      xany k;
      k.assignString(m_key);
      zazXMLWriteValue(event, k, "key", false);
      return true;
    }
    if (m_child == 1) {
      zazXMLWriteValue(event, m_value, "value", false);
      return true;
    }
    return false;
  }

 private:
  xstring m_key;
  xany m_value;
  int m_child = -1;
};

class DictionaryWriter : public CompoundWriter {
 public:
  DictionaryWriter(xobject* object, xrttidictionary* type, bool typeAttribute)
      : CompoundWriter(object), m_type(type), m_typeAttr(typeAttribute) {}
  bool nextAttribute(xstring& name, xstring& value) override {
    int at = nextPair(m_typeAttr);
    if (at == 0) return typePair(m_type, name, value);
    if (at == 1) {
      m_slots = m_type->count(m_object.get());
      xint used = 0;
      xstring key;
      // Slots can be empty: keyAt returns false for them. The announced size counts the filled
      // ones, which are those nextChild writes: 8 slots with 3 keys and int values give
      // "xsd:int[3]".
      for (xint i = 0; i < m_slots; ++i)
        if (m_type->keyAt(m_object.get(), i, key)) ++used;
      name = "SOAP-ENC:arrayType";
      std::string v = arrayElementName(m_type->valueType()) + "[" + std::to_string(used) + "]";
      value = v.c_str();
      return true;
    }
    return false;
  }
  bool nextChild(zazXMLElementEvent& event) override {
    if (m_slots < 0) m_slots = m_type->count(m_object.get());
    xstring key;
    while (++m_child < m_slots) {
      if (!m_type->keyAt(m_object.get(), m_child, key)) continue;
      xany value;
      m_type->valueAt(m_object.get(), m_child, value);
      m_entry.start(key, value);
      event.clear();
      event.name = "entry";
      event.content = zazXMLElementEvent::kChildren;
      // owned stays null because m_entry is part of this writer and must not be deleted with the
      // event. The next nextChild restarts m_entry, so an entry has to be written out before
      // another is asked for.
      event.children = &m_entry;
      return true;
    }
    return false;
  }

 private:
  xrttidictionary* m_type;
  bool m_typeAttr;
  xint m_slots = -1;
  DictEntryWriter m_entry;
};

class UnionWriter : public CompoundWriter {
 public:
  UnionWriter(xobject* object, xrttiunion* type, bool typeAttribute)
      : CompoundWriter(object), m_type(type), m_typeAttr(typeAttribute) {}
  bool nextAttribute(xstring& name, xstring& value) override {
    return nextPair(m_typeAttr) == 0 && typePair(m_type, name, value);
  }
  bool nextChild(zazXMLElementEvent& event) override {
    ++m_child;
    if (m_child == 0) {
      xrttiattr* d = m_type->discriminator();
      if (d == nullptr || d->type() == nullptr || !d->type()->equals(xrttibasic::intType()))
        zazThrowSerialization(xstring("Non-integer union discriminators are not supported"));
      m_discr = d->get(m_object.get());
      zazXMLWriteValue(event, m_discr, "discr", false);
      return true;
    }
    if (m_child == 1) {
      // Uses the value stored by the first call, so the children have to be drawn in order. When
      // no case is found, the discr element has already been written by the time this throws.
      xrttiattr* c = m_type->caseForValue(m_discr, true);
      if (c == nullptr) zazThrowSerialization(xstring("Invalid union discriminator value"));
      zazXMLWriteValue(event, c->get(m_object.get()), textOf(c->nameRef()), false);
      return true;
    }
    return false;
  }

 private:
  xrttiunion* m_type;
  bool m_typeAttr;
  xany m_discr;
};

class ProxyWriter : public CompoundWriter {
 public:
  ProxyWriter(xobject* object, xrtti* type) : CompoundWriter(object), m_type(type) {}
  bool nextAttribute(xstring& name, xstring& value) override {
    int at = nextPair(true);
    if (at == 0) return typePair(m_type, name, value);
    if (at == 1) {
      auto* facet = static_cast<zazSoapProxyFacet*>(m_object.get()->_castToImpl(zazSoapProxyType()));
      if (facet == nullptr)
        zazThrowSerialization("Cannot get SOAP proxy reference for object of type \"", textOf(m_type->nameRef()),
                              "\"");
      name = "proxy";
      value = facet->reference();
      return true;
    }
    return false;
  }
  // With no child and no text the start tag stays open until endElement, which then closes the
  // element with "/>".
  bool nextChild(zazXMLElementEvent&) override { return false; }

 private:
  xrtti* m_type;
};

class CallWriter : public zazXMLChildSource {
 public:
  explicit CallWriter(const zazSoapTypeEntry* call) : m_call(call) {}
  bool nextChild(zazXMLElementEvent& event) override {
    if (++m_index >= m_call->count()) return false;
    zazXMLWriteValue(event, m_call->valueAt(m_index), m_call->nameAt(m_index).c_str(), true);
    return true;
  }

 private:
  const zazSoapTypeEntry* m_call;
  // Starts at the largest size_t so that the first ++ wraps to 0, which is defined for unsigned
  // types. A call without parameters ends at once, as 0 >= 0.
  size_t m_index = static_cast<size_t>(-1);
};

// One PairAttr is both attrs and owned, so clearing the event deletes it. The caller has to clear
// the event first, or a source owned from before would be lost.
void setText(zazXMLElementEvent& event, const char* text, const char* xsdType, bool typeAttribute) {
  event.content = zazXMLElementEvent::kText;
  event.text = text;
  if (typeAttribute) {
    auto* a = new PairAttr("xsi:type", xsdType);
    event.attrs = a;
    event.owned = a;
  }
}

void writeObject(zazXMLElementEvent& event, xobject* object, bool typeAttribute) {
  xrtti* type = object->_type();
  zazSoapTypeHandler* handler = zazSoapTypeHandler::of(type);
  if (handler == nullptr) {
    // The object's own descriptor has no handler, so the one registered under the same name
    // replaces it, also for the kind tests below. That one may lack a handler too: sequences,
    // dictionaries and unions do without, while StructWriter throws.
    xrtti* registered = xrtti::findType(textOf(type->nameRef()));
    if (registered == nullptr)
      zazThrowSerialization(xstring("No locally linked RTTI for ZAZ type: ") + type->nameRef());
    type = registered;
    handler = zazSoapTypeHandler::of(type);
  }
  CompoundWriter* w = nullptr;
  // The proxy test comes first, so a handler marked as proxy decides the form whatever kind the
  // descriptor is.
  if (handler != nullptr && handler->isSoapProxy()) {
    w = new ProxyWriter(object, type);
  } else if (xrttistruct* s = xrttistruct::_cast(type)) {
    w = new StructWriter(object, s, handler);
  } else if (xrttisequence* q = xrttisequence::_cast(type)) {
    w = new SequenceWriter(object, q, typeAttribute);
  } else if (xrttidictionary* d = xrttidictionary::_cast(type)) {
    w = new DictionaryWriter(object, d, typeAttribute);
  } else if (xrttiunion* u = xrttiunion::_cast(type)) {
    w = new UnionWriter(object, u, typeAttribute);
  } else {
    zazThrowSerialization(xstring("Unknown ZAZ type: ") + type->nameRef());
  }
  // One object plays all three roles and is deleted through owned alone. Its base zazXMLSource is
  // virtual and so exists once, which keeps the conversion to owned unambiguous. w is set here,
  // since the last branch throws.
  event.content = zazXMLElementEvent::kChildren;
  event.attrs = w;
  event.children = w;
  event.owned = w;
}

void writeElement(zazXMLTextWriter& writer, zazXMLElementEvent& event, int depth) {
  // Top-level values have depth 1, so 256 levels pass and the 257th throws before its start tag.
  // This also ends the recursion for objects that refer to each other in a circle.
  if (depth > kZazSoapMaxDepth) zazThrowSerialization(xstring("Nesting too deep"));
  writer.startElement(event.name);
  if (event.attrs != nullptr) {
    xstring name, value;
    while (event.attrs->nextAttribute(name, value)) writer.attribute(textOf(name), value);
  }
  switch (event.content) {
    case zazXMLElementEvent::kEmpty: break;
    case zazXMLElementEvent::kText: writer.text(event.text); break;
    case zazXMLElementEvent::kChildren: {
      // Each level keeps a single child event. Clearing it after the recursion frees that child's
      // writer before the next is made; if something throws, the event's destructor does it.
      zazXMLElementEvent child;
      while (event.children != nullptr && event.children->nextChild(child)) {
        writeElement(writer, child, depth + 1);
        child.clear();
      }
      break;
    }
    default:
      zazThrowSerialization("Unknown content type for element \"", textOf(event.name), "\"");
  }
  writer.endElement();
}

}  // namespace

void zazXMLElementEvent::clear() {
  delete owned;
  owned = nullptr;
  name.reset();
  content = kEmpty;
  attrs = nullptr;
  children = nullptr;
  text.reset();
}

std::string zazXMLToXmlTypeName(const char* typeName) {
  if (typeName == nullptr) return "any";
  if (std::strcmp(typeName, "bool") == 0) return "xsd:boolean";
  if (std::strcmp(typeName, "int") == 0) return "xsd:int";
  if (std::strcmp(typeName, "real") == 0) return "xsd:double";
  if (std::strcmp(typeName, "string") == 0) return "xsd:string";
  std::string out;
  for (const char* p = typeName; *p; ++p) {
    if (p[0] == ':' && p[1] == ':') {
      out += '-';
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

std::string zazXMLToXmlTypeName(const xrtti* type) {
  return zazXMLToXmlTypeName(textOf(typeNameOf(type)));
}

std::string zazXMLFromXmlTypeName(const char* xmlName) {
  if (xmlName == nullptr) return "";
  if (std::strcmp(xmlName, "xsd:boolean") == 0) return "bool";
  if (std::strcmp(xmlName, "xsd:int") == 0) return "int";
  if (std::strcmp(xmlName, "xsd:double") == 0) return "real";
  if (std::strcmp(xmlName, "xsd:string") == 0) return "string";
  std::string out;
  // Each "-" becomes "::", so "a-b" gives "a::b"; a name that itself holds a "-" does not come
  // back as it was.
  for (const char* p = xmlName; *p; ++p) {
    if (*p == '-')
      out += "::";
    else
      out += *p;
  }
  return out;
}

void zazXMLWriteValue(zazXMLElementEvent& event, const xany& value, const char* name, bool typeAttribute) {
  // Deletes a source owned from before and drops the pointers to it. name must not point into this
  // event's own name, which is reset here.
  event.clear();
  if (name != nullptr)
    event.name = name;
  else
    event.name = zazXMLToXmlTypeName(value._rtti()).c_str();
  // The longest int takes 11 characters. A double with 17 significant digits takes at most 24:
  // sign, 17 digits, point and an exponent such as e-308.
  char buf[40];
  switch (value.kind()) {
    case xany::kNull: {
      auto* a = new PairAttr("xsi:null", "true");
      event.content = zazXMLElementEvent::kEmpty;
      event.attrs = a;
      event.owned = a;
      return;
    }
    case xany::kUnset:
      // The int unset mark: the reader gives an unset value for it.
      setText(event, "-2147483647", "xsd:int", true);
      return;
    case xany::kBool:
      setText(event, value.toBool() ? "true" : "false", "xsd:boolean", typeAttribute);
      return;
    case xany::kInt: {
      // to_chars writes no terminator; sizeof buf - 1 keeps one byte free for it.
      auto r = std::to_chars(buf, buf + sizeof buf - 1, value.intValue());
      *r.ptr = '\0';
      setText(event, buf, "xsd:int", typeAttribute);
      return;
    }
    case xany::kReal: {
      // 17 significant digits are enough for a finite double to read back unchanged: 0.1 goes out
      // as 0.10000000000000001, 2.5 as 2.5. to_chars ignores the locale, so the decimal sign is a
      // point.
      auto r = std::to_chars(buf, buf + sizeof buf - 1, value.toReal(), std::chars_format::general, 17);
      *r.ptr = '\0';
      setText(event, buf, "xsd:double", typeAttribute);
      return;
    }
    case xany::kString: {
      event.content = zazXMLElementEvent::kText;
      // Strings bypass setText, which takes narrow text. The xstring itself goes into the event,
      // and the text writer then picks the narrow or the wide form.
      event.text = value.toString();
      if (typeAttribute) {
        auto* a = new PairAttr("xsi:type", "xsd:string");
        event.attrs = a;
        event.owned = a;
      }
      return;
    }
    case xany::kObject:
      writeObject(event, value.toObject(), typeAttribute);
      return;
    // Kinds with no case above end here, kEnum among them.
    default: {
      xstring type;
      value.typeName(type);
      zazThrowSerialization(xstring("Unknown ZAZ type: ") + type);
    }
  }
}

zazXMLSoapMessage::zazXMLSoapMessage() = default;
zazXMLSoapMessage::~zazXMLSoapMessage() = default;

void zazXMLSoapMessage::addObject(const xany& value) {
  if (m_call != nullptr)
    zazThrowSerialization(xstring("Serialization of several objects in the same SOAP envelope is not supported"));
  m_queue.push_back(value);
}

void zazXMLSoapMessage::setCall(const zazSoapTypeEntry* request) {
  if (m_call != nullptr || !m_queue.empty())
    zazThrowSerialization(xstring("Serialization of several objects in the same SOAP envelope is not supported"));
  m_call = request;
}

bool zazXMLSoapMessage::next(zazXMLElementEvent& event) {
  if (m_call != nullptr) {
    event.clear();
    event.name = m_call->methodName();
    event.content = zazXMLElementEvent::kChildren;
    auto* w = new CallWriter(m_call);
    event.children = w;
    event.owned = w;
    // CallWriter has its own pointer to the call, so it can be forgotten here and the next call
    // moves on to the queue.
    m_call = nullptr;
    return true;
  }
  if (!m_queue.empty()) {
    xany v = m_queue.front();
    m_queue.pop_front();
    zazXMLWriteValue(event, v, nullptr, true);
    return true;
  }
  return false;
}

void zazXMLSoapMessage::reset() {
  m_queue.clear();
  m_call = nullptr;
}

void zazXMLWriteEnvelope(zizOStream& out, zazXMLSoapMessage& message) {
  zazXMLTextWriter writer(out, 1);
  writer.startElement("SOAP-ENV:Envelope");
  writer.attribute("xmlns:xsd", "http://www.w3.org/2000/08/XMLSchema");
  writer.attribute("xmlns:xsi", "http://www.w3.org/1999/XMLSchema-instance");
  writer.attribute("xmlns:SOAP-ENV", "http://schemas.xmlsoap.org/soap/envelope");
  writer.attribute("xmlns:SOAP-ENC", "http://schemas.xmlsoap.org/soap/encoding");
  writer.startElement("SOAP-ENV:Body");
  zazXMLElementEvent event;
  // An exception from this loop passes through, and the envelope then gets neither its end tags
  // nor the flush.
  while (message.next(event)) {
    writeElement(writer, event, 1);
    event.clear();
  }
  writer.endElement();
  writer.endElement();
  out.write("\n", 1);
  out.flush();
}
