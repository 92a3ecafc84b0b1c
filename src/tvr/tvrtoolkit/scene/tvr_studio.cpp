// Studios and render rooms.
#include "tvr/tvrtoolkit/scene/tvr_studio.h"

#include "numerics/tvrdmat.h"
#include "tvr/tvrtoolkit/appearance/tvr_light.h"
#include "tvr/tvrtoolkit/scene/tvr_view.h"
#include "tvr/tvrtoolkit/scene/tvr_view_int.h"

namespace {

// The overloads take the type code from the pointer's type, so studio and room functions share the
// same two names without mixing up their checks.
TvrStatus begin(TvrStudio* s) { return itvrObjectBeginChange(s, TVR_T_STUDIO); }
TvrStatus read(TvrStudio* s) { return itvrObjectCheckReadable(s, TVR_T_STUDIO); }
TvrStatus begin(TvrRenderRoom* r) { return itvrObjectBeginChange(r, TVR_T_RENDER_ROOM); }
TvrStatus read(TvrRenderRoom* r) { return itvrObjectCheckReadable(r, TVR_T_RENDER_ROOM); }

TvrStatus get_placement(TvrStudio* s, const TvrM4x3& m, double* out) {
  TvrStatus rc = read(s);
  if (rc != TVR_OK) return rc;
  if (!out) return TVR_NULL_OUTPUT;
  // The caller's array must hold the twelve doubles of a 4x3 matrix.
  tvrM4x3ToAppM4x3(&m, out);
  return TVR_OK;
}

TvrStatus get_scale(TvrStudio* s, const TvrM4x3& m, double* out) {
  TvrStatus rc = read(s);
  if (rc != TVR_OK) return rc;
  if (!out) return TVR_NULL_OUTPUT;
  *out = m.scale;
  return TVR_OK;
}

// Null when the host is not a view or the view has no room. itvrStudioUpdateDerived treats both as
// nothing to follow.
TvrRenderRoom* room_of(TvrStudio* s) {
  auto* view = static_cast<TvrView*>(s->hh.p_host_object);
  return itvrObjectIsA(view, TVR_T_VIEW) ? view->room : nullptr;
}

}  // namespace

// ---- Studios ----

TvrStatus itvrStudioCreate(TvrView* view, TvrStudio** out) {
  if (!out) return TVR_FAILED;
  *out = nullptr;
  void* made = nullptr;
  if (itvrViewObjectAlloc(sizeof(TvrStudio), TVR_T_STUDIO, &made) != TVR_OK) return TVR_FAILED;
  auto* s = static_cast<TvrStudio*>(made);
  // Only the link from studio to view is set here; the caller receives the studio through out and
  // has to store it in the view itself.
  s->hh.p_host_object = view;
  itvrContainerPartsInit(s, &s->pc, &s->gpus, &s->hilites);
  // Both placements start as identity, so there is no offset between them until one is set without
  // the other.
  tvrM4x3Identity(&s->placement);
  tvrM4x3Identity(&s->derived);
  *out = s;
  return TVR_OK;
}

TvrStatus itvrStudioDelete(TvrStudio* studio) {
  if (!studio) return TVR_FAILED;
  // The parts go first, and if they cannot be released the studio is left allocated and the light
  // manager is not told.
  if (itvrContainerPartsRelease(&studio->pc, &studio->gpus, &studio->hilites) != TVR_OK)
    return TVR_FAILED;
  // This must come before the free, while the address still belongs to this studio.
  itvrLightMgrForgetParent(studio);
  void* h = studio;
  return itvrObjectFree(&h) == TVR_OK ? TVR_OK : TVR_FAILED;
}

TvrStatus TvrStudioGetTransform(TvrStudio* studio, double* out) {
  // The conditional yields a temporary copy, or an empty matrix for a null studio, so nothing is
  // read through null before get_placement makes its check.
  return get_placement(studio, studio ? studio->placement : TvrM4x3{}, out);
}
TvrStatus TvrStudioGetDerivedTransform(TvrStudio* studio, double* out) {
  return get_placement(studio, studio ? studio->derived : TvrM4x3{}, out);
}
TvrStatus TvrStudioGetScale(TvrStudio* studio, double* out) {
  return get_scale(studio, studio ? studio->placement : TvrM4x3{}, out);
}
TvrStatus TvrStudioGetDerivedScale(TvrStudio* studio, double* out) {
  return get_scale(studio, studio ? studio->derived : TvrM4x3{}, out);
}

// Carries the derived placement along when the placement changes, by combining derived, the
// inverse of the old placement and next. The offset between the two is kept: with pure shifts
// along x, placement 2, derived 5 and next 4 give a new derived shift of 7.
TvrStatus itvrStudioUpdateDerived(TvrStudio* studio, const double* next) {
  if (!studio || !next) return TVR_FAILED;
  TvrRenderRoom* room = room_of(studio);
  if (!room || !room->follow) return TVR_OK;
  double d[12], s[12], s_inv[12], t[12], result[12];
  tvrM4x3ToAppM4x3(&studio->derived, d);
  tvrM4x3ToAppM4x3(&studio->placement, s);
  // A placement without an inverse gives no offset to carry over, so the function stops before
  // derived is touched.
  if (tvrDMatrix43Inverse(s, s_inv) != 0) return TVR_FAILED;
  tvrDMatrix43MultDMatrix43(d, s_inv, t);
  tvrDMatrix43MultDMatrix43(t, next, result);
  // The result is converted into a local first, so a refused matrix leaves the derived placement
  // unchanged.
  TvrM4x3 m;
  if (tvrAppM4x3ToM4x3(result, &m) != TVR_OK) return TVR_FAILED;
  studio->derived = m;
  return TVR_OK;
}

TvrStatus TvrStudioSetTransform(TvrStudio* studio, const double* placement) {
  TvrStatus rc = begin(studio);
  if (rc != TVR_OK) return rc;
  if (!placement) return TVR_NULL_OUTPUT;
  // The matrix is checked before the derived placement follows it, so a
  // refused matrix moves nothing.
  TvrM4x3 m;
  if (tvrAppM4x3ToM4x3(placement, &m) != TVR_OK) return TVR_INVALID;
  // This has to run while studio->placement still holds the old matrix. After the assignment the
  // inverse would cancel the new placement and derived would never move.
  itvrStudioUpdateDerived(studio, placement);
  studio->placement = m;
  return TVR_OK;
}

TvrStatus TvrStudioSetDerivedTransform(TvrStudio* studio, const double* placement) {
  TvrStatus rc = begin(studio);
  if (rc != TVR_OK) return rc;
  if (!placement) return TVR_NULL_OUTPUT;
  TvrM4x3 m;
  if (tvrAppM4x3ToM4x3(placement, &m) != TVR_OK) return TVR_INVALID;
  // Set directly, whatever the room's follow flag says, and the placement stays put. The offset
  // made this way is what later TvrStudioSetTransform calls preserve while following is on.
  studio->derived = m;
  return TVR_OK;
}

// ---- Render rooms ----

TvrStatus itvrRenderRoomCreate(TvrView* view, TvrRenderRoom** out) {
  if (!out) return TVR_FAILED;
  *out = nullptr;
  void* made = nullptr;
  if (itvrViewObjectAlloc(sizeof(TvrRenderRoom), TVR_T_RENDER_ROOM, &made) != TVR_OK)
    return TVR_FAILED;
  auto* r = static_cast<TvrRenderRoom*>(made);
  r->hh.p_host_object = view;
  itvrContainerPartsInit(r, &r->pc, &r->gpus, &r->hilites);
  // The box is stored as low and high per axis, at 2 * axis and 2 * axis + 1. It starts as a unit
  // cube around the origin.
  for (int axis = 0; axis < 3; ++axis) {
    r->box[2 * axis] = -0.5;
    r->box[2 * axis + 1] = 0.5;
  }
  // Walls are numbered 0 to 5, so -1 stands for no selection.
  r->selected_wall = -1;
  *out = r;
  return TVR_OK;
}

TvrStatus itvrRenderRoomDelete(TvrRenderRoom* room) {
  if (!room) return TVR_FAILED;
  if (itvrContainerPartsRelease(&room->pc, &room->gpus, &room->hilites) != TVR_OK)
    return TVR_FAILED;
  itvrLightMgrForgetParent(room);
  void* h = room;
  return itvrObjectFree(&h) == TVR_OK ? TVR_OK : TVR_FAILED;
}

TvrStatus TvrRenderRoomSetBox(TvrRenderRoom* room, const double* box) {
  TvrStatus rc = begin(room);
  if (rc != TVR_OK) return rc;
  if (!box) return TVR_NULL_OUTPUT;
  // The input is a minimum corner followed by a maximum corner and is regrouped by axis: 0, 0, 0,
  // 4, 3, 2 is stored as 0, 4, 0, 3, 0, 2. The corners are not ordered here, so the caller must
  // pass them the right way round.
  for (int axis = 0; axis < 3; ++axis) {
    room->box[2 * axis] = box[axis];
    room->box[2 * axis + 1] = box[axis + 3];
  }
  return TVR_OK;
}

TvrStatus TvrRenderRoomGetColors(TvrRenderRoom* room, double* out) {
  TvrStatus rc = read(room);
  if (rc != TVR_OK) return rc;
  if (!out) return TVR_NULL_OUTPUT;
  // Hands back the room's box, regrouped into the two corners that TvrRenderRoomSetBox takes.
  for (int axis = 0; axis < 3; ++axis) {
    out[axis] = room->box[2 * axis];
    out[axis + 3] = room->box[2 * axis + 1];
  }
  return TVR_OK;
}

TvrStatus TvrRenderRoomSetWallMask(TvrRenderRoom* room, int32_t mask) {
  TvrStatus rc = begin(room);
  if (rc != TVR_OK) return rc;
  room->wall_mask = mask;
  return TVR_OK;
}

TvrStatus TvrRenderRoomGetWallMask(TvrRenderRoom* room, int32_t* out) {
  TvrStatus rc = read(room);
  if (rc != TVR_OK) return rc;
  if (!out) return TVR_NULL_OUTPUT;
  *out = room->wall_mask;
  return TVR_OK;
}

TvrStatus TvrRenderRoomSetSelectedWall(TvrRenderRoom* room, int32_t wall) {
  TvrStatus rc = begin(room);
  if (rc != TVR_OK) return rc;
  room->selected_wall = wall;
  return TVR_OK;
}

TvrStatus TvrRenderRoomSetTwoWalls(TvrRenderRoom* room, int16_t value) {
  TvrStatus rc = begin(room);
  if (rc != TVR_OK) return rc;
  // A nonzero value makes itvrRenderRoomWallPlane refuse wall 2.
  room->two_walls = value;
  return TVR_OK;
}

TvrStatus TvrRenderRoomGetTwoWalls(TvrRenderRoom* room, int16_t* out) {
  TvrStatus rc = begin(room);
  if (rc != TVR_OK) return rc;
  if (out) *out = room->two_walls;
  return TVR_OK;
}

TvrStatus TvrRenderRoomSetFlag(TvrRenderRoom* room, int16_t value) {
  TvrStatus rc = begin(room);
  if (rc != TVR_OK) return rc;
  // Turning this on moves nothing by itself; it takes effect at the next TvrStudioSetTransform on
  // a studio of the same view.
  room->follow = value;
  return TVR_OK;
}

TvrStatus TvrRenderRoomGetFlag(TvrRenderRoom* room, int16_t* out) {
  TvrStatus rc = read(room);
  if (rc != TVR_OK) return rc;
  if (out) *out = room->follow;
  return TVR_OK;
}

TvrStatus itvrRenderRoomWallPlane(const TvrRenderRoom* room, int32_t wall, double* plane) {
  if (!room || !plane) return TVR_FAILED;
  // A refused wall leaves plane unwritten, so callers must test the result before using it.
  if (wall < 0 || wall > 5 || (wall == 2 && room->two_walls)) return TVR_FAILED;
  int axis = wall < 2 ? 1 : (wall < 4 ? 0 : 2);  // walls 0, 1 on y; 2, 3 on x; 4, 5 on z
  bool low_side = wall % 2 == 0;
  for (int i = 0; i < 3; ++i) plane[i] = 0.0;
  // The normal points into the room, so normal times point plus plane[3] is zero on the wall and
  // positive inside. In the default box, wall 0 gives 0, 1, 0, 0.5 and wall 3 gives -1, 0, 0, 0.5;
  // the centre lies 0.5 inside both.
  plane[axis] = low_side ? 1.0 : -1.0;
  plane[3] = low_side ? -room->box[2 * axis] : room->box[2 * axis + 1];
  return TVR_OK;
}
