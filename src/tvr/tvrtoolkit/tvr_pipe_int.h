// Helpers shared by the two pipelines.
#pragma once

#include "tvr/tvrtoolkit/tvr_pipe.h"

struct TvrSpaceFrame;

namespace tvri_pipe {
const TvrPipeClippers& clippers();
TvrPad* target(TvrPad* pad);  // the window's current activity, else pad
TvrRenderState* state(TvrPad* pad);
TvrSpaceFrame* frame(TvrPad* pad);
bool perspective(TvrPad* pad);
int32_t plane_count(TvrPad* pad);  // the view's user planes + 6
uint32_t device_mask(TvrPad* pad, uint32_t mask);
// p as a row vector times m; divide: by the fourth result (perspective).
void transform(const double* p, const TvrM4x4& m, bool divide, double* out);
void update_matrices(TvrPad* pad);  // composite, inverse, model-space eye
// The changed attribute groups within mask sent to the device's apply_state.
void apply_attributes(TvrPad* pad, uint32_t mask);
}  // namespace tvri_pipe
