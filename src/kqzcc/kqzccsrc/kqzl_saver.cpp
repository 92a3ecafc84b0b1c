/*
 * Collects documents and their items in m_documents and turns them into saved contents in one
 * step. startDocument picks the current entry, the item calls add to it and return a stream to
 * write, and doIt ends the action. With a cache, doIt goes through checkSave, prepareSave
 * (repeated while a content is in use) and commitItems, then keeps the index and may upload. In
 * direct mode the same calls drive an uploader instead, and nothing is committed locally.
 * m_currentDocument, m_currentItem and m_closedItems are plain pointers into m_documents, so they
 * must be cleared before the entries they point to go away.
 */
#include "kqzcc/kqzccsrc/kqzl_saver.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "kqzcc/kqzccsrc/kqzcc_codes.h"
#include "kqzcc/kqzccsrc/kqzcc_connector.h"
#include "kqzcc/kqzccsrc/kqzcc_docobj.h"
#include "kqzcc/kqzccsrc/kqzcc_path.h"
#include "kqzcc/kqzccsrc/kqzcc_transfer_act.h"
#include "kqzcc/kqzccsrc/kqzl_cache.h"
#include "kqzcc/kqzccsrc/kqzl_cachedfile.h"
#include "kqzcc/kqzccsrc/kqzl_doclist.h"
#include "kqzcc/kqzccsrc/kqzl_document.h"
#include "kqzcc/kqzccsrc/kqzl_policy.h"
#include "kqzcc/kqzccsrc/kqzl_reader.h"

namespace {

using kqzcc::kqzccConflictSeverityError;

// A null pointer becomes a nil text, which isNull() finds later. That is how a document without a
// generic is told from an instance.
xstring textOf(const char* s) { return s != nullptr ? xstring(s) : xstring(); }

// Takes the pointer by reference so that the entry forgets its stream. prepareSave may pass over
// the same items several times and releaseSaver once more; a null device is skipped then. The
// stream object is not deleted here.
void closeDevice(zizFileDevice*& device) {
  if (device == nullptr) return;
  // The caller still owns the stream: closed, and told nothing back.
  if (auto* told = dynamic_cast<jzvcldFileStream*>(device)) told->setListener(nullptr);
  device->close();
  device = nullptr;
}

}  // namespace

// Model "M" under generic "G" gives "G/M"; without a generic the result is just "M".
xstring kqzccSaver_i::DocEntry::fullName() const {
  if (generic.isNull()) return model;
  // Names from the server: joined, never formatted into a fixed buffer.
  return generic + "/" + model;
}

kqzccSaver_i::kqzccSaver_i(kqzccClientConnector_i* connector, kqzccConnectorCore* core, jzvcldLoader* loader,
                           stringseq* requested, kqzcc::UploadMode uploadMode)
    : kqzccDocAction_i("Save", core, requested),
      m_loader(loader),
      m_connector(static_cast<kqzcc::ClientConnector*>(connector)),
      m_uploadMode(uploadMode),
      m_direct(connector->CachingLevel() == kqzcc::kqzccCachingNo) {
  setApplied(xptr<stringseq>(stringseq::create()).get());
  // Without a successful start() or a loader, m_uploader stays null. In direct mode the first
  // startDocument then reports KQZCC_SV_RQ and ends the action.
  if (start(uploadMode == kqzcc::kqzccUploadOnSave) && m_direct && loader != nullptr) {
    KQZLWorkspaceDocuments* list = documents();
    xptr<jzvc::DictDocNamingInstruction> naming;
    if (list != nullptr) naming = list->namingTable()->serverForm();
    m_uploader = loader->newUploader(naming, xptr<jzvc::SeqResolution>(serverResolutions()));
  }
}

// releaseSaver may already have run through afterFinish() by now. Running it again is harmless,
// since it leaves null pointers and empty lists behind.
kqzccSaver_i::~kqzccSaver_i() {
  kqzccHeldOperation::abandon(this, m_connector, "doIt() or abort() should be called on saver after usage of it",
                              [this] { releaseSaver(); });
}

// Both names are in and out parameters: the policy may rewrite them, and without a policy they
// stay as given. Names must pass through here before findEntry, because entries are stored under
// the normalised form.
void kqzccSaver_i::normalise(xstring& model, xstring& generic) {
  KQZLCache* c = cache();
  if (c != nullptr && c->listener() != nullptr) c->listener()->normaliseNames(model, generic);
}

// Matches by model alone, so callers compare the generic themselves. The pointer stays valid while
// m_documents grows, because the vector holds unique_ptrs and the entries themselves don't move.
kqzccSaver_i::DocEntry* kqzccSaver_i::findEntry(const xstring& model) {
  for (auto& d : m_documents)
    if (kqzcc_same_text(d->model, model)) return d.get();
  return nullptr;
}

// A missing record counts as no ghost, so callers can pass the result of findDocument directly.
// The policy's answer takes precedence over the record's own bit.
bool kqzccSaver_i::recordIsGhost(KQZLDocument* record) {
  if (record == nullptr) return false;
  KQZLCachePolicy* p = cache()->listener();
  return p != nullptr ? p->isGhost(record) : record->isGhostBit();
}

// ---- Attributes ----

xstring kqzccSaver_i::CurrentModelName() { return m_currentDocument ? m_currentDocument->model : xstring(); }
xstring kqzccSaver_i::CurrentGenericName() { return m_currentDocument ? m_currentDocument->generic : xstring(); }
xstring kqzccSaver_i::CurrentItemName() { return m_currentItem ? m_currentItem->name : xstring(); }

kqzcc::DocumentItemKind kqzccSaver_i::CurrentItemKind() {
  return m_currentItem ? static_cast<kqzcc::DocumentItemKind>(m_currentItem->kind) : kqzcc::kqzccKindWrong;
}

// Becomes null as soon as the current stream is closed, because closed() clears m_currentItem.
zizDevice* kqzccSaver_i::CurrentItemStream() { return m_currentItem ? m_currentItem->device : nullptr; }

xptr<stringseq> kqzccSaver_i::DocIdentifiers() {
  kqzccHeldOperation scope(this, m_connector);
  // A finished action gives a null sequence, not an empty one.
  if (!scope || IsDone()) return xptr<stringseq>();
  xptr<stringseq> out(stringseq::create());
  for (auto& d : m_documents) out->append(d->fullName());
  return out;
}

// ---- Documents ----

bool kqzccSaver_i::startDocument(const char* modelName, const char* genericName) {
  kqzccHeldOperation scope(this, m_connector);
  // Documents don't nest: a second startDocument is refused until stopDocument has left the first.
  if (!scope || IsDone() || m_currentDocument != nullptr) return false;
  xstring model = textOf(modelName), generic = textOf(genericName);
  normalise(model, generic);
  KQZLCachePolicy* p = cache()->listener();
  if (KQZLWorkspaceDocuments* list = documents()) {
    // These checks need a record to compare with. A model the workspace doesn't know yet skips
    // them all, the requested set included.
    if (KQZLDocument* record = list->findDocument(model)) {
      // A null requested list means no restriction.
      if (stringseq* requested = requestedList()) {
        bool inSet = false;
        for (xint i = 0; !inSet && i < requested->count(); ++i)
          inSet = p != nullptr ? p->sameDocument(requested->get(i), record->modelName())
                               : kqzcc_same_text(requested->get(i), record->modelName());
        if (!inSet) {
          core()->addConflict(kqzcc::KQZCC_OUT_OF_SET, record->modelName(), kqzccConflictSeverityError);
          return false;
        }
      }
      // A known model can't be saved under another generic: if the record is G1/M, starting G2/M
      // ends in KQZCC_NAME_CONFLICT, reported under the record's own full name.
      const bool sameGeneric = p != nullptr ? p->sameDocument(record->genericName(), generic)
                                            : kqzcc_same_text(record->genericName(), generic);
      if (!sameGeneric) {
        core()->addConflict(kqzcc::KQZCC_NAME_CONFLICT, record->fullName(), kqzccConflictSeverityError);
        return false;
      }
      // With flexible saving a read-only document is accepted here, and prepareSave marks its
      // record private before the commit.
      if (!core()->flexibleSaving() && record->matchesStateFilter(kqzlFilterReadOnlyUnmodified)) {
        core()->addConflict(kqzcc::KQZCC_RDONLY, record->modelName(), kqzccConflictSeverityError);
        return false;
      }
    }
  }
  // Starting the same document again reopens its entry, so further items join those already
  // written. An entry made by declareGhost is reused the same way.
  if (DocEntry* entry = findEntry(model)) {
    if (!kqzcc_same_text(entry->generic, generic)) {
      core()->addConflict(kqzcc::KQZCC_NAME_CONFLICT, entry->fullName(), kqzccConflictSeverityError);
      return false;
    }
    m_currentDocument = entry;
  } else {
    auto made = std::make_unique<DocEntry>();
    made->model = model;
    made->generic = generic;
    m_currentDocument = made.get();
    m_documents.push_back(std::move(made));
  }
  if (direct()) {
    // The uploader takes the outer name first: G/M is begun as ("G", "M"), a plain M as ("M",
    // null).
    const bool instance = !generic.isNull();
    const char* first = instance ? generic.narrowText() : model.narrowText();
    if (m_uploader == nullptr || !m_uploader->beginItem(first, instance ? model.narrowText() : nullptr)) {
      // Cleared before finish(), whose afterFinish() step releases the entries. The conflict uses
      // the local model text, so it doesn't depend on the entry.
      m_currentDocument = nullptr;
      core()->addConflict(kqzcc::KQZCC_SV_RQ, model, kqzccConflictSeverityError);
      finish(nullptr, nullptr);
      return false;
    }
  }
  kqzcc_append_unique_text(model, applied());
  return true;
}

bool kqzccSaver_i::stopDocument(const char* modelName, const char* genericName) {
  kqzccHeldOperation scope(this, m_connector);
  if (!scope || IsDone() || m_currentDocument == nullptr) return false;
  // A null model name stops whatever document is current, without a check.
  if (modelName != nullptr) {
    KQZLCachePolicy* p = cache()->listener();
    const xstring model(modelName), generic = textOf(genericName);
    auto same = [&](const xstring& a, const xstring& b) {
      return p != nullptr ? p->sameDocument(a, b) : kqzcc_same_text(a, b);
    };
    // On a mismatch the document stays current, so the caller can still stop it under its right
    // name.
    if (!same(model, m_currentDocument->model) || !same(generic, m_currentDocument->generic)) {
      core()->addConflict(kqzcc::KQZCC_RD_ORD, m_currentDocument->fullName(), kqzccConflictSeverityError);
      return false;
    }
  }
  leaveCurrentItem();
  bool result = true;
  if (direct() && (m_uploader == nullptr || !m_uploader->endItem())) {
    // The conflict reads the name from the entry, so it has to come before the pointer is cleared
    // and finish() releases the entries.
    core()->addConflict(kqzcc::KQZCC_SV_RQ, m_currentDocument->model, kqzccConflictSeverityError);
    result = false;
    m_currentDocument = nullptr;
    finish(nullptr, nullptr);
    return result;
  }
  DocEntry* entry = m_currentDocument;
  m_currentDocument = nullptr;
  // An entry with no items that isn't a ghost has nothing to save. If it stayed, prepareSave would
  // create a record for it. Having no items, it also leaves no pointer behind in m_closedItems.
  if (entry->items.empty() && !entry->ghost)
    for (auto it = m_documents.begin(); it != m_documents.end(); ++it)
      if (it->get() == entry) {
        m_documents.erase(it);
        // The erase has invalidated the iterator, so the loop must end here.
        break;
      }
  return result;
}

// ---- Items ----

void kqzccSaver_i::leaveCurrentItem() {
  // The caller may keep the stream open after its item stops being current. Keeping the entry here
  // lets closed() find it and null its device.
  if (m_currentItem != nullptr) m_closedItems.push_back(m_currentItem);
  m_currentItem = nullptr;
}

// Shared by both item calls, which enter the connector first. The item that was current is left
// even when the new one is then refused.
zizFileDevice* kqzccSaver_i::makeItem(const char* name, int32_t kind, bool seekable) {
  if (IsDone() || m_currentDocument == nullptr) return nullptr;
  leaveCurrentItem();
  const xstring itemName = textOf(name);
  KQZLCachePolicy* p = cache()->listener();
  for (auto& item : m_currentDocument->items) {
    // The kind is part of an item's identity: the same name with another kind is a separate item
    // unless the policy says otherwise.
    const bool same = p != nullptr ? p->sameItem(item->name, item->kind, itemName, kind)
                                   : kqzcc_same_text(item->name, itemName) && item->kind == kind;
    if (same) {
      // A duplicate is refused, but the action goes on and the earlier item is kept.
      core()->addConflict(kqzcc::KQZCC_SV_DUP, kqzcc_item_ref_text(m_currentDocument->model, item->name, item->kind),
                          kqzccConflictSeverityError);
      return nullptr;
    }
  }
  auto made = std::make_unique<ItemEntry>();
  made->name = itemName;
  made->kind = kind;
  ItemEntry* item = made.get();
  m_currentDocument->items.push_back(std::move(made));
  m_currentItem = item;
  // Takes back the entry just added. It is still the last one, so pop_back removes the right item.
  // The current pointer is nulled directly, not through leaveCurrentItem, which would leave a
  // dangling pointer in m_closedItems.
  auto forget = [&] {
    m_currentItem = nullptr;
    auto& items = m_currentDocument->items;
    items.pop_back();
  };
  if (direct()) {
    // Direct mode gives out no seekable stream. The request is refused, but the action stays open,
    // unlike the failures below that call finish().
    if (seekable) {
      core()->addConflict(kqzcc::KQZCC_SV_DIRECT, kqzcc_item_ref_text(m_currentDocument->model, itemName, kind),
                          kqzccConflictSeverityError);
      forget();
      return nullptr;
    }
    zizFileDevice* stream = m_uploader != nullptr ? m_uploader->addItem(name, kind, this) : nullptr;
    if (stream == nullptr) {
      core()->addConflict(kqzcc::KQZCC_SV_RQ, itemName, kqzccConflictSeverityError);
      forget();
      finish(nullptr, nullptr);
      return nullptr;
    }
    item->device = stream;
    return stream;
  }
  item->saving = std::make_unique<KQZLSavingFile>(cache());
  const std::string path = item->saving->path();
  if (path.empty()) {
    core()->addConflict(kqzcc::KQZCC_SV_LOC, xstring(), kqzccConflictSeverityError);
    forget();
    finish(nullptr, nullptr);
    return nullptr;
  }
  auto* stream = new jzvcldFileStream(this);
  // Both modes start from an empty file; the seekable one adds reading.
  const int mode = seekable ? kZizIn | kZizOut | kZizTruncate | kZizBinary : kZizOut | kZizTruncate | kZizBinary;
  if (!stream->open(path.c_str(), mode, zizBinaryFormat()) || !stream->good()) {
    core()->addConflict(kqzcc::KQZCC_SV_LOC, xstring(path.c_str()), kqzccConflictSeverityError);
    // Detached first, so that deleting the stream doesn't call back into closed() for an entry
    // about to be removed.
    stream->setListener(nullptr);
    delete stream;
    forget();  // the saving file goes with its entry, erasing it
    finish(nullptr, nullptr);
    return nullptr;
  }
  // The commit syncs the file: its write-out starts while it is written.
  stream->setWriteBehind(true);
  item->device = stream;
  return stream;
}

zizOStream* kqzccSaver_i::createItem(const char* name, kqzcc::DocumentItemKind kind) {
  kqzccHeldOperation scope(this, m_connector);
  if (!scope) return nullptr;
  return makeItem(name, kind, false);
}

zizFileDevice* kqzccSaver_i::createSeekableItem(const char* name, kqzcc::DocumentItemKind kind) {
  kqzccHeldOperation scope(this, m_connector);
  if (!scope) return nullptr;
  return makeItem(name, kind, true);
}

bool kqzccSaver_i::setHasInstances(bool hasInstances) {
  if (IsDone() || m_currentDocument == nullptr) return false;
  // An explicit answer is kept, false included: checkSave sets the field to 1 only while it is
  // still undetermined.
  m_currentDocument->hasInstances = hasInstances ? 1 : 0;
  return true;
}

bool kqzccSaver_i::declareGhost(const char* modelName, const char* genericName) {
  kqzccHeldOperation scope(this, m_connector);
  if (!scope || IsDone()) return false;
  xstring model = textOf(modelName), generic = textOf(genericName);
  normalise(model, generic);
  if (DocEntry* entry = findEntry(model)) {
    if (!kqzcc_same_text(entry->generic, generic)) {
      core()->addConflict(kqzcc::KQZCC_NAME_CONFLICT, entry->fullName(), kqzccConflictSeverityError);
      return false;
    }
    // The mark is provisional: checkSave takes it off again if the entry has items.
    entry->ghost = true;
    return true;
  }
  // A ghost instance needs a ghost generic, so one is added when the save has no entry for it.
  // Declaring G/I alone makes two entries, G and then G/I. If the workspace already has a record
  // for G, checkSave drops the extra entry and judges by that record.
  if (!generic.isNull() && findEntry(generic) == nullptr) {
    auto g = std::make_unique<DocEntry>();
    g->model = generic;
    g->ghost = true;
    m_documents.push_back(std::move(g));
  }
  auto made = std::make_unique<DocEntry>();
  made->model = model;
  made->generic = generic;
  made->ghost = true;
  m_documents.push_back(std::move(made));
  return true;
}

bool kqzccSaver_i::isDocumentListed(const char* modelName, const char* genericName) {
  kqzccHeldOperation scope(this, m_connector);
  if (!scope) return false;
  xstring model = textOf(modelName), generic = textOf(genericName);
  normalise(model, generic);
  // Both names must match: with G/M listed, asking for M without a generic answers false.
  for (auto& d : m_documents)
    if (kqzcc_same_text(d->model, model) && kqzcc_same_text(d->generic, generic)) return true;
  return false;
}

xptr<kqzcc::SeqDocItemInfo> kqzccSaver_i::itemInfos(const char* modelName, const char* genericName) {
  kqzccHeldOperation scope(this, m_connector);
  if (!scope || IsDone()) return xptr<kqzcc::SeqDocItemInfo>();
  xstring model = textOf(modelName), generic = textOf(genericName);
  normalise(model, generic);
  for (auto& d : m_documents) {
    if (!kqzcc_same_text(d->model, model) || !kqzcc_same_text(d->generic, generic)) continue;
    xptr<kqzcc::SeqDocItemInfo> out = kqzcc::SeqDocItemInfo::_create();
    for (auto& item : d->items) {
      // Built on the first request and kept with the item, so later calls return the same object.
      if (!item->info) {
        // Items written straight to the server have no local file: size 0
        // and no time.
        const int64_t size = item->saving ? item->saving->size() : 0;
        // The size is clamped to the 32-bit maximum: a file of 3,000,000,000 bytes is reported as
        // 2,147,483,647.
        item->info = xptr<kqzcc::DocItemInfo>(new kqzccDocItemInfo_i(
            item->name, static_cast<kqzcc::DocumentItemKind>(item->kind), false, true,
            static_cast<xint>(size > INT32_MAX ? INT32_MAX : size), xstring(),
            item->saving ? item->saving->fileTime() : xstring()));
      }
      out->append(item->info);
    }
    return out;
  }
  // An unknown document gives a null sequence, while a listed one without items gives an empty
  // sequence.
  return xptr<kqzcc::SeqDocItemInfo>();
}

void kqzccSaver_i::closed(zizDevice* stream) {
  // commitSave and releaseSaver clear the connector before they close streams, so notices that
  // come after that are ignored.
  if (!m_connector) return;
  kqzccHeldOperation scope(this, m_connector);
  // The current item isn't moved to m_closedItems here: its stream is gone, so no later notice has
  // to find it.
  if (m_currentItem != nullptr && m_currentItem->device == stream) {
    m_currentItem->device = nullptr;
    m_currentItem = nullptr;
    return;
  }
  for (auto it = m_closedItems.rbegin(); it != m_closedItems.rend(); ++it)
    if ((*it)->device == stream) {
      (*it)->device = nullptr;
      return;
    }
}

// ---- The save ----

bool kqzccSaver_i::doIt() {
  kqzccHeldOperation scope(this, m_connector);
  if (!scope || IsDone()) return false;
  xptr<kqzcc::CriticalEventListener> listener = core()->criticalEventListener();
  leaveCurrentItem();
  // No entry may stay current from here on, because checkSave can erase entries and finish()
  // releases them.
  m_currentDocument = nullptr;
  bool result;
  if (direct()) {
    xptr<jzvc::Result> answer;
    if (m_uploader != nullptr) {
      // The transfer runs outside the connector, so other threads can use it meanwhile. The inner
      // block ends the step-out before finish() is called.
      kqzccStepOut out(core());
      answer = m_uploader->run();
    }
    finish(answer.get(), nullptr);
    result = IsOK();
  } else if (errorFlag()) {
    // An error recorded earlier stops the save before anything is committed. The release then
    // erases the files still in SAVING.
    finish(nullptr, nullptr);
    result = false;
  } else {
    result = commitSave();
  }
  if (result && listener) {
    // The names are collected while still inside the connector; the listener is then called
    // outside it.
    xptr<stringseq> saved = Modifications();
    // m_connector has been cleared by now, so the pointer comes from the core.
    kqzcc::ClientConnector* connector = core()->connector();
    kqzccStepOut out(core());
    listener->documentsSaved(connector, saved.get());
  }
  return result;
}

bool kqzccSaver_i::commitSave() {
  // Has to be worked out before the next line clears m_connector.
  const bool uploadAfter = m_connector && m_uploadMode == kqzcc::kqzccUploadOnSave;
  m_connector = nullptr;  // the caller's scope keeps the connector meanwhile
  std::vector<xstring> saved;
  bool ok = checkSave();
  if (ok) {
    for (;;) {
      // Each retry runs the whole preparation again. Records made in an earlier pass are already
      // set in their entries, so they are neither created nor put into saved twice.
      const Prepared p = prepareSave(saved);
      if (p == kPrepared) break;
      // A reader holds a saved content to be replaced: wait for it (fails
      // at once in a connector without parallel evaluation).
      if (p == kFailed || !core()->waitParallel()) {
        ok = false;
        break;
      }
    }
  }
  if (ok) ok = commitItems(saved);
  if (ok) {
    // A generic saved with contents leaves its ghost instances orphaned.
    std::vector<xstring> dropped;
    if (KQZLWorkspaceDocuments* list = documents()) list->dropOrphanGhostInstances(dropped);
    for (const xstring& n : dropped) kqzcc_append_unique_text(n, modificationList());
  }
  // Done even when the save failed: some items may already be in place and some records already in
  // the list, and the cache must still count as changed.
  if (!saved.empty()) {
    for (const xstring& n : saved) kqzcc_append_unique_text(n, modificationList());
    core()->markCacheChanged();
  }
  // The save counts only once the index naming it is on disk.
  if (ok && !saved.empty()) ok = cache()->keep();
  // The upload comes after the index is kept, and only for names that this save has stored.
  if (ok && !errorFlag() && uploadAfter && !saved.empty()) {
    xptr<stringseq> names(stringseq::create());
    for (const xstring& n : saved) kqzcc_append_unique_text(n, names.get());
    kqzcc_upload_documents(this, m_loader, names.get());
  }
  // Set before finish(), so that IsOK() below answers false.
  if (!ok) setErrorFlag();
  finish(nullptr, nullptr);
  core()->publishIdentity();
  return IsOK();
}

// Works in three passes: settle the ghost entries, link each entry to its record and generic, then
// compare each instance with its generic. The conflicts of a pass are gathered before it fails, so
// the caller sees them together.
bool kqzccSaver_i::checkSave() {
  KQZLWorkspaceDocuments* list = documents();
  if (list == nullptr) return false;
  bool ok = true;
  // Runs backwards so that erasing doesn't shift entries still to be visited: with three entries,
  // removing index 1 leaves index 0 where it was.
  for (size_t i = m_documents.size(); i-- > 0;) {
    DocEntry* e = m_documents[i].get();
    if (e->ghost && !e->items.empty()) e->ghost = false;
    // A ghost only announces a document, so a model that already has a record needs no entry.
    if (e->ghost && list->findDocument(e->model) != nullptr) m_documents.erase(m_documents.begin() + i);
  }
  // A separate pass, because genericEntry points into m_documents and must not be set before the
  // erasures are over.
  for (size_t i = m_documents.size(); i-- > 0;) {
    DocEntry* e = m_documents[i].get();
    e->record = list->findDocument(e->model);
    // Checked again although startDocument did so, because the record or its state may have
    // changed since.
    if (e->record != nullptr && !core()->flexibleSaving() &&
        e->record->matchesStateFilter(kqzlFilterReadOnlyUnmodified)) {
      core()->addConflict(kqzcc::KQZCC_RDONLY, e->fullName(), kqzccConflictSeverityError);
      ok = false;
    }
    if (!e->generic.isNull()) {
      e->genericEntry = findEntry(e->generic);
      // With no entry for the generic in this save, a ghost instance is accepted only if the
      // workspace holds that generic as a ghost.
      if (e->genericEntry == nullptr && e->ghost && !recordIsGhost(list->findDocument(e->generic))) {
        core()->addConflict(kqzcc::KQZCC_SV_NO_G_GEN, e->fullName(), kqzccConflictSeverityError);
        ok = false;
      }
      // There are only two levels: the generic of an instance can't be an instance itself.
      if (e->genericEntry != nullptr && !e->genericEntry->generic.isNull()) {
        core()->addConflict(kqzcc::KQZCC_NAME_CONFLICT, e->genericEntry->fullName(), kqzccConflictSeverityError);
        ok = false;
      }
    } else if (e->record != nullptr && !e->record->genericName().isNull()) {
      // The caller named the document without a generic, but the workspace knows this model as an
      // instance.
      core()->addConflict(kqzcc::KQZCC_NAME_CONFLICT, e->record->fullName(), kqzccConflictSeverityError);
      e->record = nullptr;
      ok = false;
    }
  }
  if (!ok) return false;
  for (size_t i = m_documents.size(); i-- > 0;) {
    DocEntry* e = m_documents[i].get();
    DocEntry* g = e->genericEntry;
    if (e->generic.isNull() || g == nullptr) continue;
    // Saving an instance together with its generic shows that the generic has instances, unless
    // the caller has already answered through setHasInstances.
    if (g->hasInstances == kqzlInstancesUndetermined) g->hasInstances = 1;
    KQZLDocument* genericRecord = list->findDocument(g->model);
    // Ghost G/I with contents for G in the same save is refused, unless the workspace still holds
    // G as a ghost. In that case the save passes, and commitSave drops the orphaned ghost
    // instances afterwards.
    if (e->ghost && !g->ghost && !recordIsGhost(genericRecord)) {
      core()->addConflict(kqzcc::KQZCC_SV_NO_G_GEN, e->fullName(), kqzccConflictSeverityError);
      ok = false;
    } else if (!e->ghost && (g->ghost || recordIsGhost(genericRecord))) {
      // The opposite case: an instance with contents can't go under a generic that is a ghost in
      // this save or in the workspace.
      core()->addConflict(kqzcc::KQZCC_SV_G_GEN, e->fullName(), kqzccConflictSeverityError);
      ok = false;
    }
  }
  return ok;
}

// Makes records and closes streams but replaces no content, so it can be repeated after kBusy.
kqzccSaver_i::Prepared kqzccSaver_i::prepareSave(std::vector<xstring>& saved) {
  KQZLWorkspaceDocuments* list = documents();
  for (auto& e : m_documents) {
    if (e->record == nullptr) e->record = list->findDocument(e->model);
    if (e->record == nullptr) {
      auto* made = new KQZLDocument(cache(), e->model, e->generic);
      if (!list->addDocument(made)) {
        // The list refused the record, so it still belongs to this method.
        delete made;
        return kFailed;
      }
      e->record = made;
      // A new record counts as saved even without items, so the index is also kept for a save that
      // only declares ghosts.
      saved.push_back(e->model);
    } else if (core()->flexibleSaving() && e->record->matchesStateFilter(kqzlFilterReadOnlyUnmodified)) {
      e->record->markPrivate();
    }
    for (auto& item : e->items) {
      // A stream the caller left open is closed first, so that its data is in the file before
      // commitItems takes that file over.
      closeDevice(item->device);
      KQZLCachedFile* held = e->record->findItem(item->name, item->kind, false);
      // One item in use stops the pass. commitItems therefore starts only after a full pass has
      // found no item busy.
      if (held != nullptr && held->savedInUse()) return kBusy;
    }
  }
  return kPrepared;
}

bool kqzccSaver_i::commitItems(std::vector<xstring>& saved) {
  KQZLCachePolicy* p = cache()->listener();
  bool ok = true;
  for (auto& e : m_documents) {
    KQZLDocument* record = e->record;
    std::vector<KQZLCachedFile*> committed;
    for (auto& item : e->items) {
      KQZLCachedFile* target = record->findItem(item->name, item->kind, true);
      if (target == nullptr || !item->saving || !target->commitSaving(*item->saving)) {
        // One failed item doesn't stop the others: they are still committed and reach saved, while
        // the save as a whole answers false.
        ok = false;
        continue;
      }
      committed.push_back(target);
    }
    if (!committed.empty()) {
      kqzcc_append_unique_text(e->model, modificationList());
      bool listed = false;
      // prepareSave has already put new records into saved; this keeps such a model from being
      // listed twice.
      for (const xstring& n : saved) listed = listed || kqzcc_same_text(n, e->model);
      if (!listed) saved.push_back(e->model);
      // Called once per document, after its items are in place, so the policy sees the committed
      // files together.
      if (p != nullptr) p->settleItemForm(record, committed);
    }
    record->setHasInstances(e->hasInstances);
    // The mark is set only on a record that holds no items and has no object ID.
    if (e->ghost && record->itemCount() == 0 && record->objID().isNull()) record->markGhost();
    record->setTouched(true);
    // Comes after the instance, ghost and touched settings, so that the state is worked out from
    // their new values.
    record->recomputeState();
    record->dropInterfaceObjects();
  }
  return ok;
}

// ---- Abandoning ----

bool kqzccSaver_i::abort() { return kqzccHeldOperation::finishNow(this, m_connector); }

void kqzccSaver_i::releaseSaver() {
  // Comes first, because closing a stream below may still call closed(), which returns at once
  // when there is no connector.
  m_connector = nullptr;
  for (auto& d : m_documents)
    for (auto& item : d->items) closeDevice(item->device);
  // These pointers lead into m_documents and are dropped before the entries are destroyed.
  m_closedItems.clear();
  m_currentItem = nullptr;
  m_currentDocument = nullptr;
  m_documents.clear();  // files still in SAVING are erased with their entries
  // The uploader came from the loader and is handed back to it, not deleted here.
  if (m_uploader != nullptr && m_loader != nullptr) m_loader->releaseUploader(m_uploader);
  m_uploader = nullptr;
}
