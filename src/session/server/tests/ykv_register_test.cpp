// The session read from the environment and the registration of its
// common space: the current session it makes, what stays a host's, and
// the one drive that a later registration replaces.
#include <gtest/gtest.h>

#include "basictk/unifiles/unidrive.h"
#include "query/xdt_query.h"
#include "server_test_support.h"
#include "session/server/ykv_register.h"
#include "session/server/ykv_zeqapi.h"

namespace srvtest {
namespace {

using EnvSession = SessionTest;

TEST_F(EnvSession, TheServerNameGivesTheCurrentSession) {
  const std::string dir = temp.path + "/storage";
  EXPECT_EQ(readSessionSettings(nullptr, nullptr, dir.c_str()), 1009);
  EXPECT_EQ(readSessionSettings("", "W", dir.c_str()), 1009);
  EXPECT_FALSE(jzv_session_exists());

  struct Case {
    const char* server;
    const char* workspace;
    bool hasQuery;
    const char* wsName;
  };
  const Case cases[] = {
      {"local", nullptr, false, "Default_WS"},
      {"local", "W1", false, "W1"},
      {"http://127.0.0.1:1/zom", "W2", true, "W2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.server);
    ASSERT_EQ(readSessionSettings(c.server, c.workspace, dir.c_str()), 0);
    ASSERT_TRUE(jzv_session_exists());
    EXPECT_EQ(jzv_session_current_query() != nullptr, c.hasQuery);
    xptr<kqzcc::ClientConnector> cc;
    jzv_session_get_connector(cc);
    ASSERT_TRUE(cc);
    EXPECT_EQ(kqzctsttest::text(cc->WSName()), c.wsName);
  }

  // A session the host made current stays the host's; so does the one it
  // replaced.
  storeDefaults();
  std::unique_ptr<jzvSession> hosts(jzv_session_open(nullptr, "local", "H", false));
  std::unique_ptr<jzvSession> replaced(jzv_session_current());
  jzv_session_set_current(hosts.get());
  ASSERT_EQ(readSessionSettings("local", "W3", dir.c_str()), 0);
  xptr<kqzcc::ClientConnector> still;
  hosts->connector(still);
  EXPECT_TRUE(still);
}

class Host : public ykvHostConnection {
 public:
  bool locations(const char*, const char*, PdmDriver*&, PdmDriver*&) override { return false; }
  bool locationText(const char* modelPath, std::string& text) override {
    text = std::string("host:") + modelPath;
    return true;
  }
};

TEST_F(EnvSession, TheCommonSpaceIsRegisteredOnceForTheLastModel) {
  std::string out;
  ASSERT_TRUE(zomozvLocationRegister(nullptr, "/Public1/a.prt", out));
  EXPECT_EQ(out, "ozvpub://$ZEQ0/Public1/a.prt");
  ASSERT_TRUE(jzv_session_exists()) << "this road makes its session current";
  zizCSBuf local;
  uniDrive* first = uni_find_drive(out.c_str(), local);
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(local.c_str(), "/Public1/a.prt");

  ASSERT_TRUE(zomozvLocationRegister("not an address", "/Public1/b.prt", out));
  EXPECT_EQ(out, "ozvpub://$ZEQ0/Public1/b.prt");
  uniDrive* second = uni_find_drive(out.c_str(), local);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first) << "the earlier drive went";

  // Over a known host connection: its text, and no session of ours.
  zomozvLocationReset();
  jzv_session_close();
  Host host;
  std::string text;
  ASSERT_TRUE(zomozvLocationRegister(ykvHostConnectionAdd(&host).c_str(), "/m.prt", text));
  EXPECT_EQ(text, "host:/m.prt");
  EXPECT_FALSE(jzv_session_exists());
  EXPECT_EQ(uni_find_drive(out.c_str(), local), nullptr) << "no drive is left";
  ykvHostConnectionRemove(&host);
}

}  // namespace
}  // namespace srvtest
