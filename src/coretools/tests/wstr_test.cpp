// Wide-string helpers.
#include "coretools/wstr.h"

#include <gtest/gtest.h>
#include "codeset_mode_scope.h"

#include <string>
#include <thread>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "coretools/lang.h"
#include "basictk/ctmemmgr/xar.h"
#include "fileaccess/hfz_core_hooks.h"
#include "basictk/bind/vyk_pending.h"

namespace {


using u16 = std::u16string;

TEST(Wstr, CopiesAndComparisons) {
  wchar16 buf[8];
  // The filler shows which units a copy touches. With count 5, "abc" is followed by two zeros;
  // with count 2, the third unit keeps its "#". The comparisons build strings with explicit
  // lengths because a terminator search would miss the padding or run on.
  for (auto& c : buf) c = u'#';
  wstr_ncopy(buf, u"abc", 5);
  EXPECT_EQ(u16(buf, 5), u16(u"abc\0\0", 5));
  for (auto& c : buf) c = u'#';
  wstr_ncopy(buf, u"abc", 2);
  EXPECT_EQ(u16(buf, 3), u"ab#");  // no terminator
  wchar16 cat[16] = u"ab";
  wstr_ncat(cat, u"cdef", 2);
  EXPECT_EQ(u16(cat), u"abcd");
  EXPECT_LT(wstr_cmp(u"abc", u"abd"), 0);
  EXPECT_EQ(wstr_ncmp(u"abcx", u"abcy", 3), 0);
  EXPECT_EQ(wstr_icmp(u"Hello", u"hELLO"), 0);
  EXPECT_GT(wstr_icmp(u"b", u"A"), 0);
  EXPECT_EQ(wstr_nicmp(u"ABx", u"aby", 2), 0);
  EXPECT_EQ(wstr_icmp_null(nullptr, nullptr), 0);
  // Null sorts before any text and equals itself, and the results are exactly -1, 0 and 1, so
  // these checks can compare for equality.
  EXPECT_EQ(wstr_icmp_null(nullptr, u"a"), -1);
  EXPECT_EQ(wstr_icmp_null(u"a", nullptr), 1);
  const wchar16* s = u"a.b.c";
  EXPECT_EQ(wstr_chr(s, u'.'), s + 1);
  EXPECT_EQ(wstr_rchr(s, u'.'), s + 3);
  // Searching for zero finds the terminator, as strchr does, while a missing character gives null.
  EXPECT_EQ(wstr_chr(s, 0), s + 5);
  EXPECT_EQ(wstr_chr(s, u'x'), nullptr);
  EXPECT_EQ(wstr_find_either(s, u'x', u'c'), s + 4);
  // When neither character occurs the result points at the terminator, not null as with wstr_chr,
  // so callers test the unit it points at.
  EXPECT_EQ(wstr_find_either(s, u'x', u'y'), s + 5);
  EXPECT_EQ(wstr_find_any(u"abc", u"bc"), 1);
  EXPECT_EQ(wstr_find_any(u"abc", u"x"), -1);
  // An empty second text gives index 0 here, whereas wstr_find in the wildcard helpers answers -1
  // for it.
  EXPECT_EQ(wstr_find_any(u"abc", u""), 0);
  wchar16 out[8];
  EXPECT_EQ(wstr_replace_char_copy(u"a-b-c", out, u'-', u'+'), out);
  EXPECT_EQ(u16(out), u"a+b+c");
  // A null source returns null but still empties the output, so the buffer can be read as a text
  // afterwards.
  EXPECT_EQ(wstr_replace_char_copy(nullptr, out, u'-', u'+'), nullptr);
  EXPECT_EQ(out[0], 0);
}

TEST(Wstr, TokenizerGivesEmptyTokens) {
  wchar16 text[] = u"a,,b";
  std::vector<u16> tokens;
  // A null first argument continues in the text of the previous call, so loops over two texts must
  // not be interleaved on the same state. Adjacent separators give an empty token instead of being
  // merged as strtok would do, and after the last token the result stays null.
  for (wchar16* t = wstr_tok(text, u","); t; t = wstr_tok(nullptr, u",")) tokens.emplace_back(t);
  EXPECT_EQ(tokens, (std::vector<u16>{u"a", u"", u"b"}));
  EXPECT_EQ(wstr_tok(nullptr, u","), nullptr);
}

TEST(Wstr, Numbers) {
  wchar16* end = nullptr;
  // Conversion stops at the first character that does not fit, and end points there: "0x1F" is 1 *
  // 16 + 15 = 31, leaving "z".
  EXPECT_EQ(wstr_strtol(u"0x1Fz", &end, 16), 31);
  EXPECT_EQ(*end, u'z');
  EXPECT_DOUBLE_EQ(wstr_strtod(u"2.5e1 ", &end), 25.0);
  EXPECT_EQ(*end, u' ');
  EXPECT_EQ(wstr_to_int(u" -42"), -42);
  // The value lies beyond 32 bits, so this expectation needs a 64-bit long.
  EXPECT_EQ(wstr_to_long(u"9000000000"), 9000000000L);
  EXPECT_DOUBLE_EQ(wstr_to_real(u"0.125"), 0.125);
  // Long texts no longer overrun a fixed buffer.
  u16 longnum(1000, u'1');
  // A value out of range is clamped to LONG_MAX, as strtol does, instead of wrapping.
  EXPECT_EQ(wstr_to_long(longnum.c_str()), LONG_MAX);

  struct Case {
    const char16_t* text;
    int integer, real;
  };
  // Blanks around a number are accepted, but not between sign and digits. A real may start with
  // its point (".5") but needs a digit after it ("5." fails) and a digit before the exponent ("e5"
  // fails). The size is limited too: 1e38 passes and 1e39 does not.
  const Case kCases[] = {
      {u" -12 ", 1, 1}, {u"1.0", 0, 1}, {u".5", 0, 1},     {u"5.", 0, 0},  {u"1e39", 0, 0},
      {u"1e38", 0, 1},  {u"+7", 1, 1},  {u"1.5E-038", 0, 1}, {u"", 0, 0},  {u"- 1", 0, 0},
      {u"12a", 0, 0},   {u"e5", 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
    EXPECT_EQ(wstr_is_integer(c.text), c.integer);
    EXPECT_EQ(wstr_is_real(c.text), c.real);
  }
}

TEST(Wstr, MixedWithNarrow) {
  EXPECT_EQ(wstr_cmp_str(u"abc", "abc"), 0);
  EXPECT_NE(wstr_cmp_str(u"abc", "abd"), 0);
  EXPECT_EQ(wstr_ncmp_str(u"abcx", "abcy", 3), 0);
  EXPECT_EQ(wstr_icmp_str(u"ABC", "abc"), 0);
  EXPECT_LT(wstr_icmp_str(u"ab", "abc"), 0);
  EXPECT_EQ(wstr_nicmp_str(u"ABCx", "abcy", 3), 0);
  wchar16 buf[32] = u"x";
  wstr_cat_str(buf, "yz");
  // The count limits the characters taken from the narrow text, not the size of the buffer: "xyz"
  // plus two of "1234" gives "xyz12", terminated.
  wstr_ncat_str(buf, "1234", 2);
  EXPECT_EQ(u16(buf), u"xyz12");
  // Narrow texts longer than 260 bytes are fine.
  std::string long_narrow(400, 'q');
  u16 long_wide(400, u'q');
  EXPECT_EQ(wstr_cmp_str(long_wide.c_str(), long_narrow.c_str()), 0);
  // The language mode decides how narrow bytes are read: in Japanese mode the two bytes B0 A1
  // compare as the single unit 0x4E9C. The letter before them differs in case, so folding and
  // decoding have to work together.
  ModeScope mode(LANG_JAPANESE);
  const wchar16 kanji[] = {u'A', 0x4E9C, 0};
  EXPECT_EQ(wstr_icmp_str(kanji, "a\xB0\xA1"), 0);
}

TEST(Wstr, NewBlocks) {
  wchar16* w = wstr_dup(u"abc");
  EXPECT_EQ(u16(w), u"abc");
  // The append takes the address of the pointer because the text may move to a new block; older
  // copies of w must not be used after it. The caller owns the result and releases it with rlsmem.
  wstr_append_new(&w, u"def");
  EXPECT_EQ(u16(w), u"abcdef");
  rlsmem(w);
  wchar16* empty = nullptr;
  // A null pointer in the holder counts as an empty text and gets a fresh block; a null holder,
  // tested below, gives null.
  wstr_append_new(&empty, u"x");
  EXPECT_EQ(u16(empty), u"x");
  rlsmem(empty);
  EXPECT_EQ(wstr_append_new(nullptr, u"x"), nullptr);
  char* s = str_upper_dup("mixed Case");
  EXPECT_STREQ(s, "MIXED CASE");
  str_append_new(&s, "!");
  EXPECT_STREQ(s, "MIXED CASE!");
  rlsmem(s);
  // The count includes the terminator: 4 leaves room for three characters, "abc". A count of 0 has
  // no room even for the terminator and gives null, and a count beyond the text, as with 10 below,
  // copies just the text.
  char* p = str_dup_prefix("abcdef", 4);
  EXPECT_STREQ(p, "abc");
  rlsmem(p);
  EXPECT_EQ(str_dup_prefix("abc", 0), nullptr);
  wchar16* wp = wstr_dup_prefix(u"ab", 10);
  EXPECT_EQ(u16(wp), u"ab");
  rlsmem(wp);
  wchar16* up = wstr_upper_dup(u"ab1");
  EXPECT_EQ(u16(up), u"AB1");
  rlsmem(up);
  EXPECT_EQ(str_dup(nullptr), nullptr);
  EXPECT_EQ(wstr_dup(nullptr), nullptr);
  wchar16* conv = str_to_new_wstr("hi");
  char* back = wstr_to_new_str(conv);
  EXPECT_STREQ(back, "hi");
  rlsmem(conv);
  rlsmem(back);
  const int values[] = {4, 5, 6};
  int* arr = nullptr;
  int count = 0;
  // The function both stores the array in arr and returns it. The macro takes arr by reference, so
  // the comparison sees the pointer stored by the call, not the earlier null.
  EXPECT_EQ(int_xar_from_ints(values, 3, &arr, &count), arr);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(XAR_COUNT(&arr), 3);
  EXPECT_EQ(arr[2], 6);
  // An expandable array goes back through XAR_FREE with the address of its pointer, not through
  // rlsmem like the plain blocks above.
  XAR_FREE(&arr);
  EXPECT_EQ(int_xar_from_ints(values, 0, nullptr, &count), nullptr);
}

TEST(Wstr, StaticConversions) {
  EXPECT_STREQ(str_ret(u"plain"), "plain");
  u16 longer(300, u'x');
  EXPECT_EQ(std::string(str_ret(longer.c_str())).size(), 260u);  // reported and cut
  // Both results are read after the second call, so a conversion must not overwrite the one just
  // before it.
  const wchar16* a = str_to_wstr_temp("one");
  const wchar16* b = str_to_wstr_temp("two");
  EXPECT_EQ(u16(a), u"one");
  EXPECT_EQ(u16(b), u"two");
  std::string big(1000, 'b');
  EXPECT_EQ(u16(str_to_wstr_temp(big.c_str())).size(), 1000u);
  std::string other;
  // The result is copied into a std::string while the thread still runs, since its buffer may not
  // outlive the thread. Whichever thread converts first, "main" has to survive the other call, so
  // the two threads must not share one buffer.
  std::thread t([&] { other = str_ret(u"thread"); });
  const char* mine = str_ret(u"main");
  t.join();
  EXPECT_STREQ(mine, "main");
  EXPECT_EQ(other, "thread");
}

TEST(Wstr, TextHelpers) {
  wchar16 out[64];
  wstr_title_case_copy(u"hello WORLD-wide 2nd", out);
  // A hyphen starts a new word, so "wide" gets its capital, but a digit counts as part of the word
  // and the "n" of "2nd" stays small.
  EXPECT_EQ(u16(out), u"Hello World-Wide 2nd");
  EXPECT_TRUE(char_is_print(' '));
  EXPECT_FALSE(char_is_graph(' '));
  EXPECT_TRUE(char_is_graph(0xE9));
  EXPECT_FALSE(char_is_print('\n'));
  wchar16 buf[64];
  wchar16* at = wstr_replace_first(buf, u"a-b-c", u"-", u"--");
  EXPECT_EQ(u16(buf), u"a--b-c");
  EXPECT_EQ(at, buf + 1);
  EXPECT_EQ(wstr_replace_first(buf, u"abc", u"x", u"y"), nullptr);
  wchar16 all[64] = u">";
  // The result is appended to what the buffer already holds, here ">", and the return value points
  // at the first replacement, index 2 after ">a". The new text "XX" contains the searched "X", so
  // inserted text must not be searched again or the replacement would not end.
  at = wstr_replace_all(all, u"aXbXc", u"X", u"XX");
  EXPECT_EQ(u16(all), u">aXXbXXc");
  EXPECT_EQ(at, all + 2);
  EXPECT_EQ(wstr_replace_all(all, u"abc", u"X", u"Y"), nullptr);
  EXPECT_EQ(u16(all), u">aXXbXXc");
}

TEST(Wstr, ReferenceKinds) {
  // Until a layer binds the product-name test no reference names the product.
  // The workspace names of the file access layer bind the product name.
  if (!vyk_is_bound(VYK_PENDING_PRODUCT_NAME)) {
    EXPECT_EQ(msg_ref_kind(u"Corvamesh"), MSG_REF_KEY);
  }
  hfz_install_core_hooks();
  struct Case {
    const char* name;
    const wchar16* reference;
    int kind;
    const wchar16* key;
    const wchar16* file;
  };
  // The first colon splits file from key, so "menu:open:x" gives "menu" and "open:x". The product
  // name is recognised when it stands alone and in its exact case; before a colon it is an
  // ordinary file name.
  const Case kCases[] = {
      {"null", nullptr, MSG_REF_NONE, u"", u""},
      {"empty", u"", MSG_REF_NONE, u"", u""},
      {"plain key", u"open_file", MSG_REF_KEY, u"open_file", u""},
      {"file and key", u"menu:open:x", MSG_REF_FILE_KEY, u"open:x", u"menu"},
      {"product", u"Corvamesh", MSG_REF_PRODUCT, u"Corvamesh", u""},
      {"product as file", u"Corvamesh:k", MSG_REF_FILE_KEY, u"k", u"Corvamesh"},
      {"product in another case", u"corvamesh", MSG_REF_KEY, u"corvamesh", u""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Both buffers start uninitialised, so the split has to terminate them for null and empty
    // references as well.
    wchar16 key[32], file[32];
    EXPECT_EQ(msg_split_file_key(c.reference, key, file), c.kind);
    EXPECT_EQ(u16(key), c.key);
    EXPECT_EQ(u16(file), c.file);
    EXPECT_EQ(msg_ref_kind(c.reference), c.kind);
    const MsgKeyRecord record = {c.reference, u"message"};
    EXPECT_EQ(msg_ref_kind_of(&record), c.kind);
  }
  EXPECT_EQ(msg_ref_kind_of(nullptr), MSG_REF_NONE);
}

TEST(Wstr, Parsers) {
  wchar16 key[32], file[32];
  EXPECT_EQ(msg_split_file_key(u"", key, file), MSG_REF_NONE);
  EXPECT_EQ(msg_split_file_key(nullptr, key, file), MSG_REF_NONE);
  EXPECT_EQ(msg_split_file_key(u"menu:open_file", key, file), MSG_REF_FILE_KEY);
  EXPECT_EQ(u16(file), u"menu");
  EXPECT_EQ(u16(key), u"open_file");
  EXPECT_EQ(msg_split_file_key(u"open_file", key, file), MSG_REF_KEY);
  EXPECT_EQ(u16(key), u"open_file");
  EXPECT_EQ(u16(file), u"");
  EXPECT_EQ(msg_ref_kind(u"a:b"), MSG_REF_FILE_KEY);
  char word[32];
  int number = -1;
  // Leading blanks are skipped and the text after the number is ignored.
  EXPECT_EQ(parse_name_colon_number("  part:12 rest", word, &number), 1);
  EXPECT_STREQ(word, "part");
  EXPECT_EQ(number, 12);
  EXPECT_EQ(parse_name_word("   ", word), 0);
  // A writable array, because split_colon_number takes a modifiable text; without a colon it must
  // leave the text as it was.
  char plain[] = "name";
  EXPECT_EQ(split_colon_number(plain), 0);
  EXPECT_STREQ(plain, "name");
}

u16 visual(const char16_t* line) {
  wchar16* out = nullptr;
  // A result of 0 means no reordering and no block to release. The marker text keeps that apart
  // from a returned line that happens to equal its input.
  if (!wstr_visual_order(line, &out)) return u"<unchanged>";
  u16 r = out;
  rlsmem(out);
  return r;
}

TEST(Wstr, HebrewVisualOrder) {
  ModeScope mode(LANG_HEBREW);
  struct Case {
    const char* name;
    const char16_t* line;
    const char16_t* expect;
  };
  // Digits between Hebrew letters belong to the run: the run is turned round as a whole while the
  // number keeps its own order, so the two letters change places. Latin letters end the run
  // instead, so the letters on either side are reversed separately. Brackets inside a reversed run
  // are mirrored to keep facing the right way.
  const Case kCases[] = {
      {"latin then hebrew", u"abc \u05D0\u05D1\u05D2", u"abc \u05D2\u05D1\u05D0"},
      {"number keeps its order", u"\u05D0 123 \u05D1", u"\u05D1 123 \u05D0"},
      {"number with separators", u"\u05D0 1,5.2 \u05D1", u"\u05D1 1,5.2 \u05D0"},
      {"brackets swap", u"\u05D0(\u05D1", u"\u05D1)\u05D0"},
      {"trailing neutral stays left-to-right", u"\u05D0\u05D1.", u"\u05D1\u05D0."},
      {"tabs split pieces", u"\u05D0\u05D1\t\u05D2\u05D3", u"\u05D1\u05D0\t\u05D3\u05D2"},
      // Runs are reversed where they stand, not reordered.
      {"latin inside hebrew", u"\u05D0 ab \u05D1\u05D2", u"\u05D0 ab \u05D2\u05D1"},
      {"only the first line", u"x \u05D0\u05D1\n\u05D2\u05D3", u"x \u05D1\u05D0\n\u05D2\u05D3"},
      {"plain latin", u"just latin", u"<unchanged>"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(visual(c.line), u16(c.expect));
  }
  // Attribute sequences move as one block.
  const wchar16 attr[] = {0x05D0, 1, u'x', 2, 0x05D1, 0};
  // The units 1, "x", 2 between the two letters keep their order while the letters change places;
  // reversing unit by unit would give 2, "x", 1.
  const wchar16 expect[] = {0x05D1, 1, u'x', 2, 0x05D0, 0};
  EXPECT_EQ(visual(attr), u16(expect));
}

TEST(Wstr, VisualOrderOnlyInHebrewMode) {
  ModeScope mode(0);
  // A non-null start value, not meant to be dereferenced, proves that the function stores null
  // even when it declines to reorder.
  wchar16* out = reinterpret_cast<wchar16*>(1);
  EXPECT_EQ(wstr_visual_order(u"\u05D0\u05D1", &out), 0);
  EXPECT_EQ(out, nullptr);
}

}  // namespace
