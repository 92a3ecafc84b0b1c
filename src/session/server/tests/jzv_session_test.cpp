// The session: settings stored once, the kind of session a server name
// gives, defaults, the current session and the log-in of each origin.
#include <gtest/gtest.h>

#include <memory>

#include "kqzcc/kqzccsrc/kqzcc_connector.h"
#include "query/xdt_query.h"
#include "server_test_support.h"

namespace srvtest {
namespace {

using Session = SessionTest;

// The first expectation holds only because the fixture forgets the stored settings before each
// test. After that the first store wins: the second call changes nothing, and a session opened
// later is built from what the first one left.
TEST_F(Session, SettingsAreStoredOnceAndTheFirstServeEveryOpen) {
  EXPECT_EQ(jzv_session_open(nullptr, "local", "W", false), nullptr) << "nothing stored yet";
  jzv_session_store_settings("u1", "p1", "", "", "", 2, 0, -1, -1, -1, -1, -1, false, nullptr, false);
  // The fields checked below got other values in the first call, so a second store that took
  // effect would show: the user would be u2 instead of u1, the caching level 1 instead of 2, and
  // the retries 5 instead of -1.
  jzv_session_store_settings("u2", "p2", "i", "t", "d", 1, 1, 77, 5, 5, 5, 5, true, nullptr, true);
  const jzvSessionSettings& s = jzv_session_settings();
  EXPECT_TRUE(s.stored);
  EXPECT_EQ(s.user, "u1");
  EXPECT_EQ(s.uploadInitUrl, "");
  EXPECT_EQ(s.cachingLevel, 2);
  EXPECT_EQ(s.maxCacheSize, -1) << "defaults are applied when a session is made";
  EXPECT_EQ(s.retries, -1);
  EXPECT_FALSE(s.reset);
  EXPECT_FALSE(s.threadsFlag);

  std::unique_ptr<jzvSession> session(jzv_session_open(nullptr, "local", "W", false));
  ASSERT_NE(session, nullptr);
  xptr<kqzcc::ClientConnector> cc;
  session->connector(cc);
  ASSERT_TRUE(cc);
  // The stored -1 is turned into the default on the way to the connector, while the settings
  // themselves still hold -1.
  EXPECT_EQ(cc->MaxCacheSize(), kJzvDefaultMaxCache);
  EXPECT_EQ(cc->UploadPeriod(), kJzvDefaultThird);
  EXPECT_EQ(cc->CachingLevel(), kqzcc::kqzccCachingWhole);
}

// No server is started here, so opening a session and reading its connector must work without one
// that answers.
TEST_F(Session, TheServerNameChoosesTheKindOfSession) {
  // Two different negative numbers, -5 for the cache size and -1 for the period, must both end as
  // the defaults checked in the loop.
  storeDefaults(-5, -1);
  struct Case {
    const char* server;
    const char* workspace;
    bool imitation;
    const char* wsName;
  };
  // The name must match "local" exactly: a capital letter or a trailing blank already gives a real
  // session. An empty workspace becomes Default_WS in the imitation only; a real session keeps it
  // empty.
  const Case cases[] = {
      {"local", "", true, "Default_WS"},
      {"local", "W1", true, "W1"},
      {"Local", "", false, ""},
      {"local ", "W2", false, "W2"},
      {"http://127.0.0.1:1/zom", "W3", false, "W3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.server + "\" \"" + c.workspace + "\"");
    std::unique_ptr<jzvSession> session(jzv_session_open(nullptr, c.server, c.workspace, false));
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(dynamic_cast<jzvTestSession*>(session.get()) != nullptr, c.imitation);
    EXPECT_EQ(session->query() == nullptr, c.imitation) << "only a real session has a query object";
    xptr<kqzcc::ClientConnector> cc;
    session->connector(cc);
    ASSERT_TRUE(cc);
    EXPECT_EQ(kqzctsttest::text(cc->WSName()), c.wsName);
    EXPECT_EQ(cc->MaxCacheSize(), kJzvDefaultMaxCache);
    EXPECT_EQ(cc->UploadPeriod(), kJzvDefaultThird);
    EXPECT_EQ(kqzctsttest::text(cc->ServerURL()), c.imitation ? std::string(kJzvImitationUrl) : c.server);
    // The query object is null for an imitation, so it may be followed only inside this branch.
    if (!c.imitation) {
      EXPECT_EQ(session->query()->workspaceName().c_str(), std::string(c.workspace));
      EXPECT_NE(session->query()->configurable(), nullptr);
    }
    EXPECT_TRUE(session->close());
    // cc still holds the connector from before the close, so the check passes only if the closed
    // session clears the caller's pointer, not if it leaves it untouched.
    session->connector(cc);
    EXPECT_FALSE(cc) << "close releases the connector";
  }
}

TEST_F(Session, CommandUrlsAreAliasesUnlessOverridden) {
  struct Case {
    const char* command;
    const char* override;
    const char* want;
  };
  const Case cases[] = {
      {"UploadInit", nullptr, "alias:srv,UploadInit"},
      {"UploadInit", "", "alias:srv,UploadInit"},
      {"DownloadND", "http://elsewhere/dl", "http://elsewhere/dl"},
  };
  for (const Case& c : cases) EXPECT_EQ(jzv_session_command_url("srv", c.command, c.override), c.want);
}

// With no current session the calls still answer: close succeeds, and the connector and the query
// come back null. Later the test deletes only the real session, which was replaced and not closed;
// the imitation is left to jzv_session_close.
TEST_F(Session, TheCurrentSession) {
  storeDefaults();
  xptr<kqzcc::ClientConnector> cc;
  EXPECT_FALSE(jzv_session_exists());
  EXPECT_TRUE(jzv_session_close()) << "no current session";
  jzv_session_get_connector(cc);
  EXPECT_FALSE(cc);
  EXPECT_EQ(jzv_session_current_query(), nullptr);

  jzvSession* real = jzv_session_open(nullptr, "http://127.0.0.1:1/zom", "W", false);
  jzvSession* imitation = jzv_session_open(nullptr, "local", "W", false);
  ASSERT_NE(real, nullptr);
  ASSERT_NE(imitation, nullptr);
  jzv_session_set_current(real);
  EXPECT_TRUE(jzv_session_exists());
  EXPECT_EQ(jzv_session_current_query(), real->query());
  jzv_session_get_connector(cc);
  EXPECT_TRUE(cc);
  // The test gives up its own reference before the current session changes, so it does not hold on
  // to a connector while sessions are replaced and closed.
  cc = nullptr;
  // Replacing the current session leaves the previous one alone.
  jzv_session_set_current(imitation);
  EXPECT_EQ(jzv_session_current_query(), nullptr);
  EXPECT_TRUE(jzv_session_close());
  EXPECT_FALSE(jzv_session_exists());
  xptr<kqzcc::ClientConnector> still;
  real->connector(still);
  EXPECT_TRUE(still);
  still = nullptr;
  delete real;
}

TEST_F(Session, EachOriginKeepsItsOwnLogIn) {
  storeDefaults();
  // Declared before the sessions, and therefore destroyed after them, because the sessions are
  // given their addresses.
  TestAuthenticator first(true), second(true);
  std::unique_ptr<jzvSession> a(
      jzv_session_create("ua", "pa", &first, "http://a.example:81/zom", "", "", "", "W", 2, 0, -1, -1, -1, -1, -1,
                         false, nullptr, false, false));
  std::unique_ptr<jzvSession> b(
      jzv_session_create("ub", "pb", &second, "http://B.example/zom", "", "", "", "W", 2, 0, -1, -1, -1, -1, -1,
                         false, nullptr, false, false));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  struct Case {
    const char* url;
    bool known;
    const char* user;
    ykvAuthenticator* authenticator;
  };
  const Case cases[] = {
      {"alias:http://a.example:81/zom,GWJZVCS", true, "ua", &first},
      {"http://a.example:81/other/path", true, "ua", &first},
      {"alias:http://b.example:80/zom,DownloadND?7", true, "ub", &second},
      {"http://b.example/servlet", true, "ub", &second},
      {"http://a.example/zom", false, "", nullptr},  // another port: another origin
      {"https://b.example/zom", false, "", nullptr},
      {"alias:local,GWJZVCS", false, "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    std::string user, password;
    ykvAuthenticator* authenticator = nullptr;
    EXPECT_EQ(jzv_session_login_for(c.url, user, password, &authenticator), c.known);
    EXPECT_EQ(user, c.user);
    EXPECT_EQ(authenticator, c.authenticator);
  }
}

// Start and finish never reach the target, and progress reaches it only when the numbers differ
// from the last ones. Of the calls below, (0, 0) equals the starting state, (1, 2) is passed on,
// its repeat is dropped and (1, 3) is passed on: two calls, the last with 3 done.
TEST_F(Session, TheListenerForwardsOnlyProgressThatChanged) {
  struct Target : public virtual kqzcc::ActionListener {
    void actionStarted(kqzcc::ClientConnector*, kqzcc::ActionReport*) override { ++calls; }
    // Returns false on purpose: the listener is expected to return true, so that answer cannot
    // have come from here.
    bool actionFinished(kqzcc::ClientConnector*, kqzcc::ActionReport*) override { return ++calls, false; }
    void progress(kqzcc::ClientConnector*, xint, xint done, xint, xint) override {
      ++calls;
      last = done;
    }
    int calls = 0;
    xint last = -1;
  };
  xptr<Target> target(new Target);
  xptr<jzvSilentActionListener> listener(new jzvSilentActionListener(target.get()));
  listener->actionStarted(nullptr, nullptr);
  EXPECT_TRUE(listener->actionFinished(nullptr, nullptr));
  listener->progress(nullptr, 0, 0, 0, 0);  // as at first
  EXPECT_EQ(target->calls, 0);
  listener->progress(nullptr, 1, 2, 0, 0);
  listener->progress(nullptr, 1, 2, 0, 0);
  listener->progress(nullptr, 1, 3, 0, 0);
  EXPECT_EQ(target->calls, 2);
  EXPECT_EQ(target->last, 3);
  // Without a target, changed numbers must be swallowed. There is nothing to compare, so the test
  // passes if the call returns without following a null pointer.
  xptr<jzvSilentActionListener> silent(new jzvSilentActionListener());
  silent->progress(nullptr, 4, 4, 4, 4);
}

}  // namespace
}  // namespace srvtest
