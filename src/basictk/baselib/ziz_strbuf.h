// zizStrBuf: a counted heap block holding one text, multibyte (kind 0) or
// 16-bit wide (kind 1), with a cached copy converted to the other kind.
//
// One malloc block: this header, then the data area of the capacity. Holders
// attach and release; the last release frees it. A resize may answer another
// buffer: the caller replaces its pointer with the result. Counts change
// atomically, without a lock (every text copy and release passes here; the
// last holder's release only reads the count);
// conversions and resizes run under one process-wide lock, and a conversion
// is published only once complete.
//
// A text that does not convert (invalid multibyte or wide text) is an error
// for the caller: getTexts answers false, resize answers null and leaves the
// buffer as it was.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "basictk/baselib/wchar16.h"

class zizStrBuf {
 public:
  enum Kind { kNarrow = 0, kWide = 1 };
  static constexpr const char* kVersion = "M-72";

  // Capacity 0 is a fatal error. data receives the data area. Capacities
  // are bytes, whatever the text's length.
  static zizStrBuf* create(size_t capacity, int kind, void** data);
  static zizStrBuf* createNarrow(size_t capacity, char** data);
  static zizStrBuf* createWide(size_t capacity, wchar16** data);

  // Both kinds; the one not held is converted on first request and kept.
  // Either out may be null. False (and null outs) when the text does not convert.
  virtual bool getTexts(const char** narrow, const wchar16** wide);
  virtual zizStrBuf* resizeNarrow(size_t capacity, void** data, bool keep);
  virtual zizStrBuf* resizeWide(size_t capacity, void** data, bool keep);
  virtual void releaseHook() {}  // just before the block is reallocated or freed
  virtual void attach(const char** narrow, const wchar16** wide);
  virtual void release();
  virtual const char* versionTag() const { return kVersion; }
  // This buffer (no count change) when version is "M-72", else null.
  virtual zizStrBuf* queryVersion(const char* version, const char** narrow, const wchar16** wide);
  virtual ~zizStrBuf() = default;
  static void operator delete(void* p);

  static zizStrBuf* resize(zizStrBuf* buffer, size_t capacity, int kind, void** data, bool keep);

  // The data area, made multibyte with its converted copy dropped, when this
  // is the only holder and the area holds capacity bytes; else null and
  // nothing changes. No lock: no other holder can be reading it.
  char* reuseNarrow(size_t capacity);

  // The data in its own kind and the converted copy (null when none), without converting.
  void texts(const char** narrow, const wchar16** wide) const;

  int count() const { return m_count.load(std::memory_order_relaxed); }
  size_t capacity() const { return m_capacity; }
  int kind() const { return m_kind; }
  size_t convertedSize() const { return m_convertedSize; }
  const void* converted() const { return m_converted.load(std::memory_order_acquire); }
  void* data() { return reinterpret_cast<char*>(this) + kHeader; }
  const void* data() const { return reinterpret_cast<const char*>(this) + kHeader; }

 private:
  zizStrBuf(size_t capacity, int kind) : m_kind(kind), m_capacity(capacity) {}
  static void destroy(zizStrBuf* b);
  bool convertLocked();
  static const size_t kHeader;

  std::atomic<int32_t> m_count{1};
  int32_t m_kind;
  size_t m_capacity;
  size_t m_convertedSize = 0;
  std::atomic<void*> m_converted{nullptr};
};
