/*
 * Converts between 16-bit text and UTF-8, one function for each direction, both appending to what
 * the caller's string already holds. They treat bad input differently: writing UTF-8 replaces an
 * unpaired surrogate and goes on, while reading it refuses the whole input. Neither keeps state
 * between calls.
 */
#include "basictk/baselib/wchar16.h"

#include <cstdint>

void wchar16_append_utf8(const wchar16* text, size_t length, std::string& out) {
  // A run of ASCII (element and attribute names, most values) is one byte
  // a unit, written at once.
  size_t ascii = 0;
  while (ascii < length && text[ascii] < 0x80) ++ascii;
  if (ascii > 0) {
    const size_t at = out.size();
    out.resize(at + ascii);
    for (size_t i = 0; i < ascii; ++i) out[at + i] = static_cast<char>(text[i]);
  }
  for (size_t i = ascii; i < length; ++i) {
    uint32_t c = text[i];
    // A pair carries 20 bits above 0x10000, ten in each half: 0xD83D 0xDE00 gives 0x10000 + 0xF400
    // + 0x200 = 0x1F600. The test of i + 1 keeps a high half at the very end from reading past the
    // text.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
}

bool wchar16_from_utf8(const char* text, size_t length, std::u16string& out) {
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  // Decoded units are gathered apart from out, so a failure midway leaves nothing to undo.
  std::u16string got;
  got.reserve(length);
  for (size_t i = 0; i < length;) {
    const uint32_t lead = s[i];
    int more = 0;
    uint32_t c = 0, least = 0;
    if (lead < 0x80) {
      got += static_cast<char16_t>(lead);
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      more = 1, c = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      more = 2, c = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      more = 3, c = lead & 0x07, least = 0x10000;
    } else {
      return false;  // a continuation byte, an overlong two-byte lead or 0xF5 and above
    }
    // The lead byte is still counted in length - i, so at least more + 1 bytes must remain.
    if (length - i <= static_cast<size_t>(more)) return false;
    for (int k = 1; k <= more; ++k) {
      const uint32_t b = s[i + static_cast<size_t>(k)];
      if ((b & 0xC0) != 0x80) return false;
      c = (c << 6) | (b & 0x3F);
    }
    // least is the smallest code point that needs this many bytes: E0 80 80 decodes to 0, below
    // 0x800, and is refused as overlong.
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    if (c >= 0x10000) {
      c -= 0x10000;
      got += static_cast<char16_t>(0xD800 + (c >> 10));
      got += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      got += static_cast<char16_t>(c);
    }
    i += static_cast<size_t>(more) + 1;
  }
  out += got;
  return true;
}
