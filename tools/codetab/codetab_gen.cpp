// Writes the built-in code tables as C++ source: for each national
// character set the rows {code..., Unicode} of every code position that the
// platform's iconv converts to exactly one BMP character, and the array of
// table descriptors. Usage: codetab_gen <output.cpp>
#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "basictk/baselib/ziz_fileops.h"

namespace {

// One BMP character from the bytes, or -1.
long to_unicode(iconv_t cd, const unsigned char* bytes, size_t n) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char in[8];
  std::memcpy(in, bytes, n);
  char* ip = in;
  size_t il = n;
  unsigned char out[16];
  char* op = reinterpret_cast<char*>(out);
  size_t ol = sizeof out;
  if (iconv(cd, &ip, &il, &op, &ol) == size_t(-1) || il != 0) return -1;
  if (iconv(cd, nullptr, nullptr, &op, &ol) == size_t(-1)) return -1;
  if (sizeof out - ol != 4) return -1;  // exactly one character
  uint32_t u = uint32_t(out[0]) | uint32_t(out[1]) << 8 | uint32_t(out[2]) << 16 |
               uint32_t(out[3]) << 24;
  if (u == 0 || u > 0xFFFF) return -1;
  return long(u);
}

struct Row {
  long c[3];
};

// Shift-JIS pair to JIS (the same arithmetic as coretools' sjis_to_jis_pair).
unsigned sjis_to_jis(unsigned sjis) {
  unsigned c1 = sjis >> 8, c2 = sjis & 0xFF;
  c1 = (c1 - (c1 < 0xA0 ? 0x70 : 0xB0)) * 2;
  if (c2 < 0x9F) {
    c1 -= 1;
    c2 -= (c2 < 0x80 ? 0x1F : 0x20);
  } else {
    c2 -= 0x7E;
  }
  return c1 << 8 | c2;
}

struct Table {
  const char* name;
  const char* format;
  int unicode_column, jis_column, sjis_column, native_column, mode;
  const char* loader;
  int x0212;
  std::vector<Row> rows;
};

iconv_t open_or_die(const char* code_set) {
  iconv_t cd = iconv_open("UTF-32LE", code_set);
  if (cd == iconv_t(-1)) {
    std::fprintf(stderr, "codetab_gen: iconv has no %s\n", code_set);
    std::exit(1);
  }
  return cd;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: codetab_gen <output.cpp>\n");
    return 2;
  }
  std::vector<Table> t = {
      {"jis_x0201", "%i %i", 1, -1, 0, -1, 1, "code_table_load_jis", 0, {}},
      {"jis_x0208", "%i %i %i", 2, 1, 0, -1, 1, "code_table_load_jis", 0, {}},
      {"jis_x0212", "%i %i", 1, 0, -1, -1, 1, "code_table_load_jis", 1, {}},
      {"ksc5601_hangul", "%i %i", 1, -1, -1, 0, 8, "code_table_load_euc", 0, {}},
      {"big5", "%i %i", 1, -1, -1, 0, 9, "code_table_load_big5", 0, {}},
      {"gb2312", "%i %i", 1, -1, -1, 0, 10, "code_table_load_gb", 0, {}},
      {"iso8859_8", "%i %i", 1, -1, -1, 0, 12, "code_table_load_single_byte", 0, {}},
  };
  unsigned char b[3];

  // JIS X 0201: the single bytes of Shift-JIS.
  iconv_t sjis = open_or_die("SHIFT_JIS");
  for (unsigned c = 0x20; c <= 0xDF; ++c) {
    if (c == 0x7F || (c >= 0x80 && c <= 0xA0)) continue;
    b[0] = (unsigned char)c;
    long u = to_unicode(sjis, b, 1);
    if (u >= 0) t[0].rows.push_back({{long(c), u, 0}});
  }
  // JIS X 0208 by its Shift-JIS positions 0x8140..0xEAA4.
  for (unsigned c = 0x8140; c <= 0xEAA4; ++c) {
    unsigned hi = c >> 8, lo = c & 0xFF;
    if (!((hi >= 0x81 && hi <= 0x9F) || (hi >= 0xE0 && hi <= 0xEA))) continue;
    if (lo < 0x40 || lo == 0x7F || lo > 0xFC) continue;
    b[0] = (unsigned char)hi;
    b[1] = (unsigned char)lo;
    long u = to_unicode(sjis, b, 2);
    if (u >= 0) t[1].rows.push_back({{long(c), long(sjis_to_jis(c)), u}});
  }
  iconv_close(sjis);
  // JIS X 0212 by JIS code, through EUC-JP's single-shift 3.
  iconv_t eucjp = open_or_die("EUC-JP");
  for (unsigned c = 0x222F; c <= 0x6D63; ++c) {
    unsigned hi = c >> 8, lo = c & 0xFF;
    if (hi < 0x21 || hi > 0x7E || lo < 0x21 || lo > 0x7E) continue;
    b[0] = 0x8F;
    b[1] = (unsigned char)(hi | 0x80);
    b[2] = (unsigned char)(lo | 0x80);
    long u = to_unicode(eucjp, b, 3);
    if (u >= 0) t[2].rows.push_back({{long(c), u, 0}});
  }
  iconv_close(eucjp);
  // Two-byte sets by their own codes.
  struct Dbcs {
    int table;
    const char* code_set;
    unsigned first, last, add;
    bool (*trail_ok)(unsigned);
  };
  const Dbcs kDbcs[] = {
      {3, "EUC-KR", 0xB0A1, 0xC8FE, 0, [](unsigned lo) { return lo >= 0xA1 && lo <= 0xFE; }},
      {4, "BIG5", 0xA140, 0xF9FE, 0,
       [](unsigned lo) { return (lo >= 0x40 && lo <= 0x7E) || (lo >= 0xA1 && lo <= 0xFE); }},
      {5, "GB2312", 0x2121, 0x777E, 0x8080, [](unsigned lo) { return lo >= 0x21 && lo <= 0x7E; }},
  };
  for (const Dbcs& d : kDbcs) {
    iconv_t cd = open_or_die(d.code_set);
    for (unsigned c = d.first; c <= d.last; ++c) {
      if (!d.trail_ok(c & 0xFF)) continue;
      unsigned code = c + d.add;
      b[0] = (unsigned char)(code >> 8);
      b[1] = (unsigned char)(code & 0xFF);
      long u = to_unicode(cd, b, 2);
      if (u >= 0) t[d.table].rows.push_back({{long(c), u, 0}});
    }
    iconv_close(cd);
  }
  // ISO 8859-8 single bytes (byte 0 would read as the end row).
  iconv_t heb = open_or_die("ISO-8859-8");
  for (unsigned c = 0x01; c <= 0xFE; ++c) {
    b[0] = (unsigned char)c;
    long u = to_unicode(heb, b, 1);
    if (u >= 0) t[6].rows.push_back({{long(c), u, 0}});
  }
  iconv_close(heb);

  // Written whole in memory, then put in place as one crash-safe
  // replacement: the build never sees half a file.
  char* text = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&text, &size);
  if (!f) {
    std::perror(argv[1]);
    return 1;
  }
  std::fprintf(f,
               "// generated by tools/codetab, do not edit\n"
               "// Rows from the platform's iconv; each table ends with a row of zeros.\n"
               "#include \"ossvc/codetab.h\"\n\nnamespace {\n");
  for (const Table& tab : t) {
    std::fprintf(f, "\nconst int32_t k_%s[][3] = {\n", tab.name);
    for (const Row& r : tab.rows)
      std::fprintf(f, "    {0x%lX, 0x%lX, 0x%lX},\n", r.c[0], r.c[1], r.c[2]);
    std::fprintf(f, "    {0, 0, 0},\n};\n");
  }
  std::fprintf(f, "\n}  // namespace\n\nconst code_table_desc code_tables[CODE_TABLE_COUNT] = {\n");
  for (const Table& tab : t)
    std::fprintf(f,
                 "    {k_%s, %zu, \"%s\", %d, %d, %d, %d, %d, %s, %d},\n", tab.name,
                 tab.rows.size() + 1, tab.format, tab.unicode_column, tab.jis_column,
                 tab.sjis_column, tab.native_column, tab.mode, tab.loader, tab.x0212);
  std::fprintf(f, "};\nconst int code_table_count = CODE_TABLE_COUNT;\n");
  const bool closed = std::fclose(f) == 0;
  const bool replaced = closed && zizReplaceFile(argv[1], std::string_view(text, size));
  std::free(text);
  if (!replaced) {
    std::perror(argv[1]);
    return 1;
  }
  for (const Table& tab : t) std::printf("codetab_gen: %s %zu rows\n", tab.name, tab.rows.size());
  return 0;
}
