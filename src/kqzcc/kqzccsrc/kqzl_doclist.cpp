#include "kqzcc/kqzccsrc/kqzl_doclist.h"

#include "kqzcc/kqzccsrc/kqzl_cache.h"
#include "kqzcc/kqzccsrc/kqzl_cacheindex.h"
#include "kqzcc/kqzccsrc/kqzl_document.h"
#include "kqzcc/kqzccsrc/kqzl_policy.h"
#include "servertypes/jzvc/jzvc.h"

namespace {

std::string keyOf(const xstring& text) { return text.isNull() ? std::string() : std::string(text.narrowText()); }

// The ObjID index keeps nil apart from every text.
std::string objKey(const xstring& objID) { return objID.isNull() ? std::string("n") : "v" + keyOf(objID); }

bool sameKey(const xstring& a, const xstring& b) { return a.isNull() == b.isNull() && keyOf(a) == keyOf(b); }

}  // namespace

KQZLDocumentList::~KQZLDocumentList() {
  while (!m_entries.empty()) {
    auto last = std::prev(m_entries.end());
    KQZLDocument* document = last->second;
    m_entries.erase(last);
    release(document);
  }
}

KQZLDocument* KQZLDocumentList::at(size_t position) const {
  if (position >= m_entries.size()) return nullptr;
  return std::next(m_entries.begin(), static_cast<std::ptrdiff_t>(position))->second;
}

KQZLDocument* KQZLDocumentList::findDocument(const xstring& name, size_t* position) const {
  if (position == nullptr && !name.isNull()) {
    auto hit = m_entries.find(keyOf(name));
    if (hit != m_entries.end()) return hit->second;
  }
  size_t i = 0;
  for (auto it = m_entries.begin(); it != m_entries.end(); ++it, ++i) {
    if (!name.isNull() && it->first == keyOf(name) && !it->second->identifier().isNull()) {
      if (position != nullptr) *position = i;
      return it->second;
    }
  }
  KQZLCachePolicy* policy = m_owner->listener();
  if (policy == nullptr) return nullptr;
  i = 0;
  for (auto it = m_entries.begin(); it != m_entries.end(); ++it, ++i) {
    if (policy->sameDocument(it->second->identifier(), name)) {
      if (position != nullptr) *position = i;
      return it->second;
    }
  }
  return nullptr;
}

KQZLDocument* KQZLDocumentList::findDocumentByKey(const xstring& objID) const {
  auto range = m_byObjID.equal_range(objKey(objID));
  KQZLDocument* first = nullptr;
  for (auto it = range.first; it != range.second; ++it)
    if (first == nullptr || keyOf(it->second->identifier()) < keyOf(first->identifier())) first = it->second;
  return first;
}

void KQZLDocumentList::unfileKey(KQZLDocument* document) {
  auto range = m_byObjID.equal_range(objKey(document->objID()));
  for (auto it = range.first; it != range.second; ++it)
    if (it->second == document) {
      m_byObjID.erase(it);
      return;
    }
}

void KQZLDocumentList::objIDChanged(KQZLDocument* document, const xstring& old) {
  auto range = m_byObjID.equal_range(objKey(old));
  for (auto it = range.first; it != range.second; ++it)
    if (it->second == document) {
      m_byObjID.erase(it);
      m_byObjID.emplace(objKey(document->objID()), document);
      return;
    }
}

bool KQZLDocumentList::addDocument(KQZLDocument* document) {
  addRef(document);
  auto [it, added] = m_entries.emplace(keyOf(document->identifier()), document);
  if (!added) {
    // The displaced record is no longer reachable here: its reference goes.
    KQZLDocument* displaced = it->second;
    it->second = document;
    unfileKey(displaced);
    release(displaced);
  }
  m_byObjID.emplace(objKey(document->objID()), document);
  return true;
}

bool KQZLDocumentList::removeDocument(KQZLDocument* document) {
  document->clearLocal();
  auto it = m_entries.find(keyOf(document->identifier()));
  if (it == m_entries.end() || it->second != document) return false;
  m_entries.erase(it);
  unfileKey(document);
  release(document);
  return true;
}

bool KQZLDocumentList::removeDocumentAt(size_t position) {
  KQZLDocument* document = at(position);
  return document != nullptr && removeDocument(document);
}

bool KQZLDocumentList::forgetKey(const xstring& identifier) {
  auto it = m_entries.find(keyOf(identifier));
  if (it == m_entries.end()) return false;
  unfileKey(it->second);
  m_entries.erase(it);
  return true;
}

void KQZLDocumentList::reapplyPolicy() {
  KQZLCachePolicy* policy = m_owner->listener();
  if (policy == nullptr) return;
  for (const auto& [key, document] : m_entries) policy->afterServerUpdate(document, nullptr);
}

bool KQZLDocumentList::writeIndex(KQZLIndexWriter& writer) {
  if (!writer.beginSection("DOCS", static_cast<int64_t>(m_entries.size()))) return false;
  for (const auto& [key, document] : m_entries)
    if (!writer.beginItem("-") || !document->writeIndex(writer)) return false;
  writer.endSection();
  return writer.isGood();
}

bool KQZLDocumentList::readIndex(KQZLIndexReader& reader) {
  const int64_t count = reader.beginSection("DOCS");
  for (int64_t i = 0; i < count && reader.isGood(); ++i) {
    if (!reader.beginItem("-")) break;
    auto* document = new KQZLDocument(m_owner, xstring(), xstring());
    if (!document->readIndex(reader)) {
      delete document;
      break;
    }
    addDocument(document);
  }
  reader.endSection();
  return reader.isGood();
}

template <class F>
bool KQZLDocumentList::tracked(KQZLDocument* document, F change) {
  const xstring old = document->objID();
  const bool changed = change();
  if (!sameKey(old, document->objID())) objIDChanged(document, old);
  return changed;
}

bool KQZLDocumentList::clearInstance(KQZLDocument* document) {
  if (!document->hasStateBits(KQZL_DOC_MODLOC)) return document->clearLocal();
  m_owner->report("KQZL_DOC_MODLOC", kqzcc::kqzccConflictSeverityWarning, document->identifier());
  return document->clearCached();
}

bool KQZLDocumentList::mergeServerDocument(jzvc::DXRDocInfo* answer, stringdict* renames, int32_t version,
                                           KQZLContentHandleList* context, bool force) {
  const xstring model = answer->ModelName();
  KQZLDocument* a = findDocument(model);
  // An answer without ObjID matches no record by ObjID.
  KQZLDocument* b = answer->ObjID().isNull() ? nullptr : findDocumentByKey(answer->ObjID());
  auto* naming = dynamic_cast<KQZLWorkspaceDocuments*>(this);
  bool changed = false;
  KQZLDocument* target = a;
  if (a == nullptr && b == nullptr) {
    addDocument(new KQZLDocument(m_owner, answer, version));
    if (naming != nullptr) naming->namingTable()->eraseName(model);
    return true;
  }
  if (a != nullptr && b == nullptr) {
    changed = true;
    if (a->objID().isNull() && naming != nullptr) naming->namingTable()->eraseName(model);
  } else if (b != a) {
    changed = true;
    if (a != nullptr && a->hasStateBits(KQZL_DOC_MODLOC)) {
      if (b->hasStateBits(KQZL_DOC_MODLOC)) {
        m_owner->report("KQZL_DUPL_NAMES", kqzcc::kqzccConflictSeverityFatal, b->identifier(), a->identifier());
        return true;
      }
      if (renames != nullptr) renames->set(b->identifier().narrowText(), model);
      tracked(b, [&] { return b->detachFromServer(); });
      b->clearLocal();
      removeDocument(b);
    } else {
      if (a != nullptr) {
        tracked(a, [&] { return a->detachFromServer(); });
        a->clearLocal();
      }
      if (renames != nullptr) renames->set(b->identifier().narrowText(), model);
      forgetKey(b->identifier());
      b->rename(model, answer->GenericName());
      addDocument(b);  // releases a displaced a
      release(b);      // forgetKey kept the list's reference
      target = b;
    }
  }
  if (tracked(target, [&] { return target->updateFromServer(answer, version, context, force); })) changed = true;
  return changed;
}

bool KQZLDocumentList::mergeServerList(jzvc::SeqDXRDocInfo* answers, const std::vector<xstring>* names,
                                       int32_t version, KQZLContentHandleList* context, bool full,
                                       std::vector<xstring>& modified) {
  xptr<stringdict> renames(new stringdict());
  for (const auto& [key, document] : m_entries) document->clearMarked();
  bool changed = false;
  auto note = [&modified](const xstring& id) {
    for (const xstring& m : modified)
      if (sameKey(m, id)) return;
    modified.push_back(id);
  };
  if (answers != nullptr) {
    for (xint i = 0; i < answers->getarraysize(); ++i) {
      xptr<jzvc::DXRDocInfo> answer = answers->get(i);
      if (!answer) continue;
      if (mergeServerDocument(answer.get(), renames.get(), version, context, full)) {
        changed = true;
        note(answer->ModelName());
      }
    }
  }
  std::vector<KQZLDocument*> considered;
  if (full) {
    for (const auto& [key, document] : m_entries) considered.push_back(document);
  } else if (names != nullptr) {
    for (const xstring& name : *names)
      if (KQZLDocument* d = findDocument(name)) considered.push_back(d);
  }
  for (KQZLDocument* d : considered)
    if (!d->isMarked() && tracked(d, [&] { return d->detachFromServer(); })) note(d->identifier());
  for (const auto& entry : m_entries) {
    KQZLDocument* d = entry.second;
    if (d->genericName().isNull()) continue;
    KQZLDocument* g = findDocument(d->genericName());
    bool dChanged = false;
    if (g == nullptr || g->isDisposable()) {
      dChanged |= tracked(d, [&] { return d->detachFromServer(); });
      dChanged |= clearInstance(d);
    } else if (!g->objID().isNull()) {
      if (!g->hasStateBits(KQZL_DOC_MODLOC)) {
        dChanged |= clearInstance(d);
      } else if (d->objID().isNull() && d->isGhostBit()) {
        d->clearStateBits(KQZL_DOC_IS_GHOST);
        dChanged = true;
      }
    } else {
      dChanged |= tracked(d, [&] { return d->detachFromServer(); });
      if (g->isGhostBit()) {
        dChanged |= clearInstance(d);
        if (!d->isGhostBit()) {
          d->markGhost();
          dChanged = true;
        }
      }
    }
    if (dChanged) note(d->identifier());
  }
  std::vector<KQZLDocument*> disposable;
  for (const auto& [key, d] : m_entries)
    if (d->isDisposable()) disposable.push_back(d);
  for (KQZLDocument* d : disposable) {
    note(d->identifier());
    removeDocument(d);
  }
  bool anyRenamed = false;
  xstring key;
  for (xint i = 0; i < renames->count() && !anyRenamed; ++i) anyRenamed = renames->keyAt(i, key);
  if (anyRenamed && m_owner->core() != nullptr) m_owner->core()->notifyCritical(renames.get());
  if (changed) onChanged();
  return changed;
}

KQZLWorkspaceDocuments::KQZLWorkspaceDocuments(KQZLCache* owner, kqzccConnectorCore* core)
    : KQZLDocumentList(owner), m_naming(new kqzccNamingTable_i(core)) {}

KQZLWorkspaceDocuments::~KQZLWorkspaceDocuments() = default;

void KQZLWorkspaceDocuments::onChanged() { owner()->markChanged(); }

bool KQZLWorkspaceDocuments::writeIndex(KQZLIndexWriter& writer) {
  if (KQZLDocumentList::writeIndex(writer) && m_naming->writeNamingSection(writer))
    writer.writeBool("DISCONNECTED", !m_connected);
  return writer.isGood();
}

bool KQZLWorkspaceDocuments::readIndex(KQZLIndexReader& reader) {
  if (KQZLDocumentList::readIndex(reader) && m_naming->readNamingSection(reader))
    m_connected = !reader.readBool("DISCONNECTED");
  return reader.isGood();
}
