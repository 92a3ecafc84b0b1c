// String-library internals shared by the string classes and the tests:
// the neutral-text conversions for an explicit language mode, and the
// single-character code-page converters behind them.
#pragma once

#include "basictk/baselib/wchar16.h"

// Finds word n; false when there are not that many.
bool zizFindWord(const char* text, int n, const char* delimiters, const char** start, const char** end);

const char* zizAnsiCodePage(int mode);  // "CP1252" in mode 0, "CP932" in mode 1
// One character of the code page (n bytes) -> 16-bit units written, 0 on failure.
int zizCodePageToWide(int mode, const char* bytes, int n, wchar16* out);
// One character (n units) -> bytes written (at most 4), 0 on failure.
int zizWideToCodePage(int mode, const wchar16* units, int n, char* out);

int zizNeutralToWideMode(int mode, const char* neutral, wchar16* destination);
int zizWideToNeutralMode(int mode, const wchar16* wide, char* destination);
int zizNativeToNeutralMode(int mode, const char* native, char* destination, int size);
int zizNeutralToNativeMode(int mode, const char* neutral, char* destination, int size);
