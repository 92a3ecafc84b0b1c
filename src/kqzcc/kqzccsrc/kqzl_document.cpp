#include "kqzcc/kqzccsrc/kqzl_document.h"

#include <cstdint>
#include <cstring>
#include <utility>

#include "kqzcc/kqzccsrc/kqzcc_act.h"
#include "kqzcc/kqzccsrc/kqzcc_docobj.h"
#include "kqzcc/kqzccsrc/kqzcc_path.h"
#include "kqzcc/kqzccsrc/kqzl_cache.h"
#include "kqzcc/kqzccsrc/kqzl_cacheindex.h"
#include "kqzcc/kqzccsrc/kqzl_policy.h"

KQZLDocument::KQZLDocument(KQZLCache* owner, const xstring& modelName, const xstring& genericName)
    : m_modelName(modelName), m_genericName(genericName), m_owner(owner) {
  recomputeState();
  m_clientTimeStamp = kqzl_time_text();
}

KQZLDocument::KQZLDocument(KQZLCache* owner, jzvc::DXRDocInfo* info, int32_t version)
    : m_modelName(info->ModelName()),
      m_genericName(info->GenericName()),
      m_objID(info->ObjID()),
      m_timeStamp(info->TimeStamp()),
      m_properties(info->Properties()),
      m_owner(owner),
      m_serverInfo(info) {
  updateFromServer(info, version, nullptr, true);
  m_clientTimeStamp = kqzl_time_text();
}

KQZLDocument::~KQZLDocument() = default;

bool KQZLDocument::settle(bool changed, uint32_t old) {
  if (!changed && m_stateBits != old) {
    const uint32_t widened = (old | (m_stateBits & KQZL_DOC_NEEDSDOWNL)) & ~(KQZL_DOC_IS_CACHED & ~m_stateBits);
    changed = widened != m_stateBits;
  }
  if (changed) changedNow();
  return changed;
}

bool KQZLDocument::updateFromServer(jzvc::DXRDocInfo* info, int32_t, KQZLContentHandleList* context, bool force) {
  m_marked = true;
  const uint32_t old = m_stateBits;
  bool changed = false;
  setStateBits(KQZL_DOC_IS_REMOTE);
  if (auto* ws = jzvc::DXRWSDocInfo::_cast(info)) {
    assignStateBits(KQZL_DOC_NOT_NEW, !ws->IsNew());
    assignStateBits(KQZL_DOC_MODINWS, ws->IsModifiedInWS());
    clearStateBits(KQZL_DOC_READONLY);
    m_location.reset();
  } else {
    auto* common = jzvc::DXRJZVDocInfo::_cast(info);
    m_location = common != nullptr ? common->Location() : xstring();
    setStateBits(KQZL_DOC_NOT_NEW);
    clearStateBits(KQZL_DOC_MODINWS);
    assignStateBits(KQZL_DOC_READONLY, !(m_owner != nullptr && m_owner->commonSpaceModifiable()));
  }
  if (!hasStateBits(KQZL_DOC_READONLY)) clearStateBits(KQZL_DOC_IS_PRIVATE);
  // The answer's fields are read where they are (the caller holds it);
  // the record copies only what it keeps.
  if (!hasStateBits(KQZL_DOC_IS_PRIVATE)) {
    const xstring& timeStamp = info->TimeStampRef();
    if (!kqzcc_same_text(timeStamp, m_timeStamp)) {
      m_timeStamp = timeStamp;
      changed = true;
    }
  }
  const xstring& genericName = info->GenericNameRef();
  const xstring& objID = info->ObjIDRef();
  if (!kqzcc_same_text(genericName, m_genericName) || !kqzcc_same_text(objID, m_objID)) {
    m_genericName = genericName;
    m_objID = objID;
    m_fullName.reset();
    changed = true;
  }
  const xstring& classType = info->ClassTypeRef();
  if (!kqzcc_same_text(classType, m_classType)) {
    m_classType = classType;
    changed = true;
    force = true;
  }
  if (m_properties.get() != info->PropertiesRef().get()) m_properties = info->PropertiesRef();
  if (m_properties) m_interfaceObject = nullptr;
  if (jzvc::SeqItem* items = info->ContentItemsRef().get()) {
    for (const auto& item : m_items) item->clearSeen();
    for (xint i = 0; i < items->getarraysize(); ++i) {
      jzvc::DocItem* listed = items->getRef(i);
      if (listed == nullptr) continue;
      KQZLCachedFile* item = findItem(listed->NameRef(), listed->Kind(), true);
      if (item->updateFromServer(listed->ContentIDRef(), listed->Size(), listed->TimeStampRef(), context))
        changed = true;
      item->setSeen();
    }
    KQZLCachePolicy* p = policy();
    for (size_t i = m_items.size(); i-- > 0;) {
      KQZLCachedFile* item = m_items[i].get();
      if (item->seen()) continue;
      bool kept = false;
      if ((context != nullptr || !item->hasSaved()) && p != nullptr) kept = p->keepUnlistedItem(this, item, context, changed);
      if (!kept && !item->hasSaved()) {
        removeItem(i);
        changed = true;
      }
    }
  }
  if (force && policy() != nullptr && policy()->afterServerUpdate(this, context)) changed = true;
  recomputeState();
  return settle(changed, old);
}

bool KQZLDocument::detachFromServer() {
  m_marked = true;
  const uint32_t old = m_stateBits;
  if (hasStateBits(KQZL_DOC_IS_REMOTE)) clearStateBits(KQZL_DOC_IS_GHOST);
  clearStateBits(0x7c);
  bool changed = false;
  for (xstring* field : {&m_location, &m_timeStamp, &m_objID, &m_classType}) {
    if (!field->isNull()) changed = true;
    field->reset();
  }
  if (m_properties) changed = true;
  m_properties = nullptr;
  for (size_t i = m_items.size(); i-- > 0;) {
    KQZLCachedFile* item = m_items[i].get();
    if (item->forgetEntry()) changed = true;
    if (item->isEmpty()) removeItem(i);
  }
  if (policy() != nullptr && policy()->afterServerUpdate(this, nullptr)) changed = true;
  recomputeState();
  return settle(changed, old);
}

KQZLCacheStore* KQZLDocument::store() { return m_owner; }

KQZLCachePolicy* KQZLDocument::policy() const { return m_owner->listener(); }

void KQZLDocument::changedNow() {
  m_clientTimeStamp = kqzl_time_text();
  dropInterfaceObjects();
}

void KQZLDocument::dropInterfaceObjects() {
  m_interfaceObject = nullptr;
  m_itemInfos = nullptr;
}

void KQZLDocument::setDbState(jzvc::DocDatabaseState* state) {
  m_dbState = state;
  dropInterfaceObjects();
}

namespace {

xptr<stringseq> textSequence(const std::vector<xstring>& texts) {
  xptr<stringseq> s(stringseq::create());
  for (const xstring& t : texts) s->append(t);
  return s;
}

}  // namespace

xptr<kqzcc::Document> KQZLDocument::makeDocument() {
  if (m_interfaceObject) return m_interfaceObject;
  const xstring shown = m_owner != nullptr ? m_owner->displayedPath(m_location) : m_location;
  m_interfaceObject = xptr<kqzcc::Document>(new kqzccDocument_i(
      m_properties.get(), shown, m_modelName, m_genericName, m_objID, m_classType, m_timeStamp,
      textSequence(itemNamesOfKind(0)).get(), textSequence(itemNamesOfKind(1)).get(),
      textSequence(itemNamesOfKind(2)).get(), textSequence(itemNamesOfKind(3)).get(),
      hasStateBits(KQZL_DOC_IS_CACHED), hasStateBits(KQZL_DOC_IS_CACHED) && !hasStateBits(KQZL_DOC_NEEDSDOWNL),
      isGhostBit()));
  return m_interfaceObject;
}

xptr<kqzcc::WSDocument> KQZLDocument::makeWSDocument() {
  if (m_interfaceObject && kqzcc::WSDocument::_narrow(m_interfaceObject.get()) == nullptr)
    m_interfaceObject = nullptr;
  if (!m_interfaceObject) {
    const xstring shown = m_owner != nullptr ? m_owner->displayedPath(m_location) : m_location;
    m_interfaceObject = xptr<kqzcc::Document>(new kqzccWSDocument_i(
        m_properties.get(), shown, m_modelName, m_genericName, m_objID, m_classType, m_timeStamp,
        textSequence(itemNamesOfKind(0)).get(), textSequence(itemNamesOfKind(1)).get(),
        textSequence(itemNamesOfKind(2)).get(), textSequence(itemNamesOfKind(3)).get(),
        hasStateBits(KQZL_DOC_IS_CACHED), hasStateBits(KQZL_DOC_IS_CACHED) && !hasStateBits(KQZL_DOC_NEEDSDOWNL),
        isGhostBit(), !hasStateBits(KQZL_DOC_READONLY), !hasStateBits(KQZL_DOC_NOT_NEW),
        hasStateBits(KQZL_DOC_IS_PRIVATE), hasStateBits(KQZL_DOC_MODLOC), hasStateBits(KQZL_DOC_MODINWS),
        m_hasInstances, m_clientTimeStamp, m_targetFolder, m_dbState.get()));
  }
  return xptr<kqzcc::WSDocument>(kqzcc::WSDocument::_narrow(m_interfaceObject.get()));
}

xptr<kqzcc::SeqDocItemInfo> KQZLDocument::makeItemInfos() {
  if (m_itemInfos) return m_itemInfos;
  m_itemInfos = kqzcc::SeqDocItemInfo::_create();
  KQZLCachePolicy* p = policy();
  for (const auto& item : m_items) {
    if (p != nullptr && p->hideItem(this, item.get())) continue;
    const int64_t size = item->size();
    m_itemInfos->append(xptr<kqzcc::DocItemInfo>(new kqzccDocItemInfo_i(
        item->name(), static_cast<kqzcc::DocumentItemKind>(item->kind()), item->contentInCache(), item->hasSaved(),
        static_cast<xint>(size > INT32_MAX ? INT32_MAX : size), item->entryTimeStamp(), item->contentFileTime())));
  }
  return m_itemInfos;
}

std::string KQZLDocument::savedPath(const xstring& itemName, int32_t kind) {
  const std::string path = m_owner->savedFilePath(m_modelName, itemName, kind);
  if (path.empty()) return path;
  if (!m_hasSavedFolder) m_hasSavedFolder = m_owner->ensureFolder(m_owner->savedFolderPath(m_modelName), false);
  return m_hasSavedFolder ? path : std::string();
}

void KQZLDocument::dropReference() { release(this); }

void KQZLDocument::setFolder(const xstring& folder) {
  m_targetFolder = folder;
  dropInterfaceObjects();
  recomputeState();
}

xstring KQZLDocument::fullName() {
  if (m_fullName.isNull()) m_fullName = kqzcc_join_path(m_modelName, m_genericName);
  return m_fullName;
}

bool KQZLDocument::rename(const xstring& newModelName, const xstring& newGenericName) {
  if (!m_modelName.isNull() && !kqzcc_same_text(m_modelName, newModelName) && m_hasSavedFolder) {
    const std::string from = m_owner->savedFolderPath(m_modelName);
    const std::string to = m_owner->savedFolderPath(newModelName);
    if (from != to && !m_owner->moveFile(from, to)) return false;
  }
  m_modelName = newModelName;
  m_genericName = newGenericName;
  m_fullName.reset();  // derived from the names just replaced
  return true;
}

bool KQZLDocument::recomputeState() {
  const uint32_t old = m_stateBits;
  bool resetInstances = m_hasInstances != kqzlInstancesUndetermined;
  clearStateBits(KQZL_DOC_TOUCHED);
  KQZLCachePolicy* p = policy();
  bool anySaved = false, needsDownload = false, anyCached = false;
  for (const auto& item : m_items) {
    if (item->hasSaved()) {
      anySaved = true;
      if (resetInstances && p != nullptr && p->savedItemKeepsInstances(item.get())) resetInstances = false;
    }
    if (item->needsDownload() && p != nullptr && p->itemNeedsDownload(this, item.get())) needsDownload = true;
    if (item->contentInCache()) anyCached = true;
    if (p != nullptr && p->isGhost(this) && kqzcc_same_text(item->name(), m_modelName)) clearStateBits(KQZL_DOC_IS_GHOST);
  }
  assignStateBits(KQZL_DOC_HAS_FOLDER, !m_targetFolder.isNull());
  assignStateBits(KQZL_DOC_IS_CACHED, anyCached);
  assignStateBits(KQZL_DOC_MODLOC, anySaved);
  assignStateBits(KQZL_DOC_NEEDSDOWNL, needsDownload);
  assignStateBits(KQZL_DOC_IS_GHOST, p != nullptr && p->isGhost(this));
  if (resetInstances) m_hasInstances = kqzlInstancesUndetermined;
  if (hasStateBits(KQZL_DOC_MODLOC | KQZL_DOC_READONLY)) setStateBits(KQZL_DOC_IS_PRIVATE);
  if (m_stateBits == old && !resetInstances) return false;
  if (m_owner != nullptr) m_owner->markChanged();
  changedNow();
  return true;
}

void KQZLDocument::removeItem(size_t i) { m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(i)); }

KQZLCachedFile* KQZLDocument::findItem(const xstring& name, int32_t kind, bool create) {
  for (const auto& item : m_items)
    if (item->kind() == kind && kqzcc_same_text(item->name(), name)) return item.get();
  KQZLCachePolicy* p = policy();
  if (p != nullptr)
    for (const auto& item : m_items)
      if (p->sameItem(item->name(), item->kind(), name, kind)) return item.get();
  if (!create) return nullptr;
  xstring itemName = name;
  int32_t itemKind = kind;
  if (p != nullptr) p->normaliseItemName(itemName, itemKind);
  m_items.push_back(std::make_unique<KQZLCachedFile>(this, itemName, itemKind));
  return m_items.back().get();
}

std::vector<xstring> KQZLDocument::itemNamesOfKind(int32_t kind) {
  std::vector<xstring> names;
  KQZLCachePolicy* p = policy();
  for (const auto& item : m_items)
    if (item->kind() == kind && !(p != nullptr && p->hideItem(this, item.get()))) names.push_back(item->name());
  return names;
}

bool KQZLDocument::clearCached() {
  for (size_t i = m_items.size(); i-- > 0;) {
    KQZLCachedFile* item = m_items[i].get();
    if (item->hasEntry() && item->entry()->readers == 0) item->forgetEntry();
    if (item->isEmpty()) removeItem(i);
  }
  return recomputeState();
}

bool KQZLDocument::clearLocal() {
  for (size_t i = m_items.size(); i-- > 0;) {
    KQZLCachedFile* item = m_items[i].get();
    item->dropSaved();
    item->dropCachedIfUnused();
    if (item->isEmpty()) removeItem(i);
  }
  return recomputeState();
}

bool KQZLDocument::writeIndex(KQZLIndexWriter& writer) {
  writer.writeString("MDL", m_modelName);
  writer.writeString("GEN", m_genericName);
  writer.writeString("OID", m_objID);
  writer.writeString("TIME", m_timeStamp);
  writer.writeString("CLASS", m_classType);
  writer.writeString("CLTIME", m_clientTimeStamp);
  writer.writeString("FOLDER", m_targetFolder);
  writer.writeString("LOC", m_location);
  writer.writeInt("FLG", m_stateBits);
  writer.writeInt("INST", m_hasInstances == kqzlInstancesUndetermined ? 0 : (m_hasInstances != 0 ? 1 : 2));
  if (writer.beginSection("ITEMS", static_cast<int64_t>(m_items.size()))) {
    for (const auto& item : m_items)
      if (!writer.beginItem("-") || !item->writeIndex(writer)) break;
    writer.endSection();
  }
  KQZLPropertyDict properties(m_properties.get());
  properties.write(writer, "PROP");
  return writer.isGood();
}

bool KQZLDocument::readIndex(KQZLIndexReader& reader) {
  m_modelName = reader.readString("MDL");
  m_genericName = reader.readString("GEN");
  m_objID = reader.readString("OID");
  m_timeStamp = reader.readString("TIME");
  m_classType = reader.readString("CLASS");
  m_clientTimeStamp = reader.readString("CLTIME");
  m_targetFolder = reader.readString("FOLDER");
  m_location = reader.readString("LOC");
  m_fullName.reset();
  m_stateBits = static_cast<uint32_t>(reader.readInt("FLG"));
  const int32_t instances = reader.readInt("INST");
  m_hasInstances = instances == 1 ? 1 : instances == 2 ? 0 : kqzlInstancesUndetermined;
  if (!reader.isGood()) return false;
  const int64_t count = reader.beginSection("ITEMS");
  for (int64_t i = 0; i < count && reader.isGood(); ++i) {
    if (!reader.beginItem("-")) break;
    auto item = std::make_unique<KQZLCachedFile>(this);
    if (!item->readIndex(reader)) break;
    m_items.push_back(std::move(item));
  }
  reader.endSection();
  recomputeState();
  KQZLPropertyDict properties;
  if (properties.read(reader, "PROP")) m_properties = properties.dict();
  return reader.isGood();
}

void KQZLDocument::prefetchStage(int stage) const {
  switch (stage) {
    case 0:
      kqzlPrefetchObject(this);
      break;
    case 1:
      for (const xstring* text : {&m_modelName, &m_objID, &m_timeStamp, &m_classType}) kqzlPrefetchText(*text);
      if (!m_items.empty()) kqzlPrefetchBytes(m_items.data(), m_items.size() * sizeof m_items[0]);
      break;
    case 2:
      for (const auto& item : m_items) kqzlPrefetchObject(item.get());
      break;
    case 3:
      for (const auto& item : m_items) {
        kqzlPrefetchText(item->name());
        if (item->entry() != nullptr) kqzlPrefetchObject(item->entry());
      }
      break;
    case 4:
      for (const auto& item : m_items)
        if (item->entry() != nullptr) kqzlPrefetchText(item->entry()->identifier);
      break;
    default:
      break;
  }
}

void addRef(KQZLDocument* document) { document->addReference(); }

void release(KQZLDocument* document) {
  if (--document->m_refCount == 0 && document->deleteWhenUnreferenced()) delete document;
}

bool KQZLCachePolicy::keepUnlistedItem(KQZLDocument* document, KQZLCachedFile* item,
                                       KQZLContentHandleList* context, bool& changed) {
  return setSyntheticItemId(document, item, context, changed);
}

int32_t KQZLCachePolicy::policyForm(const KQZLDocument* document) { return document->m_policyForm; }

void KQZLCachePolicy::setPolicyForm(KQZLDocument* document, int32_t form) { document->m_policyForm = form; }

size_t KQZLCachePolicy::itemCount(const KQZLDocument* document) { return document->itemCount(); }

KQZLCachedFile* KQZLCachePolicy::itemAt(const KQZLDocument* document, size_t index) { return document->item(index); }

void KQZLCachePolicy::removeItem(KQZLDocument* document, size_t index) { document->removeItem(index); }

KQZLCachedFile* KQZLCachePolicy::addItemIfMissing(KQZLDocument* document, const xstring& name, int32_t kind) {
  if (document->findItem(name, kind, false) != nullptr) return nullptr;
  return document->findItem(name, kind, true);
}

bool KQZLCachePolicy::setSyntheticItemId(KQZLDocument* document, KQZLCachedFile* item,
                                         KQZLContentHandleList* context, bool& changed) {
  xstring id(document->identifier().isNull() ? "" : document->identifier().narrowText(), ":");
  id.appendNarrow(item->name().isNull() ? "" : item->name().narrowText());
  id.appendNarrow(":");
  if (!document->timeStamp().isNull()) id.appendNarrow(document->timeStamp().narrowText());
  if (item->updateFromServer(id, 0, document->timeStamp(), context)) changed = true;
  return true;
}
