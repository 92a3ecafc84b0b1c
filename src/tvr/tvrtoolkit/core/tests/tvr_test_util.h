// Shared test fixtures: a temporary current directory and a started
// library.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "testsupport/scratch_dir.h"
#include "tvr/tvrtoolkit/core/tvr_session.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "basictk/life/zom_life.h"
#include "basictk/life/testmain/zom_test_main.h"

// Runs the test in a fresh temporary directory (so "debug.tvr" and output
// files stay private), returning to the previous one afterwards.
class TempCwd {
 public:
  // Configuration files of the scratch folder are read, as a user who asks
  // for the current directory's would have them read.
  TempCwd() {
    const char* env = getenv("ZOM_CONFIG_FROM_CWD");
    had_env_ = env != nullptr;
    if (env) old_env_ = env;
    setenv("ZOM_CONFIG_FROM_CWD", "1", 1);
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  ~TempCwd() {
    if (had_env_)
      setenv("ZOM_CONFIG_FROM_CWD", old_env_.c_str(), 1);
    else
      unsetenv("ZOM_CONFIG_FROM_CWD");
    std::filesystem::current_path(old_);
  }
  void write(const std::string& name, const std::string& text) const {
    std::ofstream(dir_ / name) << text;
  }
  const std::filesystem::path& dir() const { return dir_; }

 private:
  std::filesystem::path old_;
  testsupport::ScratchDir scratch_{"tvrtest"};
  std::filesystem::path dir_ = scratch_.path();
  bool had_env_ = false;
  std::string old_env_;
};

// A file's bytes, whole; empty when it cannot be read.
inline std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void spit(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// How often `what` stands in text, overlaps included.
inline size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

// The start-up table of this test binary's layer: its modules' rows with
// the library's row (kTvrLibraryRow) on top. Each graphics test binary
// defines it (tests/test_table.cpp), naming only the layers it links.
extern const ZomLayer kTvrTestTable;

// The binary's main (tests/test_table.cpp): the table's rows but the
// library's own, which each LibraryTest starts and stops, so that a test
// that starts the library itself finds every row's registrations made.
inline int tvrTestMain(int argc, char** argv) {
  const ZomLayer& below = *kTvrTestTable.below;
  return zom_test_main(argc, argv, kTvrTestTable, below.rows[below.count - 1].name);
}

// A started library for the length of a test; it must stop back to 3001.
class LibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(tvrGetStatus(), TVR_NOT_INITIALIZED);
    ASSERT_TRUE(zom_life_start(kTvrTestTable));
    ASSERT_NE(itvrGetContext(), nullptr);
  }
  void TearDown() override {
    if (tvrGetStatus() != TVR_OK && tvrGetStatus() <= 2000) tvrSetStatus(TVR_OK, nullptr);
    EXPECT_EQ(TvrLibraryTerminate(), TVR_OK);
    EXPECT_EQ(tvrGetStatus(), TVR_NOT_INITIALIZED);
    zom_life_stop();
  }
  TempCwd cwd_;
};
