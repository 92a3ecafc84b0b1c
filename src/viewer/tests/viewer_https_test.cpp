// A document shown from an https server: the page's server properties name
// an https URL; the loopback server sits behind nginx's TLS with a
// certificate of a CA made here, reached through the forward proxy of the
// environment; the viewer shows the workspace part as it shows the same
// file from the disk, and every request reached the server through TLS.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "basictk/baselib/ds_stringpair.h"
#include "basictk/baselib/tests/zomserver_process.h"
#include "basictk/life/testmain/zom_test_main.h"
#include "kqzctst/kqzctstsrc/kqzctst_db.h"
#include "kqzctst/kqzctstsrc/kqzctst_loader.h"
#include "platform/urlmon/tests/urlmon_tls_peers.h"
#include "meshpart.h"
#include "viewer/viewer.h"
#include "viewer/viewer_server.h"
#include "viewer_test_util.h"

namespace {

using vtest::Env;

// The part stored as the model "sample.prt" in the imitation database of
// the folder; false when it could not be.
bool storePart(const std::string& folder, const std::string& part) {
  xptr<jzvcTestDB> db(new jzvcTestDB(true));
  db->open(xstring(folder.c_str()));
  jzvcTestLoader loader(db.get());
  jzvcldUploader* up = loader.newUploader(nullptr, nullptr);
  bool ok = up->beginItem("sample.prt", nullptr) && up->addFile("sample.prt", 0, part.c_str()) && up->endItem();
  xptr<jzvc::Result> r = up->run();
  loader.releaseUploader(up);
  return ok && r && (!r->Failures() || r->Failures()->getarraysize() == 0);
}

TEST(ViewerHttps, AWorkspacePartIsShownFromAnHttpsServerThroughTheProxy) {
  // The server API object reads the environment (trust, proxy, log-in) when
  // it is made, once per run of the table: a fresh run makes it under this
  // test's environment, and another after it (this object is the last to
  // go), so that no later test meets this test's object.
  struct FreshServerRoad {
    FreshServerRoad() { restart(); }
    ~FreshServerRoad() { restart(); }
    static void restart() {
      ViewerDef::Viewer_Terminate();
      EXPECT_EQ(ViewerDef::Viewer_Initialize(), 1);
    }
  } road;
  const std::string dir = vtest::temp_dir() + "/https";
  for (const char* sub : {"", "/pki", "/served", "/front", "/part"}) ASSERT_EQ(::mkdir((dir + sub).c_str(), 0700), 0);
  std::string error;
  const std::string part = meshpart::newest_version(
      meshpart::write_part(dir + "/part", "sample", meshpart::cube(20), meshpart::PartOptions(), &error));
  ASSERT_EQ(error, "");
  ASSERT_TRUE(storePart(dir + "/served", part));

  tlstest::Pki pki(dir + "/pki");
  ASSERT_TRUE(pki.ok());
  httptest::ZomServer server({"--imitation", dir + "/served", "--auth", "bob:secret"});
  ASSERT_TRUE(server.ok());
  tlstest::TlsFront tls(dir + "/front", pki.good, server.port());
  ASSERT_TRUE(tls.ok());
  tlstest::ConnectProxy proxy;
  ASSERT_TRUE(proxy.ok());
  ZomScopedSettingEnv trust("ZOM_CA_FILE", pki.ca.certFile.c_str()), via("https_proxy", proxy.url().c_str()),
      plain("http_proxy", nullptr), skip("no_proxy", nullptr);
  Env user("ZEQ_JZV_USERNAME", "bob"), password("ZEQ_JZV_PASSWORD", "secret");

  viewerServerProperties().reset();
  const std::string values = "Ravenlock;https://localhost:" + std::to_string(tls.port()) + ";Default_WS;true;sample.prt";
  ViewerDef::Viewer_setServerInfo("locType;serverURL;wsName;fromWS;pathToModel", values.c_str());
  char path[512] = {};
  ASSERT_TRUE(getServerModelPath(path, sizeof path));
  const std::vector<uint32_t> want = vtest::frameOf(part);
  const std::vector<uint32_t> got = vtest::frameOf(path);
  viewerServerProperties().reset();
  ASSERT_FALSE(want.empty());
  size_t lit = 0;
  for (uint32_t p : want) lit += (p & 0xffffff) != (want[0] & 0xffffff);
  EXPECT_GT(lit, 100u) << "the part shows on the disk";
  ASSERT_EQ(got.size(), want.size()) << path;
  EXPECT_TRUE(got == want) << "the part from the https server shows as from the disk";
  EXPECT_GT(proxy.tunnels(), 0);
  int requests = 0;
  for (std::string r; !(r = server.request(requests, requests == 0 ? 500 : 0)).empty(); ++requests)
    EXPECT_NE(r.find("\r\nX-Came-By: tls\r\n"), std::string::npos) << r.substr(0, r.find("\r\n\r\n"));
  EXPECT_GT(requests, 0);
}

}  // namespace
