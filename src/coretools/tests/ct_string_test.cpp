// Core string utilities.
#include "coretools/ct_string.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "coretools/ct_chario.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "coretools/lang.h"
#include "coretools/ptr_array.h"
#include "basictk/ctmemmgr/xar.h"

namespace {

using u16 = std::u16string;

// Copies an expandable list of strings, narrow or wide, into a vector for comparison. A null list
// gives an empty vector. The strings are copied, so the result stays usable after the list is
// freed.
template <typename C>
std::vector<std::basic_string<C>> list_values(C* const* list) {
  std::vector<std::basic_string<C>> v;
  if (!list) return v;
  for (int i = 0; i < XAR_COUNT(&list); ++i) v.emplace_back(list[i]);
  return v;
}

TEST(CtString, NewCopiesAndFormats) {
  wchar16* w = wstr_new_copy(u"abc");
  EXPECT_EQ(u16(w), u"abc");
  rlsmem(w);
  // Empty text gives a null pointer, not an empty string, so a caller must be ready for null.
  EXPECT_EQ(wstr_to_new_str4(u""), nullptr);
  char* n = wstr_to_new_str4(u"xy");
  EXPECT_STREQ(n, "xy");
  rlsmem(n);
  // The new string belongs to the caller, who releases it with rlsmem. The format also takes wide
  // text through %ws.
  char* f = str_new_format("%d-%ws", 3, u"z");
  EXPECT_STREQ(f, "3-z");
  rlsmem(f);
  // A conversion the formatter doesn't support makes the whole call return null.
  EXPECT_EQ(str_new_format("%hd", 1), nullptr);
  wchar16* wf = wstr_new_format("%s!", "hi");
  EXPECT_EQ(u16(wf), u"hi!");
  rlsmem(wf);
  std::string big(20000, 'x');
  // Zero-filled because the function appends after the existing terminator. It gets no size, so
  // the caller has to provide the room, here for 20000 characters and the terminator.
  std::vector<char> dst(30000, 0);
  str_cat_format(dst.data(), "%s", big.c_str());  // longer than any fixed buffer
  EXPECT_EQ(std::string(dst.data()).size(), 20000u);
  char out[16];
  char* cursor = out;
  // Returns where the text was put and moves the cursor behind it. The test writes the final
  // terminator itself and doesn't rely on the function for it.
  EXPECT_EQ(str_append_advance(&cursor, "ab"), out);
  str_append_advance(&cursor, "cd");
  *cursor = 0;
  EXPECT_STREQ(out, "abcd");
}

TEST(CtString, BoundedCopies) {
  wchar16 out[8];
  // Sizes count the terminator in all these functions: three characters need 4. When the text
  // doesn't fit, the result is 1 and the target is left empty.
  EXPECT_EQ(wstr_copy_fit(u"abc", 4, out), 0);
  EXPECT_EQ(u16(out), u"abc");
  EXPECT_EQ(wstr_copy_fit(u"abcd", 4, out), 1);
  EXPECT_EQ(u16(out), u"");
  char narrow[8];
  EXPECT_EQ(wstr_to_str_fit(u"abc", 4, narrow), 0);
  EXPECT_STREQ(narrow, "abc");
  EXPECT_EQ(wstr_to_str_fit(u"abcd", 4, narrow), 1);
  EXPECT_EQ(str_to_wstr_fit("ab", 3, out), 0);
  EXPECT_EQ(str_to_wstr_fit("abc", 3, out), 1);
  // This one cuts instead of failing: of the 4 units, three hold text and one the terminator.
  wstr_ncopy_term(out, u"abcdef", 4);
  EXPECT_EQ(u16(out), u"abc");

  struct Case {
    const char* name;
    int size;
    int result;
    const char16_t* expect;
  };
  // The size is that of the whole target, including the text already there. Unlike the copies
  // above, appending keeps what fits: 5 units take ab, two more characters and the terminator, and
  // the 1 reports the loss.
  const Case kCases[] = {
      {"exact room", 6, 0, u"abcde"},
      {"one unit less", 5, 1, u"abcd"},
      {"no room at all", 3, 1, u"ab"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    wchar16 dst[16] = u"ab";
    EXPECT_EQ(wstr_cat_fit(dst, u"cde", c.size), c.result);
    EXPECT_EQ(u16(dst), c.expect);
  }
}

TEST(CtString, IntListStopsAtItsRoom) {
  int* list = static_cast<int*>(xar_alloc(0, sizeof(int), 10));
  char out[179];
  EXPECT_EQ(int_list_format(out, list), 0);
  EXPECT_STREQ(out, "");
  for (int i = 0; i < 100; ++i) XAR_APPEND(&list, 1, &i);
  // The hundred numbers don't fit, so the text stops early and ends in an ellipsis, with 1 as the
  // result. Below, up to 171 characters of text and 5 for the ending stay within the 179 of the
  // buffer.
  EXPECT_EQ(int_list_format(out, list), 1);
  std::string s = out;
  EXPECT_EQ(s.substr(0, 10), "0, 1, 2, 3");
  EXPECT_EQ(s.substr(s.size() - 5), ", ...");
  EXPECT_LE(s.size(), 171u + 5u);
  XAR_RESIZE(&list, 3);
  int_list_format(out, list);
  EXPECT_STREQ(out, "0, 1, 2");
  XAR_FREE(&list);
}

TEST(CtString, ListJoin) {
  char** list = nullptr;
  for (const char* s : {"alpha", "beta", "gamma"}) str_list_insert(&list, -1, s);
  char out[64];
  int last = -1;
  EXPECT_EQ(str_list_join(list, 0, ", ", 64, out, &last), 1);
  EXPECT_STREQ(out, "alpha, beta, gamma");
  EXPECT_EQ(last, 2);
  // alpha, beta takes 11 characters; adding the separator and gamma would need 18 and the
  // terminator, more than 14. Only whole items are written, and the last index, 1, lets a caller
  // go on from the next one.
  EXPECT_EQ(str_list_join(list, 0, ", ", 14, out, &last), 0);
  EXPECT_STREQ(out, "alpha, beta");
  EXPECT_EQ(last, 1);
  EXPECT_EQ(str_list_join(list, 1, "/", 64, out, nullptr), 1);
  EXPECT_STREQ(out, "beta/gamma");
  xar_ptr_free_all(&list);
  EXPECT_EQ(list, nullptr);
}

TEST(CtString, SortedWideLists) {
  wchar16** list = nullptr;
  // The second apple is not inserted, since equal strings are kept once.
  for (const char16_t* s : {u"pear", u"apple", u"fig", u"apple"}) wstr_list_insert_sorted(&list, s);
  EXPECT_EQ(list_values(list), (std::vector<u16>{u"apple", u"fig", u"pear"}));
  int at = -1;
  EXPECT_EQ(wstr_list_bsearch(list, u"fig", &at), 1);
  EXPECT_EQ(at, 1);
  // On a miss the index is where the text would have to go: grape belongs between fig at 1 and
  // pear at 2, so it is 2.
  EXPECT_EQ(wstr_list_bsearch(list, u"grape", &at), 0);
  EXPECT_EQ(at, 2);
  EXPECT_EQ(wstr_list_index(list, u"pear"), 2);
  EXPECT_EQ(wstr_list_index(list, u"kiwi"), -1);
  wchar16** copy = wstr_list_copy(list);
  // The copy has its own strings, which is why both lists are freed in full at the end.
  EXPECT_NE(copy[0], list[0]);
  // Inserting by index ignores the sort order, so the list has to be sorted again before a binary
  // search could be used on it.
  wstr_list_insert(&copy, 0, u"zucchini");
  wstr_list_sort(copy);
  EXPECT_EQ(list_values(copy), (std::vector<u16>{u"apple", u"fig", u"pear", u"zucchini"}));
  testing::internal::CaptureStdout();
  wstr_list_dump(copy);
  wstr_list_dump(nullptr);
  std::string dump = testing::internal::GetCapturedStdout();
  EXPECT_NE(dump.find("0::apple\n"), std::string::npos);
  EXPECT_NE(dump.find("Bad xarray.\n\n"), std::string::npos);
  xar_ptr_free_all(&copy);
  xar_ptr_free_all(&list);
}

TEST(CtString, NarrowLists) {
  char** list = nullptr;
  str_list_insert_sorted(&list, "b");
  str_list_insert_sorted(&list, "a");
  // 0 says that nothing was inserted because the string is already present.
  EXPECT_EQ(str_list_insert_sorted(&list, "a"), 0);
  EXPECT_EQ(list_values(list), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(str_list_index(list, "b"), 1);
  EXPECT_EQ(str_array_index(list, 2, "a"), 0);
  // Blanks and tabs both separate words, and runs of them or blanks at either end give no empty
  // entries.
  char** words = str_list_from_words("  one two\tthree ");
  EXPECT_EQ(list_values(words), (std::vector<std::string>{"one", "two", "three"}));
  wchar16** wwords = wstr_list_from_words("x yy");
  EXPECT_EQ(list_values(wwords), (std::vector<u16>{u"x", u"yy"}));
  wchar16** from = nullptr;
  wstr_list_from_strs(&from, words);
  EXPECT_EQ(list_values(from), (std::vector<u16>{u"one", u"two", u"three"}));
  // A list that is already filled is replaced, not extended: the three words from the first call
  // are gone.
  wstr_list_from_strs(&from, list);
  EXPECT_EQ(list_values(from), (std::vector<u16>{u"a", u"b"}));
  xar_ptr_free_all(&from);
  xar_ptr_free_all(&wwords);
  xar_ptr_free_all(&words);
  xar_ptr_free_all(&list);
}

TEST(CtString, ListFiles) {
  const char* path = "ct_string_lists.txt";
  char** list = nullptr;
  for (const char* s : {"first", "second"}) str_list_insert(&list, -1, s);
  ct_text_file* f = ct_text_open(path, "w");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(str_list_write(f, list), 1);
  ct_text_puts("tail", f);  // a last line without a line feed
  ct_text_close(f);
  f = ct_text_open(path, "r");
  char** narrow = str_list_read(f);
  ct_text_close(f);
  EXPECT_EQ(list_values(narrow), (std::vector<std::string>{"first", "second", "tail"}));
  f = ct_text_open(path, "r");
  // The wide reader leaves out a last line that has no line feed, while the narrow one above keeps
  // it.
  wchar16** wide = wstr_list_read(f);
  ct_text_close(f);
  EXPECT_EQ(list_values(wide), (std::vector<u16>{u"first", u"second"}));
  f = ct_text_open(path, "w");
  // Written wide and read back narrow, so the two sides have to agree on the same file format.
  EXPECT_EQ(wstr_list_write(f, wide), 1);
  ct_text_close(f);
  f = ct_text_open(path, "r");
  char** again = str_list_read(f);
  ct_text_close(f);
  EXPECT_EQ(list_values(again), (std::vector<std::string>{"first", "second"}));
  // A line longer than the reading buffer fails the whole read.
  f = ct_text_open(path, "w");
  ct_text_puts(std::string(12000, 'l').c_str(), f);
  ct_text_puts("\n", f);
  ct_text_close(f);
  f = ct_text_open(path, "r");
  EXPECT_EQ(str_list_read(f), nullptr);
  ct_text_close(f);
  for (char*** l : {&list, &narrow, &again}) xar_ptr_free_all(l);
  xar_ptr_free_all(&wide);
  std::remove(path);
}

TEST(CtString, CaseAndTrimming) {
  wchar16 w[32];
  char s[32];
  // The accented letter stays as it is while the plain letters around it change.
  EXPECT_EQ(u16(wstr_upper_copy(u"ab\u00E9z", w)), u"AB\u00E9Z");
  EXPECT_EQ(u16(wstr_lower_copy(u"AbC", w)), u"abc");
  EXPECT_STREQ(str_upper_copy("ab1", s), "AB1");
  EXPECT_STREQ(str_lower_copy("AB1", s), "ab1");
  // The size includes the terminator, so 4 units give three letters.
  EXPECT_EQ(u16(wstr_upper_ncopy(u"abcdef", w, 4)), u"ABC");
  // The two title-case functions differ after a digit: the wide one starts a new word there and
  // gives X2Y, the narrow one gives X2y.
  EXPECT_EQ(u16(wstr_title_case(u"hello wORLD x2y", w)), u"Hello World X2Y");
  EXPECT_STREQ(str_title_case("hello wORLD x2y", s), "Hello World X2y");
  wchar16 cap[] = u"one two/three";
  EXPECT_EQ(u16(wstr_capitalize_words(cap)), u"One Two/Three");
  char pad[8] = "ab";
  // Pads up to the given size less the terminator: 6 gives five characters. An empty string is
  // left empty and answers 0.
  EXPECT_EQ(str_pad_blanks(pad, 6), 1);
  EXPECT_STREQ(pad, "ab   ");
  char empty[8] = "";
  EXPECT_EQ(str_pad_blanks(empty, 6), 0);
  EXPECT_TRUE(wstr_is_blank(nullptr));
  EXPECT_TRUE(wstr_is_blank(u" \t"));
  EXPECT_FALSE(wstr_is_blank(u" x"));
  EXPECT_TRUE(str_is_space(""));
  EXPECT_TRUE(str_is_space(" \n\t"));
  const char* mixed = "  x";
  // The end pointer is included in the range: the second call fails because it points at the x
  // itself.
  EXPECT_TRUE(str_range_is_space(mixed, mixed + 1));
  EXPECT_FALSE(str_range_is_space(mixed, mixed + 2));
  // Leading blanks and line feeds are skipped, and the result ends with that first line, without
  // its trailing blanks. The text after it is not returned.
  char skip[] = "  lead and trail  \n second";
  EXPECT_STREQ(str_skip_blanks(skip), "lead and trail");
  EXPECT_EQ(str_skip_blanks(nullptr), nullptr);
  char leading_lines[] = "\n\n  body \nnext";
  EXPECT_STREQ(str_skip_blanks(leading_lines), "body");
  // Only the line feed at the very end goes; the one inside the text stays.
  wchar16 nl[] = u"a\nb\n";
  EXPECT_EQ(u16(wstr_cut_newline(nl)), u"a\nb");
  wchar16 t1[] = u"  mid  \n";
  EXPECT_EQ(u16(wstr_trim(t1)), u"mid");
  wchar16 t2[] = u"  mid  ";
  EXPECT_EQ(u16(wstr_trim_in_place(t2)), u"mid");
  wchar16 t3[] = u"ab  ";
  // Returns a pointer to the first of the trailing blanks, here index 2.
  EXPECT_EQ(wstr_trim_end_ptr(t3), t3 + 2);
  const wchar16* cursor = u"   x";
  wstr_skip_space(&cursor);
  EXPECT_EQ(*cursor, u'x');
  // Control characters are removed, among them 0x7F, but the ordinary blank is kept.
  EXPECT_STREQ(str_strip_controls("a\x01 b\x7F", s), "a b");
  // Both a's go and both b's stay. The searched text isn't removed as a whole, which would leave
  // xxxx.
  char rm[] = "xxabxxab";
  EXPECT_STREQ(str_remove_first_of_each(rm, "ab"), "xxbxxb");
}

TEST(CtString, Searching) {
  EXPECT_EQ(str_find("hello", "ll"), 2);
  EXPECT_EQ(str_find("hello", "x"), -1);
  EXPECT_EQ(str_find_icase("HeLLo", "llO"), 2);
  EXPECT_EQ(wstr_contains(u"abc", u"bc"), 1);
  EXPECT_EQ(wstr_contains(u"abc", u"cd"), 0);  // a partial match at the end is no match
  EXPECT_EQ(wstr_contains(u"abc", u"abcd"), 0);
  EXPECT_EQ(wstr_contains(nullptr, u"a"), 0);
  wchar16 a0[] = u"One", a1[] = u"two", a2[] = u"Three";
  wchar16* arr[] = {nullptr, a0, a1, a2};
  // The last argument chooses the comparison: 0 ignores case and 1 does not. Null entries in the
  // array, like the first one here, are passed over.
  EXPECT_EQ(wstr_array_find(arr, 4, u"one", 0), 1);
  EXPECT_EQ(wstr_array_find(arr, 4, u"one", 1), -1);
  // Both bounds are indexes and both are included, so 3 can be found with an upper bound of 3. A
  // range whose start lies after its end finds nothing.
  EXPECT_EQ(wstr_array_find_range(arr, 2, 3, u"three", 0), 3);
  EXPECT_EQ(wstr_array_find_range(arr, 3, 2, u"three", 0), -1);
  EXPECT_EQ(wstr_array_find(arr, 4, nullptr, 0), -1);
  EXPECT_EQ(wstr_array_find_containing(arr, 4, 0, u"HRE", 0), 3);
  EXPECT_EQ(wstr_array_find_containing(arr, 4, 0, u"HRE", 1), -1);
  // The third argument is the index to start from; beginning at 2 skips One, the only entry that
  // contains ne.
  EXPECT_EQ(wstr_array_find_containing(arr, 4, 2, u"ne", 0), -1);
  char k0[] = "a", k1[] = "b", v0[] = "x", v1[] = "y";
  char* keys[] = {k0, k1, k0};
  char* vals[] = {v0, v0, v1};
  EXPECT_EQ(str_array_find(keys, 3, "B", 0), 1);
  EXPECT_EQ(str_array_find(keys, 3, "B", 1), -1);
  // Key and value must match at the same index. The key a is at 0 and 2, but only index 2 also has
  // the value y.
  EXPECT_EQ(str_pair_array_find(keys, "a", vals, "y", 3, 1), 2);
  wchar16* same[] = {a0, a1};
  EXPECT_EQ(wstr_array_cmp(same, same, 2), 0);
  EXPECT_EQ(str_icmp("abc", "ABC"), 0);
  EXPECT_LT(str_icmp("abc", "abd"), 0);
  // Only the first two characters are compared, so the differing third ones don't matter.
  EXPECT_EQ(str_nicmp("abX", "ABy", 2), 0);
}

TEST(CtString, QuotedTokens) {
  struct Case {
    const char* name;
    const char16_t* text;
    std::vector<u16> tokens;
    int last_result;
  };
  // Delimiters inside quotes belong to the token, and the enclosing quotes are removed. A quote of
  // the other kind inside is kept as text. A quote still open at the end gives 11, yet its token
  // is delivered.
  const Case kCases[] = {
      {"quotes removed", u"a \"b c\" d", {u"a", u"b c", u"d"}, 0},
      {"single quotes hold double", u"'x \"y' z", {u"x \"y", u"z"}, 0},
      {"open quote", u"a \"b c", {u"a", u"b c"}, 11},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const wchar16* cursor = c.text;
    std::vector<u16> got;
    int r = 0;
    // The function moves the cursor along and sets it to null after the last token. Both 0 and 11
    // come with a token, so only other results end the loop early.
    while (cursor) {
      wchar16 dst[32];
      r = wstr_tok_ext(&cursor, u" ", 32, dst);
      if (r != 0 && r != 11) break;
      got.emplace_back(dst);
    }
    EXPECT_EQ(got, c.tokens);
    EXPECT_EQ(r, c.last_result);
  }
  const wchar16* cursor = u"abcdef";
  wchar16 small[4];
  // A token too long for its target is cut to the room and answered with 1.
  EXPECT_EQ(wstr_tok_ext(&cursor, u" ", 4, small), 1);
  EXPECT_EQ(u16(small), u"abc");
  // A quote can't serve as a delimiter, because it already has a meaning of its own; that and a
  // null cursor give 92.
  EXPECT_EQ(wstr_tok_ext(&cursor, u"\"", 4, small), 92);
  EXPECT_EQ(wstr_tok_ext(nullptr, u" ", 4, small), 92);
}

TEST(CtString, Quoting) {
  struct Case {
    const char* name;
    const char16_t* src;
    int size;
    int result;
    const char16_t* expect;
  };
  // Double quotes are used unless the text contains one; then single quotes serve. With both kinds
  // present the text is split into pieces, each wrapped in the kind it doesn't contain. The two
  // failures differ: a b would fit in 5 units but not with its quotes, which gives 1, while abcdef
  // doesn't fit in 6 even unquoted, which gives 92.
  const Case kCases[] = {
      {"nothing to quote", u"plain", 16, 0, u"plain"},
      {"blank wraps in double quotes", u"a b", 16, 0, u"\"a b\""},
      {"single quote inside", u"it's", 16, 0, u"\"it's\""},
      {"double quote inside", u"say \"x\"", 16, 0, u"'say \"x\"'"},
      {"both kinds alternate", u"a'b\"c", 16, 0, u"\"a'b\"'\"c'"},
      {"no room for quotes", u"a b", 5, 1, u""},
      {"source too long", u"abcdef", 6, 92, u""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Zeroed so that the failing rows compare as empty even if the function writes nothing.
    wchar16 dst[32] = {0};
    EXPECT_EQ(wstr_quote(c.src, u" ", c.size, dst), c.result);
    EXPECT_EQ(u16(dst), c.expect);
  }
  wchar16 out[16];
  // The blank and tab after the closing quote are dropped along with the quotes.
  EXPECT_EQ(u16(wstr_unquote(u"\"quoted\" \t", out)), u"quoted");
  EXPECT_TRUE(wchar_is_quote(u'\''));
}

TEST(CtString, Escapes) {
  // Both the comma and the semicolon come out as a semicolon behind the escape character.
  char* e = str_escape("a,b;c", ',', ';', '\\');
  EXPECT_STREQ(e, "a\\;b\\;c");
  // A bare semicolon becomes a comma, while an escaped one loses its escape character and stays a
  // semicolon.
  char* u = str_unescape("a;b\\;c", ';', ',', '\\');
  EXPECT_STREQ(u, "a,b;c");
  wchar16* we = wstr_escape(u"x\\y", u'#', u'|', u'\\');
  // The escape character itself is doubled, so that it can't be mistaken for the start of an
  // escape.
  EXPECT_EQ(u16(we), u"x\\\\y");
  wchar16* r = wstr_replace_char(u"a.b.c", u'.', u'/');
  EXPECT_EQ(u16(r), u"a/b/c");
  // All four results are new strings owned by the caller. The casts give the list one common type.
  for (void* p : {static_cast<void*>(e), static_cast<void*>(u), static_cast<void*>(we), static_cast<void*>(r)})
    rlsmem(p);
}

TEST(CtString, Display) {
  wchar16 a[] = u"abcdef";
  // The dots overwrite the last three characters, so the length never changes; text of two
  // characters becomes two dots.
  EXPECT_EQ(u16(wstr_ellipsis_end(a)), u"abc...");
  wchar16 b[] = u"ab";
  EXPECT_EQ(u16(wstr_ellipsis_end(b)), u"..");
  wchar16 dst[16];
  EXPECT_EQ(u16(wstr_copy_ellipsis_left(u"short", dst, 10)), u"short");
  // The end of the text is kept: 8 units hold three dots, the last four characters and the
  // terminator. With 3 units only two dots fit.
  EXPECT_EQ(u16(wstr_copy_ellipsis_left(u"0123456789", dst, 8)), u"...6789");
  EXPECT_EQ(u16(wstr_copy_ellipsis_left(u"0123456789", dst, 3)), u"..");

  struct Case {
    const char* format;
    const char* text;
    const char* expect;
  };
  // The precision counts bytes, but a multi-byte character is never split. In the first row a
  // two-byte character and x fill the 3 bytes; in the second the three-byte character that 0x8F
  // begins doesn't fit in 2, so nothing is left. The doubled percent sign is skipped when the
  // precision is looked up.
  const Case kCases[] = {
      {"%.3s", "\xB0\xA1xy", "\xB0\xA1x"},
      {"%.2s", "\x8F\xA1\xA1z", ""},
      {"%%%.2s", "abc", "ab"},
      {"%s", "abc", "abc"},
      {"%.9s", "abc", "abc"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.format);
    char s[16];
    // Copied into a writable buffer because the text is passed as a modifiable string and may be
    // cut in place.
    std::snprintf(s, sizeof s, "%s", c.text);
    EXPECT_STREQ(str_trunc_to_precision(c.format, s), c.expect);
  }

  EXPECT_EQ(glyph_map_mode_get(), 0);
  // The units 1 and 2 switch the mapping on and off and stay in the text. Only what stands between
  // them is replaced, so the t before and the b after keep their values.
  wchar16 sym[] = {u't', 1, u't', u'u', u' ', u'b', 2, u'b', 0};
  EXPECT_EQ(wstr_symbol_glyphs(sym), 0);
  const wchar16 expect[] = {u't', 1, u'"', u'!', u'~', u'l', 2, u'b', 0};
  EXPECT_EQ(u16(sym), u16(expect));
  EXPECT_EQ(glyph_map_mode_set(5), 0);
  EXPECT_EQ(wstr_symbol_glyphs(sym), 5);
  // Restores the process-wide mode; the setter returns the 5 it replaces.
  EXPECT_EQ(glyph_map_mode_set(0), 5);
}

}  // namespace
