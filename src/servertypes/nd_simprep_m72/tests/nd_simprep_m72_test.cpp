// The simplified representation: an absent component map, and map
// elements of the wrong type.
#include "servertypes/nd_simprep_m72/nd_simprep_m72.h"

#include <gtest/gtest.h>

#include "servertypes/tests/st_test_support.h"

namespace {

using namespace nd_simprep_m72;
using SimpRep = sttest::LiveBalanced;

TEST_F(SimpRep, RulesWithoutMap) {
  xany v = sttest::read(sttest::envelope(
      "<nd_simprep_m72-SimpRep_M72><Rules SOAP-ENC:arrayType=\"xsd:anyType[1]\"><entry>"
      "<RefDesignator SOAP-ENC:arrayType=\"xsd:int[2]\"><entry>4</entry><entry>2</entry></RefDesignator>"
      "<Action><Type>1</Type></Action></entry></Rules></nd_simprep_m72-SimpRep_M72>\n"));
  SimpRep_M72* rep = SimpRep_M72::_narrow(v.toObject());
  ASSERT_NE(rep, nullptr);
  EXPECT_TRUE(rep->RefDesig_Comp_Map().isNull());
  ASSERT_EQ(rep->Rules()->getarraysize(), 1);
  xptr<SimpRepRule_M72> rule = rep->Rules()->get(0);
  ASSERT_EQ(rule->RefDesignator()->count(), 2);
  EXPECT_EQ(rule->Action()->Type(), 1);
  EXPECT_EQ(rule->Action()->Rep(), XINT_UNSET);
}

TEST_F(SimpRep, MapElementsAreComponents) {
  xptr<ComponentDict> map(ComponentDict::_create());
  xptr<SimpRepAction_M72_i> action(SimpRepAction_M72::_create());
  xany wrong = xanyFromObject(static_cast<SimpRepAction_M72*>(action.get()));
  EXPECT_EQ(sttest::raised([&] {
              zazSoapTypeHandler::of(ComponentDict::_rtti())->setKey(static_cast<xobject*>(map.get()), "1.2", wrong);
            }),
            "ciplib::XTypeMismatch ndmoddeps_m72::Component_M72");
  EXPECT_EQ(map->getmapsize(), 0);
}

}  // namespace
