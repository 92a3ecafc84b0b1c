// The imitation content loader, its downloaders and its uploaders.
#include "kqzctst/kqzctstsrc/kqzctst_loader.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <sys/random.h>
#include <unistd.h>

#include "basictk/baselib/ziz_reason.h"
#include "kqzcc/kqzccsrc/kqzcc_codes.h"
#include "kqzcc/kqzccsrc/kqzl_loader_http.h"
#include "kqzctst/kqzctstsrc/kqzctst_int.h"
#include "zaz/cipstd/xexception.h"

namespace {

// The uploader's file names: "kqzctst%04d-%016x" of 0 .. 9999 and 64
// random bits. A name is the content's identifier for the clients' caches,
// so one that was removed must never come back for other contents: the
// number alone would be taken again once its file went.
constexpr int kMaxContentFiles = 10000;

uint64_t randomWord() {
  uint64_t w = 0;
  if (::getrandom(&w, sizeof w, 0) != static_cast<ssize_t>(sizeof w)) {
    // No entropy source: the clock still separates names over time.
    w = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) * 0x9e3779b97f4a7c15ull;
  }
  return w;
}

bool given(const char* text) { return text != nullptr && text != XTEXT_NULL && text != XTEXT_UNSET && *text; }

xstring textOf(const char* text) { return given(text) ? xstring(text) : xstring(); }

// "first" or "first/second".
std::string keyOf(const char* first, const char* second) {
  std::string key = given(first) ? first : "";
  if (given(second)) key += std::string("/") + second;
  return key;
}

// Copies the whole file; false (and the target removed when made here) on
// any failure.
bool copyFile(const std::string& from, int to) {
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  char buf[65536];
  bool ok = true;
  for (;;) {
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    for (ssize_t done = 0; ok && done < n;) {
      ssize_t w = ::write(to, buf + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) ok = false;
      else done += w;
    }
    if (!ok) break;
  }
  ::close(in);
  return ok;
}

bool copyFileTo(const std::string& from, const std::string& to) {
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out < 0) return false;
  bool ok = copyFile(from, out);
  if (::close(out) != 0) ok = false;
  return ok;
}

// The current names of a document: the generic's name and the instance's,
// or the plain model name and none.
xstring currentNameOf(jzvc::DXRDocInfo* d) {
  if (d == nullptr) return xstring();
  return d->GenericName().isNull() ? d->ModelName() : d->GenericName();
}
xstring currentSubNameOf(jzvc::DXRDocInfo* d) {
  if (d == nullptr || d->GenericName().isNull()) return xstring();
  return d->ModelName();
}

class Downloader : public jzvcldDownloader {
 public:
  Downloader(jzvcTestDB* db, std::string workspace, bool byWorkspace)
      : m_db(db), m_workspace(std::move(workspace)), m_pending(jzvc::SeqItem::_create()) {
    if (!byWorkspace) m_names = stringdict::create();
  }

  bool registerName(const char* objectId, const char* name, const char* subName) override {
    if (!m_names) return false;
    std::string key = keyOf(name, subName);
    xstring known;
    if (m_names->get(key.c_str(), known)) return kqzctstSameText(known, textOf(objectId));
    m_names->set(key.c_str(), textOf(objectId));
    return true;
  }

  bool beginItem(const char* name, const char* subName) override {
    if (m_current) return false;
    if (m_names) {
      xstring id = lookupId(name, subName);
      if (id.isNull()) return false;
      m_current = m_db->lookupByObjID(id);
    } else {
      m_current = m_db->lookupWSDoc(textOf(given(subName) ? subName : name), m_workspace);
    }
    m_items = m_current ? m_current->ContentItems() : nullptr;
    return static_cast<bool>(m_current);
  }

  bool endItem() override {
    if (!m_current) return false;
    m_current = nullptr;
    m_items = nullptr;
    return true;
  }

  xstring currentName() override { return currentNameOf(m_current.get()); }
  xstring currentSubName() override { return currentSubNameOf(m_current.get()); }

  xstring lookupId(const char* name, const char* subName) override {
    xstring id;
    if (!m_names || !m_names->get(keyOf(name, subName).c_str(), id)) return xstring();
    return id;
  }

  bool queueOpen(const char* thirdName, int32_t kind) override {
    if (!m_items) return false;
    if (m_pending->getarraysize() != 0 && m_streamOpened) return false;
    m_streamOpened = false;
    xptr<jzvc::DocItem> item = findItem(thirdName, kind);
    if (item) {
      m_pending->append(item);
      return true;
    }
    if (supportedND(thirdName, kind)) m_pending->append(xptr<jzvc::DocItem>());
    return false;
  }

  zizFileDevice* openItem(const char* thirdName, int32_t kind, jzvcldCloseListener* listener) override {
    if (!m_items) return nullptr;
    xptr<jzvc::DocItem> item;
    if (m_pending->getarraysize() == 0) {
      item = findItem(thirdName, kind);
      if (!item && !supportedND(thirdName, kind)) return nullptr;
    } else {
      xptr<jzvc::DocItem> oldest = m_pending->get(0);
      bool matches = oldest ? oldest->Kind() == kind && oldest->Name().equalsNarrow(thirdName)
                            : supportedND(thirdName, kind);
      if (!matches) return nullptr;
      item = oldest;
      m_pending->removerange(0, 1);
    }
    m_streamOpened = true;
    std::string path = pathOf(item.get());
    if (path.empty()) return nullptr;
    auto* stream = new jzvcldFileStream(listener);
    if (!stream->open(path.c_str(), kZizIn | kZizBinary, zizBinaryFormat())) {
      stream->setListener(nullptr);
      delete stream;
      return nullptr;
    }
    return stream;
  }

  bool queueFetch(const char* thirdName, int32_t kind, const char* target) override {
    if (!m_items || !given(target)) return false;
    xptr<jzvc::DocItem> item = findItem(thirdName, kind);
    if (item) {
      std::string from = pathOf(item.get());
      return !from.empty() && copyFileTo(from, target);
    }
    if (supportedND(thirdName, kind)) {
      int fd = ::open(target, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
      if (fd >= 0) ::close(fd);
    }
    return false;
  }

  bool hasQueuedOpen() override { return m_pending->getarraysize() != 0; }
  xstring nextQueuedThirdName() override {
    if (m_pending->getarraysize() == 0) return xstring();
    xptr<jzvc::DocItem> oldest = m_pending->get(0);
    return oldest ? oldest->Name() : xstring();
  }
  int32_t nextQueuedKind() override {
    if (m_pending->getarraysize() == 0) return -1;
    xptr<jzvc::DocItem> oldest = m_pending->get(0);
    return oldest ? oldest->Kind() : -1;
  }

  // Copies were made when they were queued: nothing is left to fetch.
  xptr<jzvc::Result> runFetch() override {
    if (m_fetched) return nullptr;
    m_fetched = true;
    return xptr<jzvc::Result>(new jzvc::Result_i(-1, nullptr, nullptr));
  }

 private:
  xptr<jzvc::DocItem> findItem(const char* name, int32_t kind) {
    for (xint i = 0; m_items && i < m_items->getarraysize(); ++i) {
      xptr<jzvc::DocItem> item = m_items->get(i);
      if (item && item->Kind() == kind && item->Name().equalsNarrow(given(name) ? name : nullptr)) return item;
    }
    return nullptr;
  }

  bool supportedND(const char* name, int32_t kind) {
    if (kind != jzvcldKindND || !given(name)) return false;
    if (!m_ndNames) {
      m_ndNames = stringseq::create();
      xptr<stringdict> types = m_db->getSupportedNDTypes(1);
      for (xint i = 0; types && i < types->count(); ++i) {
        xstring value;
        if (types->valueAt(i, value)) m_ndNames->append(value);
      }
    }
    for (xint i = 0; i < m_ndNames->count(); ++i) {
      if (m_ndNames->get(i).equalsNarrow(name)) return true;
    }
    return false;
  }

  // The item's file, or the empty file "empty" (made when missing) for
  // supported neutral data without an item; "" for a content id that is
  // not a plain file name.
  std::string pathOf(jzvc::DocItem* item) {
    std::string dir = text(m_db->directory());
    if (item == nullptr) {
      std::string empty = kqzctstJoin(dir, "empty");
      int fd = ::open(empty.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
      if (fd >= 0) ::close(fd);
      return empty;
    }
    if (!kqzctstPlainFileName(item->ContentID())) return "";
    return kqzctstJoin(dir, item->ContentID().narrowText());
  }

  static std::string text(const xstring& s) { return s.isNull() ? "" : s.narrowText(); }

  jzvcTestDB* m_db;
  std::string m_workspace;
  xptr<jzvc::SeqItem> m_pending;  // announced, oldest first; null: neutral data without an item
  xptr<jzvc::DXRDocInfo> m_current;
  xptr<jzvc::SeqItem> m_items;
  bool m_streamOpened = false;
  bool m_fetched = false;
  xptr<stringdict> m_names;   // name key -> ObjID; only when not by workspace
  xptr<stringseq> m_ndNames;  // the supported neutral-data item names
};

class Uploader : public jzvcldUploader {
 public:
  Uploader(jzvcTestDB* db, std::string workspace, xptr<jzvc::DictDocNamingInstruction> naming)
      : m_db(db),
        m_workspace(std::move(workspace)),
        m_naming(std::move(naming)),
        m_saved(jzvc::SeqDXRDocInfo::_create()) {}
  ~Uploader() override {
    for (const std::string& name : m_made) m_db->releaseContentFile(name);
  }

  bool beginItem(const char* name, const char* subName) override {
    if (m_current || !m_saved) return false;
    xstring model = textOf(given(subName) ? subName : name);
    xstring generic = given(subName) ? textOf(name) : xstring();
    for (xint i = 0; i < m_saved->getarraysize(); ++i) {
      if (kqzctstSameText(m_saved->get(i)->ModelName(), model)) {
        m_current = m_saved->get(i);
        m_index = i;
        return true;
      }
    }
    m_current = xptr<jzvc::DXRDocInfo>(new jzvc::DXRWSDocInfo_i(model, generic, xstring(), xstring(), xstring(),
                                                                nullptr, xptr<jzvc::SeqItem>(jzvc::SeqItem::_create()),
                                                                0, 0));
    m_index = m_saved->getarraysize();
    m_saved->append(m_current);
    return true;
  }

  bool endItem() override {
    if (!m_current || !m_saved) return false;
    xptr<jzvc::SeqItem> items = m_current->ContentItems();
    if (!items || items->getarraysize() == 0) m_saved->removerange(m_index, m_index + 1);
    m_current = nullptr;
    m_index = -1;
    return true;
  }

  xstring currentName() override { return currentNameOf(m_current.get()); }
  xstring currentSubName() override { return currentSubNameOf(m_current.get()); }

  zizFileDevice* addItem(const char* thirdName, int32_t kind, jzvcldCloseListener* listener) override {
    std::string name;
    int fd = newFile(thirdName, kind, &name);
    if (fd < 0) return nullptr;
    auto* stream = new jzvcldFileStream(listener);
    stream->openDescriptor(fd, kqzctstJoin(dir(), name).c_str(), kZizOut | kZizBinary, zizBinaryFormat());
    return stream;
  }

  bool addFile(const char* thirdName, int32_t kind, const char* path) override {
    if (!given(path)) return false;
    std::string name;
    int fd = newFile(thirdName, kind, &name);
    if (fd < 0) return false;
    bool ok = copyFile(path, fd);
    if (::close(fd) != 0) ok = false;
    if (!ok) {
      // An item whose contents did not arrive is no item.
      xptr<jzvc::SeqItem> items = m_current->ContentItems();
      items->removerange(items->getarraysize() - 1, items->getarraysize());
      ::unlink(kqzctstJoin(dir(), name).c_str());
    }
    return ok;
  }

  xptr<jzvc::Result> run() override {
    if (!m_saved) return xptr<jzvc::Result>(new jzvc::Result_i(-1, nullptr, nullptr));
    // The contents reach the disk before any list that names them.
    for (const std::string& name : m_made) {
      int fd = ::open(kqzctstJoin(dir(), name).c_str(), O_RDONLY | O_CLOEXEC);
      if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
      }
    }
    xptr<jzvc::SeqDXRDocInfo> saved = m_saved;
    m_saved = nullptr;
    m_current = nullptr;
    try {
      return m_db->recordContents(saved.get(), m_naming.get(), m_workspace);
    } catch (...) {
      xstring what = caughtText();
      xptr<jzvc::SeqConflict> failures(jzvc::SeqConflict::_create());
      xptr<stringseq> to(stringseq::create());
      to->append(what);
      failures->append(xptr<jzvc::Conflict>(
          new jzvc::Conflict_i(3, xstring(kqzcc::JZVCLD_ZAZ_EXCEPTION),
                               xstring(jzvcld_table_message(kqzcc::JZVCLD_ZAZ_EXCEPTION)), to, nullptr)));
      return xptr<jzvc::Result>(new jzvc::Result_i(-1, nullptr, failures));
    }
  }

 private:
  static xstring caughtText() {
    try {
      throw;
    } catch (xobject* e) {
      xrcptr held = xrcptr::adopting(e);
      ciplib::XNativeException* n = ciplib::XNativeException::_cast(e);
      if (n != nullptr) return n->StringRep();
      ciplib::XException* x = ciplib::XException::_cast(e);
      return x != nullptr ? x->Description() : xstring("nil");
    } catch (...) {
      return xstring("Unknown C++ exception");
    }
  }

  std::string dir() {
    xstring d = m_db->directory();
    return d.isNull() ? "" : d.narrowText();
  }

  // A new content file, created exclusively, with its item appended to the
  // current document: its descriptor, or -1.
  int newFile(const char* thirdName, int32_t kind, std::string* name) {
    if (!m_current || !m_saved) return -1;
    std::string folder = dir();
    for (;;) {
      if (++m_counter >= kMaxContentFiles) {
        zizReasonSet("more than 10000 content files in %s: remove them", folder.c_str());
        return -1;
      }
      char buf[40];
      std::snprintf(buf, sizeof buf, "kqzctst%04d-%016" PRIx64, m_counter, randomWord());
      // Held before it exists, so that no clean-up takes it meanwhile.
      m_db->holdContentFile(buf);
      int fd = ::open(kqzctstJoin(folder, buf).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd < 0) {
        m_db->releaseContentFile(buf);
        if (errno == EEXIST) continue;
        return -1;
      }
      *name = buf;
      m_made.push_back(buf);
      xptr<jzvc::SeqItem> items = m_current->ContentItems();
      items->append(xptr<jzvc::DocItem>(
          new jzvc::DocItem_i(kind, textOf(thirdName), xstring(buf), 0, kqzctstTimeStamp())));
      return fd;
    }
  }

  jzvcTestDB* m_db;
  std::string m_workspace;
  xptr<jzvc::DictDocNamingInstruction> m_naming;
  xptr<jzvc::DXRDocInfo> m_current;
  xint m_index = -1;
  xptr<jzvc::SeqDXRDocInfo> m_saved;
  int m_counter = -1;
  std::vector<std::string> m_made;
};

// Opening the database may raise (no cache folder, folder in use).
bool opened(jzvcTestDB* db) {
  try {
    db->open();
    return true;
  } catch (...) {
    kqzctstReportException();
    return false;
  }
}

}  // namespace

bool kqzctstPlainFileName(const xstring& contentID) {
  if (contentID.isNull()) return false;
  const char* n = contentID.narrowText();
  if (n == nullptr || *n == '\0' || std::strcmp(n, ".") == 0 || std::strcmp(n, "..") == 0) return false;
  return std::strchr(n, '/') == nullptr;
}

jzvcTestLoader::~jzvcTestLoader() {
  for (jzvcldDownloader* d : m_downloaders) delete d;
  for (jzvcldUploader* u : m_uploaders) delete u;
}

jzvcldDownloader* jzvcTestLoader::newDownloader(bool byWorkspace, xptr<stringseq>) {
  if (!opened(m_db)) return nullptr;
  jzvcldDownloader* d = new Downloader(m_db, m_workspace, byWorkspace);
  m_downloaders.push_back(d);
  return d;
}

void jzvcTestLoader::releaseDownloader(jzvcldDownloader* downloader) {
  auto it = std::find(m_downloaders.begin(), m_downloaders.end(), downloader);
  if (it == m_downloaders.end()) return;
  m_downloaders.erase(it);
  delete downloader;
}

jzvcldUploader* jzvcTestLoader::newUploader(xptr<jzvc::DictDocNamingInstruction> namingInstructions,
                                            xptr<jzvc::SeqResolution>) {
  if (!opened(m_db)) return nullptr;
  jzvcldUploader* u = new Uploader(m_db, m_workspace, std::move(namingInstructions));
  m_uploaders.push_back(u);
  return u;
}

void jzvcTestLoader::releaseUploader(jzvcldUploader* uploader) {
  auto it = std::find(m_uploaders.begin(), m_uploaders.end(), uploader);
  if (it == m_uploaders.end()) return;
  m_uploaders.erase(it);
  delete uploader;
}
