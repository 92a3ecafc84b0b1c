// The collecting visit of picking: callbacks that test every primitive
// handed over by a window visit against the pick ray and the aperture, and
// collect one selected item per target hit.
//
// The matrices are taken from the window's current space frame whenever a
// primitive arrives, so that placements entered without a transform event
// (node placements, space exits) are never missed.
#include <cmath>
#include <cstring>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "tvr/tvrtoolkit/frames/tvr_frame.h"
#include "tvr/tvrtoolkit/scene/tvr_node.h"
#include "tvr/tvrtoolkit/scene/tvr_primattr.h"
#include "tvr/tvrtoolkit/scene/tvr_primkinds.h"
#include "tvr/tvrtoolkit/scene/tvr_select.h"
#include "tvr/tvrtoolkit/core/tvr_session.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "tvr/tvrtoolkit/frames/tvr_visitprims.h"
#include "tvr/tvrtoolkit/activity/tvr_window.h"
#include "tvr/tvrtoolkit/frames/tvr_winselect.h"

namespace {

using Ctx = TvrSelectionContext;

// Indices into the callback block's words. The functions are stored through a cast, so the
// compiler cannot catch an index paired with a callback of the wrong signature.
enum {
  kContainerBegin = 1,
  kNodeBegin = 7,
  kNodeEnd = 8,
  kGpuBegin = 9,
  kSegmentBegin = 11,
  kTransform = 14,
  kBeforeRecord = 15,
};

// Starting bound for the nearest ray parameter; a triangle farther along the ray than this is not
// found.
constexpr double kNoHit = 999999999.9999999;

Ctx* ctx_of(void* client) { return static_cast<Ctx*>(client); }

double dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double length(const double* a) { return std::sqrt(dot(a, a)); }
// A zero vector stays zero, which ray_triangle relies on to drop triangles without area.
void normalize(double* a) {
  const double l = length(a);
  if (l > 0.0)
    for (int k = 0; k < 3; ++k) a[k] /= l;
}
void to_doubles(const float* f, double* d) {
  for (int k = 0; k < 3; ++k) d[k] = f[k];
}

// p times m, divided by w when m is projective (|w| kept at 1e-9 at least).
void map_point(const TvrM4x4& m, const double* p, double* out) {
  // p is a row vector with the translation in row 3. The result is built in r first, so out may be
  // the same array as p.
  const auto& a = m.matrix;
  double r[3];
  for (int j = 0; j < 3; ++j) r[j] = p[0] * a[0][j] + p[1] * a[1][j] + p[2] * a[2][j] + a[3][j];
  if (a[0][3] != 0.0 || a[1][3] != 0.0 || a[2][3] != 0.0) {
    double w = p[0] * a[0][3] + p[1] * a[1][3] + p[2] * a[2][3] + a[3][3];
    if (std::fabs(w) < 1e-9) w = w < 0.0 ? -1e-9 : 1e-9;
    for (double& v : r) v /= w;
  }
  for (int k = 0; k < 3; ++k) out[k] = r[k];
}

double tolerance(const Ctx* c) { return c->aperture != 0.0 ? c->aperture : 0.05; }

// The matrices and the model pick ray of the current space frame; false
// when the frame has no space record (nothing can be tested there).
bool refresh(Ctx* c) {
  // Must run before any test that uses the matrices or the model ray; the primitive callbacks
  // therefore call it first and drop the primitive when it fails.
  const TvrSpaceFrame* f = c->window ? c->window->current_frame : nullptr;
  if (!f || !f->record) return false;
  const TvrSpaceRecord* r = f->record;
  c->record = r;
  c->modelling = f->modelling;
  tvrM4x3Inverse(&f->modelling, &c->inverse);
  // Points go through the modelling transform and then to device; the way back undoes the two in
  // the opposite order.
  tvrM4x3MultM4x4(&f->modelling, &r->to_device, &c->to_device);
  tvrM4x4MultM4x3(&r->from_device, &c->inverse, &c->from_device);
  const double* row = f->modelling.matrix[0];
  c->scale = length(row);
  // A device line of fixed x and y is the eye ray in every space.
  c->near_point[2] = c->ray_start[2] = r->box[5];
  c->far_point[2] = c->ray_end[2] = r->box[4];
  for (int k = 0; k < 2; ++k) c->ray_start[k] = c->ray_end[k] = c->near_point[k];
  double end[3];
  // Both ends are mapped and then subtracted, because under a projective matrix the ray's
  // direction depends on where it runs. After normalizing, ray parameters are lengths in model
  // units.
  map_point(c->from_device, c->ray_start, c->model_start);
  map_point(c->from_device, c->ray_end, end);
  for (int k = 0; k < 3; ++k) c->model_dir[k] = end[k] - c->model_start[k];
  normalize(c->model_dir);
  return true;
}

// ---- Hits ----

TvrGS* path_of(TvrSelectedItem* item) { return static_cast<TvrGS*>(item->hh.p_host_object); }

// Keeps one item per target, id and node, at its hit with the greatest device z. The key is -z, so
// a smaller key wins: a stored z of 0.2 (key -0.2) gives way to a new z of 0.7 (key -0.7).
void record_hit(Ctx* c, int32_t criterion, double z, const double* point, const double* wpoint,
                const double* wvector, int32_t id) {
  const double key = -z;
  // Above primitive level the id is dropped, so hits on different primitives of one target merge
  // into a single item.
  if (c->level != 5) id = -1;
  if (c->level == 5 && id != -1) criterion += TVR_SEL_WITH_ID;
  if (tvrGetDebugOption(TVR_DBG_SELECTION))
    itvrLogf("Sel item with intr_z=%lf and pt=%lf,%lf,%lf\n", key, point[0], point[1], point[2]);
  TvrArray array = *c->result;
  for (int32_t i = 0; array && i < *c->count; ++i) {
    auto* item = static_cast<TvrSelectedItem*>(array[i]);
    TvrGS* gs = path_of(item);
    // Instances of one model are told apart by their node.
    if (!gs || gs->object != c->target || gs->prim_id != id ||
        gs->path != static_cast<TvrNode*>(c->path))
      continue;
    // On equal depth the earlier hit stays.
    if (item->depth_key <= key) return;
    item->depth_key = key;
    std::memcpy(item->point, point, sizeof item->point);
    std::memcpy(item->wpoint, wpoint, sizeof item->wpoint);
    std::memcpy(item->wvector, wvector, sizeof item->wvector);
    // The changed key may put the item out of order, and the array is kept sorted.
    itvrSelectedItemSort(array, *c->count);
    return;
  }
  TvrGS* gs = nullptr;
  if (itvrGSCreate(c->level, c->target, id, static_cast<TvrNode*>(c->path), &gs) != TVR_OK || !gs)
    return;
  gs->viewref = c->window->current ? c->window->current->view_ref : nullptr;
  gs->window = c->window;
  TvrSelectedItem* item = nullptr;
  if (itvrSelectedItemCreate(gs, criterion, point, wpoint, wvector, key, &item) != TVR_OK ||
      !item) {
    // Until an item exists the path is freed here; after that a failed insert deletes the item
    // instead.
    itvrGSFree(gs);
    return;
  }
  if (itvrSelectedItemInsert(c->result, c->count, item) != TVR_OK) itvrSelectedItemDelete(item);
}

// ---- Geometry tests ----

void test_segment(Ctx* c, const double* p0, const double* p1, int32_t id) {
  const double t = tolerance(c);
  double d0[3], d1[3], q[3];
  map_point(c->to_device, p0, d0);
  map_point(c->to_device, p1, d1);
  const double cx = c->near_point[0], cy = c->near_point[1];
  const double dx = d1[0] - d0[0], dy = d1[1] - d0[1];
  const double l = dx * dx + dy * dy;
  // A line seen end-on has no length in x and y; u = 0 then uses its first point and avoids
  // dividing by zero.
  const double u = l >= 1e-18 ? (dx * (cx - d0[0]) + dy * (cy - d0[1])) / l : 0.0;
  for (int k = 0; k < 3; ++k) q[k] = u > 0.0 ? (u >= 1.0 ? d1[k] : d0[k] + u * (d1[k] - d0[k])) : d0[k];
  // Written as a negated comparison so that NaN coordinates count as a miss.
  if (!(std::hypot(cx - q[0], cy - q[1]) < t)) return;
  // A hit close to an end snaps to it. The first point is tested last, so it wins when both ends
  // are in reach.
  if (std::fabs(cx - d1[0]) < t && std::fabs(cy - d1[1]) < t) std::memcpy(q, d1, sizeof q);
  if (std::fabs(cx - d0[0]) < t && std::fabs(cy - d0[1]) < t) std::memcpy(q, d0, sizeof q);
  double point[3], v0[3], v1[3], vec[3] = {0, 0, 0};
  map_point(c->from_device, q, point);
  for (int k = 0; k < 3; ++k) {
    v0[k] = d0[k] - q[k];
    v1[k] = d1[k] - q[k];
  }
  // The vector runs from the hit towards the nearer end; it stays zero when the hit is on an end.
  if (length(v0) > 0.0 && length(v1) > 0.0) {
    std::memcpy(vec, length(v0) > length(v1) ? v1 : v0, sizeof vec);
    normalize(vec);
  }
  record_hit(c, TVR_SEL_LINE, q[2], point, q, vec, id);
}

void test_segment_f(Ctx* c, const float* a, const float* b, int32_t id) {
  double p0[3], p1[3];
  to_doubles(a, p0);
  to_doubles(b, p1);
  test_segment(c, p0, p1, id);
}

// The ray parameter of the sphere's first hit, or -1.
double ray_sphere(const double* start, const double* dir, const double* centre, double r) {
  // Solves the quadratic with a leading term of 1, so dir must have unit length. From the origin
  // along (0, 0, -1) to a sphere at (0, 0, -5) of radius 1, b is -10, disc is 4 and s is 4. A ray
  // that only touches the sphere misses.
  double a[3];
  for (int k = 0; k < 3; ++k) a[k] = start[k] - centre[k];
  const double b = 2.0 * dot(a, dir);
  const double disc = b * b - 4.0 * (dot(a, a) - r * r);
  if (!(disc > 0.0)) return -1.0;
  double s = (-b - std::sqrt(disc)) / 2.0;
  // A start inside the sphere takes the exit point. A sphere wholly behind gives a negative value
  // that need not be -1, so callers test the sign.
  if (s < 0.0) s = (std::sqrt(disc) - b) / 2.0;
  return s;
}

bool sphere_hit(const Ctx* c, const float* centre, double radius) {
  double m[3];
  to_doubles(centre, m);
  return ray_sphere(c->model_start, c->model_dir, m, radius) >= 0.0;
}

// Updates *best and normal when the ray meets the triangle nearer.
void ray_triangle(const Ctx* c, const double* a, const double* b, const double* cc, double* best,
                  double* normal) {
  double e[3], f[3], n[3];
  for (int k = 0; k < 3; ++k) {
    e[k] = b[k] - a[k];
    f[k] = cc[k] - a[k];
  }
  n[0] = e[1] * f[2] - e[2] * f[1];
  n[1] = e[2] * f[0] - e[0] * f[2];
  n[2] = e[0] * f[1] - e[1] * f[0];
  normalize(n);
  const double nd = dot(n, c->model_dir);
  // Drops rays parallel to the plane and triangles without area. Only the size of nd matters, so
  // both faces can be hit.
  if (std::fabs(nd) < 1e-9) return;
  const double s = -(dot(n, c->model_start) - dot(n, a)) / nd;
  if (!(s > 0.0 && s < *best)) return;
  double w[3];
  for (int k = 0; k < 3; ++k) w[k] = c->model_start[k] + s * c->model_dir[k] - a[k];
  // Project onto the two axes other than the normal's dominant one.
  int cand = std::fabs(n[1]) >= std::fabs(n[0]) ? 1 : 0;
  // Dropping the axis where the normal is largest keeps the projected triangle from collapsing to
  // a line.
  int dominant = std::fabs(n[2]) >= std::fabs(n[cand]) ? 2 : cand;
  const int i = dominant == 0 ? 1 : 0, j = dominant == 2 ? 1 : 2;
  // Solves w = u * e + v * f in the two kept axes; -1 stands for no solution and fails the last
  // test. With e = (4, 0), f = (0, 4) and w = (1, 2), v is 0.5 and u is 0.25, which lies inside.
  double u = -1.0, v = -1.0;
  if (std::fabs(e[i]) >= 1e-9) {
    const double den = e[i] * f[j] - e[j] * f[i];
    if (den == 0.0) return;
    v = (w[j] * e[i] - w[i] * e[j]) / den;
    if (v >= 0.0 && v <= 1.0) u = (w[i] - v * f[i]) / e[i];
  } else {
    // e has almost no extent along i, so v comes from axis i alone and u from axis j.
    if (f[i] == 0.0 || e[j] == 0.0) return;
    v = w[i] / f[i];
    if (v >= 0.0 && v <= 1.0) u = (w[j] - v * f[j]) / e[j];
  }
  if (u >= 0.0 && v >= 0.0 && u + v <= 1.0) {
    *best = s;
    std::memcpy(normal, n, 3 * sizeof(double));
  }
}

// Records a hit at ray parameter s with a device vector (or none).
void record_on_ray(Ctx* c, int32_t criterion, double s, const double* normal, int32_t id) {
  double point[3], wpoint[3], vec[3] = {0, 0, 0};
  for (int k = 0; k < 3; ++k) point[k] = c->model_start[k] + s * c->model_dir[k];
  map_point(c->to_device, point, wpoint);
  if (normal) {
    // The normal is mapped as the difference of two mapped points, since map_point would add the
    // translation to a bare vector.
    double tip[3], wtip[3];
    for (int k = 0; k < 3; ++k) tip[k] = point[k] + normal[k];
    map_point(c->to_device, tip, wtip);
    for (int k = 0; k < 3; ++k) vec[k] = wtip[k] - wpoint[k];
    normalize(vec);
  }
  record_hit(c, criterion, wpoint[2], point, wpoint, vec, id);
}

// ---- The callbacks ----

void on_container(void* object, TvrWindow*, void* client) {
  // Serves both container and node entry. A node becomes the path, a model scheme leaves the path
  // as it is, and any other container clears it.
  Ctx* c = ctx_of(client);
  if (c->level == 2) c->target = object;
  if (itvrObjectIsA(object, TVR_T_NODE))
    c->path = object;
  else if (!itvrObjectIsA(object, TVR_T_MDLSCHEME))
    c->path = nullptr;
}

// Back from a node: its parent's contents may follow.
void on_node_end(void* object, TvrWindow*, void* client) {
  Ctx* c = ctx_of(client);
  void* host = static_cast<TvrNode*>(object)->hh.p_host_object;
  c->path = host && itvrObjectIsA(host, TVR_T_NODE) ? host : nullptr;
}

void on_gpu(void* gpu, TvrWindow*, void* client) {
  Ctx* c = ctx_of(client);
  if (c->level == 3) c->target = gpu;
}

void on_segment(void* segment, TvrWindow*, double, void* client) {
  Ctx* c = ctx_of(client);
  // At primitive level the target is still the segment; the primitive id kept by record_hit tells
  // its primitives apart.
  if (c->level == 4 || c->level == 5) c->target = segment;
}

// A failed refresh can be ignored here, as each primitive callback refreshes again.
void on_transform(const double*, TvrWindow*, void* client) { refresh(ctx_of(client)); }

// Every primitive-data record is wanted.
void on_record(void*, TvrWindow*, void*, int16_t* draw) {
  if (draw) *draw = 1;
}

void on_line(const float* p0, const float* p1, int32_t id, void* client) {
  Ctx* c = ctx_of(client);
  if (refresh(c)) test_segment_f(c, p0, p1, id);
}

void on_multi_line(int32_t count, const float* pts, const float* centre, double radius,
                   int32_t id, void* client) {
  Ctx* c = ctx_of(client);
  // The order matters: sphere_hit uses the model ray that refresh has just set.
  if (!pts || !refresh(c) || !sphere_hit(c, centre, radius)) return;
  for (int32_t i = 0; i < count; ++i) test_segment_f(c, pts + 6 * i, pts + 6 * i + 3, id);
}

void on_multi_polyline(int32_t count, const uint32_t* counts, const float* pts,
                       const float* centre, double radius, int32_t id, void* client) {
  Ctx* c = ctx_of(client);
  if (!pts || !counts || !refresh(c) || !sphere_hit(c, centre, radius)) return;
  const float* p = pts;
  for (int32_t i = 0; i < count; ++i) {
    // A polyline of fewer than two points tests nothing, yet p still moves past its points. Counts
    // of 3 and 2 test 0-1 and 1-2, then 3-4.
    for (uint32_t k = 1; k < counts[i]; ++k) test_segment_f(c, p + 3 * (k - 1), p + 3 * k, id);
    p += 3 * static_cast<size_t>(counts[i]);
  }
}

void on_polyline_att(void* record, int32_t id, void* client) {
  Ctx* c = ctx_of(client);
  auto* r = static_cast<TvrPrimMultiPolylineWithAtt*>(record);
  if (!refresh(c) || !sphere_hit(c, r->bounding_center, r->bounding_radius)) return;
  int32_t n = 0;
  int32_t* counts = nullptr;
  TvrPrimAttrArray* aa = nullptr;
  if (itvrPrimAttrArrayFromMultiPolyline(r, &n, &counts, &aa, nullptr, nullptr) == TVR_OK && aa) {
    const bool plain = aa->flags & TVR_ATT_POSITIONS;
    double** arrays = plain ? aa->positions : aa->interleaved;
    // Separate positions are 3 doubles apart; interleaved ones take 6 doubles per vertex.
    const int stride = plain ? 3 : 6;
    for (int32_t i = 0; arrays && i < n; ++i)
      for (int32_t k = 1; arrays[i] && k < counts[i]; ++k)
        test_segment(c, arrays[i] + stride * (k - 1), arrays[i] + stride * k, id);
  }
  // Released outside the status check, so arrays handed back by a failed call are freed too; the
  // contents go before the block itself.
  if (aa) {
    itvrPrimAttrArrayFree(aa, n);
    rlsmem(aa);
  }
  rlsmem(counts);
}

void on_arc(double radius, double angle1, double angle2, const double* placement, int32_t id,
            void* client) {
  Ctx* c = ctx_of(client);
  if (!refresh(c)) return;
  // The arc's frame: axes as rows, the centre as translation.
  double ax[3][3], centre[3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) ax[i][j] = placement[4 * i + j];
  for (int j = 0; j < 3; ++j) centre[j] = placement[12 + j];
  const double h = length(ax[0]);
  const double det = ax[0][0] * (ax[1][1] * ax[2][2] - ax[1][2] * ax[2][1]) -
                     ax[0][1] * (ax[1][0] * ax[2][2] - ax[1][2] * ax[2][0]) +
                     ax[0][2] * (ax[1][0] * ax[2][1] - ax[1][1] * ax[2][0]);
  // A degenerate frame or a vanishing scale cannot be picked.
  if (h * c->scale == 0.0 || std::fabs(det) < 1e-300) return;
  // The pick tolerance in the arc's own units: an aperture of 0.05 with an axis length of 2 and a
  // scale of 0.5 gives 0.05.
  const double tl = tolerance(c) / (h * c->scale);
  // inverse of the 3x3 (rows are axes: world = local x ax)
  double inv[3][3];
  inv[0][0] = (ax[1][1] * ax[2][2] - ax[1][2] * ax[2][1]) / det;
  inv[0][1] = (ax[0][2] * ax[2][1] - ax[0][1] * ax[2][2]) / det;
  inv[0][2] = (ax[0][1] * ax[1][2] - ax[0][2] * ax[1][1]) / det;
  inv[1][0] = (ax[1][2] * ax[2][0] - ax[1][0] * ax[2][2]) / det;
  inv[1][1] = (ax[0][0] * ax[2][2] - ax[0][2] * ax[2][0]) / det;
  inv[1][2] = (ax[0][2] * ax[1][0] - ax[0][0] * ax[1][2]) / det;
  inv[2][0] = (ax[1][0] * ax[2][1] - ax[1][1] * ax[2][0]) / det;
  inv[2][1] = (ax[0][1] * ax[2][0] - ax[0][0] * ax[2][1]) / det;
  inv[2][2] = (ax[0][0] * ax[1][1] - ax[0][1] * ax[1][0]) / det;
  auto to_local = [&](const double* v, double* out) {
    for (int j = 0; j < 3; ++j) out[j] = v[0] * inv[0][j] + v[1] * inv[1][j] + v[2] * inv[2][j];
  };
  double rel[3], p[3], d[3];
  // Only the point is taken relative to the centre; a direction has no position.
  for (int k = 0; k < 3; ++k) rel[k] = c->model_start[k] - centre[k];
  to_local(rel, p);
  to_local(c->model_dir, d);
  normalize(d);
  // Angles: a0 into [0, 2 pi), a1 moved with it.
  constexpr double kTwoPi = 6.283185307179586;
  // Angles of -1 and 1 become about 5.28 and 7.28. A hit at angle 0 is then raised by one turn to
  // 6.28 and falls inside, so arcs across zero need no special case.
  const double turns = std::floor(angle1 / kTwoPi);
  const double a0 = angle1 - turns * kTwoPi, a1 = angle2 - turns * kTwoPi;
  auto hit_at = [&](const double* local) {
    double phi = std::atan2(local[1], local[0]);
    // An infinite start angle would keep the loop below from ending.
    if (!std::isfinite(phi) || !std::isfinite(a0) || !std::isfinite(a1)) return;
    while (phi < a0) phi += kTwoPi;
    if (phi > a1) return;
    double point[3], wpoint[3];
    for (int j = 0; j < 3; ++j)
      point[j] = local[0] * ax[0][j] + local[1] * ax[1][j] + local[2] * ax[2][j] + centre[j];
    map_point(c->to_device, point, wpoint);
    const double zero[3] = {0, 0, 0};
    record_hit(c, TVR_SEL_ARC, wpoint[2], point, wpoint, zero, id);
  };
  // At 0.05 or more (about 3 degrees off the plane) the crossing with the plane is well defined;
  // flatter rays are met with the circle instead.
  if (std::fabs(d[2]) >= 0.05) {
    const double s = -p[2] / d[2];
    double hp[3] = {p[0] + s * d[0], p[1] + s * d[1], 0.0};
    const double dist = std::hypot(hp[0], hp[1]);
    // The divisor equals |d[2]|, so the tolerance grows as the ray flattens: at 0.5 it doubles.
    // The cap at 1 keeps rounding from giving acos a value out of range.
    const double along = tl / std::sin(std::acos(std::fmin(1.0, std::hypot(d[0], d[1]))));
    // A crossing at the centre has no direction in which to be moved out onto the circle.
    if (!(std::fabs(dist - radius) < along) || dist < 1e-9) return;
    hp[0] *= radius / dist;
    hp[1] *= radius / dist;
    hit_at(hp);
    return;
  }
  // Nearly in the arc's plane: the ray against the circle in x and y.
  const double cc = 2.0 * (d[0] * p[0] + d[1] * p[1]);
  // Takes the squared x and y length of d as 1; in this branch it is above 0.9975.
  const double disc = cc * cc - 4.0 * (p[0] * p[0] + p[1] * p[1] - radius * radius);
  if (!(disc > 0.0)) return;
  const double roots[2] = {(-cc - std::sqrt(disc)) / 2.0, (std::sqrt(disc) - cc) / 2.0};
  // Both crossings are tried, since the nearer one may lie outside the arc's angles while the
  // farther lies inside.
  for (double s : roots) {
    if (s < 0.0) continue;
    double q[3] = {p[0] + s * d[0], p[1] + s * d[1], p[2] + s * d[2]};
    if (!(std::fabs(q[2]) < tl)) continue;
    q[2] = 0.0;
    hit_at(q);
  }
}

void on_tri_strips(void* record, int32_t id, void* client) {
  Ctx* c = ctx_of(client);
  auto* r = static_cast<TvrTriStripSet*>(record);
  if (!refresh(c) || !sphere_hit(c, r->bounding_center, r->bounding_radius)) return;
  TvrTriStripVertices sv;
  if (!itvrTriStripVertices(r, &sv)) return;
  double best = kNoHit, normal[3] = {0, 0, 1};
  int64_t first = 0;
  for (int32_t s = 0; s < sv.strips; ++s) {
    // Each vertex from the third on forms a triangle with the two before it. The alternating
    // winding needs no care because ray_triangle accepts both faces. Counts of 4 and 3 give 0-1-2
    // and 1-2-3, then 4-5-6.
    for (int32_t k = 2; k < sv.counts[s]; ++k) {
      double v[3][3];
      for (int m = 0; m < 3; ++m) to_doubles(sv.positions + sv.stride * (first + k - 2 + m), v[m]);
      ray_triangle(c, v[0], v[1], v[2], &best, normal);
    }
    first += sv.counts[s];
  }
  itvrTriStripVerticesFree(&sv);
  // Only the nearest triangle of the whole record is reported.
  if (best < kNoHit) record_on_ray(c, TVR_SEL_TRISTRIP, best, normal, id);
}

void on_multi_point(int32_t count, const float* pts, int32_t id, void* client) {
  Ctx* c = ctx_of(client);
  if (count <= 0 || !pts || !refresh(c)) return;
  const TvrSpaceFrame* f = c->window->current_frame;
  const double t = tolerance(c);
  const double half = 0.5 * f->attributes.point_size_units;
  // A point can be picked over its drawn size, but never over less than the pick tolerance.
  const double device_radius = half > t ? half : t;
  double first[3], d[3], back[3];
  to_doubles(pts, first);
  map_point(c->to_device, first, d);
  // The device radius is turned into model units by moving the first point sideways and mapping it
  // back. That one radius serves all the points.
  d[0] += device_radius;
  map_point(c->from_device, d, back);
  double off[3];
  for (int k = 0; k < 3; ++k) off[k] = back[k] - first[k];
  const double radius = length(off);
  for (int32_t i = 0; i < count; ++i) {
    double centre[3];
    to_doubles(pts + 3 * i, centre);
    const double s = ray_sphere(c->model_start, c->model_dir, centre, radius);
    if (s >= 0.0) record_on_ray(c, TVR_SEL_POINT, s, nullptr, id);
  }
}

}  // namespace

// The context is passed as a bare pointer in word 0, so it must outlive the visit. Words left
// empty are not called; text has no callback here, so text is not picked.
TvrStatus itvrWindowCollectVisit(TvrWindow* w, TvrSelectionContext* ctx) {
  TvrVisitCallbacks block;
  itvrVisitBlockClear(&block);
  block.words[0].data = ctx;
  auto set = [&](int word, auto fn) { block.words[word].fn = reinterpret_cast<TvrVisitFn>(fn); };
  set(kContainerBegin, on_container);
  set(kNodeBegin, on_container);
  set(kNodeEnd, on_node_end);
  set(kGpuBegin, on_gpu);
  set(kSegmentBegin, on_segment);
  set(kTransform, on_transform);
  set(kBeforeRecord, on_record);
  set(TVR_VISIT_ARC, static_cast<TvrVisitArcFn>(on_arc));
  set(TVR_VISIT_LINE, static_cast<TvrVisitLineFn>(on_line));
  set(TVR_VISIT_MULTI_LINE, static_cast<TvrVisitMultiLineFn>(on_multi_line));
  set(TVR_VISIT_MULTI_POLYLINE, static_cast<TvrVisitMultiPolylineFn>(on_multi_polyline));
  set(TVR_VISIT_MULTI_POLYLINE_ATT, static_cast<TvrVisitRecordFn>(on_polyline_att));
  set(TVR_VISIT_TRI_STRIPS, static_cast<TvrVisitRecordFn>(on_tri_strips));
  set(TVR_VISIT_MULTI_POINT, static_cast<TvrVisitMultiPointFn>(on_multi_point));
  return itvrWindowVisit(w, &block);
}
