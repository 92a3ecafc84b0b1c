#include "basictk/baselib/ziz_path.h"

#include <gtest/gtest.h>
#include <fcntl.h>

#include <algorithm>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "ziz_os_tempdir.h"

namespace {

bool isLink(const std::string& p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool present(const std::string& p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0;
}

std::string linkTarget(const std::string& p) {
  char buf[4096];
  ssize_t n = readlink(p.c_str(), buf, sizeof buf);
  return n < 0 ? std::string() : std::string(buf, static_cast<size_t>(n));
}

TEST(ZizPathName, NormalisedForm) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case kCases[] = {
      {"a/b//c/", "a/b/c"}, {"//srv///share/", "/srv/share"}, {"/", "/"},   {"///", "/"},
      {"a\\b", "a\\b"},     {"", ""},                          {"a", "a"}, {"/x/", "/x"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.in);
    EXPECT_STREQ(zizPath(c.in).text(), c.out);
    zizPath p;
    p.assignBuf(zizCSBuf(c.in));
    EXPECT_STREQ(p.text(), c.out);
  }
}

TEST(ZizPathName, PartsAndJoining) {
  struct Case {
    const char* path;
    const char* dir;
    const char* name;
    const char* ext;
    const char* stem;
  };
  const Case kCases[] = {
      {"a/b.txt", "a", "b.txt", "txt", "a/b"},
      {"/x", "/", "x", "", "/x"},
      {"name", "", "name", "", "name"},
      {"d.ir/file", "d.ir", "file", "", "d.ir/file"},
      {"/a/b/c.tar.gz", "/a/b", "c.tar.gz", "gz", "/a/b/c.tar"},
      {"", "", "", "", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    zizPath p(c.path);
    EXPECT_STREQ(p.directoryPart().text(), c.dir);
    EXPECT_STREQ(p.namePart().c_str(), c.name);
    EXPECT_STREQ(p.extension().c_str(), c.ext);
    EXPECT_STREQ(p.withoutExtension().c_str(), c.stem);
  }

  zizPath empty;
  empty.appendText("x");
  EXPECT_STREQ(empty.text(), "x");
  zizPath root("/");
  root.appendText("etc");
  EXPECT_STREQ(root.text(), "/etc");
  zizPath a("a");
  a.appendText("");
  EXPECT_STREQ(a.text(), "a");
  a.appendBuf(zizCSBuf("b/"));
  EXPECT_STREQ(a.text(), "a/b");
  EXPECT_STREQ(zizPath::join(zizPath("/d"), "f").text(), "/d/f");
  EXPECT_STREQ(zizPath::join(zizPath(), "f").text(), "/f");
  EXPECT_TRUE(zizPath().isDriveRoot());
  EXPECT_FALSE(zizPath("/").isDriveRoot());
}

TEST(ZizPathSplit, PairAtFirstColon) {
  struct Case {
    const char* text;
    bool ok;
    const char* first;
    const char* second;
  };
  const Case kCases[] = {
      {"user:pa:ss", true, "user", "pa:ss"},
      {"user:", false, "user", ""},
      {"plain", false, "plain", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    zizCSBuf first, second;
    EXPECT_EQ(zizSplitPair(c.text, first, second), c.ok);
    EXPECT_STREQ(first.c_str(), c.first);
    EXPECT_STREQ(second.c_str(), c.second);
  }
}

TEST(ZizPathFiles, QueriesAndFileInfo) {
  ZizTempDir dir;
  dir.write("f.txt", "12345");
  ASSERT_EQ(symlink(dir.at("f.txt").c_str(), dir.at("ln").c_str()), 0);
  ASSERT_EQ(symlink(dir.at("nowhere").c_str(), dir.at("dangling").c_str()), 0);

  zizPath file(dir.at("f.txt").c_str()), d(dir.path().c_str()), link(dir.at("ln").c_str()),
      dangling(dir.at("dangling").c_str()), missing(dir.at("missing").c_str());
  EXPECT_TRUE(file.isFile());
  EXPECT_FALSE(file.isDirectory());
  EXPECT_TRUE(d.isDirectory());
  EXPECT_FALSE(link.isFile());  // a link is neither
  EXPECT_FALSE(link.isDirectory());
  EXPECT_TRUE(dangling.exists());
  EXPECT_FALSE(missing.exists());
  EXPECT_FALSE(missing.isFile());
  EXPECT_EQ(missing.error(), zizFileErrNotExist);
  EXPECT_TRUE(file.access(2));
  EXPECT_FALSE(file.access(1));
  EXPECT_FALSE(d.access(1));

  zizFileInfo info(file);
  EXPECT_FALSE(info.examined());
  ASSERT_TRUE(info.refresh());
  EXPECT_EQ(info.size(), 5);
  EXPECT_TRUE(info.isPlainFile());
  EXPECT_FALSE(info.isDirectory());
  EXPECT_GT(info.time().seconds(), 0);
  zizFileInfo copy(info);
  EXPECT_TRUE(copy.examined());
  EXPECT_EQ(copy.size(), 5);
  EXPECT_EQ(copy.asFileInfo(), &copy);
  EXPECT_EQ(file.asFileInfo(), nullptr);

  zizFileInfo li;
  ASSERT_TRUE(li.examine(link));
  EXPECT_TRUE(li.isLink());
  EXPECT_FALSE(li.isDirectory());
  EXPECT_FALSE(zizFileInfo(missing).refresh());

  zizPath target;
  EXPECT_FALSE(target.assignIfExists(missing));
  EXPECT_TRUE(target.assignIfExists(file));
  EXPECT_STREQ(target.text(), file.text());
}

TEST(ZizPathFiles, CreateDirectoriesAndListing) {
  ZizTempDir dir;
  zizPath deep(dir.at("a/b/c").c_str());
  EXPECT_FALSE(deep.createDirectory(false));
  EXPECT_EQ(deep.error(), zizFileErrNotExist);
  EXPECT_TRUE(deep.createDirectory(true));
  EXPECT_TRUE(deep.isDirectory());
  EXPECT_FALSE(deep.createDirectory(true));
  EXPECT_EQ(deep.error(), zizFileErrExists);

  dir.write("a/x.txt", "");
  dir.write("a/y.dat", "");
  zizDirList list{zizPath(dir.at("a").c_str())};
  std::set<std::string> names;
  for (int i = 0; i < list.count(); ++i) names.insert(list.at(i).namePart().c_str());
  EXPECT_EQ(names, (std::set<std::string>{"b", "x.txt", "y.dat"}));
  EXPECT_STREQ(zizPath(list.at(0).directoryPart()).text(), dir.at("a").c_str());

  dsArray* txt = zizListDirectory(dir.at("a").c_str(), "*.txt");
  ASSERT_EQ(txt->count(), 1);
  zizPath* only = *static_cast<zizPath**>(txt->at(0));
  EXPECT_STREQ(only->namePart().c_str(), "x.txt");
  delete only;
  delete txt;
  dsArray* none = zizListDirectory(dir.at("missing").c_str(), nullptr);
  EXPECT_EQ(none->count(), 0);
  delete none;
}

// A tree with a link that points outside it, and the outside directory.
struct LinkedTree {
  ZizTempDir dir;
  LinkedTree() {
    dir.write("outside-file", "keep me");
    mkdir(dir.at("outside").c_str(), 0777);
    dir.write("outside/precious", "keep me too");
    mkdir(dir.at("src").c_str(), 0777);
    mkdir(dir.at("src/sub").c_str(), 0777);
    dir.write("src/top.txt", "top");
    dir.write("src/sub/inner.bin", std::string("\0\1\2", 3));
    symlink(dir.at("outside").c_str(), dir.at("src/sub/out-dir").c_str());
    symlink("../../outside-file", dir.at("src/sub/out-file").c_str());
  }
};

TEST(ZizPathTree, RemoveDoesNotFollowLinks) {
  LinkedTree t;
  EXPECT_TRUE(zizPath(t.dir.at("src").c_str()).removeTree());
  EXPECT_FALSE(present(t.dir.at("src")));
  EXPECT_EQ(ZizTempDir::read(t.dir.at("outside/precious")), "keep me too");
  EXPECT_EQ(ZizTempDir::read(t.dir.at("outside-file")), "keep me");

  // A link given as the tree itself: the link goes, its target stays.
  symlink(t.dir.at("outside").c_str(), t.dir.at("lnk").c_str());
  EXPECT_EQ(zizRemoveTree(t.dir.at("lnk").c_str()), 0);
  EXPECT_FALSE(present(t.dir.at("lnk")));
  EXPECT_TRUE(present(t.dir.at("outside/precious")));

  EXPECT_EQ(zizRemoveTree(t.dir.at("missing").c_str()), zizFileErrNotExist);
  EXPECT_FALSE(zizPath(t.dir.at("missing").c_str()).removeTree());
}

// Deeper than the longest path text: removed through directory descriptors.
TEST(ZizPathTree, RemovesTreesDeeperThanAPathText) {
  ZizTempDir dir;
  ASSERT_EQ(mkdir(dir.at("deep").c_str(), 0777), 0);
  int fd = open(dir.at("deep").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  const std::string name(60, 'd');
  for (int i = 0; i < 100; ++i) {  // about 6000 bytes of path
    ASSERT_EQ(mkdirat(fd, name.c_str(), 0777), 0);
    int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
    close(fd);
    ASSERT_GE(next, 0);
    fd = next;
  }
  int file = openat(fd, "leaf.txt", O_WRONLY | O_CREAT, 0666);
  ASSERT_GE(file, 0);
  close(file);
  close(fd);
  EXPECT_EQ(zizRemoveTree(dir.at("deep").c_str()), 0);
  EXPECT_FALSE(present(dir.at("deep")));
}

TEST(ZizPathTree, CopyKeepsLinksAsLinks) {
  LinkedTree t;
  zizPath src(t.dir.at("src").c_str()), dst(t.dir.at("copy/of/src").c_str());
  ASSERT_TRUE(src.copyTo(dst)) << std::hex << src.error();
  EXPECT_EQ(ZizTempDir::read(t.dir.at("copy/of/src/top.txt")), "top");
  EXPECT_EQ(ZizTempDir::read(t.dir.at("copy/of/src/sub/inner.bin")), std::string("\0\1\2", 3));
  EXPECT_TRUE(isLink(t.dir.at("copy/of/src/sub/out-dir")));
  EXPECT_EQ(linkTarget(t.dir.at("copy/of/src/sub/out-dir")), t.dir.at("outside"));
  EXPECT_TRUE(isLink(t.dir.at("copy/of/src/sub/out-file")));
  EXPECT_EQ(linkTarget(t.dir.at("copy/of/src/sub/out-file")), "../../outside-file");

  // Copying again over the copy: an existing link at a file's place is
  // replaced, never written through.
  symlink(t.dir.at("outside-file").c_str(), t.dir.at("copy/of/src/top2.txt").c_str());
  t.dir.write("src/top2.txt", "new");
  ASSERT_TRUE(src.copyTo(dst));
  EXPECT_EQ(ZizTempDir::read(t.dir.at("outside-file")), "keep me");
  EXPECT_FALSE(isLink(t.dir.at("copy/of/src/top2.txt")));
  EXPECT_EQ(ZizTempDir::read(t.dir.at("copy/of/src/top2.txt")), "new");

  // A single file, and the errors.
  zizPath one(t.dir.at("src/top.txt").c_str()), oneCopy(t.dir.at("one.txt").c_str());
  EXPECT_TRUE(one.copyTo(oneCopy));
  EXPECT_EQ(ZizTempDir::read(t.dir.at("one.txt")), "top");
  zizPath missing(t.dir.at("missing").c_str());
  EXPECT_FALSE(missing.copyTo(oneCopy));
  EXPECT_EQ(missing.error(), zizFileErrNotExist);
  EXPECT_FALSE(src.copyTo(zizPath(t.dir.at("src/sub/inside").c_str())));  // into itself
  EXPECT_FALSE(present(t.dir.at("src/sub/inside")));
}

TEST(ZizPathTree, CopyGoesOnAfterAFailingEntry) {
  LinkedTree t;
  // An entry that cannot be copied: a pipe (and, for other users than the
  // super-user, an unreadable file).
  ASSERT_EQ(mkfifo(t.dir.at("src/a-fifo").c_str(), 0666), 0);
  const bool locked = geteuid() != 0;
  if (locked) {
    t.dir.write("src/a-locked", "x");
    chmod(t.dir.at("src/a-locked").c_str(), 0);
  }
  zizPath src(t.dir.at("src").c_str());
  EXPECT_FALSE(src.copyTo(zizPath(t.dir.at("dst").c_str())));
  EXPECT_TRUE(src.error() == zizFileErrOther || (locked && src.error() == zizFileErrAccess)) << std::hex << src.error();
  EXPECT_EQ(ZizTempDir::read(t.dir.at("dst/top.txt")), "top");
  EXPECT_TRUE(present(t.dir.at("dst/sub/inner.bin")));
  EXPECT_TRUE(isLink(t.dir.at("dst/sub/out-dir")));
  EXPECT_FALSE(present(t.dir.at("dst/a-fifo")));
}

TEST(ZizPathTree, MoveRenamesWithoutReplacing) {
  LinkedTree t;
  zizPath src(t.dir.at("src").c_str()), dst(t.dir.at("new/place/src").c_str());
  ASSERT_TRUE(src.moveTo(dst));
  EXPECT_FALSE(present(t.dir.at("src")));
  EXPECT_TRUE(isLink(t.dir.at("new/place/src/sub/out-dir")));
  EXPECT_EQ(ZizTempDir::read(t.dir.at("outside/precious")), "keep me too");

  zizPath again(t.dir.at("src").c_str());
  EXPECT_FALSE(again.moveTo(dst));
  EXPECT_EQ(again.error(), zizFileErrNotExist);

  t.dir.write("a", "A");
  t.dir.write("b", "B");
  zizPath a(t.dir.at("a").c_str()), b(t.dir.at("b").c_str());
  EXPECT_FALSE(a.moveTo(b));
  EXPECT_EQ(b.error(), zizFileErrExists);
  EXPECT_EQ(a.error(), 0);
  EXPECT_EQ(ZizTempDir::read(t.dir.at("b")), "B");

  // A link moves as itself.
  zizPath link(t.dir.at("new/place/src/sub/out-file").c_str()), moved(t.dir.at("moved-link").c_str());
  ASSERT_TRUE(link.moveTo(moved));
  EXPECT_TRUE(isLink(t.dir.at("moved-link")));
}

TEST(ZizPathTemp, ReservedFilesWithDescriptors) {
  ZizTempDir dir;
  zizPath d(dir.path().c_str());
  zizPath one, two;
  int fd = -1;
  ASSERT_TRUE(one.makeTempNameIn(d, "pre", &fd));
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(two.makeTempNameIn(d, "pre"));
  EXPECT_STRNE(one.text(), two.text());
  EXPECT_TRUE(one.isFile());
  EXPECT_TRUE(two.isFile());  // reserved: the file stays
  EXPECT_EQ(one.namePart().find("pre"), 0);
  EXPECT_EQ(write(fd, "data", 4), 4);
  close(fd);
  EXPECT_EQ(ZizTempDir::read(one.text()), "data");
  EXPECT_FALSE(zizPath().makeTempNameIn(zizPath(dir.at("missing").c_str()), "x"));

  const char* oldTemp = getenv("TEMP");
  std::string saved = oldTemp ? oldTemp : "";
  setenv("TEMP", dir.path().c_str(), 1);
  zizPath t;
  EXPECT_TRUE(t.zizTempDirectory());
  EXPECT_STREQ(t.text(), dir.path().c_str());
  zizPath made;
  ASSERT_TRUE(made.makeTempName("z"));
  EXPECT_STREQ(made.directoryPart().text(), dir.path().c_str());
  if (oldTemp)
    setenv("TEMP", saved.c_str(), 1);
  else
    unsetenv("TEMP");
}

}  // namespace
