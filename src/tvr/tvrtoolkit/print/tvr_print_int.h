// Output of the printing layer: a buffered writer over a file-access
// object that formats numbers in the C locale whatever the host set.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

#include "basictk/baselib/wchar16.h"

struct VykFile;

class TvrPrintOut {
 public:
  // Writes to file (not owned); with buffer_limit 0 every call writes at once.
  explicit TvrPrintOut(VykFile* file, size_t buffer_limit = 0) : file_(file), limit_(buffer_limit) {}
  ~TvrPrintOut() { flush(); }
  TvrPrintOut(const TvrPrintOut&) = delete;
  TvrPrintOut& operator=(const TvrPrintOut&) = delete;

  void bytes(const void* data, size_t n);
  void text(const char* s);
  void printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void u8(uint8_t v) { bytes(&v, 1); }
  void le16(uint16_t v);
  void le32(uint32_t v);
  void host16(uint16_t v) { bytes(&v, 2); }
  void host32(uint32_t v) { bytes(&v, 4); }
  // false once any write failed (later writes are dropped).
  bool flush();
  bool ok() const { return ok_; }

 private:
  VykFile* file_;
  size_t limit_;
  std::string buffer_;
  bool ok_ = true;
};

// printf into a string, C locale.
std::string itvrPrintFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string itvrPrintFormatV(const char* format, va_list args);
