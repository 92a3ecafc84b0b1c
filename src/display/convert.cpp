/*
 * Converts a display entry's wire token lists and shaded strip surfaces into toolkit GPUs. On the
 * wire side a GPU gets one or more segments, and a recording callback resets the shared
 * itvrConvState, walks the tokens and emits primitives through the itvrConvRD calls. On the shaded
 * side surfaces are sorted into up to four GPUs by type, with a segment for each run of equal ids
 * and primitive data keyed by a level threshold. The converted bits and revision on the entry
 * record what has been done. Source data is released after recording, so the order of recording,
 * handing over and releasing matters.
 */
#include "display/convert.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>
#include <string>

#include "basictk/ctmemmgr/xar.h"
#include "display/cadcolor.h"
#include "display/dl_read.h"
#include "basictk/baselib/ziz_reason.h"
#include "display/load.h"
#include "display/mdd.h"
#include "display/surflod.h"
#include "numerics/dmat.h"
#include "numerics/vec.h"
#include "basictk/report/dbg_err.h"
#include "tvr/tvrtoolkit/core/tvr_appdata.h"
#include "tvr/tvrtoolkit/appearance/tvr_colorpack.h"
#include "tvr/tvrtoolkit/appearance/tvr_colorref.h"
#include "tvr/tvrtoolkit/scene/tvr_gpu.h"
#include "tvr/tvrtoolkit/core/tvr_identity.h"
#include "tvr/tvrtoolkit/scene/tvr_model.h"
#include "tvr/tvrtoolkit/scene/tvr_segment.h"
#include "tvr/tvrtoolkit/core/tvr_status.h"
#include "basictk/baselib/ziz_thread_kept.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kHalfPi = 1.5707963267948966;

// Both tables are indexed by 10 - level, so level 10 comes first. In kTableB levels 10 to 5 share
// the key 16.0 and cannot be told apart by key.
const double kTableA[10] = {16.0, 10.0, 6.0, 4.0, 2.2, 1.5, 1.0, 0.6, 0.5, 0.3};
const double kTableB[10] = {16.0, 16.0, 16.0, 16.0, 16.0, 16.0, 0.5, 0.25, 0.2, 0.15};

// Levels without a converted bit of their own have none to set.
uint32_t level_bit(int level) {
  int b = tvri_mdd_level_bit(level);
  return b > 0 ? static_cast<uint32_t>(b) : 0u;
}

void identity(double m[4][3]) {
  std::memset(m, 0, sizeof(double) * 12);
  m[0][0] = m[1][1] = m[2][2] = 1.0;
}

// Points are row vectors: rows 0 to 2 of the transform are the axes and row 3 is the origin, added
// last.
void transform_point(const itvrConvState* s, const float* p, double* out) {
  for (int c = 0; c < 3; ++c)
    out[c] = p[0] * s->transform[0][c] + p[1] * s->transform[1][c] + p[2] * s->transform[2][c] +
             s->transform[3][c];
}

// n counts points, not floats, and must not be negative, since it is converted to an unsigned
// size.
std::vector<double> transform_points(const itvrConvState* s, const float* p, int n) {
  std::vector<double> out(static_cast<size_t>(n) * 3);
  for (int i = 0; i < n; ++i) transform_point(s, p + 3 * i, &out[static_cast<size_t>(i) * 3]);
  return out;
}

void pack_rgb(int32_t index, double rgb[3]) { tvri_get_pack_rgb(index, rgb); }

// The factor dims the colour: 0.4 is used for highlighting and 1.0 for the plain colour. The
// components start at zero, so any that the lookup leaves unset come out as black.
int set_colorref_color(TvrPrimdataGroup* g, TvrColorref* ref, double factor) {
  double rgb[3] = {};
  TvrColorrefGetRGB(ref, &rgb[0], &rgb[1], &rgb[2]);
  for (double& c : rgb) c *= factor;
  return itvrConvRDSetColorRGB(g, rgb);
}

uint32_t word_of(TvrColorref* ref) {
  uint32_t w = 0;
  TvrColorrefGetIndex(ref, &w);
  return w;
}

// Held while a basic colour is looked up, created and tagged, so that two threads cannot both miss
// the same name and both create it.
std::mutex g_basic_lock;

// Sets the group's colour from a colour code and keeps color_word in step, because conv_highlight
// restores from it when highlighting ends. Codes 2 and 4 use the drawing colour when the state has
// one. Otherwise codes 0 to 24 go through a named basic colour and the rest through a packed
// colour word.
int conv_color(int code, TvrPrimdataGroup* g, itvrConvState* s) {
  if (s->strict) {
    // In strict mode code 2 is passed over silently until another code has been seen. After that
    // it brings a warning, but the colour is still converted below.
    if (code == 2 && !s->color_set) return 0;
    if (code == 2) dbg_err_warn("_conv_color", "Use of DRAWING_COLOR is not allowed");
    else s->color_set = 1;
  }
  int rc = 0;
  if ((code == 2 || code == 4) && s->drawing_colorref) {
    if (code == 4 || s->highlight) {
      rc = set_colorref_color(g, s->drawing_colorref, 0.4);
      s->color_word = 0;
    } else {
      rc = set_colorref_color(g, s->drawing_colorref, 1.0);
      s->color_word = word_of(s->drawing_colorref);
    }
  } else if (code < 0 || code > 24) {
    uint32_t word = static_cast<uint32_t>(tvri_get_pack_color(code));
    // While highlighting is on, the group keeps its highlight colour and the new one is merely
    // remembered in color_word; conv_highlight applies it later.
    if (!s->highlight) rc = itvrConvRDSetColorWord(g, word);
    s->color_word = word;
  } else {
    TvrColorref* ref = nullptr;
    if (itvrBasicColorref(code, &ref) != 0) return 0;  // passed over
    if (!s->highlight) rc = set_colorref_color(g, ref, 1.0);
    s->color_word = word_of(ref);
  }
  s->current_colorref = nullptr;
  return rc;
}

// Codes 1 and 2 both mean on and any other code means off. A repeat of the present state does
// nothing, so 1 followed by 2 sets the highlight colour once.
int conv_highlight(int code, TvrPrimdataGroup* g, itvrConvState* s) {
  bool on = code == 1 || code == 2;
  if (on == (s->highlight != 0)) return 0;
  s->highlight = on ? 1 : 0;
  if (on) {
    // The highlight is the drawing colour dimmed to 0.4 where there is one, and packed colour 4
    // otherwise.
    if (s->drawing_colorref) return set_colorref_color(g, s->drawing_colorref, 0.4);
    return itvrConvRDSetColorWord(g, static_cast<uint32_t>(tvri_get_pack_color(4)));
  }
  if (s->current_colorref) return set_colorref_color(g, s->current_colorref, 1.0);
  return itvrConvRDSetColorWord(g, s->color_word);
}

// n_points counts coordinates, three to a point: 597 of them give 199 points and are drawn, while
// 600 give 200 and the polygon is passed over without an error.
int conv_polygon(const dl_polygon_token* t, TvrPrimdataGroup* g, itvrConvState* s) {
  int n = t->n_points / 3;
  if (n > 199 || n < 1 || !t->points) return 0;
  int rc = conv_color(t->fill_color, g, s);
  std::vector<double> p = transform_points(s, t->points, n);
  if (rc == 0) rc = itvrConvRDCreatePolygon(g, n, p.data());
  // The outline is drawn after the fill, and just when its colour differs. Its colour then stays
  // current for the tokens that follow.
  if (rc == 0 && t->outline_color != t->fill_color) {
    rc = conv_color(t->outline_color, g, s);
    p.insert(p.end(), p.begin(), p.begin() + 3);
    if (rc == 0) rc = itvrConvRDCreatePolyline(g, n + 1, p.data());
  }
  return rc;
}

// The five leading values used are the centre (0-2), the radius (3) and the start angle (4), with
// the end angle in 5. Just the centre goes through the state's transform; the axes stay those of
// the identity placement, and the radius takes the scale without its sign.
int conv_arc(const dl_arc_token* t, TvrPrimdataGroup* g, itvrConvState* s) {
  double place[4][3];
  identity(place);
  transform_point(s, t->arc, place[3]);
  double start = t->arc[4], end = t->arc[5];
  // Equal angles mean a full circle, not an empty arc: start and end both 1.0 become a sweep from
  // 1.0 to about 7.283.
  if (std::fabs(end - start) < 1e-9) end = start + 6.283185307179586;
  return itvrConvRDCreateArc(g, place, t->arc[3] * std::fabs(s->scale), start, end);
}

// A three-dimensional arc's 15 values: centre (0-2), radius (3), start and
// end parameters (4, 5), its first axis (6-8), its start point (9-11) and
// its end point (12-14, not needed here).
//
// The frame has the first axis and the direction to the start point as its
// x and y axes, swapped for an arc whose end comes before its start (the
// parameters then mirrored about pi/4, so the same points are drawn with a
// rising sweep), and their cross product as its z axis; the y axis is then
// made square to the x axis in the same plane.
bool arc3_frame(const dl_arc3_token* t, double frame[16], double* start, double* end) {
  double axis[3], to_start[3], a[3], d[3], z[3];
  for (int i = 0; i < 3; ++i) {
    axis[i] = t->array[6 + i];
    to_start[i] = t->array[9 + i] - t->array[i];
  }
  // A zero-length axis, or a start point lying on the centre, leaves no direction to build on. The
  // outputs are untouched on this return, so the caller's preset angles remain valid.
  if (normalize_vector(axis, a) != 0 || normalize_vector(to_start, d) != 0) return false;
  double from = t->array[4], to = t->array[5];
  const double* x = a;
  const double* y = d;
  // For example, an arc from pi/2 down to 0 becomes one from 0 up to pi/2 with the axes exchanged.
  // Cosine and sine trade places under the mirroring, so each point stays where it was.
  if (to < from) {
    std::swap(x, y);
    from = kHalfPi - from;
    to = kHalfPi - to;
  }
  cross_product(x, y, z);
  if (normalize_vector(z, z) != 0) return false;
  // The second axis made square to the first, in their plane: a placement
  // must be a rotation.
  double y_square[3];
  // The order z, x matters: it puts the new y axis on the same side of x as the old one and keeps
  // the frame right-handed. The reverse order would draw the arc mirrored.
  cross_product(z, x, y_square);
  y = y_square;
  *start = from;
  *end = to;
  const double origin[3] = {t->array[0], t->array[1], t->array[2]};
  copy_matrix4(nullptr, frame);
  set_matrix4_rows(frame, x, y, z, origin);
  return true;
}

// Widens the 4 by 3 transform to 4 by 4 for the matrix routines; the added column is 0, 0, 0, 1 as
// row vectors need.
void state_matrix4(const itvrConvState* s, double out[16]) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 3; ++c) out[4 * r + c] = s->transform[r][c];
    out[4 * r + 3] = r == 3 ? 1.0 : 0.0;
  }
}

// Axes of unit length, turned back where the scale taken out is negative:
// the sign goes into the radius.
void unscale_axes(double m[16], double scale) {
  // The loops below touch rows 0 to 2 alone. The origin in row 3 keeps the full scale, so the
  // centre is placed correctly while the size moves to the radius.
  normalize_matrix4_axes(m);
  if (scale < 0)
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) m[4 * r + c] = -m[4 * r + c];
}

// Places a three-dimensional arc by one of two paths, then emits it with a radius that is not
// negative. The angles are preset from the token so that they hold even when arc3_frame finds no
// frame.
int conv_arc3(const dl_arc3_token* t, TvrPrimdataGroup* g, itvrConvState* s) {
  double m[16];
  for (int i = 0; i < 16; ++i) m[i] = t->matrix[i / 4][i % 4];
  double place[4][3];
  identity(place);
  double frame[16];
  double start = t->array[4], end = t->array[5];
  // An arc without a frame (a zero axis, its start point at its centre, or
  // the two in one line) is drawn in the x-y plane, as a flat arc is.
  const bool framed = arc3_frame(t, frame, &start, &end);
  double radius;
  // With an identity token matrix the frame's axes are used as they are and just the centre goes
  // through the state's transform. The other path carries the axes through both matrices.
  if (itvrTransformIsIdentity(m)) {
    if (framed)
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) place[r][c] = frame[4 * r + c];
    transform_point(s, t->array, place[3]);
    radius = t->array[3] * std::fabs(s->scale);
  } else {
    if (!framed) {
      const double origin[3] = {t->array[0], t->array[1], t->array[2]};
      copy_matrix4(nullptr, frame);
      set_matrix4_rows(frame, nullptr, nullptr, nullptr, origin);
    }
    // The token's scale comes out of the axes and into the radius, signed
    // by its first element as the state's scale is.
    const double token_scale = std::copysign(matrix4_scale_factor(m), m[0]);
    double placed[16], state[16];
    // The order is frame, token matrix, state transform, each applied to the result of the one
    // before. Scale is taken out after each product, so that the axes end as unit vectors.
    matrix4_x_matrix4(frame, m, placed);
    unscale_axes(placed, token_scale);
    state_matrix4(s, state);
    // The result overwrites the first operand, so the multiplication has to allow its output to be
    // one of its inputs.
    matrix4_x_matrix4(placed, state, placed);
    unscale_axes(placed, s->scale);
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 3; ++c) place[r][c] = placed[4 * r + c];
    // Both scales enter with their signs. A radius of 5 with a token scale of -2 and a state scale
    // of 0.5 gives -5, which the step below turns into 5 with both angles moved by pi.
    radius = t->array[3] * token_scale * s->scale;
  }
  // A negative radius (the two scales' signs differ) is the same circle
  // turned half way.
  if (radius < 0) {
    radius = -radius;
    start += kPi;
    end += kPi;
  }
  int rc = itvrConvRDCreateArc(g, place, radius, start, end);
  if (rc != 0) dbg_err_warn("_conv_arc3", "Error converting 3d arc");
  return rc;
}

// Converts one token by its type and returns nonzero just when something failed, which stops the
// walk in itvrConvertTokens. Unknown types and tokens too short to draw return 0, so the rest of
// the list is still converted.
int conv_token(dl_token* t, TvrPrimdataGroup* g, itvrConvState* s) {
  switch (t->header.type) {
    case 4: return conv_color(reinterpret_cast<dl_int_token*>(t)->value_int, g, s);
    case 8:
      return itvrConvRDSetLineWidth(g, reinterpret_cast<dl_float_token*>(t)->value_float * s->scale, 60);
    case 12: return conv_arc(reinterpret_cast<dl_arc_token*>(t), g, s);
    case 21: return conv_polygon(reinterpret_cast<dl_polygon_token*>(t), g, s);
    case 26: {
      auto* m = reinterpret_cast<dl_multi_line_token*>(t);
      // Lines take their points in pairs and an odd last point is dropped: 15 coordinates are 5
      // points and give 2 lines.
      int n = m->n_points / 3;
      if (n < 2 || !m->points) return 0;
      std::vector<double> p = transform_points(s, m->points, n);
      return itvrConvRDCreateMultiline(g, n / 2, p.data());
    }
    case 27: {
      auto* m = reinterpret_cast<dl_multi_polyline_token*>(t);
      int n = m->n_points / 3;
      if (n < 1 || !m->points || !m->spans) return 0;
      std::vector<double> p = transform_points(s, m->points, n);
      return itvrConvRDCreateMultiPolyline(g, m->n_spans, m->spans, p.data());
    }
    case 34: return conv_highlight(reinterpret_cast<dl_int_token*>(t)->value_int, g, s);
    case 43: return conv_arc3(reinterpret_cast<dl_arc3_token*>(t), g, s);
    case 51: {
      auto* c = reinterpret_cast<dl_filled_circle_token*>(t);
      // The size has a floor of one hundredth of min_radius: radius 0.001 at scale 1 with
      // min_radius 1 gives 0.01. The scale's sign is dropped, as a size cannot be negative.
      double size = std::fmax(std::fabs(s->scale) * c->radius, 0.01 * c->min_radius);
      int rc = itvrConvRDSetPointSize(g, size, 60);
      double p[3];
      transform_point(s, c->center, p);
      return rc ? rc : itvrConvRDCreatePoints(g, 1, p);
    }
    case 52: {
      auto* c = reinterpret_cast<dl_zi_filled_circles_token*>(t);
      int n = c->n_centers / 3;
      // The centres read are n_centers (ugc_readstruct, ugc_walk.h); the
      // count drawn is the file's number, never more than those, nor NaN.
      if (!(c->number >= 0) || static_cast<float>(n) < c->number || !c->centers) return 0;
      // The count is a float and is cut, not rounded: 2.7 with three centres present draws two.
      n = static_cast<int>(c->number);
      int rc = itvrConvRDSetPointSize(g, 0.05, 70);
      std::vector<double> p = transform_points(s, c->centers, n);
      return rc ? rc : itvrConvRDCreatePoints(g, n, p.data());
    }
    case 53: {
      auto* c = reinterpret_cast<dl_gc_token*>(t);
      int rc = 0;
      // The value -1 means that the token sets no colour, so the current one stays.
      if (c->int_data[0] != -1) rc = conv_color(c->int_data[0], g, s);
      // A width within 1e-5 of this marker means that no width is given. The tolerance is needed
      // because a float cannot hold the marker exactly; stored as -100000 it still matches.
      if (rc == 0 && std::fabs(c->linewidth - -99999.99999999999) >= 1e-5)
        rc = itvrConvRDSetLineWidth(g, c->linewidth * s->scale, 60);
      return rc;
    }
    default: return 0;
  }
}

// Run at the start of each recording callback, since one state serves several clumps in turn.
// Without it, highlight and colour from one clump would carry over into the next segment. The
// transform, scale, strict flag and list are kept.
void reset_state(itvrConvState* s) {
  s->highlight = 0;
  s->color_word = static_cast<uint32_t>(tvri_get_pack_color(2));
  s->current_colorref = nullptr;
  s->color_set = 0;
}

// Clears the tokens and then nulls the pointers that led to them, so a later walk finds an empty
// list. The list's gpu pointer is not touched. A null head is accepted.
void release_list(disp_list_head* h) {
  if (!h) return;
  tvri_dl_clear(h);
  h->last_token = nullptr;
  h->first_clump = h->last_clump = h->free_clumps = nullptr;
  h->clump_index = nullptr;
  h->clump_index_count = 0;
}

// The first token sits at the very start of the first block's memory. Null means that the list has
// no blocks.
dl_token* first_token(const disp_list_head* h) {
  if (!h || !h->blocks || XAR_COUNT(&h->blocks) == 0) return nullptr;
  return static_cast<dl_token*>(h->blocks[0].memory);
}

}  // namespace

// Gives the key under which a level's primitive data is recorded; drop_one calls this too, so that
// it deletes by a key made the same way. From kTableA level 10 gives 16.0 and level 1 gives 0.3. A
// level outside 1 to 10 gives the wire key.
double itvrLodThreshold(int table_b, int level) {
  if (level < 1 || level > 10) return kConvWireKey;
  return (table_b ? kTableB : kTableA)[10 - level];
}

// Marks levels as converted without converting anything: a nonzero all sets bits 0 to 6, otherwise
// bits 0 to 2 are set.
int itvrSetConvertedLevels(disp_data* e, int revision, int all) {
  if (!e) return 2;
  tvri_mdd_set_converted_bits(e, all ? 0x7fu : 0x7u);
  tvri_mdd_set_converted_revision(e, revision);
  return 0;
}

// Calls fn for each GPU of the entry's scheme until one returns nonzero, and returns that value.
// The list is fetched before the loop and a GPU is not touched after its call, so fn may delete
// the GPU it is given, as drop_one does.
int itvrForEachGPU(disp_data* e, itvrEntryGPUFn fn, void* data, void* user) {
  if (!e || !e->model || !fn) return TVR_NOT_FOUND;
  TvrMdlscheme* scheme = nullptr;
  if (TvrModelFindMdlscheme(static_cast<TvrModel*>(e->model), nullptr, &scheme) != 0 || !scheme)
    return TVR_NOT_FOUND;
  int32_t n = 0;
  TvrArray gpus = nullptr;
  // Failing to get the list counts as having nothing to visit, unlike a missing model or scheme,
  // which gives TVR_NOT_FOUND.
  if (TvrGCGetGPUList(scheme, &n, &gpus) != 0) return 0;
  int rc = 0;
  for (int32_t i = 0; i < tvri_array_count(gpus) && rc == 0; ++i) {
    auto* gpu = static_cast<TvrGPU*>(gpus[i]);
    rc = fn(e, gpu, gpu->gpu_type, data, user);
  }
  TvrArrayFree(&gpus);
  return rc;
}

// ---- Wire ----

int itvrBasicColorref(int code, TvrColorref** out) {
  *out = nullptr;
  // The code in decimal is appended, so code 7 is looked up as BasicDrovikColor7. A colour made
  // once is found again by that name.
  std::u16string name = u"BasicDrovikColor";
  for (char c : std::to_string(code)) name += static_cast<char16_t>(c);
  std::lock_guard<std::mutex> hold(g_basic_lock);
  TvrColorref* ref = nullptr;
  if (TvrColorrefFind(name.c_str(), &ref) != 0 || !ref) {
    double rgb[3];
    pack_rgb(code, rgb);
    if (TvrColorrefCreateRGB(name.c_str(), rgb[0], rgb[1], rgb[2], &ref) != 0 || !ref) return 1;
  }
  // An index already present is deleted before the new one is written. If the deletion fails the
  // function gives up with *out still null, and conv_color then keeps its current colour.
  int32_t old = 0;
  if (TvrObjectGetAppdataDword(ref, u"COLOR_INDEX", &old) == 0 &&
      TvrObjectDeleteAppdata(ref, u"COLOR_INDEX") != 0)
    return 1;
  if (TvrObjectSetAppdataDword(ref, u"COLOR_INDEX", code) != 0)
    dbg_err_crash("_conv_color", "could not create TvrColorref app data");
  // The user value is one above the code, so code 0 is stored as 1 and differs from zero.
  TvrColorrefSetUserValue(ref, code + 1);
  *out = ref;
  return 0;
}

int itvrConvertTokens(dl_token* first, TvrPrimdataGroup* g, itvrConvState* s) {
  // The chain was built and checked by the reader; a visited bound keeps a
  // damaged chain from looping.
  int64_t left = int64_t{1} << 26;
  // The walk ends at a null link, at DL_END, or after 2^26 (67108864) tokens. Reaching the bound
  // returns 0 like a normal end. A null first token converts nothing.
  for (dl_token* t = first; t && t->header.type != DL_END && left-- > 0; t = t->next) {
    int rc = conv_token(t, g, s);
    if (rc) return rc;
  }
  return 0;
}

// Walks the clumps from first to last, both included, or to the end of the chain if last is not
// met. The state is not reset in between, so colour and highlight carry from clump to clump here.
int itvrConvertClumpRange(dl_clump* first, dl_clump* last, TvrPrimdataGroup* g,
                          itvrConvState* s) {
  for (dl_clump* c = first; c; c = c->next) {
    // The tokens start after the clump's own base token, so that one is skipped.
    int rc = itvrConvertTokens(c->base.next, g, s);
    if (rc) return rc;
    if (c == last) break;
  }
  return 0;
}

// Recording callback for a whole list; user is the itvrConvState with list set. Lists without
// clumps are walked from the first block instead.
int itvrConvertListPrims(TvrPrimdataGroup* g, int32_t, uint32_t, uint32_t, void* user) {
  auto* s = static_cast<itvrConvState*>(user);
  reset_state(s);
  if (s->list->first_clump)
    return itvrConvertClumpRange(s->list->first_clump, s->list->last_clump, g, s);
  return itvrConvertTokens(first_token(s->list), g, s);
}

// Recording callback for a single clump. The caller must set s->clump before each recording, as
// itvrDisplayListToGPU does in its loop.
int itvrConvertClumpPrims(TvrPrimdataGroup* g, int32_t, uint32_t, uint32_t, void* user) {
  auto* s = static_cast<itvrConvState*>(user);
  reset_state(s);
  if (!first_token(s->list) || !s->clump) return TVR_FAILED;
  return itvrConvertTokens(s->clump->base.next, g, s);
}

// On success the list's tokens are released and list->gpu holds the new GPU. On failure the GPU is
// deleted and the list keeps its tokens, so the caller can still use them.
int itvrDisplayListToGPU(disp_list_head* list, int kind, const double transform[4][3]) {
  if (!list) return TVR_INVALID;
  itvrConvState s{};
  s.list = list;
  s.color_word = 0x20000000u;
  s.strict = 1;
  if (transform) std::memcpy(s.transform, transform, sizeof s.transform);
  else identity(s.transform);
  s.scale = s.transform[0][0];
  TvrGPU* gpu = nullptr;
  int rc = TvrGPUCreate(CONV_GPU_WIRE, kind == 1 ? 0 : 1, 0, &gpu);
  if (rc != 0) return rc;
  int32_t last_id = 0;
  // Without a clump index the whole list goes into one segment, number 0. With one, each indexed
  // clump gets its own segment, numbered by its position in the index.
  if (!list->clump_index || XAR_COUNT(&list->clump_index) == 0) {
    TvrSegment* seg = nullptr;
    rc = TvrGPUCreateSegment(gpu, 0, &seg);
    if (rc == 0) rc = TvrSegmentRecordPrimdata(seg, kConvWireKey, itvrConvertListPrims, &s);
  } else {
    for (int i = 0, n = XAR_COUNT(&list->clump_index); i < n && rc == 0; ++i) {
      TvrSegment* seg = nullptr;
      rc = TvrGPUCreateSegment(gpu, i, &seg);
      s.clump = list->clump_index[i]->clump;
      if (rc == 0) rc = TvrSegmentRecordPrimdata(seg, kConvWireKey, itvrConvertClumpPrims, &s);
      last_id = i;
    }
  }
  if (rc != 0) {
    TvrGPUDelete(gpu);
    return rc;
  }
  // The tokens may go now because recording is over. This relies on the callbacks having run
  // inside TvrSegmentRecordPrimdata, as does passing them the local s.
  release_list(list);
  list->gpu = gpu;
  (void)last_id;
  TvrGPUCompactMemory(gpu);
  return 0;
}

// Moves an entry's wire display into the scheme. Old wire GPUs are deleted first, but not when the
// entry has no wire data. List 0 is recorded here if it has no GPU yet; lists 1 to 3 join just
// where they already have one.
int _convert_one_old_model(disp_data* e, TvrMdlscheme* scheme) {
  int any = 0, shading = 0;
  tvri_mdd_wire_available(e, &any, &shading);
  if (!any) return 0;
  int32_t n = 0;
  TvrArray old = nullptr;
  if (TvrGCGetGPUs(scheme, CONV_GPU_WIRE, &n, &old) == 0) {
    for (int32_t i = 0; i < tvri_array_count(old); ++i)
      if (TvrGPUDelete(static_cast<TvrGPU*>(old[i])) != 0)
        dbg_err_crash("_convert_one_old_model", "cannot delete old wire gpu");
    TvrArrayFree(&old);
  }
  disp_list_head* list = tvri_mdd_get_display_list(e, 0);
  auto* gpu = static_cast<TvrGPU*>(list ? list->gpu : nullptr);
  if (list && !gpu) {
    if (TvrGPUCreate(CONV_GPU_WIRE, 0, 0, &gpu) != 0 || !gpu) {
      dbg_err_crash("_convert_one_old_model", "cannot create wire gpu");
      gpu = nullptr;
    } else {
      TvrSegment* seg = nullptr;
      if (TvrGPUCreateSegment(gpu, 0, &seg) != 0) {
        dbg_err_crash("_convert_one_old_model", "cannot create segment");
      } else {
        // This state has the identity transform and no drawing colour, so codes 2 and 4 take the
        // basic colours in conv_color.
        itvrConvState s{};
        identity(s.transform);
        s.scale = 1.0;
        s.list = list;
        s.strict = 1;
        int rc = TvrSegmentRecordPrimdata(seg, kConvWireKey, itvrConvertListPrims, &s);
        if (rc == TVR_NOT_SUPPORTED)
          dbg_err_warn("_convert_one_old_model", "wire primitives not available");
        else if (rc != 0)
          dbg_err_crash("_convert_one_old_model", "cannot create Primdata");
      }
    }
  }
  if (gpu) {
    TvrGCAddGPU(scheme, gpu);
    TvrGPUCompactMemory(gpu);
    if (list) list->gpu = nullptr;  // the scheme holds it now
  }
  for (int i = 1; i < 4; ++i) {
    disp_list_head* l = tvri_mdd_get_display_list(e, i);
    if (!l || !l->gpu) continue;
    TvrGCAddGPU(scheme, static_cast<TvrGPU*>(l->gpu));
    TvrGPUCompactMemory(static_cast<TvrGPU*>(l->gpu));
    // Cleared for the same reason as for list 0: the scheme holds the GPU from here on.
    l->gpu = nullptr;
  }
  return 0;
}

void itvrReleaseEntryLists(disp_data* e) {
  for (int i = 0; i < 4; ++i) release_list(tvri_mdd_get_display_list(e, i));
}

// ---- Shaded ----

int32_t itvrEdgeClass(int32_t word) {
  // Words -3, 3 and 8 share one class, and a word not listed gets the class of -2, so no word is
  // rejected.
  switch (word) {
    case -3: case 3: case 8: return 0x2000000;
    case -2: return 0x1000000;
    case -1: return 0x3000000;
    default: return 0x1000000;
  }
}

void itvrTriangleEdgeClasses(const void* words, int32_t* out, int64_t first, int64_t last) {
  const auto* w = static_cast<const int32_t*>(words);
  // Edge e of triangle e / 3 takes word e, or its twin among the last two.
  auto one = [w](int64_t e) {
    const int64_t j = e % 3;
    return itvrEdgeClass(w[j == 0 ? e : e - j + 3 - j]);
  };
  // A range may start or end inside a triangle. For first 1 and last 7 the head takes words 2 and
  // 1, the middle loop takes 3, 5 and 4, and the tail takes 6.
  int64_t e = first;
  for (; e < last && e % 3 != 0; ++e) *out++ = one(e);
  for (; e + 3 <= last; e += 3, out += 3) {
    out[0] = itvrEdgeClass(w[e]);
    out[1] = itvrEdgeClass(w[e + 2]);
    out[2] = itvrEdgeClass(w[e + 1]);
  }
  for (; e < last; ++e) *out++ = one(e);
}

// Checks a surface's strips and describes them in out. Returns 0 when ready, 1 when there is
// nothing to record, and TVR_FILE_ERROR when the counts disagree. The vertices, texture
// coordinates and edge words in out point into d, so d must outlive their use.
int itvrPrepareStripSet(int quality, const shd_surface_data* d, const shd_surface_info* info,
                        itvrStripSet* out) {
  if (!d || d->n_strips <= 0) return 1;
  int64_t v = tvri_shd_vertex_count(d);
  if (v < 0 || !d->strips_arr) return TVR_FILE_ERROR;
  bool sizes = (d->format & SHD_FMT_SIZES) != 0;
  bool single = !sizes;
  int64_t prev = 0;
  if (single) {
    // A set of separate triangles after another keeps the threes it holds.
    const auto n = static_cast<size_t>(d->n_strips);
    // Lengths left by a set of real strips must go first, since resize fills in just the elements
    // it adds. From 4 triangles to 10, six threes are added.
    if (!out->lengths_threes) out->lengths.clear();
    out->lengths.resize(n, 3);
    out->lengths_threes = true;
    prev = 3 * int64_t{d->n_strips};
  } else {
    out->lengths_threes = false;
    out->lengths.clear();
    for (int32_t i = 0; i < d->n_strips; ++i) {
      // The sizes are running totals: {5, 9} means strips of 5 and 4 vertices. A step below 3,
      // which includes a falling total, cannot hold a triangle and is an error.
      int64_t len = d->strips_size_arr[i] - prev;
      if (len < 3) return TVR_FILE_ERROR;
      prev += len;
      out->lengths.push_back(static_cast<int32_t>(len));
    }
  }
  // The lengths must add up to the vertex count exactly, because the vertex and edge arrays are
  // later read by these lengths.
  if (prev != v) return TVR_FILE_ERROR;
  out->vertex_count = v;
  bool tex = (d->format & SHD_FMT_TEXCOORDS) && d->tex_coords;
  out->vertices = d->strips_arr;
  out->tex_coords = tex ? d->tex_coords : nullptr;
  bool edges = (d->format & SHD_FMT_EDGES) && d->strips_edge_arr;
  // Every class is written below: the storage is only sized, and a set of
  // the size before takes it as it stands. Separate triangles' classes are
  // made straight into the record from their words instead.
  out->edge_words = edges && single ? d->strips_edge_arr : nullptr;
  if (!edges || single) out->edge_classes.clear();
  if (edges && !single) {
    // A strip of n vertices has 2n - 3 edges. Strips of 5 and 4 have 7 and 5, which agrees with 2
    // * 9 - 3 * 2 = 12.
    out->edge_classes.resize(static_cast<size_t>(2 * v - 3 * d->n_strips));
    const int32_t* w = d->strips_edge_arr;
    int32_t* o = out->edge_classes.data();
    for (int32_t len : out->lengths) {
      o[0] = itvrEdgeClass(w[0]);
      o[1] = itvrEdgeClass(w[1]);
      o[2] = itvrEdgeClass(w[2]);
      for (int32_t k = 3; k < len; ++k) {
        int32_t a = itvrEdgeClass(w[2 * k - 3]), b = itvrEdgeClass(w[2 * k - 2]);
        // Each vertex after the third adds two edges, and every second pair is exchanged. For k =
        // 3, words 3 and 4 keep their places; for k = 4, word 5 goes to place 6 and word 6 to
        // place 5.
        if ((k - 3) % 2 == 0) {
          o[2 * k - 3] = a;
          o[2 * k - 2] = b;
        } else {
          o[2 * k - 2] = a;
          o[2 * k - 3] = b;
        }
      }
      w += 2 * len - 3;
      o += 2 * len - 3;
    }
  }
  int16_t type = info ? info->type : 0;
  // Separate triangles are stored the other way round: the record swaps
  // their second and third vertex as it writes them.
  out->desc = {static_cast<int16_t>((type & 2) ? 0 : 1), -1, 3,
               static_cast<int16_t>((type & 0x20) ? 1 : 0), static_cast<int16_t>(quality),
               static_cast<int16_t>(single ? 1 : 0)};
  // Normals are always marked. With edges and texture coordinates as well the mask is 0x11a.
  out->mask = 2u | (edges ? 0x100u : 0u) | (tex ? 0x18u : 0u);
  return 0;
}

int itvrConvertStripSet(TvrPrimdataGroup* g, int quality, shd_surface_data* d,
                        const shd_surface_info* info) {
  // The set is built in storage of this thread, reused from call to call.
  thread_local ZizThreadKept<itvrStripSet> t_pool;
  itvrStripSet& pool = *t_pool;
  int rc = itvrPrepareStripSet(quality, d, info, &pool);
  if (rc == 1) return 0;
  if (rc != 0) return rc;
  // The record is given the address of d->strips_arr and may take that block, leaving null there.
  // A second conversion of the same surface would then end in TVR_FILE_ERROR from
  // itvrPrepareStripSet.
  itvrStripSetAtt att{65548, pool.mask, pool.vertices, pool.tex_coords,
                      pool.edge_classes.empty() ? nullptr : pool.edge_classes.data(),
                      &d->strips_arr, pool.edge_words};
  rc = itvrConvRDTriStripSet(g, &pool.desc, d->n_strips, pool.lengths.data(), &att);
  // These pointed into d, whose arrays may be gone by this thread's next call. The lengths and
  // classes belong to the pool and stay.
  pool.vertices = pool.tex_coords = nullptr;
  pool.edge_words = nullptr;
  return rc;
}

// Records the surfaces from start onward for as long as their id stays the same: with ids 7, 7, 9
// and start 0 the first two are recorded. The start must be a valid index, as its id is read
// before the loop tests the bound.
int itvrRecordSurfaceRun(TvrPrimdataGroup* g, int32_t, uint32_t, uint32_t, void* user) {
  auto* r = static_cast<itvrSurfaceRun*>(user);
  if (!r->level || !r->info) return 0;
  int32_t id = r->info[r->start].id;
  for (int32_t i = r->start; i < r->n_surfaces && r->info[i].id == id; ++i) {
    int rc = itvrConvertStripSet(g, r->quality, &r->level[i], &r->info[i]);
    if (rc) return rc;
  }
  return 0;
}

namespace {

bool level_present(const shd_rep& rep, int j) {
  return rep.surf_data_arr && j < rep.n_lods && rep.surf_data_arr[j].surfaces &&
         rep.surf_data_arr[j].n_surfaces > 0;
}

}  // namespace

// Puts the coarser representations, from index 1 on, into one shaded GPU of their own with a key
// for each. When none has data it returns early and an earlier such GPU stays in the scheme.
void itvrConvertOtherReps(disp_data* e, shd_parts* part, TvrMdlscheme* scheme) {
  std::vector<int> used;
  for (int i = 1; i < part->n_reps && i < SHD_REPS; ++i) {
    const shd_rep& r = part->reps[i];
    if (r.surf_data_arr && r.lod != SHD_NO_LOD && level_present(r, 0)) used.push_back(i);
  }
  if (used.empty()) return;
  int32_t n = 0;
  TvrArray gpus = nullptr;
  if (TvrGCGetGPUs(scheme, CONV_GPU_SHADED, &n, &gpus) == 0) {
    for (int32_t i = 0; i < tvri_array_count(gpus); ++i) {
      int16_t flags = 0;
      auto* gpu = static_cast<TvrGPU*>(gpus[i]);
      // Nonzero flags mark a GPU made by an earlier run of this function, which sets them to 1
      // below. Other shaded GPUs are left alone.
      if (TvrGPUGetFlags(gpu, &flags) == 0 && flags) TvrGPUDelete(gpu);
    }
    TvrArrayFree(&gpus);
  }
  TvrGPU* gpu = nullptr;
  TvrSegment* seg = nullptr;
  if (TvrGPUCreate(CONV_GPU_SHADED, 0, CONV_GPU_PLAIN, &gpu) != 0) return;
  TvrGPUSetFlags(gpu, 1);
  if (TvrGPUCreateSegment(gpu, -1, &seg) != 0) {
    TvrGPUDelete(gpu);
    return;
  }
  int table_b = tvri_mdd_get_type(e) == 1;
  for (int i : used) {
    // Representation 1 becomes level 4, whose key is 1.0 from kTableA or 0.5 from kTableB; 2
    // becomes level 3, and so on down.
    int level = 5 - i;
    shd_rep& r = part->reps[i];
    tvri_mdd_set_converted_bits(e, level_bit(level));
    itvrSurfaceRun run{part->quality, 0, r.n_surfaces, r.surf_data_arr[0].surfaces, r.surf_info_arr};
    TvrSegmentAppendPrimdata(seg, itvrLodThreshold(table_b, level), itvrRecordSurfaceRun, &run);
  }
  // The GPU joins the scheme after it has been filled, so the early returns above never leave an
  // empty one there.
  TvrGCAddGPU(scheme, gpu);
  TvrGPUCompactMemory(gpu);
}

// Sorts the surfaces of representation 0 into GPUs by type and records every level present.
// Returns the first recording status that failed, or TVR_FAILED if a GPU cannot be made.
int itvrCreateShadedGPUs(disp_data* e, TvrMdlscheme* scheme, shd_parts* part) {
  bool no23 = tvri_mdd_test_converted_bits(e, 0x100) != 0;
  TvrGPU* gpus[4] = {};
  for (int k = 0; k < 4; ++k) {
    // With bit 0x100 set the fourth GPU is not made. This goes with drop_one, which keeps the
    // existing GPU of that kind under the same condition.
    if (k == 3 && no23) break;
    if (TvrGCCreateGPU(scheme, CONV_GPU_SHADED, 0, CONV_GPU_PLAIN + k, &gpus[k]) != 0 || !gpus[k]) {
      // The GPUs made so far are already in the scheme, so they are taken back before giving up.
      for (int j = 0; j < k; ++j) TvrGPUDelete(gpus[j]);
      return TVR_FAILED;
    }
  }
  if (tvri_shd_transparent(part)) tvri_mdd_set_converted_bits(e, 0x80);
  itvrConvertOtherReps(e, part, scheme);
  bool used[4] = {true, false, false, false};
  int failed = 0;
  shd_rep& rep = part->reps[0];
  if (rep.surf_data_arr && rep.surf_info_arr) {
    bool opened = false;
    int32_t last_id = 0;
    for (int32_t i = 0; i < rep.n_surfaces; ++i) {
      const shd_surface_info& info = rep.surf_info_arr[i];
      // The order of tests decides when several type bits are set: 0x100 wins over 2, and 2 over
      // 4. Type 0x102 therefore goes to GPU 3.
      int k = (info.type & 0x100) ? 3 : (info.type & 2) ? 1 : (info.type & 4) ? 2 : 0;
      if (k == 3 && no23) continue;
      used[k] = true;
      // The run's first surface has already recorded this one through itvrRecordSurfaceRun.
      // Opening another segment would draw it twice.
      if (opened && info.id == last_id) continue;
      TvrSegment* seg = nullptr;
      if (TvrGPUCreateSegment(gpus[k], info.id, &seg) != 0 || !seg) continue;
      opened = true;
      last_id = info.id;
      TvrObjectSetAppdataDword(seg, u"surf_feat_id", info.feat_id);
      for (int j = 0; j < rep.n_lods; ++j) {
        if (!level_present(rep, j)) continue;
        // The finest data, index 0, is level 10 with key 16.0; index 1 is level 9 with key 10.0.
        int level = 10 - j;
        tvri_mdd_set_converted_bits(e, level_bit(level));
        itvrSurfaceRun run{part->quality, i, rep.n_surfaces, rep.surf_data_arr[j].surfaces,
                           rep.surf_info_arr};
        // A surface that cannot be recorded fails the load: a part without
        // it would show as its box alone.
        int rc = TvrSegmentRecordPrimdata(seg, itvrLodThreshold(0, level), itvrRecordSurfaceRun, &run);
        // The first failure is kept and the loop goes on, so the reason set names the first
        // surface that failed.
        if (rc != 0 && failed == 0) {
          failed = rc;
          zizReasonSet("surface %d of level %d cannot be recorded (status %d)", info.id, j, rc);
        }
      }
    }
  }
  TvrGPUCompactMemory(gpus[0]);
  for (int k = 1; k < 4; ++k) {
    if (!gpus[k]) continue;
    // GPUs that no surface was sorted into are removed again. GPU 0 is kept even when empty.
    if (used[k]) TvrGPUCompactMemory(gpus[k]);
    else TvrGPUDelete(gpus[k]);
  }
  return failed;
}

// Replaces an entry's shaded GPUs from its shaded part, then applies the model colours unless
// recording failed. Without a part that has levels, the existing GPUs stay and just the colours
// are applied.
int itvrConvertShadedData(disp_data* e, TvrMdlscheme* scheme) {
  shd_parts* part = tvri_mdd_get_shaded_part(e);
  int rc = 0;
  if (part && tvri_shd_has_levels(part)) {
    // This must come before the new GPUs are made: it deletes the shaded ones in the scheme and
    // clears bits 0 to 7, which the creation then sets afresh.
    tvri_mdd_drop_level(e, -1);
    rc = itvrCreateShadedGPUs(e, scheme, part);
    if (rc == 0) {
      tvri_mdd_set_converted_bits(e, 0x3);
      tvri_mdd_set_converted_revision(e, part->reps[0].revnum);
    }
    // Freed after a failure too, since recording may already have taken some vertex blocks. The
    // revision has to be read before this point.
    tvri_shd_reps_free(part);
  }
  if (rc == 0) itvrApplyModelColors(e, scheme, nullptr);
  return rc;
}

// ---- Operations on an entry's GPUs ----

namespace {

struct DropData {
  int level;
  int table_b;
  bool keep23;
};

// Level -1 deletes the whole GPU. Any other level removes just the primitive data under that
// level's key from each segment. It returns 0 throughout, so the visit reaches every GPU.
int drop_one(disp_data* e, TvrGPU* gpu, int32_t kind, void* data, void*) {
  auto* d = static_cast<DropData*>(data);
  if (kind != CONV_GPU_SHADED) return 0;
  if (d->keep23 && gpu->hh.hdr.id == CONV_GPU_BIT100) return 0;
  if (d->level == -1) {
    TvrGPUDelete(gpu);
    return 0;
  }
  tvri_mdd_clear_converted_bits(e, level_bit(d->level));
  int32_t n = 0;
  TvrArray segs = nullptr;
  if (TvrGPUGetSegments(gpu, &n, &segs) == 0) {
    for (int32_t i = 0; i < tvri_array_count(segs); ++i)
      TvrSegmentDeletePrimdata(static_cast<TvrSegment*>(segs[i]),
                               itvrLodThreshold(d->table_b, d->level));
    TvrArrayFree(&segs);
  }
  return 0;
}

int outline_one(disp_data*, TvrGPU* gpu, int32_t, void* data, void*) {
  auto* box = static_cast<double*>(data);
  double b[6];
  // An outline whose minimum lies above its maximum is empty and would spoil the merged box, so it
  // is passed over.
  if (TvrGPUGetOutline(gpu, b) != 0 || b[0] > b[3]) return 0;
  for (int c = 0; c < 3; ++c) {
    box[c] = std::fmin(box[c], b[c]);
    box[3 + c] = std::fmax(box[3 + c], b[3 + c]);
  }
  return 0;
}

}  // namespace

int tvri_mdd_drop_level(disp_data* e, int level) {
  if (!e) return TVR_NOT_FOUND;
  DropData d{level, tvri_mdd_get_type(e) == 1, tvri_mdd_test_converted_bits(e, 0x100) != 0};
  int rc = itvrForEachGPU(e, drop_one, &d, nullptr);
  // Bit 0x100 lies outside this mask and survives, so the GPU kept because of it is still
  // recognised next time.
  if (level == -1) tvri_mdd_clear_converted_bits(e, 0xff);
  return rc;
}

int tvri_mdd_gpu_outline(disp_data* e, double box[6]) {
  // The box starts inside out so that the first real outline replaces it. If no GPU has an outline
  // it is returned that way, with status 0.
  for (int c = 0; c < 3; ++c) {
    box[c] = kTvrEmptyBoxMin;
    box[3 + c] = -kTvrEmptyBoxMin;
  }
  return itvrForEachGPU(e, outline_one, box, nullptr) == 0 ? 0 : 100;
}

// The number is the one itvrCountTriangles gives for the level's key. A result of 0 also stands
// for a missing model or a failed count.
int tvri_mdd_level_point_count(disp_data* e, int level) {
  if (!e || !e->model) return 0;
  int32_t count = 0;
  if (itvrCountTriangles(static_cast<TvrModel*>(e->model), CONV_GPU_SHADED,
                         itvrLodThreshold(tvri_mdd_get_type(e) == 1, level), &count) != 0)
    return 0;
  return count;
}

lod_part* tvri_mdd_build_lod_part(disp_data* e, int level, int* result) {
  // The result is set to failure first, so the early returns need not set it. The caller may pass
  // null for it.
  if (result) *result = 100;
  if (!e || !e->model) return nullptr;
  lod_part* part = nullptr;
  int rc = itvrBuildLodPart(static_cast<TvrModel*>(e->model),
                            itvrLodThreshold(tvri_mdd_get_type(e) == 1, level), &part);
  if (rc != 0) return nullptr;
  if (result) *result = 0;
  return part;
}
