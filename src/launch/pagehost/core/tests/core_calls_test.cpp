// The page host's pump and picture over a running graphics library: the
// real queue state, the real raster writers, checked by ImageMagick and
// tiffinfo.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "basictk/baselib/ziz_clock.h"
#include "launch/pagehost/core/core_calls.h"
#include "launch/pagehost/host.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_gdi.h"
#include "platform/win32/win32_surface.h"
#include "tvr/tvrtoolkit/scene/tvr_bgq.h"
#include "tvr/tvrtoolkit/activity/tvr_gtype.h"
#include "tvr/tvrtoolkit/scene/tvr_model.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "tvr/tvrtoolkit/core/tvr_status.h"
#include "testsupport/scratch_dir.h"
#include "viewer/viewer.h"

namespace {

// Standard output of a command, with its standard error when asked (the
// readers' warnings on fields they do not know are no part of the answer).
std::string run(const std::string& cmd, bool with_errors = false) {
  std::string out;
  FILE* p = popen((cmd + (with_errors ? " 2>&1" : " 2>/dev/null")).c_str(), "r");
  if (!p) return out;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  pclose(p);
  return out;
}

class CoreCallsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    w32_test_reset();
    // Started as the page host's control starts it: with its display drivers.
    ASSERT_EQ(ViewerDef::Viewer_Initialize(), 1);
    ASSERT_EQ(tvri_get_graphics_type(), TVR_GTYPE_OPENGL);
    core_ = pagehost_core_calls();
  }
  void TearDown() override {
    w32_test_reset();
    ViewerDef::Viewer_Terminate();
    std::filesystem::current_path(old_cwd_);
  }
  testsupport::ScratchDir scratch_{"pagehost_core"};
  std::filesystem::path dir_ = scratch_.path(), old_cwd_;
  PagehostCore core_{};
};

TEST_F(CoreCallsTest, PictureOfAMemoryBitmapInBothFormats) {
  // A frame painted into a memory context as the control's view object
  // would: a band on top, a different bottom.
  const int w = 600, h = 570;
  HDC screen = w32_get_dc(0);
  HDC mem = w32_create_compatible_dc(screen);
  HBITMAP bmp = w32_create_compatible_bitmap(screen, w, h);
  HGDIOBJ old = w32_select_object(mem, bmp);
  RECT all{0, 0, w, h}, top{0, 0, w, 40};
  HBRUSH grey = w32_create_solid_brush(W32_RGB(227, 228, 220));
  HBRUSH blue = w32_create_solid_brush(W32_RGB(48, 80, 101));
  w32_fill_rect(mem, &all, grey);
  w32_fill_rect(mem, &top, blue);
  w32_select_object(mem, old);
  std::vector<uint32_t> top_first;
  int pw = 0, ph = 0;
  ASSERT_TRUE(w32_read_bitmap(bmp, &top_first, &pw, &ph));
  std::vector<uint32_t> px = pagehost_rows_bottom_up(top_first, pw, ph);
  ASSERT_EQ(pw, w);
  ASSERT_EQ(ph, h);
  EXPECT_EQ(px[static_cast<size_t>(h - 1) * w], 0x305065u);  // row 0 is the bottom
  EXPECT_EQ(px[0], 0xE3E4DCu);

  for (bool tiff : {false, true}) {
    SCOPED_TRACE(tiff ? "tiff" : "bmp");
    std::string path = (dir_ / (tiff ? "p.tif" : "p.bmp")).string();
    ASSERT_EQ(core_.save_picture(px.data(), w, h, tiff, path.c_str()), 0);
    EXPECT_EQ(run("identify -format '%m %wx%h' '" + path + "'"),
              std::string(tiff ? "TIFF" : "BMP3") + " 600x570");
    // The top-left and bottom-left pixels as a reader sees them.
    EXPECT_EQ(run("convert '" + path + "' -format '%[pixel:p{0,0}] %[pixel:p{0,569}]' info:"),
              "srgb(48,80,101) srgb(227,228,220)");
    if (tiff) {
      std::string info = run("tiffinfo '" + path + "'", true);
      EXPECT_EQ(info.find("rror"), std::string::npos) << info;
    }
  }
  // A name outside ASCII is the file system's own: written and read back
  // under the same bytes, UTF-8 or not.
  for (const char* name : {"\xc3\xa9.bmp", "\xe6\xa8\xa1\xe5\x9e\x8b.tif", "\xc3.bmp", "a\xc0\xaf.bmp",
                           "\xed\xa0\x80.bmp", "\xff\x80.bmp"}) {
    SCOPED_TRACE(name);
    const std::string path = (dir_ / name).string();
    const bool tiff = path.back() == 'f';
    ASSERT_EQ(core_.save_picture(px.data(), w, h, tiff, path.c_str()), 0);
    EXPECT_EQ(run("identify -format '%m %wx%h' '" + path + "'"),
              std::string(tiff ? "TIFF" : "BMP3") + " 600x570");
  }
  // Unwritable folders fail with the core's status.
  size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir_)) {
    const std::string ext = e.path().extension().string();
    files += ext == ".bmp" || ext == ".tif";
  }
  EXPECT_EQ(files, 8u);  // p.bmp, p.tif and the six names above
  EXPECT_NE(core_.save_picture(px.data(), w, h, false, "/nonexistent/dir/p.bmp"), 0);
  w32_delete_dc(mem);
  w32_delete_object(bmp);
  w32_delete_object(grey);
  w32_delete_object(blue);
}

// A window that starts an 80 ms timer on its first paint, as the control's
// viewer window does after a load, and stops it after stop_after ticks.
struct Ticker {
  int paints = 0, ticks = 0, stop_after = 1000;
  bool validate = true;
  int64_t last_tick_us = -1;
  bool merge = false;  // each tick merges what the worker finished, as the control's does
};
Ticker* g_ticker = nullptr;

LRESULT ticker_proc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_PAINT) {
    if (g_ticker->paints++ == 0) w32_set_timer(hwnd, 32797, 80, nullptr);
    if (!g_ticker->validate) return 0;
  }
  if (msg == WM_TIMER && w == 32797) {
    g_ticker->last_tick_us = zizClockNowUs();
    if (g_ticker->merge) {
      int32_t merged = 0;
      EXPECT_EQ(TvrBackgroundSynchronize(&merged), TVR_OK);
    }
    if (++g_ticker->ticks >= g_ticker->stop_after) w32_kill_timer(hwnd, 32797);
    return 0;
  }
  return w32_def_window_proc(hwnd, msg, w, l);
}

TEST_F(CoreCallsTest, PumpEndsAsTheIssueSays) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = &ticker_proc;
  wc.lpszClassName = "Ticker";
  ASSERT_NE(w32_register_class(&wc), 0);
  zizManualClock clock(1000000);
  struct Case {
    const char* name;
    bool window;
    bool validate;
    int64_t limit_ms;
    int result;
    int ticks;
  } const kCases[] = {
      {"idle queue after the first tick", true, true, 0, PAGEHOST_PUMP_SETTLED, 1},
      {"nothing ever ticks", false, true, 0, PAGEHOST_PUMP_TIMERS_STOPPED, 0},
      {"a window that never validates", true, false, 50, PAGEHOST_PUMP_LIMIT, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Ticker t;
    t.validate = c.validate;
    g_ticker = &t;
    HWND frame = pagehost_create_frame(600, 570, "page");
    ASSERT_NE(frame, 0u);
    RECT rc{};
    w32_get_client_rect(frame, &rc);
    EXPECT_EQ(rc.right, 600);
    EXPECT_EQ(rc.bottom, 570);
    HWND child = 0;
    if (c.window) {
      child = w32_create_window_ex(0, "Ticker", "", WS_CHILD | WS_VISIBLE, 0, 0, 600, 570, frame,
                                   0, 0, nullptr);
      ASSERT_NE(child, 0u);
    }
    const int64_t before = clock.now();
    EXPECT_EQ(pagehost_pump(core_, &clock, c.limit_ms), c.result);
    EXPECT_EQ(t.ticks, c.ticks);
    if (c.ticks == 1) {
      // The clock moved to the one tick, not beyond.
      EXPECT_EQ(t.last_tick_us, before + 80000);
      EXPECT_EQ(clock.now(), before + 80000);
    }
    w32_destroy_window(frame);
  }
  // No queue state: not available, the pump does not guess.
  PagehostCore none{};
  EXPECT_EQ(pagehost_pump(none, &clock, 0), PAGEHOST_PUMP_NO_QUEUE);
  g_ticker = nullptr;
}

// A sub-model whose creation on the worker waits until the test lets it
// go, noting the process clock as it starts and ends.
struct SlowLoad {
  std::atomic<bool> started{false}, release{false};
  std::atomic<int64_t> start_us{-1}, end_us{-1};
};

void slow_done(TvrModel*, int32_t, void* client) {
  auto* s = static_cast<SlowLoad*>(client);
  s->start_us = zizClockNowUs();
  s->started = true;
  while (!s->release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  s->end_us = zizClockNowUs();
}

TEST_F(CoreCallsTest, ThreadPumpLeavesTheClockAloneWhileTheWorkerLoads) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = &ticker_proc;
  wc.lpszClassName = "Ticker";
  ASSERT_NE(w32_register_class(&wc), 0);
  zizManualClock clock(5000000);
  TvrModel* top = nullptr;
  ASSERT_EQ(TvrModelCreate(u"asm", &top), TVR_OK);
  TvrMdlscheme* scheme = nullptr;
  ASSERT_EQ(TvrModelFindMdlscheme(top, nullptr, &scheme), TVR_OK);
  SlowLoad slow;
  TvrMdlref* ref = nullptr;
  ASSERT_EQ(itvrBGQQueueModel(u"slowpart", scheme, 1, nullptr, slow_done, &ref, &slow), TVR_OK);
  for (int i = 0; i < 5000 && !slow.started; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(slow.started);
  int running = 0, idle = 1;
  ASSERT_EQ(core_.queue_state(&running, &idle), 0);
  EXPECT_EQ(running, 1);
  EXPECT_EQ(idle, 0);

  Ticker t;
  t.merge = true;
  g_ticker = &t;
  HWND frame = pagehost_create_frame(600, 570, "page");
  HWND child = w32_create_window_ex(0, "Ticker", "", WS_CHILD | WS_VISIBLE, 0, 0, 600, 570, frame,
                                    0, 0, nullptr);
  ASSERT_NE(child, 0u);
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    slow.release = true;
  });
  EXPECT_EQ(pagehost_pump(core_, &clock, 10000), PAGEHOST_PUMP_SETTLED);
  releaser.join();
  // No tick while the worker ran: the clock stood still for it, and one
  // tick after it merged the result and found the queue idle.
  EXPECT_EQ(slow.end_us.load(), slow.start_us.load());
  EXPECT_EQ(t.ticks, 1);
  EXPECT_EQ(clock.now(), 5000000 + 80000);
  ASSERT_EQ(core_.queue_state(&running, &idle), 0);
  EXPECT_EQ(idle, 1);
  w32_destroy_window(frame);
  g_ticker = nullptr;
}

TEST(PicturePath, BesideThePageOrInTheFolder) {
  EXPECT_EQ(pagehost_picture_path("/tmp/zeq-1/zeq_gear.prt.html", "", ".bmp"),
            "/tmp/zeq-1/zeq_gear.prt.bmp");
  EXPECT_EQ(pagehost_picture_path("/tmp/zeq-1/zeq_gear.prt.html", "/pics/", ".tif"),
            "/pics/zeq_gear.prt.tif");
  EXPECT_EQ(pagehost_picture_path("page", "", ".bmp"), "./page.bmp");
  EXPECT_EQ(pagehost_picture_path("/p.html", "/", ".bmp"), "/p.bmp");
}

}  // namespace
