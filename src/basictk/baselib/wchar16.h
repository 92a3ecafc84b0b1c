// The project's 16-bit text unit.
//
// Core text (file names, object names, messages) is held in 16-bit units on
// every platform; the platform's wchar_t (32-bit on Linux) is never used for
// it. Literals are written u"..." and have this type's element type.
#pragma once

typedef char16_t wchar16;
