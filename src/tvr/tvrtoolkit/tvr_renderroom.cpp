// Render-room passes.
#include "tvr/tvrtoolkit/tvr_renderroom.h"

#include <vector>

#include "coretools/ctmemmgr/ctmemmgr.h"
#include "tvr/tvrtoolkit/tvr_gpu.h"
#include "tvr/tvrtoolkit/tvr_pad.h"
#include "tvr/tvrtoolkit/tvr_studio.h"
#include "tvr/tvrtoolkit/tvr_view.h"
#include "tvr/tvrtoolkit/tvr_window.h"

namespace {

// Starts with null hooks; each kind of pass checks the hooks it needs before it is listed.
TvrRoomLightHooks g_lights;
const int32_t kMaxShadowLights = 8;

// The room record's switch keeps walls 0 and 1 only.
int32_t wall_count(const TvrRenderRoom* room) { return room->two_walls ? 2 : 6; }

}  // namespace

// The table is copied, so the caller's struct need not outlive the call.
void itvrRenderRoomSetLightHooks(const TvrRoomLightHooks* hooks) {
  g_lights = hooks ? *hooks : TvrRoomLightHooks{};
}

TvrStatus itvrRenderRoomBuildPasses(TvrPad* pad, TvrView* view, int32_t* count,
                                    TvrRenderPass** list) {
  *count = 0;
  *list = nullptr;
  TvrRenderRoom* room = view ? view->room : nullptr;
  if (!room) return TVR_FAILED;
  TvrWindow* w = pad->window;
  // Only the first two entries are searched, and the first enabled one of type 1 wins. Without it
  // neither mirror nor shadow passes are listed.
  TvrGPU* wall_gpu = nullptr;
  for (int32_t i = 0; i < room->gpus.count && i < 2 && !wall_gpu; ++i) {
    auto* g = static_cast<TvrGPU*>(room->gpus.array[i]);
    if (g && g->gpu_type == 1 && g->enabled) wall_gpu = g;
  }
  // Cleared on each build, so walls mirrored in an earlier pass list do not linger.
  room->reflected = 0;
  std::vector<TvrRenderPass> passes;
  const bool extra = pad->activity != TVR_ACTIVITY_VISIT && w && w->frame.layer != 1;
  if (extra) {
    // The range test comes first because selected_wall is used unchecked below. A mask of 5 admits
    // walls 0 and 2.
    auto exists = [&](int32_t j) { return j >= 0 && j < 6 && (room->wall_mask >> j & 1); };
    // Mode 1 visits the selected wall, mode 2 each wall of the room, and other modes none.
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
        room->reflected |= 1 << j;
      });
    }
    // Needs only a non-empty list, not an enabled wall entry.
    if (room->gpus.count > 0) passes.push_back({TVR_PASS_ROOM_LIT, nullptr, -1, nullptr});
    if (wall_gpu && g_lights.wall_faces_camera && g_lights.shadow_lights) {
      walls(w->shadow_mode, [&](int32_t j) {
        if (!exists(j) || g_lights.wall_faces_camera(pad, view, j) != TVR_OK) return;
        void* lights[kMaxShadowLights];
        int32_t n = g_lights.shadow_lights(pad, view, j, lights, kMaxShadowLights);
        // The second bound keeps the loop inside lights if the hook answers more than it was
        // allowed to write.
        for (int32_t k = 0; k < n && k < kMaxShadowLights; ++k)
          passes.push_back({TVR_PASS_SHADOW, wall_gpu, j, lights[k]});
      });
    }
    // Shadow passes are added last, so looking at the final entry tells whether there are any; one
    // depth pass then follows them all.
    if (!passes.empty() && passes.back().kind == TVR_PASS_SHADOW)
      passes.push_back({TVR_PASS_ROOM_DEPTH, nullptr, -1, nullptr});
  }
  passes.push_back({TVR_PASS_NORMAL, nullptr, -1, nullptr});
  auto* out = static_cast<TvrRenderPass*>(getmem(static_cast<int>(passes.size() * sizeof(TvrRenderPass))));
  // Count and list still hold the 0 and null set at the top.
  if (!out) return TVR_FAILED;
  for (size_t i = 0; i < passes.size(); ++i) out[i] = passes[i];
  *count = static_cast<int32_t>(passes.size());
  *list = out;
  return TVR_OK;
}
