// The items of cached documents: a cached-file record ties an item to the
// version cached from the server (an entry of the store) and to a content
// saved locally that the server has not accepted yet. Also the files being
// saved and the content handles through which readers and uploads hold a
// content while they use it.
//
// On disk: a file being saved is SAVING/<number>; a saved content is
// SAVED/<model>/<item><suffix of its kind>. A commit renames the file being
// saved over the saved one, so after a kill each saved file is the old or
// the new content; a file being saved is never named in the index, and
// SAVING is emptied at every start.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kqzcc/kqzccsrc/kqzl_cachefolder.h"

class KQZLContentHandleList;

// What a cached-file record needs of the document record that owns it.
class KQZLCachedFileOwner {
 public:
  virtual KQZLCacheStore* store() = 0;
  // The document's model name: its folder under SAVED.
  virtual xstring modelName() = 0;
  // The path of the item's saved file; creates the document's folder under
  // SAVED on first use. Empty when that fails.
  virtual std::string savedPath(const xstring& itemName, int32_t kind) = 0;
  // Content handles keep the document record alive while they read.
  virtual void addReference() = 0;
  virtual void dropReference() = 0;

 protected:
  ~KQZLCachedFileOwner() = default;
};

struct KQZLSavedContent {
  int32_t readers = 0;  // content handles reading the saved file
  int64_t size = 0;     // bytes
  xstring origin;       // ("ORIG_ID")
};

class KQZLSavingFile;

class KQZLCachedFile {
 public:
  KQZLCachedFile(KQZLCachedFileOwner* document, const xstring& name, int32_t kind);
  // A record to be read from the index: no name, kind -1, not seen.
  explicit KQZLCachedFile(KQZLCachedFileOwner* document);
  // Releases the entry (kept in the store); the saved file stays on disk.
  virtual ~KQZLCachedFile();
  KQZLCachedFile(const KQZLCachedFile&) = delete;
  KQZLCachedFile& operator=(const KQZLCachedFile&) = delete;

  const xstring& name() const { return m_name; }
  int32_t kind() const { return m_kind; }
  KQZLCachedFileOwner* document() const { return m_document; }
  KQZLCacheEntry* entry() const { return m_entry; }
  KQZLSavedContent* savedContent() const { return m_saved.get(); }

  bool seen() const { return m_seen; }
  void setSeen() { m_seen = true; }
  void clearSeen() { m_seen = false; }

  // The saved file, else the entry's file in CACHE, else empty.
  std::string currentContentFile() const;
  std::string savedPath() const;
  bool hasSaved() const { return m_saved != nullptr; }
  bool savedInUse() const { return m_saved && m_saved->readers > 0; }
  bool hasEntry() const { return m_entry != nullptr; }
  bool isEmpty() const { return !m_entry && !m_saved; }
  bool contentInCache() const { return !m_saved && m_entry && m_entry->fileNumber > 0; }
  bool downloadPending() const { return !m_saved && m_entry && m_entry->pending > 0; }
  bool needsDownload() const { return !m_saved && !(m_entry && m_entry->fileNumber > 0); }
  // The saved content's size, else the entry's, else 0.
  int64_t size() const;
  xstring entryTimeStamp() const;
  // The modification time of currentContentFile as a cache time stamp; nil
  // without a file.
  xstring contentFileTime() const;

  // Follows the server's version of the item; true when anything changed.
  // handles (may be null) hold the uploads the server accepted.
  bool updateFromServer(const xstring& identifier, int64_t size, const xstring& timeStamp,
                        KQZLContentHandleList* handles);
  // Makes the completely written file being saved the item's saved content.
  // False, changing nothing, while the saved content is read or when the
  // file is missing ("KQZL_FILE_EXISTS"), or when the move fails.
  [[nodiscard]] bool commitSaving(KQZLSavingFile& saving);
  // False, with "KQZL_DROP_FILE", while the saved content is read.
  bool dropSaved();
  bool forgetEntry();
  bool dropCachedIfUnused();

  // The record's item of section "ITEMS".
  bool writeIndex(KQZLIndexWriter& writer);
  bool readIndex(KQZLIndexReader& reader);

 private:
  friend class KQZLContentHandle;

  KQZLCachedFileOwner* m_document;
  xstring m_name;
  int32_t m_kind;
  KQZLCacheEntry* m_entry = nullptr;
  std::unique_ptr<KQZLSavedContent> m_saved;
  bool m_seen;
};

// One save in progress: SAVING/<number> until committed.
class KQZLSavingFile {
 public:
  explicit KQZLSavingFile(KQZLCacheStore* store);
  // Before commit: erases the file.
  ~KQZLSavingFile();
  KQZLSavingFile(const KQZLSavingFile&) = delete;
  KQZLSavingFile& operator=(const KQZLSavingFile&) = delete;

  int64_t number() const { return m_number; }
  // Empty after commit.
  std::string path() const;
  // 0 after commit and for a missing file.
  int64_t size() const;
  // nil after commit and for a missing file.
  xstring fileTime() const;
  void markCommitted() { m_number = -1; }

 private:
  int64_t m_number;
  KQZLCacheStore* m_store;
};

// A content held for reading: the record's saved content, or the file of
// its entry in CACHE; a record with neither gives an empty handle.
class KQZLContentHandle {
 public:
  explicit KQZLContentHandle(KQZLCachedFile* record);
  ~KQZLContentHandle() { release(); }
  KQZLContentHandle(const KQZLContentHandle&) = delete;
  KQZLContentHandle& operator=(const KQZLContentHandle&) = delete;

  // The held file; empty for an empty handle.
  std::string contentPath() const;
  KQZLCachedFile* record() const { return m_record; }
  // Ends the reading; the handle is empty afterwards.
  void release();

 private:
  KQZLCacheStore* m_store;
  KQZLCachedFile* m_record = nullptr;  // whose saved content is held
  KQZLCacheEntry* m_entry = nullptr;
};

class KQZLContentHandleList {
 public:
  // owner: the action the handles belong to (may be null); not held.
  explicit KQZLContentHandleList(xobject* owner) : m_owner(owner) {}
  // Destroys every handle still held.
  ~KQZLContentHandleList();
  KQZLContentHandleList(const KQZLContentHandleList&) = delete;
  KQZLContentHandleList& operator=(const KQZLContentHandleList&) = delete;

  // Takes ownership.
  void add(KQZLContentHandle* handle);
  // The first handle of that record, now owned by the caller; null when none.
  KQZLContentHandle* take(KQZLCachedFile* record);
  // No handle's saved content has more than one reader.
  bool noneShared() const;
  xobject* owner() const { return m_owner; }
  size_t size() const { return m_handles.size(); }

 private:
  xobject* m_owner;
  std::vector<KQZLContentHandle*> m_handles;
};
