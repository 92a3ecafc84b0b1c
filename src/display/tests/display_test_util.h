// Helpers of the display tests: a temporary folder and part files written
// by the mesh-to-part writer.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "display/dl.h"
#include "display/mdd.h"
#include "meshpart.h"

namespace dtest {

inline std::string temp_dir() {
  static std::string dir = [] {
    std::string d = std::string(ZOM_TEST_BINARY_DIR) + "/displayrun" + std::to_string(::getpid());
    std::string cmd = "mkdir -p " + d;
    (void)std::system(cmd.c_str());
    return d;
  }();
  return dir;
}

inline std::u16string wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

inline std::string read_all(const std::string& path) {
  std::string out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  std::fclose(f);
  return out;
}

inline void write_all(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// Opens and reads a display-data file into the table; the read's status.
inline int load(const std::string& path) {
  std::u16string w = wide(path);
  tvr_stream* s = tvri_tvr_stream_create(w.c_str());
  int rc = tvri_tvr_stream_resolve(s, nullptr, nullptr, nullptr);
  if (rc == 0) rc = tvri_tvr_stream_open(s);
  if (rc == 0) rc = tvri_mdd_read_file(s);
  tvri_tvr_stream_close(s);
  tvri_tvr_stream_free(&s);
  return rc;
}

}  // namespace dtest

#include <chrono>
#include <thread>

#include "tvr/tvrtoolkit/tvr_session.h"
#include "tvr/tvrtoolkit/tvr_startup.h"
#include "ugc/ugc_startup.h"

namespace dtest {

// A started graphics library and an empty display-data table for the
// length of a test.
class GraphicsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ugc_startup();
    tvri_mdd_clear();
    ASSERT_EQ(TvrLibraryInitialize("zomtest", 0), 0);
  }
  void TearDown() override {
    if (tvrGetStatus() != 0 && tvrGetStatus() <= 2000) tvrSetStatus(0, nullptr);
    EXPECT_EQ(TvrLibraryTerminate(), 0);
    tvri_mdd_clear();
  }
};

inline std::string sample_dir() { return std::string(ZOM_TOOLS_BINARY_DIR) + "/../samples/"; }

}  // namespace dtest
