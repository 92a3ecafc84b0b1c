// Text-attribute and image-reference display, multi-polyline set-up.
#include "tvr/tvrtoolkit/text/tvr_primdisp_text.h"

#include "numerics/bbox.h"
#include "basictk/report/dbg_err.h"
#include "tvr/tvrtoolkit/core/tvr_object.h"
#include "tvr/tvrtoolkit/draw/tvr_pipe_int.h"
#include "tvr/tvrtoolkit/scene/tvr_prim.h"
#include "tvr/tvrtoolkit/draw/tvr_primdisp.h"
#include "tvr/tvrtoolkit/scene/tvr_primkinds.h"
#include "tvr/tvrtoolkit/activity/tvr_rstate.h"
#include "tvr/tvrtoolkit/core/tvr_session.h"
#include "tvr/tvrtoolkit/draw/tvr_stripset.h"
#include "tvr/tvrtoolkit/text/tvr_text.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"

using namespace tvri_pipe;

namespace {
// Connects text and image records to drawing. Attribute handlers draw nothing: they pass one
// record's value to the render state, so an attribute has to be walked before the text it should
// affect. The text handler then strokes its string through the pad's window, using the current
// space frame's attributes. An image goes either to the device or to its tri-strip, and stroked
// polylines are wrapped in a temporary record for the multi-polyline display. The install function
// at the end enters the handlers in the type rows, from where a walk reaches them by kind.
TvrPad* pad_of(void* p) { return static_cast<TvrPad*>(p); }
double value_of(void* r) { return static_cast<TvrPrimDouble*>(r)->value; }
int16_t switch_of(void* r) { return static_cast<TvrPrimSwitch*>(r)->value; }
}  // namespace

int itvrPrimTextDisplay(void* record, void* activity) {
  auto* r = static_cast<TvrPrimText*>(record);
  TvrPad* pad = pad_of(activity);
  TvrRenderState* rs = state(pad);
  // Bit 0 is the one pass flag text accepts: a word of 0 or 1 goes on, 2 or 3 returns. The frame
  // test must also stay ahead of the classes_visible read below.
  if ((rs->pass_flags_word & ~0x1u) || !frame(pad) || !r->text_string) return 0;
  // Cleared before the visibility test, so text in a hidden class still resets the marker, while a
  // skipped pass leaves it untouched.
  rs->draw_marker = 0;
  if (!frame(pad)->classes_visible) return 0;
  // Text is drawn flat and opaque.
  set_blend_mode(rs, 0);
  apply_attributes(pad, 0x1673);
  mark_drawn(pad);
  // Stroking advances its position: the record keeps its start point.
  double at[3] = {r->start_point[0], r->start_point[1], r->start_point[2]};
  // Two null outputs select drawing instead of collecting polylines. The stroke's status is not
  // passed on; the handler returns 0 either way.
  itvrStrokeText(pad->window, r->text_string, at, nullptr, nullptr);
  return 0;
}
int itvrPrimTextFontDisplay(void* r, void* p) {
  itvrRenderStateSetFont(pad_of(p), static_cast<TvrFont*>(static_cast<TvrPrimObjectRef*>(r)->object));
  return 0;
}
int itvrPrimTextHeightDisplay(void* r, void* p) {
  itvrRenderStateSetTextHeight(pad_of(p), value_of(r));
  return 0;
}
// Thickness travels with the space it is measured in, so both are set in one call.
int itvrPrimTextThicknessDisplay(void* r, void* p) {
  auto* t = static_cast<TvrPrimThickness*>(r);
  itvrRenderStateSetTextThickness(pad_of(p), t->thickness, t->space);
  return 0;
}
int itvrPrimTextRotangleDisplay(void* r, void* p) {
  itvrRenderStateSetTextRotAngle(pad_of(p), value_of(r));
  return 0;
}
int itvrPrimTextSlantangleDisplay(void* r, void* p) {
  itvrRenderStateSetTextSlantAngle(pad_of(p), value_of(r));
  return 0;
}
int itvrPrimTextWidthfactorDisplay(void* r, void* p) {
  itvrRenderStateSetTextWidthFactor(pad_of(p), value_of(r));
  return 0;
}
int itvrPrimTextMirroredDisplay(void* r, void* p) {
  itvrRenderStateSetTextMirrored(pad_of(p), switch_of(r));
  return 0;
}
int itvrPrimTextUnderlinedDisplay(void* r, void* p) {
  itvrRenderStateSetTextUnderlined(pad_of(p), switch_of(r));
  return 0;
}

int itvrPrimImagerefDisplay(void* record, void* activity) {
  auto* r = static_cast<TvrPrimImageref*>(record);
  TvrPad* pad = pad_of(activity);
  // Unlike text, an image is skipped for this one bit alone; other pass flags let it through.
  if (state(pad)->pass_flags_word & 0x10000u) return 0;
  state(pad)->draw_marker = 0;
  TvrSpaceFrame* f = frame(pad);
  if (f && f->space == TVR_SPACE_WINDOW && pad->caps.draws_images) {
    // The device writes the image's pixels itself at the origin.
    TvrRenderState* rs = state(pad);
    set_blend_mode(rs, 0);
    apply_attributes(pad, 0x1673);
    const double origin[3] = {r->origin[0], r->origin[1], r->origin[2]};
    // Once this branch is taken there is no fallback to the tri-strip: a device without draw_image
    // draws nothing and reports TVR_OK.
    return pad->ops.draw_image ? pad->ops.draw_image(pad, r->p_image, origin, r->sub_rectangle)
                               : TVR_OK;
  }
  if (r->tristrip) {
    // Both sides get the image's surfprop, so the strip does not depend on which side faces the
    // viewer.
    itvrRenderStateSetFrontSurfprop(pad, static_cast<TvrSurfprop*>(r->surfprop));
    itvrRenderStateSetBackSurfprop(pad, static_cast<TvrSurfprop*>(r->surfprop));
    return itvrPrimTriStripSetDisplay(r->tristrip, pad);
  }
  tvrSetStatus(TVR_FAILED_WITH_MESSAGE, "No Tristrip for image - aborting display");
  return 0;
}

// Points are packed without gaps: counts {3, 2} with polylines 2 means five points, 15 floats. The
// arrays are borrowed, not copied, and must stay valid during the call.
int itvrPrimMultiPolylineSetupAndDisplay(TvrPad* pad, const uint32_t* counts, int32_t polylines,
                                         const float* points) {
  if (!pad || !counts || !points || polylines <= 0) return 0;
  const uint32_t word = state(pad)->pass_flags_word;
  // Leaves 0x01, 0x02 and 0x10 as the permitted bits: 0x13 draws, 0x04 or 0x100 returns.
  if (word > 255 || (word & 0xec)) return 0;
  TvrPrimMultiPolyline r{};
  r.obj_type = TVR_T_PRIM_MULTI_POLYLINE;
  r.size = sizeof r;
  r.n_spans = static_cast<uint32_t>(polylines);
  r.span = const_cast<uint32_t*>(counts);
  r.pts = const_cast<float*>(points);
  // The box is worked out from span and pts, so those are filled in first; the bounding sphere
  // then comes from the box.
  double box[6];
  itvrPrimMultiPolylineBox(&r, box);
  itvrDBoxCenterRadius(box, r.bounding_center, &r.bounding_radius);
  if (itvrPrimMultiPolylineDisplay(&r, pad) != 0)
    dbg_err_crash("itvrPrimMultiPolylineSetupAndDisplay", "failed to display text polyline");
  return 0;
}

// A kind without a type row is skipped silently. Attribute kinds get the same function for drawing
// and visiting, so both walks apply attribute changes alike.
void itvrPrimTextDisplayInstall() {
  struct Row {
    int32_t kind;
    TvrPrimActivityHandler fn;
  };
  const Row rows[] = {
      {TVR_T_PRIM_TEXT_FONT, itvrPrimTextFontDisplay},
      {TVR_T_PRIM_TEXT_HEIGHT, itvrPrimTextHeightDisplay},
      {TVR_T_PRIM_TEXT_THICKNESS, itvrPrimTextThicknessDisplay},
      {TVR_T_PRIM_TEXT_ROTANGLE, itvrPrimTextRotangleDisplay},
      {TVR_T_PRIM_TEXT_SLANTANGLE, itvrPrimTextSlantangleDisplay},
      {TVR_T_PRIM_TEXT_WIDTHFACTOR, itvrPrimTextWidthfactorDisplay},
      {TVR_T_PRIM_TEXT_MIRRORED, itvrPrimTextMirroredDisplay},
      {TVR_T_PRIM_TEXT_UNDERLINED, itvrPrimTextUnderlinedDisplay},
      {TVR_T_PRIM_IMAGEREF, itvrPrimImagerefDisplay},
  };
  for (const Row& r : rows)
    if (TvrTypeInfo* row = tvrTypeRow(r.kind)) {
      row->draw_handler = r.fn;
      // Images (and text, below) have no visit handler: a visit or export
      // walk passes them by.
      if (r.kind != TVR_T_PRIM_IMAGEREF) row->activity_visit_handler = r.fn;
    }
  if (TvrTypeInfo* row = tvrTypeRow(TVR_T_PRIM_TEXT)) row->draw_handler = itvrPrimTextDisplay;
}
