// The browser control library: everything lives in the modules linked in
// (the module object, its class factories and exports in src/control).
// This file is the library's unload.
//
// The core stays running until the library unloads, and then its start-up
// table stops on the unloading thread. Two things of the C runtime stand in
// the way, and both are met here:
// - A thread_local object with a destructor that the library's code makes
//   on a host thread registers that destructor with the C library, which
//   then keeps the whole library loaded: dlclose would do nothing, and the
//   module's end would run only at exit, after the exiting thread's
//   thread_local objects (the formatter's buffers, ...) were destroyed. The
//   library keeps those destructors itself instead (__cxa_thread_atexit
//   below, local to the library by its version script): they run when their
//   thread ends, as before, and at the unload for the unloading thread.
// - At dlclose the library's static objects are destroyed in reverse order
//   of their making, the application object among them, so a module end run
//   from its destructor meets every object made after it already gone. The
//   unload hook below runs before any of them (the C runtime runs a
//   library's own finalisers before its static destructors).
// After the static destructors, what the core's parts keep while the library
// is loaded (the type descriptors, the named functions, the memory manager's
// records, the locks their getters made, ...) and then the base library's
// own kept objects go with the library (its last finaliser): the getters
// that cache them go with it too.
// At exit without an unload the application object's destructor ends the
// module among the other exit handlers, as it did before.
#include <pthread.h>

#include <mutex>
#include <new>

#include "basictk/baselib/ziz_base.h"
#include "platform/mfc/mfc.h"
#include "viewer/viewer.h"

extern "C" {
extern void* __dso_handle;
int __cxa_atexit(void (*run)(void*), void* argument, void* dso);
}

namespace {

// One registered destructor of a thread_local object.
struct ThreadDestructor {
  void (*destroy)(void*);
  void* object;
  ThreadDestructor* next;  // the one registered before
};

// The destructors of one thread, the last registered first.
struct ThreadDestructors {
  ThreadDestructor* last = nullptr;
  ThreadDestructors* next = nullptr;  // every thread's list, for the unload
  ThreadDestructors* prev = nullptr;
};

std::mutex g_lock;                       // the list of lists and the key
ThreadDestructors* g_threads = nullptr;  // threads with destructors registered
pthread_key_t g_key;
bool g_keyMade = false;
bool g_exiting = false;    // the process exits; no unload hook stops anything then
bool g_unloading = false;  // dlclose unloads the library

void unlink(ThreadDestructors* list) {
  if (list->prev != nullptr) list->prev->next = list->next;
  if (list->next != nullptr) list->next->prev = list->prev;
  if (g_threads == list) g_threads = list->next;
}

// Runs a thread's destructors on that thread, last registered first; a
// destructor that makes another thread_local object gets it destroyed too.
void runThreadDestructors(ThreadDestructors* list) {
  for (;;) {
    ThreadDestructor* d = nullptr;
    {
      std::lock_guard<std::mutex> hold(g_lock);
      d = list->last;
      if (d == nullptr) {
        unlink(list);
        break;
      }
      list->last = d->next;
    }
    d->destroy(d->object);
    delete d;
  }
  delete list;
}

// The key's destructor: a thread of the library or of the host ends.
void threadEnds(void* list) {
  if (list != nullptr) runThreadDestructors(static_cast<ThreadDestructors*>(list));
}

void processExits(void*) { g_exiting = true; }

// Registered at load: at exit it runs before the C runtime's finalisers, so
// the unload hook knows the process is ending; at dlclose it runs after the
// hook. Named with the library's handle (not atexit, which a sanitizer's
// runtime may take without it), so that an unload forgets it.
__attribute__((constructor)) void libraryLoads() { __cxa_atexit(processExits, nullptr, &__dso_handle); }

// The unload, before any static object of the library goes: the module ends
// (the start-up table stops on this thread), then this thread's
// thread_local objects go. The library's own threads ended with the table;
// another host thread's objects are not destroyed from here (their
// destructors belong to that thread), only forgotten.
__attribute__((destructor)) void libraryUnloads() {
  if (g_exiting) return;
  g_unloading = true;
  AfxTermModule();
  ThreadDestructors* mine = nullptr;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    if (!g_keyMade) return;
    mine = static_cast<ThreadDestructors*>(pthread_getspecific(g_key));
    pthread_setspecific(g_key, nullptr);
  }
  if (mine != nullptr) runThreadDestructors(mine);
  std::lock_guard<std::mutex> hold(g_lock);
  while (g_threads != nullptr) {
    ThreadDestructors* other = g_threads;
    unlink(other);
    while (other->last != nullptr) {
      ThreadDestructor* d = other->last;
      other->last = d->next;
      delete d;
    }
    delete other;
  }
  pthread_key_delete(g_key);
  g_keyMade = false;
}

// The last finaliser: it runs after the static destructors, which may still
// take the base library's locks.
__attribute__((destructor(101))) void libraryUnloaded() {
  if (!g_unloading) return;
  // What the core's parts keep still uses the base library.
  viewerLibraryUnload();
  zizBaseUnload();
}

}  // namespace

// The C++ runtime's registration of a thread_local object's destructor, for
// the library's own objects.
extern "C" int __cxa_thread_atexit(void (*destroy)(void*), void* object, void* /*dso*/) noexcept {
  std::lock_guard<std::mutex> hold(g_lock);
  if (!g_keyMade) {
    if (pthread_key_create(&g_key, threadEnds) != 0) return -1;
    g_keyMade = true;
  }
  auto* list = static_cast<ThreadDestructors*>(pthread_getspecific(g_key));
  if (list == nullptr) {
    list = new (std::nothrow) ThreadDestructors();
    if (list == nullptr) return -1;
    if (pthread_setspecific(g_key, list) != 0) {
      delete list;
      return -1;
    }
    list->next = g_threads;
    if (g_threads != nullptr) g_threads->prev = list;
    g_threads = list;
  }
  auto* d = new (std::nothrow) ThreadDestructor{destroy, object, list->last};
  if (d == nullptr) return -1;
  list->last = d;
  return 0;
}
