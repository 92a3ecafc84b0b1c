// Studios and render rooms.
//
// Every view owns one studio (type 22) and one render room (type 125). The
// studio is the space between scene and cameras: its placement, and a
// derived placement that places the render room. With the room's follow
// switch set, a new studio placement moves the derived one along, so the
// room keeps its place relative to the studio. The render room is a box
// around the model whose six walls (0 and 1 the y sides, 2 and 3 the x
// sides, 4 and 5 the z sides; normals point into the room) can be drawn.
#pragma once

#include <cstdint>

#include "numerics/tvrmatrix.h"
#include "tvr/tvrtoolkit/core/tvr_object.h"
#include "tvr/tvrtoolkit/scene/tvr_propc.h"

struct TvrView;

struct TvrStudio {
  TvrHostedHeader hh;    // host: the view
  TvrPropContainer pc;
  TvrChildList gpus;
  TvrChildList hilites;
  TvrM4x3 placement;     // identity at creation
  TvrM4x3 derived;       // identity at creation
};

struct TvrRenderRoom {
  TvrHostedHeader hh;    // host: the view
  TvrPropContainer pc;
  TvrChildList gpus;     // the GPU's segment with id n carries wall n
  TvrChildList hilites;  // not a highlight owner; kept empty
  int16_t spare;
  int16_t two_walls;     // set: only walls 0 and 1 are used
  double box[6];         // min x, max x, min y, max y, min z, max z
  int32_t wall_mask;     // bit n: wall n in use
  int32_t reflected;     // bit n: the drawing adds a reflection of wall n
  int32_t selected_wall; // -1: none
  int32_t spare_word;
  int16_t follow;        // the derived placement follows the studio's
};

// ---- Studios ----
TvrStatus TvrStudioGetTransform(TvrStudio* studio, double* out);         // 12 doubles
TvrStatus TvrStudioGetDerivedTransform(TvrStudio* studio, double* out);  // 12 doubles
TvrStatus TvrStudioGetScale(TvrStudio* studio, double* out);
TvrStatus TvrStudioGetDerivedScale(TvrStudio* studio, double* out);
// 1009 when the matrix is refused; then nothing moves.
TvrStatus TvrStudioSetTransform(TvrStudio* studio, const double* placement);
TvrStatus TvrStudioSetDerivedTransform(TvrStudio* studio, const double* placement);
// Moves the derived placement with a new studio placement when the view's
// room follows: derived := derived x inverse(studio) x next.
TvrStatus itvrStudioUpdateDerived(TvrStudio* studio, const double* next);
TvrStatus itvrStudioCreate(TvrView* view, TvrStudio** out);
TvrStatus itvrStudioDelete(TvrStudio* studio);

// ---- Render rooms ----
// box: min x, min y, min z, then max x, max y, max z (the getter's order).
TvrStatus TvrRenderRoomSetBox(TvrRenderRoom* room, const double* box);
TvrStatus TvrRenderRoomGetColors(TvrRenderRoom* room, double* out);
TvrStatus TvrRenderRoomSetWallMask(TvrRenderRoom* room, int32_t mask);
TvrStatus TvrRenderRoomGetWallMask(TvrRenderRoom* room, int32_t* out);
TvrStatus TvrRenderRoomSetSelectedWall(TvrRenderRoom* room, int32_t wall);
TvrStatus TvrRenderRoomSetTwoWalls(TvrRenderRoom* room, int16_t value);
// A writing call (counts a change); out optional.
TvrStatus TvrRenderRoomGetTwoWalls(TvrRenderRoom* room, int16_t* out);
TvrStatus TvrRenderRoomSetFlag(TvrRenderRoom* room, int16_t value);  // the follow switch
TvrStatus TvrRenderRoomGetFlag(TvrRenderRoom* room, int16_t* out);   // out optional
// The plane (a, b, c, d) of wall 0-5, unit normal into the room; 1001 for
// another wall and for wall 2 while the two-wall switch is set.
TvrStatus itvrRenderRoomWallPlane(const TvrRenderRoom* room, int32_t wall, double* plane);
TvrStatus itvrRenderRoomCreate(TvrView* view, TvrRenderRoom** out);
TvrStatus itvrRenderRoomDelete(TvrRenderRoom* room);
