// A temporary registry store for one test: ZOM_REGISTRY_DIR points at a new
// folder while the test runs, and the folder is removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

class RegistryDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zom-reg-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    setenv("ZOM_REGISTRY_DIR", (dir_ + "/store").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("ZOM_REGISTRY_DIR");
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string store() const { return dir_ + "/store"; }

  std::string dir_;
};
