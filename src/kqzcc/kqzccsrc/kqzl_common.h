// The common-space document table: records of documents seen in the
// server's common space, filed by ObjID in least-recently-used order. Kept
// in memory only, bounded to about a thousand records.
#pragma once

#include <cstddef>
#include <map>
#include <string>

#include "kqzcc/kqzccsrc/kqzl_document.h"

class KQZLCommonDocuments;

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

 private:
  friend class KQZLCommonDocument;
  void unlink(KQZLCommonDocument* record);
  void linkNewest(KQZLCommonDocument* record);

  KQZLCache* m_cache;
  std::map<std::string, KQZLCommonDocument*> m_byObjID;
  KQZLCommonDocument* m_oldest = nullptr;
  KQZLCommonDocument* m_newest = nullptr;
};
