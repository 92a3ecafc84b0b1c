#include "ossvc/codetab.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstring>
#include <vector>

#include "coretools/codeset.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "coretools/lang.h"

namespace {

// Restores the language mode a test switched.
class ModeGuard {
 public:
  explicit ModeGuard(int mode) : old_(lang_set_mode(mode)) {}
  ~ModeGuard() { lang_set_mode(old_); }

 private:
  int old_;
};

// The BMP character iconv gives for the bytes, or -1.
long iconv_unicode(const char* code_set, const std::vector<unsigned char>& bytes) {
  iconv_t cd = iconv_open("UTF-16LE", code_set);
  if (cd == iconv_t(-1)) return -2;
  std::vector<char> in(bytes.begin(), bytes.end());
  char* ip = in.data();
  size_t il = in.size();
  unsigned char out[8];
  char* op = reinterpret_cast<char*>(out);
  size_t ol = sizeof out;
  long r = -1;
  if (iconv(cd, &ip, &il, &op, &ol) != size_t(-1) && il == 0 && sizeof out - ol == 2)
    r = long(out[0] | out[1] << 8);
  iconv_close(cd);
  return r;
}

std::vector<unsigned char> be_bytes(unsigned code) {
  if (code < 0x100) return {(unsigned char)code};
  return {(unsigned char)(code >> 8), (unsigned char)(code & 0xFF)};
}

TEST(CodeTables, DescriptorsEndWithAZeroRowAndNameTheirColumns) {
  struct Case {
    int table, mode, unicode_col, jis_col, sjis_col, native_col, x0212;
  };
  const Case kCases[] = {
      {CODE_TABLE_JIS_X0201, 1, 1, -1, 0, -1, 0},  {CODE_TABLE_JIS_X0208, 1, 2, 1, 0, -1, 0},
      {CODE_TABLE_JIS_X0212, 1, 1, 0, -1, -1, 1},  {CODE_TABLE_KSC5601_HANGUL, 8, 1, -1, -1, 0, 0},
      {CODE_TABLE_BIG5, 9, 1, -1, -1, 0, 0},       {CODE_TABLE_GB2312, 10, 1, -1, -1, 0, 0},
      {CODE_TABLE_ISO8859_8, 12, 1, -1, -1, 0, 0},
  };
  ASSERT_EQ(code_table_count, 7);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.table);
    const code_table_desc& d = code_tables[c.table];
    EXPECT_EQ(d.lang_mode, c.mode);
    EXPECT_EQ(d.unicode_column, c.unicode_col);
    EXPECT_EQ(d.jis_column, c.jis_col);
    EXPECT_EQ(d.sjis_column, c.sjis_col);
    EXPECT_EQ(d.native_column, c.native_col);
    EXPECT_EQ(d.jis_x0212, c.x0212);
    ASSERT_GT(d.row_count, 100);
    const int32_t* last = d.rows[d.row_count - 1];
    EXPECT_EQ(last[0] | last[1] | last[2], 0);
    for (int i = 0; i < d.row_count - 1; ++i)
      ASSERT_NE(d.rows[i][d.unicode_column], 0) << "row " << i;
  }
}

// Every row's code converts, through iconv, to the row's Unicode value.
TEST(CodeTables, RowsAgreeWithIconv) {
  struct Case {
    int table;
    const char* code_set;
    unsigned add;     // added to the code column before conversion
    unsigned prefix;  // leading byte, 0 for none
  };
  const Case kCases[] = {
      {CODE_TABLE_JIS_X0201, "SHIFT_JIS", 0, 0}, {CODE_TABLE_JIS_X0208, "SHIFT_JIS", 0, 0},
      {CODE_TABLE_JIS_X0212, "EUC-JP", 0x8080, 0x8F}, {CODE_TABLE_KSC5601_HANGUL, "EUC-KR", 0, 0},
      {CODE_TABLE_BIG5, "BIG5", 0, 0},           {CODE_TABLE_GB2312, "GB2312", 0x8080, 0},
      {CODE_TABLE_ISO8859_8, "ISO-8859-8", 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.code_set);
    const code_table_desc& d = code_tables[c.table];
    int mismatches = 0;
    for (int i = 0; i < d.row_count - 1; ++i) {
      std::vector<unsigned char> bytes = be_bytes(unsigned(d.rows[i][0]) + c.add);
      if (c.prefix) bytes.insert(bytes.begin(), (unsigned char)c.prefix);
      if (iconv_unicode(c.code_set, bytes) != d.rows[i][d.unicode_column]) ++mismatches;
    }
    EXPECT_EQ(mismatches, 0);
  }
  // JIS X 0208: the JIS column is the Shift-JIS code's JIS form, and EUC-JP
  // (JIS with both high bits) names the same character.
  const code_table_desc& d = code_tables[CODE_TABLE_JIS_X0208];
  int mismatches = 0;
  for (int i = 0; i < d.row_count - 1; ++i) {
    unsigned char hi = (unsigned char)(d.rows[i][0] >> 8), lo = (unsigned char)d.rows[i][0];
    sjis_to_jis_pair(&hi, &lo);
    if ((unsigned(hi) << 8 | lo) != unsigned(d.rows[i][1])) ++mismatches;
    if (iconv_unicode("EUC-JP", be_bytes(unsigned(d.rows[i][1]) | 0x8080)) != d.rows[i][2])
      ++mismatches;
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(CodeTables, KnownCharactersAndRanges) {
  struct Case {
    int table;
    int32_t code;
    int32_t unicode;
  };
  const Case kCases[] = {
      {CODE_TABLE_JIS_X0201, 0x41, 0x41},     {CODE_TABLE_JIS_X0201, 0xB1, 0xFF71},
      {CODE_TABLE_JIS_X0208, 0x82A0, 0x3042}, {CODE_TABLE_KSC5601_HANGUL, 0xB0A1, 0xAC00},
      {CODE_TABLE_BIG5, 0xA440, 0x4E00},      {CODE_TABLE_GB2312, 0x3021, 0x554A},
      {CODE_TABLE_ISO8859_8, 0xE0, 0x05D0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.code);
    const code_table_desc& d = code_tables[c.table];
    bool found = false;
    for (int i = 0; i < d.row_count - 1 && !found; ++i)
      if (d.rows[i][0] == c.code) {
        found = true;
        EXPECT_EQ(d.rows[i][d.unicode_column], c.unicode);
      }
    EXPECT_TRUE(found);
  }
  // Hangul syllables are the modern block, all 2350 of KS C 5601.
  const code_table_desc& k = code_tables[CODE_TABLE_KSC5601_HANGUL];
  EXPECT_EQ(k.row_count - 1, 2350);
  for (int i = 0; i < k.row_count - 1; ++i) {
    ASSERT_GE(k.rows[i][1], 0xAC00);
    ASSERT_LE(k.rows[i][1], 0xD7A3);
  }
}

TEST(VykWstrToUnicode, EuroBecomesTheEuroSignUnlessFlorinIsShown) {
  ModeGuard mode(0);
  ASSERT_EQ(euro_core_char(), 0x00A4);
  wchar16 out[8];
  std::memset(out, 0x55, sizeof out);
  EXPECT_EQ(VykWstrToUnicode(u"\u00A4", out), 1);
  EXPECT_EQ(out[0], 0x20AC);
  EXPECT_EQ(out[1], 0) << "always terminated";

  EXPECT_EQ(VykWstrToUnicode(u"a\u00A4b", out), 3);
  EXPECT_EQ(std::u16string(out), std::u16string(u"a\u20ACb"));

  EXPECT_EQ(implement__display_florin(1), 1);
  std::memset(out, 0x55, sizeof out);
  EXPECT_EQ(VykWstrToUnicode(u"\u00A4x", out), 2);
  EXPECT_EQ(std::u16string(out), std::u16string(u"\u00A4x"));
  EXPECT_EQ(implement__display_florin(0), 0);
  EXPECT_EQ(florin_display_get(), 0);
  EXPECT_EQ(VykWstrToUnicode(u"", out), 0);
  EXPECT_EQ(out[0], 0);
}

TEST(VykWstrToUnicode, FlorinTableGetsTheDisplayCharacter) {
  ModeGuard mode(0);
  florin_pair pairs[] = {{0x41, 0x41}, {0xA4, 0x0000}, {0x192, 0x192}};
  florin_table_set(pairs, 3);
  EXPECT_EQ(implement__display_florin(1), 1);
  EXPECT_EQ(pairs[1].display, 0x00A4);
  EXPECT_EQ(implement__display_florin(0), 0);
  EXPECT_EQ(pairs[1].display, 0x20AC);
  // Without the euro character the table is left alone; the switch is set.
  florin_pair other[] = {{0x41, 0x41}, {0x42, 0x42}};
  florin_table_set(other, 2);
  EXPECT_EQ(implement__display_florin(1), 1);
  EXPECT_EQ(other[0].display, 0x41);
  EXPECT_EQ(other[1].display, 0x42);
  implement__display_florin(0);
  florin_table_set(nullptr, 0);
}

TEST(WstrCopyCount, CopiesAtMostNAndTerminates) {
  wchar16 out[8];
  std::memset(out, 0x55, sizeof out);
  EXPECT_EQ(wstr_copy_count(3, u"abcde", out), 3);
  EXPECT_EQ(std::u16string(out), u"abc");
  EXPECT_EQ(wstr_copy_count_fwd(3, u"", out), 0);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(wstr_copy_count(10, u"ab", out), 2);
  EXPECT_EQ(std::u16string(out), u"ab");
}

TEST(CodeTableLoaders, FillTheUnicodeTableWithCoreCharacters) {
  struct Case {
    int mode;
    wchar16 unicode;
    wchar16 core;  // 0: the core character is whatever vyk_mbtowc gives
    const char* bytes;
  };
  // In the EUC mode core characters are packed EUC codes; in the code-page
  // modes they are Unicode again.
  const Case kCases[] = {
      {1, 0x3042, 0xA4A2, nullptr},  {1, 0xFF71, 0x00B1, nullptr}, {1, 0x0041, 0, nullptr},
      {8, 0xAC00, 0xAC00, nullptr},  {9, 0x4E00, 0x4E00, nullptr},  {10, 0x554A, 0x554A, nullptr},
      {12, 0x05D0, 0x05D0, nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.mode);
    ModeGuard mode(c.mode);
    unicode_to_core_clear();
    EXPECT_GE(code_tables_load_mode(c.mode), 1);
    EXPECT_EQ(unicode_to_core()[c.unicode], c.core);
  }
  {
    // The supplementary set keeps the second byte's high bit clear.
    ModeGuard mode(1);
    unicode_to_core_clear();
    code_table_load_jis(code_tables[CODE_TABLE_JIS_X0212]);
    const code_table_desc& d = code_tables[CODE_TABLE_JIS_X0212];
    unsigned jis = unsigned(d.rows[0][0]);
    EXPECT_EQ(unicode_to_core()[d.rows[0][1]], wchar16(jis | 0x8000));
  }
  unicode_to_core_clear();
}

TEST(CodeTables, BuildBothUsesOnlyTablesWithJisCodes) {
  std::vector<uint16_t> u2e(65536), e2u(65536);
  code_tables_build_both(u2e.data(), e2u.data());
  EXPECT_EQ(u2e[0x3042], 0xA4A2);
  EXPECT_EQ(e2u[0xA4A2], 0x3042);
  EXPECT_EQ(u2e[0xAC00], 0) << "Hangul has no JIS column";
  EXPECT_EQ(u2e[0x4E00], 0xB0EC) << "kanji of JIS X 0208";
  EXPECT_EQ(e2u[0xB0EC], 0x4E00);
}

TEST(SjisUserArea, OnlyTheUserDefinedRows) {
  struct Case {
    wchar16 code;
    int index;
  };
  const Case kCases[] = {{0xF040, 0xF000}, {0xF8FC, 0xF8BC}, {0xF03F, 0}, {0xEF40, 0}, {0xF9FC, 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(int(c.code));
    EXPECT_EQ(sjis_user_area_index(c.code), c.index);
  }
}

TEST(ParseQuotedValue, ModesSeparatorsAndQuotes) {
  struct Case {
    const char16_t* text;
    int mode;
    const char16_t* want;  // null: no result
  };
  const Case kCases[] = {
      {u"a|b|'c'", 1, u"c"},
      {u"a\\|b", 0, u"a|b"},
      {u"a|b", 2, u"b"},
      {u"a", 2, nullptr},
      {u"a", 1, u"a"},
      {u"label|  'it\\'s'", 1, u"it's"},
      {u"label|'a\\b'", 1, u"a\\b"},
      {u"x|y|z", 0, u"x|y"},
      {u"'open", 1, u"open"},
      {u"a|b", 3, u"a|b"},
      {u"a|b", 7, u"a|b"},
      {u"end\\", 1, u"end\\"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)) + " mode " +
                 std::to_string(c.mode));
    wchar16* r = parse_quoted_value(c.text, c.mode);
    if (!c.want) {
      EXPECT_EQ(r, nullptr);
    } else {
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(std::u16string(r), std::u16string(c.want));
    }
    rlsmem(r);
  }
  EXPECT_EQ(parse_quoted_value(nullptr, 1), nullptr);
  EXPECT_EQ(quoted_value_mode_get(), 1);
  EXPECT_EQ(quoted_value_mode_set(2), 1);
  EXPECT_EQ(parse_quoted_value_default(u"a"), nullptr);
  quoted_value_mode_set(1);
}

TEST(LanguageSwitches, StartOnAndKeepTheirValues) {
  struct Case {
    int (*set)(int);
    int (*get)();
  };
  const Case kCases[] = {{lang_menus_switch_set, lang_menus_switch_get},
                         {lang_help_switch_set, lang_help_switch_get},
                         {lang_text_switch_set, lang_text_switch_get},
                         {lang_spare_switch_set, lang_spare_switch_get}};
  for (const Case& c : kCases) {
    EXPECT_EQ(c.get(), 1);
    EXPECT_EQ(c.set(2), 1);
    EXPECT_EQ(c.get(), 2);
    c.set(1);
  }
}

}  // namespace
