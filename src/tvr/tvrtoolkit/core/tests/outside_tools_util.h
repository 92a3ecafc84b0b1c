// Running the outside readers of our files (ImageMagick, tiffinfo,
// ghostscript), for the print output tests.
#pragma once

#include <cstdio>
#include <string>

// stdout and, unless quiet, stderr of a command.
inline std::string run(const std::string& command, bool quiet = false) {
  std::string out;
  FILE* p = popen((command + (quiet ? " 2>/dev/null" : " 2>&1")).c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}
