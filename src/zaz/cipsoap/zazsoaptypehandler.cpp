// Serialization handler classes.
#include "zaz/cipsoap/zazsoaptypehandler.h"

#include <cstring>

namespace {
const char kHandlerKey[] = "s11n";
}

zazSoapNamedEntry* zazSoapEntryTable::find(const char* name) const {
  for (xint i = 0; i < m_count; ++i) {
    zazSoapNamedEntry* e = m_entries[i];
    if (e == nullptr) continue;
    if (name == nullptr) {
      if (e->name().isNull()) return e;
      continue;
    }
    // A different first byte is no match, and costs no compare.
    const char* mine = e->name().narrowText();
    if (mine != nullptr && *mine != *name) continue;
    if (e->name().equalsNarrow(name)) return e;
  }
  return nullptr;
}

xrcptr zazSoapTypeHandler::wrap(void* object) const {
  xrcptr out;
  if (m_wrap != nullptr && object != nullptr) m_wrap(out, object);
  return out;
}

zazSoapTypeHandler* zazSoapTypeHandler::of(xrtti* type) {
  return type ? static_cast<zazSoapTypeHandler*>(type->getProperty(kHandlerKey)) : nullptr;
}

void zazSoapTypeHandler::install(xrtti* type, zazSoapTypeHandler* handler) {
  if (type != nullptr) type->setProperty(kHandlerKey, handler);
}

xptr<xobject> zazSoapTypeHandler::zazSoapTypeHandlerFactory::createProxy(const char* serverUrl,
                                                                         const char* reference) const {
  if (m_proxyFactory == nullptr) return xptr<xobject>();
  return m_proxyFactory(serverUrl, reference);
}

xrttiobject* zazSoapProxyType() {
  static xrttiobject* t = [] {
    xrttiobject* d = new xrttiobject;
    d->init("_s11n_soapproxy", false, 0, nullptr);
    return d;
  }();
  return t;
}
