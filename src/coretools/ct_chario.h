// Character and line input and output in the active code set: one 16-bit
// character at a time through a byte reader or writer, with line reading
// and string writing on top, for C streams and for text files.
//
// In the EUC mode (1) the characters are Unicode units converted through
// code page 932, so files stay in EUC while the core sees Unicode.
//
// Text files (ct_text_file) are the small file seam of this layer: plain C
// streams until the file-access objects take their place.
#pragma once

#include <cstdio>

#include "basictk/baselib/wchar16.h"

enum { CT_WCHAR_END = 0xFFFF };  // end value of the character readers

// ---- the text-file seam ----
struct ct_text_file;
ct_text_file* ct_text_open(const char* path, const char* mode);  // null on failure
ct_text_file* ct_text_from_stream(FILE* stream);  // wraps, does not own
void ct_text_close(ct_text_file* file);           // null does nothing
int ct_text_getc(ct_text_file* file);             // 0-255 or EOF
int ct_text_putc(int byte, ct_text_file* file);   // the byte or EOF
char* ct_text_gets(char* buffer, int size, ct_text_file* file);  // fgets manner
int ct_text_puts(const char* text, ct_text_file* file);          // 1 or EOF
int ct_text_rewind(ct_text_file* file);
// One line with its line feed: 1 for a line, 3 at the end of the file (the
// buffer holds the terminated partial line), 11 when size - 1 bytes came
// without a line feed (not terminated).
int ct_text_get_line(ct_text_file* file, char* buffer, int size);

typedef int (*ct_byte_reader)(void* context);             // 0-255 or EOF
typedef int (*ct_byte_writer)(int byte, void* context);

int stream_getc(void* stream);  // reader over a FILE*
int file_getc(void* file);      // reader over a ct_text_file*

wchar16 fget_unicode_wc(ct_byte_reader reader, void* context);  // CT_WCHAR_END at the end
wchar16 fget_unicode_wc_stream(FILE* stream);
wchar16 fget_unicode_wc_file(ct_text_file* file);
wchar16 put_unicode_wc(wchar16 unit, ct_byte_writer writer, void* context);
wchar16 put_unicode_wc_stream(wchar16 unit, FILE* stream);
wchar16 put_unicode_wc_file(wchar16 unit, ct_text_file* file);

int wchar_fgetc_stream(FILE* stream);  // -1 at the end
int wchar_fgetc_file(ct_text_file* file);
wchar16* wstr_fgets_stream(wchar16* buffer, int n, FILE* stream);
wchar16* wstr_fgets(wchar16* buffer, int n, ct_text_file* file);
wchar16 wchar_fputc_stream(wchar16 unit, FILE* stream);
wchar16 wchar_fputc_file(wchar16 unit, ct_text_file* file);
int wstr_fputs_stream(const wchar16* s, FILE* stream);
int wstr_fputs_file(const wchar16* s, ct_text_file* file);
int wstr_puts_stdout(const wchar16* s);
// Reads up to a newline (not stored); room for n units including the
// terminator; null when the end comes first.
wchar16* wstr_read_line_stdin(wchar16* buffer, int n);
wchar16* wstr_read_line_noecho(wchar16* buffer, int n);
