// The main of a module's test binary: it runs the start-up table of its
// layer through the row named through (every row when nullptr), the tests,
// and the stops. A binary without a main of its own gets one that runs the
// base layer (testmain/zom_test_default_main.cpp).
#pragma once

#include <cstdlib>
#include <string>

#include "basictk/life/zom_life.h"

int zom_test_main(int argc, char** argv, const ZomLayer& table, const char* through);

// Set to "1" in the environment, the binary's table starts with the
// settings' threading off: a test pins the process without threads in a
// child (a death test) that it starts with this variable.
inline constexpr char kZomTestUnthreaded[] = "ZOM_TEST_UNTHREADED";

// A variable of the process settings' network (ZOM_CA_FILE, the proxies)
// set for a scope (unset for nullptr), the record reading the network
// settings again at both ends. No binding may run across either end.
class ZomScopedSettingEnv {
 public:
  ZomScopedSettingEnv(const char* name, const char* value) : m_name(name) {
    const char* old = std::getenv(name);
    m_had = old != nullptr;
    if (m_had) m_old = old;
    set(value);
  }
  ~ZomScopedSettingEnv() { set(m_had ? m_old.c_str() : nullptr); }
  ZomScopedSettingEnv(const ZomScopedSettingEnv&) = delete;
  ZomScopedSettingEnv& operator=(const ZomScopedSettingEnv&) = delete;

 private:
  void set(const char* value) {
    if (value != nullptr)
      setenv(m_name.c_str(), value, 1);
    else
      unsetenv(m_name.c_str());
    zom_settings_reread_network();
  }
  std::string m_name, m_old;
  bool m_had = false;
};
