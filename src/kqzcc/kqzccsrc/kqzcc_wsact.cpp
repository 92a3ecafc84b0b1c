#include "kqzcc/kqzccsrc/kqzcc_wsact.h"

#include <cstring>
#include <optional>
#include <string>

#include "kqzcc/kqzccsrc/kqzcc_codes.h"
#include "kqzcc/kqzccsrc/kqzcc_path.h"
#include "kqzcc/kqzccsrc/kqzl_cache.h"
#include "kqzcc/kqzccsrc/kqzl_cachedfile.h"
#include "kqzcc/kqzccsrc/kqzl_doclist.h"
#include "kqzcc/kqzccsrc/kqzl_document.h"

namespace {

using kqzcc::kqzccConflictSeverityError;

void appendAll(const std::vector<xstring>& names, stringseq* into) {
  for (const xstring& n : names) into->append(n);
}

std::vector<xstring> toVector(stringseq* names) {
  std::vector<xstring> out;
  for (xint i = 0; names != nullptr && i < names->count(); ++i) out.push_back(names->get(i));
  return out;
}

bool anySevere(jzvc::Result* answer) {
  xptr<jzvc::SeqConflict> failures = answer != nullptr ? answer->Failures() : xptr<jzvc::SeqConflict>();
  for (xint i = 0; failures && i < failures->getarraysize(); ++i) {
    xptr<jzvc::Conflict> c = failures->get(i);
    if (c && kqzcc::isSevere(c->Severity())) return true;
  }
  return false;
}

xint regPopulate(kqzcc::DependencyLevel dependency) {
  return dependency == kqzcc::kqzccDependencyRequired ? 1 : dependency == kqzcc::kqzccDependencyAll ? 2 : 0;
}

const char* serverActionName(kqzccServerDocAction_i::Kind kind) {
  switch (kind) {
    case kqzccServerDocAction_i::kMakeEditable: return "MakeEditable";
    case kqzccServerDocAction_i::kUpdate: return "Update";
    case kqzccServerDocAction_i::kCheckin: return "Checkin";
    case kqzccServerDocAction_i::kRemove: return "Remove";
    case kqzccServerDocAction_i::kUndo: return "Undo";
    case kqzccServerDocAction_i::kDBStatus: return "DBStatus";
  }
  return "";
}

const char* localActionName(kqzccLocalDocAction_i::Kind kind) {
  switch (kind) {
    case kqzccLocalDocAction_i::kClearCached: return "ClearCached";
    case kqzccLocalDocAction_i::kClearLocal: return "ClearLocal";
    case kqzccLocalDocAction_i::kModForPrivate: return "ModForPrivate";
  }
  return "";
}

}  // namespace

KQZLCache* kqzccCacheOf(kqzccConnectorCore* core) {
  return core != nullptr ? dynamic_cast<KQZLCache*>(core->cache()) : nullptr;
}

// ---- Selections ----

xptr<stringseq> kqzccDocumentsMatching(KQZLDocumentList* list, const KQZLStateFilter& filter) {
  xptr<stringseq> out(stringseq::create());
  if (list != nullptr) appendAll(list->documentsMatching(filter), out.get());
  return out;
}

bool kqzccAnyMatching(KQZLDocumentList* list, const KQZLStateFilter& filter) {
  return list != nullptr && list->anyMatching(filter);
}

xptr<stringseq> kqzccSelectMatching(KQZLDocumentList* list, stringseq* names, const KQZLStateFilter& filter) {
  if (list == nullptr) return xptr<stringseq>();
  const std::vector<xstring> given = toVector(names);
  std::optional<std::vector<xstring>> chosen = list->selectMatching(names != nullptr ? &given : nullptr, filter);
  if (!chosen) return xptr<stringseq>();
  xptr<stringseq> out(stringseq::create());
  appendAll(*chosen, out.get());
  return out;
}

xptr<stringseq> kqzccInstancesOf(KQZLDocumentList* list, const xstring& generic) {
  xptr<stringseq> out(stringseq::create());
  if (list != nullptr) appendAll(list->instancesOf(generic), out.get());
  return out;
}

void kqzccClearMarks(KQZLDocumentList* list) {
  if (list != nullptr) list->clearMarks();
}

void kqzccAddInstancesOfMarked(KQZLDocumentList* list, stringseq* names) {
  std::vector<xstring> all = toVector(names);
  const size_t given = all.size();
  list->addInstancesOfMarked(all);
  for (size_t i = given; i < all.size(); ++i) names->append(all[i]);
}

void kqzccClearLocalDocuments(KQZLDocumentList* list, stringseq* names, stringseq* modified) {
  std::vector<xstring> changed;
  list->clearLocalDocuments(toVector(names), changed);
  appendAll(changed, modified);
}

void kqzccClearCachedDocuments(KQZLDocumentList* list, stringseq* names, stringseq* modified) {
  std::vector<xstring> changed;
  list->clearCachedDocuments(toVector(names), changed);
  appendAll(changed, modified);
}

void kqzccMarkPrivateDocuments(KQZLDocumentList* list, stringseq* names, stringseq* modified) {
  std::vector<xstring> changed;
  list->markPrivateDocuments(toVector(names), changed);
  appendAll(changed, modified);
}

bool kqzccRecordDatabaseStates(KQZLDocumentList* list, jzvc::SeqDocDatabaseState* states, stringseq* modified) {
  std::vector<xstring> changed;
  const bool all = list->recordDatabaseStates(states, changed);
  appendAll(changed, modified);
  return all;
}

// ---- The base of the document actions ----

kqzccDocAction_i::kqzccDocAction_i(const char* name, kqzccConnectorCore* core, stringseq* requested)
    : kqzccActionReport_i(name, core, requested, nullptr, -1) {}

KQZLCache* kqzccDocAction_i::cache() const { return kqzccCacheOf(core()); }

KQZLWorkspaceDocuments* kqzccDocAction_i::documents() const {
  KQZLCache* c = cache();
  return c != nullptr ? c->documents() : nullptr;
}

stringseq* kqzccDocAction_i::applied() {
  if (appliedList() == nullptr) setApplied(xptr<stringseq>(stringseq::create()).get());
  return appliedList();
}

bool kqzccDocAction_i::resolveDocuments(const KQZLStateFilter& filter) {
  KQZLWorkspaceDocuments* list = documents();
  if (list == nullptr) return false;
  stringseq* requested = requestedList();
  if (requested == nullptr) {
    xptr<stringseq> all = kqzccDocumentsMatching(list, filter);
    setApplied(all.get());
    return all->count() > 0;
  }
  xptr<stringseq> out(stringseq::create());
  setApplied(out.get());
  bool result = requested->count() > 0;
  kqzccClearMarks(list);
  // Walked from the last name; a second name of one record is dropped from
  // a copy of the request, so the caller's sequence stays as given.
  std::vector<xstring> kept;
  std::vector<xstring> appliedBackwards;
  for (xint i = requested->count(); i-- > 0;) {
    const xstring name = requested->get(i);
    KQZLDocument* d = list->findDocument(name);
    if (d == nullptr) {
      core()->addConflict(kqzcc::KQZCC_NOT_FOUND, name, kqzccConflictSeverityError);
      result = false;
      kept.push_back(name);
      continue;
    }
    if (d->isMarked()) continue;
    kept.push_back(name);
    d->setMarked();
    if (!d->matchesStateFilter(filter)) {
      core()->addConflict(kqzcc::KQZCC_NOT_SATISFY, d->identifier(), kqzccConflictSeverityError);
      KQZLStateViolations report(filter, d->stateBits());
      while (const char* code = nextViolationCode(report))
        core()->addConflict(code, d->identifier(), kqzccConflictSeverityError);
      result = false;
    }
    appliedBackwards.push_back(d->identifier());
  }
  if (static_cast<xint>(kept.size()) != requested->count()) {
    xptr<stringseq> copy(stringseq::create());
    for (size_t i = kept.size(); i-- > 0;) copy->append(kept[i]);
    setRequested(copy.get());
  }
  for (const xstring& n : appliedBackwards) out->append(n);
  return result;
}

bool kqzccDocAction_i::applyServerResult(jzvc::Result* answer, xobject* context) {
  if (answer == nullptr) return true;
  auto* upload = dynamic_cast<kqzccUploadContext*>(context);
  KQZLContentHandleList* handles = upload != nullptr ? upload->handles() : nullptr;
  // Accepted saved contents move into the cache: not while others read them.
  while (handles != nullptr && !handles->noneShared())
    if (!core()->waitParallel()) return false;
  bool severe = false;
  std::vector<xstring> removed;
  bool anyRemoved = false;
  xptr<jzvc::SeqConflict> failures = answer->Failures();
  for (xint i = 0; failures && i < failures->getarraysize(); ++i) {
    xptr<jzvc::Conflict> c = failures->get(i);
    if (!c) continue;
    if (core()->addServerConflict(c.get())) severe = true;
    if (c->Code().equalsNarrow("DXR_DOCS_REMOVED")) {
      anyRemoved = true;
      xptr<stringseq> to = c->AppliesTo();
      for (xint k = 0; to && k < to->count(); ++k) removed.push_back(to->get(k));
    }
  }
  xptr<jzvc::SeqDXRDocInfo> updated = answer->UpdatedDocs();
  KQZLWorkspaceDocuments* list = documents();
  if ((updated || anyRemoved) && list != nullptr) {
    std::vector<xstring> modified;
    list->mergeServerList(updated.get(), anyRemoved ? &removed : nullptr, answer->TransactionCount(), handles, false,
                          modified);
    appendAll(modified, modificationList());
    core()->markCacheChanged();
  }
  return !severe;
}

// ---- Add ----

kqzccAddAction_i::kqzccAddAction_i(kqzccConnectorCore* core, kqzcc::DependencyLevel dependency, bool withAllInstances)
    : kqzccDocAction_i("Add", core, nullptr),
      m_dependency(dependency),
      m_withAllInstances(withAllInstances),
      m_instructions(jzvc::SeqDocAddInstruction::_create()) {}

bool kqzccAddAction_i::add(stringdict* options, bool doCheckOut) {
  m_instructions->append(
      xptr<jzvc::DocAddInstruction>(new jzvc::DocAddInstruction_i(xptr<stringdict>(options), doCheckOut)));
  return true;
}

bool kqzccAddAction_i::doIt(bool parallel) {
  {
    kqzccOperationGuard guard(core());
    core()->launchAction(this, parallel, nullptr);
  }
  return IsOK();
}

xptr<jzvc::Result> kqzccAddAction_i::callTheServer(jzvc::JZV* server, jzvc::WS* workspace) {
  if (m_instructions->getarraysize() == 0) return xptr<jzvc::Result>();
  kqzccStepOut out(core());
  return server->wsAddDocs(xptr<jzvc::WS>(workspace), m_instructions, regPopulate(m_dependency), m_withAllInstances,
                           xptr<jzvc::SeqResolution>(serverResolutions()));
}

// ---- Naming ----

kqzccNamingAction_i::kqzccNamingAction_i(kqzccConnectorCore* core)
    : kqzccDocAction_i("NmOp", core, nullptr), m_table(new kqzccNamingTable_i(core)) {}

bool kqzccNamingAction_i::doIt(bool parallel) {
  {
    kqzccOperationGuard guard(core());
    core()->launchAction(this, parallel, nullptr);
  }
  return IsOK();
}

xptr<jzvc::Result> kqzccNamingAction_i::callTheServer(jzvc::JZV* server, jzvc::WS* workspace) {
  xptr<jzvc::DictDocNamingInstruction> form = m_table->serverForm();
  if (!form) return xptr<jzvc::Result>();
  kqzccStepOut out(core());
  return server->wsNamingProcessDocs(xptr<jzvc::WS>(workspace), form,
                                     xptr<jzvc::SeqResolution>(serverResolutions()));
}

// ---- Server actions on named documents ----

kqzccServerDocAction_i::kqzccServerDocAction_i(Kind kind, kqzccConnectorCore* core, stringseq* requested,
                                               kqzcc::DependencyLevel dependency, bool withAllInstances,
                                               xobject* operationInstructions)
    : kqzccDocAction_i(serverActionName(kind), core, requested),
      m_kind(kind),
      m_dependency(dependency),
      m_withAllInstances(withAllInstances),
      m_operationInstructions(operationInstructions) {}

xptr<stringseq> kqzccServerDocAction_i::objIDsOfApplied() {
  xptr<stringseq> out(stringseq::create());
  KQZLWorkspaceDocuments* list = documents();
  stringseq* names = appliedList();
  if (list == nullptr || names == nullptr) return out;
  kqzccClearMarks(list);
  for (xint i = names->count(); i-- > 0;) {
    KQZLDocument* d = list->findDocument(names->get(i));
    if (d != nullptr && !d->objID().isNull()) out->append(d->objID());
  }
  return out;
}

xptr<stringseq> kqzccServerDocAction_i::AppliedDocs() {
  if (m_kind == kDBStatus) return objIDsOfApplied();
  return kqzccDocAction_i::AppliedDocs();
}

xptr<jzvc::Result> kqzccServerDocAction_i::callTheServer(jzvc::JZV* server, jzvc::WS* workspace) {
  const xptr<jzvc::WS> ws(workspace);
  const xptr<jzvc::SeqResolution> resolutions(serverResolutions());
  switch (m_kind) {
    case kMakeEditable: {
      if (!resolveDocuments(kqzlFilterRemoteReadOnly)) return xptr<jzvc::Result>();
      kqzccStepOut out(core());
      return server->wsMakeEditableDocs(ws, xptr<stringseq>(applied()), resolutions);
    }
    case kUpdate: {
      const xint populate = regPopulate(m_dependency);
      if (!resolveDocuments(kqzlFilterRemoteReadOnly)) return xptr<jzvc::Result>();
      kqzccStepOut out(core());
      return server->wsUpdateDocs(ws, xptr<stringseq>(applied()), populate, m_withAllInstances, resolutions);
    }
    case kCheckin: {
      if (!resolveDocuments(kqzlFilterRemoteUnchanged)) return xptr<jzvc::Result>();
      xptr<jzvc::SeqDocCheckinInstruction> docs(jzvc::SeqDocCheckinInstruction::_create());
      KQZLCache* c = cache();
      stringseq* names = applied();
      for (xint i = 0; i < names->count(); ++i) {
        KQZLDocument* d = documents()->findDocument(names->get(i));
        if (d == nullptr) continue;
        xstring folder = c->mapServerPath(d->folder());
        docs->append(xptr<jzvc::DocCheckinInstruction>(
            new jzvc::DocCheckinInstruction_i(d->identifier(), folder)));
      }
      kqzccStepOut out(core());
      return server->wsCheckinDocs(ws, docs, xptr<stringdict>(xcastTo<stringdict>(m_operationInstructions.get())),
                                   resolutions);
    }
    case kRemove:
    case kUndo:
      return removeOrUndo(server, workspace);
    case kDBStatus: {
      if (!resolveDocuments(kqzlFilterRemote)) return xptr<jzvc::Result>();
      xptr<stringseq> ids = objIDsOfApplied();
      xptr<jzvc::SeqDocDatabaseState> states;
      {
        kqzccStepOut out(core());
        states = server->listDocDBState(ws, ids);
      }
      if (states && documents() != nullptr) {
        kqzccRecordDatabaseStates(documents(), states.get(), modificationList());
        core()->markCacheChanged();
      }
      return xptr<jzvc::Result>();
    }
  }
  return xptr<jzvc::Result>();
}

// Local-only documents lose their local data at once. Documents on the
// server keep theirs until the server has answered without a severe
// failure, so a refused or failed call leaves saved contents in place.
xptr<jzvc::Result> kqzccServerDocAction_i::removeOrUndo(jzvc::JZV* server, jzvc::WS* workspace) {
  KQZLWorkspaceDocuments* list = documents();
  if (!m_resolved) {
    m_resolved = true;
    m_resolvedOK = resolveDocuments(m_kind == kRemove ? kqzlFilterAny : kqzlFilterWritable);
    if (m_resolvedOK && list != nullptr) {
      kqzccAddInstancesOfMarked(list, applied());
      m_remote = kqzccSelectMatching(list, applied(), kqzlFilterRemote);
      xptr<stringseq> localOnly(stringseq::create());
      for (xint i = 0; i < applied()->count(); ++i) {
        KQZLDocument* d = list->findDocument(applied()->get(i));
        if (d != nullptr && !d->matchesStateFilter(kqzlFilterRemote)) localOnly->append(applied()->get(i));
      }
      kqzccClearLocalDocuments(list, localOnly.get(), modificationList());
      core()->markCacheChanged();
    }
  }
  if (!m_resolvedOK || !m_remote || m_remote->count() == 0) return xptr<jzvc::Result>();
  xptr<jzvc::Result> answer;
  {
    kqzccStepOut out(core());
    const xptr<jzvc::WS> ws(workspace);
    const xptr<jzvc::SeqResolution> resolutions(serverResolutions());
    answer = m_kind == kRemove ? server->wsEraseDocs(ws, m_remote, resolutions)
                               : server->wsUndoDocs(ws, m_remote, resolutions);
  }
  if (answer && !anySevere(answer.get()) && list != nullptr) {
    kqzccClearLocalDocuments(list, m_remote.get(), modificationList());
    core()->markCacheChanged();
  }
  if (answer) applyServerResult(answer.get(), nullptr);
  return xptr<jzvc::Result>();
}

// ---- Local actions ----

kqzccLocalDocAction_i::kqzccLocalDocAction_i(Kind kind, kqzccConnectorCore* core, stringseq* requested)
    : kqzccDocAction_i(localActionName(kind), core, requested), m_kind(kind) {}

bool kqzccLocalDocAction_i::doTheAction() {
  if (IsDone()) return true;
  static constexpr KQZLStateFilter filters[] = {kqzlFilterAny, kqzlFilterAny, kqzlFilterReadOnlyUnmodified};
  if (start(false) && resolveDocuments(filters[m_kind])) {
    KQZLWorkspaceDocuments* list = documents();
    switch (m_kind) {
      case kClearCached:
        kqzccClearCachedDocuments(list, applied(), modificationList());
        break;
      case kClearLocal:
        kqzccAddInstancesOfMarked(list, applied());
        kqzccClearLocalDocuments(list, applied(), modificationList());
        break;
      case kModForPrivate:
        kqzccMarkPrivateDocuments(list, applied(), modificationList());
        break;
    }
    core()->markCacheChanged();
  }
  finish(nullptr, nullptr);
  return true;
}
