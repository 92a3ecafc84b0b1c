// Language selection from the environment, from data files and by force.
#include "coretools/lang.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "coretools/codeset_int.h"
#include "basictk/report/dbg_err.h"

namespace {

// Saves and restores the variables the language layer reads and writes.
class LangTest : public ::testing::Test {
 protected:
  // Each value is copied into a string before unsetenv, because the pointer from getenv may not
  // outlive a change to the environment. A nullopt entry records "was not set", which TearDown
  // must tell apart from an empty value.
  void SetUp() override {
    for (const char* v : kVars) {
      const char* value = std::getenv(v);
      saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
      unsetenv(v);
    }
    // lang_set_mode hands back the mode it replaces, so it has to run before anything else here
    // changes the mode. TearDown puts that value back.
    mode_ = lang_set_mode(0);
    lang_test_reset();
  }
  // The environment goes back first and the saved mode last, after the reset, so that the reset
  // cannot undo the mode.
  void TearDown() override {
    for (size_t i = 0; i < saved_.size(); ++i) {
      if (saved_[i])
        setenv(kVars[i], saved_[i]->c_str(), 1);
      else
        unsetenv(kVars[i]);
    }
    lang_test_reset();
    lang_set_mode(mode_);
    std::setlocale(LC_ALL, "C");
  }
  static constexpr const char* kVars[] = {"VYK_LANG", "LANG", "LC_ALL", "CUSTOM_LOCALE_IS_MULTIBYTE",
                                          "CUSTOM_LOCALE_TEXT_DIR"};
  // Runs parallel to kVars: entry i belongs to kVars[i], so both loops must go through the names
  // in the same order.
  std::vector<std::optional<std::string>> saved_;
  int mode_ = 0;
};

// A null value removes the variable. In a table of cases this also clears what the row before had
// set.
void set_or_unset(const char* name, const char* value) {
  if (value)
    setenv(name, value, 1);
  else
    unsetenv(name);
}

// Each row gives the three variables, the expected mode and the value LANG holds afterwards. In
// the first row VYK_LANG "japanese" beats LANG "german": the mode is 1 and LANG itself is
// overwritten with "japanese". The two xx_YY rows differ only in CUSTOM_LOCALE_IS_MULTIBYTE, which
// turns mode 11 into 6.
TEST_F(LangTest, EnvironmentPicksTheMode) {
  struct Case {
    const char* name;
    const char* vyk_lang;
    const char* lang;
    const char* custom_mb;
    int mode;
    // Null means that LANG must still be unset after the call, not that it goes unchecked.
    const char* lang_after;
  };
  const Case kCases[] = {
      {"VYK_LANG wins and is exported", "japanese", "german", nullptr, 1, "japanese"},
      {"LANG in any case", nullptr, "Hebrew", nullptr, 12, "Hebrew"},
      {"short name", nullptr, "CHS", nullptr, 10, "CHS"},
      {"unknown single-byte", nullptr, "xx_YY", nullptr, 11, "xx_YY"},
      {"unknown multibyte", nullptr, "xx_YY", "TRUE", 6, "xx_YY"},
      {"blank VYK_LANG is ignored", "  ", "korean", nullptr, 8, "korean"},
      {"blank LANG", nullptr, " ", nullptr, 0, " "},
      {"nothing set", nullptr, nullptr, nullptr, 0, nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    lang_test_reset();
    set_or_unset("VYK_LANG", c.vyk_lang);
    set_or_unset("LANG", c.lang);
    set_or_unset("CUSTOM_LOCALE_IS_MULTIBYTE", c.custom_mb);
    lang_init_from_env();
    EXPECT_EQ(lang_get_mode(), c.mode);
    EXPECT_EQ(lang_get_is_japanese(), c.mode == 1);
    const char* lang = std::getenv("LANG");
    if (c.lang_after)
      EXPECT_STREQ(lang, c.lang_after);
    else
      EXPECT_EQ(lang, nullptr);
    // A null locale argument only queries. The numeric category has to stay "C", since another one
    // could change the decimal point that printf and strtod use.
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  }
}

// The first queries of a program that skipped start-up set the mode up
// once: a query on another thread waits for it and never sees the mode
// half set up. Nothing may have asked for the mode before this test (a
// process of its own).
TEST(LangSetUp, FirstQueriesOnSeveralThreadsAllSeeTheMode) {
  // This is a plain TEST because the fixture's SetUp calls lang_set_mode, which would touch the
  // mode before the threads do.
  const char* saved = std::getenv("VYK_LANG");
  std::string keep = saved ? saved : "";
  setenv("VYK_LANG", "german", 1);
  int seen[4] = {-1, -1, -1, -1};
  std::vector<std::thread> threads;
  // Each thread writes its own element of seen, and the elements are read only after the joins, so
  // the results need no lock.
  for (int& s : seen) threads.emplace_back([&s] { s = lang_get_mode(); });
  for (std::thread& t : threads) t.join();
  for (int s : seen) EXPECT_EQ(s, LANG_GERMAN);
  if (saved)
    setenv("VYK_LANG", keep.c_str(), 1);
  else
    unsetenv("VYK_LANG");
  lang_set_mode(0);
  std::setlocale(LC_ALL, "C");
}

// After lang_force_c a known name such as "japanese" still yields mode 0, even when the
// environment is read again, while the unknown xx_YY is still taken as generic mode 11.
TEST_F(LangTest, ForcedCHoldsForKnownNames) {
  setenv("LANG", "japanese", 1);
  lang_force_c();
  EXPECT_TRUE(lang_forced_c());
  EXPECT_EQ(lang_get_mode(), 0);
  EXPECT_STREQ(std::getenv("VYK_LANG"), "C");
  EXPECT_STREQ(std::getenv("LC_ALL"), "C");
  // The forced "C" in VYK_LANG would win over LANG, so it is removed to let LANG decide in the
  // next call.
  unsetenv("VYK_LANG");
  setenv("LANG", "japanese", 1);
  lang_init_from_env();
  EXPECT_EQ(lang_get_mode(), 0);
  setenv("LANG", "xx_YY", 1);
  lang_init_from_env();
  EXPECT_EQ(lang_get_mode(), 11);
}

TEST_F(LangTest, ForceDefault) {
  setenv("LANG", "korean", 1);
  lang_force_default();
  EXPECT_STREQ(std::getenv("LANG"), "usascii");
  EXPECT_EQ(lang_get_mode(), 0);
}

// The lookup has two failure values: -1 for null or an unknown name, and -2 for a name that holds
// nothing but blanks.
TEST_F(LangTest, NamesAndRows) {
  EXPECT_EQ(lang_value_of_name(nullptr), -1);
  EXPECT_EQ(lang_value_of_name(""), -2);
  EXPECT_EQ(lang_value_of_name(" \t"), -2);
  EXPECT_EQ(lang_value_of_name("\xB0\xA1"), -2);  // bytes from 0x80 count as blank
  EXPECT_EQ(lang_value_of_name("klingon"), -1);
  EXPECT_EQ(lang_value_of_name("CHS"), 10);
  EXPECT_EQ(lang_value_of_name("chinese-traditional"), 9);
  EXPECT_EQ(lang_locale_count(), 20);
  EXPECT_STREQ(lang_locale_find(4).name, "russian");
  // An unknown value gives a row with an empty name, so the name can be read without a null check.
  EXPECT_STREQ(lang_locale_find(99).name, "");
  EXPECT_TRUE(lang_locale_known(12));
  EXPECT_FALSE(lang_locale_known(13));
  EXPECT_EQ(lang_ext_language_value("GENERIC_LANG_SB"), 11);
  EXPECT_EQ(lang_ext_language_value("japanese"), -1);  // keywords are exact
  testing::internal::CaptureStdout();
  lang_locale_init();
  EXPECT_NE(testing::internal::GetCapturedStdout().find("already initialized"), std::string::npos);
}

TEST_F(LangTest, ModeProperties) {
  struct Case {
    int mode, codepage, multibyte, hebrew, generic;
  };
  const Case kCases[] = {{0, 0, 0, 0, 0},  {1, 932, 1, 0, 0}, {6, 0, 1, 0, 1},   {8, 949, 1, 0, 0},
                         {9, 950, 1, 0, 0}, {10, 936, 1, 0, 0}, {11, 0, 0, 0, 1}, {12, 0, 0, 1, 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.mode);
    EXPECT_EQ(lang_codepage_of_mode(c.mode), c.codepage);
    EXPECT_EQ(lang_mode_is_multibyte(c.mode), c.multibyte);
    EXPECT_EQ(lang_mode_is_hebrew(c.mode), c.hebrew);
    EXPECT_EQ(lang_mode_is_generic(c.mode), c.generic);
  }
  lang_set_mode(9);
  // Here -1 stands for the current mode, which was just set to 9, hence code page 950.
  EXPECT_EQ(lang_codepage_of_mode(-1), 950);
}

// The directory is given out only in a generic mode: with the same variable set, mode 0 returns 0
// and mode 11 returns 1.
TEST_F(LangTest, GenericTextDirectory) {
  char dir[32] = "";
  setenv("CUSTOM_LOCALE_TEXT_DIR", "txt", 1);
  lang_set_mode(0);
  EXPECT_EQ(lang_generic_text_dir(dir), 0);
  lang_set_mode(11);
  EXPECT_EQ(lang_generic_text_dir(dir), 1);
  EXPECT_STREQ(dir, "txt");
  // 32 characters and the terminator need 33 bytes, one more than dir holds, so the call must
  // refuse the value.
  setenv("CUSTOM_LOCALE_TEXT_DIR", std::string(32, 'd').c_str(), 1);
  EXPECT_EQ(lang_generic_text_dir(dir), 0);
}

// A process in mode 0 takes on the file's language where the call succeeds with a locale: loading
// 1 leaves mode 1. A process that already has a language keeps it, so Korean loading Japanese
// returns 0 and stays at 8.
TEST_F(LangTest, FileLanguageOnLoadAndSave) {
  struct Case {
    const char* name;
    int process;
    bool save;
    int file;
    int result;
    int mode_after;
    int file_lang_after;  // -1: not checked
  };
  const Case kCases[] = {
      {"plain process loads japanese", 0, false, 1, 1, 1, -1},
      {"korean process loads japanese", 8, false, 1, 0, 8, -1},
      {"unknown file language", 0, false, 77, 0, 0, -1},
      {"plain process loads french", 0, false, 2, 0, 0, -1},
      {"generic multibyte needs no locale", 0, false, 6, 1, 0, -1},
      {"plain process saves korean", 0, true, 8, 1, 8, 8},
      {"korean process saves plain", 8, true, 0, 0, 8, 8},
      {"korean process saves chinese", 8, true, 10, 0, 8, 10},
      {"same language", 12, true, 12, 0, 12, 12},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    lang_set_mode(c.process);
    testing::internal::CaptureStdout();
    int r = c.save ? lang_check_file_save(c.file) : lang_check_file_load(c.file);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(lang_get_mode(), c.mode_after);
    if (c.file_lang_after >= 0) { EXPECT_EQ(lang_get_file_lang(), c.file_lang_after); }
    bool warned = out.find("Warning::") != std::string::npos;
    // A warning needs a process language, a different file language and a known file language. For
    // process 8 and file 1 all three hold; file 77 under process 0 stays quiet.
    EXPECT_EQ(warned, c.process != 0 && c.file != c.process && lang_locale_known(c.file));
  }
  // The same save, 10 under process 8, set the file language to 10 in the table above. With the
  // keep flag it stays 8.
  lang_set_mode(8);
  lang_set_keep_process_lang(1);
  testing::internal::CaptureStdout();
  lang_check_file_save(10);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(lang_get_file_lang(), 8);  // the process's language is kept
}

// With 1 as second argument a byte counts as Hebrew only in mode 12; with 0 the byte test ignores
// the mode. 0xDF lies just below the first accepted byte tested, 0xE0.
TEST_F(LangTest, HebrewLetters) {
  lang_set_mode(12);
  EXPECT_TRUE(lang_byte_is_hebrew(0xE0, 1));
  EXPECT_FALSE(lang_byte_is_hebrew(0xDF, 0));
  EXPECT_TRUE(wchar_is_hebrew(0x05D0, 1));
  lang_set_mode(0);
  EXPECT_FALSE(lang_byte_is_hebrew(0xE0, 1));
  EXPECT_TRUE(lang_byte_is_hebrew(0xE0, 0));
  EXPECT_FALSE(wchar_is_hebrew(0x05D0, 0));
}

// Only two lines of the file become rows: ja_JP and ko_KR. The first JAPANESE line is in another
// section, KLINGON is reported and skipped, and the closing brace ends the block before HEBREW.
// That makes 20 + 2 = 22 rows.
TEST_F(LangTest, ExtraLocaleTable) {
  const char* path = "vyk_i18n_test.res";
  FILE* f = std::fopen(path, "w");
  ASSERT_NE(f, nullptr);
  std::fputs(
      "! extra locales\n"
      "[OTHER]\n"
      "JAPANESE ignored_before_section\n"
      "[LOCALE]\n"
      "{UNIX}\n"
      "{WINDOWS}\n"
      "! a comment\n"
      "JAPANESE ja_JP\n"
      "KLINGON\ttlh\n"
      "KOREAN\tko_KR\n"
      "}\n"
      "HEBREW after_the_block\n",
      f);
  std::fclose(f);
  testing::internal::CaptureStdout();
  EXPECT_EQ(langLoadExtTbl(path, 1), 0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Unrecognized language \"KLINGON\" in vyk_i18n_test.res."), std::string::npos);
  EXPECT_EQ(lang_locale_count(), 22);
  EXPECT_EQ(lang_value_of_name("ja_JP"), 1);
  // The file spells it ko_KR, so this also shows that the lookup ignores case.
  EXPECT_EQ(lang_value_of_name("ko_kr"), 8);
  EXPECT_EQ(lang_value_of_name("after_the_block"), -1);
  EXPECT_EQ(lang_value_of_name("ignored_before_section"), -1);

  testing::internal::CaptureStdout();
  // With 0 the file replaces the table instead of adding to it: two rows are left, and the
  // built-in name "japanese" is no longer found.
  EXPECT_EQ(langLoadExtTbl(path, 0), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(lang_locale_count(), 2);
  EXPECT_EQ(lang_value_of_name("japanese"), -1);

  // A null path and a file that cannot be opened have different results, 100 and -1.
  EXPECT_EQ(langLoadExtTbl(nullptr, 1), 100);
  testing::internal::CaptureStdout();
  EXPECT_EQ(langLoadExtTbl("no_such_file.res", 1), -1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("could not be opened"), std::string::npos);
  std::remove(path);
}

// The same kind of write is made once while the language statics are shared and once after they
// are unshared. Only the first may be reported, and only because reports are switched on for the
// test.
TEST_F(LangTest, SharedStaticsReportWrites) {
  dbg_err_set_reports(1);
  mt_share_language();
  testing::internal::CaptureStdout();
  lang_set_mode(3);
  std::string shared = testing::internal::GetCapturedStdout();
  mt_unshare_language();
  testing::internal::CaptureStdout();
  lang_set_mode(2);
  std::string unshared = testing::internal::GetCapturedStdout();
  dbg_err_set_reports(0);
  EXPECT_NE(shared.find("continuing from serious error"), std::string::npos);
  EXPECT_EQ(unshared.find("continuing from serious error"), std::string::npos);
  EXPECT_EQ(lang_get_mode(), 2);  // the write is done in any case
}

}  // namespace
