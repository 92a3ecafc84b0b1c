// A piece of the library's process state that a start makes (or the first
// call that needs it) and a stop frees, so that the next start makes it
// again and an unloaded library leaves nothing behind.
//
// The holder itself needs no memory and is never destroyed at exit: threads
// of the library may still reach it then. get() may be called from any
// thread; release() only from the stop, when no other thread reaches the
// object.
#pragma once

#include <atomic>
#include <mutex>
#include <type_traits>

template <class T>
class TvrKept {
 public:
  constexpr TvrKept() = default;
  TvrKept(const TvrKept&) = delete;
  TvrKept& operator=(const TvrKept&) = delete;

  // The object, made (default-constructed) when there is none.
  T& get() {
    T* object = slot_.load(std::memory_order_acquire);
    if (object != nullptr) return *object;
    std::lock_guard<std::mutex> hold(making_);
    object = slot_.load(std::memory_order_relaxed);
    if (object == nullptr) {
      object = new T;
      slot_.store(object, std::memory_order_release);
    }
    return *object;
  }

  // The object, or nullptr when there is none; makes nothing.
  T* peek() const { return slot_.load(std::memory_order_acquire); }

  // Frees the object unless keep(object) answers true (it still holds what
  // its owner has not taken back).
  template <class Keep>
  void release(Keep keep) {
    std::lock_guard<std::mutex> hold(making_);
    T* object = slot_.load(std::memory_order_relaxed);
    if (object == nullptr || keep(*object)) return;
    slot_.store(nullptr, std::memory_order_release);
    delete object;
  }
  void release() {
    release([](const T&) { return false; });
  }

 private:
  std::mutex making_;  // the making and the freeing
  std::atomic<T*> slot_{nullptr};
};

static_assert(std::is_trivially_destructible_v<TvrKept<int>>);
