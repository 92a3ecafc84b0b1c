/*
 * Keeps paths as normalised text and carries out file-system work on them: examining, listing,
 * creating, moving, copying and removing. zizPath methods mostly delegate to the text functions
 * further down and store the mapped error in m_error, so each mapping follows its failing call
 * before errno can change. Examination uses lstat throughout, which makes a symbolic link an entry
 * of its own rather than what it points to. Tree removal walks open directory descriptors, while
 * tree copying recurses over listed paths; both carry on after a failed entry and report the first
 * error.
 */
#include "basictk/baselib/ziz_path.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "basictk/baselib/ziz_fileops.h"
#include "basictk/baselib/ziz_os.h"

namespace {

// A link is not followed, so a dangling one still counts as present.
bool lstatOf(const char* text, struct stat* st) { return zizLStat(st, text); }

bool isRealDirectory(const char* text) {
  struct stat st;
  return lstatOf(text, &st) && S_ISDIR(st.st_mode);
}

// Position of the last "/" of the name, or npos.
size_t lastSlash(const std::string& s) { return s.rfind('/'); }

// Offset where the last component starts.
size_t lastComponentStart(const std::string& s) {
  size_t p = lastSlash(s);
  return p == std::string::npos ? 0 : p + 1;
}

}  // namespace

// ---- zizPath ---------------------------------------------------------------------

zizPath::zizPath(const char* text) { assignText(text); }
zizPath::zizPath(const zizCSBuf& name) { assignBuf(name); }

int zizPath::rootLength(const char* text) { return text && text[0] == '/' ? 1 : 0; }

void zizPath::normalise(zizCSBuf& name) {
  const char* t = name.c_str();
  std::string out;
  out.reserve(std::strlen(t));
  for (const char* p = t; *p; ++p) {
    // Collapses runs: "//a///b/" becomes "/a/b/" here, and the trailing "/" goes below unless it
    // is the root itself.
    if (*p == '/' && !out.empty() && out.back() == '/') continue;
    out += *p;
  }
  if (out.size() > static_cast<size_t>(rootLength(out.c_str())) && !out.empty() && out.back() == '/') out.pop_back();
  if (out != t) name.assignText(out.c_str());
}

void zizPath::assignText(const char* text) {
  m_name.assignText(text ? text : "");
  normalise(m_name);
}

void zizPath::assignBuf(const zizCSBuf& name) {
  m_name.assign(name);
  // A null buffer is replaced by the empty one, so that the name always holds text.
  if (m_name.isNull()) m_name = zizCSBuf::empty();
  normalise(m_name);
}

void zizPath::appendText(const char* component) {
  if (!component || !*component) return;
  std::string s = m_name.c_str();
  // An empty path gets no separator, or a relative component would turn absolute. For "/" the
  // doubled slash is removed by the normalising in assignText.
  if (!isDriveRoot()) s += '/';
  s += component;
  assignText(s.c_str());
}

void zizPath::appendBuf(const zizCSBuf& component) { appendText(component.c_str()); }

zizPath zizPath::join(const zizPath& directory, const char* name) {
  std::string s = directory.text();
  // The separator is added unconditionally, unlike in appendText: an empty directory and "a" give
  // "/a".
  s += '/';
  s += name ? name : "";
  return zizPath(s.c_str());
}

// True for the empty path, not for "/". Callers use it to ask whether there is any path text to
// work on.
bool zizPath::isDriveRoot() const { return m_name.isEmptyBuf(); }

bool zizPath::exists() const { return access(0); }

bool zizPath::access(int mode) const {
  struct stat st;
  if (!lstatOf(text(), &st)) return false;
  // Bit 2 asks for write permission and bit 1 for execute; mode 0 tests existence only. These
  // checks follow links, so a dangling link passes mode 0 but fails the other two.
  if ((mode & 2) && ::access(text(), W_OK) != 0) return false;
  if ((mode & 1) && (S_ISDIR(st.st_mode) || ::access(text(), X_OK) != 0)) return false;
  return true;
}

// When the other path does not exist, this one keeps its name.
bool zizPath::assignIfExists(const zizPath& other) {
  if (!other.exists()) return false;
  m_name = other.m_name;
  return true;
}

bool zizPath::examineInto(zizFileInfo& info) {
  if (isDriveRoot()) return false;
  info.assignPath(*this);
  if (!info.refresh()) {
    m_error = zizMapFileError();
    return false;
  }
  return true;
}

bool zizPath::isDirectory() {
  zizFileInfo info;
  return examineInto(info) && info.isDirectory();
}

bool zizPath::isFile() {
  zizFileInfo info;
  return examineInto(info) && info.isPlainFile();
}

zizPath zizPath::directoryPart() const {
  if (isDriveRoot()) return zizPath();
  std::string s = text();
  size_t p = lastSlash(s);
  if (p == std::string::npos) return zizPath();
  // "/a/b" gives "/a" and "/a" gives "/"; the root is its own directory part, and a bare name has
  // an empty one.
  return zizPath(p == 0 ? "/" : s.substr(0, p).c_str());
}

zizCSBuf zizPath::namePart() const {
  if (isDriveRoot()) return zizCSBuf::empty();
  std::string s = text();
  return zizCSBuf(s.substr(lastComponentStart(s)).c_str());
}

zizCSBuf zizPath::extension() const {
  std::string s = text();
  size_t dot = s.rfind('.');
  // A dot in an earlier component does not count: "/a.d/b" has no extension. A leading dot does,
  // so ".profile" has the extension "profile".
  if (dot == std::string::npos || dot < lastComponentStart(s)) return zizCSBuf::empty();
  return zizCSBuf(s.substr(dot + 1).c_str());
}

zizCSBuf zizPath::withoutExtension() const {
  std::string s = text();
  size_t dot = s.rfind('.');
  if (dot == std::string::npos || dot < lastComponentStart(s)) return m_name.isNull() ? zizCSBuf::empty() : m_name;
  // Only the last extension goes: "/a/b.tar.gz" becomes "/a/b.tar".
  return zizCSBuf(s.substr(0, dot).c_str());
}

bool zizPath::createDirectory(bool withParents) {
  // Anything already at the path is an error, even a directory.
  if (exists()) {
    m_error = zizFileErrExists;
    return false;
  }
  bool ok = withParents ? zizCreatePath(text()) : zizCreateDirectory(text());
  if (!ok) m_error = zizMapFileError();
  return ok;
}

bool zizPath::moveTo(zizPath& target) {
  if (!exists()) {
    // A missing source is recorded in this object; the later failures are recorded in the target,
    // so callers have to check both.
    m_error = zizFileErrNotExist;
    return false;
  }
  if (!target.exists()) {
    zizPath dir = target.directoryPart();
    // Missing parent folders of the target are made first. They stay in place if the move itself
    // then fails.
    if (!dir.isDriveRoot() && !dir.exists() && !dir.createDirectory(true)) {
      target.m_error = dir.error();
      return false;
    }
  }
  if (!zizMoveFile(text(), target.text())) {
    target.m_error = zizMapFileError();
    return false;
  }
  return true;
}

bool zizPath::copyTo(const zizPath& target) {
  zizFileError rc = zizCopyTree(*this, target);
  // A successful copy leaves an earlier error value standing.
  if (rc != 0) m_error = rc;
  return rc == 0;
}

bool zizPath::removeTree() { return zizRemoveTree(text()) == 0; }

bool zizPath::zizTempDirectory() {
  m_name.assignText(zizTempFolder().c_str());
  return true;
}

bool zizPath::makeTempName(const char* prefix, int* fd) {
  zizPath dir;
  dir.zizTempDirectory();
  if (!makeTempNameIn(dir, prefix, fd)) {
    m_error = zizMapFileError();
    return false;
  }
  return true;
}

bool zizPath::makeTempNameIn(const zizPath& directory, const char* prefix, int* fd) {
  // An empty directory means the current one; without the "." the pattern would begin at the root.
  std::string pattern = directory.isDriveRoot() ? std::string(".") : std::string(directory.text());
  pattern += '/';
  pattern += prefix ? prefix : "";
  pattern += "XXXXXX";
  // mkostemp writes the chosen letters over the six X, so it needs a writable, terminated copy.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  int d = mkostemp(buffer.data(), O_CLOEXEC);
  if (d < 0) return false;
  // The file exists from here on. With fd given the caller owns the open descriptor; without it
  // only the empty file remains, holding the name.
  if (fd)
    *fd = d;
  else
    close(d);
  m_name.assignText(buffer.data());
  return true;
}

// ---- zizFileInfo ---------------------------------------------------------------------

zizFileInfo::zizFileInfo(const zizFileInfo& other) : zizPath(other) {
  m_examined = other.m_examined;
  // The attributes mean something only after a successful examination, so otherwise they are not
  // copied.
  if (other.m_examined) {
    m_time = other.m_time;
    m_plain = other.m_plain;
    m_link = other.m_link;
    m_size = other.m_size;
  }
}

zizFileInfo& zizFileInfo::operator=(const zizFileInfo& other) {
  if (this != &other) {
    zizPath::operator=(other);
    m_examined = other.m_examined;
    if (other.m_examined) {
      m_time = other.m_time;
      m_plain = other.m_plain;
      m_link = other.m_link;
      m_size = other.m_size;
    }
  }
  return *this;
}

// Changes only the path. The attributes still describe the earlier one until refresh runs, which
// is why examine calls both.
void zizFileInfo::assignPath(const zizPath& path) { zizPath::operator=(path); }

bool zizFileInfo::refresh() {
  struct stat st;
  bool ok = lstatOf(text(), &st);
  if (ok) {
    m_time.setSeconds(static_cast<int64_t>(st.st_mtime));
    m_link = S_ISLNK(st.st_mode);
    // Everything that is neither directory nor link counts as plain, devices and pipes included.
    m_plain = !S_ISDIR(st.st_mode) && !m_link;
    m_size = static_cast<int64_t>(st.st_size);
  }
  // After a failure the old attribute values remain, but this flag marks them as not valid.
  m_examined = ok;
  return ok;
}

bool zizFileInfo::examine(const zizPath& path) {
  assignPath(path);
  return refresh();
}

// ---- zizDirList -----------------------------------------------------------------------

zizDirList::zizDirList(const zizPath& directory) : m_entries(zizListDirectory(directory.text(), nullptr)) {}

zizDirList::~zizDirList() {
  clear();
  delete m_entries;
}

void zizDirList::clear() {
  // The array holds bare pointers, so each path is deleted before the array forgets them.
  for (int i = 0; i < m_entries->count(); ++i) delete *static_cast<zizPath**>(m_entries->at(i));
  m_entries->reset();
}

// The caller owns the array and every path in it. A directory that cannot be opened gives an empty
// list, never null, and entries come in readdir order, unsorted.
dsArray* zizListDirectory(const char* directory, const char* pattern) {
  dsArray* list = new dsArray(static_cast<int>(sizeof(zizPath*)));
  zizDirListing listing;
  if (!zizDirOpen(&listing, directory)) return list;
  while (zizDirNext(&listing) == 0) {
    const char* name = zizDirEntryName(&listing);
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    if (pattern && !zizMatchWildcard(name, pattern)) continue;
    zizPath* entry = new zizPath(directory);
    entry->appendText(name);
    list->append(&entry);
  }
  zizDirClose(&listing);
  return list;
}

// ---- Operations on texts ------------------------------------------------------------------

bool zizCreateDirectory(const char* text) { return text && mkdir(text, 0777) == 0; }

bool zizCreatePath(const char* text) {
  zizPath p(text);
  zizPath parent = p.directoryPart();
  // Recurses upwards until a parent exists or the path has none, then creates on the way back:
  // with only /a present, "/a/b/c" makes /a/b and then c. An existing final directory makes mkdir
  // fail, and so the call.
  if (parent.isDriveRoot() || parent.exists() || zizCreatePath(parent.text())) return zizCreateDirectory(text);
  return false;
}

zizFileError zizRemoveEntry(const char* text) {
  // A link to a directory is unlinked itself; its target is left alone.
  int rc = isRealDirectory(text) ? rmdir(text) : unlink(text);
  return rc == 0 ? 0 : zizMapFileError();
}

// Walks the tree through directory descriptors opened without following
// links, one level after another on a list of its own: nothing is reached by
// a path that a link could redirect, and the depth is not bound by the
// stack or by the longest path text.
zizFileError zizRemoveTree(const char* text) {
  struct stat st;
  if (!text || lstat(text, &st) != 0 || !S_ISDIR(st.st_mode)) return zizRemoveEntry(text);
  zizFileError first = 0;
  auto note = [&first] {
    // Keeps the first error only, and reads errno, so it must be called directly after the failing
    // call.
    if (first == 0) first = zizMapFileError();
  };
  struct Level {
    DIR* dir;
    std::string name;  // in the level above
  };
  std::vector<Level> levels;
  int root = open(text, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  // On success the stream takes over the descriptor and closedir closes it; only a failed
  // fdopendir leaves it to be closed here.
  DIR* root_dir = root >= 0 ? fdopendir(root) : nullptr;
  if (!root_dir) {
    if (root >= 0) close(root);
    // A directory that cannot be read may still be empty, in which case rmdir succeeds.
    return zizRemoveEntry(text);
  }
  levels.push_back({root_dir, ""});
  while (!levels.empty()) {
    DIR* dir = levels.back().dir;
    int fd = dirfd(dir);
    struct dirent* e = readdir(dir);
    if (!e) {
      // Copied out, since the name lives in the level that is about to be popped.
      std::string name = levels.back().name;
      closedir(dir);
      levels.pop_back();
      // An emptied directory is removed through its parent's descriptor. The top level has no
      // parent on the list and is left to the rmdir at the end.
      if (!levels.empty() && unlinkat(dirfd(levels.back().dir), name.c_str(), AT_REMOVEDIR) != 0)
        note();
      continue;
    }
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    struct stat es;
    if (fstatat(fd, e->d_name, &es, AT_SYMLINK_NOFOLLOW) != 0) {
      note();
      continue;
    }
    if (!S_ISDIR(es.st_mode)) {
      if (unlinkat(fd, e->d_name, 0) != 0) note();
      continue;
    }
    // If the entry has become a link since fstatat looked, this open fails and the entry is noted
    // and skipped.
    int sub = openat(fd, e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    DIR* sub_dir = sub >= 0 ? fdopendir(sub) : nullptr;
    if (!sub_dir) {
      note();
      if (sub >= 0) close(sub);
      continue;
    }
    levels.push_back({sub_dir, e->d_name});
  }
  zizFileError rc = rmdir(text) == 0 ? 0 : zizMapFileError();
  // The earlier error wins, because the final rmdir would only say that the directory is not
  // empty.
  return first != 0 ? first : rc;
}

namespace {

zizFileError copyLink(const char* source, const char* target) {
  std::vector<char> buffer(PATH_MAX + 1);
  // readlink does not terminate its result, so one byte is held back for that. The link text is
  // copied as it stands, and a relative link is then resolved from its new place.
  ssize_t n = readlink(source, buffer.data(), buffer.size() - 1);
  if (n < 0) return zizMapFileError();
  buffer[static_cast<size_t>(n)] = '\0';
  struct stat st;
  // symlink does not replace an entry, so a file or link in the way is removed first. A directory
  // is kept and makes symlink fail.
  if (lstatOf(target, &st) && !S_ISDIR(st.st_mode) && unlink(target) != 0) return zizMapFileError();
  return symlink(buffer.data(), target) == 0 ? 0 : zizMapFileError();
}

zizFileError copyFile(const char* source, const char* target, mode_t mode) {
  int in = open(source, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (in < 0) return zizMapFileError();
  // An existing link at the target is replaced, never written through.
  struct stat st;
  if (lstatOf(target, &st) && S_ISLNK(st.st_mode)) unlink(target);
  int out = open(target, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode & 07777);
  if (out < 0) {
    // Mapped before close, which may overwrite errno.
    zizFileError rc = zizMapFileError();
    close(in);
    return rc;
  }
  zizFileError rc = 0;
  char buffer[65536];
  for (;;) {
    int64_t n = zizReadHandle(in, buffer, sizeof buffer);
    if (n < 0) {
      rc = zizMapFileError();
      break;
    }
    if (n == 0) break;
    // zizWriteHandle loops until all is written, so a smaller count means an error stopped it.
    if (zizWriteHandle(out, buffer, n) != n) {
      rc = zizMapFileError();
      break;
    }
  }
  close(in);
  // The mode given to open is cut by the umask and ignored for an existing file: 0666 under umask
  // 022 creates 0644, and this sets 0666.
  if (rc == 0 && fchmod(out, mode & 07777) != 0) rc = zizFileErrAccess;
  // A delayed write error may surface only at close, so it counts when nothing failed before.
  if (close(out) != 0 && rc == 0) rc = zizMapFileError();
  return rc;
}

zizFileError copyTree(const zizPath& source, const zizPath& target) {
  struct stat st;
  if (!lstatOf(source.text(), &st)) return zizFileErrNotExist;
  if (S_ISLNK(st.st_mode)) return copyLink(source.text(), target.text());
  if (S_ISREG(st.st_mode)) return copyFile(source.text(), target.text(), st.st_mode);
  if (!S_ISDIR(st.st_mode)) return zizFileErrOther;  // devices, pipes, sockets

  struct stat tst;
  // An existing target directory is merged into: entries of the same name are replaced where
  // possible and others stay.
  if (lstatOf(target.text(), &tst)) {
    if (!S_ISDIR(tst.st_mode)) return zizFileErrExists;
  } else if (!zizCreatePath(target.text())) {
    return zizMapFileError();
  }
  zizFileError first = 0;
  zizDirList list(source);
  for (int i = 0; i < list.count(); ++i) {
    zizPath sub(target);
    sub.appendBuf(list.at(i).namePart());
    zizFileError rc = copyTree(list.at(i), sub);
    if (rc != 0 && first == 0) first = rc;
  }
  return first;
}

// True when the target lies at or below the source directory.
bool targetInsideSource(const zizPath& source, const zizPath& target) {
  char* src = realpath(source.text(), nullptr);
  if (!src) return false;
  // The target may not exist yet: resolve its nearest existing ancestor.
  std::string t = target.text();
  // A relative target is anchored at the current directory, so that the climb below can reach an
  // existing ancestor.
  if (t.empty() || t[0] != '/') {
    char* cwd = getcwd(nullptr, 0);
    t = std::string(cwd ? cwd : "") + "/" + t;
    std::free(cwd);
  }
  char* resolved = nullptr;
  for (;;) {
    resolved = realpath(t.c_str(), nullptr);
    if (resolved) break;
    size_t p = t.rfind('/');
    if (p == std::string::npos || t == "/") break;
    // Drops one component per round: with only /data present, "/data/new/x" resolves as "/data".
    t = p == 0 ? std::string("/") : t.substr(0, p);
  }
  std::string s = src, r = resolved ? resolved : "";
  std::free(src);
  std::free(resolved);
  if (s == "/") return true;
  // The added "/" keeps siblings apart: "/a/bc" does not lie inside "/a/b".
  return r == s || r.compare(0, s.size() + 1, s + "/") == 0;
}

}  // namespace

zizFileError zizCopyTree(const zizPath& source, const zizPath& target) {
  // Copying a directory into itself would keep finding its own copies. The test also refuses a
  // target equal to the source.
  if (isRealDirectory(source.text()) && targetInsideSource(source, target)) return zizFileErrOther;
  return copyTree(source, target);
}

bool zizMoveFile(const char* from, const char* to) {
  if (!from || !to) {
    errno = EINVAL;
    return false;
  }
  // The kernel checks and renames in one step, so an entry appearing at the target meanwhile is
  // not overwritten.
  if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
  // Other errors, such as an existing target, are final and stay in errno for the caller.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without the no-replace flag: test, then rename.
  struct stat st;
  if (lstatOf(to, &st)) {
    errno = EEXIST;
    return false;
  }
  return rename(from, to) == 0;
}

bool zizSplitPair(const char* text, zizCSBuf& first, zizCSBuf& second) {
  zizCSBuf t(text ? text : "");
  t.word(first, 0, ":");
  t.words(second, 1, t.wordCount(":"), ":");
  // Both parts must be non-empty for success; a null text is taken as empty and so answers false.
  return !first.isEmptyBuf() && !second.isEmptyBuf();
}
