// Rotations about axes for column vectors (v' = R*v), quarter turns in the
// plane, rounding to binary digits, angle reduction and array comparisons.
// axis_rotation_matrix is the transpose of the 3x3 part of
// axis_rotation_matrix4 (the same rotation for row vectors).
#pragma once

// R (9 doubles, row-major) for sine s, cosine c about the normalised axis; a
// zero axis gives c*I. Returns 0.
int axis_rotation_matrix(const double *axis, double s, double c, double *R);
void rotate_vector_about_axis(double angle, const double *axis, const double *v, double *out);
// out = p + R*(q - p), p a point on the axis. Returns 0.
int rotate_point_about_axis(const double *p, const double *axis, double angle, const double *q,
                            double *out);
// Rotates a matrix4x3 placement (axes and origin) about the axis through p.
// out may be placement. Return 0.
int rotate_placement_about_axis(const double *placement, const double *p, const double *axis,
                                double angle, double *out);
int rotate_placement_about_axis_sc(const double *placement, const double *p, const double *axis,
                                   double s, double c, double *out);
// out (matrix4x3) maps x to R*(x - p) + p; p NULL = origin. Returns 1.
int rotation_about_axis_matrix4x3(const double *p, const double *axis, double s, double c,
                                  double *out);
void placement_rotation_z(double angle, double *out);
void quarter_turn_2d(double *src, double *dst);             // (-y, x); NULL dst = src
double *quarter_turn_back_2d(double *src, double *dst);     // (y, -x); returns dst
int round_half_away(double x);                              // 2.5 -> 3, -2.5 -> -3
double round_mantissa_bits(double x, int bits, int trace);
double round_binary_fraction(double x, int bits, int trace);
// x reduced into [0, 2pi); a non-finite x is returned unchanged.
double angle_0_2pi(double x);
int positive_values_agree(const double *a, const double *b, int n);
// Expandable arrays (data pointers) of doubles / ints, or NULL.
int double_xarrays_equal_tol(const double *a, const double *b, double tol);
int int_xarrays_equal(const int *a, const int *b);
