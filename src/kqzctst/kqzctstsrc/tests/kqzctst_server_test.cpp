// The loopback server serving an imitation database as its workspace
// service: through the SOAP proxy the server road answers as "local" does.
#include <gtest/gtest.h>

#include "kqzctst_server_fixture.h"
#include "kqzctst_test_support.h"

using namespace kqzctsttest;

namespace {

// The same steps on a local database and through the server; every answer
// is compared as text.
TEST(KqzctstServer, ServerRoadAnswersAsLocal) {
  sttest::installClient();

  TempFolder local, served;
  xptr<jzvcTestDB> db(new jzvcTestDB(true));
  db->open(xstring(local.path.c_str()));
  sttest::ZomServer server({"--imitation", served.path});
  ASSERT_TRUE(server.ok());
  xptr<jzvc::JZV> remote = workspaceProxy(server);
  ASSERT_TRUE(remote);

  const char* steps[] = {
      "name a JZVNumber=N1 JZVName=A AuthoringApplication=DROVIK ClassType=Part",
      "checkin a->/User",
      "checkin a",
      "erase a zz",
      "erase a",
      "add CADName=a co",
      "undo a",
  };
  auto answer = [](jzvc::Result* r) {
    return r ? failures(r) + " / " + summary(r->UpdatedDocs().get()) + " #" + std::to_string(r->TransactionCount())
             : "(null)";
  };
  Runner localRun(db.get());
  for (const char* step : steps) {
    SCOPED_TRACE(step);
    std::string here = answer(localRun.run(step).get());
    std::string there = answer(Runner::on(remote.get()).run(step).get());
    EXPECT_EQ(there, here);
  }
  auto listing = [](jzvc::JZV* j) {
    xptr<jzvc::Result> r = j->listWSDocInfo(nullptr, nullptr, 1);
    xptr<jzvc::SeqObj> user = j->getFolderInfo("/User/", 0, nullptr, nullptr);
    return summary(r->UpdatedDocs().get()) + " / " + std::to_string(user ? user->getarraysize() : -1);
  };
  EXPECT_EQ(listing(remote.get()), listing(db.get()));
  EXPECT_EQ(listing(db.get()), "a:1@/User / 2");
  // The server keeps its documents in its own cache folder.
  EXPECT_TRUE(fileExists(served.db() + "/.inside"));
}

}  // namespace
