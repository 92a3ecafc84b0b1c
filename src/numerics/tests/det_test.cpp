/*
 * Checks determinants, pivot choice, definiteness, products and transposes, matrix text output,
 * integer matrices and pointer-indexed arrays. Numeric results are compared with Eigen or with
 * small matrices worked out by hand, and random input comes from fixed seeds so that a failure can
 * be repeated. Matrices are flat and stored row by row. Text output goes through a scratch file or
 * captured standard output and is compared character by character, while the array tests also pin
 * down the memory layout.
 */
#include "numerics/det.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <Eigen/Dense>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "basictk/ctmemmgr/xar.h"
#include "fileaccess/hfz.h"
#include "basictk/report/dbg_err.h"

namespace {

std::vector<double> random_matrix(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> d(-2.0, 2.0);
  std::vector<double> m(n * n);
  for (double &v : m) v = d(rng);
  return m;
}

double eigen_det(int n, const double *v) {
  Eigen::MatrixXd m(n, n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) m(i, j) = v[i * n + j];
  return m.determinant();
}

// Rewinding first makes the result independent of the stream's position. The stream stays open,
// and closing it is left to the caller.
std::string read_stream(FILE *f) {
  std::rewind(f);
  std::string s;
  char buf[256];
  size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, got);
  return s;
}

TEST(Determinant, KnownMatrices) {
  const double two[] = {1, 2, 3, 4};
  const double ident3[] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const double equal_rows[] = {1, 2, 3, 4, 5, 6, 1, 2, 3};
  std::vector<double> ident8(64, 0.0);
  // Index i * 9 is i * 8 + i, the diagonal of an 8 by 8 matrix.
  for (int i = 0; i < 8; ++i) ident8[i * 9] = 1.0;
  struct Case {
    const char *name;
    int n;
    const double *v;
    double expected;
  } const kCases[] = {
      {"2x2", 2, two, -2.0},
      {"identity 3", 3, ident3, 1.0},
      {"equal rows", 3, equal_rows, 0.0},
      {"identity 8 (allocated masks)", 8, ident8.data(), 1.0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(determinant(c.n, c.v), c.expected, 1e-12);
  }
}

TEST(Determinant, AgreesWithReferenceAcrossSizes) {
  // Sizes up to 4 are expanded by cofactors, larger ones eliminated.
  for (int n = 1; n <= 12; ++n) {
    SCOPED_TRACE(n);
    const std::vector<double> m = random_matrix(n, 100 + n);
    const double ref = eigen_det(n, m.data());
    // The tolerance grows with the determinant once that exceeds 1 and stays at 1e-9 below it, so
    // small values are not held to an impossibly tight bound.
    EXPECT_NEAR(determinant(n, m.data()), ref, 1e-9 * std::max(1.0, std::fabs(ref)));
  }
}

TEST(Determinant, MarkedMinorMatchesExtractedMatrix) {
  const int n = 7;
  const std::vector<double> m = random_matrix(n, 7);
  struct Case {
    const char *name;
    int rows[7];
    int cols[7];
  } const kCases[] = {
      {"3x3 minor", {1, 0, 1, 0, 0, 1, 0}, {0, 1, 1, 0, 1, 0, 0}},
      {"4x4 minor", {1, 1, 0, 1, 0, 0, 1}, {0, 1, 1, 1, 0, 1, 0}},
      {"6x6 minor", {1, 1, 1, 1, 0, 1, 1}, {1, 1, 0, 1, 1, 1, 1}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    // Copies the marked entries in row order, and k counts the marked rows. Each case must mark as
    // many columns as rows, or the extracted matrix would not be square.
    std::vector<double> minor;
    int k = 0;
    for (int i = 0; i < n; ++i) {
      if (!c.rows[i]) continue;
      ++k;
      for (int j = 0; j < n; ++j)
        if (c.cols[j]) minor.push_back(m[i * n + j]);
    }
    // The masks are passed as writable arrays, so each case works on copies that can be compared
    // with the table afterwards.
    int rows[7], cols[7];
    std::copy(c.rows, c.rows + 7, rows);
    std::copy(c.cols, c.cols + 7, cols);
    EXPECT_NEAR(determ_fcn(n, m.data(), rows, cols), eigen_det(k, minor.data()), 1e-10);
    EXPECT_TRUE(std::equal(rows, rows + 7, c.rows)) << "row mask restored";
    EXPECT_TRUE(std::equal(cols, cols + 7, c.cols)) << "column mask restored";
  }
}

TEST(Determinant, SingleMarkedColumnTakesFirstMarkedRow) {
  const double v[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  // Rows 1 and 2 are marked with column 2 alone; the answer is v[1 * 3 + 2] = 6, and the 9 in row
  // 2 is ignored.
  int rows[] = {0, 1, 1};
  int cols[] = {0, 0, 1};
  EXPECT_EQ(determ_fcn(3, v, rows, cols), 6.0);
}

TEST(Determinant, TooFewRowsForTwoColumnsGivesOne) {
  const double v[] = {1, 2, 3, 4};
  // One row is marked while the null column mask selects both columns.
  int rows[] = {1, 0};
  EXPECT_EQ(determ_fcn(2, v, rows, nullptr), 1.0);
}

TEST(SelectPivotColumn, PicksLargestMinorFirstOnTies) {
  // Row 0 left out: minors of rows 1, 2 without column 0, 1, 2 are
  // |5 6; 8 9| = -3, |4 6; 7 9| = -6, |4 5; 7 8| = -3.
  const double m[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  int col = -1;
  EXPECT_EQ(select_pivot_column(3, m, 0, &col, 1e-9), 0);
  EXPECT_EQ(col, 1);
  // Equal minors (all 1): the first column wins.
  const double ties[] = {9, 9, 9, 1, 1, 0, 0, 1, 1};
  col = -1;
  EXPECT_EQ(select_pivot_column(3, ties, 0, &col, 1e-9), 0);
  EXPECT_EQ(col, 0);
  const double equal[] = {1, 1, 1, 1, 2, 3, 1, 2, 3};  // all minors 0
  col = -1;
  EXPECT_EQ(select_pivot_column(3, equal, 0, &col, 1e-9), 10);
  EXPECT_EQ(col, 0) << "out is set even when no minor reaches the tolerance";
}

TEST(SelectPivotColumn, OneByOne) {
  int col = 7;
  const double big = 2.0, small = 1e-12;
  EXPECT_EQ(select_pivot_column(1, &big, 0, &col, 1e-9), 0);
  EXPECT_EQ(col, 0);
  // col is reset so that an untouched value shows. Unlike the 3x3 case above, a 1x1 entry below
  // the tolerance leaves it unchanged.
  col = 7;
  EXPECT_EQ(select_pivot_column(1, &small, 0, &col, 1e-9), 10);
  EXPECT_EQ(col, 7);
}

TEST(PositiveDefinite, Table) {
  const double spd[] = {2, -1, -1, 2};
  // The leading minors are 1 and 1 * 1 - 2 * 2 = -3, so the second one rules it out.
  const double indefinite[] = {1, 2, 2, 1};
  const double zero_trace[] = {1, 0, 0, -1};
  // Not symmetric, but its symmetric part is [[2, 0], [0, 2]].
  const double skewed[] = {2, 3, -3, 2};
  // 3x3 with positive leading minors (1, 1, 1): the minors need separate
  // row and column masks to come out right.
  const double three[] = {1, 1, 1, 1, 2, 2, 1, 2, 3};
  const double three_bad[] = {1, 1, 1, 1, 2, 2, 1, 2, 2};  // last minor 0
  struct Case {
    const char *name;
    const double *v;
    int n;
    int expected;
  } const kCases[] = {
      {"spd", spd, 2, 1},        {"indefinite", indefinite, 2, 0}, {"zero trace", zero_trace, 2, 0},
      {"skewed", skewed, 2, 1},  {"3x3", three, 3, 1},             {"3x3 singular", three_bad, 3, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_positive_definite(c.v, c.n, 1e-9), c.expected);
  }
}

TEST(Matrix3RowsDependent, Table) {
  double indep[] = {1, 0, 0, 1, 1, 0, 1, 1, 1};
  // The second row is twice the first, which leaves nothing once the first row's direction is
  // removed.
  double dep[] = {1, 2, 3, 2, 4, 6, 0, 1, 0};
  EXPECT_EQ(matrix3_rows_dependent(indep), 0);
  EXPECT_NEAR(indep[4], 1.0, 1e-12) << "rows are orthonormalised in place";
  EXPECT_EQ(matrix3_rows_dependent(dep), 1);
}

TEST(MatrixProduct, MatchesReferenceAndTransposes) {
  const std::vector<double> a = random_matrix(4, 1);
  const std::vector<double> b = random_matrix(4, 2);
  // A is 2x8, B is 8x2 from the same storage.
  double out[4];
  matrix_product(2, 8, 2, a.data(), b.data(), out);
  // Eigen stores matrices by column unless told otherwise, so RowMajor is needed to read the same
  // storage in the same order.
  Eigen::Map<const Eigen::Matrix<double, 2, 8, Eigen::RowMajor>> ea(a.data());
  Eigen::Map<const Eigen::Matrix<double, 8, 2, Eigen::RowMajor>> eb(b.data());
  Eigen::Matrix<double, 2, 2, Eigen::RowMajor> ref = ea * eb;
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(out[i], ref.data()[i], 1e-12);
  double t[16];
  transpose_matrix(2, 8, a.data(), t);
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 8; ++j) EXPECT_EQ(t[j * 2 + i], a[i * 8 + j]);
}

TEST(ElementArrays, TransposeAndReverse) {
  // The element size is an argument, so these routines work on any plain type; short shows that
  // they do not assume a wider one.
  const short src[2][3] = {{1, 2, 3}, {4, 5, 6}};
  short dst[3][2];
  EXPECT_EQ(transpose_elements(2, 3, sizeof(short), src, dst), 2);
  const short want_t[3][2] = {{1, 4}, {2, 5}, {3, 6}};
  EXPECT_EQ(0, std::memcmp(dst, want_t, sizeof dst));
  short rows[2][3] = {{1, 2, 3}, {4, 5, 6}};
  EXPECT_EQ(reverse_element_rows(2, 3, sizeof(short), rows), 2);
  const short want_r[2][3] = {{3, 2, 1}, {6, 5, 4}};
  EXPECT_EQ(0, std::memcmp(rows, want_r, sizeof rows));
  short cols[3][2] = {{1, 2}, {3, 4}, {5, 6}};
  // Whole rows trade places and each pair stays together. With three rows the middle one stays
  // put.
  reverse_element_columns(3, 2, sizeof(short), cols);
  const short want_c[3][2] = {{5, 6}, {3, 4}, {1, 2}};
  EXPECT_EQ(0, std::memcmp(cols, want_c, sizeof cols));
}

// Writes through a file-access object on a scratch file and reads it back.
std::string written_by(void (*write)(VykFile *)) {
  // The file is made in the current directory and removed after reading. If it cannot be opened, a
  // marker text is returned, which makes the caller's comparison fail visibly.
  const char *path = "matrix_text.txt";
  VykFile *out = hfz_open_path(path, "w", 0);
  if (!out) return "<open failed>";
  write(out);
  // The writer is closed before the file is read, so text it may still hold in a buffer is not
  // missed.
  hfz_close_and_free(&out);
  FILE *f = std::fopen(path, "r");
  if (!f) return "<read failed>";
  std::string text = read_stream(f);
  std::fclose(f);
  std::remove(path);
  return text;
}

TEST(MatrixText, DefaultAndGivenFormats) {
  // With a null format each number is padded to nine characters, and three spaces separate
  // neighbours, hence the eleven spaces between 1 and 2.
  EXPECT_EQ(written_by([](VykFile *f) {
              const double v[] = {1, 2, 3, 4};
              EXPECT_EQ(fprint_matrix(f, v, 2, 2, nullptr), 2);
            }),
            "        1           2\n        3           4\n");
  // A given format replaces the padding but keeps the three-space separator. The empty format
  // prints the integers without padding.
  EXPECT_EQ(written_by([](VykFile *f) {
              const double v[] = {1, 2};
              const int iv[] = {10, -2, 3, 4};
              fprint_matrix(f, v, 1, 2, "%.1f");
              fprint_int_matrix(f, iv, 2, 2, "");
            }),
            "1.0   2.0\n10   -2\n3   4\n");
  // The shared standard-output object.
  testing::internal::CaptureStdout();
  const double one[] = {5};
  EXPECT_EQ(print_matrix(one, 1, 1), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "        5\n");
}

TEST(MatrixDump, OnlyWithDebugCodeAndNeverInCurrentDirectory) {
  const double v[] = {1, 2, 3, 4};
  char path[4096];
  // dbg_code_set returns the previous code, which is put back after the dump so that later tests
  // are not affected.
  const int old = dbg_code_set(0);
  // path is not initialised, so the comparison with an empty string relies on the call storing one
  // even when it declines to write.
  EXPECT_EQ(dump_matrix_file(v, 2, 2, path, sizeof path), 4);
  EXPECT_STREQ(path, "");
  dbg_code_set(1);
  ASSERT_EQ(dump_matrix_file(v, 2, 2, path, sizeof path), 0);
  dbg_code_set(old);
  EXPECT_NE(access("matrix.dat", F_OK), 0) << "nothing written in the current directory";
  const std::string file = path;
  ASSERT_EQ(file.substr(file.size() - 11), "/matrix.dat");
  const std::string dir = file.substr(0, file.size() - 11);
  struct stat st;
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  // The mask drops the file type bits, and 0700 means that the directory is open to its owner
  // alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  FILE *f = std::fopen(path, "r");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(read_stream(f), "        1           2\n        3           4\n");
  std::fclose(f);
  // The file has to go first, since rmdir removes empty directories only.
  unlink(path);
  rmdir(dir.c_str());
}

TEST(IntMatrix, InitResizeGetSet) {
  int *m = nullptr;
  EXPECT_EQ(int_matrix_init(&m, 3, 2, 7), &m);
  ASSERT_NE(m, nullptr);
  // Two leading entries hold the dimensions, followed by 3 * 2 values, which makes 8.
  EXPECT_EQ(XAR_COUNT(&m), 8);
  EXPECT_EQ(m[0], 3);
  EXPECT_EQ(m[1], 2);
  int_matrix_set(m, 1, 2, 42);
  EXPECT_EQ(int_matrix_get(m, 1, 2), 42);
  // The first dimension, 3, is the row length: entry (1, 2) is at 1 * 3 + 2 = 5, after the two
  // leading entries.
  EXPECT_EQ(m[2 + 5], 42);
  // Calling it again on a live matrix resizes it to 2 + 4 entries and overwrites the old values.
  int_matrix_init(&m, 2, 2, -1);
  EXPECT_EQ(XAR_COUNT(&m), 6);
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) EXPECT_EQ(int_matrix_get(m, i, j), -1);
  XAR_FREE(&m);
}

TEST(NdArray, ThreeDimensionalLayout) {
  int ***a = static_cast<int ***>(alloc_3d_array(2, 3, 4, sizeof(int)));
  ASSERT_NE(a, nullptr);
  // 2 + 6 pointers, then 24 ints.
  char *block = reinterpret_cast<char *>(a);
  const size_t ptr_bytes = 8 * sizeof(void *);
  EXPECT_EQ(reinterpret_cast<char *>(&a[0][0][0]), block + ptr_bytes);
  // Element (1, 2, 3) comes after 1 * 12 + 2 * 4 + 3 = 23 others, so it is the last of the 24.
  EXPECT_EQ(reinterpret_cast<char *>(&a[1][2][3]), block + ptr_bytes + 23 * sizeof(int));
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 4; ++k) a[i][j][k] = i * 100 + j * 10 + k;
  EXPECT_EQ(a[1][2][3], 123);
  EXPECT_EQ(a[0][1][0], 10);
  // Pointers and elements share one block, so a single release frees them all.
  rlsmem(a);
}

TEST(NdArray, OverCallersDataAndRefusals) {
  double data[6] = {0, 1, 2, 3, 4, 5};
  double **m = static_cast<double **>(alloc_2d_array_at(2, 3, sizeof(double), data));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m[1][0], 3.0);
  EXPECT_EQ(&m[1][2], &data[5]);
  // This releases the row pointers; the elements belong to the local array data.
  rlsmem(m);
  const int dims4[] = {2, 2, 2, 2};
  char ****d4 = static_cast<char ****>(alloc_nd_array(dims4, 4, 1));
  ASSERT_NE(d4, nullptr);
  d4[1][1][1][1] = 9;
  // With one-byte elements and dimensions of 2, the last index is 8 + 4 + 2 + 1 = 15, so the
  // elements are contiguous.
  EXPECT_EQ(&d4[1][1][1][1] - &d4[0][0][0][0], 15);
  rlsmem(d4);
  // A negative dimension, a dimension count of 0 and a negative element size are each refused with
  // null.
  const int neg[] = {2, -1};
  EXPECT_EQ(alloc_nd_array(neg, 2, 4), nullptr);
  EXPECT_EQ(alloc_nd_array(dims4, 0, 4), nullptr);
  EXPECT_EQ(alloc_nd_array(dims4, 2, -1), nullptr);
  // 2^60 elements of 8 bytes need 2^63 bytes, one more than a signed 64-bit size can hold.
  EXPECT_EQ(alloc_3d_array(1 << 20, 1 << 20, 1 << 20, 8), nullptr) << "size overflow refused";
}

}  // namespace
