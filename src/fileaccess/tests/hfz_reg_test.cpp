/*
 * Writes registry values and reads them back on three levels: calls that name the root key, calls
 * that work below Software\QOR of the current user, and vyk_reg calls whose target depends on the
 * debug code. The wrappers answer 1 for success and 0 for failure, whereas the zreg calls used to
 * inspect the stored value answer ZREG_OK. Values written early in a test are read, replaced or
 * deleted by its later lines.
 */
#include "fileaccess/hfz_reg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fileaccess/fversion.h"
#include "basictk/report/dbg_err.h"
#include "platform/registry/tests/registry_fixture.h"

namespace {

using HfzRegTest = RegistryDirTest;

TEST_F(HfzRegTest, DwordsAndStringsRoundTrip) {
  uint32_t got = 0;
  EXPECT_EQ(reg_get_dword(ZREG_LOCAL_MACHINE, "k\\sub", "n", &got), 0) << "nothing yet";
  ASSERT_EQ(reg_set_dword(ZREG_LOCAL_MACHINE, "k\\sub", "n", 0xA1B2C3D4u), 1);
  ASSERT_EQ(reg_get_dword(ZREG_LOCAL_MACHINE, "k\\sub", "n", &got), 1);
  EXPECT_EQ(got, 0xA1B2C3D4u);

  ASSERT_EQ(reg_set_string_value(ZREG_CURRENT_USER, "k", "s", 6, "hello"), 1);
  ASSERT_EQ(reg_set_string_value(ZREG_CURRENT_USER, "k", "e", 1, ""), 1);
  ASSERT_EQ(reg_set_string_value(ZREG_CURRENT_USER, "k", "far", 4000, "ab"), 1)
      << "a length past the NUL stops at it";
  struct Case {
    const char* value;
    int size;
    int result;
    const char* text;
  } const kCases[] = {
      {"s", 64, 1, "hello"},
      {"s", 6, 1, "hello"},
      {"s", 5, 0, ""},  // no room for the NUL
      {"e", 64, 0, ""}, // empty counts as not read
      {"far", 64, 1, "ab"},
      {"missing", 64, 0, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.value) + "/" + std::to_string(c.size));
    char buf[64];
    // The filler proves that a failed read still writes an empty text: without it, stale bytes
    // would pass for a result.
    memset(buf, 'x', sizeof buf);
    EXPECT_EQ(reg_get_string(ZREG_CURRENT_USER, "k", c.value, c.size, buf), c.result);
    EXPECT_STREQ(buf, c.text);
  }
  EXPECT_EQ(reg_get_dword(ZREG_CURRENT_USER, "k", "s", &got), 0) << "a string is no DWORD";
  char buf[8];
  EXPECT_EQ(reg_get_string(ZREG_LOCAL_MACHINE, "k\\sub", "n", sizeof buf, buf), 0)
      << "a DWORD is no string";
}

TEST_F(HfzRegTest, MakersKeyHoldsExpandableStrings) {
  char out[REG_QOR_BUFFER];
  ASSERT_EQ(reg_qor_set_string("App", "Home", "%HOME%/x"), 1);
  // Key and value names are found regardless of case, and the text comes back with %HOME%
  // unexpanded.
  ASSERT_EQ(reg_qor_get_string("app", "home", out), 1);
  EXPECT_STREQ(out, "%HOME%/x");
  ZregKey k = 0;
  ASSERT_EQ(zreg_open_key(ZREG_CURRENT_USER, "Software\\QOR\\App", &k), ZREG_OK);
  uint32_t type = 0;
  size_t size = 0;
  // A null data pointer asks for type and size only.
  ASSERT_EQ(zreg_query_value(k, "Home", &type, nullptr, &size), ZREG_OK);
  EXPECT_EQ(type, ZREG_EXPAND_SZ);
  zreg_close_key(k);
  EXPECT_EQ(reg_qor_get_string_at(ZREG_LOCAL_MACHINE, "App", "Home", out), 0);
  EXPECT_EQ(reg_qor_delete("App", "Home"), 1);
  // Nothing is left to delete, so the second call reports 0.
  EXPECT_EQ(reg_qor_delete("App", "Home"), 0);
  EXPECT_EQ(reg_qor_get_string("App", "Home", out), 0);
  EXPECT_STREQ(out, "");
  std::string long_key(1100, 'k');
  EXPECT_EQ(reg_qor_set_string(long_key.c_str(), "v", "t"), 0) << "over-long key paths are refused";
}

TEST_F(HfzRegTest, RegressionValuesMoveToTheirOwnKeyUnderDebugCode) {
  char buf[16];
  ASSERT_EQ(vyk_reg_set_string("Plain", "v", "normal"), 1);
  // The old code is kept so that it can be restored below. While 9129 is set, the key argument
  // "Plain" is passed over in favour of the regression key.
  int before = dbg_code_set(9129);
  ASSERT_EQ(vyk_reg_set_string("Plain", "v", "regress"), 1);
  ASSERT_EQ(vyk_reg_get_string("Plain", "v", buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "regress");
  char out[REG_QOR_BUFFER];
  ASSERT_EQ(reg_qor_get_string(vyk_reg_regtest_key(), "v", out), 1);
  EXPECT_STREQ(out, "regress");
  // The delete is redirected as well, so the "normal" value under "Plain" survives and is read
  // again once the code is restored.
  EXPECT_EQ(vyk_reg_delete("Plain", "v"), 1);
  EXPECT_EQ(reg_qor_get_string(vyk_reg_regtest_key(), "v", out), 0);
  dbg_code_set(before);
  ASSERT_EQ(vyk_reg_get_string("Plain", "v", buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "normal");
  EXPECT_EQ(vyk_reg_get_string("Plain", "v", buf, 6), 0) << "\"normal\" needs 7 bytes";
  EXPECT_EQ(vyk_reg_get_string("Plain", "v", buf, 7), 1);
}

}  // namespace
