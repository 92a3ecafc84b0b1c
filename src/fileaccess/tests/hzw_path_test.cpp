// Portable paths, file information, directories and file operations.
#include "fileaccess/hzw_path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "basictk/ctmemmgr/xar.h"
#include "fileaccess/hzw_file.h"
#include "testsupport/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// The internal form uses | between parts. The conversion stops at the first blank or tab and
// answers 0, with everything from there on left as it was: in "/opt/My Files\x" the backslash
// stays.
TEST(HzwPaths, ToInternalForm) {
  struct Case {
    const char* name;
    const char* in;
    int answer;
    const char* out;
  } const kCases[] = {
      {"mixed separators, trailing dropped", "/a\\b/c/", 1, "|a|b|c"},
      {"root alone becomes empty", "/", 1, ""},
      {"stops at a blank", "/opt/My Files\\x", 0, "|opt|My Files\\x"},
      {"stops at a tab", "a/b\tc/d", 0, "a|b\tc/d"},
      {"plain name", "name", 1, "name"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    char buffer[HZW_PATH_ROOM];
    // The conversion works in place, so the literal is copied into a writable buffer.
    std::strcpy(buffer, c.in);
    EXPECT_EQ(hzw_path_to_internal(buffer), c.answer);
    EXPECT_STREQ(buffer, c.out);
  }
  char buffer[] = "|a|b\\c/d";
  // On the way back, | and backslash both become a slash.
  hzw_path_from_internal(buffer, 3);
  EXPECT_STREQ(buffer, "/a/b/c/d");
}

TEST(HzwPaths, SplitJoinAndBaseName) {
  struct Case {
    const char* name;
    const char* path;
    int answer;
    const char* dir;
    const char* base;
  } const kCases[] = {
      {"under the root", "|a", HZW_SUCCESS, "|", "a"},
      {"nested", "|x|y|z.drw", HZW_SUCCESS, "|x|y", "z.drw"},
      {"slashes count", "rel/dir/n", HZW_SUCCESS, "rel|dir", "n"},
      {"plain name", "file.prt", HZW_SUCCESS, "", "file.prt"},
      {"root alone", "|", HZW_ROOT_NO_PARENT, "untouched", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The marker text shows that the root, which has no parent, leaves the directory output alone.
    char dir[HZW_PATH_ROOM] = "untouched", name[HZW_PATH_ROOM] = "";
    EXPECT_EQ(hzw_split_path(c.path, dir, name), c.answer);
    std::string d = dir;
    // Brings either separator to one form, so the table does not depend on which one the call
    // writes.
    std::replace(d.begin(), d.end(), '/', '|');
    EXPECT_EQ(d, c.dir);
    EXPECT_STREQ(name, c.base);
  }
  char dir[HZW_PATH_ROOM], cwd[HZW_PATH_ROOM];
  ASSERT_EQ(hzw_getcwd(cwd), HZW_SUCCESS);
  // For a plain name this variant gives the working directory, where hzw_split_path gives an empty
  // one. The name output may be null.
  EXPECT_EQ(hzw_split_path_cwd("file.prt", dir, nullptr), HZW_SUCCESS);
  EXPECT_STREQ(dir, cwd);
  EXPECT_EQ(cwd[0], '|');

  EXPECT_EQ(hzw_base_name(""), nullptr);
  EXPECT_STREQ(hzw_base_name("|a|b.c"), "b.c");
  EXPECT_STREQ(hzw_base_name("b"), "b");

  char out[HZW_PATH_ROOM];
  // A separator already at the end is not doubled. A null or empty part, as in the next two calls,
  // adds neither text nor separator.
  EXPECT_EQ(hzw_cat_path("a|", "b", out), 1);
  EXPECT_STREQ(out, "a|b");
  EXPECT_EQ(hzw_cat_path(nullptr, "b", out), 1);
  EXPECT_STREQ(out, "b");
  EXPECT_EQ(hzw_cat_path("a", "", out), 1);
  EXPECT_STREQ(out, "a");
  std::string big(200, 'p');
  // Two parts of 200 characters and a separator need 401, which does not fit. The output is then
  // emptied rather than cut, since a cut path could name another file.
  EXPECT_EQ(hzw_cat_path(big.c_str(), big.c_str(), out), 0);
  EXPECT_STREQ(out, "");
}

TEST(HzwPaths, AbsoluteFullAndParent) {
  char path[HZW_PATH_ROOM] = "/usr/lib/";
  EXPECT_EQ(hzw_abs_path(path), 1);
  EXPECT_STREQ(path, "|usr|lib");
  std::strcpy(path, "c:\\rel");
  EXPECT_EQ(hzw_abs_path(path), 0) << "no drive letters here";

  char out[HZW_PATH_ROOM], cwd[HZW_PATH_ROOM];
  ASSERT_EQ(hzw_getcwd(cwd), HZW_SUCCESS);
  std::strcpy(path, "sub/x");
  // A relative path is appended to the working directory, while an absolute one is only brought
  // into internal form.
  ASSERT_EQ(hzw_full_path(path, out), HZW_SUCCESS);
  EXPECT_EQ(std::string(out), std::string(cwd) + "|sub|x");
  std::strcpy(path, "/abs/y");
  ASSERT_EQ(hzw_full_path(path, out), HZW_SUCCESS);
  EXPECT_STREQ(out, "|abs|y");

  // The comparison goes by whole parts: a|b is above a|b|c but not above a|bc, although the text
  // begins the same. Separators may be mixed, and a path counts as its own parent with nothing
  // left over.
  struct Case {
    const char* name;
    const char* child;
    const char* parent;
    int answer;
    const char* rest;
  } const kCases[] = {
      {"directory above", "a|b|c", "a|b", 1, "c"},
      {"longer name is no child", "a|bc", "a|b", 0, nullptr},
      {"equal", "a|b", "a/b/", 1, ""},
      {"empty parent", "a|b", "", 1, "a|b"},
      {"shorter child", "a", "a|b", 0, nullptr},
      {"blank inside still compares", "|my docs|x", "/my docs", 1, "x"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    char child[HZW_PATH_ROOM], parent[HZW_PATH_ROOM];
    std::strcpy(child, c.child);
    std::strcpy(parent, c.parent);
    // Starts at a marker so that a negative answer can be seen to set it to null rather than leave
    // it.
    const char* rest = "unset";
    EXPECT_EQ(hzw_is_parent_path(child, parent, &rest), c.answer);
    if (c.rest)
      EXPECT_STREQ(rest, c.rest);
    else
      EXPECT_EQ(rest, nullptr);
  }
  char empty[1] = "";
  EXPECT_EQ(hzw_is_parent_path(empty, nullptr, nullptr), 0);
}

TEST(HzwPaths, OverlongPathsBecomeEmpty) {
  std::string long_path = "/" + std::string(300, 'q');
  HzwStat s;
  EXPECT_NE(hzw_stat(long_path.c_str(), &s), HZW_SUCCESS);
  char dir[HZW_PATH_ROOM], name[HZW_PATH_ROOM];
  // The split succeeds but yields an empty name. The 301 characters are treated as no path at all,
  // not shortened to something that might exist.
  EXPECT_EQ(hzw_split_path(long_path.c_str(), dir, name), HZW_SUCCESS);
  EXPECT_STREQ(name, "");
}

class HzwFiles : public testing::Test {
 protected:
  void SetUp() override {
  }
  std::string p(const std::string& rel) const { return dir_ + "/" + rel; }
  // Makes the missing directories first, so a test can name a nested file directly. The temporary
  // stream is closed at the end of the statement.
  void write(const std::string& rel, const std::string& text) const {
    fs::create_directories(fs::path(p(rel)).parent_path());
    std::ofstream(p(rel), std::ios::binary) << text;
  }
  // Must stay before dir_, which is initialized from it.
  testsupport::ScratchDir scratch_{"hzw_path"};
  const std::string dir_ = scratch_.path();
};

TEST_F(HzwFiles, StatDoesNotFollowLinks) {
  write("f.txt", "12345");
  fs::create_directory(p("d"));
  // The link points to a directory, yet it is reported as a link and not as a directory, because
  // the entry itself is examined and not its target.
  fs::create_symlink(p("d"), p("link"));
  HzwStat s;
  ASSERT_EQ(hzw_stat(p("f.txt").c_str(), &s), HZW_SUCCESS);
  EXPECT_EQ(s.is_dir, 0);
  EXPECT_EQ(s.size, 5);
  // The owner's permission bits lie six places up in the mode word, and this process owns the file
  // it has just written.
  EXPECT_EQ(s.class_shift, 6);
  EXPECT_EQ(s.readable, 1);
  EXPECT_EQ(hzw_is_dir(p("d").c_str()), 1);
  EXPECT_EQ(hzw_is_link(p("link").c_str()), 1);
  EXPECT_EQ(hzw_is_dir(p("link").c_str()), 0);
  EXPECT_EQ(hzw_stat(p("missing").c_str(), &s), HZW_NO_ENTRY);
  int64_t size = 0;
  EXPECT_EQ(hzw_file_size(p("f.txt").c_str(), &size), HZW_SUCCESS);
  EXPECT_EQ(size, 5);
  ASSERT_EQ(hzw_utime(p("f.txt").c_str(), 1000000000), HZW_SUCCESS);
  ASSERT_EQ(hzw_stat(p("f.txt").c_str(), &s), HZW_SUCCESS);
  EXPECT_EQ(s.mtime, 1000000000);
}

TEST_F(HzwFiles, DirectoryReadingSkipsOnlyDotEntries) {
  write("r/.hidden", "");
  write("r/a.prt", "");
  write("r/b.asm", "");
  char** names = nullptr;
  ASSERT_EQ(hzw_list_dir(p("r").c_str(), nullptr, &names), HZW_SUCCESS);
  // The names are copied into strings before the list is freed, because the array holds only
  // pointers to them.
  std::vector<std::string> all(names, names + XAR_COUNT(&names));
  hzw_free_names(&names);
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, (std::vector<std::string>{".hidden", "a.prt", "b.asm"}));
  ASSERT_EQ(hzw_list_dir(p("r").c_str(), "*.prt", &names), HZW_SUCCESS);
  ASSERT_EQ(XAR_COUNT(&names), 1);
  EXPECT_STREQ(names[0], "a.prt");
  hzw_free_names(&names);
  EXPECT_EQ(hzw_list_dir(p("none").c_str(), nullptr, &names), HZW_NO_ENTRY);
  EXPECT_EQ(names, nullptr);
  HzwDir* d = nullptr;
  // A plain file cannot be opened as a directory, and the answer is the same as for a missing one.
  EXPECT_EQ(hzw_opendir(p("r/a.prt").c_str(), &d), HZW_NO_ENTRY);
  EXPECT_EQ(d, nullptr);
}

TEST_F(HzwFiles, MakeAndRemoveDirectories) {
  std::string deep = p("x/y/z");
  fs::create_directory(p("x"));
  // x exists but x/y does not, so z has no directory to go into.
  EXPECT_EQ(hzw_make_dir(deep.c_str(), 0, 0), HZW_NO_ENTRY) << "no parents asked for";
  EXPECT_EQ(hzw_make_dir(deep.c_str(), 1, 1), HZW_SUCCESS);
  EXPECT_TRUE(fs::is_directory(deep));
  EXPECT_EQ(hzw_make_dir(deep.c_str(), 1, 0), HZW_SUCCESS) << "exists";
  write("plain", "x");
  EXPECT_EQ(hzw_make_dir(p("plain").c_str(), 1, 0), HZW_NOT_DIR);

  EXPECT_EQ(hzw_remove_dir(p("gone").c_str(), 0, 0), HZW_SUCCESS);
  // With 1 as the second argument a missing directory is an error, with 0 it is not.
  // hzw_remove_file below succeeds on a missing file with 1, so its flag must not be read the same
  // way.
  EXPECT_EQ(hzw_remove_dir(p("gone").c_str(), 1, 0), HZW_NO_ENTRY);
  EXPECT_EQ(hzw_remove_file(p("gone.txt").c_str(), 1), HZW_SUCCESS);

  // A recursive removal takes a link inside the tree as itself.
  write("outside/keep.txt", "keep");
  write("x/y/z/f.txt", "f");
  // The link leads out of the tree being removed. Following it would delete outside/keep.txt.
  fs::create_directory_symlink(p("outside"), p("x/y/ln"));
  EXPECT_EQ(hzw_remove_dir(p("x").c_str(), 1, 1), HZW_SUCCESS);
  EXPECT_FALSE(fs::exists(p("x")));
  EXPECT_TRUE(fs::exists(p("outside/keep.txt")));
}

TEST_F(HzwFiles, CopyMoveAndRename) {
  write("src.txt", "payload");
  EXPECT_EQ(hzw_copy_file(p("src.txt").c_str(), p("dst.txt").c_str(), 1), HZW_SUCCESS);
  std::ifstream in(p("dst.txt"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "payload");
  fs::create_directory(p("dir"));
  // A directory is not accepted as a source with either flag, though only the flag 1 has a fixed
  // answer here.
  EXPECT_EQ(hzw_copy_file(p("dir").c_str(), p("dst2").c_str(), 1), HZW_INVALID_ARG);
  EXPECT_NE(hzw_copy_file(p("dir").c_str(), p("dst3").c_str(), 0), HZW_SUCCESS);
  EXPECT_EQ(hzw_copy_file(p("missing").c_str(), p("dst4").c_str(), 0), HZW_NO_ENTRY);
  EXPECT_FALSE(fs::exists(p("dst4")));

  EXPECT_EQ(hzw_move_file(p("dst.txt").c_str(), p("moved.txt").c_str(), 0), HZW_SUCCESS);
  EXPECT_TRUE(fs::exists(p("moved.txt")));
  EXPECT_FALSE(fs::exists(p("dst.txt")));

  // Onto an existing directory: the directory and its contents give way.
  write("target/inner/old.txt", "old");
  write("newdir/new.txt", "new");
  // The old target is first moved aside under a name containing .hzwold and deleted after the
  // rename. The loop below checks that no such entry remains.
  EXPECT_EQ(hzw_rename(p("newdir").c_str(), p("target").c_str(), 0, 1), HZW_SUCCESS);
  EXPECT_TRUE(fs::exists(p("target/new.txt")));
  EXPECT_FALSE(fs::exists(p("target/inner")));
  EXPECT_FALSE(fs::exists(p("newdir")));
  for (const auto& e : fs::directory_iterator(dir_))
    EXPECT_EQ(e.path().filename().string().find(".hzwold"), std::string::npos) << "left aside";

  // A failing rename leaves the target as it was.
  write("target2/keep.txt", "k");
  EXPECT_EQ(hzw_rename(p("absent").c_str(), p("target2").c_str(), 0, 0), HZW_NO_ENTRY);
  // A directory cannot move into itself: the target moved aside comes back.
  write("outer/target3/keep.txt", "k");
  // The target is moved aside before the system refuses the rename, so the call has to put it back
  // to keep the content.
  EXPECT_NE(hzw_rename(p("outer").c_str(), p("outer/target3").c_str(), 0, 0), HZW_SUCCESS);
  EXPECT_TRUE(fs::exists(p("outer/target3/keep.txt")));
  for (const auto& e : fs::directory_iterator(p("outer")))
    EXPECT_EQ(e.path().filename().string().find(".hzwold"), std::string::npos) << "left aside";
}

TEST_F(HzwFiles, WalkVisitsDirectoriesFirstAndStaysInside) {
  write("w/a/one.txt", "1");
  write("w/b.txt", "2");
  write("elsewhere/no.txt", "n");
  fs::create_directory_symlink(p("elsewhere"), p("w/ln"));
  std::vector<std::string> seen;
  // A lambda without captures can be passed as a plain function pointer, so the vector travels
  // through the data argument. Directories get a trailing slash, which tells w/a/ from a file.
  auto visitor = [](void* data, const char* path, const HzwStat* info, int*) {
    std::string s = path;
    std::replace(s.begin(), s.end(), '|', '/');
    static_cast<std::vector<std::string>*>(data)->push_back(s + (info->is_dir ? "/" : ""));
  };
  ASSERT_EQ(hzw_walk(p("w").c_str(), visitor, &seen), HZW_SUCCESS);
  // Gives the position at which a path was visited, or seen.size() when it was not. The size is
  // first asserted to be 5, so below a 5 means absent and anything smaller means seen.
  auto pos = [&](const std::string& rel) {
    return std::find(seen.begin(), seen.end(), p(rel)) - seen.begin();
  };
  // The five are w, a, one.txt, b.txt and the link.
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(pos("w/"), 0);
  EXPECT_LT(pos("w/a/"), pos("w/a/one.txt"));
  EXPECT_LT(pos("w/ln"), 5) << "the link itself is seen";
  EXPECT_EQ(pos("w/ln/no.txt"), 5) << "but not walked into";
  EXPECT_EQ(hzw_walk(p("nothing").c_str(), visitor, &seen), HZW_NO_ENTRY);
}

TEST(HzwNames, HostUserAndPermissionSteps) {
  char out[64];
  EXPECT_EQ(hzw_get_host_name(out, sizeof out), 1);
  EXPECT_NE(out[0], 0);
  EXPECT_EQ(hzw_get_user_name(out, sizeof out), 1);
  EXPECT_NE(out[0], 0);
  char tiny[4];
  // Without room for even a terminator the call fails instead of writing.
  EXPECT_EQ(hzw_get_host_name(tiny, 0), 0);

  EXPECT_EQ(hzw_set_mode(".", 0777, 0777), HZW_NO_CHANGE);
  EXPECT_EQ(hzw_ensure_access("missing-entry", 6, 6), HZW_NO_ENTRY);
  int saved = -1, changed = -1;
  char parent[HZW_PATH_ROOM];
  // A plain name has the working directory as its parent. No permission had to be changed there,
  // but its mode is still handed back in saved.
  EXPECT_EQ(hzw_unprotect_parent("somefile", 3, parent, &saved, &changed), HZW_SUCCESS);
  EXPECT_EQ(changed, 0);
  EXPECT_NE(saved, -1);
  int word = 0;
  hzw_set_create_modes(0700, 0600);
  hzw_get_dir_mode(&word);
  EXPECT_EQ(word, 0700);
  hzw_get_file_mode(&word);
  EXPECT_EQ(word, 0600);
  // The create modes are shared by the whole process, so they are put back for whatever runs
  // afterwards.
  hzw_set_create_modes(HZW_DIR_MODE, HZW_FILE_MODE);
  EXPECT_EQ(hzw_not_supported(), HZW_INVALID_ARG);
}

}  // namespace
