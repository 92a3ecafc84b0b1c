// The software renderer against Mesa's software rasterisers (peers) on one
// scene at three sizes: about 100k, 1M and 4M lit, depth-tested,
// Gouraud-shaded triangles of a wavy surface (a grid, each vertex shared by
// six triangles) at 1280 x 1024.
//
// Pair rows, frame by frame against llvmpipe on one thread
// (LP_NUM_THREADS=0) and, at 100k and 1M, softpipe, the two sides taking
// turns at running first: ours through draw_triangles on the indexed grid
// against glDrawElements on the same indices; and the grid as strips, one a
// row of cells laid out strip by strip as a tri-strip record holds them,
// ours through the strip pipeline (which hands the device runs of
// triangles) against glDrawArrays of each strip. Each peer lives in a child
// process of this program started with its own environment (the driver is
// chosen when Mesa loads), set up once per row, drawing the same scene with
// vertex arrays, two lights, smooth shading, depth test and glFinish; it
// draws a frame when asked over a pipe. Both sides are timed by wall time
// around the frame (each draws on one thread). At 1M and 4M, ours alone
// through draw_triangles, through the strip pipeline, through draw_triangle
// a triangle at a time and through raster_triangle on the same device-space
// triangles (no peer: the differences are what the vertex stage and the
// per-triangle entry cost), by the thread's processor time. The summary
// prints the ratios to llvmpipe drawing the same calls, the goal being at
// most 1.
#include <GL/osmesa.h>
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tvr/tvrtoolkit/appearance/tvr_image.h"
#include "tvr/tvrtoolkit/core/tvr_session.h"
#include "tvr/tvrtoolkit/device/tvr_soft.h"
#include "tvr/tvrtoolkit/draw/tvr_pipe.h"
#include "tvr/tvrtoolkit/scene/tvr_primkinds.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "basictk/life/zom_life.h"
#include "tvr/tvrtoolkit/startup/tvr_library.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"

#include "pair.h"

namespace {

constexpr int32_t kWidth = 1280, kHeight = 1024;
// Vertices a side: 2 x 224 x 224 = 100352, 2 x 707 x 707 = 999698 and
// 2 x 1414 x 1414 = 3998792 triangles.
constexpr int kGrids[] = {225, 708, 1415};

// The scene in model coordinates: x, y in -1 .. 1, a wave in z, unit
// normals, a colour per vertex.
struct Scene {
  std::vector<float> position, normal, color;
  std::vector<uint32_t> index;
  // The same triangles as strips, one a row of cells, (j + 1, i) then
  // (j, i) along the row: the vertex of each strip place, and where each
  // strip ends.
  std::vector<uint32_t> strip_order, strip_ends;
  size_t triangles() const { return index.size() / 3; }
};

Scene make_scene(int n) {
  Scene s;
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      const double x = -1.0 + 2.0 * i / (n - 1), y = -1.0 + 2.0 * j / (n - 1);
      const double a = 6.0, h = 0.15;
      const double z = h * std::sin(a * x) * std::cos(a * y);
      const double dzdx = h * a * std::cos(a * x) * std::cos(a * y);
      const double dzdy = -h * a * std::sin(a * x) * std::sin(a * y);
      const double len = std::sqrt(dzdx * dzdx + dzdy * dzdy + 1.0);
      s.position.insert(s.position.end(), {float(x), float(y), float(z)});
      s.normal.insert(s.normal.end(), {float(-dzdx / len), float(-dzdy / len), float(1.0 / len)});
      s.color.insert(s.color.end(), {float(0.5 + 0.5 * x), float(0.5 + 0.5 * y), 0.6f});
    }
  }
  for (int j = 0; j + 1 < n; ++j) {
    for (int i = 0; i + 1 < n; ++i) {
      const uint32_t a = j * n + i, b = a + 1, c = a + n, d = c + 1;
      s.index.insert(s.index.end(), {a, b, d, a, d, c});
    }
  }
  for (int j = 0; j + 1 < n; ++j) {
    for (int i = 0; i < n; ++i) s.strip_order.insert(s.strip_order.end(), {uint32_t((j + 1) * n + i), uint32_t(j * n + i)});
    s.strip_ends.push_back(static_cast<uint32_t>(s.strip_order.size()));
  }
  return s;
}

const Scene& scene(int grid) {
  static Scene cached;
  static int cached_grid = 0;
  if (cached_grid != grid) {
    cached = Scene{};
    cached = make_scene(grid);
    cached_grid = grid;
  }
  return cached;
}

const float kLightDirection[2][3] = {{0.3f, 0.4f, 1.0f}, {-0.6f, 0.2f, 0.5f}};
const float kLightColour[2][3] = {{0.8f, 0.8f, 0.8f}, {0.4f, 0.3f, 0.2f}};

// ---- Ours ----

struct Ours {
  TvrWindow window{};
  TvrPad pad{};
  TvrSpaceRecord record{};
  tvri_window driver{};
  TvrImage* image = nullptr;
  std::vector<TvrPipeVertex> vertices;
  std::vector<uint8_t> sides;  // every triangle's front
  std::vector<TvrRasterPoint> device;  // three per triangle, captured once
  // The grid as strips, one a row of cells: positions and normals
  // interleaved, colours packed, as a tri-strip record holds them.
  std::vector<float> strip_vertices;
  std::vector<uint32_t> strip_colours;

  bool setup() {
    if (!zom_life_start(kTvrLibraryLayer)) return false;
    tvri_softshade_graph_fns(&driver.graph_fns);
    if (driver.graph_fns.create_window(&driver, 0, nullptr, 0) != 0) return false;
    driver.owner = &window;
    window.driver_window = &driver;
    window.current_frame = &window.frames[0];
    window.current = &pad;
    window.frames[0].record = &record;
    tvrM4x3Identity(&window.frames[0].modelling);
    window.frames[0].classes_visible = 1;  // as a reset frame starts
    window.frames[0].clip_state_in_use = TVR_CLIP_STATE_WITHIN;  // a segment within every plane
    // Model x, y in -1 .. 1 over the pixels as the peer's glOrtho puts them,
    // z toward the viewer nearer.
    tvrM4x4Identity(&record.to_raster);
    record.to_raster.matrix[0][0] = kWidth / 2.0;
    record.to_raster.matrix[3][0] = kWidth / 2.0;
    record.to_raster.matrix[1][1] = kHeight / 2.0;
    record.to_raster.matrix[3][1] = kHeight / 2.0;
    record.to_raster.matrix[2][2] = -2e9;
    record.to_raster.matrix[3][2] = 2e9;
    record.pixel_bounds[1] = kWidth - 1;
    record.pixel_bounds[3] = kHeight - 1;
    pad.window = &window;
    pad.context = itvrGetContext();
    pad.activity = TVR_ACTIVITY_DRAW_BACKGROUND;
    itvrSoftshadeInitActivityFunctions(&pad);
    pad.caps.depth_mask = 0xFFFFFFFFu;
    pad.caps.depth_words[0] = 4294;
    TvrRenderState& rs = pad.blocks[TVR_PAD_DRAW_BLOCK];
    itvrRenderStateInitDevice(&rs);
    rs.stale_bits = 0;
    rs.model_to_raster = record.to_raster;
    rs.window_space.visible = 1;
    rs.pass_kind = 1;
    rs.front_colors[0] = 0x333333;
    rs.front_colors[1] = 0xCCCCCC;
    rs.front_colors[2] = 0x808080;
    rs.front_shine = 16;
    for (int i = 0; i < 2; ++i) {
      double c[3], d[3];
      for (int k = 0; k < 3; ++k) {
        c[k] = kLightColour[i][k];
        d[k] = -kLightDirection[i][k];  // set_light takes the direction of travel
      }
      pad.ops.set_light(&pad, i, 7, 1, 1, c, nullptr, d, 0.0);
    }
    if (TvrImageCreate(&image) != TVR_OK ||
        TvrImageSetData(image, TVR_PIXEL_ARGB, kWidth, kHeight, nullptr) != TVR_OK)
      return false;
    pad.fb.buffer = image;
    if (tvri_soft_bind_device_window(&pad) != TVR_OK) return false;
    pad.ops.reset_state(&pad);
    tvri_softshade_set_depth_test(&pad, 1);

    return true;
  }
  // The scene of the grid as the pipeline's vertices.
  void load(int grid) {
    if (grid == loaded) return;
    const Scene& s = scene(grid);
    vertices.assign(s.position.size() / 3, TvrPipeVertex{});
    for (size_t i = 0; i < vertices.size(); ++i) {
      TvrPipeVertex& v = vertices[i];
      for (int k = 0; k < 3; ++k) {
        v.position[k] = s.position[3 * i + k];
        v.normal[k] = s.normal[3 * i + k];
        v.front_color[k] = s.color[3 * i + k];
      }
    }
    sides.assign(s.triangles(), 1);
    strip_vertices.clear();
    strip_colours.clear();
    for (const uint32_t k : s.strip_order) {
      strip_vertices.insert(strip_vertices.end(), s.position.begin() + 3 * k, s.position.begin() + 3 * k + 3);
      strip_vertices.insert(strip_vertices.end(), s.normal.begin() + 3 * k, s.normal.begin() + 3 * k + 3);
      uint32_t c = 0;
      for (int ch = 0; ch < 3; ++ch) c = c << 8 | static_cast<uint32_t>(s.color[3 * k + ch] * 255.0f + 0.5f);
      strip_colours.push_back(c);
    }
    loaded = grid;
    device.clear();
  }
  // The device-space triangles the vertex stage hands on, for raster_only.
  void capture() {
    static std::vector<TvrRasterPoint>* sink;
    sink = &device;
    device.clear();
    device.reserve(scene(loaded).index.size());
    pad.ops.raster_triangle = [](TvrPad*, const TvrRasterPoint* v, int16_t) -> TvrStatus {
      sink->insert(sink->end(), v, v + 3);
      return TVR_OK;
    };
    frame();
    pad.ops.raster_triangle = tvri_softshade_raster_triangle;
  }
  void clear() { pad.ops.clear(&pad, nullptr, 3, 1.0); }
  // The whole grid as one run.
  void frame() {
    clear();
    const Scene& s = scene(loaded);
    TvrTriangleRun run{};
    run.vertices = vertices.data();
    run.corners = s.index.data();
    run.sides = sides.data();
    run.count = static_cast<int32_t>(s.triangles());
    run.lit[0] = run.lit[1] = 1;
    run.color_mask[0] = run.color_mask[1] = 0x20;
    pad.ops.draw_triangles(&pad, &run);
  }
  void frame_by_strips() {
    clear();
    TvrRenderState& rs = pad.blocks[TVR_PAD_DRAW_BLOCK];
    rs.view_direction[0] = rs.view_direction[1] = 0.0;
    rs.view_direction[2] = 1.0;
    rs.face_selection = 3;
    TvrStripAttributes sa{};
    sa.flags = TVR_ATT_NORMALS | TVR_ATT_FRONT_COLORS;
    sa.directives = 0x4;  // front lit
    sa.interleaved = strip_vertices.data();
    sa.front_colors = strip_colours.data();
    const Scene& s = scene(loaded);
    const TvrPipeStrips strips{static_cast<int32_t>(s.strip_ends.size()), s.strip_ends.data()};
    itvrPipeRenderTriStrips(&pad, &strips, &sa, 0);
  }
  void frame_by_triangle() {
    clear();
    const Scene& s = scene(loaded);
    const uint32_t* ix = s.index.data();
    for (size_t t = 0; t < s.triangles(); ++t, ix += 3)
      pad.ops.draw_triangle(&pad, 1, 1, 0x20, &vertices[ix[0]], &vertices[ix[1]],
                            &vertices[ix[2]]);
  }
  void raster_only() {
    clear();
    for (size_t i = 0; i < device.size(); i += 3) pad.ops.raster_triangle(&pad, &device[i], 0);
  }
  int loaded = 0;
};

Ours& ours() {
  static Ours o;
  static const bool ready = o.setup();
  if (!ready) {
    fprintf(stderr, "soft_raster: the software device could not be set up\n");
    exit(1);
  }
  return o;
}

// ---- The Mesa peer, in a child process ----

// The peer's side: the scene set up once on a new context, a warm-up frame
// (shader compilation, buffer set-up), then its renderer's name on a line
// and one frame, ended by glFinish, for each byte read on standard input,
// each answered with a byte on standard output. Ends at the end of input.
// strips: the scene's strips from arrays laid out strip by strip, as a
// tri-strip record holds them, one glDrawArrays each.
int run_peer(int grid, bool strips) {
  std::vector<uint32_t> pixels(static_cast<size_t>(kWidth) * kHeight);
  OSMesaContext ctx = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr);
  if (!ctx || !OSMesaMakeCurrent(ctx, pixels.data(), GL_UNSIGNED_BYTE, kWidth, kHeight)) return 1;
  const Scene& s = scene(grid);
  glViewport(0, 0, kWidth, kHeight);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-1, 1, -1, 1, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glShadeModel(GL_SMOOTH);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_LIGHTING);
  for (int i = 0; i < 2; ++i) {
    const float pos[4] = {kLightDirection[i][0], kLightDirection[i][1], kLightDirection[i][2], 0};
    const float col[4] = {kLightColour[i][0], kLightColour[i][1], kLightColour[i][2], 1};
    glLightfv(GL_LIGHT0 + i, GL_POSITION, pos);
    glLightfv(GL_LIGHT0 + i, GL_DIFFUSE, col);
    glLightfv(GL_LIGHT0 + i, GL_SPECULAR, col);
    glEnable(GL_LIGHT0 + i);
  }
  const float spec[4] = {0.5f, 0.5f, 0.5f, 1}, amb[4] = {0.2f, 0.2f, 0.2f, 1};
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, spec);
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, amb);
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 16);
  glEnable(GL_COLOR_MATERIAL);
  glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  std::vector<float> laid[3];  // position, normal, colour in strip order
  if (strips)
    for (const uint32_t k : s.strip_order)
      for (int a = 0; a < 3; ++a) {
        const std::vector<float>& from = a == 0 ? s.position : (a == 1 ? s.normal : s.color);
        laid[a].insert(laid[a].end(), from.begin() + 3 * k, from.begin() + 3 * k + 3);
      }
  glVertexPointer(3, GL_FLOAT, 0, strips ? laid[0].data() : s.position.data());
  glNormalPointer(GL_FLOAT, 0, strips ? laid[1].data() : s.normal.data());
  glColorPointer(3, GL_FLOAT, 0, strips ? laid[2].data() : s.color.data());
  auto frame = [&] {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (strips) {
      GLint first = 0;
      for (const uint32_t end : s.strip_ends) {
        glDrawArrays(GL_TRIANGLE_STRIP, first, static_cast<GLsizei>(end) - first);
        first = static_cast<GLint>(end);
      }
    } else {
      glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(s.index.size()), GL_UNSIGNED_INT, s.index.data());
    }
    glFinish();
  };
  frame();
  const std::string name = std::string(reinterpret_cast<const char*>(glGetString(GL_RENDERER))) + "\n";
  if (write(1, name.data(), name.size()) != static_cast<ssize_t>(name.size())) return 1;
  char c;
  while (read(0, &c, 1) == 1) {
    frame();
    if (write(1, &c, 1) != 1) return 1;
  }
  OSMesaDestroyContext(ctx);
  return 0;
}

// This program started as the peer with its own environment, kept for a
// row's iterations, so that its frames can take turns with ours.
class Peer {
 public:
  // False when the child could not be started or set up.
  bool start(const char* const* env, int grid, bool strips) {
    int to[2], from[2];
    if (pipe(to) != 0) return false;
    if (pipe(from) != 0) {
      close(to[0]);
      close(to[1]);
      return false;
    }
    pid_ = fork();
    if (pid_ == 0) {
      dup2(to[0], 0);
      dup2(from[1], 1);
      for (int fd : {to[0], to[1], from[0], from[1]}) close(fd);
      for (const char* const* e = env; *e; e += 2) setenv(e[0], e[1], 1);
      const std::string n = std::to_string(grid);
      execl("/proc/self/exe", "soft_raster", strips ? "--peer-strips" : "--peer", n.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(to[0]);
    close(from[1]);
    command_ = to[1];
    reply_ = from[0];
    if (pid_ < 0) return false;
    char c;
    while (read(reply_, &c, 1) == 1 && c != '\n') renderer_ += c;
    return c == '\n';
  }
  // One frame of the peer, true when it was drawn.
  bool frame() {
    char c = 'f';
    return write(command_, &c, 1) == 1 && read(reply_, &c, 1) == 1;
  }
  const std::string& renderer() const { return renderer_; }
  ~Peer() {
    if (command_ >= 0) close(command_);
    if (reply_ >= 0) close(reply_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_ = -1;
  int command_ = -1, reply_ = -1;
  std::string renderer_;
};

// Frame times by row kind and grid, for the summary.
enum RowKind {
  kOurs, kDrawAlone, kByTriangle, kRasterOnly, kLlvmpipeRow, kSoftpipeRow,
  kOursStrips, kLlvmpipeStripsRow, kStripsAlone, kKinds
};
const char* const kRowNames[kKinds] = {"ours, draw_triangles", "ours, draw_triangles (no peer)",
                                       "ours, draw_triangle (no peer)",
                                       "ours, raster_triangle (no peer)",
                                       "llvmpipe, 1 thread (peer)", "softpipe (peer)",
                                       "ours, strips through the pipeline",
                                       "llvmpipe, strips, 1 thread (peer)",
                                       "ours, strips through the pipeline (no peer)"};
// The row each ratio is taken to: the peer drawing the same calls.
const RowKind kRatioTo[kKinds] = {kLlvmpipeRow, kLlvmpipeRow, kLlvmpipeRow, kLlvmpipeRow,
                                  kLlvmpipeRow, kLlvmpipeRow, kLlvmpipeStripsRow, kLlvmpipeStripsRow,
                                  kLlvmpipeStripsRow};
double g_seconds[kKinds][3];

int grid_index(int grid) {
  for (int i = 0; i < 3; ++i)
    if (kGrids[i] == grid) return i;
  return 0;
}

double mtri_per_s(int grid, double seconds) { return scene(grid).triangles() / seconds * 1e-6; }

// Ours alone, no peer, by the thread's processor time: through
// draw_triangles (kDrawAlone), the strip pipeline (kStripsAlone),
// draw_triangle (kByTriangle) or the rasteriser on the captured
// device-space triangles (kRasterOnly). The first less the last is the
// vertex stage, seen without the wall-clock noise of a shared machine.
void BM_OursAlone(benchmark::State& state, RowKind kind) {
  const int grid = static_cast<int>(state.range(0));
  Ours& o = ours();
  o.load(grid);
  const bool raster = kind == kRasterOnly;
  if (raster && o.device.empty()) o.capture();
  double total = 0;
  for (auto _ : state) {
    const double s = benchpair::seconds([&] {
      if (raster)
        o.raster_only();
      else if (kind == kByTriangle)
        o.frame_by_triangle();
      else if (kind == kStripsAlone)
        o.frame_by_strips();
      else
        o.frame();
    });
    state.SetIterationTime(s);
    total += s;
  }
  const double frame = total / state.iterations();
  state.counters["frame_ms"] = frame * 1e3;
  state.counters["Mtri_per_s"] = mtri_per_s(grid, frame);
  g_seconds[kind][grid_index(grid)] = frame;
  if (raster) o.device = {};
}

// Ours and a peer frame by frame, taking turns at running first, by wall
// time (the peer draws in its own process; with one thread each, wall time
// is each side's drawing).
// strips: both sides draw the grid as strips, ours through the strip
// pipeline.
void BM_AgainstPeer(benchmark::State& state, RowKind kind, const char* const* env, bool strips = false) {
  const int grid = static_cast<int>(state.range(0));
  Ours& o = ours();
  o.load(grid);
  Peer peer;
  if (!peer.start(env, grid, strips)) {
    state.SkipWithError("the Mesa peer could not run");
    return;
  }
  double mine = 0, theirs = 0;
  if (!benchpair::alternateWall(
          state,
          [&] {
            strips ? o.frame_by_strips() : o.frame();
            return true;
          },
          [&] { return peer.frame(); }, mine, theirs,
          "the Mesa peer stopped"))
    return;
  state.SetLabel("peer: " + peer.renderer());
  benchpair::reportWall(state, mine, theirs, benchpair::Side::Peer);
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_Mtri_per_s"] = mtri_per_s(grid, mine / n);
  state.counters["peer_Mtri_per_s"] = mtri_per_s(grid, theirs / n);
  g_seconds[kind][grid_index(grid)] = theirs / n;
  if (kind == kLlvmpipeRow) g_seconds[kOurs][grid_index(grid)] = mine / n;
  if (kind == kLlvmpipeStripsRow) g_seconds[kOursStrips][grid_index(grid)] = mine / n;
}

const char* const kLlvmpipe[] = {"GALLIUM_DRIVER", "llvmpipe", "LP_NUM_THREADS", "0", nullptr};
const char* const kSoftpipe[] = {"GALLIUM_DRIVER", "softpipe", nullptr};

void register_rows() {
  for (int i = 0; i < 3; ++i) {
    const int grid = kGrids[i];
    // An even count: each side runs first as often as the other.
    benchmark::RegisterBenchmark("BM_AgainstLlvmpipe_1_thread",
                                 [](benchmark::State& st) { BM_AgainstPeer(st, kLlvmpipeRow, kLlvmpipe); })
        ->Arg(grid)->Iterations(4)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(
        "BM_StripsAgainstLlvmpipe_1_thread",
        [](benchmark::State& st) { BM_AgainstPeer(st, kLlvmpipeStripsRow, kLlvmpipe, true); })
        ->Arg(grid)->Iterations(4)->Unit(benchmark::kMillisecond);
    if (grid != 225) {
      benchmark::RegisterBenchmark("BM_OursDrawAlone", [](benchmark::State& st) { BM_OursAlone(st, kDrawAlone); })
          ->Arg(grid)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark("BM_OursStripsAlone", [](benchmark::State& st) { BM_OursAlone(st, kStripsAlone); })
          ->Arg(grid)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark("BM_OursByTriangle", [](benchmark::State& st) { BM_OursAlone(st, kByTriangle); })
          ->Arg(grid)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark("BM_OursRasteriser", [](benchmark::State& st) { BM_OursAlone(st, kRasterOnly); })
          ->Arg(grid)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
    }
    if (grid != 1415)
      benchmark::RegisterBenchmark("BM_AgainstSoftpipe",
                                   [](benchmark::State& st) { BM_AgainstPeer(st, kSoftpipeRow, kSoftpipe); })
          ->Arg(grid)->Iterations(2)->Unit(benchmark::kMillisecond);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && strcmp(argv[1], "--peer") == 0) return run_peer(atoi(argv[2]), false);
  if (argc > 2 && strcmp(argv[1], "--peer-strips") == 0) return run_peer(atoi(argv[2]), true);
  register_rows();
  benchmark::Initialize(&argc, argv);
  if (!zom_life_start(kZomBenchLayer)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  zom_life_stop();
  printf("\nframes at %d x %d; ratio = time / llvmpipe's drawing the same calls (a peer; goal <= 1)\n", kWidth,
         kHeight);
  printf("%-34s %10s %10s %12s %10s\n", "renderer", "triangles", "frame ms", "Mtri/s", "ratio");
  for (int i = 0; i < 3; ++i) {
    const double triangles = 2.0 * (kGrids[i] - 1) * (kGrids[i] - 1);
    for (int k = 0; k < kKinds; ++k) {
      const double s = g_seconds[k][i], peer = g_seconds[kRatioTo[k]][i];
      if (s <= 0) continue;
      printf("%-34s %10.0f %10.1f %12.2f %10.2f\n", kRowNames[k], triangles, s * 1e3, triangles / s * 1e-6,
             peer > 0 ? s / peer : 0.0);
    }
  }
  return 0;
}
