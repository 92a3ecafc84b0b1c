// A cache store outside a connector, for the fuzz target and the benchmark:
// a core that only counts the conflicts it is given, and a document record
// reduced to its model name.
#pragma once

#include <string>

#include "kqzcc/kqzccsrc/kqzcc_core.h"
#include "kqzcc/kqzccsrc/kqzl_cachedfile.h"
#include "kqzcc/kqzccsrc/kqzl_cachefolder.h"

namespace kqzlhost {

class NoOwner : public kqzccCoreOwner {
 public:
  kqzcc::ClientConnector* connectorInterface() override { return nullptr; }
  bool isConnected() override { return false; }
  bool hasConnectionIdentity() override { return false; }
  bool checkWorkspace() override { return false; }
  void setLoaderTempDirectory(const xstring&) override {}
  xptr<xobject> workspaceObject() override { return xptr<xobject>(); }
  void publishIdentity(bool, bool) override {}
};

class CountingCore : public kqzccConnectorCore {
 public:
  explicit CountingCore(NoOwner* owner)
      : kqzccConnectorCore(nullptr, nullptr, owner, "http://host", "WS", false, false, false) {}
  void reportConflict(const char*, xint, const xstring&, const xstring&) override { ++conflicts; }
  int conflicts = 0;
};

class Store : public KQZLCacheStore {
 public:
  explicit Store(int64_t limit) : KQZLCacheStore(limit), core(&owner) {}
  kqzccConnectorCore* conflicts() override { return &core; }
  NoOwner owner;
  CountingCore core;
};

class Doc : public KQZLCachedFileOwner {
 public:
  explicit Doc(KQZLCacheStore* store) : m_store(store) {}
  KQZLCacheStore* store() override { return m_store; }
  xstring modelName() override { return model; }
  std::string savedPath(const xstring& item, int32_t kind) override {
    return m_store->savedFilePath(model, item, kind);
  }
  void addReference() override {}
  void dropReference() override {}
  xstring model;

 private:
  KQZLCacheStore* m_store;
};

}  // namespace kqzlhost
