// The render state: setters with their change bits, derived matrices,
// surface properties, textures and class masks.
#include "tvr/tvrtoolkit/activity/tvr_rstate.h"

#include <cmath>
#include <cstring>

#include "tvr/tvrtoolkit/appearance/tvr_appearance.h"
#include "tvr/tvrtoolkit/appearance/tvr_colorref.h"
#include "tvr/tvrtoolkit/scene/tvr_document.h"
#include "tvr/tvrtoolkit/scene/tvr_linepattern.h"
#include "tvr/tvrtoolkit/scene/tvr_linestyle.h"
#include "tvr/tvrtoolkit/core/tvr_session.h"
#include "tvr/tvrtoolkit/appearance/tvr_surfprop.h"
#include "tvr/tvrtoolkit/appearance/tvr_texplace.h"
#include "tvr/tvrtoolkit/appearance/tvr_texture.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"

namespace {

// Keeps the current space frame's attributes in step with the render block that describes them to
// the device. A setter first fetches window, frame and block through state_of, drops a value that
// matches the present one, then stores it, raises change bits and may tell the visit callbacks.
// Surface properties fan out into alpha, material colours and texture layers, while line width and
// point size share one conversion. The Update functions rebuild matrices, clip planes and eye data
// from the frame's modelling matrix and space record when their stale bit is up. Applying or
// restoring a whole frame runs mostly through the same setters. This tolerance absorbs rounding in
// scale and text comparisons.
constexpr double kEps = 0.00001;

struct State {
  TvrWindow* w;
  TvrSpaceFrame* f;
  TvrRenderState* b;
};
// Fills s only when window, current frame and block are all present; on false s is left unset, so
// callers must return before touching it.
bool state_of(TvrPad* pad, State* s) {
  if (!pad || !pad->window || !pad->window->current_frame || !pad->current_block) return false;
  *s = State{pad->window, pad->window->current_frame, pad->current_block};
  return true;
}

// Null while client output is off, which turns the callback steps of the setters into no-ops.
TvrVisitCallbacks* visit_of(const TvrWindow* w) {
  return w->client_output ? w->visit_callbacks : nullptr;
}
// The data pointer of word 0 serves as client data for whichever callback is called. v must not be
// null here; callers reach it only after visit_fn has given a function.
void* client_of(const TvrVisitCallbacks* v) { return v->words[0].data; }
template <typename Fn>
Fn visit_fn(const TvrVisitCallbacks* v, int word) {
  // The table holds untyped function pointers, so Fn has to match the signature of that word
  // exactly. A null table gives a null function, which callers test before calling.
  return v ? reinterpret_cast<Fn>(v->words[word].fn) : nullptr;
}

// A width, size or style scale given in a space below the window carries
// the window's view-map scale, below the document also the picture's.
double scale_by_space(TvrPad* pad, double value, int32_t space) {
  // The two factors add up through the comparisons: with a view-map scale of 2 and a picture scale
  // of 0.5, a value of 3 stays 3 in window space, becomes 6 in document space and 3 again below
  // it.
  if (space < TVR_SPACE_WINDOW) value *= pad->window->view_map.scale;
  if (space < TVR_SPACE_DOCUMENT && pad->picture_view_ref)
    value *= static_cast<TvrViewref*>(pad->picture_view_ref)->viewport.scale;
  return value;
}
double pixels_of(const TvrWindow* w, double units) {
  double px = 0.0;
  // The same length is passed for both axes and only the x result is taken.
  itvrWindowUnitsToPixels(w, units, units, &px, nullptr);
  return px;
}

// A channel of a material colour with its intensity, as the low byte.
uint32_t pack_material(const double* rgb, double intensity) {
  // Red lands in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, the same layout in which the
  // colour callback unpacks its word.
  return itvrColorChannel(rgb[0] * intensity) << 16 | itvrColorChannel(rgb[1] * intensity) << 8 |
         itvrColorChannel(rgb[2] * intensity);
}

// The bit is raised only on a real difference, so setting the same value again sends nothing to
// the device.
void set_device_int(int32_t* field, int32_t value, TvrRenderState* b, uint32_t bit) {
  if (*field != value) {
    *field = value;
    b->device_change_bits |= bit;
  }
}
// Compared exactly, without the tolerance: even a tiny change of an alpha or reflection reaches
// the device.
void set_device_double(double* field, double value, TvrRenderState* b, uint32_t bit) {
  if (*field != value) {
    *field = value;
    b->device_change_bits |= bit;
  }
}

// Stores the style in the frame as it was given, and a scaled copy in the block's line attributes.
// Besides the style setter, the width setter calls this when the too-wide flag flips, because that
// flag decides the unit of the dash lengths.
void linestyle_apply(TvrPad* pad, const State& s, TvrLinestyle* style, int32_t space) {
  TvrFrameAttributes& a = s.f->attributes;
  // A null style means the solid one. That lookup may itself give null, hence the further tests of
  // style below.
  if (!style) style = itvrLinestyleSolid();
  bool dashed = style && itvrLinestyleIsSolid(style) != 1;
  int16_t in_units = 0;
  double scale = 1.0;
  if (!dashed) {
    // Space has no effect on a solid line, so it is normalised; otherwise the same solid style
    // given in another space would count as a change.
    space = TVR_SPACE_WINDOW;
  } else {
    // Dashes stay in window units when the line level is low, the style asks for software dashing
    // or the line is too wide; in the other cases they are turned into pixels.
    in_units = pad->caps.line_level <= 2 || style->linestyle_by_software == 1 || a.line_too_wide;
    scale = scale_by_space(pad, 1.0, space);
  }
  // The change count is compared along with the pointer, so a style object whose count has moved
  // on is applied again although the pointer is the same.
  int32_t revision = style ? style->hdr.change_count : 0;
  if (a.line_style == style && a.line_style_revision == revision && a.line_style_space == space &&
      a.line_style_window_units == in_units && std::fabs(scale - a.line_style_scale) < kEps)
    return;
  s.f->change_bits |= TVR_FC_LINESTYLE;
  a.line_style = style;
  a.line_style_revision = revision;
  a.line_style_space = space;
  a.line_style_window_units = in_units;
  a.line_style_scale = scale;
  // The frame has already kept the scale without the pixel factor, which is what the comparison
  // above needs next time. With a scale of 2 and 3 pixels per unit, a dash of 4 becomes 24 pixels,
  // or 8 when it stays in window units.
  if (!in_units) scale *= pixels_of(s.w, 1.0);
  itvrLineAttributesSetLinestyle(&s.b->line, style);
  TvrLinestyle& copy = s.b->line.linestyle;
  // Scaling works on the lengths just set in the block, so the call above has to come first;
  // repeating only this part would scale them twice.
  s.b->line.seg_info.pattern_length *= scale;
  s.b->line.seg_info.span_length *= scale;
  for (int32_t i = 0; i < copy.dash_count && i < TVR_LINESTYLE_MAX_DASHES; ++i)
    copy.dash_list[i] *= scale;
  uint32_t pattern = 0;
  int32_t factor = 0;
  // A bit pattern is made only for dashes in pixels. Solid lines, dashes in window units and a
  // failed conversion all end with pattern and factor 0.
  if (!dashed || in_units ||
      tvri_dashes_to_pattern(style->equiv_drovik_linestyle_physical_id, style->dash_count,
                             style->dash_list, copy.dash_offset * scale, &pattern,
                             &factor) != TVR_OK) {
    pattern = 0;
    factor = 0;
  }
  s.b->dash_pattern = static_cast<int32_t>(pattern);
  s.b->dash_length = factor;
  s.b->device_change_bits |= TVR_DC_LINESTYLE;
  TvrVisitCallbacks* v = visit_of(s.w);
  if (auto fn = visit_fn<void (*)(TvrLinestyle*, int32_t, TvrWindow*, void*)>(v, TVR_VISIT_LINESTYLE))
    fn(style, space, s.w, client_of(v));
}

// Line width and point size share their conversion.
struct SizeField {
  // The first five pointers lead into the frame's attributes, device into the block. They are
  // valid only as long as the frame and block they were taken from.
  double* given;
  int32_t* space;
  double* units;
  int16_t* too_large;
  // Size in hundredths of a pixel; 0 stands for zero, for one pixel or less, and for a size that
  // is too large.
  int32_t* hundredths;
  int32_t* device;
  int32_t frame_bit;
  uint32_t device_bit;
  // Largest size the device takes, compared with the size in window units.
  double device_max;
  // Limits the pixel size to 100 before rounding; on for line width, off for point size. The size
  // in window units is not limited.
  bool cap;
  int visit_word;
};
// Converts a size from its space to window units and then to hundredths of a pixel, and stores all
// forms together. Returns true only when the too-large flag has flipped, which the line width
// setter uses to redo the line style.
bool size_apply(TvrPad* pad, const State& s, const SizeField& f, double value, int32_t space) {
  double u = 0.0;
  int16_t large = 0;
  int32_t h = 0;
  // Zero is the same in each space, so the space is normalised and u, large and h stay 0.
  if (value == 0.0) {
    space = TVR_SPACE_WINDOW;
  } else {
    u = scale_by_space(pad, value, space);
    double p = pixels_of(s.w, u);
    if (f.cap && p > 100.0) p = 100.0;
    // Rounded to the nearest hundredth: 2.5 pixels give 250.
    h = static_cast<int32_t>(p * 100.0 + 0.5);
    // One pixel or less becomes 0, so 0.4 and 0.9 pixels count as the same size and the second one
    // set is dropped below.
    if (h <= 100) {
      h = 0;
    } else if (u > f.device_max) {
      large = 1;
      h = 0;
    }
  }
  int16_t was = *f.too_large;
  // Equality is judged on the rounded pixel size, not on the given value. A too-large size has h 0
  // and so can't be told from another too-large one, which is why it is always applied.
  if (h == *f.hundredths && large == was && !large) return false;
  s.f->change_bits |= f.frame_bit;
  *f.given = value;
  *f.space = space;
  *f.units = u;
  *f.too_large = large;
  *f.hundredths = h;
  // The device gets tenths of a pixel: 250 hundredths become 25.
  set_device_int(f.device, static_cast<int32_t>(h * 0.1 + 0.5), s.b, f.device_bit);
  TvrVisitCallbacks* v = visit_of(s.w);
  if (auto fn = visit_fn<void (*)(double, int32_t, double, TvrWindow*, void*)>(v, f.visit_word))
    fn(value, space, u, s.w, client_of(v));
  return large != was;
}

// Shared by both sides. With check set, a surface property that is already current ends the call;
// with check 0 everything is derived again, as needed when a mask has changed but the pointer has
// not.
void surfprop_apply(TvrPad* pad, TvrSurfprop* sp, int16_t check, bool front) {
  State s;
  if (!state_of(pad, &s)) return;
  TvrFrameAttributes& a = s.f->attributes;
  void*& current = front ? a.front_surfprop : a.back_surfprop;
  if (check && current == sp) return;
  // The client is told before the null test on the appearance, so it also hears of a null surface
  // property, and gets 0 for front or 1 for back.
  TvrVisitCallbacks* v = visit_of(s.w);
  if (auto fn = visit_fn<void (*)(TvrSurfprop*, int32_t, TvrWindow*, void*)>(v, TVR_VISIT_SURFPROP))
    fn(sp, front ? 0 : 1, s.w, client_of(v));
  s.f->change_bits |= front ? TVR_FC_FRONT_SURFPROP : TVR_FC_BACK_SURFPROP;
  current = sp;
  TvrAppearance* ap = sp ? sp->p_appearance : nullptr;
  // Without an appearance the alphas, colours, reflection and shininess keep their previous
  // values; only the textures below are still updated. The negated comparison also catches a NaN
  // and turns it into 0.
  if (ap) {
    // A reflection outside 0..1 is put right in the appearance itself.
    if (!(ap->reflection >= 0.0)) ap->reflection = 0.0;
    if (ap->reflection > 1.0) ap->reflection = 1.0;
    TvrRenderState* b = s.b;
    bool pass_blend = (b->pass_kind & 0x803) != 0;
    uint32_t material_bit = front ? TVR_DC_FRONT_MATERIAL : TVR_DC_BACK_MATERIAL;
    if (front) {
      double alpha = 1.0, back_alpha = b->back_alpha;
      int32_t percentage = 0;
      // Transparency counts only in these passes and only when the window's mask shares a bit with
      // the appearance's transparency mask. At 0.25 it becomes an alpha of 0.75 on both sides with
      // transparency_mode on, or a percentage of 25 with both alphas at 1 when it is off.
      if (pass_blend) {
        double t = (s.w->appearance_mask & ap->transparency_cmmask) ? ap->transparency : 0.0;
        if (b->transparency_mode) {
          alpha = back_alpha = 1.0 - t;
        } else {
          back_alpha = 1.0;
          percentage = static_cast<int32_t>(t * 100.0 + 0.5);
        }
      }
      // Comes after the transparency step and overrides the front alpha: a reflection of 0.3 gives
      // 0.7.
      if (b->pass_kind == 1024) alpha = 1.0 - ap->reflection;
      set_device_double(&b->front_alpha, alpha, b, TVR_DC_FRONT_MATERIAL);
      set_device_double(&b->back_alpha, back_alpha, b, TVR_DC_BACK_MATERIAL);
      set_device_int(&b->transparency, percentage, b, TVR_DC_TRANSPARENCY);
    } else {
      double back_alpha = 1.0;
      // In a blending pass the back alpha stays as the front side set it, so applying front before
      // back carries the front's transparency over to the back.
      if (pass_blend) back_alpha = b->back_alpha;
      if (b->pass_kind == 1024) back_alpha = 1.0 - ap->reflection;
      set_device_double(&b->back_alpha, back_alpha, b, TVR_DC_BACK_MATERIAL);
    }
    // Six colours in one array: ambient, diffuse and highlight of the front in 0 to 2, of the back
    // in 3 to 5.
    uint32_t* colors = &a.materials[front ? 0 : 3];
    colors[0] = pack_material(ap->ambient, ap->ambient_intensity);
    colors[1] = pack_material(ap->diffuse, ap->diffuse_intensity);
    colors[2] = pack_material(ap->highlight, ap->highlight_intensity);
    itvrRenderStateSetMaterialColors(pad, front ? 1 : 2, colors[0], 1, colors[1], 1, colors[2], 1);
    set_device_double(front ? &b->front_reflection : &b->back_reflection, ap->reflection, b,
                      material_bit);
    set_device_int(front ? &b->front_shine : &b->back_shine,
                   static_cast<int32_t>(ap->shininess * 100.0 + 0.5), b, material_bit);
  }
  // Also called with a null sp or one without an appearance, which empties the side's layer count
  // so that old textures don't stay on.
  itvrRenderStateSetTextures(pad, sp, front ? 1 : 2);
}

template <typename T>
void text_set(TvrPad* pad, T TvrFrameAttributes::*field, T value, int32_t bit) {
  // Stores a text attribute in the frame and raises its frame bit. No device bit and no callback
  // are involved.
  State s;
  if (!state_of(pad, &s)) return;
  T& current = s.f->attributes.*field;
  // Floating-point values within the tolerance count as equal, so 1.000005 over 1.0 is dropped and
  // the old value stays; integers and pointers are compared exactly.
  bool differs;
  if constexpr (std::is_floating_point_v<T>)
    differs = std::fabs(value - current) > kEps;
  else
    differs = value != current;
  if (!differs) return;
  current = value;
  s.f->change_bits |= bit;
}

}  // namespace

int32_t itvrRenderStateDefaultColor() {
  uint32_t encoded = 0;
  // Stays 0 when there is no default white colour reference.
  if (TvrColorref* c = itvrColorrefWhiteDefault()) itvrColorrefEncodeIndex(c, &encoded);
  return static_cast<int32_t>(encoded);
}

void itvrRenderStateSetColor(TvrPad* pad, int32_t color) { itvrRenderStateApplyColor(pad, color); }

void itvrRenderStateApplyColor(TvrPad* pad, int32_t color) {
  State s;
  // The frame keeps the colour word as given, index or RGB, so two words that stand for the same
  // RGB still count as different here.
  if (!state_of(pad, &s) || s.f->attributes.color == color) return;
  s.f->change_bits |= TVR_FC_COLOR;
  s.f->attributes.color = color;
  uint32_t word = static_cast<uint32_t>(color);
  bool indexed = (word & TVR_COLORREF_INDEX_BIT) != 0;
  if (word != s.b->device_color) {
    uint32_t rgb = word;
    // The device needs plain RGB, so an index is resolved through the pad's context; a plain RGB
    // word goes through unchanged.
    if (indexed) itvrColorrefIndexToRGB(pad->context, word, &rgb);
    s.b->device_color = rgb;
    s.b->device_change_bits |= TVR_DC_COLOR;
  }
  TvrVisitCallbacks* v = visit_of(s.w);
  if (!v) return;
  // An indexed colour is reported as its colour reference and a plain one as three channels from 0
  // to 1, so one change calls at most one of the two callbacks. The word 0xFF8000 is told as 1.0,
  // about 0.502 and 0.0.
  if (indexed) {
    TvrColorref* ref = nullptr;
    itvrColorrefFromIndex(word, &ref);
    if (auto fn = visit_fn<void (*)(TvrColorref*, TvrWindow*, void*)>(v, TVR_VISIT_COLORREF))
      fn(ref, s.w, client_of(v));
  } else if (auto fn = visit_fn<void (*)(double, double, double, TvrWindow*, void*)>(
                 v, TVR_VISIT_RGB)) {
    fn(((word >> 16) & 0xFF) / 255.0, ((word >> 8) & 0xFF) / 255.0, (word & 0xFF) / 255.0, s.w,
       client_of(v));
  }
}

void itvrRenderStateSetLinestyle(TvrPad* pad, TvrLinestyle* style, int32_t space) {
  State s;
  if (state_of(pad, &s)) linestyle_apply(pad, s, style, space);
}

void itvrRenderStateSetLineWidth(TvrPad* pad, double width, int32_t space) {
  State s;
  if (!state_of(pad, &s)) return;
  TvrFrameAttributes& a = s.f->attributes;
  // The fields are bound to this frame and block just for the call; size_apply updates the
  // too-wide flag before the line style reads it.
  SizeField f{&a.line_width, &a.line_width_space, &a.line_width_units, &a.line_too_wide,
              &a.line_width_hundredths, &s.b->device_line_width, TVR_FC_LINE_WIDTH,
              TVR_DC_LINE_WIDTH, pad->caps.max_line_width, true, TVR_VISIT_LINE_WIDTH};
  // The style's scaling depends on the too-wide flag.
  if (size_apply(pad, s, f, width, space))
    linestyle_apply(pad, s, static_cast<TvrLinestyle*>(a.line_style), a.line_style_space);
}

void itvrRenderStateSetPointSize(TvrPad* pad, double size, int32_t space) {
  State s;
  if (!state_of(pad, &s)) return;
  TvrFrameAttributes& a = s.f->attributes;
  SizeField f{&a.point_size, &a.point_size_space, &a.point_size_units, &a.point_too_large,
              &a.point_size_hundredths, &s.b->device_point_size, TVR_FC_POINT_SIZE,
              TVR_DC_POINT_SIZE, pad->caps.max_point_size, false, TVR_VISIT_POINT_SIZE};
  // The result is not needed: no other attribute depends on the too-large flag of a point.
  size_apply(pad, s, f, size, space);
}

void itvrRenderStateSetFont(TvrPad* pad, TvrFont* font) {
  text_set(pad, &TvrFrameAttributes::font, font, TVR_FC_FONT);
}
void itvrRenderStateSetTextHeight(TvrPad* pad, double v) {
  text_set(pad, &TvrFrameAttributes::text_height, v, TVR_FC_TEXT_HEIGHT);
}
void itvrRenderStateSetTextThickness(TvrPad* pad, double thickness, int32_t space) {
  State s;
  if (!state_of(pad, &s)) return;
  TvrFrameAttributes& a = s.f->attributes;
  // Both parts must match, since the same number in another space is another thickness; this pair
  // is why the one-field helper is not used.
  if (std::fabs(thickness - a.text_thickness) <= kEps && space == a.text_thickness_space) return;
  a.text_thickness = thickness;
  a.text_thickness_space = space;
  s.f->change_bits |= TVR_FC_TEXT_THICKNESS;
}
void itvrRenderStateSetTextRotAngle(TvrPad* pad, double v) {
  text_set(pad, &TvrFrameAttributes::text_rotation, v, TVR_FC_TEXT_ROTATION);
}
void itvrRenderStateSetTextSlantAngle(TvrPad* pad, double v) {
  text_set(pad, &TvrFrameAttributes::text_slant, v, TVR_FC_TEXT_SLANT);
}
void itvrRenderStateSetTextWidthFactor(TvrPad* pad, double v) {
  text_set(pad, &TvrFrameAttributes::text_width_factor, v, TVR_FC_TEXT_WIDTH);
}
void itvrRenderStateSetTextMirrored(TvrPad* pad, int16_t on) {
  text_set(pad, &TvrFrameAttributes::text_mirrored, on, TVR_FC_TEXT_MIRRORED);
}
void itvrRenderStateSetTextUnderlined(TvrPad* pad, int16_t on) {
  text_set(pad, &TvrFrameAttributes::text_underlined, on, TVR_FC_TEXT_UNDERLINED);
}
void itvrRenderStateSetTextColor(TvrPad* pad, int32_t color) {
  State s;
  if (!state_of(pad, &s) || s.f->attributes.text_color == color) return;
  s.f->attributes.text_color = color;
  s.f->change_bits |= TVR_FC_TEXT_COLOR;
  // Unlike the other text setters, this one tells the client, and passes the colour word
  // unresolved.
  TvrVisitCallbacks* v = visit_of(s.w);
  if (auto fn = visit_fn<void (*)(int32_t, TvrWindow*, void*)>(v, TVR_VISIT_TEXT_COLOR))
    fn(color, s.w, client_of(v));
}

void itvrRenderStateSetFrontSurfprop(TvrPad* pad, TvrSurfprop* sp) {
  surfprop_apply(pad, sp, 1, true);
}
void itvrRenderStateSetBackSurfprop(TvrPad* pad, TvrSurfprop* sp) {
  surfprop_apply(pad, sp, 1, false);
}
void itvrRenderStateApplyFrontSurfprop(TvrPad* pad, TvrSurfprop* sp, int16_t check) {
  surfprop_apply(pad, sp, check, true);
}
void itvrRenderStateApplyBackSurfprop(TvrPad* pad, TvrSurfprop* sp, int16_t check) {
  surfprop_apply(pad, sp, check, false);
}

void itvrRenderStateSetMaterialColors(TvrPad* pad, int32_t sides, uint32_t ambient,
                                      int16_t ambient_on, uint32_t diffuse, int16_t diffuse_on,
                                      uint32_t specular, int16_t specular_on) {
  State s;
  if (!state_of(pad, &s)) return;
  // A switched-off colour becomes 0 before the comparison, so switching a colour off counts as a
  // change unless it was 0 already.
  const uint32_t values[3] = {ambient_on ? ambient : 0u, diffuse_on ? diffuse : 0u,
                              specular_on ? specular : 0u};
  // Compares and copies the three colours as one block, so one differing colour raises the side's
  // material bit. Only the render block is written; the frame's own material colours stay as they
  // are.
  auto store = [&](uint32_t* colors, uint32_t bit) {
    if (memcmp(colors, values, sizeof values) == 0) return;
    memcpy(colors, values, sizeof values);
    s.b->device_change_bits |= bit;
  };
  // The tests are independent, so sides 3 sets front and back in one call.
  if (sides & 1) store(s.b->front_colors, TVR_DC_FRONT_MATERIAL);
  if (sides & 2) store(s.b->back_colors, TVR_DC_BACK_MATERIAL);
}

void itvrRenderStateSetTextures(TvrPad* pad, TvrSurfprop* sp, int32_t side) {
  State s;
  if (!state_of(pad, &s)) return;
  TvrRenderState* b = s.b;
  TvrTextureLayer* layers = side == 1 ? b->front_textures : b->back_textures;
  int32_t count = 0;
  TvrAppearance* ap = sp ? sp->p_appearance : nullptr;
  if (ap) {
    // One pass per kind puts the layers in this order whatever their order in the appearance:
    // references of kinds 0, 1 and 2 end up as layers 1, 0, 2. When the layers run out, the kinds
    // at the end are the ones left off.
    for (int32_t kind : {1, 4, 0, 2}) {
      for (int32_t i = 0; i < ap->num_texrefs && count < TVR_TEXTURE_LAYERS; ++i) {
        TvrTexref* ref = ap->pp_texrefs[i];
        if (!ref || ref->texturing_type != kind) continue;
        TvrTexplace* placement = nullptr;
        // The search does not stop at a match, so with several placements for one reference the
        // last one wins.
        for (int32_t k = 0; k < sp->num_texplaces; ++k)
          if (sp->pp_texplaces[k] && sp->pp_texplaces[k]->texref_id == ref->texref_id)
            placement = sp->pp_texplaces[k];
        // A reference gives a layer only if it has a placement, shares a bit with the window's
        // texture mask and has a target.
        if (!placement || !(s.w->texture_mask & ref->texref_cmmask) || !ref->p_target) continue;
        if (tvrHeader(ref->p_target)->obj_type != TVR_T_TEXTURE) continue;
        void* image = nullptr;
        // A texture whose image can't be had is left out and uses up no layer.
        if (TvrTextureGetImage(static_cast<TvrTexture*>(ref->p_target), &image) != TVR_OK) continue;
        layers[count++] = TvrTextureLayer{placement, ref->p_target, kind};
      }
    }
  }
  (side == 1 ? b->front_texture_count : b->back_texture_count) = count;
  // Counts are compared first, then layers up to the first difference; two sides without textures
  // count as the same. This is redone for either side, as a change of one can make or break the
  // match.
  bool same = b->front_texture_count == b->back_texture_count;
  for (int32_t i = 0; same && i < b->front_texture_count; ++i)
    same = memcmp(&b->front_textures[i], &b->back_textures[i], sizeof(TvrTextureLayer)) == 0;
  b->same_textures = same ? 1 : 0;
}

void itvrRenderStateSetAppearanceMask(TvrPad* pad, uint32_t mask) {
  State s;
  if (!state_of(pad, &s)) return;
  s.w->appearance_mask = mask;
  // The surface property itself has not changed, so check is 0; with 1 the call would stop before
  // working out transparency under the new mask.
  surfprop_apply(pad, static_cast<TvrSurfprop*>(s.f->attributes.front_surfprop), 0, true);
}

void itvrRenderStateSyncDeviceTransform(TvrPad* pad) {
  State s;
  if (!state_of(pad, &s) || tvrM4x3EqualsM4x3(&s.f->modelling, &s.b->device_transform)) return;
  // Only the device copy moves: the frame raises no change bit and the client is not told, as the
  // frame's own matrix is the source here.
  s.b->device_transform = s.f->modelling;
  s.b->device_change_bits |= TVR_DC_TRANSFORM;
}

void itvrRenderStateSetTransform(TvrPad* pad, const TvrM4x3* m, const TvrM4x3* inverse,
                                 int16_t valid) {
  State s;
  if (!state_of(pad, &s) || !m) return;
  // Raised even when the matrix turns out to be equal, because the derived data also depend on the
  // frame's space record.
  s.b->stale_bits = 0xFFFFFFFFu;
  if (tvrM4x3EqualsM4x3(m, &s.f->modelling)) {
    // An equal matrix can still bring the inverse the frame lacks, which saves working it out
    // later.
    if (inverse && valid && !s.f->inverse_valid) {
      s.f->inverse = *inverse;
      s.f->inverse_valid = 1;
    }
    return;
  }
  s.f->change_bits |= TVR_FC_TRANSFORM;
  s.f->modelling = *m;
  // Without a given inverse the flag goes to 0 and the old inverse stays in place unused until
  // itvrRenderStateUpdateInverseModel replaces it. Leaving the flag at 1 would pair the new matrix
  // with the old inverse.
  s.f->inverse_valid = valid && inverse ? 1 : 0;
  if (s.f->inverse_valid) s.f->inverse = *inverse;
  // Tested apart from the frame's matrix, since the device may already hold this one from an
  // earlier call.
  if (!tvrM4x3EqualsM4x3(m, &s.b->device_transform)) {
    s.b->device_transform = *m;
    s.b->device_change_bits |= TVR_DC_TRANSFORM;
  }
  TvrVisitCallbacks* v = visit_of(s.w);
  if (auto fn = visit_fn<void (*)(const double*, TvrWindow*, void*)>(v, TVR_VISIT_TRANSFORM)) {
    double app[12];
    tvrM4x3ToAppM4x3(m, app);
    fn(app, s.w, client_of(v));
  }
}

int32_t itvrRenderStateSetClassMask(TvrPad* pad, int32_t mask) {
  State s;
  if (!state_of(pad, &s)) return 0;
  // The window's mask limits the given one: a class has to be on in both.
  uint32_t m = static_cast<uint32_t>(mask) & s.w->class_mask;
  int32_t* widths = nullptr;
  int32_t count = 0;
  int16_t visible = 1;
  // The scheme cuts the mask into fields of the given widths, lowest bits first, and each field
  // needs at least one set bit. With widths 4 and 4, a mask of 0x11 is visible, while 0x0F is not
  // because the second field is empty. Without a scheme the flag stays 1.
  if (itvrCQMaskGetScheme(&widths, &count) == TVR_OK && widths) {
    int32_t bit = 0;
    for (int32_t i = 0; i < count && bit < 32; ++i) {
      int32_t width = widths[i];
      if (width <= 0) continue;
      // A shift by 32 or more is undefined for a 32-bit value, so full-width fields get their mask
      // directly; the loop condition keeps the shift by bit below 32 for the same reason.
      uint32_t field = width >= 32 ? 0xFFFFFFFFu : ((1u << width) - 1u);
      if (((m >> bit) & field) == 0) visible = 0;
      bit += width;
    }
  }
  s.f->change_bits |= TVR_FC_CLASS_MASK;
  s.f->classes_visible = visible;
  return visible;
}

// ---- Derived data ----

void itvrRenderStateUpdateInverseModel(TvrPad* pad) {
  State s;
  // The flag caches the inverse per frame, so code that changes the modelling matrix must also
  // clear it, as itvrRenderStateSetTransform does.
  if (!state_of(pad, &s) || s.f->inverse_valid) return;
  tvrM4x3Inverse(&s.f->modelling, &s.f->inverse);
  s.f->inverse_valid = 1;
}

void itvrRenderStateUpdateComposite(TvrPad* pad) {
  State s;
  // With no space record the bit stays up, so a later call with a record still does the work.
  if (!state_of(pad, &s) || !(s.b->stale_bits & TVR_STALE_COMPOSITE) || !s.f->record) return;
  tvrM4x3MultM4x4(&s.f->modelling, &s.f->record->to_device, &s.b->model_to_device);
  s.b->stale_bits &= ~TVR_STALE_COMPOSITE;
}

void itvrRenderStateUpdateInverse(TvrPad* pad) {
  State s;
  if (!state_of(pad, &s) || !(s.b->stale_bits & TVR_STALE_INVERSE) || !s.f->record) return;
  // Has to run before the frame's inverse is read below, which may be out of date until then.
  itvrRenderStateUpdateInverseModel(pad);
  // Cleared ahead of the early return, so a matrix without an inverse is not tried again until the
  // stale bits are raised anew.
  s.b->stale_bits &= ~TVR_STALE_INVERSE;
  // A modelling matrix without an inverse (a projected-shadow pass projects
  // onto a wall) leaves its inverse unset: so is the device-to-model matrix.
  if (s.f->inverse.summary == TVR_SUMMARY_UNSET) {
    s.b->device_to_model.summary = TVR_SUMMARY_UNSET;
    return;
  }
  // Inverses combine in reverse order: device to view first, then view to model.
  tvrM4x4MultM4x3(&s.f->record->from_device, &s.f->inverse, &s.b->device_to_model);
}

void itvrRenderStateUpdateAltComposite(TvrPad* pad) {
  State s;
  if (!state_of(pad, &s) || !(s.b->stale_bits & TVR_STALE_RASTER) || !s.f->record) return;
  // Same scheme as the device composite, but with the record's raster matrix and its own stale
  // bit, so either can be refreshed without the other.
  tvrM4x3MultM4x4(&s.f->modelling, &s.f->record->to_raster, &s.b->model_to_raster);
  s.b->stale_bits &= ~TVR_STALE_RASTER;
}

void itvrRenderStateUpdateRasterInverse(TvrPad* pad) {
  State s;
  if (!state_of(pad, &s) || !(s.b->stale_bits & TVR_STALE_RASTER_INVERSE) || !s.f->record) return;
  // The frame's model inverse is shared with the other Update functions and worked out once at
  // most per matrix.
  itvrRenderStateUpdateInverseModel(pad);
  tvrM4x4MultM4x3(&s.f->record->from_raster, &s.f->inverse, &s.b->raster_to_model);
  s.b->stale_bits &= ~TVR_STALE_RASTER_INVERSE;
}

void itvrRenderStateUpdateClipPlanes(TvrPad* pad) {
  State s;
  if (!state_of(pad, &s) || !(s.b->stale_bits & TVR_STALE_CLIP_PLANES) || !s.f->record) return;
  const TvrSpaceRecord* r = s.f->record;
  // A scale of 0 is replaced by 1 to keep the division below defined.
  double scale = s.f->modelling.scale != 0.0 ? s.f->modelling.scale : 1.0;
  // Six planes are counted on top of the user planes, and the total is limited to the size of the
  // arrays.
  int32_t n = r->user_plane_count + 6;
  if (n > TVR_SPACE_PLANES) n = TVR_SPACE_PLANES;
  for (int32_t i = 0; i < n; ++i) {
    // Each plane has two bits in clip_state and the lower one selects it: plane 3 is tested at bit
    // 6. Entries of planes not selected keep their old contents, so readers must go by the same
    // bits.
    if (!((s.f->clip_state >> (2 * i)) & 1u)) continue;
    double out[4];
    // Multiplying the plane as a column by the modelling matrix takes it into model space without
    // needing the inverse. The matrix scale lengthens the normal, so at scale 2 a unit normal
    // comes out with length 2 and the division brings it back to 1.
    tvrM4x3MultV4x1(&s.f->modelling, r->planes[i].plane, out);
    for (int k = 0; k < 4; ++k) s.b->clip_planes[i].plane[k] = out[k] / scale;
    s.b->clip_planes[i].id = r->planes[i].id;
  }
  s.b->stale_bits &= ~TVR_STALE_CLIP_PLANES;
}

void itvrRenderStateUpdateModelEye(TvrPad* pad) {
  State s;
  if (!state_of(pad, &s) || !(s.b->stale_bits & TVR_STALE_MODEL_EYE) || !s.f->record) return;
  itvrRenderStateUpdateInverseModel(pad);
  const double origin[3] = {0, 0, 0}, z[3] = {0, 0, 1};
  // The view-space origin taken back into model space is the eye point.
  tvrV1x3MultM4x3(origin, &s.f->inverse, s.b->eye);
  if (!s.f->record->perspective) {
    double d[3];
    tvrV1x3MultM4x3(z, &s.f->inverse, d);
    // Subtracting the transformed origin removes the translation and leaves a pure direction. It
    // is not normalised: a modelling scale of 2 gives a length of 0.5. With perspective the field
    // is not written.
    for (int k = 0; k < 3; ++k) s.b->view_direction[k] = d[k] - s.b->eye[k];
  }
  s.b->stale_bits &= ~TVR_STALE_MODEL_EYE;
}

// ---- Whole-state ----

void itvrSpaceFrameApplyAttributes(TvrPad* pad, TvrSpaceFrame* source) {
  State s;
  if (!state_of(pad, &s) || !source) return;
  uint32_t encoded = 0;
  // An empty colour slot falls back to the default colour, so the colour of an earlier frame does
  // not show through.
  if (source->slots.kind[TVR_PROP_COLORREF].object)
    itvrColorrefEncodeIndex(static_cast<TvrColorref*>(source->slots.kind[TVR_PROP_COLORREF].object),
                            &encoded);
  else
    encoded = static_cast<uint32_t>(itvrRenderStateDefaultColor());
  itvrRenderStateApplyColor(pad, static_cast<int32_t>(encoded));
  // Written straight to the frame, with no comparison and no change bit.
  s.f->primitive_filter = source->slots.kind[2].value;
  itvrRenderStateApplyFrontSurfprop(
      pad, static_cast<TvrSurfprop*>(source->slots.kind[TVR_PROP_SURFPROP_FRONT].object), 1);
  itvrRenderStateApplyBackSurfprop(
      pad, static_cast<TvrSurfprop*>(source->slots.kind[TVR_PROP_SURFPROP_BACK].object), 1);
  // The current matrix marked unset, so that the transform always counts as
  // changed. (Marking the source's would leave an unset matrix on the stack
  // for the next exit to copy back.)
  TvrM4x3 copy = source->modelling;
  // The copy above has to be taken first, so that the matrix survives even if source is the
  // current frame.
  tvrM4x3Invalidate(&s.f->modelling);
  // No inverse is handed over, so it is worked out on demand.
  itvrRenderStateSetTransform(pad, &copy, nullptr, 0);
}

void itvrSpaceFrameRestore(TvrPad* pad, const TvrSpaceFrame* p, int32_t c) {
  State s;
  if (!state_of(pad, &s) || !p) return;
  s.b->base_saved = 0;
  // Raised up front because the current frame's matrix and record may differ from those the
  // derived data came from, even if no transform bit is in c.
  s.b->stale_bits = 0xFFFFFFFFu;
  const TvrFrameAttributes& a = p->attributes;
  TvrFrameAttributes& cur = s.f->attributes;
  if (c & TVR_FC_COLOR) itvrRenderStateApplyColor(pad, a.color);
  if (c & TVR_FC_TEXT_COLOR) itvrRenderStateSetTextColor(pad, a.text_color);
  if (c & TVR_FC_FRONT_SURFPROP)
    itvrRenderStateApplyFrontSurfprop(pad, static_cast<TvrSurfprop*>(a.front_surfprop), 1);
  if (c & TVR_FC_BACK_SURFPROP)
    itvrRenderStateApplyBackSurfprop(pad, static_cast<TvrSurfprop*>(a.back_surfprop), 1);
  // Restored before the width; if the width then flips the too-wide flag, its setter applies this
  // style again in the right units.
  if (c & TVR_FC_LINESTYLE)
    itvrRenderStateSetLinestyle(pad, static_cast<TvrLinestyle*>(a.line_style), a.line_style_space);
  // Compared here as well because the width setter never takes a too-large width as unchanged and
  // would apply it again for nothing.
  if ((c & TVR_FC_LINE_WIDTH) &&
      (a.line_width != cur.line_width || a.line_width_space != cur.line_width_space))
    itvrRenderStateSetLineWidth(pad, a.line_width, a.line_width_space);
  if ((c & TVR_FC_POINT_SIZE) &&
      (a.point_size != cur.point_size || a.point_size_space != cur.point_size_space))
    itvrRenderStateSetPointSize(pad, a.point_size, a.point_size_space);
  if (c & TVR_FC_TRANSFORM)
    itvrRenderStateSetTransform(pad, &p->modelling, &p->inverse, p->inverse_valid);
  // Text attributes have no device state: the values come back as they were.
  if (c & TVR_FC_FONT) cur.font = a.font;
  // Plain assignment also brings back differences smaller than the tolerance, which the setters
  // would drop, and raises no change bits in the frame.
  if (c & TVR_FC_TEXT_HEIGHT) cur.text_height = a.text_height;
  if (c & TVR_FC_TEXT_THICKNESS) {
    cur.text_thickness = a.text_thickness;
    cur.text_thickness_space = a.text_thickness_space;
  }
  if (c & TVR_FC_TEXT_ROTATION) cur.text_rotation = a.text_rotation;
  if (c & TVR_FC_TEXT_SLANT) cur.text_slant = a.text_slant;
  if (c & TVR_FC_TEXT_WIDTH) cur.text_width_factor = a.text_width_factor;
  if (c & TVR_FC_TEXT_MIRRORED) cur.text_mirrored = a.text_mirrored;
  if (c & TVR_FC_TEXT_UNDERLINED) cur.text_underlined = a.text_underlined;
}
