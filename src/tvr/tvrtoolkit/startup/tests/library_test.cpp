// The library started without the start-up table: TvrLibraryInitialize makes
// every layer's registrations, lowest first, as the table's rows do.
#include <gtest/gtest.h>

#include <vector>

#include "tvr/tvrtoolkit/appearance/tvr_image.h"
#include "tvr/tvrtoolkit/core/tests/tvr_test_util.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "tvr/tvrtoolkit/startup/tvr_library.h"

namespace {

// The image manager's entry is the appearance layer's with the print
// layer's over it, which installs the picture routines: a start without the
// table keeps the upper one.
TEST(LibraryStart, WithoutTheTableTheUpperLayersEntryStands) {
  TempCwd cwd;
  ASSERT_EQ(TvrLibraryInitialize("zomtest", 0), TVR_OK);
  TvrImage* im = nullptr;
  ASSERT_EQ(TvrImageCreate(&im), TVR_OK);
  const std::vector<uint32_t> pixels(100, 7);
  ASSERT_EQ(TvrImageSetData(im, 0, 10, 10, pixels.data()), TVR_OK);
  EXPECT_EQ(TvrImageResize(im, 20, 30), TVR_OK) << "a filled image is scaled by the picture routines";
  EXPECT_EQ(im->width, 20);
  EXPECT_EQ(TvrImageDelete(im), TVR_OK);
  EXPECT_EQ(TvrLibraryTerminate(), TVR_OK);
}

}  // namespace
