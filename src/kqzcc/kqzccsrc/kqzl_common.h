// The common-space document table: records of documents seen in the
// server's common space, filed by ObjID in least-recently-used order. Kept
// in memory only, bounded to about a thousand records.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kqzcc/kqzccsrc/kqzl_doclist.h"
#include "kqzcc/kqzccsrc/kqzl_document.h"

class KQZLCommonDocuments;

// The objects of one common-space folder as the server listed them, with
// records of its own behind the documents.
class KQZLFolderListing : public KQZLDocumentList {
 public:
  // Sub-folders become folder objects, documents are recorded in the table
  // and get a record of the listing; other objects are skipped.
  KQZLFolderListing(KQZLCommonDocuments* table, const xstring& path, jzvc::SeqObj* answer);
  ~KQZLFolderListing() override;

  const xstring& path() const { return m_path; }
  kqzcc::SeqJZVObj* objects() const { return m_objects.get(); }
  // True for an empty listing, else whether its first object has properties.
  bool hasProperties() const;

 private:
  xstring m_path;
  xptr<kqzcc::SeqJZVObj> m_objects;
};

class KQZLCommonDocument : public KQZLDocument {
 public:
  KQZLCommonDocument(KQZLCommonDocuments* table, jzvc::DXRDocInfo* answer);
  // Unlinks itself and leaves the table.
  ~KQZLCommonDocument() override;
  // Only the table deletes a common-space record.
  bool deleteWhenUnreferenced() const override { return false; }

 private:
  friend class KQZLCommonDocuments;
  KQZLCommonDocuments* m_table;
  KQZLCommonDocument* m_older = nullptr;
  KQZLCommonDocument* m_newer = nullptr;
};

class KQZLCommonDocuments {
 public:
  static constexpr size_t kLimit = 1000;

  explicit KQZLCommonDocuments(KQZLCache* cache) : m_cache(cache) {}
  // Deletes the records, oldest first.
  ~KQZLCommonDocuments();
  KQZLCommonDocuments(const KQZLCommonDocuments&) = delete;
  KQZLCommonDocuments& operator=(const KQZLCommonDocuments&) = delete;

  KQZLCache* cache() const { return m_cache; }
  size_t size() const { return m_byObjID.size(); }
  KQZLCommonDocument* oldest() const { return m_oldest; }
  KQZLCommonDocument* newest() const { return m_newest; }

  // Null for a null ObjID, a record not filed, or one without properties
  // when they are needed; else the record, now the newest.
  KQZLCommonDocument* findCommonDocument(const xstring& objID, bool needProperties);
  // The record filed under the answer's ObjID as it is, else a new one;
  // before adding, unreferenced records go, oldest first, while more than
  // the limit are filed. Null for an answer without ObjID.
  KQZLCommonDocument* recordCommonDocument(jzvc::DXRDocInfo* answer);
  void touch(KQZLCommonDocument* record);
  // Every record asks the cache's policy again.
  void reapplyPolicy();

  // Folder listings. A null path names the root listing. A listing without
  // properties is dropped (null) when they are needed.
  KQZLFolderListing* getListing(const xstring& path, bool needProperties);
  // Replaces the listing filed under the path.
  KQZLFolderListing* putListing(const xstring& path, jzvc::SeqObj* answer);
  // The root listing: one folder with an empty name and these properties.
  KQZLFolderListing* resetRoot(stringdict* properties);
  // Drops the filed listings, last filed first (the root stays); whether
  // there was one.
  bool dropListings();
  KQZLFolderListing* root() const { return m_root.get(); }
  size_t listingCount() const { return m_listings.size(); }

 private:
  friend class KQZLCommonDocument;
  void unlink(KQZLCommonDocument* record);
  void linkNewest(KQZLCommonDocument* record);

  KQZLCache* m_cache;
  std::map<std::string, KQZLCommonDocument*> m_byObjID;
  KQZLCommonDocument* m_oldest = nullptr;
  KQZLCommonDocument* m_newest = nullptr;
  std::map<std::string, std::unique_ptr<KQZLFolderListing>> m_listings;
  std::vector<std::string> m_filingOrder;
  std::unique_ptr<KQZLFolderListing> m_root;
};
