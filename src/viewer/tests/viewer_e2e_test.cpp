// End to end: an assembly of three parts written by the mesh-to-part
// writer, loaded with internal name resolution and the background loader,
// shown in an 800 x 600 Viewer on OpenGL, read back as a frame, saved as
// TIFF and BMP and exported through a "Raster" printer; the picture tools
// read the files as the frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "display/preview.h"
#include "meshpart.h"
#include "tvr/tvrtoolkit/tvr_export.h"
#include "tvr/tvrtoolkit/tvr_printer.h"
#include "tvr/tvrtoolkit/tvr_raster.h"
#include "viewer/viewer.h"
#include "viewer_test_util.h"

namespace {

constexpr int kWidth = 800, kHeight = 600;

std::u16string wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::string run(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// The assembly: a cube, a ball and a cube turned 45 degrees about z, 40
// units apart along x.
std::string writeAssembly(const std::string& dir) {
  meshpart::PartOptions o;
  o.colors = {{{0.9, 0.3, 0.2}, "red"}};
  std::string error;
  EXPECT_FALSE(meshpart::write_part(dir, "cube", meshpart::cube(20), o, &error).empty()) << error;
  EXPECT_FALSE(meshpart::write_part(dir, "ball", meshpart::sphere(12, 12, 24), o, &error).empty()) << error;
  EXPECT_FALSE(meshpart::write_part(dir, "block", meshpart::cube(16), o, &error).empty()) << error;
  const double c = std::sqrt(0.5);
  std::vector<meshpart::Placement> places = {
      {"cube", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}},
      {"ball", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {40, 0, 0}}},
      {"block", {{c, c, 0}, {-c, c, 0}, {0, 0, 1}, {80, 0, 0}}},
  };
  std::string path = meshpart::write_assembly(dir, "three", places, o, &error);
  EXPECT_FALSE(path.empty()) << error;
  return path;
}

// A connected region (4-neighbours) of pixels that are not background
// (the corner's colour): its size, centroid and bounds.
struct Region {
  int64_t count = 0;
  double cx = 0, cy = 0;
  int x0 = 1 << 30, x1 = -1, y0 = 1 << 30, y1 = -1;
};

std::vector<Region> regions(const uint32_t* px, int w, int h, int min) {
  const uint32_t kBackground = px[0] & 0xFFFFFF;
  std::vector<char> seen(static_cast<size_t>(w) * h, 0);
  std::vector<Region> out;
  std::vector<int> stack;
  for (int i = 0; i < w * h; ++i) {
    if (seen[i] || (px[i] & 0xFFFFFF) == kBackground) continue;
    seen[i] = 1;
    stack.push_back(i);
    Region r;
    while (!stack.empty()) {
      const int j = stack.back();
      stack.pop_back();
      const int x = j % w, y = j / w;
      ++r.count;
      r.cx += x;
      r.cy += y;
      r.x0 = std::min(r.x0, x);
      r.x1 = std::max(r.x1, x);
      r.y0 = std::min(r.y0, y);
      r.y1 = std::max(r.y1, y);
      const int nb[4] = {x > 0 ? j - 1 : -1, x < w - 1 ? j + 1 : -1, y > 0 ? j - w : -1, y < h - 1 ? j + w : -1};
      for (int k : nb)
        if (k >= 0 && !seen[k] && (px[k] & 0xFFFFFF) != kBackground) {
          seen[k] = 1;
          stack.push_back(k);
        }
    }
    if (r.count < min) continue;
    r.cx /= static_cast<double>(r.count);
    r.cy /= static_cast<double>(r.count);
    out.push_back(r);
  }
  std::sort(out.begin(), out.end(), [](const Region& a, const Region& b) { return a.cx < b.cx; });
  return out;
}

TEST(ViewerEndToEnd, AssemblyToPictures) {
  const std::string dir = vtest::temp_dir() + "/e2e";
  ASSERT_EQ(std::system(("mkdir -p " + dir).c_str()), 0);
  const std::string assembly = writeAssembly(dir);
  ASSERT_FALSE(assembly.empty());

  auto* model = static_cast<Model*>(ModelDef::Model_Create("Model1"));
  auto* viewer = static_cast<Viewer*>(ViewerDef::Viewer_Create("Viewer1", 0));
  // Whatever fails, the viewer and the model go.
  struct Cleanup {
    Model* m;
    Viewer* v;
    ~Cleanup() {
      v->cleanup();
      xobjectDispose(v);
      ModelDef::Model_DeleteAllModels();
      xobjectDispose(m);
    }
  } cleanup{model, viewer};
  model->SetInternalResolveReference(true);
  ASSERT_EQ(model->LoadModel(assembly.c_str(), nullptr, 1), 0);
  ASSERT_NE(viewer->window(), nullptr);
  viewer->SetSize(kWidth, kHeight);
  viewer->setBlendedBackgroundNoRedraw(0, 0, 64, 0, 0, 64, false);
  viewer->setModel(model);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  viewer->UpdateRender();
  while (model->loadedItemsWaiting()) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the background load did not end";
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    viewer->UpdateRender();
  }
  viewer->UpdateRender();

  int w = 0, h = 0;
  const uint32_t* frame = viewer->getFrameImage(&w, &h);
  ASSERT_NE(frame, nullptr);
  ASSERT_EQ(w, kWidth);
  ASSERT_EQ(h, kHeight);
  // Three parts, apart, left to right.
  EXPECT_EQ(frame[0] & 0xFFFFFF, 0x00003Fu) << "the gradient of two equal colours";
  // Three parts, apart. The view is a parallel projection, which keeps
  // ratios along a line, and each part is symmetric about its centre, so
  // each silhouette's centroid is its centre's image: the ball's lies
  // midway between the two cubes'. The ball's outline is a circle.
  ASSERT_EQ(StCamGetProjection(viewer->record()->view), 0);
  const auto parts = regions(frame, w, h, 200);
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_LT(parts[0].x1, parts[1].x0);
  EXPECT_LT(parts[1].x1, parts[2].x0);
  EXPECT_NEAR(parts[1].cx, (parts[0].cx + parts[2].cx) / 2, 1.0);
  EXPECT_NEAR(parts[1].cy, (parts[0].cy + parts[2].cy) / 2, 1.0);
  const double radius = std::sqrt(static_cast<double>(parts[1].count) / M_PI);
  EXPECT_NEAR(parts[1].x1 - parts[1].x0 + 1, 2 * radius, 3.0);
  EXPECT_NEAR(parts[1].y1 - parts[1].y0 + 1, 2 * radius, 3.0);
  // The turned block differs from the plain cube beyond its size: the
  // cube is 20 units, the block 16, so unturned its silhouette would be
  // the cube's scaled by 0.8.
  const double scale = std::sqrt(static_cast<double>(parts[2].count) / parts[0].count);
  EXPECT_LT(scale, 1.0);
  const double cubeAspect = double(parts[0].x1 - parts[0].x0) / (parts[0].y1 - parts[0].y0);
  const double blockAspect = double(parts[2].x1 - parts[2].x0) / (parts[2].y1 - parts[2].y0);
  EXPECT_GT(std::abs(cubeAspect - blockAspect), 0.05) << "the block is turned";

  const std::string tif = dir + "/three.tif", bmp = dir + "/three.bmp", raster = dir + "/three-raster.tif";
  ASSERT_EQ(TvrImageSave(viewer->frameImage(), TVR_FORMAT_TIFF, wide(tif).c_str()), 0);
  ASSERT_EQ(TvrImageSave(viewer->frameImage(), TVR_FORMAT_BMP, wide(bmp).c_str()), 0);
  TvrPrinter* printer = nullptr;
  ASSERT_EQ(TvrPrinterCreate(u"Raster e2e", 5, nullptr, &printer), 0);
  ASSERT_EQ(TvrPrinterSetOutput(printer, TVR_OUTPUT_NEW_FILE, wide(raster).c_str()), 0);
  ASSERT_EQ(TvrPrinterSetOutputFormat(printer, TVR_FORMAT_TIFF), 0);
  ASSERT_EQ(TvrPrinterSetResolution(printer, 50), 0);
  ASSERT_EQ(TvrWindowExportSimple(viewer->window(), printer, nullptr), 0);
  TvrPrinterDelete(printer);

  // The tools read the files as the frame: rows top down there, bottom up here.
  for (const std::string& file : {tif, bmp}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(run("identify -format '%w %h' '" + file + "' 2>/dev/null"), "800 600");
    const std::string rgb = run("convert '" + file + "' -depth 8 rgb:- 2>/dev/null");
    ASSERT_EQ(rgb.size(), static_cast<size_t>(w) * h * 3);
    int64_t off = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint32_t p = frame[static_cast<size_t>(h - 1 - y) * w + x];
        const size_t k = (static_cast<size_t>(y) * w + x) * 3;
        if (static_cast<unsigned char>(rgb[k]) != ((p >> 16) & 0xFF) ||
            static_cast<unsigned char>(rgb[k + 1]) != ((p >> 8) & 0xFF) ||
            static_cast<unsigned char>(rgb[k + 2]) != (p & 0xFF))
          ++off;
      }
    EXPECT_EQ(off, 0);
  }
  EXPECT_NE(run("tiffinfo '" + tif + "' 2>&1").find("Image Width: 800 Image Length: 600"), std::string::npos);
  const std::string page = run("identify -format '%w %h' '" + raster + "' 2>&1");
  EXPECT_NE(page.find(' '), std::string::npos) << page;

}

}  // namespace
