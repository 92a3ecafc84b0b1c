// File-system call wrappers and the versioned rename.
#include "fileaccess/hfz_wrap.h"

#include <gtest/gtest.h>

#include <string>

#include "fileaccess/hfz_dircache.h"
#include "fileaccess/hfz_int.h"
#include "fileaccess/hfz_io.h"
#include "fileaccess/hfz_loc.h"
#include "fileaccess/hfz_path.h"
#include "hfz_std_test_util.h"

namespace {

// Copies each byte into one 16-bit unit, which is correct for ASCII names only.
std::u16string u16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// File_rename answers 1 when it renamed and 0 when it did not. A source ending in .* takes every
// version and keeps each number: a.drw.2 becomes b.drw.2, and a plain a.drw becomes b.drw.1. A
// version on the target is then ignored, so b.drw.7 still gives b.drw.1.
TEST(FileRename, EveryVersionOrOneFile) {
  struct Case {
    const char* name;
    std::vector<std::string> present;
    const char* from;
    const char* to;
    int answer;
    std::vector<std::string> after;
  } const kCases[] = {
      {"all versions", {"a.drw.1", "a.drw.2", "a.drw.3"}, "a.drw.*", "b.drw", 1,
       {"b.drw.1", "b.drw.2", "b.drw.3"}},
      {"unversioned stands in for 1", {"a.drw", "a.drw.2"}, "a.drw.*", "b.drw", 1,
       {"b.drw.1", "b.drw.2"}},
      {"target with a version part", {"a.drw.1"}, "a.drw.*", "b.drw.7", 1, {"b.drw.1"}},
      {"one file", {"a.drw.4"}, "a.drw.4", "c.drw", 1, {"c.drw"}},
      {"nothing to rename", {}, "a.drw.*", "b.drw", 0, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // Dots in the directory do not count as version dots.
    std::string base = dir / "v1.2.dir/";
    mkdir(base.c_str(), 0755);
    for (const std::string& p : c.present) write_file(base + p, p);
    // The temporary strings live until the end of the full expression, so the pointers stay valid
    // throughout the call.
    EXPECT_EQ(File_rename(reinterpret_cast<const wchar16*>(u16(base + c.from).c_str()),
                          reinterpret_cast<const wchar16*>(u16(base + c.to).c_str())),
              c.answer);
    for (const std::string& p : c.after) EXPECT_TRUE(exists(base + p)) << p;
    for (const std::string& p : c.present) EXPECT_FALSE(c.answer == 1 && exists(base + p)) << p;
  }
}

TEST(FileRename, VersionDotAndLongNames) {
  struct Case {
    const char* name;
    // Counted from the start of the whole path. In d.1/e.2/a.prt.12 the directories take 8
    // characters and a.prt another 5, so the dot is at 13.
    int at;  // -1 none
  } const kCases[] = {
      {"a.prt.3", 5}, {"dir.x/a.prt", -1}, {"d.1/e.2/a.prt.12", 13}, {".hidden.prt.2", 11},
      {"noext", -1},
  };
  for (const Case& c : kCases) {
    std::u16string w = u16(c.name);
    const wchar16* text = reinterpret_cast<const wchar16*>(w.c_str());
    // The result points into the text passed in, so w has to outlive it.
    const wchar16* dot = file_version_dot(text);
    EXPECT_EQ(dot == nullptr ? -1 : static_cast<int>(dot - text), c.at) << c.name;
  }
  // A name of 300 characters is refused as a whole. The message goes to standard output, which is
  // why that is captured around the call.
  std::u16string long_name(300, u'x');
  testing::internal::CaptureStdout();
  EXPECT_EQ(File_rename(reinterpret_cast<const wchar16*>(long_name.c_str()), u"b"), 0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("File_rename: invalid filenames"),
            std::string::npos);
}

// Two conventions meet here: move_file_ex_tracked and copy_file_tracked answer 1 for success,
// while the ntlangwrap calls that create, move, remove and delete answer 0 for success and 1 for
// failure.
TEST(TrackedWrappers, MovesCopiesAndDirectories) {
  TempDir dir;
  write_file(dir / "a", "A");
  write_file(dir / "b", "B");
  EXPECT_EQ(move_file_ex_tracked((dir / "a").c_str(), (dir / "b").c_str(), 0), 0);
  EXPECT_EQ(read_file(dir / "b"), "B");
  EXPECT_EQ(move_file_ex_tracked((dir / "a").c_str(), (dir / "b").c_str(), HFZ_MOVE_REPLACE_EXISTING), 1);
  EXPECT_EQ(read_file(dir / "b"), "A");
  EXPECT_FALSE(exists(dir / "a"));
  // With 1 as the last argument an existing target is not overwritten, so the same call succeeds
  // once and then fails.
  EXPECT_EQ(copy_file_tracked((dir / "b").c_str(), (dir / "c").c_str(), 1), 1);
  EXPECT_EQ(copy_file_tracked((dir / "b").c_str(), (dir / "c").c_str(), 1), 0);
  EXPECT_EQ(read_file(dir / "c"), "A");
  EXPECT_EQ(ntlangwrap_create_dir((dir / "d").c_str()), 0);
  EXPECT_EQ(ntlangwrap_create_dir((dir / "d").c_str()), 1);
  EXPECT_EQ(ntlangwrap_move_file((dir / "d").c_str(), (dir / "e").c_str(), 0), 0);
  EXPECT_EQ(ntlangwrap_remove_dir((dir / "e").c_str()), 0);
  EXPECT_EQ(ntlangwrap_remove_dir((dir / "e").c_str()), 1);
  EXPECT_EQ(ntlangwrap_DeleteFile((dir / "c").c_str()), 0);
  EXPECT_EQ(ntlangwrap_DeleteFile((dir / "c").c_str()), 1);
  EXPECT_EQ(ntlangwrap_get_action(), 1);
}

TEST(TrackedWrappers, StatKeepsTheRoot) {
  TempDir dir;
  std::string text = dir.path();  // ends in '/'
  struct stat st;
  // The call removes the trailing slash in the caller's own buffer, so it needs a writable copy
  // with a terminator. For "/" alone the slash must stay, or the path would be empty.
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back('\0');
  EXPECT_EQ(ntlangwrap_stat(buffer.data(), &st), 0);
  EXPECT_EQ(std::string(buffer.data()), text.substr(0, text.size() - 1));
  char root[] = "/";
  EXPECT_EQ(ntlangwrap_stat(root, &st), 0);
  EXPECT_STREQ(root, "/");
}

// Reading leaves a cached listing alone; writing and appending drop it.
TEST(TrackedWrappers, WriteOpensDropTheCachedListing) {
  TempDir dir;
  write_file(dir / "f", "x");
  const char* const kModes[] = {"r", "w", "a"};
  for (const char* mode : kModes) {
    SCOPED_TRACE(mode);
    // Each pass starts from the same directory time, whatever the pass before did.
    set_mtime_at(dir.path(), 1700000000);
    VykFile* d = hfz_new_dir_from_path(dir.path().c_str());
    d->type = HFZ_TYPE_DIRECTORY;
    // Opening the directory puts its listing into the cache, and closing the object leaves it
    // there.
    ASSERT_EQ(hfz_dir_open(d), 0);
    hfz_close(d);
    char text[HFZ_PATH_MAX];
    hfz_get_location_string(d, text, nullptr);
    // The file exists already, so opening it for writing adds no directory entry and does not
    // alter the directory's time. The listing must therefore be dropped by the wrapper itself.
    FILE* fp = fopen_tracked((dir / "f").c_str(), mode);
    ASSERT_NE(fp, nullptr);
    std::fclose(fp);
    int position = -1;
    EXPECT_EQ(hfz_dir_from_cache(text, nullptr, &position, 1, nullptr, 0), mode[0] == 'r' ? 1 : 0);
    // Removes the listing that the "r" pass leaves behind, so the next pass cannot find an old
    // one.
    hfz_dir_cache_nuke(text);
    hfz_free_vyk_file(&d);
  }
}

}  // namespace
