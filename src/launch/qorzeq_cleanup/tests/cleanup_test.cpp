/*
 * Tests the cleanup in two ways. Most tests call cleanupWinMain in this process, capture its
 * standard output and collect the debugger output in debug_ through a sink. The last test starts
 * the built launcher and cleanup programs as separate processes and follows one page from writing
 * through opening to deletion, with a registry folder and a handler script of its own.
 */
#include "launch/qorzeq_cleanup/cleanup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "launch/pagewriter/tests/page_fixture.h"
#include "platform/registry/registry.h"
#include "platform/win32/win32.h"

namespace {

namespace fs = std::filesystem;

class CleanupTest : public PageDirTest {
 protected:
  void SetUp() override {
    PageDirTest::SetUp();
    w32_test_set_debug_sink(&CleanupTest::sink, &debug_);
  }
  // The sink points at debug_ of this object, so it is taken out before the object is destroyed.
  void TearDown() override {
    w32_test_set_debug_sink(nullptr, nullptr);
    PageDirTest::TearDown();
  }
  static void sink(const char* text, void* ctx) {
    static_cast<std::vector<std::string>*>(ctx)->push_back(text);
  }
  // Runs the cleanup; OUT: its output lines, sorted (the folder's order is
  // the platform's).
  int run(std::vector<std::string>* lines) {
    testing::internal::CaptureStdout();
    int rc = cleanupWinMain();
    std::string out = testing::internal::GetCapturedStdout();
    lines->clear();
    // Cuts the output after each newline and keeps the newline: "a\nb\n" gives "a\n" and "b\n".
    // Text after the last newline would be dropped.
    for (size_t at = 0, nl; (nl = out.find('\n', at)) != std::string::npos; at = nl + 1)
      lines->push_back(out.substr(at, nl - at + 1));
    std::sort(lines->begin(), lines->end());
    return rc;
  }
  std::vector<std::string> debug_;
};

TEST_F(CleanupTest, EmptyFolderIsSilent) {
  std::vector<std::string> lines;
  EXPECT_EQ(run(&lines), CLEANUP_EXIT_OK) << "no page is no failure";
  EXPECT_TRUE(lines.empty());
  EXPECT_TRUE(debug_.empty());
  // A missing folder is different from an empty one: its name is still found, but opening it fails
  // and the run reports failure.
  setenv("TMPDIR", (dir_ + "/missing").c_str(), 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(run(&lines), CLEANUP_EXIT_FAILED);
  EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("qorzeq_cleanup: cannot read", 0), 0u);
}

TEST_F(CleanupTest, DeletesPagesAndReportsEach) {
  spill(tmp_ + "/zeq_a.prt.html", "a");
  spill(tmp_ + "/zeq_b.html", "b");
  std::vector<std::string> lines;
  EXPECT_EQ(run(&lines), CLEANUP_EXIT_OK);
  const std::vector<std::string> want = {tmp_ + "/zeq_a.prt.html Deleted.\n",
                                         tmp_ + "/zeq_b.html Deleted.\n"};
  EXPECT_EQ(lines, want);
  std::sort(debug_.begin(), debug_.end());
  // The sink may get a line without its final newline; adding it back lets the same expected list
  // serve for both outputs.
  for (std::string& line : debug_)
    if (!line.empty() && line.back() != '\n') line += '\n';
  EXPECT_EQ(debug_, want) << "success lines also go to the debugger output";
  EXPECT_TRUE(fs::is_empty(tmp_));
}

TEST_F(CleanupTest, FailureIsReportedAndTheRunGoesOn) {
  spill(tmp_ + "/zeq_p.html", "p");
  // A folder with a page's name passes the name check but cannot be unlinked, which provokes a
  // failure without changing permissions.
  fs::create_directory(tmp_ + "/zeq_d.html");
  // Each name breaks one rule: upper case, a cut extension, an extra suffix, too short, inside a
  // sub-folder, a wrong beginning.
  const char* const kKept[] = {"ZEQ_A.HTML", "zeq_b.htm", "zeq_c.html.bak", "zeq_.htm",
                               "sub/zeq_e.html", "xzeq_f.html"};
  fs::create_directory(tmp_ + "/sub");
  for (const char* name : kKept) spill(tmp_ + "/" + name, "keep");
  std::vector<std::string> lines;
  EXPECT_EQ(run(&lines), CLEANUP_EXIT_FAILED) << "a page could not be deleted";
  // In sorted order the path line comes first, because '/' sorts before the 'D' of "Delete".
  const std::vector<std::string> want = {tmp_ + "/zeq_p.html Deleted.\n",
                                         "Delete of " + tmp_ + "/zeq_d.html failed.\n"};
  EXPECT_EQ(lines, want);
  // Two lines were printed but one reached the debugger output: the failure is not sent there.
  EXPECT_EQ(debug_.size(), 1u);
  EXPECT_TRUE(fs::is_directory(tmp_ + "/zeq_d.html"));
  for (const char* name : kKept) EXPECT_TRUE(fs::exists(tmp_ + "/" + name)) << name;

  // With the folder gone, the second run meets only names it must skip, so the earlier failure
  // leaves no trace in the status.
  fs::remove(tmp_ + "/zeq_d.html");
  EXPECT_EQ(run(&lines), CLEANUP_EXIT_OK) << "only kept files are left";
  EXPECT_TRUE(lines.empty());
}

// The desktop's road: the launcher writes a page and opens it through the
// ".html" handler that the registry names; the cleanup program removes it.
TEST_F(CleanupTest, LauncherPageIsOpenedAndThenCleanedUp) {
  const std::string reg = dir_ + "/reg";
  setenv("ZOM_REGISTRY_DIR", reg.c_str(), 1);
  const std::string handler = dir_ + "/browser.sh";
  const std::string seen = dir_ + "/seen.txt";
  // The script records its argument count and first argument, so a page path split at a space or
  // passed with extras would show.
  spill(handler, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" + seen + "'\n");
  chmod(handler.c_str(), 0700);
  ZregKey k = 0;
  ASSERT_EQ(zreg_create_key(ZREG_CLASSES_ROOT, ".html", 0, &k, nullptr), ZREG_OK);
  // The default value of ".html" names a class, and that class holds the open command. The size 9
  // is the 8 characters of "htmlfile" and the terminating zero.
  zreg_set_value(k, nullptr, ZREG_SZ, "htmlfile", 9);
  zreg_close_key(k);
  ASSERT_EQ(zreg_create_key(ZREG_CLASSES_ROOT, "htmlfile\\shell\\open\\command", 0, &k, nullptr),
            ZREG_OK);
  // "%1" stands for the page's path; the quotes around it keep a path with spaces one argument.
  const std::string command = "\"" + handler + "\" \"%1\"";
  zreg_set_value(k, nullptr, ZREG_SZ, command.c_str(), command.size() + 1);
  zreg_close_key(k);

  const std::string out = dir_ + "/out.txt";
  fs::create_directory(dir_ + "/some");
  // Unlike WinMain, the program checks a local location, so the model file must exist.
  spill(dir_ + "/some/part.prt", "model");
  // The child process inherits the environment, which is how it finds the registry folder; a hook
  // set in this process would not reach it.
  int st = system((std::string(ZOM_QORZEQ) + " " + dir_ + "/some/part.prt >" + out + " 2>&1").c_str());
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 0);
  EXPECT_EQ(slurp(out), "");
  const std::string page = tmp_ + "/zeq_part.prt.html";
  // Read as soon as the launcher has exited, so the handler must have done its work by then.
  EXPECT_EQ(slurp(seen), "1\n" + page + "\n");
  st = system((std::string(ZOM_QORZEQ) + " " + dir_ + "/some/none.prt 2>" + out).c_str());
  EXPECT_EQ(WEXITSTATUS(st), 3) << "a missing model";
  EXPECT_EQ(slurp(out), "qorzeq: " + dir_ + "/some/none.prt: No such file or directory\n");
  EXPECT_TRUE(fs::exists(page));

  // --help only answers; its page stays.
  st = system((std::string(ZOM_QORZEQ_CLEANUP) + " --help >" + out + " 2>&1").c_str());
  EXPECT_EQ(WEXITSTATUS(st), 0);
  EXPECT_EQ(slurp(out).rfind("usage: qorzeq_cleanup\n", 0), 0u);
  EXPECT_TRUE(fs::exists(page));
  st = system((std::string(ZOM_QORZEQ_CLEANUP) + " --all >" + out + " 2>&1").c_str());
  EXPECT_EQ(WEXITSTATUS(st), 2);
  EXPECT_TRUE(fs::exists(page));

  st = system((std::string(ZOM_QORZEQ_CLEANUP) + " >" + out + " 2>&1").c_str());
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 0);
  // Standard error is merged into the file, so a debugger copy printed there would show up as a
  // second line.
  EXPECT_EQ(slurp(out), page + " Deleted.\n") << "each line once";
  EXPECT_FALSE(fs::exists(page));

  st = system((std::string(ZOM_QORZEQ_CLEANUP) + " >" + out + " 2>&1").c_str());
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 0) << "no page left is no failure";
  EXPECT_EQ(slurp(out), "");
  // The registry folder belongs to this test's directory, so the variable must not stay set for
  // later tests.
  unsetenv("ZOM_REGISTRY_DIR");
}

}  // namespace
