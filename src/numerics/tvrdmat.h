// Plain double matrices of the graphics library and 2-D view mappings.
//
//  DMatrix43  12 doubles, rows 0..2 the X, Y, Z axes of a frame, row 3 its
//             origin; row vectors (p' = p*L + t), no summary.
//  DMatrix44  16 doubles in the order of TvrM4x4's elements.
//
// A null input matrix is the identity; a null output is refused with
// TVR_STATUS_NULL_OUTPUT (tvrmatrix.h). No state.
#pragma once

#include <cstdint>

#include "numerics/tvrmatrix.h"

typedef double DMatrix43[12];
typedef double DMatrix44[16];

// A uniform scale, a number of quarter turns (0..3; one carries x onto y)
// and an offset in the plane; z is scaled too.
struct TvrViewMap {
  double scale;
  int32_t orientation;
  double x_offset;
  double y_offset;
};

int tvrDMatrix43Identity(double *m);
int tvrDMatrix44Identity(double *m);
int tvrDMatrix43Copy(const double *src, double *dst);
int tvrDMatrix44Copy(const double *src, double *dst);
int tvrDMatrix43GetAxes(const double *m, double *x, double *y, double *z, double *origin);
int tvrDMatrix43SetAxes(double *m, const double *x, const double *y, const double *z,
                        const double *origin);
int tvrDMatrix43TransposeRotation(const double *src, double *dst);
// TVR_STATUS_NOT_RIGID for a projective m44 (m44[3][3] is not looked at).
int tvrDMatrix44ToDMatrix43(const double *m44, double *m43);
int tvrDMatrix43ToDMatrix44(const double *m43, double *m44);
// A null p gives (0, 0, 0); p may be out.
int tvrDMatrix43MultPoint(const double *m, const double *p, double *out);
// out must be a separate array.
int tvrDMatrix43MultDMatrix43(const double *a, const double *b, double *out);
// Inverse of a rotation times a uniform scale; TVR_STATUS_INVALID when dst is
// src, TVR_STATUS_REFUSED when column 0 is shorter than 1e-8.
int tvrDMatrix43Inverse(const double *src, double *dst);
// Frame looking along direction from eye; null direction (0,0,-1), null up
// (0,1,0), null alternate up (0,0,-1). TVR_STATUS_REFUSED when degenerate.
int tvrDMatrix43FromDirection(const double *direction, const double *up, const double *alt_up,
                              const double *eye, double *out);
// Rotation about coordinate axis 0, 1 or 2 (others: identity).
int tvrDMatrix43AxisRotation(int axis, double angle, double *out);
int tvrDMatrix44Inverse(const double *src, double *dst);  // dst may be src
// Solves A*X = B in place (A destroyed; B holds k right-hand sides of n
// doubles one after the other). TVR_STATUS_REFUSED when a pivot is not above
// tolerance; *determinant receives the (partial) product of the pivots.
int tvrSolveLinearSystem(int n, double *A, int k, double *B, double tolerance,
                         double *determinant);
int tvrDVector3Length(const double *v, double *out);
// Rounds half away from zero at places decimals. Returns 0.
int tvrRoundToDecimals(double x, int places, double *out);

void tvrViewMapInit(TvrViewMap *v);
TvrBoolean itvrViewMapIsValid(const TvrViewMap *v);
void tvrViewMapToM4x3(const TvrViewMap *v, TvrM4x3 *m);
void tvrViewMapToM4x3Inverse(const TvrViewMap *v, TvrM4x3 *m);
