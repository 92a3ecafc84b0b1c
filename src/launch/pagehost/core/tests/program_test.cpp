// The page host program's exit statuses and lines for pages it cannot
// show, run as the shell would run it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/registry/registry.h"
#include "platform/registry/tests/registry_fixture.h"

namespace {

// Runs the page host program through the shell and checks its exit status and wording. Each test
// puts pages in the fixture's directory and class keys in the registry, then passes an argument
// string to run(), which returns the status and both output streams merged. The child inherits
// this process's environment, so registry state set up by a test reaches it. Status 2 means a page
// that cannot be shown, 1 a bad command line or failed set-up, 0 success.
struct Ran {
  int status = -1;
  std::string out;  // standard output and error
};

// The shell splits args, so callers quote any path in it themselves. Status stays -1 if the pipe
// cannot be opened or the program ends by a signal.
Ran run(const std::string& args) {
  Ran r;
  FILE* p = popen((std::string("'") + ZOM_PAGEHOST_PROGRAM + "' " + args + " 2>&1").c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

// %W stands for the width: page() fills in 600 unless the test has already replaced it.
constexpr const char* kObject =
    "<OBJECT ID=\"QJactiveX1\" WIDTH=%W HEIGHT=570 "
    "CLASSID=\"CLSID:7C3A91F0-5B2E-4D68-9E41-2F6B8A0C5D17\"><PARAM NAME=\"zomname\" "
    "VALUE=\"/m/a.prt\"></OBJECT>";

class ProgramTest : public RegistryDirTest {
 protected:
  std::string page(const std::string& name, std::string text) {
    size_t at = text.find("%W");
    if (at != std::string::npos) text.replace(at, 2, "600");
    std::string p = dir_ + "/" + name;
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // program reads it.
    std::ofstream(p) << text;
    return p;
  }
  void set_key(const std::string& subkey) {
    ZregKey k = 0;
    ASSERT_EQ(zreg_create_key(ZREG_CLASSES_ROOT, subkey.c_str(), 0, &k, nullptr), ZREG_OK);
    zreg_close_key(k);
  }
};

TEST_F(ProgramTest, BadPagesEndWithTwoAndTheirLine) {
  std::string zero = kObject;
  zero.replace(zero.find("%W"), 2, "0");
  struct Case {
    const char* name;
    std::string arg;
    const char* line;
  } const kCases[] = {
      {"missing", dir_ + "/none.html", "the page cannot be read"},
      {"no OBJECT", page("empty.html", "<html><body>nothing</body></html>"),
       "holds no OBJECT element"},
      {"bad CLASSID", page("java.html", "<object classid=java:a.class width=1 height=1>"),
       "no valid CLASSID"},
      {"size 0", page("zero.html", zero), "WIDTH or HEIGHT"},
      {"unregistered class", page("ok.html", kObject),
       "class {7C3A91F0-5B2E-4D68-9E41-2F6B8A0C5D17} not registered: run the set-up"},
      {"file URL of a missing page", "file://" + dir_ + "/none.html", "cannot be read"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Ran r = run("'" + c.arg + "'");
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
    // The first newline must be the last character. On empty output both sides are npos and
    // compare equal, so the check above is what catches that case.
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "one line: " << r.out;
  }
}

TEST_F(ProgramTest, AClassOutsideTheSafeCategoriesIsRefused) {
  const std::string base = "CLSID\\{7C3A91F0-5B2E-4D68-9E41-2F6B8A0C5D17}";
  // With this key the class counts as registered, so the run gets past "not registered" and stops
  // at the missing second category.
  set_key(base + "\\InprocServer32");
  set_key(base + "\\Implemented Categories\\{7DD95801-9882-11CF-9FA9-00AA006C42C4}");
  Ran r = run("'" + page("ok.html", kObject) + "'");
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_NE(r.out.find("not marked safe for pages (category "
                       "{7DD95802-9882-11CF-9FA9-00AA006C42C4}): refused"),
            std::string::npos)
      << r.out;
}

TEST_F(ProgramTest, UsageAndSetUp) {
  EXPECT_EQ(run("").status, 1);
  EXPECT_EQ(run("--limit 0 a.html").status, 1);
  EXPECT_EQ(run("--register a.html").status, 1);
  EXPECT_EQ(run("-x a.html").status, 1) << "an unknown option is no page";
  Ran help = run("--help");
  EXPECT_EQ(help.status, 0);
  // rfind from position 0 matches only at the start of the output.
  EXPECT_EQ(help.out.rfind("usage: zompagehost", 0), 0u) << help.out;
  EXPECT_EQ(run("--register").status, 0);
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(ZOM_PAGEHOST_PROGRAM).parent_path() /
                                      "Plugins" / "npqorzeq.so"))
      << "the set-up ran the installer action";
  Ran r = run("--register-control '" + dir_ + "/none.so'");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("cannot load"), std::string::npos) << r.out;
  // Comes last because the set-up runs above need the variable.
  unsetenv("ZOM_REGISTRY_DIR");
  r = run("--register");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("ZOM_REGISTRY_DIR"), std::string::npos) << r.out;
}

}  // namespace
