// The project's 16-bit text unit.
//
// Core text (file names, object names, messages) is held in 16-bit units on
// every platform; the platform's wchar_t (32-bit on Linux) is never used for
// it. Literals are written u"..." and have this type's element type.
#pragma once

typedef char16_t wchar16;

#include <cstddef>
#include <string>

// Appends length units of 16-bit text as UTF-8. Surrogate pairs become one
// four-byte sequence; a lone surrogate becomes U+FFFD.
void wchar16_append_utf8(const wchar16* text, size_t length, std::string& out);

// Decodes length bytes of UTF-8 into 16-bit text appended to out; code
// points above U+FFFF become surrogate pairs. Strict: an overlong form, an
// encoded surrogate, a code point above U+10FFFF, a stray continuation byte
// or a sequence cut by the end makes it answer false and leaves out as it
// was. True when every byte decoded.
bool wchar16_from_utf8(const char* text, size_t length, std::u16string& out);
