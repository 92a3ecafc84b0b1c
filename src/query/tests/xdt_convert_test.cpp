// The conversion of dependency graphs into nodes and links, on graphs built
// in memory: shared nodes (stacked diamonds), cycles, optional paths, family
// instances, structure links, and damaged graphs.
#include "query/tests/xdt_test_support.h"

namespace {

using namespace xdttest;
using namespace jzvcconfig;
using V = std::vector<std::string>;

using XdtConvert = QueryTest;

// The query object is destroyed when this returns, so the tests also rely on the result list not
// depending on the XDTQuery that built it.
std::unique_ptr<XDTResultList> convert(const xptr<SeqDependencyGraph>& g, const XDTNames& request = names({"DocAll"})) {
  XDTQuery q;
  return q.convertGraphs(g.get(), request);
}

TEST_F(XdtConvert, ChainWithReferenceAndUsesLinks) {
  Graphs g;
  auto* a = g.docNode("a.asm");
  auto* b = g.docNode("b.asm");
  auto* c = g.node(g.part("P-3").get());
  // The component id goes through leading digit parsing, so "12abc" must arrive as 12 in both
  // records of the link.
  g.ref(a, b, true, "12abc")->DepType(7);
  auto* uses = g.link(b, UsesLink::_create(), c);
  uses->IsRequired(1);
  // 99999999999 is above 2147483647, so the id must become -1 and not a wrapped value.
  uses->ComponentId(xstring("99999999999"));
  uses->Quantity(4);
  uses->IsSuppressed(1);
  uses->IsPlaced(0);
  std::unique_ptr<XDTResultList> r = convert(g.graphs({a}));
  // The root counts in=1 although nothing in the graph points to it: that entry is the query root
  // record checked further down.
  EXPECT_EQ(nodeTable(*r), (V{"a.asm doc in=1 out=1", "b.asm doc in=1 out=1", "P-3 part in=1 out=0"}));
  EXPECT_EQ(linkTable(*r), (V{"a.asm 9/1/r b.asm", "b.asm 11/1/r P-3"}));
  const XDTLink* ab = (*r->at(0)->outgoing())[0];
  EXPECT_EQ(ab->depType, 7);
  EXPECT_EQ(ab->componentId, 12);
  // Each followed link leaves two records, an outgoing one on the parent and an incoming one on
  // the child. The incoming record points back at the parent and repeats the link's data, so code
  // that changes one has to keep the other in step.
  const XDTLink* back = (*r->at(1)->incoming())[0];
  EXPECT_EQ(back->kind, kXDTLinkReferencedBy);
  EXPECT_EQ(back->node, r->at(0));
  EXPECT_EQ(back->componentId, 12);
  const XDTLink* bc = (*r->at(1)->outgoing())[0];
  EXPECT_EQ(bc->componentId, -1) << "a component id past 32 bits";
  EXPECT_EQ(bc->quantity, 4);
  EXPECT_TRUE(bc->suppressed);
  EXPECT_FALSE(bc->placed);
  // The query root record stands for the request itself, so it has no node at its other end. Code
  // that walks incoming links must expect that null.
  const XDTLink* root = (*r->at(0)->incoming())[0];
  EXPECT_EQ(root->kind, kXDTLinkQueryRoot);
  EXPECT_EQ(root->requirement, 0);
  EXPECT_EQ(root->node, nullptr);
  // Builders got the parent's class; the root none.
  EXPECT_STREQ(r->at(1)->lookup("IncludedByDoc").c_str(), kXDTDocumentClass);
  EXPECT_FALSE(r->at(0)->has("IncludedByDoc"));
  EXPECT_STREQ(r->at(2)->className().c_str(), kXDTPartClass);
}

// top -> (l1, r1) -> t1 -> (l2, r2) -> t2 ... with every node shared.
TEST_F(XdtConvert, StackedDiamondsConvertInLinearTime) {
  // Each level doubles the number of paths, so 30 levels give 2 to the power 30 ways down to the
  // last node. A conversion that walked every path would practically never finish; each shared
  // node must be expanded once.
  Graphs g;
  const int kLevels = 30;
  auto* top = g.docNode("t0.asm");
  auto* below = top;
  for (int i = 1; i <= kLevels; ++i) {
    std::string n = std::to_string(i);
    auto* l = g.docNode(("l" + n + ".asm").c_str());
    auto* r = g.docNode(("r" + n + ".asm").c_str());
    auto* t = g.docNode(("t" + n + ".asm").c_str());
    g.ref(below, l);
    g.ref(below, r);
    g.ref(l, t);
    g.ref(r, t);
    below = t;
  }
  std::unique_ptr<XDTResultList> r = convert(g.graphs({top}));
  // One top node plus three per level gives 91 nodes, and four links per level gives 120.
  ASSERT_EQ(r->count(), 1 + 3 * kLevels);
  EXPECT_EQ(linkTable(*r).size(), size_t(4 * kLevels));
  // A join gains both incoming links and keeps one set of outgoing ones.
  for (const XDTAttrDict* n : r->nodes()) {
    // Only the joins are checked. t0 is left out because its single incoming record is the query
    // root, and t30 is the last level, so it has nothing below it.
    if (keyOf(n)[0] != 't' || keyOf(n) == "t0.asm") continue;
    SCOPED_TRACE(keyOf(n));
    EXPECT_EQ(n->incoming()->size(), 2u);
    EXPECT_EQ(n->outgoing()->size(), keyOf(n) == "t30.asm" ? 0u : 2u);
  }
}

// Reaching a node again must still record the link but must not walk the node again. So a has two
// incoming records, the query root and the link from c, and b has two as well, from a and from
// itself.
TEST_F(XdtConvert, CycleEndsWithEveryLinkRecorded) {
  Graphs g;
  auto* a = g.docNode("a.asm");
  auto* b = g.docNode("b.asm");
  auto* c = g.docNode("c.asm");
  g.ref(a, b);
  g.ref(b, c);
  g.ref(c, a);
  g.ref(b, b);  // onto itself
  std::unique_ptr<XDTResultList> r = convert(g.graphs({a}));
  EXPECT_EQ(nodeTable(*r), (V{"a.asm doc in=2 out=1", "b.asm doc in=2 out=2", "c.asm doc in=1 out=1"}));
  EXPECT_EQ(linkTable(*r), (V{"a.asm 9/1/r b.asm", "b.asm 9/1/r c.asm", "b.asm 9/1/r b.asm", "c.asm 9/1/r a.asm"}));
}

// A required reference shows as 9/1/r and an optional one as 9/2. The link a to b is optional, so
// b to c and c to d come out as 9/2 although the graph marks them required.
TEST_F(XdtConvert, BelowAnOptionalLinkEverythingIsOptional) {
  Graphs g;
  auto* a = g.docNode("a.asm");
  auto* b = g.docNode("b.asm");
  auto* c = g.docNode("c.asm");
  auto* d = g.docNode("d.asm");
  g.ref(a, b, false);
  g.ref(b, c, true);
  g.ref(c, d, true);
  g.ref(a, d, true);  // d again, required: its links are walked once more
  g.ref(d, g.docNode("e.asm"), true);
  std::unique_ptr<XDTResultList> r = convert(g.graphs({a}));
  // d is reached in both ways, so d to e is there twice: 9/2 from the optional path through b and
  // c, and 9/1/r from the required link a to d. a is not marked as expanded, because its one
  // optional link was optional to begin with.
  EXPECT_EQ(linkTable(*r), (V{"a.asm 9/2 b.asm", "a.asm 9/1/r d.asm", "b.asm 9/2 c.asm", "c.asm 9/2 d.asm",
                              "d.asm 9/2 e.asm", "d.asm 9/1/r e.asm"}));
  // Nodes where a required link was made optional are marked.
  for (const XDTAttrDict* n : r->nodes()) EXPECT_EQ(n->isExpanded(), keyOf(n) == "b.asm" || keyOf(n) == "c.asm" || keyOf(n) == "d.asm") << keyOf(n);
}

TEST_F(XdtConvert, FamilyInstancesHangBelowTheirNodes) {
  Graphs g;
  auto instance = [](const char* model, const char* generic) {
    xptr<FamilyInstance_i> i(FamilyInstance::_create());
    i->ModelName(xstring(model));
    i->Generic(xstring(generic));
    // The instance must be marked as in the workspace, or the generic link to its node would not
    // be followed.
    i->Properties(dict({{"IsInWorkspace", "true"}}));
    return i;
  };
  auto seq = [](std::initializer_list<FamilyInstance_i*> items) {
    xptr<SeqFamilyInstance> s(SeqFamilyInstance::_create());
    for (auto* i : items) s->append(xptr<FamilyInstance>(i));
    return s;
  };
  xptr<FamilyInstance_i> w16 = instance("w16.asm", "wheel.asm");
  xptr<FamilyInstance_i> w16b = instance("w16b.asm", "w16.asm");
  // w16 is used twice, as an entry in the wheel's instance list and as the object of a graph node.
  // Its nested w16b therefore shows up both as a child of the list entry and in the node's own
  // list.
  w16->NestedInstances(seq({w16b.get()}));
  xptr<DXRDoc_i> wheel = g.doc("wheel.asm");
  wheel->Instances(seq({w16.get(), instance("w17.asm", "wheel.asm").get()}));
  auto* top = g.node(wheel.get());
  auto* inst = g.node(w16.get());
  g.link(top, GenericLink::_create(), inst);
  std::unique_ptr<XDTResultList> r = convert(g.graphs({top}), names({"ModelName", "Generic"}));
  EXPECT_EQ(linkTable(*r), (V{"wheel.asm 3/1 w16.asm"}));
  EXPECT_EQ((*r->at(1)->incoming())[0]->kind, kXDTLinkGenericOf);
  // The document lists both of its instances, though only w16 has a node in the graph. Nested
  // instances become children of their entry, and an entry without any has a null child list, not
  // an empty one.
  const XDTInstanceList* docs = r->at(0)->instances();
  ASSERT_NE(docs, nullptr);
  ASSERT_EQ(docs->size(), 2u);
  EXPECT_EQ(attrs(*(*docs)[0]), "Generic=wheel.asm;ModelName=w16.asm");
  EXPECT_EQ((*docs)[0]->owner(), nullptr) << "a document's instances have no owner";
  ASSERT_NE((*docs)[0]->children(), nullptr);
  EXPECT_EQ(attrs(*(*(*docs)[0]->children())[0]), "Generic=w16.asm;ModelName=w16b.asm");
  EXPECT_EQ((*docs)[1]->children(), nullptr);
  // The instance node's own list: its nested instances, owned by it.
  const XDTInstanceList* nested = r->at(1)->instances();
  ASSERT_NE(nested, nullptr);
  EXPECT_EQ((*nested)[0]->owner(), r->at(1));
  EXPECT_EQ(attrs(*r->at(1)), "Generic=wheel.asm;ModelName=w16.asm");
}

// Links that point upwards (referenced by, used by) and plain binary links are not followed, so
// up.asm, up2.asm and plain.asm must be missing from the tables.
TEST_F(XdtConvert, StructureLinksAndWhatIsNotFollowed) {
  Graphs g;
  auto* asmNode = g.docNode("a.asm");
  auto* drw = g.docNode("a.drw");
  auto* part = g.node(g.part("P-1").get());
  auto* builder = g.docNode("b.asm");
  g.link(asmNode, DrawingLink::_create(), drw);
  g.link(asmNode, DescribedByLink::_create(), part);
  g.link(part, DescribesLink::_create(), asmNode);
  g.link(part, BuiltByLink::_create(), builder);
  g.link(builder, BuildsLink::_create(), part);
  g.link(asmNode, ReferencedByLink::_create(), g.docNode("up.asm"));
  g.link(asmNode, UsedByLink::_create(), g.docNode("up2.asm"));
  g.link(asmNode, BinaryLink::_create(), g.docNode("plain.asm"));
  // Targets outside the workspace, whatever the link.
  xptr<DXRDoc_i> outside = g.doc("out.asm");
  // A target counts as outside the workspace when IsInWorkspace is "false", when the property is
  // missing, and when there are no properties at all. Such a target gets neither a node nor a link
  // record.
  outside->Properties(dict({{"IsInWorkspace", "false"}}));
  g.ref(asmNode, g.node(outside.get()));
  xptr<DXRDoc_i> unmarked = g.doc("unmarked.asm");
  unmarked->Properties(dict({{"Type", "x"}}));
  g.link(asmNode, DrawingLink::_create(), g.node(unmarked.get()));
  xptr<DXRDoc_i> noProps = g.doc("noprops.asm");
  noProps->Properties(xptr<stringdict>());
  g.ref(asmNode, g.node(noProps.get()));
  std::unique_ptr<XDTResultList> r = convert(g.graphs({asmNode}));
  // Two incoming records on a.asm are the query root and the link from P-1. P-1 is reached from
  // both a.asm and b.asm, and the walk ends there although the links form loops.
  EXPECT_EQ(nodeTable(*r), (V{"a.asm doc in=2 out=2", "a.drw doc in=1 out=0", "P-1 part in=2 out=2",
                              "b.asm doc in=1 out=1"}));
  EXPECT_EQ(linkTable(*r), (V{"a.asm 0/2 a.drw", "a.asm 4/2 P-1", "P-1 5/2 a.asm", "P-1 6/2 b.asm",
                              "b.asm 6/2 P-1"}));
  // Structure links also leave the key of their target as an attribute on the source node. P-1
  // links to both a.asm and b.asm, and its DXRDoc must be b.asm, the target of the built by link.
  EXPECT_STREQ(r->at(0)->lookup("Drawing").c_str(), "a.drw");
  EXPECT_STREQ(r->at(0)->lookup("OZVPart").c_str(), "P-1");
  EXPECT_STREQ(r->at(2)->lookup("DXRDoc").c_str(), "b.asm");
  EXPECT_STREQ(r->at(3)->lookup("OZVPart").c_str(), "P-1");
}

TEST_F(XdtConvert, GraphsOfOneRootShareItsNode) {
  Graphs g;
  auto* a = g.docNode("a.asm");
  // A separate graph node with the same key as a. Nodes are matched by key, so the second graph
  // only adds another query root record to the existing node, and its link to never.asm is not
  // walked. Passing p twice covers the same graph node used as root again.
  auto* again = g.docNode("a.asm");
  g.ref(again, g.docNode("never.asm"));
  auto* p = g.node(g.part("P-9").get());
  std::unique_ptr<XDTResultList> r = convert(g.graphs({a, again, p, p}));
  EXPECT_EQ(nodeTable(*r), (V{"a.asm doc in=2 out=0", "P-9 part in=2 out=0"}));
}

TEST_F(XdtConvert, DamagedGraphsLoseOnlyTheDamagedParts) {
  Graphs g;
  auto* a = g.docNode("a.asm");
  g.link(a, ReferencesLink::_create(), nullptr);  // no target
  auto* rootless = g.node(nullptr);
  g.ref(a, rootless);
  // Marked as in the workspace so that it passes that test and is turned down for its class alone.
  // Nothing below it may be reached, so hidden.asm must not appear.
  xptr<ModelNameIdentified_i> odd(ModelNameIdentified::_create());
  odd->ModelName(xstring("odd.asm"));
  odd->Properties(dict({{"IsInWorkspace", "true"}}));
  auto* unknown = g.node(odd.get());
  g.ref(a, unknown);
  g.ref(unknown, g.docNode("hidden.asm"));
  a->Links()->append(xptr<BinaryLink>());  // a null link
  auto* linkless = g.docNode("linkless.asm");
  linkless->Links(xptr<SeqBinaryLink>());
  g.ref(a, linkless);
  // Two kinds of null entry and a graph without a root follow the good graph; each must be passed
  // over without ending the conversion. A node with a null link sequence is kept as one without
  // links.
  xptr<SeqDependencyGraph> graphs = g.graphs({a, nullptr});
  graphs->append(xptr<DependencyGraph>());  // a null graph
  xptr<DependencyGraph_i> empty(DependencyGraph::_create());
  graphs->append(xptr<DependencyGraph>(empty.get()));  // no root node
  std::unique_ptr<XDTResultList> r = convert(graphs);
  EXPECT_EQ(nodeTable(*r), (V{"a.asm doc in=1 out=2", "linkless.asm doc in=1 out=0"}));
  // The link to the object of an unknown class keeps no node.
  EXPECT_EQ(linkTable(*r), (V{"a.asm 9/1/r -", "a.asm 9/1/r linkless.asm"}));
  XDTQuery q;
  // A null sequence of graphs must give an empty list, not a null pointer, since the result is
  // used without a check.
  EXPECT_EQ(q.convertGraphs(nullptr, names({}))->count(), 0);
}

TEST_F(XdtConvert, DeepChainsCostNoStack) {
  Graphs g;
  // With a call per link, 50000 levels would risk using up the stack, so the walk has to keep its
  // own list of pending work. The count is one more than the depth because c0 is included.
  const int kDepth = 50000;
  auto* top = g.docNode("c0.asm");
  auto* below = top;
  for (int i = 1; i <= kDepth; ++i) {
    auto* n = g.docNode(("c" + std::to_string(i) + ".asm").c_str());
    g.ref(below, n);
    below = n;
  }
  std::unique_ptr<XDTResultList> r = convert(g.graphs({top}), names({"ModelName"}));
  EXPECT_EQ(r->count(), kDepth + 1);
  EXPECT_EQ(keyOf(r->at(kDepth)), "c50000.asm");
}

// Nested instances need a limit on depth. Neither a chain of 301 instances nor a pair that contain
// each other may be converted, and both must end in XDTInternalError, not in a crash or an endless
// loop.
TEST_F(XdtConvert, RunawayInstanceNestingIsAnInternalError) {
  struct Case {
    const char* name;
    bool cycle;
  };
  for (const Case& c : {Case{"deep", false}, Case{"cycle", true}}) {
    SCOPED_TRACE(c.name);
    Graphs g;
    xptr<FamilyInstance_i> first(FamilyInstance::_create());
    FamilyInstance_i* last = first.get();
    // The vector holds every instance for the whole case, so that the nested lists can still be
    // reached and cleared at the end, also after the exception.
    std::vector<xptr<FamilyInstance_i>> chain{first};
    for (int i = 0; i < (c.cycle ? 1 : 300); ++i) {
      chain.emplace_back(FamilyInstance::_create());
      xptr<SeqFamilyInstance> s(SeqFamilyInstance::_create());
      s->append(xptr<FamilyInstance>(chain.back().get()));
      last->NestedInstances(s);
      last = chain.back().get();
    }
    if (c.cycle) {
      xptr<SeqFamilyInstance> s(SeqFamilyInstance::_create());
      s->append(xptr<FamilyInstance>(first.get()));
      last->NestedInstances(s);
    }
    xptr<DXRDoc_i> doc = g.doc("gen.asm");
    xptr<SeqFamilyInstance> top(SeqFamilyInstance::_create());
    top->append(xptr<FamilyInstance>(first.get()));
    doc->Instances(top);
    bool thrown = false;
    try {
      convert(g.graphs({g.node(doc.get())}));
    } catch (const XDTInternalError&) {
      thrown = true;
    }
    EXPECT_TRUE(thrown);
    // Instances that hold each other by reference count would never be freed. Clearing every list
    // also lets the deep chain go one object at a time.
    for (auto& i : chain) i->NestedInstances(xptr<SeqFamilyInstance>());  // cut the cycle
  }
}

TEST_F(XdtConvert, ResolvePendingLinksCompletesBothRecords) {
  XDTResultList list;
  XDTAttrDict* a = named(list, "a.asm");
  XDTAttrDict* b = named(list, "b.asm");
  XDTAttrDict* c = named(list, "c.asm");
  // Builds the two records of one link by hand: first is the incoming record on the target and
  // points at the source, second is the outgoing record on the source and points at the target.
  auto pair = [&](XDTAttrDict* from, XDTAttrDict* to, bool pending) {
    XDTLink* first = list.newLink(kXDTLinkReferencedBy, kXDTOptional);
    XDTLink* second = list.newLink(kXDTLinkReferences, kXDTOptional);
    first->pending = second->pending = pending;
    first->setNode(from);
    second->setNode(to);
    from->addLink(second);
    to->addBackLink(first);
    return std::make_pair(first, second);
  };
  auto ab = pair(a, b, true);
  auto bc = pair(b, c, true);
  auto ac = pair(a, c, false);
  // Starting from a, the change must pass through b to the pending link b to c, and must set both
  // records of each pair. The link a to c is not pending and stays optional, although its two ends
  // are visited.
  XDTQuery::resolvePendingLinks(a);
  for (XDTLink* l : {ab.first, ab.second, bc.first, bc.second}) {
    EXPECT_FALSE(l->pending);
    EXPECT_EQ(l->requirement, kXDTRequired);
    EXPECT_TRUE(l->required);
  }
  EXPECT_EQ(ac.second->requirement, kXDTOptional);
  EXPECT_FALSE(ac.first->required);
}

}  // namespace
