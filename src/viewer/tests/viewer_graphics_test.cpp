// The display driver a host gets from the viewer start-up: the default
// graphics type draws screen windows through OpenGL on OSMesa, like the
// software renderer, and gives way to GDI when no usable pixel-format pair
// is offered.
#include <gtest/gtest.h>

#include "platform/wgl/wgl.h"
#include "tvr/tvrtoolkit/activity/tvr_gtype.h"
#include "tvr/tvrtoolkit/tvr_opengl/tests/soft_scene.h"
#include "tvr/tvrtoolkit/tvr_opengl/tvr_ogl.h"
#include "viewer/viewer.h"

namespace {

// The screen size as it was, back when the test ends: a start of the GDI
// driver measures the screen, and a later OpenGL start leaves the size as
// it finds it, so the next test's pictures would scale otherwise.
class ScreenKept {
 public:
  ScreenKept() { itvrGetScreenSize(&width_, &height_); }
  ~ScreenKept() { itvrSetScreenSize(width_, height_); }

 private:
  int32_t width_ = 0, height_ = 0;
};

// The screen at 100 pixels a unit while a test runs: the scene's window is
// 1.2 by 0.8 units.
class ScreenAt100 : ScreenKept {
 public:
  ScreenAt100() { itvrSetScreenSize(1300, 1000); }
};

TEST(ViewerGraphics, DefaultTypeDrawsThroughOpenglLikeTheSoftwareRenderer) {
  // The binary's environment started the library through the viewer API.
  ASSERT_EQ(tvri_get_graphics_type(), TVR_GTYPE_OPENGL);
  ScreenAt100 screen;
  TvrWindow* w = nullptr;
  ASSERT_EQ(TvrWindowCreate(&w, 0, 1.2, 0.8, 0, 0.0, 0.0), TVR_OK);
  EXPECT_EQ(w->device_kind, TVR_DRAWPLATFORM_OPENGL);
  ASSERT_NE(tvri_ogl_data(w->driver_window), nullptr);
  ASSERT_EQ(w->matrices.width, softscene::kW);
  ASSERT_EQ(w->matrices.height, softscene::kH);

  const softscene::Case c{"both sides lit, one triangle seen from behind", 3, 2};
  TvrPad* gl = w->current;
  ASSERT_EQ(gl->device_kind, TVR_DRAWPLATFORM_OPENGL);
  gl->ops.reset_state(gl);
  softscene::draw_scene(gl, c);
  TvrImage* read = nullptr;
  ASSERT_EQ(TvrImageCreate(&read), TVR_OK);
  ASSERT_EQ(tvri_ogl_read_pixels(w->driver_window, nullptr, read), 0);

  softscene::SoftScene soft;
  soft.start();
  softscene::draw_scene(soft.pad(), c);
  softscene::expect_agreement(read, soft);
  TvrImageDelete(read);
  EXPECT_EQ(TvrWindowDelete(w), TVR_OK);
}

TEST(ViewerGraphics, NoUsablePixelFormatPairFallsBackToGdi) {
  // The formats OSMesa serves, without depth: no pair is usable.
  std::vector<WglFormat> formats = wgl_default_formats();
  for (WglFormat& f : formats) f.pfd.cDepthBits = 0;
  const ScreenKept kept;
  ASSERT_EQ(ViewerDef::Viewer_Terminate(), TVR_OK);
  wgl_test_set_formats(formats);
  tvri_ogl_test_reset_config();
  EXPECT_EQ(ViewerDef::Viewer_Initialize(), 1);
  EXPECT_EQ(tvri_get_graphics_type(), TVR_GTYPE_WIN32_GDI);
  ScreenAt100 screen;
  TvrWindow* w = nullptr;
  EXPECT_EQ(TvrWindowCreate(&w, 0, 1.2, 0.8, 0, 0.0, 0.0), TVR_OK);
  if (w) {
    EXPECT_EQ(w->device_kind, TVR_DRAWPLATFORM_WINGDI);
    EXPECT_EQ(tvri_ogl_data(w->driver_window), nullptr);
    EXPECT_EQ(TvrWindowDelete(w), TVR_OK);
  }

  // The formats back: the next start takes OpenGL again.
  ASSERT_EQ(ViewerDef::Viewer_Terminate(), TVR_OK);
  wgl_test_reset();
  tvri_ogl_test_reset_config();
  ASSERT_EQ(ViewerDef::Viewer_Initialize(), 1);
  EXPECT_EQ(tvri_get_graphics_type(), TVR_GTYPE_OPENGL);
}

}  // namespace
