// Point sets, boxes, spheres, segments and polygons tested and cut against
// a masked list of planes, and four polygon intersection predicates.
//
// A plane keeps inside where a*x + b*y + c*z + d >= 0. Plane i takes part
// when bit 2i of the mask is set; bit 2i + 1 is passed through untouched.
// Classifications answer 0 (wholly outside one selected plane), 1 (inside
// all of them) or 2 (crossing some, outside none); the new mask loses the
// bit of every plane the geometry lies wholly inside of, so children can
// skip it.
//
// Everything is double precision on fixed buffers (no allocation) and
// answers status 0. Geometry beyond the fixed buffers (a polygon that could
// grow past 32 vertices, predicates past 20 points) is never read: it counts
// as outside / not met.
//
// No state; any thread.
#pragma once

#include <cstdint>

#include "numerics/bbox.h"
#include "numerics/tvrmatrix.h"
#include "tvr/tvrtoolkit/activity/tvr_pad.h"  // TvrSpacePlane
#include "tvr/tvrtoolkit/core/tvr_status.h"

// The plane record of the space records; its word is the clipper's flag
// word (bit 1 gives the edges cut on the plane the second tag).
using TvrClipPlane = TvrSpacePlane;

struct TvrClipperVertex {
  double position[3];
  double normal[3];
  double front_uv[2];
  double back_uv[2];
  double front_color[3];
  double back_color[3];
  uint32_t edge_tag;    // tag of the edge that starts here
  int32_t plane_index;  // -1 for an input vertex
};

// Attribute groups the clippers interpolate (position always).
enum : uint32_t {
  TVR_CLIP_NORMAL = 0x2,
  TVR_CLIP_FRONT_UV = 0x8,
  TVR_CLIP_BACK_UV = 0x10,
  TVR_CLIP_FRONT_COLOR = 0x20,
  TVR_CLIP_BACK_COLOR = 0x40,
  TVR_CLIP_EDGE_TAG = 0x100,
};
enum : uint32_t {
  TVR_CLIP_TAG_CUT = 0x04000000,       // an edge the clipper made on a plane
  TVR_CLIP_TAG_CUT_FLAGGED = 0x05000000,  // the same on a plane with flag bit 1
};
enum { TVR_CLIP_MAX_VERTICES = 32, TVR_CLIP_MAX_POINTS = 20 };

enum : int32_t { TVR_CLIP_OUTSIDE = 0, TVR_CLIP_INSIDE = 1, TVR_CLIP_CROSSING = 2 };

TvrStatus itvrClipClassifyPointSet(int32_t plane_count, const TvrClipPlane* planes, uint32_t mask,
                                   int32_t point_count, const double* points, int32_t* result,
                                   uint32_t* new_mask);
// The box's eight corners, placed by m when given.
TvrStatus itvrClipClassifyOutline(int32_t plane_count, const TvrClipPlane* planes, uint32_t mask,
                                  const TvrM4x3* m, const TvrBBox* outline, int32_t* result,
                                  uint32_t* new_mask);
// The radius is scaled by m's uniform scale.
TvrStatus itvrClipClassifySphere(int32_t plane_count, const TvrClipPlane* planes, uint32_t mask,
                                 const TvrM4x3* m, const float* centre, double radius,
                                 int32_t* result, uint32_t* new_mask);
// A segment of two vertex records, clipped into out[2].
TvrStatus itvrClipClassifyBox(int32_t plane_count, const TvrClipPlane* planes, uint32_t mask,
                              const TvrClipperVertex* in, uint32_t options, int32_t* result,
                              TvrClipperVertex* out);
// A segment of two float points, clipped in place.
TvrStatus itvrClipClassifyPoints(int32_t plane_count, const TvrClipPlane* planes, uint32_t mask,
                                 float* p0, float* p1, int32_t* result);
// A convex polygon (Sutherland-Hodgman); out holds at least 32 vertices and
// is written unless the result is 0. The input's plane indices are set to -1.
TvrStatus itvrClipGeometry(int32_t plane_count, const TvrClipPlane* planes, uint32_t mask,
                           int32_t count, TvrClipperVertex* in, uint32_t options, int32_t* result,
                           int32_t* out_count, TvrClipperVertex* out);

// box: min x, y, z, max x, y, z.
int tvri_polygon_outline_intersect(int32_t count, const double* points, const TvrM4x3* m,
                                   const float* box);
int tvri_sphere_polygon_intersect(int32_t count, const double* vertices, const TvrM4x3* m,
                                  const float* centre, double radius);
int tvri_segment_polygon_intersect(int32_t count, const double* vertices, const double* p,
                                   const double* q, double* crossing);
// out: the two ends of the shared segment (written only when both
// polygons have a normal and they meet).
int tvri_polygon_polygon_intersect(int32_t count_a, const double* a, int32_t count_b,
                                   const double* b, double* out_first, double* out_second);
