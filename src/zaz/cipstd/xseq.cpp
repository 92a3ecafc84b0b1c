// Sequence storage and the descriptors of the runtime's sequences.
#include "zaz/cipstd/xseq.h"

#include <algorithm>
#include <cstdint>

namespace {

// Keeps the old bytes through realloc and zeroes just the added tail, so growing from 256 to 512
// clears bytes 256 to 511. Slots between size and capacity must therefore be zero already, which
// resize() sees to when it drops elements.
void* rawReallocate(void* block, uint32_t size, uint32_t capacity, uint32_t newCapacity) {
  if (newCapacity == 0) {
    std::free(block);
    return nullptr;
  }
  void* fresh = std::realloc(block, newCapacity);
  if (fresh != nullptr && newCapacity > capacity) {
    std::memset(static_cast<char*>(fresh) + capacity, 0, newCapacity - capacity);
  }
  return fresh;
}
void rawConstruct(void* at, uint32_t bytes) { std::memset(at, 0, bytes); }
// Plain elements own nothing, so giving them up takes no work; the construct call that follows in
// resize() does the clearing.
void rawDestroy(void*, uint32_t) {}
void rawCopy(void* to, const void* from, uint32_t bytes) { std::memmove(to, from, bytes); }

const xseqRoutines kRaw = {&rawReallocate, &rawConstruct, &rawDestroy, &rawCopy};

}  // namespace

const xseqRoutines* xseqRawRoutines() { return &kRaw; }

xseqStorage::~xseqStorage() {
  // Size 0 means no element is carried over, while the full capacity is passed because spare slots
  // hold constructed elements that need destroying too.
  if (m_data != nullptr) m_data = m_routines->reallocate(m_data, 0, m_capacity, 0);
}

void xseqStorage::resize(uint32_t n) {
  if (m_shrink || n > m_capacity) {
    // Growing by at least half the capacity keeps a run of appends linear
    // in its length (a fixed granule alone made it quadratic); the capacity
    // stays a multiple of the step.
    uint64_t want = n;
    // With step 256 and capacity 256, a request for 260 bytes wants max(260, 384) = 384, which
    // rounds up to 512.
    if (!m_shrink && n > m_capacity) want = std::max<uint64_t>(want, uint64_t(m_capacity) + m_capacity / 2);
    if (want > UINT32_MAX - m_step) want = n;
    uint32_t cap = n == 0 ? 0 : static_cast<uint32_t>(m_step * ((want - 1) / m_step + 1));
    if (cap != m_capacity) {
      m_data = m_routines->reallocate(m_data, m_size, m_capacity, cap);
      m_capacity = cap;
      m_size = n;
      return;
    }
  }
  if (n < m_size) {
    char* d = static_cast<char*>(m_data);
    // Dropped slots are emptied at once, so strings let go of their buffers now and a later growth
    // within the capacity exposes empty elements, not old ones.
    m_routines->destroy(d + n, m_size - n);
    m_routines->construct(d + n, m_size - n);
  }
  m_size = n;
}

// The source must lie outside this storage, since resize() may free the block it points into. A
// position past the end leaves empty slots between: size 8, pos 16 and 4 bytes give size 20.
void xseqStorage::insert(uint32_t pos, const void* from, uint32_t bytes) {
  if (bytes == 0) return;
  uint32_t oldSize = m_size;
  resize(std::max(pos, oldSize) + bytes);
  char* d = static_cast<char*>(m_data);
  if (pos < oldSize) m_routines->copy(d + pos + bytes, d + pos, oldSize - pos);
  m_routines->copy(d + pos, from, bytes);
}

void xseqStorage::overwrite(uint32_t pos, const void* from, uint32_t bytes) {
  if (pos + bytes > m_size) resize(pos + bytes);
  m_routines->copy(static_cast<char*>(m_data) + pos, from, bytes);
}

void xseqStorage::remove(uint32_t a, uint32_t b) {
  uint32_t low = std::min(a, b), high = std::max(a, b);
  if (high > m_size) high = m_size;
  if (low >= m_size || low >= high) return;
  char* d = static_cast<char*>(m_data);
  // With size 20, remove(16, 4) moves bytes 16 to 19 down to 4 and leaves size 8.
  m_routines->copy(d + low, d + high, m_size - high);
  resize(m_size - (high - low));
}

bool xcontainerNameMatches(xobject* object, const xrtti* type) {
  xstring name;
  xobject::typeName(object, name);
  return xrttiNamesEqual(name, type->nameRef());
}

void xcontainerNarrowFailed(xobject* object, const char* typeName) {
  xraiseTypeMismatch(typeName, xanyFromObject(object));
}

xrttisequence* boolseq::_rtti() {
  // Built on the first call and kept for the life of the process, so no order of static
  // initialization matters.
  static xrttisequence* d = makeDescriptor(true, xrttibasic::boolType());
  return d;
}
xrttisequence* intseq::_rtti() {
  static xrttisequence* d = makeDescriptor(true, xrttibasic::intType());
  return d;
}
xrttisequence* realseq::_rtti() {
  static xrttisequence* d = makeDescriptor(true, xrttibasic::realType());
  return d;
}
xrttisequence* stringseq::_rtti() {
  static xrttisequence* d = makeDescriptor(true, xrttibasic::stringType());
  return d;
}
xrttisequence* xrttiattrseq::_rtti() {
  static xrttisequence* d = makeDescriptor(false, xrttiattr::_rtti());
  return d;
}
