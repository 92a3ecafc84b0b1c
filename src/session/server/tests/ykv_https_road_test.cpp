// The server road over https: the server API object on an https server
// URL reaches the loopback server only through nginx's TLS and the forward
// proxy of the environment (CONNECT), with the certificate verified, and
// reads a stored document through the workspace drive; the log-in goes
// out inside TLS only. A server whose certificate does not verify gives
// no document.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "basictk/baselib/ds_stringpair.h"
#include "basictk/life/testmain/zom_test_main.h"
#include "basictk/unifiles/unifile.h"
#include "platform/urlmon/tests/urlmon_tls_peers.h"
#include "server_test_support.h"
#include "servertypes/tests/st_server_fixture.h"
#include "session/server/ykv_zeqapi.h"

namespace srvtest {
namespace {

// Supplies the log-in from the API object itself. The two texts must stay equal to the
// "bob:secret" the server is started with, or the good case fails as well.
class LoggingInAPI : public ykvZEQAPI {
 public:
  using ykvZEQAPI::ykvZEQAPI;
  bool getCredentials(const char*, xstring& user, xstring& password) override {
    user = "bob";
    password = "secret";
    return true;
  }
};

// Goes through the uni file calls because the path names a registered drive, not a file on disk. A
// failed open gives the same empty string as an empty file, which is why the test first makes sure
// that the sample has bytes.
std::string readDrive(const std::string& path) {
  std::string got;
  uniBufferedFile* in = uni_fopen(path.c_str(), 0);
  if (in == nullptr) return got;
  char buffer[4096];
  int64_t count = 0;
  while (uni_fread(in, buffer, sizeof buffer, &count) != 0 && count > 0) got.append(buffer, count);
  uni_fclose(in);
  return got;
}

class HttpsRoad : public SessionTest {
 protected:
  // Proxy settings of the machine are put aside. A no_proxy entry covering localhost could lead
  // the calls around the proxy, and the tunnel count would not rise.
  ZomScopedSettingEnv e1{"http_proxy", nullptr}, e2{"HTTPS_PROXY", nullptr}, e3{"no_proxy", nullptr}, e4{"NO_PROXY", nullptr};
};

// The three cases share the database, the proxy and the trusted CA; only the certificate of the
// TLS front changes, so a different outcome comes from the certificate.
TEST_F(HttpsRoad, ADocumentComesFromTheHttpsServerThroughTheProxyWithTheCertificateVerified) {
  const std::string samples = temp.path + "/samples", pkiDir = temp.path + "/pki";
  ASSERT_EQ(::mkdir(samples.c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(pkiDir.c_str(), 0700), 0);
  auto files = unitest::sampleFiles(samples);
  ASSERT_EQ(files.size(), 3u);
  const std::string part = readAll(files[2].second);  // sample.prt
  ASSERT_FALSE(part.empty());
  TempFolder served;
  EXPECT_EQ(storeDocuments(served.path, {{"sample.prt", part}}).size(), 1u);
  tlstest::Pki pki(pkiDir);
  ASSERT_TRUE(pki.ok());
  ZomScopedSettingEnv trust("ZOM_CA_FILE", pki.ca.certFile.c_str());
  tlstest::ConnectProxy proxy;
  ASSERT_TRUE(proxy.ok());
  ZomScopedSettingEnv via("https_proxy", proxy.url().c_str());

  struct Case {
    const char* what;
    const tlstest::Issued& cert;
    bool read;
  };
  const Case kCases[] = {{"a good certificate", pki.good, true},
                         {"an expired certificate", pki.expired, false},
                         {"a certificate of an unknown CA", pki.stranger, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // A new server for each case, so the requests counted at the end belong to this case alone.
    sttest::ZomServer server({"--imitation", served.path, "--auth", "bob:secret"});
    ASSERT_TRUE(server.ok());
    const std::string front = temp.path + "/front";
    // The folder name is the same in each round, and mkdir fails on a folder that exists, so the
    // last round's must go first.
    zizRemoveTree(front.c_str());
    ASSERT_EQ(::mkdir(front.c_str(), 0700), 0);
    tlstest::TlsFront tls(front, c.cert, server.port());
    ASSERT_TRUE(tls.ok());
    // The proxy lives through all the cases and its count keeps growing, so only the difference
    // tells whether this case used it.
    const int tunnelsBefore = proxy.tunnels();
    // This is the port of the TLS front, not the server's own, which the API object is never told.
    const std::string base = "https://localhost:" + std::to_string(tls.port());

    TestAuthenticator refusing(false);
    LoggingInAPI api(&refusing);
    dsStringPairMap props;
    for (auto [name, value] : {std::pair<const char*, const char*>{"locType", kYkvServerProduct},
                               {"serverURL", base.c_str()},
                               {"wsName", "Default_WS"},
                               {"pathToModel", "sample.prt"},
                               {"fromWS", "true"}})
      props.set(zizCSBuf(name), zizCSBuf(value));
    std::string path;
    const int answer = api.getModelPath(props, path);
    // A refused certificate may show as an error answer or as a path that yields no bytes; both
    // end as an empty string here, and the bad cases accept either.
    const std::string got = answer == 0 ? readDrive(path) : std::string();
    if (c.read) {
      ASSERT_EQ(answer, 0);
      EXPECT_EQ(path, "ozvws://$ZEQ0/Default_WS/sample.prt");
      EXPECT_TRUE(got == part) << "read " << got.size() << " of " << part.size() << " bytes";
      EXPECT_GT(proxy.tunnels() - tunnelsBefore, 0);
    } else {
      EXPECT_TRUE(got.empty());
    }
    // Whatever reached the server came through TLS, and with the log-in
    // once it asked for it.
    int requests = 0;
    bool loggedIn = false;
    // An empty text marks the end of the recorded requests. With a refused certificate the first
    // one is already empty, and the count stays 0.
    for (std::string r; !(r = server.request(requests, requests == 0 ? 500 : 0)).empty(); ++requests) {
      EXPECT_NE(r.find("\r\nX-Came-By: tls\r\n"), std::string::npos) << r.substr(0, r.find("\r\n\r\n"));
      // One request with this header is enough, because earlier ones may go out before the server
      // has asked for a log-in.
      if (r.find("\r\nAuthorization: Basic Ym9iOnNlY3JldA==\r\n") != std::string::npos) loggedIn = true;
    }
    EXPECT_EQ(requests > 0, c.read);
    // Basic authentication only encodes the password, so it must not leave before the certificate
    // is accepted; in the bad cases no request carries it.
    EXPECT_EQ(loggedIn, c.read);
  }
}

}  // namespace
}  // namespace srvtest
