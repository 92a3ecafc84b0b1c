// Helpers shared by the font files (not for other modules).
#pragma once

#include <cstdint>
#include <string>

#include "basictk/baselib/wchar16.h"

struct TvrFont;

namespace tvrfont {

int wlen(const wchar16* s);                  // 0 for null
wchar16* wdup(const wchar16* s);             // getmem copy; null for null
wchar16* wdup_narrow(const char* s);         // getmem copy through strtows
bool weq(const wchar16* a, const wchar16* b);  // both null counts as equal
void wfree(wchar16** s);                     // rlsmem and null
// Copies into a buffer of size units, cutting; empty for null.
void wcopy(wchar16* out, int size, const wchar16* s);

// Reads a whole file (at most max bytes). 0 ok; 1011 not openable; 1001 too
// large or short read.
int read_whole(const std::string& path, int64_t max, uint8_t** out, int64_t* size);

}  // namespace tvrfont
