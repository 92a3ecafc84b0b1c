// Copy-on-write strings: zizCSBuf (multibyte, C library locale) and zizWSBuf
// (16-bit wchar16).
//
// A handle is one pointer: null (no text) or the characters of a shared,
// counted representation that is copied only when a holder changes a text
// others share. Every empty text is the kind's one shared, never-counted
// buffer; no handle keeps an empty text of its own. Counts are changed under
// the string lock while the locking-active test holds.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "basictk/baselib/wchar16.h"
#include "basictk/baselib/ziz_strlib.h"

// Header ahead of the characters of every representation (one malloc block).
struct zizStrRep {
  int32_t count;               // handles sharing it; 1 when made
  void (*release)(void* rep);  // frees it (free)
  int32_t size;                // bytes of characters that follow, terminator included
  int32_t textBytes;           // bytes before the terminator when known, else -1
};

// Representation operations shared by both kinds; handles are the address of
// the characters, sizes are in bytes.
namespace zizStrRepOps {
// Bytes ahead of the characters: the header rounded up to 8.
inline constexpr size_t kRepHeaderBytes = (sizeof(zizStrRep) + 7) & ~size_t(7);
// Release of a representation this layer made and may grow in place.
void freeRep(void* rep);
zizStrRep* repOf(const void* chars);
void newRep(void** handle, int32_t size);
void releaseRep(void** handle);  // by the empty-buffer rule; handle becomes null
void shareRep(void** destination, void* const* source);  // destination held nothing
void reassignRep(void** destination, void* const* source);
void resizeRep(void** handle, int32_t size);  // private copy when shared or growing
void makePrivate(void** handle);              // resizeRep at the current size
// Appends n bytes to a narrow text in place when it is unshared, with room
// that grows geometrically; the bytes may lie inside the text itself.
void appendBytes(void** handle, const char* bytes, size_t n, void* emptyChars);
}  // namespace zizStrRepOps

class zizWSBuf;

class zizCSBuf {
 public:
  zizCSBuf();                               // null
  zizCSBuf(const char* text);               // null text: null handle
  zizCSBuf(const zizCSBuf& other);          // shares
  zizCSBuf(zizCSBuf&& other) noexcept : m_p(other.m_p) { other.m_p = nullptr; }
  ~zizCSBuf() { releaseIfSet(); }
  static zizCSBuf empty();                  // the shared empty buffer
  static zizCSBuf withRoom(int n);          // room for n characters, terminated at n

  zizCSBuf& operator=(const zizCSBuf& other) { assign(other); return *this; }
  zizCSBuf& operator=(zizCSBuf&& other) noexcept;
  zizCSBuf& operator=(const char* text) { assignText(text); return *this; }

  // The process-wide empty buffer of this kind (made on first use).
  static const zizCSBuf& emptyStringBuf();

  void assignText(const char* text);
  void assign(const zizCSBuf& other);
  void assignWide(const wchar16* text);  // invalid text: empty
  void assignWideBuf(const zizWSBuf& text);
  void assignNumber(int32_t n);
  void format(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  void formatV(const char* fmt, va_list args);

  static void concat(zizCSBuf& out, const zizCSBuf& a, const zizCSBuf& b);
  static void concatText(zizCSBuf& out, const zizCSBuf& a, const char* text);
  static void concatTextFirst(zizCSBuf& out, const char* text, const zizCSBuf& a);
  void append(const zizCSBuf& other);
  // The text may lie inside this handle. Both are inline for the common
  // case, an unshared text of its own with room left.
  void appendText(const char* text) {
    if (m_p && text) {
      zizStrRep* r = ownRoom();
      size_t n = std::strlen(text);
      // The text read lies before the end written, so the copy never
      // overlaps even when it comes from this text.
      if (r && n > 0 && static_cast<size_t>(r->textBytes) + n + 1 <= static_cast<size_t>(r->size)) {
        std::memcpy(m_p + r->textBytes, text, n);
        r->textBytes += static_cast<int32_t>(n);
        m_p[r->textBytes] = 0;
        return;
      }
    }
    appendTextSlow(text);
  }
  void appendChar(char c) {
    if (m_p && c) {
      zizStrRep* r = ownRoom();
      if (r && r->textBytes + 2 <= r->size) {
        m_p[r->textBytes] = c;
        m_p[++r->textBytes] = 0;
        return;
      }
    }
    appendCharSlow(c);
  }

  int length() const;                    // characters, -1 for invalid text
  int bytes() const;                     // bytes without the terminator
  int find(const char* text) const;      // character position, -1 absent
  void mid(zizCSBuf& out, int first, int last) const;  // inclusive; last < 0: to the end
  void replaceRange(int first, int count, const char* text);
  int substitute(const char* oldText, const char* newText, int from, int limit);
  void toUpper(zizCSBuf& out) const;
  void toLower(zizCSBuf& out) const;
  int wordCount(const char* delimiters) const;
  void word(zizCSBuf& out, int n, const char* delimiters) const;
  void words(zizCSBuf& out, int n, int count, const char* delimiters) const;
  bool toLong(long* value) const;
  bool startsWith(const char* text) const;
  bool endsWith(const char* text) const;
  bool matches(const char* pattern) const;
  bool equals(const zizCSBuf& other) const;
  bool equalsText(const char* text) const;
  bool differsText(const char* text) const { return !equalsText(text); }

  zizCSBuf wordCopy(int n, const char* delimiters) const;
  zizCSBuf midCopy(int first, int last) const;
  zizCSBuf lowerCopy() const;
  zizCSBuf concatNew(const zizCSBuf& b) const;
  zizCSBuf concatTextNew(const char* text) const;

  template <class Stream>
  void print(Stream& s) const { s << c_str(); }

  const char* rawText() const { return m_p; }  // null for a null handle
  const char* data() const { return m_p; }
  const char* c_str() const { return m_p ? m_p : ""; }
  bool isNull() const { return m_p == nullptr; }
  bool isEmptyBuf() const { return !m_p || !*m_p; }
  void releaseIfSet();
  // The other spellings of dropping the handle (empty buffer: only set to null).
  void releaseOrClear() { releaseIfSet(); }
  void releaseUnlessShared() { releaseIfSet(); }
  int32_t shareCount() const;  // 0 for null

 private:
  void** h() { return reinterpret_cast<void**>(&m_p); }
  void* const* h() const { return reinterpret_cast<void* const*>(&m_p); }
  void setEmpty();
  // The representation when it is unshared, of its own and of known length.
  zizStrRep* ownRoom() const {
    auto* r = reinterpret_cast<zizStrRep*>(m_p - zizStrRepOps::kRepHeaderBytes);
    if (r->textBytes < 0 || r->release != &zizStrRepOps::freeRep ||
        __atomic_load_n(&r->count, __ATOMIC_RELAXED) != 1)
      return nullptr;
    return r;
  }
  void appendTextSlow(const char* text);
  void appendCharSlow(char c);
  char* m_p;
};

// Three-way byte comparison of two zizCSBuf at the given addresses.
int32_t zizCSBufKeyCompare(const void* a, const void* b);

// Wildcard matching through the multibyte table: "?" one character, "*" any
// run, "[a-c]" sets and ranges, "\" quotes; every pattern character also
// matches itself literally.
bool zizMatchWildcard(const char* text, const char* pattern);

class zizWSBuf {
 public:
  zizWSBuf();
  zizWSBuf(const wchar16* text);
  zizWSBuf(const zizWSBuf& other);
  zizWSBuf(zizWSBuf&& other) noexcept : m_p(other.m_p) { other.m_p = nullptr; }
  ~zizWSBuf() { releaseIfSet(); }
  static zizWSBuf empty();
  static zizWSBuf withRoom(int n);

  zizWSBuf& operator=(const zizWSBuf& other) { assign(other); return *this; }
  zizWSBuf& operator=(zizWSBuf&& other) noexcept;
  zizWSBuf& operator=(const wchar16* text) { assignText(text); return *this; }

  static const zizWSBuf& emptyStringBuf();

  void assignText(const wchar16* text);  // the text may lie inside this handle
  void assign(const zizWSBuf& other);
  void assignNarrow(const char* text);   // invalid text: empty
  void assignFromCSBuf(const zizCSBuf& text);
  // The format is converted to multibyte, formatted, and the result converted back.
  void format(const wchar16* fmt, ...);
  int substitute(const wchar16* oldText, const wchar16* newText, int from, int limit);

  int length() const;  // 16-bit units
  bool equals(const zizWSBuf& other) const;
  bool equalsText(const wchar16* text) const;

  const wchar16* rawText() const { return m_p; }
  const wchar16* c_str() const { return m_p ? m_p : u""; }
  bool isNull() const { return m_p == nullptr; }
  bool isEmptyBuf() const { return !m_p || !*m_p; }
  void releaseIfSet();
  void releaseRef() { releaseIfSet(); }
  int32_t shareCount() const;

 private:
  void** h() { return reinterpret_cast<void**>(&m_p); }
  void* const* h() const { return reinterpret_cast<void* const*>(&m_p); }
  void setEmpty();
  wchar16* m_p;
};

// The lock that guards the counts of shared representations.
class thrMutex;
thrMutex* zizStringLock();
