// Storages over the compound-file layout, kept in memory and written whole.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/ole/ole.h"
#include "platform/ole/ole_cfb.h"

namespace {

// The one in-memory document behind all Storage and Stream objects of an opened file. They share
// it by shared_ptr, so it lives as long as the last of them, and a change made through one is seen
// by the others at once.
struct StgDoc {
  std::string path;
  CfbEntry root;
  CfbEntry committed;  // what the file holds
  bool transacted = false;
  bool writable = false;
  // Set by every change to the tree, cleared when the file is written or the tree reverted.
  bool dirty = false;
};

bool write_all(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // write may take only part of the bytes, so the loop goes on from where it stopped; an
    // interrupted call is simply repeated.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

HRESULT write_file(StgDoc& doc) {
  std::string bytes;
  // The bytes are made before the file is opened, because O_TRUNC empties it: a tree that does not
  // fit leaves the old content in place.
  if (!cfb_write(doc.root, &bytes)) return STG_E_MEDIUMFULL;
  // There is no O_CREAT, so the file must still exist, and O_NOFOLLOW refuses a path whose last
  // part is a symbolic link.
  const int fd = ::open(doc.path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return STG_E_ACCESSDENIED;
  const bool ok = write_all(fd, bytes);
  ::close(fd);
  if (!ok) return STG_E_WRITEFAULT;
  // The committed copy moves on only after a full write, so Revert goes back to the last state
  // that was written successfully.
  doc.committed = doc.root;
  doc.dirty = false;
  return S_OK;
}

bool valid_name(const OLECHAR* name) {
  if (name == nullptr || name[0] == 0) return false;
  size_t n = 0;
  for (; name[n]; ++n)
    if (n >= 31 || name[n] == u'/' || name[n] == u'\\' || name[n] == u':' || name[n] == u'!') return false;
  return true;
}

// The node at a path of names below the root; null when it went.
CfbEntry* node_at(StgDoc& doc, const std::vector<std::u16string>& path) {
  // An empty path gives the root itself. The walk is repeated for every operation, since a kept
  // pointer could dangle once a children vector grows or shrinks or the tree is replaced.
  CfbEntry* e = &doc.root;
  for (const std::u16string& n : path) {
    e = e->child(n);
    if (e == nullptr) return nullptr;
  }
  return e;
}

// A storage element's bytes. A stream whose element went (destroyed, or
// the storage reverted) answers STG_E_REVERTED.
class Stream final : public ComStreamBase {
 public:
  Stream(std::shared_ptr<StgDoc> doc, std::vector<std::u16string> path, bool writable)
      : m_doc(std::move(doc)), m_path(std::move(path)), m_writable(writable) {}

  HRESULT Read(void* buffer, uint32_t size, uint32_t* done) override {
    if (done) *done = 0;
    CfbEntry* e = node_at(*m_doc, m_path);
    if (e == nullptr) return STG_E_REVERTED;
    if (buffer == nullptr && size) return E_POINTER;
    // A position beyond the end leaves nothing to read instead of wrapping below zero.
    const uint64_t left = m_at < e->data.size() ? e->data.size() - m_at : 0;
    const uint32_t take = static_cast<uint32_t>(std::min<uint64_t>(left, size));
    if (take) std::memcpy(buffer, e->data.data() + m_at, take);
    m_at += take;
    if (done) *done = take;
    // A short read still succeeds; S_FALSE means that nothing was left. With 10 bytes, position 8
    // and size 4, the first read gives 2 bytes and S_OK, the next gives 0 and S_FALSE.
    return take || size == 0 ? S_OK : S_FALSE;
  }
  HRESULT Write(const void* buffer, uint32_t size, uint32_t* done) override {
    if (done) *done = 0;
    if (!m_writable) return STG_E_ACCESSDENIED;
    CfbEntry* e = node_at(*m_doc, m_path);
    if (e == nullptr) return STG_E_REVERTED;
    if (buffer == nullptr && size) return E_POINTER;
    if (m_at + size > kCfbMaxFileBytes) return STG_E_MEDIUMFULL;
    // Growing fills the gap with zeros: with 10 bytes of data, 4 bytes written at position 20 make
    // the stream 24 long, and bytes 10 to 19 are zero.
    if (m_at + size > e->data.size()) e->data.resize(static_cast<size_t>(m_at + size));
    if (size) std::memcpy(e->data.data() + m_at, buffer, size);
    m_at += size;
    m_doc->dirty = true;
    if (done) *done = size;
    return S_OK;
  }
  // The position may go past the end, up to the file size limit; the stream itself grows only in
  // Write or SetSize.
  HRESULT Seek(int64_t move, uint32_t origin, uint64_t* position) override {
    CfbEntry* e = node_at(*m_doc, m_path);
    if (e == nullptr) return STG_E_REVERTED;
    // An unknown origin becomes -1, which the next check turns into an error.
    int64_t base = origin == STREAM_SEEK_SET ? 0
                   : origin == STREAM_SEEK_CUR ? static_cast<int64_t>(m_at)
                   : origin == STREAM_SEEK_END ? static_cast<int64_t>(e->data.size())
                                               : -1;
    if (base < 0 || (move < 0 && -move > base)) return STG_E_INVALIDFUNCTION;
    const int64_t to = base + move;
    if (to < 0 || static_cast<uint64_t>(to) > kCfbMaxFileBytes) return STG_E_INVALIDFUNCTION;
    m_at = static_cast<uint64_t>(to);
    if (position) *position = m_at;
    return S_OK;
  }
  HRESULT SetSize(uint64_t size) override {
    if (!m_writable) return STG_E_ACCESSDENIED;
    if (size > kCfbMaxFileBytes) return STG_E_MEDIUMFULL;
    CfbEntry* e = node_at(*m_doc, m_path);
    if (e == nullptr) return STG_E_REVERTED;
    // Cuts the data or extends it with zeros. The position does not move, so it can end up past
    // the end.
    e->data.resize(static_cast<size_t>(size));
    m_doc->dirty = true;
    return S_OK;
  }
  HRESULT Stat(uint64_t* size) override {
    CfbEntry* e = node_at(*m_doc, m_path);
    if (e == nullptr) return STG_E_REVERTED;
    if (size) *size = e->data.size();
    return S_OK;
  }

 private:
  // Private, so outside code cannot delete a stream directly.
  ~Stream() override = default;
  std::shared_ptr<StgDoc> m_doc;
  // Names instead of a pointer: if create replaces the element at this path, a stream opened
  // earlier finds the new one.
  std::vector<std::u16string> m_path;
  bool m_writable;
  uint64_t m_at = 0;
};

// A handle to one storage of the shared document. It holds no data itself; it only knows the path
// of its node.
class Storage final : public ComObject<IStorage> {
 public:
  Storage(std::shared_ptr<StgDoc> doc, std::vector<std::u16string> path)
      : m_doc(std::move(doc)), m_path(std::move(path)) {}

  // The mode argument is ignored here and in the next three methods. Whether writing is allowed
  // depends only on how the file was opened.
  HRESULT CreateStream(const OLECHAR* name, uint32_t, IStream** stream) override {
    return create(name, CfbEntry::kStream, stream, nullptr);
  }
  HRESULT OpenStream(const OLECHAR* name, uint32_t, IStream** stream) override {
    return open(name, CfbEntry::kStream, stream, nullptr);
  }
  HRESULT CreateStorage(const OLECHAR* name, uint32_t, IStorage** storage) override {
    return create(name, CfbEntry::kStorage, nullptr, storage);
  }
  HRESULT OpenStorage(const OLECHAR* name, uint32_t, IStorage** storage) override {
    return open(name, CfbEntry::kStorage, nullptr, storage);
  }
  HRESULT DestroyElement(const OLECHAR* name) override {
    if (!m_doc->writable) return STG_E_ACCESSDENIED;
    CfbEntry* self = node_at(*m_doc, m_path);
    if (self == nullptr) return STG_E_REVERTED;
    if (!valid_name(name)) return STG_E_INVALIDNAME;
    for (auto it = self->children.begin(); it != self->children.end(); ++it) {
      if (cfb_compare_names(it->name, name) == 0) {
        // Takes the whole subtree along. Objects still open on it no longer find their node and
        // answer STG_E_REVERTED.
        self->children.erase(it);
        m_doc->dirty = true;
        return S_OK;
      }
    }
    return STG_E_FILENOTFOUND;
  }
  HRESULT Commit(uint32_t) override {
    // Success here does not mean that anything reached the file; the changes stay in the shared
    // tree until the root commits.
    if (!m_path.empty()) return S_OK;  // the root writes the whole tree
    if (!m_doc->writable) return STG_E_ACCESSDENIED;
    return write_file(*m_doc);
  }
  HRESULT Revert() override {
    if (!m_doc->transacted) return S_OK;
    // Replaces the tree of the whole file even when called on a nested storage. Elements added
    // since the last commit are gone, and objects open on them answer STG_E_REVERTED.
    m_doc->root = m_doc->committed;
    m_doc->dirty = false;
    return S_OK;
  }
  HRESULT SetClass(REFCLSID clsid) override {
    if (!m_doc->writable) return STG_E_ACCESSDENIED;
    CfbEntry* self = node_at(*m_doc, m_path);
    if (self == nullptr) return STG_E_REVERTED;
    self->clsid = clsid;
    m_doc->dirty = true;
    return S_OK;
  }
  HRESULT GetClass(CLSID* clsid) override {
    CfbEntry* self = node_at(*m_doc, m_path);
    if (self == nullptr) return STG_E_REVERTED;
    if (clsid == nullptr) return E_POINTER;
    *clsid = self->clsid;
    return S_OK;
  }
  // The flag belongs to the document, so a change in any storage makes all of them dirty.
  HRESULT IsDirty() override { return m_doc->dirty ? S_OK : S_FALSE; }

 private:
  // The last reference went. A direct-mode file keeps what was written
  // without a commit.
  ~Storage() override {
    // In transacted mode uncommitted changes are dropped instead. A destructor cannot return the
    // result, so a caller who needs it must call Commit first.
    if (m_path.empty() && !m_doc->transacted && m_doc->writable && m_doc->dirty) write_file(*m_doc);
  }
  std::vector<std::u16string> child_path(const OLECHAR* name) const {
    std::vector<std::u16string> p = m_path;
    p.emplace_back(name);
    return p;
  }
  // Shared by CreateStream and CreateStorage, which each pass one output and leave the other null;
  // the type has to fit the output given. The output is cleared before any check, so it is null
  // after every failure.
  HRESULT create(const OLECHAR* name, CfbEntry::Type type, IStream** stream, IStorage** storage) {
    if (stream) *stream = nullptr;
    if (storage) *storage = nullptr;
    if (!stream && !storage) return E_POINTER;
    if (!m_doc->writable) return STG_E_ACCESSDENIED;
    if (!valid_name(name)) return STG_E_INVALIDNAME;
    CfbEntry* self = node_at(*m_doc, m_path);
    if (self == nullptr) return STG_E_REVERTED;
    // Keeps the tree within the depth that cfb_read accepts: a storage at depth 63 can still have
    // children, at depth 64, but one at depth 64 cannot.
    if (m_path.size() >= static_cast<size_t>(kCfbMaxDepth)) return STG_E_INVALIDNAME;
    CfbEntry* old = self->child(name);
    if (old != nullptr) {  // created anew: the old element goes
      *old = CfbEntry{};
      // Data, children and class id of the old element are already reset. The match ignores case,
      // so the spelling may change with the new name.
      old->name = name;
      old->type = type;
    } else {
      CfbEntry e;
      e.name = name;
      e.type = type;
      self->children.push_back(std::move(e));
    }
    m_doc->dirty = true;
    return hand_out(name, stream, storage);
  }
  HRESULT open(const OLECHAR* name, CfbEntry::Type type, IStream** stream, IStorage** storage) {
    if (stream) *stream = nullptr;
    if (storage) *storage = nullptr;
    if (!stream && !storage) return E_POINTER;
    if (!valid_name(name)) return STG_E_INVALIDNAME;
    CfbEntry* self = node_at(*m_doc, m_path);
    if (self == nullptr) return STG_E_REVERTED;
    CfbEntry* e = self->child(name);
    // An element of the other type is reported just like a missing one.
    if (e == nullptr || e->type != type) return STG_E_FILENOTFOUND;
    // Passes on the stored spelling, not the caller's.
    return hand_out(e->name.c_str(), stream, storage);
  }
  HRESULT hand_out(const OLECHAR* name, IStream** stream, IStorage** storage) {
    // The path is copied and the document shared, so the new object does not depend on this
    // storage staying alive.
    if (stream) *stream = new Stream(m_doc, child_path(name), m_doc->writable);
    if (storage) *storage = new Storage(m_doc, child_path(name));
    return S_OK;
  }

  std::shared_ptr<StgDoc> m_doc;
  std::vector<std::u16string> m_path;  // empty: the file's root
};

}  // namespace

HRESULT StgCreateDocfile(const char* path, uint32_t mode, IStorage** storage) {
  if (storage == nullptr) return E_POINTER;
  *storage = nullptr;
  if (path == nullptr || path[0] == 0) return STG_E_INVALIDNAME;
  // With STGM_CREATE an existing file is emptied; without it O_EXCL makes the open fail if the
  // name is taken. The mode 0600 lets only the owner read and write a new file.
  const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | ((mode & STGM_CREATE) ? O_TRUNC : O_EXCL);
  const int fd = ::open(path, flags, 0600);
  if (fd < 0) return errno == EEXIST ? STG_E_FILEALREADYEXISTS : STG_E_ACCESSDENIED;
  ::close(fd);
  auto doc = std::make_shared<StgDoc>();
  doc->path = path;
  doc->root.type = CfbEntry::kRoot;
  doc->transacted = (mode & STGM_TRANSACTED) != 0;
  doc->writable = true;
  // An empty compound file is written at once, so the path holds a readable storage before the
  // first commit, and this empty tree is what Revert goes back to.
  const HRESULT hr = write_file(*doc);
  if (FAILED(hr)) return hr;
  *storage = new Storage(doc, {});
  return S_OK;
}

HRESULT StgOpenStorage(const char* path, uint32_t mode, IStorage** storage) {
  if (storage == nullptr) return E_POINTER;
  *storage = nullptr;
  if (path == nullptr || path[0] == 0) return STG_E_INVALIDNAME;
  const int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? STG_E_FILENOTFOUND : STG_E_ACCESSDENIED;
  struct stat st{};
  // The opened descriptor is examined, not the path, so the checks apply to the very file that is
  // read. The size limit comes before the buffer is allocated.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
      static_cast<uint64_t>(st.st_size) > kCfbMaxFileBytes) {
    ::close(fd);
    return STG_E_INVALIDHEADER;
  }
  std::string bytes(static_cast<size_t>(st.st_size), '\0');
  size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    // Ends on an error or an early end of file. The buffer is then cut to what was read, and
    // cfb_read decides whether that is still a valid file.
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  bytes.resize(got);
  auto doc = std::make_shared<StgDoc>();
  if (!cfb_read(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &doc->root, nullptr))
    return STG_E_INVALIDHEADER;
  doc->path = path;
  // Both trees start equal, so a transacted document can revert before its first commit.
  doc->committed = doc->root;
  doc->transacted = (mode & STGM_TRANSACTED) != 0;
  // Only the mode is looked at, as the file was opened for reading; missing write permission shows
  // up later, when Commit fails with STG_E_ACCESSDENIED.
  doc->writable = (mode & (STGM_WRITE | STGM_READWRITE)) != 0;
  *storage = new Storage(doc, {});
  return S_OK;
}

HRESULT WriteClassStg(IStorage* storage, REFCLSID clsid) {
  // Setting the class only changes the tree in memory and marks it dirty; it reaches the file with
  // the next write.
  return storage ? storage->SetClass(clsid) : E_INVALIDARG;
}

HRESULT ReadClassStg(IStorage* storage, CLSID* clsid) {
  return storage ? storage->GetClass(clsid) : E_INVALIDARG;
}
