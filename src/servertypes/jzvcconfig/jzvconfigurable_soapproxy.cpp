// The configuration service proxy: one SOAP request per operation.
#include "servertypes/jzvcconfig/jzvconfigurable_soapproxy.h"

namespace jzvcconfig {

// Puts the proxy handler on the interface's descriptor. The handler is a function static, made at
// the first call and kept, so calling this again installs the same object. It holds the function
// that makes a proxy.
void s11n_JZVConfigurable() {
  static zazSoapTypeHandler* handler =
      new zazSoapTypeHandler::zazSoapTypeHandlerFactory(&stMakeProxy<JZVConfigurable_soapproxy>);
  zazSoapTypeHandler::install(JZVConfigurable::_rtti(), handler);
}

// All operations here follow one pattern: open a call under the full SOAP name, add the arguments
// under their names, then ask for the typed result. The names are part of the protocol, so
// renaming a parameter must not change its string.
xptr<DependencyGraph> JZVConfigurable_soapproxy::getDependencies(xptr<JZVIteratedObjectQuery> root, xptr<GetDependenciesInstructions> instr, xptr<ObjectConfiguration> config) {
  stProxyCall call(static_cast<xobject*>(this), *this, "jzvcconfig-JZVConfigurable-getDependencies");
  call.object("root", root);
  call.object("instr", instr);
  call.object("config", config);
  // The false refuses a null answer, so callers need not test the graph for null.
  return call.result<DependencyGraph>(false);
}

xptr<SeqDependencyGraph> JZVConfigurable_soapproxy::getMultipleDependencies(xptr<SeqJZVIteratedObjectQuery> roots, xptr<GetDependenciesInstructions> instr, xptr<ObjectConfiguration> config) {
  stProxyCall call(static_cast<xobject*>(this), *this, "jzvcconfig-JZVConfigurable-getMultipleDependencies");
  call.object("roots", roots);
  call.object("instr", instr);
  call.object("config", config);
  return call.result<SeqDependencyGraph>(false);
}

// The workspace goes as text and includeProperties as a flag; the helper has to match the
// argument's type.
xptr<SeqDependencyGraph> JZVConfigurable_soapproxy::getAssociatedJZVParts(xptr<SeqJZVIteratedObjectQuery> docs, const char* workspace, xbool includeProperties, xptr<ObjectConfiguration> config) {
  stProxyCall call(static_cast<xobject*>(this), *this, "jzvcconfig-JZVConfigurable-getAssociatedJZVParts");
  call.object("docs", docs);
  call.text("workspace", workspace);
  call.flag("includeProperties", includeProperties);
  call.object("config", config);
  return call.result<SeqDependencyGraph>(false);
}

xptr<::stringseq> JZVConfigurable_soapproxy::getBaselineMembership(xptr<JZVIteratedObjectQuery> obj) {
  stProxyCall call(static_cast<xobject*>(this), *this, "jzvcconfig-JZVConfigurable-getBaselineMembership");
  call.object("obj", obj);
  return call.result<::stringseq>(false);
}
}  // namespace jzvcconfig
