// A real session against the loopback server serving an imitation
// database and checking log-ins: the right log-in is carried, a wrong one
// fails the call without a hang whatever the authenticator answers, and an
// answer after a refusal is used.
#include <gtest/gtest.h>

#include <memory>

#include "server_test_support.h"
#include "servertypes/tests/st_server_fixture.h"

namespace srvtest {
namespace {

class RealSession : public SocketSessionTest {
 protected:
  TempFolder served;
};

TEST_F(RealSession, TheServerSeesEachSessionsLogIn) {
  sttest::ZomServer server({"--imitation", served.path, "--auth", "bob:secret"});
  ASSERT_TRUE(server.ok());
  const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
  struct Case {
    const char* what;
    const char* password;
    bool answers;            // the authenticator gives a log-in after a refusal
    const char* answered;    // the password it gives
    bool listed;
    int askedAtMost;
  };
  const Case cases[] = {
      {"right log-in", "secret", false, "", true, 0},
      {"wrong log-in, the authenticator refuses", "wrong", false, "", false, 1},
      {"wrong log-in, the authenticator repeats it", "wrong", true, "wrong", false, 9},
      {"wrong log-in, the authenticator mends it", "wrong", true, "secret", true, 1},
      {"no log-in, the authenticator gives one", "", true, "secret", true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestAuthenticator auth(c.answers, "bob", c.answered);
    std::unique_ptr<jzvSession> session(jzv_session_create(c.password[0] ? "bob" : "", c.password, &auth,
                                                           base.c_str(), "", "", "", "Default_WS", 2, 0, -1, -1, 1, 1,
                                                           -1, false, nullptr, false, false));
    ASSERT_NE(session, nullptr);
    xptr<kqzcc::ClientConnector> cc;
    session->connector(cc);
    ASSERT_TRUE(cc);
    xptr<stringseq> workspaces = cc->listAvailableWorkspaces();
    EXPECT_EQ(static_cast<bool>(workspaces), c.listed);
    EXPECT_LE(auth.asked, c.askedAtMost);
    if (c.answers && !c.listed) {
      EXPECT_GE(auth.asked, 1);
    }
    cc = nullptr;
  }
}

}  // namespace
}  // namespace srvtest
