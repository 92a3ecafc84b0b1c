// Tolerance compare of numeric debug files.
#include "ossvc/tolcmp.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "coretools/wildcard.h"
#include "fileaccess/hfz.h"
#include "fileaccess/hfz_io.h"
#include "basictk/report/dbg_err.h"

namespace {

// A bare name, so the log lands in the directory that is current when it is opened.
constexpr const char* kLogName = "dbgfile.dat";
constexpr const char* kBanner = "\n\n\n      ***** Tolerance Compare File *****\n";

// The difference log of the running comparison on this thread.
struct LogState {
  VykFile* file = nullptr;
};
// While this handle is open, further differences go to it without a new header. The whole-file
// comparisons therefore close it first, so that a handle left by a direct tolcmp_lines call does
// not swallow their header.
thread_local LogState t_log;
thread_local double t_length_scale = 0.0;  // report variant: from line 2

// Commas and parentheses separate like blanks, so "(1,2)" gives the same tokens as "1 2".
bool is_sep(char c) { return c == ' ' || c == ',' || c == '\t' || c == '(' || c == ')'; }
bool is_end(char c) { return c == '\0' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_exp_letter(char c) { return c == 'e' || c == 'E' || c == 'd' || c == 'D'; }

// log_open takes a null handle as closed, so it relies on this call leaving the pointer null.
void log_close() { hfz_close_and_free(&t_log.file); }

// Opens the log for appending; with banner, writes the comparison's header.
VykFile* log_open(const char* file1, const char* file2, const char* header_format) {
  if (t_log.file != nullptr) return t_log.file;
  t_log.file = hfz_open_path(kLogName, "a", 0);  // created when missing
  if (t_log.file == nullptr) return nullptr;  // the difference is lost
  if (header_format != nullptr) {
    hfz_fprintf(t_log.file, "%s", kBanner);
    // The header format must take exactly two strings, the file names; a null name is printed as
    // empty.
    hfz_fprintf(t_log.file, header_format, file1 ? file1 : "", file2 ? file2 : "");
  }
  return t_log.file;
}

// The log is opened at the first difference, so a comparison that finds none writes no header.
VykFile* log_for_difference(const char* file1, const char* file2) {
  return log_open(file1, file2, "\n  File_1: %s     File_2: %s\n");
}

// One line of at most 300 bytes (NUL-terminated in buffer of 301+); the rest
// of a longer line is read and dropped. false at the end of the file.
bool read_line(VykFile* f, char* buffer) {
  int n = 0;
  int rc = hfz_fgets(f, TOLCMP_LINE_MAX + 1, &n, buffer);
  // A last line without a newline ends with the quit code but has characters, and it still counts
  // as a line.
  if (rc != 0 && !(rc == HFZ_E_QUIT && n > 0)) return false;
  if (n > 0 && buffer[n - 1] != '\n' && rc == 0) {
    char rest[TOLCMP_LINE_MAX + 1];
    int m = 0;
    // The rest is read in pieces until one ends with a newline or the reading fails. Without this
    // the tail of a long line would be taken for the next line and shift the pairing.
    while (hfz_fgets(f, sizeof rest, &m, rest) == 0 && m > 0 && rest[m - 1] != '\n') {
    }
  }
  return true;
}

int line_kind(const char* line) {
  const char* p = line;
  while (*p == ' ' || *p == '\t') ++p;
  // Blanks before the exclamation mark are allowed, and a line of nothing but blanks and tabs is
  // skipped as well.
  if (*p == '!' || is_end(*p)) return TOLCMP_LINE_COMMENT;
  // The "<" tests look at the first two columns as they stand, so "  << ABS_EPS 0.1" is data. This
  // test must come before the next one, which would take every "<<" line for a comment.
  if (line[0] == '<' && line[1] == '<') return TOLCMP_LINE_DIRECTIVE;
  if (line[0] == '<' || (line[0] != '\0' && line[1] == '<')) return TOLCMP_LINE_COMMENT;
  return TOLCMP_LINE_DATA;
}

// Next data or directive line; comment lines are skipped.
int next_line(VykFile* f, char* buffer) {
  while (read_line(f, buffer)) {
    int kind = line_kind(buffer);
    if (kind != TOLCMP_LINE_COMMENT) return kind;
  }
  return TOLCMP_LINE_END;
}

// Next data line; directives on the way are applied to the tolerances.
bool next_data_line(VykFile* f, char* buffer, double* abs_tol, double* rel_tol,
                    int* directives = nullptr) {
  for (;;) {
    int kind = next_line(f, buffer);
    if (kind == TOLCMP_LINE_END) return false;
    if (kind == TOLCMP_LINE_DATA) return true;
    // The answer is not needed: a refused directive leaves both tolerances as they were, and the
    // line is passed over like a comment.
    tolcmp_directive(buffer, abs_tol, rel_tol);
    if (directives) ++*directives;
  }
}

std::string without_line_end(const char* line) {
  std::string s = line ? line : "";
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

// The scanner has already turned a D exponent into e, a form that strtod reads to the end.
double read_real(const char* text) { return std::strtod(text, nullptr); }

double read_integer(const char* text) {
  errno = 0;
  long long v = std::strtoll(text, nullptr, 10);
  return static_cast<double>(v);  // saturated by strtoll for huge texts
}

// Anything that is neither real nor integer reads as 0.0.
double read_by_kind(const char* text, int kind) {
  if (kind == TOLCMP_REAL) return read_real(text);
  if (kind == TOLCMP_INTEGER) return read_integer(text);
  return 0.0;
}

int compare_integers(double a, double b, int loose_kinds, double abs_tol, double rel_tol) {
  if (a == 0.0 && b == 0.0) return 0;
  // Integers must match exactly unless loose kinds are on and the absolute tolerance exceeds 1.
  // With tolerances 2.0 and 0.1, 100 and 101 are equal: the difference 1 is within 2.0 and within
  // 10.1.
  if (loose_kinds && abs_tol > 1.0) {
    double e = std::fabs(a - b);
    double m = std::fmax(std::fabs(a), std::fabs(b));
    return (e <= abs_tol && e <= rel_tol * m) ? 0 : 1;
  }
  return a == b ? 0 : 1;
}

bool is_number(int kind) { return kind == TOLCMP_INTEGER || kind == TOLCMP_REAL; }

// Token pair; 1 different.
int compare_tokens(const char* t1, int k1, const char* t2, int k2, int loose_kinds,
                   double abs_tol, double rel_tol) {
  // A lone asterisk stands for exactly one token of any kind; it does not cover a missing token.
  if (k1 == TOLCMP_ANY || k2 == TOLCMP_ANY) return 0;
  if (k1 != k2 && !(loose_kinds && (is_number(k1) || is_number(k2)))) return 1;
  if (k1 == TOLCMP_REAL) return tolcmp_numbers(t1, t2, k2, abs_tol, rel_tol);
  if (k1 == TOLCMP_WORD) return tolcmp_words(t1, t2) != 0 ? 1 : 0;
  // tolcmp_numbers reads its first text as a real and the second by the kind given, so the real
  // one has to go first.
  if (k1 == TOLCMP_INTEGER && k2 == TOLCMP_REAL)
    return tolcmp_numbers(t2, t1, k1, abs_tol, rel_tol);
  return compare_integers(read_by_kind(t1, k1), read_by_kind(t2, k2), loose_kinds, abs_tol,
                          rel_tol);
}

int count_remaining_lines(VykFile* f, char* buffer) {
  int n = 0;
  while (next_line(f, buffer) != TOLCMP_LINE_END) ++n;
  return n;
}

// Owns both files of a comparison and closes them on every way out, also when only one could be
// opened.
struct OpenPair {
  VykFile* f1 = nullptr;
  VykFile* f2 = nullptr;
  ~OpenPair() {
    hfz_close_and_free(&f1);
    hfz_close_and_free(&f2);
  }
  bool open(const char* a, const char* b) {
    // A null name is treated as a file that cannot be opened.
    f1 = a ? hfz_open_path(a, "r", 4) : nullptr;
    f2 = b ? hfz_open_path(b, "r", 4) : nullptr;
    return f1 != nullptr && f2 != nullptr;
  }
};

// Both settings print the same characters; the flag only decides whether the first newline goes
// out in a call of its own.
void trace_files(const char* file1, const char* file2, bool newline_apart) {
  if (newline_apart) out_printf("\n");
  out_printf(newline_apart ? "   File_1 is: %s\n" : "\n   File_1 is: %s\n", file1);
  out_printf("   File_2 is: %s\n", file2);
}

}  // namespace

// ---- Tokens ----

int tolcmp_scan_token(const char* text, char* token, int* leading) {
  int i = 0;
  int lead = 0;
  while (is_sep(text[i])) {
    ++i;
    ++lead;
  }
  if (leading) *leading = lead;
  int start = i;
  int n = 0;
  token[0] = '\0';
  // The limit leaves room for the e, the sign, exponent digits and the end mark that the exponent
  // branch may still add. A longer run of characters is cut here and goes on as the next token.
  while (!is_end(text[i]) && !is_sep(text[i]) && n < TOLCMP_TOKEN_MAX - 4) {
    char c = text[i];
    // A sign between two numbers starts a new one: in "1.0-2.0" the minus stands between 0 and 2,
    // so the token ends at 1.0. In "a-b" it follows a letter and stays, and as the first character
    // it always belongs to the token.
    if ((c == '+' || c == '-') && n > 0) {
      char before = text[i - 1];
      char after = text[i + 1];
      if ((is_digit(before) || before == '.') && (is_digit(after) || after == '.')) break;
    }
    if (is_exp_letter(c) && n > 0) {
      char a1 = text[i + 1];
      // Looks two characters ahead only if the first is not the end of the text.
      char a2 = a1 == '\0' ? '\0' : text[i + 2];
      bool signed_exp = (a1 == '+' || a1 == '-') && is_digit(a2);
      // Ends the token for a moment so that the part read so far can be classified. Only behind a
      // number does the letter start an exponent; in "node1" the d follows "no" and is copied as
      // it is.
      token[n] = '\0';
      int kind = tolcmp_token_kind(token);
      if ((is_digit(a1) || signed_exp) && (kind == TOLCMP_INTEGER || kind == TOLCMP_REAL)) {
        token[n++] = 'e';
        ++i;
        if (signed_exp) {
          token[n++] = text[i++];
        } else {
          // tolcmp_token_kind accepts an exponent as real only when a sign follows the letter, so
          // "1.5D3" has to become "1.5e+3".
          token[n++] = '+';  // not taken from the line
        }
        int digits_at = i;
        while (is_digit(text[i]) && n < TOLCMP_TOKEN_MAX - 2) token[n++] = text[i++];
        // Fixed-width columns without separators: "1.0E+012.5" is 1.0E+01 and 2.5.
        if (text[i] == '.' && i - digits_at > 1) {
          // In "1.0E+012.5" the digits 0, 1 and 2 are taken before the point is met. Giving the 2
          // back leaves 1.0e+01 with 7 characters used, and 2.5 starts the next token.
          --i;
          --n;
        }
        break;  // the exponent ends the token
      }
    }
    token[n++] = c;
    ++i;
  }
  token[n] = '\0';
  // Counts characters of the text, neither the token's length nor the separators before it. A
  // caller has to advance by this plus leading.
  return i - start;
}

int tolcmp_next_token(const char* line, int position, int* kind, char* token, int* leading) {
  // The outputs are set before the arguments are checked, so every early return leaves an empty
  // token of kind TOLCMP_EMPTY. The token buffer itself must not be null.
  if (leading) *leading = 0;
  if (kind) *kind = TOLCMP_EMPTY;
  token[0] = '\0';
  if (line == nullptr || position < 0) return 0;
  int len = static_cast<int>(std::strlen(line));
  if (position >= len) return 0;
  int lead = 0;
  int used = tolcmp_scan_token(line + position, token, &lead);
  if (leading) *leading = lead;
  if (kind) *kind = tolcmp_token_kind(token);
  return used;
}

int tolcmp_token_kind(const char* token) {
  if (token == nullptr || token[0] == '\0') return TOLCMP_EMPTY;
  if (std::strcmp(token, "*") == 0) return TOLCMP_ANY;
  int digits = 0, points = 0, signs = 0, others = 0;
  int other_at = -1;
  for (int i = 0; token[i] != '\0'; ++i) {
    char c = token[i];
    if (is_digit(c)) {
      ++digits;
    } else if (c == '.') {
      ++points;
    } else if (c == '+' || c == '-') {
      // A sign may stand at the start or right after an exponent letter; elsewhere, as in "1-2",
      // it makes the token a word.
      if (i != 0 && !is_exp_letter(token[i - 1])) return TOLCMP_WORD;
      ++signs;
    } else {
      ++others;
      other_at = i;
    }
  }
  // Without a digit, as in "." or "-", the token is a word, and so it is with two foreign
  // characters, as in "1ab".
  if (digits == 0 || others > 1 || points > 2 || signs > 2) return TOLCMP_WORD;
  if (others == 0) return points > 0 ? TOLCMP_REAL : TOLCMP_INTEGER;
  // Exactly one foreign character is left here, so other_at is valid, and the character after it
  // is at worst the end mark.
  char next = token[other_at + 1];
  if (is_exp_letter(token[other_at]) && (next == '+' || next == '-')) return TOLCMP_REAL;
  return TOLCMP_WORD;
}

int tolcmp_numbers(const char* a, const char* b, int kind_b, double abs_tol, double rel_tol) {
  // Must come first: with an absolute tolerance of 0 the test below would call even equal numbers
  // different.
  if (std::strcmp(a, b) == 0) return 0;
  double x = read_real(a);
  double y = read_by_kind(b, kind_b);
  double m = std::fmax(std::fabs(x), std::fabs(y));
  double e = std::fabs(x - y);
  // As the tool has always worked: the absolute tolerance bounds every
  // difference; the relative one only tightens it for large magnitudes.
  if (e >= abs_tol) return 1;
  // With tolerances 0.5 and 0.001, 200.0 and 200.3 differ because 0.3 exceeds 0.2003. The same 0.3
  // between 0.1 and 0.4 passes, since 0.4 does not exceed the absolute tolerance.
  if (m > abs_tol && e > rel_tol * m) return 1;
  return 0;
}

// Answers 0 for a match, as strcmp does. One side with wildcards is the pattern for the other; if
// both or neither have them, the texts must be identical.
int tolcmp_words(const char* a, const char* b) {
  bool wa = std::strpbrk(a, "*?") != nullptr;
  bool wb = std::strpbrk(b, "*?") != nullptr;
  if (wa != wb) return wa ? !str_glob_match_simple(b, a) : !str_glob_match_simple(a, b);
  return std::strcmp(a, b) != 0;
}

int tolcmp_is_continuation(const char* line) {
  if (line == nullptr) return 0;
  int amps = 0;
  for (const char* p = line; *p; ++p) {
    if (*p == '&') {
      ++amps;
    } else if (*p != ' ' && *p != '\t' && *p != '\n' && *p != '\r' && *p != ',') {
      return 0;
    }
  }
  // Exactly one ampersand makes a continuation, so a blank line and "& &" do not qualify.
  return amps == 1;
}

// ---- Lines ----

int tolcmp_lines(const char* line1, const char* line2, int line_no, int compare_blanks,
                 int loose_kinds, double abs_tol, double rel_tol, int report, const char* file1,
                 const char* file2) {
  if (line1 == nullptr) line1 = "";
  if (line2 == nullptr) line2 = "";
  // One continuation line is enough to make the pair equal, whatever the other line holds.
  if (tolcmp_is_continuation(line1) || tolcmp_is_continuation(line2)) return 0;
  int p1 = 0, p2 = 0;
  char t1[TOLCMP_TOKEN_MAX], t2[TOLCMP_TOKEN_MAX];
  int n1 = 0, n2 = 0;
  for (;;) {
    int k1, k2, lead1, lead2;
    n1 = tolcmp_next_token(line1, p1, &k1, t1, &lead1);
    n2 = tolcmp_next_token(line2, p2, &k2, t2, &lead2);
    // The loop ends as soon as either line runs out. The results of this last step are kept, and
    // the code below uses them to see which side still has a token.
    if (n1 == 0 || n2 == 0 || k1 == TOLCMP_EMPTY || k2 == TOLCMP_EMPTY) break;
    // The counts are those of all separators, not just blanks. They are checked before the tokens,
    // so a line that differs in both is logged for its spacing.
    if (compare_blanks && report && lead1 != lead2) {
      char b1[32], b2[32];
      std::snprintf(b1, sizeof b1, " %d blanks ", lead1);
      std::snprintf(b2, sizeof b2, " %d blanks ", lead2);
      tolcmp_log_tokens(line_no, b1, b2, file1, file2);
      return 1;
    }
    if (compare_tokens(t1, k1, t2, k2, loose_kinds, abs_tol, rel_tol) != 0) {
      if (report) tolcmp_log_tokens(line_no, t1, t2, file1, file2);
      // The first difference ends the line, so a line adds at most one to the caller's count.
      return 1;
    }
    p1 += n1 + lead1;
    p2 += n2 + lead2;
  }
  bool left1 = n1 > 0 && t1[0] != '\0';
  bool left2 = n2 > 0 && t2[0] != '\0';
  if (report && (left1 || left2)) {
    // The position still lies before the separators of the extra token: for "1 2" against "1 2 3"
    // the log shows a blank on the left and " 3" on the right.
    std::string rest1 = left1 ? without_line_end(line1 + p1) : " ";
    std::string rest2 = left2 ? without_line_end(line2 + p2) : " ";
    tolcmp_log_tokens(line_no, rest1.c_str(), rest2.c_str(), file1, file2);
  }
  return (left1 || left2) ? 1 : 0;
}

int tolcmp_directive(const char* line, double* abs_tol, double* rel_tol) {
  if (line == nullptr || abs_tol == nullptr || rel_tol == nullptr) return 1;
  const char* text = line;
  // The marker may be missing, so a bare "ABS_EPS 0.1" is understood too.
  if (text[0] == '<' && text[1] == '<') text += 2;
  // Targets and values are collected first and written at the very end, so a line refused halfway
  // changes neither tolerance.
  double* names[2] = {};
  double values[2] = {};
  int name_count = 0, value_count = 0;
  int pos = 0;
  char token[TOLCMP_TOKEN_MAX];
  for (;;) {
    int kind, lead;
    int used = tolcmp_next_token(text, pos, &kind, token, &lead);
    if (used == 0 || kind == TOLCMP_EMPTY) break;
    pos += used + lead;
    // An integer matches neither branch and is passed over. "ABS_EPS = 1" thus ends with a name
    // but no value and is refused.
    if (kind == TOLCMP_REAL) {
      if (value_count == 2) return 1;
      values[value_count++] = read_real(token);
    } else if (kind == TOLCMP_WORD) {
      double* target = nullptr;
      if (!std::strcmp(token, "ABS_EPS") || !std::strcmp(token, "abs_eps")) {
        target = abs_tol;
      } else if (!std::strcmp(token, "REL_EPS") || !std::strcmp(token, "rel_eps") ||
                 !std::strcmp(token, "mp_eps")) {
        target = rel_tol;
      } else if (!std::strcmp(token, "!!") || !std::strcmp(token, "=")) {
        continue;
      } else {
        return 1;
      }
      if (name_count == 2) return 1;
      names[name_count++] = target;
    }
  }
  if (!((name_count == 2 && value_count == 2) || (name_count == 1 && value_count == 1)))
    return 1;
  // Values go to the names by position: "mp_eps abs_eps 0.5 0.125" sets the relative tolerance to
  // 0.5 and the absolute one to 0.125.
  for (int i = 0; i < name_count; ++i) *names[i] = values[i];
  return 0;
}

// Reads the file from its start on each call and answers 1, 0 or TOLCMP_CANT_OPEN. Directives met
// on the way change local copies only, so the caller's tolerances stay as they are.
int tolcmp_find_line(const char* file, const char* line, int compare_blanks, int loose_kinds,
                     double abs_tol, double rel_tol) {
  VykFile* f = file ? hfz_open_path(file, "r", 4) : nullptr;
  if (f == nullptr) return TOLCMP_CANT_OPEN;
  double a = abs_tol, r = rel_tol;
  char buffer[TOLCMP_LINE_MAX + 2];
  int found = 0;
  while (!found && next_data_line(f, buffer, &a, &r)) {
    // Reporting is off, since the misses before a match are no differences and must not reach the
    // log.
    if (tolcmp_lines(line, buffer, 0, compare_blanks, loose_kinds, a, r, 0, nullptr, nullptr) == 0)
      found = 1;
  }
  hfz_close_and_free(&f);
  return found;
}

// ---- Whole files ----

int tolcmp_files(const char* file1, const char* file2, int compare_blanks, int loose_kinds,
                 double* abs_tol, double* rel_tol) {
  if (abs_tol == nullptr || rel_tol == nullptr) return TOLCMP_CANT_OPEN;
  OpenPair files;
  if (!files.open(file1, file2)) return TOLCMP_CANT_OPEN;
  log_close();
  trace_files(file1, file2, true);
  char l1[TOLCMP_LINE_MAX + 2], l2[TOLCMP_LINE_MAX + 2];
  // Both files share one pair of tolerances. A directive in either one holds for the lines
  // compared after it, on both sides, and stays in the caller's variables after the return.
  bool has1 = next_data_line(files.f1, l1, abs_tol, rel_tol);
  bool has2 = next_data_line(files.f2, l2, abs_tol, rel_tol);
  int line_no = 0, differing = 0;
  while (has1 && has2) {
    ++line_no;
    differing += tolcmp_lines(l1, l2, line_no, compare_blanks, loose_kinds, *abs_tol, *rel_tol,
                              1, file1, file2);
    has1 = next_data_line(files.f1, l1, abs_tol, rel_tol);
    has2 = next_data_line(files.f2, l2, abs_tol, rel_tol);
  }
  // A line already fetched but not paired is in the buffer, which the counting overwrites; the 1
  // stands for it. With 3 lines against 4 the loop ends at 3, has2 is true, and the second count
  // is 3 + 1 + 0.
  int lines1 = line_no + (has1 ? 1 + count_remaining_lines(files.f1, l1) : 0);
  int lines2 = line_no + (has2 ? 1 + count_remaining_lines(files.f2, l2) : 0);
  log_close();
  bool different = differing > 0 || lines1 != lines2;
  if (different) tolcmp_summary(file1, file2, lines1, lines2, differing);
  return different ? TOLCMP_DIFFERENT : TOLCMP_EQUAL;
}

int tolcmp_files_unordered(const char* file1, const char* file2, int compare_blanks,
                           int loose_kinds, double* abs_tol, double* rel_tol) {
  if (abs_tol == nullptr || rel_tol == nullptr) return TOLCMP_CANT_OPEN;
  {
    // Opens both files before anything is printed and closes them again at the end of the block,
    // because the passes below open them anew.
    OpenPair probe;
    if (!probe.open(file1, file2)) return TOLCMP_CANT_OPEN;
  }
  log_close();
  trace_files(file1, file2, false);
  int unmatched = 0;
  int lines[2] = {};
  const char* names[2] = {file1, file2};
  // The first pass looks for the lines of file1 in file2, the second the other way round. Extra
  // lines on either side are found that way.
  for (int side = 0; side < 2; ++side) {
    VykFile* f = hfz_open_path(names[side], "r", 4);
    if (f == nullptr) {
      log_close();
      return TOLCMP_CANT_OPEN;
    }
    char line[TOLCMP_LINE_MAX + 2];
    while (next_data_line(f, line, abs_tol, rel_tol)) {
      ++lines[side];
      // A line may match one that has already matched another, so repeated lines show up only
      // through the line counts.
      if (tolcmp_find_line(names[1 - side], line, compare_blanks, loose_kinds, *abs_tol,
                           *rel_tol) == 1)
        continue;
      ++unmatched;
      if (VykFile* log = log_for_difference(file1, file2))
        hfz_fprintf(log, "\n%c %s", side == 0 ? '<' : '>', without_line_end(line).c_str());
    }
    hfz_close_and_free(&f);
  }
  log_close();
  bool different = unmatched > 0 || lines[0] != lines[1];
  // A changed line is missed once from each side, so the unmatched lines are halved to count
  // pairs.
  if (different) tolcmp_summary(file1, file2, lines[0], lines[1], unmatched / 2);
  return different ? TOLCMP_DIFFERENT : TOLCMP_EQUAL;
}

// Integers and words are passed over, and counting stops at TOLCMP_REPORT_REALS. A null reals asks
// for the count alone; a null line gives 0.
int tolcmp_line_reals(const char* line, double* reals) {
  int count = 0;
  int pos = 0;
  char token[TOLCMP_TOKEN_MAX];
  while (line != nullptr && count < TOLCMP_REPORT_REALS) {
    int kind, lead;
    int used = tolcmp_next_token(line, pos, &kind, token, &lead);
    if (used == 0 || kind == TOLCMP_EMPTY) break;
    pos += used + lead;
    if (kind == TOLCMP_REAL && reals) reals[count] = read_real(token);
    if (kind == TOLCMP_REAL) ++count;
  }
  return count;
}

int tolcmp_report_line(const char* line1, const char* line2, int line_no, double tol,
                       const char* file1, const char* file2) {
  double a[TOLCMP_REPORT_REALS] = {}, b[TOLCMP_REPORT_REALS] = {};
  int na = tolcmp_line_reals(line1, a);
  int nb = tolcmp_line_reals(line2, b);
  bool differ = false;
  // The scale is the cube root of the first file's first real, so 8.0 gives 2. If that value is
  // missing or nearly zero, the plain tolerance takes its place.
  if (line_no == 2) t_length_scale = (na > 0 && std::fabs(a[0]) > 1e-9) ? std::cbrt(std::fabs(a[0])) : tol;
  double t = tol;
  if (line_no == 7) t *= t_length_scale;
  if (line_no >= 22 && line_no <= 24) t = std::fmax(t, 2e-5);
  // Turns a tolerance in radians into degrees and keeps it at 0.002 or more: 1e-5 would give about
  // 0.00057 and is raised.
  if (line_no == 26) t = std::fmax(t * 180.0 / M_PI, 0.002);
  if (na != nb) {
    differ = true;
  } else if (na == 0) {
    // Lines without reals have to agree as text, spacing included, apart from the line end.
    differ = without_line_end(line1) != without_line_end(line2);
  } else {
    for (int i = 0; i < na && !differ; ++i) {
      double lo = std::fmin(std::fabs(a[i]), std::fabs(b[i]));
      double hi = std::fmax(std::fabs(a[i]), std::fabs(b[i]));
      double e = std::fabs(a[i] - b[i]);
      // Relative when both values exceed the tolerance, otherwise absolute. With 1e-5, 0.0 and
      // 0.000005 are equal although their relative difference is total.
      differ = lo > t ? e > t * hi : e > t;
    }
  }
  if (differ) tolcmp_log_line_pair(line_no, line1, line2, file1, file2);
  return differ ? 1 : 0;
}

int tolcmp_matrix3(const double a[3][3], const double b[3][3], int base, double tol,
                   const char* file1, const char* file2) {
  int rows = 0;
  for (int p = 0; p < 3; ++p) {
    bool row_differs = false;
    for (int q = 0; q < 3; ++q) {
      // Each element is measured against the diagonal elements of its row and column. With 100 and
      // 4 on the diagonal the scale is 20, so a tolerance of 1e-5 allows the element between them
      // to differ by 2e-4.
      double sa = std::sqrt(std::fabs(a[p][p] * a[q][q]));
      double sb = std::sqrt(std::fabs(b[p][p] * b[q][q]));
      double e = std::fabs(a[p][q] - b[p][q]);
      // A scale near zero on either side would leave no useful bound, so the tolerance is then
      // taken as absolute.
      if (std::fmin(sa, sb) > 1e-9 ? e > tol * std::fmax(sa, sb) : e > tol) row_differs = true;
    }
    if (!row_differs) continue;
    ++rows;
    char r1[160], r2[160];
    std::snprintf(r1, sizeof r1, "\t\t  %e  %e  %e\n", a[p][0], a[p][1], a[p][2]);
    std::snprintf(r2, sizeof r2, "\t\t  %e  %e  %e\n", b[p][0], b[p][1], b[p][2]);
    // base is the line number of the first row, which makes base + p the line this row came from.
    tolcmp_log_line_pair(base + p, r1, r2, file1, file2);
  }
  return rows;
}

int tolcmp_report_files(const char* file1, const char* file2) {
  OpenPair files;
  if (!files.open(file1, file2)) return TOLCMP_CANT_OPEN;
  log_close();
  trace_files(file1, file2, true);
  // Starting values only: directives inside the files can change them as the lines are read.
  double abs_tol = 1e-6, rel_tol = 1e-5;
  t_length_scale = rel_tol;
  double m1[3][3] = {}, m2[3][3] = {};
  char l1[TOLCMP_LINE_MAX + 2], l2[TOLCMP_LINE_MAX + 2];
  bool has1 = next_data_line(files.f1, l1, &abs_tol, &rel_tol);
  bool has2 = next_data_line(files.f2, l2, &abs_tol, &rel_tol);
  int line_no = 0, differing = 0;
  while (has1 && has2) {
    ++line_no;
    int row = (line_no >= 10 && line_no <= 12) ? line_no - 10
              : (line_no >= 16 && line_no <= 18) ? line_no - 16 : -1;
    if (row >= 0) {
      // Filled with zeros for each row, so a row with fewer than three reals does not take over
      // numbers from the one before.
      double r1[TOLCMP_REPORT_REALS] = {}, r2[TOLCMP_REPORT_REALS] = {};
      tolcmp_line_reals(l1, r1);
      tolcmp_line_reals(l2, r2);
      for (int q = 0; q < 3; ++q) {
        m1[row][q] = r1[q];
        m2[row][q] = r2[q];
      }
      if (row == 2) differing += tolcmp_matrix3(m1, m2, line_no - 2, rel_tol, file1, file2);
    } else {
      differing += tolcmp_report_line(l1, l2, line_no, rel_tol, file1, file2);
    }
    has1 = next_data_line(files.f1, l1, &abs_tol, &rel_tol);
    has2 = next_data_line(files.f2, l2, &abs_tol, &rel_tol);
  }
  int lines1 = line_no + (has1 ? 1 + count_remaining_lines(files.f1, l1) : 0);
  int lines2 = line_no + (has2 ? 1 + count_remaining_lines(files.f2, l2) : 0);
  log_close();
  bool different = differing > 0 || lines1 != lines2;
  if (different) tolcmp_summary(file1, file2, lines1, lines2, differing);
  return different ? TOLCMP_DIFFERENT : TOLCMP_EQUAL;
}

// ---- Difference log ----

void tolcmp_log_tokens(int line_no, const char* left, const char* right, const char* file1,
                       const char* file2) {
  VykFile* log = log_for_difference(file1, file2);
  if (log == nullptr) return;
  // The entry starts with a newline and ends without one, so whatever is written next has to bring
  // its own.
  hfz_fprintf(log, "\nLine: %d    Differ: %s   %s", line_no, left ? left : "",
              right ? right : "");
}

void tolcmp_log_line_pair(int line_no, const char* line1, const char* line2, const char* file1,
                          const char* file2) {
  VykFile* log = log_for_difference(file1, file2);
  if (log == nullptr) return;
  hfz_fprintf(log, "\nLine: %d Differ: \n", line_no);
  // The line is expected to bring its own newline, which puts the VS on a line by itself;
  // tolcmp_matrix3 adds one to its rows for this.
  hfz_fprintf(log, "  %s", line1 ? line1 : "");
  hfz_fprintf(log, "             VS \n");
  hfz_fprintf(log, "  %s\n", line2 ? line2 : "");
}

void tolcmp_summary(const char* file1, const char* file2, int lines1, int lines2,
                    int differing) {
  if (differing == 0 && lines1 == lines2) return;
  log_close();
  // The header is written here only when no difference was counted, that is when just the line
  // counts disagree. Otherwise the logging of the differences has written it, and the reopened log
  // is continued.
  VykFile* log =
      log_open(file1, file2, differing == 0 ? "\n     File_1: %s     File_2: %s\n" : nullptr);
  if (log != nullptr) {
    hfz_fprintf(log, "\n\n\n      **********************************\n");
    if (lines1 != lines2) {
      hfz_fprintf(log, "     !!! Line Counts Are Different !!!\n");
      hfz_fprintf(log, "     File_1 : %d    File_2 = %d\n", lines1, lines2);
    }
    if (differing > 0) hfz_fprintf(log, "     Total num of diff lines: %d\n", differing);
  }
  log_close();
  // The same totals go to the program's output, even if the log could not be opened.
  if (lines1 != lines2) {
    out_printf("     !!! Line Counts Are Different !!!\n");
    out_printf("     File_1 : %d    File_2 = %d\n", lines1, lines2);
  }
  if (differing > 0) out_printf("     Total num of diff lines: %d\n", differing);
}
