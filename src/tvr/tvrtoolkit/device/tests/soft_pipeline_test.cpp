// The polygon pipeline: vertex lighting, depth cueing, the depth offset,
// snapping and the hand-off to the rasterisers; and the light table.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "basictk/baselib/thr.h"
#include "basictk/life/zom_life.h"
#include "tvr/tvrtoolkit/device/tests/soft_test_util.h"
#include "tvr/tvrtoolkit/draw/tvr_pipe.h"
#include "tvr/tvrtoolkit/scene/tvr_primkinds.h"

namespace {

TvrPipeVertex pv(double x, double y, double z, double r = 1, double g = 1, double b = 1) {
  TvrPipeVertex v{};
  v.position[0] = x, v.position[1] = y, v.position[2] = z;
  v.normal[2] = 1.0;
  v.front_color[0] = v.back_color[0] = r;
  v.front_color[1] = v.back_color[1] = g;
  v.front_color[2] = v.back_color[2] = b;
  return v;
}

class SoftPipeline : public SoftDevice {
 public:
  void SetUp() override {
    SoftDevice::SetUp();
    // Ambient 0x808080, diffuse 0xFFFFFF, specular 0x404040 on both sides.
    rs().front_colors[0] = rs().back_colors[0] = 0x808080;
    rs().front_colors[1] = rs().back_colors[1] = 0xFFFFFF;
    rs().front_colors[2] = rs().back_colors[2] = 0x404040;
    rs().front_shine = rs().back_shine = 1;
  }
  tvri_soft_light* lights() { return tvri_soft_window_lights(pad()); }
  void light(int32_t i, int32_t kind, const double* color, const double* position,
             const double* direction, double angle = 0.0) {
    ASSERT_EQ(pad()->ops.set_light(pad(), i, 7, kind, 1, color, position, direction, angle),
              TVR_OK);
  }
  // Each pixel's colour and depth, row by row.
  std::vector<uint32_t> picture() {
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) out.insert(out.end(), {color(x, y), depth(x, y)});
    return out;
  }
  // The picture and, last, the opacity in force (in hundredths).
  std::vector<uint32_t> picture_and_opacity() {
    std::vector<uint32_t> out = picture();
    out.push_back(static_cast<uint32_t>(tvri_soft_opacity() * 100.0));
    return out;
  }
  // A triangle over the whole target at device depth z (identity matrices).
  void cover(int16_t side, int16_t lit, uint32_t mask, const TvrPipeVertex& proto) {
    TvrPipeVertex a = proto, b = proto, c = proto;
    a.position[0] = 0, a.position[1] = 0;
    b.position[0] = 60, b.position[1] = 0;
    c.position[0] = 0, c.position[1] = 40;
    EXPECT_EQ(pad()->ops.draw_triangle(pad(), side, lit, mask, &a, &b, &c), TVR_OK);
  }
};

TEST_F(SoftPipeline, VertexLightingTerms) {
  const double white[3] = {1, 1, 1}, half[3] = {0.5, 0.5, 0.5};
  const double toward_viewer[3] = {0, 0, -1};  // light direction; stored negated
  const double sideways[3] = {-1, 0, 0};
  const double up[3] = {0, 0, 5}, at_eye[3] = {0, 0, 0}, down[3] = {0, 0, -1};
  const double ma = 128 / 255.0, ms = 64 / 255.0;
  struct Case {
    const char* name;
    void (*setup)(SoftPipeline*, const double* const*);
    double nz;
    double diffuse, specular;
  };
  const double* args[] = {white, half, toward_viewer, sideways, up, at_eye, down};
  const Case kCases[] = {
      {"no light", [](SoftPipeline*, const double* const*) {}, 1, 0, 0},
      {"ambient: Lc x Ma",
       [](SoftPipeline* t, const double* const* a) { t->light(0, 0, a[1], nullptr, nullptr); },
       1, 0.5 * ma, 0},
      {"directional from the viewer",
       [](SoftPipeline* t, const double* const* a) { t->light(1, 1, a[0], nullptr, a[2]); }, 1,
       1.0, ms},
      {"n.l exactly 0 adds nothing",
       [](SoftPipeline* t, const double* const* a) { t->light(1, 1, a[0], nullptr, a[3]); }, 1,
       0, 0},
      {"light opposite the viewer: k = 1",
       [](SoftPipeline* t, const double* const* a) {
         const double away[3] = {0, 0, 1};
         t->light(1, 1, a[0], nullptr, away);
       },
       -1, 1.0, ms},
      {"spot at exactly its cut-off applies",
       [](SoftPipeline* t, const double* const* a) { t->light(2, 3, a[0], a[4], a[6], 0.0); },
       1, 1.0, ms},
      {"spot outside its cone",
       [](SoftPipeline* t, const double* const* a) {
         const double side[3] = {0, 1, 0};
         t->light(2, 3, a[0], a[4], side, 0.5);
       },
       1, 0, 0},
      {"point light at the vertex uses (0, 0, -1)",
       [](SoftPipeline* t, const double* const* a) { t->light(3, 2, a[0], a[5], nullptr); }, -1,
       1.0, ms},
      {"switched off",
       [](SoftPipeline* t, const double* const* a) {
         t->light(1, 1, a[0], nullptr, a[2]);
         t->pad()->ops.set_light(t->pad(), 1, 4, 0, 0, nullptr, nullptr, nullptr, 0);
       },
       1, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < TVRI_SOFT_LIGHTS; ++i) lights()[i] = tvri_soft_light{};
    c.setup(this, args);
    const float eye[3] = {0, 0, 0};
    const double n[3] = {0, 0, c.nz};
    double d[3], s[3];
    tvri_softshade_light_vertex(lights(), eye, n, pad(), 1, d, s);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(d[k], c.diffuse, 1e-6);
      EXPECT_NEAR(s[k], c.specular, 1e-6);
    }
  }
}

// OpenGL's specular term: the half-vector cosine to the shininess the
// OpenGL driver gives GL, shine x 1.28.
TEST_F(SoftPipeline, ShininessRaisesTheHalfVectorCosineAsOpenglDoes) {
  const double white[3] = {1, 1, 1}, dir[3] = {0, -0.6, -0.8};
  light(0, 1, white, nullptr, dir);
  rs().front_shine = 2;
  const float eye[3] = {0, 0, 0};
  const double n[3] = {0, 0, 2};  // normalised as GL does
  double d[3], s[3];
  tvri_softshade_light_vertex(lights(), eye, n, pad(), 1, d, s);
  const double nh = 1.8 / std::sqrt(3.6);
  EXPECT_NEAR(d[0], 0.8, 1e-6);
  EXPECT_NEAR(s[0], std::pow(nh, 2.56) * 64 / 255.0, 1e-6);
}

TEST_F(SoftPipeline, LitAndCuedColoursReachThePixels) {
  const double white[3] = {1, 1, 1}, half[3] = {0.5, 0.5, 0.5}, front_dir[3] = {0, 0, -1};
  struct Case {
    const char* name;
    int lights;  // 0 none, 1 ambient 0.5, 2 directional white
    int16_t side, lit;
    uint32_t mask;
    int16_t cue;
    double eye_z;
    uint32_t want;
  };
  // Vertex colour (1, 0.5, 0); fog colour blue; cue range 10 .. 20.
  const Case kCases[] = {
      {"lit without lights is black", 0, 1, 1, 0x20, 0, 0, 0x000000},
      {"ambient with colour: Lc x C (the colour is the material)", 1, 1, 1, 0x20, 0, 0, 0x804000},
      {"ambient without colour: Lc x Ma", 1, 1, 1, 0, 0, 0, 0x404040},
      {"directional, clamped above 1", 2, 1, 1, 0x20, 0, 0, 0xFFC040},
      {"back side negates the normal", 2, 0, 1, 0x40, 0, 0, 0x000000},
      {"unlit passes the colour", 0, 1, 0, 0x20, 0, 0, 0xFF8000},
      {"cue at near", 0, 1, 0, 0x20, 1, -10, 0xFF8000},
      {"cue half way", 0, 1, 0, 0x20, 1, -15, 0x804080},
      {"cue at far", 0, 1, 0, 0x20, 1, -20, 0x0000FF},
      {"cue beyond far", 0, 1, 0, 0x20, 1, -50, 0x0000FF},
  };
  rs().depth_cue_near = 10;
  rs().depth_cue_far = 20;
  rs().depth_cue_color[2] = 1.0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < TVRI_SOFT_LIGHTS; ++i) lights()[i] = tvri_soft_light{};
    if (c.lights == 1) light(0, 0, half, nullptr, nullptr);
    if (c.lights == 2) light(0, 1, white, nullptr, front_dir);
    rs().depth_cue = c.cue;
    fill(0x123456, 0xFFFFFFFFu);
    cover(c.side, c.lit, c.mask, pv(0, 0, c.eye_z, 1.0, 0.5, 0.0));
    EXPECT_EQ(color(2, 2), c.want);
  }
}

// Vertices shared by several triangles (a strip, an indexed set) give the
// pixels that fresh copies of them give, also after a change made between
// draws without a device call: to the material, the lights, the modelling
// matrix, the side, or a vertex rewritten in place.
TEST_F(SoftPipeline, SharedVerticesDrawAsFreshCopies) {
  const double white[3] = {1, 1, 1}, slant[3] = {0.3, -0.2, -1};
  light(0, 1, white, nullptr, slant);
  rs().front_shine = rs().back_shine = 20;
  // A fan of four triangles around a centre vertex, corners shared.
  TvrPipeVertex v[6] = {pv(16, 12, 0, 1.0, 0.5, 0.25), pv(2, 2, 0, 0.2, 0.9, 0.4),
                        pv(30, 2, 0, 0.7, 0.1, 0.8),   pv(30, 22, 0, 0.5, 0.5, 0.5),
                        pv(2, 22, 0, 0.9, 0.8, 0.1),   pv(2, 2, 0, 0.2, 0.9, 0.4)};
  const double normals[6][3] = {{0, 0, 1}, {0.4, 0.3, 0.8}, {-0.5, 0.2, 0.7},
                                {0.1, -0.6, 0.7}, {-0.2, -0.2, 0.9}, {0.4, 0.3, 0.8}};
  for (int i = 0; i < 6; ++i)
    for (int k = 0; k < 3; ++k) v[i].normal[k] = normals[i][k];
  int16_t side = 1;
  auto draw = [&](bool fresh) {
    fill(0, 0xFFFFFFFFu);
    for (int t = 1; t <= 4; ++t) {
      TvrPipeVertex a = v[0], b = v[t], c = v[t + 1];
      const bool ok = fresh ? pad()->ops.draw_triangle(pad(), side, 1, 0x60, &a, &b, &c) == TVR_OK
                            : pad()->ops.draw_triangle(pad(), side, 1, 0x60, &v[0], &v[t], &v[t + 1]) ==
                                  TVR_OK;
      EXPECT_TRUE(ok);
    }
    std::vector<uint32_t> pixels;
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) pixels.push_back(color(x, y));
    return pixels;
  };
  struct Change {
    const char* name;
    std::function<void()> apply;
  };
  const Change kChanges[] = {
      {"as set up", [] {}},
      {"specular material written directly", [&] { rs().front_colors[2] = rs().back_colors[2] = 0xC08040; }},
      {"light colour written directly", [&] { lights()[0].color[1] = 0.25; }},
      {"light switched off directly", [&] { lights()[0].on = 0; }},
      {"light back on, shine changed", [&] { lights()[0].on = 1, rs().front_shine = rs().back_shine = 3; }},
      {"modelling matrix scaled", [&] {
         TvrM4x3& m = window_->frames[0].modelling;
         m.matrix[0][0] = m.matrix[1][1] = m.matrix[2][2] = 0.5;
         m.scale = 0.5;
       }},
      {"centre vertex rewritten in place", [&] {
         v[0].normal[0] = -0.6;
         v[0].front_color[1] = v[0].back_color[1] = 0.0;
       }},
      {"depth cue on", [&] {
         rs().depth_cue = 1;
         rs().depth_cue_near = -1;
         rs().depth_cue_far = 1;
         rs().depth_cue_color[2] = 1.0;
       }},
      {"cue colour changed while on", [&] { rs().depth_cue_color[0] = 1.0; }},
      {"back side, lit from behind", [&] {
         side = 0;
         for (int k = 0; k < 3; ++k) lights()[0].vector[k] = -lights()[0].vector[k];
       }},
      {"back colour rewritten in place", [&] { v[0].back_color[0] = 0.1; }},
      {"centre vertex moved in place", [&] { v[0].position[0] = 18; }},
  };
  std::vector<uint32_t> before = draw(false);
  for (const Change& c : kChanges) {
    SCOPED_TRACE(c.name);
    c.apply();
    const std::vector<uint32_t> shared = draw(false);
    EXPECT_EQ(shared, draw(true));
    if (&c != &kChanges[0]) {
      EXPECT_NE(shared, before);
    }
    before = shared;
  }
}

// A run of triangles gives the pixels and depths that its triangles give
// one at a time, from fresh copies of their vertices, in every state the
// hand-off distinguishes: sides taking turns (each with its own lit flag,
// mask and opacity), depth offsets, far passes, depth-only and blended
// drawing, texturing on, a rasteriser of another device in the table. The
// vertices include one that cannot be placed and two corners of one
// triangle 4096 places apart, which meet in the vertex cache.
TEST_F(SoftPipeline, ARunDrawsWhatItsTrianglesDrawOneByOne) {
  const double white[3] = {1, 1, 1}, slant[3] = {0.3, -0.2, -1}, warm[3] = {0.5, 0.3, 0.1};
  light(0, 1, white, nullptr, slant);
  light(1, 0, warm, nullptr, nullptr);
  rs().front_shine = rs().back_shine = 20;
  rs().back_colors[1] = 0x40C0FF;
  rs().front_alpha = 0.5;
  rs().back_alpha = 0.25;
  tvri_softshade_set_depth_test(pad(), 1);
  // A 6 x 5 grid over the target, waved in depth, with its own normals and
  // colours; then the far vertex and the unplaceable one.
  std::vector<TvrPipeVertex> v(4096 + 2);
  const int kCols = 6, kRows = 5;
  for (int j = 0; j < kRows; ++j)
    for (int i = 0; i < kCols; ++i) {
      const double x = i * (kW + 2.0) / (kCols - 1) - 1.0 + 0.3 * (j & 1);
      const double y = j * (kH + 2.0) / (kRows - 1) - 1.0;
      TvrPipeVertex& p = v[j * kCols + i];
      p = pv(x, y, 40.0 * std::sin(x * 0.7) * std::cos(y * 0.5), 0.2 + 0.1 * i, 0.9 - 0.15 * j, 0.5);
      const double n[3] = {0.1 * (i - 2), -0.1 * (j - 2), 0.9};
      for (int k = 0; k < 3; ++k) p.normal[k] = n[k];
      p.back_color[0] = 0.8;
      p.front_uv[0] = p.back_uv[1] = 0.1 * i;
    }
  v[4096] = pv(30, 2, -30, 0.1, 0.2, 0.9);
  v[4097] = pv(NAN, 3, 0);
  std::vector<uint32_t> corners;
  std::vector<uint8_t> sides;
  for (int j = 0; j + 1 < kRows; ++j)
    for (int i = 0; i + 1 < kCols; ++i) {
      const uint32_t a = j * kCols + i, b = a + 1, c = a + kCols, d = c + 1;
      corners.insert(corners.end(), {a, b, d, a, d, c});
      sides.insert(sides.end(), {static_cast<uint8_t>((i + j) % 3 != 0), static_cast<uint8_t>(i % 2)});
    }
  corners.insert(corners.end(), {0, 4096, 1, 7, 4097, 8, 2, 4096, 14});
  sides.insert(sides.end(), {1, 1, 0});
  TvrTriangleRun run{v.data(), corners.data(), sides.data(), static_cast<int32_t>(sides.size()),
                     {1, 0}, {0x40, 0x28}, nullptr, 0};

  static int s_table_calls;
  struct Case {
    const char* name;
    std::function<void()> set;
  };
  const Case kCases[] = {
      {"lit and unlit sides, vertex colours, depth test", [] {}},
      {"pass 1024", [&] { rs().pass_kind = 1024; }},
      {"pass 256: paint far", [&] { rs().pass_kind = 256; }},
      {"pass 512: far fill", [&] { rs().pass_kind = 512; }},
      {"colour writes off", [&] { tvri_softshade_set_color_mask(pad(), 1); }},
      {"blended, each side its opacity", [&] { rs().blend_mode = 1; }},
      {"texturing on", [&] {
         rs().texture_flags = 0x2;
         tvri_soft_texture().pass = 1;
       }},
      {"texturing on, in the foreground", [&] {
         rs().texture_flags = 0x2;
         tvri_soft_texture().pass = 1;
         pad_->activity = TVR_ACTIVITY_DRAW_FOREGROUND;
       }},
      {"depth cued, without depth test", [&] {
         rs().depth_cue = 1;
         rs().depth_cue_near = -20;
         rs().depth_cue_far = 20;
         tvri_softshade_set_depth_test(pad(), 0);
       }},
      {"another device's rasteriser in the table", [&] {
         pad_->ops.raster_triangle = [](TvrPad* p, const TvrRasterPoint* q, int16_t off) {
           ++s_table_calls;
           return tvri_softshade_raster_triangle(p, q, off);
         };
       }},
  };
  const std::vector<uint32_t> blank = (fill(0x102030, 0x7FFFFFFFu), picture());
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    c.set();
    s_table_calls = 0;
    fill(0x102030, 0x7FFFFFFFu);
    for (size_t t = 0; t < sides.size(); ++t) {
      const int side = sides[t];
      TvrPipeVertex a = v[corners[3 * t]], b = v[corners[3 * t + 1]], d = v[corners[3 * t + 2]];
      ASSERT_EQ(pad()->ops.draw_triangle(pad(), static_cast<int16_t>(side), run.lit[side],
                                         run.color_mask[side], &a, &b, &d), TVR_OK);
    }
    const std::vector<uint32_t> one_by_one = picture();
    const int one_by_one_calls = s_table_calls;
    EXPECT_NE(one_by_one, blank);
    // The same triangles one at a time on the shared array, then as a run.
    fill(0x102030, 0x7FFFFFFFu);
    for (size_t t = 0; t < sides.size(); ++t) {
      const int side = sides[t];
      pad()->ops.draw_triangle(pad(), static_cast<int16_t>(side), run.lit[side], run.color_mask[side],
                               &v[corners[3 * t]], &v[corners[3 * t + 1]], &v[corners[3 * t + 2]]);
    }
    EXPECT_EQ(picture(), one_by_one);
    s_table_calls = 0;
    fill(0x102030, 0x7FFFFFFFu);
    ASSERT_EQ(pad()->ops.draw_triangles(pad(), &run), TVR_OK);
    EXPECT_EQ(picture(), one_by_one);
    EXPECT_EQ(s_table_calls, one_by_one_calls);
    // Back to the fixture's state.
    rs().pass_kind = 1;
    rs().blend_mode = 0;
    rs().texture_flags = 0;
    rs().depth_cue = 0;
    pad_->activity = TVR_ACTIVITY_DRAW_BACKGROUND;
    pad_->ops.raster_triangle = tvri_softshade_raster_triangle;
    tvri_softshade_set_color_mask(pad(), 0);
    tvri_softshade_set_depth_test(pad(), 1);
  }
  // A run that continues one drawn in another state makes its vertices
  // afresh, whatever their names.
  std::vector<uint64_t> names(v.size());
  for (size_t i = 0; i < names.size(); ++i) names[i] = 7 * i;
  run.names = names.data();
  ASSERT_EQ(pad()->ops.draw_triangles(pad(), &run), TVR_OK);
  lights()[0].color[1] = 0.25;
  run.continues = 1;
  fill(0x102030, 0x7FFFFFFFu);
  ASSERT_EQ(pad()->ops.draw_triangles(pad(), &run), TVR_OK);
  const std::vector<uint32_t> continued = picture();
  fill(0x102030, 0x7FFFFFFFu);
  for (size_t t = 0; t < sides.size(); ++t) {
    const int side = sides[t];
    TvrPipeVertex a = v[corners[3 * t]], b = v[corners[3 * t + 1]], d = v[corners[3 * t + 2]];
    pad()->ops.draw_triangle(pad(), static_cast<int16_t>(side), run.lit[side], run.color_mask[side], &a, &b, &d);
  }
  EXPECT_EQ(continued, picture());
  rs().stale_bits = 0x4;
  EXPECT_EQ(pad()->ops.draw_triangles(pad(), &run), TVR_NOT_SUPPORTED);
}

// Strips of a surface through the strip pipeline draw the same pixels and
// depths whether the device takes them in runs (a vertex that neighbouring
// strips share made once) or a triangle at a time: with shared vertices,
// with neighbours alike in place but not in colour, with both sides, and
// again after a light changes between two drawings.
TEST_F(SoftPipeline, StripsInRunsDrawWhatTheyDrawOneByOne) {
  const double white[3] = {1, 1, 1}, slant[3] = {0.3, -0.2, -1};
  light(0, 1, white, nullptr, slant);
  rs().front_shine = rs().back_shine = 20;
  rs().back_colors[1] = 0x40C0FF;
  tvri_softshade_set_depth_test(pad(), 1);
  rs().view_direction[2] = 1.0;
  rs().face_selection = 3;
  // Rows of a 40 x 6 grid over the target, folded in depth; each strip
  // takes two rows, (j + 1, i) then (j, i), as interleaved positions and
  // normals with a colour per vertex. The third strip's colours differ from
  // the second's where they meet.
  const int kCols = 40, kRows = 6;
  std::vector<float> data;
  std::vector<uint32_t> colours, accum;
  for (int j = 0; j + 1 < kRows; ++j) {
    for (int i = 0; i < kCols; ++i)
      for (int row : {j + 1, j}) {
        const float x = i * (kW + 2.0f) / (kCols - 1) - 1.0f, y = row * (kH + 2.0f) / (kRows - 1) - 1.0f;
        const float z = (i % 9 < 5 ? 1.0f : -1.0f) * 30.0f * std::sin(0.4f * x) + 5.0f * row;
        data.insert(data.end(), {x, y, z, 0.1f * (i % 5 - 2), -0.1f * (row - 2), 0.9f});
        uint32_t c = 0x203040u + 0x050301u * static_cast<uint32_t>(i + 7 * row);
        if (j == 2 && row == j) c ^= 0x000080u;
        colours.push_back(c);
      }
    accum.push_back(static_cast<uint32_t>(colours.size()));
  }
  const TvrPipeStrips set{static_cast<int32_t>(accum.size()), accum.data()};
  TvrStripAttributes sa{};
  sa.flags = TVR_ATT_NORMALS | TVR_ATT_FRONT_COLORS;
  sa.directives = 0x4;  // front lit, back unlit
  sa.interleaved = data.data();
  sa.front_colors = colours.data();
  auto draw = [&](bool runs) {
    pad_->ops.draw_triangles = runs ? tvri_softshade_draw_triangles : nullptr;
    fill(0x102030, 0x7FFFFFFFu);
    EXPECT_EQ(itvrPipeRenderTriStrips(pad(), &set, &sa, 0), TVR_OK);
    return picture();
  };
  const std::vector<uint32_t> blank = (fill(0x102030, 0x7FFFFFFFu), picture());
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    const std::vector<uint32_t> one_by_one = draw(false);
    EXPECT_NE(one_by_one, blank);
    EXPECT_EQ(draw(true), one_by_one);
    lights()[0].color[1] = 0.25;
  }
}

// A set drawn in parts, on helper threads beside the caller, draws what it
// draws in one go, to the bit: the parts' triangles reach the pixels in the
// set's order (triangles on one another at the same depth show the last
// one), whatever the parts' size, and the side's opacity in force after it
// is the last triangle's.
TEST_F(SoftPipeline, StripsInPartsDrawWhatTheyDrawInOneGo) {
  ASSERT_TRUE(thrIsThreadingEnabled());
  const double white[3] = {1, 1, 1}, slant[3] = {0.3, -0.2, -1};
  light(0, 1, white, nullptr, slant);
  rs().front_shine = rs().back_shine = 20;
  rs().back_colors[1] = 0x40C0FF;
  rs().front_alpha = 0.5;
  rs().back_alpha = 0.75;
  rs().view_direction[2] = 1.0;
  rs().face_selection = 3;
  // Strips over the target: rows of a folded grid; between them strips of
  // no, one and two vertices; then single triangles over one another at one
  // depth, each its own colour, alternately wound (front, back); a strip
  // whose count steps back (it draws nothing) and a last long one.
  std::vector<float> data;
  std::vector<uint32_t> colours, accum;
  auto vertex = [&](float x, float y, float z, uint32_t c) {
    data.insert(data.end(), {x, y, z, 0.1f * std::sin(x), 0.1f * std::cos(y), 0.9f});
    colours.push_back(c);
  };
  auto end_strip = [&] { accum.push_back(static_cast<uint32_t>(colours.size())); };
  const int kCols = 9, kRows = 4;
  for (int j = 0; j + 1 < kRows; ++j) {
    for (int i = 0; i < kCols; ++i)
      for (int row : {j + 1, j}) {
        const float x = i * (kW + 2.0f) / (kCols - 1) - 1.0f, y = row * (kH + 2.0f) / (kRows - 1) - 1.0f;
        vertex(x, y, (i % 3 < 2 ? 1.0f : -1.0f) * 20.0f * std::sin(0.4f * x) + 5.0f * row,
               0x203040u + 0x050301u * static_cast<uint32_t>(i + 7 * row));
      }
    end_strip();
    for (int k = 0; k < j; ++k) vertex(3.0f * k, 2.0f, 0.0f, 0x00FF00u);
    end_strip();
  }
  for (int t = 0; t < 12; ++t) {
    const float dx = 0.37f * t;
    const bool flip = t % 2;
    vertex(2 + dx, 3, -10, 0x100000u * static_cast<uint32_t>(t + 1));
    vertex(flip ? 6 + dx : 30 - dx, flip ? 21 : 5, -10, 0x0F0F0Fu * static_cast<uint32_t>(t));
    vertex(flip ? 30 - dx : 6 + dx, flip ? 5 : 21, -10, 0x0000F0u);
    end_strip();
  }
  accum.push_back(accum.back() - 2);
  for (int i = 0; i < 14; ++i) vertex(2.0f * i, (i % 2) ? 1.0f : 23.0f, -40.0f + 3.0f * i, 0x808000u + 9u * i);
  end_strip();
  const TvrPipeStrips set{static_cast<int32_t>(accum.size()), accum.data()};
  TvrStripAttributes sa{};
  sa.flags = TVR_ATT_NORMALS | TVR_ATT_FRONT_COLORS;
  sa.directives = 0xC;  // both sides lit
  sa.interleaved = data.data();
  sa.front_colors = colours.data();
  auto draw = [&](int64_t part_vertices) {
    itvrPipeSetStripParts(part_vertices ? 1 : INT64_MAX, part_vertices);
    fill(0x102030, 0x7FFFFFFFu);
    tvri_soft_opacity() = -1.0;
    EXPECT_EQ(itvrPipeRenderTriStrips(pad(), &set, &sa, 0), TVR_OK);
    return picture_and_opacity();
  };
  struct Case {
    const char* name;
    std::function<void()> set;
  };
  const Case kCases[] = {
      {"opaque, depth test", [] {}},
      {"blended, each side its opacity", [&] { rs().blend_mode = 1; }},
      {"without depth test", [&] { tvri_softshade_set_depth_test(pad(), 0); }},
      {"colour writes off", [&] { tvri_softshade_set_color_mask(pad(), 1); }},
      {"pass 1024", [&] { rs().pass_kind = 1024; }},
      {"pass 256: paint far", [&] { rs().pass_kind = 256; }},
      {"pass 512: far fill, on one thread", [&] { rs().pass_kind = 512; }},
      {"front faces only", [&] { rs().face_selection = 1; }},
  };
  const std::vector<uint32_t> blank = (fill(0x102030, 0x7FFFFFFFu), picture());
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    c.set();
    const std::vector<uint32_t> whole = draw(0);
    EXPECT_NE(std::vector<uint32_t>(whole.begin(), whole.end() - 1), blank);
    for (int64_t per : {1, 2, 3, 5, 7, 16, 64, 1000}) {
      SCOPED_TRACE(per);
      EXPECT_EQ(draw(per), whole);
    }
    rs().pass_kind = 1;
    rs().blend_mode = 0;
    rs().face_selection = 3;
    tvri_softshade_set_color_mask(pad(), 0);
    tvri_softshade_set_depth_test(pad(), 1);
  }
  itvrPipeSetStripParts(kTvrPipePartsFrom, kTvrPipePartVertices);
}

// The device's parts entry: each part's runs made on whichever thread takes
// it, some on helpers where the machine has a second processor, drawn as
// the runs one after another through draw_triangles; parts with no runs
// and runs of no triangles among them, and parts whose helper is held up,
// which the drawing thread makes again itself.
TEST_F(SoftPipeline, PartsMadeOnHelpersDrawAsTheirRunsInOrder) {
  ASSERT_TRUE(thrIsThreadingEnabled());
  const double white[3] = {1, 1, 1}, slant[3] = {0.3, -0.2, -1};
  light(0, 1, white, nullptr, slant);
  rs().front_alpha = 0.4;
  rs().blend_mode = 1;
  tvri_softshade_set_depth_test(pad(), 1);
  // Each part: one triangle over most of the target, in its own colour and
  // side, at a depth that rises and falls with the part, so that depth ties
  // and blending make the order show; every fifth part has no run, every
  // seventh an empty one before its triangle.
  struct Maker {
    std::vector<TvrPipeVertex> v;
    std::mutex lock;
    std::set<uint32_t> roles;
    std::multiset<int32_t> made;
    static void make(void* data, int32_t first, int32_t last, TvrTriangleRunEmit emit, void* sink) {
      auto* m = static_cast<Maker*>(data);
      {
        std::lock_guard<std::mutex> hold(m->lock);
        m->roles.insert(zom_thread_role());
        if (last == first + 1) m->made.insert(first);
      }
      // The calling thread takes its time, so that the helpers, started
      // after it began, find parts left; a helper is held up on some parts.
      if (zom_thread_role() == ZOM_THREAD_HOST) std::this_thread::sleep_for(std::chrono::microseconds(300));
      if (zom_thread_role() == ZOM_THREAD_DRAW_HELPER && first % 17 == 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      static const uint32_t kCorners[3] = {0, 1, 2};
      for (int32_t p = first; p < last; ++p) {
        if (p % 5 == 4) continue;
        const TvrPipeVertex* v = &m->v[3 * static_cast<size_t>(p)];
        const uint8_t side = p % 3 == 0 ? 0 : 1;
        if (p % 7 == 3) {
          const TvrTriangleRun none{v, kCorners, &side, 0, {4, 8}, {0x20, 0x20}, nullptr, 0};
          emit(sink, &none);
        }
        const TvrTriangleRun run{v, kCorners, &side, 1, {4, 8}, {0x20, 0x20}, nullptr, 0};
        emit(sink, &run);
      }
    }
  } maker;
  const int32_t kParts = 200;
  for (int32_t p = 0; p < kParts; ++p) {
    const double z = static_cast<double>(p % 13 < 7 ? p % 13 : 13 - p % 13);
    const double r = (p % 11) / 10.0, g = (p % 4) / 3.0;
    maker.v.push_back(pv(1 + p % 3, 1, z, r, g, 0.5));
    maker.v.push_back(pv(31, 2 + p % 5, z, r, g, 0.5));
    maker.v.push_back(pv(3, 23 - p % 2, z, r, g, 0.5));
  }
  // The runs one after another.
  fill(0x102030, 0x7FFFFFFFu);
  Maker::make(&maker, 0, kParts, [](void* sink, const TvrTriangleRun* run) {
    tvri_softshade_draw_triangles(static_cast<TvrPad*>(sink), run);
  }, pad());
  const std::vector<uint32_t> in_order = picture_and_opacity();
  maker.roles.clear();
  maker.made.clear();
  tvri_soft_opacity() = 1.0;
  fill(0x102030, 0x7FFFFFFFu);
  const TvrTriangleParts parts{kParts, &maker, Maker::make};
  ASSERT_EQ(pad()->ops.draw_triangle_parts(pad(), &parts), TVR_OK);
  EXPECT_EQ(picture_and_opacity(), in_order);
  if (std::thread::hardware_concurrency() > 1) {
    EXPECT_EQ(maker.roles.count(ZOM_THREAD_DRAW_HELPER), 1u);
    int twice = 0;
    for (int32_t p = 0; p < kParts; ++p) twice += maker.made.count(p) > 1;
    EXPECT_GT(twice, 0);
  }
}

TEST_F(SoftPipeline, DepthOffsetFollowsTheSlope) {
  tvri_softshade_set_depth_test(pad(), 1);
  struct Case {
    const char* name;
    int32_t pass;
    double x2, y2, z2;  // third vertex; (1, 1) and (9, 9) at depth 100 are the others
    uint32_t want;      // depth at pixel (6, 4), whose centre the plane puts at z
  };
  // The steep plane is z = 100 + 1000 (x - y): 2100 at (6.5, 4.5), slopes
  // of 1000 a pixel in x and in y.
  const Case kCases[] = {
      {"flat: 1024", 1, 9, 1, 100, 1024 + 100},
      {"steep: the slopes add", 1, 9, 1, 8100, 1024 + 2000 + 2100},
      {"steep in pass 1024: 80 T", 1024, 9, 1, 8100, 80 * 4294 + 2100},
      {"flat in pass 2048: 64 T", 2048, 9, 1, 100, 64 * 4294 + 100},
      {"edge-on covers nothing", 1, 13, 13, 100, 0xFFFFFFFFu},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    fill(0, 0xFFFFFFFFu);
    rs().pass_kind = c.pass;
    TvrPipeVertex a = pv(1, 1, 100), b = pv(9, 9, 100), v = pv(c.x2, c.y2, c.z2);
    pad()->ops.draw_triangle(pad(), 1, 0, 0x20, &a, &b, &v);
    EXPECT_EQ(depth(6, 4), c.want);
  }
}

// Device positions reach the rasteriser as they are: a triangle covers the
// pixels whose centres it holds, cut to the pixel bounds, however far its
// vertices lie.
TEST_F(SoftPipeline, PositionsReachTheRasteriserUnsnapped) {
  struct Case {
    const char* name;
    double x, y, size;
    PixelSet want;
  };
  const Case kCases[] = {
      {"holds the centre of (3, 2)", 3.2, 2.2, 1.0, {{3, 2}}},
      {"holds no centre: nothing", 3.7, 2.2, 1.0, {}},
      {"a point: nothing", 2.0, 5.0, 0.0, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    fill(0, 0xFFFFFFFFu);
    TvrPipeVertex a = pv(c.x, c.y, 0), b = pv(c.x + c.size, c.y, 0), v = pv(c.x, c.y + c.size, 0);
    pad()->ops.draw_triangle(pad(), 1, 0, 0x20, &a, &b, &v);
    EXPECT_EQ(changed(0), c.want);
  }
  // Far beyond the target on every side, cut to bounds from x = 2.
  fill(0, 0xFFFFFFFFu);
  record_->pixel_bounds[0] = 2;
  TvrPipeVertex a = pv(-1e12, -1e12, 0), b = pv(1e12, -1e12, 0), v = pv(0, 1e12, 0);
  pad()->ops.draw_triangle(pad(), 1, 0, 0x20, &a, &b, &v);
  PixelSet want;
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 2; x < kW; ++x) want.insert({x, y});
  EXPECT_EQ(changed(0), want);
}

TEST_F(SoftPipeline, VerticesBehindTheEyeDropTheTriangle) {
  record_->perspective = 1;
  // w = -z: points in front of the eye have negative z.
  record_->to_raster.matrix[2][3] = -1.0;
  record_->to_raster.matrix[3][3] = 0.0;
  rs().model_to_raster = record_->to_raster;
  struct Case {
    double z2;
    bool drawn;
  };
  const Case kCases[] = {{-1.0, true}, {0.0, false}, {1.0, false}, {NAN, false}};
  // Twice each: the second draw takes the vertices' results kept from the
  // first, which must remember that a vertex could not be placed.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.z2);
    TvrPipeVertex a = pv(0, 0, -1), b = pv(8, 0, -1), v = pv(0, 8, c.z2);
    for (int again = 0; again < 2; ++again) {
      fill(0, 0xFFFFFFFFu);
      pad()->ops.draw_triangle(pad(), 1, 0, 0x20, &a, &b, &v);
      EXPECT_EQ(!changed(0).empty(), c.drawn);
    }
  }
  rs().stale_bits = 0x4;
  TvrPipeVertex a = pv(0, 0, -1);
  EXPECT_EQ(pad()->ops.draw_triangle(pad(), 1, 0, 0x20, &a, &a, &a), TVR_NOT_SUPPORTED);
}

TEST_F(SoftPipeline, HandOffPicksTheRasteriser) {
  // Opacity 0.5 through the textured path's untextured pass blends over
  // black (0x808080); the opaque untextured rasteriser paints white.
  rs().front_alpha = 0.5;
  rs().texture_flags = 0x2;
  tvri_soft_texture().pass = 1;
  struct Case {
    const char* name;
    int32_t activity, pass;
    int16_t no_color;
    uint32_t want_color, want_depth;
  };
  const Case kCases[] = {
      {"textured", TVR_ACTIVITY_DRAW_BACKGROUND, 1, 0, 0x808080, 1024},
      {"foreground is never textured", TVR_ACTIVITY_DRAW_FOREGROUND, 1, 0, 0xFFFFFF, 1024},
      {"colour writes off: depth only", TVR_ACTIVITY_DRAW_BACKGROUND, 1, 1, 0, 1024},
      {"pass 512: far fill", TVR_ACTIVITY_DRAW_BACKGROUND, 512, 0, 0, 0xFFFFFFFFu},
  };
  tvri_softshade_set_depth_test(pad(), 1);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    fill(0, 0x7FFFFFFFu);
    pad_->activity = c.activity;
    rs().pass_kind = c.pass;
    tvri_softshade_set_color_mask(pad(), c.no_color);
    cover(1, 0, 0x20, pv(0, 0, 0));
    EXPECT_EQ(color(2, 2), c.want_color);
    EXPECT_EQ(depth(2, 2), c.want_depth);
  }
}

TEST_F(SoftPipeline, SetLightStoresWhatItIsAsked) {
  const double c[3] = {0.1, 0.2, 0.3}, p[3] = {1, 2, 3}, d[3] = {0, 0, -1};
  tvri_soft_light* l = lights();
  EXPECT_EQ(pad()->ops.set_light(pad(), 8, 7, 1, 1, c, p, d, 0), TVR_FAILED);
  EXPECT_EQ(pad()->ops.set_light(pad(), -1, 7, 1, 1, c, p, d, 0), TVR_FAILED);
  EXPECT_EQ(pad()->ops.set_light(pad(), 0, 7, 1, 1, c, p, d, 0), TVR_OK);
  EXPECT_EQ(l[0].kind, 1);
  EXPECT_EQ(l[0].vector[2], 1.0f);  // toward the light
  EXPECT_EQ(pad()->ops.set_light(pad(), 0, 4, 3, 0, nullptr, nullptr, nullptr, 0), TVR_OK);
  EXPECT_EQ(l[0].on, 0);  // switching only: kind and colour stay
  EXPECT_EQ(l[0].kind, 1);
  EXPECT_EQ(pad()->ops.set_light(pad(), 0, 1, 0, 1, c, p, d, 0), TVR_OK);
  EXPECT_EQ(l[0].kind, 0);  // kind 0 makes any light ambient
  EXPECT_EQ(pad()->ops.set_light(pad(), 2, 7, 3, 1, c, p, d, M_PI / 3), TVR_OK);
  EXPECT_FLOAT_EQ(l[2].spot_cos, 0.5f);
  EXPECT_EQ(l[2].vector[1], 2.0f);
  EXPECT_EQ(pad()->ops.set_light(pad(), 3, 7, 5, 1, c, p, d, 0), TVR_FAILED);
  EXPECT_EQ(l[3].kind, 5);
  EXPECT_EQ(l[3].color[2], 0.3);
  window_->driver_window = nullptr;
  EXPECT_EQ(pad()->ops.set_light(pad(), 0, 7, 1, 1, c, p, d, 0), TVR_FAILED);
  window_->driver_window = driver_.get();
}

}  // namespace
