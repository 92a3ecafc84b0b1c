// Conversions between narrow text in the active code set and 16-bit text.
#include "coretools/codeset.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "basictk/baselib/ziz_text.h"
#include "coretools/codeset_int.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "coretools/lang.h"
#include "coretools/vyk_fmt.h"
#include "basictk/report/dbg_err.h"

namespace {

int active_cp() { return lang_codepage_of_mode(-1); }

// Plain char may be signed, so a byte such as 0x8E could compare as negative; the range tests on
// lead bytes need the value 0 to 255.
inline unsigned char ub(const char* p) { return static_cast<unsigned char>(*p); }

// One or two bytes of the code page to exactly one unit, else 0 (and
// false): the rule of the mode-1 readers.
bool convert_one(int cp, const char* bytes, int n, wchar16* out) {
  // The spare room lets input that makes two units show up as a count of 2. That count and the -1
  // of a failure both end as a stored 0, which euc_str_to_unicode_str then leaves in place as the
  // terminator.
  wchar16 tmp[4];
  int got = cp_to_wide(cp, bytes, n, tmp, 4, false);
  if (got != 1) { *out = 0; return false; }
  *out = tmp[0];
  return true;
}

// Report of a failed whole-string conversion. This and the other reports
// of failed conversions go to standard error: standard output is the
// programs' own.
void report_whole(const char* who) {
  // Reads the errno left by the cp_ conversion, so nothing that may change errno can come between
  // the failure and this call.
  switch (errno) {
    case E2BIG: out_fprintf(stderr, "wstostr:ERROR_INSUFFICIENT_BUFFER\n"); break;
    case EILSEQ: out_fprintf(stderr, "wstostr:ERROR_NO_UNICODE_TRANSLATION\n"); break;
    case EINVAL: out_fprintf(stderr, "wstostr:ERROR_INVALID_PARAMETER\n"); break;
    default: out_fprintf(stderr, "%s:Error - %d\n", who, errno); break;
  }
}

// Modes 6, 8, 9 and 10 convert whole strings through the platform.
bool whole_string_mode(int mode) { return mode == 6 || mode == 8 || mode == 9 || mode == 10; }

// Mode read once by wc16towc32 and unicode_to_mb_code.
std::atomic<int> g_cached_mode{-1};
// -1 stands for "not read yet". Relaxed order is enough because no other data depends on the
// value: two threads that race here each read the mode and store it. A later change of mode is not
// seen until codeset_reset_cached_mode() runs, while functions that call lang_get_mode() see it at
// once.
int cached_mode() {
  int m = g_cached_mode.load(std::memory_order_relaxed);
  if (m < 0) {
    m = lang_get_mode();
    g_cached_mode.store(m, std::memory_order_relaxed);
  }
  return m;
}

}  // namespace

void codeset_reset_cached_mode(void) { g_cached_mode.store(-1); }

// ---- byte pairs and packed codes ----

void jis_to_sjis_pair(unsigned char* c1, unsigned char* c2) {
  // Both bytes are copied first because the second byte's formula depends on the parity of the
  // original first byte. Example: 0x30 0x21 gives ((48 + 1) >> 1) + 112 = 0x88 and, 48 being even,
  // 33 + 126 = 0x9F.
  unsigned a = *c1, b = *c2;
  if (a == 0) return;
  *c1 = static_cast<unsigned char>(a < 95 ? ((a + 1) >> 1) + 112 : ((a + 1) >> 1) + 176);
  // Two JIS rows share one Shift-JIS lead byte. Even rows take second bytes 0x9F to 0xFC, odd rows
  // 0x40 to 0x9E. The odd case steps over 0x7F: 0x5F becomes 0x7E, 0x60 becomes 0x80.
  if (a % 2 == 0)
    *c2 = static_cast<unsigned char>(b + 126);
  else
    *c2 = static_cast<unsigned char>(b < 96 ? b + 31 : b + 32);
}

void sjis_to_jis_pair(unsigned char* c1, unsigned char* c2) {
  unsigned a = *c1, b = *c2;
  if (a == 0) return;
  // Each lead byte covers two rows: the formula gives the even one, and a second byte below 0x9F
  // means the odd one before it. So 0x88 0x9F gives 272 - 224 = 0x30, and 0x89 0x40 gives 50 - 1 =
  // 0x31. The two lead ranges join without a gap: 0x9F ends at row 0x5E and 0xE0 starts at 0x5F.
  int r = a < 160 ? 2 * static_cast<int>(a) - 224 : 2 * static_cast<int>(a) - 352;
  if (b < 159) r -= 1;
  *c1 = static_cast<unsigned char>(r);
  if (b > 158)
    *c2 = static_cast<unsigned char>(b - 126);
  else if (b >= 128)
    *c2 = static_cast<unsigned char>(b - 32);
  else
    *c2 = static_cast<unsigned char>(b - 31);
}

// The high bits of the two bytes tell euc_put_char() which form to write. JIS 0x3021 becomes
// 0xB0A1 here, a two-byte character, and 0xB021 in jis_to_euc_code2(), a three-byte one. Masking
// with 0x7F7F takes both back to 0x3021.
wchar16 jis_to_euc_code(wchar16 code) { return code < 256 ? code : static_cast<wchar16>(code | 0x8080); }
wchar16 jis_to_euc_code2(wchar16 code) { return code < 256 ? code : static_cast<wchar16>(code | 0x8000); }
wchar16 euc_to_jis_code(wchar16 code) { return code < 256 ? code : static_cast<wchar16>(code & 0x7F7F); }

int euc_put_char(char* dst, wchar16 code) {
  unsigned hi = code >> 8, lo = code & 0xFF;
  // Bits 0x8000 and 0x80 choose the form: 0xB0A1 gives B0 A1, 0xB021 gives 8F B0 A1, 0x00B1 gives
  // 8E B1, and 0x0041 gives 41. No terminator is written, so callers that read the result as a
  // string zero their buffer first.
  if ((code & 0x8000) && (code & 0x80)) {
    dst[0] = static_cast<char>(hi);
    dst[1] = static_cast<char>(lo);
    return 2;
  }
  if (code & 0x8000) {
    dst[0] = static_cast<char>(0x8F);
    dst[1] = static_cast<char>(hi);
    dst[2] = static_cast<char>(lo | 0x80);
    return 3;
  }
  if (code & 0x80) {
    dst[0] = static_cast<char>(0x8E);
    dst[1] = static_cast<char>(lo);
    return 2;
  }
  dst[0] = static_cast<char>(lo & 0x7F);
  return 1;
}

int euc_to_wchar(wchar16* dst, const char* src, int n) {
  unsigned b0 = ub(src);
  int len = b0 < 0x80 ? 1 : (b0 == 0x8F ? 3 : 2);
  // The length follows from the first byte alone, so a buffer that is too short is refused before
  // any later byte is read.
  if (n < len) return 0;
  if (b0 < 0x80) { *dst = static_cast<wchar16>(b0); return 1; }
  unsigned b1 = ub(src + 1);
  if (b0 == 0x8E) {
    // A zero second byte means the text ended inside the character. The lead byte is then a unit
    // of its own and only one byte counts as used, so a scanning caller still meets the
    // terminator.
    if (b1 == 0) { *dst = 0x8E; return 1; }
    *dst = static_cast<wchar16>(b1 | 0x80);
    return 2;
  }
  if (b0 == 0x8F) {
    if (b1 == 0) { *dst = 0x8F; return 1; }
    unsigned b2 = ub(src + 2);
    // The third byte is read only once the second is known not to be zero. If the text ends here,
    // the second byte becomes the unit and the two bytes before the terminator count as used. A
    // complete 8F B0 A1 gives 0xB021, the reverse of euc_put_char().
    if (b2 == 0) { *dst = static_cast<wchar16>(b1); return 2; }
    *dst = static_cast<wchar16>(((b1 | 0x80) << 8) | (b2 & 0x7F));
    return 3;
  }
  if (b1 == 0) { *dst = static_cast<wchar16>(b0); return 1; }
  *dst = static_cast<wchar16>(((b0 << 8) | b1) | 0x8080);
  return 2;
}

// ---- single characters ----

int vyk_wctomb(char* dst, wchar16 code) {
  // In Japanese the argument is a packed code and is only split into its bytes; otherwise it is a
  // Unicode unit that goes through the code page. The second path may use four bytes of dst.
  if (lang_get_is_japanese()) return euc_put_char(dst, code);
  int n = cp_from_wide(active_cp(), &code, 1, dst, 4, false);
  if (n > 0) return n;
  out_fprintf(stderr, "vyk_wctomb:Error - %d\n", errno);
  return -1;
}

int vyk_mbtowc(wchar16* dst, const char* src, int n) {
  if (!src) return -1;
  // Without a destination only the length is worked out, from the first byte; nothing is converted
  // or checked.
  if (!dst) {
    unsigned b = ub(src);
    return b < 0x80 ? 1 : (b == 0x8F ? 3 : 2);
  }
  if (lang_get_mode() == LANG_JAPANESE) {
    int r = euc_to_wchar(dst, src, n);
    return r == 0 ? -1 : r;
  }
  int cp = active_cp();
  // A lead byte directly before the terminator is taken alone, so the terminator is never consumed
  // as the second half of a character.
  int len = (cp_is_lead_byte(cp, ub(src)) && src[1] != 0) ? 2 : 1;
  if (n < len || cp_to_wide(cp, src, len, dst, 1, false) != 1) {
    out_fprintf(stderr, "vyk_mbtowc:Error - %d\n", errno);
    return -1;
  }
  return len;
}

int unicode_to_mb_code(wchar16* dst, wchar16 u) {
  *dst = u;
  // *dst already holds u, so modes that are not multibyte, and a failed conversion below, leave
  // the unit unchanged there.
  if (!lang_mode_is_multibyte(cached_mode())) return 1;
  char b[4] = {0, 0, 0, 0};
  if (vyk_wctomb(b, u) < 0) return -1;
  unsigned b0 = static_cast<unsigned char>(b[0]);
  unsigned b1 = static_cast<unsigned char>(b[1]);
  unsigned b2 = static_cast<unsigned char>(b[2]);
  // Folds the bytes back into one unit, undoing the cases of euc_put_char(). In the Korean mode
  // U+AC00 becomes the bytes B0 A1 and so the code 0xB0A1.
  if (b0 < 0x80)
    *dst = static_cast<wchar16>(b0);
  else if (b0 == 0x8E)
    *dst = static_cast<wchar16>(b1);
  else if (b0 == 0x8F)
    *dst = static_cast<wchar16>((b1 << 8) | (b2 & 0x7F));
  else
    *dst = static_cast<wchar16>((b0 << 8) | b1);
  return 1;
}

int unicode_to_wchar(wchar16 u) {
  int mode = lang_get_mode();
  // Unicode reaches the packed code by way of code page 932, JIS and EUC. U+4E9C becomes 88 9F,
  // then 30 21, then B0 A1, and vyk_mbtowc() packs that as 0xB0A1. Half-width U+FF71 becomes the
  // single byte B1, gets the prefix 8E and ends as 0x00B1.
  if (mode == LANG_JAPANESE) {
    char b[4] = {0, 0, 0, 0};
    int n = cp_from_wide(932, &u, 1, b, 2, false);
    if (n <= 0) {
      out_fprintf(stderr, "unicode_to_wchar:Error - %d\n", errno);
      return 0;
    }
    char euc[3] = {0, 0, 0};
    if (n == 1) {
      unsigned c = static_cast<unsigned char>(b[0]);
      if (c < 0xA1 || c > 0xDF) return static_cast<int>(c);
      euc[0] = static_cast<char>(0x8E);
      euc[1] = b[0];
    } else {
      unsigned char c1 = b[0], c2 = b[1];
      sjis_to_jis_pair(&c1, &c2);
      euc[0] = static_cast<char>(c1 | 0x80);
      euc[1] = static_cast<char>(c2 | 0x80);
    }
    wchar16 w = 0;
    vyk_mbtowc(&w, euc, 2);
    return w;
  }
  if (whole_string_mode(mode)) {
    wchar16 w = u;
    unicode_to_mb_code(&w, u);
    return w;
  }
  if (mode == LANG_HEBREW) {
    // Goes through wstostr() as a one-character string so that the letter mapping stays in one
    // place: U+05D0 gives 0xE0.
    wchar16 s[2] = {u, 0};
    char b[8];
    wstostr(b, s);
    return static_cast<unsigned char>(b[0]);
  }
  return u;
}

int wc16towc32(wchar16* unit) {
  if (!lang_mode_is_multibyte(cached_mode())) return 1;
  char b[4] = {0, 0, 0, 0};
  // At most three bytes are written into the zeroed four, so strtows() finds a terminator. If the
  // bytes do not convert, a mode that ends the text there makes the unit 0.
  euc_put_char(b, *unit);
  wchar16 w[8] = {0};
  strtows(w, b);
  *unit = w[0];
  return 1;
}

int wchar_is_byte(wchar16 code, int byte) {
  char b[4];
  // Both sides are reduced to 0 to 255, so a caller may pass byte from a signed or an unsigned
  // char.
  return vyk_wctomb(b, code) == 1 && static_cast<unsigned char>(b[0]) == (byte & 0xFF);
}

int wchar_mb_length(wchar16 code) {
  char b[4];
  return vyk_wctomb(b, code);
}

int wchar_is_korean_space(wchar16 code, int mode) { return mode == LANG_KOREAN && code == 0xA1A1; }

int euc_char_to_cp932(unsigned b0, unsigned b1, char out[2]) {
  if (!euc_takes_second(b0)) {
    out[0] = static_cast<char>(b0);
    return 1;
  }
  if (b0 == 0x8E && b1 >= 0xA1 && b1 <= 0xDF) {
    out[0] = static_cast<char>(b1);
    return 1;
  }
  unsigned char c1 = static_cast<unsigned char>(b0), c2 = static_cast<unsigned char>(b1);
  // Only pairs with both bytes in 0xA1 to 0xFE are real EUC pairs: B0 A1 is stripped to 30 21 and
  // becomes 88 9F. Other pairs are passed on unchanged, and the conversion that follows decides
  // whether they mean anything.
  if (b0 > 0xA0 && b1 > 0xA0 && b1 != 0xFF) {
    c1 &= 0x7F;
    c2 &= 0x7F;
    jis_to_sjis_pair(&c1, &c2);
  }
  out[0] = static_cast<char>(c1);
  out[1] = static_cast<char>(c2);
  return 2;
}

// ---- whole strings ----

wchar16* euc_str_to_unicode_str(wchar16* dst, const char* src) {
  wchar16* out = dst;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(src);
  if (lang_get_mode() == LANG_JAPANESE) {
    for (;;) {
      unsigned b = *p;
      // 0xFF ends the text just as zero does, both here and as a second byte. Characters converted
      // before that point are kept.
      if (b == 0 || b == 0xFF) break;
      ++p;
      char bytes[2];
      unsigned b1 = 0;
      if (euc_takes_second(b)) {
        b1 = *p;
        if (b1 == 0 || b1 == 0xFF) { *out = 0; return dst; }  // text ends inside a character
        ++p;
      }
      int n = euc_char_to_cp932(b, b1, bytes);
      if (!convert_one(932, bytes, n, out)) return dst;  // 0 stored: the text ends here
      ++out;
    }
  } else {
    int cp = active_cp();
    while (*p) {
      int n = (cp_is_lead_byte(cp, *p) && p[1]) ? 2 : 1;
      if (cp_to_wide(cp, reinterpret_cast<const char*>(p), n, out, 1, false) != 1) {
        // A character that fails ends the result, with the text before it kept and terminated
        // below.
        out_fprintf(stderr, "euc_str_to_unicode_str:Error - %d\n", errno);
        break;
      }
      ++out;
      p += n;
    }
  }
  *out = 0;
  return dst;
}

namespace {

// Shared by unicode_str_to_euc_str (mode-1 rules) and
// unicode_str_to_multibyte_str.
char* wide_to_bytes(char* dst, const wchar16* src, bool euc_rules, const char* who) {
  int cp = active_cp();
  bool euc = euc_rules && lang_get_mode() == LANG_JAPANESE;
  char* out = dst;
  for (; *src; ++src) {
    char b[4];
    // Units are converted one at a time, so a failure costs one blank and the rest of the text
    // still comes through. Each half of a surrogate pair counts as a unit of its own.
    int n = cp_from_wide(cp, src, 1, b, 4, false);
    if (n <= 0) {
      out_fprintf(stderr, "%s:Error - %d\n", who, errno);
      *out++ = ' ';
    } else if (n == 1) {
      unsigned c = static_cast<unsigned char>(b[0]);
      // In EUC a half-width katakana byte needs the prefix 0x8E; without it the byte would be read
      // as the start of a two-byte character.
      if (euc && c >= 0xA1 && c <= 0xDF) *out++ = static_cast<char>(0x8E);
      *out++ = b[0];
    } else if (n == 2 && euc) {
      unsigned char c1 = b[0], c2 = b[1];
      sjis_to_jis_pair(&c1, &c2);
      *out++ = static_cast<char>(c1 | 0x80);
      *out++ = static_cast<char>(c2 | 0x80);
    } else {
      std::memcpy(out, b, n);
      out += n;
    }
  }
  *out = 0;
  return dst;
}

}  // namespace

char* unicode_str_to_euc_str(char* dst, const wchar16* src) {
  return wide_to_bytes(dst, src, true, "unicode_str_to_euc_str");
}

char* unicode_str_to_multibyte_str(char* dst, const wchar16* src) {
  return wide_to_bytes(dst, src, false, "unicode_str_to_multibyte_str");
}

wchar16* strtows(wchar16* dst, const char* src) {
  if (!dst || !src) {
    vyk_printf("STRTOWS :  Illegal NULL pointer !!!");
    return dst;
  }
  int mode = lang_get_mode();
  const unsigned char* p = reinterpret_cast<const unsigned char*>(src);
  wchar16* out = dst;
  if (mode == LANG_JAPANESE) return euc_str_to_unicode_str(dst, src);
  if (mode == LANG_HEBREW) {
    // The Hebrew letters lie at a fixed distance: 0xE0 + 0x4F0 = 0x5D0. Other bytes keep their
    // value.
    for (; *p; ++p) *out++ = static_cast<wchar16>(*p >= 0xE0 && *p <= 0xFA ? *p + 0x4F0 : *p);
  } else if (whole_string_mode(mode)) {
    size_t len = std::strlen(src);
    // Substitution turns bad characters into '?', so what remains to fail is lack of room or a
    // missing converter, and then the whole result is emptied. A byte makes at most one unit, so
    // len + 1 units hold the text and its terminator.
    int n = cp_to_wide(active_cp(), src, len + 1, dst, len + 1, true);
    if (n < 0) {
      report_whole("strtows");
      *dst = 0;
      return dst;
    }
    // The terminator was converted too; the text ends there in any case.
    dst[n > 0 && dst[n - 1] == 0 ? n - 1 : std::min<size_t>(static_cast<size_t>(n), len)] = 0;
    return dst;
  } else if (mode == LANG_USASCII) {
    for (; *p; ++p) *out++ = wchar16_mode0_unit(*p);
  } else {
    while (*p) {
      // Three is the longest EUC character. A failure stops the loop, and the text converted so
      // far is terminated below.
      int n = vyk_mbtowc(out, reinterpret_cast<const char*>(p), 3);
      if (n <= 0) break;
      ++out;
      p += n;
    }
  }
  *out = 0;
  return dst;
}

wchar16* str_to_wstr(wchar16* dst, const char* src) { return strtows(dst, src); }

char* wstostr(char* dst, const wchar16* src) {
  if (!dst || !src) {
    vyk_printf("WSTOSTR :  Illegal NULL pointer !!!");
    return dst;
  }
  int mode = lang_get_mode();
  char* out = dst;
  if (mode == LANG_JAPANESE) return unicode_str_to_euc_str(dst, src);
  if (mode == LANG_HEBREW) {
    for (; *src; ++src)
      *out++ = static_cast<char>(*src >= 0x5D0 && *src <= 0x5EA ? *src - 0x4F0 : *src & 0xFF);
  } else if (whole_string_mode(mode)) {
    size_t len = 0;
    while (src[len]) ++len;
    // Counting the terminator in the input puts it through the conversion as well, so a successful
    // result needs no zero stored afterwards.
    int n = cp_from_wide(active_cp(), src, len + 1, dst, 4 * len + 1, true);
    if (n < 0) {
      report_whole("wstostr");
      *dst = 0;
    }
    return dst;
  } else if (mode == LANG_USASCII) {
    for (; *src; ++src) *out++ = wchar16_mode0_byte(*src);
  } else {
    // Windows-1252 keeps ASCII and U+00A0..U+00FF as the same bytes: only
    // the rest goes through the code-page conversion.
    const bool latin = active_cp() == 0 && !lang_get_is_japanese();
    for (; *src; ++src) {
      if (latin && (*src < 0x80 || (*src >= 0xA0 && *src <= 0xFF))) {
        *out++ = static_cast<char>(*src);
        continue;
      }
      int n = vyk_wctomb(out, *src);
      // A unit that does not convert ends the text here, whereas wide_to_bytes() writes a blank
      // and goes on.
      if (n <= 0) break;
      out += n;
    }
  }
  *out = 0;
  return dst;
}

char* wstr_to_str(char* dst, const wchar16* src) { return wstostr(dst, src); }

namespace {

// Sized as the whole-string conversions ask: three bytes a unit, one unit a
// byte, and the terminator.
std::string process_narrow(const std::u16string& text) {
  std::string out(3 * text.size() + 1, '\0');
  wstostr(out.data(), text.c_str());
  // Cuts the buffer to the text really written. The conversion stops at the first zero unit, so
  // anything after a zero inside the string is dropped; process_widen() does the same with zero
  // bytes.
  out.resize(std::strlen(out.c_str()));
  return out;
}

std::u16string process_widen(const std::string& text) {
  std::u16string out(text.size() + 1, u'\0');
  strtows(out.data(), text.c_str());
  out.resize(std::char_traits<char16_t>::length(out.c_str()));
  return out;
}

constexpr wchar16_codeset kProcessCodeSet = {process_narrow, process_widen};

}  // namespace

const wchar16_codeset* codeset_process_conversion(void) { return &kProcessCodeSet; }

// ---- Shift-JIS ----

int sjis_str_to_euc(const char* src, int room, char* dst, int* count) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(src);
  int used = 0, chars = 0, rc = 0;
  // With no room not even the terminator can be written, so dst is left untouched.
  if (room <= 0) {
    if (count) *count = 0;
    return 1;
  }
  while (*p) {
    unsigned b = *p;
    unsigned char out[2];
    int n, take;
    // Lead bytes stop at 0xEF because that one still maps to row 0x7D or 0x7E. 0xF0 would give 127
    // or 128, outside the JIS rows, so higher bytes are copied singly in the last branch.
    if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEF)) {
      unsigned b1 = p[1];
      if (b1 == 0) {  // the text ends inside the character: keep the first byte
        if (used + 2 > room) { rc = 1; break; }
        dst[used++] = static_cast<char>(b);
        ++chars;
        break;
      }
      out[0] = static_cast<unsigned char>(b);
      out[1] = static_cast<unsigned char>(b1);
      // A second byte outside this range has no JIS counterpart, so the pair is copied as it
      // stands.
      if (b1 >= 0x40 && b1 <= 0xFC) {
        sjis_to_jis_pair(&out[0], &out[1]);
        out[0] |= 0x80;
        out[1] |= 0x80;
      }
      n = 2;
      take = 2;
    } else if (b >= 0xA1 && b <= 0xDF) {
      out[0] = 0x8E;
      out[1] = static_cast<unsigned char>(b);
      n = 2;
      take = 1;
    } else {
      out[0] = static_cast<unsigned char>(b);
      n = 1;
      take = 1;
    }
    // The extra one reserves the terminator, and the test comes before the copy, so the output
    // never ends in half a pair. With a room of 3, the input 88 9F just fits as B0 A1 and zero;
    // another character would stop with 1.
    if (used + n + 1 > room) { rc = 1; break; }
    std::memcpy(dst + used, out, n);
    used += n;
    p += take;
    ++chars;
  }
  dst[used] = 0;
  if (count) *count = chars;
  return rc;
}

char* sjis_str_to_new_euc(const char* src) {
  if (!src) return nullptr;
  // One input byte gives at most two output bytes (a half-width katakana with its prefix), so this
  // room always suffices and the return code can be ignored.
  int room = static_cast<int>(3 * std::strlen(src) + 1);
  char* big = static_cast<char*>(getmem(room));
  sjis_str_to_euc(src, room, big, nullptr);
  int len = static_cast<int>(std::strlen(big));
  // The working block is a worst-case size, so the result is copied into one of exact length and
  // the large one is released. The caller owns only the copy.
  char* exact = static_cast<char*>(getmem(len + 1));
  std::memcpy(exact, big, len + 1);
  rlsmem(big);
  return exact;
}

int sjis_to_euc_static(const char* src, const char** out, int* chars, int* bytes) {
  thread_local char buffer[520];
  if (lang_get_mode() != LANG_JAPANESE) {
    int len = src ? static_cast<int>(std::strlen(src)) : 0;
    // Nothing is converted here, so characters and bytes are the same count, and a null src is
    // handed back as null with both counts 0.
    if (out) *out = src;
    if (chars) *chars = len;
    if (bytes) *bytes = len;
    return 0;
  }
  int n = 0;
  // A null src counts as empty text. The buffer holds up to 519 bytes plus the terminator; longer
  // text is cut at a character boundary and gives 1. The same thread's next call in this mode
  // overwrites it.
  int rc = sjis_str_to_euc(src ? src : "", sizeof buffer, buffer, &n);
  if (out) *out = buffer;
  if (chars) *chars = n;
  if (bytes) *bytes = static_cast<int>(std::strlen(buffer));
  return rc;
}

// ---- hexadecimal JIS codes ----

int hex_to_wchar(wchar16* dst, const char* text) {
  *dst = 0;
  unsigned first = 0, second = 0;
  if (lang_get_mode() != LANG_JAPANESE || !text || std::sscanf(text, "%2x%2x", &first, &second) != 2)
    return 0;
  wchar16 code = 0;
  // Adding 0x80 to each byte turns JIS into the packed EUC form: "3021" gives 0xB0A1, which
  // wc16towc32() makes U+4E9C. With a first byte of 0 the second is a single-byte code, so "00B1"
  // stays 0x00B1 and becomes U+FF71.
  if (first > 0)
    code = static_cast<wchar16>(((first + 0x80) << 8) | ((second + 0x80) & 0xFF));
  else if (second > 0)
    code = static_cast<wchar16>(second);
  wc16towc32(&code);
  *dst = code;
  return 1;
}

int wchar_to_hex(char* text, const wchar16* src) {
  if (lang_get_mode() != LANG_JAPANESE) {
    std::strcpy(text, "0000");
    return 0;
  }
  unsigned code = static_cast<unsigned>(unicode_to_wchar(src[0])) & 0xFFFF;
  unsigned hi = code >> 8, lo = code & 0xFF;
  // Removes the high bits that the packed form added: 0xB0A1 prints as "3021". Codes with a zero
  // high byte are printed as they are, 0x00B1 as "00b1". A unit that does not convert arrives as 0
  // and prints "0000", still with the result 1.
  if (hi > 128) {
    hi -= 128;
    lo = (lo - 128) & 0xFF;
  }
  std::snprintf(text, 5, "%02x%02x", hi, lo);
  return 1;
}

const wchar16* int_to_wstr_static(int n) {
  thread_local wchar16 buffer[16];
  char narrow[16];
  std::snprintf(narrow, sizeof narrow, "%d", n);
  int i = 0;
  // The digits and the minus sign are ASCII, so widening each byte is a full conversion. The
  // longest 32-bit value, -2147483648, takes 11 units and the terminator.
  for (; narrow[i]; ++i) buffer[i] = static_cast<wchar16>(narrow[i]);
  buffer[i] = 0;
  return buffer;
}
