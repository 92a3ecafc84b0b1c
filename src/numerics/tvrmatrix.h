// Graphics matrix records and their arithmetic.
//
// Points are row vectors: p' = p*L + t, with L the upper 3x3 part and t the
// translation row; A*B applies A first. Elements m[r][c], row after row.
//
// Every record carries a summary word: bit 4r+c is set when m[r][c] differs
// exactly from the identity's element. TvrM4x3 adds a scale bit (the linear
// part is not a pure rotation; `scale` holds the factor), a reflect bit and a
// project bit; the last two are set by the mirror and projection builders and
// carried along, never derived from the elements. 0x80000000 marks a record
// as unset. Products and inverses read the summary to take the cheapest path.
//
// Misuse (a bad summary, forbidden combinations) is reported through
// dbg_err_crash under the operation's name and leaves the output unchanged.
// Statuses are the graphics library's codes (below); nothing is recorded in
// a graphics session. No locks; the one state is the product's build for
// this processor (four wide with AVX or not), chosen by its first call.
#pragma once

#include <cstdint>

typedef int16_t TvrBoolean;  // 16-bit boolean: 0 false, 1 true

// Status codes of the graphics library used by the matrix and box helpers.
enum {
  TVR_STATUS_OK = 0,
  TVR_STATUS_REFUSED = 1001,       // degenerate input
  TVR_STATUS_NULL_OUTPUT = 1006,   // a required output pointer is null
  TVR_STATUS_INVALID = 1009,       // invalid argument value
  TVR_STATUS_NOT_FOUND = 1011,     // not found or empty
  TVR_STATUS_NOT_RIGID = 1021,     // not a rigid motion with uniform scale
};

// Summary bits.
enum : uint32_t {
  TVR_SUMMARY_ROW0 = 0x7,
  TVR_SUMMARY_LINEAR = 0x777,
  TVR_SUMMARY_DIAGONAL = 0x421,
  TVR_SUMMARY_OFF_DIAGONAL = 0x356,
  TVR_SUMMARY_TRANSLATION = 0x7000,
  TVR_SUMMARY_SCALE = 0x10000,
  TVR_SUMMARY_REFLECT = 0x20000,
  TVR_SUMMARY_PROJECT = 0x40000,
  TVR_SUMMARY_VALID_4X3 = 0x77777,  // any other bit makes a bad 4x3 summary
  TVR_SUMMARY_ELEMENTS_4X4 = 0xffff,
  TVR_SUMMARY_UNSET = 0x80000000u,
};

// Affine 4x3 record (persisted as "tvr_matrix4x3d").
struct TvrM4x3 {
  double matrix[4][3];
  double scale;      // 1.0 unless the scale bit is set
  uint32_t summary;
};

// General 4x4 record; column 3 is the projective part.
struct TvrM4x4 {
  double matrix[4][4];
  uint32_t summary;  // element bits only
};

// Single-precision copy for the display drivers; the word is the summary of
// the 4x3 record it was made from.
struct TvrM4x4F {
  float matrix[4][4];
  uint32_t summary;
};

// ---- summary and basic records ----
void tvrM4x3ComputeData(TvrM4x3 *m, TvrBoolean compute_scale, double scale);
void tvrM4x4ComputeData(TvrM4x4 *m);
void tvrM4x3Identity(TvrM4x3 *m);
void tvrM4x4Identity(TvrM4x4 *m);
void tvrM4x4FIdentity(TvrM4x4F *m);
void tvrM4x3Invalidate(TvrM4x3 *m);
TvrM4x4 *tvrM4x4Invalidate(TvrM4x4 *m);
void tvrM4x3ToM4x3(const TvrM4x3 *src, TvrM4x3 *dst);
void tvrM4x4ToM4x4(const TvrM4x4 *src, TvrM4x4 *dst);
double tvrM4x3Compute3x3Determinant(const TvrM4x3 *m);  // 0.0 for a bad summary

// ---- conversions (application matrices: plain 12 or 16 doubles) ----
// Accepts only a rotation times a uniform positive scale plus translation;
// 0 or TVR_STATUS_NOT_RIGID. A null m only validates.
int tvrAppM4x3ToM4x3(const double *app, TvrM4x3 *m);
// *out = a new getmem record (free with rlsmem), or null and
// TVR_STATUS_INVALID when the conversion refuses app.
int tvrM4x3CreateFromApp(const double *app, TvrM4x3 **out);
void tvrM4x3FromDoubles(const double *src, TvrM4x3 *m);
void tvrM4x3ToAppM4x3(const TvrM4x3 *m, double *out);
void tvrAppM4x4ToM4x4(TvrM4x4 *m, const double *src);
void tvrM4x4ToAppM4x4(const TvrM4x4 *m, double *out);
void tvrAppM4x4Copy(const double *src, double *dst);
void tvrM4x3ToM4x4(const TvrM4x3 *m43, TvrM4x4 *m44);
void tvrM4x3ToM4x4F(const TvrM4x3 *m43, TvrM4x4F *f);
void tvrM4x4ToM4x3(const TvrM4x4 *m44, TvrM4x3 *m43);

// ---- comparisons (1 for equal) ----
TvrBoolean tvrM4x3EqualsM4x3(const TvrM4x3 *m1, const TvrM4x3 *m2);
TvrBoolean tvrM4x4EqualsM4x4(const TvrM4x4 *m1, const TvrM4x4 *m2);

// ---- arithmetic ----
// out = a*b with fast paths from the summaries; out may be a or b, but not
// both (squaring in place is not supported).
void tvrM4x3MultM4x3(const TvrM4x3 *a, const TvrM4x3 *b, TvrM4x3 *out);
// out may be m; the inverse of a projection is marked unset.
void tvrM4x3Inverse(const TvrM4x3 *m, TvrM4x3 *out);
void tvrM4x3MultM4x4(const TvrM4x3 *a, const TvrM4x4 *b, TvrM4x4 *out);
void tvrM4x4MultM4x3(const TvrM4x4 *a, const TvrM4x3 *b, TvrM4x4 *out);
void tvrM4x4MultM4x4(const TvrM4x4 *a, const TvrM4x4 *b, TvrM4x4 *out);
// out = translation by p, then b; out may be b.
void tvrM4x4PreTranslate(const double *p, const TvrM4x4 *b, TvrM4x4 *out);
void tvrV1x3MultM4x3(const double *p, const TvrM4x3 *m, double *out);    // out may be p
void tvrDir1x3MultM4x3(const double *d, const TvrM4x3 *m, double *out);  // out may be d
void tvrPointfMultM4x3(const float *p, const TvrM4x3 *m, float *out);    // out may be p
// Column-vector product of m extended to 4x4 with v = (x, y, z, w).
void tvrM4x3MultV4x1(const TvrM4x3 *m, const double *v, double *out);
// Rectangles: (x0, x1, y0, y1) in, (x min, x max, y min, y max) out.
void tvrRectangleMultM4x3(const double *r, const TvrM4x3 *m, double *out);
void tvrV1x3MultM4x4ToV1x4(const double *p, const TvrM4x4 *m, double *out);
void tvrV1x3MultM4x4(const double *p, const TvrM4x4 *m, double *out);
void tvrV1x2MultM4x4(const double *p, const TvrM4x4 *m, double *out);
void tvrRectangleMultM4x4(const double *r, const TvrM4x4 *m, double *out);
// plane = (a, b, c, d) with unit (a, b, c).
void tvrM4x3MirrorPlane(const double *plane, TvrM4x3 *out);
void tvrM4x3ProjectOntoPlane(const double *direction, const double *plane, TvrM4x3 *out);

// Plain 4x4 products of mixed precision; out must not share storage with an
// operand. Return 0.
int tvri_fmatrix4_x_dmatrix4(const float *A, const double *B, double *out);
int tvri_fmatrix4_x_dmatrix4_f(const float *A, const double *B, float *out);
int fmatrix4_x_fmatrix4(const float *A, const float *B, float *out);
int tvri_dmatrix4_x_fmatrix4(const double *A, const float *B, double *out);
