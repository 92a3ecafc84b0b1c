// A software activity over an image of the test's own: a started library, a
// window record with one space frame, a driver window with its light table,
// the software entries in the activity table, and the image bound as the
// raster target. The model-to-raster matrix is the identity, so model
// coordinates are device pixels.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <utility>

#include "tvr/tvrtoolkit/core/tests/tvr_test_util.h"
#include "tvr/tvrtoolkit/appearance/tvr_image.h"
#include "tvr/tvrtoolkit/device/tvr_soft.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"

class SoftDevice : public LibraryTest {
 public:
  static constexpr int32_t kW = 32, kH = 24;

  void SetUp() override {
    LibraryTest::SetUp();
    window_ = std::make_unique<TvrWindow>();
    pad_ = std::make_unique<TvrPad>();
    record_ = std::make_unique<TvrSpaceRecord>();
    driver_ = std::make_unique<tvri_window>();
    tvri_softshade_graph_fns(&driver_->graph_fns);
    ASSERT_EQ(driver_->graph_fns.create_window(driver_.get(), 0, nullptr, 0), 0);
    driver_->owner = window_.get();
    window_->driver_window = driver_.get();
    window_->current_frame = &window_->frames[0];
    window_->current = pad_.get();
    window_->frames[0].record = record_.get();
    tvrM4x3Identity(&window_->frames[0].modelling);
    window_->frames[0].classes_visible = 1;  // as a reset frame starts
    window_->frames[0].clip_state_in_use = TVR_CLIP_STATE_WITHIN;  // a segment within every plane
    tvrM4x4Identity(&record_->to_raster);
    record_->pixel_bounds[0] = 0;
    record_->pixel_bounds[1] = kW - 1;
    record_->pixel_bounds[2] = 0;
    record_->pixel_bounds[3] = kH - 1;

    pad_->window = window_.get();
    pad_->context = itvrGetContext();
    pad_->activity = TVR_ACTIVITY_DRAW_BACKGROUND;
    pad_->device_kind = TVR_DRAWPLATFORM_WINGDI;
    ASSERT_EQ(itvrSoftshadeInitActivityFunctions(pad_.get()), TVR_OK);
    pad_->caps.depth_mask = 0xFFFFFFFFu;
    pad_->caps.depth_words[0] = 4294;
    itvrRenderStateInitDevice(&rs());
    rs().stale_bits = 0;
    tvrM4x4Identity(&rs().model_to_raster);
    rs().window_space.visible = 1;
    rs().pass_kind = 1;

    ASSERT_EQ(TvrImageCreate(&image_), TVR_OK);
    ASSERT_EQ(TvrImageSetData(image_, TVR_PIXEL_ARGB, kW, kH, nullptr), TVR_OK);
    pad_->fb.buffer = image_;
    ASSERT_EQ(tvri_soft_bind_device_window(pad_.get()), TVR_OK);
    pad_->ops.reset_state(pad_.get());
    tvri_soft_opacity() = 1.0;
  }
  void TearDown() override {
    tvri_softshade_destroy_window(driver_.get());
    tvri_soft_reset_module();
    LibraryTest::TearDown();
  }

  TvrPad* pad() { return pad_.get(); }
  TvrRenderState& rs() { return pad_->blocks[TVR_PAD_DRAW_BLOCK]; }
  uint32_t& color(int32_t x, int32_t y) { return image_->image[y * kW + x]; }
  uint32_t& depth(int32_t x, int32_t y) { return tvri_soft_target().depth[y * kW + x]; }
  void fill(uint32_t c, uint32_t d) {
    for (int32_t i = 0; i < kW * kH; ++i) {
      image_->image[i] = c;
      tvri_soft_target().depth[i] = d;
    }
  }
  // The pixels whose colour differs from c.
  std::set<std::pair<int32_t, int32_t>> changed(uint32_t c) {
    std::set<std::pair<int32_t, int32_t>> out;
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x)
        if (color(x, y) != c) out.insert({x, y});
    return out;
  }

  std::unique_ptr<TvrWindow> window_;
  std::unique_ptr<TvrPad> pad_;
  std::unique_ptr<TvrSpaceRecord> record_;
  std::unique_ptr<tvri_window> driver_;
  TvrImage* image_ = nullptr;
};

typedef std::set<std::pair<int32_t, int32_t>> PixelSet;

// A device-space vertex of one colour.
inline TvrRasterPoint rp(double x, double y, double z = 0.0, double r = 1.0, double g = 1.0,
                         double b = 1.0) {
  return TvrRasterPoint{x, y, z, {r, g, b}};
}
