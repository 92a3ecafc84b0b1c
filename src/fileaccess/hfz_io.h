// Opening, closing and stream input and output of file-access objects.
//
// Each operation checks the object (null, bad magic or, except for close, a
// directory: 11; not open where it must be: 10), then asks the object's
// location method through the forwarders of fileaccess/hfz_loc.h, passing
// the object's handle slot; a location without the method answers -1, which
// is passed on. Positions and sizes are 64-bit.
//
// Open kinds: 0 the object's own version, 1 the highest that exists, 2 the
// next free (writing only). Encode values: 0 none, 3 the file holds
// Shift-JIS while text in memory is EUC (1 and 2: see hfz_io.cpp).
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "fileaccess/hfz.h"
#include "fileaccess/hfz_seam.h"  // hfz_open, hfz_open_ex, hfz_close, hfz_read_file

// The object's location answers; the object is open and its version the
// chosen one on 0. Open failures leave the object closed.
//   int hfz_open(VykFile* file, int kind, const char* mode);
//   int hfz_open_ex(VykFile* file, int kind, int flags, int permission);
//   int hfz_close(VykFile* file);  // closed even when the location failed
//   int hfz_read_file(VykFile* file, int size, int* count, void* buffer);
int hfz_unbuffer(VykFile* file);
const char* hfz_binary_mode(const char* mode);  // "r" -> "rb", "r+" -> "rb+"
int hfz_binary_flags(int flags);                // flags | 0x8000

int hfz_get_file_position(VykFile* file, int64_t* position);
int hfz_set_file_position(VykFile* file, int64_t position);  // 9 when negative
int hfz_rewind(VykFile* file);
int hfz_unwind_file(VykFile* file);  // to the end
// Reads length bytes at the absolute offset into buffer; 1 when the seek
// fails or fewer bytes came.
int hfz_fseek(VykFile* file, void* buffer, int value, int offset, int length);

// Line of at most size - 1 bytes, always NUL-terminated at *length. 5 at
// the end of the data.
int hfz_fgets(VykFile* file, int size, int* length, char* buffer);
// One line of at most 260 bytes scanned with vyk_vsscanf: the read's answer,
// 1 when no item was converted.
int hfz_fscanf(VykFile* file, const char* format, ...);

// Read-ahead buffer for many small scans; owned by the caller.
struct HfzScanBuffer {
  int32_t capacity;
  int32_t minimum_fill;
  int32_t position;  // capacity: nothing held; -1 unusable
  int32_t fill;
  int32_t at_end;
  char* buffer;
};
int hfz_scanbuf_create(HfzScanBuffer** out, int capacity, int minimum_fill);
int hfz_scanbuf_free(HfzScanBuffer** holder);
// Items converted minus one (-1 when none or on any failure).
int hfz_scanbuf_scanf(VykFile* file, HfzScanBuffer* scan, const char* format, ...);

int hfz_write_file(VykFile* file, int length, const void* data);
int hfz_fputs(VykFile* file, const char* text);
int hfz_fflush(VykFile* file);
int hfz_fprintf(VykFile* file, const char* format, ...);
int hfz_vfprintf(VykFile* file, const char* format, va_list args);

int hfz_copy_through_cookie(VykFile* source, VykFile* destination, const char* cookie,
                            int* end_of_data);
int hfzloc_supports_ugc_tag_hints(VykFile* file);
int hfzloc_put_ugc_tag_hints(VykFile* file, int count, const wchar16** tags);

int hfz_update_remote_count(VykFile* file, int opening);
int hfz_remote_open_count();

// Converts a path between the core's form (encode 0) and a system form.
// Null destination: the result replaces text (260 bytes). 0; 1 when not all
// of it converted; 9 bad arguments.
int hfz_filename_converter(const char* text, int from_encode, char* destination, int to_encode);

// The C stream of an open standard or standard-stream object (null when it
// holds a descriptor). 0; 3 not open; 11 invalid.
int hfz_get_stream(VykFile* file, FILE** stream);

// The layer's shared objects on the process's standard streams ("stdio://").
VykFile* hfz_stdin();
VykFile* hfz_stdout();
VykFile* hfz_stderr();
