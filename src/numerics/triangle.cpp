// Triangle measures, point projections and display record sets.
#include "numerics/triangle.h"

#include <cmath>
#include <utility>

#include "coretools/chunk_array.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"

#include "numerics/dmat.h"
#include "numerics/vec.h"

// The area is the length of the half normal: p = (1,0,0), q = (0,0,0), r = (0,1,0) gives the cross
// product (0,0,1), halved to length 0.5.
int triangle_area(const double *p, const double *q, const double *r, double *area) {
  double n[3];
  triangle_half_normal(p, q, r, n);
  if (area) *area = vector_length(n);
  return 0;
}

// Both edges start at q, so swapping p and r reverses out but keeps its length.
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
  // The limit is absolute, not relative to the sides: a right triangle with legs of 1e-5 has area
  // 5e-11 and counts as degenerate.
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
  // The test matters for signed zeros: atan2(0.0, -0.0) is pi, not 0, so a point on the axis could
  // otherwise get either azimuth.
  return (P[0] == 0.0 && P[1] == 0.0) ? 0.0 : std::atan2(P[1], P[0]);
}
}  // namespace

int point_to_azimuth_elevation(const double *m, const double *point, double *out) {
  double P[3];
  point_x_matrix4x3(m, point, P);
  double u = azimuth(P);
  // Only the origin needs the special case; on the axis with P[2] nonzero, atan2 gives plus or
  // minus pi/2. P = (3,4,5) gives atan2(5, 5), which is pi/4.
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

// ---- display record sets ----

void display_set_init(display_set *header, int a, int b) {
  if (!header) return;
  header->b = b;
  header->a = a;
  header->state = 1;
  // A list already held is dropped here, not released, so a set in use must go through
  // display_set_free first.
  header->records = nullptr;
  header->count = 0;
}

void display_set_free(display_set *header) {
  if (!header) return;
  // Passing the field's address lets the list be nulled in place, so a second call finds nothing
  // to free.
  display_record_list_free(&header->records);
}

int display_record_list_free(void *records) {
  void **holder = static_cast<void **>(records);
  if (!holder || !*holder) return 0;
  int n = har_count(holder);
  // The records live inside the chunked array, so their contents must go before har_free takes the
  // storage.
  for (int i = 0; i < n; i++)
    display_record_free(static_cast<display_record *>(har_locate(holder, i, nullptr, nullptr)));
  har_free(holder);
  return 0;
}

int display_record_free(display_record *record) {
  if (!record) return 0;
  if (record->chunked_a) har_free(&record->chunked_a);
  if (record->chunked_b) har_free(&record->chunked_b);
  if (record->block) rlsmem_and_null(&record->block);
  display_record_free_arrays(record);
  return 0;
}

void display_record_free_arrays(display_record *record) {
  if (!record || !record->items) return;
  int n = XAR_COUNT(&record->items);
  // The per-item arrays may be shorter than the item list in damaged data.
  int na = XAR_COUNT(&record->arrays_a);
  int nb = XAR_COUNT(&record->arrays_b);
  int nk = XAR_COUNT(&record->block_array);
  // The flag fixes the element type of items, and so the stride of the loop; it must still match
  // how items was filled.
  bool paired = (record->flags & DISPLAY_RECORD_PAIRED_ITEMS) != 0;
  for (int i = 0; i < n; i++) {
    if (paired) {
      display_item_entry *e = static_cast<display_item_entry *>(record->items) + i;
      rlsmem(e->block);
      e->block = nullptr;
    } else {
      XAR_FREE(static_cast<void **>(record->items) + i);
    }
    // With 5 items and 3 entries in arrays_a, items 3 and 4 skip this release.
    if (i < na) XAR_FREE(&record->arrays_a[i]);
    if (i < nb) XAR_FREE(&record->arrays_b[i]);
    if (paired && i < nk) {
      rlsmem(record->block_array[i]);
      record->block_array[i] = nullptr;
    }
  }
  // The outer arrays go last because the loop reads its pointers from them. Elements of array_c
  // are not followed.
  XAR_FREE(&record->items);
  XAR_FREE(&record->arrays_a);
  XAR_FREE(&record->array_c);
  XAR_FREE(&record->arrays_b);
  XAR_FREE(&record->block_array);
}

void pair_count_increment(int **counts, int a, int b) {
  // Pairs (5,2) and (2,5) both land in counts[2][5]; equal indices use the diagonal. Row a must be
  // valid at index b, as nothing is checked here.
  if (a > b) std::swap(a, b);
  counts[a][b]++;
}
