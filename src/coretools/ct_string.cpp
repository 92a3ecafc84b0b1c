// Core string utilities.
#include "coretools/ct_string.h"

#include <cctype>
#include <cstdarg>
#include <cstring>
#include <cwctype>
#include <string>
#include <vector>

#include "coretools/codeset.h"
#include "coretools/ct_chario.h"
#include "basictk/ctmemmgr/ct_sort.h"
#include "coretools/ct_string_int.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "coretools/ptr_array.h"
#include "coretools/vyk_fmt.h"
#include "coretools/wstr.h"
#include "coretools/ptr_array_int.h"
#include "basictk/ctmemmgr/xar.h"
#include "basictk/report/dbg_err.h"

namespace {

inline bool wspace(wchar16 c) { return std::iswspace(static_cast<wint_t>(c)) != 0; }
inline bool cspace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

}  // namespace

// ---- new copies and formatted strings ----

wchar16* wstr_new_copy(const wchar16* w) {
  int n = wstr_len(w);
  wchar16* d = static_cast<wchar16*>(getmem(2 * n + 2));
  std::memcpy(d, w, 2 * static_cast<size_t>(n));
  return d;
}

char* str_new_copy(const char* s) { return str_dup(s); }

char* wstr_to_new_str4(const wchar16* w) {
  if (!w || !w[0]) return nullptr;
  char* d = static_cast<char*>(getmem(4 * wstr_len(w) + 1));
  return wstostr(d, w);
}

char* str_new_format(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  char* r = vyk_vsprintf(nullptr, format, ap);
  va_end(ap);
  return r ? str_new_copy(r) : nullptr;
}

wchar16* wstr_new_format(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  char* r = vyk_vsprintf(nullptr, format, ap);
  va_end(ap);
  if (!r) return nullptr;
  std::u16string w(std::strlen(r) + 1, u'\0');
  strtows(w.data(), r);
  return wstr_new_copy(w.c_str());
}

char* str_cat_format(char* dst, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  char* r = vyk_vsprintf(nullptr, format, ap);  // the thread's buffer grows as needed
  va_end(ap);
  if (r) std::strcat(dst, r);
  return dst;
}

char* str_append_advance(char** cursor, const char* s) {
  char* old = *cursor;
  size_t n = std::strlen(s);
  std::memcpy(old, s, n);
  *cursor = old + n;
  return old;
}

wchar16* wstr_append_advance(wchar16** cursor, const wchar16* w) {
  wchar16* old = *cursor;
  int n = wstr_len(w);
  std::memcpy(old, w, 2 * static_cast<size_t>(n));
  *cursor = old + n;
  return old;
}

// ---- bounded copies ----

int wstr_copy_fit(const wchar16* w, int size, wchar16* out) {
  if (wstr_len(w) <= size - 1) {
    wstr_copy(out, w);
    return 0;
  }
  if (size > 0) out[0] = 0;
  return 1;
}

int wstr_to_str_fit(const wchar16* w, int size, char* out) {
  std::string n(3 * static_cast<size_t>(wstr_len(w)) + 1, '\0');
  wstostr(n.data(), w);
  if (static_cast<int>(std::strlen(n.c_str())) <= size - 1) {
    std::strcpy(out, n.c_str());
    return 0;
  }
  if (size > 0) out[0] = 0;
  return 1;
}

int str_to_wstr_fit(const char* s, int size, wchar16* out) {
  std::u16string w(std::strlen(s) + 1, u'\0');
  strtows(w.data(), s);
  return wstr_copy_fit(w.c_str(), size, out);
}

wchar16* wstr_ncopy_term(wchar16* dst, const wchar16* src, int n) {
  wstr_ncopy(dst, src, n);
  if (n > 0) dst[n - 1] = 0;
  return dst;
}

int wstr_cat_fit(wchar16* dst, const wchar16* src, int size) {
  int a = wstr_len(dst), b = wstr_len(src);
  if (a + b + 1 <= size) {
    wstr_copy(dst + a, src);
    return 0;
  }
  int room = size - a - 1;
  if (room > 0) std::memcpy(dst + a, src, 2 * static_cast<size_t>(room));
  if (size > 0 && a < size) dst[size - 1] = 0;
  return 1;
}

int int_list_format(char* out, const int* list) {
  out[0] = 0;
  int n = xar_count_of(list);
  size_t len = 0;
  for (int i = 0; i < n; ++i) {
    char piece[32];
    int k = std::snprintf(piece, sizeof piece, len == 0 ? "%d" : ", %d", list[i]);
    if (len + static_cast<size_t>(k) > 171) {
      std::strcpy(out + len, ", ...");
      return 1;
    }
    std::memcpy(out + len, piece, static_cast<size_t>(k) + 1);
    len += static_cast<size_t>(k);
  }
  return len > 0;
}

int str_list_join(char* const* list, int first, const char* sep, int room, char* out, int* last) {
  out[0] = 0;
  int n = xar_count_of(list);
  size_t seplen = std::strlen(sep), sum = 0, len = 0;
  int added = -1;
  bool all = true;
  for (int i = first < 0 ? 0 : first; i < n; ++i) {
    const char* e = list[i] ? list[i] : "";
    sum += std::strlen(e) + seplen;
    if (sum >= static_cast<size_t>(room)) {
      all = false;
      break;
    }
    std::strcpy(out + len, e);
    len += std::strlen(e);
    std::strcpy(out + len, sep);
    len += seplen;
    added = i;
  }
  if (len >= seplen && added >= 0) out[len - seplen] = 0;
  if (last) *last = added;
  return all;
}

// ---- string lists ----

namespace {

template <typename C>
int text_cmp(const C* a, const C* b);
template <>
int text_cmp<wchar16>(const wchar16* a, const wchar16* b) { return wstr_cmp(a, b); }
template <>
int text_cmp<char>(const char* a, const char* b) { return std::strcmp(a, b); }

template <typename C>
C* text_copy(const C* s);
template <>
wchar16* text_copy<wchar16>(const wchar16* s) { return wstr_new_copy(s); }
template <>
char* text_copy<char>(const char* s) { return str_new_copy(s); }

template <typename C>
void* copy_fn(const void* p) { return text_copy<C>(static_cast<const C*>(p)); }

// The core's pointer sorts and searches hand the string pointers over.
template <typename C>
int key_cmp(const void* key, const void* element) {
  return text_cmp<C>(static_cast<const C*>(key), static_cast<const C*>(element));
}

template <typename C>
int list_index(C* const* list, const C* s) {
  int n = xar_count_of(list);
  for (int i = 0; i < n; ++i)
    if (list[i] && s && text_cmp<C>(list[i], s) == 0) return i;
  return -1;
}

template <typename C>
int list_bsearch(C* const* list, const C* s, int* index) {
  int n = xar_count_of(list);
  int at = 0;
  int found = n > 0 ? bsearch_ptr_array(n, key_cmp<C>, s, reinterpret_cast<void* const*>(list), &at)
                    : 0;
  if (index) *index = at;
  return found;
}

template <typename C>
void list_insert(C*** holder, int index, const C* text) {
  if (!*holder) *holder = static_cast<C**>(xar_alloc(0, sizeof(C*), 4));
  int n = XAR_COUNT(holder);
  C* copy = text_copy<C>(text);
  if (index < 0 || index > n) index = n;
  xar_insert(holder, index, 1, &copy);
}

template <typename C>
int list_insert_sorted(C*** holder, const C* text) {
  int at = 0;
  if (*holder && list_bsearch<C>(*holder, text, &at)) return 0;
  list_insert<C>(holder, at, text);
  return 1;
}

template <typename C>
void list_sort(C** list) {
  int n = xar_count_of(list);
  if (n > 1) sort_ptr_array(n, key_cmp<C>, reinterpret_cast<void**>(list));
}

}  // namespace

wchar16** wstr_list_copy(wchar16* const* list) {
  wchar16** src = const_cast<wchar16**>(list);
  return static_cast<wchar16**>(xar_ptr_deep_copy(&src, copy_fn<wchar16>));
}
char** str_list_copy(char* const* list) {
  char** src = const_cast<char**>(list);
  return static_cast<char**>(xar_ptr_deep_copy(&src, copy_fn<char>));
}
int wstr_list_index(wchar16* const* list, const wchar16* s) { return list_index(list, s); }
int str_list_index(char* const* list, const char* s) { return list_index(list, s); }
int str_array_index(char* const* array, int count, const char* s) {
  for (int i = 0; i < count; ++i)
    if (array[i] && s && std::strcmp(array[i], s) == 0) return i;
  return -1;
}
int wstr_list_bsearch(wchar16* const* list, const wchar16* s, int* index) {
  return list_bsearch(list, s, index);
}
int str_list_bsearch(char* const* list, const char* s, int* index) { return list_bsearch(list, s, index); }
void wstr_list_insert(wchar16*** holder, int index, const wchar16* text) { list_insert(holder, index, text); }
void str_list_insert(char*** holder, int index, const char* text) { list_insert(holder, index, text); }
int wstr_list_insert_sorted(wchar16*** holder, const wchar16* text) { return list_insert_sorted(holder, text); }
int str_list_insert_sorted(char*** holder, const char* text) { return list_insert_sorted(holder, text); }
void wstr_list_sort(wchar16** list) { list_sort(list); }
void str_list_sort(char** list) { list_sort(list); }

void wstr_list_dump(wchar16* const* list) {
  if (!list || xar_check_bad(&list)) {
    out_printf("Bad xarray.\n\n");
    return;
  }
  for (int i = 0; i < xar_count_of(list); ++i) vyk_printf("%d::%ws\n", i, list[i]);
}

void str_list_dump(char* const* list) {
  if (!list || xar_check_bad(&list)) {
    out_printf("Bad xarray.\n\n");
    return;
  }
  for (int i = 0; i < xar_count_of(list); ++i) vyk_printf("%d::%s\n", i, list[i]);
}

namespace {

template <typename C>
C** list_read(ct_text_file* file, bool keep_last) {
  C** list = nullptr;
  std::vector<char> line(10000);
  int rc;
  while ((rc = ct_text_get_line(file, line.data(), static_cast<int>(line.size()))) == 1) {
    str_cut_newline(line.data());
    if constexpr (sizeof(C) == 1) {
      list_insert<char>(reinterpret_cast<char***>(&list), -1, line.data());
    } else {
      wchar16* w = wstr_new_format("%s", line.data());
      if (!list) list = static_cast<C**>(xar_alloc(0, sizeof(C*), 4));
      XAR_APPEND(&list, 1, &w);
    }
  }
  if (rc != 3) {
    xar_ptr_free_all(&list);
    return nullptr;
  }
  if (keep_last && line[0]) list_insert<char>(reinterpret_cast<char***>(&list), -1, line.data());
  return list;
}

}  // namespace

wchar16** wstr_list_read(ct_text_file* file) { return list_read<wchar16>(file, false); }
char** str_list_read(ct_text_file* file) { return list_read<char>(file, true); }

int wstr_list_write(ct_text_file* file, wchar16* const* list) {
  for (int i = 0; i < xar_count_of(list); ++i) {
    char* line = vyk_sprintf(nullptr, "%ws\n", list[i]);
    if (!line || ct_text_puts(line, file) != 1) return 0;
  }
  return 1;
}

int str_list_write(ct_text_file* file, char* const* list) {
  for (int i = 0; i < xar_count_of(list); ++i) {
    if (ct_text_puts(list[i] ? list[i] : "", file) != 1) return 0;
    if (ct_text_putc(10, file) == EOF) return 0;
  }
  return 1;
}

namespace {

template <typename C>
C** list_from_words(const char* text, const char* format) {
  C** list = nullptr;
  if (!text) return nullptr;
  // One word never exceeds the text.
  std::vector<C> word(std::strlen(text) + 2);
  const char* p = text;
  for (;;) {
    int used = 0;
    if (vyk_sscanf(p, format, word.data(), &used) != 1 || used <= 0) break;
    list_insert<C>(&list, -1, word.data());
    p += used;
  }
  return list;
}

}  // namespace

wchar16** wstr_list_from_words(const char* text) { return list_from_words<wchar16>(text, "%ws%n"); }
char** str_list_from_words(const char* text) { return list_from_words<char>(text, "%s%n"); }

void wstr_list_from_strs(wchar16*** holder, char* const* array) {
  if (*holder)
    xar_ptr_clear(holder);
  else
    *holder = static_cast<wchar16**>(xar_alloc(0, sizeof(wchar16*), 4));
  XAR_RESIZE(holder, 0);
  for (int i = 0; i < xar_count_of(array); ++i) {
    wchar16* w = wstr_new_format("%s", array[i] ? array[i] : "");
    XAR_APPEND(holder, 1, &w);
  }
}

// ---- case ----

wchar16 wchar_upper(wchar16 c) { return (c >= u'a' && c <= u'z') ? static_cast<wchar16>(c - 32) : c; }
wchar16 wchar_lower(wchar16 c) { return (c >= u'A' && c <= u'Z') ? static_cast<wchar16>(c + 32) : c; }
int char_upper(int c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }
int char_lower(int c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

namespace {

template <typename C, typename F>
C* map_copy(const C* src, C* dst, F f) {
  int i = 0;
  for (; src[i]; ++i) dst[i] = static_cast<C>(f(src[i]));
  dst[i] = 0;
  return dst;
}

template <typename F>
wchar16* map_ncopy(const wchar16* src, wchar16* dst, int n, F f) {
  if (n <= 0) return dst;
  int i = 0;
  for (; i < n - 1 && src[i]; ++i) dst[i] = f(src[i]);
  dst[i] = 0;
  return dst;
}

}  // namespace

wchar16* wstr_upper_copy(const wchar16* src, wchar16* dst) { return map_copy(src, dst, wchar_upper); }
wchar16* wstr_lower_copy(const wchar16* src, wchar16* dst) { return map_copy(src, dst, wchar_lower); }
char* str_upper_copy(const char* src, char* dst) { return map_copy(src, dst, char_upper); }
char* str_lower_copy(const char* src, char* dst) { return map_copy(src, dst, char_lower); }
wchar16* wstr_upper_ncopy(const wchar16* src, wchar16* dst, int n) { return map_ncopy(src, dst, n, wchar_upper); }
wchar16* wstr_lower_ncopy(const wchar16* src, wchar16* dst, int n) { return map_ncopy(src, dst, n, wchar_lower); }

namespace {

// The first character of each run upper case, the rest lower case.
template <typename C, typename InRun, typename Up, typename Low>
C* title_case(const C* src, C* dst, InRun in_run_char, Up up, Low low) {
  bool in_run = false;
  int i = 0;
  for (; src[i]; ++i) {
    if (in_run_char(src[i])) {
      dst[i] = static_cast<C>(in_run ? low(src[i]) : up(src[i]));
      in_run = true;
    } else {
      dst[i] = src[i];
      in_run = false;
    }
  }
  dst[i] = 0;
  return dst;
}

}  // namespace

wchar16* wstr_title_case_runs(const wchar16* src, wchar16* dst, int digits_in_runs) {
  auto in_run = [digits_in_runs](wchar16 c) {
    wint_t w = static_cast<wint_t>(c);
    return (digits_in_runs ? std::iswalnum(w) : std::iswalpha(w)) != 0;
  };
  return title_case(src, dst, in_run, wchar_upper, wchar_lower);
}

wchar16* wstr_title_case(const wchar16* src, wchar16* dst) { return wstr_title_case_runs(src, dst, 0); }

char* str_title_case(const char* src, char* dst) {
  auto in_run = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
  auto up = [](char c) { return char_upper(static_cast<unsigned char>(c)); };
  auto low = [](char c) { return char_lower(static_cast<unsigned char>(c)); };
  return title_case(src, dst, in_run, up, low);
}

wchar16* wstr_capitalize_words(wchar16* w) {
  for (int i = 0; w[i]; ++i)
    if (i == 0 || w[i - 1] == u' ' || w[i - 1] == u'/') w[i] = wchar_upper(w[i]);
  return w;
}

int str_pad_blanks(char* s, int size) {
  int n = static_cast<int>(std::strlen(s));
  if (n <= 0 || n >= size) return 0;
  for (; n < size - 1; ++n) s[n] = ' ';
  s[n] = 0;
  return 1;
}

int wstr_is_blank(const wchar16* w) {
  if (!w) return 1;
  for (; *w; ++w)
    if (*w != u' ' && *w != u'\t') return 0;
  return 1;
}

int str_is_space(const char* s) {
  for (; *s; ++s)
    if (!cspace(*s)) return 0;
  return 1;
}

int str_range_is_space(const char* s, const char* last) {
  for (; *s && s <= last; ++s)
    if (!cspace(*s)) return 0;
  return 1;
}

char* str_skip_blanks(char* s) {
  if (!s) return nullptr;
  while (*s && cspace(*s)) ++s;
  str_cut_newline(s);
  size_t n = std::strlen(s);
  while (n > 0 && cspace(s[n - 1])) s[--n] = 0;
  return s;
}

char* str_cut_newline(char* s) {
  if (!s) return nullptr;
  char* nl = std::strchr(s, '\n');
  if (nl) *nl = 0;
  return s;
}

wchar16* wstr_cut_newline(wchar16* w) {
  wchar16* nl = wstr_rchr(w, u'\n');
  if (nl) *nl = 0;
  return w;
}

wchar16* wstr_trim_end_ptr(wchar16* w) {
  int n = wstr_len(w);
  while (n > 0 && wspace(w[n - 1])) w[--n] = 0;
  return w + n;
}

wchar16* wstr_trim_end(wchar16* w) {
  wstr_trim_end_ptr(w);
  return w;
}

wchar16* wstr_trim(wchar16* w) {
  wstr_trim_end_ptr(w);
  while (*w && wspace(*w)) ++w;
  return w;
}

void wstr_skip_space(const wchar16** cursor) {
  while (**cursor && wspace(**cursor)) ++*cursor;
}

wchar16* wstr_trim_in_place(wchar16* w) {
  wchar16* start = wstr_trim(w);
  if (start != w) std::memmove(w, start, 2 * (static_cast<size_t>(wstr_len(start)) + 1));
  return w;
}

char* str_strip_controls(const char* src, char* dst) {
  char* d = dst;
  for (; *src; ++src)
    if (cspace(*src) || char_is_print(*src)) *d++ = *src;
  *d = 0;
  return dst;
}

char* str_remove_first_of_each(char* s, const char* pattern) {
  if (!pattern[0]) return s;
  char* p = s;
  while ((p = std::strstr(p, pattern)) != nullptr) std::memmove(p, p + 1, std::strlen(p + 1) + 1);
  return s;
}

// ---- searching ----

int str_find(const char* s, const char* sub) {
  const char* p = std::strstr(s, sub);
  return p ? static_cast<int>(p - s) : -1;
}

int str_find_icase(const char* s, const char* sub) {
  size_t n = std::strlen(sub);
  for (size_t i = 0; s[i]; ++i)
    if (str_nicmp(s + i, sub, static_cast<int>(n)) == 0) return static_cast<int>(i);
  return n == 0 && !s[0] ? 0 : -1;
}

int wstr_contains(const wchar16* w, const wchar16* sub) {
  if (!w || !sub) return 0;
  return wstr_find_any(w, sub) >= 0 || (!sub[0]);
}

int wstr_array_find_range(wchar16* const* array, int first, int last, const wchar16* text, int exact) {
  if (!array || !text || first > last) return -1;
  for (int i = first; i <= last; ++i)
    if (array[i] && (exact ? wstr_cmp(array[i], text) : wstr_icmp(array[i], text)) == 0) return i;
  return -1;
}

int wstr_array_find(wchar16* const* array, int count, const wchar16* text, int exact) {
  return wstr_array_find_range(array, 0, count - 1, text, exact);
}

int wstr_array_find_containing(wchar16* const* array, int count, int start, const wchar16* text,
                               int exact) {
  if (!array || !text || start < 0) return -1;
  std::u16string t = text;
  if (!exact)
    for (auto& c : t) c = wchar_upper(c);
  for (int i = start; i < count; ++i) {
    if (!array[i]) continue;
    std::u16string e = array[i];
    if (!exact)
      for (auto& c : e) c = wchar_upper(c);
    if (e.find(t) != std::u16string::npos) return i;
  }
  return -1;
}

int str_array_find(char* const* array, int count, const char* s, int exact) {
  if (!array || !s) return -1;
  for (int i = 0; i < count; ++i)
    if (array[i] && (exact ? std::strcmp(array[i], s) : str_icmp(array[i], s)) == 0) return i;
  return -1;
}

int str_pair_array_find(char* const* keys, const char* key, char* const* values, const char* value,
                        int count, int exact) {
  if (!keys || !values || !key || !value) return -1;
  auto eq = [exact](const char* a, const char* b) {
    return a && (exact ? std::strcmp(a, b) : str_icmp(a, b)) == 0;
  };
  for (int i = 0; i < count; ++i)
    if (eq(keys[i], key) && eq(values[i], value)) return i;
  return -1;
}

int wstr_array_cmp(wchar16* const* a, wchar16* const* b, int count) {
  for (int i = 0; i < count; ++i) {
    int r = wstr_cmp(a[i], b[i]);
    if (r) return r;
  }
  return 0;
}

int str_icmp(const char* a, const char* b) {
  for (;; ++a, ++b) {
    int x = char_upper(static_cast<unsigned char>(*a)), y = char_upper(static_cast<unsigned char>(*b));
    if (x != y || !x) return x - y;
  }
}

int str_nicmp(const char* a, const char* b, int n) {
  for (int i = 0; i < n; ++i) {
    int x = char_upper(static_cast<unsigned char>(a[i])), y = char_upper(static_cast<unsigned char>(b[i]));
    if (x != y || !x) return x - y;
  }
  return 0;
}

// ---- quoting, tokens and escapes ----

int wchar_is_quote(wchar16 c) { return c == u'"' || c == u'\''; }

wchar16* wstr_unquote(const wchar16* w, wchar16* out) {
  if (wchar_is_quote(*w)) ++w;
  int n = wstr_len(w);
  while (n > 0 && (w[n - 1] == u' ' || w[n - 1] == u'\t')) --n;
  if (n > 0 && wchar_is_quote(w[n - 1])) --n;
  std::memmove(out, w, 2 * static_cast<size_t>(n));
  out[n] = 0;
  return out;
}

namespace {

bool has_quote(const wchar16* s) { return s && (wstr_chr(s, u'"') || wstr_chr(s, u'\'')); }
bool is_delim(const wchar16* delims, wchar16 c) { return c && delims && wstr_chr(delims, c); }

}  // namespace

int wstr_tok_ext(const wchar16** cursor, const wchar16* delimiters, int size, wchar16* dst) {
  if (!cursor || !*cursor || !dst || size <= 0 || has_quote(delimiters)) return 92;
  const wchar16* p = *cursor;
  while (is_delim(delimiters, *p)) ++p;
  bool dq = false, sq = false;
  int k = 0;
  for (; *p; ++p) {
    wchar16 c = *p;
    if (c == u'"' && !sq) {
      dq = !dq;
      continue;
    }
    if (c == u'\'' && !dq) {
      sq = !sq;
      continue;
    }
    if (!dq && !sq && is_delim(delimiters, c)) break;
    if (k >= size - 1) {
      dst[size - 1] = 0;
      *cursor = p;
      return 1;
    }
    dst[k++] = c;
  }
  dst[k] = 0;
  if (dq || sq) {
    *cursor = nullptr;
    return 11;
  }
  *cursor = *p ? p + 1 : nullptr;
  return 0;
}

int wstr_quote(const wchar16* src, const wchar16* delimiters, int size, wchar16* dst) {
  if (!src || !src[0] || !dst || size <= 0 || has_quote(delimiters)) return 92;
  int n = wstr_len(src);
  if (n >= size) return 92;
  const wchar16* dq = wstr_chr(src, u'"');
  const wchar16* sq = wstr_chr(src, u'\'');
  bool delim = false;
  for (const wchar16* p = src; *p; ++p) delim = delim || is_delim(delimiters, *p);
  if (!dq && !sq && !delim) {
    wstr_copy(dst, src);
    return 0;
  }
  if (n + 2 >= size) return 1;
  if (!dq || !sq) {
    wchar16 q = dq ? u'\'' : u'"';
    dst[0] = q;
    std::memcpy(dst + 1, src, 2 * static_cast<size_t>(n));
    dst[n + 1] = q;
    dst[n + 2] = 0;
    return 0;
  }
  wchar16 q = dq < sq ? u'\'' : u'"';
  int k = 0;
  auto put = [&](wchar16 c) {
    if (k + 1 >= size) return false;
    dst[k++] = c;
    return true;
  };
  bool ok = put(q);
  for (const wchar16* p = src; ok && *p; ++p) {
    if (*p == q) {
      ok = put(q);
      q = q == u'"' ? u'\'' : u'"';
      ok = ok && put(q);
    }
    ok = ok && put(*p);
  }
  ok = ok && put(q);
  if (!ok) {
    dst[0] = 0;
    return 1;
  }
  dst[k] = 0;
  return 0;
}

namespace {

template <typename C>
C* escape_copy(const C* s, C from, C to, C escape) {
  std::basic_string<C> out;
  for (; *s; ++s) {
    C c = *s == from ? to : *s;
    if (c == to || c == escape) out += escape;
    out += c;
  }
  C* d = static_cast<C*>(getmem(static_cast<int>((out.size() + 1) * sizeof(C))));
  std::memcpy(d, out.c_str(), (out.size() + 1) * sizeof(C));
  return d;
}

}  // namespace

char* str_escape(const char* s, char from, char to, char escape) {
  return s ? escape_copy(s, from, to, escape) : nullptr;
}

wchar16* wstr_escape(const wchar16* s, wchar16 from, wchar16 to, wchar16 escape) {
  return s ? escape_copy(s, from, to, escape) : nullptr;
}

char* str_unescape(const char* s, char from, char to, char escape) {
  if (!s) return nullptr;
  std::string out;
  for (; *s; ++s) {
    if (*s == escape) {
      if (!s[1]) break;
      out += *++s;
      continue;
    }
    out += *s == from ? to : *s;
  }
  char* d = static_cast<char*>(getmem(static_cast<int>(out.size() + 1)));
  std::memcpy(d, out.c_str(), out.size() + 1);
  return d;
}

wchar16* wstr_replace_char(const wchar16* w, wchar16 from, wchar16 to) {
  if (!w) return nullptr;
  wchar16* d = wstr_new_copy(w);
  for (wchar16* p = d; *p; ++p)
    if (*p == from) *p = to;
  return d;
}

// ---- display ----

wchar16* wstr_ellipsis_end(wchar16* w) {
  int n = wstr_len(w);
  for (int i = n < 3 ? 0 : n - 3; i < n; ++i) w[i] = u'.';
  return w;
}

wchar16* wstr_copy_ellipsis_left(const wchar16* src, wchar16* dst, int size) {
  if (size <= 0) return dst;
  int n = wstr_len(src);
  if (n < size) return wstr_copy(dst, src);
  int dots = size - 1 < 3 ? size - 1 : 3;
  for (int i = 0; i < dots; ++i) dst[i] = u'.';
  // The end of src fills the rest of the room, its last unit kept.
  int tail = size - 1 - dots;
  std::memcpy(dst + dots, src + n - tail, 2 * static_cast<size_t>(tail));
  dst[size - 1] = 0;
  return dst;
}

char* str_trunc_to_precision(const char* format, char* s) {
  const char* p = format;
  while ((p = std::strchr(p, '%')) != nullptr && p[1] == '%') p += 2;
  if (!p) return s;
  const char* end = std::strchr(p, 's');
  const char* dot = std::strchr(p, '.');
  if (!dot || (end && dot > end)) return s;
  int precision = 0;
  for (++dot; std::isdigit(static_cast<unsigned char>(*dot)); ++dot) precision = precision * 10 + (*dot - '0');
  int n = static_cast<int>(std::strlen(s));
  if (precision >= n) return s;
  s[euc_whole_prefix(s, n, precision)] = 0;
  return s;
}

namespace {
int g_glyph_map_mode = 0;
}

int glyph_map_mode_set(int mode) {
  int previous = g_glyph_map_mode;
  g_glyph_map_mode = mode;
  return previous;
}

int glyph_map_mode_get(void) { return g_glyph_map_mode; }

int wstr_symbol_glyphs(wchar16* w) {
  if (g_glyph_map_mode) return g_glyph_map_mode;
  bool on = false;
  for (; *w; ++w) {
    if (*w == 1) on = true;
    else if (*w == 2) on = false;
    else if (on) {
      switch (*w) {
        case u't': *w = u'"'; break;
        case u'u': *w = u'!'; break;
        case u' ': *w = u'~'; break;
        case u'b': *w = u'l'; break;
        default: break;
      }
    }
  }
  return 0;
}
