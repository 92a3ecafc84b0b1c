// Lines, planes, projections and skew lines.
#include "numerics/skew.h"

#include <cmath>

#include "numerics/angle.h"
#include "numerics/dmat.h"
#include "numerics/linsys.h"
#include "numerics/numhelp.h"
#include "numerics/vec.h"
#include "basictk/report/dbg_err.h"

namespace {

const int kZeroLength = 3;
const int kNotFound = 4;
const int kDetZero = 10;
const int kParallel = 18;
const int kCantSolve = 30;
const double kPlanePivotTol = 1e-12;

int sign_positive(double x) { return x > 0.0 ? 1 : -1; }

// Z axis (times sign) and origin of frame i, mapped by transform i.
void mapped_z_and_origin(const double *const *frames, const int *signs, const double *transforms,
                         int i, double *z, double *o) {
  // The sign turns the axis before it is mapped and leaves the origin alone. The axis is mapped as
  // a direction, the origin as a point, and the second transform starts 12 doubles after the
  // first.
  get_matrix4x3_axes(frames[i], nullptr, nullptr, z, o);
  scale_vector(signs[i], z, z);
  const double *t = transforms ? transforms + 12 * i : nullptr;
  direction_x_matrix4x3(t, z, z);
  point_x_matrix4x3(t, o, o);
}

}  // namespace

void remove_component(const double *v, const double *u, double *out) {
  linear_combination(1.0, v, -dot_product(v, u), u, out);
}

void vector_projection(const double *v, const double *u, double *out) {
  scale_vector(dot_product(v, u) / dot_product(u, u), u, out);
}

void vector_along_direction(const double *v, const double *d, double *out) {
  // Only the side of d is chosen by v: v = (3, 4, 0) and d = (0, -2, 0) give f = 2.5 and v.d = -8,
  // so the result is -2.5 d = (0, 5, 0).
  double f = vector_length(v) / vector_length(d);
  scale_vector(dot_product(v, d) > 0.0 ? f : -f, d, out);
}

int normalize_with_derivative(const double *p, const double *dp, double *out, double *dout) {
  double len = vector_length(p);
  if (len < 1e-9) {
    if (out) out[0] = out[1] = out[2] = 0.0;
    if (dout) dout[0] = dout[1] = dout[2] = 0.0;
    return kZeroLength;
  }
  double u[3];
  scale_vector(1.0 / len, p, u);
  if (dout) {
    // The part of dp along u only changes the length of p, so it is removed before dividing by
    // |p|: p = (2, 0, 0) and dp = (1, 1, 0) give (0, 0.5, 0). Writing out last, from the local u,
    // lets it share storage with p or dp.
    double d[3];
    linear_combination(1.0, dp, -dot_product(dp, u), u, d);
    scale_vector(1.0 / len, d, dout);
  }
  if (out) copy_vector3(u, out);
  return 0;
}

int rotate_onto_plane(const double *v, const double *n, double *out) {
  double vh[3];
  if (normalize_vector(v, vh) != 0) {
    out[0] = out[1] = out[2] = 0.0;
    return 0;
  }
  double w[3];
  linear_combination(1.0, v, -dot_product(v, n), n, w);
  if (normalize_vector(w, w) != 0) {
    if (dbg_code_get() != 0) out_printf("rotate_onto_plane: failed\n");
    return kZeroLength;
  }
  // Restoring the length makes this a turn, not a projection: v = (3, 0, 4) with n = (0, 0, 1)
  // leaves w = (1, 0, 0) and gives (5, 0, 0).
  scale_vector(vector_length(v), w, out);
  return 0;
}

int line_plane_intersection(const double *p, const double *n, const double *a, const double *d,
                            double *out) {
  double nd = dot_product(n, d);
  // The bound applies to the raw product, so it stands for an angle of about 0.08 degrees between
  // line and plane only when n and d are both unit vectors.
  if (std::fabs(nd) < 0.0014) return kParallel;
  double w[3];
  subtract_vectors(p, a, w);
  linear_combination(1.0, a, dot_product(w, n) / nd, d, out);
  return 0;
}

int line_placement_plane_intersection(const double *frame, const double *line,
                                      double *point_out, double *uv_out, double *t_out) {
  double X[3], Y[3], Z[3], O[3];
  get_matrix4x3_axes(frame, X, Y, Z, O);
  const double *a = line, *d = line + 3;
  double dz = dot_product(d, Z);
  // The return value is a yes/no flag, the reverse of the status codes used around it, and a miss
  // leaves the outputs untouched.
  if (std::fabs(dz) < 1e-6) return 0;
  double w[3], pt[3];
  subtract_vectors(O, a, w);
  double t = dot_product(w, Z) / dz;
  linear_combination(1.0, a, t, d, pt);
  subtract_vectors(pt, O, w);
  if (uv_out) {
    uv_out[0] = dot_product(w, X);
    uv_out[1] = dot_product(w, Y);
  }
  if (point_out) copy_vector3(pt, point_out);
  if (t_out) *t_out = t;
  return 1;
}

double placement_plane_distance(const double *q, const double *frame) {
  double Z[3], O[3], w[3];
  get_matrix4x3_axes(frame, nullptr, nullptr, Z, O);
  return dot_product(subtract_vectors(q, O, w), Z);
}

int plane_plane_intersection(const double *pa, const double *na, const double *pb,
                             const double *nb, double *point_out, double *dir_out) {
  double c[3], dir[3];
  cross_product(na, nb, c);
  if (normalize_vector(c, dir) != 0) return kParallel;
  double M[9] = {na[0], na[1], na[2], nb[0], nb[1], nb[2], dir[0], dir[1], dir[2]};
  // Each row of the system is one condition on the point x: x.na = pa.na, x.nb = pb.nb and x.dir =
  // 0. The last one picks a single point from the line, the one nearest the origin. The solver
  // replaces r by the solution.
  double r[3] = {dot_product(pa, na), dot_product(pb, nb), 0.0};
  if (solve_lin_sys_1rhs(3, M, r, kPlanePivotTol) != 0) return kNotFound;
  copy_vector3(r, point_out);
  copy_vector3(dir, dir_out);
  return 0;
}

int screen_point_on_placement_plane(const double *xy, const double *M, const double *frame,
                                    double *uv_out) {
  double line[6];
  get_matrix4_rows(M, nullptr, nullptr, line + 3, nullptr);
  normalize_vector(line + 3, line + 3);
  double p[3] = {xy[0], xy[1], 10000.0};
  point_x_matrix4_projective(M, p, line);
  return line_placement_plane_intersection(frame, line, nullptr, uv_out, nullptr) ? 0 : kNotFound;
}

int coords_in_skew_basis(const double *basis, const double *p, double *out) {
  const double *u = basis, *v = basis + 3;
  double lu = vector_length(u), lv = vector_length(v);
  if (lu < 1e-9 || lv < 1e-9) {
    out[0] = out[1] = 0.0;
    return 1;
  }
  double uv = dot_product(u, v);
  // These are the normal equations for a u + b v = p, each divided by the length of its own
  // vector. For u = (2, 0, 0), v = (1, 1, 0), p = (3, 1, 5) they give a = b = 1; the 5 is
  // perpendicular to the plane and drops out.
  double M[4] = {lu, uv / lu, uv / lv, lv};
  double r[2] = {dot_product(p, u) / lu, dot_product(p, v) / lv};
  if (solve_lin_sys_1rhs_default(2, M, r) != 0) {
    out[0] = out[1] = 0.0;
    return 1;
  }
  out[0] = r[0];
  out[1] = r[1];
  return 0;
}

int line_intersection_params_2d(const double *a, const double *u, const double *b,
                                const double *v, double *out) {
  double M[4] = {u[0], -v[0], u[1], -v[1]};
  double r[2] = {b[0] - a[0], b[1] - a[1]};
  if (solve_lin_sys_1rhs(2, M, r, 1e-4) != 0) return 1;
  out[0] = r[0];
  out[1] = r[1];
  return 0;
}

int line_intersection_point(const double *a, const double *u, const double *b,
                            const double *v, double *out) {
  double l1[6], l2[6];
  copy_vector3(a, l1);
  copy_vector3(b, l2);
  // The parameter t belongs to the unit direction, so it has to be applied to l1 + 3 below and not
  // to the caller's u.
  if (normalize_vector(u, l1 + 3) != 0 || normalize_vector(v, l2 + 3) != 0) return kZeroLength;
  double t, s;
  int rc = line_closest_params(l1, l2, &t, &s);
  if (rc != 0) return rc;
  linear_combination(1.0, a, t, l1 + 3, out);
  return 0;
}

int common_perpendicular(const double *a, const double *u, const double *b, const double *v,
                         double *foot_a, double *foot_b, double *params, double *dist,
                         double *normal) {
  double n[3], w[3];
  cross_product(u, v, n);
  double L = vector_length(n);
  subtract_vectors(b, a, w);
  double D = dot_product(w, n);
  // Flipping n when w points against it keeps the distance non-negative and turns the reported
  // normal from the first line towards the second.
  if (D < 0.0) {
    scale_vector(-1.0, n, n);
    D = -D;
  }
  // For unit directions L is the sine of the angle between them. Below the limit n gives no usable
  // direction, so the distance is the length of w without its part along v.
  if (L < 1e-4) {
    double r[3];
    linear_combination(1.0, w, -dot_product(w, v), v, r);
    if (dist) *dist = vector_length(r);
    return kParallel;
  }
  if (dist) *dist = D / L;
  if (normal) scale_vector(1.0 / L, n, normal);
  // The rows state that the connection of the feet is perpendicular to u and to v. With a = (0, 0,
  // 0), u = (1, 0, 0), b = (2, 3, 4), v = (0, 1, 0) they give t = 2 and s = -3, so the feet are
  // (2, 0, 0) and (2, 0, 4). When the solver refuses, dist and normal are already written.
  double M[4] = {dot_product(u, u), -dot_product(u, v), dot_product(v, u), -dot_product(v, v)};
  double r[2] = {dot_product(u, w), dot_product(v, w)};
  if (solve_lin_sys(2, 1, M, r, 1e-4) != 0) return kDetZero;
  if (params) {
    params[0] = r[0];
    params[1] = r[1];
  }
  if (foot_a) linear_combination(1.0, a, r[0], u, foot_a);
  if (foot_b) linear_combination(1.0, b, r[1], v, foot_b);
  return 0;
}

namespace {

// One usable root of a quadratic: kind 1 (double) and 3 (linear) give the
// first, kind 2 gives both; anything else none.
int usable_roots(double A, double B, double C, double tol, double *roots) {
  int kind = 4;
  solve_quadratic_tol(A, B, C, tol, roots, &kind);
  if (kind == 1 || kind == 3) return 1;
  if (kind == 2) return 2;
  return 0;
}

// D = (b + s v) - (a + t u) with the caller's directions.
void connector(const double *a, const double *u, double t, const double *b, const double *v,
               double s, double *D) {
  double P[3], Q[3];
  linear_combination(1.0, a, t, u, P);
  linear_combination(1.0, b, s, v, Q);
  subtract_vectors(Q, P, D);
}

// With D = Q - P the conditions are D.u = -|D| cos(alpha) and D.v = |D| cos(beta). A linear
// relation expresses one parameter through the other, and one condition, squared, becomes a
// quadratic in what is left. Squaring loses the sign of the cosine, so with two roots the sign of
// D along the line decides which one is taken.
int skew_params(const double *a, const double *u, double alpha, const double *b,
                const double *v, double beta, double tol, double *params, bool swapped) {
  const double kSinPerp = 0.99999902;
  double uh[3], vh[3], w[3];
  normalize_vector(u, uh);
  normalize_vector(v, vh);
  subtract_vectors(b, a, w);
  double c = std::cos(alpha), e = std::cos(beta);
  double K = dot_product(uh, vh), g = dot_product(uh, w), h = dot_product(vh, w);
  double ww = dot_product(w, w);
  double roots[2];
  bool swap = false;
  if (std::sin(alpha) >= kSinPerp) {
    // D is perpendicular to the first line: t = K s + g, and e^2 |D|^2 = (D.v)^2.
    double m = 1.0 - K * K, o = h - K * g;
    int nr = usable_roots(e * e * m - m * m, 2.0 * (e * e * o - m * o),
                          (ww - g * g) * e * e - o * o, tol, roots);
    if (nr == 0) return kCantSolve;
    // Example: a = (0, 0, 0), u = (1, 0, 0), b = (0, 0, 1), v = (0, 1, 0), alpha 90 and beta 45
    // degrees give -0.5 s^2 + 0.5 = 0, so s is 1 or -1. The cosine of beta is positive, which
    // selects s = 1, with t = 0.
    double s = roots[0];
    if (nr == 2) {
      s = roots[1];
      double D[3];
      connector(a, u, K * s + g, b, v, s, D);
      if (sign_positive(dot_product(D, vh)) != sign_positive(e)) s = roots[0];
    }
    params[0] = K * s + g;
    params[1] = s;
    return 0;
  }
  if (std::sin(beta) < kSinPerp) {
    double e1 = -c * K - e, l = -K * e - c;
    // The linear relation is l s = e1 t + (e g + c h). When l vanishes, s cannot be had from t,
    // but exchanging the lines puts e1 in the place of l, so only a configuration where both
    // vanish is given up.
    if (std::fabs(l) >= 1e-9) {
      // e (D.u) + c (D.v) = 0 ties s to t; then c^2 |D|^2 = (D.u)^2.
      double q = e1 / l, o = (e * g + c * h) / l;
      double V = q * K - 1.0, A = g + K * o;
      int nr = usable_roots((q * q - 2.0 * q * K + 1.0) * c * c - V * V,
                            2.0 * (c * c * (q * h - g + o * q - K * o) - V * A),
                            (ww + 2.0 * o * h + o * o) * c * c - A * A, tol, roots);
      if (nr == 0) return kCantSolve;
      double t = roots[0];
      if (nr == 2) {
        double D[3];
        connector(a, u, roots[1], b, v, q * roots[1] + o, D);
        t = sign_positive(-dot_product(uh, D)) == sign_positive(c) ? roots[1] : roots[0];
      }
      params[0] = t;
      params[1] = q * t + o;
      return 0;
    }
    if (std::fabs(e1) < 1e-9) {
      if (dbg_code_get() != 0)
        out_printf("skew_line_params: degenerate configuration, no solution\n");
      return kCantSolve;
    }
    swap = true;
  } else {
    swap = true;
  }
  // The other line's angle is the easy one: solve with the lines exchanged.
  if (!swap || swapped) return kCantSolve;
  double r[2];
  int rc = skew_params(b, v, beta, a, u, alpha, tol, r, true);
  if (rc == 0) {
    // The exchanged call answers with the parameter of its own first line first, so the pair is
    // crossed back to (t, s).
    params[0] = r[1];
    params[1] = r[0];
  }
  return rc;
}

}  // namespace

int skew_line_params(const double *a, const double *u, double alpha, const double *b,
                     const double *v, double beta, double tol, double *params) {
  return skew_params(a, u, alpha, b, v, beta, tol, params, false);
}

int solve_sin_cos_eq(double x, double y, double c, double *out) {
  double r2 = x * x + y * y;
  if (r2 < 1e-9) return std::fabs(c) < 1e-9 ? 3 : 0;
  double q = c * c / r2;
  if (q > 1.000000001) return 0;
  // The left side equals sqrt(r2) sin(t + phi), so t + phi is psi or pi - psi. For x = 1, y = 0, c
  // = 0.5 this gives phi = 0 and psi = pi/6, hence pi/6 and 5 pi/6. With q within 1e-9 of 1 the
  // two merge and one is reported.
  double phi = std::atan2(y, x);
  if (std::fabs(q - 1.0) >= 1e-9) {
    double psi = std::atan2(c, safe_sqrt(r2 - c * c));
    out[0] = psi - phi;
    out[1] = M_PI - phi - psi;
    adjust_mod_period_2pi(M_PI, &out[0]);
    adjust_mod_period_2pi(M_PI, &out[1]);
    return 2;
  }
  out[0] = c > 0.0 ? M_PI / 2.0 - phi : -phi - M_PI / 2.0;
  adjust_mod_period_2pi(M_PI, &out[0]);
  return 1;
}

int placement_z_axes_parallel(const double *frame_a, const double *frame_b) {
  double za[3], zb[3];
  get_matrix4x3_axes(frame_a, nullptr, nullptr, za, nullptr);
  get_matrix4x3_axes(frame_b, nullptr, nullptr, zb, nullptr);
  normalize_vector(za, za);
  normalize_vector(zb, zb);
  // Opposed axes count as parallel too; the limit is an angle of about 3 degrees.
  return std::fabs(dot_product(za, zb)) > 0.9986 ? 1 : 0;
}

void placements_dihedral_angle(const double *const *frames, const int *signs,
                               const double *transforms, double *out) {
  double z0[3], o0[3], z1[3], o1[3], L[3], a[3], b[3], t[3];
  mapped_z_and_origin(frames, signs, transforms, 0, z0, o0);
  mapped_z_and_origin(frames, signs, transforms, 1, z1, o1);
  // L runs along the line shared by the two planes. Crossing each normal with L gives a unit
  // vector at right angles to that line, a in the first plane and b in the second.
  cross_product(z1, z0, t);
  normalize_vector(t, L);
  cross_product(z0, L, t);
  normalize_vector(t, a);
  cross_product(z1, L, t);
  normalize_vector(t, b);
  *out = M_PI - signed_angle_between_vectors(L, b, a);
}

void placements_normal_distance(const double *const *frames, const int *signs,
                                const double *transforms, double *out) {
  double z0[3], o0[3], z1[3], o1[3], d[3];
  mapped_z_and_origin(frames, signs, transforms, 0, z0, o0);
  mapped_z_and_origin(frames, signs, transforms, 1, z1, o1);
  // The product below is a distance only for a unit axis, and a transform may have changed its
  // length. The result is signed: reversing signs[0] negates it.
  normalize_vector(z0, z0);
  *out = dot_product(z0, subtract_vectors(o1, o0, d));
}

void reparam_surface_derivs(const double *J, const double *H, const double *S1,
                            const double *S2, double *out1, double *out2) {
  double us = J[0], ut = J[1], vs = J[2], vt = J[3];
  double uss = H[0], ust = H[1], utt = H[2], vss = H[3], vst = H[4], vtt = H[5];
  const double *Su = S1, *Sv = S1 + 3;
  const double *Suu = S2, *Suv = S2 + 3, *Svv = S2 + 6;
  double r1[6], r2[9];
  for (int k = 0; k < 3; k++) {
    double a_s = us * Suu[k] + vs * Suv[k];  // d(S_u)/ds
    double b_s = us * Suv[k] + vs * Svv[k];  // d(S_v)/ds
    double a_t = ut * Suu[k] + vt * Suv[k];
    double b_t = ut * Suv[k] + vt * Svv[k];
    r1[k] = us * Su[k] + vs * Sv[k];
    r1[3 + k] = ut * Su[k] + vt * Sv[k];
    // The first two terms come from the curvature of the parameter change, the others from the
    // surface. With u = s^2, v = t at s = 3, us = 6 and uss = 2 give S_ss = 2 S_u + 36 S_uu.
    // Collecting in locals lets the outputs overlap S1 and S2.
    r2[k] = uss * Su[k] + vss * Sv[k] + us * a_s + vs * b_s;
    r2[3 + k] = ust * Su[k] + vst * Sv[k] + ut * a_s + vt * b_s;
    r2[6 + k] = utt * Su[k] + vtt * Sv[k] + ut * a_t + vt * b_t;
  }
  if (out1)
    for (int k = 0; k < 6; k++) out1[k] = r1[k];
  if (out2)
    for (int k = 0; k < 9; k++) out2[k] = r2[k];
}
