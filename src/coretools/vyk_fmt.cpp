// The core formatter and scanner.
#include "coretools/vyk_fmt.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "coretools/codeset.h"
#include "coretools/ct_string.h"
#include "coretools/ct_string_int.h"
#include "coretools/wstr.h"
#include "basictk/report/dbg_err.h"
#include "basictk/baselib/ziz_thread_kept.h"

namespace {

enum Kind { kInt = 1, kReal = 2, kStr = 3, kWStr = 4, kPathD = 6, kPathF = 7, kLong = 8, kPtr = 9 };

struct Row {
  const char* conv;
  const char* passed;  // null: the letters as written
  int kind;
};

// Matched in this order; the first row the text begins with wins.
constexpr Row kFormatRows[] = {
    {"d", nullptr, kInt},   {"f", nullptr, kReal},  {"lf", nullptr, kReal}, {"s", nullptr, kStr},
    {"ws", "s", kWStr},     {"e", nullptr, kReal},  {"g", nullptr, kReal},  {"c", nullptr, kInt},
    {"i", nullptr, kInt},   {"o", nullptr, kInt},   {"u", nullptr, kInt},   {"x", nullptr, kInt},
    {"ld", nullptr, kLong}, {"li", nullptr, kLong}, {"lo", nullptr, kLong}, {"lu", nullptr, kLong},
    {"lx", nullptr, kLong}, {"pd", "s", kPathD},    {"pf", "s", kPathF},    {"p", nullptr, kPtr},
};

enum ScanKind { kScanOther = -1, kScanCount = 0, kScanWStr = 1 };

constexpr Row kScanRows[] = {
    {"d", nullptr, kScanOther},  {"f", nullptr, kScanOther},  {"lf", nullptr, kScanOther},
    {"le", nullptr, kScanOther}, {"lg", nullptr, kScanOther}, {"s", nullptr, kScanOther},
    {"ws", "s", kScanWStr},      {"e", nullptr, kScanOther},  {"g", nullptr, kScanOther},
    {"c", nullptr, kScanOther},  {"i", nullptr, kScanOther},  {"o", nullptr, kScanOther},
    {"u", nullptr, kScanOther},  {"x", nullptr, kScanOther},  {"ld", nullptr, kScanOther},
    {"li", nullptr, kScanOther}, {"lo", nullptr, kScanOther}, {"lu", nullptr, kScanOther},
    {"lx", nullptr, kScanOther}, {"n", nullptr, kScanCount},
};

// The C locale's classes, without a call per character.
inline bool ascii_alpha(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
inline char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c; }

// Whether the text begins with the row's letters, case aside (rows are
// written in lower case).
inline bool begins_with(const char* p, const char* conv) {
  for (; *conv; ++p, ++conv)
    if (ascii_lower(*p) != *conv) return false;
  return true;
}

template <size_t N>
const Row* match_row(const Row (&rows)[N], const char* p) {
  const char first = ascii_lower(*p);
  for (const Row& r : rows)
    if (r.conv[0] == first && begins_with(p + 1, r.conv + 1)) return &r;
  return nullptr;
}

// The letters passed on for a row: its replacement, or the letters as
// written. Only X, E, G and F keep an upper case: there it changes just the
// look. Elsewhere the C library gives upper case another argument type
// ("L" long double, "S"/"C" wide text) or none ("D"), so it is lowered.
void append_letters(std::string& spec, const Row& row, const char* p) {
  if (row.passed) {
    spec += row.passed;
    return;
  }
  size_t n = std::strlen(row.conv);
  for (size_t i = 0; i < n; ++i) {
    char c = p[i];
    if (c != 'X' && c != 'E' && c != 'G' && c != 'F') c = static_cast<char>(std::tolower(c));
    spec += c;
  }
}

int mb_width(unsigned char b) { return euc_char_width(b); }

struct FmtBuffers {
  std::string result;
  std::string conversion;
  std::string formatting;
};
// Level 0 serves callers; level 1 serves reports made while a conversion
// runs (an overlong path, a failed conversion), which format through here
// too and must not clear the text being built.
struct FmtLevels {
  FmtBuffers level[2];
};
thread_local ZizThreadKept<FmtLevels> t_fmt;
thread_local int t_fmt_depth = 0;

struct DepthGuard {
  DepthGuard() { ++t_fmt_depth; }
  ~DepthGuard() { --t_fmt_depth; }
};

// snprintf into the formatting buffer, grown to fit; the length written
// (0 on failure). The buffer keeps its size between calls: resizing it down
// and up again would fill it anew each time.
template <typename... A>
size_t format_one(std::string& out, const std::string& spec, A... a) {
  if (out.size() < 500) out.resize(500);
  int n = std::snprintf(out.data(), out.size(), spec.c_str(), a...);
  if (n < 0) return 0;
  if (static_cast<size_t>(n) >= out.size()) {
    out.resize(static_cast<size_t>(n) + 1);
    std::snprintf(out.data(), out.size(), spec.c_str(), a...);
  }
  return static_cast<size_t>(n);
}

// A text conversion of the plain forms "%[-][width][.precision]s" appended
// directly, as snprintf would write it (precision bounds the bytes taken,
// width pads with spaces); false for any other form, which goes through
// snprintf. Widths stay short enough that snprintf could not fail on them.
bool append_text(std::string& result, const std::string& spec, const char* text) {
  size_t i = 1;
  const bool left = i < spec.size() && spec[i] == '-';
  if (left) ++i;
  auto number = [&](size_t& value) {
    const size_t start = i;
    while (i < spec.size() && spec[i] >= '0' && spec[i] <= '9') value = value * 10 + static_cast<size_t>(spec[i++] - '0');
    return i - start;
  };
  size_t width = 0, precision = 0;
  if (i < spec.size() && spec[i] == '0') return false;  // a flag, not a width
  if (number(width) > 6) return false;
  const bool bounded = i < spec.size() && spec[i] == '.';
  if (bounded) {
    ++i;
    if (number(precision) > 6) return false;
  }
  if (i + 1 != spec.size() || spec[i] != 's') return false;
  const size_t len = bounded ? strnlen(text, precision) : std::strlen(text);
  const size_t pad = width > len ? width - len : 0;
  if (!left) result.append(pad, ' ');
  result.append(text, len);
  if (left) result.append(pad, ' ');
  return true;
}

// Keeps exponents at two digits and the field width as asked.
void exponent_rule(std::string& out, const std::string& spec) {
  size_t e = out.find('e');
  if (e == std::string::npos) e = out.find('E');
  if (e == std::string::npos || e + 4 >= out.size()) return;
  if (out[e + 2] != '0' || !std::isdigit(static_cast<unsigned char>(out[e + 3])) ||
      !std::isdigit(static_cast<unsigned char>(out[e + 4])))
    return;
  out.erase(e + 2, 1);
  size_t i = 1;
  bool left = false;
  if (i < spec.size() && spec[i] == '-') {
    left = true;
    ++i;
  } else if (i < spec.size() && !std::isdigit(static_cast<unsigned char>(spec[i]))) {
    ++i;
  }
  size_t width = 0;
  while (i < spec.size() && std::isdigit(static_cast<unsigned char>(spec[i])))
    width = width * 10 + static_cast<size_t>(spec[i++] - '0');
  if (out.size() < width) {
    if (left)
      out += ' ';
    else
      out.insert(out.begin(), ' ');
  }
}

// Path arguments: bounded copy with "/" and "|" turned into backslashes.
void path_argument(const char* path, char* local, size_t room) {
  local[0] = 0;
  if (!path) return;
  size_t n = std::strlen(path);
  if (n >= room) {
    report_fatal_error("WSTRCOPY_X", "OVERFLOW.");
    return;
  }
  for (size_t i = 0; i <= n; ++i) local[i] = (path[i] == '/' || path[i] == '|') ? '\\' : path[i];
}

// The whole formatter; returns the thread's result text (its length in
// length) or null.
const char* format_into_result(const char* format, va_list ap, size_t* length) {
  FmtBuffers& b = t_fmt->level[t_fmt_depth > 0 ? 1 : 0];
  DepthGuard depth;
  b.result.clear();
  if (!format) return nullptr;
  if (strnlen(format, VYK_FMT_MAX_FORMAT + 1) > VYK_FMT_MAX_FORMAT) {
    out_printf("vyk_sprintf   format too long \n");
    return nullptr;
  }
  const char* p = format;
  std::string spec;
  bool nul = false;
  while (*p) {
    if (p[0] == '%' && p[1] == '%') {
      b.result += '%';
      p += 2;
      continue;
    }
    if (*p != '%') {
      // A run of single-byte characters at once; a wider one whole.
      const char* run = p;
      while (*p && *p != '%' && static_cast<unsigned char>(*p) < 0x80) ++p;
      if (p != run) {
        b.result.append(run, static_cast<size_t>(p - run));
        continue;
      }
      int w = mb_width(static_cast<unsigned char>(*p));
      for (int i = 0; i < w && *p; ++i) b.result += *p++;
      continue;
    }
    // "%", then flags, width, precision and "*" (each "*" takes an int).
    spec.assign(1, '%');
    ++p;
    while (*p && !ascii_alpha(static_cast<unsigned char>(*p))) {
      if (*p == '*')
        spec += std::to_string(va_arg(ap, int));
      else
        spec += *p;
      ++p;
    }
    const Row* row = *p ? match_row(kFormatRows, p) : nullptr;
    if (!row) return nullptr;
    append_letters(spec, *row, p);
    p += std::strlen(row->conv);
    std::string& out = b.formatting;
    size_t n = 0;
    switch (row->kind) {
      case kInt:
        n = format_one(out, spec, va_arg(ap, int));
        // "%c" of 0 writes a NUL: the text the caller gets ends there.
        if (std::memchr(out.data(), 0, n) != nullptr) nul = true;
        break;
      case kLong: n = format_one(out, spec, va_arg(ap, long)); break;
      case kPtr: n = format_one(out, spec, va_arg(ap, void*)); break;
      case kReal: {
        double v = va_arg(ap, double);
        if (std::isnan(v) || std::fabs(v) < 1e-30) v = 0.0;
        n = format_one(out, spec, v);
        if (spec.find_first_of("eE") != std::string::npos) {
          std::string text(out.data(), n);
          exponent_rule(text, spec);
          b.result += text;
          n = 0;
        }
        break;
      }
      case kStr: {
        const char* text = va_arg(ap, const char*);
        if (!text || !append_text(b.result, spec, text)) n = format_one(out, spec, text);
        break;
      }
      case kWStr: {
        const wchar16* w = va_arg(ap, const wchar16*);
        if (!w) {
          n = format_one(out, spec, "(null)");
          break;
        }
        // The buffer only grows: sizing it down and up again would fill it anew.
        const size_t room = 3 * static_cast<size_t>(wstr_len(w)) + 1;
        if (b.conversion.size() < room) b.conversion.resize(room);
        wstostr(b.conversion.data(), w);
        if (spec.find('.') != std::string::npos) str_trunc_to_precision(spec.c_str(), b.conversion.data());
        if (!append_text(b.result, spec, b.conversion.c_str())) n = format_one(out, spec, b.conversion.c_str());
        break;
      }
      case kPathD:
      case kPathF: {
        char local[256];
        path_argument(va_arg(ap, const char*), local, sizeof local);
        if (!append_text(b.result, spec, local)) n = format_one(out, spec, static_cast<const char*>(local));
        break;
      }
    }
    b.result.append(out.data(), n);
  }
  *length = nul ? std::strlen(b.result.c_str()) : b.result.size();
  return b.result.c_str();
}

}  // namespace

char* vyk_vsprintf(char* dst, const char* format, va_list args) {
  va_list ap;
  va_copy(ap, args);
  size_t length = 0;
  const char* text = format_into_result(format, ap, &length);
  va_end(ap);
  if (!text) return nullptr;
  if (dst) {
    std::memcpy(dst, text, length + 1);
    return dst;
  }
  return const_cast<char*>(text);
}

char* vyk_sprintf(char* dst, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  char* r = vyk_vsprintf(dst, format, ap);
  va_end(ap);
  return r;
}

int vyk_wsprintf(wchar16* dst16, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  char* r = vyk_vsprintf(nullptr, format, ap);
  va_end(ap);
  if (!r || !dst16) return 0;
  strtows(dst16, r);
  return wstr_len(dst16);
}

int vyk_printf(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  char* r = vyk_vsprintf(nullptr, format, ap);
  va_end(ap);
  if (!r) return 0;
  out_printf("%s", r);
  return static_cast<int>(std::strlen(r));
}

int stream_puts_len(const char* text, FILE* stream) {
  if (!text || !stream || std::fputs(text, stream) == EOF) return -1;
  return static_cast<int>(std::strlen(text));
}

int vyk_fprintf(FILE* stream, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  char* r = vyk_vsprintf(nullptr, format, ap);
  va_end(ap);
  if (!r) return 0;
  int n = stream_puts_len(r, stream);
  return n < 0 ? 0 : n;
}

// ---- scanner ----

namespace {

struct ScanConv {
  int mark;       // 1 "ws", 0 "n", -1 other
  size_t width;   // the field width given, 0 for none
};

thread_local ZizThreadKept<std::vector<char>> t_wscan_text;

}  // namespace

int vyk_scanf(const char* text, int* consumed, const char* format, va_list args) {
  if (consumed) *consumed = 0;
  if (!text || !format) return 0;
  if (std::strlen(format) > VYK_SCAN_MAX_FORMAT) {
    out_printf("vyk_scanf   format too long \n");
    return 0;
  }
  const int limit = VYK_SCAN_MAX_ARGS - (consumed ? 1 : 0);
  std::string rewritten;
  std::vector<ScanConv> convs;
  bool reported = false;
  const char* p = format;
  while (*p) {
    if (p[0] == '%' && p[1] == '%') {
      rewritten += "%%";
      p += 2;
      continue;
    }
    if (*p != '%') {
      int w = mb_width(static_cast<unsigned char>(*p));
      for (int i = 0; i < w && *p; ++i) rewritten += *p++;
      continue;
    }
    std::string spec(1, '%');
    ++p;
    bool suppressed = false;
    bool set_end = false;
    while (*p && !std::isalpha(static_cast<unsigned char>(*p))) {
      if (*p == '*') suppressed = true;
      spec += *p;
      if (*p++ == ']') {
        set_end = true;
        break;
      }
    }
    int mark = kScanOther;
    if (!set_end && *p) {
      const Row* row = match_row(kScanRows, p);
      if (row) {
        append_letters(spec, *row, p);
        p += std::strlen(row->conv);
        mark = row->kind;
      }
    }
    if (!suppressed) {
      // Conversions past the limit would need pointers that were not given.
      if (static_cast<int>(convs.size()) >= limit) {
        if (!reported) out_printf("Too many arguments to be processed by vyk_scanf\n");
        reported = true;
        break;
      }
      size_t width = 0;
      for (char c : spec)
        if (std::isdigit(static_cast<unsigned char>(c)) && width < (size_t{1} << 20))
          width = width * 10 + static_cast<size_t>(c - '0');
      convs.push_back({mark, std::min(width, size_t{1} << 20)});
    }
    rewritten += spec;
  }

  void* ptrs[VYK_SCAN_MAX_ARGS + 1] = {};
  std::vector<std::vector<char>> scratch;  // narrow text of "ws" fields
  size_t text_len = std::strlen(text);
  va_list ap;
  va_copy(ap, args);
  for (size_t k = 0; k < convs.size(); ++k) {
    ptrs[k] = va_arg(ap, void*);
    if (convs[k].mark == kScanWStr) {
      // Room for the field as the scanner may write it: the text, or the
      // width when one is given.
      scratch.emplace_back(std::max(text_len, convs[k].width) + 1, 0);
    }
  }
  va_end(ap);
  // "ws" fields are scanned into scratch buffers first; the targets only
  // receive the converted 16-bit text.
  std::vector<void*> targets(convs.size(), nullptr);
  for (size_t k = 0, s = 0; k < convs.size(); ++k) {
    if (convs[k].mark != kScanWStr) continue;
    targets[k] = ptrs[k];
    ptrs[k] = scratch[s++].data();
  }
  if (consumed) {
    rewritten += "%n";
    ptrs[convs.size()] = consumed;
  }
  int r = std::sscanf(text, rewritten.c_str(), ptrs[0], ptrs[1], ptrs[2], ptrs[3], ptrs[4], ptrs[5],
                      ptrs[6], ptrs[7], ptrs[8], ptrs[9], ptrs[10], ptrs[11], ptrs[12], ptrs[13],
                      ptrs[14], ptrs[15], ptrs[16], ptrs[17], ptrs[18], ptrs[19], ptrs[20]);
  int assigned = 0;
  for (size_t k = 0; k < convs.size() && assigned < r; ++k) {
    if (convs[k].mark == kScanCount) continue;
    ++assigned;
    if (convs[k].mark == kScanWStr && targets[k])
      strtows(static_cast<wchar16*>(targets[k]), static_cast<const char*>(ptrs[k]));
  }
  return r;
}

int vyk_vsscanf(const char* text, const char* format, va_list args) {
  return vyk_scanf(text, nullptr, format, args);
}

int vyk_sscanf(const char* text, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int r = vyk_scanf(text, nullptr, format, ap);
  va_end(ap);
  return r;
}

int vyk_wsscanf(const wchar16* text16, const char* format, ...) {
  if (!text16) return 0;
  std::vector<char>& buf = *t_wscan_text;
  size_t need = 4 * static_cast<size_t>(wstr_len(text16)) + 1;
  if (buf.size() < need) buf.resize(need);
  wstostr(buf.data(), text16);
  va_list ap;
  va_start(ap, format);
  int r = vyk_scanf(buf.data(), nullptr, format, ap);
  va_end(ap);
  return r;
}

namespace {

int scan_line(FILE* stream, const char* format, va_list ap) {
  char line[512];
  if (!stream || !std::fgets(line, sizeof line, stream)) return -1;
  return vyk_scanf(line, nullptr, format, ap);
}

}  // namespace

int vyk_scanf_stdin(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int r = scan_line(stdin, format, ap);
  va_end(ap);
  return r;
}

int vyk_fscanf(FILE* stream, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int r = scan_line(stream, format, ap);
  va_end(ap);
  return r;
}

namespace {
void widen_for_reports(wchar16* dst, const char* src) { strtows(dst, src); }
}  // namespace

void vyk_fmt_install_report_hooks() { dbg_err_set_text_hooks(vyk_vsprintf, widen_for_reports); }
