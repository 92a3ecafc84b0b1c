// The system-parameter reader of a server location: the connector's two
// maps of neutral-data names, loaded on the first look-up. The first map
// (what may be read) gains the system parameters' own entry; the second
// (what may be written) is the connector's as it is.
#pragma once

#include <mutex>

#include "kqzcc/kqzccsrc/kqzcc_types.h"

class UniSysParams {
 public:
  explicit UniSysParams(kqzcc::ClientConnector* connector) : m_connector(connector) {}
  virtual ~UniSysParams() = default;
  UniSysParams(const UniSysParams&) = delete;
  UniSysParams& operator=(const UniSysParams&) = delete;

  virtual bool isLoaded();
  // Fetches both maps again; true. A connector error passes to the caller
  // and leaves the reader as it was.
  [[nodiscard]] virtual bool load();
  [[nodiscard]] virtual bool ensureLoaded();
  // true with the value when the name is in the map; out is left alone otherwise.
  [[nodiscard]] virtual bool lookupFirst(const char* name, xstring& value);
  [[nodiscard]] virtual bool lookupSecond(const char* name, xstring& value);

 private:
  [[nodiscard]] bool lookup(bool first, const char* name, xstring& value);

  // Locations are reached from more than one thread (the background worker
  // reads sub-models): the maps are swapped and read under one lock.
  std::recursive_mutex m_lock;
  xptr<kqzcc::ClientConnector> m_connector;
  bool m_loaded = false;
  xptr<stringdict> m_first;
  xptr<stringdict> m_second;
};

// The item name under which the system parameters travel.
inline constexpr const char kUniSysParamsType[] = "nd_sysparam_m72::SystemParameters_M72";
inline constexpr const char kUniSysParamsItem[] = "SysParams_M72";
