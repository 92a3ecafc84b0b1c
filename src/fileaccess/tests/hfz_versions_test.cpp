// Versions, scans and whole-file operations over a tree of versioned files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "basictk/ctmemmgr/ctmemmgr.h"
#include "fileaccess/hfz.h"
#include "fileaccess/hfz_file.h"
#include "fileaccess/hfz_io.h"
#include "fileaccess/hfz_loc.h"
#include "fileaccess/hfz_path.h"
#include "fileaccess/hfz_ospath.h"
#include "fileaccess/hfz_scan.h"
#include "fileaccess/tests/hfz_std_test_util.h"
#include "fileaccess/tests/hfz_test_util.h"
#include "basictk/bind/vyk_bind.h"
#include "testsupport/scratch_dir.h"

namespace {

// A directory holding a.prt, a.prt.1 and a.prt.3 (each file holds its name).
struct VersionTree {
  TempDir dir;
  // Each file's content is its own name, so a test that reads a file back can tell which version
  // was opened, copied or moved.
  explicit VersionTree(std::vector<std::string> names = {"a.prt", "a.prt.1", "a.prt.3"}) {
    for (const std::string& n : names) write_file(dir / n, n);
  }
  // The caller owns the returned object, and the tests hand it straight to a Freer.
  VykFile* file(const std::string& name) { return hfz_new_from_path((dir / name).c_str()); }
};

// Closes and frees the object when the scope ends, also after a failed ASSERT. It holds a plain
// pointer, so a copy would release the same object twice. Declared after the tree or TempDir, it
// is destroyed before them, which closes the file while its directory object still exists.
struct Freer {
  VykFile* f;
  ~Freer() { hfz_close_and_free(&f); }
};

// Folds the answer code and the version into one number so that a table can hold either. Success
// gives the version and failure gives -100 - rc, so code 2 reads as -102. A success that left the
// output unset would show as -99.
int version_of(VykFile* f, int mode) {
  int v = -99;
  int rc = hfz_get_file_version(f, mode, &v);
  return rc == 0 ? v : -100 - rc;
}

// The call allocates the list and the caller releases it with rlsmem. Sorting makes the comparison
// independent of the order in which versions were found. A count of zero or below gives an empty
// vector.
std::vector<int> versions_of(VykFile* f) {
  int* list = nullptr;
  int n = hfz_get_versions(f, &list);
  std::vector<int> out;
  for (int i = 0; i < n; ++i) out.push_back(list[i]);
  if (list) rlsmem(list);
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

// Mode 1 asks for the highest version on disk, mode 2 for the next free one and mode 0 for the
// object's own number. Other names in the directory must not count: a.prt.x, a.prtx.5 and
// a.prt.007 are all passed over.
TEST(HfzVersions, HighestAndNextFollowTheFilesOnDisk) {
  struct Case {
    const char* name;
    std::vector<std::string> files;
    int highest;  // -102: not found
    // Mostly highest + 1, as in 3 giving 4. A lone unversioned file has highest 0 but next 2, and
    // a directory without the file starts at 1.
    int next;
    std::vector<int> all;
  };
  const Case kCases[] = {
      {"unversioned and two versions", {"a.prt", "a.prt.1", "a.prt.3"}, 3, 4, {0, 1, 3}},
      {"only the unversioned file", {"a.prt"}, 0, 2, {0}},
      {"no file", {"b.prt"}, -102, 1, {}},
      {"leading zero is no version", {"a.prt.007", "a.prt.2"}, 2, 3, {2}},
      {"other names sharing the prefix", {"a.prt.x", "a.prtx.5", "a.prt.4"}, 4, 5, {4}},
      {"case differs: exact only here", {"A.PRT.5", "a.prt.2"}, 2, 3, {2}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    VersionTree tree(c.files);
    Freer f{tree.file("a.prt")};
    ASSERT_NE(f.f, nullptr);
    EXPECT_EQ(version_of(f.f, 1), c.highest);
    EXPECT_EQ(version_of(f.f, 2), c.next);
    // The path a.prt carries no number, so mode 0 answers 0 even in the rows where no a.prt exists
    // on disk.
    EXPECT_EQ(version_of(f.f, 0), 0);
    EXPECT_EQ(versions_of(f.f), c.all);
  }
}

TEST(HfzVersions, ExchangeFormatsMatchEitherCase) {
  VersionTree tree({"A.IGS.5", "a.igs.2"});
  Freer f{tree.file("a.igs")};
  ASSERT_NE(f.f, nullptr);
  f.f->type = 134;  // IGES
  // A.IGS.5 counts for a.igs here, which makes the highest 5. A match by exact case would stop at
  // a.igs.2.
  EXPECT_EQ(version_of(f.f, 1), 5);
  int v = 0;
  // Mode 3 means every version to hfz_delete_file and hfz_rename_in_place, but a single version
  // number cannot answer it, so it is refused here.
  EXPECT_EQ(hfz_get_file_version(f.f, 3, &v), HFZ_E_INVALID_INPUT);
  EXPECT_EQ(hfz_get_file_version(f.f, 1, nullptr), HFZ_E_INVALID_INPUT);
  EXPECT_EQ(hfz_get_file_version(nullptr, 1, &v), HFZ_E_NOT_VALID);
}

// A read open finds the highest version; each write open makes the next.
TEST(HfzVersions, OpensChooseTheHighestAndTheNextVersion) {
  VersionTree tree({"part.prt.3"});
  {
    // The path names no version, and the content read back shows that part.prt.3 was the file
    // opened.
    Freer r{hfz_fopen((tree.dir / "part.prt").c_str(), "r")};
    ASSERT_NE(r.f, nullptr);
    char buffer[32] = "";
    EXPECT_EQ(hfz_fgets(r.f, sizeof buffer, nullptr, buffer), 0);
    EXPECT_STREQ(buffer, "part.prt.3");
  }
  // The first pass leaves part.prt.4 on disk, so the second one finds 4 as the highest and makes
  // 5.
  for (int expected : {4, 5}) {
    Freer w{hfz_fopen((tree.dir / "part.prt").c_str(), "w")};
    ASSERT_NE(w.f, nullptr);
    EXPECT_EQ(w.f->version, expected);
  }
  EXPECT_TRUE(exists(tree.dir / "part.prt.4"));
  EXPECT_TRUE(exists(tree.dir / "part.prt.5"));
  EXPECT_FALSE(exists(tree.dir / "part.prt"));
}

TEST(HfzScan, VersionSettingsAndPatterns) {
  VersionTree tree({"a.prt", "a.prt.1", "a.prt.3", "b.asm", "c.txt"});
  Freer dir{hfz_new_dir_from_path(tree.dir.path().c_str())};
  ASSERT_NE(dir.f, nullptr);
  struct Case {
    const char* name;
    const char16_t* patterns;
    // With versions 1 the filter keeps the highest of each name and with 2 it keeps them all. With
    // 0 it keeps the version given in wanted, so wanted 1 lists just a.prt.1.
    int versions, wanted, flags;
    std::vector<std::string> listed;  // name.ext.version, in list order
  };
  const Case kCases[] = {
      {"highest per name", u"*.prt", 1, 0, HFZ_SCAN_FILES, {"a.prt.3"}},
      {"all versions sorted", u"*.prt", 2, 0, HFZ_SCAN_FILES | HFZ_SCAN_SORT,
       {"a.prt.0", "a.prt.1", "a.prt.3"}},
      {"one wanted version", u"*.prt", 0, 1, HFZ_SCAN_FILES, {"a.prt.1"}},
      {"two patterns", u"*.prt,*.asm", 1, 0, HFZ_SCAN_FILES | HFZ_SCAN_SORT, {"a.prt.3", "b.asm.0"}},
      {"star passes every file", u"*", 1, 0, HFZ_SCAN_FILES | HFZ_SCAN_SORT,
       {"a.prt.3", "b.asm.0", "c.txt.0"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    HfzFilter filter;
    ASSERT_EQ(hfz_filter_build(c.patterns, c.versions, c.wanted, &filter), 0);
    int count = -1;
    VykFile** list = nullptr;
    ASSERT_EQ(hfz_scandir(dir.f, c.flags, &filter, nullptr, &count, &list), 0);
    // The filter is released before the entries are read, so this loop also relies on the list not
    // needing the filter any more.
    hfz_filter_free(&filter);
    std::vector<std::string> listed;
    for (int i = 0; i < count; ++i) {
      char text[HFZ_PATH_MAX];
      ASSERT_EQ(hfz_get_path_parts(list[i], HFZ_MASK_NAME | HFZ_MASK_EXT, text), 0);
      // The mask leaves the version out of the text, so it is added from the field. An unversioned
      // file therefore appears as 0, for example b.asm.0.
      listed.push_back(std::string(text) + "." + std::to_string(list[i]->version));
      EXPECT_TRUE(list[i]->flags & HFZ_FLAG_LISTED_NAME);
    }
    // Without HFZ_SCAN_SORT the order is not part of the expectation. With it, the list is
    // compared as it came, which checks the sorting itself.
    if (!(c.flags & HFZ_SCAN_SORT)) std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, c.listed);
  }
  int count = 0;
  VykFile** list = nullptr;
  // The count pointer is required, since a caller could not tell the length of the list without
  // it.
  EXPECT_EQ(hfz_scandir(dir.f, HFZ_SCAN_FILES, nullptr, nullptr, nullptr, &list), HFZ_E_INVALID_INPUT);
  // The object for a missing directory can still be made; it is the scan that reports the failure.
  Freer missing{hfz_new_dir_from_path((tree.dir / "nowhere").c_str())};
  EXPECT_EQ(hfz_scandir(missing.f, HFZ_SCAN_FILES, nullptr, nullptr, &count, &list), HFZ_E_CANT_OPEN);
}

// Mode 0 removes the file as named, mode 1 the highest version and mode 3 every version. In the
// mode 3 row a.prtx must survive, because it shares only the beginning of the name.
TEST(HfzFileOps, DeleteByVersionMode) {
  struct Case {
    const char* name;
    std::vector<std::string> files;
    int mode;
    int answer;
    std::vector<std::string> left;
  };
  const Case kCases[] = {
      {"as named", {"a.prt", "a.prt.1", "a.prt.3"}, 0, 0, {"a.prt.1", "a.prt.3"}},
      {"highest", {"a.prt", "a.prt.1", "a.prt.3"}, 1, 0, {"a.prt", "a.prt.1"}},
      {"highest is the unversioned file", {"a.prt"}, 1, 0, {}},
      {"every version", {"a.prt", "a.prt.1", "a.prt.3", "a.prtx"}, 3, 0, {"a.prtx"}},
      {"no file at all", {"b.prt"}, 1, HFZ_E_NOT_FOUND, {"b.prt"}},
      {"mode 2 is refused", {"a.prt"}, 2, HFZ_E_INVALID_INPUT, {"a.prt"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    VersionTree tree(c.files);
    Freer f{tree.file("a.prt")};
    EXPECT_EQ(hfz_delete_file(f.f, c.mode), c.answer);
    EXPECT_EQ(f.f->version, 0);  // keeps its own number
    std::vector<std::string> left;
    // The candidates stand in the same order as in the expected lists, so the vectors compare
    // without sorting. A new row with another file name needs that name added here.
    for (const char* n : {"a.prt", "a.prt.1", "a.prt.3", "a.prtx", "b.prt"})
      if (exists(tree.dir / n)) left.push_back(n);
    EXPECT_EQ(left, c.left);
  }
}

// The two numbers passed to hfz_copy_file are version modes, the first for the source and the
// second for the target.
TEST(HfzFileOps, CopyChoosesVersionsAndRefusesReadOnlyTargets) {
  VersionTree tree;
  TempDir out;
  write_file(out / "a.prt.1", "old");
  write_file(out / "a.prt.2", "old");
  write_file(out / "a.prt.3", "old");
  Freer src{tree.file("a.prt")};
  Freer dst{hfz_new_from_path((out / "a.prt").c_str())};
  // Source mode 1 picks a.prt.3. Target mode 2 finds 1, 2 and 3 in the other directory and writes
  // 3 + 1 = 4.
  EXPECT_EQ(hfz_copy_file(src.f, 1, dst.f, 2), 0);
  EXPECT_EQ(read_file(out / "a.prt.4"), "a.prt.3");
  // The source object takes on the version that was chosen, whereas hfz_delete_file leaves the
  // object's number alone.
  EXPECT_EQ(src.f->version, 3);

  // Into a directory: named after the source.
  TempDir into;
  Freer d{hfz_new_dir_from_path(into.path().c_str())};
  // Mode 0 uses the number the object holds. Setting it to 1 selects a.prt.1, where the copy
  // before had left 3.
  src.f->version = 1;
  EXPECT_EQ(hfz_copy_file(src.f, 0, d.f, 0), 0);
  EXPECT_EQ(read_file(into / "a.prt.1"), "a.prt.1");

  write_file(out / "ro.prt", "keep");
  chmod((out / "ro.prt").c_str(), 0444);
  Freer ro{hfz_new_from_path((out / "ro.prt").c_str())};
  // The superuser is not held back by permission bits, so the refusal is checked only for other
  // users.
  if (geteuid() != 0) { EXPECT_EQ(hfz_copy_file(src.f, 0, ro.f, 0), HFZ_E_EXIST); }
  EXPECT_EQ(read_file(out / "ro.prt"), "keep");

  Freer none{hfz_new_from_path((out / "none.prt").c_str())};
  EXPECT_EQ(hfz_copy_file(none.f, 0, dst.f, 0), HFZ_E_NOT_FOUND);
  // Mode 2 names a version that does not exist yet, so it cannot serve as a source.
  EXPECT_EQ(hfz_copy_file(src.f, 2, dst.f, 0), HFZ_E_NOT_VALID);
}

// The new name is given without an extension, and the files keep theirs: "b" turns a.prt into
// b.prt. Mode 1 moves a.prt.3 to b.prt.3, and mode 3 moves each version under its own number.
TEST(HfzFileOps, RenameInPlaceByMode) {
  struct Case {
    const char* name;
    int mode;
    std::vector<std::string> after;
  };
  const Case kCases[] = {
      {"as named", 0, {"a.prt.1", "a.prt.3", "b.prt"}},
      {"highest keeps its number", 1, {"a.prt", "a.prt.1", "b.prt.3"}},
      {"next version of the new name", 2, {"a.prt.1", "a.prt.3", "b.prt.5"}},
      {"every version", 3, {"b.prt", "b.prt.1", "b.prt.3"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    VersionTree tree;
    // Makes 4 the highest version of the new name, so that mode 2 must give b.prt.5. This file is
    // in none of the expected lists because the names checked below leave it out.
    write_file(tree.dir / "b.prt.4", "b");
    Freer f{tree.file("a.prt")};
    EXPECT_EQ(hfz_rename_in_place(f.f, "b", c.mode), 0);
    std::vector<std::string> after;
    for (const char* n : {"a.prt", "a.prt.1", "a.prt.3", "b.prt", "b.prt.1", "b.prt.3", "b.prt.5"})
      if (exists(tree.dir / n)) after.push_back(n);
    EXPECT_EQ(after, c.after);
  }
  VersionTree tree;
  Freer f{tree.file("a.prt")};
  // A wildcard character is refused in the new name, and so is an unknown mode in the next call.
  EXPECT_EQ(hfz_rename_in_place(f.f, "b*", 0), HFZ_E_INVALID_NAME);
  EXPECT_EQ(hfz_rename_in_place(f.f, "b", 7), HFZ_E_INVALID_INPUT);
}

TEST(HfzFileOps, RenameHandsTheOpenStreamOver) {
  VersionTree tree;
  Freer src{hfz_open_path((tree.dir / "a.prt").c_str(), "r", 0)};
  ASSERT_NE(src.f, nullptr);
  Freer dst{hfz_new_from_path((tree.dir / "moved.prt").c_str())};
  // The stream stays open through the rename and changes owner: afterwards dst reads it and src
  // counts as closed. Code that keeps using src after this call has no stream.
  EXPECT_EQ(hfz_rename_file(src.f, dst.f), 0);
  EXPECT_FALSE(hfz_is_open(src.f));
  EXPECT_TRUE(hfz_is_open(dst.f));
  char buffer[16] = "";
  EXPECT_EQ(hfz_fgets(dst.f, sizeof buffer, nullptr, buffer), 0);
  EXPECT_STREQ(buffer, "a.prt");
  EXPECT_FALSE(exists(tree.dir / "a.prt"));
  // The first rename took a.prt away, so there is nothing left on disk under the source name.
  EXPECT_EQ(hfz_rename_file(src.f, dst.f), HFZ_E_NOT_FOUND);
}

// The directories x and y are never created, so the parents must come from the path text alone.
TEST(HfzFileOps, ParentsAndRelativeDirectories) {
  TempDir t;
  Freer file{hfz_new_from_path((t / "x/y/a.prt.3").c_str())};
  Freer parent{nullptr};
  // hfz_make_parent fills an object that the caller has allocated beforehand and goes on owning.
  ASSERT_EQ(hfz_alloc_vyk_file(&parent.f), 0);
  ASSERT_EQ(hfz_make_parent(file.f, parent.f), 0);
  char text[HFZ_PATH_MAX];
  hfz_get_path(parent.f, text);
  EXPECT_EQ(std::string(text), t / "x/y/");
  EXPECT_EQ(parent.f->type, HFZ_TYPE_DIRECTORY);
  // The 3 of a.prt.3 belongs to the file and must not carry over to its directory.
  EXPECT_EQ(parent.f->version, 0);
  Freer grand{nullptr};
  ASSERT_EQ(hfz_alloc_vyk_file(&grand.f), 0);
  ASSERT_EQ(hfz_make_parent(parent.f, grand.f), 0);
  hfz_get_path(grand.f, text);
  EXPECT_EQ(std::string(text), t / "x/");

  Freer rel{nullptr};
  ASSERT_EQ(hfz_alloc_vyk_file(&rel.f), 0);
  // The first argument is the base: from x/ to x/y/ the relative directory is y/.
  EXPECT_EQ(hfz_relative_dir(grand.f, parent.f, rel.f), 0);
  hfz_get_path(rel.f, text);
  EXPECT_STREQ(text, "y/");
  // With the arguments swapped, the directory is not below the base, and the answer is 1.
  EXPECT_EQ(hfz_relative_dir(parent.f, grand.f, rel.f), 1);

  // The root's parent is the location's (the list of roots), whose own is none.
  Freer root{hfz_new_dir_from_path("/")};
  // grand is reused as the output here, so its earlier path t/x/ is replaced.
  ASSERT_EQ(hfz_make_parent(root.f, grand.f), 0);
  EXPECT_EQ(hfz_make_parent(grand.f, rel.f), HFZ_E_ROOT_DIR);
}

TEST(HfzFileOps, TemporaryNamesAreMadeUniqueOnDisk) {
  VersionTree tree;
  Freer f{tree.file("a.prt")};
  ASSERT_EQ(hfz_set_temp_name(f.f, HFZ_TYPE_NONE), 0);
  char text[HFZ_PATH_MAX];
  hfz_get_path(f.f, text);
  // rfind with position 0 can match only at the start, so 0 means that the name begins with the
  // tree's directory. An object that already has a directory gets its temporary name there.
  EXPECT_EQ(std::string(text).rfind(tree.dir.path(), 0), 0u) << text;
  EXPECT_TRUE(exists(text));
  // Starts after the directory part, whose letters the call does not choose, and checks that the
  // generated name has no capitals.
  for (const char* p = text + tree.dir.path().size(); *p; ++p)
    EXPECT_FALSE(*p >= 'A' && *p <= 'Z') << text;

  Freer undetermined{nullptr};
  // This object has no directory of its own, so the temporary one has to be made somewhere outside
  // the tree.
  ASSERT_EQ(hfz_alloc_vyk_file(&undetermined.f), 0);
  ASSERT_EQ(hfz_set_temp_name(undetermined.f, HFZ_TYPE_DIRECTORY), 0);
  hfz_get_path(undetermined.f, text);
  EXPECT_EQ(std::string(text).rfind(tree.dir.path(), 0), std::string::npos);
  EXPECT_EQ(undetermined.f->type, HFZ_TYPE_DIRECTORY);
  struct stat st;
  ASSERT_EQ(stat(text, &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // The directory lies outside the tree, so no TempDir of this test covers it and it has to be
  // removed here.
  rmdir(text);
}

TEST(HfzFileOps, StreamCopiesAndFilters) {
  TempDir t;
  write_file(t / "in.txt", "a\r\nb\r\n");
  Freer in{hfz_open_path((t / "in.txt").c_str(), "rb", 0)};
  Freer out{hfz_open_path((t / "out.txt").c_str(), "wb", 0)};
  ASSERT_NE(in.f, nullptr);
  ASSERT_NE(out.f, nullptr);
  // The filter is applied on the way: the eight bytes with \r\n line ends shrink to "a\nb\n". The
  // copy also closes its source.
  EXPECT_EQ(hfz_copy_stream(in.f, out.f, strip_cr), 0);
  EXPECT_FALSE(hfz_is_open(in.f));
  // Closing first makes sure that bytes still held in the stream are on disk before the file is
  // read back.
  hfz_close(out.f);
  EXPECT_EQ(read_file(t / "out.txt"), "a\nb\n");
  EXPECT_EQ(hfz_copy_open_files(in.f, out.f), HFZ_E_NOT_VALID);
}

// The compress stream comes from the data-file layer; without it bound the
// operations answer 1, and plain data before any magic is still copied.
TEST(HfzFileOps, CompressionWithoutTheEncoder) {
  if (vyk_is_bound("lzw_compress_buffer")) GTEST_SKIP() << "encoder bound";
  TempDir t;
  write_file(t / "plain.txt", "no magic here");
  Freer in{hfz_open_path((t / "plain.txt").c_str(), "rb", 0)};
  Freer out{hfz_open_path((t / "out.txt").c_str(), "wb", 0)};
  EXPECT_EQ(hfz_compress_file(in.f, out.f), 1);
  // Puts the source back at its first byte, so the next call does not depend on how far the
  // compress attempt had read.
  hfz_rewind(in.f);
  EXPECT_EQ(hfz_uncompress_file(in.f, out.f, -1), 0);
  hfz_close(out.f);
  EXPECT_EQ(read_file(t / "out.txt"), "no magic here");
  EXPECT_EQ(hfz_uncompress_file(in.f, out.f, -1), HFZ_E_NO_ACCESS);  // destination closed
}

// Shift-JIS in the file, EUC as the core keeps text: one way and back.
TEST(HfzCodeSets, ConvertsTextFilesInPlace) {
  const std::string sjis = "A\x88\x9F\xB1z\nline two\n";
  // The single byte B1 becomes the pair 8E B1, so a conversion changes the length of the file
  // while the ASCII parts stay as they are. The z also ends the hex escape; a hex digit in its
  // place would be read as part of it.
  const std::string euc = "A\xB0\xA1\x8E\xB1z\nline two\n";
  TempDir t;
  write_file(t / "note.txt", sjis);
  std::u16string path;
  // Widening char by char is right only for ASCII paths, such as these.
  for (char c : t / "note.txt") path += static_cast<char16_t>(c);
  // The last argument gives the direction: 2 turns Shift-JIS into EUC and 1 turns it back.
  hfz_convert_code_set(path.c_str(), 0, 2);
  EXPECT_EQ(read_file(t / "note.txt"), euc);
  hfz_convert_code_set(path.c_str(), 0, 1);
  EXPECT_EQ(read_file(t / "note.txt"), sjis);
  hfz_convert_code_set(u"/nowhere/none.txt", 0, 1);  // nothing to convert
}

// A file on another file system than the temporary folder is converted as
// well, and nothing is left beside it.
TEST(HfzCodeSets, ConvertsAFileAwayFromTheTemporaryFolder) {
  struct stat temp, shm;
  // Differing device numbers mean two file systems, and a plain rename cannot move a file between
  // them. On a single file system the test would prove nothing new, so it is skipped.
  if (::stat(hfz_system_temp_dir(), &temp) != 0 || ::stat("/dev/shm", &shm) != 0 || temp.st_dev == shm.st_dev)
    GTEST_SKIP() << "no second file system at /dev/shm";
  const testsupport::ScratchDir t("/dev/shm", "hfzcodeset");
  const std::string file = t.at("note.txt");
  write_file(file, "A\x88\x9F\xB1z\n");
  std::u16string path;
  for (char c : file) path += static_cast<char16_t>(c);
  hfz_convert_code_set(path.c_str(), 0, 2);
  EXPECT_EQ(read_file(file), "A\xB0\xA1\x8E\xB1z\n");
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(t.path()))
    if (e.path() != file) left.push_back(e.path().string());
  // The streamed part is evaluated only when the check fails, that is when left has an entry, so
  // front() is never called on an empty vector.
  EXPECT_TRUE(left.empty()) << left.front();
}

TEST(HfzAttributes, ReadOnlyHiddenAndTheManager) {
  TempDir t;
  write_file(t / "a.txt", "a");
  Freer f{hfz_new_from_path((t / "a.txt").c_str())};
  // The second argument is 0 for read-only and 1 for writable. The mask 0222 covers the write bits
  // of owner, group and others, and all three are cleared and then set again.
  ASSERT_EQ(hfz_make_file_read_only(f.f, 0), 0);
  int mode = 0;
  ASSERT_EQ(hfz_get_mode(f.f, &mode), 0);
  EXPECT_EQ(mode & 0222, 0);
  ASSERT_EQ(hfz_make_file_read_only(f.f, 1), 0);
  ASSERT_EQ(hfz_get_mode(f.f, &mode), 0);
  EXPECT_EQ(mode & 0222, 0222);
  EXPECT_EQ(hfz_make_file_hidden(f.f), 1);  // only names beginning with '.'
  int64_t size = 0;
  EXPECT_EQ(hfz_get_file_size(f.f, &size), 0);
  EXPECT_EQ(size, 1);
  double bytes = 0;
  EXPECT_EQ(hfz_get_free_space(f.f, &bytes), 0);
  EXPECT_GT(bytes, 0.0);
  {
    ReportCapture reports;
    EXPECT_EQ(hfz_make_file_read_only(nullptr, 1), HFZ_E_NOT_VALID);
    EXPECT_TRUE(reports.saw("Fake Hfz used for input."));
  }

  // The dialogs' manager supplies parents first.
  auto parent_hook = [](VykFile*, VykFile*) { return int(HFZ_E_ROOT_DIR); };
  // The hook answers HFZ_E_ROOT_DIR for every object. An ordinary directory would not give that,
  // so seeing it shows that the hook was asked before the path.
  hfz_register_ui_mgr(nullptr, nullptr, nullptr, parent_hook);
  Freer d{hfz_new_dir_from_path(t.path().c_str())};
  Freer p{nullptr};
  ASSERT_EQ(hfz_alloc_vyk_file(&p.f), 0);
  EXPECT_EQ(hfz_make_parent(d.f, p.f), HFZ_E_ROOT_DIR);
  {
    ReportCapture reports;
    hfz_register_ui_mgr(nullptr, nullptr, nullptr, parent_hook);
    EXPECT_TRUE(reports.saw("tried to register multiple ui mgrs"));
  }
  // The registration outlives the test unless it is taken back, and later calls of hfz_make_parent
  // would still go to the hook. Passing nulls clears it, and the next line gets a real parent
  // again.
  hfz_register_ui_mgr(nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(hfz_make_parent(d.f, p.f), 0);
}

TEST(HfzForwarding, StreamsOfAnInnerObject) {
  TempDir t;
  write_file(t / "inner.txt", "first line\nsecond\n");
  Freer first{nullptr};
  ASSERT_EQ(hfz_alloc_vyk_file(&first.f), 0);
  ASSERT_EQ(hfz_register_forwarding_location(HfzList), 1);
  // Kept as a plain pointer because the outer object takes it over. A Freer here would free it a
  // second time after hfz_close_and_free(&outer).
  VykFile* in = hfz_open_path((t / "inner.txt").c_str(), "r", 0);
  ASSERT_NE(in, nullptr);
  VykFile* outer = nullptr;
  ASSERT_EQ(hfz_alloc_vyk_file(&outer), 0);
  // The outer object is wired by hand: the location selects forwarding, the handle holds the inner
  // object and the flag marks it as open. Reads, positions and rewinds on outer then act on the
  // inner stream.
  outer->location = HfzList;
  outer->type = HFZ_TYPE_NONE;
  outer->handle = in;
  outer->flags |= HFZ_FLAG_OPEN;
  char line[32];
  int n = 0;
  EXPECT_EQ(hfz_fgets(outer, sizeof line, &n, line), 0);
  EXPECT_STREQ(line, "first line\n");
  int64_t at = 0;
  EXPECT_EQ(hfz_get_file_position(outer, &at), 0);
  // "first line" is 10 characters and the newline makes 11.
  EXPECT_EQ(at, 11);
  EXPECT_EQ(hfz_rewind(outer), 0);
  EXPECT_EQ(hfz_read_file(outer, 5, &n, line), 0);
  // The string is built from the count, as line still holds text from the earlier read beyond
  // these five bytes.
  EXPECT_EQ(std::string(line, n), "first");
  EXPECT_EQ(hfz_close_and_free(&outer), 0);  // frees the inner object too
}
