// Versioned files by path: highest versions, opens with their fallbacks,
// lookups in any case, and the by-path directory wrappers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "coretools/codeset.h"
#include "basictk/ctmemmgr/xar.h"
#include "fileaccess/fversion.h"
#include "fileaccess/hfz.h"
#include "fileaccess/hfz_ospath.h"
#include "fileaccess/tests/hfz_std_test_util.h"
#include "fileaccess/tests/hfz_test_util.h"

namespace {

// Converts into a buffer with one unit for each byte plus the terminator, then trims to the real
// length, since a multibyte character needs fewer units than bytes. Tests that pass the c_str() of
// the result directly rely on the temporary living until the end of that statement; a longer use
// needs a named string.
std::u16string wide(const std::string& s) {
  std::u16string w(s.size() + 1, u'\0');
  strtows(w.data(), s.c_str());
  w.resize(std::char_traits<char16_t>::length(w.c_str()));
  return w;
}

// Takes over the file and closes it, so a test can pass the result of an open directly. A failed
// open becomes "(none)", which no test file contains. At most 63 bytes are read, so test contents
// must stay shorter.
std::string content(FILE* fp) {
  if (fp == nullptr) return "(none)";
  char buffer[64] = "";
  size_t n = std::fread(buffer, 1, sizeof buffer - 1, fp);
  std::fclose(fp);
  return std::string(buffer, n);
}

}  // namespace

TEST(VersionedFiles, HighestVersionsByPath) {
  TempDir t;
  write_file(t / "a.prt", "0");
  // An unversioned file counts as version 1, which leaves 0 free to mean that there is no such
  // file.
  EXPECT_EQ(get_highest_version_of(wide(t / "a.prt").c_str()), 1);
  EXPECT_EQ(get_highest_version_of(wide(t / "none.prt").c_str()), 0);
  write_file(t / "a.prt.2", "2");
  write_file(t / "a.prt.5", "5");
  // The result is the highest number, not the number of files: versions 1, 2 and 5 give 5.
  EXPECT_EQ(get_highest_version_c((t / "a.prt").c_str()), 5);
  int16_t* all = nullptr;
  ASSERT_EQ(vyk_get_all_versions(wide(t / "a.prt").c_str(), &all), 3);
  ASSERT_NE(all, nullptr);
  ASSERT_EQ(XAR_COUNT(&all), 3);
  EXPECT_EQ(all[0], 1);  // the unversioned file is given as 1
  EXPECT_EQ(all[1], 2);
  EXPECT_EQ(all[2], 5);
  XAR_FREE(&all);

  // The number is cut off in place, so these have to be writable arrays and not string literals.
  char p1[] = "x.prt.12";
  EXPECT_EQ(strip_version_number(p1), 12);
  EXPECT_STREQ(p1, "x.prt");
  char p2[] = "x.prt";
  EXPECT_EQ(strip_version_number(p2), 0);
  EXPECT_STREQ(p2, "x.prt");
  // A trailing slash is removed even though no version is found, so a result of 0 does not mean
  // the text is unchanged.
  char p3[] = "/d/";
  EXPECT_EQ(strip_version_number(p3), 0);
  EXPECT_STREQ(p3, "/d");
  // Answers yes or no, not the number: version 3 gives 1.
  EXPECT_EQ(name_has_version(u"a.prt.3"), 1);
  EXPECT_EQ(name_has_version(u"a.prt"), 0);
}

TEST(VersionedFiles, OpenChoosesAndFallsBack) {
  TempDir t;
  write_file(t / "a.prt", "plain");
  std::u16string a = wide(t / "a.prt");
  // Version 0 asks for the highest version when reading, and for the next one when writing. The
  // unversioned file counts as 1, so the write below creates a.prt.2 and leaves a.prt alone.
  EXPECT_EQ(content(vyk_spg_fopen(a.c_str(), 0, "r")), "plain");  // the unversioned fallback
  FILE* w = vyk_spg_fopen(a.c_str(), 0, "w");
  ASSERT_NE(w, nullptr);
  std::fputs("two", w);
  std::fclose(w);
  EXPECT_EQ(read_file(t / "a.prt.2"), "two");

  write_file(t / "b.prt.3", "three");
  std::u16string b = wide(t / "b.prt");
  EXPECT_EQ(content(vyk_spg_fopen(b.c_str(), 0, "r")), "three");
  w = vyk_spg_fopen(b.c_str(), 0, "w");
  ASSERT_NE(w, nullptr);
  std::fclose(w);
  EXPECT_TRUE(exists(t / "b.prt.4"));
  EXPECT_EQ(vyk_spg_fopen(wide(t / "none.prt").c_str(), 0, "r"), nullptr);
  {
    ReportCapture reports;
    // The path names version 3 while the argument asks for 2. The contradiction is reported and
    // refused, though b.prt.3 exists.
    EXPECT_EQ(vyk_spg_fopen(wide(t / "b.prt.3").c_str(), 2, "r"), nullptr);
    EXPECT_TRUE(reports.saw("wrong in_version"));
  }

  // Names on disk may be in lower case.
  write_file(t / "low.prt.2", "low");
  wchar16 opened[HFZ_PATH_MAX] = {0};
  int version = 0;
  // Besides the open file, the caller gets the path as spelled on disk, with its version, and the
  // version by itself.
  EXPECT_EQ(content(vyk_spg_try_rol_fopen(wide(t / "LOW.prt").c_str(), opened, &version)), "low");
  EXPECT_EQ(version, 2);
  EXPECT_EQ(std::u16string(opened), wide(t / "low.prt.2"));
}

// Creates names in lower, upper and mixed case, then asks for them in other spellings.
TEST(VersionedFiles, ExistsInAnyCase) {
  TempDir t;
  write_file(t / "lower.prt", "l");
  write_file(t / "UPPER.PRT", "u");
  write_file(t / "mixed.PRT", "m");
  write_file(t / "only.prt", "o");
  struct Case {
    const char* asked;
    int found;
    const char* names;  // what the object names afterwards
  };
  // A hit changes the object to the spelling on disk; a miss must leave it as asked, even after
  // other spellings were tried. Version 1 of only.prt is satisfied by the unversioned file.
  const Case kCases[] = {
      {"lower.prt", 1, "lower.prt"},     {"LOWER.PRT", 1, "lower.prt"},
      {"upper.prt", 1, "UPPER.PRT"},     {"MIXED.prt", 1, "mixed.PRT"},
      {"only.prt.1", 1, "only.prt"},     {"missing.prt", 0, "missing.prt"},
      {"Missing.Prt", 0, "Missing.Prt"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.asked);
    VykFile* f = hfz_new_from_path((t / c.asked).c_str());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(exists_in_any_case(f), c.found);
    char text[HFZ_PATH_MAX];
    hfz_get_path_parts_ex(f, HFZ_MASK_NAME | HFZ_MASK_EXT, text, 0);
    EXPECT_STREQ(text, c.names);
    hfz_free_vyk_file(&f);
  }
  wchar16 out[HFZ_PATH_MAX];
  EXPECT_EQ(exists_with_full_path(wide(t / "LOWER.prt").c_str(), out), 1);
  EXPECT_EQ(std::u16string(out), wide(t / "lower.prt"));
  // Follows the convention of access, 0 for success and -1 for failure, the reverse of the exists
  // functions around it.
  EXPECT_EQ(access_by_path(wide(t / "Only.PRT").c_str(), 0), 0);
  EXPECT_EQ(access_by_path(wide(t / "nothing").c_str(), 0), -1);
  EXPECT_EQ(file_exists_w(wide(t / "only.prt").c_str()), 1);
}

// The destination tree stays until the source has taken its place.
TEST(VersionedFiles, MoveDirByPathKeepsTheDestinationOnFailure) {
  TempDir t;
  ASSERT_EQ(mkdir((t / "dst").c_str(), 0755), 0);
  write_file(t / "dst/old.txt", "old");
  // The source is missing, so the move must fail before the destination is touched.
  EXPECT_NE(move_dir_by_path((t / "absent").c_str(), (t / "dst").c_str()), 0);
  EXPECT_EQ(read_file(t / "dst/old.txt"), "old");
  ASSERT_EQ(mkdir((t / "src").c_str(), 0755), 0);
  write_file(t / "src/new.txt", "new");
  EXPECT_EQ(move_dir_by_path((t / "src").c_str(), (t / "dst").c_str()), 0);
  EXPECT_EQ(read_file(t / "dst/new.txt"), "new");
  // The old tree is replaced, not merged with the new one.
  EXPECT_FALSE(exists(t / "dst/old.txt"));
  EXPECT_FALSE(exists(t / "src"));
  std::vector<std::string> left;
  // Counts the entries left, hidden ones included. Only dst may remain, so a set-aside copy of the
  // old tree would be caught.
  EXPECT_EQ(std::system(("test $(ls -A '" + t.path() + "' | wc -l) -eq 1").c_str()), 0);

  ASSERT_EQ(mkdir((t / "e").c_str(), 0755), 0);
  write_file(t / "e/x", "x");
  // Here 1 means success, unlike the move above, which returns 0.
  EXPECT_EQ(empty_dir_by_path((t / "e").c_str(), 0), 1);
  EXPECT_TRUE(exists(t / "e"));
  EXPECT_FALSE(exists(t / "e/x"));
  EXPECT_EQ(remove_dir_tree_by_path((t / "e").c_str(), 0), 1);
  EXPECT_FALSE(exists(t / "e"));
}

TEST(VersionedFiles, SearchListsAndDeletesByPath) {
  TempDir t;
  write_file(t / "found.txt", "f");
  wchar16 out[HFZ_PATH_MAX];
  // Nothing has been added to list 3 yet, so the file is not found although it exists.
  EXPECT_EQ(search_list_find_file(u"found.txt", 3, out), 0);
  EXPECT_EQ(search_list_add_dir(3, wide(t.path()).c_str()), 1);
  // The same directory was accepted for list 3, so it is the list number 8 that is refused.
  EXPECT_EQ(search_list_add_dir(8, wide(t.path()).c_str()), 0);
  EXPECT_EQ(search_list_find_file(u"found.txt", 3, out), 1);
  EXPECT_EQ(std::u16string(out), wide(t / "found.txt"));

  write_file(t / "del.prt", "0");
  write_file(t / "del.prt.4", "4");
  // Removes only version 4, the highest; the unversioned file remains for the next call.
  EXPECT_EQ(delete_file_w_highest(wide(t / "del.prt").c_str()), 0);
  EXPECT_FALSE(exists(t / "del.prt.4"));
  EXPECT_TRUE(exists(t / "del.prt"));
  EXPECT_EQ(delete_file_w(wide(t / "del.prt").c_str()), 0);
  EXPECT_FALSE(exists(t / "del.prt"));
  EXPECT_NE(delete_file_w_exact(wide(t / "del.prt").c_str()), 0);  // nothing left to delete
}

TEST(VersionedFiles, TemporaryNames) {
  TempDir t;
  char name[HFZ_PATH_MAX];
  ASSERT_EQ(make_temp_file_name(t.path().c_str(), "Tmp", name), 1);
  std::string made = name;
  EXPECT_EQ(made.rfind(t / "Tmp", 0), 0u);
  // Starts behind the prefix, whose own capital T is kept as given. Only the generated part must
  // be free of capitals.
  for (size_t i = (t / "Tmp").size(); i < made.size(); ++i) {
    EXPECT_FALSE(made[i] >= 'A' && made[i] <= 'Z') << made;
    EXPECT_TRUE(isalnum(static_cast<unsigned char>(made[i])) || made[i] == '_' || made[i] == '-');
  }
  // The file is created along with the name, which keeps the name from being handed out twice.
  EXPECT_TRUE(exists(made));
  wchar16 wname[HFZ_PATH_MAX];
  ASSERT_EQ(make_temp_file_name_w(wide(t.path()).c_str(), nullptr, nullptr, wname), 1);
  std::u16string w(wname);
  // With neither prefix nor extension given, the name still ends in .tmp.
  EXPECT_EQ(w.substr(w.size() - 4), u".tmp");
  char tmp[HFZ_PATH_MAX];
  EXPECT_EQ(vyk_temp_path(tmp), 1);
  // The path ends in a slash, so a file name can be appended directly.
  EXPECT_EQ(tmp[std::strlen(tmp) - 1], '/');
  {
    ReportCapture reports;
    EXPECT_EQ(vyk_temp_path(nullptr), 0);
  }
  // A directory that does not exist gives 0; it is not created.
  EXPECT_EQ(make_temp_file_name((t / "missing").c_str(), nullptr, name), 0);
}
