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
