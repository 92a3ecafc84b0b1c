/*
 * Runs the launcher inside the test process and checks the exit status, standard error, the
 * written page and the log. The fixture hooks the ".html" type in the shell, so opening a page
 * appends "verb path" to opened_ rather than starting a program. Three tests call WinMain
 * directly, which takes the location as it is; the last one goes through qorzeq_main, whose checks
 * must refuse bad input before anything is opened.
 */
#include "launch/qorzeq/launcher.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "launch/pagewriter/tests/page_fixture.h"
#include "platform/shell/shell.h"

namespace {

class LauncherTest : public PageDirTest {
 protected:
  // The base set-up comes first; the hook is then given the address of opened_, which record()
  // gets back as ctx.
  void SetUp() override {
    PageDirTest::SetUp();
    zshell_set_type_hook(".html", &LauncherTest::record, &opened_);
  }
  // The hook holds a pointer into this test object, so it is removed before the object goes; a
  // later open would otherwise write into a dead vector.
  void TearDown() override {
    zshell_set_type_hook(".html", nullptr, nullptr);
    PageDirTest::TearDown();
  }
  // Returning ZSHELL_OK makes the shell's open count as a success, which is what lets WinMain
  // answer 0.
  static int record(const char* verb, const char* path, void* ctx) {
    static_cast<std::vector<std::string>*>(ctx)->push_back(std::string(verb) + " " + path);
    return ZSHELL_OK;
  }
  std::vector<std::string> opened_;
};

// The model named here need not exist, because WinMain does not check the location.
TEST_F(LauncherTest, WritesThePageAndOpensItThroughTheHtmlHandler) {
  setenv("ZEQ_DEBUG", "1", 1);
  // Only the width is set; the 570 expected in the page and in the log is the height the launcher
  // uses without a setting from this test.
  setenv("QORZEQ_WIDTH", "800", 1);
  EXPECT_EQ(WinMain("qorzeq /some/part.prt", "/some/part.prt"), 0);
  const std::string page = tmp_ + "/zeq_part.prt.html";
  ASSERT_EQ(opened_, std::vector<std::string>{"open " + page});
  EXPECT_NE(slurp(page).find("WIDTH=800 HEIGHT=570"), std::string::npos);

  const std::string log = slurp(tmp_ + "/npqorzeq.txt");
  const char* const kInOrder[] = {
      "ZEQ_INSTALL_DIR not set.\n\n",
      "qorzeq /some/part.prt version 1.10. width = 800, height = 570\n",
      "WinMain:\n  lpCmdLine = /some/part.prt\n",
      "qorzeq.exe Version 1.10. width 800, height 570.\n",
      "URL to view:   /some/part.prt\n",
      "Done Creating HTML file.\n\n",
      "Calling ShellExecute with \n  ",
  };
  // Each search starts where the previous match ended, so the texts must appear in this order,
  // while other text may stand between them.
  size_t at = 0;
  for (const char* line : kInOrder) {
    SCOPED_TRACE(line);
    size_t found = log.find(line, at);
    ASSERT_NE(found, std::string::npos);
    at = found + strlen(line);
  }
  // What follows the last match must be exactly the page's path and three newlines, so nothing may
  // be logged after the open call.
  EXPECT_EQ(log.substr(at), page + "\n\n\n");
}

TEST_F(LauncherTest, FailsAndSaysSoWhenNoPageIsWritten) {
  // A temporary folder that does not exist makes the page writer fail, so the launcher must stop
  // before the open.
  setenv("TMPDIR", (dir_ + "/missing").c_str(), 1);
  testing::internal::CaptureStderr();
  // The location carries a user name and password; the exact comparison below also shows that the
  // message repeats neither.
  EXPECT_EQ(WinMain("qorzeq /m/a.prt", "http://u:pw@h/m/a.prt"), QORZEQ_EXIT_NOT_OPENED);
  // The page writer's reason, in the server road's words.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "qorzeq: the temporary folder " + dir_ + "/missing does not exist\n");
  EXPECT_TRUE(opened_.empty());
}

TEST_F(LauncherTest, SaysSoWhenNothingOpensThePage) {
  // Without the hook and without a registry folder the shell has nowhere to find a handler, so the
  // page is written but the open fails.
  zshell_set_type_hook(".html", nullptr, nullptr);
  unsetenv("ZOM_REGISTRY_DIR");
  testing::internal::CaptureStderr();
  EXPECT_EQ(WinMain("qorzeq /m/a.prt", "/m/a.prt"), QORZEQ_EXIT_NOT_OPENED);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "qorzeq: cannot open " + tmp_ + "/zeq_a.prt.html: not available: no registry store\n");
  EXPECT_TRUE(std::filesystem::exists(tmp_ + "/zeq_a.prt.html")) << "the page stays written";
}

// The program's command line and its checks of a local location, before
// any page is written.
TEST_F(LauncherTest, CommandLineAndLocationChecks) {
  // Only version 3 exists on disk. "gear.prt" must still be accepted through it, while "gear.pr",
  // a mere beginning of the name, must be refused.
  spill(dir_ + "/gear.prt.3", "model");
  spill(dir_ + "/notes.txt", "text");
  // A folder with a model's extension shows that a fitting name alone is not enough.
  std::filesystem::create_directory(dir_ + "/folder.asm");
  struct Case {
    std::vector<std::string> args;
    int status;
    // Compared as a prefix, since the rest may hold a path or the system's reason; an empty text
    // therefore matches whatever was printed.
    const char* err;  // the start of standard error
    bool opened;
  } const kCases[] = {
      {{}, QORZEQ_EXIT_USAGE, "qorzeq: no location given\nusage:", false},
      {{"--help"}, QORZEQ_EXIT_OPENED, "", false},
      {{"--verbose", dir_ + "/gear.prt.3"}, QORZEQ_EXIT_USAGE, "qorzeq: unknown option --verbose\n", false},
      {{dir_ + "/gear.prt.3", dir_ + "/b.prt"}, QORZEQ_EXIT_USAGE, "qorzeq: one location only\n", false},
      {{dir_ + "/missing.prt"}, QORZEQ_EXIT_NOT_MODEL, "qorzeq: " , false},
      {{"file://" + dir_ + "/missing.prt"}, QORZEQ_EXIT_NOT_MODEL, "qorzeq: file://", false},
      {{dir_ + "/folder.asm"}, QORZEQ_EXIT_NOT_MODEL, "qorzeq: ", false},
      {{dir_ + "/notes.txt"}, QORZEQ_EXIT_NOT_MODEL, "qorzeq: ", false},
      {{dir_ + "/gear.prt.3"}, QORZEQ_EXIT_OPENED, "", true},
      {{dir_ + "/gear.prt"}, QORZEQ_EXIT_OPENED, "", true},  // its newest version
      {{dir_ + "/gear.pr"}, QORZEQ_EXIT_NOT_MODEL, "qorzeq: ", false},
      {{"--", "file://" + dir_ + "/gear.prt.3"}, QORZEQ_EXIT_OPENED, "", true},
      {{"http://h/never/fetched.asm"}, QORZEQ_EXIT_OPENED, "", true},
  };
  for (const Case& c : kCases) {
    std::string shown;
    for (const std::string& a : c.args) shown += " " + a;
    SCOPED_TRACE(shown);
    std::vector<std::string> words = {"qorzeq"};
    words.insert(words.end(), c.args.begin(), c.args.end());
    // The pointers lead into the strings of words, so words must not change until qorzeq_main has
    // returned. The null at the end is what main's argv has too, and it is not counted in argc.
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    // The vector is shared by all cases; without this an earlier open would count for the next
    // case.
    opened_.clear();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int rc = qorzeq_main(static_cast<int>(words.size()), argv.data());
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rc, c.status);
    EXPECT_EQ(err.substr(0, strlen(c.err)), c.err);
    // The first newline must be the last character, which makes the message a single line. Usage
    // errors are exempt because the usage text may follow them.
    EXPECT_EQ(err.find('\n') == err.size() - 1 || err.empty() || c.status == QORZEQ_EXIT_USAGE, true)
        << "one line: " << err;
    EXPECT_EQ(!opened_.empty(), c.opened);
    if (c.args == std::vector<std::string>{"--help"}) {
      EXPECT_EQ(out.rfind("usage: qorzeq", 0), 0u) << out;
    }
  }
  // Both missing-file cases, the plain path and the URL, would have produced this page name.
  EXPECT_FALSE(std::filesystem::exists(tmp_ + "/zeq_missing.prt.html")) << "no page for a missing file";
}

}  // namespace
