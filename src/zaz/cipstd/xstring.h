// xstring: the text type of the typed-object runtime and of generated code.
//
// Three words over a shared zizStrBuf: the buffer (null for the null string),
// the cached multibyte text and the cached wide (UTF-16) text. A cache word 0
// means "not converted yet"; the value 1 in both marks the null string. Each
// form is converted at most once between writes; copies share the buffer.
//
// The null string differs from the empty string; every empty string shares
// one process-wide buffer that is never freed. Text arguments that are null
// or the pointer value 1 mean the null string.
//
// A string belongs to one thread at a time; the buffer counts are locked by
// the base library.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <sstream>

#include "basictk/baselib/wchar16.h"

class zizStrBuf;

class xstring {
 public:
  xstring() : m_rep(nullptr), m_narrow(kNullMark), m_wide(kNullMarkW) {}
  xstring(const xstring& other);
  xstring(xstring&& other) noexcept;
  xstring(const char* text);     // NOLINT: text converts implicitly, as in every caller
  xstring(const wchar16* text);  // NOLINT
  xstring(const char* first, const char* second);  // first followed by second
  // The text written to the stream so far ("" gives the shared empty string).
  explicit xstring(std::ostringstream& stream);
  ~xstring() { reset(); }

  xstring& operator=(const xstring& other) { assign(other); return *this; }
  xstring& operator=(xstring&& other) noexcept;
  xstring& operator=(const char* text) { assignNarrow(text); return *this; }
  xstring& operator=(const wchar16* text) { assignWide(text); return *this; }

  // Sets a string in raw storage (which holds no string): null or 1 gives
  // the null string, any other text (also "") a new buffer.
  static void fromText(void* storage, const char* text);
  // Constructs into raw storage a shared copy carrying this string's cached
  // texts. For a non-null string only.
  void copyTo(void* storage) const;

  // Releases the buffer; the string becomes null.
  void reset();
  void assignNarrow(const char* text);
  void assignWide(const wchar16* text);
  // The len bytes of multibyte text (no NUL among them), written into this
  // string's own buffer when no other string shares it and it is large
  // enough, else into a new one.
  void assignNarrowInPlace(const char* text, size_t len);
  // Shares the other's buffer, then releases the old one.
  void assign(const xstring& other);
  void appendNarrow(const char* text);
  void appendWide(const wchar16* text);
  void appendChar(char c);

  bool isNull() const { return m_rep == nullptr; }
  bool isEmpty() const;  // the empty string (not the null string)

  // The forms, converted and cached on first request; null for the null
  // string (and for a text that cannot be converted).
  const char* narrowText() const;
  const wchar16* wideText() const;
  int wideLength() const;

  // The null string equals only null or 1; a non-null string never does.
  bool equalsNarrow(const char* text) const;
  bool equalsWide(const wchar16* text) const;
  int findText(const char* text) const;        // character position, -1 absent or null
  bool matchText(const char* pattern) const;   // ? * [...]; false for the null string
  bool matchWide(const wchar16* pattern) const;
  int wordCount(const char* delimiters) const; // 0 for the null string
  xstring word(int index, const char* delimiters) const;  // from 0; missing word is fatal
  // True and the value when the whole text is a decimal 32-bit integer
  // (leading blanks and a sign allowed); errno is left as it was.
  bool scanInt(int32_t* value) const;
  // Characters first .. last-1 (to the end when last < 0).
  xstring mid(int first, int last) const;
  xstring toUpper() const;
  xstring toLower() const;
  // Replaces occurrences of from by to, starting at the start-th occurrence
  // (1-based), at most maxCount of them (-1: all).
  void substitute(const char* from, const char* to, int start, int maxCount);
  // printf-style; a result of 2056 characters or more is a fatal error
  // ("String too long") and is cut at the buffer; a formatter error gives
  // the null string.
  void format(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  void formatV(const char* fmt, va_list args);

  // Test access: the buffer and the cache words.
  const zizStrBuf* rep() const { return m_rep; }
  uintptr_t narrowWord() const { return reinterpret_cast<uintptr_t>(m_narrow); }
  uintptr_t wideWord() const { return reinterpret_cast<uintptr_t>(m_wide); }

  static constexpr int kFormatBufferSize = 2056;

 private:
  static inline const char* const kNullMark = reinterpret_cast<const char*>(uintptr_t(1));
  static inline const wchar16* const kNullMarkW = reinterpret_cast<const wchar16*>(uintptr_t(1));
  void setNull() { m_rep = nullptr; m_narrow = kNullMark; m_wide = kNullMarkW; }
  void setEmpty();
  void setNewNarrow(const char* text, size_t len);
  void setNewWide(const wchar16* text, size_t len);
  bool ownsText(const void* text) const;
  xstring changeCase(char* (*narrow)(char*), wchar16* (*wide)(wchar16*)) const;

  zizStrBuf* m_rep;
  mutable const char* m_narrow;
  mutable const wchar16* m_wide;
};

// A copy of the left side with the right side appended (in wide form when the
// left copy holds a wide form or is null, else in multibyte form).
xstring operator+(const xstring& left, const char* right);
xstring operator+(const xstring& left, const xstring& right);
// A new string: the narrow text followed by the string (null text and null
// string add nothing; both null give the null string).
xstring xstring_concat_text(const char* text, const xstring& string);
