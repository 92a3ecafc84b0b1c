#include "zaz/cipstd/xkeep.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "zaz/cipstd/xrtti.h"

namespace {

xrttiobject* freshType() { return new xrttiobject; }

// What joins the kept list: objects made by new, also those made while the
// arguments of another's constructor are evaluated; never one on the stack.
TEST(Keep, ObjectsMadeByNewAreKeptUntilDeleted) {
  xrtti* const intType = xrttibasic::intType();  // made (and kept) at its first use
  const size_t before = xkeepCount();
  {
    xrttiobject onStack;
    xrttiattr alsoOnStack("a", intType, false, nullptr);
    EXPECT_EQ(xkeepCount(), before);
  }
  // The attribute's type is made between the attribute's allocation and its
  // constructor: both are kept.
  xrttiobject* type = nullptr;
  xrttiattr* attr = new xrttiattr("typed", type = freshType(), false, nullptr);
  EXPECT_EQ(xkeepCount(), before + 2);
  delete attr;
  EXPECT_EQ(xkeepCount(), before + 1);
  delete type;
  EXPECT_EQ(xkeepCount(), before);
  xkeepBlock(nullptr, nullptr);
  EXPECT_EQ(xkeepCount(), before);
}

// The unload frees every kept object and block, the runtime's own
// descriptors and registry among them. The process is done with them after,
// so it runs in a child.
TEST(KeepDeathTest, AnUnloadFreesEverythingKept) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        xrtti::registerType(freshType());
        static int released = 0;
        xkeepBlock(&released, [](void* r) { ++*static_cast<int*>(r); });
        xkeepArray(new xrttiattr*[3]);
        if (xkeepCount() < 4) std::_Exit(2);
        xkeepUnload();
        std::_Exit(xkeepCount() == 0 && released == 1 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
