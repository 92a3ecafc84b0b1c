// The multi-object dependency query through the configuration proxy
// against the loopback server's fixture graphs: node and link tables of
// chains, stacked diamonds, fan-outs, cycles, family tables, optional
// paths, drawings and references; the request the query sends; the server
// codes raised as query exceptions; damaged replies.
#define HTTP_PEER_SCRIPT_DIR ZOM_TEST_SOURCE_DIR "/../../basictk/baselib/tests"
#include "../../basictk/baselib/tests/http_peer.cpp"
#include "query/tests/xdt_test_support.h"
#include "servertypes/tests/st_proxy_support.h"

namespace {

using namespace xdttest;
using namespace jzvcconfig;
using V = std::vector<std::string>;

// One object to ask for, in short form. A null key, model, generic or number leaves that setter of
// the spec uncalled. cls must not be null, and any text but "part" gives a document.
struct Record {
  const char* cls;  // "doc" or "part"
  const char* key;  // ObjReference
  const char* model;
  const char* generic;
  const char* number;
};

class XdtServer : public sttest::ProxyTest {
 protected:
  void SetUp() override {
    sttest::ProxyTest::SetUp();
    ASSERT_TRUE(m_server.ok());
    m_query.setConfigurable(sttest::configurationProxy(m_server.url()).get());
    m_query.setWorkspaceName("ws1");
  }
  void TearDown() override {
    // m_query is a member and outlives TearDown, so its proxy is taken away first, before the base
    // class ends the test.
    m_query.setConfigurable(nullptr);
    sttest::ProxyTest::TearDown();
  }

  // Stores the graphs before it asks, so one test can call this repeatedly with different graphs.
  // The result is null when no record leads to a query. A depth of -1 goes out as Levels -1.
  std::unique_ptr<XDTResultList> query(const std::string& graphs, std::initializer_list<Record> records,
                                       int32_t depth = -1, uint8_t flags = 0,
                                       const XDTNames& request = names({"DocAll"})) {
    m_server.put("graphs.txt", graphs);
    std::vector<XDTObjectSpec> specs;
    for (const Record& r : records) {
      XDTObjectSpec s;
      s.setClassName(std::string(r.cls) == "part" ? kXDTPartClass : kXDTDocumentClass);
      if (r.key) s.setKey(r.key);
      if (r.model) s.setModelName(r.model);
      if (r.generic) s.setGenericName(r.generic);
      if (r.number) s.setQualifiedKey(r.number);
      specs.push_back(s);
    }
    XDTSpecList list;
    // The pointers are taken in a second pass: push_back above may move the specs, which would
    // leave earlier pointers dangling. specs then stays unchanged until queryParts returns.
    for (XDTObjectSpec& s : specs) list.push_back(&s);
    XDTQueryOptions options;
    options.depthLimit = depth;
    options.flags = flags;
    return m_query.queryParts(list, options, request);
  }

  sttest::ZomServer m_server;
  XDTQuery m_query;
};

// The fixture text and the tables its conversion must give.
struct Fixture {
  std::string graphs;
  V nodes, links;
};

// Builds n + 1 documents joined by n required links; only c0.asm gets a ref, as the query starts
// there. chain(2) expects the links "c0.asm 9/1/r c1.asm" and "c1.asm 9/1/r c2.asm".
Fixture chain(int n) {
  Fixture f;
  f.graphs = "doc c0.asm ref=R0\n";
  for (int i = 1; i <= n; ++i) {
    std::string a = "c" + std::to_string(i - 1) + ".asm", b = "c" + std::to_string(i) + ".asm";
    f.graphs += "doc " + b + "\nlink " + a + " ReferencesLink " + b + " required component=" + std::to_string(i) + "\n";
    f.links.push_back(a + " 9/1/r " + b);
  }
  // The starting document has in=1 though no link leads to it: the tables give each queried root
  // one incoming record of its own.
  for (int i = 0; i <= n; ++i)
    f.nodes.push_back("c" + std::to_string(i) + ".asm doc in=1 out=" + (i < n ? "1" : "0"));
  return f;
}

// Each level splits t(i-1) into l(i) and r(i), which meet again in t(i). At 30 levels that is 91
// documents and 120 links but 2^30 paths, so a walk along every path would not end in reasonable
// time. levels must be at least 1, because t0.asm is listed with two links in any case.
Fixture diamonds(int levels) {
  Fixture f;
  f.graphs = "doc t0.asm ref=T0\n";
  auto name = [](char c, int i) { return std::string(1, c) + std::to_string(i) + ".asm"; };
  for (int i = 1; i <= levels; ++i) {
    f.graphs += "doc " + name('l', i) + "\ndoc " + name('r', i) + "\ndoc " + name('t', i) + "\n";
    for (auto& e : {std::make_pair(name('t', i - 1), name('l', i)), std::make_pair(name('t', i - 1), name('r', i)),
                    std::make_pair(name('l', i), name('t', i)), std::make_pair(name('r', i), name('t', i))})
      f.graphs += "link " + e.first + " UsesLink " + e.second + " required quantity=2\n";
  }
  // Depth first: t0, l1, t1, l2, t2 ... t30, then the r's on the way back.
  f.nodes.push_back("t0.asm doc in=1 out=2");
  f.links = {"t0.asm 11/1/r l1.asm", "t0.asm 11/1/r r1.asm"};
  for (int i = 1; i <= levels; ++i) {
    f.nodes.push_back(name('l', i) + " doc in=1 out=1");
    f.links.push_back(name('l', i) + " 11/1/r " + name('t', i));
    f.nodes.push_back(name('t', i) + " doc in=2 out=" + (i < levels ? "2" : "0"));
    if (i < levels)
      f.links.insert(f.links.end(), {name('t', i) + " 11/1/r " + name('l', i + 1), name('t', i) + " 11/1/r " + name('r', i + 1)});
  }
  // t(i-1) follows its link to l(i) first, so r(i) is met only after everything under l(i) is
  // done. t(i) is already known then: r(i) gives it a second incoming record but no second line.
  for (int i = levels; i >= 1; --i) {
    f.nodes.push_back(name('r', i) + " doc in=1 out=1");
    f.links.push_back(name('r', i) + " 11/1/r " + name('t', i));
  }
  return f;
}

// Parts have no model name, so their table key is the number. The links carry no "required", which
// gives "11/2" without "/r"; fanOut(2) expects "HUB 11/2 P0" and "HUB 11/2 P1".
Fixture fanOut(int n) {
  Fixture f;
  f.graphs = "part HUB ref=H\n";
  f.nodes.push_back("HUB part in=1 out=" + std::to_string(n));
  for (int i = 0; i < n; ++i) {
    std::string p = "P" + std::to_string(i);
    f.graphs += "part " + p + "\nlink HUB UsesLink " + p + "\n";
    f.nodes.push_back(p + " part in=1 out=0");
    f.links.push_back("HUB 11/2 " + p);
  }
  return f;
}

// Compares both tables whole, so order counts as well as content. The cycle case shows that a root
// met again is not listed twice: c.asm links back to a.asm, which gives a.asm in=2, one record as
// root and one from the link.
TEST_F(XdtServer, FixtureGraphsConvertToTheirTables) {
  struct Case {
    const char* name;
    Fixture fixture;
    Record record;
  };
  // The number before the slash follows the link class, 9 for ReferencesLink and 11 for UsesLink.
  // An optional step makes the rest of its path optional: in "optional paths" b.asm is reached by
  // an optional link, so its required link to c.asm reads 9/2. A required link also reaches c.asm,
  // so its link to d.asm is recorded twice, as 11/2 and 11/1/r, and d.asm has in=2.
  const Case kCases[] = {
      {"chain", chain(12), {"doc", "R0", "c0.asm", nullptr, nullptr}},
      {"diamond stack", diamonds(30), {"doc", "T0", "t0.asm", nullptr, nullptr}},
      {"fan-out", fanOut(300), {"part", "H", nullptr, nullptr, "HUB"}},
      {"cycle",
       {"doc a.asm ref=A\ndoc b.asm\ndoc c.asm\n"
        "link a.asm ReferencesLink b.asm required\nlink b.asm ReferencesLink c.asm required\n"
        "link c.asm ReferencesLink a.asm required\n",
        {"a.asm doc in=2 out=1", "b.asm doc in=1 out=1", "c.asm doc in=1 out=1"},
        {"a.asm 9/1/r b.asm", "b.asm 9/1/r c.asm", "c.asm 9/1/r a.asm"}},
       {"doc", "A", "a.asm", nullptr, nullptr}},
      {"optional paths",
       {"doc a.asm ref=A\ndoc b.asm\ndoc c.asm\ndoc d.asm\n"
        "link a.asm ReferencesLink b.asm\nlink b.asm ReferencesLink c.asm required\n"
        "link a.asm ReferencesLink c.asm required\nlink c.asm UsesLink d.asm required quantity=3\n",
        {"a.asm doc in=1 out=2", "b.asm doc in=1 out=1", "c.asm doc in=2 out=2", "d.asm doc in=2 out=0"},
        {"a.asm 9/2 b.asm", "a.asm 9/1/r c.asm", "b.asm 9/2 c.asm", "c.asm 11/2 d.asm", "c.asm 11/1/r d.asm"}},
       {"doc", "A", "a.asm", nullptr, nullptr}},
      {"drawings and references",
       {"doc top.asm ref=T\ndoc top.drw\npart P-1\ndoc ext.prt IsInWorkspace:false\ndoc bare.prt noprops\n"
        "doc sub.prt\ndoc up.asm\n"
        "link top.asm DrawingLink top.drw\nlink top.asm DescribedByLink P-1\n"
        "link P-1 DescribesLink top.asm\nlink top.asm ReferencesLink ext.prt required\n"
        "link top.asm ReferencesLink bare.prt required\nlink top.asm ReferencesLink sub.prt required component=4x\n"
        "link top.asm ReferencedByLink up.asm\n",
        {"top.asm doc in=2 out=3", "top.drw doc in=1 out=0", "P-1 part in=1 out=1", "sub.prt doc in=1 out=0"},
        {"top.asm 0/2 top.drw", "top.asm 4/2 P-1", "top.asm 9/1/r sub.prt", "P-1 5/2 top.asm"}},
       {"doc", "T", "top.asm", nullptr, nullptr}},
      {"family table",
       {"doc wheel.asm ref=W\ninstance w16.asm generic=wheel.asm\ninstance w16b.asm generic=w16.asm\n"
        "has wheel.asm w16.asm\nhas w16.asm w16b.asm\nlink wheel.asm GenericLink w16.asm\n",
        {"wheel.asm doc in=1 out=1", "w16.asm doc in=1 out=0"},
        {"wheel.asm 3/1 w16.asm"}},
       {"doc", "W", "wheel.asm", nullptr, nullptr}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<XDTResultList> r = query(c.fixture.graphs, {c.record});
    ASSERT_TRUE(r);
    EXPECT_EQ(nodeTable(*r), c.fixture.nodes);
    EXPECT_EQ(linkTable(*r), c.fixture.links);
    if (std::string(c.name) == "family table") {
      // The "has" lines nest: w16.asm is an instance of wheel.asm and w16b.asm one of w16.asm. So
      // the root's list has one entry, with w16b.asm among its children rather than beside it.
      const XDTInstanceList* inst = r->at(0)->instances();
      ASSERT_NE(inst, nullptr);
      ASSERT_EQ(inst->size(), 1u);
      EXPECT_STREQ((*inst)[0]->lookup("Generic").c_str(), "wheel.asm");
      ASSERT_NE((*inst)[0]->children(), nullptr);
      EXPECT_STREQ((*(*inst)[0]->children())[0]->lookup("ModelName").c_str(), "w16b.asm");
      const XDTInstanceList* nested = r->at(1)->instances();
      ASSERT_NE(nested, nullptr);
      EXPECT_EQ((*nested)[0]->owner(), r->at(1));
    }
    if (std::string(c.name) == "drawings and references") {
      // Entry 2 is the link to sub.prt, because the links to ext.prt, outside the workspace, and
      // to bare.prt, without properties, leave no record. Of the component text "4x" the leading
      // number counts.
      EXPECT_EQ((*r->at(0)->outgoing())[2]->componentId, 4);
      EXPECT_STREQ(r->at(0)->lookup("Drawing").c_str(), "top.drw");
      EXPECT_STREQ(r->at(0)->lookup("OZVPart").c_str(), "P-1");
      EXPECT_STREQ(r->at(1)->lookup("IncludedByDoc").c_str(), kXDTDocumentClass);
    }
  }
}

TEST_F(XdtServer, LevelsCutTheGraphAndLongChainsEndAtTheServersBound) {
  Fixture c = chain(3);
  std::unique_ptr<XDTResultList> r = query(c.graphs, {{"doc", "R0", "c0.asm", nullptr, nullptr}}, 1);
  EXPECT_EQ(nodeTable(*r), (V{"c0.asm doc in=1 out=1", "c1.asm doc in=1 out=0"}));
  EXPECT_NE(m_server.requestBody(0).find("<Levels>1</Levels>"), std::string::npos)
      << m_server.requestBody(0);
  // No depth is given here and the chain has 201 documents, yet 81 come back: the root and 80
  // levels below it.
  r = query(chain(200).graphs, {{"doc", "R0", "c0.asm", nullptr, nullptr}});
  EXPECT_EQ(r->count(), 81);
}

TEST_F(XdtServer, TheFixtureAnswersSingleGraphsAndRefusesLinesItCannotRead) {
  m_server.put("graphs.txt", chain(2).graphs);
  xptr<DXRDocQuery_i> root(new DXRDocQuery_i(xstring(), xstring(), xstring(), "R0"));
  xptr<GetDependenciesInstructions_i> instr(
      new GetDependenciesInstructions_i(xstring(), 1, 0, 0, 0, 0, 1, xstring()));
  xptr<DependencyGraph> g = m_query.configurable()->getDependencies(
      xptr<JZVIteratedObjectQuery>(root.get()), xptr<GetDependenciesInstructions>(instr.get()), nullptr);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->Levels(), 1);
  xptr<DependencyNode> top = g->RootNode();
  EXPECT_STREQ(ModelNameIdentified::_narrow(top->Root().get())->ModelName().narrowText(), "c0.asm");
  ASSERT_EQ(top->Links()->getarraysize(), 1);
  xptr<DependencyNode> below = top->Links()->get(0)->To();
  // The text links c1.asm to c2.asm, but the request allows one level, so the node at that level
  // comes back as a leaf with an empty link list, not a null one.
  EXPECT_EQ(below->IsLeaf(), 1);
  EXPECT_EQ(below->Links()->getarraysize(), 0);

  std::string console;
  // In turn: a doc without a name, a link between undeclared documents, an unknown link class and
  // an unknown keyword. The query's exception carries the name of the underlying exception type as
  // its message.
  for (const char* bad : {"doc\n", "link a.asm ReferencesLink b.asm\n", "doc a.asm ref=A\nlink a.asm Nonsense a.asm\n",
                          "doc a.asm ref=A\nfrobnicate a.asm\n"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(thrownBy([&] { query(bad, {{"doc", "A", "a.asm", nullptr, nullptr}}); }, &console),
              "XDTInternalError ciplib::XNativeException");
  }
}

TEST_F(XdtServer, RecordsOfBothClassesInOneCall) {
  const std::string graphs =
      "doc a.asm ref=A\ndoc fam.asm ref=F\npart P-1 ref=P\ndoc lost.asm\n"
      "link a.asm ReferencesLink lost.asm required\n";
  // The document without key makes no query; the last record's class sets
  // PartsAndDocs; a generic name sends a family-instance query.
  std::unique_ptr<XDTResultList> r =
      query(graphs,
            {{"doc", "A", "a.asm", nullptr, "N-1"},
             {"doc", nullptr, "lost.asm", nullptr, nullptr},
             {"doc", "F", "fam.asm", "gen.asm", nullptr},
             {"part", "P", nullptr, nullptr, "P-1"}},
            -1, XDTQueryOptions::kIncludeDrawings | XDTQueryOptions::kIncludeInstances);
  // lost.asm comes right after a.asm, whose link leads to it; its own record has no key and adds
  // nothing. The other nodes keep the order of the records.
  EXPECT_EQ(nodeTable(*r), (V{"a.asm doc in=1 out=1", "lost.asm doc in=1 out=0", "fam.asm doc in=1 out=0",
                              "P-1 part in=1 out=0"}));
  std::string body = m_server.requestBody(0);
  for (const char* part : {"<entry xsi:type=\"jzvcconfig-DXRDocQuery\">\n<ObjReference>A</ObjReference>\n"
                           "<JZVNumber>N-1</JZVNumber>\n<Version xsi:null=\"true\"/>\n<ModelName>a.asm</ModelName>",
                           "<entry xsi:type=\"jzvcconfig-FamilyInstanceQuery\">\n<ObjReference>F</ObjReference>\n"
                           "<JZVNumber xsi:null=\"true\"/>\n<Version xsi:null=\"true\"/>\n<Generic>gen.asm</Generic>\n"
                           "<ModelName>fam.asm</ModelName>",
                           "<entry xsi:type=\"jzvcconfig-JZVPartQuery\">\n<ObjReference>P</ObjReference>\n"
                           "<JZVNumber>P-1</JZVNumber>",
                           "<instr xsi:type=\"jzvcconfig-GetDependenciesInstructions\">\n<Workspace>ws1</Workspace>\n"
                           "<Levels>-1</Levels>\n<PartsAndDocs>true</PartsAndDocs>\n<IncludeInstances>true</IncludeInstances>\n"
                           "<IncludeDrawings>true</IncludeDrawings>\n<IncludeReferences>false</IncludeReferences>\n"
                           "<IncludeProperties>true</IncludeProperties>\n<Filter xsi:null=\"true\"/>\n</instr>\n"
                           "<config xsi:null=\"true\"/>"})
    EXPECT_NE(body.find(part), std::string::npos) << part << "\n" << body;
  EXPECT_EQ(body.find("lost.asm"), std::string::npos) << body;

  // Nothing to ask: no call, no answer.
  r = query(graphs, {{"doc", nullptr, "a.asm", nullptr, nullptr}});
  EXPECT_FALSE(r);
  // This query has no configurable set, so the empty list must be recognised before any connection
  // is used.
  XDTQuery unconnected;
  XDTSpecList none;
  EXPECT_FALSE(unconnected.queryParts(none, XDTQueryOptions(), names({})));
}

TEST_F(XdtServer, ServerFaultsBecomeQueryExceptions) {
  const std::string graphs =
      "doc a.asm ref=A\ndoc b.asm ref=B\ndoc c.asm ref=C\ndoc d.asm ref=D\ndoc e.asm ref=E\n"
      "fault a.asm PART_NOT_FOUND no such part\nfault b.asm DOC_NOT_FOUND gone\n"
      "fault c.asm NO_SUCH_WORKSPACE no ws\nfault d.asm - odd\nfault e.asm *workspace other\n";
  struct Case {
    const char* key;
    const char* thrown;
    const char* console;
  };
  // The code picks the exception class and the fixture's text becomes the message. D has "-" for a
  // code and ends in the unknown-code report; E raises another exception type, whose name replaces
  // the text "other". No object has the ref Z, so the fixture itself answers DOC_NOT_FOUND.
  const Case kCases[] = {
      {"A", "XDTPartNotFound no such part", "XJZVConfig Exception (code=PART_NOT_FOUND\n): PART_NOT_FOUND\n"},
      {"B", "XDTDocNotFound gone", "XJZVConfig Exception (code=DOC_NOT_FOUND\n): DOC_NOT_FOUND\n"},
      {"C", "XDTWorkspaceNotFound no ws", "XJZVConfig Exception (code=NO_SUCH_WORKSPACE\n): NO_SUCH_WORKSPACE\n"},
      {"D", "XDTInternalError odd", "XJZVConfig Exception UNKNOWN code\n"},
      {"E", "XDTInternalError jzvc::XJZVC", "ZAZ exception: jzvc::XJZVC\n"},
      {"Z", "XDTDocNotFound no object for the query",
       "XJZVConfig Exception (code=DOC_NOT_FOUND\n): DOC_NOT_FOUND\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.key);
    std::string console;
    // x.asm occurs in none of the graphs, so the key alone decides which object answers.
    EXPECT_EQ(thrownBy([&] { query(graphs, {{"doc", c.key, "x.asm", nullptr, nullptr}}); }, &console), c.thrown);
    EXPECT_EQ(console, c.console);
  }
}

TEST_F(XdtServer, DamagedRepliesEndInAResultOrAnXDTException) {
  Graphs g;
  // One document with three broken links: no target node, a target without a root object, and a
  // root created as a plain ModelNameIdentified, not as a document or part.
  auto* a = g.docNode("a.asm");
  g.link(a, ReferencesLink::_create(), nullptr);
  g.ref(a, g.node(nullptr));
  auto* odd = g.node(g.object(ModelNameIdentified::_create(), "9", dict({{"IsInWorkspace", "true"}})).get());
  g.ref(a, odd);
  // Beside the graph of a.asm the sequence holds a graph with a null root and a null graph;
  // neither may end the conversion.
  xptr<SeqDependencyGraph> damaged = g.graphs({a, nullptr});
  damaged->append(xptr<DependencyGraph>());
  const char kMethod[] = "jzvcconfig-JZVConfigurable-getMultipleDependencies";
  m_server.script(kMethod, xanyFromObject(damaged.get()));
  std::string console;
  std::unique_ptr<XDTResultList> r;
  EXPECT_EQ(thrownBy([&] { r = m_query.queryParts({}, XDTQueryOptions(), names({})); }, &console), "nothing");
  // The part spec has no key, yet it makes a query, unlike a document without key: the result
  // below is not null.
  XDTObjectSpec spec;
  spec.setClassName(kXDTPartClass);
  XDTSpecList one{&spec};
  EXPECT_EQ(thrownBy([&] { r = m_query.queryParts(one, XDTQueryOptions(), names({"ModelName"})); }, &console),
            "nothing");
  ASSERT_TRUE(r);
  EXPECT_EQ(nodeTable(*r), (V{"a.asm doc in=1 out=1"}));

  // A reply of another type, and a reply that is no SOAP at all.
  m_server.script(kMethod, xanyFromObject(stringseq::create()));
  // A sequence of strings cannot be read as graphs; the mismatch must reach the caller as
  // XDTInternalError, not as the library's own exception.
  EXPECT_EQ(thrownBy([&] { m_query.queryParts(one, XDTQueryOptions(), names({})); }, &console),
            "XDTInternalError ciplib::XTypeMismatch");
  EXPECT_EQ(console, "ZAZ exception: ciplib::XTypeMismatch\n");
}

}  // namespace
