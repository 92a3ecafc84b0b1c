// The scene node walk.
#include "tvr/tvrtoolkit/tvr_nodewalk.h"

#include <vector>

#include "tvr/tvrtoolkit/tvr_document.h"
#include "tvr/tvrtoolkit/tvr_node.h"
#include "tvr/tvrtoolkit/tvr_rstate.h"
#include "tvr/tvrtoolkit/tvr_scene.h"
#include "tvr/tvrtoolkit/tvr_space.h"
#include "tvr/tvrtoolkit/tvr_traverse.h"
#include "tvr/tvrtoolkit/tvr_view.h"
#include "tvr/tvrtoolkit/tvr_window.h"

namespace {

// Null until itvrNodeWalkSetClassifyHook() stores a function. While it is null, classify() leaves
// class_mask as it stands, so the walk drops nothing on account of a box.
TvrClassifyViewFn g_classify;

// The result comes back in f->class_mask: callers read it again after this call and take 0 as
// nothing to draw. The box is copied first, so the hook gets six doubles of its own and cannot
// write into the node.
void classify(TvrPad* pad, const TvrBBox& box, TvrSpaceFrame* f) {
  if (!g_classify || !(f->class_mask & 1) || !f->culling) return;
  double b[6];
  for (int k = 0; k < 6; ++k) b[k] = box.xyz_min_max[k];
  g_classify(pad, b, f);
}

TvrNode* parent_node(TvrNode* n) {
  void* host = n->hh.p_host_object;
  return host && itvrObjectIsA(host, TVR_T_NODE) ? static_cast<TvrNode*>(host) : nullptr;
}

TvrStatus contents(TvrPad* pad, TvrNode* node) {
  const TvrGpuDrawHooks* h = itvrTraverseGpuHooks();
  return h->node_render_contents ? h->node_render_contents(pad, node) : TVR_NOT_SUPPORTED;
}

// Entry 0 of the callback table supplies the data argument handed to the function in entry word. A
// window without client_output gets no visits.
void visit_node(TvrPad* pad, int word, TvrNode* node) {
  TvrWindow* w = pad->window;
  TvrVisitCallbacks* v = w && w->client_output ? w->visit_callbacks : nullptr;
  if (!v || !v->words[word].fn) return;
  reinterpret_cast<int (*)(void*, TvrWindow*, void*)>(v->words[word].fn)(node, w,
                                                                         v->words[0].data);
}

}  // namespace

void itvrNodeWalkSetClassifyHook(TvrClassifyViewFn fn) { g_classify = fn; }

// Works on a copy of the current frame and stores it back only at the end, so without a node or a
// scene root the frame stays untouched and *start is null.
void itvrNodeApplyAncestors(TvrPad* pad, TvrNode* node, TvrNode** start) {
  TvrWindow* w = pad->window;
  TvrSpaceFrame local = *w->current_frame;
  if (!node) {
    auto* ref = static_cast<TvrViewref*>(pad->view_ref);
    TvrScene* scene = ref && ref->view ? ref->view->scene : nullptr;
    node = scene ? scene->root : nullptr;
  }
  *start = node;
  if (!node) return;
  // Any depth of nesting: the store grows with the chain.
  std::vector<TvrNode*> chain;
  // Collected from the nearest parent outwards, then applied in reverse. For root, A, node the
  // chain is {A, root}, and the transforms go on as root, A, node.
  for (TvrNode* a = parent_node(node); a; a = parent_node(a)) chain.push_back(a);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) itvrSpaceFrameApplyTransforms(&local, *it);
  itvrSpaceFrameApplyTransforms(&local, node);
  *w->current_frame = local;
}

TvrStatus itvrRenderSceneNode(TvrPad* pad, TvrNode* node) {
  TvrStatus rc = itvrRenderContextEnterSpace(pad, TVR_SPACE_NODE, nullptr);
  if (rc != TVR_OK) return rc;
  // The frame entered above marks how far to unwind: a failed walk returns with deeper spaces
  // still entered.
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
  classify(pad, node->outline, f);
  if (f->class_mask == 0) return TVR_OK;
  itvrSpaceFrameApplyAttributes(pad, f);
  return itvrNodeWalk(pad, node, f, 1);
}

// A call leaves the space of its own node at the end, unless that is top, which the caller that
// entered it leaves. An early return on failure skips this, and itvrRenderSceneNode() unwinds.
TvrStatus itvrNodeWalk(TvrPad* pad, TvrNode* node, TvrSpaceFrame* top, int16_t full) {
  TvrWindow* w = pad->window;
  TvrSpaceFrame* f = w->current_frame;
  TvrStatus rc = TVR_OK;
  visit_node(pad, 7, node);
  for (int32_t i = 0; full && i < node->children.count && f->class_mask; ++i) {
    auto* child = static_cast<TvrNode*>(node->children.array[i]);
    if (!child) continue;
    rc = itvrRenderContextEnterSpace(pad, TVR_SPACE_NODE, nullptr);
    if (rc != TVR_OK) return rc;
    TvrSpaceFrame* g = w->current_frame;
    itvrSpaceFrameApplyTransforms(g, child);
    classify(pad, child->outline, g);
    // No recursive call will leave this child's space, so it is left here, and the parent's
    // attributes are applied again for the next child.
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
    // The outline decided on the whole subtree; the box decides on the node's own contents, drawn
    // after its children.
    if (full) classify(pad, node->box, f);
    if (f->class_mask) rc = contents(pad, node);
  }
  visit_node(pad, 8, node);
  if (f != top) {
    itvrRenderContextExitSpace(pad, TVR_SPACE_NODE);
    itvrSpaceFrameApplyAttributes(pad, w->current_frame);
  }
  return rc;
}

TvrStatus itvrDrawSceneGPUs(TvrPad* pad, TvrScene* scene) {
  TvrWindow* w = pad->window;
  TvrVisitCallbacks* v = w->client_output ? w->visit_callbacks : nullptr;
  auto call = [&](int word) {
    if (v && v->words[word].fn)
      reinterpret_cast<int (*)(void*, TvrWindow*, void*)>(v->words[word].fn)(scene, w,
                                                                             v->words[0].data);
  };
  call(3);
  TvrStatus rc = w->frame.layer == 0 ? itvrRenderSceneNode(pad, nullptr) : TVR_OK;
  call(4);
  return rc;
}
