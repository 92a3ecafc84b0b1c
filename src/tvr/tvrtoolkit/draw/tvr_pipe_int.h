// Helpers shared by the two pipelines.
#pragma once

#include "tvr/tvrtoolkit/draw/tvr_pipe.h"

struct TvrSpaceFrame;

namespace tvri_pipe {
const TvrPipeClippers& clippers();
TvrPad* target(TvrPad* pad);  // the window's current activity, else pad
TvrRenderState* state(TvrPad* pad);
TvrSpaceFrame* frame(TvrPad* pad);
bool perspective(TvrPad* pad);
// The depth a perspective view draws at its own scale (the near end of the
// camera record's depth range; deeper things shrink by z0 / z); 0 in a
// parallel view.
double reference_depth(TvrPad* pad);
int32_t plane_count(TvrPad* pad);  // the view's user planes + 6
uint32_t device_mask(TvrPad* pad, uint32_t mask);
// p as a row vector times m; divide: by the fourth result (perspective).
void transform(const double* p, const TvrM4x4& m, bool divide, double* out);
void update_matrices(TvrPad* pad);  // composite, inverse, model-space eye
// The changed attribute groups within mask sent to the device's apply_state.
void apply_attributes(TvrPad* pad, uint32_t mask);
// The lit sides and face selection, and the blend mode, with their change
// bits raised only when they change.
void set_face_mode(TvrRenderState* rs, int32_t mode);
void set_blend_mode(TvrRenderState* rs, int32_t blend);
// Something reaches the device: the window counts as drawn into, unless the
// render state draws without marking.
void mark_drawn(TvrPad* pad);
// The modelling-space mode in force on the window's current activity: 2
// under a placement in a target space, else 1.
int32_t modelling_mode(TvrPad* pad);
// Whether the current frame draws primitives of that mode.
bool mode_drawn(TvrPad* pad, int32_t mode);
// The planes that may cut what the current frame draws in that mode: the
// segment's classification in model space, every plane of the frame in a
// target space (its classification does not hold there). full: the segment
// was classified against every plane. false: nothing of that mode is drawn,
// or a model-space segment was left partly classified.
bool mode_planes(TvrPad* pad, int32_t mode, uint32_t* planes, bool* full);
}  // namespace tvri_pipe
