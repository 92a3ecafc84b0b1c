// Arc, circle and ellipse tessellation.
#include "tvr/tvrtoolkit/draw/tvr_arc.h"

#include <cmath>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/report/dbg_err.h"
#include "tvr/tvrtoolkit/activity/tvr_gtype.h"
#include "tvr/tvrtoolkit/core/tvr_screen.h"

namespace {

// Turns arcs, circles and ellipses into runs of 3-float points. For an arc, one function picks the
// point count and step from a chord tolerance and a second walks them into the caller's buffer.
// Circles choose their own count, and ellipses allocate their result and mirror one quarter into
// four. Circles and the inner points of arcs share the sine and cosine tables.
constexpr double kTwoPi = 6.283185307179586;
constexpr double kFullTurn = 6.283185308179586;  // 2 pi + 1e-9
constexpr double kMaxStep = 1.0471975511965976;  // pi / 3
constexpr double kMinStep = 0.012566370614359173;  // 2 pi / 500
constexpr double kIndexPerRadian = 286.4788975654116;  // 900 / pi

// The angle brought into 0 .. 2 pi; false for no number.
bool reduce(double* angle) {
  if (!std::isfinite(*angle)) return false;
  double a = std::fmod(*angle, kTwoPi);
  // fmod keeps the sign of its input, so -0.5 becomes 5.783, while a rounding remainder just below
  // zero goes to 0, not to nearly a full turn.
  if (a < -1e-9) a += kTwoPi;
  if (a < 0.0) a = 0.0;
  *angle = a;
  return true;
}

int32_t table_index(double angle) {
  // Rounds to the nearest entry, 0.2 degree apart: pi / 2 gives 450.
  int32_t i = static_cast<int32_t>(angle * kIndexPerRadian + 0.5);
  return i < 0 ? 0 : i >= TVRI_ARC_TABLE_SIZE ? TVRI_ARC_TABLE_SIZE - 1 : i;
}

double clamp_step(double theta) {
  if (theta > kMaxStep) theta = kMaxStep;
  if (theta < kMinStep) theta = kMinStep;
  return theta;
}

// Quarter table of the ellipse generator: (cos, sin) every 0.25 degree.
double* g_quarter;

}  // namespace

double tvri_table_sin(double angle) {
  if (!reduce(&angle)) return 0.0;
  return tvri_sin_table()[table_index(angle)];
}

double tvri_table_cos(double angle) {
  if (!reduce(&angle)) return 0.0;
  return tvri_cos_table()[table_index(angle)];
}

double tvri_dl_det_arc3_tolerance(const double* m, const float* centre, const float* normal,
                                  double e) {
  if (!m || !normal || (m[3] == 0.0 && m[7] == 0.0 && m[11] == 0.0)) return 0.5;
  const double zc = centre[0] * m[2] + centre[1] * m[6] + centre[2] * m[10] + m[14];
  double n[3];
  for (int c = 0; c < 3; ++c) n[c] = normal[0] * m[c] + normal[1] * m[4 + c] + normal[2] * m[8 + c];
  const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  const double nz = len > 0.0 ? n[2] / len : 0.0;
  // Reach in depth counts as 0 for an arc facing the viewer and e for one edge-on. With zc = -10
  // and e = 4, edge-on gives z = -6 and a tolerance of 3. The limit of -1 on z keeps the result at
  // 0.5 or more.
  const double t = (1.0 - std::fabs(nz)) * e;
  if (zc - t > 0.0) return 999999999.9999999;
  double z = zc + t;
  if (z > -1.0) z = -1.0;
  return (-z / 1.0) * 0.5;
}

int32_t tvri_dl_det_arc3_tess_steps(double span, const float* centre, double radius, double scale,
                                    const float* normal, const double* matrix, float* step,
                                    int32_t max_points, int32_t* preferred) {
  double a = std::fabs(span);
  if (!std::isfinite(a) || !std::isfinite(radius * scale)) {
    *step = 0.0f;
    if (preferred) *preferred = 0;
    return 0;
  }
  if (a > kFullTurn) a = kTwoPi;
  *step = static_cast<float>(a);
  if (max_points < 6) dbg_err_crash("tvri_dl_det_arc3_tess_steps", "Unreasonable limit");
  // At 60 steps a turn, 1 radian gives 10 points. Values 2 to 5 are raised to 6, so max_points
  // must be at least 6.
  int32_t p = static_cast<int32_t>(a * 60.0 / kTwoPi) + 1;
  if (p != 1 && p < 6) p = 6;
  if (p > max_points) p = max_points;
  else if (p < 2) p = 2;
  if (preferred) *preferred = p;
  const double e = radius * scale;
  // Arc length in device units. Leaving here also keeps a zero or negative e out of the division
  // below.
  if (a * e < 1.0) return 0;
  if (a * e < 5.0) return 2;
  const double d = tvri_dl_det_arc3_tolerance(matrix, centre, normal, e);
  // A chord over theta strays from the circle by e * (1 - cos(theta / 2)), solved here for theta.
  // With e = 50 and d = 0.5 theta is 0.283, so a full turn takes 23 steps and 24 points.
  const double theta = d / e > 1.0 ? kMaxStep : clamp_step(2.0 * std::acos(1.0 - d / e));
  int32_t n = static_cast<int32_t>(a / theta) + 1;
  if (n >= p && n >= max_points) n = max_points - 1;
  *step = static_cast<float>(a / n);
  return n + 1;
}

int32_t tvri_arc_tessellate(double radius, const float* centre, double start, double end,
                            double, float* points, int32_t count, double step) {
  if (count <= 0 || !points) return 0;
  if (!std::isfinite(start) || !std::isfinite(end) || !std::isfinite(step)) return 0;
  float span = static_cast<float>(end - start);
  if (end - start > kFullTurn) span = 6.2831855f;
  float angle = static_cast<float>(start);
  for (int32_t i = 0; i < count; ++i) {
    double s, c;
    // The ends use the real functions to stay clear of the table's rounding, up to 0.1 degree.
    if (i == 0 || i == count - 1) {
      s = std::sin(angle);
      c = std::cos(angle);
    } else {
      s = tvri_table_sin(angle);
      c = tvri_table_cos(angle);
    }
    points[3 * i] = static_cast<float>(c * radius + centre[0]);
    points[3 * i + 1] = static_cast<float>(s * radius + centre[1]);
    points[3 * i + 2] = centre[2];
    // The last point falls at start plus count - 1 steps, not at end, and the sign of step sets
    // the direction.
    angle = static_cast<float>(angle + step);
  }
  (void)span;
  return count;
}

int32_t tvri_circle_tessellate(const float* centre, double radius, double scale, float* points) {
  const double d = radius * scale;
  double theta = kMaxStep;
  if (d >= 0.00001) {
    const double q = static_cast<float>(0.5 / d);
    theta = q > 1.0 ? kMaxStep : clamp_step(2.0 * std::acos(1.0 - q));
  }
  int32_t n = static_cast<int32_t>(kTwoPi / static_cast<float>(theta)) + 1;
  if (n > 100) n = 100;
  // Derived from the final n so that n steps still make one turn after the cap.
  const float step = static_cast<float>(kTwoPi / n);
  float angle = 0.0f;
  for (int32_t i = 0; i < n; ++i) {
    points[3 * i] = static_cast<float>(tvri_table_cos(angle) * radius + centre[0]);
    points[3 * i + 1] = static_cast<float>(tvri_table_sin(angle) * radius + centre[1]);
    points[3 * i + 2] = centre[2];
    angle += step;
  }
  return n;
}

TvrStatus tvri_ellipse_tessellate(double ax, double ay, double size, const TvrM4x3* placement,
                                  float** points, int32_t* count) {
  if (!g_quarter) {
    g_quarter = static_cast<double*>(getmem(361 * 2 * sizeof(double)));
    for (int i = 0; i <= 360; ++i) {
      const double a = i * (M_PI / 720.0);
      g_quarter[2 * i] = std::cos(a);
      g_quarter[2 * i + 1] = std::sin(a);
    }
  }
  double px = 0.0, py = 0.0;
  TvrWindowGetPixelSize(nullptr, &px, &py);
  double f = px > 0.0 ? size / px : 999999999.9999999;
  // The negated test also catches NaN, which must not reach the integer cast below.
  if (!(f <= 999999999.9999999)) f = 999999999.9999999;
  int32_t m = static_cast<int32_t>(f / 25.0 + 0.5);
  if (m >= 50) m = 49;
  if (m < 8) m = 8;
  const int32_t n = 4 * m - 3;
  float* out = static_cast<float*>(getmem(n * 3 * static_cast<int>(sizeof(float))));
  double theta = 0.0;
  const double step = (M_PI / 2.0) / (m - 1);
  for (int32_t i = 0; i < m; ++i, theta += step) {
    int32_t k = static_cast<int32_t>(theta / (M_PI / 720.0) + 0.5);
    if (k > 360) k = 360;
    const float x = static_cast<float>(ax * g_quarter[2 * k]);
    const float y = static_cast<float>(ay * g_quarter[2 * k + 1]);
    const int32_t q = m - 1;
    // Each quarter point lands in four places: with m = 8, q is 7 and i = 2 fills 2, 12, 16 and
    // 26. Index 4 * q repeats the place of index 0, which closes the curve.
    out[3 * i] = x, out[3 * i + 1] = y;
    out[3 * (2 * q - i)] = -x, out[3 * (2 * q - i) + 1] = y;
    out[3 * (2 * q + i)] = -x, out[3 * (2 * q + i) + 1] = -y;
    out[3 * (4 * q - i)] = x, out[3 * (4 * q - i) + 1] = -y;
  }
  if (placement)
    for (int32_t i = 0; i < n; ++i) {
      double p[3] = {out[3 * i], out[3 * i + 1], out[3 * i + 2]};
      tvrV1x3MultM4x3(p, placement, p);
      for (int k = 0; k < 3; ++k) out[3 * i + k] = static_cast<float>(p[k]);
    }
  *points = out;
  *count = n;
  return TVR_OK;
}
