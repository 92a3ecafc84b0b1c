/*
 * The tests declare options in numbered tables and check how rows are stored, found by keyword and
 * value, read back as text and set for the session. Canned getters stand behind the options, and
 * one setter copies its arguments into globals for the test to inspect. Tables 1 to 9 are freed
 * after each test, but table 0 stays, so entries made there must use keywords no other test needs.
 */
#include "ossvc/conftab.h"

#include <gtest/gtest.h>

#include <string>

#include "coretools/wstr.h"

namespace {

// Turns a null pointer into visible text, so a missing string shows up as a failed comparison
// instead of a crash.
std::u16string S(const wchar16* w) { return w ? std::u16string(w) : u"(null)"; }

intptr_t answer_42(const wchar16*) { return 42; }
const wchar16* g_text = nullptr;
// Getters return numbers and text through the same integer type, so the pointer is cast. g_text
// must point to a living string whenever such an option is read.
intptr_t answer_text(const wchar16*) { return reinterpret_cast<intptr_t>(g_text); }
intptr_t answer_id_2(const wchar16*) { return 2; }
int g_set_id = -1;
int g_set_user = -1;
std::u16string g_set_value;
// The value is copied, since nothing here says how long the caller's text lives. The user number
// is the one given when the option was declared.
int remember(intptr_t id, const wchar16* value, const void*, int user) {
  g_set_id = static_cast<int>(id);
  g_set_value = value;
  g_set_user = user;
  return 0;
}

class OptionTables : public ::testing::Test {
 protected:
  void TearDown() override {
    // Starts at 1 because table 0 can't be freed; the call refuses it with -1. Being in teardown,
    // it also runs when a failed assertion leaves a test early.
    for (int t = 1; t < CONF_TABLES; ++t) config_table_free(t);
  }
};

TEST_F(OptionTables, FreeNumbersAreOneToNine) {
  EXPECT_EQ(config_free_table_number(), 1);
  // Takes all nine numbers, so the next request gives -1. Once table 4 is freed, it is the only
  // number left to hand out.
  for (int t = 1; t < CONF_TABLES; ++t)
    ASSERT_EQ(set_config_table_entry_short(t, "x", "#INT", 0, nullptr, nullptr, nullptr, 0, 0, 0), 0);
  EXPECT_EQ(config_free_table_number(), -1);
  EXPECT_EQ(config_table_free(4), 0);
  EXPECT_EQ(config_free_table_number(), 4);
  EXPECT_EQ(config_table_free(0), -1);
  EXPECT_EQ(config_table_get(4), nullptr);
  EXPECT_EQ(config_table_get(10), nullptr);
}

TEST_F(OptionTables, DeclarationsStoreUpperCase) {
  // With an empty name the call answers the table number, 3, and adds no row. A real declaration
  // answers 0.
  EXPECT_EQ(set_config_table_entry_short(3, "", "#INT", 0, nullptr, nullptr, nullptr, 0, 0, 0), 3);
  EXPECT_EQ(config_table_rows(3), 0);  // created, still empty
  EXPECT_EQ(set_config_table_entry(3, "shade_mode", "#string", 0, nullptr, nullptr, nullptr, 0, 0,
                                   0x403, u"wire", 7),
            0);
  const config_option_row* rows = config_table_get(3);
  ASSERT_NE(rows, nullptr);
  EXPECT_EQ(S(rows[0].name), u"SHADE_MODE");
  EXPECT_EQ(S(rows[0].type), u"#STRING");
  EXPECT_EQ(S(rows[0].default_text), u"wire");
  EXPECT_EQ(rows[0].user, 7);
  EXPECT_EQ(rows[0].settable, 1);
  EXPECT_EQ(rows[0].flags, 0x403);
  set_config_table_entry_short(3, "other", "#INT", 0, nullptr, nullptr, nullptr, 0, 0, 0x1C00);
  // 0x1C00 is 0x1000 + 0x800 + 0x400; the short form drops the 0x1000 bit and stores 0xC00.
  EXPECT_EQ(config_table_get(3)[1].flags, 0xC00);
  const char* names[] = {"SHADE_MODE"};
  EXPECT_EQ(config_rows_kind_set(3, names, 1, 2), 1);
  EXPECT_EQ(config_table_get(3)[0].visibility, 2);
}

TEST_F(OptionTables, RowsForKeywordAndValue) {
  int t = config_free_table_number();
  set_config_table_entry_short(t, "MODE", "WIRE", 1, nullptr, nullptr, nullptr, 0, 0, 0);
  set_config_table_entry_short(t, "MODE", "SHADE", 2, nullptr, nullptr, nullptr, 0, 0, 0);
  set_config_table_entry_short(t, "MODE", "#EXCEPT", 3, nullptr, nullptr, nullptr, 0, 0, 0);
  set_config_table_entry_short(t, "SWITCH", "#INT", 0, nullptr, nullptr, nullptr, 0, 0, 0);
  set_config_table_entry_short(t, "SWITCH", "ON", 1, nullptr, nullptr, nullptr, 0, 0, 0);
  set_config_table_entry_short(t, "COLOR", "RED", 1, nullptr, nullptr, nullptr, 0, 0, 0);
  const config_option_row* rows = config_table_get(t);
  int n = config_table_rows(t);
  struct Case {
    const wchar16* keyword;
    const wchar16* value;
    int row;
    int exact;
  };
  // Rows count from 0 in order of declaration. "hidden" matches no named MODE value and gets the
  // #EXCEPT row 2, with exact 0. "ON" gets row 3, since the #INT row stands before the ON row. An
  // unknown keyword gives -1, and a known one with an unlisted value gives -5.
  const Case kCases[] = {
      {u"mode", u"shade", 1, 1}, {u"MODE", u"hidden", 2, 0}, {u"switch", u"ON", 3, 0},
      {u"nothing", u"x", -1, 1}, {u"color", u"blue", -5, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.value, c.value + wstr_len(c.value)));
    // The lookup is given a writable copy of the keyword, not the literal itself.
    wchar16 keyword[CONF_NAME];
    wstr_copy(keyword, c.keyword);
    // Starts at a value no case expects, so a lookup that left it untouched would fail, even when
    // no row is found.
    int exact = -1;
    EXPECT_EQ(config_find_row(keyword, c.value, rows, n, &exact), c.row);
    EXPECT_EQ(exact, c.exact);
  }
}

TEST_F(OptionTables, CurrentValuesAsText) {
  int t = config_free_table_number();
  set_config_table_entry_short(t, "ANSWER", "#INT", 0, nullptr, answer_42, nullptr, 1, 0, 0);
  set_config_table_entry_short(t, "LONG_TEXT", "#MULTISTR", 0, nullptr, answer_text, nullptr, 1, 0, 0);
  // Both MODE rows share a getter that answers 2. The row whose id is 2 supplies the text, hence
  // SHADE.
  set_config_table_entry_short(t, "MODE", "WIRE", 1, nullptr, answer_id_2, nullptr, 1, 0, 0);
  set_config_table_entry_short(t, "MODE", "SHADE", 2, nullptr, answer_id_2, nullptr, 1, 0, 0);
  set_config_table_entry_short(t, "NO_GET", "#INT", 0, nullptr, nullptr, nullptr, 0, 0, 0);
  wchar16 number[64];
  EXPECT_EQ(S(config_option_value(t, u"answer", nullptr, number)), u"42");
  EXPECT_EQ(S(config_option_value(t, u"MODE", nullptr, number)), u"SHADE");
  EXPECT_EQ(config_option_value(t, u"NO_GET", nullptr, number), nullptr);
  EXPECT_EQ(config_option_value(t, u"MISSING", nullptr, number), nullptr);
  EXPECT_STREQ(config_option_value_narrow(t, u"ANSWER", nullptr), "42");
  // A filter that answers 0 hides the value, and the result is null as for a missing option.
  auto refuse = [](const wchar16*, const wchar16*) { return 0; };
  EXPECT_EQ(config_option_value(t, u"ANSWER", refuse, number), nullptr);
  // The text is longer than the 64-character number buffer and still comes back whole.
  std::u16string hundred(100, 'h');
  g_text = hundred.c_str();
  EXPECT_EQ(S(config_option_value(t, u"LONG_TEXT", nullptr, number)), hundred);
}

TEST_F(OptionTables, MainTableEntriesAndSessionValues) {
  // Table 0 lives for the process: one keyword of its own per test.
  set_config_table_entry(0, "tab_answer", "#INT", 0, remember, answer_42, nullptr, 1, 0, 0, nullptr, 5);
  set_config_table_entry(0, "tab_text", "#MULTISTR", 0, remember, answer_text, nullptr, 1, 0, 0,
                         nullptr, 0);
  // Room for 80 characters and the terminator. A text of 100 is cut to 80 and reported with -6.
  wchar16 out[81];
  EXPECT_EQ(config_get_option_entry(u"TAB_ANSWER", out), 0);
  EXPECT_EQ(S(out), u"42");
  std::u16string hundred(100, 'h');
  g_text = hundred.c_str();
  EXPECT_EQ(config_get_option_entry(u"TAB_TEXT", out), -6);
  EXPECT_EQ(S(out), hundred.substr(0, 80));
  EXPECT_EQ(config_get_option_entry(u"TAB_MISSING", out), -4);
  // The same missing keyword gives -5 here and -4 from the plain call, so callers can't treat the
  // two alike.
  EXPECT_EQ(config_get_option_entry_code(u"TAB_MISSING", out), -5);
  EXPECT_EQ(config_get_option_entry(nullptr, out), -2);
  wchar16(*values)[260] = nullptr;
  int count = 0;
  EXPECT_EQ(config_option_values(u"TAB_ANSWER", &values, &count), 0);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(S(values[0]), u"42");

  EXPECT_EQ(config_option_set_session(u"tab_answer", u"17"), 0);
  EXPECT_EQ(g_set_value, u"17");
  // The 5 comes from the declaration, not from the session call.
  EXPECT_EQ(g_set_user, 5);
  EXPECT_EQ(config_option_set_session_low(u"tab_answer", u""), -2);
  EXPECT_EQ(config_option_set_session_low(u"tab_none", u"1"), -4);
}

}  // namespace
