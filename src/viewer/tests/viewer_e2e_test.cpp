// End to end: an assembly of three parts written by the mesh-to-part
// writer, loaded with internal name resolution and the background loader,
// shown in an 800 x 600 Viewer on OpenGL, read back as a frame, saved as
// TIFF and BMP and exported through a "Raster" printer; the picture tools
// read the files as the frame. The frame is checked against the parts'
// silhouettes, rasterised here from the written meshes through the camera,
// studio, scene placement and viewport read back from the Viewer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <Eigen/Dense>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../../basictk/baselib/tests/http_peer.h"
#include "basictk/baselib/ziz_http.h"
#include "display/preview.h"
#include "fileaccess/hfz_dir.h"
#include "tvr/tvrtoolkit/scene/tvr_camera.h"
#include "tvr/tvrtoolkit/scene/tvr_node.h"
#include "tvr/tvrtoolkit/scene/tvr_scene.h"
#include "tvr/tvrtoolkit/scene/tvr_studio.h"
#include "tvr/tvrtoolkit/scene/tvr_view.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"
#include "tvr/tvrtoolkit/activity/tvr_winsettings.h"
#include "meshpart.h"
#include "tvr/tvrtoolkit/print/tvr_export.h"
#include "tvr/tvrtoolkit/print/tvr_printer.h"
#include "tvr/tvrtoolkit/print/tvr_raster.h"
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
struct Component {
  const char* name;
  meshpart::Mesh mesh;
  meshpart::Placement place;
};

std::vector<Component> components() {
  const double c = std::sqrt(0.5);
  return {
      {"cube", meshpart::cube(20), {"cube", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}}},
      {"ball", meshpart::sphere(12, 12, 24), {"ball", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {40, 0, 0}}}},
      {"block", meshpart::cube(16), {"block", {{c, c, 0}, {-c, c, 0}, {0, 0, 1}, {80, 0, 0}}}},
  };
}

std::string writeAssembly(const std::string& dir) {
  meshpart::PartOptions o;
  o.colors = {{{0.9, 0.3, 0.2}, "red"}};
  std::string error;
  std::vector<meshpart::Placement> places;
  for (const Component& c : components()) {
    EXPECT_FALSE(meshpart::write_part(dir, c.name, c.mesh, o, &error).empty()) << error;
    places.push_back(c.place);
  }
  std::string path = meshpart::write_assembly(dir, "three", places, o, &error);
  EXPECT_FALSE(path.empty()) << error;
  return path;
}

// Placements in the library's 12-double form (x, y, z axes, origin: a
// point is a row vector) as 4x4 matrices acting on column vectors.
Eigen::Matrix4d placement(const double* m) {
  Eigen::Matrix4d out = Eigen::Matrix4d::Identity();
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) out(c, r) = m[r * 3 + c];
    out(r, 3) = m[9 + r];
  }
  return out;
}

Eigen::Matrix4d placement(const meshpart::Placement& p) {
  double m[12];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) m[r * 3 + c] = p.m[r][c];
  return placement(m);
}

using Mask = std::vector<char>;

// Pixels whose centres lie in a projected triangle (rows bottom up).
void fillTriangle(Mask& mask, int w, int h, const Eigen::Vector2d* v) {
  const double x0 = std::min({v[0].x(), v[1].x(), v[2].x()}), x1 = std::max({v[0].x(), v[1].x(), v[2].x()});
  const double y0 = std::min({v[0].y(), v[1].y(), v[2].y()}), y1 = std::max({v[0].y(), v[1].y(), v[2].y()});
  auto edge = [](const Eigen::Vector2d& a, const Eigen::Vector2d& b, double x, double y) {
    return (b.x() - a.x()) * (y - a.y()) - (b.y() - a.y()) * (x - a.x());
  };
  const double area = edge(v[0], v[1], v[2].x(), v[2].y());
  if (std::abs(area) < 1e-12) return;
  for (int y = std::max(0, int(std::floor(y0))); y <= std::min(h - 1, int(std::ceil(y1))); ++y)
    for (int x = std::max(0, int(std::floor(x0))); x <= std::min(w - 1, int(std::ceil(x1))); ++x) {
      const double px = x + 0.5, py = y + 0.5;
      const double e0 = edge(v[0], v[1], px, py), e1 = edge(v[1], v[2], px, py), e2 = edge(v[2], v[0], px, py);
      if ((e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0)) mask[size_t(y) * w + x] = 1;
    }
}

// Square structuring element of radius r: erosion keeps a pixel whose whole
// neighbourhood is set, dilation sets one with any neighbour set.
Mask morph(const Mask& in, int w, int h, int r, bool erode) {
  Mask out(in.size(), 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      bool all = true, any = false;
      for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx) {
          const int xx = x + dx, yy = y + dy;
          const bool set = xx >= 0 && yy >= 0 && xx < w && yy < h && in[size_t(yy) * w + xx];
          all &= set;
          any |= set;
        }
      out[size_t(y) * w + x] = erode ? all : any;
    }
  return out;
}

// Each part's silhouette in the frame: its mesh placed in the assembly,
// moved by the scene's nodes, the studio and the camera, projected in
// parallel onto the view's picture and mapped by the window's viewport.
std::vector<Mask> silhouettes(Viewer* viewer, int w, int h, const std::vector<Component>& parts) {
  PreviewData* rec = viewer->record();
  TvrCamera* camera = nullptr;
  TvrStudio* studio = nullptr;
  TvrPicture* picture = nullptr;
  TvrNode* root = nullptr;
  EXPECT_EQ(TvrViewGetCamera(rec->view, &camera), 0);
  EXPECT_EQ(TvrViewGetStudio(rec->view, &studio), 0);
  EXPECT_EQ(TvrViewGetPicture(rec->view, &picture), 0);
  EXPECT_EQ(TvrSceneGetRootNode(rec->scene, &root), 0);
  double m[12];
  EXPECT_EQ(TvrCameraGetTransform(camera, m), 0);
  const Eigen::Matrix4d cameraPlace = placement(m);
  EXPECT_EQ(TvrStudioGetTransform(studio, m), 0);
  const Eigen::Matrix4d studioPlace = placement(m);
  // The root node and the node of the assembly below it may each move it.
  Eigen::Matrix4d nodes = Eigen::Matrix4d::Identity();
  if (TvrNodeGetTransform(root, m) == 0) nodes = placement(m);
  int32_t n = 0;
  TvrArray kids = nullptr;
  if (TvrNodeGetChildren(root, &n, &kids) == 0 && n > 0 &&
      TvrNodeGetTransform(static_cast<TvrNode*>(kids[0]), m) == 0)
    nodes = nodes * placement(m);
  TvrArrayFree(&kids);
  double pw = 0, ph = 0;
  EXPECT_EQ(TvrPictureGetRect(picture, &pw, &ph), 0);
  TvrViewMap map{};
  EXPECT_EQ(TvrWindowGetViewport(viewer->window(), &map), 0);
  const Eigen::Matrix4d toEye = cameraPlace.inverse() * studioPlace * nodes;

  std::vector<Mask> out;
  for (const Component& c : parts) {
    const Eigen::Matrix4d toView = toEye * placement(c.place);
    Mask mask(size_t(w) * h, 0);
    for (const meshpart::Surface& s : c.mesh.surfaces)
      for (const auto& strip : s.strips)
        for (size_t i = 2; i < strip.size(); ++i) {
          Eigen::Vector2d v[3];
          for (int k = 0; k < 3; ++k) {
            const meshpart::Vertex& p = strip[i - 2 + k];
            const Eigen::Vector4d e = toView * Eigen::Vector4d(p.p[0], p.p[1], p.p[2], 1);
            // The viewport: scale, quarter turns, then the centre.
            Eigen::Vector2d q(e.x(), e.y());
            for (int t = 0; t < (map.orientation & 3); ++t) q = Eigen::Vector2d(-q.y(), q.x());
            q = map.scale * q + Eigen::Vector2d(map.x_offset, map.y_offset);
            v[k] = Eigen::Vector2d((q.x() / pw + 0.5) * w, (q.y() / ph + 0.5) * h);
          }
          fillTriangle(mask, w, h, v);
        }
    out.push_back(std::move(mask));
  }
  return out;
}

// The oracle: no background inside each part's silhouette eroded by 2
// pixels, nothing but background outside the silhouettes dilated by 2
// (each up to 0.5 % of the part's pixels off).
void expectFrameIsSilhouettes(const uint32_t* frame, int w, int h, const std::vector<Mask>& shapes) {
  const uint32_t background = frame[0] & 0xFFFFFF;
  Mask all(size_t(w) * h, 0);
  int64_t total = 0;
  for (size_t p = 0; p < shapes.size(); ++p) {
    SCOPED_TRACE(p);
    int64_t area = 0, inside = 0, missing = 0;
    const Mask core = morph(shapes[p], w, h, 2, true);
    for (size_t i = 0; i < core.size(); ++i) {
      area += shapes[p][i];
      all[i] |= shapes[p][i];
      if (!core[i]) continue;
      ++inside;
      if ((frame[i] & 0xFFFFFF) == background) ++missing;
    }
    total += area;
    ASSERT_GT(inside, 1000) << "the part is in the picture";
    EXPECT_LE(missing, area / 200) << "background inside the silhouette";
  }
  const Mask near = morph(all, w, h, 2, false);
  int64_t stray = 0;
  for (size_t i = 0; i < near.size(); ++i)
    if (!near[i] && (frame[i] & 0xFFFFFF) != background) ++stray;
  EXPECT_LE(stray, total / 200) << "drawing outside the silhouettes";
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
  const std::string dir = vtest::scratch("e2e");
  const std::string assembly = writeAssembly(dir);
  ASSERT_FALSE(assembly.empty());

  auto* model = static_cast<Model*>(ModelDef::Model_Create("Model1"));
  auto* viewer = static_cast<Viewer*>(ViewerDef::Viewer_Create("Viewer1", 0));
  vtest::ShownModel cleanup{model, viewer};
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

  expectFrameIsSilhouettes(frame, w, h, silhouettes(viewer, w, h, components()));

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

// Tori of many triangles, as strips and as separate triangles (the form an
// STL becomes), each shown alone: the frame covers the torus's own
// projection, not the wire of its box. The largest sets need blocks far
// past the huge-block warning.
TEST(ViewerEndToEnd, LargePartsShowWhole) {
  struct Case {
    const char* name;
    int rings, sides;
    bool separate;
  };
  const Case kCases[] = {
      {"torus100k", 250, 200, false},
      {"torus140k", 350, 200, true},
      {"torus1m", 1000, 500, false},
  };
  const std::string dir = vtest::scratch("large");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<Component> parts = {
        {c.name, meshpart::torus(30, 10, c.rings, c.sides), {c.name, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}}}};
    meshpart::PartOptions o;
    o.binary = true;
    o.separate = c.separate;
    std::string error;
    // Separate triangles come from an STL, as mesh2part makes them.
    if (c.separate) {
      ASSERT_TRUE(meshpart::read_stl(meshpart::write_stl(parts[0].mesh, true), &parts[0].mesh, &error)) << error;
    }
    const std::string path = meshpart::write_part(dir, c.name, parts[0].mesh, o, &error);
    ASSERT_FALSE(path.empty()) << error;

    auto* model = static_cast<Model*>(ModelDef::Model_Create("Large"));
    auto* viewer = static_cast<Viewer*>(ViewerDef::Viewer_Create("Large", 0));
    vtest::ShownModel cleanup{model, viewer};
    ASSERT_EQ(model->LoadModel(path.c_str(), nullptr, 1), 0) << model->loadReason();
    ASSERT_NE(viewer->window(), nullptr);
    viewer->SetSize(400, 300);
    viewer->setBlendedBackgroundNoRedraw(0, 0, 64, 0, 0, 64, false);
    viewer->setModel(model);
    viewer->UpdateRender();
    int w = 0, h = 0;
    const uint32_t* frame = viewer->getFrameImage(&w, &h);
    ASSERT_NE(frame, nullptr);
    expectFrameIsSilhouettes(frame, w, h, silhouettes(viewer, w, h, parts));
  }
}


// A folder as a plain web server offers it: each file by its name, the
// folder's own page a list of links to them.
std::string servedFolder(const std::string& dir) {
  auto route = [](const std::string& path, const std::string& raw) {
    return httptest::json(path) + ": {\"raw\": " + httptest::json(raw) + "}";
  };
  std::string routes, page = "<html><body>\n";
  for (const auto& f : std::filesystem::directory_iterator(dir)) {
    if (!f.is_regular_file()) continue;
    const std::string name = f.path().filename().string();
    std::ifstream in(f.path(), std::ios::binary);
    std::ostringstream body;
    body << in.rdbuf();
    routes += route("/" + name, "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.str().size()) +
                                    "\r\n\r\n" + body.str()) + ",";
    page += "<li><a href=\"" + name + "\">" + name + "</a></li>\n";
  }
  page += "</body></html>\n";
  return routes + route("/", "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n" + page);
}

// One assembly named in every way a user names a file: each name shows its
// three parts, the same picture.
TEST(ViewerEndToEnd, EveryNameOfAnAssemblyGivesOnePicture) {
  const std::string dir = vtest::scratch("names");
  const std::string assembly = writeAssembly(dir);
  ASSERT_FALSE(assembly.empty());
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  // Through the file library, which keeps its own copy of the current
  // folder: relative names resolve against that copy.
  auto changeFolder = [](const char* to) {
    VykFile* d = hfz_new_dir_from_path(to);
    const int rc = d != nullptr ? hfz_chdir(d) : -1;
    hfz_free_vyk_file(&d);
    return rc;
  };
  struct Back {
    std::string to;
    int (*change)(const char*);
    ~Back() { EXPECT_EQ(change(to.c_str()), 0); }
  } back{here, +changeFolder};
  ASSERT_EQ(changeFolder(dir.c_str()), 0);
  const std::vector<uint32_t> want = vtest::frameOf(assembly);
  ASSERT_FALSE(want.empty());
  const std::vector<Region> parts = regions(want.data(), 200, 150, 20);
  EXPECT_EQ(parts.size(), 3u) << "three parts";
  httptest::HttpPeer web(servedFolder(dir));
  ASSERT_TRUE(web.ok());
  const std::string kNames[] = {"three.asm", "./three.asm", "three.asm.1", "../names/three.asm",
                                "file://" + assembly, "file:" + assembly, web.url("/three.asm.1"),
                                web.url("/three.asm")};
  for (const std::string& name : kNames) {
    SCOPED_TRACE(name);
    const std::vector<uint32_t> got = vtest::frameOf(name);
    ASSERT_EQ(got.size(), want.size());
    size_t off = 0;
    for (size_t i = 0; i < got.size(); ++i) off += got[i] != want[i];
    EXPECT_EQ(off, 0u);
  }
  // Over HTTP each name costs a few requests (is it a folder, the file,
  // its versioned name) and the folder's page one more, however often the
  // loader asks: 66 when every question went to the server.
  const int requests = web.requestCount();
  std::string asked;
  for (int i = 0; i < requests; ++i) {
    const std::string r = web.request(i, 0);
    asked += r.substr(0, r.find("\r\n")) + "\n";
  }
  EXPECT_LE(requests, 2 * (3 * 4 + 1)) << "two documents of four files in one folder:\n" << asked;
}


// A model opened by URL from a server that stops early in the body ends
// at the read time-out of the process's HTTP setting, not at a limit of
// its own; the model does not load from a part of a file.
TEST(ViewerEndToEnd, AUrlWhoseServerStallsEndsAtTheReadTimeout) {
  const std::string dir = vtest::scratch("stall");
  meshpart::PartOptions o;
  std::string error;
  const std::string part = meshpart::newest_version(meshpart::write_part(dir, "half", components()[0].mesh, o, &error));
  ASSERT_FALSE(part.empty()) << error;
  std::ifstream in(part, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  const std::string body = bytes.str();
  const std::string name = std::filesystem::path(part).filename().string();
  const std::string head = "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  httptest::HttpPeer web(httptest::json("/" + name) + ": {\"raw\": " +
                         httptest::json(head + body.substr(0, 64)) + ", \"chunks\": [[" +
                         httptest::json(body.substr(64)) + ", 20]]}");
  ASSERT_TRUE(web.ok());
  ASSERT_GT(body.size(), 64u);
  const HttpLimits saved = http_default_limits();
  HttpLimits quick = saved;
  quick.readTimeout = zizTimeStamp::make(1, 0);
  quick.leastRate = 0;
  http_set_default_limits(quick);
  const auto start = std::chrono::steady_clock::now();
  const std::vector<uint32_t> got = vtest::frameOf(web.url("/" + name));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  http_set_default_limits(saved);
  std::printf("a stalled model URL ended after %.2f s\n", seconds);
  EXPECT_TRUE(got.empty()) << "no model from a part of a file";
  EXPECT_LT(seconds, 1.9) << "one wait of the read time-out";
}
}  // namespace
