// A scratch folder for one test: TMPDIR points at its "tmp" folder while
// the test runs, the launcher's settings are cleared, and everything is
// removed afterwards.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "launch/pagewriter/pagewriter.h"
#include "testsupport/scratch_dir.h"

// Gives each test a folder of its own and a known environment. The member initialisers make the
// scratch folder before SetUp points TMPDIR into it, and TearDown puts the old TMPDIR back. The
// names in kSettings are unset both before and after a test, and earlier values are not restored.
// A test can write a page, read it with slurp and compare it with the text from expected_page.
class PageDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = getenv("TMPDIR");
    had_tmpdir_ = old != nullptr;
    // Copied before setenv runs, which may invalidate the pointer getenv returned. The flag beside
    // it tells an unset variable from an empty one.
    if (old) old_tmpdir_ = old;
    tmp_ = dir_ + "/tmp";
    std::filesystem::create_directory(tmp_);
    setenv("TMPDIR", tmp_.c_str(), 1);
    for (const char* v : kSettings) unsetenv(v);
    // The log remembers its settings and path for the whole process, so without this a test would
    // log by the settings of the one before. It comes after the environment is set, as the next
    // log call reads it again.
    zeq::debug_log_reset_for_tests();
  }
  void TearDown() override {
    for (const char* v : kSettings) unsetenv(v);
    if (had_tmpdir_)
      setenv("TMPDIR", old_tmpdir_.c_str(), 1);
    else
      unsetenv("TMPDIR");
    zeq::debug_log_reset_for_tests();
  }

  static std::string slurp(const std::string& path) {
    // Binary mode keeps the bytes exact for comparison. A file that cannot be opened gives an
    // empty string, not a test failure.
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static void spill(const std::string& path, const std::string& text) {
    // The stream is a temporary, so the file is flushed and closed before spill returns. Existing
    // content is replaced.
    std::ofstream(path, std::ios::binary) << text;
  }

  static constexpr const char* kSettings[] = {"ZEQ_INSTALL_DIR", "ZEQ_CODEBASE", "ZEQ_DEBUG",
                                              "QORZEQ_WIDTH", "QORZEQ_HEIGHT"};
  // Must stay declared before dir_, whose initialiser calls path() on it; members are initialised
  // in order of declaration.
  testsupport::ScratchDir scratch_{"zom-page"};
  std::string dir_ = scratch_.path();
  std::string tmp_;
  bool had_tmpdir_ = false;
  std::string old_tmpdir_;
};

// The page as the format defines it, fragment by fragment, from the values
// already escaped.
inline std::string expected_page(const std::string& program, const std::string& version,
                                 int width, int height, const std::string& loc,
                                 const std::string& picture, const std::string& codebase,
                                 const std::string& zomdir) {
  std::string w = std::to_string(width), h = std::to_string(height);
  return "<html>\n<head>\n\t<meta name=\"Generator\" content=\"" + program + " " + version +
         "\">\n" + "\t<title>" + loc + "</title>\n</head>\n\n" +
         "<body bgcolor=\"#305065\" background=\"" + picture +
         "zeqbg.jpg\" link=\"#89A2B3\" alink=\"#89A2B3\" vlink=\"#89A2B3\">\n\n" +
         "<table width=\"100\" cellpadding=\"4\" cellspacing=\"0\" border=\"0\"><tr><td "
         "align=\"center\">\n\n" +
         "<OBJECT ID=\"QJactiveX1\" WIDTH=" + w + " HEIGHT=" + h +
         " CLASSID=\"CLSID:7C3A91F0-5B2E-4D68-9E41-2F6B8A0C5D17\">" +
         "<PARAM NAME=\"zomname\" VALUE=\"" + loc +
         "\">  <PARAM NAME=\"zomclrscheme\" VALUE=\"preKQZ\"> <PARAM NAME=\"zomtype\" "
         "VALUE=\"zeqprod\">" +
         "<COMMENT>\n" +
         "<EMBED type=\"application/x-java-applet;version=1.2\" java_CODE = "
         "\"com.qor.zeq.VistrelExpress.class\" WIDTH = " +
         w + " HEIGHT = " + h + " codebase=\"" + codebase +
         "\" archive=\"qorzeq.jar\" zomclrscheme=\"preKQZ\" zomtype=\"zeqprod\" zomname = \"" +
         loc + "\" zomdir = \"" + zomdir + "\" pluginspage=\"" +
         "http://java.example.com/products/plugin/1.2/plugin-install.html" +
         "\"><NOEMBED></COMMENT>\n" + "</NOEMBED></EMBED> </OBJECT>\n</td></tr></table>\n" +
         "</body></html>";
}
