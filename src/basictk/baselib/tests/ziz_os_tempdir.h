// A fresh temporary directory for one test, removed with everything in it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class ZizTempDir {
 public:
  ZizTempDir() {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/zizos-XXXXXX";
    char* made = mkdtemp(pattern.data());
    if (made) m_path = made;
  }
  ~ZizTempDir() {
    std::error_code ec;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
  }
  ZizTempDir(const ZizTempDir&) = delete;
  ZizTempDir& operator=(const ZizTempDir&) = delete;

  const std::string& path() const { return m_path; }
  std::string at(const std::string& rel) const { return m_path + "/" + rel; }

  void write(const std::string& rel, const std::string& bytes) const {
    std::ofstream out(at(rel), std::ios::binary);
    out << bytes;
  }
  static std::string read(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  std::string m_path;
};
