// Level-of-detail box grid: grid sizing, rasterisation of the placed
// triangles into cells, the outside flood and the per-cell sample grids.
#include <climits>
#include <algorithm>
#include <cmath>
#include <vector>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "coretools/msg_fmt.h"
#include "basictk/ctmemmgr/xar.h"
#include "numerics/colextent.h"
#include "numerics/det.h"
#include "numerics/lod.h"
#include "numerics/lod_int.h"
#include "numerics/vec.h"
#include "basictk/report/dbg_err.h"

namespace {

constexpr int kTraceCode = 35551;
// An axis thinner than this fraction of the largest extent counts as flat
// when the grid is sized; the ratio keeps the sizing independent of units.
constexpr double kThinRatio = 1e-6;

// Running total of lattice points for this thread. lod_sample_triangle_cells adds to it, and
// lod_box_grid_build sets it back to 0 once its rasterisation has ended normally.
thread_local long long g_sample_counter = 0;

// Cell index of a coordinate: truncated toward zero, clamped to [0, n-1].
int clamp_cell(double value, double min, double size, int n) {
  // A zero, negative or NaN cell size puts the coordinate in cell 0 and avoids dividing by it.
  if (!(size > 0.0)) return 0;
  const double t = (value - min) / size;
  // The negated test sends NaN to cell 0 together with the values at or below the lower bound.
  if (!(t > 0.0)) return 0;
  // Tested before the cast, so a huge or infinite t is never converted to int. With n = 10, any t
  // from 9 upwards gives cell 9.
  if (t >= n - 1) return n - 1;
  return static_cast<int>(t);
}

uint8_t *cell_flags(lod_grid *grid, int i, int j, int k) { return &grid->flags[i][j][k]; }

// The counts and the box must be set first. The box holds the three minima followed by the three
// maxima.
void set_cell_sizes(lod_grid *grid) {
  grid->dx = (grid->box[3] - grid->box[0]) / grid->nx;
  grid->dy = (grid->box[4] - grid->box[1]) / grid->ny;
  grid->dz = (grid->box[5] - grid->box[2]) / grid->nz;
  // The sampling lattice follows the smallest cell of the axes that have
  // extent: a flat part's thin axis would make it ever finer for nothing.
  const double sizes[3] = {grid->dx, grid->dy, grid->dz};
  const double largest = std::max({sizes[0], sizes[1], sizes[2]});
  grid->h = largest;
  // Sizes 1, 0.5 and 0.0001 give h = 0.5, since the last is under a thousandth of the largest. If
  // all sizes are zero, h stays 0 and for_each_lattice_point falls back to one step.
  for (double d : sizes)
    if (d > largest * 1e-3 && d < grid->h) grid->h = d;
}

double cell_size(const lod_grid *grid, int axis) {
  return axis == 0 ? grid->dx : axis == 1 ? grid->dy : grid->dz;
}

int cell_count(const lod_grid *grid, int axis) {
  return axis == 0 ? grid->nx : axis == 1 ? grid->ny : grid->nz;
}

// Adapter that lets lod_visit_group feed the grid. It borrows the grid and marks with b = 0, so
// rasterising sets flags but creates no source lists.
struct Rasteriser final : lod_triangle_visitor {
  lod_grid *grid;
  bool sampling;
  void visit(const double *p, const double *q, const double *r) override {
    if (sampling)
      lod_sample_triangle_cells(grid, p, q, r);
    else
      lod_mark_triangle_cells(grid, -1, 0, p, q, r);
  }
};

}  // namespace

namespace {

// Compares without tolerance: -0.0 passes as 0, and a NaN entry makes the answer false.
bool exact_identity(const double *m) {
  static const double kOne[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  for (int i = 0; i < 12; ++i)
    if (m[i] != kOne[i]) return false;
  return true;
}

}  // namespace

int lod_sample_counter() {
  return g_sample_counter > INT_MAX ? INT_MAX : static_cast<int>(g_sample_counter);
}

// A part without placements counts as one, so that callers still walk it once with e = 0.
// lod_visit_group then leaves its points unmoved.
int lod_placement_count(const lod_part *part) {
  const int m = XAR_COUNT(&part->placements);
  return m < 1 ? 1 : m;
}

// The last placement is never skipped, so a run of equal placements is represented by its last
// member. For A, A, B, index 0 is skipped while 1 and 2 are visited, and the sweep from A to B
// starts at index 1.
bool lod_skip_placement(const lod_part *part, int e, int m) {
  return e < m - 1 && part->placements &&
         !matrix4x3_differs(part->placements[e], part->placements[e + 1], 1e-9);
}

void lod_visit_group(const lod_part *part, int e, int m, const lod_group *group,
                     lod_triangle_visitor *visitor) {
  // An exact identity placement (the common single part) moves nothing.
  const bool placed = part->placements && XAR_COUNT(&part->placements) > 0 &&
                      !exact_identity(part->placements[e]);
  // The last placement has no successor to sweep to. This test also keeps the access to placement
  // e + 1 below within the m placements.
  const bool sweep = (part->flags & LOD_PART_SWEEP) && e < m - 1;
  const int nt = XAR_COUNT(&group->triangles);
  lod_vertex_reader vertices(&part->vertices);
  for (int t = 0; t < nt; ++t) {
    const lod_triangle &tri = group->triangles[t];
    double p[3][3], o[3][3];
    for (int c = 0; c < 3; ++c) {
      const lod_vertex *v = vertices.at(tri.v[c]);
      // A vertex index outside the pool ends the whole group, not just this triangle. Triangles
      // already handed to the visitor stay visited.
      if (!v) return;
      // The unplaced point is kept in o because the sweep has to transform it again with the next
      // placement.
      o[c][0] = p[c][0] = v->x;
      o[c][1] = p[c][1] = v->y;
      o[c][2] = p[c][2] = v->z;
      if (placed) point_x_matrix4x3(part->placements[e], o[c], p[c]);
    }
    visitor->visit(p[0], p[1], p[2]);
    if (sweep) {
      double s[3][3];
      for (int c = 0; c < 3; ++c) point_x_matrix4x3(part->placements[e + 1], o[c], s[c]);
      // Each edge sweeps out a four-sided patch, passed on as two triangles: p0, p1, s0 and then
      // s0, s1, p1 for the first edge. The moved triangle s is not visited here, as it belongs to
      // the visit of the next placement.
      visitor->visit(p[0], p[1], s[0]);
      visitor->visit(s[0], s[1], p[1]);
      visitor->visit(p[1], p[2], s[1]);
      visitor->visit(s[1], s[2], p[2]);
      visitor->visit(p[2], p[0], s[2]);
      visitor->visit(s[2], s[0], p[0]);
    }
  }
}

// The box starts inverted, so the first point sets both ends of each axis. A model without points
// leaves it inverted, which lod_grow_box reports as LOD_ERROR.
void lod_model_box(double *box, const lod_part *headers, lod_part *const *pointers, int n) {
  for (int a = 0; a < 3; ++a) {
    box[a] = kLodNone;
    box[a + 3] = -kLodNone;
  }
  for (int i = 0; i < n; ++i) {
    // When headers is given it is read as an array of part records and pointers is ignored;
    // otherwise pointers supplies the address of each part.
    const lod_part *part = headers ? &headers[i] : pointers[i];
    const int m = XAR_COUNT(&part->placements);
    // Under one exact identity placement the product of a finite point is
    // the point plus zero (which turns -0 into +0); a point with an infinite
    // or NaN coordinate still takes the product.
    const bool identity = m == 1 && exact_identity(part->placements[0]);
    lod_vertex_reader vertices(&part->vertices);
    const int nv = vertices.count;
    for (int v = 0; v < nv; ++v) {
      const lod_vertex *vx = vertices.at(v);
      double pos[3] = {vx->x, vx->y, vx->z};
      if (m == 0) {
        outline_add_point(box, pos, 0);
        continue;
      }
      // One infinite or NaN coordinate makes the sum non-finite, so one test covers all three. A
      // sum of finite values that overflows merely takes the general path below.
      if (identity && std::isfinite(pos[0] + pos[1] + pos[2])) {
        // outline_add_point's rule, inline, on a run of finite points kept
        // in locals (the box might alias the pool, so the compiler would
        // reload it for every point); the order of the points is kept.
        double lo[3] = {box[0], box[1], box[2]}, hi[3] = {box[3], box[4], box[5]};
        for (;;) {
          for (int a = 0; a < 3; ++a) {
            const double x = pos[a] + 0.0;
            if (!(x >= lo[a])) lo[a] = x;
            if (x > hi[a]) hi[a] = x;
          }
          // The run stops with v on the last point it consumed, so the increment of the outer loop
          // moves on to the first point not yet handled.
          if (v + 1 == nv) break;
          const lod_vertex *next = vertices.at(v + 1);
          if (!std::isfinite(next->x + next->y + next->z)) break;
          ++v;
          pos[0] = next->x;
          pos[1] = next->y;
          pos[2] = next->z;
        }
        for (int a = 0; a < 3; ++a) {
          box[a] = lo[a];
          box[a + 3] = hi[a];
        }
        continue;
      }
      for (int e = 0; e < m; ++e) {
        double t[3];
        point_x_matrix4x3(part->placements[e], pos, t);
        outline_add_point(box, t, 0);
      }
    }
  }
}

// Widens each side by 1% of the extent plus 0.001, so 0..10 becomes -0.101..10.101 and a flat axis
// gains a thickness of 0.002. An inverted axis yields LOD_ERROR, but all three axes are still
// changed.
int lod_grow_box(double *box) {
  int rc = 0;
  for (int a = 0; a < 3; ++a) {
    const double e = box[a + 3] - box[a];
    if (e < 0.0) rc = LOD_ERROR;
    box[a] -= e / 100 + 0.001;
    box[a + 3] += e / 100 + 0.001;
  }
  return rc;
}

// Chooses counts in proportion to the extents so that four times the sum of their pairwise
// products comes near target. For a cube and target 1200, q is 300, s is sqrt(300 / 3) = 10, and
// the grid is 10 x 10 x 10.
void lod_grid_dims_for_target(int target, const double *box, int dims[3]) {
  double ext[3];
  double largest = 0.0;
  for (int a = 0; a < 3; ++a) {
    ext[a] = box[a + 3] - box[a];
    if (ext[a] > largest) largest = ext[a];
  }
  // A box with no extent at all is treated as a unit cube, which keeps the ratios below from
  // dividing by zero.
  const double floor_extent = largest > 0.0 ? largest * kThinRatio : 1.0;
  for (double &e : ext)
    if (!(e >= floor_extent)) e = floor_extent;
  const double ry = ext[1] / ext[0];
  const double rz = ext[2] / ext[0];
  // Integer division: a target of 0 to 3 gives q = 0, and every count then ends up at its minimum
  // of 1.
  const int q = target / 4;
  const double s = std::sqrt(q / (ry + rz + ry * rz));
  const double raw[3] = {s + 0.5, s * ry + 0.5, s * rz + 0.5};
  for (int a = 0; a < 3; ++a) {
    const double f = std::floor(raw[a]);
    // Both limits are applied while the value is still a double, so the conversion to int stays in
    // range.
    dims[a] = f < 1.0 ? 1 : f > 1e9 ? 1000000000 : static_cast<int>(f);
  }
}

int lod_alloc_work_grids(int nx, int ny, int nz, int ****solid, int ****corner_index) {
  *solid = static_cast<int ***>(alloc_3d_array(nx, ny, nz, sizeof(int)));
  *corner_index = static_cast<int ***>(alloc_3d_array(nx + 1, ny + 1, nz + 1, sizeof(int)));
  // Either both grids are handed out or neither. After a failure both pointers are null, so the
  // caller has nothing to release.
  if (*solid && *corner_index) return 0;
  rlsmem(*solid);
  rlsmem(*corner_index);
  *solid = nullptr;
  *corner_index = nullptr;
  return LOD_STOPPED;
}

// The cell counts must already be in the record, because the cell sizes are the extents divided by
// them.
void lod_grid_set_box(lod_grid *grid, const double *box) {
  copy_outline(box, grid->box);
  set_cell_sizes(grid);
}

// The old cells go first, while the record still holds the counts they were made with. The record
// must therefore be zeroed before its first use. A failed allocation shows as null flags, which
// the caller has to check.
void lod_grid_alloc_cells(lod_grid *grid, int nx, int ny, int nz) {
  lod_grid_free_cells(grid);
  grid->nx = nx;
  grid->ny = ny;
  grid->nz = nz;
  // The source lists are made on the first mark that records a source.
  grid->lists = nullptr;
  grid->flags = static_cast<uint8_t ***>(alloc_3d_array(nx, ny, nz, 1));
}

void lod_grid_free_cells(lod_grid *grid) {
  if (grid->lists) {
    // Without this mark no cell owns an expandable array, and the walk over all cells can be left
    // out.
    if (grid->lists_present) {
      for (int i = 0; i < grid->nx; ++i)
        for (int j = 0; j < grid->ny; ++j)
          for (int k = 0; k < grid->nz; ++k) {
            lod_cell_lists &l = grid->lists[i][j][k];
            if (l.a) XAR_FREE(&l.a);
            if (l.b) XAR_FREE(&l.b);
            if (l.points) XAR_FREE(&l.points);
          }
    }
    rlsmem(grid->lists);
    grid->lists = nullptr;
  }
  grid->lists_present = 0;
  rlsmem(grid->flags);
  grid->flags = nullptr;
}

// With b = 0 the cell is merely flagged as occupied. Any other b also records the pair (a, b) at
// the same position of two parallel lists, whose array is made on the first such mark.
void lod_mark_cell(lod_grid *grid, int a, int b, const double *point, int i, int j, int k) {
  if (b != 0) {
    if (!grid->lists)
      grid->lists = static_cast<lod_cell_lists ***>(
          alloc_3d_array(grid->nx, grid->ny, grid->nz, sizeof(lod_cell_lists)));
    lod_cell_lists &l = grid->lists[i][j][k];
    const int nb = XAR_COUNT(&l.b);
    // Looks at the last entry alone: repeated marks from one source are stored once, but the
    // sequence A, B, A is stored as three entries. The test for an empty list must come first,
    // since it guards the index nb - 1.
    if (nb == 0 || l.b[nb - 1] != b || l.a[XAR_COUNT(&l.a) - 1] != a) {
      xar_alloc_or_append(&l.b, 1, sizeof(int32_t), 4, &b);
      xar_alloc_or_append(&l.a, 1, sizeof(int32_t), 4, &a);
      if (point) xar_alloc_or_append(&l.points, 1, sizeof(double[2]), 4, point);
      grid->lists_present = 1;
    }
  }
  *cell_flags(grid, i, j, k) |= LOD_OCCUPIED;
}

// Returns the number of axes on which the triangle spans more than one cell. Both ends of each
// range are inclusive and clamped, so a triangle outside the box is assigned to cells on the
// grid's border.
int lod_triangle_cell_range(const double *p, const double *q, const double *r,
                            const lod_grid *grid, int lo[3], int hi[3]) {
  int k = 0;
  for (int a = 0; a < 3; ++a) {
    const double vmin = lod_min2(p[a], lod_min2(q[a], r[a]));
    const double vmax = lod_max2(p[a], lod_max2(q[a], r[a]));
    lo[a] = clamp_cell(vmin, grid->box[a], cell_size(grid, a), cell_count(grid, a));
    hi[a] = clamp_cell(vmax, grid->box[a], cell_size(grid, a), cell_count(grid, a));
    if (lo[a] != hi[a]) ++k;
  }
  return k;
}

namespace {

// Cell sizes below this take the linear programs only: their tolerances
// are absolute.
constexpr double kQuickMinCell = 1e-3;
// Margins of the clipped polygon, in cells along u and v, and in the
// triangle's own parameters: a region that changes from empty to not
// within them, or an extent within kQuickFloorMargin cells of a cell
// boundary that matters, goes to the linear programs.
constexpr double kQuickMargin = 1e-4;
constexpr double kQuickParamMargin = 1e-6;
constexpr double kQuickFloorMargin = 1e-4;

// The triangle (s, t >= 0, s + t <= 1, grown by g in its parameters) clipped
// to lo_u <= a s + b t <= hi_u, lo_v <= c s + d t <= hi_v: vertex count
// (0: empty), vertices in s[], t[].
int clip_column(const lod_column_triangle &k, double g, double lo_u, double hi_u, double lo_v,
                double hi_v, double *s, double *t) {
  // The corners of the triangle s, t >= -g, s + t <= 1 + g. Clipping a convex polygon by a
  // half-plane adds at most one vertex, so four planes give at most 7 and the arrays of 8 suffice.
  double ps[8] = {-g, 1 + 2 * g, -g}, pt[8] = {-g, -g, 1 + 2 * g};
  int n = 3;
  // Each row holds A, B, C of a half-plane A s + B t + C >= 0; the first one is the bound a s + b
  // t >= lo_u.
  const double planes[4][3] = {{k.a, k.b, -lo_u}, {-k.a, -k.b, hi_u}, {k.c, k.d, -lo_v},
                               {-k.c, -k.d, hi_v}};
  // Input and output swap roles after each plane that cuts, alternating between the local arrays
  // and the caller's.
  double *in_s = ps, *in_t = pt, *out_s = s, *out_t = t;
  for (int h = 0; h < 4; ++h) {
    const double A = planes[h][0], B = planes[h][1], C = planes[h][2];
    double side[8];
    int kept = 0;
    for (int i = 0; i < n; ++i) {
      side[i] = A * in_s[i] + B * in_t[i] + C;
      kept += side[i] >= 0;
    }
    if (kept == n) continue;  // the plane cuts nothing off
    if (kept == 0) return 0;
    int m = 0;
    for (int i = 0; i < n; ++i) {
      const int j = i + 1 == n ? 0 : i + 1;
      if (side[i] >= 0) {
        out_s[m] = in_s[i];
        out_t[m] = in_t[i];
        ++m;
      }
      if ((side[i] >= 0) != (side[j] >= 0)) {
        // Share of the way from vertex i to vertex j at which the plane is met: sides 3 and -1
        // give 3/4. The two sides differ in sign here, so the divisor is not zero.
        const double r = side[i] / (side[i] - side[j]);
        out_s[m] = in_s[i] + r * (in_s[j] - in_s[i]);
        out_t[m] = in_t[i] + r * (in_t[j] - in_t[i]);
        ++m;
      }
    }
    n = m;
    std::swap(in_s, out_s);
    std::swap(in_t, out_t);
  }
  // After an even number of cuts the result sits in the local arrays and has to be copied out.
  if (in_s != s)
    for (int i = 0; i < n; ++i) {
      s[i] = in_s[i];
      t[i] = in_t[i];
    }
  return n;
}

// Cell of an extent along w as the linear programs' result is turned into
// one, and whether a value near it could land on another cell that counts
// (is the cell boundary within the margin, and not clamped away). `low`:
// the lower end (from), else the upper end (to).
bool floor_is_firm(const lod_column_triangle &k, double extent, bool low) {
  const double q = (extent + k.pw - k.base) * k.inverse_dw;  // a guess is enough here
  const double nearest = std::floor(q + 0.5);
  // Close to a boundary the rounding could go either way: q = 6.99995 may mean cell 6 or 7. The
  // negated test also brings NaN in here, where the comparisons fail and the answer is unsure.
  if (!(std::fabs(q - nearest) > kQuickFloorMargin)) {
    // Either nearest - 1 or nearest: the same cells when both clamp alike.
    if (low) return nearest <= k.lo || nearest >= k.hi + 2.0;
    // From hi + 1 upwards both candidates clamp to hi, and up to lo - 1 both lie below the range
    // and the column is rejected. In either case the choice between them does not matter.
    return nearest >= k.hi + 1.0 || nearest <= k.lo - 1.0;
  }
  return std::isfinite(q);
}

// The answer of the clipped polygon: 1 none, 0 cells from..to, -1 unsure.
// A region is taken as not empty when the mean of its vertices keeps every
// margin, as empty when it stays so with every margin given away.
int quick_column(const lod_column_triangle &k, double u_lo, double u_hi, double v_lo, double v_hi,
                 double *bottom, double *top) {
  double s[8], t[8];
  const int n = clip_column(k, 0, u_lo, u_hi, v_lo, v_hi, s, t);
  const double mu = kQuickMargin * (u_hi - u_lo), mv = kQuickMargin * (v_hi - v_lo);
  if (n == 0) {
    double rs[8], rt[8];
    // An empty result is believed only if the clip stays empty with the triangle and the column
    // both widened. Otherwise the case is a near touch and goes to the linear programs.
    return clip_column(k, kQuickParamMargin, u_lo - mu, u_hi + mu, v_lo - mv, v_hi + mv, rs, rt)
               ? -1
               : 1;
  }
  double ms = 0, mt = 0;
  for (int i = 0; i < n; ++i) {
    ms += s[i];
    mt += t[i];
  }
  // Reciprocals indexed by vertex count. A clipped polygon has at most 7 vertices, and a count of
  // 0 has already returned.
  static const double kInverse[8] = {0, 1, 1 / 2.0, 1 / 3.0, 1 / 4.0, 1 / 5.0, 1 / 6.0, 1 / 7.0};
  ms *= kInverse[n];
  mt *= kInverse[n];
  const double mu_at = k.a * ms + k.b * mt, mv_at = k.c * ms + k.d * mt;
  // The mean of the vertices lies inside the convex region. If it keeps clear of the triangle's
  // sides and of the four column bounds, the region is surely not empty; slivers and near touches
  // fail this test.
  if (!(ms >= kQuickParamMargin && mt >= kQuickParamMargin && 1 - ms - mt >= kQuickParamMargin &&
        mu_at - u_lo >= mu && u_hi - mu_at >= mu && mv_at - v_lo >= mv && v_hi - mv_at >= mv))
    return -1;
  // The position along w is linear in s and t, so its extremes over the polygon are found at the
  // vertices.
  double hi = -HUGE_VAL, lo = HUGE_VAL;
  for (int i = 0; i < n; ++i) {
    const double x = k.e * s[i] + k.f * t[i];
    hi = std::max(hi, x);
    lo = std::min(lo, x);
  }
  // Both ends must give a firm cell. The outputs are written only when the answer is 0.
  if (!floor_is_firm(k, lo, true) || !floor_is_firm(k, hi, false)) return -1;
  *bottom = lo;
  *top = hi;
  return 0;
}

}  // namespace

lod_column_triangle lod_column_setup(const double *e1, const double *e2, const double *p,
                                     const lod_grid *grid, int u, int v, int w, int lo, int hi) {
  lod_column_triangle k;
  k.a = e1[u];
  k.b = e2[u];
  k.c = e1[v];
  k.d = e2[v];
  k.e = e1[w];
  k.f = e2[w];
  k.pw = p[w];
  k.base = grid->box[w];
  k.dw = cell_size(grid, w);
  // The reciprocal serves just the guess in floor_is_firm. lod_column_cells divides by dw, so the
  // final cells do not depend on its rounding.
  k.inverse_dw = 1 / k.dw;
  k.lo = lo;
  k.hi = hi;
  // An infinite or NaN term makes the sum non-finite, so a single check covers all eight values.
  const double sum = k.a + k.b + k.c + k.d + k.e + k.f + k.pw + k.base;
  k.quick = std::isfinite(sum) && cell_size(grid, u) >= kQuickMinCell &&
            cell_size(grid, v) >= kQuickMinCell && k.dw >= kQuickMinCell &&
            std::isfinite(cell_size(grid, u) + cell_size(grid, v) + k.dw);
  return k;
}

bool lod_column_cells(const lod_column_triangle &k, double u_lo, double u_hi, double v_lo,
                      double v_hi, bool plain, int *from_out, int *to_out) {
  double top, bottom;
  // A result of 1 means no cells, 0 means bottom and top are set, and -1 hands over to the linear
  // programs. With plain set, or for an unsuitable triangle, the clipped polygon is not tried.
  const int quick = plain || !k.quick ? -1 : quick_column(k, u_lo, u_hi, v_lo, v_hi, &bottom, &top);
  if (quick == 1) return false;
  if (quick < 0) {
    if (tq_simplex(k.a, k.b, k.c, k.d, k.e, k.f, u_lo, u_hi, v_lo, v_hi, &top)) return false;
    // The lower end is obtained as the upper end of the negated direction, hence the sign change
    // afterwards.
    if (tq_simplex(k.a, k.b, k.c, k.d, -k.e, -k.f, u_lo, u_hi, v_lo, v_hi, &bottom)) return false;
    bottom = -bottom;
  }
  // The extent is relative to p, so p's own position is added back before the grid origin is taken
  // off. With bottom 0.4, pw 3, base 1 and dw 1, the lower cell is floor(2.4) = 2.
  double from = std::floor((bottom + k.pw - k.base) / k.dw);
  double to = std::floor((top + k.pw - k.base) / k.dw);
  if (!(from >= k.lo)) from = k.lo;
  if (!(to <= k.hi)) to = k.hi;
  // Clamping touched just the outer side of each end, so an extent wholly beyond the range still
  // shows here as from above hi or to below lo.
  if (from > k.hi || to < k.lo) return false;
  *from_out = static_cast<int>(from);
  *to_out = static_cast<int>(to);
  return true;
}

void lod_mark_triangle_cells(lod_grid *grid, int a, int b, const double *p, const double *q,
                             const double *r) {
  int lo[3], hi[3];
  const int k = lod_triangle_cell_range(p, q, r, grid, lo, hi);
  // Spanning several cells on at most one axis, the triangle's range is a single cell or a
  // straight row. A connected triangle passes through all of that row, so no column test is
  // needed.
  if (k < 2) {
    for (int i = lo[0]; i <= hi[0]; ++i)
      for (int j = lo[1]; j <= hi[1]; ++j)
        for (int kk = lo[2]; kk <= hi[2]; ++kk) lod_mark_cell(grid, a, b, nullptr, i, j, kk);
    return;
  }
  // Columns run along the axis with the longest range, which keeps the number of column tests low.
  // A range of 3 x 10 x 4 cells takes 12 tests along the second axis, against 40 along the first.
  int w = 0;
  for (int axis = 1; axis < 3; ++axis)
    if (hi[axis] - lo[axis] > hi[w] - lo[w]) w = axis;
  const int u = (w + 1) % 3, v = (w + 2) % 3;
  double e1[3], e2[3];
  subtract_vectors(q, p, e1);
  subtract_vectors(r, p, e2);
  const lod_column_triangle column = lod_column_setup(e1, e2, p, grid, u, v, w, lo[w], hi[w]);
  const double du = cell_size(grid, u), dv = cell_size(grid, v);
  double u_lo = 0.0, u_hi = 0.0;
  for (int iu = lo[u]; iu <= hi[u]; ++iu) {
    // Bounds are measured from p, where both edge vectors start. Each column reuses the previous
    // upper bound as its lower bound, so neighbours share exactly the same value and rounding
    // opens no gap between them.
    u_lo = iu == lo[u] ? grid->box[u] + iu * du - p[u] : u_hi;
    u_hi = u_lo + du;
    double v_lo = 0.0, v_hi = 0.0;
    for (int iv = lo[v]; iv <= hi[v]; ++iv) {
      v_lo = iv == lo[v] ? grid->box[v] + iv * dv - p[v] : v_hi;
      v_hi = v_lo + dv;
      int from, to;
      if (!lod_column_cells(column, u_lo, u_hi, v_lo, v_hi, false, &from, &to)) continue;
      int idx[3];
      idx[u] = iu;
      idx[v] = iv;
      for (int iw = from; iw <= to; ++iw) {
        idx[w] = iw;
        lod_mark_cell(grid, a, b, nullptr, idx[0], idx[1], idx[2]);
      }
    }
  }
}

void lod_point_cell(const double *point, const lod_grid *grid, int *i, int *j, int *k) {
  int *out[3] = {i, j, k};
  for (int a = 0; a < 3; ++a) {
    const int n = cell_count(grid, a);
    const double ext = grid->box[a + 3] - grid->box[a];
    // An axis with next to no extent, or a NaN one, puts its points in the last cell, which avoids
    // dividing by an extent near zero.
    if (!(std::fabs(ext) > 1e-9)) {
      *out[a] = n - 1;
      continue;
    }
    // In a box of 0..10 with 5 cells, 4.2 gives floor(2.1) = 2. The upper face at 10 gives 5 and
    // is clamped to cell 4.
    const double t = std::floor((point[a] - grid->box[a]) / ext * n);
    *out[a] = t > n - 1 ? n - 1 : !(t >= 0.0) ? 0 : static_cast<int>(t);
  }
}

namespace {
// At most about half a million lattice points per triangle.
constexpr int kMaxLatticeSteps = 1024;
// Steps per cell the triangle's box spans: with cells of about equal size an
// edge is shorter than sqrt(3) cells per spanned cell, so this never cuts a
// lattice that follows the cell size; it stops a thin axis's small cells
// from refining a triangle that lies across far larger ones.
constexpr int kStepsPerSpannedCell = 2;

// Lattice of a triangle at the smallest cell size, no finer than the cells
// it spans need: (N+1)(N+2)/2 points.
template <class F>
void for_each_lattice_point(const double *p, const double *q, const double *r,
                            const lod_grid *grid, F f) {
  double eq[3], er[3], eqr[3];
  subtract_vectors(q, p, eq);
  subtract_vectors(r, p, er);
  subtract_vectors(r, q, eqr);
  int lo[3], hi[3];
  lod_triangle_cell_range(p, q, r, grid, lo, hi);
  int span = 1;
  for (int a = 0; a < 3; ++a) span = std::max(span, hi[a] - lo[a] + 1);
  // A triangle spanning 3 cells on its widest axis is limited to 2 * 3 + 1 = 7 steps, however
  // small h is.
  const int cap = std::min(kMaxLatticeSteps, kStepsPerSpannedCell * span + 1);
  const double h = grid->h;
  int n = 1;
  for (const double *e : {eq, er, eqr}) {
    // The longest edge decides: at 2.5 h it gives 3 steps, so lattice points along an edge are
    // closer than h unless the cap applies. With h = 0 there is one step and just the three
    // corners are visited.
    const double steps = h > 0.0 ? std::floor(vector_length(e) / h) + 1 : 1.0;
    if (steps > n) n = steps > cap ? cap : static_cast<int>(steps);
  }
  // Limiting j to n - i keeps the points inside the triangle; n = 2 gives 6 points. Each point is
  // computed afresh from p, so rounding does not build up along the lattice.
  for (int i = 0; i <= n; ++i)
    for (int j = 0; j <= n - i; ++j) {
      const double pt[3] = {p[0] + i * eq[0] / n + j * er[0] / n,
                            p[1] + i * eq[1] / n + j * er[1] / n,
                            p[2] + i * eq[2] / n + j * er[2] / n};
      f(pt, n);
    }
}
}  // namespace

void lod_sample_triangle_cells(lod_grid *grid, const double *p, const double *q,
                               const double *r) {
  bool counted = false;
  for_each_lattice_point(p, q, r, grid, [&](const double *pt, int n) {
    if (!counted) {
      // The step count is known only inside the callback, so the whole lattice is added on its
      // first call: n = 3 adds 4 * 5 / 2 = 10 points.
      g_sample_counter += (n + 1LL) * (n + 2) / 2;
      counted = true;
    }
    int i, j, k;
    lod_point_cell(pt, grid, &i, &j, &k);
    lod_mark_cell(grid, -1, 0, nullptr, i, j, k);
  });
}

void lod_sample_triangle_corners(const double *p, const double *q, const double *r,
                                 lod_sample_grid samples, const lod_grid *grid,
                                 lod_corner_positions positions) {
  for_each_lattice_point(p, q, r, grid, [&](const double *pt, int) {
    int i, j, k;
    lod_point_cell(pt, grid, &i, &j, &k);
    // Samples are kept for boundary cells alone, so the outside flood must have run on this grid
    // before. The positions must belong to the same box and counts.
    if (grid->flags[i][j][k] & LOD_BOUNDARY) lod_cell_note_sample(samples, i, j, k, pt, positions);
  });
}

int lod_progress_open(const lod_grid *grid) { return grid->quiet ? -1 : msg_output_on(); }

void lod_progress_report(uint32_t key, int percent) {
  msg_call_hook();
  msg_print(key, &percent);
}

void lod_progress_close(int former) {
  // Switches off only if the output was off before. The -1 of a quiet grid and an output that was
  // already on both leave the state alone.
  if (former == 0) msg_output_off();
}

// Breadth-first flood through cell faces, starting from the free cells on the grid's border.
// Reached cells end as LOD_TOSSED, enclosed free cells keep fill value 0, and occupied cells next
// to tossed ones gain LOD_BOUNDARY. Returns LOD_STOPPED if the user stops it, in which case the
// boundary flags have not been set.
int lod_fill_outside(lod_grid *grid, void (*progress)(int increase)) {
  const int former = lod_progress_open(grid);
  const int nx = grid->nx, ny = grid->ny, nz = grid->nz;
  // The flood addresses the flags as one contiguous block with k running fastest, so it depends on
  // the layout made by the allocation.
  uint8_t *cells = &grid->flags[0][0][0];
  auto at = [&](int i, int j, int k) { return (static_cast<long>(i) * ny + j) * nz + k; };
  long total = 0, reached = 0;
  std::vector<long> front, next;
  for (int i = 0; i < nx; ++i)
    for (int j = 0; j < ny; ++j)
      for (int k = 0; k < nz; ++k) {
        uint8_t &c = cells[at(i, j, k)];
        if (c & LOD_OCCUPIED) continue;
        ++total;
        // Every free border cell is seeded here, which is why the sweeps below can ignore
        // neighbours on the border.
        if (i == 0 || j == 0 || k == 0 || i == nx - 1 || j == ny - 1 || k == nz - 1) {
          c = static_cast<uint8_t>((c & ~LOD_FILL_MASK) | 1);
          ++reached;
          front.push_back(at(i, j, k));
        }
      }
  // The fill values 1 and 2 alternate from sweep to sweep. A non-zero fill value means the cell
  // has already been queued, so no cell enters a front twice.
  int source = 1, target = 2, last_percent = 0;
  for (int sweep = 1;; ++sweep) {
    if (grid->stoppable && lod_stop_requested()) {
      lod_progress_close(former);
      return LOD_STOPPED;
    }
    // Reports on sweeps 2, 7, 12 and so on. The callback receives the increase since its last
    // call, not the percentage itself.
    if (!grid->quiet && sweep % 5 == 2 && total > 0) {
      const int percent = static_cast<int>(reached * 100 / total);
      lod_progress_report(LOD_MSG_FILL_PROGRESS, percent);
      if (progress) progress(percent - last_percent);
      last_percent = percent;
    }
    next.clear();
    for (const long idx : front) {
      // Undoes at(): with ny = 4 and nz = 5, index 33 gives i = 33 / 20 = 1, j = 6 % 4 = 2 and k =
      // 3.
      const int i = static_cast<int>(idx / (static_cast<long>(ny) * nz));
      const int j = static_cast<int>(idx / nz % ny);
      const int k = static_cast<int>(idx % nz);
      const int nb[6][3] = {{i - 1, j, k}, {i + 1, j, k}, {i, j - 1, k},
                            {i, j + 1, k}, {i, j, k - 1}, {i, j, k + 1}};
      for (const auto &n : nb) {
        // Besides skipping the border cells, this keeps the index computed below inside the grid.
        if (n[0] < 1 || n[1] < 1 || n[2] < 1 || n[0] > nx - 2 || n[1] > ny - 2 || n[2] > nz - 2)
          continue;
        uint8_t &c = cells[at(n[0], n[1], n[2])];
        if ((c & LOD_FILL_MASK) != 0 || (c & LOD_OCCUPIED)) continue;
        c = static_cast<uint8_t>((c & ~LOD_FILL_MASK) | target);
        ++reached;
        next.push_back(at(n[0], n[1], n[2]));
      }
      cells[idx] = static_cast<uint8_t>((cells[idx] & ~LOD_FILL_MASK) | LOD_TOSSED);
    }
    if (next.empty()) break;
    front.swap(next);
    const int t = source;
    source = target;
    target = t;
  }
  if (!grid->quiet) lod_progress_report(LOD_MSG_FILL_PROGRESS, 100);
  long occupied = 0, tossed = 0, boundary = 0;
  for (int i = 0; i < nx; ++i)
    for (int j = 0; j < ny; ++j)
      for (int k = 0; k < nz; ++k) {
        uint8_t &c = cells[at(i, j, k)];
        if ((c & LOD_FILL_MASK) == LOD_TOSSED) ++tossed;
        if (!(c & LOD_OCCUPIED)) continue;
        ++occupied;
        // An occupied border cell counts as boundary at once, which also keeps the neighbour
        // indices below in range. Inner cells look at all 26 neighbours, so contact across an edge
        // or a corner is enough here, although the flood itself moves through faces.
        bool on = i == 0 || j == 0 || k == 0 || i == nx - 1 || j == ny - 1 || k == nz - 1;
        for (int a = -1; a <= 1 && !on; ++a)
          for (int b = -1; b <= 1 && !on; ++b)
            for (int d = -1; d <= 1 && !on; ++d)
              on = (cells[at(i + a, j + b, k + d)] & LOD_FILL_MASK) == LOD_TOSSED;
        if (on) {
          c |= LOD_BOUNDARY;
          ++boundary;
        }
      }
  if (dbg_code_is(kTraceCode))
    out_printf("*** filled: %ld; tossed: %ld; on_bnd: %ld\n", occupied, tossed, boundary);
  lod_progress_close(former);
  return 0;
}

// The start cell is not tested or marked itself; if free, it is tossed when one of its neighbours
// reaches back to it. Unlike lod_fill_outside, this flood also passes diagonally between occupied
// cells.
void lod_fill_outside_recursive(lod_grid *grid, int i, int j, int k) {
  // Depth-first over the 26-neighbourhood with an explicit stack: the
  // reached set does not depend on the order, and deep floods must not
  // exhaust the call stack.
  std::vector<int> stack = {i, j, k};
  while (!stack.empty()) {
    // Cells lie on the stack as i, j, k, so they come off in reverse order.
    const int ck = stack.back();
    stack.pop_back();
    const int cj = stack.back();
    stack.pop_back();
    const int ci = stack.back();
    stack.pop_back();
    for (int a = -1; a <= 1; ++a)
      for (int b = -1; b <= 1; ++b)
        for (int d = -1; d <= 1; ++d) {
          const int ni = ci + a, nj = cj + b, nk = ck + d;
          if ((a | b | d) == 0 || ni < 0 || nj < 0 || nk < 0 || ni >= grid->nx ||
              nj >= grid->ny || nk >= grid->nz)
            continue;
          uint8_t &c = grid->flags[ni][nj][nk];
          if ((c & LOD_FILL_MASK) == LOD_TOSSED) continue;
          if (c & LOD_OCCUPIED) {
            c |= LOD_BOUNDARY;
            continue;
          }
          // Sets both fill bits whatever value was there. Marking before the push ensures that a
          // cell is not pushed again.
          c |= LOD_TOSSED;
          stack.insert(stack.end(), {ni, nj, nk});
        }
  }
}

lod_sample_grid lod_cell_pointer_grid_create(int nx, int ny, int nz) {
  return static_cast<lod_sample_grid>(alloc_3d_array(nx, ny, nz, sizeof(lod_cell_samples *)));
}

// Positions are built by adding the cell size repeatedly, so the last one meets the box maximum
// only up to rounding. The caller owns the array; null means the allocation failed.
lod_corner_positions lod_corner_position_grid_create(const double *box, int nx, int ny, int nz) {
  auto grid = static_cast<lod_corner_positions>(
      alloc_3d_array(nx + 1, ny + 1, nz + 1, sizeof(double[3])));
  if (!grid) return nullptr;
  const double d[3] = {(box[3] - box[0]) / nx, (box[4] - box[1]) / ny, (box[5] - box[2]) / nz};
  double x = box[0];
  for (int i = 0; i <= nx; ++i, x += d[0]) {
    double y = box[1];
    for (int j = 0; j <= ny; ++j, y += d[1]) {
      double z = box[2];
      for (int k = 0; k <= nz; ++k, z += d[2]) {
        grid[i][j][k][0] = x;
        grid[i][j][k][1] = y;
        grid[i][j][k][2] = z;
      }
    }
  }
  return grid;
}

void lod_cell_note_sample(lod_sample_grid grid, int i, int j, int k, const double *point,
                          lod_corner_positions corners) {
  lod_cell_samples *&entry = grid[i][j][k];
  // A new record takes its first sample in all eight slots without comparing, because its
  // distances mean nothing yet.
  const bool first = entry == nullptr;
  if (first) entry = static_cast<lod_cell_samples *>(getmem(sizeof(lod_cell_samples)));
  for (int s = 0; s < 2; ++s)
    for (int t = 0; t < 2; ++t)
      for (int u = 0; u < 2; ++u) {
        const double d2 = squared_distance(point, corners[i + s][j + t][k + u]);
        lod_cell_sample &slot = entry->s[s][t][u];
        // The strict comparison keeps the earlier of two samples at equal distance from a corner.
        if (first || d2 < slot.d2) {
          copy_vector3(point, slot.p);
          slot.d2 = d2;
        }
      }
}

// The counts must be those the grid was created with. The holder is set to null afterwards, so a
// second call returns at once.
void lod_cell_sample_grid_free(lod_sample_grid *grid, int nx, int ny, int nz) {
  if (!*grid) return;
  for (int i = 0; i < nx; ++i)
    for (int j = 0; j < ny; ++j)
      for (int k = 0; k < nz; ++k) rlsmem((*grid)[i][j][k]);
  rlsmem(*grid);
  *grid = nullptr;
}

void lod_build_sample_grid(const double *box, int nx, int ny, int nz, void *const *points,
                           lod_sample_grid *grid_out) {
  *grid_out = nullptr;
  // A temporary record that supplies the box, counts and sizes to lod_point_cell. It gets no cell
  // arrays, so there is nothing to release in it.
  lod_grid local = {};
  local.nx = nx;
  local.ny = ny;
  local.nz = nz;
  lod_grid_set_box(&local, box);
  lod_sample_grid cells = lod_cell_pointer_grid_create(nx, ny, nz);
  lod_corner_positions corners = lod_corner_position_grid_create(box, nx, ny, nz);
  if (!cells || !corners) {
    rlsmem(cells);
    rlsmem(corners);
    return;
  }
  const int n = lod_pool_count(points);
  for (int p = 0; p < n; ++p) {
    const double *pt = static_cast<const double *>(lod_pool_at(points, p));
    int i, j, k;
    lod_point_cell(pt, &local, &i, &j, &k);
    lod_cell_note_sample(cells, i, j, k, pt, corners);
  }
  // The corner positions were needed just for the distances. The cell grid passes to the caller,
  // who releases it with lod_cell_sample_grid_free.
  rlsmem(corners);
  *grid_out = cells;
}

// Starts from a single cell and keeps splitting the axis with the largest cells until a limit is
// passed, then takes back the last step. A unit cube with n = 24 and kind 3 reaches 1 x 1 x 2 (20
// faces); 1 x 2 x 2 would need 32, so it is undone.
void lod_grid_dims_by_growth(int n, int kind, const double *box, int dims[3]) {
  dims[0] = dims[1] = dims[2] = 1;
  if (kind == 1) return;
  const double factor = kind == 3 ? 1.0 : kind == 2 ? 0.5 : 1.5;
  const long limit = kind == 3 ? 5554 : kind == 2 ? 4166 : 8333;
  const long budget = static_cast<long>(n * factor);
  const double ext[3] = {box[3] - box[0], box[4] - box[1], box[5] - box[2]};
  for (;;) {
    const double c[3] = {ext[0] / dims[0], ext[1] / dims[1], ext[2] / dims[2]};
    // Among axes with equal cell sizes the later one is split first.
    int axis = c[1] >= c[0] ? 1 : 0;
    if (c[2] >= c[axis]) axis = 2;
    ++dims[axis];
    const long faces = 4L * (static_cast<long>(dims[0]) * dims[1] +
                             static_cast<long>(dims[1]) * dims[2] +
                             static_cast<long>(dims[2]) * dims[0]);
    const long cells = static_cast<long>(dims[0]) * dims[1] * dims[2];
    if (faces > budget || cells > limit) {
      --dims[axis];
      return;
    }
  }
}

void lod_grid_dims_for_level(int levels, const double *box, int dims[3]) {
  const double ext[3] = {box[3] - box[0], box[4] - box[1], box[5] - box[2]};
  double c = std::fmax(ext[0], std::fmax(ext[1], ext[2])) / 5;
  // Two levels halve the cell size. A cube of side 10 gets c = 2 and 6 cells per axis at level 1,
  // and c = 1 and 11 cells at level 3.
  for (int l = 1; l < levels; ++l) c /= std::sqrt(2.0);
  for (int a = 0; a < 3; ++a) {
    // The small addition keeps a quotient that rounding left just below a whole number from losing
    // a cell. A box without extent gets one cell per axis.
    const double d = c > 0.0 ? std::floor(ext[a] / c + 1e-9) + 1 : 1.0;
    dims[a] = d > 1e6 ? 1000000 : static_cast<int>(d);
  }
}

int lod_box_grid_build(lod_grid *grid, const lod_part *parts, int n, lod_sample_grid point_grid,
                       const double *box, int nx, int ny, int nz, int identifier,
                       lod_output *output, int manifold) {
  if (dbg_code_is(kTraceCode))
    out_printf("boxes: %d x %d x %d = %ld\n", nx, ny, nz,
               static_cast<long>(nx) * ny * nz);
  lod_grid local = {};
  const bool own = grid == nullptr;
  // Without a grid from the caller, a quiet local one is used and its cells are released at the
  // end. A grid passed in keeps its flags and stays the caller's to free.
  if (own) {
    grid = &local;
    local.manifold = manifold;
    local.quiet = 1;
  }
  int ***solid = nullptr, ***corner_index = nullptr;
  // The counts are checked before anything is allocated, and a failed allocation has already
  // released its own part, so this return leaves nothing behind.
  if (nx < 1 || ny < 1 || nz < 1 || lod_alloc_work_grids(nx, ny, nz, &solid, &corner_index))
    return LOD_ERROR;
  copy_outline(box, grid->box);
  lod_grid_alloc_cells(grid, nx, ny, nz);
  int result = LOD_OK;
  if (!grid->flags) {
    result = LOD_ERROR;
  } else {
    set_cell_sizes(grid);
    // Sampling and stopping are read from the first part and apply to all parts.
    const bool sampling = n > 0 && (parts[0].flags & LOD_SAMPLING);
    grid->stoppable = n > 0 && (parts[0].flags & LOD_STOPPABLE);
    Rasteriser raster;
    raster.grid = grid;
    raster.sampling = sampling;
    for (int p = 0; p < n && result == LOD_OK; ++p) {
      const lod_part &part = parts[p];
      const int m = lod_placement_count(&part);
      const int ngroups = XAR_COUNT(&part.groups);
      for (int e = 0; e < m && result == LOD_OK; ++e) {
        if (lod_skip_placement(&part, e, m)) continue;
        for (int g = 0; g < ngroups; ++g) {
          if (grid->stoppable && lod_stop_requested()) {
            result = LOD_STOPPED;
            // Leaves the group loop alone; the tests of result in the two outer loops then end
            // those as well.
            break;
          }
          lod_visit_group(&part, e, m, &part.groups[g], &raster);
        }
      }
    }
    if (result == LOD_OK && point_grid) {
      // The point grid must have the same counts as this grid. Its cells become occupied before
      // the flood, so that they hold the outside back like rasterised ones.
      for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j)
          for (int k = 0; k < nz; ++k)
            if (point_grid[i][j][k]) grid->flags[i][j][k] |= LOD_OCCUPIED;
    }
    if (result == LOD_OK) {
      if (dbg_code_is(kTraceCode) && g_sample_counter > 0)
        out_printf("total_num_points = %d\n", lod_sample_counter());
      g_sample_counter = 0;
      result = lod_fill_outside(grid, nullptr);
    }
    // Extraction has to follow the flood, since its solid rule depends on which cells were tossed.
    if (result == LOD_OK)
      result = lod_extract_surface(grid, parts, n, point_grid, box, nx, ny, nz, identifier,
                                   output, solid, corner_index, 1, LOD_SOLID_NOT_TOSSED);
  }
  rlsmem(solid);
  rlsmem(corner_index);
  if (own) lod_grid_free_cells(grid);
  return result;
}
