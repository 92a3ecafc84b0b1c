// The edges of triangle strips drawn as line segments: the edges of one
// edge class in one colour, or every edge that carries a colour in its own.
// Segments go in batches of at most 100 to the activity's coloured-segment
// entry, or through the clipped segment stage when planes are masked.
//
// A strip of n vertices has 2n - 3 edges: (v0, v1), then (vk, vk-1) and
// (vk, vk-2) for k = 2 .. n - 1. Strips of fewer than two vertices have
// none and are skipped. Both answer 0.
#pragma once

#include "tvr/tvrtoolkit/draw/tvr_pipe.h"

enum : uint32_t {
  TVR_EDGE_CLASS_1 = 0x01000000,
  TVR_EDGE_CLASS_2 = 0x02000000,
  TVR_EDGE_CLASS_3 = 0x03000000,
};

// The edge classes some edge of the set has, bit (class >> 24) for each
// of the three: one pass over the edge types finds the classes that a
// walk of tvri_draw_strip_edges would draw nothing of.
uint32_t tvri_strip_edge_classes(const TvrPipeStrips* set, const TvrStripAttributes* sa);

// color: 0x00RRGGBB, or negative for a colour-reference index.
int tvri_draw_strip_edges(TvrPad* pad, const TvrPipeStrips* set, const TvrStripAttributes* sa,
                          uint32_t mask, int32_t color, uint32_t edge_class);
// Edge colours of -1 are not drawn; dim takes 0.4 of each channel.
int tvri_draw_strip_edges_colored(TvrPad* pad, const TvrPipeStrips* set,
                                  const TvrStripAttributes* sa, int16_t dim, uint32_t mask,
                                  int16_t override_on, int32_t override_color);
