// Captures what the core's reporters print while a scope is alive, with
// reports on, a debug code set and crash reports continuing.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "basictk/report/dbg_err.h"

class ReportCapture {
 public:
  ReportCapture() {
    old_reports_ = dbg_err_reports_enabled();
    dbg_err_set_reports(1);
    old_code_ = dbg_code_set(1);
    dbg_err_set_stop_mode(0);
    testing::internal::CaptureStdout();
  }
  ~ReportCapture() {
    if (!taken_) testing::internal::GetCapturedStdout();
    restore();
  }
  std::string Take() {
    taken_ = true;
    std::string s = testing::internal::GetCapturedStdout();
    restore();
    return s;
  }

 private:
  void restore() {
    if (restored_) return;
    restored_ = true;
    dbg_code_set(old_code_);
    dbg_err_set_reports(old_reports_);
  }
  int old_reports_ = 0;
  int old_code_ = 0;
  bool taken_ = false;
  bool restored_ = false;
};
