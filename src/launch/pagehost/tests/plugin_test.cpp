// The page host as this machine's browser: its registration, the plug-in
// the installer action copies into its folder, and the plug-in road.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "launch/plugstage/plugstage.h"
#include "platform/msi/msi.h"
#include "launch/pagehost/host.h"
#include "launch/pagehost/page.h"
#include "launch/pagehost/plugin.h"
#include "launch/pagehost/setup.h"
#include "platform/registry/tests/registry_fixture.h"
#include "platform/shell/shell.h"
#include "platform/win32/win32.h"

namespace {

namespace fs = std::filesystem;

class BrowserTest : public RegistryDirTest {
 protected:
  void SetUp() override {
    RegistryDirTest::SetUp();
    w32_test_reset();
    host_dir_ = dir_ + "/host";
    fs::create_directories(host_dir_);
    fs::create_directories(dir_ + "/tmp");
    setenv("TMPDIR", (dir_ + "/tmp").c_str(), 1);
    model_ = dir_ + "/sample.asm";
    std::ofstream(model_) << "model";
  }
  void TearDown() override {
    w32_test_reset();
    unsetenv("TMPDIR");
    RegistryDirTest::TearDown();
  }
  void register_host(const std::string& pictures = "") {
    std::string error;
    ASSERT_EQ(pagehost_register_browser(host_dir_ + "/zompagehost", pictures, &error), 0) << error;
  }
  // The installer's first run with the plug-in in its installation folder.
  void install_plugin() {
    MSIHANDLE s = zmsi_create_session();
    std::string install = fs::path(ZOM_NPQORZEQ_LIB).parent_path().string();
    zmsi_set_property(s, "INSTALLDIR", install.c_str());
    EXPECT_EQ(SetupPlugin(s), 0u);
    zmsi_close_handle(s);
  }
  std::string host_dir_, model_;
};

TEST_F(BrowserTest, RegistrationMakesItTheHtmlHandlerAndThePluginBrowser) {
  EXPECT_EQ(pagehost_plugin_folder(), "");
  EXPECT_EQ(pagehost_picture_folder(), "");
  // A picture folder that is not there is refused with the reason: every
  // page would fail later.
  std::string refused;
  EXPECT_NE(pagehost_register_browser(host_dir_ + "/zompagehost", dir_ + "/pictures", &refused), 0);
  EXPECT_EQ(refused, "cannot use the picture folder " + dir_ + "/pictures: No such file or directory");
  EXPECT_EQ(pagehost_picture_folder(), "");
  fs::create_directories(dir_ + "/pictures");
  register_host(dir_ + "/pictures");
  std::vector<std::string> argv;
  ASSERT_EQ(zshell_open_command("/tmp/zeq_a b.prt.html", &argv), ZSHELL_OK);
  EXPECT_EQ(argv, (std::vector<std::string>{host_dir_ + "/zompagehost", "/tmp/zeq_a b.prt.html"}));
  EXPECT_EQ(pagehost_plugin_folder(), host_dir_ + "/Plugins/");
  EXPECT_EQ(pagehost_picture_folder(), dir_ + "/pictures");
  // The set-up runs the installer action, which copies the plug-in where
  // the host looks; from a folder without it, the set-up fails and says so.
  std::string why;
  EXPECT_EQ(pagehost_install_plugin(dir_ + "/empty", &why), -1);
  EXPECT_NE(why.find("put no plug-in into " + host_dir_ + "/Plugins/"), std::string::npos) << why;
  ASSERT_EQ(pagehost_install_plugin(fs::path(ZOM_NPQORZEQ_LIB).parent_path().string(), &why), 0)
      << why;
  EXPECT_TRUE(fs::is_regular_file(host_dir_ + "/Plugins/" + kPluginFileName));
  install_plugin();
  EXPECT_TRUE(fs::is_regular_file(host_dir_ + "/Plugins/" + kPluginFileName));
  // Registering again keeps one set of values.
  register_host();
  EXPECT_EQ(pagehost_picture_folder(), dir_ + "/pictures");

  std::string error;
  EXPECT_NE(pagehost_register_browser("relative/zompagehost", "", &error), 0);
  EXPECT_NE(pagehost_register_library(dir_ + "/none.so", &error), 0);
  EXPECT_NE(error.find("cannot load"), std::string::npos) << error;
}

TEST_F(BrowserTest, PluginRoadGivesTheViewerPageEitherOrder) {
  register_host();
  install_plugin();
  HWND window = pagehost_create_frame(600, 570, "browser");
  ASSERT_NE(window, 0u);
  const WNDPROC own = reinterpret_cast<WNDPROC>(w32_get_window_long_ptr(window, GWLP_WNDPROC));
  for (bool stream_first : {true, false}) {
    SCOPED_TRACE(stream_first ? "stream first" : "window first");
    std::string page, error;
    ASSERT_EQ(pagehost_plugin_meet(model_, window, stream_first, &page, &error),
              PAGEHOST_PLUGIN_OK)
        << error;
    EXPECT_EQ(page.rfind("file://", 0), 0u) << page;
    PagehostPage read;
    ASSERT_EQ(pagehost_read_page(page, &read), PAGEHOST_PAGE_OK) << page;
    EXPECT_EQ(fs::path(read.path).filename(), "zeq_sample.asm.html");
    ASSERT_NE(read.param("zomname"), nullptr);
    EXPECT_EQ(*read.param("zomname"), model_);
    EXPECT_EQ(read.width, 600);
    EXPECT_EQ(read.height, 570);
    // The instance went and gave the window its own procedure back.
    EXPECT_EQ(reinterpret_cast<WNDPROC>(w32_get_window_long_ptr(window, GWLP_WNDPROC)), own);
  }
  std::string page, error;
  EXPECT_EQ(pagehost_plugin_meet(dir_ + "/notes.txt", window, true, &page, &error),
            PAGEHOST_PLUGIN_E_NO_PLUGIN);
  EXPECT_NE(error.find("run the set-up"), std::string::npos) << error;
  w32_destroy_window(window);
}

TEST_F(BrowserTest, PluginRoadWithoutABrowserOrPlugin) {
  HWND window = pagehost_create_frame(600, 570, "browser");
  std::string page, error;
  EXPECT_EQ(pagehost_plugin_meet(model_, window, true, &page, &error),
            PAGEHOST_PLUGIN_E_NO_FOLDER);
  register_host();  // a folder, but the installer never ran
  EXPECT_EQ(pagehost_plugin_meet(model_, window, true, &page, &error),
            PAGEHOST_PLUGIN_E_NO_PLUGIN);
  EXPECT_TRUE(page.empty());
  w32_destroy_window(window);
}

}  // namespace
