// The search of the query object over a real client connector on the
// imitation database ("local") and the loopback server's fixture graphs:
// an assembly found in the workspace and expanded from the server's graphs
// and from its neutral data, the drawing pass, associated parts, leaves,
// two records on one document, and the failures of the search.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

#include "basictk/baselib/thr.h"
#include "kqzcc/kqzccsrc/kqzcc_connector.h"
#include "kqzcc/kqzccsrc/kqzl_cache.h"
#include "kqzcc/kqzccsrc/kqzl_cachedir.h"
#include "kqzcc/kqzccsrc/kqzl_cachedfile.h"
#include "kqzcc/kqzccsrc/kqzl_doclist.h"
#include "kqzcc/kqzccsrc/kqzl_document.h"
#include "kqzcc/kqzccsrc/tests/kqzcc_test_types.h"
#include "kqzctst/kqzctstsrc/kqzctst_db.h"
#include "kqzctst/kqzctstsrc/kqzctst_loader.h"
#include "query/tests/xdt_test_support.h"
#include "servertypes/jzvcxml/jzvcxml.h"
#include "servertypes/tests/st_proxy_support.h"
#include "testsupport/scratch_dir.h"

namespace {

using namespace xdttest;
using V = std::vector<std::string>;

// A workspace document of the imitation database; a model gives it the
// neutral-data item "ND_MODEL_R09".
struct StoredDoc {
  const char* name;
  const char* objID;  // null: not on the server
  xptr<ndpobject_r09::Model_R09> model;
  bool ghost = false;  // no data file item: the connector calls it a ghost
  const char* generic = nullptr;
};

xptr<ndpobject_r09::ModelDescriptor_R09> descriptor(const std::string& key) {
  xptr<ndpobject_r09::ModelDescriptor_R09_i> d(ndpobject_r09::ModelDescriptor_R09::_create());
  size_t dot = key.rfind('.');
  d->Name(xstring(key.substr(0, dot).c_str()));
  d->Type(xstring(key.substr(dot + 1).c_str()));
  return xptr<ndpobject_r09::ModelDescriptor_R09>(d.get());
}

// A model of that key whose dependencies are (target key, DepType) pairs.
xptr<ndpobject_r09::Model_R09> model(const std::string& key, std::initializer_list<std::pair<const char*, int>> deps) {
  xptr<ndpobject_r09::Model_R09_i> m(ndpobject_r09::Model_R09::_create());
  m->Descriptor(descriptor(key));
  xptr<ndpobject_r09::DependencySet> set(ndpobject_r09::DependencySet::_create());
  int component = 1;
  for (auto& [to, type] : deps) {
    xptr<ndpobject_r09::Dependency_R09_i> d(ndpobject_r09::Dependency_R09::_create());
    d->ToModelDescriptor(descriptor(to));
    d->ToModelNameAsStored(xstring(to));
    d->DepType(type);
    d->ComponentId(component++);
    d->Count(2);
    set->append(xptr<ndpobject_r09::Dependency_R09>(d.get()));
  }
  xptr<ndpobject_r09::ModelDependencies_R09_i> md(ndpobject_r09::ModelDependencies_R09::_create());
  md->Dependencies(set);
  m->Dependencies(xptr<ndpobject_r09::ModelDependencies_R09>(md.get()));
  return xptr<ndpobject_r09::Model_R09>(m.get());
}

std::string modelBytes(ndpobject_r09::Model_R09* m) { return sttest::write(xanyFromObject(m)); }

std::string kqzctsttestRead(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string thrownText(const std::function<void()>& f);

class XdtFind : public sttest::ProxyTest {
 protected:
  void SetUp() override {
    sttest::ProxyTest::SetUp();
    unsetenv("QOR_KQZ_CACHE");
    kqzl_cachedir_create_root((m_dir + "/root").c_str());
    ASSERT_TRUE(m_server.ok());
  }
  void TearDown() override {
    m_query.setConnector(nullptr);
    m_query.setConfigurable(nullptr);
    m_connector = nullptr;
    m_db = nullptr;
    kqzl_cachedir_create_root(nullptr);
    sttest::ProxyTest::TearDown();
  }

  // The "local" database holding the documents, a connector on it and the
  // loopback server answering from the graphs.
  void open(const std::string& graphs, const std::vector<StoredDoc>& docs) {
    m_server.put("graphs.txt", graphs);
    std::string db = m_dir + "/local/DB";
    ASSERT_EQ(std::system(("mkdir -p " + db).c_str()), 0);
    xptr<jzvc::SeqDXRDocInfo> ws(jzvc::SeqDXRDocInfo::_create());
    for (const StoredDoc& d : docs) {
      xptr<stringdict> props(stringdict::create());
      props->set("JZVNumber", xstring((std::string("ACME/") + d.name).c_str()));
      props->set("Version", xstring("A.1"));
      props->set("Iteration", xstring("1"));
      xptr<jzvc::SeqItem> items(jzvc::SeqItem::_create());
      if (!d.ghost) {
        std::string content = std::string("ugc-") + d.name;
        std::ofstream(db + "/" + content, std::ios::binary) << "data file of " << d.name;
        items->append(xptr<jzvc::DocItem>(new jzvc::DocItem_i(0, d.name, content.c_str(), 1, "0")));
      }
      if (d.model) {
        std::string bytes = modelBytes(d.model.get());
        std::string content = std::string("nd-") + d.name;
        std::ofstream(db + "/" + content, std::ios::binary) << bytes;
        items->append(xptr<jzvc::DocItem>(new jzvc::DocItem_i(2, "ND_MODEL_R09", content.c_str(),
                                                              static_cast<xint>(bytes.size()), "0")));
      }
      ws->append(xptr<jzvc::DXRDocInfo>(new jzvc::DXRWSDocInfo_i(
          xstring(d.name), d.generic ? xstring(d.generic) : xstring(), d.objID ? xstring(d.objID) : xstring(), xstring("Part"), xstring("0"), props,
          items, d.objID ? 0 : 1, 0)));
    }
    std::ofstream(db + "/.inside", std::ios::binary) << kqzctstListBytes(ws.get());
    std::ofstream(db + "/.outside", std::ios::binary) << kqzctstListBytes(xptr<jzvc::SeqDXRDocInfo>(jzvc::SeqDXRDocInfo::_create()).get());
    m_db = new jzvcTestDB(true);
    m_db->open(xstring((m_dir + "/local").c_str()));
    m_connector = kqzcc_create_client_connector(104857600, new jzvcTestLoader(m_db.get()),
                                                xptr<jzvc::JZV>(m_db.get()), "Default_WS", kqzcc::kqzccCachingWhole,
                                                kqzcc::kqzccUploadOnSave, 360, "http:/0-IMMITATION", false, false,
                                                false);
    ASSERT_TRUE(m_connector);
    m_query.setConnector(m_connector.get());
    m_query.setConfigurable(sttest::configurationProxy(m_server.url()).get());
    m_query.setWorkspaceName("Default_WS");
  }

  // Makes the document modified locally, its saved neutral data the model.
  void modifyLocally(const char* name, ndpobject_r09::Model_R09* m) {
    m_connector->IsEmpty();  // the connector reads its workspace
    auto* cc = dynamic_cast<kqzccClientConnector_i*>(m_connector.get());
    KQZLWorkspaceDocuments* list = cc->cache()->documents();
    KQZLDocument* d = list->findDocument(xstring(name));
    ASSERT_NE(d, nullptr) << name;
    KQZLSavingFile saving(list->owner());
    { std::ofstream(saving.path(), std::ios::binary) << modelBytes(m); }
    ASSERT_TRUE(d->findItem(xstring("ND_MODEL_R09"), kqzcc::kqzccKindNeutralData, true)->commitSaving(saving));
    d->recomputeState();
  }

  std::unique_ptr<XDTResultList> find(std::initializer_list<const char*> models, int32_t depth, uint8_t flags) {
    std::vector<XDTObjectSpec> specs(models.size());
    XDTSpecList list;
    size_t i = 0;
    for (const char* m : models) {
      specs[i].setClassName(kXDTDocumentClass);
      specs[i].setModelName(m);
      list.push_back(&specs[i++]);
    }
    XDTQueryOptions options;
    options.depthLimit = depth;
    options.flags = flags;
    return m_query.findObjects(list, options, names({"DocAll"}));
  }

  static void print(const char* title, const XDTResultList& r) {
    std::printf("%s\n  nodes:\n", title);
    for (const std::string& n : nodeTable(r)) std::printf("    %s\n", n.c_str());
    std::printf("  links:\n");
    for (const std::string& l : linkTable(r)) std::printf("    %s\n", l.c_str());
  }

  testsupport::ScratchDir m_scratch{"xdtfind"};
  std::string m_dir = m_scratch.path();
  sttest::ZomServer m_server;
  xptr<jzvcTestDB> m_db;
  xptr<kqzcc::ClientConnector> m_connector;
  XDTQuery m_query;
};

// The assembly: uses of a wheel (which references its rim) and an axle, an
// optional bolt, the part describing it, and a drawing of it.
const char kAssembly[] =
    "doc top.asm ref=1\ndoc wheel.prt ref=2\ndoc rim.prt ref=3\ndoc axle.prt ref=4\ndoc bolt.prt ref=5\n"
    "doc top.drw ref=6\npart P-1 ref=P\n"
    "link top.asm ReferencesLink bolt.prt component=9\n"
    "link top.asm UsesLink wheel.prt required quantity=4 component=1\n"
    "link top.asm DescribedByLink P-1\n"
    "link top.asm UsesLink axle.prt required quantity=1 component=2\n"
    "link wheel.prt ReferencesLink rim.prt required\n"
    "link top.drw DrawingLink top.asm\n";

const uint8_t kAll = XDTQueryOptions::kIncludeDrawings | XDTQueryOptions::kIncludeReferences |
                     XDTQueryOptions::kIncludeInstances;

// The same assembly as neutral data: DepType 2 a required use, 8 an
// optional reference, 16 a required reference.
std::vector<StoredDoc> assemblyDocs(bool withModels) {
  auto m = [&](const char* key, std::initializer_list<std::pair<const char*, int>> deps) {
    return withModels ? model(key, deps) : xptr<ndpobject_r09::Model_R09>();
  };
  return {{"top.asm", "1", m("top.asm", {{"bolt.prt", 8}, {"wheel.prt", 2}, {"axle.prt", 2}})},
          {"wheel.prt", "2", m("wheel.prt", {{"rim.prt", 16}})},
          {"rim.prt", "3", m("rim.prt", {})},
          {"axle.prt", "4", m("axle.prt", {})},
          {"bolt.prt", "5", m("bolt.prt", {})},
          {"top.drw", "6", m("top.drw", {{"top.asm", 4}})}};
}

const V kAssemblyNodes = {"top.asm doc in=1 out=4", "wheel.prt doc in=1 out=1", "rim.prt doc in=1 out=0",
                          "axle.prt doc in=1 out=0", "bolt.prt doc in=1 out=0", "P-1 part in=1 out=0"};
const V kAssemblyLinks = {"top.asm 11/1/r wheel.prt", "top.asm 11/1/r axle.prt", "top.asm 9/2 bolt.prt",
                          "top.asm 4/2 P-1", "wheel.prt 9/1/r rim.prt"};

TEST_F(XdtFind, AnAssemblyFromTheServersGraphs) {
  open(kAssembly, assemblyDocs(true));
  std::unique_ptr<XDTResultList> r = find({"top.asm"}, -1, kAll);
  ASSERT_TRUE(r);
  print("top.asm from the fixture graphs", *r);
  EXPECT_EQ(nodeTable(*r), kAssemblyNodes);
  EXPECT_EQ(linkTable(*r), kAssemblyLinks);
  EXPECT_STREQ(r->at(0)->lookup("OZVPart").c_str(), "P-1");
  EXPECT_STREQ(r->at(1)->lookup("IncludedByDoc").c_str(), kXDTDocumentClass);
  EXPECT_EQ((*r->at(0)->outgoing())[0]->quantity, 4);
  EXPECT_EQ((*r->at(0)->incoming())[0]->kind, kXDTLinkQueryRoot);

  // The prefetch asks for the record's workspace document by its object
  // id; the drawing pass asks for the drawing; each document below is asked
  // for alone at depth 1, with its number after the first slash.
  std::string first = m_server.requestBody(0);
  EXPECT_NE(first.find("getMultipleDependencies"), std::string::npos) << first;
  EXPECT_NE(first.find("<ObjReference>1</ObjReference>"), std::string::npos) << first;
  EXPECT_NE(first.find("<Levels>1</Levels>"), std::string::npos) << first;
  std::string drawing = m_server.requestBody(1);
  EXPECT_NE(drawing.find("<ModelName>top.drw</ModelName>"), std::string::npos) << drawing;
  std::string wheel = m_server.requestBody(2);
  for (const char* part : {"jzvcconfig-JZVConfigurable-getDependencies", "<JZVNumber>wheel.prt</JZVNumber>",
                           "<ObjReference>2</ObjReference>", "<Workspace>Default_WS</Workspace>"})
    EXPECT_NE(wheel.find(part), std::string::npos) << part << "\n" << wheel;
}

// A cycle through the workspace ends where the document is met again above
// itself: every document is asked for once and the last link closes it.
TEST_F(XdtFind, ACycleOfDocumentsEndsAtTheDocumentItReaches) {
  open("doc a.asm ref=1\ndoc b.asm ref=2\ndoc c.asm ref=3\n"
       "link a.asm ReferencesLink b.asm required\nlink b.asm UsesLink c.asm required\n"
       "link c.asm ReferencesLink a.asm required\n",
       {{"a.asm", "1", {}}, {"b.asm", "2", {}}, {"c.asm", "3", {}}});
  std::unique_ptr<XDTResultList> r = find({"a.asm"}, -1, kAll);
  EXPECT_EQ(nodeTable(*r), (V{"a.asm doc in=2 out=1", "b.asm doc in=1 out=1", "c.asm doc in=1 out=1"}));
  EXPECT_EQ(linkTable(*r), (V{"a.asm 9/1/r b.asm", "b.asm 11/1/r c.asm", "c.asm 9/1/r a.asm"}));
}

// Stacked diamonds through the workspace: each document is asked for once,
// a later arrival at a join only adds its links.
TEST_F(XdtFind, StackedDiamondsAskForEachDocumentOnce) {
  const int kLevels = 12;
  std::string graphs = "doc t0.asm ref=1\n";
  std::vector<std::string> names = {"t0.asm"}, refs = {"1"};
  for (int i = 1; i <= kLevels; ++i) {
    for (char c : {'l', 'r', 't'}) {
      names.push_back(std::string(1, c) + std::to_string(i) + ".asm");
      refs.push_back(std::to_string(names.size()));
      graphs += "doc " + names.back() + " ref=" + refs.back() + "\n";
    }
    std::string t0 = "t" + std::to_string(i - 1) + ".asm", l = "l" + std::to_string(i) + ".asm",
                r = "r" + std::to_string(i) + ".asm", t = "t" + std::to_string(i) + ".asm";
    for (auto& [from, to] : {std::pair{t0, l}, std::pair{t0, r}, std::pair{l, t}, std::pair{r, t}})
      graphs += "link " + from + " UsesLink " + to + " required\n";
  }
  std::vector<StoredDoc> docs;
  for (size_t i = 0; i < names.size(); ++i) docs.push_back({names[i].c_str(), refs[i].c_str(), {}});
  open(graphs, docs);
  std::unique_ptr<XDTResultList> r;
  ASSERT_EQ(thrownText([&] { r = find({"t0.asm"}, -1, kAll); }), "nothing");
  ASSERT_EQ(r->count(), 3 * kLevels + 1);
  EXPECT_EQ(linkTable(*r).size(), 4u * kLevels);
  EXPECT_EQ(nodeTable(*r)[2], "t1.asm doc in=2 out=2");
  int requests = 0;
  while (!m_server.request(requests, 0).empty()) ++requests;
  // The prefetch, the drawing pass (no drawings: none), one per document
  // below the root.
  EXPECT_EQ(requests, 1 + 3 * kLevels);
}

TEST_F(XdtFind, DepthOneStopsBelowTheAssemblysDocuments) {
  open(kAssembly, assemblyDocs(false));
  std::unique_ptr<XDTResultList> r = find({"top.asm"}, 1, kAll);
  EXPECT_EQ(nodeTable(*r), (V{"top.asm doc in=1 out=4", "wheel.prt doc in=1 out=1", "axle.prt doc in=1 out=0",
                              "bolt.prt doc in=1 out=0", "P-1 part in=1 out=0"}));
  EXPECT_EQ(linkTable(*r).back(), "wheel.prt 9/1/r -");
  // The depth counter went back: the same query object searches again in full.
  r = find({"top.asm"}, -1, kAll);
  EXPECT_EQ(nodeTable(*r), kAssemblyNodes);
}

TEST_F(XdtFind, AnAssemblyFromItsNeutralDataInTheLocalDatabase) {
  std::vector<StoredDoc> docs = assemblyDocs(true);
  open(kAssembly, docs);
  for (const StoredDoc& d : docs) modifyLocally(d.name, d.model.get());
  std::unique_ptr<XDTResultList> r = find({"top.asm"}, -1, kAll);
  print("top.asm from its neutral data", *r);
  // The drawing waiting for top.asm is expanded first, from its own neutral
  // data: a drawing's dependencies are not followed, so its link stays
  // unattached and top.asm gets its node afterwards. The dependencies come
  // in the model's order; parts exist only in the server's graphs.
  EXPECT_EQ(nodeTable(*r), (V{"top.drw doc in=0 out=1", "top.asm doc in=1 out=3", "bolt.prt doc in=1 out=0",
                              "wheel.prt doc in=1 out=1", "rim.prt doc in=1 out=0", "axle.prt doc in=1 out=0"}));
  EXPECT_EQ(linkTable(*r), (V{"top.drw 0/1/r -", "top.asm 9/2 bolt.prt", "top.asm 11/1/r wheel.prt",
                              "top.asm 11/1/r axle.prt", "wheel.prt 9/1/r rim.prt"}));
}

}  // namespace

namespace {

// A model's dependencies of each type the expansion tells apart, read back
// from the "ND_MODEL_R09" item the database stores, expanded as the local
// path does once the Reader hands the item over.
TEST_F(XdtFind, ALocalModelsDependenciesByType) {
  const char kGraphs[] =
      "doc lm.asm ref=1\ndoc u.prt ref=2\ndoc r.prt ref=3\ndoc g.prt ref=4\ndoc d.drw ref=5\ndoc n.prt ref=6\n"
      "doc w.prt ref=7\ndoc v.prt ref=8\ndoc sub.prt ref=9\ndoc ghost.prt ref=10\n"
      "link w.prt ReferencesLink sub.prt required\n";
  xptr<ndpobject_r09::Model_R09> lm =
      model("lm.asm", {{"u.prt", 2}, {"r.prt", 8}, {"g.prt", 32}, {"d.drw", 4}, {"n.prt", -1},
                       {"w.prt", 0x20000000}, {"v.prt", -4}, {"gone.prt", 16}, {"ghost.prt", 16}});
  open(kGraphs, {{"lm.asm", "1", lm}, {"u.prt", "2", {}}, {"r.prt", "3", {}}, {"g.prt", "4", {}},
                 {"d.drw", "5", {}}, {"n.prt", "6", {}}, {"w.prt", "7", {}}, {"v.prt", "8", {}},
                 {"sub.prt", "9", {}}, {"ghost.prt", "10", {}, true}});
  xptr<ndpobject_r09::Model_R09> stored = xdtNeutralModel(kqzctsttestRead(m_dir + "/local/DB/nd-lm.asm"));
  ASSERT_TRUE(stored);
  xptr<kqzcc::WSDocument> doc = m_connector->getDocument("lm.asm", true);
  ASSERT_TRUE(doc);

  struct Case {
    uint8_t filter;  // dependency filter bits
    V nodes, links;
  };
  // DepType 2 a required use, 8 an optional reference, 32 the generic, 4 a
  // drawing (linked, not expanded), -1 a dummy (linked, not expanded),
  // 0x20000000 and -4 weak (optional; not followed under a filter), 16 a
  // required reference to a document the workspace lacks (unattached) and
  // to a ghost (a node at once, not expanded).
  const Case kCases[] = {
      {0,
       {"lm.asm doc in=1 out=9", "u.prt doc in=1 out=0", "r.prt doc in=1 out=0", "g.prt doc in=1 out=0",
        "w.prt doc in=1 out=1", "sub.prt doc in=1 out=0", "v.prt doc in=1 out=0", "ghost.prt doc in=1 out=0"},
       {"lm.asm 11/1/r u.prt", "lm.asm 9/2 r.prt", "lm.asm 3/1/r g.prt", "lm.asm 0/1/r -", "lm.asm 9/2 -",
        "lm.asm 9/2 w.prt", "lm.asm 9/2 v.prt", "lm.asm 12/1/r -", "lm.asm 12/1/r ghost.prt",
        "w.prt 9/2 sub.prt"}},
      // Without references, filter 1 drops the optional plain references,
      // 2 every plain one; the weak ones stay linked but are not followed.
      {1 << 6,
       {"lm.asm doc in=1 out=7", "u.prt doc in=1 out=0", "g.prt doc in=1 out=0", "w.prt doc in=1 out=0",
        "v.prt doc in=1 out=0", "ghost.prt doc in=1 out=0"},
       {"lm.asm 11/1/r u.prt", "lm.asm 3/1/r g.prt", "lm.asm 0/1/r -", "lm.asm 9/2 w.prt", "lm.asm 9/2 v.prt",
        "lm.asm 12/1/r -", "lm.asm 12/1/r ghost.prt"}},
      {2 << 6,
       {"lm.asm doc in=1 out=5", "u.prt doc in=1 out=0", "g.prt doc in=1 out=0", "w.prt doc in=1 out=0",
        "v.prt doc in=1 out=0"},
       {"lm.asm 11/1/r u.prt", "lm.asm 3/1/r g.prt", "lm.asm 0/1/r -", "lm.asm 9/2 w.prt", "lm.asm 9/2 v.prt"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.filter);
    XDTQueryOptions options;
    options.flags = static_cast<uint8_t>(XDTQueryOptions::kIncludeDrawings | c.filter);
    XDTNames request = names({"DocAll"});
    XDTResultList answer;
    XDTWalk walk(options, request, answer);
    XDTArrival root;
    root.incoming = answer.newLink(kXDTLinkQueryRoot, kXDTQueryRootRequirement);
    m_query.expandLocalModel(walk, stored.get(), xptr<kqzcc::Document>(doc.get()), root);
    if (c.filter == 0) print("lm.asm from its stored neutral data", answer);
    EXPECT_EQ(nodeTable(answer), c.nodes);
    EXPECT_EQ(linkTable(answer), c.links);
    const XDTLinkList& out = *answer.at(0)->outgoing();
    EXPECT_STREQ(answer.at(0)->lookup("Drawing").c_str(), "d.drw");
    EXPECT_EQ(out[0]->componentId, 1);
    EXPECT_EQ(out[0]->quantity, 2);
    EXPECT_EQ(out[0]->depType, 2);
  }
}

}  // namespace

namespace {

// The connector's answers, but one document is a ghost without object id.
class GhostingConnector : public kqzcctest::Connector {
 public:
  GhostingConnector(kqzcc::ClientConnector* real, const char* ghost) : m_real(real), m_ghost(ghost) {}
  xptr<kqzcc::WSDocument> getDocument(const char* name, bool withProperties) override {
    if (m_ghost != name) return m_real->getDocument(name, withProperties);
    xptr<Ghost> g(new Ghost);
    g->name = name;
    return xptr<kqzcc::WSDocument>(g.get());
  }
  xptr<kqzcc::SeqWSDocument> getDocuments(bool a, bool b, bool c) override { return m_real->getDocuments(a, b, c); }
  xptr<stringseq> instancesOfGeneric(const char* name) override { return m_real->instancesOfGeneric(name); }

 private:
  struct Ghost : kqzcctest::WSDoc {
    std::string name;
    xstring ModelName() override { return xstring(name.c_str()); }
    bool IsGhost() override { return true; }
    xstring getPropertyValue(const xstring& key) override {
      return key.equalsNarrow("JZVNumber") ? xstring(("ACME/" + name).c_str()) : xstring();
    }
  };
  xptr<kqzcc::ClientConnector> m_real;
  std::string m_ghost;
};

std::string thrownText(const std::function<void()>& f) {
  std::string console;
  try {
    f();
  } catch (const XDTDocNotFound& e) {
    return std::string("XDTDocNotFound ") + e.message().c_str();
  } catch (const XDTClientConnectorUninitalized&) {
    return "XDTClientConnectorUninitalized";
  } catch (const XDTClientConnectorReaderFailed&) {
    return "XDTClientConnectorReaderFailed";
  } catch (const XDTInternalError& e) {
    return std::string("XDTInternalError ") + e.message().c_str();
  } catch (...) {
    return "other";
  }
  return "nothing";
}

TEST_F(XdtFind, RecordsOnOneDocumentLeavesAndLookupFailures) {
  std::vector<StoredDoc> docs = assemblyDocs(false);
  docs.push_back({"fresh.prt", nullptr, {}});
  open(kAssembly, docs);
  // A second record on a node already made only adds a query-root link.
  std::unique_ptr<XDTResultList> r = find({"top.asm", "top.asm", "wheel.prt"}, -1, kAll);
  EXPECT_EQ(nodeTable(*r), (V{"top.asm doc in=2 out=4", "wheel.prt doc in=2 out=1", "rim.prt doc in=1 out=0",
                              "axle.prt doc in=1 out=0", "bolt.prt doc in=1 out=0", "P-1 part in=1 out=0"}));
  EXPECT_EQ((*r->at(1)->incoming())[1]->kind, kXDTLinkQueryRoot);

  // A ghost without object id is a leaf, and the records after it are
  // still answered.
  xptr<GhostingConnector> ghosting(new GhostingConnector(m_connector.get(), "fresh.prt"));
  m_query.setConnector(ghosting.get());
  r = find({"fresh.prt", "axle.prt"}, -1, kAll);
  m_query.setConnector(m_connector.get());
  EXPECT_EQ(nodeTable(*r), (V{"fresh.prt doc in=1 out=0", "axle.prt doc in=1 out=0"}));
  EXPECT_STREQ(r->at(0)->lookup("JZVNumber").c_str(), "fresh.prt") << "workspace attributes, number after the slash";

  // Nothing asked: nothing sent.
  int before = 0;
  while (!m_server.request(before, 0).empty()) ++before;
  EXPECT_EQ(find({}, -1, kAll)->count(), 0);
  EXPECT_TRUE(m_server.request(before, 200).empty());

  EXPECT_EQ(thrownText([&] { find({"top.asm", "nothing.prt"}, -1, kAll); }), "XDTDocNotFound nothing.prt");
  XDTObjectSpec blank;
  XDTSpecList one{&blank};
  EXPECT_EQ(thrownText([&] { m_query.findObjects(one, XDTQueryOptions(), names({})); }), "XDTDocNotFound ");
  XDTQuery unconnected;
  unconnected.setConfigurable(m_query.configurable());
  EXPECT_EQ(thrownText([&] { unconnected.findObjects(one, XDTQueryOptions(), names({})); }),
            "XDTClientConnectorUninitalized");

  // With allAsParts every record goes to the parts query: one call for all.
  XDTObjectSpec top;
  top.setClassName(kXDTDocumentClass);
  top.setModelName("top.asm");
  XDTSpecList asParts{&top};
  XDTQueryOptions options;
  options.flags = XDTQueryOptions::kAllAsParts;
  int first = before;
  while (!m_server.request(first, 0).empty()) ++first;
  r = m_query.findObjects(asParts, options, names({"DocAll"}));
  EXPECT_EQ(r->count(), 6);
  EXPECT_NE(m_server.requestBody(first).find("getMultipleDependencies"), std::string::npos);
  EXPECT_TRUE(m_server.request(first + 1, 200).empty()) << "no document expansion";
}

TEST_F(XdtFind, AssociatedPartsAreSharedAndAskedForInOneCall) {
  const char kGraphs[] =
      "doc a.asm ref=1\ndoc b.asm ref=2\npart P-9 ref=P name=Frame\n"
      "link a.asm BuildsLink P-9\nlink b.asm DescribedByLink P-9\nlink b.asm ReferencesLink a.asm required\n"
      "";
  open(kGraphs, {{"a.asm", "1", {}}, {"b.asm", "2", {}}});
  std::unique_ptr<XDTResultList> r = find({"b.asm"}, -1, kAll | XDTQueryOptions::kAssociatedParts);
  print("b.asm with its associated parts", *r);
  EXPECT_EQ(nodeTable(*r), (V{"b.asm doc in=1 out=3", "a.asm doc in=1 out=2", "P-9 part in=4 out=0"}));
  EXPECT_EQ(linkTable(*r), (V{"b.asm 9/1/r a.asm", "b.asm 4/2 P-9", "b.asm 4/2 P-9", "a.asm 6/2 P-9",
                              "a.asm 6/2 P-9"}));
  EXPECT_STREQ(r->at(2)->lookup("JZVName").c_str(), "Frame");
  int n = 0;
  while (!m_server.request(n, 0).empty()) ++n;
  std::string last = m_server.requestBody(n - 1);
  for (const char* part : {"getAssociatedJZVParts", "<ObjReference>2</ObjReference>",
                           "<ObjReference>1</ObjReference>", "<workspace xsi:type=\"xsd:string\">Default_WS</workspace>",
                           "<includeProperties xsi:type=\"xsd:boolean\">true</includeProperties>"})
    EXPECT_NE(last.find(part), std::string::npos) << part << "\n" << last;
}

TEST_F(XdtFind, WaitingDrawingsAreExpandedFirstAndDrawingsDropTheirEntries) {
  const char kGraphs[] =
      "doc top.asm ref=1\ndoc top.drw ref=2\ndoc sub.prt ref=3\n"
      "link top.drw DrawingLink top.asm\nlink top.asm UsesLink sub.prt required\n";
  xptr<ndpobject_r09::Model_R09> top = model("top.asm", {{"sub.prt", 2}});
  xptr<ndpobject_r09::Model_R09> drawing = model("top.drw", {{"top.asm", 4}});
  open(kGraphs, {{"top.asm", "1", top}, {"top.drw", "2", drawing}, {"sub.prt", "3", {}}});
  XDTQueryOptions options;
  options.flags = kAll;
  XDTNames request = names({"DocAll"});
  auto doc = [&](const char* name) { return xptr<kqzcc::Document>(m_connector->getDocument(name, true).get()); };

  // The drawing pass finds the drawing showing top.asm; expanding top.asm
  // from its neutral model first expands that drawing, which makes the
  // node of top.asm; it moves to the front.
  {
    XDTResultList answer;
    XDTWalk walk(options, request, answer);
    m_query.collectWorkspaceDrawings(walk, true, false);
    ASSERT_EQ(walk.pending.count("top.asm"), 1u);
    EXPECT_EQ(answer.count(), 0) << "the drawing's node is held by its entry only";
    XDTArrival root;
    root.incoming = answer.newLink(kXDTLinkQueryRoot, kXDTQueryRootRequirement);
    m_query.expandLocalModel(walk, top.get(), doc("top.asm"), root);
    EXPECT_TRUE(walk.pending.empty());
    EXPECT_EQ(nodeTable(answer), (V{"top.asm doc in=2 out=1", "top.drw doc in=0 out=1", "sub.prt doc in=1 out=0"}));
    EXPECT_EQ(walk.depth, -1);
    EXPECT_EQ(walk.nesting, 0);
  }
  // The drawing expanded from its neutral model takes its own entry back.
  {
    XDTResultList answer;
    XDTWalk walk(options, request, answer);
    m_query.collectWorkspaceDrawings(walk, true, false);
    XDTArrival root;
    root.incoming = answer.newLink(kXDTLinkQueryRoot, kXDTQueryRootRequirement);
    m_query.expandLocalModel(walk, drawing.get(), doc("top.drw"), root);
    EXPECT_TRUE(walk.pending.empty());
    EXPECT_EQ(linkTable(answer), (V{"top.drw 0/1/r -"}));
  }
}

// A chain of documents asks the server once per document and ends with a
// result; a chain of parts inside one graph deeper than the expansion's
// nesting bound ends in XDTInternalError, and the walk's counters are back.
TEST_F(XdtFind, DeepChainsEndInAResultOrAnInternalError) {
  std::string graphs;
  std::vector<std::string> models, refs;
  for (int i = 0; i < 40; ++i) {
    models.push_back("c" + std::to_string(i) + ".prt");
    refs.push_back(std::to_string(i + 1));
    graphs += "doc " + models.back() + " ref=" + refs.back() + "\n";
    if (i > 0) graphs += "link " + models[models.size() - 2] + " ReferencesLink " + models.back() + " required\n";
  }
  std::vector<StoredDoc> docs;
  for (size_t i = 0; i < models.size(); ++i) docs.push_back({models[i].c_str(), refs[i].c_str(), {}});
  open(graphs, docs);
  std::unique_ptr<XDTResultList> r;
  EXPECT_EQ(thrownText([&] { r = find({"c0.prt"}, -1, kAll); }), "nothing");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->count(), 40);

  Graphs g;
  jzvcconfig::DependencyNode_i* top = g.node(g.part("P0").get());
  jzvcconfig::DependencyNode_i* at = top;
  for (int i = 1; i <= 1000; ++i) {
    jzvcconfig::DependencyNode_i* next = g.node(g.part(("P" + std::to_string(i)).c_str()).get());
    g.ref(at, next);
    at = next;
  }
  XDTQueryOptions options;
  XDTNames request = xdttest::names({"JZVNumber"});
  XDTResultList answer;
  XDTWalk walk(options, request, answer);
  EXPECT_EQ(thrownText([&] { m_query.convertDependencyNode(walk, top, XDTArrival()); }),
            "XDTInternalError dependencies nest too deep");
  EXPECT_EQ(walk.nesting, 0);
  EXPECT_EQ(walk.depth, -1);
}

// The instance maps of workspace documents: each instance's attributes and
// its own instances; a name the workspace lacks gives an empty map.
TEST_F(XdtFind, WorkspaceInstanceLists) {
  xptr<ndpobject_r09::Model_R09> wheel = model("wheel.asm", {});
  open("doc wheel.asm ref=1\n", {{"wheel.asm", "1", wheel},
                                 {"w16.asm", "2", {}, false, "wheel.asm"},
                                 {"w18.asm", "3", {}, false, "wheel.asm"},
                                 {"w18b.asm", "4", {}, false, "w18.asm"}});
  xptr<stringseq> instances = m_connector->instancesOfGeneric("wheel.asm");
  ASSERT_TRUE(instances);
  ASSERT_EQ(instances->count(), 2);
  instances->append(xstring("nope.asm"));
  XDTAttrDict owner(kXDTDocumentClass, nullptr);
  std::unique_ptr<XDTInstanceList, void (*)(XDTInstanceList*)> list(
      m_query.buildWorkspaceInstanceList(instances.get(), names({"ModelName", "Generic", "IncludedByDoc"}), &owner),
      &xdtFreeInstanceList);
  ASSERT_TRUE(list);
  std::vector<std::string> got;
  for (XDTStringMap* m : *list) {
    got.push_back(attrs(*m) + (m->owner() == &owner ? " owned" : "") +
                  (m->children() ? " children=" + std::to_string(m->children()->size()) : ""));
  }
  EXPECT_EQ(got, (V{"Generic=wheel.asm;ModelName=w16.asm owned", "Generic=wheel.asm;ModelName=w18.asm owned children=1",
                    " owned"}));
  EXPECT_EQ(attrs(*(*(*list)[1]->children())[0]), "Generic=w18.asm;ModelName=w18b.asm");
  EXPECT_EQ((*(*list)[1]->children())[0]->owner(), nullptr);
  XDTQuery unconnected;
  EXPECT_EQ(unconnected.buildWorkspaceInstanceList(instances.get(), names({}), nullptr), nullptr);

  // A local model's node lists the instances of its generic.
  XDTQueryOptions options;
  options.flags = XDTQueryOptions::kIncludeInstances;
  XDTNames request = names({"ModelName"});
  XDTResultList answer;
  XDTWalk walk(options, request, answer);
  m_query.expandLocalModel(walk, wheel.get(), xptr<kqzcc::Document>(m_connector->getDocument("wheel.asm", true).get()),
                           XDTArrival());
  ASSERT_NE(answer.at(0)->instances(), nullptr);
  EXPECT_EQ(answer.at(0)->instances()->size(), 2u);
}

TEST(XdtNeutralData, ItemsThatHoldNoModel) {
  // A value that is no object, an object that is no model, no message at all.
  xany number, none;
  number.assignInt(7);
  none.setNull();
  EXPECT_FALSE(xdtNeutralModel(sttest::write(number)));
  EXPECT_FALSE(xdtNeutralModel(sttest::write(none)));
  xptr<stringseq> other(stringseq::create());
  EXPECT_FALSE(xdtNeutralModel(sttest::write(xanyFromObject(other.get()))));
  testing::internal::CaptureStdout();
  EXPECT_EQ(thrownText([] { xdtNeutralModel("<not soap"); }).rfind("XDTInternalError ", 0), 0u);
  testing::internal::GetCapturedStdout();
  xptr<ndpobject_r09::Model_R09> m = model("a.prt", {{"b.prt", 2}});
  xptr<ndpobject_r09::Model_R09> back = xdtNeutralModel(modelBytes(m.get()));
  ASSERT_TRUE(back);
  EXPECT_STREQ(back->Descriptor()->Name().narrowText(), "a");

  // Without a workspace every dependency is missing: its link stays
  // unattached and nothing is expanded.
  XDTQuery unconnected;
  XDTQueryOptions options;
  XDTNames request = names({"DocAll"});
  XDTResultList answer;
  XDTWalk walk(options, request, answer);
  xptr<WorkspaceDoc> doc(new WorkspaceDoc);
  doc->modelName = "a.prt";
  unconnected.expandLocalModel(walk, back.get(), xptr<kqzcc::Document>(doc.get()), XDTArrival());
  EXPECT_EQ(nodeTable(answer), (V{"a.prt doc in=0 out=1"}));
  EXPECT_EQ(linkTable(answer), (V{"a.prt 12/1/r -"}));
}

}  // namespace

namespace {

// The host thread and the background loader share one query object: their
// searches keep their own maps and depth counters, so each gets the whole
// answer, depth-limited or not.
TEST_F(XdtFind, ThreadSearchesShareOneQueryObject) {
  open(kAssembly, assemblyDocs(false));
  std::atomic<int> wrong{0};
  auto searches = [&](int32_t depth, size_t nodes) {
    for (int i = 0; i < 4; ++i) {
      std::unique_ptr<XDTResultList> r;
      try {
        r = find({"top.asm"}, depth, kAll);
      } catch (...) {
        ++wrong;
        continue;
      }
      if (nodeTable(*r).size() != nodes) ++wrong;
    }
  };
  std::thread loader(searches, 1, kAssemblyNodes.size() - 1);
  searches(-1, kAssemblyNodes.size());
  loader.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
