// The server-type probe's property list: "key:value" lines, the codebase,
// the error line and the bounds.
#include <map>
#include <string>

#include "session/ykv_urltable.h"
#include "zom_fuzz.h"

namespace {

void seeds(ZomSeeds& out) {
  out.add("plain",
          "CodebaseURL:http://127.0.0.1:8080/zom/\r\nSolutionTypes:A,B\r\n"
          "ykv.url.UploadInit:/custom/init?n=<%s>\r\nykv.url.DownloadND:evil<%n>\r\n");
  out.add("error", "a:1\nKQZProperties error: nothing here\n");
  out.add("odd", ":no key\nnocolon\n\n\r\nx:\n");
}

}  // namespace

ZOM_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kYkvMaxProbeBody + 16) return 0;
  std::map<std::string, std::string> out;
  std::string codebase;
  int32_t status = 0;
  // Only that the parse ends safely matters here.
  (void)ykvParseProperties(std::string(reinterpret_cast<const char*>(data), size), out, &codebase, &status);
  return 0;
}
