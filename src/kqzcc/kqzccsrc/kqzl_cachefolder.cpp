#include "kqzcc/kqzccsrc/kqzl_cachefolder.h"

#include <bit>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <new>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

#include "basictk/baselib/ziz_fileops.h"
#include "basictk/baselib/ziz_reason.h"
#include "basictk/baselib/ziz_sanitizer.h"
#include "kqzcc/kqzccsrc/kqzcc_codes.h"
#include "kqzcc/kqzccsrc/kqzcc_core.h"
#include "kqzcc/kqzccsrc/kqzl_cachedfile.h"
#include "kqzcc/kqzccsrc/kqzl_cachedir.h"
#include "kqzcc/kqzccsrc/kqzl_cacheindex.h"

namespace fs = std::filesystem;

namespace {

using kqzcc::kqzccConflictSeverityError;
using kqzcc::kqzccConflictSeverityFatal;
using kqzcc::kqzccConflictSeverityWarning;

// The cache's own entries in the root (with the index being written), and
// nothing else. The index comes last: a backup cut short by a kill leaves
// the damaged index behind, so the next start finishes the backup.
const char* const kOwnEntries[] = {kqzlCacheFolder, kqzlSavingFolder, kqzlSavedFolder,
                                   kqzlLoaderFolder, kqzlMovesFileName, kqzlIndexFileName};

// The suffix of a saved item's file per kind; none for kinds without saved contents.
const char* kindSuffix(int32_t kind) {
  switch (kind) {
    case kqzcc::kqzccKindUGC: return ".UGC";
    case kqzcc::kqzccKindUGCSection: return ".SEC";
    case kqzcc::kqzccKindNeutralData: return ".ND";
    case kqzcc::kqzccKindSecondaryData: return ".SF";
    default: return nullptr;
  }
}

std::string narrow(const xstring& s) {
  const char* t = s.isNull() ? nullptr : s.narrowText();
  return t ? t : "";
}

// The text narrow copies, without the copy.
std::string_view narrowView(const xstring& s) {
  const char* t = s.isNull() ? nullptr : s.narrowText();
  return t ? std::string_view(t) : std::string_view();
}

bool existsNoFollow(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

bool isDirectoryNoFollow(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isEmptyDirectory(const std::string& path) {
  std::error_code ec;
  return isDirectoryNoFollow(path) && fs::is_empty(path, ec) && !ec;
}

// A content number as CACHE names its files: decimal, no sign, no leading zero.
bool parseContentNumber(const std::string& name, int64_t& out) {
  if (name.empty() || name.size() > 18 || name[0] == '0') return false;
  int64_t v = 0;
  for (char c : name) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  out = v;
  return true;
}

// The folder of the server and name (made when missing: *made, when given,
// says so); false when there is none.
bool folderFor(const xstring& serverURL, const xstring& name, std::string& out, bool* made = nullptr) {
  zizCSBuf folder;
  if (serverURL.isNull() || name.isNull()) return false;
  if (!kqzl_cache_folder_for(kqzl_text_bytes(serverURL).c_str(), kqzl_text_bytes(name).c_str(), folder, made)) {
    zizReasonSet("the local cache cannot be used: %s", kqzl_cachedir_failure().c_str());
    return false;
  }
  const char* text = folder.c_str();
  out = text ? text : "";
  return !out.empty();
}

// The size of a grown entry block. Blocks are line-aligned, so that no
// entry straddles more lines than its size needs.
constexpr size_t kBlockBytes = size_t(2) << 20;
constexpr std::align_val_t kLineAlign{64};

}  // namespace

KQZLCacheStore::KQZLCacheStore(int64_t sizeLimit) : m_sizeLimit(sizeLimit) {}

KQZLCacheStore::~KQZLCacheStore() {
  if (m_indexReader != nullptr) m_indexReader->forgetOwner();
  forgetEntries();
  giveLockUp();
}

void KQZLCacheStore::report(const char* code, xint severity, const xstring& first, const xstring& second) {
  if (kqzccConnectorCore* sink = conflicts()) sink->reportConflict(code, severity, first, second);
}

// ---- Folders ----

bool KQZLCacheStore::takeLock(const std::string& root) {
  if (m_lockFd >= 0 && m_lockRoot == root) return true;
  giveLockUp();
  const std::string path = root + "/" + kqzlLockFileName;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  m_lockFd = fd;
  m_lockRoot = root;
  return true;
}

void KQZLCacheStore::giveLockUp() {
  if (m_lockFd < 0) return;
  ::close(m_lockFd);
  m_lockFd = -1;
  m_lockRoot.clear();
}

std::string KQZLCacheStore::indexTempPath() const {
  return pathOf(kqzlIndexFileName) + kqzlIndexTempSuffix;
}

bool KQZLCacheStore::removeOwnEntries() {
  if (m_root.empty()) return true;
  bool ok = eraseFile(indexTempPath(), true);
  for (const char* name : kOwnEntries) ok = eraseFile(pathOf(name), true) && ok;
  return ok;
}

bool KQZLCacheStore::locateFolders(const xstring& workspace, const xstring& serverURL, bool recreate) {
  if (m_initialised) {
    report(kqzcc::KQZL_DUP_INIT, kqzccConflictSeverityError, workspace, serverURL);
    return false;
  }
  std::string folder;
  bool made = false;
  if (!folderFor(serverURL, workspace, folder, &made)) {
    zizReasonSetIfNone("no local cache folder for workspace %s", narrow(workspace).c_str());
    report(kqzcc::KQZL_DIR_LOCATE, kqzccConflictSeverityFatal, workspace, serverURL);
    return false;
  }
  // Before anything is touched: a cache that another process uses is left alone.
  if (!takeLock(folder)) {
    zizReasonSet("the local cache %s is in use by another program", folder.c_str());
    report(kqzcc::KQZL_DIR_LOCATE, kqzccConflictSeverityFatal, workspace, serverURL);
    return false;
  }
  m_root = folder;
  // Only the cache's own entries go: the root also holds other data.
  if (recreate) removeOwnEntries();
  m_initialised = true;
  // An index being written when the last run ended is not the index.
  eraseFile(indexTempPath(), true);
  undoUnkeptFolderMoves();
  if (!ensureFolder(pathOf(kqzlSavingFolder), true) || !ensureFolder(pathOf(kqzlSavedFolder), false) ||
      !ensureFolder(pathOf(kqzlCacheFolder), false)) {
    m_initialised = false;
    m_root.clear();
    giveLockUp();
    return false;
  }
  m_madeRoot = made;
  m_madeServer = made ? kqzl_text_bytes(serverURL) : std::string();
  m_madeName = made ? kqzl_text_bytes(workspace) : std::string();
  return true;
}

bool KQZLCacheStore::removeMadeRoot() {
  if (!m_initialised || !m_madeRoot) return false;
  // The root's lock is held until the root is gone, so that no other
  // process takes the folder up in between. What a user of the root holds
  // open in it (the imitation database its folder, for the flock) goes
  // too: an open file outlives its name.
  if (!kqzl_cache_folder_drop(m_madeServer.c_str(), m_madeName.c_str(), m_root.c_str())) {
    zizDebugReport("the cache folder %s stays: %s", m_root.c_str(), kqzl_cachedir_failure().c_str());
    report(kqzcc::KQZL_FILE_ERASE, kqzccConflictSeverityWarning, xstring(m_root.c_str()));
    return false;
  }
  closeFolders();
  m_moves.clear();
  m_dropAfterKeep.clear();
  m_madeRoot = false;
  giveLockUp();
  return true;
}

bool KQZLCacheStore::resetFolders(const xstring& workspace, const xstring& serverURL) {
  if (m_root.empty()) {
    // Without a root there is nothing on disk to put aside.
  } else if (workspace.isNull() || serverURL.isNull()) {
    removeOwnEntries();
  } else {
    std::string located;
    if (!folderFor(serverURL, workspace, located)) {
      zizReasonSetIfNone("no local cache folder for workspace %s", narrow(workspace).c_str());
      report(kqzcc::KQZL_DIR_LOCATE, kqzccConflictSeverityError, workspace, serverURL);
      return false;
    }
    // An earlier backup is never deleted: a used one makes way for the next
    // free name, derived as the folders of servers are.
    std::string backup = located;
    for (int i = 0; !isEmptyDirectory(backup) && existsNoFollow(backup); ++i) {
      char suffix[16];
      std::snprintf(suffix, sizeof suffix, "-%d", i);
      backup = located + suffix;
      if (i == 100000) break;
    }
    bool moved = backup != m_root && !backup.empty() &&
                 (isDirectoryNoFollow(backup) || ::mkdir(backup.c_str(), 0700) == 0);
    // A half-written index is no part of what is kept.
    if (moved) eraseFile(indexTempPath(), true);
    std::vector<const char*> done;
    for (const char* name : kOwnEntries) {
      if (!moved) break;
      const std::string from = pathOf(name);
      if (!existsNoFollow(from)) continue;
      moved = ::rename(from.c_str(), (backup + "/" + name).c_str()) == 0;
      if (moved) done.push_back(name);
    }
    if (!moved) {
      // All or nothing: what went already comes back.
      for (const char* name : done) ::rename((backup + "/" + name).c_str(), pathOf(name).c_str());
      report(kqzcc::KQZL_ERROR_OLDCACHE, kqzccConflictSeverityFatal, xstring(backup.c_str()));
      return false;
    }
    report(kqzcc::KQZL_OLDCACHE, kqzccConflictSeverityWarning, xstring(backup.c_str()));
    ensureFolder(m_root, false);
  }
  closeFolders();
  return true;
}

void KQZLCacheStore::indexIdentity(int64_t& device, int64_t& inode) const {
  struct stat st;
  device = inode = 0;
  if (::lstat(pathOf(kqzlIndexFileName).c_str(), &st) != 0) return;
  device = static_cast<int64_t>(st.st_dev);
  inode = static_cast<int64_t>(st.st_ino);
}

bool KQZLCacheStore::noteSavedFolderMove(const xstring& fromModel, const xstring& toModel) {
  // The rename cannot replace a folder that holds anything: with no such
  // move noted, a noted move whose old folder is there again was made, and
  // the old folder is newer than it (see undoUnkeptFolderMoves).
  const std::string to = savedFolderPath(toModel);
  if (existsNoFollow(to) && !isEmptyDirectory(to)) return false;
  FolderMove move{0, 0, fromModel, toModel};
  indexIdentity(move.device, move.inode);
  m_moves.push_back(move);
  return writeFolderMoves();
}

void KQZLCacheStore::savedFolderMoveFailed() {
  if (m_moves.empty()) return;
  m_moves.pop_back();
  if (m_moves.empty())
    eraseFile(pathOf(kqzlMovesFileName), true);
  else
    (void)writeFolderMoves();
}

bool KQZLCacheStore::writeFolderMoves() {
  KQZLIndexWriter writer(pathOf(kqzlMovesFileName));
  writer.beginSection("MOVES", static_cast<int64_t>(m_moves.size()));
  for (const FolderMove& m : m_moves) {
    writer.beginItem(xstring("-"));
    writer.writeInt("DEV", m.device);
    writer.writeInt("INO", m.inode);
    writer.writeString("FROM", m.from);
    writer.writeString("TO", m.to);
  }
  writer.endSection();
  return writer.commit();
}

void KQZLCacheStore::savedFolderMovesKept() {
  if (m_moves.empty()) return;
  m_moves.clear();
  eraseFile(pathOf(kqzlMovesFileName), true);
}

void KQZLCacheStore::undoUnkeptFolderMoves() {
  m_moves.clear();
  const std::string path = pathOf(kqzlMovesFileName);
  if (!existsNoFollow(path)) return;
  std::vector<FolderMove> moves;
  {
    KQZLIndexReader reader(this, path);
    const int64_t count = reader.beginSection("MOVES");
    for (int64_t i = 0; i < count && reader.isGood(); ++i) {
      if (!reader.beginItem(xstring("-"))) break;
      FolderMove m{reader.readInt64("DEV"), reader.readInt64("INO"), reader.readString("FROM"),
                   reader.readString("TO")};
      if (reader.isGood()) moves.push_back(m);
    }
    // A record cut short was never committed; what read is all there is.
  }
  int64_t device = 0, inode = 0;
  indexIdentity(device, inode);
  // Newest first, and only what the index on disk predates; a move that
  // did not happen, or that a later start put back already, is skipped.
  for (auto m = moves.rbegin(); m != moves.rend(); ++m) {
    if (m->device != device || m->inode != inode) continue;
    const std::string from = savedFolderPath(m->from);
    const std::string to = savedFolderPath(m->to);
    if (from == to || !existsNoFollow(to)) continue;
    if (existsNoFollow(from)) {
      // A record that took the old name since made its folder anew: what
      // it holds no index on disk names, and the index's record is in to.
      if (isEmptyDirectory(to)) continue;
      eraseFile(from, false);
    }
    moveFile(to, from);
  }
  eraseFile(path, true);
}

void KQZLCacheStore::closeFolders() {
  m_savedTotal = 0;
  m_cachedTotal = 0;
  m_nextContentNumber = 1;
  m_initialised = false;
  m_root.clear();
  forgetEntries();
}

std::string KQZLCacheStore::pathOf(const char* first, const char* second) const {
  std::string path = m_root + "/" + first;
  if (second != nullptr) path.append("/").append(second);
  return path;
}

std::string KQZLCacheStore::cacheFilePath(int64_t number) const {
  char name[24];
  std::snprintf(name, sizeof name, "%" PRId64, number);
  return pathOf(kqzlCacheFolder, name);
}

std::string KQZLCacheStore::savedFolderPath(const xstring& modelName) const {
  return pathOf(kqzlSavedFolder, kqzl_safe_component(narrow(modelName).c_str()).c_str());
}

std::string KQZLCacheStore::savedFilePath(const xstring& modelName, const xstring& itemName,
                                          int32_t kind) const {
  const char* suffix = kindSuffix(kind);
  if (suffix == nullptr) return std::string();
  return savedFolderPath(modelName) + "/" + kqzl_safe_component((narrow(itemName) + suffix).c_str());
}

bool KQZLCacheStore::ensureFolder(const std::string& path, bool wipe) {
  std::error_code ec;
  if (existsNoFollow(path)) {
    if (wipe)
      fs::remove_all(path, ec);  // what cannot go shows when the folder is made
    else if (isDirectoryNoFollow(path))
      return true;
  }
  ec.clear();
  fs::create_directories(path, ec);
  if (!ec && isDirectoryNoFollow(path)) return true;
  report(kqzcc::KQZL_DIR_CREATE, kqzccConflictSeverityFatal, xstring(path.c_str()));
  return false;
}

bool KQZLCacheStore::moveFile(const std::string& from, const std::string& to) { return placeFile(from, to, false); }

bool KQZLCacheStore::replaceFile(const std::string& from, const std::string& to) { return placeFile(from, to, true); }

bool KQZLCacheStore::placeFile(const std::string& from, const std::string& to, bool synced) {
  std::error_code ec;
  const fs::path parent = fs::path(to).parent_path();
  if (!parent.empty() && !isDirectoryNoFollow(parent.string())) fs::create_directories(parent, ec);
  if (synced ? zizReplaceWithFile(from, to) : ::rename(from.c_str(), to.c_str()) == 0) return true;
  report(kqzcc::KQZL_FILE_MOVE, kqzccConflictSeverityWarning, xstring((from + " -> " + to).c_str()));
  return false;
}

bool KQZLCacheStore::linkFile(const std::string& from, const std::string& to) {
  std::error_code ec;
  const fs::path parent = fs::path(to).parent_path();
  if (!parent.empty() && !isDirectoryNoFollow(parent.string())) fs::create_directories(parent, ec);
  if (::link(from.c_str(), to.c_str()) == 0) {
    zizSyncFolderOf(to);
    return true;
  }
  report(kqzcc::KQZL_FILE_MOVE, kqzccConflictSeverityWarning, xstring((from + " -> " + to).c_str()));
  return false;
}

void KQZLCacheStore::dropAfterKeep(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  m_dropAfterKeep.push_back({path, static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)});
}

void KQZLCacheStore::indexKept() {
  std::vector<Superseded> waiting;
  waiting.swap(m_dropAfterKeep);
  for (const Superseded& s : waiting) {
    struct stat st;
    if (::lstat(s.path.c_str(), &st) != 0) continue;
    if (static_cast<uint64_t>(st.st_dev) != s.device || static_cast<uint64_t>(st.st_ino) != s.inode) continue;
    eraseFile(s.path, true);
  }
}

bool KQZLCacheStore::eraseFile(const std::string& path, bool onlyIfExists) {
  if (!existsNoFollow(path)) {
    if (onlyIfExists) return true;
  } else {
    // remove_all removes a symbolic link itself, never what it points to.
    std::error_code ec;
    fs::remove_all(path, ec);
    if (!ec) return true;
  }
  report(kqzcc::KQZL_FILE_ERASE, kqzccConflictSeverityWarning, xstring(path.c_str()));
  return false;
}

// ---- Entries ----

std::string_view KQZLCacheStore::EntryKey::operator()(uint32_t number) const {
  return narrowView(store->entryAt(number)->identifier);
}

namespace {
constexpr uint32_t kGrownBlockEntries = kBlockBytes / sizeof(KQZLCacheEntry);
}  // namespace

uint32_t KQZLCacheStore::blockOfPlace(uint32_t place) {
  if (place < kFirstBlockEntries) return 0;
  if (place < kGrownPlaces) return std::bit_width(place) - kFirstBlockBits;
  return kDoublingBlocks + (place - kGrownPlaces) / kGrownBlockEntries;
}

uint32_t KQZLCacheStore::firstPlaceOfBlock(uint32_t block) {
  if (block == 0) return 0;
  if (block < kDoublingBlocks) return kFirstBlockEntries << (block - 1);
  return kGrownPlaces + (block - kDoublingBlocks) * kGrownBlockEntries;
}

size_t KQZLCacheStore::blockBytes(uint32_t block) {
  if (firstPlaceOfBlock(block) >= kGrownPlaces) return kBlockBytes;
  return (block == 0 ? kFirstBlockEntries : firstPlaceOfBlock(block)) * sizeof(KQZLCacheEntry);
}

KQZLCacheEntry* KQZLCacheStore::entryAt(uint32_t number) const {
  const uint32_t place = number - 1;
  const uint32_t block = blockOfPlace(place);
  return m_blocks[block] + (place - firstPlaceOfBlock(block));
}

uint32_t KQZLCacheStore::numberOf(const KQZLCacheEntry* entry) const {
  const uintptr_t at = reinterpret_cast<uintptr_t>(entry);
  for (uint32_t b = 0; b < m_blocks.size(); ++b) {
    const uintptr_t start = reinterpret_cast<uintptr_t>(m_blocks[b]);
    if (at >= start && at < start + blockBytes(b))
      return firstPlaceOfBlock(b) + static_cast<uint32_t>((at - start) / sizeof(KQZLCacheEntry)) + 1;
  }
  std::abort();  // not an entry of this store
}

uint32_t KQZLCacheStore::takePlace() {
  if (const uint32_t number = m_freeNumber) {
    KQZLCacheEntry* place = entryAt(number);
    m_freeNumber = *std::launder(reinterpret_cast<uint32_t*>(place));
    ZIZ_UNPOISON(place, sizeof *place);
    return number;
  }
  // Number 0 marks a free slot of the index.
  if (m_placesTaken == UINT32_MAX) throw std::bad_alloc();
  const uint32_t block = blockOfPlace(m_placesTaken);
  if (block == m_blocks.size()) {
    m_blocks.reserve(m_blocks.size() + 1);
    m_blocks.push_back(static_cast<KQZLCacheEntry*>(::operator new(blockBytes(block), kLineAlign)));
  }
  return ++m_placesTaken;
}

void KQZLCacheStore::freePlace(KQZLCacheEntry* entry, uint32_t number) {
  entry->~KQZLCacheEntry();
  new (entry) uint32_t(m_freeNumber);
  // Only the free link stays readable under AddressSanitizer, so a use of
  // the entry after its removal is caught there as for a freed heap chunk.
  ZIZ_POISON(reinterpret_cast<char*>(entry) + sizeof(uint32_t), sizeof *entry - sizeof(uint32_t));
  m_freeNumber = number;
}

KQZLCacheEntry* KQZLCacheStore::findEntry(const xstring& identifier) const {
  if (identifier.isNull()) return nullptr;
  const std::string_view key = narrowView(identifier);
  const uint32_t number = m_byIdentifier.find(key, EntryIndex::hashOf(key));
  return number != 0 ? entryAt(number) : nullptr;
}

void KQZLCacheStore::prefetchEntry(const xstring& identifier) const {
  if (!identifier.isNull()) m_byIdentifier.prefetch(EntryIndex::hashOf(narrowView(identifier)));
}

KQZLCacheEntry* KQZLCacheStore::newEntry(const xstring& identifier, uint64_t hash) {
  const uint32_t number = takePlace();
  auto* e = new (entryAt(number)) KQZLCacheEntry;
  e->identifier = identifier;
  e->previous = m_last;
  if (m_last != nullptr)
    m_last->next = e;
  else
    m_first = e;
  m_last = e;
  // A nil identifier is filed as the empty text, as before; an entry filed
  // there already stays in the chain, unfiled.
  m_byIdentifier.put(narrowView(identifier), hash, number);
  return e;
}

KQZLCacheEntry* KQZLCacheStore::acquireEntry(const xstring& identifier, bool asReader) {
  // One hash: a new entry is filed with the one looked up.
  const std::string_view key = narrowView(identifier);
  const uint64_t hash = EntryIndex::hashOf(key);
  const uint32_t number = identifier.isNull() ? 0 : m_byIdentifier.find(key, hash);
  KQZLCacheEntry* e = number != 0 ? entryAt(number) : newEntry(identifier, hash);
  if (asReader)
    ++e->readers;
  else
    ++e->references;
  return e;
}

bool KQZLCacheStore::releaseEntry(KQZLCacheEntry* entry, bool removeWhenUnused, bool asReader) {
  if (asReader)
    --entry->readers;
  else
    --entry->references;
  if (entry->readers == 0 && entry->references == 0 && removeWhenUnused) {
    removeEntry(entry);
    return true;
  }
  return false;
}

void KQZLCacheStore::removeEntry(KQZLCacheEntry* entry) {
  if (entry->fileNumber > 0) dropEntryContent(entry);
  if (entry->previous != nullptr)
    entry->previous->next = entry->next;
  else
    m_first = entry->next;
  if (entry->next != nullptr)
    entry->next->previous = entry->previous;
  else
    m_last = entry->previous;
  const std::string_view key = narrowView(entry->identifier);
  uint32_t number = m_byIdentifier.erase(key, EntryIndex::hashOf(key));
  // An entry filed over is not what its text unfiles.
  if (number == 0 || entryAt(number) != entry) number = numberOf(entry);
  freePlace(entry, number);
}

void KQZLCacheStore::dropEntryContent(KQZLCacheEntry* entry) {
  if (entry->fileNumber < 1) return;
  m_cachedTotal -= entry->size;
  eraseFile(cacheFilePath(entry->fileNumber), false);
  entry->fileNumber = 0;
}

void KQZLCacheStore::makeRoom(int64_t needed) {
  auto fits = [&] { return m_sizeLimit >= needed + m_cachedTotal; };
  if (m_sizeLimit < 0 || fits()) return;
  for (int pass = 0; pass < 2 && !fits(); ++pass) {
    for (KQZLCacheEntry* e = m_first; e != nullptr && !fits();) {
      KQZLCacheEntry* next = e->next;
      if (e->readers == 0) {
        if (e->references == 0)
          removeEntry(e);
        else if (pass == 1 && e->fileNumber > 0)
          dropEntryContent(e);
      }
      e = next;
    }
  }
}

void KQZLCacheStore::forgetEntries() {
  for (KQZLCacheEntry* e = m_first; e != nullptr;) {
    KQZLCacheEntry* next = e->next;
    e->~KQZLCacheEntry();
    e = next;
  }
  m_first = m_last = nullptr;
  m_byIdentifier.clear();
  for (KQZLCacheEntry* block : m_blocks) ::operator delete(block, kLineAlign);
  m_blocks.clear();
  m_placesTaken = 0;
  m_freeNumber = 0;
}

void KQZLCacheStore::removeStrayCacheFiles() {
  if (m_root.empty()) return;
  std::unordered_set<int64_t> held;
  for (KQZLCacheEntry* e = m_first; e != nullptr; e = e->next) {
    if (e->fileNumber > 0) held.insert(e->fileNumber);
    if (e->pending > 0) held.insert(e->pending);
  }
  std::error_code ec;
  std::vector<std::string> stray;
  for (fs::directory_iterator it(pathOf(kqzlCacheFolder), ec), end; !ec && it != end; it.increment(ec)) {
    int64_t n;
    const std::string name = it->path().filename().string();
    if (!parseContentNumber(name, n) || held.count(n) == 0) stray.push_back(it->path().string());
  }
  for (const std::string& path : stray) eraseFile(path, true);
}

// ---- Index ----

std::unique_ptr<KQZLIndexReader> KQZLCacheStore::openIndexReader() {
  if (m_root.empty()) return nullptr;
  const std::string path = pathOf(kqzlIndexFileName);
  if (!existsNoFollow(path)) {
    // A new cache: no entry holds any file that CACHE may have kept.
    removeStrayCacheFiles();
    return nullptr;
  }
  auto reader = std::make_unique<KQZLIndexReader>(this, path);
  m_indexReader = reader.get();
  return reader;
}

std::unique_ptr<KQZLIndexWriter> KQZLCacheStore::openIndexWriter() {
  auto writer = std::make_unique<KQZLIndexWriter>(pathOf(kqzlIndexFileName));
  writer->setAfterCommit([this] { indexKept(); });
  return writer;
}

void KQZLCacheStore::indexReaderGone(KQZLIndexReader* reader) {
  if (m_indexReader == reader) m_indexReader = nullptr;
}

bool KQZLCacheStore::writeCachedSection(KQZLIndexWriter& writer) {
  writer.beginSection("Cached", static_cast<int64_t>(m_byIdentifier.size()));
  for (KQZLCacheEntry* e = m_first; e != nullptr && writer.isGood(); e = e->next) {
    writer.beginItem(xstring("+"));
    writer.writeString("ID", e->identifier);
    writer.writeInt("FD", e->fileNumber);
    writer.writeInt("SZ", e->size);
    writer.writeString("TM", e->timeStamp);
  }
  writer.endSection();
  return writer.isGood();
}

bool KQZLCacheStore::readCachedSection(KQZLIndexReader& reader) {
  const int64_t count = reader.beginSection("Cached");
  if (count < 0) return false;
  bool incomplete = false;
  int64_t largest = 0;
  std::unordered_set<int64_t> claimed;
  for (int64_t i = 0; i < count; ++i) {
    reader.beginItem(xstring("+"));
    const xstring id = reader.readString("ID");
    int64_t fd = reader.readInt64("FD");
    const int64_t size = reader.readInt64("SZ");
    const xstring tm = reader.readString("TM");
    if (!reader.isGood()) break;
    if (fd > largest) largest = fd;
    // We never write a nil identifier or one twice: such an item is skipped,
    // and a file it names is left to the stray-file sweep.
    if (id.isNull() || findEntry(id) != nullptr) continue;
    if (fd < 0) fd = 0;
    if (fd > 0 && (claimed.count(fd) != 0 || !existsNoFollow(cacheFilePath(fd)))) {
      incomplete = incomplete || claimed.count(fd) == 0;
      fd = 0;
    }
    KQZLCacheEntry* e = newEntry(id, EntryIndex::hashOf(narrowView(id)));
    e->size = size < 0 ? 0 : size;
    e->timeStamp = tm;
    e->fileNumber = fd;
    if (fd > 0) {
      claimed.insert(fd);
      m_cachedTotal += e->size;
    }
  }
  if (largest >= m_nextContentNumber) m_nextContentNumber = largest + 1;
  reader.endSection();
  if (incomplete) report(kqzcc::KQZL_CACHE_INCOMPL, kqzccConflictSeverityWarning, xstring());
  if (reader.isGood()) removeStrayCacheFiles();
  return reader.isGood();
}

// ---- Download batches ----

std::string KQZLDownloadBatch::targetFor(KQZLCachedFile* record) {
  KQZLCacheEntry* e = record != nullptr ? record->entry() : nullptr;
  if (e == nullptr || e->fileNumber > 0 || e->pending > 0) return std::string();
  m_store->acquireEntry(e->identifier, false);
  e->pending = m_store->takeContentNumber();
  m_entries.push_back(e);
  return m_store->cacheFilePath(e->pending);
}

bool KQZLDownloadBatch::finish(bool commit) {
  for (KQZLCacheEntry* e : m_entries) {
    if (e->pending > 0) {
      const std::string path = m_store->cacheFilePath(e->pending);
      struct stat st;
      if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        if (commit) {
          m_store->makeRoom(st.st_size);
          e->fileNumber = e->pending;
          e->size = st.st_size;
          m_store->addCached(e->size);
        } else {
          m_store->eraseFile(path, false);
        }
      } else if (commit) {
        m_store->report(kqzcc::KQZL_FILE_EXISTS, kqzcc::kqzccConflictSeverityWarning, xstring(path.c_str()));
      }
      e->pending = 0;
    }
    m_store->releaseEntry(e, true, false);
  }
  m_entries.clear();
  return true;
}
