// Transforms computed from other geometry: inverses and relative
// placements of 4x3 matrices, frames from directions, alignments of points
// and directions, rotations between vectors, the axis and angle of a
// rotation, inverses and products of moving 4x3 matrices with their
// derivatives, relations between 4x4 matrices, and images under a 4x4.
//
// Layouts and NULL conventions are those of dmat.h (matrix4x3 for column
// vectors, matrix4 for row vectors). A frame (O; X, Y, Z) is the matrix4x3
// with the axes as columns and O as translation. A moving 4x3 is given as
// A, A' and A'' (element-wise derivatives). Statuses are core status codes:
// 0, 1, 3 (E_ZERO_LENGTH), 10 (E_DET_ZERO), 25 (E_DATA_CONFLICT),
// 26 (QOR_E_ABORT), 145 (E_NEGATIVE), or the dense solver's status (1 for
// a singular system). Outputs are left alone on failure unless stated.
#pragma once

// General inverse (not only of similarities); out may be m.
int invert_matrix4x3(const double *m, double *out);
// out = B o A^-1 (carries A onto B).
int relative_matrix4x3(const double *A, const double *B, double *out);
int frames_relative_transform(const double *O1, const double *O2, const double *X1,
                              const double *X2, const double *Y1, const double *Y2,
                              const double *Z1, const double *Z2, double *out);
// Frames G0 ... G3 from the sixteen vectors; out = G1 o G0^-1 and values
// (12) the residual of the loop G3 against the composition through G1, G2.
int frame_loop_residual(const double *O0, const double *O1, const double *O2, const double *O3,
                        const double *X0, const double *X1, const double *X2, const double *X3,
                        const double *Y0, const double *Y1, const double *Y2, const double *Y3,
                        const double *Z0, const double *Z1, const double *Z2, const double *Z3,
                        double *out, double *values);
// out = B o A o B^-1; B a rotation times a non-zero uniform scale.
void conjugate_matrix4x3(const double *A, const double *B, double *out);
// The reflection in the xy plane of frame F.
void mirror_in_frame_matrix4x3(const double *F, double *out);
// inv = A^-1 and its first and second derivatives (inv1, inv2 may be null;
// inv2 is computed only with inv1). Returns invert_matrix4x3's status.
int invert_moving_matrix4x3(const double *A, const double *A1, const double *A2, double *inv,
                            double *inv1, double *inv2);
// P = A o B and its derivatives (P1, P2 may be null; P2 only with P1).
void moving_matrix4x3_product(const double *A, const double *A1, const double *A2,
                              const double *B, const double *B1, const double *B2, double *P,
                              double *P1, double *P2);

// Frame (O; x, n x x, n) with n = unit(x x w), x a unit vector; 3 when x
// and w are parallel.
int frame_from_directions(const double *x, const double *w, const double *O, double *out);
// The rotation rot (3x3) and translation t carrying P with the directions
// a, c onto Q with b, d. 25 with rot = identity and t = Q - P when the
// angle (a, c) differs from (b, d) or a frame cannot be built.
int align_frames_matrix4x3(const double *P, const double *Q, const double *a, const double *b,
                           const double *c, const double *d, double *rot, double *t);
// The similarity (rotation about z first, then uniform scale) mapping the
// segment p-r onto q-s: x -> q + k R (x - p). 1 when p-r is degenerate.
int segment_similarity_matrix4x3(const double *p, const double *q, const double *r,
                                 const double *s, double *out);
// The rotation (4x4) turning unit p onto unit q, about axis (null: p x q;
// a vanishing axis is replaced by a perpendicular of q, written back into
// the caller's axis). 0.
int rotation_between_vectors_matrix4(const double *p, const double *q, double *axis,
                                     double *out);
// out (4x4, no translation) turns a onto b and then about b so that c
// lies like d; t = P1 - P0 out, so x maps to x out + t. 25 (out identity,
// t = P1 - P0) when the angles (a, c) and (b, d) differ by more than 0.0014.
int align_direction_pairs_matrix4(const double *P0, const double *P1, const double *a,
                                  const double *b, const double *c, const double *d, double *out,
                                  double *t);
// Unit axis and angle in [0, 2pi) of a rotation (times a scale); either
// output may be null. 145 for a reflection, 10 unless the fixed directions
// form one line.
int matrix4x3_axis_angle(const double *m, double *axis, double *angle);

// 1 with *k when A's 3x3 part is k times B's (within 1e-6, relative to each
// element in mode != 0, to the scale of A in mode 0); NULL is the identity.
int matrix4_uniform_scale_of_mode(const double *A, const double *B, double *k, int mode);
int matrix4_uniform_scale_of(const double *A, const double *B, double *k);
// D with B D = A: 1 when D is a uniform scale and translation (identity when
// A equals B), 0 otherwise (affine: D = B^-1 A for a similarity B;
// projective: D left as the identity).
int matrix4_relation_mode(const double *A, const double *B, double *D, int mode);
int matrix4_relation(const double *A, const double *B, double *D);
int projective_scale_relation(const double *A, const double *B, double *D);
// The unit image of direction d at point q under m; 26 (out = 0) when q
// maps to infinity.
int image_direction_matrix4(const double *d, const double *q, const double *m, double *out);
// The outline of the box (min corner, max corner) seen through the x and y
// columns of m: up to six points (x, y, 0) at a stride of three doubles.
int box_silhouette_matrix4(const double *m, const double *box, double *pts, int *count);
