// SOAP client calls.
#include "zaz/cipsoap/zazsoapcall.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "basictk/baselib/thr.h"
#include "basictk/baselib/ziz_reason.h"
#include "zaz/cipstd/xexception.h"
#include "zaz/cipsoap/zazsoaptypehandler.h"
#include "zaz/cipsoap/zazxmlexception.h"

namespace {

// How often one call is sent again after the server asked for
// authentication and new credentials came; a server that keeps asking ends
// the call as a failed send.
constexpr int kMaxResends = 8;

struct Pool {
  std::map<std::string, std::vector<zazSoapCall*>> calls;  // byte-wise order of the URLs
  int32_t inUse = 0;
  zazHTTPBindingFactory* factory = nullptr;
};

thrMutex& moduleLock() {
  static thrMutex* m = new thrMutex(true);
  return *m;
}
Pool& pool() {
  static Pool* p = new Pool;
  return *p;
}

// Reports the text in the debug report and raises it as a native exception.
[[noreturn]] void raiseReported(const std::string& text) {
  zizDebugReport("%s", text.c_str());
  xraiseNative(text.c_str());
}

// Only an exception comes back as a fault: one of the toolkit's or of an
// interface module's exception types, all of them built on xexception.
bool isFaultObject(xobject* fault) { return fault != nullptr && dynamic_cast<xexception*>(fault) != nullptr; }

}  // namespace

zazSoapCall::zazSoapCall(const char* url) : m_url(url) { m_reader.setServerUrl(m_url); }

zazSoapCall::~zazSoapCall() {
  if (m_channel != nullptr) {
    m_channel->abort();
    delete m_channel;
  }
}

void zazSoapSetBindingFactory(zazHTTPBindingFactory* factory) {
  thrLockGuard g(moduleLock());
  if (pool().inUse == 0) pool().factory = factory;
}

int32_t zazSoapCallsInUse() {
  thrLockGuard g(moduleLock());
  return pool().inUse;
}

zazSoapCall* zazSoapLookupTypeEntries(const char* url) {
  thrLockGuard g(moduleLock());
  std::vector<zazSoapCall*>& list = pool().calls[url ? url : ""];
  for (zazSoapCall* c : list) {
    if (c->m_free) {
      c->m_free = false;
      ++pool().inUse;
      return c;
    }
  }
  auto* c = new zazSoapCall(url ? url : "");
  list.push_back(c);
  ++pool().inUse;
  return c;
}

void zazSoapCall::finish() {
  thrLockGuard g(moduleLock());
  if (m_free) return;
  m_free = true;
  --pool().inUse;
}

void zazSoapCall::send(const zazSoapTypeEntry& request) {
  for (int resends = 0;; ++resends) {
    zizOStream* out = m_channel->beginOutput();
    if (out == nullptr) zazThrowSerialization(xstring("Failed to begin output"));
    m_codec.writeCall(*out, request, m_message);
    int rc = m_channel->endOutput();
    if (rc == 2 && resends < kMaxResends) {
      m_channel->close();
      continue;
    }
    if (rc == 1 || rc == 2) {
      // The reason phrase is the server's text, of any length: appended,
      // never formatted into a fixed buffer.
      char code[32];
      std::snprintf(code, sizeof code, "%d", static_cast<int>(m_channel->statusCode()));
      xstring text = xstring("Failed to finish writing SOAP call request: RC=") + code + " Reason=\"" +
                     m_channel->reason() + "\"";
      zazThrowSerialization(text);
    }
    return;
  }
}

void zazSoapCall::cleanUp() {
  m_message.reset();
  m_reader.reset();
  if (m_channel != nullptr) m_channel->close();
  finish();
}

xany zazSoapCall::run(const zazSoapTypeEntry& request, bool wantResult) {
  try {
    zazHTTPBindingFactory* factory;
    {
      thrLockGuard g(moduleLock());
      factory = pool().factory;
    }
    if (factory == nullptr) xraiseNative("SOAP Client: No HTTP binding factory set");
    if (m_channel == nullptr) {
      m_channel = factory->create();
      if (m_channel == nullptr) xraiseNative("SOAP Client: No HTTP binding factory set");
      m_channel->setURL(m_url);
    }
    send(request);

    zizIStream* in = m_channel->beginInput();
    if (in == nullptr) zazThrowSerialization(xstring("Failed to get HTTP response stream"));
    zazSoapResponse response;
    m_codec.readResponse(*in, m_reader, response);
    m_reader.reset();

    if (response.kind == 2) {
      if (!response.name.equalsNarrow("SOAP-ENV:Fault")) xraiseNative("SOAP Client: Invalid SOAP fault response name");
      xobject* fault = response.result.kind() == xany::kObject ? response.result.toObject() : nullptr;
      if (!isFaultObject(fault)) xraiseNative("SOAP Client: Invalid SOAP fault response object");
      xthrow(fault);
    }
    if (response.kind != (wantResult ? 1 : 0)) xraiseNative("SOAP Client: Invalid SOAP response type");
    xstring expected = request.methodName() + "Response";
    const char* expectedText = expected.narrowText();
    if (expectedText == nullptr || !response.name.equalsNarrow(expectedText))
      xraiseNative("SOAP Client: Invalid SOAP response name");
    m_channel->close();
    finish();
    return response.result;
  } catch (xobject*) {
    cleanUp();
    throw;
  } catch (zazXMLSerializationException* e) {
    cleanUp();
    std::string text = std::string("SOAP Client: ") + e->text();
    delete e;
    raiseReported(text);
  } catch (...) {
    cleanUp();
    std::string text;
    if (zazXMLTakeParserError(text)) raiseReported("SOAP Client: " + text);
    xraiseNative("SOAP Client: unknown exception");
  }
}

void zazSoapCall::invoke(const zazSoapTypeEntry& request) { run(request, false); }

xany zazSoapCall::invokeResult(const zazSoapTypeEntry& request) { return run(request, true); }

xptr<xobject> zazSoapCall::proxyFor(const char* typeName, const char* objectName) {
  xrtti* type = xrtti::findType(typeName);
  if (type == nullptr) zazThrowSerialization("No RTTI found for ZAZ type \"", typeName, "\"");
  zazSoapTypeHandler* h = zazSoapTypeHandler::of(type);
  if (h == nullptr || !h->isSoapProxy()) {
    const char* name = type->nameRef().narrowText();
    zazThrowSerialization("Invalid serialization RTTI for type: \"", name ? name : "",
                          "\": SOAP proxy descriptor is missing");
  }
  return h->createProxy(m_url.narrowText() ? m_url.narrowText() : "", objectName ? objectName : "");
}
