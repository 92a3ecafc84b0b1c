#include "basictk/baselib/ziz_reason.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Plain arrays: nothing of a thread's to destroy when it ends.
constexpr size_t kRoom = 512;
thread_local char t_reason[kRoom] = "";
thread_local int t_kind = kZizReasonOther;
thread_local int t_status = 0;
thread_local char t_note[kRoom] = "";

// Through a copy: the arguments may name the text it replaces.
void store(char (&to)[kRoom], const char* format, va_list args) {
  char text[kRoom];
  std::vsnprintf(text, sizeof text, format, args);
  std::memcpy(to, text, sizeof text);
}

}  // namespace

void zizReasonClear() {
  t_reason[0] = '\0';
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
  if (t_reason[0] != '\0') return;
  va_list args;
  va_start(args, format);
  store(t_reason, format, args);
  va_end(args);
  t_kind = kZizReasonOther;
  t_status = 0;
}

const char* zizReason() { return t_reason; }

ZizFailure zizFailure() { return ZizFailure{t_reason[0] == '\0' ? 0 : t_status, t_kind, t_reason}; }

void zizFailurePut(const ZizFailure& failure) {
  if (t_reason[0] != '\0' || failure.text.empty()) return;
  std::snprintf(t_reason, kRoom, "%s", failure.text.c_str());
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

void zizNoteClear() { t_note[0] = '\0'; }

void zizNoteSet(const char* format, ...) {
  // The first note names the document asked for; its parts come after.
  if (t_note[0] != '\0') return;
  va_list args;
  va_start(args, format);
  store(t_note, format, args);
  va_end(args);
}

const char* zizNote() { return t_note; }
