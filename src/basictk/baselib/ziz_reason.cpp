#include "basictk/baselib/ziz_reason.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

thread_local std::string t_reason;

void store(const char* format, va_list args) {
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  t_reason = text;
}

}  // namespace

void zizReasonClear() { t_reason.clear(); }

void zizReasonSet(const char* format, ...) {
  va_list args;
  va_start(args, format);
  store(format, args);
  va_end(args);
}

void zizReasonSetIfNone(const char* format, ...) {
  if (!t_reason.empty()) return;
  va_list args;
  va_start(args, format);
  store(format, args);
  va_end(args);
}

const char* zizReason() { return t_reason.c_str(); }
