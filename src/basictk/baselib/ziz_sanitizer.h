// ZIZ_ASAN is 1 where AddressSanitizer instruments the unit: GCC says so by
// a macro, clang only through __has_feature.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define ZIZ_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZIZ_ASAN 1
#endif
#endif

// Marks memory a program's own allocator holds back as unreadable to
// AddressSanitizer (and readable again when handed out); nothing elsewhere.
#if defined(ZIZ_ASAN)
#include <sanitizer/asan_interface.h>
#define ZIZ_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define ZIZ_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define ZIZ_POISON(p, n) ((void)(p), (void)(n))
#define ZIZ_UNPOISON(p, n) ((void)(p), (void)(n))
#endif
