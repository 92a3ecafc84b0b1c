// Texture coordinates of textured primitives: each vertex's projection
// through a texture placement, normalised into the placement's UV outline
// (both coordinates in 0..1 with the aspect ratio kept), cached on the
// primitive and stamped with the outline's revision.
//
// The primitive hands in its cache, its cumulative strip end indices and
// its vertex positions (stride floats apart, position first). Host thread
// only.
#pragma once

#include <cstdint>

#include "tvr/tvrtoolkit/core/tvr_status.h"
#include "tvr/tvrtoolkit/appearance/tvr_texplace.h"

struct TvrTexCoordCache {
  float* uv;      // two floats per vertex, getmem, or null
  int32_t count;  // vertices held
  int32_t stamp;  // the UVRevNumber they were made for
};

// 0 for a placement that generates no coordinates; 1 once the cache holds
// the coordinates of the current outline; 1009 for strip ends that are not
// ascending or pass the vertex count (the cache unchanged).
TvrStatus itvrTexplaceComputeUV(const TvrTexplace* placement, TvrTexCoordCache* cache,
                                int32_t strip_count, const int32_t* strip_ends,
                                const float* positions, int32_t stride, int32_t vertex_count);
// count vertices into uv; a vertex whose projection fails, and every
// vertex of an empty or zero-size outline, gets (0, 0).
void itvrTexplaceFillUV(const TvrTexplace* placement, int32_t count, const float* positions,
                        int32_t stride, float* uv);
void itvrTexCoordCacheFree(TvrTexCoordCache* cache);

struct TvrTriStripSet;
struct TvrStripAttributes;
// A tri-strip set's sides without coordinates of their own (sides: 1 front,
// 2 back) take those of their first texture placement (null: none), made
// from the interleaved positions into the set's cache: the side's flag is
// raised and its array is the cache. The cache serves one placement at a
// time, so a back placement other than the front's that took it gets
// nothing. Sets that carry coordinates of their own, or have no
// interleaved positions, are left as they are.
void itvrStripAttributesComputeUV(TvrTriStripSet* set, TvrStripAttributes* sa, uint32_t sides,
                                  const TvrTexplace* front, const TvrTexplace* back);
