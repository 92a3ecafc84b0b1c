// Loading a library by path and finding its entry points.
//
// Only absolute paths are loaded: a bare or relative name would let the
// loader search directories (or the current one) that the configuration
// never named. Failures are reported through dbg_err_warn with the
// operating system's error code and answer 0; successes answer 1.
#pragma once

#include "basictk/baselib/wchar16.h"

typedef void (*DllFunc)();

// OUT *handle: the library, null on failure. The third argument is ignored.
// With VYK_TK_DBG_DLL_LOAD set a failure is printed instead of reported.
int dll_load(const char* path, void** handle, void* unused);
// OUT *func: the entry, null when missing. lib_name only names the library
// in the report, which is made only when report is set.
int dll_getfunc(void* handle, const wchar16* lib_name, const char* entry, DllFunc* func,
                int report);
int dll_getfunc_report(void* handle, const wchar16* lib_name, const char* entry, DllFunc* func);
int dll_getfunc_quiet(void* handle, const wchar16* lib_name, const char* entry, DllFunc* func);
int dll_unload(void* handle, const wchar16* lib_name);
int dll_load_available();  // 1: loading is always available
