// Directories, the current directory, removal and moves.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "coretools/notify.h"
#include "fileaccess/hfz.h"
#include "fileaccess/hfz_dir.h"
#include "fileaccess/hfz_file.h"
#include "fileaccess/hfz_loc.h"
#include "fileaccess/hfz_path.h"
#include "fileaccess/hfz_scan.h"
#include "fileaccess/tests/hfz_std_test_util.h"

namespace {

// Releases the object when the test leaves its scope, including the early return of a failed
// ASSERT. Locals are destroyed in reverse order, so an object declared after a TempDir is closed
// and freed before that TempDir is destroyed.
struct Freer {
  VykFile* f;
  ~Freer() { hfz_close_and_free(&f); }
};

VykFile* dir_object(const std::string& path) { return hfz_new_dir_from_path(path.c_str()); }

// The buffer starts as an empty string and the status is ignored, so a call that writes nothing
// gives an empty result, which then fails the caller's comparison.
std::string path_of(const VykFile* f) {
  char text[HFZ_PATH_MAX] = "";
  hfz_get_path(f, text);
  return text;
}

// stat follows symbolic links, so a link to a directory counts as a directory here as well.
bool is_dir(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Restores the process's directory and the layer's object.
struct CwdKeeper {
  char saved[HFZ_PATH_MAX];
  CwdKeeper() { getcwd(saved, sizeof saved); }
  ~CwdKeeper() {
    // The layer keeps its own object for the current directory. A plain chdir does not touch it,
    // so it would go on naming the test's directory unless it is cleared too.
    if (chdir(saved) == 0) hfz_set_current_dir_object(nullptr);
  }
};

}  // namespace

TEST(HfzCurrentDir, MadeOnceAndChangedByChdir) {
  // Declared first and so destroyed last: the process returns to its old directory only after the
  // objects and the TempDir below are destroyed.
  CwdKeeper keep;
  VykFile* current = hfz_current_dir();
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(current, hfz_cached_current_dir());
  EXPECT_EQ(current->type, HFZ_TYPE_DIRECTORY);
  // The layer's directory paths end in a slash while getcwd gives none: a saved "/home/u" is
  // expected as "/home/u/".
  EXPECT_EQ(path_of(current), std::string(keep.saved) + "/");
  // The free call takes the address of a pointer, so it gets a copy, and current stays usable
  // below whatever is done to that argument.
  VykFile* same = current;
  EXPECT_EQ(hfz_free_vyk_file(&same), HFZ_E_INVALID_INPUT);  // may not be freed

  TempDir t;
  Freer d{dir_object(t.path())};
  ASSERT_EQ(hfz_chdir(d.f), 0);
  EXPECT_EQ(hfz_current_dir(), current);  // the same object, now naming t
  EXPECT_EQ(path_of(current), t.path());
  char cwd[HFZ_PATH_MAX];
  // Asks the system as well, since hfz_chdir must move the process and not just rename the layer's
  // object.
  EXPECT_EQ(std::string(getcwd(cwd, sizeof cwd)) + "/", t.path());

  Freer missing{dir_object(t / "missing")};
  // The two failures differ: a directory that does not exist gives 1, an object that is not a
  // directory gives HFZ_E_NOT_VALID. Neither may change the current directory object.
  EXPECT_EQ(hfz_chdir(missing.f), 1);
  Freer file{hfz_new_from_path((t / "f.txt").c_str())};
  EXPECT_EQ(hfz_chdir(file.f), HFZ_E_NOT_VALID);
  EXPECT_EQ(path_of(current), t.path());
}

namespace {
VykFile* g_supplied = nullptr;
// Answers the request by writing g_supplied through the last argument and returning 1. It gets no
// data of its own from the test, so g_supplied must be set before the function is registered.
int supply(int, intptr_t, VykFile*, VykFile** answer) {
  *answer = g_supplied;
  return 1;
}
}  // namespace

TEST(HfzCurrentDir, NotificationsSupplyTheObject) {
  int key = hfz_cthfz_key();
  ASSERT_GE(key, 0);
  TempDir t;
  Freer other{dir_object(t.path())};
  g_supplied = other.f;
  // The signature differs from VykNotifyFunc, hence the cast by way of void (*)(). The removal
  // repeats the same casts so that it names the same pointer.
  vyk_notification_add(key, HFZ_CTHFZ_GET, reinterpret_cast<VykNotifyFunc>(reinterpret_cast<void (*)()>(supply)), 0, nullptr);
  EXPECT_EQ(hfz_current_dir(), other.f);
  // Has to happen before other is freed at the end of the test, or later calls of hfz_current_dir
  // would be answered with a freed object.
  vyk_notification_remove(key, HFZ_CTHFZ_GET, reinterpret_cast<VykNotifyFunc>(reinterpret_cast<void (*)()>(supply)));
  EXPECT_NE(hfz_current_dir(), other.f);
}

TEST(HfzMakeDir, MakesMissingParentsAndRefusesWhatExists) {
  TempDir t;
  // Neither a nor a/b exists, so one call has to make three levels.
  Freer deep{dir_object(t / "a/b/c")};
  EXPECT_EQ(hfz_make_dir(deep.f), 0);
  EXPECT_TRUE(is_dir(t / "a/b/c"));
  EXPECT_EQ(hfz_make_dir(deep.f), HFZ_E_EXIST);
  Freer file{hfz_new_from_path((t / "x.txt").c_str())};
  // x.txt does not exist on disk either, so it is the kind of object that is refused here, not an
  // existing path.
  EXPECT_EQ(hfz_make_dir(file.f), HFZ_E_INVALID_INPUT);

  // Through a link to a directory elsewhere: made there, as the path says.
  TempDir outside;
  ASSERT_EQ(symlink(outside.path().c_str(), (t / "link").c_str()), 0);
  Freer via{dir_object(t / "link/new")};
  EXPECT_EQ(hfz_make_dir(via.f), 0);
  EXPECT_TRUE(is_dir(outside / "new"));

  Freer temp{nullptr};
  ASSERT_EQ(hfz_alloc_vyk_file(&temp.f), 0);
  // The call chooses the path and stores it in the object, which is why path_of can read it
  // afterwards. Freer releases just the object, so the directory on disk is removed explicitly
  // below.
  ASSERT_EQ(hfz_make_temp_dir(temp.f), 0);
  EXPECT_TRUE(is_dir(path_of(temp.f)));
  EXPECT_EQ(hfz_delete_dir_tree(temp.f, 0, 0), 0);
  EXPECT_FALSE(exists(path_of(temp.f)));
}

// Recursive removal takes links as links: what they point to stays.
TEST(HfzDeleteDir, RecursiveRemovalNeverFollowsLinks) {
  // Two separate trees: the links inside t lead to outside, so a removal that followed one would
  // show as a lost or changed file there.
  TempDir t, outside;
  write_file(outside / "keep.txt", "keep");
  ASSERT_EQ(mkdir((outside / "sub").c_str(), 0755), 0);
  write_file(outside / "sub/deep.txt", "deep");
  ASSERT_EQ(mkdir((t / "tree").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((t / "tree/inner").c_str(), 0755), 0);
  write_file(t / "tree/a.prt.2", "x");
  write_file(t / "tree/inner/b.txt", "y");
  ASSERT_EQ(symlink(outside.path().c_str(), (t / "tree/dirlink").c_str()), 0);
  ASSERT_EQ(symlink((outside / "keep.txt").c_str(), (t / "tree/inner/filelink").c_str()), 0);
  // The target of filelink is read-only. A forced removal that made it writable through the link
  // would be caught by the mode check below.
  chmod((outside / "keep.txt").c_str(), 0444);

  Freer tree{dir_object(t / "tree")};
  EXPECT_EQ(hfz_delete_dir(tree.f, 0, 0, 0), 0);  // neither: nothing done
  EXPECT_TRUE(is_dir(t / "tree"));
  EXPECT_EQ(hfz_delete_dir_tree(tree.f, 1, 1), 0);
  EXPECT_FALSE(exists(t / "tree"));
  EXPECT_EQ(read_file(outside / "keep.txt"), "keep");
  EXPECT_EQ(read_file(outside / "sub/deep.txt"), "deep");
  struct stat st;
  ASSERT_EQ(stat((outside / "keep.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444u);  // force changed no mode outside

  // A link given as the directory itself goes as the link.
  ASSERT_EQ(symlink(outside.path().c_str(), (t / "top").c_str()), 0);
  Freer top{dir_object(t / "top")};
  EXPECT_EQ(hfz_delete_dir_tree(top.f, 1, 1), 0);
  EXPECT_TRUE(exists(outside / "keep.txt"));
}

TEST(HfzDeleteDir, EmptyKeepsTheDirectoryAndRefusesOpenOnes) {
  TempDir t;
  ASSERT_EQ(mkdir((t / "d").c_str(), 0755), 0);
  write_file(t / "d/a", "a");
  ASSERT_EQ(mkdir((t / "d/e").c_str(), 0755), 0);
  Freer d{dir_object(t / "d")};
  // Both the file a and the subdirectory e go, while d itself stays.
  EXPECT_EQ(hfz_empty_dir(d.f, 0), 0);
  EXPECT_TRUE(is_dir(t / "d"));
  EXPECT_FALSE(exists(t / "d/a"));
  EXPECT_FALSE(exists(t / "d/e"));
  Freer entry{nullptr};
  ASSERT_EQ(hfz_alloc_vyk_file(&entry.f), 0);
  // The directory is not open at this point, so reading an entry is refused.
  EXPECT_EQ(hfz_dir_read_next(d.f, entry.f), HFZ_E_INACTIVE);
}

TEST(HfzMoveDir, RenamesOrMovesInsideAnExistingDirectory) {
  TempDir t;
  ASSERT_EQ(mkdir((t / "src").c_str(), 0755), 0);
  write_file(t / "src/f.txt", "f");
  ASSERT_EQ(mkdir((t / "into").c_str(), 0755), 0);
  Freer src{dir_object(t / "src")};
  Freer into{dir_object(t / "into")};
  // The target exists, so src goes inside it under its own name: src/f.txt becomes into/src/f.txt.
  // The target object is changed to name the new place, which the path check below relies on.
  ASSERT_EQ(hfz_move_dir(src.f, into.f), 0);
  EXPECT_EQ(read_file(t / "into/src/f.txt"), "f");
  EXPECT_EQ(path_of(into.f), t / "into/src/");

  Freer moved{dir_object(t / "into/src")};
  Freer renamed{dir_object(t / "renamed")};
  // Here the target does not exist, so the same call acts as a rename.
  ASSERT_EQ(hfz_move_dir(moved.f, renamed.f), 0);
  EXPECT_EQ(read_file(t / "renamed/f.txt"), "f");

  // Onto an existing target: refused, nothing changes.
  ASSERT_EQ(mkdir((t / "other").c_str(), 0755), 0);
  // Moving renamed into other would have to land on other/renamed, which is already there.
  ASSERT_EQ(mkdir((t / "other/renamed").c_str(), 0755), 0);
  Freer again{dir_object(t / "renamed")};
  Freer other{dir_object(t / "other")};
  EXPECT_EQ(hfz_move_dir(again.f, other.f), HFZ_E_EXIST);
  EXPECT_TRUE(exists(t / "renamed/f.txt"));
  Freer none{dir_object(t / "none")};
  EXPECT_EQ(hfz_move_dir(none.f, other.f), HFZ_E_NOT_FOUND);
}

namespace {
// Takes the place of the location's own move method and refuses each call, which forces
// hfz_move_dir to copy.
int refuse_move(VykFile*, VykFile*) { return HFZ_E_NOT_ALLOWED; }
}  // namespace

// When the location refuses the move (as between two locations), the tree
// goes entry by entry: made at the target, then removed at the source.
TEST(HfzMoveDir, ByCopyingWhenTheLocationRefuses) {
  Freer first{nullptr};
  ASSERT_EQ(hfz_alloc_vyk_file(&first.f), 0);  // registers the standard file system
  HfzLocFunc own = nullptr;
  ASSERT_EQ(hfzloc_get_func(HfzStdFilesystem, HfzMoveDir, PLM_CALL_FF, &own), 1);
  // Reopens the location's registration, replaces the one method and ends the registration with 0.
  // An ASSERT inside a lambda returns from the lambda only, so a failure here is recorded but the
  // test goes on.
  auto set_move = [](HfzLocFunc fn) {
    ASSERT_EQ(hfz_loc_register_append(HfzStdFilesystem), 1);
    hfz_loc_method_register(HfzStdFilesystem, HfzMoveDir, PLM_CALL_FF, fn);
    hfz_loc_register_setup(0);
  };
  set_move(HFZ_LOC_FUNC(refuse_move));
  TempDir t;
  ASSERT_EQ(mkdir((t / "src").c_str(), 0755), 0);
  // Mode 0750 differs from the 0755 used for the parent, so a copy that gave each directory the
  // same mode would be noticed.
  ASSERT_EQ(mkdir((t / "src/sub").c_str(), 0750), 0);
  write_file(t / "src/a.prt.2", "two");
  write_file(t / "src/sub/b.txt", "bee");
  Freer src{dir_object(t / "src")};
  Freer dst{dir_object(t / "dst")};
  // The result is kept and checked only after the method is put back. An ASSERT at this place
  // could leave the test with refuse_move still registered for the tests that follow.
  int rc = hfz_move_dir(src.f, dst.f);
  set_move(own);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(read_file(t / "dst/a.prt.2"), "two");
  EXPECT_EQ(read_file(t / "dst/sub/b.txt"), "bee");
  struct stat st;
  ASSERT_EQ(stat((t / "dst/sub").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0750u);  // modes travel with the entries
  EXPECT_FALSE(exists(t / "src"));
  EXPECT_EQ(path_of(dst.f), t / "dst/");
}

TEST(HfzDirObjects, DirectoryOfAFileAndHome) {
  TempDir t;
  Freer f{hfz_new_from_path((t / "a.prt.3").c_str())};
  // The result is an object of its own, so it has its own Freer. The file's version 3 is not
  // carried over: the directory has version 0.
  Freer d{hfz_new_dir_of(f.f)};
  ASSERT_NE(d.f, nullptr);
  EXPECT_EQ(d.f->type, HFZ_TYPE_DIRECTORY);
  EXPECT_EQ(d.f->version, 0);
  EXPECT_EQ(path_of(d.f), t.path());
  Freer home{nullptr};
  ASSERT_EQ(hfz_alloc_vyk_file(&home.f), 0);
  // Without HOME in the environment there is nothing to compare with, and only the null check at
  // the end runs.
  if (const char* h = getenv("HOME")) {
    ASSERT_EQ(hfz_home_dir(home.f), 0);
    EXPECT_EQ(home.f->type, HFZ_TYPE_DIRECTORY);
    std::string expected = h;
    // HOME usually has no trailing slash, but the layer's path does: "/home/u" is expected as
    // "/home/u/".
    if (expected.back() != '/') expected += '/';
    EXPECT_EQ(path_of(home.f), expected);
  }
  EXPECT_EQ(hfz_home_dir(nullptr), HFZ_E_NOT_VALID);
}
