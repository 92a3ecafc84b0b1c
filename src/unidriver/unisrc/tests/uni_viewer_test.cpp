// The viewer shows a document of the workspace drive as it shows the same
// file on the local disk: the drives over a connector on the imitation
// database, the assembly written through the drive (so through the Saver).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "basictk/unifiles/unifile.h"
#include "unidriver/unisrc/tests/uni_server_fixture.h"
#include "viewer/tests/viewer_test_util.h"
#include "viewer/viewer.h"

// Mesa keeps driver state for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libOSMesa.so\nleak:libLLVM\n"; }

namespace unitest {
namespace {

// The frame of a document the viewer loads by name, 200 x 150, everything
// the background loader brings in; empty when it does not load.
std::vector<uint32_t> frameOf(const std::string& name) {
  auto* model = static_cast<Model*>(ModelDef::Model_Create("Shown"));
  auto* viewer = static_cast<Viewer*>(ViewerDef::Viewer_Create("Shown", 0));
  vtest::ShownModel cleanup{model, viewer};
  std::vector<uint32_t> out;
  model->SetInternalResolveReference(true);
  if (model->LoadModel(name.c_str(), nullptr, 1) == 0 && viewer->window()) {
    viewer->SetSize(200, 150);
    viewer->setBlendedBackgroundNoRedraw(0, 0, 64, 0, 0, 64, false);
    viewer->setModel(model);
    vtest::renderLoaded(viewer, model);
    int w = 0, h = 0;
    const uint32_t* frame = viewer->getFrameImage(&w, &h);
    if (frame) out.assign(frame, frame + size_t(w) * h);
  }
  return out;
}

TEST_F(ServerLocations, TheViewerShowsAWorkspaceAssemblyAsTheLocalFile) {
  // Mesa rasterises on the calling thread.
  setenv("LP_NUM_THREADS", "0", 0);
  ASSERT_EQ(ViewerDef::Viewer_Initialize(), 1);
  struct Stop {
    ~Stop() { ViewerDef::Viewer_Terminate(); }
  } stop;
  const std::string local = files.front().second;  // sample.asm, its part beside it
  ASSERT_NE(local.find("sample.asm"), std::string::npos);
  const std::string bytes = kqzctsttest::readFile(local);
  const std::string name = wsRoot() + "/sample.asm";
  uniBufferedFile* out = uni_fopen(name.c_str(), 1);  // the file layer's write mode
  ASSERT_NE(out, nullptr);
  EXPECT_NE(uni_fwrite(out, bytes.data(), static_cast<int64_t>(bytes.size())), 0);
  uni_fclose(out);
  ASSERT_FALSE(root->isOpen());

  const std::vector<uint32_t> want = frameOf(local);
  ASSERT_FALSE(want.empty());
  size_t lit = 0;
  for (uint32_t p : want) lit += (p & 0xffffff) != (want[0] & 0xffffff);
  EXPECT_GT(lit, 100u) << "the local assembly shows its parts";
  const std::vector<uint32_t> got = frameOf(name);
  ASSERT_EQ(got.size(), want.size());
  EXPECT_TRUE(got == want);
}

}  // namespace
}  // namespace unitest
