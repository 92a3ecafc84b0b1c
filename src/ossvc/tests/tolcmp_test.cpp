// Tolerance compare: tokens, numbers within tolerances, directives, and the
// ordered, order-free and report comparisons of small files.
#include <cstring>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <string>

#include "basictk/baselib/ziz_text.h"
#include "fileaccess/hfz.h"
#include "fileaccess/hfz_dir.h"
#include "basictk/baselib/wchar16.h"
#include "ossvc/tolcmp.h"
#include "testsupport/scratch_dir.h"

namespace {

// Fixture for comparisons that read files or write the log. Each test runs inside its own scratch
// directory, because the log is opened by a bare name and appended to.
class TolcmpFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The log goes to the current directory: make it this test's own.
    old_cwd_ = std::filesystem::current_path();
    VykFile* d = hfz_new_dir_from_path(dir_.c_str());
    hfz_chdir(d);
    hfz_free_vyk_file(&d);
    wchar16 full[HFZ_PATH_MAX];
    // Resolved after the change of directory, so that log_ names the file in the scratch directory
    // and not one in the old place.
    hfz_full_path_w(u"dbgfile.dat", full);
    log_ = wchar16_to_narrow(full);
    std::filesystem::remove(log_);
  }
  // Runs before the members are destroyed, so the process has left the scratch directory by the
  // time scratch_ goes.
  void TearDown() override {
    VykFile* d = hfz_new_dir_from_path(old_cwd_.c_str());
    hfz_chdir(d);
    hfz_free_vyk_file(&d);
  }
  std::string Write(const std::string& name, const std::string& text) {
    std::string path = (dir_ / name).string();
    // The temporary stream is closed at the end of the statement, so the text is on file before
    // the path is used.
    std::ofstream(path) << text;
    return path;
  }
  // A log that was never created reads as an empty string, so comparing with "" also covers the
  // case of no file.
  std::string Log() {
    std::ifstream in(log_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Must stay ahead of dir_, whose initializer asks it for the path.
  testsupport::ScratchDir scratch_{"tolcmp"};
  std::filesystem::path dir_ = scratch_.path(), old_cwd_;
  std::string log_;
};

}  // namespace

TEST(TolcmpTokens, ScanSplitsNumbersAndRewritesExponents) {
  struct Case {
    const char* text;
    const char* token;
    // Counts characters taken from the text, without the leading separators. It is not the token's
    // length: "1.5D3" uses 5 characters and gives the 6 characters of "1.5e+3".
    int used;
    int leading;
    int kind;
  };
  const Case kCases[] = {
      {"1.5D3 x", "1.5e+3", 5, 0, TOLCMP_REAL},     // D, no sign: e and an inserted +
      {"  2.0E-04", "2.0e-04", 7, 2, TOLCMP_REAL},
      {"1.0-2.0", "1.0", 3, 0, TOLCMP_REAL},        // the sign starts the next number
      {"-2.0", "-2.0", 4, 0, TOLCMP_REAL},
      {"1.0E+012.5", "1.0e+01", 7, 0, TOLCMP_REAL},  // fixed columns: last digit left
      {",(abc)", "abc", 3, 2, TOLCMP_WORD},
      {"*", "*", 1, 0, TOLCMP_ANY},
      {"42\n", "42", 2, 0, TOLCMP_INTEGER},
      {"a-b", "a-b", 3, 0, TOLCMP_WORD},
      {"   \n", "", 0, 3, TOLCMP_EMPTY},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    char token[TOLCMP_TOKEN_MAX];
    int leading = -1, kind = -1;
    EXPECT_EQ(tolcmp_next_token(c.text, 0, &kind, token, &leading), c.used);
    EXPECT_STREQ(token, c.token);
    EXPECT_EQ(leading, c.leading);
    EXPECT_EQ(kind, c.kind);
  }
  char token[TOLCMP_TOKEN_MAX];
  int kind, leading;
  // Starts where the first number of this text ended. A sign that opens a token belongs to it, so
  // the rest reads as -2.0.
  int used = tolcmp_next_token("1.0-2.0", 3, &kind, token, &leading);
  EXPECT_EQ(used, 4);
  EXPECT_STREQ(token, "-2.0");
}

// An exponent counts as real only with a sign, so "1e5" is a word here. The scanner inserts the
// missing sign before it asks for the kind.
TEST(TolcmpTokens, Kinds) {
  struct Case {
    const char* token;
    int kind;
  } kCases[] = {
      {"", TOLCMP_EMPTY}, {"*", TOLCMP_ANY},   {"12", TOLCMP_INTEGER}, {"-12", TOLCMP_INTEGER},
      {"1.", TOLCMP_REAL}, {"1e+5", TOLCMP_REAL}, {"1e5", TOLCMP_WORD}, {"1-2", TOLCMP_WORD},
      {"x", TOLCMP_WORD}, {"1.2.3.4", TOLCMP_WORD}, {".", TOLCMP_WORD}, {"1ab", TOLCMP_WORD},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.token);
    EXPECT_EQ(tolcmp_token_kind(c.token), c.kind);
  }
}

TEST(TolcmpNumbers, AbsoluteAndRelativeTolerances) {
  struct Case {
    const char* name;
    const char* a;
    const char* b;
    double abs_tol, rel_tol;
    int different;
  };
  // In the first case 0.5 is below the absolute 1.0 but above 1e-6 * 1000.5, about 0.001. In the
  // second the larger value 0.9 does not exceed 1.0, so the relative tolerance is not applied.
  // Identical texts pass even with both tolerances at zero.
  const Case kCases[] = {
      {"below abs, above rel, large magnitude", "1000.0", "1000.5", 1.0, 1e-6, 1},
      {"below abs, above rel, small magnitude", "0.5", "0.9", 1.0, 1e-6, 0},
      {"within both", "1000.0", "1000.0005", 1.0, 1e-6, 0},
      // The absolute tolerance bounds every difference, whatever rel says.
      {"at abs", "1.0", "2.0", 1.0, 10.0, 1},
      {"identical texts", "3.0", "3.0", 0.0, 0.0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tolcmp_numbers(c.a, c.b, TOLCMP_REAL, c.abs_tol, c.rel_tol), c.different);
  }
  // With a wildcard on one side only, that side is the pattern for the other.
  EXPECT_EQ(tolcmp_words("ab*", "abc"), 0);
  EXPECT_NE(tolcmp_words("ab*", "ab*x"), 0);  // both hold wildcards: exact texts
  EXPECT_NE(tolcmp_words("abc", "abd"), 0);
}

TEST_F(TolcmpFiles, LinesTokensWildcardsBlanksAndContinuations) {
  struct Case {
    const char* name;
    const char* a;
    const char* b;
    int blanks, loose;
    int different;
  };
  const Case kCases[] = {
      {"within tolerance", "x 1.0 2.0", "x 1.0000001 2.0", 0, 0, 0},
      {"wildcard token", "t * 3", "t 99.5 3", 0, 0, 0},
      {"kinds differ", "1", "1.0", 0, 0, 1},
      {"loose kinds", "1", "1.0", 0, 1, 0},
      {"extra token", "1 2", "1 2 3", 0, 0, 1},
      {"blank counts", "1  2", "1 2", 1, 0, 1},
      {"blank counts ignored", "1  2", "1 2", 0, 0, 0},
      {"continuation", "  &  ", "anything", 0, 0, 0},
      {"packed signs", "1.0-2.0", "1.0 -2.0", 0, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Reporting is on, so differing cases write to the log; this is why the test needs the
    // fixture's directory.
    EXPECT_EQ(tolcmp_lines(c.a, c.b, 1, c.blanks, c.loose, 1e-6, 1e-5, 1, "f1", "f2"),
              c.different);
  }
}

TEST(TolcmpDirective, NamesValuesAndRefusals) {
  struct Case {
    const char* line;
    int answer;
    double abs_tol, rel_tol;
  };
  const Case kCases[] = {
      {"<< ABS_EPS = 1.0e-3", 0, 1e-3, 9.0},
      {"<< !! rel_eps 0.25", 0, 9.0, 0.25},
      {"<< mp_eps abs_eps 0.5 0.125", 0, 0.125, 0.5},  // values in the names' order
      {"<< ABS_EPS = 1", 1, 9.0, 9.0},                 // an integer is no value
      {"<< ABS_EPS REL_EPS 0.1", 1, 9.0, 9.0},
      {"<< SOMETHING 0.1", 1, 9.0, 9.0},
      {"<< ABS_EPS 0.1 0.2 0.3", 1, 9.0, 9.0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    // Starting both at 9.0 makes a tolerance that was not written visible, also after a refused
    // directive.
    double a = 9.0, r = 9.0;
    EXPECT_EQ(tolcmp_directive(c.line, &a, &r), c.answer);
    EXPECT_DOUBLE_EQ(a, c.abs_tol);
    EXPECT_DOUBLE_EQ(r, c.rel_tol);
  }
}

TEST_F(TolcmpFiles, OrderedCompareSkipsCommentsAndLogsDifferences) {
  // The note line, the two lines marked with "<" and the empty one are skipped, which leaves the
  // same three data lines as in b.
  std::string a = Write("a.txt", "! run one\n1.0 2.0\n<skip me\nx<\nname 3\n\n4.0\n");
  std::string b = Write("b.txt", "1.0 2.0\n ! other comment\nname 3\n4.0\n");
  double abs_tol = 1e-6, rel_tol = 1e-5;
  EXPECT_EQ(tolcmp_files(a.c_str(), b.c_str(), 0, 0, &abs_tol, &rel_tol), TOLCMP_EQUAL);
  EXPECT_EQ(Log(), "");

  std::string c = Write("c.txt", "1.0 2.5\nname 3\n4.0\n5.0\n");
  EXPECT_EQ(tolcmp_files(b.c_str(), c.c_str(), 0, 0, &abs_tol, &rel_tol), TOLCMP_DIFFERENT);
  // Line numbers count data lines, so the comment in b does not shift them. The summary follows
  // without a second banner because the token difference has already written one.
  std::string expect = "\n\n\n      ***** Tolerance Compare File *****\n"
                       "\n  File_1: " + b + "     File_2: " + c + "\n"
                       "\nLine: 1    Differ: 2.0   2.5"
                       "\n\n\n      **********************************\n"
                       "     !!! Line Counts Are Different !!!\n"
                       "     File_1 : 3    File_2 = 4\n"
                       "     Total num of diff lines: 1\n";
  EXPECT_EQ(Log(), expect);

  std::string missing = (dir_ / "missing.txt").string();
  EXPECT_EQ(tolcmp_files(a.c_str(), missing.c_str(), 0, 0, &abs_tol, &rel_tol), TOLCMP_CANT_OPEN);
}

TEST_F(TolcmpFiles, DirectivesInsideFilesChangeTheTolerances) {
  std::string a = Write("a.txt", "1.0\n<< ABS_EPS = 0.5\n2.0\n");
  std::string b = Write("b.txt", "1.0\n2.3\n");
  double abs_tol = 1e-6, rel_tol = 1.0;
  // The directive is met while fetching a's second data line, so 2.0 and 2.3 are compared under
  // 0.5. The 0.3 between them passes, and the caller's variable keeps the new value.
  EXPECT_EQ(tolcmp_files(a.c_str(), b.c_str(), 0, 0, &abs_tol, &rel_tol), TOLCMP_EQUAL);
  EXPECT_DOUBLE_EQ(abs_tol, 0.5);
}

TEST_F(TolcmpFiles, UnorderedCompareFindsLinesAnywhere) {
  std::string a = Write("a.txt", "1 2\n3 4\n5 6\n");
  std::string b = Write("b.txt", "5 6\n1 2\n3 4\n");
  std::string c = Write("c.txt", "5 6\n1 2\n3 9\n");
  double abs_tol = 1e-6, rel_tol = 1e-5;
  EXPECT_EQ(tolcmp_files_unordered(a.c_str(), b.c_str(), 0, 0, &abs_tol, &rel_tol), TOLCMP_EQUAL);
  EXPECT_EQ(Log(), "");
  EXPECT_EQ(tolcmp_files_unordered(a.c_str(), c.c_str(), 0, 0, &abs_tol, &rel_tol),
            TOLCMP_DIFFERENT);
  std::string log = Log();
  EXPECT_NE(log.find("\n< 3 4"), std::string::npos);
  EXPECT_NE(log.find("\n> 3 9"), std::string::npos);
  // Two lines are unmatched, "3 4" from one side and "3 9" from the other, and they are counted as
  // one differing pair.
  EXPECT_NE(log.find("Total num of diff lines: 1\n"), std::string::npos);
}

namespace {

// A 26-line report: line 2 carries a length, 10-12 and 16-18 matrices.
std::string report(double line7, double m11, double line26) {
  std::ostringstream s;
  // Six fixed decimals keep differences such as 0.000005 in the text and give each value the point
  // that makes it a real.
  s << std::fixed << std::setprecision(6);
  for (int i = 1; i <= 26; ++i) {
    if (i == 2) s << "volume 8.0\n";
    else if (i == 7) s << "length " << line7 << "\n";
    else if (i == 10) s << m11 << " 0.0 0.0\n";
    else if (i == 11 || i == 16 || i == 17) s << "0.0 1.0 0.0\n";
    else if (i == 12 || i == 18) s << "0.0 0.0 1.0\n";
    else if (i == 26) s << "angle " << line26 << "\n";
    else s << "row " << i << " 1.5\n";
  }
  return s.str();
}

}  // namespace

TEST_F(TolcmpFiles, ReportRulesScaleTolerances) {
  std::string base = Write("base.txt", report(1.0, 1.0, 30.0));
  // Line 7's tolerance is scaled by the cube root of line 2's 8.0 (2e-5 relative);
  // line 26 allows 0.002 relative.
  std::string near = Write("near.txt", report(1.000015, 1.000005, 30.05));
  EXPECT_EQ(tolcmp_report_files(base.c_str(), near.c_str()), TOLCMP_EQUAL);
  std::string far = Write("far.txt", report(1.0001, 1.001, 30.2));
  EXPECT_EQ(tolcmp_report_files(base.c_str(), far.c_str()), TOLCMP_DIFFERENT);
  std::string log = Log();
  EXPECT_NE(log.find("\nLine: 7 Differ: \n"), std::string::npos);
  // Matrix rows are logged from the parsed numbers in exponent form, not as the text of the file.
  EXPECT_NE(log.find("\nLine: 10 Differ: \n  \t\t  1.000000e+00  0.000000e+00  0.000000e+00\n"),
            std::string::npos);
  EXPECT_NE(log.find("\nLine: 26 Differ: \n"), std::string::npos);
  EXPECT_NE(log.find("Total num of diff lines: 3\n"), std::string::npos);
}
