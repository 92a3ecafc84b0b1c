// A temporary registry store for one test: ZOM_REGISTRY_DIR points at a new
// folder while the test runs, and the folder is removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "testsupport/scratch_dir.h"

class RegistryDirTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("ZOM_REGISTRY_DIR", (dir_ + "/store").c_str(), 1); }
  void TearDown() override { unsetenv("ZOM_REGISTRY_DIR"); }
  std::string store() const { return dir_ + "/store"; }

  testsupport::ScratchDir scratch_{"zom-reg"};
  std::string dir_ = scratch_.path();
};
