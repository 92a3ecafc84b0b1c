// A real session against the loopback server serving an imitation
// database and checking log-ins: the right log-in is carried, a wrong one
// fails the call without a hang whatever the authenticator answers, is not
// sent again, and an answer after a refusal is used.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "basictk/baselib/thr.h"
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
    bool fresh;              // another password at each question
    bool listed;
    int asked;
  };
  // A refused log-in goes again only with new credentials, and a session
  // gives up after kJzvMaxLoginRefusals refusals.
  const Case cases[] = {
      {"right log-in", "secret", false, "", false, true, 0},
      {"wrong log-in, the authenticator refuses", "wrong", false, "", false, false, 1},
      {"wrong log-in, the authenticator repeats it", "wrong", true, "wrong", false, false, 1},
      {"wrong log-in, the authenticator gives new wrong ones", "wrong", true, "wrong", true, false,
       kJzvMaxLoginRefusals - 1},
      {"wrong log-in, the authenticator mends it", "wrong", true, "secret", false, true, 1},
      {"no log-in, the authenticator gives one", "", true, "secret", false, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestAuthenticator auth(c.answers, "bob", c.answered);
    auth.freshEachTime = c.fresh;
    std::unique_ptr<jzvSession> session(jzv_session_create(c.password[0] ? "bob" : "", c.password, &auth,
                                                           base.c_str(), "", "", "", "Default_WS", 2, 0, -1, -1, 1, 1,
                                                           -1, false, nullptr, false, false));
    ASSERT_NE(session, nullptr);
    xptr<kqzcc::ClientConnector> cc;
    session->connector(cc);
    ASSERT_TRUE(cc);
    xptr<stringseq> workspaces = cc->listAvailableWorkspaces();
    EXPECT_EQ(static_cast<bool>(workspaces), c.listed);
    EXPECT_EQ(auth.asked, c.asked);
    // A refused log-in is not sent again by later calls of the session.
    if (!c.listed) {
      EXPECT_FALSE(cc->listAvailableWorkspaces());
      EXPECT_EQ(auth.asked, c.asked);
    }
    cc = nullptr;
  }
}

// The host's start-up turns the runtime's locks on before threads share
// objects; so does this test.
class SessionThreads : public RealSession {
 protected:
  void SetUp() override {
    RealSession::SetUp();
  }
};

// Server files are read on the background loader's thread while the
// loading thread opens sessions: calls of one session go on while others
// for the same origin open and close.
TEST_F(SessionThreads, CallsGoOnWhileSessionsOfTheOriginOpen) {
  sttest::ZomServer server({"--imitation", served.path, "--auth", "bob:secret"});
  ASSERT_TRUE(server.ok());
  const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
  auto open = [&] {
    return std::unique_ptr<jzvSession>(jzv_session_create("bob", "secret", nullptr, base.c_str(), "", "", "",
                                                          "Default_WS", 2, 0, -1, -1, 1, 1, -1, false, nullptr,
                                                          false, false));
  };
  std::unique_ptr<jzvSession> first = open();
  ASSERT_NE(first, nullptr);
  xptr<kqzcc::ClientConnector> cc;
  first->connector(cc);
  ASSERT_TRUE(cc);
  std::atomic<int> listed{0};
  std::thread caller([&] {
    for (int i = 0; i < 10; ++i)
      if (cc->listAvailableWorkspaces()) ++listed;
  });
  for (int i = 0; i < 10; ++i) {
    std::unique_ptr<jzvSession> other = open();
    EXPECT_NE(other, nullptr);
    std::string user, password;
    EXPECT_TRUE(jzv_session_login_for(base.c_str(), user, password, nullptr));
    EXPECT_EQ(user, "bob");
  }
  caller.join();
  EXPECT_EQ(listed.load(), 10);
  cc = nullptr;
}

}  // namespace
}  // namespace srvtest
