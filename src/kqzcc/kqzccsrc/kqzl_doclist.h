// The connector's document lists: cached document records filed by
// identifier (the model name), in byte order of the identifiers. The
// workspace list is the one the cache index holds, with the naming table
// and the connection state. Used under the connector lock only.
#pragma once

#include <cstddef>
#include <map>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kqzcc/kqzccsrc/kqzl_filter.h"
#include "kqzcc/kqzccsrc/kqzl_naming.h"

class KQZLContentHandleList;

class KQZLCache;
class KQZLCachePolicy;
class KQZLDocument;
class KQZLIndexReader;
class KQZLIndexWriter;

class KQZLDocumentList {
 public:
  explicit KQZLDocumentList(KQZLCache* owner) : m_owner(owner) {}
  // Releases every record, last first.
  virtual ~KQZLDocumentList();
  KQZLDocumentList(const KQZLDocumentList&) = delete;
  KQZLDocumentList& operator=(const KQZLDocumentList&) = delete;
  virtual void onChanged() {}

  KQZLCache* owner() const { return m_owner; }
  size_t size() const { return m_entries.size(); }
  // The record at a position of identifier order.
  KQZLDocument* at(size_t position) const;

  // The exact identifier, else the first the policy calls the same name.
  KQZLDocument* findDocument(const xstring& name, size_t* position = nullptr) const;
  // By server object identifier; nil finds only records without one.
  KQZLDocument* findDocumentByKey(const xstring& objID) const;

  // Files the record under its identifier (replacing a record filed there)
  // and holds a reference.
  bool addDocument(KQZLDocument* document);
  // Clears its local contents, unfiles and releases it.
  bool removeDocument(KQZLDocument* document);
  bool removeDocumentAt(size_t position);
  // Unfiles only: no release, no clearing.
  bool forgetKey(const xstring& identifier);
  // A record's server identifier changed while it is filed.
  void objIDChanged(KQZLDocument* document, const xstring& old);

  // Selection. Identifiers come in position order.
  std::vector<xstring> documentsMatching(const KQZLStateFilter& filter) const;
  bool anyMatching(const KQZLStateFilter& filter) const;
  // Without names, documentsMatching. With names, each name as given whose
  // record matches; no answer at all when a name has no record.
  std::optional<std::vector<xstring>> selectMatching(const std::vector<xstring>* names,
                                                     const KQZLStateFilter& filter) const;
  // The records whose generic name is exactly this one.
  std::vector<xstring> instancesOf(const xstring& genericName) const;
  // Appends the instances of the named generics that are not named yet.
  // Leaves the named records and their instances marked.
  void addInstancesOfMarked(std::vector<xstring>& names);
  void clearMarks();

  // Operations of the workspace actions over named records. Each appends
  // the identifiers it changed to modified, once each.
  // Keeps each state on the record of its ObjID; true when every state
  // found its record.
  bool recordDatabaseStates(jzvc::SeqDocDatabaseState* states, std::vector<xstring>& modified);
  // A read-only record gets the private-modification bit.
  bool markPrivateDocuments(const std::vector<xstring>& names, std::vector<xstring>& modified);
  bool clearCachedDocuments(const std::vector<xstring>& names, std::vector<xstring>& modified);
  // A record the server does not have goes; one it has keeps only what the
  // server holds.
  bool clearLocalDocuments(const std::vector<xstring>& names, std::vector<xstring>& modified);
  // Ghost instances whose generic is no ghost (or gone) go; true when one did.
  bool dropOrphanGhostInstances(std::vector<xstring>& modified);

  // Files or updates the record the answer names; renames collects old
  // identifier to new model name.
  bool mergeServerDocument(jzvc::DXRDocInfo* answer, stringdict* renames, int32_t version,
                           KQZLContentHandleList* context, bool force);
  // A listing of the server: answers merged, records it no longer lists
  // detached (every record when full, else those named), instances made
  // to follow their generics, disposable records dropped. Changed
  // identifiers go to modified.
  bool mergeServerList(jzvc::SeqDXRDocInfo* answers, const std::vector<xstring>* names, int32_t version,
                       KQZLContentHandleList* context, bool full, std::vector<xstring>& modified);

  // Every record asks the cache's policy again.
  void reapplyPolicy();

  // Section "DOCS". A record that does not read is deleted and ends it.
  bool writeIndex(KQZLIndexWriter& writer);
  bool readIndex(KQZLIndexReader& reader);

 private:
  // mergeServerDocument with the answer's model name read once.
  bool mergeAnswer(jzvc::DXRDocInfo* answer, const xstring& model, stringdict* renames, int32_t version,
                   KQZLContentHandleList* context, bool force);
  // Runs a change of the record's server identity, keeping the ObjID index.
  template <class F>
  bool tracked(KQZLDocument* document, F change);
  // Drops an instance's local contents, but never saved contents the
  // server has not accepted.
  bool clearInstance(KQZLDocument* document);
  using ObjIDIndex = std::multimap<std::string, KQZLDocument*>;
  // Another record is filed under the same ObjID (nil never counts).
  bool sharesKey(ObjIDIndex::const_iterator it) const;
  void fileKey(KQZLDocument* document);
  void eraseKey(ObjIDIndex::iterator it);
  void unfileKey(KQZLDocument* document);
  // The policy's match index: brought up to the current policy, which it
  // answers (null: none).
  KQZLCachePolicy* matchIndex() const;
  // The record's key while the match index is kept up; false otherwise.
  [[nodiscard]] bool liveMatchKey(KQZLDocument* document, std::string& key);
  void fileMatchKey(KQZLDocument* document);
  void unfileMatchKey(KQZLDocument* document);
  size_t positionOf(std::string_view key) const;
  struct Entry;
  using EntryNode = std::pair<const std::pmr::string, Entry>;
  struct Entry {
    KQZLDocument* document;
    // The entry of the next identifier, null for the last: a walk in the
    // list's order reads the next address from the entry it stands on, one
    // load instead of a climb through the tree, and fetches that entry
    // while it works on this one. Kept by fileEntry and eraseEntry.
    const EntryNode* next = nullptr;
  };
  using Entries = std::pmr::map<std::pmr::string, Entry, std::less<>>;
  // The records in the list's order, along the entries' links.
  class Records {
   public:
    class iterator {
     public:
      explicit iterator(const EntryNode* node) : m_node(node) { fetchNext(); }
      KQZLDocument* operator*() const { return m_node->second.document; }
      iterator& operator++() {
        m_node = m_node->second.next;
        fetchNext();
        return *this;
      }
      bool operator!=(const iterator& other) const { return m_node != other.m_node; }

     private:
      void fetchNext() const {
        if (m_node != nullptr && m_node->second.next != nullptr) __builtin_prefetch(m_node->second.next);
      }
      const EntryNode* m_node;
    };
    explicit Records(const EntryNode* first) : m_first(first) {}
    iterator begin() const { return iterator(m_first); }
    iterator end() const { return iterator(nullptr); }

   private:
    const EntryNode* m_first;
  };
  Records records() const { return Records(m_entries.empty() ? nullptr : &*m_entries.begin()); }
  // The entry filed under key, tried first after the last one found; null
  // when none.
  const EntryNode* findEntry(std::string_view key) const;
  // Files a new entry; false, filing nothing, when the key has one.
  std::pair<Entries::iterator, bool> fileEntry(std::string_view key, KQZLDocument* document);
  void eraseEntry(Entries::iterator it);
  // The records a few places after the entry found last, while a listing
  // names them in the list's order: each answer's record is fetched from
  // memory some answers before it merges, one stage of its fetch at each
  // of the distances kStageDistance gives. One walk of the list, the
  // farthest: the nearer records are kept from it.
  static constexpr int kAheadRecords = 8;
  struct Ahead {
    const EntryNode* farthest = nullptr;
    // The records 1 .. kAheadRecords places on (null past the end), the
    // nearest at first.
    KQZLDocument* records[kAheadRecords] = {};
    int first = 0;
    size_t erasures = 0;  // m_erasures when they were placed
    bool placed = false;
    KQZLDocument* at(int distance) const { return records[(first + distance - 1) % kAheadRecords]; }
  };
  // Moves ahead on with the entry found last and fetches what it leads to.
  void fetchAhead(Ahead& ahead) const;

  KQZLCache* m_owner;
  // The entries' nodes and keys, carved from blocks in the order they are
  // filed: a list read or merged in its order then walks its memory in
  // that order too, which the processor fetches ahead, instead of from all
  // over the heap.
  std::pmr::unsynchronized_pool_resource m_entryMemory;
  Entries m_entries{&m_entryMemory};
  // The entry found last, or null: a listing mostly comes in the list's
  // order, so the name after it is found without a walk down the tree.
  mutable const EntryNode* m_lastFound = nullptr;
  // The last findEntry found the entry right after the one found before.
  mutable bool m_foundNext = false;
  // Entries erased so far: an entry kept since it last changed is good.
  size_t m_erasures = 0;
  // Server object identifier to the records that carry it.
  ObjIDIndex m_byObjID;
  // Records filed under an ObjID another record holds too, less one per ObjID.
  size_t m_sharedKeys = 0;
  // The policy's match key to the records filed under names of that key,
  // so a name the policy calls the same is found without a scan. Built for
  // m_keyPolicy; rebuilt when the cache's policy is another.
  mutable std::multimap<std::string, KQZLDocument*> m_byMatchKey;
  mutable KQZLCachePolicy* m_keyPolicy = nullptr;
  mutable bool m_keyed = false;  // the policy gives keys; m_byMatchKey is in use
  mutable bool m_keyIndexBuilt = false;
};

class KQZLWorkspaceDocuments : public KQZLDocumentList {
 public:
  KQZLWorkspaceDocuments(KQZLCache* owner, kqzccConnectorCore* core);
  ~KQZLWorkspaceDocuments() override;
  void onChanged() override;

  // The workspace the list describes (its Name), set by the cache's init.
  jzvc::WS* workspace() const { return m_workspace.get(); }
  void setWorkspace(jzvc::WS* workspace) { m_workspace = workspace; }
  bool connected() const { return m_connected; }
  void setConnected(bool on) { m_connected = on; }
  kqzccNamingTable_i* namingTable() const { return m_naming.get(); }

  // "DOCS", the naming section, "DISCONNECTED".
  bool writeIndex(KQZLIndexWriter& writer);
  bool readIndex(KQZLIndexReader& reader);

 private:
  xptr<jzvc::WS> m_workspace;
  bool m_connected = true;
  xptr<kqzccNamingTable_i> m_naming;
};
