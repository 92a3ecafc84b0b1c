// What a thread keeps for itself beyond plain words: growable buffers, its
// iconv descriptors, a cache to give back when it ends.
//
// A thread_local object with a destructor would hold them, but the C++
// runtime then keeps the library that made it loaded for as long as the
// thread lives (an unload does nothing), and at exit destroys the exiting
// thread's objects before the library's own end runs, which may still use
// them. So every thread_local of the library is trivially destructible, and
// what needs an end is a ZizThreadKept: a plain pointer to an object made
// on the thread's first use. Kept objects go, last made first:
// - when their thread ends (any thread, the host's too: a key of the C
//   library runs the end, which pins nothing);
// - for the calling thread, at zizThreadKeptEnd (the library's unload, once
//   its start-up table stopped);
// - for the threads still alive, at zizThreadKeptUnload, from the unloading
//   thread (an object whose end belongs to its own thread checks it).
// At exit without an unload they stay, reachable, like other kept objects.
#pragma once

#include <new>

// Lists object (made for *slot on the calling thread) for its thread's end;
// destroy deletes it. The object is destroyed at once when the list cannot
// grow.
void zizThreadKeep(void** slot, void* object, void (*destroy)(void*));

// Ends the calling thread's kept objects now; later uses make new ones.
void zizThreadKeptEnd();

// The library unloads: every thread's kept objects end from the calling
// thread, and no thread's end runs into the library any more. Before what
// the library's parts keep is freed (the ends may use it); zizBaseUnload
// runs it again for what was kept since.
void zizThreadKeptUnload();

// Kept objects of every thread now. For tests.
int zizThreadKeptCount();

template <class T>
class ZizThreadKept {
 public:
  constexpr ZizThreadKept() noexcept = default;

  // The calling thread's object, made on first use.
  T& get() {
    if (object_ == nullptr) {
      zizThreadKeep(&object_, new T(), [](void* o) { delete static_cast<T*>(o); });
      if (object_ == nullptr) throw std::bad_alloc();
    }
    return *static_cast<T*>(object_);
  }
  T& operator*() { return get(); }
  T* operator->() { return &get(); }
  // The object when the thread made one, else nullptr.
  T* peek() const noexcept { return static_cast<T*>(object_); }

 private:
  void* object_ = nullptr;  // the thread's T; cleared when it ends
};
