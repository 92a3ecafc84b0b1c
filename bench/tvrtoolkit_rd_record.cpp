// Recording a model through the RD calls: 1M triangles in strips and 1M
// polyline vertices, against copying the same input bytes into a vector, in
// one run. A block holds at most 10 MB, so the model is spread over eight
// segments of one GPU.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "pair.h"
#include "tvr_bench_gpu.h"
#include "tvr/tvrtoolkit/scene/tvr_gpu.h"
#include "tvr/tvrtoolkit/scene/tvr_model.h"
#include "tvr/tvrtoolkit/scene/tvr_prim.h"
#include "tvr/tvrtoolkit/scene/tvr_segment.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"

namespace {

constexpr int kStripVertices = 50;                        // 48 triangles each
constexpr int kStrips = 1000000 / (kStripVertices - 2) + 1;
constexpr int kPolylinePoints = 200;
constexpr int kPolylines = 1000000 / kPolylinePoints;
constexpr int kSegments = 8;
constexpr int kStripsPerCall = 64;

struct Model {
  std::vector<double> strip;      // one strip of 6 doubles per vertex, reused
  std::vector<double> polyline;   // one polyline of 3 doubles per point, reused
  Model() {
    for (int k = 0; k < kStripVertices; ++k)
      strip.insert(strip.end(), {k * 0.5, static_cast<double>(k % 2), 0.0, 0.0, 0.0, 1.0});
    for (int k = 0; k < kPolylinePoints; ++k)
      polyline.insert(polyline.end(), {k * 0.1, (k % 7) * 0.1, 1.0});
  }
};

struct Scene {
  TvrGPU* gpu = nullptr;
  TvrSegment* segments[kSegments] = {};
  Scene() : gpu(bench_start_gpu()) {
    for (int i = 0; i < kSegments; ++i) TvrGPUCreateSegment(gpu, i + 1, &segments[i]);
  }
};

// 0, or the first status an RD call returned.
TvrStatus record(const Model& m, Scene& scene) {
  TvrStatus first = TVR_OK;
  auto keep = [&first](TvrStatus rc) {
    if (first == TVR_OK) first = rc;
  };
  const double* strips[kStripsPerCall];
  int32_t counts[kStripsPerCall];
  for (int i = 0; i < kStripsPerCall; ++i) {
    strips[i] = m.strip.data();
    counts[i] = kStripVertices;
  }
  for (int s = 0; s < kSegments; ++s) {
    TvrPrimdataGroup* g = nullptr;
    TvrSegmentGetPrimdata(scene.segments[s], 16.0, &g);
    for (int done = s * kStrips / kSegments; done < (s + 1) * kStrips / kSegments;
         done += kStripsPerCall)
      keep(TvrRDStripTriangles(g, 0, kStripsPerCall, counts, strips, nullptr, nullptr, nullptr));
    for (int p = 0; p < kPolylines / kSegments; ++p)
      keep(TvrRDCreatePolyline(g, kPolylinePoints, m.polyline.data()));
    keep(TvrPrimdataGroupUpdate(g, 0));
  }
  return first;
}

void copy(const Model& m, std::vector<char>& out) {
  out.clear();
  const char* strip = reinterpret_cast<const char*>(m.strip.data());
  const char* poly = reinterpret_cast<const char*>(m.polyline.data());
  for (int s = 0; s < kSegments; ++s) {
    for (int done = s * kStrips / kSegments; done < (s + 1) * kStrips / kSegments;
         done += kStripsPerCall)
      for (int i = 0; i < kStripsPerCall; ++i)
        out.insert(out.end(), strip, strip + m.strip.size() * sizeof(double));
    for (int p = 0; p < kPolylines / kSegments; ++p)
      out.insert(out.end(), poly, poly + m.polyline.size() * sizeof(double));
  }
  benchmark::DoNotOptimize(out.data());
}

void BM_RecordModel(benchmark::State& state) {
  static Model model;
  static Scene scene;
  std::vector<char> bytes;
  benchpair::Pair pair(benchpair::Side::Floor);
  TvrStatus rc = TVR_OK;
  for (auto _ : state) pair.run([&] { rc = record(model, scene); }, [&] { copy(model, bytes); }, 1);
  if (rc != TVR_OK) state.SkipWithError("an RD call failed");
  pair.report(state);
}
BENCHMARK(BM_RecordModel)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
