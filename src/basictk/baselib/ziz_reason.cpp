#include "basictk/baselib/ziz_reason.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

thread_local std::string t_reason;
thread_local int t_kind = kZizReasonOther;
thread_local int t_status = 0;
thread_local std::string t_note;

void store(std::string& to, const char* format, va_list args) {
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  to = text;
}

}  // namespace

void zizReasonClear() {
  t_reason.clear();
  t_kind = kZizReasonOther;
  t_status = 0;
}

void zizReasonSet(const char* format, ...) {
  va_list args;
  va_start(args, format);
  store(t_reason, format, args);
  va_end(args);
  t_kind = kZizReasonOther;
  t_status = 0;
}

void zizReasonSetKind(int kind, const char* format, ...) {
  va_list args;
  va_start(args, format);
  store(t_reason, format, args);
  va_end(args);
  t_kind = kind;
  t_status = 0;
}

void zizReasonSetIfNone(const char* format, ...) {
  if (!t_reason.empty()) return;
  va_list args;
  va_start(args, format);
  store(t_reason, format, args);
  va_end(args);
  t_kind = kZizReasonOther;
  t_status = 0;
}

const char* zizReason() { return t_reason.c_str(); }

ZizFailure zizFailure() { return ZizFailure{t_reason.empty() ? 0 : t_status, t_kind, t_reason}; }

void zizFailurePut(const ZizFailure& failure) {
  if (!t_reason.empty() || failure.text.empty()) return;
  t_reason = failure.text.substr(0, 511);
  t_kind = failure.kind;
  t_status = failure.status;
}

void zizFailureSetStatus(int status) { t_status = status; }

void zizDebugReport(const char* format, ...) {
  // Read each time: failures are rare, and a test switches it on.
  if (std::getenv("ZEQ_DEBUG") == nullptr) return;
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  std::fprintf(stderr, "%s\n", text);
}
int zizReasonKind() { return t_kind; }

void zizNoteClear() { t_note.clear(); }

void zizNoteSet(const char* format, ...) {
  va_list args;
  va_start(args, format);
  store(t_note, format, args);
  va_end(args);
}

const char* zizNote() { return t_note.c_str(); }
