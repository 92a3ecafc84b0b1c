// Primitive kinds: their kind numbers, the in-memory forms of their records
// and the attribute arrays that tri-strip sets and attributed polylines
// carry.
//
// A record is a packed sequence of fields whose first word is its kind (the
// row index in the type table). Layouts come from the compiler: records
// holding pointers are as large as their fields need, and every record is a
// multiple of 8 bytes (alignas(8)) so records can follow one another in a
// primitive-data block. Variable-size kinds keep their total length in the
// second word and their arrays behind the fixed fields; their inner pointers
// point at that trailing data and are repointed by the kinds' relocation
// handlers whenever the block moves. Offset tables inside records stay
// 32-bit record-relative offsets.
//
// Ownership: a stored record owns its trailing data and, where noted, heap
// arrays (an arc's tessellation cache, a tri-strip set's strip measures and
// texture-coordinate cache, an image reference's tri-strip set and surface
// property); the kinds' release handlers free them.
#pragma once

#include <cstdint>

#include "basictk/baselib/wchar16.h"
#include "numerics/tvrmatrix.h"

// Kind numbers: fixed rows of the type table, also kept in data files.
enum TvrPrimKind : int32_t {
  TVR_T_PRIM_LINE = 31,
  TVR_T_PRIM_ID = 32,
  TVR_T_PRIM_COLOR_OBSOLETE = 33,
  TVR_T_PRIM_LINESTYLE = 35,
  TVR_T_PRIM_LINEWIDTH = 36,
  TVR_T_PRIM_MULTI_LINE = 37,
  TVR_T_PRIM_MULTI_POLYLINE = 38,
  TVR_T_PRIM_ARC = 39,
  TVR_T_PRIM_TEXT_FONT = 59,
  TVR_T_PRIM_TEXT_HEIGHT = 60,
  TVR_T_PRIM_TEXT_THICKNESS = 61,
  TVR_T_PRIM_TEXT_ROTANGLE = 62,
  TVR_T_PRIM_TEXT_SLANTANGLE = 63,
  TVR_T_PRIM_TEXT_MIRRORED = 64,
  TVR_T_PRIM_TEXT = 67,
  TVR_T_PRIM_SYMBOLREF = 71,
  TVR_T_PRIM_MSSPEC = 73,
  TVR_T_PRIM_MULTI_POINT = 75,
  TVR_T_PRIM_POINT_SIZE = 76,
  TVR_T_PRIM_COLORREF_OBSOLETE = 77,
  TVR_T_PRIM_TRI_STRIP_SET_WITH_ATT = 84,
  TVR_T_PRIM_MULTI_POLYLINE_WITH_ATT = 85,
  TVR_T_PRIM_ELLIPTIC_ARC = 95,
  TVR_T_PRIM_TEXT_COLOR = 96,
  TVR_T_PRIM_CLASS_MASK = 98,
  TVR_T_PRIM_TEXT_WIDTHFACTOR = 99,
  TVR_T_PRIM_TEXT_UNDERLINED = 105,
  TVR_T_PRIM_SURFPROP = 108,
  TVR_T_PRIM_IMAGEREF = 109,
  TVR_T_PRIM_MULTISPACELINE = 126,
  TVR_T_PRIM_ECOLOR = 127,
};

// Row flag bits of primitive kinds.
enum : int32_t {
  TVR_PRIM_NEEDS_SHADE = 1,
  TVR_PRIM_ATTRIBUTE_KIND = 2,
};

// The placement description of MS specs and symbol references.
struct TvrPlacementDesc {
  TvrM4x3 alignment;
  int16_t displace_in_target;
  int16_t rotate_in_target;
  int16_t scale_in_target;
  uint32_t target_space;    // 50, 60, 70, or 999 when no switch is set
};
// Identity placement, switches 0, target space 999.
void itvrPrimPlacementDefault(TvrPlacementDesc* out);
// 1 when the switches, the space and the matrices are equal.
int itvrPrimPlacementEqual(const TvrPlacementDesc* a, const TvrPlacementDesc* b);

// ---- Fixed-size records ----
struct alignas(8) TvrPrimLine {        // 31, and 126 (multi-space line)
  int32_t obj_type;
  float p1[3];
  float p2[3];
};
struct alignas(8) TvrPrimWord {        // 32 id, 33/96/127 colours, 98 class mask
  int32_t obj_type;
  uint32_t value;
};
struct alignas(8) TvrPrimObjectRef {   // 59 font, 77 obsolete colour reference
  int32_t obj_type;
  void* object;
};
struct alignas(8) TvrPrimLinestyle {   // 35
  int32_t obj_type;
  int32_t space;
  void* style;
};
struct alignas(8) TvrPrimSize {        // 36 line width, 76 point size
  int32_t obj_type;
  float value;                         // width or diameter
  int32_t space;
};
struct alignas(8) TvrPrimDouble {      // 60, 62, 63, 99
  int32_t obj_type;
  double value;
};
struct alignas(8) TvrPrimThickness {   // 61
  int32_t obj_type;
  int32_t space;
  double thickness;
};
struct alignas(8) TvrPrimSwitch {      // 64 mirrored, 105 underlined
  int32_t obj_type;
  int16_t value;
};
struct alignas(8) TvrPrimSurfprop {    // 108
  int32_t obj_type;
  int32_t side;                        // 0 front, 1 back
  void* surfprop;
};
struct alignas(8) TvrPrimMsspec {      // 73
  int32_t obj_type;
  TvrPlacementDesc msspec;
};
struct alignas(8) TvrPrimSymbolRef {   // 71
  int32_t obj_type;
  void* symbol;                        // a segment
  TvrPlacementDesc propc;
};
struct TvrTriStripSet;
struct alignas(8) TvrPrimImageref {    // 109
  int32_t obj_type;
  int32_t imageIsCopy;                 // 1: the record owns p_image
  void* p_image;
  int32_t sub_rectangle[4];            // x0, y0, x1, y1
  float origin[3];
  TvrTriStripSet* tristrip;            // owned, free-standing, or null
  void* surfprop;                      // owned, or null
};

// ---- Variable-size records (size in the second word) ----
struct alignas(8) TvrPrimMultiLine {   // 37; then 2 x count points
  int32_t obj_type;
  int32_t size;
  uint32_t count;
  float bounding_radius;
  float bounding_center[3];
  float* pts;
};
struct alignas(8) TvrPrimMultiPolyline {  // 38; then n_spans counts (padded), points
  int32_t obj_type;
  int32_t size;
  float bounding_radius;
  float bounding_center[3];
  uint32_t n_spans;
  uint32_t* span;
  float* pts;
};
struct alignas(8) TvrPrimMultiPoint {  // 75; then the points
  int32_t obj_type;
  int32_t size;
  uint32_t count;
  int32_t taget_space;
  float bounding_radius;
  float bounding_center[3];
  float* pts;
};
// An arc's tessellation cache: (n + 1) points owned by the record.
struct TvrArcCache {
  float* points;
  int32_t n;
  float step;
  float sag;
};
struct alignas(8) TvrPrimArc {         // 39; then the optional 3 x 3 orientation
  int32_t obj_type;
  int32_t size;
  float radius;
  float angle1;
  float angle2;
  float center[3];
  float bounding_radius;
  float bounding_center[3];
  TvrArcCache cache;
  double* plane_orientation;           // 9 doubles behind the record, or null
};
struct alignas(8) TvrPrimEllipticArc { // 95; then the optional orientation
  int32_t obj_type;
  int32_t size;
  float r_major;
  float r_minor;
  float angle1;
  float angle2;
  float center[3];
  float bounding_radius;
  float bounding_center[3];
  TvrArcCache cache;
  double* plane_orientation;
};
struct alignas(8) TvrPrimText {        // 67; then the string
  int32_t obj_type;
  int32_t size;
  int32_t text_buf_size;               // bytes of the string with its terminator
  float bounding_radius;
  float bounding_center[3];
  wchar16* text_string;
  double start_point[3];
};

// Tri-strip set with attributes (84): the fixed fields, then num_offsets
// record-relative offsets, one spare word, n_strips cumulative vertex
// counts, then the packed attribute arrays. A large vertex array (the
// first entry: positions or interleaved vertices) may instead live in a
// heap block the record owns, taken over from the one who made it: its
// table entry is 0 and the record's size leaves it out.
struct alignas(8) TvrTriStripSet {
  int32_t obj_type;
  int32_t size;
  int32_t num_offsets;
  int32_t n_strips;
  uint32_t* p_accum_set_size;
  double* strip_measures;              // heap, n_strips, owned
  uint16_t tristripset_attribs;        // bit 0 second switch, bit 1 surface of solid
  uint16_t size_factor;
  uint32_t real_faces;
  int32_t solid_id;
  float bounding_radius;
  float bounding_center[3];
  int32_t calc_uv_revision;            // -1 with texture coordinates, else 0
  float* uv_cache;                     // display cache (heap), or null
  uint32_t coloring_directives;
  uint32_t oa_bit_mask;
  float* vertex_block;                 // heap, vertex_block_bytes, owned, or null
  int32_t vertex_block_bytes;
};
inline uint32_t* tvrTriStripOffsets(TvrTriStripSet* r) {
  return reinterpret_cast<uint32_t*>(r + 1);
}
inline const uint32_t* tvrTriStripOffsets(const TvrTriStripSet* r) {
  return reinterpret_cast<const uint32_t*>(r + 1);
}
// The start of table entry k's array, in the record or in its vertex block.
inline const char* tvrTriStripArray(const TvrTriStripSet* r, int32_t k) {
  if (k == 0 && r->vertex_block) return reinterpret_cast<const char*>(r->vertex_block);
  return reinterpret_cast<const char*>(r) + tvrTriStripOffsets(r)[k];
}
// The record's size with all its arrays inside, as it is stored.
inline int64_t tvrTriStripFullSize(const TvrTriStripSet* r) {
  return r->size + (r->vertex_block ? (static_cast<int64_t>(r->vertex_block_bytes) + 7) / 8 * 8 : 0);
}

// Multi-polyline with attributes (85): the fixed fields, num_offsets offsets,
// the per-polyline counts, then the arrays.
struct alignas(8) TvrPrimMultiPolylineWithAtt {
  int32_t obj_type;
  int32_t size;
  int32_t num_offsets;
  int32_t n_polylines;
  uint32_t* counts;
  float bounding_radius;
  float bounding_center[3];
  uint32_t flags;
};
inline uint32_t* tvrMplAttOffsets(TvrPrimMultiPolylineWithAtt* r) {
  return reinterpret_cast<uint32_t*>(r + 1);
}

// ---- Attribute arrays ----
// Attribute flag bits and directive bits.
enum : uint32_t {
  TVR_ATT_POSITIONS = 0x1,
  TVR_ATT_NORMALS = 0x2,            // interleaved, normals used
  TVR_ATT_NORMALS_IGNORED = 0x4,    // interleaved, normals ignored
  TVR_ATT_FRONT_UV = 0x8,
  TVR_ATT_BACK_UV = 0x10,
  TVR_ATT_FRONT_COLORS = 0x20,
  TVR_ATT_BACK_COLORS = 0x40,
  TVR_ATT_EDGE_VALUES2 = 0x80,
  TVR_ATT_EDGE_TYPES = 0x100,
  TVR_ATT_FRONT_SURFACE_COLOR = 0x200,
  TVR_ATT_BACK_SURFACE_COLOR = 0x400,
  TVR_DIR_BACK_AS_FRONT = 0x10000,
};

// One array per attribute over all vertices (or edges) of all strips.
// Arrays made by the conversions are getmem blocks owned by the holder and
// freed with itvrStripAttributesFree; arrays handed to an RD call stay the
// caller's.
struct TvrStripAttributes {
  uint32_t directives;
  uint32_t flags;
  float* positions;         // 3 per vertex
  float* interleaved;       // 6 per vertex
  float* front_uv;          // 2 per vertex
  float* back_uv;
  uint32_t* front_colors;
  uint32_t* back_colors;
  int32_t* edge_types;      // 2n - 3 per strip
  int32_t* edge_values2;
  uint32_t front_surface_color;
  uint32_t back_surface_color;
  // When set: the holder's own pointer to the vertex array (positions or
  // interleaved, a getmem block). A tri-strip record that keeps the block
  // instead of copying it nulls the pointer; the block is the record's then.
  float** vertex_owner;
  // When set (edge_types null then): the edge types are made as a record is
  // written, straight into it, not copied from an array made before.
  // edge_types_fill(edge_types_from, out, first, last) writes the types of
  // the set's edges [first, last) to out[0, last - first); any range, from
  // several threads at once.
  void (*edge_types_fill)(const void* from, int32_t* out, int64_t first, int64_t last);
  const void* edge_types_from;
};

// One array per strip (item) for each attribute, in doubles. Every item
// array and item-pointer array is a getmem block owned by the attribute
// array; itvrPrimAttrArrayFree releases them (the block stays the caller's).
struct TvrPrimAttrArray {
  uint32_t directives;
  uint32_t flags;
  double** positions;       // 3 per vertex
  double** interleaved;     // 6 per vertex
  double** front_uv;        // 2 per vertex
  double** back_uv;
  uint32_t** front_colors;
  uint32_t** back_colors;
  int32_t** edge_types;     // 2n - 3 per item
  uint32_t front_surface_color;
  uint32_t back_surface_color;
  int32_t** edge_values2;
};

// Options of a tri-strip set as the RD calls build them.
struct TvrStripOptions {
  int16_t surface_of_solid;
  int32_t solid_id;         // -1 unless surface_of_solid
  uint32_t real_faces;      // 3
  int16_t second_switch;
  uint16_t size_factor;     // 10
  // Non-zero: the strips are separate triangles (three vertices each) given
  // with their second and third vertex the other way round; the record
  // stores them swapped. Not stored in the record.
  int16_t swapped_corners;
};
