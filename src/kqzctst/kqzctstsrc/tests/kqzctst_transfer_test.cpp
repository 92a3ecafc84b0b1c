// The Download and Upload actions over HTTP: a connector on the loopback
// server's imitation database, its contents moved by the content loader
// through a second loopback server that scripts the transfer (a refusal
// first, a body cut short, a transaction the server refuses).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kqzcc/kqzccsrc/kqzl_loader_http.h"
#include "kqzctst_readsave_support.h"
#include "kqzctst_server_fixture.h"
#include "servertypes/ozvupload/ozvupload.h"

using namespace kqzctsttest;

namespace {

std::string serialised(jzvc::Result* r) { return sttest::write(xanyFromObject(r)); }

// A Result refusing the transaction with one error.
std::string refusal() {
  xptr<jzvc::SeqConflict> seq(jzvc::SeqConflict::_create());
  xptr<stringseq> applies(stringseq::create());
  applies->append(xstring("u"));
  seq->append(xptr<jzvc::Conflict>(
      new jzvc::Conflict_i(3, xstring("SRV_REFUSED"), xstring("refused"), applies, xptr<jzvc::SeqResolOption>())));
  xptr<jzvc::Result> r(new jzvc::Result_i(0, xptr<jzvc::SeqDXRDocInfo>(), seq));
  return serialised(r.get());
}

class KqzctstTransfer : public ::testing::Test {
 protected:
  void SetUp() override {
    sttest::installClient();
    unsetenv("QOR_KQZ_CACHE");
    kqzl_cachedir_create_root((root.path + "/root").c_str());
  }
  void TearDown() override {
    cc = nullptr;
    kqzl_cachedir_create_root(nullptr);
  }

  // The database holds document "d1" with item "w" in the workspace.
  void storeDocument() {
    xptr<jzvcTestDB> db(new jzvcTestDB(true));
    db->open(xstring(served.path.c_str()));
    jzvcTestLoader loader(db.get());
    jzvcldUploader* up = loader.newUploader(nullptr, nullptr);
    ASSERT_TRUE(up->beginItem("d1", nullptr));
    zizFileDevice* s = up->addItem("w", 0, nullptr);
    ASSERT_NE(s, nullptr);
    s->write("stored", 6);
    s->close();
    delete s;
    ASSERT_TRUE(up->endItem());
    xptr<jzvc::Result> r = up->run();
    loader.releaseUploader(up);
    ASSERT_EQ(failures(r.get()), "");
  }

  // The connector on the workspace server, its loader on the transfer server.
  void connect(const sttest::ZomServer& workspace, const sttest::ZomServer& transfer,
               kqzcc::UploadMode mode = kqzcc::kqzccUploadExplicitly) {
    source.reset(kqzl_cachedir_new("bob", "secret", nullptr));
    const std::string base = "http://127.0.0.1:" + std::to_string(transfer.port());
    jzvcldLoader* loader = jzvcld_create_loader(source.get(), (base + "/servlet/UploadInit?").c_str(),
                                                (base + "/servlet/UploadNDTransact").c_str(),
                                                (base + "/servlet/DownloadND").c_str(), "Default_WS", 2, 2, 1000,
                                                nullptr);
    cc = kqzcc_create_client_connector(104857600, loader, workspaceProxy(workspace), "Default_WS",
                                       kqzcc::kqzccCachingWhole, mode, 360, workspace.url().c_str(), false, false,
                                       false);
  }

  std::string readBack(const char* model, const char* item) {
    xptr<kqzcc::WSDocument> d = cc->getDocument(model, false);
    if (!d) return "(no document)";
    xptr<kqzcc::Reader> r = cc->Read(false, nullptr);
    std::string out = r->beginDocument(d.get()) ? readItem(r.get(), item, kqzcc::kqzccKindUGC) : "(not begun)";
    r->finishIt();
    return out;
  }

  size_t cachedFiles() { return filesIn(text(cc->LocalCacheDirectory()) + "/CACHE"); }

  TempFolder root, served;
  std::unique_ptr<KQZLConnectionSource> source;  // outlives the connector's loader
  xptr<kqzcc::ClientConnector> cc;
};

TEST_F(KqzctstTransfer, DownloadFetchesWhatTheCacheLacksAndACutBodyCommitsNothing) {
  storeDocument();
  sttest::ZomServer workspace({"--imitation", served.path});
  sttest::ZomServer cut({"--auth", "bob:secret", "--short-body"});
  ASSERT_TRUE(workspace.ok() && cut.ok());
  const std::string bytes(200000, 'x');
  // The model and the neutral data the policy asks for.
  const char* script = "FILE /UG/d1//w/FILE w.bin\nFILE /ND/d1//ND_MODEL_R09/FILE nd.bin\n";
  cut.put("w.bin", bytes);
  cut.put("nd.bin", "neutral");
  cut.put("DownloadND.txt", script);
  connect(workspace, cut);
  ASSERT_TRUE(cc);
  xptr<stringseq> lacking = cc->DocsForDownload();
  ASSERT_EQ(lacking->count(), 1);
  EXPECT_EQ(text(lacking->get(0)), "d1");
  xptr<kqzcc::ActionReport> failed = cc->Download(nullptr, false, nullptr);
  EXPECT_EQ(outcome(failed.get(), false).rfind("failed JZVCLD_", 0), 0u) << outcome(failed.get());
  EXPECT_EQ(cachedFiles(), 0u) << "a cut body leaves nothing in the cache";
  EXPECT_EQ(cc->DocsForDownload()->count(), 1);
  cc = nullptr;

  sttest::ZomServer whole({"--auth", "bob:secret"});
  ASSERT_TRUE(whole.ok());
  whole.put("w.bin", bytes);
  whole.put("nd.bin", "neutral");
  whole.put("DownloadND.txt", script);
  connect(workspace, whole);
  xptr<kqzcc::ActionReport> done = cc->Download(seqOf({"d1"}).get(), false, nullptr);
  EXPECT_EQ(outcome(done.get()), "ok");
  EXPECT_EQ(cachedFiles(), 2u);
  EXPECT_EQ(cc->DocsForDownload()->count(), 0);
  EXPECT_EQ(readBack("d1", "w"), bytes);
  EXPECT_EQ(outcome(xptr<kqzcc::ActionReport>(cc->Download(nullptr, false, nullptr)).get()), "ok")
      << "nothing left to fetch";
  cc = nullptr;
}

TEST_F(KqzctstTransfer, AServedDatabaseAnswersDownloadsWithItsOwnContents) {
  storeDocument();
  sttest::ZomServer server({"--imitation", served.path});
  ASSERT_TRUE(server.ok());
  // Its downloads at the command's built-in path, as a session resolves it.
  source.reset(kqzl_cachedir_new("bob", "secret", nullptr));
  const std::string download = "http://127.0.0.1:" + std::to_string(server.port()) +
                               "/servlet/RavenlockAuthGW/com.qor.ykv.droviksvcs.download.DownloadND/download";
  jzvcldLoader* loader =
      jzvcld_create_loader(source.get(), nullptr, nullptr, download.c_str(), "Default_WS", 2, 2, 1000, nullptr);
  cc = kqzcc_create_client_connector(104857600, loader, workspaceProxy(server), "Default_WS",
                                     kqzcc::kqzccCachingWhole, kqzcc::kqzccUploadExplicitly, 360,
                                     server.url().c_str(), false, false, false);
  ASSERT_TRUE(cc);
  EXPECT_EQ(readBack("d1", "w"), "stored");
  cc = nullptr;
}

TEST_F(KqzctstTransfer, UploadAfterARefusalAndARefusedTransactionKeepsTheSavedContents) {
  sttest::ZomServer workspace({"--imitation", served.path});
  sttest::ZomServer refusing({"--auth", "bob:secret", "--401-first", "1"});
  ASSERT_TRUE(workspace.ok() && refusing.ok());
  refusing.put("UploadInit.slots", "1");
  connect(workspace, refusing);
  ASSERT_TRUE(cc);
  {
    xptr<kqzcc::Saver> s = cc->Save(nullptr, nullptr);
    ASSERT_TRUE(s->startDocument("u", nullptr));
    ASSERT_TRUE(writeItem(s.get(), "a", kqzcc::kqzccKindUGC, "uploaded bytes"));
    ASSERT_TRUE(s->stopDocument(nullptr, nullptr));
    ASSERT_TRUE(s->doIt()) << outcome(s.get());
  }
  xptr<kqzcc::ActionReport> up = cc->Upload(nullptr, false, nullptr);
  EXPECT_EQ(outcome(up.get()), "ok") << "the refusal is answered with the session's credentials";
  // The scripted transaction names no document: the saved copy stays.
  EXPECT_EQ(cc->DocsForUpload()->count(), 1);
  cc = nullptr;

  sttest::ZomServer refused({"--auth", "bob:secret"});
  ASSERT_TRUE(refused.ok());
  refused.put("UploadInit.slots", "1");
  refused.put("UploadNDTransact.xml", refusal());
  connect(workspace, refused);
  xptr<kqzcc::ActionReport> again = cc->Upload(seqOf({"u"}).get(), false, nullptr);
  EXPECT_EQ(outcome(again.get()), "failed SRV_REFUSED:u");
  EXPECT_EQ(cc->DocsForUpload()->count(), 1) << "the refused upload is still to do";
  EXPECT_EQ(readBack("u", "a"), "uploaded bytes");
  cc = nullptr;
}

}  // namespace
