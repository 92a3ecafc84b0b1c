// Helpers of the data-file tests (and of the layers above that read data
// files): temporary folders, paths and file bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "basictk/baselib/wchar16.h"
#include "testsupport/scratch_dir.h"

namespace ugctest {

// A folder of this name in the test process's scratch folder, made when
// missing; removed with the scratch folder when the process ends.
inline std::string make_run_dir(const std::string& prefix) {
  return testsupport::process_scratch_dir().subdir(prefix);
}

inline std::string temp_dir() {
  static std::string dir = make_run_dir("ugcrun");
  return dir;
}

inline std::string path_of(const std::string& name) { return temp_dir() + "/" + name; }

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

inline std::string first_line(const std::string& s) { return s.substr(0, s.find('\n')); }

}  // namespace ugctest
