// The system parameters: built only in code, never from a message.
#include "servertypes/nd_sysparam_m72/nd_sysparam_m72.h"

#include <gtest/gtest.h>

#include "servertypes/tests/st_test_support.h"

namespace {

using SysParams = sttest::LiveBalanced;

TEST_F(SysParams, RegisteredWithoutSerializationHandler) {
  using nd_sysparam_m72::SystemParameters_M72;
  xrtti* t = xrtti::findType("nd_sysparam_m72::SystemParameters_M72");
  ASSERT_EQ(t, SystemParameters_M72::_rtti());
  EXPECT_EQ(t->getProperty("s11n"), nullptr);
  EXPECT_EQ(sttest::raised([] {
              sttest::read(sttest::envelope("<nd_sysparam_m72-SystemParameters_M72/>\n"));
            }),
            "Missing serialization RTTI for structure type \"nd_sysparam_m72::SystemParameters_M72\"");
  // The parameters' own types decode as usual.
  EXPECT_NE(nd_parameter_m72::ParamSet_M72::_rtti()->getProperty("s11n"), nullptr);

  xptr<nd_parameter_m72::ParamSet_M72> set(nd_parameter_m72::ParamSet_M72::_create());
  xptr<SystemParameters_M72> sys(new nd_sysparam_m72::SystemParameters_M72_i(set));
  EXPECT_EQ(sys->Parameters().get(), set.get());
  EXPECT_EQ(SystemParameters_M72::_rtti()->findAttr("Parameters", false)->value(sys.get()).toObject(),
            static_cast<xobject*>(set.get()));
}

}  // namespace
