// Render-room passes of a view: which mirror reflections, lit room and
// projected shadows a view pass draws (wall planes: tvr_studio.h).
//
// Whether a wall faces the camera with a reflecting surface and which
// lights throw a shadow on it is the window-light layer's answer, asked
// through the hook table below; without it no mirror or shadow pass is
// listed.
#pragma once

#include <cstdint>

#include "tvr/tvrtoolkit/core/tvr_status.h"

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

// Pass kinds set while parts of a pass are drawn.
enum {
  TVR_PASS_MARK_MIRROR = 256,     // the mirror wall marked
  TVR_PASS_MARK_SHADOW = 512,     // the shadow wall marked
  TVR_PASS_WALL_OVER = 1024,      // the mirror wall over its reflection
  TVR_PASS_TEXTURED = 2048,       // deferred textured segments
};

// The segment of a room GPU that carries the wall (its id), or null.
struct TvrSegment;
TvrSegment* itvrRenderRoomWallSegment(TvrGPU* gpu, int32_t wall);
// The room's wall GPUs of the current occlusion pass, wall by wall, each
// routed to its wall's segment; skip: a wall left out, or -1. In a lit-room
// pass without a skipped wall, mirror walls are drawn as walls over their
// reflection. The first failure's status.
TvrStatus itvrRenderRoomDrawWalls(TvrPad* pad, TvrRenderRoom* room, int32_t skip);
// The room seen in the mirror wall: every other wall, lit, in the spaces
// down to the room (all left again).
struct TvrViewref;
TvrStatus itvrRenderRoomDrawMirrored(TvrPad* pad, TvrViewref* ref, TvrRenderRoom* room,
                                     int32_t wall);
