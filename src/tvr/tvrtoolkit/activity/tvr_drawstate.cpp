// The draw-state brackets: the current activity prepared for a frame or for
// drawing outside one, and finished.
#include "tvr/tvrtoolkit/activity/tvr_rstate.h"
#include "tvr/tvrtoolkit/activity/tvr_space.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"

namespace {

// Culling flags narrowed by the window space's GPU and segment bytes;
// every class passes.
void narrow_current_frame(TvrWindow* w) {
  TvrSpaceFrame* f = w->current_frame;
  if (!f) return;
  // The AND can only clear culling bits: one survives when it is set in the frame and in both
  // bytes.
  f->culling &= w->space_culling[TVR_KIND_WINDOW][1] & w->space_culling[TVR_KIND_WINDOW][2];
  f->class_mask = -1;
}

}  // namespace

// A null window, one without an activity, or an activity without the operation is skipped and
// still answers TVR_OK.
TvrStatus itvrWindowMakeCurrent(TvrWindow* w) {
  if (w && w->current && w->current->ops.make_current) w->current->ops.make_current(w->current);
  return TVR_OK;
}

TvrStatus itvrWindowPrepareFrame(TvrWindow* w) {
  TvrPad* pad = w ? w->current : nullptr;
  if (!pad) return TVR_OK;
  itvrWindowMakeCurrent(w);
  pad->draw_block_in_use = 0;
  pad->immediate_mode = 0;
  pad->current_block = &pad->blocks[TVR_PAD_FRAME_BLOCK];
  // current_block has to be set first: itvrWindowEndDrawState leaves it null, and this line writes
  // through it.
  pad->current_block->window_space.prepared = 0;
  for (int32_t kind : {TVR_KIND_DOCUMENT, TVR_KIND_PICTURE, TVR_KIND_3DIMAGE, TVR_KIND_CAMERA,
                       TVR_KIND_STUDIO, TVR_KIND_SCENE})
    pad->spaces[kind].prepared = 0;
  pad->view_ref = nullptr;
  pad->current_block->device_change_bits |= TVR_RS_ALL_CHANGED;
  narrow_current_frame(w);
  return TVR_OK;
}

TvrStatus itvrWindowBeginDrawState(TvrWindow* w) {
  TvrPad* pad = w ? w->current : nullptr;
  if (!pad) return TVR_OK;
  itvrWindowMakeCurrent(w);
  pad->draw_block_in_use = 1;
  pad->current_block = &pad->blocks[TVR_PAD_DRAW_BLOCK];
  // Inside a draw batch the space is not applied again and nothing is marked changed here; the
  // draw block keeps the state it already had.
  if (!w->draw_batch) {
    itvrRenderContextApplySpace(pad);
    pad->current_block->device_change_bits |= TVR_RS_ALL_CHANGED;
  }
  narrow_current_frame(w);
  return TVR_OK;
}

TvrStatus itvrWindowEndDrawState(TvrWindow* w) {
  TvrPad* pad = w ? w->current : nullptr;
  if (!pad) return TVR_OK;
  // A batch holds back the flush, but current_block is dropped either way, so it must be set again
  // by a begin or prepare call.
  if (!w->draw_batch && pad->ops.flush) pad->ops.flush(pad);
  pad->current_block = nullptr;
  return TVR_OK;
}
