// The content loader's multipart reader on any body with the boundary
// "BND": entries, their names, their contents copied or left for the next
// entry to skip. The first byte picks how entries are read; the rest is
// the body. Seeds come from our own writer.
#include <string>

#include "basictk/baselib/ziz_gensbuf.h"
#include "kqzcc/kqzccsrc/kqzl_multipart.h"
#include "zom_fuzz.h"

namespace {

std::string written() {
  zizStrStream sink;
  zizOStream raw;
  zizStreamAttach(raw, &sink, zizTextFormatBinary());
  {
    MultipartWriter w(&raw, "BND");
    // The seed writer's own names are safe: every entry begins.
    (void)w.beginEntry("REQUEST", " ");
    w.writeText("<?xml version=\"1.0\"?>\n<x/>");
    (void)w.beginEntry("/UGS/doc//a.prt/FILE", " ");
    std::string bin;
    for (int i = 0; i < 700; ++i) bin += static_cast<char>(i * 13);
    w.write(bin.data(), static_cast<int64_t>(bin.size()));
    (void)w.beginEntry("/UGS/doc//b.prt/URLS", nullptr);
    w.writeText("http://127.0.0.1:1/files/b\n");
  }
  return sink.str();
}

void seeds(ZomSeeds& out) {
  out.add("written", std::string("\x00", 1) + written());
  out.add("written-skip", std::string("\x01", 1) + written());
  out.add("cut", std::string("\x00", 1) + written().substr(0, 300));
  out.add("lf-only", std::string("\x00", 1) + "x\n--BND\ncontent-id: a\n\n1\n--BND\nContent-Type: t; name=n\n\n2\n--BND--\n");
  out.add("base64", std::string("\x02", 1) +
                        "--BND\r\ncontent-id: e\r\ncontent-transfer-encoding: BASE64\r\n\r\naGVsbG8=\r\n--BND--");
}

}  // namespace

ZOM_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 16) return 0;
  const int pick = data[0];
  std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
  zizStrStream sb(body.data(), static_cast<int64_t>(body.size()));
  zizIStream raw;
  zizStreamAttach(raw, &sb, zizTextFormatBinary());
  MultipartReader r(&raw, (pick & 4) ? nullptr : "BND");
  for (int entry = 0; entry < 256 && r.next(); ++entry) {
    r.entryName();
    r.entryFileName();
    r.entryContentType();
    if ((pick & 1) && (entry & 1)) continue;  // left for next() to skip
    zizStrStream sink;
    zizOStream out;
    zizStreamAttach(out, &sink, zizTextFormatBinary());
    (void)r.copyEntry(out);  // a cut entry is one of the inputs sought
    r.entryComplete();
  }
  // The writer with names taken from the input: refused or written whole.
  zizStrStream sink;
  zizOStream out;
  zizStreamAttach(out, &sink, zizTextFormatBinary());
  MultipartWriter w(&out, "BND");
  // Refused or written: both are answers.
  (void)w.beginEntry(body.substr(0, 64).c_str(), (pick & 2) ? body.c_str() : nullptr);
  return 0;
}
