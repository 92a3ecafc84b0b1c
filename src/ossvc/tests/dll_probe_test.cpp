// Library loading, the header probe and the tutorial registration.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "coretools/vyk_fmt.h"
#include "fileaccess/tests/hfz_test_util.h"
#include "ossvc/dll_load.h"
#include "ossvc/hdr_probe.h"
#include "ossvc/reg_svc.h"
#include "ossvc/tutorial.h"
#include "platform/registry/tests/registry_fixture.h"
#include "testsupport/scratch_dir.h"

namespace {

// Installs the report hooks so that failures can be captured, and clears the debug variable before
// and after each test, because the environment is shared by the whole process.
class DllLoad : public testing::Test {
 protected:
  void SetUp() override {
    vyk_fmt_install_report_hooks();
    unsetenv("VYK_TK_DBG_DLL_LOAD");
  }
  void TearDown() override { unsetenv("VYK_TK_DBG_DLL_LOAD"); }
};

TEST_F(DllLoad, LoadFindCallUnload) {
  void* handle = nullptr;
  // The assertions up to the call are fatal, as every later step uses the handle or the function
  // pointer.
  ASSERT_EQ(dll_load(ZOM_DLL_TESTLIB, &handle, nullptr), 1);
  ASSERT_NE(handle, nullptr);
  DllFunc fn = nullptr;
  ASSERT_EQ(dll_getfunc_report(handle, u"testlib", "zom_testlib_answer", &fn), 1);
  ASSERT_NE(fn, nullptr);
  // The lookup gives a generic function pointer. It must be cast to the entry's real signature
  // before the call; 4217 is what the test library returns.
  EXPECT_EQ(reinterpret_cast<int (*)()>(fn)(), 4217);

  {
    ReportCapture capture;
    // fn still holds the entry found above, so the null check after this call shows that a failed
    // lookup clears the pointer.
    EXPECT_EQ(dll_getfunc_quiet(handle, u"testlib", "zom_no_such_entry", &fn), 0);
    EXPECT_EQ(fn, nullptr);
    EXPECT_EQ(capture.text(), "") << "quiet means quiet";
  }
  {
    ReportCapture capture;
    EXPECT_EQ(dll_getfunc_report(handle, u"testlib", "zom_no_such_entry", &fn), 0);
    EXPECT_TRUE(capture.saw("dll_getfunc")) << capture.text();
    EXPECT_TRUE(capture.saw("while getting ptr to 'zom_no_such_entry' in 'testlib'"))
        << capture.text();
  }
  EXPECT_EQ(dll_unload(handle, u"testlib"), 1);
  {
    ReportCapture capture;
    // A null handle is refused with 0 and a report that carries the name passed in.
    EXPECT_EQ(dll_unload(nullptr, u"gone"), 0);
    EXPECT_TRUE(capture.saw("while unloading 'gone'")) << capture.text();
  }
  EXPECT_EQ(dll_load_available(), 1);
}

TEST_F(DllLoad, MissingAndUnsafeLibrariesAreRefused) {
  std::string missing = std::string(ZOM_TEST_BINARY_DIR) + "/no_such_library.so";
  // A loadable library in the current directory (a scratch folder of this
  // test's own), under names that would find it if the current directory
  // were searched.
  testsupport::ScratchDir scratch("dll");
  // The current directory belongs to the process. It is put back after the loop, before the
  // scratch folder is removed at the end of the test.
  std::filesystem::path cwd = std::filesystem::current_path();
  std::filesystem::current_path(scratch.path());
  // A copy of a library that loads by its full path, so a refusal below is caused by the form of
  // the path and not by a broken file.
  std::filesystem::copy_file(ZOM_DLL_TESTLIB, "zom_dll_copy.so",
                             std::filesystem::copy_options::overwrite_existing);
  struct Case {
    const char* name;
    std::string path;
  } const kCases[] = {
      {"missing", missing},
      {"bare name (would be searched for)", "zom_dll_copy.so"},
      {"system library by bare name", "libm.so.6"},
      {"relative to the current directory", "./zom_dll_copy.so"},
      {"empty", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Starts as a non-null dummy that is never used, so the null check proves that a refused load
    // clears the handle.
    void* handle = reinterpret_cast<void*>(1);
    ReportCapture capture;
    EXPECT_EQ(dll_load(c.path.c_str(), &handle, nullptr), 0);
    EXPECT_EQ(handle, nullptr);
    EXPECT_TRUE(capture.saw("dll_load")) << capture.text();
    EXPECT_TRUE(capture.saw("while loading '" + c.path + "'")) << capture.text();
  }
  std::filesystem::current_path(cwd);
  // With the debug switch the line is printed, a blank line after it.
  setenv("VYK_TK_DBG_DLL_LOAD", "", 1);
  void* handle = nullptr;
  testing::internal::CaptureStdout();
  EXPECT_EQ(dll_load(missing.c_str(), &handle, nullptr), 0);
  std::string out = testing::internal::GetCapturedStdout();
  // rfind with position 0 tests only the start of the text. The error number that follows may
  // differ between systems and is left open.
  EXPECT_EQ(out.rfind("Drovikcad: OS error ", 0), 0u) << out;
  EXPECT_NE(out.find(" while loading '" + missing + "'\n\n"), std::string::npos) << out;
}

class HeaderProbe : public testing::Test {
 protected:
  void SetUp() override {
    vyk_fmt_install_report_hooks();
  }
  // Written in binary mode so that the file holds exactly the bytes the test compares later.
  std::string write(const std::string& name, const std::string& bytes) const {
    std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // Must stay declared before dir_, which is initialised from it; members are built in order of
  // declaration.
  testsupport::ScratchDir scratch_{"probe"};
  std::filesystem::path dir_ = scratch_.path();
};

TEST_F(HeaderProbe, ReadsAtMostEightyBytes) {
  // The length is given because the data contains zero bytes; without it the string would end at
  // the first one and be empty.
  std::string binary("\x00\x01\xff\x7f\x00zz", 7);
  std::string long_text;
  // Numbered lines make every stretch of the text different, so a read from the wrong offset would
  // show.
  for (int i = 0; long_text.size() < 200; ++i) long_text += "line " + std::to_string(i) + "\n";
  struct Case {
    const char* name;
    std::string bytes;
  } const kCases[] = {
      {"data file banner", "#UGC:2 ASCII 1500 1 3 4 5 6 7 8 9 A B C\n#- Vyk/zom data file\n"},
      {"binary with zero bytes", binary},
      {"exactly eighty", std::string(80, 'x')},
      {"longer text", long_text},
      {"empty", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string path = write("probe.dat", c.bytes);
    const char* header = nullptr;
    int count = -1;
    ASSERT_EQ(vykdevtest_get_header(path.c_str(), &header, &count), 1);
    // 200 or more bytes give 80, exactly 80 give 80, 7 give 7, and an empty file gives 0 while the
    // call still succeeds.
    size_t expect = std::min<size_t>(c.bytes.size(), 80);
    ASSERT_EQ(count, static_cast<int>(expect));
    EXPECT_EQ(std::string(header, count), c.bytes.substr(0, expect));
    // The rest of the room must be zero. The empty file comes last, after two that fill 80 bytes,
    // so bytes left from an earlier read would be noticed.
    for (int i = count; i < VYKDEVTEST_HEADER_ROOM; ++i) EXPECT_EQ(header[i], 0) << i;
    EXPECT_EQ(vykdevtest_header_readable(path.c_str()), 1);
  }
}

TEST_F(HeaderProbe, FailuresAreReported) {
  std::string missing = (dir_ / "missing.dat").string();
  // Both outputs start with values a failure must replace: the header becomes null and the count
  // 0.
  const char* header = "x";
  int count = -1;
  {
    ReportCapture capture;
    EXPECT_EQ(vykdevtest_get_header(missing.c_str(), &header, &count), 0);
    EXPECT_TRUE(capture.saw("hfz_fopen of " + missing + " returned")) << capture.text();
  }
  EXPECT_EQ(header, nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(vykdevtest_header_readable(missing.c_str()), 0);
  EXPECT_EQ(vykdevtest_header_readable(dir_.string().c_str()), 0) << "a directory";
  {
    ReportCapture capture;
    // A null path is refused with 0 as well, but the report comes from the path parser and not
    // from the open.
    EXPECT_EQ(vykdevtest_get_header(nullptr, &header, &count), 0);
    EXPECT_TRUE(capture.saw("hfz_parse_to_vyk_file")) << capture.text();
  }
}

class TutorialRegistration : public RegistryDirTest {
 protected:
  void TearDown() override {
    unsetenv("VYK_DIRECTORY");
    RegistryDirTest::TearDown();
  }
  static std::string read(const char* key, const char* value) {
    char out[REG_QOR_BUFFER];
    return reg_read_string(ZREG_CLASSES_ROOT, key, value, out) ? std::string(out) : "<none>";
  }
};

TEST_F(TutorialRegistration, WritesTypeExtensionAndCommand) {
  // The command is built from this directory: "/opt/drovik" plus "/bin/vyknethelper.bat" in
  // quotes, with the %1 outside them.
  setenv("VYK_DIRECTORY", "/opt/drovik", 1);
  ASSERT_EQ(tutorial_bundle_register(), 0);
  EXPECT_EQ(read(".trb", nullptr), "drovikTutorial");
  EXPECT_EQ(read(".trb", "Content Type"), "application/x-drovik-tutorial");
  EXPECT_EQ(read("drovikTutorial", nullptr), "Drovikcad Tutorial Resource Bundle");
  EXPECT_EQ(read("drovikTutorial\\shell\\open\\command", nullptr),
            "\"/opt/drovik/bin/vyknethelper.bat\" %1");
  // No icon is registered, and the test pins that down.
  EXPECT_EQ(read("drovikTutorial\\DefaultIcon", nullptr), "<none>");
}

TEST_F(TutorialRegistration, RefusesWithoutAProgramPath) {
  unsetenv("VYK_DIRECTORY");
  EXPECT_EQ(tutorial_bundle_register(), 92);
  // A directory of 300 characters is too long for the program path and gives 92, the same result
  // as no directory at all.
  setenv("VYK_DIRECTORY", std::string(300, 'd').c_str(), 1);
  EXPECT_EQ(tutorial_bundle_register(), 92);
  // The path is settled before anything is written, so a refusal leaves no half-made registration
  // behind.
  EXPECT_EQ(read(".trb", nullptr), "<none>");
  // The directory is usable again, so the 355 below can only come from the registry write.
  setenv("VYK_DIRECTORY", "/opt/drovik/", 1);
  unsetenv("ZOM_REGISTRY_DIR");  // no registry: the write fails
  EXPECT_EQ(tutorial_bundle_register(), 355);
}

}  // namespace
