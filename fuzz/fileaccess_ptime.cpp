// Time text: packed time texts parsed, month names, date patterns.
// Input: a date pattern, a zero byte, a time text.
#include <string>

#include "fileaccess/ptime.h"
#include "zom_fuzz.h"

namespace {

void seeds(ZomSeeds& out) {
  const char* kPairs[][2] = {
      {"%dd-%Mmm-%yy", "5-Jan-103 14:25:30"}, {"%yyyy/%mm/%dd", "31-Dec-99 23:59:59"},
      {"%Mmmm %d, %yyyy", "29-Feb-100 00:00:00"}, {"%%", "1-jan-70 1:2:3"},
      {"%d%d%d%d%d", "99-XYZ-99999 99:99:99"}, {"", "SEPTEMBER"},
  };
  int i = 0;
  for (const auto& p : kPairs)
    out.add("time" + std::to_string(i++), std::string(p[0]) + '\0' + p[1]);
}

}  // namespace

ZOM_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 512) return 0;
  std::string in(reinterpret_cast<const char*>(data), size);
  size_t zero = in.find('\0');
  std::string pattern = in.substr(0, zero);
  // The text is empty when there is no zero byte, and is then cut at any further zero; the seed
  // "%%", zero, "1-jan-70 1:2:3" gives the pattern "%%" and the time after it.
  std::string text = zero == std::string::npos ? std::string() : in.substr(zero + 1);
  text = text.c_str();
  packed_time p;
  // p has no initial value, so it is converted back only after the parser reports 1.
  if (packed_time_parse(text.c_str(), &p) == 1) {
    char back[64];
    packed_time_text(&p, back);
    struct tm tm;
    packed_to_tm(&p, &tm);
  }
  // month_from_name takes a writable pointer, so it works on a copy.
  std::string upper = text;
  month_from_name(upper.data());
  std::u16string wp(pattern.begin(), pattern.end());
  wchar16 out[512];
  // Fixed dates, a leap day here and a year's last day below, make the result depend on the
  // pattern alone.
  format_date_pattern(wp.c_str(), 2024, 2, 29, 12, 13, 5, 9, out);
  format_date(wp.c_str(), 1999, 12, 31, out);
  return 0;
}
