// One lit, depth-tested, smooth-shaded scene for drawing through a window's
// OpenGL activity and through the software activity over an image, and the
// check that the two agree away from the triangles' edges.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>

#include "tvr/tvrtoolkit/appearance/tvr_image.h"
#include "tvr/tvrtoolkit/core/tvr_screen.h"
#include "tvr/tvrtoolkit/device/tvr_soft.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"

namespace softscene {


// A window of 1.2 by 0.8 units at 100 pixels a unit.
constexpr int32_t kW = 120, kH = 80;
// Eye z of the near and far planes: device depth 0 at -1, the far depth at -101.
constexpr double kNear = -1.0, kFar = -101.0;
// Channel difference allowed at a pixel more than kEdgeBand from every edge:
// the software rows place their edge values on rounded end pixels, up to
// half a pixel from where they hold, and GL lights and interpolates in float.
constexpr int kInsideTolerance = 3;
constexpr double kEdgeBand = 1.0;

constexpr uint32_t kBackground = 0x203040;

struct Vertex {
  double x, y, z;     // eye coordinates; x and y are device pixels
  double nx, ny, nz;  // normal before normalising
  uint32_t color;     // vertex colour 0x00RRGGBB
};
struct Triangle {
  Vertex v[3];  // counter-clockwise as seen
};
// Three overlapping tilted triangles in separate depth slabs (none cuts
// another), drawn neither front to back nor back to front.
inline const Triangle kScene[] = {
    {{{60, 20, -15, 0.2, -0.1, 1, 0xE08040}, {110, 76, -10, -0.3, 0.2, 1, 0x40C0E0}, {5, 70, -20, 0.1, 0.4, 1, 0xC0C0C0}}},
    {{{8, 6, -80, -0.2, -0.2, 1, 0xFFFFFF}, {100, 10, -70, 0.4, 0.1, 1, 0x80FF80}, {30, 74, -75, 0, 0.3, 1, 0x8080FF}}},
    {{{40, 4, -45, 0.3, 0.3, 1, 0xFF4080}, {115, 40, -40, -0.1, -0.3, 1, 0xA0A020}, {20, 50, -50, 0.2, 0, 1, 0x60E0A0}}},
};

inline double unit(uint32_t c, int shift) { return ((c >> shift) & 0xFF) / 255.0; }

inline void normalise(double* v) {
  const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  for (int k = 0; k < 3; ++k) v[k] /= len;
}

inline TvrRenderState& state(TvrPad* pad) { return pad->current_block ? *pad->current_block : pad->blocks[TVR_PAD_DRAW_BLOCK]; }

// How the scene is lit: the lit sides of the render state, and the triangle
// (or -1) that turns its back to the viewer: wound the other way, normals
// away from the viewer, drawn as its back side with the complementary
// colours.
struct Case {
  const char* name;
  int16_t lit_sides;
  int back_triangle;
};

// The scene through the activity's entries: an ambient, a directional and a
// point light in eye coordinates; white ambient and diffuse material on both
// sides (the vertex colours carry the colour), a dim specular at shininess 0;
// depth cleared to far and tested. The material stays white and the
// shininess 0 because there the two devices' rules meet: with vertex colours
// GL's colour material replaces the ambient and diffuse colours where the
// software device multiplies them, and the two read the shininess on
// different scales.
inline void draw_scene(TvrPad* pad, const Case& c) {
  const double ambient[3] = {0.15, 0.15, 0.2}, sun[3] = {0.5, 0.45, 0.4}, lamp[3] = {0.3, 0.25, 0.35};
  // Directions are unit vectors: GL normalises them, the software device takes
  // them as given.
  double sun_direction[3] = {-0.3, -0.2, -1.0};
  normalise(sun_direction);
  const double lamp_position[3] = {100, 70, 30};
  ASSERT_EQ(pad->ops.set_light(pad, 0, 7, 0, 1, ambient, nullptr, nullptr, 0), TVR_OK);
  ASSERT_EQ(pad->ops.set_light(pad, 1, 7, 1, 1, sun, nullptr, sun_direction, 0), TVR_OK);
  ASSERT_EQ(pad->ops.set_light(pad, 2, 7, 2, 1, lamp, lamp_position, nullptr, 0), TVR_OK);

  TvrRenderState& s = state(pad);
  tvrM4x3Identity(&s.device_transform);
  s.lit_sides = c.lit_sides;
  s.blend_mode = 0;
  s.transparency = 0;
  s.front_colors[0] = s.front_colors[1] = 0xFFFFFF;
  s.front_colors[2] = 0x202020;
  s.back_colors[0] = s.back_colors[1] = 0xFFFFFF;
  s.back_colors[2] = 0x302010;
  s.front_shine = s.back_shine = 0;
  s.front_alpha = s.back_alpha = 1.0;
  s.device_change_bits = 0x1 | 0x400 | 0x800 | 0x1000 | 0x2000 | 0x4000 | 0x8000;
  ASSERT_EQ(pad->ops.apply_state(pad, 0x1 | 0x20 | 0x400 | 0x800 | 0x1000 | 0x2000 | 0x4000 | 0x8000), TVR_OK);

  ASSERT_EQ(pad->ops.set_projection(pad, 0, -0.5, kW - 0.5, -0.5, kH - 0.5, kNear, kFar), TVR_OK);
  ASSERT_EQ(pad->ops.set_viewport(pad, 0, kW, 0, kH), TVR_OK);
  ASSERT_EQ(pad->ops.set_depth_test(pad, 1), TVR_OK);
  pad->window->background_kind = 0;
  pad->window->background_color = kBackground;
  pad->window->needs_clear = 1;
  ASSERT_EQ(pad->ops.clear(pad, nullptr, 3, 1.0), TVR_OK);

  for (int j = 0; j < static_cast<int>(std::size(kScene)); ++j) {
    const bool back = j == c.back_triangle;
    TvrPipeVertex v[3] = {};
    for (int i = 0; i < 3; ++i) {
      const Vertex& in = kScene[j].v[back ? 2 - i : i];
      const double p[3] = {in.x, in.y, in.z};
      double n[3] = {in.nx, in.ny, in.nz};
      normalise(n);
      for (int k = 0; k < 3; ++k) {
        v[i].position[k] = p[k];
        v[i].normal[k] = back ? -n[k] : n[k];
        v[i].front_color[k] = unit(in.color, 16 - 8 * k);
        v[i].back_color[k] = 1.0 - v[i].front_color[k];
      }
    }
    ASSERT_EQ(pad->ops.draw_triangle(pad, back ? 0 : 1, 1, back ? 0x40 : 0x20, &v[0], &v[1], &v[2]), TVR_OK);
  }
}

inline double segment_distance(double px, double py, const Vertex& a, const Vertex& b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  double t = ((px - a.x) * dx + (py - a.y) * dy) / (dx * dx + dy * dy);
  t = t < 0 ? 0 : (t > 1 ? 1 : t);
  return std::hypot(px - (a.x + t * dx), py - (a.y + t * dy));
}

inline bool near_an_edge(int32_t x, int32_t y) {
  for (const Triangle& t : kScene)
    for (int i = 0; i < 3; ++i)
      if (segment_distance(x, y, t.v[i], t.v[(i + 1) % 3]) <= kEdgeBand) return true;
  return false;
}

inline bool covered(int32_t x, int32_t y) {
  for (const Triangle& t : kScene) {
    bool in = true;
    for (int i = 0; i < 3; ++i) {
      const Vertex &a = t.v[i], &b = t.v[(i + 1) % 3];
      in = in && (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x) >= 0;
    }
    if (in) return true;
  }
  return false;
}

// The software device over an image of the scene's size, with a window
// record whose one space frame maps eye coordinates to device pixels and
// depths. The eye is the model space (identity modelling).
class SoftScene {
 public:
  void start() {
    TvrWindow& win = *window_;
    win.driver_window = &driver_;
    win.current_frame = &win.frames[0];
    win.current = &pad_;
    win.frames[0].record = &record_;
    tvrM4x3Identity(&win.frames[0].modelling);
    win.frames[0].classes_visible = 1;  // as a reset frame starts
    win.frames[0].clip_state_in_use = TVR_CLIP_STATE_WITHIN;  // a segment within every plane
    // Eye x and y in pixels, as GL's projection of the scene puts them:
    // integer coordinates on pixel centres.
    tvrM4x4Identity(&record_.to_raster);
    record_.to_raster.matrix[3][0] = 0.5;
    record_.to_raster.matrix[3][1] = 0.5;
    const double far = 4294967295.0, k = far / (kNear - kFar);
    record_.to_raster.matrix[2][2] = -k;
    record_.to_raster.matrix[3][2] = k * kNear;
    const int32_t bounds[4] = {0, kW - 1, 0, kH - 1};
    std::copy(bounds, bounds + 4, record_.pixel_bounds);

    tvri_softshade_graph_fns(&driver_.graph_fns);
    ASSERT_EQ(driver_.graph_fns.create_window(&driver_, 0, nullptr, 0), 0);
    driver_.owner = &win;
    pad_.window = &win;
    pad_.context = itvrGetContext();
    pad_.activity = TVR_ACTIVITY_DRAW_BACKGROUND;
    pad_.device_kind = TVR_DRAWPLATFORM_WINGDI;
    ASSERT_EQ(itvrSoftshadeInitActivityFunctions(&pad_), TVR_OK);
    pad_.caps.depth_mask = 0xFFFFFFFFu;
    pad_.caps.depth_words[0] = 4294;
    TvrRenderState& s = state(&pad_);
    itvrRenderStateInitDevice(&s);
    s.stale_bits = 0;
    s.model_to_raster = record_.to_raster;
    s.window_space.visible = 1;
    s.pass_kind = 1;
    ASSERT_EQ(TvrImageCreate(&image_), TVR_OK);
    ASSERT_EQ(TvrImageSetData(image_, TVR_PIXEL_ARGB, kW, kH, nullptr), TVR_OK);
    pad_.fb.buffer = image_;
    ASSERT_EQ(tvri_soft_bind_device_window(&pad_), TVR_OK);
    pad_.ops.reset_state(&pad_);
  }
  ~SoftScene() {
    if (driver_.graph_fns.create_window) tvri_softshade_destroy_window(&driver_);
    tvri_soft_reset_module();
    if (image_) TvrImageDelete(image_);
  }
  TvrPad* pad() { return &pad_; }
  uint32_t pixel(int32_t x, int32_t y) const { return image_->image[y * kW + x] & 0xFFFFFF; }

 private:
  std::unique_ptr<TvrWindow> window_ = std::make_unique<TvrWindow>();
  TvrPad pad_{};
  TvrSpaceRecord record_{};
  tvri_window driver_{};
  TvrImage* image_ = nullptr;
};

// The OpenGL window's pixels (read back, rows from the bottom) against the
// software device's.
inline void expect_agreement(const TvrImage* gl, const SoftScene& soft) {
  ASSERT_EQ(gl->width, kW);
  ASSERT_EQ(gl->height, kH);
  int32_t inside = 0;
  for (int32_t y = 0; y < kH; ++y) {
    for (int32_t x = 0; x < kW; ++x) {
      if (near_an_edge(x, y)) continue;
      SCOPED_TRACE(testing::Message() << "at (" << x << ", " << y << ")");
      const uint32_t ours = soft.pixel(x, y), theirs = gl->image[y * kW + x] & 0xFFFFFF;
      if (!covered(x, y)) {
        EXPECT_EQ(ours, kBackground);
        EXPECT_EQ(theirs, kBackground);
        continue;
      }
      ++inside;
      for (int shift = 0; shift <= 16; shift += 8) {
        const int d = std::abs(int((ours >> shift) & 0xFF) - int((theirs >> shift) & 0xFF));
        EXPECT_LE(d, kInsideTolerance) << std::hex << ours << " against " << theirs;
      }
    }
  }
  EXPECT_GT(inside, kW * kH / 3);
}

}  // namespace softscene
