// The connector's local cache: the store of cached and saved contents with
// the connector core it reports to, the policy its records ask, and the
// mapping between the server folder shown as "/" and the client's paths.
#pragma once

#include <cstdint>

#include "kqzcc/kqzccsrc/kqzl_cachefolder.h"

class KQZLCachePolicy;

class KQZLCache : public KQZLCacheStore {
 public:
  KQZLCache(int64_t sizeLimit, bool commonSpaceModifiable);
  ~KQZLCache() override;

  kqzccConnectorCore* conflicts() override { return m_core; }
  kqzccConnectorCore* core() const { return m_core; }

  void markChanged() { m_changed = true; }
  bool changed() const { return m_changed; }
  void setListener(KQZLCachePolicy* policy) { m_policy = policy; }
  KQZLCachePolicy* listener() const { return m_policy; }
  bool commonSpaceModifiable() const { return m_commonSpaceModifiable; }

  // The root folder while initialised, else nil.
  xstring rootPathText() const;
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
  bool m_changed = false;
  kqzccConnectorCore* m_core = nullptr;
  KQZLCachePolicy* m_policy = nullptr;
  xstring m_serverRoot;
  bool m_commonSpaceModifiable;
};
