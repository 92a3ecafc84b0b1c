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

using vtest::frameOf;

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
