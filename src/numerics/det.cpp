// Determinants, pivot choice by minors and small dense matrix helpers.
#include "numerics/det.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "basictk/baselib/ziz_fileops.h"
#include "coretools/ct_status.h"
#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"
#include "fileaccess/hfz.h"
#include "fileaccess/hfz_io.h"
#include "numerics/newton.h"
#include "basictk/report/dbg_err.h"

namespace {

// Determinants are taken of minors described by row and column masks, so submatrices are picked by
// marking indices instead of building smaller matrices. determ_fcn supplies masks the caller
// leaves out and hands over to determ_masked, which solves up to two columns directly, expands
// small minors recursively and passes larger ones to elimination on a gathered copy. Pivot choice
// and the definiteness test call determ_fcn repeatedly while toggling marks, which works because
// the masks come back as they were passed. The remaining helpers are independent: byte-wise
// element moves, text output through one template, and pointer arrays that all end in
// alloc_nd_array_at.
constexpr int kLocalMask = 8;
// Above this size a minor is eliminated instead of expanded by cofactors:
// the expansion costs k! products.
constexpr int kCofactorMax = 4;
// Side of the largest minor gathered on the stack, 16 * 16 doubles; a larger one takes a heap
// block for the length of the call.
constexpr int kLocalLu = 16;

// LU elimination with partial pivoting of the k x k matrix a (destroyed).
double lu_determinant(int k, double *a) {
  double det = 1.0;
  for (int c = 0; c < k; ++c) {
    int p = c;
    double big = std::fabs(a[c * k + c]);
    for (int r = c + 1; r < k; ++r) {
      const double v = std::fabs(a[r * k + c]);
      if (v > big) {
        big = v;
        p = r;
      }
    }
    // Only an exact zero column ends the elimination early. No tolerance is applied here, so a
    // nearly singular matrix yields a small determinant and the caller decides what counts as
    // zero.
    if (big == 0.0) return 0.0;
    if (p != c) {
      for (int j = 0; j < k; ++j) {
        const double t = a[c * k + j];
        a[c * k + j] = a[p * k + j];
        a[p * k + j] = t;
      }
      // Each row exchange flips the sign. For rows (0, 1), (1, 0) the exchange gives the identity
      // with product 1, and the result is -1.
      det = -det;
    }
    const double piv = a[c * k + c];
    det *= piv;
    for (int r = c + 1; r < k; ++r) {
      const double f = a[r * k + c] / piv;
      if (f == 0.0) continue;
      // The entries under the pivot are left uncleared, since later columns never use them for the
      // result; starting at c + 1 saves that work.
      for (int j = c + 1; j < k; ++j) a[r * k + j] -= f * a[c * k + j];
    }
  }
  return det;
}

// Determinant of the minor of the first k marked rows and the k marked
// columns by elimination; false when fewer than k rows are marked.
bool minor_by_lu(int n, const double *v, const int *rows, const int *cols, int k, double *det) {
  int marked_rows = 0;
  for (int i = 0; i < n; ++i) marked_rows += rows[i] != 0;
  // Checked before any memory is taken. On false, det is unset and determ_masked goes on to the
  // cofactor expansion.
  if (marked_rows < k) return false;
  double local[kLocalLu * kLocalLu];
  double *a = k <= kLocalLu ? local : static_cast<double *>(getmem(sizeof(double) * k * k));
  int r = 0;
  // Stops after k rows, so surplus marked rows are ignored and the copy stays within its k x k
  // square.
  for (int i = 0; i < n && r < k; ++i) {
    if (!rows[i]) continue;
    int c = 0;
    for (int j = 0; j < n; ++j)
      if (cols[j]) a[r * k + c++] = v[i * n + j];
    ++r;
  }
  *det = lu_determinant(k, a);
  if (a != local) rlsmem(a);
  return true;
}

// The masks are working storage here: the expansion unmarks entries, recurses and marks them
// again, so they must be writable and two distinct arrays. The number of marked columns sets the
// order of the minor.
double determ_masked(int n, const double *v, int *rows, int *cols) {
  int k = 0;
  for (int j = 0; j < n; ++j) k += cols[j] != 0;
  if (k == 0) return 1.0;
  if (k == 1) {
    int r0 = 0;
    while (r0 < n && !rows[r0]) ++r0;
    int c0 = 0;
    while (!cols[c0]) ++c0;
    // With no marked row the cofactor rule has no element; take the
    // neutral value as for an empty minor.
    return r0 < n ? v[r0 * n + c0] : 1.0;
  }
  // Solved directly, so the recursion for three or four columns ends at 2 x 2 minors and does not
  // go down to single elements.
  if (k == 2) {
    int r[2] = {-1, -1}, c[2] = {-1, -1};
    for (int i = 0, m = 0; i < n && m < 2; ++i)
      if (rows[i]) r[m++] = i;
    for (int j = 0, m = 0; j < n && m < 2; ++j)
      if (cols[j]) c[m++] = j;
    if (r[1] >= 0 && c[1] >= 0)
      return v[r[0] * n + c[0]] * v[r[1] * n + c[1]] - v[r[0] * n + c[1]] * v[r[1] * n + c[0]];
    if (dbg_code_get()) out_printf(" determ_fcn error: bad lines or rows index\n.");
    return 1.0;
  }
  double det;
  if (k > kCofactorMax && minor_by_lu(n, v, rows, cols, k, &det)) return det;
  int r0 = 0;
  while (r0 < n && !rows[r0]) ++r0;
  if (r0 == n) return 1.0;
  // The row stays unmarked during the whole expansion, so each recursive call finds the next
  // marked row as its first.
  rows[r0] = 0;
  double sign = 1.0, sum = 0.0;
  for (int c = 0; c < n; ++c) {
    if (!cols[c]) continue;
    cols[c] = 0;
    sum += sign * v[r0 * n + c] * determ_masked(n, v, rows, cols);
    // The sign alternates over the marked columns only, not over the column index: with columns 0,
    // 2 and 3 marked the terms are +, -, +. An unmarked column is passed over without changing it.
    sign = -sign;
    cols[c] = 1;
  }
  rows[r0] = 1;
  return sum;
}

}  // namespace

// An absent mask is replaced by one with all entries set, and only masks made here are released at
// the end. An n of zero or less gives 1, the value of an empty product.
double determ_fcn(int n, const double *v, int *rows, int *cols) {
  if (n <= 0) return 1.0;
  int local_rows[kLocalMask], local_cols[kLocalMask];
  int *own_rows = nullptr, *own_cols = nullptr;
  if (!rows) {
    own_rows = n < kLocalMask ? local_rows : static_cast<int *>(getmem(sizeof(int) * n));
    for (int i = 0; i < n; ++i) own_rows[i] = 1;
    rows = own_rows;
  }
  if (!cols) {
    own_cols = n < kLocalMask ? local_cols : static_cast<int *>(getmem(sizeof(int) * n));
    for (int i = 0; i < n; ++i) own_cols[i] = 1;
    cols = own_cols;
  }
  const double det = determ_masked(n, v, rows, cols);
  if (own_rows && own_rows != local_rows) rlsmem(own_rows);
  if (own_cols && own_cols != local_cols) rlsmem(own_cols);
  return det;
}

double determinant(int n, const double *v) { return determ_fcn(n, v, nullptr, nullptr); }

// The elements of the given row are never looked at, only the minors that remain without it. For
// rows (1, 2), (3, 4) and row 0, leaving out column 0 gives 4 and leaving out column 1 gives 3, so
// *out is 0.
int select_pivot_column(int n, const double *v, int row, int *out, double tol) {
  if (n == 1) {
    if (std::fabs(v[0]) > tol) {
      *out = 0;
      return 0;
    }
    return E_DET_ZERO;
  }
  if (n < 1) return E_DET_ZERO;
  int local_rows[kLocalMask], local_cols[kLocalMask];
  int *rows = n <= kLocalMask ? local_rows : static_cast<int *>(getmem(sizeof(int) * n));
  int *cols = n <= kLocalMask ? local_cols : static_cast<int *>(getmem(sizeof(int) * n));
  for (int i = 0; i < n; ++i) rows[i] = cols[i] = 1;
  rows[row] = 0;
  int best_col = 0;
  // Below any absolute value, so column 0 is accepted even when its minor is 0 and *out gets a
  // valid index. The strict comparison in the loop then keeps the first of equal minors.
  double best = -1.0;
  for (int c = 0; c < n; ++c) {
    cols[c] = 0;
    const double d = std::fabs(determ_fcn(n, v, rows, cols));
    cols[c] = 1;
    if (d > best) {
      best = d;
      best_col = c;
    }
  }
  if (rows != local_rows) rlsmem(rows);
  if (cols != local_cols) rlsmem(cols);
  *out = best_col;
  return best < tol ? E_DET_ZERO : E_NO_ERROR;
}

// The antisymmetric part of a matrix adds nothing to x^T M x, so the test runs on the symmetric
// part. For rows (1, 2), (0, 1) that part is all ones; its second minor is 0, and with a tol of
// 1e-9 the answer is 0 although the determinant of M is 1.
int is_positive_definite(const double *v, int n, double tol) {
  if (n < 1) return 0;
  double *s = static_cast<double *>(getmem(sizeof(double) * n * n));
  // Rows and columns need masks of their own: the expansion unmarks a row
  // and then walks the marked columns.
  int *rows = static_cast<int *>(getmem(sizeof(int) * n * 2));
  int *cols = rows + n;
  double trace = 0.0;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) s[i * n + j] = 0.5 * (v[i * n + j] + v[j * n + i]);
    trace += s[i * n + i];
  }
  // The trace is at hand already and a failure here skips all the determinants; the loop likewise
  // ends at the first minor below tol.
  int result = trace > tol;
  for (int m = 1; result && m <= n; ++m) {
    rows[m - 1] = cols[m - 1] = 1;
    if (determ_fcn(n, s, rows, cols) < tol) result = 0;
  }
  // Releases both masks, as cols points into the same block.
  rlsmem(rows);
  rlsmem(s);
  return result;
}

// The pointers refer into m itself, which is why the orthonormalised rows replace the caller's
// values.
int matrix3_rows_dependent(double m[9]) {
  double *rows[3] = {m, m + 3, m + 6};
  return gram_schmidt_vectors(3, 3, 0, rows) < 3;
}

void matrix_product(int r, int m, int n, const double *a, const double *b, double *out) {
  for (int i = 0; i < r; ++i)
    for (int j = 0; j < n; ++j) {
      double sum = 0.0;
      for (int k = 0; k < m; ++k) sum += a[i * m + k] * b[k * n + j];
      out[i * n + j] = sum;
    }
}

void transpose_matrix(int r, int n, const double *in, double *out) {
  for (int i = 0; i < r; ++i)
    for (int j = 0; j < n; ++j) out[j * r + i] = in[i * n + j];
}

// Elements are moved as raw bytes, so this suits types that may be copied bytewise. Offsets are
// formed in size_t because r * n * size can exceed an int.
int transpose_elements(int r, int n, size_t size, const void *src, void *dst) {
  const char *s = static_cast<const char *>(src);
  char *d = static_cast<char *>(dst);
  for (int i = 0; i < r; ++i)
    for (int j = 0; j < n; ++j)
      std::memmove(d + (static_cast<size_t>(j) * r + i) * size,
                   s + (static_cast<size_t>(i) * n + j) * size, size);
  return r;
}

namespace {
// Works byte by byte, so the same routine swaps single elements or whole rows of any length and
// alignment.
void swap_bytes(char *a, char *b, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    const char t = a[i];
    a[i] = b[i];
    b[i] = t;
  }
}
}  // namespace

// Swaps inwards from both ends: with n = 5 it exchanges 0 with 4 and 1 with 3, and the middle
// element stays.
int reverse_element_rows(int r, int n, size_t size, void *data) {
  char *d = static_cast<char *>(data);
  for (int i = 0; i < r; ++i) {
    char *row = d + static_cast<size_t>(i) * n * size;
    for (int a = 0, b = n - 1; a < b; ++a, --b) swap_bytes(row + a * size, row + b * size, size);
  }
  return r;
}

// Treats a whole row as one block of n * size bytes, so each column ends up reversed; with r = 3
// only rows 0 and 2 change places.
int reverse_element_columns(int r, int n, size_t size, void *data) {
  char *d = static_cast<char *>(data);
  const size_t row = static_cast<size_t>(n) * size;
  for (int a = 0, b = r - 1; a < b; ++a, --b) swap_bytes(d + a * row, d + b * row, row);
  return r;
}

namespace {
// The format is given one value per call, so it must hold a single conversion that fits T: a
// floating one for double, an integer one for int. Results of the writes are not examined, and r
// is returned regardless.
template <class T>
int fprint_values(VykFile *file, const T *v, int r, int n, const char *format) {
  for (int i = 0; i < r; ++i)
    for (int j = 0; j < n; ++j) {
      hfz_fprintf(file, format, v[i * n + j]);
      hfz_fputs(file, j + 1 < n ? "   " : "\n");
    }
  return r;
}
}  // namespace

int fprint_matrix(VykFile *file, const double *v, int r, int n, const char *format) {
  return fprint_values(file, v, r, n, format && *format ? format : "%9g");
}

int fprint_int_matrix(VykFile *file, const int *v, int r, int n, const char *format) {
  return fprint_values(file, v, r, n, format && *format ? format : "%d");
}

int print_matrix(const double *v, int r, int n) {
  VykFile *out = hfz_stdout();
  const int rc = fprint_matrix(out, v, r, n, nullptr);
  hfz_fflush(out);
  return rc;
}

int dump_matrix_file(const double *v, int r, int n, char *path_out, size_t path_size) {
  // Cleared before the first exit, so each failure leaves an empty path.
  if (path_out && path_size) path_out[0] = '\0';
  if (!dbg_code_get()) return E_NOT_FOUND;
  const std::string tmp = zizTempFolder();
  char path[4096];
  if (std::snprintf(path, sizeof path, "%s/zom-matrix-XXXXXX", tmp.c_str()) >= static_cast<int>(sizeof path))
    return E_ERROR;
  if (!mkdtemp(path)) return E_ERROR;
  // mkdtemp has replaced the X's in place without changing the length. The length is kept to
  // append the file name and to cut the path back to the directory during cleanup.
  const size_t dir_len = std::strlen(path);
  if (dir_len + sizeof "/matrix.dat" > sizeof path) return E_ERROR;
  std::memcpy(path + dir_len, "/matrix.dat", sizeof "/matrix.dat");
  // Made exclusively here, then written through the file-access layer.
  const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return E_ERROR;
  close(fd);
  VykFile *f = hfz_open_path(path, "w", 0);
  if (!f) {
    // The file goes first because rmdir removes only an empty directory.
    unlink(path);
    path[dir_len] = '\0';
    rmdir(path);
    return E_ERROR;
  }
  fprint_matrix(f, v, r, n, nullptr);
  // A close failure counts as a failed dump, since buffered output may only be written then.
  // path_out is filled after this point, and a short buffer receives a truncated path while 0 is
  // still returned.
  if (hfz_close_and_free(&f) != 0) return E_ERROR;
  if (path_out && path_size) std::snprintf(path_out, path_size, "%s", path);
  return 0;
}

int **int_matrix_init(int **pp, int w, int h, int value) {
  const int count = w * h + 2;
  if (!*pp)
    *pp = static_cast<int *>(xar_alloc(count, sizeof(int), 1));
  else
    XAR_RESIZE(pp, count);
  // Read after the allocation or resize, which may have put the array elsewhere. Old cells are not
  // preserved, as all of them are set to value below.
  int *m = *pp;
  m[0] = w;
  m[1] = h;
  for (int i = 2; i < count; ++i) m[i] = value;
  return pp;
}

// No bounds check: i must lie in 0 ... h - 1 and j in 0 ... w - 1. With w = 3 and h = 2 the array
// has 8 ints, and cell (1, 2) is the last, at 2 + 3 + 2 = 7.
int int_matrix_get(const int *m, int i, int j) { return m[2 + i * m[0] + j]; }

void int_matrix_set(int *m, int i, int j, int v) { m[2 + i * m[0] + j] = v; }

// With dims 2, 3, 4, 8-byte elements and 8-byte pointers there are 2 + 6 pointers (64 bytes) and
// 24 elements (192 bytes). Pointers 0 and 1 lead to pointers 2 and 5; pointers 2 to 7 lead to
// element rows 32 bytes apart.
void *alloc_nd_array_at(const int *dims, int count, int size, void *data) {
  if (count <= 0 || size < 0) return nullptr;
  for (int i = 0; i < count; ++i)
    if (dims[i] < 0) return nullptr;
  // Pointer levels: d0 + d0*d1 + ... + d0*...*d(count-2); refuse sizes
  // that do not fit in memory arithmetic.
  const size_t limit = SIZE_MAX / 16;
  size_t pointers = 0, level = 1;
  for (int i = 0; i + 1 < count; ++i) {
    level *= static_cast<size_t>(dims[i]);
    if (level > limit) return nullptr;
    pointers += level;
  }
  size_t elems = level * static_cast<size_t>(dims[count - 1]);
  // A product that wrapped does not divide back to level. A zero dimension is left out of the test
  // to avoid dividing by it.
  if (dims[count - 1] && elems / dims[count - 1] != level) return nullptr;
  // The rounding matters for pointers of 4 bytes: three of them take 12 bytes and the elements
  // start at 16. One dimension has no pointer level; its 8 bytes keep the requested length above
  // zero.
  size_t ptr_bytes = count == 1 ? 8 : (pointers * sizeof(void *) + 7) / 8 * 8;
  size_t elem_bytes = 0;
  if (!data) {
    if (size && elems > (limit - ptr_bytes) / static_cast<size_t>(size)) return nullptr;
    elem_bytes = elems * static_cast<size_t>(size);
  }
  // getmem takes an int length.
  if (ptr_bytes + elem_bytes > static_cast<size_t>(INT_MAX)) return nullptr;
  char *block = static_cast<char *>(getmem(static_cast<int>(ptr_bytes + elem_bytes)));
  if (count == 1) return block;
  // Elements passed in as data remain the caller's: the block then holds only pointers into them,
  // so data must outlive it and is not released with it.
  char *elements = data ? static_cast<char *>(data) : block + ptr_bytes;
  void **ptrs = reinterpret_cast<void **>(block);
  // Each level's pointers lie right after the previous level's.
  size_t begin = 0, n_level = static_cast<size_t>(dims[0]);
  for (int l = 0; l + 1 < count; ++l) {
    // The next level starts where this one ends, and each pointer of this level owns fan
    // consecutive entries there. The last pointer level steps through the elements in bytes
    // instead.
    const size_t next_begin = begin + n_level;
    const size_t fan = static_cast<size_t>(dims[l + 1]);
    for (size_t p = 0; p < n_level; ++p) {
      if (l + 2 < count)
        ptrs[begin + p] = &ptrs[next_begin + p * fan];
      else
        ptrs[begin + p] = elements + p * fan * static_cast<size_t>(size);
    }
    begin = next_begin;
    n_level *= fan;
  }
  return block;
}

void *alloc_nd_array(const int *dims, int count, int size) {
  return alloc_nd_array_at(dims, count, size, nullptr);
}

void *alloc_3d_array_at(int d0, int d1, int d2, int size, void *data) {
  const int dims[3] = {d0, d1, d2};
  return alloc_nd_array_at(dims, 3, size, data);
}

void *alloc_3d_array(int d0, int d1, int d2, int size) {
  return alloc_3d_array_at(d0, d1, d2, size, nullptr);
}

void *alloc_2d_array_at(int d0, int d1, int size, void *data) {
  const int dims[2] = {d0, d1};
  return alloc_nd_array_at(dims, 2, size, data);
}

void *alloc_2d_array(int d0, int d1, int size) { return alloc_2d_array_at(d0, d1, size, nullptr); }
