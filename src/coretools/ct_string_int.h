// Helpers shared by the string modules of this folder.
#pragma once

#include "basictk/baselib/wchar16.h"

// Title case over runs of letters (and digits, when digits_in_runs): the
// first character of a run upper case, the rest lower case (ASCII only).
wchar16* wstr_title_case_runs(const wchar16* src, wchar16* dst, int digits_in_runs);

// Bytes of the multibyte character that starts with b, by EUC widths: 1
// below 0x80, 3 for 0x8F, else 2.
inline int euc_char_width(unsigned char b) { return b < 0x80 ? 1 : (b == 0x8F ? 3 : 2); }

// The longest prefix of the n bytes at s that holds whole characters and
// at most limit bytes.
inline int euc_whole_prefix(const char* s, int n, int limit) {
  int keep = 0;
  while (keep < n) {
    int w = euc_char_width(static_cast<unsigned char>(s[keep]));
    if (keep + w > limit) break;
    keep += w;
  }
  return keep;
}
