// The printing layer's buffered writer.
#include <locale.h>

#include <cstdio>

#include "basictk/baselib/wchar16.h"
#include "fileaccess/hfz_io.h"
#include "tvr/tvrtoolkit/print/tvr_print_int.h"

namespace {

// Created on the first call and kept for the life of the process, so callers must not free it.
locale_t c_locale() {
  static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return loc;
}

}  // namespace

std::string itvrPrintFormatV(const char* format, va_list args) {
  // uselocale affects the calling thread only. With a decimal-comma locale 0.5 would print as
  // "0,5"; the previous locale is put back before returning.
  locale_t old = uselocale(c_locale());
  char small[256];
  va_list copy;
  // The first pass uses up the copy, leaving args intact for a second.
  va_copy(copy, args);
  int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  std::string out;
  // n excludes the terminator: 255 characters fit, 256 need the second pass. A negative n (format
  // error) yields an empty string.
  if (n >= 0 && static_cast<size_t>(n) < sizeof small) {
    out.assign(small, static_cast<size_t>(n));
  } else if (n >= 0) {
    out.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(static_cast<size_t>(n));
  }
  uselocale(old);
  return out;
}

std::string itvrPrintFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string s = itvrPrintFormatV(format, args);
  va_end(args);
  return s;
}

void TvrPrintOut::bytes(const void* data, size_t n) {
  if (!ok_ || n == 0) return;
  buffer_.append(static_cast<const char*>(data), n);
  // The limit is a threshold, not a cap: one large call can take the buffer past it.
  if (buffer_.size() >= limit_) flush();
}

void TvrPrintOut::text(const char* s) {
  if (s) bytes(s, std::char_traits<char>::length(s));
}

void TvrPrintOut::printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string s = itvrPrintFormatV(format, args);
  va_end(args);
  bytes(s.data(), s.size());
}

void TvrPrintOut::le16(uint16_t v) {
  // Shifting makes the order independent of the host: 0x1234 goes out as 34 12.
  uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
  bytes(b, 2);
}

void TvrPrintOut::le32(uint32_t v) {
  uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                  static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
  bytes(b, 4);
}

bool TvrPrintOut::flush() {
  if (!ok_) {
    buffer_.clear();
    return false;
  }
  // hfz_write_file takes an int length: large buffers go in pieces.
  size_t at = 0;
  while (at < buffer_.size()) {
    size_t n = std::min<size_t>(buffer_.size() - at, 1 << 30);
    // A null file fails only once there are bytes to write.
    if (!file_ || hfz_write_file(file_, static_cast<int>(n), buffer_.data() + at) != 0) {
      ok_ = false;
      break;
    }
    at += n;
  }
  // After a failure the unwritten rest is discarded too; pieces already written stay written.
  buffer_.clear();
  return ok_;
}
