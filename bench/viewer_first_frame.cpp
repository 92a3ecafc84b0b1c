// Time to the first frame of large parts (binary body) through the viewer
// API, against reading the file's bytes raw in the same run (a floor), and
// the whole viewer_render process against f3d rendering the same mesh from
// STL to a picture (a peer). Goals: within 10x the raw read; faster than f3d.
// BM_FirstFrame: a sphere of a million triangles in strips (one surface).
// BM_FirstFrameLarge: tori of 100k, 1M and 4M separate triangles, as
// mesh2part --binary writes an STL; "ns_per_triangle" should not grow with
// size.
// A second floor in the same rows, "floor_mesa_draw_ms": a bare OSMesa
// program's first frame of the same triangles from arrays already in
// memory (glDrawArrays in the viewer's pieces, one light, back faces
// culled, on a new context, so that its shaders are made anew as ours
// are). "floor_read_and_draw_ratio" (raw read plus that draw, over the raw
// read) is the least ratio any viewer drawing through this Mesa can show;
// "load_floor_ratio" is the load alone over the raw read.
// A third floor, "floor_fresh_write_ms": the file's size written once into
// pages new to the process (mapped, written, unmapped), which any viewer
// that reads the file into arrays of its own pays at least once per load.
// "floor_read_draw_fresh_ratio" is raw read, Mesa's draw and that write
// together over the raw read.
//
// Timed ("ours_ms"): LoadModel, setModel and the first UpdateRender, which
// ends with the frame finished (the buffer swap waits for the rasteriser).
// Not timed: start-up, making the Model, the 800 x 600 Viewer and its
// window (the OpenGL context), and cleaning up; "viewer_ms" shows what the
// Viewer's making took. Every iteration starts cold as a first frame does:
// a new Viewer with a new context and no model in memory; one untimed round
// of both sides comes first, so that the process's first draws through
// Mesa (its shaders found or compiled) fall on neither. Wall time: Mesa
// rasterises on threads of its own. Each frame must show the part's
// silhouette, not only its box.
//
// f3d draws through GLX, so it needs an X server: the benchmark starts Xvfb
// for its rows (outside the timed region) when no DISPLAY is set. When f3d
// or Xvfb is missing, the f3d rows install them (Debian packages f3d and
// xvfb; as root) before they measure.
#include <GL/gl.h>
#include <GL/osmesa.h>
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>
#include <thread>

#include "meshpart.h"
#include "main/zom_bench_table.h"
#include "pair.h"
#include "viewer/viewer.h"

namespace {

// The run's own folder for parts, meshes and pictures (hundreds of MB at
// 4M triangles), removed with what it holds when the table stops.
std::string dir() {
  static const std::string* d = [] {
    auto* p = new std::string("/tmp/bench_viewer_" + std::to_string(getpid()));
    mkdir(p->c_str(), 0755);
    zom_bench_keep_scratch(*p);
    return p;
  }();
  return *d;
}

const meshpart::Mesh& mesh() {
  // 500 bands of 1000 segments: 1,000,000 triangles.
  static meshpart::Mesh m = meshpart::sphere(10, 500, 1000);
  return m;
}

using Clock = std::chrono::steady_clock;
double since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// The strips of a mesh in one array, and their box: what the bare Mesa
// program draws. Runs of three-vertex strips are drawn as one set of
// separate triangles, longer strips one by one.
struct Triangles {
  std::vector<meshpart::Vertex> vertices;
  struct Run {
    GLenum mode;
    GLint first;
    GLsizei count;
  };
  std::vector<Run> runs;
  float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
};

Triangles triangles_of(const meshpart::Mesh& m) {
  Triangles t;
  for (const meshpart::Surface& s : m.surfaces)
    for (const std::vector<meshpart::Vertex>& strip : s.strips) {
      if (strip.size() < 3) continue;
      const GLint first = static_cast<GLint>(t.vertices.size());
      const GLsizei count = static_cast<GLsizei>(strip.size());
      t.vertices.insert(t.vertices.end(), strip.begin(), strip.end());
      if (count == 3 && !t.runs.empty() && t.runs.back().mode == GL_TRIANGLES)
        t.runs.back().count += 3;
      else
        t.runs.push_back({count == 3 ? GLenum(GL_TRIANGLES) : GLenum(GL_TRIANGLE_STRIP), first, count});
    }
  for (size_t i = 0; i < t.vertices.size(); ++i)
    for (int c = 0; c < 3; ++c) {
      const float x = t.vertices[i].p[c];
      if (i == 0 || x < t.lo[c]) t.lo[c] = x;
      if (i == 0 || x > t.hi[c]) t.hi[c] = x;
    }
  return t;
}

constexpr int kWidth = 800, kHeight = 600;

// The part covers an eighth of the frame or more where a pixel differs from
// the background by more than 12 levels in a channel (see shows_part).
bool covers_eighth(const std::vector<uint32_t>& frame, uint32_t background) {
  int64_t covered = 0;
  for (uint32_t c : frame)
    for (int k = 0; k < 3; ++k)
      if (std::abs(static_cast<int>((c >> (8 * k)) & 0xFF) - static_cast<int>((background >> (8 * k)) & 0xFF)) > 12) {
        ++covered;
        break;
      }
  return covered * 8 >= int64_t(kWidth) * kHeight;
}

// A bare OSMesa program's first frame of t: seconds from its new context
// being current to the finished frame; below 0 when it could not draw or
// the frame does not show the triangles.
double mesaFirstFrame(const Triangles& t) {
  OSMesaContext context = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr);
  std::vector<uint32_t> frame(size_t(kWidth) * kHeight);
  if (!context || !OSMesaMakeCurrent(context, frame.data(), GL_UNSIGNED_BYTE, kWidth, kHeight)) {
    if (context) OSMesaDestroyContext(context);
    return -1;
  }
  const auto t0 = Clock::now();
  glViewport(0, 0, kWidth, kHeight);
  glClearColor(0.2f, 0.2f, 0.3f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  // The parts are closed: back faces culled, as the viewer does.
  glEnable(GL_CULL_FACE);
  float center[3], radius = 0;
  for (int c = 0; c < 3; ++c) {
    center[c] = (t.lo[c] + t.hi[c]) / 2;
    radius = std::max(radius, (t.hi[c] - t.lo[c]) / 2);
  }
  const double aspect = double(kWidth) / kHeight, r = 1.1 * radius;
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-r * aspect, r * aspect, -r, r, -2 * r, 2 * r);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(-center[0], -center[1], -center[2]);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glVertexPointer(3, GL_FLOAT, sizeof(meshpart::Vertex), t.vertices.data()->p);
  glNormalPointer(GL_FLOAT, sizeof(meshpart::Vertex), t.vertices.data()->n);
  // Separate triangles in pieces of 10,000, as the viewer's driver draws
  // them: one draw of millions makes Mesa copy the arrays into a buffer of
  // that size, fresh memory each time; pieces reuse one.
  constexpr GLsizei kPiece = 3 * 10000;
  for (const Triangles::Run& r : t.runs)
    for (GLint at = r.first; at < r.first + r.count; at += r.mode == GL_TRIANGLES ? kPiece : r.count)
      glDrawArrays(r.mode, at, r.mode == GL_TRIANGLES ? std::min(kPiece, r.first + r.count - at) : r.count);
  glFinish();
  const double seconds = since(t0);
  const bool ok = glGetError() == GL_NO_ERROR;
  OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
  OSMesaDestroyContext(context);
  // Background: what the clear left, as the buffer holds it.
  const uint32_t background = 0xFF000000u | 0x4Du << 16 | 0x33u << 8 | 0x33u;
  return ok && covers_eighth(frame, background) ? seconds : -1;
}

// Seconds to write bytes into pages new to the process, once; below 0 when
// they could not be mapped.
double freshWrite(size_t bytes) {
  if (bytes == 0) return 0;
  const auto t0 = Clock::now();
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return -1;
  std::memset(p, 1, bytes);
  const double seconds = since(t0);
  munmap(p, bytes);
  return seconds;
}

std::string part() {
  static std::string path = [] {
    meshpart::PartOptions o;
    o.binary = true;
    std::string error;
    return meshpart::write_part(dir(), "million", mesh(), o, &error);
  }();
  return path;
}


struct Times {
  double viewer = 0, load = 0, show = 0, draw = 0;
  double first() const { return load + show + draw; }
};

// The frame shows the part: its silhouette covers an eighth of the frame or
// more (the sphere about a fifth, the tori a third), which the wire of its
// box alone (under 1 %) does not. Background
// is what the window's gradient has there, estimated from the four corners
// (the part reaches none of them).
bool shows_part(Viewer* viewer) {
  int w = 0, h = 0;
  const uint32_t* p = viewer->getFrameImage(&w, &h);
  if (!p || w != 800 || h != 600) return false;
  auto channel = [](uint32_t c, int k) { return static_cast<double>((c >> (8 * k)) & 0xFF); };
  const uint32_t c00 = p[0], c10 = p[w - 1], c01 = p[int64_t(h - 1) * w], c11 = p[int64_t(h) * w - 1];
  auto part_at = [&](int x, int y) {
    const double u = static_cast<double>(x) / (w - 1), v = static_cast<double>(y) / (h - 1);
    const uint32_t c = p[int64_t(y) * w + x];
    for (int k = 0; k < 3; ++k) {
      const double bg = (1 - u) * (1 - v) * channel(c00, k) + u * (1 - v) * channel(c10, k) +
                        (1 - u) * v * channel(c01, k) + u * v * channel(c11, k);
      if (std::fabs(channel(c, k) - bg) > 12) return true;
    }
    return false;
  };
  int64_t covered = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) covered += part_at(x, y);
  return covered * 8 >= int64_t(w) * h;
}

bool firstFrame(const std::string& path, Times* t) {
  auto* model = static_cast<Model*>(ModelDef::Model_Create("Bench"));
  auto t0 = Clock::now();
  auto* viewer = static_cast<Viewer*>(ViewerDef::Viewer_Create("Bench", 0));
  viewer->SetSize(800, 600);
  t->viewer += since(t0);

  t0 = Clock::now();
  const bool loaded = model->LoadModel(path.c_str(), nullptr, 1) == 0;
  auto t1 = Clock::now();
  viewer->setModel(model);
  auto t2 = Clock::now();
  viewer->UpdateRender();
  auto t3 = Clock::now();
  t->load += std::chrono::duration<double>(t1 - t0).count();
  t->show += std::chrono::duration<double>(t2 - t1).count();
  t->draw += std::chrono::duration<double>(t3 - t2).count();

  const bool shown = loaded && shows_part(viewer);
  viewer->cleanup();
  xobjectDispose(viewer);
  ModelDef::Model_DeleteAllModels();
  xobjectDispose(model);
  return shown;
}

bool started() {
  static bool ok = ViewerDef::Viewer_Initialize() == 1;
  return ok;
}

void report(benchmark::State& state, const Times& t, const char* peer_name, double peer,
            benchpair::Side side) {
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = t.first() / n * 1e3;
  state.counters["load_ms"] = t.load / n * 1e3;
  state.counters["show_ms"] = t.show / n * 1e3;
  state.counters["draw_ms"] = t.draw / n * 1e3;
  state.counters["viewer_ms"] = t.viewer / n * 1e3;
  state.counters[peer_name] = peer / n * 1e3;
  state.counters[side == benchpair::Side::Peer ? "ratio" : "floor_ratio"] =
      peer > 0 ? t.first() / peer : 0;
}

// First frames of the part at path, each against a raw read of its file and
// the bare Mesa program's first frame of its triangles (floors both). Odd
// iterations run the floors first.
void againstRawRead(benchmark::State& state, const std::string& path, const Triangles& triangles) {
  Times t;
  double peer = 0, mesa = 0, fresh = 0;
  size_t bytes = 0;
  long turn = 0;
  // One round of both sides before the timed ones: the process's first
  // draws of a kind through Mesa find their shaders (from its cache on disk
  // or by compiling them) and set up what Mesa keeps for the process, which
  // would otherwise fall on whichever side draws first.
  {
    Times warm;
    firstFrame(path, &warm);
    mesaFirstFrame(triangles);
  }
  for (auto _ : state) {
    const bool floors_first = (turn++ & 1) != 0;
    bool shown = true;
    if (!floors_first) shown = firstFrame(path, &t);
    const auto t0 = Clock::now();
    bytes = benchpair::rawRead(meshpart::newest_version(path));
    peer += since(t0);
    const double m = mesaFirstFrame(triangles);
    if (m < 0) state.SkipWithError("the bare Mesa program does not show the triangles");
    mesa += m;
    const double f = freshWrite(bytes);
    if (f < 0) state.SkipWithError("no fresh pages for the write floor");
    fresh += f;
    if (floors_first) shown = firstFrame(path, &t);
    if (!shown) state.SkipWithError("the first frame does not show the part");
  }
  report(state, t, "floor_raw_read_ms", peer, benchpair::Side::Floor);
  const double n = static_cast<double>(state.iterations());
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
  state.counters["floor_mesa_draw_ms"] = mesa / n * 1e3;
  state.counters["floor_read_and_draw_ratio"] = peer > 0 ? (peer + mesa) / peer : 0;
  state.counters["load_floor_ratio"] = peer > 0 ? t.load / peer : 0;
  state.counters["floor_fresh_write_ms"] = fresh / n * 1e3;
  state.counters["floor_read_draw_fresh_ratio"] = peer > 0 ? (peer + mesa + fresh) / peer : 0;
}

void BM_FirstFrame(benchmark::State& state) {
  if (!started()) {
    state.SkipWithError("the viewer core did not start");
    return;
  }
  static const Triangles triangles = triangles_of(mesh());
  againstRawRead(state, part(), triangles);
}
BENCHMARK(BM_FirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

// The triangles of each torus written, by size.
std::map<int64_t, Triangles>& torusTriangles() {
  static std::map<int64_t, Triangles> m;
  return m;
}

// A torus of about triangles separate triangles (rings of 2000 around the
// tube), written once per size, with the same mesh as a binary STL beside it
// (<name>.stl) for f3d; its triangles go to torusTriangles() unless the part
// is for the process rows.
std::string torusPart(int64_t triangles, bool for_process) {
  const int rings = static_cast<int>(triangles / 4000);
  const std::string name = "torus" + std::to_string(triangles);
  meshpart::Mesh m;
  std::string error;
  const std::string stl = meshpart::write_stl(meshpart::torus(30, 10, rings, 2000), true);
  if (!meshpart::read_stl(stl, &m, &error)) return "";
  if (!for_process) torusTriangles()[triangles] = triangles_of(m);
  {
    std::ofstream out(dir() + "/" + name + ".stl", std::ios::binary);
    out << stl;
  }
  meshpart::PartOptions o;
  o.binary = true;
  o.separate = true;
  return meshpart::write_part(dir(), name, m, o, &error);
}

void BM_FirstFrameLarge(benchmark::State& state) {
  if (!started()) {
    state.SkipWithError("the viewer core did not start");
    return;
  }
  const std::string path = torusPart(state.range(0), false);
  if (path.empty()) {
    state.SkipWithError("the part was not written");
    return;
  }
  againstRawRead(state, path, torusTriangles()[state.range(0)]);
  torusTriangles().erase(state.range(0));
  state.counters["ns_per_triangle"] = state.counters["ours_ms"].value * 1e6 / static_cast<double>(state.range(0));
}
BENCHMARK(BM_FirstFrameLarge)
    ->Arg(100000)
    ->Arg(1000000)
    ->Arg(4000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

bool on_path(const char* program) {
  return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

// An X server for f3d: the caller's DISPLAY, else an Xvfb of our own,
// stopped at exit. Empty when there is none.
std::string display() {
  static pid_t server = 0;
  static std::string name = []() -> std::string {
    if (const char* d = std::getenv("DISPLAY"); d && *d) return d;
    if (!on_path("Xvfb")) return "";
    for (int n = 90 + getpid() % 100; n < 400; ++n) {
      const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
      const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
      struct stat st;
      if (stat(socket.c_str(), &st) == 0 || stat(lock.c_str(), &st) == 0) continue;
      std::string d = ":";
      d += std::to_string(n);
      pid_t pid = fork();
      if (pid == 0) {
        std::freopen("/dev/null", "w", stderr);
        execlp("Xvfb", "Xvfb", d.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
      }
      if (pid < 0) return "";
      for (int i = 0; i < 100 && stat(socket.c_str(), &st) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (stat(socket.c_str(), &st) != 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return "";
      }
      server = pid;
      zom_bench_at_stop([] {
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
      });
      return d;
    }
    return "";
  }();
  return name;
}

// f3d and an X server for it: installed here when missing (the rows' own
// set-up, as root through apt-get), so that the pair is measured.
bool f3d_ready(std::string* why) {
  static bool tried = false;
  if ((!on_path("f3d") || (!std::getenv("DISPLAY") && !on_path("Xvfb"))) && !tried) {
    tried = true;
    if (geteuid() == 0) {
      std::fprintf(stderr, "bench_viewer_first_frame: installing f3d and xvfb for the f3d rows\n");
      const char* install =
          "DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends f3d xvfb "
          ">/dev/null 2>&1 || (apt-get update -qq >/dev/null 2>&1 && DEBIAN_FRONTEND=noninteractive "
          "apt-get install -y -qq --no-install-recommends f3d xvfb >/dev/null 2>&1)";
      if (std::system(install) != 0) std::fprintf(stderr, "bench_viewer_first_frame: apt-get failed\n");
    }
  }
  if (!on_path("f3d")) {
    *why = "f3d is not installed and could not be (Debian package f3d; needs root)";
    return false;
  }
  if (display().empty()) {
    *why = "f3d needs an X server: no DISPLAY and no Xvfb (Debian package xvfb; needs root)";
    return false;
  }
  return true;
}

double run_seconds(const std::string& command, const std::string& picture) {
  std::remove(picture.c_str());
  const auto t0 = Clock::now();
  const int rc = std::system(command.c_str());
  const double s = since(t0);
  struct stat st;
  if (rc != 0 || stat(picture.c_str(), &st) != 0 || st.st_size == 0) return -1;
  return s;
}

// Whole processes on both sides, from start to the picture written: our
// viewer_render on the torus part against f3d on the same mesh as STL, both
// at 800 x 600. The sides take turns at running first.
void BM_ProcessAgainstF3d(benchmark::State& state) {
  std::string why;
  if (!f3d_ready(&why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  const std::string path = torusPart(state.range(0), true);
  if (path.empty()) {
    state.SkipWithError("the part was not written");
    return;
  }
  const std::string name = "torus" + std::to_string(state.range(0));
  const std::string stl = dir() + "/" + name + ".stl", png = dir() + "/" + name + ".png",
                    bmp = dir() + "/" + name + ".bmp";
  const std::string peer_command = "DISPLAY='" + display() + "' f3d --resolution=800,600 --output='" + png +
                                   "' '" + stl + "' >/dev/null 2>&1";
  const std::string ours_command = "'" ZOM_VIEWER_RENDER "' --size 800x600 '" + path + "' -o '" + bmp +
                                   "' >/dev/null 2>&1";
  double ours = 0, peer = 0;
  long turn = 0;
  for (auto _ : state) {
    double a, b;
    if (turn++ % 2 == 0) {
      a = run_seconds(ours_command, bmp);
      b = run_seconds(peer_command, png);
    } else {
      b = run_seconds(peer_command, png);
      a = run_seconds(ours_command, bmp);
    }
    if (a < 0) state.SkipWithError("viewer_render wrote no picture");
    if (b < 0) state.SkipWithError("f3d wrote no picture");
    ours += a;
    peer += b;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = ours / n * 1e3;
  state.counters["peer_f3d_ms"] = peer / n * 1e3;
  state.counters["ratio"] = peer > 0 ? ours / peer : 0;
}
BENCHMARK(BM_ProcessAgainstF3d)
    ->Arg(100000)
    ->Arg(1000000)
    ->Arg(4000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
