// The Java host's read-back of an 800 x 600 frame: PrintGetBitmapInfo
// renders the window into an image and the words reach the host's int
// array in one region copy (the Java native's SetIntArrayRegion is that
// copy), against a plain glReadPixels of an 800 x 600 OSMesa frame, in the
// same run. Mesa runs on the calling thread (LP_NUM_THREADS=0), so thread
// time measures each side whole. Goal: within 3x of glReadPixels. The row
// "words" shows what one native call per word (the old read-back) costs.
#include <GL/gl.h>
#include <GL/osmesa.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "meshpart.h"
#include "pair.h"
#include "viewer/viewer.h"

// Mesa keeps driver state for the life of the process (sanitizer builds).
extern "C" const char* __lsan_default_suppressions() { return "leak:libOSMesa.so\nleak:libLLVM\n"; }

namespace {

constexpr int kWidth = 800, kHeight = 600;

// A Viewer showing a cube part, its frame drawn.
struct Shown {
  Model* model = nullptr;
  Viewer* viewer = nullptr;
  std::vector<int32_t> host;  // the host's int array
  bool ok = false;
  Shown() : host(static_cast<size_t>(kWidth) * kHeight) {
    setenv("LP_NUM_THREADS", "0", 0);
    if (ViewerDef::Viewer_Initialize() != 1) return;
    const std::string dir = "/tmp/bench_viewer_readback" + std::to_string(::getpid());
    (void)std::system(("mkdir -p " + dir).c_str());
    std::string error;
    const std::string part = meshpart::write_part(dir, "cube", meshpart::cube(20), meshpart::PartOptions{}, &error);
    model = static_cast<Model*>(ModelDef::Model_Create("Bench"));
    if (part.empty() || model->LoadModel(part.c_str(), nullptr, 1) < 0) return;
    viewer = static_cast<Viewer*>(ViewerDef::Viewer_Create("Bench", 0));
    if (!viewer || !viewer->window()) return;
    viewer->SetSize(kWidth, kHeight);
    viewer->setModel(model);
    for (int i = 0; i < 3; ++i) viewer->UpdateRender();
    ok = true;
  }
  // What the Java native does for one frame; the words it moved.
  int readBack() {
    viewer->PrintGetBitmapInfo();
    viewer->PrintBeginPixelTransfer();
    int n = 0;
    const uint32_t* words = viewer->PrintNextPixels(static_cast<int64_t>(host.size()), &n);
    if (n > 0) std::memcpy(host.data(), words, static_cast<size_t>(n) * sizeof(uint32_t));
    viewer->PrintEndPixelTransfer();
    return n;
  }
  int readWords() {
    viewer->PrintGetBitmapInfo();
    viewer->PrintBeginPixelTransfer();
    for (int32_t& w : host) w = viewer->PrintNextPixelTransfer();
    viewer->PrintEndPixelTransfer();
    return static_cast<int>(host.size());
  }
};

// The peer: an OSMesa frame of the same size, read back with glReadPixels.
struct ReadPixels {
  OSMesaContext context = nullptr;
  std::vector<unsigned char> buffer, out;
  ReadPixels() : buffer(static_cast<size_t>(kWidth) * kHeight * 4), out(buffer.size()) {
    context = OSMesaCreateContextExt(OSMESA_BGRA, 24, 0, 0, nullptr);
    if (!context || !OSMesaMakeCurrent(context, buffer.data(), GL_UNSIGNED_BYTE, kWidth, kHeight)) return;
    glClearColor(0.1f, 0.2f, 0.3f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
  }
  ~ReadPixels() {
    if (context) OSMesaDestroyContext(context);
  }
  void read() {
    OSMesaMakeCurrent(context, buffer.data(), GL_UNSIGNED_BYTE, kWidth, kHeight);
    glReadPixels(0, 0, kWidth, kHeight, GL_BGRA, GL_UNSIGNED_BYTE, out.data());
    benchmark::DoNotOptimize(out.data());
  }
};

Shown& shown() {
  static Shown s;
  return s;
}

// Peer row: another implementation of the same job (a frame to the host).
void BM_ReadBackVsGlReadPixels(benchmark::State& state) {
  Shown& s = shown();
  if (!s.ok) {
    state.SkipWithError("the viewer did not show the part");
    return;
  }
  ReadPixels peer;
  if (!peer.context) {
    state.SkipWithError("no OSMesa context");
    return;
  }
  benchpair::Pair pair(benchpair::Side::Floor);
  for (auto _ : state) {
    pair.run([&] { benchmark::DoNotOptimize(s.readBack()); }, [&] { peer.read(); }, 1);
  }
  pair.report(state);
}
BENCHMARK(BM_ReadBackVsGlReadPixels)->Unit(benchmark::kMillisecond)->Iterations(20);

// Floor row: the same frame word by word, one call each (the old way).
void BM_WordByWord(benchmark::State& state) {
  Shown& s = shown();
  if (!s.ok) {
    state.SkipWithError("the viewer did not show the part");
    return;
  }
  benchpair::Pair pair(benchpair::Side::Floor);
  for (auto _ : state) pair.run([&] { s.readWords(); }, [&] { s.readBack(); }, 1);
  pair.report(state);
}
BENCHMARK(BM_WordByWord)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
