// The m72 model with a family table nested several levels, parameters and
// dependencies, written and read back.
#include "servertypes/ndmodel_m72/ndmodel_m72.h"

#include <gtest/gtest.h>

#include <string>

#include "servertypes/tests/st_test_support.h"

namespace {

using namespace nd_famtable_m72;
using Model = sttest::LiveBalanced;

// Builds a full binary tree by recursion and returns its root. The argument levels counts the
// generations still to come below this instance, so 4 gives 1 + 2 + 4 + 8 + 16 = 31 instances.
// Child k appends "." and k to its parent's name, which makes a name spell out the way down from
// the root.
xptr<Instance_M72> instance(const std::string& name, int levels) {
  xptr<Instance_M72_i> i(Instance_M72::_create());
  i->Name(xstring(name.c_str()));
  i->AsStoredName(xstring((name + ".prt").c_str()));
  i->IsLocked(0);
  i->IsExtLocked(0);
  i->IsVerified(1);
  xptr<nd_value_m72::SimpleValue_M72_i> sv(nd_value_m72::SimpleValue_M72::_create());
  sv->selectInteger(levels);
  xptr<nd_value_m72::Value_M72> value(nd_value_m72::Value_M72::_create());
  value->Value(sv);
  xptr<ValueDict_M72> cells(ValueDict_M72::_create());
  cells->set("d0", value);
  i->CellValues(cells);
  xptr<Item_M72_i> item(Item_M72::_create());
  item->Name(xstring("d0"));
  item->Type(1);
  item->Attribute(0);
  xptr<ItemSeq_M72> items(ItemSeq_M72::_create());
  items->append(item);
  i->Items(items);
  // At 0 the recursion ends and Children is never set. The test below relies on this when it
  // expects a null sequence at the deepest instance.
  if (levels > 0) {
    xptr<InstanceSeq_M72> children(InstanceSeq_M72::_create());
    for (int k = 0; k < 2; ++k) children->append(instance(name + "." + std::to_string(k), levels - 1));
    i->Children(children);
  }
  return xptr<Instance_M72>(i);
}

TEST_F(Model, NestedFamilyTableRoundTrip) {
  xptr<ndmodel_m72::Model_M72_i> m(ndmodel_m72::Model_M72::_create());
  xptr<ndmoddeps_m72::ModelDescriptor_M72_i> d(ndmoddeps_m72::ModelDescriptor_M72::_create());
  d->Name(xstring("bracket"));
  d->Type(xstring("prt"));
  d->RevNum(2);
  m->Descriptor(d);
  m->Verified(1);
  xptr<FamilyTable_M72> ft(FamilyTable_M72::_create());
  ft->TopParent(instance("top", 4));
  m->FamTable(ft);
  xptr<nd_parameter_m72::ParamSet_M72> params(nd_parameter_m72::ParamSet_M72::_create());
  // None of this parameter's members is set, so the round trip also covers an object left as it
  // was created.
  params->add(xptr<nd_parameter_m72::Parameter_M72>(nd_parameter_m72::Parameter_M72::_create()));
  m->Parameters(params);
  xptr<ndmoddeps_m72::DependencySet_M72> deps(ndmoddeps_m72::DependencySet_M72::_create());
  xptr<ndmoddeps_m72::Dependency_M72_i> dep(ndmoddeps_m72::Dependency_M72::_create());
  dep->DepType(0x20);
  // This is the same descriptor object the model holds, so the object graph has two ways to it and
  // is not a plain tree.
  dep->ToModelDescriptor(d);
  deps->append(dep);
  xptr<ndmoddeps_m72::ModelDependencies_M72_i> md(ndmoddeps_m72::ModelDependencies_M72::_create());
  md->Dependencies(deps);
  m->Dependencies(md);

  std::string text = sttest::roundTrip(xanyFromObject(static_cast<ndmodel_m72::Model_M72*>(m.get())), "m72 model");
  xany back = sttest::read(text);
  xptr<Instance_M72> at = ndmodel_m72::Model_M72::_narrow(back.toObject())->FamTable()->TopParent();
  // Four steps, each to the second child, lead from "top" over "top.1" and "top.1.1" to
  // "top.1.1.1.1", a leaf.
  for (int level = 4; level > 0; --level) at = at->Children()->get(1);
  EXPECT_STREQ(at->Name().narrowText(), "top.1.1.1.1");
  EXPECT_TRUE(at->Children().isNull());
}

}  // namespace
