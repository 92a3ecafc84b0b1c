// Cross-sections: cuts the triangle strips of surface objects with a plane
// and records, into a segment's primitive data, the cut's closed outlines
// filled (holes respected) and the cut lines.
//
// Work happens in the plane's own frame (z = signed distance to the plane),
// on an array of small cut segments that are joined into chains. Everything
// built is freed before the call returns.
#pragma once

#include <cstdint>
#include <vector>

#include "tvr/tvrtoolkit/scene/tvr_primkinds.h"
#include "tvr/tvrtoolkit/core/tvr_status.h"

struct TvrSegment;

// One input object: a tri-strip set and the 4 x 3 matrix (row vectors)
// taking its coordinates to world coordinates.
struct TvrSectionObject {
  TvrTriStripSet* strips;
  double matrix[12];
};

// Mode: 0 fill, 1 fill and the chains not filled, 2 lines, 3 automatic (2
// with open chains, else 1). Colour words: bit 31 black, else 0xRRGGBB.
// Fills and lines are clipped against the first six extra planes (inside
// where a x + b y + c z + d >= 0); the closing line of an open chain is not.
TvrStatus TvrSegmentCreateSection(TvrSegment* segment, double key, int32_t count,
                                  const TvrSectionObject* objects, const double* segment_matrix,
                                  double model_size, const double* plane, int32_t n_planes,
                                  const double* planes, int32_t mode, uint32_t fill_color,
                                  uint32_t second_color, uint32_t line_color, int32_t* open);

// A 4 x 4 window-to-viewport matrix (row vectors). A zero window span gives
// the identity and a warning.
void tvri_set_matrix2(double* out, double wx0, double wy0, double wx1, double wy1, double vx0,
                      double vy0, double vx1, double vy1);

// ---- Working steps (exposed for tests and measurements) ----
enum : uint32_t {
  TVR_SECT_DROPPED = 0x1,
  TVR_SECT_CUT = 0x2,
  TVR_SECT_INPLANE_FRONT = 0x4,
  TVR_SECT_INPLANE_BACK = 0x8,
  TVR_SECT_MEMBER = 0x10,
  TVR_SECT_HEAD = 0x20,
  TVR_SECT_CLOSED = 0x40,
  TVR_SECT_FILL = 0x80,
  TVR_SECT_BOUNDARY = 0x100,
  TVR_SECT_LARGEST = 0x200,
};
struct TvrSectionSegment {
  double start[2];
  double end[2];
  uint32_t flags;
  int32_t next;         // next segment of the chain, -1 at the end
  double area;          // signed area of a fill loop
  int32_t list_next;    // next loop of a sorted or child list
  int32_t first_child;  // first loop directly inside
};
using TvrSectionSegments = std::vector<TvrSectionSegment>;

// frame: segment to plane frame; to_segment: object to segment (12 each).
TvrStatus itvrSectionCutStrips(const TvrTriStripSet* set, const double* to_segment,
                               const double* frame, double tol, double offset,
                               TvrSectionSegments* segs);
TvrStatus itvrSectionBuildChains(TvrSectionSegments* segs, double tol, double join,
                                 double min_extent, int32_t* closed, int32_t* open,
                                 int32_t* in_plane);
double itvrSectionChainExtent(const TvrSectionSegments& segs, int32_t head);
double itvrSectionLoopArea(const TvrSectionSegments& segs, int32_t head);
TvrStatus itvrSectionFindFillLoops(TvrSectionSegments* segs, double min_extent, double min_area,
                                   int32_t* loops);
TvrStatus itvrSectionNestLoops(TvrSectionSegments* segs);
int itvrSectionLoopInside(const TvrSectionSegments& segs, int32_t inner, int32_t outer);
// Triangles (9 doubles each, frame coordinates at height z) of a boundary
// with its holes.
TvrStatus itvrSectionTriangulateLoop(const TvrSectionSegments& segs, int32_t boundary, double z,
                                     std::vector<double>* triangles);
