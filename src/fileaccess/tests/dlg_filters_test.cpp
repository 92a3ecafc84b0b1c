// Dialog name and version filters, listings of typed files, version
// operations and path helpers.
#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "basictk/baselib/ziz_text.h"
#include "coretools/chunk_array.h"
#include "basictk/ctmemmgr/xar.h"
#include "coretools/wstr.h"
#include "fileaccess/dlg_filters.h"
#include "fileaccess/ftype.h"
#include "fileaccess/hfz_io.h"
#include "fileaccess/tests/hfz_std_test_util.h"
#include "basictk/baselib/wchar16.h"

namespace {

// The string is a temporary that lives to the end of the full expression, so W(...).c_str() may be
// passed to a call but must not be kept in a pointer.
std::u16string W(const std::string& s) { return wchar16_from_narrow(s.c_str()); }
std::string N(const wchar16* w) { return wchar16_to_narrow(w); }

// Entries made in the arena, in the given order.
std::vector<vyk_dirent*> entries_of(const std::vector<std::string>& names) {
  // The arena is emptied first, so entries from an earlier call must not be used after this one. A
  // test can hold one such list at a time.
  vyk_dirent_release_all();
  std::vector<vyk_dirent*> out;
  for (const std::string& n : names) out.push_back(vyk_dirent_new(n.c_str()));
  return out;
}

std::vector<std::string> names_of(vyk_dirent** entries, int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back(entries[i]->name);
  return out;
}

int type_with_extension(const char* ext) { return obj_type_from_extension_cached(ext); }

}  // namespace

TEST(ListingNameMatches, PatternsAndVersionChoice) {
  struct Case {
    const char* name;
    const char* pattern;
    // A positive choice must equal the version suffix. With 0 or -1 any suffix passes; picking the
    // highest version is left to listing_version_filter.
    int choice;
    int match;
  };
  // The pattern "*" takes a name without looking at its version, as the last row shows with choice
  // 5. The entries "." and ".." are refused even then.
  const Case kCases[] = {
      {"a.prt.2", "*.prt*", 3, 0},  // only version 3 wanted
      {"a.prt.3", "*.prt*", 3, 1},
      {"a.prt", "*.prt*", 3, 0},    // no suffix: version 0
      {"A.PRT.7", "*.prt*", -1, 1}, // compared in lower case
      {"a.prt.7", "*.PRT*", 0, 1},  // and the pattern lower-cased
      {"a.asm", "*.prt*", -1, 0},
      {".", "*", -1, 0},
      {"..", "*.prt*", -1, 0},
      {"anything", "*", 5, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.name) + " / " + c.pattern);
    // The choice is handed over by address, in the form of an untyped filter argument.
    EXPECT_EQ(listing_name_matches(nullptr, W(c.name).c_str(), W(c.pattern).c_str(), &c.choice),
              c.match);
  }
}

TEST(StarPatternMatch, PiecesInOrder) {
  struct Case {
    const char* name;
    const char* pattern;
    // Pieces between stars must appear in order and may not overlap: "a*a" takes "aXa" but not
    // "a", whose single letter cannot serve both ends. Letter case counts here, unlike in
    // listing_name_matches.
    int match;
  } kCases[] = {
      {"abcdef", "*", 1},     {"abcdef", "abc*", 1},   {"abcdef", "*def", 1},
      {"abcdef", "a*c*f", 1}, {"abcdef", "b*", 0},     {"abcdef", "*c*b*", 0},
      {"abcdef", "*abc", 0},  {"ABC", "abc", 0},       {"abc", "abc", 1},
      {"aXa", "a*a", 1},      {"a", "a*a", 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.name) + " / " + c.pattern);
    EXPECT_EQ(star_pattern_match(W(c.name).c_str(), W(c.pattern).c_str()), c.match);
  }
}

TEST(ListingVersionFilter, HighestOnlyOrOneVersion) {
  std::vector<vyk_dirent*> e = entries_of({"a.prt.1", "a.prt.2", "b.prt.1", "c.prt", "c.prt.4"});
  // Choice 0 keeps one entry for each base name, the one with the highest version. The bare c.prt
  // counts as version 0 and loses to c.prt.4, while b.prt.1 stays as the only one of its name.
  ListingVersionFilter highest{0, nullptr};
  // The filter moves the kept entries to the front of the array it is given, so each case works on
  // a fresh copy of the full list.
  std::vector<vyk_dirent*> copy = e;
  int n = listing_version_filter(nullptr, copy.data(), &highest, static_cast<int>(copy.size()));
  EXPECT_EQ(names_of(copy.data(), n), (std::vector<std::string>{"a.prt.2", "b.prt.1", "c.prt.4"}));

  // Only an exact version 1 stays. The whole c group goes, since its versions are 0 and 4.
  ListingVersionFilter one{1, nullptr};
  copy = e;
  n = listing_version_filter(nullptr, copy.data(), &one, static_cast<int>(copy.size()));
  EXPECT_EQ(names_of(copy.data(), n), (std::vector<std::string>{"a.prt.1", "b.prt.1"}));

  ListingVersionFilter all{-1, nullptr};
  copy = e;
  EXPECT_EQ(listing_version_filter(nullptr, copy.data(), &all, 5), 5);
}

TEST(ListFilesOfTypes, PatternListNeverDirectories) {
  int prt = type_with_extension("prt");
  int asm_type = type_with_extension("asm");
  ASSERT_GE(prt, 0);
  ASSERT_GE(asm_type, 0);
  TempDir dir;
  // The upper-case d.PRT.1 must be found as a prt file and keep its spelling, while c.drw.1
  // matches neither wanted type.
  for (const char* n : {"a.prt.1", "a.prt.2", "b.asm.1", "c.drw.1", "d.PRT.1"}) write_file(dir / n, "");
  // The name fits the prt pattern, so only a look at the disk can tell that this is a directory.
  mkdir((dir / "sub.prt.1").c_str(), 0700);
  int types[] = {prt, asm_type};
  ListingVersionFilter filter{0, nullptr};
  // The return value is just the number of names. The names themselves are left in filter.result
  // and are read from there by index.
  int n = list_files_of_types(W(dir.path()).c_str(), types, 2, &filter);
  ASSERT_EQ(n, 3);
  std::vector<std::string> names;
  for (int i = 0; i < n; ++i)
    names.push_back(N(static_cast<wchar16*>(har_locate(&filter.result, i, nullptr, nullptr))));
  EXPECT_EQ(names, (std::vector<std::string>{"a.prt.2", "b.asm.1", "d.PRT.1"}));

  ListingVersionFilter missing{-1, nullptr};
  // A directory that does not exist gives an empty listing and not a negative error code.
  EXPECT_EQ(list_files_of_types(W(dir / "none").c_str(), types, 2, &missing), 0);
}

TEST(ListingDirectories, SplitDropAndRemove) {
  TempDir dir;
  mkdir((dir / "d1").c_str(), 0700);
  write_file(dir / "f1", "");
  // An entry holds only a name, so the split has to look each one up in the directory. The name zz
  // does not exist there and is counted as a file.
  std::vector<vyk_dirent*> e = entries_of({"d1", "f1", "zz"});
  std::u16string d = W(dir.path());
  vyk_dirent** files = nullptr;
  vyk_dirent** dirs = nullptr;
  int nf = 0, nd = 0;
  listing_split_files_dirs(e.data(), 3, 0, nullptr, d.c_str(), &files, &nf, &dirs, &nd);
  EXPECT_EQ(names_of(dirs, nd), (std::vector<std::string>{"d1"}));
  EXPECT_EQ(names_of(files, nf), (std::vector<std::string>{"f1", "zz"}));
  // Both conditions must hold: the name fits the pattern, with case ignored, and it is a directory
  // on disk. The next line fails on the second one.
  EXPECT_EQ(subdir_name_matches(d.c_str(), u"d1", u"D*"), 1);
  EXPECT_EQ(subdir_name_matches(d.c_str(), u"f1", u"*"), 0);
  // The array is closed up in place, leaving f1 and zz in the first two slots. Slots past the
  // returned count must not be read.
  EXPECT_EQ(listing_drop_directories(e.data(), 3, 0, nullptr, d.c_str()), 2);
  EXPECT_EQ(names_of(e.data(), 2), (std::vector<std::string>{"f1", "zz"}));
  // Indexes refer to the array as it stands now, after d1 was dropped, so 0 means f1 and zz moves
  // to the front.
  int drop[] = {0};
  EXPECT_EQ(listing_remove_indexes(e.data(), 2, drop, 1), 1);
  EXPECT_STREQ(e[0]->name, "zz");
}

TEST(VersionNames, SuffixesAndNextVersions) {
  // The answer is the index of the dot before the version digits. Without a suffix it is the
  // length of the name: 5 for "a.prt", and 3 for "a12", whose digits follow no dot.
  EXPECT_EQ(version_suffix_position(u"a.prt.12"), 5);
  EXPECT_EQ(version_suffix_position(u"a.prt"), 5);
  EXPECT_EQ(version_suffix_position(u"a12"), 3);
  wchar16 out[HFZ_PATH_MAX];
  // Version 0 does not give a bare name here: the first version, 1, is written instead.
  EXPECT_EQ(name_with_version(u"a.prt", 0, out), 1);
  EXPECT_EQ(N(out), "a.prt.1");
  EXPECT_EQ(name_with_version(u"a.prt", 7, out), 1);
  EXPECT_EQ(N(out), "a.prt.7");

  TempDir dir;
  write_file(dir / "m.prt.1", "");
  write_file(dir / "m.prt.4", "");
  std::u16string name = W(dir / "m.prt.1");
  wchar16 buf[HFZ_PATH_MAX];
  wstr_copy(buf, name.c_str());
  // The new number comes from the disk and not from the name: the buffer says 1, the highest file
  // is 4, so the result is 5. The buffer is changed in place and needs room for a longer suffix.
  EXPECT_EQ(name_set_next_version(buf), 1);
  EXPECT_EQ(N(buf), dir / "m.prt.5");
  EXPECT_EQ(N(highest_version_path(W(dir / "m.prt").c_str(), nullptr)), dir / "m.prt.4");
  EXPECT_EQ(N(next_version_path(W(dir / "m.prt").c_str(), nullptr)), dir / "m.prt.5");
  // With no file of that name on disk the answer is still a path, the one for version 1, so a
  // result does not prove that the file exists.
  EXPECT_EQ(N(highest_version_path(W(dir / "n.prt").c_str(), nullptr)), dir / "n.prt.1");
  // The extension given as second argument takes the place of the one in the path: m.x is looked
  // up as m.prt.
  EXPECT_EQ(N(highest_version_path(W(dir / "m.x").c_str(), u"prt")), dir / "m.prt.4");
}

TEST(VersionFiles, PurgeKeepsTheHighestUnderTheBaseName) {
  TempDir dir;
  write_file(dir / "p.prt", "v0");
  write_file(dir / "p.prt.2", "v2");
  write_file(dir / "p.prt.9", "v9");
  write_file(dir / "tmp1", "unrelated");  // never touched by a temporary name
  EXPECT_EQ(purge_old_versions(W(dir / "p.prt").c_str(), nullptr), 1);
  EXPECT_FALSE(exists(dir / "p.prt.2"));
  EXPECT_FALSE(exists(dir / "p.prt.9"));
  // The text tells which file survived: the content of version 9 now stands under the bare name,
  // in place of the old v0 file.
  EXPECT_EQ(read_file(dir / "p.prt"), "v9");
  EXPECT_EQ(read_file(dir / "tmp1"), "unrelated");
  EXPECT_EQ(purge_old_versions(W(dir / "p.prt").c_str(), nullptr), 1);  // nothing left to purge

  write_file(dir / "q.prt.1", "");
  write_file(dir / "q.prt.3", "");
  EXPECT_EQ(delete_all_versions(W(dir / "q.prt").c_str(), nullptr), 1);
  EXPECT_FALSE(exists(dir / "q.prt.1"));
  EXPECT_FALSE(exists(dir / "q.prt.3"));
}

TEST(DialogPaths, LowerNameKeepDirectoryAndLongLines) {
  wchar16 out[HFZ_PATH_MAX];
  // Only the last component is lowered. The directories keep their case, because on a
  // case-sensitive file system a changed one would name another place.
  path_lower_name_ext(u"/Some/Dir/NAME.PRT", out);
  EXPECT_EQ(N(out), "/Some/Dir/name.prt");
  wchar16 path[HFZ_PATH_MAX];
  wstr_copy(path, u"/Some/Dir/NAME.PRT");
  // Works in place and keeps the final slash, so a file name can be appended directly.
  path_keep_directory(path);
  EXPECT_EQ(N(path), "/Some/Dir/");

  TempDir dir;
  std::string long_line(300, 'x');
  write_file(dir / "lines.txt", long_line + "\nshort\nlast");
  VykFile* f = hfz_open_path((dir / "lines.txt").c_str(), "r", 4);
  ASSERT_NE(f, nullptr);
  // The pointer starts null and is passed by address: the reader makes the array itself and fits
  // it to the line. The same pointer serves each call and is freed once at the end.
  wchar16* line = nullptr;
  EXPECT_EQ(read_line_wide_array(f, &line), 0);
  EXPECT_EQ(N(line), long_line);
  EXPECT_EQ(read_line_wide_array(f, &line), 0);
  EXPECT_EQ(N(line), "short");
  EXPECT_EQ(read_line_wide_array(f, &line), 0);  // the end after some text
  EXPECT_EQ(N(line), "last");
  // The last line has no newline and is still returned with 0. The quit code comes only when a
  // call finds no text left.
  EXPECT_EQ(read_line_wide_array(f, &line), HFZ_E_QUIT);
  XAR_FREE(&line);
  hfz_close_and_free(&f);
}

TEST(ReaderPreset, FlagGatesTheBlock) {
  intptr_t* block = nullptr;
  // This relies on the flag being off when the test starts.
  EXPECT_EQ(reader_preset_get(&block), 0);
  EXPECT_EQ(block, nullptr);
  intptr_t words[READER_PRESET_WORDS] = {1, 2, 3, 4, 5, 6, 7, 8};
  reader_preset_fill(words);
  // The block is filled before the flag is raised, so a reader that sees the flag finds complete
  // words.
  reader_preset_enable(1);
  EXPECT_EQ(reader_preset_get(&block), 1);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block[2], 3);
  // The flag is shared beyond this test, so it is lowered again for whatever runs next.
  reader_preset_enable(0);
  int x = 0;
  reader_extra_set(&x);
  EXPECT_EQ(reader_extra_get(), &x);
  // The stored pointer refers to the local x and must be cleared before x goes out of scope.
  reader_extra_set(nullptr);
}

TEST(ResolveOpenPath, NamedOrHighestVersion) {
  int prt = type_with_extension("prt");
  TempDir dir;
  write_file(dir / "r.prt.2", "");
  write_file(dir / "r.prt.5", "");
  write_file(dir / "s.prt", "");
  write_file(dir / "ro.prt", "");
  chmod((dir / "ro.prt").c_str(), 0444);
  struct Case {
    std::string path;
    int writing;
    int answer;
    std::string out;
  };
  // A bare path takes the highest version, and a named version must exist: r.prt.9 is not replaced
  // by 5. Root may write a file of mode 0444, so the last row expects success when the tests run
  // as root and a refusal otherwise.
  const Case kCases[] = {
      {dir / "r.prt", 0, 0, dir / "r.prt.5"},
      {dir / "r", 0, 0, dir / "r.prt.5"},  // the type's extension is added
      {dir / "r.prt.2", 0, 0, dir / "r.prt.2"},
      {dir / "r.prt.9", 0, RESOLVE_NOT_FOUND, ""},
      {dir / "s.prt.1", 0, 0, dir / "s.prt"},  // a missing version 1 falls back to 0
      {dir / "s.prt", 0, 0, dir / "s.prt"},    // an unversioned file stays unversioned
      {dir / "none.prt", 0, RESOLVE_NOT_FOUND, ""},
      {dir / "ro.prt", 1, geteuid() == 0 ? 0 : RESOLVE_NOT_WRITABLE, geteuid() == 0 ? dir / "ro.prt" : ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    // Cleared for each row, so the rows that fail can be compared with an empty path.
    wchar16 out[HFZ_PATH_MAX] = {};
    EXPECT_EQ(resolve_open_path(W(c.path).c_str(), prt, c.writing, out, nullptr), c.answer);
    EXPECT_EQ(N(out), c.out);
  }
}
