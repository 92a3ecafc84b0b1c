// Modelling-space placements and symbol references.
#include "tvr/tvrtoolkit/draw/tvr_msplace.h"

#include <algorithm>
#include <cmath>

#include "tvr/tvrtoolkit/core/tvr_object.h"
#include "tvr/tvrtoolkit/draw/tvr_pipe_int.h"
#include "tvr/tvrtoolkit/draw/tvr_playback.h"
#include "tvr/tvrtoolkit/activity/tvr_rstate.h"
#include "tvr/tvrtoolkit/scene/tvr_segment.h"
#include "tvr/tvrtoolkit/activity/tvr_space.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"

using namespace tvri_pipe;

namespace {

constexpr uint32_t kTargetPassBit = 0x10000;

// The target transform of a space: window identity, else the activity's
// document or picture record.
void target_of(TvrPad* pad, uint32_t space, TvrM4x3* out) {
  const TvrSpaceRecord* r = nullptr;
  if (space == static_cast<uint32_t>(TVR_SPACE_DOCUMENT)) r = itvrPadSpaceRecord(pad, TVR_KIND_DOCUMENT);
  else if (space != static_cast<uint32_t>(TVR_SPACE_WINDOW)) r = itvrPadSpaceRecord(pad, TVR_KIND_PICTURE);
  if (r) *out = r->matrix;
  else tvrM4x3Identity(out);
}

double scale_of(const TvrM4x3& m) {
  if (m.summary & TVR_SUMMARY_SCALE) return m.scale;
  const auto& a = m.matrix;
  return std::cbrt(std::fabs(a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                             a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                             a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0])));
}

// The perspective of the frame's view as its space record keeps it: the
// projection's inverse (window device units back to the camera's), the
// reference depth z0 that the projection leaves unscaled and the far end f
// of the record's depth range. Null inverse: a parallel view.
struct Perspective {
  const TvrM4x4* inverse = nullptr;
  double z0 = 0.0, f = 0.0;
};

Perspective perspective_of(TvrPad* pad) {
  Perspective p;
  const TvrSpaceFrame* fr = frame(pad);
  const TvrSpaceRecord* r = fr ? fr->record : nullptr;
  if (r && r->perspective) {
    p.inverse = &r->from_device;
    p.z0 = reference_depth(pad);
    p.f = r->box[4];
  }
  return p;
}

// M of a target placement over base B (inverse Bi); false when it has no
// size or no place (nothing can be drawn under it).
bool target_placement(TvrPad* pad, const TvrPlacementDesc* d, const TvrM4x3& B, const TvrM4x3& Bi,
                      const Perspective& view, TvrM4x3* M) {
  if (view.inverse && !(view.z0 != 0.0 && view.f != 0.0)) return false;
  TvrM4x3 T, TBi;
  target_of(pad, d->target_space, &T);
  tvrM4x3MultM4x3(&T, &Bi, &TBi);
  const TvrM4x3& A = d->alignment;
  const double s = A.summary ? scale_of(A) : 1.0;
  if (!(s != 0.0) || !std::isfinite(s)) return false;
  double O[3] = {A.matrix[3][0], A.matrix[3][1], A.matrix[3][2]};
  if (d->displace_in_target && !view.inverse) {
    tvrV1x3MultM4x3(O, &TBi, O);
  } else if (d->displace_in_target) {
    // Into window units, back through the projection to the camera's
    // units, then into the base: the inverse of the path drawing takes.
    double in_window[3], h[4];
    tvrV1x3MultM4x3(O, &T, in_window);
    tvrV1x3MultM4x4ToV1x4(in_window, view.inverse, h);
    if (!(h[3] != 0.0)) return false;
    for (int c = 0; c < 3; ++c) O[c] = h[c] / h[3];
    tvrV1x3MultM4x3(O, &Bi, O);
  }
  if (!std::isfinite(O[0]) || !std::isfinite(O[1]) || !std::isfinite(O[2])) return false;
  TvrM4x3 R;
  tvrM4x3Identity(&R);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) R.matrix[r][c] = (A.summary ? A.matrix[r][c] : (r == c)) / s;
  tvrM4x3ComputeData(&R, 1, 1.0);
  if (d->rotate_in_target) {
    TvrM4x3 RT;
    tvrM4x3MultM4x3(&R, &TBi, &RT);
    const double k = scale_of(RT);
    if (!(k != 0.0)) return false;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) R.matrix[r][c] = RT.matrix[r][c] / k;
  }
  double k = s;
  if (d->scale_in_target) {
    k = scale_of(T) * scale_of(Bi) * s;
    if (view.inverse) {
      // A target size holds at the reference depth; the projection shrinks
      // what lies deeper by z0 / z, so the size grows by the anchor's z / z0.
      double anchor[3];
      tvrV1x3MultM4x3(O, &B, anchor);
      k *= anchor[2] / view.z0;
    }
  }
  if (!(k != 0.0) || !std::isfinite(k)) return false;
  tvrM4x3Identity(M);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) M->matrix[r][c] = k * R.matrix[r][c];
  for (int c = 0; c < 3; ++c) M->matrix[3][c] = O[c];
  tvrM4x3ComputeData(M, 1, k);
  return true;
}

}  // namespace

TvrStatus itvrApplyMSSpec(TvrPad* pad, const TvrPlacementDesc* d) {
  TvrWindow* w = pad ? pad->window : nullptr;
  TvrSpaceFrame* f = w ? w->current_frame : nullptr;
  if (!f || !d) return TVR_OK;
  TvrRenderState* rs = state(pad);
  if (!rs->base_saved) {
    rs->base_matrix = f->modelling;
    rs->base_saved = 1;
    rs->base_inverse_saved = 0;
  }
  if (!rs->base_inverse_saved) {
    tvrM4x3Inverse(&rs->base_matrix, &rs->base_inverse);
    rs->base_inverse_saved = 1;
  }
  if (d->target_space == static_cast<uint32_t>(TVR_SPACE_NULL)) {
    rs->placed_elsewhere = 0;
    rs->pass_flags_word &= ~kTargetPassBit;
    if (d->alignment.summary) {
      rs->in_placement = 1;
      TvrM4x3 m;
      tvrM4x3MultM4x3(&d->alignment, &rs->base_matrix, &m);
      itvrRenderStateSetTransform(pad, &m, nullptr, 0);
    } else {
      rs->in_placement = 0;
      itvrRenderStateSetTransform(pad, &rs->base_matrix, &rs->base_inverse, 1);
    }
    return TVR_OK;
  }
  rs->in_placement = 1;
  rs->placed_elsewhere = 1;
  TvrM4x3 M, MB;
  if (!target_placement(pad, d, rs->base_matrix, rs->base_inverse, perspective_of(pad), &M)) {
    // No size: what follows is not drawn (the geometry handlers pass over
    // records while the bit is set).
    rs->pass_flags_word |= kTargetPassBit;
    return TVR_OK;
  }
  if (rs->pass_kind != 1 && !rs->no_mark)
    rs->pass_flags_word |= kTargetPassBit;
  else
    rs->pass_flags_word &= ~kTargetPassBit;
  tvrM4x3MultM4x3(&M, &rs->base_matrix, &MB);
  itvrRenderStateSetTransform(pad, &MB, nullptr, 0);
  return TVR_OK;
}

int itvrPrimMSSpecDisplay(void* record, void* pad) {
  return itvrApplyMSSpec(static_cast<TvrPad*>(pad), &static_cast<TvrPrimMsspec*>(record)->msspec);
}

int itvrPrimSymbolrefDisplay(void* record, void* activity) {
  auto* r = static_cast<TvrPrimSymbolRef*>(record);
  auto* pad = static_cast<TvrPad*>(activity);
  TvrWindow* w = pad ? pad->window : nullptr;
  TvrSpaceFrame* f = w ? w->current_frame : nullptr;
  auto* symbol = static_cast<TvrSegment*>(r->symbol);
  if (!f || !symbol) return 0;
  state(pad)->draw_marker = 0;
  const TvrPlacementDesc& d = r->propc;
  const bool in_symbol = f->space == TVR_SPACE_SYMBOL;
  const bool targeted = d.target_space != static_cast<uint32_t>(TVR_SPACE_NULL);
  if (!in_symbol) {
    // A target space places the symbol as a target-space placement would:
    // the frame must draw that mode, and it stays in force after it.
    if (!mode_drawn(pad, targeted ? 2 : modelling_mode(pad))) return 0;
    if (targeted) state(pad)->placed_elsewhere = 1;
  }
  TvrM4x3 M;
  if (in_symbol || !targeted) {
    if (d.alignment.summary) {
      tvrM4x3MultM4x3(&d.alignment, &f->modelling, &M);
    } else {
      M = f->modelling;
    }
  } else {
    if (!f->inverse_valid) {
      tvrM4x3Inverse(&f->modelling, &f->inverse);
      f->inverse_valid = 1;
    }
    TvrM4x3 P;
    if (!target_placement(pad, &d, f->modelling, f->inverse, perspective_of(pad), &P)) return 0;
    tvrM4x3MultM4x3(&P, &f->modelling, &M);
  }
  const double scale = scale_of(M);
  if (!(scale != 0.0) || !std::isfinite(scale)) return 0;
  // A refused entry (a full stack stops a symbol that reaches itself) leaves
  // nothing to exit.
  if (itvrRenderContextEnterSpace(pad, TVR_SPACE_SYMBOL, symbol) != TVR_OK) return 0;
  itvrRenderStateSetTransform(pad, &M, nullptr, 0);
  TvrSpaceFrame* inner = w->current_frame;
  const double t = inner->lod_threshold;
  const double dsize = 2.0 * scale * symbol->outline.bounding_radius;
  if (void* level = itvrSelectLodLevel(pad, symbol, 0, std::max(t * t, dsize * dsize)))
    itvrDisplayPrimData(pad, level);
  itvrRenderContextExitSpace(pad, TVR_SPACE_SYMBOL);
  return 0;
}

void itvrPrimMSSpecInstall() {
  if (TvrTypeInfo* row = tvrTypeRow(TVR_T_PRIM_MSSPEC)) {
    row->draw_handler = itvrPrimMSSpecDisplay;
    row->activity_visit_handler = itvrPrimMSSpecDisplay;
  }
  if (TvrTypeInfo* row = tvrTypeRow(TVR_T_PRIM_SYMBOLREF)) row->draw_handler = itvrPrimSymbolrefDisplay;
}
