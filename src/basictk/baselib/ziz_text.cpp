/*
 * Converts 16-bit text to UTF-8 or to and from the process's narrow code set. The pointer
 * overloads turn null into an empty string and pass the rest to the view overloads. Narrow
 * conversions cut the text at its first zero, then use the installed table, or the mode 0 rule
 * when there is none.
 */
#include "basictk/baselib/ziz_text.h"

#include <atomic>

std::string wchar16_to_utf8(std::u16string_view text) {
  std::string out;
  wchar16_append_utf8(text.data(), text.size(), out);
  return out;
}

std::string wchar16_to_utf8(const wchar16* text) {
  return text ? wchar16_to_utf8(std::u16string_view(text)) : std::string();
}

namespace {

std::atomic<const wchar16_codeset*> g_codeset{nullptr};

// Up to the first zero, as a zero-terminated text would be read.
template <typename Char>
std::basic_string_view<Char> untilZero(std::basic_string_view<Char> text) {
  const size_t zero = text.find(Char(0));
  return zero == text.npos ? text : text.substr(0, zero);
}

}  // namespace

// The release store pairs with the acquire loads below, so a reader that sees the pointer also
// sees the table's contents.
void wchar16_set_codeset(const wchar16_codeset* codeset) { g_codeset.store(codeset, std::memory_order_release); }

std::string wchar16_to_narrow(std::u16string_view text) {
  text = untilZero(text);
  if (const wchar16_codeset* cs = g_codeset.load(std::memory_order_acquire))
    return cs->narrow(std::u16string(text));
  // A unit whose byte is 0 ends the text, as it ends the core's.
  std::string out;
  out.reserve(text.size());
  for (const wchar16 unit : text) {
    // U+0141 becomes 0x41, but U+0100 becomes 0, so a nonzero unit can still end the output early.
    const char byte = wchar16_mode0_byte(unit);
    if (byte == 0) break;
    out += byte;
  }
  return out;
}

std::string wchar16_to_narrow(const wchar16* text) {
  return text ? wchar16_to_narrow(std::u16string_view(text)) : std::string();
}

std::u16string wchar16_from_narrow(std::string_view text) {
  text = untilZero(text);
  if (const wchar16_codeset* cs = g_codeset.load(std::memory_order_acquire))
    return cs->widen(std::string(text));
  // One unit per byte, so the size is final: bytes 41 80 give U+0041 U+20AC.
  std::u16string out(text.size(), u'\0');
  for (size_t i = 0; i < text.size(); ++i) out[i] = wchar16_mode0_unit(static_cast<unsigned char>(text[i]));
  return out;
}

std::u16string wchar16_from_narrow(const char* text) {
  return text ? wchar16_from_narrow(std::string_view(text)) : std::u16string();
}
