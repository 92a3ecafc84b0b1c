// Time to the first frame of a part of about a million triangles (binary
// body) through the viewer API: load, setModel, the first UpdateRender done
// (800 x 600, OpenGL over OSMesa), against reading the file's bytes raw in
// the same run; and against f3d rendering the same mesh from STL to PNG
// when f3d is installed. Wall time: Mesa rasterises on threads of its own.
// Goals: within 10x the raw read; faster than f3d.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "meshpart.h"
#include "pair.h"
#include "viewer/viewer.h"

namespace {

std::string dir() {
  static std::string d = [] {
    std::string p = "/tmp/bench_viewer_" + std::to_string(getpid());
    (void)std::system(("mkdir -p " + p).c_str());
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

double wall(const std::function<void()>& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

bool firstFrame(const std::string& path) {
  auto* model = static_cast<Model*>(ModelDef::Model_Create("Bench"));
  const bool loaded = model->LoadModel(path.c_str(), nullptr, 1) == 0;
  auto* viewer = static_cast<Viewer*>(ViewerDef::Viewer_Create("Bench", 0));
  viewer->SetSize(800, 600);
  viewer->setModel(model);
  viewer->UpdateRender();
  viewer->cleanup();
  xobjectDispose(viewer);
  ModelDef::Model_DeleteAllModels();
  xobjectDispose(model);
  return loaded;
}

void BM_FirstFrame(benchmark::State& state) {
  static bool started = ViewerDef::Viewer_Initialize() == 1;
  if (!started) {
    state.SkipWithError("the viewer core did not start");
    return;
  }
  const std::string path = part();
  double ours = 0, peer = 0;
  size_t bytes = 0;
  for (auto _ : state) {
    bool ok = false;
    ours += wall([&] { ok = firstFrame(path); });
    peer += wall([&] { bytes = benchpair::rawRead(path + ".1"); });
    if (!ok) state.SkipWithError("the part did not load");
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = ours / n * 1e3;
  state.counters["raw_ms"] = peer / n * 1e3;
  state.counters["ratio"] = peer > 0 ? ours / peer : 0;
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_FirstFrame)->Unit(benchmark::kMillisecond)->Iterations(3);

// f3d (Debian package f3d), when installed, renders the same mesh from STL.
void BM_FirstFrameAgainstF3d(benchmark::State& state) {
  if (std::system("command -v f3d >/dev/null 2>&1") != 0) {
    state.SkipWithError("f3d is not installed");
    return;
  }
  static bool started = ViewerDef::Viewer_Initialize() == 1;
  const std::string path = part(), stl = dir() + "/million.stl", png = dir() + "/million.png";
  {
    std::ofstream out(stl, std::ios::binary);
    out << meshpart::write_stl(mesh(), true);
  }
  const std::string command = "f3d --resolution=800,600 --output='" + png + "' '" + stl + "' >/dev/null 2>&1";
  double ours = 0, peer = 0;
  for (auto _ : state) {
    bool ok = false;
    ours += wall([&] { ok = started && firstFrame(path); });
    int rc = 0;
    peer += wall([&] { rc = std::system(command.c_str()); });
    if (!ok || rc != 0) state.SkipWithError("a side failed");
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = ours / n * 1e3;
  state.counters["f3d_ms"] = peer / n * 1e3;
  state.counters["ratio"] = peer > 0 ? ours / peer : 0;
}
BENCHMARK(BM_FirstFrameAgainstF3d)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
