// A scratch directory per test for the slot, search and configuration
// tests, with the configuration services installed as start-up does.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "ossvc/config_services.h"
#include "testsupport/scratch_dir.h"
#include "basictk/report/dbg_err.h"

class ConfigDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ossvc_config_install();
    old_cwd_ = std::filesystem::current_path();
    dbg_code_set(0);
  }
  void TearDown() override {
    std::filesystem::current_path(old_cwd_);
    dbg_code_set(0);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  std::u16string WPath(const std::string& name) const { return W(Path(name)); }
  static std::u16string W(const std::string& s) { return std::u16string(s.begin(), s.end()); }
  static std::string N(const char16_t* w) {
    std::string s;
    for (; w && *w; ++w) s.push_back(static_cast<char>(*w));
    return s;
  }
  void MakeDir(const std::string& name) const { std::filesystem::create_directories(Path(name)); }
  void Write(const std::string& name, const std::string& text) const {
    std::filesystem::create_directories(std::filesystem::path(Path(name)).parent_path());
    std::ofstream(Path(name), std::ios::binary) << text;
  }

  testsupport::ScratchDir scratch_{"config"};
  // Canonical: the tests compare it with paths the services resolve.
  std::filesystem::path dir_ = std::filesystem::canonical(scratch_.path());
  std::filesystem::path old_cwd_;
};
