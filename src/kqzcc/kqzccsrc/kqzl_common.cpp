/*
 * Files documents by ObjID in a map and threads the same records on a list from oldest to newest,
 * so that a lookup moves a record to the newest end and room is made from the oldest. Map and list
 * hold plain pointers: a record's destructor takes it off both, and the table's delete loops need
 * that to make progress. Folder listings are owned separately by path; each builds records of its
 * own from a server answer and passes every document to the table on the way.
 */
#include "kqzcc/kqzccsrc/kqzl_common.h"

#include "kqzcc/kqzccsrc/kqzcc_docobj.h"
#include "kqzcc/kqzccsrc/kqzl_cache.h"
#include "kqzcc/kqzccsrc/kqzl_policy.h"

namespace {

std::string keyOf(const xstring& objID) { return objID.narrowText() ? objID.narrowText() : ""; }

}  // namespace

KQZLCommonDocument::KQZLCommonDocument(KQZLCommonDocuments* table, jzvc::DXRDocInfo* answer)
    : KQZLDocument(table->cache(), answer, -1), m_table(table) {}

KQZLCommonDocument::~KQZLCommonDocument() {
  m_table->unlink(this);
  // Only an entry that still names this record is erased, so another record filed under the same
  // ObjID keeps its place.
  auto it = m_table->m_byObjID.find(keyOf(objID()));
  if (it != m_table->m_byObjID.end() && it->second == this) m_table->m_byObjID.erase(it);
}

// Each delete moves m_oldest on to the next newer record, which ends the loop. The records go
// first, while the map and the list ends their destructors use still exist.
KQZLCommonDocuments::~KQZLCommonDocuments() {
  while (m_oldest != nullptr) delete m_oldest;
  dropListings();
  m_root.reset();
}

// ---- Folder listings ----

KQZLFolderListing::KQZLFolderListing(KQZLCommonDocuments* table, const xstring& path, jzvc::SeqObj* answer)
    : KQZLDocumentList(table->cache()), m_path(path), m_objects(kqzcc::SeqJZVObj::_create()) {
  for (xint i = 0; answer != nullptr && i < answer->getarraysize(); ++i) {
    xptr<jzvc::Obj> object = answer->get(i);
    if (jzvc::FolderInfo* folder = jzvc::FolderInfo::_cast(object.get())) {
      m_objects->append(xptr<kqzcc::JZVObj>(
          new kqzccJZVFolderInfo_i(folder->Name(), m_path, folder->Properties().get())));
    } else if (jzvc::DXRDocInfo* doc = jzvc::DXRDocInfo::_cast(object.get())) {
      table->recordCommonDocument(doc);
      auto* record = new KQZLDocument(table->cache(), doc, -1);
      // Holds the record until its document object is made; the list takes a reference of its own.
      // A second document with the same identifier displaces the first record from the list, but
      // both objects stay in m_objects.
      addRef(record);
      addDocument(record);
      m_objects->append(xptr<kqzcc::JZVObj>(record->makeDocument()));
      release(record);
    }
  }
}

KQZLFolderListing::~KQZLFolderListing() {
  m_objects = nullptr;
  m_path.reset();
}

bool KQZLFolderListing::hasProperties() const {
  if (m_objects->getarraysize() == 0) return true;
  return m_objects->get(0)->PropertiesProvided();
}

KQZLFolderListing* KQZLCommonDocuments::getListing(const xstring& path, bool needProperties) {
  if (path.isNull()) return m_root.get();
  auto it = m_listings.find(keyOf(path));
  if (it == m_listings.end()) return nullptr;
  if (!needProperties || it->second->hasProperties()) return it->second.get();
  // Copied because erasing the entry destroys the string that it->first refers to, and the filing
  // order still has to be searched for it.
  const std::string key = it->first;
  m_listings.erase(it);
  std::erase(m_filingOrder, key);
  return nullptr;
}

KQZLFolderListing* KQZLCommonDocuments::putListing(const xstring& path, jzvc::SeqObj* answer) {
  const std::string key = keyOf(path);
  if (m_listings.erase(key) > 0) std::erase(m_filingOrder, key);
  auto listing = std::make_unique<KQZLFolderListing>(this, path, answer);
  KQZLFolderListing* made = listing.get();
  m_listings[key] = std::move(listing);
  m_filingOrder.push_back(key);
  return made;
}

KQZLFolderListing* KQZLCommonDocuments::resetRoot(stringdict* properties) {
  m_root.reset();
  xptr<jzvc::SeqObj> top(jzvc::SeqObj::_create());
  top->append(xptr<jzvc::Obj>(new jzvc::FolderInfo_i(xptr<stringdict>(properties), xstring(""))));
  m_root = std::make_unique<KQZLFolderListing>(this, xstring(""), top.get());
  return m_root.get();
}

bool KQZLCommonDocuments::dropListings() {
  const bool any = !m_filingOrder.empty();
  while (!m_filingOrder.empty()) {
    m_listings.erase(m_filingOrder.back());
    m_filingOrder.pop_back();
  }
  m_listings.clear();
  return any;
}

void KQZLCommonDocuments::unlink(KQZLCommonDocument* record) {
  // Comparing with m_oldest, and below with m_newest, lets a record that was never linked pass
  // without changing either end.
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
    if (!record->hasProperties()) return nullptr;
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
  // Exactly 1000 filed records pass, so adding makes 1001; the next new ObjID evicts one before it
  // is added. The size shrinks because the victim's destructor erases its entry. If every record
  // is referenced, the loop stops and the table grows past the limit.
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
