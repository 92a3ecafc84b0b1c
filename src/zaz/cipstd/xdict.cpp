// Hash storage of the dictionaries and the descriptors of the runtime's ones.
#include "zaz/cipstd/xdict.h"

#include <cstdlib>

#include "basictk/baselib/ziz_base.h"

namespace {
const char kSource[] = "zaz\\cipstd\\services\\cipbdict";

// Entries a table has room for at first: most tables keep a few keys in
// their 32 slots.
constexpr uint32_t kFirstCapacity = 6;

// Bytes per index word of a table: the entries' numbers stay below the
// slot count.
uint8_t indexWidth(uint32_t slots) {
  if (slots + 2 <= 0xFF) return 1;
  if (slots + 2 <= 0xFFFF) return 2;
  return 4;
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

char* xdictStorage::newBlock(uint32_t slots, uint32_t capacity, char** entries, uint8_t* width) const {
  *width = indexWidth(slots);
  const size_t index = (static_cast<size_t>(slots) * *width + 7) & ~size_t(7);
  char* block = static_cast<char*>(std::malloc(index + static_cast<size_t>(capacity) * entryStride()));
  if (block == nullptr) zizFatalError("Out of memory.", kSource, 60);
  std::memset(block, 0, index);  // every slot empty
  *entries = block + index;
  return block;
}

void xdictStorage::moveEntry(char* to, char* from) const {
  const size_t stride = m_routines->stride;
  std::memcpy(to, from, sizeof(uintptr_t));  // the key word, or the inline mark
  std::memcpy(to + stride, from + stride, kInlineKey);
  m_routines->construct(to + m_routines->valueOffset);
  m_routines->move(to + m_routines->valueOffset, from + m_routines->valueOffset);
  m_routines->destroy(from + m_routines->valueOffset);
}

void xdictStorage::growEntries() {
  uint32_t capacity = m_capacity < kFirstCapacity ? kFirstCapacity : m_capacity + (m_capacity + 1) / 2;
  if (capacity > m_slots) capacity = m_slots;
  char* entries = nullptr;
  uint8_t width = 0;
  char* block = newBlock(m_slots, capacity, &entries, &width);
  std::memcpy(block, m_table, static_cast<size_t>(entries - block));  // the same index
  for (uint32_t e = 0; e < m_used; ++e)
    moveEntry(entries + static_cast<size_t>(e) * entryStride(), entryAt(e));
  std::free(m_table);
  m_table = block;
  m_entries = entries;
  m_capacity = capacity;
}

void xdictStorage::freeEntries() {
  for (uint32_t e = 0; e < m_used; ++e) {
    char* entry = entryAt(e);
    uintptr_t k;
    std::memcpy(&k, entry, sizeof k);
    if (k != kInlineKeyMark) pDefMemMgr->deallocate(reinterpret_cast<void*>(k));
    m_routines->destroy(entry + m_routines->valueOffset);
  }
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
    const uint32_t e = indexAt(s);
    if (e == kEmpty) return -1;
    if (e == kDeleted) continue;
    if (std::strcmp(keyOf(entryAt(e - kFirstEntry)), key) == 0) return s;
  }
  return -1;
}

uint32_t xdictStorage::claimSlot(const char* key, uint32_t h, uint32_t step) {
  for (uint32_t i = 0; i < m_slots; ++i) {
    uint32_t s = probe(h, step, i, m_slots);
    const uint32_t e = indexAt(s);
    if (e == kEmpty || e == kDeleted) {
      if (e == kDeleted) --m_deleted;
      if (m_used == m_capacity) growEntries();
      char* entry = entryAt(m_used);
      const size_t n = std::strlen(key) + 1;
      uintptr_t k = kInlineKeyMark;
      if (n <= kInlineKey) {
        std::memcpy(entry + m_routines->stride, key, n);
      } else {
        char* copy = static_cast<char*>(pDefMemMgr->allocate(n, 1));
        std::memcpy(copy, key, n);
        k = reinterpret_cast<uintptr_t>(copy);
      }
      std::memcpy(entry, &k, sizeof k);
      m_routines->construct(entry + m_routines->valueOffset);
      setIndex(s, kFirstEntry + m_used);
      ++m_used;
      return s;
    }
  }
  zizFatalError("Hash table overflow.", kSource, 141);
  return kNoSlot;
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
  const uint32_t e = indexAt(slot);
  if (e < kFirstEntry) return false;
  char* entry = entryAt(e - kFirstEntry);
  uintptr_t k;
  std::memcpy(&k, entry, sizeof k);
  if (k != kInlineKeyMark) pDefMemMgr->deallocate(reinterpret_cast<void*>(k));
  m_routines->destroy(entry + m_routines->valueOffset);
  // The last entry fills the gap, so the entries stay packed; its slot is
  // found along its key's probes.
  const uint32_t last = m_used - 1;
  if (e - kFirstEntry != last) {
    char* from = entryAt(last);
    uint32_t h, step;
    hash(keyOf(from), &h, &step);
    for (uint32_t i = 0; i < m_slots; ++i) {
      const uint32_t s = probe(h, step, i, m_slots);
      if (indexAt(s) == kFirstEntry + last) {
        setIndex(s, e);
        break;
      }
    }
    moveEntry(entry, from);
  }
  setIndex(slot, kDeleted);
  ++m_deleted;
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
  freeEntries();
  std::free(m_table);
  m_table = nullptr;
  m_entries = nullptr;
  m_slots = 0;
  m_used = 0;
  m_deleted = 0;
  m_capacity = 0;
  m_width = 1;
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
  char* oldTable = m_table;
  const uint32_t oldSlots = m_slots, oldUsed = m_used, oldWidth = m_width;
  char* oldEntries = m_entries;
  // The keys go into the new index in the order of the old slots, as each
  // would be set anew; their entries follow in that order.
  uint32_t capacity = oldUsed + oldUsed / 2 + 1;
  if (capacity < kFirstCapacity) capacity = kFirstCapacity;
  if (capacity > newSlots) capacity = newSlots;
  m_table = newBlock(newSlots, capacity, &m_entries, &m_width);
  m_slots = newSlots;
  m_capacity = capacity;
  m_used = 0;
  m_deleted = 0;
  for (uint32_t i = 0; i < oldSlots; ++i) {
    uint32_t e;
    switch (oldWidth) {
      case 1: e = reinterpret_cast<const uint8_t*>(oldTable)[i]; break;
      case 2: e = reinterpret_cast<const uint16_t*>(oldTable)[i]; break;
      default: e = reinterpret_cast<const uint32_t*>(oldTable)[i]; break;
    }
    if (e < kFirstEntry) continue;
    char* from = oldEntries + static_cast<size_t>(e - kFirstEntry) * entryStride();
    uint32_t h, step;
    hash(keyOf(from), &h, &step);
    uint32_t k = 0;
    for (; k < m_slots; ++k) {
      const uint32_t s = probe(h, step, k, m_slots);
      if (indexAt(s) != kEmpty) continue;
      moveEntry(entryAt(m_used), from);
      setIndex(s, kFirstEntry + m_used);
      ++m_used;
      break;
    }
    if (k == m_slots) zizFatalError("Hash table overflow.", kSource, 141);
  }
  std::free(oldTable);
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
