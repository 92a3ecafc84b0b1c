// Tolerance compare of numeric debug files: a tester's tool.
//
// Compares two text files of numbers (debug dumps of two runs) with numbers
// equal within an absolute and a relative tolerance. Inside the compared
// files, lines starting "<<" are directives that change the tolerances
// ("<< ABS_EPS = 1.0e-4"), comment lines ("!" or empty) and other lines
// with "<" in their first two characters are skipped. Every difference goes
// to the difference log "dbgfile.dat" (appended to, in the current
// directory), with a summary on the trace.
//
// Lines take part up to 300 bytes; the rest of a longer line is dropped.
// The log state is per thread; nothing else is shared.
#pragma once

enum {
  TOLCMP_EQUAL = 0,
  TOLCMP_DIFFERENT = 1,
  TOLCMP_CANT_OPEN = 9,
  TOLCMP_LINE_MAX = 300,
  TOLCMP_TOKEN_MAX = TOLCMP_LINE_MAX + 2,  // room for the inserted '+' and NUL
  TOLCMP_REPORT_REALS = 6,
};

// Token kinds.
enum { TOLCMP_EMPTY = 0, TOLCMP_INTEGER = 1, TOLCMP_REAL = 2, TOLCMP_WORD = 3, TOLCMP_ANY = 4 };

// Line kinds of tolcmp_next_line.
enum { TOLCMP_LINE_END = 0, TOLCMP_LINE_COMMENT = 1, TOLCMP_LINE_DIRECTIVE = 2, TOLCMP_LINE_DATA = 3 };

// ---- Whole files: 0 equal, 1 different, 9 a file cannot be opened ----
// abs_tol and rel_tol belong to the caller and are changed by directives.
int tolcmp_files(const char* file1, const char* file2, int compare_blanks, int loose_kinds,
                 double* abs_tol, double* rel_tol);
int tolcmp_files_unordered(const char* file1, const char* file2, int compare_blanks,
                           int loose_kinds, double* abs_tol, double* rel_tol);
// The fixed-layout report: rules for particular line numbers and the two
// 3-by-3 matrices of lines 10-12 and 16-18.
int tolcmp_report_files(const char* file1, const char* file2);

// ---- Lines ----
// 1 different, 0 equal. With report on, differences go to the log under
// line_no; file1/file2 name the files in the log header.
int tolcmp_lines(const char* line1, const char* line2, int line_no, int compare_blanks,
                 int loose_kinds, double abs_tol, double rel_tol, int report, const char* file1,
                 const char* file2);
// 1 when some data line of the file equals line, 0 when none does, 9 when
// the file cannot be opened. Directives in the file change copies only.
int tolcmp_find_line(const char* file, const char* line, int compare_blanks, int loose_kinds,
                     double abs_tol, double rel_tol);
// Applies a directive line; 0, or 1 (nothing changed) when it is unusable.
int tolcmp_directive(const char* line, double* abs_tol, double* rel_tol);
// 1 for a continuation line: exactly one '&' among blanks, tabs, commas and line ends.
int tolcmp_is_continuation(const char* line);

// ---- Tokens ----
// The token starting at line + position: kind, text (TOLCMP_TOKEN_MAX) and
// the number of separators before it. Answers the characters the token
// took from the line (separators not counted); 0 at the end of the line.
int tolcmp_next_token(const char* line, int position, int* kind, char* token, int* leading);
int tolcmp_scan_token(const char* text, char* token, int* leading);
int tolcmp_token_kind(const char* token);
// 1 different. b is read as a real or an integer by kind_b (a word as 0).
int tolcmp_numbers(const char* a, const char* b, int kind_b, double abs_tol, double rel_tol);
int tolcmp_words(const char* a, const char* b);  // non-zero different

// ---- Report variant ----
int tolcmp_report_line(const char* line1, const char* line2, int line_no, double tol,
                       const char* file1, const char* file2);
// Differing rows (logged under base + row).
int tolcmp_matrix3(const double a[3][3], const double b[3][3], int base, double tol,
                   const char* file1, const char* file2);
int tolcmp_line_reals(const char* line, double* reals);  // at most 6; the count

// ---- Difference log ----
void tolcmp_log_tokens(int line_no, const char* left, const char* right, const char* file1,
                       const char* file2);
void tolcmp_log_line_pair(int line_no, const char* line1, const char* line2, const char* file1,
                          const char* file2);
void tolcmp_summary(const char* file1, const char* file2, int lines1, int lines2, int differing);
