// The loopback server's scripted services: each operation answers with the
// value of the fixture file "<SOAP method name>.xml" in the fixture folder
// (a standalone SOAP message written by zazSoapSerializer), whatever the
// arguments. A file whose value is an exception (jzvc::XJZVC,
// jzvcconfig::XJZVConfig, ...) is raised instead; a missing or unreadable
// file raises the interface's own exception with the code "NOT_SCRIPTED".
//
// The configuration service's dependency queries and associated parts
// answer from the fixture's graphs instead when it has them
// (fixture_graphs.h).
//
// Files are read at each call, so a test may change the script between
// calls; nothing is cached, so threads may call at once.
#pragma once

#include <string>

#include "servertypes/jzvc/jzvc.h"
#include "servertypes/jzvcconfig/jzvcconfig.h"

// What both services share: the fixture folder and the reading of answers.
class zomScript {
 public:
  explicit zomScript(std::string folder) : m_folder(std::move(folder)) {}
  // The scripted value of the method; raises what the script says to raise.
  // missing: raises the interface's exception for a method without script.
  xany answer(const char* method, void (*missing)(const char* method)) const;
  const std::string& folder() const { return m_folder; }

 private:
  std::string m_folder;
};

class zomScriptedWorkspace : public virtual jzvc::JZV {
 public:
  explicit zomScriptedWorkspace(std::string folder) : m_script(std::move(folder)) {}
  xptr<jzvc::SeqObj> getFolderInfo(const char*, xbool, const char*, const char*) override;
  xptr<jzvc::SeqObj> getFolderInfoWithWS(xptr<jzvc::WS>, const char*, xbool, const char*, const char*) override;
  xptr<jzvc::SeqDXRDocInfo> findDocIterations(xptr<jzvc::WS>, xptr<::stringseq>, const char*) override;
  xptr<jzvc::SeqWS> getAvailableWorkspaces() override;
  xstring getWSConnectionID(xptr<jzvc::WS>) override;
  void setWSConnectionID(xptr<jzvc::WS>, const char*) override;
  xptr<jzvc::Conflict> createWS(xptr<jzvc::WS>) override;
  xptr<jzvc::Conflict> deleteWS(xptr<jzvc::WS>) override;
  xptr<::stringdict> getWSProperties(xptr<jzvc::WS>) override;
  xptr<::stringdict> getTopProperties(xptr<jzvc::WS>) override;
  xptr<::stringseq> listWSDocNames(xptr<jzvc::WS>) override;
  xptr<jzvc::Result> listWSDocInfo(xptr<jzvc::WS>, xptr<::stringseq>, xbool) override;
  xptr<jzvc::SeqDXRJZVDocInfo> listJZVDocInfo(xptr<::stringseq>, xbool) override;
  xptr<jzvc::SeqDocDatabaseState> listDocDBState(xptr<jzvc::WS>, xptr<::stringseq>) override;
  xptr<jzvc::Result> wsAddDocs(xptr<jzvc::WS>, xptr<jzvc::SeqDocAddInstruction>, xint, xbool, xptr<jzvc::SeqResolution>) override;
  xptr<jzvc::Result> wsMakeEditableDocs(xptr<jzvc::WS>, xptr<::stringseq>, xptr<jzvc::SeqResolution>) override;
  xptr<jzvc::Result> wsCheckinDocs(xptr<jzvc::WS>, xptr<jzvc::SeqDocCheckinInstruction>, xptr<::stringdict>, xptr<jzvc::SeqResolution>) override;
  xptr<jzvc::Result> wsEraseDocs(xptr<jzvc::WS>, xptr<::stringseq>, xptr<jzvc::SeqResolution>) override;
  xptr<jzvc::Result> wsUpdateDocs(xptr<jzvc::WS>, xptr<::stringseq>, xint, xbool, xptr<jzvc::SeqResolution>) override;
  xptr<jzvc::Result> wsUndoDocs(xptr<jzvc::WS>, xptr<::stringseq>, xptr<jzvc::SeqResolution>) override;
  xptr<jzvc::Result> wsNamingProcessDocs(xptr<jzvc::WS>, xptr<jzvc::DictDocNamingInstruction>, xptr<jzvc::SeqResolution>) override;
  xptr<::stringdict> getSupportedNDTypes(xbool) override;
  xstring getUnikeyByObjid(const char*) override;
  xstring getObjidByUnikey(const char*) override;

 protected:
  ~zomScriptedWorkspace() override = default;

 private:
  xany answer(const char* method) const;
  zomScript m_script;
};

class zomScriptedConfiguration : public virtual jzvcconfig::JZVConfigurable {
 public:
  explicit zomScriptedConfiguration(std::string folder) : m_script(std::move(folder)) {}
  xptr<jzvcconfig::DependencyGraph> getDependencies(xptr<jzvcconfig::JZVIteratedObjectQuery>, xptr<jzvcconfig::GetDependenciesInstructions>, xptr<jzvcconfig::ObjectConfiguration>) override;
  xptr<jzvcconfig::SeqDependencyGraph> getMultipleDependencies(xptr<jzvcconfig::SeqJZVIteratedObjectQuery>, xptr<jzvcconfig::GetDependenciesInstructions>, xptr<jzvcconfig::ObjectConfiguration>) override;
  xptr<jzvcconfig::SeqDependencyGraph> getAssociatedJZVParts(xptr<jzvcconfig::SeqJZVIteratedObjectQuery>, const char*, xbool, xptr<jzvcconfig::ObjectConfiguration>) override;
  xptr<::stringseq> getBaselineMembership(xptr<jzvcconfig::JZVIteratedObjectQuery>) override;

 protected:
  ~zomScriptedConfiguration() override = default;

 private:
  xany answer(const char* method) const;
  zomScript m_script;
};
