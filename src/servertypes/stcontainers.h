// The generated object sequences and dictionaries: the containers whose
// elements are counted references to objects of one type E (a generated
// interface class or a toolkit container such as stringdict).
//
// Every stored element is one hold: attached when stored, released when it
// is replaced or removed or the container dies; a stored element may be
// null. Positions are checked in 64 bits: a negative one raises
// ciplib::XNegativeIndex, a read at or past the length and any growth past
// kStSeqMaxLength raise ciplib::XInvalidSeqIndex, before anything changes.
// The element array grows geometrically and moves its references on
// reallocation without touching their counts, so building a long sequence is
// linear.
//
// Dictionaries keep the runtime's hash storage (xdict.h: 32 slots at the
// first insertion, slot-indexed iteration over the whole table).
//
// A container's cast compares type names, since its class answers no
// virtual cast but "object". _create gives count 0; containers are used by
// one thread at a time.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "servertypes/stmachinery.h"

// The most elements a generated sequence holds (2 GiB of references).
inline constexpr int64_t kStSeqMaxLength = int64_t(1) << 28;

// Name-comparing casts of the containers and the unions.
template <class Self>
inline Self* stContainerCast(xobject* o) {
  if (xisAbsent(o)) return xabsentAs<Self>(o);
  if (!xcontainerNameMatches(o, Self::_rtti())) return nullptr;
  return dynamic_cast<Self*>(o);
}
template <class Self>
inline Self* stContainerNarrow(xobject* o) {
  Self* r = stContainerCast<Self>(o);
  if (r == nullptr && o != nullptr) xcontainerNarrowFailed(o, Self::kTypeName);
  return r;
}

// The growth and moves of a sequence's element array, shared by every
// element type: it holds the elements' E views as untyped pointers and gives
// holds back through the release function of its element type.
class stRefArray {
 public:
  explicit stRefArray(void (*release)(void*)) : m_release(release) {}
  ~stRefArray();
  stRefArray(const stRefArray&) = delete;
  stRefArray& operator=(const stRefArray&) = delete;

  int64_t length() const { return m_length; }
  void* at(int64_t i) const { return m_data[i]; }
  // Grows to n elements (new places null); n is at most kStSeqMaxLength.
  void growTo(int64_t n);
  // Stores p at i (i < length), releasing the old element; p already held.
  void put(int64_t i, void* p);
  // Opens count null places at i (i <= length).
  void open(int64_t i, int64_t count);
  // Releases [low, high) and closes the gap.
  void erase(int64_t low, int64_t high);
  void clear() { erase(0, m_length); }

 private:
  void reserve(int64_t n);
  void (*m_release)(void*);
  void** m_data = nullptr;
  int64_t m_length = 0;
  int64_t m_capacity = 0;
};

// Raises XInvalidSeqIndex when a sequence would grow to n elements past the
// limit.
void stCheckGrowth(xobject* sequence, int64_t n, int64_t index);

template <class E, class Self>
class stObjSeq : public virtual xobject {
 public:
  xrtti* _type() const override { return Self::_rtti(); }

  virtual xint getarraysize() const { return static_cast<xint>(m_refs.length()); }
  // The element, with its own hold for the caller.
  virtual xptr<E> get(xint index) const { return xptr<E>(getRef(index)); }
  // The element as the sequence holds it, without a hold of its own: valid
  // while the sequence keeps it. A negative index or one past the end raises.
  E* getRef(xint index) const {
    if (index < 0) xraiseNegativeIndex(index);
    if (index >= m_refs.length()) xraiseInvalidSeqIndex(const_cast<stObjSeq*>(this), index);
    return static_cast<E*>(m_refs.at(index));
  }
  // Grows with null elements to index + 1 when needed, then replaces.
  virtual void set(xint index, const xptr<E>& element) {
    if (index < 0) xraiseNegativeIndex(index);
    int64_t n = int64_t(index) + 1;
    stCheckGrowth(this, n, index);
    E* o = hold(element.get());
    if (n > m_refs.length()) m_refs.growTo(n);
    m_refs.put(index, o);
  }
  virtual void append(const xptr<E>& element) {
    stCheckGrowth(this, m_refs.length() + 1, static_cast<xint>(m_refs.length()));
    E* o = hold(element.get());
    m_refs.growTo(m_refs.length() + 1);
    m_refs.put(m_refs.length() - 1, o);
  }
  virtual void append(E* element) {
    xptr<E> held(element);
    append(held);
  }
  // Past the length, null elements fill the gap first.
  virtual void insert(xint index, const xptr<E>& element) {
    if (index < 0) xraiseNegativeIndex(index);
    int64_t at = index;
    int64_t n = (at > m_refs.length() ? at : m_refs.length()) + 1;
    stCheckGrowth(this, n, index);
    E* o = hold(element.get());
    if (at > m_refs.length()) m_refs.growTo(at);
    m_refs.open(at, 1);
    m_refs.put(at, o);
  }
  // The other sequence's elements at index, in order; a sequence inserted
  // into itself inserts the elements it had before.
  virtual void insertseq(xint index, const Self* other) {
    if (index < 0) xraiseNegativeIndex(index);
    if (xisAbsent(other)) return;
    const stRefArray& src = static_cast<const stObjSeq*>(other)->m_refs;
    int64_t count = src.length();
    if (count == 0) return;
    int64_t at = index;
    int64_t n = (at > m_refs.length() ? at : m_refs.length()) + count;
    stCheckGrowth(this, n, index);
    // Holds taken first: the source may be this sequence.
    void** copies = static_cast<void**>(std::malloc(static_cast<size_t>(count) * sizeof(void*)));
    if (copies == nullptr) throw std::bad_alloc();
    for (int64_t i = 0; i < count; ++i) {
      copies[i] = src.at(i);
      xattach(static_cast<E*>(copies[i]));
    }
    if (at > m_refs.length()) m_refs.growTo(at);
    m_refs.open(at, count);
    for (int64_t i = 0; i < count; ++i) m_refs.put(at + i, copies[i]);
    std::free(copies);
  }
  // Removes between the two positions (either order, bounded by the length).
  virtual void removerange(xint from, xint to) {
    if (from < 0) xraiseNegativeIndex(from);
    if (to < 0) xraiseNegativeIndex(to);
    int64_t low = from < to ? from : to, high = from < to ? to : from;
    if (high > m_refs.length()) high = m_refs.length();
    if (low >= high) return;
    m_refs.erase(low, high);
  }
  virtual void clear() { m_refs.clear(); }

  static Self* _create() { return new Self(); }
  static Self* _cast(xobject* o) { return stContainerCast<Self>(o); }
  static Self* _narrow(xobject* o) { return stContainerNarrow<Self>(o); }

  // Descriptor functions.
  static xint lengthOf(xobject* o) { return _narrow(o)->getarraysize(); }
  static void elementOf(xany& out, xobject* o, xint index) {
    xptr<E> e = _narrow(o)->get(index);
    out.assignObject(e.get());
  }
  // Serialization parts: the factory gives one hold; the element setter
  // narrows to E (the unset-object marker stores null).
  static void* createHeld() {
    Self* s = _create();
    xattach(s);
    return static_cast<xobject*>(s);
  }
  static void setElement(void* raw, xint index, const xany& value) {
    Self* s = _narrow(static_cast<xobject*>(raw));
    xptr<E> e;
    stToObject(value, e);
    s->set(index, e);
  }

 protected:
  stObjSeq() : m_refs(&releaseElement) {}
  ~stObjSeq() override = default;

 private:
  static E* hold(E* e) {
    if (xisAbsent(e)) return nullptr;
    xattach(e);
    return e;
  }
  static void releaseElement(void* p) { xrelease(static_cast<E*>(p)); }

  stLive m_live;
  stRefArray m_refs;
};

// A dictionary of references held as xptr<E>: the runtime's dictionary
// template (its nine operations in the generated order: slot count, find,
// set, key at, element at, set at, remove, remove at, clear) under the names
// of the server interfaces, with the name-comparing casts of a generated
// container.
template <class E, class Self>
class stObjDict : public xtypeddict<xptr<E>, Self> {
  using Dict = xtypeddict<xptr<E>, Self>;

 public:
  // A generated container answers no virtual cast but "object".
  void* _castTo(const xrtti* type) override { return xobject::_castTo(type); }

  // The slot count: 0 before the first insertion, then the table's size.
  xint getmapsize() const { return this->count(); }
  // True and the element (with a hold for the caller) when the key is present.
  bool find(const char* key, xptr<E>& out) const { return this->get(key, out); }
  // False for a slot at or past the slot count and for an empty or deleted one.
  bool getkeybyindex(xint slot, xstring& out) const { return this->keyAt(slot, out); }
  bool getbyindex(xint slot, xptr<E>& out) const { return this->valueAt(slot, out); }
  // A slot at or past the slot count raises XInvalidDictIndex; a free slot
  // is left alone (false).
  bool setbyindex(xint slot, const xptr<E>& element) { return this->setAt(slot, element); }
  bool removebyindex(xint slot) { return this->removeAt(slot); }

  static Self* _create() { return Dict::create(); }
  static Self* _cast(xobject* o) { return stContainerCast<Self>(o); }
  static Self* _narrow(xobject* o) { return stContainerNarrow<Self>(o); }

  // Descriptor functions.
  static xint sizeOf(xobject* o) { return _narrow(o)->getmapsize(); }
  static bool findOf(xobject* o, const char* key, xany& out) {
    xptr<E> e;
    if (!_narrow(o)->find(key, e)) return false;
    out.assignObject(e.get());
    return true;
  }
  static bool keyAtOf(xobject* o, xint slot, xstring& out) { return _narrow(o)->getkeybyindex(slot, out); }
  static bool valueAtOf(xobject* o, xint slot, xany& out) {
    xptr<E> e;
    if (!_narrow(o)->getbyindex(slot, e)) return false;
    out.assignObject(e.get());
    return true;
  }
  // Serialization parts: the factory gives one hold; the element setter
  // narrows to E (the unset-object marker stores null).
  static void* createHeld() {
    Self* s = _create();
    xattach(s);
    return static_cast<xobject*>(s);
  }
  static void setElement(void* raw, const char* key, const xany& value) {
    Self* s = _narrow(static_cast<xobject*>(raw));
    xptr<E> e;
    stToObject(value, e);
    s->set(key, e);
  }

 protected:
  stObjDict() = default;
  ~stObjDict() override = default;

 private:
  stLive m_live;
};

// Descriptor fills of the two container kinds.
// kElementByte is the descriptor's element byte (nothing reads it).
template <class Self, class E, bool kElementByte = false>
void stFillSequence(xrttisequence* d) {
  d->init(Self::kTypeName, true, E::_rtti(), kElementByte, &Self::lengthOf, &Self::elementOf);
}
template <class Self, class E, bool kElementByte = false>
void stFillDictionary(xrttidictionary* d) {
  d->init(Self::kTypeName, true, E::_rtti(), kElementByte, &Self::sizeOf, &Self::findOf, &Self::keyAtOf,
          &Self::valueAtOf);
}
