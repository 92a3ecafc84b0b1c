/*
 * Converts names between the 16-bit and narrow forms at the edge of file access; from_wide narrows
 * its text and hands it to from_os, so both share one cut and one length limit.
 */
#include "fileaccess/hfz_pathname.h"

#include <algorithm>
#include <cstring>

#include "fileaccess/hfz_ops_int.h"

HfzPath HfzPath::from_os(std::string_view bytes) {
  HfzPath p{};
  // The OS reads a name up to its first zero byte.
  bytes = bytes.substr(0, std::min(bytes.size(), bytes.find('\0')));
  if (bytes.size() < sizeof p.os) std::memcpy(p.os, bytes.data(), bytes.size());
  return p;
}

HfzPath HfzPath::from_wide(const wchar16* text) {
  std::string narrow;
  if (text == nullptr || !hfz_narrow_text(std::u16string(text), &narrow)) return HfzPath{};
  return from_os(narrow);
}

std::u16string HfzPath::wide() const { return hfz_wide_text(os); }
