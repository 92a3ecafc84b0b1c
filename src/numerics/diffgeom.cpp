// Curve and surface differential geometry, mass moments.
#include "numerics/diffgeom.h"

#include <cmath>
#include <cstring>

#include "coretools/ct_status.h"
#include "numerics/angle.h"
#include "numerics/dmat.h"
#include "numerics/numhelp.h"
#include "numerics/skew.h"
#include "numerics/vec.h"

namespace {

// Each routine evaluates closed formulas at one point from derivatives supplied by the caller.
// Directions in the tangent plane are first resolved into coefficients of Su and Sv, and these are
// then applied to second derivatives or to another pair of tangents. The principal curvatures come
// from a quadratic in the coefficients of both fundamental forms, their directions from its linear
// system. The moment routines at the end are separate and work on 3x3 tensors.
constexpr double kParallelSine2 = 0.9999980400009604;  // cos^2 of the 0.0014 rad limit

// Second derivative along the parameter direction (c, e); the mixed term counts twice because Suv
// = Svu. For (0.6, 0.8) the weights are 0.36, 0.96 and 0.64.
void along(const double *S2, double c, double e, double *out) {
  for (int i = 0; i < 3; ++i) out[i] = c * c * S2[i] + 2 * c * e * S2[3 + i] + e * e * S2[6 + i];
}

}  // namespace

// The result points to the centre of curvature and its length is the curvature, whatever the speed
// of the parameter. On a circle of radius 2 with d1 = (0, 2, 0) and d2 = (-2, 0, 0), the double
// product is (-8, 0, 0), and dividing by 16 gives (-0.5, 0, 0).
int curvature_vector(const double *d1, const double *d2, double *out) {
  const double l2 = dot_product(d1, d1);
  if (l2 < 1e-8) {
    out[0] = out[1] = out[2] = 0.0;
    return QOR_E_ABORT;
  }
  double a[3];
  cross_product(d1, d2, a);
  cross_product(a, d1, out);
  scale_vector(1.0 / (l2 * l2), out, out);
  return E_NO_ERROR;
}

int unit_vector_derivative(const double *p, const double *q, double *out) {
  const double l = vector_length(p);
  if (l < 1e-9) return E_ZERO_LENGTH;
  // Removes the part of q along p, which changes only the length. For p = (2, 0, 0) and q = (3, 4,
  // 0), k is 0.75 and the result is (0, 2, 0).
  const double k = dot_product(p, q) / (l * l * l);
  for (int i = 0; i < 3; ++i) out[i] = q[i] / l - k * p[i];
  return E_NO_ERROR;
}

void unit_cross_derivative(const double *p, const double *q, const double *dp, const double *dq,
                           double *out) {
  double n[3], w[3], a1[3], a2[3];
  cross_product(p, q, n);
  cross_product(dp, q, a1);
  cross_product(p, dq, a2);
  // Product rule for p x q; the lines below then project and scale this rate as
  // unit_vector_derivative does, but with no length check.
  add_vectors(a1, a2, w);
  const double a = vector_length(n);
  const double k = dot_product(w, n) / (a * a * a);
  for (int i = 0; i < 3; ++i) out[i] = w[i] / a - k * n[i];
}

const double *first_fundamental_form(const double *S, double *out) {
  out[0] = dot_product(S, S);
  out[1] = dot_product(S, S + 3);
  out[2] = dot_product(S + 3, S + 3);
  return S;
}

const double *fundamental_form_coefficients(const double *S, double *out) {
  return first_fundamental_form(S, out);
}

// With (E, F, G) this is the squared length of w[0] Su + w[1] Sv, so no tangent vector has to be
// formed.
double fundamental_form_value(const double *EFG, const double *w) {
  return EFG[0] * w[0] * w[0] + 2 * EFG[1] * w[0] * w[1] + EFG[2] * w[1] * w[1];
}

// Normalises t in space, so the result belongs to unit speed on the surface. With Su = (2, 0, 0),
// Sv = (0, 1, 0) and t along x, c is 0.5 and out is 0.25 Suu.
int second_derivative_along_direction(const double *S, const double *S2, const double *t,
                                      double *out) {
  double u[3], ce[2];
  if (normalize_vector(t, u) != 0) return E_ZERO_LENGTH;
  const int status = coords_in_skew_basis(S, u, ce);
  if (status != 0) return status;
  along(S2, ce[0], ce[1], out);
  return E_NO_ERROR;
}

// Normalises (c, e) in the parameter plane instead, so tangent is generally not of unit length.
// With Su = (2, 0, 0), Sv = (0, 1, 0) and t along x, c is 1, out is Suu and tangent is (2, 0, 0).
int second_derivative_along_parameter_direction(const double *S, const double *S2,
                                                const double *t, double *tangent, double *out) {
  double ce[2];
  const int status = coords_in_skew_basis(S, t, ce);
  if (status != 0) return status;
  const double l = std::sqrt(ce[0] * ce[0] + ce[1] * ce[1]);
  if (l < 1e-9) return E_ZERO_LENGTH;
  const double c = ce[0] / l, e = ce[1] / l;
  if (tangent) linear_combination(c, S, e, S + 3, tangent);
  if (out) along(S2, c, e, out);
  return E_NO_ERROR;
}

// t is not normalised, so its length carries over through the coefficients.
int transfer_direction(const double *S, const double *T, const double *t, double *out) {
  double ce[2];
  const int status = coords_in_skew_basis(S, t, ce);
  if (status != 0) return status;
  linear_combination(ce[0], T, ce[1], T + 3, out);
  return E_NO_ERROR;
}

int principal_curvatures(const double *S, const double *S2, const double *n, double tol,
                         double min_u, double min_v, double *k, int *distinct, double *dirs2d,
                         double *dirs3d) {
  double f[3];
  first_fundamental_form(S, f);
  const double E = f[0], F = f[1], G = f[2];
  const double L = dot_product(S2, n), M = dot_product(S2 + 3, n), N = dot_product(S2 + 6, n);
  // F * F / (E * G) is the squared cosine between Su and Sv, compared without a division. The
  // minimum lengths are squared as well, which avoids roots.
  if (E * G * kParallelSine2 < F * F || min_u * min_u > E || G < min_v * min_v) return E_SINGULAR;
  double roots[2] = {0, 0};
  int kind = 0;
  // The roots k solve det(II - k I) = 0 for the two fundamental forms. With E = G = 1, F = 0, L =
  // -1 and M = N = 0 this reads k^2 + k = 0, giving 0 and -1.
  solve_quadratic_tol(E * G - F * F, -(E * N + G * L - 2 * F * M), L * N - M * M, tol, roots,
                      &kind);
  if (kind == 2) {
    *distinct = 1;
    k[0] = std::fmax(roots[0], roots[1]);
    k[1] = std::fmin(roots[0], roots[1]);
  } else if (kind == 1) {
    *distinct = 0;
    k[0] = k[1] = roots[0];
  } else {
    return E_NOT_VALID;
  }
  if (!*distinct || (!dirs2d && !dirs3d)) return E_NO_ERROR;
  double d2[4], d3[6];
  for (int i = 0; i < 2; ++i) {
    const double ki = k[i];
    double a = L - ki * E, b = M - ki * F;
    if (std::fabs(a) < 1e-9 && std::fabs(b) < 1e-9) {
      if (std::fabs(ki) >= 1e-9) {
        // The first row of the system vanishes when Su is itself the principal direction, so the
        // second row supplies the ratio. For k = -1 with E = G = 1, F = M = N = 0 and L = -1, it
        // gives a = 0 and b = 1, hence the direction (1, 0).
        a = M - ki * F;
        b = N - ki * G;
      } else {
        a = E;
        b = F;
      }
    }
    double lambda, mu;
    // Solves a * lambda + b * mu = 0, dividing by the larger coefficient so that the quotient
    // stays within 1 in size.
    if (std::fabs(b) > std::fabs(a)) {
      lambda = 1;
      mu = -a / b;
    } else {
      mu = 1;
      lambda = -b / a;
    }
    // Length in space by the first fundamental form, so the 3-D tangents come out as unit vectors
    // while (lambda, mu) generally does not.
    const double len = std::sqrt(lambda * lambda * E + 2 * lambda * mu * F + mu * mu * G);
    lambda /= len;
    mu /= len;
    d2[2 * i] = lambda;
    d2[2 * i + 1] = mu;
    linear_combination(lambda, S, mu, S + 3, d3 + 3 * i);
  }
  // A direction is defined only up to sign, so the second one may be turned to make the pair
  // right-handed about n. Both forms are negated together to keep them describing the same
  // direction.
  if (triple_product(n, d3, d3 + 3) < 0) {
    d2[2] = -d2[2];
    d2[3] = -d2[3];
    scale_vector(-1.0, d3 + 3, d3 + 3);
  }
  if (dirs2d) std::memcpy(dirs2d, d2, sizeof d2);
  if (dirs3d) std::memcpy(dirs3d, d3, sizeof d3);
  return E_NO_ERROR;
}

// Computes R V R^T and adds the shift terms. For m = 2 at c = (1, 0, 0) with V[0] = 2, no rotation
// and t = (3, 0, 0), the first entry becomes 2 + 12 + 18 = 32, which is 2 * 4^2. Local buffers let
// V_out be the same array as V.
void transform_mass_moments(double m, const double *c, const double *V, const double *T,
                            double *c_out, double *V_out) {
  const double *R = T, *t = T + 9;
  double Rc[3];
  matrix3_x_vector(R, c, Rc);
  if (c_out) add_vectors(Rc, t, c_out);
  if (!V_out) return;
  double RV[9], out[9];
  for (int i = 0; i < 3; ++i)
    for (int q = 0; q < 3; ++q) {
      double s = 0;
      for (int p = 0; p < 3; ++p) s += R[3 * i + p] * V[3 * p + q];
      RV[3 * i + q] = s;
    }
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double s = 0;
      for (int q = 0; q < 3; ++q) s += RV[3 * i + q] * R[3 * j + q];
      out[3 * i + j] = s + m * (t[i] * Rc[j] + Rc[i] * t[j]) + m * t[i] * t[j];
    }
  std::memcpy(V_out, out, sizeof out);
}

void principal_axes_angles(const double *A, double *axes, double *values, double *angles) {
  double a[9], vectors[12];
  // The solver gets a copy, so A stays unchanged. Only the first nine doubles of vectors are
  // passed on, and the angles are taken from axes, which must therefore be filled first.
  std::memcpy(a, A, sizeof a);
  jacobi_eigen_3x3(a, values, vectors);
  std::memcpy(axes, vectors, 9 * sizeof(double));
  euler_angles_from_matrix(axes, angles);
}
