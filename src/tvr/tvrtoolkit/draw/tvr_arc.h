// Arc, circle and ellipse tessellation: how many points a curve needs for a
// chord tolerance, the point generators, and table-based sine and cosine.
//
// Points are 3 floats. Angles that are no number or infinite give no
// points (the table functions answer 0 for them). Drawing thread only: the
// ellipse generator's quarter table is made at its first call.
#pragma once

#include <cstdint>

#include "numerics/tvrmatrix.h"
#include "tvr/tvrtoolkit/core/tvr_status.h"

// Points to generate (0, 2 or n + 1) for an arc of span radians; step: the
// angle between points. matrix: 16 doubles by rows (perspective terms in
// the fourth column), normal: the arc's, both may be null.
int32_t tvri_dl_det_arc3_tess_steps(double span, const float* centre, double radius, double scale,
                                    const float* normal, const double* matrix, float* step,
                                    int32_t max_points, int32_t* preferred);
// The chord tolerance in device units (0.5 without a perspective matrix).
double tvri_dl_det_arc3_tolerance(const double* matrix, const float* centre, const float* normal,
                                  double radius_device);
int32_t tvri_arc_tessellate(double radius, const float* centre, double start, double end,
                            double scale, float* points, int32_t count, double step);
// At most 100 points; the circle is not closed.
int32_t tvri_circle_tessellate(const float* centre, double radius, double scale, float* points);
double tvri_table_sin(double angle);
double tvri_table_cos(double angle);
// A closed ellipse of 29 to 193 points (a getmem block the caller frees);
// placement may be null. size: the ellipse's size in window units.
TvrStatus tvri_ellipse_tessellate(double ax, double ay, double size, const TvrM4x3* placement,
                                  float** points, int32_t* count);
