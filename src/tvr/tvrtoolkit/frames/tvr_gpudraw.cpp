// GPU drawing inside a frame, and its installation into the traversal.
#include "tvr/tvrtoolkit/frames/tvr_gpudraw.h"

#include <cstring>

#include "basictk/life/zom_life.h"
#include "tvr/tvrtoolkit/scene/tvr_gpu.h"
#include "tvr/tvrtoolkit/appearance/tvr_light.h"
#include "tvr/tvrtoolkit/scene/tvr_model.h"
#include "tvr/tvrtoolkit/scene/tvr_node.h"
#include "tvr/tvrtoolkit/frames/tvr_nodewalk.h"
#include "tvr/tvrtoolkit/draw/tvr_playback.h"
#include "tvr/tvrtoolkit/scene/tvr_propc.h"
#include "tvr/tvrtoolkit/frames/tvr_renderroom.h"
#include "tvr/tvrtoolkit/activity/tvr_rstate.h"
#include "tvr/tvrtoolkit/scene/tvr_segment.h"
#include "tvr/tvrtoolkit/activity/tvr_space.h"
#include "tvr/tvrtoolkit/scene/tvr_studio.h"
#include "tvr/tvrtoolkit/frames/tvr_traverse.h"
#include "tvr/tvrtoolkit/scene/tvr_view.h"
#include "tvr/tvrtoolkit/frames/tvr_viewvol.h"
#include "tvr/tvrtoolkit/frames/tvr_wall.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"

namespace {

// Draws a container's GPUs: each is filtered by the inherited slots, the pass and the view volume,
// then its segments play back one level of detail apiece. Control runs from node to container to
// GPU to segment, and the last two enter a space, so w->current_frame must be read again after an
// enter. Class mask, culling flags and clip state pass down through the frames, and a class mask
// of 0 means nothing is left to draw. The install function at the end hands these routines to the
// traversal, the node walk and the render rooms.
enum { kVisitContainerBegin = 1, kVisitContainerEnd = 2, kVisitGpuBegin = 9, kVisitGpuEnd = 10, kVisitSegmentBegin = 11, kVisitSegmentEnd = 12 };
// Bits of the window's visit_event_mask. The segment bit gates only the segment counters; the
// segment visit words are sent without testing it.
enum : uint32_t { kTraverseContainers = 0x80, kTraverseGpus = 0x40, kTraverseSegments = 0x20 };
enum : uint32_t { kPassSkipGeometry = 0x10000 };

TvrVisitCallbacks* visit_of(const TvrWindow* w) {
  return w && w->client_output ? w->visit_callbacks : nullptr;
}

void visit_object(TvrWindow* w, int word, void* object) {
  TvrVisitCallbacks* v = visit_of(w);
  if (!v || !v->words[word].fn) return;
  // The function is stored under a generic pointer type and must really have this signature. The
  // client data comes from word 0, whichever word is called.
  reinterpret_cast<TvrVisitObjectFn>(v->words[word].fn)(object, w, v->words[0].data);
}

void visit_segment(TvrWindow* w, int word, TvrSegment* s, double threshold) {
  TvrVisitCallbacks* v = visit_of(w);
  if (!v || !v->words[word].fn) return;
  reinterpret_cast<TvrVisitSegmentFn>(v->words[word].fn)(s, w, threshold, v->words[0].data);
}

// The view-volume test on the fields of a frame: class mask, culling
// flags, clip states and the two size results. The test rejects by
// clearing bit 0 of the mask; a rejected outline leaves no class at all.
void classify(TvrPad* pad, const TvrBBox& outline, TvrSpaceFrame* f) {
  // Leaving here keeps the mask as it is, so a frame without culling flags counts as visible. With
  // culling on, a mask of 7 whose outline is rejected comes back as 6 and is then zeroed, because
  // callers test for 0 and not for bit 0.
  if (!(f->class_mask & 1) || !f->culling) return;
  TvrCullState st;
  itvrCullStateFromFrame(f, &st);
  itvrOutlineClassifyView(pad, &outline, f, &st);
  itvrCullStateToFrame(&st, f);
  if (!(f->class_mask & 1)) f->class_mask = 0;
}

// The inherited detail size (a float kept in the slot's word).
double detail_size(const TvrSpaceFrame* f) {
  float s = 0.0f;
  const int32_t bits = f->slots.kind[TVR_PROP_REAL].value;
  // Copies the bit pattern instead of converting the number: a word of 0x3F800000 reads as 1.0,
  // not as 1065353216.
  std::memcpy(&s, &bits, sizeof s);
  return s;
}

// Moves only the test's results, so the entered frame keeps its own slots and modelling matrix.
void copy_classification(const TvrSpaceFrame& from, TvrSpaceFrame* to) {
  to->class_mask = from.class_mask;
  to->culling = from.culling;
  to->clip_state = from.clip_state;
  to->clip_state_in_use = from.clip_state_in_use;
  to->lod_threshold = from.lod_threshold;
  to->threshold2 = from.threshold2;
}

void draw_segment(TvrPad* pad, TvrGPU* g, TvrSegment* s, double threshold) {
  TvrWindow* w = pad->window;
  TvrRenderState* block = pad->current_block;
  const TvrSpaceFrame* f = w->current_frame;
  if (!(s->render_attribs & 1)) return;
  if (f->class_mask == 0) return;
  const bool counted = (w->visit_event_mask & kTraverseSegments) && w->frame.stats_switch;
  if (counted) ++w->frame.stats.segments;
  // Classifying a copy leaves the GPU's frame unchanged for the next segment, and a rejected
  // segment never enters a space.
  TvrSpaceFrame cls = *f;
  cls.culling &= block->segment_culling;
  classify(pad, s->outline, &cls);
  if (cls.class_mask == 0) {
    if (counted) ++w->frame.stats.segments_skipped;
    return;
  }
  // Cleared for each segment, before its level is chosen, so that a flag left by an earlier one
  // does not carry over.
  block->pass_flags_word &= ~kPassSkipGeometry;
  void* data = itvrSelectLodLevel(pad, s, g->gpu_type, threshold);
  // A node's own shaded geometry (not a replacement for its subtree) seen
  // larger than its finest level draws that level: else a part shown large
  // falls back to its wire.
  if (!data && g->gpu_type == 1 && !g->replacement && w->frame.gpu_kind_filter == 1)
    data = itvrSelectOversizeLevel(s, threshold);
  if (!data) return;
  // A failed enter returns without the exit call, which may only follow a successful enter.
  if (itvrRenderContextEnterSpace(pad, TVR_SPACE_SEGMENT, s) != TVR_OK) return;
  copy_classification(cls, w->current_frame);
  if (g->gpu_type == 1) w->frame.node_lod = 1;
  visit_segment(w, kVisitSegmentBegin, s, threshold);
  // A failing record ends this segment only; the GPU goes on.
  itvrDisplayPrimData(pad, data);
  visit_segment(w, kVisitSegmentEnd, s, threshold);
  itvrRenderContextExitSpace(pad, TVR_SPACE_SEGMENT);
}

bool can_hold_gpus(void* object) { return object && itvrGCCanHoldGPUs(object); }

// ---- The window-light tests, in the render room's terms ----

TvrCamera* camera_of(TvrPad* pad, TvrView* view) {
  TvrWindow* w = pad ? pad->window : nullptr;
  // The window's camera takes precedence over the view's first one; the result is null when there
  // is neither a window camera nor a view.
  if (w && w->camera) return static_cast<TvrCamera*>(w->camera);
  return view ? view->cameras[0] : nullptr;
}

TvrStatus mirror_wall(TvrPad* pad, TvrView* view, TvrGPU* gpu, int32_t wall) {
  if (!view) return TVR_FAILED;
  return itvrLightSetupGPU(view->room, view->studio, gpu, wall, camera_of(pad, view));
}

TvrStatus wall_faces_camera(TvrPad* pad, TvrView* view, int32_t wall) {
  if (!view) return TVR_FAILED;
  return itvrLightTransformForView(view->room, view->studio, wall, camera_of(pad, view));
}

int32_t shadow_lights(TvrPad*, TvrView* view, int32_t wall, void** out, int32_t max) {
  if (!view) return 0;
  int32_t count = 0;
  TvrArray lights = nullptr;
  if (TvrLightMgrGetAllLights(&count, &lights) != TVR_OK || !lights) return 0;
  int32_t n = 0;
  // Stops as soon as out is full: with max 2 and lights 0, 2 and 3 passing, out receives 0 and 2,
  // and light 3 is not tried.
  for (int32_t i = 0; i < count && n < max; ++i) {
    auto* light = static_cast<TvrLight*>(lights[i]);
    if (itvrLightSetupSpot(view->room, view, wall, light) == TVR_OK) out[n++] = light;
  }
  TvrArrayFree(&lights);
  return n;
}

TvrStatus classify_node_box(TvrPad* pad, const double* box, TvrSpaceFrame* frame) {
  TvrBBox b{};
  for (int k = 0; k < 6; ++k) b.xyz_min_max[k] = static_cast<float>(box[k]);
  // The verdict is left in the frame's class mask; the status is TVR_OK for a rejected box too.
  classify(pad, b, frame);
  return TVR_OK;
}

}  // namespace

TvrStatus itvrNodeRenderContents(TvrPad* pad, TvrNode* node) {
  ZOM_CHECK_THREAD(ZOM_THREAD_HOST);
  if (!pad || !node) return TVR_OK;
  // The node walk brackets the node with its own visit words.
  TvrStatus rc = TVR_OK;
  const TvrRouting& r = pad->routing;
  if (!r.no_scheme_gpus && node->scheme && node->scheme->gpus.count > 0)
    rc = itvrContainerRenderGPUs(pad, node->scheme);
  // The node's own GPUs are drawn only if the scheme's went through, so the first failure is the
  // status returned.
  if (rc == TVR_OK && !r.no_node_gpus && node->gpus.count > 0)
    rc = itvrContainerRenderGPUs(pad, node);
  return rc;
}

TvrStatus itvrContainerRenderGPUs(TvrPad* pad, void* container) {
  ZOM_CHECK_THREAD(ZOM_THREAD_HOST);
  TvrWindow* w = pad ? pad->window : nullptr;
  if (!w || !w->current_frame || !pad->current_block || !can_hold_gpus(container)) return TVR_OK;
  const TvrSpaceFrame* f = w->current_frame;
  if (f->slots.kind[0].value == 5 || f->slots.kind[1].value == 0) return TVR_OK;
  void** list = nullptr;  // the address of the list's array
  int32_t* count = nullptr;
  if (tvrObjectGetChildRefarray(container, TVR_T_GPU, &list, &count) != TVR_OK || !list || !count)
    return TVR_OK;
  void** gpus = *reinterpret_cast<void***>(list);
  // Read once, so that the begin and end words stay paired even if a callback changes the mask.
  // The end word is also sent when a GPU fails.
  const bool announce = (w->visit_event_mask & kTraverseContainers) != 0;
  if (announce) visit_object(w, kVisitContainerBegin, container);
  TvrStatus rc = TVR_OK;
  // A routed GPU restricts the loop to itself; null lets every GPU through.
  void* routed = pad->routing.gpu;
  for (int32_t i = 0; gpus && i < *count && rc == TVR_OK; ++i) {
    auto* g = static_cast<TvrGPU*>(gpus[i]);
    if (g && (!routed || g == routed)) rc = itvrGPURender(pad, g);
  }
  if (announce) visit_object(w, kVisitContainerEnd, container);
  return rc;
}

TvrStatus itvrGPURender(TvrPad* pad, TvrGPU* g) {
  ZOM_CHECK_THREAD(ZOM_THREAD_HOST);
  TvrWindow* w = pad ? pad->window : nullptr;
  TvrRenderState* block = pad ? pad->current_block : nullptr;
  if (!w || !block || !g || !g->enabled || !g->valid) return TVR_OK;
  const TvrSpaceFrame* parent = w->current_frame;
  const int32_t pass = block->pass_kind;
  if ((pass == TVR_PASS_SHADOW || pass == TVR_PASS_MIRROR) && !(g->render_attribs & 1))
    return TVR_OK;
  // GPUs carry no class mask or group number of their own: every class and
  // group is theirs.
  const int32_t class_mask = parent->class_mask;
  if (class_mask == 0) return TVR_OK;
  // A zero word also stops types outside 0 to 31, which the bit test below lets through because it
  // cannot shift by them. With a word of 2, type 0 is hidden and type 1 is shown.
  if (parent->slots.kind[1].value == 0) return TVR_OK;
  // Bit n of the indexed flags shows the GPUs of class n (0 wire, 1 shaded).
  if (g->gpu_type >= 0 && g->gpu_type < 32 &&
      !((static_cast<uint32_t>(parent->slots.kind[1].value) >> g->gpu_type) & 1u))
    return TVR_OK;
  // Filter 0 leaves out type 1, filter 1 draws nothing but type 1, and other values let all types
  // pass.
  const int16_t filter = w->frame.gpu_kind_filter;
  if ((filter == 0 && g->gpu_type == 1) || (filter == 1 && g->gpu_type != 1)) return TVR_OK;
  // A GPU is drawn only in the pass that matches its occlude value; one with occlude 1 met in
  // another pass is noted in the frame.
  if (g->occlude != block->occlusion_pass) {
    if (g->occlude == 1) w->frame.unoccluded_gpu = 1;
    return TVR_OK;
  }
  if (g->occlude == 1 && block->pass_flags != 0 && block->pass_flags != 1) return TVR_OK;

  // Past this point there must be no early return, or the exit at the end would be missed and the
  // space left open.
  if (itvrRenderContextEnterSpace(pad, TVR_SPACE_GPU, g) != TVR_OK) return TVR_OK;
  TvrSpaceFrame* f = w->current_frame;
  if (g->propc.count > 0) {
    itvrPCPropagate(&g->propc, &f->slots);
    itvrSpaceFrameApplyAttributes(pad, f);
  }
  // Set after the GPU's own attributes are applied, so the parent's mask is what classify narrows.
  f->class_mask = class_mask;
  f->culling &= pad->gpu_culling;
  classify(pad, g->outline, f);
  if (f->class_mask != 0) {
    block->gpu_clip_state = f->clip_state;
    if (g->p_xform) {
      TvrM4x3 m;
      // The product goes to the render state only; the frame's modelling matrix stays without the
      // GPU's transform.
      tvrM4x3MultM4x3(g->p_xform, &f->modelling, &m);
      itvrRenderStateSetTransform(pad, &m, nullptr, 0);
    }
    w->frame.gpu_kind = static_cast<int16_t>(g->gpu_type);
    if (w->visit_event_mask & kTraverseGpus) visit_object(w, kVisitGpuBegin, g);
    const double s = detail_size(f);
    // The larger of the squared detail size and the frame's threshold wins, then is scaled. Size 3
    // against 4 gives 9, or 4.5 at a scale of 0.5; size 1 gives 4, or 2.
    double threshold = s * s >= f->lod_threshold ? s * s : f->lod_threshold;
    threshold *= w->lod_scale;
    if (auto* routed = static_cast<TvrSegment*>(pad->routing.segment)) {
      // A routed segment is drawn only under the GPU that hosts it; other GPUs are still entered
      // but draw no segment.
      if (routed->hh.p_host_object == g) draw_segment(pad, g, routed, threshold);
    } else {
      for (int32_t i = 0; i < g->num_segs; ++i)
        if (g->pp_segs[i]) draw_segment(pad, g, g->pp_segs[i], threshold);
    }
  }
  if (w->visit_event_mask & kTraverseGpus) visit_object(w, kVisitGpuEnd, g);
  itvrRenderContextExitSpace(pad, TVR_SPACE_GPU);
  return TVR_OK;
}

void itvrGpuDrawInstall() {
  const TvrGpuDrawHooks gpus{itvrContainerRenderGPUs, itvrNodeRenderContents};
  itvrTraverseSetGpuHooks(&gpus);
  // Gives the node walk the same test that GPUs and segments go through, so all three are culled
  // by one rule.
  itvrNodeWalkSetClassifyHook(classify_node_box);
  const TvrRoomLightHooks lights{mirror_wall, wall_faces_camera, shadow_lights};
  itvrRenderRoomSetLightHooks(&lights);
}
