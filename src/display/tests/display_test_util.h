// Helpers of the display tests: a temporary folder and part files written
// by the mesh-to-part writer.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "display/dl.h"
#include "display/mdd.h"
#include "meshpart.h"
#include "ugc/tests/ugc_test_util.h"

namespace dtest {

// The data-file tests' folder and file helpers.
using ugctest::read_all;
using ugctest::wide;
using ugctest::write_all;

inline std::string temp_dir() {
  static std::string dir = ugctest::make_run_dir("displayrun");
  return dir;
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

#include "tvr/tvrtoolkit/core/tvr_session.h"
#include "tvr/tvrtoolkit/core/tvr_startup.h"
#include "tvr/tvrtoolkit/startup/tvr_library.h"
#include "basictk/life/zom_life.h"
#include "display/dl_read.h"
#include "ugc/ugc_startup.h"

namespace dtest {

// A started graphics library and an empty display-data table for the
// length of a test.
class GraphicsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tvri_dl_read_install();
    ugc_startup();
    tvri_mdd_clear();
    ASSERT_TRUE(zom_life_start(kTvrLibraryLayer)) << zom_life_failure();
  }
  void TearDown() override {
    if (tvrGetStatus() != 0 && tvrGetStatus() <= 2000) tvrSetStatus(0, nullptr);
    EXPECT_EQ(TvrLibraryTerminate(), 0);
    zom_life_stop();
    tvri_mdd_clear();
  }
};

inline std::string sample_dir() { return std::string(ZOM_TOOLS_BINARY_DIR) + "/../samples/"; }

}  // namespace dtest
