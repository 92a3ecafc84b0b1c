// Typed sequences: the contiguous storage xseqStorage and the sequence
// template behind "boolseq", "intseq", "realseq", "stringseq" and the
// attribute list "xrttiattrseq".
//
// Storage grows in granules of the step (every factory passes (false, 256))
// and by at least half its capacity, so appends reallocate rarely and a run
// of them costs time linear in its length; without shrink-to-fit the
// capacity never shrinks. Every element slot up to the capacity always holds a valid
// element (a null string for strings, 0 for numbers).
//
// Sequences are reference counted ("xrttiattrseq" is not); create() gives an
// object with count 0 for the caller to attach. A sequence is used by one
// thread at a time.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

#include "basictk/baselib/ziz_base.h"
#include "zaz/cipstd/xany.h"
#include "zaz/cipstd/xexception.h"
#include "zaz/cipstd/xobject.h"
#include "zaz/cipstd/xrtti.h"
#include "zaz/cipstd/xstring.h"

// Element routines of a storage (sizes in bytes).
struct xseqRoutines {
  // A block of newCapacity bytes holding the first min(size, newCapacity)
  // bytes of elements of the old block (which it frees); every slot valid.
  void* (*reallocate)(void* block, uint32_t size, uint32_t capacity, uint32_t newCapacity);
  void (*construct)(void* at, uint32_t bytes);        // slots made valid empty elements
  void (*destroy)(void* at, uint32_t bytes);          // slots given up
  void (*copy)(void* to, const void* from, uint32_t bytes);  // assignment, overlap-safe
};

struct xseqGrowth {
  bool shrinkToFit;
  uint32_t step;
};
inline constexpr xseqGrowth kXseqDefaultGrowth = {false, 256};

class xseqStorage {
 public:
  xseqStorage(const xseqRoutines* routines, xseqGrowth growth)
      : m_routines(routines), m_shrink(growth.shrinkToFit), m_step(growth.step ? growth.step : 256) {}
  ~xseqStorage();
  xseqStorage(const xseqStorage&) = delete;
  xseqStorage& operator=(const xseqStorage&) = delete;

  void resize(uint32_t bytes);
  // Size becomes max(pos, size) + bytes; the elements from pos move up.
  void insert(uint32_t pos, const void* from, uint32_t bytes);
  // Grows to pos + bytes when needed and assigns.
  void overwrite(uint32_t pos, const void* from, uint32_t bytes);
  // Removes between the two bounds (either order, both limited to the size).
  void remove(uint32_t a, uint32_t b);

  void* data() const { return m_data; }
  uint32_t size() const { return m_size; }
  uint32_t capacity() const { return m_capacity; }
  bool shrinkToFit() const { return m_shrink; }
  uint32_t step() const { return m_step; }

 private:
  const xseqRoutines* m_routines;
  void* m_data = nullptr;
  uint32_t m_size = 0;
  uint32_t m_capacity = 0;
  bool m_shrink;
  uint32_t m_step;
};

// Routines of plain elements (numbers, booleans, descriptor pointers): the C
// heap, raw moves; slots are zero when made.
const xseqRoutines* xseqRawRoutines();

// Routines of elements with construction, assignment and destruction
// (strings, counted pointers).
template <class E>
struct xseqObjectRoutines {
  static void* reallocate(void* block, uint32_t size, uint32_t capacity, uint32_t newCapacity) {
    E* fresh = nullptr;
    if (newCapacity > 0) {
      fresh = static_cast<E*>(std::malloc(newCapacity));
      construct(fresh, newCapacity);
    }
    uint32_t keep = size < newCapacity ? size : newCapacity;
    E* old = static_cast<E*>(block);
    for (uint32_t i = 0; i < keep / sizeof(E); ++i) fresh[i] = old[i];
    if (old != nullptr) {
      destroy(old, capacity);
      std::free(old);
    }
    return fresh;
  }
  static void construct(void* at, uint32_t bytes) {
    E* p = static_cast<E*>(at);
    for (uint32_t i = 0; i < bytes / sizeof(E); ++i) new (p + i) E();
  }
  static void destroy(void* at, uint32_t bytes) {
    E* p = static_cast<E*>(at);
    for (uint32_t i = 0; i < bytes / sizeof(E); ++i) p[i].~E();
  }
  static void copy(void* to, const void* from, uint32_t bytes) {
    E* d = static_cast<E*>(to);
    const E* s = static_cast<const E*>(from);
    uint32_t n = bytes / sizeof(E);
    if (d > s) {
      for (uint32_t i = n; i > 0; --i) d[i - 1] = s[i - 1];
    } else if (d < s) {
      for (uint32_t i = 0; i < n; ++i) d[i] = s[i];
    }
  }
  static const xseqRoutines* table() {
    static const xseqRoutines t = {&reallocate, &construct, &destroy, &copy};
    return &t;
  }
};

// How an element type enters and leaves a tagged value.
template <class E>
struct xseqElement;
template <>
struct xseqElement<xbool> {
  static void toAny(xany& out, xbool v) { out.assignBool(v); }
  static xbool fromAny(const xany& a) { return a.toBool(); }
  static xrtti* type() { return xrttibasic::boolType(); }
};
template <>
struct xseqElement<xint> {
  static void toAny(xany& out, xint v) { out.assignInt(v); }
  static xint fromAny(const xany& a) { return a.toInt(); }
  static xrtti* type() { return xrttibasic::intType(); }
};
template <>
struct xseqElement<xreal> {
  static void toAny(xany& out, xreal v) { out.assignReal(v); }
  static xreal fromAny(const xany& a) { return a.toReal(); }
  static xrtti* type() { return xrttibasic::realType(); }
};
template <>
struct xseqElement<xstring> {
  static void toAny(xany& out, const xstring& v) { out.assignString(v); }
  static xstring fromAny(const xany& a) { return a.toString(); }
  static xrtti* type() { return xrttibasic::stringType(); }
};

// The checked cast of the runtime's containers: exact type name, no derivation.
[[noreturn]] void xcontainerNarrowFailed(xobject* object, const char* typeName);
bool xcontainerNameMatches(xobject* object, const xrtti* type);

// A sequence of E. Self names the concrete class, which supplies
// `static xrttisequence* _rtti()`.
template <class E, class Self>
class xtypedseq : public virtual xobject {
  static constexpr bool kRaw = std::is_trivially_copyable_v<E>;
  static constexpr uint32_t W = sizeof(E);

 public:
  void* _castTo(const xrtti* type) override { return xcastChain<Self, xobject>(static_cast<Self*>(this), type); }
  xrtti* _type() const override { return Self::_rtti(); }

  virtual xint count() const { return static_cast<xint>(m_storage.size() / W); }
  virtual E get(xint i) const {
    if (i < 0) xraiseNegativeIndex(i);
    if (i >= count()) xraiseInvalidSeqIndex(const_cast<xtypedseq*>(this), i);
    return at(i);
  }
  virtual void set(xint i, const E& v) {
    if (i < 0) xraiseNegativeIndex(i);
    E copy(v);  // v may live in our storage, which may move
    m_storage.overwrite(static_cast<uint32_t>(i) * W, &copy, W);
  }
  virtual void append(const E& v) {
    E copy(v);
    m_storage.insert(m_storage.size(), &copy, W);
  }
  virtual void add(const E& v) { append(v); }
  virtual void insert(xint i, const E& v) {
    if (i < 0) xraiseNegativeIndex(i);
    E copy(v);
    m_storage.insert(static_cast<uint32_t>(i) * W, &copy, W);
  }
  virtual void insertAll(xint i, const Self* other) {
    if (i < 0) xraiseNegativeIndex(i);
    if (other == nullptr || other->count() == 0) return;
    if (static_cast<const xtypedseq*>(other) == this) {
      // Inserting into itself: the elements as they were before.
      Self* snapshot = Self::create();
      snapshot->xrcattach();
      snapshot->m_storage.insert(0, m_storage.data(), m_storage.size());
      m_storage.insert(static_cast<uint32_t>(i) * W, snapshot->m_storage.data(), snapshot->m_storage.size());
      snapshot->xrcrelease();
      return;
    }
    m_storage.insert(static_cast<uint32_t>(i) * W, other->m_storage.data(), other->m_storage.size());
  }
  virtual void remove(xint a, xint b) {
    if (a < 0) xraiseNegativeIndex(a);
    if (b < 0) xraiseNegativeIndex(b);
    m_storage.remove(static_cast<uint32_t>(a) * W, static_cast<uint32_t>(b) * W);
  }
  virtual void clear() { m_storage.resize(0); }

  // A new, empty sequence with count 0.
  static Self* create() { return new (pDefMemMgr) Self(); }
  static Self* _cast(xobject* o) { return xcastTo<Self>(o); }
  static Self* _narrow(xobject* o) {
    if (xisAbsent(o)) return xabsentAs<Self>(o);
    if (!xcontainerNameMatches(o, Self::_rtti())) xcontainerNarrowFailed(o, Self::kTypeName);
    return static_cast<Self*>(o->_castTo(Self::_rtti()));
  }

  const xseqStorage& storage() const { return m_storage; }

 protected:
  xtypedseq() : m_storage(routines(), kXseqDefaultGrowth) {}
  ~xtypedseq() override = default;

  // The descriptor functions of a sequence of this kind.
  static xint countOf(xobject* o) {
    Self* s = xcastTo<Self>(o);
    return xisAbsent(s) ? 0 : s->count();
  }
  static void elementOf(xany& out, xobject* o, xint index) {
    Self* s = xcastTo<Self>(o);
    if (xisAbsent(s)) {
      out.setUnset();
      return;
    }
    xseqElement<E>::toAny(out, s->get(index));
  }
  static xrttisequence* makeDescriptor(bool refCounted, xrtti* elementType) {
    xrttisequence* d = new xrttisequence;
    d->init(Self::kTypeName, refCounted, elementType, false, &countOf, &elementOf);
    return d;
  }

 private:
  static const xseqRoutines* routines() {
    if constexpr (kRaw) return xseqRawRoutines();
    else return xseqObjectRoutines<E>::table();
  }
  const E& at(xint i) const { return static_cast<const E*>(m_storage.data())[i]; }

  xseqStorage m_storage;
};

class boolseq : public xtypedseq<xbool, boolseq> {
 public:
  static constexpr const char* kTypeName = "boolseq";
  static xrttisequence* _rtti();
};

class intseq : public xtypedseq<xint, intseq> {
 public:
  static constexpr const char* kTypeName = "intseq";
  static xrttisequence* _rtti();
};

class realseq : public xtypedseq<xreal, realseq> {
 public:
  static constexpr const char* kTypeName = "realseq";
  static xrttisequence* _rtti();
};

class stringseq : public xtypedseq<xstring, stringseq> {
 public:
  static constexpr const char* kTypeName = "stringseq";
  static xrttisequence* _rtti();
};

// The attribute lists that xrttistruct::allAttributes hands out; not counted
// (end one with xdelete).
template <>
struct xseqElement<xrttiattr*> {
  static void toAny(xany& out, xrttiattr* v) { out.assignObject(v); }
  static xrttiattr* fromAny(const xany& a) { return xrttiattr::_cast(a.toObject()); }
  static xrtti* type() { return xrttiattr::_rtti(); }
};
class xrttiattrseq : public xtypedseq<xrttiattr*, xrttiattrseq> {
 public:
  static constexpr const char* kTypeName = "xrttiattrseq";
  static xrttisequence* _rtti();
};
