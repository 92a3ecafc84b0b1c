#include "kqzcc/kqzccsrc/kqzl_doclist.h"

#include "kqzcc/kqzccsrc/kqzl_cache.h"
#include "kqzcc/kqzccsrc/kqzl_cacheindex.h"
#include "kqzcc/kqzccsrc/kqzl_document.h"
#include "kqzcc/kqzccsrc/kqzl_policy.h"

namespace {

std::string keyOf(const xstring& text) { return text.isNull() ? std::string() : std::string(text.narrowText()); }

// The ObjID index keeps nil apart from every text.
std::string objKey(const xstring& objID) { return objID.isNull() ? std::string("n") : "v" + keyOf(objID); }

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
