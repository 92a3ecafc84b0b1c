/*
 * Tries the plug-in copy and removal on a registry and folders set up for the test. SetUp makes an
 * installation folder holding a small plug-in file, a browser folder and an installer session, but
 * each case calls register_browser itself, so that an unregistered browser can be tested too. Most
 * cases call the functions directly, while the last one loads the built library and runs the
 * action through its exported name.
 */
#include "launch/plugstage/plugstage.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/msi/msi.h"
#include "platform/registry/registry.h"
#include "platform/registry/tests/registry_fixture.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Netscape.exe";

class PlugstageTest : public RegistryDirTest {
 protected:
  void SetUp() override {
    // Must run first, since the folders below are built on dir_ from the base fixture.
    RegistryDirTest::SetUp();
    install_ = dir_ + "/install";
    browser_ = dir_ + "/netscape";
    fs::create_directories(install_);
    fs::create_directories(browser_ + "/Plugins");
    spill(install_ + "/" + kPluginFileName, "plug-in image");
    session_ = zmsi_create_session();
    zmsi_set_property(session_, "INSTALLDIR", install_.c_str());
  }
  void TearDown() override {
    zmsi_close_handle(session_);
    RegistryDirTest::TearDown();
  }
  void register_browser(const std::string& path) {
    ZregKey k = 0;
    ASSERT_EQ(zreg_create_key(ZREG_LOCAL_MACHINE, kKey, 0, &k, nullptr), ZREG_OK);
    // The extra byte stores the NUL along with the text. PluginFolderPaths also stores a value
    // without it.
    ASSERT_EQ(zreg_set_value(k, "PATH", ZREG_SZ, path.c_str(), path.size() + 1), ZREG_OK);
    zreg_close_key(k);
  }
  static void spill(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::string plugin() const { return browser_ + "/Plugins/" + kPluginFileName; }

  std::string install_, browser_;
  MSIHANDLE session_ = 0;
};

// A copy is expected only while "Installed" is unset, and a reboot only when "VersionNT" is unset
// as well.
TEST_F(PlugstageTest, InstallationTable) {
  struct Case {
    const char* name;
    const char* installed;
    const char* version_nt;
    int complete_action;
    bool copied;
    bool reboot;
  } const kCases[] = {
      {"first install on NT", nullptr, "600", INSTALLSTATE_LOCAL, true, false},
      {"first install outside NT", nullptr, nullptr, INSTALLSTATE_LOCAL, true, true},
      {"repair", "1", "600", INSTALLSTATE_UNKNOWN, false, false},
      {"removal", "1", "600", INSTALLSTATE_ABSENT, false, false},
  };
  register_browser(browser_);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Clears what the row before left, so the check below speaks of this row alone.
    fs::remove(plugin());
    MSIHANDLE h = zmsi_create_session();
    zmsi_set_property(h, "INSTALLDIR", install_.c_str());
    zmsi_set_property(h, "Installed", c.installed);
    zmsi_set_property(h, "VersionNT", c.version_nt);
    zmsi_set_feature_states(h, "Complete", INSTALLSTATE_LOCAL, c.complete_action);
    // Gives the removal something to delete. Without it the file's absence would prove nothing.
    if (c.complete_action == INSTALLSTATE_ABSENT) spill(plugin(), "old");
    EXPECT_EQ(SetupPlugin(h), 0u);
    EXPECT_EQ(fs::exists(plugin()), c.copied);
    if (c.copied) {
      EXPECT_EQ(slurp(plugin()), "plug-in image");
    }
    EXPECT_EQ(zmsi_get_mode(h, MSIRUNMODE_REBOOTATEND), c.reboot);
    zmsi_close_handle(h);
  }
  // The table's last row has deleted the plug-in, so this removal finds no file.
  zmsi_set_feature_states(session_, "Complete", INSTALLSTATE_LOCAL, INSTALLSTATE_ABSENT);
  zmsi_set_property(session_, "Installed", "1");
  EXPECT_EQ(SetupPlugin(session_), 0u) << "removing what was never copied is silent";
}

TEST_F(PlugstageTest, NoBrowserRegisteredDoesNothing) {
  EXPECT_EQ(SetupPlugin(session_), 0u);
  EXPECT_TRUE(fs::is_empty(browser_ + "/Plugins"));
  // A known text in the buffer shows whether a failing call wrote to it.
  char dest[kPlugstageMaxPath] = "untouched";
  EXPECT_FALSE(getPluginFolder(dest, sizeof dest, kPluginFileName));
  EXPECT_STREQ(dest, "untouched");
  unsetenv("ZOM_REGISTRY_DIR");
  EXPECT_EQ(SetupPlugin(session_), 0u);
}

// The two long values, of 259 and 251 characters, both pass the limit on the value itself and fail
// on the finished path. The second makes 251 + 1 + 8 + 4 = 264 characters with "/", "Plugins/" and
// "x.so", over the limit of 260.
TEST_F(PlugstageTest, PluginFolderPaths) {
  struct Case {
    std::string value;
    bool found;
    std::string path;
  } const kCases[] = {
      {browser_, true, browser_ + "/Plugins/x.so"},
      {browser_ + "/", true, browser_ + "/Plugins/x.so"},
      {"/" + std::string(258, 'a'), false, ""},
      {"/" + std::string(250, 'a'), false, ""},  // the path would not fit
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.value.substr(0, 40));
    register_browser(c.value);
    char dest[kPlugstageMaxPath] = "";
    EXPECT_EQ(getPluginFolder(dest, sizeof dest, "x.so"), c.found);
    if (c.found) {
      EXPECT_EQ(std::string(dest), c.path);
    }
  }
  // A value stored without its NUL ends at its size.
  ZregKey k = 0;
  ASSERT_EQ(zreg_open_key(ZREG_LOCAL_MACHINE, kKey, &k), ZREG_OK);
  // The size leaves out the NUL, so the reader must stop at the size.
  ASSERT_EQ(zreg_set_value(k, "PATH", ZREG_SZ, browser_.data(), browser_.size()), ZREG_OK);
  zreg_close_key(k);
  char dest[kPlugstageMaxPath] = "";
  ASSERT_TRUE(getPluginFolder(dest, sizeof dest, "x.so"));
  EXPECT_EQ(std::string(dest), browser_ + "/Plugins/x.so");
}

TEST_F(PlugstageTest, CopyReplacesThroughARenameAndReadsLongFoldersAgain) {
  register_browser(browser_);
  // The two long names add 262 characters to the installation folder, enough to pass both the
  // first buffer of 256 and the path limit of 260.
  const std::string deep = install_ + "/" + std::string(120, 'd') + "/" + std::string(140, 'e');
  const std::string target = dir_ + "/victim";
  spill(target, "keep me");
  // Writing to the plug-in's name directly would follow this link and change the target. A rename
  // replaces the link itself.
  ASSERT_EQ(symlink(target.c_str(), plugin().c_str()), 0);
  EXPECT_TRUE(copyPlugin(install_.c_str(), kPluginFileName));
  EXPECT_EQ(slurp(target), "keep me");
  EXPECT_EQ(slurp(plugin()), "plug-in image");
  for (const auto& e : fs::directory_iterator(browser_ + "/Plugins"))
    EXPECT_EQ(e.path().filename().string(), kPluginFileName) << "no temporary file is left";
  EXPECT_TRUE(deletePlugin(kPluginFileName));
  // The second deletion finds no file and must say so, although SetupPlugin ignores that result.
  EXPECT_FALSE(deletePlugin(kPluginFileName));

  // An installation folder past the first read's 256 characters is read
  // again at its length; its path is then over the limit and refused whole.
  zmsi_set_property(session_, "INSTALLDIR", deep.c_str());
  EXPECT_EQ(SetupPlugin(session_), 0u);
  EXPECT_FALSE(fs::exists(plugin())) << "never a cut folder";
  EXPECT_FALSE(copyPlugin("", kPluginFileName));
}

TEST_F(PlugstageTest, TheLibraryExportsTheActionAndCopiesTheBuiltPlugin) {
  EXPECT_STREQ(kPluginFileName, ZOM_NPQORZEQ_NAME);
  void* lib = dlopen(ZOM_PLUGSTAGE_LIB, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto action = reinterpret_cast<unsigned (*)(MSIHANDLE)>(dlsym(lib, "SetupPlugin"));
  ASSERT_NE(action, nullptr);
  // This is the compiler's encoded name for copyPlugin with its two string arguments. SetupPlugin
  // is found by its plain name because it is declared extern "C".
  EXPECT_EQ(dlsym(lib, "_Z10copyPluginPKcS0_"), nullptr) << "only the action is exported";
  // SetUp has already put a file there, and copy_file reports an error for an existing target
  // unless told to overwrite.
  fs::copy_file(ZOM_NPQORZEQ_LIB, install_ + "/" + kPluginFileName,
                fs::copy_options::overwrite_existing);
  register_browser(browser_);
  zmsi_set_property(session_, "VersionNT", "600");
  EXPECT_EQ(action(session_), 0u);
  const std::string built = slurp(ZOM_NPQORZEQ_LIB);
  EXPECT_FALSE(built.empty());
  // Compared inside EXPECT_TRUE, so a mismatch does not print two whole binaries.
  EXPECT_TRUE(slurp(plugin()) == built) << "the built plug-in, byte for byte";
  struct stat st;
  ASSERT_EQ(stat(plugin().c_str(), &st), 0);
  EXPECT_NE(st.st_mode & 0100, 0u) << "still a loadable library";
  // With "Installed" set, the same session now skips the copy and reaches only the removal.
  zmsi_set_property(session_, "Installed", "1");
  zmsi_set_feature_states(session_, "Complete", INSTALLSTATE_LOCAL, INSTALLSTATE_ABSENT);
  EXPECT_EQ(action(session_), 0u);
  EXPECT_FALSE(fs::exists(plugin()));
  dlclose(lib);
}

}  // namespace
