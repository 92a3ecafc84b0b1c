// One view pass of a frame.
#include "tvr/tvrtoolkit/frames/tvr_viewpass.h"

#include <cmath>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "tvr/tvrtoolkit/scene/tvr_document.h"
#include "tvr/tvrtoolkit/appearance/tvr_light.h"
#include "tvr/tvrtoolkit/frames/tvr_nodewalk.h"
#include "tvr/tvrtoolkit/scene/tvr_propc.h"
#include "tvr/tvrtoolkit/frames/tvr_renderroom.h"
#include "tvr/tvrtoolkit/activity/tvr_rstate.h"
#include "tvr/tvrtoolkit/activity/tvr_space.h"
#include "tvr/tvrtoolkit/draw/tvr_stripset.h"
#include "tvr/tvrtoolkit/scene/tvr_studio.h"
#include "tvr/tvrtoolkit/frames/tvr_traverse.h"
#include "tvr/tvrtoolkit/scene/tvr_view.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"
#include "tvr/tvrtoolkit/frames/tvr_winlight.h"

namespace {

// Bits of the block's pass_flags_word. PassState clears all three when a pass ends, so they do not
// leak into the next one.
enum : uint32_t { kSubPass1 = 0x20000, kSubPass2 = 0x40000, kWallOver = 0x2 };
enum : uint32_t { kDepthMask = 2 };

void visit_step(TvrWindow* w, int32_t step) {
  TvrVisitCallbacks* v = w->client_output ? w->visit_callbacks : nullptr;
  if (v && v->words[26].fn)
    reinterpret_cast<TvrVisitStepFn>(v->words[26].fn)(step, w, v->words[0].data);
}

// Device entries that may be empty.
void depth_test(TvrPad* pad, int16_t on) {
  if (pad->ops.set_depth_test) pad->ops.set_depth_test(pad, on);
}
void depth_compare(TvrPad* pad, int16_t less_equal) {
  if (pad->ops.set_depth_compare) pad->ops.set_depth_compare(pad, less_equal);
}
void color_mask(TvrPad* pad, int16_t no_colors) {
  if (pad->ops.set_color_mask) pad->ops.set_color_mask(pad, no_colors);
}
void front_face(TvrPad* pad) {
  if (pad->ops.set_front_face) pad->ops.set_front_face(pad);
}
void clear_depth(TvrPad* pad, double depth) {
  // The flag is raised even when the device has no clear entry.
  pad->window->needs_clear = 1;
  if (pad->ops.clear) pad->ops.clear(pad, nullptr, kDepthMask, depth);
}

// Spaces entered in order and left in reverse, at the latest when the
// record goes out of scope.
class Spaces {
 public:
  explicit Spaces(TvrPad* pad) : pad_(pad) {}
  ~Spaces() {
    while (n_ > 0) leave();
  }
  Spaces(const Spaces&) = delete;
  Spaces& operator=(const Spaces&) = delete;
  TvrStatus enter(int32_t space, void* object) {
    TvrStatus rc = itvrRenderContextEnterSpace(pad_, space, object);
    // A space that could not be entered is not recorded, so it is not left later.
    if (rc == TVR_OK) spaces_[n_++] = space;
    return rc;
  }
  // The 3-D image, camera and studio spaces of the view reference.
  TvrStatus enter_view(void* ref) {
    TvrStatus rc = enter(TVR_SPACE_3DIMAGE, ref);
    if (rc == TVR_OK) rc = enter(TVR_SPACE_CAMERA, ref);
    if (rc == TVR_OK) rc = enter(TVR_SPACE_STUDIO, ref);
    return rc;
  }
  // The entry is dropped before the exit call, so a failing exit is not tried again by the
  // destructor.
  TvrStatus leave() { return n_ > 0 ? itvrRenderContextExitSpace(pad_, spaces_[--n_]) : TVR_OK; }

 private:
  TvrPad* pad_;
  int32_t spaces_[8] = {};
  int n_ = 0;
};

// What a mirror or shadow pass changes, put back when the pass ends.
class PassState {
 public:
  PassState(TvrPad* pad, TvrView* view, int32_t kind) : pad_(pad), view_(view), kind_(kind) {}
  ~PassState() {
    TvrRenderState* b = pad_->current_block;
    b->sub_pass = 0;
    b->pass_flags_word &= ~(kSubPass1 | kSubPass2 | kWallOver);
    // Only kinds that were saved are put back; the arrays hold no valid matrix for the others.
    for (int k = 0; k < kKinds; ++k)
      if (saved_[k]) {
        pad_->spaces[k].matrix = matrix_[k];
        pad_->spaces[k].inverse = inverse_[k];
      }
    for (int side = 0; side < 2; ++side) {
      if (!surfprops_saved_) break;
      // A side that had no property of its own is cleared and not set to null, so the view goes
      // back to having none.
      if (had_surfprop_[side])
        TvrPCSetSurfprop(view_, static_cast<int16_t>(side), surfprop_[side], use_[side],
                         push_[side]);
      else
        TvrPCClearSurfprop(view_, static_cast<int16_t>(side));
    }
    if (colors_off) color_mask(pad_, 0);
    if (compare_always) depth_compare(pad_, 1);
    pad_->routing.gpu = nullptr;
    pad_->routing.segment = nullptr;
    b->pass_kind = 1;
    b->pass_flags = 1;
    // Called only after the matrices and pass_kind are back to their normal values.
    if (kind_ == TVR_PASS_MIRROR || kind_ == TVR_PASS_SHADOW) front_face(pad_);
    if (stencil_on) itvrPadSetStencilTest(pad_, 0);
  }
  PassState(const PassState&) = delete;
  PassState& operator=(const PassState&) = delete;

  void save_matrix(int32_t kind) {
    // The first save wins. A later call, made when the matrix may already be mirrored, cannot
    // overwrite the original.
    if (saved_[kind]) return;
    saved_[kind] = true;
    matrix_[kind] = pad_->spaces[kind].matrix;
    inverse_[kind] = pad_->spaces[kind].inverse;
  }
  // Keeps the saved copy, so the matrix can be changed again and still be put back by the
  // destructor. The mirror pass relies on this for the room.
  void restore_matrix(int32_t kind) {
    if (!saved_[kind]) return;
    pad_->spaces[kind].matrix = matrix_[kind];
    pad_->spaces[kind].inverse = inverse_[kind];
  }
  // The view's own surface properties, replaced by the standard one.
  void use_standard_surfprops() {
    // Both sides are read before either is replaced, so what is saved is the view's own state.
    for (int side = 0; side < 2; ++side) {
      surfprop_[side] = nullptr;
      had_surfprop_[side] = TvrPCGetSurfprop(view_, static_cast<int16_t>(side), &surfprop_[side],
                                             &use_[side], &push_[side]) == TVR_OK &&
                            surfprop_[side];
    }
    surfprops_saved_ = true;
    for (int side = 0; side < 2; ++side)
      TvrPCSetSurfprop(view_, static_cast<int16_t>(side), nullptr, 1, 2);
  }

  bool stencil_on = false;
  bool compare_always = false;
  bool colors_off = false;

 private:
  // Space kinds passed to save_matrix and restore_matrix must be below this count, as they index
  // the arrays directly.
  static constexpr int kKinds = 8;
  TvrPad* pad_;
  TvrView* view_;
  int32_t kind_;
  bool saved_[kKinds] = {};
  TvrM4x3 matrix_[kKinds], inverse_[kKinds];
  bool surfprops_saved_ = false;
  bool had_surfprop_[2] = {};
  void* surfprop_[2] = {};
  int32_t use_[2] = {}, push_[2] = {};
};

// The space record's matrix times m, with its inverse.
void multiply(TvrPad* pad, int32_t kind, const TvrM4x3& m) {
  TvrSpaceRecord& r = pad->spaces[kind];
  // The product goes to a temporary because the record's matrix is one of the inputs. The inverse
  // is renewed with it, since wall_plane and the drawing code read the two as a pair.
  TvrM4x3 out;
  tvrM4x3MultM4x3(&r.matrix, &m, &out);
  r.matrix = out;
  tvrM4x3Inverse(&r.matrix, &r.inverse);
}

// The wall's plane in the coordinates the space matrices lead to, with a
// unit normal; false for a wall without a plane.
bool wall_plane(TvrPad* pad, TvrRenderRoom* room, int32_t wall, double* out) {
  double local[4];
  if (itvrRenderRoomWallPlane(room, wall, local) != TVR_OK) return false;
  // A plane transforms with the inverse matrix, unlike a point, which uses the matrix itself.
  tvrM4x3MultV4x1(&pad->spaces[TVR_KIND_RENDER_ROOM].inverse, local, out);
  const double n = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
  // Written as a negated comparison so that NaN is rejected together with zero.
  if (!(n > 0.0) || !std::isfinite(n)) return false;
  // The distance is divided along with the normal, or the plane would move: (0, 0, 2, 6) has
  // length 2 and becomes (0, 0, 1, 3).
  for (int k = 0; k < 4; ++k) out[k] /= n;
  return true;
}

// The room GPU drawn for one wall only, in the spaces down to the room.
TvrStatus draw_wall(TvrPad* pad, TvrViewref* ref, const TvrRenderPass& e, bool depth_off) {
  TvrRenderRoom* room = ref->view->room;
  pad->routing.gpu = e.gpu;
  // Routing restricts the container draw below to this one segment. A wall without a segment draws
  // nothing and still counts as a success.
  pad->routing.segment = itvrRenderRoomWallSegment(e.gpu, e.wall);
  TvrStatus rc = TVR_OK;
  if (pad->routing.segment) {
    Spaces s(pad);
    rc = s.enter_view(ref);
    if (rc == TVR_OK) rc = s.enter(TVR_SPACE_RENDER_ROOM, ref);
    if (rc == TVR_OK) {
      // Used for the mirror wall, which has to blend over its reflection whatever depth is already
      // there.
      if (depth_off) depth_test(pad, 0);
      rc = itvrDrawContainer(pad, room);
      if (depth_off) depth_test(pad, 1);
    }
  }
  pad->routing.gpu = nullptr;
  pad->routing.segment = nullptr;
  return rc;
}

// Marks the pass's wall: in the stencil buffer when the device has one,
// else as the nearest depth.
TvrStatus mark_wall(TvrPad* pad, TvrViewref* ref, const TvrRenderPass& e, int32_t marker,
                    PassState& st) {
  TvrRenderState* b = pad->current_block;
  // With a stencil, the wall's pixels are marked there and the depth buffer is reset to 1.0
  // afterwards. Without one, depth is cleared to 0.0 and the wall written with the comparison off,
  // so later geometry can pass only where the wall was drawn.
  const bool stencil = pad->fb.stencil_bits > 0;
  if (stencil) {
    depth_test(pad, 0);
    itvrPadClearStencil(pad);
    itvrPadSetStencilTest(pad, 1);
    st.stencil_on = true;
    itvrPadSetStencilMode(pad, 0);
  } else {
    clear_depth(pad, 0.0);
    b->pass_kind = marker;
    depth_compare(pad, 0);
    // Set along with the device change, so a failing draw_wall still gets the normal comparison
    // back from PassState. The stencil and color flags work the same way.
    st.compare_always = true;
  }
  // A shadow's wall is only an area to draw into, so its colors are masked; a mirror's wall is
  // drawn with colors.
  const bool hide = marker == TVR_PASS_MARK_SHADOW;
  if (hide) {
    color_mask(pad, 1);
    st.colors_off = true;
  }
  TvrStatus rc = draw_wall(pad, ref, e, false);
  if (hide) {
    color_mask(pad, 0);
    st.colors_off = false;
  }
  if (rc != TVR_OK) return rc;
  if (stencil) {
    itvrPadSetStencilMode(pad, 1);
    clear_depth(pad, 1.0);
    depth_test(pad, 1);
  } else {
    depth_compare(pad, 1);
    st.compare_always = false;
    // The marker kind was needed only for the wall; what follows runs under the pass's own kind.
    b->pass_kind = e.kind;
  }
  return TVR_OK;
}

// The scene, studio, camera and (normal pass) 3-D image in the sub-passes
// of transparency: sub-pass 0 draws everything and notes what left
// transparent geometry deferred; sub-passes 1 and 2 draw only that again.
TvrStatus sub_passes(TvrPad* pad, TvrViewref* ref, int32_t kind, PassState& st) {
  TvrWindow* w = pad->window;
  TvrRenderState* b = pad->current_block;
  TvrView* view = ref->view;
  bool deferred[4] = {};  // scene, studio, camera, 3-D image
  // A shadow needs no transparency steps, so it ends after sub-pass 0. If in a normal pass only
  // the scene deferred something, sub-passes 1 and 2 redraw the scene and skip studio, camera and
  // image.
  const int32_t last = kind == TVR_PASS_SHADOW ? 0 : 2;
  // Transparent strips of sub-pass 0 wait here until the camera's
  // container is drawn; freed on every way out.
  struct DeferredList {
    explicit DeferredList(TvrPad* p) : pad(p) { itvrDeferredStripsBegin(pad); }
    ~DeferredList() { itvrDeferredStripsEnd(pad); }
    TvrPad* pad;
  } list(pad);
  for (int32_t s = 0; s <= last; ++s) {
    b->sub_pass = s;
    if (s == 1) b->pass_flags_word |= kSubPass1;
    // The bits replace each other, so sub-pass 2 does not also look like sub-pass 1. The last bit
    // stays set until PassState clears it.
    if (s == 2) b->pass_flags_word = (b->pass_flags_word & ~kSubPass1) | kSubPass2;
    Spaces sp(pad);
    TvrStatus rc = sp.enter_view(ref);
    if (rc == TVR_OK && view->scene) rc = sp.enter(TVR_SPACE_SCENE, ref);
    if (rc != TVR_OK) return rc;
    if (kind != TVR_PASS_SHADOW) itvrWindowSetupLights(w, view);
    visit_step(w, 0);
    if (s == 1) {
      // Sub-pass 1 writes no colors, so it leaves its mark in the depth buffer only; sub-pass 2
      // then draws the same geometry with colors on.
      color_mask(pad, 1);
      st.colors_off = true;
    }
    if (view->scene && (s == 0 || deferred[0])) {
      // Cleared before each object so that the note taken afterwards belongs to that object alone.
      b->transparent_deferred = 0;
      const uint32_t appearance = w->appearance_mask;
      const TvrSpaceRecord* rec = &pad->spaces[TVR_KIND_SCENE];
      const bool clip = s != 1 && kind != TVR_PASS_SHADOW && rec->user_plane_count > 0;
      if (s == 1)
        itvrRenderStateSetAppearanceMask(pad, 0);
      else if (clip)
        itvrSpaceEnableClipPlanes(pad, rec);
      rc = itvrDrawSceneGPUs(pad, view->scene);
      // Put back before the status is tested, so a failed draw does not leave the window with an
      // empty appearance mask.
      if (s == 1) itvrRenderStateSetAppearanceMask(pad, appearance);
      if (clip) itvrSpaceDisableClipPlanes(pad);
      if (s == 0) deferred[0] = b->transparent_deferred != 0;
      if (rc != TVR_OK) return rc;
    }
    // The scene space is the innermost one and must be left before the studio container, which is
    // drawn in the studio space.
    if (view->scene && (rc = sp.leave()) != TVR_OK) return rc;
    void* containers[3] = {view->studio, view->cameras[0], nullptr};
    const int32_t eye = w->stereo_eye >= 0 && w->stereo_eye < TVR_VIEW_EYES ? w->stereo_eye : 0;
    // The 3-D image's own container belongs to the normal pass; mirrors and shadows show scene,
    // studio and camera only.
    if (kind == TVR_PASS_NORMAL) containers[2] = view->images[eye];
    for (int c = 0; c < 3; ++c) {
      if (containers[c] && (s == 0 || deferred[c + 1])) {
        b->transparent_deferred = 0;
        rc = itvrDrawContainer(pad, containers[c]);
        if (s == 0) deferred[c + 1] = b->transparent_deferred != 0;
        if (rc != TVR_OK) return rc;
      }
      // Leaves one space per round, also when the container is null or skipped, so that studio,
      // camera and image each meet their own space.
      if ((rc = sp.leave()) != TVR_OK) return rc;
      // After the camera: the strips deferred in sub-pass 0, from back to
      // front in the spaces they were met in.
      if (c == 1 && s == 0 && itvrDeferredStripsCount(pad) > 0) {
        const int32_t pass_kind = b->pass_kind;
        b->pass_kind = TVR_PASS_TEXTURED;
        rc = itvrRenderDeferredStrips(pad, ref);
        // Restored before the status check, so the kind is right on both ways out.
        b->pass_kind = pass_kind;
        itvrDeferredStripsEnd(pad);
        if (rc != TVR_OK) return rc;
      }
    }
    if (s == 1) {
      color_mask(pad, 0);
      st.colors_off = false;
    }
  }
  return TVR_OK;
}

// The light's direction for a projected shadow in the coordinates the
// space matrices lead to; false when the light cannot throw one here.
bool shadow_direction(TvrPad* pad, TvrView* view, TvrLight* light, double* out) {
  // No light, or a light whose type has no known kind index, throws no shadow.
  TvrTypeInfo* row = light ? tvrTypeRow(light->hh.hdr.obj_type) : nullptr;
  int32_t index = 0;
  if (!row || itvrLightKindToIndex(row->subtype, &index) != TVR_OK) return false;
  double v[3];
  // Kind index 2 shines along its direction, so the vector is reversed to point back towards the
  // light. Other kinds use their position as the vector.
  for (int k = 0; k < 3; ++k) v[k] = index == 2 ? -light->direction[k] : light->position[k];
  // Studio is the default for any light space not listed below.
  int32_t kind = TVR_KIND_STUDIO;
  switch (light->space) {
    case TVR_LIGHT_SPACE_SCENE:
      if (!view->scene) return false;
      kind = TVR_KIND_SCENE;
      break;
    case TVR_LIGHT_SPACE_ROOM: kind = TVR_KIND_RENDER_ROOM; break;
    case TVR_LIGHT_SPACE_CAMERA: kind = TVR_KIND_CAMERA; break;
    default: break;
  }
  // Must be read before scene_pass flattens these matrices with the projection.
  const TvrM4x3& m = pad->spaces[kind].matrix;
  tvrDir1x3MultM4x3(v, &m, out);
  if (m.scale != 0.0)
    for (int k = 0; k < 3; ++k) out[k] /= m.scale;
  return std::isfinite(out[0]) && std::isfinite(out[1]) && std::isfinite(out[2]);
}

// Passes of kinds 1 (normal), 2 (mirror) and 4 (projected shadow).
TvrStatus scene_pass(TvrPad* pad, TvrViewref* ref, const TvrRenderPass& e) {
  TvrView* view = ref->view;
  TvrRenderState* b = pad->current_block;
  // Declared before any state is changed, so each return below, including those that draw nothing,
  // passes through its destructor.
  PassState st(pad, view, e.kind);
  const int32_t moved[3] = {TVR_KIND_CAMERA, TVR_KIND_STUDIO, TVR_KIND_SCENE};
  auto move_all = [&](const TvrM4x3& m) {
    // The scene record is left alone when the view has no scene.
    for (int32_t kind : moved)
      if (kind != TVR_KIND_SCENE || view->scene) multiply(pad, kind, m);
  };
  if (e.kind == TVR_PASS_MIRROR) {
    TvrStatus rc = mark_wall(pad, ref, e, TVR_PASS_MARK_MIRROR, st);
    if (rc != TVR_OK) return rc;
    // Saved after the wall is marked but before the first multiply, so the copies hold the
    // unmirrored spaces.
    for (int32_t kind : moved) st.save_matrix(kind);
    st.save_matrix(TVR_KIND_RENDER_ROOM);
    double plane[4];
    // Computed while the room matrix is still the plain one. A wall without a plane ends the pass
    // after marking, with a success status.
    if (!wall_plane(pad, view->room, e.wall, plane)) return TVR_OK;
    TvrM4x3 mirror;
    tvrM4x3MirrorPlane(plane, &mirror);
    move_all(mirror);
    front_face(pad);
    multiply(pad, TVR_KIND_RENDER_ROOM, mirror);
    itvrRenderRoomDrawMirrored(pad, ref, view->room, e.wall);  // its status is not used
    // The wall itself has to appear at its true place, so the room goes back for one draw and is
    // mirrored again afterwards for the sub-passes.
    st.restore_matrix(TVR_KIND_RENDER_ROOM);
    // The mirror wall over its reflection.
    b->pass_kind = TVR_PASS_WALL_OVER;
    front_face(pad);
    b->pass_flags_word |= kWallOver;
    rc = draw_wall(pad, ref, e, true);
    if (rc != TVR_OK) return rc;
    multiply(pad, TVR_KIND_RENDER_ROOM, mirror);
    b->pass_kind = TVR_PASS_MIRROR;
    front_face(pad);
    b->pass_flags_word &= ~kWallOver;
  } else if (e.kind == TVR_PASS_SHADOW) {
    TvrStatus rc = mark_wall(pad, ref, e, TVR_PASS_MARK_SHADOW, st);
    if (rc != TVR_OK) return rc;
    for (int32_t kind : moved) st.save_matrix(kind);
    double plane[4], direction[3];
    if (!wall_plane(pad, view->room, e.wall, plane) ||
        !shadow_direction(pad, view, static_cast<TvrLight*>(e.light), direction))
      return TVR_OK;
    // A direction along the wall (a zero one too: a light of kind index 2
    // without a direction) meets it nowhere; the projection would refuse
    // and leave no matrix, so the pass draws nothing.
    const double along = plane[0] * direction[0] + plane[1] * direction[1] +
                         plane[2] * direction[2];
    // With a wall normal of (0, 0, 1), a direction of (1, 0, 0) gives 0 and is dropped, while (0,
    // 0, -1) gives -1 and is projected.
    if (along == 0.0 || !std::isfinite(along)) return TVR_OK;
    TvrM4x3 projection;
    tvrM4x3ProjectOntoPlane(direction, plane, &projection);
    move_all(projection);
    // Done last, once the shadow is certain to be drawn, so the early returns above leave the
    // view's properties untouched.
    st.use_standard_surfprops();
  }
  return sub_passes(pad, ref, e.kind, st);
}

// Passes of kinds 8 (the room into the depth buffer only) and 16 (lit).
TvrStatus room_pass(TvrPad* pad, TvrViewref* ref, const TvrRenderPass& e) {
  TvrView* view = ref->view;
  clear_depth(pad, 1.0);
  Spaces sp(pad);
  TvrStatus rc = sp.enter_view(ref);
  if (rc == TVR_OK && view->scene) {
    // The scene space is entered only so that the lights can be set up inside it, and is left
    // again because the room is not nested in the scene.
    rc = sp.enter(TVR_SPACE_SCENE, ref);
    if (rc == TVR_OK && e.kind == TVR_PASS_ROOM_LIT) itvrWindowSetupLights(pad->window, view);
    if (rc == TVR_OK) rc = sp.leave();
  } else if (rc == TVR_OK && e.kind == TVR_PASS_ROOM_LIT) {
    itvrWindowSetupLights(pad->window, view);
  }
  if (rc != TVR_OK) return rc;
  const bool hide = e.kind == TVR_PASS_ROOM_DEPTH;
  if (hide) color_mask(pad, 1);
  rc = sp.enter(TVR_SPACE_RENDER_ROOM, ref);
  if (rc == TVR_OK) rc = itvrRenderRoomDrawWalls(pad, view->room, -1);
  // Comes before the status is returned, so a failure in the depth-only pass still gives the
  // colors back.
  if (hide) color_mask(pad, 0);
  return rc;
}

}  // namespace

TvrStatus itvrViewDrawScene(TvrPad* pad, TvrViewref* ref, int32_t layer) {
  TvrWindow* w = pad ? pad->window : nullptr;
  TvrRenderState* b = pad ? pad->current_block : nullptr;
  if (!w || !b || !ref || !ref->view) return TVR_FAILED;
  TvrView* view = ref->view;
  const uint32_t appearance = w->appearance_mask;
  itvrPassSetupFog(pad);
  int32_t count = 0;
  TvrRenderPass* list = nullptr;
  TvrRenderPass normal{TVR_PASS_NORMAL, nullptr, -1, nullptr};
  // Without a room, or when no pass list can be built, the view is drawn as one normal pass.
  if (!view->room || itvrRenderRoomBuildPasses(pad, view, &count, &list) != TVR_OK || !list) {
    list = nullptr;
    count = 1;
  }
  const TvrRenderPass* passes = list ? list : &normal;
  TvrStatus rc = TVR_OK;
  for (int32_t i = 0; i < count && rc == TVR_OK; ++i) {
    const TvrRenderPass& e = passes[i];
    // Layer 1 keeps only the normal and lit-room passes. Of kinds 8, 2, 4, 16 and 1, for example,
    // it would run 16 and 1.
    if (layer == 1 && e.kind != TVR_PASS_NORMAL && e.kind != TVR_PASS_ROOM_LIT) continue;
    b->pass_kind = e.kind;
    b->pass_flags = static_cast<uint32_t>(e.kind);
    if (e.kind == TVR_PASS_ROOM_DEPTH || e.kind == TVR_PASS_ROOM_LIT)
      rc = room_pass(pad, ref, e);
    else
      rc = scene_pass(pad, ref, e);
  }
  // Reached after a failed pass too, because the loop ends and does not return; the block, the
  // list and the fog are all settled here.
  b->pass_kind = 1;
  b->pass_flags = 1;
  if (list) rlsmem(list);
  if (b->fog_on) {
    if (pad->ops.fog_off) pad->ops.fog_off(pad);
    b->fog_on = 0;
  }
  if (w->appearance_mask != appearance) itvrRenderStateSetAppearanceMask(pad, appearance);
  return rc;
}
