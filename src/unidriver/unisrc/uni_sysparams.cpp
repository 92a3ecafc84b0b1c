// The system-parameter reader.
#include "unidriver/unisrc/uni_sysparams.h"

bool UniSysParams::isLoaded() {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  return m_loaded;
}

bool UniSysParams::load() {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  xptr<stringdict> first(stringdict::create());
  xptr<stringdict> reading = m_connector ? m_connector->supportedNDTypes(true) : xptr<stringdict>();
  for (xint i = 0; reading && i < reading->count(); ++i) {
    xstring key, value;
    if (reading->keyAt(i, key) && reading->valueAt(i, value)) first->set(key.narrowText(), value);
  }
  first->set(kUniSysParamsType, xstring(kUniSysParamsItem));
  xptr<stringdict> second = m_connector ? m_connector->supportedNDTypes(false) : xptr<stringdict>();
  if (!second) second = xptr<stringdict>(stringdict::create());
  m_first = first;
  m_second = second;
  m_loaded = true;
  return true;
}

bool UniSysParams::ensureLoaded() {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  return m_loaded || load();
}

bool UniSysParams::lookup(bool first, const char* name, xstring& value) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  if (name == nullptr || !ensureLoaded()) return false;
  xptr<stringdict>& map = first ? m_first : m_second;
  xstring found;
  if (!map || !map->get(name, found)) return false;
  value = found;
  return true;
}

bool UniSysParams::lookupFirst(const char* name, xstring& value) { return lookup(true, name, value); }
bool UniSysParams::lookupSecond(const char* name, xstring& value) { return lookup(false, name, value); }
