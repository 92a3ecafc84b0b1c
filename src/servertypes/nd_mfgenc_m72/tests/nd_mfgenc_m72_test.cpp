// The manufacturing encapsulation's read-write attributes.
#include "servertypes/nd_mfgenc_m72/nd_mfgenc_m72.h"

#include <gtest/gtest.h>

#include "servertypes/tests/st_test_support.h"

namespace {

using MfgEnc = sttest::LiveBalanced;

TEST_F(MfgEnc, InterfaceSetters) {
  xptr<nd_mfgenc_m72::MfgEnc_M72> enc(nd_mfgenc_m72::MfgEnc_M72::_create());
  EXPECT_TRUE(enc->MfgModelXML().isNull());
  enc->MfgModelXML("<mfg><op id=\"1\"/></mfg>");
  EXPECT_STREQ(enc->MfgModelXML().narrowText(), "<mfg><op id=\"1\"/></mfg>");
  xptr<stringseq> misc(stringseq::create());
  misc->append("a & b");
  enc->MiscData(misc);
  sttest::roundTrip(xanyFromObject(enc.get()), "mfgenc");
  enc->MfgModelXML(static_cast<const char*>(nullptr));
  EXPECT_TRUE(enc->MfgModelXML().isNull());
  enc->MfgModelXML("");
  EXPECT_FALSE(enc->MfgModelXML().isNull());
}

}  // namespace
