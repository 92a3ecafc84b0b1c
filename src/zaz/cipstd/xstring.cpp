// xstring over zizStrBuf.
#include "zaz/cipstd/xstring.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "basictk/baselib/ziz_base.h"
#include "basictk/baselib/ziz_strbuf.h"
#include "basictk/baselib/ziz_strlib.h"

namespace {

const char kSource[] = "zaz\\cipstd\\strlibsrc\\xstring";

// The address 1 counts as null just like nullptr, so this test has to come before any read of the
// text.
bool isNullText(const void* p) { return p == nullptr || reinterpret_cast<uintptr_t>(p) == 1; }

// The shared empty buffer: both forms present, one hold kept for ever.
zizStrBuf* emptyRep() {
  // Callers compare m_rep with this one pointer to recognize the shared buffer, and the assigning
  // methods must not write into it, because other empty strings read the same bytes.
  static zizStrBuf* rep = [] {
    char* data = nullptr;
    zizStrBuf* b = zizStrBuf::createNarrow(1, &data);
    data[0] = '\0';
    const wchar16* wide = nullptr;
    b->getTexts(nullptr, &wide);  // both forms now: the empty strings never convert
    return b;
  }();
  return rep;
}

size_t wideLen(const wchar16* w) { return zizWcsLen(w); }

}  // namespace

// Shares the buffer and copies no characters; the hold taken by attach() is given back through
// release(). A null source leaves the new string null.
xstring::xstring(const xstring& other) : xstring() {
  if (other.m_rep == nullptr) return;
  const char* n = nullptr;
  const wchar16* w = nullptr;
  other.m_rep->attach(&n, &w);
  m_rep = other.m_rep;
  m_narrow = n;
  m_wide = w;
}

xstring::xstring(xstring&& other) noexcept
    : m_rep(other.m_rep), m_narrow(other.m_narrow), m_wide(other.m_wide) {
  // The hold moves along with the pointers, so the source is set to null without a release.
  other.setNull();
}

xstring& xstring::operator=(xstring&& other) noexcept {
  // Without this test, moving a string onto itself would release its own buffer and then read the
  // cleared fields.
  if (this != &other) {
    reset();
    m_rep = other.m_rep;
    m_narrow = other.m_narrow;
    m_wide = other.m_wide;
    other.setNull();
  }
  return *this;
}

xstring::xstring(const char* text) : xstring() {
  if (isNullText(text)) return;
  // Null and empty are different states: null text leaves no buffer at all, while "" attaches to
  // the shared empty one.
  if (*text == '\0') {
    setEmpty();
    return;
  }
  setNewNarrow(text, std::strlen(text));
}

xstring::xstring(const wchar16* text) : xstring() {
  if (isNullText(text)) return;
  if (*text == 0) {
    setEmpty();
    return;
  }
  setNewWide(text, wideLen(text));
}

xstring::xstring(std::ostringstream& stream) : xstring() {
  std::string text = stream.str();
  if (text.empty()) {
    setEmpty();
    return;
  }
  setNewNarrow(text.data(), text.size());
}

xstring::xstring(const char* first, const char* second) : xstring() {
  // One null text counts as empty, so "ab" with null gives "ab" and null with "" gives an empty
  // string; two nulls alone give a null string.
  bool n1 = isNullText(first), n2 = isNullText(second);
  if (n1 && n2) return;
  size_t l1 = n1 ? 0 : std::strlen(first), l2 = n2 ? 0 : std::strlen(second);
  if (l1 + l2 == 0) {
    setEmpty();
    return;
  }
  char* data = nullptr;
  m_rep = zizStrBuf::createNarrow(l1 + l2 + 1, &data);
  // The length tests also keep a null pointer away from memcpy.
  if (l1) std::memcpy(data, first, l1);
  if (l2) std::memcpy(data + l1, second, l2);
  data[l1 + l2] = '\0';
  m_narrow = data;
  m_wide = nullptr;
}

// Constructs into raw memory, so the storage must be large enough and aligned and must not hold a
// live string, whose buffer would never be released. Unlike the constructor, "" gets a buffer of
// its own here, which is why isEmpty() can't go by the shared buffer alone.
void xstring::fromText(void* storage, const char* text) {
  xstring* s = new (storage) xstring();
  if (isNullText(text)) return;
  s->setNewNarrow(text, std::strlen(text));
}

// Constructs into raw memory like fromText(). The pointers that attach() reports are dropped; the
// call is needed for the hold.
void xstring::copyTo(void* storage) const {
  xstring* s = new (storage) xstring();
  if (m_rep == nullptr) return;
  const char* n = nullptr;
  const wchar16* w = nullptr;
  m_rep->attach(&n, &w);
  s->m_rep = m_rep;
  // Carry this string's cached pointers (they may hold a conversion the
  // buffer made for us).
  s->m_narrow = m_narrow;
  s->m_wide = m_wide;
}

void xstring::reset() {
  zizStrBuf* old = m_rep;
  // The fields are cleared before the release, so the string never points at a buffer that may be
  // gone.
  setNull();
  if (old) old->release();
}

// Overwrites m_rep without releasing it, as do setNewNarrow() and setNewWide(): the caller must
// have reset the string, start from null or keep the old buffer to release itself.
void xstring::setEmpty() {
  zizStrBuf* e = emptyRep();
  const char* n = nullptr;
  const wchar16* w = nullptr;
  e->attach(&n, &w);
  m_rep = e;
  m_narrow = n;
  m_wide = w;
}

void xstring::setNewNarrow(const char* text, size_t len) {
  char* data = nullptr;
  m_rep = zizStrBuf::createNarrow(len + 1, &data);
  std::memcpy(data, text, len);
  data[len] = '\0';
  m_narrow = data;
  // A null pointer beside a set m_rep means that this form hasn't been fetched yet; wideText()
  // asks the buffer for it when needed.
  m_wide = nullptr;
}

void xstring::setNewWide(const wchar16* text, size_t len) {
  wchar16* data = nullptr;
  // Buffer sizes are in bytes: three characters and the terminator take 2 * (3 + 1) = 8.
  m_rep = zizStrBuf::createWide(2 * (len + 1), &data);
  std::memcpy(data, text, 2 * len);
  data[len] = 0;
  m_wide = data;
  m_narrow = nullptr;
}

// Looks in both the stored text and its converted form, and finds pointers into the middle as
// well, such as a tail of the string's own text.
bool xstring::ownsText(const void* text) const {
  if (m_rep == nullptr) return false;
  const char* p = static_cast<const char*>(text);
  const char* d = static_cast<const char*>(m_rep->data());
  if (p >= d && p < d + m_rep->capacity()) return true;
  const char* c = static_cast<const char*>(m_rep->converted());
  return c && p >= c && p < c + m_rep->convertedSize();
}

void xstring::assignNarrow(const char* text) {
  if (isNullText(text)) {
    reset();
    return;
  }
  if (*text == '\0') {
    reset();
    setEmpty();
    return;
  }
  std::string keep;
  if (ownsText(text)) {  // the text lives in our own buffer, which may move
    keep = text;
    text = keep.c_str();
  }
  size_t len = std::strlen(text);
  // A null string has nothing to resize, and the shared empty buffer must not be written, so both
  // start with a new buffer.
  if (m_rep == nullptr || m_rep == emptyRep()) {
    reset();
    setNewNarrow(text, len);
    return;
  }
  void* data = nullptr;
  // The last argument, false, says that the old contents needn't survive. The result may be
  // another buffer, so m_rep and the text pointer are both taken from it afterwards.
  zizStrBuf* b = zizStrBuf::resize(m_rep, len + 1, zizStrBuf::kNarrow, &data, false);
  if (b == nullptr) {  // cannot happen without keeping contents; stay consistent anyway
    reset();
    setNewNarrow(text, len);
    return;
  }
  m_rep = b;
  char* d = static_cast<char*>(b->data());
  std::memcpy(d, text, len);
  d[len] = '\0';
  m_narrow = d;
  // The cached wide form showed the old text and has to be fetched again.
  m_wide = nullptr;
}

// Takes a length, so the text needs no terminator and may be a piece of this very string. With
// length 0 the text isn't read and the result is empty, not null.
void xstring::assignNarrowInPlace(const char* text, size_t len) {
  if (len == 0) {
    reset();
    setEmpty();
    return;
  }
  if (m_rep != nullptr && m_rep != emptyRep()) {
    if (char* d = m_rep->reuseNarrow(len + 1)) {
      // memmove, because source and target may overlap when the text lies in this buffer.
      std::memmove(d, text, len);
      d[len] = '\0';
      m_narrow = d;
      m_wide = nullptr;
      return;
    }
  }
  zizStrBuf* old = m_rep;  // released after the copy: the text may lie in it
  setNewNarrow(text, len);
  if (old) old->release();
}

// Follows the same steps as assignNarrow(), with sizes doubled for 16-bit characters; afterwards
// the wide form is the one held and the narrow form is fetched on request.
void xstring::assignWide(const wchar16* text) {
  if (isNullText(text)) {
    reset();
    return;
  }
  if (*text == 0) {
    reset();
    setEmpty();
    return;
  }
  std::u16string keep;
  if (ownsText(text)) {
    keep = text;
    text = keep.c_str();
  }
  size_t len = wideLen(text);
  if (m_rep == nullptr || m_rep == emptyRep()) {
    reset();
    setNewWide(text, len);
    return;
  }
  void* data = nullptr;
  zizStrBuf* b = zizStrBuf::resize(m_rep, 2 * (len + 1), zizStrBuf::kWide, &data, false);
  if (b == nullptr) {
    reset();
    setNewWide(text, len);
    return;
  }
  m_rep = b;
  wchar16* d = static_cast<wchar16*>(b->data());
  std::memcpy(d, text, 2 * len);
  d[len] = 0;
  m_wide = d;
  m_narrow = nullptr;
}

void xstring::assign(const xstring& other) {
  if (this == &other) return;
  xstring copy(other);  // shares first, then the old buffer goes
  *this = std::move(copy);
}

// Appending null or empty text changes nothing, so a null string stays null even after "".
void xstring::appendNarrow(const char* text) {
  if (isNullText(text) || *text == '\0') return;
  if (m_rep == nullptr) {
    *this = xstring(text);
    return;
  }
  std::string keep;
  if (ownsText(text)) {
    keep = text;
    text = keep.c_str();
  }
  const char* mine = narrowText();
  if (mine == nullptr) return;  // not convertible: leave the string as it is
  size_t l1 = std::strlen(mine), l2 = std::strlen(text);
  void* data = nullptr;
  // The last argument, true, keeps the contents. "ab" plus "cde" asks for 2 + 3 + 1 = 6 bytes,
  // copies to offset 2 and puts the terminator at 5.
  zizStrBuf* b = zizStrBuf::resize(m_rep, l1 + l2 + 1, zizStrBuf::kNarrow, &data, true);
  if (b == nullptr) return;
  m_rep = b;
  char* d = static_cast<char*>(b->data());
  std::memcpy(d + l1, text, l2);
  d[l1 + l2] = '\0';
  m_narrow = d;
  m_wide = nullptr;
}

void xstring::appendWide(const wchar16* text) {
  if (isNullText(text) || *text == 0) return;
  if (m_rep == nullptr) {
    *this = xstring(text);
    return;
  }
  std::u16string keep;
  if (ownsText(text)) {
    keep = text;
    text = keep.c_str();
  }
  // The string is switched to its wide form first, so the joined text is wide whatever form was
  // held before.
  const wchar16* mine = wideText();
  if (mine == nullptr) return;
  size_t l1 = wideLen(mine), l2 = wideLen(text);
  void* data = nullptr;
  zizStrBuf* b = zizStrBuf::resize(m_rep, 2 * (l1 + l2 + 1), zizStrBuf::kWide, &data, true);
  if (b == nullptr) return;
  m_rep = b;
  wchar16* d = static_cast<wchar16*>(b->data());
  std::memcpy(d + l1, text, 2 * l2);
  d[l1 + l2] = 0;
  m_wide = d;
  m_narrow = nullptr;
}

void xstring::appendChar(char c) {
  if (c == 0) return;
  char t[2] = {c, '\0'};
  appendNarrow(t);
}

// A null string isn't empty: the answer is false, and callers that treat both alike must test for
// null too.
bool xstring::isEmpty() const {
  if (m_rep == nullptr) return false;
  if (m_rep == emptyRep()) return true;
  // Asked of the form held, without converting.
  if (m_narrow != nullptr) return *m_narrow == '\0';
  if (m_wide != nullptr) return *m_wide == 0;
  const char* n = narrowText();
  return n != nullptr && *n == '\0';
}

// Fills the cached pointer although const. Returns null both for a null string and for text that
// can't be converted; a failure isn't cached, so the next call tries again. The pointer belongs to
// the buffer and mustn't be used once the string changes.
const char* xstring::narrowText() const {
  if (m_rep == nullptr) return nullptr;
  if (m_narrow == nullptr) {
    const char* n = nullptr;
    if (!m_rep->getTexts(&n, nullptr)) return nullptr;
    m_narrow = n;
  }
  return m_narrow;
}

const wchar16* xstring::wideText() const {
  if (m_rep == nullptr) return nullptr;
  if (m_wide == nullptr) {
    const wchar16* w = nullptr;
    if (!m_rep->getTexts(nullptr, &w)) return nullptr;
    m_wide = w;
  }
  return m_wide;
}

int xstring::wideLength() const {
  if (m_rep == nullptr) return 0;
  if (m_narrow != nullptr) {
    // Without a destination the conversion just counts, so no wide form is built for the sake of
    // its length. Text that fails to convert counts as 0.
    long n = zizMbsToWcs16(nullptr, m_narrow, 0);
    return n < 0 ? 0 : static_cast<int>(n);
  }
  const wchar16* w = wideText();
  return w ? static_cast<int>(wideLen(w)) : 0;
}

// A null string equals null text and nothing else, not even "". Text that can't be converted to
// the form compared is unequal to any real text.
bool xstring::equalsNarrow(const char* text) const {
  if (m_rep == nullptr) return isNullText(text);
  if (isNullText(text)) return false;
  const char* mine = narrowText();
  return mine != nullptr && std::strcmp(mine, text) == 0;
}

bool xstring::equalsWide(const wchar16* text) const {
  if (m_rep == nullptr) return isNullText(text);
  if (isNullText(text)) return false;
  const wchar16* mine = wideText();
  return mine != nullptr && zizWcsCmp(mine, text) == 0;
}

int xstring::findText(const char* text) const {
  const char* mine = narrowText();
  if (mine == nullptr || isNullText(text)) return -1;
  return zizFindText(mine, text);
}

bool xstring::matchText(const char* pattern) const {
  const char* mine = narrowText();
  if (mine == nullptr || isNullText(pattern)) return false;
  return zizMatchText(mine, pattern);
}

bool xstring::matchWide(const wchar16* pattern) const {
  const wchar16* mine = wideText();
  if (mine == nullptr || isNullText(pattern)) return false;
  return zizMatchWide(mine, pattern);
}

int xstring::wordCount(const char* delimiters) const {
  const char* mine = narrowText();
  if (mine == nullptr) return 0;
  return zizWordCount(mine, delimiters);
}

xstring xstring::word(int index, const char* delimiters) const {
  const char* mine = narrowText();
  if (mine == nullptr) return xstring();
  const char* start = nullptr;
  const char* end = nullptr;
  zizMBStrFunc::word(mine, index, delimiters, &start, &end);
  // No word found gives a null string, whereas an empty range, with start equal to end, gives an
  // empty one.
  if (start == nullptr || end == nullptr || end < start) return xstring();
  return xstring(std::string(start, end).c_str());
}

bool xstring::scanInt(int32_t* value) const {
  const char* mine = narrowText();
  if (mine == nullptr) return false;
  int saved = errno;
  // strtol reports overflow through errno alone, so it is cleared first; the caller's value is put
  // back below.
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(mine, &end, 10);
  // The whole text must be used up: " 12" is accepted, "12 " and "" are not. The range test
  // matters where long has 64 bits and 2147483648 would otherwise pass. On failure *value stays
  // untouched.
  bool ok = end != mine && *end == '\0' && errno != ERANGE && v >= INT32_MIN && v <= INT32_MAX;
  // strtol accepts a text of blanks and a sign only when it read digits.
  errno = saved;
  if (ok && value) *value = static_cast<int32_t>(v);
  return ok;
}

// Positions count characters from 0, last is exclusive, and a negative last means up to the end:
// on "abcdef", mid(1, 3) gives "bc" and mid(2, -1) gives "cdef". A range that is empty, reversed
// or past the end gives an empty string, while a null string stays null.
xstring xstring::mid(int first, int last) const {
  if (m_rep == nullptr || isEmpty()) return *this;
  if (first < 0) first = 0;
  // Works on the narrow form unless only the wide one is cached, which spares a conversion; if
  // narrow text can't be had, the wide branch below takes over.
  if (m_narrow != nullptr || m_wide == nullptr) {
    const char* n = narrowText();
    if (n != nullptr) {
      zizOBSFunc* f = zizMBStrFunc::mbsModeTable();
      size_t bytes = std::strlen(n);
      size_t chars = f->charsInBytes(n, bytes);
      if (first == last || static_cast<size_t>(first) >= chars) return xstring("");
      size_t endChar = (last < 0 || static_cast<size_t>(last) > chars) ? chars : static_cast<size_t>(last);
      if (endChar <= static_cast<size_t>(first)) return xstring("");
      // Characters may take several bytes, so positions are turned into byte offsets: after a
      // two-byte first character, position 1 starts at byte 2.
      size_t b0 = f->bytesOfChars(n, first), b1 = f->bytesOfChars(n, endChar);
      return xstring(std::string(n + b0, n + b1).c_str());
    }
  }
  const wchar16* w = wideText();
  if (w == nullptr) return xstring("");
  // Positions count 16-bit units in this branch.
  size_t chars = wideLen(w);
  if (first == last || static_cast<size_t>(first) >= chars) return xstring("");
  size_t endChar = (last < 0 || static_cast<size_t>(last) > chars) ? chars : static_cast<size_t>(last);
  if (endChar <= static_cast<size_t>(first)) return xstring("");
  return xstring(std::u16string(w + first, w + endChar).c_str());
}

// A copy of the string in the other case, by the form the string holds.
xstring xstring::changeCase(char* (*narrow)(char*), wchar16* (*wide)(wchar16*)) const {
  if (m_rep == nullptr || isEmpty()) return *this;
  if (m_narrow != nullptr || m_wide == nullptr) {
    const char* n = narrowText();
    if (n != nullptr) {
      std::string s(n);
      // The case functions write in place, so they get a private copy; the string's own buffer may
      // be shared with others.
      narrow(s.data());
      return xstring(s.c_str());
    }
  }
  std::u16string s(wideText() ? wideText() : u"");
  wide(s.data());
  return xstring(s.c_str());
}

xstring xstring::toUpper() const { return changeCase(&zizStrUpper, &zizWcsUpper); }

xstring xstring::toLower() const { return changeCase(&zizStrLower, &zizWcsLower); }

// start is the 1-based occurrence to begin with, and a negative maxCount sets no limit. On
// "a-b-c-d", replacing "-" by "+" with start 2 and maxCount 1 gives "a-b+c-d": the first hit comes
// too early, and the third finds the count used up.
void xstring::substitute(const char* from, const char* to, int start, int maxCount) {
  if (m_rep == nullptr || isNullText(from) || *from == '\0' || maxCount == 0) return;
  if (isNullText(to)) to = "";
  if (std::strcmp(from, to) == 0) return;
  const char* mine = narrowText();
  if (mine == nullptr) return;
  std::string src(mine), out;
  size_t fromLen = std::strlen(from);
  if (start < 1) start = 1;
  int seen = 0, replaced = 0;
  size_t pos = 0;
  for (;;) {
    size_t hit = src.find(from, pos);
    if (hit == std::string::npos) break;
    ++seen;
    out.append(src, pos, hit - pos);
    if (seen >= start && (maxCount < 0 || replaced < maxCount)) {
      out.append(to);
      ++replaced;
    } else {
      out.append(from);
    }
    // The search goes on in the source after the hit, so inserted text is never searched and hits
    // don't overlap: "aaa" holds "aa" once.
    pos = hit + fromLen;
  }
  if (replaced == 0) return;
  out.append(src, pos, std::string::npos);
  // The string is changed here at the end, when from and to are no longer read.
  assignNarrow(out.c_str());
}

void xstring::format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  formatV(fmt, args);
  va_end(args);
}

// The text is built in a local buffer first, so arguments may point into this string. A formatting
// error makes the string null. The caller still has to call va_end.
void xstring::formatV(const char* fmt, va_list args) {
  char buffer[kFormatBufferSize];
  int n = std::vsnprintf(buffer, sizeof buffer, fmt, args);
  if (n < 0) {
    reset();
    return;
  }
  // vsnprintf returns the full length without the terminator, so a result equal to the buffer size
  // has already lost its last character. If zizFatalError returns, the cut text is assigned.
  if (n >= kFormatBufferSize) {
    zizFatalError("String too long", kSource, 995);
    buffer[kFormatBufferSize - 1] = '\0';  // vsnprintf cut it at the buffer
  }
  assignNarrow(buffer);
}

xstring operator+(const xstring& left, const char* right) {
  xstring r(left);
  r.appendNarrow(right);
  return r;
}

xstring operator+(const xstring& left, const xstring& right) {
  xstring r(left);
  if (right.isNull()) return r;
  // The left side decides the form. A null left takes the right side's wide text, so nothing is
  // converted to the multibyte code set; since appending empty text does nothing, null plus ""
  // stays null.
  if (r.isNull() || r.wideWord() != 0) {
    r.appendWide(right.wideText());
  } else {
    r.appendNarrow(right.narrowText());
  }
  return r;
}

xstring xstring_concat_text(const char* text, const xstring& string) {
  if (!text || text == reinterpret_cast<const char*>(uintptr_t(1))) return string;
  xstring r(text);
  // Joined in wide form when the string has one, so that no character of
  // it is lost to the multibyte code set.
  if (!string.isNull() && string.wideWord() != 0) r.wideText();
  return r + string;
}
