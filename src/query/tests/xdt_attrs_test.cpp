// The data model: text maps, nodes and their lists, the reach test over
// incoming links, the node of a model's neutral data, and the result list's
// ownership.
#include "query/tests/xdt_test_support.h"

namespace {

using namespace xdttest;
using namespace ndpobject_r09;

// The keys go in as b, a, c and read back as a, b, c, so the map keeps its entries sorted by key
// and not by insertion.
TEST(XdtMaps, SetReplacesInPlaceAndLookupCopies) {
  XDTStringMap m;
  m.set("b", "2");
  m.set("a", "1");
  m.set("c", "");
  EXPECT_EQ(attrs(m), "a=1;b=2;c=");
  // Setting a key that is already there must overwrite its value: the count stays 3 and no second
  // "b" appears.
  m.set("b", "two");
  EXPECT_EQ(m.count(), 3);
  EXPECT_EQ(attrs(m), "a=1;b=two;c=");
  // An absent key and an empty value read alike.
  EXPECT_STREQ(m.lookup("c").c_str(), "");
  EXPECT_STREQ(m.lookup("zz").c_str(), "");
  // A missing key yields an empty string that is not null, which is why the line above can compare
  // its characters directly.
  EXPECT_FALSE(m.lookup("zz").isNull());
  // Byte-wise order: capitals first.
  m.set("B", "x");
  // 'B' is 0x42 and 'a' is 0x61, so the new key goes in ahead of the existing ones and takes index
  // 0 from "a".
  EXPECT_STREQ(m.keyAt(0).c_str(), "B");
}

TEST(XdtMaps, NodesOwnTheirInstanceMaps) {
  // Under ASan a map freed twice or never shows here.
  auto* nested = new XDTInstanceList{new XDTStringMap};
  // The test deletes neither list nor any map. The nested list hangs off the first map, and the
  // outer list goes to the node, so freeing the node's instances has to reach all of them.
  auto* list = new XDTInstanceList{new XDTStringMap, new XDTStringMap};
  (*list)[0]->setChildren(nested);
  XDTAttrDict node(kXDTDocumentClass, list);
  (*list)[1]->setOwner(&node);
  EXPECT_EQ(node.instances()->size(), 2u);
  EXPECT_EQ((*list)[1]->owner(), &node);
  // Replacing the list drops the old one, with its two maps and the nested list. The raw pointers
  // list and nested must not be used past this point.
  node.setInstances(new XDTInstanceList);
  EXPECT_TRUE(node.instances()->empty());
  // markExpanded returns the state from before the call, so the first call says false and the
  // second true.
  EXPECT_FALSE(node.markExpanded());
  EXPECT_TRUE(node.markExpanded());
  EXPECT_TRUE(node.incoming()->empty());
  EXPECT_TRUE(node.outgoing()->empty());
}

TEST(XdtMaps, ClearPendingOnlyTouchesPendingLinks) {
  XDTLink plain(kXDTLinkReferences, kXDTOptional);
  plain.clearPending();
  EXPECT_EQ(plain.requirement, kXDTOptional);
  EXPECT_FALSE(plain.required);
  XDTLink pending(kXDTLinkReferences, kXDTOptional);
  pending.pending = true;
  // Clearing a pending link also makes it required, although it was built optional; the plain link
  // above kept its requirement because it was not pending.
  pending.clearPending();
  EXPECT_FALSE(pending.pending);
  EXPECT_EQ(pending.requirement, kXDTRequired);
  EXPECT_TRUE(pending.required);
}

// a <- b <- c, with a cycle c <- a through one more link.
TEST(XdtReaches, FollowsIncomingLinksOncePerVisitedSet) {
  XDTResultList list;
  XDTAttrDict* a = named(list, "a.asm");
  XDTAttrDict* b = named(list, "b.asm");
  XDTAttrDict* c = named(list, "c.prt");
  // The link is stored on the target and names the source, so a walk over incoming links goes from
  // target to source: from(b, a) lets a walk that starts at b arrive at a.
  auto from = [&](XDTAttrDict* target, XDTAttrDict* source) {
    XDTLink* l = list.newLink(kXDTLinkReferencedBy, kXDTOptional);
    l->setNode(source);
    target->addBackLink(l);
  };
  from(b, a);
  from(c, b);
  from(a, c);  // the cycle
  a->addBackLink(list.newLink(kXDTLinkQueryRoot, kXDTQueryRootRequirement));  // no node
  struct Case {
    XDTAttrDict* start;
    const char* name;
    bool reached;
  };
  const Case kCases[] = {
      {c, "c.prt", true},   // itself, without links
      {c, "a.asm", true},   // two links up
      {a, "b.asm", true},   // round the cycle
      {a, "zz.asm", false}, // the cycle ends
      {nullptr, "a.asm", false},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    // Each case needs a fresh set, because links already in it are not followed again. For start a
    // and name "b.asm" the walk takes a's link to c, then c's link to b.
    std::set<const XDTLink*> visited;
    EXPECT_EQ(XDTAttrDict::reaches(k.start, k.name, visited), k.reached);
  }
  std::set<const XDTLink*> visited;
  EXPECT_FALSE(XDTAttrDict::reaches(a, "zz.asm", visited));
  // Three links come from the from() calls and the fourth is the one without a node: it leads
  // nowhere but is still recorded as visited.
  EXPECT_EQ(visited.size(), 4u);
  // The same set again: every link was followed, nothing is reached.
  EXPECT_FALSE(XDTAttrDict::reaches(a, "c.prt", visited));
}

TEST(XdtReaches, ALongChainCostsNoStack) {
  XDTResultList list;
  XDTAttrDict* top = named(list, "top.asm");
  XDTAttrDict* below = top;
  for (int i = 0; i < 200000; ++i) {
    XDTAttrDict* n = list.newNode(kXDTDocumentClass, nullptr);
    XDTLink* l = list.newLink(kXDTLinkReferencedBy, kXDTOptional);
    l->setNode(below);
    n->addBackLink(l);
    // After the loop, below is the node farthest from top, so the search has to cross all 200000
    // links. A walk that recursed once per link would need that many stack frames.
    below = n;
  }
  std::set<const XDTLink*> visited;
  EXPECT_TRUE(XDTAttrDict::reaches(below, "top.asm", visited));
}

// ---- The node of a model's neutral data ----

using XdtModelAttrs = QueryTest;

xptr<ModelDescriptor_R09_i> descriptor(const char* name, const char* library, const char* type) {
  xptr<ModelDescriptor_R09_i> d(ModelDescriptor_R09::_create());
  d->Name(xstring(name));
  d->LibraryName(library ? xstring(library) : xstring());
  d->Type(xstring(type));
  return d;
}

// The target is given type "prt" whatever the kind of dependency, which is where the ".prt" in the
// expected names of the linked nodes comes from.
xptr<Dependency_R09_i> dependency(const char* to, xint depType, xint componentId, xint count) {
  xptr<Dependency_R09_i> d(Dependency_R09::_create());
  d->ToModelDescriptor(xptr<ModelDescriptor_R09>(descriptor(to, nullptr, "prt").get()));
  d->DepType(depType);
  d->ComponentId(componentId);
  d->Count(count);
  return d;
}

TEST_F(XdtModelAttrs, GoldenLinksOfTheDependencyKinds) {
  xptr<Model_R09_i> model(Model_R09::_create());
  model->Descriptor(xptr<ModelDescriptor_R09>(descriptor("wheel", "wheels", "asm").get()));
  xptr<DependencySet> set(DependencySet::_create());
  struct Case {
    const char* to;
    xint depType;
    // kind requirement required depType componentId suppressed placed quantity
    const char* link;
  };
  // The flags come from the type word: 2 is a required member, 0x8002 a
  // suppressed one, 0x20000 an unplaced one, 0x10 a required plain
  // reference, 1 an optional one, 4 a drawing, 32 a generic.
  const Case kCases[] = {
      {"drawing", 4, "0 1 0 0 -1 0 0 -1"},
      {"generic", 32, "3 1 0 0 -1 0 0 -1"},
      {"member", 2, "11 1 1 2 7 0 1 3"},
      {"suppressed", 0x8002, "11 1 1 32770 7 1 1 3"},
      {"unplaced", 0x20000, "11 1 1 131072 7 0 0 3"},
      {"required", 0x10, "9 1 1 16 7 0 0 -1"},
      {"optional", 1, "9 2 0 1 7 0 0 -1"},
  };
  // All dependencies get component 7 and count 3, so a -1 in the expected text means the value was
  // deliberately not carried over. The drawing and the generic lose both, the plain references
  // lose only the count, and the members keep both.
  for (const Case& c : kCases) set->append(xptr<Dependency_R09>(dependency(c.to, c.depType, 7, 3).get()));
  xptr<ModelDependencies_R09_i> deps(ModelDependencies_R09::_create());
  deps->Dependencies(set);
  model->Dependencies(xptr<ModelDependencies_R09>(deps.get()));
  xptr<ModelFamilyTable_R09_i> table(ModelFamilyTable_R09::_create());
  xptr<InstanceRelationshipSet> rels(InstanceRelationshipSet::_create());
  for (const char* n : {"w16", "w17"}) {
    xptr<GenericInstanceRelationship_R09_i> r(GenericInstanceRelationship_R09::_create());
    r->InstanceName(xstring(n));
    rels->append(xptr<GenericInstanceRelationship_R09>(r.get()));
  }
  table->InstanceRels(rels);
  model->FamilyTable(xptr<ModelFamilyTable_R09>(table.get()));

  // A parameter set first: skipped; a second model: not used.
  xptr<ModelParameters_R09_i> params(ModelParameters_R09::_create());
  xptr<Model_R09_i> second(Model_R09::_create());
  second->Descriptor(xptr<ModelDescriptor_R09>(descriptor("other", nullptr, "prt").get()));
  // The null entry sits before the model, so the search has to step over it and go on; the array's
  // length is passed separately.
  xobject* objects[] = {static_cast<ModelParameters_R09*>(params.get()), nullptr, static_cast<Model_R09*>(model.get()),
                        static_cast<Model_R09*>(second.get())};
  XDTModelAttrs node(objects, 4);
  EXPECT_EQ(attrs(node), "Generic=wheels.asm;IsGeneric=true;ModelName=wheel.asm");
  EXPECT_STREQ(node.className().c_str(), "ozv.dxr.DXRDocument");
  // A model's node has no incoming list at all, unlike the plain node above, whose list exists and
  // is empty.
  EXPECT_EQ(node.incoming(), nullptr);
  ASSERT_NE(node.instances(), nullptr);
  ASSERT_EQ(node.instances()->size(), 2u);
  // An instance row holds only a name; the extension is the model's own type, so "w17" becomes
  // "w17.asm".
  EXPECT_EQ(attrs(*(*node.instances())[1]), "ModelName=w17.asm");
  EXPECT_EQ((*node.instances())[1]->owner(), nullptr);
  ASSERT_NE(node.outgoing(), nullptr);
  // The loop pairs links with cases by index, so it relies on this size check and on links keeping
  // the order in which the dependencies were appended.
  ASSERT_EQ(node.outgoing()->size(), std::size(kCases));
  for (size_t i = 0; i < std::size(kCases); ++i) {
    SCOPED_TRACE(kCases[i].to);
    const XDTLink* l = (*node.outgoing())[i];
    char got[160];
    // The type word is printed in decimal: 0x8002 appears as 32770 and 0x20000 as 131072.
    std::snprintf(got, sizeof got, "%d %d %d %d %d %d %d %d", l->kind, l->requirement, l->required, l->depType,
                  l->componentId, l->suppressed, l->placed, l->quantity);
    EXPECT_STREQ(got, kCases[i].link);
    EXPECT_FALSE(l->pending);
    ASSERT_NE(l->node, nullptr);
    EXPECT_EQ(attrs(*l->node), std::string("IsGeneric=false;ModelName=") + kCases[i].to + ".prt");
    EXPECT_EQ(l->node->instances(), nullptr);
  }
}

TEST_F(XdtModelAttrs, WithoutAModelOrItsTables) {
  xptr<ModelParameters_R09_i> params(ModelParameters_R09::_create());
  xobject* only[] = {static_cast<ModelParameters_R09*>(params.get())};
  XDTModelAttrs none(only, 1);
  EXPECT_EQ(none.count(), 0);
  EXPECT_EQ(none.outgoing(), nullptr);
  EXPECT_EQ(none.incoming(), nullptr);
  EXPECT_EQ(none.instances(), nullptr);

  xptr<Model_R09_i> bare(Model_R09::_create());
  bare->Descriptor(xptr<ModelDescriptor_R09>(descriptor("bolt", "", "prt").get()));
  xobject* one[] = {static_cast<Model_R09*>(bare.get())};
  XDTModelAttrs node(one, 1);
  EXPECT_EQ(attrs(node), "IsGeneric=false;ModelName=bolt.prt");
  // With a model but no family table or dependencies, both lists exist and are empty. Null lists,
  // as above, mean that no model was found.
  ASSERT_NE(node.instances(), nullptr);
  EXPECT_TRUE(node.instances()->empty());
  ASSERT_NE(node.outgoing(), nullptr);
  EXPECT_TRUE(node.outgoing()->empty());

  xptr<Model_R09_i> blank(Model_R09::_create());
  xobject* nodesc[] = {static_cast<Model_R09*>(blank.get())};
  XDTModelAttrs empty(nodesc, 1);
  EXPECT_EQ(empty.count(), 0);
  // The count is 0 here as it is without a model, so only the outgoing list tells the two cases
  // apart.
  EXPECT_NE(empty.outgoing(), nullptr);
}

TEST(XdtResultList, TakesOverAnotherListsNodesAndLinks) {
  XDTResultList a, b;
  a.newNode(kXDTPartClass, nullptr)->set("JZVNumber", "1");
  XDTAttrDict* n = b.newNode(kXDTDocumentClass, new XDTInstanceList{new XDTStringMap});
  n->set("ModelName", "x.asm");
  // The link is made by b and attached to b's node, so takeAll has to move links as well as nodes.
  n->addBackLink(b.newLink(kXDTLinkQueryRoot, kXDTQueryRootRequirement));
  // The nodes of a stay first and those of b follow. Since b is destroyed before a, anything b
  // still owned would be freed while a refers to it.
  a.takeAll(b);
  EXPECT_EQ(b.count(), 0);
  EXPECT_EQ(nodeTable(a), (std::vector<std::string>{"1 part in=0 out=0", "x.asm doc in=1 out=0"}));
}

}  // namespace
