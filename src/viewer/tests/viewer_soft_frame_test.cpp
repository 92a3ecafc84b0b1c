// The software renderer draws what OpenGL draws: probe parts written here
// by the mesh-to-part writer are shown in a Viewer on OpenGL (OSMesa); the
// window's OpenGL frame is read back and set against the frame the viewer
// hands out (getFrameImage: the window drawn again by the software
// renderer through a raster export).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "meshpart.h"
#include "tvr/tvrtoolkit/appearance/tvr_image.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"
#include "viewer/viewer.h"
#include "viewer_test_util.h"

namespace {

using meshpart::Mesh;
using meshpart::Surface;
using meshpart::Vertex;

// ---- Probe meshes ----

Vertex vertex(float x, float y, float z, const float n[3]) {
  Vertex v{};
  v.p[0] = x, v.p[1] = y, v.p[2] = z;
  for (int k = 0; k < 3; ++k) v.n[k] = n[k];
  return v;
}

// A rectangle as one strip of four: corner o, sides a and b (counter-
// clockwise seen from the side a x b points to).
void quad(Surface* s, const float o[3], const float a[3], const float b[3]) {
  float n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  for (float& c : n) c /= len;
  std::vector<Vertex> strip;
  for (int k = 0; k < 4; ++k) {
    const float u = k & 1 ? 1.0f : 0.0f, v = k & 2 ? 1.0f : 0.0f;
    strip.push_back(vertex(o[0] + u * a[0] + v * b[0], o[1] + u * a[1] + v * b[1], o[2] + u * a[2] + v * b[2], n));
  }
  s->strips.push_back(strip);
}

// An axis-aligned box from lo to hi, one surface.
Surface box(const float lo[3], const float hi[3]) {
  Surface s;
  const float d[3] = {hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]};
  const float X[3] = {d[0], 0, 0}, Y[3] = {0, d[1], 0}, Z[3] = {0, 0, d[2]};
  const float top[3] = {lo[0], lo[1], hi[2]}, right[3] = {hi[0], lo[1], lo[2]};
  const float back[3] = {lo[0], hi[1], lo[2]};
  quad(&s, top, X, Y);       // +z
  quad(&s, lo, Y, X);        // -z
  quad(&s, right, Y, Z);     // +x
  quad(&s, lo, Z, Y);        // -x
  quad(&s, back, Z, X);      // +y
  quad(&s, lo, X, Z);        // -y
  return s;
}

Mesh cubes_in_line(bool near_first) {
  // Two cubes on a line of sight of the default view (which looks from +x,
  // +y, +z), the far one peeking out beside the near one; the facets of one
  // surface, the near cube's first or last.
  const float a_lo[3] = {-10, -10, -10}, a_hi[3] = {10, 10, 10};
  const float b_lo[3] = {-19, -29, -27}, b_hi[3] = {1, -9, -7};
  Surface near = box(a_lo, a_hi), far = box(b_lo, b_hi);
  Surface s;
  s.color = 0;
  for (const Surface* part : near_first ? std::vector<const Surface*>{&near, &far}
                                        : std::vector<const Surface*>{&far, &near})
    s.strips.insert(s.strips.end(), part->strips.begin(), part->strips.end());
  Mesh m;
  m.surfaces.push_back(s);
  return m;
}

Mesh small_cubes() {
  Mesh m;
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j) {
      const float lo[3] = {i * 8.0f, j * 8.0f, 0}, hi[3] = {i * 8.0f + 3, j * 8.0f + 3, 3};
      m.surfaces.push_back(box(lo, hi));
      m.surfaces.back().color = 0;
    }
  return m;
}

// A block 40 x 30 x 10 with a pocket 16 x 10, 4 deep, cut into its top.
Mesh recessed_block() {
  Surface s;
  s.color = 0;
  const float x0 = 0, x1 = 40, y0 = 0, y1 = 30, z0 = 0, z1 = 10;
  const float px0 = 12, px1 = 28, py0 = 10, py1 = 20, pz = 6;
  auto q = [&](float ox, float oy, float oz, float ax, float ay, float az, float bx, float by, float bz) {
    const float o[3] = {ox, oy, oz}, a[3] = {ax, ay, az}, b[3] = {bx, by, bz};
    quad(&s, o, a, b);
  };
  // The top around the pocket: four rectangles.
  q(x0, y0, z1, x1 - x0, 0, 0, 0, py0 - y0, 0);
  q(x0, py1, z1, x1 - x0, 0, 0, 0, y1 - py1, 0);
  q(x0, py0, z1, px0 - x0, 0, 0, 0, py1 - py0, 0);
  q(px1, py0, z1, x1 - px1, 0, 0, 0, py1 - py0, 0);
  // The pocket: its floor and four walls facing inwards.
  q(px0, py0, pz, px1 - px0, 0, 0, 0, py1 - py0, 0);
  q(px0, py0, pz, 0, 0, z1 - pz, px1 - px0, 0, 0);   // wall at py0, faces +y
  q(px0, py1, pz, px1 - px0, 0, 0, 0, 0, z1 - pz);   // wall at py1, faces -y
  q(px0, py0, pz, 0, py1 - py0, 0, 0, 0, z1 - pz);   // wall at px0, faces +x
  q(px1, py0, pz, 0, 0, z1 - pz, 0, py1 - py0, 0);   // wall at px1, faces -x
  // The other five faces.
  q(x0, y0, z0, 0, y1 - y0, 0, x1 - x0, 0, 0);
  q(x1, y0, z0, 0, y1 - y0, 0, 0, 0, z1 - z0);
  q(x0, y0, z0, 0, 0, z1 - z0, 0, y1 - y0, 0);
  q(x0, y1, z0, 0, 0, z1 - z0, x1 - x0, 0, 0);
  q(x0, y0, z0, x1 - x0, 0, 0, 0, 0, z1 - z0);
  Mesh m;
  m.surfaces.push_back(s);
  return m;
}

struct Probe {
  const char* name;
  Mesh mesh;
};

std::vector<Probe> probes() {
  Mesh ball = meshpart::sphere(15, 24, 48);
  ball.surfaces[0].color = 0;
  return {{"near_first", cubes_in_line(true)},
          {"far_first", cubes_in_line(false)},
          {"recess", recessed_block()},
          {"cubes25", small_cubes()},
          {"ball", ball}};
}

// ---- Frames ----

struct Frames {
  int w = 0, h = 0;
  std::vector<uint32_t> gl, soft;  // 0x00RRGGBB, rows bottom up
};

// sheet: the drawing sheet to show, from 1; 0 for a part.
Frames render(const std::string& part, int width, int height, int sheet = 0) {
  Frames f;
  auto* model = static_cast<Model*>(ModelDef::Model_Create("Probe"));
  auto* viewer = static_cast<Viewer*>(ViewerDef::Viewer_Create("ProbeViewer", 0));
  vtest::ShownModel cleanup{model, viewer};
  // A drawing answers its sheet count.
  EXPECT_EQ(model->LoadModel(part.c_str(), nullptr, 1), sheet > 0 ? 2 : 0);
  if (viewer->window() == nullptr) return f;
  viewer->SetSize(width, height);
  viewer->setBlendedBackgroundNoRedraw(0, 0, 64, 0, 0, 64, false);
  viewer->setModel(model);
  if (sheet > 0) viewer->setCurrentSheet(sheet);
  vtest::renderLoaded(viewer, model);
  TvrImage* read = nullptr;
  EXPECT_EQ(TvrImageCreate(&read), TVR_OK);
  EXPECT_EQ(TvrWindowReadImage(viewer->window(), nullptr, read), TVR_OK);
  int w = 0, h = 0;
  const uint32_t* soft = viewer->getFrameImage(&w, &h);
  if (soft && read->width == w && read->height == h) {
    f.w = w, f.h = h;
    const size_t n = size_t(w) * h;
    f.gl.resize(n);
    f.soft.resize(n);
    for (size_t i = 0; i < n; ++i) {
      f.gl[i] = read->image[i] & 0xFFFFFF;
      f.soft[i] = soft[i] & 0xFFFFFF;
    }
  }
  TvrImageDelete(read);
  return f;
}

struct Silhouette {
  int64_t area = 0, outline = 0;
};

Silhouette silhouette(const std::vector<uint32_t>& px, int w, int h) {
  Silhouette s;
  const uint32_t background = px[0];
  auto in = [&](int x, int y) { return x >= 0 && y >= 0 && x < w && y < h && px[size_t(y) * w + x] != background; };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (!in(x, y)) continue;
      ++s.area;
      if (!in(x - 1, y) || !in(x + 1, y) || !in(x, y - 1) || !in(x, y + 1)) ++s.outline;
    }
  return s;
}

// Pixels where a channel differs by more than 8 levels.
int64_t pixels_off(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  int64_t off = 0;
  for (size_t i = 0; i < a.size(); ++i)
    for (int shift = 0; shift <= 16; shift += 8)
      if (std::abs(int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF)) > 8) {
        ++off;
        break;
      }
  return off;
}

// Pixels of one colour.
int64_t pixels_of(const std::vector<uint32_t>& px, uint32_t colour) {
  return std::count(px.begin(), px.end(), colour);
}

// Every probe at every size, written without edge words: the software
// frame differs from the OpenGL frame in at most 1 % of the pixels, their
// silhouettes hold the same number of pixels within 5 % of the outline, and
// the part is drawn whole (a filled silhouette, not the wire of its box,
// whose pixels are all outline). The two facet orders of the cubes give the
// same picture. Written with edge words (the shaded style then draws the
// feature edges and the silhouette over the faces), the frames again differ
// in at most 1 % of the pixels, so the lines lie where OpenGL draws them,
// and they hold as many line pixels within 10 %: the two rasterise a line's
// ends apart by up to a pixel, which on the outline moves the silhouette.
TEST(SoftFrame, ProbesAtEverySizeAgreeWithOpengl) {
  const std::string dir = vtest::scratch("probes");
  meshpart::PartOptions o;
  o.colors = {{{0.8, 0.2, 0.2}, "red"}};
  const int sizes[][2] = {{640, 480}, {1600, 1200}, {2400, 600}};
  const std::vector<Probe> all = probes();
  std::vector<std::string> parts, edged;
  for (const Probe& p : all) {
    std::string error;
    o.edge_flags = false;
    parts.push_back(meshpart::write_part(dir, p.name, p.mesh, o, &error));
    ASSERT_FALSE(parts.back().empty()) << error;
    o.edge_flags = true;
    edged.push_back(meshpart::write_part(dir, std::string(p.name) + "_edges", p.mesh, o, &error));
    ASSERT_FALSE(edged.back().empty()) << error;
  }
  for (const auto& size : sizes) {
    Frames first[2];  // the cubes near-first and far-first
    for (size_t i = 0; i < parts.size(); ++i) {
      SCOPED_TRACE(testing::Message() << all[i].name << " at " << size[0] << " x " << size[1]);
      Frames f = render(parts[i], size[0], size[1]);
      ASSERT_EQ(f.w, size[0]);
      ASSERT_EQ(f.h, size[1]);
      const int64_t off = pixels_off(f.gl, f.soft);
      EXPECT_LE(off, int64_t(f.gl.size()) / 100);
      const Silhouette g = silhouette(f.gl, f.w, f.h), s = silhouette(f.soft, f.w, f.h);
      EXPECT_LE(std::abs(g.area - s.area), g.outline / 20) << "areas " << g.area << " and " << s.area;
      EXPECT_GE(g.area, 4 * g.outline) << "OpenGL drew the part whole";
      EXPECT_GE(s.area, 4 * s.outline) << "the software renderer drew the part whole";

      const Frames e = render(edged[i], size[0], size[1]);
      ASSERT_EQ(e.gl.size(), f.gl.size());
      EXPECT_LE(pixels_off(e.gl, e.soft), int64_t(e.gl.size()) / 100) << "with edges";
      // The line colour: a pixel the edges changed in OpenGL's frame.
      uint32_t line = 0;
      for (size_t k = 0; k < e.gl.size() && !line; ++k)
        if (e.gl[k] != f.gl[k]) line = e.gl[k];
      ASSERT_NE(line, 0u) << "OpenGL drew edges";
      const int64_t gl_lines = pixels_of(e.gl, line), soft_lines = pixels_of(e.soft, line);
      EXPECT_LE(std::abs(gl_lines - soft_lines), gl_lines / 10) << "line pixels " << gl_lines << " and " << soft_lines;
      if (i < 2) first[i] = std::move(f);
    }
    SCOPED_TRACE(testing::Message() << "facet order at " << size[0] << " x " << size[1]);
    const int64_t gl = pixels_off(first[0].gl, first[1].gl);
    EXPECT_LE(pixels_off(first[0].soft, first[1].soft), gl + silhouette(first[0].gl, size[0], size[1]).outline / 20);
  }
}

// A drawing's sheets on OpenGL are the frames the software renderer
// draws of them: the sheet's border and the views' outlines, on each sheet.
TEST(SoftFrame, DrawingSheetsAgreeWithOpengl) {
  const std::string dir = vtest::scratch("sheets");
  std::string error;
  const std::string drawing =
      meshpart::write_drawing(dir, "sheets", meshpart::cube(20), {{420, 297, 1}, {297, 210, 1}}, &error);
  ASSERT_FALSE(drawing.empty()) << error;
  for (int sheet : {1, 2}) {
    SCOPED_TRACE(testing::Message() << "sheet " << sheet);
    const Frames f = render(drawing, 600, 400, sheet);
    const int64_t lines = f.soft.size() - pixels_of(f.soft, f.soft[0]);
    EXPECT_GT(lines, 1000) << "the software frame shows the sheet";
    EXPECT_LE(pixels_off(f.gl, f.soft), lines / 10) << "OpenGL shows what the software frame shows";
  }
}

}  // namespace
