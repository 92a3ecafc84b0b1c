// SOAP HTTP channel helpers.
#include "zaz/cipsoap/zazhttpbinding.h"

#include <string>

xstring zazStripTrailingSlashes(const char* text) {
  if (text == nullptr) return xstring();
  std::string s(text);
  while (!s.empty() && (s.back() == '/' || s.back() == '\\')) s.pop_back();
  return xstring(s.c_str());
}
