// Code sets and text conversion of the core.
//
// Core text is 16-bit (wchar16, zero-terminated). Narrow text is in the code
// set of the active code-set mode (lang_get_mode(), lang.h):
//   mode 1       EUC (Japanese), converted through code page 932 with JIS
//                arithmetic;
//   8, 9, 10, 6  the code pages 949, 950, 936 and the default page;
//   12           ISO 8859-8 letters 0xE0-0xFA <-> U+05D0-U+05EA;
//   0            bytes map to units, except 0x80 <-> U+20AC.
// "Packed codes" (single-character operations in mode 1) hold a character's
// EUC bytes in one unit, see euc_put_char().
#pragma once

#include "basictk/baselib/wchar16.h"

// Whole strings. The destination must hold the result: callers size narrow
// destinations at three bytes per source unit plus one, 16-bit ones at one
// unit per source byte plus one. A null argument prints a message and
// returns dst unchanged.
wchar16* strtows(wchar16* dst, const char* src);
wchar16* str_to_wstr(wchar16* dst, const char* src);
char* wstostr(char* dst, const wchar16* src);
char* wstr_to_str(char* dst, const wchar16* src);

// The converters strtows/wstostr use in mode 1 (in other modes they use the
// active code page).
wchar16* euc_str_to_unicode_str(wchar16* dst, const char* src);
char* unicode_str_to_euc_str(char* dst, const wchar16* src);
// 16-bit to bytes of the active code page; one blank per unit that fails.
char* unicode_str_to_multibyte_str(char* dst, const wchar16* src);

// Shift-JIS bytes to EUC bytes into dst of `room` bytes. *count (may be
// null) receives the characters converted. Returns 1 when it stopped for
// lack of room, else 0.
int sjis_str_to_euc(const char* src, int room, char* dst, int* count);
// The same into a new getmem block (caller releases); null for null src.
char* sjis_str_to_new_euc(const char* src);
// Mode 1: converts into a per-thread buffer of 520 bytes and gives it;
// other modes give src itself. Returns what sjis_str_to_euc returned (0).
int sjis_to_euc_static(const char* src, const char** out, int* chars, int* bytes);

// Single characters.
int vyk_wctomb(char* dst, wchar16 code);            // byte count or -1, not terminated
int vyk_mbtowc(wchar16* dst, const char* src, int n); // bytes used or -1
int euc_put_char(char* dst, wchar16 code);          // 1, 2 or 3 bytes
int euc_to_wchar(wchar16* dst, const char* src, int n); // bytes used, 0 if n too small
int unicode_to_wchar(wchar16 u);                    // packed code in the low 16 bits
int unicode_to_mb_code(wchar16* dst, wchar16 u);    // 1, or -1 when u does not convert
int wc16towc32(wchar16* unit);                      // packed code -> Unicode in place; 1
int wchar_is_byte(wchar16 code, int byte);
int wchar_mb_length(wchar16 code);
int wchar_is_korean_space(wchar16 code, int mode);

// Packed-code helpers; codes below 256 are returned unchanged.
wchar16 jis_to_euc_code(wchar16 code);   // | 0x8080
wchar16 jis_to_euc_code2(wchar16 code);  // | 0x8000
wchar16 euc_to_jis_code(wchar16 code);   // & 0x7F7F

// Byte pairs in place; a first byte of 0 leaves both unchanged.
void jis_to_sjis_pair(unsigned char* c1, unsigned char* c2);
void sjis_to_jis_pair(unsigned char* c1, unsigned char* c2);

// Hexadecimal JIS codes, mode 1 only (0 otherwise). wchar_to_hex writes
// four digits and a terminator ("0000" outside mode 1).
int hex_to_wchar(wchar16* dst, const char* text);
int wchar_to_hex(char* text, const wchar16* src);

// Decimal text of n as 16-bit text in a per-thread buffer, overwritten by
// the same thread's next call.
const wchar16* int_to_wstr_static(int n);
