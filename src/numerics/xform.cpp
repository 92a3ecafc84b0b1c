// Frames and derived transforms.
#include "numerics/xform.h"

#include <cmath>
#include <cstring>

#include "coretools/ct_status.h"
#include "numerics/angle.h"
#include "numerics/det.h"
#include "numerics/dmat.h"
#include "numerics/linsys.h"
#include "numerics/numhelp.h"
#include "numerics/vec.h"

namespace {

// Derives transforms from frames, directions and other matrices. The 4x3 routines mostly build
// frames, invert one and compose it with another, so the general inverse and the frame builder
// underlie much of the rest. The 4x4 direction alignment chains two rotations, each from the
// rotation between two vectors. The 4x4 relation tests try the simplest explanation first, then
// fall back to a general quotient. No state is kept, and several results are gathered in local
// arrays before being stored.
constexpr double kPairAngleTol = 0.0014;

void identity4x3(double *m) {
  std::memset(m, 0, 12 * sizeof(double));
  m[0] = m[4] = m[8] = 1.0;
}

void add4x3(const double *a, const double *b, double *out) {
  for (int i = 0; i < 12; ++i) out[i] = a[i] + b[i];
}

void frame(const double *O, const double *X, const double *Y, const double *Z, double *out) {
  set_matrix4x3_axes(out, X, Y, Z, O);
}

const double *or_identity4(const double *m) { return m ? m : identity_matrix4; }

}  // namespace

int invert_matrix4x3(const double *m, double *out) {
  double inv[12];
  // Passes 0 to 2 solve A x = e_i, which gives column i of the inverse; the last solves A x = -t,
  // which gives its translation.
  for (int i = 0; i < 4; ++i) {
    double A[9], x[3] = {0, 0, 0};
    // A fresh copy for each solve keeps m and the later passes unaffected if the solver overwrites
    // its matrix.
    std::memcpy(A, m, sizeof A);
    if (i < 3)
      x[i] = 1.0;
    else
      for (int k = 0; k < 3; ++k) x[k] = -m[9 + k];
    const int status = solve_lin_sys_1rhs_default(3, A, x);
    if (status != 0) return status;
    for (int k = 0; k < 3; ++k) {
      if (i < 3)
        inv[3 * k + i] = x[k];
      else
        inv[9 + k] = x[k];
    }
  }
  // Stored only after all four solves, so a failure leaves out untouched and out may be m.
  std::memcpy(out, inv, sizeof inv);
  return 0;
}

int relative_matrix4x3(const double *A, const double *B, double *out) {
  double inv[12];
  const int status = invert_matrix4x3(A, inv);
  if (status != 0) return status;
  matrix4x3_x_matrix4x3(B, inv, out);
  return 0;
}

int frames_relative_transform(const double *O1, const double *O2, const double *X1,
                              const double *X2, const double *Y1, const double *Y2,
                              const double *Z1, const double *Z2, double *out) {
  double F1[12], F2[12];
  frame(O1, X1, Y1, Z1, F1);
  frame(O2, X2, Y2, Z2, F2);
  return relative_matrix4x3(F1, F2, out);
}

int frame_loop_residual(const double *O0, const double *O1, const double *O2, const double *O3,
                        const double *X0, const double *X1, const double *X2, const double *X3,
                        const double *Y0, const double *Y1, const double *Y2, const double *Y3,
                        const double *Z0, const double *Z1, const double *Z2, const double *Z3,
                        double *out, double *values) {
  double G0[12], G1[12], G2[12], G3[12], inv0[12];
  frame(O0, X0, Y0, Z0, G0);
  frame(O1, X1, Y1, Z1, G1);
  frame(O2, X2, Y2, Z2, G2);
  frame(O3, X3, Y3, Z3, G3);
  const int status = invert_matrix4x3(G0, inv0);
  if (status != 0) return status;
  double T1[12], T2[12], T3[12], T12[12];
  matrix4x3_x_matrix4x3(G1, inv0, T1);
  matrix4x3_x_matrix4x3(G2, inv0, T2);
  matrix4x3_x_matrix4x3(G3, inv0, T3);
  matrix4x3_x_matrix4x3(T1, T2, T12);
  std::memcpy(out, T1, sizeof T1);
  // These nine entries vanish when the 3x3 part of G3 equals that of G1 o G0^-1 o G2, because T12
  // is G1 o G0^-1 o G2 o G0^-1.
  for (int i = 0; i < 9; ++i) values[i] = T3[i] - T12[i];
  double a[3], b[3], c[3];
  matrix3_x_vector(T3, O0, a);
  matrix3_x_vector(T12, O0, b);
  matrix3_x_vector(T1, O2, c);
  for (int i = 0; i < 3; ++i) values[9 + i] = O3[i] - a[i] + b[i] - c[i];
  return 0;
}

void conjugate_matrix4x3(const double *A, const double *B, double *out) {
  double inv[12], t[12];
  invert_similarity_matrix4x3(B, inv);
  matrix4x3_x_matrix4x3(A, inv, t);
  matrix4x3_x_matrix4x3(B, t, out);
}

void mirror_in_frame_matrix4x3(const double *F, double *out) {
  double M[12];
  identity4x3(M);
  // Seen from F the mirror only negates z; the conjugation converts to F's coordinates, applies it
  // and converts back. F must therefore be a rotation with a non-zero uniform scale.
  M[8] = -1.0;
  conjugate_matrix4x3(M, F, out);
}

int invert_moving_matrix4x3(const double *A, const double *A1, const double *A2, double *inv,
                            double *inv1, double *inv2) {
  double I[12];
  const int status = invert_matrix4x3(A, I);
  if (status != 0) return status;
  // inv is stored before the derivatives read A, A1 and A2, so it must not overlap them when inv1
  // is requested.
  std::memcpy(inv, I, sizeof I);
  if (!inv1) return 0;
  const double *S = I;
  double SA1[9], I1[12];
  matrix3_x_matrix3(S, A1, SA1);
  double tmp[9];
  matrix3_x_matrix3(SA1, S, tmp);
  // S' = -S A' S, from differentiating A S = I. In scalars, A = 2 and A' = 3 give S = 0.5 and S' =
  // -0.75.
  for (int i = 0; i < 9; ++i) I1[i] = -tmp[i];
  double a[3], b[3];
  matrix3_x_vector(I1, A + 9, a);
  matrix3_x_vector(S, A1 + 9, b);
  // The inverse translation is -S t, so its derivative is -S' t - S t'.
  for (int i = 0; i < 3; ++i) I1[9 + i] = -a[i] - b[i];
  std::memcpy(inv1, I1, sizeof I1);
  if (!inv2) return 0;
  double SA2[9], sq[9], I2[12];
  matrix3_x_matrix3(S, A2, SA2);
  matrix3_x_matrix3(SA1, SA1, sq);
  // S'' = (2 (S A')^2 - S A'') S; with the scalars above and A'' = 0 this is 2 * 2.25 * 0.5 =
  // 2.25.
  for (int i = 0; i < 9; ++i) sq[i] = 2 * sq[i] - SA2[i];
  matrix3_x_matrix3(sq, S, I2);
  double c[3];
  matrix3_x_vector(I2, A + 9, a);
  matrix3_x_vector(I1, A1 + 9, b);
  matrix3_x_vector(S, A2 + 9, c);
  for (int i = 0; i < 3; ++i) I2[9 + i] = -a[i] - 2 * b[i] - c[i];
  std::memcpy(inv2, I2, sizeof I2);
  return 0;
}

void moving_matrix4x3_product(const double *A, const double *A1, const double *A2,
                              const double *B, const double *B1, const double *B2, double *P,
                              double *P1, double *P2) {
  double p[12], p1[12], p2[12], x[12], y[12];
  matrix4x3_x_matrix4x3(A, B, p);
  if (P1) {
    matrix4x3_x_matrix4x3(A1, B, x);
    // Only the 3x3 part of A acts on B', since a derivative is a displacement; A's own translation
    // must not be added to it.
    matrix3_x_matrix4x3(A, B1, y);
    add4x3(x, y, p1);
    if (P2) {
      matrix4x3_x_matrix4x3(A2, B, x);
      matrix3_x_matrix4x3(A, B2, y);
      add4x3(x, y, p2);
      matrix3_x_matrix4x3(A1, B1, y);
      // The cross term of the product rule: P'' = A'' B + 2 A' B' + A B''.
      for (int i = 0; i < 12; ++i) p2[i] += 2 * y[i];
      std::memcpy(P2, p2, sizeof p2);
    }
    std::memcpy(P1, p1, sizeof p1);
  }
  // The outputs are stored after the last read of the inputs, so they may share storage with them.
  std::memcpy(P, p, sizeof p);
}

int frame_from_directions(const double *x, const double *w, const double *O, double *out) {
  double n[3], y[3];
  cross_product(x, w, n);
  if (normalize_vector(n, n) != 0) return E_ZERO_LENGTH;
  // y is not normalised: it has unit length only because n is unit and perpendicular to a unit x.
  // For x = (1,0,0) and w = (1,1,0), n is (0,0,1) and y is (0,1,0).
  cross_product(n, x, y);
  frame(O, x, y, n, out);
  return 0;
}

int align_frames_matrix4x3(const double *P, const double *Q, const double *a, const double *b,
                           const double *c, const double *d, double *rot, double *t) {
  double ua[3], ub[3], uc[3], ud[3], A[12], B[12], inv[12], M[12];
  // The chain stops at the first failure, so the angle comparison and the frames see only
  // directions that were normalised successfully.
  const bool ok = normalize_vector(a, ua) == 0 && normalize_vector(c, uc) == 0 &&
                  normalize_vector(b, ub) == 0 && normalize_vector(d, ud) == 0 &&
                  compare_vector_pair_angles(ua, uc, ub, ud) != 0 &&
                  frame_from_directions(ua, uc, P, A) == 0 &&
                  frame_from_directions(ub, ud, Q, B) == 0 && invert_similarity_matrix4x3(A, inv) == 0;
  if (!ok) {
    for (int i = 0; i < 9; ++i) rot[i] = i % 4 == 0 ? 1.0 : 0.0;
    subtract_vectors(Q, P, t);
    return E_DATA_CONFLICT;
  }
  matrix4x3_x_matrix4x3(B, inv, M);
  std::memcpy(rot, M, 9 * sizeof(double));
  copy_vector3(M + 9, t);
  return 0;
}

int segment_similarity_matrix4x3(const double *p, const double *q, const double *r,
                                 const double *s, double *out) {
  const double z[3] = {0, 0, 1}, origin[3] = {0, 0, 0};
  double a[3], b[3], rot[9], t[3];
  subtract_vectors(r, p, a);
  subtract_vectors(s, q, b);
  // Mapping p to the origin makes t = -R p. On failure t is -p, so the final transform still
  // carries p to q, but without turning.
  align_frames_matrix4x3(p, origin, a, b, z, z, rot, t);  // identity when it fails
  const double la = vector_length_n(3, a), lb = vector_length_n(3, b);
  if (la < 1e-15 * lb) return 1;
  const double k = lb / la;
  for (int i = 0; i < 9; ++i) out[i] = k * rot[i];
  // For p = (0,0,0), r = (1,0,0), q = (5,0,0) and s = (5,2,0), k is 2 and R a quarter turn, so r
  // lands on (5,2,0).
  for (int i = 0; i < 3; ++i) out[9 + i] = k * t[i] + q[i];
  return 0;
}

int rotation_between_vectors_matrix4(const double *p, const double *q, double *axis,
                                     double *out) {
  double cross[3], u[3];
  cross_product(p, q, cross);
  copy_vector3(axis ? axis : cross, u);
  // Parallel or opposite vectors give no cross product. For opposite ones s is 0 and c is -1, so
  // any axis perpendicular to q gives the required half turn.
  if (dot_product(u, u) < 1e-18) {
    perpendicular_vector(q, u);
    if (axis) copy_vector3(u, axis);
  }
  normalize_vector(u, u);
  const double s = vector_length(cross), c = dot_product(p, q);
  axis_rotation_matrix4(u, s, c, out);
  double image[3];
  direction_x_matrix4(out, p, image);
  // s is a length and never negative, while a caller's axis may point against p x q. For p = x, q
  // = y and axis -z the first matrix sends x to -y, and the reversed sine corrects it.
  if (vectors_differ_3(image, q)) axis_rotation_matrix4(u, -s, c, out);
  return 0;
}

int align_direction_pairs_matrix4(const double *P0, const double *P1, const double *a,
                                  const double *b, const double *c, const double *d, double *out,
                                  double *t) {
  double ua[3], ub[3], uc[3], ud[3];
  normalize_vector(a, ua);
  normalize_vector(b, ub);
  normalize_vector(c, uc);
  normalize_vector(d, ud);
  // Cosines are compared, not angles, so the slack is about 0.08 degrees near a right angle but
  // about 3 degrees near parallel directions.
  if (std::fabs(dot_product(ua, uc) - dot_product(ub, ud)) > kPairAngleTol) {
    copy_matrix4(nullptr, out);
    subtract_vectors(P1, P0, t);
    return E_DATA_CONFLICT;
  }
  double R1[16], R2[16];
  if (vectors_differ_3(ua, ub))
    rotation_between_vectors_matrix4(ua, ub, nullptr, R1);
  else
    copy_matrix4(nullptr, R1);
  double c1[3], n1[3], n2[3];
  direction_x_matrix4(R1, uc, c1);
  cross_product(ub, c1, n1);
  cross_product(ub, ud, n2);
  copy_matrix4(nullptr, R2);
  // n1 and n2 are the normals of the planes through b holding the turned c and d. If either
  // vanishes, c or d is parallel to b and no second turn is needed.
  if (normalize_vector(n1, n1) == 0 && normalize_vector(n2, n2) == 0 && vectors_differ_3(n1, n2)) {
    double axis[3];
    copy_vector3(ub, axis);
    // Giving b as the axis matters when n1 = -n2: a substitute perpendicular axis could move b
    // away from where R1 put it.
    rotation_between_vectors_matrix4(n1, n2, axis, R2);
  }
  double R[16], moved[3];
  matrix4_x_matrix4(R1, R2, R);
  std::memcpy(out, R, sizeof R);
  direction_x_matrix4(R, P0, moved);
  subtract_vectors(P1, moved, t);
  return 0;
}

int matrix4x3_axis_angle(const double *m, double *axis, double *angle) {
  if (triple_product(m, m + 3, m + 6) < 0) return E_NEGATIVE;
  // The length of the first row is the uniform scale s, so vectors on the axis satisfy m x = s x
  // and span the null space of m - s I.
  const double s = vector_length(m);
  double A[9], basis[9];
  std::memcpy(A, m, sizeof A);
  A[0] -= s;
  A[4] -= s;
  A[8] -= s;
  if (null_space_basis(3, 3, A, basis) != 1) return E_DET_ZERO;
  double u[3], perp[3], turned[3];
  normalize_vector(basis, u);
  perpendicular_vector(u, perp);
  normalize_vector(perp, perp);
  matrix3_x_vector(m, perp, turned);
  if (axis) copy_vector3(u, axis);
  // The angle is measured on a vector perpendicular to the axis, because one along the axis would
  // not turn.
  if (angle) *angle = signed_angle_between_vectors(u, perp, turned);
  return 0;
}

int matrix4_uniform_scale_of_mode(const double *A, const double *B, double *k, int mode) {
  *k = 1.0;
  if (A == B) return 1;
  A = or_identity4(A);
  B = or_identity4(B);
  // The first columns' lengths give a positive k, so a B that is a negative multiple of A is
  // rejected below.
  const double a = std::sqrt(A[0] * A[0] + A[4] * A[4] + A[8] * A[8]);
  const double b = std::sqrt(B[0] * B[0] + B[4] * B[4] + B[8] * B[8]);
  if (a < 1e-6 || b < 1e-6) return 0;
  *k = a / b;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const double x = A[4 * i + j];
      // With mode set, a zero in A allows no error: k * B = 1e-12 fails there, but passes in mode
      // 0 when a is 1.
      if (std::fabs(x - *k * B[4 * i + j]) > 1e-6 * (mode ? std::fabs(x) : a)) return 0;
    }
  return 1;
}

int matrix4_uniform_scale_of(const double *A, const double *B, double *k) {
  return matrix4_uniform_scale_of_mode(A, B, k, 0);
}

int projective_scale_relation(const double *A, const double *B, double *D) {
  A = or_identity4(A);
  B = or_identity4(B);
  int best = -1;
  double value = 0.0;
  for (int i = 0; i < 3; ++i) {
    const int j = (i + 1) % 3;
    // Each row must satisfy A = k B + w t, with w the row's fourth entry of B. Combining two rows
    // of column 0 eliminates t and leaves k times v; the largest v is the best divisor.
    const double v = B[4 * i] * B[4 * j + 3] - B[4 * j] * B[4 * i + 3];
    if (std::fabs(v) > std::fabs(value)) {
      value = v;
      best = i;
    }
  }
  if (best < 0) return 0;
  const int i = best, j = (i + 1) % 3;
  const double k = (B[4 * j + 3] * A[4 * i] - B[4 * i + 3] * A[4 * j]) / value;
  // Written this way, the test also rejects a NaN.
  if (!(k > 0)) return 0;
  int w = 0;
  for (int r = 1; r < 3; ++r)
    if (std::fabs(B[4 * r + 3]) > std::fabs(B[4 * w + 3])) w = r;
  double t[3];
  // A non-zero value guarantees that at least one of the three fourth entries is non-zero, so the
  // row with the largest can be divided by.
  for (int c = 0; c < 3; ++c) t[c] = (A[4 * w + c] - k * B[4 * w + c]) / B[4 * w + 3];
  // k and t came from a few entries only, so all four rows are checked before D is written.
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 3; ++c)
      if (std::fabs(A[4 * r + c] - (k * B[4 * r + c] + B[4 * r + 3] * t[c])) > 1e-9) return 0;
    if (std::fabs(A[4 * r + 3] - B[4 * r + 3]) > 1e-9) return 0;
  }
  copy_matrix4(nullptr, D);
  D[0] = D[5] = D[10] = k;
  D[12] = t[0];
  D[13] = t[1];
  D[14] = t[2];
  return 1;
}

int matrix4_relation_mode(const double *A, const double *B, double *D, int mode) {
  // D is written before A and B are read, so it must not share storage with either.
  copy_matrix4(nullptr, D);
  const double *a = or_identity4(A), *b = or_identity4(B);
  for (int i = 0; i < 3; ++i)
    if (a[4 * i + 3] != 0.0 || b[4 * i + 3] != 0.0) return projective_scale_relation(a, b, D);
  if (matrix4_differs(a, b, 1e-6) == 0) return 1;
  double k = 1.0;
  if (matrix4_uniform_scale_of_mode(a, b, &k, mode)) {
    D[0] = D[5] = D[10] = k;
    // B's translation is scaled too: with k = 2, 3 in B and 10 in A, D gets 10 - 6 = 4.
    for (int j = 0; j < 3; ++j) D[12 + j] = a[12 + j] - k * b[12 + j];
    return 1;
  }
  double inv[16];
  invert_similarity_matrix4(b, inv);
  matrix4_x_matrix4(inv, a, D);
  return 0;
}

int matrix4_relation(const double *A, const double *B, double *D) {
  return matrix4_relation_mode(A, B, D, 1);
}

int image_direction_matrix4(const double *d, const double *q, const double *m, double *out) {
  m = or_identity4(m);
  if (!matrix4_is_projective(m)) {
    direction_x_matrix4(m, d, out);
  } else {
    const double qh[4] = {q[0], q[1], q[2], 1.0}, dh[4] = {d[0], d[1], d[2], 0.0};
    double Q[4], Dv[4];
    matrix_product(1, 4, 4, qh, m, Q);
    matrix_product(1, 4, 4, dh, m, Dv);
    if (Q[3] == 0.0) {
      out[0] = out[1] = out[2] = 0.0;
      return QOR_E_ABORT;
    }
    const double W = Q[3];
    // x and y follow the quotient rule for Q / W along d. With Q = 4, W = 2, Dv = 1 and Dv[3] =
    // 0.5, x is 0.5 - 0.5 = 0.
    out[0] = Dv[0] / W - Q[0] * Dv[3] / (W * W);
    out[1] = Dv[1] / W - Q[1] * Dv[3] / (W * W);
    out[2] = Dv[2];
  }
  normalize_vector(out, out);
  return 0;
}

int box_silhouette_matrix4(const double *m, const double *box, double *pts, int *count) {
  std::memset(pts, 0, 18 * sizeof(double));
  *count = 0;
  m = or_identity4(m);
  auto M = [m](int i, int j) { return m[4 * i + j]; };
  int k = 0;
  // k counts the box axes that run across the view, with no depth component.
  for (int i = 0; i < 3; ++i) k += std::fabs(M(i, 2)) < 1e-9;
  const double *lo = box, *hi = box + 3;
  // The y test is reversed on purpose of the walk: the start is one y edge away from the corner of
  // least depth, so the steps x, y, z, -x, -y pass neither that corner nor the one of greatest
  // depth.
  const bool x_max = M(0, 2) < 0, y_max = M(1, 2) >= 0, z_max = M(2, 2) < 0;
  const double c[3] = {x_max ? hi[0] : lo[0], y_max ? hi[1] : lo[1], z_max ? hi[2] : lo[2]};
  const double other[3] = {x_max ? lo[0] : hi[0], y_max ? lo[1] : hi[1], z_max ? lo[2] : hi[2]};
  double P[6][2], e[3][2];
  for (int j = 0; j < 2; ++j) {
    P[0][j] = c[0] * M(0, j) + c[1] * M(1, j) + c[2] * M(2, j) + M(3, j);
    for (int a = 0; a < 3; ++a) e[a][j] = (other[a] - c[a]) * M(a, j);
  }
  for (int j = 0; j < 2; ++j) {
    P[1][j] = P[0][j] + e[0][j];
    P[2][j] = P[1][j] + e[1][j];
    P[3][j] = P[2][j] + e[2][j];
    P[4][j] = P[3][j] - e[0][j];
    P[5][j] = P[4][j] - e[1][j];
  }
  for (int j = 0; j < 6; ++j) {
    // Looking along a box axis, that axis's edges shrink to a point, so the duplicate corners are
    // dropped and four remain.
    if (k == 2 && std::fabs(M(j % 3, 2)) > 1e-9) continue;
    // With one axis across the view, the other two project onto one line, so the corners between
    // their edges are dropped, again leaving four.
    if (k == 1 && std::fabs(M((j + 1) % 3, 2)) < 1e-9) continue;
    pts[3 * *count] = P[j][0];
    pts[3 * *count + 1] = P[j][1];
    ++*count;
  }
  return 0;
}
