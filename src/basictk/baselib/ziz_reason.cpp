#include "basictk/baselib/ziz_reason.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

thread_local std::string t_reason;
thread_local int t_kind = kZizReasonOther;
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
}

void zizReasonSet(const char* format, ...) {
  va_list args;
  va_start(args, format);
  store(t_reason, format, args);
  va_end(args);
  t_kind = kZizReasonOther;
}

void zizReasonSetKind(int kind, const char* format, ...) {
  va_list args;
  va_start(args, format);
  store(t_reason, format, args);
  va_end(args);
  t_kind = kind;
}

void zizReasonSetIfNone(const char* format, ...) {
  if (!t_reason.empty()) return;
  va_list args;
  va_start(args, format);
  store(t_reason, format, args);
  va_end(args);
  t_kind = kZizReasonOther;
}

const char* zizReason() { return t_reason.c_str(); }
int zizReasonKind() { return t_kind; }

void zizNoteClear() { t_note.clear(); }

void zizNoteSet(const char* format, ...) {
  va_list args;
  va_start(args, format);
  store(t_note, format, args);
  va_end(args);
}

const char* zizNote() { return t_note.c_str(); }
