// The header probe: any file's first bytes are read into the probe's
// buffer through the file-access layer. Input: the file's bytes.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ossvc/hdr_probe.h"
#include "zom_fuzz.h"

namespace {

// Writes the input to a scratch file, probes it and traps when a successful probe reports
// something other than the file's own leading bytes. One scratch file serves all inputs; opening
// it with "wb" empties it first.
void seeds(ZomSeeds& out) {
  out.add("empty", "");
  out.add("banner", "#UGC:2 ASCII 1500 1 3 4 5 6 7 8 9 A B C\n#- Vyk/zom data file\n");
  // The explicit length keeps the zero bytes; without it the string would end at the first one and
  // be empty.
  out.add("binary", std::string("\x00\x01\xff\x7f\x00zz", 7));
  out.add("long", std::string(300, 'x'));
  out.add("crlf", "line one\r\nline two\r\n\x1a");
}

const std::string& scratch() {
  static const std::string path = [] {
    char tmpl[] = "/tmp/zom-hdrprobe-XXXXXX";
    int fd = mkstemp(tmpl);
    if (fd >= 0) close(fd);
    std::atexit([] { unlink(scratch().c_str()); });
    return std::string(tmpl);
  }();
  return path;
}

}  // namespace

ZOM_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  FILE* f = std::fopen(scratch().c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  const char* header = nullptr;
  int count = 0;
  if (vykdevtest_get_header(scratch().c_str(), &header, &count) == 1) {
    if (count < 0 || count > VYKDEVTEST_HEADER_READ ||
        (count > 0 && std::memcmp(header, data, count) != 0))
      __builtin_trap();
    // The rest of the buffer must be zero, so that no bytes of an earlier, longer header show
    // through.
    for (int i = count; i < VYKDEVTEST_HEADER_ROOM; ++i)
      if (header[i] != 0) __builtin_trap();
  }
  return 0;
}
