// A fresh scratch folder for one test, removed with everything in it; with
// the file helpers the base library's tests share.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

#include "testsupport/scratch_dir.h"

class ZizTempDir : public testsupport::ScratchDir {
 public:
  ZizTempDir() : ScratchDir("zizos") {}

  void write(const std::string& rel, const std::string& bytes) const {
    std::ofstream out(at(rel), std::ios::binary);
    out << bytes;
  }
  static std::string read(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
};
