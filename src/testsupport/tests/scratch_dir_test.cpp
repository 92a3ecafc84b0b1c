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

// The folder lies under TMPDIR and goes with all it holds, names a shell
// would split or expand included.
TEST(ScratchDir, MadeUnderTmpdirAndRemovedWhole) {
  ScratchDir outer("outer");
  EnvVar scratch(testsupport::kScratchEnv, nullptr);
  std::string tmp = outer.subdir("tmp dir; $(touch x) *");
  EnvVar tmpdir("TMPDIR", tmp.c_str());
  std::string path;
  {
    ScratchDir d("unit");
    path = d.path();
    EXPECT_TRUE(starts_with(path, tmp + "/unit.")) << path;
    EXPECT_TRUE(fs::is_directory(path));
    std::string deep = d.subdir("a b/c");
    std::ofstream(deep + "/f 'q'.txt") << "bytes";
    ASSERT_TRUE(fs::exists(deep + "/f 'q'.txt"));
  }
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(fs::is_directory(tmp));
  EXPECT_FALSE(fs::exists(fs::current_path() / "x"));
}

TEST(ScratchDir, FallsBackToTmp) {
  EnvVar scratch(testsupport::kScratchEnv, nullptr);
  for (const char* v : {static_cast<const char*>(nullptr), "", "/nonexistent/zom"}) {
    SCOPED_TRACE(v ? v : "(unset)");
    EnvVar tmpdir("TMPDIR", v);
    ScratchDir d("fallback");
    EXPECT_TRUE(starts_with(d.path(), "/tmp/fallback.")) << d.path();
  }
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

// The process's folder is named to the processes a test starts, and the
// folders they make lie inside it, so that one that dies leaves nothing
// behind once this process ends.
TEST(ScratchDir, ProcessFolderEnclosesLaterOnes) {
  const ScratchDir& p = testsupport::process_scratch_dir();
  EXPECT_EQ(&p, &testsupport::process_scratch_dir());
  const char* env = std::getenv(testsupport::kScratchEnv);
  ASSERT_NE(env, nullptr);
  EXPECT_EQ(p.path(), env);
  ScratchDir inner("inner");
  EXPECT_TRUE(starts_with(inner.path(), p.path() + "/inner.")) << inner.path();
}
