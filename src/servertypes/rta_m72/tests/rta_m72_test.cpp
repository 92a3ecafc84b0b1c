// The run-time adapter types: registered names with empty attribute lists
// and nothing a message could build.
#include "servertypes/rta_m72/rta_m72.h"

#include <gtest/gtest.h>

namespace {

TEST(RtaTypes, RegisteredNamesOnly) {
  for (const char* name : {"rta_m72::RTA_IntegrateInfo_M72", "rta_m72::RTA_ModelStateInfo_M72",
                           "rta_m72::RunTimeAdapter_M72"}) {
    SCOPED_TRACE(name);
    xrttistruct* t = xrttistruct::_cast(xrtti::findType(name));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->attrCount(), 0);
    EXPECT_EQ(t->baseCount(), 0);
    EXPECT_TRUE(t->isRefCounted());
    EXPECT_EQ(t->getProperty("s11n"), nullptr);
  }
}

}  // namespace
