// Wildcard matching, wildcard renaming and name checks.
#include "coretools/wildcard.h"

#include <cstring>
#include <cwctype>
#include <string>
#include <vector>

#include "coretools/ct_string.h"
#include "coretools/wstr.h"

namespace {

// ---- star and simple matchers ----

// "*" matches any run, every other pattern unit one text unit when
// unit(pattern unit, text unit) says so. Greedy: on a mismatch only the last
// star takes one more unit, which gives the answers of trying every split
// without their exponential cost.
template <typename C, typename Unit>
int star_match(const C* p, const C* t, Unit unit) {
  const C* star_p = nullptr;
  const C* star_t = nullptr;
  for (;;) {
    if (*p == '*') {
      while (*p == '*') ++p;
      if (!*p) return 1;
      star_p = p;
      star_t = t;
      continue;
    }
    if (*t && *p && unit(*p, *t)) {
      ++p, ++t;
      continue;
    }
    if (!*p && !*t) return 1;
    if (!star_p || !*star_t) return 0;
    p = star_p;
    t = ++star_t;
  }
}

int match_star(const wchar16* p, const wchar16* t, int flags) {
  return star_match(p, t, [flags](wchar16 a, wchar16 b) {
    return a == b || ((flags & WILDCARD_IGNORE_CASE) && wchar_lower(a) == wchar_lower(b));
  });
}

template <typename C>
int glob_simple(const C* t, const C* p) {
  return star_match(p, t, [](C a, C b) { return a == '?' || a == b; });
}

// ---- full patterns ----

// Set "[...]" at p matched against c; *end receives the position after "]".
// -1 when the "]" is missing.
template <typename C>
int match_set(const C* p, C c, const C** end) {
  const C* q = p + 1;
  bool negate = *q == '!';
  if (negate) ++q;
  bool hit = false;
  while (*q != ']') {
    if (!*q) return -1;
    C lo = *q;
    if (lo == '\\' && q[1]) lo = *++q;
    ++q;
    C hi = lo;
    if (*q == '-' && q[1] && q[1] != ']') {
      hi = q[1];
      if (hi == '\\' && q[2]) hi = *++q;
      q += 2;
    }
    if (c >= lo && c <= hi) hit = true;
  }
  *end = q + 1;
  return hit != negate;
}

// One pattern element other than "*" at p against the text at t: true with
// both moved past it.
template <typename C>
bool glob_element(const C*& p, const C*& t) {
  switch (*p) {
    case '?':
      if (!*t) return false;
      ++p, ++t;
      return true;
    case '[': {
      if (!*t) return false;
      const C* end = nullptr;
      if (match_set(p, *t, &end) != 1) return false;
      p = end;
      ++t;
      return true;
    }
    case '\\':
      if (p[1]) ++p;
      if (*p != *t) return false;
      ++p, ++t;
      return true;
    case '{': {
      const C* close = p + 1;
      while (*close && *close != '}') ++close;
      if (!*close) return false;
      // The first alternative the text starts with is taken.
      for (const C* alt = p + 1; alt <= close;) {
        const C* alt_end = alt;
        while (alt_end < close && *alt_end != ',') ++alt_end;
        size_t n = static_cast<size_t>(alt_end - alt);
        size_t k = 0;
        while (k < n && t[k] && t[k] == alt[k]) ++k;
        if (k == n) {
          t += n;
          p = close + 1;
          return true;
        }
        alt = alt_end + 1;
      }
      return false;
    }
    default:
      if (*p != *t) return false;
      ++p, ++t;
      return true;
  }
}

// Greedy as star_match: a mismatch lets only the last star take one more
// unit. A leading dot (with dot) is matched only by a literal dot before the
// first star. In 16-bit text alternatives right after a star are tried only
// where the text holds a "{".
template <typename C>
int glob(const C* p, const C* t, bool dot, const C* start) {
  const C* star_p = nullptr;
  const C* star_t = nullptr;
  for (;;) {
    bool hidden = dot && !star_p && t == start && *t == '.';
    if (*p == '*') {
      if (hidden) return 0;
      while (*p == '*') ++p;
      if (!*p) return 1;
      star_p = p;
      star_t = t;
      continue;
    }
    if (!*p) {
      if (!*t) return 1;
    } else if (!(hidden && *p == '?') &&
               !(sizeof(C) > 1 && p == star_p && *p == '{' && *t != '{') &&
               glob_element(p, t)) {
      continue;
    }
    if (!star_p || !*star_t) return 0;
    p = star_p;
    t = ++star_t;
  }
}

}  // namespace

int wstr_match_star(const wchar16* pattern, const wchar16* text, int flags) {
  if (!pattern || !text) return 0;
  return match_star(pattern, text, flags);
}

int str_glob_match_star(const char* text, const char* pattern) {
  if (!pattern || !text) return 0;
  return glob_simple(text, pattern);
}

int wstr_glob_match_simple(const wchar16* text, const wchar16* pattern) {
  if (!text || !pattern) return 1;
  return glob_simple(text, pattern);
}

int str_glob_match_simple(const char* text, const char* pattern) {
  if (!text || !pattern) return 1;
  return glob_simple(text, pattern);
}

int vyk_glob_match(const char* pattern, const char* text, int leading_dot) {
  if (!pattern || !text) return 0;
  return glob(pattern, text, leading_dot != 0, text);
}

int vyk_glob_match_w(const wchar16* pattern, const wchar16* text, int leading_dot) {
  if (!pattern || !text) return 0;
  return glob(pattern, text, leading_dot != 0, text);
}

// ---- tests ----

int str_has_wildcards(const char* s) { return s && std::strpbrk(s, "*?") != nullptr; }
int str_has_wildcard_chars(const char* s) { return std::strpbrk(s, "*?") != nullptr; }

int glob_has_wildcards(const wchar16* w) {
  if (!w) return 0;
  for (; *w; ++w) {
    if (*w == u'\\') {
      if (!w[1]) return 0;
      ++w;
      continue;
    }
    if (*w == u'*' || *w == u'?' || *w == u'[' || *w == u'{') return 1;
  }
  return 0;
}

const char* str_first_wildcard(const char* s) {
  if (!s) return nullptr;
  const char* p = std::strchr(s, '*');
  return p ? p : std::strchr(s, '?');
}

const wchar16* wstr_first_wildcard(const wchar16* w) {
  if (!w) return nullptr;
  const wchar16* p = wstr_chr(w, u'*');
  return p ? p : wstr_chr(w, u'?');
}

int str_is_all_stars(const char* s, int flag) {
  (void)flag;
  if (!s) return 0;
  for (; *s; ++s)
    if (*s != '*') return 0;
  return 1;
}

int wstr_find(const wchar16* text, const wchar16* sub) {
  if (!sub || !sub[0]) return -1;
  int at = wstr_find_any(text, sub);
  return at < 0 ? -2 : at;
}

// ---- renaming ----

int wstr_wildcard_rename(const wchar16* source, const wchar16* target, const wchar16* name,
                         wchar16* out) {
  if (!source || !target || !name || !out) return 0;
  int sn = wstr_len(source), tn = wstr_len(target);
  if (sn > WILDCARD_MAX_PATTERN || tn > WILDCARD_MAX_PATTERN) return 0;
  auto stars = [](const wchar16* s) {
    int k = 0;
    for (; *s; ++s) k += *s == u'*';
    return k;
  };
  int nstars = stars(source);
  if (nstars != stars(target)) return 0;
  std::u16string src = std::u16string(source) + u"$";
  std::u16string text = std::u16string(name) + u"$";
  // Segment k lies between star k - 1 and star k of the source.
  std::vector<std::u16string> segs(1);
  for (char16_t c : src) {
    if (c == u'*')
      segs.emplace_back();
    else
      segs.back() += c;
  }
  std::vector<size_t> seg_start(segs.size()), seg_len(segs.size());
  size_t p = 0;
  for (size_t k = 0; k < segs.size(); ++k) {
    seg_len[k] = segs[k].size();
    if (segs[k].empty()) {
      seg_start[k] = p;
      continue;
    }
    size_t at = text.find(segs[k], p);
    if (at == std::u16string::npos || (k == 0 && at != 0)) return 0;
    if (k + 1 == segs.size() && at + seg_len[k] != text.size()) return 0;
    seg_start[k] = at;
    p = at + seg_len[k];
  }
  int k = 0, o = 0;
  for (const wchar16* t = target; *t; ++t) {
    if (*t != u'*') {
      out[o++] = *t;
      continue;
    }
    size_t from = seg_start[k] + seg_len[k], to = seg_start[k + 1];
    for (size_t i = from; i < to; ++i) out[o++] = text[i];
    ++k;
  }
  out[o] = 0;
  return 1;
}

// ---- name checks ----

namespace {

enum { kSetRoom = 64 };
// Set around one call and reset after it (listing names are names, not
// patterns): per thread, so two threads listing folders do not see each
// other's setting.
thread_local wchar16 g_special[kSetRoom] = {0};
thread_local int g_pattern_mode = 0;

bool is_name_unit(wchar16 c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
         c == u'-';
}

}  // namespace

int glob_set_special_chars(void) { return glob_set_special_chars_to(u"*?$", nullptr); }

int glob_set_special_chars_to(const wchar16* set, wchar16* old_set) {
  int previous = g_pattern_mode;
  if (old_set) wstr_copy(old_set, g_special);
  wstr_ncopy_term(g_special, set ? set : u"", kSetRoom);
  g_pattern_mode = 1;
  return previous;
}

void glob_reset_special_chars(void) {
  g_special[0] = 0;
  g_pattern_mode = 0;
}

int name_special_char(wchar16 c) { return c && g_special[0] && wstr_chr(g_special, c) != nullptr; }

int name_valid_prefix_len(const wchar16* name) {
  if (!name || !name[0] || name[0] == u'-') return 0;
  bool groups = g_pattern_mode && !name_special_char(u'<');
  bool open = false;
  int i = 0;
  for (; name[i]; ++i) {
    wchar16 c = name[i];
    if (groups && i > 0 && c == u'<') {
      open = true;
      continue;
    }
    if (groups && i > 0 && c == u'>') {
      open = false;
      if (name[i + 1]) {
        ++i;
        break;
      }
      continue;
    }
    if (!is_name_unit(c) && !name_special_char(c)) break;
  }
  return i - (open ? 1 : 0);
}

int name_has_invalid_char(const wchar16* name) {
  if (!name) return 0;
  return name[name_valid_prefix_len(name)] != 0;
}

int char_is_name_char(int c) { return c >= 0 && c < 128 && is_name_unit(static_cast<wchar16>(c)); }

namespace {

bool good_unit(wchar16 c, bool ext) {
  return std::iswalnum(static_cast<wint_t>(c)) || c >= 128 || c == u'_' || c == u'-' ||
         (ext && (c == u'"' || c == u'.'));
}

}  // namespace

int wname_has_bad_char(const wchar16* w) {
  if (!w || !w[0]) return 0;
  if (w[0] == u'-') return 1;
  for (; *w; ++w)
    if (!good_unit(*w, false)) return 1;
  return 0;
}

int wname_has_bad_char_ext(const wchar16* w) {
  if (!w || !w[0]) return 0;
  if (w[0] == u'-') return 1;
  for (++w; *w; ++w)
    if (!good_unit(*w, true)) return 1;
  return 0;
}
