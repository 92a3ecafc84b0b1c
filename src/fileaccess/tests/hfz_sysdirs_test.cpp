/*
 * Checks the conversion of path text between the Windows and slash forms, and the resolving of a
 * directory path to its absolute, canonical form. Inputs and results are wide text, which W and N
 * translate from and to narrow strings for the comparisons. The resolving test moves the process
 * to another current directory for its relative case and moves back at the end.
 */
#include "fileaccess/hfz_sysdirs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "testsupport/scratch_dir.h"

namespace {

// Widens byte by byte without decoding, so it suits ASCII text only.
std::u16string W(const std::string& s) { return std::u16string(s.begin(), s.end()); }
// Narrows by cutting each unit to a char. A null pointer gives an empty string.
std::string N(const wchar16* w) {
  std::string s;
  for (; w && *w; ++w) s.push_back(static_cast<char>(*w));
  return s;
}

TEST(PathText, WindowsAndSlashForms) {
  struct Case {
    const wchar16* in;
    const wchar16* want;
  };
  // Going to slashes, "C:\a\\b" loses its colon, gains "///" and has the doubled separator
  // collapsed, giving "///C/a/b". "C:file", a drive without a root, gives empty text.
  const Case kToSlash[] = {
      {u"C:\\a\\\\b", u"///C/a/b"}, {u"\\\\srv\\share", u"//srv/share"},
      {u"C:file", u""},             {u"plain", u"plain"},
      {u"\\", u"/"},                {u"dir\\\\x", u"dir/x"},
  };
  for (const Case& c : kToSlash) {
    SCOPED_TRACE(N(c.in));
    EXPECT_EQ(std::u16string(path_windows_to_slash(c.in)), c.want);
  }
  const Case kToWindows[] = {
      {u"///c/x", u"c:\\x"}, {u"//srv/share", u"\\\\srv\\share"}, {u"/a/b", u"\\a\\b"},
      {u"none", u"none"},
  };
  for (const Case& c : kToWindows) {
    SCOPED_TRACE(N(c.in));
    EXPECT_EQ(std::u16string(path_slash_to_windows(c.in)), c.want);
  }
  // The result has 2002 units, so a conversion that cut its text at a short fixed length would
  // fail here.
  std::u16string long_path(2000, 'a');
  EXPECT_EQ(std::u16string(path_windows_to_slash((long_path + u"\\b").c_str())), long_path + u"/b");
}

TEST(ResolveDirPath, CanonicalWithoutChangingDirectory) {
  testsupport::ScratchDir scratch("sysdirs");
  auto base = std::filesystem::path(scratch.subdir("sub")).parent_path();
  // Results are compared as text, so links in the scratch path itself must be resolved first.
  base = std::filesystem::canonical(base);
  std::ofstream(base / "file") << "x";
  char before[4096];
  ASSERT_NE(getcwd(before, sizeof before), nullptr);
  wchar16 out[260] = {0};
  EXPECT_EQ(resolve_dir_path(W((base / "sub" / ".." / "sub").string()).c_str(), out), 1);
  EXPECT_EQ(N(out), (base / "sub").string());
  EXPECT_EQ(resolve_dir_path(W((base / "file").string()).c_str(), out), 0);
  EXPECT_EQ(resolve_dir_path(W((base / "none").string()).c_str(), nullptr), 0);
  // Blank text stands for the current directory.
  EXPECT_EQ(resolve_dir_path(u"  \t", out), 1);
  EXPECT_EQ(N(out), std::string(before));
  ASSERT_EQ(chdir(base.c_str()), 0);
  EXPECT_EQ(resolve_dir_path(u"sub", out), 1);
  EXPECT_EQ(N(out), (base / "sub").string());
  char after[4096];
  ASSERT_NE(getcwd(after, sizeof after), nullptr);
  EXPECT_EQ(std::string(after), base.string());
  // The current directory belongs to the whole process, so it is put back for whatever runs next.
  ASSERT_EQ(chdir(before), 0);
}

}  // namespace
