// Internals of the level-of-detail builder shared by its source files: the
// work grid, the corner records, the sample grids and the stage entry
// points. Callers of the builder use lod.h.
#pragma once

#include <cstdint>
#include <vector>

#include "coretools/chunk_array.h"
#include "numerics/lod.h"

// The builder's value for "none" (largest double below 1e9).
constexpr double kLodNone = 999999999.9999999;
// Largest number of triangle records one expandable array holds.
constexpr int kLodMaxGroupTriangles = 85332;

// One corner of the output surface (kept in a chunked array, step 100).
struct lod_corner {
  int32_t used;        // its output vertex has been given to a triangle
  double x, y, z;      // grid point at creation, snapped point afterwards
  double nx, ny, nz;   // normal of the input triangle that supplied the point
  double best;         // squared distance of the nearest input point so far
  double bx, by, bz;   // that nearest point
  int32_t index;       // position in the pool = index of its output vertex
  int32_t attribute;   // identifier of the input group of that triangle
  int32_t i, j, k;     // grid point
};

// A grid point where separate surface sheets meet: corner index used by
// each of the eight cells around it (cell (i-1+s, j-1+t, k-1+u) at 4s+2t+u;
// -1 for a non-solid cell).
struct lod_split_corner {
  int32_t i, j, k;
  int32_t corner[8];
};

// Source lists of one cell: expandable arrays, created on first use.
struct lod_cell_lists {
  int32_t *a;
  int32_t *b;
  double (*points)[2];
};

// Cell flag byte.
enum {
  LOD_FILL_MASK = 0x03,   // 0 unreached, 1 and 2 flood fronts, 3 tossed
  LOD_TOSSED = 0x03,
  LOD_OCCUPIED = 0x40,
  LOD_BOUNDARY = 0x80,
};

// The working grid record.
struct lod_grid {
  int32_t nx, ny, nz;
  outline box;               // grown model box covered by the grid
  double dx, dy, dz;         // cell sizes
  double h;                  // smallest cell size
  lod_cell_lists ***lists;   // [nx][ny][nz], one getmem block
  uint8_t ***flags;          // [nx][ny][nz], one getmem block
  int32_t stoppable;
  int32_t manifold;
  int32_t quiet;             // 0: the fill and the snapping report progress
  int32_t lists_present;     // some cell list was created and must be released
};

// Nearest sample kept for each of the eight corners of one cell, at
// s[x][y][z] for the lower (0) or upper (1) corner along each axis.
struct lod_cell_sample {
  double p[3];
  double d2;
};
struct lod_cell_samples {
  lod_cell_sample s[2][2][2];
};
// [nx][ny][nz] pointers, null for a cell without samples.
typedef lod_cell_samples ****lod_sample_grid;
// [nx+1][ny+1][nz+1] corner positions.
typedef double (***lod_corner_positions)[3];

// Vertex, corner and point pools are the core's chunked arrays; `pool` is
// the address of the holder.
inline void *lod_pool_create(int elsize, int step) { return har_alloc(elsize, step); }
inline int lod_pool_count(void *const *pool) { return *pool ? har_count(pool) : 0; }
inline void *lod_pool_at(void *const *pool, int index) {
  return *pool ? har_locate(pool, index, nullptr, nullptr) : nullptr;
}
inline void *lod_pool_extend_one(void **pool) { return har_extend_one(pool); }
inline void lod_pool_resize(void **pool, int count) {
  if (*pool) har_resize(pool, count);
}
inline void lod_pool_free(void **pool) {
  if (*pool) har_free(pool);
}
inline lod_vertex *lod_vertex_at(void *const *pool, int i) {
  return static_cast<lod_vertex *>(lod_pool_at(pool, i));
}
inline lod_corner *lod_corner_at(void *const *pool, int i) {
  return static_cast<lod_corner *>(lod_pool_at(pool, i));
}

// Element addresses of a pool without a lookup each: the chunk bases are
// read once, so a view holds while its pool keeps its size. at() gives
// null outside the pool, as lod_pool_at does.
template <class T>
struct lod_pool_view {
  std::vector<T *> bases;
  int max = 1, count = 0;
  explicit lod_pool_view(void *const *pool) : count(lod_pool_count(pool)) {
    if (count == 0) return;
    max = har_chunk_max(pool);
    if (max < 1) max = 1;
    for (long c = 0; c * max < count; ++c)
      bases.push_back(static_cast<T *>(har_locate(pool, static_cast<int>(c * max), nullptr, nullptr)));
  }
  T *at(int i) const {
    if (i < 0 || i >= count) return nullptr;
    return i < max ? bases[0] + i : bases[i / max] + i % max;
  }
};
using lod_vertex_reader = lod_pool_view<const lod_vertex>;

// std::fmin and std::fmax without the library call: a NaN argument is
// ignored the same way.
inline double lod_min2(double a, double b) { return a < b || b != b ? a : b; }
inline double lod_max2(double a, double b) { return a > b || b != b ? a : b; }

// Groups.
lod_group *lod_group_append(lod_group **groups);  // identifier -1, empty triangles (step 40)
void lod_groups_free(lod_group **groups);

// Stop polling (named function "stop_sign_picked_trail", looked up once):
// true when the user asked to stop.
bool lod_stop_requested();

// Grid (lod_grid.cpp).
int lod_box_grid_build(lod_grid *grid, const lod_part *parts, int n, lod_sample_grid point_grid,
                       const double *box, int nx, int ny, int nz, int identifier,
                       lod_output *output, int manifold);
void lod_model_box(double *box, const lod_part *headers, lod_part *const *pointers, int n);
int lod_grow_box(double *box);
void lod_grid_dims_for_target(int target, const double *box, int dims[3]);
int lod_alloc_work_grids(int nx, int ny, int nz, int ****solid, int ****corner_index);
void lod_grid_alloc_cells(lod_grid *grid, int nx, int ny, int nz);
void lod_grid_free_cells(lod_grid *grid);
void lod_grid_set_box(lod_grid *grid, const double *box);
void lod_mark_triangle_cells(lod_grid *grid, int a, int b, const double *p, const double *q,
                             const double *r);
void lod_sample_triangle_cells(lod_grid *grid, const double *p, const double *q,
                               const double *r);
int lod_triangle_cell_range(const double *p, const double *q, const double *r,
                            const lod_grid *grid, int lo[3], int hi[3]);
// One triangle p + s e1 + t e2 (s, t >= 0, s + t <= 1) seen by the exact
// rasteriser along its column axis w, with u and v the other two.
struct lod_column_triangle {
  double a, b, c, d, e, f;  // e1 and e2 along u, v and w
  double pw, base, dw;      // p along w, the grid's origin and cell size along w
  double inverse_dw;
  int lo, hi;               // the triangle's cell range along w
  bool quick;               // the clipped polygon may answer (finite, cells not tiny)
};
lod_column_triangle lod_column_setup(const double *e1, const double *e2, const double *p,
                                     const lod_grid *grid, int u, int v, int w, int lo,
                                     int hi);
// The cells from..to along w that the triangle reaches over the column
// u_lo <= u - p_u <= u_hi, v_lo <= v - p_v <= v_hi; false for none. The
// extent comes from two linear programs (tq_simplex); unless plain, the
// triangle clipped to the column answers first where no rounding of either
// could change the cells.
bool lod_column_cells(const lod_column_triangle &t, double u_lo, double u_hi, double v_lo,
                      double v_hi, bool plain, int *from, int *to);
void lod_point_cell(const double *point, const lod_grid *grid, int *i, int *j, int *k);
void lod_mark_cell(lod_grid *grid, int a, int b, const double *point, int i, int j, int k);
int lod_fill_outside(lod_grid *grid, void (*progress)(int increase));
// Progress lines of grids that are not quiet go through the message
// catalogue with the output switched on for the run.
enum : uint32_t { LOD_MSG_FILL_PROGRESS = 14979100, LOD_MSG_SNAP_PROGRESS = 14979101 };
int lod_progress_open(const lod_grid *grid);  // former output state; -1 when quiet
void lod_progress_report(uint32_t key, int percent);
void lod_progress_close(int former);  // back to the state open returned
void lod_fill_outside_recursive(lod_grid *grid, int i, int j, int k);
void lod_build_sample_grid(const double *box, int nx, int ny, int nz, void *const *points,
                           lod_sample_grid *grid_out);
lod_sample_grid lod_cell_pointer_grid_create(int nx, int ny, int nz);
lod_corner_positions lod_corner_position_grid_create(const double *box, int nx, int ny, int nz);
void lod_cell_note_sample(lod_sample_grid grid, int i, int j, int k, const double *point,
                          lod_corner_positions corners);
void lod_cell_sample_grid_free(lod_sample_grid *grid, int nx, int ny, int nz);
void lod_grid_dims_by_growth(int n, int kind, const double *box, int dims[3]);
void lod_grid_dims_for_level(int levels, const double *box, int dims[3]);
int lod_sample_counter();

// Placement walk shared by rasterisation and snapping: calls visit(p, q, r)
// for every triangle of `group` under placement e, and the six side
// triangles swept towards placement e + 1 when sweeping.
struct lod_triangle_visitor {
  virtual void visit(const double *p, const double *q, const double *r) = 0;
};
// True when placement e of a part with m placements is skipped (equal to
// the next one).
bool lod_skip_placement(const lod_part *part, int e, int m);
int lod_placement_count(const lod_part *part);  // at least 1
void lod_visit_group(const lod_part *part, int e, int m, const lod_group *group,
                     lod_triangle_visitor *visitor);

// Surface (lod_surface.cpp).
enum { LOD_SOLID_NOT_TOSSED = 0, LOD_SOLID_INNER = 1 };
int lod_extract_surface(lod_grid *grid, const lod_part *parts, int n, lod_sample_grid point_grid,
                        const double *box, int nx, int ny, int nz, int identifier,
                        lod_output *output, int ***solid, int ***corner_index, int snap,
                        int solid_rule);
int lod_extract_records(lod_grid *grid, const lod_part *records, int count, const double *box,
                        int nx, int ny, int nz, int identifier, lod_output *output, int ***solid,
                        int ***corner_index, int snap, int solid_rule);
void lod_clear_work_grids(int ***solid, int ***corner_index, int nx, int ny, int nz);
void lod_create_corners(int nx, int ny, int nz, int ***solid, int ***corner_index,
                        const double *box, void **corners, const lod_grid *grid);
int lod_classify_corner(int i, int j, int k, int nx, int ny, int nz, int ***solid, int sheets[8]);
void lod_add_corner(const double *box, int i, int j, int k, int nx, int ny, int nz,
                    void **corners);
int lod_split_corner_index(int code, int i, int j, int k);
void lod_add_boundary_faces(int nx, int ny, int nz, int ***solid, int ***corner_index,
                            lod_output *output, const lod_grid *grid);
void lod_add_face(lod_output *output, int i, int j, int k, int ***corner_index, int face,
                  lod_group *group, int manifold);
void lod_output_corner_vertices(void *const *corners, void **vertices, const lod_grid *grid);

// Corners of each grid point, for the snapping's neighbourhood search:
// corners are made in grid-point order, so those of point p are
// first[p] ... first[p + 1] - 1.
struct lod_corner_index {
  int nx, ny, nz;
  outline box;
  int *first;         // (nx+1)(ny+1)(nz+1) + 1 entries, then the corner numbers
  lod_corner **at;    // the corner records by number, resolved once
  bool on_grid;       // every corner sits at its grid point of this box
  // Grid point spacing per axis, as the corners' positions use it, and its
  // reciprocal for the first guess of a point range.
  double size[3], inverse[3];
  // Grid point positions along each axis (dims + 1 each), as the corners'
  // positions give them: box min + g * size.
  double *points[3];
  // Position and best distance of each corner in the order of the corner
  // numbers after first[], read by the scan without touching the records
  // (the best distance is written to both).
  struct slot {
    double x[3];
    double best;
    lod_corner *corner;
  } *slots;
  int *candidates;  // one triangle's corners that pass the box bound
};
void lod_corner_index_build(lod_corner_index *index, void *const *corners, const double *box,
                            int nx, int ny, int nz);
void lod_corner_index_free(lod_corner_index *index);

int lod_snap_corners(const lod_part *parts, int n, void **corners, double reach,
                     const lod_grid *grid);
// Offers one triangle to every corner whose position lies in the triangle's
// box grown by `reach`; index NULL scans the whole pool.
void lod_snap_corners_to_triangle(const double *p, const double *q, const double *r,
                                  void *const *corners, int count, double reach,
                                  const lod_grid *grid, int attribute,
                                  const lod_corner_index *index);
void lod_sample_triangle_corners(const double *p, const double *q, const double *r,
                                 lod_sample_grid samples, const lod_grid *grid,
                                 lod_corner_positions positions);
void lod_snap_corners_to_samples(lod_sample_grid samples, int nx, int ny, int nz,
                                 void *const *corners);

// Clean-up (lod_clean.cpp).
int lod_clean_output(lod_output *output, void *const *corners, void **vertices, double eps,
                     const lod_grid *grid);
