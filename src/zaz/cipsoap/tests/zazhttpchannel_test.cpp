/*
 * Runs SOAP calls over real sockets against a local Python server, and checks the HTTP channel's
 * state rules without one. The fixture starts one server for the whole suite; before each test it
 * installs the connection source and the binding factory, and after it no call object may still be
 * in use. Calls are looked up by URL, and the credential and connection-source tests use paths of
 * their own. Failures arrive as native exceptions whose exact text is compared.
 */
#include "zaz/cipsoap/zazhttpchannel.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "basictk/baselib/ziz_httphook.h"
#include "soap_test_streams.h"
#include "soap_test_types.h"
#include "zaz/cipstd/tests/xtest_types.h"
#include "zaz/cipsoap/zazsoapcall.h"
#include "zaz/cipsoap/zazxmlexception.h"

// POSIX leaves this declaration to the program. It is passed to the spawn call so that the server
// inherits the test's environment.
extern char** environ;

using namespace soaptest;

namespace {

// The python loopback server of soap_loopback.py, stopped by its id.
class LoopbackServer {
 public:
  // Spawns the server with its standard output on a pipe and reads the port from the first line it
  // prints. On failure the port stays 0, which SetUp() reports.
  LoopbackServer() {
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::string script = std::string(ZOM_TEST_SOURCE_DIR) + "/soap_loopback.py";
    char* argv[] = {const_cast<char*>("python3"), const_cast<char*>(script.c_str()), nullptr};
    // The spawn call returns an error number rather than setting a process id, so the id is put
    // back to -1 by hand for the destructor.
    if (posix_spawnp(&m_pid, "python3", &actions, nullptr, argv, environ) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its own write end. Otherwise a child that died without printing would
    // leave the read below waiting for ever instead of reaching end of file.
    close(fds[1]);
    FILE* out = fdopen(fds[0], "r");
    char line[32] = {0};
    // Blocks until the server has printed its line; "54321\n" gives port 54321.
    if (out != nullptr && std::fgets(line, sizeof line, out) != nullptr) m_port = std::atoi(line);
    if (out != nullptr) std::fclose(out);
  }
  ~LoopbackServer() {
    // The test for a positive id is essential: kill() with -1 would signal every process the user
    // may signal.
    if (m_pid > 0) {
      kill(m_pid, SIGTERM);
      // Reaps the child so that it does not remain as a zombie.
      waitpid(m_pid, nullptr, 0);
    }
  }
  int port() const { return m_port; }
  std::string url(const char* path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }

 private:
  pid_t m_pid = -1;
  int m_port = 0;
};

// The transport the client chooses by itself (sockets here).
HttpConnection* socketSource(const char*) { return http_create_connection(); }

// Gives fixed credentials and counts the requests, so a test can tell whether the channel asked
// again or used what it had.
class Reauthenticator : public zazHTTPReauthenticator {
 public:
  bool reauthenticate(xstring& user, xstring& password) override {
    ++asked;
    user = "user";
    password = "secret";
    return true;
  }
  int asked = 0;
};

class ZazSoapLoopback : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { s_server = new LoopbackServer; }
  static void TearDownTestSuite() {
    delete s_server;
    s_server = nullptr;
  }
  void SetUp() override {
    ASSERT_GT(s_server->port(), 0) << "no loopback server";
    registerTypes();
    // Set anew for each test because NoConnectionSource clears it.
    zazSetHttpConnectionSource(&socketSource);
    zazSoapSetBindingFactory(&m_factory);
  }
  void TearDown() override {
    EXPECT_EQ(zazSoapCallsInUse(), 0);
    zazSoapSetBindingFactory(nullptr);
  }
  // Returns the text of the native exception f raises. "(none)" covers both no exception and one
  // of another type. The held reference keeps the exception alive while its text is read.
  template <class F>
  std::string nativeText(F&& f) {
    xrcptr held = xtest::catchTyped(f);
    auto* e = xtest::as<ciplib::XNativeException>(held);
    return e ? e->StringRep().narrowText() : "(none)";
  }

  static LoopbackServer* s_server;
  // Channels keep their factory for good, as the process-wide one is.
  static inline zazHTTPCredentials m_factory{7};
};
LoopbackServer* ZazSoapLoopback::s_server = nullptr;

TEST_F(ZazSoapLoopback, CallsAndReplies) {
  std::string url = s_server->url("/soap");
  zazSoapTypeEntry add("t-I-add");
  xany v;
  v.assignInt(2);
  add.add("a", v);
  // The same variable carries both arguments. The sum 2 + 40 = 42 comes out only if "a" kept its
  // own value when this changed.
  v.assignInt(40);
  add.add("b", v);
  EXPECT_EQ(zazSoapLookupTypeEntries(url.c_str())->invokeResult(add).toInt(), 42);

  zazSoapTypeEntry echo("t-I-echo");
  // Mixes characters that XML must escape, a letter outside ASCII, a newline and a tab; the echo
  // has to return them all unchanged.
  const char16_t text[] = {u'a', u'<', u'b', u' ', u'&', u'"', u'q', u'"', 0x00E9, u'\n', u'\t', u'z', 0};
  v.assignString(xstring(text));
  echo.add("s", v);
  xany back = zazSoapLookupTypeEntries(url.c_str())->invokeResult(echo);
  EXPECT_TRUE(back.toString().equalsWide(text));

  // A reply with an empty line inside reads.
  zazSoapTypeEntry list("t-I-list");
  back = zazSoapLookupTypeEntries(url.c_str())->invokeResult(list);
  intseq* s = intseq::_narrow(back.toObject());
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->count(), 3);
  EXPECT_EQ(s->get(2), 3);

  // 201 is accepted like 200.
  zazSoapTypeEntry created("t-I-created");
  zazSoapLookupTypeEntries(url.c_str())->invoke(created);
}

TEST_F(ZazSoapLoopback, FaultsAndStatuses) {
  std::string url = s_server->url("/soap");
  zazSoapTypeEntry fail("t-I-fail");
  // The server's own text arrives without the "SOAP Client:" prefix that marks errors raised on
  // this side.
  EXPECT_EQ(nativeText([&] { zazSoapLookupTypeEntries(url.c_str())->invoke(fail); }), "it broke");
  zazSoapTypeEntry unknown("t-I-nothing");
  EXPECT_EQ(nativeText([&] { zazSoapLookupTypeEntries(url.c_str())->invoke(unknown); }),
            "SOAP Client: Failed to finish writing SOAP call request: RC=500 Reason=\"Internal Server Error\"");
}

TEST_F(ZazSoapLoopback, CredentialsAfter401) {
  zazSoapTypeEntry secure("t-I-secure");
  // Without a re-authenticator the 401 ends the call.
  std::string plain = s_server->url("/plain");
  EXPECT_EQ(nativeText([&] { zazSoapLookupTypeEntries(plain.c_str())->invoke(secure); }),
            "SOAP Client: Failed to finish writing SOAP call request: RC=401 Reason=\"Unauthorized\"");
  // With one, the call is sent again with the new credentials, which the
  // channel keeps.
  Reauthenticator again;
  m_factory.setReauthenticator(&again);
  std::string asking = s_server->url("/asking");
  zazSoapLookupTypeEntries(asking.c_str())->invoke(secure);
  zazSoapLookupTypeEntries(asking.c_str())->invoke(secure);
  // Two calls but one question: the second used the credentials kept from the first.
  EXPECT_EQ(again.asked, 1);
  // The factory is static and outlives the local re-authenticator, so the pointer must be cleared
  // before this test returns.
  m_factory.setReauthenticator(nullptr);
}

TEST_F(ZazSoapLoopback, NoConnectionSource) {
  zazSetHttpConnectionSource(nullptr);
  std::string url = s_server->url("/nosource");
  zazSoapTypeEntry add("t-I-add");
  EXPECT_EQ(nativeText([&] { zazSoapLookupTypeEntries(url.c_str())->invoke(add); }),
            "SOAP Client: Failed to open HTTP connection to " + url);
}

// Walks one channel through its states. Without a URL output cannot begin; with one, beginOutput()
// is the step that works, and ending output or reading the status, reason or input is refused. A
// second beginOutput() is refused too, and abort() and close() then lead to the last two states.
TEST(ZazHTTPChannel, States) {
  zazHTTPCredentials factory(3);
  factory.set("u", "p");
  const char* user = nullptr;
  const char* password = nullptr;
  factory.texts(&user, &password);
  EXPECT_STREQ(user, "u");
  EXPECT_STREQ(password, "p");
  std::unique_ptr<zazHTTPBinding> b(factory.create());
  auto* c = static_cast<zazHTTPChannel*>(b.get());
  EXPECT_EQ(c->value(), 3);
  auto errorOf = [](auto&& f) { return serializationError(f); };
  EXPECT_EQ(errorOf([&] { b->beginOutput(); }), "Failed to begin output: wrong state");
  EXPECT_TRUE(b->setURL("http://127.0.0.1:1/a"));
  // A channel takes its URL once; a second one is turned down with false, not with an exception.
  EXPECT_FALSE(b->setURL("http://127.0.0.1:1/b"));
  EXPECT_EQ(errorOf([&] { b->endOutput(); }), "Failed to end output: wrong state");
  EXPECT_EQ(errorOf([&] { b->statusCode(); }), "Failed to get HTTP status code: wrong state");
  EXPECT_EQ(errorOf([&] { b->reason(); }), "Failed to get HTTP reason: wrong state");
  EXPECT_EQ(errorOf([&] { b->beginInput(); }), "Failed to begin input: wrong state");
  EXPECT_NE(b->beginOutput(), nullptr);
  EXPECT_EQ(errorOf([&] { b->beginOutput(); }), "Failed to begin output: wrong state");
  EXPECT_TRUE(b->abort());
  EXPECT_EQ(c->state(), zazHTTPChannel::kAborted);
  EXPECT_TRUE(b->close());
  EXPECT_EQ(c->state(), zazHTTPChannel::kClosed);
}

}  // namespace
