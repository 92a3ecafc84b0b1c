// The process-wide string encoder of the Java adaptor.
//
// Java hands out and takes text as modified UTF-8; the core speaks its own
// code page and 16-bit text. The library that hosts the natives installs one
// encoder at load; every string conversion of the natives reads it. Without
// one, text crosses as narrow bytes unchanged.
#pragma once

#include "basictk/baselib/wchar16.h"

class xstring;

class jniStringEncoder {
 public:
  virtual ~jniStringEncoder() = default;
  // Narrow text of the process code page as modified UTF-8 (a narrow string).
  virtual xstring* encodeText(const char* text) = 0;
  // For conversions the encoder does not support; the argument is not read.
  virtual xstring* encodeUnsupported(const char* text) = 0;
  // Modified UTF-8 bytes as Java hands them out, as a core string.
  virtual xstring* decodeJavaText(const char* bytes) = 0;
  // Terminated 16-bit text as a wide string.
  virtual xstring* decodeUnicodeText(const wchar16* text) = 0;
};

// Replaces the installed encoder; it is neither copied nor owned.
void jniSetStringEncoder(jniStringEncoder* encoder);
// The installed encoder, or null.
jniStringEncoder* jniGetStringEncoder();
