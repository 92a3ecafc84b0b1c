// Bounding-box records and helpers on double boxes.
#include "numerics/bbox.h"

#include <cmath>
#include <cstring>

#include "numerics/outline.h"

// The data-dictionary getters of the two persisted records come with the
// data-file dictionaries they are built from.

namespace {
bool dbox_empty(const double *d) { return d[0] - 1.0 >= d[3]; }

double half_diagonal(const double *d) {
  const double dx = d[3] - d[0], dy = d[4] - d[1], dz = d[5] - d[2];
  return 0.5 * std::sqrt(dx * dx + dy * dy + dz * dz);
}

void centre_of(const double *d, double *c) {
  for (int i = 0; i < 3; i++) c[i] = (d[i] + d[3 + i]) / 2;
}

void widen(const TvrBBox *b, double *d) {
  for (int i = 0; i < 6; i++) d[i] = b->xyz_min_max[i];
}

double corner_reach(const double *d, const double *p) {
  double out = 0.0;
  itvrDBoxFarthestCornerDistSq(d, p, &out);
  return out;
}

// Squared distance from p to the farthest point the record can hold: the
// nearer of its box corner and its sphere.
double bbox_reach(const TvrBBox *b, const double *p) {
  double d[6], c[3], s;
  widen(b, d);
  centre_of(d, c);
  itvrSphereFarthestDistSq(c, b->bounding_radius, p, &s);
  const double k = corner_reach(d, p);
  return k < s ? k : s;
}

// U = union of box and other, Cu its centre; returns how many of U's bounds
// other moved strictly beyond box.
int unite(const double *box, const double *other, double *U, double *Cu) {
  int count = 0;
  for (int i = 0; i < 3; i++) {
    U[i] = box[i];
    U[3 + i] = box[3 + i];
    if (other[i] < U[i]) {
      U[i] = other[i];
      count++;
    }
    if (other[3 + i] > U[3 + i]) {
      U[3 + i] = other[3 + i];
      count++;
    }
  }
  centre_of(U, Cu);
  return count;
}

// Finishes a union into the valid box, U and Cu being the united box and its
// centre and count the number of bounds the member moved. reach is the
// member's squared reach from Cu; radius6, when given, is the member's own
// radius, which serves when the member encloses the box on every side.
void settle_union(TvrBBox *box, const double *U, const double *Cu, int count, double reach,
                  const double *radius6) {
  if (count == 0) {
    const double r = box->bounding_radius;
    if (r * r < reach) box->bounding_radius = float(std::sqrt(reach));
    return;
  }
  const double box_reach = bbox_reach(box, Cu);
  if (count == 6 && radius6) {
    itvrBoxSetFromDoubles(box, U, std::fmax(*radius6, std::sqrt(box_reach)));
    return;
  }
  itvrBoxSetFromDoubles(box, U, std::sqrt(std::fmax(box_reach, reach)));
}

// Corner i of d: x outermost, then y, then z, minimum before maximum.
void corner(const double *d, int i, double *p) {
  p[0] = d[(i & 4) ? 3 : 0];
  p[1] = d[(i & 2) ? 4 : 1];
  p[2] = d[(i & 1) ? 5 : 2];
}

// Steps shared by the box transforms: identity copy, two corners for a
// diagonal matrix, eight corners otherwise (also returned in corners).
void transform_box(const double *d, const TvrM4x3 *m, double *out, double (*corners)[3]) {
  if (!m || m->summary == 0) {
    copy_outline(d, out);
    return;
  }
  if (!(m->summary & TVR_SUMMARY_OFF_DIAGONAL)) {
    double lo[3] = {d[0], d[1], d[2]}, hi[3] = {d[3], d[4], d[5]};
    tvrV1x3MultM4x3(lo, m, lo);
    tvrV1x3MultM4x3(hi, m, hi);
    for (int i = 0; i < 3; i++) {
      const bool flip = m->matrix[i][i] < 0.0;
      out[i] = flip ? hi[i] : lo[i];
      out[3 + i] = flip ? lo[i] : hi[i];
    }
    return;
  }
  double src[6], lo[3], hi[3];
  copy_outline(d, src);
  for (int i = 0; i < 3; i++) {
    lo[i] = kOutlineExtreme;
    hi[i] = -kOutlineExtreme;
  }
  for (int k = 0; k < 8; k++) {
    double p[3];
    corner(src, k, p);
    // A bad summary makes the corner transform write nothing: the corner
    // then stays untransformed rather than undefined.
    tvrV1x3MultM4x3(p, m, p);
    if (corners) std::memcpy(corners[k], p, sizeof p);
    for (int i = 0; i < 3; i++) {
      if (p[i] < lo[i]) lo[i] = p[i];
      if (p[i] > hi[i]) hi[i] = p[i];
    }
  }
  for (int i = 0; i < 3; i++) {
    out[i] = lo[i];
    out[3 + i] = hi[i];
  }
}
}  // namespace

void itvrBoxInvalidate(TvrBBox *box) { box->outline_aspects = 0; }

int itvrBoxSetFromDoubles(TvrBBox *box, const double *d, double radius) {
  if (dbox_empty(d)) return TVR_STATUS_NOT_FOUND;
  box->outline_aspects |= TVR_BOX_VALID;
  for (int i = 0; i < 6; i++) box->xyz_min_max[i] = float(d[i]);
  box->bounding_radius = float(radius != 0.0 ? radius : half_diagonal(d));
  return TVR_STATUS_OK;
}

void itvrBoxCopy(const TvrBBox *src, TvrBBox *dst) {
  if (src != dst) std::memmove(dst, src, sizeof *dst);
}

void itvrBoxMarkChanged(TvrBBox *box) { box->outline_aspects |= TVR_BOX_CHANGED; }

uint32_t itvrBoxIsChanged(const TvrBBox *box) { return box->outline_aspects & TVR_BOX_CHANGED; }

int itvrDBoxUnion(double *dst, const double *src) {
  if (dbox_empty(src)) return TVR_STATUS_NOT_FOUND;
  if (dbox_empty(dst)) {
    copy_outline(src, dst);
    return TVR_STATUS_OK;
  }
  for (int i = 0; i < 3; i++) {
    if (src[i] < dst[i]) dst[i] = src[i];
    if (src[3 + i] > dst[3 + i]) dst[3 + i] = src[3 + i];
  }
  return TVR_STATUS_OK;
}

int itvrDBoxCenterRadius(const double *d, float *centre, float *radius) {
  if (dbox_empty(d)) return TVR_STATUS_NOT_FOUND;
  double c[3];
  centre_of(d, c);
  for (int i = 0; i < 3; i++) centre[i] = float(c[i]);
  *radius = float(half_diagonal(d));
  return TVR_STATUS_OK;
}

void itvrDBoxFromSphere(const float *centre, double r, double *d) {
  for (int i = 0; i < 3; i++) {
    d[i] = centre[i] - r;
    d[3 + i] = centre[i] + r;
  }
}

int itvrDBoxFarthestCornerDistSq(const double *d, const double *p, double *out) {
  if (dbox_empty(d)) return TVR_STATUS_NOT_FOUND;
  double s = 0.0;
  for (int i = 0; i < 3; i++) {
    const double c = (d[i] + d[3 + i]) / 2, h = (d[3 + i] - d[i]) / 2;
    const double v = std::fabs(c - p[i]) + h;
    s += v * v;
  }
  *out = s;
  return TVR_STATUS_OK;
}

void itvrSphereFarthestDistSq(const double *c, double r, const double *p, double *out) {
  const double dx = c[0] - p[0], dy = c[1] - p[1], dz = c[2] - p[2];
  const double v = std::sqrt(dx * dx + dy * dy + dz * dz) + r;
  *out = v * v;
}

int itvrDBoxTransform(const double *d, double radius, const TvrM4x3 *m, double *out,
                      double *out_radius) {
  if (dbox_empty(d)) return TVR_STATUS_NOT_FOUND;
  if (out_radius) {
    double r = radius != 0.0 ? radius : half_diagonal(d);
    if (m && (m->summary & TVR_SUMMARY_SCALE)) r *= m->scale;
    *out_radius = r;
  }
  transform_box(d, m, out, nullptr);
  if (m && m->summary != 0 && (m->summary & TVR_SUMMARY_OFF_DIAGONAL) && radius != 0.0) {
    // The box of the transformed sphere is tighter on axes where the corner
    // box is wider than the sphere.
    const double rs = radius * m->scale;
    for (int i = 0; i < 3; i++) {
      if (out[3 + i] - out[i] > 2 * rs) {
        const double c = (out[i] + out[3 + i]) / 2;
        out[i] = c - rs;
        out[3 + i] = c + rs;
      }
    }
  }
  return TVR_STATUS_OK;
}

void itvrBoxTransform(const TvrBBox *in, const TvrM4x3 *m, TvrBBox *out) {
  const uint32_t flags = in->outline_aspects;
  double d[6];
  widen(in, d);
  double r = in->bounding_radius;
  out->outline_aspects = flags;
  if (!(flags & TVR_BOX_VALID)) return;
  if (itvrDBoxTransform(d, r, m, d, &r) == TVR_STATUS_OK) itvrBoxSetFromDoubles(out, d, r);
}

void itvrBoxUnion(TvrBBox *dst, const TvrBBox *src) {
  if (!(src->outline_aspects & TVR_BOX_VALID)) {
    dst->outline_aspects |= src->outline_aspects;
    return;
  }
  if (!(dst->outline_aspects & TVR_BOX_VALID)) {
    const uint32_t old = dst->outline_aspects;
    *dst = *src;
    dst->outline_aspects = src->outline_aspects | old;
    return;
  }
  dst->outline_aspects |= src->outline_aspects;
  double a[6], b[6], U[6], Cu[3];
  widen(dst, a);
  widen(src, b);
  const int count = unite(a, b, U, Cu);
  const double src_radius = src->bounding_radius;
  settle_union(dst, U, Cu, count, bbox_reach(src, Cu), &src_radius);
}

void itvrBoxUnionTransformed(TvrBBox *dst, const TvrM4x3 *m, const TvrBBox *src) {
  TvrBBox t{};
  itvrBoxTransform(src, m, &t);
  itvrBoxUnion(dst, &t);
}

int itvrBoxAddTransformedDBox(TvrBBox *box, const TvrM4x3 *m, const double *d) {
  if (dbox_empty(d)) return TVR_STATUS_NOT_FOUND;
  if (!(box->outline_aspects & TVR_BOX_VALID)) {
    double T[6], r = 0.0;
    itvrDBoxTransform(d, 0.0, m, T, &r);
    TvrBBox t{};
    itvrBoxSetFromDoubles(&t, T, r);
    itvrBoxUnion(box, &t);
    return TVR_STATUS_OK;
  }
  double T[6], corners[8][3];
  transform_box(d, m, T, corners);
  double a[6], U[6], Cu[3];
  widen(box, a);
  const int count = unite(a, T, U, Cu);
  double R;
  if (m && m->summary != 0 && (m->summary & TVR_SUMMARY_OFF_DIAGONAL)) {
    if (count == 6) {
      const double dx = d[3] - d[0], dy = d[4] - d[1], dz = d[5] - d[2];
      R = m->scale * m->scale / 4 * (dx * dx + dy * dy + dz * dz);
    } else {
      R = 0.0;
      for (auto &c : corners) {
        const double dx = c[0] - Cu[0], dy = c[1] - Cu[1], dz = c[2] - Cu[2];
        R = std::fmax(R, dx * dx + dy * dy + dz * dz);
      }
    }
  } else {
    R = corner_reach(T, Cu);
  }
  settle_union(box, U, Cu, count, R, nullptr);
  return TVR_STATUS_OK;
}

void itvrBoxAddTransformedSphere(TvrBBox *box, const TvrM4x3 *m, const float *centre,
                                 double radius) {
  double c[3] = {centre[0], centre[1], centre[2]};
  double r = radius;
  if (m && m->summary != 0) {
    tvrV1x3MultM4x3(c, m, c);
    r *= m->scale;
  }
  double S[6];
  for (int i = 0; i < 3; i++) {
    S[i] = c[i] - r;
    S[3 + i] = c[i] + r;
  }
  if (!(box->outline_aspects & TVR_BOX_VALID)) {
    itvrBoxSetFromDoubles(box, S, r);
    return;
  }
  double a[6], U[6], Cu[3], reach;
  widen(box, a);
  const int count = unite(a, S, U, Cu);
  itvrSphereFarthestDistSq(c, r, Cu, &reach);
  settle_union(box, U, Cu, count, reach, &r);
}
