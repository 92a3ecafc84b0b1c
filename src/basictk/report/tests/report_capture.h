// Collects dbg_err_crash reports as "name: text" for the length of a scope
// (tests of modules that report misuse). Reports reach the crash callback
// only in stop mode with a debug code set, so the scope sets both and puts
// back what it found.
#pragma once

#include <string>
#include <vector>

#include "basictk/report/dbg_err.h"

class CrashReports {
 public:
  CrashReports() : old_(dbg_err_set_crash_callback(record)), on_(dbg_err_reports_enabled()) {
    code_ = dbg_code_get();
    dbg_code_set(1);
    dbg_err_set_stop_mode(1);
    dbg_err_set_reports(1);
    seen().clear();
  }
  ~CrashReports() {
    dbg_err_set_crash_callback(old_);
    dbg_err_set_reports(on_);
    dbg_err_set_stop_mode(-1);  // undecided again, as at start
    dbg_code_set(code_);
  }
  CrashReports(const CrashReports&) = delete;
  CrashReports& operator=(const CrashReports&) = delete;
  const std::vector<std::string>& list() const { return seen(); }
  void clear() { seen().clear(); }

 private:
  static std::vector<std::string>& seen() {
    static std::vector<std::string> reports;
    return reports;
  }
  static int record(const char* name, const char* text) {
    seen().push_back(std::string(name) + ": " + text);
    return 0;  // go on
  }
  DbgErrCrashCallback old_;
  int on_;
  int code_;
};
