// Bounding-box records of the graphics library and helpers on double boxes.
//
// A TvrBBox keeps an axis-aligned box in floats and the radius of a sphere
// about the box's centre that encloses the content; unions keep both and
// take, for each member, the tighter of the two. A double box here is an
// outline (outline.h) and counts as empty when min x - 1 >= max x (only x is
// tested). Statuses: 0, or TVR_STATUS_NOT_FOUND (1011) for an empty double
// box, whose output is then not written. No state.
#pragma once

#include <cstdint>

#include "numerics/tvrmatrix.h"

enum : uint32_t {
  TVR_BOX_VALID = 1,    // box and radius hold content
  TVR_BOX_CHANGED = 2,  // for the owner's use
};

// Persisted as "tvr_outline".
struct TvrBBox {
  float xyz_min_max[6];
  float bounding_radius;
  uint32_t outline_aspects;  // other bits are carried along
};

void itvrBoxInvalidate(TvrBBox *box);
// Radius 0 stores the half diagonal; any other value (negative too) is kept.
int itvrBoxSetFromDoubles(TvrBBox *box, const double *d, double radius);
void itvrBoxCopy(const TvrBBox *src, TvrBBox *dst);
void itvrBoxMarkChanged(TvrBBox *box);
uint32_t itvrBoxIsChanged(const TvrBBox *box);  // 2 or 0
int itvrDBoxUnion(double *dst, const double *src);
int itvrDBoxCenterRadius(const double *d, float *centre, float *radius);
void itvrDBoxFromSphere(const float *centre, double r, double *d);
int itvrDBoxFarthestCornerDistSq(const double *d, const double *p, double *out);
void itvrSphereFarthestDistSq(const double *c, double r, const double *p, double *out);
// m may be null; out may be d; out_radius may be null.
int itvrDBoxTransform(const double *d, double radius, const TvrM4x3 *m, double *out,
                      double *out_radius);
void itvrBoxTransform(const TvrBBox *in, const TvrM4x3 *m, TvrBBox *out);
void itvrBoxUnion(TvrBBox *dst, const TvrBBox *src);
void itvrBoxUnionTransformed(TvrBBox *dst, const TvrM4x3 *m, const TvrBBox *src);
int itvrBoxAddTransformedDBox(TvrBBox *box, const TvrM4x3 *m, const double *d);
void itvrBoxAddTransformedSphere(TvrBBox *box, const TvrM4x3 *m, const float *centre,
                                 double radius);
