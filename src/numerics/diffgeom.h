// Differential geometry of parametric curves and surfaces at a point, from
// their derivatives: curvature vectors, derivatives of unit vectors, the
// fundamental forms, second derivatives along a direction and the principal
// curvatures; the transfer of mass moments through a placement and the
// principal axes of a symmetric 3x3 tensor.
//
// S is (Su, Sv), six doubles; S2 is (Suu, Suv, Svv), nine doubles; n is the
// unit normal. A 4x3 is the matrix4x3 of dmat.h. Statuses are core status
// codes: 0, 3 (E_ZERO_LENGTH), 26 (QOR_E_ABORT), 99 (E_NOT_VALID),
// 153 (E_SINGULAR), or the status of the decomposition of a tangent into
// Su and Sv (coords_in_skew_basis, skew.h: 1). No state, no allocation.
#pragma once

// out = ((d1 x d2) x d1) / |d1|^4; 26 with out = 0 when |d1|^2 < 1e-8.
int curvature_vector(const double *d1, const double *d2, double *out);
// The rate of p/|p| for the rate q of p; 3 (out untouched) when |p| < 1e-9.
int unit_vector_derivative(const double *p, const double *q, double *out);
// The rate of unit(p x q) for the rates dp, dq; p x q must not vanish.
void unit_cross_derivative(const double *p, const double *q, const double *dp, const double *dq,
                           double *out);
// out = (E, F, G); returns S.
const double *first_fundamental_form(const double *S, double *out);
const double *fundamental_form_coefficients(const double *S, double *out);
double fundamental_form_value(const double *EFG, const double *w);  // E l^2 + 2F lm + G m^2
// out = c^2 Suu + 2ce Suv + e^2 Svv for t/|t| = c Su + e Sv; 3 for |t| < 1e-9.
int second_derivative_along_direction(const double *S, const double *S2, const double *t,
                                      double *out);
// The same with (c, e) from t = c Su + e Sv normalised; tangent = c Su + e Sv.
// tangent and out may be null. 3 when (c, e) is shorter than 1e-9.
int second_derivative_along_parameter_direction(const double *S, const double *S2,
                                                const double *t, double *tangent, double *out);
// out = c T0 + e T1 where t = c Su + e Sv (T: two 3-vectors).
int transfer_direction(const double *S, const double *T, const double *t, double *out);
// k[0] >= k[1], distinct = 0 for an umbilic point. dirs2d (2 x (l, m)) and
// dirs3d (2 unit tangents) are written for distinct curvatures when given,
// the pair right-handed about n. 153 when Su and Sv are nearly parallel or
// shorter than min_u, min_v; 99 when the curvature equation has no real root.
int principal_curvatures(const double *S, const double *S2, const double *n, double tol,
                         double min_u, double min_v, double *k, int *distinct, double *dirs2d,
                         double *dirs3d);
// Mass m, centroid c and second moments V (3x3 about the origin) after the
// placement T; c_out and V_out may be null.
void transform_mass_moments(double m, const double *c, const double *V, const double *T,
                            double *c_out, double *V_out);
// Eigenvectors (columns of axes, 3x3), eigenvalues and the Euler angles of
// the eigenvector matrix of the symmetric A.
void principal_axes_angles(const double *A, double *axes, double *values, double *angles);
