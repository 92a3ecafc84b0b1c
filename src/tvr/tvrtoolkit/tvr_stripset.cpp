// Display of tri-strip sets.
#include "tvr/tvrtoolkit/tvr_stripset.h"

#include "coretools/ctmemmgr/ctmemmgr.h"

#include "tvr/tvrtoolkit/tvr_object.h"
#include "tvr/tvrtoolkit/tvr_pipe.h"
#include "tvr/tvrtoolkit/tvr_pipe_int.h"
#include "tvr/tvrtoolkit/tvr_primattr.h"
#include "tvr/tvrtoolkit/tvr_primkinds.h"
#include "tvr/tvrtoolkit/tvr_window.h"

using namespace tvri_pipe;

namespace {

// Draws one tri-strip set through the activity's polygon operation. Sets with nothing to draw or
// fully culled drop out early; otherwise the record's arrays are unpacked into a local attribute
// block, missing colours are filled in, the sides are chosen and the block goes to draw_polygon.
// The display function answers 0 on every path, so a failed unpack simply draws nothing.
constexpr uint32_t kTargetPassBit = 0x10000;

// Set colours where a side brings none: the window's solid background for
// background-coloured sides, else the line colour.
void default_colors(const TvrWindow* w, uint32_t line, TvrStripAttributes* sa) {
  const bool solid = w && w->background_kind == 0;
  const uint32_t bg = w ? w->background_color : 0;
  // Here both sides share one colour and the function returns, so the per-side rules below never
  // see such a set.
  if (sa->directives & TVR_DIR_BACK_AS_FRONT) {
    if ((sa->directives & 0x10) && solid) {
      sa->directives ^= 0x30;
      sa->flags |= 0x600;
      sa->front_surface_color = sa->back_surface_color = bg;
    } else if (!(sa->directives & 0x10) && !(sa->directives & 0x4) && !(sa->flags & 0x228)) {
      sa->flags |= 0x600;
      sa->front_surface_color = sa->back_surface_color = line;
    }
    return;
  }
  if ((sa->directives & 0x10) && solid) {
    sa->directives &= ~0x10u;
    sa->flags |= 0x200;
    sa->front_surface_color = bg;
  } else if (!(sa->directives & 0x4) && !(sa->flags & 0x228)) {
    sa->flags |= 0x200;
    sa->front_surface_color = line;
  }
  if ((sa->directives & 0x20) && solid) {
    sa->directives &= ~0x20u;
    sa->flags |= 0x400;
    sa->back_surface_color = bg;
  } else if (!(sa->directives & 0x8) && !(sa->flags & 0x450)) {
    sa->flags |= 0x400;
    sa->back_surface_color = line;
  }
}

}  // namespace

int itvrPrimTriStripSetDisplay(void* record, void* activity) {
  auto* r = static_cast<TvrTriStripSet*>(record);
  auto* pad = static_cast<TvrPad*>(activity);
  TvrSpaceFrame* f = frame(pad);
  if (!f || (state(pad)->pass_flags_word & kTargetPassBit) || r->n_strips <= 0 ||
      !r->p_accum_set_size)
    return 0;
  uint32_t mask = device_mask(pad, f->clip_state);
  const uint32_t c = f->clip_state & TVR_PIPE_MASK_ALL;
  // Without clip bits or with an empty device mask there is nothing to cull against. The mask goes
  // in by address, and the value left in it decides the sides and reaches the draw call.
  if (c && mask) {
    int16_t culled = 0;
    itvrPipeCullSphere(pad, r->bounding_radius, r->bounding_center, 0, 0, 0, c, c, &mask, &culled);
    if (culled) return 0;
  }
  // The arrays are sized by the per-strip counts, not the running sums.
  int32_t n = 0;
  int32_t* counts = nullptr;
  // Zeroed because the failure path frees it even when the first call fails and nothing has filled
  // it.
  TvrStripAttributes sa{};
  const bool read = itvrPrimAttrArrayToCounts(r, &n, &counts, nullptr) == TVR_OK &&
                    itvrStripAttributesFromRecord(r, tvrTriStripOffsets(r), r->coloring_directives,
                                                  r->oa_bit_mask, n, counts, &sa) == TVR_OK;
  if (counts) rlsmem(counts);
  if (!read) {
    itvrStripAttributesFree(&sa);
    return 0;
  }
  default_colors(pad->window, static_cast<uint32_t>(f->attributes.color), &sa);
  // Edge arrays are not drawn with the surface.
  const uint32_t flags = sa.flags;
  sa.flags &= ~0x180u;
  // Sides: the record's own, or both when a front or user plane may open
  // the set.
  const bool two_sided = (r->tristripset_attribs & 0x2) != 0;
  // A side mask: 1 front, 2 back, 3 both, 0 draws nothing. Without attribute bit 0x2, real_faces 6
  // gives 6 & 3 = 2.
  const uint32_t d = !two_sided ? (r->real_faces & 3) : (mask & 0x555100) ? 3u : 1u;
  if (d) {
    uint32_t m = 0xfe73;
    if (d == 1) {
      m = 0xbe73;
      sa.flags &= ~0x450u;
    } else if (d == 2) {
      m = 0xde73;
      sa.flags &= ~0x228u;
    }
    TvrRenderState* rs = state(pad);
    const int32_t faces = rs->face_selection;
    // Set before both calls that receive the pad, and put back afterwards so the next primitive
    // keeps its own selection.
    rs->face_selection = static_cast<int32_t>(d);
    apply_attributes(pad, m);
    if (pad->ops.draw_polygon) pad->ops.draw_polygon(pad, r, &sa, mask);
    rs->face_selection = faces;
  }
  sa.flags = flags;
  itvrStripAttributesFree(&sa);
  return 0;
}

void itvrPrimTriStripSetInstall() {
  if (TvrTypeInfo* row = tvrTypeRow(TVR_T_PRIM_TRI_STRIP_SET_WITH_ATT))
    row->draw_handler = itvrPrimTriStripSetDisplay;
}
