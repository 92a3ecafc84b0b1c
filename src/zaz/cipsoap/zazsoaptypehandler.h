// Serialization handlers: how the SOAP reader makes an empty object of a
// type and stores values read from a message into it.
//
// One handler per serialisable type, stored in the type's descriptor under
// the property "s11n" (xrtti::setProperty) by the type's own registration,
// made on first use and kept for the life of the process. Kinds: structure
// (the base class), exception, union, sequence, dictionary, and proxy (a
// remote interface: makes client proxies). Only isSoapProxy tells the kinds
// apart at run time.
//
// Objects pass through the handler as the raw pointer the factory made;
// setters and element setters are given that pointer back.
#pragma once

#include <cstdint>

#include "zaz/cipstd/xany.h"
#include "zaz/cipstd/xkeep.h"
#include "zaz/cipstd/xobject.h"
#include "zaz/cipstd/xrtti.h"
#include "zaz/cipstd/xstring.h"

// A new, empty object of the type (count 0 or one hold, as the type's wrap
// expects); its raw pointer.
typedef void* (*zazSoapFactory)();
// Fills the holder with the object's typed-object face, owned once by it.
typedef void (*zazSoapWrap)(xrcptr& out, void* object);
// Converts the value to the attribute's type and stores it.
typedef void (*zazSoapSetter)(void* object, const xany& value);
typedef void (*zazSoapIndexSetter)(void* object, xint index, const xany& value);
typedef void (*zazSoapKeySetter)(void* object, const char* key, const xany& value);
// A new client proxy of a remote interface for (server URL, reference).
typedef xptr<xobject> (*zazSoapProxyFactory)(const char* serverUrl, const char* reference);

// Kept for the process like the descriptors (xkeep.h).
class zazSoapNamedEntry : public xkept {
 public:
  zazSoapNamedEntry(const char* name, zazSoapSetter setter) : m_name(name), m_setter(setter) {}
  const xstring& name() const { return m_name; }
  void set(void* object, const xany& value) const {
    if (m_setter != nullptr) m_setter(object, value);
  }

 private:
  xstring m_name;
  zazSoapSetter m_setter;
};

// The entries of a type in the order its code lists them (not owned).
class zazSoapEntryTable {
 public:
  zazSoapEntryTable() = default;
  zazSoapEntryTable(xint count, zazSoapNamedEntry* const* entries)
      : m_count(entries ? count : 0), m_entries(entries) {}
  xint count() const { return m_count; }
  zazSoapNamedEntry* at(xint i) const { return (i >= 0 && i < m_count) ? m_entries[i] : nullptr; }
  // The first entry whose name equals the name byte by byte (a null name
  // matches only a null name); null when none. Linear.
  zazSoapNamedEntry* find(const char* name) const;

 private:
  xint m_count = 0;
  zazSoapNamedEntry* const* m_entries = nullptr;
};
typedef zazSoapEntryTable zazSoapEntryList;

// The structure kind, and the base of the other kinds.
class zazSoapTypeHandler : public xkept {
 public:
  class zazSoapTypeHandler2;
  class zazSoapTypeHandlerUnion;
  class zazSoapTypeHandler3;
  class zazSoapTypeHandler4;
  class zazSoapTypeHandlerFactory;

  zazSoapTypeHandler(zazSoapFactory factory, zazSoapWrap wrap, const zazSoapEntryTable& entries)
      : m_factory(factory), m_wrap(wrap), m_entries(entries) {}
  virtual ~zazSoapTypeHandler() = default;
  zazSoapTypeHandler(const zazSoapTypeHandler&) = delete;
  zazSoapTypeHandler& operator=(const zazSoapTypeHandler&) = delete;

  virtual bool isSoapProxy() const { return false; }

  // A new empty object (null when the kind has no factory).
  void* create() const { return m_factory ? m_factory() : nullptr; }
  // The object held by a counted pointer.
  xrcptr wrap(void* object) const;
  // Structure, exception and union kinds; null otherwise or when absent.
  zazSoapNamedEntry* findEntry(const char* name) const { return m_entries.find(name); }
  const zazSoapEntryTable& entries() const { return m_entries; }
  // The union kind's "discr" entry; null for the other kinds.
  virtual zazSoapNamedEntry* discriminator() { return nullptr; }
  // Element setters of the sequence and dictionary kinds (nothing otherwise).
  virtual void setAt(void* object, xint index, const xany& value) const {}
  virtual void setKey(void* object, const char* key, const xany& value) const {}
  // Proxy kind: a new client proxy; null otherwise.
  virtual xptr<xobject> createProxy(const char* serverUrl, const char* reference) const { return xptr<xobject>(); }

  // The handler stored under "s11n" of a descriptor, or null.
  static zazSoapTypeHandler* of(xrtti* type);
  // Stores the handler under "s11n" of the descriptor.
  static void install(xrtti* type, zazSoapTypeHandler* handler);

 protected:
  zazSoapTypeHandler(zazSoapFactory factory, zazSoapWrap wrap) : m_factory(factory), m_wrap(wrap) {}

 private:
  zazSoapFactory m_factory;
  zazSoapWrap m_wrap;
  zazSoapEntryTable m_entries;
};

// The exception kind: behaves as a structure.
class zazSoapTypeHandler::zazSoapTypeHandler2 : public zazSoapTypeHandler {
 public:
  zazSoapTypeHandler2(zazSoapFactory factory, zazSoapWrap wrap, const zazSoapEntryTable& entries)
      : zazSoapTypeHandler(factory, wrap, entries) {}
};

// The union kind: the case entries and the "discr" entry.
class zazSoapTypeHandler::zazSoapTypeHandlerUnion : public zazSoapTypeHandler {
 public:
  zazSoapTypeHandlerUnion(zazSoapFactory factory, zazSoapWrap wrap, const zazSoapEntryTable& cases,
                          zazSoapSetter discriminatorSetter)
      : zazSoapTypeHandler(factory, wrap, cases), m_discr("discr", discriminatorSetter) {}
  zazSoapNamedEntry* discriminator() override { return &m_discr; }

 private:
  zazSoapNamedEntry m_discr;
};

// The sequence kind.
class zazSoapTypeHandler::zazSoapTypeHandler3 : public zazSoapTypeHandler {
 public:
  zazSoapTypeHandler3(zazSoapFactory factory, zazSoapWrap wrap, zazSoapIndexSetter setter)
      : zazSoapTypeHandler(factory, wrap), m_setter(setter) {}
  void setAt(void* object, xint index, const xany& value) const override {
    if (m_setter != nullptr) m_setter(object, index, value);
  }

 private:
  zazSoapIndexSetter m_setter;
};

// The dictionary kind.
class zazSoapTypeHandler::zazSoapTypeHandler4 : public zazSoapTypeHandler {
 public:
  zazSoapTypeHandler4(zazSoapFactory factory, zazSoapWrap wrap, zazSoapKeySetter setter)
      : zazSoapTypeHandler(factory, wrap), m_setter(setter) {}
  void setKey(void* object, const char* key, const xany& value) const override {
    if (m_setter != nullptr) m_setter(object, key, value);
  }

 private:
  zazSoapKeySetter m_setter;
};

// The proxy kind of a remote interface: only a proxy factory.
class zazSoapTypeHandler::zazSoapTypeHandlerFactory : public zazSoapTypeHandler {
 public:
  explicit zazSoapTypeHandlerFactory(zazSoapProxyFactory factory)
      : zazSoapTypeHandler(nullptr, nullptr), m_proxyFactory(factory) {}
  bool isSoapProxy() const override { return true; }
  xptr<xobject> createProxy(const char* serverUrl, const char* reference) const override;

 private:
  zazSoapProxyFactory m_proxyFactory;
};

// The facet type "_s11n_soapproxy" (not counted, no bases, not registered):
// a proxy answers its _castToImpl for it with its SOAP facet.
xrttiobject* zazSoapProxyType();

// The SOAP facet of a client proxy: the reference text the writer sends as
// the "proxy" attribute.
class zazSoapProxyFacet {
 public:
  zazSoapProxyFacet(const char* serverUrl, const char* reference) : m_url(serverUrl), m_reference(reference) {}
  const xstring& serverUrl() const { return m_url; }
  const xstring& reference() const { return m_reference; }

 private:
  xstring m_url;
  xstring m_reference;
};
