// The client connector: the object behind kqzcc::ClientConnector. It owns
// its core, its local cache, the content loader it is given and its cache
// policy; it binds itself to one server workspace (the workspace check and
// the client's identity in the workspace's connection ID), answers the
// common-space folder listings and document look-ups, and creates the
// workspace actions.
//
// Settings read without the connector lock while the worker runs are
// atomics (the numbers and the control state) or swapped under the core's
// state lock (texts and sequences).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "basictk/baselib/ziz_reason.h"
#include "kqzcc/kqzccsrc/kqzcc_core.h"
#include "kqzcc/kqzccsrc/kqzl_filter.h"
#include "kqzcc/kqzccsrc/kqzcc_types.h"
#include "servertypes/jzvc/jzvc.h"
#include "zaz/cipstd/xexception.h"

class KQZLCache;
class KQZLDocument;
class KQZLCommonDocument;
class jzvcldLoader;
class kqzccCachePolicy;

// The identity text: key="value" entries separated by one blank. Values
// are written with '"' and '\' escaped by '\', so every text written reads
// back the same; reading splits at blanks, tabs and line feeds outside
// double quotes only.
xstring kqzcc_format_attributes(stringdict* dictionary);
bool kqzcc_parse_attributes(const xstring& text, stringdict* dictionary);
// Leaves match true only when both dictionaries hold the key with equal values.
void kqzcc_same_attribute(bool& match, const char* key, stringdict* a, stringdict* b);
// "on" set, or the key removed; whether the dictionary changed.
bool kqzcc_set_flag_attribute(stringdict* dictionary, const char* key, bool on);

// Carry a message code or a question from outside the core to its
// translator or critical-event listener.
class kqzccMessageHook {
 public:
  virtual ~kqzccMessageHook() = default;
  virtual xstring message(const char* code);
  kqzccConnectorCore* core = nullptr;
};

class kqzccQuestionHook {
 public:
  virtual ~kqzccQuestionHook() = default;
  virtual xstring ask(int number, const char* first, const char* second);
  kqzccConnectorCore* core = nullptr;
};

class kqzccClientConnector_i : public virtual kqzcc::ClientConnector, public kqzccCoreOwner {
 public:
  kqzccClientConnector_i(int32_t maxCacheSize, jzvcldLoader* loader, jzvc::JZV* server, const char* workspaceName,
                         int32_t cachingLevel, int32_t uploadMode, int32_t uploadPeriod, const char* serverURL,
                         bool recreateCache, bool flexibleSavingMode, bool parallelEvaluation, bool mostDerived);

  // ---- Workspace session ----
  bool checkWorkspace() override;
  bool publishIdentityNow(bool releasing, bool force);
  bool refreshDocuments(stringseq* documents, bool needProperties);
  bool ensureDocumentProperties(KQZLDocument* document);
  // ---- Common space ----
  xptr<kqzcc::SeqJZVObj> listCommonFolder(const char* path, bool needProperties, xstring* name);
  bool resolveDocument(kqzcc::Document* document, KQZLDocument** workspaceRecord,
                       KQZLCommonDocument** commonRecord);

  kqzccConnectorCore* core() const { return m_core.get(); }
  KQZLCache* cache() const { return m_cache.get(); }
  // The content loader the connector owns; the Reader, Saver and transfer
  // actions use it while they run inside a connector operation.
  jzvcldLoader* loader() const { return m_loader; }
  kqzccMessageHook& messageHook() { return m_messageHook; }
  kqzccQuestionHook& questionHook() { return m_questionHook; }

  // ---- kqzcc::ClientConnector, in dispatch order ----
  bool keepCache() override;
  xptr<stringseq> listAvailableWorkspaces() override;
  xptr<stringdict> supportedNDTypes(bool forReading) override;
  bool assignWorkspaceName(const char* name) override;
  xstring ServerURL() override;
  xstring LocalCacheDirectory() override;
  void shutDown() override;
  xstring WSName() override;
  xptr<kqzcc::JZVObj> WSObject() override;
  xstring WSConnectionID() override;
  xstring WSServerConnectionID() override;
  xptr<stringseq> DownloadPreferredLocations() override;
  void setDownloadPreferredLocations(stringseq* locations) override;
  kqzcc::CachingLevel CachingLevel() override;
  bool CanBeDisconnected() override;
  kqzcc::UploadMode UploadMode() override;
  void setUploadMode(kqzcc::UploadMode mode) override;
  xint UploadPeriod() override { return m_uploadPeriod.load(); }
  bool FlexibleSavingMode() override { return m_core->flexibleSaving(); }
  xint MaxCacheSize() override;
  xint CurCacheSize() override;
  xint CurSavedSize() override;
  bool IsGood() override { return m_core->isGood(); }
  void setIsGood(bool good) override;
  bool IsConnected() override;
  void setIsConnected(bool connect) override;
  bool IsParallelEvaluationOn() override { return m_core->isThreaded(); }
  kqzcc::WSControlState WSControlState() override;
  void setWSControlState(kqzcc::WSControlState state) override;
  xptr<stringseq> NDTypesOnDownload() override;
  void setNDTypesOnDownload(stringseq* types) override;
  bool isBusy() override { return m_core->isBusy(); }
  xptr<kqzcc::ActionListener> ListenerOfActions() override { return m_core->actionListener(); }
  void setListenerOfActions(kqzcc::ActionListener* l) override { m_core->setActionListener(l); }
  xptr<kqzcc::CriticalEventListener> ListenerOfCriticalEvents() override { return m_core->criticalEventListener(); }
  void setListenerOfCriticalEvents(kqzcc::CriticalEventListener* l) override { m_core->setCriticalEventListener(l); }
  xptr<kqzcc::MessageTranslator> TranslatorOfMessages() override { return m_core->translator(); }
  void setTranslatorOfMessages(kqzcc::MessageTranslator* t) override { m_core->setTranslator(t); }
  xptr<kqzcc::NamingTable> NamingNoticePool() override;
  xstring ServerTopDirectoryMap() override;
  void setServerTopDirectoryMap(const char* path) override;
  void recordActionReport(kqzcc::ActionReport* report) override;
  xptr<kqzcc::ActionReport> takeFinishedAction(xint actionID) override;
  xptr<kqzcc::SeqActionReport> ActionsCurrentInfo() override;
  bool reloadDocuments(stringseq* identifiers) override;
  bool claimWorkspace() override;
  bool hasDocument(const char* identifier) override;
  bool hasDocumentAtPath(const char* path) override;
  bool hasDocumentWithObjID(const char* objID) override;
  xptr<kqzcc::WSDocument> getDocument(const char* identifier, bool withProperties) override;
  xptr<kqzcc::WSDocument> getDocumentAtPath(const char* path, bool withProperties) override;
  xptr<kqzcc::WSDocument> getDocumentWithObjID(const char* objID, bool withProperties) override;
  xptr<kqzcc::SeqWSDocument> getDocuments(bool withInstances, bool withProperties, bool withoutGhosts) override;
  bool setTargetFolder(const char* identifier, const char* folder) override;
  xptr<stringseq> allDocuments() override;
  xptr<stringseq> newDocuments(bool withoutFolderOnly) override;
  xptr<stringseq> privateDocuments() override;
  xptr<stringseq> DocsForCheckin() override;
  xptr<stringseq> DocsForDownload() override;
  xptr<stringseq> DocsForUpload() override;
  xptr<stringseq> DocsForUpdate() override;
  xptr<stringseq> DocsForClearLocal() override;
  xptr<stringseq> DocsForRemove() override;
  xptr<stringseq> DocsForMakeEditable() override;
  xptr<stringseq> instancesOfGeneric(const char* genericName) override;
  bool NeedsDownload() override;
  bool NeedsUpload() override;
  bool NeedsCheckin() override;
  bool NeedsMerge() override;
  bool NeedsMakeEditable() override;
  bool IsEmpty() override;
  xptr<kqzcc::SeqDocItemInfo> getItemInfos(kqzcc::Document* document) override;
  xptr<kqzcc::Adder> Add(kqzcc::DependencyLevel dependency, bool withAllInstances,
                         kqzcc::ResolutionTable* table) override;
  xptr<kqzcc::Reader> Read(bool onlyInWS, kqzcc::ResolutionTable* table) override;
  xptr<kqzcc::Saver> Save(stringseq* documents, kqzcc::ResolutionTable* table) override;
  xptr<kqzcc::NamingOperation> NmOp(kqzcc::ResolutionTable* table) override;
  xptr<kqzcc::ActionReport> MakeEditable(stringseq* documents, bool parallel, kqzcc::ResolutionTable* table) override;
  xptr<kqzcc::ActionReport> Update(stringseq* documents, kqzcc::DependencyLevel dependency, bool withAllInstances,
                                   bool parallel, kqzcc::ResolutionTable* table) override;
  xptr<kqzcc::ActionReport> Remove(stringseq* documents, bool parallel, kqzcc::ResolutionTable* table) override;
  xptr<kqzcc::ActionReport> Checkin(stringseq* documents, bool parallel, xobject* operationInstructions,
                                    kqzcc::ResolutionTable* table) override;
  xptr<kqzcc::ActionReport> Undo(stringseq* documents, bool parallel, kqzcc::ResolutionTable* table) override;
  xptr<kqzcc::ActionReport> Download(stringseq* documents, bool parallel, kqzcc::ResolutionTable* table) override;
  xptr<kqzcc::ActionReport> Upload(stringseq* documents, bool parallel, kqzcc::ResolutionTable* table) override;
  xptr<kqzcc::ActionReport> DBStatus(stringseq* documents, bool parallel, kqzcc::ResolutionTable* table) override;
  xptr<kqzcc::ActionReport> ClearCached(stringseq* documents, bool parallel, kqzcc::ResolutionTable* table) override;
  xptr<kqzcc::ActionReport> ClearLocal(stringseq* documents, bool parallel, kqzcc::ResolutionTable* table) override;
  xptr<kqzcc::ActionReport> ModForPrivate(stringseq* documents, kqzcc::ResolutionTable* table) override;
  xptr<kqzcc::JZVFolderInfo> folderInfo(const char* path, bool withProperties) override;
  xptr<kqzcc::JZVObj> findInFolder(const char* folder, const char* name, bool withProperties) override;
  xptr<kqzcc::SeqJZVObj> folderContents(const char* path, bool withProperties) override;
  void flushServerInfo() override;
  xptr<kqzcc::Document> documentByObjID(const char* objID, bool withProperties, bool flag) override;
  xptr<kqzcc::SeqDocument> documentsByObjID(stringseq* objIDs, bool withProperties, bool flag) override;
  xptr<kqzcc::Document> findDocumentIteration(const char* name, const char* assemblyContext) override;
  xptr<kqzcc::SeqDocument> findDocumentIterations(stringseq* names, const char* assemblyContext) override;
  xstring unikeyByObjID(const char* objID) override;
  xstring objIDByUnikey(const char* unikey) override;

 protected:
  ~kqzccClientConnector_i() override;

 private:
  // kqzccCoreOwner
  kqzcc::ClientConnector* connectorInterface() override { return this; }
  bool isConnected() override;
  bool hasConnectionIdentity() override;
  void setLoaderTempDirectory(const xstring& directory) override;
  xptr<xobject> workspaceObject() override;
  void publishIdentity(bool releasing, bool force) override { publishIdentityNow(releasing, force); }

  // A server call with the repetition rule: stepped out, an exception
  // offered to the host for a retry. False when it finally failed.
  template <class F>
  bool serverCall(F&& call);
  jzvc::JZV* server() const;
  xptr<jzvc::WS> workspace();
  xstring connectionIdentity();
  void setConnectionIdentity(const xstring& text);
  void fetchNDTypes();
  xptr<stringseq> filterList(const KQZLStateFilter& filter);
  bool filterQuestion(const KQZLStateFilter& filter);
  xptr<kqzcc::WSDocument> answerDocument(KQZLDocument* record, bool withProperties);
  // After a failed workspace check: when the server could not be reached
  // and the caching level lets the connector work disconnected, it works
  // from its cached lists for the rest of its life (not kept in the
  // index: the next connector tries the server again).
  void takeOutOfReach();
  // A document answered from the cached lists, or none, while the server
  // is out of reach: the note or the reason says so on the calling thread.
  void tellOutOfReach(const char* identifier, bool found);
  // The last server call's failure, kept until a call succeeds: a document
  // missing from lists the server did not give is missing for that reason,
  // also on a thread other than the one the call failed on.
  void keepCallFailure(bool failed);
  void tellCallFailure();
  xptr<kqzcc::ActionReport> launch(kqzccActionReport_i* action, bool parallel, kqzcc::ResolutionTable* table);

  std::unique_ptr<KQZLCache> m_cache;
  std::unique_ptr<kqzccConnectorCore> m_core;
  jzvcldLoader* m_loader;
  std::atomic<int32_t> m_cachingLevel;
  std::atomic<int32_t> m_uploadMode;
  std::atomic<int32_t> m_uploadPeriod;
  xstring m_connectionIdentity;
  xptr<stringdict> m_clientInfo;
  std::atomic<int32_t> m_wsControlState{kqzcc::kqzccWSControlNormal};
  std::atomic<bool> m_outOfReach{false};
  // The host would not have the missing workspace made.
  std::atomic<bool> m_workspaceRefused{false};
  std::string m_outOfReachReason;  // under the state lock
  ZizFailure m_callFailure;        // under the state lock
  xptr<stringseq> m_downloadPreferredLocations;
  xptr<stringdict> m_readNDTypes;
  xptr<stringdict> m_writeNDTypes;
  xptr<kqzcc::JZVObj> m_wsObject;
  std::unique_ptr<kqzccCachePolicy> m_cachePolicy;
  kqzccMessageHook m_messageHook;
  kqzccQuestionHook m_questionHook;
  xptr<jzvc::WS> m_workspace;
};

// The connector of one server session; the loader is the connector's from
// now on. Null when the connector cannot be made.
xptr<kqzcc::ClientConnector> kqzcc_create_client_connector(int32_t maxCacheSize, jzvcldLoader* loader,
                                                           xptr<jzvc::JZV> server, const char* workspaceName,
                                                           int32_t cachingLevel, int32_t uploadMode,
                                                           int32_t uploadPeriod, const char* serverURL,
                                                           bool recreateCache, bool flexibleSavingMode,
                                                           bool parallelEvaluation);

template <class F>
inline bool kqzccClientConnector_i::serverCall(F&& call) {
  jzvc::JZV* proxy = server();
  if (proxy == nullptr) return false;
  for (;;) {
    try {
      {
        kqzccStepOut out(m_core.get());
        call(proxy);
      }
      keepCallFailure(false);
      return true;
    } catch (xobject* e) {
      xrcptr held = xrcptr::adopting(e);
      bool retry;
      if (m_core->currentGuard() == nullptr) {
        kqzccOperationGuard guard(m_core.get());
        retry = m_core->raiseCriticalConflict(e);
      } else {
        retry = m_core->raiseCriticalConflict(e);
      }
      if (!retry) {
        keepCallFailure(true);
        return false;
      }
    }
  }
}

