/*
 * Keeps one document file's two possible contents: a saved one that exists only on the client, and
 * a cache entry of the store that is acquired by identifier and may or may not have content on
 * disk. Saved content wins whenever both exist. New content is written to a numbered saving file,
 * moved into place by commitSaving, and after an accepted upload turned into cache content by
 * updateFromServer. Content handles count as readers of whichever content they were opened on, and
 * those counts decide when it may be dropped or converted. Each change of content also adjusts the
 * store's byte totals.
 */
#include "kqzcc/kqzccsrc/kqzl_cachedfile.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kqzcc/kqzccsrc/kqzcc_codes.h"
#include "kqzcc/kqzccsrc/kqzl_cacheindex.h"

namespace {

using kqzcc::kqzccConflictSeverityWarning;

bool same(const xstring& a, const xstring& b) { return a.equalsNarrow(b.narrowText()); }

// Uses lstat, so a symbolic link is not followed and counts as no regular file. The caller may
// read st only after a true result.
bool regularFile(const std::string& path, struct stat& st) {
  return !path.empty() && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

xstring fileTimeOf(const std::string& path) {
  struct stat st;
  if (!regularFile(path, st)) return xstring();
  return kqzl_time_text_of(static_cast<int64_t>(st.st_mtime));
}

}  // namespace

// ---- KQZLCachedFile ----

KQZLCachedFile::KQZLCachedFile(KQZLCachedFileOwner* document, const xstring& name, int32_t kind)
    : m_document(document), m_name(name), m_kind(kind), m_seen(true) {}

// A blank record for readIndex to fill; the kind stays -1 until then.
KQZLCachedFile::KQZLCachedFile(KQZLCachedFileOwner* document)
    : m_document(document), m_kind(-1), m_seen(false) {}

KQZLCachedFile::~KQZLCachedFile() {
  if (m_entry != nullptr) m_document->store()->releaseEntry(m_entry, false, false);
}

std::string KQZLCachedFile::savedPath() const { return m_document->savedPath(m_name, m_kind); }

// Empty when there is neither saved content nor a cache file; an entry with fileNumber 0 is known
// by identifier but has no content here.
std::string KQZLCachedFile::currentContentFile() const {
  if (m_saved) return savedPath();
  if (m_entry != nullptr && m_entry->fileNumber > 0)
    return m_document->store()->cacheFilePath(m_entry->fileNumber);
  return std::string();
}

int64_t KQZLCachedFile::size() const {
  if (m_saved) return m_saved->size;
  return m_entry != nullptr ? m_entry->size : 0;
}

xstring KQZLCachedFile::entryTimeStamp() const {
  return m_entry != nullptr ? m_entry->timeStamp : xstring();
}

xstring KQZLCachedFile::contentFileTime() const { return fileTimeOf(currentContentFile()); }

// Takes in the server's current version and returns whether the record or its entry changed. With
// handles from an upload, it also tries to turn the saved content into the content of the new
// entry.
bool KQZLCachedFile::updateFromServer(const xstring& identifier, int64_t size, const xstring& timeStamp,
                                      KQZLContentHandleList* handles) {
  if (identifier.isNull()) return false;
  KQZLCacheStore* store = m_document->store();
  bool changed = false;
  // Worked out before the entry is replaced below, since the upload step still needs to know
  // whether the server named a new version.
  const bool sameVersion = m_entry != nullptr && same(m_entry->identifier, identifier);
  if (m_entry != nullptr && !sameVersion) {
    // The store keeps the unused entry until it needs the room.
    store->releaseEntry(m_entry, false, false);
    m_entry = nullptr;
    changed = true;
  }
  if (m_entry == nullptr) m_entry = store->acquireEntry(identifier, false);
  // A size is taken only while the entry has none: 0 becomes 120, but a later 130 for the same
  // entry leaves 120.
  if (m_entry->size <= 0 && m_entry->size != size) {
    m_entry->size = size;
    changed = true;
  }
  if (!same(m_entry->timeStamp, timeStamp)) {
    m_entry->timeStamp = timeStamp;
    changed = true;
  }
  // The single reader allowed is the upload's own handle; with a second one, somebody else is
  // still reading the saved file.
  if (handles != nullptr && m_saved && m_saved->readers == 1) {
    if (KQZLContentHandle* handle = handles->take(this)) {
      // The server took the upload only when it names a new version; with
      // the version held before, the saved content is still the only copy.
      bool accepted = !sameVersion;
      if (accepted) {
        const std::string saved = savedPath();
        const int64_t bytes = m_saved->size;
        // The saved file stays on disk until an index without it is kept:
        // a kill before that finds it where the index on disk says.
        if (m_entry->fileNumber > 0) {
          // The cache holds that version already: the saved copy is redundant.
          store->dropAfterKeep(saved);
          store->addSaved(-bytes);
        } else {
          store->makeRoom(bytes);
          const int64_t number = store->takeContentNumber();
          // The content moves from one total to the other: for 500 bytes, saved falls by 500 and
          // cached rises by 500. The entry gets its file number only after the link succeeded, so
          // it never points at a file that was not made.
          if (store->linkFile(saved, store->cacheFilePath(number))) {
            store->dropAfterKeep(saved);
            store->addSaved(-bytes);
            m_entry->fileNumber = number;
            m_entry->size = bytes;
            m_entry->timeStamp = timeStamp;
            store->addCached(bytes);
          } else {
            // The saved content stays and the next update tries again.
            accepted = false;
          }
        }
      }
      if (accepted) {
        delete handle;
        m_saved.reset();
        changed = true;
      } else {
        // Not accepted: the handle goes back to the list, which owns it again, and the saved
        // content remains.
        handles->add(handle);
      }
    }
  }
  if (m_saved && m_saved->origin.isNull()) {
    m_saved->origin = identifier;
    changed = true;
  }
  return changed;
}

// Makes a finished saving file the saved content. Refused while the present saved content is in
// use; on a false return the record and the totals are as before.
bool KQZLCachedFile::commitSaving(KQZLSavingFile& saving) {
  if (savedInUse()) return false;
  KQZLCacheStore* store = m_document->store();
  const std::string from = saving.path();
  struct stat st;
  if (!regularFile(from, st)) {
    store->report(kqzcc::KQZL_FILE_EXISTS, kqzccConflictSeverityWarning, xstring(from.c_str()));
    return false;
  }
  const std::string to = savedPath();
  if (to.empty()) return false;
  // The old saved file is replaced in one step: a failed or killed commit
  // leaves the old content whole, and a committed one survives a power loss.
  if (!store->replaceFile(from, to)) return false;
  // The old size leaves the total before the new one enters: replacing 300 bytes by 450 gives -300
  // and +450, a first save just +450.
  if (m_saved) {
    store->addSaved(-m_saved->size);
  } else {
    m_saved = std::make_unique<KQZLSavedContent>();
    m_saved->origin = entryTimeStamp();
  }
  saving.markCommitted();
  m_saved->size = st.st_size;
  store->addSaved(m_saved->size);
  return true;
}

// True also when there was nothing to drop; false, with a conflict reported, while a handle still
// reads the content.
bool KQZLCachedFile::dropSaved() {
  if (!m_saved) return true;
  KQZLCacheStore* store = m_document->store();
  if (m_saved->readers > 0) {
    store->report(kqzcc::KQZL_DROP_FILE, kqzccConflictSeverityWarning, m_name);
    return false;
  }
  store->addSaved(-m_saved->size);
  store->eraseFile(savedPath(), false);
  m_saved.reset();
  return true;
}

bool KQZLCachedFile::forgetEntry() {
  if (m_entry == nullptr) return false;
  m_document->store()->releaseEntry(m_entry, true, false);
  m_entry = nullptr;
  return true;
}

// Only the content goes, and only if nobody reads it and no other record shares the entry; this
// record keeps its entry. The result is true either way, so it does not tell whether anything was
// dropped.
bool KQZLCachedFile::dropCachedIfUnused() {
  if (m_entry != nullptr && m_entry->readers == 0 && m_entry->references <= 1)
    m_document->store()->dropEntryContent(m_entry);
  return true;
}

// readIndex expects the same fields in the same order, with ORIG_ID present only when SAVED is
// true, so the two must change together.
bool KQZLCachedFile::writeIndex(KQZLIndexWriter& writer) {
  writer.writeString("NAME", m_name);
  writer.writeInt("KIND", m_kind);
  writer.writeBool("SAVED", hasSaved());
  if (m_saved) writer.writeString("ORIG_ID", m_saved->origin);
  writer.writeString("ID", m_entry != nullptr ? m_entry->identifier : xstring());
  return writer.isGood();
}

bool KQZLCachedFile::readIndex(KQZLIndexReader& reader) {
  KQZLCacheStore* store = m_document->store();
  m_name = reader.readString("NAME");
  m_kind = reader.readInt("KIND");
  const bool saved = reader.readBool("SAVED");
  xstring origin;
  if (saved) origin = reader.readString("ORIG_ID");
  const xstring id = reader.readString("ID");
  // Checked before any content is attached, so a damaged index adds nothing to the saved total and
  // acquires no entry.
  if (!reader.isGood()) return false;
  if (saved) {
    struct stat st;
    // The path depends on the name and kind just read. The size is not in the index and comes from
    // the file itself.
    const std::string path = savedPath();
    if (regularFile(path, st)) {
      m_saved = std::make_unique<KQZLSavedContent>();
      m_saved->origin = origin;
      m_saved->size = st.st_size;
      store->addSaved(m_saved->size);
    } else {
      // A drop or an accepted upload that the index had not caught up with:
      // this one saved content is gone, the rest of the cache is sound.
      store->report(kqzcc::KQZL_FILE_EXISTS, kqzccConflictSeverityWarning,
                    path.empty() ? m_name : xstring(path.c_str()));
    }
  }
  if (!id.isNull() && m_entry == nullptr) m_entry = store->acquireEntry(id, false);
  return true;
}

// ---- KQZLSavingFile ----

KQZLSavingFile::KQZLSavingFile(KQZLCacheStore* store)
    : m_number(store->takeSavingNumber()), m_store(store) {}

// A number below 1 means there is no file left to erase.
KQZLSavingFile::~KQZLSavingFile() {
  if (m_number >= 1) m_store->eraseFile(path(), true);
}

std::string KQZLSavingFile::path() const {
  if (m_number < 1) return std::string();
  char name[24];
  std::snprintf(name, sizeof name, "%" PRId64, m_number);
  return m_store->pathOf(kqzlSavingFolder, name);
}

int64_t KQZLSavingFile::size() const {
  struct stat st;
  return regularFile(path(), st) ? static_cast<int64_t>(st.st_size) : 0;
}

xstring KQZLSavingFile::fileTime() const { return fileTimeOf(path()); }

// ---- Content handles ----

KQZLContentHandle::KQZLContentHandle(KQZLCachedFile* record) : m_store(record->document()->store()) {
  // Saved content is preferred, as in currentContentFile. With neither content the handle stays
  // empty and contentPath gives an empty string.
  if (record->m_saved) {
    m_record = record;
    record->document()->addReference();
    ++record->m_saved->readers;
  } else if (record->contentInCache()) {
    m_entry = m_store->acquireEntry(record->m_entry->identifier, true);
  }
}

std::string KQZLContentHandle::contentPath() const {
  if (m_entry != nullptr) return m_entry->fileNumber > 0 ? m_store->cacheFilePath(m_entry->fileNumber) : std::string();
  if (m_record != nullptr) return m_record->savedPath();
  return std::string();
}

// Gives back exactly what the constructor took; a second call finds both pointers null and does
// nothing. The record is not touched after dropReference, because its document may not outlive
// that reference.
void KQZLContentHandle::release() {
  if (m_record != nullptr) {
    if (m_record->m_saved) --m_record->m_saved->readers;
    KQZLCachedFileOwner* document = m_record->document();
    m_record = nullptr;
    document->dropReference();
  }
  if (m_entry != nullptr) {
    m_store->releaseEntry(m_entry, false, true);
    m_entry = nullptr;
  }
}

KQZLContentHandleList::~KQZLContentHandleList() {
  for (KQZLContentHandle* h : m_handles) delete h;
}

void KQZLContentHandleList::add(KQZLContentHandle* handle) {
  if (handle != nullptr) m_handles.push_back(handle);
}

// Ownership passes to the caller, who must delete the handle or add it back. Null when no handle
// is on this record.
KQZLContentHandle* KQZLContentHandleList::take(KQZLCachedFile* record) {
  auto it = std::find_if(m_handles.begin(), m_handles.end(),
                         [record](KQZLContentHandle* h) { return h->record() == record; });
  if (it == m_handles.end()) return nullptr;
  KQZLContentHandle* h = *it;
  m_handles.erase(it);
  return h;
}

// Each handle on saved content is itself one reader, so 1 means unshared and 2 means someone else
// reads it too. Handles on cache entries do not count, and an empty list gives true.
bool KQZLContentHandleList::noneShared() const {
  for (KQZLContentHandle* h : m_handles)
    if (h->record() != nullptr && h->record()->savedContent() != nullptr &&
        h->record()->savedContent()->readers > 1)
      return false;
  return true;
}
