// The expression evaluator on 16-bit text.
#include <string>

#include "coretools/ct_expr.h"
#include "zom_fuzz.h"

namespace {

void seeds(ZomSeeds& out) {
  const char16_t* kTexts[] = {
      u"1 + 2 * 3", u"(1 + 2) ^ 2 / 7", u"sin(30) + cos(60) - tan(45)", u"atan2(1, 1)",
      u"if(1 < 2, 10, 20)", u"if(\"ab\" + \"c\" == \"abc\", 1, 2)", u"itos(-2.6)",
      u"if(itos(10 ^ 36 * 10 ^ 36) == \"x\", 1, 2)", u"sqrt(2) * pi", u"-true",
      u"if(1 <> 2 | false & ~true, 1, 2)", u"\"unterminated", u"((((((1))))))",
  };
  int i = 0;
  // Goes through zom_fuzz_bytes16 because the entry point below turns its raw bytes back into
  // 16-bit text with zom_fuzz_text16.
  for (const char16_t* t : kTexts) out.add("expr" + std::to_string(i++), zom_fuzz_bytes16(t));
}

}  // namespace

ZOM_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  std::u16string text = zom_fuzz_text16(data, size);
  double r = 0;
  // Both results are dropped; c_str() ends the text with a zero unit even when the input is empty.
  expr_evaluate_default(text.c_str(), &r);
  expr_is_valid(text.c_str());
  wchar16 name[32];
  const wchar16* end = nullptr;
  // The last argument repeats the size of name, so change the two together.
  expr_scan_name3(text.c_str(), name, &end, 32);
  return 0;
}
