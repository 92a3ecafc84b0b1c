// The SOAP client proxy of the server's workspace service jzvc::JZV: each
// operation is one SOAP request "jzvc-JZV-" + operation, carrying "this"
// (the proxy, written as its reference) and the arguments by their names.
//
// Proxies are made by the SOAP proxy handler that jzvcRegisterTypes()
// installs on the jzvc::JZV descriptor: zazSoapCall::proxyFor("jzvc::JZV",
// "jzv"), or the SOAP reader for a reference in a reply, which gives the
// proxy the address of the server the reply came from. A proxy lives as
// long as its last reference; its two strings never change, so threads may
// share it.
//
// Null answers: getWSConnectionID gives the null string, createWS and
// deleteWS a null pointer; any other operation raises "Attempt to assign
// null to non-optional object". A server fault reaches the caller as the
// exception object it carries (jzvc::XJZVC).
#pragma once

#include "servertypes/jzvc/jzvc.h"
#include "servertypes/stproxy.h"

namespace jzvc {

class JZV_soapproxy : public virtual xobject, public virtual JZV, public stSoapProxyRef {
 public:
  JZV_soapproxy(const char* serverUrl, const char* reference) : stSoapProxyRef(serverUrl, reference) {}
  xrtti* _type() const override { return JZV::_rtti(); }
  void* _castTo(const xrtti* type) override { return JZV::_castTo(type); }
  void* _castToImpl(const xrtti* type) override {
    return castToName(static_cast<JZV*>(this), JZV::_rtti(), type);
  }

  xptr<SeqObj> getFolderInfo(const char* fullName, xbool needProperties, const char* filterTypes, const char* filterName) override;
  xptr<SeqObj> getFolderInfoWithWS(xptr<WS> ws, const char* fullName, xbool needProperties, const char* filterTypes, const char* filterName) override;
  xptr<SeqDXRDocInfo> findDocIterations(xptr<WS> ws, xptr<::stringseq> docnames, const char* assemblyContext) override;
  xptr<SeqWS> getAvailableWorkspaces() override;
  xstring getWSConnectionID(xptr<WS> ws) override;
  void setWSConnectionID(xptr<WS> ws, const char* wsid) override;
  xptr<Conflict> createWS(xptr<WS> ws) override;
  xptr<Conflict> deleteWS(xptr<WS> ws) override;
  xptr<::stringdict> getWSProperties(xptr<WS> ws) override;
  xptr<::stringdict> getTopProperties(xptr<WS> ws) override;
  xptr<::stringseq> listWSDocNames(xptr<WS> ws) override;
  xptr<Result> listWSDocInfo(xptr<WS> ws, xptr<::stringseq> docnames, xbool needProperties) override;
  xptr<SeqDXRJZVDocInfo> listJZVDocInfo(xptr<::stringseq> docids, xbool needProperties) override;
  xptr<SeqDocDatabaseState> listDocDBState(xptr<WS> ws, xptr<::stringseq> docids) override;
  xptr<Result> wsAddDocs(xptr<WS> ws, xptr<SeqDocAddInstruction> docs, xint regPopulate, xbool withAllInstances, xptr<SeqResolution> resolutions) override;
  xptr<Result> wsMakeEditableDocs(xptr<WS> ws, xptr<::stringseq> docs, xptr<SeqResolution> resolutions) override;
  xptr<Result> wsCheckinDocs(xptr<WS> ws, xptr<SeqDocCheckinInstruction> docs, xptr<::stringdict> operationInstructions, xptr<SeqResolution> resolutions) override;
  xptr<Result> wsEraseDocs(xptr<WS> ws, xptr<::stringseq> docs, xptr<SeqResolution> resolutions) override;
  xptr<Result> wsUpdateDocs(xptr<WS> ws, xptr<::stringseq> docs, xint regPopulate, xbool withAllInstances, xptr<SeqResolution> resolutions) override;
  xptr<Result> wsUndoDocs(xptr<WS> ws, xptr<::stringseq> docs, xptr<SeqResolution> resolutions) override;
  xptr<Result> wsNamingProcessDocs(xptr<WS> ws, xptr<DictDocNamingInstruction> instructions, xptr<SeqResolution> resolutions) override;
  xptr<::stringdict> getSupportedNDTypes(xbool isRead) override;
  xstring getUnikeyByObjid(const char* oid) override;
  xstring getObjidByUnikey(const char* key) override;

 protected:
  ~JZV_soapproxy() override = default;
};

}  // namespace jzvc
