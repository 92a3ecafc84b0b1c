// A client connector on the imitation database, in process ("local") and
// through the loopback server: the same workspace actions give the same
// documents and conflicts on both roads.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "kqzcc/kqzccsrc/kqzcc_connector.h"
#include "kqzcc/kqzccsrc/kqzl_cachedir.h"
#include "kqzctst/kqzctstsrc/kqzctst_loader.h"
#include "kqzctst_test_support.h"
#include "servertypes/jzvcxml/jzvcxml.h"
#include "servertypes/tests/st_server_fixture.h"

using namespace kqzctsttest;

namespace {

xptr<jzvc::JZV> workspaceProxy(const sttest::ZomServer& server) {
  zazSoapCall* c = zazSoapLookupTypeEntries(server.url().c_str());
  xptr<xobject> p = c->proxyFor("jzvc::JZV", "jzv");
  c->finish();
  return xptr<jzvc::JZV>(jzvc::JZV::_narrow(p.get()));
}

std::string codes(kqzcc::ActionReport* r) {
  if (r == nullptr) return "(none)";
  std::string out = r->IsOK() ? "ok" : "failed";
  xptr<kqzcc::SeqConflict> c = r->Conflicts();
  for (xint i = 0; c && i < c->getarraysize(); ++i) out += " " + text(c->get(i)->Code());
  return out;
}

std::string documents(kqzcc::ClientConnector* cc) {
  std::string out;
  xptr<kqzcc::SeqWSDocument> docs = cc->getDocuments(true, false, false);
  for (xint i = 0; docs && i < docs->getarraysize(); ++i) {
    xptr<kqzcc::WSDocument> d = docs->get(i);
    out += text(d->ModelName()) + (d->IsNew() ? " new" : "") + (d->IsModifiable() ? " editable" : " read-only") +
           (d->ObjID().isNull() ? "" : " on-server") + ";";
  }
  return out;
}

xptr<stringdict> dict(std::initializer_list<std::pair<const char*, const char*>> entries) {
  xptr<stringdict> d(stringdict::create());
  for (auto& [k, v] : entries) d->set(k, xstring(v));
  return d;
}

xptr<stringseq> seq(const char* name) {
  xptr<stringseq> s(stringseq::create());
  s->append(xstring(name));
  return s;
}

// Makes a document by naming it and checks it in; removes it from the
// workspace, adds it back checked out and checks it in again; each step's
// outcome and the listing afterwards.
std::string session(kqzcc::ClientConnector* cc) {
  std::string log;
  xptr<kqzcc::NamingOperation> naming = cc->NmOp(nullptr);
  naming->addInstruction(
      xstring("a"),
      dict({{"JZVNumber", "N1"}, {"JZVName", "A"}, {"AuthoringApplication", "DROVIK"}, {"ClassType", "Part"}}).get());
  naming->doIt(false);
  log += "name: " + codes(naming.get()) + " | " + documents(cc) + "\n";
  cc->setTargetFolder("a", "/User");
  xptr<kqzcc::ActionReport> in = cc->Checkin(seq("a").get(), false, nullptr, nullptr);
  log += "checkin: " + codes(in.get()) + " | " + documents(cc) + "\n";
  xptr<kqzcc::ActionReport> removed = cc->Remove(seq("a").get(), false, nullptr);
  log += "remove: " + codes(removed.get()) + " | " + documents(cc) + "\n";
  xptr<kqzcc::Adder> add = cc->Add(kqzcc::kqzccDependencyNo, false, nullptr);
  add->add(dict({{"CADName", "a"}}).get(), true);
  add->doIt(false);
  log += "check out: " + codes(add.get()) + " | " + documents(cc) + "\n";
  xptr<kqzcc::ActionReport> again = cc->Checkin(seq("a").get(), false, nullptr, nullptr);
  log += "checkin: " + codes(again.get()) + " | " + documents(cc) + "\n";
  xptr<stringseq> all = cc->allDocuments();
  log += "all:";
  for (xint i = 0; all && i < all->count(); ++i) log += " " + text(all->get(i));
  return log;
}

class KqzctstConnector : public ::testing::Test {
 protected:
  void SetUp() override {
    jzvcRegisterTypes();
    jzvcxmlRegisterTypes();
    sttest::installClient();
    unsetenv("QOR_KQZ_CACHE");
    kqzl_cachedir_create_root((root.path + "/root").c_str());
  }
  void TearDown() override { kqzl_cachedir_create_root(nullptr); }
  TempFolder root;
};

TEST_F(KqzctstConnector, LocalAndLoopbackServerGiveTheSameWorkspace) {
  TempFolder local, served;
  xptr<jzvcTestDB> db(new jzvcTestDB(true));
  db->open(xstring(local.path.c_str()));
  std::string here;
  {
    xptr<kqzcc::ClientConnector> cc = kqzcc_create_client_connector(
        104857600, new jzvcTestLoader(db.get()), xptr<jzvc::JZV>(db.get()), "Default_WS", kqzcc::kqzccCachingWhole,
        kqzcc::kqzccUploadOnSave, 360, "http:/0-IMMITATION", false, false, false);
    ASSERT_TRUE(cc);
    here = session(cc.get());
  }

  sttest::ZomServer server({"--imitation", served.path});
  ASSERT_TRUE(server.ok());
  xptr<jzvc::JZV> remote = workspaceProxy(server);
  ASSERT_TRUE(remote);
  std::string there;
  {
    xptr<kqzcc::ClientConnector> cc = kqzcc_create_client_connector(
        104857600, nullptr, remote, "Default_WS", kqzcc::kqzccCachingWhole, kqzcc::kqzccUploadOnSave, 360,
        server.url().c_str(), false, false, false);
    ASSERT_TRUE(cc);
    there = session(cc.get());
  }
  EXPECT_EQ(there, here);
  if (std::getenv("SHOW")) std::printf("%s\n", here.c_str());
  EXPECT_EQ(here,
            "name: ok KQZL_EMPTY_CACHE | a new editable on-server;\n"
            "checkin: ok | a read-only on-server;\n"
            "remove: ok DXR_DOCS_REMOVED | \n"
            "check out: ok | a editable on-server;\n"
            "checkin: ok | a read-only on-server;\n"
            "all: a");
}

}  // namespace
