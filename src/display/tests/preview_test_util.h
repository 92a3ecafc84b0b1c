// The Preview layer's tests on OSMesa: a started library with the OpenGL
// driver, a screen of 100 pixels a unit, an 800 x 600 pixel window in a
// viewer record, frames until the background queue is empty, and read-back.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "display/datum.h"
#include "display/preview.h"
#include "display_test_util.h"
#include "platform/wgl/wgl.h"
#include "platform/win32/win32.h"
#include "tvr/tvrtoolkit/scene/tvr_bgq.h"
#include "tvr/tvrtoolkit/appearance/tvr_image.h"
#include "tvr/tvrtoolkit/scene/tvr_model.h"
#include "tvr/tvrtoolkit/tvr_opengl/tvr_ogl.h"
#include "tvr/tvrtoolkit/core/tvr_screen.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"

namespace ptest {

constexpr int kW = 800, kH = 600;

struct Image {
  int w = 0, h = 0;
  std::vector<uint32_t> px;  // rows from the bottom, 0xRRGGBB
  uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
};

inline int channel_diff(uint32_t a, uint32_t b) {
  int d = 0;
  for (int s = 0; s < 24; s += 8) d = std::max(d, std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)));
  return d;
}

class PreviewGL : public dtest::GraphicsTest {
 protected:
  void SetUp() override {
    wgl_test_reset();
    w32_test_reset();
    tvri_ogl_test_reset_config();
    tvri_ogl_register();
    GraphicsTest::SetUp();
    ASSERT_EQ(itvrVykdlInitialize(), 0);
    itvrSetScreenSize(1300, 1000);
    dir_ = dtest::temp_dir();
    ASSERT_EQ(PreviewDataCreate(&rec_), 0);
    rec_->serial = PreviewNextSerial();
    ASSERT_EQ(PreviewGraphicsSetup(0, rec_), 0);
    ASSERT_EQ(TvrWindowCreate(&rec_->window, 0, kW / 100.0, kH / 100.0, 0, 0.0, 0.0), 0);
  }
  void TearDown() override {
    (void)itvrBGQResume();  // a test may end paused: none is left behind
    PreviewState* state = rec_ ? rec_->state : nullptr;
    if (rec_ && rec_->spinData) StSpinRelease(rec_->window, nullptr);
    if (rec_ && rec_->flyData) StAltNavRelease(rec_->window, &rec_->flyData);
    if (state) {
      PreviewStateAttachData(state);
      state->ownData->window = rec_->window;
    }
    EXPECT_EQ(PreviewGraphicsCleanup(0, &state, nullptr), 0);
    PreviewDataFree(rec_);
    GraphicsTest::TearDown();
    wgl_test_reset();
    w32_test_reset();
    tvri_ogl_test_reset_config();
  }

  // Opens and shows a file in the record (with the history).
  int show(const std::string& path) {
    std::u16string w = dtest::wide(path);
    int rc = PreviewSetFilename(rec_, w.c_str(), 1);
    if (rc != 0) return rc;
    return PreviewShowCurrentFile(rec_);
  }

  static bool waiting(TvrModel* m, int depth = 0) {
    if (!m || depth > 8) return false;
    TvrMdlscheme* s = nullptr;
    if (TvrModelFindMdlscheme(m, nullptr, &s) != 0) return false;
    int32_t n = 0;
    TvrArray a = nullptr;
    bool w = false;
    if (TvrMdlschemeGetMdlrefs(s, &n, &a) == 0)
      for (int32_t i = 0; i < tvri_array_count(a); ++i) {
        TvrMdlref* r = static_cast<TvrMdlref*>(a[i]);
        w |= r->model == static_cast<TvrModel*>(itvrGetContext()->placeholder_model) || waiting(r->model, depth + 1);
      }
    TvrArrayFree(&a);
    return w;
  }

  // Frames until the queue is empty and every reference is merged; the
  // number of frames, or -1 after 20 s.
  int frames_until_empty() {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int frames = 1; std::chrono::steady_clock::now() < end; ++frames) {
      EXPECT_EQ(StWindowRedraw(rec_->window), 0);
      TvrBgqState4 s{};
      EXPECT_EQ(itvrBGQGetState(&s), TVR_OK);
      if (s.queued == 0 && s.taken == 0 && s.running == 0 && s.unmerged == 0 && !waiting(rec_->model)) return frames;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return -1;
  }

  Image read() {
    Image out;
    TvrImage* image = nullptr;
    EXPECT_EQ(TvrImageCreate(&image), 0);
    EXPECT_EQ(TvrImageSetData(image, TVR_PIXEL_ARGB, kW, kH, nullptr), 0);
    EXPECT_EQ(TvrWindowReadImage(rec_->window, nullptr, image), 0);
    out.w = image->width;
    out.h = image->height;
    out.px.resize(static_cast<size_t>(out.w) * out.h);
    for (size_t i = 0; i < out.px.size(); ++i) out.px[i] = image->image[i] & 0xFFFFFF;
    TvrImageDelete(image);
    return out;
  }

  // Pixels that differ from the background image, and their bounding box.
  struct Coverage {
    int64_t count = 0;
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  };
  static Coverage differing(const Image& a, const Image& background, int tolerance = 12) {
    Coverage c;
    for (int y = 0; y < a.h; ++y)
      for (int x = 0; x < a.w; ++x)
        if (channel_diff(a.at(x, y), background.at(x, y)) > tolerance) {
          ++c.count;
          c.x0 = std::min(c.x0, x), c.x1 = std::max(c.x1, x);
          c.y0 = std::min(c.y0, y), c.y1 = std::max(c.y1, y);
        }
    return c;
  }

  PreviewData* rec_ = nullptr;
  std::string dir_;
};

}  // namespace ptest
