// Time to the first frame of a part of about a million triangles (binary
// body) through the viewer API, against reading the file's bytes raw in the
// same run; and against f3d rendering the same mesh from STL to PNG when f3d
// is installed. Goals: within 10x the raw read; faster than f3d.
// BM_FirstFrameLarge: tori of 1 and 4 million separate triangles, as
// mesh2part --binary writes an STL, against the raw read (a floor): within
// 10x, and "ns_per_triangle" that does not grow with size.
//
// Timed ("ours_ms"): LoadModel, setModel and the first UpdateRender, which
// ends with the frame finished (the buffer swap waits for the rasteriser).
// Not timed: start-up, making the Model, the 800 x 600 Viewer and its
// window (the OpenGL context), and cleaning up; "viewer_ms" shows what the
// Viewer's making took. Every iteration starts cold as a first frame does:
// a new Viewer with a new context and no model in memory. Wall time: Mesa
// rasterises on threads of its own.
//
// f3d draws through GLX, so it needs an X server: the benchmark starts Xvfb
// for its row (outside the timed region) when no DISPLAY is set.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "meshpart.h"
#include "pair.h"
#include "viewer/viewer.h"

namespace {

std::string dir() {
  static std::string d = [] {
    std::string p = "/tmp/bench_viewer_" + std::to_string(getpid());
    mkdir(p.c_str(), 0755);
    return p;
  }();
  return d;
}

const meshpart::Mesh& mesh() {
  // 500 bands of 1000 segments: 1,000,000 triangles.
  static meshpart::Mesh m = meshpart::sphere(10, 500, 1000);
  return m;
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

using Clock = std::chrono::steady_clock;
double since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

struct Times {
  double viewer = 0, load = 0, show = 0, draw = 0;
  double first() const { return load + show + draw; }
};

// The frame shows the part: a tenth of its pixels or more are not the
// corner's (background) colour, which the wire of its box alone is not.
bool shows_part(Viewer* viewer) {
  int w = 0, h = 0;
  const uint32_t* p = viewer->getFrameImage(&w, &h);
  if (!p || w != 800 || h != 600) return false;
  int64_t covered = 0;
  for (int64_t i = 0; i < int64_t(w) * h; ++i) covered += (p[i] & 0xFFFFFF) != (p[0] & 0xFFFFFF);
  return covered * 10 >= int64_t(w) * h;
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

void report(benchmark::State& state, const Times& t, const char* peer_name, double peer) {
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = t.first() / n * 1e3;
  state.counters["load_ms"] = t.load / n * 1e3;
  state.counters["show_ms"] = t.show / n * 1e3;
  state.counters["draw_ms"] = t.draw / n * 1e3;
  state.counters["viewer_ms"] = t.viewer / n * 1e3;
  state.counters[peer_name] = peer / n * 1e3;
  state.counters["ratio"] = peer > 0 ? t.first() / peer : 0;
}

// First frames of the part at path, each against a raw read of its file.
void againstRawRead(benchmark::State& state, const std::string& path) {
  Times t;
  double peer = 0;
  size_t bytes = 0;
  for (auto _ : state) {
    if (!firstFrame(path, &t)) state.SkipWithError("the first frame does not show the part");
    const auto t0 = Clock::now();
    bytes = benchpair::rawRead(meshpart::newest_version(path));
    peer += since(t0);
  }
  report(state, t, "raw_ms", peer);
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}

void BM_FirstFrame(benchmark::State& state) {
  if (!started()) {
    state.SkipWithError("the viewer core did not start");
    return;
  }
  againstRawRead(state, part());
}
BENCHMARK(BM_FirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

// A torus of about triangles separate triangles (rings of 2000 around the
// tube), written once per size.
std::string torusPart(int64_t triangles) {
  const int rings = static_cast<int>(triangles / 4000);
  const std::string name = "torus" + std::to_string(triangles);
  meshpart::Mesh m;
  std::string error;
  if (!meshpart::read_stl(meshpart::write_stl(meshpart::torus(30, 10, rings, 2000), true), &m, &error)) return "";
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
  const std::string path = torusPart(state.range(0));
  if (path.empty()) {
    state.SkipWithError("the part was not written");
    return;
  }
  againstRawRead(state, path);
  state.counters["ns_per_triangle"] = state.counters["ours_ms"].value * 1e6 / static_cast<double>(state.range(0));
}
BENCHMARK(BM_FirstFrameLarge)->Arg(1000000)->Arg(4000000)->Unit(benchmark::kMillisecond)->Iterations(3);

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
      std::atexit([] {
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
      });
      return d;
    }
    return "";
  }();
  return name;
}

// f3d (Debian package f3d), when installed, renders the same mesh from STL:
// its whole run, from process start to the PNG written.
void BM_FirstFrameAgainstF3d(benchmark::State& state) {
  if (!on_path("f3d")) {
    state.SkipWithError("f3d is not installed (Debian package f3d): no f3d row");
    return;
  }
  const std::string x = display();
  if (x.empty()) {
    state.SkipWithError("f3d needs an X server: no DISPLAY and no Xvfb (Debian package xvfb)");
    return;
  }
  if (!started()) {
    state.SkipWithError("the viewer core did not start");
    return;
  }
  const std::string path = part(), stl = dir() + "/million.stl", png = dir() + "/million.png";
  {
    std::ofstream out(stl, std::ios::binary);
    out << meshpart::write_stl(mesh(), true);
  }
  const std::string command = "DISPLAY='" + x + "' f3d --resolution=800,600 --output='" + png +
                              "' '" + stl + "' >/dev/null 2>&1";
  Times t;
  double peer = 0;
  for (auto _ : state) {
    if (!firstFrame(path, &t)) state.SkipWithError("the first frame does not show the part");
    std::remove(png.c_str());
    const auto t0 = Clock::now();
    const int rc = std::system(command.c_str());
    peer += since(t0);
    struct stat st;
    if (rc != 0 || stat(png.c_str(), &st) != 0 || st.st_size == 0)
      state.SkipWithError("f3d wrote no picture");
  }
  report(state, t, "f3d_ms", peer);
}
BENCHMARK(BM_FirstFrameAgainstF3d)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
