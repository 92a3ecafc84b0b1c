// Test helper for the message layer: a scratch directory per test, files
// written there, catalogues compiled by our own msgcompile tool, and the
// message layer's state reset around each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "coretools/msg_cat.h"
#include "coretools/msg_fmt.h"
#include "coretools/msg_idfile.h"
#include "coretools/msg_int.h"
#include "coretools/vyk_fmt.h"
#include "fileaccess/hfz_sysdirs.h"
#include "ossvc/config_services.h"
#include "testsupport/scratch_dir.h"
#include "basictk/report/dbg_err.h"

class MsgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);  // "msgerror.txt" and "hshtbl.dat" land here
    vyk_fmt_install_report_hooks();        // as core start-up does
    // Message files are found along slot orders: CURRENT_DIR follows the
    // scratch directory.
    ossvc_config_install();
    init_standard_dirs(nullptr);
    Reset();
  }
  void TearDown() override {
    Reset();
    std::filesystem::current_path(old_cwd_);
  }
  static void Reset() {
    msg_error_file_close();
    msg_catalogue_reset();
    msg_display_reset();
    msg_lang_text_switch_set(0);
    msg_pseudo_room_set(-1);
    dbg_code_set(0);
  }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  void Write(const std::string& name, const std::string& text) const {
    std::ofstream(Path(name), std::ios::binary) << text;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Compiles source text into name with the given form and options.
  void Compile(const std::string& form, const std::string& source, const std::string& name,
               const std::string& options = "") const {
    Write(name + ".src", source);
    std::string cmd = std::string(ZOM_TOOLS_BINARY_DIR) + "/msgcompile " + form + " '" +
                      Path(name + ".src") + "' '" + Path(name) + "' " + options;
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }

  // An index listing the files (found in the current directory) and loads it.
  int Init(std::initializer_list<std::string> files, const std::string& index = "cat") {
    std::string text;
    for (const std::string& f : files) text += f + "\n";
    Write(index + ".ndx", text);
    return msg_init(Path(index).c_str());
  }

  testsupport::ScratchDir scratch_{"msg"};
  std::filesystem::path dir_ = scratch_.path();
  std::filesystem::path old_cwd_;
};

inline std::u16string U(const wchar16* s) {
  return s ? std::u16string(s) : std::u16string(u"<null>");
}
