// The m72 value union: its descriptor, modifiers that select a case against
// setters that only store, and what a reply may give for it.
#include "servertypes/nd_value_m72/nd_value_m72.h"

#include <gtest/gtest.h>

#include <string>

#include "servertypes/tests/st_test_support.h"

namespace {

using namespace nd_value_m72;
using Value = sttest::LiveBalanced;

TEST_F(Value, SimpleValueDescriptor) {
  xrttiunion* u = SimpleValue_M72::_rtti();
  EXPECT_STREQ(u->discriminator()->nameRef().narrowText(), "discr");
  const char* const kCases[] = {"Bool", "Integer", "Real", "String", "TimeString"};
  ASSERT_EQ(u->caseCount(), 5);
  for (xint i = 0; i < 5; ++i) {
    EXPECT_EQ(u->labelAt(i), i + 1);
    EXPECT_STREQ(u->caseAt(i)->nameRef().narrowText(), kCases[i]);
  }
  EXPECT_STREQ(u->caseFor(3, false)->nameRef().narrowText(), "Real");
  EXPECT_EQ(u->caseFor(6, false), nullptr);
  EXPECT_EQ(u->caseFor(0, false), nullptr);
}

TEST_F(Value, ModifiersSelectSettersStore) {
  xptr<SimpleValue_M72_i> v(SimpleValue_M72::_create());
  EXPECT_EQ(v->discr(), XINT_UNSET);
  EXPECT_TRUE(v->String().isNull());
  EXPECT_TRUE(v->TimeString().isNull());
  v->selectReal(2.5);
  EXPECT_EQ(v->discr(), 3);
  v->Integer(9);
  EXPECT_EQ(v->discr(), 3);
  EXPECT_EQ(v->Real(), 2.5);
  EXPECT_EQ(v->Integer(), 9);
  v->selectString("on");
  EXPECT_EQ(v->discr(), 4);
  EXPECT_STREQ(v->String().narrowText(), "on");
  v->selectTimeString("1700000000000");
  EXPECT_EQ(v->discr(), 5);
  v->selectBool(1);
  EXPECT_EQ(v->discr(), 1);
  v->selectString(nullptr);
  EXPECT_TRUE(v->String().isNull());

  // The value's attributes are read-write on its interface.
  xptr<Value_M72> value(Value_M72::_create());
  value->Value(v);
  value->DoubleEpsilon(1e-9);
  EXPECT_EQ(value->Value().get(), static_cast<SimpleValue_M72*>(v.get()));
  EXPECT_EQ(value->DoubleEpsilon(), 1e-9);
  sttest::roundTrip(xanyFromObject(value.get()), "value");
}

TEST_F(Value, SimpleValueReplies) {
  struct Case {
    const char* name;
    const char* children;
    const char* error;
  };
  const Case kCases[] = {
      {"integer case", "<discr>2</discr><Integer>5</Integer>", ""},
      {"case without discr",
       "<Integer>5</Integer>", "Discriminator element must be specified for union \"nd_value_m72::SimpleValue_M72\""},
      {"label 0", "<discr>0</discr>",
       "Discriminator value 0 selects no case of union type \"nd_value_m72::SimpleValue_M72\""},
      {"wrong kind", "<discr>1</discr><Bool xsi:type=\"xsd:int\">1</Bool>", "Value of kind int where bool is expected"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string text = sttest::envelope(std::string("<nd_value_m72-SimpleValue_M72>") + c.children +
                                        "</nd_value_m72-SimpleValue_M72>\n");
    xany v;
    EXPECT_EQ(sttest::raised([&] { v = sttest::read(text); }), c.error);
    if (*c.error == '\0') {
      EXPECT_EQ(SimpleValue_M72::_narrow(v.toObject())->discr(), 2);
      EXPECT_EQ(SimpleValue_M72::_narrow(v.toObject())->Integer(), 5);
    }
  }
}

}  // namespace
