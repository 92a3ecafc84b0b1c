#include "kqzcc/kqzccsrc/kqzl_common.h"

#include "kqzcc/kqzccsrc/kqzl_cache.h"
#include "kqzcc/kqzccsrc/kqzl_policy.h"

namespace {

std::string keyOf(const xstring& objID) { return objID.narrowText() ? objID.narrowText() : ""; }

}  // namespace

KQZLCommonDocument::KQZLCommonDocument(KQZLCommonDocuments* table, jzvc::DXRDocInfo* answer)
    : KQZLDocument(table->cache(), answer, -1), m_table(table) {}

KQZLCommonDocument::~KQZLCommonDocument() {
  m_table->unlink(this);
  auto it = m_table->m_byObjID.find(keyOf(objID()));
  if (it != m_table->m_byObjID.end() && it->second == this) m_table->m_byObjID.erase(it);
}

KQZLCommonDocuments::~KQZLCommonDocuments() {
  while (m_oldest != nullptr) delete m_oldest;
}

void KQZLCommonDocuments::unlink(KQZLCommonDocument* record) {
  if (record->m_older) record->m_older->m_newer = record->m_newer;
  else if (m_oldest == record) m_oldest = record->m_newer;
  if (record->m_newer) record->m_newer->m_older = record->m_older;
  else if (m_newest == record) m_newest = record->m_older;
  record->m_older = record->m_newer = nullptr;
}

void KQZLCommonDocuments::linkNewest(KQZLCommonDocument* record) {
  record->m_older = m_newest;
  record->m_newer = nullptr;
  if (m_newest) m_newest->m_newer = record;
  else m_oldest = record;
  m_newest = record;
}

void KQZLCommonDocuments::touch(KQZLCommonDocument* record) {
  if (record == m_newest) return;
  unlink(record);
  linkNewest(record);
}

KQZLCommonDocument* KQZLCommonDocuments::findCommonDocument(const xstring& objID, bool needProperties) {
  if (objID.isNull()) return nullptr;
  auto it = m_byObjID.find(keyOf(objID));
  if (it == m_byObjID.end()) return nullptr;
  KQZLCommonDocument* record = it->second;
  if (needProperties) {
    jzvc::DXRDocInfo* info = record->serverInfo();
    if (info == nullptr || info->Properties().get() == nullptr) return nullptr;
  }
  touch(record);
  return record;
}

KQZLCommonDocument* KQZLCommonDocuments::recordCommonDocument(jzvc::DXRDocInfo* answer) {
  // An answer without ObjID has nothing to be filed under.
  xstring objID = answer->ObjID();
  if (objID.isNull()) return nullptr;
  auto it = m_byObjID.find(keyOf(objID));
  if (it != m_byObjID.end()) return it->second;
  while (m_byObjID.size() > kLimit) {
    KQZLCommonDocument* victim = m_oldest;
    while (victim != nullptr && victim->refCount() != 0) victim = victim->m_newer;
    if (victim == nullptr) break;
    delete victim;
  }
  auto* record = new KQZLCommonDocument(this, answer);
  linkNewest(record);
  m_byObjID[keyOf(objID)] = record;
  return record;
}

void KQZLCommonDocuments::reapplyPolicy() {
  KQZLCachePolicy* policy = m_cache->listener();
  if (policy == nullptr) return;
  for (auto& [key, record] : m_byObjID) policy->afterServerUpdate(record, nullptr);
}
