// Memory and pipe stores, their streams, file streams and the memory drives.
#include "basictk/unifiles/unimem.h"

#include <cstring>
#include <ctime>
#include <string>

#include "basictk/baselib/thr.h"
#include "basictk/baselib/ziz_base.h"

namespace {
constexpr const char kSourcePath[] = "basictk\\unifiles\\srcmem\\unimem";

bool clean_or_end(int32_t state) { return (state & ~kZizStateEnd) == 0; }
}  // namespace

// ---- uniMemStore ----

uniMemStore::uniMemStore() : m_time(static_cast<int64_t>(std::time(nullptr))) {
  m_stream.open(nullptr);
}

uniMemStore::~uniMemStore() { m_stream.close(); }

void uniMemStore::release() {
  if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

int64_t uniMemStore::size() { return m_stream.size(); }

bool uniMemStore::readAt(void* buffer, int64_t length, int64_t& position, int64_t& count) {
  if (!readRaw(buffer, length, position, count)) return false;
  position += count;
  return true;
}

bool uniMemStore::readRaw(void* buffer, int64_t length, int64_t position, int64_t& count) {
  lock();
  bool ok = false;
  count = 0;
  if (position >= 0 && position <= m_stream.size() && length >= 0) {
    m_stream.clearState(kZizStateEnd);
    m_stream.seek(position, std::ios_base::in);
    if (length > 0) count = m_stream.read(static_cast<char*>(buffer), length);
    ok = clean_or_end(m_stream.state());
    m_stream.clearState(kZizStateEnd);
  }
  unlock();
  return ok;
}

bool uniMemStore::write(const void* buffer, int64_t length, int64_t& position) {
  lock();
  bool ok = false;
  if (position >= 0 && position <= m_stream.size() && length >= 0) {
    m_stream.seek(position, std::ios_base::out);
    m_stream.write(static_cast<const char*>(buffer), length);
    m_stream.flush();
    ok = clean_or_end(m_stream.state());
    m_stream.clearState(kZizStateEnd);
    if (ok) position += length;
  }
  unlock();
  return ok;
}

bool uniMemStore::seek(int64_t& position) {
  lock();
  const int64_t end = m_stream.size();
  bool ok = false;
  if (position == -1) position = end;
  if (position >= 0 && position <= end) {
    m_stream.seek(position, std::ios_base::in);
    ok = clean_or_end(m_stream.state());
    if (ok) position = m_stream.tell(std::ios_base::in);
  }
  unlock();
  return ok;
}

// ---- uniPipeStore ----

bool uniPipeStore::readAt(void* buffer, int64_t length, int64_t& position, int64_t& count) {
  std::unique_lock<std::recursive_mutex> hold(m_mutex);
  for (;;) {
    const uint64_t seen = m_writes;
    if (!uniMemStore::readAt(buffer, length, position, count)) return false;
    if (count > 0 || length == 0 || m_closed || !thrIsThreadingEnabled()) return true;
    // Checked and waited for under the one lock: no write can slip between.
    m_changed.wait(hold, [&] { return m_closed || m_writes != seen; });
  }
}

bool uniPipeStore::write(const void* buffer, int64_t length, int64_t& position) {
  std::lock_guard<std::recursive_mutex> hold(m_mutex);
  const bool ok = uniMemStore::write(buffer, length, position);
  ++m_writes;
  m_changed.notify_all();
  return ok;
}

void uniPipeStore::markClosed() {
  std::lock_guard<std::recursive_mutex> hold(m_mutex);
  m_closed = 1;
  m_changed.notify_all();
}

bool uniPipeStore::closed() {
  std::lock_guard<std::recursive_mutex> hold(m_mutex);
  return m_closed != 0;
}

// ---- uniMemStream ----

uniMemStream::~uniMemStream() { closeIfOpen(); }

bool uniMemStream::read(void* buffer, int64_t length, int64_t& count) {
  m_ok = m_store != nullptr && m_store->readAt(buffer, length, m_position, count);
  return m_ok;
}

bool uniMemStream::peek(void* buffer, int64_t length, int64_t& count) {
  return m_store != nullptr && m_store->readRaw(buffer, length, m_position, count);
}

bool uniMemStream::write(const void* buffer, int64_t length) {
  m_ok = m_store != nullptr && m_store->write(buffer, length, m_position);
  return m_ok;
}

bool uniMemStream::tell(int64_t& position) {
  position = m_position;
  return m_ok;
}

bool uniMemStream::seek(int64_t position) {
  m_position = position;
  m_ok = m_store != nullptr && m_store->seek(m_position);
  return m_ok;
}

void uniMemStream::close() {
  if (m_store != nullptr) m_store->release();
  m_store = nullptr;
  m_position = 0;
  m_ok = 0;
  m_open = 0;
}

uniMemStore* uniMemStream::createStore() { return new uniMemStore; }

bool uniMemStream::openNew(const char* name, int32_t mode) {
  closeIfOpen();
  m_store = createStore();
  m_position = 0;
  m_ok = m_store->stream().good() ? 1 : 0;
  if (m_ok) setOpened(name, mode);
  return m_ok;
}

bool uniMemStream::openOn(uniMemStore* store, const char* name, int32_t mode) {
  closeIfOpen();
  m_store = store;
  m_position = 0;
  m_ok = store != nullptr ? 1 : 0;
  if (store == nullptr) return false;
  store->retain();
  setOpened(name ? name : "", mode);
  return true;
}

bool uniMemStream::openOnNode(zizNameNode* node, const char* name, int32_t mode) {
  if (node == nullptr) return false;
  zizCSBuf path;
  if (name == nullptr) path = zizNameTree::fullPath(node);
  return openOn(static_cast<uniMemStore*>(node->content()), name ? name : path.c_str(), mode);
}

uniMemStream* uni_new_mem_stream() {
  auto* s = new uniMemStream;
  s->openNew("", kUniRead | kUniWrite);
  return s;
}

// ---- uniPipeStream ----

uniPipeStream::~uniPipeStream() { closeIfOpen(); }

void uniPipeStream::close() {
  // The writer going away is the readers' end of data.
  if ((m_mode & kUniWrite) && m_store != nullptr) static_cast<uniPipeStore*>(m_store)->markClosed();
  uniMemStream::close();
}

uniMemStore* uniPipeStream::createStore() { return new uniPipeStore; }

// ---- uniFileStream ----

uniFileStream::~uniFileStream() { closeIfOpen(); }

bool uniFileStream::open(const char* fileName, int32_t mode) {
  closeIfOpen();
  int bits = kZizBinary;
  if (mode & kUniRead) bits |= kZizIn;
  if (mode & kUniWrite) bits |= kZizOut;
  m_file = new zizFileDevice;
  if (!m_file->open(fileName, bits, zizBinaryFormat())) {
    delete m_file;
    m_file = nullptr;
    return false;
  }
  setOpened(fileName, mode);
  return true;
}

bool uniFileStream::read(void* buffer, int64_t length, int64_t& count) {
  if (m_file == nullptr) return false;
  m_file->clearState(kZizStateEnd);
  count = length > 0 ? m_file->read(static_cast<char*>(buffer), length) : 0;
  const bool ok = clean_or_end(m_file->state());
  m_file->clearState(kZizStateEnd);
  return ok;
}

bool uniFileStream::write(const void* buffer, int64_t length) {
  if (m_file == nullptr) return false;
  m_file->write(static_cast<const char*>(buffer), length);
  return m_file->good();
}

bool uniFileStream::tell(int64_t& position) {
  if (m_file == nullptr) return false;
  position = m_file->tell();
  return position >= 0;
}

bool uniFileStream::seek(int64_t position) {
  if (m_file == nullptr) return false;
  if (position == -1)
    m_file->seekBy(0, std::ios_base::end);
  else
    m_file->seek(position);
  return m_file->good();
}

bool uniFileStream::seekFrom(int32_t origin, int64_t offset) {
  if (m_file == nullptr || origin < 0 || origin > 2) return false;
  static const std::ios_base::seekdir kDirs[3] = {std::ios_base::beg, std::ios_base::cur,
                                                  std::ios_base::end};
  m_file->seekBy(offset, kDirs[origin]);
  return m_file->good();
}

void uniFileStream::close() {
  if (m_file != nullptr) {
    m_file->close();
    delete m_file;
    m_file = nullptr;
  }
  m_open = 0;
}

// ---- uniTempFileStream ----

uniTempFileStream::~uniTempFileStream() { closeIfOpen(); }

void uniTempFileStream::close() {
  if (m_path.nameBuf().isEmptyBuf()) return;
  uniFileStream::close();
  m_path.removeTree();
  m_path = zizPath();
}

uniTempFileStream* uni_new_temp_stream(const char* prefix) {
  auto* s = new uniTempFileStream;
  // The reservation leaves an empty file; the stream creates its own.
  if (!s->m_path.makeTempName(prefix ? prefix : "") ||
      zizRemoveEntry(s->m_path.text()) != 0 ||
      !s->open(s->m_path.text(), kUniRead | kUniWrite)) {
    s->m_path = zizPath();
    delete s;
    return nullptr;
  }
  return s;
}

// ---- uniMemDrive ----

uniMemDrive::uniMemDrive(const char* driveName) : uniDrive(driveName) {}

uniMemDrive::~uniMemDrive() = default;

zizCSBuf uniMemDrive::treePath(const char* name) {
  std::string text = name ? name : "";
  for (char& c : text)
    if (c == '\\') c = '/';
  if (text.size() >= 2 && text[1] == '/') text.erase(0, 1);
  return zizCSBuf(text.c_str());
}

void uniMemDrive::nodeCreated(zizNameNode* node) {
  if (node->kind() == zizNameNode::kFile) node->setContent(createStoreForNode());
}

void uniMemDrive::nodeDestroyed(zizNameNode* node) {
  if (auto* store = static_cast<uniMemStore*>(node->content())) store->release();
  node->setContent(nullptr);
}

uniMemStore* uniMemDrive::createStoreForNode() { return new uniMemStore; }

uniMemStream* uniMemDrive::createStream() { return new uniMemStream; }

uniStream* uniMemDrive::openFile(const char* name, int32_t mode) {
  const zizCSBuf path = treePath(name);
  zizNameNode* node = m_tree.lookup(path.c_str());
  if (mode & kUniWrite) {
    if (node != nullptr && node->kind() == zizNameNode::kFolder) return nullptr;
    node = m_tree.insertPath(path.c_str());  // replaces a file of the name
  } else if (!(mode & kUniRead)) {
    zizFatalError("Unrecognized OpenMode", kSourcePath, __LINE__);
    return nullptr;
  }
  if (node == nullptr || node->kind() != zizNameNode::kFile) return nullptr;
  uniMemStream* stream = createStream();
  if (!stream->openOnNode(node, name, mode)) {
    delete stream;
    return nullptr;
  }
  return stream;
}

uniListingBase* uniMemDrive::openFolder(const char* name, const char* pattern, int32_t) {
  std::string path = treePath(name).c_str();
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path.empty()) path.push_back('/');
  zizNameNode* node = m_tree.lookup(path.c_str());
  zizNameFolder* folder = node ? node->asFolder() : nullptr;
  if (folder == nullptr) return nullptr;
  auto* listing = new uniListing;
  listing->reset(name ? name : "", pattern, 0);
  for (int i = 0; i < folder->childCount(); ++i) {
    zizNameNode* child = folder->child(i);
    if (child->kind() == zizNameNode::kFolder)
      listing->addFolder(child->name().c_str());
    else
      listing->addFile(child->name().c_str());
  }
  return listing;
}

bool uniMemDrive::makeDir(const char* name) {
  return m_tree.makeDirectory(treePath(name).c_str()) != nullptr;
}

bool uniMemDrive::removeDir(const char* name) { return m_tree.removePath(treePath(name).c_str()); }

bool uniMemDrive::deleteFile(const char* name) { return m_tree.removePath(treePath(name).c_str()); }

bool uniMemDrive::access(const char* name, int32_t mode) {
  return m_tree.lookup(treePath(name).c_str()) != nullptr && (mode & 1) == 0;
}

bool uniMemDrive::fileTimes(const char* name, int64_t times[3]) {
  zizNameNode* node = m_tree.lookup(treePath(name).c_str());
  if (node == nullptr) return false;
  int64_t t;
  if (zizNameFolder* folder = node->asFolder()) {
    t = folder->modified().seconds();
  } else {
    auto* store = static_cast<uniMemStore*>(node->content());
    if (store == nullptr) return false;
    t = store->time();
  }
  times[0] = times[1] = times[2] = t;
  return true;
}

bool uniMemDrive::fileSize(const char* name, int64_t& size) {
  zizNameNode* node = m_tree.lookup(treePath(name).c_str());
  if (node == nullptr) return false;
  if (node->asFolder()) {
    size = 512;
    return true;
  }
  auto* store = static_cast<uniMemStore*>(node->content());
  if (store == nullptr) return false;
  size = store->size();
  return true;
}

// ---- uniMemPipeDrive ----

uniMemPipeDrive::uniMemPipeDrive() : uniMemDrive("mempipe") {}
uniMemPipeDrive::~uniMemPipeDrive() = default;
uniMemStream* uniMemPipeDrive::createStream() { return new uniPipeStream; }
uniMemStore* uniMemPipeDrive::createStoreForNode() { return new uniPipeStore; }

uniMemDrive* uni_mem_drive() {
  static uniMemDrive drive;
  return &drive;
}

uniMemPipeDrive* uni_mempipe_drive() {
  static uniMemPipeDrive drive;
  return &drive;
}
