// 16-bit text as narrow text: one pair of conversions for each rule.
//
// Narrow text follows one of two rules, chosen by where the bytes go:
//  - a file or wire format that says UTF-8 (XML and SOAP, HTTP and URLs,
//    the cache's index): wchar16_to_utf8 and wchar16_from_utf8 (wchar16.h);
//  - names and lines for the OS (paths, the environment, program arguments,
//    console and log lines): the process's narrow code set,
//    wchar16_to_narrow and wchar16_from_narrow.
// The process's code set is the core's code-set mode: the core installs its
// conversion when it sets the mode (wchar16_set_codeset). Until then, and in
// programs without the core, it is the rule of mode 0: a byte is the unit of
// the same value except 0x80 <-> U+20AC; a unit above U+00FF keeps its low
// byte. Every byte string widens and narrows back to itself that way, so a
// UTF-8 path widened byte by byte comes back whole.
#pragma once

#include <string>
#include <string_view>

#include "basictk/baselib/wchar16.h"

// UTF-8 of the text (see wchar16_append_utf8); a null text gives "".
std::string wchar16_to_utf8(std::u16string_view text);
std::string wchar16_to_utf8(const wchar16* text);

// The text in the process's narrow code set; a null text gives "". A text
// stops at its first zero unit (byte), as the OS would read it.
std::string wchar16_to_narrow(std::u16string_view text);
std::string wchar16_to_narrow(const wchar16* text);
std::u16string wchar16_from_narrow(std::string_view text);
std::u16string wchar16_from_narrow(const char* text);

// The process's code set, one conversion each way. Both take and give text
// without zero units (bytes).
struct wchar16_codeset {
  std::string (*narrow)(const std::u16string& text);
  std::u16string (*widen)(const std::string& text);
};
// Installs the conversion (null: the rule of mode 0 again). The table must
// outlive its use; installing is atomic, so a reader on another thread sees
// the old table or the new one.
void wchar16_set_codeset(const wchar16_codeset* codeset);

// The rule of mode 0 for one unit and one byte; inline, so that a loop of
// them over a text compiles to a few vector steps instead of a call a unit.
inline char wchar16_mode0_byte(wchar16 unit) { return static_cast<char>(unit == 0x20AC ? 0x80 : unit & 0xFF); }
inline wchar16 wchar16_mode0_unit(unsigned char byte) { return byte == 0x80 ? wchar16(0x20AC) : wchar16(byte); }
