// The SOAP client proxy of the server's configuration service
// jzvcconfig::JZVConfigurable: each operation is one SOAP request
// "jzvcconfig-JZVConfigurable-" + operation with "this" and the arguments
// by their names. Made by zazSoapCall::proxyFor("jzvcconfig::JZVConfigurable",
// "jzvconfig") through the handler jzvcconfigRegisterTypes() installs, or
// by the SOAP reader for a reference in a reply (with that server's
// address). No operation accepts a null answer; a server fault reaches the
// caller as the exception it carries (jzvcconfig::XJZVConfig). Threads may
// share a proxy.
#pragma once

#include "servertypes/jzvcconfig/jzvcconfig.h"
#include "servertypes/stproxy.h"

namespace jzvcconfig {

class JZVConfigurable_soapproxy : public virtual xobject, public virtual JZVConfigurable, public stSoapProxyRef {
 public:
  JZVConfigurable_soapproxy(const char* serverUrl, const char* reference) : stSoapProxyRef(serverUrl, reference) {}
  xrtti* _type() const override { return JZVConfigurable::_rtti(); }
  void* _castTo(const xrtti* type) override { return JZVConfigurable::_castTo(type); }
  void* _castToImpl(const xrtti* type) override {
    return castToName(static_cast<JZVConfigurable*>(this), JZVConfigurable::_rtti(), type);
  }

  xptr<DependencyGraph> getDependencies(xptr<JZVIteratedObjectQuery> root, xptr<GetDependenciesInstructions> instr, xptr<ObjectConfiguration> config) override;
  xptr<SeqDependencyGraph> getMultipleDependencies(xptr<SeqJZVIteratedObjectQuery> roots, xptr<GetDependenciesInstructions> instr, xptr<ObjectConfiguration> config) override;
  xptr<SeqDependencyGraph> getAssociatedJZVParts(xptr<SeqJZVIteratedObjectQuery> docs, const char* workspace, xbool includeProperties, xptr<ObjectConfiguration> config) override;
  xptr<::stringseq> getBaselineMembership(xptr<JZVIteratedObjectQuery> obj) override;

 protected:
  ~JZVConfigurable_soapproxy() override = default;
};

}  // namespace jzvcconfig
