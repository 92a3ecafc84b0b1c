// The triangle-strip pipeline: strips to single triangles with face
// selection, clipping and background colours; the plain path of pass code
// 4; fans; silhouettes of smooth strips; textured strip passes.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "basictk/parts/zom_parts.h"
#include "tvr/tvrtoolkit/activity/tvr_background.h"
#include "tvr/tvrtoolkit/appearance/tvr_colorref.h"
#include "tvr/tvrtoolkit/draw/tvr_pipe.h"
#include "tvr/tvrtoolkit/draw/tvr_pipe_int.h"
#include "tvr/tvrtoolkit/activity/tvr_rstate.h"
#include "tvr/tvrtoolkit/appearance/tvr_texplace.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"
#include "basictk/baselib/ziz_thread_kept.h"

using namespace tvri_pipe;

namespace {

// Room for a triangle cut by every plane.
enum { kClipRoom = 3 + TVR_SPACE_PLANES + 1 };

// One more than the highest plane the mask selects, 0 for an empty mask.
int32_t planes_to_test(TvrPad* pad, uint32_t mask) {
  if (!mask) return 0;
  for (int32_t k = plane_count(pad) - 1; k >= 0; --k)
    if (mask & (1u << (2 * k))) return k + 1;
  return 0;
}

void read_position(const TvrStripAttributes* sa, int64_t v, TvrPipeVertex* out) {
  if (sa->flags & TVR_ATT_POSITIONS) {
    for (int k = 0; k < 3; ++k) out->position[k] = sa->positions[3 * v + k];
  } else {
    const float* q = sa->interleaved + 6 * v;
    for (int k = 0; k < 3; ++k) out->position[k] = q[k];
    if (sa->flags & TVR_ATT_NORMALS)
      for (int k = 0; k < 3; ++k) out->normal[k] = q[3 + k];
  }
}

// True when element a and element b of an array of N-value elements hold
// the same bits (sizes known here, so the comparison is a few loads).
template <size_t N, class T>
inline bool same_element(const T* base, int64_t a, int64_t b) {
  return memcmp(base + a * N, base + b * N, N * sizeof(T)) == 0;
}

// True when vertices a and b of the arrays read alike: the same bits in
// every array a vertex is read from.
bool same_source(const TvrStripAttributes* sa, int64_t a, int64_t b) {
  const uint32_t flags = sa->flags;
  if (!((flags & TVR_ATT_POSITIONS) ? same_element<3>(sa->positions, a, b) : same_element<6>(sa->interleaved, a, b)))
    return false;
  if ((flags & TVR_ATT_FRONT_UV) ? !same_element<2>(sa->front_uv, a, b)
                                 : (flags & TVR_ATT_FRONT_COLORS) && sa->front_colors &&
                                       !same_element<1>(sa->front_colors, a, b))
    return false;
  if ((flags & TVR_ATT_BACK_UV) ? !same_element<2>(sa->back_uv, a, b)
                                : (flags & TVR_ATT_BACK_COLORS) && sa->back_colors &&
                                      !same_element<1>(sa->back_colors, a, b))
    return false;
  return true;
}

// A vertex with every field 0 but the plane index, -1: field by field, which
// the compiler stores a register at a time (a whole-record clear became a
// string instruction, slow to start for 144 bytes once a vertex).
inline void fresh(TvrPipeVertex* b) {
  for (double* field : {b->position, b->normal, b->front_color, b->back_color})
    for (int k = 0; k < 3; ++k) field[k] = 0.0;
  for (double* field : {b->front_uv, b->back_uv}) field[0] = field[1] = 0.0;
  b->unused = 0.0;
  b->cut_plane = -1;
}

bool has_positions(const TvrStripAttributes* sa) {
  return (sa->flags & TVR_ATT_POSITIONS) ? sa->positions != nullptr : sa->interleaved != nullptr;
}

void cross(const double* a, const double* b, double* out) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}
double dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The background colour at a vertex into its front or back colour.
void background_at(TvrPad* pad, TvrPipeVertex* v, bool front) {
  double device[3], rgb[3] = {0, 0, 0};
  transform(v->position, state(pad)->model_to_device, perspective(pad), device);
  if (pad->window) itvrWindowGetBackgroundRgb(pad->window, device, rgb);
  memcpy(front ? v->front_color : v->back_color, rgb, sizeof rgb);
}

}  // namespace

TvrPipeStrips itvrPipeStripsOf(const TvrTriStripSet* record) {
  if (!record || record->n_strips <= 0 || !record->p_accum_set_size) return TvrPipeStrips{0, nullptr};
  return TvrPipeStrips{record->n_strips, record->p_accum_set_size};
}

namespace {

std::atomic<int64_t> g_parts_from{kTvrPipePartsFrom}, g_part_vertices{kTvrPipePartVertices};

// One call's walk over its strips, the same for every range of them: the
// strips to single triangles, culled, clipped and coloured.
struct StripWalk {
  TvrPad* pad;
  const TvrPipeStrips* set;
  const TvrStripAttributes* sa;
  uint32_t mask;
  TvrRenderState* rs;
  TvrPad* t;
  uint32_t face, flags, front_mask, back_mask;
  bool persp, clipping, coloured;
  int32_t planes;
  int16_t lit[2];
  double front_single[3] = {0, 0, 0}, back_single[3] = {0, 0, 0};
  // The masked planes, tested once per vertex: a triangle wholly inside
  // all of them skips the clipper, one wholly outside one of them is gone.
  int32_t tested[TVR_SPACE_PLANES];
  int32_t n_tested = 0;
  // Where each range of strips starts, by part, when drawn in parts.
  std::vector<int32_t> part_starts;

  uint32_t outside(const double* p) const {
    uint32_t code = 0;
    for (int32_t i = 0; i < n_tested; ++i) {
      const double* q = rs->clip_planes[tested[i]].plane;
      if (q[0] * p[0] + q[1] * p[1] + q[2] * p[2] + q[3] < 0) code |= 1u << i;
    }
    return code;
  }

  // The side's colours go into the vertices themselves: a vertex's front
  // and back fields are only ever set by triangles of that side, always to
  // the same values, so a triangle drawn later sees what it would now.
  void colour(TvrPipeVertex& x, bool front) const {
    if (front && (flags & TVR_ATT_FRONT_SURFACE_COLOR))
      memcpy(x.front_color, front_single, sizeof front_single);
    else if (front && (face & 0x10))
      background_at(pad, &x, true);
    if (!front && (flags & TVR_ATT_BACK_SURFACE_COLOR))
      memcpy(x.back_color, back_single, sizeof back_single);
    else if (!front && (face & 0x20))
      background_at(pad, &x, false);
  }

  void draw(bool front, const TvrPipeVertex* a, const TvrPipeVertex* b, const TvrPipeVertex* c) const {
    if (t->ops.draw_triangle)
      t->ops.draw_triangle(t, front ? 1 : 0, lit[front], front ? front_mask : back_mask, a, b, c);
  }

  // Strips first .. last - 1. With runs, the triangles go to emit(sink, run)
  // over a ring of vertices at once (the device transforms and lights each
  // vertex once) before the ring comes round to a vertex they use; without,
  // one at a time to draw_triangle, from a ring of three. A clipped triangle
  // goes alone, after the run before it.
  template <bool kRuns>
  void play(int32_t first, int32_t last, TvrTriangleRunEmit emit, void* sink) const {
    enum { kRunVertices = 128 };
    static_assert(!kRuns || (kRunVertices & (kRunVertices - 1)) == 0);
    TvrPipeVertex vertices[kRunVertices];
    uint32_t corners[3 * kRunVertices];
    uint8_t sides[kRunVertices];
    // Each vertex's name: its place in the arrays, or that of the vertex of
    // the strip before that reads alike (neighbouring strips of a surface
    // share their vertices), so that the device transforms and lights it once.
    uint64_t names[kRunVertices];
    int32_t triangles = 0;
    TvrTriangleRun run{vertices, corners, sides, 0, {lit[0], lit[1]}, {back_mask, front_mask}, names, 0};
    auto flush = [&] {
      if (!triangles) return;
      run.count = triangles;
      emit(sink, &run);
      run.continues = 1;
      triangles = 0;
    };
    uint32_t codes[3] = {};
    TvrPipeVertex ring[3], poly[kClipRoom];
    // A strip's vertex j takes place j % 3 of the three last ones; without
    // runs the places are the ring.
    uint32_t at[3] = {0, 1, 2};  // ring slot of each place
    uint64_t written = 0, oldest = 0;  // the first vertex a waiting triangle uses
    // The names of the strip before and of this one, by place in the strip.
    struct Names {
      std::vector<uint64_t> before, now;
    };
    thread_local ZizThreadKept<Names> t_names;
    std::vector<uint64_t>& before = t_names->before;
    std::vector<uint64_t>& now = t_names->now;
    if (kRuns) before.clear();
    int64_t begin = first > 0 ? set->accum[first - 1] : 0, before_begin = 0;
    for (int32_t s = first; s < last; ++s) {
      const int64_t end = set->accum[s];
      bool odd = false;
      int32_t place = 0;
      size_t guess = 0;  // where in the strip before the next match may lie
      if (kRuns) now.clear();
      for (int64_t v = begin, j = 0; v < end; ++v, ++j) {
        if (kRuns && triangles && written - oldest >= kRunVertices) flush();
        const int32_t here = place;
        place = place == 2 ? 0 : place + 1;
        if (kRuns) {
          at[here] = static_cast<uint32_t>(written & (kRunVertices - 1));
          uint64_t name = static_cast<uint64_t>(v);
          for (size_t g = guess; g < guess + 3 && g < before.size(); ++g)
            if (same_source(sa, v, before_begin + static_cast<int64_t>(g))) {
              name = before[g];
              guess = g + 1;
              break;
            }
          names[at[here]] = name;
          now.push_back(name);
        }
        ++written;
        TvrPipeVertex& b = vertices[at[here]];
        fresh(&b);
        read_position(sa, v, &b);
        if (clipping) codes[here] = outside(b.position);
        if (flags & TVR_ATT_FRONT_UV) {
          b.front_uv[0] = sa->front_uv[2 * v], b.front_uv[1] = sa->front_uv[2 * v + 1];
        } else if ((flags & TVR_ATT_FRONT_COLORS) && sa->front_colors) {
          itvrPipeColorToDoubles(pad, sa->front_colors[v], b.front_color);
        }
        if (flags & TVR_ATT_BACK_UV) {
          b.back_uv[0] = sa->back_uv[2 * v], b.back_uv[1] = sa->back_uv[2 * v + 1];
        } else if ((flags & TVR_ATT_BACK_COLORS) && sa->back_colors) {
          itvrPipeColorToDoubles(pad, sa->back_colors[v], b.back_color);
        }
        if (j < 2) continue;
        odd = !odd;
        // The triangle starts at place 0.
        TvrPipeVertex* r[3] = {&vertices[at[0]], &vertices[at[1]], &vertices[at[2]]};
        double e1[3], e2[3], nv[3], e[3];
        for (int k = 0; k < 3; ++k) {
          e1[k] = r[1]->position[k] - r[0]->position[k];
          e2[k] = r[2]->position[k] - r[1]->position[k];
        }
        cross(e1, e2, nv);
        if (persp)
          for (int k = 0; k < 3; ++k) e[k] = rs->eye[k] - r[1]->position[k];
        else
          memcpy(e, rs->view_direction, sizeof e);
        const double ne = dot(nv, e);
        const bool front = odd ? ne > 0.0 : ne <= 0.0;
        if (!(rs->face_selection & (front ? 1 : 2))) continue;
        if (clipping && (codes[0] & codes[1] & codes[2])) continue;
        if (clipping && (codes[0] | codes[1] | codes[2])) {
          if (kRuns) flush();
          for (int k = 0; k < 3; ++k) ring[k] = *r[k];
          int16_t visible = 0;
          int32_t count = 3;
          clippers().geometry(planes, rs->clip_planes, mask, 3, ring, front ? (flags & 0x22a) : (flags & 0x452),
                              &visible, &count, poly);
          if (!visible || count < 3) continue;
          if (count > kClipRoom) count = kClipRoom;
          if (coloured)
            for (int32_t k = 0; k < count; ++k) colour(poly[k], front);
          for (int32_t k = 2; k < count; ++k)
            draw(front, &poly[0], odd ? &poly[k - 1] : &poly[k], odd ? &poly[k] : &poly[k - 1]);
          continue;
        }
        if (coloured)
          for (TvrPipeVertex* x : r) colour(*x, front);
        const uint32_t c1 = odd ? at[1] : at[2], c2 = odd ? at[2] : at[1];
        if (kRuns) {
          if (!triangles) oldest = written - 3;
          uint32_t* c = corners + 3 * triangles;
          c[0] = at[0], c[1] = c1, c[2] = c2;
          sides[triangles++] = front ? 1 : 0;
        } else {
          draw(front, r[0], &vertices[c1], &vertices[c2]);
        }
      }
      if (kRuns) {
        before.swap(now);
        before_begin = begin;
      }
      begin = end;
    }
    if (kRuns) flush();
  }
};

void emit_to_device(void* sink, const TvrTriangleRun* run) {
  auto* t = static_cast<TvrPad*>(sink);
  t->ops.draw_triangles(t, run);
}

void make_parts(void* data, int32_t first, int32_t last, TvrTriangleRunEmit emit, void* sink) {
  const auto* w = static_cast<const StripWalk*>(data);
  w->play<true>(w->part_starts[first], w->part_starts[last], emit, sink);
}

}  // namespace

void itvrPipeSetStripParts(int64_t from_vertices, int64_t part_vertices) {
  g_parts_from.store(from_vertices, std::memory_order_relaxed);
  g_part_vertices.store(part_vertices > 0 ? part_vertices : 1, std::memory_order_relaxed);
}

TvrStatus itvrPipeRenderTriStrips(TvrPad* pad, const TvrPipeStrips* set,
                                  const TvrStripAttributes* sa, uint32_t mask) {
  if (!pad || !set || !sa || !set->accum || !has_positions(sa)) return TVR_OK;
  TvrRenderState* rs = state(pad);
  if (rs->pass_kind == 4) return itvrPipeRenderStripsFlat(pad, set, sa, mask);
  itvrRenderStateUpdateClipPlanes(pad);
  itvrRenderStateUpdateModelEye(pad);
  StripWalk w;
  w.pad = pad;
  w.set = set;
  w.sa = sa;
  w.rs = rs;
  w.face = sa->directives;
  w.flags = sa->flags;
  const uint32_t face = w.face, flags = w.flags;
  if (face & 0x30) itvrRenderStateUpdateComposite(pad);
  w.persp = perspective(pad);
  w.mask = mask & TVR_PIPE_MASK_ALL;
  w.planes = planes_to_test(pad, w.mask);
  w.clipping = w.planes > 0;
  if (w.clipping && !clippers().geometry) return TVR_NOT_SUPPORTED;
  if (flags & TVR_ATT_FRONT_SURFACE_COLOR) itvrPipeColorToDoubles(pad, sa->front_surface_color, w.front_single);
  if (flags & TVR_ATT_BACK_SURFACE_COLOR) itvrPipeColorToDoubles(pad, sa->back_surface_color, w.back_single);
  w.front_mask = (flags & 0x228) | ((face & 0x10) ? 0x20 : 0);
  w.back_mask = (flags & 0x450) | ((face & 0x20) ? 0x40 : 0);
  w.t = target(pad);
  for (int32_t k = 0; k < w.planes && k < TVR_SPACE_PLANES; ++k)
    if (w.mask & (1u << (2 * k))) w.tested[w.n_tested++] = k;
  w.coloured = (flags & (TVR_ATT_FRONT_SURFACE_COLOR | TVR_ATT_BACK_SURFACE_COLOR)) || (face & 0x30);
  w.lit[0] = static_cast<int16_t>(face & 8);
  w.lit[1] = static_cast<int16_t>(face & 4);
  TvrPad* t = w.t;
  if (!t->ops.draw_triangles) {
    w.play<false>(0, set->strips, nullptr, nullptr);
    return TVR_OK;
  }
  // A large set unclipped and without background colours (which ask the
  // window) goes in parts of whole strips, which the device may make on
  // several threads; a part's runs start afresh at its first strip.
  const int64_t total = set->strips > 0 ? set->accum[set->strips - 1] : 0;
  const int64_t per = g_part_vertices.load(std::memory_order_relaxed);
  if (t->ops.draw_triangle_parts && !w.clipping && !(face & 0x30) && total >= g_parts_from.load(std::memory_order_relaxed) &&
      total / per < INT32_MAX) {
    const int32_t parts = static_cast<int32_t>((total + per - 1) / per);
    // Part p starts at the first strip that starts at p * per or later
    // (else at the end), searched from the start before: the starts never
    // step back, whatever the counts hold.
    w.part_starts.resize(static_cast<size_t>(parts) + 1);
    w.part_starts[0] = 0;
    for (int32_t p = 1; p < parts; ++p) {
      const int64_t from = std::max<int64_t>(w.part_starts[p - 1] - 1, 0);
      const uint32_t* found = std::lower_bound(set->accum + from, set->accum + set->strips - 1,
                                               static_cast<uint64_t>(p) * per,
                                               [](uint32_t a, uint64_t b) { return a < b; });
      w.part_starts[p] = static_cast<int32_t>(found - set->accum + 1);
    }
    w.part_starts[parts] = set->strips;
    const TvrTriangleParts in_parts{parts, &w, make_parts};
    t->ops.draw_triangle_parts(t, &in_parts);
    return TVR_OK;
  }
  w.play<true>(0, set->strips, emit_to_device, t);
  return TVR_OK;
}

TvrStatus itvrPipeRenderStripsFlat(TvrPad* pad, const TvrPipeStrips* set,
                                   const TvrStripAttributes* sa, uint32_t mask) {
  if (!pad || !set || !sa || !set->accum || !has_positions(sa)) return TVR_OK;
  TvrSpaceFrame* f = frame(pad);
  if (!f) return TVR_OK;
  mask &= TVR_PIPE_MASK_ALL;
  const int32_t planes = planes_to_test(pad, mask);
  if (planes > 0 && !clippers().geometry) return TVR_NOT_SUPPORTED;
  // The view's own planes, in the space the modelling matrix leads to.
  const TvrSpacePlane* plane = f->record ? f->record->planes : state(pad)->clip_planes;
  TvrPad* t = target(pad);
  TvrPipeVertex ring[3], poly[kClipRoom];
  int64_t begin = 0;
  for (int32_t s = 0; s < set->strips; ++s) {
    const int64_t end = set->accum[s];
    for (int64_t v = begin, j = 0; v < end; ++v, ++j) {
      TvrPipeVertex& b = ring[j % 3];
      fresh(&b);
      read_position(sa, v, &b);
      memset(b.normal, 0, sizeof b.normal);
      tvrV1x3MultM4x3(b.position, &f->modelling, b.position);
      if (j < 2) continue;
      int32_t count = 3;
      const TvrPipeVertex* out = ring;
      if (planes > 0) {
        int16_t visible = 0;
        clippers().geometry(planes, plane, mask, 3, ring, 0x1, &visible, &count, poly);
        if (!visible || count < 3) continue;
        if (count > kClipRoom) count = kClipRoom;
        out = poly;
      }
      for (int32_t k = 2; k < count; ++k) {
        TvrPipeVertex tri[3] = {out[0], out[k - 1], out[k]};
        for (TvrPipeVertex& x : tri) memset(x.front_color, 0, sizeof x.front_color);
        if (t->ops.draw_triangle) t->ops.draw_triangle(t, 1, 0, 0x21, &tri[0], &tri[1], &tri[2]);
      }
    }
    begin = end;
  }
  return TVR_OK;
}

TvrStatus itvrPipeRenderFan(TvrPad* pad, const float* centre, const float* outline,
                            int32_t count, uint32_t color, uint32_t mask) {
  if (!centre || !outline || count <= 0) return TVR_OK;
  const uint32_t rgb = (color & TVR_COLORREF_INDEX_BIT) ? itvrPipeColorRgb(pad, color) : color;
  const uint32_t accum = 3;
  const TvrPipeStrips set{1, &accum};
  for (int32_t i = 0; i < count; ++i) {
    float positions[9];
    memcpy(positions, outline + 3 * i, 3 * sizeof(float));
    memcpy(positions + 3, outline + 3 * ((i + 1) % count), 3 * sizeof(float));
    memcpy(positions + 6, centre, 3 * sizeof(float));
    TvrStripAttributes sa{};
    sa.flags = TVR_ATT_POSITIONS | TVR_ATT_FRONT_SURFACE_COLOR;
    sa.positions = positions;
    sa.front_surface_color = rgb;
    if (itvrPipeRenderTriStrips(pad, &set, &sa, mask) != TVR_OK) return TVR_FAILED;
  }
  return TVR_OK;
}

void itvrPipeSilhouettePoint(const double* p0, const double* n0, const double* p1,
                             const double* n1, double t, double* out) {
  double d[3];
  for (int k = 0; k < 3; ++k) d[k] = p1[k] - p0[k];
  const double a0 = dot(d, n0), a1 = dot(d, n1);
  for (int k = 0; k < 3; ++k) {
    const double c = -a0 * n0[k], g = -a1 * n1[k];
    out[k] = p0[k] + t * (d[k] + c) + t * t * (-2 * c - g) + t * t * t * (c + g);
  }
}

namespace {

// Where the silhouette crosses one triangle.
struct SilhouetteCut {
  float first[3], last[3];
};

// The eye as the walk sees it: taken from the render state once.
struct SilhouetteView {
  bool persp;
  double eye[3], view_direction[3];
};

// Calls out(cut) for each triangle of strips [from, to) that the
// silhouette crosses, in order. Most triangles lie wholly on one side:
// only the sign of each corner's dot is found for them, and a corner's
// doubles are made only for a triangle the silhouette crosses, from the
// same floats.
template <class Out>
void silhouette_cuts(const SilhouetteView* rs, const TvrPipeStrips* set,
                     const TvrStripAttributes* sa, int32_t from, int32_t to, Out&& out) {
  const bool persp = rs->persp;
  const float* corner[3] = {nullptr, nullptr, nullptr};
  double d[3];
  auto facing = [&](const float* q) {
    double n[3], e[3];
    for (int k = 0; k < 3; ++k) n[k] = q[3 + k];
    if (persp)
      for (int k = 0; k < 3; ++k) e[k] = rs->eye[k] - static_cast<double>(q[k]);
    else
      memcpy(e, rs->view_direction, sizeof e);
    return dot(n, e);
  };
  int64_t begin = from > 0 ? set->accum[from - 1] : 0;
  for (int32_t s = from; s < to; ++s) {
    const int64_t end = set->accum[s];
    uint32_t signs = 0;
    int slot = 0;
    for (int64_t v = begin, j = 0; v < end; ++v, ++j, slot = slot == 2 ? 0 : slot + 1) {
      const float* q = sa->interleaved + 6 * v;
      corner[slot] = q;
      d[slot] = facing(q);
      if (d[slot] <= 0.0) signs |= 1u << slot;
      else signs &= ~(1u << slot);
      if (j < 2 || signs == 0 || signs == 7) continue;
      double pos[3][3], nor[3][3];
      for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 3; ++k) pos[c][k] = corner[c][k], nor[c][k] = corner[c][3 + k];
      const int apex = (signs == 1 || signs == 6) ? 0 : (signs == 2 || signs == 5) ? 1 : 2;
      double cut[2][3];
      for (int o = 0; o < 2; ++o) {
        const int other = (apex + 1 + o) % 3;
        const double t = d[apex] / (d[apex] - d[other]);
        itvrPipeSilhouettePoint(pos[apex], nor[apex], pos[other], nor[other], t, cut[o]);
      }
      SilhouetteCut c;
      for (int k = 0; k < 3; ++k) {
        c.first[k] = static_cast<float>(cut[0][k]);
        c.last[k] = static_cast<float>(cut[1][k]);
      }
      out(c);
    }
    begin = end;
  }
}

// Sets of this many vertices or more are walked in parts at once: the walk
// reads every corner, and the arrays are far larger than the caches.
constexpr int64_t kSilhouettePartsMin = 1 << 18;
constexpr int kSilhouetteParts = 4;

}  // namespace

namespace {

// The view the walk sees, from the render state (brought up to date).
SilhouetteView silhouette_view(TvrPad* pad) {
  TvrRenderState* rs = state(pad);
  itvrRenderStateUpdateClipPlanes(pad);
  itvrRenderStateUpdateModelEye(pad);
  SilhouetteView view{perspective(pad), {}, {}};
  memcpy(view.eye, rs->eye, sizeof view.eye);
  memcpy(view.view_direction, rs->view_direction, sizeof view.view_direction);
  return view;
}

bool walked_in_parts(const TvrPipeStrips* set) {
  const int64_t vertices = set->strips > 0 ? set->accum[set->strips - 1] : 0;
  return vertices >= kSilhouettePartsMin && set->strips >= kSilhouetteParts;
}

// Strips [from, to) of part i of kSilhouetteParts.
int32_t part_start(const TvrPipeStrips* set, int i) {
  return static_cast<int32_t>(int64_t{set->strips} * i / kSilhouetteParts);
}

}  // namespace

// Each part's cuts, found by helpers for the view and arrays they were
// started with.
struct TvrSilhouettesAhead {
  SilhouetteView view;
  TvrPipeStrips set;
  TvrStripAttributes sa;
  std::vector<SilhouetteCut> cuts[kSilhouetteParts];
  std::unique_ptr<ZomPartsAhead> parts;
};

TvrSilhouettesAhead* itvrPipeStripSilhouettesAhead(TvrPad* pad, const TvrPipeStrips* set,
                                                   const TvrStripAttributes* sa) {
  if (!pad || state(pad)->pass_kind == 4 || !set || !sa || !set->accum || !sa->interleaved ||
      !walked_in_parts(set))
    return nullptr;
  auto* a = new TvrSilhouettesAhead{silhouette_view(pad), *set, *sa, {}, nullptr};
  a->parts = std::make_unique<ZomPartsAhead>(kSilhouetteParts, [a](int i) {
    silhouette_cuts(&a->view, &a->set, &a->sa, part_start(&a->set, i), part_start(&a->set, i + 1),
                    [&](const SilhouetteCut& c) { a->cuts[i].push_back(c); });
  });
  return a;
}

void itvrPipeStripSilhouettesAheadEnd(TvrSilhouettesAhead* ahead) {
  if (!ahead) return;
  ahead->parts->join();
  delete ahead;
}

TvrStatus itvrPipeStripSilhouettes(TvrPad* pad, const TvrPipeStrips* set,
                                   const TvrStripAttributes* sa, uint32_t color, uint32_t mask,
                                   TvrSilhouettesAhead* ahead) {
  if (!pad) return TVR_OK;
  TvrRenderState* rs = state(pad);
  if (rs->pass_kind == 4) return TVR_FAILED;
  if (!set || !sa || !set->accum || !sa->interleaved) return TVR_OK;
  const SilhouetteView view = silhouette_view(pad);
  auto draw = [&](const SilhouetteCut& c) {
    TvrPipePolyline p{};
    p.mode = TVR_PIPE_COLOR_WHOLE;
    p.first_color = color;
    p.stride = 1;
    memcpy(p.first, c.first, sizeof c.first);
    memcpy(p.last, c.last, sizeof c.last);
    itvrPipeClipPolyline(pad, &p, mask);
  };
  // Cuts found ahead for this view and these arrays are drawn as they are.
  if (ahead && ahead->view.persp == view.persp && !memcmp(ahead->view.eye, view.eye, sizeof view.eye) &&
      !memcmp(ahead->view.view_direction, view.view_direction, sizeof view.view_direction) &&
      ahead->set.strips == set->strips && ahead->set.accum == set->accum &&
      ahead->sa.interleaved == sa->interleaved) {
    ahead->parts->join();
    for (const std::vector<SilhouetteCut>& cuts : ahead->cuts)
      for (const SilhouetteCut& c : cuts) draw(c);
    return TVR_OK;
  }
  if (!walked_in_parts(set)) {
    silhouette_cuts(&view, set, sa, 0, set->strips, draw);
    return TVR_OK;
  }
  // The caller draws the first part's cuts as it finds them; the others'
  // wait for it, and are drawn in their order.
  std::vector<SilhouetteCut> later[kSilhouetteParts];
  zom_run_parts(kSilhouetteParts, [&](int i) {
    const int32_t from = part_start(set, i), to = part_start(set, i + 1);
    if (i == 0) silhouette_cuts(&view, set, sa, from, to, draw);
    else silhouette_cuts(&view, set, sa, from, to, [&](const SilhouetteCut& c) { later[i].push_back(c); });
  });
  for (const std::vector<SilhouetteCut>& cuts : later)
    for (const SilhouetteCut& c : cuts) draw(c);
  return TVR_OK;
}

// ---- Textured strips ----

namespace {

struct Sides {
  bool front, back;
};
Sides drawn_sides(const TvrRenderState* rs) {
  return Sides{(rs->face_selection & 1) != 0, (rs->face_selection & 2) != 0};
}

void set_materials(TvrPad* pad, Sides sides, uint32_t a, uint32_t d, uint32_t sp) {
  if (sides.front) itvrRenderStateSetMaterialColors(pad, 1, a, 1, d, 1, sp, 1);
  if (sides.back) itvrRenderStateSetMaterialColors(pad, 2, a, 1, d, 1, sp, 1);
}
// The space frame's own colours of each drawn side (count 2 or 3; the
// third is 0 with count 2, only the third with count -1).
void frame_materials(TvrPad* pad, Sides sides, int count) {
  TvrSpaceFrame* f = frame(pad);
  if (!f) return;
  const uint32_t* m = f->attributes.materials;
  for (int side = 0; side < 2; ++side) {
    if (!(side == 0 ? sides.front : sides.back)) continue;
    const uint32_t* c = m + 3 * side;
    uint32_t a = count == -1 ? 0 : c[0], d = count == -1 ? 0 : c[1];
    uint32_t s = count == 2 ? 0 : c[2];
    itvrRenderStateSetMaterialColors(pad, side == 0 ? 1 : 2, a, 1, d, 1, s, 1);
  }
}

void apply(TvrPad* pad, Sides sides) {
  apply_attributes(pad, (sides.front ? uint32_t{TVR_DC_FRONT_MATERIAL} : 0u) |
                            (sides.back ? uint32_t{TVR_DC_BACK_MATERIAL} : 0u));
}

void draw(TvrPad* pad, const TvrTriStripSet* set, const TvrStripAttributes* sa, uint32_t mask) {
  TvrPad* t = target(pad);
  if (t->ops.draw_polygon) t->ops.draw_polygon(t, set, sa, mask);
}

void pass(TvrPad* pad, int32_t number) {
  TvrPad* t = target(pad);
  if (t->ops.set_cur_texplace) t->ops.set_cur_texplace(t, number);
}

}  // namespace

void itvrPipeRenderTexturedStrips(TvrPad* pad, const TvrTriStripSet* set,
                                  const TvrStripAttributes* sa, uint32_t mask) {
  if (!pad) return;
  TvrRenderState* rs = state(pad);
  const bool back = (rs->face_selection & 2) != 0;
  const int32_t count = back ? rs->back_texture_count : rs->front_texture_count;
  const TvrTextureLayer* layers = back ? rs->back_textures : rs->front_textures;
  const uint32_t third = back ? rs->back_colors[2] : rs->front_colors[2];
  bool one_pass = false;
  if (count == 1) {
    if (layers[0].kind == 4) one_pass = true;
    if (layers[0].kind == 1 && third == 0) {
      int32_t mode = -1;
      TvrTexplaceGetMode(static_cast<const TvrTexplace*>(layers[0].placement), &mode);
      one_pass = mode == 0 || mode == 1;
    }
  }
  if (!one_pass) {
    itvrPipeTexturedStripsMultiPass(pad, set, sa, mask);
    return;
  }
  const Sides sides = drawn_sides(rs);
  rs->texture_select[back ? 0 : 1] = 1;
  rs->texture_select[back ? 1 : 0] = 0;
  set_materials(pad, sides, 0xffffff, 0xffffff, 0);
  apply(pad, sides);
  pass(pad, 0);
  draw(pad, set, sa, mask);
  frame_materials(pad, sides, 3);
}

void itvrPipeTexturedStripsMultiPass(TvrPad* pad, const TvrTriStripSet* set,
                                     const TvrStripAttributes* sa, uint32_t mask) {
  if (!pad) return;
  TvrRenderState* rs = state(pad);
  const Sides sides = drawn_sides(rs);
  const bool back = (rs->face_selection & 2) != 0;
  pass(pad, 1);
  frame_materials(pad, sides, 2);
  apply(pad, sides);
  draw(pad, set, sa, mask);
  pass(pad, 2);
  set_materials(pad, sides, 0xffffff, 0xffffff, 0);
  apply(pad, sides);
  const int32_t count = back ? rs->back_texture_count : rs->front_texture_count;
  const TvrTextureLayer* layers = back ? rs->back_textures : rs->front_textures;
  for (int32_t i = 0; i < count && i < TVR_TEXTURE_LAYERS; ++i) {
    const int32_t kind = layers[i].kind;
    const int32_t number = kind == 1 ? 3 : kind == 0 ? 4 : kind == 2 ? 5 : -1;
    if (number < 0) continue;
    rs->texture_select[back ? 0 : 1] = 1u << i;
    rs->texture_select[back ? 1 : 0] = 0;
    pass(pad, number);
    draw(pad, set, sa, mask);
  }
  pass(pad, 6);
  frame_materials(pad, sides, -1);
  apply(pad, sides);
  draw(pad, set, sa, mask);
  pass(pad, 7);
  frame_materials(pad, sides, 3);
}

// ---- The generic activity entries ----

namespace {
TvrStatus stage_polyline_set(TvrPad* pad, const TvrPolylineSet* set, const TvrPrimAttrArray*,
                             uint32_t mask, int16_t styled) {
  return itvrPipeRenderPolylineSet(pad, set, mask, styled);
}
TvrStatus stage_tri_strips(TvrPad* pad, const TvrTriStripSet* record,
                           const TvrStripAttributes* sa, uint32_t mask) {
  const TvrPipeStrips set = itvrPipeStripsOf(record);
  return itvrPipeRenderTriStrips(pad, &set, sa, mask);
}
TvrStatus stage_segments(TvrPad* pad, const float* color, int32_t count, const float* vertices,
                         int16_t one_color, const uint32_t* colors) {
  double rgb[3] = {0, 0, 0};
  if (color)
    for (int k = 0; k < 3; ++k) rgb[k] = color[k];
  TvrSpaceFrame* f = frame(pad);
  const uint32_t mask = f ? device_mask(pad, f->clip_state) : 0;
  return itvrPipeRenderSegments(pad, rgb, count, vertices, one_color, colors, mask);
}
}  // namespace

void itvrPipeInstallStages() {
  const TvrPipelineStages stages{stage_polyline_set, stage_tri_strips, stage_segments};
  itvrPadSetPipelineStages(&stages);
}
