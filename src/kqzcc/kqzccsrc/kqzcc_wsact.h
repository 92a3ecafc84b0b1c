// The workspace actions: adding, naming, making editable, updating,
// removing, checking in, undoing, database states, and the three local
// operations on the cache. Each resolves its requested names against the
// workspace list and takes the server's answer into the cache.
#pragma once

#include <cstdio>
#include <optional>
#include <vector>

#include "kqzcc/kqzccsrc/kqzcc_act.h"
#include "kqzcc/kqzccsrc/kqzl_filter.h"
#include "kqzcc/kqzccsrc/kqzl_naming.h"
#include "servertypes/jzvc/jzvc.h"

class KQZLCache;
class KQZLDocumentList;
class KQZLWorkspaceDocuments;

// The connector's cache behind a core; null for a core without one.
KQZLCache* kqzccCacheOf(kqzccConnectorCore* core);

// Selections over a document list (identifiers in list order).
xptr<stringseq> kqzccDocumentsMatching(KQZLDocumentList* list, const KQZLStateFilter& filter);
bool kqzccAnyMatching(KQZLDocumentList* list, const KQZLStateFilter& filter);
// The names (as given) whose records match; all matching records without
// names; null when a name has no record.
xptr<stringseq> kqzccSelectMatching(KQZLDocumentList* list, stringseq* names, const KQZLStateFilter& filter);
// Identifiers of the records whose generic name is exactly the text.
xptr<stringseq> kqzccInstancesOf(KQZLDocumentList* list, const xstring& generic);
void kqzccClearMarks(KQZLDocumentList* list);
// Appends the instances of the generics named in names.
void kqzccAddInstancesOfMarked(KQZLDocumentList* list, stringseq* names);
// Local-only records are removed, the others lose their local data.
void kqzccClearLocalDocuments(KQZLDocumentList* list, stringseq* names, stringseq* modified);
void kqzccClearCachedDocuments(KQZLDocumentList* list, stringseq* names, stringseq* modified);
void kqzccMarkPrivateDocuments(KQZLDocumentList* list, stringseq* names, stringseq* modified);
bool kqzccRecordDatabaseStates(KQZLDocumentList* list, jzvc::SeqDocDatabaseState* states, stringseq* modified);

class KQZLContentHandleList;

// The context an upload finishes with: the handles on the saved contents
// it sent. Lives on the caller's stack, never counted.
class kqzccUploadContext : public xobject {
 public:
  explicit kqzccUploadContext(KQZLContentHandleList* handles) : m_handles(handles) {}
  ~kqzccUploadContext() override = default;
  KQZLContentHandleList* handles() const { return m_handles; }

 private:
  KQZLContentHandleList* m_handles;
};

// An operation of an action that holds the connector (the Reader, the
// Saver): the connector kept alive and its guard open with the action
// attached; nothing at all once the action has let the connector go, since
// the core may be gone then.
class kqzccHeldOperation {
 public:
  kqzccHeldOperation(kqzccActionReport_i* action, const xptr<kqzcc::ClientConnector>& connector)
      : m_keep(connector) {
    if (!m_keep) return;
    m_guard.emplace(action->core());
    m_guard->attachAction(action);
  }
  explicit operator bool() const { return static_cast<bool>(m_keep); }

  // finishIt, abort: finished with no result, then the connection-identity
  // step; the outcome. False once the connector was let go.
  static bool finishNow(kqzccActionReport_i* action, const xptr<kqzcc::ClientConnector>& connector) {
    xptr<kqzcc::ClientConnector> keep = connector;
    if (!keep) return false;
    {
      kqzccHeldOperation scope(action, keep);
      action->finish(nullptr, nullptr);
    }
    {
      // An operation of its own: the identity reads the cache's list, which
      // the worker's queued actions change meanwhile.
      kqzccOperationGuard guard(action->core());
      action->core()->publishIdentity();
    }
    return action->IsOK();
  }

  // The destructor of an action never ended: the host's mistake, said on
  // the log and made good (release), never the end of the host. Nobody
  // holds the action any more, so no listener may be handed it.
  template <class Release>
  static void abandon(kqzccActionReport_i* action, const xptr<kqzcc::ClientConnector>& connector,
                      const char* message, Release release) {
    xptr<kqzcc::ClientConnector> keep = connector;
    if (!keep) return;  // ended: everything was released then
    std::fprintf(stderr, "kqzcc: %s\n", message);
    kqzccOperationGuard guard(action->core());
    action->core()->actionAbandoned(action);
    release();
  }

 private:
  xptr<kqzcc::ClientConnector> m_keep;
  std::optional<kqzccOperationGuard> m_guard;
};

// The base of the actions on workspace documents.
class kqzccDocAction_i : public kqzccActionReport_i {
 public:
  kqzccDocAction_i(const char* name, kqzccConnectorCore* core, stringseq* requested);

  // The requested names against the list: the applied documents, with
  // "KQZCC_NOT_FOUND" and "KQZCC_NOT_SATISFY" for those that do not do.
  bool resolveDocuments(const KQZLStateFilter& filter);
  // The server's failures become conflicts; updated and removed documents
  // are merged into the workspace list. False after a severe failure. An
  // upload's context: the answer is taken in once no saved content it sent
  // is read by anyone else (false, nothing taken, when that wait fails).
  bool applyServerResult(jzvc::Result* answer, xobject* context) override;

 protected:
  ~kqzccDocAction_i() override = default;
  KQZLCache* cache() const;
  KQZLWorkspaceDocuments* documents() const;
  stringseq* applied();
};

// "Add": fills its instructions, then runs once.
class kqzccAddAction_i : public kqzccDocAction_i, public virtual kqzcc::Adder {
 public:
  kqzccAddAction_i(kqzccConnectorCore* core, kqzcc::DependencyLevel dependency, bool withAllInstances);
  bool add(stringdict* options, bool doCheckOut) override;
  bool doIt(bool parallel) override;
  xptr<jzvc::Result> callTheServer(jzvc::JZV* server, jzvc::WS* workspace) override;

 protected:
  ~kqzccAddAction_i() override = default;

 private:
  kqzcc::DependencyLevel m_dependency;
  bool m_withAllInstances;
  xptr<jzvc::SeqDocAddInstruction> m_instructions;
};

// The server actions on named documents.
class kqzccServerDocAction_i : public kqzccDocAction_i {
 public:
  enum Kind { kMakeEditable, kUpdate, kCheckin, kRemove, kUndo, kDBStatus };
  kqzccServerDocAction_i(Kind kind, kqzccConnectorCore* core, stringseq* requested,
                         kqzcc::DependencyLevel dependency = kqzcc::kqzccDependencyNo, bool withAllInstances = false,
                         xobject* operationInstructions = nullptr);
  xptr<jzvc::Result> callTheServer(jzvc::JZV* server, jzvc::WS* workspace) override;
  xptr<stringseq> AppliedDocs() override;

 protected:
  ~kqzccServerDocAction_i() override = default;

 private:
  xptr<jzvc::Result> removeOrUndo(jzvc::JZV* server, jzvc::WS* workspace);
  xptr<stringseq> objIDsOfApplied();

  Kind m_kind;
  kqzcc::DependencyLevel m_dependency;
  bool m_withAllInstances;
  xptr<xobject> m_operationInstructions;
  // Remove and Undo: resolved once, so a repeated call does not resolve again.
  bool m_resolved = false;
  bool m_resolvedOK = false;
  xptr<stringseq> m_remote;
};

// The local actions: ClearCached, ClearLocal, ModForPrivate.
class kqzccLocalDocAction_i : public kqzccDocAction_i {
 public:
  enum Kind { kClearCached, kClearLocal, kModForPrivate };
  kqzccLocalDocAction_i(Kind kind, kqzccConnectorCore* core, stringseq* requested);
  bool doTheAction() override;

 protected:
  ~kqzccLocalDocAction_i() override = default;

 private:
  Kind m_kind;
};

// "NmOp": a naming table that runs once.
class kqzccNamingAction_i : public kqzccDocAction_i, public virtual kqzcc::NamingOperation {
 public:
  explicit kqzccNamingAction_i(kqzccConnectorCore* core);
  xint Size() override { return m_table->Size(); }
  xstring nameAt(xint index) override { return m_table->nameAt(index); }
  bool addInstruction(const xstring& name, stringdict* instruction) override {
    return m_table->addInstruction(name, instruction);
  }
  bool removeInstruction(const xstring& name) override { return m_table->removeInstruction(name); }
  xptr<stringdict> findInstruction(const xstring& name) override { return m_table->findInstruction(name); }
  xptr<jzvc::DictDocNamingInstruction> serverForm() override { return m_table->serverForm(); }
  bool doIt(bool parallel) override;
  xptr<jzvc::Result> callTheServer(jzvc::JZV* server, jzvc::WS* workspace) override;

 protected:
  ~kqzccNamingAction_i() override = default;

 private:
  xptr<kqzccNamingTable_i> m_table;
};
