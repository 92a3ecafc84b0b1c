#include "fileaccess/callback_list.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<CallbackEntry> entries(CallbackEntry* list) {
  std::vector<CallbackEntry> v;
  for (int i = 0; i < callback_list_count(&list); ++i) v.push_back(list[i]);
  return v;
}

constexpr uintptr_t F = 0x1000, G = 0x2000;

TEST(CallbackList, AddReplacesMatchesAndWildcardsRemove) {
  CallbackEntry* list = nullptr;
  callback_list_add(&list, F, 1, 2);
  callback_list_add(&list, F, 1, 2);
  EXPECT_EQ(callback_list_count(&list), 1) << "the same triple is held once";
  callback_list_add(&list, F, 3, 4);
  callback_list_add(&list, G, 1, 2);
  ASSERT_EQ(callback_list_count(&list), 3);
  // Adding (F, any, any) removes every F before appending the pattern itself.
  callback_list_add(&list, F, CALLBACK_ANY, CALLBACK_ANY);
  std::vector<CallbackEntry> v = entries(list);
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0].fn, G);
  EXPECT_EQ(v[1].fn, F);
  EXPECT_EQ(v[1].first, CALLBACK_ANY);

  callback_list_add(&list, G, 5, 6);
  callback_list_remove(&list, G, CALLBACK_ANY, 2);
  v = entries(list);
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[1].first, 5u);
  callback_list_remove(&list, CALLBACK_ANY, CALLBACK_ANY, CALLBACK_ANY);
  EXPECT_EQ(callback_list_count(&list), 0);
  callback_list_free(&list);
  EXPECT_EQ(list, nullptr);
}

TEST(CallbackList, SelectCopiesTheMatchingElements) {
  CallbackEntry* src = nullptr;
  CallbackEntry* dst = nullptr;
  callback_list_add(&src, F, 1, 10);
  callback_list_add(&src, F, 2, 20);
  callback_list_add(&src, G, 1, 30);
  EXPECT_EQ(callback_list_select(&dst, &src, F, CALLBACK_ANY, CALLBACK_ANY), 2);
  std::vector<CallbackEntry> v = entries(dst);
  ASSERT_EQ(v.size(), 2u);
  // Walked last to first; each element itself, not the pattern.
  EXPECT_EQ(v[0].first, 2u);
  EXPECT_EQ(v[0].second, 20u);
  EXPECT_EQ(v[1].first, 1u);
  EXPECT_EQ(v[1].second, 10u);
  EXPECT_EQ(callback_list_select(&dst, &src, CALLBACK_ANY, 1, CALLBACK_ANY), 3)
      << "(F,1,10) is already there";
  CallbackEntry* none = nullptr;
  EXPECT_EQ(callback_list_select(&dst, &none, F, 1, 10), 3);
  callback_list_free(&src);
  callback_list_free(&dst);
}

struct Log {
  std::vector<uintptr_t> calls;
};
Log g_log;

int once(uintptr_t a, uintptr_t) {
  g_log.calls.push_back(a);
  return 1;
}
int keep(uintptr_t a, uintptr_t) {
  g_log.calls.push_back(a);
  return 0;
}
int with_value(uintptr_t value, uintptr_t a, uintptr_t) {
  g_log.calls.push_back(value * 100 + a);
  return value == 7;
}
int with_two(uintptr_t v1, uintptr_t v2, uintptr_t a, uintptr_t b) {
  g_log.calls.push_back(v1 * 1000 + v2 * 100 + a * 10 + b);
  return 0;
}

TEST(CallbackList, RunsLastToFirstAndDropsOneShots) {
  CallbackEntry* list = nullptr;
  callback_list_add(&list, reinterpret_cast<uintptr_t>(&keep), 1, 0);
  callback_list_add(&list, reinterpret_cast<uintptr_t>(&once), 2, 0);
  callback_list_add(&list, reinterpret_cast<uintptr_t>(&keep), 3, 0);
  g_log.calls.clear();
  callback_list_call(&list);
  EXPECT_EQ(g_log.calls, (std::vector<uintptr_t>{3, 2, 1}));
  g_log.calls.clear();
  callback_list_call(&list);
  EXPECT_EQ(g_log.calls, (std::vector<uintptr_t>{3, 1})) << "the one-shot ran once";
  callback_list_free(&list);

  callback_list_add(&list, reinterpret_cast<uintptr_t>(&with_value), 1, 0);
  g_log.calls.clear();
  run_callback_list(&list, 5);
  run_callback_list(&list, 7);
  run_callback_list(&list, 5);
  EXPECT_EQ(g_log.calls, (std::vector<uintptr_t>{501, 701}));
  EXPECT_EQ(callback_list_count(&list), 0);

  callback_list_add(&list, reinterpret_cast<uintptr_t>(&with_two), 3, 4);
  g_log.calls.clear();
  callback_list_call2(&list, 1, 2);
  EXPECT_EQ(g_log.calls, (std::vector<uintptr_t>{1234}));
  callback_list_free(&list);
  CallbackEntry* empty = nullptr;
  EXPECT_EQ(callback_list_call(&empty), 0);
}

TEST(NameText, Predicates) {
  struct VersionCase {
    const char* text;
    int want;
  };
  const VersionCase kVersions[] = {{"12", 1},    {"-5", 1},    {"32767", 1}, {"0", 0},
                                   {"012", 0},   {"70000", 0}, {"32768", 0}, {"1a", 0},
                                   {"", 0},      {"-", 0},     {"-32768", 1}, {"-32769", 0}};
  for (const VersionCase& c : kVersions) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(str_is_version_number(c.text), c.want);
  }
  struct IntCase {
    const char16_t* text;
    int want;
  };
  const IntCase kInts[] = {{u"", 1},   {u"+", 1},  {u"-12", 1}, {u"007", 1},
                           {u" 1", 0}, {u"1.0", 0}, {u"1-", 0}};
  for (const IntCase& c : kInts) EXPECT_EQ(wstr_is_integer_text(c.text), c.want);

  for (int ch = 0; ch < 128; ++ch) {
    bool want = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
                ch == '_' || ch == '-';
    ASSERT_EQ(is_name_char(wchar16(ch)), want ? 1 : 0) << ch;
    ASSERT_EQ(is_name_char_narrow(char(ch)), want ? 1 : 0) << ch;
  }
  EXPECT_EQ(is_name_char(0xC4), 0);
}

TEST(NameText, StripVersionSuffix) {
  struct Case {
    const char* path;
    const char* want;
  };
  const Case kCases[] = {{"a.prt", "a.prt"},         {"a.prt.3", "a.prt"},
                         {".cfg.2", ".cfg.2"},       {".cfg.x.2", ".cfg.x"},
                         {"dir\\a.prt.3", "dir\\a.prt"}, {"d.x\\name", "d.x\\name"},
                         {"noext", "noext"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    char out[64];
    EXPECT_EQ(strip_version_suffix(c.path, out), 1);
    EXPECT_STREQ(out, c.want);
  }
}

TEST(NameText, MaskBitsAndConstants) {
  unsigned mask = 0;
  EXPECT_EQ(mask_set_bit(&mask, 1), &mask);
  mask_set_bit(&mask, 33);  // modulo 32: bit 1 again
  mask_set_bit(&mask, 32);
  EXPECT_EQ(mask, 0x80000001u);
  EXPECT_EQ(mask_test_bit(mask, 32), 1);
  EXPECT_EQ(mask_test_bit(mask, 2), 0);
  EXPECT_EQ(mask_clear_bit(&mask, 1), 0x80000000u);
  EXPECT_EQ(always_true() + always_false() + unifs_return_true(nullptr), 2);
}

}  // namespace
