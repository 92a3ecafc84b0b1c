// Shared by the proxies' tests: the fixture that installs the socket client
// (the binary's table registered both interface modules), and the outcome
// of a call.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "servertypes/jzvc/jzvc_proxies.h"
#include "servertypes/jzvcconfig/jzvcconfig_proxies.h"
#include "servertypes/tests/st_server_fixture.h"

namespace sttest {

class ProxyTest : public LiveBalanced {
 protected:
  void SetUp() override {
    LiveBalanced::SetUp();
    installClient();
  }
  void TearDown() override {
    EXPECT_EQ(zazSoapCallsInUse(), 0) << "a client stayed out of its pool";
    LiveBalanced::TearDown();
  }
};

// The proxies as the server session makes them.
inline xptr<jzvc::JZV> workspaceProxy(const std::string& url) {
  zazSoapCall* c = zazSoapLookupTypeEntries(url.c_str());
  xptr<xobject> p = c->proxyFor("jzvc::JZV", "jzv");
  c->finish();
  return xptr<jzvc::JZV>(jzvc::JZV::_narrow(p.get()));
}
inline xptr<jzvcconfig::JZVConfigurable> configurationProxy(const std::string& url) {
  zazSoapCall* c = zazSoapLookupTypeEntries(url.c_str());
  xptr<xobject> p = c->proxyFor("jzvcconfig::JZVConfigurable", "jzvconfig");
  c->finish();
  return xptr<jzvcconfig::JZVConfigurable>(jzvcconfig::JZVConfigurable::_narrow(p.get()));
}

// What f raised, as "type detail": "" when nothing; the description of the
// toolkit's exceptions, the text of a native one, the expected type of a
// mismatch, the code of the interfaces' own.
template <class F>
std::string outcome(F&& f) {
  try {
    f();
  } catch (xobject* e) {
    xrcptr held = xrcptr::adopting(e);
    xstring name;
    xobject::typeName(e, name);
    std::string m = name.narrowText();
    if (auto* t = ciplib::XTypeMismatch::_cast(e)) return m + " " + t->TypeName().narrowText();
    if (auto* n = ciplib::XNativeException::_cast(e)) return m + " " + n->StringRep().narrowText();
    if (auto* x = ciplib::XException::_cast(e)) return m + " " + x->Description().narrowText();
    if (auto* w = jzvc::XJZVC::_cast(e)) return m + " " + w->Code().narrowText();
    if (auto* c = jzvcconfig::XJZVConfig::_cast(e)) return m + " " + c->Code().narrowText();
    return m;
  }
  return "";
}

}  // namespace sttest
