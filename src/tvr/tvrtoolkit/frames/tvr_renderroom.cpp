// Render-room passes.
#include "tvr/tvrtoolkit/frames/tvr_renderroom.h"

#include <vector>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "tvr/tvrtoolkit/scene/tvr_document.h"
#include "tvr/tvrtoolkit/scene/tvr_gpu.h"
#include "tvr/tvrtoolkit/frames/tvr_gpudraw.h"
#include "tvr/tvrtoolkit/activity/tvr_pad.h"
#include "tvr/tvrtoolkit/activity/tvr_rstate.h"
#include "tvr/tvrtoolkit/scene/tvr_segment.h"
#include "tvr/tvrtoolkit/activity/tvr_space.h"
#include "tvr/tvrtoolkit/scene/tvr_studio.h"
#include "tvr/tvrtoolkit/scene/tvr_view.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"
#include "tvr/tvrtoolkit/frames/tvr_winlight.h"

namespace {

// Plans the passes of a view's render room and draws the room's walls, either directly or as seen
// in a mirror wall. Pass building asks the hook table held here which walls mirror and which take
// shadows, and records the listed mirror walls as bits in the room's reflected field. Wall drawing
// reads those bits later to tell which walls go over a reflection, so the list has to be built
// before the lit room is drawn. Mirrored drawing enters the spaces, sets up the lights and then
// uses the same wall drawing with the mirror wall skipped.
TvrRoomLightHooks g_lights;
const int32_t kMaxShadowLights = 8;

// The room record's switch keeps walls 0 and 1 only.
int32_t wall_count(const TvrRenderRoom* room) { return room->two_walls ? 2 : 6; }

}  // namespace

void itvrRenderRoomSetLightHooks(const TvrRoomLightHooks* hooks) {
  // The table is copied, so the caller's struct need not outlive the call. Null leaves three null
  // hooks, which the pass builder tests before use.
  g_lights = hooks ? *hooks : TvrRoomLightHooks{};
}

// Passes are gathered in the order mirror, lit room, shadow, room depth, normal. With wall 2
// selected, both modes 1, both tests passed and two lights on it, the list is mirror, lit, shadow,
// shadow, depth, normal: six entries.
TvrStatus itvrRenderRoomBuildPasses(TvrPad* pad, TvrView* view, int32_t* count,
                                    TvrRenderPass** list) {
  *count = 0;
  *list = nullptr;
  TvrRenderRoom* room = view ? view->room : nullptr;
  if (!room) return TVR_FAILED;
  TvrWindow* w = pad->window;
  TvrGPU* wall_gpu = nullptr;
  // Only the first two GPU slots are looked at, and the first enabled one of type 1 wins.
  for (int32_t i = 0; i < room->gpus.count && i < 2 && !wall_gpu; ++i) {
    auto* g = static_cast<TvrGPU*>(room->gpus.array[i]);
    if (g && g->gpu_type == 1 && g->enabled) wall_gpu = g;
  }
  // Cleared even when no extra pass follows; a bit left from an earlier list would have the wall
  // drawn over a reflection that this list does not contain.
  room->reflected = 0;
  std::vector<TvrRenderPass> passes;
  const bool extra = pad->activity != TVR_ACTIVITY_VISIT && w && w->frame.layer != 1;
  if (extra) {
    // The range test comes before the shift because selected_wall is used unchecked, and shifting
    // by a negative count is undefined.
    auto exists = [&](int32_t j) { return j >= 0 && j < 6 && (room->wall_mask >> j & 1); };
    // Mode 1 offers the selected wall, mode 2 each wall of the room; other modes offer none.
    auto walls = [&](int32_t mode, auto&& f) {
      if (mode == 1) {
        f(room->selected_wall);
      } else if (mode == 2) {
        for (int32_t j = 0; j < wall_count(room); ++j) f(j);
      }
    };
    if (wall_gpu && g_lights.mirror_wall) {
      walls(w->mirror_mode, [&](int32_t j) {
        if (!exists(j) || g_lights.mirror_wall(pad, view, wall_gpu, j) != TVR_OK) return;
        passes.push_back({TVR_PASS_MIRROR, wall_gpu, j, nullptr});
        // The bit is set only together with a listed mirror pass: walls 0 and 3 give 1 | 8 = 9.
        room->reflected |= 1 << j;
      });
    }
    if (room->gpus.count > 0) passes.push_back({TVR_PASS_ROOM_LIT, nullptr, -1, nullptr});
    if (wall_gpu && g_lights.wall_faces_camera && g_lights.shadow_lights) {
      walls(w->shadow_mode, [&](int32_t j) {
        if (!exists(j) || g_lights.wall_faces_camera(pad, view, j) != TVR_OK) return;
        void* lights[kMaxShadowLights];
        int32_t n = g_lights.shadow_lights(pad, view, j, lights, kMaxShadowLights);
        // Bounded by the array as well as by the hook's answer, so an answer above 8 reads nothing
        // past lights.
        for (int32_t k = 0; k < n && k < kMaxShadowLights; ++k)
          passes.push_back({TVR_PASS_SHADOW, wall_gpu, j, lights[k]});
      });
    }
    // Shadow passes are the last ones pushed so far, so the last entry alone tells whether there
    // are any.
    if (!passes.empty() && passes.back().kind == TVR_PASS_SHADOW)
      passes.push_back({TVR_PASS_ROOM_DEPTH, nullptr, -1, nullptr});
  }
  passes.push_back({TVR_PASS_NORMAL, nullptr, -1, nullptr});
  auto* out = static_cast<TvrRenderPass*>(getmem(static_cast<int>(passes.size() * sizeof(TvrRenderPass))));
  // count and list still hold 0 and null here, so a failed call hands out no block.
  if (!out) return TVR_FAILED;
  for (size_t i = 0; i < passes.size(); ++i) out[i] = passes[i];
  *count = static_cast<int32_t>(passes.size());
  *list = out;
  return TVR_OK;
}

// Searched by id, as a segment's index need not equal its wall number. A null GPU ends the loop at
// once.
TvrSegment* itvrRenderRoomWallSegment(TvrGPU* gpu, int32_t wall) {
  for (int32_t i = 0; gpu && i < gpu->num_segs; ++i)
    if (gpu->pp_segs[i] && gpu->pp_segs[i]->hh.hdr.id == wall) return gpu->pp_segs[i];
  return nullptr;
}

TvrStatus itvrRenderRoomDrawWalls(TvrPad* pad, TvrRenderRoom* room, int32_t skip) {
  TvrWindow* w = pad->window;
  TvrRenderState* block = pad->current_block;
  if (!w || !block || !room) return TVR_OK;
  TvrVisitCallbacks* v = w->client_output ? w->visit_callbacks : nullptr;
  auto visit = [&](int word) {
    // Slot 1 is called before the walls and slot 2 after them, both with the data of slot 0, and
    // only in layer 0.
    if (v && v->words[word].fn)
      reinterpret_cast<TvrVisitObjectFn>(v->words[word].fn)(room, w, v->words[0].data);
  };
  if (w->frame.layer == 0) {
    visit(1);
    if (w->current_frame) itvrSpaceFrameApplyAttributes(pad, w->current_frame);
  }
  TvrStatus rc = TVR_OK;
  for (int32_t i = 0; i < room->gpus.count && rc == TVR_OK; ++i) {
    auto* g = static_cast<TvrGPU*>(room->gpus.array[i]);
    if (!g || g->occlude != block->occlusion_pass) continue;
    for (int32_t j = 0; j < wall_count(room) && rc == TVR_OK; ++j) {
      if (j == skip || !(room->wall_mask >> j & 1)) continue;
      TvrSegment* seg = itvrRenderRoomWallSegment(g, j);
      if (!seg) continue;
      pad->routing.gpu = g;
      pad->routing.segment = seg;
      // The mirrored drawing also runs with the lit-room kind, so skip == -1 is what keeps this
      // case to the direct view of the room.
      const bool over = block->pass_kind == TVR_PASS_ROOM_LIT && skip == -1 &&
                        (room->reflected >> j & 1);
      const int32_t kind = block->pass_kind;
      const uint32_t flags = block->pass_flags, word = block->pass_flags_word;
      if (over) {
        block->pass_kind = TVR_PASS_WALL_OVER;
        block->pass_flags = TVR_PASS_WALL_OVER;
        block->pass_flags_word |= 0x2;
      }
      rc = itvrGPURender(pad, g);
      // Put back before rc is looked at, so a failed wall does not leave the over-wall kind in the
      // state block.
      if (over) {
        block->pass_kind = kind;
        block->pass_flags = flags;
        block->pass_flags_word = word;
      }
    }
  }
  if (w->frame.layer == 0) visit(2);
  pad->routing.gpu = nullptr;
  pad->routing.segment = nullptr;
  return rc;
}

TvrStatus itvrRenderRoomDrawMirrored(TvrPad* pad, TvrViewref* ref, TvrRenderRoom* room,
                                     int32_t wall) {
  TvrRenderState* block = pad->current_block;
  TvrView* view = ref ? ref->view : nullptr;
  if (!block || !view) return TVR_FAILED;
  const int32_t kind = block->pass_kind;
  // The walls in the mirror are drawn with the lit-room kind; the caller's kind is restored on the
  // way out, whatever the status.
  block->pass_kind = TVR_PASS_ROOM_LIT;
  const int32_t spaces[4] = {TVR_SPACE_3DIMAGE, TVR_SPACE_CAMERA, TVR_SPACE_STUDIO,
                             TVR_SPACE_RENDER_ROOM};
  int32_t entered = 0;
  TvrStatus rc = TVR_OK;
  for (; entered < 3 && rc == TVR_OK; ++entered) {
    rc = itvrRenderContextEnterSpace(pad, spaces[entered], ref);
    // Leaves before the increment, so entered counts only spaces that were really entered and the
    // exit loop unwinds just those.
    if (rc != TVR_OK) break;
  }
  if (rc == TVR_OK && view->scene) {
    // The scene space is needed only while the lights are set up. It is left again before the room
    // space is entered, and so is not counted in entered.
    rc = itvrRenderContextEnterSpace(pad, TVR_SPACE_SCENE, ref);
    if (rc == TVR_OK) {
      itvrWindowSetupLights(pad->window, view);
      rc = itvrRenderContextExitSpace(pad, TVR_SPACE_SCENE);
    }
  } else if (rc == TVR_OK) {
    itvrWindowSetupLights(pad->window, view);
  }
  if (rc == TVR_OK) {
    rc = itvrRenderContextEnterSpace(pad, TVR_SPACE_RENDER_ROOM, ref);
    if (rc == TVR_OK) ++entered;
  }
  if (rc == TVR_OK) rc = itvrRenderRoomDrawWalls(pad, room, wall);
  while (entered > 0) itvrRenderContextExitSpace(pad, spaces[--entered]);
  block->pass_kind = kind;
  return rc;
}
