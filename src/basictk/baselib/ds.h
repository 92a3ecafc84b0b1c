// Base containers: dsArray (plain fixed-size elements), dsObjArray (elements
// copied and destroyed through virtual operations), dsDataMap (key/value
// pairs kept sorted by a compare routine, searched by bisection), dsIter, and
// a small template family (dsDataCollection, dsZeroObjectIter).
//
// All storage comes from malloc/realloc/free. Indexes are trusted; the
// capacity never drops below 64 elements.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "basictk/baselib/ziz_base.h"

class dsArray {
 public:
  static constexpr int kMinCapacity = 64;

  explicit dsArray(int elementSize);
  dsArray(int capacity, int elementSize);
  dsArray(const dsArray& other);
  dsArray& operator=(const dsArray& other);
  virtual ~dsArray();

  // Virtual slots 1-5.
  virtual bool insertAt(int index, const void* source, int n);
  virtual bool removeAt(int index, int n);
  virtual bool setAt(int index, const void* source);
  virtual void clearHook() {}
  virtual void grow(int n);

  // Clear hook, then storage back to 64 elements and count 0.
  void reset();
  bool append(const void* source);      // plain byte copy
  bool appendGrow(const void* source);  // through the element copy of dsObjArray

  void* data() const { return m_data; }
  void* at(int index) const { return m_data + static_cast<size_t>(index) * m_elementSize; }
  int count() const { return m_count; }
  int capacity() const { return m_capacity; }
  int elementSize() const { return m_elementSize; }

 protected:
  // Copy-constructs one element (plain bytes here).
  virtual void copyInto(void* destination, const void* source);
  void copyFrom(const dsArray& other);
  static int shrunkCapacity(int count);
  char* rawAlloc(int capacity) const;

  int m_elementSize;
  char* m_data;
  int m_capacity;
  int m_count;
};

// Elements copied (slot 6) and destroyed (slot 7) by the concrete type.
// Owners call destroyAll before the destructor; the destructor only frees.
class dsObjArray : public dsArray {
 public:
  explicit dsObjArray(int elementSize) : dsArray(elementSize) {}
  // Copies are made by the concrete class, whose copy constructor calls
  // copyElementsFrom (slot 6 is not yet its own inside this constructor).
  dsObjArray(const dsObjArray&) = delete;
  dsObjArray& operator=(const dsObjArray&) = delete;

  bool insertAt(int index, const void* source, int n) override;
  bool removeAt(int index, int n) override;
  bool setAt(int index, const void* source) override;
  void clearHook() override { destroyAll(); }
  void grow(int n) override;

  virtual void copyElement(void* destination, const void* source) = 0;
  virtual void destroyElement(void* element) = 0;

  void destroyAll();  // every element, first to last; count and storage stay

 protected:
  void copyInto(void* destination, const void* source) override { copyElement(destination, source); }
  void moveStorage(int newCapacity);
  // Into an empty array: the other's capacity, every element copied through slot 6.
  void copyElementsFrom(const dsObjArray& other);
};

// One entry of a dsDataMap: two pointer-sized words.
struct dsPair {
  uintptr_t key;
  uintptr_t value;
};

// A dsObjArray of dsPair kept in ascending order of the compare routine.
// The default element copy is a plain copy and the destroy does nothing;
// maps whose pairs own data override them.
class dsDataMap : public dsObjArray {
 public:
  // (key address, element address) -> <0 key first, 0 equal, >0 key after.
  typedef int32_t (*Compare)(const void* key, const void* element);

  explicit dsDataMap(Compare compare) : dsObjArray(sizeof(dsPair)), m_compare(compare) {}
  dsDataMap(const dsDataMap& other) : dsObjArray(sizeof(dsPair)), m_compare(other.m_compare) {
    copyElementsFrom(other);
  }

  void copyElement(void* destination, const void* source) override;
  void destroyElement(void* element) override {}

  // Bisection; index = the element found or the insertion place.
  bool search(const void* key, Compare compare, int* index) const;
  bool search(const void* key, int* index) const { return search(key, m_compare, index); }
  bool RemoveInline(const void* key);

  dsPair* pairAt(int index) const { return static_cast<dsPair*>(at(index)); }
  Compare compare() const { return m_compare; }

 private:
  Compare m_compare;
};

// Position iterator over a dsArray (or none).
class dsIter {
 public:
  explicit dsIter(dsArray* collection) : m_collection(collection) {}
  virtual ~dsIter() = default;
  virtual void reset() { m_position = 0; m_removed = false; }
  virtual bool atEnd() const { return !m_collection || m_position >= m_collection->count(); }
  virtual void next();
  virtual void* current() const { return m_collection->at(m_position); }
  virtual void* none() const { return nullptr; }
  // Removes the current element; the following next() stays on the one that moved in.
  virtual void removeCurrent();
  int position() const { return m_position; }

 private:
  dsArray* m_collection;
  int m_position = 0;
  bool m_removed = false;
};

// ---- Template family ----

// Reports a generic operation of the template family that has no override.
void dsTemplateFatal(const char* message, int line);

// Storage policy: malloc'd elements of a plain type.
template <class T>
struct dsMallocStorage {
  static T* allocate(int n) { return static_cast<T*>(std::malloc(sizeof(T) * (n > 0 ? n : 1))); }
  static T* reallocate(T* storage, int oldN, int newN) {
    return static_cast<T*>(std::realloc(storage, sizeof(T) * (newN > 0 ? newN : 1)));
  }
  static void step() {}
  static void release(T*& storage) { std::free(storage); storage = nullptr; }
  static void move(const T* source, T* destination, int n) {
    if (n > 0) std::memmove(static_cast<void*>(destination), source, sizeof(T) * n);
  }
};

template <class T>
class dsCollection {
 public:
  virtual ~dsCollection() = default;
  virtual T* elementAt(int index) const = 0;
  virtual int count() const = 0;
  virtual bool validIndex(int index) const { return index >= 0 && index < count(); }
  virtual bool Add(const T&) { dsTemplateFatal("dsDataMap::Add ()", 291); return false; }
  virtual bool Remove(const T&) { dsTemplateFatal("dsDataMap::Remove ()", 295); return false; }
  virtual bool Find(const T&) const { dsTemplateFatal("dsDataMap::Find ()", 299); return false; }
};

template <class T>
class dsIterBase {
 public:
  virtual dsIterBase* Reproduce() const { dsTemplateFatal("dsIter::Reproduce", 278); return nullptr; }
  virtual ~dsIterBase() = default;
  virtual void Reset() = 0;
  virtual bool AtEnd() const = 0;
  virtual void MoveToNext() { dsTemplateFatal("dsZeroObjectIter::MoveToNext ()", 150); }
  virtual T* Current() const { dsTemplateFatal("dsZeroObjectIter::Current ()", 153); return nullptr; }
};

template <class T>
class dsZeroObjectIter : public dsIterBase<T> {
 public:
  explicit dsZeroObjectIter(const dsCollection<T>* c) : m_collection(c) {}
  dsIterBase<T>* Reproduce() const override { return new dsZeroObjectIter(*this); }
  void Reset() override { m_index = 0; }
  bool AtEnd() const override { return m_index >= m_collection->count(); }
  void MoveToNext() override { ++m_index; }
  T* Current() const override { return m_collection->elementAt(m_index); }

 private:
  int m_index = 0;
  const dsCollection<T>* m_collection;
};

// A growable collection of plain T under a storage policy (push/pop at the end).
template <class T, class Storage = dsMallocStorage<T>>
class dsDataCollection : public dsCollection<T> {
 public:
  dsDataCollection() = default;
  dsDataCollection(const dsDataCollection&) = delete;
  dsDataCollection& operator=(const dsDataCollection&) = delete;
  ~dsDataCollection() override { Storage::release(m_storage); }

  T* elementAt(int index) const override { return m_storage + index; }
  int count() const override { return m_count; }
  T* push() {
    if (m_count == m_capacity) {
      int n = m_capacity ? m_capacity * 2 : 8;
      m_storage = m_storage ? Storage::reallocate(m_storage, m_capacity, n) : Storage::allocate(n);
      m_capacity = n;
    }
    std::memset(static_cast<void*>(m_storage + m_count), 0, sizeof(T));
    return m_storage + m_count++;
  }
  void pop() { if (m_count > 0) --m_count; }
  T* top() const { return m_count ? m_storage + m_count - 1 : nullptr; }

 private:
  T* m_storage = nullptr;
  int m_count = 0;
  int m_capacity = 0;
};
