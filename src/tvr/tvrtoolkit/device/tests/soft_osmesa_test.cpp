// The software triangle rasteriser against Mesa's: the same device-space
// triangles, drawn by OpenGL with an orthographic projection that puts
// integer coordinates on pixel centres, cover the same pixels except near
// the edges, and their Gouraud colours agree inside.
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

// Channel difference allowed at a pixel at least a pixel inside: a few
// levels, plus half a pixel's worth of the colour gradient, since each row's
// edge values land on its rounded end pixel, up to half a pixel from where
// they hold.
constexpr double kColourTolerance = 2.0;
constexpr double kGradientShare = 0.5;
// Pixels whose centre lies within this distance of an edge may differ.
constexpr double kEdgeBand = 1.0;

double segment_distance(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  const double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0.0;
  t = t < 0 ? 0 : (t > 1 ? 1 : t);
  return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

bool inside_triangle(double px, double py, const TvrRasterPoint* v) {
  auto side = [&](int i, int j) {
    return (v[j].x - v[i].x) * (py - v[i].y) - (v[j].y - v[i].y) * (px - v[i].x);
  };
  const double a = side(0, 1), b = side(1, 2), c = side(2, 0);
  return (a >= 0 && b >= 0 && c >= 0) || (a <= 0 && b <= 0 && c <= 0);
}

// Levels per pixel of one colour channel over the triangle's plane.
double gradient(const TvrRasterPoint* v, int k) {
  const double d1 = v[1].color[k] - v[0].color[k], d2 = v[2].color[k] - v[0].color[k];
  const double x1 = v[1].x - v[0].x, y1 = v[1].y - v[0].y;
  const double x2 = v[2].x - v[0].x, y2 = v[2].y - v[0].y;
  const double den = x1 * y2 - x2 * y1;
  return 255.0 * std::hypot((d1 * y2 - d2 * y1) / den, (x1 * d2 - x2 * d1) / den);
}

class MesaPeer {
 public:
  MesaPeer(int32_t w, int32_t h) : w_(w), h_(h), pixels_(static_cast<size_t>(w) * h) {
    ctx_ = OSMesaCreateContextExt(OSMESA_RGBA, 0, 0, 0, nullptr);
    if (ctx_ && OSMesaMakeCurrent(ctx_, pixels_.data(), GL_UNSIGNED_BYTE, w, h)) {
      glViewport(0, 0, w, h);
      glMatrixMode(GL_PROJECTION);
      glLoadIdentity();
      glOrtho(-0.5, w - 0.5, -0.5, h - 0.5, -1.0, 1.0);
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
  int32_t w_, h_;
  std::vector<uint32_t> pixels_;
  OSMesaContext ctx_ = nullptr;
  bool ready_ = false;
};

TEST_F(SoftDevice, CoversWhatMesaCoversAwayFromTheEdges) {
  MesaPeer mesa(kW, kH);
  ASSERT_TRUE(mesa.ready()) << "no OSMesa context";
  std::mt19937 random(20261217);
  std::uniform_int_distribution<int32_t> xs(0, kW - 1), ys(0, kH - 1);
  std::uniform_real_distribution<double> channel(0.05, 1.0);
  int32_t compared_inside = 0;
  for (int n = 0; n < 300; ++n) {
    TvrRasterPoint v[3];
    for (auto& p : v) p = rp(xs(random), ys(random), 0.0, channel(random), channel(random),
                             channel(random));
    // Degenerate triangles have no inside to compare.
    if ((v[1].x - v[0].x) * (v[2].y - v[0].y) == (v[1].y - v[0].y) * (v[2].x - v[0].x)) continue;
    SCOPED_TRACE(testing::Message() << "triangle " << n << ": (" << v[0].x << ", " << v[0].y
                                    << ") (" << v[1].x << ", " << v[1].y << ") (" << v[2].x
                                    << ", " << v[2].y << ")");
    fill(0, 0xFFFFFFFFu);
    pad()->ops.raster_triangle(pad(), v, 0);
    const std::vector<uint32_t> theirs = mesa.draw(v);
    for (int32_t y = 0; y < kH; ++y) {
      for (int32_t x = 0; x < kW; ++x) {
        double edge = 1e9;
        for (int i = 0; i < 3; ++i) {
          const TvrRasterPoint& a = v[i];
          const TvrRasterPoint& b = v[(i + 1) % 3];
          edge = std::min(edge, segment_distance(x, y, a.x, a.y, b.x, b.y));
        }
        if (edge <= kEdgeBand) continue;
        const uint32_t ours = color(x, y), mesa_pixel = theirs[y * kW + x];
        const bool in = inside_triangle(x, y, v);
        ASSERT_EQ(ours != 0, in) << "at (" << x << ", " << y << ")";
        ASSERT_EQ(mesa_pixel != 0, in) << "Mesa at (" << x << ", " << y << ")";
        if (!in) continue;
        ++compared_inside;
        for (int shift = 0; shift <= 16; shift += 8) {
          const int a = (ours >> shift) & 0xFF, b = (mesa_pixel >> shift) & 0xFF;
          ASSERT_LE(std::abs(a - b), kColourTolerance + kGradientShare * gradient(v, 2 - shift / 8))
              << "at (" << x << ", " << y << ")";
        }
      }
    }
  }
  EXPECT_GT(compared_inside, 1000);
}

}  // namespace
