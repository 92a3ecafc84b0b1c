#include "fileaccess/texthelp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"
#include "fileaccess/listeners.h"
#include "basictk/bind/vyk_bind.h"

namespace {

TEST(ArrReverse, SwapsWholeElements) {
  struct Wide {
    char bytes[1500];  // larger than any swap buffer
  };
  std::vector<Wide> w(3);
  for (int i = 0; i < 3; ++i) std::memset(w[size_t(i)].bytes, 'a' + i, sizeof w[0].bytes);
  EXPECT_EQ(arr_reverse(w.data(), 3, int(sizeof(Wide))), 1);
  EXPECT_EQ(w[0].bytes[1499], 'c');
  EXPECT_EQ(w[1].bytes[0], 'b');
  EXPECT_EQ(w[2].bytes[700], 'a');
  int v[4] = {1, 2, 3, 4};
  arr_reverse(v, 4, sizeof(int));
  EXPECT_EQ(v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3], 4321);
  EXPECT_EQ(arr_reverse(v, 1, sizeof(int)), 1);
  EXPECT_EQ(arr_reverse(nullptr, 4, sizeof(int)), 1);
}

TEST(PrefixSuffix, NarrowAndWide) {
  struct Case {
    const char* text;
    const char* part;
    int prefix, suffix;
  };
  const Case kCases[] = {{"abc", "ab", 1, 0}, {"abc", "bc", 0, 1}, {"ab", "abc", 0, 0},
                         {"abc", "", 1, 1},   {"", "", 1, 1},      {"abc", "abc", 1, 1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.text) + "/" + c.part);
    EXPECT_EQ(str_has_prefix(c.text, c.part), c.prefix);
    EXPECT_EQ(str_has_suffix(c.text, c.part), c.suffix);
    std::u16string t(c.text, c.text + std::strlen(c.text)), p(c.part, c.part + std::strlen(c.part));
    EXPECT_EQ(wstr_has_prefix(t.c_str(), p.c_str()), c.prefix);
    EXPECT_EQ(wstr_has_suffix(t.c_str(), p.c_str()), c.suffix);
  }
  EXPECT_EQ(str_has_prefix(nullptr, ""), 0);
  EXPECT_EQ(wstr_has_suffix(u"a", nullptr), 0);
  char s[] = "a\\b\\c";
  EXPECT_STREQ(str_replace_char(s, '\\', '/'), "a/b/c");
  wchar16 w[] = u"x.y.z";
  EXPECT_EQ(std::u16string(wstr_replace_char_in_place(w, u'.', u'_')), u"x_y_z");
}

TEST(UrlEscape, ClassesDecideWhatIsEscaped) {
  struct Case {
    const char* text;
    int mask;
    const char* want;
  };
  const Case kCases[] = {
      {"a b/c+d", 1, "a%20b%2Fc%2Bd"},
      {"a b/c+d", 4, "a%20b/c+d"},
      {"a b/c+d", 2, "a%20b%2Fc+d"},
      {"A-z_0*@.", 1, "A-z_0*@."},
      {"~!#%", 7, "%7E%21%23%25"},
      {"\x01\x7f\xe9", 7, "%01%7F%E9"},
      {"", 1, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.want);
    char* r = url_escape(c.text, c.mask);
    EXPECT_STREQ(r, c.want);
    rlsmem(r);
  }
  EXPECT_EQ(url_char_class('a'), 15);
  EXPECT_EQ(url_char_class('.'), 7);
  EXPECT_EQ(url_char_class('+'), 6);
  EXPECT_EQ(url_char_class('/'), 4);
  EXPECT_EQ(url_char_class(' '), 0);
  EXPECT_EQ(url_char_class(200), 0);
}

TEST(UrlUnescape, DecodesOnceAndRefusesNul) {
  struct Case {
    const char* text;
    const char* want;  // null: refused, text unchanged
  };
  const Case kCases[] = {
      {"a%20b%2fc", "a b/c"},
      {"%2541", "%41"},  // decoded once: the result is not decoded again
      {"100%", "100%"},
      {"50%4", "50%4"},
      {"%zz%4G", "%zz%4G"},
      {"%C3%A9", "\xc3\xa9"},
      {"a%00b", nullptr},
      {"", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    char buf[32];
    std::strcpy(buf, c.text);
    char* r = url_unescape(buf);
    if (c.want) {
      EXPECT_EQ(r, buf);
      EXPECT_STREQ(buf, c.want);
    } else {
      EXPECT_EQ(r, nullptr);
      EXPECT_STREQ(buf, c.text);
    }
  }
  EXPECT_EQ(url_unescape(nullptr), nullptr);
  wchar16 w[] = u"a%20b%2Fc";
  EXPECT_EQ(wstr_url_unescape(w), w);
  EXPECT_EQ(std::u16string(w), u"a b/c");
  wchar16 nul[] = u"x%00";
  EXPECT_EQ(wstr_url_unescape(nul), nullptr);
  EXPECT_EQ(std::u16string(nul), u"x%00");
  EXPECT_EQ(hex_value('f'), 15);
  EXPECT_EQ(hex_value('G'), -1);
  EXPECT_EQ(hex_digit(11), 'B');
}

TEST(FileUrl, SlashesAndPrefix) {
  char out[64];
  EXPECT_STREQ(file_url_from_path("c:\\models\\a.drw", out), "file:///c:/models/a.drw");
  EXPECT_STREQ(file_url_from_path("/tmp/x", out), "file:////tmp/x");
}

TEST(IntSortedInsert, KeepsOrderAndPutsEqualKeysAfter) {
  int* a = nullptr;
  for (int k : {5, 1, 9, 5, 0, 10}) int_sorted_insert(k, &a);
  ASSERT_EQ(XAR_COUNT(&a), 6);
  std::vector<int> v(a, a + 6);
  EXPECT_EQ(v, (std::vector<int>{0, 1, 5, 5, 9, 10}));
  XAR_FREE(&a);
}

TEST(Switches, StartValuesAndSwap) {
  EXPECT_EQ(misc_switch_get(), 1);
  EXPECT_EQ(misc_switch_swap(4), 1);
  EXPECT_EQ(misc_switch_swap(1), 4);
  EXPECT_EQ(misc_flag_get(), 0);
  misc_flag_set(3);
  EXPECT_EQ(misc_flag_get(), 3);
  misc_flag_set(0);
}

TEST(BrowserCheck, VersionRule) {
  struct Case {
    const char* version;
    int was_read, ok;
  };
  const Case kCases[] = {{"6.0.2800.1106", 1, 1}, {"5.00.3700.1000", 1, 0}, {"5.50.4134.0600", 1, 1},
                         {"4.72", 1, 0},          {"11", 1, 1},            {"x6.0", 1, 0},
                         {"", 0, 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.version);
    EXPECT_EQ(ykv_version_text_ok(c.version, c.was_read), c.ok);
  }
  // Nothing bound reads no value: not available.
  EXPECT_EQ(ykv_check_browser_is_available(), 0);
}

int read_version(char* out, int size) {
  std::snprintf(out, size_t(size), "6.0.2900.2180");
  return 1;
}

TEST(BrowserCheck, ReadsThroughTheBoundReader) {
  vyk_bind_as("ykv_browser_version_get", &read_version);
  EXPECT_EQ(ykv_browser_available(), 1);
}

struct Counter : Listener {
  std::vector<int>* log;
  int id;
  ListenerList* list = nullptr;
  Listener* drop = nullptr;
  void notify(int argument) override {
    log->push_back(id * 100 + argument);
    if (list && drop) list->remove(drop);
  }
};

TEST(ListenerList, AddOnceRemoveAndNotifyInOrder) {
  std::vector<int> log;
  Counter a, b, c;
  a.log = b.log = c.log = &log;
  a.id = 1;
  b.id = 2;
  c.id = 3;
  ListenerList list;
  EXPECT_EQ(list.notify(7), 0);
  list.add(&a);
  list.add(&b);
  list.add(&a);
  list.add(&c);
  EXPECT_EQ(list.count(), 3);
  EXPECT_EQ(list.notify(5), 3);
  EXPECT_EQ(log, (std::vector<int>{105, 205, 305}));
  list.remove(&b);
  list.remove(&b);
  log.clear();
  EXPECT_EQ(list.notify(1), 2);
  EXPECT_EQ(log, (std::vector<int>{101, 301}));
  // A listener that removes the next one: the count is read before every call.
  a.list = &list;
  a.drop = &c;
  log.clear();
  EXPECT_EQ(list.notify(2), 1);
  EXPECT_EQ(log, (std::vector<int>{102}));
}

}  // namespace
