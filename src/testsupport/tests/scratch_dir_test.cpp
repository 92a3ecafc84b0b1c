#include "testsupport/scratch_dir.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace fs = std::filesystem;
using testsupport::ScratchDir;

namespace {

// Sets an environment variable for a scope, restoring it afterwards.
class EnvVar {
 public:
  EnvVar(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~EnvVar() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

bool starts_with(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

// A process's folder goes inside its starter's, else under TMPDIR, else
// under /tmp.
TEST(ScratchDir, ProcessFolderPlace) {
  ScratchDir outer("outer");
  const std::string starter = outer.subdir("starter"), tmp = outer.subdir("tmp");
  const struct {
    const char* name;
    const char *scratch, *tmpdir;
    std::string want;
  } kCases[] = {
      {"inside the starter's", starter.c_str(), tmp.c_str(), starter},
      {"TMPDIR", nullptr, tmp.c_str(), tmp},
      {"starter's folder gone", "/nonexistent/zom", tmp.c_str(), tmp},
      {"nothing set", nullptr, nullptr, "/tmp"},
      {"TMPDIR empty", nullptr, "", "/tmp"},
      {"TMPDIR no folder", "", "/nonexistent/zom", "/tmp"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EnvVar scratch(testsupport::kScratchEnv, c.scratch), tmpdir("TMPDIR", c.tmpdir);
    EXPECT_EQ(testsupport::scratch_base(), c.want);
  }
}

// The process's folder is named to the processes a test starts, and every
// scratch folder lies inside it and goes with all it holds, names a shell
// would split or expand included.
TEST(ScratchDir, InsideTheProcessFolderAndRemovedWhole) {
  const ScratchDir& p = testsupport::process_scratch_dir();
  EXPECT_EQ(&p, &testsupport::process_scratch_dir());
  const char* env = std::getenv(testsupport::kScratchEnv);
  ASSERT_NE(env, nullptr);
  EXPECT_EQ(p.path(), env);
  std::string path;
  {
    ScratchDir d("unit; $(touch x) *");
    path = d.path();
    EXPECT_TRUE(starts_with(path, p.path() + "/unit; $(touch x) *.")) << path;
    EXPECT_TRUE(fs::is_directory(path));
    std::string deep = d.subdir("a b/c");
    std::ofstream(deep + "/f 'q'.txt") << "bytes";
    ASSERT_TRUE(fs::exists(deep + "/f 'q'.txt"));
  }
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(fs::is_directory(p.path()));
  EXPECT_FALSE(fs::exists(fs::current_path() / "x"));
}

// A forked child that runs the destructor (as exit() would) leaves the
// folder to its parent.
TEST(ScratchDir, ForkedChildLeavesItAlone) {
  ScratchDir d("fork");
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const std::string path = d.path();
    d.~ScratchDir();
    ::_exit(fs::is_directory(path) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(fs::is_directory(d.path()));
}

// A folder under a parent the test names lies there, not in the process's
// folder, and goes the same way; a parent that is not there is refused.
TEST(ScratchDir, UnderAGivenParent) {
  ScratchDir parent("parent");
  std::string path;
  {
    ScratchDir d(parent.path(), "given");
    path = d.path();
    EXPECT_TRUE(starts_with(path, parent.path() + "/given.")) << path;
    std::ofstream(d.subdir("in") + "/f") << "bytes";
  }
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(fs::is_empty(parent.path()));
  EXPECT_THROW(ScratchDir(parent.path() + "/missing", "given"), std::system_error);
}
