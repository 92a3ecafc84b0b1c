// Text helpers: array reversal, prefix and suffix tests, character
// replacement, URL escaping, file URLs, sorted int insert, two process-wide
// switches and the web-browser version check.
#pragma once

#include "basictk/baselib/wchar16.h"

int arr_reverse(void* elems, int count, int elsize);  // 1

// 1 or 0; null arguments give 0; an empty prefix always matches.
int str_has_prefix(const char* text, const char* prefix);
int str_has_suffix(const char* text, const char* suffix);
int wstr_has_prefix(const wchar16* text, const wchar16* prefix);
int wstr_has_suffix(const wchar16* text, const wchar16* suffix);

// In place; answer the text. (coretools' wstr_replace_char makes a copy.)
char* str_replace_char(char* text, char from, char to);
wchar16* wstr_replace_char_in_place(wchar16* text, wchar16 from, wchar16 to);

// URL classes of the characters 32..127 (bits 1, 2, 4; letters, digits and
// "*-@_" also carry 8). url_escape writes "%XX" for every character below
// 32 or above 127 or whose classes share no bit with mask; a new getmem text.
enum { URL_CLASS_1 = 1, URL_CLASS_2 = 2, URL_CLASS_4 = 4 };
int url_char_class(int c);
char* url_escape(const char* text, int mask);
// Decodes "%XX" in place (decoding once). A "%" not followed by two hex
// digits stays as it is. A "%00" is refused: the text is left unchanged
// and null is answered. Null gives null.
char* url_unescape(char* text);
// The same over a 16-bit text (through its narrow form); null on refusal.
wchar16* wstr_url_unescape(wchar16* text);
char hex_digit(int value);  // 0-9, A-F
int hex_value(int c);       // -1 for a non-hex character

// "file:///" + path with backslashes turned into "/"; out must hold the
// path's length + 9.
char* file_url_from_path(const char* path, char* out);

// Inserts key after the elements not greater than it (xar of ints).
void int_sorted_insert(int key, int** array);

int misc_switch_get();           // A, 1 at start
int misc_switch_swap(int value);  // previous A
int misc_flag_get();             // B, 0 at start
void misc_flag_set(int value);

// Whether the browser version text ("major.minor...") is recent enough:
// above 5, or 5 with a minor version of 50 or more. ykv_check_* reads it
// through the browser-version seam (the named function
// "ykv_browser_version_get", filling 81 bytes and answering 1 when read).
int ykv_version_text_ok(const char* version, int was_read);
int ykv_check_browser_is_available();
int ykv_browser_available();
