// Wide-string helpers.
#include "coretools/wstr.h"
#include "basictk/baselib/ziz_text.h"
#include "coretools/ct_hooks.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <string>
#include <vector>

#include "coretools/codeset.h"
#include "coretools/ct_string.h"
#include "coretools/ct_string_int.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"
#include "basictk/bind/vyk_pending.h"
#include "basictk/report/dbg_err.h"
#include "basictk/baselib/ziz_thread_kept.h"


namespace {

// Folds a to z only: u'a' (97) becomes 65. An accented letter comes back unchanged, so the
// case-blind compares below treat its two cases as different.
inline wchar16 up(wchar16 c) { return (c >= u'a' && c <= u'z') ? static_cast<wchar16>(c - 32) : c; }

}  // namespace

// ---- basic operations ----

int wstr_len(const wchar16* s) {
  int n = 0;
  while (s[n]) ++n;
  return n;
}

// The terminator is copied too, since the loop tests each unit after storing it. Copying runs
// forward, so dst may overlap src when it starts at or before it.
wchar16* wstr_copy(wchar16* dst, const wchar16* src) {
  wchar16* d = dst;
  while ((*d++ = *src++) != 0) {
  }
  return dst;
}

wchar16* wstr_cat(wchar16* dst, const wchar16* src) {
  wstr_copy(dst + wstr_len(dst), src);
  return dst;
}

wchar16* wstr_ncopy(wchar16* dst, const wchar16* src, int n) {
  int i = 0;
  for (; i < n && src[i]; ++i) dst[i] = src[i];
  for (; i < n; ++i) dst[i] = 0;
  return dst;
}

// n limits the units taken from src, not the size of dst. The terminator comes on top, so dst
// needs room for its own text plus n + 1 units.
wchar16* wstr_ncat(wchar16* dst, const wchar16* src, int n) {
  wchar16* d = dst + wstr_len(dst);
  int i = 0;
  for (; i < n && src[i]; ++i) d[i] = src[i];
  d[i] = 0;
  return dst;
}

int wstr_cmp(const wchar16* a, const wchar16* b) {
  while (*a && *a == *b) ++a, ++b;
  // Both units widen to int before the subtraction, so the sign is right over the whole 16-bit
  // range. The order is by unit value, not by language.
  return static_cast<int>(*a) - static_cast<int>(*b);
}

int wstr_ncmp(const wchar16* a, const wchar16* b, int n) {
  for (int i = 0; i < n; ++i) {
    if (a[i] != b[i]) return static_cast<int>(a[i]) - static_cast<int>(b[i]);
    // The units are equal here, so a zero ends both texts; reading on would pass their
    // terminators.
    if (!a[i]) break;
  }
  return 0;
}

wchar16* wstr_chr(const wchar16* s, wchar16 c) {
  for (;; ++s) {
    // The match is tested before the end, so searching for 0 finds the terminator instead of
    // giving null.
    if (*s == c) return const_cast<wchar16*>(s);
    if (!*s) return nullptr;
  }
}

wchar16* wstr_rchr(const wchar16* s, wchar16 c) {
  const wchar16* found = nullptr;
  for (;; ++s) {
    if (*s == c) found = s;
    if (!*s) return const_cast<wchar16*>(found);
  }
}

wchar16* wstr_find_either(const wchar16* s, wchar16 a, wchar16 b) {
  if (!s) return nullptr;
  while (*s && *s != a && *s != b) ++s;
  return const_cast<wchar16*>(s);
}

// Looks for t as a whole, not for one of its characters. An empty t matches at index 0 of a
// non-empty s, but an empty s gives -1 because the loop never runs.
int wstr_find_any(const wchar16* s, const wchar16* t) {
  int tn = wstr_len(t);
  for (int i = 0; s[i]; ++i)
    if (wstr_ncmp(s + i, t, tn) == 0) return i;
  return -1;
}

int wstr_icmp(const wchar16* a, const wchar16* b) {
  while (*a && up(*a) == up(*b)) ++a, ++b;
  return static_cast<int>(up(*a)) - static_cast<int>(up(*b));
}

int wstr_nicmp(const wchar16* a, const wchar16* b, int n) {
  for (int i = 0; i < n; ++i) {
    if (up(a[i]) != up(b[i])) return static_cast<int>(up(a[i])) - static_cast<int>(up(b[i]));
    if (!a[i]) break;
  }
  return 0;
}

// Null sorts before every string, the empty one included, and two nulls are equal.
int wstr_icmp_null(const wchar16* a, const wchar16* b) {
  if (!a && !b) return 0;
  if (!a) return -1;
  if (!b) return 1;
  return wstr_icmp(a, b);
}

// Pass the text on the first call and null afterwards. Delimiters are overwritten with 0 in the
// caller's text, which must be writable and stay alive until the walk ends. "a,,b" split at ","
// gives "a", "" and "b"; "a," gives only "a", because a position on the terminator counts as
// finished.
wchar16* wstr_tok(wchar16* s, const wchar16* delimiters) {
  thread_local wchar16* position = nullptr;
  if (s) position = s;
  if (!position || !*position) {
    position = nullptr;
    return nullptr;
  }
  wchar16* token = position;
  for (wchar16* p = position; *p; ++p) {
    if (wstr_chr(delimiters, *p) && *p) {
      *p = 0;
      position = p + 1;
      return token;
    }
  }
  position = nullptr;
  return token;
}

// Works in place when dst equals src. A null src still leaves dst as an empty string, although the
// result is null.
wchar16* wstr_replace_char_copy(const wchar16* src, wchar16* dst, wchar16 a, wchar16 b) {
  if (!dst) return nullptr;
  if (!src) {
    *dst = 0;
    return nullptr;
  }
  int i = 0;
  for (; src[i]; ++i) dst[i] = src[i] == a ? b : src[i];
  dst[i] = 0;
  return dst;
}

namespace {

// The ASCII prefix of s (a number never holds anything else).
std::string ascii_prefix(const wchar16* s) {
  // Stopping at the first unit of 128 or more keeps one byte per unit, so an offset in the result
  // is also an offset in s. The callers need this to compute their end pointers.
  std::string a;
  for (; *s && *s < 128; ++s) a += static_cast<char>(*s);
  return a;
}

}  // namespace

long wstr_strtol(const wchar16* s, wchar16** end, int base) {
  std::string a = ascii_prefix(s);
  char* e = nullptr;
  long v = std::strtol(a.c_str(), &e, base);
  // Carries the stop position back to the 16-bit text: for "12px" strtol stops at offset 2, so
  // *end is s + 2. When no number is found, *end is s itself.
  if (end) *end = const_cast<wchar16*>(s + (e - a.c_str()));
  return v;
}

double wstr_strtod(const wchar16* s, wchar16** end) {
  std::string a = ascii_prefix(s);
  char* e = nullptr;
  double v = std::strtod(a.c_str(), &e);
  if (end) *end = const_cast<wchar16*>(s + (e - a.c_str()));
  return v;
}

long wstr_to_long(const wchar16* s) { return std::strtol(wchar16_to_narrow(s).c_str(), nullptr, 10); }
int wstr_to_int(const wchar16* s) { return static_cast<int>(wstr_to_long(s)); }
double wstr_to_real(const wchar16* s) { return std::strtod(wchar16_to_narrow(s).c_str(), nullptr); }

// ---- mixed ----

int wstr_cmp_str(const wchar16* s, const char* narrow) { return wstr_cmp(s, wchar16_from_narrow(narrow).c_str()); }

// n counts 16-bit units of the converted text, not bytes of narrow.
int wstr_ncmp_str(const wchar16* s, const char* narrow, int n) {
  return wstr_ncmp(s, wchar16_from_narrow(narrow).c_str(), n);
}

wchar16* wstr_cat_str(wchar16* s, const char* narrow) { return wstr_cat(s, wchar16_from_narrow(narrow).c_str()); }

wchar16* wstr_ncat_str(wchar16* s, const char* narrow, int n) {
  return wstr_ncat(s, wchar16_from_narrow(narrow).c_str(), n);
}

namespace {

inline bool printable_ascii(unsigned c) { return c >= 32 && c <= 126; }

// Shared by wstr_icmp_str and wstr_nicmp_str; n < 0 means no limit.
int icmp_str(const wchar16* s, const char* narrow, int n) {
  int i = 0;
  // Compares without converting for as long as it can. Each step uses one unit and one byte, so i
  // is valid in both texts. Two printable ASCII characters that differ are settled here: "ABC"
  // against "abd" gives 'C' - 'D' = -1. Any other difference leaves the loop.
  for (; (n < 0 || i < n) && s[i] && narrow[i]; ++i) {
    unsigned a = s[i], b = static_cast<unsigned char>(narrow[i]);
    if (a != b && !(printable_ascii(a) && printable_ascii(b))) break;
    wchar16 ua = up(static_cast<wchar16>(a)), ubb = up(static_cast<wchar16>(b));
    if (ua != ubb) return static_cast<int>(ua) - static_cast<int>(ubb);
  }
  // The limit was reached with no difference, so the texts count as equal; n = 0 ends here too.
  if (n >= 0 && i >= n) return 0;
  // Only the tail from the first undecided place is converted, and the remaining limit shrinks by
  // the i units already compared.
  std::u16string rest = wchar16_from_narrow(narrow + i);
  return n < 0 ? wstr_icmp(s + i, rest.c_str()) : wstr_nicmp(s + i, rest.c_str(), n - i);
}

}  // namespace

int wstr_icmp_str(const wchar16* s, const char* narrow) { return icmp_str(s, narrow, -1); }
// A negative n becomes 0, which compares equal, because icmp_str would read it as no limit.
int wstr_nicmp_str(const wchar16* s, const char* narrow, int n) { return icmp_str(s, narrow, n < 0 ? 0 : n); }

// ---- new blocks ----

char* str_dup(const char* s) {
  if (!s) return nullptr;
  size_t n = std::strlen(s) + 1;
  char* d = static_cast<char*>(getmem(static_cast<int>(n)));
  std::memcpy(d, s, n);
  return d;
}

wchar16* wstr_dup(const wchar16* s) {
  if (!s) return nullptr;
  int n = wstr_len(s) + 1;
  wchar16* d = static_cast<wchar16*>(getmem(n * 2));
  std::memcpy(d, s, n * 2);
  return d;
}

char* str_upper_dup(const char* s) {
  char* d = str_dup(s);
  if (d) str_upper_copy(d, d);
  return d;
}

wchar16* wstr_upper_dup(const wchar16* s) {
  wchar16* d = wstr_dup(s);
  if (d) wstr_upper_copy(d, d);
  return d;
}

// n is the size of a buffer with its terminator, so "abcdef" with n = 4 keeps "abc". A shorter s
// keeps its full length.
char* str_dup_prefix(const char* s, int n) {
  if (!s || n < 1) return nullptr;
  int len = static_cast<int>(std::strlen(s));
  if (len > n - 1) len = n - 1;
  char* d = static_cast<char*>(getmem(len + 1));
  std::memcpy(d, s, len);
  return d;
}

wchar16* wstr_dup_prefix(const wchar16* s, int n) {
  if (!s || n < 1) return nullptr;
  int len = wstr_len(s);
  if (len > n - 1) len = n - 1;
  wchar16* d = static_cast<wchar16*>(getmem((len + 1) * 2));
  std::memcpy(d, s, len * 2);
  return d;
}

wchar16* str_to_new_wstr(const char* s) {
  if (!s) return nullptr;
  int len = static_cast<int>(std::strlen(s));
  // Room for one 16-bit unit per narrow byte, plus the terminator.
  wchar16* d = static_cast<wchar16*>(getmem(2 * len + 2));
  return strtows(d, s);
}

char* wstr_to_new_str(const wchar16* s) {
  if (!s) return nullptr;
  // Room for three narrow bytes per 16-bit unit, plus the terminator.
  char* d = static_cast<char*>(getmem(3 * wstr_len(s) + 1));
  return wstostr(d, s);
}

wchar16* wstr_append_new(wchar16** slot, const wchar16* s) {
  if (!slot || !s) return nullptr;
  int a = *slot ? wstr_len(*slot) : 0, b = wstr_len(s);
  wchar16* d = static_cast<wchar16*>(getmem((a + b + 1) * 2));
  if (a) std::memcpy(d, *slot, a * 2);
  // Copies b + 1 units to bring the terminator along. This happens before the old block is
  // released, so s may point into the slot's own text.
  std::memcpy(d + a, s, (b + 1) * 2);
  rlsmem(*slot);
  *slot = d;
  return d;
}

char* str_append_new(char** slot, const char* s) {
  if (!slot || !s) return nullptr;
  size_t a = *slot ? std::strlen(*slot) : 0, b = std::strlen(s);
  char* d = static_cast<char*>(getmem(static_cast<int>(a + b + 1)));
  if (a) std::memcpy(d, *slot, a);
  std::memcpy(d + a, s, b + 1);
  rlsmem(*slot);
  *slot = d;
  return d;
}

// With null values the array is still allocated, but its elements are not filled here. An array
// already in *slot is overwritten without being released, so the caller must deal with it first.
int* int_xar_from_ints(const int* values, int n, int** slot, int* count) {
  if (count) *count = n > 0 ? n : 0;
  if (n <= 0) {
    if (slot) *slot = nullptr;
    return nullptr;
  }
  int* a = static_cast<int*>(xar_alloc(n, static_cast<int>(sizeof(int)), 1));
  if (values) std::memcpy(a, values, sizeof(int) * static_cast<size_t>(n));
  if (slot) *slot = a;
  return a;
}

// ---- short-lived conversions ----

const char* str_ret(const wchar16* s) {
  thread_local ZizThreadKept<std::string> t_buffer;
  // The thread's buffer is not touched for null, so an earlier result remains readable. Every
  // other call on the same thread overwrites that result.
  if (!s) return "";
  std::string& buffer = *t_buffer;
  buffer.assign(3 * static_cast<size_t>(wstr_len(s)) + 1, '\0');
  wstostr(buffer.data(), s);
  size_t n = std::strlen(buffer.c_str());
  if (n > STR_LEN) {
    // The full text is reported before the cut. Should the report return, a 300-byte result is
    // shortened to the length euc_whole_prefix gives for the 260 limit.
    report_fatal_error("str_ret", "string \"%ws\" is longer than STR_LEN", s);
    n = static_cast<size_t>(euc_whole_prefix(buffer.data(), static_cast<int>(n), STR_LEN));
  }
  buffer.resize(n);
  return buffer.c_str();
}

const wchar16* str_to_wstr_temp(const char* narrow) {
  struct Ring {
    std::u16string buffers[4];
  };
  thread_local ZizThreadKept<Ring> t_ring;
  thread_local int next = 0;
  std::u16string& b = t_ring->buffers[next];
  // The index moves on with each call, so a result lasts through the next three calls on its
  // thread; the fourth one reuses its buffer.
  next = (next + 1) % 4;
  size_t n = narrow ? std::strlen(narrow) : 0;
  // Refilling with zeros removes the older text and terminates the new one. "abc" gets a buffer of
  // 260 units, a 300-byte text one of 301.
  b.assign(n + 1 < size_t{STR_LEN} ? size_t{STR_LEN} : n + 1, u'\0');
  if (narrow) strtows(b.data(), narrow);
  return b.c_str();
}

// ---- checks ----

namespace {

inline bool blank(wchar16 c) { return c == u' ' || c == u'\t'; }
inline bool digit(wchar16 c) { return c >= u'0' && c <= u'9'; }

}  // namespace

// Allows blanks around the number and one sign directly before the digits: " -12 " passes, "+ 5"
// and "" fail. The size of the number is not checked.
int wstr_is_integer(const wchar16* s) {
  if (!s) return 0;
  while (blank(*s)) ++s;
  if (*s == u'+' || *s == u'-') ++s;
  if (!digit(*s)) return 0;
  while (digit(*s)) ++s;
  while (blank(*s)) ++s;
  return *s == 0;
}

int wstr_is_real(const wchar16* s) {
  if (!s) return 0;
  while (blank(*s)) ++s;
  if (*s == u'+' || *s == u'-') ++s;
  if (!digit(*s) && *s != u'.') return 0;
  while (digit(*s)) ++s;
  // A point needs a digit after it but none before it: ".5" passes, "5." fails.
  if (*s == u'.') {
    ++s;
    if (!digit(*s)) return 0;
    while (digit(*s)) ++s;
  }
  if (*s == u'e' || *s == u'E') {
    ++s;
    if (*s == u'+' || *s == u'-') ++s;
    if (!digit(*s)) return 0;
    int value = 0;
    // At most three digits are added up, so value stays below 1000 and cannot overflow. The sign
    // was skipped above, so the limit holds both ways: "1e38" passes, "1e39" and "1e-39" fail.
    for (int i = 0; i < 3 && digit(*s); ++i) value = value * 10 + (*s++ - u'0');
    if (value > 38) return 0;
    while (digit(*s)) ++s;
  }
  while (blank(*s)) ++s;
  return *s == 0;
}

wchar16* wstr_title_case_copy(const wchar16* src, wchar16* dst) { return wstr_title_case_runs(src, dst, 1); }

int char_is_print(int c) {
  // A negative char is brought into 0 to 255, the range isprint accepts: -23 becomes 233. Bytes
  // from 128 up count as printable whatever the locale.
  c &= 0xFF;
  return c >= 128 || std::isprint(c);
}

int char_is_graph(int c) {
  c &= 0xFF;
  return c >= 128 || std::isgraph(c);
}

wchar16* wstr_replace_first(wchar16* buf, const wchar16* s, const wchar16* find,
                            const wchar16* replacement) {
  // Working on copies lets buf be the same memory as any of the inputs. buf needs room for the
  // finished text, which may be longer than s.
  std::u16string text = s, f = find, r = replacement;
  // An empty find would match at 0, so it is treated as absent; buf then receives s unchanged.
  size_t at = f.empty() ? std::u16string::npos : text.find(f);
  if (at == std::u16string::npos) {
    wstr_copy(buf, text.c_str());
    return nullptr;
  }
  text.replace(at, f.size(), r);
  wstr_copy(buf, text.c_str());
  return buf + at;
}

wchar16* wstr_replace_all(wchar16* out, const wchar16* s, const wchar16* find,
                          const wchar16* replacement) {
  std::u16string text = s, f = find, r = replacement, result;
  if (f.empty() || text.find(f) == std::u16string::npos) return nullptr;
  // out must hold a terminated string on entry, because the result is appended after it.
  size_t base = static_cast<size_t>(wstr_len(out));
  size_t first = text.find(f), from = 0;
  // The search continues behind each match in the source text, so a replacement that contains find
  // is not replaced again. With "x:" in out, "a.b.c" and "." to "..", out becomes "x:a..b..c" and
  // the result is out + 3 (base 2, first 1).
  for (size_t at = first; at != std::u16string::npos; at = text.find(f, from)) {
    result.append(text, from, at - from);
    result += r;
    from = at + f.size();
  }
  result.append(text, from, std::u16string::npos);
  wstr_copy(out + base, result.c_str());
  return out + base + first;
}

// ---- parsers ----

int msg_split_file_key(const wchar16* reference, wchar16* key, wchar16* file) {
  // Both outputs are cleared first, so each return leaves them as valid strings; file stays empty
  // unless there is a colon.
  if (key) key[0] = 0;
  if (file) file[0] = 0;
  if (!reference || !reference[0]) return MSG_REF_NONE;
  // The first colon divides: "menu:a:b" gives file "menu" and key "a:b".
  const wchar16* colon = wstr_chr(reference, u':');
  if (colon) {
    if (file) {
      int n = static_cast<int>(colon - reference);
      std::memcpy(file, reference, n * 2);
      file[n] = 0;
    }
    if (key) wstr_copy(key, colon + 1);
    return MSG_REF_FILE_KEY;
  }
  if (key) wstr_copy(key, reference);
  // The product-name test belongs to a layer above (basictk/bind/vyk_pending.h).
  auto is_product = core_hooks().is_product_name;
  // The hook may be unset; the reference then counts as a plain key.
  if (is_product && is_product(reference)) return MSG_REF_PRODUCT;
  return MSG_REF_KEY;
}

int msg_ref_kind(const wchar16* reference) {
  if (!reference || !reference[0]) return MSG_REF_NONE;
  std::vector<wchar16> key(wstr_len(reference) + 1), file(wstr_len(reference) + 1);
  return msg_split_file_key(reference, key.data(), file.data());
}

int msg_ref_kind_of(const MsgKeyRecord* record) {
  return record ? msg_ref_kind(record->key) : MSG_REF_NONE;
}

int parse_name_word(const char* text, char* word) {
  if (!text || !word) return 0;
  // Leading white space is skipped and the word ends at the next one. Blank text makes sscanf
  // answer EOF, not 0, hence the comparison with 1.
  return std::sscanf(text, "%s", word) == 1;
}

// "view:3" becomes "view" and gives 3. Text after the colon that is no number gives 0, the same as
// a missing colon.
int split_colon_number(char* word) {
  char* colon = std::strchr(word, ':');
  if (!colon) return 0;
  *colon = 0;
  return static_cast<int>(std::strtol(colon + 1, nullptr, 10));
}

// White space ends the word before the colon is looked for, so "view: 3" gives "view" and 0.
// *number is left alone when there is no word.
int parse_name_colon_number(const char* text, char* word, int* number) {
  if (!parse_name_word(text, word)) return 0;
  int n = split_colon_number(word);
  if (number) *number = n;
  return 1;
}
