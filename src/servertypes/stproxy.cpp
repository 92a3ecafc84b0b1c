// One call of a generated remote interface's operation.
#include "servertypes/stproxy.h"

#include "zaz/cipsoap/zazsoapcall.h"


stProxyCall::stProxyCall(xobject* self, const stSoapProxyRef& ref, const char* method)
    : m_url(ref.reference().serverUrl()), m_request(method) {
  m_request.add("this", xanyFromObject(self));
}

stProxyCall& stProxyCall::text(const char* name, const char* value) {
  xany v;
  v.assignText(value);  // the marks 1 and 2 become null and unset, unread
  m_request.add(name, v);
  return *this;
}

stProxyCall& stProxyCall::flag(const char* name, xbool value) {
  xany v;
  v.assignBool(value);
  m_request.add(name, v);
  return *this;
}

stProxyCall& stProxyCall::number(const char* name, xint value) {
  xany v;
  v.assignInt(value);
  m_request.add(name, v);
  return *this;
}

// The client gives itself back to its pool when the call ends, also after
// a failure; once given back another thread may hold it, so it is not
// touched again here.
void stProxyCall::invoke() { zazSoapLookupTypeEntries(m_url.narrowText())->invoke(m_request); }

xany stProxyCall::invokeResult(const xrtti* type, bool nullable) {
  xany v = zazSoapLookupTypeEntries(m_url.narrowText())->invokeResult(m_request);
  v.checkType(type, nullable);
  return v;
}

xstring stProxyCall::stringResult(bool nullable) {
  xany v = invokeResult(xrttibasic::stringType(), nullable);
  return v.toString();
}
