// String library: integer parsing, case conversion, words and occurrences,
// wildcard matching in both kinds, substitution, heap copies; the multibyte
// function table behind zizCSBuf; the language mode and the conversion of
// text between the native multibyte form (the C library locale) and the
// neutral form names travel in (EUC-JP in Japanese mode, Windows-1252
// otherwise).
//
// 16-bit text is wchar16 (UTF-16); the platform's wchar_t is never used for it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "basictk/baselib/wchar16.h"

// ---- Multibyte function table (characters of the C library locale) ----
class zizOBSFunc {
 public:
  virtual ~zizOBSFunc() = default;
  virtual int charLength(const char* p) const;                   // bytes of the character, 1 for a bad byte
  virtual int compareChars(const char* a, const char* b) const;  // byte difference or -1/0/1
  virtual int wideLength(const char* text) const;                // characters, -1 when invalid
  virtual int collate(const char* a, const char* b) const;
  virtual size_t bytesOfChars(const char* text, size_t n) const;   // bytes of the first n characters
  virtual size_t charsInBytes(const char* text, size_t n) const;   // characters in the first n bytes
  virtual char* upper(char* text) const;                         // single-byte characters only
  virtual char* lower(char* text) const;
  virtual const char* find(const char* text, const char* sub) const;  // null when absent
  virtual size_t span(const char* text, const char* set) const;
  virtual size_t cspan(const char* text, const char* set) const;
  virtual int unit() const { return 1; }
};

class zizMBStrFunc {
 public:
  // The process-wide table, made on first use.
  static zizOBSFunc* mbsModeTable();
  static zizOBSFunc* mbsMode;

  // Start and end (one past its last byte) of word n, from 0. A missing word
  // is a fatal error.
  static void word(const char* text, int n, const char* delimiters,
                   const char** start, const char** end);

  // Replaces up to count occurrences of old by new (count < 0: all), from
  // occurrence number from (1-based); returns the number replaced. The
  // destination must hold the result. In place (destination == source) only
  // when new is not longer than old, else fatal. Fewer than from - 1
  // occurrences: 0 and nothing written.
  static int substitute(char* destination, const char* source, const char* oldText,
                        const char* newText, int from, int count);
};

// ---- 16-bit text helpers ----
size_t zizWcsLen(const wchar16* s);
int zizWcsCmp(const wchar16* a, const wchar16* b);
const wchar16* zizWcsStr(const wchar16* text, const wchar16* sub);  // two empties: text
long zizWcsToLong(const wchar16* s, const wchar16** end, int base);
wchar16* zizWcsUpper(wchar16* text);
wchar16* zizWcsLower(wchar16* text);

// Native multibyte (C library locale) <-> UTF-16, in the manner of
// mbstowcs/wcstombs: a null destination only counts; at most n units (bytes)
// are written, the terminator when it fits; -1 for an invalid text.
long zizMbsToWcs16(wchar16* destination, const char* source, size_t n);
long zizWcs16ToMbs(char* destination, const wchar16* source, size_t n);

// ---- Parsing and case ----
bool zizParseLong(const char* text, long* value);           // trailing text allowed
bool zizParseWholeLong(const char* text, long* value);      // whole text only
bool zizParseWholeLongWide(const wchar16* text, long* value);
char* zizStrUpper(char* text);
char* zizStrLower(char* text);

// ---- Words, occurrences, matching ----
int zizWordCount(const char* text, const char* delimiters);
bool zizMatchText(const char* text, const char* pattern);
bool zizMatchWide(const wchar16* text, const wchar16* pattern);
int zizFindText(const char* text, const char* sub);  // character position, -1 absent
int zizCountOccurrences(const char* text, const char* sub, int from, int limit, int* offset);

// ---- Heap copies and lengths ----
char* zizStrDup(const char* text);      // operator new[]; null for null
wchar16* zizWideDup(const char* text);  // operator new[]; null for null or invalid text
int zizMultiLength(const char* text);   // 0 for an address below 256; -1 when invalid
int zizWideLength(const wchar16* text); // 0 for an address below 256

// ---- Language mode and neutral text ----
void zizInitLanguage();
int zizLanguageMode();  // 0 default, 1 Japanese

// Status: 0 done; -1 invalid text; > 0 the size needed (nothing written).
int zizNativeToNeutral(const char* native, char* destination, int size);
int zizNeutralToNative(const char* neutral, char* destination, int size);
// Units / bytes written, terminator included. zizWideToNeutral needs 4 bytes
// per wide character plus one.
int zizNeutralToWide(const char* neutral, wchar16* destination);
int zizWideToNeutral(const wchar16* wide, char* destination);

// JIS X 0208 row/cell pair <-> Shift_JIS pair (first byte high).
uint16_t zizJisToSjis(uint16_t jis);
uint16_t zizSjisToJis(uint16_t sjis);
