// Triangle measures and point projections.
#include "numerics/triangle.h"

#include <cmath>

#include "numerics/dmat.h"
#include "numerics/vec.h"

int triangle_area(const double *p, const double *q, const double *r, double *area) {
  double n[3];
  triangle_half_normal(p, q, r, n);
  if (area) *area = vector_length(n);
  return 0;
}

int triangle_half_normal(const double *p, const double *q, const double *r, double *out) {
  double a[3], b[3];
  subtract_vectors(p, q, a);
  subtract_vectors(r, q, b);
  cross_product(a, b, out);
  scale_vector(0.5, out, out);
  return 0;
}

int triangle_is_degenerate(const double *p, const double *q, const double *r) {
  double area;
  triangle_area(p, q, r, &area);
  return area < 1e-9 ? 1 : 0;
}

int transform_point_flat(const double *m, const double *point, double *out) {
  double P[3];
  point_x_matrix4x3(m, point, P);
  out[0] = P[0];
  out[1] = P[1];
  out[2] = 0.0;
  return 0;
}

namespace {
double azimuth(const double *P) {
  return (P[0] == 0.0 && P[1] == 0.0) ? 0.0 : std::atan2(P[1], P[0]);
}
}  // namespace

int point_to_azimuth_elevation(const double *m, const double *point, double *out) {
  double P[3];
  point_x_matrix4x3(m, point, P);
  double u = azimuth(P);
  double v = (P[0] == 0.0 && P[1] == 0.0 && P[2] == 0.0)
                 ? 0.0
                 : std::atan2(P[2], std::sqrt(P[0] * P[0] + P[1] * P[1]));
  out[0] = u;
  out[1] = v;
  out[2] = 0.0;
  return 0;
}

int point_to_azimuth_height(const double *m, const double *point, double *out) {
  double P[3];
  point_x_matrix4x3(m, point, P);
  out[0] = azimuth(P);
  out[1] = P[2];
  out[2] = 0.0;
  return 0;
}
