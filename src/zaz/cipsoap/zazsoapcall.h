// The client side of remote calls: a call object per server URL, taken from
// a process-wide pool, writes a call request as a SOAP envelope over a
// channel from the installed factory, reads the reply and hands back its
// result or raises the server's exception.
//
// Callers only ever see typed-object exceptions from invoke and
// invokeResult; every failure of the layer below becomes a
// ciplib::XNativeException whose text begins with "SOAP Client: ". A fault
// reply is raised as the exception it carries, which must be of an
// exception type.
//
// Any thread may call. The pool, the in-use flags, the in-use count and the
// factory change only under the module lock; a call object is used by one
// thread between zazSoapLookupTypeEntries and finish.
#pragma once

#include <cstdint>

#include "zaz/cipstd/xany.h"
#include "zaz/cipsoap/zazhttpbinding.h"
#include "zaz/cipsoap/zazsoapcodec.h"

class zazSoapCall {
 public:
  // A call whose operation returns nothing.
  void invoke(const zazSoapTypeEntry& request);
  // A call whose operation returns a value.
  xany invokeResult(const zazSoapTypeEntry& request);
  // A new client proxy of the remote interface type for this URL. Errors
  // are zazXMLSerializationException*; the object stays in use.
  xptr<xobject> proxyFor(const char* typeName, const char* objectName);
  // Gives the object back to the pool.
  void finish();

  const xstring& url() const { return m_url; }
  bool inUse() const { return !m_free; }

 private:
  friend zazSoapCall* zazSoapLookupTypeEntries(const char* url);
  explicit zazSoapCall(const char* url);
  ~zazSoapCall();
  zazSoapCall(const zazSoapCall&) = delete;
  zazSoapCall& operator=(const zazSoapCall&) = delete;

  xany run(const zazSoapTypeEntry& request, bool wantResult);
  void send(const zazSoapTypeEntry& request);
  void cleanUp();

  xstring m_url;
  zazXMLEnvelopeCodec m_codec;
  zazXMLSoapMessage m_message;
  zazXMLSoapReader m_reader;
  bool m_free = false;
  zazHTTPBinding* m_channel = nullptr;
};

// Installs the channel factory; ignored while a call object is in use.
void zazSoapSetBindingFactory(zazHTTPBindingFactory* factory);
// A free call object for the URL (a new one when none is free), in use.
zazSoapCall* zazSoapLookupTypeEntries(const char* url);
// The number of call objects held by callers.
int32_t zazSoapCallsInUse();
