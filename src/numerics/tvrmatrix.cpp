// Graphics matrix records: summary words, conversions, comparisons and the
// arithmetic that uses the summaries as fast paths.
#include "numerics/tvrmatrix.h"

#include <immintrin.h>

#include <atomic>
#include <cmath>
#include <cstring>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "numerics/tvrmatrix_int.h"
#include "numerics/vec.h"
#include "basictk/report/dbg_err.h"

namespace {
// Keeps with each matrix a summary word that has a bit for each element allowed to differ from the
// identity, plus flags for scale, reflection and projection on 4x3 records, and uses it to take
// shortcuts. Elements are stored first and the compute functions then derive the word; on a 4x3
// record they read the old word too, because reflection and projection are carried over from it.
// Products combine the words of both operands instead of inspecting every element again. The 4x3
// product reaches its AVX or plain build through one shared function pointer, settled on the first
// call. The float and double kernels at the end work on bare arrays without summaries.
constexpr uint32_t kReflectOrProject = TVR_SUMMARY_REFLECT | TVR_SUMMARY_PROJECT;

// Four bits a row for 4x3 records as well, so element (r, c) has the same bit in both layouts: (2,
// 2) is bit 10, (3, 0) is bit 12.
constexpr uint32_t bit(int r, int c) { return 1u << (4 * r + c); }
inline double ident(int r, int c) { return r == c ? 1.0 : 0.0; }

// Bad means that a bit outside the permitted set is present; no element is looked at.
bool bad_4x3(uint32_t s) { return (s & ~uint32_t(TVR_SUMMARY_VALID_4X3)) != 0; }
bool bad_4x4(uint32_t s) { return (s & ~uint32_t(TVR_SUMMARY_ELEMENTS_4X4)) != 0; }

// Callers return after this without computing, so their outputs keep what they held.
void report_bad(const char *name, const char *what, uint32_t s) {
  out_printf("%x\n", s);
  dbg_err_crash(name, "%s", what);
}

// True (after the report) when the 4x3 record's summary is bad.
bool check_4x3(const char *name, const TvrM4x3 *m, const char *what = "bad summary") {
  if (!bad_4x3(m->summary)) return false;
  report_bad(name, what, m->summary);
  return true;
}
bool check_4x4(const char *name, const TvrM4x4 *m, const char *what = "bad summary") {
  if (!bad_4x4(m->summary)) return false;
  report_bad(name, what, m->summary);
  return true;
}

// Exact comparison: a rounding error of one unit sets the bit, a NaN sets it too, and -0.0 counts
// as 0.
uint32_t element_bits_4x3(const double (*m)[3]) {
  uint32_t s = 0;
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 3; c++)
      if (m[r][c] != ident(r, c)) s |= bit(r, c);
  return s;
}

uint32_t diagonal_bits(const double (*m)[3]) {
  uint32_t s = 0;
  for (int r = 0; r < 3; r++)
    if (m[r][r] != 1.0) s |= bit(r, r);
  return s;
}

// Expansion along row 0. The sign tells a mirrored frame from a turned one, and for a uniform
// scale s the value is s cubed in size.
double det3(const double (*m)[3]) {
  return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
         m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
         m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// b's rows with column 3 = (0, 0, 0, 1).
void extend_4x3(const TvrM4x3 *m, double (*e)[4]) {
  for (int r = 0; r < 4; r++) {
    for (int c = 0; c < 3; c++) e[r][c] = m->matrix[r][c];
    e[r][3] = r == 3 ? 1.0 : 0.0;
  }
}

void mult4(const double (*a)[4], const double (*b)[4], double (*out)[4]) {
  // Collected in a local, so out may be either operand.
  double r[4][4];
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++)
      r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j] + a[i][3] * b[3][j];
  std::memcpy(out, r, sizeof r);
}

// Homogeneous divisor with the clamp of the row-vector transforms: 0 counts
// as positive.
double clamp_w(double w) {
  if (std::fabs(w) < 1e-9) return w < 0.0 ? -1e-9 : 1e-9;
  return w;
}

// A negative scale or a turn can exchange the ends of a range, so each pair is put back as low,
// high.
void order_rectangle(double X0, double X1, double Y0, double Y1, double *out) {
  out[0] = X0 < X1 ? X0 : X1;
  out[1] = X0 < X1 ? X1 : X0;
  out[2] = Y0 < Y1 ? Y0 : Y1;
  out[3] = Y0 < Y1 ? Y1 : Y0;
}

// Shared by both rectangle transforms; l(r, c) reads the linear part, t the translation.
template <typename L>
void rectangle_mult(const double *r, L l, double t0, double t1, double *out) {
  double X0, X1, Y0, Y1;
  if (l(1, 0) == 0.0) {
    X0 = r[0] * l(0, 0) + t0;
    X1 = r[1] * l(0, 0) + t0;
    Y0 = r[2] * l(1, 1) + t1;
    Y1 = r[3] * l(1, 1) + t1;
  } else {
    X0 = r[0] * l(0, 0) + r[2] * l(1, 0) + t0;
    X1 = r[1] * l(0, 0) + r[3] * l(1, 0) + t0;
    Y0 = r[0] * l(0, 1) + r[2] * l(1, 1) + t1;
    Y1 = r[1] * l(0, 1) + r[3] * l(1, 1) + t1;
  }
  order_rectangle(X0, X1, Y0, Y1, out);
}
}  // namespace

// ---------------------------------------------------------------- summary and records

void tvrM4x3ComputeData(TvrM4x3 *m, TvrBoolean compute_scale, double scale) {
  static const char kName[] = "tvrM4x3ComputeData";
  const uint32_t old = m->summary;
  if (check_4x3(kName, m)) return;
  if ((old & kReflectOrProject) == kReflectOrProject) {
    dbg_err_crash(kName, "cannot both reflect and project");
    return;
  }
  // Saved because scale is reset to 1 below, while a projection has to keep the one it came with.
  const double kept = m->scale;
  const uint32_t fresh = element_bits_4x3(m->matrix);
  m->summary = fresh;
  m->scale = 1.0;
  // Identity elements can neither reflect nor project, so an old flag contradicts them. The record
  // is left as a plain identity.
  if (fresh == 0) {
    if (old & kReflectOrProject)
      dbg_err_crash(kName, "conflict between original summary and new Identity summary");
    return;
  }
  const double d = det3(m->matrix);
  // A projection flattens space, so its determinant says nothing about scale; it is marked scaled
  // and keeps its former scale.
  if (old & TVR_SUMMARY_PROJECT) {
    m->summary = fresh | TVR_SUMMARY_PROJECT | TVR_SUMMARY_SCALE;
    m->scale = kept;
    return;
  }
  if (old & TVR_SUMMARY_REFLECT) {
    m->summary |= TVR_SUMMARY_REFLECT;
    // Doubles next to 1 lie about 1e-16 apart, so this tolerance accepts only an exact -1, as the
    // one below only an exact 1. A rotation whose determinant is off by rounding is therefore
    // recorded as scaled, with a scale near 1 when it is measured.
    if (std::fabs(d + 1.0) <= 1e-24) return;
  } else if (std::fabs(d - 1.0) <= 1e-24) {
    return;
  }
  m->summary |= TVR_SUMMARY_SCALE;
  // For a diagonal of 2, 2, 2 the determinant is 8, and row 0 has length 2. Measuring one row is
  // enough only because the scale is uniform.
  m->scale = compute_scale ? vector_length(m->matrix[0]) : scale;
}

// Needs no former summary: a 4x4 record carries element bits only, without scale or flags.
void tvrM4x4ComputeData(TvrM4x4 *m) {
  uint32_t s = 0;
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++)
      if (m->matrix[r][c] != ident(r, c)) s |= bit(r, c);
  m->summary = s;
}

void tvrM4x3Identity(TvrM4x3 *m) {
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 3; c++) m->matrix[r][c] = ident(r, c);
  m->scale = 1.0;
  m->summary = 0;
}

void tvrM4x4Identity(TvrM4x4 *m) {
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++) m->matrix[r][c] = ident(r, c);
  m->summary = 0;
}

void tvrM4x4FIdentity(TvrM4x4F *m) {
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++) m->matrix[r][c] = float(ident(r, c));
  m->summary = 0;
}

// Touches the summary alone; the elements and the scale stay, but the comparisons treat the record
// as equal to nothing.
void tvrM4x3Invalidate(TvrM4x3 *m) { m->summary = TVR_SUMMARY_UNSET; }

TvrM4x4 *tvrM4x4Invalidate(TvrM4x4 *m) {
  m->summary = TVR_SUMMARY_UNSET;
  return m;
}

void tvrM4x3ToM4x3(const TvrM4x3 *src, TvrM4x3 *dst) {
  // A bad source is reported and dst stays unchanged, whereas the 4x4 copy below passes on
  // whatever summary it finds.
  if (check_4x3("tvrM4x3ToM4x3", src)) return;
  if (src != dst) std::memmove(dst, src, sizeof *dst);
}

void tvrM4x4ToM4x4(const TvrM4x4 *src, TvrM4x4 *dst) {
  if (src != dst) std::memmove(dst, src, sizeof *dst);
}

double tvrM4x3Compute3x3Determinant(const TvrM4x3 *m) {
  if (check_4x3("tvrM4x3Compute3x3Determinant", m)) return 0.0;
  return det3(m->matrix);
}

// ---------------------------------------------------------------- conversions

int tvrAppM4x3ToM4x3(const double *app, TvrM4x3 *m) {
  static const char kName[] = "tvrAppM4x3ToM4x3";
  TvrM4x3 t;
  std::memcpy(t.matrix, app, sizeof t.matrix);
  const double(*e)[3] = t.matrix;
  if (det3(e) < 0.0) {
    dbg_err_warn(kName, "Negative determinant! Transform rejected");
    return TVR_STATUS_NOT_RIGID;
  }
  // Squared row lengths: all three must be nonzero and agree with one another, which makes the
  // scale uniform.
  const double q0 = dot_product(e[0], e[0]), q1 = dot_product(e[1], e[1]),
               q2 = dot_product(e[2], e[2]);
  if (q0 < 1e-14 || q1 < 1e-14 || q2 < 1e-14) return TVR_STATUS_NOT_RIGID;
  const double row0 = std::fabs(e[0][0]) + std::fabs(e[0][1]) + std::fabs(e[0][2]);
  // The tolerance grows with the size of row 0: for the row (1, 0, 0) it is 4e-8, and 2e-8 for the
  // dot products below.
  const double T = row0 * 4 * 1e-8;
  if (std::fabs(q1 - q0) > T || std::fabs(q2 - q1) > T || std::fabs(q2 - q0) > T) {
    dbg_err_warn(kName, "Diagonal elements differ! Transform rejected");
    return TVR_STATUS_NOT_RIGID;
  }
  const double T2 = row0 * 2 * 1e-8;
  if (std::fabs(dot_product(e[0], e[1])) > T2 || std::fabs(dot_product(e[0], e[2])) > T2 ||
      std::fabs(dot_product(e[1], e[2])) > T2) {
    dbg_err_warn(kName, "off-diagonal element too large! Transform rejected");
    return TVR_STATUS_NOT_RIGID;
  }
  if (!m) return TVR_STATUS_OK;
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 3; c++)
      if (std::fabs(t.matrix[r][c] - ident(r, c)) <= 1e-8) t.matrix[r][c] = ident(r, c);
  // The local record starts uninitialised, and tvrM4x3ComputeData reads the old summary, so it
  // must be cleared before the call.
  t.summary = 0;
  t.scale = 1.0;
  tvrM4x3ComputeData(&t, 1, 0.0);
  *m = t;
  return TVR_STATUS_OK;
}

// On success the caller owns the new record. Any rejection frees it, leaves *out null and is
// returned as TVR_STATUS_INVALID, whatever the inner status was.
int tvrM4x3CreateFromApp(const double *app, TvrM4x3 **out) {
  *out = nullptr;
  TvrM4x3 *m = static_cast<TvrM4x3 *>(getmem(sizeof(TvrM4x3)));
  if (tvrAppM4x3ToM4x3(app, m) != TVR_STATUS_OK) {
    rlsmem_and_null(&m);
    return TVR_STATUS_INVALID;
  }
  *out = m;
  return TVR_STATUS_OK;
}

void tvrM4x3FromDoubles(const double *src, TvrM4x3 *m) {
  std::memmove(m->matrix, src, sizeof m->matrix);
  // Drops reflect and project flags left from an earlier use of the record. The elements
  // themselves are taken without the checks of tvrAppM4x3ToM4x3.
  m->summary = 0;
  tvrM4x3ComputeData(m, 1, 0.0);
}

void tvrM4x3ToAppM4x3(const TvrM4x3 *m, double *out) {
  static const char kName[] = "tvrM4x3ToAppM4x3";
  if (check_4x3(kName, m)) return;
  // A bare array has no place for the flags, so such a matrix is refused and out stays as it was.
  if (m->summary & kReflectOrProject) {
    dbg_err_crash(kName, "Must not request matrix that reflects or projects");
    return;
  }
  std::memmove(out, m->matrix, sizeof m->matrix);
}

void tvrAppM4x4ToM4x4(TvrM4x4 *m, const double *src) {
  std::memmove(m->matrix, src, sizeof m->matrix);
  tvrM4x4ComputeData(m);
}

void tvrM4x4ToAppM4x4(const TvrM4x4 *m, double *out) {
  std::memmove(out, m->matrix, sizeof m->matrix);
}

void tvrAppM4x4Copy(const double *src, double *dst) {
  if (src != dst) std::memmove(dst, src, 16 * sizeof(double));
}

void tvrM4x3ToM4x4(const TvrM4x3 *m43, TvrM4x4 *m44) {
  if (check_4x3("tvrM4x3ToM4x4", m43)) return;
  extend_4x3(m43, m44->matrix);
  // Recomputed rather than copied, because scale, reflect and project flags do not belong in a 4x4
  // summary.
  tvrM4x4ComputeData(m44);
}

void tvrM4x3ToM4x4F(const TvrM4x3 *m43, TvrM4x4F *f) {
  if (check_4x3("tvrM4x3ToM4x4F", m43)) return;
  for (int r = 0; r < 4; r++) {
    for (int c = 0; c < 3; c++) f->matrix[r][c] = float(m43->matrix[r][c]);
    f->matrix[r][3] = r == 3 ? 1.0f : 0.0f;
  }
  // Taken over from the double record, flags included. An element such as 1 + 1e-12 becomes
  // exactly 1 as a float and still has its bit set.
  f->summary = m43->summary;
}

void tvrM4x4ToM4x3(const TvrM4x4 *m44, TvrM4x3 *m43) {
  // Column 3 is left out without being examined; the remaining twelve elements must pass the
  // checks of tvrAppM4x3ToM4x3.
  double app[12];
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 3; c++) app[3 * r + c] = m44->matrix[r][c];
  if (tvrAppM4x3ToM4x3(app, m43) != TVR_STATUS_OK)
    dbg_err_crash("tvrM4x4ToM4x3", "4x4 does not conform to requirements");
}

// ---------------------------------------------------------------- comparisons

TvrBoolean tvrM4x3EqualsM4x3(const TvrM4x3 *m1, const TvrM4x3 *m2) {
  static const char kName[] = "tvrM4x3EqualsM4x3";
  const uint32_t s1 = m1->summary, s2 = m2->summary;
  // An unset summary is not reported here; it just makes the records unequal below, even when both
  // are unset.
  if (bad_4x3(s1) && s1 != TVR_SUMMARY_UNSET) {
    report_bad(kName, "bad m1 summary", s1);
    return 0;
  }
  if (bad_4x3(s2) && s2 != TVR_SUMMARY_UNSET) {
    report_bad(kName, "bad m2 summary", s2);
    return 0;
  }
  if (s1 == TVR_SUMMARY_UNSET || s2 == TVR_SUMMARY_UNSET) return 0;
  if (s1 != s2) return 0;
  // With summary 0 both are the identity, so the elements need no comparison. Differing scales
  // then mean an inconsistent record and are reported.
  if (s1 == 0) {
    if (m1->scale == m2->scale) return 1;
    out_printf("m1 scale = %f\n", m1->scale);
    out_printf("m2 scale = %f\n", m2->scale);
    dbg_err_crash(kName, "scales do not match");
    return 0;
  }
  if (m1->scale != m2->scale) return 0;
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 3; c++)
      if (m1->matrix[r][c] != m2->matrix[r][c]) return 0;
  return 1;
}

TvrBoolean tvrM4x4EqualsM4x4(const TvrM4x4 *m1, const TvrM4x4 *m2) {
  static const char kName[] = "tvrM4x4EqualsM4x4";
  // Comes before the checks so that an unset record is quietly unequal and not reported.
  if (m1->summary == TVR_SUMMARY_UNSET || m2->summary == TVR_SUMMARY_UNSET) return 0;
  if (check_4x4(kName, m1, "bad m1 summary") || check_4x4(kName, m2, "bad m2 summary")) return 0;
  if (m1->summary != m2->summary) return 0;
  if (m1->summary == 0) return 1;
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++)
      if (m1->matrix[r][c] != m2->matrix[r][c]) return 0;
  return 1;
}

// ---------------------------------------------------------------- products

namespace {
// The general product of the linear parts and translation rows with whole
// rows in one four-wide register (the fourth lane spare): the same products
// and sums, in the same order, as element by element, and no fused
// multiply-add, so the same numbers. Every input is read before the first
// store (out may be a); a row's spare lane lands on the next row's first
// element before that row is stored. Returns the diagonal bits of the
// result, compared in the registers rather than read back.
[[gnu::target("avx")]] inline uint32_t product_wide(const double (*A)[3], const double (*B)[3], bool shift,
                                                    double (*O)[3]) {
  // The fourth lane of these loads is the first element of the next row; it is carried along and
  // never becomes part of the result.
  const __m256d b0 = _mm256_loadu_pd(B[0]), b1 = _mm256_loadu_pd(B[1]), b2 = _mm256_loadu_pd(B[2]);
  // A four-wide load of row 3 would run past the twelve doubles, so it is put together from a pair
  // and a single.
  const __m256d b3 = _mm256_set_m128d(_mm_load_sd(&B[3][2]), _mm_loadu_pd(B[3]));
  __m256d r[4];
  for (int i = 0; i < 4; i++)
    r[i] = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_broadcast_sd(&A[i][0]), b0),
                                       _mm256_mul_pd(_mm256_broadcast_sd(&A[i][1]), b1)),
                         _mm256_mul_pd(_mm256_broadcast_sd(&A[i][2]), b2));
  // Without a translation in a, row 3 of the product is just b's, and the computed r[3] is
  // dropped.
  const __m256d r3 = shift ? _mm256_add_pd(r[3], b3) : b3;
  for (int i = 0; i < 3; i++) _mm256_storeu_pd(O[i], r[i]);
  _mm_storeu_pd(O[3], _mm256_castpd256_pd128(r3));
  _mm_store_sd(&O[3][2], _mm256_extractf128_pd(r3, 1));
  // Not equal or unordered, as the element compare: a NaN differs.
  const __m256d diag = _mm256_blend_pd(_mm256_blend_pd(r[0], r[1], 0x2), r[2], 0x4);
  static constexpr uint32_t d0 = bit(0, 0), d1 = bit(1, 1), d2 = bit(2, 2);
  static constexpr uint16_t kDiagonalBits[8] = {0,       d0,      d1,      d1 | d0,
                                                d2,      d2 | d0, d2 | d1, d2 | d1 | d0};
  // The compare mask has one bit per lane and & 7 removes the spare one. Lanes 0 and 2 differing
  // from 1 give index 5, which is d2 | d0.
  return kDiagonalBits[_mm256_movemask_pd(_mm256_cmp_pd(diag, _mm256_set1_pd(1.0), _CMP_NEQ_UQ)) & 7];
}

// The reports of a refused product, kept out of the paths that compute.
[[gnu::cold, gnu::noinline]] void refuse_product(uint32_t as, uint32_t bs) {
  static const char kName[] = "tvrM4x3MultM4x3";
  const bool bad_a = bad_4x3(as), bad_b = bad_4x3(bs);
  if (bad_a) report_bad(kName, "bad m1 summary", as);
  if (bad_b) report_bad(kName, "bad m2 summary", bs);
  if (!bad_a && !bad_b) dbg_err_crash(kName, "illegal to combine reflection with projection");
}

// Scale and translation bits of a product; *scale gets its scale (the
// general ending replaces it for a projection).
inline uint32_t product_bits(uint32_t as, uint32_t bs, double ascale, double bscale, double *scale) {
  uint32_t S = 0;
  *scale = 1.0;
  const bool a_sc = as & TVR_SUMMARY_SCALE, b_sc = bs & TVR_SUMMARY_SCALE;
  // Scales that cancel leave no scale bit: 2 times 0.5 gives 1, and the product counts as
  // unscaled.
  if (a_sc && b_sc) {
    *scale = ascale * bscale;
    if (*scale != 1.0) S = TVR_SUMMARY_SCALE;
  } else if (a_sc || b_sc) {
    *scale = a_sc ? ascale : bscale;
    S = TVR_SUMMARY_SCALE;
  }
  // When a translates, the sum could differ from zero in any column, so all translation bits are
  // set without looking. Otherwise row 3 is b's own and its bits carry over exactly.
  return S | ((as & TVR_SUMMARY_TRANSLATION) ? uint32_t(TVR_SUMMARY_TRANSLATION)
                                             : (bs & TVR_SUMMARY_TRANSLATION));
}

// Every path but the identity copies and the four-wide general product,
// element by element; both builds share it.
void product_paths(const TvrM4x3 *a, const TvrM4x3 *b, TvrM4x3 *out) {
  const uint32_t as = a->summary, bs = b->summary;
  // The caller has refused these flags on both sides at once, so at most one operand contributes
  // here.
  const uint32_t RP = (as | bs) & kReflectOrProject;
  const double ascale = a->scale, bscale = b->scale;
  double scale;
  const uint32_t S = product_bits(as, bs, ascale, bscale, &scale);
  const double(*A)[3] = a->matrix;
  const double(*B)[3] = b->matrix;
  const bool a_ident = !(as & TVR_SUMMARY_LINEAR), a_diag = !(as & TVR_SUMMARY_OFF_DIAGONAL);
  const bool b_ident = !(bs & TVR_SUMMARY_LINEAR), b_diag = !(bs & TVR_SUMMARY_OFF_DIAGONAL);
  double(*O)[3] = out->matrix;
  double lin[3][3];

  if (out == b) {
    // In place on b the translation must come first: it needs b's linear part, which the steps
    // below overwrite. Row 3 already holds b's translation, so only a's share is added.
    if (as & TVR_SUMMARY_TRANSLATION) {
      double t[3];
      for (int c = 0; c < 3; c++) {
        if (b_ident)
          t[c] = A[3][c];
        else if (b_diag)
          t[c] = A[3][c] * B[c][c];
        else
          t[c] = A[3][0] * B[0][c] + A[3][1] * B[1][c] + A[3][2] * B[2][c];
      }
      for (int c = 0; c < 3; c++) O[3][c] += t[c];
    }
    out->scale = scale;
    if (a_ident) {
      out->summary = RP | S | (bs & TVR_SUMMARY_LINEAR);
      return;
    }
    // A diagonal a only scales b's rows, which cannot make a zero off-diagonal element nonzero, so
    // b's off-diagonal bits remain valid.
    if (a_diag) {
      for (int r = 0; r < 3; r++) {
        const double d = A[r][r];
        for (int c = 0; c < 3; c++) O[r][c] *= d;
      }
      out->summary = RP | S | diagonal_bits(O) | (bs & TVR_SUMMARY_OFF_DIAGONAL);
      return;
    }
    if (b_ident) {
      for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) O[r][c] = A[r][c];
      out->summary = RP | S | (as & TVR_SUMMARY_LINEAR);
      return;
    }
    // Built aside in lin, because each element needs a whole column of b, which is also the
    // output.
    for (int r = 0; r < 3; r++)
      for (int c = 0; c < 3; c++)
        lin[r][c] = b_diag ? A[r][c] * B[c][c]
                           : A[r][0] * B[0][c] + A[r][1] * B[1][c] + A[r][2] * B[2][c];
  } else {
    // All three sums are finished before row 3 is stored, since out may be a and they read a's row
    // 3.
    double t[3];
    for (int c = 0; c < 3; c++)
      t[c] = (as & TVR_SUMMARY_TRANSLATION)
                 ? A[3][0] * B[0][c] + A[3][1] * B[1][c] + A[3][2] * B[2][c] + B[3][c]
                 : B[3][c];
    for (int c = 0; c < 3; c++) O[3][c] = t[c];
    out->scale = scale;
    if (a_ident) {
      for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) O[r][c] = B[r][c];
      out->summary = RP | S | (bs & TVR_SUMMARY_LINEAR);
      return;
    }
    if (a_diag) {
      // Read the diagonal element first: in place (out is a) the row's own
      // product overwrites it before the rest of the row is scaled.
      for (int r = 0; r < 3; r++) {
        const double d = A[r][r];
        for (int c = 0; c < 3; c++) O[r][c] = d * B[r][c];
      }
      out->summary = RP | S | diagonal_bits(O) | (bs & TVR_SUMMARY_OFF_DIAGONAL);
      return;
    }
    for (int r = 0; r < 3; r++)
      for (int c = 0; c < 3; c++)
        lin[r][c] = A[r][0] * B[0][c] + A[r][1] * B[1][c] + A[r][2] * B[2][c];
  }
  // General ending.
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) O[r][c] = lin[r][c];
  // The off-diagonal bits are all set without a test, so a set bit there means the element may be
  // nonzero, not that it is.
  out->summary = RP | S | diagonal_bits(O) | TVR_SUMMARY_OFF_DIAGONAL;
  if (RP & TVR_SUMMARY_PROJECT) out->scale = ascale * bscale;
}

// The product, built once with the four-wide general path and once without.
// The refusals and that path come first, before any other branch.
template <bool Wide>
[[gnu::always_inline]] inline void product(const TvrM4x3 *a, const TvrM4x3 *b, TvrM4x3 *out) {
  const uint32_t as = a->summary, bs = b->summary;
  // One test of both words for every refusal: a bad summary, or reflection
  // or projection on both sides.
  const uint32_t both_rp = (as & kReflectOrProject) ? bs & kReflectOrProject : 0;
  if (((as | bs) & ~uint32_t(TVR_SUMMARY_VALID_4X3)) | both_rp) {
    refuse_product(as, bs);
    return;
  }
  if constexpr (Wide) {
    // A full linear part times anything but the identity, out not b: the
    // general product, each element written once.
    if ((as & TVR_SUMMARY_OFF_DIAGONAL) && bs != 0 && out != b) {
      const uint32_t RP = (as | bs) & kReflectOrProject;
      // Read before anything is stored, because out may be a.
      const double ascale = a->scale, bscale = b->scale;
      double scale;
      const uint32_t S = product_bits(as, bs, ascale, bscale, &scale);
      const uint32_t D = product_wide(a->matrix, b->matrix, as & TVR_SUMMARY_TRANSLATION, out->matrix);
      out->scale = RP & TVR_SUMMARY_PROJECT ? ascale * bscale : scale;
      out->summary = RP | S | D | TVR_SUMMARY_OFF_DIAGONAL;
      return;
    }
  }
  // Summary 0 is the identity, so the other record is copied whole, with its scale and summary.
  if (as == 0) {
    if (out != b) *out = *b;
    return;
  }
  if (bs == 0) {
    if (out != a) *out = *a;
    return;
  }
  product_paths(a, b, out);
}

// The shared body is inlined here, so its AVX instructions end up only in a function that have_avx
// guards.
[[gnu::target("avx")]] void product_avx(const TvrM4x3 *a, const TvrM4x3 *b, TvrM4x3 *out) {
  product<true>(a, b, out);
}
void product_plain(const TvrM4x3 *a, const TvrM4x3 *b, TvrM4x3 *out) { product<false>(a, b, out); }

// The init call makes the query valid even while static objects are still being constructed.
bool have_avx() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx");
}

using ProductFn = void (*)(const TvrM4x3 *, const TvrM4x3 *, TvrM4x3 *);
void resolve_product(const TvrM4x3 *a, const TvrM4x3 *b, TvrM4x3 *out);
// The build this processor runs, chosen by the first call (no start-up
// order to rely on); every later call jumps straight to it.
std::atomic<ProductFn> g_product{resolve_product};
void resolve_product(const TvrM4x3 *a, const TvrM4x3 *b, TvrM4x3 *out) {
  const ProductFn f = have_avx() ? product_avx : product_plain;
  // Threads racing through the first call store the same pointer, and nothing else is published
  // with it, so relaxed order is enough.
  g_product.store(f, std::memory_order_relaxed);
  f(a, b, out);
}
}  // namespace

void tvrM4x3MultM4x3(const TvrM4x3 *a, const TvrM4x3 *b, TvrM4x3 *out) {
  g_product.load(std::memory_order_relaxed)(a, b, out);
}

// Runs the plain build whatever the processor offers, so its results can be set beside those of
// the wide one.
void tvri_m4x3_mult_plain(const TvrM4x3 *a, const TvrM4x3 *b, TvrM4x3 *out) { product_plain(a, b, out); }

bool tvri_m4x3_mult_wide(const TvrM4x3 *a, const TvrM4x3 *b, TvrM4x3 *out) {
  // Without AVX the result is false and out is untouched.
  if (!have_avx()) return false;
  product_avx(a, b, out);
  return true;
}

void tvrM4x3Inverse(const TvrM4x3 *m, TvrM4x3 *out) {
  static const char kName[] = "tvrM4x3Inverse";
  if (check_4x3(kName, m)) return;
  const uint32_t ms = m->summary;
  const double(*M)[3] = m->matrix;
  // The translation is copied and the linear part built in L, so out may be m.
  const double t[3] = {M[3][0], M[3][1], M[3][2]};
  double L[3][3];
  uint32_t summary;
  double scale;
  // A projection has lost a dimension and cannot be undone. The result is marked unset and its
  // elements are not written.
  if (ms & TVR_SUMMARY_PROJECT) {
    out->summary = TVR_SUMMARY_UNSET;
    out->scale = 1.0;
    return;
  }
  if (ms & TVR_SUMMARY_REFLECT) {
    const double d = det3(M);
    if (d == 0.0) {
      // No inverse exists: mark the result unset as for a projection.
      out->summary = TVR_SUMMARY_UNSET;
      out->scale = 1.0;
      return;
    }
    // A reflected matrix is inverted in full, as the transposed cofactors divided by the
    // determinant.
    L[0][0] = (M[1][1] * M[2][2] - M[1][2] * M[2][1]) / d;
    L[0][1] = (M[0][2] * M[2][1] - M[0][1] * M[2][2]) / d;
    L[0][2] = (M[0][1] * M[1][2] - M[0][2] * M[1][1]) / d;
    L[1][0] = (M[1][2] * M[2][0] - M[1][0] * M[2][2]) / d;
    L[1][1] = (M[0][0] * M[2][2] - M[0][2] * M[2][0]) / d;
    L[1][2] = (M[0][2] * M[1][0] - M[0][0] * M[1][2]) / d;
    L[2][0] = (M[1][0] * M[2][1] - M[1][1] * M[2][0]) / d;
    L[2][1] = (M[0][1] * M[2][0] - M[0][0] * M[2][1]) / d;
    L[2][2] = (M[0][0] * M[1][1] - M[0][1] * M[1][0]) / d;
    scale = 1.0 / m->scale;
    summary = (ms & (TVR_SUMMARY_SCALE | TVR_SUMMARY_REFLECT)) | diagonal_bits(L);
  } else {
    summary = ms & (TVR_SUMMARY_SCALE | TVR_SUMMARY_DIAGONAL);
    if (ms & TVR_SUMMARY_SCALE) {
      const double s = m->scale, s2 = s * s;
      scale = 1.0 / s;
      for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) L[r][c] = M[c][r] / s2;
    } else {
      scale = 1.0;
      for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) L[r][c] = M[c][r];
    }
  }
  double(*O)[3] = out->matrix;
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) O[r][c] = L[r][c];
  // The inverse translation is the negated old one passed through the inverse linear part.
  for (int c = 0; c < 3; c++) O[3][c] = -(t[0] * L[0][c] + t[1] * L[1][c] + t[2] * L[2][c]);
  // Off-diagonal and translation bits are read from the finished elements; a -0.0 from the
  // negation above sets none.
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 3; c++)
      if (r != c && O[r][c] != 0.0) summary |= bit(r, c);
  out->summary = summary;
  out->scale = scale;
}

void tvrM4x3MultM4x4(const TvrM4x3 *a, const TvrM4x4 *b, TvrM4x4 *out) {
  static const char kName[] = "tvrM4x3MultM4x4";
  // Both checks run before the decision, so two bad operands give two reports.
  const bool bad_a = check_4x3(kName, a), bad_b = check_4x4(kName, b);
  if (bad_a || bad_b) return;
  double e[4][4];
  extend_4x3(a, e);
  mult4(e, b->matrix, out->matrix);
  tvrM4x4ComputeData(out);
}

void tvrM4x4MultM4x3(const TvrM4x4 *a, const TvrM4x3 *b, TvrM4x4 *out) {
  static const char kName[] = "tvrM4x4MultM4x3";
  const bool bad_a = check_4x4(kName, a), bad_b = check_4x3(kName, b);
  if (bad_a || bad_b) return;
  double e[4][4];
  extend_4x3(b, e);
  mult4(a->matrix, e, out->matrix);
  tvrM4x4ComputeData(out);
}

void tvrM4x4MultM4x4(const TvrM4x4 *a, const TvrM4x4 *b, TvrM4x4 *out) {
  mult4(a->matrix, b->matrix, out->matrix);
  tvrM4x4ComputeData(out);
}

// For an affine b this is a translation by p followed by b. Only the first three elements of row 3
// change, so no full product is needed.
void tvrM4x4PreTranslate(const double *p, const TvrM4x4 *b, TvrM4x4 *out) {
  const double(*B)[4] = b->matrix;
  double row[3];
  // Worked out before the copy, from b's unchanged row 3, since out may be b.
  for (int c = 0; c < 3; c++) row[c] = p[0] * B[0][c] + p[1] * B[1][c] + p[2] * B[2][c] + B[3][c];
  if (out != b) *out = *b;
  for (int c = 0; c < 3; c++) out->matrix[3][c] = row[c];
  tvrM4x4ComputeData(out);
}

// ---------------------------------------------------------------- points

void tvrV1x3MultM4x3(const double *p, const TvrM4x3 *m, double *out) {
  if (check_4x3("tvrV1x3MultM4x3", m)) return;
  const double(*M)[3] = m->matrix;
  const double x = p[0], y = p[1], z = p[2];
  for (int c = 0; c < 3; c++) out[c] = x * M[0][c] + y * M[1][c] + z * M[2][c] + M[3][c];
}

// A direction takes the linear part without the translation; its length is scaled along and not
// normalised.
void tvrDir1x3MultM4x3(const double *d, const TvrM4x3 *m, double *out) {
  if (check_4x3("tvrDir1x3MultM4x3", m)) return;
  const double(*M)[3] = m->matrix;
  const double x = d[0], y = d[1], z = d[2];
  for (int c = 0; c < 3; c++) out[c] = x * M[0][c] + y * M[1][c] + z * M[2][c];
}

void tvrPointfMultM4x3(const float *p, const TvrM4x3 *m, float *out) {
  if (check_4x3("tvrPointfMultM4x3", m)) return;
  // The matrix is rounded to float before use, so the coefficients themselves have single
  // precision, not just the result.
  float M[4][3];
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 3; c++) M[r][c] = float(m->matrix[r][c]);
  const float x = p[0], y = p[1], z = p[2];
  for (int c = 0; c < 3; c++) out[c] = x * M[0][c] + y * M[1][c] + z * M[2][c] + M[3][c];
}

// Multiplies by a column vector, with (0, 0, 0, 1) as the missing column 3. This carries a plane
// back through m: for a translation by (0, 0, 5), the plane (0, 0, 1, -5) becomes (0, 0, 1, 0).
void tvrM4x3MultV4x1(const TvrM4x3 *m, const double *v, double *out) {
  if (check_4x3("tvrM4x3MultV4x1", m)) return;
  const double(*M)[3] = m->matrix;
  const double x = v[0], y = v[1], z = v[2], w = v[3];
  double r[4];
  for (int i = 0; i < 3; i++) r[i] = M[i][0] * x + M[i][1] * y + M[i][2] * z;
  r[3] = M[3][0] * x + M[3][1] * y + M[3][2] * z + w;
  std::memcpy(out, r, sizeof r);
}

void tvrRectangleMultM4x3(const double *r, const TvrM4x3 *m, double *out) {
  if (check_4x3("tvrRectangleMultM4x3", m)) return;
  const double(*M)[3] = m->matrix;
  rectangle_mult(r, [M](int i, int j) { return M[i][j]; }, M[3][0], M[3][1], out);
}

// Leaves the homogeneous divisor in out[3] and does not divide; tvrV1x3MultM4x4 does.
void tvrV1x3MultM4x4ToV1x4(const double *p, const TvrM4x4 *m, double *out) {
  const double(*M)[4] = m->matrix;
  const double x = p[0], y = p[1], z = p[2];
  for (int c = 0; c < 4; c++) out[c] = x * M[0][c] + y * M[1][c] + z * M[2][c] + M[3][c];
}

void tvrV1x3MultM4x4(const double *p, const TvrM4x4 *m, double *out) {
  const double(*M)[4] = m->matrix;
  const double x = p[0], y = p[1], z = p[2];
  double r[3];
  for (int c = 0; c < 3; c++) r[c] = x * M[0][c] + y * M[1][c] + z * M[2][c] + M[3][c];
  // Division happens only if w depends on the point. A value in M[3][3] alone does not trigger it.
  if (M[0][3] != 0.0 || M[1][3] != 0.0 || M[2][3] != 0.0) {
    const double w = clamp_w(x * M[0][3] + y * M[1][3] + z * M[2][3] + M[3][3]);
    for (double &v : r) v /= w;
  }
  out[0] = r[0];
  out[1] = r[1];
  out[2] = r[2];
}

void tvrV1x2MultM4x4(const double *p, const TvrM4x4 *m, double *out) {
  // The point lies in the plane z = 0, and the resulting z is dropped after the division.
  const double q[3] = {p[0], p[1], 0.0};
  double r[3];
  tvrV1x3MultM4x4(q, m, r);
  out[0] = r[0];
  out[1] = r[1];
}

// Uses the x and y parts of the linear block and the translation; no homogeneous division takes
// place.
void tvrRectangleMultM4x4(const double *r, const TvrM4x4 *m, double *out) {
  const double(*M)[4] = m->matrix;
  rectangle_mult(r, [M](int i, int j) { return M[i][j]; }, M[3][0], M[3][1], out);
}

// ---------------------------------------------------------------- builders

void tvrM4x3MirrorPlane(const double *plane, TvrM4x3 *out) {
  tvrM4x3Identity(out);
  // The flag is set here and the element bits are added as elements are stored, so
  // tvrM4x3ComputeData is not needed.
  out->summary = TVR_SUMMARY_REFLECT;
  const double n[4] = {plane[0], plane[1], plane[2], plane[3]};
  double(*O)[3] = out->matrix;
  for (int i = 0; i < 3; i++) {
    if (n[i] == 0.0) continue;
    O[i][i] = 1.0 - 2.0 * n[i] * n[i];
    out->summary |= bit(i, i);
    // The linear part is symmetric, so each pair is computed once and stored twice; zero
    // components are skipped and their bits stay clear.
    for (int j = i + 1; j < 3; j++) {
      if (n[j] == 0.0) continue;
      O[i][j] = O[j][i] = -2.0 * n[i] * n[j];
      out->summary |= bit(i, j) | bit(j, i);
    }
    if (n[3] != 0.0) {
      O[3][i] = -2.0 * n[i] * n[3];
      out->summary |= bit(3, i);
    }
  }
}

// Moves each point along direction until it meets the plane. Dividing by s makes the length of
// direction irrelevant. With direction (0, 0, -1) and plane (0, 0, 1, -5), s is -1, M[2][2]
// becomes 0 and M[3][2] becomes 5, so every z ends at 5.
void tvrM4x3ProjectOntoPlane(const double *direction, const double *plane, TvrM4x3 *out) {
  const double s = plane[0] * direction[0] + plane[1] * direction[1] + plane[2] * direction[2];
  if (s == 0.0 || !std::isfinite(s)) {
    // A direction parallel to the plane meets it nowhere: refuse.
    dbg_err_crash("tvrM4x3ProjectOntoPlane", "direction parallel to plane");
    return;
  }
  tvrM4x3Identity(out);
  // Must be set before tvrM4x3ComputeData, which takes the projection from the old summary and
  // then keeps the scale 1 of the identity.
  out->summary = TVR_SUMMARY_PROJECT;
  for (int r = 0; r < 4; r++)
    for (int k = 0; k < 3; k++) out->matrix[r][k] -= plane[r] * direction[k] / s;
  tvrM4x3ComputeData(out, 0, 1.0);
}

// ---------------------------------------------------------------- plain kernels

namespace {
// Looks at the first three elements of column 3 only; the affine paths then take element 15 as 1.
template <typename T>
bool affine(const T *m) {
  return m[3] == 0 && m[7] == 0 && m[11] == 0;
}

// r = A*B with the affine fast path when both operands are affine.
template <typename TA, typename TB>
void kernel(const TA *A, const TB *B, double *r) {
  if (affine(A) && affine(B)) {
    // Sums are formed in double even for float operands. r must not overlap A or B, as it is
    // written while they are still read.
    for (int i = 0; i < 4; i++) {
      for (int j = 0; j < 3; j++)
        r[4 * i + j] = double(A[4 * i]) * B[j] + double(A[4 * i + 1]) * B[4 + j] +
                       double(A[4 * i + 2]) * B[8 + j] + (i == 3 ? double(B[12 + j]) : 0.0);
      r[4 * i + 3] = i == 3 ? 1.0 : 0.0;
    }
    return;
  }
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) {
      double s = 0.0;
      for (int k = 0; k < 4; k++) s += double(A[4 * i + k]) * B[4 * k + j];
      r[4 * i + j] = s;
    }
}

// Narrowing to float happens only here, once per element, after the whole product is known.
template <typename T>
void store(const double *r, T *out) {
  for (int i = 0; i < 16; i++) out[i] = T(r[i]);
}
}  // namespace

namespace {
// The shared body of the three kernels with the plain affine rule; the
// product is computed into a local, so a shared output still gets it.
template <typename TA, typename TB, typename TO>
int plain_product(const char *name, const TA *A, const TB *B, TO *out, const void *watched) {
  if (static_cast<const void *>(out) == watched) dbg_err_crash(name, "illegal input");
  double r[16];
  kernel(A, B, r);
  store(r, out);
  return 0;
}
}  // namespace

int tvri_fmatrix4_x_dmatrix4(const float *A, const double *B, double *out) {
  return plain_product("tvri_fmatrix4_x_dmatrix4", A, B, out, B);
}

// Only an output equal to B is reported; one equal to A passes without a report and gets the right
// product.
int fmatrix4_x_fmatrix4(const float *A, const float *B, float *out) {
  return plain_product("fmatrix4_x_fmatrix4", A, B, out, B);
}

int tvri_dmatrix4_x_fmatrix4(const double *A, const float *B, double *out) {
  return plain_product("tvri_dmatrix4_x_fmatrix4", A, B, out, A);
}

int tvri_fmatrix4_x_dmatrix4_f(const float *A, const double *B, float *out) {
  if (static_cast<const void *>(out) == A)
    dbg_err_crash("tvri_fmatrix4_x_dmatrix4_f", "illegal input");
  const bool a_aff = affine(A), b_aff = affine(B);
  double r[16];
  // Both affine or both projective: the shared kernel chooses the path. The two mixed cases below
  // each have their own sums.
  if (a_aff == b_aff) {
    kernel(A, B, r);
  } else if (!a_aff) {
    // B affine: columns 0..2 by the full sums with B's column 3 = (0,0,0,1);
    // column 3 is A's.
    for (int i = 0; i < 4; i++) {
      for (int j = 0; j < 3; j++)
        r[4 * i + j] = double(A[4 * i]) * B[j] + double(A[4 * i + 1]) * B[4 + j] +
                       double(A[4 * i + 2]) * B[8 + j] + double(A[4 * i + 3]) * B[12 + j];
      // With B's column 3 taken as (0, 0, 0, 1), the product's column 3 is A's own, so no sum is
      // needed.
      r[4 * i + 3] = A[4 * i + 3];
    }
  } else {
    // A affine: rows 0..2 by three-term sums, row 3 adds B's row 3.
    for (int i = 0; i < 4; i++)
      for (int j = 0; j < 4; j++)
        r[4 * i + j] = double(A[4 * i]) * B[j] + double(A[4 * i + 1]) * B[4 + j] +
                       double(A[4 * i + 2]) * B[8 + j] + (i == 3 ? B[12 + j] : 0.0);
  }
  store(r, out);
  return 0;
}
