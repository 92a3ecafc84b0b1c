// The m72 family table: descriptors reached from either side of the
// instance/sequence cycle, the cell-value dictionary's element byte, absent
// optional members and elements of the wrong type.
#include "servertypes/nd_famtable_m72/nd_famtable_m72.h"

#include <gtest/gtest.h>

#include "servertypes/tests/st_test_support.h"

namespace {

using namespace nd_famtable_m72;

// Asked first in its own process (each test runs alone).
TEST(FamTableDescriptors, InstanceSeqAskedFirst) {
  xrttisequence* seq = InstanceSeq_M72::_rtti();
  xrttistruct* inst = xrttistruct::_cast(seq->elementType());
  ASSERT_NE(inst, nullptr);
  EXPECT_EQ(inst, Instance_M72::_rtti());
  EXPECT_EQ(inst->findAttr("Children", false)->type(), seq);
  EXPECT_STREQ(inst->nameRef().narrowText(), "nd_famtable_m72::Instance_M72");
}

using FamTable = sttest::LiveBalanced;

TEST_F(FamTable, ElementBytes) {
  EXPECT_TRUE(ValueDict_M72::_rtti()->flag());
  EXPECT_FALSE(InstanceSeq_M72::_rtti()->flag());
  EXPECT_FALSE(ItemSeq_M72::_rtti()->flag());
}

TEST_F(FamTable, AbsentMembersAndWrongElements) {
  xany v = sttest::read(sttest::envelope(
      "<nd_famtable_m72-Instance_M72><Name>gear</Name><IsLocked>true</IsLocked></nd_famtable_m72-Instance_M72>\n"));
  Instance_M72* i = Instance_M72::_narrow(v.toObject());
  ASSERT_NE(i, nullptr);
  EXPECT_STREQ(i->Name().narrowText(), "gear");
  EXPECT_EQ(i->IsLocked(), 1);
  EXPECT_EQ(i->IsVerified(), XBOOL_UNSET);
  EXPECT_TRUE(i->CellValues().isNull());
  EXPECT_TRUE(i->CellComments().isNull());
  EXPECT_TRUE(i->Items().isNull());
  EXPECT_TRUE(i->Children().isNull());

  xptr<ValueDict_M72> cells(ValueDict_M72::_create());
  xptr<Item_M72_i> item(Item_M72::_create());
  xany wrong = xanyFromObject(static_cast<Item_M72*>(item.get()));
  EXPECT_EQ(sttest::raised([&] {
              zazSoapTypeHandler::of(ValueDict_M72::_rtti())->setKey(static_cast<xobject*>(cells.get()), "k", wrong);
            }),
            "ciplib::XTypeMismatch nd_value_m72::Value_M72");
  EXPECT_EQ(cells->getmapsize(), 0);
}

}  // namespace
