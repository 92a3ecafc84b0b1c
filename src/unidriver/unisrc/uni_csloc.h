// The common-space location (drive "ozvpub:"): the server's shared folders
// as a read-only tree, with the folder contents cached.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "unidriver/unisrc/uni_wsloc.h"

// Folder path -> the server objects listed in it (null: not a folder),
// kept until cleared.
class CSFolderCache {
 public:
  explicit CSFolderCache(kqzcc::ClientConnector* connector) : m_connector(connector) {}
  // The objects of a folder, or null.
  xptr<kqzcc::SeqJZVObj> contents(const std::string& folder);
  bool isFolder(const std::string& path);
  // The object a path names (folder or document), or null.
  xptr<kqzcc::JZVObj> find(const std::string& path);
  // Empties the cache and the connector's own folder listings.
  void clear();
  size_t size();

 private:
  // Parent and last name of a path ("/a/b" -> "/a", "b"; "/" -> "/", "").
  static void split(const std::string& path, std::string& parent, std::string& last);
  xptr<kqzcc::SeqJZVObj> listed(const std::string& folder);
  static xptr<kqzcc::JZVObj> named(kqzcc::SeqJZVObj* objects, const std::string& name, bool& folder);

  std::recursive_mutex m_lock;
  xptr<kqzcc::ClientConnector> m_connector;
  std::map<std::string, xptr<kqzcc::SeqJZVObj>> m_folders;
};

class CSUniLocation;

// A listing of one folder: its sub-folders and documents (instances only
// with the include flag).
class CSUniListing : public UniObjectListing {
 public:
  CSUniListing(CSUniLocation* location, const std::string& folder, bool include);

 protected:
  bool load(std::vector<xptr<kqzcc::JZVObj>>& objects) override;
  std::string nameOf(kqzcc::JZVObj* object, uint8_t& folder) override;
};

class CSUniLocation : public BaseUniLocation {
 public:
  CSUniLocation(RootUniLocation* root, const char* basePath, const char* secondBase, uint8_t flag1, uint8_t flag2,
                WSUniLocation* workspace);
  ~CSUniLocation() override;

  virtual xptr<kqzcc::Document> findDocument(const char* name, bool withProperties);
  virtual bool resolve(const char* name, bool withProperties, xptr<kqzcc::JZVObj>& object,
                       xptr<kqzcc::Document>& document);
  CSFolderCache& folderCache() { return *m_cache; }
  UniDetailConfig* detailConfig() { return m_config.get(); }
  // Folder text with single "/" separators and no trailing one.
  static std::string normalise(const char* name);

  std::string rootPath() override { return secondText(); }
  xptr<kqzcc::Document> documentOf(const std::string& objectPath) override;
  std::string objectPath(const char* name) override { return normalise(name); }
  std::string secondFullText() override { return thirdText(); }
  bool isRootName(const char* name) override { return uniloc::separatorsOnly(name); }

  PdmFolderHandle* openFolderListing(const char* folder, const char* pattern, int32_t kind) override;
  PdmFolderHandle* openTopListing(int32_t flags, int32_t mode) override;
  PdmFileHandle* openFile(const char* name, int32_t mode) override;
  PdmDetailConfigHandle** detailConfigs() override;
  bool access(const char* name, int32_t mode) override;
  [[nodiscard]] bool fileTime(const char* name, int64_t& t1, int64_t& t2, int64_t& t3) override;
  [[nodiscard]] bool fileSize(const char* name, int64_t& size) override;
  bool transactionOwner(const char* name, char*& text) override;
  bool getNeutralData(const char* name, int32_t count, PdmTextNode* const* chains, int32_t& itemCount,
                      PdmNeutralItem**& items) override;
  bool putNeutralData(const char* name, int32_t count, PdmListNode* const* chains) override;
  bool librarySearch(const char* name, const char* object, const char* kind, char*& text) override;
  bool propertiesURL(const char* name, char*& text) override;
  void release() override { delete this; }

 private:
  std::unique_ptr<CSFolderCache> m_cache;
  std::unique_ptr<UniDetailConfig> m_config;
  WSUniLocation* m_workspace;
};
