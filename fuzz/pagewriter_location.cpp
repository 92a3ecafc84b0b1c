// Model locations as a browser's stream or a desktop's command line gives
// them: conversion, names, escaping and the page written for them.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "launch/pagewriter/pagewriter.h"
#include "zom_fuzz.h"

namespace {

void seeds(ZomSeeds& out) {
  const char* kLocations[] = {
      "/models/gear.prt", "file:///models/gear.prt", "file://localhost/a%20b/c.asm",
      "file:/C|/models/Gear.prt", "file://server/share/x.drw", "http://u:p@h/m/a.prt?t=1#f",
      "C:\\models\\Gear.prt", "a&b<c>\"d'e%41.prt", "file:///a%00b", "noseparator",
  };
  int i = 0;
  for (const char* l : kLocations) out.add("loc" + std::to_string(i++), l);
}

// The target's own page folder, removed when the run ends.
std::string folder_path() { return "/tmp/zom_fuzz_pagewriter_" + std::to_string(getpid()); }

}  // namespace

ZOM_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  static const std::string folder = [] {
    std::string dir = folder_path();
    std::filesystem::create_directories(dir);
    setenv("TMPDIR", dir.c_str(), 1);
    atexit([] { std::filesystem::remove_all(folder_path()); });
    return dir;
  }();
  std::string location(reinterpret_cast<const char*>(data), size);
  location = location.substr(0, location.find('\0'));
  std::string converted = zeq::convert_location(location);
  zeq::html_escape(converted);
  zeq::redact(location);
  zeq::file_url(zeq::part_name(location));
  if (char* page = writeViewerPage(location.c_str(), "fuzz", 1.1, 600, 570, malloc)) {
    unlink(page);
    free(page);
  }
  return 0;
}
