#include "platform/shell/shell.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/registry/registry.h"
#include "platform/registry/tests/registry_fixture.h"

namespace {

class ShellTest : public RegistryDirTest {
 protected:
  void SetUp() override {
    RegistryDirTest::SetUp();
    // A handler program that writes each argument it got as "[arg]".
    recorder_ = dir_ + "/rec.sh";
    out_ = dir_ + "/args.txt";
    std::ofstream(recorder_) << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > '"
                             << out_ << "'\nexit ${REC_EXIT:-0}\n";
    chmod(recorder_.c_str(), 0700);
  }
  void TearDown() override {
    zshell_set_type_hook(".html", nullptr, nullptr);
    unsetenv("REC_EXIT");
    RegistryDirTest::TearDown();
  }
  void associate(const char* ext, const char* cls, const std::string& command) {
    ZregKey k = 0;
    ASSERT_EQ(zreg_create_key(ZREG_CLASSES_ROOT, ext, 0, &k, nullptr), ZREG_OK);
    ASSERT_EQ(zreg_set_value(k, nullptr, ZREG_SZ, cls, strlen(cls) + 1), ZREG_OK);
    zreg_close_key(k);
    std::string sub = std::string(cls) + "\\shell\\open\\command";
    ASSERT_EQ(zreg_create_key(ZREG_CLASSES_ROOT, sub.c_str(), 0, &k, nullptr), ZREG_OK);
    ASSERT_EQ(zreg_set_value(k, nullptr, ZREG_SZ, command.c_str(), command.size() + 1), ZREG_OK);
    zreg_close_key(k);
  }
  std::string document(const std::string& name) {
    std::string path = dir_ + "/" + name;
    std::ofstream(path) << "<html></html>";
    return path;
  }
  std::string recorded() {
    std::ifstream in(out_);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::string recorder_, out_;
};

TEST_F(ShellTest, PathWithBlanksAndQuotesStaysOneArgument) {
  const std::string page = document("a page \"quoted\" $(x) 'y'.HTML");
  struct Case {
    const char* name;
    std::string command;
    std::string args;
  } const kCases[] = {
      {"quoted placeholder", "\"" + recorder_ + "\" -new \"%1\"", "[-new]\n[" + page + "]\n"},
      {"bare placeholder", recorder_ + " %1", "[" + page + "]\n"},
      {"inside a word", recorder_ + " --url=%1 x", "[--url=" + page + "]\n[x]\n"},
      {"no placeholder", recorder_ + " -a", "[-a]\n[" + page + "]\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    associate(".html", "htmlfile", c.command);
    EXPECT_EQ(zshell_execute("open", page.c_str()), ZSHELL_OK);
    EXPECT_EQ(recorded(), c.args);
  }
}

TEST_F(ShellTest, FailuresAreReported) {
  const std::string page = document("p.html");
  EXPECT_EQ(zshell_execute("open", page.c_str()), ZSHELL_E_NO_ASSOCIATION);
  EXPECT_EQ(zshell_execute("open", (dir_ + "/missing.html").c_str()), ZSHELL_E_FILE_NOT_FOUND);
  EXPECT_EQ(zshell_execute("print", page.c_str()), ZSHELL_E_NOT_SUPPORTED);
  EXPECT_EQ(zshell_execute(nullptr, nullptr), ZSHELL_E_INVALID);
  EXPECT_EQ(zshell_execute(nullptr, document("noext").c_str()), ZSHELL_E_NO_ASSOCIATION);

  associate(".html", "htmlfile", dir_ + "/no-such-program %1");
  EXPECT_EQ(zshell_execute("open", page.c_str()), ZSHELL_E_SPAWN);
  associate(".html", "htmlfile", recorder_ + " %1");
  setenv("REC_EXIT", "3", 1);
  EXPECT_EQ(zshell_execute("open", page.c_str()), ZSHELL_E_FAILED);

  unsetenv("ZOM_REGISTRY_DIR");
  EXPECT_EQ(zshell_execute("open", page.c_str()), ZSHELL_E_UNAVAILABLE);
}

TEST_F(ShellTest, TypeHookComesBeforeTheRegistry) {
  associate(".html", "htmlfile", recorder_ + " %1");
  struct Seen {
    std::string path;
    int calls = 0;
  } seen;
  auto hook = [](const char* verb, const char* path, void* ctx) {
    auto* s = static_cast<Seen*>(ctx);
    s->path = path;
    ++s->calls;
    return std::string(verb) == "open" ? int(ZSHELL_OK) : int(ZSHELL_E_FAILED);
  };
  zshell_set_type_hook(".HTML", hook, &seen);
  const std::string page = document("p.Html");
  EXPECT_EQ(zshell_execute(nullptr, page.c_str()), ZSHELL_OK);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.path, page);
  EXPECT_EQ(recorded(), "") << "the registry's command did not run";
  zshell_set_type_hook(".html", nullptr, nullptr);
  EXPECT_EQ(zshell_execute("open", page.c_str()), ZSHELL_OK);
  EXPECT_EQ(recorded(), "[" + page + "]\n");
}

}  // namespace
