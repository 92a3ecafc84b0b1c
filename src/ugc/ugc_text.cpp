#include "ugc/ugc_text.h"

#include <array>
#include <cctype>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <unordered_map>
#include <vector>

#include "coretools/codeset.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/report/dbg_err.h"
#include "coretools/ct_status.h"
#include "ugc/ugc_buf.h"
#include "ugc/ugc_dd.h"
#include "ugc/ugc_file.h"
#include "ugc/ugc_settings.h"
#include "ugc/ugc_xml.h"

namespace {

constexpr int kMaxFieldId = 100 * 4096;
constexpr int kRowWidth = 78;

struct NameEntry {
  char name_part[36];
  char variant_part[36];
  DD_TABLE* member;
  DD_TABLE* variant;
  DD_TABLE* dict;
};

struct PrefixItem {
  std::string alt;
  int id;
  uint32_t gen;
};

// The field number an entry got in a write generation, with the name it
// was declared under (a row replaced under another name is a new field).
struct FieldId {
  int id;
  uint32_t gen;
  const char* name;
};

struct TextState {
  std::vector<NameEntry> names;  // index = field number
  NameEntry scratch{};
  int last_level = -1;
  bool ended = false;
  // Writer: the write generation, the numbers given in it and the variant
  // prefix of the next field line.
  uint32_t write_gen = 1;
  std::unordered_map<const DD_TABLE*, FieldId> field_ids;
  std::string variant_prefix;
  std::map<std::string, std::vector<PrefixItem>> prefixes;
  // XML bodies: the level whose elements the host's cursor stands among
  // (-1 before the document is entered) and the current element's line.
  int xml_level = -1;
  std::string xml_line;
};

TextState* state(ugc_file* f) {
  if (!f->body_state) f->body_state = new TextState();
  return static_cast<TextState*>(f->body_state);
}

// Value texts are single lines and "NULL" stands for no value. A text that
// is "NULL" itself, holds a line break or begins with a backslash is written
// behind a leading backslash with \\, \n, \r and \0 escapes, so it reads
// back exactly; every other text stays as the plain form writes it.
bool text_needs_escape(const std::string& s) {
  if (s == "NULL") return true;
  if (!s.empty() && s[0] == '\\') return true;
  for (char c : s)
    if (c == '\n' || c == '\r' || c == 0) return true;
  return false;
}

void escape_if_needed(std::string* s) {
  if (!text_needs_escape(*s)) return;
  std::string o = "\\";
  for (char c : *s) {
    switch (c) {
      case '\\': o += "\\\\"; break;
      case '\n': o += "\\n"; break;
      case '\r': o += "\\r"; break;
      case 0: o += "\\0"; break;
      default: o += c;
    }
  }
  *s = std::move(o);
}

// Undoes escape_if_needed on a text that begins with the backslash; an
// unknown escape keeps its character.
std::string unescape_text(const char* t) {
  std::string o;
  for (const char* p = t + 1; *p; ++p) {
    if (*p != '\\' || !p[1]) {
      o += *p;
      continue;
    }
    ++p;
    switch (*p) {
      case 'n': o += '\n'; break;
      case 'r': o += '\r'; break;
      case '0': o += '\0'; break;
      default: o += *p;
    }
  }
  return o;
}

const char kHex[] = "0123456789ABCDEF";

void hex_digits(uint64_t bits, int n, bool first_counts, char* out) {
  char d[16];
  for (int i = 0; i < n; ++i) d[i] = kHex[(bits >> (4 * (n - 1 - i))) & 0xF];
  char r = d[n - 2];
  int lo = first_counts ? 0 : 1;
  int k = n - 2;
  while (k - 1 >= lo && d[k - 1] == r) --k;
  int run = n - 1 - k;
  int len = 0;
  auto take = [&](int upto) {  // d[0 .. upto)
    for (int i = 0; i < upto; ++i) out[len++] = d[i];
  };
  if (run >= n / 2) {
    if (r == '0') {
      take(k);
    } else if (r == 'F' && k >= 1 && d[k - 1] != 'F') {
      take(k);
      char c = out[len - 1];
      out[len - 1] = c == '9' ? 'A' : static_cast<char>(c + 1);
    } else {
      take(k + 1);
      out[len++] = 'R';
    }
  } else if (d[n - 1] == r) {
    if (r == '0') {
      take(k);
    } else {
      take(k + 1);
      out[len++] = 'R';
    }
  } else {
    take(d[n - 1] == '0' ? n - 1 : n);
  }
  if (len == 0) out[len++] = '0';
  out[len] = 0;
}

// Per byte: its digit value, 16 for what ends the digits (blank, line end,
// the terminator), 17 for the repeat mark "R", 18 for ".". Any other byte
// counts as the digit of its low bits (letters from "A" on shifted first),
// as written.
constexpr std::array<uint8_t, 256> make_hex_values() {
  std::array<uint8_t, 256> v{};
  for (int u = 0; u < 256; ++u) {
    const char c = static_cast<char>(u);
    if (c == ' ' || c == '\n' || c == '\r' || c == 0) v[u] = 16;
    else if (c == 'R') v[u] = 17;
    else if (c == '.') v[u] = 18;  // a decimal text: never among the digits read
    else v[u] = static_cast<uint8_t>(c >= 'A' ? (c - 55) & 0xF : c & 0xF);
  }
  return v;
}
constexpr std::array<uint8_t, 256> kHexValue = make_hex_values();

// The n hexadecimal digits of a real's bits in one pass: false for a text
// with a "." anywhere (a decimal text).
bool parse_hex(const char* text, int n, uint64_t* bits) {
  uint64_t v = 0;
  int pos = 0;
  const char* p = text;
  for (; pos < n; ++p) {
    const uint8_t d = kHexValue[static_cast<unsigned char>(*p)];
    if (d >= 16) {
      if (d == 18) return false;
      if (d == 17 && pos > 0)
        for (const uint64_t last = v & 0xF; pos < n; ++pos) v = (v << 4) | last;
      break;
    }
    v = (v << 4) | d;
    ++pos;
  }
  // The rest of the text, which holds no digit read, may still hold a ".".
  for (; *p; ++p)
    if (*p == '.') return false;
  *bits = pos == 0 ? 0 : pos < n ? v << (4 * (n - pos)) : v;
  return true;
}

// The short form when it reads back to the same bits, else every digit
// (trailing zero digits dropped, which the reader restores): the value
// written is always the value read.
void exact_digits(uint64_t bits, int n, bool first_counts, char* out) {
  hex_digits(bits, n, first_counts, out);
  uint64_t back = 0;
  if (parse_hex(out, n, &back) && back == bits) return;
  int len = 0;
  for (int i = 0; i < n; ++i) out[len++] = kHex[(bits >> (4 * (n - 1 - i))) & 0xF];
  while (len > 1 && out[len - 1] == '0') --len;
  out[len] = 0;
}

void trim_zeros(char* s) {
  char* dot = std::strchr(s, '.');
  if (!dot) return;
  size_t n = std::strlen(s);
  while (n > 0 && s[n - 1] == '0') s[--n] = 0;
}

bool parse_int(const char* text, long long* out) {
  if (!text) return false;
  // Plain short decimals, the common case, without strtoll: the same value.
  const bool minus = text[0] == '-';
  const char* digits = minus ? text + 1 : text;
  long long q = 0;
  int k = 0;
  while (k < 18 && digits[k] >= '0' && digits[k] <= '9') q = q * 10 + (digits[k++] - '0');
  if (k > 0 && k < 18) {
    *out = minus ? -q : q;
    return true;
  }
  char* end = nullptr;
  long long v;
  if (*text >= '0' && *text <= '9') {
    v = std::strtoll(text, &end, 10);
  } else {
    const char* p = text;
    while (*p == ' ') ++p;
    v = std::strtoll(p, &end, 10);
    if (end == p) return false;
  }
  *out = v;
  return true;
}

// Whether only blanks are left.
bool blank_rest(const char* p) {
  while (*p == ' ') ++p;
  return *p == 0;
}

// A whole text that is a decimal integer: blanks, an optional sign, one or
// more digits and blanks at most behind them. A damaged byte in a number
// makes it no number, never a shorter one.
bool parse_whole_int(const char* text, long long* out) {
  const char* p = text;
  while (*p == ' ') ++p;
  const char* q = *p == '-' || *p == '+' ? p + 1 : p;
  if (*q < '0' || *q > '9') return false;
  while (*q >= '0' && *q <= '9') ++q;
  return blank_rest(q) && parse_int(p, out);
}

// A whole text of the exact real form: up to n hexadecimal digits, "R"
// behind at least one of them, and blanks at most behind them.
bool whole_hex_text(const char* text, int n) {
  int digits = 0;
  const char* p = text;
  for (; std::isxdigit(static_cast<unsigned char>(*p)); ++p) ++digits;
  if (*p == 'R' && digits > 0) ++p;
  return digits > 0 && digits <= n && blank_rest(p);
}

}  // namespace

// ---- Values ----

void ugc_format_hex_double(double v, char* out) {
  if (v > -1e-30 && v < 1e-30) {
    std::strcpy(out, "0");
    return;
  }
  if (v > 1e30) v = 1e30;
  if (v < -1e30) v = -1e30;
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  exact_digits(bits, 16, false, out);
}

void ugc_format_hex_float(float v, char* out) {
  if (v > -1e-30f && v < 1e-30f) {
    std::strcpy(out, "0");
    return;
  }
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  if (v > 1e30f) bits = 0x7149F2CA;
  if (v < -1e30f) bits = 0xF149F2CA;
  exact_digits(bits, 8, true, out);
}

int ugc_parse_hex_double(const char* text, double* out) {
  uint64_t bits;
  if (!text || !parse_hex(text, 16, &bits)) return 0;
  std::memcpy(out, &bits, 8);
  return 1;
}

int ugc_parse_hex_float(const char* text, float* out) {
  uint64_t bits;
  if (!text || !parse_hex(text, 8, &bits)) return 0;
  uint32_t b = static_cast<uint32_t>(bits);
  std::memcpy(out, &b, 4);
  return 1;
}

void ugc_text_to_wstr(const char* text, wchar16* out, int cap) {
  if (cap <= 0) return;
  out[0] = 0;
  if (!text) return;
  size_t n = std::strlen(text);
  std::vector<wchar16> tmp(n + 1);
  strtows(tmp.data(), text);
  int i = 0;
  for (; tmp[static_cast<size_t>(i)] && i < cap - 1; ++i) out[i] = tmp[static_cast<size_t>(i)];
  out[i] = 0;
}

wchar16* ugc_text_to_new_wstr(const char* text) {
  size_t n = text ? std::strlen(text) : 0;
  auto* w = static_cast<wchar16*>(getmem(static_cast<int>((n + 1) * sizeof(wchar16))));
  ugc_text_to_wstr(text, w, static_cast<int>(n + 1));
  return w;
}

std::string ugc_wstr_to_text(const wchar16* w) {
  if (!w) return std::string();
  size_t n = 0;
  while (w[n]) ++n;
  std::vector<char> tmp(4 * n + 1);
  wstostr(tmp.data(), w);
  return std::string(tmp.data());
}

bool ugc_format_value(std::string* out, uint32_t flags, const void* value, int capacity) {
  uint32_t kind = flags & DD_KIND_MASK;
  bool ptr = (flags & DD_POINTER) != 0;
  char buf[64];
  out->clear();
  if (!value) return false;
  switch (kind) {
    case DD_RECORD:
      return false;
    case DD_INT:
    case DD_INT2:
      std::snprintf(buf, sizeof buf, "%" PRId32, *static_cast<const int32_t*>(value));
      break;
    case DD_UINT:
      std::snprintf(buf, sizeof buf, "%" PRIu32, *static_cast<const uint32_t*>(value));
      break;
    case DD_DOUBLE:
    case DD_FLOAT: {
      double v = kind == DD_DOUBLE ? *static_cast<const double*>(value)
                                   : static_cast<double>(*static_cast<const float*>(value));
      if (kind == DD_DOUBLE && std::fabs(v) < 1e-15) v = 0;
      if (ugc_get_real_encoding()) {
        if (kind == DD_DOUBLE)
          ugc_format_hex_double(v, buf);
        else
          ugc_format_hex_float(*static_cast<const float*>(value), buf);
      } else if (kind == DD_DOUBLE && std::fabs(v) > 9.9e30) {
        std::snprintf(buf, sizeof buf, "%e", v);
      } else {
        std::snprintf(buf, sizeof buf, "%.15f", v);
        trim_zeros(buf);
      }
      break;
    }
    case DD_STRING: {
      const char* s = ptr ? *static_cast<char* const*>(value) : static_cast<const char*>(value);
      if (!s || (!ptr && !s[0])) {
        *out = "NULL";
        return true;
      }
      if (ptr) {
        *out = s;
      } else {
        size_t n = 0;
        while (n < static_cast<size_t>(capacity > 0 ? capacity : 1) && s[n]) ++n;
        out->assign(s, n);
      }
      escape_if_needed(out);
      return true;
    }
    case DD_CHAR:
      out->assign(1, *static_cast<const char*>(value));
      escape_if_needed(out);
      return true;
    case DD_SHORT:
      std::snprintf(buf, sizeof buf, "%d", *static_cast<const int16_t*>(value));
      break;
    case DD_BYTE:
      std::snprintf(buf, sizeof buf, "%u", *static_cast<const uint8_t*>(value));
      break;
    case DD_USHORT:
      std::snprintf(buf, sizeof buf, "%u", *static_cast<const uint16_t*>(value));
      break;
    case DD_WSTRING: {
      const wchar16* w = ptr ? *static_cast<wchar16* const*>(value)
                             : static_cast<const wchar16*>(value);
      if (!w) {
        *out = "NULL";
        return true;
      }
      if (!ptr) {
        std::vector<wchar16> tmp(static_cast<size_t>(capacity > 0 ? capacity : 1) + 1);
        int i = 0;
        for (; i < capacity && w[i]; ++i) tmp[static_cast<size_t>(i)] = w[i];
        tmp[static_cast<size_t>(i)] = 0;
        if (i == 0) {
          *out = "NULL";
          return true;
        }
        *out = ugc_wstr_to_text(tmp.data());
      } else {
        *out = ugc_wstr_to_text(w);
      }
      escape_if_needed(out);
      return true;
    }
    default:
      return false;
  }
  *out = buf;
  return true;
}

namespace {

// Kinds read by the scalar parser: every kind but the texts.
bool number_kind(uint32_t kind) { return kind != DD_STRING && kind != DD_WSTRING && kind != DD_CHAR; }

// `hex`: exact hexadecimal reals are read (the file's encoding allows them).
[[gnu::always_inline]] inline bool parse_scalar(const char* text, uint32_t kind, void* field, bool hex) {
  if (!text) return false;
  switch (kind) {
    case DD_DOUBLE:
    case DD_FLOAT: {
      uint64_t bits;
      const int n = kind == DD_DOUBLE ? 16 : 8;
      if (hex && whole_hex_text(text, n) && parse_hex(text, n, &bits)) {
        if (kind == DD_DOUBLE) {
          std::memcpy(field, &bits, 8);
        } else {
          uint32_t b = static_cast<uint32_t>(bits);
          std::memcpy(field, &b, 4);
        }
        return true;
      }
      char* end = nullptr;
      double v = std::strtod(text, &end);
      if (end == text || !blank_rest(end)) return false;
      if (kind == DD_DOUBLE)
        *static_cast<double*>(field) = v;
      else
        *static_cast<float*>(field) = static_cast<float>(v);
      return true;
    }
    case DD_CHAR:
      if (!*text) return false;
      *static_cast<char*>(field) = text[0];
      return true;
    default: {
      long long v;
      if (!parse_whole_int(text, &v)) return false;
      if (!ugc_int_fits(kind, v, false)) {
        ugc_set_error(UGC_E_DAMAGED);  // a count cut to its field would mislead
        return false;
      }
      switch (kind) {
        case DD_INT: case DD_INT2: *static_cast<int32_t*>(field) = static_cast<int32_t>(v); break;
        case DD_UINT: *static_cast<uint32_t*>(field) = static_cast<uint32_t>(v); break;
        case DD_BYTE: *static_cast<uint8_t*>(field) = static_cast<uint8_t>(v); break;
        case DD_SHORT: *static_cast<int16_t*>(field) = static_cast<int16_t>(v); break;
        case DD_USHORT: *static_cast<uint16_t*>(field) = static_cast<uint16_t>(v); break;
        default: return false;
      }
      return true;
    }
  }
}

}  // namespace

bool ugc_parse_scalar(const char* text, uint32_t kind, void* field, int allow_hex) {
  return parse_scalar(text, kind, field, allow_hex && ugc_get_real_encoding());
}

namespace {

// A number of a file that is no number is damage (a default text that is
// none leaves the member as it was).
int parse_number(const char* text, uint32_t kind, uint32_t flags, void* value) {
  const bool from_file = !(flags & DD_DEFAULT_TEXT);
  if (ugc_parse_scalar(text, kind, value, from_file ? 1 : 0)) return 1;
  if (from_file) ugc_set_error(UGC_E_DAMAGED);
  return 0;
}

}  // namespace

int ugc_parse_value(const char* text, uint32_t flags, void* value, int capacity) {
  uint32_t kind = flags & DD_KIND_MASK;
  // Numbers, the common case, need none of the text handling below.
  if (number_kind(kind)) {
    if (!text) return 0;
    return parse_number(text, kind, flags, value);
  }
  std::string plain;
  if (text && text[0] == '\\' && text[1] &&
      (kind == DD_STRING || kind == DD_WSTRING || kind == DD_CHAR)) {
    plain = unescape_text(text);
    if (kind == DD_CHAR) {
      *static_cast<char*>(value) = plain.empty() ? 0 : plain[0];
      return 1;
    }
    text = plain.c_str();
  }
  if (kind == DD_STRING || kind == DD_WSTRING) {
    if (flags & DD_POINTER) {
      // The previous pointer (a default or an earlier value) is replaced.
      void** slot = static_cast<void**>(value);
      if (*slot) rlsmem(*slot);
      *slot = nullptr;
    }
    return ugc_set_value_from_text(text, flags, value, capacity);
  }
  if (!text) return 0;
  return parse_number(text, kind, flags, value);
}

int ugc_format_dims(char* out, const int32_t* index, int n) {
  out[0] = 0;
  if (n < 0 || n > 3) return 0;
  int len = 0;
  for (int i = 0; i <= n; ++i) len += std::snprintf(out + len, 16, "[%d]", index[i]);
  return len;
}

namespace {

// A value where an array's shape belongs that is none ("NULL" and nothing
// are no shape, as old files write) is damage.
void check_no_shape(const char* text) {
  if (text && *text && std::strcmp(text, "NULL") != 0) ugc_set_error(UGC_E_DAMAGED);
}

}  // namespace

int ugc_parse_array_shape(const char* text, int32_t extents[4]) {
  if (!ugc_parse_arrlen_attr(text, extents)) {
    check_no_shape(text);
    return 0;
  }
  // Only one to four bracketed extents: anything else is a damaged shape.
  const char* p = text;
  int n = 0;
  for (; *p == '[' && n < 4; ++n) {
    const char* q = p + 1;
    while (*q >= '0' && *q <= '9') ++q;
    if (q == p + 1 || *q != ']') break;
    p = q + 1;
  }
  if (n == 0 || !blank_rest(p)) ugc_set_error(UGC_E_DAMAGED);
  return 1;
}

// ---- Field names ----

int ugc_register_field_name(ugc_file* f, int number, const char* text) {
  if (number < 0 || number >= kMaxFieldId) return 0;
  TextState* s = state(f);
  if (static_cast<int>(s->names.size()) <= number) s->names.resize(static_cast<size_t>(number) + 1);
  if (number > f->max_field_id) f->max_field_id = number;
  NameEntry& e = s->names[static_cast<size_t>(number)];
  e = NameEntry{};
  int ok = 1;
  size_t i = 0;
  while (text[i] && text[i] != '(' && text[i] != ' ' && text[i] != '\n' && i < 35) {
    e.name_part[i] = text[i];
    ++i;
  }
  if (i == 35 && text[i] && text[i] != '(' && text[i] != ' ' && text[i] != '\n') ok = 0;
  if (text[i] == '(') {
    size_t j = 0;
    while (text[i + j] && text[i + j] != ' ' && text[i + j] != '\n') ++j;
    if (j <= 35)
      std::memcpy(e.variant_part, text + i, j);
    else
      ok = 0;
  }
  if (!ok) ugc_debug(f, "E- name too long : ", text);
  return ok;
}

namespace {

// Field names are the dictionaries' member names: letters, digits, "_",
// and a variant's alternative in parentheses.
bool field_name_text(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '(' && c != ')') return false;
  return true;
}

}  // namespace

void ugc_text_field_name_line(ugc_file* f, const char* line) {
  if (!line || line[0] != '@') return;
  const char* p = line + 1;
  const char* blank = std::strchr(p, ' ');
  std::string name = blank ? std::string(p, static_cast<size_t>(blank - p)) : std::string(p);
  while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
  // "@name number kind", whole: a damaged declaration would give its
  // values to no field, or to another.
  std::string rest = blank ? blank + 1 : "";
  while (!rest.empty() && (rest.back() == '\n' || rest.back() == '\r')) rest.pop_back();
  const size_t kind = rest.find(' ');
  long long number = 0, k = 0;
  if (!field_name_text(name) || kind == std::string::npos || !parse_whole_int(rest.substr(0, kind).c_str(), &number) ||
      !parse_whole_int(rest.c_str() + kind, &k)) {
    dbg_err_warn("ugc_process_field_name", "invalid field name line %s at line %d", line,
                 f->line_no);
    ugc_set_error(UGC_E_DAMAGED);
    return;
  }
  if (number < 0 || number >= kMaxFieldId) return;
  ugc_register_field_name(f, static_cast<int>(number), name.c_str());
}

DD_TABLE* ugc_get_entry_and_name(ugc_file* f, const char* text, DD_TABLE* dict,
                                 DD_TABLE** variant, const char** value) {
  if (variant) *variant = nullptr;
  TextState* s = state(f);
  NameEntry* e = nullptr;
  const char* p = text;
  if (f->body_mode == 1 && *p >= '0' && *p <= '9') {
    long long n = 0;
    parse_int(p, &n);  // starts with a digit: always read
    while (*p >= '0' && *p <= '9') ++p;
    if (n >= 0 && n < static_cast<long long>(s->names.size())) e = &s->names[static_cast<size_t>(n)];
    // A number no field-name line declared, or one run into its value, is
    // a damaged line.
    if (!e || !e->name_part[0] || (*p && *p != ' ')) {
      ugc_set_error(UGC_E_DAMAGED);
      e = nullptr;
    }
  } else if (f->body_mode == 1 && !ugc_is_xml_file(f)) {
    ugc_set_error(UGC_E_DAMAGED);  // a numbered line without its number
  } else {
    e = &s->scratch;
    *e = NameEntry{};
    size_t i = 0;
    while (p[i] && p[i] != '\n' && p[i] != '(' && p[i] != ' ') {
      if (i < 35) e->name_part[i] = p[i];
      ++i;
    }
    p += i;
    if (*p == '(') {
      size_t j = 0;
      while (p[j] && p[j] != ')' && p[j] != '\n') ++j;
      if (p[j] == ')') ++j;
      std::memcpy(e->variant_part, p, j < 35 ? j : 35);
      p += j;
    }
  }
  if (value) *value = *p == ' ' ? p + 1 : p;
  if (!e || !dict) return nullptr;
  if (!e->member || e->dict != dict || f->body_mode != 1) {
    e->dict = dict;
    e->variant = nullptr;
    DD_TABLE* m = ugc_find_entry(dict, e->name_part);
    if (m && (m->flags & DD_VARIANT) && e->variant_part[0]) {
      e->variant = m;
      const DD_TABLE* t = dd_target(m);
      DD_TABLE alt_table = *t;
      m = ugc_find_entry(&alt_table, e->variant_part);
    }
    e->member = m;
  }
  if (variant) *variant = e->variant;
  return e->member;
}

int ugc_line_has_name(ugc_file* f, const char* text, const char* name) {
  if (!f || !text || !name) return 0;
  if (f->body_mode == 1) {
    // The field's number, declared earlier by its "@" line.
    if (*text < '0' || *text > '9') return 0;
    long long n = 0;
    parse_int(text, &n);
    const char* after = text;
    while (*after >= '0' && *after <= '9') ++after;
    if (*after && *after != ' ') return 0;
    const TextState* s = state(f);
    if (n < 0 || n > f->max_field_id || n >= static_cast<long long>(s->names.size())) return 0;
    return std::strcmp(s->names[static_cast<size_t>(n)].name_part, name) == 0 ? 1 : 0;
  }
  const size_t len = std::strlen(name);
  const char end = text[len];
  return std::strncmp(text, name, len) == 0 && (end == 0 || end == ' ' || end == '\n') ? 1 : 0;
}

int ugc_copy_after_space(char* dst, const char* text) {
  const char* blank = text ? std::strchr(text, ' ') : nullptr;
  if (!dst || !blank) return 0;
  std::strcpy(dst, blank + 1);
  return 1;
}

void ugc_text_reset_reader(ugc_file* f) {
  f->level = -1;
  TextState* s = state(f);
  s->ended = false;
  s->last_level = -1;
}

void ugc_text_release_state(ugc_file* f) {
  delete static_cast<TextState*>(f->body_state);
  f->body_state = nullptr;
}

// ---- Line reading ----

namespace {

// Fetches the next line that carries a level into the pending slot.
void fetch(ugc_file* f) {
  TextState* s = state(f);
  while (f->level < 0 && !s->ended) {
    int eof = 0;
    int64_t n = 0;
    int got = ugc_bgets(f, &eof, &n);
    if (!got && n == 0) {
      if (f->release >= 256) ugc_set_error(UGC_E_DAMAGED);
      s->ended = true;
      return;
    }
    f->line_no++;
    char* line = f->line;
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = 0;
    unsigned char c0 = static_cast<unsigned char>(line[0]);
    if (c0 == 0x1F || c0 == 0xE0) {
      s->ended = true;
      return;
    }
    if (line[0] == '#') {
      if (ugc_line_has_end_marker(line)) {
        ugc_set_inst_end_seen(std::strncmp(line, "#INST_P_OBJ", 11) == 0);
        s->ended = true;
        return;
      }
      continue;
    }
    if (line[0] == '@') {
      ugc_text_field_name_line(f, line);
      continue;
    }
    if (line[0] == '$') {
      f->level = s->last_level + 1;
      f->line_len = n;
      return;
    }
    if (line[0] < '0' || line[0] > '9') {
      ugc_debug(f, "No level found in ugc_file-", line);
      ugc_set_error(UGC_E_DAMAGED);
      s->ended = true;
      return;
    }
    char* after = nullptr;
    long v = std::strtol(line, &after, 10);
    if (v > 1000000 || *after != ' ') {  // a level runs into its field: damage
      ugc_set_error(UGC_E_DAMAGED);
      s->ended = true;
      return;
    }
    f->level = static_cast<int>(v);
    s->last_level = f->level;
    f->line_len = n;
    if (!got && f->release >= 256) ugc_set_error(UGC_E_DAMAGED);  // cut inside the line
  }
}

// XML bodies: a line of the level below the cursor's enters the current
// element (the document at first), a line of the cursor's level is the
// next element beside it; no other level has a line. The walks leave what
// they entered (ugc_xml_leave_to).
void xml_fetch(ugc_file* f, int level) {
  TextState* s = state(f);
  if (f->level >= 0 || s->ended) return;
  int first = 0;
  if (level == s->xml_level + 1)
    first = 1;
  else if (level != s->xml_level)
    return;
  if (first) s->xml_level = level;
  if (ugc_xml_next_line(f, first, &s->xml_line) != 0) return;
  f->level = s->xml_level;
}

const char* line_text(ugc_file* f) {
  if (f->body_mode == 4) return state(f)->xml_line.c_str();
  const char* p = f->line;
  if (*p == '$') return p + 1;
  while (*p >= '0' && *p <= '9') ++p;
  if (*p == ' ') ++p;
  return p;
}

}  // namespace

int ugc_peek_level(ugc_file* f, const char** text) {
  if (f->body_mode == 4)
    xml_fetch(f, state(f)->xml_level);
  else
    fetch(f);
  if (f->level >= 0 && text) *text = line_text(f);
  return f->level;
}

void ugc_consume_line(ugc_file* f) { f->level = -1; }

void ugc_xml_leave_to(ugc_file* f, int level) {
  if (f->body_mode != 4) return;
  TextState* s = state(f);
  if (f->level > level) f->level = -1;
  for (; s->xml_level > level; --s->xml_level) xmldoc_pop_active_node(f);
}

int ugc_read_level_line(ugc_file* f, int level, const char** text) {
  for (;;) {
    if (f->body_mode == 4)
      xml_fetch(f, level);
    else
      fetch(f);
    if (f->level < 0 || f->level < level) return E_NOT_FOUND;
    if (f->level > level) {
      f->level = -1;  // a deeper line nobody asked for
      continue;
    }
    if (text) *text = line_text(f);
    f->level = -1;
    return 0;
  }
}

char* ugc_read_line(ugc_file* f, char* dst, int cap, int level) {
  if (!f || (f->flags & UGC_F_BINARY) || cap <= 0) return nullptr;
  const char* text = nullptr;
  if (level < 0) {
    fetch(f);
    if (f->level < 0) return nullptr;
    text = f->line;
    f->level = -1;
  } else if (ugc_read_level_line(f, level, &text) != 0) {
    return nullptr;
  }
  std::snprintf(dst, static_cast<size_t>(cap), "%s", text);
  return dst;
}

// ---- Writing ----

void ugc_set_variant_prefix(ugc_file* f, const char* text) {
  state(f)->variant_prefix = text ? text : "";
}
void ugc_text_new_generation(ugc_file* f) { ++state(f)->write_gen; }

namespace {

void put_level(ugc_file* f, int level) {
  char buf[16];
  int n = std::snprintf(buf, sizeof buf, "%d ", level);
  ugc_put_bytes(f, buf, n);
}

bool same_name(const char* a, const char* b) {
  return a == b || (a && b && std::strcmp(a, b) == 0);
}

// Field text of an entry: its number (declared when new) or its name. The
// variant prefix is used up.
std::string field_of(ugc_file* f, DD_TABLE* entry) {
  TextState* s = state(f);
  std::string prefix = std::move(s->variant_prefix);
  s->variant_prefix.clear();
  std::string name = prefix + (entry->name ? entry->name : "");
  if (f->body_mode != 1) return name;
  const uint32_t gen = s->write_gen;
  int id = 0;
  bool declared = false;
  if (!prefix.empty()) {
    auto& list = s->prefixes[prefix];
    for (PrefixItem& it : list) {
      if (it.alt == entry->name) {
        if (it.gen == gen) {
          id = it.id;
          declared = true;
        } else {
          it.id = ++f->last_field_id;
          it.gen = gen;
          id = it.id;
        }
        break;
      }
    }
    if (!id) {
      id = ++f->last_field_id;
      list.push_back({entry->name ? entry->name : "", id, gen});
    }
  } else {
    FieldId& c = s->field_ids[entry];
    if (c.id && c.gen == gen && same_name(c.name, entry->name)) {
      id = c.id;
      declared = true;
    } else {
      id = ++f->last_field_id;
      c = {id, gen, entry->name};
    }
  }
  if (!declared) {
    char decl[128];
    int n = std::snprintf(decl, sizeof decl, "@%s %d %u\n", name.c_str(), id,
                          static_cast<unsigned>(dd_kind(entry)));
    ugc_put_bytes(f, decl, n);
  }
  return std::to_string(id);
}

}  // namespace

int ugc_putfield_text(ugc_file* f, int level, DD_TABLE* entry, const std::string& value) {
  if (ugc_is_xml_file(f)) {
    int rc = xmldoc_add_ent_and_value(f, entry->name, value.c_str(), 0, entry);
    state(f)->variant_prefix.clear();
    return rc == 0 ? 0 : -1;
  }
  std::string field = field_of(f, entry);
  put_level(f, level);
  ugc_put_bytes(f, field.data(), static_cast<int64_t>(field.size()));
  ugc_put_bytes(f, " ", 1);
  ugc_put_bytes(f, value.data(), static_cast<int64_t>(value.size()));
  ugc_put_bytes(f, "\n", 1);
  return f->error ? -1 : 0;
}

namespace {

struct Rows {
  ugc_file* f;
  int level;
  std::string prefix = {};  // "$" or "<level> <name><dims> "
  int opened_width = 0;     // the row's width once opened: 3 for "$", else the prefix past its level
  int width = 0;
  bool open = false;
  std::string prev = {};
  int count = 0;

  void piece(const std::string& text, bool ends) {
    if (!open) {
      ugc_put_bytes(f, prefix.data(), static_cast<int64_t>(prefix.size()));
      ugc_put_bytes(f, text.data(), static_cast<int64_t>(text.size()));
      width = opened_width + 1 + static_cast<int>(text.size());
      open = true;
    } else if (width + 1 + static_cast<int>(text.size()) < kRowWidth) {
      ugc_put_bytes(f, ",", 1);
      ugc_put_bytes(f, text.data(), static_cast<int64_t>(text.size()));
      width += 1 + static_cast<int>(text.size());
    } else {
      ugc_put_bytes(f, ",\n", 2);
      if (f->body_mode == 1) {
        ugc_put_bytes(f, "$", 1);
      } else {
        put_level(f, level);
      }
      ugc_put_bytes(f, text.data(), static_cast<int64_t>(text.size()));
      width = static_cast<int>(text.size()) + 2;
    }
    if (ends) {
      ugc_put_bytes(f, "\n", 1);
      open = false;
    }
  }
  std::string repeat_text() const {
    return count > 1 ? std::to_string(count) + "*" + prev : prev;
  }
};

}  // namespace

namespace {

// Element layout of an array member: strings kept in place are elements of
// their own, with the last extent as capacity.
struct ArrayLayout {
  bool strings_in_place;
  bool string_ptrs;
  int capacity;
  int64_t width;
};

ArrayLayout array_layout(const DD_TABLE* member) {
  ArrayLayout l{};
  uint32_t kind = dd_kind(member);
  bool string = kind == DD_STRING || kind == DD_WSTRING;
  l.strings_in_place = string && !(member->flags & DD_POINTER);
  l.string_ptrs = string && (member->flags & DD_POINTER);
  if (l.strings_in_place) {
    int n = 0;
    while (n < 4 && member->dims[n]) ++n;
    l.capacity = n > 0 ? member->dims[n - 1] : 1;
  }
  l.width = l.strings_in_place ? int64_t(l.capacity) * dd_kind_size(kind) : dd_element_size(member);
  return l;
}

}  // namespace

int ugc_write_text_array(ugc_file* f, int level, DD_TABLE* member, void* record,
                         const int32_t* extents, int nd) {
  int64_t total = 1;
  for (int i = 0; i < nd; ++i) total *= extents[i];
  int64_t row_len = extents[nd - 1];
  const ArrayLayout lay = array_layout(member);
  const bool strings_in_place = lay.strings_in_place;
  const int capacity = lay.capacity;
  const int64_t width = lay.width;
  std::string field = field_of(f, member);
  char* base = static_cast<char*>(ugc_get_elem_addr(member, record, 0, nullptr, nullptr, 0));
  if (!base) return 0;
  std::string text;
  if (ugc_is_xml_file(f)) {
    // One "entry" element per value under the array's element.
    for (int64_t i = 0; i < total; ++i) {
      ugc_format_value(&text, member->flags & (DD_KIND_MASK | DD_POINTER), base + width * i, capacity);
      if (xmldoc_add_entry_value(f, text.c_str()) != 0) return -1;
    }
    return 0;
  }
  for (int64_t r = 0; r * row_len < total; ++r) {
    Rows rows{f, level, {}};
    if (f->body_mode == 1) {
      rows.prefix = "$";
      rows.opened_width = 3;
    } else {
      char dims[64] = "";
      int32_t idx[4] = {};
      int64_t q = r;
      for (int d = nd - 2; d >= 0; --d) {
        idx[d] = static_cast<int32_t>(q % extents[d]);
        q /= extents[d];
      }
      if (nd > 1) ugc_format_dims(dims, idx, nd - 2);
      const std::string level_text = std::to_string(level) + " ";
      rows.prefix = level_text + field + dims + " ";
      rows.opened_width = static_cast<int>(rows.prefix.size() - level_text.size());
    }
    for (int64_t i = 0; i < row_len; ++i) {
      const void* at = base + width * (r * row_len + i);
      ugc_format_value(&text, member->flags & (DD_KIND_MASK | DD_POINTER), at, capacity);
      if (strings_in_place) {
        // One line per string: commas inside stay part of the text.
        std::string line = rows.prefix + text + "\n";
        ugc_put_bytes(f, line.data(), static_cast<int64_t>(line.size()));
        continue;
      }
      bool last = i == row_len - 1;
      if (i == 0) {
        rows.prev = text;
        rows.count = 1;
        if (last) rows.piece(text, true);
        continue;
      }
      if (text == rows.prev) {
        rows.count++;
        if (last) rows.piece(rows.repeat_text(), true);
        continue;
      }
      rows.piece(rows.repeat_text(), false);
      rows.prev = text;
      rows.count = 1;
      if (last) rows.piece(text, true);
    }
  }
  return f->error ? -1 : 0;
}

int ugc_read_text_array(ugc_file* f, DD_TABLE* member, const int32_t* extents, int nd, int level,
                        void* record) {
  int64_t total = 1;
  for (int i = 0; i < nd; ++i) total *= extents[i];
  const ArrayLayout lay = array_layout(member);
  const bool strings_in_place = lay.strings_in_place;
  const bool string_ptrs = lay.string_ptrs;
  const int capacity = lay.capacity;
  const int64_t width = lay.width;
  char* base = static_cast<char*>(ugc_get_elem_addr(member, record, 0, nullptr, nullptr, 0));
  if (!base) return 0;
  const char* text = nullptr;
  std::string line;
  size_t pos = 0;
  bool have = false;
  bool continued = false;
  int64_t repeat = 0;
  char item[264] = "";
  const char* item_text = item;
  // Numbers go straight to the scalar parser, as ugc_parse_value sends them.
  const uint32_t kind = member->flags & DD_KIND_MASK;
  const bool numbers = number_kind(kind);
  const bool hex = !(member->flags & DD_DEFAULT_TEXT) && ugc_get_real_encoding();
  for (int64_t i = 0; i < total; ++i) {
    void* at = base + width * i;
    if (strings_in_place) {
      if (ugc_read_level_line(f, level, &text) != 0) return 0;
      const char* v = f->body_mode == 1 ? text : std::strchr(text, ' ');
      if (f->body_mode != 1) v = v ? v + 1 : "";
      ugc_parse_value(std::strcmp(v, "NULL") == 0 ? nullptr : v, member->flags, at, capacity);
      continue;
    }
    if (repeat == 0) {
      if (!have || pos >= line.size()) {
        if (ugc_read_level_line(f, level, &text) != 0) return 0;
        const char* start = text;
        if (!continued && f->body_mode != 1) {
          const char* b = std::strchr(text, ' ');
          start = b ? b + 1 : text + std::strlen(text);
        }
        line = start;
        continued = !line.empty() && line.back() == ',';
        if (continued) line.pop_back();
        pos = 0;
        have = true;
      }
      // One pass finds the item's end and its last "*".
      char* const data = line.data();
      const size_t size = line.size();
      size_t end = pos;
      const char* star = nullptr;
      for (; end < size && data[end] != ','; ++end)
        if (data[end] == '*') star = data + end;
      size_t n = end - pos;
      if (n <= 259) {
        // Parsed where it stands: the line is ours and read no further there.
        data[end] = 0;
        item_text = data + pos;
      } else {
        dbg_err_info("ugc_get_arr_svalue", " ugc file line %d :str value is more then STR_LEN char\n",
                     f->line_no);
        n = 259;
        std::memcpy(item, data + pos, n);
        item[n] = 0;
        item_text = item;
        star = static_cast<const char*>(memrchr(item, '*', n));
      }
      pos = end < size ? end + 1 : size;
      if (string_ptrs) star = nullptr;
      if (star) {
        // The count is a whole number (elements past the room the array
        // was given are dropped).
        long long cnt = 0;
        if (!parse_whole_int(std::string(item_text, star).c_str(), &cnt) || cnt < 0) {
          ugc_set_error(UGC_E_DAMAGED);
          return 0;
        }
        repeat = cnt > 0 ? (cnt < total - i ? cnt : total - i) : 1;
        item_text = star + 1;
      } else {
        repeat = 1;
      }
    }
    bool null = item_text[0] == 'N' && std::strcmp(item_text, "NULL") == 0;
    if (numbers) {
      if (!null && !parse_scalar(item_text, kind, at, hex) && !(member->flags & DD_DEFAULT_TEXT)) {
        ugc_set_error(UGC_E_DAMAGED);
        return 0;
      }
    } else {
      ugc_parse_value(null ? nullptr : item_text, member->flags, at, capacity);
    }
    --repeat;
  }
  return 0;
}
