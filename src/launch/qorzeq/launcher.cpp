/*
 * Turns a command line into a viewer page and opens it. qorzeq_main sorts out options and
 * location, refuses what cannot be shown, and hands the rest to WinMain, which writes the page and
 * passes its path to the shell. A server document is checked by parsing its name, a local file by
 * looking at the disk, and other URLs go through without a check. Each kind of failure maps to its
 * own exit status.
 */
#include "launch/qorzeq/launcher.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "basictk/baselib/ziz_reason.h"
#include "launch/pagewriter/pagewriter.h"
#include "platform/shell/shell.h"
#include "session/ykv_servername.h"

namespace {

constexpr const char* kUsage =
    "usage: qorzeq [--server SERVER] [--] LOCATION\n"
    "       qorzeq --help\n"
    "Writes the viewer page for LOCATION (a model file, a \"file:\" or an \"http:\" URL,\n"
    "or ozvws:/WORKSPACE/DOCUMENT, a document of a server's workspace: the server is\n"
    "SERVER, else ZEQ_SERVER, \"local\" or its URL) in the temporary folder and opens\n"
    "it with the registered \".html\" handler.\n"
    "With a display (DISPLAY) the page host shows the page in a window until it\n"
    "is closed (ZOMPAGEHOST_WINDOW=0: only the picture).\n"
    "Exit status: 0 opened, 1 no page written or not opened, 2 usage error,\n"
    "3 not a model file (missing, a folder, another type).\n";

int usage_error(const std::string& line) {
  fprintf(stderr, "qorzeq: %s\n%s", line.c_str(), kUsage);
  return QORZEQ_EXIT_USAGE;
}

// A model named without its version number stands for its numbered
// versions "<name>.<n>": true when the folder holds one (*st its status).
bool has_version(const std::string& path, struct stat* st) {
  // The caller prints strerror(errno) from its own failed stat when nothing is found here, and the
  // calls below would overwrite that value.
  const int err = errno;
  const size_t cut = path.find_last_of('/');
  // "gear.prt" is searched for in ".", "/gear.prt" in "/" and "/m/gear.prt" in "/m". The root
  // needs its own case because the cut would leave an empty name.
  const std::string dir = cut == std::string::npos ? "." : cut == 0 ? "/" : path.substr(0, cut);
  // The dot is part of the stem, so "gear.prt.12" matches and "gear.prt2" does not.
  const std::string stem = path.substr(cut == std::string::npos ? 0 : cut + 1) + ".";
  bool found = false;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      // The size test drops a bare "gear.prt.", which would pass the digit test below for want of
      // any character to object to.
      if (name.size() <= stem.size() || name.compare(0, stem.size(), stem) != 0) continue;
      if (name.find_first_not_of("0123456789", stem.size()) != std::string::npos) continue;
      // The first regular file settles it, whatever its number, since the caller needs only its
      // existence and type.
      if (stat((dir + "/" + name).c_str(), st) == 0 && S_ISREG(st->st_mode)) {
        found = true;
        break;
      }
    }
    closedir(d);
  }
  errno = err;
  return found;
}

// A local location's file must be a readable model file; other URLs are
// the browser's to fetch. 0, or the exit status with its line written.
int check_local(const std::string& location) {
  // "file:/m/gear.prt" has no "://", so the prefix is tested as well.
  const bool url = location.find("://") != std::string::npos || location.compare(0, 5, "file:") == 0;
  if (url && location.compare(0, 5, "file:") != 0) return 0;
  const std::string path = zeq::convert_location(location);
  if (url && path == location) return 0;  // a "file:" URL of another host
  const std::string shown = zeq::redact(location);
  struct stat st;
  // When a numbered version is found, st describes that version, and the type checks below work on
  // it. The name check still sees the path as given, without the number.
  if (stat(path.c_str(), &st) != 0 && !has_version(path, &st)) {
    fprintf(stderr, "qorzeq: %s: %s\n", shown.c_str(), strerror(errno));
    return QORZEQ_EXIT_NOT_MODEL;
  }
  if (S_ISDIR(st.st_mode)) {
    fprintf(stderr, "qorzeq: %s: is a folder, not a model file\n", shown.c_str());
    return QORZEQ_EXIT_NOT_MODEL;
  }
  if (!S_ISREG(st.st_mode) || !zeq::is_model_name(path)) {
    fprintf(stderr, "qorzeq: %s: not a model file (types: prt asm drw pic lay frm dft dgm rep xpr)\n",
            shown.c_str());
    return QORZEQ_EXIT_NOT_MODEL;
  }
  return 0;
}

}  // namespace

int WinMain(const char* command_line, const char* location, const char* server_name) {
  using zeq::redact;
  int width = 0, height = 0;
  getWindowSize(&width, &height);
  const std::string loc = location ? location : "";
  zeq::log_text(zeq::format("%s version %s. width = %d, height = %d\n",
                            redact(command_line ? command_line : "").c_str(),
                            zeq::fixed2(kZeqVersion).c_str(), width, height));
  zeq::log_text("WinMain:\n  lpCmdLine = " + redact(loc) + "\n");
  // A server document's page names it by its location PARAMs.
  ykvServerDocument server;
  std::string why;
  // Drops any older reason, so the message below can only speak of this attempt.
  zizReasonClear();
  // qorzeq_main refuses an "ozvws:" location that does not parse before it calls here, so from
  // there the second branch gets ordinary locations.
  char* page = ykvParseServerDocumentName(loc, server_name ? server_name : "", server, why)
                   ? writeServerViewerPage(loc.c_str(), kYkvLocationNames, ykvLocationValues(server).c_str(),
                                           "qorzeq.exe", kZeqVersion, width, height, malloc)
                   : writeViewerPage(loc.c_str(), "qorzeq.exe", kZeqVersion, width, height, malloc);
  if (!page) {
    if (*zizReason())
      fprintf(stderr, "qorzeq: %s\n", zizReason());
    else
      fprintf(stderr, "qorzeq: no viewer page was written for %s\n", redact(loc).c_str());
    return QORZEQ_EXIT_NOT_OPENED;
  }
  zeq::log_text(std::string("Calling ShellExecute with \n  ") + page + "\n\n\n");
  int rc = zshell_execute("open", page);
  // A handler that failed said why on its own line: one line per failure.
  if (rc != ZSHELL_OK && rc != ZSHELL_E_FAILED)
    fprintf(stderr, "qorzeq: cannot open %s: %s\n", page, zshell_status_text(rc));
  // The path came from the malloc handed to the writer and is needed up to the message above.
  free(page);
  return rc == ZSHELL_OK ? QORZEQ_EXIT_OPENED : QORZEQ_EXIT_NOT_OPENED;
}

int qorzeq_main(int argc, char** argv) {
  std::string location, server;
  bool have = false, options = true;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (options && (a == "--help" || a == "-h")) {
      fputs(kUsage, stdout);
      return QORZEQ_EXIT_OPENED;
    }
    if (options && a == "--") {
      // Everything after "--" is a location, which lets a file named "-x.prt" be opened.
      options = false;
    } else if (options && a == "--server") {
      // An empty value is refused here because the code below takes an empty server to mean that
      // the option was not given.
      if (i + 1 >= argc || !*argv[i + 1]) return usage_error("--server needs \"local\" or a URL");
      server = argv[++i];
    } else if (options && a.size() > 1 && a[0] == '-') {
      // A lone "-" has only one character and does not get here: it counts as a location.
      return usage_error("unknown option " + a);
    } else if (have) {
      return usage_error("one location only");
    } else {
      location = a;
      have = true;
    }
  }
  if (!have || location.empty()) return usage_error("no location given");
  if (ykvIsServerDocumentName(location)) {
    ykvServerDocument d;
    std::string why;
    // The parsed parts are not kept, as WinMain parses the name again. Doing it here first turns a
    // bad name into a usage error, status 2, instead of status 1.
    if (!ykvParseServerDocumentName(location, server, d, why)) return usage_error(why);
  } else if (!server.empty()) {
    return usage_error("--server goes with an ozvws: location");
  } else if (int code = check_local(location)) {
    return code;
  }
  // A person at a display sees the page in a window: the page host the
  // shell starts shows one (unless the caller said otherwise).
  if (const char* display = getenv("DISPLAY"); display && *display) setenv("ZOMPAGEHOST_WINDOW", "1", 0);
  std::string command_line;
  // Joined with single spaces and no quoting, which is enough because WinMain uses this text only
  // for its log line.
  for (int i = 0; i < argc; ++i) {
    if (i) command_line += ' ';
    command_line += argv[i];
  }
  return WinMain(command_line.c_str(), location.c_str(), server.c_str());
}
