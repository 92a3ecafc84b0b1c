// The core scanner with fixed formats, narrow and 16-bit.
#include <string>

#include "coretools/vyk_fmt.h"
#include "zom_fuzz.h"

namespace {

void seeds(ZomSeeds& out) {
  const char* kTexts[] = {"12 abc", "1.5 2.25 3e2 -9 ff word", "ab cd", "abcdef", "a,b",
                          "-2147483649 99999999999999999999", "0x1F 017 +3", "   ", "%d%s"};
  int i = 0;
  for (const char* t : kTexts) out.add("scan" + std::to_string(i++), t);
}

}  // namespace

ZOM_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  std::string text(reinterpret_cast<const char*>(data), size);
  // Assigning from c_str() cuts the text at its first zero byte, so "ab", zero, "cd" is scanned as
  // "ab".
  text = text.c_str();
  int n = 0, count = 0;
  long l = 0;
  unsigned x = 0;
  float f = 0;
  double d = 0, e = 0;
  char s[64], s2[64];
  wchar16 w[64], w2[64];
  // Widths of 63 leave one place for the terminator in the 64-element buffers.
  vyk_sscanf(text.c_str(), "%d %63s", &n, s);
  // Each pointer must have the type its conversion names: %f a float, %lf and %le doubles, %ld a
  // long, %x an unsigned.
  vyk_sscanf(text.c_str(), "%f %lf %le %ld %x %63s%n", &f, &d, &e, &l, &x, s, &count);
  vyk_sscanf(text.c_str(), "%63ws%n %63ws", w, &count, w2);
  // The seed "a,b" splits at the comma, "a" into s and "b" into s2.
  vyk_sscanf(text.c_str(), "%63[^,],%63s", s, s2);
  vyk_sscanf(text.c_str(), "%3ws %c", w, s);
  std::u16string wide = zom_fuzz_text16(data, size);
  wide = wide.c_str();
  vyk_wsscanf(wide.c_str(), "%d %63s %63ws", &n, s, w);
  return 0;
}
