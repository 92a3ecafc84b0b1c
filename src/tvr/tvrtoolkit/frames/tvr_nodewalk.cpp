// The scene node walk.
#include "tvr/tvrtoolkit/frames/tvr_nodewalk.h"

#include <vector>

#include "tvr/tvrtoolkit/scene/tvr_bgq.h"
#include "tvr/tvrtoolkit/scene/tvr_camera.h"
#include "tvr/tvrtoolkit/scene/tvr_document.h"
#include "tvr/tvrtoolkit/scene/tvr_hilite.h"
#include "tvr/tvrtoolkit/scene/tvr_model.h"
#include "tvr/tvrtoolkit/scene/tvr_node.h"
#include "tvr/tvrtoolkit/frames/tvr_routing.h"
#include "tvr/tvrtoolkit/activity/tvr_rstate.h"
#include "tvr/tvrtoolkit/scene/tvr_scene.h"
#include "tvr/tvrtoolkit/activity/tvr_space.h"
#include "tvr/tvrtoolkit/frames/tvr_traverse.h"
#include "tvr/tvrtoolkit/scene/tvr_view.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"

namespace {

// Null until a hook is installed; classify() then leaves the class masks as they are and no box is
// culled.
TvrClassifyViewFn g_classify;

// The hook's status is dropped: its answer is what it leaves in f->class_mask, which callers must
// test afterwards. Frames with bit 0 clear or culling off are not tested.
void classify(TvrPad* pad, const TvrBBox& box, TvrSpaceFrame* f) {
  if (!g_classify || !(f->class_mask & 1) || !f->culling) return;
  double b[6];
  for (int k = 0; k < 6; ++k) b[k] = box.xyz_min_max[k];
  g_classify(pad, b, f);
}

// Null when the host is absent or is not a node, which is what ends the climb in
// itvrNodeApplyAncestors.
TvrNode* parent_node(TvrNode* n) {
  void* host = n->hh.p_host_object;
  return host && itvrObjectIsA(host, TVR_T_NODE) ? static_cast<TvrNode*>(host) : nullptr;
}

// Without a drawing hook the status is TVR_NOT_SUPPORTED, which ends the walk like any other
// failure.
TvrStatus contents(TvrPad* pad, TvrNode* node) {
  const TvrGpuDrawHooks* h = itvrTraverseGpuHooks();
  return h->node_render_contents ? h->node_render_contents(pad, node) : TVR_NOT_SUPPORTED;
}

// The function comes from the given word, but the client data is taken from word 0 for all of
// them.
void visit_node(TvrPad* pad, int word, TvrNode* node) {
  TvrWindow* w = pad->window;
  TvrVisitCallbacks* v = w && w->client_output ? w->visit_callbacks : nullptr;
  if (!v || !v->words[word].fn) return;
  reinterpret_cast<TvrVisitObjectFn>(v->words[word].fn)(node, w, v->words[0].data);
}

// Children still showing the placeholder of a model not loaded yet are
// moved forward in the background queue, the nearest to the walk's start
// first.
void request_loads(TvrNode* node, int32_t depth) {
  for (int32_t i = 0; i < node->children.count; ++i) {
    auto* child = static_cast<TvrNode*>(node->children.array[i]);
    if (child && child->ref && child->scheme && child->scheme->placeholder == 1 &&
        itvrBGQAppendModelLoad(child->ref, depth) != TVR_OK)
      return;  // the queue refuses: the others wait for the next frame
  }
}

}  // namespace

void itvrNodeWalkSetClassifyHook(TvrClassifyViewFn fn) { g_classify = fn; }

// Works on a copy of the current frame and writes it back last, so without a node to walk the
// frame stays untouched and *start is null.
void itvrNodeApplyAncestors(TvrPad* pad, TvrNode* node, TvrNode** start) {
  TvrWindow* w = pad->window;
  TvrSpaceFrame local = *w->current_frame;
  auto* item = static_cast<TvrHiliteItem*>(pad->routing.item);
  const bool placed = item && item->placement_flag && item->placement;
  if (item) itvrPCPropagate(&item->pc, &local.slots);
  if (!node) {
    auto* ref = static_cast<TvrViewref*>(pad->view_ref);
    TvrScene* scene = ref && ref->view ? ref->view->scene : nullptr;
    node = scene ? scene->root : nullptr;
  }
  *start = node;
  if (!node) return;
  // Any depth of nesting: the store grows with the chain.
  std::vector<TvrNode*> chain;
  // Collected from the bottom up and applied in reverse. For C under B under A the chain is {B,
  // A}, so A is applied, then B, then C itself below.
  for (TvrNode* a = parent_node(node); a; a = parent_node(a)) chain.push_back(a);
  if (placed) tvrM4x3Identity(&local.modelling);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) itvrSpaceFrameApplyTransforms(&local, *it);
  itvrSpaceFrameApplyTransforms(&local, node);
  // An item's own placement stands for the whole chain's.
  if (placed) {
    // The current frame still holds the matrix from before the chain, because only the copy was
    // changed. The product replaces what the chain accumulated in the copy's matrix, so the cached
    // inverse no longer matches.
    tvrM4x3MultM4x3(item->placement, &w->current_frame->modelling, &local.modelling);
    local.inverse_valid = 0;
  }
  *w->current_frame = local;
}

TvrStatus itvrRenderSceneNode(TvrPad* pad, TvrNode* node) {
  TvrStatus rc = itvrRenderContextEnterSpace(pad, TVR_SPACE_NODE, nullptr);
  if (rc != TVR_OK) return rc;
  // Marks how far to unwind: nested walks that return early on an error leave their frames on the
  // stack.
  TvrSpaceFrame* entry = pad->window->current_frame;
  TvrNode* start = nullptr;
  itvrNodeApplyAncestors(pad, node, &start);
  rc = start ? itvrNodeRender(pad, start) : TVR_OK;
  // A failing child leaves its spaces: unwind to the walk's own frame.
  while (pad->window->current_frame != entry &&
         itvrRenderContextExitSpace(pad, TVR_SPACE_NODE) == TVR_OK) {
  }
  itvrRenderContextExitSpace(pad, TVR_SPACE_NODE);
  return rc;
}

TvrStatus itvrNodeRender(TvrPad* pad, TvrNode* node) {
  TvrSpaceFrame* f = pad->window->current_frame;
  // Routed to the node's own contents, its own box decides.
  const int16_t full = pad->routing.node_only ? 0 : 1;
  classify(pad, full ? node->outline : node->box, f);
  // A culled start node counts as success, with no visit callbacks and no attributes applied.
  if (f->class_mask == 0) return TVR_OK;
  itvrSpaceFrameApplyAttributes(pad, f);
  // itvrNodeWalk overwrites the filter for its two drawing passes, so the caller's value is put
  // back on failure too.
  const int16_t filter = pad->window->frame.gpu_kind_filter;
  TvrStatus rc = itvrNodeWalk(pad, node, f, full);
  pad->window->frame.gpu_kind_filter = filter;
  return rc;
}

// Each call leaves the node space it runs in, except when that is top, which itvrRenderSceneNode
// leaves. Error returns from the first drawing pass or from a child skip both the exit and visit
// word 8, and rely on the unwinding there.
TvrStatus itvrNodeWalk(TvrPad* pad, TvrNode* node, TvrSpaceFrame* top, int16_t full) {
  TvrWindow* w = pad->window;
  TvrSpaceFrame* f = w->current_frame;
  TvrStatus rc = TVR_OK;
  visit_node(pad, 7, node);
  // A level-of-detail GPU drawn for the node stands for its whole subtree.
  if (f->class_mask & 1) {
    w->frame.gpu_kind_filter = 1;
    // Cleared before the first pass so that a value left by another node cannot make this one skip
    // its subtree.
    w->frame.node_lod = 0;
    rc = contents(pad, node);
    if (rc != TVR_OK) return rc;
    if (w->frame.node_lod) {
      visit_node(pad, 8, node);
      if (f != top) {
        itvrRenderContextExitSpace(pad, TVR_SPACE_NODE);
        itvrSpaceFrameApplyAttributes(pad, w->current_frame);
      }
      return rc;
    }
  }
  // With full 0 no child is entered and only the node's own contents are drawn.
  for (int32_t i = 0; full && i < node->children.count && f->class_mask; ++i) {
    auto* child = static_cast<TvrNode*>(node->children.array[i]);
    if (!child) continue;
    rc = itvrRenderContextEnterSpace(pad, TVR_SPACE_NODE, nullptr);
    if (rc != TVR_OK) return rc;
    TvrSpaceFrame* g = w->current_frame;
    itvrSpaceFrameApplyTransforms(g, child);
    classify(pad, child->outline, g);
    // A culled child gets no recursive call to leave its space, so it is left here and the
    // parent's attributes are applied again.
    if (g->class_mask == 0) {
      itvrRenderContextExitSpace(pad, TVR_SPACE_NODE);
      itvrSpaceFrameApplyAttributes(pad, w->current_frame);
      continue;
    }
    itvrSpaceFrameApplyAttributes(pad, g);
    rc = itvrNodeWalk(pad, child, top, 1);
    if (rc != TVR_OK) return rc;
  }
  if (f->class_mask) {
    // Comes after the children because it may clear the mask: a node whose own box is out of view
    // can still have visible children. With full 0, itvrNodeRender has already tested this box.
    if (full) classify(pad, node->box, f);
    if (f->class_mask) {
      // One frame is entered per level, so the pointer difference is the depth: 0 for the start
      // node, 1 for its children, 2 for theirs. This needs the frames to lie in one array.
      if (node->placeholder_children != 0) request_loads(node, static_cast<int32_t>(f - top));
      w->frame.gpu_kind_filter = 0;
      rc = contents(pad, node);
    }
  }
  visit_node(pad, 8, node);
  if (f != top) {
    itvrRenderContextExitSpace(pad, TVR_SPACE_NODE);
    itvrSpaceFrameApplyAttributes(pad, w->current_frame);
  }
  return rc;
}

// The scene argument only goes to the visit callbacks; the walk finds its root through the pad's
// view reference. Word 4 is called even when drawing failed.
TvrStatus itvrDrawSceneGPUs(TvrPad* pad, TvrScene* scene) {
  TvrWindow* w = pad->window;
  TvrVisitCallbacks* v = w->client_output ? w->visit_callbacks : nullptr;
  auto call = [&](int word) {
    if (v && v->words[word].fn)
      reinterpret_cast<TvrVisitObjectFn>(v->words[word].fn)(scene, w, v->words[0].data);
  };
  call(3);
  TvrStatus rc = w->frame.layer == 0 ? itvrRenderSceneNode(pad, nullptr) : TVR_OK;
  // The view's highlighted items, each walked from the node its path names.
  auto* ref = static_cast<TvrViewref*>(pad->picture_view_ref);
  TvrChildList* items =
      ref && ref->view && pad->current_block && pad->current_block->pass_kind == 1
          ? itvrHiliteListOf(ref->view)
          : nullptr;
  bool routed = false;
  for (int32_t i = 0; items && i < items->count && rc == TVR_OK; ++i) {
    auto* item = static_cast<TvrHiliteItem*>(items->array[i]);
    if (!item || !itvrHiliteItemFitsLayer(item, w->frame.layer)) continue;
    rc = itvrSetRoutingdata(pad, item);
    if (rc != TVR_OK) break;
    routed = true;
    rc = itvrRenderSceneNode(pad, static_cast<TvrNode*>(pad->routing.start_node));
  }
  // Clears the last item's routing, which itvrNodeApplyAncestors would otherwise apply to later
  // walks.
  if (routed) itvrSetRoutingdata(pad, nullptr);
  call(4);
  return rc;
}

void itvrPassSetupFog(TvrPad* pad) {
  TvrWindow* w = pad ? pad->window : nullptr;
  TvrRenderState* b = pad ? pad->current_block : nullptr;
  auto* camera = w ? static_cast<TvrCamera*>(w->camera) : nullptr;
  if (!b || !camera || !w->current_frame) return;
  // The camera's option word is its fog switch, its mode its fog kind and
  // range.
  if (static_cast<int16_t>(camera->option) == 0 || w->frame.layer != 0 ||
      camera->near_distance > 0.0)
    return;
  // The kind is tested as a bit of the mask. With mask 5, kind 2 falls back to 1; with mask 4,
  // kind 2 gives no fog.
  const int32_t mask = pad->caps.words[TVR_CAP_FOG];
  int32_t kind = camera->mode_kind;
  if (!(mask & kind)) {
    if (!(mask & 1)) return;
    kind = 1;
  }
  const double d = w->current_frame->modelling.scale;
  // Middle of the fog range after scaling: values 10 and 30 at scale 2 give 40, and kind 2 then
  // gets density 0.6931 / 40, about 0.0173. A middle of 0 leaves the density at 0 instead of
  // dividing by it.
  const double m = (camera->mode_values[0] + camera->mode_values[1]) * d / 2;
  double start = d * camera->near_distance, end = d * camera->far_distance, density = 0.0;
  if (kind == 1) {
    start = d * camera->mode_values[0];
    end = d * camera->mode_values[1];
  } else if (m != 0.0) {
    // Exponential fog halves the colour at distance m.
    density = (kind == 2 ? 0.69314718 : 0.83255461) / m;
  }
  // Fog takes the background colour, with the first component in bits 16 to 23: 0xFF8000 gives
  // 1.0, about 0.502 and 0.0.
  const uint32_t bg = w->background_color;
  const double color[3] = {((bg >> 16) & 0xff) / 255.0, ((bg >> 8) & 0xff) / 255.0,
                           (bg & 0xff) / 255.0};
  b->fog_kind = kind;
  b->fog_start = start;
  b->fog_end = end;
  b->fog_density = density;
  for (int k = 0; k < 3; ++k) b->fog_color[k] = color[k];
  if (pad->ops.fog_on) pad->ops.fog_on(pad, kind, start, end, density, color);
  b->fog_on = 1;
}

void itvrSpaceEnableClipPlanes(TvrPad* pad, const TvrSpaceRecord* rec) {
  int32_t n = rec->user_plane_count;
  if (n <= 0) return;
  // Keeps the loops inside the local planes array, which has room for this many.
  if (n > TVR_SPACE_USER_PLANES) n = TVR_SPACE_USER_PLANES;
  TvrSpaceFrame* f = pad->window->current_frame;
  pad->clip_plane_count = n;
  for (int32_t i = 0; i < n; ++i) {
    // Every second bit from 12 up: two planes set bits 12 and 14, or 0x5000.
    f->clip_state |= 1u << (12 + 2 * i);
    f->clip_state_in_use |= 1u << (12 + 2 * i);
  }
  const uint32_t p = rec->user_plane_mask >> 12;
  // With no mask bits from 12 up the device is not called, but the count is already set, so
  // disabling still clears the frame's bits.
  if (!p) return;
  pad->clip_plane_mask |= rec->user_plane_mask;
  // The user planes follow the view volume's six: those are what the
  // device's user plane 0 onwards must get.
  double planes[TVR_SPACE_USER_PLANES * 4];
  for (int32_t i = 0; i < n; ++i)
    for (int k = 0; k < 4; ++k) planes[i * 4 + k] = rec->planes[6 + i].plane[k];
  // Plane equations are given in the space's own coordinates: the device
  // takes them under an identity modelling matrix.
  TvrRenderState* rs = pad->current_block;
  TvrM4x3 saved{};
  if (rs) {
    saved = rs->device_transform;
    tvrM4x3Identity(&rs->device_transform);
    // Bit 0x400 flags the device matrix as changed; the identity must reach the device before the
    // planes do.
    rs->device_change_bits |= 0x400;
    if ((pad->caps.applied_groups & 0x400) && pad->ops.apply_state) pad->ops.apply_state(pad, 0x400);
  }
  uint32_t enabled = 0;
  if (pad->ops.enable_clip_planes)
    pad->ops.enable_clip_planes(pad, pad->caps.words[3], p, planes, &enabled);
  if (rs) {
    rs->device_transform = saved;
    // Flagged again because the device may still hold the identity; the restored matrix is not
    // sent here.
    rs->device_change_bits |= 0x400;
  }
}

// Must run while the frame used for enabling is still current, since its bits are the ones
// cleared. A zero count makes a repeated call do nothing.
void itvrSpaceDisableClipPlanes(TvrPad* pad) {
  if (pad->clip_plane_count == 0) return;
  pad->clip_plane_count = 0;
  // Clears bits 12, 14, 16, 18, 20 and 22, the places of six user planes, and keeps the bits
  // between them.
  pad->window->current_frame->clip_state &= 0xFFAAAFFFu;
  if (pad->clip_plane_mask & ~0xFFFu) {
    if (pad->ops.disable_clip_planes)
      pad->ops.disable_clip_planes(pad, pad->caps.words[3], pad->clip_plane_mask >> 12);
    pad->clip_plane_mask &= 0xFFFu;
  }
}
