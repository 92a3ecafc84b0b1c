// What the typed-object runtime makes once and keeps for the process: the
// descriptors and their attributes, the serialization handlers and entries,
// the arrays they point at. Each is made on first use and never freed while
// the library is loaded, since every getter caches what it made.
//
// A library that is unloaded takes the caches with it, and what they named
// would be lost at every unload: xkeepUnload() frees it all. Only the
// unload of the library calls it, after its start-up table stopped and its
// static objects went, when no getter can run again.
#pragma once

#include <cstddef>

// A base of the kept classes. An object made by new (the class's own
// operator) joins the kept list until it is deleted; one on the stack or in
// static storage does not.
class xkept {
 public:
  static void* operator new(std::size_t size);
  static void operator delete(void* block);

 protected:
  xkept();
  virtual ~xkept();
  xkept(const xkept&) = delete;
  xkept& operator=(const xkept&) = delete;

 private:
  friend void xkeepUnload();
  xkept* m_keptPrev = nullptr;
  xkept* m_keptNext = nullptr;
  bool m_kept = false;
};

// A block that a kept object points at (an array of bases, attributes,
// names), freed by release at the unload.
void xkeepBlock(void* block, void (*release)(void*));

// An object made by new that the runtime keeps, of a class that is no
// xkept (a registry, a lock); answers the object.
template <class T>
T* xkeepObject(T* object) {
  xkeepBlock(object, [](void* o) { delete static_cast<T*>(o); });
  return object;
}

// An array made by new[] for a kept object; answers the array.
template <class T>
T* xkeepArray(T* array) {
  xkeepBlock(array, [](void* a) { delete[] static_cast<T*>(a); });
  return array;
}

// Frees every kept object and block, the last kept first. The library's
// unload only (see above).
void xkeepUnload();

// The number of kept objects and blocks now, for tests.
std::size_t xkeepCount();
