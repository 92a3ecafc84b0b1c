// The user's temporary folder: the one the environment names
// (zizTempFolder), else a folder of the user's own below the shared one. A
// shared /tmp must not hold the pages directly: another user could plant a
// link under a page's name or read the log.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "basictk/baselib/ziz_fileops.h"
#include "launch/pagewriter/pagewriter.h"

namespace zeq {

std::string user_temp_dir(const std::string& base) {
  std::string path = base + "/zeq-" + std::to_string(geteuid());
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return "";
  // Opened without following a link, then checked and tightened through the
  // descriptor, so the folder checked is the folder changed.
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return "";
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
            ((st.st_mode & 07777) == 0700 || fchmod(fd, 0700) == 0);
  close(fd);
  return ok ? path : "";
}

}  // namespace zeq

char* getTempDir(char* buf, size_t size) {
  if (!buf || size == 0) return nullptr;
  bool named = false;
  std::string dir = zizTempFolder(&named);
  if (!named) dir = zeq::user_temp_dir(dir);
  if (dir.empty() || dir.size() >= size) return nullptr;
  memcpy(buf, dir.c_str(), dir.size() + 1);
  return buf;
}
