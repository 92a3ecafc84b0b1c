// Rank-revealing least-squares tableau: row vectors are offered one at a
// time as a candidate, measured against the orthonormal rows already held,
// and when accepted orthonormalised into them (with their right-hand sides
// reduced the same way). The minimum-norm solution of the accepted equations
// is read off the stored rows.
//
// A tableau holds `groups` nested groups of up to m rows (a row incorporated
// with exclude count k goes into all groups but the last k) and a stack of
// levels so that the last additions can be undone and redone. It is owned by
// the caller from so_construct to so_free and used by one thread at a time.
// Matrices are row-major arrays of doubles.
#pragma once

struct so_tableau {
  int level;            // current level; -1 = empty
  int n;                // length of every row
  int m;                // row capacity of each group and number of levels
  int with_rhs;         // right-hand sides kept (group 0 only)
  int groups;           // g, 1 to 1000
  int *level_excluded;  // [m] largest exclude count up to each level
  double *rows;         // [g*m*n] row r of group j at (j*m + r)*n
  int *counts;          // [m*g] rows of group j at level L at L*g + j
  double *rhs;          // [m] reduced right-hand sides (with_rhs only)
  double *candidate;    // [n] the candidate as given
  double candidate_rhs;
  int *nonzero_index;   // [n] indices of the cleaned candidate's non-zeros
  int nonzero_count;
  double *projections;  // [g*m] candidate . row r of group j at j*m + r
};

// A new empty tableau with m = min(n, rows); null (reported as
// "unreasonable number of groups") when groups is outside 1 ... 1000 or n
// or rows is below 1.
so_tableau *so_construct(int n, int rows, int with_rhs, int groups);
// Releases everything and clears *tableau; a null tableau is accepted.
void so_free(so_tableau **tableau);
so_tableau *so_reset(so_tableau *t);  // level -1; returns t
int so_pop_level(so_tableau *t);      // old level (-1: nothing changes)
int so_push_level(so_tableau *t);     // old level; stays at m - 1
int so_set_level(so_tableau *t, int level);  // old level; ignored outside -1 ... m-1

// Makes v the candidate. Components of v below 1e-9 |v| / sqrt(n) are set to
// 0 in the caller's array; the projections on every stored row follow.
void so_set_candidate(so_tableau *t, double *v, double rhs);
// Squared length of the candidate outside the span of the group's rows.
double so_residual_squared(const so_tableau *t, int group);
double so_candidate_norm_squared(const so_tableau *t);
// 1 when dependent within tol: *row_out = -1 when the candidate itself is
// shorter, else the row at which its remaining squared length fell below
// tol; 0 when independent. row_out may be null.
int so_candidate_dependent(const so_tableau *t, int group, double tol, int *row_out);
// Pushes a level and orthonormalises the candidate into groups 0 ...
// groups-exclude-1; returns the row count of group 0. A group that is full
// (or a level stack that is full) refuses the row: "too many rows" is
// reported and nothing changes.
int so_incorporate_candidate_row(so_tableau *t, int exclude);
// Copies group 0's rows (count * n) and right-hand sides (when kept; rhs_out
// may then be null otherwise); returns the count.
int so_get_rows(const so_tableau *t, double *rows_out, double *rhs_out);

// x (n) = sum rhs[r] * row r over group 0; 0.
int so_min_norm_solution(const so_tableau *t, double *x);
// out (n, may be v) = projection of v onto the span of group 0; returns the
// row count (out = v when it is n).
int so_project_onto_rows(const so_tableau *t, const double *v, double *out);
// Resets t and accepts rows of A (count x n, cleaned in place) with
// right-hand sides rhs (count doubles; null for zeros) into group 0 in
// three passes of falling thresholds; returns the number accepted. When
// fewer than count and n were accepted, *first_rejected (may be null) = the
// first row refused in the last pass plus 1, or 0.
int so_select_rows(int count, int n, double *A, const double *rhs, int *first_rejected,
                   so_tableau *t);
// work (n x m) = J^T; selects the independent columns of J (m x n) into t
// (built for rows of length m); out (m, may be v) = the projection of v onto
// their span. Returns the number of columns accepted.
int so_select_columns(int m, int n, so_tableau *t, const double *J, double *work,
                      const double *v, double *out);

// Orthonormality reports of the stored rows (through dbg_err_info); 0.
int so_check_rows(const so_tableau *t);
int check_matrix_orthogonality(int count, int n, const double *rows);
double vector_length_n_nonzero(int n, const double *v);
double squared_length_n_nonzero(int n, const double *v);
