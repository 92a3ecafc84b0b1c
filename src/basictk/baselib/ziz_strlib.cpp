// String library, multibyte table, 16-bit helpers and neutral text.
#include "basictk/baselib/ziz_strlib.h"

#include <iconv.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>

#include "basictk/baselib/ziz_base.h"
#include "basictk/baselib/ziz_strlib_int.h"
#include "basictk/baselib/ziz_thread_kept.h"

namespace {
// Provides character-aware searching, splitting, matching, replacing and case mapping for
// multibyte text in the C library's current locale, plus 16-bit text helpers and conversion to and
// from a neutral byte form. The word, find and substitute functions go through the table from
// mbsModeTable, whose methods step by mbCharLen. Conversions between native and neutral text use
// 16-bit text as the middle form: the locale handles the native side, a per-thread iconv converter
// the neutral side. The language mode, 0 until zizInitLanguage finds a Japanese setting, picks the
// code page and the byte rules of the neutral form.
const char kStrLibSource[] = "basictk\\baselib\\stringsrc\\btkstrlib";

// Bytes of the multibyte character at p (1 for a bad byte or the terminator).
int mbCharLen(const char* p) {
  if (!*p) return 1;
  // A fresh state on each call makes the answer depend on the bytes at p alone, so a broken
  // sequence cannot affect the next character.
  std::mbstate_t st{};
  size_t r = std::mbrlen(p, MB_CUR_MAX, &st);
  // Returning at least 1 keeps the scanning loops moving over bad bytes. The terminator also gives
  // 1, so loops must test for it before they step.
  if (r == static_cast<size_t>(-1) || r == static_cast<size_t>(-2) || r == 0) return 1;
  return static_cast<int>(r);
}

// Whether the character at p is one of the characters of set.
bool inSet(const char* p, int len, const char* set) {
  for (const char* s = set; *s; s += mbCharLen(s)) {
    int l = mbCharLen(s);
    // Lengths are compared first, so a one-byte delimiter cannot match the leading byte of a
    // longer character.
    if (l == len && std::memcmp(p, s, len) == 0) return true;
  }
  return false;
}
}  // namespace

// ---- zizOBSFunc ----

int zizOBSFunc::charLength(const char* p) const { return mbCharLen(p); }

int zizOBSFunc::compareChars(const char* a, const char* b) const {
  int la = mbCharLen(a), lb = mbCharLen(b);
  // Two one-byte characters give their byte difference, while the longer case below gives -1, 0 or
  // 1; callers may rely on the sign alone.
  if (la == 1 && lb == 1)
    return static_cast<unsigned char>(*a) - static_cast<unsigned char>(*b);
  int r = std::memcmp(a, b, la < lb ? la : lb);
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int zizOBSFunc::wideLength(const char* text) const {
  std::mbstate_t st{};
  int n = 0;
  for (const char* p = text; *p; ++n) {
    size_t r = std::mbrlen(p, MB_CUR_MAX, &st);
    // Unlike mbCharLen, which counts a bad byte as one character, this gives up with -1 on invalid
    // or cut-off text.
    if (r == static_cast<size_t>(-1) || r == static_cast<size_t>(-2)) return -1;
    p += r;
  }
  return n;
}

int zizOBSFunc::collate(const char* a, const char* b) const { return std::strcoll(a, b); }

size_t zizOBSFunc::bytesOfChars(const char* text, size_t n) const {
  const char* p = text;
  // Stops at the terminator when the text has fewer than n characters, so the result never exceeds
  // the text's length in bytes.
  for (size_t i = 0; i < n && *p; ++i) p += mbCharLen(p);
  return static_cast<size_t>(p - text);
}

size_t zizOBSFunc::charsInBytes(const char* text, size_t n) const {
  size_t chars = 0;
  for (const char* p = text; *p && static_cast<size_t>(p - text) < n; p += mbCharLen(p)) ++chars;
  return chars;
}

char* zizOBSFunc::upper(char* text) const {
  // Characters of several bytes stay as they are, so the text keeps its length and can be changed
  // in place. The cast to unsigned char is needed because toupper is undefined for negative
  // values.
  for (char* p = text; *p; p += mbCharLen(p))
    if (mbCharLen(p) == 1) *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
  return text;
}

char* zizOBSFunc::lower(char* text) const {
  for (char* p = text; *p; p += mbCharLen(p))
    if (mbCharLen(p) == 1) *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
  return text;
}

const char* zizOBSFunc::find(const char* text, const char* sub) const {
  size_t n = std::strlen(sub);
  // An empty sub is found at the start of the text, even when the text is empty too.
  if (n == 0) return text;
  // Stepping by whole characters stops a match from starting at a trailing byte that happens to
  // equal the first byte of sub.
  for (const char* p = text; *p; p += mbCharLen(p))
    if (std::strncmp(p, sub, n) == 0) return p;
  return nullptr;
}

size_t zizOBSFunc::span(const char* text, const char* set) const {
  const char* p = text;
  while (*p) {
    int l = mbCharLen(p);
    if (!inSet(p, l, set)) break;
    p += l;
  }
  return static_cast<size_t>(p - text);
}

size_t zizOBSFunc::cspan(const char* text, const char* set) const {
  const char* p = text;
  while (*p) {
    int l = mbCharLen(p);
    if (inSet(p, l, set)) break;
    p += l;
  }
  return static_cast<size_t>(p - text);
}

zizOBSFunc* zizMBStrFunc::mbsMode = nullptr;

zizOBSFunc* zizMBStrFunc::mbsModeTable() {
  // The static initializer runs once, even with several threads calling. It also sets mbsMode,
  // which stays null until this function has been called.
  static zizOBSFunc* table = [] {
    static zizOBSFunc t;
    mbsMode = &t;
    return &t;
  }();
  return table;
}

// ---- Words ----

int zizWordCount(const char* text, const char* delimiters) {
  zizOBSFunc* f = zizMBStrFunc::mbsModeTable();
  int n = 0;
  const char* p = text;
  for (;;) {
    // A run of delimiters is skipped as one, so there are no empty words: with a comma as
    // delimiter, ",a,,b," has 2 words.
    p += f->span(p, delimiters);
    if (!*p) return n;
    ++n;
    p += f->cspan(p, delimiters);
  }
}

bool zizFindWord(const char* text, int n, const char* delimiters, const char** start, const char** end) {
  zizOBSFunc* f = zizMBStrFunc::mbsModeTable();
  // Words are numbered from 0. On false, start and end are left untouched, so callers must test
  // the result before reading them.
  if (n < 0) return false;
  const char* p = text;
  for (int i = 0;; ++i) {
    p += f->span(p, delimiters);
    if (!*p) return false;
    const char* e = p + f->cspan(p, delimiters);
    // On success, end points just past the word, at a delimiter or the terminator; the word is not
    // terminated by itself.
    if (i == n) {
      *start = p;
      *end = e;
      return true;
    }
    p = e;
  }
}

void zizMBStrFunc::word(const char* text, int n, const char* delimiters, const char** start, const char** end) {
  // If zizFatalError returns, both pointers are set to the terminator, so the caller gets an empty
  // word rather than unset pointers.
  if (!zizFindWord(text, n, delimiters, start, end)) {
    zizFatalError("Word index is out of range", kStrLibSource, 236);
    *start = *end = text + std::strlen(text);
  }
}

// ---- Matching ----

namespace {
// Lets matchFrom work on multibyte text: a step may cover several bytes, and comparison goes
// through the table.
struct NarrowTraits {
  typedef char Unit;
  static int len(const char* p) { return zizMBStrFunc::mbsModeTable()->charLength(p); }
  static int cmp(const char* a, const char* b) { return zizMBStrFunc::mbsModeTable()->compareChars(a, b); }
};
// Steps by one 16-bit unit, so a surrogate pair counts as two characters for "?" and for sets.
struct WideTraits {
  typedef wchar16 Unit;
  static int len(const wchar16*) { return 1; }
  static int cmp(const wchar16* a, const wchar16* b) {
    return static_cast<int>(static_cast<uint16_t>(*a)) - static_cast<int>(static_cast<uint16_t>(*b));
  }
};

// Walks text and pattern together, and calls itself just for "*", once for each text position
// tried. Both pointers must stand at the start of a character.
template <class T>
bool matchFrom(const typename T::Unit* t, const typename T::Unit* p) {
  for (;;) {
    if (!*p) return !*t;
    if (*t && T::cmp(t, p) == 0) {
      t += T::len(t);
      p += T::len(p);
      continue;
    }
    switch (*p) {
      case '?':
        if (!*t) return false;
        t += T::len(t);
        p += 1;
        continue;
      case '*': {
        const typename T::Unit* rest = p + 1;
        if (!*rest) return true;
        // Tries the rest of the pattern at successive positions, shortest run first. For "*c" on
        // "abc" it fails at "a" and "b", then matches at "c".
        for (const typename T::Unit* q = t; *q; q += T::len(q))
          if (matchFrom<T>(q, rest)) return true;
        return false;
      }
      // Reads members until one matches or "]" ends the set. With "[a-cx]" and text "b", the range
      // a to c matches, the scan skips x, and p moves past "]". A set without its "]" fails the
      // whole match.
      case '[': {
        if (!*t) return false;
        const typename T::Unit* q = p + 1;
        bool matched = false;
        for (;;) {
          if (!*q) return false;
          if (*q == ']') break;
          const typename T::Unit* member = q;
          const typename T::Unit* after = q + T::len(q);
          if (*after == '-' && after[1]) {
            const typename T::Unit* hi = after + 1;
            if (T::cmp(t, member) >= 0 && T::cmp(t, hi) <= 0) matched = true;
            q = hi + T::len(hi);
          } else {
            if (T::cmp(t, member) == 0) matched = true;
            q = after;
          }
          if (matched) break;
        }
        if (!matched) return false;
        while (*q && *q != ']') q += T::len(q);
        if (!*q) return false;
        p = q + 1;
        t += T::len(t);
        continue;
      }
      case '\\':
        // Takes the next pattern character literally: the pattern "\*" matches the text "*". A
        // backslash at the end of the pattern has nothing to quote, so the match fails.
        ++p;
        if (!*p || !*t || T::cmp(t, p) != 0) return false;
        t += T::len(t);
        p += T::len(p);
        continue;
      default:
        return false;
    }
  }
}
}  // namespace

bool zizMatchText(const char* text, const char* pattern) { return matchFrom<NarrowTraits>(text, pattern); }
bool zizMatchWide(const wchar16* text, const wchar16* pattern) { return matchFrom<WideTraits>(text, pattern); }

// ---- Finding, counting, substituting ----

int zizFindText(const char* text, const char* sub) {
  zizOBSFunc* f = zizMBStrFunc::mbsModeTable();
  const char* at = f->find(text, sub);
  if (!at) return -1;
  // The table returns a byte address, but callers get a character position: in UTF-8, "=" in "é=x"
  // is at byte 2 and position 1.
  return static_cast<int>(f->charsInBytes(text, static_cast<size_t>(at - text)));
}

// The first occurrence has number 1, and counting starts at number from. A negative limit means no
// limit. offset receives the byte offset of the first one counted, and is left untouched when none
// is.
int zizCountOccurrences(const char* text, const char* sub, int from, int limit, int* offset) {
  zizOBSFunc* f = zizMBStrFunc::mbsModeTable();
  size_t n = std::strlen(sub);
  if (n == 0 || limit == 0) return 0;
  const char* p = text;
  int seen = 0, counted = 0;
  while (const char* at = f->find(p, sub)) {
    ++seen;
    // Resuming after the match keeps occurrences from overlapping: "aa" occurs twice in "aaaa",
    // not three times.
    p = at + n;
    if (seen < from) continue;
    if (counted == 0 && offset) *offset = static_cast<int>(at - text);
    ++counted;
    if (limit > 0 && counted >= limit) break;
  }
  return counted;
}

// Replaces up to count occurrences starting with number from, counted from 1; a negative count
// means no limit. With "a-b-c", "-" replaced by nothing and from 2, the result is "a-bc" and the
// return value 1. The caller must provide enough room in a separate destination.
int zizMBStrFunc::substitute(char* destination, const char* source, const char* oldText,
                             const char* newText, int from, int count) {
  size_t oldLen = std::strlen(oldText), newLen = std::strlen(newText);
  // In place, the write position must not pass the read position, or source not yet read would be
  // overwritten. That holds while the new text is no longer than the old.
  if (destination == source && newLen > oldLen) {
    zizFatalError("Cannot substitute in place", kStrLibSource, 531);
    return 0;
  }
  if (oldLen == 0) return 0;
  zizOBSFunc* f = mbsModeTable();
  const char* p = source;
  // Skips the occurrences before from. If there are too few, 0 is returned with nothing written to
  // destination.
  for (int i = 1; i < from; ++i) {
    const char* at = f->find(p, oldText);
    if (!at) return 0;
    p = at + oldLen;
  }
  char* d = destination + (p - source);
  if (destination != source) std::memmove(destination, source, static_cast<size_t>(p - source));
  int done = 0;
  while (count < 0 || done < count) {
    const char* at = f->find(p, oldText);
    if (!at) break;
    // With destination equal to source these ranges can overlap, so memmove is required here and
    // for the tail.
    std::memmove(d, p, static_cast<size_t>(at - p));
    d += at - p;
    std::memmove(d, newText, newLen);
    d += newLen;
    p = at + oldLen;
    ++done;
  }
  std::memmove(d, p, std::strlen(p) + 1);
  return done;
}

// ---- 16-bit helpers ----

size_t zizWcsLen(const wchar16* s) {
  const wchar16* p = s;
  while (*p) ++p;
  return static_cast<size_t>(p - s);
}

int zizWcsCmp(const wchar16* a, const wchar16* b) {
  while (*a && *a == *b) ++a, ++b;
  // Compares unsigned 16-bit units, not code points, so a surrogate pair sorts before units from
  // 0xE000 up. At the end of a text its terminator counts as 0 and the shorter text comes first.
  return static_cast<int>(static_cast<uint16_t>(*a)) - static_cast<int>(static_cast<uint16_t>(*b));
}

const wchar16* zizWcsStr(const wchar16* text, const wchar16* sub) {
  if (!*sub) return text;
  for (const wchar16* p = text; *p; ++p) {
    const wchar16 *a = p, *b = sub;
    while (*a && *b && *a == *b) ++a, ++b;
    if (!*b) return p;
  }
  return nullptr;
}

long zizWcsToLong(const wchar16* s, const wchar16** end, int base) {
  const wchar16* p = s;
  while (*p == ' ' || (*p >= 9 && *p <= 13)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if ((base == 0 || base == 16) && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    p += 2;
    base = 16;
  } else if (base == 0) {
    base = p[0] == '0' ? 8 : 10;
  }
  unsigned long value = 0;
  // The negative range reaches one further than the positive one, so LONG_MIN itself parses
  // without overflow.
  unsigned long limit = negative ? static_cast<unsigned long>(LONG_MAX) + 1 : LONG_MAX;
  bool any = false, overflow = false;
  for (;; ++p) {
    int d;
    if (*p >= '0' && *p <= '9') d = *p - '0';
    else if (*p >= 'a' && *p <= 'z') d = *p - 'a' + 10;
    else if (*p >= 'A' && *p <= 'Z') d = *p - 'A' + 10;
    else break;
    if (d >= base) break;
    any = true;
    // Tests before multiplying, so value cannot wrap. With a 64-bit long and value
    // 922337203685477580, a further 7 still fits and gives LONG_MAX, while 8 sets overflow. The
    // loop keeps reading digits afterwards, so end still lands past the whole number.
    if (value > (limit - d) / base) overflow = true;
    else value = value * base + d;
  }
  // Without a digit, end goes back to s, before any spaces or sign; that is how callers recognise
  // text that is not a number.
  if (end) *end = any ? p : s;
  if (overflow) {
    errno = ERANGE;
    return negative ? LONG_MIN : LONG_MAX;
  }
  // Negating as unsigned avoids signed overflow when value is LONG_MAX + 1.
  return negative ? static_cast<long>(0 - value) : static_cast<long>(value);
}

wchar16* zizWcsUpper(wchar16* text) {
  // Surrogates are left alone, since half of a pair is not a character that towupper could map.
  for (wchar16* p = text; *p; ++p)
    if (*p < 0xD800 || *p > 0xDFFF) *p = static_cast<wchar16>(std::towupper(*p));
  return text;
}

wchar16* zizWcsLower(wchar16* text) {
  for (wchar16* p = text; *p; ++p)
    if (*p < 0xD800 || *p > 0xDFFF) *p = static_cast<wchar16>(std::towlower(*p));
  return text;
}

// Returns the number of 16-bit units without the terminator, or -1 for invalid text. With a null
// destination it just counts and n is ignored, so callers measure first, then convert with one
// unit more for the terminator.
long zizMbsToWcs16(wchar16* destination, const char* source, size_t n) {
  std::mbstate_t st{};
  size_t units = 0;
  const char* p = source;
  for (;;) {
    wchar_t wc;
    size_t r = std::mbrtowc(&wc, p, MB_CUR_MAX, &st);
    if (r == static_cast<size_t>(-1) || r == static_cast<size_t>(-2)) return -1;
    if (r == 0) {
      if (destination && units < n) destination[units] = 0;
      return static_cast<long>(units);
    }
    p += r;
    uint32_t c = static_cast<uint32_t>(wc);
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return -1;
    size_t need = c > 0xFFFF ? 2 : 1;
    if (destination) {
      // Stops before a character that does not fit, so a pair is not split. The text is then left
      // without a terminator, as it also is when exactly n units are filled.
      if (units + need > n) return static_cast<long>(units);
      if (need == 2) {
        // U+1F600 less 0x10000 is 0xF600; its upper bits 0x3D give 0xD83D and its lower ten bits
        // 0x200 give 0xDE00.
        c -= 0x10000;
        destination[units] = static_cast<wchar16>(0xD800 + (c >> 10));
        destination[units + 1] = static_cast<wchar16>(0xDC00 + (c & 0x3FF));
      } else {
        destination[units] = static_cast<wchar16>(c);
      }
    }
    units += need;
  }
}

// The reverse of zizMbsToWcs16 under the same rules for null destination, room and terminator, but
// counting bytes. An unpaired surrogate, or a character the locale cannot express, gives -1.
long zizWcs16ToMbs(char* destination, const wchar16* source, size_t n) {
  std::mbstate_t st{};
  size_t bytes = 0;
  char buf[MB_LEN_MAX];
  for (const wchar16* p = source;; ) {
    uint32_t c = *p++;
    if (c == 0) {
      if (destination && bytes < n) destination[bytes] = 0;
      return static_cast<long>(bytes);
    }
    if (c >= 0xD800 && c <= 0xDBFF) {
      // A high surrogate at the end of the text sees the terminator here and fails, so the scan
      // does not run past it.
      if (*p < 0xDC00 || *p > 0xDFFF) return -1;
      c = 0x10000 + ((c - 0xD800) << 10) + (*p++ - 0xDC00);
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return -1;
    }
    size_t r = std::wcrtomb(buf, static_cast<wchar_t>(c), &st);
    if (r == static_cast<size_t>(-1)) return -1;
    if (destination) {
      if (bytes + r > n) return static_cast<long>(bytes);
      std::memcpy(destination + bytes, buf, r);
    }
    bytes += r;
  }
}

// ---- Parsing and case ----

namespace {
bool parseLong(const char* text, long* value, bool whole) {
  int saved = errno;
  // strtol reports overflow through errno alone, so it is cleared first; the caller's value is put
  // back below whatever the outcome.
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  // Without whole, "12ab" gives 12; with whole it is refused. A refused text leaves *value
  // unchanged.
  bool ok = end != text && errno == 0 && (!whole || *end == 0);
  errno = saved;
  if (ok) *value = v;
  return ok;
}
}  // namespace

bool zizParseLong(const char* text, long* value) { return parseLong(text, value, false); }
bool zizParseWholeLong(const char* text, long* value) { return parseLong(text, value, true); }

bool zizParseWholeLongWide(const wchar16* text, long* value) {
  int saved = errno;
  errno = 0;
  const wchar16* end = nullptr;
  long v = zizWcsToLong(text, &end, 10);
  bool ok = end != text && errno == 0 && *end == 0;
  errno = saved;
  if (ok) *value = v;
  return ok;
}

char* zizStrUpper(char* text) { return zizMBStrFunc::mbsModeTable()->upper(text); }
char* zizStrLower(char* text) { return zizMBStrFunc::mbsModeTable()->lower(text); }

// ---- Copies and lengths ----

char* zizStrDup(const char* text) {
  // The copy comes from new[], so the owner must free it with delete[]; the same goes for
  // zizWideDup, which also returns null for invalid text.
  if (!text) return nullptr;
  size_t n = std::strlen(text) + 1;
  char* copy = new char[n];
  std::memcpy(copy, text, n);
  return copy;
}

wchar16* zizWideDup(const char* text) {
  if (!text) return nullptr;
  long n = zizMbsToWcs16(nullptr, text, 0);
  if (n < 0) return nullptr;
  wchar16* copy = new wchar16[n + 1];
  zizMbsToWcs16(copy, text, static_cast<size_t>(n) + 1);
  return copy;
}

int zizMultiLength(const char* text) {
  // Null and other addresses below 256 count as no text and are not read.
  if (reinterpret_cast<uintptr_t>(text) < 256 || !*text) return 0;
  long n = zizMbsToWcs16(nullptr, text, 0);
  // The cap applies to large counts; the -1 for invalid text passes through.
  if (n > 16777216) n = 16777216;
  return static_cast<int>(n);
}

int zizWideLength(const wchar16* text) {
  if (reinterpret_cast<uintptr_t>(text) < 256 || !*text) return 0;
  return static_cast<int>(zizWcsLen(text));
}

// ---- Language mode ----

namespace {
int g_languageMode = 0;
}

void zizInitLanguage() {
  // Once set to 1 the mode stays, and later calls return here. Until then each call reads the
  // environment again.
  if (g_languageMode == 1) return;
  const char* lang = std::getenv("LANG");
  const char* vyk = std::getenv("VYK_LANG");
  if ((lang && std::strcmp(lang, "japanese") == 0) || (vyk && std::strcmp(vyk, "japanese") == 0)) {
    // No locale of that name here: the character types stay as they are
    // when it is missing; the mode is what the neutral form depends on.
    std::setlocale(LC_CTYPE, "japanese");
    g_languageMode = 1;
  }
}

int zizLanguageMode() { return g_languageMode; }

// ---- Code pages and neutral text ----

uint16_t zizJisToSjis(uint16_t jis) {
  // Two JIS rows share one lead byte, odd rows in the lower half of the trail bytes and even rows
  // in the upper. 0x2422 has an even row: lead 0x12 + 0x70 = 0x82, trail 0x22 + 0x7E = 0xA0,
  // giving 0x82A0. The step from 0x1F to 0x20 skips trail byte 0x7F.
  unsigned j1 = jis >> 8, j2 = jis & 0xFF;
  unsigned s1 = ((j1 + 1) >> 1) + (j1 <= 0x5E ? 0x70 : 0xB0);
  unsigned s2 = j2 + ((j1 & 1) ? (j2 < 0x60 ? 0x1F : 0x20) : 0x7E);
  return static_cast<uint16_t>((s1 << 8) | (s2 & 0xFF));
}

uint16_t zizSjisToJis(uint16_t sjis) {
  unsigned s1 = sjis >> 8, s2 = sjis & 0xFF;
  // A trail byte below 0x9F means the odd row of the pair, so one is taken off. 0x8340 gives row
  // 0x13 * 2 - 1 = 0x25 and cell 0x40 - 0x1F = 0x21, that is 0x2521.
  unsigned adjust = s2 < 0x9F ? 1 : 0;
  unsigned rowOffset = s1 < 0xA0 ? 0x70 : 0xB0;
  unsigned cellOffset = adjust ? (s2 > 0x7F ? 0x20 : 0x1F) : 0x7E;
  unsigned j1 = ((s1 - rowOffset) << 1) - adjust;
  unsigned j2 = s2 - cellOffset;
  return static_cast<uint16_t>(((j1 & 0xFF) << 8) | (j2 & 0xFF));
}

namespace {
// One converter per direction and code page, per thread (iconv_t is not shared).
struct CodePage {
  // iconv_open reports failure as -1, so that value also stands for "not open", and the destructor
  // must not close it.
  iconv_t toWide = reinterpret_cast<iconv_t>(-1);
  iconv_t fromWide = reinterpret_cast<iconv_t>(-1);
  ~CodePage() {
    if (toWide != reinterpret_cast<iconv_t>(-1)) iconv_close(toWide);
    if (fromWide != reinterpret_cast<iconv_t>(-1)) iconv_close(fromWide);
  }
};

struct CodePages {
  CodePage pages[2];
};
thread_local ZizThreadKept<CodePages> t_pages;

// Opens both directions on first use in a thread. If the converter a caller needs could not be
// opened, its handle is -1 and that caller returns 0.
CodePage& codePage(int mode) {
  CodePage& cp = t_pages->pages[mode ? 1 : 0];
  if (cp.toWide == reinterpret_cast<iconv_t>(-1)) {
    const char* name = zizAnsiCodePage(mode);
    cp.toWide = iconv_open("UTF-16LE", name);
    cp.fromWide = iconv_open(name, "UTF-16LE");
  }
  return cp;
}
}  // namespace

const char* zizAnsiCodePage(int mode) { return mode ? "CP932" : "CP1252"; }

// Converts one character of n bytes, at most 4 since in holds no more. Returns the number of
// units, or 0 when the bytes are invalid or incomplete.
int zizCodePageToWide(int mode, const char* bytes, int n, wchar16* out) {
  CodePage& cp = codePage(mode);
  if (cp.toWide == reinterpret_cast<iconv_t>(-1)) return 0;
  char in[4];
  std::memcpy(in, bytes, static_cast<size_t>(n));
  unsigned char res[8];
  char* ip = in;
  size_t il = static_cast<size_t>(n);
  char* op = reinterpret_cast<char*>(res);
  size_t ol = sizeof res;
  // The converter is reused, so it is put back in its initial state in case an earlier call
  // stopped halfway.
  iconv(cp.toWide, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cp.toWide, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0) return 0;
  int units = static_cast<int>((sizeof res - ol) / 2);
  // UTF-16LE fixes the byte order and adds no byte order mark, so joining low and high byte works
  // on hosts of either order.
  for (int i = 0; i < units; ++i) out[i] = static_cast<wchar16>(res[2 * i] | (res[2 * i + 1] << 8));
  return units;
}

// Takes one character, so n is 1 or 2 units, and out must have room for 4 bytes. Returns the bytes
// written, or 0 when the code page lacks the character.
int zizWideToCodePage(int mode, const wchar16* units, int n, char* out) {
  CodePage& cp = codePage(mode);
  if (cp.fromWide == reinterpret_cast<iconv_t>(-1)) return 0;
  unsigned char in[4];
  for (int i = 0; i < n; ++i) {
    in[2 * i] = static_cast<unsigned char>(units[i] & 0xFF);
    in[2 * i + 1] = static_cast<unsigned char>(units[i] >> 8);
  }
  char* ip = reinterpret_cast<char*>(in);
  size_t il = static_cast<size_t>(2 * n);
  char* op = out;
  size_t ol = 4;
  iconv(cp.fromWide, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cp.fromWide, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0) return 0;
  return static_cast<int>(4 - ol);
}

// Returns the units written, terminator included. Text ends at the terminator or at a byte 255. In
// mode 1, a pair of bytes above 160 is JIS with the high bits set: A4 A2 becomes 0x2422, then
// 0x82A0 for the code page, then U+3042.
int zizNeutralToWideMode(int mode, const char* neutral, wchar16* destination) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(neutral);
  int w = 0;
  while (*p && *p != 255) {
    char bytes[2];
    int n = 1;
    bytes[0] = static_cast<char>(*p);
    wchar16 out[2];
    if (mode == 1 && *p >= 161 && p[1] > 160 && p[1] != 255) {
      uint16_t sjis = zizJisToSjis(static_cast<uint16_t>(((p[0] & 0x7F) << 8) | (p[1] & 0x7F)));
      bytes[0] = static_cast<char>(sjis >> 8);
      bytes[1] = static_cast<char>(sjis & 0xFF);
      n = 2;
      p += 2;
    } else if (mode == 1 && *p >= 161 && p[1] == 0) {
      // Byte 142 announces a one-byte character from 161 to 223; the prefix is dropped and the
      // second byte alone goes to the code page.
      break;  // a lead byte without its second byte ends the text
    } else if (mode == 1 && *p == 142 && p[1] >= 161 && p[1] <= 223) {
      bytes[0] = static_cast<char>(p[1]);
      p += 2;
    } else {
      ++p;
    }
    int units = zizCodePageToWide(mode, bytes, n, out);
    if (units == 0) {
      if (mode == 1) destination[w++] = 0;
      continue;
    }
    for (int i = 0; i < units; ++i) destination[w++] = out[i];
  }
  destination[w++] = 0;
  return w;
}

// Returns the bytes written, terminator included. A unit yields at most 4 bytes, which is what
// callers must allow for.
int zizWideToNeutralMode(int mode, const wchar16* wide, char* destination) {
  int d = 0;
  for (const wchar16* p = wide; *p;) {
    int n = (*p >= 0xD800 && *p <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) ? 2 : 1;
    char bytes[4];
    int len = zizWideToCodePage(mode, p, n, bytes);
    p += n;
    unsigned char b0 = static_cast<unsigned char>(bytes[0]);
    // A character the code page lacks becomes a space, so the conversion carries on and does not
    // fail.
    if (len == 0) {
      destination[d++] = ' ';
    } else if (len == 1 && mode == 1 && b0 >= 161 && b0 <= 223) {
      destination[d++] = static_cast<char>(142);
      destination[d++] = bytes[0];
    } else if (len == 2 && mode == 1) {
      uint16_t jis = zizSjisToJis(static_cast<uint16_t>((b0 << 8) | static_cast<unsigned char>(bytes[1])));
      // Setting the high bit of both bytes marks the pair, which is how zizNeutralToWideMode tells
      // it from plain one-byte characters.
      destination[d++] = static_cast<char>((jis >> 8) | 0x80);
      destination[d++] = static_cast<char>((jis & 0xFF) | 0x80);
    } else {
      for (int i = 0; i < len; ++i) destination[d++] = bytes[i];
    }
  }
  destination[d++] = 0;
  return d;
}

int zizNeutralToWide(const char* neutral, wchar16* destination) {
  return zizNeutralToWideMode(g_languageMode, neutral, destination);
}

int zizWideToNeutral(const wchar16* wide, char* destination) {
  return zizWideToNeutralMode(g_languageMode, wide, destination);
}

// Returns 0 on success, -1 for invalid native text, or the size needed, terminator included, when
// size is too small. In the last two cases destination is untouched, so a caller can enlarge it
// and try again.
int zizNativeToNeutralMode(int mode, const char* native, char* destination, int size) {
  long units = zizMbsToWcs16(nullptr, native, 0);
  if (units < 0) return -1;
  wchar16* wide = static_cast<wchar16*>(std::malloc((units + 1) * sizeof(wchar16)));
  zizMbsToWcs16(wide, native, static_cast<size_t>(units) + 1);
  char* work = static_cast<char*>(std::malloc(static_cast<size_t>(units) * 4 + 1));
  int n = zizWideToNeutralMode(mode, wide, work);
  std::free(wide);
  int status = 0;
  if (n > size) status = n;
  else std::memcpy(destination, work, static_cast<size_t>(n));
  std::free(work);
  return status;
}

int zizNeutralToNativeMode(int mode, const char* neutral, char* destination, int size) {
  size_t len = std::strlen(neutral);
  wchar16* wide = static_cast<wchar16*>(std::malloc((len + 1) * 2 * sizeof(wchar16)));
  zizNeutralToWideMode(mode, neutral, wide);
  // Measures before writing, so destination is filled just when the whole text and its terminator
  // fit. The results mean the same as in zizNativeToNeutralMode, with -1 when the wide text cannot
  // be expressed in the locale.
  long bytes = zizWcs16ToMbs(nullptr, wide, 0);
  int status = 0;
  if (bytes < 0) {
    status = -1;
  } else if (bytes + 1 > size) {
    status = static_cast<int>(bytes + 1);
  } else {
    zizWcs16ToMbs(destination, wide, static_cast<size_t>(size));
  }
  std::free(wide);
  return status;
}

int zizNativeToNeutral(const char* native, char* destination, int size) {
  return zizNativeToNeutralMode(g_languageMode, native, destination, size);
}

int zizNeutralToNative(const char* neutral, char* destination, int size) {
  return zizNeutralToNativeMode(g_languageMode, neutral, destination, size);
}
