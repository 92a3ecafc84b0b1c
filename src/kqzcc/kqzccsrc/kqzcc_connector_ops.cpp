// The operations of the connector's interface: settings, state-filter
// lists, document and folder queries, and the creators of actions.
#include <cstring>

#include "kqzcc/kqzccsrc/kqzcc_codes.h"
#include "kqzcc/kqzccsrc/kqzcc_connector.h"
#include "kqzcc/kqzccsrc/kqzcc_docobj.h"
#include "kqzcc/kqzccsrc/kqzcc_path.h"
#include "kqzcc/kqzccsrc/kqzcc_policy.h"
#include "kqzcc/kqzccsrc/kqzcc_transfer_act.h"
#include "kqzcc/kqzccsrc/kqzcc_wsact.h"
#include "kqzcc/kqzccsrc/kqzl_cache.h"
#include "kqzcc/kqzccsrc/kqzl_common.h"
#include "kqzcc/kqzccsrc/kqzl_doclist.h"
#include "kqzcc/kqzccsrc/kqzl_document.h"
#include "kqzcc/kqzccsrc/kqzl_reader.h"
#include "kqzcc/kqzccsrc/kqzl_saver.h"

namespace {

using kqzcc::kqzccConflictSeverityError;
using kqzcc::kqzccConflictSeverityFatal;

xstring text(const char* t) { return xstring(t); }

bool emptyText(const xstring& s) { return s.isNull() || s.isEmpty(); }

}  // namespace

bool kqzccClientConnector_i::keepCache() {
  kqzccOperationGuard guard(m_core.get());
  if (!m_core->checkState(false)) return false;
  return m_cache->keep();
}

xptr<stringseq> kqzccClientConnector_i::listAvailableWorkspaces() {
  if (!m_core->checkGoodAndServer()) return xptr<stringseq>();
  xptr<jzvc::SeqWS> answer;
  if (!serverCall([&](jzvc::JZV* j) { answer = j->getAvailableWorkspaces(); }) || !answer) return xptr<stringseq>();
  xptr<stringseq> names(stringseq::create());
  for (xint i = 0; i < answer->getarraysize(); ++i)
    if (xptr<jzvc::WS> ws = answer->get(i)) names->append(ws->Name());
  return names;
}

xptr<stringdict> kqzccClientConnector_i::supportedNDTypes(bool forReading) {
  auto take = [&] {
    kqzccStateLock s(m_core.get());
    return forReading ? m_readNDTypes : m_writeNDTypes;
  };
  xptr<stringdict> types = take();
  if (!types) {
    kqzccOperationGuard guard(m_core.get());
    // Run for the workspace check that fills the types; its conflicts go to
    // the guard, and the types taken again tell whether it worked.
    (void)m_core->checkState(false);
    types = take();
  }
  return types ? types : xptr<stringdict>(stringdict::create());
}

bool kqzccClientConnector_i::assignWorkspaceName(const char* name) {
  kqzccOperationGuard guard(m_core.get());
  return m_core->assignWorkspace(text(name));
}

xstring kqzccClientConnector_i::ServerURL() { return m_core->serverName(); }

xstring kqzccClientConnector_i::LocalCacheDirectory() {
  return m_cache->isInitialised() ? m_cache->rootPathText() : xstring("???");
}

xstring kqzccClientConnector_i::WSName() {
  kqzccOperationGuard guard(m_core.get());
  xstring name = m_core->workspaceName();
  return name.isNull() ? xstring("???") : name;
}

xptr<kqzcc::JZVObj> kqzccClientConnector_i::WSObject() {
  kqzccOperationGuard guard(m_core.get());
  if (m_wsObject) return m_wsObject;
  if (!m_core->checkState(true)) return xptr<kqzcc::JZVObj>();
  xptr<stringdict> properties;
  xptr<jzvc::WS> ws = workspace();
  if (!serverCall([&](jzvc::JZV* j) { properties = j->getWSProperties(ws); }) || !properties)
    return xptr<kqzcc::JZVObj>();
  m_wsObject = xptr<kqzcc::JZVObj>(new kqzccJZVObj_i(properties.get()));
  return m_wsObject;
}

xstring kqzccClientConnector_i::WSConnectionID() {
  kqzccOperationGuard guard(m_core.get());
  xstring id = connectionIdentity();
  return id.isNull() ? xstring("") : id;
}

xstring kqzccClientConnector_i::WSServerConnectionID() {
  kqzccOperationGuard guard(m_core.get());
  if (!m_core->checkState(true)) return xstring("");
  xstring found;
  xptr<jzvc::WS> ws = workspace();
  if (!serverCall([&](jzvc::JZV* j) { found = j->getWSConnectionID(ws); })) return xstring("");
  return found.isNull() ? xstring("") : found;
}

xptr<stringseq> kqzccClientConnector_i::DownloadPreferredLocations() {
  kqzccOperationGuard guard(m_core.get());
  kqzccStateLock s(m_core.get());
  return m_downloadPreferredLocations;
}

void kqzccClientConnector_i::setDownloadPreferredLocations(stringseq* locations) {
  kqzccOperationGuard guard(m_core.get());
  kqzccStateLock s(m_core.get());
  m_downloadPreferredLocations = locations;
}

kqzcc::CachingLevel kqzccClientConnector_i::CachingLevel() {
  return static_cast<kqzcc::CachingLevel>(m_cachingLevel.load());
}

bool kqzccClientConnector_i::CanBeDisconnected() { return m_cachingLevel.load() != kqzcc::kqzccCachingNo; }

kqzcc::UploadMode kqzccClientConnector_i::UploadMode() {
  kqzccOperationGuard guard(m_core.get());
  return static_cast<kqzcc::UploadMode>(m_uploadMode.load());
}

void kqzccClientConnector_i::setUploadMode(kqzcc::UploadMode mode) {
  kqzccOperationGuard guard(m_core.get());
  m_uploadMode.store(mode);
}

namespace {

xint clampSize(int64_t size) { return static_cast<xint>(size > INT32_MAX ? INT32_MAX : size); }

}  // namespace

xint kqzccClientConnector_i::MaxCacheSize() { return clampSize(m_cache->sizeLimit()); }

xint kqzccClientConnector_i::CurCacheSize() {
  kqzccOperationGuard guard(m_core.get());
  return clampSize(m_cache->cachedTotal());
}

xint kqzccClientConnector_i::CurSavedSize() {
  kqzccOperationGuard guard(m_core.get());
  return clampSize(m_cache->savedTotal());
}

void kqzccClientConnector_i::setIsGood(bool good) {
  if (good) {
    m_core->setGood(true);
    return;
  }
  kqzccOperationGuard guard(m_core.get());
  xptr<jzvc::WS> ws = m_cache->isInitialised() ? workspace() : xptr<jzvc::WS>();
  m_core->addConflict(kqzcc::KQZCC_BAD_SET, ws ? ws->Name() : xstring(), kqzccConflictSeverityFatal);
}

bool kqzccClientConnector_i::IsConnected() {
  kqzccOperationGuard guard(m_core.get());
  return m_cache->isInitialised() && isConnected();
}

void kqzccClientConnector_i::setIsConnected(bool connect) {
  kqzccOperationGuard guard(m_core.get());
  if (!m_core->checkState(false)) return;
  KQZLWorkspaceDocuments* list = m_cache->documents();
  const bool was = list->connected();
  if (was) publishIdentityNow(false, true);
  if (was != connect) m_core->markCacheChanged();
  list->setConnected(connect);
  if (!was) {
    publishIdentityNow(false, true);
    refreshDocuments(nullptr, false);
  }
}

kqzcc::WSControlState kqzccClientConnector_i::WSControlState() {
  return static_cast<kqzcc::WSControlState>(m_wsControlState.load());
}

void kqzccClientConnector_i::setWSControlState(kqzcc::WSControlState state) { m_wsControlState.store(state); }

xptr<stringseq> kqzccClientConnector_i::NDTypesOnDownload() {
  kqzccStateLock s(m_core.get());
  stringseq* types = m_cachePolicy->ndTypesOnDownload();
  return types != nullptr ? xptr<stringseq>(types) : xptr<stringseq>(stringseq::create());
}

void kqzccClientConnector_i::setNDTypesOnDownload(stringseq* types) {
  kqzccOperationGuard guard(m_core.get());
  kqzccStateLock s(m_core.get());
  m_cachePolicy->setNDTypesOnDownload(types);
}

xptr<kqzcc::NamingTable> kqzccClientConnector_i::NamingNoticePool() {
  if (!m_cache->isInitialised()) {
    kqzccOperationGuard guard(m_core.get());
    if (!m_core->checkState(false)) return xptr<kqzcc::NamingTable>();
  }
  KQZLWorkspaceDocuments* list = m_cache->documents();
  return list != nullptr ? xptr<kqzcc::NamingTable>(list->namingTable()) : xptr<kqzcc::NamingTable>();
}

xstring kqzccClientConnector_i::ServerTopDirectoryMap() {
  kqzccOperationGuard guard(m_core.get());
  return m_cache->rootPath();
}

void kqzccClientConnector_i::setServerTopDirectoryMap(const char* path) {
  kqzccOperationGuard guard(m_core.get());
  m_cache->setRootPath(text(path));
}

void kqzccClientConnector_i::recordActionReport(kqzcc::ActionReport* report) {
  kqzccStateLock s(m_core.get());
  m_core->recordAction(report);
}

xptr<kqzcc::ActionReport> kqzccClientConnector_i::takeFinishedAction(xint actionID) {
  kqzccStateLock s(m_core.get());
  return m_core->takeFinishedAction(actionID);
}

xptr<kqzcc::SeqActionReport> kqzccClientConnector_i::ActionsCurrentInfo() { return m_core->currentActionsInfo(); }

bool kqzccClientConnector_i::reloadDocuments(stringseq* identifiers) {
  kqzccOperationGuard guard(m_core.get());
  if (!m_core->checkState(true)) return false;
  return refreshDocuments(identifiers, true);
}

bool kqzccClientConnector_i::claimWorkspace() {
  kqzccOperationGuard guard(m_core.get());
  if (!m_core->checkState(true)) return false;
  return publishIdentityNow(false, true);
}

// ---- Workspace documents ----

bool kqzccClientConnector_i::hasDocument(const char* identifier) {
  kqzccOperationGuard guard(m_core.get());
  return m_core->checkState(false) && m_cache->documents()->findDocument(text(identifier)) != nullptr;
}

bool kqzccClientConnector_i::hasDocumentAtPath(const char* path) {
  kqzccOperationGuard guard(m_core.get());
  if (!m_core->checkState(false)) return false;
  xstring name, directory;
  if (!kqzcc_split_path(text(path), name, directory)) return false;
  KQZLDocument* d = m_cache->documents()->findDocument(name);
  return d != nullptr && d->fullName().equalsNarrow(path);
}

bool kqzccClientConnector_i::hasDocumentWithObjID(const char* objID) {
  kqzccOperationGuard guard(m_core.get());
  return m_core->checkState(false) && objID != nullptr &&
         m_cache->documents()->findDocumentByKey(text(objID)) != nullptr;
}

xptr<kqzcc::WSDocument> kqzccClientConnector_i::answerDocument(KQZLDocument* record, bool withProperties) {
  if (record == nullptr) return xptr<kqzcc::WSDocument>();
  if (withProperties) {
    kqzccOperationGuard* guard = m_core->currentGuard();
    guard->setNoStepOut(true);
    ensureDocumentProperties(record);
  }
  return record->makeWSDocument();
}

xptr<kqzcc::WSDocument> kqzccClientConnector_i::getDocument(const char* identifier, bool withProperties) {
  kqzccOperationGuard guard(m_core.get());
  if (!m_core->checkState(false)) {
    tellCallFailure();
    return xptr<kqzcc::WSDocument>();
  }
  KQZLDocument* record = m_cache->documents()->findDocument(text(identifier));
  tellOutOfReach(identifier, record != nullptr);
  if (record == nullptr) tellCallFailure();
  return answerDocument(record, withProperties);
}

xptr<kqzcc::WSDocument> kqzccClientConnector_i::getDocumentAtPath(const char* path, bool withProperties) {
  kqzccOperationGuard guard(m_core.get());
  if (!m_core->checkState(false)) return xptr<kqzcc::WSDocument>();
  xstring name, directory;
  if (!kqzcc_split_path(text(path), name, directory)) return xptr<kqzcc::WSDocument>();
  KQZLDocument* d = m_cache->documents()->findDocument(name);
  if (d == nullptr || !d->fullName().equalsNarrow(path)) return xptr<kqzcc::WSDocument>();
  return answerDocument(d, withProperties);
}

xptr<kqzcc::WSDocument> kqzccClientConnector_i::getDocumentWithObjID(const char* objID, bool withProperties) {
  kqzccOperationGuard guard(m_core.get());
  if (!m_core->checkState(false) || objID == nullptr) return xptr<kqzcc::WSDocument>();
  return answerDocument(m_cache->documents()->findDocumentByKey(text(objID)), withProperties);
}

xptr<kqzcc::SeqWSDocument> kqzccClientConnector_i::getDocuments(bool withInstances, bool withProperties,
                                                                bool withoutGhosts) {
  xptr<kqzcc::SeqWSDocument> out = kqzcc::SeqWSDocument::_create();
  kqzccOperationGuard guard(m_core.get());
  if (!m_core->checkState(false)) return out;
  KQZLWorkspaceDocuments* list = m_cache->documents();
  xptr<stringseq> ids = kqzccDocumentsMatching(list, kqzlFilterAny);
  for (xint i = 0; i < ids->count(); ++i) {
    KQZLDocument* d = list->findDocument(ids->get(i));
    if (d == nullptr) continue;
    if (!withInstances && !d->genericName().isNull()) continue;
    if (withoutGhosts && d->isGhostBit()) continue;
    out->append(answerDocument(d, withProperties && !d->hasProperties()));
  }
  return out;
}

bool kqzccClientConnector_i::setTargetFolder(const char* identifier, const char* folder) {
  kqzccOperationGuard guard(m_core.get());
  if (!m_core->checkState(false)) return false;
  KQZLDocument* d = m_cache->documents()->findDocument(text(identifier));
  if (d == nullptr) {
    m_core->addConflict(kqzcc::KQZCC_NOT_FOUND, text(identifier), kqzccConflictSeverityError);
    return false;
  }
  d->setFolder(text(folder));
  m_core->markCacheChanged();
  return true;
}

xptr<stringseq> kqzccClientConnector_i::filterList(const KQZLStateFilter& filter) {
  kqzccOperationGuard guard(m_core.get());
  if (!m_core->checkState(false)) return xptr<stringseq>(stringseq::create());
  return kqzccDocumentsMatching(m_cache->documents(), filter);
}

bool kqzccClientConnector_i::filterQuestion(const KQZLStateFilter& filter) {
  kqzccOperationGuard guard(m_core.get());
  return m_core->checkState(false) && kqzccAnyMatching(m_cache->documents(), filter);
}

xptr<stringseq> kqzccClientConnector_i::allDocuments() { return filterList(kqzlFilterAny); }
xptr<stringseq> kqzccClientConnector_i::newDocuments(bool withoutFolderOnly) {
  return filterList(withoutFolderOnly ? kqzlFilterNewWithoutFolder : kqzlFilterNew);
}
xptr<stringseq> kqzccClientConnector_i::privateDocuments() { return filterList(kqzlFilterPrivate); }
xptr<stringseq> kqzccClientConnector_i::DocsForCheckin() { return filterList(kqzlFilterRemoteUnchanged); }
xptr<stringseq> kqzccClientConnector_i::DocsForDownload() { return filterList(kqzlFilterNeedsDownload); }
xptr<stringseq> kqzccClientConnector_i::DocsForUpload() { return filterList(kqzlFilterModifiedWritable); }
xptr<stringseq> kqzccClientConnector_i::DocsForUpdate() { return filterList(kqzlFilterRemoteReadOnly); }
xptr<stringseq> kqzccClientConnector_i::DocsForClearLocal() { return filterList(kqzlFilterModifiedLocally); }
xptr<stringseq> kqzccClientConnector_i::DocsForRemove() { return filterList(kqzlFilterAny); }
xptr<stringseq> kqzccClientConnector_i::DocsForMakeEditable() { return filterList(kqzlFilterRemoteReadOnly); }

xptr<stringseq> kqzccClientConnector_i::instancesOfGeneric(const char* genericName) {
  kqzccOperationGuard guard(m_core.get());
  if (!m_core->checkState(false)) return xptr<stringseq>(stringseq::create());
  return kqzccInstancesOf(m_cache->documents(), text(genericName));
}

bool kqzccClientConnector_i::NeedsDownload() { return filterQuestion(kqzlFilterNeedsDownload); }
bool kqzccClientConnector_i::NeedsUpload() { return filterQuestion(kqzlFilterModifiedWritable); }
bool kqzccClientConnector_i::NeedsCheckin() { return filterQuestion(kqzlFilterRemoteUnchanged); }
bool kqzccClientConnector_i::NeedsMerge() { return filterQuestion(kqzlFilterModifiedReadOnly); }
bool kqzccClientConnector_i::NeedsMakeEditable() { return filterQuestion(kqzlFilterRemoteReadOnly); }

bool kqzccClientConnector_i::IsEmpty() {
  kqzccOperationGuard guard(m_core.get());
  return !m_core->checkState(false) || m_cache->documents()->size() == 0;
}

xptr<kqzcc::SeqDocItemInfo> kqzccClientConnector_i::getItemInfos(kqzcc::Document* document) {
  kqzccOperationGuard guard(m_core.get());
  if (!m_core->checkState(false)) return xptr<kqzcc::SeqDocItemInfo>();
  KQZLDocument* mine = nullptr;
  KQZLCommonDocument* common = nullptr;
  if (!resolveDocument(document, &mine, &common)) return xptr<kqzcc::SeqDocItemInfo>();
  if (mine != nullptr) return mine->makeItemInfos();
  return common != nullptr ? common->makeItemInfos() : xptr<kqzcc::SeqDocItemInfo>();
}

// ---- Actions ----

xptr<kqzcc::Adder> kqzccClientConnector_i::Add(kqzcc::DependencyLevel dependency, bool withAllInstances,
                                               kqzcc::ResolutionTable* table) {
  xptr<kqzccAddAction_i> action(new kqzccAddAction_i(m_core.get(), dependency, withAllInstances));
  if (table != nullptr) action->Resolutions()->addAll(table);
  return xptr<kqzcc::Adder>(action.get());
}

xptr<kqzcc::Reader> kqzccClientConnector_i::Read(bool onlyInWS, kqzcc::ResolutionTable* table) {
  kqzccOperationGuard guard(m_core.get());
  xptr<kqzccReader_i> reader(new kqzccReader_i(this, m_core.get(), m_loader, onlyInWS));
  if (table != nullptr) reader->Resolutions()->addAll(table);
  return xptr<kqzcc::Reader>(reader.get());
}

xptr<kqzcc::Saver> kqzccClientConnector_i::Save(stringseq* documents, kqzcc::ResolutionTable* table) {
  kqzccOperationGuard guard(m_core.get());
  xptr<kqzccSaver_i> saver(new kqzccSaver_i(this, m_core.get(), m_loader, documents, UploadMode()));
  if (table != nullptr) saver->Resolutions()->addAll(table);
  return xptr<kqzcc::Saver>(saver.get());
}

xptr<kqzcc::NamingOperation> kqzccClientConnector_i::NmOp(kqzcc::ResolutionTable* table) {
  xptr<kqzccNamingAction_i> action(new kqzccNamingAction_i(m_core.get()));
  if (table != nullptr) action->Resolutions()->addAll(table);
  return xptr<kqzcc::NamingOperation>(action.get());
}

xptr<kqzcc::ActionReport> kqzccClientConnector_i::launch(kqzccActionReport_i* made, bool parallel,
                                                         kqzcc::ResolutionTable* table) {
  xptr<kqzcc::ActionReport> report(static_cast<kqzcc::ActionReport*>(made));
  kqzccOperationGuard guard(m_core.get());
  m_core->launchAction(made, parallel, table);
  return report;
}

xptr<kqzcc::ActionReport> kqzccClientConnector_i::MakeEditable(stringseq* documents, bool parallel,
                                                               kqzcc::ResolutionTable* table) {
  return launch(new kqzccServerDocAction_i(kqzccServerDocAction_i::kMakeEditable, m_core.get(), documents), parallel,
                table);
}

xptr<kqzcc::ActionReport> kqzccClientConnector_i::Update(stringseq* documents, kqzcc::DependencyLevel dependency,
                                                         bool withAllInstances, bool parallel,
                                                         kqzcc::ResolutionTable* table) {
  return launch(new kqzccServerDocAction_i(kqzccServerDocAction_i::kUpdate, m_core.get(), documents, dependency,
                                           withAllInstances),
                parallel, table);
}

xptr<kqzcc::ActionReport> kqzccClientConnector_i::Remove(stringseq* documents, bool parallel,
                                                         kqzcc::ResolutionTable* table) {
  return launch(new kqzccServerDocAction_i(kqzccServerDocAction_i::kRemove, m_core.get(), documents), parallel, table);
}

xptr<kqzcc::ActionReport> kqzccClientConnector_i::Checkin(stringseq* documents, bool parallel,
                                                          xobject* operationInstructions,
                                                          kqzcc::ResolutionTable* table) {
  return launch(new kqzccServerDocAction_i(kqzccServerDocAction_i::kCheckin, m_core.get(), documents,
                                           kqzcc::kqzccDependencyNo, false, operationInstructions),
                parallel, table);
}

xptr<kqzcc::ActionReport> kqzccClientConnector_i::Undo(stringseq* documents, bool parallel,
                                                       kqzcc::ResolutionTable* table) {
  return launch(new kqzccServerDocAction_i(kqzccServerDocAction_i::kUndo, m_core.get(), documents), parallel, table);
}

xptr<kqzcc::ActionReport> kqzccClientConnector_i::Download(stringseq* documents, bool parallel,
                                                           kqzcc::ResolutionTable* table) {
  return launch(new kqzccDownload_i(m_core.get(), m_loader, documents), parallel, table);
}

xptr<kqzcc::ActionReport> kqzccClientConnector_i::Upload(stringseq* documents, bool parallel,
                                                         kqzcc::ResolutionTable* table) {
  return launch(new kqzccUpload_i(m_core.get(), m_loader, documents), parallel, table);
}

xptr<kqzcc::ActionReport> kqzccClientConnector_i::DBStatus(stringseq* documents, bool parallel,
                                                           kqzcc::ResolutionTable* table) {
  return launch(new kqzccServerDocAction_i(kqzccServerDocAction_i::kDBStatus, m_core.get(), documents), parallel,
                table);
}

xptr<kqzcc::ActionReport> kqzccClientConnector_i::ClearCached(stringseq* documents, bool parallel,
                                                              kqzcc::ResolutionTable* table) {
  return launch(new kqzccLocalDocAction_i(kqzccLocalDocAction_i::kClearCached, m_core.get(), documents), parallel,
                table);
}

xptr<kqzcc::ActionReport> kqzccClientConnector_i::ClearLocal(stringseq* documents, bool parallel,
                                                             kqzcc::ResolutionTable* table) {
  return launch(new kqzccLocalDocAction_i(kqzccLocalDocAction_i::kClearLocal, m_core.get(), documents), parallel,
                table);
}

xptr<kqzcc::ActionReport> kqzccClientConnector_i::ModForPrivate(stringseq* documents, kqzcc::ResolutionTable* table) {
  return launch(new kqzccLocalDocAction_i(kqzccLocalDocAction_i::kModForPrivate, m_core.get(), documents), false,
                table);
}

// ---- Common-space folders ----

xptr<kqzcc::JZVFolderInfo> kqzccClientConnector_i::folderInfo(const char* path, bool withProperties) {
  kqzccOperationGuard guard(m_core.get());
  xstring name;
  xptr<kqzcc::SeqJZVObj> listing = listCommonFolder(path, withProperties, &name);
  for (xint i = 0; listing && i < listing->getarraysize(); ++i) {
    kqzcc::JZVFolderInfo* f = kqzcc::JZVFolderInfo::_narrow(listing->get(i).get());
    if (f != nullptr && f->Name().equalsNarrow(name.narrowText())) return xptr<kqzcc::JZVFolderInfo>(f);
  }
  return xptr<kqzcc::JZVFolderInfo>();
}

xptr<kqzcc::JZVObj> kqzccClientConnector_i::findInFolder(const char* folder, const char* name, bool withProperties) {
  kqzccOperationGuard guard(m_core.get());
  xptr<kqzcc::SeqJZVObj> listing = listCommonFolder(folder, withProperties, nullptr);
  for (xint i = 0; listing && i < listing->getarraysize(); ++i) {
    xptr<kqzcc::JZVObj> o = listing->get(i);
    kqzcc::JZVFolderInfo* f = kqzcc::JZVFolderInfo::_narrow(o.get());
    if (f != nullptr && f->Name().equalsNarrow(name)) return o;
    kqzcc::Document* d = kqzcc::Document::_narrow(o.get());
    if (d != nullptr && d->ModelName().equalsNarrow(name)) return o;
  }
  return xptr<kqzcc::JZVObj>();
}

xptr<kqzcc::SeqJZVObj> kqzccClientConnector_i::folderContents(const char* path, bool withProperties) {
  kqzccOperationGuard guard(m_core.get());
  return listCommonFolder(path, withProperties, nullptr);
}

void kqzccClientConnector_i::flushServerInfo() {
  kqzccOperationGuard guard(m_core.get());
  if (!m_cache->isInitialised() || !m_core->isGood() || emptyText(connectionIdentity())) return;
  if (!m_core->checkState(true)) return;
  if (KQZLCommonDocuments* table = m_cache->commonDocuments()) table->dropListings();
  m_wsObject = nullptr;
}

// ---- Server documents ----

xptr<kqzcc::Document> kqzccClientConnector_i::documentByObjID(const char* objID, bool withProperties, bool flag) {
  xptr<stringseq> ids(stringseq::create());
  ids->append(text(objID));
  xptr<kqzcc::SeqDocument> answer = documentsByObjID(ids.get(), withProperties, flag);
  return answer && answer->getarraysize() > 0 ? answer->get(0) : xptr<kqzcc::Document>();
}

xptr<kqzcc::SeqDocument> kqzccClientConnector_i::documentsByObjID(stringseq* objIDs, bool withProperties, bool) {
  kqzccOperationGuard guard(m_core.get());
  if (!m_core->checkState(true) || objIDs == nullptr || objIDs->count() == 0) return xptr<kqzcc::SeqDocument>();
  KQZLCommonDocuments* table = m_cache->commonDocuments();
  xptr<kqzcc::SeqDocument> answer = kqzcc::SeqDocument::_create();
  xptr<stringseq> missing(stringseq::create());
  for (xint i = 0; i < objIDs->count(); ++i) {
    KQZLCommonDocument* record = table->findCommonDocument(objIDs->get(i), withProperties);
    if (record != nullptr) {
      answer->append(record->makeDocument());
    } else {
      answer->append(xptr<kqzcc::Document>());
      missing->append(objIDs->get(i));
    }
  }
  if (missing->count() > 0) {
    xptr<jzvc::SeqDXRJZVDocInfo> found;
    serverCall([&](jzvc::JZV* j) { found = j->listJZVDocInfo(missing, withProperties); });
    // Filled by ObjID: a server leaves out ids it does not know, so its
    // order says nothing about which place an entry belongs to.
    for (xint k = 0; found && k < found->getarraysize(); ++k) {
      xptr<jzvc::DXRJZVDocInfo> entry = found->get(k);
      if (!entry || entry->ObjID().isNull()) continue;
      for (xint i = 0; i < objIDs->count(); ++i) {
        if (answer->get(i) || !objIDs->get(i).equalsNarrow(entry->ObjID().narrowText())) continue;
        if (KQZLCommonDocument* record = table->recordCommonDocument(entry.get()))
          answer->set(i, record->makeDocument());
      }
    }
  }
  for (xint i = answer->getarraysize(); i-- > 0;)
    if (!answer->get(i)) answer->removerange(i, i + 1);
  return answer;
}

xptr<kqzcc::Document> kqzccClientConnector_i::findDocumentIteration(const char* name, const char* assemblyContext) {
  xptr<stringseq> names(stringseq::create());
  names->append(text(name));
  xptr<kqzcc::SeqDocument> answer = findDocumentIterations(names.get(), assemblyContext);
  return answer && answer->getarraysize() > 0 ? answer->get(0) : xptr<kqzcc::Document>();
}

xptr<kqzcc::SeqDocument> kqzccClientConnector_i::findDocumentIterations(stringseq* names,
                                                                        const char* assemblyContext) {
  kqzccOperationGuard guard(m_core.get());
  if (!m_core->checkState(true)) return xptr<kqzcc::SeqDocument>();
  xptr<jzvc::WS> ws = workspace();
  xptr<jzvc::SeqDXRDocInfo> found;
  if (!serverCall([&](jzvc::JZV* j) { found = j->findDocIterations(ws, xptr<stringseq>(names), assemblyContext); }) ||
      !found || found->getarraysize() == 0)
    return xptr<kqzcc::SeqDocument>();
  KQZLCommonDocuments* table = m_cache->commonDocuments();
  xptr<kqzcc::SeqDocument> answer = kqzcc::SeqDocument::_create();
  for (xint i = 0; i < found->getarraysize(); ++i) {
    xptr<jzvc::DXRDocInfo> entry = found->get(i);
    if (!entry) continue;
    if (KQZLCommonDocument* record = table->recordCommonDocument(entry.get())) answer->append(record->makeDocument());
  }
  return answer;
}

xstring kqzccClientConnector_i::unikeyByObjID(const char* objID) {
  if (!m_core->checkGoodAndServer()) return xstring();
  xstring key;
  if (!serverCall([&](jzvc::JZV* j) { key = j->getUnikeyByObjid(objID); })) return xstring();
  return key;
}

xstring kqzccClientConnector_i::objIDByUnikey(const char* unikey) {
  if (!m_core->checkGoodAndServer()) return xstring();
  xstring id;
  if (!serverCall([&](jzvc::JZV* j) { id = j->getObjidByUnikey(unikey); })) return xstring();
  return id;
}
