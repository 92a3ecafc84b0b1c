// Level-of-detail builder: records, the build entry points, the target
// count rule, user stopping and the debug dumps.
#include <climits>
#include <cstring>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"
#include "numerics/lod.h"
#include "numerics/lod_int.h"
#include "basictk/report/dbg_err.h"
#include "basictk/bind/vyk_bind.h"

namespace {

// Debug code that switches on two text dumps: the triangles as the caller passed them in, and the
// finished mesh.
constexpr int kDumpCode = 7689;
constexpr int kStopValue = 12;
const char kDumpRule[] = "---------------------------\n";

// Raw getmem storage on which no constructor runs, so each creator below assigns every field
// before it hands the record out.
template <class T>
T *new_record() {
  return static_cast<T *>(getmem(static_cast<int>(sizeof(T))));
}

// Resolves every triangle corner through the vertex pool. The printed triangle number starts again
// at 0 in each group, and an index without a vertex prints nothing.
void dump_output(const lod_output *out) {
  out_printf("%s", kDumpRule);
  out_printf("triangles in output:\n");
  const int ngroups = XAR_COUNT(&out->groups);
  for (int g = 0; g < ngroups; ++g) {
    const lod_group &group = out->groups[g];
    const int nt = XAR_COUNT(&group.triangles);
    for (int t = 0; t < nt; ++t) {
      out_printf("%d:  ", t);
      for (int c = 0; c < 3; ++c) {
        const lod_vertex *v = lod_vertex_at(&out->vertices, group.triangles[t].v[c]);
        if (v) out_printf("(%f %f %f) ", v->x, v->y, v->z);
      }
      out_printf("\n");
    }
  }
  out_printf("%s", kDumpRule);
}

// Releases what the part owns but not the record itself, which lod_part_free gives back
// afterwards.
void free_part_storage(lod_part *part) {
  lod_pool_free(&part->vertices);
  lod_groups_free(&part->groups);
  if (part->placements) XAR_FREE(&part->placements);
}

}  // namespace

// The returned pointer leads into the expandable array itself. A later append may move that array,
// so the pointer must not be kept across one.
lod_group *lod_group_append(lod_group **groups) {
  lod_group *g = static_cast<lod_group *>(XAR_EXTEND(groups, 1));
  g->identifier = -1;
  g->triangles = static_cast<lod_triangle *>(xar_alloc(0, sizeof(lod_triangle), 40));
  return g;
}

// The triangle arrays go first, because their only pointers lie in the group headers that the last
// step releases. A null array is accepted.
void lod_groups_free(lod_group **groups) {
  if (!*groups) return;
  const int n = XAR_COUNT(groups);
  for (int g = 0; g < n; ++g)
    if ((*groups)[g].triangles) XAR_FREE(&(*groups)[g].triangles);
  XAR_FREE(groups);
}

int lod_output_create(lod_output **handle) {
  if (!handle) return LOD_ERROR;
  lod_output *out = new_record<lod_output>();
  out->identifier = -1;
  out->vertices = lod_pool_create(sizeof(lod_vertex), 100);
  out->groups = static_cast<lod_group *>(xar_alloc(0, sizeof(lod_group), 1));
  out->corners = nullptr;
  *handle = out;
  return LOD_OK;
}

int lod_output_free(lod_output **handle) {
  if (!handle || !*handle) return LOD_ERROR;
  lod_output *out = *handle;
  lod_pool_free(&out->vertices);
  lod_groups_free(&out->groups);
  // The corners of a manifold build belong to the output: its vertices
  // point at them, and nothing else releases them.
  lod_pool_free(&out->corners);
  rlsmem(out);
  *handle = nullptr;
  return LOD_OK;
}

int lod_output_free(lod_part **handle) { return lod_part_free(handle); }

int lod_part_list_create(lod_part_list **handle) {
  if (!handle) return LOD_ERROR;
  lod_part_list *list = new_record<lod_part_list>();
  list->parts = static_cast<lod_part **>(xar_alloc(0, sizeof(lod_part *), 3));
  list->flags = 0;
  *handle = list;
  return LOD_OK;
}

// Stores the pointer, not a copy. lod_part_list_free later frees every entry, so a part must be
// entered only once in a list released that way.
int lod_part_list_add(lod_part_list *list, lod_part *part) {
  if (!list || !part) return LOD_ERROR;
  XAR_APPEND(&list->parts, 1, &part);
  return LOD_OK;
}

int lod_part_list_free_shallow(lod_part_list **handle) {
  if (!handle || !*handle) return LOD_ERROR;
  XAR_FREE(&(*handle)->parts);
  rlsmem(*handle);
  *handle = nullptr;
  return LOD_OK;
}

int lod_part_list_free(lod_part_list **handle) {
  if (!handle || !*handle) return LOD_ERROR;
  lod_part_list *list = *handle;
  const int n = XAR_COUNT(&list->parts);
  // Frees the parts while the pointer array still exists; the shallow release then takes the
  // array, the list record and the caller's handle.
  for (int i = 0; i < n; ++i) lod_part_free(&list->parts[i]);
  return lod_part_list_free_shallow(handle);
}

int lod_part_create(lod_part **handle) {
  if (!handle) return LOD_ERROR;
  lod_part *part = new_record<lod_part>();
  part->identifier = -1;
  part->vertices = lod_pool_create(sizeof(lod_vertex), 10);
  part->groups = static_cast<lod_group *>(xar_alloc(0, sizeof(lod_group), 3));
  part->reserved = 0;
  part->placements = nullptr;
  part->flags = LOD_PART_ENABLED;
  *handle = part;
  return LOD_OK;
}

int lod_part_free(lod_part **handle) {
  if (!handle || !*handle) return LOD_ERROR;
  free_part_storage(*handle);
  rlsmem(*handle);
  *handle = nullptr;
  return LOD_OK;
}

int lod_part_add_triangles(lod_part *part, int n, const double *points) {
  if (!part) return LOD_ERROR;
  if (n < 0) n = 0;
  if (n > 0 && !points) return LOD_ERROR;
  // Keeps 9 * n within int, so the indices into points computed below cannot overflow.
  if (n > INT_MAX / 9) return LOD_ERROR;
  // Taken before the new vertices go in, so that triangle i can name its own three. With 6
  // vertices already present, triangle 1 gets indices 9, 10 and 11.
  const int base = lod_pool_count(&part->vertices);
  for (int i = 0; i < 3 * n; ++i) {
    lod_vertex *v = static_cast<lod_vertex *>(lod_pool_extend_one(&part->vertices));
    v->x = points[3 * i];
    v->y = points[3 * i + 1];
    v->z = points[3 * i + 2];
  }
  // The group under construction lives in a local record so that appending
  // finished groups cannot move it.
  lod_group current = {-1, static_cast<lod_triangle *>(xar_alloc(0, sizeof(lod_triangle), 40))};
  for (int i = 0; i < n; ++i) {
    // Tested before a triangle is added, so a group that is exactly full stays open until another
    // triangle arrives. 85332 triangles give one group, 85333 give a full one and a second holding
    // a single triangle.
    if (XAR_COUNT(&current.triangles) >= kLodMaxGroupTriangles) {
      // The append copies the header, so the part now owns the triangle array. The local record
      // must get a fresh array before it is used again.
      XAR_APPEND(&part->groups, 1, &current);
      current.triangles = static_cast<lod_triangle *>(xar_alloc(0, sizeof(lod_triangle), 40));
    }
    lod_triangle t = {{base + 3 * i, base + 3 * i + 1, base + 3 * i + 2}, {0, 0, 0}};
    XAR_APPEND(&current.triangles, 1, &t);
  }
  if (dbg_code_get() == kDumpCode) {
    out_printf("%s", kDumpRule);
    out_printf("triangles added to input:\n");
    for (int i = 0; i < n; ++i) {
      const double *p = points + 9 * i;
      out_printf("%d:  (%f %f %f) (%f %f %f) (%f %f %f)\n", i, p[0], p[1], p[2], p[3], p[4],
                 p[5], p[6], p[7], p[8]);
    }
    out_printf("%s", kDumpRule);
  }
  // Hands over the last group, full or not. It runs for n = 0 too, which is where the empty group
  // comes from.
  XAR_APPEND(&part->groups, 1, &current);
  return LOD_OK;
}

int lod_part_add_transform(lod_part *part, const double *matrix) {
  if (!part) return LOD_ERROR;
  // The array is made on first use, so a part that was never placed keeps a null pointer.
  if (!part->placements) part->placements = static_cast<matrix4x3 *>(xar_alloc(0, sizeof(matrix4x3), 3));
  double *m = static_cast<double *>(XAR_EXTEND(&part->placements, 1));
  copy_matrix4x3(matrix, m);
  return LOD_OK;
}

int lod_part_clear_placements(lod_part *part) {
  if (!part) return LOD_ERROR;
  if (part->placements) XAR_FREE(&part->placements);
  return LOD_OK;
}

// Disabled parts are counted as well, and a list without parts gives 0.
int lod_part_list_max_placements(const lod_part_list *list) {
  if (!list) return -1;
  int most = 0;
  const int n = XAR_COUNT(&list->parts);
  for (int i = 0; i < n; ++i) {
    const int m = XAR_COUNT(&list->parts[i]->placements);
    if (m > most) most = m;
  }
  return most;
}

namespace {
// Changes one bit and leaves the others alone. It returns LOD_OK so that the setters below can be
// single expressions.
int set_flag(uint32_t *flags, uint32_t bit, int on) {
  if (on)
    *flags |= bit;
  else
    *flags &= ~bit;
  return LOD_OK;
}
}  // namespace

int lod_part_set_enabled(lod_part *part, int on) {
  return part ? set_flag(&part->flags, LOD_PART_ENABLED, on) : LOD_ERROR;
}
int lod_part_set_sweep(lod_part *part, int on) {
  return part ? set_flag(&part->flags, LOD_PART_SWEEP, on) : LOD_ERROR;
}
int lod_part_list_set_sampling(lod_part_list *list, int on) {
  return list ? set_flag(&list->flags, LOD_SAMPLING, on) : LOD_ERROR;
}
int lod_part_list_set_manifold(lod_part_list *list, int on) {
  return list ? set_flag(&list->flags, LOD_MANIFOLD, on) : LOD_ERROR;
}

// Levels between the extremes blend linearly from 12 triangles to a fifth of n. For n = 1000,
// level 1 gives 12, level 3 gives 6 + 100 = 106 and level 5 gives 200. Meshes under 12 triangles
// keep their own count.
int lod_target_triangle_count(int n, int level) {
  constexpr double kFraction = 0.2;
  constexpr int kLevels = 5;
  constexpr int kMin = 12;
  if (n < kMin) return n;
  if (level <= 1) return kMin;
  if (level >= kLevels) return static_cast<int>(n * kFraction);
  // Without this the blend would run downwards from 12. For n = 50 a fifth is 10, so levels 2 to 4
  // return 12.
  if (n * kFraction < kMin) return kMin;
  return static_cast<int>((kLevels - level) * kMin / (kLevels - 1) +
                          n * kFraction * (level - 1) / (kLevels - 1));
}

// Without a bound stop function the pointer stays null and the answer is false every time, so a
// stoppable build simply runs to its end.
bool lod_stop_requested() {
  typedef int (*StopFn)(int);
  // Looked up once: a function bound later is not seen.
  static const StopFn stop = [] {
    return vyk_is_bound("stop_sign_picked_trail") ? vyk_call_as<StopFn>("stop_sign_picked_trail")
                                                  : nullptr;
  }();
  return stop && stop(kStopValue) != 0;
}

int lod_build(lod_part_list *list, lod_grid *grid, int nx, int ny, int nz, int target,
              const double *box, lod_output *output) {
  if (!list || !output) return LOD_ERROR;
  const int total = XAR_COUNT(&list->parts);
  // Holds copies of the part headers, whose vertex, group and placement pointers are still those
  // of the caller's parts. Freeing this array therefore releases no part data.
  lod_part *selected = static_cast<lod_part *>(xar_alloc(0, sizeof(lod_part), 3));
  for (int i = 0; i < total; ++i)
    if (list->parts[i]->flags & LOD_PART_ENABLED) XAR_APPEND(&selected, 1, list->parts[i]);
  const int n = XAR_COUNT(&selected);
  if (n == 0) {
    XAR_FREE(&selected);
    return LOD_NO_PART;
  }
  // The list-wide options travel to the grid build in the first header's flags. Only the copy is
  // changed, so the caller's part keeps its own flags. Manifold mode is passed as an argument
  // instead.
  selected[0].flags |= list->flags & (LOD_SAMPLING | LOD_STOPPABLE);

  outline model_box;
  // A box given by the caller is copied because the next step grows it.
  if (box)
    copy_outline(box, model_box);
  else
    lod_model_box(model_box, selected, nullptr, n);
  lod_grow_box(model_box);
  // One dimension below 1 replaces all three: 10, 10, 0 discards both tens and sizes the whole
  // grid from target.
  if (nx < 1 || ny < 1 || nz < 1) {
    int dims[3];
    lod_grid_dims_for_target(target, model_box, dims);
    nx = dims[0];
    ny = dims[1];
    nz = dims[2];
  }
  const int result = lod_box_grid_build(grid, selected, n, nullptr, model_box, nx, ny, nz, -1,
                                        output, (list->flags & LOD_MANIFOLD) != 0);
  XAR_FREE(&selected);
  // Outside manifold mode no vertex refers to a corner, so the pool can go. This happens whatever
  // the result, a stopped build included.
  if (!(list->flags & LOD_MANIFOLD)) lod_pool_free(&output->corners);
  if (dbg_code_get() == kDumpCode) dump_output(output);
  return result;
}

// The output is created before the build and stays in the handle whatever code comes back, so the
// caller has to free it after a failure too. The target of -1 matters only if a dimension is below
// 1.
int lod_build_with_grid(lod_part_list *list, int nx, int ny, int nz, const double *box,
                        lod_output **handle) {
  if (!handle) return LOD_ERROR;
  lod_output_create(handle);
  return lod_build(list, nullptr, nx, ny, nz, -1, box, *handle);
}

// The box is required here, as none is derived from the parts, and it sets the grid dimensions
// without being grown first.
int lod_build_points(const lod_part *parts, int part_count, void *point_pool, const double *box,
                     int target, lod_output *output) {
  if (!box) return LOD_ERROR;
  int dims[3];
  lod_grid_dims_for_target(target, box, dims);
  return lod_build_points_with_grid(parts, part_count, point_pool, box, dims[0], dims[1], dims[2],
                                    output);
}

int lod_build_points_with_grid(const lod_part *parts, int part_count, void *point_pool,
                               const double *box, int nx, int ny, int nz, lod_output *output) {
  if (!box || !output || part_count < 0) return LOD_ERROR;
  lod_sample_grid points = nullptr;
  // The samples are sorted into a grid with the same box and dimensions as the build grid.
  if (point_pool) lod_build_sample_grid(box, nx, ny, nz, &point_pool, &points);
  const int result = lod_box_grid_build(nullptr, parts, parts ? part_count : 0, points, box, nx,
                                        ny, nz, -1, output, 1);
  // Released only after the build that reads it, and with the same dimensions it was made with.
  lod_cell_sample_grid_free(&points, nx, ny, nz);
  return result;
}

// Passes every record on without the enabled test of lod_build. Without a grid record the build is
// neither stoppable nor manifold.
int lod_build_records(lod_grid *grid, const lod_part *records, int count, const double *box,
                      int nx, int ny, int nz, int identifier, lod_output *output) {
  if (count <= 0 || !records || !box || !output) return LOD_ERROR;
  lod_part *copies = static_cast<lod_part *>(getmem(static_cast<int>(sizeof(lod_part) * count)));
  for (int i = 0; i < count; ++i) {
    copies[i].identifier = records[i].identifier;
    copies[i].vertices = records[i].vertices;
    copies[i].groups = records[i].groups;
    copies[i].reserved = records[i].reserved;
    // Only the first four fields of a record are read; placements and flags are set here instead
    // of being taken from the caller.
    copies[i].placements = nullptr;
    copies[i].flags = 0;
  }
  if (grid && grid->stoppable) copies[0].flags |= LOD_STOPPABLE;
  const int result = lod_box_grid_build(grid, copies, count, nullptr, box, nx, ny, nz, identifier,
                                        output, grid ? grid->manifold : 0);
  // Releases the copied headers only. The vertex pools and groups they point to remain the
  // caller's.
  rlsmem(copies);
  return result;
}
