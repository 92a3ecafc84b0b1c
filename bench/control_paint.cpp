// The viewer window's picture of a frame (the view-object paint): a
// 1600 x 1600 frame, rows bottom-up, set into the bitmap of a memory device
// context; the peer flips the same rows with memcpy into another block.
// One run; goal: within 2x of the flip.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "control/viewer_window.h"
#include "pair.h"
#include "platform/mfc/mfc.h"

namespace {

constexpr int kSide = 1600;

void BM_ViewObjectPaint(benchmark::State& state) {
  std::vector<uint32_t> frame(static_cast<size_t>(kSide) * kSide), flipped(frame.size());
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFF;
  CBitmap target;
  target.CreateCompatibleBitmap(nullptr, kSide, kSide);
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  dc.SelectObject(target.m_hObject);
  const ControlRgb chrome{227, 228, 220};
  // The paint repeats with every view-object draw: one untimed paint first,
  // so that the timed one finds its blocks as later paints do.
  controlPaintFrame(&dc, 0, 0, kSide, kSide, chrome, frame.data(), kSide, kSide, {});
  benchpair::Pair pair(benchpair::Side::Floor);
  for (auto _ : state) {
    pair.run(
        [&] { controlPaintFrame(&dc, 0, 0, kSide, kSide, chrome, frame.data(), kSide, kSide, {}); },
        [&] {
          for (int y = 0; y < kSide; ++y)
            std::memcpy(flipped.data() + static_cast<size_t>(y) * kSide,
                        frame.data() + static_cast<size_t>(kSide - 1 - y) * kSide, kSide * sizeof(uint32_t));
          benchmark::DoNotOptimize(flipped.data());
        },
        1);
  }
  pair.report(state);
}
BENCHMARK(BM_ViewObjectPaint)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
