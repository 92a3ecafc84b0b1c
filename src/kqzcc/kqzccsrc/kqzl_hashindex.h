// An index of handles by texts that its owner keeps (the handles lead to
// them): open addressing with linear probing, at most half full. Each slot
// holds a handle and the hash of its text (its low 32 bits beside a handle
// of 32 bits, so that such a slot takes 8 bytes), so a look-up that finds
// nothing mostly reads no text, and growing reads none. Erasing moves the rest of
// the probe run back instead of leaving marks. Used by one thread at a time.
//
// keyOf(handle) answers the text a handle is filed under; it must stay the
// same while the handle is filed. A default Handle (null, 0) marks a free
// slot and is never filed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

template <class Handle, class KeyOf>
class KQZLHashIndex {
 public:
  explicit KQZLHashIndex(KeyOf keyOf = KeyOf()) : m_keyOf(std::move(keyOf)) {}

  static uint64_t hashOf(std::string_view text) { return std::hash<std::string_view>()(text); }
  size_t size() const { return m_used; }
  // Room for count handles in all without growing.
  void reserve(size_t count) {
    size_t slots = 16;
    while (slots < 2 * count) slots *= 2;
    if (slots > m_slots.size()) rehash(slots);
  }
  // Fetches the slot a look-up of this hash starts at, ahead of its use: a
  // large index misses the caches at every look-up, in no order that the
  // processor's own prefetcher could follow.
  void prefetch(uint64_t hash) const {
    if (!m_slots.empty()) __builtin_prefetch(&m_slots[hash & (m_slots.size() - 1)]);
  }
  // What is filed under text (hash: hashOf(text)); a default Handle when
  // nothing is.
  Handle find(std::string_view text, uint64_t hash) const {
    if (m_slots.empty()) return Handle();
    return m_slots[probe(text, hash)].handle;
  }
  // Files handle under text, in place of what was filed there; answers
  // that, or a default Handle.
  Handle put(std::string_view text, uint64_t hash, Handle handle) {
    if (2 * (m_used + 1) > m_slots.size()) rehash(m_slots.empty() ? 16 : 2 * m_slots.size());
    Slot& slot = m_slots[probe(text, hash)];
    Handle old = std::exchange(slot.handle, handle);
    slot.hash = static_cast<HashWord>(hash);
    if (old == Handle()) ++m_used;
    return old;
  }
  // Unfiles what is filed under text; answers it, or a default Handle.
  Handle erase(std::string_view text, uint64_t hash) {
    if (m_slots.empty()) return Handle();
    const size_t mask = m_slots.size() - 1;
    size_t hole = probe(text, hash);
    Handle old = std::exchange(m_slots[hole].handle, Handle());
    if (old == Handle()) return old;
    --m_used;
    // A slot further on may move into the hole when its probe run starts
    // at or before the hole (cyclically).
    for (size_t i = (hole + 1) & mask; m_slots[i].handle != Handle(); i = (i + 1) & mask) {
      const size_t home = m_slots[i].hash & mask;
      if (((i - home) & mask) >= ((i - hole) & mask)) {
        m_slots[hole] = std::exchange(m_slots[i], Slot());
        hole = i;
      }
    }
    return old;
  }
  void clear() {
    m_slots.clear();
    m_used = 0;
  }

 private:
  // A table of more than 2^32 slots would take a wider hash than a narrow
  // handle gets; its home slot is the same either way.
  using HashWord = std::conditional_t<sizeof(Handle) <= 4, uint32_t, uint64_t>;
  struct Slot {
    HashWord hash = 0;
    Handle handle = Handle();
  };
  // The slot of text, else the free slot that ends its probe run.
  size_t probe(std::string_view text, uint64_t hash) const {
    const size_t mask = m_slots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      const Slot& slot = m_slots[i];
      if (slot.handle == Handle() || (slot.hash == static_cast<HashWord>(hash) && m_keyOf(slot.handle) == text))
        return i;
    }
  }
  void rehash(size_t slots) {
    std::vector<Slot> old(slots);
    old.swap(m_slots);
    const size_t mask = m_slots.size() - 1;
    for (const Slot& slot : old) {
      if (slot.handle == Handle()) continue;
      size_t i = slot.hash & mask;
      while (m_slots[i].handle != Handle()) i = (i + 1) & mask;
      m_slots[i] = slot;
    }
  }

  KeyOf m_keyOf;
  std::vector<Slot> m_slots;  // a power of two in size, or empty
  size_t m_used = 0;
};
