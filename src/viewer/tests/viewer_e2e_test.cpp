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

// Connected regions (4-neighbours) of pixels that are not background (the
// corner's colour), of at least min pixels, as their column ranges.
std::vector<std::pair<int, int>> regions(const uint32_t* px, int w, int h, int min) {
  const uint32_t kBackground = px[0] & 0xFFFFFF;
  std::vector<int> label(static_cast<size_t>(w) * h, 0);
  std::vector<std::pair<int, int>> out;
  std::vector<int> stack;
  int next = 0;
  for (int i = 0; i < w * h; ++i) {
    if (label[i] || (px[i] & 0xFFFFFF) == kBackground) continue;
    label[i] = ++next;
    stack.push_back(i);
    int count = 0, lo = w, hi = -1;
    while (!stack.empty()) {
      const int j = stack.back();
      stack.pop_back();
      ++count;
      lo = std::min(lo, j % w);
      hi = std::max(hi, j % w);
      const int x = j % w, y = j / w;
      const int nb[4] = {x > 0 ? j - 1 : -1, x < w - 1 ? j + 1 : -1, y > 0 ? j - w : -1, y < h - 1 ? j + w : -1};
      for (int k : nb)
        if (k >= 0 && !label[k] && (px[k] & 0xFFFFFF) != kBackground) {
          label[k] = next;
          stack.push_back(k);
        }
    }
    if (count >= min) out.push_back({lo, hi});
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(ViewerEndToEnd, AssemblyToPictures) {
  const std::string dir = vtest::temp_dir() + "/e2e";
  ASSERT_EQ(std::system(("mkdir -p " + dir).c_str()), 0);
  const std::string assembly = writeAssembly(dir);
  ASSERT_FALSE(assembly.empty());

  auto* model = static_cast<Model*>(ModelDef::Model_Create("Model1"));
  model->SetInternalResolveReference(true);
  ASSERT_EQ(model->LoadModel(assembly.c_str(), nullptr, 1), 0);
  auto* viewer = static_cast<Viewer*>(ViewerDef::Viewer_Create("Viewer1", 0));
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
  const auto parts = regions(frame, w, h, 200);
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_LT(parts[0].second, parts[1].first);
  EXPECT_LT(parts[1].second, parts[2].first);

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

  viewer->cleanup();
  xobjectDispose(viewer);
  ModelDef::Model_DeleteAllModels();
  xobjectDispose(model);
}

}  // namespace
