// A window into an image on the display drivers: an OpenGL window over
// OSMesa and a GDI window. Whatever the window's own device, the image is
// rendered by the software renderer through the export activity, and the
// window draws its frames on its own device afterwards.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "platform/wgl/wgl.h"
#include "platform/win32/win32.h"
#include "tvr/tvrtoolkit/tests/tvr_test_util.h"
#include "tvr/tvrtoolkit/tests/window_scene_util.h"
#include "tvr/tvrtoolkit/tvr_frame.h"
#include "tvr/tvrtoolkit/tvr_gdi/tests/gdi_test_util.h"
#include "tvr/tvrtoolkit/tvr_gtype.h"
#include "tvr/tvrtoolkit/tvr_image.h"
#include "tvr/tvrtoolkit/tvr_opengl/tvr_ogl.h"
#include "tvr/tvrtoolkit/tvr_pad.h"
#include "tvr/tvrtoolkit/tvr_raster.h"
#include "tvr/tvrtoolkit/tvr_screen.h"
#include "tvr/tvrtoolkit/tvr_window.h"

// Mesa keeps driver state for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libOSMesa.so\nleak:libLLVM\n"; }

namespace {

using namespace scene_util;

// Screen pixels a window unit, as the image is sized.
double screen_factor() {
  int32_t px = 0;
  double width = 0;
  EXPECT_EQ(TvrWindowGetPixelExtent(nullptr, &px, nullptr), TVR_OK);
  EXPECT_EQ(TvrWindowGetPhysicalSize(nullptr, &width, nullptr), TVR_OK);
  return px / width;
}

// The image, then one frame on the window's own device.
void image_then_frame(TvrWindow* w) {
  const int32_t before = w->stack_top;
  TvrImage* image = nullptr;
  ASSERT_EQ(TvrWindowCreateImage(w, &image), TVR_OK);
  ASSERT_NE(image, nullptr);
  double ew = 0, eh = 0;
  ASSERT_EQ(TvrWindowGetExtent(w, &ew, &eh), TVR_OK);
  const double factor = screen_factor();
  EXPECT_EQ(image->width, std::lround(ew * factor));
  EXPECT_EQ(image->height, std::lround(eh * factor));
  expect_square_image(image, factor);
  TvrImageDelete(image);
  EXPECT_EQ(w->stack_top, before);
  EXPECT_NE(w->current->activity, TVR_ACTIVITY_EXPORT);
  ASSERT_EQ(TvrWindowStartFrame(w), TVR_OK);
  EXPECT_EQ(TvrWindowDraw(w), TVR_OK);
  EXPECT_EQ(TvrWindowEndFrame(w), TVR_OK);
}

class OpenglWindowImage : public LibraryTest {
 protected:
  void SetUp() override {
    reset();
    tvri_ogl_register();
    LibraryTest::SetUp();
    itvrSetScreenSize(1300, 1000);
    ASSERT_EQ(tvri_get_graphics_type(), TVR_GTYPE_OPENGL);
    ASSERT_EQ(TvrWindowCreate(&w_, 0, 2.0, 1.5, 0, 0.0, 0.0), TVR_OK);
    ASSERT_NE(tvri_ogl_data(w_->driver_window), nullptr);
  }
  void TearDown() override {
    if (w_) EXPECT_EQ(TvrWindowDelete(w_), TVR_OK);
    LibraryTest::TearDown();
    reset();
  }
  static void reset() {
    wgl_test_reset();
    w32_test_reset();
    tvri_ogl_test_reset_config();
  }
  TvrWindow* w_ = nullptr;
};

TEST_F(OpenglWindowImage, SceneOfAnOpenglWindow) {
  show_square(w_);
  image_then_frame(w_);
}

using GdiWindowImage = GdiDriver;

TEST_F(GdiWindowImage, SceneOfAGdiWindow) {
  show_square(window_);
  image_then_frame(window_);
}

}  // namespace
