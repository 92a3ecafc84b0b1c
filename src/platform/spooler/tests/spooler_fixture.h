// Test fixture: a private spooler directory for each test, named by
// ZOM_SPOOLER_DIR while the test runs. Shared by every module whose tests print.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "testsupport/scratch_dir.h"

class SpoolerDirTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("ZOM_SPOOLER_DIR", dir_.c_str(), 1); }
  void TearDown() override { unsetenv("ZOM_SPOOLER_DIR"); }
  static std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  testsupport::ScratchDir scratch_{"spool"};
  std::string dir_ = scratch_.path();
};
