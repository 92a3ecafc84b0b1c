// The r09 neutral data: the flags computed from the dependency type word,
// the parameter value union and what a reply may give for it, the
// name cast of the parameter set, values of the wrong kind and computed
// flags in a reply, and model trees nested through their family tables.
#include "servertypes/ndpobject_r09/ndpobject_r09.h"

#include <gtest/gtest.h>

#include <string>

#include "servertypes/tests/st_test_support.h"

namespace {

using namespace ndpobject_r09;
using R09 = sttest::LiveBalanced;

// Checks the masks and special values of kRules through the getters. The expected text has one
// digit for each flag, in the order given beside the field, so a failure shows at once which flag
// differs.
TEST_F(R09, DependencyFlagsFromTheTypeWord) {
  struct Case {
    xint depType;
    const char* flags;  // Required Dummy InstDummy Member BOM Suppressed Unplaced Generic Interchange
  };
  // 0x020A0000 shares bits with the required, member, BOM and unplaced masks but not with
  // 0x00008000 or 0x20, hence "100110100". Negative words count only as whole values: -5 and -6
  // have many mask bits set and still give no flag, while -1 to -4 match the special values.
  // 0x7FFFFFFF meets every mask that is not zero; the two dummy flags have mask 0 and come from -1
  // and -2 alone.
  const Case kCases[] = {
      {0x8000, "000111000"},     {0x20, "100000010"},      {0x10000000, "100100000"},
      {0x200000, "100000001"},   {-4, "100000000"},        {-3, "100000000"},
      {-2, "001000000"},         {-1, "010000000"},        {0, "000000000"},
      {-5, "000000000"},         {XINT_NULL, "000000000"}, {0x7FFFFFFF, "100111111"},
      {0x020A0000, "100110100"}, {-6, "000000000"},  // -6 holds mask bits
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.depType);
    xptr<Dependency_R09_i> d(Dependency_R09::_create());
    d->DepType(c.depType);
    EXPECT_EQ(sttest::dependencyFlags(d.get()), c.flags);
  }
}

TEST_F(R09, ComputedFlagsHaveRecordsButNoEntries) {
  xrttistruct* t = Dependency_R09::_rtti();
  // Eighteen is the nine stored attributes of kStored plus the nine computed flags. Just the
  // stored ones have a serialization entry, so the entry table counts 9.
  EXPECT_EQ(t->attrCount(), 18);
  const zazSoapEntryTable& e = zazSoapTypeHandler::of(t)->entries();
  // The loop below indexes the table up to 8, so a wrong count has to stop the test here.
  ASSERT_EQ(e.count(), 9);
  const char* const kStored[] = {"ToModelDescriptor", "ToModelNameAsStored", "ToLibraryNameAsStored",
                                 "ComponentId", "ComponentName", "DepType", "Count", "Parameters", "Reason"};
  for (xint i = 0; i < 9; ++i) EXPECT_STREQ(e.at(i)->name().narrowText(), kStored[i]);
  for (const char* flag : sttest::kDependencyFlagNames) {
    // A flag can be found by name through the type's attributes and is not optional there, yet the
    // entry table does not know it. Code that walks the attributes must therefore expect some
    // without an entry.
    ASSERT_NE(t->findAttr(flag, false), nullptr) << flag;
    EXPECT_FALSE(t->findAttr(flag, false)->isOptional()) << flag;
    EXPECT_EQ(e.find(flag), nullptr) << flag;
  }
  // Written without the flags; read back, they come from DepType again.
  xptr<Dependency_R09_i> d(Dependency_R09::_create());
  d->DepType(0x20);
  d->ToModelNameAsStored(xstring("gear.prt"));
  std::string text = sttest::roundTrip(xanyFromObject(static_cast<Dependency_R09*>(d.get())), "dependency");
  for (const char* flag : sttest::kDependencyFlagNames) EXPECT_EQ(text.find(flag), std::string::npos) << flag;
}

TEST_F(R09, ParamValueUnion) {
  xrttiunion* u = ParamValue_R09::_rtti();
  ASSERT_NE(u->discriminator(), nullptr);
  EXPECT_STREQ(u->discriminator()->nameRef().narrowText(), "discr");
  EXPECT_EQ(u->discriminator()->type(), xrttibasic::intType());
  const char* const kCases[] = {"StringValue", "IntValue", "BoolValue", "DoubleValue", "DateValue"};
  ASSERT_EQ(u->caseCount(), 5);
  for (xint i = 0; i < 5; ++i) {
    // Labels run from 0 to 4 and equal the position of their case, so label 3 below must give the
    // case at index 3, DoubleValue.
    EXPECT_EQ(u->labelAt(i), i);
    EXPECT_STREQ(u->caseAt(i)->nameRef().narrowText(), kCases[i]);
  }
  EXPECT_EQ(u->caseFor(3, false), u->caseAt(3));
  // With false as second argument a label without a case gives null, so callers that pass it have
  // to test the result.
  EXPECT_EQ(u->caseFor(7, false), nullptr);
  EXPECT_EQ(u->defaultCase(), nullptr);

  xptr<ParamValue_R09_i> v(ParamValue_R09::_create());
  // A new value selects no case (0 would be StringValue).
  EXPECT_EQ(v->discr(), XINT_UNSET);
  EXPECT_EQ(u->caseForValue(u->discriminator()->value(v.get()), false), nullptr);
  EXPECT_TRUE(v->StringValue().isNull());
  // Setting a case member does not select it, and changing the discriminator afterwards does not
  // clear it: the text is still readable while discr is 1. The getters do not check the
  // discriminator, so a caller has to look at discr first.
  v->StringValue(xstring("kept"));
  v->discr(1);
  EXPECT_STREQ(v->StringValue().narrowText(), "kept");
  EXPECT_EQ(v->discr(), 1);
  // The setter takes a label that selects no case. The same 7 in a message is refused while
  // decoding, as ParamValueReplies shows.
  v->discr(7);
  EXPECT_EQ(v->discr(), 7);

  // Casts compare names.
  xptr<Model_R09_i> model(Model_R09::_create());
  // On an object of another type _cast answers null, while _narrow raises the type mismatch with
  // the name of the type asked for.
  EXPECT_EQ(ParamValue_R09::_cast(model.get()), nullptr);
  EXPECT_EQ(sttest::raised([&] { ParamValue_R09::_narrow(model.get()); }),
            "ciplib::XTypeMismatch ndpobject_r09::ParamValue_R09");
  EXPECT_EQ(ParamValue_R09::_narrow(v.get()), static_cast<ParamValue_R09*>(v.get()));
}

// A standalone message of one element.
std::string message(const std::string& element) { return sttest::envelope(element + "\n"); }
// Wraps the given child elements in one union value. Their order is kept, which matters because
// the discriminator has to come before the case it selects.
std::string valueMessage(const std::string& children) {
  return message("<ndpobject_r09-ParamValue_R09>" + children + "</ndpobject_r09-ParamValue_R09>");
}

TEST_F(R09, ParamValueReplies) {
  struct Case {
    const char* name;
    std::string children;
    const char* error;  // "" when it decodes
    // Compared only for rows that decode; rows with an error carry a 0 that is never looked at.
    xint discr;
  };
  // A valid discriminator may stand alone, and an empty element decodes with discr left unset. A
  // discriminator without a case is an error even when no case element follows: 7 fails both with
  // and without IntValue, and a null one is looked up as -2147483648 and fails the same way.
  const Case kCases[] = {
      {"int case", "<discr>1</discr><IntValue>5</IntValue>", "", 1},
      {"string case", "<discr>0</discr><StringValue>s</StringValue>", "", 0},
      {"no case given", "<discr>4</discr>", "", 4},
      {"nothing given", "", "", XINT_UNSET},
      {"discr 7 with a case", "<discr>7</discr><IntValue>5</IntValue>",
       "Discriminator value 7 selects no case of union type \"ndpobject_r09::ParamValue_R09\"", 0},
      {"discr 7 alone", "<discr>7</discr>",
       "Discriminator value 7 selects no case of union type \"ndpobject_r09::ParamValue_R09\"", 0},
      {"null discr", "<discr xsi:null=\"true\"/>",
       "Discriminator value -2147483648 selects no case of union type \"ndpobject_r09::ParamValue_R09\"", 0},
      {"mismatched case", "<discr>0</discr><IntValue>5</IntValue>",
       "Discriminator value and attribute name mismatch for union type \"ndpobject_r09::ParamValue_R09\"", 0},
      {"case before discr", "<StringValue>s</StringValue><discr>0</discr>",
       "Discriminator element must be specified for union \"ndpobject_r09::ParamValue_R09\"", 0},
      {"value of the wrong kind", "<discr>1</discr><IntValue xsi:type=\"xsd:string\">5</IntValue>",
       "Value of kind string where int is expected", 0},
      {"real where a bool belongs", "<discr>2</discr><BoolValue xsi:type=\"xsd:double\">1.5</BoolValue>",
       "Value of kind real where bool is expected", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    xany v;
    // The value is assigned inside the lambda so that it can be examined afterwards. The helper's
    // result is compared with "" for rows that must decode without an exception.
    EXPECT_EQ(sttest::raised([&] { v = sttest::read(valueMessage(c.children)); }), c.error);
    if (*c.error != '\0') continue;
    ParamValue_R09* p = ParamValue_R09::_narrow(v.toObject());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->discr(), c.discr);
    if (c.discr == 1) {
      EXPECT_EQ(p->IntValue(), 5);
    }
    // The failing rows, which also carry 0, have left the loop body by now, so only the string
    // case gets here.
    if (c.discr == 0) {
      EXPECT_STREQ(p->StringValue().narrowText(), "s");
    }
  }
}

TEST_F(R09, WrongKindsAndComputedFlagsEndDecoding) {
  struct Case {
    const char* name;
    std::string element;
    const char* error;
  };
  // Each row breaks a different rule: a child without a serialization entry, a simple value in
  // place of an object, simple values of the wrong kind in either direction, and an object whose
  // type is not the one the attribute declares.
  const Case kCases[] = {
      {"computed flag", "<ndpobject_r09-Dependency_R09><DepType>32</DepType><IsGeneric>true</IsGeneric>"
                        "</ndpobject_r09-Dependency_R09>",
       "Missing serialization RTTI for attribute \"IsGeneric\" of structure type \"ndpobject_r09::Dependency_R09\""},
      {"int where an object belongs",
       "<ndpobject_r09-Model_R09><Descriptor xsi:type=\"xsd:int\">3</Descriptor></ndpobject_r09-Model_R09>",
       "Value of kind int where ndpobject_r09::ModelDescriptor_R09 is expected"},
      {"string where an int belongs",
       "<ndpobject_r09-Model_R09><RevNum xsi:type=\"xsd:string\">x</RevNum></ndpobject_r09-Model_R09>",
       "Value of kind string where int is expected"},
      {"int where a string belongs",
       "<ndpobject_r09-ModelDescriptor_R09><Name xsi:type=\"xsd:int\">3</Name></ndpobject_r09-ModelDescriptor_R09>",
       "Value of kind int where string is expected"},
      {"another model type",
       "<ndpobject_r09-Model_R09><Descriptor xsi:type=\"ndpobject_r09-Model_R09\"/></ndpobject_r09-Model_R09>",
       "Type \"ndpobject_r09::Model_R09\" does not match element \"Descriptor\" of type "
       "\"ndpobject_r09::Model_R09\""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sttest::raised([&] { sttest::read(message(c.element)); }), c.error);
  }
  // Without such children a dependency decodes; the flags read from DepType.
  xany v = sttest::read(message("<ndpobject_r09-Dependency_R09><DepType>32</DepType></ndpobject_r09-Dependency_R09>"));
  Dependency_R09* d = Dependency_R09::_narrow(v.toObject());
  ASSERT_NE(d, nullptr);
  // 32 is 0x20, a bit of the required mask 0x12FA3CF6 and the whole generic mask, but not a bit of
  // the member mask 0x124A8002.
  EXPECT_TRUE(d->IsGeneric());
  EXPECT_TRUE(d->IsRequiredDependency());
  EXPECT_FALSE(d->IsMemberDependency());
}

TEST_F(R09, ModelParametersNameCast) {
  xptr<ModelParameters_R09_i> p(ModelParameters_R09::_create());
  // The cast returns a void pointer, so the expected address is taken from the interface type. The
  // pointer to the implementation class need not have the same address.
  void* self = static_cast<ModelParameters_R09*>(p.get());
  EXPECT_EQ(p->_castToImpl(ModelParameters_R09::_rtti()), self);
  // Another descriptor of the same name answers too: names decide.
  xrttistruct* twin = new xrttistruct;
  // The twin has no bases and no attributes; it shares nothing with the real descriptor but the
  // name, so a match can only come from comparing names.
  twin->init("ndpobject_r09::ModelParameters_R09", true, 0, nullptr, 0, nullptr);
  EXPECT_EQ(p->_castToImpl(twin), self);
  EXPECT_EQ(p->_castToImpl(Model_R09::_rtti()), nullptr);
  EXPECT_EQ(p->_castToImpl(xrttibasic::objectType()), nullptr);
  EXPECT_EQ(p->_castToImpl(ParameterDict::_rtti()), nullptr);
  // No handle owns the twin, so it has to be freed by hand.
  twin->xdelete();
}

// The document query layer's road: the value of "ND_MODEL_R09" narrowed.
TEST_F(R09, ModelCastsAndEmptyModel) {
  xptr<Model_R09_i> m(Model_R09::_create());
  xobject* o = static_cast<Model_R09*>(m.get());
  EXPECT_EQ(Model_R09::_cast(o), static_cast<Model_R09*>(m.get()));
  EXPECT_TRUE(Model_R09::_narrow(o)->Parameters().isNull());
  EXPECT_TRUE(Model_R09::_narrow(o)->Dependencies().isNull());
  EXPECT_TRUE(Model_R09::_narrow(o)->FamilyTable().isNull());
  xptr<ModelDescriptor_R09_i> d(ModelDescriptor_R09::_create());
  EXPECT_EQ(Model_R09::_cast(static_cast<ModelDescriptor_R09*>(d.get())), nullptr);
  EXPECT_EQ(sttest::raised([&] { Model_R09::_narrow(static_cast<ModelDescriptor_R09*>(d.get())); }),
            "ciplib::XTypeMismatch ndpobject_r09::Model_R09");
  // The unset marker is a special pointer value and not the address of an object. The cast has to
  // hand it on unchanged, because asking it for its type would read invalid memory.
  xobject* unset = reinterpret_cast<xobject*>(XOBJ_UNSET_VALUE);
  EXPECT_TRUE(xisUnset(Model_R09::_cast(unset)));
}

// A model whose family table holds instances that are models again, with
// parameters of every kind and dependencies at each level.
xptr<Model_R09> modelTree(int levels, int width, const std::string& name) {
  xptr<Model_R09_i> m(Model_R09::_create());
  xptr<ModelDescriptor_R09_i> d(ModelDescriptor_R09::_create());
  d->Name(xstring(name.c_str()));
  d->Type(xstring("prt"));
  m->Descriptor(d);
  // RevNum records how many levels remain below this model, which lets the test check its depth on
  // the way down.
  m->RevNum(levels);
  xptr<ParameterDict> params(ParameterDict::_create());
  for (xint kind = 0; kind < 5; ++kind) {
    xptr<ParamValue_R09_i> v(ParamValue_R09::_create());
    // All five members are filled whatever the kind, and discr alone tells which one counts. The
    // reader refuses a case that does not match the discriminator, so the tree can be read back
    // only if the writer leaves the other four out.
    v->discr(kind);
    v->StringValue(xstring("text"));
    v->IntValue(42 + kind);
    v->BoolValue(1);
    v->DoubleValue(2.5);
    v->DateValue(xstring("1700000000000"));
    xptr<Parameter_R09_i> p(Parameter_R09::_create());
    p->Name(xstring(("P" + std::to_string(kind)).c_str()));
    p->Value(v);
    p->IsReadOnlyInDrovik(0);
    p->IsReadOnlyInDB(1);
    p->IsSystemParameter(0);
    params->set(("P" + std::to_string(kind)).c_str(), p);
  }
  xptr<ModelParameters_R09_i> mp(ModelParameters_R09::_create());
  mp->Parameters(params);
  m->Parameters(mp);
  xptr<DependencySet> deps(DependencySet::_create());
  xptr<Dependency_R09_i> dep(Dependency_R09::_create());
  dep->ToModelDescriptor(d);
  dep->ToModelNameAsStored(xstring(name.c_str()));
  dep->DepType(0x8000);
  // The dictionary is shared with the model's own parameters, as the descriptor is shared with
  // ToModelDescriptor above, so each model reaches both objects in two ways.
  dep->Parameters(params);
  deps->append(dep);
  xptr<ModelDependencies_R09_i> md(ModelDependencies_R09::_create());
  md->Dependencies(deps);
  m->Dependencies(md);
  // A model at level 0 gets no family table, which ends the recursion and marks the leaf for the
  // test.
  if (levels > 0) {
    xptr<InstanceRelationshipSet> rels(InstanceRelationshipSet::_create());
    for (int i = 0; i < width; ++i) {
      std::string child = name + "<" + std::to_string(i) + ">";
      xptr<GenericInstanceRelationship_R09_i> g(GenericInstanceRelationship_R09::_create());
      g->InstanceName(xstring(child.c_str()));
      g->InstanceNameAsStored(xstring(child.c_str()));
      g->Instance(modelTree(levels - 1, width, child));
      rels->append(g);
    }
    // One more relationship without an Instance follows the real ones, so a table has width + 1
    // entries and the null one is at index width.
    xptr<GenericInstanceRelationship_R09_i> empty(GenericInstanceRelationship_R09::_create());
    empty->InstanceName(xstring("absent"));
    rels->append(empty);
    xptr<ModelFamilyTable_R09_i> ft(ModelFamilyTable_R09::_create());
    ft->InstanceRels(rels);
    m->FamilyTable(ft);
  }
  return xptr<Model_R09>(m);
}

TEST_F(R09, NestedFamilyTablesRoundTrip) {
  // Three levels of width 2 give 1 + 2 + 4 + 8 = 15 models, and each of the seven that are not
  // leaves has three relationships.
  xptr<Model_R09> m = modelTree(3, 2, "bolt");
  std::string text = sttest::roundTrip(xanyFromObject(m.get()), "model tree");
  xany back = sttest::read(text);
  // Down the first instance of each level to the leaf.
  Model_R09* at = Model_R09::_narrow(back.toObject());
  std::string path;
  for (int level = 3; level > 0; --level) {
    ASSERT_NE(at, nullptr);
    xptr<ModelFamilyTable_R09> ft = at->FamilyTable();
    ASSERT_FALSE(ft.isNull()) << level;
    xptr<InstanceRelationshipSet> rels = ft->InstanceRels();
    ASSERT_EQ(rels->getarraysize(), 3);
    EXPECT_TRUE(rels->get(2)->Instance().isNull());
    // Index 1 is the child whose name ends in "<1>", so the path grows from "bolt<1>" to
    // "bolt<1><1><1>" in three steps.
    xptr<GenericInstanceRelationship_R09> g = rels->get(1);
    path = g->InstanceName().narrowText();
    xptr<Model_R09> next = g->Instance();
    // A plain pointer is enough although next ends with this pass: the whole tree belongs to back,
    // which outlives the loop.
    at = next.get();
    EXPECT_EQ(at->RevNum(), level - 1);
    if (level == 1) {
      EXPECT_TRUE(at->FamilyTable().isNull());
    }
  }
  EXPECT_EQ(path, "bolt<1><1><1>");
}

// One model level in a message: Model_R09 > FamilyTable > InstanceRels >
// entry > Instance, four elements.
std::string nestedMessage(int levels) {
  // Opening tags are appended and closing tags put in front, so the two strings mirror each other
  // and RevNum lands in the innermost model.
  std::string open, close;
  for (int i = 0; i < levels; ++i) {
    open += "<FamilyTable><InstanceRels SOAP-ENC:arrayType=\"xsd:anyType[1]\"><entry><Instance>";
    close = "</Instance></entry></InstanceRels></FamilyTable>" + close;
  }
  return message("<ndpobject_r09-Model_R09>" + open + "<RevNum>0</RevNum>" + close + "</ndpobject_r09-Model_R09>");
}

TEST_F(R09, NestingIsBoundedByTheReaderAndTheWriter) {
  // Within the reader's limit a deep tree decodes; past it, the serializer's
  // exception ends decoding and every object made on the way is freed.
  xany v = sttest::read(nestedMessage(50));
  int depth = 0;
  // Each pass moves to the only instance of the current table, and the loop stops at the first
  // model without one, so depth ends as the number of tables passed.
  for (xptr<Model_R09> at(Model_R09::_narrow(v.toObject())); !at->FamilyTable().isNull(); ++depth)
    at = at->FamilyTable()->InstanceRels()->get(0)->Instance();
  EXPECT_EQ(depth, 50);
  v.setNull();
  // At four elements a level, 50 levels nest 200 elements and 70 nest 280, not counting the
  // enclosing ones. The reader's limit must lie between the two for both checks to hold.
  EXPECT_EQ(sttest::raised([] { sttest::read(nestedMessage(70)); }), "Nesting too deep");
  // A tree built in code past the limit is refused by the writer.
  xptr<Model_R09> deep = modelTree(0, 0, "leaf");
  // The tree grows from the leaf upwards: each pass puts the current root into the family table of
  // a new model. After 100 passes some 400 elements would nest, far beyond the depth at which the
  // reader gives up.
  for (int i = 0; i < 100; ++i) {
    xptr<GenericInstanceRelationship_R09_i> g(GenericInstanceRelationship_R09::_create());
    g->Instance(deep);
    xptr<InstanceRelationshipSet> rels(InstanceRelationshipSet::_create());
    rels->append(g);
    xptr<ModelFamilyTable_R09_i> ft(ModelFamilyTable_R09::_create());
    ft->InstanceRels(rels);
    xptr<Model_R09_i> up(Model_R09::_create());
    up->FamilyTable(ft);
    // The former root stays alive through the relationship that now refers to it, so the handle
    // can be moved on to the new one.
    deep = xptr<Model_R09>(up);
  }
  EXPECT_EQ(sttest::raised([&] { sttest::write(xanyFromObject(deep.get())); }), "Nesting too deep");
}

}  // namespace
