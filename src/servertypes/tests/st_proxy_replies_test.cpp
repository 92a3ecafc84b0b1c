// The proxies on damaged and hostile replies: each call ends in its
// exception, gives its client back, releases its object arguments once, and
// neither crashes nor hangs. Byte-exact replies come from the scripted HTTP
// peer; authentication and redirects from the loopback server.
#include <functional>
#include <memory>
#include <vector>

#include "basictk/baselib/tests/http_peer.h"
#include "servertypes/tests/st_proxy_support.h"

namespace {

using sttest::ProxyTest;

std::string envelope(const std::string& body) {
  return sttest::kEnvelopeHead + body + "\n" + sttest::kEnvelopeTail;
}
std::string http(const std::string& body) {
  return "HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}
// The reply cut short inside its body: the length announces it all.
std::string truncated(const std::string& body) {
  std::string whole = http(body);
  return whole.substr(0, whole.size() - body.size() / 2);
}
std::string route(const std::string& raw) { return std::string("\"") + sttest::kSoapPath + "\": {\"raw\": " + httptest::json(raw) + "}"; }

struct Args {
  xptr<jzvc::WS> ws{new jzvc::WS_i("ws1")};
  xptr<stringseq> docs{stringseq::create()};
  xptr<jzvcconfig::JZVIteratedObjectQuery> root{
      new jzvcconfig::JZVPartQuery_i(xstring("J1"), xstring("A"), xstring())};
  // Only the test's own holds are left.
  void expectReleased() const {
    EXPECT_EQ(ws->refCount(), 1);
    EXPECT_EQ(docs->refCount(), 1);
    EXPECT_EQ(root->refCount(), 1);
  }
};

struct Case {
  const char* what;
  std::string reply;  // the whole HTTP reply
  std::function<void(jzvc::JZV&, jzvcconfig::JZVConfigurable&, Args&)> call;
  const char* raised;  // prefix of the outcome
};

TEST_F(ProxyTest, DamagedRepliesEndInTheirExceptions) {
  const Case kCases[] = {
      {"null for an operation that allows none",
       http(envelope("<jzvc-JZV-listWSDocNamesResponse><return xsi:null=\"true\"/></jzvc-JZV-listWSDocNamesResponse>")),
       [](jzvc::JZV& j, jzvcconfig::JZVConfigurable&, Args& a) { j.listWSDocNames(a.ws); },
       "ciplib::XNull Attempt to assign null to non-optional object"},
      {"a conflict where a result is declared",
       http(envelope("<jzvc-JZV-wsEraseDocsResponse><return xsi:type=\"jzvc-Conflict\"><Severity>3</Severity>"
                     "</return></jzvc-JZV-wsEraseDocsResponse>")),
       [](jzvc::JZV& j, jzvcconfig::JZVConfigurable&, Args& a) { j.wsEraseDocs(a.ws, a.docs, nullptr); },
       "ciplib::XTypeMismatch jzvc::Result"},
      {"a string where a result is declared",
       http(envelope("<jzvc-JZV-wsUndoDocsResponse><return xsi:type=\"xsd:string\">x</return>"
                     "</jzvc-JZV-wsUndoDocsResponse>")),
       [](jzvc::JZV& j, jzvcconfig::JZVConfigurable&, Args& a) { j.wsUndoDocs(a.ws, a.docs, nullptr); },
       "ciplib::XTypeMismatch jzvc::Result"},
      {"an int where a string is declared",
       http(envelope("<jzvc-JZV-getUnikeyByObjidResponse><return xsi:type=\"xsd:int\">7</return>"
                     "</jzvc-JZV-getUnikeyByObjidResponse>")),
       [](jzvc::JZV& j, jzvcconfig::JZVConfigurable&, Args&) { j.getUnikeyByObjid("OID1"); },
       "ciplib::XTypeMismatch string"},
      {"graphs where one graph is declared",
       http(envelope("<jzvcconfig-JZVConfigurable-getDependenciesResponse><return "
                     "xsi:type=\"jzvcconfig-SeqDependencyGraph\" SOAP-ENC:arrayType=\"xsd:anyType[0]\"></return>"
                     "</jzvcconfig-JZVConfigurable-getDependenciesResponse>")),
       [](jzvc::JZV&, jzvcconfig::JZVConfigurable& c, Args& a) { c.getDependencies(a.root, nullptr, nullptr); },
       "ciplib::XTypeMismatch jzvcconfig::DependencyGraph"},
      {"a value for an operation without one",
       http(envelope("<jzvc-JZV-setWSConnectionIDResponse><return xsi:type=\"xsd:string\">x</return>"
                     "</jzvc-JZV-setWSConnectionIDResponse>")),
       [](jzvc::JZV& j, jzvcconfig::JZVConfigurable&, Args& a) { j.setWSConnectionID(a.ws, "id"); },
       "ciplib::XNativeException SOAP Client: Invalid SOAP response type"},
      {"another operation's response",
       http(envelope("<jzvc-JZV-getTopPropertiesResponse><return xsi:null=\"true\"/>"
                     "</jzvc-JZV-getTopPropertiesResponse>")),
       [](jzvc::JZV& j, jzvcconfig::JZVConfigurable&, Args& a) { j.getWSProperties(a.ws); },
       "ciplib::XNativeException SOAP Client: Invalid SOAP response name"},
      {"a fault with the workspace exception",
       http(envelope("<SOAP-ENV:Fault><return xsi:type=\"jzvc-XJZVC\"><Code>E42</Code>"
                     "<LocalizedMsg>locked</LocalizedMsg></return></SOAP-ENV:Fault>")),
       [](jzvc::JZV& j, jzvcconfig::JZVConfigurable&, Args& a) { j.wsEraseDocs(a.ws, a.docs, nullptr); },
       "jzvc::XJZVC E42"},
      {"a fault with the configuration exception",
       http(envelope("<SOAP-ENV:Fault><return xsi:type=\"jzvcconfig-XJZVConfig\"><Code>C7</Code>"
                     "</return></SOAP-ENV:Fault>")),
       [](jzvc::JZV&, jzvcconfig::JZVConfigurable& c, Args& a) { c.getBaselineMembership(a.root); },
       "jzvcconfig::XJZVConfig C7"},
      {"a fault with a structure that is no exception",
       http(envelope("<SOAP-ENV:Fault><return xsi:type=\"jzvc-WS\"><Name>x</Name></return></SOAP-ENV:Fault>")),
       [](jzvc::JZV& j, jzvcconfig::JZVConfigurable&, Args& a) { j.deleteWS(a.ws); },
       "ciplib::XNativeException SOAP Client: Invalid SOAP fault response object"},
      {"a fault with a sequence",
       http(envelope("<SOAP-ENV:Fault><return xsi:type=\"stringseq\" SOAP-ENC:arrayType=\"xsd:string[1]\">"
                     "<entry>x</entry></return></SOAP-ENV:Fault>")),
       [](jzvc::JZV& j, jzvcconfig::JZVConfigurable&, Args& a) { j.deleteWS(a.ws); },
       "ciplib::XNativeException SOAP Client: Invalid SOAP fault response object"},
      {"a fault with an int",
       http(envelope("<SOAP-ENV:Fault><return xsi:type=\"xsd:int\">1</return></SOAP-ENV:Fault>")),
       [](jzvc::JZV& j, jzvcconfig::JZVConfigurable&, Args& a) { j.createWS(a.ws); },
       "ciplib::XNativeException SOAP Client: Invalid SOAP fault response object"},
      {"a truncated body",
       truncated(envelope("<jzvc-JZV-listWSDocNamesResponse><return xsi:type=\"stringseq\" "
                          "SOAP-ENC:arrayType=\"xsd:string[2]\"><entry>a</entry><entry>b</entry></return>"
                          "</jzvc-JZV-listWSDocNamesResponse>")),
       [](jzvc::JZV& j, jzvcconfig::JZVConfigurable&, Args& a) { j.listWSDocNames(a.ws); },
       "ciplib::XNativeException SOAP Client: "},
      {"more elements than announced",
       http(envelope("<jzvc-JZV-listWSDocNamesResponse><return xsi:type=\"stringseq\" "
                     "SOAP-ENC:arrayType=\"xsd:string[1]\"><entry>a</entry><entry>b</entry></return>"
                     "</jzvc-JZV-listWSDocNamesResponse>")),
       [](jzvc::JZV& j, jzvcconfig::JZVConfigurable&, Args& a) { j.listWSDocNames(a.ws); },
       "ciplib::XNativeException SOAP Client: Too many elements"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    httptest::HttpPeer peer(route(c.reply));
    ASSERT_TRUE(peer.ok());
    std::string url = peer.url(sttest::kSoapPath);
    Args args;
    {
      xptr<jzvc::JZV> j = sttest::workspaceProxy(url);
      xptr<jzvcconfig::JZVConfigurable> cfg = sttest::configurationProxy(url);
      std::string got = sttest::outcome([&] { c.call(*j, *cfg, args); });
      EXPECT_EQ(got.substr(0, std::strlen(c.raised)), c.raised) << got;
    }
    args.expectReleased();
    EXPECT_EQ(zazSoapCallsInUse(), 0);
  }
}

// A source whose connections give up after a short silence.
HttpConnection* impatientSource(const char*) {
  HttpConnection* c = http_create_connection();
  c->setReadTimeout(zizTimeStamp::make(0, 300000));
  return c;
}

TEST_F(ProxyTest, SilencePastTheTimeOutEndsTheCall) {
  httptest::HttpPeer peer(std::string("\"") + sttest::kSoapPath + "\": {\"silent\": true}", 20);
  ASSERT_TRUE(peer.ok());
  zazSetHttpConnectionSource(&impatientSource);
  Args args;
  {
    xptr<jzvc::JZV> j = sttest::workspaceProxy(peer.url(sttest::kSoapPath));
    std::string got = sttest::outcome([&] { j->listWSDocNames(args.ws); });
    EXPECT_EQ(got.substr(0, 36), "ciplib::XNativeException SOAP Client") << got;
  }
  sttest::installClient();
  args.expectReleased();
}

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

TEST_F(ProxyTest, AServerThatAlwaysRefusesEndsTheCall) {
  sttest::ZomServer server({"--always-401"});
  ASSERT_TRUE(server.ok());
  Reauthenticator again;
  sttest::clientFactory().setReauthenticator(&again);
  Args args;
  {
    xptr<jzvc::JZV> j = sttest::workspaceProxy(server.url());
    std::string got = sttest::outcome([&] { j->getWSProperties(args.ws); });
    EXPECT_NE(got.find("SOAP Client: Failed to finish writing SOAP call request: RC=401"), std::string::npos) << got;
  }
  sttest::clientFactory().setReauthenticator(nullptr);
  EXPECT_GE(again.asked, 1);
  EXPECT_LE(again.asked, 9);  // bounded, never forever
  args.expectReleased();
}

TEST_F(ProxyTest, CredentialsAreAcceptedAndNeverFollowAPortChange) {
  sttest::ZomServer target({"--auth", "user:secret"});
  ASSERT_TRUE(target.ok());
  sttest::ZomServer redirecting({"--redirect", std::to_string(target.port())});
  ASSERT_TRUE(redirecting.ok());
  target.script("jzvc-JZV-getWSConnectionID", []{ xany v; v.assignText("conn-1"); return v; }());
  sttest::clientFactory().set("user", "secret");
  {
    xptr<jzvc::JZV> direct = sttest::workspaceProxy(target.url());
    EXPECT_EQ(std::string(direct->getWSConnectionID(nullptr).narrowText()), "conn-1");
    EXPECT_NE(target.request(0).find("\r\nAuthorization: Basic dXNlcjpzZWNyZXQ=\r\n"), std::string::npos);

    xptr<jzvc::JZV> moved = sttest::workspaceProxy(redirecting.url());
    std::string got = sttest::outcome([&] { moved->getWSConnectionID(nullptr); });
    EXPECT_NE(got.find("SOAP Client: "), std::string::npos) << got;
    // The other port never sees the credentials (a POST is not followed at all).
    std::string second = target.request(1, 500);
    EXPECT_EQ(second.find("Authorization"), std::string::npos) << second;
  }
  sttest::clientFactory().set(nullptr, nullptr);
}

}  // namespace

namespace {

// The loopback server's own damaged modes: a call ends in the client's
// exception, or succeeds when the reply is only slow.
TEST_F(ProxyTest, TheLoopbackServersDamagedModes) {
  struct Case {
    const char* what;
    std::vector<std::string> modes;
    const char* raised;  // prefix; "" for success
  };
  const Case kCases[] = {
      {"a reset", {"--reset"}, "ciplib::XNativeException SOAP Client: "},
      {"a short body", {"--short-body"}, "ciplib::XNativeException SOAP Client: "},
      {"a slow head", {"--slow-head", "200"}, ""},
      {"a slow body", {"--slow-body", "200"}, ""},
      {"silence", {"--silent"}, "ciplib::XNativeException SOAP Client: "},
  };
  zazSetHttpConnectionSource(&impatientSource);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    auto server = std::make_unique<sttest::ZomServer>(c.modes);
    ASSERT_TRUE(server->ok());
    xptr<stringseq> names(stringseq::create());
    names->append(xstring("a.prt"));
    server->script("jzvc-JZV-listWSDocNames", xanyFromObject(names.get()));
    Args args;
    {
      xptr<jzvc::JZV> j = sttest::workspaceProxy(server->url());
      std::string got = sttest::outcome([&] {
        xptr<stringseq> back = j->listWSDocNames(args.ws);
        EXPECT_EQ(back->count(), 1);
      });
      EXPECT_EQ(got.substr(0, std::strlen(c.raised)), c.raised) << got;
    }
    args.expectReleased();
  }
  sttest::installClient();
}

}  // namespace
