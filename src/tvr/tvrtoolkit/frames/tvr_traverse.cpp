// The document traversal of one window frame.
#include "tvr/tvrtoolkit/frames/tvr_traverse.h"

#include "tvr/tvrtoolkit/scene/tvr_document.h"
#include "tvr/tvrtoolkit/text/tvr_font.h"
#include "tvr/tvrtoolkit/activity/tvr_graph.h"
#include "tvr/tvrtoolkit/scene/tvr_hilite.h"
#include "tvr/tvrtoolkit/frames/tvr_nodewalk.h"
#include "tvr/tvrtoolkit/scene/tvr_propc.h"
#include "tvr/tvrtoolkit/frames/tvr_routing.h"
#include "tvr/tvrtoolkit/activity/tvr_rstate.h"
#include "tvr/tvrtoolkit/core/tvr_session.h"
#include "tvr/tvrtoolkit/activity/tvr_space.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "tvr/tvrtoolkit/scene/tvr_view.h"
#include "tvr/tvrtoolkit/frames/tvr_viewpass.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"

namespace {

// Zero-initialised, so until itvrTraverseSetGpuHooks fills the table, render_gpus answers
// TVR_NOT_SUPPORTED and the traversal stops at the first container it draws in layer 0.
TvrGpuDrawHooks g_hooks;

// Null when client output is off, so the callers test one pointer for both "switched off" and "no
// table".
TvrVisitCallbacks* visit_of(const TvrWindow* w) {
  return w->client_output ? w->visit_callbacks : nullptr;
}

// Visit word 26: a traversal step (0 layer, 1 eye, 2 occlusion pass).
void visit_step(TvrWindow* w, int32_t step) {
  TvrVisitCallbacks* v = visit_of(w);
  if (!v || !v->words[26].fn) return;
  reinterpret_cast<TvrVisitStepFn>(v->words[26].fn)(step, w, v->words[0].data);
}

// The drawing code passes word 1 before a container's GPUs and word 2 after them. Whichever word
// fires, the client data handed over is that of word 0.
void visit_container(TvrWindow* w, int word, void* object) {
  TvrVisitCallbacks* v = visit_of(w);
  if (!v || !v->words[word].fn) return;
  reinterpret_cast<TvrVisitObjectFn>(v->words[word].fn)(object, w, v->words[0].data);
}

TvrStatus render_gpus(TvrPad* pad, void* container) {
  return g_hooks.container_render_gpus ? g_hooks.container_render_gpus(pad, container)
                                       : TVR_NOT_SUPPORTED;
}

TvrStatus enter(TvrPad* pad, int32_t space, void* object) {
  return itvrRenderContextEnterSpace(pad, space, object);
}

// The space records of the view reference for the window's current eye
// and camera; the 3-D image record's visibility decides whether the view's
// scene is drawn.
TvrStatus prepare_view(TvrPad* pad, TvrViewref* ref) {
  // All six flags are cleared before any record is rebuilt, so a failure below leaves none set
  // over from the previous eye or view.
  for (int32_t kind : {TVR_KIND_RENDER_ROOM, TVR_KIND_SCENE, TVR_KIND_STUDIO, TVR_KIND_CAMERA,
                       TVR_KIND_3DIMAGE, TVR_KIND_PICTURE})
    pad->spaces[kind].prepared = 0;
  TvrStatus rc = TVR_OK;
  if (ref->view->scene) rc = itvrSpaceFrameScene(pad);
  if (rc == TVR_OK && ref->view->room) rc = itvrSpaceFrameRenderRoom(pad);
  // Scene and room are optional, but this step runs for every view, because draw_layer reads the
  // visibility of the 3-D image record.
  if (rc == TVR_OK) rc = itvrSpaceFrame3DImage(pad);
  return rc;
}

// One eye: the view pass in the occluded pass, then what holds GPUs of the
// unoccluded class.
TvrStatus draw_eye(TvrPad* pad, TvrWindow* w, TvrViewref* ref) {
  TvrView* view = ref->view;
  itvrSetOcclusionPass(pad, 0);
  // Cleared for each eye. If the flag is set again by the time the view pass ends, the scene's
  // GPUs are drawn a second time below with the depth test off.
  w->frame.unoccluded_gpu = 0;
  TvrStatus rc = itvrViewDrawScene(pad, ref, w->frame.layer);
  if (rc != TVR_OK) return rc;
  itvrSetOcclusionPass(pad, 1);
  // The spaces nest as 3-D image, camera, studio, scene, and are left in reverse, each one after
  // its own container is drawn. A failure leaves them entered, and itvrWindowDrawDocument unwinds
  // them.
  rc = enter(pad, TVR_SPACE_3DIMAGE, ref);
  if (rc == TVR_OK) rc = enter(pad, TVR_SPACE_CAMERA, ref);
  if (rc == TVR_OK) rc = enter(pad, TVR_SPACE_STUDIO, ref);
  if (rc == TVR_OK && view->scene) {
    rc = enter(pad, TVR_SPACE_SCENE, ref);
    if (rc == TVR_OK && w->frame.unoccluded_gpu) rc = itvrDrawSceneGPUs(pad, view->scene);
    if (rc == TVR_OK) rc = itvrRenderContextExitSpace(pad, TVR_SPACE_SCENE);
  }
  // An eye index out of range falls back to 0, which keeps the access to images in bounds.
  const int32_t eye = w->stereo_eye >= 0 && w->stereo_eye < TVR_VIEW_EYES ? w->stereo_eye : 0;
  if (rc == TVR_OK) rc = itvrDrawContainer(pad, view->studio);
  if (rc == TVR_OK) rc = itvrRenderContextExitSpace(pad, TVR_SPACE_STUDIO);
  if (rc == TVR_OK) rc = itvrDrawContainer(pad, view->cameras[0]);
  if (rc == TVR_OK) rc = itvrRenderContextExitSpace(pad, TVR_SPACE_CAMERA);
  if (rc == TVR_OK) rc = itvrDrawContainer(pad, view->images[eye]);
  if (rc == TVR_OK) rc = itvrRenderContextExitSpace(pad, TVR_SPACE_3DIMAGE);
  return rc;
}

// Everything below the picture for one view reference: one eye, or both
// eyes of a stereo pair into their buffers while the window's stereo
// switch is on.
TvrStatus draw_view(TvrPad* pad, TvrWindow* w, TvrViewref* ref) {
  TvrView* view = ref->view;
  const int32_t kind = view->mode;
  // Only mode 3 with the window's stereo switch on draws two eyes. With the switch off, mode 3
  // draws the plain eye 0 once.
  const bool pair = kind == 3 && w->stereo;
  TvrStatus rc = TVR_OK;
  for (int32_t j = 0; j < (pair ? 2 : 1) && rc == TVR_OK; ++j) {
    visit_step(w, 1);
    // A pair uses eye indices 1 and 2, modes 1 and 2 show just that eye, and everything else is
    // eye 0. Mode 2, for example, gives one round with eye 2.
    const int32_t eye = pair ? j + 1 : (kind == 1 || kind == 2 ? kind : 0);
    if (pair) {
      const TvriWindowRef driver = tvriRef(w->driver_window);
      if (j == 0)
        tvri_window_draw_right_eye(driver);
      else
        tvri_window_draw_left_eye(driver);
    }
    // The space records depend on the eye's camera, so they are rebuilt only when the eye changes;
    // a plain view stays at eye 0 and skips this. An eye without a camera of its own borrows
    // cameras[0].
    if (w->stereo_eye != eye) {
      w->stereo_eye = eye;
      w->camera = view->cameras[eye] ? view->cameras[eye] : view->cameras[0];
      rc = prepare_view(pad, ref);
    }
    if (rc == TVR_OK) rc = draw_eye(pad, w, ref);
  }
  if (rc == TVR_OK && w->stereo_eye != 0) {
    // The picture and the next frame start from the plain view again.
    w->stereo_eye = 0;
    w->camera = view->cameras[0];
    rc = prepare_view(pad, ref);
  }
  return rc;
}

// One layer of the document, ending in the window space (also on failure,
// which the caller unwinds).
TvrStatus draw_layer(TvrPad* pad, TvrWindow* w, void* filter, bool* no_view) {
  TvrStatus rc = enter(pad, TVR_SPACE_DOCUMENT, nullptr);
  if (rc != TVR_OK) return rc;
  auto* doc = static_cast<TvrDocument*>(w->document);
  if (doc && pad->spaces[TVR_KIND_DOCUMENT].visible) {
    for (int32_t i = 0; i < doc->viewrefs.count && rc == TVR_OK; ++i) {
      auto* ref = static_cast<TvrViewref*>(doc->viewrefs.array[i]);
      // Empty slots and references without a view are skipped, as are views other than the filter.
      // Because no_view is cleared only past this point, a filter that matches nothing can be
      // reported.
      if (!ref || !ref->view || (filter && ref->view != filter)) continue;
      // The records on the pad belong to one view reference at a time. Moving to another one
      // restarts from eye 0 and its plain camera before any space is entered.
      if (pad->view_ref != ref) {
        pad->view_ref = ref;
        w->stereo_eye = 0;
        w->camera = ref->view->cameras[0];
        rc = prepare_view(pad, ref);
        if (rc != TVR_OK) break;
      }
      *no_view = false;
      rc = enter(pad, TVR_SPACE_PICTURE, ref);
      if (rc != TVR_OK) break;
      if (pad->spaces[TVR_KIND_3DIMAGE].visible) {
        visit_step(w, 1);
        rc = draw_view(pad, w, ref);
      }
      // Pass 0 clears the depth buffer and draws with the depth test on; pass 1 draws with it off,
      // so its output is not hidden by what is already there.
      for (int32_t pass = 0; pass < 2 && rc == TVR_OK; ++pass) {
        itvrSetOcclusionPass(pad, pass);
        rc = itvrDrawContainer(pad, ref->view->picture);
      }
      if (rc == TVR_OK) rc = itvrRenderContextExitSpace(pad, TVR_SPACE_PICTURE);
    }
  }
  // With a filter only the matching views are drawn; the document's own GPUs here and the window's
  // own below are left out.
  if (!filter && doc) {
    for (int32_t pass = 0; pass < 2 && rc == TVR_OK; ++pass) {
      itvrSetOcclusionPass(pad, pass);
      rc = itvrDrawContainer(pad, doc);
    }
  }
  if (rc == TVR_OK) rc = itvrRenderContextExitSpace(pad, TVR_SPACE_DOCUMENT);
  // Drawn after the document space has been left, because the window's GPUs belong to the window
  // space.
  if (!filter) {
    for (int32_t pass = 0; pass < 2 && rc == TVR_OK; ++pass) {
      itvrSetOcclusionPass(pad, pass);
      rc = itvrDrawContainer(pad, w);
    }
  }
  return rc;
}

}  // namespace

// The table is copied, so the caller's structure need not outlive the call.
void itvrTraverseSetGpuHooks(const TvrGpuDrawHooks* hooks) {
  g_hooks = hooks ? *hooks : TvrGpuDrawHooks{};
}
const TvrGpuDrawHooks* itvrTraverseGpuHooks() { return &g_hooks; }

void itvrSetOcclusionPass(TvrPad* pad, int32_t pass) {
  // Without a current block there is nowhere to store the pass, so neither the device nor the
  // visit callback is touched.
  if (!pad->current_block) return;
  pad->current_block->occlusion_pass = pass;
  if (pad->ops.set_depth_test) pad->ops.set_depth_test(pad, pass == 0 ? 1 : 0);
  // Each switch to pass 0 discards the depth drawn so far, so what follows is hidden only by its
  // own group and not by an earlier view or container.
  if (pass == 0 && pad->ops.clear) pad->ops.clear(pad, nullptr, 2, 1.0);
  if (pad->window) visit_step(pad->window, 2);
}

// Runs before and after each traversal, so that values scaled for one window do not stay behind.
// Routing is cleared even when the pad has no window.
void itvrTraversalReset(TvrPad* pad) {
  itvrSetRoutingdata(pad, nullptr);
  TvrWindow* w = pad->window;
  if (!w) return;
  w->frame.layer = 0;
  w->frame.gpu_kind = 0;
  w->frame.unoccluded_gpu = 0;
  w->frame.node_lod = 0;
  w->frame.gpu_kind_filter = 2;
  w->frame.size_threshold = 0.000025;
  w->frame.pixel_threshold = 0.02;
}

TvrStatus itvrDrawContainer(TvrPad* pad, void* container) {
  TvrWindow* w = pad->window;
  // A null container counts as drawn, which lets callers pass optional members such as a view's
  // picture unchecked.
  if (!container || !w) return TVR_OK;
  TvrStatus rc = TVR_OK;
  // The container's plain GPUs appear in layer 0 only; in layer 1 just its highlighted items are
  // drawn. The closing visit is made even when drawing failed.
  if (w->frame.layer == 0) {
    visit_container(w, 1, container);
    rc = render_gpus(pad, container);
    visit_container(w, 2, container);
  }
  if (rc == TVR_OK) rc = itvrDrawContainerItems(pad, container);
  return rc;
}

// An item with a nonzero word fits layer 0 and no other; one with word 0 fits every layer except
// 0. Each item is therefore drawn in exactly one of the two layers.
int16_t itvrHiliteItemFitsLayer(const TvrHiliteItem* item, int32_t layer) {
  return (item->word != 0) == (layer == 0) ? 1 : 0;
}

// Expects pad->window to be set, which itvrDrawContainer has checked. Outside pass kind 1, as in
// mirror and shadow passes, it returns without drawing.
TvrStatus itvrDrawContainerItems(TvrPad* pad, void* container) {
  TvrWindow* w = pad->window;
  TvrChildList* list = itvrHiliteListOf(container);
  if (!list || list->count == 0 || !pad->current_block || pad->current_block->pass_kind != 1 ||
      !w->current_frame)
    return TVR_OK;
  TvrSpaceFrame* f = w->current_frame;
  // A full copy by value: each item starts from this state, so the attributes of one item do not
  // build up in the next.
  const TvrSpaceFrame saved = *f;
  TvrStatus rc = TVR_OK;
  bool routed = false;
  for (int32_t i = 0; i < list->count && rc == TVR_OK; ++i) {
    auto* item = static_cast<TvrHiliteItem*>(list->array[i]);
    if (!item || !itvrHiliteItemFitsLayer(item, w->frame.layer)) continue;
    // Routing has to be in place before render_gpus, as it narrows the draw to what the item
    // names.
    rc = itvrSetRoutingdata(pad, item);
    if (rc != TVR_OK) break;
    routed = true;
    // The item's placement and attributes, on the frame as it came.
    *f = saved;
    if (item->placement_flag && item->placement)
      itvrRenderStateSetTransform(pad, item->placement, nullptr, 0);
    itvrPCPropagate(&item->pc, &f->slots);
    itvrSpaceFrameApplyAttributes(pad, f);
    rc = render_gpus(pad, container);
  }
  // If no item was routed, the frame and transform were never touched and need no repair.
  // Otherwise this also runs after a failed item.
  if (routed) {
    itvrRenderStateSetTransform(pad, &saved.modelling, &saved.inverse, saved.inverse_valid);
    *f = saved;
    itvrSpaceFrameApplyAttributes(pad, f);
    itvrSetRoutingdata(pad, nullptr);
  }
  return rc;
}

TvrStatus itvrWindowDrawDocument(TvrWindow* w, void* filter) {
  TvrPad* pad = w ? w->current : nullptr;
  if (!pad || !pad->current_block) return TVR_FAILED;
  // Done once per frame, before anything is drawn.
  if (TvrLibraryContext* c = itvrGetContext()) itvrFontCacheFree(c);
  TvrStatus rc = itvrSpaceFrameSetupWindow(pad);
  if (rc == TVR_OK) rc = itvrSpaceFrameWindowDepth(pad);
  if (rc == TVR_OK && w->document) rc = itvrSpaceFrameDocument(pad);
  TvrRenderState* block = pad->current_block;
  // Alpha blending replaces the screen-door percentage.
  block->transparency_mode = w->transparency_mode;
  // The change bit is raised only when the percentage really changes, so a block already at 0
  // causes no extra device update.
  if (block->transparency_mode && block->transparency != 0) {
    block->transparency = 0;
    block->device_change_bits |= TVR_DC_TRANSPARENCY;
  }
  itvrTraversalReset(pad);
  TvrStatus enter_rc = enter(pad, TVR_SPACE_WINDOW, nullptr);
  if (enter_rc != TVR_OK) return enter_rc;
  // An invisible window is a success with nothing drawn, but the space just entered must still be
  // left.
  if (!block->window_space.visible) {
    itvrRenderContextExitSpace(pad, TVR_SPACE_WINDOW);
    return TVR_OK;
  }
  w->frame.pixel_threshold = 0.02 * w->reject_scale;
  // Squared because the threshold is an area-like value: with a scale of 1, 0.005 * 0.005 gives
  // 0.000025, the default that itvrTraversalReset sets.
  const double s = 0.005 * w->reject_scale_copy;
  w->frame.size_threshold = s * s;
  const bool stats = tvrGetDebugOption(TVR_DBG_DISPLAY_STATS) != 0;
  // The mask is overwritten while statistics are collected, so the caller's value is kept here and
  // put back at the end.
  const uint32_t saved_flags = w->visit_event_mask;
  if (stats) {
    w->visit_event_mask = 0x1EF;
    w->frame.stats_switch = 1;
    w->frame.stats = TvrFrameStats{};
  }
  itvrUpdateOutlines();
  w->needs_clear = 1;
  const bool smooth = w->line_smoothing && pad->caps.line_level != 0;
  if (pad->ops.set_line_smooth) pad->ops.set_line_smooth(pad, smooth ? 1 : 0);
  block->pass_flags_word = smooth ? 0x4 : 0;
  block->pass_kind = 1;
  block->pass_flags = 1;

  bool no_view = true;
  for (int32_t layer = 0; layer < 2 && rc == TVR_OK; ++layer) {
    // Bit 0 selects layer 0 and bit 1 layer 1, so a mode of 3 draws both and a mode of 2 only the
    // highlight layer.
    if (!(w->selection_mode & (layer == 0 ? 0x1u : 0x2u))) continue;
    w->frame.layer = layer;
    visit_step(w, 0);
    rc = draw_layer(pad, w, filter, &no_view);
  }
  // Every way out unwinds to the window space first.
  itvrRenderContextExitUptoSpace(pad, TVR_SPACE_WINDOW);
  itvrRenderContextExitSpace(pad, TVR_SPACE_WINDOW);
  itvrTraversalReset(pad);
  // An earlier failure takes precedence over "not found".
  if (filter && no_view && rc == TVR_OK) rc = TVR_NOT_FOUND;
  if (pad->ops.set_line_smooth) pad->ops.set_line_smooth(pad, 0);
  if (pad->ops.set_depth_test) pad->ops.set_depth_test(pad, 0);
  if (stats) {
    w->visit_event_mask = saved_flags;
    w->frame.stats_switch = 0;
  }
  return rc;
}
