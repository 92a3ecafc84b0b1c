// Level-of-detail surface extraction: corners on the boundary of the solid
// cells (split where separate sheets meet), two triangles per boundary face,
// and the snapping of every corner onto the nearest input point.
#include <emmintrin.h>

#include <cmath>
#include <vector>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"
#include "numerics/lod.h"
#include "numerics/lod_int.h"
#include "numerics/vec.h"
#include "basictk/report/dbg_err.h"

namespace {

// Debug code under which lod_extract_surface prints a line around the snapping.
constexpr int kTraceCode = 35551;
// A cell adds at most 12 triangles: switch groups before the array limit.
constexpr int kGroupSwitch = kLodMaxGroupTriangles - 12;
// Compared with dot products against vectors as long as the triangle's edge, so as a distance the
// slack is kSideTol divided by the edge length: a short edge gets a wider one. The box margin in
// lod_snap_corners_to_triangle divides by the shortest edge for this reason.
constexpr double kSideTol = 1e-9;
constexpr double kNormalTol = 1e-9;  // normalize_vector's threshold
// Box bound of the snapping: used on triangles whose smallest angle has a
// sine of at least kBoundMinSin, skipping a corner when the squared box
// distance is at least kBoundFactor times its best.
constexpr double kBoundMinSin = 1e-3;
constexpr double kBoundFactor = 1.01;

// Split points of the running extraction (one per thread).
thread_local lod_split_corner *g_splits = nullptr;

// Inline forms of the vector routines for the snapping's inner loop (same
// operations in the same order, so the same results).
inline double dot3(const double *u, const double *v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; }
inline void sub3(const double *a, const double *b, double *out) {
  out[0] = a[0] - b[0];
  out[1] = a[1] - b[1];
  out[2] = a[2] - b[2];
}
// out must not be a or b, since later components still read entries that the earlier assignments
// would have overwritten.
inline void cross3(const double *a, const double *b, double *out) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}
// vector_length: scaled by the largest component against overflow.
inline double length3(const double *v) {
  const double a = std::fabs(v[0]), b = std::fabs(v[1]), c = std::fabs(v[2]);
  const double m = a > b ? (a > c ? a : c) : (b > c ? b : c);
  if (m == 0.0) return 0.0;
  // After the division no component exceeds 1 in size, so the squares cannot overflow: (3e200,
  // 4e200, 0) becomes (0.75, 1, 0) with root 1.25, and the result is 5e200. The zero vector has
  // returned above, where this would divide 0 by 0.
  const double x = a / m, y = b / m, z = c / m;
  return m * std::sqrt(x * x + y * y + z * z);
}
inline double min2(double a, double b) { return lod_min2(a, b); }
inline double max2(double a, double b) { return lod_max2(a, b); }
// maxsd: a > b ? a : b, so b when either is NaN; a branch the compiler
// might make of the plain expression would follow the data.
inline double max_sd(double a, double b) {
  return _mm_cvtsd_f64(_mm_max_sd(_mm_set_sd(a), _mm_set_sd(b)));
}
// Squared distance from x to [lo, hi]: at most one difference is positive;
// NaN gives 0.
inline double box_gap2(double x, double lo, double hi) {
  // For x = 5 and [1, 3] the terms are 2 and -4, so t = 2 and the result is 4. With infinite
  // bounds both terms are negative infinity and the result is 0, which is how a triangle without a
  // usable bound lets its corners through.
  const double t = max_sd(x - hi, max_sd(lo - x, 0.0));
  return t * t;
}
inline double dist2_3(const double *a, const double *b) {
  const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return dx * dx + dy * dy + dz * dz;
}

// A cell outside the grid counts as empty, so solid cells at the rim of the grid get corners and
// faces there too.
bool solid_at(int ***solid, int i, int j, int k, int nx, int ny, int nz) {
  return i >= 0 && j >= 0 && k >= 0 && i < nx && j < ny && k < nz && solid[i][j][k];
}

// Empties an output for a new run but keeps its vertex pool and group array for reuse, creating
// them if they are null. The corner pool is not touched here; lod_extract_surface replaces it
// itself.
void reset_output(lod_output *output, int identifier) {
  output->identifier = identifier;
  if (!output->vertices) output->vertices = lod_pool_create(sizeof(lod_vertex), 100);
  if (!output->groups) output->groups = static_cast<lod_group *>(xar_alloc(0, sizeof(lod_group), 2));
  lod_pool_resize(&output->vertices, 0);
  const int ng = XAR_COUNT(&output->groups);
  for (int g = 0; g < ng; ++g)
    if (output->groups[g].triangles) XAR_FREE(&output->groups[g].triangles);
  // The triangle arrays hang off the group records, so they are freed above, before the records
  // are dropped.
  XAR_RESIZE(&output->groups, 0);
  // One group must be open from the start, because lod_add_boundary_faces begins with groups[0]
  // without asking whether it exists.
  lod_group_append(&output->groups);
}

// Receives the triangles that lod_visit_group walks through and hands each to one of two snapping
// methods. With a sample grid the results gather per cell and reach the corners later; without one
// they go straight into the corner records.
struct Snapper final : lod_triangle_visitor {
  void **corners;
  // Taken once before the pass, so the corner pool must keep its size while triangles are being
  // visited.
  int count;
  double reach;
  const lod_grid *grid;
  // Set by lod_snap_corners before it visits a group, and recorded in the corners that a triangle
  // of that group wins.
  int attribute;
  const lod_corner_index *index;
  lod_sample_grid samples;
  lod_corner_positions positions;
  void visit(const double *p, const double *q, const double *r) override {
    if (samples)
      lod_sample_triangle_corners(p, q, r, samples, grid, positions);
    else
      lod_snap_corners_to_triangle(p, q, r, corners, count, reach, grid, attribute, index);
  }
};

}  // namespace

// Cells number nx by ny by nz, but grid points are one more along each axis: 2 cells in a row have
// 3 points. In corner_index -1 means no corner, 0 and up is a corner number, and -100 and below is
// the code of a split corner.
void lod_clear_work_grids(int ***solid, int ***corner_index, int nx, int ny, int nz) {
  for (int i = 0; i < nx; ++i)
    for (int j = 0; j < ny; ++j)
      for (int k = 0; k < nz; ++k) solid[i][j][k] = 0;
  for (int i = 0; i <= nx; ++i)
    for (int j = 0; j <= ny; ++j)
      for (int k = 0; k <= nz; ++k) corner_index[i][j][k] = -1;
}

// Returns how many separate sheets of the surface meet at a grid point: 0 when its eight cells are
// all solid or all empty, otherwise 1 to 4. Solid cells belong to one sheet when they connect
// through shared faces; touching at an edge or point does not join them. The entries of sheets may
// be unset when the result is 0 or 1, so read them only for 2 or more.
int lod_classify_corner(int i, int j, int k, int nx, int ny, int nz, int ***solid,
                        int sheets[8]) {
  bool s[8];
  int q = 0;
  for (int c = 0; c < 8; ++c) {
    // Bit 2 of c picks the side along i, bit 1 along j and bit 0 along k. So c = 5 is cell (i, j -
    // 1, k). lod_split_corner_index rebuilds the same numbering and must change with it.
    s[c] = solid_at(solid, i - 1 + (c >> 2), j - 1 + ((c >> 1) & 1), k - 1 + (c & 1), nx, ny, nz);
    q += s[c];
  }
  if (q == 0 || q == 8) return 0;
  // One solid cell is trivially a single sheet, and six or seven of the eight are always connected
  // through faces, so only 2 to 5 need a closer look.
  if (!sheets || q < 2 || q > 5) return 1;
  int nb[8], g = 0;
  for (int c = 0; c < 8; ++c) {
    sheets[c] = -1;
    nb[c] = 0;
    if (!s[c]) continue;
    // Flipping one bit of c gives the cell across a shared face, so nb counts solid face
    // neighbours. Their sum g counts each shared face twice: g = 4 means two shared faces.
    nb[c] = s[c ^ 1] + s[c ^ 2] + s[c ^ 4];
    g += nb[c];
  }
  // For cells of which no two share a face: each becomes a sheet of its own.
  auto in_cell_order = [&] {
    int next = 0;
    for (int c = 0; c < 8; ++c)
      if (s[c]) sheets[c] = next++;
    return next;
  };
  // Splits a single isolated cell from the connected rest. The neighbour count can serve directly
  // as sheet number when the rest is a pair, whose cells have one neighbour each; larger rests
  // have counts above 1 and are mapped to 1.
  auto by_nb = [&](bool isolated_zero) {
    for (int c = 0; c < 8; ++c)
      if (s[c]) sheets[c] = isolated_zero ? (nb[c] == 0 ? 0 : 1) : nb[c];
  };
  auto one_sheet = [&] {
    for (int c = 0; c < 8; ++c)
      if (s[c]) sheets[c] = 0;
    return 1;
  };
  switch (q) {
    case 2:
      if (g == 2) return one_sheet();
      return in_cell_order();
    case 3:
      // Two shared faces among three cells make a chain. One shared face leaves a pair and a
      // single cell, hence two sheets.
      if (g == 4) return one_sheet();
      if (g == 2) {
        by_nb(false);
        return 2;
      }
      return in_cell_order();
    case 4: {
      // Three or four shared faces connect all four cells, as a branched or straight run or as a
      // square.
      if (g > 4) return one_sheet();
      if (g == 0) return in_cell_order();
      int chain = -1;
      // Two shared faces are left here. They form either a chain of three, whose middle cell has
      // two neighbours, plus a single cell, or two separate pairs.
      for (int c = 0; c < 8 && chain < 0; ++c)
        if (s[c] && nb[c] == 2) chain = c;
      if (chain >= 0) {
        by_nb(true);
        return 2;
      }
      // Two pairs lie on opposite edges of the block. The partner of the first solid cell differs
      // from it in one bit, the other pair in at least two: for cells 0, 1, 6 and 7, cells 0 and 1
      // get sheet 0, and 6 and 7 get sheet 1.
      int c0 = 0;
      while (!s[c0]) ++c0;
      for (int c = 0; c < 8; ++c) {
        if (!s[c]) continue;
        const int diff = c ^ c0;
        const int differing = (diff & 1) + ((diff >> 1) & 1) + ((diff >> 2) & 1);
        sheets[c] = differing <= 1 ? 0 : 1;
      }
      return 2;
    }
    default:  // 5
      if (g > 8) return one_sheet();
      // Five cells with three shared faces are a cell with its three neighbours and the cell
      // diagonally opposite, which stands alone. The counts are 3, 1, 1, 1 and 0, summing to 6.
      if (g == 6) {
        by_nb(true);
        return 2;
      }
      return one_sheet();
  }
}

namespace {
// A fresh corner record (zero apart from these fields) at grid point i, j, k.
lod_corner new_corner(const double *box, int i, int j, int k, int nx, int ny, int nz) {
  lod_corner c = {};
  // lod_corner_index_build compares positions exactly against this same expression. Rearranging it
  // here alone could change the last bit and force the slower full scan during snapping.
  c.x = box[0] + i * ((box[3] - box[0]) / nx);
  c.y = box[1] + j * ((box[4] - box[1]) / ny);
  c.z = box[2] + k * ((box[5] - box[2]) / nz);
  c.best = kLodNone;
  c.i = i;
  c.j = j;
  c.k = k;
  return c;
}
}  // namespace

void lod_add_corner(const double *box, int i, int j, int k, int nx, int ny, int nz,
                    void **corners) {
  const lod_corner c = new_corner(box, i, j, k, nx, ny, nz);
  har_append(corners, 1, &c);
}

// Numbers the boundary grid points and appends their corners in the same order, so a number is
// also the position in the pool. Without a manifold grid a point gets at most one corner, even
// where several sheets meet.
void lod_create_corners(int nx, int ny, int nz, int ***solid, int ***corner_index,
                        const double *box, void **corners, const lod_grid *grid) {
  const bool manifold = grid && grid->manifold;
  // Numbering continues after corners already in the pool, which keeps numbers and pool positions
  // equal.
  int next = lod_pool_count(corners);
  // Collected here and appended at once: the pool grows by one copy.
  std::vector<lod_corner> made;
  for (int i = 0; i <= nx; ++i)
    for (int j = 0; j <= ny; ++j)
      for (int k = 0; k <= nz; ++k) {
        int sheets[8];
        const int d = lod_classify_corner(i, j, k, nx, ny, nz, solid, manifold ? sheets : nullptr);
        if (d == 0) continue;
        if (d == 1) {
          corner_index[i][j][k] = next++;
          made.push_back(new_corner(box, i, j, k, nx, ny, nz));
          continue;
        }
        // Encodes the position the record is about to take in g_splits, so the count must be read
        // before the append below: the first record gives -100, the second -101. Starting at -100
        // keeps the codes apart from the -1 for no corner.
        corner_index[i][j][k] = -(XAR_COUNT(&g_splits) + 100);
        lod_split_corner rec;
        rec.i = i;
        rec.j = j;
        rec.k = k;
        // Each solid cell gets the corner of its own sheet, empty cells -1. With next = 40 and two
        // sheets, the cells refer to corner 40 or 41.
        for (int c = 0; c < 8; ++c) rec.corner[c] = sheets[c] < 0 ? -1 : next + sheets[c];
        xar_alloc_or_append(&g_splits, 1, sizeof(lod_split_corner), 3, &rec);
        // The split corners start at the same position; they differ by number only, in sheet
        // order.
        for (int s = 0; s < d; ++s) made.push_back(new_corner(box, i, j, k, nx, ny, nz));
        next += d;
      }
  if (!made.empty()) har_append(corners, static_cast<int>(made.size()), made.data());
}

// Finds which corner of a split grid point belongs to solid cell i, j, k. The code is meaningful
// only on the thread that made it and while its g_splits array lives. A plain -1 gives position
// -99 and is reported as an error too.
int lod_split_corner_index(int code, int i, int j, int k) {
  const int pos = -code - 100;
  if (pos < 0 || pos >= XAR_COUNT(&g_splits)) {
    dbg_err_crash("lod_split_corner_index", "no split corner %d", code);
    return -1;
  }
  const lod_split_corner &rec = g_splits[pos];
  // Turns the cell into its place around the point: for point (3, 3, 3) and cell (3, 2, 3), s, t
  // and u are 1, 0 and 1, which selects entry 5.
  const int s = i - rec.i + 1, t = j - rec.j + 1, u = k - rec.k + 1;
  if (s < 0 || s > 1 || t < 0 || t > 1 || u < 0 || u > 1) {
    dbg_err_crash("lod_split_corner_index", "cell %d %d %d is not next to the point", i, j, k);
    return -1;
  }
  return rec.corner[4 * s + 2 * t + u];
}

// Adds one side of cell i, j, k as two triangles. Faces 1 and 2 are the low and high side along i,
// 3 and 4 along j, 5 and 6 along k. The four points are listed so that, in a right-handed system
// with coordinates growing along the indices, the cross product of the edges points out of the
// cell.
void lod_add_face(lod_output *, int i, int j, int k, int ***ci, int face, lod_group *group,
                  int manifold) {
  int c[4];
  switch (face) {
    case 1: c[0] = ci[i][j][k]; c[1] = ci[i][j][k + 1]; c[2] = ci[i][j + 1][k + 1]; c[3] = ci[i][j + 1][k]; break;
    case 2: c[0] = ci[i + 1][j][k]; c[1] = ci[i + 1][j + 1][k]; c[2] = ci[i + 1][j + 1][k + 1]; c[3] = ci[i + 1][j][k + 1]; break;
    case 3: c[0] = ci[i][j][k]; c[1] = ci[i + 1][j][k]; c[2] = ci[i + 1][j][k + 1]; c[3] = ci[i][j][k + 1]; break;
    case 4: c[0] = ci[i][j + 1][k]; c[1] = ci[i][j + 1][k + 1]; c[2] = ci[i + 1][j + 1][k + 1]; c[3] = ci[i + 1][j + 1][k]; break;
    case 5: c[0] = ci[i][j][k]; c[1] = ci[i][j + 1][k]; c[2] = ci[i + 1][j + 1][k]; c[3] = ci[i + 1][j][k]; break;
    default: c[0] = ci[i][j][k + 1]; c[1] = ci[i + 1][j][k + 1]; c[2] = ci[i + 1][j + 1][k + 1]; c[3] = ci[i][j + 1][k + 1]; break;
  }
  // Split codes come up only in manifold mode. They have to be resolved per cell, since two cells
  // at the same point may need different corners.
  if (manifold)
    for (int &v : c)
      if (v < 0) v = lod_split_corner_index(v, i, j, k);
  // Both triangles run along the diagonal from c[0] to c[2] in the same turning sense, so they
  // face the same way.
  const lod_triangle t[2] = {{{c[0], c[1], c[2]}, {0, 0, 0}}, {{c[0], c[2], c[3]}, {0, 0, 0}}};
  XAR_APPEND(&group->triangles, 2, t);
}

// Emits a face wherever a solid cell meets an empty one or the rim of the grid; a face between two
// solid cells gets none. Corners must have been created from the same solid grid beforehand.
void lod_add_boundary_faces(int nx, int ny, int nz, int ***solid, int ***corner_index,
                            lod_output *output, const lod_grid *grid) {
  const int manifold = grid && grid->manifold;
  int current = 0;
  for (int i = 0; i < nx; ++i)
    for (int j = 0; j < ny; ++j)
      for (int k = 0; k < nz; ++k) {
        if (!solid[i][j][k]) continue;
        // Checked once per cell, so all faces of a cell land in one group. A group holding exactly
        // kGroupSwitch triangles still has room for the full 12.
        if (XAR_COUNT(&output->groups[current].triangles) > kGroupSwitch) {
          lod_group_append(&output->groups);
          current = XAR_COUNT(&output->groups) - 1;
        }
        // Fetched after the possible append, which may move the group array.
        lod_group *g = &output->groups[current];
        auto open = [&](int a, int b, int c) { return !solid_at(solid, a, b, c, nx, ny, nz); };
        if (open(i - 1, j, k)) lod_add_face(output, i, j, k, corner_index, 1, g, manifold);
        if (open(i + 1, j, k)) lod_add_face(output, i, j, k, corner_index, 2, g, manifold);
        if (open(i, j - 1, k)) lod_add_face(output, i, j, k, corner_index, 3, g, manifold);
        if (open(i, j + 1, k)) lod_add_face(output, i, j, k, corner_index, 4, g, manifold);
        if (open(i, j, k - 1)) lod_add_face(output, i, j, k, corner_index, 5, g, manifold);
        if (open(i, j, k + 1)) lod_add_face(output, i, j, k, corner_index, 6, g, manifold);
      }
}

// Writes vertex c from corner c, so the corner numbers stored in the triangles work as vertex
// numbers when the vertex pool starts empty. Runs after snapping to pick up the final positions
// and normals.
void lod_output_corner_vertices(void *const *corners, void **vertices, const lod_grid *grid) {
  const bool manifold = grid && grid->manifold;
  const lod_pool_view<lod_corner> pool(corners);
  std::vector<lod_vertex> made(pool.count);  // zero, as appended elements are
  for (int c = 0; c < pool.count; ++c) {
    lod_corner *k = pool.at(c);
    lod_vertex *v = &made[c];
    v->x = k->x;
    v->y = k->y;
    v->z = k->z;
    v->nx = k->nx;
    v->ny = k->ny;
    v->nz = k->nz;
    v->attribute = k->attribute;
    // Points into the corner pool itself, so the pool must outlive these vertices;
    // lod_extract_surface keeps it for a manifold grid.
    v->corner = manifold ? k : nullptr;
  }
  if (!made.empty()) har_append(vertices, pool.count, made.data());
}

// Sorts the corners by grid point so that a triangle can look up those near it instead of scanning
// all. It copies positions and best distances, so corners must not move, and their best must be
// set, before this runs.
void lod_corner_index_build(lod_corner_index *index, void *const *corners, const double *box,
                            int nx, int ny, int nz) {
  index->nx = nx;
  index->ny = ny;
  index->nz = nz;
  copy_outline(box, index->box);
  const int dims[3] = {nx, ny, nz};
  for (int a = 0; a < 3; ++a) {
    index->size[a] = (box[a + 3] - box[a]) / dims[a];
    index->inverse[a] = 1.0 / index->size[a];
  }
  const int axis_points = nx + ny + nz + 3;
  // One block holds the coordinates of all three axes, nx + 1, ny + 1 and nz + 1 of them;
  // points[1] and points[2] are places inside it.
  index->points[0] = static_cast<double *>(getmem(static_cast<int>(sizeof(double) * axis_points)));
  index->points[1] = index->points[0] + nx + 1;
  index->points[2] = index->points[1] + ny + 1;
  for (int a = 0; a < 3; ++a)
    for (int g = 0; g <= dims[a]; ++g) index->points[a][g] = box[a] + g * index->size[a];
  const long points = static_cast<long>(nx + 1) * (ny + 1) * (nz + 1);
  const lod_pool_view<lod_corner> pool(corners);
  const int n = pool.count;
  // Two tables in one block: the starts per grid point with one closing entry, then the corner
  // numbers sorted by point.
  index->first = static_cast<int *>(getmem(static_cast<int>(sizeof(int) * (points + 1 + n))));
  int *first = index->first;
  int *ids = first + points + 1;
  auto point_of = [&](const lod_corner *c) {
    // k runs fastest, so the corners of neighbouring points along k lie next to each other and can
    // be scanned as one stretch.
    return (static_cast<long>(c->i) * (ny + 1) + c->j) * (nz + 1) + c->k;
  };
  // Counts go one entry late, so the running sum turns them into starts. Counts 2, 0, 1 are stored
  // as 0, 2, 0, 1 and become 0, 2, 2, 3: point p owns the entries from first[p] up to first[p +
  // 1].
  for (int c = 0; c < n; ++c) ++first[point_of(pool.at(c)) + 1];
  for (long p = 0; p < points; ++p) first[p + 1] += first[p];
  // Fill by a running cursor per point, kept in ids' own slots order.
  int *cursor = static_cast<int *>(getmem(static_cast<int>(sizeof(int) * (points + 1))));
  for (long p = 0; p <= points; ++p) cursor[p] = first[p];
  // Corners at the same grid point, as split ones are, keep their ascending order.
  for (int c = 0; c < n; ++c) ids[cursor[point_of(pool.at(c))]++] = c;
  rlsmem(cursor);
  index->at = static_cast<lod_corner **>(getmem(static_cast<int>(sizeof(lod_corner *) * (n + 1))));
  for (int c = 0; c < n; ++c) index->at[c] = pool.at(c);
  // Slots hold what the scan reads, in sorted order, so that a rejected corner costs no access to
  // its full record. The best distance exists twice from here on, and the snapping updates both.
  index->slots = static_cast<lod_corner_index::slot *>(
      getmem(static_cast<int>(sizeof(lod_corner_index::slot) * (n + 1))));
  for (int s = 0; s < n; ++s) {
    lod_corner *k = index->at[ids[s]];
    index->slots[s] = {{k->x, k->y, k->z}, k->best, k};
  }
  index->candidates = static_cast<int *>(getmem(static_cast<int>(sizeof(int) * (n + 1))));
  // The neighbourhood search finds corners by their grid point; a corner
  // made over another box is found only by a full scan.
  index->on_grid = true;
  for (int c = 0; c < n && index->on_grid; ++c) {
    const lod_corner *k = index->at[c];
    const double x[3] = {k->x, k->y, k->z};
    const int g[3] = {k->i, k->j, k->k};
    // The comparison is exact on purpose: the row-wise bounds take the grid coordinate in place of
    // the corner's own, which holds only when the two are identical.
    for (int a = 0; a < 3; ++a)
      if (x[a] != box[a] + g[a] * ((box[a + 3] - box[a]) / dims[a])) index->on_grid = false;
  }
}

void lod_corner_index_free(lod_corner_index *index) {
  rlsmem(index->first);
  rlsmem(index->at);
  rlsmem(index->slots);
  rlsmem(index->candidates);
  // Releases the coordinates of all three axes; the other two pointers lie within this block.
  rlsmem(index->points[0]);
  for (double *&p : index->points) p = nullptr;
  index->candidates = nullptr;
  index->first = nullptr;
  index->at = nullptr;
  index->slots = nullptr;
}

// Offers one triangle to the corners within reach of its box and records the nearest point where
// it beats the best so far. The scan is chosen by what the index allows: grid points in the box,
// all slots, or the pool itself when there is no index. Corners are not moved here, because later
// triangles must measure from the original positions.
void lod_snap_corners_to_triangle(const double *p, const double *q, const double *r,
                                  void *const *corners, int count, double reach,
                                  const lod_grid *, int attribute,
                                  const lod_corner_index *index) {
  double tlo[3], thi[3], lo[3], hi[3];
  for (int a = 0; a < 3; ++a) {
    tlo[a] = min2(p[a], min2(q[a], r[a]));
    thi[a] = max2(p[a], max2(q[a], r[a]));
    lo[a] = tlo[a] - reach;
    hi[a] = thi[a] + reach;
  }
  double e1[3], e2[3], e3[3], n[3], cross[3];
  sub3(q, p, e1);
  sub3(r, p, e2);
  sub3(r, q, e3);
  cross3(e1, e2, cross);
  // normalize_vector, keeping the length for the bound below.
  const double length = length3(cross);
  // The length is twice the area, so slivers and collapsed triangles, which have no usable normal,
  // are left out.
  if (length < kNormalTol) return;
  for (int a = 0; a < 3; ++a) n[a] = cross[a] / length;
  // Vectors in the triangle's plane at right angles to each edge. The sign of s1, s2 and s3 tells
  // on which side of its edge the remaining vertex lies, so the test works for either turning
  // sense.
  double c1[3], c2[3], c3[3];
  cross3(n, e1, c1);
  cross3(n, e2, c2);
  cross3(n, e3, c3);
  const double s1 = dot3(e2, c1), s2 = dot3(e1, c2), s3 = -dot3(e1, c3);
  // Projections of the ends of each edge onto it. A point whose own projection falls between them
  // has its nearest point on the line inside the edge.
  const double lo1 = dot3(e1, p), hi1 = dot3(e1, q);
  const double lo2 = dot3(e2, p), hi2 = dot3(e2, r);
  const double lo3 = dot3(e3, q), hi3 = dot3(e3, r);
  const double l1 = dot3(e1, e1), l2 = dot3(e2, e2), l3 = dot3(e3, e3);

  // The indexed scans first reject corners whose distance to the
  // triangle's own box, grown by a margin for the side tolerance and
  // rounding, already exceeds their best: the plane distance alone rarely
  // does on a curved surface. The margin keeps every skipped corner one
  // the full test would not have updated; badly shaped triangles get no
  // bound.
  double blo[3], bhi[3];
  {
    // The shortest and longest edge: the root is monotone, so the root of
    // the least square is the least root.
    const double emin = std::sqrt(min2(l1, min2(l2, l3)));
    const double emax = std::sqrt(max2(l1, max2(l2, l3)));
    // The cross product's length is the product of two edges and the sine between them, so
    // dividing by the longest edge squared cannot overstate the smallest sine. A right triangle
    // with legs 1 gives 1 / 2, against a true 0.71.
    const double min_sin = length / (emax * emax);
    double m = emax;
    for (int a = 0; a < 3; ++a) m = max2(m, max2(std::fabs(lo[a]), std::fabs(hi[a])));
    // Rounding errors grow with the size of the coordinates, so the slack does too.
    const double slack = 1e-10 * (m + 1);
    const double grow = min_sin >= kBoundMinSin ? (4 * kSideTol / emin + slack) / min_sin + slack
                                                : HUGE_VAL;
    for (int a = 0; a < 3; ++a) {
      blo[a] = tlo[a] - grow;
      bhi[a] = thi[a] + grow;
    }
  }

  // Squared distance from x to the grown box of the triangle along axis a.
  auto gap2 = [&](double x, int a) { return box_gap2(x, blo[a], bhi[a]); };
  auto in_box = [&](const double *x) {
    for (int a = 0; a < 3; ++a)
      if (!(x[a] >= lo[a] && x[a] <= hi[a])) return false;
    return true;
  };
  // The full test of a corner in the box.
  auto offer = [&](const double *x, double &best, lod_corner *c) __attribute__((always_inline)) {
    // best refers to the caller's copy of the distance, in a slot or in the corner itself.
    double d[3], dq[3];
    sub3(x, p, d);
    sub3(x, q, dq);
    // Signed so that x + y * n is the foot on the plane. No point of the triangle is nearer than
    // the plane, so a corner that fails here needs no further work.
    const double y = -dot3(d, n);
    if (y * y >= best) return;
    auto inside = [](double s, double v) { return s > 0 ? v > -kSideTol : v < kSideTol; };
    const bool in1 = inside(s1, dot3(d, c1));
    // The third side is measured from q, where its edge starts.
    const bool in2 = inside(s2, dot3(d, c2));
    const bool in3 = inside(s3, dot3(dq, c3));
    double closest[3], dist2;
    if (in1 && in2 && in3) {
      for (int a = 0; a < 3; ++a) closest[a] = x[a] + y * n[a];
      dist2 = y * y;
    } else {
      // For p = (0, 0, 0), q = (4, 0, 0), r = (0, 4, 0) and x = (1, -2, 3), side 1 fails and x1 =
      // 4 lies between 0 and 16. Then t = 4 / 16, the nearest point is (1, 0, 0) and dist2 = 13.
      const double x1 = dot3(e1, x), x2 = dot3(e2, x), x3 = dot3(e3, x);
      if (!in1 && lo1 < x1 && x1 < hi1) {
        const double t = dot3(d, e1) / l1;
        for (int a = 0; a < 3; ++a) closest[a] = p[a] + t * e1[a];
      } else if (!in2 && lo2 < x2 && x2 < hi2) {
        const double t = dot3(d, e2) / l2;
        for (int a = 0; a < 3; ++a) closest[a] = p[a] + t * e2[a];
      } else if (!in3 && lo3 < x3 && x3 < hi3) {
        const double t = dot3(dq, e3) / l3;
        for (int a = 0; a < 3; ++a) closest[a] = q[a] + t * e3[a];
      } else {
        // No edge faces the corner, so a vertex is nearest. On equal distance p goes before q and
        // q before r.
        const double dp = dist2_3(x, p), dqq = dist2_3(x, q),
                     dr = dist2_3(x, r);
        const double *v = dp <= dqq && dp <= dr ? p : dqq <= dr ? q : r;
        for (int a = 0; a < 3; ++a) closest[a] = v[a];
      }
      dist2 = dist2_3(x, closest);
    }
    // Strictly smaller, so on a tie the triangle offered first keeps the corner.
    if (dist2 < best) {
      best = dist2;
      c->best = dist2;
      c->bx = closest[0];
      c->by = closest[1];
      c->bz = closest[2];
      c->nx = n[0];
      c->ny = n[1];
      c->nz = n[2];
      c->attribute = attribute;
    }
  };

  if (index && index->on_grid) {
    // Grid points whose position lies in the grown box: an estimate, then
    // moved onto the exact bounds with the position formula the corners
    // were made with, so no point outside the box is scanned and the box
    // test is not repeated. Corners sit exactly at their grid point, so the
    // x and y terms of the box bound are taken once per row. A flat axis
    // takes its whole range: then the indexed scan with its box test.
    int from[3], to[3];
    const int dims[3] = {index->nx, index->ny, index->nz};
    const double *base = index->box, *size = index->size;
    long span = 1;
    bool exact = true;
    for (int a = 0; a < 3; ++a) {
      const double b = base[a], z = size[a];
      const double *at = index->points[a];
      // A guess (NaN gives 0), which the steps below move onto the exact
      // bounds whatever it was; mostly it is one of them already.
      const double f = z > 0 ? (lo[a] - b) * index->inverse[a] : 0;
      const double t = z > 0 ? (hi[a] - b) * index->inverse[a] : dims[a];
      // The comparisons come before the conversion, so NaN or a value far outside the grid is not
      // cast to int. A bound at 2.3 cells gives 3; one at exactly 2 also gives 3 and is stepped
      // back to 2 below.
      int lo_i = !(f > 0) ? 0 : f >= dims[a] ? dims[a] : static_cast<int>(f) + 1;
      int hi_i = !(t > 0) ? 0 : t > dims[a] ? dims[a] : static_cast<int>(t);
      if (z > 0) {
        while (lo_i > 0 && at[lo_i - 1] >= lo[a]) --lo_i;
        while (lo_i <= dims[a] && at[lo_i] < lo[a]) ++lo_i;
        while (hi_i < dims[a] && at[hi_i + 1] <= hi[a]) ++hi_i;
        while (hi_i >= 0 && at[hi_i] > hi[a]) --hi_i;
        if (lo_i > hi_i) return;  // no grid point in the box
      } else {
        exact = false;
      }
      from[a] = lo_i;
      to[a] = hi_i;
      span *= to[a] - from[a] + 1;
    }
    // Worth it only while the box holds no more grid points than there are corners; beyond that a
    // plain pass over the slots visits fewer entries.
    if (exact && span <= count) {
      // The corners that pass the box bound are noted without a branch
      // each and offered afterwards: a corner occurs once per triangle, so
      // its bound does not change in between.
      const int *first = index->first;
      const lod_corner_index::slot *slots = index->slots;
      int *candidates = index->candidates;
      // Counts candidates and hides the unit normal n of the triangle within this block; offer
      // still uses the normal.
      int n = 0;
      // The y terms, taken once for every x when the range is short.
      constexpr int kShortRange = 16;
      double gy[kShortRange];
      const bool short_range = to[1] - from[1] < kShortRange;
      if (short_range)
        for (int j = from[1]; j <= to[1]; ++j) gy[j - from[1]] = gap2(index->points[1][j], 1);
      const double zlo = blo[2], zhi = bhi[2];
      for (int i = from[0]; i <= to[0]; ++i) {
        const double gx = gap2(index->points[0][i], 0);
        for (int j = from[1]; j <= to[1]; ++j) {
          const double gxy = gx + (short_range ? gy[j - from[1]] : gap2(index->points[1][j], 1));
          // One stretch of slots covers points from[2] to to[2] of this row. The entry after the
          // last point closes it, so points without corners need no special case.
          const long row = (static_cast<long>(i) * (dims[1] + 1) + j) * (dims[2] + 1);
          const int end = first[row + to[2] + 1];
          for (int c = first[row + from[2]]; c < end; ++c) {
            const lod_corner_index::slot &s = slots[c];
            const double bound = gxy + box_gap2(s.x[2], zlo, zhi);
            // Written before the decision; when the corner fails, n stays and the next one
            // overwrites the entry. Corners are visited once, so the list cannot outgrow the
            // corner count.
            candidates[n] = c;
            n += bound < kBoundFactor * s.best;
          }
        }
      }
      for (int m = 0; m < n; ++m) {
        lod_corner_index::slot &s = index->slots[candidates[m]];
        offer(s.x, s.best, s.corner);
      }
      return;
    }
  }
  if (index) {
    // Corners are independent: any order of the scan gives the same result.
    for (int c = 0; c < count; ++c) {
      // Slots are in grid order rather than pool order, but count covers all of them.
      lod_corner_index::slot &s = index->slots[c];
      if (!in_box(s.x)) continue;
      const double bound = gap2(s.x[0], 0) + gap2(s.x[1], 1) + gap2(s.x[2], 2);
      if (bound < kBoundFactor * s.best) offer(s.x, s.best, s.corner);
    }
    return;
  }
  for (int c = 0; c < count; ++c) {
    lod_corner *k = lod_corner_at(corners, c);
    const double x[3] = {k->x, k->y, k->z};
    if (in_box(x)) offer(x, k->best, k);
  }
}

// Moves a corner to the nearest sample held by the up to eight cells around it. A corner without
// samples stays where it is. Only the position changes here, not normal or attribute.
void lod_snap_corners_to_samples(lod_sample_grid samples, int nx, int ny, int nz,
                                 void *const *corners) {
  const int n = lod_pool_count(corners);
  for (int c = 0; c < n; ++c) {
    lod_corner *k = lod_corner_at(corners, c);
    const lod_cell_sample *best = nullptr;
    for (int i = k->i - 1; i <= k->i; ++i)
      for (int j = k->j - 1; j <= k->j; ++j)
        for (int l = k->k - 1; l <= k->k; ++l) {
          if (i < 0 || j < 0 || l < 0 || i >= nx || j >= ny || l >= nz) continue;
          const lod_cell_samples *entry = samples[i][j][l];
          if (!entry) continue;
          // The offset tells which corner of that cell is meant: for k->i = 3, cell 2 is asked for
          // its high side (1) and cell 3 for its low side (0).
          const lod_cell_sample &s = entry->s[k->i - i][k->j - j][k->k - l];
          if (!best || s.d2 < best->d2) best = &s;
        }
    if (best) {
      k->x = best->p[0];
      k->y = best->p[1];
      k->z = best->p[2];
    }
  }
}

// Snaps all corners to the triangles of the parts, in two steps: the visits collect the nearest
// points, and the corners move after the last one. A stop request therefore returns LOD_STOPPED
// with the corners still at their former positions. Returns 0 when finished.
int lod_snap_corners(const lod_part *parts, int n, void **corners, double reach,
                     const lod_grid *grid) {
  const int former = lod_progress_open(grid);
  // The first part decides the method for all of them.
  const bool sampling = n > 0 && (parts[0].flags & LOD_SAMPLING);
  const int count = lod_pool_count(corners);
  Snapper snap;
  snap.corners = corners;
  snap.count = count;
  snap.reach = reach;
  snap.grid = grid;
  snap.attribute = -1;
  snap.index = nullptr;
  snap.samples = nullptr;
  snap.positions = nullptr;
  // Starts zeroed because release also runs when sampling has left it unbuilt.
  lod_corner_index index = {};
  if (sampling) {
    snap.positions = lod_corner_position_grid_create(grid->box, grid->nx, grid->ny, grid->nz);
    snap.samples = lod_cell_pointer_grid_create(grid->nx, grid->ny, grid->nz);
  } else {
    const lod_pool_view<lod_corner> pool(corners);
    // Must come before the index is built, which copies these distances into its slots.
    for (int c = 0; c < count; ++c) pool.at(c)->best = kLodNone;
    lod_corner_index_build(&index, corners, grid->box, grid->nx, grid->ny, grid->nz);
    snap.index = &index;
  }
  auto release = [&] {
    lod_cell_sample_grid_free(&snap.samples, grid->nx, grid->ny, grid->nz);
    rlsmem(snap.positions);
    snap.positions = nullptr;
    lod_corner_index_free(&index);
  };
  long total = 0, done = 0;
  for (int p = 0; p < n; ++p) {
    const long units = static_cast<long>(XAR_COUNT(&parts[p].groups)) *
                       lod_placement_count(&parts[p]);
    // A part counts for at least one unit, so total is above zero whenever the loop below divides
    // by it.
    total += units > 1 ? units : 1;
  }
  for (int p = 0; p < n; ++p) {
    const lod_part &part = parts[p];
    const int m = lod_placement_count(&part);
    const int ngroups = XAR_COUNT(&part.groups);
    for (int e = 0; e < m; ++e) {
      // Skipped placements do not advance done, so the percentage may end short; the closing
      // report after the loop gives 100.
      if (lod_skip_placement(&part, e, m)) continue;
      for (int g = 0; g < ngroups; ++g) {
        ++done;
        if (!grid->quiet && done % 100 == 50)
          lod_progress_report(LOD_MSG_SNAP_PROGRESS, static_cast<int>(done * 100 / total));
        // Asked before a group is visited, so a stop waits for at most the group in progress. This
        // exit has to release the work memory and close the progress display like the normal one.
        if (grid->stoppable && lod_stop_requested()) {
          release();
          lod_progress_close(former);
          return LOD_STOPPED;
        }
        snap.attribute = part.groups[g].identifier;
        lod_visit_group(&part, e, m, &part.groups[g], &snap);
      }
    }
  }
  if (sampling) {
    lod_snap_corners_to_samples(snap.samples, grid->nx, grid->ny, grid->nz, corners);
  } else {
    const lod_pool_view<lod_corner> pool(corners);
    for (int c = 0; c < count; ++c) {
      lod_corner *k = pool.at(c);
      // Corners that no triangle reached still hold kLodNone and have no nearest point to move to.
      if (k->best < kLodNone) {
        k->x = k->bx;
        k->y = k->by;
        k->z = k->bz;
      }
    }
  }
  release();
  if (!grid->quiet) lod_progress_report(LOD_MSG_SNAP_PROGRESS, 100);
  lod_progress_close(former);
  return 0;
}

// Runs the whole extraction: mark solid cells, create corners, snap them, add faces, write
// vertices and clean up. The work grids come from the caller and are overwritten. The result is 0
// on success, or the code of the step that failed or was stopped.
int lod_extract_surface(lod_grid *grid, const lod_part *parts, int n, lod_sample_grid point_grid,
                        const double *box, int nx, int ny, int nz, int identifier,
                        lod_output *output, int ***solid, int ***corner_index, int snap,
                        int solid_rule) {
  reset_output(output, identifier);
  lod_clear_work_grids(solid, corner_index, nx, ny, nz);
  for (int i = 0; i < nx; ++i)
    for (int j = 0; j < ny; ++j)
      for (int k = 0; k < nz; ++k) {
        const uint8_t f = grid->flags[i][j][k];
        const bool outside = (f & LOD_FILL_MASK) == LOD_TOSSED;
        // LOD_SOLID_INNER leaves out cells on the boundary as well as those outside; other rules
        // keep the boundary cells solid.
        solid[i][j][k] = solid_rule == LOD_SOLID_INNER ? !outside && !(f & LOD_BOUNDARY) : !outside;
      }
  lod_pool_free(&output->corners);
  output->corners = lod_pool_create(sizeof(lod_corner), 100);
  if (g_splits) XAR_FREE(&g_splits);
  // Starts empty, so that the codes of this run count from -100 and match the positions in the
  // array.
  g_splits = static_cast<lod_split_corner *>(xar_alloc(0, sizeof(lod_split_corner), 3));

  lod_create_corners(nx, ny, nz, solid, corner_index, box, &output->corners, grid);
  {
    const lod_pool_view<lod_corner> pool(&output->corners);
    for (int c = 0; c < pool.count; ++c) pool.at(c)->index = c;
  }

  // One and a half times the longest cell edge: cells of 2 by 3 by 1 give 4.5. The same length,
  // divided by 100, goes to the cleaning step below.
  const double reach =
      1.5 * std::fmax((box[3] - box[0]) / nx, std::fmax((box[4] - box[1]) / ny, (box[5] - box[2]) / nz));
  int result = 0;
  if (snap) {
    if (dbg_code_is(kTraceCode)) out_printf("snapping...");
    // Parts take precedence over the point grid. With neither, the corners stay on their grid
    // points.
    if (n > 0)
      result = lod_snap_corners(parts, n, &output->corners, reach, grid);
    else if (point_grid)
      lod_snap_corners_to_samples(point_grid, nx, ny, nz, &output->corners);
    if (dbg_code_is(kTraceCode)) out_printf(" done.\n");
  }
  // After a stop no faces are built, and the output keeps its one empty group and no vertices.
  if (result == 0) {
    lod_add_boundary_faces(nx, ny, nz, solid, corner_index, output, grid);
    lod_output_corner_vertices(&output->corners, &output->vertices, grid);
    result = lod_clean_output(output, &output->corners, &output->vertices, reach / 100, grid);
  } else {
    lod_pool_resize(&output->vertices, 0);
  }
  // The split records are needed until the faces have resolved their codes, so they go only now.
  XAR_FREE(&g_splits);
  // A manifold grid keeps its corners, which the vertices point to, and its cells; otherwise both
  // are released here, after a stop as well.
  if (!grid->manifold) {
    lod_pool_free(&output->corners);
    lod_grid_free_cells(grid);
  }
  return result;
}

// Extracts from plain records by passing on adjusted copies, so the caller's records stay
// unchanged. Missing arguments or a negative count give LOD_ERROR before anything is touched.
int lod_extract_records(lod_grid *grid, const lod_part *records, int count, const double *box,
                        int nx, int ny, int nz, int identifier, lod_output *output, int ***solid,
                        int ***corner_index, int snap, int solid_rule) {
  if (!grid || !grid->flags || !records || count < 0 || !box || !output || !solid ||
      !corner_index)
    return LOD_ERROR;
  // One entry more than needed, so a count of 0 still asks for a nonzero size.
  lod_part *copies = static_cast<lod_part *>(getmem(static_cast<int>(sizeof(lod_part) * (count + 1))));
  for (int i = 0; i < count; ++i) {
    copies[i] = records[i];
    // Clearing placements and flags makes the copies plain parts; without LOD_SAMPLING the corners
    // are snapped to the triangles directly. The groups are still shared with the originals, so
    // only the array of copies is released at the end.
    copies[i].placements = nullptr;
    copies[i].flags = 0;
  }
  if (count > 0 && grid->stoppable) copies[0].flags |= LOD_STOPPABLE;
  // No point grid is given, so with a count of 0 the corners keep their grid positions even when
  // snap is set.
  const int result = lod_extract_surface(grid, copies, count, nullptr, box, nx, ny, nz, identifier,
                                         output, solid, corner_index, snap, solid_rule);
  rlsmem(copies);
  return result;
}
