#include "kqzcc/kqzccsrc/kqzl_cache.h"

#include <cstring>
#include <string>

#include "kqzcc/kqzccsrc/kqzcc_codes.h"
#include "kqzcc/kqzccsrc/kqzl_cachedir.h"
#include "kqzcc/kqzccsrc/kqzl_cacheindex.h"
#include "kqzcc/kqzccsrc/kqzl_common.h"
#include "kqzcc/kqzccsrc/kqzl_doclist.h"

KQZLCache::KQZLCache(int64_t sizeLimit, bool commonSpaceModifiable)
    : KQZLCacheStore(sizeLimit), m_commonSpaceModifiable(commonSpaceModifiable) {}

KQZLCache::~KQZLCache() {
  m_common.reset();
  m_documents.reset();
  m_serverRoot.reset();
}

bool KQZLCache::readIndex(std::unique_ptr<KQZLWorkspaceDocuments>& list) {
  std::unique_ptr<KQZLIndexReader> reader = openIndexReader();
  if (!reader) {
    report(kqzcc::KQZL_EMPTY_CACHE, kqzcc::kqzccConflictSeverityJustInfo, rootPathText());
    return true;
  }
  return readCachedSection(*reader) && list->readIndex(*reader);
}

bool KQZLCache::init(kqzccConnectorCore* core, const xstring& workspace, const xstring& server, bool recreate) {
  if (KQZLCacheStore::isInitialised()) return false;
  m_core = core;
  if (!locateFolders(workspace, server, recreate)) {
    report(kqzcc::KQZL_INIT, kqzcc::kqzccConflictSeverityFatal, xstring());
    return false;
  }
  auto list = std::make_unique<KQZLWorkspaceDocuments>(this, core);
  if (!readIndex(list)) {
    list.reset();
    const xstring answer = core != nullptr ? core->askCriticalListener() : xstring();
    if (answer.equalsNarrow("EXIT")) {
      report(kqzcc::KQZL_EXIT, kqzcc::kqzccConflictSeverityFatal, xstring());
      closeFolders();  // the next operation tries again
      return false;
    }
    if (answer.equalsNarrow("IGNORE")) {
      // What the cache can fetch again goes; the saved contents, which only
      // this cache holds, go aside with the damaged index.
      for (const char* name : {kqzlLoaderFolder, kqzlSavingFolder, kqzlCacheFolder}) eraseFile(pathOf(name), true);
    }
    // Appended in the name's own form: a name no narrow code set holds keeps it.
    const xstring backup = workspace.isNull() ? xstring(".CORRUPTED") : workspace + ".CORRUPTED";
    // A store still initialised afterwards is the failure.
    (void)resetFolders(backup, server);
    if (KQZLCacheStore::isInitialised()) {
      report(kqzcc::KQZL_INIT, kqzcc::kqzccConflictSeverityFatal, xstring());
      return false;
    }
    if (!locateFolders(workspace, server, false)) {
      report(kqzcc::KQZL_INIT, kqzcc::kqzccConflictSeverityFatal, xstring());
      return false;
    }
    list = std::make_unique<KQZLWorkspaceDocuments>(this, core);
    report(kqzcc::KQZL_RECREATE_CACHE, kqzcc::kqzccConflictSeverityJustInfo, rootPathText());
  }
  m_documents = std::move(list);
  m_documents->setWorkspace(new jzvc::WS_i(kqzl_text_bytes(workspace).c_str()));
  m_common = std::make_unique<KQZLCommonDocuments>(this);
  return true;
}

void KQZLCache::setListener(KQZLCachePolicy* policy) {
  m_policy = policy;
  if (m_documents) m_documents->reapplyPolicy();
  if (m_common) m_common->reapplyPolicy();
}

bool KQZLCache::keep() {
  bool good = false;
  if (std::unique_ptr<KQZLIndexWriter> writer = openIndexWriter()) {
    good = writeCachedSection(*writer) && (!m_documents || m_documents->writeIndex(*writer)) && writer->commit();
  }
  // The index on disk now holds every change: the end of the operation
  // need not write it again.
  if (good) m_changed = false;
  if (good) savedFolderMovesKept();
  if (!good) report(kqzcc::KQZL_FAIL_TO_KEEP, kqzcc::kqzccConflictSeverityFatal, rootPathText());
  return good;
}

bool KQZLCache::dropMadeFolder() {
  if (!isInitialised() || !madeRoot()) return false;
  // The records hold entries of the store and may touch their files: they
  // go first, while the folder is still this store's.
  m_common.reset();
  m_documents.reset();
  m_changed = false;
  return removeMadeRoot();
}

void KQZLCache::keepIfChanged() {
  if (!m_changed) return;
  m_changed = false;
  if (!keep()) m_changed = true;
}

xstring KQZLCache::rootPathText() {
  if (!isInitialised()) return xstring();
  return xstring(root().c_str());
}

xstring KQZLCache::rootPath() const { return m_serverRoot.isNull() ? xstring("/") : m_serverRoot; }

void KQZLCache::setRootPath(const xstring& path) {
  if (path.isNull() || path.equalsNarrow("/"))
    m_serverRoot.reset();
  else
    m_serverRoot = path;
}

xstring KQZLCache::mapServerPath(const xstring& path) const {
  if (m_serverRoot.isNull() || path.isNull()) return path;
  const char* text = path.narrowText();
  if (text[0] != '/') return path;
  return xstring(m_serverRoot.narrowText(), text + 1);
}

xstring KQZLCache::displayedPath(const xstring& path) const {
  if (m_serverRoot.isNull() || path.isNull()) return path;
  const char* text = path.narrowText();
  const char* root = m_serverRoot.narrowText();
  const size_t length = std::strlen(root);
  if (std::strncmp(text, root, length) != 0) return path;
  return xstring("/", text + length);
}
