// Render-room passes of a view: which mirror reflections, lit room and
// projected shadows a view pass draws (wall planes: tvr_studio.h).
//
// Whether a wall faces the camera with a reflecting surface and which
// lights throw a shadow on it is the window-light layer's answer, asked
// through the hook table below; without it no mirror or shadow pass is
// listed.
#pragma once

#include <cstdint>

#include "tvr/tvrtoolkit/tvr_status.h"

struct TvrPad;
struct TvrView;
struct TvrGPU;
struct TvrRenderRoom;

enum TvrPassKind {
  TVR_PASS_NORMAL = 1,
  TVR_PASS_MIRROR = 2,
  TVR_PASS_SHADOW = 4,
  TVR_PASS_ROOM_DEPTH = 8,
  TVR_PASS_ROOM_LIT = 16,
};

struct TvrRenderPass {
  int32_t kind;
  TvrGPU* gpu;
  int32_t wall;  // -1 none
  void* light;
};

struct TvrRoomLightHooks {
  // 0 when the wall faces the camera with a reflecting surface.
  TvrStatus (*mirror_wall)(TvrPad* pad, TvrView* view, TvrGPU* gpu, int32_t wall);
  // 0 when the wall faces the camera.
  TvrStatus (*wall_faces_camera)(TvrPad* pad, TvrView* view, int32_t wall);
  // The lights that throw a shadow on the wall, written to out (at most
  // max); answers their number.
  int32_t (*shadow_lights)(TvrPad* pad, TvrView* view, int32_t wall, void** out, int32_t max);
};
void itvrRenderRoomSetLightHooks(const TvrRoomLightHooks* hooks);  // null clears

// The pass list of the view's render room; always ending in a normal pass.
// *list is a getmem block the caller frees with rlsmem. 1001 without a
// room or memory.
TvrStatus itvrRenderRoomBuildPasses(TvrPad* pad, TvrView* view, int32_t* count,
                                    TvrRenderPass** list);
