// Helpers shared by the viewer's units.
#pragma once

#include <cstdint>
#include <string>

#include "basictk/baselib/wchar16.h"

namespace viewer_int {

// Null and the null-text mark (1) are missing texts: never read through.
inline bool missing(const char* text) { return reinterpret_cast<uintptr_t>(text) <= 1; }
inline bool missing(const wchar16* text) { return reinterpret_cast<uintptr_t>(text) <= 1; }

// Narrow text of the process code set as core text, cut to capacity - 1
// units (a missing text gives the empty text).
void widen(wchar16* out, int capacity, const char* text);
std::u16string widen(const char* text);
// Core text as narrow text (a missing text gives "").
std::string narrow(const wchar16* text);
int wlen(const wchar16* text);
// Copies at most capacity - 1 units and terminates.
void wcopy(wchar16* out, int capacity, const wchar16* text);

// A diagnostic line of the viewer objects (the debugger output of the
// original host), written to the core trace.
void debugLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace viewer_int
