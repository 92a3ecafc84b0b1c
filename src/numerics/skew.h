// Lines, planes, projections and skew lines in 3-D (a few in 2-D): vector
// decompositions, line/plane and plane/plane intersections, the common
// perpendicular of two lines, points on two skew lines that see each other
// under given angles, x sin t + y cos t = c, relations between frames and the
// chain rule for surface derivatives under a change of parameters.
// A line record is six doubles (a point, a direction); a frame is a
// matrix4x3 (dmat.h) whose columns are the axes X, Y, Z and whose
// translation is the origin O. Statuses: 0 success, 3 zero length,
// 4 not found, 10 zero determinant, 18 parallel, 30 cannot solve.
// No state, no locks.
#pragma once

void remove_component(const double *v, const double *u, double *out);  // u unit
void vector_projection(const double *v, const double *u, double *out);
// (|v|/|d|) d, negated when v.d <= 0.
void vector_along_direction(const double *v, const double *d, double *out);
// out = p/|p|, dout = its derivative for dp (both may be NULL); 3 with both
// zeroed when |p| < 1e-9.
int normalize_with_derivative(const double *p, const double *dp, double *out, double *dout);
// The direction of v within the plane of unit normal n, scaled to |v|: 0;
// 3 when v is parallel to n (out untouched); 0 with out = 0 for a zero v.
int rotate_onto_plane(const double *v, const double *n, double *out);

// Plane (p, n), line (a, d): 0 and the point; 18 when |n.d| < 0.0014.
int line_plane_intersection(const double *p, const double *n, const double *a, const double *d,
                            double *out);
// 1 with the point where the line meets the frame's XY plane, its
// coordinates along X and Y from O and the line parameter; 0 when
// |d.Z| < 1e-6. Each output may be NULL.
int line_placement_plane_intersection(const double *frame, const double *line,
                                      double *point_out, double *uv_out, double *t_out);
double placement_plane_distance(const double *q, const double *frame);  // (q - O).Z
// 0 with dir_out = unit(na x nb) and point_out the point of the line nearest
// the origin; 18 when na x nb is shorter than 1e-9; 4 when singular.
int plane_plane_intersection(const double *pa, const double *na, const double *pb,
                             const double *nb, double *point_out, double *dir_out);
// The plane coordinates of the point that screen point xy marks under the
// 4x4 M (row vectors); 4 when the line misses the plane.
int screen_point_on_placement_plane(const double *xy, const double *M, const double *frame,
                                    double *uv_out);
// basis = u then v (6 doubles): 0 and (a, b) with a u + b v the projection of
// p into their plane; 1 with out = (0, 0) for a short u or v or a singular
// Gram system.
int coords_in_skew_basis(const double *basis, const double *p, double *out);
// 2-D: 0 with a + t u = b + s v, out = (t, s); 1 when parallel.
int line_intersection_params_2d(const double *a, const double *u, const double *b,
                                const double *v, double *out);
// 0 with out = the point of the first line nearest the second; 3 when u or v
// has zero length; 1 when parallel.
int line_intersection_point(const double *a, const double *u, const double *b,
                            const double *v, double *out);
// Unit directions u and v. 0 with the feet on both lines, their parameters
// (t, s), the distance and the unit normal from the first line to the
// second; 18 for parallel lines (only dist is written); 10 when singular.
int common_perpendicular(const double *a, const double *u, const double *b, const double *v,
                         double *foot_a, double *foot_b, double *params, double *dist,
                         double *normal);
// Parameters (t, s) of P = a + t u and Q = b + s v such that P - Q makes the
// angle alpha with u and Q - P the angle beta with v (each point sees the
// other under its angle). u and v must be unit vectors: the equations are
// set up with unit directions. A sine of at least 0.99999902 counts as a
// right angle. 0, or 30 when the quadratic has no usable root or the
// configuration is degenerate; tol goes to the quadratic solver.
int skew_line_params(const double *a, const double *u, double alpha, const double *b,
                     const double *v, double beta, double tol, double *params);
// Solutions of x sin t + y cos t = c in [0, 2pi): 0, 1 or 2 of them; 3 when
// x, y and c all vanish.
int solve_sin_cos_eq(double x, double y, double c, double *out);

// 1 when the unit Z axes have |cos| > 0.9986.
int placement_z_axes_parallel(const double *frame_a, const double *frame_b);
// frames: two frame pointers; signs: two ints; transforms: two 4x3 frames
// (12 doubles each, one after the other) applied to the frames' Z and O.
void placements_dihedral_angle(const double *const *frames, const int *signs,
                               const double *transforms, double *out);
void placements_normal_distance(const double *const *frames, const int *signs,
                                const double *transforms, double *out);
// J = (u_s, u_t, v_s, v_t), H = (u_ss, u_st, u_tt, v_ss, v_st, v_tt),
// S1 = (S_u, S_v), S2 = (S_uu, S_uv, S_vv); out1 = (S_s, S_t) and
// out2 = (S_ss, S_st, S_tt), each may be NULL.
void reparam_surface_derivs(const double *J, const double *H, const double *S1,
                            const double *S2, double *out1, double *out2);
