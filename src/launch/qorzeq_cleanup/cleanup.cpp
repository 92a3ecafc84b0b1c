#include "launch/qorzeq_cleanup/cleanup.h"

#include <dirent.h>
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "launch/pagewriter/pagewriter.h"
#include "platform/win32/win32.h"

namespace {

bool is_page_name(const char* name) {
  size_t n = strlen(name);
  return n >= 9 && strncmp(name, "zeq_", 4) == 0 && strcmp(name + n - 5, ".html") == 0;
}

}  // namespace

int cleanupWinMain() {
  char folder[PATH_MAX];
  if (!getTempDir(folder, sizeof folder)) return -1;
  DIR* dir = opendir(folder);
  if (!dir) return -1;
  bool deleted = false;
  while (dirent* e = readdir(dir)) {
    if (!is_page_name(e->d_name)) continue;
    std::string path = std::string(folder) + (folder[strlen(folder) - 1] == '/' ? "" : "/") +
                       e->d_name;
    // unlink never removes a folder, so a directory of a page's name fails.
    if (unlink(path.c_str()) == 0) {
      std::string line = path + " Deleted.\n";
      fputs(line.c_str(), stdout);
      w32_output_debug_string(line.c_str());
      deleted = true;
    } else {
      printf("Delete of %s failed.\n", path.c_str());
    }
  }
  closedir(dir);
  fflush(stdout);
  return deleted ? 1 : -1;
}
