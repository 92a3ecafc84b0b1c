// Contour sets and their triangulation.
//
// A contour set collects the closed contours of one planar region (outer
// boundaries and holes, or several regions) in one memory pool. The
// triangulator sweeps the vertices from top to bottom, keeps the open
// trapezoids between pairs of edges, splits the region by diagonals into
// uni-monotone pieces and cuts each piece into triangles by ear clipping as
// soon as it is closed off, reporting every triangle through a callback.
//
// Orientation: y points up; outer boundaries run clockwise (negative signed
// area), holes counter-clockwise. The set does not check this: a caller that
// knows a contour's signed area passes the reverse flag to fix it.
//
// Triangulating changes the set (rows of nearly equal y are snapped, links
// are inserted for diagonals and ears are taken out), so a set is
// triangulated once and then cleared or freed. A set belongs to one thread.
#pragma once

struct MemPool;

struct tri_vertex {
  double x, y;
};
// One per vertex of a contour, and two more per diagonal (they share the
// vertex of the link they copy). Loops are circular and doubly linked.
struct tri_link {
  tri_vertex *v;
  tri_link *next;
  tri_link *prev;
  int rank;  // position in the sweep order; "above" means a smaller rank
};
struct tri_contour {
  tri_link *first;
  tri_contour *next;
  int count;  // links made for the contour
};
// One triangle of contour_set_triangles: three (x, y, z) points.
struct contour_triangle {
  double p[3][3];
};
struct contour_set {
  tri_contour *contours;  // in the order they were added; NULL when empty
  MemPool *pool;          // everything of the contours, 2048-byte chunks
  struct {
    double z;
    int count;
    contour_triangle *triangles;  // expandable array (coretools/xar.h)
  } result;
  // Set by a triangulation, cleared by contour_set_clear: the loops of a
  // triangulated set no longer describe its contours, so a second
  // triangulation is refused (100) rather than run over them.
  int triangulated;
};

// Called once per triangle; the corners are link->prev->v, link->v and
// link->next->v in this order (the loop's orientation). The result is not
// used.
typedef int (*tri_callback)(tri_link *link, void *argument, void *context);

enum {
  TRI_E_FAILED = 100,  // some part could not be triangulated
};

// OUT: a new empty set (z 0, no contours). Returns 0.
int contour_set_create(contour_set **out);
// Appends one closed contour of count points (three doubles each, x and y
// kept), taken from last to first when reverse is set. A NULL set or a count
// of 0 adds nothing. Returns 0.
int contour_set_add_contour(contour_set *set, int reverse, int count, const double *points);
void contour_set_set_z(contour_set *set, double z);
void contour_set_get_z(const contour_set *set, double *z);
// triangulate_contours with the set's pool; 0 for a NULL set.
int contour_set_triangulate(contour_set *set, tri_callback callback, void *context,
                            void *argument);
// Triangulates into a new expandable array of triangles (z = the set's z).
// count and triangles may each be NULL; when triangles is NULL the array is
// freed, else the caller owns it (XAR_FREE). Returns the triangulation's
// result (0, or 100).
int contour_set_triangles(contour_set *set, int *count, contour_triangle **triangles);
// Triangulates the set and sums the triangles' areas; the triangulation's
// result.
int contour_set_area(contour_set *set, double *area);
// Drops all contours (the pool is reset); z stays.
void contour_set_clear(contour_set *set);
// Frees the pool, the result record and the set; NULL does nothing.
void contour_set_free(contour_set *set);

// Triangulates all contours of the set. Work memory comes from pool, or with
// a NULL pool from a pool of its own that is freed before return (the
// calling thread's pool is left alone). 0, or 100 when any part could not be
// triangulated (the triangles found are still reported), when a coordinate
// is not a finite number, or when the set was triangulated before. A set
// without vertices gives no triangle and 0. Rows of vertices whose y lie
// within 1e-6 of the extent's power of ten get one y; a vertex equal to the
// next one of its contour is passed over, so it adds no triangle.
int triangulate_contours(contour_set *set, tri_callback callback, void *context,
                         void *argument, MemPool *pool);
int triangulate_contours_temp(contour_set *set, tri_callback callback, void *context,
                              void *argument);

// The sweep over count links in sweep order. *failed is set on any failure;
// coincident says the set has vertices closer than 1e-12.
void tri_trapezoids(tri_link **sorted, int count, tri_callback callback, void *context,
                    void *argument, int *failed, int coincident, MemPool *pool);
// Triangulates the uni-monotone loop through base (base and base->next must be
// its extreme vertices). 1 after success, 0 or -1 after a failure.
int tri_unim_pol(tri_link *base, tri_callback callback, void *context, void *argument,
                 int *failed, int coincident);

// The number shown in the failure messages (one value for all threads).
void tri_set_surface_id(int n);
int tri_get_surface_id();
