// The scripted services of the loopback server.
#include "scripted.h"

#include "fixture_graphs.h"
#include "soap_endpoint.h"
#include "zaz/cipstd/xexception.h"

// GCC 12 at -O2 follows the null branch of a pointer conversion through a
// virtual base into the member call after it and reports an access to
// "const void [0]"; no such path runs (the runtime's own tests meet the same).
#pragma GCC diagnostic ignored "-Warray-bounds"

namespace {

[[noreturn]] void raiseWorkspace(const char* method) {
  xptr<jzvc::XJZVC_i> e(jzvc::XJZVC::_create());
  e->Code("NOT_SCRIPTED");
  e->LocalizedMsg((std::string("No scripted answer for ") + method).c_str());
  xthrow(static_cast<xobject*>(e.get()));
}

[[noreturn]] void raiseConfiguration(const char* method) {
  xptr<jzvcconfig::XJZVConfig_i> e(jzvcconfig::XJZVConfig::_create());
  e->Code(xstring("NOT_SCRIPTED"));
  e->LocalizedMsg(xstring((std::string("No scripted answer for ") + method).c_str()));
  xthrow(static_cast<xobject*>(e.get()));
}

}  // namespace

xany zomScript::answer(const char* method, void (*missing)(const char* method)) const {
  // Without a fixture folder nothing is scripted.
  xany v = m_folder.empty() ? xany() : zomReadValueFile(m_folder + "/" + method + ".xml");
  if (v.isUnset()) missing(method);
  if (v.kind() == xany::kObject && dynamic_cast<xexception*>(v.toObject()) != nullptr) xthrow(v.toObject());
  return v;
}

xany zomScriptedWorkspace::answer(const char* method) const { return m_script.answer(method, &raiseWorkspace); }
xany zomScriptedConfiguration::answer(const char* method) const {
  return m_script.answer(method, &raiseConfiguration);
}

xptr<jzvc::SeqObj> zomScriptedWorkspace::getFolderInfo(const char*, xbool, const char*, const char*) { return xptr<jzvc::SeqObj>(jzvc::SeqObj::_narrow(answer("jzvc-JZV-getFolderInfo").toObject())); }
xptr<jzvc::SeqObj> zomScriptedWorkspace::getFolderInfoWithWS(xptr<jzvc::WS>, const char*, xbool, const char*, const char*) { return xptr<jzvc::SeqObj>(jzvc::SeqObj::_narrow(answer("jzvc-JZV-getFolderInfoWithWS").toObject())); }
xptr<jzvc::SeqDXRDocInfo> zomScriptedWorkspace::findDocIterations(xptr<jzvc::WS>, xptr<::stringseq>, const char*) { return xptr<jzvc::SeqDXRDocInfo>(jzvc::SeqDXRDocInfo::_narrow(answer("jzvc-JZV-findDocIterations").toObject())); }
xptr<jzvc::SeqWS> zomScriptedWorkspace::getAvailableWorkspaces() { return xptr<jzvc::SeqWS>(jzvc::SeqWS::_narrow(answer("jzvc-JZV-getAvailableWorkspaces").toObject())); }
xstring zomScriptedWorkspace::getWSConnectionID(xptr<jzvc::WS>) { return answer("jzvc-JZV-getWSConnectionID").toString(); }
void zomScriptedWorkspace::setWSConnectionID(xptr<jzvc::WS>, const char*) { answer("jzvc-JZV-setWSConnectionID"); }
xptr<jzvc::Conflict> zomScriptedWorkspace::createWS(xptr<jzvc::WS>) { return xptr<jzvc::Conflict>(jzvc::Conflict::_narrow(answer("jzvc-JZV-createWS").toObject())); }
xptr<jzvc::Conflict> zomScriptedWorkspace::deleteWS(xptr<jzvc::WS>) { return xptr<jzvc::Conflict>(jzvc::Conflict::_narrow(answer("jzvc-JZV-deleteWS").toObject())); }
xptr<::stringdict> zomScriptedWorkspace::getWSProperties(xptr<jzvc::WS>) { return xptr<::stringdict>(::stringdict::_narrow(answer("jzvc-JZV-getWSProperties").toObject())); }
xptr<::stringdict> zomScriptedWorkspace::getTopProperties(xptr<jzvc::WS>) { return xptr<::stringdict>(::stringdict::_narrow(answer("jzvc-JZV-getTopProperties").toObject())); }
xptr<::stringseq> zomScriptedWorkspace::listWSDocNames(xptr<jzvc::WS>) { return xptr<::stringseq>(::stringseq::_narrow(answer("jzvc-JZV-listWSDocNames").toObject())); }
xptr<jzvc::Result> zomScriptedWorkspace::listWSDocInfo(xptr<jzvc::WS>, xptr<::stringseq>, xbool) { return xptr<jzvc::Result>(jzvc::Result::_narrow(answer("jzvc-JZV-listWSDocInfo").toObject())); }
xptr<jzvc::SeqDXRJZVDocInfo> zomScriptedWorkspace::listJZVDocInfo(xptr<::stringseq>, xbool) { return xptr<jzvc::SeqDXRJZVDocInfo>(jzvc::SeqDXRJZVDocInfo::_narrow(answer("jzvc-JZV-listJZVDocInfo").toObject())); }
xptr<jzvc::SeqDocDatabaseState> zomScriptedWorkspace::listDocDBState(xptr<jzvc::WS>, xptr<::stringseq>) { return xptr<jzvc::SeqDocDatabaseState>(jzvc::SeqDocDatabaseState::_narrow(answer("jzvc-JZV-listDocDBState").toObject())); }
xptr<jzvc::Result> zomScriptedWorkspace::wsAddDocs(xptr<jzvc::WS>, xptr<jzvc::SeqDocAddInstruction>, xint, xbool, xptr<jzvc::SeqResolution>) { return xptr<jzvc::Result>(jzvc::Result::_narrow(answer("jzvc-JZV-wsAddDocs").toObject())); }
xptr<jzvc::Result> zomScriptedWorkspace::wsMakeEditableDocs(xptr<jzvc::WS>, xptr<::stringseq>, xptr<jzvc::SeqResolution>) { return xptr<jzvc::Result>(jzvc::Result::_narrow(answer("jzvc-JZV-wsMakeEditableDocs").toObject())); }
xptr<jzvc::Result> zomScriptedWorkspace::wsCheckinDocs(xptr<jzvc::WS>, xptr<jzvc::SeqDocCheckinInstruction>, xptr<::stringdict>, xptr<jzvc::SeqResolution>) { return xptr<jzvc::Result>(jzvc::Result::_narrow(answer("jzvc-JZV-wsCheckinDocs").toObject())); }
xptr<jzvc::Result> zomScriptedWorkspace::wsEraseDocs(xptr<jzvc::WS>, xptr<::stringseq>, xptr<jzvc::SeqResolution>) { return xptr<jzvc::Result>(jzvc::Result::_narrow(answer("jzvc-JZV-wsEraseDocs").toObject())); }
xptr<jzvc::Result> zomScriptedWorkspace::wsUpdateDocs(xptr<jzvc::WS>, xptr<::stringseq>, xint, xbool, xptr<jzvc::SeqResolution>) { return xptr<jzvc::Result>(jzvc::Result::_narrow(answer("jzvc-JZV-wsUpdateDocs").toObject())); }
xptr<jzvc::Result> zomScriptedWorkspace::wsUndoDocs(xptr<jzvc::WS>, xptr<::stringseq>, xptr<jzvc::SeqResolution>) { return xptr<jzvc::Result>(jzvc::Result::_narrow(answer("jzvc-JZV-wsUndoDocs").toObject())); }
xptr<jzvc::Result> zomScriptedWorkspace::wsNamingProcessDocs(xptr<jzvc::WS>, xptr<jzvc::DictDocNamingInstruction>, xptr<jzvc::SeqResolution>) { return xptr<jzvc::Result>(jzvc::Result::_narrow(answer("jzvc-JZV-wsNamingProcessDocs").toObject())); }
xptr<::stringdict> zomScriptedWorkspace::getSupportedNDTypes(xbool) { return xptr<::stringdict>(::stringdict::_narrow(answer("jzvc-JZV-getSupportedNDTypes").toObject())); }
xstring zomScriptedWorkspace::getUnikeyByObjid(const char*) { return answer("jzvc-JZV-getUnikeyByObjid").toString(); }
xstring zomScriptedWorkspace::getObjidByUnikey(const char*) { return answer("jzvc-JZV-getObjidByUnikey").toString(); }

xptr<jzvcconfig::DependencyGraph> zomScriptedConfiguration::getDependencies(xptr<jzvcconfig::JZVIteratedObjectQuery> root, xptr<jzvcconfig::GetDependenciesInstructions> instr, xptr<jzvcconfig::ObjectConfiguration>) {
  if (zomHasGraphs(m_script.folder())) return zomGraphAnswer(m_script.folder(), root.get(), instr.get());
  return xptr<jzvcconfig::DependencyGraph>(jzvcconfig::DependencyGraph::_narrow(answer("jzvcconfig-JZVConfigurable-getDependencies").toObject())); }
xptr<jzvcconfig::SeqDependencyGraph> zomScriptedConfiguration::getMultipleDependencies(xptr<jzvcconfig::SeqJZVIteratedObjectQuery> roots, xptr<jzvcconfig::GetDependenciesInstructions> instr, xptr<jzvcconfig::ObjectConfiguration>) {
  if (zomHasGraphs(m_script.folder())) return zomGraphsAnswer(m_script.folder(), roots.get(), instr.get());
  return xptr<jzvcconfig::SeqDependencyGraph>(jzvcconfig::SeqDependencyGraph::_narrow(answer("jzvcconfig-JZVConfigurable-getMultipleDependencies").toObject())); }
xptr<jzvcconfig::SeqDependencyGraph> zomScriptedConfiguration::getAssociatedJZVParts(xptr<jzvcconfig::SeqJZVIteratedObjectQuery> docs, const char*, xbool, xptr<jzvcconfig::ObjectConfiguration>) {
  if (zomHasGraphs(m_script.folder())) return zomAssociatedPartsAnswer(m_script.folder(), docs.get());
  return xptr<jzvcconfig::SeqDependencyGraph>(jzvcconfig::SeqDependencyGraph::_narrow(answer("jzvcconfig-JZVConfigurable-getAssociatedJZVParts").toObject())); }
xptr<::stringseq> zomScriptedConfiguration::getBaselineMembership(xptr<jzvcconfig::JZVIteratedObjectQuery>) { return xptr<::stringseq>(::stringseq::_narrow(answer("jzvcconfig-JZVConfigurable-getBaselineMembership").toObject())); }
