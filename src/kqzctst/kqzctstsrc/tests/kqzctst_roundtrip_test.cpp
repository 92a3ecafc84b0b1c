// The sample part and assembly saved through the Saver and read back
// through the Reader: byte-equal, drawn by the viewer to the same pixels as
// the files they came from, and still readable from the cache once the
// server is gone.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "kqzctst_readsave_support.h"
#include "kqzctst_server_fixture.h"

using namespace kqzctsttest;

namespace {

using Samples = std::vector<std::pair<std::string, std::string>>;

// Each file becomes the document of its name, one whole-model item.
std::string saveAll(kqzcc::ClientConnector* cc, const Samples& samples) {
  xptr<kqzcc::Saver> saver = cc->Save(nullptr, nullptr);
  if (!saver) return "(no saver)";
  for (const auto& [file, bytes] : samples) {
    if (!saver->startDocument(file.c_str(), nullptr)) break;
    if (!writeItem(saver.get(), file.c_str(), kqzcc::kqzccKindUGC, bytes)) break;
    saver->stopDocument(nullptr, nullptr);
  }
  const bool done = saver->doIt();
  return std::string(done ? "saved " : "not saved ") + outcome(saver.get(), false);
}

// The read-back bytes of each document, written under its own file name
// into dir; what went wrong otherwise.
std::string readAll(kqzcc::ClientConnector* cc, const Samples& samples, const std::string& dir, bool onlyInWS) {
  xptr<kqzcc::Reader> reader = cc->Read(onlyInWS, nullptr);
  std::string problems;
  for (const auto& [file, bytes] : samples) {
    xptr<kqzcc::WSDocument> doc = cc->getDocument(file.c_str(), false);
    if (!doc || !reader->beginDocument(doc.get())) {
      problems += " no document " + file;
      continue;
    }
    const std::string back = readItem(reader.get(), file.c_str(), kqzcc::kqzccKindUGC);
    if (back != bytes) problems += " " + file + " differs (" + std::to_string(back.size()) + " bytes)";
    std::ofstream(dir + "/" + file, std::ios::binary) << back;
    reader->endDocument(nullptr);
  }
  reader->finishIt();
  return problems.empty() ? "read " + outcome(reader.get()) : problems;
}

std::string render(const std::string& document, const std::string& picture) {
  const std::string command = std::string(ZOM_TOOLS_BINARY_DIR) + "/viewer_render --size 240x180 -o '" + picture +
                              "' '" + document + "' > /dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return "";
  return readFile(picture);
}

const std::string& assemblyOf(const Samples& samples) {
  for (const auto& s : samples)
    if (s.first.rfind("sample.asm", 0) == 0) return s.first;
  return samples.front().first;
}

TEST(KqzctstRoundTrip, TheSampleSavedLocallyReadsBackAndDrawsTheSame) {
  TempFolder work;
  const Samples samples = meshSamples(work.path + "/local");
  ASSERT_EQ(samples.size(), 2u) << "mesh2part wrote no part and assembly";
  ::mkdir((work.path + "/back").c_str(), 0700);
  {
    LocalSite site;
    {
      xptr<kqzcc::ClientConnector> cc = site.connect();
      ASSERT_TRUE(cc);
      EXPECT_EQ(saveAll(cc.get(), samples), "saved ok KQZL_EMPTY_CACHE");
    }
    // A new session: the saved (and uploaded) documents come from the
    // cache index and the database.
    xptr<kqzcc::ClientConnector> cc = site.connect();
    EXPECT_EQ(readAll(cc.get(), samples, work.path + "/back", false), "read ok");
  }
  const std::string asmName = assemblyOf(samples);
  const std::string local = render(work.path + "/local/" + asmName, work.path + "/local.bmp");
  const std::string back = render(work.path + "/back/" + asmName, work.path + "/back.bmp");
  ASSERT_GT(local.size(), 1000u) << "viewer_render drew nothing";
  EXPECT_TRUE(local == back) << "the read-back assembly draws other pixels";
}

// Saved in direct mode (no cache): the items go to the database through
// the uploader; a caching connector then downloads them on demand.
TEST(KqzctstRoundTrip, DirectSavesAreFetchedOnDemandByACachingReader) {
  TempFolder work;
  const Samples samples = meshSamples(work.path + "/local");
  ASSERT_EQ(samples.size(), 2u);
  ::mkdir((work.path + "/back").c_str(), 0700);
  LocalSite site;
  {
    xptr<kqzcc::ClientConnector> direct = site.connect(kqzcc::kqzccCachingNo);
    EXPECT_EQ(saveAll(direct.get(), samples), "saved ok KQZL_EMPTY_CACHE");
  }
  xptr<kqzcc::ClientConnector> cc = site.connect();
  EXPECT_EQ(readAll(cc.get(), samples, work.path + "/back", false), "read ok");
  // Downloaded once: a second reading finds the cached files.
  xptr<kqzcc::ActionReport> nothing = cc->Download(nullptr, false, nullptr);
  EXPECT_EQ(outcome(nothing.get()), "ok");
  EXPECT_EQ(readAll(cc.get(), samples, work.path + "/back", true), "read ok");
}

// Over the loopback server: saved into the cache (uploads waiting), then
// the server stops; the cached copy still reads.
TEST(KqzctstRoundTrip, WithTheServerStoppedTheCachedCopyStillReads) {
  sttest::installClient();
  TempFolder work, served;
  unsetenv("QOR_KQZ_CACHE");
  kqzl_cachedir_create_root((work.path + "/root").c_str());
  const Samples samples = meshSamples(work.path + "/local");
  ASSERT_EQ(samples.size(), 2u);
  ::mkdir((work.path + "/back").c_str(), 0700);
  {
    auto server = std::make_unique<sttest::ZomServer>(std::vector<std::string>{"--imitation", served.path});
    ASSERT_TRUE(server->ok());
    xptr<kqzcc::ClientConnector> cc = kqzcc_create_client_connector(
        104857600, nullptr, workspaceProxy(*server), "Default_WS", kqzcc::kqzccCachingWhole,
        kqzcc::kqzccUploadExplicitly, 360, server->url().c_str(), false, false, false);
    ASSERT_TRUE(cc);
    EXPECT_EQ(saveAll(cc.get(), samples), "saved ok KQZL_EMPTY_CACHE");
    server.reset();
    cc->setIsConnected(false);
    EXPECT_FALSE(cc->IsConnected());
    EXPECT_EQ(readAll(cc.get(), samples, work.path + "/back", true), "read ok");
  }
  kqzl_cachedir_create_root(nullptr);
  const std::string asmName = assemblyOf(samples);
  const std::string local = render(work.path + "/local/" + asmName, work.path + "/local.bmp");
  const std::string back = render(work.path + "/back/" + asmName, work.path + "/back.bmp");
  ASSERT_GT(local.size(), 1000u);
  EXPECT_TRUE(local == back);
}

}  // namespace
