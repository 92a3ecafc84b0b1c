#include "launch/qorzeq/launcher.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "launch/pagewriter/pagewriter.h"
#include "platform/shell/shell.h"

int WinMain(const char* command_line, const char* location) {
  using zeq::redact;
  int width = 0, height = 0;
  getWindowSize(&width, &height);
  const std::string loc = location ? location : "";
  zeq::log_text(zeq::format("%s version %s. width = %d, height = %d\n",
                            redact(command_line ? command_line : "").c_str(),
                            zeq::fixed2(kZeqVersion).c_str(), width, height));
  zeq::log_text("WinMain:\n  lpCmdLine = " + redact(loc) + "\n");
  char* page = writeViewerPage(loc.c_str(), "qorzeq.exe", kZeqVersion, width, height, malloc);
  if (!page) {
    fprintf(stderr, "qorzeq: no viewer page was written for %s\n", redact(loc).c_str());
    return 0;
  }
  zeq::log_text(std::string("Calling ShellExecute with \n  ") + page + "\n\n\n");
  int rc = zshell_execute("open", page);
  if (rc != ZSHELL_OK)
    fprintf(stderr, "qorzeq: cannot open %s: %s\n", page, zshell_status_text(rc));
  free(page);
  return 0;
}
