// Internals shared by the message files (catalogue, ID files, formatting).
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "basictk/baselib/wchar16.h"

// ---- Message-file reads ----
// Message files are read through file-access objects; everything goes
// through these few calls. The file-access layer sits above the core and
// hands over its calls as a table (coretools/ct_file.h); without it the
// files are read with C streams.
struct MsgFile;
MsgFile* msg_file_open(const char* path, const char* mode);  // null on failure
void msg_file_close(MsgFile* f);                             // null does nothing
size_t msg_file_read(MsgFile* f, void* buf, size_t n);       // bytes read
int msg_file_seek(MsgFile* f, long offset);                  // 0 on success
long msg_file_size(MsgFile* f);                              // -1 when unknown
int msg_file_rewind(MsgFile* f);
// One 16-bit line in the active code set (newline kept) of at most n - 1
// units; null at the end.
wchar16* msg_file_wgets(MsgFile* f, wchar16* buf, int n);
char* msg_file_gets(MsgFile* f, char* buf, int n);  // narrow line, fgets manner
int msg_file_puts(MsgFile* f, const char* text);    // 0 when written

// Finds name + ext along a comma-separated list of directory slots. Only
// CURRENT_DIR is known here; a name with a directory part is tried as it
// stands. 1 with the path in out (room bytes), 0 when not found.
int msg_search_file(const char* name, const char* ext, const char* order, char* out, int room);
// The directory service's language-text switch and location mode.
int msg_lang_text_switch();
int msg_lang_text_switch_set(int on);  // previous
int msg_defer_locations(int on);       // previous
// The core's version code checked against message-file headers.
const char* msg_core_version_code();

// ---- Header ----
struct MsgHeader {
  char kind[10];  // bytes 0-8, terminated
  long field10, field30, field50;
  long field70;      // leading number of the last field
  char version[24];  // the rest of the last field after one blank
};
// Reads and splits the 92-byte header; 1 on success.
int msg_read_header(MsgFile* f, MsgHeader* h);
int msg_header_is(const MsgHeader* h, const char* kind);

// Reports a refused version; 0.
int msg_version_refuse(const char* function, const wchar16* name);

// Texts of the catalogue's error file helpers.
void msg_append_error_fmt(const char* format, ...);

