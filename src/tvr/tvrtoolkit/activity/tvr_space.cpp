// The render-context space stack: entering and leaving spaces, applying a
// space to the device, resetting the stack.
#include "tvr/tvrtoolkit/activity/tvr_space.h"

#include "basictk/life/zom_life.h"
#include "tvr/tvrtoolkit/scene/tvr_camera.h"
#include "tvr/tvrtoolkit/appearance/tvr_colorref.h"
#include "tvr/tvrtoolkit/scene/tvr_document.h"
#include "tvr/tvrtoolkit/scene/tvr_linestyle.h"
#include "tvr/tvrtoolkit/scene/tvr_model.h"
#include "tvr/tvrtoolkit/scene/tvr_node.h"
#include "tvr/tvrtoolkit/activity/tvr_rstate.h"
#include "tvr/tvrtoolkit/scene/tvr_segment.h"
#include "tvr/tvrtoolkit/core/tvr_session.h"
#include "tvr/tvrtoolkit/scene/tvr_studio.h"
#include "tvr/tvrtoolkit/appearance/tvr_surfprop.h"
#include "tvr/tvrtoolkit/scene/tvr_view.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"

namespace {

// Goes into both threshold fields of the base frame; later frames get it by copy, because
// itvrRenderContextEnterSpace starts each one as a copy of the frame below it.
constexpr double kNoThreshold = 999999999.99999988;

// A misused stack is the caller's error: recorded below 2000 so that the
// library goes on.
TvrStatus stack_error(const char* message) {
  tvrSetStatus(TVR_FAILED_WITH_MESSAGE, "%s", message);
  return TVR_SPACE_ERROR;
}

// The index written when a frame was pushed must still match its place in the array: the frame at
// frames + 3 has to hold 3. Enter and exit test this before they copy from a frame or restore to
// it.
bool frame_consistent(const TvrWindow* w, const TvrSpaceFrame* f) {
  return f->index == static_cast<int32_t>(f - w->frames);
}

// Null when there is no manager; the surface property slots of a window frame then hold null
// objects.
TvrSurfprop* base_surfprop() {
  TvrSurfpropMgr* m = itvrSurfpropMgr();
  return m ? m->standard : nullptr;
}

// A pushed frame is a copy, so without this call a view-chain space would draw with the attributes
// of the space entered before it. Node, GPU, segment and symbol frames skip it and keep what they
// inherited.
void default_attributes(TvrSpaceFrame* f) {
  TvrFrameAttributes& a = f->attributes;
  a.color = itvrRenderStateDefaultColor();
  a.line_style = itvrLinestyleSolid();
  // Taken together with the pointer, so that the pair describes one state of the line style; 0
  // when there is no style.
  a.line_style_revision = a.line_style ? static_cast<TvrLinestyle*>(a.line_style)->hdr.change_count : 0;
  a.line_style_space = TVR_SPACE_WINDOW;
  a.line_style_window_units = 0;
  a.line_style_scale = 1.0;
  a.line_width = 0.0;
  a.line_width_space = TVR_SPACE_WINDOW;
  a.line_width_units = 0.0;
  a.line_too_wide = 0;
  a.line_width_hundredths = 0;
  a.point_size = 0.0;
  a.point_size_space = TVR_SPACE_WINDOW;
  a.point_size_units = 0.0;
  a.point_too_large = 0;
  a.point_size_hundredths = 0;
  a.font = nullptr;
  a.text_height = 1.0;
  a.text_thickness = 0.0;
  a.text_thickness_space = TVR_SPACE_WINDOW;
  a.text_rotation = 0.0;
  a.text_slant = 0.0;
  a.text_width_factor = 1.0;
  a.text_mirrored = 0;
  a.text_underlined = 0;
  // Has to follow the assignment of a.color, which it copies.
  a.text_color = a.color;
}

// The matrices are copied, so placements multiplied into the frame later leave the record as it
// was. The inverse counts as valid because both matrices come from the same record.
void from_record(TvrSpaceFrame* f, TvrSpaceRecord* r) {
  f->record = r;
  f->modelling = r->matrix;
  f->inverse = r->inverse;
  f->inverse_valid = 1;
}

void merge(TvrSpaceFrame* f, const TvrPropContainer* pc) {
  if (pc && pc->count > 0) itvrPCPropagate(pc, &f->slots);
}

// Of the window's culling row for this kind, column 0 goes to the frame here; columns 1 and 2 go
// to the pad and its block in itvrRenderContextApplySpace.
void from_settings(TvrSpaceFrame* f, const TvrWindow* w, int32_t kind) {
  f->class_mask = static_cast<int32_t>(w->space_class_masks[kind]);
  f->culling = w->space_culling[kind][0];
}

// f must already be the window's current frame: the render state calls below get only the pad and
// have no other way to it.
void segment_attributes(TvrPad* pad, TvrSpaceFrame* f, TvrSegment* seg, bool symbol) {
  if (!seg) return;
  const TvrRenderAttrs& slots = f->slots;
  // For a segment, a slot with any non-zero state keeps its inherited value. For a symbol only
  // TVR_PUSH_LOCKED closes the slot, so a symbol's color can replace one that a segment's color
  // could not.
  auto open = [&](int kind) {
    return symbol ? slots.kind[kind].state != TVR_PUSH_LOCKED : slots.kind[kind].state == 0;
  };
  if (seg->p_colorref && open(TVR_PROP_COLORREF)) {
    uint32_t encoded = 0;
    itvrColorrefEncodeIndex(static_cast<TvrColorref*>(seg->p_colorref), &encoded);
    itvrRenderStateApplyColor(pad, static_cast<int32_t>(encoded));
  }
  if (seg->p_surfprops[0] && open(TVR_PROP_SURFPROP_FRONT))
    itvrRenderStateApplyFrontSurfprop(pad, static_cast<TvrSurfprop*>(seg->p_surfprops[0]), 1);
  if (seg->p_surfprops[1] && slots.kind[TVR_PROP_SURFPROP_BACK].state == 0)
    itvrRenderStateApplyBackSurfprop(pad, static_cast<TvrSurfprop*>(seg->p_surfprops[1]), 1);
  // A symbol leaves the placement flags alone: they describe the segment around it, and
  // itvrRenderContextExitSpace reads placed_elsewhere again when the outermost symbol is left.
  if (symbol || !pad->current_block) return;
  f->classes_visible = 1;
  pad->current_block->in_placement = 0;
  pad->current_block->placed_elsewhere = 0;
  pad->current_block->placement_class_bit = 1;
}

// Through the render state, so that the device and the derived matrices
// follow and leaving the segment puts the matrix back (f: the current frame).
void segment_placement(TvrPad* pad, TvrSpaceFrame* f, TvrSegment* seg) {
  // A segment without a transform keeps the matrix already in the frame.
  if (!seg || !seg->p_xform) return;
  TvrM4x3 m;
  // Points are row vectors, so the left factor acts first: the segment's own transform, then the
  // inherited matrix.
  tvrM4x3MultM4x3(seg->p_xform, &f->modelling, &m);
  if (pad->current_block) {
    itvrRenderStateSetTransform(pad, &m, nullptr, 0);
    return;
  }
  // Without a block there is no render state to go through; only the frame changes, and its stored
  // inverse no longer matches.
  f->modelling = m;
  f->inverse_valid = 0;
}

// The view objects of a view-space entry (object: the view reference).
TvrView* view_of(void* object) {
  auto* ref = static_cast<TvrViewref*>(object);
  if (!ref || tvrHeader(ref)->obj_type != TVR_T_VIEW_REF) return nullptr;
  return ref->view;
}

}  // namespace

const char* itvrSpaceName(int32_t space) {
  switch (space) {
    case TVR_SPACE_SCENE: return "TVR_SPACE_SCENE";
    case TVR_SPACE_RENDER_ROOM: return "TVR_SPACE_RENDER_ROOM";
    case TVR_SPACE_STUDIO: return "TVR_SPACE_STUDIO";
    case TVR_SPACE_CAMERA: return "TVR_SPACE_CAMERA";
    case TVR_SPACE_3DIMAGE: return "TVR_SPACE_3DIMAGE";
    case TVR_SPACE_PICTURE: return "TVR_SPACE_PICTURE";
    case TVR_SPACE_DOCUMENT: return "TVR_SPACE_DOCUMENT";
    case TVR_SPACE_WINDOW: return "TVR_SPACE_WINDOW";
    case TVR_SPACE_FRUSTUM: return "TVR_SPACE_FRUSTUM";
    case TVR_SPACE_RASTER: return "TVR_SPACE_RASTER";
    default: return space <= 0 ? "TVR_SPACE_NODE" : "TVR_SPACE_NULL";
  }
}

TvrSpaceRecord* itvrPadSpaceRecord(TvrPad* pad, int32_t kind) {
  if (!pad || kind < 0 || kind > TVR_KIND_RENDER_ROOM) return nullptr;
  // Not the record the stack draws with: itvrRenderContextResetStack points the base frame at the
  // draw block's window record, while this one belongs to the frame block.
  if (kind == TVR_KIND_WINDOW) return &pad->blocks[TVR_PAD_FRAME_BLOCK].window_space;
  return &pad->spaces[kind];
}

// Fills the slots from scratch, so anything inherited is lost. The defaults come first and the
// window's own properties are merged over them. With a null pad only the slots are set and no
// surface property is applied.
void itvrSpaceFrameInitWindow(TvrPad* pad, TvrSpaceFrame* f) {
  TvrSurfprop* base = base_surfprop();
  f->slots = TvrRenderAttrs{};
  // Runs before the single assignments below, which put their own values in slots 0 and 3 and in
  // the color slot; the other slots stay at -1.
  for (int i = 0; i < TVR_INHERITED_SLOTS; ++i) f->slots.kind[i].value = -1;
  f->slots.kind[0].value = 1;
  f->slots.kind[3].value = 0;
  f->slots.kind[TVR_PROP_COLORREF].object = itvrColorrefWhiteDefault();
  f->slots.kind[TVR_PROP_COLORREF].value = itvrRenderStateDefaultColor();
  f->slots.kind[TVR_PROP_SURFPROP_FRONT].object = base;
  f->slots.kind[TVR_PROP_SURFPROP_BACK].object = base;
  if (pad && pad->window) merge(f, &pad->window->properties);
  if (pad) {
    itvrRenderStateApplyFrontSurfprop(pad, base, 0);
    itvrRenderStateApplyBackSurfprop(pad, base, 0);
  }
}

// Needs a pad with a window; itvrRenderContextReset checks both before calling. Frames above the
// base are not cleared, they merely stop being reachable, since entering a space overwrites them.
void itvrRenderContextResetStack(TvrPad* pad) {
  TvrWindow* w = pad->window;
  TvrSpaceFrame& f = w->frames[0];
  f = TvrSpaceFrame{};
  f.index = 0;
  f.change_bits = 0;
  f.space = TVR_SPACE_WINDOW;
  f.kind = TVR_KIND_WINDOW;
  // Set before from_record below, which takes the window record out of this block.
  pad->current_block = &pad->blocks[TVR_PAD_DRAW_BLOCK];
  default_attributes(&f);
  tvrM4x3Invalidate(&f.modelling);
  f.primitive_filter = 0;
  f.classes_visible = 1;
  f.clip_state = f.clip_state_in_use = TVR_CLIP_STATE_RESET;
  f.class_mask = static_cast<int32_t>(w->space_class_masks[TVR_KIND_WINDOW]);
  f.culling = w->space_culling[TVR_KIND_WINDOW][0];
  f.lod_threshold = f.threshold2 = kNoThreshold;
  from_record(&f, &pad->current_block->window_space);
  // Must come before itvrSpaceFrameInitWindow, whose surface property calls get the pad and not
  // the frame.
  w->current_frame = &f;
  itvrSpaceFrameInitWindow(pad, &f);
}

// The device context is made current even when the pad has no window; that case then ends with
// TVR_OK, as there is no stack to reset. Otherwise the stack is rebuilt first, so that what goes
// to the device is the base frame's state.
TvrStatus itvrRenderContextReset(TvrPad* pad) {
  if (!pad) return TVR_FAILED;
  if (pad->ops.make_current) pad->ops.make_current(pad);
  if (!pad->window) return TVR_OK;
  itvrRenderContextResetStack(pad);
  return itvrRenderContextApplySpace(pad);
}

// Answers TVR_OK on every path, also when there is no window or frame to apply. Enter and exit end
// with it, so the device follows the frame that has just become current.
TvrStatus itvrRenderContextApplySpace(TvrPad* pad) {
  if (!pad || !pad->window || !pad->window->current_frame) return TVR_OK;
  TvrWindow* w = pad->window;
  TvrSpaceFrame* f = w->current_frame;
  // Frames of kind -1 (nodes, GPUs, segments, symbols) skip this block, so the masks set for the
  // last view-chain space stay in force below it.
  if (f->kind >= 0 && f->kind <= TVR_KIND_RENDER_ROOM) {
    // Kind 7 has no row of its own here: the render room uses row 1, the studio's.
    int32_t k = f->kind == TVR_KIND_RENDER_ROOM ? TVR_KIND_STUDIO : f->kind;
    pad->gpu_culling = w->space_culling[k][1];
    if (pad->current_block) pad->current_block->segment_culling = w->space_culling[k][2];
    f->clip_state_in_use = f->clip_state;
  }
  // Studio, scene and everything under them add no viewport or projection; the one sent for the
  // camera space goes on serving them.
  if (f->space <= TVR_SPACE_STUDIO || !f->record) return TVR_OK;
  const TvrSpaceRecord* r = f->record;
  double x0 = r->viewport[0], x1 = r->viewport[1];
  double y0 = r->viewport[2], y1 = r->viewport[3];
  // A sign that is not positive flips the vertical range: a record with y from 0 to 480 is passed
  // on as 480, 0.
  if (r->y_sign <= 0.0) std::swap(y0, y1);
  // The callbacks are used only while client output is on. Word 0 carries the client's pointer,
  // which is handed back as the last argument of each call.
  TvrVisitCallbacks* visit = w->client_output ? w->visit_callbacks : nullptr;
  void* client = visit ? visit->words[0].data : nullptr;
  if (visit && visit->words[TVR_VISIT_VIEWPORT].fn)
    reinterpret_cast<TvrVisitViewportFn>(visit->words[TVR_VISIT_VIEWPORT].fn)(x0, x1, y0, y1,
                                                                             client);
  if (pad->ops.set_viewport) pad->ops.set_viewport(pad, x0, x1, y0, y1);
  const double* b = r->box;  // left, right, bottom, top, far, near
  if (visit) {
    TvrVisitFn fn = visit->words[r->perspective ? TVR_VISIT_PERSPECTIVE : TVR_VISIT_PARALLEL].fn;
    // The record stores far before near, the receiver wants near first, hence b[5] before b[4]: a
    // box of -2, 2, -1, 1, 100, 5 is sent as -2, 2, -1, 1, 5, 100. The device call below swaps
    // them in the same way.
    if (fn) reinterpret_cast<TvrVisitProjectionFn>(fn)(b[0], b[1], b[2], b[3], b[5], b[4], client);
    if (visit->words[TVR_VISIT_PROJECTION_MATRIX].fn) {
      double m16[16];
      tvrM4x4ToAppM4x4(&r->to_raster, m16);
      reinterpret_cast<TvrVisitMatrixFn>(visit->words[TVR_VISIT_PROJECTION_MATRIX].fn)(m16, w,
                                                                                      client);
    }
  }
  if (pad->ops.set_projection)
    pad->ops.set_projection(pad, static_cast<int16_t>(r->perspective), b[0], b[1], b[2], b[3],
                            b[5], b[4]);
  // The projection takes the space's box in device units: a device that
  // transforms (OpenGL) must map the space's coordinates there itself.
  itvrRenderStateSyncDeviceTransform(pad);
  return TVR_OK;
}

// All checks that can refuse the space come before the push, so a refusal leaves the stack as it
// was. After the push come the settings of the space, then the device.
TvrStatus itvrRenderContextEnterSpace(TvrPad* pad, int32_t space, void* object) {
  ZOM_CHECK_THREAD(ZOM_THREAD_HOST);
  TvrWindow* w = pad ? pad->window : nullptr;
  TvrSpaceFrame* top = w ? w->current_frame : nullptr;
  // The new frame is top + 1, so top may not be the last one: with 4 frames, indices 0 to 2 can be
  // built upon and 3 is refused.
  if (!top || top < w->frames || top >= w->frames + TVR_SPACE_FRAMES - 1)
    return stack_error("itvrRenderContextEnterSpace: Stack not initialized or under or overflow");
  if (!frame_consistent(w, top))
    return stack_error("itvrRenderContextEnterSpace: Stack frame content corrupted");
  // Numbers fall on the way down: from the scene (10) a node (0) can be entered, the studio (20)
  // cannot.
  if (space > top->space)
    return stack_error("itvrRenderContextEnterSpace: Attempt to enter wrong space");
  if (space == top->space && space > 0 && top != w->frames)
    return stack_error("itvrRenderContextEnterSpace: Entering same space");
  switch (space) {
    case TVR_SPACE_WINDOW: case TVR_SPACE_DOCUMENT: case TVR_SPACE_PICTURE:
    case TVR_SPACE_3DIMAGE: case TVR_SPACE_CAMERA: case TVR_SPACE_STUDIO:
    case TVR_SPACE_RENDER_ROOM: case TVR_SPACE_SCENE: case TVR_SPACE_NODE:
    case TVR_SPACE_GPU: case TVR_SPACE_SEGMENT: case TVR_SPACE_SYMBOL:
      break;
    default:
      // Pushing a frame for a space nobody can leave by name would only
      // corrupt the chain.
      return stack_error("itvrRenderContextEnterSpace: Illegal space");
  }

  TvrSpaceFrame* f = top + 1;
  *f = *top;
  // The copy brought along the lower frame's index and change bits. The index must name the new
  // place or the next consistency check fails; the bits start at 0 because nothing has changed in
  // this frame yet.
  f->index = static_cast<int32_t>(f - w->frames);
  // Moved up before the space is set up, because the render state calls below reach the frame
  // through the pad.
  w->current_frame = f;
  f->change_bits = 0;
  f->space = space;
  // View-chain cases overwrite this with their kind; for the rest -1 tells
  // itvrRenderContextApplySpace to leave the culling masks alone.
  f->kind = -1;

  // The space expected below each view-chain space.
  auto expect = [&](int32_t below) {
    if (top->space != below)
      tvrSetStatus(TVR_FAILED_WITH_MESSAGE, "itvrRenderContextEnterSpace: Skipped a space");
  };
  TvrView* view = nullptr;
  switch (space) {
    case TVR_SPACE_WINDOW:
      expect(TVR_SPACE_WINDOW);
      default_attributes(f);
      // Outside a draw state the draw block's record stands in.
      from_record(f, &(pad->current_block ? pad->current_block : &pad->blocks[TVR_PAD_DRAW_BLOCK])
                          ->window_space);
      itvrSpaceFrameInitWindow(pad, f);
      // The window does not call from_settings: it narrows the culling copied from the base frame.
      // With 7 inherited and masks 6 and 3, the result is 7 & 6 & 3 = 2.
      f->culling &= w->space_culling[TVR_KIND_WINDOW][1] & w->space_culling[TVR_KIND_WINDOW][2];
      f->kind = TVR_KIND_WINDOW;
      f->primitive_filter = 0;
      break;
    case TVR_SPACE_DOCUMENT:
      expect(TVR_SPACE_WINDOW);
      default_attributes(f);
      // Without a document the frame keeps the copied window record, matrix and masks, although
      // its kind becomes document.
      if (w->document) {
        from_record(f, &pad->spaces[TVR_KIND_DOCUMENT]);
        merge(f, &static_cast<TvrDocument*>(w->document)->pc);
        from_settings(f, w, TVR_KIND_DOCUMENT);
      }
      f->kind = TVR_KIND_DOCUMENT;
      break;
    case TVR_SPACE_PICTURE:
      expect(TVR_SPACE_DOCUMENT);
      default_attributes(f);
      view = view_of(object);
      // Stays set while the picture space is open, also for the spaces entered below it; leaving
      // the picture space clears it.
      if (object) pad->picture_view_ref = object;
      from_record(f, &pad->spaces[TVR_KIND_PICTURE]);
      if (view && view->picture) merge(f, &view->picture->pc);
      from_settings(f, w, TVR_KIND_PICTURE);
      f->kind = TVR_KIND_PICTURE;
      break;
    case TVR_SPACE_3DIMAGE: {
      expect(TVR_SPACE_PICTURE);
      default_attributes(f);
      view = view_of(object);
      from_record(f, &pad->spaces[TVR_KIND_3DIMAGE]);
      // An eye number outside the image array falls back to image 0.
      int32_t eye = w->stereo_eye >= 0 && w->stereo_eye < TVR_VIEW_EYES ? w->stereo_eye : 0;
      if (view && view->images[eye]) merge(f, &view->images[eye]->pc);
      from_settings(f, w, TVR_KIND_3DIMAGE);
      f->kind = TVR_KIND_3DIMAGE;
      break;
    }
    case TVR_SPACE_CAMERA:
      expect(TVR_SPACE_3DIMAGE);
      default_attributes(f);
      view = view_of(object);
      from_record(f, &pad->spaces[TVR_KIND_CAMERA]);
      if (view && view->cameras[0]) merge(f, &view->cameras[0]->pc);
      from_settings(f, w, TVR_KIND_CAMERA);
      f->kind = TVR_KIND_CAMERA;
      break;
    case TVR_SPACE_STUDIO:
      expect(TVR_SPACE_CAMERA);
      default_attributes(f);
      view = view_of(object);
      from_record(f, &pad->spaces[TVR_KIND_STUDIO]);
      if (view && view->studio) merge(f, &view->studio->pc);
      from_settings(f, w, TVR_KIND_STUDIO);
      f->kind = TVR_KIND_STUDIO;
      break;
    case TVR_SPACE_RENDER_ROOM:
      expect(TVR_SPACE_STUDIO);
      default_attributes(f);
      view = view_of(object);
      from_record(f, &pad->spaces[TVR_KIND_RENDER_ROOM]);
      if (view && view->room) merge(f, &view->room->pc);
      from_settings(f, w, TVR_KIND_SCENE);
      f->kind = TVR_KIND_RENDER_ROOM;
      break;
    case TVR_SPACE_SCENE:
      // Scene and render room are both expected directly under the studio. Entering the scene from
      // the render room is allowed by the numbers (10 below 15) but is recorded as a skip.
      expect(TVR_SPACE_STUDIO);
      default_attributes(f);
      view = view_of(object);
      from_record(f, &pad->spaces[TVR_KIND_SCENE]);
      if (view) merge(f, &view->pc);
      from_settings(f, w, TVR_KIND_SCENE);
      f->kind = TVR_KIND_SCENE;
      break;
    case TVR_SPACE_SEGMENT:
      // Multiplies into the matrix copied from the frame below. A symbol gets no placement here,
      // only its attributes.
      segment_placement(pad, f, static_cast<TvrSegment*>(object));
      segment_attributes(pad, f, static_cast<TvrSegment*>(object), false);
      break;
    case TVR_SPACE_SYMBOL:
      segment_attributes(pad, f, static_cast<TvrSegment*>(object), true);
      break;
    default:  // nodes and GPUs: transforms come through itvrSpaceFrameApplyTransforms
      break;
  }
  return itvrRenderContextApplySpace(pad);
}

// The base frame is never popped: top has to lie above it, which also ensures that below exists.
TvrStatus itvrRenderContextExitSpace(TvrPad* pad, int32_t space) {
  TvrWindow* w = pad ? pad->window : nullptr;
  TvrSpaceFrame* top = w ? w->current_frame : nullptr;
  if (!top || top <= w->frames || top >= w->frames + TVR_SPACE_FRAMES)
    return stack_error("itvrRenderContextExitSpace: Stack not initialized or under or overflow");
  if (!frame_consistent(w, top))
    return stack_error("itvrRenderContextExitSpace: Stack frame content corrupted");
  TvrSpaceFrame* below = top - 1;
  // Tested as well because the restore puts the state of this frame back in force.
  if (!frame_consistent(w, below))
    return stack_error("itvrRenderContextExitSpace: Previous stack frame content corrupted");
  if (top->space != space)
    return stack_error("itvrRenderContextExitSpace: Current space mismatch");
  // Runs while the frame being left is still current, and gets that frame's change bits to know
  // what has to be put back. itvrRenderContextUpdateSegmentSpace calls it in the same situation.
  itvrSpaceFrameRestore(pad, below, top->change_bits);
  w->current_frame = below;
  // Only when the outermost of nested symbols is left does the class bit return to the segment's
  // own: 2 if the segment is placed elsewhere, otherwise 1.
  if (space == TVR_SPACE_SYMBOL && below->space != TVR_SPACE_SYMBOL && pad->current_block)
    pad->current_block->placement_class_bit = pad->current_block->placed_elsewhere ? 2 : 1;
  if (space == TVR_SPACE_PICTURE) pad->picture_view_ref = nullptr;
  return itvrRenderContextApplySpace(pad);
}

TvrStatus itvrRenderContextExitUptoSpace(TvrPad* pad, int32_t space) {
  TvrWindow* w = pad ? pad->window : nullptr;
  // Exits climb towards higher spaces: a space below the current one
  // cannot be reached.
  if (!w || !w->current_frame || w->current_frame->space > space)
    return stack_error("itvrRenderContextExitUptoSpace: No such space.");
  // Stops at the nearest frame of the space, so with two node frames on top a call for space 0
  // pops nothing. If the space was never entered, frames are popped down to the base, where the
  // next exit fails: with 70, 60, 30 on the stack and 50 wanted, 30 and 60 go and the error
  // follows.
  while (w->current_frame->space != space) {
    TvrStatus rc = itvrRenderContextExitSpace(pad, w->current_frame->space);
    if (rc != TVR_OK) return rc;
  }
  return TVR_OK;
}

// Does the work of an exit and a new entry without moving the stack, for runs of segments under
// the same parent.
TvrStatus itvrRenderContextUpdateSegmentSpace(TvrPad* pad, TvrSegment* segment) {
  TvrWindow* w = pad ? pad->window : nullptr;
  TvrSpaceFrame* f = w ? w->current_frame : nullptr;
  if (!f || f <= w->frames || f->space != TVR_SPACE_SEGMENT)
    return stack_error(
        "itvrRenderContextUpdateSegmentSpace: Stack not initialized or Function     called "
        "before we entered SEGMENT_SPACE once.");
  TvrSpaceFrame* below = f - 1;
  itvrSpaceFrameRestore(pad, below, f->change_bits);
  // The restore has undone these changes; bits left set would be counted against the new segment.
  f->change_bits = 0;
  // The new placement must start from the parent's matrix, or transforms would pile up: with a
  // parent shift of 10, a first segment of 1 and a second of 2, the second belongs at 12, not at
  // 13.
  f->modelling = below->modelling;
  f->inverse = below->inverse;
  f->inverse_valid = below->inverse_valid;
  segment_placement(pad, f, segment);
  segment_attributes(pad, f, segment, false);
  return itvrRenderContextApplySpace(pad);
}

// Changes only the frame and makes no device call. As the later factor goes on the left, a point
// passes through the model reference first, then the node's placement, then the inherited matrix;
// parts_of in tvr_spacegeom.cpp multiplies in the same order.
void itvrSpaceFrameApplyTransforms(TvrSpaceFrame* f, TvrNode* node) {
  if (!f || !node) return;
  TvrM4x3 m;
  if (node->placement) {
    tvrM4x3MultM4x3(node->placement, &f->modelling, &m);
    f->modelling = m;
    f->inverse_valid = 0;
  }
  if (node->ref) {
    tvrM4x3MultM4x3(&node->ref->placement, &f->modelling, &m);
    f->modelling = m;
    f->inverse_valid = 0;
  }
  merge(f, &node->pc);
  // The scheme's container is merged after the node's own. When the lookup fails, the slots stay
  // as the node left them.
  if (node->scheme) {
    TvrPropContainer* pc = nullptr;
    if (itvrPCOfObject(node->scheme, &pc) == TVR_OK) merge(f, pc);
  }
}
