// Routing and the direct display of GPUs and segments.
#include "tvr/tvrtoolkit/frames/tvr_routing.h"

#include "tvr/tvrtoolkit/scene/tvr_gpu.h"
#include "tvr/tvrtoolkit/frames/tvr_gpudraw.h"
#include "tvr/tvrtoolkit/scene/tvr_hilite.h"
#include "tvr/tvrtoolkit/scene/tvr_propc.h"
#include "tvr/tvrtoolkit/activity/tvr_rstate.h"
#include "tvr/tvrtoolkit/scene/tvr_segment.h"
#include "tvr/tvrtoolkit/scene/tvr_select.h"
#include "tvr/tvrtoolkit/core/tvr_session.h"
#include "tvr/tvrtoolkit/activity/tvr_space.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"

namespace {

// Restricts drawing to what one highlight item names, and builds on that to draw a single GPU or
// segment straight into a window. The two public display calls check their handles, find the
// container by climbing the host links and hand over to a shared helper. That helper wraps the
// object in a temporary item, draws the item and deletes it. The drawing prepares the frame,
// enters the spaces down to the container, sets the routing in the pad and renders the container's
// GPUs. The routing is pad state shared with other drawing, so it is cleared again at the end.
void* host_of(void* object) {
  return object ? static_cast<TvrHostedHeader*>(object)->p_host_object : nullptr;
}

// A caller's 4x4 placement as a 4x3 record; false unless it is a rotation
// times a uniform scale plus a translation (the 4x3 records take no other).
bool placement_of(const double* m16, TvrM4x3* out) {
  // The fourth column is dropped. Row 3 holds the translation, so m16[12] to m16[14] land in
  // app[9] to app[11].
  double app[12];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) app[3 * r + c] = m16[4 * r + c];
  return tvrAppM4x3ToM4x3(app, out) == 0;
}

bool is_container(void* object) {
  return itvrObjectIsA(object, TVR_T_WINDOW) || itvrObjectIsA(object, TVR_T_DOCUMENT) ||
         itvrObjectIsA(object, TVR_T_PICTURE);
}

TvrStatus display(TvrWindow* w, void* view_ref, void* object, int32_t gstype, void* container,
                  void* colorref, const double* matrix, const char* who) {
  if (!is_container(container)) return TVR_INVALID;
  TvrM4x3 unused;
  // Checked before anything is created; the result is thrown away because the drawing converts the
  // matrix again.
  if (matrix && !placement_of(matrix, &unused)) return TVR_INVALID;
  // Only a picture needs a view reference; for a window or document view_ref is not checked here.
  if (itvrObjectIsA(container, TVR_T_PICTURE) && !itvrObjectIsA(view_ref, TVR_T_VIEW_REF))
    return TVR_INVALID;
  TvrGS* gs = nullptr;
  TvrStatus rc = TvrGSCreate(gstype, object, -1, nullptr, &gs);
  if (rc != TVR_OK || !gs) return rc != TVR_OK ? rc : TVR_FAILED;
  TvrGSSetViewref(gs, view_ref);
  TvrGSSetWindow(gs, w);
  TvrHiliteItem* item = nullptr;
  TvrHiliteItemCreate(container, gs, &item);
  if (!item) {
    // No item has taken the path yet, so it is freed directly. Once the item exists, only the item
    // is deleted.
    itvrGSFree(gs);
    tvrSetStatus(TVR_FAILED_WITH_MESSAGE, "%s: couldn't create hitem", who);
    return TVR_FAILED;
  }
  if (colorref) TvrPCSetColorref(item, colorref, 1, 2);
  rc = itvrWindowDisplayHiliteItem(w, container, view_ref, item, matrix);
  TvrHiliteItemDelete(container, item);
  return rc;
}

}  // namespace

TvrStatus itvrSetRoutingdata(TvrPad* pad, TvrHiliteItem* item) {
  if (!pad) return TVR_FAILED;
  TvrRouting& r = pad->routing;
  // start_node is the one field that survives the reset, and it keeps its value when there is no
  // item or no path.
  void* start = r.start_node;
  r = TvrRouting{};
  r.start_node = start;
  r.item = item;
  if (!item || !item->gs) return TVR_OK;
  const TvrGS* gs = item->gs;
  // A path taken in another view still routes; a path without a view
  // reference fits every view.
  if (gs->viewref && gs->viewref != pad->picture_view_ref)
    tvrSetStatus(TVR_FAILED_WITH_MESSAGE, "itvrSetRoutingdata: hilited item viewref mismatch");
  // Climb from the path's own level to the level it is shown at.
  int32_t d = gs->gstype;
  void* node = gs->gstype >= 2 ? gs->object : gs->path;
  int32_t mark = gs->prim_id;
  // Each step goes one level up. A segment path (type 4) shown at level 3 takes one step: node
  // becomes the segment's host and d ends at 3, so the GPU is routed without a segment. Any step
  // drops the mark, since the primitive id has meaning only at the path's own level.
  while (d > gs->level && d > 0) {
    mark = -1;
    switch (d--) {
      case 4:
      case 3:
        node = host_of(node);
        break;
      case 2:
        if (!itvrObjectIsA(node, TVR_T_MDLSCHEME) && !itvrObjectIsA(node, TVR_T_NODE))
          return TVR_FAILED;
        node = nullptr;
        break;
      default:
        break;
    }
  }
  r.start_node = gs->path;
  if (d == 5) {
    r.by_mark = 1;
    r.mark = mark;
  }
  if (d == 5 || d == 4) r.segment = node;
  // At levels 4 and 5 node is the segment and the GPU is its host; at level 3 node is the GPU
  // itself.
  if (r.segment) r.gpu = host_of(r.segment);
  if (d == 3) r.gpu = node;
  if (r.gpu) {
    // The GPU's owner decides which family of GPUs is left out: a model scheme turns off those of
    // nodes, any other owner those of schemes.
    if (itvrObjectIsA(host_of(r.gpu), TVR_T_MDLSCHEME))
      r.no_node_gpus = 1;
    else
      r.no_scheme_gpus = 1;
  }
  if (d == 2) {
    if (itvrObjectIsA(node, TVR_T_MDLSCHEME)) r.no_node_gpus = 1;
    if (itvrObjectIsA(node, TVR_T_NODE)) r.no_scheme_gpus = 1;
  }
  if (d == 1 || r.no_node_gpus || r.no_scheme_gpus) r.node_only = 1;
  return TVR_OK;
}

TvrStatus itvrWindowDisplayHiliteItem(TvrWindow* w, void* container, void* view_ref,
                                      TvrHiliteItem* item, const double* matrix) {
  itvrWindowPrepareFrame(w);
  TvrPad* pad = w->current;
  if (!pad) {
    // Ending the draw state is paired with the frame preparation above, so this early return needs
    // it too.
    itvrWindowEndDrawState(w);
    return TVR_FAILED;
  }
  // Spaces down to the container; every one entered is left again.
  int32_t entered = 0;
  TvrStatus rc = itvrSpaceFrameSetupWindow(pad);
  if (rc == TVR_OK) rc = itvrSpaceFrameWindowDepth(pad);
  const bool document = !itvrObjectIsA(container, TVR_T_WINDOW);
  const bool picture = itvrObjectIsA(container, TVR_T_PICTURE);
  if (rc == TVR_OK && document) rc = itvrSpaceFrameDocument(pad);
  if (rc == TVR_OK && picture) {
    pad->view_ref = view_ref;
    rc = itvrSpaceFramePicture(pad);
  }
  const int32_t spaces[3] = {TVR_SPACE_WINDOW, TVR_SPACE_DOCUMENT, TVR_SPACE_PICTURE};
  // The wanted spaces are a prefix of the array: a picture enters all three, a document two, a
  // window one.
  const int32_t wanted = picture ? 3 : document ? 2 : 1;
  while (rc == TVR_OK && entered < wanted) {
    rc = itvrRenderContextEnterSpace(pad, spaces[entered], entered == 2 ? view_ref : nullptr);
    if (rc == TVR_OK) ++entered;
  }
  if (rc == TVR_OK) rc = itvrSetRoutingdata(pad, item);
  if (rc == TVR_OK) {
    TvrSpaceFrame* f = w->current_frame;
    TvrM4x3 m3;
    // The caller's matrix is combined with the frame's modelling transform and takes precedence;
    // the item's own placement is used, uncombined, only when no matrix is given.
    if (matrix && !placement_of(matrix, &m3)) {
      rc = TVR_INVALID;
    } else if (matrix) {
      TvrM4x3 placed;
      tvrM4x3MultM4x3(&m3, &f->modelling, &placed);
      itvrRenderStateSetTransform(pad, &placed, nullptr, 0);
    } else if (item->placement_flag && item->placement) {
      itvrRenderStateSetTransform(pad, item->placement, nullptr, 0);
    }
    if (rc == TVR_OK) {
    // The item's attributes go into the frame's slots first, because the next call applies the
    // frame; this is how the caller's colour takes part.
    itvrPCPropagate(&item->pc, &f->slots);
    itvrSpaceFrameApplyAttributes(pad, f);
    // Drawn in the pass of its own occlusion class, whatever the last
    // frame left.
    TvrRenderState* block = pad->current_block;
    const auto* gpu = static_cast<const TvrGPU*>(pad->routing.gpu);
    const int32_t pass = block ? block->occlusion_pass : 0;
    // Without a routed GPU, as for an item shown at level 2, the current occlusion pass stays.
    if (block && gpu) block->occlusion_pass = gpu->occlude;
    rc = itvrContainerRenderGPUs(pad, container);
    if (block) block->occlusion_pass = pass;
    }
  }
  // Reached on failure as well, so routing, spaces and draw state are undone whatever the status.
  itvrSetRoutingdata(pad, nullptr);
  while (entered > 0) itvrRenderContextExitSpace(pad, spaces[--entered]);
  itvrWindowEndDrawState(w);
  return rc;
}

TvrStatus TvrWindowDisplayGPU(TvrWindow* w, void* view_ref, TvrGPU* gpu, void* colorref,
                              const double* matrix) {
  TvrStatus rc = itvrObjectBeginChange(w, TVR_T_WINDOW);
  if (rc != TVR_OK) return rc;
  if ((rc = itvrObjectCheckReadable(gpu, TVR_T_GPU)) != TVR_OK) return rc;
  // A GPU whose host is not a window, document or picture, such as a model scheme, is turned down
  // by the helper with TVR_INVALID.
  return display(w, view_ref, gpu, 3, host_of(gpu), colorref, matrix,
                 "TvrWindowDisplayGPU");
}

TvrStatus TvrWindowDisplaySegment(TvrWindow* w, void* view_ref, TvrSegment* segment,
                                  void* colorref, const double* matrix) {
  TvrStatus rc = itvrObjectBeginChange(w, TVR_T_WINDOW);
  if (rc != TVR_OK) return rc;
  if ((rc = itvrObjectCheckReadable(segment, TVR_T_SEGMENT)) != TVR_OK) return rc;
  void* gpu = host_of(segment);
  if (!gpu) return TVR_FAILED;
  if (!itvrObjectIsA(gpu, TVR_T_GPU)) return TVR_WRONG_TYPE;
  // The container is two hosts up: segment to GPU, GPU to container.
  return display(w, view_ref, segment, 4, host_of(gpu), colorref, matrix,
                 "TvrWindowDisplaySegment");
}
