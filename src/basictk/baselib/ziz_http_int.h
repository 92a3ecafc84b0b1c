// Helpers shared by the HTTP client's files.
#pragma once

#include <string>

#include "basictk/baselib/ziz_string.h"

namespace zizhttp {

// Word n of the text (runs of delimiters separate, leading ones skipped);
// empty when there is none.
std::string word(const char* text, int n, const char* delimiters);
// From the start of word n to the end of the last word (inner delimiters
// kept); empty when there is no word n.
std::string wordsFrom(const char* text, int n, const char* delimiters);
int wordCount(const char* text, const char* delimiters);
std::string lower(const std::string& text);
inline zizCSBuf buf(const std::string& s) { return zizCSBuf(s.c_str()); }

}  // namespace zizhttp
