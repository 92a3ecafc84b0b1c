// A window into an image on the display drivers: an OpenGL window over
// OSMesa and a GDI window. Whatever the window's own device, the image is
// rendered by the software renderer through the export activity, and the
// window draws its frames on its own device afterwards.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "platform/wgl/wgl.h"
#include "platform/win32/win32.h"
#include "tvr/tvrtoolkit/core/tests/tvr_test_util.h"
#include "tvr/tvrtoolkit/activity/tests/window_scene_util.h"
#include "tvr/tvrtoolkit/frames/tvr_frame.h"
#include "tvr/tvrtoolkit/tvr_gdi/tests/gdi_test_util.h"
#include "tvr/tvrtoolkit/activity/tvr_gtype.h"
#include "tvr/tvrtoolkit/appearance/tvr_image.h"
#include "tvr/tvrtoolkit/appearance/tvr_light.h"
#include "tvr/tvrtoolkit/tvr_opengl/tvr_ogl.h"
#include "tvr/tvrtoolkit/activity/tvr_pad.h"
#include "tvr/tvrtoolkit/print/tvr_raster.h"
#include "tvr/tvrtoolkit/core/tvr_screen.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"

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

// The window's view lit from its studio by a grey ambient light and a white
// one shining into the screen, as the viewer lights a model.
void light_view(TvrWindow* w) {
  TvrDocument* doc = nullptr;
  ASSERT_EQ(TvrWindowGetDocument(w, &doc), TVR_OK);
  int32_t count = 0;
  TvrArray refs = nullptr;
  ASSERT_EQ(TvrDocumentGetViewrefs(doc, &count, &refs), TVR_OK);
  ASSERT_EQ(count, 1);
  TvrView* view = nullptr;
  TvrStudio* studio = nullptr;
  EXPECT_EQ(TvrViewrefGetView(static_cast<TvrViewref*>(refs[0]), &view), TVR_OK);
  TvrArrayFree(&refs);
  ASSERT_EQ(TvrViewGetStudio(view, &studio), TVR_OK);
  TvrLight *ambient = nullptr, *sun = nullptr;
  ASSERT_EQ(TvrAmbientLightCreate(studio, u"ambient", &ambient), TVR_OK);
  ASSERT_EQ(TvrLightSetColor(ambient, 0.2, 0.2, 0.2), TVR_OK);
  const double from[3] = {0, 0, 0}, into[3] = {0, 0, -1};
  ASSERT_EQ(TvrDirectionalLightCreate(studio, u"sun", from, into, &sun), TVR_OK);
}

// An image of the lit window: the square's middle is the default grey
// material lit, neither the unlit black nor the background.
void expect_lit_square(TvrWindow* w) {
  light_view(w);
  TvrImage* image = nullptr;
  ASSERT_EQ(TvrWindowCreateImage(w, &image), TVR_OK);
  const uint32_t lit = image->image[int64_t{image->height / 2} * image->width + image->width / 2] & 0xFFFFFF;
  TvrImageDelete(image);
  EXPECT_NE(lit, kBlack);
  EXPECT_NE(lit, kBlue);
  EXPECT_EQ(lit >> 16, lit & 0xFF);
  EXPECT_EQ((lit >> 8) & 0xFF, lit & 0xFF);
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
    if (w_) { EXPECT_EQ(TvrWindowDelete(w_), TVR_OK); }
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

TEST_F(OpenglWindowImage, TheImageIsLitByTheViewsLights) {
  show_square(w_);
  expect_lit_square(w_);
}

using GdiWindowImage = GdiDriver;

TEST_F(GdiWindowImage, SceneOfAGdiWindow) {
  show_square(window_);
  image_then_frame(window_);
}

TEST_F(GdiWindowImage, TheImageIsLitByTheViewsLights) {
  show_square(window_);
  expect_lit_square(window_);
}

}  // namespace
