// Cross-sections of closed grid spheres of 100k and 1M triangles, against
// cutting the strips alone, in one run; and joining the cut segments of a
// circle given in shuffled order at 10k, 100k and 1M segments, to see that
// chain building stays near-linear (compare the steps of ten).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <vector>

#include "numerics/tvrdmat.h"
#include "pair.h"
#include "tvr_bench_gpu.h"
#include "tvr/tvrtoolkit/scene/tvr_gpu.h"
#include "tvr/tvrtoolkit/scene/tvr_model.h"
#include "tvr/tvrtoolkit/scene/tvr_prim.h"
#include "tvr/tvrtoolkit/scene/tvr_primdata.h"
#include "tvr/tvrtoolkit/draw/tvr_section.h"
#include "tvr/tvrtoolkit/scene/tvr_segment.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"

namespace {

constexpr int kSources = 8;  // a block holds at most 10 MB
const double kIdentity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

struct Scene {
  TvrGPU* gpu = nullptr;
  TvrSegment* target = nullptr;
  TvrSegment* sources[kSources] = {};
  Scene() : gpu(bench_start_gpu()) {
    TvrGPUCreateSegment(gpu, 100, &target);
    for (int i = 0; i < kSources; ++i) TvrGPUCreateSegment(gpu, i + 1, &sources[i]);
  }
};

Scene& scene() {
  static Scene s;
  return s;
}

// A unit sphere of rings x sectors quads, one strip per ring, spread over
// the source segments; the recorded tri-strip sets.
std::vector<TvrSectionObject> sphere(int n) {
  const double kPi = 3.14159265358979323846;
  std::vector<TvrSectionObject> out;
  const int per = (n + kSources - 1) / kSources;
  for (int s = 0; s < kSources; ++s) {
    TvrPrimdataGroup* g = nullptr;
    TvrSegmentGetPrimdata(scene().sources[s], 16.0, &g);
    std::vector<std::vector<double>> rings;
    for (int r = s * per; r < std::min(n, (s + 1) * per); ++r) {
      std::vector<double> v;
      for (int k = 0; k <= n; ++k) {
        for (int q = 0; q < 2; ++q) {
          const double th = kPi * (r + q) / n, ph = 2 * kPi * k / n;
          v.insert(v.end(), {std::sin(th) * std::cos(ph), std::sin(th) * std::sin(ph), std::cos(th)});
        }
      }
      rings.push_back(std::move(v));
    }
    std::vector<double*> items;
    for (auto& v : rings) items.push_back(v.data());
    std::vector<int32_t> counts(rings.size(), 2 * (n + 1));
    TvrPrimAttrArray aa{};
    aa.flags = TVR_ATT_POSITIONS;
    aa.positions = items.data();
    if (!rings.empty())
      TvrRDCreateTriStripSetWithAtt(g, 0, -1, static_cast<int32_t>(rings.size()), counts.data(), &aa);
    TvrPrimdataGroupUpdate(g, 0);
    void* block = nullptr;
    itvrSegmentGetPrimdataByKey(scene().sources[s], 16.0, &block);
    itvrPrimdataForEach(
        block,
        [](void* r, void* c) {
          TvrSectionObject o{static_cast<TvrTriStripSet*>(r), {}};
          std::copy(kIdentity, kIdentity + 12, o.matrix);
          static_cast<std::vector<TvrSectionObject>*>(c)->push_back(o);
          return 0;
        },
        &out);
  }
  return out;
}

void BM_Section(benchmark::State& state) {
  // rings = sectors = n: 2 n^2 triangles.
  const int n = static_cast<int>(state.range(0));
  const std::vector<TvrSectionObject> objects = sphere(n);
  const double plane[4] = {0, 0, 1, -0.0123};
  double frame[12];
  const double dir[3] = {0, 0, -1}, eye[3] = {0, 0, 0.0123};
  tvrDMatrix43FromDirection(dir, nullptr, nullptr, eye, frame);
  benchpair::Pair pair(benchpair::Side::Floor);
  TvrStatus rc = TVR_OK;
  for (auto _ : state)
    pair.run(
        [&] {
          rc = TvrSegmentCreateSection(scene().target, 16.0, static_cast<int32_t>(objects.size()),
                                       objects.data(), kIdentity, 2.0, plane, 0, nullptr, 3,
                                       0x808080, 0, 0xff0000, nullptr);
        },
        [&] {
          TvrSectionSegments segs;
          for (const auto& o : objects)
            itvrSectionCutStrips(o.strips, kIdentity, frame, 5e-7, 0, &segs);
          benchmark::DoNotOptimize(segs.data());
        },
        1);
  if (rc != TVR_OK) state.SkipWithError("the section failed");
  state.counters["triangles"] = 2.0 * n * n;
  pair.report(state);
}
BENCHMARK(BM_Section)->Arg(224)->Arg(708)->Iterations(3)->Unit(benchmark::kMillisecond);

// A circle of n segments in shuffled order, against copying them.
void BM_BuildChains(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const double kPi = 3.14159265358979323846;
  TvrSectionSegments circle;
  for (int i = 0; i < n; ++i) {
    TvrSectionSegment s{};
    const double a = 2 * kPi * i / n, b = 2 * kPi * (i + 1) / n;
    s.start[0] = 100 * std::cos(a);
    s.start[1] = 100 * std::sin(a);
    s.end[0] = 100 * std::cos(b);
    s.end[1] = 100 * std::sin(b);
    s.flags = TVR_SECT_CUT;
    s.next = s.list_next = s.first_child = -1;
    circle.push_back(s);
  }
  std::shuffle(circle.begin(), circle.end(), std::mt19937(7));
  benchpair::Pair pair(benchpair::Side::Floor);
  int32_t closed = 0, open = 0;
  for (auto _ : state) {
    // The call rewrites its input: each run gets a copy, made untimed, so
    // that ours is the joining alone (a fresh copy of a large array is
    // mostly page faults, which the peer shows).
    TvrSectionSegments segs = circle;
    pair.run([&] { itvrSectionBuildChains(&segs, 1e-9, 1e-7, 0.1, &closed, &open, nullptr); },
             [&] {
               TvrSectionSegments copy = circle;
               benchmark::DoNotOptimize(copy.data());
             },
             1);
  }
  if (closed != 1 || open != 0) state.SkipWithError("the circle did not close");
  pair.report(state);
}
// The same count of segments in every row: a row of a few milliseconds
// swings with whatever else the machine does.
BENCHMARK(BM_BuildChains)->Arg(10000)->Iterations(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildChains)->Arg(100000)->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildChains)->Arg(1000000)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
