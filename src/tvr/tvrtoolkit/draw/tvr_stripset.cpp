// Display of tri-strip sets and deferred transparent strips.
#include "tvr/tvrtoolkit/draw/tvr_stripset.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"
#include "basictk/parts/zom_parts.h"
#include "coretools/ptr_array.h"
#include "basictk/report/dbg_err.h"

#include "tvr/tvrtoolkit/appearance/tvr_appearance.h"
#include "tvr/tvrtoolkit/core/tvr_object.h"
#include "tvr/tvrtoolkit/draw/tvr_pipe.h"
#include "tvr/tvrtoolkit/draw/tvr_pipe_int.h"
#include "tvr/tvrtoolkit/activity/tvr_rate.h"
#include "tvr/tvrtoolkit/scene/tvr_primattr.h"
#include "tvr/tvrtoolkit/scene/tvr_primkinds.h"
#include "tvr/tvrtoolkit/scene/tvr_propc.h"
#include "tvr/tvrtoolkit/activity/tvr_rstate.h"
#include "tvr/tvrtoolkit/activity/tvr_space.h"
#include "tvr/tvrtoolkit/draw/tvr_stripedge.h"
#include "tvr/tvrtoolkit/appearance/tvr_surfprop.h"
#include "tvr/tvrtoolkit/scene/tvr_texcoord.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"

using namespace tvri_pipe;

namespace {

// Takes a strip set through one sub-pass of its render style: its arrays are unpacked, missing
// colours filled in, the surface drawn or recorded for later, and then the edges drawn with the
// line state borrowed and put back. A recorded surface becomes one list entry per strip; the
// entries share a record of the transform, materials and textures of that moment, which holds a
// counted use of the arrays. The list has to be begun before sets are displayed, and is then drawn
// in depth order and ended to give the arrays up. Every step works on the activity's render state,
// so bits and face mode left by one step are what the next draws with.
constexpr uint32_t kTargetPassBit = 0x10000;
// Attribute word bits (the low byte of the device change bits).
constexpr uint32_t kLighting = 0x1, kTexturing = 0x2, kPullForward = 0x10;
// Surfaces are drawn with these flags cleared; draw_edges gets the set's attributes with them
// still in place.
constexpr uint32_t kEdgeArrays = TVR_ATT_EDGE_VALUES2 | TVR_ATT_EDGE_TYPES;
// The masks share no bit, so one side can be stripped without touching the other. 0x200 and 0x400
// are the bits that go with front_surface_color and back_surface_color. A side with any bit of its
// mask set has colours of its own and is not given the line colour.
constexpr uint32_t kFrontArrays = 0x228, kBackArrays = 0x450;
constexpr int32_t kNoEdge = -1;

// ---- Deferred strips ----

// The unpacked arrays of one displayed set, shared by the deferred records
// of its sides; freed with the last of them.
struct SharedArrays {
  TvrStripAttributes sa;
  // The display call holds one use and each deferred record another: with both sides deferred
  // separately the count stands at 3 until the display returns, then at 2 until the list is ended.
  int32_t uses;
  bool owned;  // false: sa leads into the record (a set drawn at once)
};

struct DeferredRecord;
// One strip of a deferred set; the record itself is the entry of strip 0.
struct DeferredEntry {
  int32_t strip;
  int32_t spare;
  // The sort key of the list, in eye space; smaller values are drawn first.
  double depth;
  // Equal to the entry's own address for strip 0 alone, which is how the end of the list meets
  // each record once.
  DeferredRecord* shared;
};
struct DeferredRecord {
  // Has to stay the first member: the list holds its address as an entry, and freeing that entry
  // frees the whole record.
  DeferredEntry head;
  TvrTriStripSet* set;
  bool textured;  // itvrPipeRenderTexturedStrips, else the strip operation
  // Noted at deferral, because the current frame is a different one when the list is drawn. The
  // value 0 makes itvrRenderDeferredStrips fail.
  int32_t space;
  TvrStripAttributes sa;  // the arrays of `arrays`, flags and colours of the pass
  SharedArrays* arrays;
  void* front_surfprop;
  void* back_surfprop;
  uint32_t attributes;  // lighting and texturing bits at deferral
  TvrM4x3 modelling, inverse;
  int16_t inverse_valid;
  // 1 for the front, 2 for the back, 3 for one draw that serves both; it decides which pass over
  // the list draws the strip.
  int32_t face_mode;
  int32_t front_texture_count, back_texture_count;
  // Held by value, since the render state carries the layers of some other set by the time the
  // list is drawn.
  TvrTextureLayer front_textures[TVR_TEXTURE_LAYERS], back_textures[TVR_TEXTURE_LAYERS];
  uint32_t device_mask;
  uint32_t clip_mask;
};

// Gives up one use. The last one frees the arrays if they are copies, then the holder; arrays read
// in place belong to the set's record and are left alone. Null is accepted.
void release_arrays(SharedArrays* a) {
  if (!a || --a->uses > 0) return;
  if (a->owned) itvrStripAttributesFree(&a->sa);
  rlsmem(a);
}

// The nearest scene, studio or camera space below the current frame.
int32_t view_space(TvrPad* pad) {
  TvrWindow* w = pad->window;
  // Frames lie in one array, so stepping the pointer down visits the enclosing frames, w->frames
  // being the last one looked at. A null current frame gives 0 at once.
  for (TvrSpaceFrame* f = w->current_frame; f && f >= w->frames; --f)
    if (f->space == TVR_SPACE_SCENE || f->space == TVR_SPACE_STUDIO ||
        f->space == TVR_SPACE_CAMERA)
      return f->space;
  return 0;
}

// Floats from one vertex to the next. Vertex 2 has its position at floats 6 to 8 of a bare
// position array, and at 12 to 14 of an interleaved one, where the position comes first.
int32_t vertex_stride(const TvrStripAttributes& sa) { return (sa.flags & TVR_ATT_POSITIONS) ? 3 : 6; }
const float* vertex_array(const TvrStripAttributes& sa) {
  return (sa.flags & TVR_ATT_POSITIONS) ? sa.positions : sa.interleaved;
}

// Depth of one strip: the centre of its eye-space box along z.
double strip_depth(const DeferredRecord& r, uint32_t from, uint32_t to) {
  const float* v = vertex_array(r.sa);
  const int32_t stride = vertex_stride(r.sa);
  // With no vertex to look at, lo and hi would stay infinite and their sum would be no number,
  // which compares as neither less nor greater and would upset the sort.
  if (!v || to <= from) return 1.0;
  double lo = HUGE_VAL, hi = -HUGE_VAL;
  for (uint32_t i = from; i < to; ++i) {
    const double p[3] = {v[stride * i], v[stride * i + 1], v[stride * i + 2]};
    double e[3];
    tvrV1x3MultM4x3(p, &r.modelling, e);
    if (e[2] < lo) lo = e[2];
    if (e[2] > hi) hi = e[2];
  }
  // A strip reaching from z = -9 to z = -5 gets -7. Strips that overlap in depth are ordered by
  // this middle alone.
  return 0.5 * (lo + hi);
}

bool list_full(void** list) {
  return XAR_COUNT(&list) >= xar_max_elems(static_cast<int>(sizeof(void*)));
}

void append(TvrRenderState* rs, DeferredEntry* e) {
  XAR_APPEND(&rs->deferred_strips, 1, &e);
}

// Adds one entry per strip. The accumulated sizes are running vertex totals: {5, 9} makes strip 0
// the vertices 0 to 4 and strip 1 the vertices 5 to 8. Strip 0 uses the entry inside the record,
// so a set of one strip needs no further memory.
void defer_strips(TvrRenderState* rs, DeferredRecord* r) {
  const uint32_t* accum = r->set->p_accum_set_size;
  uint32_t from = 0;
  for (int32_t i = 0; i < r->set->n_strips; ++i) {
    const uint32_t to = accum[i];
    if (i == 0) {
      r->head.depth = strip_depth(*r, from, to);
      append(rs, &r->head);
    } else {
      auto* e = static_cast<DeferredEntry*>(getmem(sizeof(DeferredEntry)));
      e->strip = i;
      e->depth = strip_depth(*r, from, to);
      e->shared = r;
      append(rs, e);
    }
    from = to;
  }
}

// A strip's share of every per-vertex array.
TvrStripAttributes restrict_to(const TvrStripAttributes& sa, uint32_t first) {
  TvrStripAttributes out = sa;
  if (out.positions) out.positions += 3 * first;
  if (out.interleaved) out.interleaved += 6 * first;
  if (out.front_uv) out.front_uv += 2 * first;
  if (out.back_uv) out.back_uv += 2 * first;
  if (out.front_colors) out.front_colors += first;
  if (out.back_colors) out.back_colors += first;
  // What is deferred is surface only, so the edge arrays are dropped rather than moved.
  out.flags &= ~kEdgeArrays;
  out.edge_types = nullptr;
  out.edge_values2 = nullptr;
  return out;
}

void set_bit(TvrRenderState* rs, uint32_t bit, bool on) {
  rs->device_change_bits = on ? rs->device_change_bits | bit : rs->device_change_bits & ~bit;
}

// Mode 1 while either of the two low transparency flags is set. itvrRenderDeferredStrips holds 0x1
// for the length of its run, and so its strips are drawn in that mode.
void set_blend(TvrRenderState* rs) { set_blend_mode(rs, (rs->transparency_flags & 0x3) ? 1 : 0); }

// Textured strips go straight to the pipe; the others go through the activity's own operation, and
// nothing is drawn where it has none.
void draw_routine(TvrPad* pad, bool textured, TvrTriStripSet* set, const TvrStripAttributes* sa,
                  uint32_t clip_mask) {
  if (textured)
    itvrPipeRenderTexturedStrips(pad, set, sa, clip_mask);
  else if (pad->ops.draw_polygon)
    pad->ops.draw_polygon(pad, set, sa, clip_mask);
}

// Sets the render state back to what it was when the strip was deferred, as it now holds whatever
// was drawn last. The caller sets the face mode and enters the spaces beforehand.
void draw_deferred(TvrPad* pad, TvrTriStripSet* set, const TvrStripAttributes* sa,
                   const DeferredRecord& r) {
  TvrRenderState* rs = state(pad);
  rs->draw_marker = 0;
  mark_drawn(pad);
  itvrRenderStateSetTransform(pad, &r.modelling, &r.inverse, r.inverse_valid);
  itvrRenderStateSetFrontSurfprop(pad, static_cast<TvrSurfprop*>(r.front_surfprop));
  itvrRenderStateSetBackSurfprop(pad, static_cast<TvrSurfprop*>(r.back_surfprop));
  // Both materials count as changed, because neighbours in depth order may come from sets with
  // different ones.
  rs->device_change_bits |= TVR_DC_FRONT_MATERIAL | TVR_DC_BACK_MATERIAL;
  set_bit(rs, kPullForward, false);
  set_blend(rs);
  rs->front_texture_count = r.front_texture_count;
  rs->back_texture_count = r.back_texture_count;
  memcpy(rs->front_textures, r.front_textures, sizeof rs->front_textures);
  memcpy(rs->back_textures, r.back_textures, sizeof rs->back_textures);
  set_bit(rs, kLighting, (r.attributes & kLighting) != 0);
  set_bit(rs, kTexturing, (r.attributes & kTexturing) != 0 && r.textured);
  // Comes after all the settings above, so that the draw which follows is made with them.
  apply_attributes(pad, r.device_mask);
  draw_routine(pad, r.textured, set, sa, r.clip_mask);
}

// The spaces down to an entry's own, entered with the view reference.
int32_t spaces_to(int32_t space, int32_t* out) {
  switch (space) {
    case TVR_SPACE_CAMERA: out[0] = TVR_SPACE_CAMERA; return 1;
    case TVR_SPACE_STUDIO: out[0] = TVR_SPACE_CAMERA, out[1] = TVR_SPACE_STUDIO; return 2;
    case TVR_SPACE_SCENE:
      out[0] = TVR_SPACE_CAMERA, out[1] = TVR_SPACE_STUDIO, out[2] = TVR_SPACE_SCENE;
      return 3;
    default: return 0;
  }
}

// ---- Display ----

// Set colours where a side brings none: the window's solid background for
// background-coloured sides, else the line colour.
void default_colors(const TvrWindow* w, uint32_t line, TvrStripAttributes* sa) {
  const bool solid = w && w->background_kind == 0;
  const uint32_t bg = w ? w->background_color : 0;
  // With the back shown as the front, the front's directives decide for both sides, and both get
  // the same colour so that one draw can serve them.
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
  // The front by itself. If the background is not solid, a side with 0x10 goes on to the second
  // test and gets the line colour, provided it is not lit (0x4) and has no colours. The back below
  // follows the same rule with 0x20, 0x8 and its own mask.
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

// What a render style does in a style pass.
struct StyleStep {
  bool surfaces;
  int32_t edge_mode;  // 0 visible edges, 1 hidden edges, 2 none
  bool another_pass;
  bool skip;          // nothing at all
};
// Style 1 draws surface and visible edges in one go. Style 2 draws nothing in sub-pass 0, the
// surface in 1 and visible edges in 2; style 3 is the same except that hidden edges come first, in
// sub-pass 0. The surface of sub-pass 1 is depth only, for the visible edges to be held against.
// Any other style draws visible edges alone.
StyleStep style_step(int32_t style, int32_t pass) {
  switch (style) {
    case 1: return {true, 0, false, false};
    case 2:
      if (pass == 0) return {false, 2, true, true};
      if (pass == 1) return {true, 2, true, false};
      return {false, 0, false, false};
    case 3:
      if (pass == 0) return {false, 1, true, false};
      if (pass == 1) return {true, 2, true, false};
      return {false, 0, false, false};
    default: return {false, 0, false, false};
  }
}

// Edge colours: the frame's face values, set B (first values) for visible
// edges, set A (second values) for hidden ones. A frame starts with -1 in
// every value (nothing drawn); the slot's state is only how the value was
// pushed, so a value set without pushing counts as well.
enum EdgeSlot { kType1, kType2, kType3, kSilhouette };
int32_t edge_color(const TvrSpaceFrame* f, EdgeSlot slot, bool hidden) {
  // Indexed by EdgeSlot, so the order has to follow the enum. The hidden colour sits right after
  // the visible one: type 3 reads value 13 for visible edges and 14 for hidden ones.
  static const int32_t kFirst[4] = {7, 9, 13, 11};
  return f->slots.kind[kFirst[slot] + (hidden ? 1 : 0)].value;
}
// A face value as the edge routines take it: -1, a colour-reference index
// (negative), or 0x00RRGGBB.
int32_t edge_word(int32_t v) {
  // Negative values must keep their high bits: masked, -1 would become 0xffffff and be drawn as
  // white instead of left out.
  if (v == kNoEdge || v < 0) return v;
  return v & 0xffffff;
}

// A missing property or appearance counts as opaque, and so does a transparency whose mask bits
// the window has switched off. draw_surface asks this to learn whether the back of a two-sided set
// can show through.
bool front_transparent(TvrPad* pad, const TvrSpaceFrame* f) {
  auto* sp = static_cast<TvrSurfprop*>(f->attributes.front_surfprop);
  const TvrAppearance* ap = sp ? sp->p_appearance : nullptr;
  return ap && (pad->window->appearance_mask & ap->transparency_cmmask) && ap->transparency != 0.0;
}

constexpr uint32_t kEdgePasses = 0x1u | 0x2u | 0x40000u;  // the passes that draw edges

// The walks over every corner that draw_edges makes of a set by edge types:
// the look for its edge classes, its silhouette.
struct EdgeWalks {
  bool classes, silhouette;
};
EdgeWalks edge_walks(TvrPad* pad, const TvrStripAttributes& sa, const StyleStep& step) {
  // These conditions have to agree with those under which draw_edges makes the walks; otherwise
  // helpers would be started on work that is not taken up.
  if ((sa.flags & TVR_ATT_EDGE_VALUES2) || !(sa.flags & TVR_ATT_EDGE_TYPES) ||
      (state(pad)->pass_flags_word & ~kEdgePasses))
    return {false, false};
  const TvrSpaceFrame* f = frame(pad);
  const bool hidden = step.edge_mode == 1;
  bool classes = false;
  // One walk finds all three classes, so a single class with a colour is enough to need it.
  for (EdgeSlot slot : {kType1, kType2, kType3}) classes = classes || edge_color(f, slot, hidden) != kNoEdge;
  return {classes, edge_color(f, kSilhouette, hidden) != kNoEdge};
}

// Those walks of a large set, started on helpers before its surface is
// drawn (which holds the caller in the device) and taken up by draw_edges;
// the end waits for them.
constexpr int64_t kEdgesAheadMin = 1 << 18;  // vertices
struct EdgesAhead {
  TvrSilhouettesAhead* silhouettes = nullptr;
  std::unique_ptr<ZomPartsAhead> classes;
  // Written by the helper; to be read only after classes has been joined.
  uint32_t present = 0;
  EdgesAhead(TvrPad* pad, const TvrTriStripSet* r, const TvrStripAttributes& sa, const StyleStep& step) {
    const TvrPipeStrips strips = itvrPipeStripsOf(r);
    // The last running total is the vertex count. Below 262144 vertices nothing is started, both
    // pointers stay null and draw_edges makes the walks itself.
    if (strips.strips <= 0 || strips.accum[strips.strips - 1] < kEdgesAheadMin) return;
    const EdgeWalks walks = edge_walks(pad, sa, step);
    if (walks.silhouette) silhouettes = itvrPipeStripSilhouettesAhead(pad, &strips, &sa);
    if (walks.classes)
      classes = std::make_unique<ZomPartsAhead>(1, [this, strips, sa](int) {
        // The helper has its own copies of strips and sa, but the arrays they point into are
        // shared and have to outlive it.
        present = tvri_strip_edge_classes(&strips, &sa);
      });
  }
  // The helper keeps the address of this object, so it must not be copied.
  EdgesAhead(const EdgesAhead&) = delete;
  EdgesAhead& operator=(const EdgesAhead&) = delete;
  ~EdgesAhead() {
    // The helper writes to present, so it has to be finished before the object goes.
    classes.reset();
    itvrPipeStripSilhouettesAheadEnd(silhouettes);
  }
};

void draw_edges(TvrPad* pad, TvrTriStripSet* r, const TvrStripAttributes& sa, uint32_t mask,
                const StyleStep& step, int32_t style, EdgesAhead* ahead) {
  TvrRenderState* rs = state(pad);
  TvrSpaceFrame* f = frame(pad);
  const bool hidden = step.edge_mode == 1;
  const bool silhouettes_only = f->edge_display == 2;
  const bool flagged = (sa.flags & TVR_ATT_EDGE_VALUES2) != 0;
  int32_t colors[4];
  for (int k = 0; k < 4; ++k) colors[k] = edge_color(f, static_cast<EdgeSlot>(k), hidden);
  // The visible type 1 colour, even in a hidden-edge pass: it is handed on as the overriding
  // colour when only silhouettes are shown.
  const int32_t b_type1 = edge_color(f, kType1, false);
  bool any = false;
  // A set with second edge values brings its own colours, so it is skipped only if silhouettes
  // alone are wanted and no overriding colour exists. A set with edge types needs a colour for at
  // least one class or the silhouette.
  if (flagged)
    any = !(silhouettes_only && b_type1 == kNoEdge);
  else if (sa.flags & TVR_ATT_EDGE_TYPES)
    for (int32_t c : colors) any = any || c != kNoEdge;
  if (!any) return;
  if (rs->pass_flags_word & ~kEdgePasses) return;
  mark_drawn(pad);
  set_bit(rs, kLighting, false);
  set_bit(rs, kTexturing, false);
  // Only the visible edges of style 3 get this, in the sub-pass after the surface was laid down.
  set_bit(rs, kPullForward, style == 3 && rs->sub_pass == 2);
  const uint32_t line = itvrPipeColorRgb(pad, static_cast<uint32_t>(f->attributes.color)) & 0xffffff;
  if (rs->device_color != line) {
    rs->device_color = line;
    rs->device_change_bits |= TVR_DC_COLOR;
  }
  // Width and dashes belong to the caller. Edges are drawn at width 0 without dashes, and both are
  // put back at the end.
  const int32_t width = rs->device_line_width;
  const int32_t dash_length = rs->dash_length, dash_pattern = rs->dash_pattern;
  if (width != 0) {
    rs->device_line_width = 0;
    rs->device_change_bits |= TVR_DC_LINE_WIDTH;
  }
  const bool dashed = dash_length != 0 && dash_pattern != 0;
  if (dashed) {
    rs->dash_length = rs->dash_pattern = 0;
    rs->device_change_bits |= TVR_DC_LINESTYLE;
  }
  set_blend_mode(rs, 0);
  apply_attributes(pad, 0xe1673);
  const TvrPipeStrips strips = itvrPipeStripsOf(r);
  if (flagged) {
    tvri_draw_strip_edges_colored(pad, &strips, &sa, hidden ? 1 : 0, mask, silhouettes_only ? 1 : 0,
                                  edge_word(b_type1));
  } else {
    static const struct {
      EdgeSlot slot;
      uint32_t code;
    } kTypes[3] = {{kType1, TVR_EDGE_CLASS_1}, {kType3, TVR_EDGE_CLASS_3},
                   {kType2, TVR_EDGE_CLASS_2}};
    // A walk per class is a pass over every corner: classes no edge has
    // are left out after one pass over the types.
    uint32_t present = 0;
    // All bits set means that a class is wanted but the types have not been looked at. If no class
    // has a colour, present stays 0 and the pass over the types is saved, while the silhouette is
    // still drawn.
    for (const auto& t : kTypes)
      if (colors[t.slot] != kNoEdge) present = ~0u;
    if (present && ahead && ahead->classes) {
      ahead->classes->join();
      present = ahead->present;
    } else if (present) {
      present = tvri_strip_edge_classes(&strips, &sa);
    }
    // Class code 0x02000000 shifted down by 24 is 2, so that class answers to bit 0x4 of present.
    for (const auto& t : kTypes)
      if (colors[t.slot] != kNoEdge && (present & (1u << (t.code >> 24))))
        tvri_draw_strip_edges(pad, &strips, &sa, mask, edge_word(colors[t.slot]), t.code);
    if (colors[kSilhouette] != kNoEdge)
      itvrPipeStripSilhouettes(pad, &strips, &sa,
                               itvrPipeColorRgb(pad, static_cast<uint32_t>(colors[kSilhouette])),
                               mask, ahead ? ahead->silhouettes : nullptr);
  }
  // The change is flagged only if the width was really altered, and takes effect when attributes
  // are next applied.
  if (rs->device_line_width != width) {
    rs->device_line_width = width;
    rs->device_change_bits |= TVR_DC_LINE_WIDTH;
  }
  if (rs->dash_length != dash_length || rs->dash_pattern != dash_pattern) {
    rs->dash_length = dash_length;
    rs->dash_pattern = dash_pattern;
    rs->device_change_bits |= TVR_DC_LINESTYLE;
  }
}

// The surface; arrays: the holder of sa's arrays when the surface may be
// deferred (else it is drawn at once).
void draw_surface(TvrPad* pad, TvrTriStripSet* r, const TvrStripAttributes* in, uint32_t mask,
                  bool defer, SharedArrays* arrays) {
  TvrRenderState* rs = state(pad);
  TvrSpaceFrame* f = frame(pad);
  if (!f || !in) return;
  rs->draw_marker = 0;
  mark_drawn(pad);
  set_bit(rs, kPullForward, false);
  set_blend(rs);
  const bool two_sided = (r->tristripset_attribs & 0x2) != 0;
  uint32_t d = r->real_faces & 3;
  // A two-sided set chooses its sides here: both if the mask has a bit of 0x555100 or the front is
  // transparent, else the front alone. Other sets keep what real_faces says, bit 1 for the front
  // and bit 2 for the back.
  if (two_sided) d = (mask & 0x555100) || front_transparent(pad, f) ? 3u : 1u;
  if (!d) return;
  TvrStripAttributes base = *in;
  const int32_t faces = rs->lit_sides;
  if (rs->sub_pass == 1) {
    // Depth only: the colours do not matter.
    set_bit(rs, kLighting, false);
    set_bit(rs, kTexturing, false);
    set_face_mode(rs, static_cast<int32_t>(d));
    apply_attributes(pad, 0x9e73);
    if (pad->ops.draw_polygon) pad->ops.draw_polygon(pad, r, &base, mask);
    set_face_mode(rs, faces);
    return;
  }
  // The mask for both sides. 0x2000 goes with the front and 0x4000 with the back, so a front alone
  // uses 0xbe73 and a back alone 0xde73.
  uint32_t m = 0xfe73;
  if (d == 1) {
    m = 0xbe73;
    base.flags &= ~kBackArrays;
  } else if (d == 2) {
    m = 0xde73;
    base.flags &= ~kFrontArrays;
  }
  // Sides without coordinates of their own take their first placement's.
  if (pad->window && pad->window->texture_mask) {
    const auto first = [](int32_t count, const TvrTextureLayer* layers) {
      return count > 0 ? static_cast<const TvrTexplace*>(layers[0].placement) : nullptr;
    };
    // Has to run before the textured tests below, which look at the coordinate flags it may add to
    // base.
    itvrStripAttributesComputeUV(r, &base, d, first(rs->front_texture_count, rs->front_textures),
                                 first(rs->back_texture_count, rs->back_textures));
  }
  // A side is textured when it has coordinates and the render state has
  // texture layers for it.
  const bool front_textured = (base.flags & TVR_ATT_FRONT_UV) && rs->front_texture_count > 0;
  const bool back_textured = (base.flags & TVR_ATT_BACK_UV) && rs->back_texture_count > 0;
  // One draw can serve both sides only if the back is shown as the front and both are textured
  // alike, with the same textures if any. Otherwise each side is drawn by itself.
  const bool both = d == 3 && (base.directives & TVR_DIR_BACK_AS_FRONT) &&
                    front_textured == back_textured && (!front_textured || rs->same_textures);
  const uint32_t line = static_cast<uint32_t>(f->attributes.color);
  // Draws at once if deferral is not asked for, or there is no holder, no list, or no room in it.
  // Otherwise everything the draw depends on goes into a record.
  auto draw_or_defer = [&](TvrStripAttributes& sa, bool textured, uint32_t device_mask) {
    if (!defer || !arrays || !rs->deferred_strips || list_full(rs->deferred_strips)) {
      apply_attributes(pad, device_mask);
      draw_routine(pad, textured, r, &sa, mask);
      return;
    }
    auto* rec = static_cast<DeferredRecord*>(getmem(sizeof(DeferredRecord)));
    rec->head.depth = 1.0;
    rec->head.shared = rec;
    rec->set = r;
    rec->textured = textured;
    rec->space = view_space(pad);
    rec->sa = sa;
    rec->arrays = arrays;
    // The record points into the arrays instead of copying them; this use keeps them alive after
    // the display has returned.
    ++arrays->uses;
    rec->front_surfprop = f->attributes.front_surfprop;
    rec->back_surfprop = f->attributes.back_surfprop;
    rec->attributes = rs->device_change_bits & (kLighting | kTexturing);
    rec->modelling = f->modelling;
    rec->inverse = f->inverse;
    rec->inverse_valid = f->inverse_valid;
    // The mode set for this side just before the call, not the one draw_surface was entered with.
    rec->face_mode = rs->lit_sides;
    rec->front_texture_count = rs->front_texture_count;
    rec->back_texture_count = rs->back_texture_count;
    memcpy(rec->front_textures, rs->front_textures, sizeof rec->front_textures);
    memcpy(rec->back_textures, rs->back_textures, sizeof rec->back_textures);
    rec->device_mask = device_mask;
    rec->clip_mask = mask;
    defer_strips(rs, rec);
  };
  // The back goes first, so that a transparent front is laid over it.
  if (d & 2) {
    TvrStripAttributes sa = base;
    set_face_mode(rs, both ? 3 : 2);
    if ((d & 1) && !both) sa.flags &= ~kFrontArrays;
    uint32_t pm = m;
    if (back_textured) {
      set_bit(rs, kLighting, true);
      set_bit(rs, kTexturing, true);
    } else {
      set_bit(rs, kTexturing, false);
      // A lit side takes its colour from its material; only an unlit one
      // without colours of its own is drawn in the line colour.
      const bool lit = (sa.directives & 0x8) != 0;
      set_bit(rs, kLighting, lit);
      if (!lit) {
        // An unlit back leaves its bit out of the mask: 0xfe73 becomes 0xbe73.
        pm &= ~0x4000u;
        if (!(sa.directives & 0x20) && !(sa.flags & kBackArrays)) {
          // Both colours are set, as this draw may stand for the front too.
          sa.flags |= 0x600;
          sa.front_surface_color = sa.back_surface_color = line;
        }
      }
    }
    draw_or_defer(sa, back_textured, pm);
  }
  if ((d & 1) && !both) {
    // Starts again from base, so nothing stripped or coloured for the back reaches the front.
    TvrStripAttributes sa = base;
    set_face_mode(rs, 1);
    if (d & 2) sa.flags &= ~kBackArrays;
    uint32_t pm = m;
    if (front_textured) {
      set_bit(rs, kLighting, true);
      set_bit(rs, kTexturing, true);
    } else {
      set_bit(rs, kTexturing, false);
      const bool lit = (sa.directives & 0x4) != 0;
      set_bit(rs, kLighting, lit);
      if (!lit) {
        pm &= ~0x2000u;
        if (!(sa.directives & 0x10) && !(sa.flags & kFrontArrays)) {
          sa.flags |= 0x200;
          sa.front_surface_color = line;
        }
      }
    }
    draw_or_defer(sa, front_textured, pm);
  }
  set_face_mode(rs, faces);
}

}  // namespace

void itvrTriStripSetDrawSurface(TvrPad* pad, TvrTriStripSet* r, const TvrStripAttributes* sa,
                                uint32_t mask, int16_t) {
  // Without a holder of the arrays nothing can outlive the call.
  if (pad && r) draw_surface(pad, r, sa, mask, false, nullptr);
}

int itvrPrimTriStripSetDisplay(void* record, void* activity) {
  auto* r = static_cast<TvrTriStripSet*>(record);
  auto* pad = static_cast<TvrPad*>(activity);
  TvrSpaceFrame* f = frame(pad);
  TvrRenderState* rs = pad ? state(pad) : nullptr;
  if (!f || !rs || (rs->pass_flags_word & kTargetPassBit) || !f->classes_visible ||
      r->n_strips <= 0 || !r->p_accum_set_size)
    return 0;
  rs->draw_marker = 0;
  const int32_t style = f->slots.kind[TVR_PROP_RENDER_STYLE].value;
  // Other styles are finished in sub-pass 0 and would be drawn again here.
  if (rs->sub_pass != 0 && style != 2 && style != 3) return 0;
  uint32_t c = 0;
  bool full = false;
  if (!mode_planes(pad, modelling_mode(pad), &c, &full)) return 0;
  uint32_t mask = device_mask(target(pad), c);
  // With no plane selected there is nothing to cull against. The mask is passed by address, so the
  // cull may change the planes used for the rest of the draw.
  if (c && mask) {
    int16_t culled = 0;
    itvrPipeCullSphere(pad, r->bounding_radius, r->bounding_center, 0, 0, 0, c, c, &mask, &culled);
    if (culled) return 0;
  }
  const StyleStep step = style_step(style, rs->sub_pass);
  // Noted before the skip: style 2 draws nothing in sub-pass 0, and leaving first would lose its
  // request for the later ones.
  if (step.another_pass) rs->transparent_deferred = 1;
  if (step.skip) return 0;
  // Drawing that marks nothing leaves nothing for later either.
  const bool defer = rs->transparency_mode && !rs->no_mark && !rs->transparency_flags &&
                     rs->pass_kind != 0x10 && rs->pass_kind != 0x400 && rs->pass_kind != 4 &&
                     rs->sub_pass == 0 && rs->front_alpha != 1.0 && step.surfaces;
  // A set drawn at once reads its arrays in place; one that may be deferred
  // takes copies, since its record may move before the deferred strips are
  // drawn.
  auto* arrays = static_cast<SharedArrays*>(getmem(sizeof(SharedArrays)));
  arrays->uses = 1;
  arrays->owned = defer;
  const bool read = itvrStripAttributesOfSet(r, 0, nullptr, defer, &arrays->sa) == TVR_OK;
  if (!read) {
    release_arrays(arrays);
    return 0;
  }
  TvrStripAttributes sa = arrays->sa;
  // Works on the copy; arrays->sa stays as it was read, for release_arrays to free.
  default_colors(pad->window, static_cast<uint32_t>(f->attributes.color), &sa);
  bool edges = step.edge_mode != 2 && rs->pass_kind != 0x100 && rs->pass_kind != 0x200;
  std::unique_ptr<EdgesAhead> ahead;
  // Without a surface to draw in between, a head start would gain nothing.
  if (edges && step.surfaces) ahead = std::make_unique<EdgesAhead>(pad, r, sa, step);
  if (step.surfaces) {
    TvrStripAttributes surface = sa;
    surface.flags &= ~kEdgeArrays;
    draw_surface(pad, r, &surface, mask, defer, arrays);
  }
  TvrWindow* w = pad->window;
  if (w->frame.stats_switch) {
    w->frame.stats.strips += r->n_strips;
    // A strip of n vertices has n - 2 triangles: running totals {5, 9} give 9 - 2 * 2 = 5, which
    // is 3 and 2.
    w->frame.stats.triangles +=
        static_cast<int32_t>(r->p_accum_set_size[r->n_strips - 1]) - 2 * r->n_strips;
  }
  if (edges) draw_edges(pad, r, sa, mask, step, style, ahead.get());
  // Waits for the helpers, even if draw_edges returned early, before the arrays they read can be
  // released.
  ahead.reset();
  release_arrays(arrays);
  return 0;
}

void itvrPrimTriStripSetInstall() {
  if (TvrTypeInfo* row = tvrTypeRow(TVR_T_PRIM_TRI_STRIP_SET_WITH_ATT))
    row->draw_handler = itvrPrimTriStripSetDisplay;
}

// ---- The deferred list ----

void itvrDeferredStripsBegin(TvrPad* pad) {
  if (!pad) return;
  TvrRenderState* rs = state(pad);
  // A list left from an earlier pass is given up first, or its entries and their uses of arrays
  // would be lost.
  itvrDeferredStripsEnd(pad);
  rs->deferred_strips = static_cast<void**>(xar_alloc(0, static_cast<int>(sizeof(void*)), 100));
}

// Counts strips per deferred draw, not sets: three strips with both sides deferred separately add
// 6. Without a list the answer is 0.
int32_t itvrDeferredStripsCount(const TvrPad* pad) {
  const TvrRenderState* rs =
      pad ? (pad->current_block ? pad->current_block : &pad->blocks[TVR_PAD_DRAW_BLOCK]) : nullptr;
  return rs && rs->deferred_strips ? XAR_COUNT(&rs->deferred_strips) : 0;
}

void itvrDeferredStripsEnd(TvrPad* pad) {
  if (!pad) return;
  TvrRenderState* rs = state(pad);
  if (!rs->deferred_strips) return;
  const int32_t n = XAR_COUNT(&rs->deferred_strips);
  for (int32_t i = 0; i < n; ++i) {
    auto* e = static_cast<DeferredEntry*>(rs->deferred_strips[i]);
    // Several entries share a record, and only the one that is the record itself gives up its use.
    // This has to come before the entries are freed.
    if (e && e->shared == reinterpret_cast<DeferredRecord*>(e)) release_arrays(e->shared->arrays);
  }
  xar_ptr_free_all(&rs->deferred_strips);
}

// Gets pointers to list slots, not entries, as a sort routine passes them. Depth -9 goes before
// -5.
int itvrDeferredStripCompare(const void* a, const void* b) {
  const auto* ea = *static_cast<const DeferredEntry* const*>(a);
  const auto* eb = *static_cast<const DeferredEntry* const*>(b);
  return ea->depth < eb->depth ? -1 : ea->depth > eb->depth ? 1 : 0;
}

TvrStatus itvrRenderDeferredStrips(TvrPad* pad, void* view_ref) {
  if (!pad) return TVR_FAILED;
  TvrRenderState* rs = state(pad);
  if (rs->sub_pass != 0 || !rs->deferred_strips) return TVR_OK;
  xar_sort(&rs->deferred_strips, itvrDeferredStripCompare);
  // Besides choosing the blend mode, a flag set here keeps sets displayed meanwhile from being
  // deferred.
  rs->transparency_flags |= 0x1;
  const int32_t n = XAR_COUNT(&rs->deferred_strips);
  TvrStatus rc = TVR_OK;
  static const int32_t kPasses[2] = {2, 1};
  for (int pass = 0; pass < 2 && rc == TVR_OK; ++pass) {
    const int32_t faces = kPasses[pass];
    set_face_mode(rs, faces);
    for (int32_t i = 0; i < n; ++i) {
      auto* e = static_cast<DeferredEntry*>(rs->deferred_strips[i]);
      DeferredRecord& r = *e->shared;
      int32_t spaces[3];
      const int32_t entered = spaces_to(r.space, spaces);
      // Leaves the inner loop only; rc then stops the outer one, and the flag is still cleared on
      // the way out.
      if (entered == 0) {
        out_printf("We should not be here\n");
        rc = TVR_FAILED;
        break;
      }
      int32_t done = 0;
      // Stops at the first space that cannot be entered. The strip is then passed over without an
      // error, and done tells how many spaces to leave.
      for (; done < entered; ++done)
        if (itvrRenderContextEnterSpace(pad, spaces[done], view_ref) != TVR_OK) break;
      if (done == entered) {
        const uint32_t* accum = r.set->p_accum_set_size;
        // With running totals {5, 9}, strip 1 starts at vertex 5 and has 4 vertices.
        const uint32_t first = e->strip > 0 ? accum[e->strip - 1] : 0;
        uint32_t count = accum[e->strip] - first;
        TvrStripAttributes sa = restrict_to(r.sa, first);
        // The set restricted to the one strip while it is drawn.
        TvrTriStripSet* set = r.set;
        const int32_t strips = set->n_strips;
        set->n_strips = 1;
        set->p_accum_set_size = &count;
        const bool two_sided = (set->tristripset_attribs & 0x2) != 0;
        // A two-sided set has its back drawn in the first pass over the list and its front in the
        // second. Any other set draws all its sides in the first pass, back before front, and is
        // passed over in the second.
        if (two_sided) {
          if (r.face_mode & faces) draw_deferred(pad, set, &sa, r);
        } else if (pass == 0) {
          if (r.face_mode & 2) {
            set_face_mode(rs, 2);
            draw_deferred(pad, set, &sa, r);
          }
          if (r.face_mode & 1) {
            set_face_mode(rs, 1);
            draw_deferred(pad, set, &sa, r);
          }
          // The next two-sided entry relies on the face mode of the pass.
          set_face_mode(rs, faces);
        }
        // Has to be undone before the next entry, which may belong to the same set and reads its
        // totals; count is gone after this block.
        set->n_strips = strips;
        set->p_accum_set_size = const_cast<uint32_t*>(accum);
      }
      // Only what was entered is left.
      while (done > 0) itvrRenderContextExitSpace(pad, spaces[--done]);
    }
  }
  rs->transparency_flags &= ~0x1;
  return rc;
}
