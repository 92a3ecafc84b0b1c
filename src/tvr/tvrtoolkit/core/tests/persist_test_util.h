// Helpers of the persistence tests: a started library with the data-file
// layer, files of the test's folder, and forged copies of a written file.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tvr/tvrtoolkit/core/tests/tvr_test_util.h"
#include "ugc/ugc_file.h"
#include "ugc/ugc_open.h"
#include "ugc/ugc_settings.h"
#include "ugc/ugc_startup.h"

// Replaces the first `from` in text by `to`; false, with a failure, when
// the text has none (the writer changed what the forgery expects).
inline bool forge(std::string* text, const std::string& from, const std::string& to) {
  size_t at = text->find(from);
  if (at == std::string::npos) {
    ADD_FAILURE() << "no " << from;
    return false;
  }
  text->replace(at, from.size(), to);
  return true;
}

class PersistTest : public LibraryTest {
 protected:
  void SetUp() override {
    ugc_startup();
    ugc_set_error(0);
    LibraryTest::SetUp();
  }
  // A file of the test's folder, as the data-file layer names it.
  std::u16string path(const char* name) const {
    std::string p = (cwd_.dir() / name).string();
    return std::u16string(p.begin(), p.end());
  }
  // A new data file of the test's folder whose body is written in
  // body_mode; null when it cannot be made.
  ugc_file* open_output(const char* name, int body_mode) const {
    ugc_set_next_body_mode(body_mode);
    return ugc_open_output(path(name).c_str(), 4, 1268, nullptr, nullptr, nullptr);
  }
  void restart() {
    ASSERT_EQ(TvrLibraryTerminate(), TVR_OK);
    ASSERT_EQ(itvrLibraryStart("zomtest", 0), TVR_OK);  // the table's rows registered the modules
  }
};
