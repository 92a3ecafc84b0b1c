/*
 * Exercises whole-file replacement, synced writes, folder creation and the choice of a temporary
 * folder against the real file system. The file tests share a fixture that gives them a scratch
 * folder. They judge a result by reading the target back and by looking at what is left beside it,
 * since a stray temporary is as much a failure as wrong content. The last test needs no files and
 * works on environment variables alone.
 */
#include "basictk/baselib/ziz_fileops.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/scoped_env.h"
#include "testsupport/scratch_dir.h"

namespace {

// A file that cannot be opened reads as an empty string, so a comparison with "" would not prove
// that the file exists.
std::string contentOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Skips "." and ".." but keeps other names with a leading dot, so a hidden temporary still counts.
// The order is whatever readdir gives, hence tests expecting several names compare the count.
std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.' || (e->d_name[1] != 0 && (e->d_name[1] != '.' || e->d_name[2] != 0)))
        names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

class ZizFileOps : public ::testing::Test {
 protected:
  // Must stay above dir_: members are initialised in declaration order, and dir_ asks scratch_ for
  // its path.
  testsupport::ScratchDir scratch_{"ziz_fileops"};
  std::string dir_ = scratch_.path();
};

TEST_F(ZizFileOps, ReplaceLeavesTheWholeNewContentAndNoTemporary) {
  const std::string path = dir_ + "/index";
  ASSERT_TRUE(zizReplaceFile(path, "old"));
  const std::string big(1 << 20, 'n');
  ASSERT_TRUE(zizReplaceFile(path, big));
  EXPECT_EQ(contentOf(path), big);
  EXPECT_EQ(namesIn(dir_), std::vector<std::string>{"index"});
}

TEST_F(ZizFileOps, FailedReplacementKeepsTheOldFileAndRemovesTheTemporary) {
  const std::string path = dir_ + "/index";
  ASSERT_TRUE(zizReplaceFile(path, "old"));
  {
    // Abandoned before the commit: a writer that failed half way.
    zizReplacement r(path, path + ".tmp");
    ASSERT_TRUE(r.ok());
    // No commit follows, so the end of this scope has to discard the half-written temporary.
    ASSERT_TRUE(r.write("half"));
  }
  EXPECT_EQ(contentOf(path), "old");
  {
    // The rename fails: the target is a folder now.
    const std::string folder = dir_ + "/sub";
    // A regular file cannot be renamed over a folder, so the commit below fails after a write that
    // succeeded.
    ASSERT_TRUE(zizMakeFolders(folder + "/deeper"));
    zizReplacement r(folder, dir_ + "/sub.XXXXXX");
    ASSERT_TRUE(r.write("new"));
    EXPECT_FALSE(r.commit());
  }
  {
    // A write that fails (a closed descriptor) abandons the temporary.
    zizReplacement r(path, path + ".XXXXXX");
    ::close(r.fd());
    // The descriptor was closed behind r's back. The commit must refuse as well, or an incomplete
    // temporary would replace "old".
    EXPECT_FALSE(r.write("x"));
    EXPECT_FALSE(r.commit());
  }
  EXPECT_EQ(contentOf(path), "old");
  EXPECT_EQ(namesIn(dir_).size(), 2u) << "index and sub only";
}

TEST_F(ZizFileOps, FixedTemporaryLeftByAKilledWriterIsReplaced) {
  const std::string path = dir_ + "/index", temp = path + ".new";
  { std::ofstream(temp) << "stale"; }
  // The temporary's name is fixed and already taken by "stale", so opening it must not insist on a
  // new file, and none of the old bytes may survive.
  zizReplacement r(path, temp);
  ASSERT_TRUE(r.ok());
  ASSERT_TRUE(r.write("fresh"));
  ASSERT_TRUE(r.commit());
  EXPECT_EQ(contentOf(path), "fresh");
  EXPECT_EQ(access(temp.c_str(), F_OK), -1);
}

// A temporary another writer made: it takes the target's place whole; when
// it cannot, the target is as it was and the temporary stays for its owner.
TEST_F(ZizFileOps, ReplaceWithAWrittenFile) {
  const std::string path = dir_ + "/saved", temp = dir_ + "/saving";
  ASSERT_TRUE(zizReplaceFile(path, "old"));
  ASSERT_TRUE(zizMakeFolders(dir_ + "/folder/inside"));
  { std::ofstream(temp) << "new"; }
  EXPECT_FALSE(zizReplaceWithFile(temp, dir_ + "/folder"));
  EXPECT_FALSE(zizReplaceWithFile(dir_ + "/missing", path));
  // The link leads to a regular file with good content, so being a link is the one reason left for
  // the refusal.
  ASSERT_TRUE(symlink(temp.c_str(), (dir_ + "/link").c_str()) == 0);
  EXPECT_FALSE(zizReplaceWithFile(dir_ + "/link", path)) << "a link is not followed";
  EXPECT_EQ(contentOf(path), "old");
  EXPECT_EQ(contentOf(temp), "new");
  EXPECT_TRUE(zizReplaceWithFile(temp, path));
  EXPECT_EQ(contentOf(path), "new");
  EXPECT_EQ(access(temp.c_str(), F_OK), -1);
}

TEST_F(ZizFileOps, WriteSyncedAndFolders) {
  EXPECT_TRUE(zizMakeFolders(dir_ + "/a/b/c"));
  // Folders that already exist count as success.
  EXPECT_TRUE(zizMakeFolders(dir_ + "/a/b/c"));
  EXPECT_TRUE(zizSyncFolder(dir_ + "/a/b"));
  EXPECT_TRUE(zizWriteSynced(dir_ + "/a/f", "bytes"));
  EXPECT_EQ(contentOf(dir_ + "/a/f"), "bytes");
  EXPECT_TRUE(zizSyncFolderOf(dir_ + "/a/f"));
  // A file in the way of a folder.
  EXPECT_FALSE(zizMakeFolders(dir_ + "/a/f/g"));
  EXPECT_FALSE(zizWriteSynced(dir_ + "/missing/f", "x"));
}

TEST(ZizTempFolder, FirstAbsoluteVariableElseTmp) {
  struct Case {
    const char* name;
    const char* temp;
    const char* tmp;
    const char* tmpdir;
    const char* folder;
    bool named;
  };
  // TEMP goes before TMP, and TMP before TMPDIR. Trailing slashes are dropped, so "/var/t//"
  // becomes "/var/t", but "/" keeps its one.
  const Case kCases[] = {
      {"none", nullptr, nullptr, nullptr, "/tmp", false},
      {"tmpdir", nullptr, nullptr, "/var/t//", "/var/t", true},
      {"tmp before tmpdir", nullptr, "/b", "/c", "/b", true},
      {"temp first", "/a", "/b", "/c", "/a", true},
      {"relative is passed over", "rel", "", "/c", "/c", true},
      {"root stays", "/", nullptr, nullptr, "/", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    testsupport::ScopedEnv temp("TEMP", c.temp), tmp("TMP", c.tmp), tmpdir("TMPDIR", c.tmpdir);
    // Starts as the opposite of the expected value, so a call that leaves the flag untouched fails
    // the check.
    bool named = !c.named;
    EXPECT_EQ(zizTempFolder(&named), c.folder);
    EXPECT_EQ(named, c.named);
  }
}

}  // namespace
