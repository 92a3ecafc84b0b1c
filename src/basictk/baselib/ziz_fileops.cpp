/*
 * Picks the temporary folder, makes folder chains and replaces files by the sequence write, fsync,
 * close, rename, fsync of the folder. zizReplacement spreads that sequence over write() and
 * commit(), and its descriptor doubles as its state: non-negative while the temporary is open and
 * owned, -1 once it is committed, abandoned or could not be made. zizReplaceFile runs the whole
 * sequence, and zizReplaceWithFile joins it at the fsync.
 */
#include "basictk/baselib/ziz_fileops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "basictk/baselib/ziz_os.h"

std::string zizTempFolder(bool* fromEnvironment) {
  if (fromEnvironment) *fromEnvironment = false;
  for (const char* name : {"TEMP", "TMP", "TMPDIR"}) {
    const char* value = nullptr;
    if (!zizGetEnvRaw(name, &value) || !value || value[0] != '/') continue;
    // Trailing slashes are dropped, so "/var/tmp//" gives "/var/tmp", but a lone "/" is kept.
    std::string folder = value;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (fromEnvironment) *fromEnvironment = true;
    return folder;
  }
  return "/tmp";
}

namespace {

// stat follows links, so a link to a folder counts as a folder.
bool isFolder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A write may take only part of the bytes; the view then shrinks from the front and the loop goes
// on with the rest.
bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// A failed folder sync after the rename only weakens it against power loss.
bool renameSynced(const std::string& temporary, const std::string& target) {
  // rename swaps the name in one step but only within one file system, so the temporary must be on
  // the target's.
  if (::rename(temporary.c_str(), target.c_str()) != 0) return false;
  zizSyncFolder(zizFolderOf(target));
  return true;
}

}  // namespace

bool zizMakeFolders(const std::string& path, mode_t mode) {
  if (path.empty() || isFolder(path)) return true;
  const size_t slash = path.find_last_of('/');
  // Parents come first: "/a/b/c" recurses to "/a/b" and then "/a", where the slash at position 0
  // ends the recursion.
  if (slash != std::string::npos && slash > 0 && !zizMakeFolders(path.substr(0, slash), mode)) return false;
  // Another process may make the folder between the check and mkdir, so EEXIST is a success if a
  // folder is there.
  return ::mkdir(path.c_str(), mode) == 0 || (errno == EEXIST && isFolder(path));
}

bool zizSyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

std::string zizFolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

bool zizSyncFolderOf(const std::string& path) { return zizSyncFolder(zizFolderOf(path)); }

bool zizWriteSynced(const std::string& path, std::string_view bytes, mode_t mode) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return false;
  bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
  // close can still report a failed write, so its result counts too.
  if (::close(fd) != 0) ok = false;
  if (!ok) ::unlink(path.c_str());
  return ok;
}

// ---- zizReplacement ----

zizReplacement::zizReplacement(std::string target, std::string temporary, mode_t mode)
    : m_target(std::move(target)), m_temporary(std::move(temporary)) {
  static const char kUnique[] = "XXXXXX";
  if (m_temporary.size() >= 6 && m_temporary.compare(m_temporary.size() - 6, 6, kUnique) == 0) {
    // mkostemp overwrites the six letters in place and needs a writable, terminated copy. The mode
    // argument plays no part in this branch.
    std::vector<char> name(m_temporary.begin(), m_temporary.end());
    name.push_back('\0');
    m_fd = ::mkostemp(name.data(), O_CLOEXEC);
    // The generated name is kept because commit and abandon must rename or remove that very file.
    if (m_fd >= 0) m_temporary = name.data();
    return;
  }
  // The second attempt serves the case where the first found an old file and removed it.
  for (int attempt = 0; attempt < 2 && m_fd < 0; ++attempt) {
    m_fd = ::open(m_temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    // A temporary left by a killed writer is ours to replace.
    if (m_fd < 0 && errno == EEXIST) ::unlink(m_temporary.c_str());
  }
}

zizReplacement::~zizReplacement() { abandon(); }

bool zizReplacement::write(std::string_view bytes) {
  if (m_fd < 0) return false;
  if (writeAll(m_fd, bytes)) return true;
  abandon();
  return false;
}

bool zizReplacement::commit() {
  if (m_fd < 0) return false;
  // The content must reach the disk before the rename, or a power loss could leave the new name on
  // incomplete data.
  if (::fsync(m_fd) != 0) {
    abandon();
    return false;
  }
  const int fd = m_fd;
  // Cleared before the close so that the destructor's abandon() does not close the same number
  // again, which might by then belong to another file.
  m_fd = -1;
  if (::close(fd) != 0 || !renameSynced(m_temporary, m_target)) {
    ::unlink(m_temporary.c_str());
    return false;
  }
  return true;
}

void zizReplacement::abandon() {
  if (m_fd < 0) return;
  ::close(m_fd);
  m_fd = -1;
  ::unlink(m_temporary.c_str());
}

bool zizReplaceFile(const std::string& path, std::string_view bytes) {
  zizReplacement file(path, path + ".tmpXXXXXX");
  return file.write(bytes) && file.commit();
}

bool zizReplaceWithFile(const std::string& temporary, const std::string& target) {
  const int fd = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  // close stands first in the chain so that the descriptor is released even when the sync failed.
  return ::close(fd) == 0 && synced && renameSynced(temporary, target);
}
