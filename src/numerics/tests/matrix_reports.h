// Test helper: switches the reporters on with a debug code and collects
// everything they write to the trace channel (standard output) while alive.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "basictk/report/dbg_err.h"

class ReportCapture {
 public:
  ReportCapture() {
    dbg_err_set_reports(1);
    dbg_err_set_stop_mode(0);
    old_code_ = dbg_code_set(4711);
    testing::internal::CaptureStdout();
  }
  ~ReportCapture() {
    if (!done_) Text();
  }
  // Ends the capture (later output is not collected) and returns what was written.
  const std::string &Text() {
    if (!done_) {
      text_ = testing::internal::GetCapturedStdout();
      done_ = true;
      dbg_code_set(old_code_);
      dbg_err_set_reports(0);
    }
    return text_;
  }
  bool Has(const std::string &s) { return Text().find(s) != std::string::npos; }
  int Count(const std::string &s) {
    int n = 0;
    for (size_t p = Text().find(s); p != std::string::npos; p = text_.find(s, p + 1)) n++;
    return n;
  }

 private:
  int old_code_ = 0;
  bool done_ = false;
  std::string text_;
};
