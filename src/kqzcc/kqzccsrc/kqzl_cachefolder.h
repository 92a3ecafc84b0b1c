// The store under the connector's local cache: one folder per server and
// workspace (the root), the cached contents (entries) with their numbered
// files in CACHE, who uses them, making room under the size limit, the
// "Cached" section of the cache index and download batches.
//
// The root holds, of the cache's own: ".cachinfo" (the index), "CACHE"
// (downloaded contents, one file per entry, named by its number), "SAVING"
// (files being saved), "SAVED" (saved contents, a folder per document) and
// "LD" (the content loader's working folder), and the lock file that keeps
// a second process off the cache. Anything else in the root (the imitation
// database) is never touched by the store.
//
// Every file-system failure becomes a conflict of the cache, added through
// conflicts() (the connector core). The store takes no lock of its own: it
// is used under the connector lock only.
#pragma once

#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kqzcc/kqzccsrc/kqzcc_types.h"
#include "kqzcc/kqzccsrc/kqzl_hashindex.h"
#include "zaz/cipstd/xstring.h"

class kqzccConnectorCore;
class KQZLIndexReader;
class KQZLIndexWriter;
class KQZLCachedFile;

// One cached content: one version of one item's content, identified by the
// server's identifier of that version. The two counts sit side by side, so
// that no field is padded.
struct KQZLCacheEntry {
  int32_t readers = 0;      // content handles reading its file
  int32_t references = 0;   // cached-file records and download batches holding it
  int64_t size = 0;         // bytes ("SZ")
  xstring identifier;       // ("ID"), the map key
  xstring timeStamp;        // ("TM"); nil for a new entry
  int64_t pending = 0;      // content number of a download in progress; 0: none
  int64_t fileNumber = 0;   // its file in CACHE ("FD"); 0: no file
  KQZLCacheEntry* previous = nullptr;
  KQZLCacheEntry* next = nullptr;
};

// The folder names in the root.
inline constexpr const char kqzlCacheFolder[] = "CACHE";
inline constexpr const char kqzlSavingFolder[] = "SAVING";
inline constexpr const char kqzlSavedFolder[] = "SAVED";
inline constexpr const char kqzlLoaderFolder[] = "LD";
// The lock file, held with an exclusive flock while the store uses the root.
inline constexpr const char kqzlLockFileName[] = ".cachlock";
// The saved folders moved since the index was last kept (in the index's
// own line format), so that a start after a kill can put them back where
// that index expects them.
inline constexpr const char kqzlMovesFileName[] = ".cachmoves";

class KQZLCacheStore {
 public:
  // sizeLimit in bytes; negative: no limit.
  explicit KQZLCacheStore(int64_t sizeLimit);
  // Deletes the entries; every file stays. Gives the root's lock up.
  virtual ~KQZLCacheStore();
  KQZLCacheStore(const KQZLCacheStore&) = delete;
  KQZLCacheStore& operator=(const KQZLCacheStore&) = delete;

  // Section "Cached": one "+" item of "ID", "FD", "SZ", "TM" per entry,
  // oldest first. Answers the writer's state.
  virtual bool writeCachedSection(KQZLIndexWriter& writer);
  // Reads the section back into entries; files named there but missing in
  // CACHE are forgotten (one "KQZL_CACHE_INCOMPL" warning), files in CACHE
  // that no entry names are removed. Answers the reader's state.
  virtual bool readCachedSection(KQZLIndexReader& reader);
  // The conflict sink; never null while the store is used.
  virtual kqzccConnectorCore* conflicts() = 0;

  // Sets the root up for the server and workspace: takes the root's lock
  // (a root that another process holds fails with "KQZL_DIR_LOCATE" and is
  // left as it is), with recreate removes the cache's own entries, removes
  // a stale index being written, empties SAVING and makes sure of SAVED and
  // CACHE. False, not initialised, on failure ("KQZL_DUP_INIT",
  // "KQZL_DIR_LOCATE", "KQZL_DIR_CREATE").
  [[nodiscard]] bool locateFolders(const xstring& workspace, const xstring& serverURL, bool recreate);
  // Puts a damaged cache aside. With a nil text the cache's own entries are
  // removed; otherwise they move into the backup folder of that name (a
  // backup that holds anything is kept and the next free "-%d" name taken).
  // Then the store forgets every entry and is not initialised. False, with
  // the entries kept, when the backup fails ("KQZL_DIR_LOCATE",
  // "KQZL_ERROR_OLDCACHE"); a success reports "KQZL_OLDCACHE".
  [[nodiscard]] bool resetFolders(const xstring& workspace, const xstring& serverURL);
  // Forgets every entry and is not initialised; the disk and the root's
  // lock stay as they are.
  void closeFolders();
  // Whether the last locateFolders made the root (and its index entry).
  bool madeRoot() const { return m_madeRoot; }
  // Undoes a root this store made: it goes with everything in it and its
  // index entry, then the store forgets every entry, gives the lock up and
  // is not initialised. False, with all as it was, when the root was there
  // before or cannot go ("KQZL_FILE_ERASE").
  bool removeMadeRoot();

  // The root joined with first and, when not null, second.
  std::string pathOf(const char* first, const char* second = nullptr) const;
  std::string cacheFilePath(int64_t number) const;
  // The folder of a document's saved contents and the file of an item in
  // it; each name is one safe path component. Empty for an item kind that
  // has no saved contents.
  std::string savedFolderPath(const xstring& modelName) const;
  std::string savedFilePath(const xstring& modelName, const xstring& itemName, int32_t kind) const;

  // A directory there (wipe: emptied first); "KQZL_DIR_CREATE" on failure.
  // A plain file or a symbolic link in the way fails without wipe.
  bool ensureFolder(const std::string& path, bool wipe);
  // Renames, replacing a file at to (its folder is created when missing);
  // "KQZL_FILE_MOVE" on failure.
  bool moveFile(const std::string& from, const std::string& to);
  // The same for a finished file that replaces the one at to: synced, and
  // to's folder synced after.
  bool replaceFile(const std::string& from, const std::string& to);

  // Records, durably, that a document's saved folder is about to move from
  // one model name's folder to another's. Until the next keep the move is
  // not in the index: a start before that keep moves it back. False when
  // the record could not be written (the move is then unprotected) or, not
  // noted, when a folder that holds anything is in the way.
  bool noteSavedFolderMove(const xstring& fromModel, const xstring& toModel);
  // The move just noted did not happen.
  void savedFolderMoveFailed();
  // The index just kept holds every noted move.
  void savedFolderMovesKept();
  // Gives the file at from a second name at to (a hard link); "KQZL_FILE_MOVE"
  // on failure.
  bool linkFile(const std::string& from, const std::string& to);
  // The file goes once an index written after now is kept: until then the
  // index on disk may still name it. A file that has taken its name
  // meanwhile stays.
  void dropAfterKeep(const std::string& path);
  // An index was kept: the files waiting for it go.
  void indexKept();
  // Removes a file or a folder with everything in it, never following a
  // symbolic link; "KQZL_FILE_ERASE" on failure (a missing path is one
  // unless onlyIfExists).
  bool eraseFile(const std::string& path, bool onlyIfExists);

  // The entry of that identifier, made when missing, with one more reader
  // or reference.
  KQZLCacheEntry* acquireEntry(const xstring& identifier, bool asReader);
  // One reader or reference less; true when the entry was then unused and
  // removed (removeWhenUnused).
  bool releaseEntry(KQZLCacheEntry* entry, bool removeWhenUnused, bool asReader);
  void removeEntry(KQZLCacheEntry* entry);
  // Erases the entry's file, which the entry then no longer has.
  void dropEntryContent(KQZLCacheEntry* entry);
  // Removes unused entries, oldest first, then drops unread files, until
  // needed more bytes fit under the limit or nothing more may go. Entries
  // being read are never touched.
  void makeRoom(int64_t needed);
  KQZLCacheEntry* findEntry(const xstring& identifier) const;
  // Fetches the index slot a look-up of the identifier starts at into the
  // caches, ahead of an acquireEntry; changes nothing.
  void prefetchEntry(const xstring& identifier) const;

  // A reader of the index, recorded as the store's index reader (the caller
  // owns it); none when there is no index (a new cache: every file in CACHE
  // is then removed).
  std::unique_ptr<KQZLIndexReader> openIndexReader();
  // A writer of the index; the old index stays until the writer's commit.
  std::unique_ptr<KQZLIndexWriter> openIndexWriter();
  KQZLIndexReader* indexReader() const { return m_indexReader; }
  // Told by a reader that it goes.
  void indexReaderGone(KQZLIndexReader* reader);

  // Removes the files in CACHE that no entry holds or downloads into.
  void removeStrayCacheFiles();

  // The next numbers: content numbers (entry files and downloads share
  // them) and saving numbers.
  int64_t takeContentNumber() { return m_nextContentNumber++; }
  int64_t takeSavingNumber() { return ++m_savingCounter; }
  int64_t nextContentNumber() const { return m_nextContentNumber; }

  bool isInitialised() const { return m_initialised; }
  const std::string& root() const { return m_root; }
  int64_t sizeLimit() const { return m_sizeLimit; }
  int64_t cachedTotal() const { return m_cachedTotal; }
  int64_t savedTotal() const { return m_savedTotal; }
  void addSaved(int64_t bytes) { m_savedTotal += bytes; }
  void addCached(int64_t bytes) { m_cachedTotal += bytes; }
  // The entries, oldest first.
  KQZLCacheEntry* firstEntry() const { return m_first; }
  size_t entryCount() const { return m_byIdentifier.size(); }

  // Adds the conflict about first and, when not nil, second.
  void report(const char* code, xint severity, const xstring& first, const xstring& second = xstring());

 private:
  // moveFile, or replaceFile when synced.
  bool placeFile(const std::string& from, const std::string& to, bool synced);
  // The text an entry is filed under: its identifier, nil as the empty text.
  struct EntryKey {
    const KQZLCacheStore* store;
    std::string_view operator()(uint32_t number) const;
  };
  // Hashed, not ordered: nothing walks the entries in identifier order, and
  // an ordered index misses the caches at every level of its tree. It files
  // entry numbers (see entryAt), so that a slot takes 8 bytes.
  using EntryIndex = KQZLHashIndex<uint32_t, EntryKey>;
  // Entries live in blocks the store owns, end to end: a merge that makes a
  // new entry per answer then fills fresh pages densely instead of asking
  // the heap for a chunk each. An entry stays at its place while it is in
  // the chain; its number is that place plus one. Block 0 holds
  // kFirstBlockEntries places, each further block as many as all before it
  // until they hold kGrownPlaces, then every block takes 2 MB. A removed
  // entry's place holds the next free number (a chain from m_freeNumber)
  // until a new entry takes it.
  static constexpr uint32_t kFirstBlockEntries = 64;
  static constexpr uint32_t kGrownPlaces = 32768;
  static_assert(std::has_single_bit(kFirstBlockEntries) && std::has_single_bit(kGrownPlaces));
  static constexpr uint32_t kFirstBlockBits = std::bit_width(kFirstBlockEntries) - 1;
  // The blocks that double, block 0 included.
  static constexpr uint32_t kDoublingBlocks = std::bit_width(kGrownPlaces) - kFirstBlockBits;
  static uint32_t blockOfPlace(uint32_t place);
  static uint32_t firstPlaceOfBlock(uint32_t block);
  static size_t blockBytes(uint32_t block);
  KQZLCacheEntry* entryAt(uint32_t number) const;
  // The number of an entry of the blocks, found by their addresses.
  uint32_t numberOf(const KQZLCacheEntry* entry) const;
  // The room for a new entry (not yet constructed) and its number.
  uint32_t takePlace();
  void freePlace(KQZLCacheEntry* entry, uint32_t number);
  // The newest entry, filed under identifier (hash: of its text) in place
  // of any entry filed there.
  KQZLCacheEntry* newEntry(const xstring& identifier, uint64_t hash);
  void forgetEntries();
  // Removes (wipe) the cache's own entries in the root.
  bool removeOwnEntries();
  std::string indexTempPath() const;
  [[nodiscard]] bool takeLock(const std::string& root);
  void giveLockUp();
  // The index file's identity (device and inode; zeros without an index).
  void indexIdentity(int64_t& device, int64_t& inode) const;
  // Puts back the moves noted after the index now on disk was kept.
  void undoUnkeptFolderMoves();
  bool writeFolderMoves();

  struct FolderMove {
    int64_t device;
    int64_t inode;
    xstring from;
    xstring to;
  };
  std::vector<FolderMove> m_moves;

  int64_t m_savedTotal = 0;
  int64_t m_cachedTotal = 0;
  int64_t m_sizeLimit;
  int64_t m_nextContentNumber = 1;
  int64_t m_savingCounter = 0;
  bool m_initialised = false;
  KQZLIndexReader* m_indexReader = nullptr;
  std::string m_root;
  // The server URL's and workspace's bytes of a root locateFolders made.
  bool m_madeRoot = false;
  std::string m_madeServer;
  std::string m_madeName;
  EntryIndex m_byIdentifier{EntryKey{this}};
  std::vector<KQZLCacheEntry*> m_blocks;
  uint32_t m_placesTaken = 0;  // places carved from the blocks so far
  uint32_t m_freeNumber = 0;   // the last removed entry's; 0: none
  KQZLCacheEntry* m_first = nullptr;
  KQZLCacheEntry* m_last = nullptr;
  int m_lockFd = -1;
  std::string m_lockRoot;
  struct Superseded {
    std::string path;
    uint64_t device;
    uint64_t inode;
  };
  std::vector<Superseded> m_dropAfterKeep;
};

// The entries whose downloads a batch started. The downloader writes each
// content to the path targetFor gave; finish hands the files to the store.
class KQZLDownloadBatch {
 public:
  explicit KQZLDownloadBatch(KQZLCacheStore* store) : m_store(store) {}
  // Cancels when not finished.
  ~KQZLDownloadBatch() { finish(false); }
  KQZLDownloadBatch(const KQZLDownloadBatch&) = delete;
  KQZLDownloadBatch& operator=(const KQZLDownloadBatch&) = delete;

  // Where to write the content of the record's entry; empty when there is
  // nothing to fetch (no entry, a file held, a download of it pending).
  std::string targetFor(KQZLCachedFile* record);
  // Commit: each file written becomes its entry's file (missing ones raise
  // "KQZL_FILE_EXISTS"); otherwise the files are erased. Always true.
  bool finish(bool commit);

 private:
  KQZLCacheStore* m_store;
  std::vector<KQZLCacheEntry*> m_entries;
};
