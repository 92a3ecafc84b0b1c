// A server that answers as the database behind it, except for the calls a
// test makes fail: a server error (jzvc::XJZVC), a transport failure, or a
// refusal in the answer's failures. It counts the calls.
#pragma once

#include <map>
#include <string>

#include "kqzctst/kqzctstsrc/kqzctst_db.h"
#include "zaz/cipstd/xexception.h"

namespace kqzctsttest {

// Puts one gate, enter(), in front of each call it forwards: the call is counted under its method
// name, then either ends in an exception or goes on to the inner database with its arguments
// unchanged. Faults and refusals are armed beforehand with fail() and refuse(), keyed by the
// literal names the overrides pass to enter(), so a misspelt name does not fire. A faulted or
// refused call does not reach the inner database, whose state stays as it was.
class FaultyServer : public virtual jzvc::JZV {
 public:
  // enter() tests for kTransport alone and raises a native exception for it; kServerError is what
  // falls through to the XJZVC with its code and message. A further value would behave like
  // kServerError until enter() tells it apart.
  enum Fault { kServerError, kTransport };
  explicit FaultyServer(jzvc::JZV* inner) : m_inner(inner) {}

  // The next times calls of the method fail with the fault.
  void fail(const std::string& method, Fault fault, int times = 1) { m_faults[method] = {fault, times}; }
  // The next answer of the erase or undo carries a refusal.
  void refuse(const std::string& method) { m_refusals[method] = true; }
  // Failed and refused calls are in the sum, since enter() counts before it decides. One armed
  // fault followed by a successful retry gives 2, not 1.
  int total() const {
    int n = 0;
    for (const auto& [method, count] : m_calls) n += count;
    return n;
  }
  // find() keeps the method const and leaves no zero entry behind; a method not called yet gives
  // 0.
  int calls(const std::string& method) const {
    auto it = m_calls.find(method);
    return it == m_calls.end() ? 0 : it->second;
  }

  xptr<jzvc::SeqObj> getFolderInfo(const char* a, xbool b, const char* c, const char* d) override {
    enter("getFolderInfo");
    return m_inner->getFolderInfo(a, b, c, d);
  }
  xptr<jzvc::SeqObj> getFolderInfoWithWS(xptr<jzvc::WS> ws, const char* a, xbool b, const char* c,
                                         const char* d) override {
    enter("getFolderInfoWithWS");
    return m_inner->getFolderInfoWithWS(ws, a, b, c, d);
  }
  xptr<jzvc::SeqDXRDocInfo> findDocIterations(xptr<jzvc::WS> ws, xptr<::stringseq> n, const char* c) override {
    enter("findDocIterations");
    return m_inner->findDocIterations(ws, n, c);
  }
  xptr<jzvc::SeqWS> getAvailableWorkspaces() override {
    enter("getAvailableWorkspaces");
    return m_inner->getAvailableWorkspaces();
  }
  xstring getWSConnectionID(xptr<jzvc::WS> ws) override {
    enter("getWSConnectionID");
    return m_inner->getWSConnectionID(ws);
  }
  void setWSConnectionID(xptr<jzvc::WS> ws, const char* id) override {
    enter("setWSConnectionID");
    m_inner->setWSConnectionID(ws, id);
  }
  xptr<jzvc::Conflict> createWS(xptr<jzvc::WS> ws) override {
    enter("createWS");
    return m_inner->createWS(ws);
  }
  xptr<jzvc::Conflict> deleteWS(xptr<jzvc::WS> ws) override {
    enter("deleteWS");
    return m_inner->deleteWS(ws);
  }
  xptr<::stringdict> getWSProperties(xptr<jzvc::WS> ws) override {
    enter("getWSProperties");
    return m_inner->getWSProperties(ws);
  }
  xptr<::stringdict> getTopProperties(xptr<jzvc::WS> ws) override {
    enter("getTopProperties");
    return m_inner->getTopProperties(ws);
  }
  xptr<::stringseq> listWSDocNames(xptr<jzvc::WS> ws) override {
    enter("listWSDocNames");
    return m_inner->listWSDocNames(ws);
  }
  xptr<jzvc::Result> listWSDocInfo(xptr<jzvc::WS> ws, xptr<::stringseq> n, xbool p) override {
    enter("listWSDocInfo");
    return m_inner->listWSDocInfo(ws, n, p);
  }
  xptr<jzvc::SeqDXRJZVDocInfo> listJZVDocInfo(xptr<::stringseq> ids, xbool p) override {
    enter("listJZVDocInfo");
    return m_inner->listJZVDocInfo(ids, p);
  }
  xptr<jzvc::SeqDocDatabaseState> listDocDBState(xptr<jzvc::WS> ws, xptr<::stringseq> ids) override {
    enter("listDocDBState");
    return m_inner->listDocDBState(ws, ids);
  }
  xptr<jzvc::Result> wsAddDocs(xptr<jzvc::WS> ws, xptr<jzvc::SeqDocAddInstruction> d, xint r, xbool w,
                               xptr<jzvc::SeqResolution> s) override {
    enter("wsAddDocs");
    return m_inner->wsAddDocs(ws, d, r, w, s);
  }
  xptr<jzvc::Result> wsMakeEditableDocs(xptr<jzvc::WS> ws, xptr<::stringseq> d, xptr<jzvc::SeqResolution> s) override {
    enter("wsMakeEditableDocs");
    return m_inner->wsMakeEditableDocs(ws, d, s);
  }
  xptr<jzvc::Result> wsCheckinDocs(xptr<jzvc::WS> ws, xptr<jzvc::SeqDocCheckinInstruction> d, xptr<::stringdict> o,
                                   xptr<jzvc::SeqResolution> s) override {
    enter("wsCheckinDocs");
    return m_inner->wsCheckinDocs(ws, d, o, s);
  }
  xptr<jzvc::Result> wsEraseDocs(xptr<jzvc::WS> ws, xptr<::stringseq> d, xptr<jzvc::SeqResolution> s) override {
    enter("wsEraseDocs");
    // Asked after enter(), so an armed fault goes first and leaves the refusal waiting for the
    // next erase. A refused erase returns normally and erases nothing.
    if (refused("wsEraseDocs")) return refusal(d.get());
    return m_inner->wsEraseDocs(ws, d, s);
  }
  xptr<jzvc::Result> wsUpdateDocs(xptr<jzvc::WS> ws, xptr<::stringseq> d, xint r, xbool w,
                                  xptr<jzvc::SeqResolution> s) override {
    enter("wsUpdateDocs");
    return m_inner->wsUpdateDocs(ws, d, r, w, s);
  }
  xptr<jzvc::Result> wsUndoDocs(xptr<jzvc::WS> ws, xptr<::stringseq> d, xptr<jzvc::SeqResolution> s) override {
    enter("wsUndoDocs");
    // The undo has its own flag, so refusing it leaves a later erase alone. Only these two methods
    // look at the refusals; a refusal armed under another name has no effect.
    if (refused("wsUndoDocs")) return refusal(d.get());
    return m_inner->wsUndoDocs(ws, d, s);
  }
  xptr<jzvc::Result> wsNamingProcessDocs(xptr<jzvc::WS> ws, xptr<jzvc::DictDocNamingInstruction> i,
                                         xptr<jzvc::SeqResolution> s) override {
    enter("wsNamingProcessDocs");
    return m_inner->wsNamingProcessDocs(ws, i, s);
  }
  xptr<::stringdict> getSupportedNDTypes(xbool isRead) override {
    enter("getSupportedNDTypes");
    return m_inner->getSupportedNDTypes(isRead);
  }
  xstring getUnikeyByObjid(const char* oid) override {
    enter("getUnikeyByObjid");
    return m_inner->getUnikeyByObjid(oid);
  }
  xstring getObjidByUnikey(const char* key) override {
    enter("getObjidByUnikey");
    return m_inner->getObjidByUnikey(key);
  }

 private:
  // After fail("wsUpdateDocs", kTransport, 2) the first two updates throw while the number left
  // goes from 2 to 1 to 0, and the third passes.
  void enter(const std::string& method) {
    ++m_calls[method];
    auto it = m_faults.find(method);
    // A used-up fault stays in the map with 0 left, so both the missing entry and the zero must
    // let the call through.
    if (it == m_faults.end() || it->second.second <= 0) return;
    // Lowered before anything is thrown, because nothing after the raise runs; otherwise the fault
    // would repeat for good.
    --it->second.second;
    if (it->second.first == kTransport) xraiseNative("connection reset by peer");
    xptr<jzvc::XJZVC_i> e(jzvc::XJZVC::_create());
    e->Code("NO_SUCH_WORKSPACE");
    e->LocalizedMsg("The workspace does not exist");
    xthrow(static_cast<xobject*>(e.get()));
  }
  // Reading the flag clears it. Two refuse() calls before one erase therefore still refuse a
  // single erase.
  bool refused(const std::string& method) {
    auto it = m_refusals.find(method);
    if (it == m_refusals.end() || !it->second) return false;
    it->second = false;
    return true;
  }
  // An answer with no updated documents and one conflict that names all the documents asked for,
  // so the caller has to look into the failures to notice it.
  static xptr<jzvc::Result> refusal(stringseq* docs) {
    xptr<stringseq> to(stringseq::create());
    // The null test is part of the loop condition: a call without a name list gives a conflict
    // with an empty list instead of a crash.
    for (xint i = 0; docs != nullptr && i < docs->count(); ++i) to->append(docs->get(i));
    xptr<jzvc::SeqConflict> failures(jzvc::SeqConflict::_create());
    failures->append(xptr<jzvc::Conflict>(new jzvc::Conflict_i(3, xstring("DOC_LOCKED"), xstring("Document is locked"),
                                                               to, xptr<jzvc::SeqResolOption>())));
    return xptr<jzvc::Result>(new jzvc::Result_i(0, xptr<jzvc::SeqDXRDocInfo>(), failures));
  }

  xptr<jzvc::JZV> m_inner;
  // The number is how many failures are left. fail() assigns the whole pair, so arming a method
  // again replaces the fault and its count rather than adding to them.
  std::map<std::string, std::pair<Fault, int>> m_faults;
  std::map<std::string, bool> m_refusals;
  std::map<std::string, int> m_calls;
};

}  // namespace kqzctsttest
