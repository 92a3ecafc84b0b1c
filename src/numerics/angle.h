// Angles between vectors, Euler angles, periodic reduction and unit
// conversions. All angles are radians. adjust_mod_period keeps two
// process-wide report-once flags (atomic) and z_rotation_axes a one-entry
// cache per thread.
// Statuses: 0 success, 26 bad input.
#pragma once

// Moves *value by whole periods into [center - period/2, center + period/2).
// A zero or negative period, or a non-finite input, leaves *value unchanged.
void adjust_mod_period(double center, double *value, double period);
void adjust_mod_period_2pi(double center, double *value);
// Angle from a to b in [0, 2pi), its sense from normal (NULL: positive).
double signed_angle_between_vectors(const double *normal, const double *a, const double *b);
// Unsigned angle in [0, pi]; 0 with a warning for zero vectors.
double true_angle_between_vectors(const double *a, const double *b);
// Unit vectors, from and to perpendicular to axis: angle in [-pi, pi].
double signed_angle_about_axis(const double *axis, const double *from, const double *to);
// Three angles that turn frame p into frame q (3x3, axes in the columns)
// about the axes of order (each 0, 1 or 2, the middle one different).
void frame_euler_angles(const double *p, const double *q, const int *order, double *out);
// Angle in [0, 2pi) of the first row of a matrix4 in the xy plane.
double matrix_x_axis_angle(const double *M);
// out (may be NULL) = (x, y, z) with M = Rx(x)*Ry(y)*Rz(z) (column vectors).
void euler_angles_from_matrix(const double *M, double *out);
void matrix_from_euler_angles(const double *angles, double *M);
// Element-wise partial derivatives of matrix_from_euler_angles; each output
// may be NULL. Returns 0.
int euler_matrix_derivatives(const double *angles, double *dMdx, double *dMdy, double *dMdz);
// Axes of the frame turned by angle about z; each output may be NULL.
void z_rotation_axes(double angle, double *x_out, double *y_out, double *z_out);
// Sides a, b with enclosed angle C: *out = the angle opposite b. 26 for C
// outside [0, pi] or a zero side (out untouched).
int triangle_angle_opposite(double a, double b, double C, double *out);
double degrees_to_radians(double x);
double radians_to_degrees(double x);
double grads_to_radians(double x);
double radians_to_grads(double x);
