// The configuration module's types: descriptors built from a cycle, entry
// lists with inherited attributes, casts through the object and link
// hierarchies, full constructors, a hand-written family instance envelope,
// and reply elements of the wrong type.
#include "servertypes/jzvcconfig/jzvcconfig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "servertypes/tests/st_test_support.h"

namespace {

using namespace jzvcconfig;

// Asked first in its own process (each test runs alone): the cycle
// DependencyNode -> SeqBinaryLink -> BinaryLink -> DependencyNode ends.
TEST(JzvcconfigDescriptors, DependencyNodeAskedFirst) {
  // A plain TEST has no fixture to register the module's types, so this call is what starts
  // building the descriptors.
  xrttistruct* node = DependencyNode::_rtti();
  ASSERT_NE(node, nullptr);
  xrttiattr* links = node->findAttr("Links", false);
  ASSERT_NE(links, nullptr);
  EXPECT_STREQ(links->type()->nameRef().narrowText(), "jzvcconfig::SeqBinaryLink");
  xrttisequence* seq = xrttisequence::_cast(links->type());
  ASSERT_NE(seq, nullptr);
  xrttistruct* link = xrttistruct::_cast(seq->elementType());
  ASSERT_NE(link, nullptr);
  // The cycle has to close on the very same descriptor object. A second one with the same name
  // would fail this comparison of addresses.
  EXPECT_EQ(link->findAttr("To", false)->type(), node);
  EXPECT_STREQ(node->nameRef().narrowText(), "jzvcconfig::DependencyNode");
}

using Jzvcconfig = sttest::LiveBalanced;

// Lists the names in the order the handler keeps them. The type must already have its handler, so
// this is for tests whose fixture registers the types.
std::vector<std::string> entryNames(xrtti* type) {
  std::vector<std::string> out;
  const zazSoapEntryTable& e = zazSoapTypeHandler::of(type)->entries();
  for (xint i = 0; i < e.count(); ++i) out.push_back(e.at(i)->name().narrowText());
  return out;
}

// Inherited entries come first, the nearest ancestor's before those further up, and a type's own
// come last. For JZVFolderQuery that gives the inherited ObjReference and then its own Location;
// for FamilyInstance, Generic and NestedInstances end the list.
TEST_F(Jzvcconfig, EntryListsNearestAncestorFirst) {
  using V = std::vector<std::string>;
  struct Case {
    xrtti* type;
    V entries;
  };
  const Case kCases[] = {
      {FamilyInstance::_rtti(),
       {"ModelName", "Version", "JZVNumber", "JZVName", "Location", "Properties", "ObjReference", "Generic",
        "NestedInstances"}},
      {JZVFolder::_rtti(), {"Location", "Properties", "ObjReference"}},
      {JZVPart::_rtti(), {"Version", "JZVNumber", "JZVName", "Location", "Properties", "ObjReference"}},
      {JZVFolderQuery::_rtti(), {"ObjReference", "Location"}},
      {ObjectConfiguration::_rtti(), {}},
      {LatestObjectConfiguration::_rtti(), {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(sttest::nameOf(c.type));
    EXPECT_EQ(entryNames(c.type), c.entries);
  }
  xrttistruct* part = JZVPart::_rtti();
  // JZVPart declares nothing itself. The second argument of findAttr decides whether ancestors are
  // searched: with true the inherited names are found, with false they are not.
  EXPECT_EQ(part->attrCount(), 0);
  for (const char* n : {"Version", "Location", "ObjReference"}) {
    EXPECT_NE(part->findAttr(n, true), nullptr) << n;
    EXPECT_EQ(part->findAttr(n, false), nullptr) << n;
  }
  xrttistruct* gdi = GetDependenciesInstructions::_rtti();
  // Only the first attribute may be left out; the other seven are required. The count is checked
  // after the loop, so a shorter list, which the loop would pass over, still fails.
  EXPECT_TRUE(gdi->attrAt(0)->isOptional());
  for (xint i = 1; i < gdi->attrCount(); ++i) EXPECT_FALSE(gdi->attrAt(i)->isOptional()) << i;
  EXPECT_EQ(gdi->attrCount(), 8);
}

// Narrowing works upwards, from a derived type to any of its bases, and fails downwards or
// sideways. Each row wraps one _narrow in a function without captures, so that different target
// types fit in one table.
TEST_F(Jzvcconfig, NarrowingThroughTheHierarchies) {
  xptr<FamilyInstance> fi(FamilyInstance::_create());
  xptr<UsesLink> uses(UsesLink::_create());
  xptr<ReferencesLink> refs(ReferencesLink::_create());
  xptr<BinaryLink> plain(BinaryLink::_create());
  xptr<FolderedDBObject> foldered(FolderedDBObject::_create());
  struct Case {
    const char* name;
    xobject* object;
    bool (*narrows)(xobject*);
    const char* raised;  // "" when it narrows
  };
  const Case kCases[] = {
      {"instance to ModelNameIdentified", fi.get(), [](xobject* o) { return ModelNameIdentified::_narrow(o) != nullptr; }, ""},
      {"instance to IteratedFolderedDBObject", fi.get(), [](xobject* o) { return IteratedFolderedDBObject::_narrow(o) != nullptr; }, ""},
      {"instance to FolderedDBObject", fi.get(), [](xobject* o) { return FolderedDBObject::_narrow(o) != nullptr; }, ""},
      {"instance to ReferencedDBObject", fi.get(), [](xobject* o) { return ReferencedDBObject::_narrow(o) != nullptr; }, ""},
      {"instance to DXRDoc", fi.get(), [](xobject* o) { return DXRDoc::_narrow(o) != nullptr; }, "ciplib::XTypeMismatch jzvcconfig::DXRDoc"},
      {"uses link to BinaryLink", uses.get(), [](xobject* o) { return BinaryLink::_narrow(o) != nullptr; }, ""},
      {"references link to BinaryLink", refs.get(), [](xobject* o) { return BinaryLink::_narrow(o) != nullptr; }, ""},
      {"link to UsesLink", plain.get(), [](xobject* o) { return UsesLink::_narrow(o) != nullptr; }, "ciplib::XTypeMismatch jzvcconfig::UsesLink"},
      {"link to ReferencesLink", plain.get(), [](xobject* o) { return ReferencesLink::_narrow(o) != nullptr; }, "ciplib::XTypeMismatch jzvcconfig::ReferencesLink"},
      {"foldered to JZVPart", foldered.get(), [](xobject* o) { return JZVPart::_narrow(o) != nullptr; }, "ciplib::XTypeMismatch jzvcconfig::JZVPart"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Stays false if the narrowing raises, so the last check catches both a missing exception and
    // a null result where a pointer was expected.
    bool ok = false;
    EXPECT_EQ(sttest::raised([&] { ok = c.narrows(c.object); }), c.raised);
    EXPECT_EQ(ok, *c.raised == 0);
  }
  xptr<XJZVConfig> e(XJZVConfig::_create());
  EXPECT_EQ(e->_castTo(ReferencedDBObject::_rtti()), nullptr);
  EXPECT_EQ(e->_castTo(xrttibasic::objectType()), static_cast<xobject*>(e.get()));
}

// Constructors take a type's own attributes first and then those of its bases, ending with
// ObjReference in the queries. For FamilyInstanceQuery that means Generic, ModelName, JZVNumber,
// Version, ObjReference, all of them texts, so only distinct values can reveal a wrong order.
TEST_F(Jzvcconfig, FullConstructorsOwnAttributesFirst) {
  xptr<FamilyInstanceQuery> q(new FamilyInstanceQuery_i("gen", "model", "0001", "A.1", "ref"));
  EXPECT_STREQ(q->Generic().narrowText(), "gen");
  EXPECT_STREQ(q->ModelName().narrowText(), "model");
  EXPECT_STREQ(q->JZVNumber().narrowText(), "0001");
  EXPECT_STREQ(q->Version().narrowText(), "A.1");
  EXPECT_STREQ(q->ObjReference().narrowText(), "ref");
  xptr<JZVPartQuery> p(new JZVPartQuery_i("0002", "B.2", "ref2"));
  EXPECT_STREQ(p->JZVNumber().narrowText(), "0002");
  EXPECT_STREQ(p->ObjReference().narrowText(), "ref2");
  xptr<DXRDocQuery> d(new DXRDocQuery_i("m.drw", "0003", "C.3", xstring()));
  EXPECT_STREQ(d->ModelName().narrowText(), "m.drw");
  EXPECT_TRUE(d->ObjReference().isNull());
  // The five flags alternate 1, 0, 1, 0, 1, so a flag stored one place off reads as the opposite
  // value.
  xptr<GetDependenciesInstructions> g(new GetDependenciesInstructions_i("WS", 3, 1, 0, 1, 0, 1, "*"));
  EXPECT_STREQ(g->Workspace().narrowText(), "WS");
  EXPECT_EQ(g->Levels(), 3);
  EXPECT_EQ(g->PartsAndDocs(), 1);
  EXPECT_EQ(g->IncludeInstances(), 0);
  EXPECT_EQ(g->IncludeProperties(), 1);
  EXPECT_STREQ(g->Filter().narrowText(), "*");
  // An object made without arguments reports its numbers and flags as unset, not as 0.
  xptr<UsesLink_i> u(new UsesLink_i);
  EXPECT_EQ(u->Quantity(), XINT_UNSET);
  EXPECT_EQ(u->IsPlaced(), XBOOL_UNSET);
  xstring same("kept");
  u->ComponentId(same);
  // Assigning an attribute its own value must not lose the text, for example by clearing the old
  // value before the new one is taken.
  u->ComponentId(u->ComponentId());
  EXPECT_STREQ(u->ComponentId().narrowText(), "kept");
}

// Sets two text attributes through the serialization entries and reads them back through the
// class. As the texts differ, a setter that reached the other's field would show at once: Generic
// would read "the model".
TEST_F(Jzvcconfig, SwappedSetterTableStillSetsByName) {
  zazSoapTypeHandler* h = zazSoapTypeHandler::of(FamilyInstanceQuery::_rtti());
  void* raw = h->create();
  // create gives an untyped address, which the entries' set takes as it is. The holder owns the
  // object from here on, so it is released however the test ends.
  xrcptr held = h->wrap(raw);
  xany v;
  v.assignText("the generic");
  h->findEntry("Generic")->set(raw, v);
  v.assignText("the model");
  h->findEntry("ModelName")->set(raw, v);
  FamilyInstanceQuery* q = FamilyInstanceQuery::_narrow(held.get());
  EXPECT_STREQ(q->Generic().narrowText(), "the generic");
  EXPECT_STREQ(q->ModelName().narrowText(), "the model");
}

using sttest::envelope;

// A family instance holding one nested instance, bases' attributes first.
const char kFamilyInstance[] =
    "<jzvcconfig-FamilyInstance xsi:type=\"jzvcconfig-FamilyInstance\">\n"
    "<ObjReference>ref:1</ObjReference>\n"
    "<Location>/Parts</Location>\n"
    "<Properties xsi:null=\"true\"/>\n"
    "<Version>A.1</Version>\n"
    "<JZVNumber>0001</JZVNumber>\n"
    "<JZVName>Bracket</JZVName>\n"
    "<ModelName>bracket&lt;10&gt;.prt</ModelName>\n"
    "<Generic>bracket.prt</Generic>\n"
    "<NestedInstances SOAP-ENC:arrayType=\"xsd:anyType[1]\">\n"
    "<entry xsi:type=\"jzvcconfig-FamilyInstance\">\n"
    "<ObjReference>ref:2</ObjReference>\n"
    "<Location>/Parts</Location>\n"
    "<Properties SOAP-ENC:arrayType=\"xsd:string[1]\">\n"
    "<entry>\n"
    "<key>Lifecycle</key>\n"
    "<value>Released</value>\n"
    "</entry>\n"
    "</Properties>\n"
    "<Version>A.2</Version>\n"
    "<JZVNumber>0002</JZVNumber>\n"
    "<JZVName>Bracket short</JZVName>\n"
    "<ModelName>bracket&lt;5&gt;.prt</ModelName>\n"
    "<Generic>bracket&lt;10&gt;.prt</Generic>\n"
    "<NestedInstances xsi:null=\"true\"/>\n"
    "</entry>\n"
    "</NestedInstances>\n"
    "</jzvcconfig-FamilyInstance>\n";

// Makes an instance without Properties or NestedInstances; one left this way is written as an
// element marked xsi:null. The parameters are all texts and version comes before number here, the
// reverse of the query constructors, so take care with the order.
xptr<FamilyInstance_i> instance(const char* ref, const char* version, const char* number, const char* name,
                                const char* model, const char* generic) {
  xptr<FamilyInstance_i> f(FamilyInstance::_create());
  f->ObjReference(ref);
  f->Location("/Parts");
  f->Version(version);
  f->JZVNumber(number);
  f->JZVName(name);
  f->ModelName(model);
  f->Generic(generic);
  return f;
}

// Compares writing and reading with a fixed text. On the wire the furthest base comes first,
// ObjReference before Location and so on down to NestedInstances, which is not the order of the
// handler's entry list.
TEST_F(Jzvcconfig, FamilyInstanceMatchesTheGoldenEnvelope) {
  xptr<FamilyInstance_i> outer = instance("ref:1", "A.1", "0001", "Bracket", "bracket<10>.prt", "bracket.prt");
  xptr<FamilyInstance_i> inner = instance("ref:2", "A.2", "0002", "Bracket short", "bracket<5>.prt", "bracket<10>.prt");
  xptr<stringdict> props(stringdict::create());
  props->set("Lifecycle", "Released");
  inner->Properties(props);
  xptr<SeqFamilyInstance> nested(SeqFamilyInstance::_create());
  // The sequence holds the interface type, so the pointer to the implementation is converted
  // first.
  nested->append(xptr<FamilyInstance>(inner));
  outer->NestedInstances(nested);
  xany value = xanyFromObject(static_cast<FamilyInstance*>(outer.get()));
  const std::string golden = envelope(kFamilyInstance);
  EXPECT_EQ(sttest::write(value), golden);

  xany back = sttest::read(golden);
  FamilyInstance* f = FamilyInstance::_narrow(back.toObject());
  ASSERT_NE(f, nullptr);
  // The envelope has "&lt;10&gt;" here; the angle brackets must be restored by reading, since the
  // name is data and not markup.
  EXPECT_STREQ(f->ModelName().narrowText(), "bracket<10>.prt");
  xptr<FamilyInstance> n = f->NestedInstances()->get(0);
  EXPECT_STREQ(n->Generic().narrowText(), "bracket<10>.prt");
  xstring released;
  // get reports whether the key exists and puts the value in its second argument, so a missing key
  // stops the test before the text is compared.
  ASSERT_TRUE(n->Properties()->get("Lifecycle", released));
  EXPECT_STREQ(released.narrowText(), "Released");
  EXPECT_TRUE(n->NestedInstances().isNull());
  sttest::expectSame(value, back, "FamilyInstance");
}

// Each body is wrapped in an envelope and read. Errors come from different places, the attribute's
// setter for the first row and the reader itself for the next two, while the last two rows show
// that a type without attributes may arrive without elements.
TEST_F(Jzvcconfig, RepliesOfTheWrongShape) {
  struct Case {
    const char* name;
    std::string body;
    const char* raised;  // "" when it reads
  };
  const Case kCases[] = {
      {"Properties that is no stringdict",
       "<jzvcconfig-JZVFolder xsi:type=\"jzvcconfig-JZVFolder\">\n"
       "<Properties xsi:type=\"xsd:int\">5</Properties>\n"
       "</jzvcconfig-JZVFolder>\n",
       "ciplib::XTypeMismatch stringdict"},
      {"a document among nested instances (the reader's own check)",
       "<jzvcconfig-FamilyInstance xsi:type=\"jzvcconfig-FamilyInstance\">\n"
       "<NestedInstances xsi:type=\"jzvcconfig-DXRDoc\">\n</NestedInstances>\n"
       "</jzvcconfig-FamilyInstance>\n",
       "Type \"jzvcconfig::DXRDoc\" does not match element \"NestedInstances\""},
      {"an unknown element",
       "<jzvcconfig-UsesLink xsi:type=\"jzvcconfig-UsesLink\">\n<Weight>3</Weight>\n</jzvcconfig-UsesLink>\n",
       "Invalid attribute name \"Weight\" for structure type \"jzvcconfig::UsesLink\""},
      {"a configuration without elements",
       "<jzvcconfig-ObjectConfiguration xsi:type=\"jzvcconfig-ObjectConfiguration\">\n"
       "</jzvcconfig-ObjectConfiguration>\n",
       ""},
      {"the latest configuration without elements",
       "<jzvcconfig-LatestObjectConfiguration xsi:type=\"jzvcconfig-LatestObjectConfiguration\"/>\n", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string error = sttest::raised([&] { sttest::read(envelope(c.body)); });
    // The rows that must succeed need a check of their own: searching for an empty text succeeds
    // in any string, so the search below would pass whatever error was raised.
    if (*c.raised == 0) {
      EXPECT_EQ(error, "");
    } else {
      // Only a part of the message is compared, which leaves room for text around it.
      EXPECT_NE(error.find(c.raised), std::string::npos) << "[" << error << "]";
    }
  }
}

// Calls the setter directly, without the reader and its own type check in front, to show that the
// setter refuses a wrong object by itself.
TEST_F(Jzvcconfig, NestedInstancesSetterRefusesADocument) {
  xptr<DXRDoc> doc(DXRDoc::_create());
  xptr<FamilyInstance_i> f(FamilyInstance::_create());
  zazSoapNamedEntry* e = zazSoapTypeHandler::of(FamilyInstance::_rtti())->findEntry("NestedInstances");
  EXPECT_EQ(sttest::raised([&] { e->set(static_cast<xobject*>(f.get()), xanyFromObject(doc.get())); }),
            "ciplib::XTypeMismatch jzvcconfig::SeqFamilyInstance");
}

// Builds a small graph and checks that releasing the local holders destroys all of it. The
// references run one way, from the dictionary through the graph, the root node and its link to the
// leaf, and the leaf has no link back, so no loop keeps the objects alive.
TEST_F(Jzvcconfig, AGraphDiesWithItsLastHolder) {
  int64_t before = stLiveObjects();
  {
    xptr<DependencyGraph_i> g(DependencyGraph::_create());
    xptr<DependencyNode_i> root(DependencyNode::_create());
    xptr<DependencyNode_i> leaf(DependencyNode::_create());
    xptr<UsesLink_i> link(UsesLink::_create());
    link->To(xptr<DependencyNode>(leaf));
    xptr<SeqBinaryLink> links(SeqBinaryLink::_create());
    links->append(xptr<BinaryLink>(link));
    root->Links(links);
    root->Root(xptr<IteratedFolderedDBObject>(JZVPart::_create()));
    g->RootNode(xptr<DependencyNode>(root));
    xptr<DictDependencyGraph> byName(DictDependencyGraph::_create());
    byName->set("top", xptr<DependencyGraph>(g));
    // The seven are the graph, two nodes, the link, the sequence of links, the part and the
    // dictionary.
    EXPECT_EQ(stLiveObjects() - before, 7);
    sttest::roundTrip(xanyFromObject(byName.get()), "graphs by name");
  }
  // The inner block has ended, so its holders are gone. Whatever the round trip made has to be
  // gone too, or the count would stay above its start.
  EXPECT_EQ(stLiveObjects(), before);
}

}  // namespace
