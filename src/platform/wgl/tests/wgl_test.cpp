// Pixel formats, contexts, shared lists and buffers over OSMesa, drawn with
// real GL and read back from the window surfaces.
#include "platform/wgl/wgl.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/win32/win32_surface.h"

// Mesa keeps driver state for the life of the process; what it still holds
// at exit is its own, not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libOSMesa.so\nleak:libLLVM\n"; }

namespace {

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;

class Wgl : public ::testing::Test {
 protected:
  void SetUp() override {
    wgl_test_reset();
    w32_test_reset();
    WNDCLASSA wc{};
    wc.lpfnWndProc = w32_def_window_proc;
    wc.lpszClassName = "GL";
    ASSERT_NE(w32_register_class(&wc), 0);
  }
  void TearDown() override {
    wgl_test_reset();
    w32_test_reset();
  }
  // A window of w x h client pixels with the given format set.
  HDC window(int w, int h, int format, HWND* out = nullptr) {
    HWND hwnd = w32_create_window_ex(0, "GL", "", WS_POPUP, 0, 0, w, h, 0, 0, 0, nullptr);
    HDC dc = w32_get_dc(hwnd);
    if (format) {
      EXPECT_TRUE(wgl_set_pixel_format(dc, format, nullptr));
    }
    if (out) *out = hwnd;
    return dc;
  }
  static void clear(float r, float g, float b) {
    glClearColor(r, g, b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  static void scissor_clear(int x, int y, int w, int h, float r, float g, float b) {
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, w, h);
    clear(r, g, b);
    glDisable(GL_SCISSOR_TEST);
  }
  static uint32_t gl_pixel(int x, int y) {
    GLubyte px[4];
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    return static_cast<uint32_t>(px[0]) << 16 | px[1] << 8 | px[2];
  }
  static uint32_t at(HDC dc, int x, int y) { return w32_surface_pixel(w32_window_from_dc(dc), x, y); }
};

PIXELFORMATDESCRIPTOR pfd(uint32_t flags, int depth, int stencil = 0) {
  PIXELFORMATDESCRIPTOR p{};
  p.nSize = sizeof p;
  p.nVersion = 1;
  p.dwFlags = flags;
  p.iPixelType = PFD_TYPE_RGBA;
  p.cColorBits = 32;
  p.cDepthBits = static_cast<uint8_t>(depth);
  p.cStencilBits = static_cast<uint8_t>(stencil);
  return p;
}

constexpr uint32_t kGL = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL;

TEST_F(Wgl, TheDefaultTableOffersADoubleAndAGdiSingleBufferedFormat) {
  HDC dc = window(8, 8, 0);
  PIXELFORMATDESCRIPTOR d{};
  ASSERT_EQ(wgl_describe_pixel_format(dc, 1, sizeof d, &d), 2);
  EXPECT_EQ(d.nSize, 40);
  EXPECT_TRUE(d.dwFlags & PFD_DOUBLEBUFFER);
  EXPECT_TRUE(d.dwFlags & PFD_SUPPORT_OPENGL);
  EXPECT_EQ(d.cDepthBits, 24);
  EXPECT_EQ(d.cStencilBits, 8);
  ASSERT_EQ(wgl_describe_pixel_format(dc, 2, sizeof d, &d), 2);
  EXPECT_FALSE(d.dwFlags & PFD_DOUBLEBUFFER);
  EXPECT_TRUE(d.dwFlags & PFD_SUPPORT_GDI);
  EXPECT_EQ(wgl_describe_pixel_format(dc, 3, sizeof d, &d), 0);
  EXPECT_EQ(wgl_describe_pixel_format(dc, 0, sizeof d, &d), 0);
  EXPECT_EQ(wgl_describe_pixel_format(dc, 1, 20, &d), 0);  // too small a descriptor
  EXPECT_EQ(wgl_describe_pixel_format(dc, 1, 0, nullptr), 2);
  EXPECT_EQ(wgl_describe_pixel_format(4242, 1, sizeof d, &d), 0);

  struct Case {
    const char* name;
    PIXELFORMATDESCRIPTOR request;
    int chosen;
  } cases[] = {
      {"double-buffered", pfd(kGL | PFD_DOUBLEBUFFER, 24), 1},
      {"single with GDI", pfd(kGL | PFD_SUPPORT_GDI, 16), 2},
      {"either", pfd(kGL | PFD_DOUBLEBUFFER_DONTCARE, 0), 1},
      {"too deep: best effort", pfd(kGL | PFD_DOUBLEBUFFER, 32), 1},
      {"stereo", pfd(kGL | PFD_DOUBLEBUFFER | PFD_STEREO, 24), 0},
      {"GDI and double-buffered", pfd(kGL | PFD_SUPPORT_GDI | PFD_DOUBLEBUFFER, 24), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(wgl_choose_pixel_format(dc, &c.request), c.chosen);
  }
}

TEST_F(Wgl, FormatsAreSetOncePerWindowAndStereoOrMarkedOnesFail) {
  std::vector<WglFormat> table = {
      {pfd(kGL | PFD_DOUBLEBUFFER | PFD_STEREO, 24), false},
      {pfd(kGL | PFD_DOUBLEBUFFER, 24), true},
      {pfd(kGL | PFD_DOUBLEBUFFER, 16), false},
  };
  wgl_test_set_formats(table);
  HDC dc = window(8, 8, 0);
  PIXELFORMATDESCRIPTOR d{};
  ASSERT_EQ(wgl_describe_pixel_format(dc, 1, sizeof d, &d), 3);
  EXPECT_TRUE(d.dwFlags & PFD_STEREO);
  PIXELFORMATDESCRIPTOR stereo = pfd(kGL | PFD_DOUBLEBUFFER | PFD_STEREO, 24);
  EXPECT_EQ(wgl_choose_pixel_format(dc, &stereo), 1);
  EXPECT_EQ(wgl_get_pixel_format(dc), 0);
  EXPECT_FALSE(wgl_set_pixel_format(dc, 1, &d));  // no stereo
  EXPECT_EQ(w32_get_last_error(), ERROR_INVALID_PIXEL_FORMAT);
  EXPECT_FALSE(wgl_set_pixel_format(dc, 2, &d));  // marked by the test
  EXPECT_FALSE(wgl_set_pixel_format(dc, 4, &d));
  EXPECT_EQ(wgl_create_context(dc), 0u);  // no format yet
  ASSERT_TRUE(wgl_set_pixel_format(dc, 3, &d));
  EXPECT_EQ(wgl_get_pixel_format(dc), 3);
  EXPECT_FALSE(wgl_set_pixel_format(dc, 3, &d));  // once per window
  HDC memory = w32_create_compatible_dc(dc);
  EXPECT_FALSE(wgl_set_pixel_format(memory, 3, &d));  // windows only
  w32_delete_dc(memory);

  wgl_test_set_formats({});
  EXPECT_EQ(wgl_describe_pixel_format(dc, 1, sizeof d, &d), 0);
}

TEST_F(Wgl, SingleBufferedDrawingLandsOnTheWindowSurface) {
  HDC dc = window(32, 16, 2);
  HGLRC rc = wgl_create_context(dc);
  ASSERT_NE(rc, 0u);
  ASSERT_TRUE(wgl_make_current(dc, rc));
  EXPECT_EQ(wgl_get_current_context(), rc);
  EXPECT_EQ(wgl_get_current_dc(), dc);
  EXPECT_EQ(wgl_get_draw_buffer(), static_cast<GLenum>(GL_FRONT));
  EXPECT_NE(glGetString(GL_RENDERER), nullptr);
  clear(1, 0, 0);
  scissor_clear(0, 0, 4, 2, 0, 0, 1);  // GL's bottom-left corner
  glFinish();
  EXPECT_EQ(at(dc, 0, 0), kRed);
  EXPECT_EQ(at(dc, 0, 15), kBlue);  // the window's last row
  EXPECT_EQ(at(dc, 3, 14), kBlue);
  EXPECT_EQ(at(dc, 4, 15), kRed);
  EXPECT_EQ(gl_pixel(0, 0), kBlue);
  EXPECT_FALSE(wgl_draw_buffer(GL_BACK));  // single-buffered
  EXPECT_TRUE(wgl_swap_buffers(dc));
  ASSERT_TRUE(wgl_make_current(0, 0));
  EXPECT_EQ(wgl_get_current_context(), 0u);
  EXPECT_TRUE(wgl_delete_context(rc));
}

TEST_F(Wgl, AFrameShowsOnlyAfterTheSwap) {
  HDC dc = window(16, 16, 1);
  HGLRC rc = wgl_create_context(dc);
  ASSERT_TRUE(wgl_make_current(dc, rc));
  EXPECT_EQ(wgl_get_draw_buffer(), static_cast<GLenum>(GL_BACK));
  clear(0, 1, 0);
  glFinish();
  EXPECT_EQ(at(dc, 8, 8), 0u);  // still the old front
  EXPECT_EQ(gl_pixel(8, 8), kGreen);
  ASSERT_TRUE(wgl_swap_buffers(dc));
  EXPECT_EQ(at(dc, 8, 8), kGreen);
  // The back buffer keeps its picture after the copy, and the front can be
  // drawn and read directly.
  ASSERT_TRUE(wgl_draw_buffer(GL_FRONT_LEFT));
  EXPECT_EQ(gl_pixel(8, 8), kGreen);
  scissor_clear(0, 0, 16, 8, 0, 0, 1);
  glFinish();
  EXPECT_EQ(at(dc, 8, 12), kBlue);
  EXPECT_EQ(at(dc, 8, 3), kGreen);
  ASSERT_TRUE(wgl_draw_buffer(GL_BACK_RIGHT));  // eyes map to the same buffers
  EXPECT_EQ(gl_pixel(8, 0), kGreen);  // the back was not touched
  EXPECT_FALSE(wgl_draw_buffer(GL_LEFT));
  EXPECT_FALSE(wgl_draw_buffer(GL_FRONT_AND_BACK));
  EXPECT_EQ(wgl_get_draw_buffer(), static_cast<GLenum>(GL_BACK));
  wgl_make_current(0, 0);
  EXPECT_FALSE(wgl_draw_buffer(GL_FRONT));  // no current context
}

// Whichever way a buffer switch loads the framebuffer (a clear for a block
// of one value, nothing for a front that is the swapped back, the pixels
// otherwise), GL then holds the block exactly, alpha included.
TEST_F(Wgl, EveryBufferSwitchLoadsTheBlockExactly) {
  const int w = 16, h = 12;
  HWND hwnd = 0;
  HDC dc = window(w, h, 1, &hwnd);
  HGLRC rc = wgl_create_context(dc);
  auto framebuffer = [&] {
    glFinish();
    std::vector<uint32_t> rows(static_cast<size_t>(w) * h), top_down;
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, rows.data());
    for (int y = h - 1; y >= 0; --y)
      top_down.insert(top_down.end(), rows.begin() + y * w, rows.begin() + (y + 1) * w);
    return top_down;
  };
  auto front = [&] { return w32_surface_block(hwnd)->pixels; };
  // The fresh back block is all zeros.
  ASSERT_TRUE(wgl_make_current(dc, rc));
  EXPECT_EQ(framebuffer(), std::vector<uint32_t>(static_cast<size_t>(w) * h, 0u));
  clear(0, 1, 0);
  glEnable(GL_SCISSOR_TEST);
  glScissor(2, 2, 5, 4);
  glClearColor(1, 0, 0, 0.5f);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  const std::vector<uint32_t> back = framebuffer();
  ASSERT_TRUE(wgl_swap_buffers(dc));
  ASSERT_TRUE(wgl_draw_buffer(GL_FRONT));
  EXPECT_EQ(framebuffer(), front());
  EXPECT_EQ(front()[0] & 0xFFFFFF, kGreen);
  ASSERT_TRUE(wgl_draw_buffer(GL_BACK));
  EXPECT_EQ(framebuffer(), back);
  // GDI draws on the front meanwhile.
  RECT r{0, 0, 3, 3};
  HBRUSH blue = w32_create_solid_brush(W32_RGB(0, 0, 255));
  ASSERT_TRUE(w32_fill_rect(dc, &r, blue));
  ASSERT_TRUE(wgl_draw_buffer(GL_FRONT));
  EXPECT_EQ(framebuffer(), front());
  EXPECT_EQ(gl_pixel(1, h - 2), kBlue);
  // Drawn on after a swap, the back no longer holds the front's pixels.
  ASSERT_TRUE(wgl_draw_buffer(GL_BACK));
  ASSERT_TRUE(wgl_swap_buffers(dc));
  scissor_clear(0, 0, 4, 4, 1, 1, 0);
  ASSERT_TRUE(wgl_draw_buffer(GL_FRONT));
  EXPECT_EQ(framebuffer(), front());
  wgl_make_current(0, 0);
  wgl_delete_context(rc);
  w32_delete_object(blue);
}

TEST_F(Wgl, GdiAndGlDrawingMixOnTheFront) {
  HDC dc = window(20, 20, 2);
  HGLRC rc = wgl_create_context(dc);
  ASSERT_TRUE(wgl_make_current(dc, rc));
  clear(0, 0, 1);  // not finished: GDI must see it first
  RECT r{0, 0, 5, 5};
  HBRUSH red = w32_create_solid_brush(W32_RGB(255, 0, 0));
  ASSERT_TRUE(w32_fill_rect(dc, &r, red));
  EXPECT_EQ(at(dc, 10, 10), kBlue);
  EXPECT_EQ(at(dc, 2, 2), kRed);
  // GL reads and keeps what GDI drew.
  EXPECT_EQ(gl_pixel(2, 17), kRed);
  scissor_clear(15, 0, 5, 5, 0, 1, 0);
  glFinish();
  EXPECT_EQ(at(dc, 2, 2), kRed);
  EXPECT_EQ(at(dc, 17, 17), kGreen);
  // GL state the load goes through is left as the drawing set it.
  glEnable(GL_DEPTH_TEST);
  glPixelZoom(2.0f, 3.0f);
  w32_fill_rect(dc, &r, red);
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  GLfloat zoom = 0;
  glGetFloatv(GL_ZOOM_Y, &zoom);
  EXPECT_EQ(zoom, 3.0f);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  wgl_make_current(0, 0);
  wgl_delete_context(rc);
  w32_delete_object(red);
}

// Windows of one size, each with its own context, all asking OSMesa for the
// same colour, depth and stencil formats. A context's framebuffer must never
// show another window's picture: however the contexts alternate, each window
// keeps its own front and back, read after switching, redrawn in part over
// what its buffer held, and swapped.
TEST_F(Wgl, SameSizeWindowsKeepTheirOwnPicturesAsContextsAlternate) {
  const int w = 12, h = 8;
  using Picture = std::vector<uint32_t>;  // RGB, rows top down
  auto solid = [&](uint32_t v) { return Picture(static_cast<size_t>(w) * h, v); };
  auto gl_picture = [&] {
    Picture p;
    for (int y = h - 1; y >= 0; --y)
      for (int x = 0; x < w; ++x) p.push_back(gl_pixel(x, y));
    return p;
  };
  auto surface = [&](HDC dc) {
    Picture p;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) p.push_back(at(dc, x, y));
    return p;
  };
  // Colours of eight corners of the RGB cube, by number.
  auto rgb = [](int n) { return (n & 4 ? 0xFF0000u : 0) | (n & 2 ? 0x00FF00u : 0) | (n & 1 ? 0x0000FFu : 0); };
  struct View {
    HDC dc;
    HGLRC rc;
    bool double_buffered;
    Picture front, back;  // what each buffer should hold
  };
  std::vector<View> views;
  // Two double-buffered windows and two single-buffered ones; OSMesa sees
  // the same colour, depth and stencil formats for all four.
  for (int format : {1, 1, 2, 2}) {
    HDC dc = window(w, h, format);
    HGLRC rc = wgl_create_context(dc);
    ASSERT_NE(rc, 0u);
    views.push_back(View{dc, rc, format == 1, solid(0), solid(0)});
  }
  auto check_surfaces = [&] {
    for (size_t i = 0; i < views.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(surface(views[i].dc), views[i].front);
    }
  };
  auto shown = [](View& v) -> Picture& { return v.double_buffered ? v.back : v.front; };

  for (size_t i = 0; i < views.size(); ++i) {
    View& v = views[i];
    ASSERT_TRUE(wgl_make_current(v.dc, v.rc));
    const uint32_t colour = rgb(static_cast<int>(i) + 1);
    clear((colour >> 16) / 255.0f, ((colour >> 8) & 0xFF) / 255.0f, (colour & 0xFF) / 255.0f);
    shown(v) = solid(colour);
    ASSERT_TRUE(wgl_swap_buffers(v.dc));
    v.front = shown(v);
  }
  check_surfaces();

  for (int round = 0; round < 3; ++round) {
    for (size_t i = 0; i < views.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "round " << round << ", window " << i);
      View& v = views[i];
      ASSERT_TRUE(wgl_make_current(v.dc, v.rc));
      EXPECT_EQ(gl_picture(), shown(v));
      // A buffer switch loads the block again; one round redraws right
      // after making current, on what the framebuffer holds then.
      if (v.double_buffered && round != 1) {
        ASSERT_TRUE(wgl_draw_buffer(GL_FRONT));
        EXPECT_EQ(gl_picture(), v.front);
        ASSERT_TRUE(wgl_draw_buffer(GL_BACK));
        EXPECT_EQ(gl_picture(), v.back);
      }
      // Redraw one column band of GL rows 1..3 (window rows h-4..h-2),
      // keeping the rest of what the buffer held.
      const int x0 = (round * 4 + static_cast<int>(i)) % (w - 2);
      const uint32_t colour = rgb(7 - (round + static_cast<int>(i)) % 7);
      scissor_clear(x0, 1, 2, 3, (colour >> 16) / 255.0f, ((colour >> 8) & 0xFF) / 255.0f,
                    (colour & 0xFF) / 255.0f);
      Picture& p = shown(v);
      for (int y = h - 4; y <= h - 2; ++y)
        for (int x = x0; x < x0 + 2; ++x) p[static_cast<size_t>(y) * w + x] = colour;
      EXPECT_EQ(gl_picture(), p);
      ASSERT_TRUE(wgl_swap_buffers(v.dc));
      v.front = p;
      check_surfaces();
    }
  }
  wgl_make_current(0, 0);
  check_surfaces();
  for (View& v : views) EXPECT_TRUE(wgl_delete_context(v.rc));
}

TEST_F(Wgl, ListsAndTexturesAreSharedWhenTakenAtFirstUse) {
  HDC a = window(8, 8, 1), b = window(8, 8, 1), c = window(8, 8, 1);
  HGLRC ra = wgl_create_context(a), rb = wgl_create_context(b), rc = wgl_create_context(c);
  ASSERT_TRUE(wgl_make_current(a, ra));
  GLuint list = glGenLists(1);
  glNewList(list, GL_COMPILE);
  glEndList();
  GLuint tex = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  const uint32_t texel = 0xFFFFFFFF;
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &texel);
  EXPECT_FALSE(wgl_share_lists(ra, ra));
  ASSERT_TRUE(wgl_share_lists(ra, rb));
  EXPECT_FALSE(wgl_share_lists(rb, ra));  // ra already made its lists
  EXPECT_FALSE(wgl_share_lists(rc, rb));  // rb shares already
  ASSERT_TRUE(wgl_make_current(b, rb));
  EXPECT_TRUE(glIsList(list));
  EXPECT_TRUE(glIsTexture(tex));
  ASSERT_TRUE(wgl_make_current(c, rc));  // made without sharing
  EXPECT_FALSE(glIsList(list));
  EXPECT_FALSE(wgl_share_lists(ra, rc));  // too late: rc's lists exist
  wgl_make_current(0, 0);
  for (HGLRC r : {ra, rb, rc}) EXPECT_TRUE(wgl_delete_context(r));
}

TEST_F(Wgl, MakeCurrentChecksFormatsThreadsAndWindows) {
  HDC one = window(8, 8, 1), two = window(8, 8, 2), none = window(8, 8, 0);
  HGLRC r1 = wgl_create_context(one);
  EXPECT_FALSE(wgl_make_current(two, r1));
  EXPECT_EQ(w32_get_last_error(), ERROR_INVALID_PIXEL_FORMAT);
  EXPECT_FALSE(wgl_make_current(none, r1));
  EXPECT_FALSE(wgl_make_current(one, 999));
  ASSERT_TRUE(wgl_make_current(one, r1));
  std::thread t([&] {
    EXPECT_FALSE(wgl_make_current(one, r1));
    EXPECT_EQ(w32_get_last_error(), ERROR_BUSY);
    EXPECT_FALSE(wgl_delete_context(r1));
    EXPECT_EQ(wgl_get_current_context(), 0u);
  });
  t.join();
  EXPECT_TRUE(wgl_delete_context(r1));  // current here: released first
  EXPECT_EQ(wgl_get_current_context(), 0u);
  // A context moves between threads once released.
  HGLRC r2 = wgl_create_context(one);
  ASSERT_TRUE(wgl_make_current(one, r2));
  clear(1, 0, 0);
  ASSERT_TRUE(wgl_make_current(0, 0));
  std::thread t2([&] {
    ASSERT_TRUE(wgl_make_current(one, r2));
    EXPECT_EQ(gl_pixel(1, 1), kRed);
    wgl_make_current(0, 0);
  });
  t2.join();
  EXPECT_TRUE(wgl_delete_context(r2));
}

TEST_F(Wgl, ResizedAndDestroyedWindowsRebindOrRelease) {
  HWND hwnd;
  HDC dc = window(10, 10, 2, &hwnd);
  HGLRC rc = wgl_create_context(dc);
  ASSERT_TRUE(wgl_make_current(dc, rc));
  clear(1, 0, 0);
  ASSERT_TRUE(w32_move_window(hwnd, 0, 0, 30, 20, 0));
  EXPECT_EQ(at(dc, 5, 5), kRed);  // what GL drew before stays
  clear(0, 1, 0);
  glFinish();
  EXPECT_EQ(at(dc, 29, 19), kGreen);
  ASSERT_TRUE(w32_destroy_window(hwnd));
  EXPECT_EQ(wgl_get_current_context(), 0u);
  EXPECT_FALSE(wgl_make_current(dc, rc));
  EXPECT_TRUE(wgl_delete_context(rc));
}

}  // namespace
