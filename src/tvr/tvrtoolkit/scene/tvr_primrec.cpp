// Recording primitives into a group: attribute tracking, batching of lines,
// polylines and points, the record handlers of every kind, tri-strip and
// attributed polyline records, and the textures of image primitives.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/parts/zom_parts.h"
#include "basictk/report/dbg_err.h"
#include "tvr/tvrtoolkit/appearance/tvr_appearance.h"
#include "tvr/tvrtoolkit/appearance/tvr_image.h"
#include "tvr/tvrtoolkit/scene/tvr_linestyle.h"
#include "tvr/tvrtoolkit/scene/tvr_prim_int.h"
#include "tvr/tvrtoolkit/scene/tvr_primattr.h"
#include "tvr/tvrtoolkit/core/tvr_screen.h"
#include "tvr/tvrtoolkit/core/tvr_session.h"
#include "tvr/tvrtoolkit/appearance/tvr_surfprop.h"
#include "tvr/tvrtoolkit/appearance/tvr_texplace.h"
#include "tvr/tvrtoolkit/appearance/tvr_texture.h"

namespace {

// The predefined solid line style, looked up once per session; recording on
// the worker and on the host may both ask for it first.
std::mutex g_solid_mutex;
// Stays null when the lookup fails, and that failure is remembered too: g_solid_looked_up is set
// either way, so the style is not searched for again until itvrPrimResetSessionState clears both.
void* g_solid_style = nullptr;
bool g_solid_looked_up = false;

// Names of image textures ("image_prim%.3d"), counted across the session.
std::atomic<int32_t> g_image_counter{0};

// The lock is held across the lookup itself, so a second caller waits for the result instead of
// seeing the flag and the pointer half set.
void* solid_linestyle() {
  std::lock_guard<std::mutex> lock(g_solid_mutex);
  if (!g_solid_looked_up) {
    TvrLinestyle* style = nullptr;
    if (TvrLinestyleFind(kTvrSolidLinestyleName, &style) == TVR_OK) g_solid_style = style;
    g_solid_looked_up = true;
  }
  return g_solid_style;
}

TvrPrimdataGroup* as_group(void* g) { return static_cast<TvrPrimdataGroup*>(g); }

// Puts a record of the given kind at the end of the group and hands it back typed. Callers pass 0
// as length for kinds of fixed size, and the full byte length, struct included, for records that
// carry arrays behind the struct.
template <typename T>
TvrStatus append(TvrPrimdataGroup* g, int32_t kind, int64_t length, T** out) {
  // Tested while the length is still 64-bit: narrowed first, a huge length could wrap to a small
  // one and the arrays would be written past the record. On this path *out is not set.
  if (length > TVR_MEM_LARGEST_BLOCK) return TVR_INVALID;
  void* rec = nullptr;
  TvrStatus rc = itvrPrimdataAppend(g, kind, static_cast<int32_t>(length), &rec);
  *out = static_cast<T*>(rec);
  return rc;
}

// Rounds a byte count that is not negative up to a multiple of 8: 12 gives 16, and 16 stays 16.
int64_t round8(int64_t n) { return (n + 7) / 8 * 8; }

// ---- Batched geometry ----

TvrStatus write_pairs(TvrPrimdataGroup* g) {
  // A pending pair is one line segment as six floats, 24 bytes: the start point in the first 12
  // and the end point in the last 12.
  TvrPrimPending& p = g->pending;
  int n = p.n_pairs;
  if (n == 0) return TVR_OK;
  TvrStatus rc;
  // A lone segment becomes a plain line record without an array. From two on they share one
  // multi-line record, so 3 pending pairs need the struct plus 72 bytes.
  if (n == 1) {
    TvrPrimLine* r = nullptr;
    rc = append(g, TVR_T_PRIM_LINE, 0, &r);
    if (rc == TVR_OK) {
      memcpy(r->p1, p.pairs[0], 12);
      memcpy(r->p2, p.pairs[0] + 3, 12);
    }
  } else {
    TvrPrimMultiLine* r = nullptr;
    rc = append(g, TVR_T_PRIM_MULTI_LINE, sizeof(TvrPrimMultiLine) + 24 * n, &r);
    if (rc == TVR_OK) {
      r->count = static_cast<uint32_t>(n);
      r->bounding_radius = 0;
      memset(r->bounding_center, 0, sizeof r->bounding_center);
      // The points lie directly behind the struct, in the same record, so pts points into the
      // record itself.
      r->pts = reinterpret_cast<float*>(r + 1);
      memcpy(r->pts, p.pairs, static_cast<size_t>(24 * n));
    }
  }
  // The batch is emptied even when the append failed; the status returned is then the only trace
  // of the lost segments.
  p.n_pairs = 0;
  return rc;
}

// Queues one segment. A full buffer is written out before the copy, so there is room for the new
// pair whenever the copy is reached.
TvrStatus add_pair(TvrPrimdataGroup* g, const float* a, const float* b) {
  TvrPrimPending& p = g->pending;
  if (p.n_pairs == TVR_PENDING_PAIRS) {
    TvrStatus rc = write_pairs(g);
    if (rc != TVR_OK) return rc;
  }
  memcpy(p.pairs[p.n_pairs], a, 12);
  memcpy(p.pairs[p.n_pairs] + 3, b, 12);
  ++p.n_pairs;
  return TVR_OK;
}

TvrStatus write_polylines(TvrPrimdataGroup* g) {
  TvrPrimPending& p = g->pending;
  // Only finished polylines are written, yet the reset below drops every pending vertex. Callers
  // therefore end the open polyline first or, as add_vertex does, save the vertex they want to go
  // on from.
  int spans = p.poly_finished;
  int total = 0;
  for (int i = 0; i < spans; ++i) total += static_cast<int>(p.poly_counts[i]);
  TvrStatus rc = TVR_OK;
  if (spans > 0) {
    // The counts are padded to a multiple of 8 bytes and the points start behind the padding.
    // Three spans take 12 bytes of counts and 16 bytes of room; clearing that room before the copy
    // leaves the last 4 bytes zero.
    int64_t counts_bytes = round8(4 * spans);
    TvrPrimMultiPolyline* r = nullptr;
    rc = append(g, TVR_T_PRIM_MULTI_POLYLINE,
                sizeof(TvrPrimMultiPolyline) + counts_bytes + 12 * total, &r);
    if (rc == TVR_OK) {
      r->bounding_radius = 0;
      memset(r->bounding_center, 0, sizeof r->bounding_center);
      r->n_spans = static_cast<uint32_t>(spans);
      r->span = reinterpret_cast<uint32_t*>(r + 1);
      memset(r->span, 0, static_cast<size_t>(counts_bytes));
      memcpy(r->span, p.poly_counts, static_cast<size_t>(4 * spans));
      r->pts = reinterpret_cast<float*>(reinterpret_cast<char*>(r->span) + counts_bytes);
      memcpy(r->pts, p.poly_vertices, static_cast<size_t>(12 * total));
    }
  }
  p.poly_finished = 0;
  p.poly_total = 0;
  p.poly_current = 0;
  p.poly_counts[0] = 0;
  return rc;
}

TvrStatus add_vertex(TvrPrimdataGroup* g, const float* v) {
  TvrPrimPending& p = g->pending;
  if (p.poly_total == TVR_PENDING_VERTICES) {
    // The buffer is full: finish the polyline here and continue it from its
    // last vertex, so the pieces share the joint.
    float last[3];
    memcpy(last, p.poly_vertices[TVR_PENDING_VERTICES - 1], 12);
    // The piece collected so far is closed as a polyline of its own. Its count already stands in
    // poly_counts, because each added vertex updates that entry.
    if (p.poly_current >= 2)
      ++p.poly_finished;
    else
      p.poly_total = static_cast<int16_t>(p.poly_total - p.poly_current);
    TvrStatus rc = write_polylines(g);
    if (rc != TVR_OK) return rc;
    // The saved vertex opens the next piece. If the buffer holds N vertices, a polyline of N + 1
    // that starts in an empty buffer becomes a piece of N and a piece of 2, the joint being in
    // both; end_polyline then turns the second piece into a line segment.
    memcpy(p.poly_vertices[0], last, 12);
    p.poly_current = 1;
    p.poly_total = 1;
    p.poly_counts[0] = 1;
  }
  memcpy(p.poly_vertices[p.poly_total], v, 12);
  ++p.poly_current;
  // The entry at poly_finished belongs to the open polyline and is kept current with each vertex,
  // so closing it takes no more than raising poly_finished.
  p.poly_counts[p.poly_finished] = static_cast<uint32_t>(p.poly_current);
  ++p.poly_total;
  return TVR_OK;
}

// Closes the open polyline by its length: one vertex draws nothing and is dropped, two become a
// segment in the line batch, three or more stay as a finished span. With no open polyline it does
// nothing.
TvrStatus end_polyline(TvrPrimdataGroup* g) {
  TvrPrimPending& p = g->pending;
  int cur = p.poly_current;
  if (cur == 0) return TVR_OK;
  p.poly_current = 0;
  if (cur == 1) {
    p.poly_total = static_cast<int16_t>(p.poly_total - 1);
    p.poly_counts[p.poly_finished] = 0;
    return TVR_OK;
  }
  if (cur == 2) {
    p.poly_total = static_cast<int16_t>(p.poly_total - 2);
    p.poly_counts[p.poly_finished] = 0;
    // Lowering poly_total gave the two vertices back, but their values still stand in the buffer.
    // add_pair may write out the pairs, which does not touch poly_vertices, so reading them here
    // still works.
    return add_pair(g, p.poly_vertices[p.poly_total], p.poly_vertices[p.poly_total + 1]);
  }
  ++p.poly_finished;
  p.poly_counts[p.poly_finished] = 0;
  // After a polyline is closed, at least two vertex places are free. When add_vertex later finds
  // the buffer full, the open polyline thus holds two vertices or more and can be closed as a
  // valid piece.
  if (p.poly_total > TVR_PENDING_VERTICES - 2) return write_polylines(g);
  return TVR_OK;
}

TvrStatus write_points(TvrPrimdataGroup* g) {
  TvrPrimPending& p = g->pending;
  int n = p.n_points;
  if (n == 0) return TVR_OK;
  TvrPrimMultiPoint* r = nullptr;
  TvrStatus rc = append(g, TVR_T_PRIM_MULTI_POINT, sizeof(TvrPrimMultiPoint) + 12 * n, &r);
  if (rc == TVR_OK) {
    r->count = static_cast<uint32_t>(n);
    r->taget_space = 0;
    r->bounding_radius = 0;
    memset(r->bounding_center, 0, sizeof r->bounding_center);
    // As with the other batches, the array sits in the record right behind the struct; 5 points
    // take 60 bytes there.
    r->pts = reinterpret_cast<float*>(r + 1);
    memcpy(r->pts, p.points, static_cast<size_t>(12 * n));
  }
  p.n_points = 0;
  return rc;
}

// Writes out every batch. The open polyline is ended first because a two-vertex one moves into the
// pairs, which must still be unwritten then. Records come out as polylines, then lines, then
// points, whatever order they were recorded in. The first failure ends the flush and leaves the
// later batches pending.
TvrStatus flush_geometry(TvrPrimdataGroup* g) {
  TvrStatus rc = end_polyline(g);
  if (rc == TVR_OK && g->pending.poly_total > 1) rc = write_polylines(g);
  if (rc == TVR_OK) rc = write_pairs(g);
  if (rc == TVR_OK) rc = write_points(g);
  return rc;
}

// ---- Attribute state ----

bool size_differs(float a, float b) { return std::fabs(static_cast<double>(a) - b) > 1e-9; }

// Compares just the attributes that batched geometry depends on. Text attributes are left out on
// purpose of this test: a new font or text height does not break up a batch of lines, and is
// written when a text or an id is recorded.
bool attributes_differ(const TvrPrimAttrState& c, const TvrPrimAttrState& w) {
  return c.color != w.color || c.surfprop[0] != w.surfprop[0] || c.surfprop[1] != w.surfprop[1] ||
         c.linestyle != w.linestyle || c.linestyle_space != w.linestyle_space ||
         size_differs(c.line_width, w.line_width) || c.line_width_space != w.line_width_space ||
         size_differs(c.point_size, w.point_size) || c.point_size_space != w.point_size_space ||
         !itvrPrimPlacementEqual(&c.msspec, &w.msspec);
}

// This and the three helpers below append one attribute record of fixed size and fill it. They
// leave the written state alone; the caller updates that once the append has succeeded.
TvrStatus write_word(TvrPrimdataGroup* g, int32_t kind, uint32_t value) {
  TvrPrimWord* r = nullptr;
  TvrStatus rc = append(g, kind, 0, &r);
  if (rc == TVR_OK) r->value = value;
  return rc;
}
TvrStatus write_double(TvrPrimdataGroup* g, int32_t kind, double value) {
  TvrPrimDouble* r = nullptr;
  TvrStatus rc = append(g, kind, 0, &r);
  if (rc == TVR_OK) r->value = value;
  return rc;
}
TvrStatus write_switch(TvrPrimdataGroup* g, int32_t kind, int16_t value) {
  TvrPrimSwitch* r = nullptr;
  TvrStatus rc = append(g, kind, 0, &r);
  if (rc == TVR_OK) r->value = value;
  return rc;
}
TvrStatus write_size(TvrPrimdataGroup* g, int32_t kind, float value, int32_t space) {
  TvrPrimSize* r = nullptr;
  TvrStatus rc = append(g, kind, 0, &r);
  if (rc == TVR_OK) {
    r->value = value;
    r->space = space;
  }
  return rc;
}

// Appends a record for each attribute whose current value is not the one last written. Each
// written value is updated only after its own record exists, so when an append fails half way, the
// attributes not yet recorded still count as due at the next call. Pending geometry must be
// flushed before this runs, or it would land behind attributes it was not drawn with.
TvrStatus write_due_attributes(TvrPrimdataGroup* g) {
  TvrPrimAttrState& c = g->current;
  TvrPrimAttrState& w = g->written;
  TvrStatus rc = TVR_OK;
  if (c.color != w.color) {
    if ((rc = write_word(g, TVR_T_PRIM_ECOLOR, c.color)) != TVR_OK) return rc;
    w.color = c.color;
  }
  // The two sides are tracked apart: changing one of them yields one record, which names the side
  // it applies to.
  for (int side = 0; side < 2; ++side) {
    if (c.surfprop[side] == w.surfprop[side]) continue;
    TvrPrimSurfprop* r = nullptr;
    if ((rc = append(g, TVR_T_PRIM_SURFPROP, 0, &r)) != TVR_OK) return rc;
    r->surfprop = c.surfprop[side];
    r->side = side;
    w.surfprop[side] = c.surfprop[side];
  }
  if (c.linestyle != w.linestyle || c.linestyle_space != w.linestyle_space) {
    TvrPrimLinestyle* r = nullptr;
    if ((rc = append(g, TVR_T_PRIM_LINESTYLE, 0, &r)) != TVR_OK) return rc;
    r->style = c.linestyle;
    r->space = c.linestyle_space;
    w.linestyle = c.linestyle;
    w.linestyle_space = c.linestyle_space;
  }
  // Sizes are compared with a tolerance of 1e-9 and the space exactly. A width going from 0 to
  // 5e-10 writes nothing, while the same width in another space does.
  if (size_differs(c.line_width, w.line_width) || c.line_width_space != w.line_width_space) {
    rc = write_size(g, TVR_T_PRIM_LINEWIDTH, c.line_width, c.line_width_space);
    if (rc != TVR_OK) return rc;
    w.line_width = c.line_width;
    w.line_width_space = c.line_width_space;
  }
  if (size_differs(c.point_size, w.point_size) || c.point_size_space != w.point_size_space) {
    rc = write_size(g, TVR_T_PRIM_POINT_SIZE, c.point_size, c.point_size_space);
    if (rc != TVR_OK) return rc;
    w.point_size = c.point_size;
    w.point_size_space = c.point_size_space;
  }
  // The placement is compared field by field and through the matrix comparison, not byte by byte,
  // so padding in the struct cannot cause a record.
  if (!itvrPrimPlacementEqual(&c.msspec, &w.msspec)) {
    TvrPrimMsspec* r = nullptr;
    if ((rc = append(g, TVR_T_PRIM_MSSPEC, 0, &r)) != TVR_OK) return rc;
    r->msspec = c.msspec;
    w.msspec = c.msspec;
  }
  return TVR_OK;
}

// The counterpart for text, called before a text record and before an id. The values are compared
// exactly, without the tolerance used for line widths and point sizes.
TvrStatus write_due_text_attributes(TvrPrimdataGroup* g) {
  TvrPrimAttrState& c = g->current;
  TvrPrimAttrState& w = g->written;
  TvrStatus rc = TVR_OK;
  if (c.font != w.font) {
    TvrPrimObjectRef* r = nullptr;
    if ((rc = append(g, TVR_T_PRIM_TEXT_FONT, 0, &r)) != TVR_OK) return rc;
    r->object = c.font;
    w.font = c.font;
  }
  if (c.text_height != w.text_height) {
    if ((rc = write_double(g, TVR_T_PRIM_TEXT_HEIGHT, c.text_height)) != TVR_OK) return rc;
    w.text_height = c.text_height;
  }
  if (c.thickness != w.thickness || c.thickness_space != w.thickness_space) {
    TvrPrimThickness* r = nullptr;
    if ((rc = append(g, TVR_T_PRIM_TEXT_THICKNESS, 0, &r)) != TVR_OK) return rc;
    r->thickness = c.thickness;
    r->space = c.thickness_space;
    w.thickness = c.thickness;
    w.thickness_space = c.thickness_space;
  }
  if (c.rot_angle != w.rot_angle) {
    if ((rc = write_double(g, TVR_T_PRIM_TEXT_ROTANGLE, c.rot_angle)) != TVR_OK) return rc;
    w.rot_angle = c.rot_angle;
  }
  if (c.slant_angle != w.slant_angle) {
    if ((rc = write_double(g, TVR_T_PRIM_TEXT_SLANTANGLE, c.slant_angle)) != TVR_OK) return rc;
    w.slant_angle = c.slant_angle;
  }
  if (c.width_factor != w.width_factor) {
    if ((rc = write_double(g, TVR_T_PRIM_TEXT_WIDTHFACTOR, c.width_factor)) != TVR_OK) return rc;
    w.width_factor = c.width_factor;
  }
  if (c.mirrored != w.mirrored) {
    if ((rc = write_switch(g, TVR_T_PRIM_TEXT_MIRRORED, c.mirrored)) != TVR_OK) return rc;
    w.mirrored = c.mirrored;
  }
  if (c.underlined != w.underlined) {
    if ((rc = write_switch(g, TVR_T_PRIM_TEXT_UNDERLINED, c.underlined)) != TVR_OK) return rc;
    w.underlined = c.underlined;
  }
  if (c.text_color != w.text_color) {
    if ((rc = write_word(g, TVR_T_PRIM_TEXT_COLOR, c.text_color)) != TVR_OK) return rc;
    w.text_color = c.text_color;
  }
  return TVR_OK;
}

// A copy of an arc-like record with its orientation behind it.
template <typename Arc>
int record_arc(void* record, void* group) {
  // Attributes that changed are written before the arc, so they apply to it. When none changed,
  // lines already pending stay pending and end up behind the arc in the group.
  TvrPrimdataGroup* g = as_group(group);
  TvrStatus rc = itvrPrimdataSync(g);
  if (rc != TVR_OK) return rc;
  const auto* src = static_cast<const Arc*>(record);
  // The orientation is optional: nine doubles, 72 bytes, follow the struct only when the source
  // has one.
  int64_t length = sizeof(Arc) + (src->plane_orientation ? 9 * sizeof(double) : 0);
  Arc* r = nullptr;
  if ((rc = append(g, src->obj_type, length, &r)) != TVR_OK) return rc;
  // The struct assignment overwrites every field, the size included, so the size that the append
  // set is saved here and put back after it.
  int32_t size = r->size;
  *r = *src;
  r->size = size;
  // The source's cached data belongs to the source record. The copy starts with an empty cache,
  // and its orientation pointer is cleared until it can point at the copy's own nine doubles.
  memset(&r->cache, 0, sizeof r->cache);
  r->plane_orientation = nullptr;
  if (src->plane_orientation) {
    r->plane_orientation = reinterpret_cast<double*>(r + 1);
    memcpy(r->plane_orientation, src->plane_orientation, 9 * sizeof(double));
  }
  return TVR_OK;
}

// Records a struct that has nothing stored behind it, by plain assignment. Pointers inside it are
// copied as they are, so the new record refers to the same objects as the caller's.
template <typename T>
int record_copy(void* record, void* group) {
  TvrPrimdataGroup* g = as_group(group);
  TvrStatus rc = itvrPrimdataSync(g);
  if (rc != TVR_OK) return rc;
  T* r = nullptr;
  if ((rc = append(g, static_cast<T*>(record)->obj_type, 0, &r)) != TVR_OK) return rc;
  *r = *static_cast<T*>(record);
  return TVR_OK;
}

// Adds up in 64 bits and clips at the largest int32: two counts of 1073741824 give 2147483647
// instead of a negative number.
int32_t sum_counts(int32_t n, const int32_t* counts) {
  int64_t total = 0;
  for (int32_t i = 0; i < n; ++i) total += counts[i];
  return total > INT32_MAX ? INT32_MAX : static_cast<int32_t>(total);
}

}  // namespace

// The neutral placement: no target space, every switch off and an identity alignment. The clearing
// comes first, as it would otherwise wipe the matrix.
void itvrPrimPlacementDefault(TvrPlacementDesc* out) {
  memset(out, 0, sizeof *out);
  tvrM4x3Identity(&out->alignment);
  out->target_space = TVR_SPACE_NULL;
}

// The same pointer counts as equal without a look at its contents; otherwise the switches, the
// space and the alignment must all agree.
int itvrPrimPlacementEqual(const TvrPlacementDesc* a, const TvrPlacementDesc* b) {
  if (a == b) return 1;
  return a->displace_in_target == b->displace_in_target &&
         a->rotate_in_target == b->rotate_in_target && a->scale_in_target == b->scale_in_target &&
         a->target_space == b->target_space && tvrM4x3EqualsM4x3(&a->alignment, &b->alignment);
}

// Forgets what was looked up or counted for the session. The next group looks up its solid line
// style afresh, and image names start at 001 again.
void itvrPrimResetSessionState() {
  std::lock_guard<std::mutex> lock(g_solid_mutex);
  g_solid_style = nullptr;
  g_solid_looked_up = false;
  g_image_counter.store(0);
}

// Puts a group into its starting state: default attributes, the written state equal to the current
// one, and empty batches. Any geometry still pending at this point would be lost.
void itvrPrimGroupInitState(TvrPrimdataGroup* g) {
  TvrPrimAttrState& s = g->current;
  memset(&s, 0, sizeof s);
  s.color = 0xffffffffu;
  s.linestyle = solid_linestyle();
  s.linestyle_space = kTvrSpaceWindow;
  s.line_width_space = kTvrSpaceWindow;
  s.point_size_space = kTvrSpaceWindow;
  itvrPrimPlacementDefault(&s.msspec);
  s.text_height = 1.0;
  s.width_factor = 1.0;
  s.thickness_space = kTvrSpaceWindow;
  // The defaults count as already written, so no records are made for them; only a value that
  // departs from them shows up in the group.
  g->written = s;
  memset(&g->pending, 0, sizeof g->pending);
}

// Called before geometry is recorded. It keeps the rule that everything pending was recorded under
// the written attributes: on a change, the old geometry goes out first and the new attributes
// after it. Two lines of one colour share a batch; with a colour change between them the group
// gets line, colour, line. A value changed and set back before any geometry leaves no trace.
TvrStatus itvrPrimdataSync(TvrPrimdataGroup* g) {
  if (!attributes_differ(g->current, g->written)) return TVR_OK;
  TvrStatus rc = flush_geometry(g);
  return rc != TVR_OK ? rc : write_due_attributes(g);
}

// Unlike itvrPrimdataSync, this writes the batches even when no attribute changed. A null group,
// or one without a block, has nothing to write and counts as success.
TvrStatus itvrPrimdataFlushPending(TvrPrimdataGroup* g) {
  if (!g || !g->block) return TVR_OK;
  TvrStatus rc = flush_geometry(g);
  return rc != TVR_OK ? rc : write_due_attributes(g);
}

// ---- Record handlers ----

int itvrPrimRecId(void* record, void* group) {
  // An id applies to what follows it, so geometry recorded so far has to go out before the id
  // record does.
  TvrPrimdataGroup* g = as_group(group);
  uint32_t id = static_cast<TvrPrimWord*>(record)->value;
  // Repeating the id already in force writes nothing and leaves the batches whole, but is reported
  // as TVR_FAILED, so a caller cannot take every such result for a real error.
  if (static_cast<int32_t>(id) == g->current_id) return TVR_FAILED;
  TvrStatus rc = flush_geometry(g);
  if (rc == TVR_OK) rc = write_due_attributes(g);
  // Text attributes are brought up to date here as well, not only before a text: all attribute
  // changes made so far stand ahead of the id.
  if (rc == TVR_OK) rc = write_due_text_attributes(g);
  if (rc == TVR_OK) rc = write_word(g, TVR_T_PRIM_ID, id);
  // Taken over only when every step worked, so the same id can be tried again after a failure.
  if (rc == TVR_OK) g->current_id = static_cast<int32_t>(id);
  return rc;
}

// Geometry recorded before the mask is written ahead of it. Due attributes stay due, and a mask
// equal to the last one is written again.
int itvrPrimRecClassMask(void* record, void* group) {
  TvrPrimdataGroup* g = as_group(group);
  TvrStatus rc = flush_geometry(g);
  return rc != TVR_OK ? rc : write_word(g, TVR_T_PRIM_CLASS_MASK,
                                        static_cast<TvrPrimWord*>(record)->value);
}

// The line joins the pending pairs; its own record, or its place in a multi-line, comes into being
// when the batch is written.
int itvrPrimRecLine(void* record, void* group) {
  TvrPrimdataGroup* g = as_group(group);
  TvrStatus rc = itvrPrimdataSync(g);
  const auto* r = static_cast<const TvrPrimLine*>(record);
  return rc != TVR_OK ? rc : add_pair(g, r->p1, r->p2);
}

// Written at once as a record of its own, since a pending pair keeps just the two points and would
// lose whatever else the record says.
int itvrPrimRecMultispaceLine(void* record, void* group) {
  return record_copy<TvrPrimLine>(record, group);
}

// The segments are fed into the batch one by one, so the records written need not match those that
// came in: small ones merge with their neighbours, and large ones are split when the buffer fills.
int itvrPrimRecMultiLine(void* record, void* group) {
  TvrPrimdataGroup* g = as_group(group);
  TvrStatus rc = itvrPrimdataSync(g);
  const auto* r = static_cast<const TvrPrimMultiLine*>(record);
  for (uint32_t i = 0; rc == TVR_OK && i < r->count; ++i)
    rc = add_pair(g, r->pts + 6 * i, r->pts + 6 * i + 3);
  return rc;
}

int itvrPrimRecMultiPolyline(void* record, void* group) {
  TvrPrimdataGroup* g = as_group(group);
  TvrStatus rc = itvrPrimdataSync(g);
  const auto* r = static_cast<const TvrPrimMultiPolyline*>(record);
  // The points of all spans lie one after another, so v runs on from span to span without being
  // reset.
  const float* v = r->pts;
  for (uint32_t s = 0; rc == TVR_OK && s < r->n_spans; ++s) {
    for (uint32_t k = 0; rc == TVR_OK && k < r->span[s]; ++k, v += 3) rc = add_vertex(g, v);
    // Each span is closed by itself, or the next span's first vertex would be joined to this one.
    // An empty span adds nothing, a span of one vertex vanishes, and a span of two becomes a line
    // segment.
    if (rc == TVR_OK) rc = end_polyline(g);
  }
  return rc;
}

int itvrPrimRecMultiPoint(void* record, void* group) {
  TvrPrimdataGroup* g = as_group(group);
  TvrStatus rc = itvrPrimdataSync(g);
  // Points left from an earlier record are written first, so two multi-point records are not
  // merged into one. The new points then stay pending until the next flush, or until the buffer
  // fills.
  if (rc == TVR_OK) rc = write_points(g);
  const auto* r = static_cast<const TvrPrimMultiPoint*>(record);
  TvrPrimPending& p = g->pending;
  for (uint32_t i = 0; rc == TVR_OK && i < r->count; ++i) {
    if (p.n_points == TVR_PENDING_POINTS && (rc = write_points(g)) != TVR_OK) break;
    memcpy(p.points[p.n_points++], r->pts + 3 * i, 12);
  }
  return rc;
}

int itvrPrimRecArc(void* record, void* group) { return record_arc<TvrPrimArc>(record, group); }
int itvrPrimRecEllipticArc(void* record, void* group) {
  return record_arc<TvrPrimEllipticArc>(record, group);
}

// Text needs both kinds of attributes ahead of it: the general ones, flushed together with the
// geometry if they changed, and the text ones.
int itvrPrimRecText(void* record, void* group) {
  TvrPrimdataGroup* g = as_group(group);
  TvrStatus rc = itvrPrimdataSync(g);
  if (rc == TVR_OK) rc = write_due_text_attributes(g);
  if (rc != TVR_OK) return rc;
  const auto* src = static_cast<const TvrPrimText*>(record);
  // A buffer size below zero counts as no buffer: the record then holds the struct alone, and no
  // character is copied.
  int64_t buf = src->text_buf_size > 0 ? src->text_buf_size : 0;
  TvrPrimText* r = nullptr;
  if ((rc = append(g, TVR_T_PRIM_TEXT, sizeof(TvrPrimText) + round8(buf), &r)) != TVR_OK)
    return rc;
  r->text_buf_size = src->text_buf_size;
  r->bounding_radius = 0;
  memset(r->bounding_center, 0, sizeof r->bounding_center);
  memcpy(r->start_point, src->start_point, sizeof r->start_point);
  r->text_string = reinterpret_cast<wchar16*>(r + 1);
  // Only the string itself is read from the caller: the buffer size may
  // name more than the string fills.
  memset(r->text_string, 0, static_cast<size_t>(round8(buf)));
  if (src->text_string) {
    // The bytes up to and including the terminator, so the string handed in must end with one. Two
    // characters use 6 bytes: with a buffer of 16, 6 are copied and 10 remain zero. A string
    // longer than the buffer is cut at the buffer size.
    int64_t used =
        2 * (static_cast<int64_t>(std::char_traits<wchar16>::length(src->text_string)) + 1);
    memcpy(r->text_string, src->text_string, static_cast<size_t>(used < buf ? used : buf));
  }
  return TVR_OK;
}

int itvrPrimRecSymbolRef(void* record, void* group) {
  return record_copy<TvrPrimSymbolRef>(record, group);
}

// Records the image together with a textured rectangle to draw it on. The image itself is not
// copied: the record points at the caller's and marks that with imageIsCopy 0.
int itvrPrimRecImageref(void* record, void* group) {
  TvrPrimdataGroup* g = as_group(group);
  TvrStatus rc = itvrPrimdataSync(g);
  if (rc != TVR_OK) return rc;
  const auto* src = static_cast<const TvrPrimImageref*>(record);
  TvrPrimImageref* r = nullptr;
  if ((rc = append(g, TVR_T_PRIM_IMAGEREF, 0, &r)) != TVR_OK) return rc;
  r->p_image = src->p_image;
  r->imageIsCopy = 0;
  memcpy(r->sub_rectangle, src->sub_rectangle, sizeof r->sub_rectangle);
  memcpy(r->origin, src->origin, sizeof r->origin);
  r->tristrip = nullptr;
  r->surfprop = nullptr;
  // The texture is made only once the rectangle exists. If the texture fails, the rectangle is
  // freed again and its pointer becomes null. In both cases of failure the record stays in the
  // group and the handler still reports success, so a null tristrip is what shows that the image
  // has no geometry.
  if (itvrPrimImagerefMakeTristrip(r) == TVR_OK && itvrPrimImagerefMakeTexture(r) != TVR_OK) {
    tvrSetStatus(TVR_FAILED_WITH_MESSAGE, "Could not define in Imageref Primitive");
    itvrPrimTriStripSetFreeRecord(&r->tristrip);
  }
  return TVR_OK;
}

// Records an existing set anew: its counts and attributes are unpacked into temporary form and
// then go the same way as a set given by a caller, not strict, into the group.
int itvrPrimRecTriStripSet(void* record, void* group) {
  auto* src = static_cast<TvrTriStripSet*>(record);
  int32_t n = 0;
  int32_t* counts = nullptr;
  TvrStatus rc = itvrPrimAttrArrayToCounts(src, &n, &counts, nullptr);
  TvrStripAttributes sa{};
  if (rc == TVR_OK)
    rc = itvrStripAttributesOfSet(src, n, counts, true, &sa);
  if (rc == TVR_OK) {
    TvrStripOptions o{};
    // Bit 0 and bit 1 of the stored attributes are split into the two switches; recording the set
    // packs them again in the same places. The corner swap stays off, so the vertices keep the
    // order they have in the source.
    o.second_switch = static_cast<int16_t>(src->tristripset_attribs & 1);
    o.surface_of_solid = static_cast<int16_t>((src->tristripset_attribs >> 1) & 1);
    o.real_faces = src->real_faces;
    o.solid_id = src->solid_id;
    o.size_factor = src->size_factor;
    rc = itvrPrimdataRecTriStripSetWithAtt(as_group(group), &o, n, counts, &sa, nullptr);
  }
  // Reached on success and on every failure. The attributes start out cleared and the counts null,
  // so there is something defined to release even when the first step failed.
  itvrStripAttributesFree(&sa);
  rlsmem(counts);
  return rc;
}

int itvrPrimRecMultiPolylineWithAtt(void* record, void* group) {
  auto* src = static_cast<TvrPrimMultiPolylineWithAtt*>(record);
  // A negative number of polylines is taken as none. The counts are read straight from the source
  // record and so are not released here, unlike the unpacked attributes.
  int32_t n = src->n_polylines > 0 ? src->n_polylines : 0;
  TvrStripAttributes sa{};
  auto* counts = reinterpret_cast<const int32_t*>(src->counts);
  TvrStatus rc = itvrStripAttributesFromRecord(src, tvrMplAttOffsets(src), 0, src->flags, n,
                                               counts, &sa);
  if (rc == TVR_OK) rc = itvrPrimdataRecMultiPolylineWithAtt(as_group(group), n, counts, &sa);
  itvrStripAttributesFree(&sa);
  return rc;
}

// Changes only the current state and appends nothing. The record is made later, when geometry,
// text or an id needs it, so an attribute set five times in a row costs at most one record.
int itvrPrimRecAttribute(void* record, void* group) {
  TvrPrimAttrState& c = as_group(group)->current;
  // The kind is read from the first four bytes, which each of these record types begins with.
  const int32_t kind = *static_cast<int32_t*>(record);
  switch (kind) {
    case TVR_T_PRIM_ECOLOR: c.color = static_cast<TvrPrimWord*>(record)->value; break;
    case TVR_T_PRIM_TEXT_COLOR: c.text_color = static_cast<TvrPrimWord*>(record)->value; break;
    case TVR_T_PRIM_SURFPROP: {
      auto* r = static_cast<TvrPrimSurfprop*>(record);
      // The side is used as an index into an array of two, so any other value is refused before
      // the state is touched.
      if (r->side != 0 && r->side != 1) return TVR_INVALID;
      c.surfprop[r->side] = r->surfprop;
      break;
    }
    case TVR_T_PRIM_LINESTYLE: {
      auto* r = static_cast<TvrPrimLinestyle*>(record);
      c.linestyle = r->style;
      c.linestyle_space = r->space;
      break;
    }
    case TVR_T_PRIM_LINEWIDTH: {
      auto* r = static_cast<TvrPrimSize*>(record);
      c.line_width = r->value;
      c.line_width_space = r->space;
      break;
    }
    case TVR_T_PRIM_POINT_SIZE: {
      auto* r = static_cast<TvrPrimSize*>(record);
      c.point_size = r->value;
      c.point_size_space = r->space;
      break;
    }
    case TVR_T_PRIM_MSSPEC: c.msspec = static_cast<TvrPrimMsspec*>(record)->msspec; break;
    case TVR_T_PRIM_TEXT_FONT: c.font = static_cast<TvrPrimObjectRef*>(record)->object; break;
    case TVR_T_PRIM_TEXT_HEIGHT: c.text_height = static_cast<TvrPrimDouble*>(record)->value; break;
    case TVR_T_PRIM_TEXT_THICKNESS: {
      auto* r = static_cast<TvrPrimThickness*>(record);
      c.thickness = r->thickness;
      c.thickness_space = r->space;
      break;
    }
    case TVR_T_PRIM_TEXT_ROTANGLE: c.rot_angle = static_cast<TvrPrimDouble*>(record)->value; break;
    case TVR_T_PRIM_TEXT_SLANTANGLE:
      c.slant_angle = static_cast<TvrPrimDouble*>(record)->value;
      break;
    case TVR_T_PRIM_TEXT_WIDTHFACTOR:
      c.width_factor = static_cast<TvrPrimDouble*>(record)->value;
      break;
    case TVR_T_PRIM_TEXT_MIRRORED: c.mirrored = static_cast<TvrPrimSwitch*>(record)->value; break;
    case TVR_T_PRIM_TEXT_UNDERLINED:
      c.underlined = static_cast<TvrPrimSwitch*>(record)->value;
      break;
    // An unknown kind is reported and leaves the state as it was.
    default: return TVR_UNKNOWN_KIND;
  }
  return TVR_OK;
}

// ---- Tri-strip sets and attributed polylines ----

namespace {

// A separate triangle's second and third vertex exchanged where it stands
// (the element's size a constant, so that the moves are register moves).
template <size_t Element>
inline void exchange_corners(char* triangle) {
  // Doing this twice restores the triangle, which the refusal path of
  // itvrPrimdataRecTriStripSetChecked depends on. The first vertex is not moved.
  char t[Element];
  memcpy(t, triangle + Element, Element);
  memcpy(triangle + Element, triangle + 2 * Element, Element);
  memcpy(triangle + 2 * Element, t, Element);
}

// Sets of this many separate triangles or more are measured in parts at
// once: the pass reads every corner of arrays far larger than the caches.
// Eight parts (the load's passes over every corner): each reads memory
// faster than one thread can, and a million triangles still make parts of
// many megabytes.
constexpr int32_t kMeasurePartsMin = 1 << 16;
constexpr int kMeasureParts = 8;

// Strip measures: the doubled area of each strip's largest triangle,
// scaled by factor squared, from the given positions as the record will
// hold them (separate triangles with their second and third corner
// swapped). With finite_only, false when a position is not finite.
// Positions that are not given are zero in the record. swap: null, or the
// array the positions are read from, whose separate triangles then have
// their second and third vertex exchanged in the same pass.
bool measure_strips(const TvrStripOptions* o, int32_t n, const int32_t* counts,
                    const TvrStripAttributes* sa, float factor, bool finite_only,
                    double* measures, float* swap) {
  // Positions stand alone, 3 floats a vertex, or at the start of an interleaved vertex of 6 floats
  // with a normal behind them. Normals flagged as ignored still take their place, so the stride is
  // 6 for them as well.
  const float* pos = nullptr;
  int stride = 0;
  if (sa->flags & TVR_ATT_POSITIONS) {
    pos = sa->positions;
    stride = 3;
  } else if (sa->flags & (TVR_ATT_NORMALS | TVR_ATT_NORMALS_IGNORED)) {
    pos = sa->interleaved;
    stride = 6;
  }
  // Summed, not branched on: a non-finite coordinate makes its vertex's
  // sum NaN.
  bool bad = false;
  // For finite coordinates the sum is exactly 0. Infinity minus itself gives NaN, and NaN stays
  // NaN to the end; NaN is the one value not equal to itself. The test thus needs a build that
  // keeps NaN arithmetic: a compiler told to assume finite numbers may reduce it to false.
  auto finite = [&bad](const float* V) {
    const float t = V[0] - V[0] + V[1] - V[1] + V[2] - V[2];
    bad |= t != t;
  };
  // The squared doubled area of the triangle of record corners P, A, B.
  auto area2 = [](const float* P, const float* A, const float* B) {
    // The length of the cross product of two sides is twice the triangle's area. With P at
    // (0,0,0), A at (2,0,0) and B at (0,3,0), c is (0,0,6) and the result 36; its root, 6, is
    // twice the area of 3.
    const float a[3] = {A[0] - P[0], A[1] - P[1], A[2] - P[2]};
    const float b[3] = {B[0] - P[0], B[1] - P[1], B[2] - P[2]};
    const float c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                        a[0] * b[1] - a[1] * b[0]};
    return c[0] * c[0] + c[1] * c[1] + c[2] * c[2];
  };
  if (o->swapped_corners && pos) {
    const float* const base = pos;
    // Separate triangles (three corners each, checked before): one triangle
    // a strip, record corners 0, 1, 2 being the source's 0, 2, 1. With swap
    // (the positions' own array), the corners are exchanged where they stand
    // while the triangle is at hand. Triangles [first, last): each is
    // measured (and exchanged) alone, so that a large set is done in parts
    // at once. True when a position is not finite.
    auto each = [&](auto element, auto swapping, int32_t first, int32_t last) {
      // The stride and the choice to exchange arrive as types that carry constants, so each
      // combination is compiled as its own loop with fixed offsets and no test per triangle.
      constexpr int kStride = decltype(element)::value;
      bool bad_here = false;
      auto finite_here = [&bad_here](const float* V) {
        const float t = V[0] - V[0] + V[1] - V[1] + V[2] - V[2];
        bad_here |= t != t;
      };
      const float* at = base + int64_t{first} * 3 * kStride;
      float* w = swap ? swap + int64_t{first} * 3 * kStride : nullptr;
      auto exchange = [&] {
        // Must run after the triangle has been measured, as it moves the corners the measure
        // reads. w moves on in step with the reading pointer, one triangle of three vertices at a
        // time.
        if constexpr (decltype(swapping)::value) {
          exchange_corners<4 * kStride>(reinterpret_cast<char*>(w));
          w += 3 * kStride;
        }
      };
      int32_t i = first;
#if defined(__SSE2__)
      // A corner's coordinates in the first three lanes of a vector: the
      // plain loop's operations in its order, so the same measures to the
      // bit. Four floats are read at each corner: packed positions leave
      // their last triangle to the plain loop.
      const int32_t wide = kStride == 6 || last < n ? last : last - 1;
      // A float whose exponent bits are all set is infinite or NaN. The mask's fourth lane is 0
      // and can never match, so the foreign fourth float of a load has no say in the result.
      const __m128i exponent = _mm_setr_epi32(0x7F800000, 0x7F800000, 0x7F800000, 0);
      const __m128i all_ones = _mm_set1_epi32(0x7F800000);
      const __m128 ff = _mm_set_ss(factor * factor), zero = _mm_setzero_ps();
      __m128i infinite = _mm_setzero_si128();
      for (; i < wide; ++i, at += 3 * kStride) {
        const __m128 B = _mm_loadu_ps(at), P = _mm_loadu_ps(at + kStride),
                     A = _mm_loadu_ps(at + 2 * kStride);
        for (__m128 V : {B, P, A})
          infinite = _mm_or_si128(
              infinite, _mm_cmpeq_epi32(_mm_and_si128(_mm_castps_si128(V), exponent), all_ones));
        // The fourth lane carries meaningless values through all of this. It is not used: the sum
        // below takes lanes 0, 1 and 2, in that order.
        const __m128 a = _mm_sub_ps(A, P), b = _mm_sub_ps(B, P);
        const __m128 c = _mm_sub_ps(
            _mm_mul_ps(_mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 0, 2, 1)), _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 1, 0, 2))),
            _mm_mul_ps(_mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 1, 0, 2)), _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 0, 2, 1))));
        const __m128 q = _mm_mul_ps(c, c);
        const __m128 sq = _mm_add_ss(_mm_add_ss(q, _mm_shuffle_ps(q, q, 1)), _mm_movehl_ps(q, q));
        // When sq is NaN, this maximum yields its second operand, zero, just as the test for sq >
        // 0 does in the plain loop: a triangle with a non-finite corner gets the measure 0 both
        // ways.
        measures[i] = _mm_cvtss_f32(_mm_mul_ss(ff, _mm_sqrt_ss(_mm_max_ss(sq, zero))));
        exchange();
      }
      bad_here |= _mm_movemask_epi8(infinite) != 0;
#endif
      // Takes what the vector loop left: at most one triangle with SSE2, the whole range without
      // it.
      for (; i < last; ++i, at += 3 * kStride) {
        // P, A and B are record corners 2, 1 and 0, the same roles as in the strip loop further
        // down. Measuring the finished record in its own order would therefore go through the same
        // operations.
        const float *B = at, *P = at + kStride, *A = at + 2 * kStride;
        finite_here(B);
        finite_here(P);
        finite_here(A);
        const float sq = area2(P, A, B);
        measures[i] = factor * factor * std::sqrt(sq > 0.0f ? sq : 0.0f);
        exchange();
      }
      return bad_here;
    };
    using Yes = std::true_type;
    using No = std::false_type;
    auto part = [&](int32_t first, int32_t last) {
      if (stride == 6)
        return swap ? each(std::integral_constant<int, 6>{}, Yes{}, first, last)
                    : each(std::integral_constant<int, 6>{}, No{}, first, last);
      return swap ? each(std::integral_constant<int, 3>{}, Yes{}, first, last)
                  : each(std::integral_constant<int, 3>{}, No{}, first, last);
    };
    // Smaller sets stay on the calling thread, where starting parts would cost more than it gains.
    if (n < kMeasurePartsMin) {
      bad = part(0, n);
    } else {
      // Each part reports into its own entry, so no two threads write the same flag; they are
      // joined after the run.
      bool part_bad[kMeasureParts] = {};
      zom_run_parts(kMeasureParts, [&](int k) {
        // A part ends where the next one begins, by the same formula, so no triangle is missed or
        // done twice. For n = 65537, part 0 covers 0 to 8191 and part 7 covers 57344 to 65536. The
        // product is formed in 64 bits because n times 8 may not fit in 32.
        part_bad[k] = part(static_cast<int32_t>(int64_t{n} * k / kMeasureParts),
                           static_cast<int32_t>(int64_t{n} * (k + 1) / kMeasureParts));
      });
      for (bool b : part_bad) bad |= b;
    }
    return !finite_only || !bad;
  }
  for (int32_t i = 0; i < n; ++i) {
    float best = 0.0f;
    // Without positions the strip counts as empty and gets the measure 0.
    const int32_t count = pos ? counts[i] : 0;
    // The first two vertices complete no triangle, so the loop below does not reach them as its
    // newest vertex; they are checked here.
    for (int32_t k = 0; k < count && k < 2; ++k) finite(pos + k * stride);
    for (int32_t k = 2; k < count; ++k) {
      finite(pos + k * stride);
      const float sq = area2(pos + k * stride, pos + (k - 1) * stride, pos + (k - 2) * stride);
      // A NaN area fails this comparison and leaves the best one so far in place.
      if (sq > best) best = sq;
    }
    // Lengths scaled by the factor scale areas by its square. A strip of four vertices forming a 2
    // by 3 rectangle has a best of 36, so its measure is 6, or 24 with a factor of 2.
    measures[i] = factor * factor * std::sqrt(best);
    if (pos) pos += static_cast<int64_t>(counts[i]) * stride;
  }
  return !finite_only || !bad;
}

// Smaller vertex arrays are copied into the record as ever: their few
// pages cost little, and a record in one piece is simpler to keep.
constexpr int64_t kVertexBlockMin = 128 * 1024;

// The element is the size of one vertex in bytes, 12 or 24, and is set even when there is no array
// to keep.
struct VertexBlock {
  float* array;  // null: copy it
  int64_t bytes;
  int element;
};

// The vertex array the record keeps in place of a copy: the first entry's
// (positions or interleaved vertices), when its holder gives it up and it is
// large.
VertexBlock vertex_block_to_keep(const TvrStripAttributes* sa, int64_t vertices) {
  const bool plain = (sa->flags & TVR_ATT_POSITIONS) != 0;
  float* array = plain ? sa->positions
                 : (sa->flags & (TVR_ATT_NORMALS | TVR_ATT_NORMALS_IGNORED)) ? sa->interleaved
                                                                             : nullptr;
  const int element = plain ? 12 : 24;
  const int64_t bytes = vertices * element;
  // The holder must still point at this very array, and the allocation must cover all the
  // vertices. The block's size is asked last, once the array is known to be the holder's. The
  // least size is reached at 10923 plain positions or 5462 interleaved vertices.
  if (!sa->vertex_owner || !array || *sa->vertex_owner != array || bytes < kVertexBlockMin ||
      debug_getmem_size(array) < bytes)
    return VertexBlock{nullptr, 0, element};
  return VertexBlock{array, bytes, element};
}

// The counts of a set in one pass: their sum (whose low 32 bits are the
// record's running sum at the end), their edges, and whether one is
// negative, below 2 or other than 3. Sets of kMeasurePartsMin strips or more are
// counted in parts at once, and their running sums written in parts too,
// each from the sum of the parts before it.
struct CountSums {
  int64_t vertices = 0, edges = 0;
  int32_t negative = 0, not_three = 0, short_one = 0;
};
// Counts one range of strips. The conditions are gathered by or-ing instead of leaving the loop
// early, so the sums cover the whole range even when a count is bad, and the caller decides what
// to refuse.
CountSums count_part(const int32_t* counts, int32_t first, int32_t last) {
  CountSums s;
  for (int32_t i = first; i < last; ++i) {
    const int32_t c = counts[i];
    s.vertices += c;
    // A strip's first triangle has three edges and each further vertex adds two: 3 vertices give 3
    // edges, 4 give 5. Strips below two vertices have none.
    s.edges += c >= 2 ? 2 * int64_t{c} - 3 : 0;
    s.negative |= c < 0;
    s.not_three |= c != 3;
    s.short_one |= c < 2;
  }
  return s;
}
// The first strip of part k; with k equal to the number of parts it gives n, the end of the last
// one. Counting and writing the running sums both use it, and must, since the sums before a part
// hold only for the same division.
int32_t part_start(int32_t n, int k) { return static_cast<int32_t>(int64_t{n} * k / kMeasureParts); }

// The entries of before have a meaning only when in_parts is set; otherwise the sums are written
// in a single run from zero.
struct StripCounts {
  CountSums all;
  int64_t before[kMeasureParts];  // vertices of the parts before each (in parts)
  bool in_parts;
};
StripCounts count_strips(const int32_t* counts, int32_t n) {
  StripCounts c{};
  c.in_parts = n >= kMeasurePartsMin;
  if (!c.in_parts) {
    c.all = count_part(counts, 0, n);
    return c;
  }
  CountSums parts[kMeasureParts];
  zom_run_parts(kMeasureParts, [&](int k) { parts[k] = count_part(counts, part_start(n, k), part_start(n, k + 1)); });
  for (int k = 0; k < kMeasureParts; ++k) {
    // Stored before this part's own vertices are added: parts of 10, 20 and 30 vertices get 0, 10
    // and 30. Each part can then write its sums without waiting for the one ahead of it.
    c.before[k] = c.all.vertices;
    c.all.vertices += parts[k].vertices;
    c.all.edges += parts[k].edges;
    c.all.negative |= parts[k].negative;
    c.all.not_three |= parts[k].not_three;
    c.all.short_one |= parts[k].short_one;
  }
  return c;
}
// The running sums of the counts, 32-bit as the record keeps them.
void write_running_sums(const StripCounts& c, const int32_t* counts, int32_t n, uint32_t* accum) {
  auto part = [&](int32_t first, int32_t last, int64_t before) {
    // Each entry includes its own strip: counts 3, 3 and 4 give 3, 6 and 10, so the last one is
    // the total number of vertices.
    uint32_t sum = static_cast<uint32_t>(before);
    for (int32_t i = first; i < last; ++i) accum[i] = sum += static_cast<uint32_t>(counts[i]);
  };
  if (!c.in_parts) return part(0, n, 0);
  zom_run_parts(kMeasureParts, [&](int k) { part(part_start(n, k), part_start(n, k + 1), c.before[k]); });
}

// Separate triangles' second and third vertex exchanged where they stand.
template <size_t Element>
void swap_corners_as(char* v, int64_t vertices) {
  // Stops at the last whole triangle; one or two vertices left over stay as they are.
  for (int64_t i = 0; i + 3 <= vertices; i += 3, v += 3 * Element) exchange_corners<Element>(v);
}
void swap_corners_in_place(float* array, int64_t vertices, int element) {
  char* v = reinterpret_cast<char*>(array);
  if (element == 24) swap_corners_as<24>(v, vertices);
  else swap_corners_as<12>(v, vertices);
}

}  // namespace

// Builds a tri-strip set record, inside the group's block when g is given, otherwise as an
// allocation of its own that is handed out through out and later freed with
// itvrPrimTriStripSetFreeRecord. Everything that can refuse the set comes before the record is
// filled, so a refused set leaves no partial record and the caller keeps its arrays. With strict,
// strips below two vertices and non-finite positions are refused as well.
TvrStatus itvrPrimdataRecTriStripSetChecked(TvrPrimdataGroup* g, const TvrStripOptions* o,
                                            int32_t n, const int32_t* counts,
                                            const TvrStripAttributes* sa, bool strict,
                                            TvrTriStripSet** out) {
  if (!o || !sa || n < 0 || (n > 0 && !counts)) return TVR_WRONG_TYPE;
  // Without a group the record is reachable through out alone, so with neither of them it would be
  // lost at once.
  if (!g && !out) {
    dbg_err_crash("itvrPrimdataRecTriStripSetWithAtt", "No return arg");
    return TVR_FAILED;
  }
  // A size factor of 6 gives 2 and makes the measures 4 times as large. Factors below 0.00001,
  // zero and negative ones among them, leave the measures unscaled.
  const float factor = o->size_factor >= 0.00001 ? static_cast<float>(o->size_factor / 3.0) : 1.0f;
  // The counts in one pass without branches (millions of strips in a large
  // set).
  const StripCounts sums = count_strips(counts, n);
  const int64_t vertices = sums.all.vertices;
  // Bounding the vertices by the largest block over 24, the bytes of an interleaved vertex, also
  // keeps the total small enough for the int32 conversions that follow.
  if (sums.all.negative || (strict && sums.all.short_one) || vertices > TVR_MEM_LARGEST_BLOCK / 24)
    return TVR_INVALID;
  const int32_t not_three = sums.all.not_three;
  int32_t table = 0, data = 0, entries = 0;
  TvrStatus rc = itvrStripAttributesSizeOfEdges(sa, static_cast<int32_t>(vertices), sums.all.edges,
                                                &table, &data, &entries);
  if (rc != TVR_OK) return rc;
  // The layout behind the struct: the offset table, one spare entry of 4 bytes, a running sum of 4
  // bytes per strip, then the attribute arrays.
  int64_t length = round8(static_cast<int64_t>(sizeof(TvrTriStripSet)) + table + 4 + 4 * n + data);
  if (length > TVR_MEM_LARGEST_BLOCK) return TVR_INVALID;
  // Swapping corners makes sense for separate triangles only, so a single strip of another length
  // refuses the whole set. This has to hold before measuring, which steps through the vertices
  // three at a time.
  if (o->swapped_corners && not_three) return TVR_INVALID;
  // A large vertex array that its holder gives up is kept where it is, not
  // copied into fresh pages of the block: the record owns it from then on.
  const VertexBlock keep = vertex_block_to_keep(sa, vertices);
  // Both numbers are multiples of 8, so the shortened length is one too. Keeping 10923 positions,
  // 131076 bytes, saves 131080.
  if (keep.array) length -= round8(keep.bytes);
  // The measures come from the given positions, in the record's corner
  // order, in the same pass that finds a non-finite one: before anything
  // is recorded. A kept array of separate triangles has its corners
  // exchanged in that pass too, and back again when nothing is recorded
  // (its holder keeps it then).
  float* const swap = keep.array && o->swapped_corners ? keep.array : nullptr;
  // Every measure is written before anything reads it: the block is not
  // cleared first, and a large one comes with its pages.
  double* measures = n ? static_cast<double*>(getmem_unfilled(static_cast<int>(8 * n))) : nullptr;
  // The way out for every failure after measuring has begun. Exchanging the corners a second time
  // gives the holder its array back as it was.
  auto refuse = [&](TvrStatus status) {
    if (swap) swap_corners_in_place(swap, vertices, keep.element);
    rlsmem(measures);
    return status;
  };
  // The pass goes on to the end even after it meets a non-finite position, so all triangles have
  // been exchanged when refuse exchanges them back.
  if (!measure_strips(o, n, counts, sa, factor, strict, measures, swap))
    return refuse(TVR_INVALID);
  TvrTriStripSet* r = nullptr;
  if (g) {
    if ((rc = itvrPrimdataSync(g)) != TVR_OK ||
        (rc = append(g, TVR_T_PRIM_TRI_STRIP_SET_WITH_ATT, length, &r)) != TVR_OK)
      return refuse(rc);
    // The arrays are written once, straight into the block: only the fixed
    // fields, the table's spare entry and the reserve behind the arrays (at
    // most 4 bytes an array and the rounding of the length) are cleared.
    char* at = reinterpret_cast<char*>(r);
    // The first 8 bytes stay as the append filled them.
    memset(at + 8, 0, sizeof(TvrTriStripSet) - 8);
    // Limited to what lies behind the struct, so that in a very short record the clearing does not
    // reach back into the fixed fields.
    const int64_t reserve = std::min<int64_t>(length - static_cast<int64_t>(sizeof(TvrTriStripSet)),
                                              8 * static_cast<int64_t>(entries) + 8);
    memset(at + length - reserve, 0, static_cast<size_t>(reserve));
    memset(at + sizeof(TvrTriStripSet) + table, 0, 4);
  } else {
    r = static_cast<TvrTriStripSet*>(getmem(static_cast<int>(length)));
    // Counts the instance under its type; itvrPrimTriStripSetFreeRecord takes it off the count
    // again.
    itvrTypeCountInstance(&r->obj_type, TVR_T_PRIM_TRI_STRIP_SET_WITH_ATT);
  }
  r->size = static_cast<int32_t>(length);
  r->num_offsets = entries;
  r->n_strips = n;
  r->strip_measures = measures;
  uint32_t* offsets = tvrTriStripOffsets(r);
  // With 3 entries, the offsets are at 0 to 2, the spare one is at 3 and the running sums start at
  // 4.
  r->p_accum_set_size = offsets + entries + 1;
  // The array changes hands here, when nothing can fail any more. Clearing the holder's pointer
  // matters: otherwise both the holder and the record would regard the array as theirs to release.
  if (keep.array) {
    r->vertex_block = keep.array;
    r->vertex_block_bytes = static_cast<int32_t>(keep.bytes);
    *sa->vertex_owner = nullptr;
  }
  write_running_sums(sums, counts, n, r->p_accum_set_size);
  // Bit 0 and bit 1 hold the two switches; itvrPrimRecTriStripSet reads them back from there.
  r->tristripset_attribs =
      static_cast<uint16_t>((o->second_switch ? 1 : 0) | (o->surface_of_solid ? 2 : 0));
  r->real_faces = o->real_faces;
  r->solid_id = o->solid_id;
  r->size_factor = o->size_factor;
  r->uv_cache = nullptr;
  r->coloring_directives = sa->directives;
  uint32_t flags = sa->flags;
  // Normals are marked as ignored when the set has no texture coordinates and neither of the
  // directive bits in 0xC. They remain in the interleaved vertices, so the layout is unchanged.
  // Only the record's mask differs; the caller's attributes are not altered.
  if ((flags & TVR_ATT_NORMALS) && !(flags & (TVR_ATT_FRONT_UV | TVR_ATT_BACK_UV)) &&
      !(sa->directives & 0xC))
    flags = (flags & ~TVR_ATT_NORMALS) | TVR_ATT_NORMALS_IGNORED;
  r->oa_bit_mask = flags;
  r->calc_uv_revision = (flags & (TVR_ATT_FRONT_UV | TVR_ATT_BACK_UV)) ? -1 : 0;
  // The arrays go behind the running sums. The last two arguments say whether corners are to be
  // swapped on the way and whether the vertex array is already held in vertex_block.
  itvrStripAttributesPackCorners(sa, r, offsets, reinterpret_cast<char*>(r->p_accum_set_size + n),
                                 static_cast<int32_t>(vertices), sums.all.edges,
                                 o->swapped_corners != 0, keep.array != nullptr);
  if (out) *out = r;
  return TVR_OK;
}

// The form without the strict checks: short strips and non-finite positions are accepted.
TvrStatus itvrPrimdataRecTriStripSetWithAtt(TvrPrimdataGroup* g, const TvrStripOptions* o,
                                            int32_t n, const int32_t* counts,
                                            const TvrStripAttributes* sa, TvrTriStripSet** out) {
  return itvrPrimdataRecTriStripSetChecked(g, o, n, counts, sa, false, out);
}

// Meant for records built without a group, which are allocations of their own; one inside a
// group's block is not. What the record holds is released first, while the record can still be
// read, and the caller's pointer is cleared last. A null record is ignored.
void itvrPrimTriStripSetFreeRecord(TvrTriStripSet** record) {
  if (!record || !*record) return;
  itvrPrimTriStripSetRelease(*record);
  itvrObjectUncountInstance(*record);
  rlsmem(*record);
  *record = nullptr;
}

TvrStatus itvrPrimdataRecMultiPolylineWithAtt(TvrPrimdataGroup* g, int32_t n,
                                              const int32_t* counts,
                                              const TvrStripAttributes* sa) {
  // Unlike the tri-strip set, this record needs a group; there is no form that stands alone.
  if (!g || !sa || n < 0 || (n > 0 && !counts)) return TVR_WRONG_TYPE;
  TvrStatus rc = itvrPrimdataSync(g);
  if (rc != TVR_OK) return rc;
  int32_t points = sum_counts(n, counts);
  int32_t table = 0, data = 0, entries = 0;
  if ((rc = itvrStripAttributesSize(sa, points, 0, nullptr, &table, &data, &entries)) != TVR_OK)
    return rc;
  // The table, then one count per polyline, then the arrays. There is no spare entry between the
  // table and the counts here, and the counts are stored as given, not as running sums.
  int64_t length = sizeof(TvrPrimMultiPolylineWithAtt) + table + 4 * static_cast<int64_t>(n) + data;
  TvrPrimMultiPolylineWithAtt* r = nullptr;
  if ((rc = append(g, TVR_T_PRIM_MULTI_POLYLINE_WITH_ATT, length, &r)) != TVR_OK) return rc;
  r->num_offsets = entries;
  r->n_polylines = n;
  r->flags = sa->flags;
  r->bounding_radius = 0;
  memset(r->bounding_center, 0, sizeof r->bounding_center);
  uint32_t* offsets = tvrMplAttOffsets(r);
  r->counts = offsets + entries;
  memcpy(r->counts, counts, 4 * static_cast<size_t>(n));
  char* at = reinterpret_cast<char*>(r->counts + n);
  // Clears up to the size the append gave the record, not just to the length asked for, so padding
  // behind the arrays is zero too. This comes before the packing, which fills in the arrays.
  memset(at, 0, static_cast<size_t>(reinterpret_cast<char*>(r) + r->size - at));
  itvrStripAttributesPack(sa, r, offsets, at, points, 0, nullptr);
  return TVR_OK;
}

// ---- Image primitives ----

TvrStatus itvrPrimImagerefMakeTristrip(TvrPrimImageref* r) {
  int32_t W = 0, H = 0;
  if (TvrImageGetSize(static_cast<TvrImage*>(r->p_image), &W, &H) != TVR_OK || W < 1 || H < 1)
    return TVR_FAILED;
  double px = 0, py = 0;
  if (TvrWindowGetPixelSize(nullptr, &px, &py) != TVR_OK) return TVR_FAILED;
  const int32_t* sr = r->sub_rectangle;
  // The corners are inclusive: columns 20 to 69 are 50 pixels. The 64-bit difference cannot
  // overflow, whatever the corners are, and a reversed rectangle gives less than 1 and is refused.
  int64_t a = static_cast<int64_t>(sr[2]) - sr[0] + 1, b = static_cast<int64_t>(sr[3]) - sr[1] + 1;
  if (a < 1 || b < 1) return TVR_FAILED;
  // The sub-rectangle's own pixels: its corner and extent both as fractions
  // of the image.
  const double ds = static_cast<double>(a) / W, dt = static_cast<double>(b) / H;
  const double s0 = static_cast<double>(sr[0]) / W, t0 = static_cast<double>(sr[1]) / H;
  // The corners zigzag as a strip needs: vertices 0, 1, 2 and 1, 2, 3 are the two halves of the
  // rectangle. In an image 100 wide, columns 20 to 69 give s from 0.2 to 0.7.
  const double st[4][2] = {{s0, t0}, {s0, t0 + dt}, {s0 + ds, t0}, {s0 + ds, t0 + dt}};
  float interleaved[24];
  float uv[8];
  for (int i = 0; i < 4; ++i) {
    float* v = interleaved + 6 * i;
    // The fraction is turned back into pixels and then into the window's units, so the rectangle
    // keeps its offset within the image: a left edge at 0.2 of 100 pixels stands at 20 pixel
    // widths, not at 0.
    v[0] = static_cast<float>(st[i][0] * W * px);
    v[1] = static_cast<float>(st[i][1] * H * py);
    v[2] = 0.0f;
    v[3] = 0.0f;
    v[4] = 0.0f;
    v[5] = -1.0f;
    uv[2 * i] = static_cast<float>(st[i][0]);
    uv[2 * i + 1] = static_cast<float>(st[i][1]);
  }
  TvrStripAttributes sa{};
  sa.directives = 0x1000C;
  sa.flags = TVR_ATT_NORMALS | TVR_ATT_FRONT_UV | TVR_ATT_BACK_UV;
  // These arrays live on the stack. No vertex owner is named in the attributes, so the vertices
  // are copied into the record and not kept by pointer.
  sa.interleaved = interleaved;
  sa.front_uv = uv;
  sa.back_uv = uv;
  TvrStripOptions o{0, -1, 3, 0, 10, 0};
  const int32_t four = 4;
  // No group is passed, so the strip becomes an allocation of its own that the image record refers
  // to through tristrip.
  return itvrPrimdataRecTriStripSetWithAtt(nullptr, &o, 1, &four, &sa, &r->tristrip);
}

namespace {
void failed(const char* message) { tvrSetStatus(TVR_FAILED_WITH_MESSAGE, "%s", message); }
}  // namespace

TvrStatus itvrPrimImagerefMakeTexture(TvrPrimImageref* r) {
  bool ok = true;
  // A failed step is noted and its message set, but the steps after it still run. The outcome of
  // the whole is known only from the result at the end.
  auto step = [&ok](TvrStatus rc, const char* message) {
    if (rc != TVR_OK) {
      failed(message);
      ok = false;
    }
  };
  // The atomic increment gives each call its own number, even when two threads make textures at
  // once. The first is 1, named image_prim001; 1234 gives image_prim1234.
  const int32_t counter = g_image_counter.fetch_add(1) + 1;
  char name8[32];
  snprintf(name8, sizeof name8, "image_prim%.3d", static_cast<int>(counter));
  wchar16 name[32] = {};
  for (int i = 0; name8[i]; ++i) name[i] = static_cast<wchar16>(name8[i]);

  TvrTexture* texture = nullptr;
  step(TvrTextureCreate(&texture), "Cannot Create texture for image primitive");
  step(TvrTextureSetImage(texture, r->p_image), "Cannot setup texture for image primitive");
  step(TvrTextureSetName(texture, name), "Cannot name texture for image primitive");

  TvrTexplace* place = nullptr;
  static const double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  step(TvrTexplaceCreate(&place), "Unable to create texplace object");
  // The placement and the texture reference get the same number as index, which is what ties the
  // two together.
  step(TvrTexplaceSetIndex(place, counter), "Unable to set RefId in Texplace");
  step(TvrTexplaceSetMode(place, 0), "Unable to set Boundary type in Texplace");
  step(TvrTexplaceSetMatrix(place, kIdentity), "Unable to set Transform in Texplace");
  step(TvrTexplaceSetScale(place, 1.0, 1.0), "Unable to set Scale in Texplace");
  step(TvrTexplaceSetProjection(place, 3, nullptr), "Unable to set Coordgen in Texplace");

  TvrTexref* ref = nullptr;
  step(TvrTexrefCreate(&ref), "Unable to Create Texref");
  step(TvrTexrefSetIndex(ref, counter), "Unable to set RefId in Texref");
  step(TvrTexrefSetTexture(ref, texture), "Unable to set Texture in Texref");
  step(TvrTexrefSetKind(ref, 1), "Unable to set Type of Texref");
  step(TvrTexrefSetFlags(ref, 0xffffffffu), "Unable to set Mask of Texref");

  TvrAppearance* appearance = nullptr;
  // Numbers start again after a session reset, so an appearance of this name may exist already; it
  // is then taken over and given the new texture reference.
  if (TvrAppearanceFind(name, &appearance) != TVR_OK || !appearance)
    step(TvrAppearanceCreate(name, &appearance), "Unable to Create appearance");
  // From here on, failures other than the one above set no message of their own; they show only in
  // the returned status.
  if (TvrAppearanceSetTexrefs(appearance, 1, &ref) != TVR_OK) ok = false;

  TvrSurfprop* sp = nullptr;
  if (TvrSurfpropCreate(&sp) != TVR_OK) ok = false;
  r->surfprop = sp;
  if (TvrSurfpropSetAppearance(sp, appearance) != TVR_OK) ok = false;
  if (TvrSurfpropSetTexrefs(sp, 1, &place) != TVR_OK) ok = false;
  return ok ? TVR_OK : TVR_FAILED;
}
