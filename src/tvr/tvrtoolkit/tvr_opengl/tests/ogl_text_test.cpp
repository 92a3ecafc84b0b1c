// Glyph bitmaps and drawing at once on an OpenGL window (OSMesa), read back
// from GL: a glyph's bits at its raster position, a surface and text given
// to the window through the retained-data calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "ossvc/config_services.h"
#include "ossvc/slots.h"
#include "platform/win32/win32_surface.h"
#include "tvr/tvrtoolkit/core/tests/tvr_test_util.h"
#include "tvr/tvrtoolkit/text/tvr_font.h"
#include "tvr/tvrtoolkit/tvr_opengl/tvr_ogl.h"
#include "tvr/tvrtoolkit/scene/tvr_prim.h"
#include "tvr/tvrtoolkit/core/tvr_screen.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "tvr/tvrtoolkit/device/tvr_device_startup.h"

namespace {

class OglText : public ::testing::Test {
 protected:
  void SetUp() override {
    ossvc_config_install();
    vyk_search_component_set(u"CURRENT_DIR", u"", SLOT_KIND_CURRENT, nullptr);
    vyk_search_component_set(u"VYK_FONT_DIR", u"/usr/share/fonts/truetype/dejavu", SLOT_KIND_DIR,
                             nullptr);
    wgl_test_reset();
    w32_test_reset();
    tvri_ogl_test_reset_config();
    tvri_ogl_register();
    itvrDeviceRegister();
    ASSERT_EQ(itvrLibraryStart("zomtest", 0), TVR_OK);
    itvrSetScreenSize(1300, 1000);
    ASSERT_EQ(tvri_get_graphics_type(), TVR_GTYPE_OPENGL);
    ASSERT_EQ(TvrWindowCreate(&w_, 0, 1.0, 0.5, 0, 0.0, 0.0), TVR_OK);  // 100 x 50 pixels
    clear(0x000000);
  }
  void TearDown() override {
    if (tvrGetStatus() != TVR_OK && tvrGetStatus() <= 2000) tvrSetStatus(TVR_OK, nullptr);
    EXPECT_EQ(TvrLibraryTerminate(), TVR_OK);
    wgl_test_reset();
    w32_test_reset();
    tvri_ogl_test_reset_config();
    vyk_search_component_set(u"VYK_FONT_DIR", u"", SLOT_KIND_DIR, nullptr);
  }
  void clear(uint32_t color) {
    w_->background_kind = 0;
    w_->background_color = color;
    w_->current->ops.clear(w_->current, nullptr, 1, 0.0);
  }
  static uint32_t gl_pixel(int x, int y) {
    GLubyte p[3];
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, p);
    return uint32_t{p[0]} << 16 | p[1] << 8 | p[2];
  }
  // The pixels of colour c.
  std::vector<std::pair<int, int>> pixels_of(uint32_t c) {
    glFinish();
    std::vector<std::pair<int, int>> out;
    for (int y = 0; y < w_->matrices.height; ++y)
      for (int x = 0; x < w_->matrices.width; ++x)
        if (gl_pixel(x, y) == c) out.push_back({x, y});
    return out;
  }
  TvrWindow* w_ = nullptr;
};

// An 'L' of 3 columns and 4 rows, bottom row first.
const uint8_t kL[4] = {0xE0, 0x80, 0x80, 0x80};

TEST_F(OglText, GlyphBitsLandAtTheirRasterPosition) {
  TvrPad* pad = w_->current;
  // A space whose coordinates are the window's pixels.
  TvrSpaceFrame* f = w_->current_frame;
  ASSERT_NE(f, nullptr);
  ASSERT_NE(f->record, nullptr);
  tvrM4x3Identity(&f->modelling);
  tvrM4x3Identity(&f->inverse);
  f->inverse_valid = 1;
  const double box[4] = {0, 100, 0, 50};
  std::copy(box, box + 4, f->record->box);
  tvri_ogl_window_data* d = tvri_ogl_data(w_->driver_window);
  tvri_ogl_set_matrixd(d, GL_PROJECTION, TVRI_OGL_LOAD_IDENTITY, nullptr);
  glOrtho(0, 100, 0, 50, -1, 1);
  tvri_ogl_set_matrixd(d, GL_MODELVIEW, TVRI_OGL_LOAD_IDENTITY, nullptr);
  glViewport(0, 0, 100, 50);
  glColor3ub(0, 255, 0);
  TvrGlyphBitmap g[2] = {};
  for (TvrGlyphBitmap& b : g) {
    b.width = 8;
    b.rows = 4;
    b.bits = const_cast<uint8_t*>(kL);
  }
  g[1].bits = nullptr;  // nothing to draw
  const double at[6] = {10.2, 20.7, 0, 30, 30, 0};
  // Lighting left on by lit surfaces does not darken the glyphs.
  glEnable(GL_LIGHTING);
  ASSERT_EQ(pad->ops.draw_bitmaps(pad, 2, at, g), TVR_OK);
  EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
  glDisable(GL_LIGHTING);
  const std::vector<std::pair<int, int>> want = {{10, 20}, {11, 20}, {12, 20},
                                                 {10, 21}, {10, 22}, {10, 23}};
  EXPECT_EQ(pixels_of(0x00FF00), want);
}

TEST_F(OglText, SurfacesAndTextReachTheWindowAtOnce) {
  // A red rectangle over the window's left half, in window units.
  ASSERT_EQ(TvrRDSetColor(w_, 1, 0, 0), TVR_OK);
  const double a[3] = {-0.5, -0.25, 0}, b[3] = {0.0, 0.25, 0};
  ASSERT_EQ(TvrRDCreateRectangleSurface(w_, nullptr, a, b), TVR_OK);
  glFinish();
  EXPECT_EQ(gl_pixel(20, 25), 0xFF0000u);
  EXPECT_EQ(gl_pixel(80, 25), 0x000000u);

  // Text 8 pixels high in the right half: glyph bitmaps in the text colour.
  TvrFont* font = nullptr;
  ASSERT_EQ(TvrFontCreate(u"DejaVuSans.ttf", u"dejavu", &font), TVR_OK);
  ASSERT_EQ(TvrRDSetTextFont(w_, font), TVR_OK);
  ASSERT_EQ(TvrRDSetTextHeight(w_, 0.08), TVR_OK);
  ASSERT_EQ(TvrRDSetTextColor(w_, 0x7f00ff00u), TVR_OK);
  const double at[3] = {0.1, 0.0, 0};
  ASSERT_EQ(TvrRDCreateText(w_, u"LL", at), TVR_OK);
  const auto green = pixels_of(0x00FF00);
  ASSERT_FALSE(green.empty());
  for (const auto& p : green) {
    EXPECT_GE(p.first, 60);
    EXPECT_GE(p.second, 25) << "on and above the base line";
  }
  // The text's own colour did not stay: the next surface is red again.
  const double c[3] = {-0.5, -0.25, 0}, e[3] = {-0.4, -0.2, 0};
  ASSERT_EQ(TvrRDCreateRectangleSurface(w_, nullptr, c, e), TVR_OK);
  glFinish();
  EXPECT_EQ(gl_pixel(2, 2), 0xFF0000u);
}

}  // namespace
