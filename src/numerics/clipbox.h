// Point-in-box tests and the parameters at which lines and segments enter and
// leave boxes (3-D), rectangles (2-D) and quadrilaterals. A box is an outline
// (outline.h: min x, y, z then max x, y, z); a line record is six doubles, a
// point and a direction, and parameters t refer to point + t*direction (for a
// segment a to b, to a + t*(b - a)). Statuses: 0 success, 41 no intersection.
// No state, no locks.
#pragma once

// 1 when some coordinate of p is outside [min, max].
int point_outside_box(const double *p, const double *box);
// 1 when min - tol <= p <= max + tol in all three coordinates.
int point_in_box_tol(const double *box, const double *p, double tol);
// x and y only: 1 when p widened by tol overlaps the box strictly.
int point_near_box_2d(const double *box, const double *p, double tol);
// Corner k takes max x when bit 0 of k is set, max y for bit 1, max z for bit 2.
void box_corners(const double *box, double *corners);

// 0 with *t_in <= *t_out (each may be NULL); 41 when the line misses the box.
int clip_line_box(const double *line, const double *min, const double *max, double *t_in,
                  double *t_out);
// The xy rectangle with corners a and b. Sets the z components of a, b and of
// the line's point and direction to 0 in the caller's records.
int clip_line_box_2d(double *line, double *a, double *b, double *t_in, double *t_out);
// quad: four points of three doubles. The line's direction should be a unit
// vector; its z components are set to 0. 0 with the parameters of the first
// two edges the line crosses (ordered); 41 when fewer than two.
int clip_line_quad_2d(double *line, const double *quad, double *t_in, double *t_out);
// 1 with the smaller and larger parameter of exactly two face hits, else 0.
int line_box_params(const double *line, const double *box, double *t_in, double *t_out);
// Number (0, 1 or 2) of distinct crossing parameters of segment ab with the
// faces of [min, max], ascending in out.
int segment_box_params(const double *a, const double *b, const double *min, const double *max,
                       double *out);
// 1 when the values -line[3]*cx + line[4]*cy at the four corners (+-h, +-h)
// do not all have the same sign (>= 0 counts as positive); p is not used.
int square_straddles_line(const double *line, const double *p, double h);
