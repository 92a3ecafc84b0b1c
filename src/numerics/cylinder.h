// Circles and cylinders in 3-D and cylindrical coordinates (r, theta, z)
// relative to a frame, with the transfer of first and second derivatives.
//
// A circle is a centre, the unit normal of its plane (its axis) and a
// radius. A frame is a matrix4x3 (dmat.h): its columns are the axes X, Y, Z,
// its translation the origin; applied local to world as p' = R p + t.
// Routines that take a world-to-local matrix say so. A derivative record
// holds the rates of (r, theta, z) or of (x, y, z). No state, no locks.
#pragma once

// out = centre + sign * radius * dir turned about the axis by angle.
void circle_point_at_angle(const double *centre, const double *axis, double radius, double angle,
                           const double *dir, double sign, double *out);
// Points (out: two points) where the lines from p touch the circle; centre
// is projected in place onto the plane through p. 0 (p inside, or radius
// <= tol), 1 (p on the circle: out[0] = p) or 2.
int circle_tangent_points(const double *p, double *centre, const double *axis, double radius,
                          double tol, double *out);
// Common tangents of two coplanar circles (c2 is projected in place onto
// the plane of circle 1): tangent i touches circle 1 at pts1[i] and circle 2
// at pts2[i] (up to four points each), external tangents first, then the
// internal ones, then the touching one. Returns their number, 0 ... 4.
int circle_common_tangents(const double *c1, const double *axis1, double r1, double *c2,
                           const double *axis2, double r2, double *pts1, double *pts2);
// Parameters t of p + t u on the cylinder of the radius about the axis
// through c along a. The quadratic solver's kind (numhelp.h): 1 double root
// (in both t), 2 two roots, 3 one root of the linear case, 5 every t (the
// line lies in the surface); 0 for none or a degenerate direction.
int line_cylinder_intersection(const double *p, const double *u, const double *c, const double *a,
                               double radius, double tol, double *t);

// point = the world point of cyl (theta reduced into [-pi, pi) when
// |theta| >= 314.159); with dcyl and dpoint, dpoint = world(cyl + dcyl) - point.
// Outputs may be null.
void cylindrical_to_world(const double *frame, const double *cyl, const double *dcyl,
                          double *point, double *dpoint);
// cyl = (r, theta, z) of p; with dp and dcyl, dcyl = cyl(p + dp) - cyl
// (theta not wrapped). Outputs may be null.
void world_to_cylindrical(const double *frame, const double *p, const double *dp, double *cyl,
                          double *dcyl);
void cylindrical_to_world_axes(const double *frame, const double *cyl, double *out);
// The world point and, by the chain rule, the first and second world
// derivatives of a curve given in cylindrical coordinates (d1, d2 the rates
// of (r, theta, z); null counts as zero). dpoint, d2point may be null.
void cylindrical_to_world_derivs(const double *frame, const double *cyl, const double *d1,
                                 const double *d2, double *point, double *dpoint,
                                 double *d2point);
// cyl of the point m p (m world to local; theta = 0 on the axis).
void world_to_cylindrical_point(const double *m, const double *p, double *cyl);
// Local point (r, z) with the caller's theta, and the cylindrical rates of
// the world derivatives d1, d2 and the mixed d12 (each may be null, as may
// each output). The two doubles after theta are not used.
void world_to_cylindrical_derivs(const double *p, const double *d1, const double *d2,
                                 const double *d12, const double *m, double theta, double unused1,
                                 double unused2, double *cyl, double *c1, double *c2,
                                 double *c12);
// The same; axis1 / axis2 enable the on-axis rule for the angular rate of d1 / d2.
void world_to_cylindrical_derivs_axis(const double *p, const double *d1, const double *d2,
                                      const double *d12, int axis1, int axis2, const double *m,
                                      double theta, double *cyl, double *c1, double *c2,
                                      double *c12);
// The core of the three above, in local coordinates. Flags are ints, 1 = set:
// continuity keeps theta within pi of the theta passed in cyl; given takes
// the point from cyl; given1/given2 take c1/c2 as they are; keep1, keep2,
// keep12 keep the angular rate of the output record on the axis.
void cylindrical_derivs_from_local(const double *P, const double *D1, const double *D2,
                                   const double *D12, int axis1, int axis2, double *cyl,
                                   int continuity, int given, double *c1, int keep1, int given1,
                                   double *c2, int keep2, int given2, double *c12, int keep12);
