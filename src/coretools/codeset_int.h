// Code-page layer under the code-set conversions: the Windows code pages
// the core names (0 = default ANSI page 1252, 932, 936, 949, 950) carried by
// iconv, their lead bytes, and the one table that maps the Windows locale
// names the core passes to the runtime onto Linux locales.
#pragma once

#include <cstddef>

#include "basictk/baselib/wchar16.h"
#include "basictk/baselib/ziz_text.h"

// iconv name of a code page (0 and unknown pages give the default page).
const char* cp_iconv_name(int codepage);

// Whether b starts a two-byte character in the code page.
int cp_is_lead_byte(int codepage, unsigned char b);

// n bytes to 16-bit units. Returns the units written, or -1 with errno set
// (E2BIG when room is too small, EILSEQ/EINVAL for bytes without a form when
// substitute is false). With substitute, bad bytes become '?'.
int cp_to_wide(int codepage, const char* src, size_t n, wchar16* dst, size_t room,
               bool substitute);

// n units to bytes. Returns the bytes written, or -1 with errno set. With
// substitute, a unit without a form becomes '?' (the default character).
int cp_from_wide(int codepage, const wchar16* src, size_t n, char* dst, size_t room,
                 bool substitute);

// Sets the process locale for one of the Windows locale names ("japanese",
// "korean", "cht", "chs") or any other name; tries the mapped Linux
// locales. Returns 1 when the name is one the core knows (the conversions
// do not depend on the process locale, so a Linux locale that is not
// installed does not refuse the switch), 0 for other names the runtime
// refused.
int lang_platform_setlocale(const char* name);

// The code-page-932 bytes that stand for one EUC character with first byte
// b0 and second byte b1 (b1 only used when euc_takes_second(b0)):
// half-width katakana alone, JIS X 0208 pairs through the Shift-JIS
// arithmetic, anything else as it is. Returns the byte count, 1 or 2.
int euc_char_to_cp932(unsigned b0, unsigned b1, char out[2]);
inline bool euc_takes_second(unsigned b0) { return b0 > 0xA0 || b0 == 0x8E; }

// The whole-string conversions of the active mode as the process's code
// set of the base library (wchar16_set_codeset); setting the mode installs
// them.
const wchar16_codeset* codeset_process_conversion(void);

// Tests only: forget the mode that wc16towc32 and unicode_to_mb_code read
// on their first call.
void codeset_reset_cached_mode(void);
// Tests only: the language layer's statics as at start (mode kept).
void lang_test_reset(void);
