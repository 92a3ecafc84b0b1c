// Loading a library by path and finding its entry points.
#include "ossvc/dll_load.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstdlib>

#include "coretools/vyk_fmt.h"
#include "basictk/report/dbg_err.h"

namespace {

const char kProduct[] = "Drovikcad";

// The loader does not always leave errno behind; a failure still carries a
// code that says what kind of failure it was.
int os_error(int fallback) { return errno != 0 ? errno : fallback; }

}  // namespace

int dll_load(const char* path, void** handle, void*) {
  if (handle == nullptr) return 0;
  *handle = nullptr;
  int code = EINVAL;
  if (path != nullptr && path[0] == '/') {
    errno = 0;
    *handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (*handle != nullptr) return 1;
    code = os_error(ELIBBAD);
    dlerror();  // drop the loader's text; the code goes into the report
  }
  const char* shown = path != nullptr ? path : "";
  if (std::getenv("VYK_TK_DBG_DLL_LOAD") != nullptr)
    vyk_printf("%s: OS error %d while loading '%s'\n\n", kProduct, code, shown);
  else
    dbg_err_warn("dll_load", "OS error %d while loading '%s'", code, shown);
  return 0;
}

int dll_getfunc(void* handle, const wchar16* lib_name, const char* entry, DllFunc* func,
                int report) {
  if (func != nullptr) *func = nullptr;
  void* found = nullptr;
  int code = EINVAL;
  if (handle != nullptr && entry != nullptr && func != nullptr) {
    errno = 0;
    dlerror();
    found = dlsym(handle, entry);
    code = os_error(ENOENT);
    dlerror();
  }
  if (found != nullptr) {
    *func = reinterpret_cast<DllFunc>(found);
    return 1;
  }
  if (report)
    dbg_err_warn("dll_getfunc", "OS error %d while getting ptr to '%s' in '%ws'", code,
                 entry != nullptr ? entry : "", lib_name != nullptr ? lib_name : u"");
  return 0;
}

int dll_getfunc_report(void* handle, const wchar16* lib_name, const char* entry, DllFunc* func) {
  return dll_getfunc(handle, lib_name, entry, func, 1);
}

int dll_getfunc_quiet(void* handle, const wchar16* lib_name, const char* entry, DllFunc* func) {
  return dll_getfunc(handle, lib_name, entry, func, 0);
}

int dll_unload(void* handle, const wchar16* lib_name) {
  int code = EINVAL;
  if (handle != nullptr) {
    errno = 0;
    if (dlclose(handle) == 0) return 1;
    code = os_error(EINVAL);
    dlerror();
  }
  dbg_err_warn("dll_unload", "OS error %d while unloading '%ws'", code,
               lib_name != nullptr ? lib_name : u"");
  return 0;
}

int dll_load_available() { return 1; }
