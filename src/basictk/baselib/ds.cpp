// Base containers.
#include "basictk/baselib/ds.h"

namespace {
const char kDatColSource[] = "basictk\\baselib\\inc\\dsdatcol";
}

// The reported source path is fixed; only the message and line come from the caller.
void dsTemplateFatal(const char* message, int line) { zizFatalError(message, kDatColSource, line); }

// ---- dsArray ----

char* dsArray::rawAlloc(int capacity) const {
  // The cast comes first so that the product is computed in size_t, not in int.
  return static_cast<char*>(std::malloc(static_cast<size_t>(capacity) * m_elementSize));
}

dsArray::dsArray(int elementSize)
    : m_elementSize(elementSize), m_data(nullptr), m_capacity(kMinCapacity), m_count(0) {
  m_data = rawAlloc(m_capacity);
}

// A capacity above 64 is kept as given, not rounded to a power of two: 100 stays 100 and later
// doubles to 200.
dsArray::dsArray(int capacity, int elementSize)
    : m_elementSize(elementSize), m_data(nullptr),
      m_capacity(capacity > kMinCapacity ? capacity : kMinCapacity), m_count(0) {
  m_data = rawAlloc(m_capacity);
}

dsArray::dsArray(const dsArray& other) : m_elementSize(0), m_data(nullptr), m_capacity(0), m_count(0) {
  copyFrom(other);
}

// Overwrites m_data without freeing it, so the caller must hold no block at this point: the copy
// constructor starts with null and operator= frees first. The other's capacity is taken over as
// well as its elements.
void dsArray::copyFrom(const dsArray& other) {
  m_elementSize = other.m_elementSize;
  m_capacity = other.m_capacity;
  m_count = other.m_count;
  m_data = rawAlloc(m_capacity);
  if (m_count) std::memcpy(m_data, other.m_data, static_cast<size_t>(m_count) * m_elementSize);
}

dsArray& dsArray::operator=(const dsArray& other) {
  // Without this test, self-assignment would free the block that copyFrom is about to read.
  if (this == &other) return *this;
  std::free(m_data);
  copyFrom(other);
  return *this;
}

dsArray::~dsArray() { std::free(m_data); }

void dsArray::copyInto(void* destination, const void* source) {
  std::memcpy(destination, source, m_elementSize);
}

// Doubles until n more elements fit: 64 elements plus 200 need 264, so 64 becomes 512. The block
// may move, which invalidates pointers obtained from at() or data().
void dsArray::grow(int n) {
  int capacity = m_capacity;
  while (capacity < m_count + n) capacity *= 2;
  if (capacity == m_capacity) return;
  m_data = static_cast<char*>(std::realloc(m_data, static_cast<size_t>(capacity) * m_elementSize));
  m_capacity = capacity;
}

// Gives 64 doubled until it holds count: 64 for 0 to 64 elements, 128 for 65.
int dsArray::shrunkCapacity(int count) {
  int capacity = kMinCapacity;
  while (capacity < count) capacity *= 2;
  return capacity;
}

// Opens a gap of n slots by shifting the tail up; index may equal the count, which appends. A null
// source leaves the gap's bytes unset for the caller to fill. The source must lie outside this
// array, since growing and shifting move its elements.
bool dsArray::insertAt(int index, const void* source, int n) {
  if (m_capacity < m_count + n) grow(n);
  std::memmove(at(index + n), at(index), static_cast<size_t>(m_count - index) * m_elementSize);
  if (source) std::memcpy(at(index), source, static_cast<size_t>(n) * m_elementSize);
  m_count += n;
  return true;
}

// Closes the gap, then gives back storage the remaining count no longer needs. This also drops a
// larger capacity requested at construction.
bool dsArray::removeAt(int index, int n) {
  std::memmove(at(index), at(index + n), static_cast<size_t>(m_count - index - n) * m_elementSize);
  m_count -= n;
  int capacity = shrunkCapacity(m_count);
  if (capacity < m_capacity) {
    m_data = static_cast<char*>(std::realloc(m_data, static_cast<size_t>(capacity) * m_elementSize));
    m_capacity = capacity;
  }
  return true;
}

bool dsArray::setAt(int index, const void* source) {
  std::memcpy(at(index), source, m_elementSize);
  return true;
}

void dsArray::reset() {
  // Runs while the block and count are still intact, because dsObjArray's hook destroys the
  // elements through them.
  clearHook();
  std::free(m_data);
  m_capacity = kMinCapacity;
  m_data = rawAlloc(m_capacity);
  m_count = 0;
}

// Copies raw bytes even when called on a dsObjArray; appendGrow is the variant that goes through
// copyElement.
bool dsArray::append(const void* source) {
  if (m_count == m_capacity) grow(1);
  std::memcpy(at(m_count), source, m_elementSize);
  ++m_count;
  return true;
}

bool dsArray::appendGrow(const void* source) {
  if (m_count == m_capacity) grow(1);
  copyInto(at(m_count), source);
  ++m_count;
  return true;
}

// ---- dsObjArray ----

void dsObjArray::copyElementsFrom(const dsObjArray& other) {
  // The target is empty here, so moveStorage only swaps the block and copies nothing.
  if (m_capacity < other.m_capacity) moveStorage(other.m_capacity);
  for (int i = 0; i < other.m_count; ++i) copyElement(at(i), other.at(i));
  m_count = other.m_count;
}

// Elements may own data, so each is copy-constructed in the new block and its old one destroyed,
// where the base class can use realloc. newCapacity must be at least the count.
void dsObjArray::moveStorage(int newCapacity) {
  char* fresh = rawAlloc(newCapacity);
  for (int i = 0; i < m_count; ++i) {
    void* from = at(i);
    copyElement(fresh + static_cast<size_t>(i) * m_elementSize, from);
    destroyElement(from);
  }
  std::free(m_data);
  m_data = fresh;
  m_capacity = newCapacity;
}

void dsObjArray::grow(int n) {
  int capacity = m_capacity;
  while (capacity < m_count + n) capacity *= 2;
  if (capacity != m_capacity) moveStorage(capacity);
}

bool dsObjArray::insertAt(int index, const void* source, int n) {
  if (m_capacity < m_count + n) grow(n);
  // Goes from the last element down so that each destination is past the end or already vacated.
  // With 100 elements and n = 2 at index 50, 99 moves to 101 first and 50 moves to 52 last.
  for (int i = m_count - 1; i >= index; --i) {
    copyElement(at(i + n), at(i));
    destroyElement(at(i));
  }
  // The gap now holds destroyed slots, so the new elements are constructed, not assigned. Unlike
  // in the base class, source can't be null unless copyElement accepts that.
  for (int i = 0; i < n; ++i)
    copyElement(at(index + i), static_cast<const char*>(source) + static_cast<size_t>(i) * m_elementSize);
  m_count += n;
  return true;
}

bool dsObjArray::removeAt(int index, int n) {
  for (int i = 0; i < n; ++i) destroyElement(at(index + i));
  // Goes upward, so each element lands in a slot destroyed just before, either by the loop above
  // or by an earlier pass.
  for (int i = index + n; i < m_count; ++i) {
    copyElement(at(i - n), at(i));
    destroyElement(at(i));
  }
  m_count -= n;
  int capacity = shrunkCapacity(m_count);
  if (capacity < m_capacity) moveStorage(capacity);
  return true;
}

bool dsObjArray::setAt(int index, const void* source) {
  // The old element is gone before the source is read, so source must not be that element or
  // depend on it.
  destroyElement(at(index));
  copyElement(at(index), source);
  return true;
}

void dsObjArray::destroyAll() {
  for (int i = 0; i < m_count; ++i) destroyElement(at(i));
}

// ---- dsDataMap ----

void dsDataMap::copyElement(void* destination, const void* source) {
  std::memcpy(destination, source, sizeof(dsPair));
}

// With keys 10 to 50 in steps of ten, 25 is compared with 30, 10 and 20 and ends at index 2. Among
// equal keys, whichever the bisection meets first is returned.
bool dsDataMap::search(const void* key, Compare compare, int* index) const {
  if (m_count == 0) {
    *index = 0;
    return false;
  }
  int lo = 0, hi = m_count - 1, mid = 0;
  bool found = false;
  while (lo <= hi && !found) {
    mid = (lo + hi) / 2;
    int32_t r = compare(key, at(mid));
    if (r > 0) {
      lo = mid + 1;
      // If the loop ends here, the insertion place is just after the compared element. In the
      // other branch it is mid itself, which already holds the right index.
      mid = lo;
    } else if (r < 0) {
      hi = mid - 1;
    } else {
      found = true;
    }
  }
  *index = mid;
  return found;
}

bool dsDataMap::RemoveInline(const void* key) {
  int index;
  if (!search(key, m_compare, &index)) return false;
  removeAt(index, 1);
  return true;
}

// ---- dsIter ----

void dsIter::next() {
  if (!m_collection) return;
  // After a removal the next element already sits at this position, so advancing would skip it.
  if (!m_removed) ++m_position;
  m_removed = false;
}

void dsIter::removeCurrent() {
  m_collection->removeAt(m_position, 1);
  m_removed = true;
}
