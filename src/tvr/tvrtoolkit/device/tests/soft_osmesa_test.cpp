// The software triangle rasteriser against Mesa's: the same device-space
// triangles, drawn by OpenGL with an orthographic projection that maps
// device coordinates to window coordinates, cover exactly the same pixels
// (edges through pixel centres included), and their Gouraud colours agree.
#include <GL/osmesa.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "tvr/tvrtoolkit/device/tests/soft_test_util.h"

// Mesa keeps a few allocations for the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libOSMesa.so\nleak:libLLVM\n"; }

namespace {

// Channel difference allowed: both interpolate the colour planes at pixel
// centres, Mesa in float and with its own rounding.
constexpr int kColourTolerance = 2;

class MesaPeer {
 public:
  MesaPeer(int32_t w, int32_t h) : pixels_(static_cast<size_t>(w) * h) {
    ctx_ = OSMesaCreateContextExt(OSMESA_RGBA, 0, 0, 0, nullptr);
    if (ctx_ && OSMesaMakeCurrent(ctx_, pixels_.data(), GL_UNSIGNED_BYTE, w, h)) {
      // A square viewport of a power of two: the window coordinates come
      // out exactly as given (the rows above the buffer are not drawn).
      int32_t side = 1;
      while (side < w || side < h) side *= 2;
      glViewport(0, 0, side, side);
      glMatrixMode(GL_PROJECTION);
      glLoadIdentity();
      glOrtho(0, side, 0, side, -1.0, 1.0);
      glMatrixMode(GL_MODELVIEW);
      glLoadIdentity();
      glShadeModel(GL_SMOOTH);
      glDisable(GL_DEPTH_TEST);
      ready_ = true;
    }
  }
  ~MesaPeer() {
    if (ctx_) OSMesaDestroyContext(ctx_);
  }
  bool ready() const { return ready_; }
  // RGBA bytes, row 0 at the bottom: 0x00RRGGBB per pixel.
  std::vector<uint32_t> draw(const TvrRasterPoint* v) {
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glBegin(GL_TRIANGLES);
    for (int i = 0; i < 3; ++i) {
      glColor3d(v[i].color[0], v[i].color[1], v[i].color[2]);
      glVertex2d(v[i].x, v[i].y);
    }
    glEnd();
    glFinish();
    std::vector<uint32_t> out(pixels_.size());
    for (size_t i = 0; i < pixels_.size(); ++i) {
      const uint32_t p = pixels_[i];  // bytes R, G, B, A in memory
      out[i] = (p & 0xFF) << 16 | (p & 0xFF00) | ((p >> 16) & 0xFF);
    }
    return out;
  }

 private:
  std::vector<uint32_t> pixels_;
  OSMesaContext ctx_ = nullptr;
  bool ready_ = false;
};

TEST_F(SoftDevice, CoversWhatMesaCovers) {
  MesaPeer mesa(kW, kH);
  ASSERT_TRUE(mesa.ready()) << "no OSMesa context";
  std::mt19937 random(20261217);
  // Vertices on a sixteenth-pixel grid, which both hold exactly, inside
  // Mesa's viewport (beyond it Mesa may clip, and the new vertices are its
  // own); some rows above the target. Many edges pass through pixel centres.
  std::uniform_int_distribution<int32_t> xs(0, 16 * kW), ys(0, 16 * (kH + 4));
  std::uniform_real_distribution<double> channel(0.05, 1.0);
  int64_t compared = 0;
  // The last 200 are flat: under a pixel high, their lowest or highest
  // vertex often on a row centre, as the triangles of a large model are.
  std::uniform_int_distribution<int32_t> rise(0, 16);
  for (int n = 0; n < 500; ++n) {
    TvrRasterPoint v[3];
    const double base = (ys(random) / 8) * 0.5;
    for (auto& p : v) {
      // A third of the triangles on half-pixel positions: edges along rows,
      // columns and diagonals of pixel centres.
      const bool half = n % 3 == 0;
      const double x = half ? (xs(random) / 8) * 0.5 : xs(random) / 16.0;
      const double y = n >= 300 ? base + rise(random) / 16.0
                       : half   ? (ys(random) / 8) * 0.5
                                : ys(random) / 16.0;
      p = rp(x, y, 0.0, channel(random), channel(random), channel(random));
    }
    SCOPED_TRACE(testing::Message() << "triangle " << n << ": (" << v[0].x << ", " << v[0].y
                                    << ") (" << v[1].x << ", " << v[1].y << ") (" << v[2].x
                                    << ", " << v[2].y << ")");
    fill(0, 0xFFFFFFFFu);
    pad()->ops.raster_triangle(pad(), v, 0);
    const std::vector<uint32_t> theirs = mesa.draw(v);
    for (int32_t y = 0; y < kH; ++y) {
      for (int32_t x = 0; x < kW; ++x) {
        const uint32_t ours = color(x, y), mesa_pixel = theirs[y * kW + x];
        ASSERT_EQ(ours != 0, mesa_pixel != 0) << "at (" << x << ", " << y << ")";
        if (ours == 0) continue;
        ++compared;
        for (int shift = 0; shift <= 16; shift += 8) {
          const int a = (ours >> shift) & 0xFF, b = (mesa_pixel >> shift) & 0xFF;
          ASSERT_LE(std::abs(a - b), kColourTolerance) << "at (" << x << ", " << y << ")";
        }
      }
    }
  }
  EXPECT_GT(compared, 10000);
}

}  // namespace
