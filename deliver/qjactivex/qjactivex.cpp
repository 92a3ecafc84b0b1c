// The browser control library: everything lives in the modules linked in
// (the module's row, its class table and exports in src/control). This file
// is the library's end.
//
// The core runs until the library unloads or the process exits with it
// loaded; then the start-up table stops on the thread that ends it. No
// thread_local object of the library has a destructor (what a thread keeps
// beyond plain words is a ZizThreadKept), so the C runtime neither keeps the
// library loaded at dlclose nor destroys the exiting thread's objects before
// this end runs.
// - At dlclose the unload hook below runs before any static object of the
//   library goes (the C runtime runs a library's own finalisers before its
//   static destructors): the table stops, then this thread's kept objects
//   go. After the static destructors, what the core's parts keep while the
//   library is loaded (the type descriptors, the named functions, the memory
//   manager's records, the locks their getters made, ...) and then the base
//   library's own kept objects go with the library (its last finaliser),
//   after the other threads' kept objects: the getters that cache them go
//   with it too.
// - At exit the table stops among the exit handlers, before the objects of
//   the libraries loaded before this one go; nothing of the library is freed
//   then.
#include "basictk/baselib/ziz_base.h"
#include "basictk/baselib/ziz_thread_kept.h"
#include "control/qjactivex_module.h"
#include "viewer/viewer.h"

extern "C" {
extern void* __dso_handle;
int __cxa_atexit(void (*run)(void*), void* argument, void* dso);
}

namespace {

bool g_exiting = false;    // the process exits; the hooks below stop nothing then
bool g_unloading = false;  // dlclose unloads the library

// The process exits with the library loaded: its end. At dlclose the C
// runtime runs this too, after the unload hook, which ended everything.
void processExits(void*) {
  if (g_unloading) return;
  g_exiting = true;
  ctl_core_end();
}

// Registered at load with the library's handle (not atexit, which a
// sanitizer's runtime may take without it), so that an unload forgets it.
__attribute__((constructor)) void libraryLoads() { __cxa_atexit(processExits, nullptr, &__dso_handle); }

// The unload, before any static object of the library goes. The library's
// own threads ended with the table, and their kept objects with them.
__attribute__((destructor)) void libraryUnloads() {
  if (g_exiting) return;
  g_unloading = true;
  ctl_core_end();
  zizThreadKeptEnd();
}

// The last finaliser: it runs after the static destructors, which may still
// take the base library's locks.
__attribute__((destructor(101))) void libraryUnloaded() {
  if (!g_unloading) return;
  // The other threads' kept objects may still use what the core's parts
  // keep, which still uses the base library.
  zizThreadKeptUnload();
  viewerLibraryUnload();
  zizBaseUnload();
}

}  // namespace
