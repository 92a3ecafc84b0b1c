// The error type of the SOAP layer: one message, thrown as a pointer to a new
// object; whoever catches it deletes it.
#pragma once

#include "zaz/cipstd/xstring.h"

class zazXMLSerializationException {
 public:
  explicit zazXMLSerializationException(const xstring& message) : m_message(message) {}
  const xstring& message() const { return m_message; }
  // The message as multibyte text ("" when it has none).
  const char* text() const {
    const char* t = m_message.narrowText();
    return t ? t : "";
  }

 private:
  xstring m_message;
};

// Throws a new exception with the message.
[[noreturn]] inline void zazThrowSerialization(const xstring& message) {
  throw new zazXMLSerializationException(message);
}
// Throws first + middle + last (a common shape of the layer's messages).
[[noreturn]] void zazThrowSerialization(const char* first, const char* middle, const char* last);

// The deepest nesting of elements the layer writes or reads; deeper values
// (or a cycle of objects) are refused with "Nesting too deep".
inline constexpr int kZazSoapMaxDepth = 256;
