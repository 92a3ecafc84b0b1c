// The standard file-system location: claims, location texts, listings and
// attributes on real temporary directories.
#include "fileaccess/hfz_std.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <string>

#include "fileaccess/hfz_int.h"
#include "fileaccess/hfz_io.h"
#include "fileaccess/hfz_loc.h"
#include "fileaccess/hfz_path.h"
#include "fileaccess/ptime.h"
#include "hfz_std_test_util.h"
#include "testsupport/scratch_dir.h"

namespace {

// Counts the entries that a listing without a pattern returns. The listing belongs to the caller
// and is freed here.
size_t entry_count(const std::string& dir) {
  HfzDirListing* l = hfzfs_dir_listing_create(dir.c_str(), nullptr, 0);
  size_t n = 0;
  while (hfzfs_dir_listing_next(l, nullptr) != nullptr) ++n;
  hfzfs_dir_listing_free(l);
  return n;
}

// Built from pointer and length, because a slice has no NUL of its own and runs straight into the
// next one.
std::string slice(const VykFile* f, int part) { return std::string(hfz_slice(f, part), hfz_slice_len(f, part)); }

// The number of leading slashes selects the neutral form: five introduce a host, three a device
// and four a directory without a device. Other texts are read as native paths, where a colon or
// backslash means nothing special.
TEST(HfzStdClaim, PosixAndNeutralTexts) {
  struct Case {
    const char* text;
    int answer;
    const char* host;
    const char* device;
    const char* dir;
    // How many characters the location took; the rest is the file name. "///C/d/n" gives 7 and
    // leaves "n". A closing ".." or "." belongs to the directory, so "d/.." is used up entirely.
    int consumed;
  } const kCases[] = {
      {"hfzfs:drives", 0, "", "/", "", 12},
      {"/////h///C/d/n", 0, "h", "C", "/d/", 13},
      {"///C/d/n", 0, "", "C", "/d/", 7},
      {"////root/x", 0, "", "", "/root/", 9},
      {"/usr/lib/a.so", 0, "", "", "/usr/lib/", 9},
      {"C:\\dir\\f.txt", 0, "", "", "", 0},   // ':' and '\' are ordinary characters
      {"host:/d/f", 0, "", "", "host:/d/", 8},  // no host in native names
      {"//srv/share/x", 0, "", "", "//srv/share/", 12},
      {"d/..", 0, "", "", "d/^/", 4},
      {"d/.", 0, "", "", "d/", 3},
      {"///|", HFZ_E_INVALID_INPUT, "", "", "", -1},
      {"///0123456789012345678901234567890A/x", HFZ_E_INVALID_INPUT, "", "", "", -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    VykFile* f = nullptr;
    // Each row starts from a new file, so slices claimed by one text cannot show up in the next.
    ASSERT_EQ(hfz_alloc_vyk_file(&f), 0);
    int consumed = -1;
    // The third argument points at the first colon in the text, or is null when there is none.
    EXPECT_EQ(hfzfs_claim_location(f, c.text, std::strchr(c.text, ':'), &consumed), c.answer);
    // After a refusal the slices and the count mean nothing and are not compared.
    if (c.answer == 0) {
      EXPECT_EQ(slice(f, 0), c.host);
      EXPECT_EQ(slice(f, 1), c.device);
      EXPECT_EQ(slice(f, 2), c.dir);
      EXPECT_EQ(consumed, c.consumed);
    }
    hfz_free_vyk_file(&f);
  }
}

// The texts are built back from the parsed slices. "/a/b/../c/" comes out resolved as "/a/c/",
// while a host or device keeps its leading slashes so that the text can be parsed again.
TEST(HfzStdClaim, LocationTexts) {
  struct Case {
    const char* path;
    const char* native;
    const char* neutral;
  } const kCases[] = {
      {"hfzfs:drives", "hfzfs:drives", "hfzfs:drives"},
      {"/a/b/../c/f.txt", "/a/c/", "/a/c/"},
      {"/////h///C/d/n", "/////h///C/d/", "/////h///C/d/"},
      {"///C|n", "///C|", "///C|"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    VykFile* f = hfz_new_from_path(c.path);
    ASSERT_NE(f, nullptr);
    char text[HFZ_PATH_MAX];
    int type = -1;
    EXPECT_EQ(hfz_get_location_string(f, text, &type), 0);
    EXPECT_STREQ(text, c.native);
    EXPECT_EQ(type, HfzStdFilesystem);
    EXPECT_EQ(hfz_get_neutral_location(f, text, &type), 0);
    EXPECT_STREQ(text, c.neutral);
    hfz_free_vyk_file(&f);
  }
}

TEST(HfzStdDir, ListingPatternAndEntryInformation) {
  TempDir dir;
  write_file(dir / "abc.txt", "12345");
  write_file(dir / "abd", "1");
  write_file(dir / "zzz", "");
  write_file(dir / "q[1]", "");
  mkdir((dir / "absub").c_str(), 0755);
  // The pattern "ab" matches as a prefix: it picks three of the five entries, the subdirectory
  // among them.
  HfzDirListing* l = hfzfs_dir_listing_create(dir.path().c_str(), "ab", 1);
  ASSERT_NE(l, nullptr);
  std::set<std::string> names, dirs;
  int is_dir = 0;
  // is_dir is written anew for each name, so it has to be read before the next call.
  while (const char* n = hfzfs_dir_listing_next(l, &is_dir)) {
    names.insert(n);
    if (is_dir) dirs.insert(n);
  }
  EXPECT_EQ(names, (std::set<std::string>{"abc.txt", "abd", "absub"}));
  EXPECT_EQ(dirs, std::set<std::string>{"absub"});
  EXPECT_EQ(hfzfs_dir_listing_next(l, nullptr), nullptr);  // stays at the end
  hfzfs_dir_listing_free(l);

  l = hfzfs_dir_listing_create(dir.path().c_str(), nullptr, 0);
  names.clear();
  while (const char* n = hfzfs_dir_listing_next(l, nullptr)) names.insert(n);
  EXPECT_EQ(names.size(), 5u);  // never "." or ".."
  hfzfs_dir_listing_free(l);
  l = hfzfs_dir_listing_create(dir.path().c_str(), "q[", 0);  // brackets are no wildcards
  EXPECT_STREQ(hfzfs_dir_listing_next(l, nullptr), "q[1]");
  EXPECT_EQ(hfzfs_dir_listing_next(l, nullptr), nullptr);
  hfzfs_dir_listing_free(l);
  // Without a directory there is no listing at all, as opposed to an empty one.
  EXPECT_EQ(hfzfs_dir_listing_create(nullptr, nullptr, 0), nullptr);

  VykFile* d = hfz_new_dir_from_path(dir.path().c_str());
  ASSERT_NE(d, nullptr);
  d->type = HFZ_TYPE_DIRECTORY;
  // Here the location's own operations are called directly. The pattern "abc" leaves just abc.txt
  // of the five entries.
  ASSERT_EQ(hfzloc_call_FLPPPI(d, HfzDirOpen, const_cast<char*>(""), const_cast<char*>("abc"), d, 0) >= 0, true);
  // The direct call does not go through the general open, so the test sets the flag itself. It is
  // removed after the close and before d is freed.
  d->flags |= HFZ_FLAG_OPEN;
  VykFile* entry = nullptr;
  ASSERT_EQ(hfz_alloc_vyk_file(&entry), 0);
  EXPECT_EQ(hfzloc_call_FLPPPI(d, HfzDirReadNext, entry, nullptr, nullptr, 0), 0);
  char name[HFZ_PATH_MAX];
  hfz_get_path_parts_ex(entry, HFZ_MASK_NAME | HFZ_MASK_EXT, name, 0);
  EXPECT_STREQ(name, "abc.txt");
  HfzDirEntryInfo info{};
  int status = 1;
  // Success is 1 from the call together with status 0; status starts at 1 so that an unwritten one
  // is noticed. The size 5 is the length of "12345".
  EXPECT_EQ(hfzfs_dir_entry_info(d, &d->handle, entry, &status, &info), 1);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(info.size, 5);
  EXPECT_GT(info.time, 0);
  // The entry is emptied for reuse, so the next read starts without the old name.
  hfz_recycle_vyk_file(&entry);
  // The only match has been delivered, so the end of the directory is reported.
  EXPECT_EQ(hfzloc_call_FLPPPI(d, HfzDirReadNext, entry, nullptr, nullptr, 0), HFZ_E_QUIT);
  // Opening again rewinds.
  EXPECT_EQ(hfzloc_call_FLPPPI(d, HfzDirOpen, const_cast<char*>(""), nullptr, nullptr, 0), 0);
  EXPECT_EQ(hfzloc_call_FLPPPI(d, HfzDirReadNext, entry, nullptr, nullptr, 0), 0);
  EXPECT_EQ(hfzloc_call_FL(d, HfzDirClose), 0);
  // Closing also clears the handle, which keeps a later call from using it.
  EXPECT_EQ(d->handle, nullptr);
  d->flags &= ~HFZ_FLAG_OPEN;
  hfz_free_vyk_file(&entry);
  hfz_free_vyk_file(&d);
}

// Above "/" sits one more level, "hfzfs:drives", which lists "/" as its single entry point. It
// counts as a folder but has no parent, so climbing ends there with its own error code.
TEST(HfzStdDir, RootsParentsAndFolders) {
  VykFile* root = hfz_new_dir_from_path("/");
  VykFile* parent = nullptr;
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(hfz_alloc_vyk_file(&parent), 0);
  EXPECT_EQ(hfzloc_call_FF(root, HfzMakeParent, parent), 0);
  char text[HFZ_PATH_MAX];
  EXPECT_EQ(hfz_get_location_string(parent, text, nullptr), 0);
  EXPECT_STREQ(text, "hfzfs:drives");
  // HFZ_E_EXIST is the "yes" of this question and no failure.
  EXPECT_EQ(hfzloc_call_F(parent, HfzIsFolder), HFZ_E_EXIST);
  VykFile* none = nullptr;
  ASSERT_EQ(hfz_alloc_vyk_file(&none), 0);
  EXPECT_EQ(hfzloc_call_FF(parent, HfzMakeParent, none), HFZ_E_ROOT_DIR);
  HfzDirListing* l = hfzfs_dir_listing_create("hfzfs:drives", nullptr, 0);
  int is_dir = 0;
  EXPECT_STREQ(hfzfs_dir_listing_next(l, &is_dir), "/");
  EXPECT_EQ(is_dir, 1);
  hfzfs_dir_listing_free(l);
  // The drives level exists, so mode 0 succeeds, but nothing can be written to it, so mode 2 is
  // refused.
  EXPECT_EQ(hfzloc_call_FII(parent, HfzAccess, 0, 0), 1);
  EXPECT_EQ(hfzloc_call_FII(parent, HfzAccess, 2, 0), 0);
  hfz_free_vyk_file(&none);
  hfz_free_vyk_file(&parent);
  hfz_free_vyk_file(&root);
}

// a and b only hold paths; neither directory exists until the calls below make or move it.
TEST(HfzStdDir, MakeMoveAndRemoveDirectories) {
  TempDir dir;
  VykFile* a = hfz_new_dir_from_path((dir / "made").c_str());
  VykFile* b = hfz_new_dir_from_path((dir / "moved").c_str());
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(hfzloc_call_F(a, HfzMakeDir), 0);
  EXPECT_EQ(hfzloc_call_F(a, HfzIsFolder), HFZ_E_EXIST);
  EXPECT_EQ(hfzloc_call_F(a, HfzMakeDir), 1);  // exists already
  // The move changes the disk and not the objects: a still names "made", which is now gone, and b
  // names the directory that exists.
  EXPECT_EQ(hfzloc_call_FF(a, HfzMoveDir, b), 0);
  EXPECT_FALSE(exists(dir / "made"));
  EXPECT_EQ(hfzloc_call_FF(b, HfzMoveDir, b), 1);  // never onto an existing name
  EXPECT_EQ(hfzloc_call_F(b, HfzRemoveDir), 0);
  EXPECT_FALSE(exists(dir / "moved"));
  hfz_free_vyk_file(&a);
  hfz_free_vyk_file(&b);
}

TEST(HfzStdFiles, DeleteRenameSizeModeTimes) {
  TempDir dir;
  write_file(dir / "f.txt", "hello");
  VykFile* f = hfz_new_from_path((dir / "f.txt").c_str());
  ASSERT_NE(f, nullptr);
  int64_t size = 0;
  EXPECT_EQ(hfzloc_call_FP(f, HfzGetFileSize, &size), 0);
  EXPECT_EQ(size, 5);
  // Set explicitly, since the mode a new file gets depends on the umask.
  chmod((dir / "f.txt").c_str(), 0640);
  int mode = 0;
  EXPECT_EQ(hfzloc_call_FP(f, HfzGetMode, &mode), 0);
  // The mode comes back with the file type: 0100000 for a regular file plus the permissions 0640.
  EXPECT_EQ(mode, 0100640);
  struct Case {
    int set;
    int expect;
  } const kModes[] = {{0644, 0100644}, {0444, 0100444}, {0100755, 0100755}, {07777, 0100777}};
  for (const Case& c : kModes) {
    EXPECT_EQ(hfzloc_call_FI(f, HfzChmod, c.set), 0);
    EXPECT_EQ(hfzloc_call_FP(f, HfzGetMode, &mode), 0);
    EXPECT_EQ(mode, c.expect) << std::oct << c.set;  // permission bits only
  }
  ptime times[3] = {};
  set_mtime(dir / "f.txt", -3600);
  EXPECT_EQ(hfzloc_call_FPPP(f, HfzGetFileTime, &times[0], &times[1], &times[2]), 0);
  EXPECT_GE(times[1].tm_year, 100);
  char owner[HFZ_NAME_FIELD] = "", group[HFZ_NAME_FIELD] = "", owner2[HFZ_NAME_FIELD] = "";
  EXPECT_EQ(hfzloc_call_FPPP(f, HfzGetOwners, owner, group, owner2), 0);
  // New files belong to the effective user, so that is the name to compare with.
  struct passwd* me = getpwuid(geteuid());
  ASSERT_NE(me, nullptr);
  EXPECT_STREQ(owner, me->pw_name);
  EXPECT_STREQ(owner2, me->pw_name);
  EXPECT_NE(group[0], '\0');
  // Handing a file to the owner and group it already has needs no privilege, so this step works
  // for ordinary users too.
  EXPECT_EQ(hfzloc_call_FPP(f, HfzChown, owner, group), 0);
  EXPECT_EQ(hfzloc_call_FPP(f, HfzChown, const_cast<char*>("no-such-user-xq"), nullptr), 1);
  int64_t blocks = -1, block_size = -1;
  EXPECT_EQ(hfzloc_call_FPP(f, HfzGetAvailBlocks, &blocks, &block_size), 0);
  EXPECT_GT(block_size, 0);
  EXPECT_EQ(hfzloc_call_F(f, HfzCaseSensitiveLoc), 1);
  EXPECT_EQ(hfzloc_call_F(f, HfzIsRemoteMounted), 0);

  std::string to = dir / "g.txt";
  // The rename works on the two texts, and f keeps its old path. That is why deleting through f
  // fails afterwards, and why g is made for the new name.
  EXPECT_EQ(hfzloc_call_FPP(f, HfzRenameFile, const_cast<char*>((dir / "f.txt").c_str()),
                            const_cast<char*>(to.c_str())),
            0);
  EXPECT_EQ(read_file(to), "hello");
  EXPECT_EQ(hfzloc_call_F(f, HfzDeleteFile), 1);  // f.txt is gone
  EXPECT_EQ(hfzloc_call_FP(f, HfzGetFileSize, &size), HFZ_E_NO_ACCESS);
  VykFile* g = hfz_new_from_path(to.c_str());
  EXPECT_EQ(hfzloc_call_F(g, HfzDeleteFile), 0);
  EXPECT_FALSE(exists(to));
  hfz_free_vyk_file(&g);
  hfz_free_vyk_file(&f);
}

// Access with the effective ids. Root passes every permission test, so the
// non-owner cases run as "nobody" through a temporary effective user.
// "nobody" must reach the files, so they live in a 0755 folder below /tmp
// rather than below the checkout, whose parents may be private.
class PublicDir {
 public:
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + name; }

 private:
  // Must be declared before path_, which is initialised from it; members are built in the order of
  // their declaration.
  testsupport::ScratchDir scratch_{"/tmp", "fstd_access"};
  // The closing slash is what lets operator/ simply append a name.
  std::string path_ = scratch_.path() + "/";
};

TEST(HfzStdAccess, ModesAsOwnerAndNonOwner) {
  PublicDir dir;
  write_file(dir / "private", "x");
  write_file(dir / "tool", "#!/bin/sh\n");
  chmod((dir / "private").c_str(), 0600);
  chmod((dir / "tool").c_str(), 0755);
  // Others need the execute bit of the folder to reach the files in it; without it every answer as
  // "nobody" would be 0.
  chmod(dir.path().c_str(), 0755);
  VykFile* priv = hfz_new_from_path((dir / "private").c_str());
  VykFile* tool = hfz_new_from_path((dir / "tool").c_str());
  VykFile* missing = hfz_new_from_path((dir / "missing").c_str());
  // mode uses the bits of access(): 4 read, 2 write, 1 execute, and 0 for mere existence. The
  // owner column also holds for root, since a file without any execute bit, like "private", is not
  // executable even for root.
  struct Case {
    VykFile* file;
    int mode;
    int owner;
    int other;
  } const kCases[] = {
      {priv, 0, 1, 1}, {priv, 4, 1, 0}, {priv, 2, 1, 0}, {priv, 1, 0, 0},
      {tool, 1, 1, 1}, {tool, 4, 1, 1}, {tool, 2, 1, 0}, {missing, 0, 0, 0},
      {missing, 3, 0, 0},
  };
  // This pass runs before any skip, so a run without root still checks the owner column.
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode);
    EXPECT_EQ(hfzloc_call_FII(c.file, HfzAccess, c.mode, 0), c.owner);
  }
  if (geteuid() != 0) {
    GTEST_SKIP() << "non-owner cases need root to switch the effective user";
  }
  struct passwd* nobody = getpwnam("nobody");
  if (nobody == nullptr) GTEST_SKIP() << "no user nobody";
  // Only the effective id changes, so the real id stays root and allows the way back. The group is
  // left alone, which does no harm: 0600 and 0755 grant the group the same as others.
  ASSERT_EQ(seteuid(nobody->pw_uid), 0);
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "as nobody, mode " << c.mode);
    EXPECT_EQ(hfzloc_call_FII(c.file, HfzAccess, c.mode, 0), c.other);
  }
  // Root has to be restored before the count and the clean-up, which would otherwise run as
  // "nobody".
  ASSERT_EQ(seteuid(0), 0);
  // "missing" was only asked about and must not have been created, which leaves "private" and
  // "tool".
  EXPECT_EQ(entry_count(dir.path()), 2u);  // no probe file left behind
  hfz_free_vyk_file(&priv);
  hfz_free_vyk_file(&tool);
  hfz_free_vyk_file(&missing);
}

TEST(HfzStdStream, GetAndSetStream) {
  TempDir dir;
  VykFile* f = hfz_open_path((dir / "s.txt").c_str(), "w", 0);
  ASSERT_NE(f, nullptr);
  FILE* fp = nullptr;
  // The stream remains the property of f. The test writes to it but does not close it;
  // hfz_close_and_free does, and that puts the buffered text on disk before it is read back.
  EXPECT_EQ(hfz_get_stream(f, &fp), 0);
  EXPECT_NE(fp, nullptr);
  std::fputs("direct", fp);
  hfz_close_and_free(&f);
  EXPECT_EQ(read_file(dir / "s.txt"), "direct");
  VykFile* fresh = hfz_new_from_path((dir / "s.txt").c_str());
  // This file was never opened and has no stream. fp still held the closed one, so the null below
  // shows that the failing call clears it.
  EXPECT_EQ(hfz_get_stream(fresh, &fp), HFZ_E_CANT_OPEN);
  EXPECT_EQ(fp, nullptr);
  hfz_free_vyk_file(&fresh);
}

}  // namespace
