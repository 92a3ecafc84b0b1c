#include "kqzcc/kqzccsrc/kqzl_reader.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "kqzcc/kqzccsrc/kqzcc_codes.h"
#include "kqzcc/kqzccsrc/kqzcc_connector.h"
#include "kqzcc/kqzccsrc/kqzcc_path.h"
#include "kqzcc/kqzccsrc/kqzl_cache.h"
#include "kqzcc/kqzccsrc/kqzl_cachedfile.h"
#include "kqzcc/kqzccsrc/kqzl_common.h"
#include "kqzcc/kqzccsrc/kqzl_document.h"
#include "kqzcc/kqzccsrc/kqzl_policy.h"

namespace {

using kqzcc::kqzccConflictSeverityError;

}  // namespace

xstring kqzcc_item_ref_text(const xstring& model, const xstring& item, int32_t kind) {
  // Model and item names come from the server: joined, never formatted
  // into a fixed buffer, and kept in their wide form.
  char index[24];
  std::snprintf(index, sizeof index, "[%d]", static_cast<int>(kind));
  return xstring("") + model + "//" + item + index;
}

kqzccReader_i::kqzccReader_i(kqzccClientConnector_i* connector, kqzccConnectorCore* core, jzvcldLoader* loader,
                             bool onlyInWS)
    : kqzccDocAction_i("Read", core, nullptr),
      m_connector(static_cast<kqzcc::ClientConnector*>(connector)),
      m_loader(loader),
      m_onlyInWS(onlyInWS) {
  setApplied(xptr<stringseq>(stringseq::create()).get());
  // A failed check leaves its conflicts on the action; the Reader is still
  // handed out.
  start(!onlyInWS);
}

kqzccReader_i::~kqzccReader_i() {
  kqzccHeldOperation::abandon(this, m_connector, "finishIt() should be called on reader after usage of it",
                              [this] { releaseAll(); });
}

KQZLCachePolicy* kqzccReader_i::policy() const {
  KQZLCache* c = cache();
  return c != nullptr ? c->listener() : nullptr;
}

xstring kqzccReader_i::fullName() { return m_document != nullptr ? m_document->fullName() : xstring(); }

xstring kqzccReader_i::currentRefText() const {
  return kqzcc_item_ref_text(m_current.model, m_current.item, m_current.kind);
}

// ---- Attributes ----

bool kqzccReader_i::IsPredictionPossibleNow() {
  kqzccHeldOperation scope(this, m_connector);
  if (!scope) return {};
  return !done() && m_document != nullptr && m_current.item.isNull() &&
         !(!m_predicted.empty() && m_openedSincePrediction);
}

xptr<kqzcc::Document> kqzccReader_i::CurrentDocument() {
  kqzccHeldOperation scope(this, m_connector);
  if (!scope) return {};
  return m_document != nullptr ? m_document->makeDocument() : xptr<kqzcc::Document>();
}

xstring kqzccReader_i::CurrentItemName() { return done() ? xstring() : m_current.item; }

kqzcc::DocumentItemKind kqzccReader_i::CurrentItemKind() {
  if (done() || m_current.item.isNull()) return kqzcc::kqzccKindWrong;
  return static_cast<kqzcc::DocumentItemKind>(m_current.kind);
}

xstring kqzccReader_i::PredictedItemName() {
  kqzccHeldOperation scope(this, m_connector);
  if (!scope) return {};
  return !done() && !m_predicted.empty() ? m_predicted.front()->item : xstring();
}

kqzcc::DocumentItemKind kqzccReader_i::PredictedItemKind() {
  kqzccHeldOperation scope(this, m_connector);
  if (!scope) return kqzcc::kqzccKindWrong;
  if (done() || m_predicted.empty()) return kqzcc::kqzccKindWrong;
  return static_cast<kqzcc::DocumentItemKind>(m_predicted.front()->kind);
}

zizDevice* kqzccReader_i::CurrentStream() { return m_current.device; }

// ---- Documents ----

bool kqzccReader_i::beginDocument(kqzcc::Document* document) {
  kqzccHeldOperation scope(this, m_connector);
  if (!scope) return {};
  if (done() || !m_current.model.isNull()) return false;
  closeCurrentItem();
  auto* connector = dynamic_cast<kqzccClientConnector_i*>(m_connector.get());
  KQZLDocument* mine = nullptr;
  KQZLCommonDocument* common = nullptr;
  if (connector == nullptr || !connector->resolveDocument(document, &mine, m_onlyInWS ? nullptr : &common) ||
      (mine == nullptr && common == nullptr)) {
    core()->addConflict(kqzcc::KQZCC_NOT_FOUND, document != nullptr ? document->ModelName() : xstring(),
                        kqzccConflictSeverityError);
    return false;
  }
  m_document = mine != nullptr ? mine : common;
  addRef(m_document);
  m_current.model = m_document->modelName();
  m_current.generic = m_document->genericName();
  kqzcc_append_unique_text(m_current.model, modificationList());
  kqzcc_append_unique_text(m_current.model, appliedList());
  return true;
}

bool kqzccReader_i::endDocument(kqzcc::Document* document) {
  kqzccHeldOperation scope(this, m_connector);
  if (!scope) return {};
  if (done() || m_document == nullptr) return false;
  closeCurrentItem();
  if (document != nullptr &&
      (!kqzcc_same_text(document->ObjID(), m_document->objID()) || !kqzcc_same_text(document->ModelName(), m_document->modelName()))) {
    core()->addConflict(kqzcc::KQZCC_RD_ORD, document->ModelName(), kqzccConflictSeverityError);
    return false;
  }
  release(m_document);
  m_document = nullptr;
  m_current.model.reset();
  m_current.generic.reset();
  return true;
}

// ---- Items ----

KQZLCachedFile* kqzccReader_i::findItemFile(const xstring& name, int32_t kind) {
  if (m_document == nullptr) return nullptr;
  KQZLCachedFile* record = m_document->findItem(name, kind, false);
  KQZLCachePolicy* p = policy();
  if (record == nullptr) return p != nullptr ? p->createMissingItem(m_document, name, kind) : nullptr;
  if (p != nullptr && p->hideItem(m_document, record)) return nullptr;
  return record;
}

bool kqzccReader_i::predictItem(const char* name, kqzcc::DocumentItemKind kind) {
  kqzccHeldOperation scope(this, m_connector);
  if (!scope) return {};
  if (done() || !m_current.item.isNull() || m_document == nullptr) return false;
  if (!m_predicted.empty() && m_openedSincePrediction) return false;
  if (findItemFile(xstring(name), kind) == nullptr) return false;
  auto entry = std::make_unique<ItemRef>();
  entry->model = m_current.model;
  entry->generic = m_current.generic;
  entry->item = xstring(name);
  entry->kind = kind;
  m_predicted.push_back(std::move(entry));
  m_openedSincePrediction = false;
  return true;
}

bool kqzccReader_i::fetchItem(const xstring& name, int32_t kind) {
  KQZLCachedFile* record = findItemFile(name, kind);
  if (record == nullptr) return false;
  if (!record->needsDownload()) return true;
  KQZLCache* store = cache();
  if (store == nullptr || m_loader == nullptr) return false;
  KQZLDownloadBatch batch(store);
  jzvcldDownloader* downloader = m_loader->newDownloader(m_onlyInWS, xptr<stringseq>());
  if (downloader == nullptr) return false;
  const std::string target = batch.targetFor(record);
  bool ok = false;
  if (!target.empty()) {
    const bool instance = !m_current.generic.isNull();
    const char* docName = instance ? m_current.generic.narrowText() : m_current.model.narrowText();
    const char* subName = instance ? m_current.model.narrowText() : nullptr;
    if (!m_onlyInWS && !m_document->objID().isNull())
      downloader->registerName(m_document->objID().narrowText(), docName, subName);
    downloader->beginItem(docName, subName);
    downloader->queueFetch(name.narrowText(), kind, target.c_str());
    downloader->endItem();
    xptr<jzvc::Result> result;
    {
      // Others may use the connector while the transfer runs: nothing
      // but the document record (referenced) is trusted afterwards.
      kqzccStepOut out(core());
      result = downloader->runFetch();
    }
    ok = result && applyServerResult(result.get(), nullptr);
  }
  batch.finish(ok);
  m_loader->releaseDownloader(downloader);
  return ok;
}

bool kqzccReader_i::openItem(const char* name, int32_t kind, bool wantStream) {
  if (done() || m_document == nullptr) return false;
  closeCurrentItem();
  const xstring itemName(name);
  if (!m_predicted.empty()) {
    const ItemRef& first = *m_predicted.front();
    if (!kqzcc_same_text(first.item, itemName) || first.kind != kind || !kqzcc_same_text(first.model, m_current.model) ||
        !kqzcc_same_text(first.generic, m_current.generic)) {
      core()->addConflict(kqzcc::KQZCC_RD_ORD, kqzcc_item_ref_text(first.model, first.item, first.kind),
                          kqzccConflictSeverityError);
      return false;
    }
    m_predicted.erase(m_predicted.begin());
  }
  m_current.item = itemName;
  m_current.kind = kind;
  KQZLCachedFile* record = nullptr;
  for (;;) {
    record = findItemFile(itemName, kind);
    if (record == nullptr || !record->needsDownload()) break;
    if (record->downloadPending()) {
      if (!core()->waitParallel()) {
        record = nullptr;
        break;
      }
      continue;
    }
    if (!fetchItem(itemName, kind)) {
      record = nullptr;
      break;
    }
    m_document->recomputeState();
    record = findItemFile(itemName, kind);
    break;
  }
  if (record == nullptr) {
    m_current.item.reset();
    return false;
  }
  if (!record->needsDownload()) m_current.handle = std::make_unique<KQZLContentHandle>(record);
  if (wantStream && m_current.handle) {
    const std::string path = m_current.handle->contentPath();
    auto* stream = new jzvcldFileStream(this);
    if (path.empty() || !stream->open(path.c_str(), kZizIn | kZizBinary, zizBinaryFormat()) || !stream->good()) {
      core()->addConflict(kqzcc::KQZCC_RD_LOC, xstring(path.c_str()), kqzccConflictSeverityError);
      stream->setListener(nullptr);
      delete stream;
      m_current.handle.reset();
      m_current.item.reset();
      finish(nullptr, nullptr);
      return false;
    }
    m_current.device = stream;
  }
  m_openedSincePrediction = true;
  return true;
}

xstring kqzccReader_i::openItemFile(const char* name, kqzcc::DocumentItemKind kind) {
  kqzccHeldOperation scope(this, m_connector);
  if (!scope) return {};
  if (!openItem(name, kind, false) || !m_current.handle) return xstring();
  const std::string path = m_current.handle->contentPath();
  return path.empty() ? xstring() : xstring(path.c_str());
}

bool kqzccReader_i::releaseItemFile(const char* name, kqzcc::DocumentItemKind kind) {
  kqzccHeldOperation scope(this, m_connector);
  if (!scope) return {};
  KQZLCachePolicy* p = policy();
  const xstring itemName(name);
  auto matches = [&](const ItemRef& r) {
    return !r.item.isNull() && (p != nullptr ? p->sameItem(r.item, r.kind, itemName, kind)
                                             : kqzcc_same_text(r.item, itemName) && r.kind == kind);
  };
  if (m_current.handle && matches(m_current) && m_current.device == nullptr) {
    m_current.handle.reset();
    return true;
  }
  for (auto it = m_leftOpen.begin(); it != m_leftOpen.end(); ++it) {
    ItemRef& r = **it;
    if (r.handle && r.device == nullptr && matches(r)) {
      m_leftOpen.erase(it);
      return true;
    }
  }
  return false;
}

zizIStream* kqzccReader_i::openItemStream(const char* name, kqzcc::DocumentItemKind kind) {
  kqzccHeldOperation scope(this, m_connector);
  if (!scope) return {};
  if (!openItem(name, kind, true)) return nullptr;
  if (m_current.device != nullptr) return m_current.device;
  // Content not complete in the cache: reading it straight off the server
  // is not offered; the open fails as a request.
  core()->addConflict(kqzcc::KQZCC_RD_RQ, currentRefText(), kqzccConflictSeverityError);
  m_current.item.reset();
  m_current.handle.reset();
  return nullptr;
}

zizFileDevice* kqzccReader_i::openCachedItemStream(const char* name, kqzcc::DocumentItemKind kind) {
  kqzccHeldOperation scope(this, m_connector);
  if (!scope) return {};
  if (!openItem(name, kind, true)) return nullptr;
  if (m_current.device == nullptr) {
    m_current.item.reset();
    m_current.handle.reset();
    return nullptr;
  }
  return m_current.device;
}

void kqzccReader_i::closeCurrentItem() {
  if (!m_current.item.isNull() && (m_current.handle || m_current.device != nullptr)) {
    auto kept = std::make_unique<ItemRef>();
    kept->model = m_current.model;
    kept->generic = m_current.generic;
    kept->item = m_current.item;
    kept->kind = m_current.kind;
    kept->handle = std::move(m_current.handle);
    kept->device = m_current.device;
    m_leftOpen.push_back(std::move(kept));
  }
  m_current.item.reset();
  m_current.handle.reset();
  m_current.device = nullptr;
}

void kqzccReader_i::closed(zizDevice* stream) {
  kqzccHeldOperation scope(this, m_connector);
  if (!scope) return;  // released: nothing is held any more
  if (done()) return;
  if (stream != nullptr && stream == m_current.device) {
    m_current.device = nullptr;
    m_current.handle.reset();
    m_current.item.reset();
    return;
  }
  for (auto& r : m_leftOpen)
    if (r->device == stream) {
      r->device = nullptr;
      r->handle.reset();
      return;
    }
}

// ---- End ----

bool kqzccReader_i::finishIt() { return kqzccHeldOperation::finishNow(this, m_connector); }

void kqzccReader_i::releaseAll() {
  m_predicted.clear();
  auto closeDevice = [](ItemRef& r) {
    if (r.device == nullptr) return;
    // The caller still owns the stream: closed, and told nothing back.
    r.device->setListener(nullptr);
    r.device->close();
    r.device = nullptr;
  };
  for (auto& r : m_leftOpen) {
    closeDevice(*r);
    r->handle.reset();
  }
  m_leftOpen.clear();
  closeDevice(m_current);
  m_current.handle.reset();
  m_current.item.reset();
  if (m_document != nullptr) {
    release(m_document);
    m_document = nullptr;
  }
  m_current.model.reset();
  m_current.generic.reset();
  if (!IsDone()) finish(nullptr, nullptr);
  m_connector = nullptr;
}
