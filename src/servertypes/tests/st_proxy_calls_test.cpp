// Every operation of both proxies against the loopback server: the server
// decodes each call, its scripted services answer from the fixture, and the
// proxies hand back typed results, null where the operation allows it, and
// the interfaces' exceptions raised as faults.
#include "servertypes/tests/st_proxy_support.h"

namespace {

using sttest::ProxyTest;

template <class T>
xany value(T* object) {
  return xanyFromObject(static_cast<xobject*>(object));
}

xptr<stringdict> dict(const char* key, const char* v) {
  xptr<stringdict> d(stringdict::create());
  d->set(key, v);
  return d;
}

xptr<stringseq> names(std::initializer_list<const char*> items) {
  xptr<stringseq> s(stringseq::create());
  for (const char* i : items) s->append(xstring(i));
  return s;
}

xptr<jzvc::WS> ws() { return xptr<jzvc::WS>(new jzvc::WS_i("ws1")); }

std::string text(const xstring& s) { return s.isNull() ? "(null)" : s.narrowText(); }

std::string lookup(const xptr<stringdict>& d, const char* key) {
  xstring v;
  return d && d->get(key, v) ? text(v) : "(none)";
}

xptr<jzvcconfig::DependencyNode> node(const char* number, xptr<jzvcconfig::SeqBinaryLink> links) {
  xptr<jzvcconfig::JZVPart_i> part(jzvcconfig::JZVPart::_create());
  part->JZVNumber(xstring(number));
  xptr<jzvcconfig::DependencyNode_i> n(jzvcconfig::DependencyNode::_create());
  n->IsLeaf(links ? 0 : 1);
  n->Root(xptr<jzvcconfig::IteratedFolderedDBObject>(part.get()));
  n->Links(links);
  return xptr<jzvcconfig::DependencyNode>(n.get());
}

// A root part using one leaf part three times.
xptr<jzvcconfig::DependencyGraph> graph() {
  xptr<jzvcconfig::UsesLink_i> uses(jzvcconfig::UsesLink::_create());
  uses->To(node("LEAF", nullptr));
  uses->Quantity(3);
  uses->DepType(0x20);
  uses->ComponentId(xstring("41"));
  xptr<jzvcconfig::SeqBinaryLink> links(new jzvcconfig::SeqBinaryLink);
  links->append(xptr<jzvcconfig::BinaryLink>(uses.get()));
  xptr<jzvcconfig::DependencyGraph_i> g(jzvcconfig::DependencyGraph::_create());
  g->RootNode(node("ROOT", links));
  g->Levels(2);
  return xptr<jzvcconfig::DependencyGraph>(g.get());
}

TEST_F(ProxyTest, EveryOperationAgainstTheLoopbackServer) {
  sttest::ZomServer server;
  ASSERT_TRUE(server.ok());
  xptr<jzvc::SeqObj> folder(new jzvc::SeqObj);
  folder->append(xptr<jzvc::Obj>(new jzvc::FolderInfo_i(nullptr, xstring("Parts"))));
  xptr<jzvc::DXRJZVDocInfo> jzvDoc(new jzvc::DXRJZVDocInfo_i("a.prt", xstring(), "OID1", "dxr", "1700000000000",
                                                             dict("JZVNumber", "J1"), nullptr, "/Parts"));
  xptr<jzvc::SeqObj> listing(new jzvc::SeqObj);
  listing->append(xptr<jzvc::Obj>(jzvDoc.get()));
  xptr<jzvc::SeqDXRDocInfo> iterations(new jzvc::SeqDXRDocInfo);
  iterations->append(xptr<jzvc::DXRDocInfo>(
      new jzvc::DXRWSDocInfo_i("a.prt", xstring(), "OID1", "dxr", "1700000000000", nullptr, nullptr, 1, 0)));
  xptr<jzvc::SeqWS> workspaces(new jzvc::SeqWS);
  workspaces->append(xptr<jzvc::WS>(new jzvc::WS_i("ws1")));
  workspaces->append(xptr<jzvc::WS>(new jzvc::WS_i("ws2")));
  xptr<jzvc::SeqDXRJZVDocInfo> jzvDocs(new jzvc::SeqDXRJZVDocInfo);
  jzvDocs->append(jzvDoc);
  xptr<jzvc::SeqDocDatabaseState> states(new jzvc::SeqDocDatabaseState);
  states->append(xptr<jzvc::DocDatabaseState>(new jzvc::DocDatabaseState_i(xstring("OID1"), 1, xstring("me"), xstring())));
  xptr<jzvc::XJZVC_i> noKey(jzvc::XJZVC::_create());
  noKey->Code("NO_SUCH_KEY");
  xptr<jzvcconfig::XJZVConfig_i> noBaseline(jzvcconfig::XJZVConfig::_create());
  noBaseline->Code(xstring("NO_BASELINE"));
  xptr<jzvcconfig::SeqDependencyGraph> graphs(new jzvcconfig::SeqDependencyGraph);
  graphs->append(graph());
  graphs->append(graph());

  struct Script {
    const char* op;
    xany answer;
  };
  const Script kScripts[] = {
      {"getFolderInfo", value(folder.get())},
      {"getFolderInfoWithWS", value(listing.get())},
      {"findDocIterations", value(iterations.get())},
      {"getAvailableWorkspaces", value(workspaces.get())},
      {"getWSConnectionID", xanyNull()},
      {"setWSConnectionID", xanyNull()},
      {"createWS", value(new jzvc::Conflict_i(2, xstring("WS_EXISTS"), xstring("exists"), names({"ws1"}), nullptr))},
      {"deleteWS", xanyNull()},
      {"getWSProperties", value(dict("Owner", "me").get())},
      {"getTopProperties", value(dict("Top", "/").get())},
      {"listWSDocNames", value(names({"a.prt", "b.asm"}).get())},
      {"listWSDocInfo", value(new jzvc::Result_i(12, iterations, nullptr))},
      {"listJZVDocInfo", value(jzvDocs.get())},
      {"listDocDBState", value(states.get())},
      {"wsAddDocs", value(new jzvc::Result_i(15, nullptr, nullptr))},
      {"wsMakeEditableDocs", value(new jzvc::Result_i(16, nullptr, nullptr))},
      {"wsCheckinDocs", value(new jzvc::Result_i(17, nullptr, nullptr))},
      {"wsEraseDocs", value(new jzvc::Result_i(18, nullptr, nullptr))},
      {"wsUpdateDocs", value(new jzvc::Result_i(19, nullptr, nullptr))},
      {"wsUndoDocs", value(new jzvc::Result_i(20, nullptr, nullptr))},
      {"wsNamingProcessDocs", value(new jzvc::Result_i(21, nullptr, nullptr))},
      {"getSupportedNDTypes", value(dict("ND_MODEL_R09", "1").get())},
      {"getUnikeyByObjid", []{ xany v; v.assignText("KEY1"); return v; }()},
      {"getObjidByUnikey", value(noKey.get())},
  };
  for (const Script& s : kScripts) server.script(std::string("jzvc-JZV-") + s.op, s.answer);
  const Script kConfigScripts[] = {
      {"getDependencies", value(graph().get())},
      {"getMultipleDependencies", value(graphs.get())},
      {"getAssociatedJZVParts", value(new jzvcconfig::SeqDependencyGraph)},
      {"getBaselineMembership", value(noBaseline.get())},
  };
  for (const Script& s : kConfigScripts) server.script(std::string("jzvcconfig-JZVConfigurable-") + s.op, s.answer);

  xptr<jzvc::JZV> j = sttest::workspaceProxy(server.url());
  xptr<jzvcconfig::JZVConfigurable> c = sttest::configurationProxy(server.url());
  std::string raised;

  // 1-4: listings.
  xptr<jzvc::SeqObj> got = j->getFolderInfo("/Parts", 1, XTEXT_NULL, "*.prt");
  ASSERT_TRUE(got);
  ASSERT_EQ(got->getarraysize(), 1);
  xptr<jzvc::FolderInfo> info(jzvc::FolderInfo::_narrow(got->get(0).get()));
  EXPECT_EQ(text(info->Name()), "Parts");
  got = j->getFolderInfoWithWS(ws(), "/Parts", 0, XTEXT_UNSET, XTEXT_NULL);
  ASSERT_EQ(got->getarraysize(), 1);
  xptr<jzvc::DXRJZVDocInfo> doc(jzvc::DXRJZVDocInfo::_narrow(got->get(0).get()));
  EXPECT_EQ(text(doc->Location()), "/Parts");
  EXPECT_EQ(lookup(doc->Properties(), "JZVNumber"), "J1");
  EXPECT_TRUE(doc->GenericName().isNull());
  xptr<jzvc::SeqDXRDocInfo> its = j->findDocIterations(ws(), names({"a.prt"}), "top.asm");
  ASSERT_EQ(its->getarraysize(), 1);
  EXPECT_NE(jzvc::DXRWSDocInfo::_cast(its->get(0).get()), nullptr);
  EXPECT_EQ(jzvc::DXRWSDocInfo::_narrow(its->get(0).get())->IsNew(), 1);
  xptr<jzvc::SeqWS> wss = j->getAvailableWorkspaces();
  ASSERT_EQ(wss->getarraysize(), 2);
  EXPECT_EQ(text(wss->get(1)->Name()), "ws2");
  // 5-8: connection id and workspace life; null where allowed.
  EXPECT_TRUE(j->getWSConnectionID(ws()).isNull());
  EXPECT_EQ(sttest::outcome([&] { j->setWSConnectionID(ws(), "conn-7"); }), "");
  xptr<jzvc::Conflict> conflict = j->createWS(ws());
  ASSERT_TRUE(conflict);
  EXPECT_EQ(conflict->Severity(), 2);
  EXPECT_EQ(text(conflict->AppliesTo()->get(0)), "ws1");
  EXPECT_FALSE(j->deleteWS(ws()));
  // 9-11: properties and names.
  EXPECT_EQ(lookup(j->getWSProperties(ws()), "Owner"), "me");
  EXPECT_EQ(lookup(j->getTopProperties(ws()), "Top"), "/");
  xptr<stringseq> docNames = j->listWSDocNames(ws());
  ASSERT_EQ(docNames->count(), 2);
  EXPECT_EQ(text(docNames->get(1)), "b.asm");
  // 12-14: document infos and states.
  xptr<jzvc::Result> r = j->listWSDocInfo(ws(), names({"a.prt"}), 1);
  EXPECT_EQ(r->TransactionCount(), 12);
  EXPECT_EQ(r->UpdatedDocs()->getarraysize(), 1);
  EXPECT_FALSE(r->Failures());
  EXPECT_EQ(text(j->listJZVDocInfo(names({"OID1"}), 0)->get(0)->ObjID()), "OID1");
  xptr<jzvc::DocDatabaseState> state = j->listDocDBState(ws(), names({"OID1"}))->get(0);
  EXPECT_EQ(state->IsUpToDate(), 1);
  EXPECT_EQ(text(state->CheckedOutBy()), "me");
  // 15-21: changes of the workspace, each answered with its own count.
  xptr<jzvc::SeqResolution> none(new jzvc::SeqResolution);
  EXPECT_EQ(j->wsAddDocs(ws(), nullptr, 1, 0, none)->TransactionCount(), 15);
  EXPECT_EQ(j->wsMakeEditableDocs(ws(), names({"a.prt"}), none)->TransactionCount(), 16);
  EXPECT_EQ(j->wsCheckinDocs(ws(), nullptr, dict("comment", "x"), none)->TransactionCount(), 17);
  EXPECT_EQ(j->wsEraseDocs(ws(), names({"a.prt"}), none)->TransactionCount(), 18);
  EXPECT_EQ(j->wsUpdateDocs(ws(), names({"a.prt"}), XINT_NULL, XBOOL_UNSET, none)->TransactionCount(), 19);
  EXPECT_EQ(j->wsUndoDocs(ws(), names({"a.prt"}), nullptr)->TransactionCount(), 20);
  xptr<jzvc::DictDocNamingInstruction> naming(new jzvc::DictDocNamingInstruction);
  naming->set("a.prt", dict("NewName", "b.prt"));
  EXPECT_EQ(j->wsNamingProcessDocs(ws(), naming, none)->TransactionCount(), 21);
  // 22-24: neutral data types and keys; the last answers with the
  // interface's exception.
  EXPECT_EQ(lookup(j->getSupportedNDTypes(1), "ND_MODEL_R09"), "1");
  EXPECT_EQ(text(j->getUnikeyByObjid("OID1")), "KEY1");
  EXPECT_EQ(sttest::outcome([&] { j->getObjidByUnikey("KEY9"); }), "jzvc::XJZVC NO_SUCH_KEY");

  // The configuration service.
  xptr<jzvcconfig::GetDependenciesInstructions> instr(
      new jzvcconfig::GetDependenciesInstructions_i(xstring("ws1"), -1, 1, 1, 0, 1, 0, xstring("")));
  xptr<jzvcconfig::JZVIteratedObjectQuery> root(
      new jzvcconfig::JZVPartQuery_i(xstring("ROOT"), xstring("A.1"), xstring()));
  xptr<jzvcconfig::ObjectConfiguration> config(new jzvcconfig::WorkspaceObjectConfiguration_i(xstring("ws1")));
  xptr<jzvcconfig::DependencyGraph> g = c->getDependencies(root, instr, config);
  ASSERT_TRUE(g && g->RootNode());
  EXPECT_EQ(g->Levels(), 2);
  EXPECT_EQ(text(g->RootNode()->Root()->JZVNumber()), "ROOT");
  ASSERT_EQ(g->RootNode()->Links()->getarraysize(), 1);
  auto* uses = jzvcconfig::UsesLink::_narrow(g->RootNode()->Links()->get(0).get());
  EXPECT_EQ(uses->Quantity(), 3);
  EXPECT_EQ(uses->DepType(), 0x20);
  EXPECT_EQ(text(uses->ComponentId()), "41");
  EXPECT_EQ(text(uses->To()->Root()->JZVNumber()), "LEAF");
  xptr<jzvcconfig::SeqJZVIteratedObjectQuery> roots(new jzvcconfig::SeqJZVIteratedObjectQuery);
  roots->append(root);
  EXPECT_EQ(c->getMultipleDependencies(roots, instr, nullptr)->getarraysize(), 2);
  EXPECT_EQ(c->getAssociatedJZVParts(roots, "ws1", 1, config)->getarraysize(), 0);
  EXPECT_EQ(sttest::outcome([&] { c->getBaselineMembership(root); }), "jzvcconfig::XJZVConfig NO_BASELINE");
  // An empty sequence is a valid answer.
  server.script("jzvcconfig-JZVConfigurable-getBaselineMembership", value(stringseq::create()));
  xptr<stringseq> members = c->getBaselineMembership(root);
  ASSERT_TRUE(members);
  EXPECT_EQ(members->count(), 0);
}

TEST_F(ProxyTest, OperationsWithoutScriptAnswerWithTheInterfacesException) {
  sttest::ZomServer server;
  ASSERT_TRUE(server.ok());
  xptr<jzvc::JZV> j = sttest::workspaceProxy(server.url());
  xptr<jzvcconfig::JZVConfigurable> c = sttest::configurationProxy(server.url());
  EXPECT_EQ(sttest::outcome([&] { j->getAvailableWorkspaces(); }), "jzvc::XJZVC NOT_SCRIPTED");
  EXPECT_EQ(sttest::outcome([&] { c->getBaselineMembership(nullptr); }), "jzvcconfig::XJZVConfig NOT_SCRIPTED");
}

}  // namespace
