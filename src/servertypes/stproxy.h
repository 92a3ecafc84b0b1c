// What the SOAP client proxies of the generated remote interfaces share:
// the proxy reference part and one call of an operation.
//
// A proxy holds only its reference (server address, remote object name),
// fixed at construction, and no lock: threads may call one proxy at once,
// each call taking its own pooled client (zazSoapLookupTypeEntries, under
// the SOAP module lock) and giving it back before the call returns, also
// after a failure.
//
// Arguments become tagged values by the interfaces' marks: text
// XTEXT_NULL/XTEXT_UNSET (never read as text), bool XBOOL_NULL/XBOOL_UNSET,
// int XINT_NULL/XINT_UNSET, a null object pointer. Failures are typed-object
// exceptions, raised to the caller unchanged; nothing is retried.
#pragma once

#include "zaz/cipsoap/zazsoaptypehandler.h"
#include "zaz/cipsoap/zazsoapwriter.h"
#include "zaz/cipstd/xany.h"
#include "zaz/cipstd/xobject.h"
#include "zaz/cipstd/xrtti.h"
#include "zaz/cipstd/xstring.h"

// The reference part of a proxy, and its cast by type name: the interface's
// descriptor gives the interface part, "_s11n_soapproxy" the reference part,
// anything else null (names compared).
class stSoapProxyRef {
 public:
  stSoapProxyRef(const char* serverUrl, const char* reference) : m_ref(serverUrl, reference) {}
  const zazSoapProxyFacet& reference() const { return m_ref; }

 protected:
  void* castToName(void* interfacePart, const xrtti* interfaceType, const xrtti* type) {
    if (type == nullptr) return nullptr;
    if (type->equals(interfaceType)) return interfacePart;
    if (type->equals(zazSoapProxyType())) return &m_ref;
    return nullptr;
  }

 private:
  zazSoapProxyFacet m_ref;
};

// One call of an operation: "this" first, then the arguments in order.
class stProxyCall {
 public:
  stProxyCall(xobject* self, const stSoapProxyRef& ref, const char* method);
  stProxyCall(const stProxyCall&) = delete;
  stProxyCall& operator=(const stProxyCall&) = delete;

  stProxyCall& text(const char* name, const char* value);
  stProxyCall& flag(const char* name, xbool value);
  stProxyCall& number(const char* name, xint value);
  template <class T>
  stProxyCall& object(const char* name, const xptr<T>& value) {
    m_request.add(name, xanyFromObject(xobjectOf(value.get())));
    return *this;
  }

  // Sends an operation without result: the reply must carry no value.
  void invoke();
  // Sends an operation with a result and checks it against the declared
  // type: null only when nullable ("Attempt to assign null to non-optional
  // object"), else the type or one derived from it ("Object type
  // mismatch.").
  xany invokeResult(const xrtti* type, bool nullable);
  template <class T>
  xptr<T> result(bool nullable) {
    xany v = invokeResult(T::_rtti(), nullable);
    return xptr<T>(T::_narrow(v.toObject()));
  }
  // A string result; a null value gives the null string.
  xstring stringResult(bool nullable);

 private:
  xstring m_url;
  zazSoapTypeEntry m_request;
};

// The proxy factory of a proxy class P (constructed from address and
// reference), as the SOAP proxy handler holds it.
template <class P>
xptr<xobject> stMakeProxy(const char* serverUrl, const char* reference) {
  return xptr<xobject>(static_cast<xobject*>(new P(serverUrl, reference)));
}
