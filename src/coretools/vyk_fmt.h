// The core formatter and scanner: a front end over the C library's printf
// and scanf families that adds 16-bit string arguments ("%ws"), path
// arguments with rewritten separators ("%pd", "%pf"), two-digit exponents,
// zero for reals below 1e-30, and a result buffer owned by the calling
// thread.
//
// Formatter conversions (letters compared without case; anything else makes
// the call fail): d c i o u x (int); ld li lo lu lx (long); f lf e g
// (double); s (narrow string); ws (16-bit string); pd pf (narrow path);
// p (address). Flags, width, precision and "*" are passed on.
#pragma once

#include <cstdarg>
#include <cstdio>

#include "basictk/baselib/wchar16.h"

enum {
  VYK_FMT_MAX_FORMAT = 500,   // formatter format length
  VYK_SCAN_MAX_FORMAT = 512,  // scanner format length
  VYK_SCAN_MAX_ARGS = 20,     // scanner conversions (consumed count included)
};

// Hands this formatter and the 16-bit conversion to the reporting layer
// under the core (basictk/report/dbg_err.h). Core start-up calls it.
void vyk_fmt_install_report_hooks();

// Formats. With dst the text is copied there (caller's room) and dst is
// returned; without, the calling thread's result text is returned, valid
// until that thread's next call. Null for a too-long format or an unknown
// conversion.
char* vyk_vsprintf(char* dst, const char* format, va_list args);
char* vyk_sprintf(char* dst, const char* format, ...);
// Formats and stores the text with strtows in dst16; 16-bit length, 0 on
// failure.
int vyk_wsprintf(wchar16* dst16, const char* format, ...);
// Through out_printf; byte length, 0 on failure.
int vyk_printf(const char* format, ...);
// To a C stream; length, 0 when formatting or writing failed.
int vyk_fprintf(FILE* stream, const char* format, ...);
// Writes text; its length, -1 when the write fails.
int stream_puts_len(const char* text, FILE* stream);

// Scans text. consumed (may be null) receives the characters consumed.
// "%ws" stores 16-bit text: its target needs two bytes per character plus
// two; give a width to bound it. Returns the C scanner's result, 0 for a
// too-long format. Conversions past the twentieth are reported and not
// assigned.
int vyk_scanf(const char* text, int* consumed, const char* format, va_list args);
int vyk_vsscanf(const char* text, const char* format, va_list args);
int vyk_sscanf(const char* text, const char* format, ...);
int vyk_wsscanf(const wchar16* text16, const char* format, ...);
// One line of at most 511 bytes, then scanned; -1 when no line was read.
int vyk_scanf_stdin(const char* format, ...);
int vyk_fscanf(FILE* stream, const char* format, ...);
