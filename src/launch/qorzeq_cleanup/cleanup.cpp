/*
 * Deletes the viewer pages that lie directly in the temporary folder. The command line is checked
 * first, so help or a wrong argument ends the program before the folder is touched. The run then
 * goes through the folder entry by entry, and a failed delete changes the exit status but does not
 * stop it.
 */
#include "launch/qorzeq_cleanup/cleanup.h"

#include <dirent.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "launch/pagewriter/pagewriter.h"
#include "platform/win32/win32.h"

namespace {

// The length test keeps the suffix pointer inside the name and the two parts from overlapping: 4 +
// 5 = 9 characters, so "zeq_.html" is the shortest match.
bool is_page_name(const char* name) {
  size_t n = strlen(name);
  return n >= 9 && strncmp(name, "zeq_", 4) == 0 && strcmp(name + n - 5, ".html") == 0;
}

constexpr const char* kUsage =
    "usage: qorzeq_cleanup\n"
    "Deletes the viewer pages (zeq_*.html) in the temporary folder ($TMPDIR, else\n"
    "this user's folder below /tmp), one line per page.\n"
    "Exit status: 0 done (also when there was no page), 1 no temporary folder or a\n"
    "page could not be deleted, 2 usage error.\n";

}  // namespace

int cleanup_main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    fputs(kUsage, stdout);
    return CLEANUP_EXIT_OK;
  }
  if (argc > 1) {
    fprintf(stderr, "qorzeq_cleanup: unexpected argument %s\n%s", argv[1], kUsage);
    return CLEANUP_EXIT_USAGE;
  }
  return cleanupWinMain();
}

int cleanupWinMain() {
  char folder[PATH_MAX];
  if (!getTempDir(folder, sizeof folder)) {
    fprintf(stderr, "qorzeq_cleanup: no temporary folder\n");
    return CLEANUP_EXIT_FAILED;
  }
  DIR* dir = opendir(folder);
  if (!dir) {
    fprintf(stderr, "qorzeq_cleanup: cannot read the temporary folder %s: %s\n", folder,
            strerror(errno));
    return CLEANUP_EXIT_FAILED;
  }
  bool failed = false;
  while (dirent* e = readdir(dir)) {
    if (!is_page_name(e->d_name)) continue;
    // The slash is added only when the folder does not already end in one.
    std::string path = std::string(folder) + (folder[strlen(folder) - 1] == '/' ? "" : "/") +
                       e->d_name;
    // unlink never removes a folder, so a directory of a page's name fails.
    if (unlink(path.c_str()) == 0) {
      std::string line = path + " Deleted.\n";
      fputs(line.c_str(), stdout);
      w32_output_debug_string(line.c_str());
    } else {
      // Failures are reported on standard output too, but not to the debugger output.
      printf("Delete of %s failed.\n", path.c_str());
      failed = true;
    }
  }
  closedir(dir);
  fflush(stdout);
  return failed ? CLEANUP_EXIT_FAILED : CLEANUP_EXIT_OK;
}
