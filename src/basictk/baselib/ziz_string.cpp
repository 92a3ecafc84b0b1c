// Copy-on-write strings.
#include "basictk/baselib/ziz_string.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "basictk/baselib/thr.h"
#include "basictk/baselib/ziz_strlib_int.h"
#include "basictk/baselib/ziz_unload_int.h"

namespace {

// Implements narrow and wide strings as handles that point straight at the characters of a counted
// block, whose header lies just before them. Copying a string adds a share, and the text itself is
// copied when a handle changes it while others share it. The functions in zizStrRepOps do the
// counting, sizing and releasing for both string classes. A null handle and an empty one are
// different states: null has no block, empty points at one of two static buffers that stay out of
// the counting. Share counts change under zizStringLock whenever locking is active.
constexpr size_t kRepHeader = zizStrRepOps::kRepHeaderBytes;

using zizStrRepOps::freeRep;

// The shared empty buffers are never released; their own release function
// tells them from growable texts of their own.
void keepSharedEmpty(void*) {}

// The two shared empty buffers: never counted, never released.
void* makeEmptyChars(int32_t size) {
  // The zeroed bytes after the header serve as the terminator for either character width, so one
  // layout fits both buffers.
  auto* rep = static_cast<zizStrRep*>(std::calloc(1, kRepHeader + 8));
  rep->count = 1;
  rep->release = &keepSharedEmpty;
  // Sizes are in bytes and include the terminator: 1 for the narrow buffer, 2 for the wide one.
  rep->size = size;
  rep->textBytes = 0;
  return reinterpret_cast<char*>(rep) + kRepHeader;
}
// Hands out the slot itself, not just the pointer, so that zizStringRelease can free the buffer
// and clear it.
void*& narrowEmptySlot() {
  static void* p = makeEmptyChars(1);
  return p;
}
void*& wideEmptySlot() {
  static void* p = makeEmptyChars(2);
  return p;
}
void* narrowEmptyChars() { return narrowEmptySlot(); }
void* wideEmptyChars() { return wideEmptySlot(); }
// Tested before a share count is touched. Empty strings therefore need no lock and their count
// stays at 1.
bool isSharedEmpty(const void* chars) {
  return chars == narrowEmptyChars() || chars == wideEmptyChars();
}

// The atomic access lets releaseRep look at the count without the lock. It does not make an
// increment atomic: a load followed by a store still needs CountLock when threads are active.
int32_t loadCount(zizStrRep* r) { return __atomic_load_n(&r->count, __ATOMIC_RELAXED); }
void storeCount(zizStrRep* r, int32_t v) { __atomic_store_n(&r->count, v, __ATOMIC_RELAXED); }

// The locking-active test, evaluated once per operation.
bool lockingActive() {
  // Asked first, so that a program without threading does not even look at the lock.
  if (!thrIsThreadingEnabled()) return false;
  return zizStringLock()->isEnabled() && thrIsLockingActiveRaw();
}

// Remembers in m_on whether it took the lock, so the destructor unlocks exactly when the
// constructor locked, even if the locking state changes in between.
struct CountLock {
  explicit CountLock(bool on) : m_on(on) { if (m_on) zizStringLock()->lock(); }
  ~CountLock() { if (m_on) zizStringLock()->unlock(); }
  bool m_on;
};

// Drops one share; true when the representation is to be freed by the caller.
bool dropShareLocked(zizStrRep* r) {
  int32_t c = loadCount(r);
  if (c <= 1) return true;
  storeCount(r, c - 1);
  return false;
}

// Creates the lock and both empty buffers during static initialization instead of at the first
// string operation. Strings in static objects built earlier still work, because each slot function
// makes its object on first use.
struct MakeStringLock {
  MakeStringLock() { zizStringLock(); narrowEmptyChars(); wideEmptyChars(); }
} s_makeStringLock;

}  // namespace

namespace {
thrMutex*& stringLockSlot() {
  static thrMutex* m = new thrMutex(false);
  return m;
}
}  // namespace

thrMutex* zizStringLock() { return stringLockSlot(); }

// Must come after the last use of strings. Once the slots are cleared, isSharedEmpty no longer
// recognizes a handle that still points at one of the old empty buffers.
void zizStringRelease() {
  delete stringLockSlot();
  stringLockSlot() = nullptr;
  for (void** chars : {&narrowEmptySlot(), &wideEmptySlot()}) {
    // The slot holds the address of the characters, while the allocation starts kRepHeader bytes
    // earlier.
    std::free(static_cast<char*>(*chars) - kRepHeader);
    *chars = nullptr;
  }
}

namespace zizStrRepOps {

// Its address is also a mark: appendBytes grows a block in place only if this is the block's
// release function.
void freeRep(void* rep) { std::free(rep); }

// Needs a handle that is not null, as it only steps back over the header.
zizStrRep* repOf(const void* chars) {
  return reinterpret_cast<zizStrRep*>(const_cast<char*>(static_cast<const char*>(chars)) - kRepHeader);
}

// Size is in bytes with the terminator, and the characters are left uninitialized. The old value
// of the handle is overwritten without being released, so the caller must have dropped its share
// already or hold none.
void newRep(void** handle, int32_t size) {
  auto* rep = static_cast<zizStrRep*>(std::malloc(kRepHeader + static_cast<size_t>(size)));
  rep->count = 1;
  rep->release = &freeRep;
  rep->size = size;
  // -1 means the length is unknown and has to be measured; appendBytes does that with strlen.
  rep->textBytes = -1;
  *handle = reinterpret_cast<char*>(rep) + kRepHeader;
}

// Leaves the handle null in every case, so releasing twice does no harm.
void releaseRep(void** handle) {
  void* p = *handle;
  *handle = nullptr;
  if (!p || isSharedEmpty(p)) return;
  zizStrRep* r = repOf(p);
  // With a count of 1 this handle is the sole owner and nobody else can add a share through
  // another handle, so the lock is not needed.
  if (loadCount(r) == 1) {
    r->release(r);
    return;
  }
  bool freeIt;
  {
    CountLock g(lockingActive());
    // Another thread may have dropped its share since the test above, so the count can be 1 by
    // now. The locked drop then answers true and this call frees the block.
    freeIt = dropShareLocked(r);
  }
  // Runs after the lock is given up, so that the release function is not called while it is held.
  if (freeIt) r->release(r);
}

// Overwrites the destination without releasing it; the copy constructors pass a handle that is
// still null. Null and shared empty values are copied without counting.
void shareRep(void** destination, void* const* source) {
  void* p = *source;
  if (p && !isSharedEmpty(p)) {
    zizStrRep* r = repOf(p);
    CountLock g(lockingActive());
    storeCount(r, loadCount(r) + 1);
  }
  *destination = p;
}

void reassignRep(void** destination, void* const* source) {
  // Two handles on the same block already hold one share each, so nothing has to change.
  if (destination == source || *destination == *source) return;
  void* old = *destination;
  void* p = *source;
  zizStrRep* freeIt = nullptr;
  {
    // The drop and the new share happen under one lock, and the block to free is only noted, to be
    // released once the lock is gone.
    CountLock g(lockingActive());
    if (old && !isSharedEmpty(old) && dropShareLocked(repOf(old))) freeIt = repOf(old);
    if (p && !isSharedEmpty(p)) storeCount(repOf(p), loadCount(repOf(p)) + 1);
    *destination = p;
  }
  if (freeIt) freeIt->release(freeIt);
}

// Gives the handle an unshared block of the given size, keeping as many old bytes as fit. When it
// shrinks a text it writes no terminator, so the caller has to see to that.
void resizeRep(void** handle, int32_t size) {
  void* p = *handle;
  if (p && !isSharedEmpty(p)) {
    zizStrRep* r = repOf(p);
    if (loadCount(r) == 1 && size <= r->size) {
      r->size = size;  // the block keeps its room
      r->textBytes = -1;
      return;
    }
  }
  int32_t oldSize = p ? repOf(p)->size : 0;
  void* fresh;
  newRep(&fresh, size);
  // Copied before the release below, which may free the old block.
  if (p) std::memcpy(fresh, p, static_cast<size_t>(oldSize < size ? oldSize : size));
  releaseRep(handle);
  *handle = fresh;
}

// To be called before characters are changed in place; otherwise the change would show in every
// string that shares the block.
void makePrivate(void** handle) {
  void* p = *handle;
  if (!p || isSharedEmpty(p)) return;
  zizStrRep* r = repOf(p);
  if (loadCount(r) == 1) return;
  resizeRep(handle, r->size);
}

// Copy-on-write assignment of a text of n units of the given size; the text
// may lie inside the handle's own characters.
void assignUnits(void** handle, const void* text, size_t n, size_t unit, void* emptyChars) {
  // Counts the terminator: two wide units take (2 + 1) * 2 = 6 bytes.
  size_t bytes = (n + 1) * unit;
  char* p = static_cast<char*>(*handle);
  bool hasText = p && !isSharedEmpty(p);
  const char* t = static_cast<const char*>(text);
  // The source lies in our own characters, so it must be moved before the block is resized. With
  // "hello" (size 6) and a text starting at its third letter, offset is 2 and bytes is 4: "llo"
  // and its terminator move to the front, then the size becomes 4. The last unit is left out of
  // the range, as a text starting there can only be empty.
  if (hasText && t >= p && t < p + repOf(p)->size - unit) {
    // Kept as an offset because makePrivate may replace the block, after which the old pointer no
    // longer applies.
    size_t offset = static_cast<size_t>(t - p);
    makePrivate(handle);
    p = static_cast<char*>(*handle);
    std::memmove(p, p + offset, bytes);
    if (n == 0) {
      releaseRep(handle);
      *handle = emptyChars;
    } else {
      resizeRep(handle, static_cast<int32_t>(bytes));
    }
    return;
  }
  if (n == 0) {
    releaseRep(handle);
    *handle = emptyChars;
    return;
  }
  // A handle without text is null or on a shared empty buffer, so newRep has no share to lose
  // here.
  if (hasText) resizeRep(handle, static_cast<int32_t>(bytes));
  else newRep(handle, static_cast<int32_t>(bytes));
  std::memcpy(*handle, text, bytes);
  // Only narrow texts record their length, which spares the next append a strlen.
  if (unit == 1) repOf(*handle)->textBytes = static_cast<int32_t>(n);
}

// Appends n bytes, which may come from the handle's own text. Appending nothing still turns a null
// handle into an empty one.
void appendBytes(void** handle, const char* bytes, size_t n, void* emptyChars) {
  char* p = static_cast<char*>(*handle);
  bool hasText = p && !isSharedEmpty(p);
  zizStrRep* r = hasText ? repOf(p) : nullptr;
  size_t have = 0;
  if (r) {
    have = r->textBytes >= 0 ? static_cast<size_t>(r->textBytes) : std::strlen(p);
  }
  if (n == 0) {
    if (!hasText) {
      releaseRep(handle);
      *handle = emptyChars;
    }
    return;
  }
  size_t need = have + n + 1;
  // Beyond the limit the text stays as it was.
  if (need >= static_cast<size_t>(INT32_MAX) - kRepHeader) return;  // a text holds less than 2 GB
  // Only an unshared block of our own is grown in place.
  if (!r || loadCount(r) != 1 || r->release != &freeRep) {
    void* fresh;
    newRep(&fresh, static_cast<int32_t>(need));
    std::memcpy(fresh, p && have ? p : "", have);
    // The old block is released only after this copy, since bytes may point into it.
    std::memcpy(static_cast<char*>(fresh) + have, bytes, n);
    static_cast<char*>(fresh)[have + n] = 0;
    repOf(fresh)->textBytes = static_cast<int32_t>(have + n);
    releaseRep(handle);
    *handle = fresh;
    return;
  }
  // An unshared text's size is its room: appends fill it before it grows.
  size_t room = static_cast<size_t>(r->size);
  // Growth at least doubles the room, so a run of small appends seldom reallocates. "abc" has size
  // 4; appending "de" needs 6, so the block grows to 8, and two more bytes need exactly 8 and fit
  // without growing.
  if (need > room) {
    // realloc may move the block, so a source inside it is noted as an offset and found again
    // afterwards. SIZE_MAX marks a source that lies elsewhere.
    size_t offset = bytes >= p && bytes < p + room ? static_cast<size_t>(bytes - p) : SIZE_MAX;
    size_t grown = 2 * room;
    if (grown < need) grown = need;
    // When doubling would pass the size limit, only the needed bytes are asked for.
    if (grown > static_cast<size_t>(INT32_MAX) - kRepHeader) grown = need;
    auto* moved = static_cast<zizStrRep*>(std::realloc(r, kRepHeader + grown));
    // A failed realloc leaves the old block alone, so the handle still holds its former text.
    if (!moved) return;
    r = moved;
    r->size = static_cast<int32_t>(grown);
    p = reinterpret_cast<char*>(r) + kRepHeader;
    if (offset != SIZE_MAX) bytes = p + offset;
    *handle = p;
  }
  if (n == 1) p[have] = *bytes;
  else std::memmove(p + have, bytes, n);
  p[have + n] = 0;
  r->textBytes = static_cast<int32_t>(have + n);
}

}  // namespace zizStrRepOps

using namespace zizStrRepOps;

// ---- zizCSBuf ----

namespace {
zizOBSFunc* table() { return zizMBStrFunc::mbsModeTable(); }

// A new handle holding bytes [p, p + n) of a text.
zizCSBuf fromBytes(const char* p, size_t n) {
  // Goes through a temporary copy because assignText needs a terminated text and the range may end
  // in the middle of one.
  zizCSBuf out = zizCSBuf::empty();
  if (n == 0) return out;
  char* tmp = static_cast<char*>(std::malloc(n + 1));
  std::memcpy(tmp, p, n);
  tmp[n] = 0;
  out.assignText(tmp);
  std::free(tmp);
  return out;
}
}  // namespace

zizCSBuf::zizCSBuf() : m_p(nullptr) { table(); }

zizCSBuf::zizCSBuf(const char* text) : m_p(nullptr) {
  table();
  assignText(text);
}

zizCSBuf::zizCSBuf(const zizCSBuf& other) : m_p(nullptr) { shareRep(h(), other.h()); }

zizCSBuf zizCSBuf::empty() {
  zizCSBuf b;
  b.m_p = static_cast<char*>(narrowEmptyChars());
  return b;
}

// The room is zeroed, so it reads as an empty text until the caller fills it. Its length is not
// recorded, so a later append measures what was written.
zizCSBuf zizCSBuf::withRoom(int n) {
  zizCSBuf b;
  if (n <= 0) return empty();
  newRep(b.h(), n + 1);
  std::memset(b.m_p, 0, static_cast<size_t>(n) + 1);
  return b;
}

// Takes over the share without touching the count and leaves the other string null, not empty.
zizCSBuf& zizCSBuf::operator=(zizCSBuf&& other) noexcept {
  if (this != &other) {
    releaseIfSet();
    m_p = other.m_p;
    other.m_p = nullptr;
  }
  return *this;
}

const zizCSBuf& zizCSBuf::emptyStringBuf() {
  static zizCSBuf* e = new zizCSBuf(empty());
  return *e;
}

void zizCSBuf::releaseIfSet() { releaseRep(h()); }

void zizCSBuf::setEmpty() {
  releaseRep(h());
  m_p = static_cast<char*>(narrowEmptyChars());
}

// Null answers 0. A string on the shared empty buffer answers 1, however many others use that
// buffer.
int32_t zizCSBuf::shareCount() const { return m_p ? loadCount(repOf(m_p)) : 0; }

// A null text makes the string null, while "" makes it empty.
void zizCSBuf::assignText(const char* text) {
  if (!text) {
    releaseIfSet();
    return;
  }
  assignUnits(h(), text, std::strlen(text), 1, narrowEmptyChars());
}

void zizCSBuf::assign(const zizCSBuf& other) { reassignRep(h(), other.h()); }

void zizCSBuf::assignWide(const wchar16* text) {
  if (!text) {
    releaseIfSet();
    return;
  }
  // The first call has no destination and only asks for the length; the second converts into a
  // buffer of that length plus the terminator. An answer of 0 or less gives an empty string.
  long n = zizWcs16ToMbs(nullptr, text, 0);
  if (n <= 0) {
    setEmpty();
    return;
  }
  char* tmp = static_cast<char*>(std::malloc(static_cast<size_t>(n) + 1));
  zizWcs16ToMbs(tmp, text, static_cast<size_t>(n) + 1);
  assignText(tmp);
  std::free(tmp);
}

void zizCSBuf::assignWideBuf(const zizWSBuf& text) { assignWide(text.rawText()); }

void zizCSBuf::assignNumber(int32_t n) {
  // Enough for the longest value, -2147483648, which takes 11 characters and the terminator.
  char buf[16];
  std::snprintf(buf, sizeof buf, "%d", n);
  assignText(buf);
}

void zizCSBuf::formatV(const char* fmt, va_list args) {
  char buf[1024];
  int r = std::vsnprintf(buf, sizeof buf, fmt, args);
  if (r < 0) setEmpty();
  else assignText(buf);  // longer results are cut at 1023 characters
}

void zizCSBuf::format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  formatV(fmt, args);
  va_end(args);
}

namespace {
// The joined text is complete before out is changed, so out may be the same string as either
// operand.
void joinInto(zizCSBuf& out, const char* a, const char* b) {
  size_t la = std::strlen(a), lb = std::strlen(b);
  if (la + lb == 0) {
    out = zizCSBuf::empty();
    return;
  }
  char* tmp = static_cast<char*>(std::malloc(la + lb + 1));
  std::memcpy(tmp, a, la);
  // The extra byte brings the terminator along.
  std::memcpy(tmp + la, b, lb + 1);
  zizCSBuf joined(tmp);
  std::free(tmp);
  out = static_cast<zizCSBuf&&>(joined);
}
}  // namespace

void zizCSBuf::concat(zizCSBuf& out, const zizCSBuf& a, const zizCSBuf& b) { joinInto(out, a.c_str(), b.c_str()); }
void zizCSBuf::concatText(zizCSBuf& out, const zizCSBuf& a, const char* text) {
  joinInto(out, a.c_str(), text ? text : "");
}
void zizCSBuf::concatTextFirst(zizCSBuf& out, const char* text, const zizCSBuf& a) {
  joinInto(out, text ? text : "", a.c_str());
}
void zizCSBuf::append(const zizCSBuf& other) {
  // The source is our own block, which growing could move. The extra share held by keep makes
  // appendBytes build a new block instead, so the text being read stays in place.
  if (&other == this || other.m_p == m_p) {
    zizCSBuf keep(other);
    appendText(keep.c_str());
    return;
  }
  appendText(other.c_str());
}
void zizCSBuf::appendTextSlow(const char* text) {
  const char* t = text ? text : "";
  appendBytes(h(), t, std::strlen(t), narrowEmptyChars());
}
void zizCSBuf::appendCharSlow(char c) {
  // A zero character adds nothing, but it does turn a null string into an empty one.
  if (c == 0) appendBytes(h(), "", 0, narrowEmptyChars());
  else appendBytes(h(), &c, 1, narrowEmptyChars());
}

// Counts characters by the current mode table, while bytes() counts bytes; the two can differ in a
// multibyte code set.
int zizCSBuf::length() const { return isEmptyBuf() ? 0 : table()->wideLength(m_p); }
int zizCSBuf::bytes() const { return m_p ? static_cast<int>(std::strlen(m_p)) : 0; }
int zizCSBuf::find(const char* text) const { return zizFindText(c_str(), text ? text : ""); }

// Positions are in characters, start at 0 and include the last one; a negative last means up to
// the end. On "abcd", first 1 and last 2 give byte offsets 1 and 3, hence "bc".
void zizCSBuf::mid(zizCSBuf& out, int first, int last) const {
  const char* p = c_str();
  if (first < 0) first = 0;
  if (last >= 0 && last < first) {
    out = empty();
    return;
  }
  size_t start = table()->bytesOfChars(p, static_cast<size_t>(first));
  size_t end = last < 0 ? std::strlen(p) : table()->bytesOfChars(p, static_cast<size_t>(last) + 1);
  // A first position past the end leaves end no greater than start, which gives an empty string.
  out = fromBytes(p + start, end > start ? end - start : 0);
}

// Counts in characters and takes negative values as 0. A null text just removes the range, and a
// count of 0 just inserts.
void zizCSBuf::replaceRange(int first, int count, const char* text) {
  const char* p = c_str();
  size_t start = table()->bytesOfChars(p, static_cast<size_t>(first < 0 ? 0 : first));
  size_t end = table()->bytesOfChars(p + start, static_cast<size_t>(count < 0 ? 0 : count)) + start;
  size_t lt = text ? std::strlen(text) : 0, tail = std::strlen(p + end);
  char* tmp = static_cast<char*>(std::malloc(start + lt + tail + 1));
  std::memcpy(tmp, p, start);
  if (lt) std::memcpy(tmp + start, text, lt);
  std::memcpy(tmp + start + lt, p + end, tail + 1);
  // Assigned only once the result is complete, so the inserted text may come from this string.
  assignText(tmp);
  std::free(tmp);
}

int zizCSBuf::substitute(const char* oldText, const char* newText, int from, int limit) {
  if (!oldText || !newText || !*oldText || limit == 0 || std::strcmp(oldText, newText) == 0) return 0;
  if (from < 1) from = 1;
  const char* p = c_str();
  int n = zizCountOccurrences(p, oldText, from, limit, nullptr);
  if (n == 0) return 0;
  size_t lo = std::strlen(oldText), ln = std::strlen(newText);
  // Sized for the growing case: replacing both "X" of "aXbX" by "yz" needs 4 + 2 * 1 + 1 = 7
  // bytes. A shorter replacement keeps the old size, which is then more than enough.
  size_t size = std::strlen(p) + static_cast<size_t>(n) * (ln > lo ? ln - lo : 0) + 1;
  char* tmp = static_cast<char*>(std::malloc(size));
  int done = zizMBStrFunc::substitute(tmp, p, oldText, newText, from, n);
  assignText(tmp);
  std::free(tmp);
  return done;
}

// Converts a copy, so this string and those sharing its block stay unchanged, and out may be this
// string.
void zizCSBuf::toUpper(zizCSBuf& out) const {
  char* tmp = zizStrDup(c_str());
  table()->upper(tmp);
  out.assignText(tmp);
  delete[] tmp;
}

void zizCSBuf::toLower(zizCSBuf& out) const {
  char* tmp = zizStrDup(c_str());
  table()->lower(tmp);
  out.assignText(tmp);
  delete[] tmp;
}

int zizCSBuf::wordCount(const char* delimiters) const { return zizWordCount(c_str(), delimiters); }

void zizCSBuf::word(zizCSBuf& out, int n, const char* delimiters) const {
  const char *s, *e;
  if (!zizFindWord(c_str(), n, delimiters, &s, &e)) out = empty();
  else out = fromBytes(s, static_cast<size_t>(e - s));
}

void zizCSBuf::words(zizCSBuf& out, int n, int count, const char* delimiters) const {
  const char *s, *e;
  if (count < 1 || !zizFindWord(c_str(), n, delimiters, &s, &e)) {
    out = empty();
    return;
  }
  const char *ws, *we;
  // Only the end moves on, so the result keeps the delimiters between the words as they stand.
  // With blanks as delimiters, two words from word 2 of "a  b  c d" give "b  c". Too few words end
  // the loop early, with those found.
  for (int i = n + 1; i < n + count && zizFindWord(c_str(), i, delimiters, &ws, &we); ++i) e = we;
  out = fromBytes(s, static_cast<size_t>(e - s));
}

bool zizCSBuf::toLong(long* value) const { return zizParseLong(c_str(), value); }

bool zizCSBuf::startsWith(const char* text) const {
  if (!text) return true;
  return std::strncmp(c_str(), text, std::strlen(text)) == 0;
}

bool zizCSBuf::endsWith(const char* text) const {
  if (!text) return true;
  size_t lt = std::strlen(text), l = std::strlen(c_str());
  // Without this test the comparison would start before the text.
  if (l < lt) return false;
  return std::memcmp(c_str() + l - lt, text, lt) == 0;
}

bool zizCSBuf::matches(const char* pattern) const { return zizMatchWildcard(c_str(), pattern ? pattern : ""); }
bool zizCSBuf::equals(const zizCSBuf& other) const { return std::strcmp(c_str(), other.c_str()) == 0; }
bool zizCSBuf::equalsText(const char* text) const { return std::strcmp(c_str(), text ? text : "") == 0; }

zizCSBuf zizCSBuf::wordCopy(int n, const char* delimiters) const {
  zizCSBuf out;
  word(out, n, delimiters);
  return out;
}
zizCSBuf zizCSBuf::midCopy(int first, int last) const {
  zizCSBuf out;
  mid(out, first, last);
  return out;
}
zizCSBuf zizCSBuf::lowerCopy() const {
  zizCSBuf out;
  toLower(out);
  return out;
}
zizCSBuf zizCSBuf::concatNew(const zizCSBuf& b) const {
  zizCSBuf out;
  concat(out, *this, b);
  return out;
}
zizCSBuf zizCSBuf::concatTextNew(const char* text) const {
  zizCSBuf out;
  concatText(out, *this, text);
  return out;
}

// The keys are pointers to zizCSBuf objects, not to characters. The order is that of strcmp, by
// bytes.
int32_t zizCSBufKeyCompare(const void* a, const void* b) {
  return std::strcmp(static_cast<const zizCSBuf*>(a)->c_str(), static_cast<const zizCSBuf*>(b)->c_str());
}

bool zizMatchWildcard(const char* text, const char* pattern) { return zizMatchText(text, pattern); }

// ---- zizWSBuf ----

zizWSBuf::zizWSBuf() : m_p(nullptr) {}
zizWSBuf::zizWSBuf(const wchar16* text) : m_p(nullptr) { assignText(text); }
zizWSBuf::zizWSBuf(const zizWSBuf& other) : m_p(nullptr) { shareRep(h(), other.h()); }

zizWSBuf zizWSBuf::empty() {
  zizWSBuf b;
  b.m_p = static_cast<wchar16*>(wideEmptyChars());
  return b;
}

zizWSBuf zizWSBuf::withRoom(int n) {
  if (n <= 0) return empty();
  zizWSBuf b;
  // Two bytes for each unit and two for the terminator: room for 3 units takes 8 bytes.
  newRep(b.h(), 2 * n + 2);
  std::memset(b.m_p, 0, 2 * static_cast<size_t>(n) + 2);
  return b;
}

zizWSBuf& zizWSBuf::operator=(zizWSBuf&& other) noexcept {
  if (this != &other) {
    releaseIfSet();
    m_p = other.m_p;
    other.m_p = nullptr;
  }
  return *this;
}

const zizWSBuf& zizWSBuf::emptyStringBuf() {
  static zizWSBuf* e = new zizWSBuf(empty());
  return *e;
}

void zizWSBuf::releaseIfSet() { releaseRep(h()); }

void zizWSBuf::setEmpty() {
  releaseRep(h());
  m_p = static_cast<wchar16*>(wideEmptyChars());
}

int32_t zizWSBuf::shareCount() const { return m_p ? loadCount(repOf(m_p)) : 0; }

void zizWSBuf::assignText(const wchar16* text) {
  if (!text) {
    releaseIfSet();
    return;
  }
  assignUnits(h(), text, zizWcsLen(text), sizeof(wchar16), wideEmptyChars());
}

void zizWSBuf::assign(const zizWSBuf& other) { reassignRep(h(), other.h()); }

void zizWSBuf::assignNarrow(const char* text) {
  if (!text) {
    releaseIfSet();
    return;
  }
  long n = zizMbsToWcs16(nullptr, text, 0);
  if (n <= 0) {
    setEmpty();
    return;
  }
  wchar16* tmp = static_cast<wchar16*>(std::malloc((static_cast<size_t>(n) + 1) * sizeof(wchar16)));
  zizMbsToWcs16(tmp, text, static_cast<size_t>(n) + 1);
  assignText(tmp);
  std::free(tmp);
}

void zizWSBuf::assignFromCSBuf(const zizCSBuf& text) { assignNarrow(text.rawText()); }

void zizWSBuf::format(const wchar16* fmt, ...) {
  // The format is converted to a narrow one and run through vsnprintf, so a %s argument must be a
  // char text, not a wchar16 one. The result is cut at 1023 bytes before it is widened again.
  long n = fmt ? zizWcs16ToMbs(nullptr, fmt, 0) : -1;
  if (n < 0) {
    setEmpty();
    return;
  }
  char* narrow = static_cast<char*>(std::malloc(static_cast<size_t>(n) + 1));
  zizWcs16ToMbs(narrow, fmt, static_cast<size_t>(n) + 1);
  char buf[1024];
  va_list args;
  va_start(args, fmt);
  int r = std::vsnprintf(buf, sizeof buf, narrow, args);
  va_end(args);
  std::free(narrow);
  if (r < 0) setEmpty();
  else assignNarrow(buf);
}

// Replaces matches from number from on (the first is 1), at most limit of them; a negative limit
// means no limit. On "aXbXcX", replacing "X" by "--" with from 2 and limit 1 counts n = 1 and
// total = 6 + 1 + 1 = 8. The loop copies "aX", then writes "b--", and the tail "cX" follows:
// "aXb--cX".
int zizWSBuf::substitute(const wchar16* oldText, const wchar16* newText, int from, int limit) {
  if (!oldText || !newText || !*oldText || limit == 0 || zizWcsCmp(oldText, newText) == 0) return 0;
  if (from < 1) from = 1;
  const wchar16* p = c_str();
  size_t lo = zizWcsLen(oldText), ln = zizWcsLen(newText);
  // Count the replacements first, to size the result.
  int seen = 0, n = 0;
  // Steps over the whole match, so matches do not overlap: "aaa" holds "aa" once. The second pass
  // must step the same way to find the same matches.
  for (const wchar16* q = p; (q = zizWcsStr(q, oldText)) != nullptr; q += lo) {
    if (++seen < from) continue;
    ++n;
    if (limit > 0 && n >= limit) break;
  }
  if (n == 0) return 0;
  size_t total = zizWcsLen(p) + static_cast<size_t>(n) * (ln > lo ? ln - lo : 0) + 1;
  wchar16* tmp = static_cast<wchar16*>(std::malloc(total * sizeof(wchar16)));
  wchar16* d = tmp;
  const wchar16* q = p;
  seen = 0;
  int done = 0;
  while (done < n) {
    // Not null here, because the first pass has already found every match this loop asks for.
    const wchar16* at = zizWcsStr(q, oldText);
    ++seen;
    size_t before = static_cast<size_t>(at - q);
    if (seen < from) {
      std::memcpy(d, q, (before + lo) * sizeof(wchar16));
      d += before + lo;
    } else {
      std::memcpy(d, q, before * sizeof(wchar16));
      d += before;
      std::memcpy(d, newText, ln * sizeof(wchar16));
      d += ln;
      ++done;
    }
    q = at + lo;
  }
  // Copies what follows the last replacement, terminator included.
  std::memcpy(d, q, (zizWcsLen(q) + 1) * sizeof(wchar16));
  assignText(tmp);
  std::free(tmp);
  return done;
}

// Counts 16-bit units, so a character stored as a surrogate pair counts as 2.
int zizWSBuf::length() const { return m_p ? static_cast<int>(zizWcsLen(m_p)) : 0; }
bool zizWSBuf::equals(const zizWSBuf& other) const { return zizWcsCmp(c_str(), other.c_str()) == 0; }
// A null text compares like an empty one.
bool zizWSBuf::equalsText(const wchar16* text) const { return zizWcsCmp(c_str(), text ? text : u"") == 0; }
