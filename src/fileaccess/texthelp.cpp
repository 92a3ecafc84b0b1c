/*
 * Helpers for 8-bit and 16-bit text, URL escaping, small arrays and a browser version check. Most
 * work directly on the caller's memory; url_escape instead returns a new getmem block. The 16-bit
 * unescape converts to narrow text, runs url_unescape on it and writes the result back. The
 * browser check fetches a version text through a function bound by name and leaves the verdict to
 * ykv_version_text_ok. The only state kept between calls is two plain integers, without locking.
 */
#include "fileaccess/texthelp.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "coretools/codeset.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "coretools/vyk_fmt.h"
#include "coretools/wstr.h"
#include "basictk/ctmemmgr/xar.h"
#include "basictk/report/dbg_err.h"
#include "basictk/bind/vyk_bind.h"

namespace {

int g_switch_a = 1;
int g_flag_b = 0;

constexpr int kVersionSize = 81;

int wlen(const wchar16* s) {
  int n = 0;
  while (s[n]) ++n;
  return n;
}

}  // namespace

// Swaps elements from both ends towards the middle, byte by byte; with 5 elements there are two
// swaps and the third stays put. Elements must therefore be movable as raw bytes. The result is 1
// even when there is nothing to do.
int arr_reverse(void* elems, int count, int elsize) {
  if (!elems || count <= 1 || elsize <= 0) return 1;
  unsigned char* base = static_cast<unsigned char*>(elems);
  for (int i = 0; i < count / 2; ++i) {
    unsigned char* a = base + size_t(i) * size_t(elsize);
    unsigned char* b = base + size_t(count - 1 - i) * size_t(elsize);
    std::swap_ranges(a, a + elsize, b);
  }
  return 1;
}

int str_has_prefix(const char* text, const char* prefix) {
  if (!text || !prefix) return 0;
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0 ? 1 : 0;
}

int str_has_suffix(const char* text, const char* suffix) {
  if (!text || !suffix) return 0;
  size_t n = std::strlen(text), m = std::strlen(suffix);
  // The length test has to come first: with a suffix longer than the text, n - m would wrap around
  // as an unsigned value.
  return n >= m && std::strcmp(text + n - m, suffix) == 0 ? 1 : 0;
}

int wstr_has_prefix(const wchar16* text, const wchar16* prefix) {
  if (!text || !prefix) return 0;
  int m = wlen(prefix);
  return m == 0 || wstr_ncmp(text, prefix, m) == 0 ? 1 : 0;
}

int wstr_has_suffix(const wchar16* text, const wchar16* suffix) {
  if (!text || !suffix) return 0;
  int n = wlen(text), m = wlen(suffix);
  return n >= m && wstr_cmp(text + n - m, suffix) == 0 ? 1 : 0;
}

char* str_replace_char(char* text, char from, char to) {
  if (text)
    for (char* p = text; *p; ++p)
      if (*p == from) *p = to;
  return text;
}

wchar16* wstr_replace_char_in_place(wchar16* text, wchar16 from, wchar16 to) {
  if (text)
    for (wchar16* p = text; *p; ++p)
      if (*p == from) *p = to;
  return text;
}

// The result is a set of bits to be tested against a mask. "/" carries only 4, so mask 1 escapes
// it and mask 4 keeps it; "%" and the space carry none and are escaped under every mask.
int url_char_class(int c) {
  if (c < 32 || c > 127) return 0;
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' ||
      c == '-' || c == '@' || c == '_')
    return 15;
  switch (c) {
    case '.': return 7;
    case '+': return 6;
    case '/': return 4;
    default: return 0;
  }
}

// Uses only the low four bits, so url_escape can pass the whole byte for the second digit: 0x2F
// gives 'F'.
char hex_digit(int value) { return "0123456789ABCDEF"[value & 15]; }

int hex_value(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

char* url_escape(const char* text, int mask) {
  if (!text) return nullptr;
  auto needs = [mask](unsigned char c) { return (url_char_class(c) & mask) == 0; };
  size_t n = std::strlen(text), count = 0;
  for (size_t i = 0; i < n; ++i) count += needs((unsigned char)text[i]);
  // An escaped character takes three bytes instead of one, hence two extra for each, plus the
  // terminator. "a/b" with mask 1 becomes "a%2Fb" and needs 3 + 2 + 1 = 6 bytes.
  char* out = static_cast<char*>(getmem(int(n + 2 * count + 1)));
  char* o = out;
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = (unsigned char)text[i];
    if (needs(c)) {
      *o++ = '%';
      *o++ = hex_digit(c >> 4);
      *o++ = hex_digit(c);
    } else {
      *o++ = char(c);
    }
  }
  *o = 0;
  return out;
}

// Works in place because three characters shrink to one, so writing never overtakes reading. The
// output is not scanned again: "%2500" becomes the plain text "%00".
char* url_unescape(char* text) {
  if (!text) return nullptr;
  // A decoded NUL would cut the text (and a path made of it): refuse first.
  for (const char* p = text; *p; ++p)
    if (p[0] == '%' && p[1] == '0' && p[2] == '0') return nullptr;
  char* out = text;
  for (const char* p = text; *p;) {
    // The order of the tests matters at the end of the text: the terminator is not a hex digit, so
    // p[2] is not read when p[1] is already the end.
    if (p[0] == '%' && hex_value((unsigned char)p[1]) >= 0 && hex_value((unsigned char)p[2]) >= 0) {
      *out++ = char(hex_value((unsigned char)p[1]) * 16 + hex_value((unsigned char)p[2]));
      p += 3;
    } else {
      *out++ = *p++;
    }
  }
  *out = 0;
  return text;
}

wchar16* wstr_url_unescape(wchar16* text) {
  if (!text) return nullptr;
  char* narrow = wstr_to_new_str(text);
  if (!narrow) return nullptr;
  // Measured before decoding, which shortens the same buffer. Each decoded sequence removes two
  // characters, so an equal length afterwards means nothing was decoded and text needs no rewrite.
  size_t before = std::strlen(narrow);
  wchar16* result = text;
  if (!url_unescape(narrow)) {
    result = nullptr;
  } else if (std::strlen(narrow) < before) {
    strtows(text, narrow);  // never longer than the text it came from
  }
  rlsmem(narrow);
  return result;
}

char* file_url_from_path(const char* path, char* out) {
  if (!path || !out) return out;
  // The prefix is 8 characters and the terminator 1, which is where the required length + 9 comes
  // from; sprintf cannot check it. Apart from backslashes the path is copied as it is, with no
  // percent escapes.
  std::sprintf(out, "file:///%s", path);
  str_replace_char(out, '\\', '/');
  return out;
}

// A key equal to existing ones goes behind them: 5 into {2, 5, 5, 9} lands at index 3. A null
// *array counts as empty and takes the append branch, which also creates it. The array may move,
// hence the double pointer.
void int_sorted_insert(int key, int** array) {
  if (!array) return;
  int n = *array ? XAR_COUNT(array) : 0;
  int at = 0;
  while (at < n && (*array)[at] <= key) ++at;
  if (at == n)
    xar_alloc_or_append(array, 1, int(sizeof(int)), 1, &key);
  else
    xar_insert(array, at, 1, &key);
}

int misc_switch_get() { return g_switch_a; }
// Returns the old value so that a caller can put it back later.
int misc_switch_swap(int value) {
  int old = g_switch_a;
  g_switch_a = value;
  return old;
}
int misc_flag_get() { return g_flag_b; }
void misc_flag_set(int value) { g_flag_b = value; }

int ykv_version_text_ok(const char* version, int was_read) {
  const char* name = "ykv_check_browser_is_available";
  const char* v = version ? version : "";
  int ok = 0;
  if (was_read && !(v[0] >= '0' && v[0] <= '9')) {
    dbg_err_info(name, "Unexpected key value: %s", v);
  } else {
    // sscanf leaves unmatched fields alone, so the zeros decide for short texts: "6" passes as 6.0
    // and "5" fails as 5.0. The minor part is compared as a whole number, so "5.50" passes and
    // "5.5" fails.
    int major = 0, minor = 0;
    std::sscanf(v, "%d.%d", &major, &minor);
    ok = major > 5 || (major == 5 && minor >= 50);
    if (!ok || !was_read) dbg_err_info(name, "IE version is %s", v);
    // A version that was not read never passes, whatever the text says; the line above still logs
    // that text.
    if (!was_read) ok = 0;
  }
  if (!ok) dbg_err_info(name, "IE 5.0 or above is not installed on this machine");
  return ok ? 1 : 0;
}

int ykv_check_browser_is_available() {
  char version[kVersionSize] = {};
  // The registry value comes from whoever binds the reader; unbound reads nothing.
  typedef int (*VersionReader)(char* out, int size);
  int was_read = vyk_call_as<VersionReader>("ykv_browser_version_get")(version, kVersionSize) != 0;
  // Ends the text even if the reader filled all 81 bytes. When nothing was read, any partial text
  // is dropped next.
  version[kVersionSize - 1] = 0;
  if (!was_read) version[0] = 0;
  return ykv_version_text_ok(version, was_read);
}

int ykv_browser_available() { return ykv_check_browser_is_available(); }
