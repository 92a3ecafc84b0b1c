// Rank-revealing least-squares tableau.
#include "numerics/sotab.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "numerics/workbuf_int.h"
#include "basictk/report/dbg_err.h"

namespace {

constexpr int kMaxGroups = 1000;
constexpr double kClean = 1e-9;
constexpr double kOrthoTol = 1e-9;
constexpr int kOrthoCheckCode = 67846;

template <class T>
T *alloc_array(long count) {
  if (count <= 0) return nullptr;
  // The byte count is passed as an int, so the whole array has to stay within that range.
  return static_cast<T *>(getmem(static_cast<int>(sizeof(T) * static_cast<size_t>(count))));
}

double *row_of(const so_tableau *t, int group, int r) {
  // Every group owns m row slots, used or not. With m = 3 and n = 4, row 2 of group 1 starts at (3
  // + 2) * 4 = 20.
  return t->rows + (static_cast<long>(group) * t->m + r) * t->n;
}

int count_of(const so_tableau *t, int level, int group) {
  if (level < 0) return 0;
  return t->counts[level * t->groups + group];
}

// Components of v (n) with magnitude below threshold become exact zeros.
void clean_below(int n, double *v, double threshold) {
  for (int k = 0; k < n; ++k)
    if (v[k] != 0.0 && std::fabs(v[k]) < threshold) v[k] = 0.0;
}

}  // namespace

double squared_length_n_nonzero(int n, const double *v) {
  double s = 0.0;
  for (int k = 0; k < n; ++k)
    if (v[k] != 0.0) s += v[k] * v[k];
  return s;
}

double vector_length_n_nonzero(int n, const double *v) {
  return std::sqrt(squared_length_n_nonzero(n, v));
}

so_tableau *so_construct(int n, int rows, int with_rhs, int groups) {
  if (groups < 1 || groups > kMaxGroups) {
    dbg_err_crash("so_construct", "unreasonable number of groups");
    return nullptr;
  }
  if (n < 1 || rows < 1) return nullptr;
  so_tableau *t = alloc_array<so_tableau>(1);
  // No more than n orthonormal rows fit into n dimensions, so further slots could never be filled.
  // The same m bounds the level stack, since each incorporated candidate opens one level.
  const int m = std::min(n, rows);
  t->level = -1;
  t->n = n;
  t->m = m;
  t->with_rhs = with_rhs;
  t->groups = groups;
  t->level_excluded = alloc_array<int>(m);
  t->rows = alloc_array<double>(static_cast<long>(groups) * m * n);
  t->counts = alloc_array<int>(static_cast<long>(m) * groups);
  t->rhs = with_rhs ? alloc_array<double>(m) : nullptr;
  t->candidate = alloc_array<double>(n);
  t->nonzero_index = alloc_array<int>(n);
  t->projections = alloc_array<double>(static_cast<long>(groups) * m);
  return t;
}

void so_free(so_tableau **tableau) {
  if (tableau == nullptr || *tableau == nullptr) return;
  so_tableau *t = *tableau;
  rlsmem(t->level_excluded);
  rlsmem(t->rows);
  rlsmem(t->counts);
  if (t->with_rhs) rlsmem(t->rhs);
  rlsmem(t->candidate);
  rlsmem(t->nonzero_index);
  rlsmem(t->projections);
  rlsmem_and_null(tableau);
}

so_tableau *so_reset(so_tableau *t) {
  // Level -1 means an empty tableau. The stored rows and counts stay in memory but are no longer
  // consulted, and the next incorporated row starts again from zero counts.
  t->level = -1;
  return t;
}

int so_pop_level(so_tableau *t) {
  if (t->level == -1) return -1;
  // Popping discards no data: the counts of lower levels were kept apart, so the earlier state is
  // back at once. so_push_level can return to the popped level until an incorporation overwrites
  // it.
  return t->level--;
}

int so_push_level(so_tableau *t) {
  const int old = t->level;
  // Nothing is written here, so the level entered must have been filled by an earlier
  // incorporation. Projections of the current candidate do not cover the rows regained; set the
  // candidate again before testing it.
  if (t->level < t->m - 1) ++t->level;
  return old;
}

int so_set_level(so_tableau *t, int level) {
  const int old = t->level;
  if (level >= -1 && level < t->m) t->level = level;
  return old;
}

void so_set_candidate(so_tableau *t, double *v, double rhs) {
  const int n = t->n;
  std::memcpy(t->candidate, v, sizeof(double) * static_cast<size_t>(n));
  if (t->with_rhs) t->candidate_rhs = rhs;
  // Components below this bound are cleared in the caller's v, while the copy in the tableau keeps
  // them. All cleared components together are shorter than 1e-9 |v|; for |v| = 5 and n = 4 the
  // bound is 2.5e-9. The residual tests and the incorporation depend on the index list and
  // projections built from here on.
  const double threshold = vector_length_n_nonzero(n, v) * kClean / std::sqrt(double(n));
  clean_below(n, v, threshold);
  t->nonzero_count = 0;
  for (int k = 0; k < n; ++k)
    if (v[k] != 0.0) t->nonzero_index[t->nonzero_count++] = k;
  for (int j = 0; j < t->groups; ++j) {
    const int c = count_of(t, t->level, j);
    for (int r = 0; r < c; ++r) {
      const double *row = row_of(t, j, r);
      double p = 0.0;
      for (int q = 0; q < t->nonzero_count; ++q) {
        const int k = t->nonzero_index[q];
        if (row[k] != 0.0) p += v[k] * row[k];
      }
      if (p != 0.0 && std::fabs(p) < threshold) p = 0.0;
      t->projections[j * t->m + r] = p;
    }
  }
}

double so_candidate_norm_squared(const so_tableau *t) {
  double s = 0.0;
  for (int q = 0; q < t->nonzero_count; ++q) {
    const double c = t->candidate[t->nonzero_index[q]];
    s += c * c;
  }
  return s;
}

double so_residual_squared(const so_tableau *t, int group) {
  double s = so_candidate_norm_squared(t);
  const int c = count_of(t, t->level, group);
  for (int r = 0; r < c; ++r) {
    const double p = t->projections[group * t->m + r];
    // The rows are orthonormal, so squared projections can simply be subtracted: v = (3, 4)
    // against the row (1, 0) leaves 25 - 9 = 16. Rounding can push a result near zero slightly
    // below it.
    s -= p * p;
  }
  return s;
}

int so_candidate_dependent(const so_tableau *t, int group, double tol, int *row_out) {
  double s = so_candidate_norm_squared(t);
  if (s < tol) {
    if (row_out) *row_out = -1;
    return 1;
  }
  const int c = count_of(t, t->level, group);
  for (int r = 0; r < c; ++r) {
    const double p = t->projections[group * t->m + r];
    // tol is compared with squared lengths. For v = (3, 4, 0), rows along X and Y and tol = 1e-6,
    // the remainder goes 25, 16, 0, so row 1 is reported as the one that exhausts the candidate.
    // An independent candidate leaves row_out unwritten.
    if (s - p * p >= tol) {
      s -= p * p;
    } else {
      if (row_out) *row_out = r;
      return 1;
    }
  }
  return 0;
}

int so_incorporate_candidate_row(so_tableau *t, int exclude) {
  const int g = t->groups, n = t->n, m = t->m;
  // The last exclude groups do not get the row: with 4 groups and exclude = 2 only groups 0 and 1
  // receive it.
  const int receiving = std::max(0, g - exclude);
  // Refuse before writing anything: a new level needs room in the level
  // stack and every receiving group needs a free row.
  bool full = t->level >= m - 1;
  for (int j = 0; j < receiving && !full; ++j)
    if (count_of(t, t->level, j) >= m) full = true;
  if (full) {
    dbg_err_crash("so_incorporate_candidate_row", "too many rows");
    return count_of(t, t->level, 0);
  }

  if (t->level == -1) {
    t->level = 0;
    t->level_excluded[0] = -1;
    for (int j = 0; j < g; ++j) t->counts[j] = 0;
  } else {
    ++t->level;
    t->level_excluded[t->level] = t->level_excluded[t->level - 1];
    // The new level starts from a copy of the counts, so raising them below leaves the level
    // underneath intact for so_pop_level.
    std::memcpy(t->counts + t->level * g, t->counts + (t->level - 1) * g,
                sizeof(int) * static_cast<size_t>(g));
  }
  const int L = t->level;
  for (int j = 0; j < receiving; ++j)
    std::memcpy(row_of(t, j, t->counts[L * g + j]), t->candidate,
                sizeof(double) * static_cast<size_t>(n));

  for (int j = 0; j < receiving; ++j) {
    const int c = t->counts[L * g + j];
    double *f = row_of(t, j, c);
    // level_excluded still holds the largest exclude of the earlier levels. Groups below g minus
    // that value got every row so far and are identical. With g = 4 and an earlier exclude of 2,
    // group 1 copies from group 0, while group 2 has fewer rows and must be computed.
    if (j > 0 && t->level_excluded[L] < g - j) {
      // Groups j-1 and j hold the same rows: reuse the finished row.
      std::memcpy(f, row_of(t, j - 1, t->counts[L * g + j - 1] - 1),
                  sizeof(double) * static_cast<size_t>(n));
    } else {
      const bool rhs_here = j == 0 && t->with_rhs;
      // Gram-Schmidt with the projections from so_set_candidate, which must have run at the level
      // just below this one. The right-hand side follows the same steps, so row.x = rhs stays the
      // same equation. It is used up here, so a second incorporation needs a newly set candidate.
      for (int r = 0; r < c; ++r) {
        const double p = t->projections[j * m + r];
        if (p == 0.0) continue;
        const double *row = row_of(t, j, r);
        for (int k = 0; k < n; ++k)
          if (row[k] != 0.0) f[k] -= p * row[k];
        if (rhs_here) t->candidate_rhs -= p * t->rhs[r];
      }
      clean_below(n, f, vector_length_n_nonzero(n, f) * kClean / std::sqrt(double(n)));
      // The candidate must not lie in the span of the rows, or l is zero; callers test the
      // residual first. Example: (3, 4) with rhs 10 against the row (1, 0) with rhs 2 leaves (0,
      // 4) and 4, stored as (0, 1) and 1.
      const double l = vector_length_n_nonzero(n, f);
      for (int k = 0; k < n; ++k)
        if (f[k] != 0.0) f[k] /= l;
      if (rhs_here) t->rhs[c] = t->candidate_rhs / l;
    }
    t->counts[L * g + j] = c + 1;
    if (dbg_code_is(kOrthoCheckCode)) so_check_rows(t);
  }
  if (t->level_excluded[L] < exclude) t->level_excluded[L] = exclude;
  return t->counts[L * g];
}

int so_get_rows(const so_tableau *t, double *rows_out, double *rhs_out) {
  const int k = count_of(t, t->level, 0);
  if (k > 0) {
    std::memcpy(rows_out, t->rows, sizeof(double) * static_cast<size_t>(k) * t->n);
    if (t->with_rhs && rhs_out)
      std::memcpy(rhs_out, t->rhs, sizeof(double) * static_cast<size_t>(k));
  }
  return k;
}

int so_min_norm_solution(const so_tableau *t, double *x) {
  const int n = t->n;
  const int k = count_of(t, t->level, 0);
  for (int c = 0; c < n; ++c) x[c] = 0.0;
  if (!t->with_rhs) return 0;
  // Orthonormal rows make the sum of rhs times row satisfy each equation exactly in theory, and
  // having no part outside their span makes it the shortest such x.
  for (int r = 0; r < k; ++r) {
    const double b = t->rhs[r];
    if (b == 0.0) continue;
    const double *row = row_of(t, 0, r);
    for (int c = 0; c < n; ++c)
      if (row[c] != 0.0) x[c] += b * row[c];
  }
  return 0;
}

int so_project_onto_rows(const so_tableau *t, const double *v, double *out) {
  const int n = t->n;
  const int k = count_of(t, t->level, 0);
  if (n <= 0) return k;
  if (k == n) {
    if (out != v) std::memcpy(out, v, sizeof(double) * static_cast<size_t>(n));
    return k;
  }
  // Summing into a separate buffer lets out be the same array as v.
  WorkBuf<double, 0> acc(n);
  for (int r = 0; r < k; ++r) {
    const double *row = row_of(t, 0, r);
    double p = 0.0;
    for (int c = 0; c < n; ++c)
      if (row[c] != 0.0 && v[c] != 0.0) p += v[c] * row[c];
    if (p == 0.0) continue;
    for (int c = 0; c < n; ++c)
      if (row[c] != 0.0) acc[c] += p * row[c];
  }
  std::memcpy(out, acc.get(), sizeof(double) * static_cast<size_t>(n));
  return k;
}

int so_select_rows(int count, int n, double *A, const double *rhs, int *first_rejected,
                   so_tableau *t) {
  so_reset(t);
  if (first_rejected) *first_rejected = 0;
  if (count <= 0) return 0;
  WorkBuf<double, 0> length2(count);
  WorkBuf<int, 0> deferred(count);
  const int limit = std::min(n, t->m);
  int k = 0;
  int refused = -1;
  auto offer = [&](int i) -> double {
    so_set_candidate(t, A + static_cast<long>(i) * n, rhs ? rhs[i] : 0.0);
    return so_residual_squared(t, 0);
  };
  // Clearly independent rows go in first, whatever their input order: the residual must exceed 0.2
  // of the row's length here, 0.05 in the second pass and about 3e-6 in the last, besides an
  // absolute floor. Of (1, 0), (1, 0.1), (0, 1) the second leaves 0.01 against 0.0404 and is put
  // off; the third then completes the basis.
  for (int i = 0; i < count && k < limit; ++i) {
    const double r = offer(i);
    length2[i] = squared_length_n_nonzero(n, A + static_cast<long>(i) * n);
    if (r > 0.04 * length2[i] && r > 0.01)
      k = so_incorporate_candidate_row(t, 0);
    else
      deferred[i] = 1;
  }
  for (int i = 0; i < count && k < limit; ++i) {
    if (!deferred[i]) continue;
    const double r = offer(i);
    if (r > 0.0025 * length2[i] && r > 1e-6) {
      k = so_incorporate_candidate_row(t, 0);
      deferred[i] = 0;
    }
  }
  for (int i = 0; i < count && k < limit; ++i) {
    if (!deferred[i]) continue;
    const double r = offer(i);
    if (r > 1e-11 * length2[i] && r > n * 1e-18)
      k = so_incorporate_candidate_row(t, 0);
    else if (refused < 0)
      refused = i;
  }
  // The index is one-based, with 0 for no rejection. Rows left over once k reaches n are merely
  // surplus, so they are not reported.
  if (k < count && k < n && first_rejected) *first_rejected = refused + 1;
  return k;
}

int so_select_columns(int m, int n, so_tableau *t, const double *J, double *work,
                      const double *v, double *out) {
  // The transpose turns the columns of J into rows of length m, which the tableau's n has to
  // match. It also shields J, because the selection clears tiny components in the array it is
  // given.
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < n; ++j) work[static_cast<long>(j) * m + i] = J[static_cast<long>(i) * n + j];
  const int k = so_select_rows(n, m, work, nullptr, nullptr, t);
  so_project_onto_rows(t, v, out);
  return k;
}

int so_check_rows(const so_tableau *t) {
  int total = 0;
  for (int j = 0; j < t->groups; ++j) total += count_of(t, t->level, j);
  return check_matrix_orthogonality(total, t->n, t->rows);
}

int check_matrix_orthogonality(int count, int n, const double *rows) {
  double d = 0.0, o = 0.0;
  int di = 0, oi = 0, oj = 0;
  for (int i = 0; i < count; ++i) {
    for (int j = 0; j < count; ++j) {
      const double *a = rows + static_cast<long>(i) * n;
      const double *b = rows + static_cast<long>(j) * n;
      double gij = 0.0;
      for (int k = 0; k < n; ++k)
        if (a[k] != 0.0 && b[k] != 0.0) gij += a[k] * b[k];
      if (i == j) {
        const double dev = std::fabs(1.0 - gij);
        if (dev > d) {
          d = dev;
          di = i;
        }
      } else {
        const double dev = std::fabs(gij);
        // Ties go to the smaller index sum. The mirrored pair (j, i) has the same sum, so the pair
        // met first, with i < j, is kept.
        if (dev > o || (dev == o && dev > 0.0 && i + j < oi + oj)) {
          o = dev;
          oi = i;
          oj = j;
        }
      }
    }
  }
  if (d > kOrthoTol) dbg_err_info("", "Max diviation from 1 on the diagonal is %f at %d", d, di);
  if (o > kOrthoTol)
    dbg_err_info("", "Max diviation from 0 off the diagonal is %f at (%d,%d)", o, oi, oj);
  return 0;
}
