// The m72 parameters as the server session builds them: a definition from
// 16-bit texts with its own owner, a parameter set filled by add, and the
// access table of plain integers.
#include "servertypes/nd_parameter_m72/nd_parameter_m72.h"

#include <gtest/gtest.h>

#include <string>

#include "servertypes/tests/st_test_support.h"

namespace {

using namespace nd_parameter_m72;
using Params = sttest::LiveBalanced;

xptr<ParameAccessTbl> accessTable() {
  xptr<ParameAccessTbl> t(ParameAccessTbl::_create());
  t->set("1", 1);
  return t;
}

xptr<ParameterDef_M72> definition(const char16_t* name, const char16_t* dbName) {
  return xptr<ParameterDef_M72>(new ParameterDef_M72_i(name, dbName, 2, accessTable(), 4, nullptr, nullptr, 1));
}

TEST_F(Params, DefinitionFromTheServerSession) {
  xptr<ParameterDef_M72> d = definition(u"PTC_NAME", nullptr);
  EXPECT_STREQ(d->DrovikName().narrowText(), "PTC_NAME");
  EXPECT_TRUE(d->DBName().isNull());
  EXPECT_TRUE(d->Default().isNull());
  EXPECT_TRUE(d->Restriction().isNull());
  EXPECT_EQ(d->ValueType(), 4);
  EXPECT_EQ(d->IsSystemParameter(), 1);
  ASSERT_FALSE(d->DefinitOwner().isNull());
  EXPECT_EQ(d->DefinitOwner()->Name(), 2);
  xint one = 0;
  ASSERT_TRUE(d->AccessTbl()->get("1", one));
  EXPECT_EQ(one, 1);
  xptr<ParameterDef_M72> named = definition(u"PTC_NAME", u"Name\u00e9");
  EXPECT_TRUE(named->DBName().equalsWide(u"Name\u00e9"));
}

TEST_F(Params, ParamSetAdd) {
  xptr<ParamSet_M72> set(ParamSet_M72::_create());
  EXPECT_TRUE(set->Parameters().isNull());
  xptr<ParameterDef_M72> def = definition(u"A", u"a");
  std::vector<Parameter_M72*> added;
  for (int i = 0; i < 3; ++i) {
    xptr<Parameter_M72> p(new Parameter_M72_i(def, nullptr));
    added.push_back(p.get());
    set->add(p);
    EXPECT_EQ(p->refCount(), 2) << "the set's hold and ours";
  }
  xptr<ParamArray> array = set->Parameters();
  ASSERT_FALSE(array.isNull());
  ASSERT_EQ(array->getarraysize(), 3);
  for (xint i = 0; i < 3; ++i) {
    EXPECT_EQ(array->get(i).get(), added[i]);
    EXPECT_EQ(array->get(i)->refCount(), 2) << "the array's hold and the get's";
  }
  EXPECT_EQ(array->get(0)->Definition().get(), def.get());
  sttest::roundTrip(xanyFromObject(set.get()), "parameter set");
}

TEST_F(Params, AccessTableOfPlainIntegers) {
  xrttidictionary* t = ParameAccessTbl::_rtti();
  EXPECT_STREQ(t->nameRef().narrowText(), "nd_parameter_m72::ParameAccessTbl");
  EXPECT_EQ(t->valueType(), xrttibasic::intType());
  EXPECT_EQ(xrtti::findType("nd_parameter_m72::ParameAccessTbl"), t);
  xptr<ParameAccessTbl> a = accessTable();
  a->set("2", 7);
  sttest::roundTrip(xanyFromObject(a.get()), "access table");
  zazSoapTypeHandler* h = zazSoapTypeHandler::of(t);
  ASSERT_NE(h, nullptr);
  xany text;
  text.assignText("7");
  EXPECT_EQ(sttest::raised([&] { h->setKey(static_cast<xobject*>(a.get()), "3", text); }),
            "Value of kind string where int is expected");
}

}  // namespace
