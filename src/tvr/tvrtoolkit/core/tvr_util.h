// Small services of the graphics library: keyword lines and number lists,
// diagnostics, dynamic arrays of handles, search paths, file-name
// splitting, byte swapping, unique names, wide-string wrappers and the image
// factor.
#pragma once

#include <cstdint>

#include "basictk/baselib/wchar16.h"
#include "fileaccess/hfz_pathname.h"
#include "tvr/tvrtoolkit/core/tvr_status.h"

// ---- Line and number parsing (narrow text) ----
// Writes a terminator after the first word; *word and *rest point into line.
int tvri_split_keyword(char* line, char** word, char** rest);
// The quoted value up to the next '"', else the first word; copied into out
// (out_size bytes). 1001 when there is none or it does not fit.
TvrStatus tvri_parse_string_value(const char* text, char* out, int out_size);
TvrStatus tvri_parse_keyword_line(char* line, char* keyword, int keyword_size, char* value,
                                  int value_size);
TvrStatus tvri_parse_utils_get_doubles(const char* text, double* out, int n);  // n 1-4
TvrStatus tvri_parse_utils_get_ints(const char* text, int32_t* out, int n);

// ---- Diagnostics ----
struct TvrTimer {
  int32_t seconds;
  int32_t microseconds;
};
int tvri_print_float_matrix(const float* values, int rows, int columns);
int tvri_print_double_matrix(const double* values, int rows, int columns);
int tvri_timer_start(TvrTimer* timer);
int tvri_timer_stop(TvrTimer* timer);
// The elapsed time of two readings with the microsecond borrow.
void tvri_timer_elapsed(const TvrTimer* start, const TvrTimer* now, TvrTimer* out);
int tvri_timer_report(const TvrTimer* timer, const char* name);
int tvri_timer_report_rate(const TvrTimer* timer, const char* name);
int tvri_mem_report(const char* title);
int tvri_count_set_bits(uint32_t word);

// ---- Dynamic arrays of handles ----
// An expandable array of pointer-sized elements; callers hold TvrArray and
// pass its address where the array may move. Changing calls refuse with
// 1001 above status 2000.
typedef void** TvrArray;
TvrStatus tvri_ptr_array_new(TvrArray* out);
TvrStatus tvri_ptr_array_set(TvrArray* array, int32_t* count, void* const* source, int32_t n);
TvrStatus TvrArrayCreate(TvrArray* out);
TvrStatus TvrArrayAppendUnique(TvrArray* array, void* element);
TvrStatus TvrArrayFind(TvrArray array, void* element, int32_t* out_index);
TvrStatus TvrArrayRemove(TvrArray* array, void* element);
TvrStatus TvrArrayFree(TvrArray* array);
TvrStatus TvrArrayReplicate(TvrArray array, TvrArray* out);
TvrStatus TvrArrayGetCount(TvrArray array, int32_t* out);
int32_t tvri_array_count(TvrArray array);
TvrStatus tvri_ptr_find(void* const* elements, int32_t count, void* element, int32_t* out_index);
TvrStatus tvri_array_append(TvrArray* array, int32_t* count, void* element);
TvrStatus tvri_array_remove_at(TvrArray* array, int32_t* count, void* element);

// ---- Text directory and search paths ----
// Computes the text directory ("$VYK_DIRECTORY/text", else empty) and
// clears the five search paths. Start-up step of the library.
TvrStatus tvri_text_dir_init();
const char* tvri_text_dir();
const char* tvri_search_path_name(int32_t key);  // null outside 0-4
TvrStatus TvrSetSearchPath(int32_t key, const char* path);
// Looks in the current directory, then in the key's path (';' separates
// directories). 0 with the path (out_size bytes), else 1001.
TvrStatus tvri_find_file_in_path(int32_t key, const char* file, char* out, int out_size);

// ---- File names ----
struct TvrFileTime {
  int64_t modified_seconds;
  int64_t modified_nanoseconds;
  int64_t size;
  int32_t valid;
};
// A file name split once, with what the split found. A load makes one and
// carries it down, so the name is neither converted, split nor looked up
// on disk again on the way to the open.
struct TvrNameSplit {
  HfzPath path;                      // the whole name as the OS takes it
  wchar16 directory[HFZ_PATH_MAX];   // up to the last separator of either kind
  wchar16 name[HFZ_PATH_MAX];        // the rest, with the version a lookup found
  int32_t version;                   // -1 without one
  int32_t type;                      // the name's object type, -1 when none
  TvrFileTime time;                  // the file's, when asked for and it is there
};
// Splits path into *out (a URL's query is no part of the file). with_time:
// also reads the file's time and size, once. 0; 1001 when the split cannot
// be made (no record, no memory); *out is cleared first either way.
TvrStatus tvri_split_name(const HfzPath& path, int with_time, TvrNameSplit* out);
// Splits a file name or URL. Outputs may be null; directory and name are
// 16-bit texts of 260 units.
TvrStatus tvri_parse_file_name(const wchar16* file, wchar16* directory, wchar16* name,
                               int32_t* version, int32_t* file_type, TvrFileTime* time);
// How a split reads the time and size of the file an open of the name reads
// (the name as given, else its highest version): 0 with *out filled, else
// nonzero. Replaceable so that tests can count the reads; null puts back the
// default. Returns the reader it replaced.
typedef int (*TvrFileTimeReader)(const char* os_name, TvrFileTime* out);
TvrFileTimeReader tvri_set_file_time_reader(TvrFileTimeReader reader);

// ---- Binary data, names, strings, image factor ----
int32_t tvri_byte_order_tag();  // 29
void tvri_swab(const void* source, void* destination, int32_t bytes);
void tvri_swab_flagged(const void* source, void* destination, int32_t bytes);
int tvri_swab_active();
// "%ws_%08d" with a process-wide counter; out holds 80 units. 1001 for null.
TvrStatus tvri_unique_name(const wchar16* base, wchar16* out);
wchar16* tvri_wstrcpy(wchar16* dst, const wchar16* src);
int tvri_wstrlen(const wchar16* s);
wchar16* tvri_wstrchr(const wchar16* s, wchar16 c);
wchar16* tvri_wstrcat(wchar16* dst, const wchar16* src);
int tvri_wstrcmp(const wchar16* a, const wchar16* b);
wchar16* tvri_str_to_wstr(wchar16* dst, const char* src);
char* tvri_wstr_to_str(char* dst, const wchar16* src);
TvrStatus tvri_set_image_factor(void* ignored, const char* text);
double tvri_get_image_factor();
