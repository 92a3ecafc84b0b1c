#include "launch/qorzeq/launcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launch/pagewriter/tests/page_fixture.h"
#include "platform/shell/shell.h"

namespace {

class LauncherTest : public PageDirTest {
 protected:
  void SetUp() override {
    PageDirTest::SetUp();
    zshell_set_type_hook(".html", &LauncherTest::record, &opened_);
  }
  void TearDown() override {
    zshell_set_type_hook(".html", nullptr, nullptr);
    PageDirTest::TearDown();
  }
  static int record(const char* verb, const char* path, void* ctx) {
    static_cast<std::vector<std::string>*>(ctx)->push_back(std::string(verb) + " " + path);
    return ZSHELL_OK;
  }
  std::vector<std::string> opened_;
};

TEST_F(LauncherTest, WritesThePageAndOpensItThroughTheHtmlHandler) {
  setenv("ZEQ_DEBUG", "1", 1);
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
  size_t at = 0;
  for (const char* line : kInOrder) {
    SCOPED_TRACE(line);
    size_t found = log.find(line, at);
    ASSERT_NE(found, std::string::npos);
    at = found + strlen(line);
  }
  EXPECT_EQ(log.substr(at), page + "\n\n\n");
}

TEST_F(LauncherTest, ExitsWithZeroAndSaysSoWhenNoPageIsWritten) {
  setenv("TMPDIR", (dir_ + "/missing").c_str(), 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(WinMain("qorzeq /m/a.prt", "http://u:pw@h/m/a.prt"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "qorzeq: no viewer page was written for http://***@h/m/a.prt\n");
  EXPECT_TRUE(opened_.empty());
}

TEST_F(LauncherTest, SaysSoWhenNothingOpensThePage) {
  zshell_set_type_hook(".html", nullptr, nullptr);
  unsetenv("ZOM_REGISTRY_DIR");
  testing::internal::CaptureStderr();
  EXPECT_EQ(WinMain("qorzeq /m/a.prt", "/m/a.prt"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "qorzeq: cannot open " + tmp_ + "/zeq_a.prt.html: not available: no registry store\n");
  EXPECT_TRUE(std::filesystem::exists(tmp_ + "/zeq_a.prt.html")) << "the page stays written";
}

}  // namespace
