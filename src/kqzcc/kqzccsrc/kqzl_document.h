// A cached document record: the cache's knowledge of one server document,
// its names and server identity, the state bits connector operations
// filter on, and its items (one cached-file record each). Records are used
// under the connector lock only; lists own them through their reference
// count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "basictk/baselib/ziz_strbuf.h"
#include "kqzcc/kqzccsrc/kqzcc_types.h"
#include "kqzcc/kqzccsrc/kqzl_cachedfile.h"
#include "kqzcc/kqzccsrc/kqzl_filter.h"
#include "servertypes/jzvc/jzvc.h"

class KQZLCache;
class KQZLCachePolicy;
class KQZLIndexReader;
class KQZLIndexWriter;

// hasInstances: not yet worked out.
inline constexpr uint8_t kqzlInstancesUndetermined = 0x80;

class KQZLDocument : public KQZLCachedFileOwner {
 public:
  // An empty record, to be read from the index.
  KQZLDocument(KQZLCache* owner, const xstring& modelName, const xstring& genericName);
  // A record built from a server answer (a workspace or common-space info).
  KQZLDocument(KQZLCache* owner, jzvc::DXRDocInfo* info, int32_t version);
  KQZLDocument(const KQZLDocument&) = delete;
  KQZLDocument& operator=(const KQZLDocument&) = delete;

  virtual xstring key() const { return m_modelName; }
  // Workspace records go when nobody holds them.
  virtual bool deleteWhenUnreferenced() const { return true; }
  virtual ~KQZLDocument();
  virtual KQZLCache* owner() const { return m_owner; }

  // KQZLCachedFileOwner
  KQZLCacheStore* store() override;
  xstring modelName() override { return m_modelName; }
  std::string savedPath(const xstring& itemName, int32_t kind) override;
  void addReference() override { ++m_refCount; }
  void dropReference() override;

  int32_t refCount() const { return m_refCount; }

  // State bits.
  uint32_t stateBits() const { return m_stateBits; }
  void setStateBits(uint32_t mask) { m_stateBits |= mask; }
  void clearStateBits(uint32_t mask) { m_stateBits &= ~mask; }
  void assignStateBits(uint32_t mask, bool on) { on ? setStateBits(mask) : clearStateBits(mask); }
  bool hasStateBits(uint32_t mask) const { return (m_stateBits & mask) == mask; }
  void markPrivate() { setStateBits(KQZL_DOC_IS_PRIVATE); }
  void markGhost() { setStateBits(KQZL_DOC_IS_GHOST); }
  void setTouched(bool on) { assignStateBits(KQZL_DOC_TOUCHED, on); }
  bool isGhostBit() const { return hasStateBits(KQZL_DOC_IS_GHOST); }
  bool matchesStateFilter(const KQZLStateFilter& filter) const {
    return ::matchesStateFilter(filter, m_stateBits);
  }
  // Nothing the server or the user would miss: no saved contents, not on
  // the server, not a ghost.
  bool isDisposable() const {
    return (m_stateBits & (KQZL_DOC_MODLOC | KQZL_DOC_IS_REMOTE | KQZL_DOC_IS_GHOST)) == 0;
  }
  void setMarked() { m_marked = true; }
  void clearMarked() { m_marked = false; }
  bool isMarked() const { return m_marked; }

  // Names and fields.
  const xstring& identifier() const { return m_modelName; }
  const xstring& objID() const { return m_objID; }
  const xstring& genericName() const { return m_genericName; }
  const xstring& timeStamp() const { return m_timeStamp; }
  const xstring& classType() const { return m_classType; }
  const xstring& location() const { return m_location; }
  const xstring& clientTimeStamp() const { return m_clientTimeStamp; }
  xstring folder() const { return m_targetFolder; }
  void setFolder(const xstring& folder);
  // generic/model, or the model name alone; worked out once per name.
  xstring fullName();
  uint8_t hasInstances() const { return m_hasInstances; }
  void setHasInstances(uint8_t value) { m_hasInstances = value; }
  // The server answer the record was built from, or null.
  jzvc::DXRDocInfo* serverInfo() const { return m_serverInfo.get(); }
  bool hasSavedFolder() const { return m_hasSavedFolder; }
  // The server's properties of the document, or null while unknown.
  stringdict* properties() const { return m_properties.get(); }
  bool hasProperties() const { return static_cast<bool>(m_properties); }
  // The last database state a DBStatus action reported.
  jzvc::DocDatabaseState* dbState() const { return m_dbState.get(); }
  void setDbState(jzvc::DocDatabaseState* state);

  // The interface objects handed out for the record; kept until the record
  // changes, so callers hold snapshots.
  xptr<kqzcc::Document> makeDocument();
  xptr<kqzcc::WSDocument> makeWSDocument();
  xptr<kqzcc::SeqDocItemInfo> makeItemInfos();
  // Something shown by the interface objects changed.
  void dropInterfaceObjects();

  // Takes the server's answer in; true when the record changed. context:
  // the uploads the server accepted, or null.
  bool updateFromServer(jzvc::DXRDocInfo* info, int32_t version, KQZLContentHandleList* context, bool force);
  // The server no longer lists the document.
  bool detachFromServer();
  // Moves the saved folder first; false, names kept, when that fails.
  bool rename(const xstring& newModelName, const xstring& newGenericName);
  bool recomputeState();

  // Items.
  size_t itemCount() const { return m_items.size(); }
  KQZLCachedFile* item(size_t i) const { return m_items[i].get(); }
  void removeItem(size_t i);
  KQZLCachedFile* findItem(const xstring& name, int32_t kind, bool create);
  std::vector<xstring> itemNamesOfKind(int32_t kind);
  bool clearCached();
  // Drops the saved copies too; an item whose saved copy is being read
  // stays ("KQZL_DROP_FILE").
  bool clearLocal();

  bool writeIndex(KQZLIndexWriter& writer);
  bool readIndex(KQZLIndexReader& reader);

  // Fetches the record into the caches ahead of its use, changing nothing,
  // in stages that each read only what the stage before fetched: 0 its own
  // memory, 1 the texts a server update compares and its items' array, 2
  // the items, 3 their names and entries, 4 the entries' identifiers.
  static constexpr int kPrefetchStages = 5;
  void prefetchStage(int stage) const;

 private:
  friend class KQZLCachePolicy;
  friend void release(KQZLDocument* document);

  KQZLCachePolicy* policy() const;
  // The tail of a server update: a change of the bits alone counts but for
  // a newly needed download or a dropped cached content.
  bool settle(bool changed, uint32_t old);
  void changedNow();

  int32_t m_refCount = 0;
  // What every walk over a list reads (the bits, the mark, the names) comes
  // first, on the record's first cache line or two.
  uint32_t m_stateBits = 0;
  bool m_marked = true;
  uint8_t m_hasInstances = kqzlInstancesUndetermined;
  bool m_hasSavedFolder = false;
  xstring m_modelName;
  xstring m_genericName;
  xstring m_objID;
  xstring m_timeStamp;
  xstring m_classType;
  xstring m_fullName;
  xstring m_location;
  xptr<stringdict> m_properties;
  xptr<jzvc::DocDatabaseState> m_dbState;
  std::vector<std::unique_ptr<KQZLCachedFile>> m_items;
  KQZLCache* m_owner;
  xstring m_clientTimeStamp;
  xstring m_targetFolder;
  int32_t m_policyForm = 0;
  xptr<jzvc::DXRDocInfo> m_serverInfo;
  xptr<kqzcc::Document> m_interfaceObject;
  xptr<kqzcc::SeqDocItemInfo> m_itemInfos;
};

// Fetches every cache line of bytes from memory into the caches: an
// object's fields straddle a line boundary as often as not.
inline void kqzlPrefetchBytes(const void* memory, size_t bytes) {
  constexpr uintptr_t kLine = 64;
  const uintptr_t first = reinterpret_cast<uintptr_t>(memory) & ~(kLine - 1);
  const uintptr_t last = (reinterpret_cast<uintptr_t>(memory) + bytes - 1) & ~(kLine - 1);
  for (uintptr_t line = first; line <= last; line += kLine) __builtin_prefetch(reinterpret_cast<const void*>(line));
}
template <class T>
inline void kqzlPrefetchObject(const T* object) {
  kqzlPrefetchBytes(object, sizeof(T));
}

// Fetches a text into the caches ahead of its use; converts nothing.
// Its buffer's count too, to be written: a copy or release changes it. The
// text's first bytes, which a compare reads, may lie on the next line.
inline void kqzlPrefetchText(const xstring& text) {
  constexpr size_t kTextBytes = 32;
  if (const zizStrBuf* buffer = text.rep()) {
    __builtin_prefetch(buffer, 1);
    kqzlPrefetchBytes(buffer->data(), kTextBytes);
  }
}

// A list's reference; the last release deletes a workspace record.
void addRef(KQZLDocument* document);
void release(KQZLDocument* document);
