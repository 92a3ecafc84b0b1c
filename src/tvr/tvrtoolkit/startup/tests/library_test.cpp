// The graphics library's table: every layer's row, then the library's.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "basictk/life/zom_life.h"
#include "tvr/tvrtoolkit/appearance/tvr_image.h"
#include "tvr/tvrtoolkit/core/tests/tvr_test_util.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "tvr/tvrtoolkit/startup/tvr_library.h"

namespace {

// The table orders: each row after the rows it names, the library's last.
TEST(LibraryTable, EveryLayerBeforeTheLibrary) {
  const ZomRow* rows[32] = {};
  const int32_t n = zom_life_rows(kTvrLibraryLayer, rows, 32);
  ASSERT_GT(n, 0) << zom_life_failure();
  ASSERT_LE(n, 32);
  std::vector<std::string> order;
  for (int32_t i = 0; i < n; ++i) order.emplace_back(rows[i]->name);
  EXPECT_EQ(order.back(), "graphics library");
  for (int32_t i = 0; i < n; ++i) {
    for (const char* after : rows[i]->after) {
      if (after == nullptr) continue;
      int32_t j = 0;
      while (j < n && std::strcmp(rows[j]->name, after) != 0) ++j;
      EXPECT_LT(j, i) << rows[i]->name << " after " << after;
    }
  }
}

// The image manager's entry is the appearance layer's with the print
// layer's over it, which installs the picture routines: the print layer's
// row comes after the appearance layer's, so the upper entry stands.
TEST(LibraryTable, TheUpperLayersEntryStands) {
  TempCwd cwd;
  ASSERT_TRUE(zom_life_start(kTvrLibraryLayer)) << zom_life_failure();
  TvrImage* im = nullptr;
  ASSERT_EQ(TvrImageCreate(&im), TVR_OK);
  const std::vector<uint32_t> pixels(100, 7);
  ASSERT_EQ(TvrImageSetData(im, 0, 10, 10, pixels.data()), TVR_OK);
  EXPECT_EQ(TvrImageResize(im, 20, 30), TVR_OK) << "a filled image is scaled by the picture routines";
  EXPECT_EQ(im->width, 20);
  EXPECT_EQ(TvrImageDelete(im), TVR_OK);
  zom_life_stop();
  EXPECT_EQ(itvrLibraryRowLastStop(), TVR_OK);
  EXPECT_EQ(tvrGetStatus(), TVR_NOT_INITIALIZED);
}

}  // namespace
