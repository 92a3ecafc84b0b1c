// The SOAP value writer: typed values (basic values and typed objects) as the
// elements of a SOAP 1.1 envelope, using the type descriptors and the
// serialization handlers stored under their "s11n" property.
//
// One element per value, with the encoding attributes xsi:type, xsi:null and
// SOAP-ENC:arrayType. A value with no value at all (unset) is written as the
// int unset mark, -2147483647 typed xsd:int, which the reader turns back into
// an unset value whatever type the receiving slot has.
//
// All errors are zazXMLSerializationException, thrown by pointer.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "zaz/cipstd/xany.h"
#include "zaz/cipstd/xrtti.h"
#include "zaz/cipstd/xstring.h"

class zizOStream;
class zazXMLTextWriter;
class zazXMLElementEvent;

// What an element event may own: one object that is its attribute source,
// its child source, or both.
class zazXMLSource {
 public:
  virtual ~zazXMLSource() = default;
};

// The next (name, value) attribute pair; false when there is none.
class zazXMLAttrSource : public virtual zazXMLSource {
 public:
  virtual bool nextAttribute(xstring& name, xstring& value) = 0;
};

// The next child's element event; false when there is none.
class zazXMLChildSource : public virtual zazXMLSource {
 public:
  virtual bool nextChild(zazXMLElementEvent& event) = 0;
};

// One element to be written.
class zazXMLElementEvent {
 public:
  enum Content : int32_t { kEmpty = 1, kText = 2, kChildren = 3 };

  zazXMLElementEvent() = default;
  ~zazXMLElementEvent() { clear(); }
  zazXMLElementEvent(const zazXMLElementEvent&) = delete;
  zazXMLElementEvent& operator=(const zazXMLElementEvent&) = delete;

  // Destroys the owned source; the event becomes empty.
  void clear();
  // Gives the owned source to the caller and leaves the event without it.
  zazXMLSource* takeOwned() {
    zazXMLSource* o = owned;
    owned = nullptr;
    return o;
  }

  xstring name;
  int32_t content = kEmpty;
  zazXMLAttrSource* attrs = nullptr;
  zazXMLChildSource* children = nullptr;
  xstring text;
  zazXMLSource* owned = nullptr;  // destroyed when the event is cleared
};

// A method call: its name and named parameters, in order. The first
// parameter of a proxy operation is "this", the proxy itself.
class zazSoapTypeEntry {
 public:
  explicit zazSoapTypeEntry(const char* methodName) : m_method(methodName) {}
  void add(const char* name, const xany& value) {
    m_names.emplace_back(name);
    m_values.push_back(value);
  }
  const xstring& methodName() const { return m_method; }
  void setMethodName(const char* name) { m_method = name; }
  size_t count() const { return m_names.size(); }
  const std::string& nameAt(size_t i) const { return m_names[i]; }
  const xany& valueAt(size_t i) const { return m_values[i]; }

 private:
  xstring m_method;
  std::vector<std::string> m_names;
  std::vector<xany> m_values;
};

// What one envelope carries: either one call or queued values.
class zazXMLSoapMessage {
 public:
  zazXMLSoapMessage();
  ~zazXMLSoapMessage();
  zazXMLSoapMessage(const zazXMLSoapMessage&) = delete;
  zazXMLSoapMessage& operator=(const zazXMLSoapMessage&) = delete;

  // Queues a copy; refused when a call is set.
  void addObject(const xany& value);
  // Refused when a call is already set or values are queued.
  void setCall(const zazSoapTypeEntry* request);
  // Fills the event with the next top-level element; false when none. The
  // call and the queued values are consumed.
  bool next(zazXMLElementEvent& event);
  void reset();

 private:
  std::deque<xany> m_queue;
  const zazSoapTypeEntry* m_call = nullptr;
};

// Fills one event from a value: the element name is the given one, or the
// XML type name of the value. typeAttribute asks for xsi:type on basic
// values (compound writers decide for themselves).
void zazXMLWriteValue(zazXMLElementEvent& event, const xany& value, const char* name, bool typeAttribute);

// Type names on the wire: the basic types become the four xsd names, every
// "::" of other names becomes "-"; and back.
std::string zazXMLToXmlTypeName(const char* typeName);
std::string zazXMLFromXmlTypeName(const char* xmlName);
// The XML type name of a descriptor.
std::string zazXMLToXmlTypeName(const xrtti* type);

// Writes an envelope around what the message holds, mode 1, a line end after
// the envelope's end tag, then flushes.
void zazXMLWriteEnvelope(zizOStream& out, zazXMLSoapMessage& message);
