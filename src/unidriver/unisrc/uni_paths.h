// Path, name and time utilities shared by the server locations. Paths are
// narrow texts with "/" separators; a full name is the drive prefix, "//"
// and a server path.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace unipath {

// The text before the last "/" ("/" when that is the first character); the
// empty text without a "/".
std::string directoryPart(std::string_view path);
// a alone when b is empty, b alone when a is; one "/" between them.
std::string join(std::string_view a, std::string_view b);
// "part.prt.3" -> "part.prt": a last "." followed by digits only goes with
// them; any other name stays as it is.
std::string removeVersionSuffix(std::string_view name);

// Whether text begins with root as a path: the root followed by the end,
// "/" or "\". "/base/wsX" is not under "/base/ws".
bool underRoot(std::string_view text, std::string_view root);
// The local name of a full name under the full root text: the rest from the
// separator on (empty for the root itself); false for a name elsewhere.
[[nodiscard]] bool localNameUnder(std::string_view full, std::string_view rootText, std::string& local);
// The full name of a local name: the root text for an empty name, prefix +
// "//" + name for a name under the root path, else the root text, a "/"
// (unless the name starts with one) and the name.
std::string locationText(std::string_view prefix, std::string_view root, std::string_view rootText,
                         std::string_view name);

// For "bolt<m6>.prt": the generic's file name "bolt.prt" and the
// instance's "m6.prt", true. Without an instance: the name and false.
[[nodiscard]] bool genericAndInstance(std::string_view name, std::string& generic, std::string& instance);
// The object name of the first name's bare name as the generic and the
// second's as the instance, with the first name's extension ("bolt.prt",
// "m6.prt" -> "bolt<m6>.prt"); the first name when the second is null.
std::string combineNames(std::string_view first, const char* second);
// The base name with the extension of the other name ("m6", "bolt.prt" -> "m6.prt").
std::string withExtensionOf(std::string_view base, std::string_view other);

// A server time in milliseconds (a decimal integer text) as seconds; a null
// text is 0. False for any other text and for values beyond 64 bits.
[[nodiscard]] bool millisecondsToSeconds(const char* text, int64_t& seconds);
// A size as the server writes it: a decimal integer text of 64 bits at
// most; false for a null text, anything else or an overflow.
[[nodiscard]] bool parseSize(const char* text, int64_t& size);
// Whether a listed name can be opened as itself: not empty, ".", "..",
// and without "/" or "\".
bool isListableName(std::string_view name);
// A time in seconds as the core's date text of its local time; empty when
// the time cannot be split.
std::u16string dateText(int64_t seconds);

}  // namespace unipath
