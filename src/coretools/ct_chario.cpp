// Character and line input and output in the active code set.
#include "coretools/ct_chario.h"

#include <cerrno>
#include <cstring>
#include <termios.h>
#include <unistd.h>

#include "coretools/codeset.h"
#include "coretools/codeset_int.h"
#include "coretools/lang.h"
#include "basictk/report/dbg_err.h"

// ---- the text-file seam ----

struct ct_text_file {
  FILE* stream;
  bool owned;
};

ct_text_file* ct_text_open(const char* path, const char* mode) {
  if (!path || !mode) return nullptr;
  FILE* f = std::fopen(path, mode);
  if (!f) return nullptr;
  return new ct_text_file{f, true};
}

ct_text_file* ct_text_from_stream(FILE* stream) {
  return stream ? new ct_text_file{stream, false} : nullptr;
}

void ct_text_close(ct_text_file* file) {
  if (!file) return;
  if (file->owned) std::fclose(file->stream);
  delete file;
}

int ct_text_getc(ct_text_file* file) { return file ? std::fgetc(file->stream) : EOF; }
int ct_text_putc(int byte, ct_text_file* file) { return file ? std::fputc(byte, file->stream) : EOF; }

char* ct_text_gets(char* buffer, int size, ct_text_file* file) {
  return file ? std::fgets(buffer, size, file->stream) : nullptr;
}

int ct_text_puts(const char* text, ct_text_file* file) {
  if (!file || std::fputs(text, file->stream) == EOF) return EOF;
  return 1;
}

int ct_text_rewind(ct_text_file* file) {
  if (!file) return -1;
  std::rewind(file->stream);
  return 0;
}

int ct_text_get_line(ct_text_file* file, char* buffer, int size) {
  if (!file || !buffer || size <= 0) return 92;
  int n = 0;
  while (n < size - 1) {
    int c = std::fgetc(file->stream);
    if (c == EOF) {
      buffer[n] = 0;
      return 3;
    }
    buffer[n++] = static_cast<char>(c);
    if (c == '\n') {
      buffer[n] = 0;
      return 1;
    }
  }
  return 11;
}

// ---- byte readers ----

int stream_getc(void* stream) { return std::fgetc(static_cast<FILE*>(stream)); }
int file_getc(void* file) { return ct_text_getc(static_cast<ct_text_file*>(file)); }

namespace {

int stream_putc(int byte, void* stream) { return std::fputc(byte, static_cast<FILE*>(stream)); }
int file_putc(int byte, void* file) { return ct_text_putc(byte, static_cast<ct_text_file*>(file)); }

// The end marker reads as 0xFF, like a 0xFF byte.
int read_byte(ct_byte_reader reader, void* context) {
  int c = reader(context);
  return c == EOF ? 0xFF : (c & 0xFF);
}

}  // namespace

// ---- characters ----

wchar16 fget_unicode_wc(ct_byte_reader reader, void* context) {
  int b0 = read_byte(reader, context);
  if (b0 == 0xFF) return CT_WCHAR_END;
  char bytes[2];
  int n = 1;
  wchar16 out[4];
  if (lang_get_mode() == LANG_JAPANESE) {
    unsigned b1 = euc_takes_second(static_cast<unsigned>(b0)) ? static_cast<unsigned>(read_byte(reader, context)) : 0;
    n = euc_char_to_cp932(static_cast<unsigned>(b0), b1, bytes);
    return cp_to_wide(932, bytes, n, out, 4, false) == 1 ? out[0] : 0;
  }
  int cp = lang_codepage_of_mode(-1);
  bytes[0] = static_cast<char>(b0);
  if (cp_is_lead_byte(cp, static_cast<unsigned char>(b0))) {
    bytes[1] = static_cast<char>(read_byte(reader, context));
    n = 2;
  }
  if (cp_to_wide(cp, bytes, n, out, 4, false) != 1) {
    out_printf("fget_unicode_wc:Error - %d\n", errno);
    return CT_WCHAR_END;
  }
  return out[0];
}

wchar16 fget_unicode_wc_stream(FILE* stream) { return fget_unicode_wc(stream_getc, stream); }
wchar16 fget_unicode_wc_file(ct_text_file* file) { return fget_unicode_wc(file_getc, file); }

wchar16 put_unicode_wc(wchar16 unit, ct_byte_writer writer, void* context) {
  char b[4];
  int n = cp_from_wide(lang_codepage_of_mode(-1), &unit, 1, b, 4, false);
  bool euc = lang_get_mode() == LANG_JAPANESE;
  if (n <= 0) {
    out_printf("put_unicode_wc:Error - %d\n", errno);
    writer(' ', context);
  } else if (n == 1) {
    unsigned c = static_cast<unsigned char>(b[0]);
    if (euc && c >= 0xA1 && c <= 0xDF) writer(0x8E, context);
    writer(c, context);
  } else {
    unsigned char c1 = b[0], c2 = b[1];
    if (euc && n == 2) {
      sjis_to_jis_pair(&c1, &c2);
      c1 |= 0x80;
      c2 |= 0x80;
    }
    writer(c1, context);
    writer(c2, context);
    for (int i = 2; i < n; ++i) writer(static_cast<unsigned char>(b[i]), context);
  }
  return unit;
}

wchar16 put_unicode_wc_stream(wchar16 unit, FILE* stream) { return put_unicode_wc(unit, stream_putc, stream); }
wchar16 put_unicode_wc_file(wchar16 unit, ct_text_file* file) { return put_unicode_wc(unit, file_putc, file); }

namespace {

int wchar_fgetc(ct_byte_reader reader, void* context) {
  int mode = lang_get_mode();
  if (mode == LANG_JAPANESE) {
    wchar16 u = fget_unicode_wc(reader, context);
    return u == CT_WCHAR_END ? -1 : u;
  }
  int b = reader(context);
  if (b == EOF) return -1;
  if (!lang_mode_is_multibyte(mode)) return b & 0xFF;
  char bytes[3] = {static_cast<char>(b), 0, 0};
  if (cp_is_lead_byte(lang_codepage_of_mode(mode), static_cast<unsigned char>(b))) {
    int b1 = reader(context);
    if (b1 != EOF) bytes[1] = static_cast<char>(b1);
  }
  wchar16 u = 0;
  return vyk_mbtowc(&u, bytes, 2) < 0 ? -1 : u;
}

wchar16* wstr_fgets_with(wchar16* buffer, int n, ct_byte_reader reader, void* context) {
  if (!buffer || n <= 0) return nullptr;
  int k = 0;
  while (k < n - 1) {
    int c = wchar_fgetc(reader, context);
    if (c < 0) break;
    buffer[k++] = static_cast<wchar16>(c);
    if (c == u'\n') break;
  }
  buffer[k] = 0;
  return k == 0 ? nullptr : buffer;
}

}  // namespace

int wchar_fgetc_stream(FILE* stream) { return wchar_fgetc(stream_getc, stream); }
int wchar_fgetc_file(ct_text_file* file) { return wchar_fgetc(file_getc, file); }
wchar16* wstr_fgets_stream(wchar16* buffer, int n, FILE* stream) {
  return wstr_fgets_with(buffer, n, stream_getc, stream);
}
wchar16* wstr_fgets(wchar16* buffer, int n, ct_text_file* file) {
  return wstr_fgets_with(buffer, n, file_getc, file);
}
wchar16 wchar_fputc_stream(wchar16 unit, FILE* stream) { return put_unicode_wc_stream(unit, stream); }
wchar16 wchar_fputc_file(wchar16 unit, ct_text_file* file) { return put_unicode_wc_file(unit, file); }

int wstr_fputs_stream(const wchar16* s, FILE* stream) {
  for (; *s; ++s) wchar_fputc_stream(*s, stream);
  return 0;
}

int wstr_fputs_file(const wchar16* s, ct_text_file* file) {
  for (; *s; ++s) wchar_fputc_file(*s, file);
  return 0;
}

int wstr_puts_stdout(const wchar16* s) {
  wstr_fputs_stream(s, stdout);
  std::fflush(stdout);
  return 0;
}

wchar16* wstr_read_line_stdin(wchar16* buffer, int n) {
  if (!buffer || n <= 0) return nullptr;
  int k = 0;
  int c = 0;
  bool any = false;
  while ((c = wchar_fgetc_stream(stdin)) >= 0) {
    any = true;
    if (c == u'\n') break;
    if (k < n - 1) buffer[k++] = static_cast<wchar16>(c);
  }
  buffer[k] = 0;
  return any ? buffer : nullptr;
}

wchar16* wstr_read_line_noecho(wchar16* buffer, int n) {
  int fd = STDIN_FILENO;
  termios old_mode;
  if (!isatty(fd) || tcgetattr(fd, &old_mode) != 0) return nullptr;
  termios quiet = old_mode;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  if (tcsetattr(fd, TCSANOW, &quiet) != 0) return nullptr;
  wchar16* r = wstr_read_line_stdin(buffer, n);
  if (tcsetattr(fd, TCSANOW, &old_mode) != 0) return nullptr;
  return r;
}
