// Typed dictionaries with text keys: the open-addressing hash storage
// xdictStorage and the dictionary template behind "booldict", "intdict",
// "realdict" and "stringdict".
//
// A slot of the table is one index word: empty, deleted, or the number of
// an entry. The entries lie packed after the index in the same block, one
// per key: the key (its text in the entry when short, else its own copy
// from pDefMemMgr) and the value. A table of a few keys thus takes one
// block of about their size, whatever its slot count. Keys are found by
// double hashing over every byte of the key; the step is odd, so over the
// power-of-two tables every probe sequence visits every slot. The table
// starts at 32 slots, doubles above 90% fill, halves (above 32 slots) below
// 70% of the halved size, and is rebuilt in place when deleted slots push
// the occupied share above 90%.
//
// The index space of the slot-based operations (count, keyAt, valueAt, setAt,
// removeAt) is the slot table; iteration runs over every slot and skips the
// ones whose keyAt is false. Where a key lands depends only on the keys set
// and removed before it, in their order, never on how entries are stored.
// A key's text and a value's address hold until the next set or removal.
//
// Dictionaries are reference counted; create() gives count 0. A dictionary is
// used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "basictk/baselib/ziz_base.h"
#include "zaz/cipstd/xany.h"
#include "zaz/cipstd/xobject.h"
#include "zaz/cipstd/xrtti.h"
#include "zaz/cipstd/xseq.h"
#include "zaz/cipstd/xstring.h"

// Value routines of a storage.
struct xdictRoutines {
  uint32_t stride;       // bytes per slot
  uint32_t valueOffset;  // of the value in a slot
  void (*construct)(void* value);                   // a valid empty value
  void (*destroy)(void* value);                     // gives the value up
  void (*copy)(void* to, const void* from);         // assignment
  void (*move)(void* to, void* from);               // assignment that may empty `from`
};

class xdictStorage {
 public:
  static constexpr uint32_t kMinSlots = 32;
  static constexpr uintptr_t kEmpty = 0;
  static constexpr uintptr_t kDeleted = 1;

  explicit xdictStorage(const xdictRoutines* routines, uint32_t lowerLimit = 70, uint32_t upperLimit = 90)
      : m_routines(routines), m_lower(lowerLimit), m_upper(upperLimit) {}
  ~xdictStorage() { clear(); }
  xdictStorage(const xdictStorage&) = delete;
  xdictStorage& operator=(const xdictStorage&) = delete;

  // The hash and the (odd) probe step of a key.
  static void hash(const char* key, uint32_t* h, uint32_t* step);
  // Slot of probe i of a key in a table of the given size.
  static uint32_t probe(uint32_t h, uint32_t step, uint32_t i, uint32_t slots) {
    uint32_t at = h + i * step;
    return (slots & (slots - 1)) == 0 ? at & (slots - 1) : at % slots;
  }

  // The slot holding the key, or -1.
  int64_t find(const char* key) const;
  // Replaces the value of a present key, else rehashes when due and inserts.
  void set(const char* key, const void* value);
  // The same, moving the value in (it may be left empty).
  void setTaking(const char* key, void* value);
  bool removeKey(const char* key);
  // False for an empty or deleted slot (the caller checked the range).
  bool removeSlot(uint32_t slot);
  void clear();

  uint32_t slotCount() const { return m_slots; }
  uint32_t used() const { return m_used; }
  uint32_t deleted() const { return m_deleted; }
  // Fill limits in percent; for a storage that holds no table yet.
  void setLimits(uint32_t lowerLimit, uint32_t upperLimit) {
    if (m_table == nullptr) {
      m_lower = lowerLimit;
      m_upper = upperLimit;
    }
  }
  uint32_t lowerLimit() const { return m_lower; }
  uint32_t upperLimit() const { return m_upper; }
  // Null for an empty or deleted slot.
  const char* keyAt(uint32_t slot) const {
    const uint32_t e = indexAt(slot);
    return e >= kFirstEntry ? keyOf(entryAt(e - kFirstEntry)) : nullptr;
  }
  // The value of an occupied slot; null for an empty or deleted one.
  void* valueAt(uint32_t slot) const {
    const uint32_t e = indexAt(slot);
    return e >= kFirstEntry ? entryAt(e - kFirstEntry) + m_routines->valueOffset : nullptr;
  }

 private:
  // Index words: kEmpty, kDeleted, or kFirstEntry + the entry's number.
  static constexpr uint32_t kFirstEntry = 2;
  // An entry's key word: its text lies in the entry's last kInlineKey bytes.
  static constexpr uintptr_t kInlineKeyMark = 2;
  static constexpr size_t kInlineKey = 24;

  uint32_t indexAt(uint32_t slot) const {
    switch (m_width) {
      case 1: return reinterpret_cast<const uint8_t*>(m_table)[slot];
      case 2: return reinterpret_cast<const uint16_t*>(m_table)[slot];
      default: return reinterpret_cast<const uint32_t*>(m_table)[slot];
    }
  }
  void setIndex(uint32_t slot, uint32_t word) {
    switch (m_width) {
      case 1: reinterpret_cast<uint8_t*>(m_table)[slot] = static_cast<uint8_t>(word); break;
      case 2: reinterpret_cast<uint16_t*>(m_table)[slot] = static_cast<uint16_t>(word); break;
      default: reinterpret_cast<uint32_t*>(m_table)[slot] = word; break;
    }
  }
  size_t entryStride() const { return m_routines->stride + kInlineKey; }
  char* entryAt(uint32_t entry) const { return m_entries + static_cast<size_t>(entry) * entryStride(); }
  const char* keyOf(const char* entry) const {
    uintptr_t k;
    std::memcpy(&k, entry, sizeof k);
    return k == kInlineKeyMark ? entry + m_routines->stride : reinterpret_cast<const char*>(k);
  }
  void rehash();
  void rebuild(uint32_t newSlots);
  // Into the first empty or deleted slot of the key's probe sequence: a new
  // entry holding a copy of the key and the empty value (kNoSlot when the
  // table is full, which the fill limits never let happen).
  uint32_t claimSlot(const char* key, uint32_t h, uint32_t step);
  int64_t findHashed(const char* key, uint32_t h, uint32_t step) const;
  static constexpr uint32_t kNoSlot = UINT32_MAX;
  // The slot of the key, claimed when absent.
  uint32_t slotFor(const char* key);
  // A block of the slot count's index (every slot empty) and room for the
  // entries; m_table, m_entries and the counts are left to the caller.
  char* newBlock(uint32_t slots, uint32_t capacity, char** entries, uint8_t* width) const;
  // Moves entry `from` of this table to `to` (its key and value).
  void moveEntry(char* to, char* from) const;
  // Room for one more entry.
  void growEntries();
  void freeEntries();

  const xdictRoutines* m_routines;
  char* m_table = nullptr;    // the block: the index, then the entries
  char* m_entries = nullptr;  // inside m_table
  uint32_t m_slots = 0;
  uint32_t m_used = 0;        // = the entries
  uint32_t m_deleted = 0;
  uint32_t m_capacity = 0;    // entries the block has room for
  uint8_t m_width = 1;        // bytes per index word
  uint32_t m_lower;
  uint32_t m_upper;
};

template <class V>
struct xdictSlot {
  uintptr_t key;
  V value;
};

template <class V>
struct xdictValueRoutines {
  // Entries lie 8-aligned after the index.
  static_assert(alignof(xdictSlot<V>) <= 8);
  static void construct(void* v) { new (v) V(); }
  static void destroy(void* v) { static_cast<V*>(v)->~V(); }
  static void copy(void* to, const void* from) { *static_cast<V*>(to) = *static_cast<const V*>(from); }
  static void move(void* to, void* from) { *static_cast<V*>(to) = std::move(*static_cast<V*>(from)); }
  static const xdictRoutines* table() {
    static const xdictRoutines t = {sizeof(xdictSlot<V>), offsetof(xdictSlot<V>, value), &construct, &destroy, &copy,
                                    &move};
    return &t;
  }
};

// A dictionary from text keys to V. Self names the concrete class, which
// supplies `static xrttidictionary* _rtti()` and kTypeName.
template <class V, class Self>
class xtypeddict : public virtual xobject {
 public:
  void* _castTo(const xrtti* type) override { return xcastChain<Self, xobject>(static_cast<Self*>(this), type); }
  xrtti* _type() const override { return Self::_rtti(); }

  // The slot count (not the number of keys).
  virtual xint count() const { return static_cast<xint>(m_storage.slotCount()); }
  virtual bool get(const char* key, V& out) const {
    int64_t s = m_storage.find(key);
    if (s < 0) return false;
    out = value(static_cast<uint32_t>(s));
    return true;
  }
  virtual void set(const char* key, const V& v) {
    V copy(v);
    m_storage.set(key, &copy);
  }
  // As set on this class, moving the value in (v may be left empty).
  void setTaking(const char* key, V& v) { m_storage.setTaking(key, &v); }
  virtual bool keyAt(xint i, xstring& out) const {
    if (i < 0) xraiseNegativeIndex(i);
    if (static_cast<uint32_t>(i) >= m_storage.slotCount()) return false;
    const char* k = m_storage.keyAt(static_cast<uint32_t>(i));
    if (k == nullptr) return false;
    out.assignNarrow(k);
    return true;
  }
  virtual bool valueAt(xint i, V& out) const {
    if (i < 0) xraiseNegativeIndex(i);
    if (static_cast<uint32_t>(i) >= m_storage.slotCount()) return false;
    if (m_storage.keyAt(static_cast<uint32_t>(i)) == nullptr) return false;
    out = value(static_cast<uint32_t>(i));
    return true;
  }
  virtual bool setAt(xint i, const V& v) {
    if (i < 0) xraiseNegativeIndex(i);
    if (static_cast<uint32_t>(i) >= m_storage.slotCount()) xraiseInvalidDictIndex(this, i);
    if (m_storage.keyAt(static_cast<uint32_t>(i)) == nullptr) return false;
    V copy(v);
    *static_cast<V*>(m_storage.valueAt(static_cast<uint32_t>(i))) = copy;
    return true;
  }
  virtual bool remove(const char* key) { return m_storage.removeKey(key); }
  virtual bool removeAt(xint i) {
    if (i < 0) xraiseNegativeIndex(i);
    if (static_cast<uint32_t>(i) >= m_storage.slotCount()) xraiseInvalidDictIndex(this, i);
    return m_storage.removeSlot(static_cast<uint32_t>(i));
  }
  virtual void clear() { m_storage.clear(); }

  // A new, empty dictionary with count 0 (fill limits 70 and 90 percent
  // unless given).
  static Self* create() { return new (pDefMemMgr) Self(); }
  static Self* create(uint32_t lowerLimit, uint32_t upperLimit) {
    Self* d = create();
    d->m_storage.setLimits(lowerLimit, upperLimit);
    return d;
  }
  static Self* _cast(xobject* o) { return xcastTo<Self>(o); }
  static Self* _narrow(xobject* o) {
    if (xisAbsent(o)) return xabsentAs<Self>(o);
    if (!xcontainerNameMatches(o, Self::_rtti())) xcontainerNarrowFailed(o, Self::kTypeName);
    return static_cast<Self*>(o->_castTo(Self::_rtti()));
  }

  const xdictStorage& storage() const { return m_storage; }

 protected:
  xtypeddict() : m_storage(xdictValueRoutines<V>::table()) {}
  ~xtypeddict() override = default;

  static xint countOf(xobject* o) {
    Self* d = xcastTo<Self>(o);
    return xisAbsent(d) ? 0 : d->count();
  }
  static bool getOf(xobject* o, const char* key, xany& out) {
    Self* d = xcastTo<Self>(o);
    V v{};
    if (xisAbsent(d) || !d->get(key, v)) return false;
    xseqElement<V>::toAny(out, v);
    return true;
  }
  static bool keyAtOf(xobject* o, xint slot, xstring& out) {
    Self* d = xcastTo<Self>(o);
    return !xisAbsent(d) && d->keyAt(slot, out);
  }
  static bool valueAtOf(xobject* o, xint slot, xany& out) {
    Self* d = xcastTo<Self>(o);
    V v{};
    if (xisAbsent(d) || !d->valueAt(slot, v)) return false;
    xseqElement<V>::toAny(out, v);
    return true;
  }
  static xrttidictionary* makeDescriptor(xrtti* valueType) {
    xrttidictionary* d = new xrttidictionary;
    d->init(Self::kTypeName, true, valueType, false, &countOf, &getOf, &keyAtOf, &valueAtOf);
    return d;
  }

 private:
  const V& value(uint32_t slot) const { return *static_cast<const V*>(m_storage.valueAt(slot)); }
  xdictStorage m_storage;
};

class booldict : public xtypeddict<xbool, booldict> {
 public:
  static constexpr const char* kTypeName = "booldict";
  static xrttidictionary* _rtti();
};

class intdict : public xtypeddict<xint, intdict> {
 public:
  static constexpr const char* kTypeName = "intdict";
  static xrttidictionary* _rtti();
};

class realdict : public xtypeddict<xreal, realdict> {
 public:
  static constexpr const char* kTypeName = "realdict";
  static xrttidictionary* _rtti();
};

class stringdict : public xtypeddict<xstring, stringdict> {
 public:
  static constexpr const char* kTypeName = "stringdict";
  static xrttidictionary* _rtti();
};
