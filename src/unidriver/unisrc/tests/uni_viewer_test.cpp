// The viewer shows a document of the workspace drive as it shows the same
// file on the local disk: the drives over a connector on the imitation
// database, the assembly written through the drive (so through the Saver);
// and so while another thread reads the drive beside the background worker.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "basictk/unifiles/unifile.h"
#include "unidriver/unisrc/tests/uni_server_fixture.h"
#include "viewer/tests/viewer_test_util.h"
#include "viewer/viewer.h"

// Mesa keeps driver state for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libOSMesa.so\nleak:libLLVM\n"; }

namespace unitest {
namespace {

using vtest::frameOf;

struct ViewerRun {
  ViewerRun() {
    // Mesa rasterises on the calling thread.
    setenv("LP_NUM_THREADS", "0", 0);
    started = ViewerDef::Viewer_Initialize() == 1;
  }
  ~ViewerRun() {
    if (started) ViewerDef::Viewer_Terminate();
  }
  bool started;
};

// The stored file of a model.
std::string pathOf(const std::vector<std::pair<std::string, std::string>>& files, const std::string& model) {
  for (auto& [m, path] : files)
    if (m == model) return path;
  return std::string();
}

// Writes the local sample assembly (its part beside it) to the drive under
// name, as a host saves; its local frame, which shows the parts.
std::vector<uint32_t> storeAssembly(const std::string& local, const std::string& name) {
  const std::string bytes = kqzctsttest::readFile(local);
  uniBufferedFile* out = uni_fopen(name.c_str(), 1);  // the file layer's write mode
  EXPECT_NE(out, nullptr);
  if (out == nullptr) return {};
  EXPECT_NE(uni_fwrite(out, bytes.data(), static_cast<int64_t>(bytes.size())), 0);
  uni_fclose(out);
  const std::vector<uint32_t> want = frameOf(local);
  size_t lit = 0;
  for (uint32_t p : want) lit += (p & 0xffffff) != (want[0] & 0xffffff);
  EXPECT_GT(lit, 100u) << "the local assembly shows its parts";
  return want;
}

TEST_F(ServerLocations, TheViewerShowsAWorkspaceAssemblyAsTheLocalFile) {
  ViewerRun viewer;
  ASSERT_TRUE(viewer.started);
  const std::string name = wsRoot() + "/sample.asm";
  const std::vector<uint32_t> want = storeAssembly(pathOf(files, "sample.asm"), name);
  ASSERT_FALSE(want.empty());
  ASSERT_FALSE(root->isOpen());
  const std::vector<uint32_t> got = frameOf(name);
  ASSERT_EQ(got.size(), want.size());
  EXPECT_TRUE(got == want);
}

TEST_F(UnisrcThread, TheWorkerReadsTheAssemblysPartsWhileAnotherThreadReadsTheDrive) {
  ViewerRun viewer;
  ASSERT_TRUE(viewer.started);
  const std::string name = wsRoot() + "/sample.asm";
  const std::vector<uint32_t> want = storeAssembly(pathOf(files, "sample.asm"), name);
  ASSERT_FALSE(want.empty());
  const std::string drawing = kqzctsttest::readFile(pathOf(files, "sample.drw"));
  std::atomic<bool> done{false};
  std::atomic<int> reads{0}, wrong{0};
  std::thread other([&] {
    while (!done.load()) {
      (readWhole(wsRoot() + "/sample.drw") == drawing ? reads : wrong)++;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  const std::vector<uint32_t> got = frameOf(name);
  done = true;
  other.join();
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(wrong.load(), 0);
  ASSERT_EQ(got.size(), want.size());
  EXPECT_TRUE(got == want);
  EXPECT_FALSE(root->isOpen());
}

}  // namespace
}  // namespace unitest
