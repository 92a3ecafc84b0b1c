// The scene drawn through the OpenGL activity of a window and through the
// software activity over an image, in the same calls: the pixels agree away
// from the triangles' edges.
#include <gtest/gtest.h>

#include "tvr/tvrtoolkit/core/tests/tvr_test_util.h"
#include "tvr/tvrtoolkit/tvr_opengl/tests/soft_scene.h"
#include "tvr/tvrtoolkit/tvr_opengl/tvr_ogl.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "tvr/tvrtoolkit/device/tvr_device_startup.h"

namespace {

using namespace softscene;

// Each test runs between a full library start and termination, with the WGL, Win32 and OpenGL
// configuration test state reset on both sides so nothing carries over.
class SoftCompare : public ::testing::Test {
 protected:
  void SetUp() override {
    wgl_test_reset();
    w32_test_reset();
    tvri_ogl_test_reset_config();
    tvri_ogl_register();
    itvrDeviceRegister();
    ASSERT_EQ(itvrLibraryStart("zomtest", 0), TVR_OK);
    itvrSetScreenSize(1300, 1000);
    // Stops the test here unless OpenGL is the active graphics type, since the comparison needs it
    // on the window side.
    ASSERT_EQ(tvri_get_graphics_type(), TVR_GTYPE_OPENGL);
  }
  void TearDown() override {
    // A leftover status up to 2000 is cleared before terminating; a higher one is left as it is.
    if (tvrGetStatus() != TVR_OK && tvrGetStatus() <= 2000) tvrSetStatus(TVR_OK, nullptr);
    EXPECT_EQ(TvrLibraryTerminate(), TVR_OK);
    wgl_test_reset();
    w32_test_reset();
    tvri_ogl_test_reset_config();
  }
};

TEST_F(SoftCompare, OpenglAndSoftwareAgreeAwayFromEdges) {
  // A back triangle of -1 matches no index. With 2, the third triangle is wound backwards with
  // complementary colours, so 0xA0A020 becomes 0x5F5FDF.
  const Case kCases[] = {
      {"front faces lit", 1, -1},
      {"both sides lit, one triangle seen from behind", 3, 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TvrWindow* w = nullptr;
    ASSERT_EQ(TvrWindowCreate(&w, 0, 1.2, 0.8, 0, 0.0, 0.0), TVR_OK);
    // Both images are indexed as y * kW + x, so the window must be exactly this size.
    ASSERT_EQ(w->matrices.width, kW);
    ASSERT_EQ(w->matrices.height, kH);
    TvrPad* gl = w->current;
    gl->ops.reset_state(gl);
    draw_scene(gl, c);
    TvrImage* read = nullptr;
    ASSERT_EQ(TvrImageCreate(&read), TVR_OK);
    ASSERT_EQ(tvri_ogl_read_pixels(w->driver_window, nullptr, read), 0);

    // Scoped to the iteration, so its destructor resets the software module before the next case.
    SoftScene soft;
    soft.start();
    draw_scene(soft.pad(), c);

    expect_agreement(read, soft);
    TvrImageDelete(read);
    EXPECT_EQ(TvrWindowDelete(w), TVR_OK);
  }
}

}  // namespace
