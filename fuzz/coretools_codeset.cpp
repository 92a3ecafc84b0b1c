// Code-set conversion: narrow text to 16-bit text and back in every mode.
// The first byte picks the mode; the rest is the text.
#include <string>
#include <vector>

#include "coretools/codeset.h"
#include "coretools/codeset_int.h"
#include "coretools/lang.h"
#include "zom_fuzz.h"

namespace {

void seeds(ZomSeeds& out) {
  const std::string kTexts[] = {
      "plain text", "caf\xE9 \x80", "\xB0\xA1\xB0\xA2 EUC", "\x81\x40\x82\xA0 SJIS", "ab\x81",
      "\xA4", "\x8F\xA1\xA1", "\xC4\xE3\xBA\xC3", "\xE0\xE1 hebrew",
  };
  int i = 0;
  for (int mode : {0, 1, 6, 8, 9, 10, 11, 12})
    for (const std::string& t : kTexts)
      out.add("cs" + std::to_string(i++), std::string(1, static_cast<char>(mode)) + t);
}

}  // namespace

ZOM_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 2048) return 0;
  int mode = data[0] % 13;
  lang_set_mode(mode);
  codeset_reset_cached_mode();
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  text = text.c_str();  // up to the first zero byte, as callers pass it
  // Destinations sized as the callers size them.
  std::vector<wchar16> wide(text.size() + 1);
  strtows(wide.data(), text.c_str());
  std::vector<char> narrow(3 * (text.size() + 1) + 1);
  wstostr(narrow.data(), wide.data());
  // 16-bit input from the same bytes.
  std::u16string units = zom_fuzz_text16(data + 1, size - 1);
  units = units.c_str();
  std::vector<char> back(3 * units.size() + 1);
  wstostr(back.data(), units.c_str());
  return 0;
}
