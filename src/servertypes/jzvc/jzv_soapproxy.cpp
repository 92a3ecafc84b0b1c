// The workspace service proxy: one SOAP request per operation.
#include "servertypes/jzvc/jzv_soapproxy.h"

namespace jzvc {

void s11n_JZV() {
  static zazSoapTypeHandler* handler =
      new zazSoapTypeHandler::zazSoapTypeHandlerFactory(&stMakeProxy<JZV_soapproxy>);
  zazSoapTypeHandler::install(JZV::_rtti(), handler);
}

xptr<SeqObj> JZV_soapproxy::getFolderInfo(const char* fullName, xbool needProperties, const char* filterTypes, const char* filterName) {
  stProxyCall call(static_cast<xobject*>(this), *this, "jzvc-JZV-getFolderInfo");
  call.text("fullName", fullName);
  call.flag("needProperties", needProperties);
  call.text("filterTypes", filterTypes);
  call.text("filterName", filterName);
  return call.result<SeqObj>(false);
}

xptr<SeqObj> JZV_soapproxy::getFolderInfoWithWS(xptr<WS> ws, const char* fullName, xbool needProperties, const char* filterTypes, const char* filterName) {
  stProxyCall call(static_cast<xobject*>(this), *this, "jzvc-JZV-getFolderInfoWithWS");
  call.object("ws", ws);
  call.text("fullName", fullName);
  call.flag("needProperties", needProperties);
  call.text("filterTypes", filterTypes);
  call.text("filterName", filterName);
  return call.result<SeqObj>(false);
}

xptr<SeqDXRDocInfo> JZV_soapproxy::findDocIterations(xptr<WS> ws, xptr<::stringseq> docnames, const char* assemblyContext) {
  stProxyCall call(static_cast<xobject*>(this), *this, "jzvc-JZV-findDocIterations");
  call.object("ws", ws);
  call.object("docnames", docnames);
  call.text("assemblyContext", assemblyContext);
  return call.result<SeqDXRDocInfo>(false);
}

xptr<SeqWS> JZV_soapproxy::getAvailableWorkspaces() {
  stProxyCall call(static_cast<xobject*>(this), *this, "jzvc-JZV-getAvailableWorkspaces");
  return call.result<SeqWS>(false);
}

xstring JZV_soapproxy::getWSConnectionID(xptr<WS> ws) {
  stProxyCall call(static_cast<xobject*>(this), *this, "jzvc-JZV-getWSConnectionID");
  call.object("ws", ws);
  return call.stringResult(true);
}

void JZV_soapproxy::setWSConnectionID(xptr<WS> ws, const char* wsid) {
  stProxyCall call(static_cast<xobject*>(this), *this, "jzvc-JZV-setWSConnectionID");
  call.object("ws", ws);
  call.text("wsid", wsid);
  call.invoke();
}

xptr<Conflict> JZV_soapproxy::createWS(xptr<WS> ws) {
  stProxyCall call(static_cast<xobject*>(this), *this, "jzvc-JZV-createWS");
  call.object("ws", ws);
  return call.result<Conflict>(true);
}

xptr<Conflict> JZV_soapproxy::deleteWS(xptr<WS> ws) {
  stProxyCall call(static_cast<xobject*>(this), *this, "jzvc-JZV-deleteWS");
  call.object("ws", ws);
  return call.result<Conflict>(true);
}

xptr<::stringdict> JZV_soapproxy::getWSProperties(xptr<WS> ws) {
  stProxyCall call(static_cast<xobject*>(this), *this, "jzvc-JZV-getWSProperties");
  call.object("ws", ws);
  return call.result<::stringdict>(false);
}

xptr<::stringdict> JZV_soapproxy::getTopProperties(xptr<WS> ws) {
  stProxyCall call(static_cast<xobject*>(this), *this, "jzvc-JZV-getTopProperties");
  call.object("ws", ws);
  return call.result<::stringdict>(false);
}

xptr<::stringseq> JZV_soapproxy::listWSDocNames(xptr<WS> ws) {
  stProxyCall call(static_cast<xobject*>(this), *this, "jzvc-JZV-listWSDocNames");
  call.object("ws", ws);
  return call.result<::stringseq>(false);
}

xptr<Result> JZV_soapproxy::listWSDocInfo(xptr<WS> ws, xptr<::stringseq> docnames, xbool needProperties) {
  stProxyCall call(static_cast<xobject*>(this), *this, "jzvc-JZV-listWSDocInfo");
  call.object("ws", ws);
  call.object("docnames", docnames);
  call.flag("needProperties", needProperties);
  return call.result<Result>(false);
}

xptr<SeqDXRJZVDocInfo> JZV_soapproxy::listJZVDocInfo(xptr<::stringseq> docids, xbool needProperties) {
  stProxyCall call(static_cast<xobject*>(this), *this, "jzvc-JZV-listJZVDocInfo");
  call.object("docids", docids);
  call.flag("needProperties", needProperties);
  return call.result<SeqDXRJZVDocInfo>(false);
}

xptr<SeqDocDatabaseState> JZV_soapproxy::listDocDBState(xptr<WS> ws, xptr<::stringseq> docids) {
  stProxyCall call(static_cast<xobject*>(this), *this, "jzvc-JZV-listDocDBState");
  call.object("ws", ws);
  call.object("docids", docids);
  return call.result<SeqDocDatabaseState>(false);
}

xptr<Result> JZV_soapproxy::wsAddDocs(xptr<WS> ws, xptr<SeqDocAddInstruction> docs, xint regPopulate, xbool withAllInstances, xptr<SeqResolution> resolutions) {
  stProxyCall call(static_cast<xobject*>(this), *this, "jzvc-JZV-wsAddDocs");
  call.object("ws", ws);
  call.object("docs", docs);
  call.number("regPopulate", regPopulate);
  call.flag("withAllInstances", withAllInstances);
  call.object("resolutions", resolutions);
  return call.result<Result>(false);
}

xptr<Result> JZV_soapproxy::wsMakeEditableDocs(xptr<WS> ws, xptr<::stringseq> docs, xptr<SeqResolution> resolutions) {
  stProxyCall call(static_cast<xobject*>(this), *this, "jzvc-JZV-wsMakeEditableDocs");
  call.object("ws", ws);
  call.object("docs", docs);
  call.object("resolutions", resolutions);
  return call.result<Result>(false);
}

xptr<Result> JZV_soapproxy::wsCheckinDocs(xptr<WS> ws, xptr<SeqDocCheckinInstruction> docs, xptr<::stringdict> operationInstructions, xptr<SeqResolution> resolutions) {
  stProxyCall call(static_cast<xobject*>(this), *this, "jzvc-JZV-wsCheckinDocs");
  call.object("ws", ws);
  call.object("docs", docs);
  call.object("operationInstructions", operationInstructions);
  call.object("resolutions", resolutions);
  return call.result<Result>(false);
}

xptr<Result> JZV_soapproxy::wsEraseDocs(xptr<WS> ws, xptr<::stringseq> docs, xptr<SeqResolution> resolutions) {
  stProxyCall call(static_cast<xobject*>(this), *this, "jzvc-JZV-wsEraseDocs");
  call.object("ws", ws);
  call.object("docs", docs);
  call.object("resolutions", resolutions);
  return call.result<Result>(false);
}

xptr<Result> JZV_soapproxy::wsUpdateDocs(xptr<WS> ws, xptr<::stringseq> docs, xint regPopulate, xbool withAllInstances, xptr<SeqResolution> resolutions) {
  stProxyCall call(static_cast<xobject*>(this), *this, "jzvc-JZV-wsUpdateDocs");
  call.object("ws", ws);
  call.object("docs", docs);
  call.number("regPopulate", regPopulate);
  call.flag("withAllInstances", withAllInstances);
  call.object("resolutions", resolutions);
  return call.result<Result>(false);
}

xptr<Result> JZV_soapproxy::wsUndoDocs(xptr<WS> ws, xptr<::stringseq> docs, xptr<SeqResolution> resolutions) {
  stProxyCall call(static_cast<xobject*>(this), *this, "jzvc-JZV-wsUndoDocs");
  call.object("ws", ws);
  call.object("docs", docs);
  call.object("resolutions", resolutions);
  return call.result<Result>(false);
}

xptr<Result> JZV_soapproxy::wsNamingProcessDocs(xptr<WS> ws, xptr<DictDocNamingInstruction> instructions, xptr<SeqResolution> resolutions) {
  stProxyCall call(static_cast<xobject*>(this), *this, "jzvc-JZV-wsNamingProcessDocs");
  call.object("ws", ws);
  call.object("instructions", instructions);
  call.object("resolutions", resolutions);
  return call.result<Result>(false);
}

xptr<::stringdict> JZV_soapproxy::getSupportedNDTypes(xbool isRead) {
  stProxyCall call(static_cast<xobject*>(this), *this, "jzvc-JZV-getSupportedNDTypes");
  call.flag("isRead", isRead);
  return call.result<::stringdict>(false);
}

xstring JZV_soapproxy::getUnikeyByObjid(const char* oid) {
  stProxyCall call(static_cast<xobject*>(this), *this, "jzvc-JZV-getUnikeyByObjid");
  call.text("oid", oid);
  return call.stringResult(false);
}

xstring JZV_soapproxy::getObjidByUnikey(const char* key) {
  stProxyCall call(static_cast<xobject*>(this), *this, "jzvc-JZV-getObjidByUnikey");
  call.text("key", key);
  return call.stringResult(false);
}
}  // namespace jzvc
