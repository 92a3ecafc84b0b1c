// Conversions between the three forms of primitive attributes: strip
// attributes (one float array per attribute over all strips), the packed
// form inside a record (an offset table and a data area), and the per-item
// attribute array (one double array per strip or polyline).
//
// Packing order of the attributes (one offset-table entry each): positions
// (packed with flag 0x1, else interleaved with normals), 0x8, 0x10, 0x20,
// 0x40, 0x100, 0x80, 0x200, 0x400. With directive bit 0x10000 the back
// entries (0x10, 0x40, 0x400) repeat the entry before them and store no
// data. A strip of n vertices has 2n - 3 edges; strips of fewer than two
// vertices count no edges here (the RD calls refuse them).
//
// Every array a conversion makes is a getmem block owned by the result's
// holder. No state, no locks.
#pragma once

#include <cstdint>

#include "tvr/tvrtoolkit/scene/tvr_primkinds.h"
#include "tvr/tvrtoolkit/core/tvr_status.h"

// Edges of a strip of n vertices (0 below 2 vertices).
inline int64_t itvrStripEdgeCount(int64_t n) { return n >= 2 ? 2 * n - 3 : 0; }

// Sizes for packing strip attributes of `vertices` vertices in `strips`
// strips: offset-table bytes, data bytes (each array rounded up to 8, 8 per
// surface colour) and entries. 1009 for a negative count or a total above
// the largest record.
TvrStatus itvrStripAttributesSize(const TvrStripAttributes* sa, int32_t vertices, int32_t strips,
                                  const int32_t* counts, int32_t* table_bytes, int32_t* data_bytes,
                                  int32_t* entries);
// The same for a set whose edges are counted already.
TvrStatus itvrStripAttributesSizeOfEdges(const TvrStripAttributes* sa, int32_t vertices,
                                         int64_t edges, int32_t* table_bytes, int32_t* data_bytes,
                                         int32_t* entries);
// Copies the arrays into `record` at `data`, writing record-relative offsets
// into `table`. A named array that is null is stored as zeros.
void itvrStripAttributesPack(const TvrStripAttributes* sa, void* record, uint32_t* table,
                             char* data, int32_t vertices, int32_t strips, const int32_t* counts);
// The same for a set of so many edges; with swapped_corners every
// per-vertex array is written with each triangle's second and third vertex
// swapped (sets of separate triangles whose source holds them the other way
// round). With vertices_outside the first entry's array is not packed
// (entry 0): it stays in a block of its own.
void itvrStripAttributesPackCorners(const TvrStripAttributes* sa, void* record, uint32_t* table,
                                    char* data, int32_t vertices, int64_t edges,
                                    bool swapped_corners, bool vertices_outside);
// Private copies of a record's packed arrays (OUT: *out, zeroed first).
TvrStatus itvrStripAttributesFromRecord(const void* record, const uint32_t* table,
                                        uint32_t directives, uint32_t flags, int32_t strips,
                                        const int32_t* counts, TvrStripAttributes* out);
// A tri-strip set's arrays, its vertex block included: private copies
// (copy), or the arrays read in place (the pointers lead into the record and
// its block, which must neither move nor change while they are used, and
// nothing frees them). counts null: the set's own, from its running sums.
TvrStatus itvrStripAttributesOfSet(const TvrTriStripSet* set, int32_t strips,
                                   const int32_t* counts, bool copy, TvrStripAttributes* out);
// Frees every array its flags name and clears the pointers; the block stays.
void itvrStripAttributesFree(TvrStripAttributes* sa);
// Converts the per-item form (OUT: *out, zeroed first). Under directive bit
// 0x10000 the back arrays and back surface colour are left out.
TvrStatus itvrStripAttributesFromAttrArray(const TvrPrimAttrArray* aa, int32_t items,
                                           const int32_t* counts, TvrStripAttributes* out);

// A packed record in the per-item form (flag 0x4 is delivered as 0x2).
TvrStatus itvrPrimAttrArrayFromRecord(const void* record, const uint32_t* table,
                                      uint32_t directives, uint32_t flags, int32_t items,
                                      const int32_t* counts, TvrPrimAttrArray* out);
// Per-strip counts of a tri-strip set (OUT: *counts, a getmem block) and, when
// `out` is given, a new attribute array (a getmem block; free its contents
// with itvrPrimAttrArrayFree, then the block with rlsmem).
TvrStatus itvrPrimAttrArrayToCounts(TvrTriStripSet* set, int32_t* strips, int32_t** counts,
                                    TvrPrimAttrArray** out);
// The same for an attributed multi-polyline, with its bounding sphere.
TvrStatus itvrPrimAttrArrayFromMultiPolyline(TvrPrimMultiPolylineWithAtt* record, int32_t* items,
                                             int32_t** counts, TvrPrimAttrArray** out,
                                             float* center, float* radius);
// Frees every item array and item-pointer array its flags name.
void itvrPrimAttrArrayFree(TvrPrimAttrArray* aa, int32_t items);
