// Triangle measures, point projections for texture coordinates, and the
// initialisation and release of the model display's record sets.
// Points are three doubles; m is a matrix4x3 (dmat.h), NULL for the identity.
// No state, no locks.
#pragma once

// ---- triangle measures ----
// 0; *area (may be NULL) = |(p - q) x (r - q)| / 2.
int triangle_area(const double *p, const double *q, const double *r, double *area);
// 0; out = ((p - q) x (r - q)) / 2, the area vector (direction follows p, q, r).
int triangle_half_normal(const double *p, const double *q, const double *r, double *out);
// 1 when the area is below 1e-9.
int triangle_is_degenerate(const double *p, const double *q, const double *r);

// ---- point projections (out = u, v, w; all return 0) ----
// P = m applied to point (translation included).
// (P.x, P.y, 0).
int transform_point_flat(const double *m, const double *point, double *out);
// (atan2(P.y, P.x), atan2(P.z, |P.xy|), 0); azimuth 0 when P.x = P.y = 0.
int point_to_azimuth_elevation(const double *m, const double *point, double *out);
// (atan2(P.y, P.x), P.z, 0); azimuth 0 when P.x = P.y = 0.
int point_to_azimuth_height(const double *m, const double *point, double *out);

// ---- display record sets ----
// The sets and records belong to the model display; these operations touch
// only the fields below. All arrays are the core's expandable arrays
// (coretools/xar.h) held by their data pointer; the two chunked arrays are
// chunked arrays (coretools/chunk_array.h); block is a getmem block.
struct display_item_entry {  // an item of a record with flag 0x2
  void *block;               // getmem block, may be NULL
  void *data;                // not released here
};
enum { DISPLAY_RECORD_PAIRED_ITEMS = 0x2 };
struct display_record {
  void *chunked_a;    // chunked array or NULL
  void *chunked_b;    // chunked array or NULL
  void **arrays_a;    // per item: an expandable array
  void *items;        // flag 0x2: display_item_entry elements, else expandable arrays
  int flags;
  void *array_c;      // expandable array of any elements, or NULL
  void *block;        // getmem block or NULL
  void **block_array; // NULL, or per item: a getmem block
  void **arrays_b;    // NULL, or per item: an expandable array
};
struct display_set {
  int b;
  int a;
  int state;
  int spare;
  void *records;  // chunked array of display_record, or NULL
  int count;
};

// Nothing for NULL; b, a, 1, record list NULL, count 0.
void display_set_init(display_set *header, int a, int b);
// Nothing for NULL; frees the record list.
void display_set_free(display_set *header);
// records: address of the holder of a chunked array of display_record
// elements. 0; releases every record in order, then the chunked array (the
// holder becomes NULL); nothing for a NULL address or array.
int display_record_list_free(void *records);
// 0; NULL does nothing. Releases both chunked arrays, the block and the
// record's arrays; the record itself belongs to its caller.
int display_record_free(display_record *record);
void display_record_free_arrays(display_record *record);

// counts[min(a, b)][max(a, b)] += 1; counts holds one row pointer per index
// (a triangular table of unordered index pairs).
void pair_count_increment(int **counts, int a, int b);
