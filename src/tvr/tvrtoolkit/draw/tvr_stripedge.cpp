// Triangle-strip edges as batches of coloured segments.
#include "tvr/tvrtoolkit/draw/tvr_stripedge.h"

#include <cstring>

#include "basictk/parts/zom_parts.h"
#include "tvr/tvrtoolkit/draw/tvr_pipe_int.h"

using namespace tvri_pipe;

namespace {

// Walks the edges of triangle strips in one fixed numbering and draws the chosen ones as separate
// segments. Edge attributes are indexed by that numbering, so the class scan must count edges
// exactly as the walk does. Both draw functions filter edges, gather vertex pairs in a batch on
// the stack, flush it when full and once more after the walk. The batch size must stay even,
// because two vertices make a segment and the full test runs only between pairs.
enum { kBatch = 200 };  // vertices

struct Batch {
  float points[3 * kBatch];
  // One colour per segment, so the pair starting at vertex 6 uses entry 3. Left unset when the
  // batch is drawn in one colour.
  uint32_t colors[kBatch / 2];
  int32_t count = 0;  // vertices
};

// Without a mask the segments go to the target pad's own operation, and are dropped if it has
// none; with a mask they go through the pipe. The count is reset either way, so the caller can go
// on appending.
void emit(TvrPad* pad, Batch& b, const float* rgb, bool one_color, uint32_t mask) {
  if (!b.count) return;
  TvrPad* t = target(pad);
  if (!mask) {
    if (t->ops.draw_colored_segments)
      t->ops.draw_colored_segments(t, 0, rgb, b.count, b.points, one_color ? 1 : 0,
                                   one_color ? nullptr : b.colors);
  } else {
    const double d[3] = {rgb[0], rgb[1], rgb[2]};
    itvrPipeRenderSegments(pad, d, b.count, b.points, one_color ? 1 : 0,
                           one_color ? nullptr : b.colors, mask);
  }
  b.count = 0;
}

// Interleaved data takes six floats a vertex, of which callers copy the first three: vertex 2
// starts at float 12, against 6 in the plain array.
const float* vertex(const TvrStripAttributes* sa, int64_t v) {
  return (sa->flags & TVR_ATT_NORMALS) ? sa->interleaved + 6 * v : sa->positions + 3 * v;
}
bool has_positions(const TvrStripAttributes* sa) {
  return (sa->flags & TVR_ATT_NORMALS) ? sa->interleaved != nullptr
                                       : (sa->flags & TVR_ATT_POSITIONS) && sa->positions;
}

// fn(first vertex, second vertex, edge index) for every edge in order.
template <typename Fn>
void walk_edges(const TvrPipeStrips* set, Fn fn) {
  int64_t begin = 0, edge = 0;
  for (int32_t s = 0; s < set->strips; ++s) {
    const int64_t end = set->accum[s];
    const int64_t n = end - begin;
    if (n >= 2) {
      fn(begin, begin + 1, edge);
      for (int64_t k = 2; k < n; ++k) {
        // A strip of 4 vertices gives edges 0 (0,1), 1 (2,1), 2 (2,0), 3 (3,2) and 4 (3,1); the
        // next strip starts at 5.
        fn(begin + k, begin + k - 1, edge + 2 * k - 3);
        fn(begin + k, begin + k - 2, edge + 2 * k - 2);
      }
      edge += 2 * n - 3;
    }
    // A strip of one vertex has no edges but still moves the start; an end that goes backwards
    // leaves it alone.
    if (end > begin) begin = end;
  }
}

void rgb_of(TvrPad* pad, int32_t color, float* rgb) {
  double d[3];
  itvrPipeColorToDoubles(pad, static_cast<uint32_t>(color), d);
  for (int k = 0; k < 3; ++k) rgb[k] = static_cast<float>(d[k]);
}

void append(Batch& b, const float* a, const float* c) {
  memcpy(b.points + 3 * b.count, a, 3 * sizeof(float));
  memcpy(b.points + 3 * (b.count + 1), c, 3 * sizeof(float));
  b.count += 2;
}

}  // namespace

// Returns a bit set in which a class's bit number is its constant shifted right by 24. Missing
// edge types give 0.
uint32_t tvri_strip_edge_classes(const TvrPipeStrips* set, const TvrStripAttributes* sa) {
  if (!set || !set->accum || !sa || !(sa->flags & TVR_ATT_EDGE_TYPES) || !sa->edge_types) return 0;
  // The edges walk_edges visits: 2n - 3 a strip, in one run from 0.
  int64_t begin = 0, edges = 0;
  for (int32_t s = 0; s < set->strips; ++s) {
    const int64_t end = set->accum[s];
    if (end - begin >= 2) edges += 2 * (end - begin) - 3;
    if (end > begin) begin = end;
  }
  constexpr int64_t kBlock = 4096;
  constexpr uint32_t kAll = 1u << (TVR_EDGE_CLASS_1 >> 24) | 1u << (TVR_EDGE_CLASS_2 >> 24) |
                            1u << (TVR_EDGE_CLASS_3 >> 24);
  auto scan = [sa](int64_t from, int64_t to) {
    uint32_t seen = 0;
    // The early exit is tested once a block, which keeps the inner loop free of branches.
    for (int64_t e = from; e < to && seen != kAll; e += kBlock) {
      const int64_t stop = e + kBlock < to ? e + kBlock : to;
      uint32_t c1 = 0, c2 = 0, c3 = 0;
      for (int64_t k = e; k < stop; ++k) {
        const uint32_t t = static_cast<uint32_t>(sa->edge_types[k]);
        c1 |= t == TVR_EDGE_CLASS_1;
        c2 |= t == TVR_EDGE_CLASS_2;
        c3 |= t == TVR_EDGE_CLASS_3;
      }
      seen |= c1 << (TVR_EDGE_CLASS_1 >> 24) | c2 << (TVR_EDGE_CLASS_2 >> 24) |
              c3 << (TVR_EDGE_CLASS_3 >> 24);
    }
    return seen;
  };
  // Many edges are looked at in parts at once.
  constexpr int64_t kPartsMin = 1 << 20;
  constexpr int kParts = 4;
  if (edges < kPartsMin) return scan(0, edges);
  uint32_t part_seen[kParts] = {};
  // Each part writes only its own slot, and neighbouring ranges share their bound, so no edge is
  // missed or scanned twice.
  zom_run_parts(kParts, [&](int i) { part_seen[i] = scan(edges * i / kParts, edges * (i + 1) / kParts); });
  uint32_t seen = 0;
  for (uint32_t p : part_seen) seen |= p;
  return seen;
}

int tvri_draw_strip_edges(TvrPad* pad, const TvrPipeStrips* set, const TvrStripAttributes* sa,
                          uint32_t mask, int32_t color, uint32_t edge_class) {
  if (!pad || !set || !set->accum || !sa || !(sa->flags & TVR_ATT_EDGE_TYPES) ||
      !sa->edge_types || !has_positions(sa))
    return 0;
  float rgb[3];
  rgb_of(pad, color, rgb);
  Batch b;
  walk_edges(set, [&](int64_t v, int64_t w, int64_t e) {
    if (static_cast<uint32_t>(sa->edge_types[e]) != edge_class) return;
    if (b.count >= kBatch) emit(pad, b, rgb, true, mask);
    append(b, vertex(sa, v), vertex(sa, w));
  });
  emit(pad, b, rgb, true, mask);
  return 0;
}

int tvri_draw_strip_edges_colored(TvrPad* pad, const TvrPipeStrips* set,
                                  const TvrStripAttributes* sa, int16_t dim, uint32_t mask,
                                  int16_t override_on, int32_t override_color) {
  if (!pad || !set || !set->accum || !sa || !(sa->flags & TVR_ATT_EDGE_VALUES2) ||
      !sa->edge_values2 || !has_positions(sa))
    return 0;
  float rgb[3] = {0, 0, 0};
  Batch b;
  walk_edges(set, [&](int64_t v, int64_t w, int64_t e) {
    const int32_t own = sa->edge_values2[e];
    // An edge valued -1 stays undrawn even when the override colour is on.
    if (own == -1) return;
    rgb_of(pad, override_on ? override_color : own, rgb);
    double d[3];
    for (int k = 0; k < 3; ++k) d[k] = dim ? rgb[k] * 0.4 : rgb[k];
    for (int k = 0; k < 3; ++k) rgb[k] = static_cast<float>(d[k]);
    if (b.count >= kBatch) emit(pad, b, rgb, false, mask);
    // The colour must be stored before append moves the count, and after any flush has reset it.
    b.colors[b.count / 2] = itvrPipeColorFromDoubles(d);
    append(b, vertex(sa, v), vertex(sa, w));
  });
  emit(pad, b, rgb, false, mask);
  return 0;
}
