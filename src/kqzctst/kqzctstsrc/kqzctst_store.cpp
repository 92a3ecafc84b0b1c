// The imitation database's folder: its lock, the list files with their
// commit mark, and the clean-up of content files that no document names.
//
// A save writes the temporaries of the operation's workspace list and of
// ".outside" (".inside.new" or ".inside-HASH.new", ".outside.new"), syncs
// them, then renames ".commit.new" to ".commit": from that rename on the
// new pair is the current one. The temporaries then replace the lists and
// the mark goes. Whoever finds a mark (the next open, or the next save)
// finishes those renames first; temporaries without a mark are an
// interrupted save and are dropped.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cctype>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <iostream>
#include <set>
#include <sstream>
#include <vector>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "basictk/baselib/ziz_fileops.h"
#include "basictk/baselib/ziz_reason.h"
#include "basictk/baselib/ziz_stream.h"
#include "kqzctst/kqzctstsrc/kqzctst_codes.h"
#include "kqzctst/kqzctstsrc/kqzctst_int.h"
#include "servertypes/stmachinery.h"
#include "zaz/cipsoap/zazsoapcodec.h"
#include "zaz/cipstd/xexception.h"

namespace {

const char kInside[] = ".inside";
const char kOutside[] = ".outside";
const char kMark[] = ".commit";
const char kNew[] = ".new";
const char kWorkspaces[] = ".workspaces";
// Bounds of the workspace names a file may hold.
constexpr size_t kMaxWorkspaceName = 255;
constexpr size_t kMaxWorkspaces = 10000;
// The list files a load reads whole; larger ones are not lists of ours.
constexpr off_t kMaxListBytes = off_t(1) << 30;

bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// The temporaries of list files in the folder (".inside.new",
// ".inside-HASH.new", ".outside.new"), by name.
std::vector<std::string> listTemporaries(const std::string& dir) {
  std::vector<std::string> found;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return found;
  while (dirent* e = ::readdir(d)) {
    const std::string n = e->d_name;
    const bool list = n == std::string(kOutside) + kNew || n == std::string(kInside) + kNew ||
                      (n.size() == std::strlen(kInside) + 17 + std::strlen(kNew) &&
                       n.compare(0, std::strlen(kInside) + 1, std::string(kInside) + "-") == 0 &&
                       n.compare(n.size() - std::strlen(kNew), std::string::npos, kNew) == 0);
    if (list) found.push_back(n);
  }
  ::closedir(d);
  return found;
}

bool isDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool readWhole(const std::string& path, std::string& out) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxListBytes) {
    ::close(fd);
    return false;
  }
  out.clear();
  out.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
    if (static_cast<off_t>(out.size()) > kMaxListBytes) {
      ::close(fd);
      return false;
    }
  }
  ::close(fd);
  return true;
}

// The list in the file; raises for a file that holds anything else. Every
// element must be a document of the list's kinds with a model name, since
// every rule relies on that. The same walk raises *nextId past every
// document's number.
// The bytes of a list read where they lie (the reader only puts back bytes
// it took, which needs no writing).
class ListBytes : public std::streambuf {
 public:
  explicit ListBytes(const std::string& bytes) {
    char* p = const_cast<char*>(bytes.data());
    setg(p, p, p + bytes.size());
  }
};

xptr<jzvc::SeqDXRDocInfo> readList(zazSoapSerializer* serializer, const std::string& bytes, bool workspace,
                                   int32_t* nextId) {
  ListBytes buf(bytes);
  zizIStream in;
  zizStreamAttach(in, &buf, zizTextFormat());
  // The file was read whole under the list's own cap, not a server's answer.
  xany value = serializer->deserialize(in, static_cast<int64_t>(bytes.size()) + 1);
  xptr<jzvc::SeqDXRDocInfo> list;
  stToObject(value, list);
  if (!list) return xptr<jzvc::SeqDXRDocInfo>(jzvc::SeqDXRDocInfo::_create());
  for (xint i = 0; i < list->getarraysize(); ++i) {
    xptr<jzvc::DXRDocInfo> d = list->get(i);
    bool kindOK = d && (jzvc::DXRJZVDocInfo::_cast(d.get()) != nullptr ||
                        (workspace && jzvc::DXRWSDocInfo::_cast(d.get()) != nullptr));
    if (!kindOK || d->ModelNameRef().isNull() || !d->ContentItemsRef()) {
      xraiseNative("Not a document list of the imitation database");
    }
    int32_t id = 0;
    if (d->ObjIDRef().scanInt(&id) && id >= *nextId && id < INT32_MAX) *nextId = id + 1;
  }
  return list;
}

}  // namespace

std::string jzvcTestDB::workspaceFile(const std::string& workspace) const {
  if (workspace == m_home) return kInside;
  uint64_t hash = 0xcbf29ce484222325ull;
  for (unsigned char c : workspace) hash = (hash ^ c) * 0x100000001b3ull;
  char name[40];
  std::snprintf(name, sizeof name, "%s-%016" PRIx64, kInside, hash);
  return name;
}

std::string kqzctstListBytes(jzvc::SeqDXRDocInfo* list) {
  zazPooledSerializer serializer;
  std::stringbuf buf;
  zizOStream out;
  zizStreamAttach(out, &buf, zizTextFormat());
  xany value;
  value.assignObject(list);
  serializer->serialize(out, value);
  out.flush();
  return buf.str();
}

void jzvcTestDB::open(const xstring& cacheDirectory) {
  thrLockGuard g(m_openLock);
  if (!m_dbDirectory.isNull()) return;
  const char* cache = cacheDirectory.isNull() ? nullptr : cacheDirectory.narrowText();
  // The connector answers "???" when it has no cache: a folder named so in
  // the working folder is no place for documents.
  if (cache == nullptr || *cache == '\0' || std::strcmp(cache, "???") == 0) {
    xraiseNative("No local cache directory for the immitation database");
  }
  std::string dir = kqzctstJoin(cache, "DB");
  bool existed = isDirectory(dir);
  if (!existed && !zizMakeFolders(dir)) {
    xraiseNative((std::string("Cannot create the immitation database folder ") + dir).c_str());
  }
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int why = errno;
    if (fd >= 0) ::close(fd);
    if (fd >= 0 && why == EWOULDBLOCK)
      zizReasonSet("the imitation database in %s is in use by another program (it holds the folder's flock)",
                   dir.c_str());
    else
      zizReasonSet("the imitation database folder %s does not open: %s", dir.c_str(), std::strerror(why));
    xraiseNative((std::string("The immitation database is in use by another: ") + dir).c_str());
  }
  m_folderLock = fd;
  m_dbDirectory = dir.c_str();
  thrLockGuard lists(m_lock);
  if (!existed) {
    reset();
    m_cleanContent = true;
  } else if (load()) {
    m_cleanContent = true;
  } else {
    zizDebugReport(";Database immitation assumed empty");
    // Content files may belong to lists kept aside or not yet rolled
    // forward: they stay unless there were no lists at all.
    m_cleanContent = !m_keptAside && !exists(kqzctstJoin(dir, kInside)) && !exists(kqzctstJoin(dir, kOutside)) &&
                     !exists(kqzctstJoin(dir, kMark));
  }
  loadWorkspaces();
  loadWorkspaceLists();
  // Content that a process killed between its upload and its save left
  // behind: no list names it, and nothing is held before the first call.
  removeUnnamedContent();
}

void jzvcTestDB::loadWorkspaces() {
  std::string bytes;
  const std::string path = kqzctstJoin(m_dbDirectory.narrowText(), kWorkspaces);
  if (!exists(path)) return;
  if (!readWhole(path, bytes)) {
    zizDebugReport("The workspaces of the immitation database in %s cannot be read", path.c_str());
    return;
  }
  thrLockGuard g(m_idLock);
  std::set<std::string> files{workspaceFile(kJzvcTestDefaultWorkspace)};
  size_t at = 0;
  while (at < bytes.size() && m_wsConnectionIDs.size() <= kMaxWorkspaces) {
    size_t end = bytes.find('\n', at);
    if (end == std::string::npos) end = bytes.size();
    const std::string name = bytes.substr(at, end - at);
    // A name whose list file another holds was never made here.
    if (!name.empty() && name.size() <= kMaxWorkspaceName && files.insert(workspaceFile(name)).second)
      m_wsConnectionIDs.emplace(name, xstring(""));
    at = end + 1;
  }
}

// Under m_lock (the opening holds it).
void jzvcTestDB::loadWorkspaceLists() {
  std::vector<std::string> names;
  {
    thrLockGuard g(m_idLock);
    for (const auto& held : m_wsConnectionIDs)
      if (held.first != m_home) names.push_back(held.first);
  }
  const std::string dir = m_dbDirectory.narrowText();
  zazPooledSerializer serializer;
  for (const std::string& name : names) {
    const std::string file = workspaceFile(name);
    xptr<jzvc::SeqDXRDocInfo> list;
    std::string bytes;
    if (exists(kqzctstJoin(dir, file))) {
      try {
        if (!readWhole(kqzctstJoin(dir, file), bytes)) xraiseNative("Cannot read a workspace list");
        int32_t nextId = m_nextObjID;
        list = readList(serializer.get(), bytes, true, &nextId);
        m_nextObjID = nextId;
      } catch (...) {
        kqzctstReportException();
        moveAside(file.c_str());
        // Its content files may be named by the list kept aside only.
        m_cleanContent = false;
        list = nullptr;
      }
    }
    m_wsLists[name] = list ? list : xptr<jzvc::SeqDXRDocInfo>(jzvc::SeqDXRDocInfo::_create());
  }
}

xptr<jzvc::Conflict> jzvcTestDB::createWS(xptr<jzvc::WS> ws) {
  open();
  xstring given = xisAbsent(ws.get()) ? xstring() : ws->Name();
  const char* text = given.isNull() ? nullptr : given.narrowText();
  const std::string name = text != nullptr ? text : kJzvcTestDefaultWorkspace;
  thrLockGuard g(m_idLock);
  if (m_wsConnectionIDs.count(name) != 0) return nullptr;
  // A name the file cannot keep on one line is no workspace of ours, nor
  // one whose list file another workspace holds.
  bool fileTaken = false;
  for (const auto& held : m_wsConnectionIDs)
    fileTaken = fileTaken || workspaceFile(held.first) == workspaceFile(name);
  if (name.empty() || name.size() > kMaxWorkspaceName || name.find_first_of("\n\r") != std::string::npos ||
      m_wsConnectionIDs.size() > kMaxWorkspaces || fileTaken) {
    xptr<stringseq> to(stringseq::create());
    to->append(given);
    return xptr<jzvc::Conflict>(new jzvc::Conflict_i(3, xstring(kqzctst::JZVCTST_WS_NOT_FOUND),
                                                     kqzctstCodeMessage(kqzctst::JZVCTST_WS_NOT_FOUND), to,
                                                     xptr<jzvc::SeqResolOption>()));
  }
  std::string bytes;
  for (const auto& held : m_wsConnectionIDs)
    if (held.first != kJzvcTestDefaultWorkspace) bytes += held.first + "\n";
  bytes += name + "\n";
  if (!zizReplaceFile(kqzctstJoin(m_dbDirectory.narrowText(), kWorkspaces), bytes)) {
    xraiseNative("Failed to save the immitation database");
  }
  m_wsConnectionIDs.emplace(name, xstring(""));
  return nullptr;
}

std::string jzvcTestDB::heldWorkspace(jzvc::WS* ws) {
  xstring given = xisAbsent(ws) ? xstring() : ws->Name();
  const char* text = given.isNull() ? nullptr : given.narrowText();
  const std::string name = text != nullptr ? text : kJzvcTestDefaultWorkspace;
  requireWorkspace(name);
  return name;
}

bool jzvcTestDB::holdsWorkspace(const std::string& name) {
  thrLockGuard g(m_idLock);
  return m_wsConnectionIDs.count(name) != 0;
}

void jzvcTestDB::requireWorkspace(const std::string& name) {
  open();
  if (holdsWorkspace(name)) return;
  xptr<jzvc::XJZVC_i> e(jzvc::XJZVC::_create());
  e->Code(kqzctst::JZVCTST_WS_NOT_FOUND);
  e->LocalizedMsg((std::string("Workspace not found: ") + name).c_str());
  xthrow(static_cast<xobject*>(e.get()));
}

bool jzvcTestDB::rollForward() {
  std::string dir = m_dbDirectory.narrowText();
  std::string mark = kqzctstJoin(dir, kMark);
  if (!exists(mark)) return true;
  for (const std::string& name : listTemporaries(dir)) {
    std::string fresh = kqzctstJoin(dir, name);
    std::string target = fresh.substr(0, fresh.size() - std::strlen(kNew));
    if (::rename(fresh.c_str(), target.c_str()) != 0) return false;
  }
  if (!zizSyncFolder(dir)) return false;
  if (::unlink(mark.c_str()) != 0) return false;
  return zizSyncFolder(dir);
}

void jzvcTestDB::moveAside(const char* name) {
  std::string path = kqzctstJoin(m_dbDirectory.narrowText(), name);
  if (!exists(path)) return;
  for (int n = 1; n < 1000000; ++n) {
    std::string aside = path + ".bad" + std::to_string(n);
    if (exists(aside)) continue;
    if (::rename(path.c_str(), aside.c_str()) == 0) {
      m_keptAside = true;
      zizDebugReport("Unreadable %s of the immitation database kept as %s", name, aside.c_str());
    }
    return;
  }
}

bool jzvcTestDB::load() {
  reset();
  std::string dir = m_dbDirectory.narrowText();
  // A committed save finishes; an uncommitted one never happened.
  if (!rollForward()) return false;
  for (const std::string& name : listTemporaries(dir)) ::unlink(kqzctstJoin(dir, name).c_str());
  ::unlink((kqzctstJoin(dir, kMark) + kNew).c_str());
  std::string inside = kqzctstJoin(dir, kInside), outside = kqzctstJoin(dir, kOutside);
  if (!exists(inside) || !exists(outside)) {
    // The next save must not overwrite what is left of the pair.
    moveAside(kInside);
    moveAside(kOutside);
    reset();
    return false;
  }
  try {
    zazPooledSerializer serializer;
    std::string bytes;
    int32_t nextId = m_nextObjID;
    if (!readWhole(inside, bytes)) xraiseNative("Cannot read .inside");
    xptr<jzvc::SeqDXRDocInfo> ws = readList(serializer.get(), bytes, true, &nextId);
    if (!readWhole(outside, bytes)) xraiseNative("Cannot read .outside");
    xptr<jzvc::SeqDXRDocInfo> db = readList(serializer.get(), bytes, false, &nextId);
    m_wsDocs = m_wsLists[m_wsName] = ws;
    m_dbDocs = db;
    m_nextObjID = nextId;
  } catch (...) {
    kqzctstReportException();
    moveAside(kInside);
    moveAside(kOutside);
    reset();
    return false;
  }
  return true;
}

bool jzvcTestDB::save() {
  std::string dir = m_dbDirectory.narrowText();
  // A pair committed earlier whose renames did not finish goes first, so
  // that the temporaries written below never replace a committed pair.
  if (!rollForward()) return false;
  std::string inside, outside;
  try {
    inside = kqzctstListBytes(m_wsDocs.get());
    outside = kqzctstListBytes(m_dbDocs.get());
  } catch (...) {
    kqzctstReportException();
    return false;
  }
  std::string freshInside = kqzctstJoin(dir, workspaceFile(m_wsName)) + kNew;
  std::string freshOutside = kqzctstJoin(dir, kOutside) + kNew;
  std::string mark = kqzctstJoin(dir, kMark), freshMark = mark + kNew;
  bool written = zizWriteSynced(freshInside, inside) && zizWriteSynced(freshOutside, outside);
  if (written) {
    // Committed once the mark is in the directory (the replacement syncs
    // the folder); when the renames fail now, the next open or save
    // finishes them.
    zizReplacement markFile(mark, freshMark, 0666);
    written = markFile.commit();
  }
  if (!written) {
    ::unlink(freshInside.c_str());
    ::unlink(freshOutside.c_str());
    ::unlink(freshMark.c_str());
    return false;
  }
  (void)rollForward();  // what fails now, the next open or save finishes
  return true;
}

void jzvcTestDB::removeUnnamedContent() {
  if (!m_cleanContent) return;
  std::string dir = m_dbDirectory.narrowText();
  // The folder's content files first: mostly every one is named, and a
  // folder without any needs no walk over the lists.
  std::set<std::string> unnamed;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  while (dirent* e = ::readdir(d)) {
    const char* n = e->d_name;
    // Only names the uploader makes: "kqzctst", four digits and, in
    // folders written since names carry them, "-" and 16 hex digits.
    const size_t length = std::strlen(n);
    if (std::strncmp(n, "kqzctst", 7) != 0 || (length != 11 && length != 28)) continue;
    bool digits = true;
    for (int i = 7; i < 11; ++i) digits = digits && n[i] >= '0' && n[i] <= '9';
    if (length == 28) {
      digits = digits && n[11] == '-';
      for (size_t i = 12; i < length; ++i) digits = digits && std::isxdigit(static_cast<unsigned char>(n[i])) != 0;
    }
    if (digits && m_heldContent.count(n) == 0) unnamed.insert(n);
  }
  ::closedir(d);
  for (jzvc::SeqDXRDocInfo* list : allLists()) {
    for (xint i = 0; i < list->getarraysize() && !unnamed.empty(); ++i) {
      xptr<jzvc::SeqItem> items = list->get(i)->ContentItems();
      if (!items) continue;
      for (xint k = 0; k < items->getarraysize(); ++k) {
        xptr<jzvc::DocItem> item = items->get(k);
        if (!item) continue;
        const xstring id = item->ContentID();
        if (const char* t = id.narrowText()) unnamed.erase(t);
      }
    }
  }
  for (const std::string& n : unnamed) ::unlink(kqzctstJoin(dir, n).c_str());
}
