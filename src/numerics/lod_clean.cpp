// Level-of-detail clean-up: repair of degenerate triangles (manifold mode),
// then own vertices per triangle with normals from the input surface where
// they agree with the face.
#include <climits>
#include <cmath>

#include "basictk/ctmemmgr/xar.h"
#include "numerics/lod.h"
#include "numerics/lod_int.h"
#include "numerics/vec.h"
#include "basictk/report/dbg_err.h"

namespace {

constexpr int kTraceCode = 35551;
constexpr int kMaxPasses = 100;
// Cosine above which the input normal is kept at a vertex (about 30 degrees).
constexpr double kNormalAgree = 0.866;

struct Corners {
  lod_pool_view<lod_corner> pool;
  const double *pos(int index) const { return &pool.at(index)->x; }
};

void remove_triangle(lod_group *g, int t) { xar_remove(&g->triangles, t, 1); }

bool holds(const lod_triangle &t, int v) { return t.v[0] == v || t.v[1] == v || t.v[2] == v; }

// Every triangle holding y is removed when it also holds z, else y becomes z.
void merge_vertex(lod_output *out, int y, int z) {
  const int ng = XAR_COUNT(&out->groups);
  for (int g = 0; g < ng; ++g) {
    lod_group *group = &out->groups[g];
    for (int t = 0; t < XAR_COUNT(&group->triangles);) {
      lod_triangle &tri = group->triangles[t];
      if (holds(tri, y)) {
        if (holds(tri, z)) {
          remove_triangle(group, t);
          continue;
        }
        for (int &v : tri.v)
          if (v == y) v = z;
      }
      ++t;
    }
  }
}

// Flips the edge (b, c) of triangle (a, b, c) with the first other triangle
// holding both b and c.
void flip_edge(lod_output *out, lod_triangle *self, int l) {
  const int a = self->v[l], b = self->v[(l + 1) % 3], c = self->v[(l + 2) % 3];
  const int ng = XAR_COUNT(&out->groups);
  for (int g = 0; g < ng; ++g) {
    lod_group *group = &out->groups[g];
    const int nt = XAR_COUNT(&group->triangles);
    for (int t = 0; t < nt; ++t) {
      lod_triangle *other = &group->triangles[t];
      if (other == self || !holds(*other, b) || !holds(*other, c)) continue;
      int d = -1;
      for (const int v : other->v)
        if (v != b && v != c) d = v;
      if (d < 0) continue;
      self->v[(l + 2) % 3] = d;
      for (int &v : other->v)
        if (v == b) v = a;
      return;
    }
  }
}

// One repair pass; true when it changed something.
bool repair_pass(lod_output *out, const Corners &corners, double e) {
  bool changed = false;
  const int ng = XAR_COUNT(&out->groups);
  for (int g = 0; g < ng; ++g) {
    for (int t = 0; t < XAR_COUNT(&out->groups[g].triangles);) {
      lod_group *group = &out->groups[g];
      lod_triangle *tri = &group->triangles[t];
      const double *A = corners.pos(tri->v[0]), *B = corners.pos(tri->v[1]),
                   *C = corners.pos(tri->v[2]);
      double ab[3], ac[3], cr[3], unit[3];
      subtract_vectors(B, A, ab);
      subtract_vectors(C, A, ac);
      cross_product(ab, ac, cr);
      const bool degenerate = normalize_vector_tol(cr, unit, e) != 0;
      const double L[3] = {squared_distance(B, C), squared_distance(C, A), squared_distance(B, A)};
      if (!degenerate && L[0] >= e && L[1] >= e && L[2] >= e) {
        ++t;
        continue;
      }
      changed = true;
      if (tri->v[0] == tri->v[1] || tri->v[1] == tri->v[2] || tri->v[2] == tri->v[0]) {
        remove_triangle(group, t);
        continue;
      }
      int k = -1;
      for (int s = 0; s < 3 && k < 0; ++s)
        if (L[s] < e) k = s;
      if (k >= 0) {
        const int y = tri->v[(k + 1) % 3], z = tri->v[(k + 2) % 3];
        remove_triangle(group, t);
        merge_vertex(out, y, z);
        continue;  // the same position holds the next triangle
      }
      const int l = L[0] > L[1] && L[0] > L[2] ? 0 : L[1] > L[2] ? 1 : 2;
      flip_edge(out, tri, l);
      ++t;
    }
  }
  return changed;
}

}  // namespace

int lod_clean_output(lod_output *output, void *const *corners, void **vertices, double eps,
                     const lod_grid *grid) {
  const bool stoppable = grid && grid->stoppable;
  const bool manifold = grid && grid->manifold;
  const Corners pos = {lod_pool_view<lod_corner>(corners)};
  int next = pos.pool.count;
  if (manifold) {
    if (dbg_code_is(kTraceCode)) out_printf("removing degenerate triangles...");
    const double e = eps * eps;
    for (int pass = 0; pass < kMaxPasses; ++pass) {
      if (stoppable && lod_stop_requested()) return LOD_STOPPED;
      if (!repair_pass(output, pos, e)) break;
    }
    if (dbg_code_is(kTraceCode)) out_printf(" done.\n");
  }
  // A corner's own vertex is written in place; every further use takes a
  // copy at the pool's end. Room for three copies a triangle is made at
  // once (zero, as appended elements are) and the rest given back after.
  const int ng = XAR_COUNT(&output->groups);
  const int base = lod_pool_count(vertices);
  long room = base;
  for (int g = 0; g < ng; ++g) room += 3L * XAR_COUNT(&output->groups[g].triangles);
  if (room > INT_MAX) room = INT_MAX;
  lod_pool_resize(vertices, static_cast<int>(room));
  const lod_pool_view<lod_vertex> pool(vertices);
  int added = 0;
  for (int g = 0; g < ng; ++g) {
    lod_group *group = &output->groups[g];
    for (int t = 0; t < XAR_COUNT(&group->triangles);) {
      lod_triangle &tri = group->triangles[t];
      const double *A = pos.pos(tri.v[0]), *B = pos.pos(tri.v[1]), *C = pos.pos(tri.v[2]);
      double ab[3], ac[3], cr[3], n[3];
      subtract_vectors(B, A, ab);
      subtract_vectors(C, A, ac);
      cross_product(ab, ac, cr);
      if (normalize_vector(cr, n) != 0 && !manifold) {
        remove_triangle(group, t);
        continue;
      }
      for (int &v : tri.v) {
        lod_corner *K = pos.pool.at(v);
        lod_vertex *vx;
        if (K->used) {
          vx = pool.at(base + added++);
          vx->x = K->x;
          vx->y = K->y;
          vx->z = K->z;
          vx->attribute = K->attribute;
          v = next++;
        } else {
          vx = K->index < base ? pool.at(K->index) : nullptr;
        }
        if (manifold) vx->corner = K;
        const double kn[3] = {K->nx, K->ny, K->nz};
        if (dot_product(n, kn) < kNormalAgree)
          copy_vector3(n, &vx->nx);
        else
          copy_vector3(kn, &vx->nx);
        K->used = 1;
      }
      ++t;
    }
  }
  lod_pool_resize(vertices, base + added);
  return 0;
}
