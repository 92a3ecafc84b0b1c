// One OpenGL frame of about a million triangles: a window of 1280 x 1024
// pixels showing a model whose GPU holds the mesh as tri-strip sets under
// two directional lights (start, TvrWindowDraw, end), against a minimal
// OSMesa program drawing the same strips from one display list with the
// same lights, projection (read back from ours) and clear, in the same run. Mesa runs its
// rasteriser on the calling thread for both (LP_NUM_THREADS=0), so thread
// time measures all of each frame. Goal: within 1.0x of the display list,
// and no page faults in a steady frame (counted for each side).
#include <GL/gl.h>
#include <GL/osmesa.h>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "pair.h"
#include "platform/wgl/wgl.h"
#include "platform/win32/win32.h"
#include "tvr/tvrtoolkit/scene/tvr_document.h"
#include "tvr/tvrtoolkit/frames/tvr_frame.h"
#include "tvr/tvrtoolkit/scene/tvr_gpu.h"
#include "tvr/tvrtoolkit/appearance/tvr_light.h"
#include "tvr/tvrtoolkit/scene/tvr_model.h"
#include "tvr/tvrtoolkit/scene/tvr_node.h"
#include "tvr/tvrtoolkit/tvr_opengl/tvr_ogl.h"
#include "tvr/tvrtoolkit/scene/tvr_prim.h"
#include "tvr/tvrtoolkit/scene/tvr_scene.h"
#include "tvr/tvrtoolkit/core/tvr_screen.h"
#include "tvr/tvrtoolkit/scene/tvr_segment.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "basictk/life/zom_life.h"
#include "tvr/tvrtoolkit/startup/tvr_library.h"
#include "tvr/tvrtoolkit/scene/tvr_view.h"
#include "tvr/tvrtoolkit/scene/tvr_viewcalls.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"
#include "tvr/tvrtoolkit/activity/tvr_window_int.h"
#include "tvr/tvrtoolkit/activity/tvr_winsettings.h"

namespace {

constexpr int kWidth = 1280, kHeight = 1024;
// 512 strips of 1954 vertices: 512 * 1952 = 999,424 triangles, split over
// segments so that no primitive-data block nears its size limit.
constexpr int kStrips = 512, kStripVertices = 1954, kSegments = 16;
constexpr double kHalfX = 3.0, kHalfY = 2.5;  // inside the window's view

// Vertices of 6 doubles (position, normal) of one gently waved sheet.
struct Mesh {
  std::vector<std::vector<double>> strips;
  Mesh() {
    const int columns = kStripVertices / 2;
    for (int s = 0; s < kStrips; ++s) {
      std::vector<double> v;
      v.reserve(kStripVertices * 6);
      for (int c = 0; c < columns; ++c)
        for (int row = 1; row >= 0; --row) {
          const double x = -kHalfX + 2 * kHalfX * c / (columns - 1);
          const double y = -kHalfY + 2 * kHalfY * (s + row) / kStrips;
          const double z = 0.2 * std::sin(x) * std::cos(y);
          double n[3] = {-0.2 * std::cos(x) * std::cos(y), 0.2 * std::sin(x) * std::sin(y), 1.0};
          const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
          v.insert(v.end(), {x, y, z, n[0] / len, n[1] / len, n[2] / len});
        }
      strips.push_back(std::move(v));
    }
  }
};

// Minor page faults of the calling thread so far: a steady frame that
// reuses its memory takes none.
long minorFaults() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return u.ru_minflt;
}

struct SegmentPart {
  const Mesh* mesh;
  int first, count;
};

int record_strips(TvrPrimdataGroup* g, int32_t, uint32_t, uint32_t, void* user) {
  const auto* part = static_cast<const SegmentPart*>(user);
  std::vector<const double*> vertices;
  std::vector<int32_t> counts;
  for (int s = part->first; s < part->first + part->count; ++s) {
    vertices.push_back(part->mesh->strips[s].data());
    counts.push_back(kStripVertices);
  }
  return TvrRDStripTriangles(g, 0, part->count, counts.data(), vertices.data(), nullptr, nullptr,
                             nullptr) == TVR_OK
             ? 0
             : 1;
}

const float kSun[4] = {0.6f, 0.55f, 0.5f, 1.0f}, kSky[4] = {0.3f, 0.3f, 0.4f, 1.0f};
const double kSunFrom[3] = {-0.3, -0.2, 1.0}, kSkyFrom[3] = {0.4, 0.5, 0.8};

// The peer: the same strips in one display list, drawn by a context of its own.
struct DisplayListPeer {
  OSMesaContext context = nullptr;
  std::vector<unsigned char> pixels;
  GLuint list = 0;
  double left = -1, right = 1, bottom = -1, top = 1;  // ours, measured on its first frame
  explicit DisplayListPeer(const Mesh& mesh) : pixels(static_cast<size_t>(kWidth) * kHeight * 4) {
    context = OSMesaCreateContextExt(OSMESA_BGRA, 24, 0, 0, nullptr);
    if (!context || !current()) return;
    list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    for (const std::vector<double>& s : mesh.strips) {
      glBegin(GL_TRIANGLE_STRIP);
      for (size_t i = 0; i < s.size(); i += 6) {
        glNormal3dv(&s[i + 3]);
        glVertex3dv(&s[i]);
      }
      glEnd();
    }
    glEndList();
  }
  ~DisplayListPeer() {
    if (context) OSMesaDestroyContext(context);
  }
  bool current() {
    return OSMesaMakeCurrent(context, pixels.data(), GL_UNSIGNED_BYTE, kWidth, kHeight);
  }
  void frame() {
    current();
    glViewport(0, 0, kWidth, kHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(left, right, bottom, top, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_LIGHTING);
    const double* from[2] = {kSunFrom, kSkyFrom};
    const float* colour[2] = {kSun, kSky};
    for (int l = 0; l < 2; ++l) {
      const float p[4] = {static_cast<float>(from[l][0]), static_cast<float>(from[l][1]),
                          static_cast<float>(from[l][2]), 0.0f};
      glEnable(GL_LIGHT0 + l);
      glLightfv(GL_LIGHT0 + l, GL_POSITION, p);
      glLightfv(GL_LIGHT0 + l, GL_DIFFUSE, colour[l]);
    }
    glEnable(GL_DEPTH_TEST);
    glShadeModel(GL_SMOOTH);
    glClearColor(0.1f, 0.1f, 0.15f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glCallList(list);
    glFinish();
  }
};

// Ours: a started library with the OpenGL driver, the window showing the
// model through a scene node, the lights in the view's studio.
struct OurFrame {
  TvrWindow* window = nullptr;
  std::vector<SegmentPart> parts;
  bool ok = false;
  explicit OurFrame(const Mesh& mesh) {
    w32_test_reset();
    wgl_test_reset();
    tvri_ogl_register();
    if (!zom_life_start(kTvrLibraryLayer)) return;
    int32_t screen = 0;
    double phys = 0.0;
    itvrGetScreenMetrics(&screen, nullptr, &phys, nullptr);
    const double ux = (kWidth + 0.25) * phys / screen, uy = (kHeight + 0.25) * phys / screen;
    if (TvrWindowCreate(&window, 0, ux, uy, 0, 0.0, 0.0) != TVR_OK ||
        window->matrices.width != kWidth || window->matrices.height != kHeight)
      return;
    TvrDocument* doc = nullptr;
    TvrView* view = nullptr;
    TvrScene* scene = nullptr;
    TvrViewref* ref = nullptr;
    TvrNode* root = nullptr;
    TvrNode* node = nullptr;
    TvrModel* model = nullptr;
    TvrMdlscheme* scheme = nullptr;
    TvrStudio* studio = nullptr;
    TvrLight* light = nullptr;
    TvrGPU* gpu = nullptr;
    if (TvrDocumentCreate(u"bench", &doc) != TVR_OK || TvrViewCreate(u"front", &view) != TVR_OK ||
        TvrSceneCreate(u"scene", &scene) != TVR_OK || TvrViewSetScene(view, scene) != TVR_OK ||
        TvrDocumentAddView(doc, view, &ref) != TVR_OK ||
        TvrWindowSetDocument(window, doc) != TVR_OK ||
        TvrSceneGetRootNode(scene, &root) != TVR_OK ||
        TvrModelCreate(u"mesh", &model) != TVR_OK ||
        TvrModelFindMdlscheme(model, nullptr, &scheme) != TVR_OK ||
        TvrNodeCreateChild(root, nullptr, nullptr, scheme, &node) != TVR_OK ||
        TvrViewGetStudio(view, &studio) != TVR_OK ||
        TvrGCCreateGPU(scheme, 0, 0, 1, &gpu) != TVR_OK)
      return;
    window->current->view_ref = ref;
    const double origin[3] = {0, 0, 0};
    if (TvrDirectionalLightCreate(studio, u"sun", kSunFrom, origin, &light) != TVR_OK ||
        TvrLightSetColor(light, kSun[0], kSun[1], kSun[2]) != TVR_OK ||
        TvrDirectionalLightCreate(studio, u"sky", kSkyFrom, origin, &light) != TVR_OK ||
        TvrLightSetColor(light, kSky[0], kSky[1], kSky[2]) != TVR_OK)
      return;
    const int per = kStrips / kSegments;
    parts.resize(kSegments);
    for (int i = 0; i < kSegments; ++i) {
      parts[i] = {&mesh, i * per, per};
      TvrSegment* seg = nullptr;
      if (TvrGPUCreateSegment(gpu, i + 1, &seg) != TVR_OK ||
          TvrSegmentRecordPrimdata(seg, 16.0, record_strips, &parts[i]) != TVR_OK)
        return;
    }
    ok = true;
  }
  ~OurFrame() {
    if (window) TvrWindowDelete(window);
    zom_life_stop();
    wgl_test_reset();
    w32_test_reset();
  }
  void frame() {
    TvrWindowStartFrame(window);
    TvrWindowDraw(window);
    TvrWindowEndFrame(window);
    glFinish();
    wgl_make_current(0, 0);  // the peer makes its own context current
  }
};

void BM_FrameOfAMillionTriangles(benchmark::State& state) {
  setenv("LP_NUM_THREADS", "0", 1);
  const Mesh mesh;
  OurFrame ours(mesh);
  if (!ours.ok) {
    state.SkipWithError("the window, scene or mesh could not be made");
    return;
  }
  wgl_make_current(0, 0);  // the peer's context is made current by hand
  DisplayListPeer peer(mesh);
  if (!peer.list) {
    state.SkipWithError("the OSMesa context of the peer could not be made");
    return;
  }
  // First frames: textures, light ids and caches. Where ours puts the mesh
  // gives the peer its projection; the share of pixels each covers tells
  // that both draw the same picture.
  struct Cover {
    double share;
    int x0, x1, y0, y1;
  };
  auto covered = [] {
    std::vector<unsigned char> p(static_cast<size_t>(kWidth) * kHeight * 4);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    Cover c{0, kWidth, -1, kHeight, -1};
    size_t n = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const unsigned char* q = &p[(static_cast<size_t>(y) * kWidth + x) * 4];
        if (q[0] == p[0] && q[1] == p[1] && q[2] == p[2]) continue;
        ++n;
        c.x0 = std::min(c.x0, x), c.x1 = std::max(c.x1, x);
        c.y0 = std::min(c.y0, y), c.y1 = std::max(c.y1, y);
      }
    c.share = static_cast<double>(n) / (kWidth * kHeight);
    return c;
  };
  TvrWindowStartFrame(ours.window);
  TvrWindowDraw(ours.window);
  TvrWindowEndFrame(ours.window);
  const Cover mine = covered();
  wgl_make_current(0, 0);
  if (mine.x1 <= mine.x0 || mine.y1 <= mine.y0) {
    state.SkipWithError("our frame shows no mesh");
    return;
  }
  const double sx = (mine.x1 + 1 - mine.x0) / (2 * kHalfX), sy = (mine.y1 + 1 - mine.y0) / (2 * kHalfY);
  const double cx = (mine.x0 + mine.x1 + 1) / 2.0, cy = (mine.y0 + mine.y1 + 1) / 2.0;
  peer.left = -cx / sx, peer.right = (kWidth - cx) / sx;
  peer.bottom = -cy / sy, peer.top = (kHeight - cy) / sy;
  peer.frame();
  state.counters["ours_covered"] = mine.share;
  state.counters["peer_covered"] = covered().share;
  // Two more frames of each, so that the counted ones are steady: the
  // first ones still find the heap growing to its size.
  for (int i = 0; i < 2; ++i) {
    ours.frame();
    peer.frame();
  }
  benchpair::Pair pair(benchpair::Side::Peer);
  long oursFaults = 0, peerFaults = 0;
  auto counted = [](long& faults, auto&& f) {
    return [&faults, f] {
      const long before = minorFaults();
      f();
      faults += minorFaults() - before;
    };
  };
  for (auto _ : state)
    pair.run(counted(oursFaults, [&] { ours.frame(); }), counted(peerFaults, [&] { peer.frame(); }), 1);
  pair.report(state);
  const double frames = static_cast<double>(state.iterations());
  state.counters["ours_faults_per_frame"] = static_cast<double>(oursFaults) / frames;
  state.counters["peer_faults_per_frame"] = static_cast<double>(peerFaults) / frames;
}
BENCHMARK(BM_FrameOfAMillionTriangles)->Unit(benchmark::kMillisecond)->Iterations(12);

}  // namespace
