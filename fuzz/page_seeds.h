// Viewer pages of the launcher's own writer, for the page-reading fuzz
// targets' seeds.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "launch/pagewriter/pagewriter.h"

// The page written for a location, read back ("" when writing failed). The
// writer's temporary folder is the target's own and is removed after.
inline std::string seed_viewer_page(const char* target, const char* location, int width, int height) {
  std::string dir = std::string("/tmp/zom_fuzz_") + target + "_" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  setenv("TMPDIR", dir.c_str(), 1);
  std::string text;
  if (char* page = writeViewerPage(location, "qorzeq.exe", kZeqVersion, width, height, malloc)) {
    std::ifstream in(page, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    text = s.str();
    free(page);
  }
  std::filesystem::remove_all(dir);
  return text;
}
