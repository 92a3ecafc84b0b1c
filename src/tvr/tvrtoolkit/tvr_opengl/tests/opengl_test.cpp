// The OpenGL driver on OSMesa: the pixel-format choice and the fall-back,
// GL windows and their activities, the state groups read back from GL,
// clearing, pixels, dynamic drawing, swaps and textures.
#define GL_GLEXT_PROTOTYPES 1  // queries

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "basictk/ctmemmgr/xar.h"
#include "basictk/report/dbg_err.h"
#include "platform/win32/win32_surface.h"
#include "tvr/tvrtoolkit/core/tests/tvr_test_util.h"
#include "tvr/tvrtoolkit/activity/tvr_background.h"
#include "tvr/tvrtoolkit/appearance/tvr_image.h"
#include "tvr/tvrtoolkit/tvr_opengl/tvr_ogl.h"
#include "tvr/tvrtoolkit/core/tvr_screen.h"
#include "tvr/tvrtoolkit/device/tvr_soft.h"
#include "tvr/tvrtoolkit/appearance/tvr_texplace.h"
#include "tvr/tvrtoolkit/appearance/tvr_texture.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "tvr/tvrtoolkit/device/tvr_device_startup.h"

// Mesa keeps driver state for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libOSMesa.so\nleak:libLLVM\n"; }

namespace {

// The flag sets from which the tests put together their format tables. A format without
// PFD_DRAW_TO_WINDOW is expected to be turned down, so kGL holds that flag next to OpenGL support.
constexpr uint32_t kGL = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL;
constexpr uint32_t kDbl = kGL | PFD_DOUBLEBUFFER;
constexpr uint32_t kGdi = kGL | PFD_SUPPORT_GDI;
constexpr uint32_t kSoft = PFD_GENERIC_FORMAT;
// The generic bit alone stands for a software format, which qualifies; together with the
// accelerated bit it stands for an MCD, which is turned down unless the environment allows it.
constexpr uint32_t kMcd = PFD_GENERIC_FORMAT | PFD_GENERIC_ACCELERATED;

// Fields not given here come from the first default format, so two formats of a case differ only
// in flags, depth, stencil and pixel type.
WglFormat format(uint32_t flags, int depth, int stencil = 0, uint8_t type = PFD_TYPE_RGBA) {
  PIXELFORMATDESCRIPTOR p = wgl_default_formats()[0].pfd;
  p.dwFlags = flags;
  p.cDepthBits = static_cast<uint8_t>(depth);
  p.cStencilBits = static_cast<uint8_t>(stencil);
  p.iPixelType = type;
  return WglFormat{p, false};
}

// Sets an environment variable for the length of a scope (null unsets).
class Env {
 public:
  // The old value is copied into a string before the variable changes, because the pointer from
  // getenv may not survive setenv or unsetenv.
  Env(const char* name, const char* value) : name_(name) {
    if (const char* old = getenv(name)) had_ = true, old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~Env() {
    if (had_)
      setenv(name_, old_.c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; the tests pass literals.
  const char* name_;
  // Tells a variable that was unset from one that was empty. The difference counts:
  // ALLOW_MCD_OPENGL works with an empty value, so putting back an empty string for an unset one
  // would change later cases.
  bool had_ = false;
  std::string old_;
};

// The format table, the simulated windows and the driver's chosen configuration outlast a test, so
// tests call this before they start and again when they end.
void fresh_layers() {
  wgl_test_reset();
  w32_test_reset();
  tvri_ogl_test_reset_config();
}

// Each case installs a format table, may set one environment variable, makes the choice and
// compares the return value and the indices kept in the configuration.
TEST(OpenglChoice, PixelFormatTables) {
  struct Case {
    const char* name;
    std::vector<WglFormat> formats;
    const char* variable;  // set to value for the case
    const char* value;
    // Format indices count from 1, and -1 means that none was found. ok is 1 exactly where both a
    // single-buffered and a double-buffered format were found; a missing stereo format does not
    // matter.
    int32_t ok, single, dbl, stereo;
  };
  // For example, "hardware over generic" offers a generic double-buffered format of depth 32, a
  // hardware one of depth 16 and a single-buffered one. The answer is double 2 and single 3:
  // hardware wins in spite of its smaller depth. Where one format has both the double-buffer and
  // the GDI flag, it can fill both places.
  const Case kCases[] = {
      {"the default table", wgl_default_formats(), nullptr, nullptr, 1, 2, 1, -1},
      {"an MCD format is refused", {format(kDbl | kGdi | kMcd, 24)}, nullptr, nullptr, 0, -1, -1, -1},
      {"unless ALLOW_MCD_OPENGL", {format(kDbl | kGdi | kMcd, 24)}, "ALLOW_MCD_OPENGL", "", 1, 1, 1, -1},
      {"a software format qualifies", {format(kDbl | kGdi | kSoft, 24)}, nullptr, nullptr, 1, 1, 1, -1},
      {"no depth, never", {format(kDbl | kGdi, 0)}, nullptr, nullptr, 0, -1, -1, -1},
      {"no draw to window, never", {format((kDbl | kGdi) & ~PFD_DRAW_TO_WINDOW, 24)}, nullptr, nullptr, 0, -1, -1, -1},
      {"colour index, never", {format(kDbl | kGdi, 24, 0, PFD_TYPE_COLORINDEX)}, nullptr, nullptr, 0, -1, -1, -1},
      {"hardware over generic",
       {format(kDbl | kSoft, 32), format(kDbl, 16), format(kGdi, 16)}, nullptr, nullptr, 1, 3, 2, -1},
      {"generic never replaces hardware",
       {format(kDbl, 16), format(kDbl | kSoft, 32), format(kGdi, 16)}, nullptr, nullptr, 1, 3, 1, -1},
      {"equal depth: stencil replaces",
       {format(kDbl, 24), format(kDbl, 24, 8), format(kGdi, 24)}, nullptr, nullptr, 1, 3, 2, -1},
      {"equal depth: no stencil keeps",
       {format(kDbl, 24, 8), format(kDbl, 24), format(kGdi, 24)}, nullptr, nullptr, 1, 3, 1, -1},
      {"the first stereo format",
       {format(kDbl | PFD_STEREO, 24), format(kDbl | PFD_STEREO, 32), format(kDbl | kGdi, 24)}, nullptr, nullptr,
       1, 3, 3, 1},
      {"single-buffered needs GDI", {format(kDbl, 24), format(kGL, 24)}, nullptr, nullptr, 0, -1, 1, -1},
      {"single-buffered refuses stereo", {format(kDbl, 24), format(kGdi | PFD_STEREO, 24)}, nullptr, nullptr, 0,
       -1, 1, -1},
      {"double override beyond the table", {format(kGdi, 24)}, "_VykOGLDoubleBufferPFD", "5", 0, 1, -1, -1},
      {"double override of text", {format(kGdi, 24)}, "_VykOGLDoubleBufferPFD", "two", 0, 1, -1, -1},
      {"double override names a format", {format(kGdi, 24)}, "_VykOGLDoubleBufferPFD", "1", 1, 1, 1, -1},
      {"single override", wgl_default_formats(), "_VykOGLSingleBufferPFD", "1", 1, 1, 1, -1},
      {"an empty table", {}, nullptr, nullptr, 0, -1, -1, -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    fresh_layers();
    wgl_test_set_formats(c.formats);
    // A case without a variable still needs an Env object, so it unsets a name that nothing
    // depends on.
    Env env(c.variable ? c.variable : "ZOM_UNUSED_VARIABLE", c.value);
    EXPECT_EQ(tvri_ogl_choose_pixel_formats(), c.ok);
    const tvri_ogl_config* cfg = tvri_ogl_get_config();
    EXPECT_EQ(cfg->single_pfd_index, c.single);
    EXPECT_EQ(cfg->double_pfd_index, c.dbl);
    EXPECT_EQ(cfg->stereo_pfd_index, c.stereo);
    // The return value and the ready flag must agree, since window creation later goes by the
    // configuration and fails when it is not ready.
    EXPECT_EQ(cfg->config_ready, c.ok);
  }
  {
    SCOPED_TRACE("TVR_DEBUG_NO_STEREO hides the stereo choice");
    // The last case of the loop chose from an empty table, so there is no stereo index to answer
    // yet.
    EXPECT_EQ(tvri_ogl_stereo_pfd(nullptr), -1);
    fresh_layers();
    // Refers to the case "the first stereo format" by position; a case inserted before it moves
    // the index.
    wgl_test_set_formats(kCases[11].formats);
    ASSERT_EQ(tvri_ogl_choose_pixel_formats(), 1);
    EXPECT_EQ(tvri_ogl_stereo_pfd(nullptr), 1);
    // The choice has already been made and answered 1, so this shows that the variable is looked
    // at on each query, and that an empty value is enough.
    Env env("TVR_DEBUG_NO_STEREO", "");
    EXPECT_EQ(tvri_ogl_stereo_pfd(nullptr), -1);
  }
  fresh_layers();
}

TEST(OpenglChoice, TracesAtTheDebugCode) {
  fresh_layers();
  // Format 1 has no depth, format 2 is an MCD, format 3 has both double buffering and GDI and so
  // serves twice, and format 4 has the greatest depth but lacks GDI. The trace lines below name
  // each of these reasons.
  wgl_test_set_formats({format(kDbl, 0), format(kDbl | kGdi | kMcd, 24), format(kDbl | kGdi, 24), format(kGL, 32)});
  const int previous = dbg_code_set(3303);
  testing::internal::CaptureStdout();
  EXPECT_EQ(tvri_ogl_choose_pixel_formats(), 1);
  const std::string out = testing::internal::GetCapturedStdout();
  // The former debug code is put back before the checks, so that neither they nor later tests run
  // with tracing on.
  dbg_code_set(previous);
  for (const char* line : {"skipping pfd 1 because only 0 depth bits are supported\n",
                           "skipping pfd 2 because it is a MCD\n", "choosing pfd 3 as double buffered pfd\n",
                           "skipping pfd 4 because gdi is not supported\n", "Single Buffer PFD Index: 3\n",
                           "Double Buffer PFD Index: 3\n",
                           "PIXELFORMATDESCRIPTOR:\tUsing Double Buffer PFD\n"}) {
    SCOPED_TRACE(line);
    EXPECT_NE(out.find(line), std::string::npos) << out;
  }
  // At 3304 every format is dumped first.
  dbg_code_set(3304);
  testing::internal::CaptureStdout();
  // No reset comes between the two choices: a second call goes through the whole table again, or
  // there would be no dump to find.
  EXPECT_EQ(tvri_ogl_choose_pixel_formats(), 1);
  const std::string all = testing::internal::GetCapturedStdout();
  dbg_code_set(previous);
  EXPECT_NE(all.find("All available PFDs\n"), std::string::npos);
  // Four formats are installed and counted from 1, so i=4 must appear and i=5 must not.
  EXPECT_NE(all.find("PIXELFORMATDESCRIPTOR:\ti=4\n"), std::string::npos) << all;
  EXPECT_EQ(all.find("i=5\n"), std::string::npos);
  fresh_layers();
}

TEST(OpenglChoice, DescriptorDumpNamesEveryFlag) {
  PIXELFORMATDESCRIPTOR p{};
  p.nSize = 40;
  p.nVersion = 1;
  p.dwFlags = PFD_DOUBLEBUFFER | PFD_SUPPORT_OPENGL;
  p.cDepthBits = 24;
  testing::internal::CaptureStdout();
  tvri_gdi32_dump_pixel_format(&p, "x");
  const std::string out = testing::internal::GetCapturedStdout();
  // rfind with position 0 can match only at the very start, which makes this a prefix test.
  EXPECT_EQ(out.rfind("PIXELFORMATDESCRIPTOR:\tx\n\tnSize:\t\t40\n\tnVersion:\t1\n", 0), 0u) << out;
  EXPECT_NE(out.find("\tdwFlags: PFD_DOUBLEBUFFER bit set.\n"), std::string::npos);
  EXPECT_NE(out.find("\tdwFlags: PFD_SUPPORT_OPENGL bit set.\n"), std::string::npos);
  size_t unset = 0;
  for (size_t at = out.find("bit NOT set."); at != std::string::npos; at = out.find("bit NOT set.", at + 1))
    ++unset;
  // Two flags were set above, and the dump names ten, which leaves eight lines for unset ones.
  EXPECT_EQ(unset, 8u);
  // The depth of 24 is printed in hexadecimal as 0x18.
  EXPECT_NE(out.find("\tcDepthBits:\t0x18\n\tcStencilBits\t0x0\n"), std::string::npos);
}

TEST(OpenglChoice, CapabilitiesFromTheRunningMesa) {
  fresh_layers();
  ASSERT_EQ(tvri_ogl_choose_pixel_formats(), 1);
  const tvri_ogl_config* cfg = tvri_ogl_get_config();
  EXPECT_STRNE(cfg->renderer, "");
  EXPECT_EQ(cfg->gl_version, 1);
  EXPECT_EQ(cfg->has_polygon_offset, 1);
  EXPECT_EQ(cfg->renderer_zlxp, 0);
  // Whole words only.
  EXPECT_EQ(tvri_ogl_has_extension("GL_EXT_rescale_norma"), 0);
  fresh_layers();
}

// A started library with the OpenGL driver registered and a screen of 1300
// by 1000 pixels (100 pixels a unit).
class Opengl : public ::testing::Test {
 protected:
  // The layers are reset first, then the driver and the device are registered, and only then does
  // the library start, since right after the start the graphics type must already be OpenGL. The
  // ASSERT lines keep the test body from running on a library that did not come up.
  void SetUp() override {
    fresh_layers();
    tvri_ogl_register();
    itvrDeviceRegister();
    ASSERT_EQ(itvrLibraryStart("zomtest", 0), TVR_OK);
    itvrSetScreenSize(1300, 1000);
    ASSERT_EQ(tvri_get_graphics_type(), TVR_GTYPE_OPENGL);
  }
  // Tests that provoke failures can leave a status behind. One of at most 2000 is cleared before
  // the library ends; a higher one is left standing. The layers are reset last, because ending the
  // library still closes windows in them.
  void TearDown() override {
    if (tvrGetStatus() != TVR_OK && tvrGetStatus() <= 2000) tvrSetStatus(TVR_OK, nullptr);
    EXPECT_EQ(TvrLibraryTerminate(), TVR_OK);
    fresh_layers();
  }
  // At 100 pixels a unit the default size gives 100 x 50 pixels, and the pixel positions in the
  // tests rely on it.
  TvrWindow* window(double w = 1.0, double h = 0.5) {
    TvrWindow* win = nullptr;
    EXPECT_EQ(TvrWindowCreate(&win, 0, w, h, 0, 0.0, 0.0), TVR_OK);
    return win;
  }
  static tvri_ogl_window_data* data(TvrWindow* w) { return tvri_ogl_data(w->driver_window); }
  // A window drawing in identity matrices with lighting and light 0 on.
  TvrWindow* lit_window() {
    // Lighting is switched on in GL directly, behind the driver's back, so the tests that use this
    // window switch it off again at their end.
    TvrWindow* w = window();
    tvri_ogl_window_data* d = data(w);
    tvri_ogl_set_matrixd(d, GL_PROJECTION, TVRI_OGL_LOAD_IDENTITY, nullptr);
    tvri_ogl_set_matrixd(d, GL_MODELVIEW, TVRI_OGL_LOAD_IDENTITY, nullptr);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    return w;
  }
  // A window whose foreground activity has forgotten its device state.
  struct Fresh {
    TvrWindow* w;
    TvrPad* pad;
    tvri_ogl_window_data* d;
    TvrRenderState* s;
  };
  Fresh fresh_state() {
    TvrWindow* w = window();
    // Forgetting the state first means that a value which happens to equal the former one is still
    // sent, so what is read back comes from the test's own apply_state calls.
    w->current->ops.reset_state(w->current);
    return {w, w->current, data(w), &w->current->blocks[TVR_PAD_DRAW_BLOCK]};
  }
  static TvrRenderState* rs(TvrWindow* w) { return &w->current->blocks[TVR_PAD_DRAW_BLOCK]; }
  // The front buffer as the host sees it (rows from the bottom).
  static uint32_t front(TvrWindow* w, int x, int y) {
    // The surface counts rows from the top and the tests count from the bottom: in a window 50
    // pixels high, y = 0 reads row 49. The mask drops the top byte, leaving red, green and blue.
    return w32_surface_pixel(data(w)->w32.canvas, x, w->matrices.height - 1 - y) & 0xFFFFFF;
  }
  // Reads from whichever context is current, so the window under test must be current. GL's rows
  // already run from the bottom. The bytes FF, 80, 00 come back as 0xFF8000.
  static uint32_t gl_pixel(int x, int y) {
    GLubyte p[3];
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, p);
    return uint32_t{p[0]} << 16 | p[1] << 8 | p[2];
  }
  static void solid(TvrWindow* w, uint32_t color) {
    w->background_kind = 0;
    w->background_color = color;
    // A null rectangle clears the whole window, and 1 asks for the colour only; a depth clear
    // passes 2. The flush afterwards lets the pixels reach the surface that front() reads.
    w->current->ops.clear(w->current, nullptr, 1, 0.0);
    glFlush();
  }
  // A triangle over the lower-left half of the window in pixels.
  static void pixel_triangle(TvrWindow* w, uint32_t color) {
    TvrPad* pad = w->current;
    tvri_ogl_window_data* d = data(w);
    // glOrtho multiplies the matrix in force, so it must directly follow the load that selects the
    // projection. Going through the driver's helper also keeps its cached matrix mode in step with
    // GL.
    tvri_ogl_set_matrixd(d, GL_PROJECTION, TVRI_OGL_LOAD_IDENTITY, nullptr);
    glOrtho(0, w->matrices.width, 0, w->matrices.height, -1, 1);
    tvri_ogl_set_matrixd(d, GL_MODELVIEW, TVRI_OGL_LOAD_IDENTITY, nullptr);
    glViewport(0, 0, w->matrices.width, w->matrices.height);
    TvrPipeVertex v[3] = {};
    const double W = w->matrices.width, H = w->matrices.height;
    // With corners (0, 0), (W, 0) and (0, H) the triangle covers a point such as (5, 5), while the
    // upper-right corner keeps what was there before.
    const double pos[3][2] = {{0, 0}, {W, 0}, {0, H}};
    for (int i = 0; i < 3; ++i) {
      v[i].position[0] = pos[i][0], v[i].position[1] = pos[i][1];
      v[i].front_color[0] = ((color >> 16) & 0xFF) / 255.0;
      v[i].front_color[1] = ((color >> 8) & 0xFF) / 255.0;
      v[i].front_color[2] = (color & 0xFF) / 255.0;
    }
    pad->ops.draw_triangle(pad, 1, 0, 0x20, &v[0], &v[1], &v[2]);
    glFlush();
  }
};

TEST_F(Opengl, WindowsGetContextsTablesAndLights) {
  TvrWindow* a = window();
  TvrWindow* b = window();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->device_kind, TVR_DRAWPLATFORM_OPENGL);
  EXPECT_EQ(a->current->activity, TVR_ACTIVITY_DRAW_FOREGROUND);
  EXPECT_EQ(a->current->caps.applied_groups, 0x1EFE73u);
  EXPECT_EQ(a->current->caps.depth_mask, 0x00FFFFFFu);
  EXPECT_EQ(a->current->caps.words[TVR_CAP_FOG], 7);
  EXPECT_LE(a->current->caps.max_line_width, 0.1);
  EXPECT_EQ(a->current->fb.stencil_bits, 8);
  EXPECT_EQ(a->current->fb.double_buffer_level, 3);
  tvri_ogl_window_data* da = data(a);
  tvri_ogl_window_data* db = data(b);
  EXPECT_EQ(da->cur_pixel_format, 1);
  // The second window shares the first one's lists, so one share group.
  EXPECT_EQ(da->share_group, db->share_group);
  // A window takes a block of eight consecutive light ids: the first window starts at 1, the
  // second at 9.
  EXPECT_EQ(da->lights[0].id, 1);
  EXPECT_EQ(db->lights[0].id, 9);
  // The handle is copied now because the window's data cannot be read after the deletion.
  HWND canvas = da->w32.canvas;
  EXPECT_EQ(TvrWindowDelete(a), TVR_OK);
  EXPECT_FALSE(w32_is_window(canvas));
  // Its block is free again for the next window.
  TvrWindow* c = window();
  // Block 1 was given back with the deleted window, so the third window starts at id 1 again and
  // not at 17.
  EXPECT_EQ(data(c)->lights[0].id, 1);
}

TEST_F(Opengl, DriverWindowSlots) {
  TvrWindow* w = window(1.0, 0.5);
  tvri_window* dw = w->driver_window;
  tvri_ogl_window_data* d = data(w);
  // lo begins with ones so that a slot which wrote nothing would show: its sum would be 2 and not
  // 0.
  TvriExtent lo{1, 1, 1, 1}, hi{};
  dw->graph_fns.get_y_extent(dw, &lo);
  dw->graph_fns.get_x_extent(dw, &hi);
  EXPECT_EQ(lo.a + lo.b, 0.0);
  // The extents name the last pixel, not the size: 99 and 49 for a window of 100 x 50 pixels.
  EXPECT_EQ(hi.a, 99.0);
  EXPECT_EQ(hi.b, 49.0);
  // The container follows the window's position.
  ASSERT_EQ(TvrScreenWindowSetPosition(w, 2.0, 1.0), TVR_OK);
  RECT r{};
  w32_get_window_rect(d->w32.outer, &r);
  // The position is given in units: 2.0 and 1.0 at 100 pixels a unit put the container at 200,
  // 100, with its size unchanged.
  EXPECT_EQ(r.left, 200);
  EXPECT_EQ(r.top, 100);
  EXPECT_EQ(r.right - r.left, 100);
  // Exposures: pending paints are taken and the windows validated.
  w32_invalidate_rect(d->w32.canvas, nullptr, 0);
  EXPECT_EQ(tvri_window_process_exposures(tvriRef(dw)), 0);
  RECT update{};
  // An update region still pending here would mean that the paint was not taken and would be
  // reported again.
  EXPECT_FALSE(w32_get_update_rect(d->w32.canvas, &update, 0));
  EXPECT_EQ(dw->graph_fns.write_image(dw, nullptr, 0, 0, nullptr), 0);
  EXPECT_EQ(dw->graph_fns.shutdown(dw), 0);
}

TEST_F(Opengl, TheSoftwareEntriesLightTheWindowFromItsOwnTable) {
  // A window drawn into an image (raster export) goes through the software
  // entries, which light it from the table at the start of its data: the
  // window's own table, wherever the window stands, and freed with it.
  for (const double x : {0.0, 2.0}) {
    SCOPED_TRACE(x);
    TvrWindow* w = window();
    ASSERT_EQ(TvrScreenWindowSetPosition(w, x, x / 2), TVR_OK);
    TvrPad* pad = w->current;
    tvri_soft_light* lights = tvri_soft_window_lights(pad);
    ASSERT_NE(lights, nullptr);
    const double grey[3] = {0.2, 0.2, 0.2}, white[3] = {1, 1, 1}, none[3] = {0, 0, 0};
    // The light travels along -z and the normal below points along +z, so the face meets it head
    // on and gets the whole diffuse part.
    const double ahead[3] = {0, 0, -1};
    ASSERT_EQ(tvri_softshade_set_light(pad, 0, 7, 0, 1, grey, none, none, 0), TVR_OK);
    ASSERT_EQ(tvri_softshade_set_light(pad, 1, 7, 1, 1, white, none, ahead, 0), TVR_OK);
    // The remaining lights are switched off by hand so that only the ambient and the directional
    // light add to the sum.
    for (int s = 2; s < TVRI_SOFT_LIGHTS; ++s)
      ASSERT_EQ(tvri_softshade_set_light(pad, s, 4, 0, 0, none, none, none, 0), TVR_OK);
    // A red face toward the viewer is lit red: ambient plus the full diffuse.
    TvrRenderState* s = pad->current_block ? pad->current_block : rs(w);
    s->front_colors[0] = s->front_colors[1] = 0xB82E2E;
    s->front_colors[2] = 0;
    const float eye[3] = {0, 0, -5};
    const double normal[3] = {0, 0, 1};
    double diffuse[3], specular[3];
    tvri_softshade_light_vertex(lights, eye, normal, pad, 1, diffuse, specular);
    // Ambient 0.2 plus diffuse 1.0 gives a factor of 1.2. Red 0xB8 is 184, so 1.2 * 184 / 255 is
    // about 0.866; 0x2E is 46 and gives about 0.216.
    EXPECT_NEAR(diffuse[0], 1.2 * 0xB8 / 255.0, 1e-9);
    EXPECT_NEAR(diffuse[1], 1.2 * 0x2E / 255.0, 1e-9);
    EXPECT_NEAR(diffuse[2], 1.2 * 0x2E / 255.0, 1e-9);
    EXPECT_EQ(TvrWindowDelete(w), TVR_OK);
  }
}

TEST_F(Opengl, ThirtyThreeWindowsStayWithinTheLightBlocks) {
  std::vector<TvrWindow*> windows;
  for (int i = 0; i < 33; ++i) windows.push_back(window(0.1, 0.1));
  tvri_ogl_window_data* last = data(windows.back());
  // The 33rd window gets no light block: nothing is allocated and its light ids stay at -1.
  EXPECT_EQ(last->lights_allocated, 0);
  EXPECT_EQ(last->lights[1].id, -1);
  TvrPad* pad = windows.back()->current;
  tvri_ogl_make_current(last);
  const double white[3] = {1, 1, 1}, p[3] = {0, 0, 1}, dir[3] = {0, 0, -1};
  // Setting a light in such a window still succeeds, but it must not reach GL, which the next
  // check shows.
  EXPECT_EQ(pad->ops.set_light(pad, 1, 7, 2, 1, white, p, dir, 0), TVR_OK);
  EXPECT_FALSE(glIsEnabled(GL_LIGHT1));
}

TEST_F(Opengl, StateGroupsReadBack) {
  auto [w, pad, d, s] = fresh_state();

  struct Width {
    int32_t tenths;
    bool smooth;
    float gl_width;
    bool line_smooth, blend;
  };
  // Widths are in tenths of a pixel. 5 is raised to GL's 1.0; 15 with smoothing asked for goes out
  // as 1.5 without it; at 10 smoothing is really switched on, and blending with it, since GL
  // smooths lines through alpha.
  const Width kWidths[] = {{5, false, 1.0f, false, false}, {15, true, 1.5f, false, false},
                           {10, true, 1.0f, true, true}};
  for (const Width& c : kWidths) {
    SCOPED_TRACE(c.tenths);
    s->device_line_width = c.tenths;
    // The bit 4 is how this test asks for smooth lines.
    s->pass_flags_word = c.smooth ? 4 : 0;
    pad->ops.apply_state(pad, 0x80000);
    GLfloat width = 0;
    glGetFloatv(GL_LINE_WIDTH, &width);
    EXPECT_FLOAT_EQ(width, c.gl_width);
    EXPECT_EQ(glIsEnabled(GL_LINE_SMOOTH), c.line_smooth);
    EXPECT_EQ(glIsEnabled(GL_BLEND), c.blend);
  }
  struct Point {
    int32_t tenths;
    float size;
    bool smooth;
  };
  // The two sizes stand on either side of the step: 1.1 pixels is drawn as a plain point of 1.0,
  // while 1.2 keeps its size and becomes a smooth point.
  for (const Point& c : {Point{11, 1.0f, false}, Point{12, 1.2f, true}}) {
    SCOPED_TRACE(c.tenths);
    s->device_point_size = c.tenths;
    pad->ops.apply_state(pad, 0x100000);
    GLfloat size = 0;
    glGetFloatv(GL_POINT_SIZE, &size);
    EXPECT_FLOAT_EQ(size, c.size);
    EXPECT_EQ(glIsEnabled(GL_POINT_SMOOTH), c.smooth);
  }
  struct Stipple {
    int32_t percent, index;
  };
  // Transparency in percent selects one of 16 patterns: 5 is still too little for any, 6 gives the
  // first, 50 gives pattern 8 with half of the pixels let through, and 100 gives pattern 16, which
  // lets none through.
  for (const Stipple& c : {Stipple{5, 0}, Stipple{6, 1}, Stipple{50, 8}, Stipple{100, 16}}) {
    SCOPED_TRACE(c.percent);
    s->transparency = c.percent;
    pad->ops.apply_state(pad, 0x8000);
    EXPECT_EQ(d->polygon_stipple, c.index);
    EXPECT_EQ(glIsEnabled(GL_POLYGON_STIPPLE), c.index > 0);
    if (c.index > 0) {
      GLubyte got[128], want[128];
      glGetPolygonStipple(got);
      tvri_ogl_stipple_pattern(c.index, want);
      EXPECT_EQ(std::vector<GLubyte>(got, got + 128), std::vector<GLubyte>(want, want + 128));
    }
  }
  uint8_t half[128];
  tvri_ogl_stipple_pattern(8, half);
  // 0x55 and 0xAA are alternating bits shifted by one. Rows take 4 bytes, so byte 4 begins the
  // second row, and the two rows together form a checkerboard.
  EXPECT_EQ(half[0], 0x55);
  EXPECT_EQ(half[4], 0xAA);

  // Lights.
  const double white[3] = {1, 1, 1}, at[3] = {1, 2, 3}, down[3] = {0, 0, -1};
  // The angle is given in radians and GL wants degrees: a quarter of pi must arrive as a cutoff of
  // 45.
  ASSERT_EQ(pad->ops.set_light(pad, 1, 7, 3, 1, white, at, down, M_PI / 4), TVR_OK);
  GLfloat cutoff = 0, exponent = 0;
  glGetLightfv(GL_LIGHT1, GL_SPOT_CUTOFF, &cutoff);
  glGetLightfv(GL_LIGHT1, GL_SPOT_EXPONENT, &exponent);
  EXPECT_FLOAT_EQ(cutoff, 45.0f);
  EXPECT_FLOAT_EQ(exponent, 10.0f);
  EXPECT_TRUE(glIsEnabled(GL_LIGHT1));
  ASSERT_EQ(pad->ops.set_light(pad, 2, 7, 1, 1, white, at, down, 0), TVR_OK);
  GLfloat pos[4];
  glGetLightfv(GL_LIGHT2, GL_POSITION, pos);
  // GL keeps the direction towards a directional light, with 0 as the fourth value. The light
  // shines along (0, 0, -1), so (0, 0, 1, 0) is read back and the position in at plays no part.
  EXPECT_EQ(std::vector<float>(pos, pos + 4), (std::vector<float>{0, 0, 1, 0}));
  // Light kinds run from 0 to 3, so 9 is refused.
  EXPECT_EQ(pad->ops.set_light(pad, 3, 7, 9, 1, white, at, down, 0), TVR_FAILED);
  pad->ops.set_light(pad, 1, 4, 3, 0, white, at, down, 0);
  EXPECT_FALSE(glIsEnabled(GL_LIGHT1));

  // The ambient light: off is black, on again restores the last colour.
  const double dim[3] = {0.25, 0.5, 0.75};
  auto ambient = [] {
    GLfloat a[4];
    glGetFloatv(GL_LIGHT_MODEL_AMBIENT, a);
    return std::vector<float>(a, a + 3);
  };
  pad->ops.set_light(pad, 0, 7, 0, 1, dim, at, down, 0);
  EXPECT_EQ(ambient(), (std::vector<float>{0.25f, 0.5f, 0.75f}));
  pad->ops.set_light(pad, 0, 4, 0, 0, white, at, down, 0);
  EXPECT_EQ(ambient(), (std::vector<float>{0, 0, 0}));
  // White is passed, yet the earlier dim colour must come back: with 4 in place of 7 the call
  // switches the light on or off and does not take the colour over.
  pad->ops.set_light(pad, 0, 4, 0, 1, white, at, down, 0);
  EXPECT_EQ(ambient(), (std::vector<float>{0.25f, 0.5f, 0.75f}));

  // Viewport with fractional bounds.
  pad->ops.set_viewport(pad, 10.5, 20.5, 0, 50);
  GLint vp[4];
  glGetIntegerv(GL_VIEWPORT, vp);
  EXPECT_EQ(vp[0], 11);
  EXPECT_EQ(vp[2], 10);
  EXPECT_EQ(vp[3], 50);

  // Beyond the window: clamped to its pixels; a redraw region scissors.
  pad->ops.set_viewport(pad, -20, 500, -5, 80);
  glGetIntegerv(GL_VIEWPORT, vp);
  EXPECT_EQ(std::vector<GLint>(vp, vp + 4), (std::vector<GLint>{0, 0, 100, 50}));
  EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
  w->redraw_set = 1;
  pad->ops.set_viewport(pad, 10, 30, 0, 50);
  EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
  GLint sb[4];
  glGetIntegerv(GL_SCISSOR_BOX, sb);
  EXPECT_EQ(std::vector<GLint>(sb, sb + 4), (std::vector<GLint>{10, 0, 20, 50}));
  w->redraw_set = 0;
  pad->ops.set_viewport(pad, 0, 100, 0, 50);
  EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));

  // Clip planes: plane i of the mask lands in GL_CLIP_PLANE0 + n.
  double planes[6 * 5] = {};
  // Planes lie five doubles apart. Plane 1 has its 1 in the second place and 1 as its constant,
  // and exactly that is read back from GL_CLIP_PLANE1 below, so a wrong stride or order would
  // show.
  for (int i = 0; i < 6; ++i) planes[5 * i + i % 3] = 1, planes[5 * i + 3] = i;
  uint32_t enabled = 0;
  EXPECT_EQ(pad->ops.enable_clip_planes(pad, 6, 0x5, planes, &enabled), TVR_OK);
  EXPECT_EQ(enabled, 0xFu);
  EXPECT_TRUE(glIsEnabled(GL_CLIP_PLANE0));
  EXPECT_TRUE(glIsEnabled(GL_CLIP_PLANE1));
  GLdouble eq[4];
  glGetClipPlane(GL_CLIP_PLANE1, eq);
  EXPECT_DOUBLE_EQ(eq[1], 1.0);
  EXPECT_DOUBLE_EQ(eq[3], 1.0);
  pad->ops.disable_clip_planes(pad, 6, 0x5);
  EXPECT_FALSE(glIsEnabled(GL_CLIP_PLANE0));
  // With a limit of one plane the same mask cannot be served in full: the call fails and reports
  // 0x3 where the full set gave 0xF. What it did switch on is taken back right after.
  EXPECT_EQ(pad->ops.enable_clip_planes(pad, 1, 0x5, planes, &enabled), TVR_FAILED);
  EXPECT_EQ(enabled, 0x3u);
  pad->ops.disable_clip_planes(pad, 1, 0x5);

  // Fog kind 3: on, colour and range, the mode as it was.
  GLint mode_before = 0, mode_after = 0;
  glGetIntegerv(GL_FOG_MODE, &mode_before);
  const double grey[3] = {0.5, 0.5, 0.5};
  pad->ops.fog_on(pad, 3, 1.0, 9.0, 0.3, grey);
  glGetIntegerv(GL_FOG_MODE, &mode_after);
  GLfloat fog_end = 0;
  glGetFloatv(GL_FOG_END, &fog_end);
  EXPECT_TRUE(glIsEnabled(GL_FOG));
  EXPECT_EQ(mode_after, mode_before);
  EXPECT_FLOAT_EQ(fog_end, 9.0f);
  pad->ops.fog_off(pad);

  // Perspective with negated near and far.
  pad->ops.set_projection(pad, 1, -1, 1, -1, 1, -0.1, -100);
  // The expected matrix is built by GL itself from the positive distances 0.1 and 100, so the
  // comparison does not depend on a formula written out here.
  GLdouble got[16], want[16];
  glGetDoublev(GL_PROJECTION_MATRIX, got);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glFrustum(-1, 1, -1, 1, 0.1, 100);
  glGetDoublev(GL_PROJECTION_MATRIX, want);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << i;
  // The matrix mode was changed above without the driver's knowledge. GL is put back to the mode
  // in the driver's cache; otherwise the next load for that mode would skip the switch and hit the
  // projection matrix.
  glMatrixMode(static_cast<GLenum>(d->matrix_mode));

  // Colours: a reference beyond the table sends its low bits; XOR drawing
  // sends the colour again through the window's mask.
  auto current_color = [] {
    GLfloat c[4];
    glGetFloatv(GL_CURRENT_COLOR, c);
    // GL answers each channel as a fraction, so it is scaled by 255 and rounded. Cutting off the
    // decimals could turn 0x12 into 0x11.
    return uint32_t(std::lround(c[0] * 255)) << 16 | uint32_t(std::lround(c[1] * 255)) << 8 |
           uint32_t(std::lround(c[2] * 255));
  };
  s->device_color = 0x80000003u;
  pad->ops.apply_state(pad, 0x20000);
  EXPECT_EQ(current_color(), 0x000003u);
  s->device_color = 0x123456;
  pad->ops.apply_state(pad, 0x20000);
  EXPECT_EQ(current_color(), 0x123456u);
  w->driver_window->graph_fns.set_draw_mode(w->driver_window, 0);
  EXPECT_TRUE(glIsEnabled(GL_COLOR_LOGIC_OP));
  pad->ops.apply_state(pad, 0x20000);
  uint32_t xored = 0x123456;
  // The expected colour comes from the window's own mask function, so the check holds whatever the
  // mask is.
  itvrWindowApplyXorMask(w, &xored);
  EXPECT_EQ(current_color(), xored);
  w->driver_window->graph_fns.set_draw_mode(w->driver_window, 1);
  EXPECT_FALSE(glIsEnabled(GL_COLOR_LOGIC_OP));

  // Materials: a new alpha alone sends the colours again.
  s->front_colors[0] = 0x102030, s->front_colors[1] = 0x405060, s->front_colors[2] = 0xFFFFFF;
  s->front_shine = 50;
  s->front_alpha = 1.0;
  pad->ops.apply_state(pad, 0x2000);
  s->front_alpha = 0.5;
  // Only the alpha changed since the call before, yet GL takes alpha as part of each material
  // colour, so the specular colour read back must have 0.5 as its fourth value.
  pad->ops.apply_state(pad, 0x2000);
  GLfloat spec[4], shine = 0;
  glGetMaterialfv(GL_FRONT, GL_SPECULAR, spec);
  glGetMaterialfv(GL_FRONT, GL_SHININESS, &shine);
  EXPECT_FLOAT_EQ(spec[3], 0.5f);
  // The shine of 50 arrives as 64, half of GL's largest exponent of 128.
  EXPECT_FLOAT_EQ(shine, 64.0f);

  // Lit sides and blending.
  struct Sides {
    int32_t sides;
    bool cull;
    GLint face, two_side;
  };
  // 1 draws front faces only and lights one side; 2 draws back faces only, which needs two-sided
  // lighting; 3 culls nothing, so its face entry is not compared.
  for (const Sides& c : {Sides{1, true, GL_BACK, 0}, Sides{2, true, GL_FRONT, 1}, Sides{3, false, GL_FRONT, 1}}) {
    SCOPED_TRACE(c.sides);
    s->lit_sides = c.sides;
    pad->ops.apply_state(pad, 0x800);
    GLint face = 0, two = 0;
    glGetIntegerv(GL_CULL_FACE_MODE, &face);
    glGetIntegerv(GL_LIGHT_MODEL_TWO_SIDE, &two);
    EXPECT_EQ(glIsEnabled(GL_CULL_FACE), c.cull);
    if (c.cull) {
      EXPECT_EQ(face, c.face);
    }
    EXPECT_EQ(two, c.two_side);
  }
  s->blend_mode = 3, s->blend_source = 1, s->blend_destination = 1;
  pad->ops.apply_state(pad, 0x1000);
  GLint src = 0, dst = 0;
  glGetIntegerv(GL_BLEND_SRC, &src);
  glGetIntegerv(GL_BLEND_DST, &dst);
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  EXPECT_EQ(src, GL_ONE);
  EXPECT_EQ(dst, GL_ONE);
  s->blend_mode = 0;
  pad->ops.apply_state(pad, 0x1000);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));

  // Lighting and depth offset follow the wanted bits against the applied word.
  s->device_change_bits |= 0x1;
  // apply_state takes the bits that are to change, so the wanted lighting bit is combined with
  // what is already applied. If 0x20 was applied, the argument is 0x21, which sets 0x1 and clears
  // 0x20; if 0x1 was applied, it is 0 and nothing changes.
  pad->ops.apply_state(pad, 0x1 ^ (pad->applied_state & 0x21));
  EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
  EXPECT_EQ(pad->applied_state & 0x21, 0x1u);

  // Colour bytes clamp instead of wrapping.
  EXPECT_EQ(tvri_ogl_color_byte(1.5), 255);
  EXPECT_EQ(tvri_ogl_color_byte(-0.2), 0);
  // 0.5 * 255 is 127.5, which rounds up to 128.
  EXPECT_EQ(tvri_ogl_color_byte(0.5), 128);
}

// What a drawing entry sends, counted through GL's feedback mode.
struct Sent {
  int points = 0, lines = 0;
};
// In feedback mode GL writes the transformed primitives into the buffer and draws nothing. The
// buffer must be given before the mode is entered, and leaving the mode returns the number of
// values written. That number is negative if the buffer was too small, and then the counts stay 0.
template <class Draw>
Sent feedback(Draw draw) {
  std::vector<GLfloat> buffer(1 << 16);
  glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D, buffer.data());
  glRenderMode(GL_FEEDBACK);
  draw();
  GLint n = glRenderMode(GL_RENDER);
  Sent sent;
  // With GL_3D a vertex takes three values, so a point is a token and 3 values, 4 in all, and a
  // line a token and 6 values, 7 in all. The length of another token is not known here, so
  // counting ends there.
  for (GLint i = 0; i < n;) {
    GLint token = static_cast<GLint>(buffer[i]);
    if (token == GL_POINT_TOKEN) {
      ++sent.points, i += 4;
    } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
      ++sent.lines, i += 7;
    } else {
      break;
    }
  }
  return sent;
}

TEST_F(Opengl, PrimitivesSendTheirVertices) {
  TvrWindow* w = window();
  TvrPad* pad = w->current;
  tvri_ogl_window_data* d = data(w);
  tvri_ogl_set_matrixd(d, GL_PROJECTION, TVRI_OGL_LOAD_IDENTITY, nullptr);
  tvri_ogl_set_matrixd(d, GL_MODELVIEW, TVRI_OGL_LOAD_IDENTITY, nullptr);
  std::vector<float> pts;
  // x runs from -0.9 to 0.9 and y stays between 0 and 0.2. Under identity matrices this lies
  // within the view, so GL clips nothing away and the counts show what was sent.
  for (int i = 0; i < 201; ++i) pts.insert(pts.end(), {-0.9f + 0.009f * i, 0.1f * (i % 3), 0});
  struct Points {
    int32_t count, sent;
  };
  // 200 points are the most that one call draws; 201 draw nothing at all, not the first 200.
  for (const Points& c : {Points{0, 0}, Points{200, 200}, Points{201, 0}}) {
    SCOPED_TRACE(c.count);
    EXPECT_EQ(feedback([&] { pad->ops.draw_points(pad, c.count, pts.data()); }).points, c.sent);
  }
  EXPECT_EQ(feedback([&] { pad->ops.draw_segments(pad, pts.data(), 3); }).lines, 3);
  const int32_t counts[2] = {3, 4};
  // A polyline has one line fewer than vertices: 3 and 4 vertices give 2 and 3 lines, with no line
  // joining the two.
  EXPECT_EQ(feedback([&] { pad->ops.draw_polylines(pad, pts.data(), counts, 2); }).lines, 2 + 3);
  const uint32_t colors[2] = {0xFF0000, 0x00FF00};
  struct Mode {
    uint32_t mode;
    int lines;
    int32_t last_color;  // the last colour sent; the segment mode sends none at the end
  };
  for (const Mode& c : {Mode{0, 3, -1}, Mode{32, 3, 0x0000FF}, Mode{128, 5, 0x00FF00}}) {
    SCOPED_TRACE(c.mode);
    TvrPipePolyline p{};
    p.mode = c.mode;
    std::copy(pts.begin(), pts.begin() + 3, p.first);
    p.stride = 1;
    p.count = 2;
    p.middle = pts.data() + 3;
    p.middle_colors = colors;
    std::copy(pts.begin() + 9, pts.begin() + 12, p.last);
    p.last_color = 0x0000FF;
    // Cleared beforehand, so that finding the bit set afterwards proves that the draw call set it.
    rs(w)->device_change_bits &= ~0x20000u;
    EXPECT_EQ(feedback([&] { pad->ops.draw_polyline(pad, &p); }).lines, c.lines);
    // Colours of its own leave the render state's colour to be sent again.
    EXPECT_EQ((rs(w)->device_change_bits & 0x20000) != 0, c.mode != 0);
    if (c.mode) {
      EXPECT_EQ(d->cur_color, c.last_color);
    }
  }
  const float one[3] = {1, 0, 0};
  // Six points make three segments in one colour. The next call has four points and a colour for
  // each of its two segments, so the second one, green, is the last sent.
  EXPECT_EQ(feedback([&] { pad->ops.draw_colored_segments(pad, 0, one, 6, pts.data(), 1, nullptr); }).lines, 3);
  EXPECT_EQ(d->cur_color, 0xFF0000);
  EXPECT_EQ(feedback([&] { pad->ops.draw_colored_segments(pad, 0, one, 4, pts.data(), 0, colors); }).lines, 2);
  EXPECT_EQ(d->cur_color, 0x00FF00);
}

// Strip sets drawn from vertex arrays send what immediate mode sends: the
// same triangles, vertices and lit colours in the same order, runs of
// separate triangles and longer strips mixed, a small strip skipped; and
// they leave GL as immediate mode does: only the vertex array enabled, the
// current normal and texture coordinates those of the last vertex drawn.
TEST_F(Opengl, StripSetsFromArraysSendWhatImmediateModeSends) {
  TvrWindow* w = lit_window();
  TvrPad* pad = w->current;
  // Strips of 3, 3, 5, 3, 4 and 3 vertices; the fourth is below the size
  // threshold.
  const uint32_t accum[6] = {3, 6, 11, 14, 18, 21};
  double measures[6] = {1, 1, 1, 0.001, 1, 1};
  std::vector<float> inter, uv;
  for (int k = 0; k < 21; ++k) {
    const float x = -0.9f + 0.085f * k, y = (k % 2) ? 0.4f : -0.4f;
    const float n = 0.1f * (k % 5);
    // Six floats a vertex, the position and then the normal; texture coordinates go in an array of
    // their own.
    inter.insert(inter.end(), {x, y, 0.01f * k, n, 0.5f - n, 0.8f});
    uv.insert(uv.end(), {0.05f * k, 1 - 0.05f * k});
  }
  TvrTriStripSet set{};
  set.n_strips = 6;
  set.p_accum_set_size = const_cast<uint32_t*>(accum);
  set.strip_measures = measures;
  set.tristripset_attribs = 1;
  TvrStripAttributes sa{};
  sa.flags = TVR_ATT_NORMALS | TVR_ATT_FRONT_UV;
  sa.interleaved = inter.data();
  sa.front_uv = uv.data();
  TvrRenderState* s = rs(w);
  s->lit_sides = 1;
  s->segment_culling = 8;
  w->reject_size_threshold = 7.408 * 0.01;  // scale 1: measures below 0.01 go
  tvri_ogl_config* cfg = tvri_ogl_get_config();
  // The configuration is shared by the whole driver, so the flag is kept here and put back at the
  // end; otherwise later tests would run on the wrong path.
  const int32_t had_arrays = cfg->has_vertex_array;
  struct Drawn {
    std::vector<GLfloat> sent;
    GLfloat normal[4], texcoord[4];
    GLboolean normal_array, texcoord_array, vertex_array;
  };
  auto draw = [&](int32_t arrays, uint32_t bits) {
    cfg->has_vertex_array = arrays;
    s->device_change_bits = bits;
    // No vertex of the set has 9 as a normal or texture value, so a path that leaves the current
    // values unset gives itself away.
    glNormal3f(9, 9, 9);
    glTexCoord2f(9, 9);
    Drawn out;
    out.sent.assign(1 << 14, 0.0f);
    glFeedbackBuffer(static_cast<GLsizei>(out.sent.size()), GL_3D_COLOR_TEXTURE, out.sent.data());
    glRenderMode(GL_FEEDBACK);
    EXPECT_EQ(pad->ops.draw_polygon(pad, &set, &sa, 0), TVR_OK);
    // Leaving feedback mode returns how many values were written, and cutting the vector to that
    // length lets the two runs be compared as wholes.
    out.sent.resize(static_cast<size_t>(glRenderMode(GL_RENDER)));
    glGetFloatv(GL_CURRENT_NORMAL, out.normal);
    glGetFloatv(GL_CURRENT_TEXTURE_COORDS, out.texcoord);
    out.normal_array = glIsEnabled(GL_NORMAL_ARRAY);
    out.texcoord_array = glIsEnabled(GL_TEXTURE_COORD_ARRAY);
    out.vertex_array = glIsEnabled(GL_VERTEX_ARRAY);
    return out;
  };
  struct Case {
    const char* what;
    uint32_t bits;  // render state: 1 lighting, 2 texturing
  };
  for (const Case& c : {Case{"lit", 0x1}, Case{"lit and textured", 0x3}, Case{"texturing only", 0x2}}) {
    SCOPED_TRACE(c.what);
    // The same set goes once through the vertex arrays and once through immediate mode, with the
    // render state bits written anew each time.
    const Drawn a = draw(1, c.bits), b = draw(0, c.bits);
    // 1 + 1 + 3 + 2 + 1 triangles, each a polygon token, a count and 3
    // vertices of 3 + 4 + 4 values.
    EXPECT_EQ(a.sent.size(), 8u * (2 + 3 * 11));
    EXPECT_EQ(a.sent, b.sent);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(a.normal[k], b.normal[k]);
    // The last vertex has index 20, so its normal starts at 20 * 6 + 3 = 123. Its first value is
    // 0.1 * (20 % 5) = 0, well away from the 9 set beforehand.
    EXPECT_EQ(a.normal[0], inter[20 * 6 + 3]);
    for (int k = 0; k < 2; ++k) EXPECT_EQ(a.texcoord[k], b.texcoord[k]);
    EXPECT_FALSE(a.normal_array);
    EXPECT_FALSE(a.texcoord_array);
    EXPECT_TRUE(a.vertex_array);
  }
  cfg->has_vertex_array = had_arrays;
  glDisable(GL_LIGHTING);
}

// Draws longer than the pieces the array path draws them in (30,000
// vertices) send the same triangles in the same order as immediate mode and
// end on the same current normal: a run of separate triangles, and a strip
// whose pieces must keep the winding of its odd triangles.
TEST_F(Opengl, LongDrawsFromArraysSendWhatImmediateModeSends) {
  TvrWindow* w = lit_window();
  TvrPad* pad = w->current;
  struct Case {
    const char* what;
    int strips, per_strip;  // strips of per_strip vertices
  };
  // Both cases need more than two pieces: 20003 triangles have 60009 vertices, and the strip has
  // 60005.
  for (const Case& c : {Case{"separate triangles", 20003, 3}, Case{"one strip", 1, 2 * 30000 + 5}}) {
    SCOPED_TRACE(c.what);
    const size_t vertices = size_t(c.strips) * c.per_strip;
    // A strip of n vertices makes n - 2 triangles: one for each strip of the first case, 60003 for
    // the long strip.
    const size_t triangles = size_t(c.strips) * (c.per_strip - 2);
    std::vector<uint32_t> accum(c.strips);
    std::vector<double> measures(c.strips, 1.0);
    for (int t = 0; t < c.strips; ++t) accum[t] = static_cast<uint32_t>(c.per_strip * (t + 1));
    std::vector<float> inter;
    for (size_t v = 0; v < vertices; ++v) {
      // Separate triangles on a grid; the strip zigzags along rows.
      const size_t t = c.per_strip == 3 ? v / 3 : v / 2;
      const int k = c.per_strip == 3 ? static_cast<int>(v % 3) : static_cast<int>(v % 2);
      // 200 columns a row, and no more than 151 rows even for the long strip, keep the points
      // within -0.9 and about 0.9. Nothing is clipped, and the feedback holds each triangle whole.
      const float x = -0.9f + 1.8f * static_cast<float>(t % 200) / 200, y = -0.9f + 1.8f * static_cast<float>(t / 200) / 151;
      const float n = 0.1f * static_cast<float>(v % 7);
      inter.insert(inter.end(), {x + (k == 1 ? 0.008f : 0.0f), y + (k == 2 || (c.per_strip != 3 && k == 1) ? 0.005f : 0.0f),
                                 0.0f, n, 0.6f - n, 0.8f});
    }
    TvrTriStripSet set{};
    set.n_strips = c.strips;
    set.p_accum_set_size = accum.data();
    set.strip_measures = measures.data();
    set.tristripset_attribs = 1;
    TvrStripAttributes sa{};
    sa.flags = TVR_ATT_NORMALS;
    sa.interleaved = inter.data();
    TvrRenderState* s = rs(w);
    s->lit_sides = 1;
    s->segment_culling = 8;
    // With a threshold of 0 no strip is dropped for its size, so the number of triangles is known
    // beforehand.
    w->reject_size_threshold = 0;
    tvri_ogl_config* cfg = tvri_ogl_get_config();
    const int32_t had_arrays = cfg->has_vertex_array;
    auto draw = [&](int32_t arrays, std::vector<GLfloat>* normal) {
      cfg->has_vertex_array = arrays;
      s->device_change_bits = 0x1;
      glNormal3f(9, 9, 9);
      // A triangle takes 23 values: a token, a vertex count and three vertices of 3 coordinates
      // and 4 colour values. The 16 extra values are room to spare.
      std::vector<GLfloat> sent(triangles * (2 + 3 * 7) + 16, 0.0f);
      glFeedbackBuffer(static_cast<GLsizei>(sent.size()), GL_3D_COLOR, sent.data());
      glRenderMode(GL_FEEDBACK);
      EXPECT_EQ(pad->ops.draw_polygon(pad, &set, &sa, 0), TVR_OK);
      sent.resize(static_cast<size_t>(glRenderMode(GL_RENDER)));
      normal->assign(4, 0.0f);
      glGetFloatv(GL_CURRENT_NORMAL, normal->data());
      return sent;
    };
    std::vector<GLfloat> na, nb;
    const std::vector<GLfloat> a = draw(1, &na), b = draw(0, &nb);
    EXPECT_EQ(a.size(), triangles * (2 + 3 * 7));
    // Compared as a plain truth value, because a failure would otherwise print vectors that reach
    // about 1.4 million values.
    EXPECT_TRUE(a == b);
    EXPECT_EQ(na, nb);
    cfg->has_vertex_array = had_arrays;
  }
  glDisable(GL_LIGHTING);
}

// Runs of separate triangles that leave out, before Mesa sees them, the
// triangles it would draw nothing of (faces its culling drops, triangles
// between the pixel centres) give the same frame to the byte as runs sent
// whole: a ring of flat-shaded separate triangles, coarse and finer than
// the pixels, seen in parallel and in perspective, whole, cut by the
// window's sides and the depth range or the near plane, back or front
// faces culled or none, either winding in front; lit by a specular light
// as a part is.
TEST_F(Opengl, TrianglesLeftOutAheadLeaveTheFramesAsTheyWere) {
  TvrWindow* w = window(2.0, 1.5);  // 200 x 150 pixels
  TvrPad* pad = w->current;
  tvri_ogl_window_data* d = data(w);
  const int W = w->matrices.width, H = w->matrices.height;
  struct Case {
    const char* what;
    int around, across;  // segments of the ring and of its tube
    bool perspective;
    double size;      // half the view's height in ring units (at the near plane in perspective)
    double distance;  // eye to the ring's centre in perspective
    int16_t lit_sides;
    GLenum front;
  };
  const Case kCases[] = {
      {"coarse, parallel", 24, 16, false, 1.6, 0, 1, GL_CCW},
      {"finer than the pixels, parallel", 400, 150, false, 1.6, 0, 1, GL_CCW},
      {"cut by the sides and the depth range", 160, 60, false, 0.5, 0, 1, GL_CCW},
      {"perspective", 160, 60, true, 0.05, 4, 1, GL_CCW},
      {"cut by the near plane, partly behind the eye", 160, 60, true, 0.05, 0.3, 1, GL_CCW},
      {"front faces culled", 160, 60, false, 1.6, 0, 2, GL_CCW},
      {"both sides drawn, finer than the pixels", 400, 150, false, 1.6, 0, 3, GL_CCW},
      {"clockwise in front", 160, 60, true, 0.05, 4, 1, GL_CW},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // A ring of radius 1 and a tube of 0.4, each quad two triangles with the
    // quad's normal at its corners, as a part read from triangles is.
    auto at = [&](int i, int j, float* p) {
      // u goes round the ring and v round the tube. The last segment's end, i = around, falls on
      // the first one's start, which closes the ring.
      const double u = 2 * M_PI * i / c.around, v = 2 * M_PI * j / c.across;
      p[0] = static_cast<float>((1 + 0.4 * std::cos(v)) * std::cos(u));
      p[1] = static_cast<float>((1 + 0.4 * std::cos(v)) * std::sin(u));
      p[2] = static_cast<float>(0.4 * std::sin(v));
    };
    std::vector<float> inter;
    for (int i = 0; i < c.around; ++i)
      for (int j = 0; j < c.across; ++j) {
        float q[4][3];
        at(i, j, q[0]), at(i + 1, j, q[1]), at(i + 1, j + 1, q[2]), at(i, j + 1, q[3]);
        // Both triangles of a quad go round the same way, counter-clockwise seen from outside, so
        // culling treats the two alike.
        const int corners[2][3] = {{0, 1, 2}, {0, 2, 3}};
        for (const auto& t : corners) {
          const float* a = q[t[0]];
          const float* b = q[t[1]];
          const float* e = q[t[2]];
          // The cross product of the two edges that leave a. With this corner order it points out
          // of the tube; it is brought to length 1 below, as lighting needs.
          float n[3] = {(b[1] - a[1]) * (e[2] - a[2]) - (b[2] - a[2]) * (e[1] - a[1]),
                        (b[2] - a[2]) * (e[0] - a[0]) - (b[0] - a[0]) * (e[2] - a[2]),
                        (b[0] - a[0]) * (e[1] - a[1]) - (b[1] - a[1]) * (e[0] - a[0])};
          const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
          for (float& x : n) x /= len;
          for (const float* p : {a, b, e}) inter.insert(inter.end(), {p[0], p[1], p[2], n[0], n[1], n[2]});
        }
      }
    // A triangle takes 18 floats, three vertices of six each. The coarse ring has 24 * 16 * 2 =
    // 768 triangles, the fine one 400 * 150 * 2 = 120000.
    const int32_t strips = static_cast<int32_t>(inter.size() / 18);
    std::vector<uint32_t> accum(static_cast<size_t>(strips));
    // Each triangle is a strip of its own with three vertices, so the totals go up in threes; this
    // makes the whole set one run of separate triangles.
    for (int32_t s = 0; s < strips; ++s) accum[static_cast<size_t>(s)] = static_cast<uint32_t>(3 * (s + 1));
    TvrTriStripSet set{};
    set.n_strips = strips;
    set.p_accum_set_size = accum.data();
    TvrStripAttributes sa{};
    sa.flags = TVR_ATT_NORMALS;
    sa.interleaved = inter.data();
    // Draws one picture from a fully rebuilt GL state and returns its pixels, so two calls can
    // differ only in cull_from. sent receives the number of triangles that reached GL.
    auto frame = [&](int64_t cull_from, GLuint* sent) {
      tvri_ogl_set_cull_ahead_from(cull_from);
      tvri_ogl_set_matrixd(d, GL_PROJECTION, TVRI_OGL_LOAD_IDENTITY, nullptr);
      // 200 to 150 pixels gives 4/3, which keeps the ring round in the window.
      const double aspect = double(W) / H;
      if (c.perspective)
        glFrustum(-c.size * aspect, c.size * aspect, -c.size, c.size, 0.1, 10);
      else
        glOrtho(-c.size * aspect, c.size * aspect, -c.size, c.size, -1.2, 1.2);
      tvri_ogl_set_matrixd(d, GL_MODELVIEW, TVRI_OGL_LOAD_IDENTITY, nullptr);
      // At distance 4 the ring lies between the near plane at 0.1 and the far plane at 10. At 0.3
      // the eye is close to its centre, so parts of it cross the near plane or lie behind the eye.
      if (c.perspective) glTranslated(0, 0, -c.distance);
      glRotated(63, 1, 0.3, 0);
      glScaled(0.9, 0.9, 0.9);  // rescaled normals, as a part's modelling scales them
      glViewport(0, 0, W, H);
      const float ambient[4] = {0.2f, 0.2f, 0.2f, 1}, white[4] = {1, 1, 1, 1}, light[4] = {0.3f, 0.4f, 1, 0};
      const float grey[4] = {0.6f, 0.5f, 0.4f, 1}, shine[4] = {0.8f, 0.8f, 0.8f, 1};
      glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
      glEnable(GL_LIGHTING);
      glEnable(GL_LIGHT0);
      // GL transforms a light's position by the modelview matrix in force when it is set. The
      // identity for that moment fixes the light to the eye, and popping brings the ring's own
      // matrix back.
      glPushMatrix();
      glLoadIdentity();
      glLightfv(GL_LIGHT0, GL_POSITION, light);
      glPopMatrix();
      glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
      glLightfv(GL_LIGHT0, GL_SPECULAR, white);
      glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, grey);
      glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, shine);
      glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 64);
      glFrontFace(c.front);
      glEnable(GL_DEPTH_TEST);
      glClearColor(0.1f, 0.2f, 0.3f, 1);
      glClearDepth(1);
      // glClear leaves the depth buffer alone while depth writes are off, so they are switched on
      // before it.
      glDepthMask(GL_TRUE);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      TvrRenderState* s = rs(w);
      s->lit_sides = c.lit_sides;
      s->device_change_bits = 0x1 | 0x800;
      // None of the cases has -1 sides, so the cached value differs from the wanted one and the
      // culling state is sent for each frame.
      d->lit_sides = -1;
      pad->ops.apply_state(pad, 0x1 | 0x20 | 0x800);
      GLuint query = 0;
      glGenQueries(1, &query);
      // The query counts primitives that reach GL, including those that GL itself culls or clips
      // later, so the difference between two frames is what the driver left out ahead.
      glBeginQuery(GL_PRIMITIVES_GENERATED, query);
      EXPECT_EQ(pad->ops.draw_polygon(pad, &set, &sa, 0), TVR_OK);
      glEndQuery(GL_PRIMITIVES_GENERATED);
      // Asking for the result waits until GL has finished counting.
      glGetQueryObjectuiv(query, GL_QUERY_RESULT, sent);
      glDeleteQueries(1, &query);
      std::vector<uint8_t> pixels(size_t(W) * H * 4);
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
      // Back to GL's default winding, since one case sets it to clockwise.
      glFrontFace(GL_CCW);
      EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
      return pixels;
    };
    GLuint all = 0, kept = 0;
    // The first frame's threshold lies far above any triangle count here, so the set is sent
    // whole; a threshold of 1 lets the leaving-out work on the same set.
    const std::vector<uint8_t> whole = frame(int64_t{1} << 40, &all), culled = frame(1, &kept);
    EXPECT_EQ(all, static_cast<GLuint>(strips));
    // Triangles were left out, not all.
    EXPECT_LT(kept, all);
    EXPECT_GT(kept, 0u);
    // Byte for byte, depth-tested and lit: one wrongly dropped triangle that shows would change a
    // pixel.
    EXPECT_TRUE(whole == culled);
    // The part is in the picture.
    size_t background = 0;
    // The first pixel, in a corner of the window, stands for the background. Of 30000 pixels fewer
    // than 27000 may match it, which keeps two empty pictures from passing as equal.
    for (size_t p = 0; p < whole.size(); p += 4) background += whole[p] == whole[0] && whole[p + 2] == whole[2];
    EXPECT_LT(background, whole.size() / 4 * 9 / 10);
    EXPECT_GT(background, 0u);
  }
  tvri_ogl_set_cull_ahead_from(1 << 14);
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
}

TEST_F(Opengl, ReadPixelsRectangles) {
  TvrWindow* w = window(1.0, 0.5);  // 100 x 50 pixels
  solid(w, 0x336699);
  struct Case {
    int32_t rect[4];
    int32_t width, height;
  };
  // Both corners belong to the rectangle: 0, 0 to 0, 0 is one pixel. The first case is cut to
  // columns 90 to 99 and rows 40 to 49, so 10 x 10; the second begins just past the last column
  // and gives an empty image.
  const Case kCases[] = {{{90, 40, 200, 80}, 10, 10}, {{100, 0, 120, 10}, 0, 0}, {{0, 0, 0, 0}, 1, 1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.rect[0]);
    TvrImage* image = nullptr;
    ASSERT_EQ(TvrImageCreate(&image), TVR_OK);
    EXPECT_EQ(tvri_ogl_read_pixels(w->driver_window, c.rect, image), 0);
    EXPECT_EQ(image->width, c.width);
    EXPECT_EQ(image->height, c.height);
    if (c.width) {
      // The low three bytes are the colour the window was cleared to.
      EXPECT_EQ(image->image[0], 0x20336699u);
    }
    TvrImageDelete(image);
  }
  TvrImage* whole = nullptr;
  ASSERT_EQ(TvrImageCreate(&whole), TVR_OK);
  // No rectangle means the whole window.
  EXPECT_EQ(tvri_ogl_read_pixels(w->driver_window, nullptr, whole), 0);
  EXPECT_EQ(whole->width, 100);
  EXPECT_EQ(whole->height, 50);
  TvrImageDelete(whole);
}

TEST_F(Opengl, ImagesWrittenIntoTheWindowReachFrontAndContext) {
  TvrWindow* w = window(1.0, 0.5);  // 100 x 50 pixels
  tvri_window* dw = w->driver_window;
  constexpr uint32_t kGround = 0x102030, kCorner = 0xFF8000, kFill = 0x0000A0;
  // A 4 x 3 image: the lower-left pixel orange, the rest blue; and the same
  // as palette indices.
  TvrImage* rgb = nullptr;
  ASSERT_EQ(TvrImageCreate(&rgb), TVR_OK);
  std::vector<uint32_t> px(12, kFill);
  px[0] = kCorner;
  ASSERT_EQ(TvrImageSetData(rgb, TVR_PIXEL_ARGB, 4, 3, px.data()), TVR_OK);
  TvrImage* mapped = nullptr;
  ASSERT_EQ(TvrImageCopy(rgb, &mapped), TVR_OK);
  const uint32_t palette[2] = {kFill, kCorner};
  // The copy is turned into a colour-mapped image by hand: the palette is attached, its size set,
  // and each pixel replaced by its index, 1 for the orange corner and 0 for the rest.
  mapped->format = 1;
  xar_from_buffer(palette, 2, sizeof(uint32_t), 16, &mapped->rgbs);
  mapped->num_rgbs = 2;
  for (int i = 0; i < 12; ++i) mapped->image[i] = i == 0 ? 1 : 0;

  struct Case {
    const char* name;
    TvrImage* image;
    int32_t x, y;
    std::vector<int32_t> rect;  // empty: the image's outline
    int32_t corner_x, corner_y;  // where the orange pixel lands; -1 nowhere
    int32_t columns, rows;       // of the written block
  };
  // Rectangles include both corners, so {1, 1, 3, 2} is 3 columns by 2 rows and leaves out the
  // orange pixel at (0, 0). At (98, 48) only columns 98 and 99 and rows 48 and 49 still lie in the
  // window, so 2 x 2 of the 4 x 3 pixels are written.
  const Case kCases[] = {
      {"true colour at (10, 5)", rgb, 10, 5, {}, 10, 5, 4, 3},
      {"colour-mapped at (0, 0)", mapped, 0, 0, {}, 0, 0, 4, 3},
      {"a sub-rectangle without the corner", rgb, 20, 20, {1, 1, 3, 2}, -1, -1, 3, 2},
      {"trimmed at the top right", rgb, 98, 48, {}, 98, 48, 2, 2},
      {"wholly outside", rgb, 200, 10, {}, -1, -1, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Repainted for each case, so that nothing of the block before is taken for the new one.
    solid(w, kGround);
    const int32_t* rect = c.rect.empty() ? nullptr : c.rect.data();
    EXPECT_EQ(tvri_window_write_image(tvriRef(dw), c.image, c.x, c.y, rect), 0);
    // gl_pixel() reads from the current context, so the window's own is made current after the
    // write.
    tvri_ogl_make_current(data(w));
    for (int y = 0; y < 50; ++y)
      for (int x = 0; x < 100; ++x) {
        const bool inside = x >= c.x && x < c.x + c.columns && y >= c.y && y < c.y + c.rows;
        const uint32_t want = !inside ? kGround : x == c.corner_x && y == c.corner_y ? kCorner : kFill;
        // The image must be both on the surface that the host shows and in GL's buffer; were it in
        // one of them only, a later read or swap would bring back the old picture.
        if (front(w, x, y) != want || gl_pixel(x, y) != want) {
          ADD_FAILURE() << "at " << x << ", " << y << ": front " << std::hex << front(w, x, y) << ", GL "
                        << gl_pixel(x, y) << ", wanted " << want;
          // Ends the outer loop as well, so one wrong block is reported once and not pixel by
          // pixel.
          y = 50;
          break;
        }
      }
  }
  // A rectangle with a negative corner is refused before the driver.
  const int32_t negative[4] = {-1, 0, 2, 2};
  EXPECT_EQ(tvri_window_write_image(tvriRef(dw), rgb, 0, 0, negative), 26);
  TvrImageDelete(mapped);
  TvrImageDelete(rgb);
}

TEST_F(Opengl, PartialClearsKeepTheScissorState) {
  TvrWindow* w = window(1.0, 0.5);
  TvrPad* pad = w->current;
  solid(w, 0x000000);
  w->background_color = 0xFF0000;
  // In window units the origin is the centre and the window is 1.0 wide, so -0.5 to 0.0 covers
  // pixel columns 0 to 49. Column 10 must turn red and column 90 stay black.
  const double left_half[4] = {-0.5, 0.0, -0.25, 0.25};  // x-from, x-to, y-from, y-to
  ASSERT_EQ(pad->ops.clear(pad, left_half, 1, 0.0), TVR_OK);
  glFlush();
  EXPECT_EQ(gl_pixel(10, 10), 0xFF0000u);
  EXPECT_EQ(gl_pixel(90, 10), 0x000000u);
  EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
  glEnable(GL_SCISSOR_TEST);
  // Four different numbers, none of which fits the cleared rectangle: a box left over from the
  // partial clear, or values put back in the wrong order, would show.
  glScissor(1, 2, 3, 4);
  ASSERT_EQ(pad->ops.clear(pad, left_half, 1, 0.0), TVR_OK);
  GLint box[4];
  glGetIntegerv(GL_SCISSOR_BOX, box);
  EXPECT_EQ(std::vector<GLint>(box, box + 4), (std::vector<GLint>{1, 2, 3, 4}));
  glDisable(GL_SCISSOR_TEST);
  // A depth clear without the needs-clear flag does nothing.
  w->needs_clear = 0;
  // Depth writes must be on for the plain glClear below to store 0.25. Finding 0.25 again after a
  // clear to 1.0 was asked for shows that the request was passed over.
  pad->ops.set_depth_write(pad, 1);
  glClearDepth(0.25);
  glClear(GL_DEPTH_BUFFER_BIT);
  pad->ops.clear(pad, nullptr, 2, 1.0);
  GLfloat depth = 0;
  glReadPixels(5, 5, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
  EXPECT_NEAR(depth, 0.25f, 1e-3);
  // A gradient: the first colour at the top, the second at the bottom.
  w->background_kind = 1;
  w->gradient_colors[0] = 0xFFFFFF;
  w->gradient_colors[1] = 0x000000;
  tvri_ogl_set_matrixd(data(w), GL_PROJECTION, TVRI_OGL_LOAD_IDENTITY, nullptr);
  // The projection spans the window's own units, 1.0 by 0.5 around the centre, and with the
  // identity as device transform the background fills the window exactly.
  glOrtho(-0.5, 0.5, -0.25, 0.25, -1, 1);
  rs(w)->device_transform = TvrM4x3{};
  tvrM4x3Identity(&rs(w)->device_transform);
  pad->ops.clear(pad, nullptr, 1, 0.0);
  glFlush();
  // Row 48 is next to the top and must be nearly white, row 1 next to the bottom and nearly black.
  // The limits leave room for the steps of the gradient.
  EXPECT_GT(gl_pixel(50, 48) & 0xFF, 0xE0u);
  EXPECT_LT(gl_pixel(50, 1) & 0xFF, 0x10u);
}

TEST_F(Opengl, ImageBackgroundsPaintTheWindow) {
  TvrWindow* w = window(1.0, 0.5);
  TvrPad* pad = w->current;
  // Left half red, right half blue, bytes red, green, blue, alpha.
  std::vector<uint32_t> px = {0xFF0000FFu, 0xFFFF0000u};
  TvrImage* image = nullptr;
  ASSERT_EQ(TvrImageCreate(&image), TVR_OK);
  ASSERT_EQ(TvrImageSetData(image, TVR_PIXEL_ABGR, 2, 1, px.data()), TVR_OK);
  ASSERT_EQ(TvrWindowSetBackgroundImage(w, image), TVR_OK);
  // The window's own image buffer needs the picture layer; the device
  // paints from the texture.
  w->background_kind = 2;
  tvri_ogl_set_matrixd(data(w), GL_PROJECTION, TVRI_OGL_LOAD_IDENTITY, nullptr);
  glOrtho(-0.5, 0.5, -0.25, 0.25, -1, 1);
  glViewport(0, 0, 100, 50);
  tvrM4x3Identity(&rs(w)->device_transform);
  pad->ops.clear(pad, nullptr, 1, 0.0);
  glFlush();
  EXPECT_EQ(gl_pixel(10, 25), 0xFF0000u);
  EXPECT_EQ(gl_pixel(90, 25), 0x0000FFu);
  TvrImageDelete(image);
}

TEST_F(Opengl, FramesShowAfterTheSwapAndDynamicDrawingRestores) {
  TvrWindow* w = window(1.0, 0.5);
  solid(w, 0x0000FF);
  EXPECT_EQ(front(w, 60, 40), 0x0000FFu);
  ASSERT_EQ(TvrWindowStartFrame(w), TVR_OK);
  ASSERT_EQ(w->current->activity, TVR_ACTIVITY_DRAW_BACKGROUND);
  // Starting the frame changed w->current to the background activity, and pixel_triangle() looks
  // it up when called, so the triangle goes to the back buffer.
  pixel_triangle(w, 0x00FF00);
  // Drawn into the back buffer: the host's front is unchanged.
  EXPECT_EQ(front(w, 5, 5), 0x0000FFu);
  ASSERT_EQ(TvrWindowEndFrame(w), TVR_OK);
  EXPECT_EQ(front(w, 5, 5), 0x00FF00u);

  // Dynamic drawing: the picture is saved, drawn over, and put back.
  ASSERT_EQ(TvrWindowStartDynamic(w), TVR_OK);
  pixel_triangle(w, 0xFF0000);
  EXPECT_EQ(front(w, 5, 5), 0xFF0000u);
  ASSERT_EQ(TvrWindowFlushDynamic(w), TVR_OK);
  // The second flush has nothing new to remove and must leave the restored picture as it is.
  ASSERT_EQ(TvrWindowFlushDynamic(w), TVR_OK);
  glFlush();
  EXPECT_EQ(front(w, 5, 5), 0x00FF00u);
  // Two neighbours in the upper-right corner, which no triangle covered, must agree: a saved
  // picture one column short would show here.
  EXPECT_EQ(front(w, 98, 48), front(w, 97, 48));
  ASSERT_EQ(TvrWindowEndDynamic(w), TVR_OK);
  EXPECT_EQ(w->words[0], -1);
  TvrPad* fg = w->current;
  // With dynamic drawing ended, a request to restore the static picture is refused.
  EXPECT_EQ(fg->ops.restore_static(fg), TVR_FAILED);
}

TEST_F(Opengl, ImagesFindTheirRasterPosition) {
  TvrWindow* w = window(1.0, 0.5);  // 100 x 50 pixels, 0.01 units a pixel
  TvrPad* pad = w->current;
  solid(w, 0x000000);
  // A space whose coordinates are the window's pixels.
  TvrSpaceFrame* f = w->current_frame;
  ASSERT_NE(f, nullptr);
  ASSERT_NE(f->record, nullptr);
  // The modelling matrix and its inverse are replaced together and the inverse marked valid, so
  // the two agree.
  tvrM4x3Identity(&f->modelling);
  tvrM4x3Identity(&f->inverse);
  f->inverse_valid = 1;
  const double box[4] = {0, 100, 0, 50};
  std::copy(box, box + 4, f->record->box);
  struct Case {
    const char* name;
    double x, y;
    TvrStatus rc;
    double dx, dy;
  };
  // In these coordinates a pixel of the window is 1 wide, but the image's size counts 0.01 units a
  // pixel, so 10 pixels are 0.1. An image at -50 ends at -49.9, outside; one at -0.05 ends at 0.05
  // and still shows. GL ignores drawing at a raster position outside the view, so that case starts
  // from the centre (50, 25) with an offset of -5005 and -1500 pixels.
  const Case kCases[] = {
      {"inside", 10, 10, TVR_OK, 0, 0},
      {"beyond the right edge", 150, 10, TVR_FAILED, 0, 0},
      {"ends before the left edge", -50, 10, TVR_FAILED, 0, 0},
      {"overlaps the left edge", -0.05, 10, TVR_OK, (-0.05 - 50) * 100, (10 - 25) * 100},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Preset to -1, so that an offset of 0 must have been written by the call.
    double p[3] = {c.x, c.y, 0}, offset[2] = {-1, -1};
    EXPECT_EQ(tvri_ogl_raster_offset(pad, 10, 10, p, offset), c.rc);
    if (c.rc == TVR_OK) {
      EXPECT_NEAR(offset[0], c.dx, 1e-6);
      EXPECT_NEAR(offset[1], c.dy, 1e-6);
    }
  }
  // Drawn at its raster position, bytes red, green, blue, alpha.
  tvri_ogl_window_data* d = data(w);
  tvri_ogl_set_matrixd(d, GL_PROJECTION, TVRI_OGL_LOAD_IDENTITY, nullptr);
  glOrtho(0, 100, 0, 50, -1, 1);
  tvri_ogl_set_matrixd(d, GL_MODELVIEW, TVRI_OGL_LOAD_IDENTITY, nullptr);
  glViewport(0, 0, 100, 50);
  std::vector<uint32_t> px(4, 0xFF00FF00u);  // green
  TvrImage* image = nullptr;
  ASSERT_EQ(TvrImageCreate(&image), TVR_OK);
  ASSERT_EQ(TvrImageSetData(image, TVR_PIXEL_ABGR, 2, 2, px.data()), TVR_OK);
  const double at[3] = {10, 10, 0};
  EXPECT_EQ(pad->ops.draw_image(pad, image, at, nullptr), TVR_OK);
  EXPECT_EQ(pad->ops.draw_image(pad, nullptr, at, nullptr), TVR_FAILED);
  glFlush();
  // The 2 x 2 image at (10, 10) covers columns and rows 10 and 11, so (11, 11) is its last pixel
  // and (12, 12) is already outside.
  EXPECT_EQ(gl_pixel(11, 11), 0x00FF00u);
  EXPECT_EQ(gl_pixel(12, 12), 0x000000u);
  TvrImageDelete(image);
}

TEST_F(Opengl, TexturesReadBack) {
  TvrWindow* w = window();
  tvri_ogl_window_data* d = data(w);
  tvri_ogl_make_current(d);
  // Mode 3 keeps textures as GL texture objects, and the checks with glIsTexture below need real
  // names.
  ASSERT_EQ(tvri_ogl_texture_download_mode(), 3);
  // A 4 x 4 image, red 200 everywhere (pixel type 2: bytes r, g, b, a).
  std::vector<uint32_t> pixels(16, 0xFF0000C8u);
  TvrImage* image = nullptr;
  ASSERT_EQ(TvrImageCreate(&image), TVR_OK);
  ASSERT_EQ(TvrImageSetData(image, TVR_PIXEL_ABGR, 4, 4, pixels.data()), TVR_OK);
  TvrTexplace* decal = nullptr;
  TvrTexplace* repeat = nullptr;
  ASSERT_EQ(TvrTexplaceCreate(&decal), TVR_OK);
  ASSERT_EQ(TvrTexplaceCreate(&repeat), TVR_OK);
  // Boundary type 2 is the decal placement and 0 the repeating one.
  decal->boundary_type = 2;
  repeat->boundary_type = 0;
  auto texels = [](GLuint name) {
    glBindTexture(GL_TEXTURE_2D, name);
    std::vector<uint32_t> out(16);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    return out;
  };
  GLuint decal_name = static_cast<GLuint>(tvri_ogl_define_texture_object(d, decal, 2, image));
  std::vector<uint32_t> t = texels(decal_name);
  int border = 0;
  // Decal makes the outermost texels transparent white. Of 16 texels the inner 2 x 2 stay, which
  // leaves 12, and index 5, the second texel of the second row, is the first of those that stay.
  for (int i = 0; i < 16; ++i) border += t[i] == 0x00FFFFFFu;
  EXPECT_EQ(border, 12);
  EXPECT_EQ(t[5], 0xFF0000C8u);
  EXPECT_EQ(image->image[0], 0xFF0000C8u) << "the image's own pixels come back";
  // The intensity texel: red 200 becomes grey 50 with alpha 200.
  GLuint intensity = static_cast<GLuint>(tvri_ogl_define_texture_object(d, repeat, 0, image));
  EXPECT_EQ(texels(intensity)[0], 0xC8323232u);
  // Kind 4 under decal shares handle 0 with kind 1.
  GLuint kind4 = static_cast<GLuint>(tvri_ogl_define_texture_object(d, decal, 4, image));
  // Defining the same handle again returns the name already made, so the two calls give one
  // texture.
  EXPECT_EQ(static_cast<GLuint>(tvri_ogl_define_texture_object(d, decal, 1, image)), kind4);
  EXPECT_NE(kind4, decal_name);
  for (GLuint n : {decal_name, intensity, kind4}) EXPECT_TRUE(glIsTexture(n));
  // Replacing the pixels releases every name.
  ASSERT_EQ(TvrImageSetData(image, TVR_PIXEL_ABGR, 4, 4, pixels.data()), TVR_OK);
  for (GLuint n : {decal_name, intensity, kind4}) EXPECT_FALSE(glIsTexture(n));
  // Not only the GL names must go but also the image's record for this share group, or a later
  // draw would bind a deleted name.
  EXPECT_EQ(tvri_ogl_texture_record_of(image, d->share_group), nullptr);
  TvrImageDelete(image);

  struct Mode {
    const char* value;
    int32_t mode;
  };
  // The value is compared with regard to case, so DISPLAYLISTS is not recognised and gives the
  // default mode 3.
  for (const Mode& c : {Mode{"download", 1}, Mode{"displaylists", 2}, Mode{"textureobject", 3},
                        Mode{"DISPLAYLISTS", 3}}) {
    SCOPED_TRACE(c.value);
    Env env("_OGL_TEXTURE_DOWNLOAD_MODE", c.value);
    // The mode is read once and kept, so it must be forgotten after the variable changes. The
    // reset after the loop does the same once the last Env has put the variable back.
    tvri_ogl_test_reset_texture_mode();
    EXPECT_EQ(tvri_ogl_texture_download_mode(), c.mode);
  }
  tvri_ogl_test_reset_texture_mode();
}

TEST_F(Opengl, TexturePassesBlendAroundTheWhiteTexture) {
  auto [w, pad, d, s] = fresh_state();
  s->blend_mode = 1;
  pad->ops.apply_state(pad, 0x1000);
  ASSERT_EQ(d->blend_state, 1);
  // Pass 1 draws without blending and binds the window's white texture, which exists from here on.
  EXPECT_EQ(pad->ops.set_cur_texplace(pad, 1), TVR_OK);
  EXPECT_EQ(d->blend_state, 0);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  ASSERT_NE(d->white_texture_image, nullptr);
  EXPECT_EQ(d->current_texture, d->white_texture_image);
  // Pass 2 blends over what pass 1 left in the depth buffer, so it must not write depth itself.
  EXPECT_EQ(pad->ops.set_cur_texplace(pad, 2), TVR_OK);
  EXPECT_EQ(d->blend_state, 1);
  GLboolean depth_writes = GL_TRUE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_writes);
  EXPECT_FALSE(depth_writes);
  EXPECT_EQ(pad->ops.set_cur_texplace(pad, 6), TVR_OK);
  GLint src = 0, dst = 0;
  glGetIntegerv(GL_BLEND_SRC, &src);
  glGetIntegerv(GL_BLEND_DST, &dst);
  EXPECT_EQ(src, GL_ONE);
  EXPECT_EQ(dst, GL_ONE);
  // Cleared first, so that the bit found after pass 7 was set by that pass. It has the blend state
  // sent again, since the passes changed blending outside the render state.
  s->device_change_bits &= ~0x1000u;
  EXPECT_EQ(pad->ops.set_cur_texplace(pad, 7), TVR_OK);
  EXPECT_NE(s->device_change_bits & 0x1000, 0u);
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_writes);
  EXPECT_TRUE(depth_writes);
  // The textured passes bind the first entry of the subset mask, the back
  // list's when its mask is set; no entry is an error.
  testing::internal::CaptureStdout();
  EXPECT_EQ(pad->ops.set_cur_texplace(pad, 0), TVR_FAILED);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("GSV Error with subset masks"),
            std::string::npos);
  std::vector<uint32_t> pixels(16, 0xFF00C800u);
  TvrImage* image = nullptr;
  TvrTexture* front = nullptr;
  TvrTexture* back = nullptr;
  TvrTexplace* placement = nullptr;
  ASSERT_EQ(TvrImageCreate(&image), TVR_OK);
  ASSERT_EQ(TvrImageSetData(image, TVR_PIXEL_ABGR, 4, 4, pixels.data()), TVR_OK);
  ASSERT_EQ(TvrTextureCreate(&front), TVR_OK);
  ASSERT_EQ(TvrTextureCreate(&back), TVR_OK);
  ASSERT_EQ(TvrTextureSetImage(front, image), TVR_OK);
  ASSERT_EQ(TvrTextureSetImage(back, image), TVR_OK);
  ASSERT_EQ(TvrTexplaceCreate(&placement), TVR_OK);
  // The layer sits at index 2, so its mask is 1 << 2 = 0x4. texture_select[1] belongs to the front
  // list and texture_select[0] to the back list.
  s->front_textures[2] = TvrTextureLayer{placement, front, 1};
  s->back_textures[0] = TvrTextureLayer{placement, back, 1};
  s->texture_select[1] = 0x4;
  EXPECT_EQ(pad->ops.set_cur_texplace(pad, 3), TVR_OK);
  EXPECT_EQ(d->current_texture, front);
  // The front mask is still set, so this also shows that the back list goes first when both have
  // an entry.
  s->texture_select[0] = 0x1;
  EXPECT_EQ(pad->ops.set_cur_texplace(pad, 4), TVR_OK);
  EXPECT_EQ(d->current_texture, back);
  s->texture_select[0] = s->texture_select[1] = 0;
  s->front_textures[2] = s->back_textures[0] = TvrTextureLayer{};
  // The render state and the window's data still point at the objects deleted below, so these
  // pointers are cleared first and nothing compares with or binds a freed texture later.
  d->current_texplace = d->current_texture = nullptr;
  TvrTextureDelete(front);
  TvrTextureDelete(back);
  TvrTexplaceDelete(placement);
  TvrImageDelete(image);
  // The library's end takes the window and its white texture.
}

TEST(OpenglStereo, OfferedFormatsCannotBeSet) {
  fresh_layers();
  tvri_ogl_register();
  // Installed before the library starts, since the formats are chosen during the start. Format 1
  // offers stereo; format 2 has double buffering and GDI, so a usable pair exists without it.
  wgl_test_set_formats({format(kDbl | PFD_STEREO, 24), format(kDbl | kGdi, 24)});
  TempCwd cwd;
  itvrDeviceRegister();
  ASSERT_EQ(itvrLibraryStart("zomtest", 0), TVR_OK);
  ASSERT_EQ(tvri_get_graphics_type(), TVR_GTYPE_OPENGL);
  TvrWindow* w = nullptr;
  ASSERT_EQ(TvrWindowCreate(&w, 0, 1.0, 1.0, 0, 0, 0), TVR_OK);
  const TvriWindowRef dw = tvriRef(w->driver_window);
  EXPECT_EQ(tvri_window_has_stereo_driver(dw), 1);
  // The driver goes by the format table here and says yes; the refusal comes only when the format
  // is set on a window.
  EXPECT_EQ(tvri_window_stereo_available(dw), 1);
  // The wgl layer serves no stereo: switching on fails, the window keeps
  // drawing double-buffered.
  testing::internal::CaptureStdout();
  EXPECT_EQ(TvrScreenWindowSetColorMode(w, 1), TVR_NOT_SUPPORTED);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("SetPixelFormat failed"), std::string::npos);
  EXPECT_EQ(w->stereo, 0);
  EXPECT_EQ(tvri_window_draw_left_eye(dw), 0);
  // Nothing of the refused stereo drawable is kept: the double one is current.
  tvri_ogl_window_data* d = tvri_ogl_data(w->driver_window);
  ASSERT_NE(d, nullptr);
  // The failed attempt must leave the stereo entry unused and the canvas without a child window,
  // or a later switch would take up a half-made drawable.
  EXPECT_EQ(d->gl_windows.windows[TVRI_OGL_STEREO], TVRI_OGL_UNUSED);
  EXPECT_EQ(d->cur_hwnd, d->gl_windows.windows[TVRI_OGL_DOUBLE]);
  EXPECT_EQ(d->cur_hglrc, d->gl_windows.contexts[TVRI_OGL_DOUBLE]);
  EXPECT_EQ(w32_get_window(d->w32.canvas, GW_CHILD), 0u);
  testing::internal::CaptureStdout();
  // The same failure once more, one level lower, to see that this function clears up after itself
  // and does not rely on its caller.
  EXPECT_EQ(tvri_ogl_create_stereo_window(w->driver_window, d->w32.canvas, &d->gl_windows, nullptr),
            TVR_NOT_SUPPORTED);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(w32_get_window(d->w32.canvas, GW_CHILD), 0u);
  // Switching off is always possible and keeps the double drawable.
  EXPECT_EQ(tvri_ogl_set_stereo(w->driver_window, 0), 0);
  EXPECT_EQ(d->cur_hwnd, d->gl_windows.windows[TVRI_OGL_DOUBLE]);
  {
    Env env("TVR_DEBUG_NO_STEREO", "1");
    // The variable also works on a window that already exists and had answered 1 before.
    EXPECT_EQ(tvri_window_stereo_available(dw), 0);
    EXPECT_EQ(TvrScreenWindowSetColorMode(w, 1), TVR_NOT_SUPPORTED);
  }
  // This test has no fixture, so it clears the leftover status and ends the library itself, in the
  // order the fixture's TearDown uses.
  if (tvrGetStatus() != TVR_OK && tvrGetStatus() <= 2000) tvrSetStatus(TVR_OK, nullptr);
  EXPECT_EQ(TvrLibraryTerminate(), TVR_OK);
  fresh_layers();
}

TEST(OpenglFallback, NoUsablePairGivesTheGdiType) {
  fresh_layers();
  tvri_ogl_register();
  // The single format has no depth and is turned down, so OpenGL was asked for but cannot be
  // served.
  wgl_test_set_formats({format(kDbl, 0)});
  int32_t count = -1;
  tvri_set_graphics_type(TVR_GTYPE_OPENGL);
  // The GDI driver is not built: its type answers no table.
  EXPECT_EQ(toolkit_get_display_func(&count), nullptr);
  EXPECT_EQ(tvri_get_graphics_type(), TVR_GTYPE_WIN32_GDI);
  // The type was set by hand without a library start, so it is also taken back by hand.
  tvri_set_graphics_type(TVR_GTYPE_NO_GRAPHICS);
  fresh_layers();
}

TEST(OpenglFallback, StartWithoutAUsablePairGoesOnWithoutTheDriver) {
  fresh_layers();
  tvri_ogl_register();
  wgl_test_set_formats({});
  TempCwd cwd;
  testing::internal::CaptureStdout();
  itvrDeviceRegister();
  // A missing driver does not fail the start: the library comes up with no graphics type, and it
  // must also end normally below.
  ASSERT_EQ(itvrLibraryStart("zomtest", 0), TVR_OK);
  const std::string out = testing::internal::GetCapturedStdout();
  // OpenGL handed over to WIN32_GDI, whose driver is not in this build.
  EXPECT_NE(out.find("Graphics type 'WIN32_GDI' is not available"), std::string::npos) << out;
  EXPECT_EQ(tvri_get_graphics_type(), TVR_GTYPE_NO_GRAPHICS);
  EXPECT_EQ(TvrLibraryTerminate(), TVR_OK);
  fresh_layers();
}

TEST(OpenglFallback, WindowCreationFailsCleanly) {
  struct Case {
    const char* name;
    // refuse_set makes the layer turn down the format when it is set on a window; forget_choice
    // wipes the configuration that the start had filled in.
    bool refuse_set;
    bool forget_choice;
  };
  const Case kCases[] = {{"the format cannot be set", true, false},
                         {"the configuration is not ready", false, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    fresh_layers();
    tvri_ogl_register();
    TempCwd cwd;
    itvrDeviceRegister();
    ASSERT_EQ(itvrLibraryStart("zomtest", 0), TVR_OK);
    ASSERT_EQ(tvri_get_graphics_type(), TVR_GTYPE_OPENGL);
    std::vector<WglFormat> formats = wgl_default_formats();
    // Entry 0 is format 1, which the choice takes from the default table for double buffering, so
    // the refusal hits the format that the new window uses.
    formats[0].refuse_set = c.refuse_set;
    wgl_test_set_formats(formats);
    // Done after the start, so the library is running with OpenGL and only the creation of the
    // window meets the missing configuration.
    if (c.forget_choice) tvri_ogl_test_reset_config();
    testing::internal::CaptureStdout();
    TvrWindow* w = nullptr;
    EXPECT_EQ(TvrWindowCreate(&w, 0, 1.0, 1.0, 0, 0, 0), TVR_FAILED);
    testing::internal::GetCapturedStdout();
    // A failed creation must not hand out a window, and the library must still end normally with
    // nothing left of the attempt.
    EXPECT_EQ(w, nullptr);
    if (tvrGetStatus() != TVR_OK && tvrGetStatus() <= 2000) tvrSetStatus(TVR_OK, nullptr);
    EXPECT_EQ(TvrLibraryTerminate(), TVR_OK);
  }
  fresh_layers();
}

}  // namespace
