// The loopback server serving an imitation database, and its workspace
// service's proxy.
#pragma once

#include "servertypes/jzvc/jzvc.h"
#include "servertypes/tests/st_server_fixture.h"

namespace kqzctsttest {

inline xptr<jzvc::JZV> workspaceProxy(const sttest::ZomServer& server) {
  zazSoapCall* c = zazSoapLookupTypeEntries(server.url().c_str());
  xptr<xobject> p = c->proxyFor("jzvc::JZV", "jzv");
  c->finish();
  return xptr<jzvc::JZV>(jzvc::JZV::_narrow(p.get()));
}

}  // namespace kqzctsttest
