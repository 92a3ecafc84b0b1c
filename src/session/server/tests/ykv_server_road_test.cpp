// The server API object on the browser streams against the loopback server
// checking log-ins: the log-in answered for the server reaches it through
// the browser layer; a wrong one fails the call without a hang.
#include <gtest/gtest.h>

#include <memory>

#include "basictk/baselib/ds_stringpair.h"
#include "server_test_support.h"
#include "servertypes/tests/st_server_fixture.h"
#include "session/server/ykv_zeqapi.h"

namespace srvtest {
namespace {

// Answers a log-in for the server, or (null) leaves it empty as the
// viewer's object does.
class LoggingInAPI : public ykvZEQAPI {
 public:
  LoggingInAPI(ykvAuthenticator* authenticator, const char* password)
      : ykvZEQAPI(authenticator), m_password(password ? password : ""), m_given(password != nullptr) {}
  bool getCredentials(const char*, xstring& user, xstring& password) override {
    if (m_given) {
      user = "bob";
      password = m_password.c_str();
    }
    return true;
  }

 private:
  std::string m_password;
  bool m_given;
};

using ServerRoad = SessionTest;

TEST_F(ServerRoad, TheLogInReachesTheServerThroughTheBrowserStreams) {
  TempFolder served;
  sttest::ZomServer server({"--imitation", served.path, "--auth", "bob:secret"});
  ASSERT_TRUE(server.ok());
  const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
  // In order: the browser layer keeps the last log-in given for the origin.
  struct Case {
    const char* password;  // null: no log-in until the server asks
    bool authenticatorAnswers;
    bool listed;
    int asked;
  };
  const Case cases[] = {
      {nullptr, false, false, 1},
      {"secret", false, true, 0},
      {"wrong", false, false, 1},
      {nullptr, true, true, 1},  // the answer to the refusal goes out on the browser streams
      {"secret", false, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.password ? c.password : "(asked)");
    TestAuthenticator refusing(c.authenticatorAnswers, "bob", "secret");
    LoggingInAPI api(&refusing, c.password);
    dsStringPairMap props;
    for (auto [name, value] : {std::pair<const char*, const char*>{"locType", kYkvServerProduct},
                               {"serverURL", base.c_str()},
                               {"wsName", "Default_WS"},
                               {"pathToModel", "a.prt"},
                               {"fromWS", "true"}})
      props.set(zizCSBuf(name), zizCSBuf(value));
    std::string path;
    ASSERT_EQ(api.getModelPath(props, path), 0);
    EXPECT_EQ(path, "ozvws://$ZEQ0/Default_WS/a.prt");
    ykvDriveSet* set = api.registry().lookup(base + "/Default_WS");
    ASSERT_NE(set, nullptr);
    ASSERT_NE(dynamic_cast<jzvServerSession*>(set->session()), nullptr);
    xptr<kqzcc::ClientConnector> cc;
    set->session()->connector(cc);
    ASSERT_TRUE(cc);
    EXPECT_EQ(static_cast<bool>(cc->listAvailableWorkspaces()), c.listed);
    EXPECT_EQ(refusing.asked, c.asked);
  }
}

}  // namespace
}  // namespace srvtest
