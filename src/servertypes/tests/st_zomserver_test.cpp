// The loopback server itself, spoken to over a plain socket: the probe
// route, unknown paths, calls it cannot decode, authentication.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "servertypes/tests/st_proxy_support.h"

namespace {

// One HTTP/1.0 exchange: the whole reply.
std::string exchange(int port, const std::string& request) {
  // The request is written out by hand rather than through an HTTP library, so the tests can send
  // malformed bodies and compare the raw reply.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  std::string reply;
  // MSG_NOSIGNAL turns a send on a closed connection into an error return; without it SIGPIPE
  // would end the test process. A failed connect or a short send leaves the reply empty, and the
  // caller's status check then fails.
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
    char buf[4096];
    // Reading goes on until recv returns 0 (the peer has closed) or -1. Content-Length is not
    // parsed, so a server that kept the connection open would hold the test here.
    ssize_t n;
    while ((n = recv(fd, buf, sizeof buf, 0)) > 0) reply.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return reply;
}

// extra is pasted in as whole header lines, so each must bring its own line end. For the body
// "<<<" the length sent is 3.
std::string post(const std::string& body, const std::string& extra = "") {
  return std::string("POST ") + sttest::kSoapPath + " HTTP/1.0\r\n" + extra +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

using ZomServerTest = sttest::ProxyTest;

TEST_F(ZomServerTest, RoutesAnswerAsTheFixtureSays) {
  sttest::ZomServer server;
  ASSERT_TRUE(server.ok());
  const char kProbe[] = "GET /servlet/YkvGW?CodebaseURL&SolutionTypes&GatewayURLs HTTP/1.0\r\n\r\n";
  // The cut lengths are those of the expected status lines: 22 characters here, 15 for "HTTP/1.0
  // 200 OK".
  EXPECT_EQ(exchange(server.port(), kProbe).substr(0, 22), "HTTP/1.0 404 Not Found");
  // The same probe is refused before this call and answered after it, so a fixture must take
  // effect on a running server.
  server.put("probe.txt", "CodebaseURL:http://127.0.0.1/codebase\nSolutionTypes:DXR\n");
  std::string reply = exchange(server.port(), kProbe);
  EXPECT_EQ(reply.substr(0, 15), "HTTP/1.0 200 OK");
  EXPECT_EQ(reply.substr(reply.find("\r\n\r\n") + 4), "CodebaseURL:http://127.0.0.1/codebase\nSolutionTypes:DXR\n");
  EXPECT_EQ(exchange(server.port(), "GET /elsewhere HTTP/1.0\r\n\r\n").substr(0, 22), "HTTP/1.0 404 Not Found");
  // Every request is recorded as it came.
  EXPECT_EQ(server.request(0), kProbe);
  // Requests count from 0 in order of arrival, refused ones included: the two probes are 0 and 1,
  // this one is 2.
  EXPECT_EQ(server.request(2), "GET /elsewhere HTTP/1.0\r\n\r\n");
}

TEST_F(ZomServerTest, CallsItCannotDecodeAreFaults) {
  sttest::ZomServer server;
  ASSERT_TRUE(server.ok());
  struct Case {
    const char* what;
    std::string body;
    const char* text;
  };
  const Case kCases[] = {
      {"not XML", "<<<", "zomserver: XML Parse Error"},
      {"an unknown operation", sttest::envelope("<jzvc-JZV-dropAll/>\n"), "zomserver: unknown operation"},
      {"a parameter without type", sttest::envelope("<jzvc-JZV-getAvailableWorkspaces><this/></jzvc-JZV-getAvailableWorkspaces>\n"),
       "zomserver: Invalid SOAP call: parameter"},
      {"another service's reference as this",
       sttest::envelope("<jzvc-JZV-getAvailableWorkspaces><this xsi:type=\"jzvc-JZV\" proxy=\"jzvconfig\"/>"
                        "</jzvc-JZV-getAvailableWorkspaces>\n"),
       "zomserver: &quot;this&quot; is not the service"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    std::string reply = exchange(server.port(), post(c.body));
    // A fault still arrives with status 200, so only the body tells it from a success.
    EXPECT_EQ(reply.substr(0, 15), "HTTP/1.0 200 OK");
    EXPECT_NE(reply.find("<SOAP-ENV:Fault>\n<return xsi:type=\"ciplib-XNativeException\">"), std::string::npos) << reply;
    // The raw XML is searched, which is why the expected text spells its quotes as &quot;.
    EXPECT_NE(reply.find(c.text), std::string::npos) << reply;
  }
}

TEST_F(ZomServerTest, BasicAuthenticationInTheRealm) {
  sttest::ZomServer server({"--auth", "user:secret"});
  ASSERT_TRUE(server.ok());
  std::string body = sttest::envelope("<jzvc-JZV-getAvailableWorkspaces/>\n");
  std::string refused = exchange(server.port(), post(body));
  EXPECT_EQ(refused.substr(0, 25), "HTTP/1.0 401 Unauthorized");
  EXPECT_NE(refused.find("\r\nWWW-Authenticate: Basic realm=\"Ravenlock\"\r\n"), std::string::npos);
  // The same server has already refused a call without credentials; a refusal must not stop a
  // later call with the right ones.
  EXPECT_EQ(exchange(server.port(), post(body, "Authorization: Basic dXNlcjp3cm9uZw==\r\n")).substr(0, 25),
            "HTTP/1.0 401 Unauthorized");
  EXPECT_EQ(exchange(server.port(), post(body, "Authorization: Basic dXNlcjpzZWNyZXQ=\r\n")).substr(0, 15),
            "HTTP/1.0 200 OK");
}

}  // namespace
