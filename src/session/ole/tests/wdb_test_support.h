// A fresh object database per test, and the reports it makes.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "basictk/report/dbg_err.h"
#include "session/ole/wdb.h"

namespace wdbtest {

inline std::vector<std::string>& reports() {
  static std::vector<std::string> list;
  return list;
}

// The callback answers "stop": a report must go on all the same.
inline int record_report(const char* name, const char* text) {
  reports().push_back(std::string(name) + ": " + text);
  return 1;
}

class ObjectDb : public testing::Test {
 protected:
  void SetUp() override {
    old_callback_ = dbg_err_set_crash_callback(record_report);
    code_ = dbg_code_get();
    dbg_code_set(1);
    dbg_err_set_stop_mode(1);
    dbg_err_set_reports(1);
    reports().clear();
    ASSERT_EQ(wdb_init(), 0);
  }
  void TearDown() override {
    wdb_shutdown();
    dbg_err_set_crash_callback(old_callback_);
    dbg_err_set_reports(0);
    dbg_err_set_stop_mode(-1);
    dbg_code_set(code_);
  }
  // The reports since the last call.
  static std::vector<std::string> taken() {
    std::vector<std::string> r = reports();
    reports().clear();
    return r;
  }
  static WdbAtom atom(const char* name) {
    WdbAtom a = wdb_atom_find(name);
    return a ? a : wdb_atom_add(name);
  }

 private:
  DbgErrCrashCallback old_callback_ = nullptr;
  int code_ = 0;
};

}  // namespace wdbtest
