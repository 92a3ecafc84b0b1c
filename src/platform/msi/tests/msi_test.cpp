#include "platform/msi/msi.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class MsiTest : public ::testing::Test {
 protected:
  void SetUp() override { h_ = zmsi_create_session(); }
  void TearDown() override { zmsi_close_handle(h_); }
  MSIHANDLE h_ = 0;
};

TEST_F(MsiTest, ConditionsEvaluate) {
  zmsi_set_property(h_, "Installed", "00:00:00");
  zmsi_set_property(h_, "VersionNT", "600");
  zmsi_set_property(h_, "Zero", "0");
  zmsi_set_property(h_, "Name", "abc");
  zmsi_set_property(h_, "Neg", "-5");
  zmsi_set_feature_states(h_, "Complete", INSTALLSTATE_LOCAL, INSTALLSTATE_ABSENT);
  struct Case {
    const char* condition;
    int want;
  } const kCases[] = {
      {"Installed", 1},
      {"NOT Installed", 0},
      {"not Missing", 1},
      {"Missing", 0},
      {"VersionNT", 1},
      {"NOT VersionNT", 0},
      {"Zero", 1},  // a property with a value is true
      {"0", 0},
      {"7", 1},
      {"VersionNT = 600", 1},
      {"VersionNT=0600", 1},
      {"VersionNT <> 600", 0},
      {"Neg = -5", 1},
      {"Name = \"abc\"", 1},
      {"Name = \"ABC\"", 0},
      {"Name <> \"abc\"", 0},
      {"Name = 3", 0},
      {"Name <> 3", 1},
      {"VersionNT = \"600\"", 1},
      {"VersionNT = \"0600\"", 0},  // texts compare as texts
      {"Missing = \"\"", 1},
      {"&Complete=2", 1},
      {"&Complete = 3", 0},
      {"!Complete=3", 1},
      {"&Other = -1", 1},
      {"&Complete=2 AND NOT Installed", 0},
      {"&Complete=2 OR NOT Installed", 1},
      {"NOT Installed OR VersionNT AND Zero", 1},
      {"NOT (Installed OR VersionNT)", 0},
      {"(Missing OR Name) and (VersionNT = 600)", 1},
      {"NOT NOT Installed", 1},
      {"Installed AND", 0},
      {"(Installed", 0},
      {"Installed)", 0},
      {"Name = \"abc", 0},
      {"VersionNT > 500", 0},
      {"= 3", 0},
      {"", 0},
      {"AND", 0},
      {"&", 0},
      {"12ab", 0},
      {"99999999999999999999999 = 1", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.condition);
    EXPECT_EQ(zmsi_evaluate_condition(h_, c.condition), c.want);
  }
  std::string deep(10000, '(');
  deep += "Installed" + std::string(10000, ')');
  EXPECT_EQ(zmsi_evaluate_condition(h_, deep.c_str()), MSICONDITION_FALSE) << "too deep";
  EXPECT_EQ(zmsi_evaluate_condition(h_ + 1000, "Installed"), MSICONDITION_FALSE);
}

TEST_F(MsiTest, PropertyReadsReportTheLengthNeeded) {
  const std::string value(300, 'x');
  zmsi_set_property(h_, "INSTALLDIR", value.c_str());
  char buf[256];
  uint32_t len = sizeof buf;
  EXPECT_EQ(zmsi_get_property(h_, "INSTALLDIR", buf, &len), ZMSI_E_MORE_DATA);
  EXPECT_EQ(len, 300u);
  EXPECT_EQ(std::string(buf), value.substr(0, 255));
  char big[301];
  len = sizeof big;
  EXPECT_EQ(zmsi_get_property(h_, "INSTALLDIR", big, &len), ZMSI_OK);
  EXPECT_EQ(len, 300u);
  EXPECT_EQ(std::string(big), value);
  len = 300;
  EXPECT_EQ(zmsi_get_property(h_, "INSTALLDIR", big, &len), ZMSI_E_MORE_DATA) << "no room for NUL";
  len = 0;
  EXPECT_EQ(zmsi_get_property(h_, "INSTALLDIR", nullptr, &len), ZMSI_OK);
  EXPECT_EQ(len, 300u);
  len = sizeof buf;
  EXPECT_EQ(zmsi_get_property(h_, "installdir", buf, &len), ZMSI_OK) << "names keep their case";
  EXPECT_EQ(len, 0u);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(zmsi_get_property(h_ + 1000, "INSTALLDIR", buf, &len), ZMSI_E_INVALID_HANDLE);
}

TEST_F(MsiTest, RunModes) {
  EXPECT_FALSE(zmsi_get_mode(h_, MSIRUNMODE_REBOOTATEND));
  EXPECT_EQ(zmsi_set_mode(h_, MSIRUNMODE_REBOOTATEND, true), ZMSI_OK);
  EXPECT_TRUE(zmsi_get_mode(h_, MSIRUNMODE_REBOOTATEND));
  EXPECT_EQ(zmsi_set_mode(h_, MSIRUNMODE_REBOOTATEND, false), ZMSI_OK);
  EXPECT_FALSE(zmsi_get_mode(h_, MSIRUNMODE_REBOOTATEND));
  EXPECT_EQ(zmsi_set_mode(h_ + 1000, 6, true), ZMSI_E_INVALID_HANDLE);
}

}  // namespace
