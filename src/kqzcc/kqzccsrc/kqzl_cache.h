// The connector's local cache: the store of cached and saved contents with
// the connector core it reports to, the policy its records ask, and the
// mapping between the server folder shown as "/" and the client's paths.
#pragma once

#include <cstdint>

#include <memory>

#include "kqzcc/kqzccsrc/kqzcc_core.h"
#include "kqzcc/kqzccsrc/kqzl_cachefolder.h"

class KQZLCachePolicy;
class KQZLCommonDocuments;
class KQZLWorkspaceDocuments;

class KQZLCache : public KQZLCacheStore, public kqzccCoreCache {
 public:
  KQZLCache(int64_t sizeLimit, bool commonSpaceModifiable);
  ~KQZLCache() override;

  kqzccConnectorCore* conflicts() override { return m_core; }
  kqzccConnectorCore* core() const { return m_core; }

  // Takes the root (refused while another process holds it) and reads its
  // index. A damaged index is put aside as the core's critical listener
  // says; the cache then starts empty. False, conflicts reported, when the
  // cache cannot be used.
  [[nodiscard]] bool init(kqzccConnectorCore* core, const xstring& workspace, const xstring& server,
                          bool recreate) override;
  bool isInitialised() override { return KQZLCacheStore::isInitialised(); }
  // Writes the index; the old one stays until the new one is complete.
  [[nodiscard]] bool keep();
  // Drops a folder init made (removeMadeRoot). The records go first,
  // whatever comes of the folder. False for a folder that was there before
  // (everything kept) or one that cannot go.
  bool dropMadeFolder();
  // A failed keep stays due for the next call.
  void keepIfChanged() override;
  void markChanged() override { m_changed = true; }
  xstring rootPathText() override;
  KQZLWorkspaceDocuments* documents() const { return m_documents.get(); }
  // Common-space records, in memory only; made by init.
  KQZLCommonDocuments* commonDocuments() const { return m_common.get(); }
  bool changed() const { return m_changed; }
  // The records follow the new policy at once.
  void setListener(KQZLCachePolicy* policy);
  KQZLCachePolicy* listener() const { return m_policy; }
  bool commonSpaceModifiable() const { return m_commonSpaceModifiable; }

  // The server folder shown as "/"; "/" when none is set.
  xstring rootPath() const;
  // Nil or "/" shows the server's own top.
  void setRootPath(const xstring& path);
  // Client to server: a leading "/" becomes the root text.
  xstring mapServerPath(const xstring& path) const;
  // Server to client: a leading root text becomes "/". Both compare plain
  // text, so a root holding pattern characters maps like any other.
  xstring displayedPath(const xstring& path) const;

 private:
  // The index read into a new list; false for a damaged index.
  [[nodiscard]] bool readIndex(std::unique_ptr<KQZLWorkspaceDocuments>& list);

  std::unique_ptr<KQZLWorkspaceDocuments> m_documents;
  std::unique_ptr<KQZLCommonDocuments> m_common;
  bool m_changed = false;
  kqzccConnectorCore* m_core = nullptr;
  KQZLCachePolicy* m_policy = nullptr;
  xstring m_serverRoot;
  bool m_commonSpaceModifiable;
};
