// zizStrBuf: counted text buffer with a cached conversion.
#include "basictk/baselib/ziz_strbuf.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "basictk/baselib/thr.h"
#include "basictk/baselib/ziz_base.h"
#include "basictk/baselib/ziz_strlib.h"

namespace {
const char kStrBufSource[] = "basictk\\baselib\\stringsrc\\btkstrbuf";

thrMutex* bufferLock() {
  static thrMutex* m = new thrMutex(false);
  return m;
}

// Converts text of one kind to a new malloc block of the other kind; null
// when it does not convert. size receives the block's bytes.
void* convertText(int fromKind, const void* data, size_t capacity, size_t* size) {
  if (fromKind == zizStrBuf::kNarrow) {
    // The text is terminated within the capacity or ends with it.
    const char* text = static_cast<const char*>(data);
    size_t len = strnlen(text, capacity);
    char* terminated = static_cast<char*>(std::malloc(len + 1));
    std::memcpy(terminated, text, len);
    terminated[len] = 0;
    long n = zizMbsToWcs16(nullptr, terminated, 0);
    if (n < 0) {
      std::free(terminated);
      return nullptr;
    }
    *size = 2 * static_cast<size_t>(n) + 2;
    auto* out = static_cast<wchar16*>(std::malloc(*size));
    zizMbsToWcs16(out, terminated, static_cast<size_t>(n) + 1);
    std::free(terminated);
    return out;
  }
  const wchar16* text = static_cast<const wchar16*>(data);
  size_t units = capacity / 2, len = 0;
  while (len < units && text[len]) ++len;
  auto* terminated = static_cast<wchar16*>(std::malloc((len + 1) * sizeof(wchar16)));
  std::memcpy(terminated, text, len * sizeof(wchar16));
  terminated[len] = 0;
  long n = zizWcs16ToMbs(nullptr, terminated, 0);
  if (n < 0) {
    std::free(terminated);
    return nullptr;
  }
  *size = static_cast<size_t>(n) + 1;
  char* out = static_cast<char*>(std::malloc(*size));
  zizWcs16ToMbs(out, terminated, *size);
  std::free(terminated);
  return out;
}
}  // namespace

const size_t zizStrBuf::kHeader = (sizeof(zizStrBuf) + 7) & ~size_t(7);

void zizStrBuf::operator delete(void* p) { std::free(p); }

zizStrBuf* zizStrBuf::create(size_t capacity, int kind, void** data) {
  if (capacity == 0) zizFatalError("Buffer capacity cannot be zero", kStrBufSource, 151);
  void* block = std::malloc(kHeader + capacity + 2);
  auto* b = new (block) zizStrBuf(capacity, kind);
  if (data) *data = b->data();
  return b;
}

zizStrBuf* zizStrBuf::createNarrow(size_t capacity, char** data) {
  void* d;
  zizStrBuf* b = create(capacity, kNarrow, &d);
  if (data) *data = static_cast<char*>(d);
  return b;
}

zizStrBuf* zizStrBuf::createWide(size_t capacity, wchar16** data) {
  void* d;
  zizStrBuf* b = create(capacity, kWide, &d);
  if (data) *data = static_cast<wchar16*>(d);
  return b;
}

void zizStrBuf::texts(const char** narrow, const wchar16** wide) const {
  const void* own = data();
  const void* other = m_converted.load(std::memory_order_acquire);
  if (narrow) *narrow = static_cast<const char*>(m_kind == kNarrow ? own : other);
  if (wide) *wide = static_cast<const wchar16*>(m_kind == kWide ? own : other);
}

bool zizStrBuf::convertLocked() {
  if (m_converted.load(std::memory_order_relaxed)) return true;
  size_t size = 0;
  void* c = convertText(m_kind, data(), m_capacity, &size);
  if (!c) return false;
  m_convertedSize = size;
  m_converted.store(c, std::memory_order_release);
  return true;
}

bool zizStrBuf::getTexts(const char** narrow, const wchar16** wide) {
  bool needOther = (m_kind == kNarrow) ? wide != nullptr : narrow != nullptr;
  // Once made, the converted copy stays until the last release or a resize
  // by the only holder: no lock is needed to hand it out.
  if (!needOther || m_converted.load(std::memory_order_acquire)) {
    texts(narrow, wide);
    return true;
  }
  thrLockGuard g(bufferLock());
  if (!convertLocked()) {
    if (narrow) *narrow = nullptr;
    if (wide) *wide = nullptr;
    return false;
  }
  texts(narrow, wide);
  return true;
}

zizStrBuf* zizStrBuf::resizeNarrow(size_t capacity, void** d, bool keep) { return resize(this, capacity, kNarrow, d, keep); }
zizStrBuf* zizStrBuf::resizeWide(size_t capacity, void** d, bool keep) { return resize(this, capacity, kWide, d, keep); }

void zizStrBuf::attach(const char** narrow, const wchar16** wide) {
  m_count.fetch_add(1, std::memory_order_relaxed);
  texts(narrow, wide);
}

char* zizStrBuf::reuseNarrow(size_t capacity) {
  if (m_count.load(std::memory_order_acquire) != 1 || capacity > m_capacity) return nullptr;
  // The only holder: nobody reads the converted copy meanwhile.
  if (void* c = m_converted.load(std::memory_order_relaxed)) {
    std::free(c);
    m_converted.store(nullptr, std::memory_order_relaxed);
  }
  m_convertedSize = 0;
  m_kind = kNarrow;
  return static_cast<char*>(data());
}

void zizStrBuf::destroy(zizStrBuf* b) {
  if (void* c = b->m_converted.load(std::memory_order_acquire)) std::free(c);
  b->releaseHook();
  delete b;
}

void zizStrBuf::release() {
  // The last holder needs no atomic change: only a holder can attach, so a
  // count of one cannot move under it (the acquire sees the other holders'
  // releases). Most buffers end so.
  if (m_count.load(std::memory_order_acquire) <= 1 || m_count.fetch_sub(1, std::memory_order_acq_rel) <= 1)
    destroy(this);
}

zizStrBuf* zizStrBuf::queryVersion(const char* version, const char** narrow, const wchar16** wide) {
  if (!version || (version != kVersion && std::strcmp(version, kVersion) != 0)) return nullptr;
  texts(narrow, wide);
  return this;
}

zizStrBuf* zizStrBuf::resize(zizStrBuf* b, size_t capacity, int kind, void** outData, bool keep) {
  if (capacity == 0) zizFatalError("Buffer capacity cannot be zero", kStrBufSource, 168);
  thrLockGuard g(bufferLock());
  bool kindChanges = kind != b->m_kind;
  if (b->m_count.load(std::memory_order_acquire) <= 1 && (!keep || !kindChanges || b->converted())) {
    if (capacity > b->m_capacity) {
      void* oldConverted = b->m_converted.exchange(nullptr, std::memory_order_relaxed);
      size_t keepBytes = kindChanges ? b->m_convertedSize : 0;
      b->releaseHook();
      void* block = std::realloc(static_cast<void*>(b), kHeader + capacity + 2);
      // The header is rebuilt in the moved block; the data area survives.
      b = new (block) zizStrBuf(capacity, kind);
      if (keep && kindChanges && oldConverted)
        std::memcpy(b->data(), oldConverted, capacity < keepBytes ? capacity : keepBytes);
      std::free(oldConverted);
      if (outData) *outData = b->data();
      return b;
    }
    if (kindChanges) {
      if (keep && b->converted()) {
        size_t n = capacity < b->m_convertedSize ? capacity : b->m_convertedSize;
        std::memcpy(b->data(), b->converted(), n);
      }
      if (outData) *outData = b->data();
      b->m_kind = kind;
    }
    std::free(b->m_converted.exchange(nullptr, std::memory_order_relaxed));
    b->m_convertedSize = 0;
    return b;
  }
  // A new buffer: the old one is shared, or its text must be converted.
  void* newConverted = nullptr;
  size_t newConvertedSize = 0;
  if (keep && kindChanges && !b->converted()) {
    newConverted = convertText(b->m_kind, b->data(), b->m_capacity, &newConvertedSize);
    if (!newConverted) return nullptr;  // the text does not convert: nothing changed
  }
  void* d;
  void* block = std::malloc(kHeader + capacity + 2);
  zizStrBuf* fresh = new (block) zizStrBuf(capacity, kind);
  d = fresh->data();
  std::memset(d, 0, capacity);
  if (keep) {
    if (!kindChanges) {
      std::memcpy(d, b->data(), capacity < b->m_capacity ? capacity : b->m_capacity);
    } else {
      const void* own = b->converted();
      const void* src = own ? own : newConverted;
      size_t srcSize = own ? b->m_convertedSize : newConvertedSize;
      std::memcpy(d, src, capacity < srcSize ? capacity : srcSize);
    }
  }
  std::free(newConverted);
  if (outData) *outData = d;
  if (b->m_count.fetch_sub(1, std::memory_order_acq_rel) <= 1) destroy(b);
  return fresh;
}
