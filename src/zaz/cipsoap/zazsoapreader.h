// The SOAP value reader: turns the element events of a parsed message back
// into typed values (basic values, structures, sequences, dictionaries,
// unions, client proxies and nulls) through the type descriptors and the
// serialization handlers. It reads what the writer produces and the
// server's replies.
//
// The xsi:type of an element only picks a type the receiving slot allows: a
// member, element or case that declares an object type accepts only that
// type or one derived from it. Nesting is limited to kZazSoapMaxDepth.
//
// All errors are zazXMLSerializationException, thrown by pointer; after an
// error the owner calls reset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "zaz/cipstd/xany.h"
#include "zaz/cipstd/xrtti.h"
#include "zaz/cipstd/xstring.h"

// The index of the first element of v that match accepts, looking from
// start on and wrapping round once; kZazNotFound when none does. A
// message meets its names in a repeating order, so a search that starts
// after the one found last mostly ends at once.
inline constexpr size_t kZazNotFound = SIZE_MAX;
template <class T, class Match>
size_t zazFindAround(const std::vector<T>& v, size_t start, const Match& match) {
  const size_t n = v.size();
  for (size_t k = 0, i = start; k < n; ++k, ++i) {
    if (i >= n) i = 0;
    if (match(v[i])) return i;
  }
  return kZazNotFound;
}

class zazXMLSoapReader;
class zazSoapTypeHandler;
class zazSoapTypeEntry;
class zazSoapNamedEntry;

// The attributes of one element, names as written (prefix included).
class zazXMLAttributes {
 public:
  // The pairs' texts keep their storage from one element to the next.
  void clear() { m_used = 0; }
  void add(std::string name, std::string value) {
    std::pair<std::string, std::string>& p = next();
    p.first = std::move(name);
    p.second = std::move(value);
  }
  // The pair of one more attribute, both texts empty, to be written in place.
  std::pair<std::string, std::string>& next() {
    if (m_used == m_pairs.size()) m_pairs.emplace_back();
    std::pair<std::string, std::string>& p = m_pairs[m_used++];
    p.first.clear();
    p.second.clear();
    return p;
  }
  // The value of the attribute, or null when absent (most elements have
  // none, and are answered here).
  const char* get(const char* name) const { return m_used == 0 ? nullptr : find(name); }
  size_t count() const { return m_used; }

 private:
  const char* find(const char* name) const;
  std::vector<std::pair<std::string, std::string>> m_pairs;
  size_t m_used = 0;
};

// What a reply carries: the response element's name, its kind (0 no
// result, 1 one result, 2 fault) and the result (null until read).
struct zazSoapResponse {
  xstring name;
  int32_t kind = 0;
  xany result;
  zazSoapResponse() { result.setNull(); }
};

// The holder of one element being read.
class zazXMLObjectHolder {
 public:
  enum Kind : int { kNullKind = 1, kSimpleKind = 2, kCompoundKind = 3 };

  explicit zazXMLObjectHolder(zazXMLSoapReader* reader, bool owned) : m_reader(reader), m_owned(owned) {}
  virtual ~zazXMLObjectHolder() = default;
  zazXMLObjectHolder(const zazXMLObjectHolder&) = delete;
  zazXMLObjectHolder& operator=(const zazXMLObjectHolder&) = delete;

  virtual xany getObject() = 0;
  // The value when the holder keeps it whole, to be handed on without a
  // copy; else null, and getObject makes it.
  virtual xany* heldValue() { return nullptr; }
  virtual int kind() const = 0;
  // The element's whole text; a holder that keeps it takes it (the reader
  // gets it back through keepText for the next element).
  virtual void text(xstring& text) = 0;
  virtual zazXMLObjectHolder* startChild(const char* name, xrtti* type, bool isNull,
                                         const zazXMLAttributes& attrs) = 0;
  // The ended child's value, which the holder may take: the child goes next.
  virtual void endChild(xany& value) {}
  // The kind of spare list the holder may wait in once its element ended
  // (kNoSpare: it is deleted), and what it drops before it waits there.
  virtual int spareKind() const { return kNoSpare; }
  virtual void recycle() {}

  static constexpr int kNoSpare = -1;
  static constexpr int kSpareKinds = 5;

  zazXMLObjectHolder* parent() const { return m_parent; }
  void setParent(zazXMLObjectHolder* p) { m_parent = p; }
  bool owned() const { return m_owned; }

 protected:
  zazXMLSoapReader* m_reader;
  zazXMLObjectHolder* m_parent = nullptr;
  bool m_owned;
};

class zazXMLSoapReader {
 public:
  zazXMLSoapReader();
  ~zazXMLSoapReader();
  zazXMLSoapReader(const zazXMLSoapReader&) = delete;
  zazXMLSoapReader& operator=(const zazXMLSoapReader&) = delete;

  // Frees the holders of the message; root and current become none.
  void reset();
  // The first element of a standalone message.
  void beginObject(const char* name, const zazXMLAttributes& attrs);
  // The first element of a reply.
  void beginResponse(const char* name, const zazXMLAttributes& attrs, zazSoapResponse* response);
  // The first element of a request (the server's side): the method name,
  // then one parameter per child element, each with its xsi:type or
  // xsi:null, in order. References to remote objects ("proxy") become
  // client proxies with the reader's server URL.
  void beginCall(const char* name, const zazXMLAttributes& attrs, zazSoapTypeEntry* call);
  void startElement(const char* name, const zazXMLAttributes& attrs);
  void endElement();
  // Text of the current element (pieces are joined).
  void characters(const xstring& text);
  // A holder's string value that it no longer needs: its buffer takes the
  // next element's text when nothing else shares it.
  void keepText(xany& value) {
    if (m_text.isNull()) m_text = value.takeString();
  }
  void characters(const char16_t* units, size_t length);
  // The leading units 1-127 of a text piece, taken as characters would take
  // them; their count (the rest is the caller's).
  size_t plainCharacters(const char16_t* units, size_t length);
  // The root's value, null when there is none.
  xany result();
  // The current holder's kind, 0 when there is none.
  int currentKind() const;

  // Server URL for client proxies found in a message.
  void setServerUrl(const xstring& url) { m_serverUrl = url; }
  const xstring& serverUrl() const { return m_serverUrl; }

  // A new holder for an element of the type (none: the element has no
  // type). Every holder is owned by the reader while its element is open.
  zazXMLObjectHolder* makeHolder(xrtti* type, bool isNull, const zazXMLAttributes& attrs,
                                 zazXMLObjectHolder* parent);
  // The count of SOAP-ENC:arrayType.
  static xint arrayTypeCount(const xrtti* type, const zazXMLAttributes& attrs);

  // What the reader learnt of one structure type during the message: its
  // handler, and per child element name met so far the attribute and the
  // setter entry (null when the type has none). Children come in the same
  // order from one object to the next, so the slot after the last one found
  // is tried first.
  struct ChildSlot {
    std::string name;
    xrttiattr* attr;
    zazSoapNamedEntry* entry;
    // The last text stored through the slot, which an equal one then shares.
    xstring last;
  };
  struct ClassMemo {
    enum Form { kBasic, kStruct, kSequence, kDictionary, kUnion, kOther };
    xrtti* type = nullptr;
    Form form = kOther;
    // The descriptor seen as its form's class (null for the other forms).
    xrttistruct* asStruct = nullptr;
    xrttisequence* asSequence = nullptr;
    xrttidictionary* asDictionary = nullptr;
    xrttiunion* asUnion = nullptr;
    zazSoapTypeHandler* handler = nullptr;
    std::vector<ChildSlot> children;
    size_t next = 0;
    // A sequence's: the last element type an element named and was allowed.
    xrtti* allowedElement = nullptr;
    // A dictionary's: per key (the first kMaxSharedKeys met), the last text
    // value stored under it, which an equal value then shares.
    std::vector<std::pair<std::string, xstring>> lastValues;
    size_t nextValue = 0;
  };
  static constexpr size_t kMaxSharedKeys = 16;
  // The memo of a type, made on first use in the message.
  ClassMemo* memoOf(xrtti* type);
  // The index of the child slot of the name in the memo of a structure.
  size_t childSlot(ClassMemo* memo, xrttistruct* type, const char* name);
  // A dictionary value about to be stored under the key: a text equal to
  // the last one stored under that key in this message becomes a share of
  // it (lists repeat their property values from one entry to the next),
  // and its own buffer goes back to the reader.
  void shareRepeated(ClassMemo* memo, const char* key, xany& value);
  // The same for a value stored through a structure's slot: records repeat
  // many members (class names, locations, stamps) from one to the next.
  void shareRepeated(ChildSlot& slot, xany& value);

 private:
  void flushText();
  // A multibyte text value equal to `last` becomes a share of it (its own
  // buffer goes back to the reader); any other becomes the new `last`.
  void shareIfSame(xstring& last, xany& value);
  // Appends the leading units 1-127 to the pending text in its form.
  size_t takePlain(const char16_t* units, size_t length);
  void freeHolder(zazXMLObjectHolder* h);
  // The descriptor named by an xsi:type value, null when none.
  xrtti* typeNamed(const char* xmlName);
  zazXMLObjectHolder* takeSpare(int kind);

  xstring m_serverUrl;
  // Holders whose elements ended, kept by kind for the next ones: most
  // elements repeat the kinds of those before, and each would allocate anew.
  std::vector<zazXMLObjectHolder*> m_spare[zazXMLObjectHolder::kSpareKinds];
  // Descriptors and handlers found during the message (forgotten at reset:
  // a type may be registered between messages).
  std::vector<std::unique_ptr<ClassMemo>> m_memos;
  ClassMemo* m_lastMemo = nullptr;
  ClassMemo* m_otherMemo = nullptr;
  std::vector<std::pair<std::string, xrtti*>> m_typeNames;
  size_t m_lastTypeName = 0;
  // The text of the last simple element, written in place when no value
  // still shares it (dropped at reset).
  xstring m_text;
  zazXMLObjectHolder* m_root = nullptr;
  zazXMLObjectHolder* m_current = nullptr;
  int m_depth = 0;
  // Pending text: ASCII bytes, or UTF-16 once a unit above 127 arrived.
  std::string m_narrow;
  std::u16string m_wide;
  bool m_hasText = false;
  bool m_isWide = false;
};
