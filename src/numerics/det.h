// Determinants of marked minors, pivot choice by minors, small dense matrix
// helpers, matrix text output, a small int matrix and n-dimensional pointer
// arrays made in one allocation.
//
// Dense matrices are row-major arrays of doubles: element (i, j) of an r x n
// matrix lies at i*n + j.
#pragma once

#include <cstddef>

struct VykFile;  // file-access object, fileaccess/hfz.h

// Determinant of the minor made of the marked rows and columns of the n x n
// matrix v. A mask holds n ints, 1 for a row/column of the minor, 0 for one
// left out; NULL marks all. The caller marks as many rows as columns (the
// first k marked rows are used for k marked columns). Masks are restored
// before return. Minors above 4 x 4 are computed by LU elimination.
double determ_fcn(int n, const double *v, int *rows, int *cols);

// determ_fcn(n, v, NULL, NULL).
double determinant(int n, const double *v);

// Column c whose (n-1) x (n-1) minor, leaving out `row` and c, has the
// largest absolute determinant (first on ties). Returns 0 and *out = c, or
// 10 (E_DET_ZERO) when that value is below tol (*out still set). For n = 1:
// 0 and *out = 0 when |v[0]| > tol, else 10 and *out untouched.
int select_pivot_column(int n, const double *v, int row, int *out, double tol);

// 1 when S = (M + M^T)/2 has a trace above tol and every leading principal
// minor of S is at least tol; else 0.
int is_positive_definite(const double *v, int n, double tol);

// Orthonormalises the three rows of m in place (they are overwritten) and
// returns 1 when fewer than three remain independent, else 0.
int matrix3_rows_dependent(double m[9]);

// out (r x n) = A (r x m) * B (m x n); out must not overlap A or B.
void matrix_product(int r, int m, int n, const double *a, const double *b, double *out);

// out (n x r) = transpose of in (r x n); out must not overlap in.
void transpose_matrix(int r, int n, const double *in, double *out);

// Transposes an r x n array of elements of `size` bytes into dst; returns r.
int transpose_elements(int r, int n, size_t size, const void *src, void *dst);

// In place: reverses the n elements of each of the r rows; returns r.
int reverse_element_rows(int r, int n, size_t size, void *data);

// In place: reverses the order of the r rows (each n elements); returns r.
int reverse_element_columns(int r, int n, size_t size, void *data);

// Writes r lines: each value with `format` ("%9g" when NULL or empty),
// three spaces between the values of a row, "\n" after the last, written
// to the file-access object `file`. Returns r.
int fprint_matrix(VykFile *file, const double *v, int r, int n, const char *format);

// The same for ints, default format "%d".
int fprint_int_matrix(VykFile *file, const int *v, int r, int n, const char *format);

// fprint_matrix to the shared standard-output object with the default format.
int print_matrix(const double *v, int r, int n);

// Debug dump of a matrix into "matrix.dat". Writes only while a debug code
// is set, and then into a new private directory (mode 0700) under the
// temporary directory, creating the file exclusively, so that no existing
// file is followed or overwritten. When `path_out` is non-null it receives
// the path written (or "" when nothing was written). Returns 0 when
// written, 4 (E_NOT_FOUND) when no debug code is set, 100 (E_ERROR) when the
// file cannot be made.
int dump_matrix_file(const double *v, int r, int n, char *path_out, size_t path_size);

// Small int matrix in a core expandable array of ints: [0] = w, [1] = h,
// cell (i, j) at 2 + i*w + j. Creates *pp when NULL, else resizes it; sets
// every cell to `value`; returns pp.
int **int_matrix_init(int **pp, int w, int h, int value);
int int_matrix_get(const int *m, int i, int j);
void int_matrix_set(int *m, int i, int j, int v);

// n-dimensional pointer array in one getmem block: pointer levels first
// (rounded up to 8 bytes), then the elements unless `data` is given (rows of
// dims[count-1] elements of `size` bytes). NULL when count <= 0, size < 0 or
// a dimension is negative. One rlsmem releases everything.
void *alloc_nd_array_at(const int *dims, int count, int size, void *data);
void *alloc_nd_array(const int *dims, int count, int size);
void *alloc_3d_array_at(int d0, int d1, int d2, int size, void *data);
void *alloc_3d_array(int d0, int d1, int d2, int size);
void *alloc_2d_array_at(int d0, int d1, int size, void *data);
void *alloc_2d_array(int d0, int d1, int size);
