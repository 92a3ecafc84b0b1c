// Trail line reader: host lines of every kind replayed into a memory
// window's callbacks. Seeds are lines our writers produce.
#include <cstdint>
#include <string>
#include <vector>

#include "basictk/ctmemmgr/xar.h"
#include "tvr/tvrtoolkit/activity/tvr_events.h"
#include "tvr/tvrtoolkit/core/tvr_screen.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "basictk/life/zom_life.h"
#include "tvr/tvrtoolkit/startup/tvr_library.h"
#include "tvr/tvrtoolkit/activity/tvr_trail.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"
#include "tvr/tvrtoolkit/activity/tvr_winsettings.h"
#include "zom_fuzz.h"

namespace {

// One memory window with four named callbacks is built on the first use and kept for the whole
// process, so inputs share its state. The seed writer sends one event per callback through the
// trail writers and catches the lines in g_lines through a sink. The fuzz entry goes the other
// way: it widens the input to 16-bit units and hands it to the line reader. The callbacks
// themselves do nothing and return 0, so the work under test is the reading and the dispatch.
int on_mouse(TvrWindow*, const double*, uint32_t, int32_t, TvrCallback*) { return 0; }
int on_3d(TvrWindow*, uint32_t, const double*, uint32_t, int32_t, TvrCallback*) { return 0; }
int on_key(TvrWindow*, uint16_t, uint32_t, uint32_t, TvrCallback*) { return 0; }
int on_generic(TvrWindow*, const wchar16*, int32_t, double, TvrCallback*) { return 0; }

// Callbacks of different signatures are kept under one function pointer type. The cast changes
// only the type, so the pointer must be cast back to its real signature before it is called.
template <typename F>
TvrCallbackFn stored(F fn) {
  return reinterpret_cast<TvrCallbackFn>(reinterpret_cast<void (*)()>(fn));
}

TvrWindow* g_window;
TvrCallback* g_callbacks[4];
// Filled by collect() while seeds are written; a sink takes only the line, so the store has to be
// global.
std::vector<std::u16string> g_lines;

bool start() {
  // The layers' rows register; the library starts on them, going on
  // without a graphics toolkit.
  if (!zom_life_start(kTvrLibraryLayer, "graphics print")) return false;
  tvrSetSessionFlag(TVR_FLAG_NO_WORKER, 1);
  if (itvrLibraryStart("zomfuzz", 0) > TVR_TOOLKIT_FAILED) return false;
  itvrSetScreenSize(1300, 1000);
  if (TvrMemWindowCreate(&g_window, 1.0, 0.8, 0) != TVR_OK) return false;
  // The window name and the callback name "cb" are what the hand-written seed lines refer to, as
  // in ">M cb main"; a rename here must be made there too.
  TvrWindowSetName(g_window, u"main");
  // The order fixes the indices in g_callbacks: 0 mouse, 1 device, 2 key, 3 timer. seeds() relies
  // on it to pair each writer with its callback.
  const int32_t kinds[4] = {TVR_CB_WINDOW_EVENT, TVR_CB_DEVICE, TVR_CB_KIND2, TVR_CB_TIME};
  for (int i = 0; i < 4; ++i) {
    TvrCallback* cb = nullptr;
    if (TvrCallbackCreate(&cb, kinds[i]) != TVR_OK) return false;
    TvrCallbackSetName(cb, u"cb");
    switch (kinds[i]) {
      case TVR_CB_WINDOW_EVENT: TvrCallbackSetEventFunction(cb, stored(on_mouse), nullptr); break;
      case TVR_CB_DEVICE: TvrCallbackSetDeviceFunction(cb, stored(on_3d), nullptr); break;
      case TVR_CB_KIND2: TvrCallbackSetKind2Function(cb, stored(on_key), nullptr); break;
      default: TvrCallbackSetTimerFunction(cb, stored(on_generic), nullptr); break;
    }
    // The list's elements are callback pointers, so the address of cb is passed with the size of a
    // pointer. Each kind has its own list in the window, picked by the slot function.
    xar_alloc_or_append(&g_window->callback_lists[itvrWindowCallbackListSlot(kinds[i])], 1,
                        sizeof(void*), 4, &cb);
    g_callbacks[i] = cb;
  }
  return true;
}

void collect(const wchar16* line) { g_lines.emplace_back(line); }

void seeds(ZomSeeds& out) {
  if (!start()) return;
  // Set before the four writes below, since collect() is the only thing that fills g_lines.
  StTrailSetSink(collect);
  const double point[2] = {0.25, -0.1}, six[6] = {0.5, -1.25, 2, 3.5, 0, -0.75};
  itvrTrailWriteMouse(g_window, g_callbacks[0], point, 0x21, 4);
  itvrTrailWrite3D(g_window, g_callbacks[1], 3, six, 4, 5);
  itvrTrailWriteKey(g_window, g_callbacks[2], 65, 1, 0xab);
  // The text holds quotes and spaces, so the seed covers the writer's quoting of strings.
  itvrTrailWriteGeneric(g_window, g_callbacks[3], u"say \"hi\" there", 7, 2.5);
  int n = 0;
  // Each 16-bit unit is narrowed to one byte; the fuzz entry widens bytes back, so units up to 127
  // survive the round trip.
  for (const auto& line : g_lines) out.add("line" + std::to_string(n++), std::string(line.begin(), line.end()));
  out.add("fractions", ">M cb main 0.5 0.5 1 0\n");
  out.add("recorded", ">M cb main 0.25 0.5 1 0 1 1\n");
}

}  // namespace

ZOM_FUZZ_SEEDS(seeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  static const bool started = start();
  if (!started) return 0;
  // Bytes to 16-bit units, as a narrow host line is converted.
  std::u16string line(data, data + size);
  StTrailProcessLine(line.c_str());
  if (tvrGetStatus() > TVR_GATE_CHANGE) __builtin_trap();
  return 0;
}
