/*
 * Converts between narrow and 16-bit text; null and the mark 1 are caught before any read and
 * become empty text or length 0, and the bounded widen leaves cutting and termination to wcopy.
 */
#include "viewer/viewer_int.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "basictk/baselib/ziz_text.h"
#include "coretools/codeset.h"
#include "basictk/report/dbg_err.h"

namespace viewer_int {

std::u16string widen(const char* text) { return missing(text) ? std::u16string() : wchar16_from_narrow(text); }

void widen(wchar16* out, int capacity, const char* text) {
  if (capacity <= 0) return;
  std::u16string w = widen(text);
  wcopy(out, capacity, reinterpret_cast<const wchar16*>(w.c_str()));
}

int wlen(const wchar16* text) {
  if (missing(text)) return 0;
  int n = 0;
  while (text[n]) ++n;
  return n;
}

std::string narrow(const wchar16* text) { return missing(text) ? std::string() : wchar16_to_narrow(text); }

void wcopy(wchar16* out, int capacity, const wchar16* text) {
  // Without this, capacity 0 would still write the end mark to out[0].
  if (capacity <= 0) return;
  int n = 0;
  if (!missing(text))
    for (; n < capacity - 1 && text[n]; ++n) out[n] = text[n];
  // With capacity 4, "abcdef" stops at n = 3, giving "abc" and the end mark; a missing text keeps
  // n at 0.
  out[n] = 0;
}

void debugLine(const char* format, ...) {
  va_list args;
  va_start(args, format);
  dbg_err_info_v("viewer", format, args);
  va_end(args);
}

}  // namespace viewer_int
