// Hash storage of the dictionaries and the descriptors of the runtime's ones.
#include "zaz/cipstd/xdict.h"

#include <cstdlib>

#include "basictk/baselib/ziz_base.h"

namespace {
const char kSource[] = "zaz\\cipstd\\services\\cipbdict";

char* copyKey(const char* key) {
  size_t n = std::strlen(key) + 1;
  char* p = static_cast<char*>(pDefMemMgr->allocate(n, 1));
  std::memcpy(p, key, n);
  return p;
}
void freeKey(uintptr_t k) {
  if (k > xdictStorage::kDeleted) pDefMemMgr->deallocate(reinterpret_cast<void*>(k));
}
}  // namespace

// Every byte of the key counts: keys that share their ends and middle (as
// generated names do) would otherwise pile onto a few probe sequences.
void xdictStorage::hash(const char* key, uint32_t* h, uint32_t* step) {
  if (key == nullptr || *key == 0) {
    *h = 0;
    *step = 1;
    return;
  }
  uint64_t x = 0xcbf29ce484222325ull;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(key); *p; ++p)
    x = (x ^ *p) * 0x100000001b3ull;
  x ^= x >> 29;
  x *= 0xbf58476d1ce4e5b9ull;
  x ^= x >> 32;
  *h = static_cast<uint32_t>(x);
  *step = static_cast<uint32_t>(x >> 32) | 1u;
}

char* xdictStorage::newTable(uint32_t slots) const {
  char* t = static_cast<char*>(std::malloc(static_cast<size_t>(slots) * m_routines->stride));
  for (uint32_t i = 0; i < slots; ++i) {
    char* slot = t + static_cast<size_t>(i) * m_routines->stride;
    uintptr_t empty = kEmpty;
    std::memcpy(slot, &empty, sizeof empty);
    m_routines->construct(slot + m_routines->valueOffset);
  }
  return t;
}

void xdictStorage::freeTable(char* table, uint32_t slots) const {
  if (table == nullptr) return;
  for (uint32_t i = 0; i < slots; ++i) {
    char* slot = table + static_cast<size_t>(i) * m_routines->stride;
    uintptr_t k;
    std::memcpy(&k, slot, sizeof k);
    freeKey(k);
    m_routines->destroy(slot + m_routines->valueOffset);
  }
  std::free(table);
}

int64_t xdictStorage::find(const char* key) const {
  if (m_slots == 0 || key == nullptr) return -1;
  uint32_t h, step;
  hash(key, &h, &step);
  return findHashed(key, h, step);
}

int64_t xdictStorage::findHashed(const char* key, uint32_t h, uint32_t step) const {
  for (uint32_t i = 0; i < m_slots; ++i) {
    uint32_t s = probe(h, step, i, m_slots);
    uintptr_t k = keyWord(s);
    if (k == kEmpty) return -1;
    if (k == kDeleted) continue;
    if (std::strcmp(reinterpret_cast<const char*>(k), key) == 0) return s;
  }
  return -1;
}

uint32_t xdictStorage::claimSlot(const char* key, uint32_t h, uint32_t step) {
  for (uint32_t i = 0; i < m_slots; ++i) {
    uint32_t s = probe(h, step, i, m_slots);
    uintptr_t k = keyWord(s);
    if (k == kEmpty || k == kDeleted) {
      if (k == kDeleted) --m_deleted;
      setKeyWord(s, reinterpret_cast<uintptr_t>(copyKey(key)));
      ++m_used;
      return s;
    }
  }
  zizFatalError("Hash table overflow.", kSource, 141);
  return kNoSlot;
}

void xdictStorage::insertNew(const char* key, const void* value) {
  uint32_t h, step;
  hash(key, &h, &step);
  const uint32_t s = claimSlot(key, h, step);
  if (s != kNoSlot) m_routines->copy(valueAt(s), value);
}

uint32_t xdictStorage::slotFor(const char* key) {
  // One hash for the search and the insertion: it does not depend on the
  // table's size.
  uint32_t h, step;
  hash(key, &h, &step);
  if (m_slots != 0) {
    int64_t s = findHashed(key, h, step);
    if (s >= 0) return static_cast<uint32_t>(s);
  }
  rehash();
  return claimSlot(key, h, step);
}

void xdictStorage::set(const char* key, const void* value) {
  const uint32_t s = slotFor(key == nullptr ? "" : key);
  if (s != kNoSlot) m_routines->copy(valueAt(s), value);
}

void xdictStorage::setTaking(const char* key, void* value) {
  const uint32_t s = slotFor(key == nullptr ? "" : key);
  if (s != kNoSlot) m_routines->move(valueAt(s), value);
}

bool xdictStorage::removeSlot(uint32_t slot) {
  uintptr_t k = keyWord(slot);
  if (k <= kDeleted) return false;
  freeKey(k);
  setKeyWord(slot, kDeleted);
  ++m_deleted;
  void* v = valueAt(slot);
  m_routines->destroy(v);
  m_routines->construct(v);  // every slot keeps a valid value
  --m_used;
  rehash();
  return true;
}

bool xdictStorage::removeKey(const char* key) {
  int64_t s = find(key);
  if (s < 0) return false;
  return removeSlot(static_cast<uint32_t>(s));
}

void xdictStorage::clear() {
  freeTable(m_table, m_slots);
  m_table = nullptr;
  m_slots = 0;
  m_used = 0;
  m_deleted = 0;
}

void xdictStorage::rehash() {
  if (m_slots == 0) {
    rebuild(kMinSlots);
    return;
  }
  uint32_t fill = m_used * 100 / m_slots;
  if (fill > m_upper) {
    rebuild(m_slots * 2);
    return;
  }
  if (m_slots > kMinSlots && m_used * 100 / (m_slots / 2) < m_lower) {
    rebuild(m_slots / 2);
    return;
  }
  // Deleted slots end no search: when they crowd out the empty ones, a
  // rebuild at the same size clears them.
  if ((m_used + m_deleted) * 100 / m_slots > m_upper) rebuild(m_slots);
}

void xdictStorage::rebuild(uint32_t newSlots) {
  char* old = m_table;
  uint32_t oldSlots = m_slots;
  m_table = newTable(newSlots);
  m_slots = newSlots;
  m_used = 0;
  m_deleted = 0;
  for (uint32_t i = 0; i < oldSlots; ++i) {
    char* slot = old + static_cast<size_t>(i) * m_routines->stride;
    uintptr_t k;
    std::memcpy(&k, slot, sizeof k);
    if (k <= kDeleted) continue;
    insertNew(reinterpret_cast<const char*>(k), slot + m_routines->valueOffset);
  }
  freeTable(old, oldSlots);
}

xrttidictionary* booldict::_rtti() {
  static xrttidictionary* d = makeDescriptor(xrttibasic::boolType());
  return d;
}
xrttidictionary* intdict::_rtti() {
  static xrttidictionary* d = makeDescriptor(xrttibasic::intType());
  return d;
}
xrttidictionary* realdict::_rtti() {
  static xrttidictionary* d = makeDescriptor(xrttibasic::realType());
  return d;
}
xrttidictionary* stringdict::_rtti() {
  static xrttidictionary* d = makeDescriptor(xrttibasic::stringType());
  return d;
}
