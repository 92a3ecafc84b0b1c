// The GDI device's end of frame against a plain copy of the same bytes: a
// 1280 x 1024 soft buffer written into a host window (DIB build, SetDIBits,
// BitBlt) and, as the peer, memcpy of the buffer's 5 MB into another block
// in the same run. Goal: within 3x of the copy.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "pair.h"
#include "platform/win32/win32.h"
#include "tvr/tvrtoolkit/tvr_gdi/tvr_gdi.h"
#include "tvr/tvrtoolkit/appearance/tvr_image.h"
#include "tvr/tvrtoolkit/core/tvr_screen.h"
#include "tvr/tvrtoolkit/core/tvr_session.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "basictk/life/zom_life.h"
#include "tvr/tvrtoolkit/startup/tvr_library.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"
#include "tvr/tvrtoolkit/activity/tvr_window_int.h"

namespace {

constexpr int kWidth = 1280, kHeight = 1024;

void BM_EndOfFrame(benchmark::State& state) {
  w32_test_reset();
  tvr_gdi_install();
  setenv("TVR_DEBUG_GRAPHICS", "9", 1);
  if (!zom_life_start(kTvrLibraryLayer)) {
    state.SkipWithError("library start failed");
    return;
  }
  WNDCLASSA wc{};
  wc.lpfnWndProc = w32_def_window_proc;
  wc.lpszClassName = "HOST";
  w32_register_class(&wc);
  const HWND host = w32_create_window_ex(0, "HOST", "", WS_POPUP | WS_VISIBLE, 0, 0, kWidth,
                                         kHeight, 0, 0, 0, nullptr);
  int32_t screen = 0;
  double phys = 0.0;
  itvrGetScreenMetrics(&screen, nullptr, &phys, nullptr);
  TvrWindow* window = nullptr;
  const double ux = (kWidth + 0.25) * phys / screen, uy = (kHeight + 0.25) * phys / screen;
  if (TvrWindowCreate(&window, static_cast<int32_t>(host), ux, uy, 0, 0.0, 0.0) != TVR_OK ||
      window->matrices.width != kWidth || window->matrices.height != kHeight) {
    state.SkipWithError("window of the wrong size");
    return;
  }
  TvrImage* buffer = static_cast<TvrImage*>(window->driver_window->image);
  for (int i = 0; i < kWidth * kHeight; ++i) buffer->image[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFF;
  TvrPad* frame = window->device_activities[TVR_ACTIVITY_DRAW_BACKGROUND - 1];
  TvrWindowStartFrame(window);
  std::vector<uint32_t> copy(static_cast<size_t>(kWidth) * kHeight);

  benchpair::Pair pair(benchpair::Side::Floor);
  for (auto _ : state) {
    pair.run([&] { tvri_wingdi_end_frame(frame); },
             [&] {
               std::memcpy(copy.data(), buffer->image, copy.size() * 4);
               benchmark::DoNotOptimize(copy.data());
             },
             1);
  }
  pair.report(state);
  TvrWindowEndFrame(window);
  TvrWindowDelete(window);
  tvri_gdi32_shutdown(nullptr);
  zom_life_stop();
  unsetenv("TVR_DEBUG_GRAPHICS");
  tvr_gdi_uninstall();
  w32_test_reset();
}
BENCHMARK(BM_EndOfFrame)->Unit(benchmark::kMillisecond);

}  // namespace
