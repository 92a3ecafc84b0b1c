// Level-of-detail mesh builder: turns the placed triangles of one or more
// parts into one simplified closed surface of roughly a requested triangle
// count, by rasterising them into a box grid, flooding the outside, taking
// the boundary faces of the solid boxes and snapping every box corner onto
// the nearest point of the input surface.
//
// Records are getmem blocks; growable storage is the core's expandable
// arrays (triangles, groups, placements) and chunked arrays (vertices,
// corners). Builds run on the calling thread, one at a time per thread.
//
// Typical use:
//   lod_part_list *list; lod_part_list_create(&list);
//   lod_part *part; lod_part_create(&part);
//   lod_part_add_triangles(part, n, points); lod_part_add_transform(part, NULL);
//   lod_part_list_add(list, part);
//   lod_output *out; lod_output_create(&out);
//   lod_build(list, NULL, 0, 0, 0, lod_target_triangle_count(n, level), NULL, out);
//   ... read out ...; lod_output_free(&out); lod_part_list_free(&list);
#pragma once

#include <cstdint>

#include "coretools/ct_status.h"
#include "numerics/dmat.h"
#include "numerics/outline.h"

struct lod_corner;
struct lod_grid;

// Vertex of input parts (position only) and of the output mesh.
struct lod_vertex {
  double x, y, z;
  double nx, ny, nz;   // output: unit normal, or zero
  int32_t attribute;   // output: identifier of the input group that supplied the point
  lod_corner *corner;  // output of a manifold build: the corner it came from, else null
};

// Three vertex indices into the owner's vertex pool; `reserved` is written
// as 0 in the output and never read.
struct lod_triangle {
  int32_t v[3];
  int32_t reserved[3];
};

// A triangle group: identifier (-1 as created) and an expandable array of
// triangles (step 40; at most 85332 triangles).
struct lod_group {
  int32_t identifier;
  lod_triangle *triangles;
};

enum {
  LOD_PART_ENABLED = 0x1,    // takes part in a build
  LOD_PART_SWEEP = 0x2,      // also rasterise the surface swept between consecutive placements
  LOD_SAMPLING = 0x4,        // sampling rasteriser and sampled snapping
  LOD_STOPPABLE = 0x8,       // the build polls the stop function
  LOD_MANIFOLD = 0x10,       // list only: split non-manifold corners, keep corner records
};

// One input part. `vertices` is a chunked array of lod_vertex (step 10),
// `groups` an expandable array of lod_group (step 3), `placements` an
// expandable array of matrix4x3 (step 3), null until the first placement.
struct lod_part {
  int32_t identifier;
  void *vertices;
  lod_group *groups;
  int32_t reserved;
  matrix4x3 *placements;
  uint32_t flags;
};

// Expandable array of part pointers (step 3) and the build flags
// (LOD_SAMPLING, LOD_STOPPABLE, LOD_MANIFOLD).
struct lod_part_list {
  lod_part **parts;
  uint32_t flags;
};

// The output mesh. Its first three fields match lod_part's. `vertices` is a
// chunked array of lod_vertex (step 100), `groups` an expandable array of
// lod_group, `corners` a chunked array of lod_corner (step 100) kept after a
// manifold build only (null otherwise); lod_output_free releases it too.
struct lod_output {
  int32_t identifier;
  void *vertices;
  lod_group *groups;
  void *corners;
};

// Result codes.
enum {
  LOD_OK = E_NO_ERROR,
  LOD_NO_PART = E_NON_SELECTED,  // 2: no enabled part; output untouched
  LOD_STOPPED = QOR_E_ABORT,     // 26: stopped by the user
  LOD_ERROR = E_ERROR,           // 100: NULL record, or the work grids cannot be made
};

// Construction and release: 100 for a NULL record or handle, else 0. The
// free functions clear the handle.
int lod_output_create(lod_output **handle);
int lod_output_free(lod_output **handle);
// A part used alone as a triangle container may be released this way too.
int lod_output_free(lod_part **handle);
int lod_part_list_create(lod_part_list **handle);
int lod_part_list_add(lod_part_list *list, lod_part *part);
int lod_part_list_free(lod_part_list **handle);          // frees the parts too
int lod_part_list_free_shallow(lod_part_list **handle);  // leaves the parts
int lod_part_create(lod_part **handle);
int lod_part_free(lod_part **handle);
// Appends n triangles given as 9n doubles; vertices are never shared. Always
// appends at least one (possibly empty) group; no group exceeds 85332.
int lod_part_add_triangles(lod_part *part, int n, const double *points);
// Appends a copy of the placement (NULL: identity).
int lod_part_add_transform(lod_part *part, const double *matrix);
int lod_part_clear_placements(lod_part *part);
int lod_part_list_max_placements(const lod_part_list *list);  // -1 for NULL
int lod_part_set_enabled(lod_part *part, int on);
int lod_part_set_sweep(lod_part *part, int on);
int lod_part_list_set_sampling(lod_part_list *list, int on);
int lod_part_list_set_manifold(lod_part_list *list, int on);

// Builds into `output` (fresh from lod_output_create). nx, ny or nz below 1
// size the grid from `target`; box NULL: the parts' placed box. grid: a
// caller's work record or NULL. Returns LOD_OK, LOD_NO_PART, LOD_STOPPED or
// LOD_ERROR.
int lod_build(lod_part_list *list, lod_grid *grid, int nx, int ny, int nz, int target,
              const double *box, lod_output *output);
// Creates *handle and builds with the given grid dimensions.
int lod_build_with_grid(lod_part_list *list, int nx, int ny, int nz, const double *box,
                        lod_output **handle);
// Target triangle count for n input triangles at a level (1 coarsest ... 5).
int lod_target_triangle_count(int n, int level);

// Builds in manifold mode from an optional point pool (chunked array of
// points of three doubles) and optional parts (array of part headers);
// without parts the corners snap to the nearest point sample.
int lod_build_points(const lod_part *parts, int part_count, void *point_pool, const double *box,
                     int target, lod_output *output);
int lod_build_points_with_grid(const lod_part *parts, int part_count, void *point_pool,
                               const double *box, int nx, int ny, int nz, lod_output *output);
// Builds from `count` unplaced headers whose first four fields are a
// lod_part's; stoppable and manifold as the caller's grid record says.
// count 0 gives 100.
int lod_build_records(lod_grid *grid, const lod_part *records, int count, const double *box,
                      int nx, int ny, int nz, int identifier, lod_output *output);
