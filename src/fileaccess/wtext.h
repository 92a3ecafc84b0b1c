// 16-bit and narrow text as std strings, converted by the active code set.
#pragma once

#include <cstring>
#include <string>

#include "coretools/codeset.h"
#include "coretools/wstr.h"

inline std::u16string wtext_widen(const char* s) {
  if (!s) s = "";
  std::u16string w(std::strlen(s) + 1, u'\0');
  strtows(w.data(), s);
  w.resize(static_cast<size_t>(wstr_len(w.c_str())));
  return w;
}

inline std::string wtext_narrow(const wchar16* w) {
  if (!w) w = u"";
  std::string s(static_cast<size_t>(wstr_len(w)) * 3 + 1, '\0');
  wstostr(s.data(), w);
  s.resize(std::strlen(s.c_str()));
  return s;
}

inline std::string wtext_narrow(const std::u16string& w) { return wtext_narrow(w.c_str()); }
