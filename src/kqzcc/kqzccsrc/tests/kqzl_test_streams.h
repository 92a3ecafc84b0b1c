// In-memory streams for the content path's tests: a zizOStream that fills
// a string and a zizIStream that reads one, and running a program with
// its output captured.
#pragma once

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

#include "basictk/baselib/ziz_stream.h"

namespace kqzltest {

class StringOut {
 public:
  StringOut() { zizStreamAttach(m_stream, &m_buf, zizTextFormatBinary()); }
  zizOStream& stream() { return m_stream; }
  std::string text() {
    m_stream.flush();
    return m_buf.str();
  }

 private:
  std::stringbuf m_buf;
  zizOStream m_stream;
};

class StringIn {
 public:
  explicit StringIn(const std::string& text) : m_buf(text) { zizStreamAttach(m_stream, &m_buf, zizTextFormatBinary()); }
  zizIStream& stream() { return m_stream; }

 private:
  std::stringbuf m_buf;
  zizIStream m_stream;
};

// The standard output of a shell command, and its exit status.
inline std::string run(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int rc = pclose(p);
  if (status) *status = rc;
  return out;
}

inline std::string readFile(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  std::string out;
  if (!f) return out;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  std::fclose(f);
  return out;
}

inline void writeFile(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

}  // namespace kqzltest
