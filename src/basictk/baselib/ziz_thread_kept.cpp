#include "basictk/baselib/ziz_thread_kept.h"

#include <pthread.h>

#include <mutex>

namespace {

struct Kept {
  void** slot;  // in its thread's storage
  void* object;
  void (*destroy)(void*);
  Kept* older;  // the thread's kept object made before
  Kept* prev;   // every thread's, for the unload
  Kept* next;
};

constinit std::mutex g_lock;  // the list and the key
Kept* g_all = nullptr;
pthread_key_t g_key;
bool g_keyMade = false;
int g_count = 0;

// The calling thread's newest kept object.
thread_local Kept* t_newest = nullptr;

void unlist(Kept* k) {
  if (k->prev != nullptr) k->prev->next = k->next;
  if (k->next != nullptr) k->next->prev = k->prev;
  if (g_all == k) g_all = k->next;
  --g_count;
}

// The calling thread's objects, newest first; an end that keeps another
// object gets it ended too.
void endThread() {
  for (;;) {
    Kept* k = nullptr;
    {
      std::lock_guard<std::mutex> hold(g_lock);
      k = t_newest;
      if (k == nullptr) {
        if (g_keyMade) pthread_setspecific(g_key, nullptr);
        return;
      }
      t_newest = k->older;
      unlist(k);
    }
    *k->slot = nullptr;
    k->destroy(k->object);
    delete k;
  }
}

// The key's value is only a mark that the thread keeps something.
void threadEnds(void*) { endThread(); }

}  // namespace

void zizThreadKeep(void** slot, void* object, void (*destroy)(void*)) {
  Kept* k = new (std::nothrow) Kept{slot, object, destroy, nullptr, nullptr, nullptr};
  std::unique_lock<std::mutex> hold(g_lock);
  if (k != nullptr && !g_keyMade) g_keyMade = pthread_key_create(&g_key, threadEnds) == 0;
  if (k == nullptr || !g_keyMade || pthread_setspecific(g_key, k) != 0) {
    hold.unlock();
    delete k;
    destroy(object);
    return;
  }
  k->older = t_newest;
  t_newest = k;
  k->next = g_all;
  if (g_all != nullptr) g_all->prev = k;
  g_all = k;
  ++g_count;
  *slot = object;
}

void zizThreadKeptEnd() { endThread(); }

int zizThreadKeptCount() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_count;
}

void zizThreadKeptUnload() {
  endThread();
  Kept* all = nullptr;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    all = g_all;
    g_all = nullptr;
    g_count = 0;
    // No thread's end may run into the library once it is gone.
    if (g_keyMade) pthread_key_delete(g_key);
    g_keyMade = false;
  }
  // Other threads' slots are left alone: their storage goes with the library.
  while (all != nullptr) {
    Kept* k = all;
    all = k->next;
    k->destroy(k->object);
    delete k;
  }
}
