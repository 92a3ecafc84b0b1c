// Whether the bounding box of a GPU, segment or node can be skipped while
// a window draws: the box against the view volume of the current space
// frame (orthographic or perspective), against the user clip planes, and
// the projected sizes of its sphere and of the box against the window's
// thresholds.
//
// Everything proved goes into the cull state, so children start from their
// parent's result: an axis or clip plane the parent lies wholly inside is
// not tested again, and a box wholly inside the volume switches the volume
// test off below it. Only boxes wholly outside are rejected (contact on a
// face counts as outside).
//
// The hot path of drawing: no allocation; corner coordinates are computed
// one axis at a time when a test needs them; the one inverse the reverse
// test needs is cached in the space frame. Host thread only.
#pragma once

#include <cstdint>

#include "numerics/bbox.h"
#include "tvr/tvrtoolkit/activity/tvr_pad.h"
#include "tvr/tvrtoolkit/core/tvr_status.h"

struct TvrSpaceFrame;

enum : uint8_t {
  TVR_CULL_VIEW = 1,      // the view volume
  TVR_CULL_CLIP = 2,      // the user clip planes
  TVR_CULL_SPHERE = 4,    // projected sphere size
  TVR_CULL_PROJECTED = 8, // projected box size
};

// Zone codes: bits 0-2 x, 4-6 y, 8-10 z (1 beyond the max side, 2 within,
// 4 beyond the min side); bits 12 + 2i user clip plane i still to test.
struct TvrCullState {
  uint32_t draw_mask;       // bit 0 cleared: rejected
  uint8_t test_flags;       // TVR_CULL_...
  uint32_t saved_zone_codes;
  uint32_t zone_codes;
  double sphere_size;       // squared projected sphere diameter
  double projected_size;
};

// The cull state of a space frame, and back.
void itvrCullStateFromFrame(const TvrSpaceFrame* frame, TvrCullState* out);
void itvrCullStateToFrame(const TvrCullState* state, TvrSpaceFrame* frame);

// Always 0; results in state. outline: in the coordinates of the frame's
// modelling matrix; the frame's record is the view volume. The pad gives
// the window's two thresholds.
TvrStatus itvrOutlineClassifyView(TvrPad* pad, const TvrBBox* outline, TvrSpaceFrame* frame,
                                  TvrCullState* state);
