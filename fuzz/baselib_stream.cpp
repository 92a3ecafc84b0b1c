// Stream readers: the text, binary and network value formats reading words,
// lines, numbers and counted strings. The first byte picks the format and
// the order of reads; the rest is the stream's content.
#include <sstream>
#include <string>

#include "basictk/baselib/ziz_stream.h"
#include "zom_fuzz.h"

namespace {

void seeds(ZomSeeds& out) {
  out.add("text", std::string("\x00", 1) + "  word 12 -3.5e2 c\nline two\n");
  out.add("lines", std::string("\x10", 1) + "HTTP/1.0 200 OK\r\nnext\r\n\r\n");
  std::string counted("\x01", 1);
  counted += std::string("\x05\x00\x00\x00hello\x07\x00\x00\x00", 12);
  out.add("binary", counted);
  std::string net("\x02", 1);
  net += std::string("\x00\x00\x00\x03" "abc\x00\x00\x00\x2a", 11);
  out.add("network", net);
  out.add("bad-count", std::string("\x01\xff\xff\xff\x7f", 5));
}

}  // namespace

ZOM_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 16) return 0;
  const int pick = data[0];
  zizValueFormat* formats[] = {zizTextFormat(), zizBinaryFormat(), zizNetworkFormat(),
                               zizTextFormatBinary()};
  std::stringbuf sb(std::string(reinterpret_cast<const char*>(data + 1), size - 1),
                    std::ios::in | std::ios::binary);
  zizIOStream s;
  s.attach(&sb, formats[pick & 3]);
  zizCSBuf text;
  int32_t i = 0;
  double d = 0;
  char c = 0;
  for (int step = 0; step < 64 && s.good(); ++step) {
    switch (((pick >> 2) + step) & 7) {
      case 0: s.readWord(text); break;
      case 1: s.readLine(text, '\n'); break;
      case 2: s.readInt(i); break;
      case 3: s.readReal(d); break;
      case 4: s.readChar(c); break;
      case 5: s.readLine(text, ';'); break;
      case 6: {
        char buf[17];
        s.read(buf, 16);
        break;
      }
      default: s.readWord(text); break;
    }
  }
  return 0;
}
