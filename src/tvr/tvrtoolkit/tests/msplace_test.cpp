// Modelling-space placements and symbol references played back onto a
// recording device.
#include <gtest/gtest.h>

#include "tvr/tvrtoolkit/tests/pipe_test_util.h"
#include "tvr/tvrtoolkit/tvr_gpu.h"
#include "tvr/tvrtoolkit/tvr_model.h"
#include "tvr/tvrtoolkit/tvr_msplace.h"
#include "tvr/tvrtoolkit/tvr_playback.h"
#include "tvr/tvrtoolkit/tvr_prim.h"
#include "tvr/tvrtoolkit/tvr_primdata.h"
#include "tvr/tvrtoolkit/tvr_segment.h"

namespace {

// Checks what placements and symbol references do to the current space frame and to the recorded
// output. The placement tests write the frame's modelling matrix by hand and apply a description
// with itvrApplyMSSpec, while Symbols builds a real model and plays one of its segments back.
// Uniform scales from scaled() serve both as the zoom of the frame and as the alignment of a
// placement.
TvrM4x3 scaled(double s) {
  TvrM4x3 m;
  tvrM4x3Identity(&m);
  for (int i = 0; i < 3; ++i) m.matrix[i][i] = s;
  tvrM4x3ComputeData(&m, 1, s);
  return m;
}

using MsPlacement = RecordingPipe;

TEST_F(MsPlacement, WindowSpaceScaleStaysUnderZoom) {
  TvrPlacementDesc d;
  itvrPrimPlacementDefault(&d);
  d.alignment = scaled(2.0);
  d.scale_in_target = 1;
  d.target_space = TVR_SPACE_WINDOW;
  // The placement's scale of 2 is meant in window units, so the resulting matrix entry is 2.0 at
  // each zoom: at zoom 4 it is not 8, and at 0.25 not 0.5.
  for (double zoom : {1.0, 4.0, 0.25}) {
    SCOPED_TRACE(zoom);
    frame().modelling = scaled(zoom);
    // The matrix was overwritten directly, so the inverse and the saved base of the previous round
    // no longer belong to it and are marked invalid.
    frame().inverse_valid = 0;
    rs().base_saved = 0;
    EXPECT_EQ(itvrApplyMSSpec(pad(), &d), TVR_OK);
    EXPECT_NEAR(frame().modelling.matrix[0][0], 2.0, 1e-12);
    EXPECT_EQ(rs().in_placement, 1);
  }
  // Back to the model: no target, identity alignment.
  TvrPlacementDesc none;
  itvrPrimPlacementDefault(&none);
  none.alignment.summary = 0;
  EXPECT_EQ(itvrApplyMSSpec(pad(), &none), TVR_OK);
  // The model's own scale returns: 0.25 is the last zoom of the loop, not the placement's 2.0.
  EXPECT_NEAR(frame().modelling.matrix[0][0], 0.25, 1e-12);
  EXPECT_EQ(rs().in_placement, 0);
}

TEST_F(MsPlacement, SizeZeroDrawsNothing) {
  TvrPlacementDesc d;
  itvrPrimPlacementDefault(&d);
  d.alignment = scaled(0.0);
  d.scale_in_target = 1;
  d.target_space = TVR_SPACE_WINDOW;
  EXPECT_EQ(itvrApplyMSSpec(pad(), &d), TVR_OK);
  EXPECT_NE(rs().pass_flags_word & 0x10000u, 0u);  // following geometry passed over
  // A symbol reference of size 0 enters no space.
  TvrPrimSymbolRef ref{};
  ref.obj_type = TVR_T_PRIM_SYMBOLREF;
  TvrSegment symbol{};
  ref.symbol = &symbol;
  itvrPrimPlacementDefault(&ref.propc);
  ref.propc.alignment = scaled(0.0);
  // A frame entered and not left again would show as a different current_frame.
  TvrSpaceFrame* before = pad()->window->current_frame;
  EXPECT_EQ(itvrPrimSymbolrefDisplay(&ref, pad()), 0);
  EXPECT_EQ(pad()->window->current_frame, before);
  EXPECT_TRUE(recorded().empty());
}

class Symbols : public RecordingPipe {
 protected:
  void SetUp() override {
    RecordingPipe::SetUp();
    ASSERT_EQ(TvrModelCreate(u"sym_model", &model_), TVR_OK);
    ASSERT_EQ(TvrModelFindMdlscheme(model_, nullptr, &scheme_), TVR_OK);
    ASSERT_EQ(TvrGCCreateGPU(scheme_, 1, 0, 1, &gpu_), TVR_OK);
    ASSERT_EQ(TvrGPUCreateSegment(gpu_, 1, &segment_), TVR_OK);
    frame().clip_state = 0;
  }
  // SetUp fills these in order, each made or found from the one before, so a failed step stops the
  // rest.
  TvrModel* model_ = nullptr;
  TvrMdlscheme* scheme_ = nullptr;
  TvrGPU* gpu_ = nullptr;
  TvrSegment* segment_ = nullptr;
};

// The segment holds one line and a reference to itself, so only the limit on nested frames ends
// the playback.
TEST_F(Symbols, SelfReferenceStopsAtTheFullStack) {
  TvrPrimdataGroup* g = nullptr;
  ASSERT_EQ(TvrSegmentGetPrimdata(segment_, 16.0, &g), TVR_OK);
  const double a[3] = {0, 0, 0}, b[3] = {1, 0, 0};
  ASSERT_EQ(TvrRDCreateLine(g, a, b), TVR_OK);
  ASSERT_EQ(TvrRDCreateSymbolRef(g, 0, 0, 0, TVR_SPACE_NULL, nullptr, segment_), TVR_OK);
  ASSERT_EQ(TvrPrimdataGroupUpdate(g, 0), TVR_OK);
  void* data = nullptr;
  // The key must be the 16.0 the group was made with; data stays null if nothing is found.
  itvrSegmentGetPrimdataByKey(segment_, 16.0, &data);
  ASSERT_NE(data, nullptr);
  TvrSpaceFrame* before = pad()->window->current_frame;
  EXPECT_EQ(itvrDisplayPrimData(pad(), data), TVR_OK);
  EXPECT_EQ(pad()->window->current_frame, before);
  // One line per level of nesting, bounded by the stack.
  EXPECT_GE(recorded().size(), 2u);
  EXPECT_LE(recorded().size(), static_cast<size_t>(TVR_SPACE_FRAMES));
  // Hitting the limit may leave a status behind. One up to 2000 is reset so that it does not carry
  // over; a higher one is kept.
  if (tvrGetStatus() != TVR_OK && tvrGetStatus() <= 2000) tvrSetStatus(TVR_OK, nullptr);
}

}  // namespace
